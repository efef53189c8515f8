#pragma once
// Settings values addressed by one full path: an optional computer part
// "\\name\", an optional root name ("HKEY_CURRENT_USER", any letter case), the
// key path and the value name, separated by "\". Without a root name the root
// is the current user, or the local machine when a computer part is given.
//
// The values live in the settings store (platform/settings_store.h). Another
// computer's settings cannot be reached from here: the connection to a named
// computer fails, so reads that connect give the default, writes that connect
// do nothing and sections that connect are empty.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace qw {

struct TRegPath {
  bool HasComputer = false;  // the path began with "\\"
  std::string Computer;      // the computer's name (empty: this one)
  bool HasRoot = false;      // the first component was a root name
  platform::SettingsRoot Root = platform::SettingsRoot::CurrentUser;
  std::string Key;   // key path between the root and the value name
  std::string Name;  // value name: the last component
};
TRegPath SplitRegPath(const std::string& Path);

// the value as text: strings unchanged, binary data as UTF-16 text with every
// NUL turned into CR LF; Default when the key or value is missing or the
// named computer cannot be reached
std::string RegReadString(const std::string& Path, const std::string& Default);
// a decimal or integer text, or 8 bytes of binary data (a little-endian
// Double); Default otherwise; creates the key; the computer part is ignored
double RegReadFloat(const std::string& Path, double Default);
// the value's text as a decimal integer; Default when missing or not one; the
// computer part is ignored
int32_t RegReadInteger(const std::string& Path, int32_t Default);

// writes return false when nothing could be written
bool RegWriteString(const std::string& Path, const std::string& Value);  // nothing on another computer
bool RegWriteBool(const std::string& Path, bool Value);                  // "1" or "0"
bool RegWriteFloat(const std::string& Path, double Value);               // 8-byte binary value
bool RegWriteInteger(const std::string& Path, int32_t Value);            // decimal text

// names of the values of the key that Path names without its last component
// (callers end the path with "\*"); empty when the key is missing or the
// named computer cannot be reached
std::vector<std::string> RegReadSection(const std::string& Path);

}  // namespace qw
