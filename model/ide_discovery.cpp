/*
 * Answers which development environments are installed, in which versions, and which program opens
 * a source, by reading the local machine's settings and testing that the paths found there exist.
 * Two tests carry most of it: AppExists wants a version key whose "App" value names a file,
 * ProductDirExists one whose setup key names a folder. Counts and lists walk fixed ranges of
 * version numbers over these tests, and the default versions come from the lists. The program
 * lookups first consult the global InputOptions, and a null pointer there gives an empty text. No
 * result is kept here, so each call reads the settings again.
 */
#include "model/ide_discovery.h"

#include <filesystem>

#include "foundation/text_utils.h"
#include "model/input_options.h"
#include "platform/settings_store.h"

namespace qw {

namespace {

using platform::SettingsRoot;

std::string VersionText(int32_t n) { return IntToStr(n) + ".0"; }

bool KeyExists(const std::string& key) { return platform::SettingsKeyExists(SettingsRoot::LocalMachine, key); }

// a version key exists only for a non-empty version: an empty one would name
// the product key itself
bool VersionKeyExists(const std::string& product, const std::string& v) {
  // The test for an empty version comes first, as product + "\\" would otherwise be asked for as a
  // key.
  return !v.empty() && KeyExists(product + "\\" + v);
}

std::string ReadValue(const std::string& key, const std::string& name) {
  auto v = platform::SettingsRead(SettingsRoot::LocalMachine, key, name);
  // A value of another kind counts as missing, so callers need to handle just one case, the empty
  // text.
  if (!v || v->kind != platform::SettingValue::String) return {};
  return v->text;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The overload with an error code reports an unreadable path as false instead of throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool IdeFolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// the "App" value of a version key
std::string AppFile(const std::string& product, const std::string& v) { return ReadValue(product + "\\" + v, "App"); }

bool AppExists(const std::string& product, const std::string& v) {
  return VersionKeyExists(product, v) && FileExists(AppFile(product, v));
}

bool ProductDirExists(const std::string& v) {
  if (!VersionKeyExists(kVisualCKey, v)) return false;
  // The key is put together as product, version, setup part, so version "6.0" is looked up under
  // "...\\VisualStudio\\6.0\\Setup\\Microsoft Visual C++".
  return IdeFolderExists(ReadValue(std::string(kVisualCKey) + "\\" + v + kVisualCSetupKey, "ProductDir"));
}

std::string QuotedPath(const std::string& s) { return "\"" + s + "\""; }

// the program of the chosen version, else of the newest existing version key
// from High down to Low; empty when none qualifies
bool ExecutableOf(const std::string& product, const std::string& chosen, int32_t High, int32_t Low,
                  std::string& Result) {
  std::string v;
  if (VersionKeyExists(product, chosen)) {
    v = chosen;
  } else {
    // The walk stops at the first key found. With High 7, Low 4, keys 5.0 and 6.0 present and a
    // chosen version that has no key, it tries 7.0, then takes 6.0 and never looks at 5.0.
    for (int32_t n = High; n >= Low && v.empty(); --n)
      if (VersionKeyExists(product, VersionText(n))) v = VersionText(n);
  }
  if (v.empty()) return false;
  std::string app = AppFile(product, v);
  // True only says that a version key was found. Result is written just when its program file
  // exists, so a caller can run two lookups on one Result and the second replaces the first only
  // with a real file.
  if (FileExists(app)) Result = app;
  return true;
}

}  // namespace

// ---- Pascal ----

bool PascalIDEInstalled() {
  if (KeyExists(kPascalIDEKey)) {
    // Once the classic key exists, its versions alone decide the answer; the studio product is
    // asked only when that key is missing.
    for (int32_t n = 4; n <= 7; ++n)
      if (AppExists(kPascalIDEKey, VersionText(n))) return true;
    return false;
  }
  if (KeyExists(kStudioIDEKey)) {
    for (int32_t n = 8; n >= 1; --n)
      if (AppExists(kStudioIDEKey, VersionText(n))) return true;
  }
  return false;
}

int32_t PascalIDECount() {
  if (!PascalIDEInstalled()) return 0;
  int32_t count = 0;
  // Unlike the test above, the count adds up both products, studio 1 to 8 and classic 4 to 7.
  for (int32_t n = 8; n >= 1; --n)
    if (AppExists(kStudioIDEKey, VersionText(n))) ++count;
  for (int32_t n = 4; n <= 7; ++n)
    if (AppExists(kPascalIDEKey, VersionText(n))) ++count;
  return count;
}

void ListPascalIDEVersions(std::vector<std::string>& List) {
  List.clear();
  if (!PascalIDEInstalled() || !KeyExists(kPascalIDEKey)) return;
  // the first existing version key ends the search
  for (int32_t n = 4; n <= 8; ++n) {
    std::string v = VersionText(n);
    if (!VersionKeyExists(kPascalIDEKey, v)) continue;
    if (FileExists(AppFile(kPascalIDEKey, v))) List.push_back(v);
    break;
  }
}

void ListStudioIDEVersions(std::vector<std::string>& List) {
  List.clear();
  if (!PascalIDEInstalled() || !KeyExists(kStudioIDEKey)) return;
  // The walk goes from the newest version down and ends at the first key, so the list holds one
  // entry at most.
  for (int32_t n = 8; n >= 1; --n) {
    std::string v = VersionText(n);
    if (!VersionKeyExists(kStudioIDEKey, v)) continue;
    if (FileExists(AppFile(kStudioIDEKey, v))) List.push_back(v);
    break;
  }
}

bool PascalIDEVersionValid(const std::string& V) { return KeyExists(kPascalIDEKey) && AppExists(kPascalIDEKey, V); }

bool StudioIDEVersionValid(const std::string& V) { return KeyExists(kStudioIDEKey) && AppExists(kStudioIDEKey, V); }

std::string DefaultPascalIDEVersion() {
  std::vector<std::string> classic, studio;
  ListPascalIDEVersions(classic);
  ListStudioIDEVersions(studio);
  // A studio version takes precedence over a classic one.
  if (!studio.empty()) return studio.back();
  return classic.empty() ? std::string() : classic.back();
}

std::string PascalIDEExecutable() {
  if (!InputOptions || !InputOptions->OpenPASinDelphi) return {};
  const std::string& chosen = InputOptions->OpenPASinDelphiVersion;
  std::string Result;
  if (KeyExists(kPascalIDEKey)) ExecutableOf(kPascalIDEKey, chosen, 7, 4, Result);
  // The studio lookup runs second on the same Result, so its program wins when both products have
  // one, and the classic program stays when the studio has none.
  if (KeyExists(kStudioIDEKey)) ExecutableOf(kStudioIDEKey, chosen, 10, 1, Result);
  return QuotedPath(Result);
}

// ---- C++ of the same vendor ----

bool CBuilderInstalled() {
  if (!KeyExists(kCBuilderKey)) return false;
  for (int32_t n = 4; n <= 7; ++n)
    if (AppExists(kCBuilderKey, VersionText(n))) return true;
  return false;
}

int32_t CBuilderCount() {
  if (!PascalIDEInstalled()) return 0;
  int32_t count = 0;
  for (int32_t n = 4; n <= 7; ++n)
    if (AppExists(kCBuilderKey, VersionText(n))) ++count;
  return count;
}

void ListCBuilderVersions(std::vector<std::string>& List) {
  List.clear();
  if (!PascalIDEInstalled() || !KeyExists(kCBuilderKey)) return;
  // Versions are added in rising order, which lets DefaultCBuilderVersion take the last entry as
  // the newest.
  for (int32_t n = 4; n <= 7; ++n)
    if (AppExists(kCBuilderKey, VersionText(n))) List.push_back(VersionText(n));
}

bool CBuilderVersionValid(const std::string& V) { return KeyExists(kCBuilderKey) && AppExists(kCBuilderKey, V); }

std::string DefaultCBuilderVersion() {
  std::vector<std::string> list;
  ListCBuilderVersions(list);
  return list.empty() ? std::string() : list.back();
}

std::string CBuilderExecutable() {
  if (!InputOptions || !InputOptions->OpenCinC) return {};
  std::string Result;
  if (KeyExists(kCBuilderKey)) ExecutableOf(kCBuilderKey, InputOptions->OpenCinCVersion, 7, 4, Result);
  return QuotedPath(Result);
}

// ---- Visual C++ ----

bool VisualCInstalled() {
  if (!KeyExists(kVisualCKey)) return false;
  for (int32_t n = 5; n <= 7; ++n)
    if (ProductDirExists(VersionText(n))) return true;
  return false;
}

int32_t VisualCCount() {
  if (!PascalIDEInstalled()) return 0;
  int32_t count = 0;
  for (int32_t n = 5; n <= 7; ++n)
    if (ProductDirExists(VersionText(n))) ++count;
  return count;
}

void ListVisualCVersions(std::vector<std::string>& List) {
  List.clear();
  if (!PascalIDEInstalled() || !KeyExists(kVisualCKey)) return;
  for (int32_t n = 5; n <= 7; ++n)
    if (ProductDirExists(VersionText(n))) List.push_back(VersionText(n));
}

bool VisualCVersionValid(const std::string& V) { return KeyExists(kVisualCKey) && ProductDirExists(V); }

std::string VisualCExecutable() {
  if (!InputOptions || !InputOptions->OpenCinC) return {};
  if (!KeyExists(kMsdevKey)) return {};
  // The program path is read directly from the App Paths key, with no version involved, and is
  // passed on only when the file is there.
  std::string exe = ReadValue(kMsdevKey, "");
  return FileExists(exe) ? exe : std::string();
}

}  // namespace qw
