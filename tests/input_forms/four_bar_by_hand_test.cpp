// A four-bar built by hand in the editors of an empty model: three links with
// the body editor, three revolute joints of the tree and a fourth, heavy one
// that the tree cuts, every value typed into the forms. Released under
// gravity it runs with its loop closed: Freudenstein's equation, computed
// here from the link lengths and the run's own angles, holds at every output.
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

#include "app/core/cad_simulation.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/body_editor.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "integration/run_driver.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kHandBodiesTab = 3, kHandJointsTab = 4;
constexpr double kPi = 3.14159265358979323846, kDeg = 180.0 / kPi;
// crank, coupler, rocker, ground
constexpr double a = 0.2, b = 0.6, c = 0.4, d = 0.5;

// angles measured from the ground line A->D (the y axis) about x
double Freudenstein(double t2, double t4) {
  const double K1 = d / a, K2 = d / c, K3 = (a * a - b * b + c * c + d * d) / (2 * a * c);
  return K1 * std::cos(t4) - K2 * std::cos(t2) + K3 - std::cos(t2 - t4);
}

std::string Num(double v) {
  char s[40];
  std::snprintf(s, sizeof s, "%.12f", v);
  return s;
}

struct HandBuilt : OpenWizard {
  GuiLogCapture log;
  HandBuilt() : OpenWizard("Empty") {
    foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return mrYes; };
  }
  ~HandBuilt() { foundation::Services().MessageBox = nullptr; }

  void AddBody(const char* m, const char* ixx, const char* cy) {
    Click(Category(kHandBodiesTab));
    auto* f = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    f = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
    struct {
      const char* edit;
      const char* text;
    } fields[] = {{"edMass", m}, {"edIx", ixx}, {"edIy", "0.001"}, {"edIz", "0.001"}, {"edYC", cy}};
    for (auto& field : fields) {
      auto* e = Find<TQwEdit>(field.edit);
      ASSERT_NE(e, nullptr) << field.edit;
      TypeInto(e, field.text);
    }
  }

  TJointForm* AddJoint(TBody* b1, TBody* b2, const std::string (&p)[6], double degrees, bool cut) {
    Click(Category(kHandJointsTab));
    auto* f = dynamic_cast<TJointForm*>(wizard->ActiveForm());
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    f->SetElementTypeByIndex(jkRotat);
    auto pick = [f](int tag, TBody* body) {
      PickBody(f, tag, body);
    };
    pick(0, b1);
    pick(1, b2);
    for (int i = 0; i < 6; ++i) TypeInto(f->PointsForm->Edits[static_cast<size_t>(i)], p[i]);
    auto* g = dynamic_cast<TCadGenJointForm*>(f->SubForm);
    EXPECT_NE(g, nullptr);
    if (!g) return f;
    QAbstractSpinBox* x0 = g->seX0;
    QTest::mouseClick(x0, Qt::LeftButton);
    x0->selectAll();
    QTest::keyClicks(x0, QString::fromStdString(Num(degrees)));
    QTest::keyClick(x0, Qt::Key_Return);
    if (cut) {
      QTest::mouseClick(f->btnMore, Qt::LeftButton);
      QSpinBox* weight = f->seJointWeight;
      QTest::mouseClick(weight, Qt::LeftButton);
      weight->selectAll();
      QTest::keyClicks(weight, "10000");
      QTest::keyClick(weight, Qt::Key_Return);
    }
    QApplication::processEvents();
    return f;
  }
};

TEST(FourBarByHand, RunsWithItsLoopClosed) {
  HandBuilt w;
  w.AddBody("1", "0.0033333333", "0.1");
  w.AddBody("2", "0.06", "0.3");
  w.AddBody("1.5", "0.02", "0.2");
  ASSERT_EQ(w.model->BodyList.Count(), 3);
  TBody* crank = w.model->BodyList[0];
  TBody* coupler = w.model->BodyList[1];
  TBody* rocker = w.model->BodyList[2];
  EXPECT_EQ(crank->GetMassBody(), "1");

  // the closed pose for the crank at 90 degrees: B on the crank's circle, C
  // where the coupler's and the rocker's circles meet (the upper branch)
  const double t2 = kPi / 2;
  const double By = a * std::cos(t2), Bz = a * std::sin(t2);
  const double ex = d - By, ez = -Bz, L = std::hypot(ex, ez);
  const double along = (b * b - c * c + L * L) / (2 * L), h = std::sqrt(b * b - along * along);
  const double Cy = By + along * ex / L - h * ez / L, Cz = Bz + along * ez / L + h * ex / L;
  const double t3 = std::atan2(Cz - Bz, Cy - By), t4 = std::atan2(Cz, Cy - d);
  ASSERT_NEAR(Freudenstein(t2, t4), 0.0, 1e-12);

  const std::string none[6] = {"0", "0", "0", "0", "0", "0"};
  const std::string pin[6] = {"0", Num(a), "0", "0", "0", "0"};
  const std::string pivot[6] = {"0", Num(d), "0", "0", "0", "0"};
  const std::string knee[6] = {"0", Num(b), "0", "0", Num(c), "0"};
  TBody* base = BaseBody.get();
  w.AddJoint(base, crank, none, t2 * kDeg, false);
  w.AddJoint(crank, coupler, pin, (t3 - t2) * kDeg, false);
  w.AddJoint(base, rocker, pivot, t4 * kDeg, false);
  TJointForm* f = w.AddJoint(coupler, rocker, knee, (t4 - t3) * kDeg, true);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(w.model->JointList.Count(), 4);
  EXPECT_EQ(w.model->JointList[0]->GetName(), "jBase0_Body1");
  auto* cutJoint = dynamic_cast<TJoint*>(w.model->JointList[3]);
  EXPECT_DOUBLE_EQ(cutJoint->UserWeight, 10000.0);
  EXPECT_TRUE(cutJoint->fCutJoint);
  EXPECT_EQ(f->lbNDOF->text().toStdString(), "NDOF = 1;");
  // the model as typed reads back and checks
  w.model->Verify(std::string());
  EXPECT_TRUE(w.model->DataOK);

  // released under gravity
  w.model->cTSimulation = 1.0;
  w.model->cTInterval = 0.02;
  ASSERT_TRUE(OpenCadSimulation(*w.model));
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  double worst = 0.0, lo = t2, hi = t2;
  std::vector<double> x, v;
  CadSimulationState(x, v);
  ASSERT_GE(x.size(), 3u);
  EXPECT_NEAR(Freudenstein(x[0], x[2]), 0.0, 1e-9);
  for (double t = 0.02; t < 1.0 + 1e-9 && OwnRunData().State.SimStatus == 0; t += 0.02) {
    double clock = 0.0;
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, t), 0) << t;
    CadSimulationState(x, v);
    worst = std::max(worst, std::fabs(Freudenstein(x[0], x[2])));
    lo = std::min(lo, x[0]);
    hi = std::max(hi, x[0]);
  }
  const double tolerance = IntegrationSettings.Error;
  IntegrEnd(OwnRunData(), 0, false);
  FreeCadSimulation();
  // the crank swings well away from its start, the loop stays shut
  EXPECT_GT(hi - lo, 0.5);
  EXPECT_LT(worst, std::max(tolerance, 1e-6)) << "Freudenstein residual";
}

}  // namespace
}  // namespace qw::test
