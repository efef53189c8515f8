// Runs of a double pendulum and of a tumbling free body against references
// integrated here, independently of the program: the Lagrange equations of
// the double pendulum and Euler's equations of a rigid body with a quaternion
// (Eigen), both by classical Runge-Kutta at a step far below the run's.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/integration/run_motion_test.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;
constexpr double kDeg = std::numbers::pi / 180.0;

// ---------------------------------------------------------------- double pendulum

struct TDoublePendulum {
  double m1, I1, l1, lc1, m2, I2, lc2;

  // the state (phi1, phi2, phi1', phi2') in absolute angles from the horizontal x axis, y up
  Eigen::Vector4d Rate(const Eigen::Vector4d& y) const {
    const double d = y(0) - y(1), B = m2 * l1 * lc2;
    Eigen::Matrix2d M;
    M << I1 + m1 * lc1 * lc1 + m2 * l1 * l1, B * std::cos(d), B * std::cos(d), I2 + m2 * lc2 * lc2;
    const Eigen::Vector2d Q(-B * std::sin(d) * y(3) * y(3) - (m1 * lc1 + m2 * l1) * kG * std::cos(y(0)),
                            B * std::sin(d) * y(2) * y(2) - m2 * lc2 * kG * std::cos(y(1)));
    const Eigen::Vector2d a = M.ldlt().solve(Q);
    return Eigen::Vector4d(y(2), y(3), a(0), a(1));
  }
};

std::string DoublePendulumText(const TDoublePendulum& p, double q1, double q2) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         BodyBlock("B1", p.m1, 0.1, 0.2, p.I1, p.lc1) + BodyBlock("B2", p.m2, 0.1, 0.2, p.I2, p.lc2) +
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" +
         Num(q1) +
         "; \n"
         "with joint2; name=\"J2\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=" +
         Num(p.l1) +
         "; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" +
         Num(q2) + "; \nwith end;\n";
}

TEST_P(RunOfModel, DoublePendulumFollowsTheLagrangeEquations) {
  const TDoublePendulum p{1.2, 0.04, 0.7, 0.35, 0.8, 0.03, 0.3};
  const double q10 = -30.0, q20 = 50.0;
  Open(DoublePendulumText(p, q10, q20), 2);
  ASSERT_NEAR(S()->X(1), q10 * kDeg, 1e-15);
  ASSERT_NEAR(S()->X(2), q20 * kDeg, 1e-15);

  // the run's joint angles at every output time
  struct Row {
    double t, q1, q2;
  };
  std::vector<Row> rows;
  onOutput = [&] { rows.push_back({CurrentTime, S()->X(1), S()->X(2)}); };
  const double tEnd = 2.0, dt = 0.01;
  ASSERT_EQ(Run(tEnd, dt), 0) << Log();
  ASSERT_EQ(rows.size(), 201u);

  // the reference at a step of 1e-5, sampled at the same times
  const int32_t sub = 1000;
  const double h = dt / sub;
  Eigen::Vector4d y(q10 * kDeg, (q10 + q20) * kDeg, 0.0, 0.0);
  // a large, fast swing: Park's 1 ms steps leave some 3e-4 rad by its end
  const double tol = 5 * RunAccuracy();
  double worst = 0.0;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (k > 0)
      for (int32_t i = 0; i < sub; ++i)
        y = RungeKuttaStep(y, h, [&](const Eigen::Vector4d& s) { return p.Rate(s); });
    ASSERT_NEAR(rows[k].t, static_cast<double>(k) * dt, 1e-9);
    // the relative angle of the second joint
    const double e1 = std::fabs(rows[k].q1 - y(0)), e2 = std::fabs(rows[k].q2 - (y(1) - y(0)));
    worst = std::max({worst, e1, e2});
    EXPECT_LT(e1, tol) << "joint 1 at t = " << rows[k].t;
    EXPECT_LT(e2, tol) << "joint 2 at t = " << rows[k].t;
  }
  RecordProperty("largest angle error", std::to_string(worst));
  // the motion is large: the second joint swings through more than a radian
  double lo = 1e9, hi = -1e9;
  for (const Row& r : rows) lo = std::min(lo, r.q2), hi = std::max(hi, r.q2);
  EXPECT_GT(hi - lo, 1.0);
}

// ---------------------------------------------------------------- free rigid body

// the first time the body's y axis turns its global Y component from positive to negative
// (linear between samples)
double FirstFlip(const std::vector<std::pair<double, double>>& yOfY) {
  for (size_t k = 1; k < yOfY.size(); ++k)
    if (yOfY[k - 1].second > 0 && yOfY[k].second <= 0) {
      const auto &a = yOfY[k - 1], &b = yOfY[k];
      return a.first + (b.first - a.first) * a.second / (a.second - b.second);
    }
  return -1.0;
}

// a free body: three translations and three turns about y, x and z in this order
std::string FreeBodyText(const Eigen::Vector3d& I) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyBlock("Top", 2.0, I.x(), I.y(), I.z(), 0.0) +
         "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"Top\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

TEST_P(RunOfModel, FreeBodyKeepsEnergyAndMomentumAndFlipsOverOnTime) {
  // spun about its intermediate axis with a slight wobble
  const Eigen::Vector3d I(1.0, 2.0, 3.0), w0(0.02, 2.0, 0.01);
  Open(FreeBodyText(I), 6);
  // at zero angles the rates of the turns are the global angular velocity
  S()->V(4) = w0.y();
  S()->V(5) = w0.x();
  S()->V(6) = w0.z();

  struct Row {
    double t, energy;
    Eigen::Vector3d L;
    double yOfY;
  };
  std::vector<Row> rows;
  onOutput = [&] {
    KinematicsAtCurrentState();
    TSimRigidBody* b = Body(1);
    const TMatrix3& A = b->Ai0Body();  // global to body
    const TVector3& w = b->Omi0Body();  // global axes
    Eigen::Matrix3d R;  // body to global
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) R(r, c) = A(c + 1, r + 1);
    const Eigen::Vector3d wg(w.x, w.y, w.z), wb = R.transpose() * wg;
    rows.push_back({CurrentTime, b->KineticEnergy(), R * I.cwiseProduct(wb), R(1, 1)});
  };
  const double tEnd = 11.0, dt = 0.01;
  ASSERT_EQ(Run(tEnd, dt), 0) << Log();
  ASSERT_EQ(rows.size(), 1101u);

  // energy and angular momentum as they started
  const double E0 = 0.5 * w0.dot(I.cwiseProduct(w0));
  const Eigen::Vector3d L0 = I.cwiseProduct(w0);
  ASSERT_NEAR(rows.front().energy, E0, 1e-12 * E0);
  ASSERT_NEAR((rows.front().L - L0).norm(), 0.0, 1e-12);
  const double tol = RunAccuracy();
  double worstE = 0.0, worstL = 0.0;
  for (const Row& r : rows) {
    worstE = std::max(worstE, std::fabs(r.energy - E0) / E0);
    worstL = std::max(worstL, (r.L - L0).norm() / L0.norm());
  }
  EXPECT_LT(worstE, tol) << "largest relative energy change";
  EXPECT_LT(worstL, tol) << "largest relative change of the angular momentum";

  // the reference: Euler's equations and the quaternion at a step of 1e-4
  TFreeBody ref{I};
  TFreeBody::State s;
  s << 1.0, 0.0, 0.0, 0.0, w0;
  std::vector<std::pair<double, double>> refY{{0.0, 1.0}}, runY;
  const int32_t sub = 100;
  for (size_t k = 1; k < rows.size(); ++k) {
    for (int32_t i = 0; i < sub; ++i) s = RungeKuttaStep(s, dt / sub, [&](const TFreeBody::State& v) { return ref.Rate(v); });
    const Eigen::Quaterniond q = Eigen::Quaterniond(s(0), s(1), s(2), s(3)).normalized();
    refY.push_back({static_cast<double>(k) * dt, q.toRotationMatrix()(1, 1)});
  }
  for (const Row& r : rows) runY.push_back({r.t, r.yOfY});
  const double tRef = FirstFlip(refY), tRun = FirstFlip(runY);
  ASSERT_GT(tRef, 1.0) << "the reference body does not flip over in the run's time";
  EXPECT_NEAR(tRun, tRef, tol * tRef);
  // and it turns over as far as the reference does
  double lowest = 1.0, lowestRef = 1.0;
  for (const Row& r : rows) lowest = std::min(lowest, r.yOfY);
  for (const auto& r : refY) lowestRef = std::min(lowestRef, r.second);
  ASSERT_LT(lowestRef, -0.99);
  EXPECT_NEAR(lowest, lowestRef, 10 * tol);
}

QW_RUN_JACOBIAN_OFF_AND_ON(RunOfModel);

}  // namespace
}  // namespace qw::testing_sim
