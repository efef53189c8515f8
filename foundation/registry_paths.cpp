/*
 * Reads and writes typed values in the platform settings store, each addressed by one path string.
 * The accessors first run the path through SplitRegPath and then hand the resulting root, key and
 * value name to the store. String access and section listing also go through Connect, while the
 * number and bool functions use the local store directly. Integers and bools are kept as text;
 * floats are written as 8 raw bytes but read from either form.
 */
#include "foundation/registry_paths.h"

#include <cstring>
#include <optional>

#include "foundation/separators.h"
#include "foundation/text_utils.h"

namespace qw {

namespace {

using platform::SettingsRoot;

struct TRootName {
  const char* Name;
  SettingsRoot Root;
};
const TRootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", SettingsRoot::ClassesRoot},     {"HKEY_CURRENT_USER", SettingsRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", SettingsRoot::LocalMachine},   {"HKEY_USERS", SettingsRoot::Users},
    {"HKEY_PERFORMANCE_DATA", SettingsRoot::PerformanceData}, {"HKEY_CURRENT_CONFIG", SettingsRoot::CurrentConfig},
    {"HKEY_DYN_DATA", SettingsRoot::DynData},
};

// this machine has no remote settings service: only its own name connects
bool Connect(const TRegPath& p) { return !p.HasComputer || p.Computer.empty(); }

// The bytes FF FE are the little-endian UTF-16 byte order mark, put in front so that DecodeText
// sees the encoding. An odd last byte is dropped: 5 bytes give 5 / 2 * 2 = 4.
std::string Utf16Text(const std::vector<uint8_t>& bytes) {
  std::string raw("\xFF\xFE", 2);
  raw.append(reinterpret_cast<const char*>(bytes.data()), bytes.size() / 2 * 2);
  std::string text = DecodeText(raw);
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    if (c == '\0') r += "\r\n";
    else r += c;
  }
  return r;
}

// a value of the local store as text
std::optional<std::string> ReadText(const TRegPath& p) {
  auto v = platform::SettingsRead(p.Root, p.Key, p.Name);
  if (!v) return std::nullopt;
  if (v->kind == platform::SettingValue::Binary) return Utf16Text(v->bytes);
  return v->text;
}

}  // namespace

TRegPath SplitRegPath(const std::string& Path) {
  TRegPath r;
  std::string rest = Path;
  // computer part "\\name\"
  if (rest.size() > 2 && rest[0] == '\\' && rest[1] == '\\') {
    // The search starts at 2 to skip the leading backslashes: "\\pc\Soft\Ver" gives Computer "pc"
    // and rest "Soft\Ver". With no further backslash everything is the computer name, and Key and
    // Name stay empty.
    size_t end = rest.find('\\', 2);
    r.HasComputer = true;
    r.Computer = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  }
  // root name
  size_t first = rest.find('\\');
  // A root name counts only when a backslash follows it; a bare "HKEY_USERS" ends up as a value
  // name under the default root.
  if (first != std::string::npos) {
    std::string head = rest.substr(0, first);
    for (const auto& rn : kRootNames)
      if (SameText(head, rn.Name)) {
        r.HasRoot = true;
        r.Root = rn.Root;
        rest = rest.substr(first + 1);
        break;
      }
  }
  if (!r.HasRoot) r.Root = r.HasComputer ? SettingsRoot::LocalMachine : SettingsRoot::CurrentUser;
  // key path and value name
  size_t last = rest.rfind('\\');
  if (last == std::string::npos) {
    r.Name = rest;
  } else {
    r.Key = rest.substr(0, last);
    r.Name = rest.substr(last + 1);
  }
  return r;
}

std::string RegReadString(const std::string& Path, const std::string& Default) {
  TRegPath p = SplitRegPath(Path);
  if (!Connect(p)) return Default;
  return ReadText(p).value_or(Default);
}

double RegReadFloat(const std::string& Path, double Default) {
  TRegPath p = SplitRegPath(Path);
  platform::SettingsCreateKey(p.Root, p.Key);
  auto v = platform::SettingsRead(p.Root, p.Key, p.Name);
  if (!v) return Default;
  if (v->kind == platform::SettingValue::Binary) {
    if (v->bytes.size() != 8) return Default;
    uint64_t bits = 0;
    // Starting at byte 7, the most significant, makes the result independent of the host's byte
    // order.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | v->bytes[static_cast<size_t>(i)];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string t = Trim(v->text);
  for (char& c : t)
    if (c == DecimalSeparator) c = '.';
  double d;
  return TryStrToFloat(t, d) ? d : Default;
}

int32_t RegReadInteger(const std::string& Path, int32_t Default) {
  TRegPath p = SplitRegPath(Path);
  auto t = ReadText(p);
  int v;
  if (!t || !TryStrToInt(Trim(*t), v)) return Default;
  return v;
}

bool RegWriteString(const std::string& Path, const std::string& Value) {
  TRegPath p = SplitRegPath(Path);
  if (!Connect(p)) return false;
  return platform::SettingsWriteString(p.Root, p.Key, p.Name, Value);
}

bool RegWriteBool(const std::string& Path, bool Value) {
  TRegPath p = SplitRegPath(Path);
  return platform::SettingsWriteString(p.Root, p.Key, p.Name, Value ? "1" : "0");
}

bool RegWriteFloat(const std::string& Path, double Value) {
  TRegPath p = SplitRegPath(Path);
  uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  std::vector<uint8_t> bytes(8);
  // The lowest byte goes first, as RegReadFloat expects: 1.0 has the bits 0x3FF0000000000000, so
  // bytes[7] is 0x3F, bytes[6] is 0xF0 and the rest are 0.
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return platform::SettingsWriteBinary(p.Root, p.Key, p.Name, bytes);
}

bool RegWriteInteger(const std::string& Path, int32_t Value) {
  TRegPath p = SplitRegPath(Path);
  return platform::SettingsWriteString(p.Root, p.Key, p.Name, IntToStr(Value));
}

std::vector<std::string> RegReadSection(const std::string& Path) {
  TRegPath p = SplitRegPath(Path);
  if (!Connect(p)) return {};
  // p.Name is ignored, so "Soft\App" lists the values of "Soft", and "Soft\App\*" those of
  // "Soft\App".
  return platform::SettingsValueNames(p.Root, p.Key);
}

}  // namespace qw
