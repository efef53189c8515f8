/*
 * Keeps registry-like keys and values in one INI file per root, with keys as QSettings groups and
 * values as entries in them. Calls share no open store: they open a QSettings of their own, build
 * the path with GroupPath or ValueKey, and the writers end in Flush. Names are encoded on the way
 * in and decoded when listed. Two entry names have a special role: one holds a key's unnamed
 * value, the other marks a key that may hold nothing else.
 */
#include "platform/settings_store.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <map>
#include <memory>

namespace qw::platform {

namespace {

// key components and value names may hold "/" or "\" (paths): QSettings
// would take those as group separators, so they are percent-encoded
std::string Encode(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as below 0x20 and pass through
  // unchanged.
  for (unsigned char c : s) {
    // "%" is encoded too, which keeps Decode exact: "a/b" becomes "a%2Fb" and "50%" becomes
    // "50%25".
    if (c == '%' || c == '/' || c == '\\' || c < 0x20) {
      static const char* hex = "0123456789ABCDEF";
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Decode(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text; a "%" without two hex digits after it is kept as it
    // stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = HexVal(s[i + 1]), l = HexVal(s[i + 2]);
      if (h >= 0 && l >= 0) {
        r += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    r += s[i];
  }
  return r;
}

// "A\B\C" -> "A/B/C" with each component encoded; empty components dropped
QString GroupPath(const std::string& key) {
  QStringList parts;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) parts << QString::fromStdString(Encode(cur));
    cur.clear();
  };
  for (char c : key) {
    if (c == '\\') flush();
    else cur += c;
  }
  // The last component has no "\" after it to trigger the flush.
  flush();
  return parts.join('/');
}

// the key's unnamed value: a lone "%" is no encoded name
const QString kUnnamed = QStringLiteral("%");

// Key "A\B" with name "x/y" gives "A/B/x%2Fy"; an empty key puts the value at the top level of the
// file.
QString ValueKey(const std::string& key, const std::string& name) {
  QString g = GroupPath(key);
  QString n = name.empty() ? kUnnamed : QString::fromStdString(Encode(name));
  return g.isEmpty() ? n : g + '/' + n;
}

// a key exists when it holds a marker value, a value or a sub-key
const QString kMarker = QStringLiteral(".key");

std::unique_ptr<QSettings> Open(SettingsRoot root) {
  QString file = QString::fromStdString(SettingsFolder() + "/" + SettingsRootName(root));
  auto s = std::make_unique<QSettings>(file, QSettings::IniFormat);
  return s;
}

bool Flush(QSettings& s) {
  // Writing now rather than at destruction lets status() report a failure to the caller.
  s.sync();
  return s.status() == QSettings::NoError;
}

}  // namespace

std::string SettingsRootName(SettingsRoot root) {
  switch (root) {
    case SettingsRoot::ClassesRoot: return "HKEY_CLASSES_ROOT.ini";
    case SettingsRoot::CurrentUser: return "HKEY_CURRENT_USER.ini";
    case SettingsRoot::LocalMachine: return "HKEY_LOCAL_MACHINE.ini";
    case SettingsRoot::Users: return "HKEY_USERS.ini";
    case SettingsRoot::PerformanceData: return "HKEY_PERFORMANCE_DATA.ini";
    case SettingsRoot::CurrentConfig: return "HKEY_CURRENT_CONFIG.ini";
    case SettingsRoot::DynData: return "HKEY_DYN_DATA.ini";
  }
  return "HKEY_CURRENT_USER.ini";
}

std::string SettingsFolder() {
  // A variable set to an empty text counts as unset; without HOME the folder is relative to the
  // current directory.
  if (const char* p = std::getenv("QW_CONFIG_HOME"); p && *p) return p;
  if (const char* p = std::getenv("XDG_CONFIG_HOME"); p && *p) return std::string(p) + "/QWSprig";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/QWSprig";
}

bool SettingsKeyExists(SettingsRoot root, const std::string& key) {
  auto s = Open(root);
  QString g = GroupPath(key);
  // The root itself counts as existing, even before its file does.
  if (g.isEmpty()) return true;
  s->beginGroup(g);
  bool found = !s->childKeys().isEmpty() || !s->childGroups().isEmpty();
  s->endGroup();
  return found;
}

bool SettingsCreateKey(SettingsRoot root, const std::string& key) {
  if (SettingsKeyExists(root, key)) return true;
  QDir().mkpath(QString::fromStdString(SettingsFolder()));
  auto s = Open(root);
  QString g = GroupPath(key);
  // The group is not empty here, since the root was answered above. The marker gives a key without
  // values an entry to be found by.
  s->setValue(g + '/' + kMarker, QString());
  return Flush(*s);
}

std::optional<SettingValue> SettingsRead(SettingsRoot root, const std::string& key, const std::string& name) {
  auto s = Open(root);
  QString k = ValueKey(key, name);
  // Tells a missing value from a stored empty string.
  if (!s->contains(k)) return std::nullopt;
  QVariant v = s->value(k);
  SettingValue r;
  // The INI format records byte arrays in a form of their own, so the type written by
  // SettingsWriteBinary comes back here.
  if (v.typeId() == QMetaType::QByteArray) {
    QByteArray b = v.toByteArray();
    r.kind = SettingValue::Binary;
    r.bytes.assign(b.begin(), b.end());
  } else {
    r.kind = SettingValue::String;
    r.text = v.toString().toStdString();
  }
  return r;
}

bool SettingsWriteString(SettingsRoot root, const std::string& key, const std::string& name, const std::string& value) {
  QDir().mkpath(QString::fromStdString(SettingsFolder()));
  auto s = Open(root);
  s->setValue(ValueKey(key, name), QString::fromStdString(value));
  return Flush(*s);
}

bool SettingsWriteBinary(SettingsRoot root, const std::string& key, const std::string& name,
                         const std::vector<uint8_t>& bytes) {
  QDir().mkpath(QString::fromStdString(SettingsFolder()));
  auto s = Open(root);
  s->setValue(ValueKey(key, name),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  return Flush(*s);
}

bool SettingsDeleteValue(SettingsRoot root, const std::string& key, const std::string& name) {
  auto s = Open(root);
  QString k = ValueKey(key, name);
  if (!s->contains(k)) return false;
  s->remove(k);
  // the key itself stays, as a registry key outlives its values
  QString g = GroupPath(key);
  // Without the marker, removing the last value of a key without sub-keys would make
  // SettingsKeyExists answer false.
  if (!g.isEmpty()) s->setValue(g + '/' + kMarker, QString());
  return Flush(*s);
}

bool SettingsDeleteKey(SettingsRoot root, const std::string& key) {
  QString g = GroupPath(key);
  // QSettings::remove with an empty name would clear the whole file, so the root is refused.
  if (g.isEmpty()) return false;
  auto s = Open(root);
  // Takes the sub-keys along with the values; a key that does not exist is no failure.
  s->remove(g);
  return Flush(*s);
}

std::vector<std::string> SettingsValueNames(SettingsRoot root, const std::string& key) {
  auto s = Open(root);
  QString g = GroupPath(key);
  if (!g.isEmpty()) s->beginGroup(g);
  std::vector<std::string> r;
  // Names are compared while still encoded; the unnamed value is listed as an empty string and the
  // marker is left out.
  for (const QString& k : s->childKeys())
    if (k == kUnnamed) r.emplace_back();
    else if (k != kMarker) r.push_back(Decode(k.toStdString()));
  return r;
}

// An empty list stands for a missing key as well as for one without sub-keys; SettingsKeyExists
// tells them apart.
std::vector<std::string> SettingsSubKeys(SettingsRoot root, const std::string& key) {
  auto s = Open(root);
  QString g = GroupPath(key);
  if (!g.isEmpty()) s->beginGroup(g);
  std::vector<std::string> r;
  for (const QString& k : s->childGroups()) r.push_back(Decode(k.toStdString()));
  return r;
}

}  // namespace qw::platform
