#pragma once
// The kinematics of the method of composite bodies (method code 2) and of
// its recursive variant (code 3): per body its absolute orientation,
// position, velocity and angular velocity, and the relative terms from which
// the accelerations are composed down the tree afterwards. Method 2 keeps
// reference-point quantities in global axes and composes in the parent's
// frame, with the joint twists of each coordinate; method 3 expresses every
// relative term and the accelerations in the body's own frame.
#include <cstdint>
#include <vector>

#include "generator/generator_data.h"

namespace qw {

// one body's record (the frames per field are the method's, see above)
struct TCompositeRecord {
  TCompositeRecord() = default;
  ~TCompositeRecord();
  TCompositeRecord(const TCompositeRecord&) = delete;
  TCompositeRecord& operator=(const TCompositeRecord&) = delete;
  TCompositeRecord(TCompositeRecord&& o) noexcept;
  void Clear();

  int32_t JointNumber = 0;
  int32_t CoordCount = 0;
  Coordin_ AccQ{};        // the reference point's acceleration linear in the generalised accelerations
  Coordin_ AngAccQ{};     // the same for the angular acceleration
  Coordin_ RelPosition{};
  Coordin_ RelAccel{};    // the velocity-dependent relative acceleration
  TransMatr RelMatrix{};
  Coordin_ RelAngAccel{}; // the velocity-dependent relative angular acceleration
  TransMatr OriginInertia{};  // about the global origin, global axes
  Coordin_ FirstMoment{};
  TransMatr SubtreeInertia{};
  Coordin_ SubtreeFirstMoment{};
  ReihePtr SubtreeMass = nullptr;
  Coordin_ SubtreeForce{}, SubtreeTorque{};  // the subtree's load wrench at the global origin
};
// per body (index 1..BodyCount)
extern std::vector<TCompositeRecord> CompositeRecords;

// the records of a generation, empty (with the body sweep started)
void StartCompositeRecords();
void FreeCompositeRecords();

// method 2 for body (1..BodyCount), parent first
void DeriveCompositeKinematics(int32_t body);
// method 3 for body (1..BodyCount), parent first
void DeriveRecursiveKinematics(int32_t body);
// method 3, after its kinematics with the done marks cleared: the
// accelerations of body in its own axes from its parent's
void RecursiveAccelerations(int32_t body);

}  // namespace qw
