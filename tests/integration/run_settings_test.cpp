// The settings of a run as the program leaves them: its start-up and the
// opening of a model give the run its method and tolerance, the control
// file's settings reach the run, and the settings outlive the object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "integration/control_file.h"
#include "integration/park_step.h"
#include "integration/run_object.h"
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

namespace qw::testing_sim {
namespace {

// one body on a slider along x, held by a spring and a damper of free length 0
// from the origin, no gravity
std::string DampedSlider(double m, double k, double d, double x0) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Mass\"; \n  m=" + Num(m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; "
         "rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(x0) + "; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=" + Num(k) + "; l0=0; d=" + Num(d) + "; q=0; w=0; a=0; \nwith end;\n";
}

// a link on a revolute joint about z under gravity along -y, from the horizontal
std::string Pendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-9.81; gravityz=0; \n"
         "with body1; name=\"L\"; \n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.5; rcy=0; rcz=0; \n"
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"L\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

class RunSettings : public JacobianRunTest {
 protected:
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
};

// the start-up and the opening leave Park's method at the opening's
// tolerance, and a run with them goes to its end
TEST_P(RunSettings, TheProgramsDefaultsRunAModel) {
  ASSERT_TRUE(OpenModel(Pendulum())) << Log();
  EXPECT_EQ(OwnRunData().State.IntegrationMethod, imPark);
  EXPECT_EQ(IntegrationSettings.Error, 1e-6);
  EXPECT_EQ(IntegrationSettings.Jacobian, GetParam());
  EXPECT_EQ(Run(0.5, 0.01), 0) << Log();
  EXPECT_NEAR(reached, 0.5, 1e-9);
}

// a stiff spring with a strong damper (a time constant of 1 ms, a period of
// 6 ms): the energy only falls and the mass stays between its start and the
// mirror of it
TEST_P(RunSettings, AStiffDampedSliderOnlyLosesEnergy) {
  const double m = 1.0, k = 1e6, d = 2e3, x0 = 0.1;
  ASSERT_TRUE(OpenModel(DampedSlider(m, k, d, x0))) << Log();
  const double e0 = 0.5 * k * x0 * x0;
  double worstGrowth = 0.0, farthest = 0.0, last = e0, xEnd = x0;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 140 || OwnRunData().State.SimSubsystems.empty()) return;
    const double x = S()->X(1), v = S()->V(1);
    const double e = 0.5 * m * v * v + 0.5 * k * x * x;
    worstGrowth = std::max(worstGrowth, (e - last) / e0);
    last = std::min(last, e);
    farthest = std::max(farthest, std::fabs(x));
    xEnd = x;
  };
  EXPECT_EQ(Run(0.2, 0.01), 0) << Log();
  EXPECT_NEAR(reached, 0.2, 1e-9);
  EXPECT_LT(worstGrowth, 1e-4) << "the damped slider gained energy";
  EXPECT_LT(farthest, x0 * (1 + 1e-6));
  // ten time constants of the damper and more: at rest
  EXPECT_LT(std::fabs(xEnd), 10 * IntegrationSettings.Error);
}

// a floor above the step the spring needs: the run stops with status 18 and
// its message says that the step fell below its floor (a hundredth of
// "parkminstep" while the run starts)
TEST_P(RunSettings, AStepBelowItsFloorSaysSo) {
  ASSERT_TRUE(OpenModel(DampedSlider(1.0, 1e8, 0.0, 0.1))) << Log();
  SolverSettings.parkminstep = 1e-4;
  EXPECT_EQ(Run(0.1, 0.01), ssStepBelowMinimum) << Log();
  EXPECT_EQ(Count("fell below its floor 1e-06 s at t = 0 s"), 1) << Log();
}

// the control file's "jacobian" outlives the object: two openings of one
// model make the same steps
TEST_P(RunSettings, TheJacobianSettingOutlivesTheObject) {
  int64_t stepsOf[2], evaluationsOf[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(OpenModel(DampedSlider(1.0, 1e4, 5.0, 0.1))) << Log();
    EXPECT_EQ(IntegrationSettings.Jacobian, GetParam());
    acceptedSteps = evaluations = 0;
    EXPECT_EQ(Run(0.2, 0.01), 0) << Log();
    stepsOf[i] = acceptedSteps;
    evaluationsOf[i] = evaluations;
    MainObject().FreeObject(OwnRunData());
    EXPECT_EQ(IntegrationSettings.Jacobian, GetParam());
  }
  EXPECT_EQ(stepsOf[1], stepsOf[0]);
  EXPECT_EQ(evaluationsOf[1], evaluationsOf[0]);
}

// "real_time_delay", "keep_decomposition" and "keep_decomposition_count" read
// from a control file are what the run uses, and what the writer writes (a
// decomposition is kept for the step matrix of "jacobian")
TEST_P(RunSettings, TheControlFilesRunSettingsReachTheRun) {
  ASSERT_TRUE(OpenModel(DampedSlider(1.0, 1e4, 5.0, 0.1))) << Log();
  const std::string file = ModelFolder() + "/run.icf";
  test::WriteFile(file,
                  "icf\r\nwith integr;\r\n  tout = 0.002;\r\n  step = 0.001;\r\n  error = 1e-6;\r\n"
                  "  method = park;\r\n  jacobian = true;\r\n  real_time_delay=true;\r\n  keep_decomposition=true;\r\n"
                  "  keep_decomposition_count=3;\r\nwith end;\r\n");
  TControlFileSubject subject;
  ReadControlFile(OwnRunData(), file, false, false, subject);
  EXPECT_TRUE(CurrentRunObject().RealTimeDelay());
  EXPECT_TRUE(CurrentRunObject().CanKeepDecomposition());
  EXPECT_EQ(MainObject().KeepDecompositionCount, 3);
  bool kept = false;
  int32_t most = 0;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 140) return;
    kept = kept || MainObject().KeepDecomposition;
    most = std::max(most, MainObject().DecompositionCount);
  };
  // two milliseconds of model time: the run waits for real time no longer than that
  EXPECT_EQ(Run(IntegrationSettings.EndTime, IntegrationSettings.OutputStep), 0) << Log();
  EXPECT_TRUE(kept) << "the run kept no decomposition";
  // a kept decomposition serves three evaluations (a step change sets the count to its end)
  EXPECT_GE(most, 2);
  EXPECT_LE(most, 3);
  // the writer writes the run's own values
  MainObject().RealTimeDelay = false;
  MainObject().KeepDecompositionCount = 7;
  ASSERT_TRUE(SaveControlFile(OwnRunData(), ModelFolder() + "/out.icf", subject));
  const std::string written = test::ReadFile(ModelFolder() + "/out.icf");
  EXPECT_EQ(written.find("real_time_delay"), std::string::npos);
  EXPECT_NE(written.find("  keep_decomposition=true;\r\n"), std::string::npos);
  EXPECT_NE(written.find("  keep_decomposition_count=7;\r\n"), std::string::npos);
}

QW_RUN_JACOBIAN_OFF_AND_ON(RunSettings);

}  // namespace
}  // namespace qw::testing_sim
