// Coordinates of a six-coordinate joint from the state of its two bodies, for
// all twelve angle sequences in both directions. The oracles: Eigen's
// rotation composition (the angles rebuild the joint rotation, the frames and
// the translation rebuild the global position of the last frame) and
// central differences of the coordinates along the bodies' motion for the rates.
#include <algorithm>
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "model/joints/joint.h"
#include "simulation/joint_records.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_joint.h"
#include "tests/simulation/run_fixture.h"

namespace qw {
namespace {

using Eigen::AngleAxisd;
using Eigen::Matrix3d;
using Eigen::Vector3d;

constexpr int kAxes[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                              {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};

Matrix3d E(const TMatrix3& m) {
  Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}
TMatrix3 Q3(const Matrix3d& m) {
  TMatrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i + 1, j + 1) = m(i, j);
  return r;
}
Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
TVector3 Q3(const Vector3d& v) { return {v(0), v(1), v(2)}; }
Vector3d Axis(int a) { return Vector3d::Unit(a - 1); }

Matrix3d RandomRotation(std::mt19937& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  Eigen::Quaterniond q(n(rng), n(rng), n(rng), n(rng));
  return q.normalized().toRotationMatrix();
}
Vector3d RandomVector(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  return {u(rng), u(rng), u(rng)};
}

// a body moving on: the rotation body -> global turns with omega, the origin moves with V
TJointBodyState At(const TJointBodyState& s, double t) {
  TJointBodyState r = s;
  const Vector3d w = E(s.Omega);
  const Matrix3d turn = w.norm() > 0 ? Matrix3d(AngleAxisd(w.norm() * t, w.normalized())) : Matrix3d::Identity();
  r.A = Q3(Matrix3d(E(s.A) * turn.transpose()));
  r.R = Q3(Vector3d(E(s.R) + t * E(s.V)));
  return r;
}

TJointBodyState RandomBody(std::mt19937& rng) {
  TJointBodyState b;
  b.A = Q3(RandomRotation(rng));
  b.R = Q3(RandomVector(rng));
  b.Omega = Q3(RandomVector(rng));
  b.V = Q3(RandomVector(rng));
  return b;
}

TEST(JointRecords, TwelveSequencesInBothDirections) {
  std::mt19937 rng(51);
  for (int sequence = 0; sequence < 12; ++sequence)
    for (int direction : {1, -1}) {
      SCOPED_TRACE("sequence " + std::to_string(sequence) + " direction " + std::to_string(direction));
      TJointBodyState b1, b2;
      TJointFrames f;
      TSixDofJointState s;
      // a configuration away from the sequence's singular one
      for (int attempt = 0; attempt < 20; ++attempt) {
        b1 = RandomBody(rng);
        b2 = RandomBody(rng);
        f.Mf = Q3(RandomRotation(rng));
        f.Ml = Q3(RandomRotation(rng));
        f.pf = Q3(RandomVector(rng));
        f.pl = Q3(RandomVector(rng));
        s = SixDofJointState(b1, b2, f, direction, sequence);
        const double a2 = s.a[1];
        const bool euler = kAxes[s.Sequence][0] == kAxes[s.Sequence][2];
        if (std::abs(euler ? std::sin(a2) : std::cos(a2)) > 0.2) break;
      }
      // the sequence used: the joint's, reversed for a reversed joint
      const int used = direction > 0 ? sequence : ReversedAngleSequence(sequence);
      ASSERT_EQ(used, s.Sequence);
      if (direction < 0) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(kAxes[sequence][k], kAxes[used][2 - k]);
      }
      // the angles rebuild the joint rotation: Q = R_i(a1) R_j(a2) R_k(a3)
      const Matrix3d Q = E(s.Q);
      const Matrix3d rebuilt = Matrix3d(AngleAxisd(s.a[0], Axis(kAxes[used][0]))) *
                               Matrix3d(AngleAxisd(s.a[1], Axis(kAxes[used][1]))) *
                               Matrix3d(AngleAxisd(s.a[2], Axis(kAxes[used][2])));
      EXPECT_LT((rebuilt - Q).norm(), 1e-12);
      // the last frame in global axes is the first frame turned by Q
      const Matrix3d A1 = E(b1.A), A2 = E(b2.A), Mf = E(f.Mf), Ml = E(f.Ml);
      EXPECT_LT((A2.transpose() * Ml - A1.transpose() * Mf * Q).norm(), 1e-12);
      // Eigen's own decomposition gives the same rotation
      const Vector3d ea = Q.eulerAngles(kAxes[used][0] - 1, kAxes[used][1] - 1, kAxes[used][2] - 1);
      const Matrix3d fromEigen = Matrix3d(AngleAxisd(ea(0), Axis(kAxes[used][0]))) *
                                 Matrix3d(AngleAxisd(ea(1), Axis(kAxes[used][1]))) *
                                 Matrix3d(AngleAxisd(ea(2), Axis(kAxes[used][2])));
      EXPECT_LT((fromEigen - rebuilt).norm(), 1e-10);
      // the translation leads from the first frame's origin to the last one's
      const Vector3d first = E(b1.R) + A1.transpose() * E(f.pf), last = E(b2.R) + A2.transpose() * E(f.pl);
      const Vector3d r = direction > 0 ? E(s.r) : Vector3d(Q * E(s.r));
      EXPECT_LT((last - first - A1.transpose() * Mf * r).norm(), 1e-12);
      // the rates are the derivatives of the coordinates along the motion
      const double dt = 1e-6;
      const TSixDofJointState p = SixDofJointState(At(b1, dt), At(b2, dt), f, direction, sequence);
      const TSixDofJointState m = SixDofJointState(At(b1, -dt), At(b2, -dt), f, direction, sequence);
      for (int k = 0; k < 3; ++k) {
        const double da = (NearestAngle(p.a[static_cast<size_t>(k)], s.a[static_cast<size_t>(k)]) -
                           NearestAngle(m.a[static_cast<size_t>(k)], s.a[static_cast<size_t>(k)])) /
                          (2 * dt);
        EXPECT_NEAR(da, s.da[static_cast<size_t>(k)], 1e-6) << "angle " << k + 1;
        const double dr = (p.r(k + 1) - m.r(k + 1)) / (2 * dt);
        EXPECT_NEAR(dr, s.v(k + 1), 1e-6) << "translation " << k + 1;
      }
    }
}

TEST(JointRecords, StorageByDirectionAndEnabledTransformations) {
  TSixDofJointState s;
  s.r = {1.0, 2.0, 3.0};
  s.v = {0.1, 0.2, 0.3};
  s.a = {0.4, 0.5, 0.6};
  s.da = {0.04, 0.05, 0.06};
  struct Case {
    const char* what;
    int direction;
    std::array<bool, 6> enabled;
    std::vector<double> coords, rates;
  };
  const Case cases[] = {
      {"all six", 1, {true, true, true, true, true, true}, {1, 2, 3, 0.4, 0.5, 0.6}, {0.1, 0.2, 0.3, 0.04, 0.05, 0.06}},
      {"translations fixed", 1, {false, false, false, true, true, true}, {0.4, 0.5, 0.6, -7, -7, -7},
       {0.04, 0.05, 0.06, -7, -7, -7}},
      {"second translation and first angle fixed", 1, {true, false, true, false, true, true}, {1, 3, 0.5, 0.6, -7, -7},
       {0.1, 0.3, 0.05, 0.06, -7, -7}},
      {"reversed", -1, {true, true, true, true, true, true}, {0.4, 0.5, 0.6, 3, 2, 1}, {0.04, 0.05, 0.06, 0.3, 0.2, 0.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> coords(6, -7.0), rates(6, -7.0);
    StoreSixDofJointState(s, c.direction, c.enabled, false, coords.data(), rates.data());
    EXPECT_EQ(c.coords, coords);
    EXPECT_EQ(c.rates, rates);
  }
}

// with angle correction an angle that passes pi goes on as pi + delta
TEST(JointRecords, AnglesAreUnwrappedAgainstTheStoredValues) {
  constexpr double pi = std::numbers::pi;
  TSixDofJointState s;
  s.a = {-pi + 0.05, pi - 0.02, 0.3 - 4 * pi};
  for (bool correct : {true, false}) {
    std::vector<double> coords = {pi - 0.01, -pi + 0.01, 0.2, 0, 0, 0}, rates(6, 0.0);
    StoreSixDofJointState(s, -1, {true, true, true, true, true, true}, correct, coords.data(), rates.data());
    if (correct) {
      EXPECT_NEAR(pi + 0.05, coords[0], 1e-12);
      EXPECT_NEAR(-pi - 0.02, coords[1], 1e-12);
      EXPECT_NEAR(0.3, coords[2], 1e-12);
    } else {
      EXPECT_EQ(s.a[0], coords[0]);
      EXPECT_EQ(s.a[2], coords[2]);
    }
  }
}

// where n . e3 = 0 (Euler angles with a2 = 0) the third rate is 0 and the
// first is the angular velocity about the first axis
TEST(JointRecords, SingularConfigurationRates) {
  TJointBodyState b1, b2;
  b2.A = Q3(Matrix3d(Matrix3d(AngleAxisd(0.7, Vector3d::UnitZ())).transpose()));
  b2.Omega = {0.1, 0.2, 0.5};
  const TSixDofJointState s = SixDofJointState(b1, b2, TJointFrames{}, 1, 0);
  EXPECT_EQ(0.0, s.da[2]);
  EXPECT_DOUBLE_EQ(0.5, s.da[0]);
  EXPECT_NEAR(0.7, s.a[0] + s.a[2], 1e-12);
}

TEST(JointRecords, ReversedSequences) {
  const int expected[12] = {0, 3, 6, 1, 5, 4, 2, 7, 8, 9, 10, 11};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(expected[k], ReversedAngleSequence(k)) << k;
  EXPECT_EQ(12, ReversedAngleSequence(12));
}

}  // namespace
}  // namespace qw

// the record of a joint of the double pendulum: its result row and its point
namespace qw::testing_sim {
namespace {

class JointRecord : public RunFixture {};

TEST_F(JointRecord, ResultRowAndJointPoint) {
  Open();
  const double q1 = 0.4, q2 = -0.9;
  State(Eigen::Vector2d(q1, q2), Eigen::Vector2d(1.5, 2.5), Eigen::Vector2d(0.0, 0.0));
  TSimJoint* record = subsystem->SimJointList.GetItem(1);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->fJoint, nullptr);
  ASSERT_EQ(1, record->fsNDOF);
  TJoint& joint = *record->fJoint;
  // no result columns: nothing
  joint.fNResults = 0;
  ComputeJointResults(OwnRunData(), *record);
  EXPECT_TRUE(record->Results.empty());
  // coordinate, velocity, acceleration, the force and its magnitude, the moment and its magnitude;
  // the histories are the run-time joint's, the model joint keeps none
  joint.fNResults = 11;
  subsystem->IntegrSet.dx[2][static_cast<size_t>(record->sCoorIndex)] = -0.3;
  record->jForce = {1.0, 2.0, 2.0};
  record->jMoment = {0.0, 3.0, 4.0};
  ComputeJointResults(OwnRunData(), *record);
  const std::vector<double> row = {q2, 2.5, -0.3, 1, 2, 2, 3, 0, 3, 4, 5};
  EXPECT_TRUE(std::all_of(joint.GetResults().begin(), joint.GetResults().end(), [](const auto& h) { return h.empty(); }));
  for (size_t k = 0; k < row.size(); ++k) {
    ASSERT_EQ(1u, record->Results[k].size()) << k;
    EXPECT_EQ(static_cast<double>(static_cast<float>(row[k])), record->Results[k][0]) << k;
  }
  // a rod or mate end other than 1 and 2 leaves the point as it is
  const int32_t kind = record->sJointType;
  record->sJointType = 5;
  TVector3 p{7.0, 8.0, 9.0};
  GetJointPoint(OwnRunData(), *record, 3, p);
  EXPECT_EQ(7.0, p.x);
  EXPECT_EQ(9.0, p.z);
  // end 1: the joint's point on body 1, at l1 along its x axis
  GetJointPoint(OwnRunData(), *record, 1, p);
  EXPECT_NEAR(data.l1 * std::cos(q1), p.x, 1e-12);
  EXPECT_NEAR(data.l1 * std::sin(q1), p.y, 1e-12);
  EXPECT_NEAR(0.0, p.z, 1e-12);
  record->sJointType = kind;
}

}  // namespace
}  // namespace qw::testing_sim
