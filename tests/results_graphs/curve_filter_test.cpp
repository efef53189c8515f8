// Curve filters against independent oracles: a naive DFT for the spectrum
// bands, the analytic magnitude responses of the recursive filters for the
// steady-state amplitude of sines, and a direct centred average.
#include <cmath>
#include <complex>
#include <numbers>

#include <gtest/gtest.h>

#include "foundation/registry_paths.h"
#include "results/graphs/curve_filter.h"

namespace qw {
namespace {

using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;

struct Curve {
  TSingleArray X, Y;
};

// sum of sines a_i sin(2 pi f_i t) sampled at t = x0 + i dt
Curve Sines(size_t N, double dt, std::vector<std::pair<double, double>> parts, double offset = 0.0, double x0 = 0.0) {
  Curve c;
  for (size_t i = 0; i < N; ++i) {
    const double t = x0 + static_cast<double>(i) * dt;
    double y = offset;
    for (auto [a, f] : parts) y += a * std::sin(2 * pi * f * static_cast<double>(i) * dt);
    c.X.push_back(static_cast<float>(t));
    c.Y.push_back(static_cast<float>(y));
  }
  return c;
}

TFilterParam Param(TFilterType t, double lo, double hi, TPassType p = TPassType::AbsoluteValue, int32_t order = 12) {
  TFilterParam f;
  f.FilterType = t;
  f.LowFreq = lo;
  f.HighFreq = hi;
  f.PassType = p;
  f.FilterOrder = order;
  return f;
}

// amplitude of the component at f over the samples from `from` on (least
// squares against sin and cos on whole periods of the record tail)
double Amplitude(const TSingleArray& Y, double dt, double f, size_t from) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t i = from; i < Y.size(); ++i) {
    const double s = std::sin(2 * pi * f * static_cast<double>(i) * dt), c = std::cos(2 * pi * f * static_cast<double>(i) * dt);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += Y[i] * s;
    yc += Y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return std::hypot(a, b);
}

// the oracle of the spectrum filters: pad with the mean to a power of two,
// naive DFT, drop the bins outside the band, naive inverse
TSingleArray DftBand(const TSingleArray& Y, double dt, double fL, double fH, bool stop) {
  size_t M = 1;
  while (M < Y.size()) M *= 2;
  double mean = 0;
  for (float v : Y) mean += v;
  mean = static_cast<float>(mean / static_cast<double>(Y.size()));
  std::vector<double> y(M, mean);
  for (size_t i = 0; i < Y.size(); ++i) y[i] = Y[i];
  std::vector<cd> S(M);
  for (size_t k = 0; k < M; ++k)
    for (size_t n = 0; n < M; ++n) S[k] += y[n] * std::polar(1.0, -2 * pi * static_cast<double>(k * n % M) / static_cast<double>(M));
  for (size_t k = 0; k < M; ++k) {
    const double f = static_cast<double>(k <= M / 2 ? k : M - k) / (static_cast<double>(M) * dt);
    const bool inside = f >= fL * 0.999999 && f <= fH * 1.000001;
    const bool strictlyInside = f > fL * 1.000001 && f < fH * 0.999999;
    if (stop ? strictlyInside : !inside) S[k] = 0;
  }
  TSingleArray out(Y.size());
  for (size_t n = 0; n < Y.size(); ++n) {
    cd s = 0;
    for (size_t k = 0; k < M; ++k) s += S[k] * std::polar(1.0, 2 * pi * static_cast<double>(k * n % M) / static_cast<double>(M));
    out[n] = static_cast<float>(s.real() / static_cast<double>(M));
  }
  return out;
}

TEST(CurveFilterFFT, MatchesNaiveDftAndPadsWithTheMean) {
  for (size_t N : {1u, 2u, 64u, 65u, 100u}) {
    SCOPED_TRACE(N);
    TSingleArray Y;
    for (size_t i = 0; i < N; ++i) Y.push_back(static_cast<float>(std::cos(0.3 * static_cast<double>(i)) + 0.01 * static_cast<double>(i)));
    std::vector<cd> S, R;
    ForwardFFT(Y, S);
    size_t M = 1;
    while (M < N) M *= 2;
    ASSERT_EQ(S.size(), M);
    double mean = 0;
    for (float v : Y) mean += v;
    mean = static_cast<float>(mean / static_cast<double>(N));
    for (size_t k = 0; k < M; ++k) {
      cd ref = 0;
      for (size_t n = 0; n < M; ++n)
        ref += (n < N ? Y[n] : mean) * std::polar(1.0, -2 * pi * static_cast<double>(k * n % M) / static_cast<double>(M));
      EXPECT_NEAR(std::abs(S[k] - ref), 0.0, 1e-9) << k;
    }
    InverseFFT(S, R);
    for (size_t n = 0; n < N; ++n) EXPECT_NEAR(R[n].real(), Y[n], 1e-6);
  }
}

// sines on exact bins of 128 samples at 0.01 (bin spacing 0.78125 Hz):
// 3.90625 Hz (bin 5), 15.625 Hz (bin 20), 31.25 Hz (bin 40)
TEST(CurveFilterSpectrum, BandsKeepAndRemoveTheRightSines) {
  const double dt = 0.01, f1 = 5 / 1.28, f2 = 20 / 1.28, f3 = 40 / 1.28;
  struct Case {
    const char* what;
    TFilterParam p;
    double keep1, keep2, keep3;
  } cases[] = {
      {"low pass 10 Hz", Param(TFilterType::Low_Pass, 99, 10), 1, 0, 0},
      {"low pass 0.2 of Nyquist", Param(TFilterType::Low_Pass, 0, 0.2, TPassType::FractionValue), 1, 0, 0},
      {"high pass 10 Hz", Param(TFilterType::High_Pass, 10, -1), 0, 1, 1},
      {"band pass 10..20 Hz", Param(TFilterType::Band_Pass, 10, 20), 0, 1, 0},
      {"band pass 0.2..0.4", Param(TFilterType::Band_Pass, 0.2, 0.4, TPassType::FractionValue), 0, 1, 0},
      {"band stop 10..20 Hz", Param(TFilterType::Band_Stop, 10, 20), 1, 0, 1},
  };
  const Curve in = Sines(128, dt, {{1.0, f1}, {0.5, f2}, {0.25, f3}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSingleArray Y = in.Y;
    FilterValues(in.X, Y, c.p);
    const Curve want = Sines(128, dt, {{c.keep1, f1}, {0.5 * c.keep2, f2}, {0.25 * c.keep3, f3}});
    for (size_t i = 0; i < Y.size(); ++i) ASSERT_NEAR(Y[i], want.Y[i], 2e-5) << i;
  }
}

TEST(CurveFilterSpectrum, PaddedCurveMatchesTheDftOracle) {
  // 100 samples pad to 128; the low pass at 10 Hz keeps bins up to 12
  const Curve in = Sines(100, 0.01, {{1.0, 3.0}, {0.7, 17.0}}, 0.4);
  struct Case {
    TFilterParam p;
    double fL, fH;
    bool stop;
  } cases[] = {
      {Param(TFilterType::Low_Pass, 5, 10), 0, 10, false},
      {Param(TFilterType::High_Pass, 8, 0), 8, 50, false},
      {Param(TFilterType::Band_Pass, 0, 9.375), 0, 9.375, false},  // the edge bin 12 stays
      {Param(TFilterType::Band_Stop, 2, 20), 2, 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.p.FilterType));
    TSingleArray Y = in.Y;
    FilterValues(in.X, Y, c.p);
    const TSingleArray want = DftBand(in.Y, 0.01, c.fL, c.fH, c.stop);
    for (size_t i = 0; i < Y.size(); ++i) ASSERT_NEAR(Y[i], want[i], 2e-5) << i;
  }
}

TEST(CurveFilterSpectrum, DegenerateCurvesAndBands) {
  // a low pass at 0 removes the bin at frequency 0 too
  Curve c = Sines(50, 0.02, {{1.0, 2.0}}, 3.0);
  FilterValues(c.X, c.Y, Param(TFilterType::Low_Pass, 0, 0));
  for (float v : c.Y) EXPECT_NEAR(v, 0.0, 1e-6);
  // a constant stays constant
  TSingleArray X{0, 1, 2, 3, 4}, Y(5, 2.5f);
  FilterValues(X, Y, Param(TFilterType::Low_Pass, 0, 0.1));
  for (float v : Y) EXPECT_NEAR(v, 2.5, 1e-6);
  // one value, unequal lengths and an abscissa without spacing change nothing
  for (auto [x, y] : {std::pair<TSingleArray, TSingleArray>{{1}, {7}},
                      {{0, 1, 2}, {1, 2}},
                      {{3, 3, 3}, {1, 2, 3}}}) {
    const TSingleArray before = y;
    for (int32_t k = 0; k < FilterTypeCount; ++k) {
      TSingleArray z = before;
      FilterValues(x, z, Param(static_cast<TFilterType>(k), 0.1, 0.3));
      EXPECT_EQ(z, before) << k;
    }
  }
}

// |H|^2 of the all-pole low pass: 1 / (1 + (sin(pi f dt) / sin(pi fc dt))^2n)
double LowGain(double f, double fc, double dt, int n) {
  return 1 / std::sqrt(1 + std::pow(std::sin(pi * f * dt) / std::sin(pi * fc * dt), 2 * n));
}
// |H|^2 of the bilinear high pass: 1 / (1 + (tan(pi fc dt) / tan(pi f dt))^2n)
double HighGain(double f, double fc, double dt, int n) {
  return 1 / std::sqrt(1 + std::pow(std::tan(pi * fc * dt) / std::tan(pi * f * dt), 2 * n));
}

TEST(CurveFilterButterworth, SinesComeOutWithTheAnalyticGain) {
  const double dt = 0.01;
  const std::vector<double> freqs{1.0, 4.0, 10.0, 17.0, 30.0};
  struct Case {
    TFilterType kind;
    int order;
    double fc;
    TPassType pass;
  } cases[] = {
      {TFilterType::Low_Butterworth, 1, 10, TPassType::AbsoluteValue},
      {TFilterType::Low_Butterworth, 2, 10, TPassType::AbsoluteValue},
      {TFilterType::Low_Butterworth, 4, 0.2, TPassType::FractionValue},
      {TFilterType::Low_Butterworth, 12, 10, TPassType::AbsoluteValue},
      {TFilterType::High_Butterworth, 1, 10, TPassType::AbsoluteValue},
      {TFilterType::High_Butterworth, 2, 10, TPassType::AbsoluteValue},
      {TFilterType::High_Butterworth, 5, 0.2, TPassType::FractionValue},
      {TFilterType::High_Butterworth, 12, 10, TPassType::AbsoluteValue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " order " << c.order);
    const double fc = c.pass == TPassType::FractionValue ? c.fc * 50 : c.fc;
    const bool low = c.kind == TFilterType::Low_Butterworth;
    for (double f : freqs) {
      SCOPED_TRACE(f);
      Curve s = Sines(6000, dt, {{1.0, f}});
      FilterValues(s.X, s.Y, Param(c.kind, c.fc, c.fc, c.pass, c.order));
      const double want = low ? LowGain(f, fc, dt, c.order) : HighGain(f, fc, dt, c.order);
      EXPECT_NEAR(Amplitude(s.Y, dt, f, 3000), want, 2e-4);
    }
  }
}

TEST(CurveFilterButterworth, ConstantCurves) {
  const double dt = 0.01;
  // the low pass returns to the constant after its transient
  Curve c = Sines(3000, dt, {}, 2.0);
  FilterValues(c.X, c.Y, Param(TFilterType::Low_Butterworth, 0, 10, TPassType::AbsoluteValue, 4));
  EXPECT_NEAR(c.Y.back(), 2.0, 1e-5);
  // the high pass removes a constant from the first sample on
  for (double fc : {1.0, 10.0}) {
    Curve h = Sines(3000, dt, {}, 2.0);
    FilterValues(h.X, h.Y, Param(TFilterType::High_Butterworth, fc, 0, TPassType::AbsoluteValue, 12));
    for (float v : h.Y) ASSERT_NEAR(v, 0.0, 1e-5) << fc;
  }
  // order 0 leaves the curve as it is
  Curve z = Sines(100, dt, {{1.0, 5.0}});
  const TSingleArray before = z.Y;
  FilterValues(z.X, z.Y, Param(TFilterType::Low_Butterworth, 0, 10, TPassType::AbsoluteValue, 0));
  EXPECT_EQ(z.Y, before);
}

TEST(CurveFilterButterworth, SectionLayout) {
  std::vector<double> A, B;
  double G = 0;
  ButterworthCoefficients(1, 0.01, 10, A, B, G);
  ASSERT_EQ(A.size(), 1u);
  EXPECT_EQ(B[0], 0.0);
  EXPECT_NEAR(G, 1 + A[0], 1e-15);  // a first-order section with unit gain at 0
  ButterworthCoefficients(4, 0.01, 10, A, B, G);
  ASSERT_EQ(A.size(), 2u);
  // the cascade's gain at frequency 0 is one
  EXPECT_NEAR(G * G / ((1 + A[0] + B[0]) * (1 + A[1] + B[1])), 1.0, 1e-12);
  EXPECT_EQ(HighButterworthSections(5, 0.01, 10).size(), 3u);
}

// the centred average of the unfiltered values, clipped at the ends
TSingleArray CentredAverage(const TSingleArray& Y, int W) {
  TSingleArray out(Y.size());
  const int n = static_cast<int>(Y.size()), h = W / 2;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    int m = 0;
    for (int j = i - h; j <= i + h; ++j)
      if (j >= 0 && j < n) s += Y[static_cast<size_t>(j)], ++m;
    out[static_cast<size_t>(i)] = static_cast<float>(s / m);
  }
  return out;
}

TEST(CurveFilterMovingAverage, CentredWindowOfTheWidth) {
  struct Case {
    const char* what;
    size_t N;
    double dt, x0, width;
    int W;
  } cases[] = {
      {"0.05 over 0.01: five samples", 100, 0.01, 0, 0.05, 5},
      {"0.04 over 0.01: four becomes five", 100, 0.01, 0, 0.04, 5},
      {"abscissa from 5 to 6", 101, 0.01, 5.0, 0.05, 5},
      {"wider than the curve", 7, 1.0, 0, 100.0, 15},
      {"narrower than a step", 20, 0.1, 0, 0.01, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Curve s = Sines(c.N, c.dt, {{1.0, 3.0}, {0.3, 21.0}}, 0.0, c.x0);
    for (size_t i = 0; i < c.N; ++i) s.Y[i] += static_cast<float>(0.5 * static_cast<double>(i) * c.dt);
    const TSingleArray want = CentredAverage(s.Y, c.W);
    FilterValues(s.X, s.Y, Param(TFilterType::LowRectangular, 0, c.width));
    for (size_t i = 0; i < c.N; ++i) ASSERT_NEAR(s.Y[i], want[i], 1e-6) << i;
  }
  // a ramp keeps its values inside; the first value divides by three
  TSingleArray X, Y;
  for (int i = 0; i < 20; ++i) X.push_back(static_cast<float>(i)), Y.push_back(static_cast<float>(2 * i));
  FilterValues(X, Y, Param(TFilterType::LowRectangular, 0, 5));
  EXPECT_FLOAT_EQ(Y[0], (0 + 2 + 4) / 3.0f);
  for (int i = 2; i < 18; ++i) EXPECT_FLOAT_EQ(Y[static_cast<size_t>(i)], static_cast<float>(2 * i)) << i;
}

TEST(CurveFilterStatements, ReadAndWrite) {
  struct Case {
    const char* key;
    const char* value;
    bool known;
    bool error;
  } cases[] = {
      {"filtertype", "band_pass", true, false},    {"filtertype", "nonsense", true, false},
      {"passtype", "fractionvalue", true, false}, {"passtype", "FRACTIONVALUE", true, false},
      {"lowfreq", "2.5", true, false},            {"highfreq", "1e-3", true, false},
      {"lowfreq", "abc", true, true},             {"filterorder", "7", true, false},
      {"filterorder", "7.5", true, true},         {"filter20hz", "false", true, false},
      {"FilterType", "low_pass", false, false},   {"cutoff", "3", false, false},
  };
  TFilterParam p;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
    TFilterParam before = p;
    int32_t err = 0;
    EXPECT_EQ(ReadFilterParams(p, c.key, c.value, err), c.known);
    EXPECT_EQ(err != 0, c.error);
    if (!c.known) {
      EXPECT_TRUE(FilterParamsEqual(p, before));
    }
    if (std::string(c.key) == "filtertype") {
      EXPECT_EQ(p.FilterType, std::string(c.value) == "band_pass" ? TFilterType::Band_Pass : TFilterType::Low_Pass);
    }
    if (std::string(c.key) == "passtype") {
      EXPECT_EQ(p.PassType, std::string(c.value) == "fractionvalue" ? TPassType::FractionValue : TPassType::AbsoluteValue);
    }
  }
  std::vector<std::string> lines;
  WriteFilterParams(TFilterParam{}, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"  filtertype=low_pass;", "  lowfreq=0;", "  highfreq=10;",
                                             "  passtype=absolutevalue;", "  filterorder=12;"}));
  // every kind and a fraction read back from what was written
  for (int32_t k = 0; k < FilterTypeCount; ++k) {
    TFilterParam w = Param(static_cast<TFilterType>(k), 0.125, 0.375, TPassType::FractionValue, 5), r;
    lines.clear();
    WriteFilterParams(w, lines);
    for (const auto& l : lines) {
      const auto eq = l.find('='), semi = l.find(';');
      int32_t err = 0;
      EXPECT_TRUE(ReadFilterParams(r, l.substr(2, eq - 2), l.substr(eq + 1, semi - eq - 1), err));
      EXPECT_EQ(err, 0);
    }
    EXPECT_TRUE(FilterParamsEqual(w, r)) << k;
  }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(CurveFilterDefaults, StoredDefaultsAndTheirFallbacks) {
  const std::string k = kFilterSettingsKey;
  for (const char* n : {"FilterType", "PassType", "LowFreq", "HighFreq", "FilterOrder", "Filter20HZ"})
    RegWriteString(k + n, "");  // unreadable values give the defaults
  TFilterParam d = ReadWindowFilterDefaults();
  EXPECT_TRUE(FilterParamsEqual(d, TFilterParam{TFilterType::Low_Pass, 0.0, 10.0, TPassType::AbsoluteValue, 12, true}));
  const TFilterParam before = DefaultFilterParam;
  TFilterParam w{TFilterType::Band_Stop, 1.5, 7.25, TPassType::FractionValue, 3, false};
  WriteFilterDefaults(w, false);
  EXPECT_EQ(DefaultFilterParam.Filter20Hz, before.Filter20Hz);  // kept without the switch
  d = ReadWindowFilterDefaults();
  w.Filter20Hz = true;  // the window starts with the switch on
  EXPECT_TRUE(FilterParamsEqual(d, w));
  w.Filter20Hz = false;
  WriteFilterDefaults(w, true);
  EXPECT_TRUE(FilterParamsEqual(DefaultFilterParam, w));
  // an ordinal out of range reads as the low pass
  RegWriteInteger(k + "FilterType", 9);
  EXPECT_EQ(ReadWindowFilterDefaults().FilterType, TFilterType::Low_Pass);
  DefaultFilterParam = before;
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// The high-pass Butterworth designed another way: the analog low-pass
// prototype's poles, the high-pass map s -> W/s with the cut-off pre-warped
// (W = tan(pi fc dt)), the bilinear map z = (1 + s) / (1 - s), the whole
// transfer function multiplied out into one polynomial pair with unit gain
// at the Nyquist frequency, applied in direct form from a state at rest.
std::vector<double> DirectFormHighPass(const std::vector<double>& x, int order, double fc, double dt) {
  const double W = std::tan(std::numbers::pi * fc * dt);
  std::vector<std::complex<double>> A{1.0}, B{1.0};
  std::complex<double> gain = 1.0;
  auto times = [](std::vector<std::complex<double>>& p, std::complex<double> root) {
    // p(z^-1) * (1 - root z^-1)
    p.push_back(0.0);
    for (size_t i = p.size() - 1; i > 0; --i) p[i] -= root * p[i - 1];
  };
  for (int k = 0; k < order; ++k) {
    const std::complex<double> pole = std::polar(1.0, std::numbers::pi * (2.0 * k + order + 1) / (2.0 * order));
    const std::complex<double> q = W / pole;
    const std::complex<double> z = (1.0 + q) / (1.0 - q);
    times(A, z);
    times(B, 1.0);
    gain *= (1.0 + z) / 2.0;
  }
  std::vector<double> y(x.size(), 0.0);
  for (size_t n = 0; n < x.size(); ++n) {
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < B.size() && i <= n; ++i) acc += gain * B[i] * x[n - i];
    for (size_t i = 1; i < A.size() && i <= n; ++i) acc -= A[i] * y[n - i];
    y[n] = acc.real();
  }
  return y;
}

TEST(CurveFilterButterworth, HighPassMatchesAnIndependentDesignSampleBySample) {
  // a sum of sines below and above the cut-off, starting at rest (the first value is 0)
  const Curve s = Sines(1500, 0.01, {{1.0, 1.0}, {0.5, 7.0}, {0.25, 31.0}});
  const double dt = (static_cast<double>(s.X.back()) - static_cast<double>(s.X.front())) / (s.X.size() - 1.0);
  std::vector<double> x(s.Y.begin(), s.Y.end());
  struct Case {
    int order;
    double fc;
    TPassType pass;
  } cases[] = {{1, 5, TPassType::AbsoluteValue}, {2, 5, TPassType::AbsoluteValue}, {4, 0.1, TPassType::FractionValue},
               {5, 12, TPassType::AbsoluteValue}, {8, 12, TPassType::AbsoluteValue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << " fc " << c.fc);
    const double fc = c.pass == TPassType::FractionValue ? c.fc / (2 * dt) : c.fc;
    const std::vector<double> want = DirectFormHighPass(x, c.order, fc, dt);
    TSingleArray y = s.Y;
    FilterValues(s.X, y, Param(TFilterType::High_Butterworth, c.fc, 0, c.pass, c.order));
    double worst = 0;
    for (size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::fabs(y[i] - want[i]));
    EXPECT_LT(worst, 2e-6);
    // what passes and what goes: 31 Hz stays, 1 Hz goes by the gain of the order
    EXPECT_NEAR(Amplitude(y, dt, 31.0, 700), 0.25 * HighGain(31.0, fc, dt, c.order), 1e-3);
    EXPECT_NEAR(Amplitude(y, dt, 1.0, 700), HighGain(1.0, fc, dt, c.order), 1e-3);
    EXPECT_LT(Amplitude(y, dt, 1.0, 700), 0.21);
  }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// The Butterworth designs written out another way, pole by pole. The low
// pass is all-pole: its squared gain 1 / (1 + (sin(w/2) / sin(wc/2))^2n) in z
// (sin^2(w/2) = -(z-1)^2 / 4z) has 2n denominator roots in pairs p, 1/p; the
// n inside the unit circle are kept. The high pass maps the analog
// prototype's poles by s -> W/s (W = tan(pi fc dt)) and z = (1 + s) / (1 - s),
// with its zeros at z = 1. Each pole is one complex first-order section with
// unit gain at frequency 0 (low) or at the Nyquist frequency (high), run from
// a state at rest: a cascade that stays exact where a multiplied-out
// polynomial of order 20 would not.
std::vector<std::complex<double>> LowPoles(int order, double fc, double dt) {
  const double s = std::sin(std::numbers::pi * fc * dt);
  std::vector<std::complex<double>> poles;
  for (int k = 0; k < order; ++k) {
    // (z-1)^2 + 4 s^2 w z = 0 with w^n = -1
    const std::complex<double> w = std::polar(1.0, std::numbers::pi * (2.0 * k + 1) / order);
    const std::complex<double> b = 4 * s * s * w - 2.0;
    const std::complex<double> root = std::sqrt(b * b - 4.0);
    std::complex<double> p = (-b + root) / 2.0;
    if (std::abs(p) > 1) p = (-b - root) / 2.0;
    poles.push_back(p);
  }
  return poles;
}

std::vector<std::complex<double>> HighPoles(int order, double fc, double dt) {
  const double W = std::tan(std::numbers::pi * fc * dt);
  std::vector<std::complex<double>> poles;
  for (int k = 0; k < order; ++k) {
    const std::complex<double> pole = std::polar(1.0, std::numbers::pi * (2.0 * k + order + 1) / (2.0 * order));
    const std::complex<double> q = W / pole;
    poles.push_back((1.0 + q) / (1.0 - q));
  }
  return poles;
}

std::vector<double> PoleCascade(const std::vector<double>& x, const std::vector<std::complex<double>>& poles, bool high) {
  std::vector<std::complex<double>> v(x.begin(), x.end());
  for (auto p : poles) {
    std::complex<double> y1 = 0.0, x1 = 0.0;
    for (auto& xn : v) {
      // low: (1-p) / (1 - p/z); high: (1+p)/2 (1 - 1/z) / (1 - p/z)
      const std::complex<double> y = high ? (1.0 + p) / 2.0 * (xn - x1) + p * y1 : (1.0 - p) * xn + p * y1;
      x1 = xn;
      y1 = y;
      xn = y;
    }
  }
  std::vector<double> out;
  for (auto c : v) out.push_back(c.real());
  return out;
}

// Every kind and both ways of giving the frequencies, each against a design
// of its own in this file: the all-pole and the bilinear Butterworth in direct
// form, the spectrum bands by a naive DFT, the moving average summed out. The
// sum of sines (2, 9 and 33 Hz over 12 s at 100 Hz) starts at rest.
TEST(CurveFilterOracles, EveryKindMatchesItsIndependentDesign) {
  const double dt = 0.01;
  const Curve s = Sines(1200, dt, {{1.0, 2.0}, {0.5, 9.0}, {0.25, 33.0}});
  const std::vector<double> x(s.Y.begin(), s.Y.end());
  const double fN = 50.0;
  enum Keeps { k2 = 1, k9 = 2, k33 = 4 };
  struct Case {
    const char* what;
    TFilterParam p;
    int keeps;    // the sines that come through (others fall below 0.3)
    double tol;   // sample by sample against the design
  } cases[] = {
      {"low pass 5 Hz", Param(TFilterType::Low_Pass, 0, 5), k2, 2e-5},
      {"low pass 0.3 of Nyquist", Param(TFilterType::Low_Pass, 0, 0.3, TPassType::FractionValue), k2 | k9, 2e-5},
      {"high pass 5 Hz", Param(TFilterType::High_Pass, 5, 0), k9 | k33, 2e-5},
      {"high pass 0.5 of Nyquist", Param(TFilterType::High_Pass, 0.5, 0, TPassType::FractionValue), k33, 2e-5},
      {"band pass 5..20 Hz", Param(TFilterType::Band_Pass, 5, 20), k9, 2e-5},
      {"band pass 0.1..0.4", Param(TFilterType::Band_Pass, 0.1, 0.4, TPassType::FractionValue), k9, 2e-5},
      {"band stop 5..20 Hz", Param(TFilterType::Band_Stop, 5, 20), k2 | k33, 2e-5},
      {"band stop 0.02..0.5", Param(TFilterType::Band_Stop, 0.02, 0.5, TPassType::FractionValue), k33, 2e-5},
      {"moving average 0.11 s", Param(TFilterType::LowRectangular, 0, 0.11), k2, 1e-6},
      {"low Butterworth order 1", Param(TFilterType::Low_Butterworth, 0, 1.8, TPassType::AbsoluteValue, 1), k2, 2e-6},
      {"low Butterworth order 2", Param(TFilterType::Low_Butterworth, 0, 4, TPassType::AbsoluteValue, 2), k2, 2e-6},
      {"low Butterworth order 3", Param(TFilterType::Low_Butterworth, 0, 0.1, TPassType::FractionValue, 3), k2, 2e-6},
      {"low Butterworth order 4", Param(TFilterType::Low_Butterworth, 0, 5, TPassType::AbsoluteValue, 4), k2, 2e-6},
      {"low Butterworth order 5", Param(TFilterType::Low_Butterworth, 0, 15, TPassType::AbsoluteValue, 5), k2 | k9, 2e-6},
      {"low Butterworth order 8", Param(TFilterType::Low_Butterworth, 0, 0.4, TPassType::FractionValue, 8), k2 | k9, 5e-6},
      {"low Butterworth order 12", Param(TFilterType::Low_Butterworth, 0, 5, TPassType::AbsoluteValue, 12), k2, 2e-5},
      {"low Butterworth order 20", Param(TFilterType::Low_Butterworth, 0, 20, TPassType::AbsoluteValue, 20), k2 | k9, 5e-5},
      {"high Butterworth order 1", Param(TFilterType::High_Butterworth, 25, 0, TPassType::AbsoluteValue, 1), k33, 2e-6},
      {"high Butterworth order 3", Param(TFilterType::High_Butterworth, 0.1, 0, TPassType::FractionValue, 3), k9 | k33, 2e-6},
      {"high Butterworth order 12", Param(TFilterType::High_Butterworth, 20, 0, TPassType::AbsoluteValue, 12), k33, 2e-5},
      {"high Butterworth order 20", Param(TFilterType::High_Butterworth, 0.1, 0, TPassType::FractionValue, 20), k9 | k33, 5e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool frac = c.p.PassType == TPassType::FractionValue;
    const double lo = frac ? c.p.LowFreq * fN : c.p.LowFreq, hi = frac ? c.p.HighFreq * fN : c.p.HighFreq;
    TSingleArray want;
    switch (c.p.FilterType) {
      case TFilterType::Low_Pass: want = DftBand(s.Y, dt, 0, hi, false); break;
      case TFilterType::High_Pass: want = DftBand(s.Y, dt, lo, fN, false); break;
      case TFilterType::Band_Pass: want = DftBand(s.Y, dt, lo, hi, false); break;
      case TFilterType::Band_Stop: want = DftBand(s.Y, dt, lo, hi, true); break;
      case TFilterType::LowRectangular: want = CentredAverage(s.Y, 11); break;
      case TFilterType::Low_Butterworth: {
        const auto d = PoleCascade(x, LowPoles(c.p.FilterOrder, hi, dt), false);
        want.assign(d.begin(), d.end());
        break;
      }
      case TFilterType::High_Butterworth: {
        const auto d = PoleCascade(x, HighPoles(c.p.FilterOrder, lo, dt), true);
        want.assign(d.begin(), d.end());
        break;
      }
    }
    TSingleArray y = s.Y;
    FilterValues(s.X, y, c.p);
    double worst = 0;
    for (size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::fabs(double(y[i]) - want[i]));
    EXPECT_LT(worst, c.tol);
    // the sines it keeps and the ones it takes out, past the transients
    const double amp[3] = {1.0, 0.5, 0.25}, freq[3] = {2.0, 9.0, 33.0};
    for (int j = 0; j < 3; ++j) {
      const double a = Amplitude(y, dt, freq[j], 400) / amp[j];
      if (c.keeps & (1 << j))
        EXPECT_GT(a, 0.6) << freq[j] << " Hz";
      else
        EXPECT_LT(a, 0.3) << freq[j] << " Hz";
    }
  }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// Cut-offs outside 0 .. Nyquist: nothing comes out as NaN, a Butterworth
// cut-off above the Nyquist frequency does not fold back into the band.
TEST(CurveFilterOracles, CutOffsOutsideTheSampledBand) {
  const double dt = 0.01;
  const Curve s = Sines(600, dt, {{1.0, 2.0}, {0.5, 9.0}, {0.25, 33.0}});
  const std::vector<double> x(s.Y.begin(), s.Y.end());
  const auto atNyquist = PoleCascade(x, LowPoles(4, 50.0, dt), false);
  enum Want { zero, unchanged, nyquist };
  struct Case {
    const char* what;
    TFilterParam p;
    Want want;
  } cases[] = {
      {"low Butterworth at 0 Hz", Param(TFilterType::Low_Butterworth, 0, 0, TPassType::AbsoluteValue, 4), zero},
      {"low Butterworth at -5 Hz", Param(TFilterType::Low_Butterworth, 0, -5, TPassType::AbsoluteValue, 4), zero},
      {"low Butterworth at -0.1", Param(TFilterType::Low_Butterworth, 0, -0.1, TPassType::FractionValue, 3), zero},
      {"low Butterworth at the Nyquist frequency", Param(TFilterType::Low_Butterworth, 0, 1.0, TPassType::FractionValue, 4), nyquist},
      {"low Butterworth at 1.9 of it", Param(TFilterType::Low_Butterworth, 0, 1.9, TPassType::FractionValue, 4), nyquist},
      {"low Butterworth at 95 Hz", Param(TFilterType::Low_Butterworth, 0, 95, TPassType::AbsoluteValue, 4), nyquist},
      {"low Butterworth of order 0", Param(TFilterType::Low_Butterworth, 0, 0, TPassType::AbsoluteValue, 0), unchanged},
      {"high Butterworth at 0 Hz", Param(TFilterType::High_Butterworth, 0, 0, TPassType::AbsoluteValue, 4), unchanged},
      {"high Butterworth at -3 Hz", Param(TFilterType::High_Butterworth, -3, 0, TPassType::AbsoluteValue, 4), unchanged},
      {"high Butterworth at 60 Hz", Param(TFilterType::High_Butterworth, 60, 0, TPassType::AbsoluteValue, 4), zero},
      {"high Butterworth of order -2", Param(TFilterType::High_Butterworth, 5, 0, TPassType::AbsoluteValue, -2), unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSingleArray y = s.Y;
    FilterValues(s.X, y, c.p);
    for (size_t i = 0; i < y.size(); ++i) {
      ASSERT_TRUE(std::isfinite(y[i])) << i;
      const double want = c.want == zero ? 0.0 : c.want == unchanged ? s.Y[i] : atNyquist[i];
      ASSERT_NEAR(y[i], want, 2e-6) << i;
    }
  }
}

// The 20 Hz switch is carried with the record and changes no result.
TEST(CurveFilterOracles, TheTwentyHertzSwitchChangesNoResult) {
  const Curve s = Sines(300, 0.01, {{1.0, 2.0}, {0.5, 21.0}});
  for (int32_t k = 0; k < FilterTypeCount; ++k) {
    TFilterParam on = Param(static_cast<TFilterType>(k), 5, 15, TPassType::AbsoluteValue, 6), off = on;
    on.Filter20Hz = true;
    off.Filter20Hz = false;
    TSingleArray a = s.Y, b = s.Y;
    FilterValues(s.X, a, on);
    FilterValues(s.X, b, off);
    EXPECT_EQ(a, b) << k;
    EXPECT_NE(a, s.Y) << k;
  }
}

}  // namespace
}  // namespace qw
