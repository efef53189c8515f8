#pragma once
// The classical fourth-order Runge-Kutta method with a fixed step, on one
// tree of subsystems (the driver gives it the first).
#include <cstdint>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TTreeInfo;

// integrates tree (number TreeIndex in the run) from T0 to T1 in steps of H
// (the whole steps that fit, then the remainder up to T1; what the whole steps
// leave or pass by within the step loop's slack, TimeSlack in stepper.h, is the
// rounding of the times, and their last ends on T1); the step factors and the status are the run's;
// CurrentTime ends at T1 exactly, or at the stage time where a right-hand side
// set the status. The run driver steps through RungeKuttaStepper() (stepper.h)
void RungeKutta4Integrate(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, double T0, double T1, double H);

}  // namespace qw
