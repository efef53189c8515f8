// Statement values: every reader on the input, and a number that reads is
// written and read back.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "modeltext/statement_values.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string text = qw::fuzz::AsText(data, size);
  int32_t error = 0;
  const double x = qw::StrToFloatValue(text, error);
  if (error == 0) {
    // the writer's form of a value reads again without error
    std::vector<std::string> lines{""};
    qw::WriteFloatParam(lines, "x", x);
    const std::string& l = lines.back();
    const size_t eq = l.find('='), semi = l.rfind(';');
    if (eq == std::string::npos || semi == std::string::npos || semi < eq) std::abort();
    int32_t again = 0;
    qw::StrToFloatValue(l.substr(eq + 1, semi - eq - 1), again);
    if (again != 0) std::abort();
  }
  error = 0;
  qw::StrToIntValue(text, error);
  qw::HexStrToIntValue(text, error);
  qw::StrToBoolValue(text, error);
  std::string unquoted;
  qw::UnquoteValue(text, unquoted);
  qw::SplitBraceList(text);
  std::string braces = text;
  qw::RemoveBraces(braces);
  std::vector<std::string> lines = qw::fuzz::SplitLines(text);
  qw::PrefixLines(lines, "  ", static_cast<int32_t>(size % 5));
  return 0;
}
