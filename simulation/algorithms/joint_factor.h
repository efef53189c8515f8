#pragma once
// The dense joint-space factor and its substitutions, and the spatial inertia
// of a body: the small kernels of the articulated-body passes (the tree of a
// library of separate bodies and the run-time bodies' own passes).
#include <cmath>
#include <cstdint>

#include "foundation/vector3.h"

namespace qw {

// the joint-space factor, dense: L L^T = A (n x n, rows of stride n) in place, lower triangle; a pivot not
// above 1e-12 switches its column off (zero in that row and every later one)
inline void JointFactor(double* A, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    double s = A[i * n + i];
    for (int32_t k = 0; k < i; ++k) s -= A[i * n + k] * A[i * n + k];
    if (s > 1e-12) {
      const double d = std::sqrt(s);
      A[i * n + i] = d;
      for (int32_t j = i + 1; j < n; ++j) {
        double t = A[j * n + i];
        for (int32_t k = 0; k < i; ++k) t -= A[i * n + k] * A[j * n + k];
        A[j * n + i] = t / d;
      }
    } else {
      // a singular direction is switched off
      for (int32_t j = i; j < n; ++j) A[j * n + i] = 0.0;
    }
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j) A[i * n + j] = 0.0;
}

// forward (L y = b) or backward (L^T x = y) substitution of m columns held row
// by row (stride m); a switched-off row gives 0
inline void JointFactorSolve(bool backward, const double* L, int32_t n, double* b, int32_t m) {
  for (int32_t step = 0; step < n; ++step) {
    const int32_t i = backward ? n - 1 - step : step;
    const double d = L[i * n + i];
    for (int32_t c = 0; c < m; ++c) {
      double t = b[i * m + c];
      if (backward)
        for (int32_t k = i + 1; k < n; ++k) t -= L[k * n + i] * b[k * m + c];
      else
        for (int32_t k = 0; k < i; ++k) t -= L[i * n + k] * b[k * m + c];
      b[i * m + c] = d != 0.0 ? t / d : 0.0;
    }
  }
}

// the spatial inertia (6 x 6, rows of six) of mass m with first moment c and
// rotational inertia I about the same point: [[m 1, -[c]x], [[c]x, I]]
inline void SpatialInertia(double m, const TVector3& c, const TMatrix3& I, double* M) {
  const double cx[9] = {0.0, -c.z, c.y, c.z, 0.0, -c.x, -c.y, c.x, 0.0};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      M[i * 6 + j] = i == j ? m : 0.0;
      M[i * 6 + 3 + j] = -cx[i * 3 + j];
      M[(3 + i) * 6 + j] = cx[i * 3 + j];
      M[(3 + i) * 6 + 3 + j] = I.m[i * 3 + j];
    }
}

}  // namespace qw
