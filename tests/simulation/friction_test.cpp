// Dry friction with grip and slip: a block on an incline sticks or slides
// as the analytic solution says, one- and three-dimensional contacts pass
// through grip and slip without chatter, the chatter guard, and the objects
// task libraries reach through the service table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulation/forces/friction.h"
#include "simulation/forces/law_context.h"
#include "simulation/run/run_data.h"

namespace qw {
namespace {

constexpr double g = 9.81;

struct InclineRun {
  double x = 0, v = 0;
  int changes = 0;     // grip <-> slip changes of the accepted state
  double lastForce = 0;
  std::vector<double> vs;  // velocity every 1000 steps
};

// a unit mass on an incline, the grip spring stiff; semi-implicit Euler,
// every step accepted (the friction step is a trial from the accepted state)
InclineRun RunIncline(double angle, double mu, double mu0, double seconds, double v0 = 0.0) {
  T1DFrictionForce f;
  f.Init(1e6, 2e3, mu, mu0);
  f.SetInitialState();
  InclineRun r;
  r.v = v0;
  const double h = 1e-5, m = 1.0;
  const double N = m * g * std::cos(angle);
  bool grip = true;
  const int steps = static_cast<int>(seconds / h);
  for (int i = 0; i < steps; ++i) {
    const double F = f.Compute(OwnRunData(), N, r.x, r.v);
    r.v += h * (g * std::sin(angle) + F / m);
    r.x += h * r.v;
    f.RefreshContactState();
    if (i > 0 && f.Data.fGrip != grip) ++r.changes;
    grip = f.Data.fGrip;
    r.lastForce = F;
    if (i % 1000 == 0) r.vs.push_back(r.v);
  }
  return r;
}

TEST(Friction, BlockOnAnInclineSticksBelowItsGripLimit) {
  // tan(20 deg) = 0.364 < mu0 = 0.5
  const double angle = 20 * M_PI / 180;
  InclineRun r = RunIncline(angle, 0.3, 0.5, 0.5);
  EXPECT_EQ(r.changes, 0);
  EXPECT_LT(std::fabs(r.v), 1e-6);
  // the grip force balances the weight along the slope
  EXPECT_NEAR(r.lastForce, -g * std::sin(angle), 1e-6);
  EXPECT_LT(std::fabs(r.x), 1e-5);
}

TEST(Friction, BlockOnAnInclineSlidesWithTheSlidingAcceleration) {
  // tan(30 deg) = 0.577 > mu0 = 0.5
  const double angle = 30 * M_PI / 180, mu = 0.3;
  InclineRun r = RunIncline(angle, mu, 0.5, 0.5);
  EXPECT_LE(r.changes, 1);  // one change from grip to slip, no chatter
  const double a = g * (std::sin(angle) - mu * std::cos(angle));
  // velocity over the last 0.2 s
  const size_t n = r.vs.size();
  const double measured = (r.vs[n - 1] - r.vs[n - 21]) / 0.2;
  EXPECT_NEAR(measured, a, 1e-6 * a + 1e-9);
  EXPECT_NEAR(r.lastForce, -mu * g * std::cos(angle), 1e-12);
}

TEST(Friction, SlidingBlockThatSlowsDownGripsOnceAndStays) {
  // pushed up the slope: slides up, stops and grips where tan < mu0
  const double angle = 10 * M_PI / 180;
  InclineRun r = RunIncline(angle, 0.3, 0.5, 1.0, -1.0);
  EXPECT_LE(r.changes, 2);
  EXPECT_LT(std::fabs(r.v), 1e-6);
  EXPECT_NEAR(r.lastForce, -g * std::sin(angle), 1e-6);
}

TEST(Friction, OneDimensionalContactFollowsItsStates) {
  T1DFrictionForce f;
  f.Init(1e4, 0, 0.5, 0.6);
  // out of contact without a normal force
  EXPECT_EQ(f.Compute(OwnRunData(), 0, 0.1, 1), 0);
  EXPECT_FALSE(f.Data.fContact);
  // onset: grip at zero deflection, zero start force
  EXPECT_EQ(f.Compute(OwnRunData(), 100, 0.1, 1), 0);
  EXPECT_TRUE(f.Data.fGrip);
  f.RefreshContactState();
  // beyond the limit N f0 = 60: slip with N f
  EXPECT_EQ(f.Compute(OwnRunData(), 100, 0.11, 1), -50);
  EXPECT_FALSE(f.Data.fGrip);
  f.RefreshContactState();
  // the slip reverses: grip where it reversed, from the last force
  EXPECT_EQ(f.Compute(OwnRunData(), 100, 0.12, -1), -50);
  EXPECT_TRUE(f.Data.fGrip);
  EXPECT_EQ(f.Data.GripX, 0.12);
  // a coefficient below 1e-6: no contact
  f.Data.KFriction = 1e-7;
  EXPECT_EQ(f.Compute(OwnRunData(), 100, 0.12, -1), 0);
  EXPECT_FALSE(f.Data.fContact);
}

TEST(Friction, ChatterGuardHoldsQuicklyReversingSlipsInGrip) {
  LineFrictionData d;
  d.PrevV = 1;
  d.CurtV = -1;
  // accepted one-step slips that reverse every step
  for (int i = 0; i < 4; ++i) {
    d.fGrip = false;
    d.SlipCount = 1;
    d.CurtV = -d.PrevV;
    LineFrictionAcceptGuarded(d);
  }
  EXPECT_TRUE(d.SafeMode);
  EXPECT_EQ(d.DivergeIndex, 4 + 5);
  // in safe mode a grip above its limit does not slip
  d.KFriction = 0.5;
  d.KFriction0 = 0.6;
  d.KStiff = 1e4;
  d.NForce = 100;
  d.PrevGripState = true;
  d.PrevContactState = true;
  d.GripX = 0;
  d.CurtX = 1;
  d.CurtV = 1;
  d.StartFrc = 0;
  EXPECT_EQ(LineFrictionStep(d), -1e4);
  EXPECT_TRUE(d.fGrip);
  // it decays by one per accepted step, then slips may come again
  for (int i = 0; i < 9; ++i) {
    d.PrevV = d.CurtV;
    LineFrictionAcceptGuarded(d);
  }
  EXPECT_FALSE(d.SafeMode);
  EXPECT_EQ(d.DivergeIndex, 0);
}

TEST(Friction, ThreeDimensionalContactGripsSlipsAndGripsAgain) {
  T3DFrictionForce f;
  f.Init(1e4, 0, 0.5, 0.6);
  TVector3 F{};
  bool grip = false;
  f.Compute(OwnRunData(), {0.1, 0, 0}, {0, 0, 0}, 0.5, 0.6, 100, F, grip);
  EXPECT_TRUE(grip);
  f.RefreshContactState();
  // a small deflection in grip: the spring force
  f.Compute(OwnRunData(), {0.1, 0, 0}, {0.001, 0.002, 0}, 0.5, 0.6, 100, F, grip);
  EXPECT_TRUE(grip);
  EXPECT_NEAR(F.x, -10, 1e-12);
  EXPECT_NEAR(F.y, -20, 1e-12);
  // beyond N f0: slip against the velocity with N f
  f.Compute(OwnRunData(), {0.3, 0.4, 0}, {0.01, 0.002, 0}, 0.5, 0.6, 100, F, grip);
  EXPECT_FALSE(grip);
  EXPECT_NEAR(F.x, -30, 1e-12);
  EXPECT_NEAR(F.y, -40, 1e-12);
  f.RefreshContactState();
  // the velocity reverses: grip from the last force
  f.Compute(OwnRunData(), {-0.3, -0.4, 0}, {0.02, 0.002, 0}, 0.5, 0.6, 100, F, grip);
  EXPECT_TRUE(grip);
  EXPECT_NEAR(F.x, -30, 1e-12);
  EXPECT_NEAR(F.y, -40, 1e-12);
}

TEST(Friction, ThreeDimensionalGripAtRestKeepsItsForce) {
  // the sliding force has no direction below |v| = 1e-30: a contact at rest
  // holds its grip force instead of slipping with zero force
  T3DFrictionForce f;
  f.Init(1e4, 0, 0.5, 0.6);
  TVector3 F{};
  bool grip = false;
  f.Compute(OwnRunData(), {0, 0, 0}, {0, 0, 0}, 0.5, 0.6, 100, F, grip);
  f.RefreshContactState();
  f.Compute(OwnRunData(), {0, 0, 0}, {0.001, 0, 0}, 0.5, 0.6, 100, F, grip);
  EXPECT_TRUE(grip);
  EXPECT_NEAR(F.x, -10, 1e-12);
  f.Compute(OwnRunData(), {1e-31, 0, 0}, {0.001, 0, 0}, 0.5, 0.6, 100, F, grip);
  EXPECT_TRUE(grip);
  EXPECT_NEAR(F.x, -10, 1e-12);
}

TEST(Friction, PlaneBlockUnderARotatingPushPassesGripAndSlipWithoutChatter) {
  // a unit mass on a plane, pushed by a force that grows past the grip limit
  T3DFrictionForce f;
  f.Init(1e6, 2e3, 0.3, 0.5);
  const double h = 1e-5, N = g;
  TVector3 R{}, V{};
  bool prevGrip = true;
  int changes = 0;
  for (int i = 0; i < 60000; ++i) {
    const double t = i * h;
    const double push = 8.0 * t;  // passes N mu0 = 4.9 at t = 0.61 s
    const TVector3 P{push * std::cos(t), push * std::sin(t), 0};
    TVector3 F{};
    bool grip = false;
    f.Compute(OwnRunData(), V, R, 0.3, 0.5, N, F, grip);
    V = {V.x + h * (P.x + F.x), V.y + h * (P.y + F.y), 0};
    R = {R.x + h * V.x, R.y + h * V.y, 0};
    f.RefreshContactState();
    if (i > 0 && grip != prevGrip) ++changes;
    prevGrip = grip;
  }
  EXPECT_EQ(changes, 0);  // still gripping at 0.6 s
  EXPECT_TRUE(prevGrip);
  for (int i = 60000; i < 100000; ++i) {
    const double t = i * h;
    const double push = 8.0 * t;
    const TVector3 P{push * std::cos(t), push * std::sin(t), 0};
    TVector3 F{};
    bool grip = false;
    f.Compute(OwnRunData(), V, R, 0.3, 0.5, N, F, grip);
    V = {V.x + h * (P.x + F.x), V.y + h * (P.y + F.y), 0};
    R = {R.x + h * V.x, R.y + h * V.y, 0};
    f.RefreshContactState();
    if (grip != prevGrip) ++changes;
    prevGrip = grip;
  }
  EXPECT_EQ(changes, 1);  // one change to slip, none back
  EXPECT_FALSE(prevGrip);
}

TEST(Friction, IntermediateBodyRelaxesToTheSlidingDeflection) {
  // sliding at constant velocity: the body between slider and contact comes
  // to rest at the deflection N f / k that carries the sliding force
  T3DComboFrictionForce c;
  c.Init(1e4, 10, 0.5, 0.6);
  OwnRunData().Laws.CurrentStepSize = 1e-3;
  const TVector3 V{1, 0, 0};
  TVector3 R{}, F{};
  bool grip = false;
  c.Compute(OwnRunData(), V, R, 0.5, 0.6, 100, F, grip);
  EXPECT_TRUE(grip);
  EXPECT_NEAR(F.x, -10, 1e-12);
  c.RefreshContactState();
  R = {0.01, 0, 0};
  c.Compute(OwnRunData(), V, R, 0.5, 0.6, 100, F, grip);
  EXPECT_FALSE(grip);  // -110 beyond N f0 = 60
  EXPECT_NEAR(F.x, -50, 1e-12);
  c.RefreshContactState();
  for (int i = 0; i < 300; ++i) {
    R.x += OwnRunData().Laws.CurrentStepSize * V.x;
    c.Compute(OwnRunData(), V, R, 0.5, 0.6, 100, F, grip);
    ASSERT_FALSE(grip) << i;
    ASSERT_LT(c.Iterations, 21) << i;  // Newton converged
    c.RefreshContactState();
  }
  EXPECT_NEAR(F.x, -50, 1e-9);
  EXPECT_NEAR(c.rBody0.x, 100 * 0.5 / 1e4, 1e-9);
  EXPECT_NEAR(c.vBody0.x, 0, 1e-6);
  EXPECT_NEAR(c.rBody0.y, 0, 1e-15);
  // a reversal grips again where the body stands
  c.Compute(OwnRunData(), {-1, 0, 0}, R, 0.5, 0.6, 100, F, grip);
  EXPECT_TRUE(grip);
  EXPECT_NEAR(c.Data.GripR.x, R.x - 0.005, 1e-6);
  ResetLawContext();
}

TEST(Friction, ServiceObjectsAreNumberedAndNotMixed) {
  ServiceFrictionForces().clear();
  EXPECT_EQ(AddFrictionForce(0.5, 0.6, 1e4, 0, 0), 1);
  EXPECT_EQ(AddFrictionForce(0.5, 0.6, 1e4, 0, 1), 2);
  EXPECT_EQ(AddFrictionForce(0.5, 0.6, 1e4, 0, 2), -1);
  EXPECT_EQ(GetFrictionForce(1, 100, 0, 1), 0);  // onset
  EXPECT_EQ(GetFrictionForce(3, 100, 0, 1), 0);
  // the index of a three-dimensional object names no line contact
  EXPECT_EQ(GetFrictionForce(2, 100, 0.5, 1), 0);
  const double V[3] = {0.1, 0, 0}, R[3] = {0, 0, 0};
  double F[3] = {9, 9, 9};
  bool grip = true;
  Get3DFrictionForce(1, 0.5, 0.6, 100, V, R, F, &grip);
  EXPECT_EQ(F[0], 0);
  EXPECT_FALSE(grip);
  Get3DFrictionForce(2, 0.5, 0.6, 100, V, R, F, &grip);
  EXPECT_TRUE(grip);
  ServiceFrictionForces().clear();
}

}  // namespace
}  // namespace qw
