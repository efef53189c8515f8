#pragma once
// Small vector helpers shared by the joints' position in the input mode and
// the run's joint kinematics.
#include <numbers>

#include "foundation/vector3.h"

namespace qw::joint_math {

inline constexpr double kDegToRad = std::numbers::pi / 180.0;

// the unit vector along v
inline TVector3 Normalized(const TVector3& v) {
  TVector3 r;
  return Vec3Normalized(v, r);
}

// A := A B
inline void PostMultiply(TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  Mat3Mul(a, b, r);
  a = r;
}

}  // namespace qw::joint_math
