// Whole runs of models opened from their texts: the run driver with Park's
// method on the run-time object. The oracles are closed forms: the period of
// a pendulum released from the horizontal (the complete elliptic integral),
// and a mass on a linear spring along a slider, x0 cos(omega t).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

std::string BodyText(const std::string& name, double m, double izz, double lc) {
  return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" +
         Num(izz) + "; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
}

// one body on a revolute joint about z, its centre lc along the body's x
// axis, gravity along -y; 0 degrees is the horizontal
std::string Pendulum(double m, double izz, double lc, double degrees) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         BodyText("B", m, izz, lc) +
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" +
         Num(degrees) + "; \nwith end;\n";
}

// one body on a slider along x, held by a linear spring of free length 0 from
// the origin, no gravity
std::string SpringSlider(double m, double k, double x0) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyText("Mass", m, 0.1, 0.0) +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" +
         Num(x0) +
         "; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=" +
         Num(k) + "; l0=0; d=0; q=0; w=0; a=0; \nwith end;\n";
}

struct Sample {
  double t, x, v;
};

class MainRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    // coordinate 1 at every accepted step after the start-up (whose sub-steps
    // report a state a sub-step behind their time), and at every output
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty()) return;
      const Sample s{CurrentTime, S()->X(1), S()->V(1)};
      if (code == 140 && CurrentTime >= IntegrationSettings.OutputStep - 1e-12) samples.push_back(s);
      if (code == 50) outputs.push_back(s);
    };
  }
  void TearDown() override {
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
    ASSERT_EQ(S()->fSizeCount, 1);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }


  // the times at which coordinate 1 passes level downwards (cubic Hermite between samples)
  std::vector<double> Crossings(double level, bool downwards) const {
    std::vector<double> out;
    for (size_t i = 1; i < samples.size(); ++i) {
      const Sample &a = samples[i - 1], &b = samples[i];
      const double fa = a.x - level, fb = b.x - level;
      if (!(downwards ? (fa > 0 && fb <= 0) : (fa < 0 && fb >= 0))) continue;
      const double h = b.t - a.t;
      auto p = [&](double s) {
        const double s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * fa + (s3 - 2 * s2 + s) * h * a.v + (-2 * s3 + 3 * s2) * fb +
               (s3 - s2) * h * b.v;
      };
      double lo = 0, hi = 1;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        ((p(mid) > 0) == (fa > 0) ? lo : hi) = mid;
      }
      out.push_back(a.t + 0.5 * (lo + hi) * h);
    }
    return out;
  }

  std::vector<Sample> samples, outputs;
};

TEST_P(MainRun, PendulumFromTheHorizontalKeepsTheEllipticPeriod) {
  // a physical pendulum: its equivalent length (izz + m lc^2) / (m lc)
  const double m = 2.0, izz = 0.05, lc = 0.8;
  const double L = (izz + m * lc * lc) / (m * lc);
  const double T = 4.0 * std::sqrt(L / kG) * std::comp_ellint_1(std::sin(kPi / 4));
  Open(Pendulum(m, izz, lc, 0.0));
  ASSERT_NEAR(S()->X(1), 0.0, 1e-15);
  const double tol = RunAccuracy();
  ASSERT_GT(tol, 0.0);

  EXPECT_EQ(Run(1.3 * T, 0.01), 0) << Log();
  EXPECT_NEAR(reached, 1.3 * T, 0.01);
  ASSERT_GT(samples.size(), 100u);
  // the bottom is passed at T/4 downwards and 3T/4 on the way back
  const std::vector<double> down = Crossings(-kPi / 2, true), up = Crossings(-kPi / 2, false);
  ASSERT_GE(down.size(), 1u);
  ASSERT_GE(up.size(), 1u);
  EXPECT_NEAR(down[0], T / 4, tol * T / 4);
  EXPECT_NEAR(up[0], 3 * T / 4, tol * 3 * T / 4);
  EXPECT_NEAR(up[0] - down[0], T / 2, tol * T / 2);
  // energy: the far turning point is the other horizontal, reached at T/2
  double lowest = 0.0;
  for (const Sample& s : samples) lowest = std::min(lowest, s.x);
  EXPECT_NEAR(lowest, -kPi, 10 * tol);
  // the run leaves the object where it started
  EXPECT_NEAR(S()->X(1), 0.0, 1e-12);
  EXPECT_NEAR(S()->V(1), 0.0, 1e-12);
}

TEST_P(MainRun, MassOnASpringFollowsTheCosine) {
  const double m = 1.5, k = 60.0, x0 = 0.2;
  const double omega = std::sqrt(k / m), T = 2 * kPi / omega;
  Open(SpringSlider(m, k, x0));
  ASSERT_NEAR(S()->X(1), x0, 1e-15);
  const double tol = RunAccuracy();

  EXPECT_EQ(Run(2.2 * T, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 100u);
  double worst = 0.0, worstV = 0.0;
  for (const Sample& s : samples) {
    worst = std::max(worst, std::fabs(s.x - x0 * std::cos(omega * s.t)));
    worstV = std::max(worstV, std::fabs(s.v + x0 * omega * std::sin(omega * s.t)));
  }
  EXPECT_LT(worst, tol * x0) << "largest position error";
  EXPECT_LT(worstV, tol * x0 * omega) << "largest velocity error";
  // what the output intervals show: the start, then every interval's end
  ASSERT_GE(outputs.size(), 200u);
  EXPECT_EQ(outputs.front().t, 0.0);
  EXPECT_EQ(outputs.front().x, x0);
  for (size_t i = 1; i < outputs.size(); ++i) {
    const Sample& s = outputs[i];
    EXPECT_NEAR(s.t, 0.01 * static_cast<double>(i), 1e-9) << i;
    EXPECT_NEAR(s.x, x0 * std::cos(omega * s.t), tol * x0) << s.t;
  }
  // zero crossings a half period apart, the first at T/4
  const std::vector<double> down = Crossings(0.0, true);
  ASSERT_GE(down.size(), 2u);
  EXPECT_NEAR(down[0], T / 4, tol * T / 4);
  EXPECT_NEAR(down[1] - down[0], T, tol * T);
}

// opening a model from its folder leaves its start state beside it as
// "input.xv", except in batch mode
TEST_P(MainRun, OpeningWritesTheStartStateBesideTheModel) {
  test::TempDir dir{"qwinputxv"};
  const std::string folder = dir.path + "/Swing";
  std::filesystem::create_directories(folder);
  test::WriteFile(folder + "/input.dat", Crlf(Pendulum(1.0, 0.1, 0.5, 30)));
  ObjectsFolder = dir.path;
  CurrentObjectName = "Swing";
  struct Restore {
    ~Restore() {
      ObjectsFolder.clear();
      CurrentObjectName.clear();
      BatchMode = false;
    }
  } restore;
  for (bool batch : {true, false}) {
    BatchMode = batch;
    ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << Log();
    const std::string xv = folder + "/input.xv";
    ASSERT_EQ(std::filesystem::exists(xv), !batch);
    if (batch) continue;
    const std::string header = InitialConditionsHeader(OwnRunData());
    const double start = S()->X(1);
    EXPECT_NEAR(start, 30 * kPi / 180, 1e-12);
    S()->X(1) = 0.0;
    EXPECT_EQ(ReadInitialConditions(OwnRunData(), xv, header), 0);
    EXPECT_EQ(S()->X(1), start);
    MainObject().FreeObject(OwnRunData());
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(MainRun);

}  // namespace
}  // namespace qw::testing_sim
