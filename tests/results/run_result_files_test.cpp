// Whole runs that record the global variable list: a pendulum run with Park's
// method writes one row per output time; the transposed file, read back
// float by float here, holds the time and each variable at every output time,
// against the closed forms of the pendulum (energies, the joint reaction by
// Newton's law from the equation of motion) and the states the run reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "results/run_result_files.h"
#include "results/variable_list.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"

namespace fs = std::filesystem;

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

// one body on a revolute joint about z, its centre lc along the body's x axis,
// gravity along -y; released from the horizontal
std::string Pendulum(double m, double izz, double lc) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"B\"; \n  m=" +
         Num(m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" + Num(izz) + "; rcx=" + Num(lc) +
         "; rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

// the little-endian floats of a file
std::vector<float> FloatsOf(const std::string& file) {
  const std::string bytes = test::ReadFile(file);
  std::vector<float> f(bytes.size() / 4);
  for (size_t i = 0; i < f.size(); ++i) {
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i * 4 + b])) << (8 * b);
    std::memcpy(&f[i], &u, 4);
  }
  return f;
}

struct Sample {
  double t, q, v;
};

class RecordedRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    InstallRunResultFiles();
    GlobalVariableList().Clear();
    GlobalVariableList().SetFileName(dir.File("run.var"));
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && !OwnRunData().State.SimSubsystems.empty()) outputs.push_back({CurrentTime, S()->X(1), S()->V(1)});
    };
  }
  void TearDown() override {
    GlobalVariableList().Clear();
    GlobalVariableList().SetFileName("");
    ModelRunTest::TearDown();
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TVariableInfo& Add(const std::string& name, int type, int nr, int loctype, int component, int side = 1) {
    auto v = std::make_unique<TVariableInfo>();
    v->v_ident = name;
    v->v_type = type;
    v->v_nr = nr;
    v->v_loctype = loctype;
    v->v_component = component;
    v->v_ActsOnBody = side;
    TVariableInfo& r = *v;
    GlobalVariableList().Pages[0]->AddVariable(std::move(v));
    return r;
  }
  // the shell's loop: begin, one call per output interval, end with the results saved
  int32_t Run(double endTime, double outputStep) {
    IntegrationSettings.EndTime = endTime;
    IntegrationSettings.OutputStep = outputStep;
    TakeProgramSettings(OwnRunData().Settings);
    const int32_t begin = IntegrBegin(OwnRunData(), 1);
    EXPECT_EQ(begin, 0) << Log();
    if (begin == 0)
      for (int32_t i = 1; i * outputStep <= endTime + 1e-12 && OwnRunData().State.SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(OwnRunData(), 1, clock, i * outputStep) != 0 || OwnRunData().Values.StopRequested) break;
      }
    return IntegrEnd(OwnRunData(), 1, true);
  }

  test::TempDir dir{"qwrecorded"};
  std::vector<Sample> outputs;
};

TEST_P(RecordedRun, APendulumRunWritesARowAtEveryOutputTime) {
  const double m = 2.0, izz = 0.05, lc = 0.8, J = izz + m * lc * lc;
  ASSERT_TRUE(OpenModel(Pendulum(m, izz, lc))) << Log();
  Add("q", 0, 1, 0, 0);
  Add("dq", 0, 1, 1, 0);
  Add("E", 4, 1997, 0, 0);
  Add("T", 4, 1998, 0, 0);
  Add("jRF:x", 2, 1, 0, 0, 2);
  Add("jRF:y", 2, 1, 0, 1, 2);
  Add("jRM:z", 2, 1, 1, 2, 2);
  Add("jRF:y body 1", 2, 1, 0, 1, 1);
  TVariableInfo& yc = Add("r:y", 11, 1, 0, 1);
  yc.v_ro = {lc, 0.0, 0.0};
  const int n = 9;

  const double tEnd = 1.0, h = 0.02;
  ASSERT_EQ(Run(tEnd, h), 0) << Log();
  const double tol = RunAccuracy();

  // the description and the transposed rows; no step file is left
  EXPECT_TRUE(fs::exists(dir.File("run.tgr")));
  EXPECT_FALSE(fs::exists(dir.File("run.igr")));
  ASSERT_TRUE(fs::exists(dir.File("run.sgr")));
  const std::vector<float> f = FloatsOf(dir.File("run.sgr"));
  ASSERT_EQ(f.size() % (n + 1), 0u);
  const size_t R = f.size() / (n + 1);
  // the initial state, then every output time the run reported
  ASSERT_EQ(R, outputs.size());
  ASSERT_EQ(R, 51u);
  auto col = [&](int k, size_t r) { return static_cast<double>(f[static_cast<size_t>(k) * R + r]); };
  for (size_t r = 0; r < R; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const double t = col(0, r), q = col(1, r), v = col(2, r);
    EXPECT_EQ(f[r], static_cast<float>(outputs[r].t));
    EXPECT_NEAR(t, h * static_cast<double>(r), 1e-6);
    // the state the run reported at that output time
    EXPECT_EQ(f[R + r], static_cast<float>(outputs[r].q));
    EXPECT_EQ(f[2 * R + r], static_cast<float>(outputs[r].v));
    // energies: kinetic and potential closed forms; the total stays at its start
    const double kinetic = 0.5 * J * v * v, potential = m * kG * lc * std::sin(q);
    EXPECT_NEAR(col(4, r), kinetic, 1e-5 * (1 + kinetic));
    EXPECT_NEAR(col(3, r), kinetic + potential, 1e-5 * (1 + kinetic));
    EXPECT_NEAR(col(3, r), 0.0, tol * m * kG * lc);
    // the joint's force on the body by Newton's law: m a_c = F + m g
    const double eps = -m * kG * lc * std::cos(q) / J;
    const double ax = -lc * eps * std::sin(q) - lc * v * v * std::cos(q);
    const double ay = lc * eps * std::cos(q) - lc * v * v * std::sin(q);
    EXPECT_NEAR(col(5, r), m * ax, 1e-4 * m * kG);
    EXPECT_NEAR(col(6, r), m * ay + m * kG, 1e-4 * m * kG);
    // a revolute joint about z carries no moment about z
    EXPECT_NEAR(col(7, r), 0.0, 1e-4 * m * kG * lc);
    // the ground takes the opposite
    EXPECT_EQ(col(8, r), -col(6, r));
    EXPECT_NEAR(col(9, r), lc * std::sin(q), 1e-6);
  }
  // the pendulum moved: the rows are not all the first one
  EXPECT_LT(col(1, R - 1), -0.5);
}

// the pendulum of Pendulum() released from the horizontal, by classic Runge-Kutta at a
// fine step: its angle at the times 0, h, 2 h, ... up to n h
std::vector<double> PendulumAngles(double m, double izz, double lc, double h, int n) {
  const double k = m * kG * lc / (izz + m * lc * lc);
  auto acc = [k](double q) { return -k * std::cos(q); };
  const int fine = 2000;
  const double dt = h / fine;
  double q = 0.0, v = 0.0;
  std::vector<double> out{q};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < fine; ++j) {
      const double a1 = acc(q), q2 = q + 0.5 * dt * v, v2 = v + 0.5 * dt * a1;
      const double a2 = acc(q2), q3 = q + 0.5 * dt * v2, v3 = v + 0.5 * dt * a2;
      const double a3 = acc(q3), q4 = q + dt * v3, v4 = v + dt * a3;
      const double a4 = acc(q4);
      q += dt / 6.0 * (v + 2 * v2 + 2 * v3 + v4);
      v += dt / 6.0 * (a1 + 2 * a2 + 2 * a3 + a4);
    }
    out.push_back(q);
  }
  return out;
}

// the methods that step past the output times write their rows at them all the
// same: the result file holds the angle of each output time
TEST_P(RecordedRun, MultistepRowsInTheResultFileAreAtTheOutputTimes) {
  const double m = 2.0, izz = 0.05, lc = 0.8, h = 0.01, end = 1.0;
  const std::vector<double> want = PendulumAngles(m, izz, lc, h, 100);
  for (const int32_t method : {imBDF, imABM}) {
    SCOPED_TRACE(method == imBDF ? "bdf" : "abm");
    outputs.clear();
    ASSERT_TRUE(OpenModel(Pendulum(m, izz, lc))) << Log();
    GlobalVariableList().Clear();
    GlobalVariableList().SetFileName(dir.File("run.var"));
    Add("q", 0, 1, 0, 0);
    IntegrationSettings.Error = 1e-8;
    OwnRunData().State.IntegrationMethod = method;
    ASSERT_EQ(Run(end, h), 0) << Log();
    const std::vector<float> f = FloatsOf(dir.File("run.sgr"));
    ASSERT_EQ(f.size(), 2u * 101u);
    for (size_t r = 0; r <= 100; ++r) {
      EXPECT_NEAR(f[r], h * static_cast<double>(r), 1e-6) << "row " << r;
      EXPECT_NEAR(f[101 + r], want[r], 1e-5) << "row " << r;
    }
    MainObject().FreeObject(OwnRunData());
  }
}

// a chain of n bodies, each on a joint of three coordinates (along x, along y,
// about z), the last held to the base by a constant-velocity joint: the
// element-by-element method does not take the loop's cut joint
std::string LargeChain(int n) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";
  for (int i = 1; i <= n; ++i)
    t += "with body1; name=\"B" + std::to_string(i) +
         "\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0.1; rcy=0; rcz=0; \n";
  for (int i = 1; i <= n; ++i)
    t += "with joint1; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" +
         (i == 1 ? std::string("Base0") : "B" + std::to_string(i - 1)) + "\"; bd2=\"B" + std::to_string(i) +
         "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; \n  with et; type=tv; ex=0; ey=1; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; \n";
  return t + "with joint4; name=\"Close\"; type=convel; bd1=\"B" + std::to_string(n) +
         "\"; bd2=\"Base0\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n  with convel;\n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n  e1x=1; e1y=0; e1z=0; e2x=0; e2y=1; e2z=0; \nwith end;\n";
}

// a model above 5000 unknowns runs only with the element-by-element method,
// which does not take this one: the run says so and why and does not start,
// and the result files of the last run stay as they were
TEST_P(RecordedRun, AModelAboveTheGlobalMassMatrixDoesNotStartItsRun) {
  ASSERT_TRUE(OpenModel(LargeChain(1670), "Large")) << Log();
  Add("q", 0, 1, 0, 0);
  const std::vector<std::string> files = {dir.File("run.tgr"), dir.File("run.sgr")};
  for (const std::string& f : files) test::WriteFile(f, "the last run's results");
  IntegrationSettings.EndTime = 0.1;
  IntegrationSettings.OutputStep = 0.01;
  OwnRunData().State.IntegrationMethod = imPark;
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_NE(IntegrBegin(OwnRunData(), 1), 0);
  EXPECT_EQ(IntegrEnd(OwnRunData(), 1, true), 1);
  EXPECT_EQ(Count("The model Large has more than 5000 unknowns"), 1) << Log();
  // the loop's cut joint, wherever the program cuts it
  const std::string kind = GetResText(6503);
  EXPECT_EQ(Count(kind.substr(kind.find("%s") + 2)), 1) << Log();
  EXPECT_EQ(Count("[error]"), 1) << Log();
  // no row, no step
  EXPECT_TRUE(outputs.empty());
  for (const std::string& f : files) EXPECT_EQ(test::ReadFile(f), "the last run's results") << f;
  EXPECT_FALSE(fs::exists(dir.File("run.igr")));
}

TEST_P(RecordedRun, AVariableWhoseElementHasGoneIsReportedAndRecordedAsZero) {
  ASSERT_TRUE(OpenModel(Pendulum(1.0, 0.05, 0.5))) << Log();
  Add("q", 0, 1, 0, 0);
  TVariableInfo& gone = Add("spring force", 8, 1, 0, 0);
  gone.ElementName = "Spring";
  TVariableInfo& far = Add("joint 7", 2, 7, 0, 0);
  ASSERT_EQ(Run(0.1, 0.05), 0) << Log();
  EXPECT_EQ(Count("spring force"), 1) << Log();
  EXPECT_EQ(Count("Spring"), 1) << Log();
  EXPECT_EQ(Count("joint 7"), 1) << Log();
  EXPECT_TRUE(gone.Ignored);
  EXPECT_TRUE(far.Ignored);
  const std::vector<float> f = FloatsOf(dir.File("run.sgr"));
  ASSERT_EQ(f.size(), 4u * 3u);
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(f[2 * 3 + r], 0.0f);
    EXPECT_EQ(f[3 * 3 + r], 0.0f);
  }
  EXPECT_LT(f[3 + 2], 0.0f);
}

TEST_P(RecordedRun, ARunWithoutResultFilesOrWithAnEmptyListWritesNone) {
  ASSERT_TRUE(OpenModel(Pendulum(1.0, 0.05, 0.5))) << Log();
  // an empty list: the run goes and no file is made
  ASSERT_EQ(Run(0.1, 0.05), 0) << Log();
  EXPECT_FALSE(fs::exists(dir.File("run.tgr")));
  EXPECT_FALSE(fs::exists(dir.File("run.sgr")));
  // result files not wanted: none, though the list holds variables
  Add("q", 0, 1, 0, 0);
  ResultFilesWanted = false;
  ASSERT_EQ(Run(0.1, 0.05), 0) << Log();
  ResultFilesWanted = true;
  EXPECT_FALSE(fs::exists(dir.File("run.tgr")));
  // a description that cannot be written: the run does not start
  GlobalVariableList().SetFileName(dir.File("no/such/folder/run.var"));
  IntegrationSettings.EndTime = 0.1;
  IntegrationSettings.OutputStep = 0.05;
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_EQ(IntegrBegin(OwnRunData(), 1), 2);
  IntegrEnd(OwnRunData(), 1, true);
}

QW_RUN_JACOBIAN_OFF_AND_ON(RecordedRun);

}  // namespace
}  // namespace qw::testing_sim
