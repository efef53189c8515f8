// Whole runs of points and circles held on curves, opened from a model folder
// the program's way and set against the same constraint integrated here: a
// point slides down a helix, a point runs off the unlocked end of a helix and
// falls free, and a disc swings like a pendulum against the outer wall of a
// U-bend pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

// a body of mass m free to move along the axes given (no turning)
std::string PointBody(double m, const std::vector<std::pair<int, double>>& axes) {
  const char* e[3] = {"ex=1; ey=0; ez=0", "ex=0; ey=1; ez=0", "ex=0; ey=0; ez=1"};
  std::string ets;
  for (const auto& [axis, x0] : axes)
    ets += std::string("  with et; type=tv; ") + e[axis] + "; coord0=" + Num(x0) + "; \n";
  return "with body1; name=\"Bead\"; \n  m=" + Num(m) +
         "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Bead\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" +
         ets;
}

std::string Curve(const std::string& name, const std::string& x, const std::string& y, const std::string& z,
                  double pmin, double pmax, bool locked) {
  return "with curve; name=" + name + ";\n  npointsgo=500;\n" +
         (locked ? std::string() : "  lockedleft = false;\n  lockedright = false;\n") +
         "  with curveexpression;\n    x=" + x + "; y=" + y + "; z=" + z + "; pmin=" + Num(pmin) +
         "; pmax=" + Num(pmax) + ";\n";
}

// the fourth-order Runge-Kutta steps of y' = f(y) to time T
std::vector<double> Integrate(std::vector<double> y, double T, double h,
                              const std::function<std::vector<double>(const std::vector<double>&)>& f,
                              const std::function<bool(const std::vector<double>&)>& stop = nullptr) {
  auto axpy = [](const std::vector<double>& a, double s, const std::vector<double>& b) {
    std::vector<double> r(a.size());
    for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] + s * b[i];
    return r;
  };
  const int n = int(std::lround(T / h));
  for (int i = 0; i < n; ++i) {
    if (stop && stop(y)) break;
    const auto k1 = f(y), k2 = f(axpy(y, h / 2, k1)), k3 = f(axpy(y, h / 2, k2)), k4 = f(axpy(y, h, k3));
    for (size_t j = 0; j < y.size(); ++j) y[j] += h / 6 * (k1[j] + 2 * k2[j] + 2 * k3[j] + k4[j]);
  }
  return y;
}

struct TSample {
  double t = 0.0;
  std::vector<double> x, v;
};

class CurveRuns : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = S();
      if (!s || code != 140) return;
      TSample k;
      k.t = CurrentTime;
      for (int32_t i = 1; i <= s->fSizeCount; ++i) {
        k.x.push_back(s->X(i));
        k.v.push_back(s->V(i));
      }
      samples.push_back(k);
    };
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  std::vector<TSample> samples;
};

// a helix of radius r rising h per radian; the point on the body's origin
std::string HelixModel(double r, double h, double pmin, double pmax, bool locked, double p0, double k) {
  return "with main; version=70 ;\n" +
         Curve("Helix", Num(r) + "*cos(p)", Num(r) + "*sin(p)", Num(h) + "*p", pmin, pmax, locked) +
         "with egravity; gravityx=0; gravityy=0; gravityz=-1; \n" +
         PointBody(1.0, {{0, r * std::cos(p0)}, {1, r * std::sin(p0)}, {2, h * p0}}) +
         "  with cfrc; name=\"Bead on helix\"; type=point_curve; bd1=\"Bead\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0; f0=0; cstiff=" +
         Num(k) +
         "; cdiss=200; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "  pointx=0; pointy=0; pointz=0;\n  curve=\"Helix\";\nwith end;\n";
}

TEST_P(CurveRuns, APointSlidesDownAHelixAsTheConstrainedMotionSays) {
  const double r = 0.5, h = 0.1, p0 = 10.0, k = 1e6;
  ASSERT_TRUE(OpenModel(HelixModel(r, h, 0.0, 20.0, true, p0, k))) << Log();
  ASSERT_NE(S(), nullptr);
  ASSERT_EQ(S()->fSizeCount, 3);
  ASSERT_EQ(S()->PointCurveList.Count(), 1) << Log();
  EXPECT_EQ(Run(1.5, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 100u);
  // the bead on the helix: m |c'|^2 p'' = -m g h (|c'| constant), in (p, p')
  const double L2 = r * r + h * h;
  for (const TSample& s : samples) {
    if (s.t < 0.1) continue;
    const auto y = Integrate({p0, 0.0}, s.t, 1e-4, [&](const std::vector<double>& q) {
      return std::vector<double>{q[1], -kG * h / L2};
    });
    const double p = y[0];
    // the spring gives way to the part of the weight normal to the helix,
    // m g r / |c'|, and outward to the centripetal force m v^2 / r
    const double sag = kG * r / std::sqrt(L2) / k, v2 = y[1] * y[1] * r * r;
    const double give = std::hypot(sag, v2 / (r * k));
    const double off = std::sqrt(std::pow(s.x[0] - r * std::cos(p), 2) + std::pow(s.x[1] - r * std::sin(p), 2) +
                                 std::pow(s.x[2] - h * p, 2));
    EXPECT_NEAR(off, give, 0.05 * give + 1e-4 * std::sqrt(L2) * std::fabs(p - p0)) << s.t;
  }
}

TEST_P(CurveRuns, APointRunsOffTheUnlockedEndAndFallsFree) {
  const double r = 0.5, h = 0.1, p0 = 1.0, k = 1e6;
  ASSERT_TRUE(OpenModel(HelixModel(r, h, 0.0, 20.0, false, p0, k))) << Log();
  ASSERT_NE(S(), nullptr);
  EXPECT_EQ(Run(1.5, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 100u);
  // on the helix until p reaches its lower end, then a free fall from there
  const double L2 = r * r + h * h;
  const double tEnd = std::sqrt(2 * p0 * L2 / (kG * h));
  const auto y = Integrate({p0, 0.0}, tEnd, 1e-5, [&](const std::vector<double>& q) {
    return std::vector<double>{q[1], -kG * h / L2};
  });
  ASSERT_NEAR(y[0], 0.0, 1e-6);
  const double pd = y[1];  // dp/dt at the end, negative
  const std::vector<double> x0 = {r, 0.0, 0.0}, v0 = {0.0, r * pd, h * pd};
  bool left = false;
  for (const TSample& s : samples) {
    if (s.t < tEnd + 0.05) continue;
    left = true;
    // after the end: the ballistic path from the end's point and velocity
    const double dt = s.t - tEnd;
    const auto f = Integrate({x0[0], x0[1], x0[2], v0[0], v0[1], v0[2]}, dt, 1e-4,
                             [](const std::vector<double>& q) {
                               return std::vector<double>{q[3], q[4], q[5], 0.0, 0.0, -kG};
                             });
    // the step in which the point passes the end still has the spring: at
    // most the impulse of the largest step ("parkmaxstep", 1 ms) of the force
    // that held it there (its weight's normal part and the centripetal force)
    const double speed = std::fabs(pd) * std::sqrt(L2);
    const double held = std::hypot(kG * r / std::sqrt(L2), speed * speed / r) * 1e-3;
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(s.x[size_t(j)], f[size_t(j)], held * dt + 1e-4) << s.t << " " << j;
      EXPECT_NEAR(s.v[size_t(j)], f[size_t(j) + 3], held) << s.t << " " << j;
    }
  }
  EXPECT_TRUE(left);
}

TEST_P(CurveRuns, ALockedEndHoldsThePoint) {
  const double r = 0.5, h = 0.1, p0 = 1.0, k = 1e6;
  ASSERT_TRUE(OpenModel(HelixModel(r, h, 0.0, 20.0, true, p0, k))) << Log();
  ASSERT_NE(S(), nullptr);
  EXPECT_EQ(Run(3.0, 0.01), 0) << Log();
  ASSERT_FALSE(samples.empty());
  // it bounces on the end and stays on the helix: never lower than the end
  // by more than the spring's compression at the impact, sqrt(2 m g h p0 / k)
  const double compression = std::sqrt(2 * kG * h * p0 / k);
  for (const TSample& s : samples) {
    EXPECT_GT(s.x[2], -1.5 * compression) << s.t;
    EXPECT_NEAR(std::hypot(s.x[0], s.x[1]), r, 1.5 * compression) << s.t;
  }
  const TSample& last = samples.back();
  EXPECT_LT(last.x[2], h * p0);
}

// a U-bend in the x-y plane: the axis a half circle of radius Rb about the
// origin, below it; gravity -y. A disc of radius a (axis z) on a body free
// in x and y rides the outer wall: a pendulum of length Rb + Rp - a.
TEST_P(CurveRuns, ADiscSwingsInsideABentPipeAsAPendulumOnItsOuterWall) {
  const double Rb = 1.0, Rp = 0.1, a = 0.05, k = 1e6, m = 1.0;
  const double rho = Rb + Rp - a, th0 = std::numbers::pi / 3;
  // the pressing of the wall at rest at the start: m g cos(th0) / k
  const double rho0 = rho + m * kG * std::cos(th0) / k;
  const std::string text =
      "with main; version=70 ;\n" + Curve("Bend", Num(Rb) + "*sin(p)", "-" + Num(Rb) + "*cos(p)", "0", -2.0, 2.0, true) +
      "with egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
      PointBody(m, {{0, rho0 * std::sin(th0)}, {1, -rho0 * std::cos(th0)}}) +
      "  with cfrc; name=\"Disc in pipe\"; type=cylinder_circle; bd1=\"Bead\"; bd2=\"Base0\"; reverse=true; \n"
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
      "    f=0; f0=0; cstiff=" +
      Num(k) +
      "; cdiss=300; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
      "    px=; py=; pz=; ex=0; ey=0; ez=1; minx=; maxx=; \n    sx=0; sy=0; sz=0; sr=" +
      Num(a) + "; \n    circle_ex=0; circle_ey=0; circle_ez=1;\n  cradius=" + Num(Rp) +
      ";\n  curve=\"Bend\";\nwith end;\n";
  ASSERT_TRUE(OpenModel(text)) << Log();
  ASSERT_NE(S(), nullptr);
  ASSERT_EQ(S()->fSizeCount, 2);
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 90u);
  double lowest = 1e9;
  // the pendulum: th'' = -(g / rho) sin(th), stepped from sample to sample
  std::vector<double> y{th0, 0.0};
  double t = 0.0;
  for (const TSample& s : samples) {
    y = Integrate(y, s.t - t, 1e-4, [&](const std::vector<double>& q) {
      return std::vector<double>{q[1], -kG / rho * std::sin(q[0])};
    });
    t = s.t;
    const double th = std::atan2(s.x[0], -s.x[1]);
    EXPECT_NEAR(th, y[0], 5e-3) << s.t;
    // on the outer wall, pressed by m (v^2 / rho + g cos th) / k
    const double press = m * (rho * y[1] * y[1] + kG * std::cos(y[0])) / k;
    EXPECT_NEAR(std::hypot(s.x[0], s.x[1]), rho + press, 2e-5) << s.t;
    lowest = std::min(lowest, s.x[1]);
  }
  // it passed the bottom of the bend
  EXPECT_LT(lowest, -rho + 1e-3);
}

QW_RUN_JACOBIAN_OFF_AND_ON(CurveRuns);

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
