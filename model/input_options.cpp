/*
 * Keeps the input options, four path lists and the graphics mode flag in step with the current
 * user's settings. Loading passes a fallback with each scalar value, mostly the one the object
 * already holds, so the constructor's defaults stand for values that were not stored. The
 * component library list is not read or written; loading corrects it against the product files
 * below DataFolder. DataFolder and the pointers in InputOptionLists must therefore be set before
 * the options are made and loaded.
 */
#include "model/input_options.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <utility>

#include "foundation/app_globals.h"
#include "foundation/registry_paths.h"
#include "foundation/text_utils.h"
#include "model/ide_discovery.h"
#include "platform/files.h"
#include "platform/settings_store.h"

namespace qw {

std::vector<std::string> InputModelPaths;
int32_t BuiltInLibraryCount = 0;
bool GLStandardMode = false;
std::unique_ptr<TInputOptions> InputOptions;

// The component list pointer starts null. Until another module sets it, loading just resets the
// built-in count and leaves that list alone.
TInputOptionLists InputOptionLists = {nullptr, &BuiltInLibraryCount, &LibraryPathList, &SearchPathList,
                                      &InputModelPaths};

// Bare file names; CorrectComponentLibraries puts the components folder below DataFolder in front,
// so an entry of the same name in another folder stays in the list.
const char* const kRetiredComponentLibraries[2] = {"mates6.qwc", "qwbrio6.qwc"};

namespace {

using platform::SettingsRoot;

// Gives the path of a single value, while SubKey gives the path of a key whose values form a list.
// The text is built the same way, for example kInputOptionsKey + "\DCCPath".
std::string ValuePath(const std::string& name) { return std::string(kInputOptionsKey) + "\\" + name; }
std::string SubKey(const std::string& name) { return std::string(kInputOptionsKey) + "\\" + name; }

// ---- reading ----

std::string ReadText(const char* name, const std::string& def) { return RegReadString(ValuePath(name), def); }

int32_t ReadInt(const char* name, int32_t def) { return RegReadInteger(ValuePath(name), def); }

// a Boolean written as "1" or "0": any integer but 0 is true
bool ReadBool(const char* name, bool def) { return ReadInt(name, def ? 1 : 0) != 0; }

// a Boolean written as "true" or "false": true only for "true" exactly
bool ReadTrueFalse(const char* name, bool def) { return ReadText(name, def ? "true" : "false") == "true"; }

// ---- writing ----

void WriteText(const char* name, const std::string& v) { RegWriteString(ValuePath(name), v); }
void WriteInt(const char* name, int32_t v) { RegWriteInteger(ValuePath(name), v); }
void WriteBool(const char* name, bool v) { RegWriteBool(ValuePath(name), v); }
// Pairs with ReadTrueFalse, as WriteBool pairs with ReadBool. A value has to keep its pair,
// because ReadTrueFalse takes "1" as false.
void WriteTrueFalse(const char* name, bool v) { RegWriteString(ValuePath(name), v ? "true" : "false"); }

// The error_code overload reports an unreadable path as false instead of throwing, so a stale
// folder cannot stop the loading of the options.
bool OptionFolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// a product file below DataFolder, each component found without regard to
// letter case; empty when it is not there
std::string FindProductFile(const std::vector<std::string>& parts) {
  // Without a data folder the search would start at the file system root.
  if (DataFolder.empty()) return {};
  std::string path = DataFolder;
  for (const std::string& part : parts) {
    std::string entry = platform::FindFileNoCase(path, part);
    if (entry.empty()) return {};
    // The entry as found is appended, not the requested part, so the result carries the spelling
    // used on disk and can be opened on a case-sensitive file system.
    path += "/" + entry;
  }
  std::error_code ec;
  // A folder that happens to bear the file's name does not count as found.
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

// The name must not refer to an element of the same list, since remove_if moves elements while the
// comparison still reads it.
void RemoveAll(std::vector<std::string>& list, const std::string& name) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& e) { return SameText(e, name); }),
             list.end());
}

// built-in libraries to the top of the component list, retired ones out
void CorrectComponentLibraries() {
  // Reset before the null check, so that the count is 0 and not a stale number when there is no
  // list.
  if (InputOptionLists.BuiltInLibraryCount) *InputOptionLists.BuiltInLibraryCount = 0;
  std::vector<std::string>* list = InputOptionLists.ComponentLibraries;
  if (!list) return;
  for (const char* retired : kRetiredComponentLibraries) RemoveAll(*list, DataFolder + "/components/" + retired);
  // the mates library first, then the edition library in front of it
  for (const char* name : {"mates.qwc", "qwbrio.qwc"}) {
    // The components folder wins over bin/components when both hold the file.
    std::string file = FindProductFile({"components", name});
    if (file.empty()) file = FindProductFile({"bin", "components", name});
    // A library that is not found is not counted, and entries already in the list stay where they
    // are.
    if (file.empty()) continue;
    // Taking the file out before inserting it keeps repeated loads from adding duplicates. With
    // both files present the list begins qwbrio.qwc, mates.qwc and the count is 2; with one of
    // them it is 1.
    RemoveAll(*list, file);
    list->insert(list->begin(), file);
    if (InputOptionLists.BuiltInLibraryCount) ++*InputOptionLists.BuiltInLibraryCount;
  }
}

// a list subkey: the value names are the entries, the data their indexes
void ReadList(const char* name, std::vector<std::string>* list) {
  if (!list) return;
  std::string key = SubKey(name);
  // A missing key means the list was never stored, so the present entries stay. A key without
  // values goes on and empties the list.
  if (!platform::SettingsKeyExists(SettingsRoot::CurrentUser, key)) return;
  std::vector<std::pair<int, std::string>> entries;
  for (std::string& entry : RegReadSection(key + "\\*")) {
    auto v = platform::SettingsRead(SettingsRoot::CurrentUser, key, entry);
    int index;
    // The index is stored as text. Missing data, another kind of value or text that is no integer
    // gives INT_MAX, which sorts behind the real indexes: data "1", "x", "0" yields the third
    // entry, the first, then the second.
    if (!v || v->kind != platform::SettingValue::String || !TryStrToInt(Trim(v->text), index)) index = INT_MAX;
    entries.emplace_back(index, std::move(entry));
  }
  // entries without an index go last, in the store's order
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  list->clear();
  for (auto& e : entries) list->push_back(std::move(e.second));
}

void WriteList(const char* name, const std::vector<std::string>* list) {
  if (!list) return;
  std::string key = SubKey(name);
  // Entries are value names, so without deleting the key first, paths removed from the list would
  // remain in the store and come back at the next load.
  platform::SettingsDeleteKey(SettingsRoot::CurrentUser, key);
  // the key stays even when the list is empty, so an empty list reads back
  platform::SettingsCreateKey(SettingsRoot::CurrentUser, key);
  // The position is written as the data because ReadList restores the order from it and not from
  // the order of the store.
  for (size_t i = 0; i < list->size(); ++i)
    platform::SettingsWriteString(SettingsRoot::CurrentUser, key, (*list)[i], IntToStr(static_cast<long long>(i)));
}

}  // namespace

// DataFolder is copied here, so it has to be known before an options object is made. What is
// installed on the machine decides the environment fields, which later act as fallbacks for
// LoadFromRegistry.
TInputOptions::TInputOptions()
    : DCCPath(kDefaultPascalCompiler),
      VisualCLPath(kDefaultCCompiler),
      BCCPath(kDefaultCCompiler),
      LastInpObjectPathes(DataFolder) {
  OpenPASinDelphi = PascalIDEInstalled();
  OpenPASinDelphiVersion = DefaultPascalIDEVersion();
  OpenCinC = CBuilderInstalled();
  OpenCinCVersion = DefaultCBuilderVersion();
}

// Copies the fields of the object alone; GLStandardMode and the lists are global and not part of
// the copy.
void TInputOptions::Assign(const TInputOptions& Source) {
  if (&Source != this) *this = Source;
}

// Reading again into a used object keeps its present values where the store has none. Four values
// have fixed fallbacks instead: OpenLastObject, LastInpObjectPathes, DefaultSymbolic and
// SaveHistory.
void TInputOptions::LoadFromRegistry() {
  OpenLastObject = ReadTrueFalse("OpenLastObject", false);
  LastInpObjectPathes = ReadText("LastInpObjectPathes", DataFolder);
  // The stored folder may have been deleted or moved since the last run.
  if (!OptionFolderExists(LastInpObjectPathes)) LastInpObjectPathes = DataFolder;
  ZeroMassIsError = ReadTrueFalse("ZeroMassIsError", ZeroMassIsError);
  AutoCreateGround = ReadTrueFalse("AutoCreateGround", AutoCreateGround);
  ZeroInertiaMomentIsError = ReadTrueFalse("ZeroInertiaMomentIsError", ZeroInertiaMomentIsError);
  // a negative length counts as its absolute value
  int32_t undo = ReadInt("UndoLength", UNDOLength);
  // INT32_MIN has no positive counterpart and negating it would overflow, so it becomes INT32_MAX.
  // A stored -25 gives 25.
  UNDOLength = undo == INT32_MIN ? INT32_MAX : (undo < 0 ? -undo : undo);
  UNDOAfterSave = ReadBool("UnDoAfterSave", UNDOAfterSave);
  DefaultSymbolicEquations = ReadBool("DefaultSymbolic", false);
  SaveHistory = ReadBool("SaveHistory", true);

  // compilers, environments and the other written values
  DCCPath = ReadText("DCCPath", DCCPath);
  DCUPath = ReadText("DCUPath", DCUPath);
  VisualCLPath = ReadText("VisualCLPath", VisualCLPath);
  VisualCLibPath = ReadText("VisualCLibPath", VisualCLibPath);
  VisualCHPath = ReadText("VisualCHPath", VisualCHPath);
  VisualMFCLibPath = ReadText("VisualMFCLibPath", VisualMFCLibPath);
  CadLookPath = ReadText("cadlook", CadLookPath);
  VisualMFCHPath = ReadText("VisualMFCHPath", VisualMFCHPath);
  BCCPath = ReadText("BCCPath", BCCPath);
  // A number other than 0 or 1 is ignored and the present language stays.
  if (int32_t lang = ReadInt("DefaultLanguage", DefaultLanguage); lang == 0 || lang == 1) DefaultLanguage = lang;
  GLStandardMode = ReadBool("GLStandardMode", GLStandardMode);
  MultiLineConstructor = ReadTrueFalse("MultiLineConstructor", MultiLineConstructor);
  OpenPASinDelphi = ReadBool("OpenPASinDelphi", OpenPASinDelphi);
  OpenPASinDelphiVersion = ReadText("OpenPASinDelphiVersion", OpenPASinDelphiVersion);
  OpenCinC = ReadBool("OpenCinC", OpenCinC);
  // Checked before the cast so that the enum holds one of its two named values.
  if (int32_t kind = ReadInt("OpenCinCKind", OpenCinCKind); kind == ccBorlandCBuilder || kind == ccMicrosoftC)
    OpenCinCKind = static_cast<TCCompilerKind>(kind);
  OpenCinCVersion = ReadText("OpenCinCVersion", OpenCinCVersion);

  // Works on the entries already in the component list, since that list has no subkey of its own
  // here.
  CorrectComponentLibraries();
  ReadList("SSLibraries", InputOptionLists.SubsystemLibraries);
  ReadList("SearchPath", InputOptionLists.SearchPaths);
  ReadList("QWInputModelPaths", InputOptionLists.RecentModelFolders);

  brPermitToAttachModelFiles = ReadBool("brPermitToAttachModelFiles", brPermitToAttachModelFiles);
  brPermitToAttachCompInfo = ReadBool("brPermitToAttachCompInfo", brPermitToAttachCompInfo);
  brPermitToAttachUserInfo = ReadBool("brPermitToAttachUserInfo", brPermitToAttachUserInfo);
}

// The value names and their text forms must match those in LoadFromRegistry, or a saved option
// falls back to its default at the next load.
void TInputOptions::SaveToRegistry() const {
  WriteText("DCCPath", DCCPath);
  WriteText("DCUPath", DCUPath);
  WriteText("VisualCLPath", VisualCLPath);
  WriteText("VisualCLibPath", VisualCLibPath);
  WriteText("VisualCHPath", VisualCHPath);
  WriteText("VisualMFCLibPath", VisualMFCLibPath);
  // an empty viewer path leaves a viewer that was registered otherwise
  if (!CadLookPath.empty()) WriteText("cadlook", CadLookPath);
  WriteText("VisualMFCHPath", VisualMFCHPath);
  WriteText("BCCPath", BCCPath);
  WriteInt("DefaultLanguage", DefaultLanguage);
  WriteText("LastInpObjectPathes", LastInpObjectPathes);
  WriteTrueFalse("ZeroMassIsError", ZeroMassIsError);
  WriteTrueFalse("AutoCreateGround", AutoCreateGround);
  WriteTrueFalse("ZeroInertiaMomentIsError", ZeroInertiaMomentIsError);
  WriteBool("GLStandardMode", GLStandardMode);
  WriteTrueFalse("MultiLineConstructor", MultiLineConstructor);
  WriteTrueFalse("OpenLastObject", OpenLastObject);
  WriteBool("OpenPASinDelphi", OpenPASinDelphi);
  WriteText("OpenPASinDelphiVersion", OpenPASinDelphiVersion);
  WriteBool("OpenCinC", OpenCinC);
  WriteInt("OpenCinCKind", OpenCinCKind);
  WriteText("OpenCinCVersion", OpenCinCVersion);
  WriteInt("UndoLength", UNDOLength);
  WriteBool("UnDoAfterSave", UNDOAfterSave);
  WriteBool("DefaultSymbolic", DefaultSymbolicEquations);
  WriteBool("SaveHistory", SaveHistory);
  WriteBool("brPermitToAttachModelFiles", brPermitToAttachModelFiles);
  WriteBool("brPermitToAttachCompInfo", brPermitToAttachCompInfo);
  WriteBool("brPermitToAttachUserInfo", brPermitToAttachUserInfo);

  // WriteList deletes and rebuilds its key, so the lists must hold their full content when this
  // runs.
  WriteList("SSLibraries", InputOptionLists.SubsystemLibraries);
  WriteList("QWInputModelPaths", InputOptionLists.RecentModelFolders);
  WriteList("SearchPath", InputOptionLists.SearchPaths);
}

}  // namespace qw
