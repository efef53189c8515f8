// Park and Gear at a largest step that does not divide the output step: an
// interval the steps did not fill was closed by halving the step onto its
// output time, and no doubled step divided the next interval, so the step
// stayed near 1e-11 s and the run crawled (151 steps reached 0.0100000029 s).
// The run keeps to its output times at the largest step that the output step
// holds a whole number of. A run that does not end is stopped by a bound on
// its steps, not by a clock; the oracle is the pendulum's closed-form motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "integration/control_file.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/control_subject.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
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
  // the largest step of the run, and the one a control file read on an output time sets (0: none)
  double largest, lowered;
  bool variable;
};

std::string CaseName(const TCase& c) {
  return std::string(c.method == imGear ? "gear" : "park") + " largest step " + Num(c.largest) +
         (c.lowered > 0.0 ? " lowered to " + Num(c.lowered) : std::string()) +
         (c.variable ? " variable" : " constant") + " step";
}

constexpr double kOutputStep = 0.01, kEnd = 0.1;
constexpr int32_t kIntervals = 10, kLoweredAfter = 3;

// the whole steps an interval needs at a step
int64_t StepsOfInterval(double step) { return static_cast<int64_t>(std::ceil(kOutputStep / step)); }

class ParkStepFit : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TRunData& run = OwnRunData();
      if (run.State.SimSubsystems.empty()) return;
      if (code == 140) {
        smallest = std::min(smallest, run.Park.ParkStepSize);
        // a run past its bound stops as a task library stops it
        if (++steps > bound) run.Values.ErrorRequest = erStopRun;
      }
      if (code == 50) rows.push_back({CurrentTime, run.State.SubsystemAsSim(1)->X(1), run.State.SubsystemAsSim(1)->V(1)});
    };
  }
  void TearDown() override {
    integration::Services().RunEventListener = nullptr;
    ModelRunTest::TearDown();
  }
  // the case run from the program's defaults to 0.1 s with an output step of
  // 0.01 s, as the shell runs it (a lowered largest step read from a control
  // file while the run stands on an output time): it reaches its end time in
  // at most three times the steps its intervals need at the largest step,
  // never below half of it, and every row holds the closed-form motion
  void RunCase(const TCase& c) {
    SCOPED_TRACE(CaseName(c));
    ASSERT_TRUE(OpenModel(Pendulum())) << Log();
    SolverSettings.parkvarstep = c.variable;
    SolverSettings.parkmaxstep = c.largest;
    rows.clear();
    steps = 0;
    smallest = HUGE_VAL;
    // three times over, and a start-up at each largest step
    const int32_t first = c.lowered > 0.0 ? kLoweredAfter : kIntervals;
    bound = 3 * (first * StepsOfInterval(c.largest) +
                 (kIntervals - first) * (c.lowered > 0.0 ? StepsOfInterval(c.lowered) : 0)) +
            4 * SolverSettings.parkstartdiscr;
    ASSERT_EQ(Begin(kEnd, kOutputStep, c.method), 0) << Log();
    double smallestBefore = HUGE_VAL;
    for (int32_t i = 1; i <= kIntervals && OwnRunData().State.SimStatus == 0; ++i) {
      if (i == first + 1) {
        smallestBefore = smallest;
        smallest = HUGE_VAL;
        const std::string file = ModelFolder() + "/lowered.icf";
        test::WriteFile(file, "icf\r\nwith solvers;\r\n  parkmaxstep=" + Num(c.lowered) + ";\r\nwith end;\r\n");
        TControlFileSubject subject;
        ReadControlFile(OwnRunData(), file, false, false, subject);
        ASSERT_EQ(OwnRunData().Settings.Solver.parkmaxstep, c.lowered);
      }
      double clock = RunClockSeconds();
      if (IntegrRun(OwnRunData(), 1, clock, i * kOutputStep) != 0 || OwnRunData().Values.StopRequested) break;
    }
    reached = CurrentTime;
    EXPECT_EQ(IntegrEnd(OwnRunData(), 1, false), 0) << Log();
    MainObject().FreeObject(OwnRunData());
    EXPECT_EQ(reached, kEnd);
    EXPECT_LE(steps, bound);
    if (c.lowered > 0.0) {
      EXPECT_GT(smallestBefore, 0.5 * c.largest);
      EXPECT_GT(smallest, 0.5 * c.lowered);
    } else {
      EXPECT_GT(smallest, 0.5 * c.largest);
    }
    // the initial row and one at each output time, on it
    ASSERT_EQ(static_cast<int64_t>(rows.size()), kIntervals + 1);
    double worst = 0.0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const double t = static_cast<double>(i) * kOutputStep;
      ASSERT_EQ(rows[i].t, t) << "row " << i;
      worst = std::max({worst, std::fabs(rows[i].x - Angle(t)), std::fabs(rows[i].v - Rate(t)) / kOmega});
    }
    // Park's corrector stops within the run's tolerance (1e-3 by default), here
    // within a thousandth of the swing; the truncation at 3e-3 s is below it
    EXPECT_LT(worst, 1e-3 * kSwing);
  }
  int64_t steps = 0, bound = 0;
  double smallest = HUGE_VAL;
  std::vector<TRow> rows;
};

// largest steps of 3e-3 s (4 steps to an interval) and a third of 1e-4 s typed
// to eight digits (300 steps leave 1e-10 s of 0.01 s: 301), by Park and by
// Gear, at a variable and at a constant step
TEST_F(ParkStepFit, ALargestStepThatDoesNotDivideTheOutputStepKeepsItsSize) {
  for (const int32_t method : {imPark, imGear})
    for (const double largest : {3e-3, 3.3333333e-5})
      for (const bool variable : {true, false}) RunCase({method, largest, 0.0, variable});
}

// the largest step lowered from 1e-3 s to 3e-4 s, which does not divide the
// output step, while the run stands on 0.03 s: the run takes it up from there
// at 0.01 / 34 s, not at a step halved down to the next output time
TEST_F(ParkStepFit, ALargestStepLoweredOnAnOutputTimeIsTakenUpThere) {
  for (const int32_t method : {imPark, imGear})
    for (const bool variable : {true, false}) RunCase({method, 1e-3, 3e-4, variable});
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
