#pragma once
// The relative kinematics of a joint: body 2 relative to body 1 from the model
// joint's data and the coordinates of the motion's arrays, for the run's
// equations and the assembly solver. The model joint is only read; the motion
// (the run-time joint, or the joint's Assembly) takes the answer.
#include "model/joints/joint_motion.h"

namespace qw {

class TJoint;

// the bodies of the joint; the joint point as the model placed it; the
// chain's constant data resolved
void AttachJointMotion(TJoint& joint, TJointMotion& m);
// the partials and forces sized for every coordinate, zero
void SizeJointMotion(const TJoint& joint, TJointMotion& m);
// the relative kinematics for the coordinates of the arrays (predicted ones
// when asked), accelerations with them when asked
void CalcRelativeKinematics(const TJoint& joint, TJointMotion& m, bool predicted, bool withAccelerations);
// the same with the answer of AccelerationsRequested given: a pass over the
// joints of a subsystem asks once
void CalcRelativeKinematics(const TJoint& joint, TJointMotion& m, bool predicted, bool withAccelerations,
                            bool accelerationsRequested);
// the resultant force and moment of the coordinates' force laws
void ComputeJointForces(TJointMotion& m);

}  // namespace qw
