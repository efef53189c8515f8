// Runs end where they are asked to and say so when they cannot: the end time
// reached exactly with every method at long output steps, the rows at the
// output times, a fixed step beyond its stability reported as the step's
// failure, and a step that falls below its minimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// one body on a slider along x on a linear spring of free length 0 from the origin
std::string Oscillator(double m, double k, double x0) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Mass\"; \n  m=" + Num(m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(x0) + "; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=" + Num(k) + "; l0=0; d=0; q=0; w=0; a=0; \nwith end;\n";
}

struct TMethod {
  const char* name;
  int32_t method;
};
const TMethod kMethods[] = {{"park", imPark}, {"gear", imGear}, {"bdf", imBDF}, {"abm", imABM}, {"runge_kutta", imRungeKutta}};

// a row the run wrote: its time and the state the results were computed at
struct TRow {
  double t, x, v;
};

class RunEnd : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && !OwnRunData().State.SimSubsystems.empty())
        rows.push_back({CurrentTime, OwnRunData().State.SubsystemAsSim(1)->X(1), OwnRunData().State.SubsystemAsSim(1)->V(1)});
    };
  }
  void TearDown() override {
    integration::Services().RunEventListener = nullptr;
    ModelRunTest::TearDown();
  }
  // the shell's loop: intervals counted from the reached time, the last one ends on the end time
  int32_t ShellRun(double end, double outputStep, int32_t method) {
    rows.clear();
    OwnRunData().State.IntegrationMethod = method;
    IntegrationSettings.EndTime = end;
    IntegrationSettings.OutputStep = outputStep;
    TakeProgramSettings(OwnRunData().Settings);
    if (IntegrBegin(OwnRunData(), 1) == 0) {
      double ht = 0.0;
      while (IntegrationSettings.EndTime - ht > 1e-6 * IntegrationSettings.OutputStep && OwnRunData().State.SimStatus == 0) {
        double target = ht + IntegrationSettings.OutputStep;
        if (std::fabs(target - IntegrationSettings.EndTime) < 1e-6 * IntegrationSettings.OutputStep) target = IntegrationSettings.EndTime;
        double clock = RunClockSeconds();
        if (IntegrRun(OwnRunData(), 1, clock, target) != 0 || OwnRunData().Values.StopRequested) break;
        ht = target;
      }
    }
    reached = CurrentTime;
    return IntegrEnd(OwnRunData(), 1, false);
  }
  std::vector<TRow> rows;
};

// every method ends its run on the end time, at the state of that time: long
// output steps, an end time that is no multiple of the output step, and a
// fixed step that does not divide the interval (it once stopped 4e-5 s short
// and counted that as reached)
TEST_F(RunEnd, EveryMethodEndsOnTheEndTimeAtItsState) {
  const double m = 1.0, k = 10.0, x0 = 0.1, omega = std::sqrt(k / m);
  struct TCase {
    double end, outputStep, fixedStep, parkMaxStep;
  };
  // Park's largest step above the last interval's length, too
  const TCase cases[] = {{5.0, 5.0, 0.00499996, 1e-3}, {5.0, 2.5, 1e-3, 1e-3}, {5.0, 1.0, 0.0031, 1e-3},
                         {1.05, 0.1, 1e-3, 1e-3}, {1.05, 0.1, 1e-3, 0.1}};
  for (const TMethod& c : kMethods) {
    for (const TCase& r : cases) {
      SCOPED_TRACE(std::string(c.name) + " end " + Num(r.end) + " output step " + Num(r.outputStep) + " largest Park step " +
                   Num(r.parkMaxStep));
      ASSERT_TRUE(OpenModel(Oscillator(m, k, x0))) << Log();
      ReadRunSettings("error = 1e-8;");
      IntegrationSettings.FixedStep = r.fixedStep;
      SolverSettings.parkmaxstep = r.parkMaxStep;
      ASSERT_EQ(ShellRun(r.end, r.outputStep, c.method), 0) << Log();
      EXPECT_NEAR(reached, r.end, 1e-9 * r.end);
      ASSERT_FALSE(rows.empty());
      EXPECT_NEAR(rows.back().t, r.end, 1e-9 * r.end);
      // the last row is the state at the end time
      EXPECT_NEAR(rows.back().x, x0 * std::cos(omega * r.end), 2e-5);
      EXPECT_NEAR(rows.back().v, -x0 * omega * std::sin(omega * r.end), 2e-5 * omega);
      MainObject().FreeObject(OwnRunData());
    }
  }
}

// Park's steps grow up to its largest step while they stay on the output times:
// the last interval, shorter than the output step, ends on the end time too
TEST_F(RunEnd, ParksLargeStepsEndOnAnEndTimeBetweenOutputTimes) {
  for (const double end : {1.05, 1.03}) {
    for (const double largest : {0.1, 0.05, 0.025}) {
      SCOPED_TRACE("end " + Num(end) + " largest step " + Num(largest));
      ASSERT_TRUE(OpenModel(Oscillator(1.0, 1.0, 0.1))) << Log();
      ReadRunSettings("error = 1e-3;");
      SolverSettings.parkmaxstep = largest;
      ASSERT_EQ(ShellRun(end, 0.1, imPark), 0) << Log();
      EXPECT_NEAR(reached, end, 1e-9);
      ASSERT_FALSE(rows.empty());
      EXPECT_NEAR(rows.back().t, end, 1e-9);
      EXPECT_NEAR(rows.back().x, 0.1 * std::cos(end), 1e-3);
      MainObject().FreeObject(OwnRunData());
    }
  }
}

// the rows of every method are at the output times and hold the motion there:
// BDF and ABM step past them, and their own polynomials give the state between
TEST_F(RunEnd, EveryRowIsAtItsOutputTimeWithTheMotionThere) {
  const double m = 1.5, k = 60.0, x0 = 0.2, omega = std::sqrt(k / m), h = 0.01, end = 2.0;
  for (const TMethod& c : kMethods) {
    for (const double tol : {1e-6, 1e-9}) {
      SCOPED_TRACE(std::string(c.name) + " tolerance " + Num(tol));
      ASSERT_TRUE(OpenModel(Oscillator(m, k, x0))) << Log();
      ReadRunSettings("error = " + Num(tol) + ";");
      IntegrationSettings.FixedStep = 1e-3;
      ASSERT_EQ(ShellRun(end, h, c.method), 0) << Log();
      // the initial row and one at every output time
      ASSERT_EQ(rows.size(), 201u);
      double worst = 0.0;
      for (size_t i = 0; i < rows.size(); ++i) {
        const double t = h * static_cast<double>(i);
        ASSERT_NEAR(rows[i].t, t, 1e-9) << "row " << i;
        worst = std::max({worst, std::fabs(rows[i].x - x0 * std::cos(omega * t)),
                          std::fabs(rows[i].v + x0 * omega * std::sin(omega * t)) / omega});
      }
      // Park's steps stay at its largest step, whose own truncation bounds it (about 1e-5)
      const double bound = c.method == imPark || c.method == imGear ? 1e-4 : c.method == imRungeKutta ? 1e-8 : 300 * tol;
      EXPECT_LT(worst, bound);
      MainObject().FreeObject(OwnRunData());
    }
  }
}

// a fixed step beyond the stability of Runge-Kutta: the run stops with the
// step's failure, not with a mass matrix that its overflowing state broke
TEST_F(RunEnd, RungeKuttaBeyondItsStabilitySaysTheStepFailed) {
  const std::string models[] = {Oscillator(1.0, 1e4, 0.1), Oscillator(1e-3, 100.0, 1.0)};
  for (const std::string& text : models) {
    log.clear();
    ASSERT_TRUE(OpenModel(text)) << Log();
    IntegrationSettings.FixedStep = 0.05;
    EXPECT_EQ(ShellRun(20.0, 0.1, imRungeKutta), ssNoConvergence) << Log();
    EXPECT_LT(reached, 20.0);
    EXPECT_EQ(Count("The integration step failed (Runge-Kutta at t = "), 1) << Log();
    EXPECT_EQ(Count("a smaller step is needed"), 1) << Log();
    EXPECT_EQ(Count("not positive definite"), 0) << Log();
    MainObject().FreeObject(OwnRunData());
  }
}

// a step that falls below its minimum says so
TEST_F(RunEnd, AStepBelowItsMinimumSaysTheStepBecameTooSmall) {
  for (const TMethod& c : {kMethods[0], kMethods[2]}) {
    SCOPED_TRACE(c.name);
    log.clear();
    ASSERT_TRUE(OpenModel(Oscillator(1.0, 1e4, 0.1))) << Log();
    ReadRunSettings("error = 1e-10;");
    SolverSettings.bdfminstep = 0.05;
    SolverSettings.parkminstep = 0.01;
    EXPECT_EQ(ShellRun(1.0, 0.1, c.method), ssStepBelowMinimum) << Log();
    EXPECT_EQ(Count("The integration step became too small"), 1) << Log();
    EXPECT_EQ(Count("could not be solved"), 0) << Log();
    MainObject().FreeObject(OwnRunData());
  }
}

// the main object's step is the step the method takes now
TEST_F(RunEnd, TheStepSizeIsTheMethodsPresentStep) {
  for (const TMethod& c : kMethods) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenModel(Oscillator(1.0, 10.0, 0.1))) << Log();
    ReadRunSettings("error = 1e-6;");
    IntegrationSettings.FixedStep = 2e-3;
    std::vector<double> steps;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 50 && CurrentTime > 0.0) steps.push_back(MainObject().StepSize(OwnRunData()));
    };
    ASSERT_EQ(ShellRun(1.0, 0.1, c.method), 0) << Log();
    ASSERT_EQ(steps.size(), 10u);
    for (const double h : steps) {
      EXPECT_GT(h, 1e-7);
      EXPECT_LE(h, 0.1 + 1e-12);
    }
    if (c.method == imRungeKutta) {
      EXPECT_EQ(steps.back(), 2e-3);
    }
    // the multistep methods have grown their steps above the fixed step
    if (c.method == imBDF || c.method == imABM) {
      EXPECT_GT(steps.back(), 2e-3);
    }
    MainObject().FreeObject(OwnRunData());
  }
}
}  // namespace QW_UNIT
}  // namespace qw::testing_sim
