#include "foundation/app_globals.h"

#include <cfenv>
#include <filesystem>

#include "platform/files.h"
#include "platform/settings_store.h"

namespace qw {

std::string ProgramPath;
std::string ProgramFolder;
std::string DataFolder;
std::string ExeFolder;
bool BatchMode = false;
std::vector<void*> AnimationWindowList, GraphWindowList, HistogramWindowList;
std::vector<std::string> LibraryPathList, SearchPathList;
std::vector<std::string> RecentFiles;
std::vector<std::string> ManualNames;
double ScreenScaleX = 1.0, ScreenScaleY = 1.0;
int64_t PerformanceFrequency = 1000000000;  // the stopwatch counts nanoseconds
std::string ObjectsFolder, CurrentObjectName;

namespace {
bool gInitialized = false;
}

bool ParseBatchSwitch(int argc, const char* const* argv) {
  // the first parameter (usually a model) is never examined
  for (int i = 2; i < argc; ++i) {
    const char* p = argv[i];
    if (p && p[0] == '/' && (p[1] == 'b' || p[1] == 'B')) return true;
  }
  return false;
}

bool AppGlobalsInitialized() { return gInitialized; }

void InitAppGlobals(int argc, const char* const* argv, bool force) {
  if (gInitialized && !force) return;
  gInitialized = true;
  // masked floating-point exceptions, round to nearest
  std::fesetenv(FE_DFL_ENV);

  namespace fs = std::filesystem;
  ProgramPath = platform::ExecutablePath();
  if (ProgramPath.empty() && argc > 0 && argv && argv[0]) {
    std::error_code ec;
    ProgramPath = fs::absolute(argv[0], ec).string();
  }
  fs::path exeDir = fs::path(ProgramPath).parent_path();
  ExeFolder = exeDir.string();
  if (!ExeFolder.empty() && ExeFolder.back() != '/') ExeFolder += '/';
  ProgramFolder = exeDir.parent_path().string();
  DataFolder = ProgramFolder;

  platform::SettingsWriteString(platform::SettingsRoot::LocalMachine, "SOFTWARE\\Quillwave Software\\QW\\7.0",
                                "ApplicationPath", ProgramFolder);

  AnimationWindowList.clear();
  GraphWindowList.clear();
  HistogramWindowList.clear();
  LibraryPathList.clear();
  SearchPathList.clear();
  RecentFiles.clear();
  BatchMode = ParseBatchSwitch(argc, argv);
}

}  // namespace qw
