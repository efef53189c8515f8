#pragma once
// Small numeric routines (power, running minimum and maximum, signs, interval
// tests) and the 2-D vectors and 2x2 matrices of the planar geometry.
#include <cstdint>
#include <span>
#include <vector>

namespace qw {

// Base^Exponent with defined results for Base <= 0: a negative base gives
// |Base|^Exponent, negated for an odd whole exponent; 0^0 = 1, 0^(<0) = +inf
long double PowerEx(long double Base, long double Exponent);

// running minimum and maximum
struct TMiniMaxer {
  long double Min = 1e4000L;
  long double Max = -1e4000L;
  bool Valid = false;
};
void ResetMiniMaxer(TMiniMaxer& M);
// 3 for the first value, 1 when X became the minimum (Min >= X), 2 when it
// became the maximum, else 0
int32_t UpdateMiniMaxer(TMiniMaxer& M, long double X);

// |B - A| relative to the larger magnitude of A and B; 0 when both are 0
double RelativeDifference(double A, double B);
int32_t FloatSign(double X);  // -1, 0 or 1 (0 for NaN)
int32_t IntSign(int64_t X);
void SwapDoubles(double& A, double& B);
// X in [A, B] or [B, A]
bool IsBetween(double X, double A, double B);
void ReverseDoubles(std::span<double> A);
// the other two axes of axis 1, 2 or 3: 1 -> (2, 3), 2 -> (3, 1), else (1, 2)
void OtherAxes(int32_t Axis, int32_t& A1, int32_t& A2);

struct TVector2 {
  double x = 0, y = 0;
};
using TVector2Array = std::vector<TVector2>;
using PVector2Array = TVector2Array*;

// row by row
struct TMatrix2 {
  double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
};
using PMatrix2 = TMatrix2*;

void Vec2Set(TVector2& V, double x, double y);
void Vec2Negate(TVector2& V);
void Vec2AddTo(TVector2& V, const TVector2& A);                     // V += A
void Vec2Sub(const TVector2& A, const TVector2& B, TVector2& R);      // R := A - B
void Vec2SetDiff(TVector2& R, const TVector2& A, const TVector2& B);  // R := A - B
double Vec2Dot(const TVector2& A, const TVector2& B);

// R := M V, or M^T V when Transposed (R may be V)
void Mat2MulVec(TVector2& R, const TMatrix2& M, const TVector2& V, bool Transposed);
// with a null M the result is V itself; otherwise R := M V (or M^T V) and the
// result is R
const TVector2& Mat2MulVecOpt(TVector2& R, const TMatrix2* M, const TVector2& V, bool Transposed);
// V := M V + Shift (V + Shift with a null M)
void Vec2Transform(TVector2& V, const TMatrix2* M, const TVector2& Shift);
void Mat2Transpose(const TMatrix2& A, TMatrix2& B);  // B := A^T (B may be A)
// counter-clockwise rotation by Angle (radians)
void Mat2Rotation(TMatrix2& M, double Angle);

}  // namespace qw
