// The view stored with a model: a wizard with a view opens the model with the
// stored camera, and saving writes the view as it is then, in a form that
// reads back to the same numbers. The model's view settings (colours, grid,
// axes, rotation and pick styles) come to the window, and those chosen in the
// window go back to the model, marked modified.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>

#include <filesystem>
#include <memory>

#include "cad/cad_object.h"
#include "foundation/rotations.h"
#include "graphics/views/object_view.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "model/mbs_object.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

// a turn of 0.3 rad about (1, 2, 2)/3, row by row, in the shortest digits that read back
const char* const kStoredView =
    "  a={0.9602991014449831 -0.18708824646880545 0.2069386957463139 "
    "0.2069386957463139 0.9751869384031144 -0.07865628627627139 "
    "-0.18708824646880545 0.11835718483128829 0.9751869384031144};\n"
    "  target={0.25 -0.5 1.125};\n"
    "  distance=4.75;\n";

struct StoredViewWizard {
  TempDir dir{"qwviewparams"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  // settings: lines of the model's own block, before its first element
  explicit StoredViewWizard(bool stored, const std::string& settings = "") {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    if (stored || !settings.empty()) {
      std::string text = ReadFile(folder + "/input.dat");
      text.insert(text.find("with const;"), (stored ? std::string(kStoredView) : std::string()) + settings);
      WriteFile(folder + "/input.dat", text);
    }
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    wizard = std::make_unique<TQWWizardForm>(nullptr, [this](QWidget* parent) -> QWidget* {
      view = new TInpAnimationWindow(parent);
      return view;
    });
    wizard->resize(900, 600);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
  }
  ~StoredViewWizard() {
    wizard.reset();
    model.reset();
  }
};

TEST(ViewParameters, TheWizardOpensWithTheStoredViewAndSavesTheViewAsItIsThen) {
  GuiLogCapture log;
  StoredViewWizard w(true);
  ASSERT_NE(w.view, nullptr);
  // what the text stores, as written
  const double a[9] = {0.9602991014449831, -0.18708824646880545, 0.2069386957463139, 0.2069386957463139, 0.9751869384031144, -0.07865628627627139, -0.18708824646880545, 0.11835718483128829, 0.9751869384031144};
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(w.view->AViewR.m[i], a[i]) << i;
  EXPECT_DOUBLE_EQ(w.view->GLView->TargetPnt.x, 0.25);
  EXPECT_DOUBLE_EQ(w.view->GLView->TargetPnt.y, -0.5);
  EXPECT_DOUBLE_EQ(w.view->GLView->TargetPnt.z, 1.125);
  EXPECT_DOUBLE_EQ(w.view->GLView->FDistance, 4.75);

  // the user turns and moves the camera; the save writes the view of now
  w.view->CameraView(1);
  w.view->GLView->TargetPnt = {0.1, 0.2, -0.3};
  w.view->GLView->FDistance = 1.0 / 3.0;
  const std::string text = w.model->SaveToString();
  EXPECT_NE(text.find("  target={0.1 0.2 -0.3};"), std::string::npos) << text;
  EXPECT_NE(text.find("  distance=0.3333333333333333;"), std::string::npos) << text;
  TQWMBSObject again(nullptr);
  ASSERT_TRUE(again.ReadFromString(text));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(again.DesktopOrientation.m[i], w.view->AViewR.m[i]) << i;
  EXPECT_EQ(again.DesktopPoint.y, 0.2);
  EXPECT_EQ(again.DesktopDistance, 1.0 / 3.0);
  // the rotation written is a rotation
  double det = 0;
  const TMatrix3& r = again.DesktopOrientation;
  det = r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) - r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
        r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
  EXPECT_NEAR(det, 1.0, 1e-12);
}

TEST(ViewParameters, AModelWithoutAStoredViewGetsTheViewOfItsWindow) {
  GuiLogCapture log;
  StoredViewWizard w(false);
  ASSERT_NE(w.view, nullptr);
  const std::string text = w.model->SaveToString();
  EXPECT_NE(text.find("  a={"), std::string::npos) << text;
  EXPECT_NE(text.find("  distance="), std::string::npos) << text;
  // the window closes: the model no longer asks it
  w.wizard.reset();
  EXPECT_EQ(w.model->SaveToString().find("  a={"), std::string::npos);
}

TEST(ViewParameters, TheModelsViewSettingsComeToTheWindowAndThoseChosenThereAreTheModels) {
  GuiLogCapture log;
  // colours as stored: 0x00BBGGRR
  StoredViewWizard w(false,
                     "  bkgcolor=3158064;\n  gridcolor=1193046;\n  gridstep=0.25;\n  axelengthy=2;\n"
                     "  mousepick=false;\n  simplified_movements=true;\n  sensitivity_threshold=0.125;\n");
  ASSERT_NE(w.view, nullptr);
  TInpAnimationWindow& v = *w.view;
  EXPECT_EQ(v.FBgColor, 3158064);
  EXPECT_EQ(v.GLView->FBackgroundColor, 3158064);
  EXPECT_EQ(v.FGridColor, 1193046);
  EXPECT_DOUBLE_EQ(v.FGridStep, 0.25);
  EXPECT_DOUBLE_EQ(v.FAxeLength[1], 2.0);
  EXPECT_DOUBLE_EQ(v.FAxeLength[0], 3.0);
  EXPECT_FALSE(v.fMousePickMode);
  EXPECT_TRUE(v.fSimplifiedMovements);
  EXPECT_DOUBLE_EQ(v.SensitivityThreshold, 0.125);
  // taking them over changes nothing of the model
  EXPECT_FALSE(w.model->fModified);

  // what the user chooses in the window: the model holds it, is marked
  // modified, and its text says it
  auto action = [&v](const char* name) {
    QAction* a = v.findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  };
  const struct {
    const char* what;
    std::function<void()> choose;
    std::function<bool(const TQWMBSObject&)> held;
    const char* saved;  // a line of the saved text ("" when the setting is written only when off its default)
    const char* gone;   // a line that must have left it
  } cases[] = {
      {"bounding-box selection", [&] { action("sItemGabarites")->trigger(); },
       [](const TQWMBSObject& m) { return m.FSelectionStyle == ssGabarites; }, "  selectionstyle = gabarites;", ""},
      {"rotation about x", [&] { action("miRotX")->trigger(); },
       [](const TQWMBSObject& m) { return m.fMouseRotationStyle == mrsX; }, "  rotationstyle = x;",
       "  rotationstyle = z;"},
      {"picking back on", [&] { action("btnMousePickMode")->trigger(); },
       [](const TQWMBSObject& m) { return m.fMousePickMode; }, "", "  mousepick=false;"},
      {"background from the colour dialog",
       [&] {
         OnNextModal([](QWidget* d) {
           auto* dialog = qobject_cast<QColorDialog*>(d);
           ASSERT_NE(dialog, nullptr);
           dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
           dialog->accept();
         });
         action("BackColor")->trigger();
       },
       [](const TQWMBSObject& m) { return m.FBackGroundColor == 0x563412; }, "", ""},
      {"grid colour", [&] { v.SetGridColor(0x0000FF); },
       [](const TQWMBSObject& m) { return m.FGridColor == 0x0000FF; }, "", ""},
      {"grid step", [&] { v.SetGridStep(0.75); }, [](const TQWMBSObject& m) { return m.FGridStep == 0.75; },
       "", ""},
      {"axis length", [&] { v.SetAxeLength(3, 1.5); },
       [](const TQWMBSObject& m) { return m.GetAxeLength(3) == 1.5 && m.GetAxeLength(2) == 2.0; }, "", ""},
      {"simplified movements off", [&] { v.SetSimplifiedMovements(false); },
       [](const TQWMBSObject& m) { return !m.fSimplifiedMovements; }, "", "  simplified_movements=true;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w.model->SetModified(false);
    c.choose();
    QApplication::processEvents();
    EXPECT_TRUE(w.model->fModified);
    EXPECT_TRUE(c.held(*w.model));
    const std::string text = w.model->SaveToString();
    if (*c.saved) {
      EXPECT_NE(text.find(c.saved), std::string::npos) << text;
    }
    if (*c.gone) {
      EXPECT_EQ(text.find(c.gone), std::string::npos) << text;
    }
    // read back, the model has the setting (the selection style is not read)
    if (c.saved != std::string("  selectionstyle = gabarites;")) {
      TQWMBSObject again(nullptr);
      ASSERT_TRUE(again.ReadFromString(text));
      EXPECT_TRUE(c.held(again));
    }
    // the same choice again: nothing more to keep
    w.model->SetModified(false);
    c.choose();
    QApplication::processEvents();
    if (std::string(c.what) != "picking back on") {
      EXPECT_FALSE(w.model->fModified);
    }
  }
  // the value the model holds already does not mark it modified
  w.model->SetModified(false);
  v.SetGridColor(w.model->FGridColor);
  v.SetBgColor(w.model->FBackGroundColor);
  v.SetSelectionStyle(w.model->FSelectionStyle);
  EXPECT_FALSE(w.model->fModified);
}

}  // namespace QW_UNIT
}  // namespace qw::test
