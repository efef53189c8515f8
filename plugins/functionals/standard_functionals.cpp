// The program's own functionals: the root-mean-square value and the mean of
// a curve over its abscissa (trapezoidal rule), its least and greatest value
// and their span. A curve of one point, or of no length, takes the plain
// value of its points.
#include <cmath>
#include <cstdint>

#define QW_FUNCTIONAL extern "C" __attribute__((visibility("default")))

namespace {

// integral of f(y) over x by trapezoids; false when the curve has no length
template <class F>
bool Integrate(const double* x, const double* y, int32_t n, F f, double& integral, double& length) {
  integral = 0.0;
  length = 0.0;
  for (int32_t i = 1; i < n; ++i) {
    const double h = x[i] - x[i - 1];
    integral += 0.5 * h * (f(y[i - 1]) + f(y[i]));
    length += h;
  }
  return n > 1 && length != 0.0;
}

// status 1: no points
bool Usable(const double* x, const double* y, int32_t n, double* r, uint8_t* status) {
  if (!x || !y || !r || n < 1) {
    if (status) *status = 1;
    return false;
  }
  return true;
}

}  // namespace

QW_FUNCTIONAL void RMS(const double* x, const double* y, int32_t n, double* r, uint8_t* status) {
  if (!Usable(x, y, n, r, status)) return;
  double s = 0.0, len = 0.0;
  if (Integrate(x, y, n, [](double v) { return v * v; }, s, len)) {
    *r = std::sqrt(std::fabs(s / len));
    return;
  }
  double q = 0.0;
  for (int32_t i = 0; i < n; ++i) q += y[i] * y[i];
  *r = std::sqrt(q / n);
}

QW_FUNCTIONAL void Mean(const double* x, const double* y, int32_t n, double* r, uint8_t* status) {
  if (!Usable(x, y, n, r, status)) return;
  double s = 0.0, len = 0.0;
  if (Integrate(x, y, n, [](double v) { return v; }, s, len)) {
    *r = s / len;
    return;
  }
  double q = 0.0;
  for (int32_t i = 0; i < n; ++i) q += y[i];
  *r = q / n;
}

QW_FUNCTIONAL void Min(const double* x, const double* y, int32_t n, double* r, uint8_t* status) {
  if (!Usable(x, y, n, r, status)) return;
  double m = y[0];
  for (int32_t i = 1; i < n; ++i) m = y[i] < m ? y[i] : m;
  *r = m;
}

QW_FUNCTIONAL void Max(const double* x, const double* y, int32_t n, double* r, uint8_t* status) {
  if (!Usable(x, y, n, r, status)) return;
  double m = y[0];
  for (int32_t i = 1; i < n; ++i) m = y[i] > m ? y[i] : m;
  *r = m;
}

QW_FUNCTIONAL void PeakToPeak(const double* x, const double* y, int32_t n, double* r, uint8_t* status) {
  if (!Usable(x, y, n, r, status)) return;
  double lo = y[0], hi = y[0];
  for (int32_t i = 1; i < n; ++i) {
    lo = y[i] < lo ? y[i] : lo;
    hi = y[i] > hi ? y[i] : hi;
  }
  *r = hi - lo;
}
