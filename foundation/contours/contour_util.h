#pragma once
// Helpers shared by the contour sources (not part of the contour's interface).
#include <cstdint>

#include "foundation/contours/curve_segment.h"
#include "foundation/profile_matrix.h"

namespace qw::contour_detail {

// a 1-based work vector released with its scope
struct TWorkVector {
  VectRPtr v;
  int32_t n = 0;
  explicit TWorkVector(int32_t N) : n(N) { AllocVector(v, N); }
  ~TWorkVector() { FreeVector(v, n); }
  TWorkVector(const TWorkVector&) = delete;
  TWorkVector& operator=(const TWorkVector&) = delete;
  double& operator()(int32_t i) const { return v(i); }
};

inline bool IsKind(const TCurve* C, RCurve Class) { return C && C->ClassType() == Class; }
inline bool IsLine(const TCurve* C) { return IsKind(C, TLine::ClassRef()); }
inline bool IsCircle(const TCurve* C) { return IsKind(C, TCircle::ClassRef()); }

}  // namespace qw::contour_detail
