// The text tools of expressions: renaming, name lists, powers, signs, sums
// and products, brackets and white space, each on the input.
#include <string>
#include <vector>

#include "foundation/qw_exception.h"
#include "modeltext/expressions/expression_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string text = qw::fuzz::AsText(data, size);
  const int32_t n = static_cast<int32_t>(text.size());
  std::string s, r;

  // a tool that reaches its bound on work or size refuses with EQWError
  auto bounded = [](auto&& f) {
    try {
      f();
    } catch (const qw::EQWError&) {
    }
  };
  s = text;
  bounded([&] {
    qw::ScanExpressionIdents(
        s, [](std::string& token, qw::TQWCustomObject*) { token += "_"; },
        [](std::string& name, std::string& args) { args = "(" + args + ")"; }, nullptr);
  });
  s = text;
  bounded([&] { qw::ReplaceSymbol("x", "longer_name", s); });
  qw::ExpressionContainsName(text, "x");
  std::vector<std::string> names;
  qw::AddExpressionNames(text, names);
  bounded([&] { qw::ReplacePowerOperators(text, "power", r); });
  bounded([&] { qw::NormalizePowerText(text, r); });
  s = text;
  qw::SimplifySigns(s);

  std::vector<std::string> plus, minus;
  qw::SplitSumTerms(text, plus, minus);
  qw::SplitProductFactors(text, plus, minus);
  std::string base, exponent;
  qw::SplitPower(text, base, exponent);
  try {
    qw::SimplifySumText(text, r);
  } catch (const qw::EQWError&) {
  }

  // the position tools at every position of a short text
  const int32_t last = n < 64 ? n + 1 : 64;
  std::vector<std::string> args;
  for (int32_t pos = 1; pos <= last; ++pos) {
    qw::ParseArgumentList(text, pos, &args);
    try {
      qw::ScanNumber(text, pos, nullptr);
      double v = 0;
      qw::ScanNumber(text, pos, &v);
    } catch (const qw::EQWError&) {
    }
    qw::SkipWhite(text, pos);
    qw::SkipSquareBrackets(text, pos);
    qw::FindOpeningBracket(text, pos);
    qw::ExtractBracketText(text, pos);
    qw::SplitPowerArguments(text, pos, base, exponent);
  }

  s = text;
  qw::RemoveWhiteSpace(s);
  qw::CompactLowerText(text, r);
  s = text;
  qw::PrepareFormulaText(s);
  std::vector<int32_t> quotes;
  qw::QuotePositions(text, quotes);
  return 0;
}
