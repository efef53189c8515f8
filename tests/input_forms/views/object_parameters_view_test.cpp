// The page of the model as a whole with the input view under Xvfb: the
// characteristic size and the view settings reach the view at once, and a
// point picked in sensor mode through the view becomes a sensor.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QTimer>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "cad/cad_object.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/object_parameters_form.h"
#include "input/forms/qw_wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

// Each test builds this fixture, which copies the FourBar project into a temporary folder, loads
// it and opens the wizard on it with the input view inside. The constructor then clicks the first
// top-level node of the tree, and Form() expects the active page to be the model's own. From there
// control runs both ways: page controls are driven and the view's and model's fields compared, or
// the view's dialog and its OnSelectPoint callback are used and the page or model checked. The
// wizard works on a raw pointer to the model, so the model has to outlive it.
struct ObjectViewWizard {
  TempDir dir{"qwobjview"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  ObjectViewWizard() {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    // The factory is the only place that sets view, which stays null until the wizard calls it. It
    // captures this, so the fixture must stay where it was built.
    wizard = std::make_unique<TQWWizardForm>(nullptr, [this](QWidget* parent) -> QWidget* {
      view = new TInpAnimationWindow(parent);
      return view;
    });
    wizard->resize(900, 600);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
    auto* tree = wizard->findChild<QTreeWidget*>("ObjectView");
    // visualItemRect answers in viewport coordinates, so the click below goes to the viewport and
    // not to the tree itself.
    const QRect r = tree->visualItemRect(tree->topLevelItem(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
  // The wizard goes first because it was given the model's raw pointer; dir, declared first, is
  // destroyed last.
  ~ObjectViewWizard() {
    wizard.reset();
    model.reset();
  }
  // Null when another kind of page is active, so tests assert the result before using it.
  TObjParamForm* Form() const { return dynamic_cast<TObjParamForm*>(wizard->ActiveForm()); }
};

void TypeIntoSpin(QAbstractSpinBox* spin, const char* text) {
  QTest::mouseClick(spin, Qt::LeftButton);
  // With the old text selected the typed digits replace it; Return then commits the value.
  spin->selectAll();
  QTest::keyClicks(spin, text);
  QTest::keyClick(spin, Qt::Key_Return);
  QApplication::processEvents();
}

TEST(ObjectParametersView, TheSizeAndTheViewSettingsReachTheViewAtOnce) {
  ObjectViewWizard w;
  TObjParamForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(w.view, nullptr);
  TypeIntoSpin(f->seObjectSize, "2");
  EXPECT_DOUBLE_EQ(w.view->fCharactSize, 2.0);
  f->SetBackgroundColor(0x00FF00);
  EXPECT_EQ(static_cast<int32_t>(w.view->FBgColor), 0x00FF00);
  f->SetGridColor(0x0000FF);
  EXPECT_EQ(static_cast<int32_t>(w.view->FGridColor), 0x0000FF);
  f->tbAxeSaturation->setValue(40);
  EXPECT_FLOAT_EQ(w.view->FAxeSaturation, 40.0f);
  EXPECT_FLOAT_EQ(w.model->FAxesSaturation, 40.0f);
  // The page takes the threshold in percent and the view holds a fraction: 12 becomes 0.12.
  TypeIntoSpin(f->seSensitivityThreshold, "12");
  EXPECT_DOUBLE_EQ(w.view->SensitivityThreshold, 0.12);
  QRadioButton* sphere = f->rgMouseRStyleItems[3];
  // A radio button reacts only over its indicator and label, so the click lands near the left
  // edge; the centre of a wide button could miss.
  QTest::mouseClick(sphere, Qt::LeftButton, {}, QPoint(8, sphere->height() / 2));
  EXPECT_EQ(w.view->fMouseRotationStyle, mrsSphere);
  QRadioButton* box = f->rgSelectionItems[0];
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  EXPECT_EQ(w.view->FSelectionStyle, ssGabarites);
  EXPECT_EQ(w.model->FSelectionStyle, ssGabarites);
  // Each value checked below differs from the one set above, so the checks prove that this action
  // resets them.
  f->N5->trigger();
  EXPECT_EQ(static_cast<int32_t>(w.view->FBgColor), 16777215);
  EXPECT_EQ(static_cast<int32_t>(w.view->FGridColor), 16448);
  EXPECT_FLOAT_EQ(w.view->FAxeSaturation, 100.0f);
  // the page shows what the view has when it is shown again
  f->ReplaceCurrentData(w.model.get());
  EXPECT_EQ(f->tbAxeSaturation->value(), 100);
}

// a colour chosen in the view's own dialog shows on the model's page at once
TEST(ObjectParametersView, TheViewsBackgroundDialogRefreshesThePage) {
  ObjectViewWizard w;
  TObjParamForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  ASSERT_NE(w.view, nullptr);
  // Cleared so that the flag found set later can only come from the dialog's colour.
  w.model->SetModified(false);
  QAction* back = nullptr;
  for (QAction* a : w.view->PopupMenu->actions())
    if (a->objectName() == "BackColor") back = a;
  ASSERT_NE(back, nullptr);
  // Red 0x12 goes to the low byte, green 0x34 to the middle and blue 0x56 to the high one, which
  // gives 0x563412.
  const QColor chosen(0x12, 0x34, 0x56);
  bool answered = false;
  // Queued before the trigger, which blocks in the dialog's own event loop; the timer fires inside
  // that loop and accepts the dialog.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->setCurrentColor(chosen);
    dialog->accept();
    answered = true;
  });
  back->trigger();
  ASSERT_TRUE(answered);
  // the colour in the page's shape is the model's (red in the low byte)
  const int32_t stored = 0x563412;
  EXPECT_EQ(w.model->FBackGroundColor, stored);
  EXPECT_TRUE(w.model->fModified);
  EXPECT_EQ(f->shBackgroundColor->property("Color").toInt(), stored);
  // the same colour again changes nothing
  w.model->SetModified(false);
  w.view->SetBgColor(static_cast<TColor>(stored));
  EXPECT_FALSE(w.model->fModified);
}

TEST(ObjectParametersView, SensorModeTakesThePointTheViewPicks) {
  ObjectViewWizard w;
  TObjParamForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  f->PageControl1->setCurrentWidget(f->tsSensors);
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  ASSERT_TRUE(static_cast<bool>(w.view->OnSelectPoint));
  TBody* crank = w.model->BodyList[0];
  auto p = std::make_unique<TQW3DPoint>(w.model.get());
  p->SetParent(crank);
  p->SetCoordExpression(1, "lc");
  // The raw pointer is taken before the move below, which leaves p empty.
  TQW3DPoint* raw = p.get();
  crank->Points.Add(std::move(p));
  w.view->OnSelectPoint(raw);
  ASSERT_EQ(w.model->Sensors.Count(), 1);
  // One pick ends the mode, so the button has to be clicked again before the page change can be
  // tried.
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));
  // another page ends the mode
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  EXPECT_TRUE(static_cast<bool>(w.view->OnSelectPoint));
  f->PageControl1->setCurrentWidget(f->tsMain);
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));
}

}  // namespace QW_UNIT
}  // namespace qw::test
