#pragma once
// Small helpers of the input windows: text conversion at the Qt border, the
// message texts, and a flag raised for the length of a block.
#include <QString>

#include <cstdint>
#include <string>

#include "foundation/messages.h"

namespace qw::forms {

inline QString QStr(const std::string& s) { return QString::fromStdString(s); }
inline QString ResQ(int32_t id) { return QString::fromStdString(GetResText(id)); }

struct TFlagGuard {
  bool& flag;
  bool old;
  explicit TFlagGuard(bool& f) : flag(f), old(f) { flag = true; }
  ~TFlagGuard() { flag = old; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;
};

}  // namespace qw::forms
