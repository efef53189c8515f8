// Fixed steps end every output interval on its output time, in the steps the
// interval holds: the time of a fixed step carries the rounding of every step
// added to it (some 1e-11 s after a few hundred thousand steps), and a fixed
// step that does not divide the output step leaves a remainder; either is
// closed in the interval, never left for ever. A run that does not end is
// stopped by a bound on its steps, not by a clock. The oracle: a pendulum at
// a small swing, the small-angle motion with its first amplitude correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/integration/pendulum_model.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using namespace pendulum;

struct TRow {
  double t, x, v;
};

struct TCase {
  int32_t method;
  double step, outputStep, end;
  // the steps of every interval: the whole steps, and one for a remainder above the slack
  int64_t stepsPerInterval;
};

class FixedStepEnd : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty()) return;
      // a run past its bound stops as a task library stops it
      if (code == 140) stepTimes.push_back(CurrentTime);
      if (code == 140 && ++steps > bound) OwnRunData().Values.ErrorRequest = erStopRun;
      if (code == 50) rows.push_back({CurrentTime, OwnRunData().State.SubsystemAsSim(1)->X(1), OwnRunData().State.SubsystemAsSim(1)->V(1)});
    };
  }
  void TearDown() override {
    integration::Services().RunEventListener = nullptr;
    ModelRunTest::TearDown();
  }
  // the case run as the shell runs it from the program's defaults; every row at its
  // output time holds the pendulum's motion there
  void RunCase(const TCase& c) {
    const int64_t intervals = std::llround(c.end / c.outputStep);
    SCOPED_TRACE("method " + std::to_string(c.method) + " step " + Num(c.step) + " output step " + Num(c.outputStep) +
                 " end " + Num(c.end));
    ASSERT_TRUE(OpenModel(Pendulum())) << Log();
    IntegrationSettings.FixedStep = c.step;
    // Park and Gear at a constant step: their largest
    SolverSettings.parkvarstep = false;
    SolverSettings.parkmaxstep = c.step;
    rows.clear();
    steps = 0;
    // the steps the intervals hold, one more in each, and Park's start-up
    bound = intervals * (c.stepsPerInterval + 1) + 8;
    ASSERT_EQ(Run(c.end, c.outputStep, c.method), 0) << Log();
    // the last interval ends on the end time
    EXPECT_EQ(reached, std::min(static_cast<double>(intervals) * c.outputStep, c.end));
    if (c.method == imRungeKutta) {
      EXPECT_EQ(steps, intervals * c.stepsPerInterval);
    } else {
      // the start-up's substeps count too
      EXPECT_LE(steps, intervals * c.stepsPerInterval + 2 * SolverSettings.parkstartdiscr);
    }
    // the initial row and one at each output time, on it
    ASSERT_EQ(static_cast<int64_t>(rows.size()), intervals + 1);
    double worst = 0.0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const double t = std::min(static_cast<double>(i) * c.outputStep, c.end);
      ASSERT_EQ(rows[i].t, t) << "row " << i;
      worst = std::max({worst, std::fabs(rows[i].x - Angle(t)), std::fabs(rows[i].v - Rate(t)) / kOmega});
    }
    // Runge-Kutta's truncation is far below it; Park's corrector stops within the run's
    // tolerance (1e-3 by default), here within a thousandth of the swing
    EXPECT_LT(worst, (c.method == imRungeKutta ? 1e-6 : 1e-3) * kSwing);
    MainObject().FreeObject(OwnRunData());
  }
  int64_t steps = 0, bound = 0;
  std::vector<TRow> rows;
  // the times at which an accepted step was heard
  std::vector<double> stepTimes;
};

// Runge-Kutta at fixed steps of 1e-4 down to 1e-6 s and output steps of 0.01,
// 0.001 and 0.025 s: every interval in its whole steps, ending on its output time
TEST_F(FixedStepEnd, RungeKuttaEndsEveryIntervalOnItsOutputTime) {
  for (const double step : {1e-4, 2e-5, 1e-5, 1e-6})
    for (const double outputStep : {0.01, 0.001, 0.025})
      RunCase({imRungeKutta, step, outputStep, 0.05, std::llround(outputStep / step)});
}

// the rounding of the times: 288 000 steps of 1e-6 s stood 1e-12 s short of an
// output time, a skipped remainder above the slack of 1e-12 s, and the run went
// on for ever; 4.27e5 steps of 1e-5 s stood 1e-11 s short
TEST_F(FixedStepEnd, RungeKuttaClosesTheRoundingOfItsTimes) {
  RunCase({imRungeKutta, 1e-6, 0.001, 0.3, 1000});
  RunCase({imRungeKutta, 1e-5, 0.01, 4.3, 1000});
}

// a step that does not divide the output step: a third of 1e-4 s typed to eight
// digits leaves 1e-10 s after 300 steps, above the slack of 3.3e-11 s and once
// skipped for ever; one more step of its own closes each interval
TEST_F(FixedStepEnd, RungeKuttaStepsTheRemainderOfAStepThatDoesNotDivideTheOutputStep) {
  RunCase({imRungeKutta, 3.3333333e-5, 0.01, 0.05, 301});
  // 100 steps that leave 1e-12 s, within the slack of 1e-11 s: the last one ends on the output time
  RunCase({imRungeKutta, (0.01 - 1e-12) / 100.0, 0.01, 0.05, 100});
}

// a fixed step within the rounding of the time cannot end an interval: the run
// stops at once and says so (it was skipped at every step, for ever)
TEST_F(FixedStepEnd, AFixedStepWithinTheRoundingOfTheTimeSaysSo) {
  ASSERT_TRUE(OpenModel(Pendulum())) << Log();
  IntegrationSettings.FixedStep = 1e-12;
  bound = 100;
  EXPECT_EQ(Run(0.05, 0.01, imRungeKutta), ssStepBelowMinimum) << Log();
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(reached, 0.0);
  EXPECT_EQ(Count("The integration step became too small"), 1) << Log();
  EXPECT_EQ(Count("the fixed step 1e-12 s is within the rounding of the time (1e-11 s)"), 1) << Log();
}

// Park and Gear at a constant step: an interval that the rounding left short
// halved the step to close it, and the step never grew again (three times the
// steps of the run and still going)
TEST_F(FixedStepEnd, ParkAndGearAtAConstantStepKeepTheirStep) {
  for (const int32_t method : {imPark, imGear}) RunCase({method, 1e-6, 0.001, 0.3, 1000});
}

// the element-by-element method at a constant step, as Park: it kept its own
// time, which the snapping onto the output time never reached, so that the
// rounding of a few hundred thousand steps halved its step for good; and it
// took its slack before halving the step, so that a step that does not divide
// the output step ended the run past the output time
TEST_F(FixedStepEnd, TheElementByElementMethodAtAConstantStepEndsOnItsOutputTimes) {
  RunCase({imParallelPark, 1e-6, 0.001, 0.3, 1000});
  RunCase({imParallelPark, 3.3333333e-5, 0.01, 0.05, 301});
}

// every accepted step is heard once, at its own time: the last substep of
// Park's start-up was heard twice, by the start-up and by the run driver
TEST_F(FixedStepEnd, EveryAcceptedStepIsHeardOnceAtItsTime) {
  for (const int32_t method : {imPark, imGear}) {
    SCOPED_TRACE("method " + std::to_string(method));
    ASSERT_TRUE(OpenModel(Pendulum())) << Log();
    bound = 1000000;
    steps = 0;
    stepTimes.clear();
    acceptedSteps = rejectedSteps = 0;
    ASSERT_EQ(Run(0.05, 0.01, method), 0) << Log();
    ASSERT_EQ(rejectedSteps, 0);
    EXPECT_EQ(static_cast<int64_t>(stepTimes.size()), acceptedSteps);
    ASSERT_GT(stepTimes.size(), 10u);
    EXPECT_GT(stepTimes.front(), 0.0);
    for (size_t i = 1; i < stepTimes.size(); ++i) EXPECT_LT(stepTimes[i - 1], stepTimes[i]) << "step " << i;
    EXPECT_EQ(stepTimes.back(), reached);
    MainObject().FreeObject(OwnRunData());
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
