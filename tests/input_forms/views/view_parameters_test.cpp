// The view stored with a model: a wizard with a view opens the model with the
// stored camera, and saving writes the view as it is then, in a form that
// reads back to the same numbers.
#include <gtest/gtest.h>

#include <QApplication>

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
  explicit StoredViewWizard(bool stored) {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    if (stored) {
      std::string text = ReadFile(folder + "/input.dat");
      text.insert(text.find("with const;"), kStoredView);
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

}  // namespace QW_UNIT
}  // namespace qw::test
