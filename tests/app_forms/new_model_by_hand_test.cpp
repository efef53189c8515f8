// A model of one's own, built by hand in the program's main window: File,
// New, a body, a revolute joint to the ground and a spring, every element
// added through the list pages and the explorer's menus, every value typed
// into the forms. Saved into a new folder, the model runs in simulation mode
// and swings with the period of its closed form.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/shell_dialogs.h"
#include "cad/cad_object.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/body_editor.h"
#include "input/forms/data_list_form.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/force_editors.h"
#include "input/forms/force_law_editors.h"
#include "input/forms/joint_editor.h"
#include "input/forms/wizard_panels.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kNewBodiesTab = 3, kNewJointsTab = 4, kNewForcesTab = 5;

// the rotor: a body turning about x through its centre of mass, held by a
// spring along z from the ground at (0, r, l) to its point (0, r, 0)
constexpr double kRotorInertia = 0.05, kRotorRadius = 0.5, kRotorSpring = 200.0,
                 kRotorLength = 1.0, kRotorStartDeg = 1.0;

std::string NmReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// the action of a popup menu clicked where it is drawn, once the menu shows
void NmOnNextPopup(std::function<QAction*(QMenu*)> choose, bool* picked) {
  auto* timer = new QTimer(&GuiApp());
  timer->setInterval(5);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, choose, picked, tries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
      if (++*tries > 1000) {
        timer->stop();
        timer->deleteLater();
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    QAction* a = choose(menu);
    if (!a) {
      menu->close();
      return;
    }
    if (picked) *picked = true;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  });
  timer->start();
}

QAction* NmByData(QMenu* menu, int data) {
  for (QAction* a : menu->actions())
    if (a->data().isValid() && a->data().toInt() == data) return a;
  return nullptr;
}

// the item of a menu by its object name (items of the menu's last showing may linger)
QAction* NmNamed(QMenu* menu, const char* name) {
  for (QAction* a : menu->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

struct NewModelWindow {
  TempDir dir{"qwnewmodel"};
  std::unique_ptr<TCadWizardForm> wizard;
  std::vector<TMessageRequest> shown;

  NewModelWindow() {
    // every question is answered Yes, every message kept
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r);
      return static_cast<int32_t>(mrYes);
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1600, 900);
    EXPECT_TRUE(ShowActive(*wizard));
  }
  ~NewModelWindow() {
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
  }
  TQWCADObject* Model() const { return wizard->CadObject; }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  QTreeWidget* Tree() const { return Find<QTreeWidget>("ObjectView"); }
  QTreeWidgetItem* Category(int tab) const { return Tree()->topLevelItem(0)->child(tab); }
  void ClickNode(QTreeWidgetItem* node, Qt::MouseButton button = Qt::LeftButton) const {
    ASSERT_NE(node, nullptr);
    Tree()->scrollToItem(node);
    QTest::mouseClick(Tree()->viewport(), button, {}, Tree()->visualItemRect(node).center());
    QApplication::processEvents();
  }
  void Click(QAbstractButton* b) const {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  template <class F>
  F* Active() const {
    return dynamic_cast<F*>(wizard->ActiveForm());
  }
  // a click into a field, as often as it takes the field to get the focus
  // (a menu that just closed may hand the window its activation back late)
  static void ClickToFocus(QWidget* field) {
    for (int click = 0; click < 3 && !field->hasFocus(); ++click) {
      // a click activates its window, as a window manager does; without one
      // (offscreen, Xvfb) the window must be activated as the click would
      if (QApplication::activeWindow() != field->window()) {
        field->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(field->window(), 500);
      }
      QTest::mouseClick(field, Qt::LeftButton);
      for (int i = 0; i < 30 && !field->hasFocus(); ++i) QTest::qWait(10);
    }
  }
  static void TypeInto(QLineEdit* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible()) << edit->objectName().toStdString();
    ClickToFocus(edit);
    ASSERT_EQ(QApplication::focusWidget(), edit) << edit->objectName().toStdString();
    edit->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
  }
  // the body of a two-body element's end chosen from the picker its edit's button opens
  void PickBody(TTwoBodyForm* f, TQwEdit* edit, TBasicElement* body) const {
    ASSERT_NE(edit->Button(), nullptr);
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    QApplication::processEvents();
    // the body picker opens under the edit box with the focus in its tree
    TElemListFrm* picker = f->BodyList;
    ASSERT_NE(picker, nullptr) << edit->objectName().toStdString();
    picker->SelectElement(body);
    QTreeWidgetItem* n = picker->TreeView1->currentItem();
    ASSERT_TRUE(n && picker->SelectedElement() == body) << edit->objectName().toStdString();
    picker->TreeView1->scrollToItem(n);
    QTest::mouseClick(picker->TreeView1->viewport(), Qt::LeftButton, {},
                      picker->TreeView1->visualItemRect(n).center());
    QApplication::processEvents();
    EXPECT_EQ(f->BodyList, nullptr) << edit->objectName().toStdString();
  }
  // the add button's arrow of a list page, the kind at index chosen from its menu
  void AddOfKind(TDataListForm* f, int index) const {
    QToolButton* add = f->btnAdd;
    ASSERT_TRUE(add->isVisible());
    ASSERT_TRUE(add->isEnabled());
    ASSERT_NE(add->menu(), nullptr);
    bool picked = false;
    NmOnNextPopup([index](QMenu* m) { return NmByData(m, index); }, &picked);
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(add->width() - 3, add->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(picked);
  }
  // the item of a combo box chosen from its list as a person does
  static void ChooseInCombo(QComboBox* combo, int index) {
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible());
    QTest::mouseClick(combo, Qt::LeftButton);
    QApplication::processEvents();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    const QModelIndex at = view->model()->index(index, 0);
    view->scrollTo(at);
    const QRect r = view->visualRect(at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
};

// the property panel shows its controls whole: no part of its data panel lies
// beyond the scroll area's view, so nothing is cut off at the right
void ExpectInspectorWhole(TInspectorForm* props, const std::string& page) {
  QWidget* view = props->Scroll->viewport();
  QWidget* panel = props->PanelForData;
  EXPECT_GE(view->width(), panel->minimumSizeHint().width()) << page;
  EXPECT_LE(panel->width(), view->width()) << page;
  EXPECT_FALSE(props->Scroll->horizontalScrollBar()->isVisible()) << page;
  for (QWidget* c : panel->findChildren<QWidget*>()) {
    if (!c->isVisible() || !(qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) ||
                             qobject_cast<QAbstractSpinBox*>(c) || qobject_cast<QAbstractButton*>(c)))
      continue;
    // controls inside a grid or a list of their own scroll there
    bool nested = false;
    for (QWidget* p = c->parentWidget(); p && p != panel; p = p->parentWidget())
      nested = nested || qobject_cast<QAbstractScrollArea*>(p) != nullptr;
    if (nested) continue;
    const QRect r(c->mapTo(view, QPoint(0, 0)), c->size());
    EXPECT_LE(r.right(), view->width() - 1) << page << ": " << c->objectName().toStdString();
    EXPECT_GE(c->width(), c->minimumSizeHint().width()) << page << ": " << c->objectName().toStdString();
  }
}

void NmLater(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }
void NmWhenTrue(std::function<bool()> cond, std::function<void()> step) {
  NmLater(1, [cond, step] {
    if (cond())
      step();
    else
      NmWhenTrue(cond, step);
  });
}

TEST(NewModelByHand, ARotorOnASpringBuiltAfterFileNewSavesRunsAndSwingsWithItsPeriod) {
  NewModelWindow w;
  // File, New
  w.Click(w.Find<QToolButton>("tbtnNewSimple"));
  ASSERT_NE(w.Model(), nullptr);
  ASSERT_TRUE(w.Model()->NewCreated);
  ASSERT_EQ(w.Model()->BodyList.Count(), 1);
  TBody* ground = w.Model()->BodyList[0];

  // the rotor: a body of its own, its mass and inertia typed in
  w.ClickNode(w.Category(kNewBodiesTab));
  auto* bodies = w.Active<TBodyForm>();
  ASSERT_NE(bodies, nullptr);
  w.Click(bodies->btnAddBodyAndJoint);
  ASSERT_EQ(w.Model()->BodyList.Count(), 2);
  TBody* rotor = w.Model()->BodyList[1];
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edMass"), "2");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edIx"), "0.05");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edIy"), "0.05");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edIz"), "0.05");
  EXPECT_EQ(rotor->GetMassBody(), "2");

  // the joints page lists no joint yet and offers the add button with the joint kinds
  w.ClickNode(w.Category(kNewJointsTab));
  auto* joints = w.Active<TJointForm>();
  ASSERT_NE(joints, nullptr);
  EXPECT_TRUE(joints->btnAdd->isVisible());
  EXPECT_TRUE(joints->btnAdd->isEnabled());
  ASSERT_NE(joints->btnAdd->menu(), nullptr);
  // the explorer's menu of the category: add, the revolute kind
  w.ClickNode(w.Category(kNewJointsTab), Qt::RightButton);
  auto* create = w.Find<TExplorerForm>("ExplorerForm")->PopupMenuCreate;
  ASSERT_TRUE(create->isVisible());
  QAction* add = w.Find<TExplorerForm>("ExplorerForm")->miAddElement;
  ASSERT_TRUE(add->isVisible());
  ASSERT_NE(add->menu(), nullptr);
  QTest::mouseClick(create, Qt::LeftButton, {}, create->actionGeometry(add).center());
  QApplication::processEvents();
  QMenu* kinds = add->menu();
  if (!kinds->isVisible()) {
    QTest::mouseMove(create, create->actionGeometry(add).center());
    QTest::qWait(400);
  }
  ASSERT_TRUE(kinds->isVisible());
  QAction* revolute = NmByData(kinds, jkRotat);
  ASSERT_NE(revolute, nullptr);
  QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->actionGeometry(revolute).center());
  QApplication::processEvents();
  ASSERT_EQ(w.Model()->JointList.Count(), 1);
  auto* hinge = dynamic_cast<TJoint*>(w.Model()->JointList[0]);
  ASSERT_NE(hinge, nullptr);
  EXPECT_EQ(hinge->GetElementType(), jkRotat);
  joints = w.Active<TJointForm>();
  ASSERT_NE(joints, nullptr);
  w.PickBody(joints, joints->ceBody1, ground);
  w.PickBody(joints, joints->ceBody2, rotor);
  EXPECT_EQ(hinge->GetBody1(), ground);
  EXPECT_EQ(hinge->ActualBody2(), rotor);
  auto* turn = dynamic_cast<TCadGenJointForm*>(joints->SubForm);
  ASSERT_NE(turn, nullptr);
  EXPECT_TRUE(turn->IsRotation());
  NewModelWindow::ClickToFocus(turn->seX0);
  ASSERT_TRUE(turn->seX0->hasFocus());
  turn->seX0->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), QString::number(kRotorStartDeg));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(turn->GetCoordValue(), kRotorStartDeg);

  // the spring: the forces page's add button, its arrow's linear law
  w.ClickNode(w.Category(kNewForcesTab));
  auto* forces = w.Active<TBFrcForm>();
  ASSERT_NE(forces, nullptr);
  w.AddOfKind(forces, sftLinear);
  ASSERT_EQ(w.Model()->BFrcList.Count(), 1);
  forces = w.Active<TBFrcForm>();
  ASSERT_NE(forces, nullptr);
  auto* spring = dynamic_cast<TBFrc*>(w.Model()->BFrcList[0]);
  ASSERT_NE(spring, nullptr);
  ASSERT_NE(spring->BipolarForce, nullptr);
  auto* law = dynamic_cast<TBFrcLinear*>(spring->BipolarForce->Force.get());
  ASSERT_NE(law, nullptr);
  w.PickBody(forces, forces->ceBody1, ground);
  w.PickBody(forces, forces->ceBody2, rotor);
  NewModelWindow::TypeInto(forces->PointEdit(1, 2), "0.5");
  NewModelWindow::TypeInto(forces->PointEdit(1, 3), "1");
  NewModelWindow::TypeInto(forces->PointEdit(2, 2), "0.5");
  auto* lin = dynamic_cast<TBFrcLinForm*>(forces->ScalarForceForm->CurrentForm);
  ASSERT_NE(lin, nullptr);
  NewModelWindow::TypeInto(lin->Edit("edC"), "200");
  NewModelWindow::TypeInto(lin->Edit("edX0"), "1");
  NewModelWindow::TypeInto(lin->Edit("edD"), "0");
  EXPECT_EQ(law->cStiff, "200");
  EXPECT_EQ(spring->GetPointExpression(1, 3), "1");

  // at 1600 pixels the property panel shows every page's fields whole
  ExpectInspectorWhole(w.Find<TInspectorForm>("InspectorForm"), "spring");
  w.ClickNode(w.Category(kNewJointsTab)->child(0));
  ExpectInspectorWhole(w.Find<TInspectorForm>("InspectorForm"), "hinge");
  w.ClickNode(w.Category(kNewBodiesTab)->child(1));
  ExpectInspectorWhole(w.Find<TInspectorForm>("InspectorForm"), "rotor");

  // saved into a folder of its own
  const fs::path target = fs::path(w.dir.path) / "Rotor";
  OnNextModal([&](QWidget* d) {
    auto* dialog = qobject_cast<TSaveAsForm*>(d);
    ASSERT_NE(dialog, nullptr);
    NewModelWindow::TypeInto(dialog->DirectoryEdit1, target.string() + "/");
    if (dialog->isVisible()) QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  w.Click(w.Find<QToolButton>("tbtnSaveAs"));
  ASSERT_TRUE(fs::exists(target / "input.dat")) << target;
  const std::string text = NmReadWhole(target / "input.dat");
  // the hinge from the ground about x, turned 1 degree; the spring's law
  EXPECT_NE(text.find("bd1=\"Ground\"; bd2=\"Body1\";"), std::string::npos) << text;
  EXPECT_NE(text.find("with et; type=rv; ex= 1.; ey=0; ez=0; coord0= 1.;"), std::string::npos) << text;
  EXPECT_NE(text.find("type=linear;"), std::string::npos) << text;
  EXPECT_NE(text.find("f0=0; k=200; l0=1; d=0;"), std::string::npos) << text;
  EXPECT_FALSE(w.Model()->fModified);

  // the run of simulation mode: the turn of the rotor at the end time
  w.shown.clear();
  w.Click(w.Find<QToolButton>("tbtnSimulation"));
  ASSERT_EQ(w.wizard->fObjectMode, omSimulation) << (w.shown.empty() ? "" : w.shown[0].Msg);
  const double end = IntegrationSettings.EndTime;
  double reached = -1, q = NAN, v = NAN, q0 = NAN;
  int dof = -1;
  NmWhenTrue([&] { return w.wizard->PauseMode && w.wizard->OutOfSimulation; }, [&] {
    reached = w.wizard->ht;
    TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
    ASSERT_NE(s, nullptr);
    dof = s->fVarCount;
    q = s->X(1);
    v = s->V(1);
    QTest::mouseClick(w.Find<QToolButton>("tbtnStop"), Qt::LeftButton);
  });
  if (TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1)) q0 = s->X(1);
  w.Click(w.Find<QToolButton>("tbtnRun"));
  EXPECT_TRUE(w.shown.empty()) << w.shown[0].Msg;
  EXPECT_NEAR(reached, end, 1e-9);
  EXPECT_EQ(dof, 1);
  // the oracle: I q'' = torque of the spring about x, the spring from the
  // anchor (0, r, l) to the point (0, r cos q, r sin q), rest length l, by the
  // classical Runge-Kutta method with a step far below the period; for a
  // small turn its period is that of I q'' = -k r^2 q
  const double r = kRotorRadius, k = kRotorSpring, l = kRotorLength, J = kRotorInertia;
  auto acc = [&](double a) {
    const double py = r * std::cos(a), pz = r * std::sin(a);
    const double dy = py - r, dz = pz - l;
    const double len = std::hypot(dy, dz);
    const double f = -k * (len - l) / len;
    return (py * f * dz - pz * f * dy) / J;
  };
  const double omega = std::sqrt(k * r * r / J);
  EXPECT_NEAR(acc(1e-6) / 1e-6, -omega * omega, 1e-3 * omega * omega);
  EXPECT_NEAR(q0, kRotorStartDeg * M_PI / 180.0, 1e-12);
  double qa = q0, wa = 0.0;
  const int n = static_cast<int>(std::lround(end / 1e-5));
  const double h = end / n;
  for (int i = 0; i < n; ++i) {
    const double k1q = wa, k1w = acc(qa);
    const double k2q = wa + h / 2 * k1w, k2w = acc(qa + h / 2 * k1q);
    const double k3q = wa + h / 2 * k2w, k3w = acc(qa + h / 2 * k2q);
    const double k4q = wa + h * k3w, k4w = acc(qa + h * k3q);
    qa += h / 6 * (k1q + 2 * k2q + 2 * k3q + k4q);
    wa += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
  }
  // some 50 periods: the amplitude is kept and the phase is the oracle's to
  // 3e-4 of the phase run through (the run's own step error)
  const double amplitude = std::hypot(q, v / omega), phase = std::atan2(-v / omega, q);
  const double amplitudeA = std::hypot(qa, wa / omega), phaseA = std::atan2(-wa / omega, qa);
  EXPECT_NEAR(amplitude, amplitudeA, 0.01 * q0);
  EXPECT_NEAR(std::remainder(phase - phaseA, 2 * M_PI), 0.0, 3e-4 * omega * end);
  w.Click(w.Find<QToolButton>("tbtnToInputMode"));
}

// every page of links adds an element with its add button and deletes it
// with its delete button after the question; the tree follows
TEST(NewModelByHand, EveryLinkPageAddsAndDeletesItsElements) {
  NewModelWindow w;
  w.Click(w.Find<QToolButton>("tbtnNewSimple"));
  ASSERT_NE(w.Model(), nullptr);
  w.ClickNode(w.Category(kNewBodiesTab));
  ASSERT_NE(w.Active<TBodyForm>(), nullptr);
  w.Click(w.Active<TBodyForm>()->btnAddBodyAndJoint);
  ASSERT_EQ(w.Model()->BodyList.Count(), 2);
  TQWCADObject* m = w.Model();
  struct Page {
    int tab;
    const char* form;
    std::function<int32_t()> count;
  };
  const Page pages[] = {
      {4, "JointForm", [m] { return m->JointList.Count(); }},
      {5, "BFrcForm", [m] { return m->BFrcList.Count(); }},
      {6, "sTrqForm", [m] { return m->STrqList.Count(); }},
      {7, "LFrcForm", [m] { return m->LFrcList.Count(); }},
      {8, "CFrcForm", [m] { return m->CFrcList.Count(); }},
      {9, "AFrcForm", [m] { return m->AFrcList.Count(); }},
      {10, "sFrcForm", [m] { return m->SFrcList.Count(); }},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.form);
    w.ClickNode(w.Category(p.tab));
    TDataListForm* l = w.wizard->ActiveListForm();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->objectName().toStdString(), p.form);
    ASSERT_EQ(p.count(), 0);
    // an empty list: add shows, copy and delete wait for an element
    EXPECT_TRUE(l->btnAdd->isVisible());
    EXPECT_FALSE(l->btnCopy->isEnabled());
    EXPECT_FALSE(l->btnDelete->isEnabled());
    w.Click(l->btnAdd);
    w.Click(w.wizard->ActiveListForm()->btnAdd);
    ASSERT_EQ(p.count(), 2);
    ASSERT_EQ(w.Category(p.tab)->childCount(), 2);
    l = w.wizard->ActiveListForm();
    EXPECT_TRUE(l->btnDelete->isEnabled());
    ExpectInspectorWhole(w.Find<TInspectorForm>("InspectorForm"), p.form);
    const std::string second = w.Category(p.tab)->child(1)->text(0).toStdString();
    EXPECT_EQ(l->edName->text().toStdString(), second);
    // the first goes: the question is asked, the second stays
    w.ClickNode(w.Category(p.tab)->child(0));
    w.shown.clear();
    w.Click(w.wizard->ActiveListForm()->btnDelete);
    ASSERT_EQ(w.shown.size(), 1u);
    EXPECT_EQ(w.shown[0].DlgType, mtConfirmation);
    ASSERT_EQ(p.count(), 1);
    ASSERT_EQ(w.Category(p.tab)->childCount(), 1);
    EXPECT_EQ(w.Category(p.tab)->child(0)->text(0).toStdString(), second);
    w.Click(w.wizard->ActiveListForm()->btnDelete);
    EXPECT_EQ(p.count(), 0);
    EXPECT_EQ(w.Category(p.tab)->childCount(), 0);
    EXPECT_FALSE(w.wizard->ActiveListForm()->btnDelete->isEnabled());
    EXPECT_TRUE(w.wizard->ActiveListForm()->btnAdd->isVisible());
  }
  // the explorer offers the kinds of each category that has any, a plain add for the others
  TExplorerForm* explorer = w.Find<TExplorerForm>("ExplorerForm");
  for (const Page& p : pages) {
    SCOPED_TRACE(p.form);
    w.ClickNode(w.Category(p.tab), Qt::RightButton);
    ASSERT_TRUE(explorer->PopupMenuCreate->isVisible());
    QAction* add = explorer->miAddElement;
    EXPECT_TRUE(add->isVisible());
    if (p.tab == 9) {
      EXPECT_EQ(add->menu(), nullptr);
      QTest::mouseClick(explorer->PopupMenuCreate, Qt::LeftButton, {},
                        explorer->PopupMenuCreate->actionGeometry(add).center());
      QApplication::processEvents();
      EXPECT_EQ(p.count(), 1);
    } else {
      ASSERT_NE(add->menu(), nullptr);
      EXPECT_GT(add->menu()->actions().size(), 1);
      explorer->PopupMenuCreate->close();
    }
  }
}

// the explorer's menu of an element node offers what the node's list page
// offers: a new element of the node's category, of the kind chosen there
TEST(NewModelByHand, EveryElementNodeAddsToItsCategoryFromItsMenu) {
  NewModelWindow w;
  w.Click(w.Find<QToolButton>("tbtnNewSimple"));
  ASSERT_NE(w.Model(), nullptr);
  TQWCADObject* m = w.Model();
  TExplorerForm* explorer = w.Find<TExplorerForm>("ExplorerForm");
  // the element menu of a node, its add item chosen (by a kind of its sub-menu when it has one)
  auto addFromNode = [&](QTreeWidgetItem* node, const char* item, int kind) {
    w.ClickNode(node, Qt::RightButton);
    QMenu* menu = explorer->PopupMenu;
    ASSERT_TRUE(menu->isVisible());
    QAction* add = NmNamed(menu, item);
    ASSERT_NE(add, nullptr) << item;
    ASSERT_TRUE(add->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(add).center());
    QApplication::processEvents();
    if (kind < 0) {
      ASSERT_EQ(add->menu(), nullptr);
      return;
    }
    QMenu* kinds = add->menu();
    ASSERT_NE(kinds, nullptr);
    if (!kinds->isVisible()) {
      QTest::mouseMove(menu, menu->actionGeometry(add).center());
      QTest::qWait(400);
    }
    ASSERT_TRUE(kinds->isVisible());
    QAction* a = NmByData(kinds, kind);
    ASSERT_NE(a, nullptr);
    QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->actionGeometry(a).center());
    QApplication::processEvents();
  };
  // the ground's node: a new body with its joint
  ASSERT_EQ(w.Category(kNewBodiesTab)->childCount(), 1);
  addFromNode(w.Category(kNewBodiesTab)->child(0), "miNewBody", -1);
  ASSERT_EQ(m->BodyList.Count(), 2);
  EXPECT_EQ(w.Category(kNewBodiesTab)->childCount(), 2);
  // a joint from the category, then a prismatic one from the joint's own node
  w.ClickNode(w.Category(kNewJointsTab));
  w.Click(w.Active<TJointForm>()->btnAdd);
  ASSERT_EQ(m->JointList.Count(), 1);
  addFromNode(w.Category(kNewJointsTab)->child(0), "miAddToCategory", jkTransl);
  ASSERT_EQ(m->JointList.Count(), 2);
  EXPECT_EQ(static_cast<TJoint*>(m->JointList[1])->GetElementType(), jkTransl);
  EXPECT_EQ(w.Category(kNewJointsTab)->childCount(), 2);
  ASSERT_NE(w.Active<TJointForm>(), nullptr);
  EXPECT_EQ(w.Active<TJointForm>()->fData, m->JointList[1]);
  // a force from a force's node: the linear law of the kinds
  w.ClickNode(w.Category(kNewForcesTab));
  w.Click(w.Active<TBFrcForm>()->btnAdd);
  ASSERT_EQ(m->BFrcList.Count(), 1);
  addFromNode(w.Category(kNewForcesTab)->child(0), "miAddToCategory", sftLinear);
  ASSERT_EQ(m->BFrcList.Count(), 2);
  auto* second = dynamic_cast<TBFrc*>(m->BFrcList[1]);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->BipolarForce, nullptr);
  EXPECT_NE(dynamic_cast<TBFrcLinear*>(second->BipolarForce->Force.get()), nullptr);
  // a contact force and a force vector element from their nodes
  for (const int tab : {8, 9}) {
    SCOPED_TRACE(tab);
    w.ClickNode(w.Category(tab));
    w.Click(w.wizard->ActiveListForm()->btnAdd);
    ASSERT_EQ(w.Category(tab)->childCount(), 1);
    w.ClickNode(w.Category(tab)->child(0), Qt::RightButton);
    QAction* add = NmNamed(explorer->PopupMenu, "miAddToCategory");
    ASSERT_NE(add, nullptr);
    if (add->menu()) {
      explorer->PopupMenu->close();
      addFromNode(w.Category(tab)->child(0), "miAddToCategory", 0);
    } else {
      explorer->PopupMenu->close();
      addFromNode(w.Category(tab)->child(0), "miAddToCategory", -1);
    }
    EXPECT_EQ(w.Category(tab)->childCount(), 2);
  }
  // undo takes the last one back
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Category(9)->childCount(), 1);
}

// A compound pendulum from nothing: a body with its mass, inertia and centre,
// a box for its image, a revolute joint to the ground, gravity; saved, run,
// and its swings take the period of the closed form
TEST(NewModelByHand, APendulumBuiltInTheWindowsSwingsWithTheClosedFormsPeriod) {
  NewModelWindow w;
  constexpr double kMass = 2.0, kIx = 0.05, kOffset = 0.4, kG = 9.81, kStartDeg = -60.0;
  struct Sample {
    double t, q, v;
  };
  std::vector<Sample> samples;
  integration::Services().RunEventListener = [&samples](int32_t code) {
    TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
    if (code == 50 && s) samples.push_back({CurrentTime, s->X(1), s->V(1)});
  };
  struct Quiet {
    ~Quiet() { integration::Services().RunEventListener = nullptr; }
  } quiet;
  w.Click(w.Find<QToolButton>("tbtnNewSimple"));
  ASSERT_NE(w.Model(), nullptr);
  TBody* ground = w.Model()->BodyList[0];

  // the body: its mass, its inertia about the axis, its centre off the axis
  w.ClickNode(w.Category(kNewBodiesTab));
  auto* bodies = w.Active<TBodyForm>();
  ASSERT_NE(bodies, nullptr);
  w.Click(bodies->btnAddBodyAndJoint);
  ASSERT_EQ(w.Model()->BodyList.Count(), 2);
  TBody* arm = w.Model()->BodyList[1];
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edMass"), "2");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edIx"), "0.05");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edIy"), "0.03");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edIz"), "0.03");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edYC"), "0.4");
  // a box for its image, from the body's "..." menu
  bodies = w.Active<TBodyForm>();
  ASSERT_NE(bodies, nullptr);
  QTest::mouseClick(bodies->btnAdjustedJoint, Qt::LeftButton);
  QApplication::processEvents();
  QMenu* menu = bodies->AdjestedJointPopUp;
  ASSERT_TRUE(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(bodies->miCreateGO->menuAction()).center());
  for (int i = 0; i < 100 && !bodies->miCreateGO->isVisible(); ++i) QTest::qWait(10);
  ASSERT_TRUE(bodies->miCreateGO->isVisible());
  QAction* box = nullptr;
  for (QAction* a : bodies->miCreateGO->actions())
    if (a->text().toStdString() == GetResText(1294)) box = a;
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(bodies->miCreateGO, Qt::LeftButton, {}, bodies->miCreateGO->actionGeometry(box).center());
  QApplication::processEvents();
  ASSERT_EQ(w.Model()->GOList.Count(), 1);
  EXPECT_EQ(arm->fGoIndex, 0);

  // the revolute joint to the ground from the explorer's menu of the joints
  w.ClickNode(w.Category(kNewJointsTab), Qt::RightButton);
  TExplorerForm* explorer = w.Find<TExplorerForm>("ExplorerForm");
  QMenu* create = explorer->PopupMenuCreate;
  ASSERT_TRUE(create->isVisible());
  QAction* add = explorer->miAddElement;
  QTest::mouseClick(create, Qt::LeftButton, {}, create->actionGeometry(add).center());
  QApplication::processEvents();
  QMenu* kinds = add->menu();
  ASSERT_NE(kinds, nullptr);
  if (!kinds->isVisible()) {
    QTest::mouseMove(create, create->actionGeometry(add).center());
    QTest::qWait(400);
  }
  ASSERT_TRUE(kinds->isVisible());
  QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->actionGeometry(NmByData(kinds, jkRotat)).center());
  QApplication::processEvents();
  ASSERT_EQ(w.Model()->JointList.Count(), 1);
  auto* joints = w.Active<TJointForm>();
  ASSERT_NE(joints, nullptr);
  w.PickBody(joints, joints->ceBody1, ground);
  w.PickBody(joints, joints->ceBody2, arm);
  auto* turn = dynamic_cast<TCadGenJointForm*>(joints->SubForm);
  ASSERT_NE(turn, nullptr);
  NewModelWindow::ClickToFocus(turn->seX0);
  turn->seX0->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), QString::number(kStartDeg));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(turn->GetCoordValue(), kStartDeg);

  // gravity on the model's own page: down along z, in units of g (9.81)
  w.ClickNode(w.Category(0));
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edGravityX"), "0");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edGravityY"), "0");
  NewModelWindow::TypeInto(w.Find<TQwEdit>("edGravityZ"), "-1");

  // saved into a folder of its own
  const fs::path target = fs::path(w.dir.path) / "Pendulum";
  OnNextModal([&](QWidget* d) {
    auto* dialog = qobject_cast<TSaveAsForm*>(d);
    ASSERT_NE(dialog, nullptr);
    NewModelWindow::TypeInto(dialog->DirectoryEdit1, target.string() + "/");
    if (dialog->isVisible()) QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  w.Click(w.Find<QToolButton>("tbtnSaveAs"));
  ASSERT_TRUE(fs::exists(target / "input.dat")) << target;
  const std::string text = NmReadWhole(target / "input.dat");
  EXPECT_NE(text.find("gravityz=-1"), std::string::npos) << text;
  EXPECT_NE(text.find("type= BAR"), std::string::npos) << text;
  EXPECT_FALSE(w.Model()->fModified);

  // simulation mode: three swings, fine steps and a tight tolerance typed into its tab
  w.shown.clear();
  w.Click(w.Find<QToolButton>("tbtnSimulation"));
  ASSERT_EQ(w.wizard->fObjectMode, omSimulation) << (w.shown.empty() ? "" : w.shown[0].Msg);
  auto typeRun = [&](const char* name, const char* value) {
    QWidget* field = w.Find<QWidget>(name);
    ASSERT_NE(field, nullptr) << name;
    NewModelWindow::ClickToFocus(field);
    if (auto* l = qobject_cast<QLineEdit*>(field)) l->selectAll();
    if (auto* sb = qobject_cast<QAbstractSpinBox*>(field)) sb->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), value);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
  };
  typeRun("seSimulationTime", "4.5");
  typeRun("edAnimStep", "0.01");
  typeRun("edErrTolerance", "1e-12");
  EXPECT_EQ(IntegrationSettings.EndTime, 4.5);
  EXPECT_EQ(IntegrationSettings.Error, 1e-12);
  double reached = -1;
  NmWhenTrue([&] { return w.wizard->PauseMode && w.wizard->OutOfSimulation; }, [&] {
    reached = w.wizard->ht;
    QTest::mouseClick(w.Find<QToolButton>("tbtnStop"), Qt::LeftButton);
  });
  w.Click(w.Find<QToolButton>("tbtnRun"));
  EXPECT_TRUE(w.shown.empty()) << w.shown[0].Msg;
  EXPECT_NEAR(reached, 4.5, 1e-9);
  ASSERT_GT(samples.size(), 400u);
  EXPECT_NEAR(samples.front().q, kStartDeg * M_PI / 180.0, 1e-12);
  EXPECT_EQ(samples.front().v, 0.0);

  // the closed form: I_O q'' = -m g d cos q about the hanging place q = -90
  // degrees, with the swing's amplitude a, T = 4 sqrt(I_O / (m g d)) K(sin(a/2))
  const double io = kIx + kMass * kOffset * kOffset, w2 = kMass * kG * kOffset / io;
  const double amplitude = (kStartDeg + 90.0) * M_PI / 180.0;
  const double period = 4.0 / std::sqrt(w2) * std::comp_ellint_1(std::sin(amplitude / 2));
  // the turning points: where the angular velocity falls through zero, found
  // between two outputs on the cubic that their velocities and accelerations give
  auto acc = [&](double q) { return -w2 * std::cos(q); };
  std::vector<double> turns;
  for (size_t i = 1; i + 1 < samples.size(); ++i) {
    const Sample &a = samples[i], &b = samples[i + 1];
    if (!(a.v > 0 && b.v <= 0)) continue;
    const double h = b.t - a.t;
    auto v = [&](double s) {
      const double s2 = s * s, s3 = s2 * s;
      return (2 * s3 - 3 * s2 + 1) * a.v + (s3 - 2 * s2 + s) * h * acc(a.q) + (-2 * s3 + 3 * s2) * b.v +
             (s3 - s2) * h * acc(b.q);
    };
    double lo = 0, hi = 1;
    for (int k = 0; k < 60; ++k) (v((lo + hi) / 2) > 0 ? lo : hi) = (lo + hi) / 2;
    turns.push_back(a.t + h * (lo + hi) / 2);
  }
  std::string seen;
  for (double t : turns) seen += std::to_string(t) + " ";
  ASSERT_EQ(turns.size(), 3u) << period << " " << seen;
  for (size_t k = 0; k < turns.size(); ++k) EXPECT_NEAR(turns[k] / static_cast<double>(k + 1), period, 1e-6) << k;
  // the swing keeps its amplitude
  double lowest = 0;
  for (const Sample& s : samples) lowest = std::min(lowest, s.q);
  EXPECT_NEAR(lowest, -M_PI / 2 - amplitude, 1e-6);
  w.Click(w.Find<QToolButton>("tbtnToInputMode"));
}

}  // namespace
}  // namespace qw::test
