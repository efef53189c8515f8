/*
 * Smooths or band-limits a sampled curve in place. FilterValues derives one sample spacing from
 * the abscissa, converts the cut-offs to absolute frequencies and passes the values to one of four
 * routes: a moving average, a low-pass or a high-pass recursive cascade, or a spectrum filter that
 * zeroes bins between a forward and an inverse FFT. The recursive routes take their coefficients
 * from separate functions, which expect cut-offs already limited by their callers. The remaining
 * functions keep the default settings in the registry and in DefaultFilterParam, which
 * WriteFilterDefaults updates together.
 */
#include "results/graphs/curve_filter.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "foundation/registry_paths.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// centred moving average of W samples taken from the unfiltered values; near
// the ends the divisor is the number of samples that exist
void MovingAverage(TSingleArray& Y, double width, double dt) {
  const auto N = static_cast<int64_t>(Y.size());
  const double w = std::nearbyint(width / dt);
  // The width becomes a whole number of samples: 0.5 at a spacing of 0.1 gives 5.
  if (!(w >= 1.0)) return;  // NaN, zero or negative width: nothing to average
  // Capping at 2N + 1 keeps the conversion to an integer in range and changes no result, since
  // half of it already reaches across the whole curve. An even count is raised by one so that the
  // window has a centre: 4 becomes 5.
  int64_t W = w > static_cast<double>(2 * N + 1) ? 2 * N + 1 : static_cast<int64_t>(w);
  if (W % 2 == 0) ++W;
  const int64_t h = W / 2;
  // Y is overwritten while later windows still need the original values.
  const TSingleArray src = Y;
  // running sum over the window clipped to 0 .. N-1
  double sum = 0.0;
  for (int64_t j = 0; j <= h && j < N; ++j) sum += src[j];
  for (int64_t i = 0; i < N; ++i) {
    const int64_t lo = i - h < 0 ? 0 : i - h;
    const int64_t hi = i + h > N - 1 ? N - 1 : i + h;
    Y[i] = static_cast<float>(sum / static_cast<double>(hi - lo + 1));
    // Moves the window one sample on. For 1, 2, 3, 4 and W = 3 the sum starts at 3 and gives 3/2 =
    // 1.5; adding 3 gives 6/3 = 2; adding 4 and dropping 1 gives 9/3 = 3; dropping 2 gives 7/2 =
    // 3.5.
    if (i + h + 1 < N) sum += src[i + h + 1];
    if (i - h >= 0) sum -= src[i - h];
  }
}

void LowSections(TSingleArray& Y, int32_t order, double dt, double fc) {
  if (order <= 0) return;  // no section
  // a cut-off at or below 0 lets nothing through, as the spectrum low pass;
  // above the Nyquist frequency sin(pi fc dt) would fold the cut-off back
  // into the band, so the highest cut-off the samples have is taken
  if (!(fc > 0.0)) {
    for (auto& yi : Y) yi = 0.0f;
    return;
  }
  if (fc * dt > 0.5) fc = 0.5 / dt;
  std::vector<double> A, B;
  double G = 1.0;
  ButterworthCoefficients(order, dt, fc, A, B, G);
  const size_t NS = A.size();
  if (NS == 0) return;
  // Each history starts at the first value and not at 0, so the output does not have to climb from
  // zero at the start of the curve. Y must not be empty, which FilterValues ensures.
  std::vector<double> W1(NS, Y[0]), W2(NS, Y[0]);
  for (auto& yi : Y) {
    for (size_t k = 0; k < NS; ++k) {
      const double y = G * yi - A[k] * W1[k] - B[k] * W2[k];
      yi = static_cast<float>(y);
      W2[k] = W1[k];
      // yi is both this section's remembered output and the input of the next section.
      W1[k] = yi;
    }
  }
}

// the cascade starts in the steady state of a constant first value: the
// first section has seen Y[0] forever, and a high-pass answers that with 0
void HighSections(TSingleArray& Y, int32_t order, double dt, double fc) {
  if (order <= 0 || !(fc > 0.0)) return;  // no section, or a cut-off at 0: all passes
  if (!(fc * dt < 0.5)) {    // at or above the Nyquist frequency nothing passes
    for (auto& yi : Y) yi = 0.0f;
    return;
  }
  const auto sec = HighButterworthSections(order, dt, fc);
  if (sec.empty()) return;
  struct State {
    double x1, x2, y1, y2;
  };
  std::vector<State> st(sec.size(), State{0, 0, 0, 0});
  st[0].x1 = st[0].x2 = Y[0];
  for (auto& yi : Y) {
    double x = yi;
    for (size_t k = 0; k < sec.size(); ++k) {
      const auto& s = sec[k];
      auto& z = st[k];
      const double y = s.b0 * x + s.b1 * z.x1 + s.b2 * z.x2 - s.a1 * z.y1 - s.a2 * z.y2;
      z.x2 = z.x1;
      z.x1 = x;
      z.y2 = z.y1;
      z.y1 = y;
      // The sections run in series: the output of one is the input of the next within the same
      // sample.
      x = y;
    }
    yi = static_cast<float>(x);
  }
}

// Bins outside the wanted band are set to zero and the rest keep their amplitude and phase. The
// inverse may be longer than Y because of the padding; only the first Y.size() values are taken
// back.
void SpectrumFilter(TSingleArray& Y, TFilterType kind, double fL, double fH, double dt) {
  std::vector<std::complex<double>> S, R;
  ForwardFFT(Y, S);
  const auto M = static_cast<int64_t>(S.size());
  if (kind == TFilterType::High_Pass) fH = 1.0 / (2.0 * dt);
  if (kind == TFilterType::Low_Pass) fL = 0.0;
  for (int64_t k = 0; k < M; ++k) {
    // The upper half of the bins mirrors the lower. With M = 8 and dt = 0.1, bins 1 and 7 both get
    // 1.25, so such pairs are kept or dropped together and the inverse stays real. The tolerances
    // in the tests below keep a bin lying exactly on a band edge despite rounding.
    const double f = (k <= M / 2 ? static_cast<double>(k) : static_cast<double>(M - k)) / (static_cast<double>(M) * dt);
    // quotients as the masked floating-point rules give them: f/0 is
    // infinite, 0/0 NaN, and every comparison with NaN is false
    const double rL = f / fL;
    const double rH = f / fH;
    bool drop;
    if (kind == TFilterType::Band_Stop)
      drop = !(rL <= 1.000001) && rH < 0.999999;
    else
      drop = rL < 0.999999 || !(rH <= 1.000001);
    if (drop) S[k] = 0.0;
  }
  InverseFFT(S, R);
  for (size_t i = 0; i < Y.size(); ++i) Y[i] = static_cast<float>(R[i].real());
}

// Fills rev with each index's p bits in reverse order: for p = 3, 1 (001) maps to 4 (100) and 3
// (011) to 6 (110).
void BitReverse(int32_t p, std::vector<int64_t>& rev) {
  const int64_t M = int64_t{1} << p;
  rev.assign(static_cast<size_t>(M), 0);
  for (int64_t j = 0; j < M; ++j) {
    int64_t r = 0;
    for (int32_t b = 0; b < p; ++b)
      if (j & (int64_t{1} << b)) r |= int64_t{1} << (p - 1 - b);
    rev[j] = r;
  }
}

// Combines bit-reversed input in place, doubling the block length each pass: for M = 8 the lengths
// are 1, 2 and 4. M must be a power of two, or len would step past it and the loop would not end.
// A sign of -1 gives the forward transform and +1 the inverse, without scaling.
void Butterflies(std::vector<std::complex<double>>& S, double sign) {
  const auto M = static_cast<int64_t>(S.size());
  if (M <= 1) return;
  int64_t len = 1, half = M / 2;
  do {
    for (int64_t g = 0; g < half; ++g)
      for (int64_t j = 0; j < len; ++j) {
        const int64_t a = 2 * g * len + j, b = a + len;
        // As half * len stays M / 2, this angle equals pi * j / len.
        const double angle = std::numbers::pi * static_cast<double>(2 * half * j) / static_cast<double>(M);
        const std::complex<double> t = S[b] * std::complex<double>(std::cos(angle), sign * std::sin(angle));
        S[b] = S[a] - t;
        S[a] = S[a] + t;
      }
    len *= 2;
    half /= 2;
  } while (len != M);
}

int32_t PowerOfTwoAtLeast(size_t N) {
  int32_t p = 0;
  while ((size_t{1} << p) < N) ++p;
  return p;
}

}  // namespace

const char* const kFilterSettingsKey = "\\Software\\Quillwave Software\\QW\\QWBrio7.0\\Statistics\\";

TFilterParam ReadWindowFilterDefaults() {
  const std::string k = kFilterSettingsKey;
  TFilterParam p;
  p.FilterType = FilterTypeFromOrdinal(RegReadInteger(k + "FilterType", 0));
  // Any stored number other than 0 means absolute frequencies.
  p.PassType = RegReadInteger(k + "PassType", 1) == 0 ? TPassType::FractionValue : TPassType::AbsoluteValue;
  p.LowFreq = RegReadFloat(k + "LowFreq", 0.0);
  p.HighFreq = RegReadFloat(k + "HighFreq", 10.0);
  p.FilterOrder = RegReadInteger(k + "FilterOrder", 12);
  p.Filter20Hz = true;
  return p;
}

void WriteFilterDefaults(const TFilterParam& param, bool withFilter20Hz) {
  const std::string k = kFilterSettingsKey;
  RegWriteInteger(k + "FilterType", static_cast<int32_t>(param.FilterType));
  RegWriteInteger(k + "PassType", param.PassType == TPassType::AbsoluteValue ? 1 : 0);
  RegWriteFloat(k + "LowFreq", param.LowFreq);
  RegWriteFloat(k + "HighFreq", param.HighFreq);
  RegWriteInteger(k + "FilterOrder", param.FilterOrder);
  // Saved before the whole structure is overwritten, so that without withFilter20Hz neither the
  // registry nor the value in memory changes for this setting.
  const bool keep20 = DefaultFilterParam.Filter20Hz;
  DefaultFilterParam = param;
  if (withFilter20Hz)
    RegWriteBool(k + "Filter20HZ", param.Filter20Hz);
  else
    DefaultFilterParam.Filter20Hz = keep20;
}

bool BandIsUpsideDown(TFilterType kind, double lowFreq, double highFreq) {
  return (kind == TFilterType::Band_Stop || kind == TFilterType::Band_Pass) && highFreq < lowFreq;
}

// Gives one A, B pair per section for the recursion y = G x - A y1 - B y2. An odd order adds a
// first-order section with B = 0, so order 5 yields three. fc must be above 0: otherwise r is 0
// and the division by it fails. LowSections rejects such cut-offs beforehand.
void ButterworthCoefficients(int32_t order, double dt, double fc, std::vector<double>& A, std::vector<double>& B,
                             double& G) {
  A.clear();
  B.clear();
  G = 1.0;
  if (order <= 0) return;
  const double s = std::sin(std::numbers::pi * fc * dt);
  double G0 = 1.0;
  const int32_t NS2 = order / 2;
  const double d = std::numbers::pi / order, t0 = d / 2;
  for (int32_t k = 1; k <= NS2; ++k) {
    const double c = std::sin((k - 1) * d + t0) * s;
    const double q = 1 - s * s;
    const double r = (std::sqrt(q * q + 4 * c * c) - q) / 2;
    const double u = std::sqrt(r + 1) + std::sqrt(r);
    const double a = (2 * c * c / r - 1) * 2 / (u * u);
    const double b = -1 / (u * u * u * u);
    G0 *= 1 - a - b;
    A.push_back(-a);
    B.push_back(-b);
  }
  if (order % 2 == 1) {
    // For s = 0.75 the root is 1.25, so a1 = 1.125 + 1 - 1.875 = 0.25; with order 1 the gain is
    // then 0.75.
    const double a1 = 2 * s * s + 1 - 2 * s * std::sqrt(s * s + 1);
    A.push_back(-a1);
    B.push_back(0.0);
    G0 *= 1 - a1;
  }
  // G is applied once in every section, so the root over the number of sections makes the product
  // equal G0. A constant curve then passes with gain 1.
  G = std::pow(G0, 1.0 / static_cast<double>(A.size()));
}

// In each section the b coefficients sum to 0, which removes a constant, while the gain at the
// Nyquist frequency is 1. For order 2 and a cut-off at a quarter of the sampling rate, W = 1 and
// a0 = 3.414, giving b0 = 0.293, b1 = -0.586, a1 = 0 and a2 = 0.172. fc * dt must stay below 0.5,
// where the tangent has its pole.
std::vector<TFilterSection> HighButterworthSections(int32_t order, double dt, double fc) {
  std::vector<TFilterSection> sec;
  if (order <= 0) return sec;
  // pre-warped analog cut-off of the bilinear map s = (1 - 1/z) / (1 + 1/z)
  const double W = std::tan(std::numbers::pi * fc * dt);
  for (int32_t k = 1; k <= order / 2; ++k) {
    // pole pair of the analog prototype: s^2 / (s^2 + 2 zeta W s + W^2)
    const double zeta = std::sin((2 * k - 1) * std::numbers::pi / (2.0 * order));
    const double a0 = 1 + 2 * zeta * W + W * W;
    TFilterSection s;
    s.b0 = 1 / a0;
    s.b1 = -2 / a0;
    s.b2 = 1 / a0;
    s.a1 = (2 * W * W - 2) / a0;
    s.a2 = (1 - 2 * zeta * W + W * W) / a0;
    sec.push_back(s);
  }
  if (order % 2 == 1) {
    // s / (s + W)
    TFilterSection s;
    s.b0 = 1 / (1 + W);
    s.b1 = -1 / (1 + W);
    s.a1 = (W - 1) / (1 + W);
    sec.push_back(s);
  }
  return sec;
}

void ForwardFFT(const TSingleArray& Y, std::vector<std::complex<double>>& S) {
  S.clear();
  const size_t N = Y.size();
  if (N == 0) return;
  const int32_t p = PowerOfTwoAtLeast(N);
  std::vector<int64_t> rev;
  BitReverse(p, rev);
  double sum = 0.0;
  for (float v : Y) sum += v;
  const auto mean = static_cast<float>(sum / static_cast<double>(N));
  S.resize(rev.size());
  // Places past the end of the curve are filled with its mean: 5 values become 8, three of them
  // the mean. Zeros would add a step to a curve lying far from zero.
  for (size_t j = 0; j < rev.size(); ++j)
    S[j] = {static_cast<size_t>(rev[j]) <= N - 1 ? static_cast<double>(Y[static_cast<size_t>(rev[j])]) : mean, 0.0};
  Butterflies(S, -1.0);
}

// The size of S must be a power of two, as ForwardFFT makes it. R must be another vector, because
// it is cleared before S is read. Dividing by M here makes the two transforms undo each other.
void InverseFFT(const std::vector<std::complex<double>>& S, std::vector<std::complex<double>>& R) {
  R.clear();
  const size_t M = S.size();
  if (M == 0) return;
  const int32_t p = PowerOfTwoAtLeast(M);
  std::vector<int64_t> rev;
  BitReverse(p, rev);
  R.resize(M);
  for (size_t j = 0; j < M; ++j) R[j] = S[static_cast<size_t>(rev[j])] / static_cast<double>(M);
  Butterflies(R, +1.0);
}

void FilterValues(const TSingleArray& X, TSingleArray& Y, const TFilterParam& param) {
  const size_t N = X.size();
  // one value has no spacing; arrays of unequal length are not a curve
  if (N < 2 || Y.size() != N) return;
  // The mean spacing stands for all samples, so the points are treated as evenly spaced. For 101
  // points from 0 to 10, dt is 0.1 and the Nyquist frequency 5; a fraction of 0.4 then means a
  // cut-off of 2.
  const double dt = (static_cast<double>(X[N - 1]) - X[0]) / static_cast<double>(N - 1);
  if (!(std::isfinite(dt) && dt > 0.0)) return;
  const double fN = 1.0 / (2.0 * dt);
  const bool abs = param.PassType == TPassType::AbsoluteValue;
  switch (param.FilterType) {
    case TFilterType::LowRectangular:
      // HighFreq serves here as the window width in units of X, whatever the pass type.
      MovingAverage(Y, param.HighFreq, dt);
      break;
    case TFilterType::Low_Butterworth:
      LowSections(Y, param.FilterOrder, dt, abs ? param.HighFreq : param.HighFreq * fN);
      break;
    case TFilterType::High_Butterworth:
      HighSections(Y, param.FilterOrder, dt, abs ? param.LowFreq : param.LowFreq * fN);
      break;
    default: {
      const double fL = abs ? param.LowFreq : param.LowFreq * fN;
      const double fH = abs ? param.HighFreq : param.HighFreq * fN;
      SpectrumFilter(Y, param.FilterType, fL, fH, dt);
    }
  }
}

}  // namespace qw
