// The coordinates window of input mode on a display with OpenGL: a
// coordinate stepped with the mouse held on its button turns its body in the
// 3D view, and undo brings the body back to where it was drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QImage>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <cmath>
#include <memory>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/input_coordinates_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/services.h"
#include "graphics/views/model_window.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/open_form.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "tests/app_forms/views/app_views_env.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

// the centre of the pixels where red stands out (the crank's box), and their count
struct RedBlob {
  // While RedOf scans, x and y hold running sums; they become the mean only at its end, and stay 0
  // if no pixel matched.
  double x = 0, y = 0;
  int n = 0;
};
RedBlob RedOf(const QImage& im) {
  RedBlob b;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QRgb p = im.pixel(x, y);
      // Red must exceed 90 and lead both other channels by more than 60, so greys and white drop
      // out: (200, 120, 100) counts, (255, 200, 0) does not, as 255 is below 260.
      if (qRed(p) > 90 && qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60) {
        b.x += x;
        b.y += y;
        ++b.n;
      }
    }
  // Without a match the division would be 0/0, so callers check n before they use the centre.
  if (b.n) {
    b.x /= b.n;
    b.y /= b.n;
  }
  return b;
}

TEST(AssemblyView, AStepHeldOnItsButtonTurnsTheBodyInTheViewAndUndoTurnsItBack) {
  TempDir dir{"qwassemblyview"};
  const std::string models = dir.path + "/Models";
  fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
  auto wizard = std::make_unique<TCadWizardForm>();
  wizard->resize(1100, 750);
  ASSERT_TRUE(ShowActive(*wizard));
  auto* view = dynamic_cast<TInpAnimationWindow*>(wizard->AllAnimationWindow);
  ASSERT_NE(view, nullptr) << "the centre is no 3D view";
  wizard->Main()->PathName = models;
  // The pick is arranged before the click, because the click is what brings up the dialog.
  qw::test::PickInNextOpenDialog("FourBar");
  QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnOpenMBS"), Qt::LeftButton);
  QApplication::processEvents();
  TQWCADObject* model = wizard->CadObject;
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetName(), "FourBar");
  foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return static_cast<int32_t>(mrYes); };
  // The destructor clears the hook on every way out, including the early return of a failed
  // ASSERT. Being declared after wizard, it runs before the wizard is destroyed.
  struct Quiet {
    ~Quiet() { foundation::Services().MessageBox = nullptr; }
  } quiet;

  // the whole model, fitted, the crank's box red
  view->SetGridType(0);
  view->SetAxesVisible(false);
  // Each shot sets the same camera and fits the view again, so the blob centres of different shots
  // can be compared.
  auto shot = [&] {
    QApplication::processEvents();
    if (!view->fDrawFull) view->Action("tbtnFullSingle")->trigger();
    view->CameraView(5);
    view->tbtnFullViewClick();
    view->FormPaint();
    return RedOf(view->PaintBox->grabFramebuffer());
  };

  // the coordinates tab, the crank's angle marked for stepping, the loops left open
  QTreeWidget* tree = wizard->findChild<QTreeWidget*>("ObjectView");
  QTreeWidgetItem* coords = tree->topLevelItem(0)->child(wizard->TabIndexOfKind(17));
  tree->scrollToItem(coords);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(coords).center());
  QApplication::processEvents();
  auto* grid = wizard->findChild<QTableWidget*>("StringGrid1");
  auto* form = wizard->findChild<TInpAutoCoordForm*>();
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(form, nullptr);
  // The search starts at row 1, so -1 left over means no row matched, and the check for a value
  // above 0 catches it.
  int drive = -1;
  for (int r = 1; r < grid->rowCount(); ++r)
    if (grid->item(r, 4)->text() == "Drive 1a") drive = r;
  ASSERT_GT(drive, 0);
  auto* close = wizard->findChild<QToolButton*>("tbtnCloseChains");
  // A click toggles the button, so it is clicked only when checked.
  if (close->isChecked()) QTest::mouseClick(close, Qt::LeftButton);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(drive, 2)).center());
  auto* joint = static_cast<TJoint*>(model->JointList[0]);
  const double start = joint->GeneralData()->GetCoordValue(0);
  // Orientation and position are copied per body, in list order, to compare with after the undo.
  std::vector<TMatrix3> placed;
  std::vector<TVector3> where;
  for (int32_t i = 0; i < model->BodyList.Count(); ++i) {
    placed.push_back(model->BodyList[i]->Orientation);
    where.push_back(model->BodyList[i]->Position);
  }
  const int32_t records = model->UndoList.Count();
  const RedBlob at = shot();
  ASSERT_GT(at.n, 20) << "the view does not show the crank's box";
  // Press and release are separate, so the button stays down while qWaitFor runs the event loop.
  QTest::mousePress(form->ToolButton3, Qt::LeftButton);
  // The coordinate must fall by 0.5 within 8 seconds; 1e-9 absorbs rounding from summed steps.
  // EXPECT lets the release below happen even after a timeout.
  EXPECT_TRUE(QTest::qWaitFor([&] { return start - joint->GeneralData()->GetCoordValue(0) >= 0.5 - 1e-9; }, 8000));
  QTest::mouseRelease(form->ToolButton3, Qt::LeftButton);
  QApplication::processEvents();
  // However many steps the hold made, it adds a single undo record.
  EXPECT_EQ(model->UndoList.Count(), records + 1);
  // the crank's box stands elsewhere in the view
  const RedBlob moved = shot();
  ASSERT_GT(moved.n, 20);
  // The centre must move more than 5 pixels: a shift of (4, 4) is about 5.66 and passes, (3, 4) is
  // exactly 5 and fails.
  EXPECT_GT(std::hypot(moved.x - at.x, moved.y - at.y), 5.0) << at.x << "," << at.y << " " << moved.x << "," << moved.y;
  // undo: the crank where it was, drawn there again
  wizard->Main()->tbtnUnDoClick(1);
  QApplication::processEvents();
  EXPECT_NEAR(joint->GeneralData()->GetCoordValue(0), start, 1e-12);
  // every body where it stood
  for (int32_t b = 0; b < model->BodyList.Count(); ++b) {
    // The matrix array is indexed from 0, the position's call operator from 1.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(model->BodyList[b]->Orientation.m[i], placed[b].m[i], 1e-12) << b << " " << i;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(model->BodyList[b]->Position(i), where[b](i), 1e-12) << b << " " << i;
  }
  const RedBlob back = shot();
  EXPECT_LT(std::hypot(back.x - at.x, back.y - at.y), 1.0) << back.x << "," << back.y << " " << at.x << "," << at.y << " " << moved.x << "," << moved.y;
  model->SetModified(false);
}

}  // namespace QW_UNIT
}  // namespace qw::test
