#pragma once
// Captures the log lines of the message sink while it lives.
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"

namespace qw::test {

struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    foundation::Services().MessageLog = [this](const std::string& l) { lines.push_back(l); };
  }
  ~LogCapture() { foundation::Services().MessageLog = nullptr; }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  bool Has(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace qw::test
