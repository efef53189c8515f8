// The bodies of the element-by-element Park method (code 9) on model folders
// opened the program's way: a right wheel of a wheelset is a body of six
// coordinates whose angles are those of the rotation sequence (3, 1, 2); spun
// about its axle and thrown, it falls and turns as the closed form says and
// as the tree method's Park run of the same model does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "integration/ebe/ebe_solver.h"
#include "integration/run_driver.h"
#include "integration/services.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kDegree = 180.0 / 3.14159265358979323846;
using V3d = std::array<double, 3>;

// a free body (a wheel when asked) under gravity along -z, its axle y turned
// by yaw about z, then by roll about the turned x
std::string FreeBody(bool wheel, double yaw, double roll, const std::string& rc = "rcx=0; rcy=0; rcz=0;",
                     const std::string& gravity = "gravityx=0; gravityy=0; gravityz=-1;") {
  return "with main; version=70 ;\nwith egravity; " + gravity + " \n" +
         "with body1; name=\"Wheel\"; " + (wheel ? "type=wset_rightwheel; " : "") +
         "\n  m=2; ixx=0.3; ixy=0; ixz=0; iyy=0.5; iyz=0; izz=0.3; " + rc + " \n"
         "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"Wheel\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; \n  with et; type=tv; ex=0; ey=1; ez=0; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=1; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(yaw * kDegree) + "; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=" + Num(roll * kDegree) + "; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; \nwith end;\n";
}

class ElementByElementBodies : public ModelRunTest {
 protected:
  struct TEnd {
    int32_t status = -1;
    TVector3 r{};
    TMatrix3 A{};  // global to body
    TVector3 om{};
    ebe::TSolverProbe probe;
  };
  // a run to end with the body thrown along x at vx, spun about its axle at
  // spin and turned about the vertical at yawRate
  TEnd Throw(const std::string& text, int32_t method, double vx, double spin, double end, double yawRate = 0.0,
             const std::string& integr = "error=1e-7;") {
    TEnd e;
    OpenWithControlFile(text, integr);
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    s->xss[1][0] = vx;
    s->xss[1][3] = yawRate;
    s->xss[1][5] = spin;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || CurrentTime < end - 1e-9) return;
      TRunData& run = OwnRunData();
      TSimSubsystem* ss = run.State.SubsystemAsSim(1);
      if (method != imParallelPark) NumericKinematics(run, *ss, {ss->xss[0].data(), ss->xss[1].data(), nullptr, false});
      TSimRigidBody* b = ss->ArrayOfBody.GetItem(1)->AsRigidBody();
      e.r = b->Ri0Body();
      e.A = b->Ai0Body();
      e.om = b->Omi0Body();
      e.probe = ebe::Probe(run);
    };
    e.status = Run(end, 0.05, method);
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return e;
  }
};

// a wheel spun about its axle (a principal axis) and thrown falls freely and
// turns at its constant spin: its origin r0 + v0 t + g t^2 / 2, its axes
// Rz(yaw) Rx(roll) Ry(spin t), and its own angles (yaw, roll, spin t) in the
// sequence (3, 1, 2), which no other sequence gives at that turn; a general
// body keeps its Euler parameters (the wheel was one of them, and turned as
// the general body does)
TEST_F(ElementByElementBodies, AWheelSpinningAndFallingHasItsClosedForm) {
  const double yaw = 0.3, roll = 0.2, vx = 0.4, spin = 5.0, end = 0.5;
  for (const bool wheel : {true, false}) {
    SCOPED_TRACE(wheel ? "wheel" : "general body");
    const std::string text = FreeBody(wheel, yaw, roll);
    const TEnd tree = Throw(text, imPark, vx, spin, end);
    const TEnd ebe = Throw(text, imParallelPark, vx, spin, end);
    ASSERT_EQ(tree.status, 0) << Log();
    ASSERT_EQ(ebe.status, 0) << Log();
    ASSERT_EQ(ebe.probe.Coordinates.size(), 1u);
    const std::vector<double>& q = ebe.probe.Coordinates[0];
    // the closed form
    const TVector3 r{vx * end, 0.0, 1.0 - 0.5 * 9.81 * end * end};
    TMatrix3 C;
    Mat3FromAngles(C, 4, 0, yaw, roll, spin * end);
    double dr = 0.0, dA = 0.0, dTree = 0.0;
    for (int32_t i = 1; i <= 3; ++i) {
      dr = std::max(dr, std::fabs(ebe.r(i) - r(i)));
      dTree = std::max(dTree, std::fabs(ebe.r(i) - tree.r(i)));
      for (int32_t j = 1; j <= 3; ++j) {
        // the run-time body keeps the transpose (global to body)
        dA = std::max(dA, std::fabs(ebe.A(j, i) - C(i, j)));
        dTree = std::max(dTree, std::fabs(ebe.A(i, j) - tree.A(i, j)));
      }
    }
    std::printf("[ebe] %s: |r - exact| %.3e  |A - exact| %.3e  against the tree method %.3e  coordinates %zu\n",
                wheel ? "wheel" : "body", dr, dA, dTree, q.size());
    EXPECT_LT(dr, 1e-5);
    if (!wheel) {
      // the Euler parameters turn on a sine of the spin, which Park's formulas
      // follow only to their truncation (some 1e-4 at this tolerance); the
      // wheel's angles grow linearly and are followed exactly
      EXPECT_LT(dA, 1e-3);
      EXPECT_EQ(q.size(), 7u);
      continue;
    }
    EXPECT_LT(dA, 1e-7);
    EXPECT_LT(dTree, 1e-7);
    ASSERT_EQ(q.size(), 6u);
    EXPECT_NEAR(q[0], r.x, 1e-5);
    EXPECT_NEAR(q[2], r.z, 1e-5);
    EXPECT_NEAR(q[3], yaw, 1e-6);
    EXPECT_NEAR(q[4], roll, 1e-6);
    EXPECT_NEAR(q[5], spin * end, 1e-5);
    // the Cardan sequence (1, 2, 3) reads other angles off the same turn
    double a1 = 0, a2 = 0, a3 = 0;
    Mat3ToAngles(C, 1, a1, a2, a3);
    EXPECT_GT(std::fabs(a1 - q[3]) + std::fabs(a2 - q[4]) + std::fabs(a3 - q[5]), 0.1);
    // the probe's Euler parameters are those of the same orientation
    ASSERT_EQ(ebe.probe.X.size(), 7u);
    const double e0 = ebe.probe.X[3], e1 = ebe.probe.X[4], e2 = ebe.probe.X[5], e3 = ebe.probe.X[6];
    EXPECT_NEAR(1 - 2 * (e2 * e2 + e3 * e3), C(1, 1), 1e-5);
    EXPECT_NEAR(2 * (e1 * e2 + e0 * e3), C(2, 1), 1e-5);
  }
}

// a wheel spun about its axle and turned about the vertical besides is a
// torque-free symmetric top: it nods and precesses, its angular momentum
// (global axes) and its energy stay as they were thrown, and it moves as the
// tree method's Park run of the same model
TEST_F(ElementByElementBodies, AWheelTurningFreelyKeepsItsMomentum) {
  const double yaw = 0.3, roll = 0.2, spin = 5.0, yawRate = 1.5, end = 1.0;
  const std::string text = FreeBody(true, yaw, roll);
  // Park's formulas lose a little of the nodding's energy: at this tolerance
  // some 1e-7 of it
  const TEnd tree = Throw(text, imPark, 0.0, spin, end, yawRate, "error=1e-9;");
  const TEnd ebe = Throw(text, imParallelPark, 0.0, spin, end, yawRate, "error=1e-9;");
  ASSERT_EQ(tree.status, 0) << Log();
  ASSERT_EQ(ebe.status, 0) << Log();
  ASSERT_EQ(ebe.probe.Coordinates.size(), 1u);
  ASSERT_EQ(ebe.probe.Coordinates[0].size(), 6u);
  const TMatrix3 J{{0.3, 0, 0, 0, 0.5, 0, 0, 0, 0.3}};
  // the momentum and energy of angular velocity w at axes C (body to global)
  auto momentum = [&](const TMatrix3& C, const TVector3& w, double& energy) {
    TVector3 wb, Lb, L;
    Mat3MulVec(C, w, true, wb);
    Mat3MulVec(J, wb, false, Lb);
    Mat3MulVec(C, Lb, false, L);
    energy = 0.5 * Vec3Dot(wb, Lb);
    return L;
  };
  TMatrix3 C0;
  Mat3FromAngles(C0, 4, 0, yaw, roll, 0.0);
  TVector3 axle{C0(1, 2), C0(2, 2), C0(3, 2)};
  const TVector3 w0{spin * axle.x, spin * axle.y, yawRate + spin * axle.z};
  double E0 = 0, E = 0;
  const TVector3 L0 = momentum(C0, w0, E0);
  TMatrix3 C;
  Mat3Transpose(ebe.A, C);
  const TVector3 L = momentum(C, ebe.om, E);
  double dL = 0.0, dTree = 0.0;
  for (int32_t i = 1; i <= 3; ++i) {
    dL = std::max(dL, std::fabs(L(i) - L0(i)));
    dTree = std::max(dTree, std::fabs(ebe.om(i) - tree.om(i)));
    for (int32_t j = 1; j <= 3; ++j) dTree = std::max(dTree, std::fabs(ebe.A(i, j) - tree.A(i, j)));
  }
  std::printf("[ebe] free wheel: |L - L0| %.3e (of %.3f)  |E - E0| %.3e  against the tree method %.3e\n", dL,
              Vec3Length(L0), std::fabs(E - E0), dTree);
  EXPECT_LT(dL, 2e-5);
  EXPECT_LT(std::fabs(E - E0), 1e-6);
  EXPECT_LT(dTree, 1e-6);
  // it did nod: the axle left the plane it was thrown in
  EXPECT_GT(std::fabs(ebe.probe.Coordinates[0][4] - roll), 1e-3);
}

// the linearised loads of a body whose centre of mass lies off its origin,
// under gravity: a turn d about the global axes moves the centre c to
// c + d x c, and the moment of the weight F about the origin by
// (d x c) x F = [F]x [c]x d (a pendulum's stiffness m g l about its pivot);
// its force and the moment's change with the origin's place are nil. A
// wheel's angles give the same turn; the run goes on as if it had not been asked
TEST_F(ElementByElementBodies, TheLinearisedLoadsOfAnOffsetBodyAreItsWeightsStiffness) {
  const double m = 2.0, g = 9.81;
  const V3d c0{0.05, -0.2, 0.1};
  const std::string rc = "rcx=" + Num(c0[0]) + "; rcy=" + Num(c0[1]) + "; rcz=" + Num(c0[2]) + ";";
  for (const bool wheel : {false, true}) {
    SCOPED_TRACE(wheel ? "wheel" : "general body");
    const std::string text = FreeBody(wheel, 0.3, 0.2, rc, "gravityx=0; gravityy=-1; gravityz=0;");
    OpenWithControlFile(text, "error=1e-7;");
    std::vector<double> full, lower, before, after;
    TMatrix3 A{};
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || !full.empty() || CurrentTime < 0.01 - 1e-9) return;
      A = OwnRunData().State.SubsystemAsSim(1)->ArrayOfBody.GetItem(1)->AsRigidBody()->Ai0Body();
      before = ebe::Probe(OwnRunData()).Coordinates[0];
      full = ebe::LinearizeEquations(OwnRunData(), 2);
      lower = ebe::LinearizeEquations(OwnRunData(), 1);
      after = ebe::Probe(OwnRunData()).Coordinates[0];
    };
    EXPECT_EQ(Run(0.02, 0.01, imParallelPark), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    ASSERT_EQ(full.size(), 36u);
    ASSERT_EQ(lower.size(), 36u);
    // the centre in global axes, and [F]x [c]x
    V3d c{};
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) c[static_cast<size_t>(i - 1)] += A(j, i) * c0[static_cast<size_t>(j - 1)];
    const V3d F{0.0, -m * g, 0.0};
    auto skew = [](const V3d& v) { return std::array<double, 9>{0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0}; };
    const auto SF = skew(F), Sc = skew(c);
    double worst = 0.0, worstLower = 0.0, largest = 0.0;
    for (size_t row = 0; row < 6; ++row)
      for (size_t col = 0; col < 6; ++col) {
        double want = 0.0;
        if (row >= 3 && col >= 3)
          for (size_t k = 0; k < 3; ++k) want += SF[3 * (row - 3) + k] * Sc[3 * k + (col - 3)];
        largest = std::max(largest, std::fabs(want));
        worst = std::max(worst, std::fabs(full[6 * row + col] - want));
        worstLower = std::max(worstLower, std::fabs(lower[6 * row + col] - (row >= col ? want : 0.0)));
      }
    std::printf("[ebe] linearised offset %s: |K - K exact| %.3e, lower triangle %.3e (of m g l %.3f)\n",
                wheel ? "wheel" : "body", worst, worstLower, largest);
    EXPECT_GT(largest, 1.0);
    EXPECT_LT(worst, 1e-5 * largest);
    EXPECT_LT(worstLower, 1e-5 * largest);
    EXPECT_EQ(before, after);
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
