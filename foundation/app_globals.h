#pragma once
// Process-wide globals set at start-up, and the small process utilities.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

extern std::string ProgramPath;    // full path of the program file
extern std::string ProgramFolder;  // parent of the program file's folder, no trailing "/"
extern std::string DataFolder;     // = ProgramFolder
extern std::string ExeFolder;      // folder of the program file, with trailing "/"
extern bool BatchMode;
extern std::vector<void*> AnimationWindowList, GraphWindowList, HistogramWindowList;  // not owning
extern std::vector<std::string> LibraryPathList, SearchPathList;
extern std::vector<std::string> RecentFiles;  // newest first, at most 15
extern std::vector<std::string> ManualNames;
extern double ScreenScaleX, ScreenScaleY;
extern int64_t PerformanceFrequency;
extern std::string ObjectsFolder, CurrentObjectName;

// fills the globals from the program path and its parameters (argv[0] is the
// program); idempotent unless force is set
void InitAppGlobals(int argc, const char* const* argv, bool force = false);
bool AppGlobalsInitialized();
// the batch switch of a parameter list (argv[0] is the program)
bool ParseBatchSwitch(int argc, const char* const* argv);

}  // namespace qw
