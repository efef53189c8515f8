// An engineer's own slider-crank through the windows only: File, New, three
// bodies, the crank turned about z by a function of time, the rod pinned to
// crank and slider, the slider along x on the ground, every value typed into
// the forms. Saved, opened again, made symbolic in the options (F10),
// generated and compiled (F8), run in simulation mode with the slider's
// coordinate plotted in a graph window: the curve is the closed form of the
// slider-crank, x = r cos q + sqrt(l^2 - r^2 sin^2 q).
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_graphs.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/shell_dialogs.h"
#include "cad/cad_object.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "generator/forms/generate_form.h"
#include "input/forms/body_editor.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/input_options_form.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "input/forms/two_body_form.h"
#include "input/forms/wizard_panels.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "model/bodies/body.h"
#include "model/input_options.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "results/forms/graph_run.h"
#include "results/graphs/custom_variable.h"
#include "tests/app_forms/generate_window_fixture.h"
#include "tests/common/list_clicks.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace slider_crank_by_hand {
namespace QW_UNIT {

namespace fs = std::filesystem;

constexpr int kScBodiesTab = 3, kScJointsTab = 4;
// the crank's radius, the rod's length, the crank's speed in radians per second
constexpr double kScR = 0.1, kScL = 0.3, kScSpeed = 1.5;

std::string ScReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SliderCrankByHand : public TGenerateWindowTest {
 protected:
  TempDir dir{"qwslidercrank"};
  bool keptSymbolic = false;

  void SetUp() override {
    ShowWindow();
    keptSymbolic = InputOptions->DefaultSymbolicEquations;
    InputOptions->DefaultSymbolicEquations = false;
  }
  void TearDown() override {
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    TGenerateWindowTest::TearDown();
    InputOptions->DefaultSymbolicEquations = keptSymbolic;
    InputOptions->SaveToRegistry();
  }
  TQWCADObject* Model() const { return wizard->CadObject; }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  QTreeWidget* Tree() const { return Find<QTreeWidget>("ObjectView"); }
  QTreeWidgetItem* Category(int tab) const { return Tree()->topLevelItem(0)->child(tab); }
  // the keys go where the person's focus is, in the active main window
  QWidget* KeyTarget() const {
    if (QApplication::activeWindow() != wizard.get()) {
      QApplication::setActiveWindow(wizard.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    }
    return QApplication::focusWidget() ? QApplication::focusWidget() : wizard.get();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(), key, mods);
    QApplication::processEvents();
  }
  void ClickNode(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton) const {
    ASSERT_NE(node, nullptr);
    Tree()->scrollToItem(node);
    QTest::mouseClick(Tree()->viewport(), button, {}, Tree()->visualItemRect(node).center());
    QApplication::processEvents();
  }
  void Click(QAbstractButton* b) const {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // a click into a field, as often as it takes the field to get the focus
  static void ClickToFocus(QWidget* field) {
    for (int click = 0; click < 3 && !field->hasFocus(); ++click) {
      if (QApplication::activeWindow() != field->window()) {
        field->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(field->window(), 500);
      }
      QTest::mouseClick(field, Qt::LeftButton);
      for (int i = 0; i < 30 && !field->hasFocus(); ++i) QTest::qWait(10);
    }
  }
  // click, select all, type, Enter: in a line edit or a spin box
  static void TypeInto(QWidget* field, const std::string& text) {
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible()) << field->objectName().toStdString();
    ClickToFocus(field);
    ASSERT_EQ(QApplication::focusWidget(), field) << field->objectName().toStdString();
    if (auto* l = qobject_cast<QLineEdit*>(field)) l->selectAll();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(field)) s->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
  }
  // a body with its mass and inertia
  TBody* AddBody() {
    ClickNode(Category(kScBodiesTab));
    auto* bodies = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
    EXPECT_NE(bodies, nullptr);
    if (!bodies) return nullptr;
    Click(bodies->btnAddBodyAndJoint);
    TypeInto(Find<TQwEdit>("edMass"), "1");
    for (const char* inertia : {"edIx", "edIy", "edIz"}) TypeInto(Find<TQwEdit>(inertia), "0.01");
    return Model()->BodyList[Model()->BodyList.Count() - 1];
  }
  // the body of a joint's end chosen from the picker its edit's button opens
  void PickBody(TTwoBodyForm* f, TQwEdit* edit, TBasicElement* body) const {
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    QApplication::processEvents();
    TElemListFrm* picker = f->BodyList;
    ASSERT_NE(picker, nullptr) << edit->objectName().toStdString();
    picker->SelectElement(body);
    QTreeWidgetItem* n = picker->TreeView1->currentItem();
    ASSERT_TRUE(n && picker->SelectedElement() == body);
    picker->TreeView1->scrollToItem(n);
    QTest::mouseClick(picker->TreeView1->viewport(), Qt::LeftButton, {},
                      picker->TreeView1->visualItemRect(n).center());
    QApplication::processEvents();
  }
  // a joint of a kind from the explorer's menu of the joints, its two bodies,
  // its points on them and, for a revolute, the axis z at both ends
  TJointForm* AddJoint(int kind, TBody* b1, TBody* b2, const std::vector<std::string>& points) {
    ClickNode(Category(kScJointsTab), Qt::RightButton);
    auto* explorer = Find<TExplorerForm>("ExplorerForm");
    QMenu* create = explorer->PopupMenuCreate;
    EXPECT_TRUE(create->isVisible());
    QAction* add = explorer->miAddElement;
    QTest::mouseClick(create, Qt::LeftButton, {}, create->actionGeometry(add).center());
    QApplication::processEvents();
    QMenu* kinds = add->menu();
    if (!kinds->isVisible()) {
      QTest::mouseMove(create, create->actionGeometry(add).center());
      QTest::qWait(400);
    }
    EXPECT_TRUE(kinds->isVisible());
    QAction* item = nullptr;
    for (QAction* a : kinds->actions())
      if (a->data().isValid() && a->data().toInt() == kind) item = a;
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->actionGeometry(item).center());
    QApplication::processEvents();
    auto* f = dynamic_cast<TJointForm*>(wizard->ActiveForm());
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    PickBody(f, f->ceBody1, b1);
    PickBody(f, f->ceBody2, b2);
    f = dynamic_cast<TJointForm*>(wizard->ActiveForm());
    TJoint2VectorsForm* v = f ? f->PointsForm : nullptr;
    EXPECT_NE(v, nullptr);
    if (!v) return f;
    for (size_t i = 0; i < points.size(); ++i)
      if (!points[i].empty()) TypeInto(v->Edits[i], points[i]);
    // a revolute turns about z, a prismatic joint slides along x
    const char* axis[2][3] = {{"1", "0", "0"}, {"0", "0", "1"}};
    const int k = kind == jkRotat ? 1 : 0;
    for (size_t end = 0; end < 2; ++end)
      for (size_t c = 0; c < 3; ++c)
        if (v->VectorEdits[3 * end + c]->text().toStdString() != axis[k][c])
          TypeInto(v->VectorEdits[3 * end + c], axis[k][c]);
    return dynamic_cast<TJointForm*>(wizard->ActiveForm());
  }
  // F10, the default generation chosen, Accept
  void ChooseSymbolic() {
    OnNextModal([](QWidget* d) {
      auto* form = qobject_cast<TInpOptionsForm*>(d);
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      QTest::mouseClick(form->rbSymbolic, Qt::LeftButton, {}, QPoint(6, form->rbSymbolic->height() / 2));
      EXPECT_TRUE(form->rbSymbolic->isChecked());
      QTest::mouseClick(form->btnAccept, Qt::LeftButton);
    });
    Key(Qt::Key_F10);
  }
};

void ScWhenTrue(std::function<bool()> cond, std::function<void()> step) {
  QTimer::singleShot(1, qApp, [cond, step] {
    if (cond())
      step();
    else
      ScWhenTrue(cond, step);
  });
}

TEST_F(SliderCrankByHand, BuiltSavedGeneratedAndRunItsSliderFollowsTheClosedForm) {
  // File, New: the ground and three bodies
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(Model()->NewCreated);
  TBody* ground = Model()->BodyList[0];
  TBody* crank = AddBody();
  TBody* rod = AddBody();
  TBody* slider = AddBody();
  ASSERT_TRUE(crank && rod && slider);
  ASSERT_EQ(Model()->BodyList.Count(), 4);

  // the crank about z at the origin, its angle a function of time: x0 + v0 t
  TJointForm* f = AddJoint(jkRotat, ground, crank, {});
  ASSERT_NE(f, nullptr);
  auto* drive = dynamic_cast<TCadGenJointForm*>(f->SubForm);
  ASSERT_NE(drive, nullptr);
  QTest::mouseClick(drive->chkTimeFunction, Qt::LeftButton, {}, QPoint(6, drive->chkTimeFunction->height() / 2));
  QApplication::processEvents();
  ASSERT_TRUE(drive->chkTimeFunction->isChecked());
  TypeInto(drive->TimeEdits[0], "0");
  TypeInto(drive->TimeEdits[1], std::to_string(kScSpeed));
  // the rod pinned to the crank's end, the slider to the rod's end
  f = AddJoint(jkRotat, crank, rod, {std::to_string(kScR), "0", "0"});
  ASSERT_NE(f, nullptr);
  f = AddJoint(jkRotat, rod, slider, {std::to_string(kScL), "0", "0"});
  ASSERT_NE(f, nullptr);
  // the slider along x on the ground, at r + l at the start
  f = AddJoint(jkTransl, ground, slider, {});
  ASSERT_NE(f, nullptr);
  auto* slide = dynamic_cast<TCadGenJointForm*>(f->SubForm);
  ASSERT_NE(slide, nullptr);
  TypeInto(slide->seX0, std::to_string(kScR + kScL));
  ASSERT_EQ(Model()->JointList.Count(), 4) << boxes.All();

  const std::string slideName = dynamic_cast<TJoint*>(Model()->JointList[3])->GetName();

  // Save As into its folder, then File, New and the folder opened again
  const fs::path folder = fs::path(dir.path) / "SliderCrank";
  fs::create_directories(folder);
  OnNextModal([&](QWidget* d) {
    auto* dialog = qobject_cast<TSaveAsForm*>(d);
    ASSERT_NE(dialog, nullptr);
    TypeInto(dialog->DirectoryEdit1, folder.string());
    if (dialog->isVisible()) QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  Click(Find<QToolButton>("tbtnSaveAs"));
  ASSERT_TRUE(fs::exists(folder / "input.dat")) << boxes.All();
  Key(Qt::Key_N, Qt::ControlModifier);
  OpenThroughTheDialog(dir.path, "SliderCrank");
  ASSERT_EQ(Model()->GetName(), "SliderCrank") << boxes.All();
  ASSERT_EQ(Model()->JointList.Count(), 4);

  // F10 symbolic, F8 generates and compiles
  ChooseSymbolic();
  ASSERT_TRUE(Model()->fEquationSymbolic);
  std::string memo;
  OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TCompilForm*>(w);
    ASSERT_NE(form, nullptr);
    form->rgLangFormItems[1]->click();
    if (!form->chkCompiling->isChecked()) form->chkCompiling->click();
    form->btnGenerate->click();
    memo = form->ProtocolMemo->toPlainText().toStdString();
    form->btnQuit->click();
  });
  Key(Qt::Key_F8);
  EXPECT_NE(memo.find("  Equations : ok"), std::string::npos) << memo << boxes.All();
  EXPECT_TRUE(fs::exists(folder / "QWTask.so")) << ScReadWhole(folder / "wCompile.er");

  // simulation mode: two seconds, the slider's coordinate in a graph window
  boxes.shown.clear();
  Click(Find<QToolButton>("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << boxes.All();
  TypeInto(Find<QWidget>("seSimulationTime"), "2");
  TypeInto(Find<QWidget>("edAnimStep"), "0.01");
  Click(Find<QToolButton>("tbtnGrWindow"));
  ASSERT_EQ(GraphWindows().size(), 1u);
  auto* g = dynamic_cast<TQWCadGraphs*>(GraphWindows().front());
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
  // the slider's place by its joint's coordinate
  ClickListRow(g->lbVarType, "Coordinates");
  ClickListRow(g->lbVarElement, QString::fromStdString(slideName));
  ClickListRow(g->lbVarVector, "x");
  ASSERT_EQ(g->lbVarComponent->count(), 1);
  ClickListRow(g->lbVarComponent, g->lbVarComponent->item(0)->text(), true);
  ASSERT_EQ(g->VarCount(), 1);
  double reached = -1;
  ScWhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    reached = wizard->ht;
    QTest::mouseClick(Find<QToolButton>("tbtnStop"), Qt::LeftButton);
  });
  Click(Find<QToolButton>("tbtnRun"));
  EXPECT_NEAR(reached, 2.0, 1e-9) << boxes.All();

  // the plotted slider against the closed form of the crank's angle at every output
  TCustomVariable* x = g->GetVar(0);
  ASSERT_GT(x->YValues.size(), 150u);
  ASSERT_EQ(x->XValues.size(), x->YValues.size());
  EXPECT_NEAR(x->XValues.back(), 2.0, 1e-6);
  double worst = 0;
  for (size_t i = 0; i < x->YValues.size(); ++i) {
    const double a = kScSpeed * x->XValues[i];
    const double want = kScR * std::cos(a) + std::sqrt(kScL * kScL - kScR * kScR * std::sin(a) * std::sin(a));
    worst = std::max(worst, std::fabs(x->YValues[i] - want));
  }
  // the curve's points are single precision
  EXPECT_LT(worst, 1e-5);
  Click(Find<QToolButton>("tbtnToInputMode"));
}

}  // namespace QW_UNIT
}  // namespace slider_crank_by_hand
}  // namespace qw::test
