// A mass on a spring built by hand in the editors of an empty model: a body
// with a box image and a point, a slider joint to the base, a bipolar force
// with a linear spring law from a base point to the body's point, every
// value typed into the forms. The model text reads back equal, and the model
// read from it oscillates with the period 2 pi sqrt(m/k) of its closed form.
#include <QDoubleSpinBox>
#include <QAction>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>

#include "app/core/cad_simulation.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/body_editor.h"
#include "input/forms/force_editors.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "input/forms/rigid_body_data_editor.h"
#include "integration/run_driver.h"
#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kSpringBodiesTab = 3, kSpringJointsTab = 4, kSpringForcesTab = 5;
constexpr double kSpringPi = 3.14159265358979323846;
constexpr double kSpringMass = 2.0, kSpringStiff = 200.0, kSpringStart = 0.05;

struct SpringWizard : OpenWizard {
  GuiLogCapture log;
  SpringWizard() : OpenWizard("Empty") {
    foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return mrYes; };
  }
  ~SpringWizard() { foundation::Services().MessageBox = nullptr; }

  template <class F>
  F* Active() const {
    return dynamic_cast<F*>(wizard->ActiveForm());
  }
  void Pick(TTwoBodyForm* f, int tag, TBody* body) {
    EXPECT_TRUE(qw::test::PickBody(f, tag, body));
  }
  // a cell of the body's point grid typed as a person does
  static void TypeCell(QTableWidget* grid, int row, int col, const std::string& text) {
    grid->setCurrentCell(row, col);
    grid->editItem(grid->item(row, col));
    QWidget* editor = grid->viewport()->focusWidget();
    ASSERT_NE(editor, nullptr);
    if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
};

TEST(SpringByHand, TheTypedModelReadsBackAndSwingsWithItsClosedFormPeriod) {
  SpringWizard w;
  // the body, its mass and an image
  w.Click(w.Category(kSpringBodiesTab));
  auto* bodies = w.Active<TBodyForm>();
  ASSERT_NE(bodies, nullptr);
  QTest::mouseClick(bodies->btnAdd, Qt::LeftButton);
  QApplication::processEvents();
  bodies = w.Active<TBodyForm>();
  ASSERT_NE(bodies, nullptr);
  ASSERT_EQ(w.model->BodyList.Count(), 1);
  TBody* body = w.model->BodyList[0];
  for (const char* field : {"edIx", "edIy", "edIz"}) OpenWizard::TypeInto(w.Find<TQwEdit>(field), "0.01");
  OpenWizard::TypeInto(w.Find<TQwEdit>("edMass"), "2");
  EXPECT_EQ(body->GetMassBody(), "2");
  auto* rigid = dynamic_cast<TRigidBodyForm*>(bodies->BodyDataForm);
  ASSERT_NE(rigid, nullptr);
  auto* box = rigid->puGO->findChild<QAction*>("miGO2");
  ASSERT_NE(box, nullptr);
  box->trigger();
  QApplication::processEvents();
  ASSERT_EQ(w.model->GOList.Count(), 1);
  EXPECT_EQ(body->fGoIndex, 0);

  // its point, 0.2 along the slide
  bodies = w.Active<TBodyForm>();
  ASSERT_NE(bodies, nullptr);
  QTest::mouseClick(bodies->btnAddPoint, Qt::LeftButton);
  ASSERT_EQ(body->Points.Count(), 1);
  SpringWizard::TypeCell(bodies->StringGrid, 1, 2, "0.2");
  SpringWizard::TypeCell(bodies->StringGrid, 1, 0, "Hook");
  TQW3DPoint* hook = body->Points[0];
  EXPECT_EQ(hook->GetName(), "Hook");
  EXPECT_EQ(hook->GetCoordExpression(2), "0.2");

  // the slider from the base, started kSpringStart off its rest length
  w.Click(w.Category(kSpringJointsTab));
  auto* joints = w.Active<TJointForm>();
  ASSERT_NE(joints, nullptr);
  QTest::mouseClick(joints->btnAdd, Qt::LeftButton);
  joints->SetElementTypeByIndex(jkTransl);
  w.Pick(joints, 0, BaseBody.get());
  w.Pick(joints, 1, body);
  auto* slide = dynamic_cast<TCadGenJointForm*>(joints->SubForm);
  ASSERT_NE(slide, nullptr);
  EXPECT_FALSE(slide->IsRotation());
  QAbstractSpinBox* x0 = slide->seX0;
  QTest::mouseClick(x0, Qt::LeftButton);
  x0->selectAll();
  QTest::keyClicks(x0, "0.05");
  QTest::keyClick(x0, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(w.model->JointList.Count(), 1);
  EXPECT_DOUBLE_EQ(slide->GetCoordValue(), kSpringStart);

  // the spring: from a base point 1 behind the slide's origin to the hook
  w.Click(w.Category(kSpringForcesTab));
  auto* forces = w.Active<TBFrcForm>();
  ASSERT_NE(forces, nullptr);
  QTest::mouseClick(forces->btnAdd, Qt::LeftButton);
  forces->SetElementTypeByIndex(sftLinear);
  w.Pick(forces, 0, BaseBody.get());
  w.Pick(forces, 1, body);
  OpenWizard::TypeInto(forces->PointEdit(1, 2), "-1");
  // the hook picked in the view and taken as the attachment point
  forces->OnSelectPoint(hook);
  forces->puSelectBody->close();
  forces->miPoint->trigger();
  QApplication::processEvents();
  ASSERT_EQ(w.model->BFrcList.Count(), 1);
  auto* spring = dynamic_cast<TBFrc*>(w.model->BFrcList[0]);
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ(spring->GetPointExpression(2, 2), "0.2");
  EXPECT_EQ(spring->GetPointExpression(1, 2), "-1");
  auto* lin = dynamic_cast<TBFrcLinForm*>(forces->ScalarForceForm->CurrentForm);
  ASSERT_NE(lin, nullptr);
  OpenWizard::TypeInto(lin->Edit("edC"), "200");
  OpenWizard::TypeInto(lin->Edit("edX0"), "1.2");
  OpenWizard::TypeInto(lin->Edit("edD"), "0");
  auto* law = dynamic_cast<TBFrcLinear*>(spring->BipolarForce->Force.get());
  ASSERT_NE(law, nullptr);
  EXPECT_EQ(law->cStiff, "200");
  EXPECT_EQ(law->x0, "1.2");

  w.model->Verify(std::string());
  EXPECT_TRUE(w.model->DataOK);

  // the text as typed reads back with every typed value; the model read
  // writes a text that reads back to itself (a model built in memory leaves
  // out a few defaults that a model read writes)
  const std::string text = w.Text();
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(text));
  ASSERT_EQ(back.BodyList.Count(), 1);
  TBody* readBody = back.BodyList[0];
  EXPECT_EQ(readBody->GetMassBody(), "2");
  ASSERT_EQ(back.GOList.Count(), 1);
  EXPECT_EQ(readBody->fGoIndex, 0);
  ASSERT_EQ(readBody->Points.Count(), 1);
  EXPECT_EQ(readBody->Points[0]->GetName(), "Hook");
  EXPECT_EQ(readBody->Points[0]->GetCoordExpression(2), "0.2");
  ASSERT_EQ(back.JointList.Count(), 1);
  // the slider is written as its chain: a translation along y from 0.05
  EXPECT_NE(text.find("type=tv; ex=0; ey= 1.; ez=0; coord0= 5.E-2;"), std::string::npos) << text;
  ASSERT_EQ(back.BFrcList.Count(), 1);
  auto* readSpring = dynamic_cast<TBFrc*>(back.BFrcList[0]);
  ASSERT_NE(readSpring, nullptr);
  EXPECT_EQ(readSpring->GetPointExpression(1, 2), "-1");
  EXPECT_EQ(readSpring->GetPointExpression(2, 2), "0.2");
  auto* readLaw = dynamic_cast<TBFrcLinear*>(readSpring->BipolarForce->Force.get());
  ASSERT_NE(readLaw, nullptr);
  EXPECT_EQ(readLaw->cStiff, "200");
  EXPECT_EQ(readLaw->x0, "1.2");
  EXPECT_EQ(readLaw->cDiss, "0");
  EXPECT_NE(back.SaveToString().find("type= BAR;"), std::string::npos) << back.SaveToString();
  TQWCADObject again;
  ASSERT_TRUE(again.ReadFromString(back.SaveToString()));
  EXPECT_EQ(again.SaveToString(), back.SaveToString());

  // the model read back, run: maxima of the slide coordinate one period apart
  back.cTSimulation = 1.6;
  back.cTInterval = 0.002;
  ASSERT_TRUE(OpenCadSimulation(back));
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  std::vector<double> x, v;
  CadSimulationState(x, v);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_NEAR(x[0], kSpringStart, 1e-12);
  std::vector<double> maxima;
  double lo = x[0], hi = x[0], vOld = v[0], tOld = 0.0;
  for (double t = 0.002; t < 1.6 + 1e-9 && OwnRunData().State.SimStatus == 0; t += 0.002) {
    double clock = 0.0;
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, t), 0) << t;
    CadSimulationState(x, v);
    lo = std::min(lo, x[0]);
    hi = std::max(hi, x[0]);
    if (vOld > 0.0 && v[0] <= 0.0) maxima.push_back(tOld + (t - tOld) * vOld / (vOld - v[0]));
    vOld = v[0];
    tOld = t;
  }
  IntegrEnd(OwnRunData(), 0, false);
  FreeCadSimulation();
  // about the rest point 0 with the amplitude it started with
  EXPECT_NEAR(hi, kSpringStart, 1e-4);
  EXPECT_NEAR(lo, -kSpringStart, 1e-4);
  const double period = 2 * kSpringPi * std::sqrt(kSpringMass / kSpringStiff);
  ASSERT_GE(maxima.size(), 2u);
  for (size_t i = 1; i < maxima.size(); ++i) EXPECT_NEAR(maxima[i] - maxima[i - 1], period, 2e-3) << i;
}

}  // namespace
}  // namespace qw::test
