/*
 * Couples external model libraries to a run. ReadFromFile builds the list of couplings from a
 * settings file; for each one a shared library is loaded, its exported procedures are bound and
 * its inputs, outputs, states and parameters are described. StartIntegration must come before the
 * evaluations because it resolves the identifiers that outputs are written to. In each evaluation
 * ComputeExtLibraries points the list at the states, and Calculate feeds inputs, calls the library
 * and assigns outputs; WriteExtLibraryRates then copies the collected rates into the equations.
 * Failures travel through the list's ft2 into the run's status.
 */
#include "simulation/ext_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "platform/files.h"
#include "platform/shared_library.h"
#include "simulation/main_object.h"
#include "simulation/own_states.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// Longest name taken from a library, in characters; ReadDescription makes its buffers one longer
// so that a terminator fits behind a full name.
constexpr int32_t kNameLength = 256;
// a library's counts beyond this are taken as a fault of the library
constexpr int32_t kExtMaxCount = 100000;
// The kMsg values are keys for GetResText; most of the texts carry "%s" places that ExtFormat
// fills in order, so the argument lists at the callers must follow the order in the resource text.
constexpr int32_t kMsgNewCaption = 905;
constexpr int32_t kMsgCannotLoad = 906;
constexpr int32_t kMsgInputName = 907;
constexpr int32_t kMsgOutputName = 908;
constexpr int32_t kMsgNoLibraryFile = 918;
constexpr int32_t kMsgNonZeroStatus = 1481;
constexpr int32_t kMsgInput = 1485;
constexpr int32_t kMsgOutput = 1486;
constexpr int32_t kMsgVariableComment = 1487;
constexpr int32_t kMsgNotIdentifier = 1488;
constexpr int32_t kMsgException = 1490;
constexpr int32_t kMsgFileMissing = 1756;
constexpr int32_t kMsgOutputIndex = 1767;
constexpr int32_t kMsgLibraryNewer = 1768;
constexpr int32_t kMsgInputIndex = 1769;
constexpr int32_t kMsgMissingProcedures = 5600;
constexpr int32_t kMsgSettingsLine = 5601;
constexpr int32_t kMsgCannotWrite = 5323;
// Goes into the run's SimStatus when a guarded library call threw or gave a non-zero status during
// an evaluation.
constexpr int32_t kExtFailureStatus = 1000;

// the text with its "%s" placeholders replaced by the arguments in order
std::string ExtFormat(int32_t id, std::initializer_list<std::string> args) {
  // An inserted argument is not scanned again, so a "%s" inside a file name stays as it is.
  // Placeholders beyond the last argument vanish, and a "%" followed by anything else is copied
  // literally.
  const std::string text = GetResText(id);
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      if (arg != args.end()) out += *arg++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// a two-byte text up to its end or NUL, as UTF-8, without trailing blanks
std::string FromTwoByte(const char16_t* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && s[i] != 0; ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one makes one code point. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, which the last branch writes as F0 9F 98 80. The bound i + 1 < n
    // keeps the look-ahead inside the buffer.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string FromOneByte(const char* s, size_t n) {
  // strnlen stops at n, so a name that fills its whole field without a NUL is still read within
  // bounds.
  std::string out(s, ::strnlen(s, n));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ExtNumber(double v) {
  char b[40];
  // Fifteen significant digits keep written decimal values as they were read: 0.1 is written as
  // 0.1 and not as 0.10000000000000001.
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

std::string Unquoted(const std::string& v) {
  std::string t = Trim(v);
  // At least two characters are required, so a lone quote is returned unchanged instead of
  // counting as both ends. Quotes inside the text are kept.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

// the block reader's lines: "with keyword;" opens a block, "name=value;" is a parameter
struct TExtLine {
  bool Block = false;
  std::string Name, Value;
};
// Splits the settings text into statements. "with inputitem; index=2;" gives a block named
// "inputitem" and then the parameter "index" with value "2". Keywords and names are lowered for
// comparison, while values keep their case and their quotes. ok turns false on a statement without
// "=" or on text left after the last ";", but the lines that could be read are still returned.
std::vector<TExtLine> SettingsLines(const std::string& text, bool& ok) {
  std::vector<TExtLine> lines;
  ok = true;
  // statements end in ";" (outside double quotes); line ends separate nothing else
  std::string statement;
  bool quoted = false;
  auto take = [&](std::string st) {
    st = Trim(st);
    // Empty statements, as from ";;" or blank lines, are dropped without an error.
    if (st.empty()) return;
    TExtLine e;
    if (st.size() > 5 && LowerCase(st.substr(0, 5)) == "with ") {
      e.Block = true;
      e.Name = LowerCase(Trim(st.substr(5)));
    } else {
      // The first "=" separates name and value, so a value may itself contain "=".
      const size_t eq = st.find('=');
      if (eq == std::string::npos) {
        ok = false;
        return;
      }
      e.Name = LowerCase(Trim(st.substr(0, eq)));
      e.Value = Trim(st.substr(eq + 1));
    }
    lines.push_back(e);
  };
  for (char ch : text) {
    // The quote toggles the state and is still appended below, so that caption="a;b" stays one
    // statement and Unquoted can take the quotes off later.
    if (ch == '"') quoted = !quoted;
    if (ch == ';' && !quoted) {
      take(statement);
      statement.clear();
    } else if (ch == '\r' || ch == '\n') {
      // A line end becomes a blank so that words on two lines do not run together.
      statement += ' ';
    } else {
      statement += ch;
    }
  }
  // A last statement without its ";" is reported through ok and is not added to the lines.
  if (!Trim(statement).empty()) ok = false;
  return lines;
}

bool ExtInteger(const std::string& v, int32_t& out) {
  try {
    size_t used = 0;
    const long long n = std::stoll(v, &used);
    // The whole text must be used: "12abc" stops after two characters and is refused. The range
    // check comes before the narrowing, so the cast cannot lose digits. out keeps its old value on
    // failure.
    if (used != v.size() || n < -kExtMaxCount || n > kExtMaxCount) return false;
    out = static_cast<int32_t>(n);
    return true;
  } catch (const std::logic_error&) {
    // not a number, or out of range
    return false;
  }
}

bool ExtReal(const std::string& v, double& out) {
  try {
    size_t used = 0;
    // out may already be written when trailing characters make the result false, so callers use it
    // only after true.
    out = std::stod(v, &used);
    return used == v.size();
  } catch (const std::logic_error&) {
    // not a number, or out of range
    return false;
  }
}

bool ExtTrueFalse(const std::string& v, bool& out) {
  const std::string w = LowerCase(Trim(v));
  // Other words leave out untouched, which lets the caller report the line and keep its previous
  // setting.
  if (w != "true" && w != "false") return false;
  out = w == "true";
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the common coupling

TCustomExtLibraryInterface::TCustomExtLibraryInterface() = default;

TCustomExtLibraryInterface::~TCustomExtLibraryInterface() {
  // The call is qualified because the derived part is already gone when this destructor runs; the
  // derived vectors have released themselves by then. The library is closed last.
  if (!fResourcesReleased) TCustomExtLibraryInterface::FreeResources();
  FreeLibrary();
}

void TCustomExtLibraryInterface::Changed(bool Value) {
  fChanged = Value;
  // Only a change to true is passed up, where the owner's SetChanged calls its handler. Clearing
  // the flag here leaves the owner's flag as it is.
  if (Value && fOwner) fOwner->SetChanged(true);
}

// Drops the buffers but leaves the library open and the counts standing, which is why
// GetVariableValue checks the array's size as well as the count.
void TCustomExtLibraryInterface::FreeResources() {
  fInputArray.clear();
  fOutputArray.clear();
  fOutputArrayWhenTurnedOff.clear();
  fInputMultipliers.clear();
  fOutputMultipliers.clear();
  fStoredVars.clear();
  fResourcesReleased = true;
}

void TCustomExtLibraryInterface::FreeLibrary() {
  // The handle is cleared after closing, so a second call does nothing and later checks of
  // fLibHandle see that no library is loaded.
  if (!fLibHandle) return;
  platform::CloseSharedLibrary(fLibHandle);
  fLibHandle = nullptr;
}

void TCustomExtLibraryInterface::SetActive(bool Value) {
  // Setting the same value is no change; otherwise the settings would count as changed and be
  // written back at closing.
  if (Value == fActive) return;
  fActive = Value;
  Changed(true);
}

void TCustomExtLibraryInterface::SetCaption(const std::string& Value) {
  if (Value == fCaption) return;
  fCaption = Value;
  Changed(true);
}

std::string TCustomExtLibraryInterface::Prefix() const {
  return fLibraryStyle == lsSimulink ? "SIM_" : fLibraryStyle == lsNone ? "" : "EXT_";
}

bool TCustomExtLibraryInterface::LoadExtLibrary(const std::string& FileName) {
  std::error_code ec;
  // The error_code form keeps an unreadable path from throwing; it is then treated like a missing
  // file.
  if (!fs::is_regular_file(FileName, ec)) {
    AppMessageDlg(ExtFormat(kMsgFileMissing, {FileName}), mtError, mbOK);
    return false;
  }
  // code named by the model's files runs only when a person agreed to that
  // file; then the file agreed to is loaded, links resolved
  void* h = AgreeToLoadLibrary(FileName) ? platform::OpenSharedLibrary(LibraryFileToLoad(FileName)) : nullptr;
  if (!h) {
    // The name is cleared so that LoadQWLibrary cannot later mistake this file for one that is
    // already loaded.
    fFileName.clear();
    return false;
  }
  fLibHandle = h;
  fFileName = FileName;
  return true;
}

// Looks up one exported procedure. A missing required one clears Result and adds its name to the
// list shown to the user. A missing optional one only raises the counter and yields null, so each
// caller of an optional procedure has to test its pointer first.
void* TCustomExtLibraryInterface::Bind(const char* Name, bool Required, bool& Result) {
  void* p = fLibHandle ? platform::SharedLibrarySymbol(fLibHandle, Name) : nullptr;
  if (p) return p;
  if (Required) {
    Result = false;
    if (!fErrorHandlingExportedFunctionNotFoundNames.empty()) fErrorHandlingExportedFunctionNotFoundNames += ", ";
    fErrorHandlingExportedFunctionNotFoundNames += Name;
  } else {
    ++fErrorHandlingExportedFunctionFoundCount;
  }
  return nullptr;
}

// Looks up every procedure even after one is missing, so the message can name all the missing ones
// at once. These libraries deliver their names as two-byte text, hence the fields ending in U.
bool TCustomExtLibraryInterface::ResolveExtLibraryProcedures() {
  bool ok = true;
  fErrorHandlingExportedFunctionFoundCount = 0;
  fErrorHandlingExportedFunctionNotFoundNames.clear();
  // Casts the untyped address to the type of the field it is stored in, so each field's declared
  // signature must match what the library exports.
  auto as = [](auto& field, void* p) { field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(p); };
  if (fLibraryStyle == lsTarnwick) lProc_LoadModelU = Bind("EXT_LoadModel", true, ok);
  as(lProc_Initialize, Bind("EXT_Initialize", true, ok));
  as(lProc_Terminate, Bind("EXT_Terminate", true, ok));
  as(lProc_GetModelNameU, Bind("EXT_GetModelName", true, ok));
  as(lProc_GetNumU, Bind("EXT_GetNumU", true, ok));
  as(lProc_GetUNameU, Bind("EXT_GetUName", true, ok));
  as(lProc_GetNumY, Bind("EXT_GetNumY", true, ok));
  as(lProc_GetYNameU, Bind("EXT_GetYName", true, ok));
  as(lProc_GetY, Bind("EXT_GetY", true, ok));
  as(lProc_StepConfirmed, Bind("EXT_StepConfirmed", false, ok));
  as(lProc_GetNumParameters, Bind("EXT_GetNumParameters", true, ok));
  as(lProc_GetParameters, Bind("EXT_GetParameters", true, ok));
  as(lProc_GetParameterNameU, Bind("EXT_GetParameterName", true, ok));
  as(lProc_SetParameters, Bind("EXT_SetParameters", false, ok));
  as(lProc_GetNumStoredVars, Bind("EXT_GetNumStoredVars", false, ok));
  as(lProc_GetStoredVars, Bind("EXT_GetStoredVars", false, ok));
  as(lProc_SetStoredVars, Bind("EXT_SetStoredVars", false, ok));
  return ok;
}

// Uses the one-byte name procedures and adds the states and their rates. Names of inputs and
// outputs, parameters and stored variables are optional here; whoever calls them checks for null.
bool TCustomExtLibraryInterface::ResolveSimulinkProcedures() {
  bool ok = true;
  fErrorHandlingExportedFunctionFoundCount = 0;
  fErrorHandlingExportedFunctionNotFoundNames.clear();
  auto as = [](auto& field, void* p) { field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(p); };
  as(lProc_Initialize, Bind("SIM_Initialize", true, ok));
  as(lProc_Terminate, Bind("SIM_Terminate", true, ok));
  as(lProc_GetModelName, Bind("SIM_GetModelName", true, ok));
  as(lProc_GetNumU, Bind("SIM_GetNumU", true, ok));
  as(lProc_GetUName, Bind("SIM_GetUName", false, ok));
  as(lProc_GetNumY, Bind("SIM_GetNumY", true, ok));
  as(lProc_GetYName, Bind("SIM_GetYName", false, ok));
  as(lProc_GetNumX, Bind("SIM_GetNumX", true, ok));
  as(lProc_GetY, Bind("SIM_GetY", true, ok));
  as(lProc_GetDX, Bind("SIM_GetDX", true, ok));
  as(lProc_StepConfirmed, Bind("SIM_StepConfirmed", false, ok));
  as(lProc_GetNumParameters, Bind("SIM_GetNumParameters", false, ok));
  as(lProc_GetParameters, Bind("SIM_GetParameters", false, ok));
  as(lProc_GetParameterName, Bind("SIM_GetParameterName", false, ok));
  as(lProc_SetParameters, Bind("SIM_SetParameters", false, ok));
  as(lProc_GetNumStoredVars, Bind("SIM_GetNumStoredVars", false, ok));
  as(lProc_GetStoredVars, Bind("SIM_GetStoredVars", false, ok));
  as(lProc_SetStoredVars, Bind("SIM_SetStoredVars", false, ok));
  return ok;
}

std::string TCustomExtLibraryInterface::GetInputName(int32_t Index) const {
  if (Index >= 0 && static_cast<size_t>(Index) < fInputNames.size() && !fInputNames[static_cast<size_t>(Index)].empty())
    return fInputNames[static_cast<size_t>(Index)];
  // An index out of range or an empty name gives a generic name counted from one: index 0 becomes
  // the resource text followed by "1".
  return GetResText(kMsgInputName) + std::to_string(Index + 1);
}

std::string TCustomExtLibraryInterface::GetOutputName(int32_t Index) const {
  if (Index >= 0 && static_cast<size_t>(Index) < fOutputNames.size() && !fOutputNames[static_cast<size_t>(Index)].empty())
    return fOutputNames[static_cast<size_t>(Index)];
  return GetResText(kMsgOutputName) + std::to_string(Index + 1);
}

double TCustomExtLibraryInterface::GetVariableValue(int32_t Kind, int32_t Index) const {
  // Kind 0 reads the inputs as they were last handed to the library, multiplier included; kind 1
  // reads the outputs as the library gave them, before their multiplier. Any other kind, or an
  // index outside the arrays, gives 0.
  const std::vector<double>* a = Kind == 0 ? &fInputArray : Kind == 1 ? &fOutputArray : nullptr;
  const int32_t n = Kind == 0 ? fInputCount : fOutputCount;
  if (!a || Index < 0 || Index >= n || static_cast<size_t>(Index) >= a->size()) return 0.0;
  return (*a)[static_cast<size_t>(Index)];
}

void TCustomExtLibraryInterface::OnException(const std::string& Procedure) {
  AppMessageDlg(ExtFormat(kMsgException, {fFileName, fCaption, Prefix() + Procedure}), mtError, mbOK);
  if (fOwner) fOwner->fChanged = fOwner->fChanged;  // the owner keeps its state
  // ft2 is how a failure leaves the evaluation: ComputeExtLibraries clears it before Calculate and
  // turns a non-zero value into the run's status. Without an owner of this list type nothing is
  // marked.
  if (auto* list = dynamic_cast<TExtLibraryInterfaceList*>(fOwner)) list->ft2 = 1.0;
}

void TCustomExtLibraryInterface::OnNonZeroStatus(const std::string& Procedure, int32_t Status) {
  AppMessageDlg(ExtFormat(kMsgNonZeroStatus, {fFileName, fCaption, Prefix() + Procedure, std::to_string(Status)}),
                mtError, mbOK);
  if (auto* list = dynamic_cast<TExtLibraryInterfaceList*>(fOwner)) list->ft2 = 1.0;
}

// ---------------------------------------------------------------- the common list

TCustomExtLibraryInterfaceList::~TCustomExtLibraryInterfaceList() = default;

TCustomExtLibraryInterface* TCustomExtLibraryInterfaceList::GetInterface(int32_t Index) const {
  // Out of range gives null, including the -1 that GetInterfaceIndexByCaption returns for an
  // unknown caption, so the search by caption needs no test of its own.
  return Index >= 0 && Index < GetCount() ? fInterfaces[static_cast<size_t>(Index)].get() : nullptr;
}

TCustomExtLibraryInterface* TCustomExtLibraryInterfaceList::GetInterfaceByCaption(const std::string& Caption) const {
  return GetInterface(GetInterfaceIndexByCaption(Caption));
}

int32_t TCustomExtLibraryInterfaceList::GetInterfaceIndexByCaption(const std::string& Caption) const {
  // Captions are not kept unique here; of two equal ones the first in list order is found.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (fInterfaces[static_cast<size_t>(i)]->fCaption == Caption) return i;
  return -1;
}

double TCustomExtLibraryInterfaceList::GetVariableValue(const std::string& Caption, int32_t Kind, int32_t Index) const {
  const TCustomExtLibraryInterface* c = GetInterfaceByCaption(Caption);
  return c ? c->GetVariableValue(Kind, Index) : 0.0;
}

bool TCustomExtLibraryInterfaceList::HasActiveInterfaces() const {
  return std::any_of(fInterfaces.begin(), fInterfaces.end(), [](const auto& c) { return c->Active(); });
}

void TCustomExtLibraryInterfaceList::SetChanged(bool Value) {
  fChanged = Value;
  // The handler hears only of changes to true; resetting the flag is silent.
  if (Value && fOnChange) fOnChange(*this);
}

// ---------------------------------------------------------------- the model library

TExtLibraryInterface::TExtLibraryInterface() = default;

TExtLibraryInterface::~TExtLibraryInterface() {
  // Terminate has to run here, while the library is still loaded; the base destructor closes it
  // afterwards.
  if (fLibHandle && lProc_Terminate) {
    int32_t status = 0;
    lProc_Terminate(&status);
  }
}

void TExtLibraryInterface::Changed(bool Value) {
  TCustomExtLibraryInterface::Changed(Value);
  // The setters of the base reach this override, so each change they record also marks the
  // resolved output identifiers as out of date.
  fIdentIndicesAlreadyGot = false;
}

void TExtLibraryInterface::FreeResources() {
  TCustomExtLibraryInterface::FreeResources();
  fX.clear();
  fDX.clear();
  fCoordIndices.clear();
  fVariables.clear();
  fVariableBlocks.clear();
  fOutputParameters.clear();
  fOutputIdentifiers.clear();
  fOutputIdentifierOutput.clear();
}

template <class F>
void TExtLibraryInterface::Guarded(const char* Procedure, F&& call) {
  // The wrapped call writes its status through &fStatus, so the field must be zero beforehand or
  // an earlier failure would be reported again. A call that throws is reported as an exception and
  // its status is not looked at.
  fStatus = 0;
  try {
    call();
  } catch (...) {
    OnException(Procedure);
    return;
  }
  if (fStatus != 0) OnNonZeroStatus(Procedure, fStatus);
}

// Replaces the loaded library by another file. The old one is terminated before it is closed; the
// new one is bound, initialised and described in that order. Asking for the file already loaded
// returns at once, and its description and settings stay as they are.
bool TExtLibraryInterface::LoadQWLibrary(const std::string& FileName) {
  // 1.
  if (!FileName.empty() && FileName == fFileName && fLibHandle) return true;
  // 2.
  if (fLibHandle) {
    if (lProc_Terminate) Guarded("Terminate", [&] { lProc_Terminate(&fStatus); });
    FreeLibrary();
  }
  // 3.
  if (!LoadExtLibrary(FileName)) return false;
  // 4. the style from what the library exports, then its procedures
  if (platform::SharedLibrarySymbol(fLibHandle, "SIM_GetY")) fLibraryStyle = lsSimulink;
  else if (platform::SharedLibrarySymbol(fLibHandle, "EXT_LoadModel")) fLibraryStyle = lsTarnwick;
  else fLibraryStyle = lsExtLibrary;
  // Without all required procedures the library is unloaded again. The list of missing names
  // survives in the coupling, so ReadFromFile can still show it.
  const bool bound = fLibraryStyle == lsSimulink ? ResolveSimulinkProcedures() : ResolveExtLibraryProcedures();
  if (!bound) {
    FreeLibrary();
    fFileName.clear();
    return false;
  }
  // 5.
  fFileName = FileName;
  fResourcesReleased = false;
  // Initialize comes before the counts and names are asked for. A failure is reported by Guarded,
  // but loading goes on.
  Guarded("Initialize", [&] { lProc_Initialize(&fStatus); });
  // 6.
  if (!ReadDescription()) {
    FreeLibrary();
    fFileName.clear();
    return false;
  }
  return true;
}

// Asks the library for its counts, names and parameter values and sizes the coupling's arrays to
// match. Earlier assignments of inputs, outputs and parameters are reset, so settings have to be
// applied after this.
bool TExtLibraryInterface::ReadDescription() {
  const bool one = fLibraryStyle == lsSimulink;
  std::array<char, kNameLength + 1> bytes{};
  std::array<char16_t, kNameLength + 1> wide{};
  // One reader for both kinds of libraries: it picks the one-byte or the two-byte procedure by
  // style and gives an empty name when that procedure is absent. GetInputName and GetOutputName
  // later replace empty names.
  auto name = [&](auto oneByte, auto twoByte, int32_t index, const char* procedure) -> std::string {
    if (one) {
      if (!oneByte) return {};
      bytes.fill(0);
      Guarded(procedure, [&] { oneByte(index, bytes.data(), &fStatus); });
      return FromOneByte(bytes.data(), kNameLength);
    }
    if (!twoByte) return {};
    // Blanks plus the final zero make the name end properly even if the library writes no NUL:
    // "abc" in a blank field reads as "abc", since FromTwoByte drops trailing blanks.
    wide.fill(u' ');
    wide[kNameLength] = 0;
    Guarded(procedure, [&] { twoByte(index, wide.data(), &fStatus); });
    return FromTwoByte(wide.data(), kNameLength);
  };
  auto count = [&](TCoCountProc p, const char* procedure) {
    int32_t n = 0;
    if (p) Guarded(procedure, [&] { p(&n, &fStatus); });
    // The count sizes vectors, so -1 becomes 0 and an absurdly large number is cut to
    // kExtMaxCount.
    return std::clamp(n, 0, kExtMaxCount);
  };
  // 2.
  if (one) {
    bytes.fill(0);
    Guarded("GetModelName", [&] { lProc_GetModelName(bytes.data(), &fStatus); });
    fModelName = FromOneByte(bytes.data(), kNameLength);
  } else {
    wide.fill(u' ');
    wide[kNameLength] = 0;
    Guarded("GetModelName", [&] { lProc_GetModelNameU(wide.data(), &fStatus); });
    fModelName = FromTwoByte(wide.data(), kNameLength);
  }
  // 3., 4.
  fInputCount = count(lProc_GetNumU, "GetNumU");
  // An empty function marks an input without a source; Calculate takes it as 0. A multiplier of 1
  // means not negated.
  fVariables.assign(static_cast<size_t>(fInputCount), {});
  fVariableBlocks.assign(static_cast<size_t>(fInputCount), {});
  fInputArray.assign(static_cast<size_t>(fInputCount), 0.0);
  fInputMultipliers.assign(static_cast<size_t>(fInputCount), 1.0);
  fInputNames.assign(static_cast<size_t>(fInputCount), {});
  for (int32_t i = 0; i < fInputCount; ++i)
    fInputNames[static_cast<size_t>(i)] = name(lProc_GetUName, lProc_GetUNameU, i, "GetUName");
  // 5., 6.
  fOutputCount = count(lProc_GetNumY, "GetNumY");
  fOutputParameters.assign(static_cast<size_t>(fOutputCount), {});
  fOutputActive.assign(static_cast<size_t>(fOutputCount), true);
  fOutputArray.assign(static_cast<size_t>(fOutputCount), 0.0);
  fOutputArrayWhenTurnedOff.assign(static_cast<size_t>(fOutputCount), 0.0);
  fOutputMultipliers.assign(static_cast<size_t>(fOutputCount), 1.0);
  fOutputNames.assign(static_cast<size_t>(fOutputCount), {});
  for (int32_t i = 0; i < fOutputCount; ++i)
    fOutputNames[static_cast<size_t>(i)] = name(lProc_GetYName, lProc_GetYNameU, i, "GetYName");
  // 7.
  fStateVarCount = lProc_GetNumX ? count(lProc_GetNumX, "GetNumX") : 0;
  fX.assign(static_cast<size_t>(fStateVarCount), 0.0);
  fDX.assign(static_cast<size_t>(fStateVarCount), 0.0);
  // State arrays have one entry per continuous state; a library without the GetNumX procedure has
  // none.
  fCoordIndices.assign(static_cast<size_t>(fStateVarCount), 0);
  // 8., 9.
  fSimulinkParameters.clear();
  fSimulinkParametersAssignedWith.clear();
  fNSimulinkParameters = lProc_GetNumParameters ? count(lProc_GetNumParameters, "GetNumParameters") : 0;
  if (lProc_GetParameterName || lProc_GetParameterNameU)
    for (int32_t i = 0; i < fNSimulinkParameters; ++i) {
      // Names and assigned identifiers grow together. When the library has no name procedure both
      // stay empty while the values below still have an entry for each parameter, so code that
      // uses them together must check both sizes.
      fSimulinkParameters.push_back(name(lProc_GetParameterName, lProc_GetParameterNameU, i, "GetParameterName"));
      fSimulinkParametersAssignedWith.emplace_back();
    }
  // 10.
  fSimulinkParameterValues.assign(static_cast<size_t>(fNSimulinkParameters), 0.0);
  // Each parameter starts on its own number, which is the value the library reports next; the
  // settings may then bind it to an identifier instead.
  fSimulinkParameterUseValues.assign(static_cast<size_t>(fNSimulinkParameters), true);
  if (fNSimulinkParameters > 0 && lProc_GetParameters)
    Guarded("GetParameters", [&] { lProc_GetParameters(fSimulinkParameterValues.data(), &fStatus); });
  // 11.
  Changed(true);
  return true;
}

// Prepares the coupling for a run. The identifiers are resolved even for an inactive coupling,
// because the list still writes its turned-off values through AssignOutputs.
void TExtLibraryInterface::StartIntegration(TRunData& run, TQWMBSObject* model) {
  // the identifiers of the outputs, resolved in output order
  fOutputIdentifiers.clear();
  // The two vectors run in parallel: entry k pairs an identifier with its output. If output 0
  // feeds a and b and output 2 feeds c, the output numbers are 0, 0, 2. Names the model does not
  // know are left out.
  fOutputIdentifierOutput.clear();
  if (model && model->IdentifierList)
    for (int32_t i = 0; i < fOutputCount && static_cast<size_t>(i) < fOutputParameters.size(); ++i)
      for (const std::string& n : fOutputParameters[static_cast<size_t>(i)])
        if (TIdentifier* id = model->IdentifierList->FindByName(n)) {
          fOutputIdentifiers.push_back(id);
          fOutputIdentifierOutput.push_back(i);
        }
  fIdentIndicesAlreadyGot = true;
  fOutputRefresh.Clear();
  for (TIdentifier* id : fOutputIdentifiers) fOutputRefresh.AddIdentifier(id);
  fOutputRefresh.UpdateRefreshElementList(run);
  if (!Active()) return;
  // a run that was not stopped is terminated before the next one initialises
  if (fRunInitialized) StopIntegration();
  int32_t status = 0;
  // The lsSimulink style is not initialised here; its Initialize call was made when the library
  // was loaded.
  if (fLibraryStyle == lsExtLibrary || fLibraryStyle == lsTarnwick) {
    lProc_Initialize(&status);
    fRunInitialized = true;
  }
  // the stored variables of every style that has them
  if (lProc_GetNumStoredVars) {
    status = 0;
    // n stays 0 if the library does not write it, which leaves the coupling without stored
    // variables.
    int32_t n = 0;
    lProc_GetNumStoredVars(&n, &status);
    fNumStoredVars = std::clamp(n, 0, kExtMaxCount);
    fStoredVars.assign(static_cast<size_t>(fNumStoredVars), 0.0);
  }
  // Fetches the starting values right after initialisation; Calculate hands this copy back to the
  // library before each evaluation.
  if (fNumStoredVars > 0 && lProc_GetStoredVars) {
    status = 0;
    lProc_GetStoredVars(fStoredVars.data(), &status);
  }
}

void TExtLibraryInterface::GetStateVariables() {
  auto* list = dynamic_cast<TExtLibraryInterfaceList*>(fOwner);
  // With no state pointer, as when the states do not fit the run's vector, fX keeps its previous
  // values.
  if (!list || !list->fFirstCoordPointer) return;
  // The states of all couplings lie one after another in the run's vector, in list order; the
  // shift is where this coupling's part begins.
  const int32_t shift = list->GetCoordShift(this);
  for (int32_t k = 0; k < fStateVarCount && static_cast<size_t>(k) < fX.size(); ++k)
    fX[static_cast<size_t>(k)] = list->fFirstCoordPointer[shift + k];
}

// One evaluation at time t: inputs, parameters and stored variables go in, outputs and state rates
// come out, then the outputs reach the model. Each library call is guarded on its own, so after a
// failing one the rest still run and the failure shows in ft2.
void TExtLibraryInterface::Calculate(double t) {
  if (!Active()) return;
  // 1.
  for (int32_t i = 0; i < fInputCount; ++i) {
    const auto& v = fVariables[static_cast<size_t>(i)];
    // An input without a source counts as 0. With a source value of 3 and a multiplier of -1 the
    // library receives -3.
    fInputArray[static_cast<size_t>(i)] = (v ? v() : 0.0) * fInputMultipliers[static_cast<size_t>(i)];
  }
  // 2.
  double* U = fInputCount > 0 ? fInputArray.data() : nullptr;
  double* Y = fOutputCount > 0 ? fOutputArray.data() : nullptr;
  // 3.
  SetSimulinkParameters();
  // 4.
  if (fNumStoredVars > 0 && lProc_SetStoredVars)
    Guarded("SetStoredVars", [&] { lProc_SetStoredVars(fNumStoredVars, fStoredVars.data(), &fStatus); });
  // 5.
  auto* list = dynamic_cast<TExtLibraryInterfaceList*>(fOwner);
  // Without states the library gets null for them, and GetDX is not called.
  if (StateCount() == 0) {
    Guarded("GetY", [&] { lProc_GetY(t, U, nullptr, Y, &fStatus); });
  } else {
    GetStateVariables();
    Guarded("GetY", [&] { lProc_GetY(t, U, fX.data(), Y, &fStatus); });
    const int32_t shift = list ? list->GetCoordShift(this) : 0;
    if (lProc_GetDX) Guarded("GetDX", [&] { lProc_GetDX(t, U, fX.data(), fDX.data(), &fStatus); });
    if (list)
      for (int32_t k = 0; k < fStateVarCount; ++k) {
        // Rates use the same shift as the states, so state k of this coupling and its rate have
        // the same place in their vectors. The bound matters while fGlobalDX has not yet been
        // sized for the current list.
        const size_t at = static_cast<size_t>(shift + k);
        if (at < list->fGlobalDX.size()) list->fGlobalDX[at] = lProc_GetDX ? fDX[static_cast<size_t>(k)] : 0.0;
      }
  }
  // 6.
  if (fNumStoredVars > 0 && lProc_GetStoredVars)
    Guarded("GetStoredVars", [&] { lProc_GetStoredVars(fStoredVars.data(), &fStatus); });
  // 7.
  AssignOutputs();
}

void TExtLibraryInterface::AssignOutputs() {
  for (size_t k = 0; k < fOutputIdentifiers.size(); ++k) {
    const size_t i = static_cast<size_t>(fOutputIdentifierOutput[k]);
    if (i >= fOutputArray.size()) continue;
    // An output is live only if both the coupling and the output itself are active; otherwise its
    // turned-off value is written.
    const bool on = Active() && i < fOutputActive.size() && fOutputActive[i];
    // The multiplier applies to the turned-off value too: with -1, a live 2.5 is written as -2.5
    // and a turned-off 4 as -4.
    const double v = (on ? fOutputArray[i] : fOutputArrayWhenTurnedOff[i]) * fOutputMultipliers[i];
    fOutputIdentifiers[k]->SetValueRapid(v);
  }
  // The refresh waits until all identifiers have their new values, so whatever depends on several
  // of them sees one consistent set.
  if (!fOutputIdentifiers.empty()) fOutputRefresh.RefreshElements();
}

void TExtLibraryInterface::StepConfirmed() {
  if (!Active()) return;
  int32_t status = 0;
  // The library is given the values kept from the last evaluation before the step is confirmed,
  // and whatever it changes in confirming is read back for the next one.
  if (fNumStoredVars > 0 && lProc_SetStoredVars) lProc_SetStoredVars(fNumStoredVars, fStoredVars.data(), &status);
  if (lProc_StepConfirmed) lProc_StepConfirmed();
  status = 0;
  if (fNumStoredVars > 0 && lProc_GetStoredVars) lProc_GetStoredVars(fStoredVars.data(), &status);
}

void TExtLibraryInterface::StopIntegration() {
  // only a run that initialised the library terminates it (once)
  const bool started = fRunInitialized;
  // Cleared before the checks below, so a second stop finds nothing to do. StartIntegration does
  // not set the flag for lsSimulink; the Terminate call of that style comes from LoadQWLibrary or
  // the destructor.
  fRunInitialized = false;
  if (!started || fLibraryStyle != lsExtLibrary || !fLibHandle || !lProc_Terminate) return;
  int32_t status = 0;
  lProc_Terminate(&status);
}

void TExtLibraryInterface::LoadSimulinkParameterValues() {
  auto* list = dynamic_cast<TExtLibraryInterfaceList*>(fOwner);
  TQWMBSObject* model = list ? list->Model : nullptr;
  if (!model || !model->IdentifierList) return;
  // Refreshes the values of parameters bound to identifiers. Parameters on their own number are
  // left alone, and a name the model does not know keeps the last value.
  for (size_t i = 0; i < fSimulinkParametersAssignedWith.size() && i < fSimulinkParameterValues.size(); ++i) {
    if (fSimulinkParameterUseValues[i] || fSimulinkParametersAssignedWith[i].empty()) continue;
    if (TIdentifier* id = model->IdentifierList->FindByName(fSimulinkParametersAssignedWith[i]))
      fSimulinkParameterValues[i] = id->GetValue();
  }
}

// Builds the lines for display, with bound values refreshed first. A parameter on its own number
// reads "gain = 2.5"; one bound to the identifier k reads "gain = k [2.5]".
std::vector<std::string> TExtLibraryInterface::ParameterItems() {
  if (fSimulinkParameters.empty()) return {GetResText(722)};
  LoadSimulinkParameterValues();
  std::vector<std::string> items;
  for (size_t i = 0; i < fSimulinkParameters.size(); ++i) {
    const double value = i < fSimulinkParameterValues.size() ? fSimulinkParameterValues[i] : 0.0;
    const bool useValue = i < fSimulinkParameterUseValues.size() && fSimulinkParameterUseValues[i];
    std::string item = fSimulinkParameters[i] + " = ";
    if (useValue) {
      item += FloatToStrShort(value);
    } else {
      const std::string ident = i < fSimulinkParametersAssignedWith.size() ? fSimulinkParametersAssignedWith[i] : "";
      item += (ident.empty() ? GetResText(722) : ident) + " [" + FloatToStrShort(value) + "]";
    }
    items.push_back(item);
  }
  return items;
}

void TExtLibraryInterface::SetSimulinkParameters() {
  if (fSimulinkParameters.empty()) return;
  // Calculate comes through here each time, so an identifier that changes during the run reaches
  // the library at the next evaluation.
  LoadSimulinkParameterValues();
  // The smaller of the two sizes is sent, so the library does not read past the values.
  const int32_t n = std::min(static_cast<int32_t>(fSimulinkParameters.size()),
                             static_cast<int32_t>(fSimulinkParameterValues.size()));
  if (lProc_SetParameters)
    Guarded("SetParameters", [&] { lProc_SetParameters(n, fSimulinkParameterValues.data(), &fStatus); });
}

// Takes a comma-separated list such as "a, b" and keeps the names the model knows, with a message
// for each other one. Empty text clears the assignment. Without a model no name counts as known,
// so the list's Model must be set before a settings file is read.
void TExtLibraryInterface::SetOutputParameters(int32_t Output, const std::string& Text, TQWMBSObject* model) {
  if (Output < 0 || Output >= fOutputCount || static_cast<size_t>(Output) >= fOutputParameters.size()) return;
  std::vector<std::string> names;
  if (!Text.empty()) {
    size_t start = 0;
    for (;;) {
      const size_t comma = Text.find(',', start);
      names.push_back(Trim(Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // Runs backwards because erasing an entry moves the later ones down; the entries still to be
  // tested keep their places.
  for (size_t k = names.size(); k-- > 0;) {
    const bool known = model && model->IdentifierList && model->IdentifierList->FindByName(names[k]);
    if (known) continue;
    AppMessageDlg(ExtFormat(kMsgNotIdentifier, {fCaption, names[k], GetOutputName(Output)}), mtError, mbOK);
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(k));
  }
  fOutputParameters[static_cast<size_t>(Output)] = names;
}

std::string TExtLibraryInterface::GetOutputParameters(int32_t Output) const {
  if (Output < 0 || static_cast<size_t>(Output) >= fOutputParameters.size()) return {};
  std::string s;
  // SetOutputParameters trims each name, so this text can be written to the settings and read back
  // to the same list.
  for (const std::string& n : fOutputParameters[static_cast<size_t>(Output)]) s += (s.empty() ? "" : ", ") + n;
  return s;
}

std::string TExtLibraryInterface::GetStandardVariableName(int32_t Kind, int32_t Index) const {
  // For example, input "torque" of the coupling "Motor" gives "In:torque(Motor)". Every kind other
  // than 0 is treated as an output.
  const std::string base = Kind == 0 ? "In:" + GetInputName(Index) : "Out:" + GetOutputName(Index);
  return base + "(" + fCaption + ")";
}

std::string TExtLibraryInterface::GetStandardVariableComment(int32_t Kind, int32_t Index) const {
  return ExtFormat(kMsgVariableComment, {fCaption, GetResText(Kind == 0 ? kMsgInput : kMsgOutput),
                                         Kind == 0 ? GetInputName(Index) : GetOutputName(Index)});
}

// Writes the coupling as the blocks ReadFromFile understands. The order matters: the file name
// comes before the items, because reading it loads the library that the item indices refer to.
void TExtLibraryInterface::Save(std::vector<std::string>& Lines) const {
  Lines.push_back("with simulink;");
  // The path as it stood in the settings is preferred, so a relative path stays relative and the
  // folder can be moved.
  Lines.push_back("  filename=" + (fWrittenFileName.empty() ? fFileName : fWrittenFileName) + ";");
  Lines.push_back("  caption=\"" + fCaption + "\";");
  Lines.push_back("  modelname=\"" + fModelName + "\";");
  Lines.push_back("  inputcount=" + std::to_string(fInputCount) + ";");
  Lines.push_back("  outputcount=" + std::to_string(fOutputCount) + ";");
  Lines.push_back("  statevarcount=" + std::to_string(fStateVarCount) + ";");
  Lines.push_back("  statevarcountdisc=" + std::to_string(fStateVarCountDisc) + ";");
  Lines.push_back(std::string("  active=") + (Active() ? "true" : "false") + ";");
  for (int32_t i = 0; i < fOutputCount && static_cast<size_t>(i) < fOutputParameters.size(); ++i) {
    // An output without identifiers is left out together with its other settings; reading the file
    // gives it the defaults of ReadDescription.
    if (fOutputParameters[static_cast<size_t>(i)].empty()) continue;
    Lines.push_back("  with outputitem;");
    Lines.push_back("    index=" + std::to_string(i) + ";");
    Lines.push_back(std::string("    active=") + (fOutputActive[static_cast<size_t>(i)] ? "true" : "false") + ";");
    Lines.push_back("    parameters=\"" + GetOutputParameters(i) + "\";");
    Lines.push_back("    turnoffvalue=" + ExtNumber(fOutputArrayWhenTurnedOff[static_cast<size_t>(i)]) + ";");
    // Only the sign of a multiplier is stored; reading turns it back into -1 or 1.
    Lines.push_back(std::string("    negative=") + (fOutputMultipliers[static_cast<size_t>(i)] < 0 ? "true" : "false") + ";");
  }
  for (size_t i = 0; i < fSimulinkParameterUseValues.size(); ++i) {
    const bool use = fSimulinkParameterUseValues[i];
    const std::string ident = i < fSimulinkParametersAssignedWith.size() ? fSimulinkParametersAssignedWith[i] : "";
    // A parameter that neither uses its number nor names an identifier has nothing to store.
    if (!use && ident.empty()) continue;
    Lines.push_back("  with simparam;");
    Lines.push_back("    index=" + std::to_string(i) + ";");
    if (use) {
      Lines.push_back("    usevalue=true;");
      Lines.push_back("    value=" + ExtNumber(fSimulinkParameterValues[i]) + ";");
    } else {
      Lines.push_back("    usevalue=false;");
      Lines.push_back("    parameter=\"" + ident + "\";");
    }
  }
  for (int32_t i = 0; i < fInputCount && static_cast<size_t>(i) < fVariableBlocks.size(); ++i) {
    if (fVariableBlocks[static_cast<size_t>(i)].empty()) continue;
    Lines.push_back("  with inputitem;");
    Lines.push_back("    index=" + std::to_string(i) + ";");
    Lines.push_back(std::string("    negative=") + (fInputMultipliers[static_cast<size_t>(i)] < 0 ? "true" : "false") + ";");
    // The descriptor has to follow its input item directly: the reader accepts it only there and
    // takes over the item's index.
    Lines.push_back("  with grvar;");
    for (const auto& [name, value] : fVariableBlocks[static_cast<size_t>(i)]) Lines.push_back("  " + name + "=" + value + ";");
  }
}

// ---------------------------------------------------------------- the model libraries' list

TExtLibraryInterfaceList::TExtLibraryInterfaceList() = default;
TExtLibraryInterfaceList::~TExtLibraryInterfaceList() = default;

TExtLibraryInterface* TExtLibraryInterfaceList::Coupling(int32_t Index) const {
  // The cast holds because Add, the way couplings enter this list, takes only this type. An index
  // out of range stays null.
  return static_cast<TExtLibraryInterface*>(GetInterface(Index));
}

TExtLibraryInterface* TExtLibraryInterfaceList::NewInterface(const std::string& Caption) {
  auto c = std::make_unique<TExtLibraryInterface>();
  // The number in a default caption is the count before adding, so the first new coupling gets 0.
  c->fCaption = Caption.empty() ? GetResText(kMsgNewCaption) + " " + std::to_string(GetCount()) : Caption;
  // The plain pointer stays valid after the move, because moving a unique_ptr does not move its
  // object. The list owns the coupling; the pointer ends with Remove or Clear.
  TExtLibraryInterface* p = c.get();
  Add(std::move(c));
  return p;
}

void TExtLibraryInterfaceList::Add(std::unique_ptr<TExtLibraryInterface> Interface) {
  if (!Interface) return;
  // The owner is set before the coupling enters the list, since its changes and its failures are
  // reported through fOwner.
  Interface->fOwner = this;
  fInterfaces.push_back(std::move(Interface));
  SetChanged(true);
}

void TExtLibraryInterfaceList::Remove(TExtLibraryInterface* Interface) {
  auto it = std::find_if(fInterfaces.begin(), fInterfaces.end(), [&](const auto& c) { return c.get() == Interface; });
  if (it == fInterfaces.end()) return;
  // Erasing destroys the coupling, which terminates and closes its library; the caller's pointer
  // is invalid from here on.
  fInterfaces.erase(it);
  SetChanged(true);
}

void TExtLibraryInterfaceList::Clear() {
  fInterfaces.clear();
  fGlobalDX.clear();
  // The pointer leads into the run's state vector and has no meaning for an emptied list;
  // ComputeExtLibraries sets it anew.
  fFirstCoordPointer = nullptr;
  SetChanged(true);
}

// Sums the states of the couplings in front. With 2, 0 and 3 states the shifts are 0, 2 and 2. A
// coupling that is not in the list gets the total, 5 in this example.
int32_t TExtLibraryInterfaceList::GetCoordShift(const TExtLibraryInterface* Interface) const {
  int32_t shift = 0;
  for (const auto& c : fInterfaces) {
    if (c.get() == Interface) return shift;
    shift += static_cast<const TExtLibraryInterface*>(c.get())->StateCount();
  }
  return shift;
}

int32_t TExtLibraryInterfaceList::StateCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < GetCount(); ++i) n += Coupling(i)->StateCount();
  return n;
}

void TExtLibraryInterfaceList::StartIntegration(TRunData& run) {
  for (int32_t i = 0; i < GetCount(); ++i) Coupling(i)->StartIntegration(run, Model);
  // Parameters follow in a second pass, after every coupling has started. An exception from one
  // coupling is logged and the others still get theirs.
  for (int32_t i = 0; i < GetCount(); ++i) {
    try {
      Coupling(i)->SetSimulinkParameters();
    } catch (...) {
      LogCaughtException("external library: setting its parameters");
    }
  }
}

void TExtLibraryInterfaceList::Calculate(double t) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    TExtLibraryInterface* c = Coupling(i);
    // Inactive couplings still write their turned-off values, so the identifiers they feed do not
    // keep old results.
    if (c->Active()) c->Calculate(t);
    else c->AssignOutputs();
  }
}

void TExtLibraryInterfaceList::StepConfirmed() {
  for (int32_t i = 0; i < GetCount(); ++i) Coupling(i)->StepConfirmed();
}

void TExtLibraryInterfaceList::StopIntegration() {
  for (int32_t i = 0; i < GetCount(); ++i) Coupling(i)->StopIntegration();
}

void TExtLibraryInterfaceList::SetSimulinkParameters() {
  for (int32_t i = 0; i < GetCount(); ++i) Coupling(i)->SetSimulinkParameters();
}

// Makes this coupling a copy with its own loaded library. The owner is not copied; Add sets it.
void TExtLibraryInterface::Assign(const TExtLibraryInterface& Source) {
  if (&Source == this) return;
  // Loading comes first because ReadDescription resets the assignments, multipliers and parameter
  // values that the lines below copy.
  if (Source.fLibHandle && !Source.fFileName.empty()) LoadQWLibrary(Source.fFileName);
  fCaption = Source.fCaption;
  fActive = Source.fActive;
  fFileName = Source.fFileName;
  fWrittenFileName = Source.fWrittenFileName;
  fVariables = Source.fVariables;
  fVariableBlocks = Source.fVariableBlocks;
  fInputMultipliers = Source.fInputMultipliers;
  fOutputMultipliers = Source.fOutputMultipliers;
  fOutputParameters = Source.fOutputParameters;
  fOutputIdentifiers = Source.fOutputIdentifiers;
  fOutputIdentifierOutput = Source.fOutputIdentifierOutput;
  fOutputActive = Source.fOutputActive;
  fOutputArrayWhenTurnedOff = Source.fOutputArrayWhenTurnedOff;
  fStateVarCount = Source.fStateVarCount;
  fStateVarCountDisc = Source.fStateVarCountDisc;
  // Only the number of states is taken over; the values start at 0.
  fX.assign(Source.fX.size(), 0.0);
  fDX.assign(Source.fDX.size(), 0.0);
  fSimulinkParameters = Source.fSimulinkParameters;
  fNSimulinkParameters = Source.fNSimulinkParameters;
  fSimulinkParametersAssignedWith = Source.fSimulinkParametersAssignedWith;
  fSimulinkParameterUseValues = Source.fSimulinkParameterUseValues;
  fSimulinkParameterValues = Source.fSimulinkParameterValues;
  // The copied identifiers are those of the source, so they are marked as not resolved;
  // StartIntegration looks them up again by name.
  fIdentIndicesAlreadyGot = false;
}

void TExtLibraryInterfaceList::Assign(const TExtLibraryInterfaceList& Source) {
  if (&Source == this) return;
  Clear();
  for (int32_t i = 0; i < Source.GetCount(); ++i) {
    auto copy = std::make_unique<TExtLibraryInterface>();
    copy->Assign(*Source.Coupling(i));
    Add(std::move(copy));
  }
  // Clear and Add have set the flag on the way; a fresh copy counts as unchanged.
  fChanged = false;
  AfterChange();
}

void TExtLibraryInterfaceList::AfterChange() {
  // the rates of every state of the list, whatever the count was before
  if (fGlobalDX.size() != static_cast<size_t>(StateCount())) fGlobalDX.assign(static_cast<size_t>(StateCount()), 0.0);
  // Called after the rates are sized, so the handler finds the list complete when it adapts the
  // equations.
  if (fOnChangeEquationSet) fOnChangeEquationSet(*this);
}

// Rebuilds the list from a settings file. A missing file is no error and leaves the list as it is.
// The first bad line stops the reading with a message; the result is false, and the couplings read
// so far remain for the caller to clear.
bool TExtLibraryInterfaceList::ReadFromFile(const std::string& FileName) {
  std::error_code ec;
  // 1.
  if (!fs::is_regular_file(FileName, ec)) return true;
  // 2.
  const auto settingsTime = fs::last_write_time(FileName, ec);
  Clear();
  std::ifstream in(FileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  bool ok = true;
  const std::vector<TExtLine> lines = SettingsLines(text.str(), ok);
  const fs::path folder = fs::path(FileName).parent_path();
  TExtLibraryInterface* current = nullptr;
  // Text that did not split cleanly skips the loop altogether and is reported after it.
  bool failed = !ok;
  // which block the reader is in: 0 main or coupling, 1 input, 2 output, 3 parameter, 4 descriptor
  int32_t item = 0;
  int32_t index = -1;
  auto bad = [&](const TExtLine& l) {
    AppMessageDlg(ExtFormat(kMsgSettingsLine, {FileName, l.Name + (l.Block ? "" : "=" + l.Value)}), mtError, mbOK);
    failed = true;
  };
  for (size_t k = 0; k < lines.size() && !failed; ++k) {
    const TExtLine& l = lines[k];
    if (l.Block) {
      // a descriptor belongs to the input item it follows
      if (l.Name != "grvar") index = -1;
      // Whatever follows the closing block is not read.
      if (l.Name == "end") break;
      if (l.Name == "main") item = 0, current = nullptr;
      else if (l.Name == "simulink") item = 0, current = NewInterface("");
      else if (l.Name == "inputitem") item = 1;
      else if (l.Name == "outputitem") item = 2;
      else if (l.Name == "simparam") item = 3;
      else if (l.Name == "grvar" && item == 1) item = 4;
      else bad(l);
      continue;
    }
    if (!current) {
      // the main block's integration keys are accepted and ignored
      if (l.Name != "useintegrator" && l.Name != "method" && l.Name != "integratorstepsize") bad(l);
      continue;
    }
    TExtLibraryInterface& c = *current;
    if (item == 0) {
      if (l.Name == "filename") {
        // the library is taken from the path written, beside the settings when relative
        const std::string written = Unquoted(l.Value);
        fs::path p = written;
        // With the settings in folder "m", the path "lib/a.so" is looked for as "m/lib/a.so"; an
        // absolute path is used as written.
        if (!written.empty() && p.is_relative()) p = folder / p;
        if (written.empty() || !fs::is_regular_file(p, ec)) {
          AppMessageDlg(ExtFormat(kMsgNoLibraryFile, {written}), mtError, mbOK);
          failed = true;
        } else if (!c.LoadQWLibrary(p.string())) {
          std::string text906 = ExtFormat(kMsgCannotLoad, {p.string()});
          // The text is built before Remove, which destroys the coupling that c refers to.
          if (!c.fErrorHandlingExportedFunctionNotFoundNames.empty())
            text906 += "\n" + ExtFormat(kMsgMissingProcedures, {c.fErrorHandlingExportedFunctionNotFoundNames});
          AppMessageDlg(text906, mtError, mbOK);
          Remove(current);
          current = nullptr;
          failed = true;
        } else {
          c.fWrittenFileName = written;
          // A newer library is used all the same; its counts and names may no longer fit the item
          // indices stored, hence the warning.
          if (fs::last_write_time(p, ec) > settingsTime)
            AppMessageDlg(ExtFormat(kMsgLibraryNewer, {p.string(), FileName}), mtWarning, mbOK);
        }
      } else if (l.Name == "caption") {
        c.SetCaption(Unquoted(l.Value));
      } else if (l.Name == "modelname") {
        // The model name and the counts from the file go into separate fLoad fields, so they do
        // not overwrite what the loaded library itself reported.
        c.fLoadModelName = Unquoted(l.Value);
      } else if (l.Name == "inputcount" || l.Name == "outputcount" || l.Name == "statevarcount" ||
                 l.Name == "statevarcountdisc") {
        int32_t* target = l.Name == "inputcount"    ? &c.fLoadInputCount
                          : l.Name == "outputcount" ? &c.fLoadOutputCount
                          : l.Name == "statevarcount" ? &c.fLoadStateVarCount
                                                      : &c.fLoadStateVarCountDisc;
        if (!ExtInteger(l.Value, *target)) bad(l);
      } else if (l.Name == "active") {
        bool v = true;
        if (ExtTrueFalse(l.Value, v)) c.fActive = v;
        else bad(l);
      } else {
        bad(l);
      }
      continue;
    }
    // items refer to a loaded coupling
    const bool loaded = c.fLibHandle != nullptr;
    // Inside a descriptor "index" is an ordinary key of the descriptor and is stored with the
    // rest.
    if (l.Name == "index" && item != 4) {
      if (!ExtInteger(l.Value, index)) {
        bad(l);
        continue;
      }
      // an item whose index the library does not have is passed over to its
      // end (a parameter's silently), and the file reads on
      const int32_t n = item == 1 ? c.fInputCount : item == 2 ? c.fOutputCount : c.fNSimulinkParameters;
      if (index < 0 || index >= n) {
        if (item != 3 && loaded)
          AppMessageDlg(ExtFormat(item == 1 ? kMsgInputIndex : kMsgOutputIndex, {c.fCaption, c.fFileName}), mtError,
                        mbOK);
        index = -1;
      }
      continue;
    }
    // Skips the keys of an item without a valid index; past this line index lies within the count
    // its block was checked against.
    if (!loaded || index < 0) continue;
    const size_t i = static_cast<size_t>(index);
    bool flag = false;
    double value = 0.0;
    if (item == 1) {
      if (l.Name == "negative" && ExtTrueFalse(l.Value, flag)) c.fInputMultipliers[i] = flag ? -1.0 : 1.0;
      else bad(l);
    } else if (item == 4) {
      // Pairs are kept raw and in file order, so Save can write the descriptor back unchanged.
      c.fVariableBlocks[i].emplace_back(l.Name, l.Value);
    } else if (item == 2) {
      if (l.Name == "active" && ExtTrueFalse(l.Value, flag)) c.fOutputActive[i] = flag;
      else if (l.Name == "parameters") c.SetOutputParameters(index, Unquoted(l.Value), Model);
      else if (l.Name == "turnoffvalue" && ExtReal(l.Value, value)) c.fOutputArrayWhenTurnedOff[i] = value;
      else if (l.Name == "negative" && ExtTrueFalse(l.Value, flag)) c.fOutputMultipliers[i] = flag ? -1.0 : 1.0;
      else bad(l);
    } else if (item == 3) {
      if (l.Name == "usevalue") c.fSimulinkParameterUseValues[i] = Trim(l.Value) == "true";
      else if (l.Name == "value" && ExtReal(l.Value, value)) c.fSimulinkParameterValues[i] = value;
      else if (l.Name == "parameter" && i < c.fSimulinkParametersAssignedWith.size())
        c.fSimulinkParametersAssignedWith[i] = Unquoted(l.Value);
      else bad(l);
    }
  }
  // the input descriptors become values of the opened model
  for (int32_t n = 0; n < GetCount(); ++n) {
    TExtLibraryInterface* c = Coupling(n);
    // Done after the whole file is read, when each descriptor has all its pairs. If no value
    // function results, Calculate takes the input as 0.
    for (size_t i = 0; i < c->fVariableBlocks.size(); ++i)
      if (!c->fVariableBlocks[i].empty())
        c->fVariables[i] = CallService(simulation::Services().ExtLibraryInputVariable, std::function<double()>{},
                                       c->fVariableBlocks[i]);
  }
  if (!ok) AppMessageDlg(ExtFormat(kMsgSettingsLine, {FileName, ""}), mtError, mbOK);
  // Runs after a failed reading too, so that the rates fit the couplings that are in the list.
  AfterChange();
  return !failed;
}

bool TExtLibraryInterfaceList::SaveToFile(const std::string& FileName) {
  std::error_code ec;
  if (GetCount() == 0) {
    // An empty list is stored as the absence of the file, which ReadFromFile and OpenExtLibraries
    // accept as nothing to load.
    fs::remove(FileName, ec);
    return true;
  }
  std::vector<std::string> lines{"with main;"};
  for (int32_t i = 0; i < GetCount(); ++i) Coupling(i)->Save(lines);
  lines.push_back("with end;");
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  // Cleared first, so that a text found here belongs to this write; CloseExtLibraries shows it.
  SaveError.clear();
  return platform::AtomicWriteFile(FileName, text, &SaveError);
}

// ---------------------------------------------------------------- the run's use

int32_t ExtStateFirstIndex(const TSimGeneralSubsystem& S) {
  // A position counted from one. With a size of 10, an NAuxVar of 4 and 1 own state it is 10 - 4 +
  // 1 + 1 = 8, so the first library state is element 7 of the vector.
  return S.fSizeCount - S.NAuxVar() + OwnStateCount(S) + 1;
}

bool OpenExtLibraries(TRunData& run, const std::string& folder, TQWMBSObject* model) {
  TExtLibraryInterfaceList& list = ExtLibraryList();
  list.Clear();
  // Set before the reading, which needs the model to check the identifiers of the outputs.
  list.Model = model;
  const std::string file = (fs::path(folder) / kExtLibrarySettingsFile).string();
  std::error_code ec;
  if (folder.empty() || !fs::is_regular_file(file, ec)) return true;
  // the reading sizes the equations of this run, not those the list's
  // handler would reach
  auto handler = std::move(list.fOnChangeEquationSet);
  // A moved-from std::function has no defined content, so it is emptied explicitly; AfterChange
  // then finds no handler during the reading.
  list.fOnChangeEquationSet = nullptr;
  const bool read = list.ReadFromFile(file);
  list.fOnChangeEquationSet = std::move(handler);
  if (!read) {
    // The settings path has not been set yet, so a failed opening does not lead to the file being
    // overwritten at closing.
    list.Clear();
    return false;
  }
  // The equations have to hold the library states before the first evaluation looks for them in
  // the state vector.
  ChangeExtEquationSet(run);
  list.fGlobalDX.assign(static_cast<size_t>(list.StateCount()), 0.0);
  // the settings as read: a change from here on is written back at the closing
  list.SettingsFile = file;
  list.SetChanged(false);
  return true;
}

// Gives the first subsystem as many library states as the list has, and does nothing if the number
// already fits.
void ChangeExtEquationSet(TRunData& run) {
  TSimGeneralSubsystem* s = run.State.GeneralSubsystem(1);
  const int32_t n = ExtLibraryList().StateCount();
  if (!s || s->fNSimulinkVariables == n) return;
  // Copies, not references, because setting the number of states may resize or clear the vectors.
  // Afterwards the common leading part is restored: with 10 entries before and 12 after, the first
  // 10 get their old values back.
  const std::array<TSimVector, 2> kept{s->xss[0], s->xss[1]};
  s->SetNSimulinkVariables(run, n);
  for (size_t l = 0; l < kept.size(); ++l)
    for (size_t i = 0; i < kept[l].size() && i < s->xss[l].size(); ++i) s->xss[l][i] = kept[l][i];
}

void CloseExtLibraries(TRunData&) {
  TExtLibraryInterfaceList& list = ExtLibraryList();
  // The path is taken out of the list at once, so a second closing has nowhere to write.
  const std::string settings = std::move(list.SettingsFile);
  list.SettingsFile.clear();
  if (list.GetCount() == 0) return;
  // The order matters: the run is ended first, then the settings are saved from the couplings that
  // still exist, and Clear destroys them last.
  list.StopIntegration();
  // the settings changed while the model was open go back to its folder
  if (list.fChanged && !settings.empty() && !list.SaveToFile(settings))
    AppMessageDlg(ExtFormat(kMsgCannotWrite, {settings, list.SaveError}), mtError, mbOK);
  list.Clear();
  list.Model = nullptr;
}

void ComputeExtLibraries(TRunData& run, TSimGeneralSubsystem& S) {
  TExtLibraryInterfaceList& list = ExtLibraryList();
  // The library states belong to the first subsystem, so the call for any other one returns
  // without work and the libraries are evaluated once per round of subsystems.
  if (list.GetCount() == 0 || S.fssindex != 1) return;
  // the states: the velocity-level entries of the predicted state
  const int32_t first = ExtStateFirstIndex(S);
  const int32_t n = list.StateCount();
  // Without a predicted vector the current one is used.
  TSimVector& v = S.IntegrSet.pred_[1].empty() ? S.xss[1] : S.IntegrSet.pred_[1];
  // The whole range must fit: first 8 with 3 states needs 8 - 1 + 3 = 10 entries. The pointer is
  // taken afresh in each call because the vector may have been resized since the last one.
  const bool inside = n > 0 && first >= 1 && static_cast<size_t>(first - 1 + n) <= v.size();
  list.fFirstCoordPointer = inside ? &v[static_cast<size_t>(first - 1)] : nullptr;
  // Cleared before and tested after Calculate, so the status tells of this evaluation only.
  list.ft2 = 0.0;
  list.Calculate(CurrentTime);
  if (list.ft2 != 0.0) run.State.SimStatus = kExtFailureStatus;
  list.ft1 = CurrentTime;
}

// Copies the rates gathered by the last Calculate into b, so ComputeExtLibraries has to run first
// in the same evaluation.
void WriteExtLibraryRates(const TSimGeneralSubsystem& S, double* b, size_t Size) {
  TExtLibraryInterfaceList& list = ExtLibraryList();
  if (!b || list.GetCount() == 0 || S.fssindex != 1) return;
  const int32_t first = ExtStateFirstIndex(S);
  for (size_t k = 0; k < list.fGlobalDX.size(); ++k) {
    const int32_t row = first + static_cast<int32_t>(k);
    // Rows count from one while b counts from zero: with first 8, rate 0 goes to b[7]. Rows beyond
    // Size are passed over.
    if (row >= 1 && static_cast<size_t>(row) <= Size) b[row - 1] = list.fGlobalDX[k];
  }
}

}  // namespace qw
