// The fixed-step Runge-Kutta method on a pendulum link, whether the force
// elements' Jacobian option is on or off: the angle follows the pendulum's
// equation integrated here on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/control_file.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/control_subject.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kMass = 1.0, kCentre = 0.05, kIzz = 0.03, kG = 9.81, kAngle0 = -60.0;

// q'' = -m g rc cos q / (Izz + m rc^2), by classic Runge-Kutta at a fine step
double PendulumAngle(double end) {
  const double k = kMass * kG * kCentre / (kIzz + kMass * kCentre * kCentre);
  auto acc = [k](double q) { return -k * std::cos(q); };
  double q = kAngle0 * M_PI / 180.0, v = 0.0;
  const int n = 600000;
  const double h = end / n;
  for (int i = 0; i < n; ++i) {
    const double a1 = acc(q), q2 = q + 0.5 * h * v, v2 = v + 0.5 * h * a1;
    const double a2 = acc(q2), q3 = q + 0.5 * h * v2, v3 = v + 0.5 * h * a2;
    const double a3 = acc(q3), q4 = q + h * v3, v4 = v + h * a3;
    const double a4 = acc(q4);
    q += h / 6.0 * (v + 2 * v2 + 2 * v3 + v4);
    v += h / 6.0 * (a1 + 2 * a2 + 2 * a3 + a4);
  }
  return q;
}

class RungeKuttaRun : public JacobianRunTest {
 protected:
  static std::string Text() {
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
           "with body1; name=\"L1\"; \n  m=" + Num(kMass) + "; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=" +
           Num(kIzz) + "; rcx=" + Num(kCentre) + "; rcy=0; rcz=0; \n"
           "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"L1\"; \n"
           "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(kAngle0) + "; \nwith end;\n";
  }
  // RK4 at the given step from the opened model's start, output by output up to
  // the end time, as the shell's loop runs it (the run is left for IntegrEnd);
  // false when the run did not begin
  bool RunOutputs(double end, double outputStep, double step) {
    OwnRunData().State.IntegrationMethod = imRungeKutta;
    IntegrationSettings.FixedStep = step;
    IntegrationSettings.EndTime = end;
    IntegrationSettings.OutputStep = outputStep;
    TakeProgramSettings(OwnRunData().Settings);
    if (IntegrBegin(OwnRunData(), 1) != 0) return false;
    const int outputs = static_cast<int>(std::lround(end / outputStep));
    for (int i = 1; i <= outputs && OwnRunData().State.SimStatus == 0; ++i) {
      double clock = RunClockSeconds();
      if (IntegrRun(OwnRunData(), 1, clock, i * outputStep) != 0 || OwnRunData().Values.StopRequested) break;
    }
    return true;
  }
  // the angle of the link at the end of a run of the given step; blocksInRun
  // tells whether the force elements were asked for blocks at any output
  double AngleAfter(double end, double outputStep, double step) {
    EXPECT_TRUE(OpenModel(Text())) << Log();
    blocksInRun = false;
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && CurrentTime > 0.0) blocksInRun = blocksInRun || RunOfThread().Settings.Integration.Jacobian;
    };
    double q = NAN;
    if (RunOutputs(end, outputStep, step) && OwnRunData().State.SimStatus == 0 && std::fabs(CurrentTime - end) < 1e-9)
      q = OwnRunData().State.SubsystemAsSim(1)->X(1);
    evaluations = OwnRunData().Values.EvaluationCount;
    IntegrEnd(OwnRunData(), 1, false);
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return q;
  }
  bool blocksInRun = true;
  int32_t evaluations = 0;  // of the last run
};

TEST_P(RungeKuttaRun, APendulumFollowsItsEquationWithTheJacobianOptionOnOrOff) {
  const double want = PendulumAngle(0.6);
  for (const double step : {1e-4, 1e-3}) {
    SCOPED_TRACE("step " + Num(step));
    EXPECT_NEAR(AngleAfter(0.6, 0.01, step), want, 1e-6);
    // the run has the control file's "jacobian" off: the force elements hand no blocks to it
    EXPECT_FALSE(blocksInRun);
  }
}

// a step ends on the output time: a fixed step longer than the output interval is cut there,
// and the run is the one at the output interval (four evaluations a step either way); an output
// step that is a multiple of the fixed step takes whole steps in it
TEST_P(RungeKuttaRun, AFixedStepLongerThanTheOutputIntervalEndsOnEachOutputTime) {
  const double want = PendulumAngle(0.2);
  const double atOutput = AngleAfter(0.2, 0.01, 0.01);
  const int32_t evaluationsAtOutput = evaluations;
  EXPECT_NEAR(AngleAfter(0.2, 0.01, 0.02), atOutput, 1e-12);
  EXPECT_EQ(evaluations, evaluationsAtOutput);
  // the whole steps of 0.02 in outputs of 0.04: half the evaluations of the steps, a coarser step's error
  const double whole = AngleAfter(0.2, 0.04, 0.02);
  const int32_t stepEvaluations = evaluationsAtOutput - evaluations;
  EXPECT_EQ(stepEvaluations, 4 * 10);
  EXPECT_GT(std::fabs(whole - want), std::fabs(atOutput - want));
  EXPECT_NEAR(whole, want, 1e-4);
}

// the run has "jacobian" off for itself only: the user's setting is back after
// the run, in the control file written then, and after a start that fails
// (which no IntegrEnd follows), for the next opening and the next run
TEST_P(RungeKuttaRun, TheRunTurnsTheJacobianOffForItselfOnly) {
  const std::string line = "  jacobian = true;\r\n";
  EXPECT_FALSE(std::isnan(AngleAfter(0.1, 0.01, 1e-3)));
  EXPECT_FALSE(blocksInRun);
  EXPECT_EQ(IntegrationSettings.Jacobian, GetParam());
  const test::TempDir dir("qw_rk_jacobian");
  TControlFileSubject subject;
  ASSERT_TRUE(SaveControlFile(OwnRunData(), dir.File("last.icf"), subject));
  EXPECT_EQ(test::ReadFile(dir.File("last.icf")).find(line) != std::string::npos, GetParam());
  // a start that fails after the setting went off: a method without a step routine
  ASSERT_TRUE(OpenModel(Text())) << Log();
  OwnRunData().State.IntegrationMethod = 7;
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_NE(IntegrBegin(OwnRunData(), 1), 0);
  EXPECT_EQ(IntegrationSettings.Jacobian, GetParam());
  EXPECT_EQ(OwnRunData().Settings.Integration.Jacobian, GetParam());
  OwnRunData().State.SimStatus = 0;
  MainObject().FreeObject(OwnRunData());
  EXPECT_EQ(IntegrationSettings.Jacobian, GetParam());
  // and the next run of the next opening starts from it
  EXPECT_FALSE(std::isnan(AngleAfter(0.1, 0.01, 1e-3)));
  EXPECT_FALSE(blocksInRun);
  EXPECT_EQ(IntegrationSettings.Jacobian, GetParam());
}

// the user procedure of a task library: the events it heard, and the accepted step it stops the run at
std::vector<int32_t> gUserEvents;
int gStopAtStep = 0;
void RecordUserEvent(double*, double*, double*, int32_t isubs, int32_t event, int32_t* whatDo) {
  if (isubs != 1) return;
  gUserEvents.push_back(event);
  if (event == 140 && gStopAtStep > 0 && std::count(gUserEvents.begin(), gUserEvents.end(), 140) == gStopAtStep)
    *whatDo = erStopRun;
}

// a subsystem whose task library has a user procedure hears the run's events: the start, each
// evaluation's forces, each accepted step, each output, the end; its answer stops the run
TEST_P(RungeKuttaRun, ATaskLibrarysUserProcedureHearsEveryStepAndCanStopTheRun) {
  for (const int stopAt : {0, 4}) {
    SCOPED_TRACE("stop at step " + std::to_string(stopAt));
    ASSERT_TRUE(OpenModel(Text())) << Log();
    gUserEvents.clear();
    gStopAtStep = stopAt;
    OwnRunData().State.SubsystemAsSim(1)->ssAllProc.DoUser = RecordUserEvent;
    std::vector<int32_t> heard;
    integration::Services().RunEventListener = [&heard](int32_t code) { heard.push_back(code); };
    int32_t status = -1, steps = 0;
    RunOutputs(0.1, 0.01, 0.01);
    const int32_t evaluations = OwnRunData().Values.EvaluationCount;
    steps = static_cast<int32_t>(std::count(gUserEvents.begin(), gUserEvents.end(), 140));
    status = OwnRunData().State.SimStatus;
    IntegrEnd(OwnRunData(), 1, false);
    integration::Services().RunEventListener = nullptr;
    // (the closing of the model is an event of its own)
    const std::vector<int32_t> run = gUserEvents;
    MainObject().FreeObject(OwnRunData());
    gUserEvents = run;
    ASSERT_GE(gUserEvents.size(), 4u);
    EXPECT_EQ(gUserEvents[0], 30);
    EXPECT_EQ(gUserEvents[1], 31);
    EXPECT_EQ(gUserEvents.back(), 40);
    EXPECT_EQ(steps, stopAt > 0 ? stopAt : 10);
    EXPECT_EQ(status, stopAt > 0 ? ssLibraryStop : 0);
    // the initial state's row and each output's
    EXPECT_EQ(std::count(gUserEvents.begin(), gUserEvents.end(), 50), stopAt > 0 ? stopAt : 11);
    // the forces of every evaluation
    EXPECT_GE(std::count(gUserEvents.begin(), gUserEvents.end(), 190), evaluations);
    EXPECT_EQ(evaluations, 1 + 4 * steps);
    // the listener hears what the run tells the libraries, in the same order
    std::vector<int32_t> told;
    for (int32_t e : gUserEvents)
      if (e != 190 && e != 191) told.push_back(e);
    EXPECT_EQ(heard, told);
  }
  gStopAtStep = 0;
}

QW_RUN_JACOBIAN_OFF_AND_ON(RungeKuttaRun);

}  // namespace
}  // namespace qw::testing_sim
