// What the tolerance of Park's and Gear's methods controls, against the exact
// motion of a spring-mass x(t) = x0 cos(w t): the error of each step, so the
// error of a run is at most the tolerance times its steps and falls as the
// tolerance does; and no step longer than "parkmaxstep", so tolerances looser
// than the error of such a step give the same run, until the largest step is
// raised.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/integration/crank_rocker.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

constexpr double kX0 = 0.1, kOmega = 10.0, kEnd = 1.0, kOutput = 0.01;

// a mass of 1 on a slider along x, a spring of 100 to the ground
std::string SpringMass() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Mass\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=100; l0=0; d=0; q=0; w=0; a=0; \nwith end;\n";
}

std::string CrankRocker() { return CrankRockerElements() + "with end;\n"; }

class ToleranceRun : public ModelRunTest {
 protected:
  struct TResult {
    double error = -1.0;  // the largest |x - x0 cos(w t)| at the output times
    int32_t steps = 0, evaluations = 0;
  };
  TResult RunAt(int32_t method, double tolerance, double maxStep) {
    TResult r;
    IntegrationSettings.Error = tolerance;
    SolverSettings.parkmaxstep = maxStep;
    auto* sub = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().Main.SimSubsystemList.at(0).get());
    if (!sub) return r;
    double error = 0.0;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 50) error = std::max(error, std::fabs(sub->X(1) - kX0 * std::cos(kOmega * CurrentTime)));
    };
    const int32_t status = Run(kEnd, kOutput, method);
    integration::Services().RunEventListener = nullptr;
    EXPECT_EQ(status, 0) << Log();
    EXPECT_NEAR(reached, kEnd, 1e-9);
    r.error = error;
    r.steps = OwnRunData().Park.AcceptedSteps;
    r.evaluations = OwnRunData().Values.EvaluationCount;
    return r;
  }
};

TEST_F(ToleranceRun, ParkAndGearBoundTheErrorOfEachStepUnderTheLargestStep) {
  ASSERT_TRUE(OpenModel(SpringMass())) << Log();
  const double defaultMaxStep = SolverSettings.parkmaxstep;
  ASSERT_EQ(defaultMaxStep, 0.001);
  for (const int32_t method : {imPark, imGear}) {
    SCOPED_TRACE(method);
    // at the default largest step a loose tolerance changes nothing: the step stays at 1 ms
    const TResult loose = RunAt(method, 1e-4, defaultMaxStep);
    const TResult looser = RunAt(method, 1e-3, defaultMaxStep);
    EXPECT_EQ(loose.evaluations, looser.evaluations);
    EXPECT_EQ(loose.error, looser.error);
    EXPECT_NEAR(loose.steps, kEnd / defaultMaxStep, 0.01 * kEnd / defaultMaxStep);
    // below the error of a 1 ms step, the tolerance times the steps bounds the
    // error, which is of that size (the steps' errors added up) and falls with
    // every tenfold tighter tolerance
    double last = loose.error;
    for (const double tolerance : {1e-7, 1e-8, 1e-9, 1e-10}) {
      SCOPED_TRACE(tolerance);
      const TResult r = RunAt(method, tolerance, defaultMaxStep);
      EXPECT_LE(r.error, tolerance * r.steps);
      EXPECT_GE(r.error, 0.05 * tolerance * r.steps);
      EXPECT_LT(r.error, last);
      last = r.error;
    }
    // with the largest step raised to the output interval, the loose tolerance
    // takes longer steps, fewer evaluations, and its error is still bounded by its steps
    const TResult raised = RunAt(method, 1e-4, kOutput);
    EXPECT_LT(raised.evaluations, loose.evaluations / 2);
    EXPECT_LE(raised.error, 1e-4 * raised.steps);
    EXPECT_GT(raised.error, loose.error);
  }
  SolverSettings.parkmaxstep = defaultMaxStep;
}

// a tight tolerance without the force blocks in the step matrix: the first
// steps at each new size check that one corrector iteration contracts, and on
// the loop their corrections are the rounding of its coordinates. Read as a
// divergence, that rounding halved the step and capped it there for the run
// (about 4 us, thirteen thousand evaluations for these 50 ms). The run keeps
// steps of its own size, about as many as with the blocks, and follows
// Runge-Kutta at 10 us
TEST_F(ToleranceRun, RoundingInTheCorrectionsOfALoopIsNoDivergence) {
  auto coordinates = [] {
    std::vector<double> q;
    auto* sub = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().Main.SimSubsystemList.at(0).get());
    for (int32_t i = 1; sub && i <= sub->VarCount(); ++i) q.push_back(sub->X(i));
    return q;
  };
  // the reference: the model folder's control file asks for Runge-Kutta's step of 10 us
  OpenWithControlFile(CrankRocker(), "h=1e-5;");
  ASSERT_EQ(Run(0.05, 0.01, imRungeKutta), 0) << Log();
  const std::vector<double> reference = coordinates();
  ASSERT_FALSE(reference.empty());
  MainObject().FreeObject(OwnRunData());
  int32_t evaluations[2] = {0, 0};
  for (const bool blocks : {true, false}) {
    SCOPED_TRACE(blocks ? "with the force blocks" : "without the force blocks");
    OpenWithControlFile(CrankRocker(), std::string("error=5e-10;") + (blocks ? " jacobian=true;" : " jacobian=false;"));
    ASSERT_EQ(Run(0.05, 0.01, imPark), 0) << Log();
    EXPECT_NEAR(reached, 0.05, 1e-9);
    evaluations[blocks] = OwnRunData().Values.EvaluationCount;
    const std::vector<double> q = coordinates();
    ASSERT_EQ(q.size(), reference.size());
    for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], reference[i], 1e-6) << i;
    MainObject().FreeObject(OwnRunData());
  }
  EXPECT_LT(evaluations[false], 2 * evaluations[true] + 100);
  EXPECT_LT(evaluations[false], 2000);
}

}  // namespace
}  // namespace qw::testing_sim
