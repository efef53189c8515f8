// The soil of a model as the program meets it: an older model whose plate
// stands on four points of soil with the contact's own soil_* numbers is
// opened through the open dialog; the Object menu's soil command shows the
// model's soil set in the terrain data window, a stored terrain is picked
// from its list with the keyboard (the command again shows the same window),
// and the run from the Run button lets the plate sink to the depth of
// Bekker's law for the new soil, z = (W / (A (kc / b + kphi)))^(1 / n). Saved and opened again, the model
// keeps the set and the contact's choice of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/open_form.h"
#include "integration/services.h"
#include "model/contacts/contact.h"
#include "model/contacts/soil_data_set.h"
#include "model/mbs_object.h"
#include "simulation/forms/terrain_data_form.h"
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

constexpr double kG = 9.81;
// the plate: 200 kg on four points, each a quarter of 0.2 m^2 and 0.2 m wide
constexpr double kMass = 200.0, kArea = 0.2, kWidth = 0.2;

// the contact's own numbers: clayey soil (n, kc, kphi, c, phi)
const char* const kPlate =
    "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \r\n"
    "with body1; name=\"Plate\"; \r\n  m=200; ixx=1; ixy=0; ixz=0; iyy=1; iyz=0; izz=1; rcx=0; rcy=0; rcz=0; \r\n"
    "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Plate\"; \r\n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n"
    "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \r\n"
    "  with cfrc; name=\"Soil\"; type=plane_point; bd1=\"Plate\"; bd2=\"Base0\"; reverse=true; \r\n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n"
    "    f=0; f0=0; cstiff=1e5; cdiss=2000; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \r\n"
    "    px=; py=; pz=0; ex=0; ey=0; ez=1; minx=; maxx=; \r\n"
    "    groundcontact=soil; patchsize=0.2; patcharea=0.05; \r\n"
    "    soil_n=0.5; soil_kc=13.19; soil_kphi=692.15; soil_c=4.14; soil_phi=13; soil_k0=0; soil_au=503000; \r\n"
    "    points={\r\n"
    "      '0.1' '0.5' '0' \r\n      '-0.1' '0.5' '0' \r\n      '-0.1' '-0.5' '0' \r\n      '0.1' '-0.5' '0' \r\n"
    "    };\r\n"
    "with lfrc; name=\"Damper\"; bd1=\"Base0\"; bd2=\"Plate\"; type=diss; \r\n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n"
    "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=; ro2y1=; ro2z1=; \r\n"
    "  c11=0; c22=0; c33=40000; c44=0; c55=0; c66=0; \r\n"
    "with end;\r\n";

const char* const kControl =
    "icf\r\n$ the plate's run\r\nwith integr;\r\n  tout = 1.5;\r\n  step = 0.05;\r\n  method = park;\r\n"
    "  error = 1e-6;\r\nwith end;\r\n";

// the sinkage that carries the plate: W / A = (kc / b + kphi) z^n, kPa
double BekkerSinkage(double n, double kc, double kphi) {
  return std::pow(kMass * kG / kArea / 1000.0 / (kc / kWidth + kphi), 1.0 / n);
}

class SoilDataRun : public ::testing::Test {
 protected:
  TempDir dir{"qwsoil"};
  std::unique_ptr<TCadWizardForm> wizard;
  std::string models;
  std::vector<std::string> shown;
  std::vector<double> heights;
  TIntegrationSettings savedIntegration = IntegrationSettings;
  TSolverSettings savedSolvers = SolverSettings;

  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrOk);
    };
    models = dir.path + "/Models";
    fs::create_directories(models + "/Plate");
    WriteFile(models + "/Plate/input.dat", kPlate);
    WriteFile(models + "/Plate/last.icf", kControl);
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
      if (code == 50 && s) heights.push_back(s->X(1));
    };
  }
  void TearDown() override {
    integration::Services().RunEventListener = nullptr;
    if (wizard && (wizard->RunMode || wizard->PauseMode)) wizard->StopClick();
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
    IntegrationSettings = savedIntegration;
    SolverSettings = savedSolvers;
  }
  QToolButton* Button(const char* name) const { return wizard->findChild<QToolButton*>(name); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  void Open() {
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog("Plate");
    Click(Button("tbtnOpenMBS"));
    ASSERT_NE(wizard->CadObject, nullptr);
  }
  // the Object menu opened from the menu bar and the soil command clicked
  TTerrainDataForm* SoilCommand() {
    auto* menu = wizard->findChild<QMenu*>("miObject");
    auto* bar = wizard->findChild<QMenuBar*>();
    if (!menu || !bar) return nullptr;
    QAction* command = nullptr;
    for (QAction* a : menu->actions())
      if (a->objectName() == "miSoilData") command = a;
    if (!command) return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitFor([&] { return menu->isVisible(); })) return nullptr;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(command).center());
    TTerrainDataForm* form = nullptr;
    (void)QTest::qWaitFor([&] {
      form = wizard->findChild<TTerrainDataForm*>();
      return form && form->isVisible();
    });
    return form;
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
  const TContPlanePoint* Contact(TQWMBSObject& m) const {
    if (m.CFrcList.Count() != 1) return nullptr;
    auto* c = dynamic_cast<TContFrc*>(m.CFrcList[0]);
    return c ? dynamic_cast<TContPlanePoint*>(c->CFrcData.get()) : nullptr;
  }
};

TEST_F(SoilDataRun, ASoilPickedInTheTerrainWindowChangesTheRunsSinkage) {
  Open();
  TQWMBSObject& model = *wizard->CadObject;
  ASSERT_EQ(model.SoilDataSets.Count(), 0);
  TTerrainDataForm* form = SoilCommand();
  ASSERT_NE(form, nullptr) << "no terrain window";
  // the window shows the soil the contact had as the model's own set
  ASSERT_NE(form->fBekkerData, nullptr);
  EXPECT_EQ(form->fBekkerData->GetRealValue(1), 13.19);
  EXPECT_EQ(form->edDataName->text().toStdString(), GetResText(70092));
  ASSERT_EQ(model.SoilDataSets.Count(), 1);
  const TContPlanePoint* contact = Contact(model);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->SoilDataName, GetResText(70092));

  // the third stored terrain, sandy loam of 11% moisture, picked with the keys
  QComboBox* list = form->cbTerrainList;
  ASSERT_GE(list->count(), 3);
  list->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
  for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentIndex(), 2);
  const TSoilDataSet& set = *model.SoilDataSets[0];
  EXPECT_EQ(set.GetRealValue(0), 0.9);
  EXPECT_EQ(set.GetRealValue(1), 52.53);
  EXPECT_EQ(set.GetRealValue(2), 1127.97);
  // the set took the terrain's name, and the contact follows it
  EXPECT_EQ(set.Name, "3: Sandy loam, 11% moisture");
  EXPECT_EQ(contact->SoilDataName, set.Name);
  // the command once more brings the same window to the front
  EXPECT_EQ(SoilCommand(), form);
  EXPECT_EQ(wizard->findChildren<TTerrainDataForm*>().size(), 1);
  EXPECT_EQ(form->fBekkerData->GetRealValue(1), 52.53);
  form->close();
  QApplication::processEvents();

  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  RunToTheEnd();
  ASSERT_GE(heights.size(), 20u);
  const double z = BekkerSinkage(0.9, 52.53, 1127.97), old = BekkerSinkage(0.5, 13.19, 692.15);
  EXPECT_NEAR(-heights.back(), z, 1e-3 * z);
  // the clayey soil of before held it far higher
  EXPECT_GT(z, 10 * old);
  EXPECT_TRUE(shown.empty()) << shown.front();
  wizard->SetObjectMode(omInput);

  // saved and opened again: the set and the choice stay
  const std::string folder = dir.path + "/Saved";
  fs::create_directories(folder + "/Saved");
  model.SetName("Saved");
  model.SetPath(folder);
  ASSERT_TRUE(model.SaveToFile(""));
  TQWMBSObject back(nullptr);
  ASSERT_TRUE(back.ReadFromFile(folder + "/Saved"));
  ASSERT_EQ(back.SoilDataSets.Count(), 1);
  EXPECT_EQ(back.SoilDataSets[0]->Name, "3: Sandy loam, 11% moisture");
  EXPECT_EQ(back.SoilDataSets[0]->GetRealValue(2), 1127.97);
  const TContPlanePoint* backContact = Contact(back);
  ASSERT_NE(backContact, nullptr);
  EXPECT_EQ(backContact->ChosenSoilData(), back.SoilDataSets[0]);
}

}  // namespace
}  // namespace qw::test
