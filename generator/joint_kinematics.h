#pragma once
// The relative motion of a joint's child body against its parent body, as
// polynomials of the generation's symbols: from the joint's chain of
// elementary transformations. Orientation matrices map parent components into child
// components; the relative position, velocity and acceleration are in the
// parent frame, the relative angular velocity and angular acceleration in
// the child frame. Accelerations are the convective parts (no generalised
// accelerations).
#include <cstdint>
#include <vector>

#include "generator/generator_data.h"

namespace qw {

class TJoint;

// the partial velocities of one generalised coordinate of a joint: B of the
// relative position (parent frame), D of the relative angular velocity
// (child frame)
struct TRelativePartial {
  Coordin_ D{}, B{};
};

// what the joint step hands to its caller
struct TRelativeKinematics {
  TRelativeKinematics();
  ~TRelativeKinematics();
  TRelativeKinematics(const TRelativeKinematics&) = delete;
  TRelativeKinematics& operator=(const TRelativeKinematics&) = delete;
  void Clear();

  TransMatr A{};  // parent to child
  Coordin_ r{}, v{}, om{}, a{}, eps{};
  // one record per coordinate of the joint in coordinate order ("TV" and
  // "RV" of the chain); the driven
  // transformations count as slots but carry no record
  std::vector<TRelativePartial> Partials;
  int32_t SlotCount = 0;
};

// the largest number of coordinate and driven transformations of one joint
constexpr int32_t MaxJointSlots = 20;

// joint: index into JointInfo (from 1); a joint of kind 0..3. The joint's
// point in its record is set on the first call. The forces of its
// force-carrying transformations go to the generalised joint forces and to
// its bodies: into their joint-force loads, or with directLoading straight
// into their Force and Moment (force_derivation.h).
void DeriveJointKinematics(int32_t joint, TRelativeKinematics& out, bool accelerations, bool directLoading = false);

// joint: a fictitious joint (kind 4) on Euler parameters e0..e3 and, when its
// translations are free, three translations. The relative motion goes from
// attachment point 1 on the parent to attachment point 2 on the child. The
// partial angular velocities of e0, e1, e2 are the rows of the joint's
// "_bQuaternion" input (the rates of the independent parameters, e3 taking
// none) and the angular acceleration is its "_eQuaternion" input. Without
// the joint's Euler-parameter records (no polynomials) the motion is none.
void DeriveFictJointKinematics(int32_t joint, TRelativeKinematics& out);

}  // namespace qw
