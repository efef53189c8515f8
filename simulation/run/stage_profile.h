#pragma once
// The stage profile of a run: the seconds its right-hand sides spend in each
// of their stages (simulation/forward.h).
#include <cstdint>

namespace qw {

// Seconds spent in the stages of the right-hand sides, summed while On is set
// (a benchmark sets it); with On cleared the stages read no clock.
struct TStageProfile {
  bool On = false;
  int64_t RightHandSides = 0;
  double RightHandSide = 0.0;  // the whole evaluation, solve included
  double Kinematics = 0.0;     // positions, velocities and joint columns of the bodies
  double Forces = 0.0;         // applied and inertia loads, generalized forces
  double MassMatrix = 0.0;
  double Constraints = 0.0;    // constraint rows and their elimination
  double Accelerations = 0.0;  // the solve for the accelerations (constraints included)
};

}  // namespace qw
