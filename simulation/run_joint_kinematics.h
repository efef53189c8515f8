#pragma once
// The relative motion of a run-time joint at a state of its subsystem: the
// model joint is only read, the motion goes into the run-time joint.
#include <cstddef>

#include "simulation/algorithms/joint_kinematics.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/sim_joint.h"

namespace qw {

class TJoint;

// the joint's coordinates, rates and accelerations are those of the state at
// the joint's place (sCoorIndex); accelerations with them when asked
void ComputeJointKinematics(const TJoint& joint, TSimJoint& J, const TSubsystemState& state, bool withAccelerations);

// the same with the answer of AccelerationsRequested given (asked once for a subsystem's
// joints); in line: the numeric kinematics call it for every joint of every evaluation
inline void ComputeJointKinematics(const TJoint& joint, TSimJoint& J, const TSubsystemState& state,
                                   bool withAccelerations, bool accelerationsRequested) {
  if (J.sCoorIndex < 0) return;
  const ptrdiff_t at = J.sCoorIndex;
  // the motion reads the arrays of the state it is asked at
  if (state.Predicted) {
    J.SLocalCoordArrayPredict = state.x ? state.x + at : nullptr;
    J.SLocalVelocArrayPredict = state.v ? state.v + at : nullptr;
  } else {
    J.SLocalCoordArray = state.x ? state.x + at : nullptr;
    J.SLocalVelocArray = state.v ? state.v + at : nullptr;
  }
  J.SLocalAccArray = state.a ? state.a + at : nullptr;
  CalcRelativeKinematics(joint, J, state.Predicted, withAccelerations, accelerationsRequested);
}

}  // namespace qw
