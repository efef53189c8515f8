#pragma once
// Frequency filters of curves: the parameter record with its statements, a
// centred moving average, recursive Butterworth sections and ideal bands cut
// out of a radix-2 spectrum.
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"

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

// the filter values of the sub-key "Statistics" of the program key
extern const char* const kFilterSettingsKey;
// the filtering window's start values: the five stored values with the
// defaults low pass, hertz, 0, 10 and order 12; Filter20Hz is True
TFilterParam ReadWindowFilterDefaults();
// stores the five values (and, withFilter20Hz, the 20 Hz switch) as the
// defaults, and copies them into DefaultFilterParam
void WriteFilterDefaults(const TFilterParam& param, bool withFilter20Hz);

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
// a band filter whose upper frequency lies below its lower one (message 28)
bool BandIsUpsideDown(TFilterType kind, double lowFreq, double highFreq);

// filters Y in place over the abscissa X (both of the same length; nothing
// happens when they differ or hold fewer than two values)
void FilterValues(const TSingleArray& X, TSingleArray& Y, const TFilterParam& param);

// all-pole low-pass sections y = G x + a y1 + b y2 (stored as A = -a,
// B = -b), cut-off fc at the sample spacing dt; an odd order ends with a
// first-order section (B = 0)
void ButterworthCoefficients(int32_t order, double dt, double fc, std::vector<double>& A, std::vector<double>& B,
                             double& G);

// one second-order (or, with b2 = a2 = 0, first-order) section of a
// recursive filter: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2
struct TFilterSection {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
// high-pass Butterworth of the given order and cut-off fc by the bilinear
// transform: zero gain at frequency 0, one at the Nyquist frequency, half
// power at fc
std::vector<TFilterSection> HighButterworthSections(int32_t order, double dt, double fc);

// the spectrum of Y, extended to the next power of two with the mean of Y
void ForwardFFT(const TSingleArray& Y, std::vector<std::complex<double>>& S);
// the inverse transform, scaled by 1/length (the length a power of two)
void InverseFFT(const std::vector<std::complex<double>>& S, std::vector<std::complex<double>>& R);

}  // namespace qw
