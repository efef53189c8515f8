#pragma once
// Process-wide globals set at start-up, and the small process utilities.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

// the windows of the result side, defined by the higher libraries
class TAnimationWindow;
class TGraphWindow;
class THistogramForm;

extern std::string ProgramPath;    // full path of the program file
extern std::string ProgramFolder;  // parent of the program file's folder, no trailing "/"
extern std::string DataFolder;     // = ProgramFolder
extern std::string ExeFolder;      // folder of the program file, with trailing "/"
extern bool BatchMode;
// the open windows of each kind, not owning
extern std::vector<TAnimationWindow*> AnimationWindowList;
extern std::vector<TGraphWindow*> GraphWindowList;
extern std::vector<THistogramForm*> HistogramWindowList;
extern std::vector<std::string> LibraryPathList, SearchPathList;
extern std::vector<std::string> RecentFiles;  // newest first, at most 15
extern std::vector<std::string> ManualNames;  // by position in the manual menu
extern double ScreenScaleX, ScreenScaleY;     // screen width / 1024, height / 768
extern int64_t PerformanceFrequency;          // counts per second of PerformanceCounter
extern std::string ObjectsFolder, CurrentObjectName;

// fills the globals from the program path and its parameters (argv[0] is the
// program); idempotent unless force is set
void InitAppGlobals(int argc, const char* const* argv, bool force = false);
bool AppGlobalsInitialized();
// the batch switch of a parameter list (argv[0] is the program)
bool ParseBatchSwitch(int argc, const char* const* argv);
// ProgramPath, ExeFolder, ProgramFolder and DataFolder from the program file's path
void SetProgramPath(const std::string& path);
// the default floating-point environment: every exception masked, round to
// nearest; 1/0 gives infinity, 0/0 NaN, nothing traps
void SetDefaultFloatEnvironment();
// ManualNames: position 0 empty, then the manual titles of the message file
// (36 entries); called when the model window is created
void FillManualNames();

// ---- processes ----

struct TProgramRun {
  bool Started = false;   // the program could be started
  bool TimedOut = false;  // killed when the time limit ran out
  bool Crashed = false;   // ended by a signal
  int32_t ExitCode = -1;  // exit code when it ended normally
  bool Succeeded() const { return Started && !TimedOut && !Crashed && ExitCode == 0; }
};
// Runs Program with its argument list (no shell, no quoting) in the folder of
// Program and waits for its end, at most TimeLimitMs milliseconds (negative:
// no limit). ShowMode is the window show mode of other systems and has no
// effect here.
TProgramRun RunProgramAndWait(const std::string& Program, const std::vector<std::string>& Arguments,
                              int32_t ShowMode = 1, int32_t TimeLimitMs = -1);

// ---- folders and file names ----

// shell special-folder numbers that GetSpecialFolderPath maps
enum : int32_t {
  CSIDL_DESKTOP = 0x0000,           // XDG desktop folder
  CSIDL_PROGRAMS = 0x0002,          // $XDG_DATA_HOME/applications
  CSIDL_PERSONAL = 0x0005,          // XDG documents folder ("My Documents")
  CSIDL_STARTUP = 0x0007,           // $XDG_CONFIG_HOME/autostart
  CSIDL_STARTMENU = 0x000b,         // $XDG_DATA_HOME/applications
  CSIDL_MYMUSIC = 0x000d,           // XDG music folder
  CSIDL_MYVIDEO = 0x000e,           // XDG videos folder
  CSIDL_DESKTOPDIRECTORY = 0x0010,  // XDG desktop folder
  CSIDL_FONTS = 0x0014,             // $XDG_DATA_HOME/fonts
  CSIDL_TEMPLATES = 0x0015,         // XDG templates folder
  CSIDL_APPDATA = 0x001a,           // $XDG_CONFIG_HOME
  CSIDL_LOCAL_APPDATA = 0x001c,     // $XDG_DATA_HOME
  CSIDL_INTERNET_CACHE = 0x0020,    // $XDG_CACHE_HOME
  CSIDL_MYPICTURES = 0x0027,        // XDG pictures folder
  CSIDL_PROFILE = 0x0028,           // $HOME
};
// Path := the folder of a special-folder number (created when missing); empty
// for a number without a folder here or when the folder cannot be made
void GetSpecialFolderPath(int32_t Folder, std::string& Path);
// short file names do not exist here: Result := Path
void GetShortFileName(const std::string& Path, bool ToOem, std::string& Result);

// ---- time ----

uint32_t TickCount();  // milliseconds since the system started (wraps at 2^32)
void DecodeCurrentTime(double& H, double& M, double& S, double& MS);  // local time of day
double TimeOfDaySeconds();                                           // (H*60 + M)*60 + S + MS/1000
int64_t PerformanceCounter();  // monotonic counter, PerformanceFrequency counts a second
void StartStopwatch();
double StopwatchMs();  // milliseconds since the last StartStopwatch

// ---- numbers and lists ----

// largest integer not above X; NaN gives 0, values beyond the int32 range its ends
int32_t FloorToInt(long double X);
// S without leading and trailing blanks as a number with "."; 0 for an empty
// text; EQWError when the text is not a number
double TrimStrToFloat(const std::string& S);
// Name to the top of RecentFiles (moved when present), at most 15 entries
void AddRecentFile(const std::string& Name);
void NoOperation();

}  // namespace qw
