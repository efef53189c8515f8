// The harmonic response of scalar force laws against the closed forms of a
// spring with a damper, a spring in series with a damper and dry friction;
// and the line friction with an intermediate body against the relaxation of
// a spring and damper under the sliding force.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "model/forces/scalar_force.h"
#include "simulation/forces/combo_friction.h"
#include "simulation/forces/harmonic_response.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/law_factory.h"
#include "simulation/forces/scalar_law.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "tests/simulation/sim_test_util.h"

namespace qw {
namespace {

using testing_sim::SimTest;

constexpr double kPi = std::numbers::pi;

class Response : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ResetLawContext();
    simulation::ResetServices();
    model = std::make_unique<TQWMBSObject>(nullptr);
  }
  void TearDown() override {
    ResetLawContext();
    simulation::ResetServices();
    SimTest::TearDown();
  }
  std::unique_ptr<TBasicScalarForce> Make(TScalarForceType kind, TBasicElement& data) {
    auto law = CreateScalarLaw(kind, &data);
    EXPECT_NE(law, nullptr);
    if (law) {
      law->SetNumeric();
      PrepareScalarLaw(OwnRunData(), *law, nullptr);
      if (law->fOnSimulationStarts) law->fOnSimulationStarts(OwnRunData());
    }
    return law;
  }
  struct Sweep {
    std::vector<float> values, phases, freqs;
  };
  Sweep Run(TBasicScalarForce& law, int32_t mode, double A, double X0, double f1, double f2, size_t n) {
    Sweep s;
    s.values.assign(n, -1.0f);
    s.phases.assign(n, -1.0f);
    s.freqs.assign(n, -1.0f);
    ComputeResponse(OwnRunData(), law, s.values, s.phases, s.freqs, mode, A, X0, f1, f2);
    return s;
  }
  std::unique_ptr<TQWMBSObject> model;
};

TEST_F(Response, SpringWithDamperGivesItsStiffnessDampingPhaseAndAmplitude) {
  const double k = 500, d = 20, A = 0.02, X0 = 0.1;
  TBFrcLinear data(model.get());
  data.cStiff = "500";
  data.cDiss = "20";
  data.x0 = "0.1";
  auto law = Make(sftLinear, data);
  const Sweep stiffness = Run(*law, 0, A, X0, 1.0, 5.0, 5);
  const Sweep damping = Run(*law, 1, A, X0, 1.0, 5.0, 5);
  const Sweep amplitude = Run(*law, 3, A, X0, 1.0, 5.0, 5);
  for (size_t i = 0; i < 5; ++i) {
    const double f = 1.0 + static_cast<double>(i), w = 2 * kPi * f;
    EXPECT_NEAR(stiffness.freqs[i], f, 1e-6);
    EXPECT_NEAR(stiffness.values[i], k, 1e-4 * k) << f;
    EXPECT_NEAR(damping.values[i], d, 1e-4 * d) << f;
    // the force leads the motion by atan(d w / k)
    EXPECT_NEAR(stiffness.phases[i], std::atan(d * w / k) * 180 / kPi, 1e-3) << f;
    EXPECT_NEAR(amplitude.values[i], A * std::hypot(k, d * w), 1e-3 * A * k) << f;
  }
}

TEST_F(Response, SpringInSeriesWithADamperFollowsItsComplexStiffness) {
  const double k = 2e4, c = 300, A = 0.001;
  TBElastPlast data(model.get());
  data.cStiff = "2e4";
  data.cDissLinear = "300";
  auto law = Make(sftEPlast, data);
  const Sweep stiffness = Run(*law, 2, A, 0.0, 2.0, 20.0, 4);
  const Sweep damping = Run(*law, 1, A, 0.0, 2.0, 20.0, 4);
  for (size_t i = 0; i < 4; ++i) {
    const double f = 2.0 + 6.0 * static_cast<double>(i), w = 2 * kPi * f;
    // k i c w / (k + i c w): real part the stiffness, imaginary part / w the damping
    const double den = k * k + c * c * w * w;
    EXPECT_NEAR(stiffness.values[i], k * c * c * w * w / den, 1e-4 * k) << f;
    EXPECT_NEAR(damping.values[i], k * k * c / den, 1e-4 * c) << f;
  }
}

TEST_F(Response, DryFrictionDampsAsFourTimesItsForceOverPiOmegaAmplitude) {
  const double N = 10, A = 0.01;
  TBFrcFriction data(model.get());
  data.NForce = "10";
  data.fFriction0 = "1";
  data.cStiff = "1e7";
  data.cDiss = "0";
  auto law = Make(sftFriction, data);
  const Sweep damping = Run(*law, 1, A, 0.0, 1.0, 3.0, 3);
  const Sweep amplitude = Run(*law, 3, A, 0.0, 1.0, 3.0, 3);
  for (size_t i = 0; i < 3; ++i) {
    const double f = 1.0 + static_cast<double>(i), w = 2 * kPi * f;
    // equal dissipation per cycle: 4 N A = pi c w A^2
    EXPECT_NEAR(damping.values[i], 4 * N / (kPi * w * A), 0.02 * 4 * N / (kPi * w * A)) << f;
    EXPECT_NEAR(amplitude.values[i], N, 1e-3 * N) << f;
  }
}

TEST_F(Response, CycleSamplesOnePeriodFromNoContactAndKeepsTheRunTime) {
  TBFrcFriction data(model.get());
  data.NForce = "10";
  data.fFriction0 = "1";
  data.cStiff = "1e5";
  data.cDiss = "0";
  auto law = Make(sftFriction, data);
  CurrentTime = 7.5;
  // one sample is no cycle
  std::vector<float> F(1, 3.0f), X, V;
  ComputeCycle(OwnRunData(), *law, 0.0, 0.01, 2.0, F, X, V);
  EXPECT_EQ(F[0], 3.0f);
  EXPECT_TRUE(X.empty());
  // a full cycle: x from X0 round to X0, v the derivative
  F.assign(201, 0.0f);
  for (int pass = 0; pass < 2; ++pass) {
    ComputeCycle(OwnRunData(), *law, 0.3, 0.01, 2.0, F, X, V);
    ASSERT_EQ(X.size(), 201u);
    EXPECT_NEAR(X.front(), 0.3, 1e-7);
    EXPECT_NEAR(X.back(), 0.3, 1e-7);
    EXPECT_NEAR(X[50], 0.31, 1e-7);
    EXPECT_NEAR(V.front(), 2 * kPi * 2.0 * 0.01, 1e-6);
    // each cycle begins at its first contact, with no force
    EXPECT_EQ(F.front(), 0.0f) << pass;
    EXPECT_NEAR(F[50], -10.0f, 1e-5);
  }
  EXPECT_EQ(CurrentTime, 7.5);
}

// ---- line friction with an intermediate body ----

class ComboLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLawContext();
    c.Init(kStiff, kDiss, f, f0);
    c.nClearanceStiff = kc;
    c.nClearanceDiss = dc;
    c.SimulationStarts();
  }
  void TearDown() override { ResetLawContext(); }
  double Step(double x, double v, bool accept = true) {
    const double F = c.Compute(OwnRunData(), N, x, v);
    if (accept) c.RefreshContactState();
    return F;
  }
  static constexpr double N = 100, f = 0.3, f0 = 0.4, kStiff = 1e6, kDiss = 10, kc = 2e4, dc = 50;
  T1DComboFrictionForce c;
};

TEST_F(ComboLine, GripsOnTheSpringAndDamperThenSlipsWithTheSlidingForce) {
  // onset: the damper alone
  EXPECT_NEAR(Step(0.0, 0.01), -dc * 0.01, 1e-12);
  EXPECT_TRUE(c.Data.fGrip);
  // gripping: the spring and damper between slider and contact
  EXPECT_NEAR(Step(0.001, 0.01), -kc * 0.001 - dc * 0.01, 1e-9);
  EXPECT_TRUE(c.Data.fGrip);
  // beyond N f0 the contact slides with N f against the motion
  EXPECT_NEAR(Step(0.003, 0.02), -N * f, 1e-9);
  EXPECT_FALSE(c.Data.fGrip);
  EXPECT_EQ(c.FSign, 1.0);
  // without contact nothing acts
  EXPECT_EQ(c.Compute(OwnRunData(), 0.0, 0.003, 0.02), 0.0);
  EXPECT_FALSE(c.Data.fContact);
}

TEST_F(ComboLine, SlidingBodyRelaxesAsTheSpringDamperUnderTheSlidingForce) {
  OwnRunData().Laws.CurrentStepSize = 1e-3;
  Step(0.0, 0.5);
  Step(0.001, 0.5);
  ASSERT_NEAR(Step(0.01, 0.5), -N * f, 1e-9);
  ASSERT_FALSE(c.Data.fGrip);
  // dc r' + kc r = N f from the accepted deflection: r(h) = r_inf + (r0 - r_inf) exp(-kc h / dc)
  const double rInf = N * f / kc;
  double r = c.rBody0P, x = 0.01;
  for (int i = 0; i < 30; ++i) {
    x += 0.5 * OwnRunData().Laws.CurrentStepSize;
    const double F = Step(x, 0.5);
    r = rInf + (r - rInf) * std::exp(-kc * OwnRunData().Laws.CurrentStepSize / dc);
    EXPECT_NEAR(c.rBody0, r, 1e-12 * rInf + 1e-15) << i;
    EXPECT_NEAR(c.vBody0, -(kc / dc) * (r - rInf), 1e-9) << i;
    EXPECT_NEAR(F, -N * f, 1e-9);
    EXPECT_FALSE(c.Data.fGrip);
  }
  // the slip against the body reverses: grip where the body stands
  const double F = Step(x - 1e-4, -0.5);
  EXPECT_TRUE(c.Data.fGrip);
  EXPECT_NEAR(c.GripR, x - 1e-4 - c.rBody0, 1e-12);
  EXPECT_LE(std::fabs(F), N * f0);
}

TEST_F(ComboLine, StopOfTheIntermediateBodyAndTrialsThatAreNotAccepted) {
  c.ClearancePresented = true;
  c.ClearanceForFictBody = true;
  c.ClearanceXMin = -0.001;
  c.ClearanceXMax = 0.001;
  Step(0.0, 0.0);
  // within the clearance the body follows the slider
  EXPECT_NEAR(Step(0.0005, 0.0), -kc * 0.0005, 1e-9);
  EXPECT_EQ(c.fStopMode, TStopMode::smNone);
  // past it the body rests at its stop, which carries -x_max kc
  const double F = Step(0.0015, 0.0, false);
  EXPECT_EQ(c.fStopMode, TStopMode::smXmax);
  EXPECT_NEAR(c.fStopForce, -0.001 * kc, 1e-12);
  EXPECT_NEAR(F, -kc * 0.0015, 1e-9);
  // that trial was not accepted: the next one starts without the stop
  Step(0.0005, 0.0, false);
  EXPECT_EQ(c.fStopMode, TStopMode::smNone);
  EXPECT_EQ(c.StopModeOld, TStopMode::smNone);
  // accepted, the stop holds; a new run forgets it
  Step(0.0015, 0.0);
  EXPECT_EQ(c.StopModeOld, TStopMode::smXmax);
  c.SimulationStarts();
  EXPECT_EQ(c.StopModeOld, TStopMode::smNone);
  EXPECT_EQ(c.StopForceP, 0.0);
  EXPECT_FALSE(c.Data.PrevContactState);
}

}  // namespace
}  // namespace qw
