// The variables wizard driven as a person drives it on the four-bar with a
// spring from the ground to the coupler: a joint angle, the velocity of a
// coupler point in the rocker's axes, the spring's force, the reactions of
// the rocker's two joints, and the kinetic energy, each made on its page and
// added with the standard texts. During a run each variable gives what the
// test computes from the run-time tree's own numbers: the coordinate, the
// point's motion differentiated here, the spring law's closed form,
// Newton's law for the rocker, and the conservation of energy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QDrag>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/cad_simulation.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/vector3.h"
#include "input/forms/elem_list_form.h"
#include "integration/run_driver.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "results/wizard/variables_wizard.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_element.h"
#include "simulation/sim_body.h"
#include "simulation/output_values.h"
#include "tests/results_forms/drag_test_util.h"
#include "simulation/fixed_vector.h"
#include "simulation/sim_subsystem.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/results_wizard/wizard_env.h"

namespace qw::test {
namespace {

using v3::Add;
using v3::Mul;
using v3::MulT;
using v3::Scaled;
using v3::Sub;

constexpr double kK = 50.0, kL0 = 0.05, kG = 9.81;
const TVector3 kAnchor{0.8, 0.4, 0.0}, kCouplerPoint{0.3, 0.0, 0.0}, kRockerCentre{0.1, 0.0, 0.0};
const char* const kSpring =
    "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Coupler\"; \n"
    "  ro1x=0.8; ro1y=0.4; ro1z=0; ro2x=0.3; ro2y=0; ro2z=0; \n"
    "  with scalarforce; name=\"Spring\"; type=linear; \n  f0=0; k=50; l0=0.05; d=0; q=0; w=0; a=0; \n";

class VariablesWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return mrOk;
    };
    model = FourBar(extra);
    model->cTSimulation = 0.4;
    model->cTInterval = 0.001;
    ASSERT_TRUE(OpenCadSimulation(*model));
    w = std::make_unique<TVChoiceFrm>();
    ASSERT_TRUE(ShowActive(*w));
  }
  void TearDown() override {
    w.reset();
    FreeCadSimulation();
    foundation::Services().MessageBox = nullptr;
  }
  void Page(QWidget* page) {
    QTabBar* bar = w->pcData->tabBar();
    const int i = w->pcData->indexOf(page);
    ASSERT_GE(i, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    ASSERT_EQ(w->pcData->currentWidget(), page);
  }
  // a click on the node of the element panel with that text
  void Element(const char* text, Qt::MatchFlags how = Qt::MatchExactly) {
    QTreeWidget* tree = w->MainElemListForm->TreeView1;
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItem* it : tree->findItems(text, how | Qt::MatchRecursive)) node = it;
    ASSERT_NE(node, nullptr) << text;
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QApplication::processEvents();
  }
  void Option(const char* group, int item) {
    auto* b = w->findChild<QRadioButton*>(QString(group) + "_" + QString::number(item));
    ASSERT_NE(b, nullptr) << group;
    // on the circle and its text, where a radio button takes clicks
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    ASSERT_TRUE(b->isChecked()) << group << " " << item;
  }
  static void TypeInto(QWidget* edit, const char* text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
  }
  // the body picker of a body edit opened by its button; the body is clicked once it shows
  void PickBody(TQwEdit* edit, const char* body) {
    auto done = std::make_shared<bool>(false);
    QTimer* t = new QTimer(w.get());
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [this, t, body, done] {
      TElemListFrm* p = w->ElemListForm;
      if (!p || !p->isVisible()) return;
      t->stop();
      t->deleteLater();
      QTreeWidget* tree = p->TreeView1;
      for (QTreeWidgetItem* it : tree->findItems(body, Qt::MatchExactly | Qt::MatchRecursive)) {
        tree->scrollToItem(it);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(it).center());
        *done = true;
        return;
      }
      p->close();
    });
    t->start();
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    EXPECT_TRUE(*done) << body;
    EXPECT_EQ(edit->text().toStdString(), body);
  }
  void AddStd() { QTest::mouseClick(w->AddStdBtn, Qt::LeftButton); }
  // the run-time body of a model body
  static TSimCustomBody* Body(const std::string& name) {
    TSimGeneralSubsystem* g = OwnRunData().State.GeneralSubsystem(1);
    TQWMBSObject* m = g ? g->Owner : nullptr;
    for (int32_t i = 0; m && i < m->BodyList.Count(); ++i)
      if (m->BodyList[i]->GetName() == name)
        return g->ArrayOfBody.GetItem(m->GetElementLocalIndex(etBody, m->BodyList[i]));
    return nullptr;
  }
  // a point of a body in global axes (A turns global axes into the body's)
  static TVector3 Global(TSimCustomBody* b, const TVector3& ro) { return Add(b->Ri0Body(), MulT(b->Ai0Body(), ro)); }

  std::string extra = kSpring;
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TVChoiceFrm> w;
  std::vector<std::string> shown;
};

TEST_F(VariablesWizard, EachPageMakesAVariableThatFollowsTheRun) {
  // the pages the four-bar offers
  EXPECT_GE(w->pcData->indexOf(w->tsCoord), 0);
  EXPECT_GE(w->pcData->indexOf(w->tsBFrc), 0);
  EXPECT_EQ(w->pcData->currentWidget(), w->tsRelLinVar);

  // the crank's angle: the first coordinate
  Page(w->tsCoord);
  Element("1.1");
  EXPECT_EQ(w->edCoorVars->text().toStdString(), "1.1");
  AddStd();
  // the velocity of a coupler point in the rocker's axes, its y component (across the rocker)
  Page(w->tsRelLinVar);
  Element("Coupler");
  EXPECT_EQ(w->edLinVars->text().toStdString(), "Coupler");
  Option("RLinVarRG1", 1);
  TypeInto(w->RxCalcEdit, "0.3");
  PickBody(w->RLinBdRefEdit, "Rocker");
  Option("RLinVarRG2", 1);
  AddStd();
  // the spring's force, its modulus
  Page(w->tsBFrc);
  EXPECT_EQ(w->edBfrcVars->text().toStdString(), "Spring");
  Option("RGBFrc", 3);
  AddStd();
  // the x components of the forces of the rocker's two joints acting on the rocker
  Page(w->tsReactions);
  for (const char* joint : {"Knee", "Pivot"}) {
    Element(joint);
    Option("RRadioGroup1", 0);
    Option("RRadioGroup2", 0);
    auto* acts = w->findChild<QComboBox*>("cbRFrcAddonBody");
    ASSERT_TRUE(acts && acts->isEnabled());
    ASSERT_EQ(acts->itemText(1).toStdString(), "Rocker");
    acts->setFocus();
    QTest::keyClick(acts, Qt::Key_Down);
    ASSERT_EQ(acts->currentIndex(), 1);
    AddStd();
  }
  // the kinetic energy
  Page(w->tsUvars);
  TypeInto(w->seUserVars, "1998");
  AddStd();
  EXPECT_TRUE(shown.empty()) << shown.front();
  const std::vector<TCustomVariable*> vars = w->Variables();
  ASSERT_EQ(vars.size(), 6u);
  ASSERT_EQ(w->Container->topLevelItemCount(), 6);
  for (TCustomVariable* v : vars) EXPECT_FALSE(v->GetName().empty());
  const TVariableInfo* lin = VariableDescriptor(vars[1]->Data());
  ASSERT_NE(lin, nullptr);
  EXPECT_EQ(lin->v_type, 11);
  EXPECT_EQ(lin->v_loctype, 1);
  EXPECT_EQ(lin->ElementName, "Coupler");
  EXPECT_EQ(lin->BodyRefName, "Rocker");
  EXPECT_DOUBLE_EQ(lin->v_ro.x, 0.3);

  // the run, one output step at a time: what each variable gives, and the tree's numbers
  TSimCustomBody *coupler = Body("Coupler"), *rocker = Body("Rocker");
  ASSERT_TRUE(coupler && rocker);
  struct Step {
    double t;
    std::vector<double> value;
    TVector3 point, rockerCentre;
    TMatrix3 rockerA;
    double q1, energy;
  };
  std::vector<Step> steps;
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  const double h = 0.001;
  auto take = [&](double t) {
    Step s;
    s.t = t;
    for (TCustomVariable* v : vars) {
      double x = 0.0, y = 0.0;
      v->OnAddXY(v->Data(), x, y);
      s.value.push_back(y);
    }
    std::vector<double> q, dq;
    CadSimulationState(q, dq);
    s.q1 = q.empty() ? 0.0 : q[0];
    s.point = Global(coupler, kCouplerPoint);
    s.rockerCentre = Global(rocker, kRockerCentre);
    s.rockerA = rocker->Ai0Body();
    // the potential energy of gravity (g = 9.81 along -y) and of the spring
    double pe = 0.0;
    for (const char* name : {"Crank", "Coupler", "Rocker"}) {
      TSimCustomBody* b = Body(name);
      pe += kG * b->Mass() * Global(b, b->rc).y;
    }
    const double L = Vec3Length(Sub(s.point, kAnchor));
    pe += 0.5 * kK * (L - kL0) * (L - kL0);
    s.energy = s.value[5] + pe;
    steps.push_back(std::move(s));
  };
  take(0.0);
  double clock = 0.0;
  for (int k = 1; k <= 300; ++k) {
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, k * h), 0) << k;
    take(k * h);
  }
  IntegrEnd(OwnRunData(), 0, false);

  const double m = rocker->Mass();
  double speed = 0.0;
  for (size_t k = 1; k + 1 < steps.size(); ++k) {
    const Step &s = steps[k], &a = steps[k - 1], &b = steps[k + 1];
    SCOPED_TRACE("t = " + std::to_string(s.t));
    // the joint angle is the coordinate
    EXPECT_NEAR(s.value[0], s.q1, 1e-12);
    // the point's velocity by central differences, turned into the rocker's axes
    const TVector3 v = Scaled(Sub(b.point, a.point), 1.0 / (2 * h));
    const TVector3 inRocker = Mul(s.rockerA, v);
    EXPECT_NEAR(s.value[1], inRocker.y, 2e-3 * (1 + Vec3Length(v)));
    speed = std::max(speed, Vec3Length(v));
    // the spring's law: the value along the line, a stretched spring pulling (negative)
    const double L = Vec3Length(Sub(s.point, kAnchor));
    EXPECT_NEAR(s.value[2], -kK * (L - kL0), 1e-6 * (1 + kK));
    // Newton for the rocker along x (gravity is along y)
    const double ax = (b.rockerCentre.x - 2 * s.rockerCentre.x + a.rockerCentre.x) / (h * h);
    EXPECT_NEAR(s.value[3] + s.value[4], m * ax, 2e-2 * (1 + std::fabs(m * ax)));
    // the energy stays what it was
    EXPECT_NEAR(s.energy, steps[0].energy, 2e-3 * (1 + std::fabs(steps[0].energy)));
  }
  // the mechanism moved
  EXPECT_GT(speed, 0.05);
  EXPECT_GT(std::fabs(steps.back().q1 - steps[0].q1), 0.5);
  EXPECT_GT(std::fabs(steps.back().value[1]), 0.05);
  EXPECT_GT(steps.back().value[5], 1e-4);
}

TEST_F(VariablesWizard, ThePagesRefuseWhatTheyCannotMake) {
  // the same body as its own second body
  Page(w->tsRelLinVar);
  Element("Crank");
  Option("RLinVarRG1", 3);
  PickBody(w->RLinBd2Edit, "Crank");
  shown.clear();
  EXPECT_FALSE(w->AddBtnClick());
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(w->Container->topLevelItemCount(), 0);
  // a user-variable index beyond 2001 goes back to 1
  Page(w->tsUvars);
  shown.clear();
  TypeInto(w->seUserVars, "3000");
  EXPECT_EQ(w->seUserVars->value(), 1);
  EXPECT_FALSE(shown.empty());
  // an expression row without a result adds nothing
  Page(w->tsExpression);
  EXPECT_FALSE(w->AddBtnClick());
  // an identifier typed with a tab and a line break keeps neither
  Page(w->tsCoord);
  w->VIdentEdit->setText("a\tb\nc");
  QTest::mouseClick(w->AddBtn, Qt::LeftButton);
  ASSERT_EQ(w->Variables().size(), 1u);
  EXPECT_EQ(w->Variables()[0]->GetName(), "abc");
  // Del in the container deletes the selected variable
  w->Container->setFocus();
  w->Container->setCurrentItem(w->Container->topLevelItem(0));
  w->Container->topLevelItem(0)->setSelected(true);
  QTest::keyClick(w->Container, Qt::Key_Delete);
  EXPECT_EQ(w->Container->topLevelItemCount(), 0);
}

// the container's drags: a plain drag copies the variable into a graph
// window, a drag with Alt held at its start moves it (the item leaves the
// container, the window still gets its curve)
TEST_F(VariablesWizard, AnAltDragMovesTheVariablesOutOfTheContainer) {
  Page(w->tsCoord);
  for (const char* n : {"a", "b", "c"}) {
    w->VIdentEdit->setText(n);
    QTest::mouseClick(w->AddBtn, Qt::LeftButton);
  }
  ASSERT_EQ(w->Container->topLevelItemCount(), 3);
  TQWFilterGraphs g;
  g.setGeometry(0, 0, 500, 350);
  g.show();
  QApplication::processEvents();
  auto names = [&] {
    std::vector<std::string> r;
    for (int i = 0; i < w->Container->topLevelItemCount(); ++i)
      r.push_back(w->Container->topLevelItem(i)->text(0).toStdString());
    return r;
  };
  // a plain drag of a
  ASSERT_TRUE(ShowActive(*w));
  QPointer<QDrag> drag;
  const QMimeData* mime = test::StartTreeDrag(w->Container, {0}, drag);
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(test::DragTo(g.PaintBox(), mime, g.PaintBox()->rect().center()));
  ASSERT_EQ(g.VarCount(), 1);
  EXPECT_EQ(g.GetVar(0)->GetName(), "a");
  // b dragged with Alt held
  ASSERT_TRUE(ShowActive(*w));
  w->Container->setFocus();
  QTest::keyPress(w->Container, Qt::Key_Alt, Qt::AltModifier);
  mime = test::StartTreeDrag(w->Container, {1}, drag);
  QTest::keyRelease(w->Container, Qt::Key_Alt, Qt::NoModifier);
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
  ASSERT_TRUE(test::DragTo(g.PaintBox(), mime, g.PaintBox()->rect().center()));
  ASSERT_EQ(g.VarCount(), 2);
  EXPECT_EQ(g.GetVar(1)->GetName(), "b");
  EXPECT_EQ(w->Variables().size(), 2u);
  // Alt is up again: a copy
  mime = test::StartTreeDrag(w->Container, {1}, drag);
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
}

// the four-bar with a force of its own on each further page: a T-force of a
// given law on the coupler, an elastic linear force from the ground to the
// rocker whose point rests at the anchor, a torsion spring on the crank, a sensor on the coupler
constexpr double kMountK = 40.0, kTwistK = 0.8;
const TVector3 kMountAnchor{0.9, 0.2, 0.0}, kTip{0.6, 0.0, 0.0};
const char* const kElements =
    "with afrc1; name=\"Push\"; bd1=\"Base0\"; bd2=\"Coupler\"; bdref=\"Base0\"; \n"
    "  ro1x=0; ro1y=0; ro1z=0; ro2x=0.3; ro2y=0; ro2z=0; \n"
    "  afrctype=expression;\n  fx=3*t; fy=-1.5; fz=0; tx=0; ty=0; tz=0; \n"
    "with lfrc; name=\"Mount\"; bd1=\"Base0\"; bd2=\"Rocker\"; type=elast; \n"
    "  ro1x=0.9; ro1y=0.2; ro1z=; ro2x=0.1; ro2y=; ro2z=; \n"
    "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=0.9; ro2y1=0.2; ro2z1=0; \n"
    "  c11=40; c22=40; c33=40; c44=0; c55=0; c66=0; \n  ncoils=7; radius=150; drod=4; \n"
    "with strq; name=\"Twist\"; bd1=\"Base0\"; bd2=\"Crank\"; \n"
    "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
    "  with scalarforce; name=\"Twist\"; type=linear; \n  f0=0; k=0.8; l0=0; d=0; q=0; w=0; a=0; \n"
    "with sensor; name=\"Tip\"; body=\"Coupler\"; point=0.6,0,0,; \n";

class WizardPages : public VariablesWizard {
 protected:
  WizardPages() { extra = kElements; }
};

// what the run shows at one output time
struct Sample {
  double t = 0.0, q1 = 0.0, dq1 = 0.0;
  TVector3 tip, rockerPoint;
  std::vector<double> value;
};

TEST_F(WizardPages, EachFurtherPageMakesAVariableThatFollowsTheRun) {
  // the pages of the elements the model holds, and none for the kinds it lacks
  for (QWidget* page : {w->tsAFrc, w->tsLFrc, w->tsIdentifiers, w->tsSTrq, w->pcSensors, w->tsVectorBlocks})
    EXPECT_GE(w->pcData->indexOf(page), 0) << page->objectName().toStdString();
  for (QWidget* page : {w->tsGearing, w->tsBearing, w->tsVariables, w->tsBFrc})
    EXPECT_LT(w->pcData->indexOf(page), 0) << page->objectName().toStdString();
  EXPECT_LT(w->pcUserVars->indexOf(w->tsUserVectors), 0);

  struct Case {
    const char* what;
    QWidget* TVChoiceFrm::*page;
    const char* element;
    Qt::MatchFlags how;
    std::vector<std::pair<const char*, int>> options;
    const char* actsOn;  // the acts-on combo set to its second body, or null
    int kind;
    // the value the test computes, from the sample and the values of the rows before
    std::function<double(const Sample&)> expected;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {"the T-force's law along x, on the coupler", &TVChoiceFrm::tsAFrc, "Push", Qt::MatchExactly,
       {{"RGAFrc1", 0}, {"RGAFrc2", 0}}, "cbAFrcAddonBody", 7, [](const Sample& s) { return 3 * s.t; }, 1e-9},
      {"the T-force's law along y", &TVChoiceFrm::tsAFrc, "Push", Qt::MatchExactly,
       {{"RGAFrc1", 0}, {"RGAFrc2", 1}}, "cbAFrcAddonBody", 7, [](const Sample&) { return -1.5; }, 1e-9},
      {"the linear force's modulus: stiffness times the points' distance", &TVChoiceFrm::tsLFrc, "Mount",
       Qt::MatchExactly, {{"grLfrcType", 0}, {"RGLFrc1", 3}}, nullptr, 9,
       [](const Sample& s) { return kMountK * Vec3Length(Sub(s.rockerPoint, kMountAnchor)); }, 1e-7},
      {"the linear force on the rocker along x pulls it to the anchor", &TVChoiceFrm::tsLFrc, "Mount",
       Qt::MatchExactly, {{"grLfrcType", 0}, {"RGLFrc1", 0}}, "cbLFrcActsOnBody", 9,
       [](const Sample& s) { return -kMountK * (s.rockerPoint.x - kMountAnchor.x); }, 1e-7},
      {"the identifier's value", &TVChoiceFrm::tsIdentifiers, "mc=", Qt::MatchStartsWith, {}, nullptr, 14,
       [](const Sample&) { return 1.5; }, 1e-12},
      {"the torsion spring's angle turns with the crank", &TVChoiceFrm::tsSTrq, "Twist", Qt::MatchExactly,
       {{"RGSTrq", 5}}, nullptr, 32, nullptr, 0.0},
      {"the torsion spring's torque: -k times its angle", &TVChoiceFrm::tsSTrq, "Twist", Qt::MatchExactly,
       {{"RGSTrq", 3}}, nullptr, 32, nullptr, 0.0},
      {"the crank's angular velocity about z: its joint's rate", &TVChoiceFrm::tsRelAngularVar, "Crank",
       Qt::MatchExactly, {{"AngVTypeGroup", 1}, {"AngVCompGroup", 2}}, nullptr, 10,
       [](const Sample& s) { return s.dq1; }, 1e-9},
      {"the sensor's position along x", &TVChoiceFrm::pcSensors, "Tip", Qt::MatchExactly,
       {{"edSensorType", 0}, {"edSensorComponent", 0}}, nullptr, 26, [](const Sample& s) { return s.tip.x; }, 1e-9},
      {"the sensor's position along y", &TVChoiceFrm::pcSensors, "Tip", Qt::MatchExactly,
       {{"edSensorType", 0}, {"edSensorComponent", 1}}, nullptr, 26, [](const Sample& s) { return s.tip.y; }, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page(w.get()->*c.page);
    Element(c.element, c.how);
    for (const auto& [group, item] : c.options) Option(group, item);
    if (c.actsOn) {
      auto* acts = w->findChild<QComboBox*>(c.actsOn);
      ASSERT_TRUE(acts && acts->isEnabled());
      acts->setFocus();
      QTest::keyClick(acts, Qt::Key_Down);
      ASSERT_EQ(acts->currentIndex(), 1);
    }
    AddStd();
  }
  EXPECT_TRUE(shown.empty()) << shown.front();
  const std::vector<TCustomVariable*> vars = w->Variables();
  ASSERT_EQ(vars.size(), cases.size());
  for (size_t i = 0; i < vars.size(); ++i) {
    const TVariableInfo* d = VariableDescriptor(vars[i]->Data());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->v_type, cases[i].kind) << cases[i].what;
    EXPECT_FALSE(vars[i]->GetName().empty()) << cases[i].what;
  }
  EXPECT_EQ(w->edSensorBody->text().toStdString(), "Coupler");
  EXPECT_EQ(w->edSensorX->text().toStdString(), "0.6");

  // the run
  TSimCustomBody *coupler = Body("Coupler"), *rocker = Body("Rocker");
  ASSERT_TRUE(coupler && rocker);
  std::vector<Sample> samples;
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  const double h = 0.001;
  auto take = [&](double t) {
    Sample s;
    s.t = t;
    for (TCustomVariable* v : vars) {
      double x = 0.0, y = 0.0;
      v->OnAddXY(v->Data(), x, y);
      s.value.push_back(y);
    }
    std::vector<double> q, dq;
    CadSimulationState(q, dq);
    s.q1 = q.empty() ? 0.0 : q[0];
    s.dq1 = dq.empty() ? 0.0 : dq[0];
    s.tip = Global(coupler, kTip);
    s.rockerPoint = Global(rocker, kRockerCentre);
    samples.push_back(std::move(s));
  };
  take(0.0);
  double clock = 0.0;
  for (int k = 1; k <= 200; ++k) {
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, k * h), 0) << k;
    take(k * h);
  }
  IntegrEnd(OwnRunData(), 0, false);

  for (const Sample& s : samples) {
    SCOPED_TRACE("t = " + std::to_string(s.t));
    for (size_t i = 0; i < cases.size(); ++i) {
      if (!cases[i].expected) continue;
      const double e = cases[i].expected(s);
      EXPECT_NEAR(s.value[i], e, cases[i].tolerance * (1 + std::fabs(e))) << cases[i].what;
    }
    // the spring's angle moves with the crank's coordinate (as the last force evaluation of the
    // step saw it), its torque is -k times the angle
    const double turned = s.q1 - samples[0].q1;
    EXPECT_NEAR(s.value[5] - samples[0].value[5], turned, 1e-9 + 1e-4 * std::fabs(turned));
    EXPECT_NEAR(s.value[6], -kTwistK * s.value[5], 1e-9);
  }
  // the mechanism moved and the forces changed
  EXPECT_GT(std::fabs(samples.back().q1 - samples[0].q1), 0.05);
  EXPECT_GT(std::fabs(samples.back().value[2] - samples[0].value[2]), 1e-3);
}

// the all-forces page takes the bodies ticked in its check list and the kinds
// of force ticked; the crank's applied forces are its weight
TEST_F(WizardPages, TheAllForcesPageTakesTheTickedBodiesAndKinds) {
  Page(w->tsVectorBlocks);
  EXPECT_FALSE(w->MainElemListForm->isVisible());
  ASSERT_TRUE(w->BodyListForm->isVisible());
  shown.clear();
  QTest::mouseClick(w->AddStdBtn, Qt::LeftButton);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], GetResText(kMsgNoBodyChecked));
  // the crank ticked with the space key
  QTreeWidget* bodies = w->BodyListForm;
  auto hits = bodies->findItems("Crank", Qt::MatchExactly);
  ASSERT_EQ(hits.size(), 1);
  bodies->setFocus();
  bodies->setCurrentItem(hits[0]);
  QTest::keyClick(bodies, Qt::Key_Space);
  ASSERT_EQ(hits[0]->checkState(0), Qt::Checked);
  shown.clear();
  QTest::mouseClick(w->AddStdBtn, Qt::LeftButton);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], GetResText(kMsgNoForceKind));
  EXPECT_EQ(w->Container->topLevelItemCount(), 0);
  QTest::mouseClick(w->chkApplied, Qt::LeftButton, {}, QPoint(8, w->chkApplied->height() / 2));
  ASSERT_TRUE(w->chkApplied->isChecked());
  shown.clear();
  QTest::mouseClick(w->AddStdBtn, Qt::LeftButton);
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(w->Variables().size(), 1u);
  const TVariableInfo* d = VariableDescriptor(w->Variables()[0]->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->v_type, 19);
  ASSERT_EQ(d->v_SetOfConditions.size(), 5u);
  EXPECT_EQ(d->v_SetOfConditions[0], 1);
  EXPECT_EQ(d->v_SetOfConditions[1], 0);

  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  auto vectors = AddForcesAsVectors(*d);
  TVector3 sum{0.0, 0.0, 0.0};
  int forces = 0;
  for (int32_t i = 0; i < vectors->Count(); ++i)
    if ((*vectors)[i]->VectorType == vtForce) {
      sum = Add(sum, (*vectors)[i]->Vector);
      ++forces;
    }
  IntegrEnd(OwnRunData(), 0, false);
  EXPECT_GE(forces, 1);
  const double m = Body("Crank")->Mass();
  EXPECT_NEAR(sum.x, 0.0, 1e-9);
  EXPECT_NEAR(sum.y, -kG * m, 1e-9);
  EXPECT_NEAR(sum.z, 0.0, 1e-9);
}

// the coordinates page lists the joints with their coordinates, and a joint's
// leaf is the coordinate the run-time joint names
TEST_F(WizardPages, TheCoordinatesPageListsTheJointsWithTheirCoordinates) {
  Page(w->tsCoord);
  QTreeWidget* tree = w->MainElemListForm->TreeView1;
  auto joint = tree->findItems("Drive", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(joint.size(), 1);
  ASSERT_EQ(joint[0]->childCount(), 1);
  EXPECT_EQ(joint[0]->child(0)->text(0).toStdString(), "1.1");
  // the subsystem's branch: its name and count, a leaf per coordinate
  TSimGeneralSubsystem* g = OwnRunData().State.GeneralSubsystem(1);
  const int32_t n = g->fVarCount;
  const QString name = QString::fromStdString(g->Owner->GetName());
  auto branch = tree->findItems(QString("%1 %2").arg(name).arg(n), Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(branch.size(), 1);
  EXPECT_EQ(branch[0]->childCount(), n);
  // the joint's leaf chosen: its coordinate during the run
  tree->scrollToItem(joint[0]->child(0));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(joint[0]->child(0)).center());
  EXPECT_EQ(w->edCoorVars->text().toStdString(), "1.1");
  // the joints' leaves name each coordinate of the subsystem once
  std::vector<std::string> leaves;
  for (const char* j : {"Drive", "Pin", "Knee", "Pivot"}) {
    auto node = tree->findItems(j, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(node.size(), 1) << j;
    for (int i = 0; i < node[0]->childCount(); ++i) leaves.push_back(node[0]->child(i)->text(0).toStdString());
  }
  std::sort(leaves.begin(), leaves.end());
  std::vector<std::string> all;
  for (int32_t k = 1; k <= n; ++k) all.push_back("1." + std::to_string(k));
  EXPECT_EQ(leaves, all);
  // a branch node is no coordinate: the edit keeps the last one
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(joint[0]).center());
  EXPECT_EQ(w->edCoorVars->text().toStdString(), "1.1");
}

// a ball on a lift beside the four-bar, its point touching the ground plane
// y = 0 with stiffness kFeetK and no damping
constexpr double kFeetK = 1e4;
const char* const kBallOnPlane =
    "with body1; name=\"Ball\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \n"
    "with joint1; name=\"Lift\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n  with et; type=tv; ex=0; ey=1; ez=0; coord0=-0.002; \n"
    "with cfrc; name=\"Feet\"; type=plane_point; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
    "    f=0; f0=0; cstiff=10000; cdiss=0; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
    "    px=; py=0; pz=; ex=0; ey=1; ez=0; minx=; maxx=; \n"
    "    points={\n      '0' '0' '0' \n    };\n";

class ContactPages : public VariablesWizard {
 protected:
  ContactPages() { extra = kBallOnPlane; }
  void SubPage(QWidget* page) {
    QTabBar* bar = w->pcCFRC->tabBar();
    const int i = w->pcCFRC->indexOf(page);
    ASSERT_GE(i, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    ASSERT_EQ(w->pcCFRC->currentWidget(), page);
  }
};

// the contact page: the contact forces on a body from all its partners, and
// one point's normal force, each the contact law's closed form of the ball's
// depth below the plane during a run
TEST_F(ContactPages, TheBodyAndTheSingleForcePagesFollowTheContactLaw) {
  ASSERT_GE(w->pcData->indexOf(w->tsContactForce), 0);
  // the ball takes part in a point contact: the bodies' sub-page is in front
  Page(w->tsContactForce);
  EXPECT_EQ(w->pcCFRC->currentWidget(), w->tsBodyContact);
  EXPECT_EQ(w->ceContBody2->text().toStdString(), GetResText(kMsgExternalBody));
  Element("Ball");
  EXPECT_EQ(w->edCBodyVars->text().toStdString(), "Ball");
  EXPECT_FALSE(w->panelCFrcSingleData->isVisible());
  Option("rgContactVariable", 1);
  EXPECT_TRUE(w->panelCFrcSingleData->isVisible());
  Option("rgCFrcComponent", 3);
  AddStd();
  // one point's normal force
  SubPage(w->tsCSingleFrc);
  Element("Feet");
  EXPECT_TRUE(w->rgCSingleFrcType->isVisible());
  EXPECT_FALSE(w->cbCFrcIndex->isVisible());
  Option("rgCSingleFrcType", 1);
  ASSERT_TRUE(w->cbCFrcIndex->isVisible());
  EXPECT_EQ(w->cbCFrcIndex->count(), 1);
  EXPECT_EQ(w->findChild<QRadioButton*>("rgCFrcType_4")->text().toStdString(), "W");
  Option("rgCFrcType", 1);
  Option("rgCFrcComponent", 3);
  AddStd();
  EXPECT_TRUE(shown.empty()) << shown.front();
  const std::vector<TCustomVariable*> vars = w->Variables();
  ASSERT_EQ(vars.size(), 2u);
  const TVariableInfo* bodies = VariableDescriptor(vars[0]->Data());
  const TVariableInfo* single = VariableDescriptor(vars[1]->Data());
  ASSERT_TRUE(bodies && single);
  EXPECT_EQ(bodies->v_type, 16);
  EXPECT_EQ(bodies->v_body2, kExternalBody);
  EXPECT_EQ(single->v_type, 17);
  EXPECT_EQ(single->v_loctype, 1);
  EXPECT_EQ(single->v_index, 1);

  TSimCustomBody* ball = Body("Ball");
  ASSERT_NE(ball, nullptr);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  const double h = 0.0005;
  double clock = 0.0, deepest = 0.0, shallowest = 1.0;
  for (int k = 1; k <= 60; ++k) {
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, k * h), 0) << k;
    SCOPED_TRACE("t = " + std::to_string(k * h));
    const double depth = std::max(0.0, -Global(ball, {0.0, 0.0, 0.0}).y);
    deepest = std::max(deepest, depth);
    shallowest = std::min(shallowest, depth);
    for (TCustomVariable* v : vars) {
      double x = 0.0, y = 0.0;
      v->OnAddXY(v->Data(), x, y);
      // as the step's last evaluation of the contact saw the ball: within a micrometre of its depth now
      EXPECT_NEAR(y, kFeetK * depth, kFeetK * 1e-6) << v->GetName();
    }
  }
  IntegrEnd(OwnRunData(), 0, false);
  // the ball was pressed in and pushed back up
  EXPECT_GT(deepest, 0.0015);
  EXPECT_LT(shallowest, 0.0005);
}

// a block beside the four-bar sliding along x and z, pressed into the ground
// by a combined friction whose normal law has stiffness kRubK
constexpr double kRubK = 1000.0;
const char* const kRubbingBlock =
    "with body1; name=\"Block\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n"
    "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Block\"; \n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
    "  with et; type=tv; ex=0; ey=0; ez=1; coord0=-0.01; \n"
    "with sfrc1; name=\"Rub\"; type=combofriction; bd1=\"Base0\"; bd2=\"Block\"; \n"
    "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
    "  frctype=linear; ffr=0.5; ffr0=0.6; cstiff=10000; cdiss=0; unilateral=true; fictbody=false; flat=false; \n"
    "  ex=0; ey=0; ez=1; exf=1; eyf=0; ezf=0; clearancestiff=10000; clearancediss=0; \n"
    "  with scalarforce; name=\"Rub\"; type=linear; \n  f0=0; k=1000; l0=0; d=0; q=0; w=0; a=0; \n";

class SpecialForcePage : public VariablesWizard {
 protected:
  SpecialForcePage() { extra = kRubbingBlock; }
};

// the special forces' page names the kind of the force and offers its
// quantities; the friction's force on the block along the normal follows
// the normal law during a run
TEST_F(SpecialForcePage, ShowsTheForcesKindAndItsForceFollowsTheNormalLaw) {
  Page(w->tsGearing);
  EXPECT_EQ(w->edGearVars->text().toStdString(), "Rub");
  EXPECT_EQ(w->edSFrcType->text().toStdString(), GetResText(1334));
  EXPECT_TRUE(w->gbSFrcLocalType->isVisible());
  EXPECT_FALSE(w->rgSFRCType->isVisible());
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(w->findChild<QRadioButton*>("gbSFrcLocalType_" + QString::number(i))->isVisible()) << i;
  EXPECT_FALSE(w->findChild<QRadioButton*>("rgSfrcComponent_5")->isVisible());
  Element("Rub");
  Option("gbSFrcLocalType", 0);
  Option("rgSfrcComponent", 2);
  auto* acts = w->findChild<QComboBox*>("cbGearActsOnBody");
  ASSERT_TRUE(acts && acts->isEnabled());
  ASSERT_EQ(acts->itemText(1).toStdString(), "Block");
  acts->setFocus();
  QTest::keyClick(acts, Qt::Key_Down);
  AddStd();
  EXPECT_TRUE(shown.empty()) << shown.front();
  ASSERT_EQ(w->Variables().size(), 1u);
  TCustomVariable* v = w->Variables()[0];
  const TVariableInfo* d = VariableDescriptor(v->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->v_type, 15);
  EXPECT_EQ(d->v_ActsOnBody, 2);

  TSimCustomBody* block = Body("Block");
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  const double h = 0.001;
  double clock = 0.0, deepest = 0.0;
  for (int k = 1; k <= 40; ++k) {
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, k * h), 0) << k;
    SCOPED_TRACE("t = " + std::to_string(k * h));
    const double depth = std::max(0.0, -block->Ri0Body().z);
    deepest = std::max(deepest, depth);
    double x = 0.0, y = 0.0;
    v->OnAddXY(v->Data(), x, y);
    // as the step's last evaluation of the friction saw the block: within a micrometre of its depth now
    EXPECT_NEAR(y, kRubK * depth, kRubK * 1e-6);
  }
  IntegrEnd(OwnRunData(), 0, false);
  EXPECT_GT(deepest, 0.005);
}

// a mass beside the four-bar on a slider along x and y whose y coordinate
// carries a spring of stiffness kSlideK and free length kSlideL0
constexpr double kSlideK = 200.0, kSlideL0 = 0.3;
const char* const kSprungSlider =
    "with body1; name=\"Mass\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n"
    "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
    "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
    "  with scalarforce; name=\"Slide\"; type=linear; \n  f0=0; k=200; l0=0.3; d=0; q=0; w=0; a=0; \n";

class JointForcePage : public VariablesWizard {
 protected:
  JointForcePage() { extra = kSprungSlider; }
};

// the joint forces' page: the force of the slider's spring on the mass
// during a run is the spring's law of the mass's height
TEST_F(JointForcePage, TheSpringOfAJointPullsTheMassByItsLaw) {
  Page(w->tsJFrc);
  Element("Slide");
  EXPECT_EQ(w->edJFrc->text().toStdString(), "Slide");
  Option("rgJFrcType", 0);
  Option("rgJFrcComponent", 1);
  auto* acts = w->findChild<QComboBox*>("cbJFrcActsOnBody");
  ASSERT_TRUE(acts && acts->isEnabled());
  ASSERT_EQ(acts->itemText(1).toStdString(), "Mass");
  acts->setFocus();
  QTest::keyClick(acts, Qt::Key_Down);
  AddStd();
  EXPECT_TRUE(shown.empty()) << shown.front();
  ASSERT_EQ(w->Variables().size(), 1u);
  TCustomVariable* v = w->Variables()[0];
  EXPECT_EQ(VariableDescriptor(v->Data())->v_type, 21);

  TSimCustomBody* mass = Body("Mass");
  ASSERT_NE(mass, nullptr);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  const double h = 0.001;
  double clock = 0.0, highest = 0.0;
  for (int k = 1; k <= 40; ++k) {
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, k * h), 0) << k;
    SCOPED_TRACE("t = " + std::to_string(k * h));
    const double y = mass->Ri0Body().y;
    highest = std::max(highest, y);
    double t = 0.0, value = 0.0;
    v->OnAddXY(v->Data(), t, value);
    // as the step's last evaluation of the law saw the mass: within a micrometre of its height now
    EXPECT_NEAR(value, -kSlideK * (y - kSlideL0), kSlideK * 1e-6);
  }
  IntegrEnd(OwnRunData(), 0, false);
  EXPECT_GT(highest, 0.01);
}

}  // namespace
}  // namespace qw::test
