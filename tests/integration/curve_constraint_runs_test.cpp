// Whole runs of a bead on a vertical ring whose point-curve contact the
// control file constrains ("constraint=point" or "constraint=curve"): the
// model folder is opened the program's way, its "last.icf" read as the
// opening reads it, and the run set against the pendulum integrated here.
// The initial constraints put the bead on the ring (at the parameter given,
// or at the nearest place they reach with the parameter handed back), and
// the penalty contact then follows the constrained motion the closer the
// stiffer it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "integration/control_file.h"
#include "integration/services.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

// a ring of radius R in the x-y plane, p the angle from the lowest point;
// the bead (mass 1, free in x, y and z) starts at (x0, y0, z0)
std::string RingModel(double R, double x0, double y0, double z0, double k, double c) {
  return "with main; version=70 ;\n"
         "with curve; name=Ring;\n  npointsgo=500;\n  with curveexpression;\n    x=" +
         Num(R) + "*sin(p); y=-" + Num(R) +
         "*cos(p); z=0; pmin=-4; pmax=4;\n"
         "with egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Bead\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; "
         "rcz=0; \n"
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Bead\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" +
         Num(x0) + "; \n  with et; type=tv; ex=0; ey=1; ez=0; coord0=" + Num(y0) +
         "; \n  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) +
         "; \n"
         "  with cfrc; name=\"Bead on ring\"; type=point_curve; bd1=\"Bead\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0; f0=0; cstiff=" +
         Num(k) + "; cdiss=" + Num(c) +
         "; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "  pointx=0; pointy=0; pointz=0;\n  curve=\"Ring\";\nwith end;\n";
}

// the pendulum th'' = -(g / R) sin th from rest at th0, by fourth-order Runge-Kutta to time T
double Pendulum(double th0, double R, double T, double* rate = nullptr) {
  const double h = 1e-4;
  double th = th0, w = 0.0;
  auto f = [R](double a) { return -kG / R * std::sin(a); };
  const int n = static_cast<int>(std::lround(T / h));
  for (int i = 0; i < n; ++i) {
    const double k1t = w, k1w = f(th);
    const double k2t = w + h / 2 * k1w, k2w = f(th + h / 2 * k1t);
    const double k3t = w + h / 2 * k2w, k3w = f(th + h / 2 * k2t);
    const double k4t = w + h * k3w, k4w = f(th + h * k3t);
    th += h / 6 * (k1t + 2 * k2t + 2 * k3t + k4t);
    w += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
  }
  if (rate) *rate = w;
  return th;
}

struct TSample {
  double t = 0.0;
  double x = 0.0, y = 0.0, z = 0.0;
};

class CurveConstraintRuns : public JacobianRunTest {
 protected:
  void SetUp() override {
    JacobianRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (!s || s->fSizeCount < 3) return;
      const TSample k{CurrentTime, s->X(1), s->X(2), s->X(3)};
      // the first 50: the initial state after the initial constraints; 140: each output interval
      if (code == 50 && start.t < 0) start = k;
      if (code == 140) samples.push_back(k);
    };
  }
  // the model folder opened, and its last control file naming the contact
  // with its parameter and constraint kind, read as the opening reads it
  void OpenConstrained(const std::string& text, const std::string& p, const std::string& kind) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    TMainObjectControlSubject subject(OwnRunData());
    ASSERT_EQ(subject.GetPointCurveCount(), 1);
    const std::string name = subject.GetPointCurveName(1);
    test::WriteFile(LastControlFileName(ModelFolder()), "icf\r\nwith point_curve; name=\"" + name + "\"; p=" + p +
                                                            "; constraint=" + kind + ";\r\nwith end;\r\n");
    ASSERT_TRUE(ReadLastControlFile(OwnRunData(), ModelFolder()));
    ASSERT_EQ(subject.GetPointCurveConstraint(1), kind == "point" ? 1 : kind == "curve" ? 2 : 0);
  }
  // the largest angle error against the pendulum from th0, and the largest
  // distance from the ring less what the spring gives way to the pressing
  void Against(double th0, double R, double k, double& angle, double& radius) const {
    angle = radius = 0.0;
    for (const TSample& s : samples) {
      double w = 0.0;
      const double th = Pendulum(th0, R, s.t, &w);
      angle = std::max(angle, std::fabs(std::atan2(s.x, -s.y) - th));
      // the ring presses by m (R w^2 + g cos th)
      const double press = (R * w * w + kG * std::cos(th)) / k;
      radius = std::max(radius, std::fabs(std::hypot(s.x, s.y) - R - press));
      radius = std::max(radius, std::fabs(s.z));
    }
  }

  TSample start{-1.0};
  std::vector<TSample> samples;
};

// "constraint=point": the bead, written off the ring, starts at the ring's
// point of the file's parameter and swings from there as the pendulum does
TEST_P(CurveConstraintRuns, APointConstraintStartsTheBeadAtTheCurvePointOfItsParameter) {
  const double R = 1.0, th0 = 0.6, k = 1e6;
  OpenConstrained(RingModel(R, 0.3, -0.2, 0.1, k, 300.0), "0.6", "point");
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_GE(start.t, 0.0);
  EXPECT_NEAR(start.x, R * std::sin(th0), 1e-7);
  EXPECT_NEAR(start.y, -R * std::cos(th0), 1e-7);
  EXPECT_NEAR(start.z, 0.0, 1e-7);
  ASSERT_GT(samples.size(), 90u);
  double angle = 0.0, radius = 0.0;
  Against(th0, R, k, angle, radius);
  EXPECT_LT(angle, 1e-4);
  EXPECT_LT(radius, 2e-5);
  // the parameter stays the file's
  TMainObjectControlSubject subject(OwnRunData());
  EXPECT_EQ(subject.GetPointCurveP(1), 0.6);
}

// "constraint=curve": the bead, written off the ring and off its plane, starts
// on the ring; the parameter of that place comes back to the contact (and to
// the next save of the control file), and the bead swings from there
TEST_P(CurveConstraintRuns, ACurveConstraintPutsTheBeadOnTheCurveAndHandsBackItsParameter) {
  const double R = 1.0, k = 1e6;
  OpenConstrained(RingModel(R, 0.5, -0.5, 0.2, k, 300.0), "0.3", "curve");
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_GE(start.t, 0.0);
  EXPECT_NEAR(std::hypot(start.x, start.y), R, 1e-7);
  EXPECT_NEAR(start.z, 0.0, 1e-7);
  const double th0 = std::atan2(start.x, -start.y);
  EXPECT_GT(th0, 0.4);
  TMainObjectControlSubject subject(OwnRunData());
  EXPECT_NEAR(subject.GetPointCurveP(1), th0, 1e-7);
  ASSERT_GT(samples.size(), 90u);
  double angle = 0.0, radius = 0.0;
  Against(th0, R, k, angle, radius);
  EXPECT_LT(angle, 1e-4);
  EXPECT_LT(radius, 2e-5);
  const std::string back = ModelFolder() + "/back.icf";
  ASSERT_TRUE(SaveControlFile(OwnRunData(), back, subject)) << Log();
  const std::string text = test::ReadFile(back);
  EXPECT_NE(text.find("; constraint=curve;"), std::string::npos) << text;
  const size_t at = text.find("; p=");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NEAR(std::stod(text.substr(at + 4)), th0, 1e-7) << text;
}

// the penalty contact from the constrained start: its departure from the
// constrained pendulum falls as the stiffness grows (damping ratio 0.15)
TEST_P(CurveConstraintRuns, ThePenaltyRunApproachesTheConstrainedMotionAsItStiffens) {
  const double R = 1.0, th0 = 1.0;
  std::vector<double> angles, radii;
  for (const double k : {1e3, 1e4, 1e5, 1e6}) {
    SCOPED_TRACE(k);
    samples.clear();
    start = TSample{-1.0};
    OpenConstrained(RingModel(R, 0.0, -0.5, 0.0, k, 0.3 * std::sqrt(k)), "1", "point");
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    ASSERT_GT(samples.size(), 90u);
    double angle = 0.0, radius = 0.0;
    Against(th0, R, 1e300, angle, radius);
    angles.push_back(angle);
    radii.push_back(radius);
    MainObject().FreeObject(OwnRunData());
  }
  // the ring gives way by the pressing over k: at most m (g + R w^2) / k, w from the energy
  const double w2 = 2 * kG * (1 - std::cos(th0)) / R;
  const double ks[4] = {1e3, 1e4, 1e5, 1e6};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_LT(radii[i], 1.3 * (kG + R * w2) / ks[i]) << i;
    EXPECT_GT(radii[i], 0.5 * kG * std::cos(th0) / ks[i]) << i;
  }
  // the angle's departure falls with 1 / k as well
  for (size_t i = 1; i < 4; ++i) EXPECT_LT(angles[i], 0.2 * angles[i - 1]) << i;
  EXPECT_LT(angles[3], 1e-4);
}

QW_RUN_JACOBIAN_OFF_AND_ON(CurveConstraintRuns);

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
