#pragma once
// The filter record of a variable-list page and of a graph window's curves:
// its kinds, its statements in the list and window files, and the process's
// default record that new pages start with.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

enum class TFilterType : int32_t {
  Low_Pass = 0,
  High_Pass = 1,
  Band_Stop = 2,
  Band_Pass = 3,
  LowRectangular = 4,
  Low_Butterworth = 5,
  High_Butterworth = 6,
};
constexpr int32_t FilterTypeCount = 7;

enum class TPassType : int32_t { FractionValue = 0, AbsoluteValue = 1 };

struct TFilterParam {
  TFilterType FilterType = TFilterType::Low_Pass;
  double LowFreq = 0.0;
  double HighFreq = 10.0;
  TPassType PassType = TPassType::AbsoluteValue;
  int32_t FilterOrder = 12;
  bool Filter20Hz = true;
};

// the default filter of new variable-list pages (filled from the settings)
extern TFilterParam DefaultFilterParam;

// the statement name of a kind ("low_pass", ...) and the numbered message
// that names it in the dialogs
const char* FilterTypeName(TFilterType t);
int32_t FilterTypeMessage(TFilterType t);
// a stored ordinal as a kind; out of range gives Low_Pass
TFilterType FilterTypeFromOrdinal(int32_t ordinal);

// one statement of a filter record; false (record unchanged) for a key that
// is not a filter key; a bad number sets errorCode
bool ReadFilterParams(TFilterParam& param, const std::string& key, const std::string& value, int32_t& errorCode);
// appends the five filter statements (Filter20Hz is not written)
void WriteFilterParams(const TFilterParam& param, std::vector<std::string>& lines);
bool FilterParamsEqual(const TFilterParam& a, const TFilterParam& b);

}  // namespace qw
