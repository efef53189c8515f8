#include "simulation/run_joint_kinematics.h"

#include "model/joints/joint.h"
#include "model/joints/joint_motion.h"
#include "model/joints/joint_services.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/sim_joint.h"

namespace qw {

void ComputeJointKinematics(const TJoint& joint, TSimJoint& J, const TSubsystemState& state, bool withAccelerations) {
  ComputeJointKinematics(joint, J, state, withAccelerations, withAccelerations && AccelerationsRequested());
}

void ComputeJointKinematics(const TJoint& joint, TSimJoint& J, const TSubsystemState& state, bool withAccelerations,
                            bool accelerationsRequested) {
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
