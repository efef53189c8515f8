#include "foundation/rotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/foundation/eigen_oracle.h"

using namespace qw;
using qw::test::E;
using qw::test::Q;
using qw::test::ExpectMat;
using qw::test::ExpectVec;
using qw::test::Rot;

namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

// the Turning convention: the transpose of the right-hand rotation
Eigen::Matrix3d TurningOracle(double angle, const Eigen::Vector3d& axis) {
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix().transpose();
}

// the service table takes the operations' addresses as C function pointers
extern "C" {
using TTurningProc = void (*)(double, const TVector3*, TMatrix3*);
using TMultProc = void (*)(const TMatrix3*, const TMatrix3*, TMatrix3*);
using TGetRotAnglesProc = void (*)(const TMatrix3*, int32_t, int32_t, int32_t, double*, double*,
                                   double*);
}


TEST(RotationServices, SlotsHaveCSignatures) {
  TTurningProc turning = &Turning;
  TMultProc mult[4] = {&Mult_m_m, &Mult_m_mT, &Mult_mT_m, &Mult_mT_mT};
  TGetRotAnglesProc angles = &GetRotAngles;
  void (*scale)(const TVector3*, double, TVector3*) = &MultVecScalar;
  double (*dot)(const TVector3*, const TVector3*) = &ScalarMult;
  double (*len)(const TVector3*) = &Vect_Len;
  void (*vectAng)(double*, TVector3*, const TMatrix3*) = &MkVectAng;
  void (*transpose)(TMatrix3*) = &Transpose;
  void (*mulVec)(bool, const TMatrix3*, const TVector3*, TVector3*) = &Mult_m_v_3x1;
  void (*cross)(const TVector3*, const TVector3*, TVector3*) = &Mult_vect;
  EXPECT_TRUE(turning && mult[3] && angles && scale && dot && len && vectAng && transpose &&
              mulVec && cross);
}

TEST(RotationServices, VectorAndMatrixOperationsAgainstEigen) {
  test::Random rnd;
  for (int n = 0; n < 30; ++n) {
    Eigen::Matrix3d a = rnd.Matrix(), b = rnd.Matrix();
    Eigen::Vector3d u = rnd.Vector(), v = rnd.Vector();
    TMatrix3 A = Q(a), B = Q(b), R;
    TVector3 U = Q(u), V = Q(v), r;
    double s = rnd.Uniform(-2, 2);
    MultVecScalar(&U, s, &r);
    ExpectVec(r, s * u);
    EXPECT_NEAR(ScalarMult(&U, &V), u.dot(v), 1e-14);
    EXPECT_NEAR(Vect_Len(&U), u.norm(), 1e-14);
    Mult_m_v_3x1(false, &A, &U, &r);
    ExpectVec(r, a * u, 1e-13);
    Mult_m_v_3x1(true, &A, &U, &r);
    ExpectVec(r, a.transpose() * u, 1e-13);
    Mult_vect(&U, &V, &r);
    ExpectVec(r, u.cross(v));
    Mult_m_m(&A, &B, &R);
    ExpectMat(R, a * b, 1e-13);
    Mult_m_mT(&A, &B, &R);
    ExpectMat(R, a * b.transpose(), 1e-13);
    Mult_mT_m(&A, &B, &R);
    ExpectMat(R, a.transpose() * b, 1e-13);
    Mult_mT_mT(&A, &B, &R);
    ExpectMat(R, a.transpose() * b.transpose(), 1e-13);
    R = A;
    Transpose(&R);
    ExpectMat(R, a.transpose(), 0);

    // results sharing storage with an input
    R = A;
    Mult_m_m(&R, &B, &R);
    ExpectMat(R, a * b, 1e-13);
    R = B;
    Mult_m_mT(&A, &R, &R);
    ExpectMat(R, a * b.transpose(), 1e-13);
    R = A;
    Mult_mT_m(&R, &B, &R);
    ExpectMat(R, a.transpose() * b, 1e-13);
    R = A;
    Mult_mT_mT(&R, &R, &R);
    ExpectMat(R, a.transpose() * a.transpose(), 1e-13);
    r = U;
    Mult_m_v_3x1(false, &A, &r, &r);
    ExpectVec(r, a * u, 1e-13);
    r = U;
    Mult_m_v_3x1(true, &A, &r, &r);
    ExpectVec(r, a.transpose() * u, 1e-13);
    r = U;
    Mult_vect(&r, &V, &r);
    ExpectVec(r, u.cross(v));
    r = U;
    MultVecScalar(&r, s, &r);
    ExpectVec(r, s * u);

    for (int axis = 1; axis <= 3; ++axis)
      EXPECT_NEAR(VectProductComponent(U, V, axis), u.cross(v)(axis - 1), 1e-14);
  }
  EXPECT_EQ(VectProductComponent({1, 2, 3}, {4, 5, 6}, 4), 0);
}

TEST(RotationServices, TurningIsTheTransposedAxisRotation) {
  TMatrix3 M;
  TVector3 axis{0, 0, 2}, r;
  Turning(kPi / 2, &axis, &M);
  Mat3MulVec(M, {1, 0, 0}, false, r);
  ExpectVec(r, {0, -1, 0});
  // no axis: the identity
  for (TVector3 none : {TVector3{0, 0, 0}, TVector3{1e-13, 0, 0}}) {
    Turning(0.8, &none, &M);
    ExpectMat(M, Eigen::Matrix3d::Identity(), 0);
  }
  test::Random rnd;
  for (int n = 0; n < 50; ++n) {
    Eigen::Vector3d a = rnd.Vector();
    double angle = rnd.Uniform(-7, 7);
    TVector3 A = Q(a);
    Turning(angle, &A, &M);
    ExpectMat(M, TurningOracle(angle, a));
    TMatrix3 F;
    Mat3FromAxisAngle(A, F, angle);
    ExpectMat(M, E(F).transpose());
  }
}

TEST(RotationServices, AngleAndAxisOfAMatrix) {
  double angle = -1;
  TVector3 axis;
  TMatrix3 I;
  Mat3Identity(I);
  MkVectAng(&angle, &axis, &I);
  EXPECT_EQ(angle, 0);
  ExpectVec(axis, {1, 0, 0}, 0);
  // a half turn about z
  TMatrix3 M = Q(Rot(3, kPi));
  MkVectAng(&angle, &axis, &M);
  EXPECT_NEAR(angle, kPi, 1e-7);
  ExpectVec(axis, {0, 0, 1}, 1e-7);

  // the inverse of Turning over the whole range, half turns included
  test::Random rnd;
  const double angles[] = {0.01, 0.5, 1.5, kPi / 2, 2.0, 3.0, kPi - 1e-3, kPi - 1e-4, kPi - 1e-6,
                           kPi - 1e-9, kPi};
  for (double a : angles)
    for (int n = 0; n < 20; ++n) {
      Eigen::Vector3d dir = rnd.UnitVector();
      if (n == 0) dir = {0, 0, -1};
      if (n == 1) dir = Eigen::Vector3d(1, -1, 0).normalized();
      if (n == 2) dir = Eigen::Vector3d(-1, 2, -3).normalized();
      TVector3 D = Q(dir);
      Turning(a, &D, &M);
      MkVectAng(&angle, &axis, &M);
      // the angle is known to about the square root of the rounding error near
      // pi; a cosine of exactly 0 is taken as 1e-10
      const double tol = a > 3 ? 1e-7 : (a == kPi / 2 ? 2e-10 : 1e-12);
      EXPECT_NEAR(angle, a, tol) << a;
      EXPECT_NEAR(E(axis).norm(), 1, tol);
      // the pair stands for the same rotation
      TMatrix3 back;
      Turning(angle, &axis, &back);
      ExpectMat(back, E(M), tol);
      // Eigen's angle and axis of the right-hand rotation M^T
      Eigen::AngleAxisd aa(E(M).transpose());
      EXPECT_NEAR(angle, aa.angle(), tol);
      if (a < kPi - 1e-6) ExpectVec(axis, aa.axis(), 1e-6);
    }
  // rows of slightly wrong length are normalised first
  Eigen::Vector3d dir = Eigen::Vector3d(1, 2, 2) / 3;
  TVector3 D = Q(dir);
  Turning(0.9, &D, &M);
  for (int c = 1; c <= 3; ++c) M(2, c) *= 1.001;
  MkVectAng(&angle, &axis, &M);
  EXPECT_NEAR(angle, 0.9, 1e-12);
  ExpectVec(axis, dir, 1e-12);
}

TEST(RotationServices, RotationAnglesOfAxisTriples) {
  const int axes[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                           {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};
  test::Random rnd;
  for (int seq = 0; seq < 12; ++seq) {
    const int i = axes[seq][0], j = axes[seq][1], k = axes[seq][2];
    for (int n = 0; n < 10; ++n) {
      Eigen::Matrix3d r = rnd.Rotation();
      TMatrix3 M = Q(r);
      double a1, a2, a3, b1, b2, b3;
      GetRotAngles(&M, i, j, k, &a1, &a2, &a3);
      Mat3ToAngles(M, seq, b1, b2, b3);
      EXPECT_DOUBLE_EQ(a1, b1);
      EXPECT_DOUBLE_EQ(a2, b2);
      EXPECT_DOUBLE_EQ(a3, b3);
      ExpectMat(Q(Eigen::Matrix3d(Rot(i, a1) * Rot(j, a2) * Rot(k, a3))), r, 1e-12);
    }
  }
  // the identity for 3 1 3: the sine of A2 is exactly 0, the singular case
  TMatrix3 I;
  Mat3Identity(I);
  double a1 = 9, a2 = 9, a3 = 9;
  GetRotAngles(&I, 3, 1, 3, &a1, &a2, &a3);
  EXPECT_EQ(a1, 0);
  EXPECT_EQ(a2, 0);
  EXPECT_EQ(a3, 0);
  // only an exact zero is singular here; Mat3ToAngles stops at 1e-13
  const double a2near = kPi / 2 - 1e-14;
  TMatrix3 M;
  Mat3FromAngles(M, 1, 0, 0.2, a2near, 0.3);
  GetRotAngles(&M, 1, 2, 3, &a1, &a2, &a3);
  EXPECT_NE(a3, 0);
  double b1, b2, b3;
  Mat3ToAngles(M, 1, b1, b2, b3);
  EXPECT_EQ(b3, 0);
  // axes that form no sequence leave the angles alone
  a1 = a2 = a3 = 7;
  GetRotAngles(&M, 1, 1, 2, &a1, &a2, &a3);
  GetRotAngles(&M, 1, 2, 2, &a1, &a2, &a3);
  GetRotAngles(&M, 0, 2, 1, &a1, &a2, &a3);
  EXPECT_EQ(a1, 7);
  EXPECT_EQ(a2, 7);
  EXPECT_EQ(a3, 7);
}

TEST(Rotations, CardanAnglesWithFallback) {
  double a1, a2, a3;
  TMatrix3 M;
  Mat3FromAngles(M, 1, 0, 0.3, 0.5, -0.7);  // m13 = sin 0.5
  EXPECT_FALSE(Mat3ToCardanAngles(M, a1, a2, a3));
  EXPECT_NEAR(a1, 0.3, 1e-14);
  EXPECT_NEAR(a2, 0.5, 1e-14);
  EXPECT_NEAR(a3, -0.7, 1e-14);
  // m13 = 0.9: the 1-2-1 angles
  Mat3FromAngles(M, 1, 0, 0.3, std::asin(0.9), -0.7);
  EXPECT_NEAR(M(1, 3), 0.9, 1e-15);
  EXPECT_TRUE(Mat3ToCardanAngles(M, a1, a2, a3));
  ExpectMat(Q(Eigen::Matrix3d(Rot(1, a1) * Rot(2, a2) * Rot(1, a3))), E(M), 1e-13);
  EXPECT_GE(a2, 0);
  Mat3FromAngles(M, 1, 0, -2.0, -kPi / 2, 1.0);  // the Cardan singularity itself
  EXPECT_TRUE(Mat3ToCardanAngles(M, a1, a2, a3));
  ExpectMat(Q(Eigen::Matrix3d(Rot(1, a1) * Rot(2, a2) * Rot(1, a3))), E(M), 1e-13);
}

TEST(Rotations, RotationBetweenTwoVectors) {
  test::Random rnd;
  for (int n = 0; n < 40; ++n) {
    Eigen::Vector3d a = rnd.Vector(), b = rnd.Vector();
    if (n == 0) b = -3 * a;  // opposite
    if (n == 1) b = -a + Eigen::Vector3d(0, 1e-9, 0);
    TMatrix3 M;
    Mat3RotationBetween(Q(a), Q(b), M);
    Eigen::Matrix3d m = E(M);
    EXPECT_TRUE((m.transpose() * m).isIdentity(1e-13));
    EXPECT_NEAR(m.determinant(), 1, 1e-13);
    // M^T A points along B
    EXPECT_NEAR((m.transpose() * a).normalized().dot(b.normalized()), 1, 1e-12) << n;
    if (n > 1) {
      // the least rotation: Eigen's from-two-vectors rotation, transposed
      Eigen::Matrix3d r = Eigen::Quaterniond::FromTwoVectors(a, b).toRotationMatrix();
      ExpectMat(M, r.transpose(), 1e-12);
    }
  }
  // parallel or zero vectors: the identity
  TMatrix3 M;
  for (auto [a, b] : {std::pair<TVector3, TVector3>{{1, 2, 3}, {2, 4, 6}},
                      {{0, 0, 0}, {1, 0, 0}},
                      {{1, 0, 0}, {0, 0, 0}}}) {
    Mat3RotationBetween(a, b, M);
    ExpectMat(M, Eigen::Matrix3d::Identity(), 0);
  }
}

TEST(Rotations, ElementaryRotationOfAMatrix) {
  test::Random rnd;
  Eigen::Matrix3d a = rnd.Matrix();
  for (int axis = 1; axis <= 3; ++axis) {
    TMatrix3 M = Q(a);
    ElementaryRotation(axis, M, true, 0.4);
    ExpectMat(M, a * Rot(axis, 0.4), 1e-14);
    M = Q(a);
    ElementaryRotation(axis, M, false, 0.4);
    ExpectMat(M, Rot(axis, 0.4) * a, 1e-14);
  }
  TMatrix3 M = Q(a);
  ElementaryRotation(4, M, true, 0.4);
  ElementaryRotation(0, M, false, 0.4);
  ExpectMat(M, a, 0);
}

TEST(Rotations, EulerParametersAgainstEigen) {
  test::Random rnd;
  for (int n = 0; n < 50; ++n) {
    Eigen::Quaterniond q(rnd.Uniform(-1, 1), rnd.Uniform(-1, 1), rnd.Uniform(-1, 1),
                         rnd.Uniform(-1, 1));
    q.normalize();
    TMatrix3 M;
    QuaternionToMat3(M, q.w(), q.x(), q.y(), q.z());
    ExpectMat(M, q.toRotationMatrix());
    QuaternionToMat3T(M, q.w(), q.x(), q.y(), q.z());
    ExpectMat(M, q.toRotationMatrix().transpose());
    // back: e0 >= 0, the same rotation
    if (q.w() < 0) q.coeffs() = -q.coeffs();
    // close to a half turn the parameters come from square roots of the diagonal
    const double tol = q.w() > 0.01 ? 1e-13 : 1e-7;
    double e0, e1, e2, e3;
    Mat3ToQuaternion(Q(q.toRotationMatrix()), e0, e1, e2, e3);
    EXPECT_NEAR(e0, q.w(), tol);
    EXPECT_NEAR(e1, q.x(), tol);
    EXPECT_NEAR(e2, q.y(), tol);
    EXPECT_NEAR(e3, q.z(), tol);
  }
}

TEST(Rotations, EulerParametersNearAHalfTurn) {
  // a half turn about x: e0 = 0
  double e0, e1, e2, e3;
  TMatrix3 M = Q(Rot(1, kPi));
  Mat3ToQuaternion(M, e0, e1, e2, e3);
  EXPECT_NEAR(e0, 0, 1e-15);
  EXPECT_NEAR(e1, 1, 1e-15);
  EXPECT_NEAR(e2, 0, 1e-15);
  EXPECT_NEAR(e3, 0, 1e-15);
  TMatrix3 back;
  QuaternionToMat3(back, e0, e1, e2, e3);
  ExpectMat(back, E(M), 1e-15);

  test::Random rnd;
  for (double a : {kPi - 0.03, kPi - 1e-3, kPi - 1e-6, kPi - 1e-10, kPi, kPi + 1e-6})
    for (int n = 0; n < 30; ++n) {
      Eigen::Vector3d dir = rnd.UnitVector();
      if (n == 0) dir = Eigen::Vector3d(1, 1, 0).normalized();
      if (n == 1) dir = Eigen::Vector3d(0, -1, 1).normalized();
      Eigen::Matrix3d r = Eigen::AngleAxisd(a, dir).toRotationMatrix();
      Mat3ToQuaternion(Q(r), e0, e1, e2, e3);
      EXPECT_GE(e0, 0);
      EXPECT_NEAR(std::sqrt(e0 * e0 + e1 * e1 + e2 * e2 + e3 * e3), 1, 1e-12);
      // square roots of the diagonal: about 1e-8 for components near 0
      QuaternionToMat3(back, e0, e1, e2, e3);
      ExpectMat(back, r, 1e-7);
      // Eigen's quaternion of the same rotation, up to the sign of all four
      Eigen::Quaterniond q(r);
      double dot = q.w() * e0 + q.x() * e1 + q.y() * e2 + q.z() * e3;
      EXPECT_NEAR(std::fabs(dot), 1, 1e-12);
    }

  // a trace that rounds below -1 gives no NaN
  M = {{1 - 2e-16, 0, 0, 0, -1, 0, 0, 0, -1}};
  Mat3ToQuaternion(M, e0, e1, e2, e3);
  EXPECT_EQ(e0, 0);
  EXPECT_NEAR(e1, 1, 1e-15);

  // a half turn about a diagonal whose skew part holds only noise of either
  // sign: the components keep the signs of the symmetric part
  Eigen::Vector3d n = Eigen::Vector3d(1, 1, 0).normalized();
  Eigen::Matrix3d h = 2 * n * n.transpose() - Eigen::Matrix3d::Identity();
  h(2, 1) += 1e-16;  // m32 - m23 > 0
  h(2, 0) += 1e-16;  // m13 - m31 < 0
  Mat3ToQuaternion(Q(h), e0, e1, e2, e3);
  QuaternionToMat3(back, e0, e1, e2, e3);
  ExpectMat(back, h, 1e-7);
  EXPECT_GT(e1 * e2, 0);
}

}  // namespace
