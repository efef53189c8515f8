/*
 * Moves run-time state between the subsystems of a run and files or memory. The file routines for
 * state vectors and fixation flags take their index ranges from StoredRange, so writer and reader
 * walk the same entries in the same subsystem order; nothing in the data marks where one subsystem
 * ends. For that reason the readers compare header or size with the open model before they touch
 * its state. Snapshots copy whole vectors instead and are checked by total length. Loading goes
 * from a path or dialog through the header check to the vectors, and InstallRunFileServices hands
 * the writers to the simulation layer as callbacks.
 */
#include "integration/state_files.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/error_code_messages.h"
#include "platform/files.h"
#include "integration/control_file.h"
#include "integration/run_values.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {


namespace {

namespace fs = std::filesystem;

// Gives 0 for a null subsystem and for one that is not a general subsystem, so callers can
// subtract the result without a test of their own.
int32_t SimulinkCount(TCustomSimSubsystem* s) {
  TSimGeneralSubsystem* g = s ? s->AsGeneral() : nullptr;
  return g ? g->fNSimulinkVariables : 0;
}

// entries 1..a of part A and b0+1..b1 of part B of one subsystem's vectors
struct TStoredRange {
  int32_t a = 0;   // part A: entries 1..a
  int32_t b0 = 0;  // part B: entries b0+1..b1
  int32_t b1 = 0;
  int32_t Count() const { return a + (b1 - b0); }
};

// With fSizeCount 10, 3 Simulink variables and fVarCount 14 this gives a = 7, b0 = 10, b1 = 14:
// indices 0..6 and 10..13 are stored, 7..9 are skipped and Count is 11. The max calls keep both
// parts at zero length or more when the counts are small or inconsistent.
TStoredRange StoredRange(TCustomSimSubsystem* s) {
  TStoredRange r;
  r.a = std::max(0, s->fSizeCount - SimulinkCount(s));
  r.b0 = std::max(0, s->fSizeCount);
  r.b1 = std::max(r.b0, s->fVarCount);
  return r;
}

// the vector holds what the counts say (a run-time subsystem that was never
// sized has empty vectors)
void EnsureSize(TSimVector& v, int32_t n) {
  if (static_cast<int32_t>(v.size()) < n) v.resize(static_cast<size_t>(n), 0.0);
}

// Writes the low byte first by shifting, so the file does not depend on the machine's byte order:
// 1.0 gives six 00 bytes, then F0 and 3F.
void PutDouble(std::string& out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Inverse of PutDouble. The caller must have checked that 8 bytes follow pos. The cast to unsigned
// char matters: a byte such as F0 in a signed char would otherwise be sign-extended and set all
// the higher bits.
double GetDouble(const std::string& in, size_t pos) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// True for regular files only, so a directory of that name counts as absent. The error_code form
// keeps a failing query from throwing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// the header a well-formed file carries: "xv" and the digits d for which the
// size is 2 + d + 16 * N; empty when no prefix of its digits fits
std::string OwnHeader(const std::string& bytes) {
  // At most ten digits are taken, which keeps n and 16 * n well inside 64 bits.
  size_t k = 2;
  while (k < bytes.size() && k < 12 && bytes[k] >= '0' && bytes[k] <= '9') ++k;
  uint64_t n = 0;
  // The first data byte can itself look like a digit, so the file size decides where the header
  // ends. For a 196-byte file starting "xv12", one digit gives 3 + 16 * 1 = 19, which does not
  // fit, and two give 4 + 16 * 12 = 196, so "xv12" is returned.
  for (size_t j = 2; j < k; ++j) {
    n = n * 10 + static_cast<uint64_t>(bytes[j] - '0');
    if (j + 1 + 16 * n == bytes.size()) return bytes.substr(0, j + 1);
  }
  return {};
}

// the full name of an identifier's model for the parameter file: empty for
// object itself
struct TIdentSource {
  std::string path;
  TQWCustomObject* model = nullptr;
};

// The object comes first with an empty path, then each subsystem that has a model with an
// identifier list. The model pointers are borrowed, so the result must not outlive the object.
std::vector<TIdentSource> IdentifierSources(TQWCustomObject* object) {
  std::vector<TIdentSource> r;
  r.push_back({std::string(), object});
  const int32_t n = object->ElementCount(etSubsystem, true, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = object->GetElement(i, etSubsystem, true);
    if (!e || !e->SubsystemModel() || !e->SubsystemModel()->IdentifierList) continue;
    std::string name;
    object->GetElementFullName(e, false, name);
    r.push_back({name, e->SubsystemModel()});
  }
  return r;
}

// the general form with 15 digits when it reads back, else 17
std::string ParameterValueText(double v) {
  std::string t = FloatToStrGeneral(v, 15);
  double back = 0;
  if (TryStrToFloat(t, back) && back == v) return t;
  return FloatToStrGeneral(v, 17);
}

// Consumes one byte per part-A entry and leaves pos at the next subsystem's first byte. It does
// not check the length of bytes; both callers compare the size beforehand.
bool ApplyFixBytes(const std::string& bytes, size_t& pos, TCustomSimSubsystem* s) {
  const int32_t a = StoredRange(s).a;
  if (static_cast<int32_t>(s->IndxG.size()) < a) s->IndxG.resize(static_cast<size_t>(a), 0);
  for (int32_t i = 0; i < a; ++i) {
    int32_t& flag = s->IndxG[static_cast<size_t>(i)];
    const auto b = static_cast<unsigned char>(bytes[pos++]);
    // A byte of 1 fixes the entry whatever its flag was. SaveFixFile writes a 2 as 0, so leaving 2
    // alone here lets that flag survive saving and reading back.
    if (b == 1) flag = 1;
    else if (flag != 2) flag = 0;
  }
  return true;
}

// Twice the variable counts, for coordinates and velocities. Simulink entries are included, unlike
// in StoredStateCount.
int32_t SnapshotLength(const TRunData& run) {
  int32_t n = 0;
  for (TCustomSimSubsystem* s : run.State.SimSubsystems) n += s->fVarCount;
  return 2 * n;
}

}  // namespace

// ---- initial conditions ----

int32_t StoredStateCount(const TRunData& run) {
  int32_t n = 0;
  for (TCustomSimSubsystem* s : run.State.SimSubsystems) n += StoredRange(s).Count();
  return n;
}

// The count ties a file to the model's size, not to its identity: two models with equal counts
// produce the same header.
std::string InitialConditionsHeader(const TRunData& run) { return "xv" + IntToStr(StoredStateCount(run)); }

// The run is const, yet its subsystems are reached through pointers, and vectors shorter than
// their counts are grown here. Each subsystem contributes part A and part B of its coordinates,
// then the same of its velocities.
int32_t SaveInitialConditions(const TRunData& run, std::string folder, std::string fileName, bool withDialog) {
  if (withDialog && !ChooseSaveFile(folder, fileName, "*.xv")) return 0;
  // The whole file is built in memory first, so the disk is touched by one atomic write only.
  std::string data = InitialConditionsHeader(run);
  for (TCustomSimSubsystem* s : run.State.SimSubsystems) {
    const TStoredRange r = StoredRange(s);
    for (TSimVector& v : s->xss) {
      EnsureSize(v, r.b1);
      for (int32_t i = 0; i < r.a; ++i) PutDouble(data, v[static_cast<size_t>(i)]);
      for (int32_t i = r.b0; i < r.b1; ++i) PutDouble(data, v[static_cast<size_t>(i)]);
    }
  }
  std::string error;
  if (!platform::AtomicWriteFile(JoinFolderFile(folder, fileName), data, &error)) return kStateFileNoCreate;
  return 0;
}

// Checks the header and the upper size limit before any state changes. A file that is too short
// passes those checks and fails later, inside the loop.
int32_t ReadInitialConditions(TRunData& run, const std::string& fullPath, const std::string& expectedHeader) {
  std::string bytes;
  if (!FileExists(fullPath) || !platform::ReadWholeFile(fullPath, bytes)) return kStateFileNoOpen;
  // the header as the model expects it, letters in any case
  if (bytes.size() < expectedHeader.size() ||
      LowerCase(bytes.substr(0, expectedHeader.size())) != LowerCase(expectedHeader))
    return kStateFileHeader;
  // the file's own header: its digits may begin with the expected ones
  const std::string own = OwnHeader(bytes);
  // 16 bytes per stored value: 8 for the coordinate and 8 for the velocity. N = 12 gives 4 + 192 =
  // 196 bytes.
  const size_t total = expectedHeader.size() + 16 * static_cast<size_t>(StoredStateCount(run));
  // With "xv1" expected, a file starting "xv12" passes the prefix comparison; its own header
  // "xv12" exposes the mismatch. A truncated file usually yields an empty own header, which is let
  // through so that its complete part can still be loaded.
  if ((!own.empty() && LowerCase(own) != LowerCase(expectedHeader)) || bytes.size() > total)
    return kStateFileHeader;
  // the runs in file order: a run that the file does not hold whole ends the load
  size_t pos = expectedHeader.size();
  for (TCustomSimSubsystem* s : run.State.SimSubsystems) {
    const TStoredRange r = StoredRange(s);
    for (TSimVector& v : s->xss) {
      // Tested per vector before anything is copied, so a vector is never half overwritten. A
      // subsystem can still end with new coordinates and old velocities.
      if (pos + 8 * static_cast<size_t>(r.Count()) > bytes.size()) return kStateFileShort;
      EnsureSize(v, r.b1);
      for (int32_t i = 0; i < r.a; ++i, pos += 8) v[static_cast<size_t>(i)] = GetDouble(bytes, pos);
      for (int32_t i = r.b0; i < r.b1; ++i, pos += 8) v[static_cast<size_t>(i)] = GetDouble(bytes, pos);
    }
  }
  return 0;
}

// Returns 0 for a cancelled dialog as well as for a successful load, so 0 alone does not prove
// that the state changed.
int32_t LoadInitialConditions(TRunData& run, std::string folder, std::string fileName, bool withDialog, bool report) {
  try {
    const std::string header = InitialConditionsHeader(run);
    if (withDialog) {
      if (!ChooseOpenFile(folder, fileName, "*.xv", std::string(), 0, true, header)) return 0;
      // Set before the file is read, so the chosen folder stays in force even when the load fails.
      ObjectFolderOverride = folder;
    }
    const std::string path = JoinFolderFile(folder, fileName);
    const int32_t code = ReadInitialConditions(run, path, header);
    if (code != 0 && report) {
      if (!withDialog && code == kStateFileHeader) {
        // A true answer from the message deletes the file. A failed deletion is ignored, and the
        // header code is returned either way.
        if (ShowErrorByCode(code, path, 3)) {
          std::error_code ec;
          fs::remove(path, ec);
        }
      } else {
        ShowErrorByCode(code, path, 1);
      }
    }
    return code;
  } catch (const std::exception&) {
    // Vectors filled before the exception keep their new values; nothing is rolled back.
    if (report) AppMessageDlg(GetResText(460), mtError, mbOK);
    return kStateFileShort;
  }
}

// Splits at the last separator after turning backslashes into slashes: "C:\runs\a.xv" becomes
// folder "C:/runs" and name "a.xv". A bare name gives an empty folder.
bool LoadInitialConditionsFrom(TRunData& run, const std::string& fullPath, bool report) {
  std::string p = fullPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  const size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
  // For "/a.xv" the text before the slash is empty, which would lose the root folder.
  if (slash == 0) folder = "/";
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  return LoadInitialConditions(run, folder, name, false, report) == 0;
}

// ---- parameter file ----

int32_t WriteParameterFile(const std::string& fileName, bool report, TQWCustomObject* object) {
  // A null object still produces a valid file that holds just this first line.
  std::vector<std::string> lines{"par"};
  if (object) {
    for (const TIdentSource& src : IdentifierSources(object)) {
      TIdentifierList& list = *src.model->IdentifierList;
      for (int32_t i = 0; i < list.Count(); ++i) {
        TIdentifier* ident = list.GetItem(i);
        if (!ident || !ident->Numerical()) continue;
        const std::string name = src.path.empty() ? ident->Name : src.path + "." + ident->Name;
        lines.push_back(name + " = " + ParameterValueText(ident->GetValue()));
      }
    }
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  if (!platform::AtomicWriteFile(fileName, text)) {
    if (report) ShowErrorByCode(kStateFileNoCreate, fileName, 1);
    return 1;
  }
  return 0;
}

int32_t ReadParameterFile(const std::string& fileName, TQWCustomObject* object, std::vector<std::string>* applied,
                          std::vector<std::string>* unknown, const TParameterFilter* filter) {
  std::string bytes;
  if (!FileExists(fileName) || !platform::ReadWholeFile(fileName, bytes)) return kStateFileNoOpen;
  const std::vector<std::string> lines = SplitTextLines(bytes);
  std::string lastPath;
  TQWCustomObject* pathModel = nullptr;
  for (size_t li = 1; li < lines.size() && object; ++li) {
    std::string line = lines[li];
    const size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos || eq == 0) continue;
    // a double quote starts a comment
    if (const size_t q = line.find('"'); q != std::string::npos) line.erase(q);
    // Searched again because the sign may have stood inside the comment: a line such as m "old = 5
    // has none left once the comment is cut.
    const size_t eq2 = line.find('=');
    if (eq2 == std::string::npos) continue;
    const std::string shortFull = Trim(std::string_view(line).substr(0, eq2));
    // Not trimmed, so the blank after the equals sign also reaches the applied list; the number is
    // trimmed before conversion.
    const std::string valueText = line.substr(eq2 + 1);
    // the model: the object itself, or an included or external subsystem's
    const size_t dot = shortFull.rfind('.');
    // Only the name side is split, at its last dot, so decimal points in the value do not matter:
    // "arm.left.m" gives path "arm.left" and identifier "m".
    std::string path, shortName = shortFull;
    TQWCustomObject* model = object;
    if (dot != std::string::npos) {
      path = shortFull.substr(0, dot);
      shortName = shortFull.substr(dot + 1);
      // Consecutive lines of one subsystem reuse the model found for the first. A path that gave
      // no model is looked up again on each line.
      if (path != lastPath || !pathModel) {
        lastPath = path;
        pathModel = nullptr;
        auto* sub = dynamic_cast<TSubsystem*>(object->GetElementByFullName(etSubsystem, path, false));
        // Other kinds of subsystem leave the model null, and their lines are passed over without
        // an entry in unknown.
        if (sub && (sub->fSubsType == ssMBSIncluded || sub->fSubsType == ssMBSExternal)) pathModel = sub->fSubSystem.get();
      }
      model = pathModel;
      if (!model) continue;
    }
    TIdentifier* ident = model->IdentifierList ? model->IdentifierList->FindByName(shortName) : nullptr;
    const std::string name = path.empty() ? shortName : path + "." + shortName;
    // Names missing from the filter are applied as usual; only an entry with a null pointer blocks
    // its line, and this happens before applied or unknown is touched.
    if (filter) {
      auto it = std::find_if(filter->begin(), filter->end(), [&](const auto& e) { return SameText(e.first, name); });
      if (it != filter->end() && it->second == nullptr) continue;
    }
    // A name starting with "go" is first offered to the multibody object, with the rest of the
    // name and the value text. It is unknown only if neither that call nor an identifier accepts
    // it, and an existing identifier is still set below.
    if (shortName.compare(0, 2, "go") == 0) {
      auto* mbs = dynamic_cast<TQWMBSObject*>(model);
      const bool set = mbs && mbs->SetGOtoBody(shortName.substr(2), valueText);
      if (!set && !ident && unknown) unknown->push_back(name);
    } else if (!ident && unknown) {
      unknown->push_back(name);
    }
    if (!ident) continue;
    if (applied) applied->push_back(name + " = " + valueText);
    // The line already counts as applied here. An identifier that is not numerical, or a text that
    // does not convert, keeps its old value.
    if (ident->Numerical()) {
      double v = 0;
      if (TryStrToFloat(Trim(valueText), v)) ident->SetValue(v);
    }
  }
  return 0;
}

// ---- fixation ----

void SaveFixFile(const TRunData& run, const std::string& fileName) {
  std::string data;
  for (TCustomSimSubsystem* s : run.State.SimSubsystems) {
    const int32_t a = StoredRange(s).a;
    for (int32_t i = 0; i < a; ++i) {
      // Flags beyond the end of IndxG count as free, so the file always has one byte per part-A
      // entry, even for a subsystem whose flags were never sized.
      const bool fixed = static_cast<size_t>(i) < s->IndxG.size() && s->IndxG[static_cast<size_t>(i)] == 1;
      data += static_cast<char>(fixed ? 1 : 0);
    }
  }
  platform::AtomicWriteFile(fileName, data);
}

bool ReadFixFile(TRunData& run, const std::string& fileName) {
  std::string bytes;
  if (!FileExists(fileName) || !platform::ReadWholeFile(fileName, bytes)) return false;
  size_t expected = 0;
  for (TCustomSimSubsystem* s : run.State.SimSubsystems) expected += static_cast<size_t>(StoredRange(s).a);
  // The format has no header, so the exact size is the only match with the model. Testing it first
  // means a refused file changes no flag.
  if (bytes.size() != expected) return false;
  size_t pos = 0;
  for (TCustomSimSubsystem* s : run.State.SimSubsystems) ApplyFixBytes(bytes, pos, s);
  return true;
}

bool ReadSubsystemFixFile(TRunData& run, const std::string& fileName, int32_t subsystem) {
  TCustomSimSubsystem* s = run.State.Subsystem(subsystem);
  std::string bytes;
  if (!s || !FileExists(fileName) || !platform::ReadWholeFile(fileName, bytes)) return false;
  // The file must hold this subsystem's bytes alone; a file for the whole run fits only if the
  // sizes happen to agree.
  if (bytes.size() != static_cast<size_t>(StoredRange(s).a)) return false;
  size_t pos = 0;
  return ApplyFixBytes(bytes, pos, s);
}

// ---- snapshots ----

void StoreStateSnapshot(TRunData& run, int32_t slot) {
  if (slot < 1) return;
  // Storing in slot 3 when one slot exists also creates slot 2, left empty. A restore from that
  // slot is then refused by the length comparison, provided the model has variables.
  if (run.Values.StateSnapshots.size() < static_cast<size_t>(slot)) run.Values.StateSnapshots.resize(static_cast<size_t>(slot));
  std::vector<double>& d = run.Values.StateSnapshots[static_cast<size_t>(slot - 1)];
  d.clear();
  d.reserve(static_cast<size_t>(SnapshotLength(run)));
  for (TCustomSimSubsystem* s : run.State.SimSubsystems)
    for (TSimVector& v : s->xss) {
      EnsureSize(v, s->fVarCount);
      d.insert(d.end(), v.begin(), v.begin() + s->fVarCount);
    }
}

void RestoreStateSnapshot(TRunData& run, int32_t slot, bool alsoPredictor) {
  if (slot < 1 || run.Values.StateSnapshots.size() < static_cast<size_t>(slot)) return;
  const std::vector<double>& d = run.Values.StateSnapshots[static_cast<size_t>(slot - 1)];
  // The stored length must match the current counts exactly, which also keeps the copies below
  // inside d.
  if (static_cast<int32_t>(d.size()) != SnapshotLength(run)) return;
  size_t pos = 0;
  for (TCustomSimSubsystem* s : run.State.SimSubsystems)
    for (size_t k = 0; k < 2; ++k) {
      const auto n = static_cast<size_t>(s->fVarCount);
      EnsureSize(s->xss[k], s->fVarCount);
      std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(pos), n, s->xss[k].begin());
      if (alsoPredictor) {
        // The predictor arrays receive the same values as the state, so both agree after the
        // restore.
        EnsureSize(s->IntegrSet.pred_[k], s->fVarCount);
        std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(pos), n, s->IntegrSet.pred_[k].begin());
      }
      pos += n;
    }
}

// Slots above the first cease to exist, so a later restore from them does nothing.
void ResetStateSnapshots(TRunData& run) { run.Values.StateSnapshots.assign(1, {}); }

// ---- checked contact forces ----

int32_t ReadCheckedForcesFile(const std::string& fileName, std::vector<int32_t>& marks) {
  if (!FileExists(fileName)) return 0;
  std::string bytes;
  if (!platform::ReadWholeFile(fileName, bytes)) {
    marks.clear();
    return -1;
  }
  // Each byte becomes a mark from 0 to 255, and the previous length of marks is discarded.
  marks.assign(bytes.size(), 0);
  for (size_t i = 0; i < bytes.size(); ++i) marks[i] = static_cast<unsigned char>(bytes[i]);
  return 1;
}

int32_t WriteCheckedForcesFile(const std::string& fileName, const std::vector<int32_t>& marks) {
  std::string data;
  data.reserve(marks.size());
  // Marks outside 0..255 do not survive a round trip: 256 is read back as 0 and -1 as 255.
  for (int32_t m : marks) data += static_cast<char>(m & 0xFF);
  if (!platform::AtomicWriteFile(fileName, data)) {
    AppMessageDlg(FormatOneString(GetResText(461), fileName), mtError, mbOK);
    return 0;
  }
  return 1;
}

// The object's folder and name are only the dialog's starting point; the path is joined afterwards
// from what the dialog leaves in them.
int32_t SaveCheckedForcesFile(const std::vector<int32_t>& marks, const std::string& filter) {
  std::string folder = JoinFolderFile(ObjectsFolder, CurrentObjectName);
  std::string name = CurrentObjectName;
  if (!ChooseSaveFile(folder, name, filter)) return 0;
  return WriteCheckedForcesFile(JoinFolderFile(folder, name), marks);
}

// ---- a full configuration ----

void InstallRunFileServices() {
  simulation::Services().SaveFullConfiguration = [](const std::string& baseName, TControlFileSubject& subject,
                                                    TQWCustomObject* object) {
    // the run of the program's windows
    TRunData& run = OwnRunData();
    // Each result is stored before they are combined, so a failed control file does not stop the
    // other two from being written.
    const bool icf = SaveControlFile(run, baseName + ".icf", subject);
    const bool par = WriteParameterFile(baseName + ".par", true, object) == 0;
    std::string path = baseName + ".xv";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool xv = SaveInitialConditions(run, folder, name, false) == 0;
    return icf && par && xv;
  };
  simulation::Services().SaveInitialState = [](const std::string& folder, const std::string& fileName) {
    std::error_code ec;
    // A missing or empty folder is skipped silently, and the result of the save is not passed on.
    if (!folder.empty() && std::filesystem::is_directory(folder, ec))
      SaveInitialConditions(OwnRunData(), folder, fileName, false);
  };
}

}  // namespace qw
