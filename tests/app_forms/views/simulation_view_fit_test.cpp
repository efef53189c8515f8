// F9 in the main window's 3D view as a person meets it: zoomed in until the
// model is cut, the key fits the whole model into the view again, in
// simulation mode as in input mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/services.h"
#include "graphics/views/object_view.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/open_form.h"
#include "tests/app_forms/views/app_views_env.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

// the background of the view in these tests
constexpr TColor kFitBackground = 0x205020;

class SimulationViewFit : public ::testing::Test {
 protected:
  TempDir dir{"qwsimwindow"};
  std::unique_ptr<TCadWizardForm> wizard;
  std::vector<std::string> shown;

  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrNo);
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
  }
  void TearDown() override {
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
  }
  QToolButton* Button(const char* name) const { return wizard->findChild<QToolButton*>(name); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // the model of the fixtures' folder opened through the open dialog
  void Open(const std::string& node) {
    const std::string models = dir.path + "/Models";
    if (!fs::exists(models)) fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog(node);
    Click(Button("tbtnOpenMBS"));
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), node);
  }
  TInpAnimationWindow* View() const { return wizard->InputWindow(); }
  // F9 sent to the widget that has the focus
  void PressF9() {
    ASSERT_TRUE(ShowActive(*wizard));
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : wizard.get(), Qt::Key_F9);
    QApplication::processEvents();
  }
};

// what the view shows: the pixels that are not the background, and those of them on its border
struct TShown {
  int model = 0, border = 0;
};
TShown Look(TInpAnimationWindow* view) {
  view->FormPaint();
  const QImage im = view->PaintBox->grabFramebuffer();
  TShown s;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      if (Near(im.pixel(x, y), kFitBackground, 12)) continue;
      ++s.model;
      if (x == 0 || y == 0 || x == im.width() - 1 || y == im.height() - 1) ++s.border;
    }
  return s;
}

// the wheel turned over the view, toward the model
void WheelIn(QWidget* box, int notches) {
  const QPointF at(box->width() / 2.0, box->height() / 2.0);
  for (int i = 0; i < notches; ++i) {
    QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(box, &e);
    QApplication::processEvents();
  }
}

// zoomed in until the model is cut, F9 shows all of it again, in simulation
// mode as in input mode, in the view's first camera and in an isometric one
TEST_F(SimulationViewFit, F9FitsTheWholeModelAsInInputMode) {
  Open("FourBar");
  TInpAnimationWindow* view = View();
  ASSERT_NE(view, nullptr);
  view->GLView->SetBackgroundColor(kFitBackground);
  view->SetGridType(0);
  view->SetAxesVisible(false);
  for (bool simulation : {false, true}) {
    if (simulation) {
      Click(Button("tbtnSimulation"));
      ASSERT_EQ(wizard->fObjectMode, omSimulation);
      ASSERT_EQ(View(), view);
    }
    for (int camera : {0, 7}) {
      SCOPED_TRACE(std::string(simulation ? "simulation" : "input") + " camera " + std::to_string(camera));
      if (camera) view->CameraView(camera);
      PressF9();
      const TShown fitted = Look(view);
      EXPECT_GT(fitted.model, 5000);
      EXPECT_EQ(fitted.border, 0);
      WheelIn(view->PaintBox, 12);
      const TShown zoomed = Look(view);
      EXPECT_GT(zoomed.border, 0) << "the wheel did not bring the model to the border";
      PressF9();
      const TShown again = Look(view);
      EXPECT_EQ(again.border, 0);
      EXPECT_NEAR(again.model, fitted.model, fitted.model / 50);
    }
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test
