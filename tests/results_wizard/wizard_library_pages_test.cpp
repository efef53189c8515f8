// The variables wizard on a model folder opened the program's way with an
// external model library beside it (a first-order lag fed by the pendulum's
// angle, its output driving the joint's torque) and two model variables.
// The external libraries' page lists the library with its inputs and
// outputs; an input, an output and both model variables made there follow
// the run: the input is the angle, the output the lag's law on the run's own
// state, the variables their formulas; a result file holds the same values.
// A user vector declared and set as a task library does it follows the run too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/elem_list_form.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "results/wizard/variables_wizard.h"
#include "simulation/ext_library.h"
#include "simulation/get_vars_proc.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/service_table.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/lag_settings.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

constexpr double kLagK = 6.0, kLagT = 0.25;

std::string Number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// the pendulum on its joint "Swing", driven by the identifier the library writes;
// "Twice" is twice the angle, "Ramp" integrates 3 from the start
std::string Pendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with const; cnst=(Torque# 0); cnst=(Tlag# " + Number(kLagT) + ");\n"
         "with var; name=\"Twice\"; expression=2*coordinate(Swing, 1, 0);\n"
         "with var; name=\"Ramp\"; expression=integral(3);\n"
         "with body1; name=\"Arm\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.05; rcx=0.8; rcy=0; rcz=0; \n"
         "with joint1; name=\"Swing\"; type=comm; bd1=\"Base0\"; bd2=\"Arm\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-30; \n"
         "  with scalarforce; name=\"Drive\"; type=expression; \n  expression=Torque; \n"
         "with end;\n";
}

// the coupling "Lag": the angle in, the torque out, k from the settings and T from "Tlag"
std::string Settings() { return LagSettings(QW_EXTLIB_SIM, kLagK); }

class LibraryPages : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return mrOk;
    };
    const std::string folder = models.path + "/Lag";
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/input.dat", Crlf(Pendulum()));
    WriteFile(folder + "/" + kExtLibrarySettingsFile, Settings());
    // the test's library, agreed to before
    ASSERT_TRUE(TrustLibraryFile(QW_EXTLIB_SIM));
    ObjectsFolder = models.path;
    CurrentObjectName = "Lag";
    ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false));
    ASSERT_TRUE(shown.empty()) << shown.front();
    w = std::make_unique<TVChoiceFrm>();
    ASSERT_TRUE(ShowActive(*w));
  }
  void TearDown() override {
    w.reset();
    MainObject().FreeObject(OwnRunData());
    ObjectsFolder.clear();
    CurrentObjectName.clear();
    foundation::Services().MessageBox = nullptr;
  }
  void Page(QWidget* page) {
    QTabBar* bar = w->pcData->tabBar();
    const int i = w->pcData->indexOf(page);
    ASSERT_GE(i, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    ASSERT_EQ(w->pcData->currentWidget(), page);
  }
  QTreeWidgetItem* Node(const QString& text) {
    QTreeWidget* tree = w->MainElemListForm->TreeView1;
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  void Click(QTreeWidgetItem* node) {
    QTreeWidget* tree = w->MainElemListForm->TreeView1;
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QApplication::processEvents();
  }
  void AddStd() { QTest::mouseClick(w->AddStdBtn, Qt::LeftButton); }

  TempDir models{"qwwizlib"};
  std::unique_ptr<TVChoiceFrm> w;
  std::vector<std::string> shown;
};

TEST_F(LibraryPages, TheLibrarysInputsAndOutputsAndTheModelVariablesFollowTheRun) {
  ASSERT_GE(w->pcData->indexOf(w->tsExternalLibraries), 0);
  ASSERT_GE(w->pcData->indexOf(w->tsVariables), 0);
  const QString inputs = QString::fromStdString(GetResText(kMsgExtInputs)),
                outputs = QString::fromStdString(GetResText(kMsgExtOutputs));

  // the tree: the interfaces, the library, its two folders; the output has no name of its own
  Page(w->tsExternalLibraries);
  QTreeWidget* tree = w->MainElemListForm->TreeView1;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), GetResText(kMsgExtInterfaces));
  ASSERT_EQ(root->childCount(), 1);
  QTreeWidgetItem* library = root->child(0);
  EXPECT_EQ(library->text(0).toStdString(), "Lag");
  ASSERT_EQ(library->childCount(), 2);
  EXPECT_EQ(library->child(0)->text(0), inputs);
  EXPECT_EQ(library->child(1)->text(0), outputs);
  ASSERT_EQ(library->child(0)->childCount(), 1);
  ASSERT_EQ(library->child(1)->childCount(), 1);
  EXPECT_EQ(library->child(0)->child(0)->text(0).toStdString(), "angle");
  const std::string unnamed = GetResText(908) + "1";
  EXPECT_EQ(library->child(1)->child(0)->text(0).toStdString(), unnamed);

  // a folder or the library itself is no input or output
  for (QTreeWidgetItem* n : {library, library->child(1)}) {
    library->setExpanded(true);
    library->child(1)->setExpanded(true);
    Click(n);
    EXPECT_TRUE(w->edExtLibInOut->text().isEmpty()) << n->text(0).toStdString();
  }
  // the input, then the output
  library->child(0)->setExpanded(true);
  Click(library->child(0)->child(0));
  EXPECT_EQ(w->edExtLibInOut->text(), "Lag." + inputs + ".angle");
  AddStd();
  Click(library->child(1)->child(0));
  EXPECT_EQ(w->edExtLibInOut->text().toStdString(), "Lag." + outputs.toStdString() + "." + unnamed);
  AddStd();
  // the model variables
  Page(w->tsVariables);
  for (const char* name : {"Twice", "Ramp"}) {
    QTreeWidgetItem* n = Node(name);
    ASSERT_NE(n, nullptr) << name;
    Click(n);
    EXPECT_EQ(w->edVariables->text().toStdString(), name);
    AddStd();
  }
  EXPECT_TRUE(shown.empty()) << shown.front();

  const std::vector<TCustomVariable*> vars = w->Variables();
  ASSERT_EQ(vars.size(), 4u);
  std::vector<TVariableInfo*> d;
  for (TCustomVariable* v : vars) d.push_back(const_cast<TVariableInfo*>(VariableDescriptor(v->Data())));
  for (TVariableInfo* x : d) ASSERT_NE(x, nullptr);
  // the library's own standard names; the descriptors name the library by its caption
  EXPECT_EQ(vars[0]->GetName(), "In:angle(Lag)");
  EXPECT_EQ(vars[1]->GetName(), "Out:" + unnamed + "(Lag)");
  EXPECT_EQ(vars[2]->GetName(), "Twice");
  EXPECT_EQ(vars[3]->GetName(), "Ramp");
  EXPECT_EQ(d[0]->v_comment, "External library Lag: input angle");
  EXPECT_EQ(d[2]->v_comment, GetResText(1526));
  for (int i : {0, 1}) {
    EXPECT_EQ(d[i]->v_type, 28);
    EXPECT_EQ(d[i]->ElementName, "Lag");
    EXPECT_EQ(d[i]->v_loctype, i);
    EXPECT_EQ(d[i]->v_index, 0);
  }
  EXPECT_EQ(d[2]->v_type, 33);
  EXPECT_EQ(d[3]->v_nr, 2);
  // a stored library variable fits the opened model by its caption, with no question asked
  for (TVariableInfo* x : d) EXPECT_EQ(x->CompatibleWithCurrentObject(false), TVarWhatDo::vwdNothing);
  EXPECT_TRUE(shown.empty()) << shown.front();

  // a result file of the four, written at every output
  TVariableList list;
  for (TVariableInfo* x : d) {
    auto copy = std::make_unique<TVariableInfo>();
    copy->Assign(x, 0);
    list.Pages[0]->AddVariable(std::move(copy));
  }
  list.SetFileName(models.path + "/Lag/wizard.var");
  ASSERT_TRUE(list.RewriteFiles(false));
  std::vector<float> rows;

  // the run: every output interval, the variables against the run's own state
  TRunData& run = OwnRunData();
  run.State.IntegrationMethod = imPark;
  IntegrationSettings.EndTime = 1.0;
  IntegrationSettings.OutputStep = 0.01;
  TakeProgramSettings(run.Settings);
  ASSERT_EQ(IntegrBegin(run, 1), 0);
  TSimSubsystem* s = run.State.SubsystemAsSim(1);
  ASSERT_NE(s, nullptr);
  const int32_t lagState = ExtStateFirstIndex(*s);
  double lowest = 0.0, highest = 0.0, torque = 0.0;
  for (int k = 1; k <= 100; ++k) {
    double clock = RunClockSeconds();
    ASSERT_EQ(IntegrRun(run, 1, clock, k * 0.01), 0) << k;
    SCOPED_TRACE("t = " + std::to_string(CurrentTime));
    std::vector<double> value;
    for (TCustomVariable* v : vars) {
      double x = 0.0, y = 0.0;
      v->OnAddXY(v->Data(), x, y);
      value.push_back(y);
    }
    // the lag's state stands among the velocity-level entries, behind the model's own
    const double angle = s->X(1), lag = s->xss[1].at(static_cast<size_t>(lagState - 1));
    // the library saw the angle the last evaluation of the step saw, and gave its law on that state
    EXPECT_NEAR(value[0], angle, 1e-5);
    EXPECT_NEAR(value[1], -kLagK * (angle - lag), 1e-4);
    EXPECT_NEAR(value[2], 2 * angle, 1e-12);
    EXPECT_NEAR(value[3], 3 * CurrentTime, 1e-9);
    list.AddDataToFile(static_cast<float>(CurrentTime));
    rows.push_back(static_cast<float>(CurrentTime));
    for (double y : value) rows.push_back(static_cast<float>(y));
    lowest = std::min(lowest, angle);
    highest = std::max(highest, angle);
    torque = std::max(torque, std::fabs(value[1]));
  }
  IntegrEnd(run, 1, false);
  list.CloseFiles();
  // the file holds what the variables gave, the library's two among them
  // (the finished file holds the time's column, then each variable's)
  const std::string bytes = ReadFile(models.path + "/Lag/wizard.sgr");
  ASSERT_EQ(bytes.size(), 4 * rows.size());
  const size_t n = rows.size() / 5;
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < 5; ++c) {
      float f;
      std::memcpy(&f, bytes.data() + 4 * (c * n + r), 4);
      EXPECT_EQ(f, rows[5 * r + c]) << "row " << r << " column " << c;
    }
  // the pendulum swung and the lag pushed back
  EXPECT_GT(highest - lowest, 0.2);
  EXPECT_GT(torque, 0.1);
}

// a library with outputs only, one of them unnamed: its inputs' folder is
// empty, an output is picked by its place in its folder
TEST_F(LibraryPages, ALibraryWithoutInputsOffersItsOutputsByPlace) {
  TExtLibraryInterface* probe = ExtLibraryList().NewInterface("Probe");
  probe->fOutputCount = 2;
  probe->fOutputNames = {"speed", ""};
  w = std::make_unique<TVChoiceFrm>();
  ASSERT_TRUE(ShowActive(*w));
  Page(w->tsExternalLibraries);
  QTreeWidgetItem* root = w->MainElemListForm->TreeView1->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 2);
  QTreeWidgetItem* library = root->child(1);
  EXPECT_EQ(library->text(0).toStdString(), "Probe");
  ASSERT_EQ(library->childCount(), 2);
  EXPECT_EQ(library->child(0)->childCount(), 0);
  QTreeWidgetItem* out = library->child(1);
  ASSERT_EQ(out->childCount(), 2);
  EXPECT_EQ(out->child(0)->text(0).toStdString(), "speed");
  EXPECT_EQ(out->child(1)->text(0).toStdString(), GetResText(908) + "2");
  library->setExpanded(true);
  out->setExpanded(true);
  Click(out->child(1));
  AddStd();
  ASSERT_EQ(w->Variables().size(), 1u);
  const TVariableInfo* d = VariableDescriptor(w->Variables()[0]->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ElementName, "Probe");
  EXPECT_EQ(d->v_loctype, 1);
  EXPECT_EQ(d->v_index, 1);
  EXPECT_EQ(w->Variables()[0]->GetName(), "Out:" + GetResText(908) + "2(Probe)");
  EXPECT_EQ(d->v_comment, "External library Probe: output " + GetResText(908) + "2");
  w.reset();
  ExtLibraryList().Remove(probe);
}

// the user vectors a task library declares when the model opens and sets
// while it runs, through the table of service functions the program hands it
TEST_F(LibraryPages, TheUserVectorsPageMakesAVectorThatFollowsWhatTheLibrarySets) {
  const TGetVarsProc& table = ServiceTable();
  ASSERT_EQ(table.AddUserVector("Wind", 0), 1);
  ASSERT_EQ(table.AddUserVector("Lever", 1), 2);
  // the lever: from the pivot to the arm's mass centre, set at every output
  constexpr double kArm = 0.8;
  integration::Services().RunEventListener = [&](int32_t code) {
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    if (code != 50 || !s) return;
    const Coordin value = {kArm * std::cos(s->X(1)), kArm * std::sin(s->X(1)), 0.0}, point = {0.0, 0.0, CurrentTime};
    table.SetVectorValue(2, &value, &point);
  };
  // a wizard opened now offers them
  w = std::make_unique<TVChoiceFrm>();
  ASSERT_TRUE(ShowActive(*w));
  ASSERT_GE(w->pcUserVars->indexOf(w->tsUserVectors), 0);
  Page(w->tsUvars);
  QTabBar* bar = w->pcUserVars->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->pcUserVars->indexOf(w->tsUserVectors)).center());
  ASSERT_EQ(w->pcUserVars->currentWidget(), w->tsUserVectors);
  EXPECT_EQ(w->edVectorName->text().toStdString(), "Wind");
  QTreeWidgetItem* lever = Node("Lever");
  ASSERT_NE(lever, nullptr);
  Click(lever);
  EXPECT_EQ(w->edVectorName->text().toStdString(), "Lever");
  AddStd();
  ASSERT_EQ(w->Variables().size(), 1u);
  TVariableInfo* d = const_cast<TVariableInfo*>(VariableDescriptor(w->Variables()[0]->Data()));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(w->Variables()[0]->GetName(), "Lever");
  EXPECT_EQ(d->v_type, 18);
  EXPECT_EQ(d->v_nr, 2);
  EXPECT_EQ(d->v_restype, 1);

  TRunData& run = OwnRunData();
  run.State.IntegrationMethod = imPark;
  IntegrationSettings.EndTime = 0.5;
  IntegrationSettings.OutputStep = 0.01;
  TakeProgramSettings(run.Settings);
  ASSERT_EQ(IntegrBegin(run, 1), 0);
  TSimSubsystem* s = run.State.SubsystemAsSim(1);
  ASSERT_NE(s, nullptr);
  double turned = 0.0;
  const double start = s->X(1);
  for (int k = 1; k <= 50; ++k) {
    double clock = RunClockSeconds();
    ASSERT_EQ(IntegrRun(run, 1, clock, k * 0.01), 0) << k;
    SCOPED_TRACE("t = " + std::to_string(CurrentTime));
    TVector3 V{9, 9, 9}, P{9, 9, 9};
    ComputeElementForce(*d, V, P);
    const double q = s->X(1);
    EXPECT_NEAR(V.x, kArm * std::cos(q), 1e-12);
    EXPECT_NEAR(V.y, kArm * std::sin(q), 1e-12);
    EXPECT_EQ(V.z, 0.0);
    EXPECT_NEAR(P.z, CurrentTime, 1e-12);
    turned = std::max(turned, std::fabs(q - start));
  }
  IntegrEnd(run, 1, false);
  integration::Services().RunEventListener = nullptr;
  EXPECT_GT(turned, 0.1);

  // closing the model lets its vectors go: the next model's libraries number theirs from 1
  w.reset();
  MainObject().FreeObject(OwnRunData());
  EXPECT_TRUE(UserVectors().empty());
}

}  // namespace
}  // namespace qw::test
