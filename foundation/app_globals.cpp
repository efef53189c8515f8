/*
 * Holds the process-wide globals and the helpers around them for processes, folders, time and
 * numbers. InitAppGlobals finds the program file, lets SetProgramPath derive the folders from it,
 * records the installation folder in the settings store, empties the window and path lists and
 * reads the batch switch. ManualNames is filled separately by FillManualNames, since its titles
 * come from the message texts. The folder lookup translates shell folder numbers into XDG
 * directories, and the stopwatch functions share one start value.
 */
#include "foundation/app_globals.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/settings_store.h"

namespace qw {

std::string ProgramPath;
std::string ProgramFolder;
std::string DataFolder;
std::string ExeFolder;
bool BatchMode = false;
std::vector<TAnimationWindow*> AnimationWindowList;
std::vector<TGraphWindow*> GraphWindowList;
std::vector<THistogramForm*> HistogramWindowList;
std::vector<std::string> LibraryPathList, SearchPathList;
std::vector<std::string> RecentFiles;
std::vector<std::string> ManualNames;
double ScreenScaleX = 1.0, ScreenScaleY = 1.0;
int64_t PerformanceFrequency = 1000000000;  // PerformanceCounter counts nanoseconds
std::string ObjectsFolder, CurrentObjectName;

namespace {
bool gInitialized = false;
// Until StartStopwatch is called this is 0, and StopwatchMs then counts from the epoch of the
// steady clock.
int64_t gStopwatchStart = 0;
constexpr size_t kMaxRecentFiles = 15;
}  // namespace

bool ParseBatchSwitch(int argc, const char* const* argv) {
  // the first parameter (usually a model) is never examined
  for (int i = 2; i < argc; ++i) {
    const char* p = argv[i];
    // Just the first two characters count, so "/b", "/B" and "/Batch" all switch batch mode on.
    if (p && p[0] == '/' && (p[1] == 'b' || p[1] == 'B')) return true;
  }
  return false;
}

bool AppGlobalsInitialized() { return gInitialized; }

// The environment belongs to the calling thread; a std::thread created afterwards starts with a
// copy of its creator's.
void SetDefaultFloatEnvironment() { std::fesetenv(FE_DFL_ENV); }

void SetProgramPath(const std::string& path) {
  namespace fs = std::filesystem;
  // For "/opt/qw/bin/prog" ExeFolder becomes "/opt/qw/bin/" and both ProgramFolder and DataFolder
  // become "/opt/qw".
  ProgramPath = path;
  // the program lies in a subfolder (bin) of the installation folder
  fs::path exeDir = fs::path(path).parent_path();
  ExeFolder = exeDir.string();
  // An empty folder stays empty instead of turning into the root, and the root itself does not get
  // a second slash.
  if (!ExeFolder.empty() && ExeFolder.back() != '/') ExeFolder += '/';
  // Taken from exeDir and not from ExeFolder: with the trailing slash, parent_path would strip
  // just the slash and give the bin folder again.
  ProgramFolder = exeDir.parent_path().string();
  DataFolder = ProgramFolder;
}

void InitAppGlobals(int argc, const char* const* argv, bool force) {
  if (gInitialized && !force) return;
  gInitialized = true;
  SetDefaultFloatEnvironment();

  std::string path = platform::ExecutablePath();
  if (path.empty() && argc > 0 && argv && argv[0]) {
    std::error_code ec;
    // A relative argv[0] is resolved against the working directory, so this must happen before the
    // program changes it. The error code overload reports a failure without throwing.
    path = std::filesystem::absolute(argv[0], ec).string();
  }
  SetProgramPath(path);

  // a store that cannot be written is skipped silently
  platform::SettingsWriteString(platform::SettingsRoot::LocalMachine, "SOFTWARE\\Quillwave Software\\QW\\7.0",
                                "ApplicationPath", ProgramFolder);

  // The lists hold plain pointers, so clearing them destroys no window. A forced second run
  // empties them again but leaves ManualNames and the screen scales as they are.
  AnimationWindowList.clear();
  GraphWindowList.clear();
  HistogramWindowList.clear();
  LibraryPathList.clear();
  SearchPathList.clear();
  RecentFiles.clear();
  BatchMode = ParseBatchSwitch(argc, argv);
}

void FillManualNames() {
  // The order of the runs fixes the menu positions: 1142 to 1156 take positions 1 to 15, 1215
  // takes 16 and 1157 takes 17. Inserting or reordering a run shifts every title after it.
  static const std::pair<int32_t, int32_t> kRuns[] = {
      {1142, 1156}, {1215, 1215},     {1157, 1160},     {1445, 1445}, {130001, 130001}, {110241, 110241},
      {1480, 1480}, {1512, 1512},     {1536, 1537},     {1573, 1575}, {1740, 1744},
  };
  ManualNames.assign(1, std::string());
  for (auto [first, last] : kRuns)
    for (int32_t id = first; id <= last; ++id) ManualNames.push_back(GetResText(id));
}

// ---- processes ----

TProgramRun RunProgramAndWait(const std::string& Program, const std::vector<std::string>& Arguments,
                              int32_t ShowMode, int32_t TimeLimitMs) {
  TProgramRun r;
  // The untouched result has Started false and ExitCode -1, so Succeeded() is false.
  if (Program.empty()) return r;
  platform::ProcessResult p = platform::RunProcess(Program, Arguments, std::string(), TimeLimitMs);
  r.Started = p.started;
  r.TimedOut = p.timedOut;
  r.Crashed = p.crashed;
  r.ExitCode = p.exitCode;
  return r;
}

// ---- folders and file names ----

namespace {

// Unset, empty and relative variables all give an empty string, which is the one case the callers
// have to test.
std::string EnvDir(const char* name) {
  const char* v = std::getenv(name);
  // relative values are invalid and ignored
  if (v && v[0] == '/') return v;
  return {};
}

std::string HomeDir() { return EnvDir("HOME"); }

// The variable wins over the fallback: with XDG_CONFIG_HOME unset and HOME=/home/u the result is
// "/home/u/.config". It is empty when HOME is unusable too.
std::string XdgBase(const char* env, const char* fallback) {
  std::string d = EnvDir(env);
  if (!d.empty()) return d;
  std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/" + fallback;
}

// a folder of user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Documents"), else $HOME/fallback
std::string XdgUserDir(const char* key, const char* fallback) {
  std::string home = HomeDir();
  if (home.empty()) return {};
  std::string config = XdgBase("XDG_CONFIG_HOME", ".config");
  // A missing file needs no check: the stream fails, the loop does not run and the fallback folder
  // is returned.
  std::ifstream f(config + "/user-dirs.dirs");
  std::string line, prefix = std::string(key) + "=";
  while (std::getline(f, line)) {
    std::string t = Trim(line);
    if (t.compare(0, prefix.size(), prefix) != 0) continue;
    std::string v = t.substr(prefix.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // The quotes must be gone by now for "$HOME" to stand at the start: "$HOME/Docs" becomes
    // "/home/u/Docs". A value that is still not absolute is passed over and the search goes on.
    if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') return v;
  }
  return home + "/" + fallback;
}

}  // namespace

void GetSpecialFolderPath(int32_t Folder, std::string& Path) {
  Path.clear();
  std::string p;
  switch (Folder & 0xff) {  // the high byte holds flags
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: p = XdgUserDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case CSIDL_PERSONAL: p = XdgUserDir("XDG_DOCUMENTS_DIR", "Documents"); break;
    case CSIDL_MYMUSIC: p = XdgUserDir("XDG_MUSIC_DIR", "Music"); break;
    case CSIDL_MYVIDEO: p = XdgUserDir("XDG_VIDEOS_DIR", "Videos"); break;
    case CSIDL_MYPICTURES: p = XdgUserDir("XDG_PICTURES_DIR", "Pictures"); break;
    case CSIDL_TEMPLATES: p = XdgUserDir("XDG_TEMPLATES_DIR", "Templates"); break;
    case CSIDL_PROGRAMS:
    // The test for empty keeps a missing HOME from producing "/applications" in the root folder.
    case CSIDL_STARTMENU: p = XdgBase("XDG_DATA_HOME", ".local/share"); if (!p.empty()) p += "/applications"; break;
    case CSIDL_FONTS: p = XdgBase("XDG_DATA_HOME", ".local/share"); if (!p.empty()) p += "/fonts"; break;
    case CSIDL_STARTUP: p = XdgBase("XDG_CONFIG_HOME", ".config"); if (!p.empty()) p += "/autostart"; break;
    case CSIDL_APPDATA: p = XdgBase("XDG_CONFIG_HOME", ".config"); break;
    case CSIDL_LOCAL_APPDATA: p = XdgBase("XDG_DATA_HOME", ".local/share"); break;
    case CSIDL_INTERNET_CACHE: p = XdgBase("XDG_CACHE_HOME", ".cache"); break;
    case CSIDL_PROFILE: p = HomeDir(); break;
    default: return;
  }
  if (p.empty()) return;
  std::error_code ec;
  // create_directories also returns false for a folder that already exists, so its result says
  // little; the is_directory test below decides.
  std::filesystem::create_directories(p, ec);
  if (!std::filesystem::is_directory(p, ec)) return;
  Path = p;
}

void GetShortFileName(const std::string& Path, bool ToOem, std::string& Result) { Result = Path; }

// ---- time ----

uint32_t TickCount() {
  // On Linux CLOCK_BOOTTIME includes time spent suspended, which the fallback clock leaves out.
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // The cut to 32 bits wraps after about 49.7 days. Unsigned subtraction still gives the right
  // interval across one wrap: 5 - 4294967290 is 11.
  return static_cast<uint32_t>(ms);
}

void DecodeCurrentTime(double& H, double& M, double& S, double& MS) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&t, &lt);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // The remainder is negative for a clock set before 1970: -1 becomes 999.
  if (ms < 0) ms += 1000;
  H = lt.tm_hour;
  M = lt.tm_min;
  S = std::min(lt.tm_sec, 59);  // a leap second counts as 59
  MS = static_cast<double>(ms);
}

// 01:02:03.500 gives 3723.5. The value drops back to 0 at midnight and follows clock changes, so
// intervals belong to PerformanceCounter.
double TimeOfDaySeconds() {
  double h, m, s, ms;
  DecodeCurrentTime(h, m, s, ms);
  return (h * 60 + m) * 60 + s + ms / 1000;
}

int64_t PerformanceCounter() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void StartStopwatch() { gStopwatchStart = PerformanceCounter(); }

double StopwatchMs() {
  // 2500000 counts at 1000000000 a second give 2.5.
  return static_cast<double>(PerformanceCounter() - gStopwatchStart) / static_cast<double>(PerformanceFrequency) *
         1000.0;
}

// ---- numbers and lists ----

int32_t FloorToInt(long double X) {
  // NaN compares false with both limits below and would reach the cast, whose result is then
  // undefined.
  if (std::isnan(X)) return 0;
  long double f = std::floor(X);
  // The limits are tested before the cast because converting an out-of-range value is undefined.
  // Within them -2.5 gives -3.
  if (f <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
  if (f >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(f);
}

double TrimStrToFloat(const std::string& S) {
  std::string t = Trim(S);
  if (t.empty()) return 0;
  double v = 0;
  if (!TryStrToFloat(t, v)) throw EQWError("'" + t + "' is not a valid floating point value");
  return v;
}

void AddRecentFile(const std::string& Name) {
  // Removing the name first keeps entries unique: adding c to a, b, c gives c, a, b. Names are
  // compared as exact text, so two spellings of one path are two entries.
  RecentFiles.erase(std::remove(RecentFiles.begin(), RecentFiles.end(), Name), RecentFiles.end());
  RecentFiles.insert(RecentFiles.begin(), Name);
  if (RecentFiles.size() > kMaxRecentFiles) RecentFiles.resize(kMaxRecentFiles);
}

void NoOperation() {}

}  // namespace qw
