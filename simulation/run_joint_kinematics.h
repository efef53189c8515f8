#pragma once
// The relative motion of a run-time joint at a state of its subsystem: the
// model joint is only read, the motion goes into the run-time joint.
namespace qw {

class TJoint;
class TSimJoint;
struct TSubsystemState;

// the joint's coordinates, rates and accelerations are those of the state at
// the joint's place (sCoorIndex); accelerations with them when asked
void ComputeJointKinematics(const TJoint& joint, TSimJoint& J, const TSubsystemState& state, bool withAccelerations);
// the same with the answer of AccelerationsRequested given (asked once for a subsystem's joints)
void ComputeJointKinematics(const TJoint& joint, TSimJoint& J, const TSubsystemState& state, bool withAccelerations,
                            bool accelerationsRequested);

}  // namespace qw
