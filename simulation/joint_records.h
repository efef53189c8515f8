#pragma once
// What a run-time joint record computes of its joint: the coordinates and
// rates that a six-coordinate joint between two frames has from the state of
// its two bodies (for a cut joint, whose coordinates the tree does not
// carry), and where they are stored among the joint's coordinates.
#include <array>
#include <cstdint>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TSimJoint;

// a body's state as the joint sees it: A inertial to body components, R the
// origin, Omega and V global
struct TJointBodyState {
  TMatrix3 A{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  TVector3 R{0.0, 0.0, 0.0}, Omega{0.0, 0.0, 0.0}, V{0.0, 0.0, 0.0};
};

// the joint's fixed frames: on the first body (the joint's frame) and on the last
struct TJointFrames {
  TMatrix3 Mf{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, Ml{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  TVector3 pf{0.0, 0.0, 0.0}, pl{0.0, 0.0, 0.0};
};

// the relative state: translation and its rate in the joint's frame (turned
// back by the rotation for a reversed joint), the rotation Q, its angles for
// the sequence used (the joint's, its digits reversed for a reversed joint)
// and their rates
struct TSixDofJointState {
  TVector3 r{0.0, 0.0, 0.0}, v{0.0, 0.0, 0.0};
  TMatrix3 Q{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::array<double, 3> a{}, da{};
  int32_t Sequence = 0;
};

// the sequence 0..11 with the order of its axes reversed (313 stays 313, 123 becomes 321)
int32_t ReversedAngleSequence(int32_t Sequence);

// b1, b2 and the frames as the joint's direction gives them (frames already
// exchanged for a reversed joint); Direction <= 0 turns the translation back
// and reverses the sequence
TSixDofJointState SixDofJointState(const TJointBodyState& b1, const TJointBodyState& b2, const TJointFrames& frames,
                                   int32_t Direction, int32_t Sequence);

// the state into the joint's coordinate and rate vectors (coords[0] the first):
// Direction > 0 by the enabled variable transformations, three translations
// then three rotations, each taking the next entry; Direction <= 0 the three
// angles, then the translation's third, second and first components. With
// CorrectAngles each angle is moved by whole turns next to the value at its place.
void StoreSixDofJointState(const TSixDofJointState& state, int32_t Direction, const std::array<bool, 6>& enabled,
                           bool CorrectAngles, double* coords, double* rates);

// the record's joint coordinates from the current state of its bodies into the
// model joint's coordinate and velocity arrays; nothing when NDOFMax exceeds
// the joint's coordinate count, when the joint is not a six-coordinate joint
// or when its arrays are not bound
void ComputeJointCoordinates(TRunData& run, TSimJoint& joint, bool CorrectAngles, int32_t NDOFMax);

// the joint point in the inertial frame: for a rod or a mate the attachment
// point of end ActsOnBody (1 or 2; any other end leaves Result as it is), for
// the other kinds the task library's joint point on body 1
void GetJointPoint(TRunData& run, TSimJoint& joint, int32_t ActsOnBody, TVector3& Result);

// one row more in each result column of the model joint (when it has any):
// the joint's coordinates, velocities and accelerations; the reaction force,
// its magnitude, the reaction moment and its magnitude unless the joint has
// six coordinates; then its local joint forces
void ComputeJointResults(TRunData& run, TSimJoint& joint);

}  // namespace qw
