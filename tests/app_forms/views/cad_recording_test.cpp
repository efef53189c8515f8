// Recording a run in the CAD animation window, driven as a person drives it
// under Xvfb: a pendulum with a box on its body opened through the open
// dialog, switched to simulation, recording switched on in the copy menu's
// animation dialog, run to its end and stopped; the save dialog names the
// result. The AVI is read by ffprobe and ffmpeg, the GIF by giflib's reader;
// the frames are the window's images at the times the copy step gives.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#ifdef QW_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_animation_window.h"
#include "app/forms/cad_vector_form.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/file_dialogs.h"
#include "foundation/messages.h"
#include "modeltext/error_code_messages.h"
#include "foundation/services.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/open_form.h"
#include "input/forms/window_list.h"
#include "integration/services.h"
#include "model/bodies/body.h"
#include "model/two_body_element.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/app_forms/views/app_views_env.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/common/pointer_move.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000;

std::string Output(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  char buf[65536];
  size_t k;
  while (p && (k = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, k);
  return out;
}
bool HaveFfmpeg() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// every message is kept; questions get the queued answers
struct Boxes {
  std::vector<std::string> shown;
  std::deque<int32_t> answers;
  Boxes() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      if (answers.empty()) return static_cast<int32_t>(mrOk);
      const int32_t a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  ~Boxes() { foundation::Services().MessageBox = nullptr; }
};

void Later(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }
void WhenTrue(std::function<bool()> cond, std::function<void()> step) {
  Later(1, [cond, step] {
    if (cond())
      step();
    else
      WhenTrue(cond, step);
  });
}

// output interval, end time, copy step of the recordings below
constexpr double kInterval = 0.02, kEnd = 0.38, kStep = 0.047;

// the outputs at which a frame is due: one once the model time reaches the
// last frame's time plus a copy step, that time then going on by one step
std::vector<int> DueOutputs() {
  std::vector<int> due;
  double start = 0;
  for (int j = 1; j * kInterval < kEnd + 1e-9; ++j)
    if (start + kStep <= j * kInterval) {
      start += kStep;
      due.push_back(j);
    }
  return due;
}

// a pendulum about z (m 1, centre 0.5 along x) with a red box on its body,
// saved by the program, opened through the window and switched to simulation
struct RecordedPendulum {
  GuiLogCapture log;
  Boxes boxes;
  TempDir dir{"qwcadrec"};
  std::string models;
  std::unique_ptr<TCadWizardForm> wizard;
  TCadAnimationWindow* view = nullptr;
  // the view's image at each output of the run, by output number
  std::map<int, QImage> images;

  // Spring: a force of no strength from the base at (0, 0.4) to the body at
  // (0.4, 0) along its x, drawn as a thin blue rod
  // Extra: statements added to the model text before its end
  explicit RecordedPendulum(bool Spring = false, const std::string& Extra = std::string()) {
    models = dir.path + "/Models";
    fs::create_directories(models + "/Swing");
    {
      const std::string text =
          "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
          "with body1; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.1; rcx=0.5; rcy=0; rcz=0; "
          "\r\n"
          "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \r\n"
          "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\n" +
          std::string(Spring ? "with bfrc; name=\"S\"; bd1=\"Base0\"; bd2=\"B\"; \r\n"
                               "  ro1x=0; ro1y=0.4; ro1z=0; ro2x=0.4; ro2y=0; ro2z=0; \r\n"
                               "  with scalarforce; name=\"S\"; type=expression; \r\n  f=0; \r\n"
                             : "") +
          Extra + "with end;\r\n";
      TQWCADObject m(nullptr);
      EXPECT_TRUE(m.ReadFromString(text));
      auto go = std::make_unique<TGraphicObject>(&m);
      TGraphicObject& ref = *go;
      go->SetName("Image1");
      m.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
      auto e = std::make_unique<TGraphicElement>(&m);
      e->SetGrElementType(ge::BAR);
      e->FGrObjectOwner = &ref;
      ColorToGLColor(e->Material.Diffuse, kRed);
      ColorToGLColor(e->Material.Emission, kRed);
      ColorToGLColor(e->Material.Specular, 0);
      ColorToGLColor(e->Material.Ambient, 0);
      e->Inp<IBarRec>()->box = CoorStr{{"0.4", "0.1", "0.1"}};
      ref.GEList.Add(std::move(e));
      ref.Refresh();
      m.BodyList[0]->fGoIndex = 0;
      if (Spring) {
        EXPECT_EQ(m.BFrcList.Count(), 1);
        auto rod = std::make_unique<TGraphicObject>(&m);
        TGraphicObject& r = *rod;
        rod->SetName("Image2");
        m.GOList.Add(std::unique_ptr<TCustomGraphicObject>(rod.release()));
        auto b = std::make_unique<TGraphicElement>(&m);
        b->SetGrElementType(ge::BAR);
        b->FGrObjectOwner = &r;
        ColorToGLColor(b->Material.Diffuse, kBlue);
        ColorToGLColor(b->Material.Emission, kBlue);
        ColorToGLColor(b->Material.Specular, 0);
        ColorToGLColor(b->Material.Ambient, 0);
        b->Inp<IBarRec>()->box = CoorStr{{"0.02", "0.02", "1"}};
        r.GEList.Add(std::move(b));
        r.Refresh();
        if (auto* s = m.BFrcList.Count() == 1 ? dynamic_cast<TBiLinkElement*>(m.BFrcList[0]) : nullptr) s->fGoIndex = 1;
      }
      m.SetDataPath(models + "/Swing/input.qwd");
      m.cTSimulation = kEnd;
      m.cTInterval = kInterval;
      m.cIntError = 1e-6;
      m.XInitial = {-0.6};
      m.VInitial = {0.0};
      EXPECT_TRUE(m.SaveAsCad(m.GetModelFile()));
      EXPECT_TRUE(m.SaveToFile(""));
    }
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(900, 700);
    EXPECT_TRUE(ShowActive(*wizard));
    view = wizard->CadAnimationWindow();
    if (!view) return;
    wizard->Main()->PathName = models;
    OnNextModal([](QWidget* w) {
      auto* dialog = qobject_cast<TOpenForm*>(w);
      ASSERT_NE(dialog, nullptr);
      auto hits = dialog->tvObjects->findItems("Swing", Qt::MatchExactly | Qt::MatchRecursive);
      ASSERT_FALSE(hits.isEmpty());
      QTest::mouseClick(dialog->tvObjects->viewport(), Qt::LeftButton, {},
                        dialog->tvObjects->visualItemRect(hits[0]).center());
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnOpenMBS"), Qt::LeftButton);
    QApplication::processEvents();
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnSimulation"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0]);
    view->SetGridType(0);
    view->SetAxesVisible(false);
    view->SetCharactSize(1.0);
    view->CameraView(5);
    view->FormResize();
    // at every output the test looks at the window as the run has drawn it
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code != 50 || !view) return;
      view->FormPaint();
      images[static_cast<int>(std::lround(CurrentTime / kInterval))] = view->PaintBox->grabFramebuffer();
    };
  }
  ~RecordedPendulum() {
    integration::Services().RunEventListener = nullptr;
    foundation::Services().FileDialog = nullptr;
    if (wizard && wizard->fObjectMode == omSimulation)
      QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnToInputMode"), Qt::LeftButton);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
  }

  // the animation dialog of the copy menu answered as a person would
  void Options(TAnimationType kind, double step, double slowDown, const std::string& mask) {
    OnNextModal([=](QWidget* d) {
      auto* rec = d->findChild<QCheckBox*>("chbSaveAnimation");
      ASSERT_NE(rec, nullptr);
      if (!rec->isChecked()) QTest::mouseClick(rec, Qt::LeftButton, {}, QPoint(6, rec->height() / 2));
      d->findChild<QComboBox*>("cbAnimType")->setCurrentIndex(kind);
      d->findChild<QDoubleSpinBox*>("RxSpinEdit1")->setValue(step);
      if (kind == atAVI) d->findChild<QDoubleSpinBox*>("seTFactor")->setValue(slowDown);
      auto* mk = d->findChild<QLineEdit*>("Edit1");
      mk->selectAll();
      QTest::keyClicks(mk, QString::fromStdString(mask));
      QTest::mouseClick(d->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    ASSERT_NE(view->PopupCopy, nullptr);
    QAction* item = view->PopupCopy->findChild<QAction*>("miAnimation");
    ASSERT_NE(item, nullptr);
    item->trigger();
  }

  // a run to its end, paused there: the recorded frames are listed, then Stop
  // ends the run and the recording is saved
  std::vector<std::string> RunAndStop() {
    images.clear();
    std::vector<std::string> frames;
    WhenTrue([this] { return wizard->PauseMode && wizard->OutOfSimulation; }, [this, &frames] {
      frames = view->BMPNameList;
      QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnStop"), Qt::LeftButton);
    });
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
    QApplication::processEvents();
    return frames;
  }
};

QImage Rgb(const QImage& im) { return im.convertToFormat(QImage::Format_RGB888); }

TEST(CadRecording, ARunIsRecordedAsAnAviAGifAndABitmapSeriesOfTheWindowsImages) {
  RecordedPendulum f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  const std::vector<int> due = DueOutputs();
  // the copy step is longer than the interval: a frame each step, 8 in 0.38 s
  ASSERT_EQ(due.size(), 8u);
  EXPECT_EQ(due.front(), 3);   // 0.06 >= 0.047
  EXPECT_EQ(due.back(), 19);   // 0.38 >= 8 * 0.047
  const std::string out = f.dir.path + "/out";
  fs::create_directories(out);
  std::string asked;
  // a dialog that gives the proposed name its default extension
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& path) {
    asked = r.FileName;
    path = out + "/" + r.FileName + "." + r.DefaultExt;
    return true;
  };
  const QSize size = f.view->PaintBox->size() * f.view->PaintBox->devicePixelRatio();

  {
    SCOPED_TRACE("AVI");
    // an old file of that name is replaced once the save is confirmed
    {
      std::FILE* old = std::fopen((out + "/swingavi.avi").c_str(), "w");
      ASSERT_NE(old, nullptr);
      std::fputs("not a video", old);
      std::fclose(old);
    }
    f.boxes.answers = {mrYes};
    f.Options(atAVI, kStep, 2.0, "swingavi");
    ASSERT_TRUE(f.view->AnimEnabled);
    const std::vector<std::string> frames = f.RunAndStop();
    ASSERT_EQ(frames.size(), due.size());
    EXPECT_EQ(asked, "swingavi");
    // the temporary frames are gone, the recording is over
    for (const std::string& n : frames) EXPECT_FALSE(fs::exists(n)) << n;
    EXPECT_FALSE(f.view->AnimEnabled);
    EXPECT_TRUE(f.view->BMPNameList.empty());
    const std::string file = out + "/swingavi.avi";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + ".avi"));
    ASSERT_TRUE(HaveFfmpeg()) << "ffmpeg is installed by scripts/install-deps";
    const std::string probe = Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=width,height,nb_read_frames,r_frame_rate -of default=nw=1 '" +
                                     file + "'");
    EXPECT_NE(probe.find("width=" + std::to_string(size.width()) + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=" + std::to_string(size.height()) + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=8\n"), std::string::npos) << probe;
    // a frame every 0.047 s of model time, slowed down twice: 94 ms a frame
    const size_t at = probe.find("r_frame_rate=");
    ASSERT_NE(at, std::string::npos) << probe;
    double num = 0, den = 0;
    ASSERT_EQ(std::sscanf(probe.c_str() + at, "r_frame_rate=%lf/%lf", &num, &den), 2) << probe;
    EXPECT_NEAR(num / den, 1000.0 / 94.0, 1e-9) << probe;
    const std::string raw = Output("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 -");
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 3;
    ASSERT_EQ(raw.size(), due.size() * bytes);
    // the first and the last frame are the window's images at their outputs
    for (size_t k : {size_t(0), due.size() - 1}) {
      ASSERT_TRUE(f.images.count(due[k])) << due[k];
      const QImage decoded(reinterpret_cast<const uchar*>(raw.data() + k * bytes), size.width(), size.height(),
                           size.width() * 3, QImage::Format_RGB888);
      EXPECT_EQ(decoded, Rgb(f.images[due[k]])) << "frame " << k;
    }
    // the pendulum swung: the frames differ
    EXPECT_NE(f.images[due.front()], f.images[due.back()]);
  }
#ifdef QW_HAVE_GIFLIB
  {
    SCOPED_TRACE("GIF");
    f.Options(atGIF, kStep, 1.0, "swinggif");
    const std::vector<std::string> frames = f.RunAndStop();
    ASSERT_EQ(frames.size(), due.size());
    for (const std::string& n : frames) EXPECT_FALSE(fs::exists(n)) << n;
    const std::string file = out + "/swinggif.gif";
    ASSERT_TRUE(fs::exists(file));
    int err = 0;
    GifFileType* g = DGifOpenFileName(file.c_str(), &err);
    ASSERT_NE(g, nullptr) << GifErrorString(err);
    ASSERT_EQ(DGifSlurp(g), GIF_OK) << GifErrorString(g->Error);
    EXPECT_EQ(g->ImageCount, 8);
    EXPECT_EQ(g->SWidth, size.width());
    EXPECT_EQ(g->SHeight, size.height());
    for (int i = 0; i < g->ImageCount; ++i) {
      EXPECT_EQ(g->SavedImages[i].ImageDesc.Width, size.width());
      EXPECT_EQ(g->SavedImages[i].ImageDesc.Height, size.height());
    }
    // the last frame's red box is where the window showed it at the end
    const SavedImage& last = g->SavedImages[g->ImageCount - 1];
    const ColorMapObject* map = last.ImageDesc.ColorMap ? last.ImageDesc.ColorMap : g->SColorMap;
    ASSERT_NE(map, nullptr);
    const QImage shown = f.images[due.back()];
    int same = 0, red = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const GifColorType c = map->Colors[last.RasterBits[y * size.width() + x]];
        const bool gifRed = c.Red > 180 && c.Green < 80 && c.Blue < 80;
        const bool shownRed = Near(shown.pixel(x, y), kRed, 60);
        red += shownRed;
        same += gifRed == shownRed;
      }
    EXPECT_GT(red, 100);
    EXPECT_GT(same, size.width() * size.height() * 99 / 100);
    DGifCloseFile(g, &err);
  }
#endif
  {
    SCOPED_TRACE("bitmap series");
    f.Options(atBMP, kStep, 1.0, "swingbmp");
    const std::vector<std::string> frames = f.RunAndStop();
    ASSERT_EQ(frames.size(), due.size());
    // the series is FileMask, the frame number from 0 and ".bmp" in the objects folder
    for (size_t k = 0; k < frames.size(); ++k) {
      const std::string name = JoinFolderFile(f.models, "swingbmp" + std::to_string(k) + ".bmp");
      EXPECT_EQ(frames[k], name);
      ASSERT_TRUE(fs::exists(name)) << name;
    }
    EXPECT_FALSE(fs::exists(JoinFolderFile(f.models, "swingbmp8.bmp")));
    EXPECT_EQ(Rgb(QImage(QString::fromStdString(frames.front()))), Rgb(f.images[due.front()]));
    EXPECT_EQ(Rgb(QImage(QString::fromStdString(frames.back()))), Rgb(f.images[due.back()]));
    EXPECT_FALSE(fs::exists(out + "/swingbmp.avi"));
  }
  // the one question: replace the old AVI
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0], GetResText(520) + "?");
}

// The save dialog at the end of a recording, Qt's own, answered by typing
// into its name field: it offers the kind that is written, a typed extension
// of that kind is not doubled and a bare name gets it. The recording is over
// after the save: the animation dialog shows Record off.
TEST(CadRecording, TheSaveDialogOffersTheKindWrittenAndATypedExtensionIsNotDoubled) {
  RecordedPendulum f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  const std::string out = f.dir.path + "/typed";
  fs::create_directories(out);
  InstallFileDialogs();
  const auto dialog = foundation::Services().FileDialog;
  struct Case {
    TAnimationType kind;
    const char* typed;
    const char* written;
    const char* head;  // the file's first bytes
  };
  std::vector<Case> cases = {{atAVI, "typed.avi", "typed.avi", "RIFF"}, {atAVI, "bare", "bare.avi", "RIFF"}};
#ifdef QW_HAVE_GIFLIB
  cases.push_back({atGIF, "typed.gif", "typed.gif", "GIF8"});
  cases.push_back({atGIF, "bare", "bare.gif", "GIF8"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string ext = c.kind == atAVI ? "avi" : "gif", other = c.kind == atAVI ? "gif" : "avi";
    std::vector<std::string> filters;
    std::string suffix;
    // the dialog is answered once it is open
    foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& path) {
      OnNextModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr) << w->metaObject()->className();
        for (const QString& n : d->nameFilters()) filters.push_back(n.toStdString());
        suffix = d->defaultSuffix().toStdString();
        TypeIntoFileDialog(d, out + "/" + c.typed);
      });
      return dialog(r, path);
    };
    f.Options(c.kind, kStep, 1.0, "rec" + ext);
    ASSERT_TRUE(f.view->AnimEnabled);
    ASSERT_EQ(f.RunAndStop().size(), 8u);
    ASSERT_FALSE(filters.empty()) << "no save dialog";
    for (const std::string& n : filters) {
      EXPECT_NE(n.find("*." + ext), std::string::npos) << n;
      EXPECT_EQ(n.find("*." + other), std::string::npos) << n;
    }
    EXPECT_EQ(suffix, ext);
    const std::string file = out + "/" + c.written;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + "." + ext));
    std::FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char head[8] = {};
    EXPECT_EQ(std::fread(head, 1, std::strlen(c.head), in), std::strlen(c.head));
    std::fclose(in);
    EXPECT_EQ(std::string(head), c.head);
    EXPECT_FALSE(f.view->AnimEnabled);
  }
  // the files written and no other
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, cases.size());
  EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.shown.front();
  // Record is off in the animation dialog after the save
  bool recordShown = true;
  OnNextModal([&](QWidget* d) {
    auto* rec = d->findChild<QCheckBox*>("chbSaveAnimation");
    ASSERT_NE(rec, nullptr);
    recordShown = rec->isChecked();
    QTest::mouseClick(d->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  f.view->PopupCopy->findChild<QAction*>("miAnimation")->trigger();
  EXPECT_FALSE(recordShown);
  EXPECT_FALSE(f.view->AnimEnabled);
}

// the save dialog cancelled: the frames go, also those of a bitmap series
TEST(CadRecording, ACancelledSaveDeletesTheFrames) {
  RecordedPendulum f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  foundation::Services().FileDialog = [](const TFileDialogRequest&, std::string&) { return false; };
  for (TAnimationType kind : {atAVI, atBMP}) {
    SCOPED_TRACE(kind);
    f.Options(kind, kStep, 1.0, "cancelled");
    const std::vector<std::string> frames = f.RunAndStop();
    ASSERT_EQ(frames.size(), 8u);
    for (const std::string& n : frames) EXPECT_FALSE(fs::exists(n)) << n;
    EXPECT_TRUE(f.view->BMPNameList.empty());
  }
}

// A frame folder that cannot be written stops the recording with a message;
// Yes lets the run go on to its end, No pauses it at that output.
TEST(CadRecording, AFolderThatCannotBeWrittenStopsTheRecordingAndTheRunGoesOn) {
  RecordedPendulum f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  // a folder under a file: no one can create it
  const std::string blocker = f.dir.path + "/plain";
  { std::FILE* b = std::fopen(blocker.c_str(), "w"); ASSERT_NE(b, nullptr); std::fclose(b); }
  f.view->PathToTemp = blocker + "/frames";
  bool dialogAsked = false;
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string&) { return dialogAsked = true; };
  const int first = DueOutputs().front();

  struct Case {
    int32_t answer;
    bool pausedAtTheFrame;
  };
  for (const Case c : {Case{mrYes, false}, Case{mrNo, true}}) {
    SCOPED_TRACE(c.answer == mrYes ? "Yes" : "No");
    f.boxes.shown.clear();
    f.boxes.answers = {c.answer};
    f.Options(atAVI, kStep, 1.0, "blocked");
    double pausedAt = -1;
    WhenTrue([&] { return f.wizard->PauseMode; }, [&] {
      pausedAt = CurrentTime;
      // a pause before the end: Run goes on, at the end Stop
      if (pausedAt < kEnd - 1e-9) {
        WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation && CurrentTime > kEnd - 1e-9; },
                 [&] { QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnStop"), Qt::LeftButton); });
        QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
      } else {
        QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnStop"), Qt::LeftButton);
      }
    });
    QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_NE(f.boxes.shown[0].find(blocker + "/frames/"), std::string::npos) << f.boxes.shown[0];
    EXPECT_NE(f.boxes.shown[0].find("avi"), std::string::npos) << f.boxes.shown[0];
    EXPECT_FALSE(f.view->AnimEnabled);
    EXPECT_TRUE(f.view->BMPNameList.empty());
    // the run went on to its end; with No it paused first, in the interval after the frame's output
    EXPECT_EQ(f.images.count(static_cast<int>(std::lround(kEnd / kInterval))), 1u);
    if (c.pausedAtTheFrame) {
      EXPECT_GT(pausedAt, first * kInterval);
      EXPECT_LE(pausedAt, (first + 1) * kInterval + 1e-9);
    } else {
      EXPECT_NEAR(pausedAt, kEnd, 1e-9);
    }
    EXPECT_FALSE(dialogAsked);
    f.images.clear();
  }
}

// the pixel farthest from From among those of a colour
QPoint FarthestOf(const QImage& im, QPoint From, const std::function<bool(QRgb)>& colour) {
  QPoint best = From;
  int far = -1;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      if (colour(im.pixel(x, y))) {
        const int d = (x - From.x()) * (x - From.x()) + (y - From.y()) * (y - From.y());
        if (d > far) far = d, best = QPoint(x, y);
      }
  return best;
}
QPoint Pixel(TCadAnimationWindow& w, const TVector3& p) {
  int32_t x = 0, y = 0;
  w.PointToMouse(v3::Sub(p, w.CameraTranslation), x, y);
  return {x, y};
}
bool Greenish(QRgb c) { return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40; }
bool Magentaish(QRgb c) { return qRed(c) > qGreen(c) + 60 && qBlue(c) > qGreen(c) + 60; }

// The vector form: a point picked on the box at the start gets its velocity
// drawn, the body its applied forces; at the end of the run the arrows end
// where the run's values, at the scales set on the scale page, put them.
TEST(CadVectors, APickedPointsVelocityAndTheBodysForceAreDrawnToTheirValues) {
  RecordedPendulum f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TCadAnimationWindow& view = *f.view;
  TCadVectorForm* form = view.VectorForm;
  ASSERT_NE(form, nullptr);
  QAction* open = view.PopupMenu->findChild<QAction*>("miVectorList");
  ASSERT_NE(open, nullptr);
  open->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  // the scales: 4 m/s and 20 N to a metre
  auto type = [](QDoubleSpinBox* s, const char* text) {
    s->selectAll();
    QTest::keyClicks(s, text);
    QTest::keyClick(s, Qt::Key_Return);
  };
  type(form->findChild<QDoubleSpinBox*>("seScaleV"), "4");
  type(form->findChild<QDoubleSpinBox*>("seScaleF"), "20");
  EXPECT_EQ(view.VectorScales.ScaleV, 4.0);
  EXPECT_EQ(view.VectorScales.ScaleF, 20.0);
  // from the image, the velocity: a click on the box
  QTest::mouseClick(form->btnFromImage, Qt::LeftButton);
  QTRY_VERIFY(form->PopupMenu1->isVisible());
  QAction* velocity = form->PopupMenu1->findChild<QAction*>("N2");
  ASSERT_NE(velocity, nullptr);
  form->PopupMenu1->hide();
  velocity->trigger();
  EXPECT_TRUE(form->FromImageMode());
  view.FormPaint();
  const QImage start = view.PaintBox->grabFramebuffer();
  struct Blob {
    long long x = 0, y = 0, n = 0;
  } box;
  for (int y = 0; y < start.height(); ++y)
    for (int x = 0; x < start.width(); ++x)
      if (Near(start.pixel(x, y), kRed, 40)) box.x += x, box.y += y, ++box.n;
  ASSERT_GT(box.n, 50);
  // the box's far half, away from the body's frame at the pivot
  const double q0 = -0.6;
  const QPoint onBox = Pixel(view, TVector3{0.15 * std::cos(q0), 0.15 * std::sin(q0), 0.05});
  ASSERT_TRUE(Near(start.pixel(onBox), kRed, 60));
  MoveMouse(view.PaintBox, onBox);
  QTest::mouseClick(view.PaintBox, Qt::LeftButton, {}, onBox);
  QApplication::processEvents();
  EXPECT_FALSE(form->FromImageMode());
  ASSERT_EQ(form->Count(), 1);
  TAnimationVector& vel = *form->Item(0);
  EXPECT_EQ(vel.Kind(), vtVelocity);
  EXPECT_EQ(vel.fColor, TColor(0x008000));
  EXPECT_EQ(vel.Vector.cScale, 4.0);
  // the picked place lies on the box (0.4 x 0.1 x 0.1 about the body's origin)
  const TVector3 rho = vel.Var->v_ro;
  EXPECT_NEAR(rho.x, 0.15, 0.02);
  EXPECT_LE(std::fabs(rho.y), 0.05 + 1e-3);
  // the body's applied forces: gravity at the centre of mass
  {
    auto vars = CreateElementVectorVariables(f.wizard->CadObject->BodyList[0], {0, 0, 0}, 0, nullptr);
    ASSERT_EQ(vars.size(), 1u);
    vars[0]->v_SetOfConditions = {1, 0, 0};
    form->AddVectorFromDrop(vars[0].get(), true);
  }
  ASSERT_EQ(form->Count(), 2);
  TAnimationVector& forces = *form->Item(1);
  EXPECT_EQ(forces.fvType, vtSetOfVectors);
  EXPECT_EQ(forces.fColor, TColor(0xFF00FF));
  // the picked point's trajectory, ten points long
  {
    auto vars = CreateElementVectorVariables(f.wizard->CadObject->BodyList[0], rho, 1, nullptr);
    ASSERT_EQ(vars.size(), 1u);
    form->AddVectorFromDrop(vars[0].get(), true);
  }
  ASSERT_EQ(form->Count(), 3);
  TAnimationVector& path = *form->Item(2);
  EXPECT_EQ(path.fvType, vtTrajectory);
  EXPECT_EQ(path.fColor, TColor(0x0000FF));
  ASSERT_EQ(form->lvVectors->count(), 3);
  // its editor, opened by a double click: ten points long (the shortest it takes), and blue
  OnNextModal([](QWidget* d) {
    EXPECT_EQ(d->objectName(), "TVectorParamForm");
    EXPECT_EQ(d->windowTitle().toStdString(), GetResText(143));
    auto* length = d->findChild<QSpinBox*>("edPointNumber");
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(length->isVisible());
    EXPECT_EQ(length->minimum(), 10);
    EXPECT_EQ(length->maximum(), 10000);
    length->setFocus();
    length->selectAll();
    QTest::keyClicks(length, "10");
    QTest::mouseClick(d->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
  });
  {
    QListWidgetItem* item = form->lvVectors->item(2);
    form->lvVectors->scrollToItem(item);
    const QPoint at = form->lvVectors->visualItemRect(item).center();
    QTest::mouseClick(form->lvVectors->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form->lvVectors->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  EXPECT_EQ(path.fMaxTrgPointCount, 10);
  EXPECT_EQ(form->lvVectors->item(0)->checkState(), Qt::Checked);

  // the run to its end; there the arrows are measured
  double q = NAN, w = NAN;
  QImage last, hidden;
  std::vector<TAVector> set;
  std::vector<TVector3> points;
  TAVector drawnVel;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    q = OwnRunData().State.GeneralSubsystem(1)->X(1);
    w = OwnRunData().State.GeneralSubsystem(1)->V(1);
    view.FormPaint();
    last = view.PaintBox->grabFramebuffer();
    drawnVel = vel.Vector;
    set = forces.DrawnSet;
    // the pause keeps the trajectory as it is: these paints add no point
    points = path.Trajectory;
    // unticked, the velocity is not drawn
    form->lvVectors->item(0)->setCheckState(Qt::Unchecked);
    view.FormPaint();
    hidden = view.PaintBox->grabFramebuffer();
    QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnStop"), Qt::LeftButton);
  });
  QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_FALSE(last.isNull());
  // the end of the run emptied the trajectory
  EXPECT_TRUE(path.Trajectory.empty());
  // the pendulum's kinematics: the body turned by q about z at the pivot
  const double c = std::cos(q), sn = std::sin(q);
  auto turned = [&](const TVector3& r) { return TVector3{c * r.x - sn * r.y, sn * r.x + c * r.y, r.z}; };
  const TVector3 p = turned(rho);
  const TVector3 v{-w * p.y, w * p.x, 0.0};
  EXPECT_NEAR(drawnVel.Position.x, p.x, 1e-6);
  EXPECT_NEAR(drawnVel.Position.y, p.y, 1e-6);
  EXPECT_NEAR(drawnVel.Vector.x, v.x, 1e-5);
  EXPECT_NEAR(drawnVel.Vector.y, v.y, 1e-5);
  // the trajectory: the last ten places of the point, the newest last
  ASSERT_EQ(points.size(), 10u);
  EXPECT_NEAR(points[9].x, p.x, 1e-6);
  EXPECT_NEAR(points[9].y, p.y, 1e-6);
  // each a place the point passed on its circle about the pivot; the frames come
  // when the machine draws them, so only their being apart is certain
  const double radius = std::hypot(rho.x, rho.y);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(std::hypot(points[i].x, points[i].y), radius, 1e-6) << i;
    if (i > 0) {
      EXPECT_GT(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y), 1e-9) << i;
    }
  }
  ASSERT_GT(std::hypot(v.x, v.y) / 4.0, 0.05) << "q " << q << " w " << w << " rho " << rho.x << " " << rho.y << " " << rho.z;
  const QPoint velEnd = Pixel(view, TVector3{p.x + v.x / 4.0, p.y + v.y / 4.0, p.z});
  const QPoint velTip = FarthestOf(last, Pixel(view, p), Greenish);
  EXPECT_LE((velTip - velEnd).manhattanLength(), 3) << velTip.x() << "," << velTip.y() << " for " << velEnd.x()
                                                     << "," << velEnd.y();
  // gravity, m g = 9.81 N down, at the centre of mass 0.5 along the body's x
  const TVector3 cm = turned({0.5, 0.0, 0.0});
  const TAVector* gravity = nullptr;
  for (const TAVector& a : set)
    if (std::fabs(a.Vector.y + 9.81) < 1e-6 && std::fabs(a.Vector.x) < 1e-9) gravity = &a;
  ASSERT_NE(gravity, nullptr) << set.size() << " vectors";
  EXPECT_NEAR(gravity->Position.x, cm.x, 1e-6);
  EXPECT_NEAR(gravity->Position.y, cm.y, 1e-6);
  EXPECT_EQ(gravity->cScale, 20.0);
  const QPoint forceEnd = Pixel(view, TVector3{cm.x, cm.y - 9.81 / 20.0, cm.z});
  const QPoint forceTip = FarthestOf(last, Pixel(view, cm), Magentaish);
  EXPECT_LE((forceTip - forceEnd).manhattanLength(), 3) << forceTip.x() << "," << forceTip.y() << " for "
                                                         << forceEnd.x() << "," << forceEnd.y();
  int green = 0;
  for (int y = 0; y < hidden.height(); ++y)
    for (int x = 0; x < hidden.width(); ++x) green += Greenish(hidden.pixel(x, y));
  EXPECT_EQ(green, 0);
  // a scale changed on the scale page rescales the vectors of its kind at once
  type(form->findChild<QDoubleSpinBox*>("seScaleV"), "2");
  EXPECT_EQ(vel.Vector.cScale, 2.0);
  EXPECT_EQ(forces.Vector.cScale, 20.0);
  // the velocity selected and deleted with Delete: the forces stay
  form->lvVectors->clearSelection();
  form->lvVectors->item(0)->setSelected(true);
  QTest::keyClick(form, Qt::Key_Delete);
  ASSERT_EQ(form->Count(), 2);
  EXPECT_EQ(form->Item(0), &forces);
  EXPECT_EQ(form->Item(1), &path);
  EXPECT_EQ(form->lvVectors->count(), 2);
}

// A force element's image goes from its point on the base to its point on
// the body where the run has the body: at the start and at the end.
TEST(CadRunElements, AForceBetweenTheBaseAndTheBodyIsDrawnWhereTheRunHasTheBody) {
  RecordedPendulum f(true);
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TCadAnimationWindow& view = *f.view;
  struct Seen {
    QPointF centre;
    double off = 1e9;
    int n = 0;
  };
  // the blue pixels about the projected segment from p1 to p2
  auto look = [&](const QImage& im, const TVector3& p1, const TVector3& p2) {
    Seen s;
    const QPoint a = Pixel(view, p1), b = Pixel(view, p2);
    const QPointF d = QPointF(b - a);
    const double len = std::hypot(d.x(), d.y());
    double worst = 0, sx = 0, sy = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (Near(im.pixel(x, y), kBlue, 60)) {
          const QPointF r = QPointF(x, y) - QPointF(a);
          worst = std::max(worst, std::fabs(r.x() * d.y() - r.y() * d.x()) / len);
          sx += x, sy += y, ++s.n;
        }
    if (s.n) s.centre = QPointF(sx / s.n, sy / s.n), s.off = worst;
    return s;
  };
  auto onBody = [](double q) { return TVector3{0.4 * std::cos(q), 0.4 * std::sin(q), 0.0}; };
  const TVector3 base{0.0, 0.4, 0.0};
  TBody* body = f.wizard->CadObject->BodyList[0];
  const TVector3 placed = body->Position;
  const TMatrix3 turned = body->Orientation;
  view.FormPaint();
  const Seen first = look(view.PaintBox->grabFramebuffer(), base, onBody(-0.6));
  Seen last;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    view.FormPaint();
    last = look(view.PaintBox->grabFramebuffer(), base, onBody(OwnRunData().State.GeneralSubsystem(1)->X(1)));
    QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnStop"), Qt::LeftButton);
  });
  QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_GT(first.n, 30);
  ASSERT_GT(last.n, 30);
  EXPECT_LT(first.off, 6.0);
  EXPECT_LT(last.off, 6.0);
  EXPECT_GT(std::hypot(first.centre.x() - last.centre.x(), first.centre.y() - last.centre.y()), 5.0);
  // the model's body keeps its own place
  EXPECT_EQ(body->Position.x, placed.x);
  EXPECT_EQ(body->Position.y, placed.y);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(body->Orientation(r, c), turned(r, c));
}

// The menu of simulation mode: the vector list button shows the window's
// vector form and lists it; a right click on the body offers the body's
// vectors, its forces by name, and adds what is chosen at the picked point;
// the contact limits are not offered without a limited plane contact; input
// mode takes the commands away.
TEST(CadVectors, ThePopupAddsTheVectorsOfTheBodyUnderTheMouse) {
  RecordedPendulum f(true);
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TCadAnimationWindow& view = *f.view;
  ASSERT_NE(view.tbtnVectorList, nullptr);
  ASSERT_NE(view.miAddVector, nullptr);
  EXPECT_TRUE(view.tbtnVectorList->isVisible());
  EXPECT_TRUE(view.miVectorList->isVisible());
  EXPECT_TRUE(view.miAddVector->menuAction()->isVisible());
  EXPECT_FALSE(view.miDrawContactLimits->isVisible());
  // the contact limits switch
  const bool limits = view.DrawContactLimits;
  view.miDrawContactLimits->trigger();
  EXPECT_EQ(view.DrawContactLimits, !limits);
  view.miDrawContactLimits->trigger();
  EXPECT_EQ(view.DrawContactLimits, limits);
  // the vector list
  QWidget* button = view.ToolBarButtons ? view.ToolBarButtons->widgetForAction(view.tbtnVectorList) : nullptr;
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(view.VectorForm->isVisible());
  const auto& listed = TWindowRegistry::Instance().Windows();
  EXPECT_NE(std::find(listed.begin(), listed.end(), view.VectorForm), listed.end());
  view.VectorForm->hide();
  // a right click on the box, away from the pivot
  view.FormPaint();
  const double q0 = -0.6;
  const QPoint onBox = Pixel(view, TVector3{0.15 * std::cos(q0), 0.15 * std::sin(q0), 0.05});
  ASSERT_TRUE(Near(view.PaintBox->grabFramebuffer().pixel(onBox), kRed, 60));
  // (from elsewhere first: a pointer already there sends no move)
  MoveMouse(view.PaintBox, QPoint(2, 2));
  MoveMouse(view.PaintBox, onBox);
  QTest::mouseClick(view.PaintBox, Qt::RightButton, {}, onBox);
  QTRY_VERIFY(view.PopupMenu->isVisible());
  struct Hide {
    QMenu* menu;
    ~Hide() { menu->hide(); }
  } hide{view.PopupMenu};
  EXPECT_TRUE(view.miAddVector->isEnabled());
  EXPECT_EQ(view.miAddVector->title().toStdString(), FormatOneString(GetResText(1428), "B"));
  std::vector<std::string> forces;
  for (QAction* a : view.miForces->actions()) forces.push_back(a->text().toStdString());
  ASSERT_EQ(forces.size(), 2u);
  EXPECT_EQ(forces[1], "S");
  view.PopupMenu->hide();
  // the picked point's velocity, then the spring's force
  TCadVectorForm& form = *view.VectorForm;
  const int32_t before = form.Count();
  QAction* velocity = view.miAddVector->findChild<QAction*>("N18");
  ASSERT_NE(velocity, nullptr);
  velocity->trigger();
  ASSERT_EQ(form.Count(), before + 1);
  EXPECT_EQ(form.Item(before)->Kind(), vtVelocity);
  EXPECT_NEAR(form.Item(before)->Var->v_ro.x, 0.15, 0.02);
  QAction* spring = view.miForces->actions().back();
  spring->trigger();
  EXPECT_GT(form.Count(), before + 1);
  // input mode: no vectors to add
  QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(view.tbtnVectorList->isVisible());
  EXPECT_FALSE(view.miVectorList->isVisible());
  EXPECT_FALSE(view.miAddVector->menuAction()->isVisible());
}

// a model with a limited plane contact offers the contact limits, ticked; the
// item switches their drawing
TEST(CadVectors, TheContactLimitsAreOfferedWhereAPlaneContactIsLimited) {
  RecordedPendulum f(false,
                     "with cfrc; name=\"Floor\"; type=plane_point; bd1=\"B\"; bd2=\"Base0\"; \r\n"
                     "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n"
                     "    f=0; f0=0; cstiff=1e5; cdiss=800; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; "
                     "vstar=0.01; \r\n"
                     "    px=; py=; pz=-2; ex=0; ey=0; ez=1; minx=; maxx=; planelimited=true; \r\n"
                     "    points={\r\n      '0.2' '0' '0' \r\n    };\r\n");
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TCadAnimationWindow& view = *f.view;
  ASSERT_TRUE(f.wizard->CadObject->HasLimitedPlaneContact());
  ASSERT_NE(view.miDrawContactLimits, nullptr);
  EXPECT_TRUE(view.miDrawContactLimits->isVisible());
  EXPECT_TRUE(view.miDrawContactLimits->isChecked());
  EXPECT_TRUE(view.DrawContactLimits);
  view.miDrawContactLimits->trigger();
  EXPECT_FALSE(view.miDrawContactLimits->isChecked());
  EXPECT_FALSE(view.DrawContactLimits);
  QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(view.miDrawContactLimits->isVisible());
}

}  // namespace
}  // namespace qw::test
