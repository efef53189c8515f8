/*
 * Checks the vector, 3x3 matrix, scalar and mesh routines against Eigen as an independent
 * reference. Random operands are made as Eigen values, converted with Q, run through the routine
 * under test, and compared by ExpectVec or ExpectMat with the same expression written in Eigen.
 * Hand-worked cases beside them pin what random data rarely meets: zero and NaN input, gimbal
 * lock, shared storage, out-of-range selectors and the signs of zeros. The tests share just the
 * constants below and build their own data and random source, so they can run in any order.
 */
#include "foundation/vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#include "tests/foundation/eigen_oracle.h"

using namespace qw;
using qw::test::E;
using qw::test::Q;
using qw::test::ExpectMat;
using qw::test::ExpectVec;
using qw::test::Rot;

namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

// the axes of the twelve sequences, as the table gives them
constexpr int kAxes[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                              {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};


// The static_asserts stop the build, not the run, when a member is added, reordered or padded.
// Sizes count 8-byte doubles: 3 * 8 = 24 for the vector, 9 * 8 = 72 for the matrix.
TEST(Vector3, LayoutIsPlainAndOneBased) {
  static_assert(std::is_standard_layout_v<TVector3> && std::is_trivially_copyable_v<TVector3>);
  static_assert(sizeof(TVector3) == 24 && offsetof(TVector3, y) == 8 && offsetof(TVector3, z) == 16);
  static_assert(sizeof(TMatrix3) == 72 && std::is_standard_layout_v<TMatrix3>);
  static_assert(sizeof(TVector6) == 48 && offsetof(TVector6, r) == 24);
  // Offset 144 is 18 doubles, the room of two 72-byte 3x3 blocks before m21.
  static_assert(sizeof(TMatrix6x6) == 288 && offsetof(TMatrix6x6, m21) == 144);
  // Three pointers fill 24 bytes just where a pointer has 8, so this line ties the build to a
  // 64-bit target.
  static_assert(sizeof(TMatrix7x3) == 168 && sizeof(TIndexVector) == 28 && sizeof(Vec3RPtr) == 24);
  TVector3 v{1, 2, 3};
  EXPECT_EQ(v(1), 1);
  EXPECT_EQ(v(3), 3);
  v(2) = 5;
  EXPECT_EQ(v.y, 5);
  // The flat list is row by row: m(2, 3) is entry (2 - 1) * 3 + (3 - 1) = 5 counted from zero,
  // which holds 6.
  TMatrix3 m{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  EXPECT_EQ(m(2, 3), 6);  // row 2, column 3
  EXPECT_EQ(m(3, 1), 7);
  TMatrix7x3 seven{};
  seven(7) = v;
  EXPECT_EQ(seven.v[6].y, 5);
  double a = 1, b = 2, c = 3;
  Vec3RPtr p{{&a, &b, &c}};
  *p(2) = 9;
  EXPECT_EQ(b, 9);
}

TEST(Vector3, ScalarRoutines) {
  // The rows agree with b + (a - b) % n under C++'s truncating remainder. For a = 0, n = 4, b = 1
  // that is 1 + (-1 % 4) = 0, not 4, so an argument below b can give a result below b.
  struct { int a, n, b, r; } mods[] = {{5, 4, 1, 1}, {4, 4, 1, 4}, {0, 4, 1, 0}, {-3, 4, 1, 1},
                                       {-4, 4, 1, 0},
                                       {9, 3, 0, 0}};
  for (auto& c : mods) EXPECT_EQ(ModOffset(c.a, c.n, c.b), c.r) << c.a << " " << c.n << " " << c.b;
  EXPECT_EQ(Sgn(2.5), 1);
  // No tolerance around zero: even 1e-300 in size has a sign, while -0.0 counts as zero.
  EXPECT_EQ(Sgn(-1e-300), -1);
  EXPECT_EQ(Sgn(0.0), 0);
  EXPECT_EQ(Sgn(-0.0), 0);
  EXPECT_TRUE(IsPositive(1e-300));
  EXPECT_FALSE(IsPositive(0.0));
}

TEST(Vector3, SmoothStepAndItsDerivatives) {
  const double x0 = 1, h0 = 2, x1 = 3, h1 = -4;
  // 0.5 and 7 lie outside [1, 3]; there the step holds the nearer end value exactly instead of
  // extrapolating.
  EXPECT_EQ(SmoothStep(0.5, x0, h0, x1, h1), h0);
  EXPECT_EQ(SmoothStep(x0, x0, h0, x1, h1), h0);
  EXPECT_EQ(SmoothStep(x1, x0, h0, x1, h1), h1);
  EXPECT_EQ(SmoothStep(7, x0, h0, x1, h1), h1);
  EXPECT_DOUBLE_EQ(SmoothStep(2, x0, h0, x1, h1), (h0 + h1) / 2);
  // derivatives with respect to t = (x - x0)/(x1 - x0), by central differences
  const double dt = 1e-5, dx = dt * (x1 - x0);
  // The points stay more than dx = 2e-5 away from both ends, so the differences never reach across
  // into the constant parts.
  for (double x : {1.3, 2.0, 2.9}) {
    double f = [&](double xx) { return SmoothStep(xx, x0, h0, x1, h1); }(x);
    double fp = SmoothStep(x + dx, x0, h0, x1, h1), fm = SmoothStep(x - dx, x0, h0, x1, h1);
    // Dividing by dt and not dx gives the slope per unit of t; per unit of x it would be half as
    // large, since x1 - x0 = 2.
    EXPECT_NEAR(SmoothStepD1(x, x0, h0, x1, h1), (fp - fm) / (2 * dt), 1e-8);
    // The second difference divides rounding errors near 1e-16 by dt * dt = 1e-10, which leaves
    // 1e-6 or more, hence the wider tolerance.
    EXPECT_NEAR(SmoothStepD2(x, x0, h0, x1, h1), (fp - 2 * f + fm) / (dt * dt), 1e-4);
  }
  EXPECT_EQ(SmoothStepD1(x0, x0, h0, x1, h1), 0);
  EXPECT_EQ(SmoothStepD2(x0, x0, h0, x1, h1), 0);  // open interval: 0 at X0
  EXPECT_EQ(SmoothStepD2(x1, x0, h0, x1, h1), 0);
}

TEST(Vector3, AngleWrapping) {
  // -2 pi becomes 2 pi while 0 stays 0, so both ends of the range can come back and callers must
  // not take the result as strictly below 2 pi.
  EXPECT_DOUBLE_EQ(AngleTo2Pi(-2 * kPi), 2 * kPi);
  EXPECT_DOUBLE_EQ(AngleTo2Pi(7), 7 - 2 * kPi);
  EXPECT_DOUBLE_EQ(AngleTo2Pi(-1), 2 * kPi - 1);
  EXPECT_EQ(AngleTo2Pi(0), 0);
  EXPECT_DOUBLE_EQ(AngleTo2Pi(4 * kPi + 1), 1);

  // At a distance of exactly pi from the reference there are two nearest angles. 3 pi stops at pi
  // and -3 pi at -pi: stepping ends on the side the angle came from.
  EXPECT_DOUBLE_EQ(NearestAngle(3 * kPi, 0), kPi);
  EXPECT_DOUBLE_EQ(NearestAngle(-kPi, 0), -kPi);
  EXPECT_DOUBLE_EQ(NearestAngle(-3 * kPi, 0), -kPi);
  EXPECT_NEAR(NearestAngle(0.5, 10 * kPi), 0.5 + 10 * kPi, 1e-12);
  // far-off and non-finite angles end (no endless stepping)
  double far = NearestAngle(1e12, 0.3);
  // Doubles near 1e12 are about 1.2e-4 apart, so the slack of 1e-3 covers the spacing of the
  // input. The remainder check that follows proves that whole turns were taken off.
  EXPECT_LE(std::fabs(far - 0.3), kPi + 1e-3);
  EXPECT_NEAR(std::remainder(far - 1e12, 2 * kPi), 0, 1e-3);
  EXPECT_TRUE(std::isinf(NearestAngle(INFINITY, 0)));
  EXPECT_TRUE(std::isnan(NearestAngle(NAN, 0)));
  // Near 1e17 neighbouring doubles are 16 apart, more than a full turn, so the nearest angle can't
  // be resolved; the bound asks for no more than staying within four such steps.
  EXPECT_LE(std::fabs(NearestAngle(1, 1e17) - 1e17), 64.0);

  // continuous tracking of a turning angle
  double ref = 0;
  // Feeding each result back as the next reference carries the angle past pi without a jump: 40
  // steps of 0.4 reach 16 radians, over two and a half turns. It works because a step is far below
  // pi.
  for (int step = 1; step <= 40; ++step) {
    double a = step * 0.4;
    ref = ArcTan2Near(std::sin(a), std::cos(a), ref);
    EXPECT_NEAR(ref, a, 1e-12);
  }
  // std::atan2 gives -pi for a negative zero over a negative number; here the result has to be
  // +pi.
  EXPECT_DOUBLE_EQ(ArcTan2Near(-0.0, -1, 0), kPi);  // (-pi, pi]
}

TEST(Vector3, VectorRoutinesAgainstEigen) {
  test::Random rnd;
  for (int n = 0; n < 50; ++n) {
    Eigen::Vector3d a = rnd.Vector(), b = rnd.Vector(), u = rnd.UnitVector();
    TVector3 A = Q(a), B = Q(b), U = Q(u), R;
    double s = rnd.Uniform(-3, 3);
    EXPECT_NEAR(double(Vec3Dot(A, B)), a.dot(b), 1e-14);
    EXPECT_NEAR(double(Vec3Length(A)), a.norm(), 1e-14);
    Vec3Add(A, B, R);
    ExpectVec(R, a + b);
    Vec3Sub(A, B, R);
    ExpectVec(R, a - b);
    ExpectVec(Vec3SetSum(R, A, B), a + b);
    ExpectVec(Vec3SetDiff(R, A, B), a - b);
    ExpectVec(Vec3SetNegated(R, A), -a);
    Vec3Scale(A, R, s);
    ExpectVec(R, s * a);
    ExpectVec(Vec3SetScaled(R, A, s), s * a);
    ExpectVec(Vec3SetScaledAlt(R, A, s), s * a);
    Vec3Cross(A, B, R);
    ExpectVec(R, a.cross(b));
    // The reference formula a - (a.u)u is a projection just for a normal of unit length, which is
    // why u comes from UnitVector.
    ExpectVec(Vec3SetPlaneProjection(R, A, U), a - a.dot(u) * u);
    ExpectVec(Vec3Normalized(A, R), a.normalized());
    TVector3 C = A;
    // The next three lines work on one running value: C becomes a + b, returns to a when b is
    // taken off, and is then scaled. Reordering them changes what has to be expected.
    ExpectVec(Vec3AddTo(C, B), a + b);
    ExpectVec(Vec3SubFrom(C, B), a);
    ExpectVec(Vec3ScaleBy(C, s), s * a);
    C = A;
    Vec3ScaleInPlace(C, s);
    ExpectVec(C, s * a);
    C = A;
    Vec3Negate(C);
    ExpectVec(C, -a);
    C = A;
    Vec3Normalize(C);
    ExpectVec(C, a.normalized());
    C = A;
    ExpectVec(Vec3ProjectToPlane(C, U), a - a.dot(u) * u);
    // results may share storage with an operand
    C = A;
    // C is operand and result at once. A routine that stored x before computing y and z would read
    // the new x and fail here; the next case shares the second operand instead.
    Vec3Cross(C, B, C);
    ExpectVec(C, a.cross(b));
    C = B;
    Vec3SetCross(C, A, C);
    ExpectVec(C, a.cross(b));
    C = A;
    Vec3ScaleSafe(C, C, s);
    ExpectVec(C, s * a);

    TMatrix3 M;
    Vec3Outer(A, B, M);
    ExpectMat(M, a * b.transpose());
    ExpectMat(Mat3SetOuter(M, A, B), a * b.transpose());
    Vec3OuterSym(A, B, M);
    Eigen::Matrix3d upper = a * b.transpose();
    // Copies the upper triangle down, because the Sym routines don't give the plain outer product:
    // entry (1, 0) is a0 * b1 where a * b^T has a1 * b0.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < i; ++j) upper(i, j) = upper(j, i);
    ExpectMat(M, upper);
    ExpectMat(Mat3SetOuterSym(M, A, B), upper);
    Vec3Skew(A, M);
    // Multiplying by the skew matrix has to give the cross product in the order a x b, which fixes
    // the signs; a transposed skew matrix would give b x a.
    ExpectVec([&] { TVector3 r; Mat3MulVec(M, B, false, r); return r; }(), a.cross(b));
    Eigen::Matrix3d skew;
    skew << 0, -a(2), a(1), a(2), 0, -a(0), -a(1), a(0), 0;
    ExpectMat(Mat3SetSkew(M, A), skew);
  }
}

TEST(Vector3, ZeroAndUndefinedVectors) {
  TVector3 z{0, 0, 0}, r{7, 7, 7};
  // A zero vector stays zero instead of turning into NaN through a division by its length.
  Vec3Normalize(z);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  EXPECT_EQ(z.z, 0);
  // The 7s put into r beforehand show that the zeros are really written and not left over. A NaN
  // component also ends in the zero vector, so the NaN doesn't spread.
  Vec3Normalized(z, r);
  ExpectVec(r, {0, 0, 0}, 0);
  r = {7, 7, 7};
  Vec3Normalized({NAN, 1, 0}, r);
  ExpectVec(r, {0, 0, 0}, 0);
  r = {7, 7, 7};
  ExpectVec(Vec3Zero(r), {0, 0, 0}, 0);
}

TEST(Vector3, AxisQueries) {
  // The index is the axis of the single nonzero component however tiny, 0 for the zero vector and
  // -1 when several are nonzero. The dominant axis compares absolute values without normalising,
  // since {0.95, 0, 0} has none while {0, -0.96, 0} has axis 2; with two large components the
  // first wins.
  struct { TVector3 v; int index, dominant; } cases[] = {
      {{0, 0, 0}, 0, -1},       {{2, 0, 0}, 1, 1},         {{0, -1e-300, 0}, 2, -1},
      {{0, 0, 3}, 3, 3},        {{1, 1e-300, 0}, -1, 1},   {{0.95, 0, 0}, 1, -1},
      {{0, -0.96, 0}, 2, 2},    {{0.5, 0.5, 0.99}, -1, 3}, {{0.97, 0.97, 0}, -1, 1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Vec3AxisIndex(c.v), c.index) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_EQ(Vec3DominantAxis(c.v), c.dominant) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

TEST(Vector3, Perpendiculars) {
  TVector3 P, Q3;
  // |x| above 0.2: the seed is (0, 1, 0)
  Vec3Perpendiculars({-1, 0, 0}, P, Q3);
  // Traced by hand: (-1, 0, 0) x (0, 1, 0) = (0, 0, -1) is P, and (-1, 0, 0) x P = (0, -1, 0) is
  // Q3.
  ExpectVec(P, {0, 0, -1});
  ExpectVec(Q3, {0, -1, 0});
  // a short vector is replaced by (1, 0, 0)
  Vec3Perpendiculars({0, 0, 0}, P, Q3);
  ExpectVec(P, {0, 0, 1});
  ExpectVec(Q3, {0, -1, 0});
  Vec3Perpendiculars({0.3, 0, 0}, P, Q3);
  ExpectVec(P, {0, 0, 1});
  test::Random rnd;
  for (int n = 0; n < 30; ++n) {
    Eigen::Vector3d w = rnd.Vector();
    // For short input the routine may work with (1, 0, 0) instead, and its results then need not
    // be perpendicular to w.
    if (w.norm() < 0.5) continue;
    Vec3Perpendiculars(Q(w), P, Q3);
    Eigen::Vector3d p = E(P), q = E(Q3);
    EXPECT_NEAR(p.norm(), 1, 1e-14);
    EXPECT_NEAR(q.norm(), 1, 1e-14);
    EXPECT_NEAR(p.dot(w), 0, 1e-14);
    EXPECT_NEAR(q.dot(w), 0, 1e-14);
    EXPECT_NEAR(p.dot(q), 0, 1e-14);
    // The triple product of +1 fixes the handedness: w, P, Q3 form a right-handed set. The checks
    // above would also pass with Q3 reversed.
    EXPECT_NEAR(w.normalized().cross(p).dot(q), 1, 1e-14);
  }
}

TEST(Vector3, AxisAngleBetweenCoversObtuseAngles) {
  // angles above 90 degrees are not folded back to their supplement
  for (double deg : {0.0, 1.0, 30.0, 89.0, 90.0, 91.0, 120.0, 150.0, 179.0, 180.0}) {
    double a = deg * kPi / 180;
    TVector3 A{1, 0, 0}, B{std::cos(a), std::sin(a), 0}, axis;
    // -1 can't be a result, so the 0 expected at zero degrees must have been written by the call.
    double angle = -1;
    Vec3AxisAngleBetween(A, B, angle, axis);
    EXPECT_NEAR(angle, a, 1e-12) << deg;
    // At 180 degrees std::sin(a) is about 1.2e-16 and not 0, so the cross product still has a
    // direction and the axis is expected. The exactly opposite pair further down has none.
    if (deg > 0)
      ExpectVec(axis, {0, 0, 1});
    else
      ExpectVec(axis, {0, 0, 0}, 0);
  }
  // exactly opposite: the half turn, no axis
  TVector3 axis;
  double angle;
  Vec3AxisAngleBetween({0, 2, 0}, {0, -1, 0}, angle, axis);
  EXPECT_DOUBLE_EQ(angle, kPi);
  ExpectVec(axis, {0, 0, 0}, 0);
  test::Random rnd;
  for (int n = 0; n < 30; ++n) {
    Eigen::Vector3d a = rnd.UnitVector(), b = rnd.UnitVector();
    TVector3 axis;
    double angle;
    Vec3AxisAngleBetween(Q(a), Q(b), angle, axis);
    // acos loses about half its digits near 1 and -1, so the reference, not the routine, sets this
    // loose tolerance; the turned vector below is held to 1e-12.
    EXPECT_NEAR(angle, std::acos(a.dot(b)), 1e-7);
    // the axis turns A onto B
    ExpectVec(Q(Eigen::AngleAxisd(angle, E(axis)) * a), b, 1e-12);
  }
}

TEST(Vector3, SolveCramerAgainstEigen) {
  test::Random rnd;
  for (int n = 0; n < 20; ++n) {
    Eigen::Matrix3d c = rnd.Matrix();
    Eigen::Vector3d b = rnd.Vector();
    long double x1, x2, x3;
    // The matrix goes in as its three columns, so the unknowns satisfy x1 * col0 + x2 * col1 + x3
    // * col2 = b. Passing rows would solve the transposed system.
    Vec3SolveCramer(Q(Eigen::Vector3d(c.col(0))), Q(Eigen::Vector3d(c.col(1))),
                    Q(Eigen::Vector3d(c.col(2))), Q(b), x1, x2, x3);
    Eigen::Vector3d x = c.fullPivLu().solve(b);
    double scale = 1 + x.norm();
    EXPECT_NEAR(double(x1), x(0), 1e-11 * scale);
    EXPECT_NEAR(double(x2), x(1), 1e-11 * scale);
    EXPECT_NEAR(double(x3), x(2), 1e-11 * scale);
  }
  // singular columns: no test of the determinant, the result is not finite
  long double x1, x2, x3;
  Vec3SolveCramer({1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {1, 1, 1}, x1, x2, x3);
  // The determinant is 0 because the first two columns are parallel, while the numerator of x1 is
  // b . (c2 x c3) = (1, 1, 1) . (0, -2, 0) = -2, so the division gives an infinity. Callers have
  // to test the result themselves.
  EXPECT_FALSE(std::isfinite(x1));
}

TEST(Matrix3, MatrixRoutinesAgainstEigen) {
  test::Random rnd;
  for (int n = 0; n < 50; ++n) {
    Eigen::Matrix3d a = rnd.Matrix(), b = rnd.Matrix();
    Eigen::Vector3d v = rnd.Vector(), w = rnd.Vector();
    TMatrix3 A = Q(a), B = Q(b), R;
    TVector3 V = Q(v), W = Q(w), r;
    double s = rnd.Uniform(-2, 2);
    Mat3Transpose(A, R);
    ExpectMat(R, a.transpose());
    ExpectMat(Mat3SetTransposed(R, A), a.transpose());
    R = A;
    Mat3TransposeSelf(R);
    ExpectMat(R, a.transpose());
    Mat3Add(A, B, R);
    ExpectMat(R, a + b);
    Mat3Sub(A, B, R);
    ExpectMat(R, a - b);
    ExpectMat(Mat3SetSum(R, A, B), a + b);
    ExpectMat(Mat3SetDiff(R, A, B), a - b);
    R = A;
    Mat3AddTo(R, B);
    ExpectMat(R, a + b);
    R = A;
    Mat3SubFrom(R, B);
    ExpectMat(R, a - b);
    R = A;
    Mat3AddTransposed(R, B);
    ExpectMat(R, a + b.transpose());
    R = A;
    Mat3SubTransposed(R, B);
    ExpectMat(R, a - b.transpose());
    R = A;
    // If the routine read back what it had just stored, entry (2, 1) would become a12 + 2 * a21 in
    // place of a21 + a12.
    Mat3AddTransposed(R, R);  // B shares storage with A
    ExpectMat(R, a + a.transpose());
    Eigen::Matrix3d skew;
    skew << 0, -v(2), v(1), v(2), 0, -v(0), -v(1), v(0), 0;
    R = A;
    Mat3SubSkew(R, V);
    ExpectMat(R, a - skew);
    ExpectMat(Mat3SetNegated(R, A), -a);
    Mat3Scale(A, R, s);
    ExpectMat(R, s * a);
    R = A;
    ExpectMat(Mat3ScaleBy(R, s), s * a);
    Mat3Mul(A, B, R);
    ExpectMat(R, a * b, 1e-13);
    ExpectMat(Mat3SetProduct(R, A, B), a * b, 1e-13);
    R = A;
    Mat3SetProduct(R, R, B);  // result is the first operand
    ExpectMat(R, a * b, 1e-13);
    R = B;
    Mat3Mul(A, R, R);  // result is the second operand
    ExpectMat(R, a * b, 1e-13);
    Mat3MulVec(A, V, false, r);
    ExpectVec(r, a * v, 1e-13);
    Mat3MulVec(A, V, true, r);
    ExpectVec(r, a.transpose() * v, 1e-13);
    Mat3MulVecSafe(A, V, false, r);
    ExpectVec(r, a * v, 1e-13);
    Mat3TMulVec(A, V, r);
    ExpectVec(r, a.transpose() * v, 1e-13);
    // The flag runs the other way round from Mat3MulVec: here true applies the matrix as it stands
    // and false its transpose.
    Mat3ApplyToVec(V, A, true, r);
    ExpectVec(r, a * v, 1e-13);
    Mat3ApplyToVec(V, A, false, r);
    ExpectVec(r, a.transpose() * v, 1e-13);
    r = V;
    ExpectVec(Vec3SetTransformed(r, A, r, false), a * v, 1e-13);
    r = V;
    ExpectVec(Vec3SetTransformed(r, A, r, true), a.transpose() * v, 1e-13);
    r = V;
    ExpectVec(Vec3SetTransformedT(r, A, r), a.transpose() * v, 1e-13);
    // [V]x [W]x in both forms
    Eigen::Matrix3d skw;
    skw << 0, -w(2), w(1), w(2), 0, -w(0), -w(1), w(0), 0;
    ExpectMat(Mat3SetSkewProduct(R, V, W), skew * skw, 1e-13);
    Eigen::Matrix3d sym = skew * skw;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < i; ++j) sym(i, j) = sym(j, i);
    ExpectMat(Mat3SetSkewProductSym(R, V, W), sym, 1e-13);
    ExpectMat(Mat3SetSkewProduct(R, V, V), skew * skew, 1e-13);
    EXPECT_NEAR(double(Mat3Det(A)), a.determinant(), 1e-13);
    EXPECT_NEAR(double(Mat3AbsSum(A)), a.cwiseAbs().sum(), 1e-13);
    TVector3 axis;
    Mat3SkewAxis(A, axis);
    // Half the differences across the diagonal give the vector of the matrix's skew part, the
    // reverse of Mat3SetSkew. Eigen counts from zero, so a(2, 1) is row 3, column 2.
    ExpectVec(axis, {(a(2, 1) - a(1, 2)) / 2, (a(0, 2) - a(2, 0)) / 2, (a(1, 0) - a(0, 1)) / 2});
  }
}

// the value forms give the bits of the routines they stand for
TEST(Matrix3, ValueFormsGiveTheRoutinesBits) {
  test::Random rnd;
  // Compares bytes because == would take 0.0 and -0.0 as equal, and the sign of a zero is part of
  // what this test pins.
  auto same = [](const TMatrix3& a, const TMatrix3& b) {
    for (int n = 0; n < 9; ++n)
      if (std::memcmp(&a.m[n], &b.m[n], sizeof(double)) != 0) return false;
    return true;
  };
  for (int n = 0; n < 20; ++n) {
    Eigen::Vector3d v = rnd.Vector(), u = rnd.Vector();
    TVector3 V = Q(v);
    TMatrix3 S, M = v3::SkewMatrix(V);
    Vec3Skew(V, S);
    EXPECT_TRUE(same(M, S));
    // [v]x u = v x u
    ExpectVec(v3::Mul(M, Q(u)), v.cross(u), 1e-13);
  }
  for (double s : {2.5, 1.0, 0.0, -0.0, -3.0}) {
    TMatrix3 D, M = v3::ScaledIdentity(s);
    Mat3SetDiagonal(D, s);
    EXPECT_TRUE(same(M, D)) << s;
    ExpectMat(M, s * Eigen::Matrix3d::Identity(), 0);
    // the off-diagonal zeros are +0.0 whatever the sign of s
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_FALSE(i != j && std::signbit(M(i, j))) << s << " at " << i << j;
  }
  TMatrix3 I;
  Mat3Identity(I);
  EXPECT_TRUE(same(v3::ScaledIdentity(), I));
  // the zeros of a skew matrix of a vector with zero components
  const TMatrix3 Z = v3::SkewMatrix(TVector3{0.0, 0.0, 0.0});
  // Looks at the diagonal alone; an off-diagonal entry that is a negated zero component may
  // rightly be -0.0.
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(std::signbit(Z(i, i)));
}

TEST(Matrix3, IdentityAndComparisons) {
  TMatrix3 I, M;
  Mat3Identity(I);
  ExpectMat(I, Eigen::Matrix3d::Identity(), 0);
  ExpectMat(Mat3SetDiagonal(M, 2.5), 2.5 * Eigen::Matrix3d::Identity(), 0);
  EXPECT_TRUE(Mat3IsIdentity(I));
  M = I;
  M(1, 2) += 1e-13;
  EXPECT_TRUE(Mat3IsIdentity(M));
  M = I;
  M(1, 2) += 1e-12;
  EXPECT_FALSE(Mat3IsIdentity(M));
  M = I;
  M(2, 2) -= 2e-12;
  EXPECT_FALSE(Mat3IsIdentity(M));
  M = I;
  M(3, 1) = 0.5e-10;
  EXPECT_TRUE(Mat3SameAs(I, M));
  // Both deviations are below 1e-10 by themselves, but together they make 1.1e-10 and the matrices
  // count as different: the tolerance applies to the sum over the entries, not to the largest one.
  M(1, 1) += 0.6e-10;
  EXPECT_FALSE(Mat3SameAs(I, M));
}

TEST(Matrix3, ElementaryAndAxisAngleRotations) {
  TMatrix3 M;
  TVector3 r;
  Mat3AxisRotation(3, M, kPi / 2);
  // A quarter turn about axis 3 takes x to y, so a positive angle turns the vector
  // counter-clockwise; the transposed convention would give -y.
  Mat3MulVec(M, {1, 0, 0}, false, r);
  ExpectVec(r, {0, 1, 0});
  for (int axis = 1; axis <= 3; ++axis) {
    Mat3AxisRotation(axis, M, 0.7);
    ExpectMat(M, Rot(axis, 0.7));
  }
  TMatrix3 keep{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  M = keep;
  Mat3AxisRotation(0, M, 0.7);
  Mat3AxisRotation(4, M, 0.7);
  ExpectMat(M, E(keep), 0);

  // an axis of any length: the direction counts
  TMatrix3 N;
  Mat3FromAxisAngle({0, 0, 5}, M, 1.1);
  Mat3AxisRotation(3, N, 1.1);
  ExpectMat(M, E(N));
  test::Random rnd;
  for (int n = 0; n < 30; ++n) {
    Eigen::Vector3d axis = rnd.Vector();
    double angle = rnd.Uniform(-4, 4);
    Mat3FromAxisAngle(Q(axis), M, angle);
    ExpectMat(M, Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix());
  }
}

TEST(Matrix3, AnglesOfAllSequencesAgainstEigen) {
  test::Random rnd;
  const double h = 1e-6;
  for (int seq = 0; seq < 12; ++seq) {
    const int i = kAxes[seq][0], j = kAxes[seq][1], k = kAxes[seq][2];
    for (int n = 0; n < 10; ++n) {
      double a[3] = {rnd.Uniform(-3, 3), rnd.Uniform(-3, 3), rnd.Uniform(-3, 3)};
      TMatrix3 M;
      Mat3FromAngles(M, seq, 0, a[0], a[1], a[2]);
      ExpectMat(M, Rot(i, a[0]) * Rot(j, a[1]) * Rot(k, a[2]));
      // modes 1..3: the derivative by each angle, by central differences
      for (int mode = 1; mode <= 3; ++mode) {
        TMatrix3 D, P, Mm;
        double ap[3] = {a[0], a[1], a[2]}, am[3] = {a[0], a[1], a[2]};
        ap[mode - 1] += h;
        am[mode - 1] -= h;
        Mat3FromAngles(D, seq, mode, a[0], a[1], a[2]);
        Mat3FromAngles(P, seq, 0, ap[0], ap[1], ap[2]);
        Mat3FromAngles(Mm, seq, 0, am[0], am[1], am[2]);
        // With h = 1e-6, rounding near 1e-16 divided by 2h leaves about 1e-10 in the difference
        // quotient, so 1e-9 is as tight as the reference allows.
        ExpectMat(D, (E(P) - E(Mm)) / (2 * h), 1e-9);
      }
      // a mode outside 0..3 is mode 0
      TMatrix3 M7;
      Mat3FromAngles(M7, seq, 7, a[0], a[1], a[2]);
      ExpectMat(M7, E(M), 0);
    }
    // mode 1: the row of the first axis is zero
    TMatrix3 D;
    Mat3FromAngles(D, seq, 1, 0.3, 0.5, -0.7);
    // The derivative of a turn about axis i has a zero row i, and multiplying from the right keeps
    // that row zero, so exact equality holds.
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(D(i, c), 0);
  }
  TMatrix3 keep{{1, 2, 3, 4, 5, 6, 7, 8, 9}}, M = keep;
  Mat3FromAngles(M, 12, 0, 0.1, 0.2, 0.3);
  Mat3FromAngles(M, -1, 0, 0.1, 0.2, 0.3);
  ExpectMat(M, E(keep), 0);
}

TEST(Matrix3, AnglesRoundTripForEverySequence) {
  for (int seq = 0; seq < 12; ++seq) {
    TMatrix3 M;
    Mat3FromAngles(M, seq, 0, 0.3, 0.5, -0.7);
    double a1, a2, a3;
    Mat3ToAngles(M, seq, a1, a2, a3);
    // The angles themselves can be compared because 0.5 lies in [0, pi] as well as in [-pi/2,
    // pi/2], the middle ranges of both kinds of sequence.
    EXPECT_NEAR(a1, 0.3, 1e-13) << seq;
    EXPECT_NEAR(a2, 0.5, 1e-13) << seq;
    EXPECT_NEAR(a3, -0.7, 1e-13) << seq;
  }
  // random rotations from Eigen: the angles reproduce the matrix
  test::Random rnd;
  for (int seq = 0; seq < 12; ++seq)
    for (int n = 0; n < 20; ++n) {
      Eigen::Matrix3d r = rnd.Rotation();
      double a1, a2, a3;
      Mat3ToAngles(Q(r), seq, a1, a2, a3);
      EXPECT_GT(a1, -kPi);
      EXPECT_LE(a1, kPi);
      // Sequences that repeat their first axis have a middle angle in [0, pi], the others in
      // [-pi/2, pi/2]. Without these ranges two angle triples would describe the same rotation.
      if (kAxes[seq][0] == kAxes[seq][2]) {
        EXPECT_GE(a2, 0);
        EXPECT_LE(a2, kPi);
      } else {
        EXPECT_GE(a2, -kPi / 2);
        EXPECT_LE(a2, kPi / 2);
      }
      TMatrix3 back;
      Mat3FromAngles(back, seq, 0, a1, a2, a3);
      ExpectMat(back, r, 1e-12);
    }
}

TEST(Matrix3, AnglesInGimbalLock) {
  // sequence 1 (axes 1 2 3) with A2 = pi/2
  TMatrix3 M, back;
  double a1, a2, a3;
  Mat3FromAngles(M, 1, 0, 0.4, kPi / 2, 0.9);
  Mat3ToAngles(M, 1, a1, a2, a3);
  // At a2 = pi/2 the third axis falls onto the first, so 0.4 and 0.9 act as one turn of 1.3. The
  // split is undetermined; the third angle is set to 0 and the first takes the whole turn.
  EXPECT_EQ(a3, 0);
  EXPECT_NEAR(a2, kPi / 2, 1e-15);
  Mat3FromAngles(back, 1, 0, a1, a2, a3);
  ExpectMat(back, E(M), 1e-13);
  // every sequence at its singular middle angles
  for (int seq = 0; seq < 12; ++seq) {
    const bool euler = kAxes[seq][0] == kAxes[seq][2];
    for (double mid : euler ? std::vector<double>{0.0, kPi} : std::vector<double>{kPi / 2, -kPi / 2}) {
      Mat3FromAngles(M, seq, 0, -1.2, mid, 0.5);
      Mat3ToAngles(M, seq, a1, a2, a3);
      EXPECT_EQ(a3, 0) << seq << " " << mid;
      EXPECT_NEAR(a2, mid, 1e-7) << seq;
      Mat3FromAngles(back, seq, 0, a1, a2, a3);
      ExpectMat(back, E(M), 1e-13);
    }
  }
  // entries slightly beyond 1 are clipped, not NaN
  M = {{0, 0, 1 + 1e-15, 0, 1, 0, -1, 0, 0}};
  Mat3ToAngles(M, 1, a1, a2, a3);
  EXPECT_DOUBLE_EQ(a2, kPi / 2);
  EXPECT_TRUE(std::isfinite(a1));
  // a sequence outside 0..11 leaves the angles alone
  a1 = a2 = a3 = 5;
  Mat3ToAngles(M, 12, a1, a2, a3);
  EXPECT_EQ(a1, 5);
  EXPECT_EQ(a3, 5);
}

TEST(Matrix3, FramesFromOneAxis) {
  TMatrix3 M;
  Mat3FromZAxis({0, 0, 1}, M);
  Eigen::Matrix3d expect;
  expect << -1, 0, 0, 0, -1, 0, 0, 0, 1;  // columns (-1,0,0), (0,-1,0), (0,0,1)
  ExpectMat(M, expect);
  Mat3FromYAxis({2, 0, 0}, M);
  expect << 0, 1, 0, -1, 0, 0, 0, 0, 1;  // columns (0,-1,0), (1,0,0), (0,0,1)
  ExpectMat(M, expect);
  test::Random rnd;
  for (int n = 0; n < 40; ++n) {
    Eigen::Vector3d d = rnd.Vector();
    if (n == 0) d = {0.05, 0.05, 3};  // close to z: fallback of the z frame
    if (n == 1) d = {3, 0.1, -0.1};   // close to x: fallback of the y frame
    Mat3FromZAxis(Q(d), M);
    Eigen::Matrix3d m = E(M);
    // Orthonormal columns and a determinant of +1 together make a proper rotation; the first check
    // alone would accept a mirrored frame.
    EXPECT_TRUE((m.transpose() * m).isIdentity(1e-14));
    EXPECT_NEAR(m.determinant(), 1, 1e-14);
    EXPECT_TRUE(m.col(2).isApprox(d.normalized(), 1e-14));
    Mat3FromYAxis(Q(d), M);
    m = E(M);
    EXPECT_TRUE((m.transpose() * m).isIdentity(1e-14));
    EXPECT_NEAR(m.determinant(), 1, 1e-14);
    EXPECT_TRUE(m.col(1).isApprox(d.normalized(), 1e-14));
  }
}


// a polygon mesh with 1-based faces of 1-based vertex numbers
struct TestMesh {
  std::vector<TVector3> vertices;
  std::vector<std::vector<int32_t>> faces;
  int32_t FaceCount() const { return int32_t(faces.size()); }
  int32_t FaceVertexCount(int32_t f) const { return int32_t(faces[f - 1].size()); }
  // Both levels subtract 1: FaceVertex(3, 2) of the mesh below reads entry 5 of face 3 and so
  // vertices[4], (2, 0, 0). Nothing is range-checked here, so PointInFaceXY has to turn away faces
  // 0 and 5 before it asks.
  const TVector3& FaceVertex(int32_t f, int32_t n) const { return vertices[faces[f - 1][n - 1] - 1]; }
};


TEST(Mesh, PointInFaceXY) {
  // unit square stored counter-clockwise (face 1) and clockwise (face 2), a
  // triangle (face 3) and a degenerate face of two entries (face 4)
  TestMesh mesh{{{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}, {2, 0, 0}},
                {{1, 2, 3, 4}, {4, 3, 2, 1}, {1, 5, 3}, {1, 2}}};
  // s scales the face, not the point: (1.5, 1.5) is inside the unit square at s = 2. Points on an
  // edge or corner count as inside for either winding, z = 5 plays no part, and the two-entry face
  // contains nothing, not even a point on its segment.
  struct { int face; double x, y, s; bool in; } cases[] = {
      {1, 0.5, 0.5, 1, true},  {1, 1.5, 0.5, 1, false}, {1, 1.0, 0.5, 1, true},
      {1, 0.0, 0.0, 1, true},  {1, 0.5, -0.1, 1, false}, {1, 1.5, 1.5, 2, true},
      {1, 1.5, 0.5, 1, false}, {2, 0.5, 0.5, 1, true},  {2, 1.2, 0.5, 1, false},
      {2, 0.5, 1.0, 1, true},  {3, 1.5, 0.4, 1, true},  {3, 0.5, 0.6, 1, false},
      {4, 0.5, 0.0, 1, false}, {0, 0.5, 0.5, 1, false}, {5, 0.5, 0.5, 1, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(PointInFaceXY(mesh, c.face, c.x, c.y, c.s), c.in)
        << c.face << " (" << c.x << ", " << c.y << ") S " << c.s;
}

}  // namespace
