#include "model/external_libraries.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/forces/scalar_force.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"
#include "platform/shared_library.h"

namespace qw {

TExternalInterfaceList LoadedForceLibraries;

namespace {

constexpr int32_t kMsgLibraryNotAgreed = 5902;

// a name buffer of the library interface with a guard zone behind it: a
// library that writes past the buffer hits the guard, not our memory
class TNameBuffer {
 public:
  TNameBuffer() : fBytes(kExtNameBufferSize + kGuardSize, kGuardByte) {}
  char* Data() { return fBytes.data(); }
  // the text, NUL-terminated, in the buffer
  void Fill(const char* text) {
    std::memset(fBytes.data(), 0, kExtNameBufferSize);
    std::strncpy(fBytes.data(), text, kExtNameBufferSize - 1);
  }
  // nothing was written past the buffer
  bool Intact() const {
    for (size_t i = kExtNameBufferSize; i < fBytes.size(); ++i)
      if (fBytes[i] != kGuardByte) return false;
    return true;
  }
  // the text up to its NUL, never beyond the buffer
  std::string Text() const {
    const char* p = fBytes.data();
    size_t n = 0;
    while (n < static_cast<size_t>(kExtNameBufferSize) && p[n] != 0) ++n;
    return DecodeText(std::string_view(p, n));
  }

 private:
  static constexpr size_t kGuardSize = 4096;
  static constexpr char kGuardByte = static_cast<char>(0xA5);
  std::vector<char> fBytes;
};

// the part of a file name after its last folder separator ("/", "\" or a drive's ":")
std::string FileNamePart(const std::string& name) {
  const size_t p = name.find_last_of("/\\:");
  return p == std::string::npos ? name : name.substr(p + 1);
}

std::string Joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string r;
  for (const std::string& s : items) {
    if (!r.empty()) r += separator;
    r += s;
  }
  return r;
}

// a procedure of the library by name; null when it lacks it
template <class P>
void Bind(void* handle, const char* name, P& proc, bool required, std::vector<std::string>& missing) {
  void* address = platform::SharedLibrarySymbol(handle, name);
  proc = reinterpret_cast<P>(address);
  if (!address && required) missing.push_back(name);
}

}  // namespace

// ---- TQWExternalInterface ----

TQWExternalInterface::TQWExternalInterface() = default;

TQWExternalInterface::~TQWExternalInterface() {
  fForceLawView.reset();
  FreeLibrary();
}

std::unique_ptr<TQWExternalInterface> TQWExternalInterface::Copy() const {
  auto copy = std::make_unique<TQWExternalInterface>();
  if (!fFileName.empty()) copy->LoadQWLibrary(fFileName);
  return copy;
}

void TQWExternalInterface::ClearProcedures() {
  lProc_Initialize = lProc_Terminate = nullptr;
  lProc_GetModelName = nullptr;
  lProc_GetNumU = lProc_GetNumParameters = nullptr;
  lProc_GetParameters = nullptr;
  lProc_GetParameterName = nullptr;
  lProc_SetParameters = nullptr;
  lProc_GetUName = lProc_GetNumY = lProc_GetYName = lProc_GetY = lProc_StepConfirmed = nullptr;
  lProc_GetNumStoredVars = lProc_GetStoredVars = lProc_SetStoredVars = nullptr;
  lProc_SimulationStarts = lProc_SimulationStops = nullptr;
}

void TQWExternalInterface::FreeLibrary() {
  // no procedure of a freed library may stay callable
  ClearProcedures();
  fNParameters = 0;
  platform::CloseSharedLibrary(fLibHandle);
  fLibHandle = nullptr;
}

bool TQWExternalInterface::PureLoadLibrary(const std::string& FileName) {
  std::error_code ec;
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) {
    fLastError = FormatResText(1496, {FileName});
    return false;
  }
  // a path with a folder: the loader's search is never used
  std::string path = std::filesystem::absolute(FileName, ec).string();
  if (ec || path.empty()) path = FileName.find('/') == std::string::npos ? "./" + FileName : FileName;
  std::string why;
  // code named by the model runs only when a person agreed to that file;
  // then the file agreed to is loaded, links resolved
  if (AgreeToLoadLibrary(path)) fLibHandle = platform::OpenSharedLibrary(LibraryFileToLoad(path), &why);
  else why = GetResText(kMsgLibraryNotAgreed);
  if (!fLibHandle) {
    fLastError = FormatResText(1492, {FileName, why});
    fFileName.clear();
    return false;
  }
  fFileName = FileName;
  return true;
}

bool TQWExternalInterface::BindProcedures(std::vector<std::string>& missing) {
  void* h = fLibHandle;
  // every name is looked up, so that all the missing ones can be told
  Bind(h, "EXT_Initialize", lProc_Initialize, true, missing);
  Bind(h, "EXT_Terminate", lProc_Terminate, true, missing);
  Bind(h, "EXT_GetModelName", lProc_GetModelName, true, missing);
  Bind(h, "EXT_GetNumU", lProc_GetNumU, true, missing);
  Bind(h, "EXT_GetUName", lProc_GetUName, true, missing);
  Bind(h, "EXT_GetNumY", lProc_GetNumY, true, missing);
  Bind(h, "EXT_GetYName", lProc_GetYName, true, missing);
  Bind(h, "EXT_GetY", lProc_GetY, true, missing);
  Bind(h, "EXT_GetNumParameters", lProc_GetNumParameters, true, missing);
  Bind(h, "EXT_GetParameters", lProc_GetParameters, true, missing);
  Bind(h, "EXT_GetParameterName", lProc_GetParameterName, true, missing);
  Bind(h, "EXT_SetParameters", lProc_SetParameters, true, missing);
  Bind(h, "EXT_StepConfirmed", lProc_StepConfirmed, true, missing);
  Bind(h, "EXT_GetNumStoredVars", lProc_GetNumStoredVars, false, missing);
  Bind(h, "EXT_GetStoredVars", lProc_GetStoredVars, false, missing);
  Bind(h, "EXT_SetStoredVars", lProc_SetStoredVars, false, missing);
  Bind(h, "EXT_SimulationStarts", lProc_SimulationStarts, false, missing);
  Bind(h, "EXT_SimulationStops", lProc_SimulationStops, false, missing);
  return missing.empty();
}

bool TQWExternalInterface::CheckStatus(const char* procedure) {
  if (fStatus == 0) return true;
  const std::string text = FormatResText(1481, {fFileName, fCaption, procedure, IntToStr(fStatus)});
  return AppMessageDlg(text, mtError, mbAbort | mbIgnore) != mrAbort;
}

bool TQWExternalInterface::ReadLibraryInfo() {
  if (!fLibHandle) return false;
  TNameBuffer name;
  auto overrun = [&](const char* procedure) {
    fLastError = FormatResText(1494, {fFileName, IntToStr(kExtNameBufferSize), procedure});
    return false;
  };

  // the model name
  fStatus = 0;
  name.Fill("test");
  lProc_GetModelName(name.Data(), &fStatus);
  if (!name.Intact()) return overrun("EXT_GetModelName");
  if (!CheckStatus("EXT_GetModelName")) return false;
  fModelName = name.Text();

  // the number of inputs
  fStatus = 0;
  int32_t n = 0;
  lProc_GetNumU(&n, &fStatus);
  fInputCount = n;
  if (!CheckStatus("EXT_GetNumU")) return false;

  // the parameter names
  fParameters.clear();
  fStatus = 0;
  n = 0;
  lProc_GetNumParameters(&n, &fStatus);
  if (n < 0 || n > kMaxExtParameters) {
    fLastError = FormatResText(1495, {fFileName, IntToStr(n)});
    return false;
  }
  fNParameters = n;
  if (!CheckStatus("EXT_GetNumParameters")) return false;
  for (int32_t i = 0; i < fNParameters; ++i) {
    fStatus = 0;
    lProc_GetParameterName(i, name.Data(), &fStatus);
    if (!name.Intact()) return overrun("EXT_GetParameterName");
    if (!CheckStatus("EXT_GetParameterName")) return false;
    fParameters.push_back(name.Text());
  }
  return true;
}

bool TQWExternalInterface::LoadQWLibrary(const std::string& FileName) {
  // the library loaded already is not initialised again
  if (fLibHandle && FileName == fFileName) return true;
  fLastError.clear();

  // the library loaded so far ends and is released
  if (fLibHandle) {
    if (lProc_Terminate) lProc_Terminate(&fStatus);
    FreeLibrary();
  }

  if (PureLoadLibrary(FileName)) {
    fCaption = FileNamePart(FileName);
    std::vector<std::string> missing;
    if (BindProcedures(missing)) {
      fFileName = FileName;
      lProc_Initialize(&fStatus);
      if (ReadLibraryInfo()) return true;
    } else {
      fLastError = FormatResText(1493, {FileName, Joined(missing, ", ")});
    }
    FreeLibrary();
  }
  fFileName.clear();
  return false;
}

double TQWExternalInterface::GetParameterValue(int32_t Index) {
  if (Index < 0 || Index >= fNParameters || !lProc_GetParameters) return 0.0;
  std::vector<double> values(static_cast<size_t>(fNParameters), 0.0);
  int32_t status = 0;
  lProc_GetParameters(values.data(), &status);
  return values[static_cast<size_t>(Index)];
}

void TQWExternalInterface::SetParameterValue(int32_t Index, double Value) {
  if (Index < 0 || Index >= fNParameters) return;
  std::vector<double> values(static_cast<size_t>(fNParameters), 0.0);
  int32_t status = 0;
  if (lProc_GetParameters) lProc_GetParameters(values.data(), &status);
  values[static_cast<size_t>(Index)] = Value;
  status = 0;
  if (lProc_SetParameters) lProc_SetParameters(fNParameters, values.data(), &status);
}

// ---- the process-wide list ----

void FreeLoadedForceLibraries() { LoadedForceLibraries.Clear(); }

TQWExternalInterface* FindExternalInterface(const TExternalInterfaceList& List, const std::string& LibName) {
  const std::string wanted = UpperCase(LibName);
  for (TQWExternalInterface* lib : List) {
    // an interface without a library has no file name to match
    if (!lib || lib->fFileName.empty()) continue;
    if (UpperCase(Trim(FileNamePart(lib->fFileName))) == wanted) return lib;
  }
  return nullptr;
}

std::vector<std::string> ForceLibraryFolders(const std::string& ModelFolder) {
  std::vector<std::string> folders;
  auto add = [&](const std::string& f) {
    if (!Trim(f).empty()) folders.push_back(f);
  };
  add(ModelFolder);
  for (const std::string& f : SearchPathList) add(f);
  for (const std::string& f : LibraryPathList) add(f);
  return folders;
}

std::string FindForceLibraryFile(const std::string& LibName, const std::vector<std::string>& Folders) {
  // only the file name: a folder in the model text never decides where code is loaded from
  const std::string name = Trim(FileNamePart(Trim(LibName)));
  if (name.empty() || name == "." || name == "..") return {};
  for (const std::string& folder : Folders) {
    const std::string found = platform::FindFileNoCase(folder, name);
    if (found.empty()) continue;
    const std::string path = (std::filesystem::path(folder) / found).string();
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return {};
}

TQWExternalInterface* ForceLibraryInterface(const std::string& LibName, const std::string& ModelFolder) {
  const std::string name = Trim(FileNamePart(Trim(LibName)));
  if (TQWExternalInterface* loaded = FindExternalInterface(LoadedForceLibraries, name)) return loaded;

  const std::vector<std::string> folders = ForceLibraryFolders(ModelFolder);
  const std::string path = FindForceLibraryFile(LibName, folders);
  if (path.empty()) {
    AppMessageDlg(FormatResText(1491, {LibName, Joined(folders, "; ")}), mtError, mbOK);
    return nullptr;
  }
  auto lib = std::make_unique<TQWExternalInterface>();
  if (!lib->LoadQWLibrary(path)) {
    // an Abort on a reported status was shown already
    if (!lib->fLastError.empty()) AppMessageDlg(lib->fLastError, mtError, mbOK);
    return nullptr;
  }
  TQWExternalInterface* result = lib.get();
  LoadedForceLibraries.Add(std::move(lib));
  return result;
}

}  // namespace qw
