// Park's and Gear's methods and fixed-step Runge-Kutta on analytic problems:
// measured orders of convergence, the harmonic oscillator and the pendulum at
// the default settings, the start-up, the step floors, the history re-spacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "integration/run_object.h"
#include "integration/runge_kutta.h"
#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "tests/integration/integration_test_util.h"

namespace qw::testing_integration {
namespace {

using std::numbers::pi;

class ParkSteps : public IntegrationTest {
 protected:
  // the error at t = 4 of x'' = -x, x(0) = 1, with fixed steps h
  double FixedStepError(int32_t method, double h) {
    OwnRunData().Trees.SimTreeList.clear();
    OwnRunData().State.SimSubsystems.clear();
    subsystems.clear();
    ResetParkValues();
    MakeTree({1});
    Oscillator(1.0);
    newton = true;
    OwnRunData().State.SimStatus = 0;
    CurrentTime = 0.0;
    OwnRunData().Settings.Solver.parkvarstep = false;
    OwnRunData().Settings.Solver.parkmaxstep = h;
    OwnRunData().Settings.Solver.parkmaxiter = 10;
    OwnRunData().Settings.Solver.parkmaxiterconst = 10;
    Sub().X(1) = 1.0;
    Sub().V(1) = 0.0;
    Tree().h_[0] = h;
    Tree().IntegrBegin = true;
    StepTo(4.0, method);
    EXPECT_EQ(OwnRunData().State.SimStatus, 0);
    EXPECT_NEAR(CurrentTime, 4.0, 1e-9);
    return std::fabs(Sub().X(1) - std::cos(CurrentTime));
  }
};

TEST_F(ParkSteps, ParkAndGearConvergeWithOrderTwo) {
  for (int32_t method : {imPark, imGear}) {
    const double e1 = FixedStepError(method, 0.04), e2 = FixedStepError(method, 0.02), e3 = FixedStepError(method, 0.01);
    EXPECT_NEAR(std::log2(e1 / e2), 2.0, 0.2) << method << ": " << e1 << " " << e2;
    EXPECT_NEAR(std::log2(e2 / e3), 2.0, 0.2) << method << ": " << e2 << " " << e3;
  }
}

TEST_F(ParkSteps, RungeKuttaConvergesWithOrderFour) {
  MakeTree({1});
  Oscillator(1.0);
  double errors[3];
  const double steps[3] = {0.2, 0.1, 0.05};
  for (int i = 0; i < 3; ++i) {
    Sub().X(1) = 1.0;
    Sub().V(1) = 0.0;
    RungeKutta4Integrate(OwnRunData(), Tree(), 1, 0.0, 4.0, steps[i]);
    ASSERT_EQ(OwnRunData().State.SimStatus, 0);
    EXPECT_NEAR(CurrentTime, 4.0, 1e-12);
    errors[i] = std::fabs(Sub().X(1) - std::cos(4.0));
  }
  EXPECT_NEAR(std::log2(errors[0] / errors[1]), 4.0, 0.2);
  EXPECT_NEAR(std::log2(errors[1] / errors[2]), 4.0, 0.2);
}

TEST_F(ParkSteps, RungeKuttaStepsAndRemainder) {
  MakeTree({2});
  problem.acc = [](double, const double*, const double*, double* a, double*, double*) { a[0] = a[1] = 0.0; };
  struct Case {
    double T1, H;
    int evaluations;
  };
  // an exact multiple leaves a remainder of about zero, which is skipped; an interval of more than
  // half a step but less than a whole one is one step of the interval, not a step past it and back
  double latest = 0.0;
  onEvaluation = [&latest] { latest = std::max(latest, CurrentTime); };
  for (const Case& c : {Case{1.0, 0.25, 16}, Case{1.0, 0.3, 16}, Case{0.1, 0.3, 4}, Case{1.0, 0.0, 4},
                        Case{0.7, 1.0, 4}, Case{1.0, 0.6, 8}, Case{1.0, 0.4, 12}}) {
    evaluations = 0;
    latest = 0.0;
    Sub().X(1) = 0.0;
    Sub().V(1) = 1.0;
    RungeKutta4Integrate(OwnRunData(), Tree(), 1, 0.0, c.T1, c.H);
    EXPECT_EQ(evaluations, c.evaluations) << c.T1 << " " << c.H;
    EXPECT_LE(latest, c.T1) << c.T1 << " " << c.H;
    EXPECT_DOUBLE_EQ(CurrentTime, c.T1);
    // uniform motion is exact
    EXPECT_NEAR(Sub().X(1), c.T1, 1e-14);
    EXPECT_EQ(OwnRunData().State.Alpha, 1.0);
  }
  // backwards
  Sub().X(1) = 0.0;
  RungeKutta4Integrate(OwnRunData(), Tree(), 1, 1.0, 0.0, 0.25);
  EXPECT_DOUBLE_EQ(CurrentTime, 0.0);
  EXPECT_NEAR(Sub().X(1), -1.0, 1e-14);
  onEvaluation = nullptr;
}

TEST_F(ParkSteps, RungeKuttaKeepsItsSumsWhenTheRightHandSideOverwritesDx) {
  MakeTree({1});
  Oscillator(1.0);
  // a constrained right-hand side writes its corrections into dx[1] and dx[2]
  onEvaluation = [this] {
    Sub().IntegrSet.dx[0][0] = 123.0;
    Sub().IntegrSet.dx[1][0] = -77.0;
  };
  Sub().X(1) = 1.0;
  RungeKutta4Integrate(OwnRunData(), Tree(), 1, 0.0, 1.0, 0.01);
  EXPECT_NEAR(Sub().X(1), std::cos(1.0), 1e-9);
  EXPECT_NEAR(Sub().V(1), -std::sin(1.0), 1e-9);
}

TEST_F(ParkSteps, StartUpAtDefaultSettingsTakesNoRejection) {
  MakeTree({1});
  Oscillator(2.0 * pi);
  Sub().X(1) = 1.0;
  OwnRunData().Settings.Integration.OutputStep = 0.01;
  Tree().h_[0] = OwnRunData().Settings.Integration.OutputStep;
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  EXPECT_EQ(OwnRunData().Park.RejectedSteps, 0);
  EXPECT_EQ(OwnRunData().Park.AcceptedSteps, 4);
  EXPECT_FALSE(Tree().IntegrBegin);
  // two steps of the clamped step, and a history spaced by it
  EXPECT_DOUBLE_EQ(Tree().h_[0], 0.001);
  EXPECT_NEAR(CurrentTime, 0.002, 1e-15);
  const auto& w = Sub().IntegrSet.w_;
  EXPECT_EQ(w[2][0][0], 1.0);
  EXPECT_NEAR(w[1][0][0], std::cos(2.0 * pi * 0.001), 1e-4);
  EXPECT_EQ(w[0][0][0], Sub().X(1));
  // the step ends of all substeps but the last
  EXPECT_EQ(Sub().stepEnds, 3);
}

TEST_F(ParkSteps, StartUpStepEventsSeeTheStateAtTheirTime) {
  // x'' = 0 from x = 0, v = 1: the state at time t is x = t, v = 1 exactly
  MakeTree({1});
  problem.acc = [](double, const double*, const double*, double* a, double*, double*) { a[0] = 0.0; };
  Sub().X(1) = 0.0;
  Sub().V(1) = 1.0;
  OwnRunData().Settings.Integration.OutputStep = 0.01;
  Tree().h_[0] = OwnRunData().Settings.Integration.OutputStep;
  struct Seen {
    double t, x, v;
  };
  std::vector<Seen> seen;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 140) seen.push_back({CurrentTime, Sub().X(1), Sub().V(1)});
  };
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  // the last substep's end and event are the run driver's, as every step's
  ASSERT_EQ(seen.size(), static_cast<size_t>(2 * OwnRunData().Settings.Solver.parkstartdiscr - 1));
  const double hE = Tree().h_[0] / OwnRunData().Settings.Solver.parkstartdiscr;
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_NEAR(seen[k].t, static_cast<double>(k + 1) * hE, 1e-15) << k;
    EXPECT_NEAR(seen[k].x, seen[k].t, 1e-15) << k;
    EXPECT_NEAR(seen[k].v, 1.0, 1e-15) << k;
  }
}

TEST_F(ParkSteps, StartUpWithoutSubstepsKeepsTheStateAsHistory) {
  MakeTree({1});
  Oscillator(1.0);
  Sub().X(1) = 0.5;
  Sub().V(1) = 0.25;
  OwnRunData().Settings.Solver.parkstartdiscr = 0;
  Tree().h_[0] = 0.001;
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  EXPECT_EQ(CurrentTime, 0.0);
  EXPECT_FALSE(Tree().IntegrBegin);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Sub().IntegrSet.w_[k][0][0], 0.5) << k;
    EXPECT_EQ(Sub().IntegrSet.w_[k][1][0], 0.25) << k;
  }
}

TEST_F(ParkSteps, OscillatorFollowsTheCosineAtTheDefaultTolerance) {
  for (int32_t method : {imPark, imGear}) {
    OwnRunData().Trees.SimTreeList.clear();
    OwnRunData().State.SimSubsystems.clear();
    subsystems.clear();
    MakeTree({1});
    ResetParkValues();
    SolverSettings = {};
    Oscillator(2.0 * pi);
    CurrentTime = 0.0;
    OwnRunData().Settings.Integration.OutputStep = 0.01;
    Sub().X(1) = 1.0;
    Tree().h_[0] = OwnRunData().Settings.Integration.OutputStep;
    double worst = 0.0;
    while (CurrentTime < 2.0 && OwnRunData().State.SimStatus == 0) {
      ParkStep(OwnRunData(), Tree(), 1, method);
      worst = std::max(worst, std::fabs(Sub().X(1) - std::cos(2.0 * pi * CurrentTime)));
    }
    ASSERT_EQ(OwnRunData().State.SimStatus, 0) << method;
    EXPECT_LT(worst, OwnRunData().Settings.Integration.Error) << method;
  }
}

TEST_F(ParkSteps, PendulumKeepsItsEnergyOverTenPeriods) {
  const double g = 9.81, L = 1.0, theta0 = pi / 2.0;
  // the period of a pendulum released at 90 degrees
  const double period = 4.0 * std::sqrt(L / g) * std::comp_ellint_1(std::sin(theta0 / 2.0));
  MakeTree({1});
  Pendulum(g / L);
  Sub().X(1) = theta0;
  OwnRunData().Settings.Integration.OutputStep = 0.01;
  Tree().h_[0] = OwnRunData().Settings.Integration.OutputStep;
  auto energy = [&] { return 0.5 * Sub().V(1) * Sub().V(1) - g / L * std::cos(Sub().X(1)); };
  const double E0 = energy();
  double drift = 0.0;
  // the turning points come once per half period: count the sign changes of the velocity
  int turns = 0;
  double lastTurn = 0.0, previousV = 0.0;
  while (CurrentTime < 10.0 * period && OwnRunData().State.SimStatus == 0) {
    ParkStep(OwnRunData(), Tree(), 1, imPark);
    drift = std::max(drift, std::fabs(energy() - E0) / (g / L));
    const double v = Sub().V(1);
    if (previousV > 0.0 && v <= 0.0) {
      ++turns;
      lastTurn = CurrentTime;
    }
    previousV = v;
  }
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  EXPECT_LT(drift, OwnRunData().Settings.Integration.Error);
  // the tenth return to the starting side at ten periods
  EXPECT_EQ(turns, 10);
  EXPECT_NEAR(lastTurn, 10.0 * period, 0.01 * period);
}

TEST_F(ParkSteps, SmallErrorsDoubleTheStepAndKeepTheHistorySpaced) {
  MakeTree({1});
  Oscillator(1.0);
  Sub().X(1) = 1.0;
  OwnRunData().Settings.Solver.parkmaxstep = 0.05;
  OwnRunData().Settings.Integration.OutputStep = 1.0;
  Tree().h_[0] = 1e-4;
  int doublings = 0;
  double previous = Tree().h_[0], worst = 0.0;
  int sinceDoubling = 100;
  while (CurrentTime < 3.0 && OwnRunData().State.SimStatus == 0) {
    ParkStep(OwnRunData(), Tree(), 1, imPark);
    ++sinceDoubling;
    if (Tree().h_[0] > previous) {
      ++doublings;
      // never twice in a row
      EXPECT_GT(sinceDoubling, 1);
      sinceDoubling = 0;
    }
    previous = Tree().h_[0];
    worst = std::max(worst, std::fabs(Sub().X(1) - std::cos(CurrentTime)));
  }
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  EXPECT_GE(doublings, 4);
  EXPECT_LT(worst, OwnRunData().Settings.Integration.Error);
}

TEST_F(ParkSteps, ErrorHalvingEndsAtTheStepFloor) {
  MakeTree({1});
  // smooth through the start-up, then an acceleration no step can follow
  int sign = 1;
  problem.acc = [this, &sign](double, const double*, const double*, double* a, double*, double*) {
    a[0] = Tree().IntegrBegin ? 0.0 : (sign = -sign) * 1e15;
  };
  OwnRunData().Settings.Solver.parkminstep = 1e-6;
  OwnRunData().Settings.Integration.OutputStep = 0.01;
  Tree().h_[0] = OwnRunData().Settings.Integration.OutputStep;
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  EXPECT_EQ(OwnRunData().State.SimStatus, ssStepBelowMinimum);
  EXPECT_GT(Tree().h_[0], OwnRunData().Settings.Solver.parkminstep);
  EXPECT_LT(OwnRunData().Park.RejectedSteps, 20);
}

TEST_F(ParkSteps, OneCorrectorIterationWithParkmaxiterOne) {
  // with the force blocks in the step matrix ("jacobian" on) one evaluation a step;
  // without them the first step at a new size adds the evaluation that checks that
  // the corrector contracts
  for (const bool blocks : {true, false}) {
    SCOPED_TRACE(blocks);
    OwnRunData().Trees.SimTreeList.clear();
    OwnRunData().State.SimSubsystems.clear();
    subsystems.clear();
    ResetParkValues();
    MakeTree({1});
    Oscillator(1.0);
    OwnRunData().Settings.Integration.Jacobian = newton = blocks;
    CurrentTime = 0.0;
    Sub().X(1) = 1.0;
    Tree().h_[0] = 0.001;
    Tree().IntegrBegin = true;
    ParkStep(OwnRunData(), Tree(), 1, imPark);
    ASSERT_FALSE(Tree().IntegrBegin);
    for (int step = 0; step < 5; ++step) {
      evaluations = 0;
      ParkStep(OwnRunData(), Tree(), 1, imPark);
      EXPECT_EQ(evaluations, !blocks && Tree().StepsCount == 1 ? 2 : 1) << step;
      EXPECT_EQ(Tree().fMethod, 1);
    }
  }
  OwnRunData().Settings.Integration.Jacobian = false;
}

// a stiff spring taken explicitly (no force blocks in the step matrix): the
// corrector's check halves every step it does not contract on, and the step is
// not doubled back up to one that failed it, so the explicit step stays stable
// and the oscillator's energy does not grow
TEST_F(ParkSteps, AStiffForceTakenExplicitlyKeepsTheStepWhereTheCorrectorContracts) {
  const double omega = 1e4;
  MakeTree({1});
  Oscillator(omega);
  newton = false;
  Sub().X(1) = 1e-3;
  Tree().h_[0] = 0.001;
  const double e0 = 0.5 * omega * omega * 1e-6;
  double worstGrowth = 0.0, largestMainStep = 0.0;
  while (CurrentTime < 0.05 && OwnRunData().State.SimStatus == 0) {
    const bool main = !Tree().IntegrBegin;
    ParkStep(OwnRunData(), Tree(), 1, imPark);
    if (main) largestMainStep = std::max(largestMainStep, OwnRunData().Park.ParkStepSize);
    const double e = 0.5 * Sub().V(1) * Sub().V(1) + 0.5 * omega * omega * Sub().X(1) * Sub().X(1);
    worstGrowth = std::max(worstGrowth, e / e0 - 1.0);
  }
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  // where the check passes the contraction (0.6 h omega)^2 is at most one half
  EXPECT_LE(std::pow(0.6 * largestMainStep * omega, 2), 0.5);
  EXPECT_LT(worstGrowth, 1e-2);
}

// a corrector that does not converge at its second iteration while the run may
// keep its decomposition: the first time the step is tried again on a fresh
// Jacobian, the second time at half the step, with the history re-spaced to
// it, after which the oscillator goes on along its cosine
TEST_F(ParkSteps, ACorrectorThatDivergesTwiceHalvesTheStepAndItsHistory) {
  struct TKeepingObject : TRunObject {
    bool CanKeepDecomposition() const override { return true; }
    void SetShouldRefreshJacobian() override { ++refreshes; }
    void ResetDecompositionCount() override { ++resets; }
    int refreshes = 0, resets = 0;
  } object;
  integration::Services().RunObject = [&object] { return &object; };
  MakeTree({1});
  newton = true;
  // from t = 0.5 on, one step's second iterations move away twice (its first ones far enough to iterate again)
  int diverged = 0;
  double halvedAt = -1.0;
  problem.acc = [&](double t, const double* x, const double*, double* a, double* k, double*) {
    a[0] = -x[0];
    k[0] = 1.0;
    if (Tree().IntegrBegin || t < 0.5 || diverged >= 2) return;
    if (OwnRunData().Park.IterationCount == 1) a[0] += 1e3;
    if (OwnRunData().Park.IterationCount == 2) {
      a[0] += 3e3;
      if (++diverged == 2) halvedAt = t;
    }
  };
  OwnRunData().Settings.Solver.parkmaxiter = 3;
  OwnRunData().Settings.Solver.parkminiter = 2;
  OwnRunData().Settings.Integration.OutputStep = 0.01;
  Sub().X(1) = 1.0;
  Tree().h_[0] = 0.001;
  double worst = 0.0, stepAfter = 0.0;
  while (CurrentTime < 2.0 && OwnRunData().State.SimStatus == 0) {
    const int before = diverged;
    ParkStep(OwnRunData(), Tree(), 1, imPark);
    if (before < 2 && diverged == 2) stepAfter = OwnRunData().Park.ParkStepSize;
    worst = std::max(worst, std::fabs(Sub().X(1) - std::cos(CurrentTime)));
  }
  integration::Services().RunObject = nullptr;
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  ASSERT_EQ(diverged, 2);
  EXPECT_GT(halvedAt, 0.5);
  EXPECT_EQ(object.refreshes, 1);
  // the step that failed twice is taken at half the step
  EXPECT_DOUBLE_EQ(stepAfter, 0.0005);
  EXPECT_LT(worst, 1e-5);
}

TEST_F(ParkSteps, ConstantStepWithoutConvergenceEndsWithStatus) {
  MakeTree({1});
  Oscillator(1.0);
  Sub().X(1) = 1.0;
  Tree().h_[0] = 0.001;
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  // the corrector's correction never shrinks
  problem.acc = [](double, const double* x, const double*, double* a, double*, double*) { a[0] = 1e9 * (1.0 + x[0]); };
  OwnRunData().Settings.Solver.parkvarstep = false;
  OwnRunData().Settings.Solver.parkmaxiter = 100;
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  EXPECT_EQ(OwnRunData().State.SimStatus, ssNoConvergence);
  EXPECT_EQ(OwnRunData().Park.IterationCount, OwnRunData().Settings.Solver.parkmaxiterconst + 1);
}

TEST_F(ParkSteps, HalveHistoryInterpolatesAQuadraticExactly) {
  MakeTree({1});
  // y = 3 t^2 - t + 2 at t = 0, -h, -2h
  const double h = 0.1;
  auto y = [](double t) { return 3.0 * t * t - t + 2.0; };
  auto& w = Sub().IntegrSet.w_;
  for (int k = 0; k < 3; ++k) {
    w[k][0][0] = y(-k * h);
    w[k][1][0] = 10.0 * y(-k * h);
  }
  HalveHistory(OwnRunData(), Tree());
  EXPECT_DOUBLE_EQ(w[0][0][0], y(0.0));
  EXPECT_NEAR(w[1][0][0], y(-h / 2.0), 1e-14);
  EXPECT_DOUBLE_EQ(w[2][0][0], y(-h));
  EXPECT_NEAR(w[1][1][0], 10.0 * y(-h / 2.0), 1e-13);
}

TEST_F(ParkSteps, ErrorNormsFindTheirPlace) {
  MakeTree({2, 3});
  Sub(1).IntegrSet.dx[0] = {0.1, -0.2};
  Sub(2).IntegrSet.dx[0] = {0.05, -0.7, 0.7};
  EXPECT_DOUBLE_EQ(MaxErrorNorm(OwnRunData(), Tree()), 0.7);
  EXPECT_EQ(OwnRunData().Park.MaxErrorSubsystem, 2);
  EXPECT_EQ(OwnRunData().Park.MaxErrorCoordinate, 2);
  Sub(1).IntegrSet.pred_[0] = {1.0, 1.0};
  Sub(1).IntegrSet.f_corr[1] = {1.0, 4.0};
  EXPECT_DOUBLE_EQ(PredictionError(OwnRunData(), Tree()), 3.0);
  EXPECT_EQ(OwnRunData().Park.MaxErrorSubsystem, 1);
  EXPECT_EQ(OwnRunData().Park.MaxErrorCoordinate, 2);
}

// more subsystems than a view of the tree holds in itself: every one is stepped and
// counted in the norms, the last ones too
TEST_F(ParkSteps, EverySubsystemOfALargeTreeIsStepped) {
  MakeTree({1, 1, 1, 1, 1, 1});
  // subsystem i: x'' = -x with x(0) = i, so x = i cos t
  Oscillator(1.0);
  for (int i = 1; i <= 6; ++i) Sub(i).X(1) = i;
  OwnRunData().Settings.Solver.parkvarstep = false;
  OwnRunData().Settings.Solver.parkmaxstep = 0.01;
  OwnRunData().Settings.Solver.parkmaxiter = 10;
  OwnRunData().Settings.Solver.parkmaxiterconst = 10;
  Tree().h_[0] = 0.01;
  Tree().IntegrBegin = true;
  StepTo(1.0, imPark);
  ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(Sub(i).X(1), i * std::cos(CurrentTime), 1e-4 * i) << i;
  // the largest correction in the sixth subsystem is found there
  for (int i = 1; i <= 6; ++i) Sub(i).IntegrSet.dx[0] = {0.1 * i};
  EXPECT_DOUBLE_EQ(MaxErrorNorm(OwnRunData(), Tree()), 0.6);
  EXPECT_EQ(OwnRunData().Park.MaxErrorSubsystem, 6);
}

// each predictor level extrapolates the polynomial of its degree from the history
// exactly, and the velocity formula differentiates a quadratic exactly: the values
// the first evaluation of a main step sees, against the polynomial at t0 + h
TEST_F(ParkSteps, EachPredictorLevelExtrapolatesItsPolynomial) {
  struct Case {
    const char* name;
    int32_t method;
    uint8_t level;
    double c2, c3;  // y = 1 + 2 t + c2 t^2 + c3 t^3
    bool velocity;   // the velocity's formula is exact for this polynomial
  };
  const double h = 1e-3;
  for (const Case& c : {Case{"high", imPark, ppHigh, -3.0, 5.0, false}, Case{"medium", imPark, ppMedium, -3.0, 0.0, true},
                        Case{"low", imPark, ppLow, 0.0, 0.0, true}, Case{"gear", imGear, ppMedium, -3.0, 0.0, true}}) {
    SCOPED_TRACE(c.name);
    OwnRunData().Trees.SimTreeList.clear();
    OwnRunData().State.SimSubsystems.clear();
    subsystems.clear();
    ResetParkValues();
    MakeTree({1});
    problem.acc = [](double, const double*, const double*, double* a, double*, double*) { a[0] = 0.0; };
    auto y = [&c](double t) { return 1.0 + 2.0 * t + c.c2 * t * t + c.c3 * t * t * t; };
    auto dy = [&c](double t) { return 2.0 + 2.0 * c.c2 * t + 3.0 * c.c3 * t * t; };
    auto& w = Sub().IntegrSet.w_;
    for (int k = 0; k < 4; ++k) {
      w[static_cast<size_t>(k)][0][0] = y(-k * h);
      w[static_cast<size_t>(k)][1][0] = dy(-k * h);
    }
    Sub().X(1) = y(0.0);
    Sub().V(1) = dy(0.0);
    OwnRunData().Settings.Solver.parkpredict = c.level;
    Tree().IntegrBegin = false;
    Tree().StepsCount = 1;
    Tree().h_[0] = h;
    CurrentTime = 0.0;
    double P1 = 0.0, P2 = 0.0, ref = 0.0;
    int seen = 0;
    onEvaluation = [&] {
      if (seen++ > 0) return;
      P1 = Sub().IntegrSet.pred_[0][0];
      P2 = Sub().IntegrSet.pred_[1][0];
      ref = Sub().IntegrSet.f_corr[1][0];
    };
    ParkStep(OwnRunData(), Tree(), 1, c.method);
    onEvaluation = nullptr;
    ASSERT_GE(seen, 1);
    EXPECT_NEAR(P1, y(h), 1e-13);
    if (c.velocity) {
      EXPECT_NEAR(P2, dy(h), 1e-9);
    }
    // the error estimate's reference: the quadratic prediction, which misses a cubic by its third difference
    EXPECT_NEAR(P1 - ref, c.method == imPark ? 6.0 * c.c3 * h * h * h : 0.0, 1e-13);
  }
}

// the corrector's norm runs over every subsystem of the tree and keeps the
// first place of the largest correction; the corrections are added to the
// predicted coordinates and velocities
TEST_F(ParkSteps, TheCorrectorsNormFindsItsPlaceAcrossSubsystems) {
  MakeTree({2, 3});
  // a main step
  Tree().IntegrBegin = false;
  Tree().StepsCount = 10;
  Tree().h_[0] = 1e-3;
  OwnRunData().Settings.Solver.parkvarstep = false;
  OwnRunData().Settings.Solver.parkmaxiter = 5;
  OwnRunData().Settings.Solver.parkmaxiterconst = 1;
  const std::vector<std::vector<double>> corrections = {{0.1, -0.2}, {0.05, -0.7, 0.7}};
  std::vector<std::vector<double>> predicted;
  OwnRunData().RightHandSide = [&](TRunData&, TTreeInfo&, double, TRightHandSideMethod) {
    ++evaluations;
    if (predicted.empty())
      for (int i = 1; i <= 2; ++i) predicted.push_back(Sub(i).IntegrSet.pred_[0]);
    for (int i = 1; i <= 2; ++i) Sub(i).IntegrSet.dx[0] = corrections[static_cast<size_t>(i - 1)];
  };
  ParkStep(OwnRunData(), Tree(), 1, imPark);
  // two iterations, then more than parkmaxiterconst at a constant step
  EXPECT_EQ(OwnRunData().State.SimStatus, ssNoConvergence);
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(OwnRunData().Park.MaxErrorSubsystem, 2);
  EXPECT_EQ(OwnRunData().Park.MaxErrorCoordinate, 2);
  const double alpha = OwnRunData().State.Alpha;
  EXPECT_DOUBLE_EQ(alpha, 0.6e-3);
  for (int i = 1; i <= 2; ++i)
    for (size_t j = 0; j < corrections[static_cast<size_t>(i - 1)].size(); ++j) {
      const double d = corrections[static_cast<size_t>(i - 1)][j];
      EXPECT_DOUBLE_EQ(Sub(i).IntegrSet.pred_[0][j], predicted[static_cast<size_t>(i - 1)][j] + d + d) << i << " " << j;
    }
}

TEST_F(ParkSteps, InitialRightHandSideLeavesTheAccelerations) {
  MakeTree({1});
  Oscillator(3.0);
  Sub().X(1) = 2.0;
  OwnRunData().Settings.Integration.Jacobian = true;
  OwnRunData().Values.ComputeCutReactions = false;
  bool sawInitial = false;
  onEvaluation = [&] { sawInitial = OwnRunData().Park.InitialEvaluation && !OwnRunData().Settings.Integration.Jacobian && OwnRunData().Values.ComputeCutReactions; };
  ComputeInitialRightHandSide(OwnRunData());
  EXPECT_TRUE(sawInitial);
  EXPECT_DOUBLE_EQ(Sub().IntegrSet.dx[2][0], -18.0);
  EXPECT_EQ(OwnRunData().Values.ConstraintLevels, 3);
  EXPECT_TRUE(OwnRunData().Settings.Integration.Jacobian);
  EXPECT_FALSE(OwnRunData().Values.ComputeCutReactions);
  EXPECT_FALSE(OwnRunData().Park.InitialEvaluation);
}

}  // namespace
}  // namespace qw::testing_integration
