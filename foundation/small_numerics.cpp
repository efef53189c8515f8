/*
 * Scalar helpers and plane vector and matrix operations, written as free functions that share no
 * state. The running extremes live in a TMiniMaxer that the caller owns and feeds one value at a
 * time. Mat2MulVec saves the vector's components before writing its result, which lets
 * Vec2Transform work in place.
 */
#include "foundation/small_numerics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qw {

long double PowerEx(long double Base, long double Exponent) {
  if (Base > 0) return std::exp(Exponent * std::log(Base));
  if (Base < 0) {
    long double r = std::exp(Exponent * std::log(-Base));
    // an odd whole exponent keeps the sign of the base
    bool whole = std::isfinite(Exponent) && std::trunc(Exponent) == Exponent;
    // fmod keeps the sign of its first argument, so an exponent of -3 gives -1 and the test is
    // against 0, not 1; (-2)^3 becomes -8. The isfinite test matters because fmod of infinity is
    // NaN, which also compares unequal to 0.
    if (whole && std::fmod(Exponent, 2.0L) != 0) r = -r;
    return r;
  }
  if (Base == 0) {
    if (Exponent > 0) return 0;
    if (Exponent == 0) return 1;
    if (Exponent < 0) return std::numeric_limits<long double>::infinity();
  }
  return std::numeric_limits<long double>::quiet_NaN();  // a NaN argument
}

void ResetMiniMaxer(TMiniMaxer& M) { M = TMiniMaxer{}; }

int32_t UpdateMiniMaxer(TMiniMaxer& M, long double X) {
  if (!M.Valid) {
    M.Min = M.Max = X;
    M.Valid = true;
    return 3;
  }
  // A value equal to the minimum also reports 1, while one equal only to the maximum reports 0:
  // feeding 5, 5, 7, 7 returns 3, 1, 2, 0.
  if (M.Min >= X) {
    M.Min = X;
    return 1;
  }
  if (X > M.Max) {
    M.Max = X;
    return 2;
  }
  return 0;
}

double RelativeDifference(double A, double B) {
  double d = std::fabs(A) >= std::fabs(B) ? std::fabs(A) : std::fabs(B);
  if (d == 0) return 0;
  return std::fabs(B - A) / d;
}

int32_t FloatSign(double X) { return X > 0 ? 1 : (X < 0 ? -1 : 0); }

int32_t IntSign(int64_t X) { return X > 0 ? 1 : (X < 0 ? -1 : 0); }

void SwapDoubles(double& A, double& B) { std::swap(A, B); }

bool IsBetween(double X, double A, double B) {
  if (A > B) std::swap(A, B);
  return X >= A && X <= B;
}

void ReverseDoubles(std::span<double> A) { std::reverse(A.begin(), A.end()); }

// The pair follows Axis cyclically, so Axis, A1, A2 keep a right-handed order.
void OtherAxes(int32_t Axis, int32_t& A1, int32_t& A2) {
  switch (Axis) {
    case 1:
      A1 = 2;
      A2 = 3;
      break;
    case 2:
      A1 = 3;
      A2 = 1;
      break;
    default:
      A1 = 1;
      A2 = 2;
  }
}

void Vec2Set(TVector2& V, double x, double y) {
  V.x = x;
  V.y = y;
}

void Vec2Negate(TVector2& V) {
  V.x = -V.x;
  V.y = -V.y;
}

void Vec2AddTo(TVector2& V, const TVector2& A) {
  V.x += A.x;
  V.y += A.y;
}

void Vec2Sub(const TVector2& A, const TVector2& B, TVector2& R) {
  R.x = A.x - B.x;
  R.y = A.y - B.y;
}

void Vec2SetDiff(TVector2& R, const TVector2& A, const TVector2& B) { Vec2Sub(A, B, R); }

double Vec2Dot(const TVector2& A, const TVector2& B) { return A.x * B.x + A.y * B.y; }

void Mat2MulVec(TVector2& R, const TMatrix2& M, const TVector2& V, bool Transposed) {
  double x = V.x, y = V.y;
  if (Transposed) {
    R.x = M.m11 * x + M.m21 * y;
    R.y = M.m12 * x + M.m22 * y;
  } else {
    R.x = M.m11 * x + M.m12 * y;
    R.y = M.m21 * x + M.m22 * y;
  }
}

// The returned reference is to V or to R, so it must not outlive the one passed; with a null M, R
// is not written.
const TVector2& Mat2MulVecOpt(TVector2& R, const TMatrix2* M, const TVector2& V, bool Transposed) {
  if (!M) return V;
  Mat2MulVec(R, *M, V, Transposed);
  return R;
}

void Vec2Transform(TVector2& V, const TMatrix2* M, const TVector2& Shift) {
  if (M) Mat2MulVec(V, *M, V, false);
  Vec2AddTo(V, Shift);
}

void Mat2Transpose(const TMatrix2& A, TMatrix2& B) {
  TMatrix2 t{A.m11, A.m21, A.m12, A.m22};
  B = t;
}

void Mat2Rotation(TMatrix2& M, double Angle) {
  double c = std::cos(Angle), s = std::sin(Angle);
  M = TMatrix2{c, -s, s, c};
}

}  // namespace qw
