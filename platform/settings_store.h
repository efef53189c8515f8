#pragma once
// Settings store that stands in for the registry: one INI file per root key
// under $QW_CONFIG_HOME, else $XDG_CONFIG_HOME/QWSprig, else ~/.config/QWSprig.
// Key paths use "\" between components as the registry does; values are
// strings, or raw bytes for binary values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qw::platform {

enum class SettingsRoot { ClassesRoot, CurrentUser, LocalMachine, Users, PerformanceData, CurrentConfig, DynData };

// file name of a root's INI file ("HKEY_CURRENT_USER.ini", ...)
std::string SettingsRootName(SettingsRoot root);

// folder that holds the INI files (not created)
std::string SettingsFolder();

struct SettingValue {
  enum Kind { String, Binary } kind = String;
  std::string text;          // String: UTF-8 text
  std::vector<uint8_t> bytes;  // Binary
};

// all calls are synchronous: a write is on disk when it returns
bool SettingsKeyExists(SettingsRoot root, const std::string& key);
bool SettingsCreateKey(SettingsRoot root, const std::string& key);
std::optional<SettingValue> SettingsRead(SettingsRoot root, const std::string& key, const std::string& name);
bool SettingsWriteString(SettingsRoot root, const std::string& key, const std::string& name, const std::string& value);
bool SettingsWriteBinary(SettingsRoot root, const std::string& key, const std::string& name,
                         const std::vector<uint8_t>& bytes);
bool SettingsDeleteValue(SettingsRoot root, const std::string& key, const std::string& name);
bool SettingsDeleteKey(SettingsRoot root, const std::string& key);
std::vector<std::string> SettingsValueNames(SettingsRoot root, const std::string& key);
std::vector<std::string> SettingsSubKeys(SettingsRoot root, const std::string& key);

}  // namespace qw::platform
