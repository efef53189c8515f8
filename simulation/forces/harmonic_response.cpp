/*
 * Drives a scalar force law through one sampled period of sinusoidal motion and reduces the
 * recorded forces to stiffness, damping, phase or force amplitude. ComputeResponse calls
 * ComputeCycle once per frequency, then takes either the force range or the first Fourier
 * coefficients. A law may carry state from sample to sample, so the samples must run in time
 * order, each accepted before the next.
 */
#include "simulation/forces/harmonic_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simulation/forces/scalar_law.h"
#include "simulation/run_state.h"

namespace qw {

namespace {

constexpr double kPi = std::numbers::pi;
// Must stay odd: Simpson's rule in ComputeResponse needs an even number of intervals, here 1000.
constexpr size_t kCycleSamples = 1001;

// the laws that keep grip and slip from sample to sample
void ResetFriction(TBasicScalarForce& Law) {
  if (auto* f = dynamic_cast<TFrictionScalarFrc*>(&Law)) f->ReInitFriction();
  if (auto* f = dynamic_cast<TElastFrictionScalarFrc*>(&Law)) f->ReInitFriction();
}

void AcceptFriction(TBasicScalarForce& Law) {
  if (auto* f = dynamic_cast<TFrictionScalarFrc*>(&Law)) f->RefreshContactState();
  if (auto* f = dynamic_cast<TElastFrictionScalarFrc*>(&Law)) f->RefreshContactState();
}

}  // namespace

void ComputeCycle(TRunData& run, TBasicScalarForce& Law, double X0, double Amplitude, double Freq, std::vector<float>& Forces,
                  std::vector<float>& Xs, std::vector<float>& Vs) {
  const size_t n = Forces.size();
  if (n < 2 || Freq <= 0.0) return;
  Xs.resize(n);
  Vs.resize(n);
  // Both ends of the period are sampled, so n points span n - 1 steps: 1001 points at 2 Hz give dt
  // = 1 / (1000 * 2) = 0.0005.
  const double dt = 1.0 / (static_cast<double>(n - 1) * Freq);
  const double w = 2.0 * kPi * Freq;
  // the cycle runs on the model time from zero; the run's time is kept
  const double savedTime = CurrentTime;
  CurrentTime = 0.0;
  ResetFriction(Law);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) * dt;
    CurrentTime = t;
    const double x = X0 + Amplitude * std::sin(w * t);
    const double v = w * Amplitude * std::cos(w * t);
    const double F = Law.compute_sin(run, x, v, t, Freq, Amplitude);
    AcceptFriction(Law);
    Forces[i] = static_cast<float>(F);
    Xs[i] = static_cast<float>(x);
    Vs[i] = static_cast<float>(v);
  }
  CurrentTime = savedTime;
}

void ComputeResponse(TRunData& run, TBasicScalarForce& Law, std::vector<float>& Values, std::vector<float>& Phases,
                     std::vector<float>& Freqs, int32_t Mode, double Amplitude, double X0, double FreqMin,
                     double FreqMax) {
  const size_t m = Values.size();
  if (m == 0) return;
  const double df = m > 1 ? (FreqMax - FreqMin) / static_cast<double>(m - 1) : 0.0;
  std::vector<float> F(kCycleSamples), X, V;
  for (size_t j = 0; j < m; ++j) {
    const double f = FreqMin + static_cast<double>(j) * df;
    if (j < Freqs.size()) Freqs[j] = static_cast<float>(f);
    // ComputeCycle writes nothing for a frequency of zero or below; the zeros keep the previous
    // frequency's forces out of this result.
    std::fill(F.begin(), F.end(), 0.0f);
    ComputeCycle(run, Law, X0, Amplitude, f, F, X, V);
    if (Mode >= 3) {
      const auto [lo, hi] = std::minmax_element(F.begin(), F.end());
      Values[j] = static_cast<float>((static_cast<double>(*hi) - static_cast<double>(*lo)) / 2.0);
      continue;
    }
    // first Fourier coefficients by Simpson's rule over the period
    const size_t intervals = kCycleSamples - 1;
    const double h = 2.0 * kPi / static_cast<double>(intervals);
    double a = 0.0, b = 0.0;
    for (size_t i = 0; i <= intervals; ++i) {
      const double weight = (i == 0 || i == intervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
      const double phase = static_cast<double>(i) * h;
      a += weight * static_cast<double>(F[i]) * std::cos(phase);
      b += weight * static_cast<double>(F[i]) * std::sin(phase);
    }
    // h / 3 completes the integral, 1 / pi makes it a Fourier coefficient. A force -c x - d v
    // gives b = -c A and a = -d w A, hence stiffness c and damping d.
    a *= h / 3.0 / kPi;
    b *= h / 3.0 / kPi;
    const double k = Amplitude != 0.0 ? -b / Amplitude : 0.0;
    double phase = 0.0;
    // The absolute value keeps the sign of the phase independent of the sign of the stiffness.
    // Zero amplitude gives k = 0, so this division is then not reached.
    if (k != 0.0) phase = -std::atan(a / Amplitude / std::fabs(k)) * 180.0 / kPi;
    else phase = a >= 0.0 ? -90.0 : 90.0;
    if (j < Phases.size()) Phases[j] = static_cast<float>(phase);
    double value = k;
    if (Mode == 1) value = (f != 0.0 && Amplitude != 0.0) ? -a / (2.0 * kPi * f * Amplitude) : 0.0;
    Values[j] = static_cast<float>(value);
  }
}

}  // namespace qw
