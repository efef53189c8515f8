// Whole runs of models whose joint coordinates carry force laws: a block on
// an incline under gravity held by dry friction, and a mass on a joint
// spring. The oracles are the closed forms: the block sticks when
// tan(angle) < mu0 and otherwise slides with a = g (sin - mu cos); the mass
// follows x0 cos(omega t).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/scalar_law.h"
#include "simulation/forces/torque_joint_elements.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

// a block of mass m on a slider up an incline of the given angle, gravity
// along -y; the slider's coordinate carries the law
std::string Slider(double m, double degrees, double gravity, const std::string& law, double x0 = 0.0) {
  const double a = degrees * kPi / 180;
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=" + Num(gravity) + "; gravityz=0; \n" +
         "with body1; name=\"Block\"; \n  m=" + Num(m) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Block\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=" + Num(std::cos(a)) + "; ey=" + Num(std::sin(a)) + "; ez=0; coord0=" + Num(x0) + "; \n" + law +
         "with end;\n";
}

// dry friction: the sliding force mu m g cos(angle), the grip limit mu0 m g cos(angle)
std::string Friction(double m, double degrees, double mu, double mu0) {
  const double n = mu * m * kG * std::cos(degrees * kPi / 180);
  return "with scalarforce; name=\"Slide\"; type=frict; \n  n=" + Num(n) + "; ffr=1; ffr0=" + Num(mu0 / mu) +
         "; c=1e5; d=1000; \n";
}

struct Sample {
  double t, x, v;
  bool contact, grip;  // the accepted friction state
};

class LawRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    // the state after every accepted step
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 140) return;
      bool contact = false, grip = false;
      if (TSimSubsystem* s = S(); s->JointFrcList.Count() > 0)
        if (auto* f = dynamic_cast<TSimCustomScalarFrc*>(s->JointFrcList[0]))
          if (auto* law = dynamic_cast<TFrictionScalarFrc*>(f->ForceElement.get())) {
            contact = law->Frictiondata.PrevContactState;
            grip = law->Frictiondata.PrevGripState;
          }
      samples.push_back({CurrentTime, S()->X(1), S()->V(1), contact, grip});
    };
  }
  void TearDown() override {
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
    ASSERT_EQ(S()->fSizeCount, 1);
    ASSERT_EQ(S()->JointFrcList.Count(), 1);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }

  std::vector<Sample> samples;
};

TEST_P(LawRun, BlockOnAnInclineSticksBelowItsGripCoefficient) {
  const double m = 2.0, degrees = 20.0, mu = 0.3, mu0 = 0.5;
  ASSERT_LT(std::tan(degrees * kPi / 180), mu0);
  Open(Slider(m, degrees, -1, Friction(m, degrees, mu, mu0)));
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 50u);
  EXPECT_NEAR(samples.back().t, 1.0, 1e-9);
  // held by the grip spring: no more than twice its static deflection, never slipping
  const double deflection = m * kG * std::sin(degrees * kPi / 180) / 1e5;
  // (the contact begins with the first step)
  ASSERT_TRUE(samples[1].contact);
  for (size_t i = 1; i < samples.size(); ++i) {
    EXPECT_LT(std::fabs(samples[i].x), 2.0 * deflection + 1e-9) << samples[i].t;
    EXPECT_TRUE(samples[i].grip) << samples[i].t;
  }
  EXPECT_NEAR(samples.back().x, -deflection, 0.05 * deflection);
  EXPECT_LT(std::fabs(samples.back().v), 1e-3);
}

TEST_P(LawRun, BlockOnASteeperInclineSlidesWithTheSlidingAcceleration) {
  const double m = 2.0, degrees = 30.0, mu = 0.3, mu0 = 0.4;
  const double a = degrees * kPi / 180;
  ASSERT_GT(std::tan(a), mu0);
  const double acc = kG * (std::sin(a) - mu * std::cos(a));
  Open(Slider(m, degrees, -1, Friction(m, degrees, mu, mu0)));
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 50u);
  // it grips at its first contact, leaves its grip once and never grips again
  ASSERT_TRUE(samples[1].contact);
  EXPECT_TRUE(samples[1].grip);
  int slips = 0;
  for (size_t i = 2; i < samples.size(); ++i) {
    EXPECT_TRUE(samples[i].contact);
    EXPECT_FALSE(samples[i].grip && !samples[i - 1].grip) << "grips again at " << samples[i].t;
    slips += samples[i - 1].grip && !samples[i].grip;
  }
  EXPECT_EQ(slips, 1);
  EXPECT_FALSE(samples.back().grip);
  // down the incline with the constant sliding acceleration (from a reference
  // state after the short grip at the start)
  const Sample* r = nullptr;
  for (const Sample& s : samples) {
    if (s.t < 0.1) continue;
    if (!r) r = &s;
    const double dt = s.t - r->t;
    EXPECT_NEAR(s.v - r->v, -acc * dt, 1e-4 * acc) << s.t;
    EXPECT_NEAR(s.x - r->x - r->v * dt, -0.5 * acc * dt * dt, 1e-5 * acc) << s.t;
  }
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(samples.back().x, -0.5 * acc, 0.02 * acc);
  // the run leaves the object where it started
  EXPECT_NEAR(S()->X(1), 0.0, 1e-12);
}

TEST_P(LawRun, MassOnAJointSpringFollowsTheCosine) {
  const double m = 1.5, k = 60.0, x0 = 0.2, omega = std::sqrt(k / m);
  Open(Slider(m, 0.0, 0, "with scalarforce; name=\"Slide\"; type=linear; \n  f0=0; k=" + Num(k) +
                               "; l0=0; d=0; q=0; w=0; a=0; \n",
              x0));
  ASSERT_NEAR(S()->X(1), x0, 1e-15);
  const double tol = RunAccuracy();
  EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 100u);
  double worst = 0.0;
  // after the start-up, whose sub-steps report a state a sub-step behind their time
  for (const Sample& s : samples)
    if (s.t >= 0.01 - 1e-12) worst = std::max(worst, std::fabs(s.x - x0 * std::cos(omega * s.t)));
  EXPECT_LT(worst, 10 * tol * x0);
}

TEST_P(LawRun, ExpressionLawReadsTheRunsTime) {
  // a law F = c t on the joint coordinate (the law's value is the joint's
  // force): m x'' = c t from rest, x = c t^3 / (6 m)
  const double m = 2.0, c = 3.0;
  Open(Slider(m, 0.0, 0, "with scalarforce; name=\"Slide\"; type=expression; \n  expression=" + Num(c) + "*t; \n"));
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 50u);
  for (const Sample& s : samples) {
    const double x = c * s.t * s.t * s.t / (6.0 * m), v = c * s.t * s.t / (2.0 * m);
    EXPECT_NEAR(s.x, x, 1e-5) << s.t;
    EXPECT_NEAR(s.v, v, 1e-4) << s.t;
  }
  EXPECT_NEAR(samples.back().x, c / (6.0 * m), 1e-5);
}

QW_RUN_JACOBIAN_OFF_AND_ON(LawRun);

}  // namespace
}  // namespace qw::testing_sim
