// The CAD wizard's tabs of simulation mode as a person uses them: a model
// folder opened through the open dialog, simulation mode entered with its
// tool button, the integration settings and the object coordinates typed
// into their tabs, the run started and stopped with the run buttons. The
// oracles are the pendulum's own equation (a reference Runge-Kutta
// integration) and the four-bar's closure, computed here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <dlfcn.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/coordinate_marks.h"
#include "app/forms/cad_wizard_tabs.h"
#include "app/forms/elem_plot_form.h"
#include "app/forms/input_coordinates_form.h"
#include "app/forms/main_form.h"
#include "app/forms/object_coordinates_form.h"
#include "app/forms/cad_animation_window.h"
#include "app/forms/cad_graphs.h"
#include "cad/cad_object.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/message_boxes.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/data_list_form.h"
#include "input/forms/elem_list_form.h"
#include "linear/forms/lin_form.h"
#include "input/forms/open_form.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "results/forms/var_graphs.h"
#include "results/variable_info.h"
#include "simulation/ext_library.h"
#include "simulation/main_object.h"
#include "simulation/forms/ext_library_parameters_form.h"
#include "results/graphs/graph_var.h"
#include "modeltext/error_code_messages.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/common/lag_settings.h"
#include "tests/common/marker_library.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace cad_tabs {
namespace {

namespace fs = std::filesystem;

// every message is kept; questions get the queued answers
struct TabBoxes {
  std::vector<std::string> shown;
  std::deque<int32_t> answers;
  TabBoxes() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      if (answers.empty()) return static_cast<int32_t>(mrOk);
      const int32_t a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  ~TabBoxes() { foundation::Services().MessageBox = nullptr; }
  bool Said(const std::string& part) const {
    for (const auto& m : shown)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
};

// a pendulum about z (m 1, centre 0.5 along the body's x, izz 0.1) saved with its run settings;
// its gravity's direction is the identifier gy (1) when asked
// (and the statements of extra after the gravity)
void SavePendulum(const std::string& models, const std::string& name = "Swing", bool gravityIdent = false,
                  const std::string& extra = std::string()) {
  const std::string gravity = gravityIdent ? "with egravity; gravityx=0; gravityy=-gy; gravityz=0; \r\n"
                                             "with const; cnst=(gy# 1);\r\n"
                                           : "with egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  const std::string text =
      "with main; version=70 ;\r\n" + gravity + extra +
      "with body1; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.1; rcx=0.5; rcy=0; rcz=0; \r\n"
      "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \r\n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\nwith end;\r\n";
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromString(text));
  cad.SetDataPath(models + "/" + name + "/input.qwd");
  cad.cTSimulation = 0.6;
  cad.cTInterval = 0.05;
  cad.cIntError = 1e-5;
  cad.XInitial = {-1.2};
  cad.VInitial = {0.4};
  fs::create_directories(models + "/" + name);
  ASSERT_TRUE(cad.SaveAsCad(cad.GetModelFile()));
  ASSERT_TRUE(cad.SaveToFile(""));
}

// the pendulum's angle and rate after t from (q, w), classical Runge-Kutta with a fine step
void PendulumReference(double t, double& q, double& w) {
  const double m = 1, r = 0.5, g = 9.81, J = 0.1 + m * r * r;
  auto acc = [&](double a) { return -m * g * r * std::cos(a) / J; };
  const int n = static_cast<int>(std::lround(t / 1e-4));
  const double h = t / n;
  for (int i = 0; i < n; ++i) {
    const double k1q = w, k1w = acc(q);
    const double k2q = w + h / 2 * k1w, k2w = acc(q + h / 2 * k1q);
    const double k3q = w + h / 2 * k2w, k3w = acc(q + h / 2 * k2q);
    const double k4q = w + h * k3w, k4w = acc(q + h * k3q);
    q += h / 6 * (k1q + 2 * k2q + 2 * k3q + k4q);
    w += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// the mark image a grid cell shows: one of the grid's marks, -1 for none
int MarkOf(const QTableWidgetItem* item) {
  if (!item || item->icon().isNull()) return -1;
  for (int k = cmStep; k <= cmNotFixable; ++k)
    if (item->icon().cacheKey() == CoordinateMark(static_cast<TCoordinateMark>(k)).cacheKey()) return k;
  return -2;
}

// the hint the grid shows with the mouse resting on a cell
std::string HintAt(QTableWidget* grid, int row, int col) {
  grid->scrollToItem(grid->item(row, col));
  const QPoint p = grid->visualItemRect(grid->item(row, col)).center();
  QToolTip::hideText();
  QHelpEvent e(QEvent::ToolTip, p, grid->viewport()->mapToGlobal(p));
  QApplication::sendEvent(grid->viewport(), &e);
  return QToolTip::text().toStdString();
}

void Later(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }
void WhenTrue(std::function<bool()> cond, std::function<void()> step) {
  Later(1, [cond, step] {
    if (cond())
      step();
    else
      WhenTrue(cond, step);
  });
}

class CadWizardTabs : public ::testing::Test {
 protected:
  TempDir dir{"qwcadtabs"};
  TabBoxes boxes;
  std::unique_ptr<TCadWizardForm> wizard;
  // what the run reports: the state at each output, the accepted steps
  struct Output {
    double t, x, v;
  };
  std::vector<Output> outputs;
  int32_t steps = 0;
  // a look at the window at each output while the run steps (a short run
  // can be over before a timer of the event loop comes due)
  std::function<void()> atOutput;

  void SetUp() override {
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
      if (code == 140) ++steps;
      if (code == 50 && s) {
        outputs.push_back({CurrentTime, s->X(1), s->V(1)});
        if (atOutput) atOutput();
      }
    };
  }
  void TearDown() override {
    integration::Services().RunEventListener = nullptr;
    atOutput = nullptr;
    if (wizard && wizard->fObjectMode == omSimulation) QTest::mouseClick(Button("tbtnToInputMode"), Qt::LeftButton);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
  }
  std::string Models() {
    const std::string folder = dir.path + "/Models";
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", folder, fs::copy_options::recursive);
    SavePendulum(folder);
    return folder;
  }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  QToolButton* Button(const char* name) const { return Find<QToolButton>(name); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  void Open(const std::string& folder, const std::string& node) {
    wizard->Main()->PathName = folder;
    qw::test::PickInNextOpenDialog(node);
    Click(Button("tbtnOpenMBS"));
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), node);
  }
  // a tab is chosen by its category node in the explorer tree
  void ClickTab(int tab) {
    auto* tree = wizard->findChild<QTreeWidget*>("ObjectView");
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* node = tree->topLevelItem(0)->child(tab);
    ASSERT_NE(node, nullptr);
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QApplication::processEvents();
    ASSERT_EQ(wizard->fWActiveTab, tab);
  }
  static void TypeInto(QWidget* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    if (auto* l = qobject_cast<QLineEdit*>(edit)) l->selectAll();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(edit)) s->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
  }
  // the run to its end time: Run, then Stop in the pause at the end
  double RunToEnd() {
    outputs.clear();
    steps = 0;
    double reached = -1;
    WhenTrue([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [this, &reached] {
      reached = wizard->ht;
      QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    Click(Button("tbtnRun"));
    return reached;
  }
  // a cell of the coordinates grid typed as a person does: double click, type, Enter
  void TypeCell(QTableWidget* grid, int row, int col, const std::string& text) {
    ASSERT_NE(grid, nullptr);
    grid->scrollToItem(grid->item(row, col));
    const QRect r = grid->visualItemRect(grid->item(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    QWidget* editor = grid->viewport()->focusWidget();
    if (!editor) editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    if (auto* l = qobject_cast<QLineEdit*>(editor)) l->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
};

// the assembly tab shows the CAD model's assemblies and parts as the model holds them
TEST_F(CadWizardTabs, TheAssemblyTabShowsTheAssemblyTree) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string tree;  // nodes depth-first, children in brackets
    bool expanded;
  };
  const Case cases[] = {
      {"nested",
       {"with part; name=\"P1\";", "with assembly; name=\"S\";", "with part; name=\"P2\";",
        "with assembly; name=\"T\";", "with part; name=\"P3\";", "with assemblyend;", "with assemblyend;",
        "with part; name=\"P4\";", "with assembly; name=\"Empty\";", "with assemblyend;", "with end;"},
       "[S[T[P3]P2]Empty[]P1P4]",
       true},
      {"one part", {"with part; name=\"P1\";", "with end;"}, "[P1]", true},
      {"empty", {"with end;"}, "[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // the CAD text file opened as the program opens one
    std::string text;
    for (const std::string& l : c.lines) text += l + "\r\n";
    const std::string name = std::string("Asm") + std::to_string(&c - cases) + ".qcf";
    WriteFile(dir.path + "/" + name, text);
    ASSERT_TRUE(wizard->Main()->SimpleOpen(dir.path, name, false));
    ClickTab(wizard->TabIndexOfKind(15));
    auto* form = dynamic_cast<TAssemblyForm*>(wizard->ActiveForm());
    ASSERT_NE(form, nullptr);
    auto* tree = Find<QTreeWidget>("tvAssembly");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    std::function<std::string(QTreeWidgetItem*)> shape = [&shape](QTreeWidgetItem* n) {
      std::string s = "[";
      for (int i = 0; i < n->childCount(); ++i) {
        QTreeWidgetItem* k = n->child(i);
        s += k->text(0).toStdString();
        if (k->childCount() > 0 || k->text(0) == "Empty") s += shape(k);
      }
      return s + "]";
    };
    EXPECT_EQ(shape(tree->topLevelItem(0)), c.tree);
    EXPECT_EQ(tree->topLevelItem(0)->isExpanded(), c.expanded);
    ClickTab(0);
  }
}

// the tab shows the run's settings; what is typed there is the next run's:
// its end time, its number of outputs, and its steps as the tolerance asks
TEST_F(CadWizardTabs, TheIntegrationTabSetsTheNextRun) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  // simulation mode shows its integration tab with the saved settings
  auto* form = dynamic_cast<TCadIntegrationForm*>(wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(wizard->TabControl->count(), wizard->InputModeCount + 1);
  EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("seSimulationTime")->value(), 0.6);
  EXPECT_EQ(Find<QLineEdit>("edAnimStep")->text().toStdString(), "0.05");
  EXPECT_EQ(Find<QLineEdit>("edErrTolerance")->text().toStdString(), "1e-05");

  struct Case {
    const char *end, *step, *tolerance;
    double endTime, outputStep, error;
  };
  const Case cases[] = {
      {"0.4", "0.1", "1e-5", 0.4, 0.1, 1e-5},
      {"0.4", "0.05", "1e-5", 0.4, 0.05, 1e-5},
      {"0.4", "0.05", "1e-9", 0.4, 0.05, 1e-9},
      {"0.8", "0.05", "1e-9", 0.8, 0.05, 1e-9},
  };
  std::vector<int32_t> stepCounts;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.end) + " " + c.step + " " + c.tolerance);
    TypeInto(Find<QDoubleSpinBox>("seSimulationTime"), c.end);
    TypeInto(Find<QLineEdit>("edAnimStep"), c.step);
    TypeInto(Find<QLineEdit>("edErrTolerance"), c.tolerance);
    EXPECT_EQ(IntegrationSettings.EndTime, c.endTime);
    EXPECT_EQ(IntegrationSettings.OutputStep, c.outputStep);
    EXPECT_EQ(IntegrationSettings.Error, c.error);
    const double reached = RunToEnd();
    EXPECT_NEAR(reached, c.endTime, 1e-9);
    // the start, then one output per interval
    EXPECT_EQ(outputs.size(), static_cast<size_t>(std::lround(c.endTime / c.outputStep)) + 1);
    ASSERT_FALSE(outputs.empty());
    EXPECT_NEAR(outputs.back().t, c.endTime, 1e-9);
    stepCounts.push_back(steps);
    // the motion is the pendulum's from its saved start
    double q = -1.2, w = 0.4;
    PendulumReference(c.endTime, q, w);
    EXPECT_NEAR(outputs.back().x, q, std::max(100 * c.error, 1e-4));
  }
  ASSERT_EQ(stepCounts.size(), 4u);
  // a finer tolerance takes more steps over the same time, a longer run more again
  EXPECT_GT(stepCounts[2], stepCounts[1]);
  EXPECT_GT(stepCounts[3], stepCounts[2]);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// a user whose locale writes "4,5" types the end time and the output
// interval with a point, as the program's numbers are written; the fields
// show them so
TEST_F(CadWizardTabs, TheEndTimeTypedWithAPointUnderACommaLocale) {
  InLocaleProcess(kCommaLocale, [this] {
    Open(Models(), "Swing");
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
    auto* end = Find<QDoubleSpinBox>("seSimulationTime");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->text().toStdString(), "0.600");
    EXPECT_EQ(Find<QLineEdit>("edAnimStep")->text().toStdString(), "0.05");
    // the field clicked in the active window, its text chosen and typed over, Enter
    ASSERT_TRUE(ShowActive(*wizard));
    QTest::mouseClick(end, Qt::LeftButton);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused && (focused == end || end->isAncestorOf(focused)))
        << (focused ? focused->metaObject()->className() + std::string(" ") + focused->objectName().toStdString() : "none");
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, "4.5");
    QTest::keyClick(focused, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(IntegrationSettings.EndTime, 4.5);
    EXPECT_EQ(end->text().toStdString(), "4.500");
    TypeInto(Find<QLineEdit>("edAnimStep"), "0.25");
    EXPECT_EQ(IntegrationSettings.OutputStep, 0.25);
    // the run ends at that time, one output per interval
    EXPECT_NEAR(RunToEnd(), 4.5, 1e-9);
    EXPECT_EQ(outputs.size(), 19u);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  });
}

// the tab is locked while the run steps and open in its pause; an end time
// raised there in the pause at the end lets the run go on from where it stands,
// one lowered below the reached time is raised to it
TEST_F(CadWizardTabs, TheEndTimeRaisedInThePauseLetsTheRunGoOn) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  TypeInto(Find<QDoubleSpinBox>("seSimulationTime"), "0.3");
  TypeInto(Find<QLineEdit>("edAnimStep"), "0.05");
  outputs.clear();
  std::vector<std::string> seen;
  double firstEnd = -1, secondEnd = -1, lowered = -1;
  atOutput = [&] {
    if (!seen.empty() || !(wizard->RunMode && !wizard->OutOfSimulation && !wizard->PauseMode && CurrentTime > 0)) return;
    seen.push_back("running");
    EXPECT_FALSE(Find<QDoubleSpinBox>("seSimulationTime")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>("edAnimStep")->isEnabled());
  };
  WhenTrue([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    seen.push_back("paused at end");
    firstEnd = wizard->ht;
    EXPECT_TRUE(Find<QDoubleSpinBox>("seSimulationTime")->isEnabled());
    // below the reached time: raised to it
    TypeInto(Find<QDoubleSpinBox>("seSimulationTime"), "0.1");
    lowered = IntegrationSettings.EndTime;
    TypeInto(Find<QDoubleSpinBox>("seSimulationTime"), "0.5");
    WhenTrue([this] { return wizard->PauseMode && wizard->OutOfSimulation && wizard->ht > 0.45; }, [&] {
      seen.push_back("paused at raised end");
      secondEnd = wizard->ht;
      QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "running");
  EXPECT_NEAR(firstEnd, 0.3, 1e-9);
  EXPECT_NEAR(lowered, 0.3, 1e-9);
  EXPECT_NEAR(secondEnd, 0.5, 1e-9);
  // one run: the start and every interval once, the times in order
  ASSERT_EQ(outputs.size(), 11u);
  for (size_t j = 1; j < outputs.size(); ++j) EXPECT_NEAR(outputs[j].t - outputs[j - 1].t, 0.05, 1e-9);
  double q = -1.2, w = 0.4;
  PendulumReference(0.5, q, w);
  EXPECT_NEAR(outputs.back().x, q, 1e-3);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// bad entries get their message and a sound value; a tolerance above 1e-5 is held to
// it; graphic objects are not edited in simulation mode, and input mode restores its tabs
TEST_F(CadWizardTabs, TheIntegrationTabRefusesBadEntriesAndInputModeRestoresTheTabs) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  TypeInto(Find<QDoubleSpinBox>("seSimulationTime"), "0");
  EXPECT_EQ(IntegrationSettings.EndTime, 10.0);
  EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("seSimulationTime")->value(), 10.0);
  EXPECT_TRUE(boxes.Said(FormatOneString(GetResText(382), ""))) << (boxes.shown.empty() ? "" : boxes.shown.back());
  boxes.shown.clear();
  TypeInto(Find<QLineEdit>("edAnimStep"), "abc");
  EXPECT_EQ(IntegrationSettings.OutputStep, 0.02);
  EXPECT_EQ(Find<QLineEdit>("edAnimStep")->text().toStdString(), "0.02");
  EXPECT_TRUE(boxes.Said("abc"));
  boxes.shown.clear();
  TypeInto(Find<QLineEdit>("edErrTolerance"), "0.001");
  EXPECT_EQ(IntegrationSettings.Error, 1e-5);
  EXPECT_EQ(Find<QLineEdit>("edErrTolerance")->text().toStdString(), "1e-05");
  EXPECT_TRUE(boxes.shown.empty());
  // the graphic objects are shown, not edited
  ClickTab(wizard->TabIndexOfKind(2));
  auto* images = dynamic_cast<TDataListForm*>(wizard->ActiveForm());
  ASSERT_NE(images, nullptr);
  EXPECT_FALSE(images->PanelForData->isEnabled());
  EXPECT_FALSE(images->PanelForName->isEnabled());
  // back in input mode the tab is gone, and the graphic objects are edited again
  Click(Button("tbtnToInputMode"));
  ClickTab(wizard->TabIndexOfKind(2));
  images = dynamic_cast<TDataListForm*>(wizard->ActiveForm());
  ASSERT_NE(images, nullptr);
  EXPECT_TRUE(images->PanelForData->isEnabled());
  EXPECT_EQ(wizard->TabControl->count(), wizard->InputModeCount);
  EXPECT_EQ(static_cast<int32_t>(wizard->TabList.size()), wizard->InputModeCount);
}

// a mass of 1 on a slider along x with a spring of stiffness k (1, or the
// identifier kk), started at x 1 at rest: x = cos(sqrt(k) t)
void SaveOscillator(const std::string& models, const std::string& name, bool stiffnessIdent) {
  const std::string text = std::string("with main; version=70 ;\r\n") +
                           (stiffnessIdent ? "with const; cnst=(kk# 1);\r\n" : "") +
                           "with egravity; gravityx=0; gravityy=0; gravityz=0; \r\n"
                           "with body1; name=\"M\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; "
                           "rcx=0; rcy=0; rcz=0; \r\n"
                           "with joint1; name=\"S\"; type=comm; bd1=\"Base0\"; bd2=\"M\"; \r\n"
                           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \r\n"
                           "  with scalarforce; name=\"L\"; type=linear; \r\n    f0=0; k=" +
                           (stiffnessIdent ? "kk" : "1") + "; l0=0; d=0; q=0; w=0; a=0; \r\nwith end;\r\n";
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromString(text));
  cad.SetDataPath(models + "/" + name + "/input.qwd");
  cad.cTSimulation = 2.0;
  cad.cTInterval = 0.1;
  cad.cIntError = 1e-8;
  cad.XInitial = {1.0};
  cad.VInitial = {0.0};
  fs::create_directories(models + "/" + name);
  ASSERT_TRUE(cad.SaveAsCad(cad.GetModelFile()));
  ASSERT_TRUE(cad.SaveToFile(""));
}

// the program's run settings put back after a test that edits them
struct KeepRunSettings {
  TIntegrationSettings integration = IntegrationSettings;
  TSolverSettings solver = SolverSettings;
  ~KeepRunSettings() {
    IntegrationSettings = integration;
    SolverSettings = solver;
  }
};

// the item of a combo box chosen from its open list with the arrow keys and Enter
void ChooseInCombo(QComboBox* combo, int index) {
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(combo->isVisible());
  ASSERT_TRUE(combo->isEnabled());
  QTest::mouseClick(combo, Qt::LeftButton);
  QApplication::processEvents();
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
  const int from = view->currentIndex().row();
  for (int i = from; i < index; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  for (int i = from; i > index; --i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_FALSE(view->isVisible());
}

// every method the tab offers runs the oscillator from the window, with the
// settings typed for it, and follows cos t; the run steps as they say
TEST_F(CadWizardTabs, EveryMethodChosenOnTheIntegrationTabRunsTheOscillatorAsCosT) {
  KeepRunSettings keep;
  const std::string models = Models();
  SaveOscillator(models, "Spring", false);
  Open(models, "Spring");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  auto* method = Find<QComboBox>("cbMethod");
  ASSERT_NE(method, nullptr);
  // the opening's method, Park, is the one shown
  EXPECT_EQ(method->currentData().toInt(), static_cast<int>(imPark));
  struct Case {
    int32_t code;
    const char* field;  // a setting of the method typed before the run (none: nullptr)
    const char* value;
    double tolerance;   // of x and v against the closed form
    int32_t leastSteps, mostSteps;
  };
  const Case cases[] = {
      {imBDF, "edMinStep", "1e-9", 1e-5, 20, 100000},
      {imABM, "edMinStep", "1e-9", 1e-5, 20, 100000},
      {imRungeKutta, "edFixedStep", "0.005", 1e-8, 400, 420},
      {imRungeKutta, "edFixedStep", "0.001", 1e-10, 2000, 2020},
      {imPark, "edMaxStep", "0.002", 1e-5, 1000, 100000},
      {imGear, "edMaxStep", "0.002", 1e-5, 1000, 100000},
  };
  std::vector<std::pair<int32_t, int32_t>> seen;  // (method in the run, steps)
  for (const Case& c : cases) {
    SCOPED_TRACE(IntegrationMethodWord(c.code) + " " + c.value);
    ClickTab(wizard->TabIndexOfKind(16));
    method = Find<QComboBox>("cbMethod");
    ChooseInCombo(method, method->findData(c.code));
    EXPECT_EQ(method->currentData().toInt(), c.code);
    EXPECT_EQ(OwnRunData().State.IntegrationMethod, c.code);
    // only the chosen method's fields take entries
    EXPECT_EQ(Find<QLineEdit>("edFixedStep")->isEnabled(), c.code == imRungeKutta);
    EXPECT_EQ(Find<QLineEdit>("edMaxStep")->isEnabled(), c.code == imPark || c.code == imGear);
    EXPECT_EQ(Find<QSpinBox>("seMaxOrder")->isEnabled(), c.code == imBDF || c.code == imABM);
    TypeInto(Find<QLineEdit>(c.field), c.value);
    int32_t during = -1;
    atOutput = [&during] { during = OwnRunData().State.IntegrationMethod; };
    const double reached = RunToEnd();
    atOutput = nullptr;
    EXPECT_NEAR(reached, 2.0, 1e-9);
    ASSERT_EQ(outputs.size(), 21u);
    for (const Output& o : outputs) {
      EXPECT_NEAR(o.x, std::cos(o.t), c.tolerance) << o.t;
      EXPECT_NEAR(o.v, -std::sin(o.t), c.tolerance) << o.t;
    }
    EXPECT_EQ(during, c.code);
    EXPECT_GE(steps, c.leastSteps);
    EXPECT_LE(steps, c.mostSteps);
    seen.emplace_back(during, steps);
  }
  // the settings typed are the program's for the next opening too
  EXPECT_EQ(IntegrationSettings.FixedStep, 0.001);
  EXPECT_EQ(SolverSettings.parkmaxstep, 0.002);
  EXPECT_EQ(SolverSettings.bdfminstep, 1e-9);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// a step that is no number or not above zero is refused and the old one kept
TEST_F(CadWizardTabs, TheMethodSettingsRefuseBadSteps) {
  KeepRunSettings keep;
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  auto* method = Find<QComboBox>("cbMethod");
  ChooseInCombo(method, method->findData(imRungeKutta));
  const double h = IntegrationSettings.FixedStep;
  struct Case {
    const char* text;
    std::string said;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"0", FormatOneString(GetResText(2310), "0")},
      {"-0.01", FormatOneString(GetResText(2310), "-0.01")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.shown.clear();
    TypeInto(Find<QLineEdit>("edFixedStep"), c.text);
    EXPECT_EQ(IntegrationSettings.FixedStep, h);
    EXPECT_EQ(OwnRunData().Settings.Integration.FixedStep, h);
    EXPECT_EQ(Find<QLineEdit>("edFixedStep")->text().toDouble(), h);
    EXPECT_TRUE(boxes.Said(c.said)) << (boxes.shown.empty() ? "" : boxes.shown.back());
  }
}

// a coordinate and a velocity typed into the coordinates tab go into the
// run-time state at once, the body turns and the view is redrawn; the run
// starts from the edited state and moves as the pendulum's equation says
TEST_F(CadWizardTabs, TheCoordinatesTabEditsTheStateTheRunStartsFrom) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* host = dynamic_cast<TCadCoordForm*>(wizard->ActiveForm());
  ASSERT_NE(host, nullptr);
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, 3)->text().toStdString(), "-1.2");
  EXPECT_EQ(grid->item(1, 4)->text().toStdString(), "0.4");
  EXPECT_NE(grid->item(1, 5)->text().toStdString().find("J1"), std::string::npos);
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  TSimCustomBody* body = s->ArrayOfBody.GetItem(1);
  ASSERT_NE(body, nullptr);

  const int32_t repaints = wizard->RepaintCount;
  TypeCell(grid, 1, 3, "-0.7");
  EXPECT_EQ(s->X(1), -0.7);
  // the body's frame turned with the joint: its x axis at -0.7 rad about z
  EXPECT_NEAR(body->Ai0Body()(1, 1), std::cos(-0.7), 1e-12);
  EXPECT_NEAR(std::fabs(body->Ai0Body()(1, 2)), std::fabs(std::sin(-0.7)), 1e-12);
  EXPECT_GT(wizard->RepaintCount, repaints);
  TypeCell(grid, 1, 4, "0.3");
  EXPECT_EQ(s->V(1), 0.3);
  // a text that is no number is refused with its message and changes nothing
  TypeCell(grid, 1, 3, "x1");
  EXPECT_TRUE(boxes.Said("x1"));
  EXPECT_EQ(s->X(1), -0.7);

  // the run starts where the grid put the pendulum
  ClickTab(wizard->TabIndexOfKind(16));
  TypeInto(Find<QDoubleSpinBox>("seSimulationTime"), "0.5");
  TypeInto(Find<QLineEdit>("edErrTolerance"), "1e-8");
  boxes.shown.clear();
  const double reached = RunToEnd();
  EXPECT_NEAR(reached, 0.5, 1e-9);
  ASSERT_GE(outputs.size(), 2u);
  EXPECT_EQ(outputs.front().t, 0.0);
  EXPECT_EQ(outputs.front().x, -0.7);
  EXPECT_EQ(outputs.front().v, 0.3);
  double q = -0.7, w = 0.3;
  PendulumReference(0.5, q, w);
  EXPECT_NEAR(outputs.back().x, q, 1e-4);
  EXPECT_NEAR(outputs.back().v, w, 1e-3);
}

// an identifier typed into the identifier panel in simulation mode reaches the
// run-time model at once: with no gravity the pendulum turns uniformly from its start
TEST_F(CadWizardTabs, AnIdentifierTypedInSimulationModeActsOnTheRun) {
  const std::string models = Models();
  SavePendulum(models, "SwingG", true);
  Open(models, "SwingG");
  TIdentifierForm* idents = wizard->LIdentifierForm;
  ASSERT_NE(idents, nullptr);
  wizard->IdentifierDock->show();
  QApplication::processEvents();
  EXPECT_EQ(idents->GetMode(), imInput);
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  // the run's table: no tool bar, values and comments only
  EXPECT_EQ(idents->GetMode(), imIntegrator);
  EXPECT_TRUE(idents->Panel1->isHidden());
  ASSERT_TRUE(idents->StringGrid->isEnabled());
  int row = 0;
  for (int r = 1; r < idents->RowCount(); ++r)
    if (idents->Cells(0, r) == "gy") row = r;
  ASSERT_GT(row, 0);
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->IGravitation(2), -1.0);
  // one identifier of that name: the assignment commands do not apply
  ASSERT_TRUE(idents->OnShouldEquate);
  EXPECT_FALSE(idents->OnShouldEquate("gy"));

  const int32_t repaints = wizard->RepaintCount;
  // the dock may float in a window of its own: the person clicks into it first
  ASSERT_TRUE(ShowActive(*idents->StringGrid->window()));
  idents->StringGrid->setFocus();
  idents->SelectCell(1, row);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(idents->Cells(1, row), "0");
  // the run-time gravity follows before any run, and the view is redrawn
  EXPECT_EQ(s->IGravitation(2), 0.0);
  EXPECT_GT(wizard->RepaintCount, repaints);

  ClickTab(wizard->TabIndexOfKind(16));
  TypeInto(Find<QLineEdit>("edErrTolerance"), "1e-8");
  const double reached = RunToEnd();
  EXPECT_NEAR(reached, 0.6, 1e-9);
  ASSERT_GE(outputs.size(), 2u);
  for (const Output& o : outputs) {
    EXPECT_NEAR(o.x, -1.2 + 0.4 * o.t, 1e-7) << o.t;
    EXPECT_NEAR(o.v, 0.4, 1e-7) << o.t;
  }
  // input mode edits the identifiers again, with the value kept in the model
  Click(Button("tbtnToInputMode"));
  EXPECT_EQ(idents->GetMode(), imInput);
  EXPECT_FALSE(idents->Panel1->isHidden());
  EXPECT_FALSE(idents->OnShouldEquate);
  ASSERT_NE(wizard->CadObject->IdentifierList->FindByName("gy"), nullptr);
  EXPECT_EQ(wizard->CadObject->IdentifierList->FindByName("gy")->GetValue(), 0.0);
}

// what an edited cell does: the same value nothing, a small change no event,
// an emptied cell a zero and nothing else; a change marks the model modified
TEST_F(CadWizardTabs, AnEditedCellChangesTheStateByItsRules) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* host = dynamic_cast<TCadCoordForm*>(wizard->ActiveForm());
  ASSERT_NE(host, nullptr);
  auto* grid = Find<QTableWidget>("StringGrid1");
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  int events = 0;
  host->CadAutoCoordForm->fOnCoordinateChanged = [&events](TAutoCoordForm*) { ++events; };
  struct Case {
    const char* text;
    int col;
    double x, v;  // the state after the edit
    int events;   // coordinate-change events so far
    bool modified;
  };
  const Case cases[] = {
      {"-1.2", 3, -1.2, 0.4, 0, false},         // the value it has
      {"-1.200001", 3, -1.200001, 0.4, 0, true},  // a change of 1e-6
      {"-1.1", 3, -1.1, 0.4, 1, true},
      {"0.5", 4, -1.1, 0.5, 1, true},  // a velocity fires no coordinate event
      {"", 3, 0.0, 0.5, 1, false},     // emptied: zero, and nothing else
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' in column " + std::to_string(c.col));
    wizard->CadObject->SetModified(false);
    TypeCell(grid, 1, c.col, c.text);
    EXPECT_EQ(s->X(1), c.x);
    EXPECT_EQ(s->V(1), c.v);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(wizard->CadObject->fModified, c.modified);
  }
}

// run settings set on the integration tab are the model's after simulation
// mode; the folder saved then runs with them when opened again
TEST_F(CadWizardTabs, RunSettingsSetOnTheTabAreSavedWithTheModel) {
  const std::string models = Models();
  Open(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(16));
  TypeInto(Find<QDoubleSpinBox>("seSimulationTime"), "0.8");
  TypeInto(Find<QLineEdit>("edAnimStep"), "0.1");
  TypeInto(Find<QLineEdit>("edErrTolerance"), "1e-7");
  Click(Button("tbtnToInputMode"));
  ASSERT_EQ(wizard->fObjectMode, omInput);
  TQWCADObject* m = wizard->CadObject;
  EXPECT_EQ(m->cTSimulation, 0.8);
  EXPECT_EQ(m->cTInterval, 0.1);
  EXPECT_EQ(m->cIntError, 1e-7);
  ASSERT_TRUE(m->SaveAsCad(m->GetModelFile()));
  m->SetModified(false);
  // settings left from before must not reach the run of the reopened folder
  IntegrationSettings.EndTime = 99.0;
  IntegrationSettings.OutputStep = 0.5;
  IntegrationSettings.Error = 0.01;
  Open(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  EXPECT_EQ(IntegrationSettings.EndTime, 0.8);
  EXPECT_EQ(IntegrationSettings.OutputStep, 0.1);
  EXPECT_EQ(IntegrationSettings.Error, 1e-7);
  Click(Button("tbtnToInputMode"));
}

// the state edited in simulation mode is the model's initial state once input
// mode is back, with or without a run before the edit, and the next
// simulation mode starts from it
TEST_F(CadWizardTabs, AnEditedStateBecomesTheInitialStateOnLeavingTheMode) {
  Open(Models(), "Swing");
  struct Case {
    bool runFirst;
    const char *x, *v;
    double xv, vv;
  };
  for (const Case c : {Case{false, "-0.7", "0.3", -0.7, 0.3}, Case{true, "0.25", "-1.5", 0.25, -1.5}}) {
    SCOPED_TRACE(c.runFirst ? "edited after a run" : "edited without a run");
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
    if (c.runFirst) {
      boxes.shown.clear();
      RunToEnd();
      ASSERT_FALSE(wizard->RunMode);
    }
    ClickTab(wizard->TabIndexOfKind(17));
    auto* grid = Find<QTableWidget>("StringGrid1");
    ASSERT_NE(grid, nullptr);
    TypeCell(grid, 1, 3, c.x);
    TypeCell(grid, 1, 4, c.v);
    ASSERT_EQ(OwnRunData().State.GeneralSubsystem(1)->X(1), c.xv);
    Click(Button("tbtnToInputMode"));
    ASSERT_EQ(wizard->fObjectMode, omInput);
    EXPECT_EQ(wizard->CadObject->XInitial, std::vector<double>{c.xv});
    EXPECT_EQ(wizard->CadObject->VInitial, std::vector<double>{c.vv});
    // the next simulation mode starts where the edit left the pendulum
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
    ASSERT_NE(OwnRunData().State.GeneralSubsystem(1), nullptr);
    EXPECT_EQ(OwnRunData().State.GeneralSubsystem(1)->X(1), c.xv);
    EXPECT_EQ(OwnRunData().State.GeneralSubsystem(1)->V(1), c.vv);
    Click(Button("tbtnToInputMode"));
  }
  wizard->CadObject->SetModified(false);
}

// a marked angle steps by the angle step while plus or minus is held; an unmarked one stays
TEST_F(CadWizardTabs, PlusAndMinusStepTheMarkedCoordinates) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  TypeInto(Find<QDoubleSpinBox>("ceDA"), "0.05");
  // the joint's one coordinate is a turn: it takes the angle step, not this one
  TypeInto(Find<QDoubleSpinBox>("ceDX"), "0.07");
  EXPECT_EQ(grid->item(1, 5)->text().toStdString(), "J1 1a");
  // held for ms, or until the coordinate moved (at most 2 s) when ms is 0
  auto hold = [this, s](const char* button, int ms) {
    const double before = s->X(1);
    QTest::mousePress(Button(button), Qt::LeftButton);
    if (ms > 0)
      QTest::qWait(ms);
    else
      EXPECT_TRUE(QTest::qWaitFor([&] { return s->X(1) != before; }, 2000));
    QTest::mouseRelease(Button(button), Qt::LeftButton);
  };
  // not marked: the grid's value is taken, no step
  hold("tbtnPlus", 100);
  EXPECT_EQ(s->X(1), -1.2);
  // marked in the step column: whole steps up while plus is held
  const QRect mark = grid->visualItemRect(grid->item(1, 2));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, mark.center());
  EXPECT_FALSE(grid->item(1, 2)->text().isEmpty());
  hold("tbtnPlus", 0);
  const double up = s->X(1);
  EXPECT_GE(up, -1.2 + 0.05 - 1e-9);
  EXPECT_NEAR(std::remainder(up + 1.2, 0.05), 0.0, 1e-9);
  EXPECT_EQ(grid->item(1, 3)->text().toStdString(), QString::number(up, 'g', 12).toStdString());
  // released: no more steps; minus steps down
  QTest::qWait(100);
  EXPECT_EQ(s->X(1), up);
  hold("tbtnMinus", 0);
  EXPECT_LT(s->X(1), up - 0.05 + 1e-9);
  EXPECT_NEAR(std::remainder(s->X(1) - up, 0.05), 0.0, 1e-9);
}

// the state saved as initial conditions comes back when read; zeroing asks first
TEST_F(CadWizardTabs, TheCoordinatesTabSavesReadsAndZeroesTheState) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  // the dialogs answer with a file of the test's folder
  const std::string file = dir.path + "/initial.xv";
  std::vector<std::string> proposed;
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    proposed.push_back(r.FileName);
    chosen = file;
    return true;
  };
  Click(Button("tbtnSave"));
  ASSERT_TRUE(fs::is_regular_file(file));
  ASSERT_FALSE(proposed.empty());
  EXPECT_NE(proposed.front().find("initial.xv"), std::string::npos);
  TypeCell(grid, 1, 3, "0.25");
  EXPECT_EQ(s->X(1), 0.25);
  Click(Button("tbtnRead"));
  EXPECT_EQ(s->X(1), -1.2);
  EXPECT_EQ(s->V(1), 0.4);
  EXPECT_EQ(grid->item(1, 3)->text().toStdString(), "-1.2");
  foundation::Services().FileDialog = nullptr;
  // zeroing the velocities: Cancel keeps them, Yes sets them to zero
  struct Answer {
    int32_t answer;
    double expected;
  };
  for (Answer a : {Answer{mrCancel, 0.4}, Answer{mrYes, 0.0}}) {
    boxes.answers = {a.answer};
    Click(Button("tbtnVeloc0"));
    EXPECT_TRUE(boxes.Said(GetResText(410)));
    EXPECT_EQ(s->V(1), a.expected);
    EXPECT_EQ(grid->item(1, 4)->text().toStdString(), QString::number(a.expected, 'g', 12).toStdString());
  }
  EXPECT_EQ(s->X(1), -1.2);
}

// the object's fixation file is read when the coordinates show; a click in
// the fixation column fixes and frees the coordinate
TEST_F(CadWizardTabs, TheCoordinatesTabFixesCoordinates) {
  struct Case {
    const char* name;
    std::string bytes;  // the fixation file, empty: none
    int32_t flag;       // the coordinate's flag when the tab shows
    bool refused;       // the file is reported as unreadable
  };
  const Case cases[] = {
      {"no file", "", 0, false},
      {"fixed by the file", std::string(1, '\1'), 1, false},
      {"a file of another model", std::string(2, '\1'), 0, true},
  };
  const std::string models = Models();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.shown.clear();
    const std::string fix = models + "/Swing/Swing.fix";
    fs::remove(fix);
    if (!c.bytes.empty()) WriteFile(fix, c.bytes);
    Open(models, "Swing");
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
    ClickTab(wizard->TabIndexOfKind(17));
    auto* grid = Find<QTableWidget>("StringGrid1");
    ASSERT_NE(grid, nullptr);
    TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->IndxG.size(), 1u);
    EXPECT_EQ(s->IndxG[0], c.flag);
    EXPECT_EQ(grid->item(1, 1)->text().isEmpty(), c.flag == 0);
    EXPECT_EQ(MarkOf(grid->item(1, 1)), c.flag == 0 ? -1 : cmFixed);
    EXPECT_EQ(boxes.Said("fixation file"), c.refused);
    // a click fixes, the next frees; the image follows
    for (int32_t expected : {c.flag == 0 ? 1 : 0, c.flag == 0 ? 0 : 1}) {
      const QRect r = grid->visualItemRect(grid->item(1, 1));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
      QApplication::processEvents();
      EXPECT_EQ(s->IndxG[0], expected);
      EXPECT_EQ(MarkOf(grid->item(1, 1)), expected == 1 ? cmFixed : -1);
    }
    // the step mark comes and goes with its image
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 2)).center());
    EXPECT_EQ(MarkOf(grid->item(1, 2)), cmStep);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 2)).center());
    EXPECT_EQ(MarkOf(grid->item(1, 2)), -1);
    EXPECT_EQ(MarkOf(grid->item(0, 1)), cmFixed);
    EXPECT_EQ(MarkOf(grid->item(0, 2)), cmStep);
    // each column's hint; the comment column names the row's coordinate
    const std::string hints[] = {GetResText(126), GetResText(127), GetResText(128), GetResText(97), GetResText(98),
                                 grid->item(1, 5)->text().toStdString()};
    for (int col = 0; col < 6; ++col) EXPECT_EQ(HintAt(grid, 1, col), hints[col]) << col;
    EXPECT_EQ(HintAt(grid, 0, 5), GetResText(99));
    Click(Button("tbtnToInputMode"));
  }
}

// a pendulum held by an elastic linear force from a base point to its tip
void SaveSprung(const std::string& models) {
  const std::string text =
      "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
      "with body1; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.1; rcx=0.5; rcy=0; rcz=0; \r\n"
      "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \r\n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\n"
      "with lfrc; name=\"L\"; bd1=\"Base0\"; bd2=\"B\"; type=elast; \r\n"
      "  ro1x=0.2; ro1y=-0.4; ro1z=; ro2x=0.5; ro2y=; ro2z=; \r\n"
      "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=; ro2y1=; ro2z1=; \r\n"
      "  c11=30; c22=30; c33=30; c44=2; c55=2; c66=2; \r\n"
      "  autodetection2=true; \r\n  ncoils=7; radius=150; drod=4; \r\nwith end;\r\n";
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromString(text));
  cad.SetDataPath(models + "/Sprung/input.qwd");
  cad.cTSimulation = 0.5;
  cad.cTInterval = 0.05;
  cad.cIntError = 1e-6;
  fs::create_directories(models + "/Sprung");
  ASSERT_TRUE(cad.SaveAsCad(cad.GetModelFile()));
  ASSERT_TRUE(cad.SaveToFile(""));
}

// in simulation mode a force element's node shows the run's results of the
// element: a tab per result group, the curves over the run's outputs, the
// newest values; the force's moment follows the pendulum's turn
TEST_F(CadWizardTabs, AForceShowsItsResultsInSimulationMode) {
  const std::string models = Models();
  SaveSprung(models);
  Open(models, "Sprung");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  outputs.clear();
  bool checked = false;
  WhenTrue([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [this, &checked] {
    auto* tree = wizard->findChild<QTreeWidget*>("ObjectView");
    QTreeWidgetItem* forces = tree->topLevelItem(0)->child(wizard->TabIndexOfKind(7));
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; forces && i < forces->childCount(); ++i)
      if (forces->child(i)->text(0) == "L") node = forces->child(i);
    EXPECT_NE(node, nullptr);
    if (node) {
      tree->scrollToItem(node);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
      QApplication::processEvents();
      auto* form = dynamic_cast<TElemPlotForm*>(wizard->ActiveForm());
      EXPECT_NE(form, nullptr);
      if (form && form->fData) {
        checked = true;
        const std::vector<TResultVariableGroup> groups = ElementResultGroups(form->fData);
        ASSERT_EQ(form->tcPlots->count(), static_cast<int>(groups.size()));
        ASSERT_FALSE(groups.empty());
        ASSERT_GE(form->GrWindow->VarCount(), 3);
        const TCustomGraphVar* fx = form->GrWindow->GetVar(0);
        ASSERT_EQ(fx->YValues.size(), outputs.size());
        const double q0 = outputs.front().x;
        const TCustomGraphVar* mz = form->GrWindow->VarCount() >= 6 ? form->GrWindow->GetVar(5) : nullptr;
        ASSERT_NE(mz, nullptr);
        for (size_t j = 0; j < outputs.size(); ++j) {
          EXPECT_NEAR(fx->XValues[j], outputs[j].t, 1e-6);
          // the turn from where the force was at rest, against its rotational stiffness 2
          // (to the third order of the turn)
          const double turn = outputs[j].x - q0;
          EXPECT_NEAR(mz->YValues[j], -2 * turn, std::fabs(turn * turn * turn) / 3 + 1e-5) << outputs[j].t;
        }
        // the grid: every result by name, the newest value of the first
        form->PageControl->setCurrentWidget(form->tsCurrent);
        EXPECT_EQ(form->sgResults->item(1, 0)->text().toStdString(), groups[0].Items[0]);
        EXPECT_NEAR(form->sgResults->item(1, 1)->text().toDouble(), fx->YValues.back(), 1e-4);
      }
    }
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  EXPECT_TRUE(checked);
  EXPECT_GT(outputs.size(), 5u);
  // the pendulum swung: the spring was stretched
  double swing = 0;
  for (const Output& o : outputs) swing = std::max(swing, std::fabs(o.x - outputs.front().x));
  EXPECT_GT(swing, 0.1);
  // back in input mode the force has its editor again
  Click(Button("tbtnToInputMode"));
  wizard->SetActiveTab(wizard->TabIndexOfKind(7));
  EXPECT_EQ(dynamic_cast<TElemPlotForm*>(wizard->ActiveForm()), nullptr);
}

// a four-bar whose rocker's pivot is out of the links' reach: after an edit the
// chain does not close; the question offers another attempt, No keeps the
// state as it was before the attempt
TEST_F(CadWizardTabs, AChainThatDoesNotCloseAsksAndKeepsTheStateOnNo) {
  const std::string models = Models();
  std::string text = ReadText(models + "/FourBar/input.dat");
  const std::string pivot = "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Rocker\"; \r\n  with et; type=tc; ex=0.6;";
  const size_t at = text.find(pivot);
  ASSERT_NE(at, std::string::npos);
  text.replace(at + pivot.size() - 4, 3, "1.5");
  fs::create_directories(models + "/Apart");
  WriteFile(models + "/Apart/input.dat", text);
  Open(models, "Apart");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  const std::vector<double> before(s->xss[0].begin(), s->xss[0].end());
  int crankRow = -1;
  for (int r = 1; r < grid->rowCount(); ++r)
    if (grid->item(r, 0)->text() == "1.1") crankRow = r;
  ASSERT_GT(crankRow, 0);
  // Yes: one more attempt, which fails again; No: back to the state before the attempts
  boxes.answers = {mrYes, mrNo};
  TypeCell(grid, crankRow, 3, "1.3");
  int asked = 0;
  for (const std::string& m : boxes.shown) asked += m == FormatOneString(GetResText(399), "Apart");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(s->X(1), 1.3);
  for (size_t k = 1; k < before.size(); ++k) EXPECT_EQ(s->xss[0][k], before[k]) << k;
  EXPECT_EQ(grid->item(crankRow, 3)->text().toStdString(), "1.3");
}

// the four-bar's crank turned in the grid: the cut chain closes again
TEST_F(CadWizardTabs, ACoordinateEditClosesTheCutChain) {
  Open(Models(), "FourBar");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_GE(grid->rowCount(), 4);
  EXPECT_TRUE(Button("tbtnCloseChains")->isChecked());
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->fVarCount, 4);
  // the crank's row: the first coordinate of the subsystem
  int crankRow = -1;
  for (int r = 1; r < grid->rowCount(); ++r)
    if (grid->item(r, 0)->text() == "1.1") crankRow = r;
  ASSERT_GT(crankRow, 0);
  TypeCell(grid, crankRow, 3, "1.2");
  // drive, pin, pivot in the tree and the knee's own angle: the coupler's end
  // meets the rocker, and the knee's frames agree
  const double x1 = s->X(1), x2 = s->X(2), x3 = s->X(3), x4 = s->X(4);
  const double kx = 0.2 * std::cos(x1) + 0.6 * std::cos(x1 + x2), ky = 0.2 * std::sin(x1) + 0.6 * std::sin(x1 + x2);
  const double rx = 0.6 - 0.2 * std::cos(x3), ry = -0.2 * std::sin(x3);
  EXPECT_LT(std::hypot(kx - rx, ky - ry), 1e-8);
  EXPECT_NEAR(std::remainder(x1 + x2 + x4 - x3, 2 * M_PI), 0.0, 1e-8);
  // the grid shows the closed state
  for (int r = 1; r < grid->rowCount(); ++r) {
    const int k = grid->item(r, 0)->text().section('.', 1).toInt();
    EXPECT_EQ(grid->item(r, 3)->text(), QString::number(s->X(k), 'g', 12));
  }
  EXPECT_NE(s->X(1), M_PI / 2);
}

// input mode: the four-bar assembled by hand on the coordinates tab. A typed
// crank angle moves the bodies and the cut chain closes; text that is no
// number is refused; a coordinate is fixed and another stepped.
TEST_F(CadWizardTabs, InInputModeTheCoordinatesTabAssemblesTheModelByItsJoints) {
  Open(Models(), "FourBar");
  ASSERT_EQ(wizard->fObjectMode, omInput);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  TQWCADObject* m = wizard->CadObject;
  auto row = [&](const std::string& description) {
    for (int r = 1; r < grid->rowCount(); ++r)
      if (grid->item(r, 4)->text().toStdString() == description) return r;
    return -1;
  };
  auto angle = [&](const char* name) {
    for (int32_t i = 0; i < m->JointList.Count(); ++i)
      if (m->JointList[i]->GetName() == name) return static_cast<TJoint*>(m->JointList[i])->GeneralData()->GetCoordValue(0);
    return std::nan("");
  };
  const int drive = row("Drive 1a"), pin = row("Pin 1a"), pivot = row("Pivot 1a");
  std::string rows;
  for (int r = 1; r < grid->rowCount(); ++r) rows += grid->item(r, 4)->text().toStdString() + "|";
  ASSERT_GT(drive, 0) << rows;
  ASSERT_GT(pin, 0);
  ASSERT_GT(pivot, 0);
  EXPECT_GT(row("Knee 1a (cut)"), 0) << rows;
  EXPECT_EQ(grid->item(drive, 3)->text().toStdString(), QString::number(M_PI / 2, 'g', 12).toStdString());
  EXPECT_TRUE(Find<QToolButton>("tbtnCloseChains")->isChecked());
  // the crank fixed first, so that closing the chain keeps what is typed
  EXPECT_EQ(MarkOf(grid->item(drive, 1)), -1);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(drive, 1)).center());
  EXPECT_EQ(MarkOf(grid->item(drive, 1)), cmFixed);
  EXPECT_EQ(MarkOf(grid->item(0, 1)), cmFixed);
  EXPECT_EQ(MarkOf(grid->item(0, 2)), cmStep);
  // each column's hint; the description column names the row's coordinate
  {
    const std::string hints[] = {GetResText(126), GetResText(127), GetResText(128), GetResText(97), "Drive 1a"};
    for (int col = 0; col < 5; ++col) EXPECT_EQ(HintAt(grid, drive, col), hints[col]) << col;
    EXPECT_EQ(HintAt(grid, 0, 4), GetResText(99));
  }
  const TMatrix3 crankBefore = m->BodyList[0]->Orientation;
  TypeCell(grid, drive, 3, "1.2");
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  EXPECT_NEAR(angle("Drive"), 1.2, 1e-12);
  // the crank's body turned with its joint: its x axis at 1.2 rad
  EXPECT_NE(m->BodyList[0]->Orientation.m[0], crankBefore.m[0]);
  EXPECT_NEAR(m->BodyList[0]->Orientation.m[0], std::cos(1.2), 1e-9);
  // the chain is closed: the coupler's end meets the rocker's, and the grid shows it
  const double x1 = angle("Drive"), x2 = angle("Pin"), x3 = angle("Pivot");
  const double kx = 0.2 * std::cos(x1) + 0.6 * std::cos(x1 + x2), ky = 0.2 * std::sin(x1) + 0.6 * std::sin(x1 + x2);
  EXPECT_LT(std::hypot(kx - (0.6 - 0.2 * std::cos(x3)), ky + 0.2 * std::sin(x3)), 1e-7);
  EXPECT_EQ(grid->item(pin, 3)->text().toStdString(), QString::number(x2, 'g', 12).toStdString());
  EXPECT_TRUE(m->fModified);
  // no number: said, and nothing changes
  TypeCell(grid, drive, 3, "abc");
  EXPECT_TRUE(boxes.Said("abc"));
  EXPECT_NEAR(angle("Drive"), 1.2, 1e-12);
  boxes.shown.clear();
  // with the chains left open, the pin marked and stepped down by the angle step
  Find<QToolButton>("tbtnCloseChains")->click();
  EXPECT_FALSE(Find<QToolButton>("tbtnCloseChains")->isChecked());
  EXPECT_FALSE(m->ComputeConstraintsByDrag);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(pin, 2)).center());
  EXPECT_FALSE(grid->item(pin, 2)->text().isEmpty());
  EXPECT_EQ(MarkOf(grid->item(pin, 2)), cmStep);
  const double pinBefore = angle("Pin");
  auto* down = Find<QToolButton>("ToolButton3");
  ASSERT_NE(down, nullptr);
  QTest::mousePress(down, Qt::LeftButton);
  // held until the repeat timer has stepped at least once (a loaded machine is slow to fire it)
  EXPECT_TRUE(QTest::qWaitFor([&] { return pinBefore - angle("Pin") >= 0.1 - 1e-9; }, 5000));
  QTest::mouseRelease(down, Qt::LeftButton);
  QApplication::processEvents();
  const double stepped = pinBefore - angle("Pin");
  // whole steps of 0.1 rad, the others where they were
  EXPECT_GE(stepped, 0.1 - 1e-9);
  EXPECT_NEAR(std::remainder(stepped, 0.1), 0.0, 1e-9);
  EXPECT_NEAR(angle("Drive"), 1.2, 1e-12);
  EXPECT_NEAR(angle("Pivot"), x3, 1e-9);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  m->SetModified(false);
}

// a free body: its translations, then the four Euler parameters of its turn
TEST_F(CadWizardTabs, InInputModeAFreeJointListsItsTranslationsAndEulerParameters) {
  const std::string models = Models();
  std::filesystem::create_directories(models + "/Free");
  {
    std::ofstream out(models + "/Free/input.dat", std::ios::binary);
    out << "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
           "with body1; name=\"A\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
           "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"A\"; \r\nwith end;\r\n";
  }
  Open(models, "Free");
  ClickTab(wizard->TabIndexOfKind(17));
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  std::vector<std::string> rows;
  for (int r = 1; r < grid->rowCount(); ++r) rows.push_back(grid->item(r, 4)->text().toStdString());
  EXPECT_EQ(rows, (std::vector<std::string>{"Free 1c", "Free 2c", "Free 3c", "Free q0", "Free q1", "Free q2",
                                            "Free q3"}));
  // a right click on an Euler parameter's row names its joint's first parameter; elsewhere none
  auto* form = wizard->findChild<TInpAutoCoordForm*>();
  ASSERT_NE(form, nullptr);
  auto* menu = wizard->findChild<QMenu*>("puCoordinates");
  ASSERT_NE(menu, nullptr);
  const int q0Index = grid->item(4, 0)->text().toInt();
  for (const int row : {6, 2, 4}) {
    const QPoint at = grid->visualItemRect(grid->item(row, 4)).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &e);
    QApplication::processEvents();
    EXPECT_TRUE(menu->isVisible()) << row;
    menu->hide();
    EXPECT_EQ(form->QuaternionPopUp, row >= 4) << row;
    if (row >= 4) {
      EXPECT_EQ(form->jCalcFirstCoor, q0Index) << row;
    }
  }
  // an Euler parameter steps by the translation step, but by 0.1 at most
  TypeInto(Find<QDoubleSpinBox>("ceDX"), "0.5");
  const int q1 = 5;
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(q1, 2)).center());
  const double before = grid->item(q1, 3)->text().toDouble();
  QTest::mousePress(Find<QToolButton>("ToolButton1"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid->item(q1, 3)->text().toDouble() != before; }, 2000));
  QTest::mouseRelease(Find<QToolButton>("ToolButton1"), Qt::LeftButton);
  const double stepped = grid->item(q1, 3)->text().toDouble() - before;
  EXPECT_GE(stepped, 0.1 - 1e-9);
  EXPECT_NEAR(std::remainder(stepped, 0.1), 0.0, 1e-9);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  wizard->CadObject->SetModified(false);
}

// In simulation mode a free joint lists its translations and its four Euler
// parameters by their kinds; an Euler parameter steps by 0.1 at most
TEST_F(CadWizardTabs, InSimulationModeAFreeJointListsAndStepsItsEulerParameters) {
  const std::string models = Models();
  std::filesystem::create_directories(models + "/FreeRun");
  {
    std::ofstream out(models + "/FreeRun/input.dat", std::ios::binary);
    out << "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \r\n"
           "with body1; name=\"A\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
           "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"A\"; \r\n"
           "with var; name=\"Area\"; expression=integral(1);\r\nwith end;\r\n";
  }
  Open(models, "FreeRun");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* form = wizard->findChild<TAutoCoordForm*>();
  ASSERT_NE(form, nullptr);
  QTableWidget* grid = form->StringGrid1;
  std::vector<std::string> rows;
  for (int r = 1; r < grid->rowCount(); ++r) rows.push_back(grid->item(r, 5)->text().toStdString());
  // the integrated variable is the first auxiliary variable, after the coordinates
  ASSERT_GE(rows.size(), 8u);
  rows.resize(8);
  EXPECT_EQ(rows, (std::vector<std::string>{"Free 1c", "Free 2c", "Free 3c", "Free q0", "Free q1", "Free q2",
                                            "Free q3", "Auxiliary variable of order 1: 1"}));
  EXPECT_EQ(std::vector<int32_t>(form->CoordinateTypes.begin(), form->CoordinateTypes.begin() + 7),
            (std::vector<int32_t>{0, 0, 0, 2, 3, 4, 5}));
  // a model without subsystems has no subsystem to choose
  EXPECT_FALSE(form->PanelSubsystem->isVisible());
  // the translation and q1 marked: the translation steps by 0.5, q1 by 0.1
  form->SetConstraintsMode(false);
  TypeInto(form->ceDX, "0.5");
  const int x1 = 1, q1 = 5;
  for (int r : {x1, q1})
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(r, 2)).center());
  const double x0 = grid->item(x1, 3)->text().toDouble(), e0 = grid->item(q1, 3)->text().toDouble();
  form->ComputePosition(1);
  EXPECT_NEAR(grid->item(x1, 3)->text().toDouble() - x0, 0.5, 1e-9);
  EXPECT_NEAR(grid->item(q1, 3)->text().toDouble() - e0, 0.1, 1e-9);
  form->ComputePosition(3);
  EXPECT_NEAR(grid->item(x1, 3)->text().toDouble(), x0, 1e-9);
  EXPECT_NEAR(grid->item(q1, 3)->text().toDouble(), e0, 1e-9);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// a free joint whose tree runs from its second body: its rows follow the
// run-time state, the translations first, then the Euler parameters of the
// identity rotation (1, 0, 0, 0)
TEST_F(CadWizardTabs, InSimulationModeAReversedFreeJointListsItsRowsAsTheRunKeepsThem) {
  const std::string models = Models();
  std::filesystem::create_directories(models + "/FreeBack");
  {
    std::ofstream out(models + "/FreeBack/input.dat", std::ios::binary);
    out << "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \r\n"
           "with body1; name=\"A\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
           "with joint1; name=\"Free\"; type=fict; bd1=\"A\"; bd2=\"Base0\"; \r\nwith end;\r\n";
  }
  Open(models, "FreeBack");
  ASSERT_LT(dynamic_cast<TJoint*>(wizard->CadObject->JointList[0])->direction, 0);
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* form = wizard->findChild<TAutoCoordForm*>();
  ASSERT_NE(form, nullptr);
  QTableWidget* grid = form->StringGrid1;
  ASSERT_GE(grid->rowCount(), 8);
  std::vector<std::string> rows, values;
  for (int r = 1; r <= 7; ++r) {
    rows.push_back(grid->item(r, 5)->text().toStdString());
    values.push_back(grid->item(r, 3)->text().toStdString());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Free 1c", "Free 2c", "Free 3c", "Free q0", "Free q1", "Free q2",
                                            "Free q3"}));
  EXPECT_EQ(values, (std::vector<std::string>{"0", "0", "0", "1", "0", "0", "0"}));
  EXPECT_EQ(std::vector<int32_t>(form->CoordinateTypes.begin(), form->CoordinateTypes.begin() + 7),
            (std::vector<int32_t>{0, 0, 0, 2, 3, 4, 5}));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// A model with two subsystems: the chooser names the model shown; its picker
// lists the subsystems, and a subsystem picked there shows its coordinates
TEST_F(CadWizardTabs, TheCoordinatesTabShowsTheSubsystemPickedInItsChooser) {
  const std::string models = Models();
  const std::string plant = models + "/Plant";
  std::filesystem::create_directories(plant + "/Pump");
  {
    std::ofstream(plant + "/Pump/input.dat", std::ios::binary)
        << "with main; version=70 ;\r\nwith body1; name=\"Rotor\"; \r\n"
           "  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
           "with joint1; name=\"Axle\"; type=comm; bd1=\"Base0\"; bd2=\"Rotor\"; \r\n"
           "  with et; type=rv; ex=0; ey=0; ez=1; coord0=90; \r\nwith end;\r\n";
    std::ofstream(plant + "/input.dat", std::ios::binary)
        << "with main; version=70 ;\r\nwith body1; name=\"Frame\"; \r\n"
           "  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
           "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Frame\"; \r\n"
           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=2; \r\n"
           "with subs1; name=\"P1\"; type=mbsexternal; \r\n  ident=p1; \r\n  parent=Pump; \r\n"
           "with subs2; name=\"P2\"; type=mbsexternal; \r\n  ident=p2; \r\n  parent=Pump; \r\n"
           "with end;\r\n";
  }
  Open(models, "Plant");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* form = wizard->findChild<TAutoCoordForm*>();
  ASSERT_NE(form, nullptr);
  QTableWidget* grid = form->StringGrid1;
  ASSERT_TRUE(form->PanelSubsystem->isVisible());
  EXPECT_EQ(form->ceSubsystem->text().toStdString(), "Plant");
  ASSERT_GE(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, 5)->text().toStdString(), "Slide 1c");
  EXPECT_EQ(grid->item(1, 3)->text().toDouble(), 2.0);
  // typing into the chooser types nothing; a click opens the picker
  QTest::keyClicks(form->ceSubsystem, "xy");
  EXPECT_EQ(form->ceSubsystem->text().toStdString(), "Plant");
  QTest::mouseClick(form->ceSubsystem, Qt::LeftButton);
  QApplication::processEvents();
  TElemListFrm* picker = form->ElemListForm;
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->isVisible());
  auto hits = picker->TreeView1->findItems("P2", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(picker->TreeView1->findItems("P1", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
  picker->TreeView1->scrollToItem(hits[0]);
  QTest::mouseClick(picker->TreeView1->viewport(), Qt::LeftButton, {},
                    picker->TreeView1->visualItemRect(hits[0]).center());
  QApplication::processEvents();
  // the subsystem's rotor angle, 90 degrees, in radians
  EXPECT_EQ(form->ceSubsystem->text().toStdString(), "Plant.P2");
  EXPECT_NE(form->fQWObject, form->fQWProblem);
  ASSERT_GE(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, 5)->text().toStdString(), "Axle 1a");
  EXPECT_NEAR(grid->item(1, 3)->text().toDouble(), M_PI / 2, 1e-9);
  QTRY_VERIFY(form->ElemListForm == nullptr || !form->ElemListForm->isVisible());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// While the linear analysis window is open the coordinates are edited only on
// its steady-state and options pages; the steady state it finds shows in the
// coordinates tab
TEST_F(CadWizardTabs, TheLinearAnalysisKeepsTheCoordinatesTabInStep) {
  Open(Models(), "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ClickTab(wizard->TabIndexOfKind(17));
  auto* host = dynamic_cast<TCadCoordForm*>(wizard->ActiveForm());
  ASSERT_NE(host, nullptr);
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  QAction* analysis = Find<QAction>("miLAnalysis");
  ASSERT_NE(analysis, nullptr);
  analysis->trigger();
  QApplication::processEvents();
  TLinForm* lin = wizard->Main()->LinForm;
  ASSERT_NE(lin, nullptr);
  auto page = [lin](QWidget* p) {
    QTabBar* bar = lin->PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(lin->PageControl->indexOf(p)).center());
    QApplication::processEvents();
  };
  page(lin->tsFrequencies);
  ASSERT_EQ(lin->PageControl->currentWidget(), lin->tsFrequencies);
  EXPECT_FALSE(host->PanelData->isEnabled());
  page(lin->tsOptions);
  EXPECT_TRUE(host->PanelData->isEnabled());
  page(lin->tsRootLocus);
  EXPECT_FALSE(host->PanelData->isEnabled());
  page(lin->tsSteadyCalc);
  EXPECT_TRUE(host->PanelData->isEnabled());
  // the pendulum's steady state, as the run-time model holds it, in the grid
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  const std::string before = grid->item(1, 3)->text().toStdString();
  QTest::mouseClick(lin->btnSteadyStart, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_NE(QString::number(s->X(1), 'g', 12).toStdString(), before);
  EXPECT_EQ(grid->item(1, 3)->text().toStdString(), QString::number(s->X(1), 'g', 12).toStdString());
  // closed on another page: the coordinates are edited again
  page(lin->tsFrequencies);
  EXPECT_FALSE(host->PanelData->isEnabled());
  lin->close();
  QApplication::processEvents();
  EXPECT_TRUE(host->PanelData->isEnabled());
}

// The external libraries of a model folder as the person meets them in
// simulation mode: the lag library of the co-simulation tests (one state, the
// parameters k kept in the settings and T taken from the identifier Tlag).
// The coordinates page lists the library's state after the joint's angle and
// follows the list when its equation set changes; the parameter window of
// the Object menu shows a line a parameter and follows the identifier panel;
// a tick toggled with the space bar makes the library keep its value.
TEST_F(CadWizardTabs, TheExternalLibrariesShowTheirStatesAndParametersAndFollowTheirChanges) {
  const std::string models = Models();
  SavePendulum(models, "Lagged", false, "with const; cnst=(Torque# 0); cnst=(Tlag# 0.25);\r\n");
  WriteFile(models + "/Lagged/input.cosim", LagSettings(QW_EXTLIB_SIM, 6));
  // the test's library, agreed to before
  ASSERT_TRUE(TrustLibraryFile(QW_EXTLIB_SIM));
  // what the library was handed, asked of the library the program loaded
  void* lib = dlopen(QW_EXTLIB_SIM, RTLD_NOW);
  ASSERT_NE(lib, nullptr);
  using TProbe = void (*)(double*, double*, double*, int32_t*);
  auto probe = reinterpret_cast<TProbe>(dlsym(lib, "LagProbe"));
  ASSERT_NE(probe, nullptr);
  auto handed = [probe] {
    double k = 0, T = 0, confirmed = 0;
    int32_t sets = 0;
    probe(&k, &T, &confirmed, &sets);
    return std::pair<double, double>{k, T};
  };

  Open(models, "Lagged");
  TIdentifierForm* idents = wizard->LIdentifierForm;
  ASSERT_NE(idents, nullptr);
  wizard->IdentifierDock->show();
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown.back());
  ASSERT_EQ(ExtLibraryList().GetCount(), 1);

  // the coordinates page: the joint's angle, then the library's state
  ClickTab(wizard->TabIndexOfKind(17));
  auto* grid = Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(1, 3)->text().toDouble(), -1.2);
  EXPECT_EQ(grid->item(2, 0)->text(), "1.2");

  // the parameter window from the Object menu
  QAction* item = wizard->findChild<QAction*>("miExtLibraryParameters");
  ASSERT_NE(item, nullptr);
  item->trigger();
  QApplication::processEvents();
  TExtLibraryParametersForm* window = ExtLibraryParametersWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->cbLibraries->currentText(), "Lag");
  auto lines = [window] {
    std::vector<std::string> l;
    for (int i = 0; i < window->lbParameters->count(); ++i) {
      QListWidgetItem* it = window->lbParameters->item(i);
      const int tick = it->data(Qt::CheckStateRole).isValid() ? (it->checkState() == Qt::Checked ? 1 : 0) : -1;
      l.push_back(it->text().toStdString() + (tick < 0 ? "" : tick ? " [x]" : " [ ]"));
    }
    return l;
  };
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = 6 [x]", "T = Tlag [0.25] [ ]"}));

  // Tlag typed into the identifier panel: the line and the library follow
  auto typeIdent = [&](const std::string& name, const std::string& value) {
    int row = 0;
    for (int r = 1; r < idents->RowCount(); ++r)
      if (idents->Cells(0, r) == name) row = r;
    ASSERT_GT(row, 0) << name;
    ASSERT_TRUE(ShowActive(*idents->StringGrid->window()));
    idents->StringGrid->setFocus();
    idents->SelectCell(1, row);
    for (QChar c : QString::fromStdString(value)) QTest::keyClicks(QApplication::focusWidget(), QString(c));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(idents->Cells(1, row), value);
  };
  typeIdent("Tlag", "0.5");
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = 6 [x]", "T = Tlag [0.5] [ ]"}));
  EXPECT_EQ(handed(), (std::pair<double, double>{6.0, 0.5}));

  // T ticked with the space bar: the library keeps 0.5 whatever Tlag does
  ASSERT_TRUE(ShowActive(*window));
  window->lbParameters->setFocus();
  window->lbParameters->setCurrentRow(1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = 6 [x]", "T = 0.5 [x]"}));
  typeIdent("Tlag", "0.75");
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = 6 [x]", "T = 0.5 [x]"}));
  EXPECT_EQ(handed().second, 0.5);
  // k unticked: it takes no identifier, and keeps its value
  ASSERT_TRUE(ShowActive(*window));
  window->lbParameters->setFocus();
  window->lbParameters->setCurrentRow(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = " + GetResText(722) + " [6] [ ]", "T = 0.5 [x]"}));
  EXPECT_EQ(handed().first, 6.0);

  // the list emptied and filled again (as its settings form does): the page
  // drops the library's row and takes it back, the angle kept throughout
  TExtLibraryInterfaceList kept;
  kept.Model = ExtLibraryList().Model;
  kept.Assign(ExtLibraryList());
  TExtLibraryInterfaceList empty;
  ExtLibraryList().Assign(empty);
  QApplication::processEvents();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, 3)->text().toDouble(), -1.2);
  ExtLibraryList().Assign(kept);
  QApplication::processEvents();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(1, 3)->text().toDouble(), -1.2);
  EXPECT_EQ(grid->item(2, 0)->text(), "1.2");

  // back to input mode: the libraries go with the run-time model, and the window says there are none
  Click(Button("tbtnToInputMode"));
  EXPECT_EQ(ExtLibraryList().GetCount(), 0);
  ASSERT_NE(ExtLibraryParametersWindow(), nullptr);
  EXPECT_EQ(lines(), std::vector<std::string>{GetResText(722)});
  window->close();
  dlclose(lib);
}

// a parameter ticked in the parameter window is kept: the folder's settings
// are written back when simulation mode ends, with the library's file as the
// settings named it, and the next simulation mode shows the tick; settings
// left as they were are not written
TEST_F(CadWizardTabs, AParameterTickedInTheParameterWindowIsKeptInTheFolderSettings) {
  const std::string models = Models();
  SavePendulum(models, "Lagged", false, "with const; cnst=(Torque# 0); cnst=(Tlag# 0.25);\r\n");
  // the library beside the settings, named by its bare file name
  const std::string library = models + "/Lagged/lag.so";
  fs::copy_file(QW_EXTLIB_SIM, library);
  ASSERT_TRUE(TrustLibraryFile(library));
  const std::string cosim = LagSettings("lag.so", 6);
  const std::string settings = models + "/Lagged/input.cosim";
  WriteFile(settings, cosim);
  Open(models, "Lagged");
  auto lines = [] {
    std::vector<std::string> l;
    TExtLibraryParametersForm* window = ExtLibraryParametersWindow();
    if (!window) return l;
    for (int i = 0; i < window->lbParameters->count(); ++i) {
      QListWidgetItem* it = window->lbParameters->item(i);
      l.push_back(it->text().toStdString() + (it->checkState() == Qt::Checked ? " [x]" : " [ ]"));
    }
    return l;
  };
  auto showParameters = [&] {
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown.back());
    ASSERT_EQ(ExtLibraryList().GetCount(), 1);
    wizard->findChild<QAction*>("miExtLibraryParameters")->trigger();
    QApplication::processEvents();
    ASSERT_NE(ExtLibraryParametersWindow(), nullptr);
  };
  // simulation mode without a change: the file stays as it was
  showParameters();
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = 6 [x]", "T = Tlag [0.25] [ ]"}));
  Click(Button("tbtnToInputMode"));
  EXPECT_EQ(ReadText(settings), cosim);
  // T ticked with the space bar: the settings keep its value from now on
  showParameters();
  TExtLibraryParametersForm* window = ExtLibraryParametersWindow();
  ASSERT_TRUE(ShowActive(*window));
  window->lbParameters->setFocus();
  window->lbParameters->setCurrentRow(1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = 6 [x]", "T = 0.25 [x]"}));
  Click(Button("tbtnToInputMode"));
  const std::string written = ReadText(settings);
  EXPECT_NE(written.find("filename=lag.so;"), std::string::npos) << written;
  EXPECT_NE(written.find("index=1;\r\n    usevalue=true;\r\n    value=0.25;"), std::string::npos) << written;
  EXPECT_EQ(written.find("parameter=\"Tlag\""), std::string::npos) << written;
  EXPECT_NE(written.find("parameters=\"Torque\""), std::string::npos) << written;
  EXPECT_NE(written.find("with inputitem;"), std::string::npos) << written;
  // the next simulation mode reads the tick back, and the run goes with the library
  showParameters();
  EXPECT_EQ(lines(), (std::vector<std::string>{"k = 6 [x]", "T = 0.25 [x]"}));
  EXPECT_NEAR(RunToEnd(), 0.6, 1e-9);
  Click(Button("tbtnToInputMode"));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  ExtLibraryParametersWindow()->close();
}

// a model folder that names a library that is not there: the simulation mode
// is refused with the reason, and the model stays in input mode
TEST_F(CadWizardTabs, AFolderNamingAMissingLibraryStaysInInputMode) {
  const std::string models = Models();
  SavePendulum(models, "Unlinked");
  WriteFile(models + "/Unlinked/input.cosim", "with main;\nwith simulink;\n  filename=" + models +
                                                  "/Unlinked/absent.so;\n  caption=\"Lag\";\nwith end;\n");
  Open(models, "Unlinked");
  boxes.shown.clear();
  Click(Button("tbtnSimulation"));
  EXPECT_EQ(wizard->fObjectMode, omInput);
  EXPECT_TRUE(boxes.Said("absent.so")) << (boxes.shown.empty() ? "" : boxes.shown.front());
  EXPECT_EQ(ExtLibraryList().GetCount(), 0);
  EXPECT_EQ(MainObject().SimModel, nullptr);
}

// a model folder someone sent names a library inside it: entering simulation
// mode asks first, in the program's own box that shows the file; No leaves
// the library's code unrun and the model in input mode, Yes loads it, and the
// answer is remembered: entering again asks nothing
TEST_F(CadWizardTabs, ALibraryOfAReceivedFolderLoadsOnlyAfterThePersonAgreed) {
  const std::string models = Models();
  SavePendulum(models, "Received", false, "with const; cnst=(Torque# 0); cnst=(Tlag# 0.25);\r\n");
  const std::string library = models + "/Received/lag.so", marker = dir.path + "/marker";
  ASSERT_TRUE(test::BuildMarkerLibrary(library, marker, 1, {QW_EXTLAG_SOURCE}, {"LAG_SIM"}));
  WriteFile(models + "/Received/input.cosim",
            "with main;\nwith simulink;\n  filename=lag.so;\n  caption=\"Lag\";\n  active=true;\n"
            "  with outputitem;\n    index=0;\n    active=true;\n    parameters=\"Torque\";\n"
            "    turnoffvalue=0;\n    negative=false;\nwith end;\n");
  // the program's own question box; the other messages are kept as before
  auto recorder = foundation::Services().MessageBox;
  InstallMessageBoxes();
  foundation::Services().MessageBox = recorder;
  struct Restore {
    ~Restore() { foundation::Services().ConfirmLibraryLoad = nullptr; }
  } restore;
  const auto box = foundation::Services().ConfirmLibraryLoad;
  ASSERT_TRUE(static_cast<bool>(box));
  int asked = 0;
  bool boxExpected = true;
  foundation::Services().ConfirmLibraryLoad = [&](const std::string& q) {
    ++asked;
    return boxExpected ? box(q) : static_cast<int32_t>(mrNo);
  };
  std::string question;
  auto press = [&question](const char* button) {
    return [&question, button](QWidget* w) {
      auto* b = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(b, nullptr);
      question = b->text().toStdString();
      auto* pressed = b->findChild<QAbstractButton*>(button);
      ASSERT_NE(pressed, nullptr);
      QTest::mouseClick(pressed, Qt::LeftButton);
    };
  };
  Open(models, "Received");

  OnNextModal(press("No"));
  Click(Button("tbtnSimulation"));
  EXPECT_EQ(wizard->fObjectMode, omInput);
  EXPECT_EQ(asked, 1);
  EXPECT_NE(question.find(fs::canonical(library).string()), std::string::npos) << question;
  EXPECT_EQ(test::MarkerLoads(marker), "") << "the library's code ran";
  EXPECT_EQ(ExtLibraryList().GetCount(), 0);

  OnNextModal(press("Yes"));
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown.back());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(test::MarkerLoads(marker), "1\n");
  EXPECT_EQ(ExtLibraryList().GetCount(), 1);
  Click(Button("tbtnToInputMode"));

  boxExpected = false;
  Click(Button("tbtnSimulation"));
  EXPECT_EQ(wizard->fObjectMode, omSimulation);
  EXPECT_EQ(asked, 2) << "the answer is remembered";
  EXPECT_EQ(ExtLibraryList().GetCount(), 1);
  Click(Button("tbtnToInputMode"));
}

}  // namespace
}  // namespace cad_tabs
}  // namespace qw::test
