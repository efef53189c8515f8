#pragma once
// 3-vectors and 3x3 matrices of doubles with the scalar helpers of the
// kinematics. Plain value types on caller storage, no state, no allocation.
//
// Conventions: vectors are columns, M acts on V as M*V; a matrix is stored
// row by row; elementary rotations follow the right-hand rule; [V]x is the
// cross-product matrix, [V]x*U = V x U. Everything computes in double, as the
// step path needs it fast; only the Cramer solution (not on the step path) is
// formed and returned in long double. Every routine here reads
// its operands before it writes the result, so a result may share storage
// with an operand.
#include <cmath>
#include <cstdint>
#include <vector>

namespace qw {

// ---- types ----

struct TVector3 {
  double x, y, z;
  // component 1, 2 or 3
  double& operator()(int32_t i) { return this->*kMember[i - 1]; }
  const double& operator()(int32_t i) const { return this->*kMember[i - 1]; }

 private:
  static constexpr double TVector3::*kMember[3] = {&TVector3::x, &TVector3::y, &TVector3::z};
};

struct TMatrix3 {
  double m[9];  // row by row: element (i, j) at 3(i-1) + (j-1)
  double& operator()(int32_t i, int32_t j) { return m[3 * (i - 1) + (j - 1)]; }
  const double& operator()(int32_t i, int32_t j) const { return m[3 * (i - 1) + (j - 1)]; }
};
using PMatrix3 = TMatrix3*;

struct TVector6 {
  TVector3 t;  // translational part
  TVector3 r;  // rotational part
};

struct TMatrix6x6 {
  TMatrix3 m11, m12, m21, m22;
};

// seven 3-vectors (rows 1..7)
struct TMatrix7x3 {
  TVector3 v[7];
  TVector3& operator()(int32_t k) { return v[k - 1]; }
  const TVector3& operator()(int32_t k) const { return v[k - 1]; }
};

// seven integers (1..7)
struct TIndexVector {
  int32_t v[7];
  int32_t& operator()(int32_t k) { return v[k - 1]; }
  const int32_t& operator()(int32_t k) const { return v[k - 1]; }
};

// a vector whose three components live elsewhere (1..3)
struct Vec3RPtr {
  double* p[3];
  double*& operator()(int32_t i) { return p[i - 1]; }
  double* const& operator()(int32_t i) const { return p[i - 1]; }
};

// caller storage of vectors, index from 0
using TVector3Array = TVector3[];
using TVector3OpenArray = std::vector<TVector3>;
using TVector6Array = std::vector<TVector6>;

// ---- scalar routines ----

// (A - B) mod N + B, the remainder taking the sign of A - B (cyclic indices)
inline int32_t ModOffset(int32_t A, int32_t N, int32_t B) { return (A - B) % N + B; }
inline int32_t Sgn(double X) { return X > 0 ? 1 : (X < 0 ? -1 : 0); }
inline bool IsPositive(double X) { return X > 0; }

// cubic step from H0 at X0 to H1 at X1
double SmoothStep(double X, double X0, double H0, double X1, double H1);
// derivatives with respect to t = (X - X0)/(X1 - X0), 0 outside (X0, X1)
double SmoothStepD1(double X, double X0, double H0, double X1, double H1);
double SmoothStepD2(double X, double X0, double H0, double X1, double H1);

// whole turns removed: [0, 2pi) for A >= 0, (0, 2pi] for A < 0
double AngleTo2Pi(double A);
// A shifted by whole turns into [Ref - pi, Ref + pi]
double NearestAngle(double A, double Ref);
// atan2(Y, X) shifted by whole turns next to Ref (continuous angle tracking)
double ArcTan2Near(double Y, double X, double Ref);

// ---- vector routines ----

inline TVector3& Vec3Zero(TVector3& V) {
  V = {0.0, 0.0, 0.0};
  return V;
}

inline double Vec3Dot(const TVector3& A, const TVector3& B) {
  return A.x * B.x + A.y * B.y + A.z * B.z;
}

inline double Vec3Length(const TVector3& V) { return std::sqrt(Vec3Dot(V, V)); }

inline void Vec3Negate(TVector3& V) { V = {-V.x, -V.y, -V.z}; }

// a zero vector stays unchanged
// a vector of length exactly 1 is left as it is (the division would give it back)
inline void Vec3Normalize(TVector3& V) {
  const double l2 = Vec3Dot(V, V);
  if (l2 == 1.0) return;
  double l = std::sqrt(l2);
  if (l != 0) V = {double(V.x / l), double(V.y / l), double(V.z / l)};
}

// the zero vector when |A| is 0 or not finite
inline TVector3& Vec3Normalized(const TVector3& A, TVector3& R) {
  const double l2 = Vec3Dot(A, A);
  if (l2 == 1.0) {
    R = A;
    return R;
  }
  double l = std::sqrt(l2);
  if (l > 0 && std::isfinite(l))
    R = {double(A.x / l), double(A.y / l), double(A.z / l)};
  else
    R = {0.0, 0.0, 0.0};
  return R;
}

inline void Vec3Add(const TVector3& A, const TVector3& B, TVector3& R) {
  R = {A.x + B.x, A.y + B.y, A.z + B.z};
}
inline void Vec3Sub(const TVector3& A, const TVector3& B, TVector3& R) {
  R = {A.x - B.x, A.y - B.y, A.z - B.z};
}
inline TVector3& Vec3AddTo(TVector3& A, const TVector3& B) {
  Vec3Add(A, B, A);
  return A;
}
inline TVector3& Vec3SubFrom(TVector3& A, const TVector3& B) {
  Vec3Sub(A, B, A);
  return A;
}
inline TVector3& Vec3SetSum(TVector3& R, const TVector3& A, const TVector3& B) {
  Vec3Add(A, B, R);
  return R;
}
inline TVector3& Vec3SetDiff(TVector3& R, const TVector3& A, const TVector3& B) {
  Vec3Sub(A, B, R);
  return R;
}
inline TVector3& Vec3SetNegated(TVector3& R, const TVector3& A) {
  R = {-A.x, -A.y, -A.z};
  return R;
}

inline void Vec3Scale(const TVector3& A, TVector3& R, double S) { R = {S * A.x, S * A.y, S * A.z}; }
inline TVector3& Vec3ScaleBy(TVector3& A, double S) {
  Vec3Scale(A, A, S);
  return A;
}
inline void Vec3ScaleInPlace(TVector3& A, double S) { Vec3Scale(A, A, S); }
inline TVector3& Vec3SetScaled(TVector3& R, const TVector3& A, double S) {
  Vec3Scale(A, R, S);
  return R;
}
inline TVector3& Vec3SetScaledAlt(TVector3& R, const TVector3& A, double S) {
  Vec3Scale(A, R, S);
  return R;
}
inline void Vec3ScaleSafe(const TVector3& A, TVector3& R, double S) { Vec3Scale(A, R, S); }

inline void Vec3Cross(const TVector3& A, const TVector3& B, TVector3& R) {
  double x = double(A.y * B.z - A.z * B.y);
  double y = double(A.z * B.x - A.x * B.z);
  double z = double(A.x * B.y - A.y * B.x);
  R = {x, y, z};
}
inline TVector3& Vec3SetCross(TVector3& R, const TVector3& A, const TVector3& B) {
  Vec3Cross(A, B, R);
  return R;
}

// R := A - (A.U) U, U a unit vector
inline TVector3& Vec3SetPlaneProjection(TVector3& R, const TVector3& A, const TVector3& U) {
  double d = Vec3Dot(A, U);
  R = {double(A.x - d * U.x), double(A.y - d * U.y), double(A.z - d * U.z)};
  return R;
}
inline TVector3& Vec3ProjectToPlane(TVector3& A, const TVector3& U) {
  return Vec3SetPlaneProjection(A, A, U);
}

// M := A B^T
inline void Vec3Outer(const TVector3& A, const TVector3& B, TMatrix3& M) {
  TVector3 a = A, b = B;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) M(i, j) = a(i) * b(j);
}
// upper triangle of A B^T mirrored into the lower one
inline void Vec3OuterSym(const TVector3& A, const TVector3& B, TMatrix3& M) {
  TVector3 a = A, b = B;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = i; j <= 3; ++j) M(i, j) = M(j, i) = a(i) * b(j);
}
// M := [V]x
inline void Vec3Skew(const TVector3& V, TMatrix3& M) {
  TVector3 v = V;
  M = {{0.0, -v.z, v.y, v.z, 0.0, -v.x, -v.y, v.x, 0.0}};
}

// 1, 2 or 3 when only that component is non-zero; 0 for the zero vector; -1 otherwise
int32_t Vec3AxisIndex(const TVector3& V);
// first axis whose component exceeds 0.95 in magnitude; -1 when none
int32_t Vec3DominantAxis(const TVector3& V);
// two unit vectors P, Q perpendicular to W
void Vec3Perpendiculars(const TVector3& W, TVector3& P, TVector3& Q);
// Angle in [0, pi] between A and B; Axis := A x B normalized (zero when parallel)
void Vec3AxisAngleBetween(const TVector3& A, const TVector3& B, double& Angle, TVector3& Axis);
// X1 C1 + X2 C2 + X3 C3 = B by Cramer's rule (no test of the determinant)
void Vec3SolveCramer(const TVector3& C1, const TVector3& C2, const TVector3& C3, const TVector3& B,
                     long double& X1, long double& X2, long double& X3);

// ---- matrix routines ----

inline TMatrix3& Mat3SetDiagonal(TMatrix3& M, double S) {
  M = {{S, 0.0, 0.0, 0.0, S, 0.0, 0.0, 0.0, S}};
  return M;
}
inline TMatrix3& Mat3Identity(TMatrix3& M) { return Mat3SetDiagonal(M, 1.0); }

inline void Mat3Transpose(const TMatrix3& M, TMatrix3& R) {
  const double* a = M.m;
  R = {{a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}};
}
inline TMatrix3& Mat3SetTransposed(TMatrix3& R, const TMatrix3& M) {
  Mat3Transpose(M, R);
  return R;
}
inline void Mat3TransposeSelf(TMatrix3& M) { Mat3Transpose(M, M); }

inline void Mat3Add(const TMatrix3& A, const TMatrix3& B, TMatrix3& R) {
  for (int32_t n = 0; n < 9; ++n) R.m[n] = A.m[n] + B.m[n];
}
inline void Mat3Sub(const TMatrix3& A, const TMatrix3& B, TMatrix3& R) {
  for (int32_t n = 0; n < 9; ++n) R.m[n] = A.m[n] - B.m[n];
}
inline TMatrix3& Mat3SetSum(TMatrix3& R, const TMatrix3& A, const TMatrix3& B) {
  Mat3Add(A, B, R);
  return R;
}
inline TMatrix3& Mat3SetDiff(TMatrix3& R, const TMatrix3& A, const TMatrix3& B) {
  Mat3Sub(A, B, R);
  return R;
}
inline void Mat3AddTo(TMatrix3& A, const TMatrix3& B) { Mat3Add(A, B, A); }
inline void Mat3SubFrom(TMatrix3& A, const TMatrix3& B) { Mat3Sub(A, B, A); }
// A := A + B^T, A := A - B^T
inline void Mat3AddTransposed(TMatrix3& A, const TMatrix3& B) {
  TMatrix3 t;
  Mat3Transpose(B, t);
  Mat3Add(A, t, A);
}
inline void Mat3SubTransposed(TMatrix3& A, const TMatrix3& B) {
  TMatrix3 t;
  Mat3Transpose(B, t);
  Mat3Sub(A, t, A);
}
// M := M - [V]x
inline void Mat3SubSkew(TMatrix3& M, const TVector3& V) {
  TMatrix3 s;
  Vec3Skew(V, s);
  Mat3Sub(M, s, M);
}
inline TMatrix3& Mat3SetNegated(TMatrix3& R, const TMatrix3& M) {
  for (int32_t n = 0; n < 9; ++n) R.m[n] = -M.m[n];
  return R;
}
inline void Mat3Scale(const TMatrix3& A, TMatrix3& R, double S) {
  for (int32_t n = 0; n < 9; ++n) R.m[n] = S * A.m[n];
}
inline TMatrix3& Mat3ScaleBy(TMatrix3& A, double S) {
  Mat3Scale(A, A, S);
  return A;
}

// R := A B
inline void Mat3Mul(const TMatrix3& A, const TMatrix3& B, TMatrix3& R) {
  TMatrix3 t;
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j)
      t.m[3 * i + j] = double(A.m[3 * i] * B.m[j] +
                              A.m[3 * i + 1] * B.m[3 + j] +
                              A.m[3 * i + 2] * B.m[6 + j]);
  R = t;
}
inline TMatrix3& Mat3SetProduct(TMatrix3& R, const TMatrix3& A, const TMatrix3& B) {
  Mat3Mul(A, B, R);
  return R;
}

// R := M V, or M^T V when Transposed
inline void Mat3MulVec(const TMatrix3& M, const TVector3& V, bool Transposed, TVector3& R) {
  const double* a = M.m;
  double x = V.x, y = V.y, z = V.z;
  if (Transposed)
    R = {double(a[0] * x + a[3] * y + a[6] * z), double(a[1] * x + a[4] * y + a[7] * z),
         double(a[2] * x + a[5] * y + a[8] * z)};
  else
    R = {double(a[0] * x + a[1] * y + a[2] * z), double(a[3] * x + a[4] * y + a[5] * z),
         double(a[6] * x + a[7] * y + a[8] * z)};
}
// value forms of the routines above, for formulas written as expressions
namespace v3 {
inline TVector3 Add(const TVector3& a, const TVector3& b) {
  TVector3 r;
  Vec3Add(a, b, r);
  return r;
}
inline TVector3 Sub(const TVector3& a, const TVector3& b) {
  TVector3 r;
  Vec3Sub(a, b, r);
  return r;
}
inline TVector3 Scaled(const TVector3& a, double s) {
  TVector3 r;
  Vec3Scale(a, r, s);
  return r;
}
inline TVector3 Cross(const TVector3& a, const TVector3& b) {
  TVector3 r;
  Vec3Cross(a, b, r);
  return r;
}
// M v, or M^T v when transposed
inline TVector3 Mul(const TMatrix3& m, const TVector3& v, bool transposed = false) {
  TVector3 r;
  Mat3MulVec(m, v, transposed, r);
  return r;
}
inline TVector3 MulT(const TMatrix3& m, const TVector3& v) { return Mul(m, v, true); }
inline TMatrix3 Mul(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  Mat3Mul(a, b, r);
  return r;
}
inline TMatrix3 Transposed(const TMatrix3& a) {
  TMatrix3 r;
  Mat3Transpose(a, r);
  return r;
}
// [v]x
inline TMatrix3 SkewMatrix(const TVector3& v) {
  TMatrix3 r;
  Vec3Skew(v, r);
  return r;
}
// s I, its off-diagonal entries +0.0
inline TMatrix3 ScaledIdentity(double s = 1.0) {
  TMatrix3 r;
  Mat3SetDiagonal(r, s);
  return r;
}
}  // namespace v3

inline void Mat3MulVecSafe(const TMatrix3& M, const TVector3& V, bool Transposed, TVector3& R) {
  Mat3MulVec(M, V, Transposed, R);
}
inline void Mat3TMulVec(const TMatrix3& M, const TVector3& V, TVector3& R) {
  Mat3MulVec(M, V, true, R);
}
// R := M V when Direct, else M^T V
inline void Mat3ApplyToVec(const TVector3& V, const TMatrix3& M, bool Direct, TVector3& R) {
  Mat3MulVec(M, V, !Direct, R);
}
inline TVector3& Vec3SetTransformed(TVector3& R, const TMatrix3& M, const TVector3& V,
                                    bool Transposed) {
  Mat3MulVec(M, V, Transposed, R);
  return R;
}
inline TVector3& Vec3SetTransformedT(TVector3& R, const TMatrix3& M, const TVector3& V) {
  Mat3MulVec(M, V, true, R);
  return R;
}

inline TMatrix3& Mat3SetSkew(TMatrix3& M, const TVector3& V) {
  Vec3Skew(V, M);
  return M;
}
inline TMatrix3& Mat3SetOuter(TMatrix3& M, const TVector3& A, const TVector3& B) {
  Vec3Outer(A, B, M);
  return M;
}
inline TMatrix3& Mat3SetOuterSym(TMatrix3& M, const TVector3& A, const TVector3& B) {
  Vec3OuterSym(A, B, M);
  return M;
}
// M := B A^T - (A.B) I = [A]x [B]x
inline TMatrix3& Mat3SetSkewProduct(TMatrix3& M, const TVector3& A, const TVector3& B) {
  TVector3 a = A, b = B;
  double d = Vec3Dot(a, b);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j)
      M(i, j) = i == j ? double(b(i) * a(j) - d) : b(i) * a(j);
  return M;
}
// upper triangle of [A]x [B]x mirrored into the lower one
inline TMatrix3& Mat3SetSkewProductSym(TMatrix3& M, const TVector3& A, const TVector3& B) {
  TVector3 a = A, b = B;
  double d = Vec3Dot(a, b);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = i; j <= 3; ++j)
      M(i, j) = M(j, i) = i == j ? double(b(i) * a(j) - d) : b(i) * a(j);
  return M;
}

inline double Mat3Det(const TMatrix3& M) {
  const double* a = M.m;
  return a[0] * (a[4] * a[8] - a[5] * a[7]) -
         a[1] * (a[3] * a[8] - a[5] * a[6]) +
         a[2] * (a[3] * a[7] - a[4] * a[6]);
}
inline double Mat3AbsSum(const TMatrix3& M) {
  double s = 0;
  for (int32_t n = 0; n < 9; ++n) s += std::fabs(M.m[n]);
  return s;
}
// sum of |M - I| below 1e-12
inline bool Mat3IsIdentity(const TMatrix3& M) {
  double s = 0;
  for (int32_t n = 0; n < 9; ++n) s += std::fabs(M.m[n] - (n % 4 == 0 ? 1 : 0));
  return s < 1e-12;
}
// sum of |A - B| below 1e-10
inline bool Mat3SameAs(const TMatrix3& A, const TMatrix3& B) {
  double s = 0;
  for (int32_t n = 0; n < 9; ++n) s += std::fabs(A.m[n] - B.m[n]);
  return s < 1e-10;
}
// V := the axial vector of the skew part of M
inline void Mat3SkewAxis(const TMatrix3& M, TVector3& V) {
  V = {(M(3, 2) - M(2, 3)) / 2, (M(1, 3) - M(3, 1)) / 2, (M(2, 1) - M(1, 2)) / 2};
}

// elementary right-hand rotation about axis 1, 2 or 3; another axis leaves M unchanged
void Mat3AxisRotation(int32_t Axis, TMatrix3& M, double Angle);
// rotation by Angle about the direction Axis
void Mat3FromAxisAngle(const TVector3& Axis, TMatrix3& M, double Angle);
// M := R_i(A1) R_j(A2) R_k(A3) for axis sequence 0..11 (Mode 0), or its
// derivative with respect to A1, A2 or A3 (Modes 1, 2, 3; other modes are 0).
// A sequence outside 0..11 leaves M unchanged.
void Mat3FromAngles(TMatrix3& M, int32_t Sequence, int32_t Mode, double A1, double A2, double A3);
// the angles of M for axis sequence 0..11; another sequence leaves them unchanged
void Mat3ToAngles(const TMatrix3& M, int32_t Sequence, double& A1, double& A2, double& A3);
// right-handed orthonormal frame whose third (second) column is D normalized
void Mat3FromZAxis(const TVector3& D, TMatrix3& M);
void Mat3FromYAxis(const TVector3& D, TMatrix3& M);

namespace detail {
// angles of M for the axes i, j, k (k = i: Euler, k = 6 - i - j: Cardan); the
// singular branch is taken when the cosine (Cardan) or sine (Euler) of A2 is
// at most Singular in magnitude; false (angles unchanged) for other axes
bool AnglesOfAxes(const TMatrix3& M, int32_t i, int32_t j, int32_t k, double Singular, double& A1,
                  double& A2, double& A3);
}  // namespace detail

// ---- mesh test ----

// True when (X, Y) lies inside or on the boundary of convex face Face of a
// mesh whose vertices are scaled by S, in the xy projection. The mesh type
// gives 1-based access to its faces:
//   int32_t FaceCount() const;
//   int32_t FaceVertexCount(int32_t face) const;
//   const TVector3& FaceVertex(int32_t face, int32_t n) const;  // vertex of entry n
// A face number out of range or a face of fewer than three entries is never hit.
template <class Mesh>
bool PointInFaceXY(const Mesh& mesh, int32_t Face, double X, double Y, double S) {
  if (Face < 1 || Face > mesh.FaceCount()) return false;
  const int32_t n = mesh.FaceVertexCount(Face);
  if (n < 3) return false;
  auto px = [&](int32_t k) { return S * mesh.FaceVertex(Face, k).x; };
  auto py = [&](int32_t k) { return S * mesh.FaceVertex(Face, k).y; };
  // orientation of the face from its first three vertices
  double turn = (px(2) - px(1)) * (py(3) - py(2)) - (py(2) - py(1)) * (px(3) - px(2));
  const bool forward = turn > 0;
  for (int32_t a = 1; a <= n; ++a) {
    int32_t b = forward ? (a == n ? 1 : a + 1) : (a == 1 ? n : a - 1);
    double dx = X - px(a), dy = Y - py(a);
    double ex = px(b) - px(a), ey = py(b) - py(a);
    if (dx * ey - dy * ex > 0) return false;
  }
  return true;
}

}  // namespace qw
