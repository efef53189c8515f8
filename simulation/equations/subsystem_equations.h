#pragma once
// The equations of motion of one subsystem, resolved when the subsystem's
// equations are chosen (numeric, or its task library's): the stages of one
// evaluation as functions of the run and the state they read. The forward
// pipeline calls them subsystem by subsystem in the order of the stages:
// parameters, kinematics, joint columns (after every subsystem's kinematics),
// forces, mass matrix, equations.
//
// The right-hand side b that Equations leaves satisfies M a + b = 0 for the
// mechanical coordinates (the numeric equations turn their generalized forces
// Q into b = -Q); the caller takes the coordinates' own force laws off it.
#include <cstdint>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TSimGeneralSubsystem;
class TSimSubsystem;

// the state a stage reads: coordinates and velocities, and the subsystem's
// acceleration vector (cleared by the caller, null when there is none) that a
// library's step procedure fills; Predicted: the state is the predicted one
struct TSubsystemState {
  double* x = nullptr;
  double* v = nullptr;
  double* a = nullptr;
  bool Predicted = true;
};

// the predicted state of a subsystem with its acceleration vector
TSubsystemState PredictedState(TSimGeneralSubsystem& s);

class TSubsystemEquations {
 public:
  virtual ~TSubsystemEquations() = default;
  // equations of a task library (false: the numeric equations)
  virtual bool Library() const = 0;
  // the parameters of the subsystem at time t
  virtual void Parameters(TRunData& run, TSimGeneralSubsystem& s, double t) = 0;
  // positions and velocities of the bodies and the joints' columns
  virtual void Kinematics(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state) = 0;
  // the joints' columns turned into the common frame; after the kinematics of
  // every subsystem of the tree (a joint may join bodies of two subsystems)
  virtual void JointColumns(TRunData& run, TSimGeneralSubsystem& s) = 0;
  // the user's event 191, then the subsystem's own forces at the state
  virtual void Forces(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state) = 0;
  // the mass matrix into the rows (cleared by the caller over their profiles);
  // the forward pass hands rows to a library's equations only (null to the
  // numeric ones, which write the subsystem's matrix themselves)
  virtual void MassMatrix(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state, double** rows) = 0;
  // b of M a + b = 0 (null: nothing is written); massMatrixFormed: MassMatrix
  // ran in this evaluation
  virtual void Equations(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state, double** rows,
                         double* b, bool massMatrixFormed) = 0;
};

// the two kinds of equations
TSubsystemEquations& NumericSubsystemEquations();
TSubsystemEquations& LibrarySubsystemEquations();
// the equations of a subsystem as its procedures say: its library's when the
// library gives the step procedure and the numeric equations are not asked for
TSubsystemEquations& ResolveSubsystemEquations(const TSimGeneralSubsystem& s, bool numeric);

// the accelerations of the bodies for output at the current state from the
// solver's accelerations (dx[3]): the step procedure with them (the numeric
// equations' kinematics), for a library of separate bodies its tree's
void ComputeOutputAccelerations(TRunData& run, TSimSubsystem& s, int32_t isubs);

// the stages of the numeric equations, the joints' relative motion read from
// the state handed in
void NumericKinematics(TRunData& run, TSimSubsystem& s, const TSubsystemState& state);
// the composite bodies (unless the articulated loads are asked for) and the
// coordinates' own force laws into the generalized forces
void NumericForces(TRunData& run, TSimSubsystem& s);
void NumericMassMatrix(TRunData& run, TSimSubsystem& s);
// b = -Q of the mechanical coordinates
void NumericEquations(TRunData& run, TSimGeneralSubsystem& s, double* b);

}  // namespace qw
