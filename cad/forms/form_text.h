#pragma once
// Small helpers of the import windows: texts for Qt, unquoted names, whole files.
#include <QString>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/messages.h"
#include "foundation/text_utils.h"

namespace qw::cadforms {

inline QString QStr(const std::string& s) { return QString::fromStdString(s); }
inline QString ResQ(int32_t id) { return QString::fromStdString(GetResText(id)); }
// trimmed, one leading and one trailing double quote removed
inline std::string Unquoted(const std::string& v) {
  std::string t = Trim(v);
  if (!t.empty() && t.front() == '"') t.erase(0, 1);
  if (!t.empty() && t.back() == '"') t.pop_back();
  return t;
}
inline bool ReadWhole(const std::string& f, std::string& text) {
  std::ifstream in(f, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

}  // namespace qw::cadforms
