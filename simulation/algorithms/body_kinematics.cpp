/*
 * Walks TreeOrder forwards, so each body's KinematicsFromParent finds its parent already updated
 * in this pass.
 */
#include "simulation/algorithms/body_kinematics.h"

#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

void BodyKinematics(TRunData&, TSimSubsystem& s) {
  if (!s.ArrayOfBody.GetItem(0)) return;
  for (TSimRigidBody* b : s.TreeOrder) b->KinematicsFromParent();
}

}  // namespace qw
