/*
 * Drives the file dialog function and the window capture functions through real Qt widgets and
 * checks the files, clipboard images and names that come out. Dialog answers are queued with
 * OnNextModal before the call that opens the dialog, because that call blocks until the dialog
 * closes. The capture tests paint a widget with known pixels and read them back from the result.
 * Both tests that fill the shared FileDialog service set it back to nullptr at their end, so a
 * later test does not inherit it.
 */
#include "foundation/forms/file_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/window_capture.h"
#include "foundation/messages.h"
#include "tests/common/scoped_global.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "foundation/services.h"

using namespace qw;
using qw::test::GuiApp;

namespace {

// a widget painted in one colour
class Swatch : public QWidget {
 public:
  explicit Swatch(QColor c) : fColour(c) {}

 protected:
  // The fill has to come first, since it covers the whole widget and would wipe out the white
  // mark. The mark lets a test tell where a captured image starts.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fColour);
    p.fillRect(0, 0, 2, 2, Qt::white);  // a mark at the top left
  }

 private:
  QColor fColour;
};

}  // namespace

// The filter label is the text of entry 505 joined with the mask of the call: "Identifier lists"
// and "*.clc" give "Identifier lists (*.clc)". The file on disk has an upper case extension, so
// the returned name shows that the spelling on disk is kept.
TEST(FileDialogs, TheDialogTakesItsFilterFromTheTableAndKeepsTheCase) {
  GuiApp();
  LoadResTable({"505=Identifier lists"});
  InstallFileDialogs();
  test::TempDir dir;
  test::WriteFile(dir.File("Front Axle.CLC"), "x");

  QStringList filters;
  QString suffix, directory;
  bool isOpen = false;
  qw::test::OnNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    // A failed ASSERT leaves only this lambda. The dialog would then stay open until OnNextModal
    // closes it after its timeout.
    ASSERT_TRUE(dlg);
    filters = dlg->nameFilters();
    suffix = dlg->defaultSuffix();
    directory = dlg->directory().absolutePath();
    isOpen = dlg->acceptMode() == QFileDialog::AcceptOpen;
    dlg->selectFile(QString::fromStdString(dir.File("Front Axle.CLC")));
    // QFileDialog makes accept() protected while QDialog has it public, hence the cast; the call
    // is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(dlg)->accept();
  });
  std::string folder = dir.path, name;
  EXPECT_TRUE(FileDialogEx(folder, name, "*.clc", "", "", 0, true));
  EXPECT_EQ(filters, QStringList{"Identifier lists (*.clc)"});
  EXPECT_EQ(suffix, "clc");
  // The dialog's directory is compared in canonical form, but folder must come back exactly as it
  // was passed in.
  EXPECT_EQ(directory.toStdString(), std::filesystem::canonical(dir.path).string());
  EXPECT_TRUE(isOpen);
  EXPECT_EQ(folder, dir.path);
  EXPECT_EQ(name, "Front Axle.CLC");

  // a save dialog cancelled: no name, the folder stays
  qw::test::OnNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
    dlg->reject();
  });
  folder = dir.path;
  // A name is proposed so that the empty string after the cancel shows the call cleared it.
  name = "proposed.clc";
  EXPECT_FALSE(ChooseSaveFile(folder, name, "*.clc"));
  EXPECT_EQ(name, "");
  EXPECT_EQ(folder, dir.path);

  // in batch mode no dialog opens
  {
    test::ScopedGlobal batch(BatchMode, true);
    // No handler is queued here, so a dialog that did open would have nobody to answer it.
    EXPECT_FALSE(FileDialogEx(folder, name, "*.clc", "", "", 0, true));
  }
  foundation::Services().FileDialog = nullptr;
}

TEST(WindowCapture, ControlAndCanvasBitmapsGoToFiles) {
  GuiApp();
  test::TempDir dir;
  Swatch w(Qt::red);
  w.resize(30, 20);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  ASSERT_TRUE(SaveControlBitmap(&w, dir.File("control.bmp")));
  QImage img(QString::fromStdString(dir.File("control.bmp")), "BMP");
  ASSERT_EQ(img.size(), QSize(30, 20));
  // The pixel at (10, 10) lies outside the 2 by 2 mark and the one at (0, 0) inside it, which
  // checks colour and orientation together.
  EXPECT_EQ(img.pixel(10, 10), QColor(Qt::red).rgb());
  EXPECT_EQ(img.pixel(0, 0), QColor(Qt::white).rgb());

  // a rectangle with its right and bottom pixels
  ASSERT_TRUE(SaveCanvasBitmap(&w, QRect(QPoint(1, 1), QPoint(10, 5)), dir.File("part.bmp")));
  img = QImage(QString::fromStdString(dir.File("part.bmp")), "BMP");
  // A QRect made of two points includes both: 10 - 1 + 1 = 10 wide and 5 - 1 + 1 = 5 high. Output
  // pixel (0, 0) is widget pixel (1, 1), the last of the mark, and output (1, 1) is widget (2, 2),
  // already red.
  EXPECT_EQ(img.size(), QSize(10, 5));
  EXPECT_EQ(img.pixel(0, 0), QColor(Qt::white).rgb());
  EXPECT_EQ(img.pixel(1, 1), QColor(Qt::red).rgb());

  // a bitmap as the canvas
  QImage canvas(40, 40, QImage::Format_RGB32);
  canvas.fill(Qt::blue);
  ASSERT_TRUE(SaveCanvasBitmap(canvas, QRect(5, 5, 8, 6), dir.File("bitmap.bmp")));
  img = QImage(QString::fromStdString(dir.File("bitmap.bmp")), "BMP");
  EXPECT_EQ(img.size(), QSize(8, 6));
  EXPECT_EQ(img.pixel(3, 3), QColor(Qt::blue).rgb());

  // a file that cannot be written: false, and nothing is left
  EXPECT_FALSE(SaveControlBitmap(&w, dir.File("missing/x.bmp")));
}

TEST(WindowCapture, WithoutANameTheUserChoosesAndTheChoiceIsRemembered) {
  GuiApp();
  test::TempDir dir;
  test::ScopedGlobal objects(ObjectsFolder, dir.path);
  test::ScopedGlobal name(CurrentObjectName, "Car");
  test::ScopedGlobal bitmap(LastBitmapName, "");
  Swatch w(Qt::green);
  w.resize(10, 10);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

  std::vector<TFileDialogRequest> asked;
  std::string answer = dir.File("Shot One.bmp");
  // Stands in for the dialog and records each request. It reads answer by reference, so clearing
  // that string later turns the same function into a user who cancels.
  foundation::Services().FileDialog = [&](const TFileDialogRequest& rq, std::string& chosen) {
    asked.push_back(rq);
    chosen = answer;
    return !answer.empty();
  };
  ASSERT_TRUE(SaveControlBitmap(&w, ""));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Shot One.bmp")));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].IsOpen);
  EXPECT_EQ(asked[0].Folder, dir.path);
  // With no remembered bitmap name the proposal is built from the objects folder and the current
  // object name.
  EXPECT_EQ(asked[0].FileName, dir.path + "/Car");
  EXPECT_EQ(asked[0].DefaultExt, "bmp");
  EXPECT_EQ(LastBitmapName, "Shot One.bmp");

  // the next time the remembered name is proposed; cancelling saves nothing
  answer.clear();
  EXPECT_FALSE(SaveControlBitmap(&w, ""));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].FileName, "Shot One.bmp");
  foundation::Services().FileDialog = nullptr;
}

TEST(WindowCapture, ClipboardAndScreen) {
  GuiApp();
  Swatch w(Qt::red);
  w.resize(30, 20);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The rectangle starts at (2, 2), just past the white mark, so the copied part is red
  // throughout.
  CopyRectToClipboard(&w, QRect(2, 2, 12, 7));
  QImage clip = QGuiApplication::clipboard()->image();
  EXPECT_EQ(clip.size(), QSize(12, 7));
  EXPECT_EQ(clip.pixel(5, 5), QColor(Qt::red).rgb());

  QImage canvas(20, 20, QImage::Format_RGB32);
  canvas.fill(Qt::blue);
  CopyCanvasToClipboard(canvas, QRect(0, 0, 4, 3));
  clip = QGuiApplication::clipboard()->image();
  EXPECT_EQ(clip.size(), QSize(4, 3));
  EXPECT_EQ(clip.pixel(1, 1), QColor(Qt::blue).rgb());

  // Only the size is checked, as what the screen shows at that place is not under the test's
  // control.
  QImage shot = CaptureScreenRect(QRect(10, 20, 64, 48));
  EXPECT_EQ(shot.size(), QSize(64, 48));
}
