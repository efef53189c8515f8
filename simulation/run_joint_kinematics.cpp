/*
 * Asks AccelerationsRequested for this one joint, only when accelerations are wanted, then runs
 * the inline overload.
 */
#include "simulation/run_joint_kinematics.h"

#include "model/joints/joint_services.h"

namespace qw {

void ComputeJointKinematics(const TJoint& joint, TSimJoint& J, const TSubsystemState& state, bool withAccelerations) {
  ComputeJointKinematics(joint, J, state, withAccelerations, withAccelerations && AccelerationsRequested());
}

}  // namespace qw
