// The main window on a display with OpenGL: the centre holds the input 3D
// view of the open model, and Save As writes "object.bmp" drawn from that
// view (its look, the whole model) at the picture's own size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "app/core/program_start.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/shell_dialogs.h"
#include "cad/cad_object.h"
#include "foundation/forms/screen_cursors.h"
#include "foundation/services.h"
#include "graphics/animwindow_block.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/bar.h"
#include "graphics/views/model_window.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/open_form.h"
#include "model/bodies/body.h"
#include "tests/app_forms/views/app_views_env.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

// colours as the model stores them (0x00BBGGRR)
constexpr TColor kDarkGreen = 0x205020;

// pixels where red stands out: the crank's box, lit or not
int Reddish(const QImage& im) {
  int n = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x) {
      const QRgb p = im.pixel(x, y);
      n += qRed(p) > 90 && qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60;
    }
  return n;
}

TEST(MainWindowView, SaveAsDrawsThePictureFromTheWindowsThreeDView) {
  TempDir dir{"qwmainview"};
  const std::string models = dir.path + "/Models";
  fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
  auto wizard = std::make_unique<TCadWizardForm>();
  wizard->resize(1100, 750);
  ASSERT_TRUE(ShowActive(*wizard));
  auto* view = dynamic_cast<TInpAnimationWindow*>(wizard->AllAnimationWindow);
  ASSERT_NE(view, nullptr) << "the centre is no 3D view";

  // the four-bar model through the open-model dialog
  wizard->Main()->PathName = models;
  qw::test::PickInNextOpenDialog("FourBar");
  QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnOpenMBS"), Qt::LeftButton);
  QApplication::processEvents();
  TQWCADObject* model = wizard->CadObject;
  ASSERT_EQ(model->GetName(), "FourBar");
  EXPECT_EQ(view->fQWSimpleObject, model);

  // the fixture's boxes on the bodies, the crank's red; the README's picture:
  // the window with the crank chosen
  ASSERT_EQ(model->GOList.Count(), 3);
  ASSERT_GE(model->BodyList[0]->fGoIndex, 0);
  QTreeWidget* tree = wizard->findChild<QTreeWidget*>("ObjectView");
  auto crank = tree->findItems("Crank", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_FALSE(crank.isEmpty());
  tree->scrollToItem(crank[0]);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(crank[0]).center());
  QApplication::processEvents();
  // the whole model with the crank highlighted, in the view stored with the model
  if (!view->fDrawFull) view->Action("tbtnFullSingle")->trigger();
  ASSERT_TRUE(view->fDrawFull);
  QApplication::processEvents();
  view->FormPaint();
  fs::create_directories(std::string(QW_BUILD_FOLDER) + "/screenshots");
  EXPECT_TRUE(wizard->grab().save(QString(QW_BUILD_FOLDER) + "/screenshots/main_window_view.png"));
  // a dark green background, the view fitted to the model
  view->GLView->SetBackgroundColor(kDarkGreen);
  view->SetGridType(0);
  view->SetAxesVisible(false);
  view->SetCharactSize(1.0);
  view->CameraView(5);
  view->tbtnFullViewClick();
  view->FormPaint();
  const QImage shown = view->PaintBox->grabFramebuffer();
  ASSERT_GT(Reddish(shown), 0) << "the window does not show the crank's box";

  // Save As into a new folder: the picture is the view's drawing at its own size
  const fs::path target = fs::path(dir.path) / "Saved" / "Linkage";
  foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return static_cast<int32_t>(mrYes); };
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TSaveAsForm*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->DirectoryEdit1->setText(QString::fromStdString(target.string()));
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnSaveAs"), Qt::LeftButton);
  QApplication::processEvents();
  foundation::Services().MessageBox = nullptr;
  ASSERT_TRUE(fs::is_regular_file(target / "object.bmp"));
  QImage picture(QString::fromStdString((target / "object.bmp").string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), TSaveAnimationWindow::kPictureWidth);
  EXPECT_EQ(picture.height(), TSaveAnimationWindow::kPictureHeight);
  // the view's background in the corners, the crank's box inside
  for (QPoint p : {QPoint(0, 0), QPoint(picture.width() - 1, 0), QPoint(0, picture.height() - 1),
                   QPoint(picture.width() - 1, picture.height() - 1)})
    EXPECT_TRUE(Near(picture.pixel(p), kDarkGreen, 12)) << p.x() << "," << p.y();
  EXPECT_GT(Reddish(picture), 20);
  // the view's mouse operations show the program's own cursors
  struct Operation {
    TMouseOperation op;
    int32_t cursor;
  };
  for (const Operation o : {Operation{moShift, 1009}, Operation{moRotate, 1010}, Operation{moZoomInOut, 1011}}) {
    SCOPED_TRACE(o.cursor);
    view->SetMouseOperation(o.op);
    QCursor own;
    ASSERT_TRUE(ScreenCursor(o.cursor, own));
    EXPECT_EQ(view->PaintBox->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(view->PaintBox->cursor().pixmap().toImage(), own.pixmap().toImage());
  }
  view->SetMouseOperation(moNone);
  // F4 in a run stops it, whether the key reaches the window or the view's
  // whole/single button takes it
  wizard->RunMode = true;
  QTest::keyClick(wizard.get(), Qt::Key_F4);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(wizard->StopMode);
  wizard->StopMode = false;
  QAction* full = view->Action("tbtnFullSingle");
  ASSERT_NE(full, nullptr);
  const bool whole = view->fDrawFull;
  wizard->RunMode = true;
  full->trigger();
  EXPECT_NE(view->fDrawFull, whole);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(wizard->StopMode);
  wizard->StopMode = false;
  full->trigger();
  EXPECT_EQ(view->fDrawFull, whole);
  EXPECT_FALSE(wizard->StopMode);
  // the picture is not a copy of the window's screen: it has no tool bar or status bar
  EXPECT_NE(picture.size(), view->size());
  // the view stored with the model still follows the window's view
  auto* block = dynamic_cast<TAWindowBlock*>(model->AWindowBlock.get());
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->OnBeforeSave);
  view->GLView->SetBackgroundColor(0x102030);
  block->OnBeforeSave(*block);
  EXPECT_EQ(block->BgColor, 0x102030);
  // no window of the picture stays behind
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TSaveAnimationWindow*>(w), nullptr);
  wizard.reset();
}

}  // namespace
}  // namespace qw::test
