// The main window's simulation mode as a person meets it: questions open
// above the windows that stay on top, the run's keys work whatever control
// has the focus, the run goes on after its end time was raised, the
// equilibrium button is not offered, and help says where its page is when no
// browser starts.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableWidget>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#ifdef QW_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/linear_analysis.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "app/forms/cad_graphs.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/object_coordinates_form.h"
#include "cad/cad_object.h"
#include "foundation/forms/message_boxes.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "modeltext/error_code_messages.h"
#include "input/forms/open_form.h"
#include "input/forms/window_list.h"
#include "integration/services.h"
#include "results/forms/graph_run.h"
#include "results/graphs/graph_var.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "tests/common/list_clicks.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

void RunLater(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }
void WhenRunIs(std::function<bool()> cond, std::function<void()> step) {
  RunLater(1, [cond, step] {
    if (cond())
      step();
    else
      WhenRunIs(cond, step);
  });
}

// the messages of the program, kept; a question gets the answer queued (OK without one)
struct RunBoxes {
  std::vector<TMessageRequest> shown;
  RunBoxes() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r);
      return static_cast<int32_t>(mrOk);
    };
  }
  ~RunBoxes() { foundation::Services().MessageBox = nullptr; }
  bool Said(const std::string& part) const {
    for (const auto& r : shown)
      if (r.Msg.find(part) != std::string::npos) return true;
    return false;
  }
};

#ifdef QW_HAVE_XCB
// the place of a top-level window in the X server's stacking order (bottom
// first); -1 off xcb or when the server does not list it
int StackingIndex(QWidget* w) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (QGuiApplication::platformName() != "xcb" || !x11 || !w || !w->windowHandle()) return -1;
  xcb_connection_t* c = x11->connection();
  if (!c) return -1;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) return -1;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  const int n = xcb_query_tree_children_length(tree);
  // the window's own id: the window system may have made it again for the flags set at its showing
  const auto id = static_cast<xcb_window_t>(w->windowHandle()->winId());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (kids[i] == id) at = i;
  std::free(tree);
  return at;
}
#else
int StackingIndex(QWidget*) { return -1; }
#endif

bool OnXcb() { return QGuiApplication::platformName() == "xcb"; }

class RunModeTest : public ::testing::Test {
 protected:
  TempDir dir{"qwrunmode"};
  RunBoxes boxes;
  std::unique_ptr<TCadWizardForm> wizard;

  void SetUp() override {
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
  }
  void TearDown() override {
    if (wizard && (wizard->RunMode || wizard->PauseMode)) wizard->StopClick();
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
  }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  QToolButton* Button(const char* name) const { return Find<QToolButton>(name); }
  QTreeWidget* Tree() const { return Find<QTreeWidget>("ObjectView"); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // the fixture's Pendulum opened through the open-model dialog, then simulation mode
  void OpenPendulumForARun() {
    const std::string models = dir.path + "/Models";
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog("Pendulum");
    Click(Button("tbtnOpenMBS"));
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), "Pendulum");
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
  }
  // a value typed into a field as a person does: click, select, type, then the key that confirms it
  static void TypeValue(QWidget* field, const std::string& text, Qt::Key confirm) {
    ASSERT_NE(field, nullptr);
    FocusOn(field);
    QTest::mouseClick(field, Qt::LeftButton);
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (auto* s = qobject_cast<QAbstractSpinBox*>(field)) s->selectAll();
    if (auto* l = qobject_cast<QLineEdit*>(field)) l->selectAll();
    QTest::keyClick(focus, Qt::Key_Delete);
    QTest::keyClicks(focus, QString::fromStdString(text));
    QTest::keyClick(QApplication::focusWidget(), confirm);
    QApplication::processEvents();
  }
  // the run's end time and output step typed into the run tab, confirmed with Return
  void TypeRunTimes(const std::string& end, const std::string& step) {
    TypeValue(Find<QDoubleSpinBox>("seSimulationTime"), end, Qt::Key_Return);
    TypeValue(Find<QLineEdit>("edAnimStep"), step, Qt::Key_Return);
    ASSERT_DOUBLE_EQ(IntegrationSettings.EndTime, std::stod(end));
    ASSERT_DOUBLE_EQ(IntegrationSettings.OutputStep, std::stod(step));
    // the open run takes them too
    ASSERT_DOUBLE_EQ(OwnRunData().Settings.Integration.EndTime, std::stod(end));
    ASSERT_DOUBLE_EQ(OwnRunData().Settings.Integration.OutputStep, std::stod(step));
  }
  // gives a control the focus as a click on it does (its window becomes the active one)
  static void FocusOn(QWidget* w) {
    ASSERT_NE(w, nullptr);
    if (!w->window()->isActiveWindow()) {
      QApplication::setActiveWindow(w->window());
      w->window()->activateWindow();
      QApplication::processEvents();
    }
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
};

// a question of the run and Save As open above a graph window that stays on
// top: owned by the main window, on top themselves, the active modal window,
// and stacked above by the X server
TEST_F(RunModeTest, QuestionsOpenAboveTheWindowsThatStayOnTop) {
  OpenPendulumForARun();
  TypeRunTimes("0.1", "0.05");
  Click(Button("tbtnGrWindow"));
  ASSERT_FALSE(GraphWindows().empty());
  QWidget* graph = GraphWindows().front();
  ASSERT_TRUE(graph->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(graph));
  // the program's own boxes answer this time
  InstallMessageBoxes();
  struct Seen {
    bool modal = false, onTop = false, owned = false, above = false;
    std::string text;
  };
  auto look = [&](Seen& s, QWidget* onTop) {
    QPointer<QWidget> under(onTop);
    return [&s, under, this](QWidget* w) {
      s.modal = QApplication::activeModalWidget() == w;
      s.onTop = (w->windowFlags() & Qt::WindowStaysOnTopHint) && w->windowHandle() &&
                (w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
      s.owned = w->parentWidget() == wizard.get();
      if (auto* box = qobject_cast<QMessageBox*>(w)) s.text = box->text().toStdString();
      QApplication::processEvents();
      const int box = StackingIndex(w), below = StackingIndex(under.data());
      s.above = !OnXcb() || (box >= 0 && below >= 0 && box > below);
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    };
  };
  // Run again at the end time without a later end time: the box says so
  Seen atEnd;
  WhenRunIs([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    OnNextModal(look(atEnd, graph));
    QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  foundation::Services().MessageBox = nullptr;
  EXPECT_TRUE(atEnd.modal);
  EXPECT_TRUE(atEnd.onTop);
  EXPECT_TRUE(atEnd.owned);
  EXPECT_TRUE(atEnd.above);
  EXPECT_EQ(atEnd.text, FormatOneString(GetResText(415), "Pendulum"));
  EXPECT_FALSE(wizard->RunMode);
  // Save As in input mode, with the window list staying on top
  Click(Button("tbtnToInputMode"));
  QWidget* list = TWindowRegistry::Instance().WindowListForm();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  ASSERT_TRUE(list->windowFlags() & Qt::WindowStaysOnTopHint);
  Seen saveAs;
  OnNextModal(look(saveAs, list));
  Click(Button("tbtnSaveAs"));
  EXPECT_TRUE(saveAs.modal);
  EXPECT_TRUE(saveAs.onTop);
  EXPECT_TRUE(saveAs.above);
}

// Esc pauses, Esc again stops, S and F4 stop, with the 3D view or the tree
// focused; the keys are the run's: the tree keeps its current node
TEST_F(RunModeTest, TheRunKeysWorkWhateverControlHasTheFocus) {
  OpenPendulumForARun();
  TypeRunTimes("1000", "0.01");
  QWidget* view = wizard->AllAnimationWindow;
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* focus;
    Qt::Key first, second;  // the second key goes in the pause the first made (none: 0)
  };
  const Case cases[] = {
      {"view", Qt::Key_Escape, Qt::Key_Escape}, {"tree", Qt::Key_Escape, Qt::Key_S}, {"tree", Qt::Key_S, Qt::Key(0)},
      {"view", Qt::Key_S, Qt::Key(0)},           {"tree", Qt::Key_F4, Qt::Key(0)},  {"view", Qt::Key_Escape, Qt::Key_F4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.focus << " " << c.first << " then " << c.second);
    QWidget* target = std::string(c.focus) == "view" ? view : static_cast<QWidget*>(Tree());
    QTreeWidgetItem* current = nullptr;
    bool paused = false, stopped = false, focused = false;
    WhenRunIs([this] { return wizard->RunMode && !wizard->PauseMode && CurrentTime > 0; }, [&] {
      FocusOn(target);
      QWidget* f = QApplication::focusWidget();
      focused = f && (f == target || target->isAncestorOf(f));
      current = Tree()->currentItem();
      if (!focused) {
        wizard->StopClick();
        return;
      }
      QTest::keyClick(QApplication::focusWidget(), c.first);
      if (c.second == Qt::Key(0)) return;
      WhenRunIs([this] { return wizard->PauseMode; }, [&] {
        paused = true;
        FocusOn(target);
        if (QApplication::focusWidget()) QTest::keyClick(QApplication::focusWidget(), c.second);
        stopped = !wizard->RunMode && !wizard->PauseMode;
        // a run the keys did not stop ends here
        if (!stopped) wizard->StopClick();
      });
    });
    // a run the keys leave going is stopped after a while (and the case fails)
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the keys did not end the run";
      wizard->StopClick();
    });
    guard.start(8000);
    Click(Button("tbtnRun"));
    guard.stop();
    EXPECT_TRUE(focused);
    if (c.second != Qt::Key(0)) {
      EXPECT_TRUE(paused);
      EXPECT_TRUE(stopped);
    }
    EXPECT_FALSE(wizard->RunMode);
    EXPECT_TRUE(wizard->StopMode);
    EXPECT_TRUE(Button("tbtnRun")->isEnabled());
    EXPECT_EQ(Tree()->currentItem(), current);
  }
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().Msg;
}

// Esc typed while a run draws its 3D view and a graph window takes effect
// within a tenth of a second: the model folder's control file paces the run
// to the clock, so the model time between the key and the pause is the time
// the key waited. The key comes from the window system (posted) at a step of
// the run, to the control that has the focus; the pause shows every output
// reached in the graph window.
TEST_F(RunModeTest, EscTakesEffectWithinATenthOfASecondWhileTheWindowsDraw) {
  OpenPendulumForARun();
  // the control file of the folder makes the run keep to the clock
  Click(Button("tbtnToInputMode"));
  {
    std::ofstream icf(wizard->CadObject->GetModelFolder() + "/last.icf", std::ios::binary);
    icf << "icf\r\nwith integr;\r\n  real_time_delay=true;\r\nwith end;\r\n";
  }
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  ASSERT_TRUE(OwnRunData().Settings.Integration.RealTimeDelay);
  TypeRunTimes("5", "0.01");
  // a graph window of the hinge's angle
  Click(Button("tbtnGrWindow"));
  ASSERT_EQ(GraphWindows().size(), 1u);
  auto* g = dynamic_cast<TQWCadGraphs*>(GraphWindows().front());
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
  auto pick = [](QListWidget* list, const QString& text, bool twice = false) { qw::test::ClickListRow(list, text, twice); };
  pick(g->lbVarType, "Coordinates");
  pick(g->lbVarElement, "Hinge");
  pick(g->lbVarVector, "x");
  ASSERT_EQ(g->lbVarComponent->count(), 1);
  pick(g->lbVarComponent, g->lbVarComponent->item(0)->text(), true);
  ASSERT_EQ(g->VarCount(), 1);
  // the 3D view has the focus, as after a click on it
  QWidget* view = wizard->AllAnimationWindow;
  ASSERT_NE(view, nullptr);
  FocusOn(view);
  double pressedAt = -1, pausedAt = -1, reached = -1;
  size_t points = 0;
  integration::Services().RunEventListener = [&pressedAt](int32_t code) {
    if (code != 140 || pressedAt >= 0 || CurrentTime < 0.5) return;
    pressedAt = CurrentTime;
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!to) return;
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
  };
  WhenRunIs([this] { return wizard->PauseMode; }, [&] {
    pausedAt = CurrentTime;
    reached = wizard->ht;
    points = g->GetVar(0)->YValues.size();
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [this] {
    ADD_FAILURE() << "the run was not paused";
    wizard->StopClick();
  });
  guard.start(20000);
  Click(Button("tbtnRun"));
  guard.stop();
  integration::Services().RunEventListener = nullptr;
  ASSERT_GE(pressedAt, 0.5);
  ASSERT_GE(pausedAt, pressedAt);
  // the run stood well before its end: the pause was the key's
  EXPECT_LT(pausedAt, 4.0);
  EXPECT_LT(pausedAt - pressedAt, 0.1);
  // the curve holds the initial state and every output reached
  EXPECT_EQ(points, static_cast<size_t>(std::lround(reached / 0.01)) + 1);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(wizard->StopMode);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().Msg;
}

// the end time raised in the end-time pause, confirmed with Enter or Tab:
// Continue runs on to it without a new start; Continue without a later end
// time says that the run has reached its end
TEST_F(RunModeTest, ContinueAfterTheEndTimeRunsOnToTheNewEndTime) {
  OpenPendulumForARun();
  for (Qt::Key confirm : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
    SCOPED_TRACE(confirm);
    boxes.shown.clear();
    TypeValue(Find<QDoubleSpinBox>("seSimulationTime"), "0.2", confirm);
    TypeValue(Find<QLineEdit>("edAnimStep"), "0.05", confirm);
    ASSERT_DOUBLE_EQ(IntegrationSettings.EndTime, 0.2);
    ASSERT_DOUBLE_EQ(IntegrationSettings.OutputStep, 0.05);
    std::vector<double> ends;
    bool told = false;
    WhenRunIs([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
      ends.push_back(wizard->ht);
      // Continue at once: nothing to go on to, the user is told
      QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
      told = boxes.Said(FormatOneString(GetResText(415), "Pendulum"));
      EXPECT_TRUE(wizard->PauseMode);
      TypeValue(Find<QDoubleSpinBox>("seSimulationTime"), "0.4", confirm);
      EXPECT_DOUBLE_EQ(IntegrationSettings.EndTime, 0.4);
      EXPECT_DOUBLE_EQ(OwnRunData().Settings.Integration.EndTime, 0.4);
      WhenRunIs([this] { return wizard->PauseMode && wizard->OutOfSimulation && wizard->ht > 0.35; }, [&] {
        ends.push_back(wizard->ht);
        QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
      });
      QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the run did not go on";
      wizard->StopClick();
    });
    guard.start(15000);
    Click(Button("tbtnRun"));
    guard.stop();
    EXPECT_TRUE(told);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(ends[0], 0.2, 1e-9);
    EXPECT_NEAR(ends[1], 0.4, 1e-9);
    EXPECT_FALSE(wizard->RunMode);
  }
}

// the paint events a widget gets
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Run shows Continue in the pause at the end time with the width it has as
// Run: the buttons after it stay where they are. A Continue refused there
// leaves the windows drawing as before.
TEST_F(RunModeTest, TheRunButtonKeepsItsPlaceAndARefusedContinueLeavesTheWindowsDrawing) {
  OpenPendulumForARun();
  TypeRunTimes("0.2", "0.1");
  QToolButton* run = Button("tbtnRun");
  QToolButton* stop = Button("tbtnStop");
  ASSERT_NE(run, nullptr);
  ASSERT_NE(stop, nullptr);
  QApplication::processEvents();
  ASSERT_EQ(run->text(), QString("Run"));
  const int width = run->width();
  const QPoint stopAt = stop->mapTo(wizard.get(), QPoint(0, 0));
  bool paused = false;
  int painted = 0;
  WhenRunIs([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    paused = true;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(run->text(), QString("Continue"));
    EXPECT_EQ(run->width(), width);
    EXPECT_EQ(stop->mapTo(wizard.get(), QPoint(0, 0)), stopAt);
    // the whole caption is shown
    EXPECT_GE(run->width(), run->sizeHint().width());
    // Continue without a later end time: refused
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(wizard->PauseMode);
    PaintCount count(run);
    run->update();
    for (int i = 0; i < 20 && count.paints == 0; ++i) QTest::qWait(10);
    painted = count.paints;
    QTest::mouseClick(stop, Qt::LeftButton);
  });
  Click(run);
  EXPECT_TRUE(paused);
  EXPECT_GT(painted, 0);
  EXPECT_FALSE(wizard->RunMode);
  QApplication::processEvents();
  EXPECT_EQ(run->text(), QString("Run"));
  EXPECT_EQ(run->width(), width);
  EXPECT_EQ(stop->mapTo(wizard.get(), QPoint(0, 0)), stopAt);
}

// Stop released in the pause at the end time: the button's release and the
// end of the run (Stop greyed, Run back) reach the screen in one composition,
// so the button is painted once, greyed; a press in the pause still shows at once
TEST_F(RunModeTest, StopInThePauseIsShownWithTheEndOfTheRunInOnePaint) {
  OpenPendulumForARun();
  TypeRunTimes("0.2", "0.1");
  QToolButton* run = Button("tbtnRun");
  QToolButton* stop = Button("tbtnStop");
  ASSERT_NE(run, nullptr);
  ASSERT_NE(stop, nullptr);
  struct StopPaints : QObject {
    explicit StopPaints(QToolButton* b) : button(b) { b->installEventFilter(this); }
    QToolButton* button;
    std::vector<bool> enabled;  // the look of each paint: enabled or greyed
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) enabled.push_back(button->isEnabled());
      return false;
    }
  };
  bool paused = false;
  size_t pressPaints = 0;
  std::unique_ptr<StopPaints> paints;
  WhenRunIs([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    paused = true;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    paints = std::make_unique<StopPaints>(stop);
    QTest::mousePress(stop, Qt::LeftButton);
    QApplication::processEvents();
    pressPaints = paints->enabled.size();
    paints->enabled.clear();
    QTest::mouseRelease(stop, Qt::LeftButton);
  });
  Click(run);
  ASSERT_TRUE(paused);
  EXPECT_FALSE(wizard->RunMode);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_GE(pressPaints, 1u);
  EXPECT_EQ(paints->enabled, std::vector<bool>{false});
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_TRUE(run->isEnabled());
  EXPECT_EQ(run->text(), QString("Run"));
}

// the object coordinates window's equilibrium button moves the run-time model
// to its equilibrium and shows it; the window reads subsystem fixations only
// for a subsystem of the run
TEST_F(RunModeTest, TheEquilibriumButtonFindsTheRest) {
  OpenPendulumForARun();
  TypeRunTimes("0.05", "0.05");
  const int32_t tab = wizard->TabIndexOfKind(17);
  ASSERT_GE(tab, 0);
  wizard->SetActiveTab(tab);
  QApplication::processEvents();
  auto* form = wizard->findChild<TAutoCoordForm*>();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->tbtnPlus->isVisible());
  ASSERT_TRUE(form->tbtnSteady->isVisible());
  ASSERT_TRUE(form->tbtnSteady->isEnabled());
  QTest::mouseClick(form->tbtnSteady, Qt::LeftButton);
  QApplication::processEvents();
  // at rest in an equilibrium: a new search converges at once, and the grid shows the coordinate
  TRunData& run = OwnRunData();
  EXPECT_EQ(OwnRunData().State.SubsystemAsSim(1)->V(1), 0.0);
  ASSERT_TRUE(ComputeLinearModel(run, 1, false, false, false, false, nullptr, false, false, nullptr));
  EXPECT_EQ(LinearMatrices(OwnRunData()).Iterations, 1);
  QTableWidget* grid = form->StringGrid1;
  ASSERT_GT(grid->rowCount(), 1);
  // the grid's menu: a model of one subsystem has no subsystem fixations to read
  const QPoint cell = grid->visualItemRect(grid->item(1, 3)).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, cell, grid->viewport()->mapToGlobal(cell));
  QApplication::sendEvent(grid->viewport(), &menu);
  QTRY_VERIFY(form->puCoordinates->isVisible());
  EXPECT_TRUE(form->puCoordinates->findChild<QAction*>("itCoordZero")->isVisible());
  EXPECT_FALSE(form->miReadFixationFromSubsystem->isVisible());
  form->puCoordinates->hide();
  // a run starts from the equilibrium, and the button stays after it
  WhenRunIs([this] { return wizard->PauseMode && wizard->OutOfSimulation; },
           [this] { QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton); });
  Click(Button("tbtnRun"));
  EXPECT_TRUE(form->tbtnSteady->isVisible());
  EXPECT_TRUE(form->tbtnSteady->isEnabled());
}

// F1 where no browser starts: a box names the page
TEST_F(RunModeTest, HelpWithoutABrowserSaysWhereThePageIs) {
  std::vector<QUrl> asked;
  wizard->Main()->OpenHelpPage = [&](const QUrl& u) {
    asked.push_back(u);
    return false;
  };
  FocusOn(Tree());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
  wizard->Main()->OpenHelpPage = nullptr;
  ASSERT_EQ(asked.size(), 1u) << boxes.shown.size();
  ASSERT_EQ(boxes.shown.size(), 1u);
  const std::string page = asked[0].toLocalFile().toStdString();
  EXPECT_TRUE(fs::is_regular_file(page)) << page;
  EXPECT_EQ(boxes.shown[0].Msg, FormatOneString(GetResText(4621), page));
  EXPECT_NE(boxes.shown[0].Msg.find(page), std::string::npos);
  // a page that opens says nothing
  boxes.shown.clear();
  wizard->Main()->OpenHelpPage = [](const QUrl&) { return true; };
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
  wizard->Main()->OpenHelpPage = nullptr;
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace qw::test
