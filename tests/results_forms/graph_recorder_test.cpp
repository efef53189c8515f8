// The copy menu and the recorder of the curve window as a person uses them:
// the menu under the tool bar, the picture in a bitmap file, a recording
// during a run read back by ffmpeg frame for frame; the compact mode, the
// sliding tool panel and the cross-hair timer.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#ifdef QW_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/qw_exception.h"
#include "foundation/services.h"
#include "results/forms/avi_recorder.h"
#include "results/forms/graph_window.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_texts.h"
#include "simulation/run_state.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace graphrec {
namespace {

namespace fs = std::filesystem;
// Drives the curve window's recorder from menu to finished file, and checks its copy menu, compact
// mode, tool panel and cross-hair. In a recording test Options starts the recorder through its
// dialog, RunSteps advances the global SimulationTime and lets the window draw, and SaveAnimation
// turns the collected frame files into an AVI, a GIF or a bitmap series. RunSteps keeps its own
// copies of the pictures for comparison with what is read back. The model name, folder, used names
// and time are process-wide, so the fixture sets them up for a test and resets the time, name and
// folder afterwards.
constexpr TGraphColor kRed = 0x0000FF;

// Collects a command's standard output as bytes; appending by length keeps the zero bytes of raw
// video. If the pipe cannot be opened the loop is skipped and the result is empty. The exit status
// is dropped, so callers judge by the output.
std::string Output(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  char buf[65536];
  size_t k;
  while (p && (k = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, k);
  return out;
}
// The shell returns a non-zero status when the program is not found, which counts as absent.
bool HaveFfmpeg() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// Gives each test its own folder and an empty list of used names. CurrentObjectName and
// ObjectFolderOverride are saved first and put back in TearDown, since they outlive the fixture.
struct GraphRecorderTest : ::testing::Test {
  std::unique_ptr<TQWCurvesGraphs> w;
  fs::path dir;
  test::GuiLogCapture log;
  std::string savedName, savedOverride;
  void SetUp() override {
    test::GuiApp();
    dir = fs::temp_directory_path() /
          ("qw_graphrec_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Files left by an interrupted run would alter the proposed names and the file checks, so the
    // folder starts out empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // the model the recording belongs to lives in dir
    savedName = CurrentObjectName, savedOverride = ObjectFolderOverride;
    CurrentObjectName = "pendulum";
    ObjectFolderOverride = dir.string();
    // With no names used and an empty folder the first proposal is pendulum_1, which Options
    // expects.
    UsedAnimationMasks.clear();
    w = std::make_unique<TQWCurvesGraphs>();
    w->resize(320, 240);
    w->show();
    // Lets the pending show and layout events run before a test reads positions or sizes.
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // The window goes first, while the model name and folder it worked with are still set and its
    // files still exist.
    w.reset();
    SimulationTime = 0;
    CurrentObjectName = savedName, ObjectFolderOverride = savedOverride;
    // The hooks installed by the tests may refer to their local variables, so none may remain
    // after the test.
    foundation::Services().FileDialog = nullptr;
    fs::remove_all(dir);
  }
  template <class T>
  static T* Find(QObject* d, const char* name) {
    auto* x = d->findChild<T*>(name);
    EXPECT_TRUE(x) << name;
    return x;
  }
  // The x range of 2.5 holds the longest run, 20 steps of 0.125, and the y range leaves a margin
  // around a sine of height 1.
  TGraphCurve* Curve() {
    auto* c = new TGraphCurve;
    c->SetColor(kRed);
    w->AddCurve(c);
    w->XAxis->SetRanges(0, 2.5, false);
    w->YAxis->SetRanges(-1.2, 1.2, false);
    return c;
  }
  // the options dialog answered as a person would
  void Options(TAnimationType kind, double step, double slowDown, bool on = true) {
    test::OnNextModal([=](QWidget* d) {
      // Repeated recordings in one window meet this check too, so the window must go on proposing
      // its own name after a save.
      EXPECT_EQ(Find<QLineEdit>(d, "Edit1")->text().toStdString(), "pendulum_1");
      auto* rec = Find<QCheckBox>(d, "chbSaveAnimation");
      // Clicked only when the state differs, since a click on a box that is already right would
      // reverse it.
      if (rec->isChecked() != on) QTest::mouseClick(rec, Qt::LeftButton, {}, QPoint(6, rec->height() / 2));
      EXPECT_EQ(Find<QComboBox>(d, "cbAnimType")->isEnabled(), on);
      // The enumerator serves as the list index, so the entries must stand in the order of
      // TAnimationType. It is set before the visibility checks, which depend on the kind.
      Find<QComboBox>(d, "cbAnimType")->setCurrentIndex(kind);
      // the slow-down and the quality belong to an AVI only
      EXPECT_EQ(Find<QDoubleSpinBox>(d, "seTFactor")->isVisible(), kind == atAVI);
      EXPECT_EQ(Find<QCheckBox>(d, "chkHighQualityAVI")->isVisible(), kind == atAVI);
      Find<QDoubleSpinBox>(d, "RxSpinEdit1")->setValue(step);
      Find<QDoubleSpinBox>(d, "seTFactor")->setValue(slowDown);
      QTest::mouseClick(Find<QPushButton>(d, "btnOK"), Qt::LeftButton);
    });
    // The trigger opens the dialog and returns once the handler has pressed OK, so the recorder is
    // ready when Options ends.
    Find<QMenu>(w.get(), "PopupCopy")->findChild<QAction*>("miAnimation")->trigger();
  }
  // a run: a point every 0.125 of model time, drawn as it comes; the
  // picture at each time a frame is due
  std::vector<QImage> RunSteps(TGraphCurve* c, int n, double step) {
    std::vector<QImage> due;
    // The first frame is due after one step, not at time 0. With n = 20 and a step of 0.25 the
    // time runs to 2.5 and the frames fall at 0.25, 0.5 and so on, ten in total.
    double next = step;
    for (int k = 0; k <= n; k++) {
      // Multiples of 0.125 are exact in binary, as are the steps of 0.25 and 0.5 used here, so the
      // comparison with next has no rounding error.
      SimulationTime = 0.125 * k;
      c->AddPoint(SimulationTime, std::sin(4 * SimulationTime));
      w->AddPoints2Curves();
      if (SimulationTime >= next) {
        // Copied at once, because the next step draws a new picture.
        due.push_back(w->Picture().copy());
        next += step;
      }
    }
    return due;
  }
};

TEST_F(GraphRecorderTest, TheCopyButtonOpensTheMenuUnderTheToolBar) {
  Curve()->AddPoint(1, 0.5);
  // Locking docks the panel, so its button is visible and can be clicked.
  w->SetPanelLocked(true);
  QCoreApplication::processEvents();
  auto* button = Find<QToolButton>(w.get(), "tbCopyToClipboard");
  auto* menu = Find<QMenu>(w.get(), "PopupCopy");
  // Emptied so that an image left from earlier cannot satisfy the final comparison.
  QApplication::clipboard()->clear();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
  QTRY_VERIFY(menu->isVisible());
  QWidget* tools = w->ToolPanel();
  // The menu's corner must meet the panel's lower left corner in screen coordinates, wherever in
  // the button the click landed.
  EXPECT_EQ(menu->pos(), tools->mapToGlobal(QPoint(0, tools->height())));
  // the first entry puts the picture on the clipboard
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  QTRY_VERIFY(!menu->isVisible());
  // QImage equality also compares the pixel format, so the clipboard's image is converted first.
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), w->GetBitmap());
}

TEST_F(GraphRecorderTest, ThePictureInABitmapFileOfTheModelsFolder) {
  Curve()->AddPoint(1, 0.5);
  w->Redraw();
  std::string asked;
  // Stands in for the file dialog: it notes the folder and name proposed, then answers with a path
  // of its own.
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& path) {
    asked = r.Folder + "|" + r.FileName;
    path = (dir / "shot.bmp").string();
    return true;
  };
  w->findChild<QAction*>("miFile")->trigger();
  EXPECT_EQ(asked, dir.string() + "|pendulum");
  QImage img((dir / "shot.bmp").string().c_str());
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.convertToFormat(QImage::Format_RGB32), w->GetBitmap());
  // cancelled: no file
  foundation::Services().FileDialog = [](const TFileDialogRequest&, std::string&) { return false; };
  // The first file is deleted, so its absence after the cancelled dialog proves that nothing was
  // written.
  fs::remove(dir / "shot.bmp");
  w->findChild<QAction*>("miFile")->trigger();
  EXPECT_FALSE(fs::exists(dir / "shot.bmp"));
}

TEST_F(GraphRecorderTest, ARecordingDuringARunBecomesAnAviOfItsPictures) {
  TGraphCurve* c = Curve();
  Options(atAVI, 0.25, 2.0);
  TAvi& avi = w->Avi();
  ASSERT_TRUE(avi.RecOn());
  EXPECT_EQ(avi.FileMask, "pendulum_1");
  std::vector<QImage> due = RunSteps(c, 20, 0.25);
  ASSERT_EQ(due.size(), 10u);
  ASSERT_EQ(avi.BMPNameList.size(), 10u);
  // Copied because saving empties the recorder's list, and the names are needed to check that the
  // files are gone.
  const std::vector<std::string> frames = avi.BMPNameList;
  for (const std::string& f : frames) EXPECT_TRUE(fs::exists(f)) << f;
  w->SaveAnimation();
  EXPECT_FALSE(avi.RecOn());
  EXPECT_TRUE(avi.BMPNameList.empty());
  for (const std::string& f : frames) EXPECT_FALSE(fs::exists(f)) << f;
  const std::string file = (dir / "pendulum_1.avi").string();
  ASSERT_TRUE(fs::exists(file));
  // The checks on the recorder and its files have already run; only reading the video back is
  // skipped.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe is not installed";
  // a frame every 0.25 s of model time, slowed down twice: 2 frames a second
  std::string probe = Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=width,height,nb_read_frames,r_frame_rate -of default=nw=1 '" + file + "'");
  const QSize size = w->PaintBox()->size();
  EXPECT_NE(probe.find("width=" + std::to_string(size.width())), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=2/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=10"), std::string::npos) << probe;
  const std::string raw = Output("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 -");
  const size_t frameBytes = size_t(size.width()) * size_t(size.height()) * 3;
  // Guards the loop below, which reads ten whole frames from this buffer.
  ASSERT_EQ(raw.size(), 10 * frameBytes);
  // every frame is the picture of its time, pixel for pixel
  for (size_t k = 0; k < 10; k++) {
    // The row length is given because these rows are packed, while QImage otherwise expects them
    // aligned to 4 bytes. The image refers to raw without copying, so raw must outlive it.
    QImage decoded(reinterpret_cast<const uchar*>(raw.data() + k * frameBytes), size.width(), size.height(),
                   size.width() * 3, QImage::Format_RGB888);
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), due[k].convertToFormat(QImage::Format_RGB32)) << k;
  }
  // Rules out a recording of one unchanging picture, which would pass the comparison frame by
  // frame.
  EXPECT_NE(due[0], due[9]);
}

#ifdef QW_HAVE_GIFLIB
// A GIF recording read back with giflib's reader: one image per frame due, of
// the window's picture size, each the picture of its time.
TEST_F(GraphRecorderTest, ARecordingDuringARunBecomesAGifOfItsPictures) {
  TGraphCurve* c = Curve();
  Options(atGIF, 0.25, 1.0);
  TAvi& avi = w->Avi();
  ASSERT_TRUE(avi.RecOn());
  // Sixteen steps reach time 2.0, which gives eight frames at a step of 0.25.
  std::vector<QImage> due = RunSteps(c, 16, 0.25);
  ASSERT_EQ(due.size(), 8u);
  const std::vector<std::string> frames = avi.BMPNameList;
  ASSERT_EQ(frames.size(), 8u);
  const size_t logged = log.lines.size();
  w->SaveAnimation();
  EXPECT_EQ(log.lines.size(), logged) << log.lines.back();
  EXPECT_FALSE(avi.RecOn());
  for (const std::string& f : frames) EXPECT_FALSE(fs::exists(f)) << f;
  const std::string file = (dir / "pendulum_1.gif").string();
  ASSERT_TRUE(fs::exists(file));
  int err = 0;
  GifFileType* g = DGifOpenFileName(file.c_str(), &err);
  ASSERT_NE(g, nullptr) << GifErrorString(err);
  // Reads all the images into memory; SavedImages and ImageCount are used only after this has
  // succeeded.
  ASSERT_EQ(DGifSlurp(g), GIF_OK) << GifErrorString(g->Error);
  const QSize size = due[0].size();
  EXPECT_EQ(g->ImageCount, 8);
  EXPECT_EQ(g->SWidth, size.width());
  EXPECT_EQ(g->SHeight, size.height());
  // the red curve of each frame lies where the picture of its time has it
  for (int i = 0; i < std::min(g->ImageCount, 8); ++i) {
    const SavedImage& im = g->SavedImages[i];
    ASSERT_EQ(im.ImageDesc.Width, size.width());
    ASSERT_EQ(im.ImageDesc.Height, size.height());
    // An image's own palette takes precedence over the file's common one, and either may be
    // absent.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
    ASSERT_NE(map, nullptr);
    const QImage pic = due[static_cast<size_t>(i)].convertToFormat(QImage::Format_RGB32);
    int red = 0, same = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        // The raster holds palette indexes row by row, so a pixel's colour takes two lookups.
        const GifColorType col = map->Colors[im.RasterBits[y * size.width() + x]];
        const QRgb p = pic.pixel(x, y);
        // A palette may shift colours a little, so both pictures are sorted into red and not red
        // by the same limits instead of being compared exactly.
        const bool picRed = qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80;
        const bool gifRed = col.Red > 180 && col.Green < 80 && col.Blue < 80;
        red += picRed;
        same += picRed == gifRed;
      }
    // Without enough red in the picture, two empty fields would agree and the next check would
    // prove nothing.
    EXPECT_GT(red, 20) << i;
    // Integer arithmetic: for 300 by 150 pixels more than 44550 of the 45000 must agree.
    EXPECT_GT(same, size.width() * size.height() * 99 / 100) << i;
  }
  DGifCloseFile(g, &err);
  EXPECT_NE(due[0], due[7]);
}
#endif

TEST_F(GraphRecorderTest, ABitmapSeriesAndTheNextDefaultName) {
  TGraphCurve* c = Curve();
  Options(atBMP, 0.5, 1.0);
  // Eight steps end at time 1.0, so frames fall at 0.5 and 1.0 and the series is numbered 1 and 2.
  RunSteps(c, 8, 0.5);
  ASSERT_EQ(w->Avi().BMPNameList.size(), 2u);
  w->SaveAnimation();
  EXPECT_TRUE(fs::exists(dir / "pendulum_1_1.bmp"));
  EXPECT_TRUE(fs::exists(dir / "pendulum_1_2.bmp"));
  EXPECT_FALSE(fs::exists(dir / "pendulum_1_3.bmp"));
  // another window proposes the next free name: pendulum_1 is taken this run
  TQWCurvesGraphs other;
  test::OnNextModal([](QWidget* d) {
    EXPECT_EQ(Find<QLineEdit>(d, "Edit1")->text().toStdString(), "pendulum_2");
    QTest::mouseClick(Find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
  });
  other.findChild<QAction*>("miAnimation")->trigger();
  EXPECT_FALSE(other.Avi().RecOn());
  // so is an AVI of that name in the model's folder
  std::ofstream(dir / "pendulum_7.avi") << "x";
  // Clearing the used names leaves the folder to decide. Numbers 2 to 6 are free there, yet 8 is
  // expected, so the proposal follows the highest number and does not fill gaps.
  UsedAnimationMasks.clear();
  TQWCurvesGraphs third;
  test::OnNextModal([](QWidget* d) {
    EXPECT_EQ(Find<QLineEdit>(d, "Edit1")->text().toStdString(), "pendulum_8");
    QTest::mouseClick(Find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
  });
  third.findChild<QAction*>("miAnimation")->trigger();
}

TEST_F(GraphRecorderTest, AnAviThatCannotBeWrittenKeepsTheRecording) {
  TGraphCurve* c = Curve();
  Options(atAVI, 0.25, 1.0);
  RunSteps(c, 4, 0.25);
  const std::vector<std::string> frames = w->Avi().BMPNameList;
  ASSERT_EQ(frames.size(), 2u);
  // the model's folder has gone: the error is raised, nothing is lost
  ObjectFolderOverride = (dir / "gone").string();
  EXPECT_THROW(w->SaveAnimation(), EQWError);
  // A failed save must leave the recorder on with its list and frame files intact, because the
  // second SaveAnimation works from them.
  EXPECT_TRUE(w->Avi().RecOn());
  EXPECT_EQ(w->Avi().BMPNameList, frames);
  for (const std::string& f : frames) EXPECT_TRUE(fs::exists(f)) << f;
  // once it is back, the same frames are written
  fs::create_directories(dir / "gone");
  w->SaveAnimation();
  EXPECT_TRUE(fs::exists(dir / "gone" / "pendulum_1.avi"));
  for (const std::string& f : frames) EXPECT_FALSE(fs::exists(f)) << f;

  // a bitmap series likewise
  SimulationTime = 0;  // the next run
  Options(atBMP, 0.25, 1.0);
  // Two steps end at 0.25, so exactly one frame is due.
  RunSteps(c, 2, 0.25);
  ASSERT_EQ(w->Avi().BMPNameList.size(), 1u);
  ObjectFolderOverride = (dir / "gone too").string();
  // Bitmaps are written by a different route from the AVI, so the same promise is tested again
  // with another missing folder.
  EXPECT_THROW(w->SaveAnimation(), EQWError);
  EXPECT_TRUE(fs::exists(w->Avi().BMPNameList.at(0)));
  fs::create_directories(dir / "gone too");
  w->SaveAnimation();
  EXPECT_TRUE(fs::exists(dir / "gone too" / "pendulum_1_1.bmp"));

  // and a GIF
  SimulationTime = 0;
  Options(atGIF, 0.25, 1.0);
  RunSteps(c, 4, 0.25);
  const std::vector<std::string> gifFrames = w->Avi().BMPNameList;
  ASSERT_EQ(gifFrames.size(), 2u);
  ObjectFolderOverride = (dir / "gone gif").string();
  EXPECT_THROW(w->SaveAnimation(), EQWError);
  EXPECT_TRUE(w->Avi().RecOn());
  EXPECT_EQ(w->Avi().BMPNameList, gifFrames);
  for (const std::string& f : gifFrames) EXPECT_TRUE(fs::exists(f)) << f;
  fs::create_directories(dir / "gone gif");
  w->SaveAnimation();
  EXPECT_TRUE(fs::exists(dir / "gone gif" / "pendulum_1.gif"));
  for (const std::string& f : gifFrames) EXPECT_FALSE(fs::exists(f)) << f;
}

TEST_F(GraphRecorderTest, RecordersDoNotShareFrameFiles) {
  // recorder 1 frame 12 and recorder 11 frame 2 would both be "112.bmp"
  std::vector<std::unique_ptr<TAvi>> r;
  // The twelve recorders are kept alive together, so their names must differ at the same moment.
  for (int i = 0; i < 12; i++) r.push_back(std::make_unique<TAvi>());
  std::set<std::string> names;
  // An insertion reports false for a name already in the set, so one collision among the 156 names
  // fails and is printed.
  for (auto& a : r)
    for (int k = 0; k < 13; k++) EXPECT_TRUE(names.insert(a->FrameName(k)).second) << a->FrameName(k);
}

TEST_F(GraphRecorderTest, CompactModeCaptionsAndPanels) {
  auto* p2 = Find<QLabel>(w.get(), "StatusPanel2");
  ASSERT_TRUE(p2->isVisible());
  // The captions and status panels must change on the open window at once, with no reopening.
  w->SetStrovaMode(true);
  EXPECT_EQ(w->windowTitle(), "Plots");
  EXPECT_EQ(Find<QToolButton>(w.get(), "tbFrameSelect")->toolTip(), "Zoom with frame");
  EXPECT_EQ(Find<QToolButton>(w.get(), "tbCopyToClipboard")->toolTip(), "Copy to clipboard");
  EXPECT_EQ(Find<QToolButton>(w.get(), "tbLocked")->toolTip(), "Fix tool panel");
  EXPECT_FALSE(p2->isVisible());
  EXPECT_FALSE(Find<QLabel>(w.get(), "StatusPanel3")->isVisible());
  // a copy of the settings takes the mode
  TQWCurvesGraphs copy;
  // A child of a hidden window is not visible either way; the copy is shown here and then takes
  // the mode while open.
  copy.show();
  copy.AssignGr(w.get(), false);
  EXPECT_TRUE(copy.StrovaMode());
  EXPECT_EQ(copy.windowTitle(), "Plots");
  w->SetStrovaMode(false);
  EXPECT_TRUE(p2->isVisible());
  // the dialogs follow the window
  test::OnNextModal([](QWidget* d) {
    EXPECT_TRUE(Find<QWidget>(d, "pAbscissa")->isVisible());
    EXPECT_TRUE(Find<QPushButton>(d, "btnSetDefaultSettings")->isVisible());
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  w->ShowSettings();
  // The mode is switched between two openings, so the second dialog must take it from the window
  // when it opens.
  w->SetStrovaMode(true);
  test::OnNextModal([](QWidget* d) {
    EXPECT_FALSE(Find<QWidget>(d, "pAbscissa")->isVisible());
    EXPECT_FALSE(Find<QPushButton>(d, "btnSetDefaultSettings")->isVisible());
    auto* fixed = Find<QCheckBox>(d, "chkFixedRegion");
    EXPECT_EQ(fixed->text(), "Do not change area automatically");
    EXPECT_EQ(fixed->toolTip(), "");
    EXPECT_EQ(Find<QCheckBox>(d, "cbGrid")->toolTip(), "Grid visible/invisible");
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  w->ShowSettings();
  TGraphCurve* c = Curve();
  test::OnNextModal([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Variable");
    EXPECT_EQ(Find<QCheckBox>(d, "chkSolidMarker")->text(), "Fill marker");
    EXPECT_EQ(Find<QComboBox>(d, "cbLineStyle")->itemText(3), "DashDot");
    QTest::mouseClick(Find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
  });
  w->ModifyCurve(c);
}

TEST_F(GraphRecorderTest, TheToolPanelSlidesOverTheFieldAndGoesAway) {
  auto* strip = Find<QWidget>(w.get(), "PanelSencetive");
  QWidget* tools = w->ToolPanel();
  const QRect field = w->PaintBox()->geometry();
  ASSERT_FALSE(tools->isVisible());
  // Sending a move event does not move the real pointer, so the pointer is placed too; otherwise
  // code that asks for its position would get another place.
  QCursor::setPos(strip->mapToGlobal(QPoint(50, 2)));
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 2), strip->mapToGlobal(QPointF(50, 2)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // The event is delivered directly and handled before the call returns, so the panel can be
  // checked on the next line.
  QApplication::sendEvent(strip, &move);
  ASSERT_TRUE(tools->isVisible());
  // slid down in steps of 5 from above the window; it covers the field, which keeps its size
  EXPECT_EQ(tools->y(), -tools->height() + 5 * (tools->height() / 5));
  EXPECT_EQ(tools->x(), 2);
  EXPECT_EQ(w->PaintBox()->geometry(), field);
  // the mouse on the panel keeps it; away from it the pull-up timer hides it
  QCursor::setPos(tools->mapToGlobal(QPoint(10, 5)));
  // A fixed wait is used because the check is that nothing happens; there is no change to poll
  // for.
  QTest::qWait(450);
  EXPECT_TRUE(tools->isVisible());
  QCursor::setPos(w->PaintBox()->mapToGlobal(QPoint(100, 150)));
  QTRY_VERIFY_WITH_TIMEOUT(!tools->isVisible(), 1000);
  // locked: docked at the top, the field makes room
  w->SetPanelLocked(true);
  // The layout makes room for the docked panel when events are processed, so the field's height is
  // read after this.
  QCoreApplication::processEvents();
  EXPECT_TRUE(tools->isVisible());
  EXPECT_LT(w->PaintBox()->height(), field.height());
  // The pointer is still over the field, where an unlocked panel was hidden, so this wait shows
  // that locking stops that.
  QTest::qWait(300);
  EXPECT_TRUE(tools->isVisible());

  // the variable window keeps its list beside the plot: the panel goes over
  // the plot's pane only, and docks there above the field
  TQWVarGraphs vw;
  vw.resize(600, 400);
  vw.show();
  QCoreApplication::processEvents();
  auto* vstrip = Find<QWidget>(&vw, "PanelSencetive");
  auto* list = Find<QWidget>(&vw, "PanelList");
  const QRect listAt = list->geometry();
  QMouseEvent vmove(QEvent::MouseMove, QPointF(20, 2), vstrip->mapToGlobal(QPointF(20, 2)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCursor::setPos(vstrip->mapToGlobal(QPoint(20, 2)));
  QApplication::sendEvent(vstrip, &vmove);
  ASSERT_TRUE(vw.ToolPanel()->isVisible());
  // Sharing the strip's parent confines the panel to the plot's pane, so it cannot cover the list.
  EXPECT_EQ(vw.ToolPanel()->parentWidget(), vstrip->parentWidget());
  EXPECT_EQ(vw.ToolPanel()->width(), vstrip->parentWidget()->width() - 2);
  vw.SetPanelLocked(true);
  QCoreApplication::processEvents();
  // Docking may change the panel's parent: it must now stand beside the field in one container, or
  // the positions compared next would not share an origin.
  EXPECT_EQ(vw.ToolPanel()->parentWidget(), vw.PaintBox()->parentWidget());
  EXPECT_LE(vw.ToolPanel()->geometry().bottom(), vw.PaintBox()->geometry().top());
  EXPECT_EQ(list->geometry(), listAt);
}

TEST_F(GraphRecorderTest, TheCrossHairGoesOnceTheMouseHasLeft) {
  w->Redraw();
  TGraphPaintBox* pb = w->PaintBox();
  const QPoint at(150, 100);
  // Both the pointer and the move event are needed: the event draws the cross, and the pointer's
  // position decides whether it stays.
  QCursor::setPos(pb->mapToGlobal(at));
  QTest::mouseMove(pb, at);
  QCoreApplication::processEvents();
  // the XOR cross turns the white field black along its lines
  auto crossDrawn = [&] { return pb->grab().toImage().pixel(at.x() + 40, at.y()) == qRgb(0, 0, 0); };
  // The probe reads the pixel at (190, 100), 40 to the right of the mouse on the cross's
  // horizontal line and clear of its centre.
  ASSERT_TRUE(crossDrawn());
  QTest::qWait(250);
  EXPECT_TRUE(crossDrawn());  // the mouse is still there
  // This point is outside the field and no move event is sent with it, so the cross has to go by
  // the timer's own check.
  QCursor::setPos(pb->mapToGlobal(QPoint(-30, -30)));
  QTRY_VERIFY_WITH_TIMEOUT(!crossDrawn(), 1000);
}

}  // namespace
}  // namespace graphrec
}  // namespace qw
