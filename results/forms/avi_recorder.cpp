/*
 * Records a plot window as numbered bitmaps while the model runs and turns them into one result at
 * the end. ShowProperty picks the name, format and step, and starts the clock at the current model
 * time. Rec then writes a frame file whenever a step has passed and lists it in BMPNameList.
 * SaveAnimation reads that list in order, builds the result next to the model, deletes the frames
 * and switches recording off. A failure raised on the way skips that cleanup, so the list still
 * owns its files until DeleteFrames runs.
 */
#include "results/forms/avi_recorder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/avi_writer.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/progress_forms.h"
#include "foundation/forms/window_capture.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "graphics/gif_writer.h"
#include "modeltext/error_code_messages.h"
#include "simulation/run_state.h"
#include "simulation/sim_options.h"

namespace qw {

// Holds names already handed out although no result file exists yet, so that two recorders started
// for the same caption get different numbers.
std::vector<std::string> UsedAnimationMasks;

namespace {
namespace fs = std::filesystem;

// recorders get numbers that stay unique while the program runs
int NextRecorderNumber() {
  static int n = 0;
  return ++n;
}

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// the number that follows Prefix in Name (before the last Tail characters); false when none
bool NumberAfter(const std::string& Name, const std::string& Prefix, size_t Tail, long long& N) {
  // The name must be longer than prefix and tail together, which also keeps the length passed to
  // substr below from wrapping around. With prefix "pump_" and tail 4, "pump_12.avi" leaves "12".
  if (Name.size() <= Prefix.size() + Tail || Name.compare(0, Prefix.size(), Prefix) != 0) return false;
  std::string mid = Name.substr(Prefix.size(), Name.size() - Prefix.size() - Tail);
  // At most nine digits, so stoll cannot overflow and the number plus one still fits an int.
  if (mid.empty() || mid.size() > 9 || !std::all_of(mid.begin(), mid.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  N = std::stoll(mid);
  return true;
}

std::string TrimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void RemoveFrameFile(const std::string& f) {
  std::error_code ec;
  // The link itself is tested first because exists follows it and would report a dangling link as
  // absent. The error_code forms do not throw on file system errors, which matters as the
  // destructor comes through here.
  if (fs::is_symlink(fs::symlink_status(f, ec)) || fs::exists(f, ec)) fs::remove(f, ec);
}
}  // namespace

TAvi::TAvi() : fNumber(NextRecorderNumber()) {
  PathToTemp = SimulatorOptions && !SimulatorOptions->DefaultTemporaryFilesPathes.empty()
                   ? SimulatorOptions->DefaultTemporaryFilesPathes
                   : TSimulatorOptions::DefaultTemporaryFolder();
}

TAvi::~TAvi() { DeleteFrames(); }

// the process, the recorder and the frame, kept apart by "_": recorder 1
// frame 12 and recorder 11 frame 2 do not share a file, nor do two programs
// recording into the same temporary folder
std::string TAvi::FrameName(int Index) const {
  // The process id tells programs apart and fNumber tells the recorders of one program apart.
  return WithSlash(PathToTemp) + std::to_string(QCoreApplication::applicationPid()) + "_" + std::to_string(fNumber) +
         "_" + std::to_string(Index) + ".bmp";
}

std::string TAvi::FramePrefix() const {
  const std::string first = FrameName(0);
  // Cuts "0.bmp" off the name of frame 0, so the prefix follows FrameName if its pattern changes,
  // as long as the name still ends in the index and ".bmp".
  return first.substr(0, first.size() - std::string("0.bmp").size());
}

std::string TAvi::ResultBase() const { return JoinFolderFile(GetCurrentObjectFolder(), FileMask); }

void TAvi::DeleteFrames() {
  for (const std::string& f : BMPNameList) RemoveFrameFile(f);
  BMPNameList.clear();
}

// Builds model name, caption and number, joined by "_". For model "pump" and the caption "Plots -
// Speed", the word and the dash are stripped, giving "pump_Speed_1" when nothing is taken yet.
void TAvi::MakeDefaultMask(QWidget* AOwner) {
  std::string M = CurrentObjectName;
  FirstOpen = true;
  std::string T = AOwner ? TrimBlanks(AOwner->windowTitle().toStdString()) : std::string();
  if (T == "Plots") T.clear();
  if (T.size() > 5 && T.compare(0, 5, "Plots") == 0) T = TrimBlanks(T.substr(5));
  if (T.size() > 1 && T[0] == '-') T = TrimBlanks(T.substr(1));
  if (!T.empty()) M += "_" + T;
  M += "_";
  long long fromFiles = 1, fromMasks = 0, k;
  std::error_code ec;
  // A folder that cannot be read gives an end iterator, so the numbering then rests on the used
  // masks alone.
  for (fs::directory_iterator it(GetCurrentObjectFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".avi") == 0 && NumberAfter(name, M, 4, k))
      fromFiles = std::max(fromFiles, k + 1);
  }
  for (const std::string& u : UsedAnimationMasks)
    if (NumberAfter(u, M, 0, k)) fromMasks = std::max(fromMasks, k + 1);
  // The larger candidate wins: with "pump_3.avi" on disk and "pump_5" handed out, the candidates
  // are 4 and 6, and the mask becomes "pump_6".
  FileMask = M + std::to_string(std::max(fromFiles, fromMasks));
  UsedAnimationMasks.push_back(FileMask);
}

bool TAvi::ShowProperty(QWidget* AOwner) {
  if (!FirstOpen) MakeDefaultMask(AOwner);
  BMPNameList.clear();
  TAnimCopyFrm dlg(AOwner);
  dlg.SetAnimType(AnimType);
  dlg.SetFileMask(FileMask);
  dlg.SetAnimEnabled(AnimEnabled);
  dlg.SetAnimationCopyStep(AnimationCopyStep);
  dlg.SetTimeAVIFactor(TimeAVIFactor);
  // The check box means the opposite of HighQualityAVI, so the value is negated here and again
  // when it is read back.
  dlg.chkHighQualityAVI->setChecked(!HighQualityAVI);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The clock starts at the confirmation, so the first frame is due one copy step later.
  // Cancelling leaves the options as they were.
  StartAnimation = SimulationTime;
  AnimationCopyStep = dlg.AnimationCopyStep();
  FileMask = dlg.FileMask();
  AnimType = dlg.AnimType();
  AnimEnabled = dlg.AnimEnabled();
  TimeAVIFactor = dlg.TimeAVIFactor();
  HighQualityAVI = !dlg.chkHighQualityAVI->isChecked();
  return true;
}

bool TAvi::FrameDue() const { return StartAnimation + AnimationCopyStep <= SimulationTime; }

void TAvi::Rec(const QImage& Bitmap) {
  if (!FrameDue()) return;
  // Moves on by one step, not to the current time, so the frames keep their spacing when model
  // steps do not meet it. From 0 with step 0.1, a call at 0.25 sets 0.1, and a call at 0.26 is due
  // again.
  StartAnimation += AnimationCopyStep;
  std::string name = FrameName(static_cast<int>(BMPNameList.size()));
  if (!WriteBitmapFile(Bitmap, name)) throw EQWError("File write error -> " + name);
  // Listed only after a successful write. The list size is the next index, so the numbers run from
  // 0 without gaps.
  BMPNameList.push_back(name);
}

void TAvi::SaveAnimation() {
  if (!AnimEnabled || BMPNameList.empty()) return;
  const std::string B = ResultBase();
  const int n = static_cast<int>(BMPNameList.size());
  if (AnimType == atBMP) {
    auto form = ShowProgressWaitForm(FormatOneString(GetResText(25), "BMP"), "", n, true);
    for (int i = 0; i < n; i++) {
      ShowProgressPosition(i + 1, form.get());
      QCoreApplication::processEvents();
      // a frame that cannot be copied stays, with the recording
      const std::string to = B + "_" + std::to_string(i + 1) + ".bmp";
      std::error_code ec;
      fs::copy_file(BMPNameList[static_cast<size_t>(i)], to, fs::copy_options::overwrite_existing, ec);
      if (ec) throw EQWError("File write error -> " + to);
    }
  } else if (AnimType == atAVI) {
    TAviWriter w;
    w.FileNameList = BMPNameList;
    w.HighQuality = HighQualityAVI;
    w.FileName = B + ".avi";
    // The copy step times the factor, scaled by 1000 and rounded: 0.1 with factor 1 gives 100.
    w.FrameTime = static_cast<int32_t>(std::nearbyint(AnimationCopyStep * TimeAVIFactor * 1000));
    auto form = ShowProgressWaitForm(FormatOneString(GetResText(25), "AVI"), "", n, true);
    // the old file goes only once the new one is complete
    w.Write([&](int32_t done, int32_t) {
      ShowProgressPosition(done, form.get());
      QCoreApplication::processEvents();
    });
  } else if (!GifLibraryAvailable()) {
    // the program was built without the GIF library
    AppMessageDlg(GetResText(26), mtError, mbOK);
  } else {
    // a GIF that cannot be written raises, and the frames stay listed
    SaveToFile(B + ".gif", FramePrefix(), n, 0);
  }
  DeleteFrames();
  AnimEnabled = false;
  StartAnimation = 0;
  QCoreApplication::processEvents();
}

bool TAvi::SaveAsBmp(const QImage& Bitmap) {
  // The chooser starts with the model's folder and name, and the path is built from both after it
  // returns. Cancelling and a failed write both give false, but only the failure shows a message.
  std::string folder = GetCurrentObjectFolder(), name = CurrentObjectName;
  if (!ChooseSaveFile(folder, name, "*.bmp")) return false;
  const std::string path = JoinFolderFile(folder, name);
  if (WriteBitmapFile(Bitmap, path)) return true;
  AppMessageDlg("File write error -> " + path, mtError, mbOK);
  return false;
}

}  // namespace qw
