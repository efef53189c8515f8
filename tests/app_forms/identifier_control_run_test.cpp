// Identifier controls as the program meets them: the model folder's
// "last.icf" holds a "with identcontrol;" block, the model is opened through
// the open dialog, taken to simulation mode and run from the Run button. The
// stiffness identifier of a mass on a spring follows a curve over time; the
// run's outputs are checked against an RK4 integration of m x'' = -k(t) x
// written here, the identifier read at every output against the curve, and
// its old value is back once the run is over. The block is written back by
// the "Control file" save as it was read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/services.h"
#include "input/forms/open_form.h"
#include "integration/control_file.h"
#include "integration/services.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "results/identifier_control.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

// a mass of 2 on a spring of stiffness k along x, out of its rest by 0.1
const char* const kSpringMass =
    "with main; version=70 ;\r\nwith const;\r\n  cnst=(m# 2);\r\n  cnst=(k# 100);\r\n"
    "with egravity; gravityx=0; gravityy=0; gravityz=0; \r\n"
    "with body1; name=\"Mass\"; \r\n  m=m; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
    "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \r\n"
    "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
    "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \r\n"
    "  with scalarforce; name=\"Spring\"; type=linear; \r\n"
    "    f0=0; k=k; l0=0; d=0; q=0; w=0; a=0; \r\nwith end;\r\n";

// the stiffness over time: 100 at 0, 400 at 0.5, 250 at 1 (straight segments)
double Stiffness(double t) { return t <= 0.5 ? 100.0 + 600.0 * t : 400.0 - 300.0 * (t - 0.5); }

std::string ControlBlock(bool enabled) {
  return std::string("with identcontrol;\r\n  name=k;\r\n  comments=\"stiffening spring\";\r\n  enabled=") +
         (enabled ? "true" : "false") +
         ";\r\n  refresh_elements=true;\r\n  assignment=none;\r\n  ordinate_type=points;\r\n  curve={\r\n"
         "    0\t100\tL\r\n    0.5\t400\tL\r\n    1\t250\tL\r\n  };\r\n  abscissa_type=time;\r\n";
}

std::string ControlFile(bool enabled) {
  return "icf\r\n$ a control file\r\nwith integr;\r\n  tout = 1;\r\n  step = 0.01;\r\n  method = runge_kutta;\r\n"
         "  error = 1e-9;\r\n" +
         ControlBlock(enabled) + "with end;\r\n";
}

// x(t) of m x'' = -k(t) x from x(0) = 0.1 at rest, classic RK4 with a fine step
std::vector<double> Rk4Positions(double m, const std::vector<double>& times) {
  std::vector<double> out;
  double t = 0, x = 0.1, v = 0;
  const double h = 1e-5;
  auto acc = [m](double tt, double xx) { return -Stiffness(tt) * xx / m; };
  for (double target : times) {
    while (t < target - 1e-12) {
      const double dt = std::min(h, target - t);
      const double k1x = v, k1v = acc(t, x);
      const double k2x = v + 0.5 * dt * k1v, k2v = acc(t + 0.5 * dt, x + 0.5 * dt * k1x);
      const double k3x = v + 0.5 * dt * k2v, k3v = acc(t + 0.5 * dt, x + 0.5 * dt * k2x);
      const double k4x = v + dt * k3v, k4v = acc(t + dt, x + dt * k3x);
      x += dt / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
      v += dt / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
      t += dt;
    }
    out.push_back(x);
  }
  return out;
}

struct Output {
  double t, x, k;
};

class IdentifierControlRun : public ::testing::Test {
 protected:
  TempDir dir{"qwidc"};
  std::unique_ptr<TCadWizardForm> wizard;
  std::string models;
  std::vector<std::string> shown;
  std::vector<Output> outputs;
  TIntegrationSettings savedIntegration = IntegrationSettings;
  TSolverSettings savedSolvers = SolverSettings;

  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrOk);
    };
    models = dir.path + "/Models";
    fs::create_directories(models + "/SpringMass");
    WriteFile(models + "/SpringMass/input.dat", kSpringMass);
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
      if (code == 50 && s) outputs.push_back({CurrentTime, s->X(1), Identifier("k")->GetValue()});
    };
  }
  void TearDown() override {
    integration::Services().RunEventListener = nullptr;
    if (wizard && (wizard->RunMode || wizard->PauseMode)) wizard->StopClick();
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
    foundation::Services().FileDialog = nullptr;
    IntegrationSettings = savedIntegration;
    SolverSettings = savedSolvers;
  }
  TIdentifier* Identifier(const char* name) const { return wizard->CadObject->IdentifierList->FindByName(name); }
  QToolButton* Button(const char* name) const { return wizard->findChild<QToolButton*>(name); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // the model folder with its control file, opened through the open dialog and taken to simulation mode
  void OpenWithControlFile(const std::string& icf) {
    WriteFile(models + "/SpringMass/last.icf", icf);
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog("SpringMass");
    Click(Button("tbtnOpenMBS"));
    ASSERT_NE(wizard->CadObject, nullptr);
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
  }
  // Run pressed; the run is stopped once it stands at its end
  void RunToTheEnd() {
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [this] {
      if (wizard->RunMode && wizard->PauseMode && wizard->OutOfSimulation)
        QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    watch.start();
    Click(Button("tbtnRun"));
    for (int i = 0; i < 4000 && wizard->RunMode; ++i) QTest::qWait(5);
    watch.stop();
    ASSERT_FALSE(wizard->RunMode);
  }
};

TEST_F(IdentifierControlRun, StiffnessFollowsTheCurveAndComesBackAfterTheRun) {
  OpenWithControlFile(ControlFile(true));
  ASSERT_EQ(MainObject().IdentControlList.size(), 1u);
  RunToTheEnd();
  ASSERT_GE(outputs.size(), 100u);
  EXPECT_NEAR(outputs.back().t, 1.0, 1e-9);
  std::vector<double> times;
  for (const Output& o : outputs) times.push_back(o.t);
  const std::vector<double> want = Rk4Positions(2.0, times);
  double worst = 0, worstK = 0;
  for (size_t i = 0; i < outputs.size(); ++i) {
    worst = std::max(worst, std::fabs(outputs[i].x - want[i]));
    // the identifier holds the curve's value at the time the run last took
    if (outputs[i].t > 0) worstK = std::max(worstK, std::fabs(outputs[i].k - Stiffness(outputs[i].t)));
  }
  EXPECT_LT(worst, 1e-7) << "largest distance from the RK4 positions";
  EXPECT_LT(worstK, 1e-6) << "the stiffness at the outputs against the curve";
  // the run is over: the value of before the run
  EXPECT_DOUBLE_EQ(Identifier("k")->GetValue(), 100.0);
  // a spring that kept 100 would swing with the period 2 pi sqrt(2 / 100) instead
  const std::vector<double> constant = [&] {
    std::vector<double> x;
    for (double t : times) x.push_back(0.1 * std::cos(std::sqrt(50.0) * t));
    return x;
  }();
  double apart = 0;
  for (size_t i = 0; i < outputs.size(); ++i) apart = std::max(apart, std::fabs(outputs[i].x - constant[i]));
  EXPECT_GT(apart, 0.05);
  EXPECT_TRUE(shown.empty()) << shown.front();

  // the control file written by the program holds the block as it was read
  TMainObjectControlSubject subject(OwnRunData());
  const std::string saved = dir.path + "/saved.icf";
  ASSERT_TRUE(SaveControlFile(OwnRunData(), saved, subject));
  EXPECT_NE(ReadFile(saved).find(ControlBlock(true)), std::string::npos) << ReadFile(saved);
}

TEST_F(IdentifierControlRun, ADisabledControlLeavesTheSpringAsItIs) {
  OpenWithControlFile(ControlFile(false));
  ASSERT_EQ(MainObject().IdentControlList.size(), 1u);
  RunToTheEnd();
  ASSERT_GE(outputs.size(), 100u);
  double worst = 0;
  for (const Output& o : outputs) {
    worst = std::max(worst, std::fabs(o.x - 0.1 * std::cos(std::sqrt(50.0) * o.t)));
    EXPECT_EQ(o.k, 100.0);
  }
  EXPECT_LT(worst, 1e-5);
  EXPECT_DOUBLE_EQ(Identifier("k")->GetValue(), 100.0);
}

}  // namespace
}  // namespace qw::test
