#pragma once
// Frequency filters of curves (their record: results/filter_record.h): a
// centred moving average, recursive Butterworth sections and ideal bands cut
// out of a radix-2 spectrum.
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"
#include "results/filter_record.h"

namespace qw {

// the filter values of the sub-key "Statistics" of the program key
extern const char* const kFilterSettingsKey;
// the filtering window's start values: the five stored values with the
// defaults low pass, hertz, 0, 10 and order 12; Filter20Hz is True
TFilterParam ReadWindowFilterDefaults();
// stores the five values (and, withFilter20Hz, the 20 Hz switch) as the
// defaults, and copies them into DefaultFilterParam
void WriteFilterDefaults(const TFilterParam& param, bool withFilter20Hz);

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
