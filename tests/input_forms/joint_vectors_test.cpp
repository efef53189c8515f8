// The joint vectors under the joints tab: a revolute joint's two axes chosen
// by the keyboard in the axis boxes or typed as components reach the joint's
// chain, its tab and its saved text as one undo step each; a vector or a
// frame picked in the view gives its direction. A pendulum built by hand in
// an empty model, its axis z and gravity along -y, swings in the x-y plane
// with the exact period of its amplitude.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "app/core/cad_simulation.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/body_editor.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "integration/run_driver.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/model_core.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kJvBodiesTab = 3, kJvJointsTab = 4;
constexpr double kJvPi = 3.14159265358979323846;

struct VectorsWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  VectorsWizard() : OpenWizard("Empty") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
  }
  ~VectorsWizard() { foundation::Services().MessageBox = nullptr; }

  TBody* AddBody(const std::vector<std::pair<const char*, const char*>>& fields) {
    Click(Category(kJvBodiesTab));
    auto* f = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    for (auto& [edit, text] : fields) {
      auto* e = Find<TQwEdit>(edit);
      EXPECT_NE(e, nullptr) << edit;
      if (e) TypeInto(e, text);
    }
    return model->BodyList.Count() ? model->BodyList[model->BodyList.Count() - 1] : nullptr;
  }

  // a revolute joint from the base to the body, its angle in degrees
  TJointForm* AddRevolute(TBody* body, const char* degrees) {
    Click(Category(kJvJointsTab));
    auto* f = dynamic_cast<TJointForm*>(wizard->ActiveForm());
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    f->SetElementTypeByIndex(jkRotat);
    EXPECT_TRUE(PickBody(f, 0, BaseBody.get()));
    EXPECT_TRUE(PickBody(f, 1, body));
    if (auto* g = dynamic_cast<TCadGenJointForm*>(f->SubForm)) {
      QAbstractSpinBox* x0 = g->seX0;
      QTest::mouseClick(x0, Qt::LeftButton);
      x0->selectAll();
      QTest::keyClicks(x0, degrees);
      QTest::keyClick(x0, Qt::Key_Return);
    }
    QApplication::processEvents();
    return f;
  }

  // Tab from the last point edit until the target has the focus, as a person does
  static bool TabTo(TJointForm* f, QWidget* target) {
    // the wizard in front again after the body picker
    if (!ShowActive(*f->PointsForm->Edits[5]->window())) return false;
    QTest::mouseClick(f->PointsForm->Edits[5], Qt::LeftButton);
    for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i) {
      QWidget* w = QApplication::focusWidget();
      if (!w) return false;
      QTest::keyClick(w, Qt::Key_Tab);
      QApplication::processEvents();
    }
    return QApplication::focusWidget() == target;
  }
  // a letter typed into the focused axis box chooses the item it starts
  static void ChooseAxis(TJointForm* f, int end, char letter) {
    QComboBox* box = f->PointsForm->cbVector[static_cast<size_t>(end - 1)];
    ASSERT_TRUE(TabTo(f, box)) << "end " << end;
    QTest::keyClicks(QApplication::focusWidget(), QString(QChar(letter)));
    QApplication::processEvents();
  }

  T2VectorJoint* Data(int i = 0) const {
    auto* j = dynamic_cast<TJoint*>(model->JointList[i]);
    return j ? dynamic_cast<T2VectorJoint*>(j->JointData.get()) : nullptr;
  }
};

std::string JvShown(const TQwEdit* e) { return e->text().toStdString(); }

TEST(JointVectors, AnAxisChosenByTheKeyboardTurnsTheJointAsOneStep) {
  VectorsWizard w;
  TBody* bob = w.AddBody({{"edMass", "1"}});
  ASSERT_NE(bob, nullptr);
  TJointForm* f = w.AddRevolute(bob, "0");
  ASSERT_NE(f, nullptr);
  TJoint2VectorsForm* v = f->PointsForm;
  ASSERT_TRUE(v->gbVectors->isVisible());
  auto* gen = dynamic_cast<TCadGenJointForm*>(f->SubForm);
  ASSERT_NE(gen, nullptr);
  // a new revolute turns about x in both bodies
  EXPECT_EQ(v->cbVector[0]->currentText().toStdString(), "x axis (1,0,0)");
  EXPECT_EQ(v->cbVector[1]->currentText().toStdString(), "x axis (1,0,0)");
  EXPECT_EQ(JvShown(v->VectorEdits[0]), "1");
  EXPECT_EQ(JvShown(v->VectorEdits[5]), "0");
  EXPECT_EQ(gen->TabControl->tabText(0).toStdString(), "RVx");
  EXPECT_EQ(v->lbBodyVect1->text().toStdString(), "Base0");
  EXPECT_EQ(v->lbBodyVect2->text().toStdString(), bob->GetName());

  // z for the first end: the vector, the edits, the chain's axis and its tab
  const int records = w.model->UndoList.Count();
  VectorsWizard::ChooseAxis(f, 1, 'z');
  T2VectorJoint* d = w.Data();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->JointVectors[0].x, 0.0);
  EXPECT_EQ(d->JointVectors[0].z, 1.0);
  EXPECT_EQ(d->JointVectors[1].x, 1.0);
  EXPECT_EQ(v->cbVector[0]->currentText().toStdString(), "z axis (0,0,1)");
  EXPECT_EQ(JvShown(v->VectorEdits[0]), "0");
  EXPECT_EQ(JvShown(v->VectorEdits[2]), "1");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_EQ(gen->TabControl->tabText(0).toStdString(), "RVz");
  // and for the second end: e2 turned onto e1 needs no rotation any more
  VectorsWizard::ChooseAxis(f, 2, 'z');
  EXPECT_EQ(d->JointVectors[1].z, 1.0);
  EXPECT_EQ(d->JointVectors[1].x, 0.0);
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  EXPECT_NEAR(d->ETList[4]->Coord0(), 0.0, 1e-12);
  // the saved text holds both vectors
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text())) << w.Text();
  ASSERT_EQ(back.JointList.Count(), 1);
  // (as its chain: the coordinate turns about z)
  auto* read = dynamic_cast<TGeneralizedJoint*>(dynamic_cast<TJoint*>(back.JointList[0])->JointData.get());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->ETVariableCount(), 1);
  const TVector3 axis = read->GetNonConstantET(0)->Axis();
  EXPECT_EQ(axis.x, 0.0);
  EXPECT_EQ(axis.y, 0.0);
  EXPECT_EQ(axis.z, 1.0);

  // undo: the second end about x again, shown at once
  w.wizard->MakeUnDo(1, true);
  d = w.Data();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->JointVectors[1].x, 1.0);
  EXPECT_EQ(d->JointVectors[0].z, 1.0);
  f = dynamic_cast<TJointForm*>(w.wizard->ActiveForm());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PointsForm->cbVector[1]->currentText().toStdString(), "x axis (1,0,0)");
}

TEST(JointVectors, TypedComponentsReadWithAPointAndPickTheAxisItem) {
  VectorsWizard w;
  TBody* bob = w.AddBody({{"edMass", "1"}});
  TJointForm* f = w.AddRevolute(bob, "0");
  ASSERT_NE(f, nullptr);
  TJoint2VectorsForm* v = f->PointsForm;
  // each row: the edit, its text, the vector it leaves, the item shown
  struct Case {
    int edit;
    const char* typed;
    TVector3 e1;
    int item;
  } cases[] = {
      {2, "0.5", {1, 0, 0.5}, 0},  // off every axis: user-defined
      {0, "0", {0, 0, 0.5}, 3},    // along z, not of unit length: still the z item
      {2, "2", {0, 0, 2}, 3},
      {1, "-1.25", {0, -1.25, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(v->VectorEdits[static_cast<size_t>(c.edit)], c.typed);
    T2VectorJoint* d = w.Data();
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->JointVectors[0].x, c.e1.x);
    EXPECT_DOUBLE_EQ(d->JointVectors[0].y, c.e1.y);
    EXPECT_DOUBLE_EQ(d->JointVectors[0].z, c.e1.z);
    EXPECT_EQ(v->cbVector[0]->currentIndex(), c.item);
    EXPECT_EQ(JvShown(v->VectorEdits[static_cast<size_t>(c.edit)]), c.typed);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the chain turns about the vector as typed
    const TVector3 axis = d->ETList[1]->Axis();
    EXPECT_DOUBLE_EQ(axis.z, c.e1.z);
  }
  // leaving a field unchanged writes nothing
  const int records = w.model->UndoList.Count();
  OpenWizard::TypeInto(v->VectorEdits[1], "-1.25");
  EXPECT_EQ(w.model->UndoList.Count(), records);
  // a text that is no number is refused with a message, the vector kept
  w.asked.clear();
  const std::string before = w.Text();
  OpenWizard::TypeInto(v->VectorEdits[0], "1,5");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(w.Text(), before);
  EXPECT_DOUBLE_EQ(w.Data()->JointVectors[0].x, 0.0);
}

TEST(JointVectors, AVectorOrAFramePickedInTheViewGivesItsDirection) {
  VectorsWizard w;
  TBody* bob = w.AddBody({{"edMass", "1"}});
  TJointForm* f = w.AddRevolute(bob, "0");
  ASSERT_NE(f, nullptr);
  TJoint2VectorsForm* v = f->PointsForm;
  auto vector = std::make_unique<TQW3DVector>(w.model.get());
  vector->SetParent(bob);
  vector->Vector = {0.0, 0.6, 0.8};
  TQW3DVector* picked = vector.get();
  bob->Vectors.Add(std::move(vector));
  auto frame = std::make_unique<TQW3dOrientedPoint>(w.model.get());
  frame->SetParent(bob);
  // turned 90 degrees about x: its z axis is -y
  frame->SetAxis(1, 1);
  frame->SetAngle(1, 90.0);
  frame->CalcOrientation();
  TQW3dOrientedPoint* oriented = frame.get();
  bob->OrientedPoints.Add(std::move(frame));

  // the second end's button, then the vector as the view hands it over
  QTest::mouseClick(v->btnFromImage2, Qt::LeftButton);
  ASSERT_EQ(v->fFromImageMode, 1);
  v->SelectPoint(picked);
  T2VectorJoint* d = w.Data();
  ASSERT_NE(d, nullptr);
  EXPECT_DOUBLE_EQ(d->JointVectors[1].y, 0.6);
  EXPECT_DOUBLE_EQ(d->JointVectors[1].z, 0.8);
  EXPECT_DOUBLE_EQ(d->JointVectors[0].x, 1.0);
  EXPECT_EQ(v->cbVector[1]->currentIndex(), 0);
  EXPECT_EQ(v->fFromImageMode, -1);
  // the first end's button, then the frame
  QTest::mouseClick(v->btnFromImage1, Qt::LeftButton);
  v->SelectPoint(oriented);
  d = w.Data();
  EXPECT_NEAR(d->JointVectors[0].x, 0.0, 1e-12);
  EXPECT_NEAR(d->JointVectors[0].y, -1.0, 1e-12);
  EXPECT_NEAR(d->JointVectors[0].z, 0.0, 1e-12);
  EXPECT_NEAR(v->VectorEdits[1]->text().toDouble(), -1.0, 1e-12);
}

// the complete elliptic integral of the first kind, by the arithmetic-geometric mean
double EllipticK(double k) {
  double a = 1.0, b = std::sqrt(1.0 - k * k);
  for (int i = 0; i < 40 && std::fabs(a - b) > 1e-16; ++i) {
    const double m = (a + b) / 2;
    b = std::sqrt(a * b);
    a = m;
  }
  return kJvPi / (2 * a);
}

TEST(JointVectors, APendulumAboutZBuiltByHandSwingsInTheXYPlaneWithItsExactPeriod) {
  constexpr double m = 2.0, Iz = 0.01, L = 0.5, g = 9.81, amplitude = 20.0;
  VectorsWizard w;
  // gravity along -y on the model's page (its direction in units of g)
  w.Click(w.Tree()->topLevelItem(0));
  OpenWizard::TypeInto(w.Find<TQwEdit>("edGravityZ"), "0");
  OpenWizard::TypeInto(w.Find<TQwEdit>("edGravityY"), "-1");
  ASSERT_DOUBLE_EQ(w.model->nGravity(2), -1.0);
  ASSERT_DOUBLE_EQ(w.model->nGravity(3), 0.0);
  // the bob, its centre of mass L below the pivot at the body's origin
  TBody* bob = w.AddBody({{"edMass", "2"}, {"edIx", "0.01"}, {"edIy", "0.01"}, {"edIz", "0.01"}, {"edYC", "-0.5"}});
  ASSERT_NE(bob, nullptr);
  TJointForm* f = w.AddRevolute(bob, "20");
  ASSERT_NE(f, nullptr);
  VectorsWizard::ChooseAxis(f, 1, 'z');
  VectorsWizard::ChooseAxis(f, 2, 'z');
  f = dynamic_cast<TJointForm*>(w.wizard->ActiveForm());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->lbNDOF->text().toStdString(), "NDOF = 1;");
  auto* gen = dynamic_cast<TCadGenJointForm*>(f->SubForm);
  ASSERT_NE(gen, nullptr);
  EXPECT_EQ(gen->TabControl->tabText(0).toStdString(), "RVz");
  EXPECT_NEAR(gen->GetCoordValue(), amplitude, 1e-9);
  w.model->Verify(std::string());
  EXPECT_TRUE(w.model->DataOK);

  // the saved text read back is the model that runs
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text()));
  ASSERT_EQ(back.JointList.Count(), 1);
  back.cTSimulation = 3.0;
  back.cTInterval = 0.002;
  ASSERT_TRUE(OpenCadSimulation(back));
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_NE(s, nullptr);
  TSimRigidBody* body = nullptr;
  for (int32_t i = 0; i < s->ArrayOfBody.Count(); ++i)
    if (auto* b = dynamic_cast<TSimRigidBody*>(s->ArrayOfBody.GetItem(i)))
      if (b->ParentBody && b->ParentBody->GetName() == bob->GetName()) body = b;
  ASSERT_NE(body, nullptr);
  std::vector<double> x, v;
  CadSimulationState(x, v);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_NEAR(x[0], amplitude * kJvPi / 180, 1e-12);
  std::vector<double> maxima;
  double lo = x[0], hi = x[0], vOld = v[0], tOld = 0.0, outOfPlane = 0.0, radius = 0.0, xLo = 0.0, xHi = 0.0;
  for (double t = 0.002; t < 3.0 + 1e-9 && OwnRunData().State.SimStatus == 0; t += 0.002) {
    double clock = 0.0;
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, t), 0) << t;
    CadSimulationState(x, v);
    lo = std::min(lo, x[0]);
    hi = std::max(hi, x[0]);
    if (vOld > 0.0 && v[0] <= 0.0) maxima.push_back(tOld + (t - tOld) * vOld / (vOld - v[0]));
    vOld = v[0];
    tOld = t;
    // the centre of mass stays in the x-y plane on its circle about the pivot
    const TVector3& r = body->Ri0Body();
    const TVector3& rc = body->Rc0Body();
    const TVector3 c{r.x + rc.x, r.y + rc.y, r.z + rc.z};
    outOfPlane = std::max(outOfPlane, std::fabs(c.z));
    radius = std::max(radius, std::fabs(std::hypot(c.x, c.y) - L));
    xLo = std::min(xLo, c.x);
    xHi = std::max(xHi, c.x);
  }
  IntegrEnd(OwnRunData(), 0, false);
  FreeCadSimulation();
  const double a0 = amplitude * kJvPi / 180;
  EXPECT_LT(outOfPlane, 1e-9);
  EXPECT_LT(radius, 1e-9);
  EXPECT_NEAR(xHi, L * std::sin(a0), 1e-3);
  EXPECT_NEAR(xLo, -L * std::sin(a0), 1e-3);
  EXPECT_NEAR(hi, a0, 1e-4);
  EXPECT_NEAR(lo, -a0, 1e-4);
  // the exact period of a physical pendulum for its amplitude
  const double period = 4 * std::sqrt((Iz + m * L * L) / (m * g * L)) * EllipticK(std::sin(a0 / 2));
  ASSERT_GE(maxima.size(), 2u);
  for (size_t i = 1; i < maxima.size(); ++i) EXPECT_NEAR(maxima[i] - maxima[i - 1], period, 1e-3) << i;
  // and it is not the small-angle one
  EXPECT_GT(period - 2 * kJvPi * std::sqrt((Iz + m * L * L) / (m * g * L)), 5e-3);
}

}  // namespace
}  // namespace qw::test
