#pragma once
// The integrators as stepper objects, one per method: Park's and Gear's
// (park_step.cpp), BDF and ABM (multistep.cpp), Runge-Kutta (runge_kutta.cpp),
// the element-by-element Park method (ebe/ebe_stepper.cpp).
// A stepper advances one tree of a run by a step of its method; it takes the
// state through a view of the tree's subsystems and reads the run's records
// (state, values, settings, trees) through the run data it is handed.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/inline_list.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TCustomSimSubsystem;
class TTreeInfo;

// the subsystems of a tree with the entries a method integrates in each: the
// count of the run's table (the variable counts unless told), bounded by what
// the subsystem's state and step arrays hold
class TTreeView {
 public:
  struct TPart {
    TCustomSimSubsystem* S;
    int32_t Index;  // the subsystem's number in the run
    int32_t Count;  // its entries
  };
  TTreeView(const TRunData& run, const TTreeInfo& tree);
  TTreeView(const TRunData& run, const TTreeInfo& tree, const std::vector<int32_t>& counts);

  std::span<const TPart> Parts() const { return fParts.Items(); }
  // the entries of all parts
  int32_t Size() const;
  // the coordinates (level 0) or the velocities (level 1) of every part, one part after another
  void Gather(int32_t level, std::vector<double>& to) const;
  // the same back into the parts' state
  void Scatter(int32_t level, const std::vector<double>& from) const;

 private:
  // a few parts stay in the view itself (a view is made on every step)
  TInlineList<TPart, 4> fParts;
};

class TStepper {
 public:
  virtual ~TStepper() = default;
  // one step of tree (its number TreeIndex in the run), TargetTime the end of
  // the output interval; CurrentTime has advanced by the step, or the run's
  // status is set
  virtual void Step(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, double TargetTime) const = 0;
  // what keeps the run's model from the method; empty when it can run
  virtual std::string Obstacle(TRunData& /*run*/) const { return {}; }
  // the run begins or ends: what the stepper keeps for the run goes
  virtual void RunEnds(TRunData& /*run*/) const {}
};

// the stepper of a method code; null for a method without one here
const TStepper* StepperOf(int32_t method);
// the steppers
const TStepper& ParkStepper();  // Park (5) and Gear (8), by the run's method
const TStepper& BdfStepper();
const TStepper& AbmStepper();
const TStepper& RungeKuttaStepper();
const TStepper& ElementByElementStepper();  // the element-by-element Park method (9)
// every stepper lets go of what it keeps for the run
void SteppersRunEnd(TRunData& run);

// how near a time a tree stepping at step counts as there: the rounding its
// steps leave in the time, a millionth of its step or a billionth of the
// output step, never a step's worth of motion. The step loop takes no step of
// a tree within it of the output time, and a fixed step ends on the output
// time when what would be left after it is within it
double TimeSlack(const TRunData& run, double step, double time);

// the right-hand side of a tree of run at the step coefficient H, from the
// state the stepper has set up: the one place the steppers evaluate the
// equations of motion, by the run's method (nullSpace: the null-space method
// instead of the direct one), through the run's own right-hand side when it
// has one (TRunData::RightHandSide)
void StepperRightHandSide(TRunData& run, TTreeInfo& tree, double H, bool nullSpace = false);

// a run event: the task libraries' user procedures, then the run-event listener
void NotifyRunEvent(TRunData& run, int32_t code);

}  // namespace qw
