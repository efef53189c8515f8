#pragma once
// A named vector at a point, as the animation windows draw it.
#include <cstdint>
#include <string>

#include "foundation/vector3.h"

namespace qw {

// the kind of vector a variable draws
enum TVectorType : int32_t {
  vtNoType, vtPoint, vtVelocity, vtAcceleration, vtRotation, vtAngularVelocity, vtAngularAcceleration, vtForce,
  vtMoment, vtVectorSet, vtRadiusVector, vtUserType, vtPaintSolution,
};

// a vector in global axes at its point of application
class TFixedVector {
 public:
  std::string Name;
  const void* Parent = nullptr;  // the element it belongs to (set by the caller)
  TVector3 Vector{0.0, 0.0, 0.0};
  TVector3 Point{0.0, 0.0, 0.0};
  TVectorType VectorType = vtNoType;
};

}  // namespace qw
