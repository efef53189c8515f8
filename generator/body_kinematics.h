#pragma once
// The absolute kinematics of the bodies of the kinematic tree, body by body
// and parent before child: orientation (global to body), position, velocity
// and acceleration of the reference point (global), angular velocity and
// angular acceleration (body frame), and, for the direct method, the
// partial velocities of every coordinate the body's motion depends on.
// Results go to the body's TSBody record.
#include <cstdint>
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

// the sweep over the bodies starts: clears the done marks and the partial
// velocities and takes the model's equation type and constraint count
void StartBodyKinematics(TQWMBSObject& model);
// the direct method (method code 0) for body (1..BodyCount)
void DeriveBodyKinematics(int32_t body);
// frees the partial velocities and the marks
void FreeBodyKinematics();

}  // namespace qw
