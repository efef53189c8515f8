#include "foundation/library_trust.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "platform/settings_store.h"
#include "platform/shared_library.h"

namespace qw {

const char* const kTrustedLibrariesKey = "Software\\Quillwave Software\\QW\\QWBrio7.0\\TrustedLibraries";

namespace {

namespace fs = std::filesystem;

constexpr int32_t kMsgLoadLibrary = 5900;
constexpr int32_t kMsgNotAgreed = 5901;
constexpr platform::SettingsRoot kRoot = platform::SettingsRoot::CurrentUser;

// the agreements of this session whose settings could not be written
std::mutex gMutex;
std::map<std::string, std::string> gAgreed;

// the text of a message with its "%s" replaced by the path
std::string WithPath(int32_t id, const std::string& path) {
  std::string text = GetResText(id);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

// the library as it is now: its full path and the hash of its bytes
struct TLibraryFile {
  std::string Path, Hash;
};

std::optional<TLibraryFile> Identify(const std::string& FileName) {
  TLibraryFile f;
  f.Path = LibraryFileToLoad(FileName);
  if (f.Path.empty()) return std::nullopt;
  f.Hash = platform::SharedLibraryFileHash(f.Path);
  if (f.Hash.empty()) return std::nullopt;
  return f;
}

bool Trusted(const TLibraryFile& f) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gAgreed.find(f.Path);
    if (it != gAgreed.end() && it->second == f.Hash) return true;
  }
  const std::optional<platform::SettingValue> v = platform::SettingsRead(kRoot, kTrustedLibrariesKey, f.Path);
  return v && v->kind == platform::SettingValue::String && v->text == f.Hash;
}

// the agreement kept: in the settings, else for this session
bool Keep(const TLibraryFile& f) {
  if (platform::SettingsWriteString(kRoot, kTrustedLibrariesKey, f.Path, f.Hash)) return true;
  std::lock_guard<std::mutex> lock(gMutex);
  gAgreed[f.Path] = f.Hash;
  return false;
}

}  // namespace

std::string LibraryFileToLoad(const std::string& FileName) {
  if (FileName.empty()) return {};
  std::error_code ec;
  const fs::path full = fs::canonical(FileName, ec);
  if (ec || !fs::is_regular_file(full, ec)) return {};
  return full.string();
}

bool LibraryFileTrusted(const std::string& FileName) {
  const std::optional<TLibraryFile> f = Identify(FileName);
  return f && Trusted(*f);
}

bool TrustLibraryFile(const std::string& FileName) {
  const std::optional<TLibraryFile> f = Identify(FileName);
  if (!f) return false;
  Keep(*f);
  return true;
}

bool AgreeToLoadLibrary(const std::string& FileName) {
  const std::optional<TLibraryFile> f = Identify(FileName);
  // a file that cannot be read is not loaded; the caller says why
  if (!f) return false;
  if (Trusted(*f)) return true;
  // batch mode asks nobody; without windows nobody answers
  int32_t answer = mrNone;
  if (!BatchMode)
    answer = CallService(foundation::Services().ConfirmLibraryLoad, mrNone, WithPath(kMsgLoadLibrary, f->Path));
  if (answer == mrNone) {
    AppMessageDlg(WithPath(kMsgNotAgreed, f->Path), mtError, mbOK);
    return false;
  }
  if (answer != mrYes) return false;
  Keep(*f);
  return true;
}

}  // namespace qw
