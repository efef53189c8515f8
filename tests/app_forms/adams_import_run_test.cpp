// An ADAMS deck brought in as a person does it: the ADAMS import picked from
// the Instruments menu's CAD import submenu, the data file chosen in the
// file dialog of the import window, the convert button pressed; the model
// that opens is taken to simulation mode, its end time and output interval
// typed into the integration tab, and run from the Run button. The centre of
// mass of the pendulum follows the run ADAMS itself made of the same deck; a
// deck in millimetres falls as its gravity says, in metres.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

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
#include "cad/cad_object.h"
#include "cad/forms/adams_form.h"
#include "foundation/forms/file_dialogs.h"
#include "foundation/services.h"
#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

struct DeckRow {
  double t, x, y, z;
};

// the reference run of a deck: time and the centre of mass relative to the world marker
std::vector<DeckRow> ReferenceRun(const std::string& name) {
  std::ifstream in(std::string(QW_ADAMS_FIXTURES) + "/reference/" + name + "_ADAMS_Pos.txt");
  std::vector<DeckRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
    std::istringstream s(line);
    DeckRow r{};
    if (s >> r.t >> r.x >> r.y >> r.z) rows.push_back(r);
  }
  return rows;
}

void WhenSo(std::function<bool()> cond, std::function<void()> step) {
  QTimer::singleShot(1, qApp, [cond, step] {
    if (cond())
      step();
    else
      WhenSo(cond, step);
  });
}

class AdamsImportRun : public ::testing::Test {
 protected:
  TempDir dir{"qwadamsrun"};
  std::unique_ptr<TCadWizardForm> wizard;
  std::vector<std::string> shown;
  std::vector<DeckRow> rows;
  std::string bodyName = "Body1";
  TIntegrationSettings savedIntegration = IntegrationSettings;

  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrNo);
    };
    // the file dialogs as the program's start-up sets them up
    InstallFileDialogs();
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
    // the pendulum's centre of mass at each output of the run
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code != 50) return;
      if (TSimRigidBody* b = BodyNamed(bodyName)) {
        const TVector3& r = b->Ri0Body();
        const TVector3& c = b->Rc0Body();
        rows.push_back({CurrentTime, r.x + c.x, r.y + c.y, r.z + c.z});
      }
    };
  }
  void TearDown() override {
    // a menu a failed pick left open
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    integration::Services().RunEventListener = nullptr;
    if (wizard && (wizard->RunMode || wizard->PauseMode)) wizard->StopClick();
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    if (wizard && wizard->Main()->AdamsForm) wizard->Main()->AdamsForm->close();
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
    foundation::Services().FileDialog = nullptr;
    IntegrationSettings = savedIntegration;
  }
  static TSimRigidBody* BodyNamed(const std::string& name) {
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    for (int32_t i = 0; s && i < s->ArrayOfBody.Count(); ++i)
      if (auto* b = dynamic_cast<TSimRigidBody*>(s->ArrayOfBody.GetItem(i)))
        if (b->ParentBody && b->ParentBody->GetName() == name) return b;
    return nullptr;
  }
  QToolButton* Button(const char* name) const { return wizard->findChild<QToolButton*>(name); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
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
  // the Instruments menu opened from the menu bar, the pointer on the CAD
  // import submenu, the item clicked where it is drawn
  void PickFromCadSubmenu(const char* item) {
    auto* bar = wizard->findChild<QMenuBar*>();
    auto* tools = wizard->findChild<QMenu*>("miInstruments");
    auto* cad = wizard->findChild<QMenu*>("miCAD");
    ASSERT_TRUE(bar && tools && cad);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(tools->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }, 3000));
    const QPoint at = tools->actionGeometry(cad->menuAction()).center();
    QTest::mouseMove(tools, at);
    QTest::mouseClick(tools, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cad->isVisible(); }, 3000));
    QAction* a = wizard->findChild<QAction*>(item);
    ASSERT_TRUE(a && cad->actions().contains(a)) << item;
    ASSERT_TRUE(a->isVisible() && a->isEnabled()) << item;
    const QPoint on = cad->actionGeometry(a).center();
    QTest::mouseMove(cad, on);
    QTest::mouseClick(cad, Qt::LeftButton, {}, on);
    QApplication::processEvents();
  }
  // the deck (a file of the deck folder) imported through the menu and the import window
  void ImportDeck(const std::string& deck, const std::string& folder = std::string(QW_ADAMS_FIXTURES) + "/decks") {
    const std::string file = dir.File(deck + ".adm");
    fs::copy_file(folder + "/" + deck + ".adm", file);
    PickFromCadSubmenu("miImpotMSCAdams");
    TAdamsForm* form = wizard->Main()->AdamsForm.data();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    ASSERT_TRUE(ShowActive(*form));
    const TFileDialogSeen seen = ChooseInFileDialog(form->btnADM, file);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(form->feADM->text().toStdString(), file);
    TQWCADObject* before = wizard->CadObject;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_NE(wizard->CadObject, before);
    form->close();
    QApplication::processEvents();
  }
  // Run pressed; Stop in the pause at the end time
  double RunToEnd() {
    rows.clear();
    double reached = -1;
    WhenSo([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [this, &reached] {
      reached = wizard->ht;
      QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    Click(Button("tbtnRun"));
    for (int i = 0; i < 6000 && wizard->RunMode; ++i) QTest::qWait(5);
    return reached;
  }
};

TEST_F(AdamsImportRun, TheImportedPendulumFollowsTheAdamsRun) {
  for (const char* name : {"Revolute_Case01", "Spherical_Case02"}) {
    SCOPED_TRACE(name);
    const std::vector<DeckRow> ref = ReferenceRun(name);
    ASSERT_EQ(ref.size(), 501u);
    ImportDeck(std::string("test_") + name);
    if (HasFatalFailure()) return;
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
    // the run of the reference: 5 s, an output every 10 ms
    TypeInto(wizard->findChild<QDoubleSpinBox*>("seSimulationTime"), "5");
    TypeInto(wizard->findChild<QLineEdit*>("edAnimStep"), "0.01");
    ASSERT_EQ(IntegrationSettings.EndTime, 5.0);
    ASSERT_EQ(IntegrationSettings.OutputStep, 0.01);
    EXPECT_NEAR(RunToEnd(), 5.0, 1e-9);
    ASSERT_FALSE(wizard->RunMode);
    ASSERT_EQ(rows.size(), ref.size());
    double worst = 0, at = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_NEAR(rows[i].t, ref[i].t, 1e-9);
      const double d = std::hypot(rows[i].x - ref[i].x, rows[i].y - ref[i].y, rows[i].z - ref[i].z);
      if (d > worst) {
        worst = d;
        at = ref[i].t;
      }
    }
    EXPECT_LT(worst, 2e-3) << "worst at t = " << at;
    RecordProperty(std::string("worst_distance_") + name, std::to_string(worst));
    // the pendulum swings: it leaves its start by far more than that
    double away = 0;
    for (const DeckRow& r : rows)
      away = std::max(away, std::hypot(r.x - rows[0].x, r.y - rows[0].y, r.z - rows[0].z));
    EXPECT_GT(away, 0.5);
    Click(Button("tbtnToInputMode"));
    ASSERT_EQ(wizard->fObjectMode, omInput);
  }
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// a deck in millimetres: the block starts 100 mm along its slider and falls
// along it under the deck's gravity of 9806.65 mm/s^2; the run in metres
TEST_F(AdamsImportRun, AMillimetreDeckFallsAsGravitySays) {
  bodyName = "block";
  ImportDeck("slider_gravity_mm", std::string(QW_ADAMS_FIXTURES) + "/../decks");
  if (HasFatalFailure()) return;
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  TypeInto(wizard->findChild<QDoubleSpinBox*>("seSimulationTime"), "0.3");
  TypeInto(wizard->findChild<QLineEdit*>("edAnimStep"), "0.05");
  EXPECT_NEAR(RunToEnd(), 0.3, 1e-9);
  ASSERT_EQ(rows.size(), 7u);
  const double g = 9.80665;
  for (const DeckRow& r : rows) {
    SCOPED_TRACE(r.t);
    EXPECT_NEAR(r.x, 0.1 - g * r.t * r.t / 2, 1e-6);
    EXPECT_NEAR(r.y, 0.0, 1e-9);
    EXPECT_NEAR(r.z, 0.0, 1e-9);
  }
  EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace QW_UNIT
}  // namespace qw::test
