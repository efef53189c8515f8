// The control file as the program meets it: the model folder's "last.icf"
// read when the model goes to simulation mode, its every key in the run that
// opening made, every method word running the four-bar from the Run button,
// the "Control file" item reading and saving a file, and a broken file.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include "integration/services.h"
#include "simulation/run_state.h"
#include "results/finish_conditions.h"
#include "results/forms/finish_condition_form.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_var.h"
#include "results/variable_info.h"
#include "foundation/forms/drag_object.h"
#include "tests/results_forms/drag_test_util.h"
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/simulation_data_module.h"
#include "results/forms/control_file_windows.h"
#include "results/forms/graph_run.h"
#include "results/forms/graph_window.h"
#include "results/forms/histogram_window.h"
#include "results/wizard/variables_wizard.h"
#include "input/forms/elem_list_form.h"
#include "foundation/forms/qw_list_view.h"
#include <QPointer>
#include <QTabBar>
#include "cad/cad_object.h"
#include "foundation/file_kinds.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/open_form.h"
#include "tests/common/failing_writes.h"
#include "integration/run_values.h"
#include "simulation/profiler.h"
#include "simulation/run/run_data.h"
#include "model/identifiers.h"
#include "model/services.h"
#include "model/subsystems.h"
#include "platform/settings_store.h"
#include "simulation/sim_options.h"
#include "simulation/sim_startup.h"
#include "simulation/ext_library.h"
#include "app/forms/cad_wizard_tabs.h"
#include "app/forms/object_coordinates_form.h"
#include <QTableWidget>
#include "input/forms/window_list.h"
#include "foundation/app_globals.h"
#include "simulation/run_settings.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

// the messages of the program, kept; every box answers OK
struct IcfBoxes {
  std::vector<std::string> shown;
  IcfBoxes() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrOk);
    };
  }
  ~IcfBoxes() { foundation::Services().MessageBox = nullptr; }
  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& m : shown)
      if (m.find(part) != std::string::npos) ++n;
    return n;
  }
};

std::string Icf(const std::string& integr, const std::string& solvers = std::string()) {
  std::string t = "icf\r\n$ a control file\r\n";
  if (!integr.empty()) t += "with integr;\r\n" + integr;
  if (!solvers.empty()) t += "with solvers;\r\n" + solvers;
  return t + "with end;\r\n";
}

class ControlFileCommands : public ::testing::Test {
 protected:
  TempDir dir{"qwicf"};
  IcfBoxes boxes;
  std::unique_ptr<TCadWizardForm> wizard;
  std::string models;
  // the program's settings as the start-up left them: every case starts there
  TIntegrationSettings savedIntegration = IntegrationSettings;
  TSolverSettings savedSolvers = SolverSettings;

  void SetUp() override {
    models = dir.path + "/Models";
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
  }
  void TearDown() override {
    if (wizard && (wizard->RunMode || wizard->PauseMode)) wizard->StopClick();
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().FileDialog = nullptr;
    IntegrationSettings = savedIntegration;
    SolverSettings = savedSolvers;
  }
  TRunData& Run() { return OwnRunData(); }
  QToolButton* Button(const char* name) const { return wizard->findChild<QToolButton*>(name); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // the model opened through the open-model dialog as a person opens it
  void OpenModel(const std::string& name) {
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog(name);
    Click(Button("tbtnOpenMBS"));
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), name);
  }
  // a model whose folder holds the control file text, opened and taken to simulation mode
  void OpenWithControlFile(const std::string& name, const std::string& icf) {
    if (!icf.empty()) WriteFile(models + "/" + name + "/last.icf", icf);
    OpenModel(name);
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
  }
  void BackToInput() {
    if (wizard->fObjectMode == omSimulation) Click(Button("tbtnToInputMode"));
    ASSERT_EQ(wizard->fObjectMode, omInput);
  }
  // Run pressed; the run is stopped once it stands at its end (or ended by itself)
  void RunToTheEnd() {
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [this] {
      if (wizard->RunMode && wizard->PauseMode && wizard->OutOfSimulation)
        QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    watch.start();
    Click(Button("tbtnRun"));
    for (int i = 0; i < 2000 && wizard->RunMode; ++i) QTest::qWait(5);
    watch.stop();
  }
  QAction* Item(const char* name) const { return wizard->findChild<QAction*>(name); }
  // a body on a vertical slider, its coordinate (the height) 1 m
  void WriteFallingBody() {
    fs::create_directories(models + "/Falling");
    WriteFile(models + "/Falling/input.dat",
              "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
              "with body1; name=\"Ball\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
              "with joint1; name=\"Drop\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \r\n"
              "  with et; type=tv; ex=0; ey=1; ez=0; coord0=1; \r\nwith end;\r\n");
  }
  // a mass on a spring along x, its mass m and stiffness k identifiers, and a
  // macro "Load" of three value sets of them in its folder
  void WriteOscillator() {
    fs::create_directories(models + "/Oscillator");
    WriteFile(models + "/Oscillator/input.dat",
              "with main; version=70 ;\r\nwith const;\r\n  cnst=(m# 1);\r\n  cnst=(k# 100);\r\n"
              "with egravity; gravityx=0; gravityy=0; gravityz=0; \r\n"
              "with body1; name=\"Mass\"; \r\n  m=m; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
              "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
              "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \r\n"
              "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
              "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \r\n"
              "  with scalarforce; name=\"Spring\"; type=linear; \r\n"
              "    f0=0; k=k; l0=0; d=0; q=0; w=0; a=0; \r\nwith end;\r\n");
    WriteFile(models + "/Oscillator/macros",
              "with macros; \r\n  name=Load;\r\n  ident={\r\n    m,\r\n  };\r\n  ident={\r\n    k,\r\n  };\r\n"
              "  valuename={\r\n    light,\r\n    heavy,\r\n    stiff,\r\n  };\r\n"
              "  value={\r\n    1,100,\r\n  };\r\n  value={\r\n    4,100,\r\n  };\r\n  value={\r\n    1,400,\r\n  };\r\n"
              "with end;\r\n");
  }
};

// every key of the two sections reaches the run that the opening made
TEST_F(ControlFileCommands, EveryKeyOfTheFileReachesTheRunOfTheOpening) {
  using Check = std::function<bool(const TRunData&)>;
  struct Case {
    const char* integr;
    const char* solvers;
    Check in;
  };
  const TIntegrationSettings& (*I)(const TRunData&) = [](const TRunData& r) -> const TIntegrationSettings& {
    return r.Settings.Integration;
  };
  const TSolverSettings& (*S)(const TRunData&) = [](const TRunData& r) -> const TSolverSettings& {
    return r.Settings.Solver;
  };
  const int32_t cpus = ProcessorCount;
  const std::vector<Case> cases = {
      {"  tout = 2.5;\r\n", "", [=](const TRunData& r) { return I(r).EndTime == 2.5; }},
      {"  tout = 4;\r\n  step = 0.125;\r\n", "", [=](const TRunData& r) { return I(r).OutputStep == 0.125; }},
      {"  h = 0.0025;\r\n", "", [=](const TRunData& r) { return I(r).FixedStep == 0.0025; }},
      {"  error = 3e-7;\r\n", "", [=](const TRunData& r) { return I(r).Error == 3e-7; }},
      {"  error_cgm = 0.05;\r\n", "", [=](const TRunData& r) { return I(r).ErrorCGM == 0.05; }},
      {"  method = abm;\r\n", "", [](const TRunData& r) { return r.State.IntegrationMethod == imABM; }},
      {"  inverse = true;\r\n", "", [=](const TRunData& r) { return !I(r).UseNullSpaceMethod; }},
      {"  crelaxation_linear=0.5;\r\n", "", [=](const TRunData& r) { return I(r).CRelaxationLinear == 0.5; }},
      {"  dx_linear=1e-5;\r\n", "", [=](const TRunData& r) { return I(r).DxLinear == 1e-5; }},
      {"  eps_linear=1e-6;\r\n", "", [=](const TRunData& r) { return I(r).EpsLinear == 1e-6; }},
      {"  nitermax_linear=-7;\r\n", "", [=](const TRunData& r) { return I(r).NIterMaxLinear == 7; }},
      {"  psolutionmethod=cholesky;\r\n", "", [=](const TRunData& r) { return I(r).PSolutionMethod == psCholesky; }},
      {"  psolutionmethod=bdj;\r\n  cgm=1;\r\n", "", [=](const TRunData& r) { return I(r).PSolutionMethod == psCGM; }},
      {"  usethreads=true;\r\n", "", [=](const TRunData& r) { return I(r).UseThreads == (cpus > 1); }},
      {"  parallelforces=true;\r\n", "", [=](const TRunData& r) { return I(r).ParallelForces == (cpus > 1); }},
      {"  nthreads=1;\r\n", "", [=](const TRunData& r) { return I(r).NThreads == 1; }},
      {"  nthreads=100000;\r\n", "", [=](const TRunData& r) { return I(r).NThreads == cpus; }},
      {"  real_time_delay=true;\r\n", "", [=](const TRunData& r) { return I(r).RealTimeDelay && r.Main.RealTimeDelay; }},
      {"  acc_and_reaction=false;\r\n", "", [=](const TRunData& r) { return !I(r).AccAndReaction; }},
      {"  keep_decomposition=true;\r\n", "",
       [=](const TRunData& r) { return I(r).KeepDecomposition && r.Main.CanKeepDecomposition; }},
      {"  keep_decomposition_count=9;\r\n", "", [=](const TRunData& r) { return r.Main.KeepDecompositionCount == 9; }},
      {"  compliant_joints = true;\r\n", "", [=](const TRunData& r) { return I(r).CompliantJoints; }},
      {"  jacobian = true;\r\n", "", [=](const TRunData& r) { return I(r).Jacobian; }},
      {"  jacobian = true;\r\n  block_jacobian = true;\r\n", "", [=](const TRunData& r) { return I(r).BlockJacobian; }},
      {"  lastparfile = \"set1.par\";\r\n", "", [=](const TRunData& r) { return I(r).LastParFile == "set1.par"; }},
      {"", "  n_step_min_const=4;\r\n", [=](const TRunData& r) { return S(r).n_step_min_const == 4; }},
      {"", "  bdfminstep=1e-9;\r\n", [=](const TRunData& r) { return S(r).bdfminstep == 1e-9; }},
      {"", "  bdfmaxorder=3;\r\n", [=](const TRunData& r) { return S(r).bdfmaxorder == 3; }},
      {"", "  abmminstep=2e-9;\r\n", [=](const TRunData& r) { return S(r).abmminstep == 2e-9; }},
      {"", "  abmmaxorder=7;\r\n", [=](const TRunData& r) { return S(r).abmmaxorder == 7; }},
      {"", "  parkminstep=1e-11;\r\n", [=](const TRunData& r) { return S(r).parkminstep == 1e-11; }},
      {"", "  parkmaxstep=0.0005;\r\n", [=](const TRunData& r) { return S(r).parkmaxstep == 0.0005; }},
      {"", "  parkstartdiscr=3;\r\n", [=](const TRunData& r) { return S(r).parkstartdiscr == 3; }},
      {"", "  parkvarstep=false;\r\n", [=](const TRunData& r) { return !S(r).parkvarstep; }},
      {"", "  parkmaxiter=3;\r\n  parkminiter=2;\r\n",
       [=](const TRunData& r) { return S(r).parkmaxiter == 3 && S(r).parkminiter == 2; }},
      {"", "  parkmaxiterconst=8;\r\n", [=](const TRunData& r) { return S(r).parkmaxiterconst == 8; }},
      {"", "  parkpredict=low;\r\n", [=](const TRunData& r) { return S(r).parkpredict == ppLow; }},
      {"", "  parkpredict=low;\r\n  parkhigh=1;\r\n", [=](const TRunData& r) { return S(r).parkpredict == ppHigh; }},
      {"", "  itermult=0.5;\r\n", [=](const TRunData& r) { return S(r).itermult == 0.5; }},
      {"", "  parkminstepconst=1e-6;\r\n", [=](const TRunData& r) { return S(r).parkminstepconst == 1e-6; }},
      {"", "  error_limit=4.5;\r\n", [=](const TRunData& r) { return S(r).error_limit == 4.5; }},
      {"", "  const_step=0.004;\r\n", [=](const TRunData& r) { return I(r).FixedStep == 0.004; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.integr) + c.solvers);
    IntegrationSettings = savedIntegration;
    SolverSettings = savedSolvers;
    OpenWithControlFile("FourBar", Icf(c.integr, c.solvers));
    EXPECT_TRUE(c.in(Run()));
    BackToInput();
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// every method word chosen in the file runs the four-bar from the Run button;
// a method that takes no step is refused with the program's message, and the
// element-by-element method becomes Park's at an opening
TEST_F(ControlFileCommands, EveryMethodOfTheFileRunsTheFourBar) {
  struct Case {
    const char* word;
    int32_t method;  // what the run has after the opening
    bool runs;
  };
  const Case cases[] = {{"bdf", imBDF, true},         {"abm", imABM, true},   {"runge_kutta", imRungeKutta, true},
                        {"park", imPark, true},       {"gearnl", imGear, true}, {"newmark", imNewmark, false},
                        {"parallel_park", imPark, true}};
  // the four-bar out of its balance: the crank at 75 degrees
  std::string text = ReadFile(models + "/FourBar/input.dat");
  const size_t at = text.find("coord0=90");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, "coord0=75");
  WriteFile(models + "/FourBar/input.dat", text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    boxes.shown.clear();
    OpenWithControlFile("FourBar",
                        Icf(std::string("  tout = 0.2;\r\n  step = 0.05;\r\n  error = 1e-6;\r\n  method = ") + c.word +
                            ";\r\n"));
    ASSERT_EQ(Run().State.IntegrationMethod, c.method);
    RunToTheEnd();
    EXPECT_FALSE(wizard->RunMode);
    if (c.runs) {
      EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
      // the crank has turned: the run went from 0 to its end
      EXPECT_NEAR(Run().Values.RunStatistics.ReachedTime, 0.2, 1e-9);
      EXPECT_GT(Run().Values.TotalEvaluations, 20);
    } else {
      EXPECT_EQ(boxes.Count("\"newmark\", which takes no step"), 1);
    }
    BackToInput();
  }
}

// the item saves the open run's settings under a name and reads them back:
// the next run has the same method, tolerances and solver settings
TEST_F(ControlFileCommands, ASavedControlFileGivesTheSameSettingsBack) {
  OpenWithControlFile("FourBar",
                      Icf("  tout = 0.75;\r\n  step = 0.0125;\r\n  h = 0.0002;\r\n  error = 2.5e-8;\r\n"
                          "  method = gearnl;\r\n  inverse = true;\r\n  nitermax_linear=12;\r\n  jacobian = true;\r\n"
                          "  keep_decomposition_count=5;\r\n",
                          "  bdfmaxorder=4;\r\n  abmminstep=3e-11;\r\n  parkmaxstep=0.00025;\r\n  parkvarstep=false;\r\n"
                          "  parkpredict=high;\r\n  error_limit=2.5;\r\n  parkmaxiter=2;\r\n  itermult=0.25;\r\n"));
  const TRunSettings expected = Run().Settings;
  const int32_t method = Run().State.IntegrationMethod;
  ASSERT_EQ(method, imGear);
  std::string asked;
  const std::string saved = models + "/FourBar/mine.icf";
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    asked = r.IsOpen ? "open" : "save";
    chosen = saved;
    return true;
  };
  QAction* item = Item("miControlFile");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  ASSERT_NE(item->menu(), nullptr);
  Item("miControlFileSave")->trigger();
  EXPECT_EQ(asked, "save");
  ASSERT_TRUE(fs::exists(saved));
  // another model's settings in between, then the saved file read through the item
  BackToInput();
  OpenWithControlFile("Pendulum", Icf("  tout = 3;\r\n  method = abm;\r\n", "  bdfmaxorder=2;\r\n"));
  ASSERT_EQ(Run().State.IntegrationMethod, imABM);
  BackToInput();
  OpenWithControlFile("FourBar", std::string());
  fs::remove(models + "/FourBar/last.icf");
  Item("miControlFileOpen")->trigger();
  EXPECT_EQ(asked, "open");
  const TRunSettings& back = Run().Settings;
  EXPECT_EQ(Run().State.IntegrationMethod, method);
  EXPECT_EQ(back.Integration.EndTime, expected.Integration.EndTime);
  EXPECT_EQ(back.Integration.OutputStep, expected.Integration.OutputStep);
  EXPECT_EQ(back.Integration.FixedStep, expected.Integration.FixedStep);
  EXPECT_EQ(back.Integration.Error, expected.Integration.Error);
  EXPECT_EQ(back.Integration.UseNullSpaceMethod, expected.Integration.UseNullSpaceMethod);
  EXPECT_EQ(back.Integration.NIterMaxLinear, expected.Integration.NIterMaxLinear);
  EXPECT_EQ(back.Integration.Jacobian, expected.Integration.Jacobian);
  EXPECT_EQ(back.Integration.KeepDecompositionCount, expected.Integration.KeepDecompositionCount);
  EXPECT_EQ(back.Solver.bdfmaxorder, expected.Solver.bdfmaxorder);
  EXPECT_EQ(back.Solver.abmminstep, expected.Solver.abmminstep);
  EXPECT_EQ(back.Solver.parkmaxstep, expected.Solver.parkmaxstep);
  EXPECT_EQ(back.Solver.parkvarstep, expected.Solver.parkvarstep);
  EXPECT_EQ(back.Solver.parkpredict, expected.Solver.parkpredict);
  EXPECT_EQ(back.Solver.error_limit, expected.Solver.error_limit);
  EXPECT_EQ(back.Solver.parkmaxiter, expected.Solver.parkmaxiter);
  EXPECT_EQ(back.Solver.itermult, expected.Solver.itermult);
  // the integration tab shows what the file brought
  auto* end = wizard->findChild<QDoubleSpinBox*>("seSimulationTime");
  ASSERT_NE(end, nullptr);
  EXPECT_DOUBLE_EQ(end->value(), 0.75);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// the control file saved through its item onto a full disk: no file and no
// temporary is left, and the message names the file and the system's cause
TEST_F(ControlFileCommands, AControlFileSavedOntoAFullDiskSaysWhy) {
  OpenWithControlFile("FourBar", Icf("  tout = 0.75;\r\n", ""));
  const std::string folder = models + "/FourBar", saved = folder + "/mine.icf";
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string& chosen) {
    chosen = saved;
    return true;
  };
  boxes.shown.clear();
  test::FailWrites = test::FailPositionedWrites = true;
  Item("miControlFileSave")->trigger();
  test::FailWrites = test::FailPositionedWrites = false;
  foundation::Services().FileDialog = nullptr;
  EXPECT_EQ(entries(), before);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "The file " + saved + " cannot be written: " + std::strerror(ENOSPC));
}

// the co-simulation settings changed in simulation mode, written back onto a
// full disk at its end: the user is told why and the old file stays
TEST_F(ControlFileCommands, ChangedCosimulationSettingsOntoAFullDiskSayWhyAndKeepTheOldFile) {
  fs::create_directories(models + "/Lagged");
  WriteFile(models + "/Lagged/input.dat",
            "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
            "with const; cnst=(Torque# 0); cnst=(Tlag# 0.25);\r\n"
            "with body1; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.1; rcx=0.5; rcy=0; rcz=0; \r\n"
            "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \r\n"
            "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\nwith end;\r\n");
  ASSERT_TRUE(TrustLibraryFile(QW_EXTLIB_SIM));
  const std::string settings = models + "/Lagged/input.cosim";
  const std::string cosim = std::string("with main;\nwith simulink;\n  filename=") + QW_EXTLIB_SIM +
                            ";\n  caption=\"Lag\";\n  modelname=\"FirstOrderLag\";\n  inputcount=1;\n"
                            "  outputcount=1;\n  statevarcount=1;\n  statevarcountdisc=0;\n  active=true;\n"
                            "  with simparam;\n    index=1;\n    usevalue=false;\n    parameter=\"Tlag\";\n"
                            "with end;\n";
  WriteFile(settings, cosim);
  OpenWithControlFile("Lagged", std::string());
  ASSERT_EQ(ExtLibraryList().GetCount(), 1);
  // the parameter T made to keep its value, as its tick in the parameter window does
  TExtLibraryInterface* c = ExtLibraryList().Coupling(0);
  ASSERT_EQ(c->fSimulinkParameterUseValues.size(), 2u);
  c->fSimulinkParameterUseValues[1] = true;
  c->Changed(true);
  boxes.shown.clear();
  test::FailWrites = test::FailPositionedWrites = true;
  BackToInput();
  test::FailWrites = test::FailPositionedWrites = false;
  EXPECT_EQ(ReadFile(settings), cosim);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "The file " + settings + " cannot be written: " + std::strerror(ENOSPC));
  // the folder holds no temporary file of the failed write
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(models + "/Lagged")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"input.cosim", "input.dat"}));
}

// the open item starts in the folder of the model that is open: a file read
// for one model does not make the next model's own folder "another folder"
TEST_F(ControlFileCommands, TheNextModelReadsAControlFileOfItsOwnFolder) {
  std::string chosen;
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& file) {
    file = chosen;
    return r.IsOpen;
  };
  for (const char* name : {"FourBar", "Pendulum"}) {
    const std::string own = models + "/" + name + "/mine.icf";
    WriteFile(own, Icf("  tout = 0.5;\r\n  method = abm;\r\n"));
    OpenWithControlFile(name, std::string());
    chosen = own;
    Item("miControlFileOpen")->trigger();
    EXPECT_TRUE(boxes.shown.empty()) << name << ": " << boxes.shown.front();
    EXPECT_EQ(Run().State.IntegrationMethod, imABM) << name;
    boxes.shown.clear();
    BackToInput();
  }
}

// a broken file: a value that does not convert gets message 347 with its
// statement, a statement without "=" is named with its line, and the rest of
// the file and the settings it does not name are as before
TEST_F(ControlFileCommands, ABrokenControlFileSaysWhatAndKeepsTheRest) {
  SolverSettings.bdfmaxorder = 4;
  SolverSettings.parkmaxstep = 0.0005;
  OpenWithControlFile("FourBar", Icf("  error = 1e-4;\r\n  tout = x1;\r\n  step = 0.05;\r\n  method = runge_kutta;\r\n"
                                     "  what is this;\r\n  h = 0.002;\r\n",
                                     "  bdfmaxorder=zz;\r\n  abmmaxorder=6;\r\n"));
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[0].rfind(GetResText(347), 0), 0u);
  EXPECT_NE(boxes.shown[0].find("tout = x1;"), std::string::npos);
  EXPECT_NE(boxes.shown[1].find("line 8: what is this"), std::string::npos);
  EXPECT_EQ(boxes.shown[2].rfind(GetResText(347), 0), 0u);
  EXPECT_NE(boxes.shown[2].find("bdfmaxorder=zz;"), std::string::npos);
  const TRunData& r = Run();
  // the end time that did not convert is the section's own, the others as written
  EXPECT_EQ(r.Settings.Integration.EndTime, 10.0);
  EXPECT_EQ(r.Settings.Integration.Error, 1e-4);
  EXPECT_EQ(r.Settings.Integration.OutputStep, 0.05);
  EXPECT_EQ(r.Settings.Integration.FixedStep, 0.002);
  EXPECT_EQ(r.State.IntegrationMethod, imRungeKutta);
  EXPECT_EQ(r.Settings.Solver.bdfmaxorder, 4);
  EXPECT_EQ(r.Settings.Solver.abmmaxorder, 6);
  EXPECT_EQ(r.Settings.Solver.parkmaxstep, 0.0005);
  // and the model is the model
  EXPECT_FALSE(wizard->CadObject->fModified);
}

// a model folder without a control file keeps the program's way: Park's
// method at the model's own tolerance; the item is offered only in simulation mode
TEST_F(ControlFileCommands, WithoutAControlFileTheOpeningKeepsItsDefaults) {
  OpenModel("FourBar");
  ASSERT_NE(Item("miControlFile"), nullptr);
  EXPECT_FALSE(Item("miControlFile")->isEnabled());
  Click(Button("tbtnSimulation"));
  EXPECT_TRUE(Item("miControlFile")->isEnabled());
  EXPECT_EQ(Run().State.IntegrationMethod, imPark);
  EXPECT_TRUE(boxes.shown.empty());
}

// a body falling from a height of 1 m, whose folder's finish conditions say
// "height below 0" or "time from 5 s on": the run stops at the end of the
// output interval of the crossing, and its progress is the time condition's
TEST_F(ControlFileCommands, AFallingBodyStopsWhenItsHeightIsBelowZero) {
  WriteFallingBody();
  // the height is the slider's coordinate
  WriteFile(models + "/Falling/last.fin",
            "with finishcondition;\r\n  enabled=true; \r\n  opcode=2; \r\n  value=0; \r\n"
            "with grvar;\r\n  name=height;\r\n  comment=\"\";\r\n  subs=1; ielem=1;\r\ntype=coor; loctype=coor; \r\n"
            "with finishcondition;\r\n  enabled=true; \r\n  opcode=1; \r\n  value=5; \r\n"
            "with finishcondition;\r\n  enabled=false;\r\n  opcode=0; \r\n  value=10; \r\n"
            "with end;\r\n");
  const double step = 0.05;
  OpenWithControlFile("Falling", Icf("  tout = 2;\r\n  step = 0.05;\r\n  error = 1e-7;\r\n  method = park;\r\n"));
  ASSERT_NE(Run().Values.FinishConditions, nullptr);
  EXPECT_EQ(Run().Values.FinishConditions->Items(0)->CurrentValue(), 1.0);
  // the height at every output time
  std::vector<std::pair<double, double>> heights;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 50) heights.emplace_back(CurrentTime, Run().Values.FinishConditions->Items(0)->CurrentValue());
  };
  RunToTheEnd();
  integration::Services().RunEventListener = nullptr;
  ASSERT_GE(heights.size(), 2u);
  // free fall from the height of 1 m (the gravity of the model text is a direction of g)
  for (const auto& [t, h] : heights) EXPECT_NEAR(h, 1.0 - 0.5 * 9.81 * t * t, 1e-5) << "t = " << t;
  EXPECT_LT(heights.back().second, 0.0);
  EXPECT_GT(heights[heights.size() - 2].second, 0.0);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  // free fall: the height is 0 at sqrt(2 h / g)
  const double crossing = std::sqrt(2.0 * 1.0 / 9.81);
  const double stopped = Run().Values.RunStatistics.ReachedTime;
  EXPECT_GE(stopped, crossing);
  EXPECT_LT(stopped, crossing + step + 1e-9);
  // the progress of two enabled conditions is the time condition's: t / 5
  EXPECT_EQ(Run().Values.RunStatistics.Progress, static_cast<int32_t>(std::nearbyint(stopped / 5.0 * 100.0)));
}

// the finish conditions' form of the "Control file" item, as a person fills
// it: the first row's time condition typed, the second row ticked and given
// the height by a drop, saved into the model folder's "last.fin"; the next
// opening reads that file, and its run stops at the height's crossing
TEST_F(ControlFileCommands, TheFinishConditionsFormWritesTheFolderFile) {
  WriteFallingBody();
  const std::string icf = Icf("  tout = 2;\r\n  step = 0.05;\r\n  error = 1e-7;\r\n  method = park;\r\n");
  OpenWithControlFile("Falling", icf);
  ASSERT_EQ(Run().Values.FinishConditions, nullptr);
  const std::string file = models + "/Falling/last.fin";
  std::string proposed;
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    if (r.IsOpen) return false;
    proposed = JoinFolderFile(r.Folder, r.FileName);
    chosen = proposed;
    return true;
  };
  // the output variable a list drags: the slider's coordinate
  TCustomVariable height;
  height.SetAvailDropTargets(dtGRAPHIC_WINDOW);
  {
    auto info = std::make_unique<TVariableInfo>();
    info->v_ident = "height";
    info->v_type = 0;
    height.SetData(std::make_unique<TElementData>(std::move(info)));
  }
  TQWCustomDragObject drag;
  drag.Items = {&height};
  TQWDragMimeData mime(&drag);
  auto typeValue = [](QLineEdit* edit, const char* text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  };
  auto chooseOperator = [](QComboBox* box, int downs) {
    box->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), box);
    for (int i = 0; i < downs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  };
  bool shown = false;
  OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TFormFinishCondition*>(w);
    ASSERT_NE(form, nullptr);
    // the keys reach the dialog once it has the input focus: a dialog counts
    // as active while its parent window is, that is before the X server has
    // mapped it and given it the focus
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, 5000));
    shown = true;
    // a new set: the first row compares the time, the other two are off
    EXPECT_EQ(form->ComboEditVar[0]->text().toStdString(), GetResText(20047));
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->ComboBoxOpr[1]->isEnabled());
    EXPECT_FALSE(form->CheckBox2->isEnabled());
    // "time >= 1.5"
    chooseOperator(form->ComboBoxOpr[0], 1);
    EXPECT_EQ(form->ComboBoxOpr[0]->currentText().toStdString(), ">=");
    typeValue(form->CalcEdit[0], "1.5");
    // "or height < 0"
    QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
    EXPECT_TRUE(form->ComboBoxOpr[1]->isEnabled());
    EXPECT_TRUE(form->CheckBox2->isEnabled());
    ASSERT_TRUE(test::DragTo(form->ComboEditVar[1], &mime, form->ComboEditVar[1]->rect().center()));
    EXPECT_EQ(form->ComboEditVar[1]->text().toStdString(), "height");
    chooseOperator(form->ComboBoxOpr[1], 2);
    typeValue(form->CalcEdit[1], "0");
    // a variable dropped on the third row and dropped again by its button: time once more
    QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
    ASSERT_TRUE(test::DragTo(form->ComboEditVar[2], &mime, form->ComboEditVar[2]->rect().center()));
    QTest::mouseClick(form->ComboEditVarButton[2], Qt::LeftButton);
    EXPECT_EQ(form->ComboEditVar[2]->text().toStdString(), GetResText(20047));
    QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
    EXPECT_FALSE(form->ComboBoxOpr[2]->isEnabled());
    QTest::mouseClick(form->btnSave, Qt::LeftButton);
    QTest::mouseClick(form->btnClose, Qt::LeftButton);
  });
  Item("miFinishConditions")->trigger();
  ASSERT_TRUE(shown);
  foundation::Services().FileDialog = nullptr;
  EXPECT_EQ(proposed, file);
  ASSERT_TRUE(fs::exists(file));
  // the changed set is the run's now
  EXPECT_NE(Run().Values.FinishConditions, nullptr);
  // the next opening reads what the form wrote
  BackToInput();
  OpenWithControlFile("Falling", std::string());
  const TFinishConditions* c = Run().Values.FinishConditions;
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Items(0)->fEnabled);
  EXPECT_EQ(c->Items(0)->fLogicalOperation, loGreaterEqual);
  EXPECT_EQ(c->Items(0)->fNumericalConstant, 1.5);
  EXPECT_EQ(c->Items(0)->fVariableInfo, nullptr);
  EXPECT_TRUE(c->Items(1)->fEnabled);
  EXPECT_EQ(c->Items(1)->fLogicalOperation, loLess);
  EXPECT_EQ(c->Items(1)->fNumericalConstant, 0.0);
  ASSERT_NE(c->Items(1)->fVariableInfo, nullptr);
  EXPECT_EQ(c->Items(1)->fVariableInfo->v_ident, "height");
  EXPECT_FALSE(c->Items(2)->fEnabled);
  EXPECT_EQ(c->Items(2)->fVariableInfo, nullptr);
  // and writes it back byte for byte
  const std::string again = dir.path + "/again.fin";
  ASSERT_TRUE(c->SaveToFile(again));
  EXPECT_EQ(ReadFile(again), ReadFile(file));
  RunToTheEnd();
  const double crossing = std::sqrt(2.0 * 1.0 / 9.81);
  const double stopped = Run().Values.RunStatistics.ReachedTime;
  EXPECT_GE(stopped, crossing);
  EXPECT_LT(stopped, crossing + 0.05 + 1e-9);
  // the progress is the time condition's: t / 1.5
  EXPECT_EQ(Run().Values.RunStatistics.Progress, static_cast<int32_t>(std::nearbyint(stopped / 1.5 * 100.0)));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// the form shows the set the opening read from "last.fin"; a broken file
// chosen with its Open button is reported and changes neither the set nor
// the rows
TEST_F(ControlFileCommands, TheFinishConditionsFormShowsTheSetAndRefusesABrokenFile) {
  WriteFallingBody();
  WriteFile(models + "/Falling/last.fin",
            "with finishcondition;\r\n  enabled=true; \r\n  opcode=3; \r\n  value=0.25; \r\n"
            "with grvar;\r\n  name=height;\r\n  comment=\"\";\r\n  subs=1; ielem=1;\r\ntype=coor; loctype=coor; \r\n"
            "with finishcondition;\r\n  enabled=true; \r\n  opcode=1; \r\n  value=5; \r\n"
            "with finishcondition;\r\n  enabled=false;\r\n  opcode=0; \r\n  value=10; \r\nwith end;\r\n");
  // a fourth condition
  const std::string broken = models + "/Falling/broken.fin";
  WriteFile(broken, ReadFile(models + "/Falling/last.fin").substr(0, ReadFile(models + "/Falling/last.fin").size() - 11) +
                        "with finishcondition;\r\n  enabled=true; \r\n  opcode=0; \r\n  value=1; \r\nwith end;\r\n");
  OpenWithControlFile("Falling", Icf("  tout = 2;\r\n  step = 0.05;\r\n  method = park;\r\n"));
  const TFinishConditions* c = Run().Values.FinishConditions;
  ASSERT_NE(c, nullptr);
  const std::vector<std::string> before = c->SaveToStrings();
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    chosen = broken;
    return r.IsOpen;
  };
  bool shown = false;
  OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TFormFinishCondition*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    auto rows = [form] {
      std::string t;
      for (int k = 0; k < 3; ++k)
        t += form->ComboEditVar[k]->text().toStdString() + " " + form->ComboBoxOpr[k]->currentText().toStdString() +
             " " + form->CalcEdit[k]->text().toStdString() + (form->ComboBoxOpr[k]->isEnabled() ? " on" : " off") + "; ";
      return t;
    };
    EXPECT_EQ(rows(), "height <= 0.25 on; " + GetResText(20047) + " >= 5 on; " + GetResText(20047) + " > 10 off; ");
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    QTest::mouseClick(form->btnOpen, Qt::LeftButton);
    EXPECT_EQ(rows(), "height <= 0.25 on; " + GetResText(20047) + " >= 5 on; " + GetResText(20047) + " > 10 off; ");
    QTest::mouseClick(form->btnClose, Qt::LeftButton);
  });
  Item("miFinishConditions")->trigger();
  foundation::Services().FileDialog = nullptr;
  ASSERT_TRUE(shown);
  EXPECT_EQ(Run().Values.FinishConditions, c);
  EXPECT_EQ(c->SaveToStrings(), before);
  EXPECT_FALSE(boxes.shown.empty());
}

// a spring-mass whose folder keeps a macro of three value sets of its mass
// and its stiffness: each set applied, the next run swings with the period
// 2 pi sqrt(m / k) of that set
TEST_F(ControlFileCommands, AMacrosValueSetGivesTheNextRunItsPeriod) {
  WriteOscillator();
  OpenWithControlFile("Oscillator", Icf("  tout = 3;\r\n  step = 0.5;\r\n  error = 1e-8;\r\n  method = park;\r\n"));
  auto* sub = dynamic_cast<TSimGeneralSubsystem*>(Run().Main.SimSubsystemList.at(0).get());
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->IdentMacros.size(), 1u);
  struct Case {
    int32_t set;
    double m, k;
  };
  for (const Case& c : {Case{1, 4.0, 100.0}, Case{2, 1.0, 400.0}, Case{0, 1.0, 100.0}}) {
    SCOPED_TRACE(c.set);
    // the two lines of the set, ticked, confirmed
    int lines = -1;
    OnNextModal([&lines](QWidget* w) {
      auto* list = w->findChild<QListWidget*>("lbList");
      ASSERT_NE(list, nullptr);
      lines = list->count();
      QTest::mouseClick(w->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    EXPECT_TRUE(TdmSimulation::MakeIdentMacros(1, 0, false, c.set));
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(wizard->CadObject->IdentifierList->FindByName("m")->GetValue(), c.m);
    EXPECT_EQ(wizard->CadObject->IdentifierList->FindByName("k")->GetValue(), c.k);
    // the upward zero crossings of the coordinate, between steps
    std::vector<double> ups;
    double lastT = 0.0, lastX = sub->X(1);
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 140) return;
      const double t = CurrentTime, x = sub->X(1);
      if (lastX < 0.0 && x >= 0.0) ups.push_back(lastT + (t - lastT) * (-lastX) / (x - lastX));
      lastT = t;
      lastX = x;
    };
    RunToTheEnd();
    integration::Services().RunEventListener = nullptr;
    const double period = 2.0 * M_PI * std::sqrt(c.m / c.k);
    ASSERT_GE(ups.size(), 2u);
    for (size_t i = 1; i < ups.size(); ++i) EXPECT_NEAR(ups[i] - ups[i - 1], period, 1e-3 * period);
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// the method and the step a control file chose show on the integration tab
TEST_F(ControlFileCommands, TheIntegrationTabShowsTheMethodOfTheControlFile) {
  OpenWithControlFile("Pendulum", Icf("  tout = 1;\r\n  h = 0.004;\r\n  method = runge_kutta;\r\n"));
  auto* method = wizard->findChild<QComboBox*>("cbMethod");
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->currentData().toInt(), static_cast<int>(imRungeKutta));
  EXPECT_EQ(wizard->findChild<QLineEdit*>("edFixedStep")->text().toStdString(), "0.004");
  EXPECT_TRUE(wizard->findChild<QLineEdit*>("edFixedStep")->isEnabled());
  EXPECT_FALSE(wizard->findChild<QLineEdit*>("edMaxStep")->isEnabled());
}

// the folder's macro applied from the window: the menu of the control-file
// item lists the macro and its value sets; the set chosen shows its two
// lines ticked, OK writes them, and the next run swings with the period of
// that set
TEST_F(ControlFileCommands, AValueSetChosenInTheMacrosMenuGivesTheNextRunItsPeriod) {
  WriteOscillator();
  OpenWithControlFile("Oscillator", Icf("  tout = 3;\r\n  step = 0.5;\r\n  error = 1e-8;\r\n  method = park;\r\n"));
  auto* sub = dynamic_cast<TSimGeneralSubsystem*>(Run().Main.SimSubsystemList.at(0).get());
  ASSERT_NE(sub, nullptr);
  QAction* item = Item("miIdentMacros");
  ASSERT_NE(item, nullptr);
  QMenu* macros = item->menu();
  ASSERT_NE(macros, nullptr);
  // the menu as it opens: the macro, its three value sets
  auto openMenu = [&] {
    macros->popup(wizard->mapToGlobal(QPoint(50, 50)));
    QApplication::processEvents();
    EXPECT_TRUE(macros->isVisible());
  };
  auto setsOf = [&](const char* macro) -> QMenu* {
    for (QAction* a : macros->actions())
      if (a->text() == macro && a->menu()) return a->menu();
    return nullptr;
  };
  openMenu();
  QMenu* load = setsOf("Load");
  ASSERT_NE(load, nullptr);
  std::vector<std::string> names;
  for (QAction* a : load->actions()) names.push_back(a->text().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"light", "heavy", "stiff"}));
  macros->close();
  struct Case {
    const char* set;
    double m, k;
  };
  for (const Case& c : {Case{"heavy", 4.0, 100.0}, Case{"stiff", 1.0, 400.0}, Case{"light", 1.0, 100.0}}) {
    SCOPED_TRACE(c.set);
    openMenu();
    load = setsOf("Load");
    ASSERT_NE(load, nullptr);
    QAction* chosen = nullptr;
    for (QAction* a : load->actions())
      if (a->text() == c.set) chosen = a;
    ASSERT_NE(chosen, nullptr);
    std::vector<std::string> lines;
    bool allTicked = true;
    OnNextModal([&](QWidget* w) {
      auto* list = w->findChild<QListWidget*>("lbList");
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->count(); ++i) {
        lines.push_back(list->item(i)->text().toStdString());
        allTicked = allTicked && list->item(i)->checkState() == Qt::Checked;
      }
      QTest::mouseClick(w->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    chosen->trigger();
    macros->close();
    QApplication::processEvents();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(allTicked);
    EXPECT_NE(lines[0].find(" := " + FloatToStrGeneral(c.m, 12)), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" := " + FloatToStrGeneral(c.k, 12)), std::string::npos) << lines[1];
    EXPECT_EQ(wizard->CadObject->IdentifierList->FindByName("m")->GetValue(), c.m);
    EXPECT_EQ(wizard->CadObject->IdentifierList->FindByName("k")->GetValue(), c.k);
    // the upward zero crossings of the coordinate, between steps
    std::vector<double> ups;
    double lastT = 0.0, lastX = sub->X(1);
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 140) return;
      const double t = CurrentTime, x = sub->X(1);
      if (lastX < 0.0 && x >= 0.0) ups.push_back(lastT + (t - lastT) * (-lastX) / (x - lastX));
      lastT = t;
      lastX = x;
    };
    RunToTheEnd();
    integration::Services().RunEventListener = nullptr;
    const double period = 2.0 * M_PI * std::sqrt(c.m / c.k);
    ASSERT_GE(ups.size(), 2u);
    for (size_t i = 1; i < ups.size(); ++i) EXPECT_NEAR(ups[i] - ups[i - 1], period, 1e-3 * period);
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// a model whose folder keeps no macros shows a menu that says so
TEST_F(ControlFileCommands, TheMacrosMenuOfAFolderWithoutMacrosSaysSo) {
  OpenWithControlFile("Pendulum", std::string());
  QMenu* macros = Item("miIdentMacros")->menu();
  macros->popup(wizard->mapToGlobal(QPoint(50, 50)));
  QApplication::processEvents();
  ASSERT_EQ(macros->actions().size(), 1);
  EXPECT_EQ(macros->actions()[0]->text().toStdString(), GetResText(2312));
  EXPECT_FALSE(macros->actions()[0]->isEnabled());
  macros->close();
}

// the run-time object's profiler times the run of the Run button by itself:
// each output interval in "MainStepTime" (from the end of the last one, the
// window's work between them included), each call of the step routine in
// "SingleStepTime". The intervals sum to the run's time on the steady clock,
// the steps to less, and the column file holds every duration.
TEST_F(ControlFileCommands, TheProfilerTimesTheRunOfTheRunButton) {
  fs::create_directories(models + "/Pendulum");
  WriteFile(models + "/Pendulum/input.dat",
            "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
            "with body1; name=\"L1\"; \r\n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.03; rcx=0.5; rcy=0; rcz=0; \r\n"
            "with body1; name=\"L2\"; \r\n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.03; rcx=0.5; rcy=0; rcz=0; \r\n"
            "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"L1\"; \r\n"
            "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\n"
            "with joint1; name=\"J2\"; type=comm; bd1=\"L1\"; bd2=\"L2\"; \r\n"
            "  with et; type=tc; ex=1; ey=0; ez=0; \r\n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\nwith end;\r\n");
  const double endTime = 100.0, outputStep = 0.01;
  OpenWithControlFile("Pendulum", Icf("  tout = 100;\r\n  step = 0.01;\r\n  error = 1e-5;\r\n  method = park;\r\n"));
  ASSERT_EQ(Run().Settings.Integration.EndTime, endTime);
  TCustomProfiler& p = Run().Main.MainProfiler;
  TSegment* interval = p.GetSegmentByName(kMainStepSegment);
  TSegment* step = p.GetSegmentByName(kSingleStepSegment);
  ASSERT_NE(interval, nullptr);
  ASSERT_NE(step, nullptr);
  p.SumOnly = false;
  p.Reset();
  interval->Durations.clear();
  step->Durations.clear();
  // the run's time: from the press of Run to the end of its last interval
  using TClock = std::chrono::steady_clock;
  TClock::time_point lastInterval{};
  int32_t steps = 0;
  bool activeInRun = false;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 50) lastInterval = TClock::now();
    if (code == 140) ++steps;
    if (code == 140) activeInRun = p.Active;
  };
  const TClock::time_point start = TClock::now();
  RunToTheEnd();
  integration::Services().RunEventListener = nullptr;
  p.SumOnly = true;
  const double wall = std::chrono::duration<double>(lastInterval - start).count();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  EXPECT_TRUE(activeInRun);
  EXPECT_FALSE(p.Active);
  const int32_t intervals = static_cast<int32_t>(std::lround(endTime / outputStep));
  EXPECT_EQ(interval->Count(), intervals);
  ASSERT_EQ(static_cast<int32_t>(interval->Durations.size()), intervals);
  // each call of the step routine: Park's start-up is one call of several steps
  EXPECT_LE(step->Count(), steps);
  EXPECT_GE(step->Count(), steps - 8);
  EXPECT_GT(step->Count(), intervals);
  const double frequency = static_cast<double>(p.PerformanceFrequency);
  const double intervalSum = static_cast<double>(interval->Sum()) / frequency;
  const double stepSum = static_cast<double>(step->Sum()) / frequency;
  ASSERT_GT(wall, 0.05) << "the run is too short to be measured";
  EXPECT_NEAR(intervalSum, wall, 0.05 * wall);
  EXPECT_GT(stepSum, 0.0);
  EXPECT_LT(stepSum, intervalSum);
  // the column file of the run reads back: a header, then a row per interval
  const std::string columns = dir.path + "/profile.txt";
  p.Active = true;
  ASSERT_TRUE(p.SaveResultsToColumnFile(columns));
  p.Active = false;
  std::istringstream in(ReadFile(columns));
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  EXPECT_EQ(line, std::string(kMainStepSegment) + "\t" + kSingleStepSegment + "\t");
  // every duration of both segments, the intervals' rows then zeros
  long double sums[2] = {0.0L, 0.0L};
  int32_t rows = 0, intervalRows = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    int64_t a = -1, b = -1;
    row >> a >> b;
    sums[0] += a;
    sums[1] += b;
    intervalRows += a != 0;
    ++rows;
  }
  EXPECT_EQ(rows, step->Count());
  EXPECT_EQ(intervalRows, intervals);
  EXPECT_EQ(sums[0], interval->Sum());
  EXPECT_EQ(sums[1], step->Sum());
  interval->Durations.clear();
  step->Durations.clear();
}

// the simulation data module as the run's windows meet it
class SimulationDataModule : public ControlFileCommands {
 protected:
  // what InstallSimulationDataModule put in place goes with the case
  void TearDown() override {
    model::Services().SimilarIdentsPicker = nullptr;
    integration::Services().StopClusterTimer = nullptr;
    ControlFileCommands::TearDown();
  }
};

// the external libraries ask for the variable choice: the simulation main
// window opens its variables wizard; without it nothing opens
TEST_F(SimulationDataModule, TheLibrariesVariableChoiceOpensTheWizardsVariableWindow) {
  struct Restore {
    ~Restore() { ExtLibraryList().fOnShowWizardVariables = nullptr; }
  } restore;
  auto choices = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TVChoiceFrm*>(w) && w->isVisible()) ++n;
    return n;
  };
  OpenWithControlFile("Pendulum", std::string());
  InstallSimulationDataModule();
  ASSERT_TRUE(ExtLibraryList().fOnShowWizardVariables);
  EXPECT_EQ(choices(), 0);
  ExtLibraryList().fOnShowWizardVariables(ExtLibraryList());
  QApplication::processEvents();
  EXPECT_EQ(choices(), 1);
  EXPECT_EQ(TdmSimulation::GetWindowListByName("TVChoiceFrm").size(), 1u);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TVChoiceFrm*>(w)) w->close();
  QApplication::processEvents();
  // back in input mode there is no simulation main window
  BackToInput();
  ExtLibraryList().fOnShowWizardVariables(ExtLibraryList());
  QApplication::processEvents();
  EXPECT_EQ(choices(), 0);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// the open-object windows: made once and kept, each starting where it was
// last confirmed, each remembering its own folder in the program options;
// Cancel confirms nothing and remembers nothing
TEST_F(SimulationDataModule, TheOpenObjectWindowsRememberTheirOwnFolders) {
  ASSERT_NE(SimulatorOptions, nullptr);
  struct Restore {
    std::string objects = SimulatorOptions->LastObjectPathes, mvc = SimulatorOptions->LastMVCPathes,
                opt = SimulatorOptions->LastOptPathes;
    ~Restore() {
      SimulatorOptions->LastObjectPathes = objects;
      SimulatorOptions->LastMVCPathes = mvc;
      SimulatorOptions->LastOptPathes = opt;
      delete TdmSimulation::OpenObjectForm;
      delete TdmSimulation::OpenMVCForm;
    }
  } restore;
  const std::string other = dir.path + "/Other";
  fs::create_directories(other + "/Spare");
  WriteFile(other + "/Spare/input.dat", "with main; version=70 ;\r\nwith end;\r\n");
  SimulatorOptions->LastObjectPathes = other;
  SimulatorOptions->LastMVCPathes = other;
  // a person picks a folder in the tree and confirms, or cancels
  auto pick = [](const std::string& node, bool ok, std::string* startedIn) {
    OnNextModal([node, ok, startedIn](QWidget* w) {
      auto* dialog = qobject_cast<TOpenForm*>(w);
      ASSERT_NE(dialog, nullptr);
      if (startedIn) *startedIn = dialog->FCurrentDir;
      if (!ok) {
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        return;
      }
      auto hits = dialog->tvObjects->findItems(QString::fromStdString(node), Qt::MatchExactly | Qt::MatchRecursive);
      ASSERT_FALSE(hits.isEmpty());
      dialog->tvObjects->scrollToItem(hits[0]);
      QTest::mouseClick(dialog->tvObjects->viewport(), Qt::LeftButton, {},
                        dialog->tvObjects->visualItemRect(hits[0]).center());
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
  };
  std::string chosen, started;
  // the object window starts in the given folder; its folder is remembered
  pick("Pendulum", true, &started);
  ASSERT_TRUE(TdmSimulation::QWOpenObject(wizard.get(), TdmSimulation::OpenObjectForm, "Objects", models, "input.dat",
                                          chosen));
  EXPECT_EQ(started, models);
  EXPECT_EQ(fs::path(chosen).filename(), "Pendulum");
  EXPECT_EQ(SimulatorOptions->LastObjectPathes, models);
  EXPECT_EQ(SimulatorOptions->LastMVCPathes, other);
  QPointer<TOpenForm> kept = TdmSimulation::OpenObjectForm;
  ASSERT_NE(kept, nullptr);
  // the experiment window starts in its own last folder and keeps it
  pick("Spare", true, &started);
  ASSERT_TRUE(TdmSimulation::QWOpenObject(wizard.get(), TdmSimulation::OpenMVCForm, "Experiments", "", "input.dat",
                                          chosen));
  EXPECT_EQ(started, other);
  EXPECT_EQ(fs::path(chosen).filename(), "Spare");
  EXPECT_EQ(SimulatorOptions->LastMVCPathes, other);
  EXPECT_EQ(SimulatorOptions->LastObjectPathes, models);
  // the object window again: the same window, in the folder it remembered; Cancel
  SimulatorOptions->LastObjectPathes = models;
  pick("", false, &started);
  EXPECT_FALSE(TdmSimulation::QWOpenObject(wizard.get(), TdmSimulation::OpenObjectForm, "Objects", "", "input.dat",
                                           chosen));
  EXPECT_EQ(started, models);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(TdmSimulation::OpenObjectForm, kept);
  EXPECT_EQ(SimulatorOptions->LastObjectPathes, models);
}

// a window is registered once, an object that is no window not at all, a
// destroyed window leaves the list, and the list by class name is exact
TEST_F(SimulationDataModule, TheWindowRegistry) {
  OpenWithControlFile("Pendulum", std::string());
  const size_t before = TdmSimulation::WindowList().size();
  Click(Button("tbtnGrWindow"));
  ASSERT_EQ(TdmSimulation::WindowList().size(), before + 1);
  QWidget* graph = TdmSimulation::WindowList().back();
  TdmSimulation::OnAddWindow(graph);
  EXPECT_EQ(TdmSimulation::WindowList().size(), before + 1);
  QObject plain;
  TdmSimulation::OnAddWindow(&plain);
  QWidget child(graph);
  TdmSimulation::OnAddWindow(&child);
  EXPECT_EQ(TdmSimulation::WindowList().size(), before + 1);
  EXPECT_EQ(TdmSimulation::GetWindowListByName("TQWCadGraphs"), std::vector<QWidget*>{graph});
  EXPECT_TRUE(TdmSimulation::GetWindowListByName("tqwcadgraphs").empty());
  EXPECT_TRUE(TdmSimulation::GetWindowListByName("TNoSuchWindow").empty());
  // a window of its own registered here leaves the list when it goes
  auto own = std::make_unique<QWidget>();
  TdmSimulation::OnAddWindow(own.get());
  EXPECT_EQ(TdmSimulation::WindowList().size(), before + 2);
  own.reset();
  EXPECT_EQ(TdmSimulation::WindowList().size(), before + 1);
}

// one identifier changed by value: the same value changes nothing, another
// reaches the run-time model; a value set of a single line is applied only
// when forced, and otherwise shows no window
TEST_F(SimulationDataModule, SingleIdentifiersAndSingleLineMacros) {
  WriteOscillator();
  WriteFile(models + "/Oscillator/macros",
            "with macros; \r\n  name=Mass;\r\n  ident={\r\n    m,\r\n  };\r\n  valuename={\r\n    a,\r\n    b,\r\n  };\r\n"
            "  value={\r\n    2,\r\n  };\r\n  value={\r\n    3,\r\n  };\r\nwith end;\r\n");
  OpenWithControlFile("Oscillator", std::string());
  TQWCustomObject* model = wizard->CadObject;
  TIdentifier* m = model->IdentifierList->FindByName("m");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(TdmSimulation::ChangeSingleIdentifier(model, "m", 1.0));
  EXPECT_FALSE(TdmSimulation::ChangeSingleIdentifier(model, "nothing", 1.0));
  EXPECT_TRUE(TdmSimulation::ChangeSingleIdentifier(model, "m", 0.1 + 0.2));
  EXPECT_EQ(m->GetValue(), 0.1 + 0.2);
  // the run-time model has the value too
  auto* sub = dynamic_cast<TSimGeneralSubsystem*>(Run().Main.SimSubsystemList.at(0).get());
  ASSERT_NE(sub, nullptr);
  ASSERT_FALSE(Run().Main.PArr.empty());
  EXPECT_NE(std::find(Run().Main.PArr[0].begin(), Run().Main.PArr[0].end(), 0.1 + 0.2), Run().Main.PArr[0].end());
  // a hand that cancels any window the value set opens
  bool shown = false;
  QTimer guard;
  guard.setInterval(5);
  QObject::connect(&guard, &QTimer::timeout, [&shown] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      shown = true;
      d->reject();
    }
  });
  guard.start();
  EXPECT_FALSE(TdmSimulation::MakeIdentMacros(1, 0, false, 1));
  EXPECT_FALSE(shown);
  EXPECT_EQ(m->GetValue(), 0.1 + 0.2);
  // forced: the one line is shown; cancelled, nothing is written
  EXPECT_FALSE(TdmSimulation::MakeIdentMacros(1, 0, true, 1));
  EXPECT_TRUE(shown);
  guard.stop();
  EXPECT_EQ(m->GetValue(), 0.1 + 0.2);
  OnNextModal([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("btnOk"), Qt::LeftButton); });
  EXPECT_TRUE(TdmSimulation::MakeIdentMacros(1, 0, true, 1));
  EXPECT_EQ(m->GetValue(), 3.0);
  // out of range: nothing
  EXPECT_FALSE(TdmSimulation::MakeIdentMacros(1, 5, true, 0));
  EXPECT_FALSE(TdmSimulation::MakeIdentMacros(1, 0, true, 7));
  EXPECT_FALSE(TdmSimulation::MakeIdentMacros(9, 0, true, 0));
}

// the window list follows the run's windows: the window made active has its
// item selected, a new caption shows in its item, a closed window's item goes
TEST_F(SimulationDataModule, TheWindowListFollowsTheRunsWindows) {
  OpenWithControlFile("Pendulum", std::string());
  Click(Button("tbtnGrWindow"));
  Click(Button("tbtnHistWindow"));
  std::vector<QWidget*> graphs = TdmSimulation::GetWindowListByName("TQWCadGraphs");
  std::vector<QWidget*> bars = TdmSimulation::GetWindowListByName("THistogramForm");
  ASSERT_EQ(graphs.size(), 1u);
  ASSERT_EQ(bars.size(), 1u);
  QWidget* graph = graphs[0];
  QPointer<QWidget> bar = bars[0];
  // the window list, as its command (Alt+0) opens it
  QTest::keyClick(wizard.get(), Qt::Key_0, Qt::AltModifier);
  QApplication::processEvents();
  TWindowListForm* list = TWindowRegistry::Instance().WindowListForm();
  ASSERT_NE(list, nullptr);
  auto current = [&] { return list->ListView->currentItem() ? list->ListView->currentItem()->text().toStdString() : ""; };
  auto texts = [&] {
    std::vector<std::string> t;
    for (int i = 0; i < list->ListView->count(); ++i) t.push_back(list->ListView->item(i)->text().toStdString());
    return t;
  };
  for (QWidget* w : {graph, static_cast<QWidget*>(bar.data()), graph}) {
    ASSERT_TRUE(ShowActive(*w));
    QApplication::processEvents();
    EXPECT_EQ(current(), w->windowTitle().toStdString());
  }
  graph->setWindowTitle("Angles of the pendulum");
  QApplication::processEvents();
  EXPECT_EQ(current(), "Angles of the pendulum");
  const std::vector<std::string> before = texts();
  EXPECT_EQ(std::count(before.begin(), before.end(), "Angles of the pendulum"), 1);
  // the bar chart closed by its window's close: its item goes
  const std::string barTitle = bar->windowTitle().toStdString();
  ASSERT_EQ(std::count(before.begin(), before.end(), barTitle), 1);
  bar->close();
  QApplication::processEvents();
  if (bar) delete bar.data();
  const std::vector<std::string> after = texts();
  EXPECT_EQ(std::count(after.begin(), after.end(), barTitle), 0);
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_TRUE(TdmSimulation::GetWindowListByName("THistogramForm").empty());
  EXPECT_TRUE(HistogramWindows().empty());
  // the graph window closed: it leaves the run's graph windows and the list
  ASSERT_EQ(GraphWindows().size(), 1u);
  QPointer<QWidget> closing = graph;
  graph->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closing.isNull());
  EXPECT_TRUE(GraphWindows().empty());
  EXPECT_EQ(texts().size(), before.size() - 2);
  list->close();
  QApplication::processEvents();
}

// the like-named identifiers of a model and its subsystems' models in the
// check-list window: the model side's "give the value" asks through it, and
// the choice of the same name starts with every line ticked
TEST_F(SimulationDataModule, LikeNamedIdentifiersAreChosenInTheCheckList) {
  InstallSimulationDataModule();
  TQWMBSObject top(nullptr);
  top.IdentifierList->AddIdentifier("k", 1.0, true, posLast, "");
  std::vector<TIdentifier*> ks{top.IdentifierList->FindByName("k")};
  for (const char* name : {"Left", "Right"}) {
    auto s = std::make_unique<TSubsystem>(&top);
    s->SetSubsType(ssMBSIncluded);
    s->SetName(name);
    TQWCustomObject* m = s->SubsystemModel();
    ASSERT_NE(m, nullptr);
    m->IdentifierList->AddIdentifier("k", 2.0, true, posLast, "");
    ks.push_back(m->IdentifierList->FindByName("k"));
    top.SubsList.Add(std::move(s));
  }
  for (TIdentifier* k : ks) ASSERT_NE(k, nullptr);
  std::vector<std::string> lines;
  std::vector<bool> ticks;
  // the user leaves the window with the lines' ticks as given, or unticks
  // the last line with the keys first
  auto answer = [&](bool untickLast, bool ok) {
    OnNextModal([&, untickLast, ok](QWidget* w) {
      auto* lb = w->findChild<QListWidget*>("lbList");
      ASSERT_NE(lb, nullptr);
      if (untickLast) {
        lb->setFocus();
        lb->setCurrentRow(lb->count() - 1);
        QTest::keyClick(lb, Qt::Key_Space);
      }
      lines.clear();
      ticks.clear();
      for (int i = 0; i < lb->count(); ++i) {
        lines.push_back(lb->item(i)->text().toStdString());
        ticks.push_back(lb->item(i)->checkState() == Qt::Checked);
      }
      QTest::mouseClick(w->findChild<QPushButton*>(ok ? "btnOk" : "btnCancel"), Qt::LeftButton);
    });
  };
  // the model side's value for its own identifier: the window asks which ones
  answer(true, true);
  EXPECT_TRUE(SetSimilarIdentsValue(&top, "k", ks[0], true, 5.0));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "k (1)");
  EXPECT_NE(lines[1].find("Left"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("Right"), std::string::npos) << lines[2];
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(ks[0]->GetValue(), 5.0);
  EXPECT_EQ(ks[1]->GetValue(), 5.0);
  EXPECT_EQ(ks[2]->GetValue(), 2.0);
  // cancelled: nothing changes
  answer(false, false);
  EXPECT_FALSE(SetSimilarIdentsValue(&top, "k", ks[0], true, 7.0));
  EXPECT_EQ(ks[0]->GetValue(), 5.0);
  EXPECT_EQ(ks[2]->GetValue(), 2.0);
  // the choice of the same name: every line ticked at first
  answer(false, true);
  EXPECT_EQ(TdmSimulation::ChooseSelectedOfTheSameName(&top, "k"), ks);
  EXPECT_EQ(ticks, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(QString::fromStdString(GetResText(844)).isEmpty(), false);
  answer(true, true);
  EXPECT_EQ(TdmSimulation::ChooseSelectedOfTheSameName(&top, "k"), (std::vector<TIdentifier*>{ks[0], ks[1]}));
  answer(false, false);
  EXPECT_TRUE(TdmSimulation::ChooseSelectedOfTheSameName(&top, "k").empty());
  // no identifier of the name: no window, nothing chosen
  EXPECT_TRUE(TdmSimulation::ChooseSelectedOfTheSameName(&top, "nothing").empty());
  EXPECT_TRUE(TdmSimulation::ChooseSelectedOfTheSameName(nullptr, "k").empty());
}

// the progress report of an unattended run: the timer is made stopped and
// the run's end stops it; a tick reports only in batch mode, and with a
// client session only while the session's key is there
TEST_F(SimulationDataModule, TheClusterClientTimerReportsOnlyInBatchMode) {
  InstallSimulationDataModule();
  QTimer* timer = TdmSimulation::TimerClusterClient();
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  timer->start();
  CallService(integration::Services().StopClusterTimer);
  EXPECT_FALSE(timer->isActive());
  // a settings store of the test's own
  TempDir config("qwcluster");
  const std::string oldConfig = std::getenv("QW_CONFIG_HOME") ? std::getenv("QW_CONFIG_HOME") : "";
  setenv("QW_CONFIG_HOME", config.path.c_str(), 1);
  const bool oldBatch = BatchMode;
  struct TRestore {
    std::string config;
    bool batch;
    ~TRestore() {
      if (config.empty()) unsetenv("QW_CONFIG_HOME");
      else setenv("QW_CONFIG_HOME", config.c_str(), 1);
      BatchMode = batch;
      ClusterSessionName.clear();
      ClusterSessionReporting = false;
      OwnRunData().Values.ClusterSessionLost = false;
    }
  } restore{oldConfig, oldBatch};
  constexpr platform::SettingsRoot root = platform::SettingsRoot::LocalMachine;
  const std::string key = TdmSimulation::ClusterSessionKey("night");
  EXPECT_EQ(key, "\\SYSTEM\\CurrentControlSet\\Services\\qwclient\\Parameters\\Sessions\\night");
  OwnRunData().Values.ProgressPercent = 37;
  auto progress = [&] {
    auto v = platform::SettingsRead(root, key, "Progress");
    return v ? v->text : std::string("<none>");
  };
  struct Case {
    bool batch, reporting, keyThere, progressThere;
    bool lost;
    std::string written;
  };
  const Case cases[] = {
      {false, true, false, false, false, "<none>"},  // not in batch mode: nothing
      {true, false, false, false, false, "<none>"},  // no reporting: nothing
      {true, true, false, false, true, "<none>"},    // the session's key has gone
      {true, true, true, false, false, "<none>"},    // the key without a progress value
      {true, true, true, true, false, "37"},         // its progress value takes the run's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.batch << c.reporting << c.keyThere << c.progressThere);
    platform::SettingsDeleteKey(root, key);
    if (c.keyThere) {
      ASSERT_TRUE(platform::SettingsCreateKey(root, key));
    }
    if (c.progressThere) {
      ASSERT_TRUE(platform::SettingsWriteString(root, key, "Progress", "0"));
    }
    BatchMode = c.batch;
    ClusterSessionName = "night";
    ClusterSessionReporting = c.reporting;
    OwnRunData().Values.ClusterSessionLost = false;
    TdmSimulation::TimerClusterClientTimer();
    EXPECT_EQ(OwnRunData().Values.ClusterSessionLost, c.lost);
    EXPECT_EQ(progress(), c.written);
  }
  // without a session name nothing is looked up
  BatchMode = true;
  ClusterSessionName.clear();
  ClusterSessionReporting = true;
  TdmSimulation::TimerClusterClientTimer();
  EXPECT_FALSE(OwnRunData().Values.ClusterSessionLost);
}

// the control-panel message reaches every subsystem whose library has the
// procedure, with the subsystem's state and the message's values
TEST_F(SimulationDataModule, TheControlPanelMessageReachesTheSubsystemsLibrary) {
  OpenWithControlFile("Pendulum", std::string());
  TSimGeneralSubsystem* sub = Run().State.GeneralSubsystem(1);
  ASSERT_NE(sub, nullptr);
  struct TCall {
    double *x = nullptr, *v = nullptr, *a = nullptr;
    int32_t isubs = 0, index = 0, calls = 0;
    double value = 0;
  };
  static TCall call;
  call = TCall();
  // without the procedure nothing is called
  sub->ssAllProc.ControlPanelMessage = nullptr;
  TdmSimulation::SendControlPanelMessage(nullptr, 1, 1.0);
  EXPECT_EQ(call.calls, 0);
  sub->ssAllProc.ControlPanelMessage = [](VectRPtr x, VectRPtr v, VectRPtr a, QWInteger isubs, QWInteger index,
                                          double value) {
    call = {x, v, a, isubs, index, call.calls + 1, value};
  };
  double extra[3] = {1, 2, 3};
  TdmSimulation::SendControlPanelMessage(extra, 7, 2.5);
  sub->ssAllProc.ControlPanelMessage = nullptr;
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.x, sub->xss[0].data());
  EXPECT_EQ(call.v, sub->xss[1].data());
  EXPECT_EQ(call.a, extra);
  EXPECT_EQ(call.isubs, 1);
  EXPECT_EQ(call.index, 7);
  EXPECT_EQ(call.value, 2.5);
}

// a change of the program's external-library list shows the coordinates page
// again; a change of another list leaves it as it is
TEST_F(SimulationDataModule, AChangedEquationSetShowsTheCoordinatesPageAgain) {
  InstallSimulationDataModule();
  OpenWithControlFile("Pendulum", std::string());
  auto* tree = wizard->findChild<QTreeWidget*>("ObjectView");
  ASSERT_NE(tree, nullptr);
  QTreeWidgetItem* node = tree->topLevelItem(0)->child(wizard->TabIndexOfKind(17));
  ASSERT_NE(node, nullptr);
  tree->scrollToItem(node);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
  QApplication::processEvents();
  auto* host = dynamic_cast<TCadCoordForm*>(wizard->ActiveForm());
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->CadAutoCoordForm, nullptr);
  QTableWidget* grid = host->CadAutoCoordForm->StringGrid1;
  ASSERT_GE(grid->rowCount(), 2);
  const int rows = grid->rowCount();
  // a page that no longer shows the state
  auto spoil = [&] { grid->setRowCount(1); };
  spoil();
  TExtLibraryInterfaceList other;
  TdmSimulation::DoChangeEquationSet(&other);
  TdmSimulation::DoChangeEquationSet(nullptr);
  EXPECT_EQ(grid->rowCount(), 1);
  // the program's list tells its change through its handler
  ASSERT_TRUE(ExtLibraryList().fOnChangeEquationSet);
  ExtLibraryList().fOnChangeEquationSet(ExtLibraryList());
  EXPECT_EQ(grid->rowCount(), rows);
}

// the application losing the focus takes the cross-hair off the graph window
// that was active; while another window was active the graph keeps it
TEST_F(SimulationDataModule, TheApplicationLosingTheFocusHidesTheActiveGraphsCrossHair) {
  InstallSimulationDataModule();
  OpenWithControlFile("Pendulum", std::string());
  Click(Button("tbtnGrWindow"));
  Click(Button("tbtnHistWindow"));
  std::vector<QWidget*> graphs = TdmSimulation::GetWindowListByName("TQWCadGraphs");
  std::vector<QWidget*> bars = TdmSimulation::GetWindowListByName("THistogramForm");
  ASSERT_EQ(graphs.size(), 1u);
  ASSERT_EQ(bars.size(), 1u);
  auto* graph = dynamic_cast<TQWCustomGraphs*>(graphs[0]);
  ASSERT_NE(graph, nullptr);
  QWidget* box = graph->findChild<QWidget*>("PaintBox");
  ASSERT_NE(box, nullptr);
  // the mouse moved over the plot field
  auto hover = [box](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, box->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
  };
  ASSERT_TRUE(ShowActive(*graph));
  hover(box->rect().center());
  ASSERT_TRUE(graph->CrossShown());
  EXPECT_EQ(box->cursor().shape(), Qt::BlankCursor);
  // the bar chart active when the focus goes: the graph is not touched
  // (the cross itself is left to the graph's own timer once the mouse is away)
  ASSERT_TRUE(ShowActive(*bars[0]));
  TdmSimulation::ApplicationEventsDeactivate();
  TdmSimulation::ApplicationEventsActivate();
  EXPECT_EQ(box->cursor().shape(), Qt::BlankCursor);
  // the graph active, the mouse over it, when the focus goes
  ASSERT_TRUE(ShowActive(*graph));
  hover(box->rect().center() + QPoint(3, 3));
  ASSERT_TRUE(graph->CrossShown());
  TdmSimulation::ApplicationEventsDeactivate();
  EXPECT_FALSE(graph->CrossShown());
  EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);
  TdmSimulation::ApplicationEventsActivate();
  EXPECT_FALSE(graph->CrossShown());
}

// A bar chart kept in the model folder's control file comes back when the
// model is taken to simulation, with its variable and settings, and the run
// feeds it; the bar-chart button opens another one; the control file saved
// then holds both; going back to input closes them.
TEST_F(ControlFileCommands, BarChartsOfTheControlFileComeBackWithTheModel) {
  // what the program's start-up installs
  InstallGraphWindowRun();
  InstallControlFileWindows();
  struct TUninstall {
    ~TUninstall() { integration::Services().ControlFileSubject = nullptr; }
  } uninstall;
  OpenWithControlFile("Pendulum",
                      "icf\r\nwith histogramwindow;\r\n  left=30; top=40; width=520; height=310;\r\n"
                      "  graphcaption=\"Angles\"; ofsleft=48;  showextreme=false;\r\n"
                      "      with grwindowvar;\r\n      color=0000FF;\r\n      brush=2;\r\n"
                      "      with grvar;\r\n        name=q; type=coor; loctype=coor; subs=1; ielem=1;\r\n"
                      "with end;\r\n");
  ASSERT_EQ(HistogramWindows().size(), 1u);
  THistogramForm* h = HistogramWindows()[0];
  EXPECT_EQ(h->GraphCaption(), "Angles");
  EXPECT_EQ(h->OfsLeft(), 48);
  EXPECT_FALSE(h->ExtremeChecked());
  EXPECT_EQ(h->size(), QSize(520, 310));
  ASSERT_EQ(h->VarCount(), 1);
  EXPECT_EQ(h->GetVar(0)->Color(), 0x0000FFu);
  EXPECT_EQ(h->GetVar(0)->BrushStyleIndex(), 2);
  RunToTheEnd();
  EXPECT_GT(h->GetVar(0)->YValues.size(), 2u);
  // another bar chart from the tool bar
  Click(Button("tbtnHistWindow"));
  ASSERT_EQ(HistogramWindows().size(), 2u);
  HistogramWindows()[1]->SetGraphCaption("Second");
  // the control file saved now holds both
  const std::string saved = models + "/Pendulum/Pendulum.icf";
  foundation::Services().FileDialog = [saved](const TFileDialogRequest&, std::string& path) {
    path = saved;
    return true;
  };
  Item("miControlFileSave")->trigger();
  const std::string text = ReadFile(saved);
  EXPECT_NE(text.find("graphcaption=\"Angles\""), std::string::npos) << text;
  EXPECT_NE(text.find("graphcaption=\"Second\""), std::string::npos) << text;
  EXPECT_NE(text.find("brush=2;"), std::string::npos);
  BackToInput();
  EXPECT_TRUE(HistogramWindows().empty());
}


// The variables wizard opened with Alt+V on the model taken to simulation
// makes the pendulum's angle; dragged from its list onto the bar chart of the
// tool bar it becomes that chart's bar, which the run feeds: at the end it
// stands at the run's angle.
TEST_F(ControlFileCommands, AVariableOfTheWizardDraggedOntoABarChartShowsTheRunsValue) {
  InstallGraphWindowRun();
  OpenWithControlFile("Pendulum", "");
  ASSERT_TRUE(ShowActive(*wizard));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : wizard.get(), Qt::Key_V, Qt::AltModifier);
  QApplication::processEvents();
  TVChoiceFrm* choice = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<TVChoiceFrm*>(w); c && c->isVisible()) choice = c;
  ASSERT_NE(choice, nullptr);
  struct TCloseChoice {
    QPointer<TVChoiceFrm> w;
    ~TCloseChoice() { delete w.data(); }
  } closeChoice{choice};
  ASSERT_TRUE(ShowActive(*choice));
  // the coordinates page, the hinge's coordinate, the standard name
  QTabBar* tabs = choice->pcData->tabBar();
  const int page = choice->pcData->indexOf(choice->tsCoord);
  ASSERT_GE(page, 0);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
  QTreeWidget* tree = choice->MainElemListForm->TreeView1;
  QTreeWidgetItem* leaf = nullptr;
  for (QTreeWidgetItem* it : tree->findItems("1.1", Qt::MatchExactly | Qt::MatchRecursive)) leaf = it;
  ASSERT_NE(leaf, nullptr);
  tree->scrollToItem(leaf);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(leaf).center());
  QTest::mouseClick(choice->AddStdBtn, Qt::LeftButton);
  ASSERT_EQ(choice->Container->topLevelItemCount(), 1);
  const std::string name = choice->Container->topLevelItem(0)->text(0).toStdString();

  Click(Button("tbtnHistWindow"));
  ASSERT_EQ(HistogramWindows().size(), 1u);
  THistogramForm* h = HistogramWindows()[0];
  ASSERT_TRUE(ShowActive(*h));
  QPointer<QDrag> drag;
  const QMimeData* mime = StartTreeDrag(choice->Container, {0}, drag);
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(DragTo(h->PaintBox, mime, h->PaintBox->rect().center()));
  delete drag.data();
  ASSERT_EQ(h->VarCount(), 1);
  EXPECT_EQ(h->lvVariables->topLevelItem(0)->text(0).toStdString().find(name), 0u) << name;

  auto* sub = dynamic_cast<TSimGeneralSubsystem*>(Run().Main.SimSubsystemList.at(0).get());
  ASSERT_NE(sub, nullptr);
  // the run stands at its end: the angle it reached, then Stop
  double atEnd = 0.0, shownAtEnd = 0.0;
  bool stood = false;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!stood && wizard->RunMode && wizard->PauseMode && wizard->OutOfSimulation) {
      stood = true;
      atEnd = sub->X(1);
      shownAtEnd = h->GetVar(0)->YValues.empty() ? 1e300 : h->GetVar(0)->YValues.back();
      QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    }
  });
  watch.start();
  Click(Button("tbtnRun"));
  for (int i = 0; i < 2000 && wizard->RunMode; ++i) QTest::qWait(5);
  watch.stop();
  ASSERT_TRUE(stood);
  const THistogramVar* bar = h->GetVar(0);
  ASSERT_GT(bar->YValues.size(), 2u);
  // the angle swung: the bar moved with it, and stood where the run ended
  EXPECT_NE(bar->YValues.front(), bar->YValues.back());
  EXPECT_NEAR(shownAtEnd, atEnd, 1e-6 * (1.0 + std::fabs(atEnd)));
  EXPECT_EQ(bar->YValues.back(), shownAtEnd);
  BackToInput();
}

}  // namespace
}  // namespace qw::test
