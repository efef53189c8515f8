#pragma once
// Options of model input: compiler paths, development environments for
// generated sources, body data checks, undo, history and error report
// permissions. They live in the current user's settings under
// kInputOptionsKey as string values, together with four process-wide lists.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw {

inline constexpr const char* kInputOptionsKey = "\\Software\\Quillwave Software\\QW\\QWBrio7.0";

// which environment opens generated C sources
enum TCCompilerKind : int32_t { ccBorlandCBuilder = 0, ccMicrosoftC = 1 };

// Linux compilers that stand for the command-line compilers of the options
inline constexpr const char* kDefaultPascalCompiler = "/usr/bin/fpc";
inline constexpr const char* kDefaultCCompiler = "/usr/bin/g++";

class TInputOptions {
 public:
  std::string DCCPath;           // Pascal compiler (Free Pascal, run with -Mdelphi)
  std::string DCUPath;           // folder of the Pascal compiler's precompiled units
  std::string VisualCLPath;      // C/C++ compiler
  std::string VisualCLibPath;    // its library folder
  std::string VisualCHPath;      // its include folder
  std::string VisualMFCLibPath;  // MFC library folder
  std::string VisualMFCHPath;    // MFC include folder
  std::string BCCPath;           // the vendor's C++ compiler
  std::string LastInpObjectPathes;  // folder of the model opened last
  bool ZeroMassIsError = false;
  bool ZeroInertiaMomentIsError = false;
  bool MultiLineConstructor = true;
  bool OpenLastObject = false;
  int32_t DefaultLanguage = 0;  // 0 Pascal, 1 C++
  bool OpenPASinDelphi = false;
  std::string OpenPASinDelphiVersion;
  bool OpenCinC = false;
  TCCompilerKind OpenCinCKind = ccBorlandCBuilder;
  std::string OpenCinCVersion;
  int32_t UNDOLength = 100;
  bool UNDOAfterSave = false;
  bool DefaultSymbolicEquations = false;
  bool AutoCreateGround = true;
  bool SaveHistory = true;
  std::string CadLookPath;  // outside CAD viewer program
  bool brPermitToAttachModelFiles = false;
  bool brPermitToAttachCompInfo = true;
  bool brPermitToAttachUserInfo = true;

  // the defaults: Linux compilers, the program folder, the development
  // environments that are installed
  TInputOptions();
  void Assign(const TInputOptions& Source);
  void LoadFromRegistry();
  void SaveToRegistry() const;
};

// The process-wide lists that loading and saving carry, owned by the modules
// that create them; a null list is skipped.
struct TInputOptionLists {
  std::vector<std::string>* ComponentLibraries = nullptr;  // component library files (.qwc)
  int32_t* BuiltInLibraryCount = nullptr;                   // built-in libraries at its top
  std::vector<std::string>* SubsystemLibraries = nullptr;   // "SSLibraries"
  std::vector<std::string>* SearchPaths = nullptr;          // "SearchPath"
  std::vector<std::string>* RecentModelFolders = nullptr;   // "QWInputModelPaths"
};
// subsystem libraries and search paths point at LibraryPathList and
// SearchPathList, recent folders at InputModelPaths
extern TInputOptionLists InputOptionLists;

extern std::vector<std::string> InputModelPaths;  // recent model folders of the open-model dialog
extern int32_t BuiltInLibraryCount;               // libraries of the product at the top of the component list
extern bool GLStandardMode;                       // standard graphics mode of the 3D views, kept with the options

// the global options: made and loaded by the model window, saved and freed at
// the end of the program
extern std::unique_ptr<TInputOptions> InputOptions;

// component library files that loading takes out of the component list
extern const char* const kRetiredComponentLibraries[2];

}  // namespace qw
