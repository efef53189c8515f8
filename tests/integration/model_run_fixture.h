#pragma once
// Whole runs of models made the program's way: the program's start-up (its
// default settings), the model text written as a model folder and opened as
// the program opens the current object, and the shell's loop (begin, one
// call per output interval, end). Every suite runs with the control file's
// "jacobian" off and on.
#include <algorithm>
#include <sstream>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <gtest/gtest.h>

#include <cstdint>

#include "app/core/program_start.h"
#include "foundation/app_globals.h"
#include "integration/control_file.h"
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "simulation/run/run_data.h"
#include "model/services.h"
#include "simulation/forces/law_context.h"
#include "simulation/control_subject.h"
#include "simulation/main_object.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_dump.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {

// a number as a model text writes it, to the last digit
inline std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// links L1..Ln of 0.2 along x hanging from the base under gravity along -y on
// revolute joints J1..Jn about z, the first turned by -60 degrees, the others
// by a few degrees against their parents; the model text without its end (a
// test adds its forces and "with end;")
inline std::string HangingChainLinks(int n) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";
  for (int i = 1; i <= n; ++i)
    t += "with body1; name=\"L" + std::to_string(i) +
         "\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.03; rcx=0.1; rcy=0; rcz=0; \n";
  for (int i = 1; i <= n; ++i) {
    t += "with joint1; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" +
         (i == 1 ? std::string("Base0") : "L" + std::to_string(i - 1)) + "\"; bd2=\"L" + std::to_string(i) + "\"; \n";
    if (i > 1) t += "  with et; type=tc; ex=0.2; ey=0; ez=0; \n";
    t += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(i == 1 ? -60.0 : 10.0 * (i % 3)) + "; \n";
  }
  return t;
}

// run settings as the user's control file in the current object's folder
// gives them: the statements of its "integr" section ("error = 1e-6;")
inline void ReadRunSettings(const std::string& statements) {
  const std::string file = ObjectsFolder + "/" + CurrentObjectName + "/run.icf";
  test::WriteFile(file, "icf\r\nwith integr;\r\n" + statements + "\r\nwith end;\r\n");
  TControlFileSubject subject;
  ReadControlFile(OwnRunData(), file, false, false, subject);
}

using qw::test::Crlf;

// the first line where two model dumps differ
inline void ExpectSameDump(const std::string& before, const std::string& after) {
  if (before == after) return;
  std::istringstream a(before), b(after);
  std::string la, lb;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    if (la != lb || ga != gb) {
      ADD_FAILURE() << "the model changed in the run\nbefore: " << la << "\nafter:  " << lb;
      return;
    }
  }
}

class ModelRunTest : public SimTest {
 protected:
  void SetUp() override {
    // the process-wide values as a fresh process has them
    model::ResetServices();
    simulation::ResetServices();
    integration::ResetServices();
    // the run's right-hand side is its equations
    OwnRunData().RightHandSide = nullptr;
    ResetRunState();
    ResetRunValues();
    ResetParkValues();
    ResetRunDriver(OwnRunData());
    ResetStateSnapshots(OwnRunData());
    ResetLawContext();
    // the program's own start-up, and the run settings it leaves
    ASSERT_TRUE(StartProgram(0, nullptr));
    started = true;
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    // the one setting every suite is made with twice, as the settings form sets it
    IntegrationSettings.Jacobian = JacobianSetting();
  }
  void TearDown() override {
    RecordProperty("accepted_steps", std::to_string(acceptedSteps));
    RecordProperty("rejected_steps", std::to_string(rejectedSteps));
    RecordProperty("evaluations", std::to_string(evaluations));
    ExpectModelAsOpened();
    MainObject().FreeObject(OwnRunData());
    if (started) FinishProgram();
    started = false;
    foundation::Services().MessageLog = nullptr;
    OwnRunData().RightHandSide = nullptr;
    integration::ResetServices();
    simulation::ResetServices();
    model::ResetServices();
    ResetStateSnapshots(OwnRunData());
    ResetRunDriver(OwnRunData());
    ResetParkValues();
    ResetRunValues();
    ResetLawContext();
    ResetRunState();
    ObjectsFolder.clear();
    CurrentObjectName.clear();
  }
  // the control file's "jacobian" of the runs: the program's default unless a suite is parameterised
  virtual bool JacobianSetting() const { return IntegrationSettings.Jacobian; }

  // the model text ("\n" line ends) written as the model folder name and
  // opened as the program opens its current object
  // (into the run-time object of run, the process's own without one)
  bool OpenModel(const std::string& text, const std::string& name = "Model", TRunData* run = nullptr) {
    const std::string folder = models.path + "/" + name;
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(text));
    ObjectsFolder = models.path;
    CurrentObjectName = name;
    ExpectModelAsOpened();
    TRunData& into = run ? *run : OwnRunData();
    TMainObject& main = into.Main;
    const bool opened = main.OpenObject(into, nullptr, "", false);
    if (opened && main.SimModel) {
      openedDump = TModelDump().Text(*main.SimModel);
      openedText = main.SimModel->SaveToString();
    }
    return opened;
  }
  // the model folder with its control file ("last.icf": the statements of its
  // "integr" and "solvers" sections), opened as the program opens it
  void OpenWithControlFile(const std::string& text, const std::string& integr, const std::string& solvers = "") {
    std::filesystem::create_directories(ModelFolder());
    std::string icf = "icf\r\nwith integr;\r\n" + integr + "\r\n";
    if (!solvers.empty()) icf += "with solvers;\r\n" + solvers + "\r\n";
    test::WriteFile(LastControlFileName(ModelFolder()), icf + "with end;\r\n");
    ASSERT_TRUE(OpenModel(text)) << Log();
    EXPECT_TRUE(ReadLastControlFile(OwnRunData(), ModelFolder()));
  }
  // a test that changes the model itself: it is not compared after the run
  void ModelEditedByTheTest() {
    openedDump.clear();
    openedText.clear();
  }
  // the model as it was opened: a run reads it and writes nothing into it
  void ExpectModelAsOpened() {
    if (openedDump.empty() || !MainObject().SimModel) return;
    ExpectSameDump(openedDump, TModelDump().Text(*MainObject().SimModel));
    EXPECT_TRUE(openedText == MainObject().SimModel->SaveToString()) << "the model text changed in the run";
    openedDump.clear();
    openedText.clear();
  }
  std::string ModelFolder(const std::string& name = "Model") const { return models.path + "/" + name; }

  // the start of the shell's run with the given end time, output step and
  // method (as the settings form sets them): IntegrBegin's status
  int32_t Begin(double endTime, double outputStep, int32_t method) {
    OwnRunData().State.IntegrationMethod = method;
    IntegrationSettings.EndTime = endTime;
    IntegrationSettings.OutputStep = outputStep;
    // what the test set since the opening reaches the open run, as the windows hand it on
    TakeProgramSettings(OwnRunData().Settings);
    return IntegrBegin(OwnRunData(), 1);
  }
  // the start of the shell's run with the end time and output step the
  // opening and the folder's control file gave, the method as the settings
  // form sets it: IntegrBegin's status
  int32_t BeginAsOpened(int32_t method) {
    return Begin(IntegrationSettings.EndTime, IntegrationSettings.OutputStep, method);
  }
  // the shell's loop with the given end time, output step and method (as the
  // settings form sets them); reached is the time the run got to
  int32_t Run(double endTime, double outputStep, int32_t method = imPark) {
    const int32_t begin = Begin(endTime, outputStep, method);
    EXPECT_EQ(begin, 0) << Log();
    if (begin == 0) {
      for (int32_t i = 1; i * outputStep <= endTime + 1e-12 && OwnRunData().State.SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(OwnRunData(), 1, clock, i * outputStep) != 0 || OwnRunData().Values.StopRequested) break;
      }
    }
    reached = CurrentTime;
    acceptedSteps += OwnRunData().Park.AcceptedSteps;
    rejectedSteps += OwnRunData().Park.RejectedSteps;
    evaluations += OwnRunData().Values.EvaluationCount;
    return IntegrEnd(OwnRunData(), 1, false);
  }
  // the shell's loop with the run settings the opening took from the model
  // (its run-settings block) and the method the opening chose
  int32_t RunAsOpened() {
    return Run(IntegrationSettings.EndTime, IntegrationSettings.OutputStep, OwnRunData().State.IntegrationMethod);
  }
  // what a run at the opening's tolerance is held to against an exact motion:
  // Park holds the error of each step to the tolerance, and below about 1e-4 the
  // step of these smooth motions stays at "parkmaxstep" (1 ms), whose own
  // truncation then decides (some 1e-5 over a few seconds)
  static double RunAccuracy() { return std::max(IntegrationSettings.Error, 1e-4); }

  double reached = 0.0;
  int64_t acceptedSteps = 0, rejectedSteps = 0, evaluations = 0;

 private:
  test::TempDir models{"qwrun"};
  bool started = false;
  std::string openedDump, openedText;
};

// a suite whose every test runs with the control file's "jacobian" off and on
class JacobianRunTest : public ModelRunTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool JacobianSetting() const override { return GetParam(); }
};

// the same for a suite with cases of its own: the case and the setting
template <class TCase>
class JacobianCaseRunTest : public ModelRunTest, public ::testing::WithParamInterface<std::tuple<TCase, bool>> {
 protected:
  const TCase& Case() const { return std::get<0>(this->GetParam()); }
  bool JacobianSetting() const override { return std::get<1>(this->GetParam()); }
};

inline std::string JacobianName(bool on) { return on ? "JacobianOn" : "JacobianOff"; }
inline std::string JacobianParamName(const ::testing::TestParamInfo<bool>& info) { return JacobianName(info.param); }

}  // namespace qw::testing_sim

// the suite made with the control file's "jacobian" off and on
#define QW_RUN_JACOBIAN_OFF_AND_ON(Suite) \
  INSTANTIATE_TEST_SUITE_P(Jacobian, Suite, ::testing::Bool(), ::qw::testing_sim::JacobianParamName)
