/*
 * Implements the smooth step, angle and rotation-matrix routines that are too long to sit inline.
 * Rotations are built from an axis and angle or from three angles about a tabulated axis sequence,
 * and the reverse path reads the angles back from the matrix using the same table and sign rule.
 * Angle results can then be shifted by whole turns to stay close to a reference. The routines work
 * on caller storage and share only constants, so they may be called in any order.
 */
#include "foundation/vector3.h"

#include <cmath>
#include <numbers>

namespace qw {

namespace {

constexpr double kAnglePi = std::numbers::pi;
constexpr double kAngleTwoPi = 2 * std::numbers::pi;

// four-quadrant arc tangent in (-pi, pi]
inline double ArcTan2(double Y, double X) {
  double a = std::atan2(Y, X);
  // atan2 returns -pi for a negative zero Y with negative X. Folding it onto +pi gives the half
  // turn a single value.
  return a == -kAnglePi ? kAnglePi : a;
}

// Rounding can push a matrix entry slightly past 1, where asin and acos would return NaN.
inline double Clip1(double v) { return v > 1 ? 1 : (v < -1 ? -1 : v); }

// sign of the permutation (i, j, 6 - i - j)
inline int32_t PermutationSign(int32_t i, int32_t j) { return (j - i + 3) % 3 == 1 ? 1 : -1; }

// axes of the twelve sequences
constexpr int32_t kSequenceAxes[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1},
                                          {3, 1, 2}, {2, 1, 3}, {2, 3, 1}, {1, 2, 1},
                                          {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};

// elementary rotation about Axis (1..3), or its derivative by the angle
void Elementary(int32_t Axis, double Angle, bool Derivative, TMatrix3& M) {
  const double c = std::cos(Angle), s = std::sin(Angle);
  // cos and sin parts, and the entry on the axis
  const double cc = Derivative ? -s : c, ss = Derivative ? c : s, one = Derivative ? 0.0 : 1.0;
  switch (Axis) {
    case 1: M = {{one, 0.0, 0.0, 0.0, cc, -ss, 0.0, ss, cc}}; break;
    case 2: M = {{cc, 0.0, ss, 0.0, one, 0.0, -ss, 0.0, cc}}; break;
    case 3: M = {{cc, -ss, 0.0, ss, cc, 0.0, 0.0, 0.0, one}}; break;
    default: break;
  }
}

}  // namespace

// ---- scalar routines ----

double SmoothStep(double X, double X0, double H0, double X1, double H1) {
  if (X < X0) return H0;
  // With X0 equal to X1 one of the two tests catches any number, so the step becomes a jump and
  // the division below is not reached.
  if (X >= X1) return H1;
  double t = (X - X0) / (X1 - X0);
  // From 0 to 10 over [0, 1], X = 0.25 gives 10 * 0.0625 * 2.5 = 1.5625.
  return H0 + (H1 - H0) * t * t * (3 - 2 * t);
}

// The slope is taken by t, so divide by (X1 - X0) to get it by X. It peaks at 1.5 (H1 - H0) in the
// middle.
double SmoothStepD1(double X, double X0, double H0, double X1, double H1) {
  if (!(X0 < X && X < X1)) return 0;
  double t = (X - X0) / (X1 - X0);
  return 6 * (H1 - H0) * (t - t * t);
}

// Divide by (X1 - X0) squared for the derivative by X. It tends to 6 (H1 - H0) and -6 (H1 - H0) at
// the two ends, so it jumps to 0 there.
double SmoothStepD2(double X, double X0, double H0, double X1, double H1) {
  if (!(X0 < X && X < X1)) return 0;
  double t = (X - X0) / (X1 - X0);
  return 6 * (H1 - H0) * (1 - 2 * t);
}

double AngleTo2Pi(double A) {
  if (A >= 0) return A - std::trunc(A / kAngleTwoPi) * kAngleTwoPi;
  // The added turn lifts the negative remainder above zero: -pi/2 becomes 3pi/2, and exactly -2pi
  // becomes 2pi rather than 0.
  return A + (std::trunc(-A / kAngleTwoPi) + 1) * kAngleTwoPi;
}

double NearestAngle(double A, double Ref) {
  double d = A - Ref;
  // an infinite or undefined offset has no whole-turn shift
  if (!std::isfinite(d)) return A;
  // far-off angles lose their whole turns at once, then the stepping finishes
  if (std::fabs(d) > 64 * kAngleTwoPi) A -= std::trunc(d / kAngleTwoPi) * kAngleTwoPi;
  // For A = 7 and Ref = 0 one step gives about 0.717. The count limit ends the loop when the
  // numbers are so large that subtracting a turn no longer changes A; the 64 turns allowed above
  // stay well within it.
  for (int32_t n = 0; A - Ref > kAnglePi && n < 128; ++n) A -= kAngleTwoPi;
  for (int32_t n = 0; A - Ref < -kAnglePi && n < 128; ++n) A += kAngleTwoPi;
  return A;
}

double ArcTan2Near(double Y, double X, double Ref) { return NearestAngle(ArcTan2(Y, X), Ref); }

// ---- vector routines ----

int32_t Vec3AxisIndex(const TVector3& V) {
  // The comparison with zero is exact, so a tiny rounding residue counts as a component and can
  // turn the answer into -1.
  const bool nx = V.x != 0, ny = V.y != 0, nz = V.z != 0;
  const int32_t count = nx + ny + nz;
  if (count == 0) return 0;
  if (count > 1) return -1;
  return nx ? 1 : (ny ? 2 : 3);
}

int32_t Vec3DominantAxis(const TVector3& V) {
  // In a unit vector at most one component can pass 0.95, since two would already give a squared
  // length above 1.8. The sign of the component is not reported.
  for (int32_t i = 1; i <= 3; ++i)
    if (std::fabs(V(i)) > 0.95) return i;
  return -1;
}

void Vec3Perpendiculars(const TVector3& W, TVector3& P, TVector3& Q) {
  // A vector shorter than 0.5 is replaced by the x axis, so the results are still unit vectors,
  // though not perpendicular to W itself.
  TVector3 w = Vec3Length(W) >= 0.5 ? W : TVector3{1.0, 0.0, 0.0};
  Vec3Normalize(w);
  // The seed must not be parallel to w, or the cross product would vanish. Once |w.x| exceeds 0.2,
  // |w.y| stays below 0.98, so the y axis is usable.
  const TVector3 seed = std::fabs(w.x) <= 0.2 ? TVector3{1.0, 0.0, 0.0} : TVector3{0.0, 1.0, 0.0};
  TVector3 p, q;
  Vec3Cross(w, seed, p);
  Vec3Normalize(p);
  // Makes w, p, q right-handed: for W = (0, 0, 1), p is (0, 1, 0) and q is (-1, 0, 0).
  Vec3Cross(w, p, q);
  Vec3Normalize(q);
  P = p;
  Q = q;
}

void Vec3AxisAngleBetween(const TVector3& A, const TVector3& B, double& Angle, TVector3& Axis) {
  TVector3 n;
  Vec3Cross(A, B, n);
  // atan2 of sine and cosine keeps angles above 90 degrees
  Angle = std::atan2(double(Vec3Length(n)), double(Vec3Dot(A, B)));
  Vec3Normalized(n, Axis);
}

void Vec3SolveCramer(const TVector3& C1, const TVector3& C2, const TVector3& C3, const TVector3& B,
                     long double& X1, long double& X2, long double& X3) {
  // determinant of the columns a, b, c
  auto det = [](const TVector3& a, const TVector3& b, const TVector3& c) -> long double {
    return (long double)a.x * ((long double)b.y * c.z - (long double)b.z * c.y) -
           (long double)b.x * ((long double)a.y * c.z - (long double)a.z * c.y) +
           (long double)c.x * ((long double)a.y * b.z - (long double)a.z * b.y);
  };
  const long double d = det(C1, C2, C3);
  // Each unknown is the determinant with its own column replaced by B, over d. The caller must
  // ensure independent columns; a d of zero yields infinities or NaN.
  const long double x1 = det(B, C2, C3) / d, x2 = det(C1, B, C3) / d, x3 = det(C1, C2, B) / d;
  X1 = x1;
  X2 = x2;
  X3 = x3;
}

// ---- matrix routines ----

void Mat3AxisRotation(int32_t Axis, TMatrix3& M, double Angle) {
  if (Axis >= 1 && Axis <= 3) Elementary(Axis, Angle, false, M);
}

void Mat3FromAxisAngle(const TVector3& Axis, TMatrix3& M, double Angle) {
  TVector3 n = Axis;
  // Axis needs a direction but not unit length. A zero axis stays zero and would make M the
  // identity times cos(Angle), which is not a rotation in general.
  Vec3Normalize(n);
  const double c = std::cos(Angle), s = std::sin(Angle);
  // n n^T + cos (I - n n^T) + sin [n]x, written out (this runs once per
  // rotation of every joint in every evaluation)
  const double xx = n.x * n.x, yy = n.y * n.y, zz = n.z * n.z;
  const double xy = n.x * n.y, xz = n.x * n.z, yz = n.y * n.z;
  // The skew part enters with opposite signs across the diagonal. About the z axis at 90 degrees
  // this puts -1 at (1, 2) and +1 at (2, 1).
  const double sx = s * n.x, sy = s * n.y, sz = s * n.z;
  M(1, 1) = xx + c * (1 - xx);
  M(1, 2) = (xy + c * (0 - xy)) - sz;
  M(1, 3) = (xz + c * (0 - xz)) + sy;
  M(2, 1) = (xy + c * (0 - xy)) + sz;
  M(2, 2) = yy + c * (1 - yy);
  M(2, 3) = (yz + c * (0 - yz)) - sx;
  M(3, 1) = (xz + c * (0 - xz)) - sy;
  M(3, 2) = (yz + c * (0 - yz)) + sx;
  M(3, 3) = zz + c * (1 - zz);
}

void Mat3FromAngles(TMatrix3& M, int32_t Sequence, int32_t Mode, double A1, double A2, double A3) {
  if (Sequence < 0 || Sequence > 11) return;
  const int32_t i = kSequenceAxes[Sequence][0], j = kSequenceAxes[Sequence][1],
                k = kSequenceAxes[Sequence][2];
  if (Mode < 0 || Mode > 3) Mode = 0;
  if (Mode != 0) {
    // derivative: the differentiated factor in the product R_i R_j R_k
    TMatrix3 e1, e2, e3;
    Elementary(i, A1, Mode == 1, e1);
    Elementary(j, A2, Mode == 2, e2);
    Elementary(k, A3, Mode == 3, e3);
    // The result may overwrite e1 because Mat3Mul forms the product in a temporary first.
    Mat3Mul(e1, e2, e1);
    Mat3Mul(e1, e3, M);
    return;
  }
  const double c1 = std::cos(A1), s1 = std::sin(A1), c2 = std::cos(A2), s2 = std::sin(A2),
               c3 = std::cos(A3), s3 = std::sin(A3);
  // The sign is +1 when j follows i cyclically, as in (1, 2) or (3, 1), and -1 otherwise. It lets
  // one set of formulas, indexed by axis number, cover all sequences.
  const double e = PermutationSign(i, j);
  // Holds the same product R_i R_j R_k multiplied out by hand, which spares the two matrix
  // multiplications.
  TMatrix3 r;
  if (k != i) {
    // Cardan sequence
    r(i, i) = c2 * c3;
    r(i, j) = -e * c2 * s3;
    r(i, k) = e * s2;
    r(j, i) = s1 * s2 * c3 + e * c1 * s3;
    r(j, j) = c1 * c3 - e * s1 * s2 * s3;
    r(j, k) = -e * s1 * c2;
    r(k, i) = s1 * s3 - e * c1 * s2 * c3;
    r(k, j) = e * s1 * c3 + c1 * s2 * s3;
    r(k, k) = c1 * c2;
  } else {
    // Euler sequence, l the axis not rotated about
    const int32_t l = 6 - i - j;
    r(i, i) = c2;
    r(i, j) = s2 * s3;
    r(i, l) = e * s2 * c3;
    r(j, i) = s1 * s2;
    r(j, j) = c1 * c3 - s1 * c2 * s3;
    r(j, l) = -e * (c1 * s3 + s1 * c2 * c3);
    r(l, i) = -e * c1 * s2;
    r(l, j) = e * (s1 * c3 + c1 * c2 * s3);
    r(l, l) = c1 * c2 * c3 - s1 * s3;
  }
  M = r;
}

namespace detail {

bool AnglesOfAxes(const TMatrix3& M, int32_t i, int32_t j, int32_t k, double Singular, double& A1,
                  double& A2, double& A3) {
  if (i < 1 || i > 3 || j < 1 || j > 3 || i == j) return false;
  // The three axis numbers add up to 6, so this is the axis that is neither i nor j.
  const int32_t l = 6 - i - j;
  if (k != i && k != l) return false;
  const double e = PermutationSign(i, j);
  double a1, a2, a3;
  if (k != i) {
    // Cardan sequence
    a2 = std::asin(Clip1(M(i, k) / e));
    // asin returns an angle in [-pi/2, pi/2], so c is not negative and the quotients below keep
    // the signs of the sine and cosine they recover.
    const double c = std::cos(a2);
    if (std::fabs(c) > Singular) {
      a1 = ArcTan2(-M(j, k) / (e * c), M(k, k) / c);
      a3 = ArcTan2(-M(i, j) / (e * c), M(i, i) / c);
    } else {
      // gimbal lock: the whole turn about the first axis
      a3 = 0;
      // With the cosine of A2 at zero, A1 and A3 turn about the same line and only their
      // combination can be read. Fixing A3 at 0 leaves e sin A1 at (k, j) and cos A1 at (j, j).
      a1 = ArcTan2(e * M(k, j), M(j, j));
    }
  } else {
    // Euler sequence
    a2 = std::acos(Clip1(M(i, i)));
    // acos gives A2 in [0, pi], so s is not negative. It vanishes at both ends, where the first
    // and third turns share an axis; the identity matrix takes that branch and gives three zero
    // angles.
    const double s = std::sin(a2);
    if (std::fabs(s) > Singular) {
      a1 = ArcTan2(M(j, i) / s, -M(l, i) / (e * s));
      a3 = ArcTan2(M(i, j) / s, M(i, l) / (e * s));
    } else {
      a3 = 0;
      a1 = ArcTan2(e * M(l, j), M(j, j));
    }
  }
  A1 = a1;
  A2 = a2;
  A3 = a3;
  return true;
}

}  // namespace detail

void Mat3ToAngles(const TMatrix3& M, int32_t Sequence, double& A1, double& A2, double& A3) {
  if (Sequence < 0 || Sequence > 11) return;
  // The returned flag can be ignored: every row of the table is an accepted axis triple.
  detail::AnglesOfAxes(M, kSequenceAxes[Sequence][0], kSequenceAxes[Sequence][1],
                       kSequenceAxes[Sequence][2], 1e-13, A1, A2, A3);
}

void Mat3FromZAxis(const TVector3& D, TMatrix3& M) {
  TVector3 d = D, x, y;
  Vec3Normalize(d);
  Vec3Cross(d, {0.0, 0.0, 1.0}, x);
  // Near the z axis, within about 6 degrees, the first cross product is too short to normalize
  // well. D = (0, 0, 1) gives x = (-1, 0, 0) and y = (0, -1, 0), a half turn rather than the
  // identity. A zero D yields a zero matrix.
  if (Vec3Length(x) < 0.1) Vec3Cross(d, {0.0, 1.0, 0.0}, x);
  Vec3Normalize(x);
  Vec3Cross(d, x, y);
  M = {{x.x, y.x, d.x, x.y, y.y, d.y, x.z, y.z, d.z}};
}

void Mat3FromYAxis(const TVector3& D, TMatrix3& M) {
  TVector3 d = D, x, z;
  Vec3Normalize(d);
  Vec3Cross({1.0, 0.0, 0.0}, d, z);
  // The fallback serves directions near the x axis. D = (0, 1, 0) does not need it and gives the
  // identity; D must be non-zero here too.
  if (Vec3Length(z) <= 0.1) Vec3Cross(d, {0.0, 1.0, 0.0}, z);
  Vec3Normalize(z);
  Vec3Cross(d, z, x);
  M = {{x.x, d.x, z.x, x.y, d.y, z.y, x.z, d.z, z.z}};
}

}  // namespace qw
