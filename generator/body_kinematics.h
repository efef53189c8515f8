#pragma once
// The absolute kinematics of the bodies of the kinematic tree, body by body
// and parent before child: orientation (global to body), position, velocity
// and acceleration of the reference point (global), angular velocity and
// angular acceleration (body frame), and, for the direct method, the
// partial velocities of every coordinate the body's motion depends on.
// Results go to the body's TSBody record.
#include <cstdint>
#include <memory>
#include <vector>

#include "generator/generator_data.h"
#include "generator/joint_kinematics.h"
#include "generator/symbols.h"

namespace qw {

class TQWMBSObject;

// the partial velocities of one coordinate for one body: B of the velocity
// of the reference point (global frame), D of the angular velocity (body frame)
struct TBodyPartial {
  int32_t Coordinate = 0;
  Coordin_ B{}, D{};
};

// per body (index 1..BodyCount), in the order of the tree joints and within
// a joint in coordinate order; what the direct method's B and D files hold
extern std::vector<std::vector<TBodyPartial>> BodyPartials;
// per body: 1 once its kinematics are derived
extern std::vector<int32_t> BodyDoneMarks;

// the record of a body in the method of separate bodies: the partial
// velocities of its tree joint's coordinates (global frame), its reference
// point relative to its parent's (global frame), its inertia tensor in global
// axes (entries on and below the diagonal) and its gyroscopic vector
// w x (I w) (body frame)
struct TSeparateBodyRecord {
  TSeparateBodyRecord() = default;
  ~TSeparateBodyRecord();
  TSeparateBodyRecord(const TSeparateBodyRecord&) = delete;
  TSeparateBodyRecord& operator=(const TSeparateBodyRecord&) = delete;
  int32_t CoordinateCount = 0;
  std::vector<Coordin_> B, D;
  Coordin_ Position{};
  TransMatr Inertia{};
  Coordin_ Gyroscopic{};
};
// per body (index 1..BodyCount)
extern std::vector<std::unique_ptr<TSeparateBodyRecord>> SeparateBodyRecords;

// the sweep over the bodies starts: clears the done marks and the partial
// velocities and takes the model's equation type and constraint count
void StartBodyKinematics(TQWMBSObject& model);
// the direct method (method code 0) for body (1..BodyCount)
void DeriveBodyKinematics(int32_t body);
// the method of separate bodies (method code 1) for body (1..BodyCount): the
// accelerations leave out the parent's, which are unknowns of the method
void DeriveBodyKinematicsSeparate(int32_t body);
// frees the partial velocities, the separate-bodies records and the marks
// (with the force arrays, the mass matrix and the composite records it started)
void FreeBodyKinematics();
// the done marks cleared, for a new sweep over the bodies
void ClearBodyDoneMarks();

// ---- shared by the sweeps of the other methods ----
TSBody& BodyRecord(int32_t b);
// the tree joint of body i with its parent derived first by derive
// (whatever the numbering; a loop of parents raises EQWError); 0 when i is done
int32_t TreeJointParentFirst(int32_t i, void (*derive)(int32_t));
// copies of the parent's position, orientation, velocity, angular velocity
// and, when asked, accelerations; for the ground the base of the joint's
// subsystem (whose position the joint point takes on) and zero rates
void TakeParentState(TJointInfoRecord& info, int32_t p, Coordin_& rp, TransMatr& Ap, Coordin_& vp, Coordin_& wp,
                     Coordin_* ap, Coordin_* ep);
// the model of the sweep has constraint equations
bool SweepHasConstraints();

// the opening of one body's step in the sweep of every method: the tree joint
// (its parent derived first), the joint's relative motion, copies of the
// parent's state and the body's orientation Ai0, optimised under the sweep's
// small-order limit (left set for the caller)
struct TBodyStep {
  TBodyStep() = default;
  ~TBodyStep();
  TBodyStep(const TBodyStep&) = delete;
  TBodyStep& operator=(const TBodyStep&) = delete;
  int32_t Joint = 0, Parent = 0;
  TJointInfoRecord* Info = nullptr;
  TRelativeKinematics Rel;
  Coordin_ rp{}, vp{}, wp{}, ap{}, ep{};  // ap, ep only when asked for
  TransMatr Ap{}, Ai0{};
};
// false when body i is done; optimizeRelative optimises the relative position
// and velocity, parentAccelerations copies the parent's accelerations
bool BeginBodyStep(int32_t i, void (*derive)(int32_t), bool optimizeRelative, bool parentAccelerations, TBodyStep& s);

}  // namespace qw
