/*
 * Turns filter records into statements and back, with the kind names and message numbers held in
 * one table. ReadFilterParams takes one statement at a time and changes just the matching field,
 * so fields without a statement keep what the caller's record held. WriteFilterParams produces
 * lines that ReadFilterParams accepts once they are split into key and value.
 */
#include "results/filter_record.h"

#include <charconv>
#include <cmath>

#include "modeltext/statement_values.h"

namespace qw {

// the page default; an order of 0 would make the Butterworth kinds a no-op,
// so new pages start with the window's order
TFilterParam DefaultFilterParam{TFilterType::Low_Pass, 0.0, 20.0, TPassType::AbsoluteValue, 12, false};

namespace {

struct KindRow {
  const char* name;
  int32_t message;
};
// Indexed by the ordinal of TFilterType, so the rows must keep the order of the enum; a new kind
// needs its row and a larger FilterTypeCount.
constexpr KindRow kKinds[FilterTypeCount] = {
    {"low_pass", 29},       {"high_pass", 30},       {"band_stop", 31},       {"band_pass", 32},
    {"lowrectangular", 8},  {"low_butterworth", 815}, {"high_butterworth", 848},
};

// Six significant digits with a point in any locale: 20.0 gives "20", 0.1234567 gives "0.123457".
// Infinity and NaN are written as 0.
std::string General6(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

}  // namespace

const char* FilterTypeName(TFilterType t) {
  const auto i = static_cast<int32_t>(t);
  return i >= 0 && i < FilterTypeCount ? kKinds[i].name : kKinds[0].name;
}

int32_t FilterTypeMessage(TFilterType t) {
  const auto i = static_cast<int32_t>(t);
  return i >= 0 && i < FilterTypeCount ? kKinds[i].message : kKinds[0].message;
}

TFilterType FilterTypeFromOrdinal(int32_t ordinal) {
  return ordinal >= 0 && ordinal < FilterTypeCount ? static_cast<TFilterType>(ordinal) : TFilterType::Low_Pass;
}

bool ReadFilterParams(TFilterParam& param, const std::string& key, const std::string& value, int32_t& errorCode) {
  if (key == "filtertype") {
    // Set first, so that a name not in the table falls back to Low_Pass without an error. Names
    // are compared exactly, in lower case.
    param.FilterType = TFilterType::Low_Pass;
    for (int32_t i = 0; i < FilterTypeCount; ++i)
      if (value == kKinds[i].name) param.FilterType = static_cast<TFilterType>(i);
  } else if (key == "filter20hz") {
    param.Filter20Hz = value == "true";
  } else if (key == "lowfreq") {
    param.LowFreq = StrToFloatValue(value, errorCode);
  } else if (key == "highfreq") {
    param.HighFreq = StrToFloatValue(value, errorCode);
  } else if (key == "passtype") {
    param.PassType = value == "fractionvalue" ? TPassType::FractionValue : TPassType::AbsoluteValue;
  } else if (key == "filterorder") {
    param.FilterOrder = StrToIntValue(value, errorCode);
  } else {
    return false;
  }
  return true;
}

void WriteFilterParams(const TFilterParam& param, std::vector<std::string>& lines) {
  lines.push_back(std::string("  filtertype=") + FilterTypeName(param.FilterType) + ";");
  lines.push_back("  lowfreq=" + General6(param.LowFreq) + ";");
  lines.push_back("  highfreq=" + General6(param.HighFreq) + ";");
  lines.push_back(std::string("  passtype=") +
                  (param.PassType == TPassType::FractionValue ? "fractionvalue" : "absolutevalue") + ";");
  lines.push_back("  filterorder=" + std::to_string(param.FilterOrder) + ";");
}

// Compares exactly, without tolerance. Filter20Hz counts although it is not written, and
// frequencies are written rounded, so a record read back can differ from the one saved.
bool FilterParamsEqual(const TFilterParam& a, const TFilterParam& b) {
  return a.FilterType == b.FilterType && a.LowFreq == b.LowFreq && a.HighFreq == b.HighFreq &&
         a.PassType == b.PassType && a.FilterOrder == b.FilterOrder && a.Filter20Hz == b.Filter20Hz;
}

}  // namespace qw
