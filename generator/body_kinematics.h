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
// velocities of its tree joint's coordinates (global frame), its inertia
// tensor in global axes (entries on and below the diagonal) and its
// gyroscopic vector w x (I w) (body frame)
struct TSeparateBodyRecord {
  TSeparateBodyRecord() = default;
  ~TSeparateBodyRecord();
  TSeparateBodyRecord(const TSeparateBodyRecord&) = delete;
  TSeparateBodyRecord& operator=(const TSeparateBodyRecord&) = delete;
  int32_t CoordinateCount = 0;
  std::vector<Coordin_> B, D;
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
void FreeBodyKinematics();

}  // namespace qw
