// Binding of a subsystem's task library: loading, the version check and the
// lookup of the exported procedures by name.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "model/mbs_object.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"
#include "platform/shared_library.h"
#include "simulation/fpu_guard.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

constexpr int32_t kMsgLibraryNotAgreed = 5902;

// the version text of a reported version: 39 is "3.9"
std::string VersionText(int32_t version) {
  return std::to_string(version / 10) + "." + std::to_string(std::abs(version % 10));
}

template <class P>
void Bind(P& slot, void* address) {
  slot = reinterpret_cast<P>(address);
}

class TBinder {
 public:
  TBinder(void* handle, bool cNames) : fHandle(handle), fCNames(cNames) {}

  // the procedure of exactly that name, else (for a C library) with "_" in front
  void* Find(const char* name, bool needed) {
    void* p = platform::SharedLibrarySymbol(fHandle, name);
    if (!p && fCNames) p = platform::SharedLibrarySymbol(fHandle, (std::string("_") + name).c_str());
    if (!p && needed) Missing.push_back(name);
    return p;
  }
  template <class P>
  void Slot(P& slot, const char* name, bool needed) {
    Bind(slot, Find(name, needed));
  }

  std::vector<std::string> Missing;

 private:
  void* fHandle;
  bool fCNames;
};

}  // namespace

bool TSimSubsystem::InitDLL(int32_t n) {
  // 1. the library file of the task folder
  std::string path;
  if (!NumericEquationsOnly) {
    const std::string found = platform::FindFileNoCase(FullPath, kTaskLibraryName);
    if (!found.empty()) path = (std::filesystem::path(FullPath) / found).string();
  }
  DLLPresented = !path.empty();
  NSubsIdentical = n;
  const std::string objectName = CurrentObjectName.empty() && Owner ? Owner->GetName() : CurrentObjectName;
  // 2., 3. loading; the library's start-up must not change the host's floating-point state
  if (!DLLPresented) {
    SetNumericEquations(true);
    return true;
  }
  // a library the program did not build here runs only when a person agreed to it
  if (!AgreeToLoadLibrary(path)) {
    SetNumericEquations(true);
    AppMessageDlg(FormatResText(788, {path, GetResText(kMsgLibraryNotAgreed)}), mtWarning, mbOK);
    return true;
  }
  std::string error;
  {
    TFpuGuard guard;
    // the file the person agreed to, links resolved
    LibHandle = platform::OpenSharedLibrary(LibraryFileToLoad(path), &error);
  }
  if (!LibHandle) {
    SetNumericEquations(true);
    AppMessageDlg(FormatResText(788, {path, error}), mtWarning, mbOK);
    return true;
  }
  // 4.-9. the names
  ssAllProc = AllProcRec{};
  TBinder b(LibHandle, Owner && Owner->EquationLanguage == 1);
  int32_t version = QW_TASK_INTERFACE_VERSION;
  if (void* ver = b.Find("QWVer", false)) {
    TFpuGuard guard;
    version = reinterpret_cast<TQWVer>(ver)();
  }
  LibraryVersion = version;
  if (version < QW_TASK_OLDEST_VERSION) {
    AppMessageDlg(FormatResText(786, {objectName, VersionText(version), "7.0"}), mtError, mbOK);
    SetNumericEquations(true);
    return true;
  }
  AllProcRec& p = ssAllProc;
  b.Slot(p.DoInitPz, "InPzMem", true);
  b.Slot(p.DoFreePz, "FreePzMem", true);
  b.Slot(p.DoParam, "ParCalc", true);
  b.Slot(p.DoIdentifiers, "GetIdentifiers", false);
  b.Slot(p.DoSubsParameters, "GetParamStructure", false);
  switch (lGenerationMethod) {
    case 0:
      b.Slot(p.DoDB, "DBCalc", true);
      b.Slot(p.DoEq, "EqCalc", true);
      b.Slot(p.DoSij, "SMatrCalc", true);
      break;
    case 1:
      b.Slot(p.DoInertiaTensorForBody, "MassMCalc", true);
      b.Slot(p.DoRij, "RijCalc", true);
      b.Slot(p.DoSij, "SMatrCalc", true);
      break;
    case 2:
    case 3:
      b.Slot(p.DoSij, "SMatrCalc", true);
      b.Slot(p.DoEq, "EqCalc", true);
      break;
    default: break;
  }
  b.Slot(p.DoSimb, "AllCalc", true);
  b.Slot(p.DoAi0, "Ai0Calc", true);
  b.Slot(p.DoCoor, "CoorCalc", true);
  b.Slot(p.DoVelA, "VelaCalc", true);
  b.Slot(p.DoVel, "VelCalc", true);
  b.Slot(p.DoAccA, "AccaCalc", true);
  b.Slot(p.DoAcc, "AccCalc", true);
  b.Slot(p.DoJointPt, "JointPtCalc", true);
  b.Slot(p.DoUser, "UserCalc", true);
  b.Slot(p.DoFrc, "JForceCalc", true);
  b.Slot(p.DoSingleJFrc, "SingleJointFrc", false);
  b.Slot(p.DoExtFrc, "ExtFrcCalc", true);
  b.Slot(p.DoBiFrc, "CalcBiFrc", true);
  b.Slot(p.DoInitVars, "DllInitData", true);
  b.Slot(p.DoZFunc, "CalcContFunc", false);
  b.Slot(p.ControlPanelMessage, "ControlPanelMessage", false);
  b.Slot(p.DoZSurface, "ZGraphicElementFunctions", false);
  b.Slot(p.GetTrackStiffness, "TrackStiffness", false);
  b.Slot(p.GetTrackProfile, "TrackProfile", false);
  b.Slot(p.DoUserCon, "UserConCalc", true);
  b.Slot(p.DoConstr, "ConstrCalc", true);
  b.Slot(p.DoLinFrc, "LinFrcCalc", false);
  b.Slot(p.Get1stOrderODE, "Get1stOrderODE", false);
  b.Slot(p.Get2ndOrderODE, "Get2ndOrderODE", false);
  b.Slot(p.ForceFuncCalc, "ForceFuncCalc", false);
  b.Slot(p.TimeFuncCalc, "TimeFuncCalc", false);
  SetNumericEquations(!b.Missing.empty());
  if (GetNumericEquations()) {
    // the numeric equations replace the library's kinematics, equations and
    // forces: a symbolic library of another method must not be called for them
    for (auto* slot : {&p.DoCoor, &p.DoVel, &p.DoVelA, &p.DoAccA, &p.DoAcc, &p.DoJointPt}) *slot = nullptr;
    for (auto* slot : {&p.DoSingleJFrc, &p.DoFrc, &p.DoExtFrc}) *slot = nullptr;
    p.DoSimb = nullptr;
    p.DoAi0 = nullptr;
    p.DoDB = nullptr;
    p.DoEq = nullptr;
    p.DoSij = nullptr;
    p.DoRij = nullptr;
    p.DoInertiaTensorForBody = nullptr;
    p.DoConstr = nullptr;
    p.DoBiFrc = nullptr;
    p.DoZFunc = nullptr;
  }
  // expressions of a numeric subsystem find the library's procedures by name
  if (GetNumericEquations()) InstallExternalFunctionHandler();
  // a library without the symbolic procedures leaves its subsystem numeric: say which were missing
  if (!b.Missing.empty()) {
    std::string names;
    for (const std::string& m : b.Missing) names += (names.empty() ? "" : ", ") + m;
    AppMessageDlg(FormatResText(787, {path, names}), mtWarning, mbOK);
  }
  if (p.DoInitPz) {
    TFpuGuard guard;
    p.DoInitPz(NSubsIdentical);
  }
  return true;
}

namespace {
// per top model, the numeric subsystems that answer its external functions, in install order
std::map<TQWMBSObject*, std::vector<TSimSubsystem*>>& HandlerSubsystems() {
  static std::map<TQWMBSObject*, std::vector<TSimSubsystem*>> table;
  return table;
}
}  // namespace

void TSimSubsystem::InstallExternalFunctionHandler() {
  auto* top = Owner ? dynamic_cast<TQWMBSObject*>(Owner->RootObject()) : nullptr;
  if (!top) return;
  std::vector<TSimSubsystem*>& list = HandlerSubsystems()[top];
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  fHandlerModel = top;
}

void* ExternalFunctionOf(const TQWMBSObject* model, const std::string& name) {
  // the last subsystem still there answers: one that goes hands the model on
  auto& table = HandlerSubsystems();
  auto it = table.find(const_cast<TQWMBSObject*>(model));
  return it == table.end() || it->second.empty() ? nullptr : it->second.back()->GetExternalFunction(name);
}

void TSimSubsystem::RemoveExternalFunctionHandler() {
  if (!fHandlerModel) return;
  auto& table = HandlerSubsystems();
  auto it = table.find(fHandlerModel);
  if (it != table.end()) {
    std::erase(it->second, this);
    if (it->second.empty()) table.erase(it);
  }
  fHandlerModel = nullptr;
}

void* TSimSubsystem::GetExternalFunction(const std::string& name) const {
  return LibHandle ? platform::SharedLibrarySymbol(LibHandle, name.c_str()) : nullptr;
}

}  // namespace qw
