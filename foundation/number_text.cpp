#include "foundation/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qw {

size_t DirectNumberText(double v, int32_t digits, char (&buf)[kDirectNumberTextSize]) {
  v += 0.0;
  // powers of ten, all exact doubles
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (digits < 1 || digits > 17) return 0;
  const double x = std::fabs(v);
  // an integer below 10^digits: "%.*G" keeps it in fixed form, every digit
  // exact, with no point; most numbers of a CAD model's frames are 0 or 1
  if (x < kPow10[digits] && static_cast<double>(static_cast<int64_t>(v)) == v) {
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
    return static_cast<size_t>(r.ptr - buf);
  }
  if (digits > 15 || !(x >= 1e-5) || !(x < kPow10[digits])) return 0;
  // m places after the point give the digits: x * 10^m lies in
  // [10^(digits-1), 10^digits) and is below 2^53, and with the product's
  // exact remainder its rounding to an integer is exact; the decimal
  // exponent is first guessed from the binary one
  const double low = kPow10[digits - 1], high = kPow10[digits];
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const int32_t binary = static_cast<int32_t>((bits >> 52) & 0x7ff) - 1023;
  int32_t e = static_cast<int32_t>(std::floor(binary * 0.30102999566398120));
  for (int32_t tries = 0; tries < 3; ++tries) {
    int32_t m = digits - 1 - e;
    if (m < 0 || m > 22) return 0;
    const double p = x * kPow10[m];
    const double err = std::fma(x, kPow10[m], -p);
    if (p < low || (p == low && err < 0)) {
      --e;
      continue;
    }
    if (p > high || (p == high && err >= 0)) {
      ++e;
      continue;
    }
    // the nearest integer; a remainder too near a half is left to the
    // general conversion
    int64_t n = static_cast<int64_t>(p);
    const double f = p - static_cast<double>(n), a = std::fabs(err);
    if (f - 0.5 > a)
      ++n;
    else if (!(0.5 - f > a))
      return 0;
    // rounded up to 10^digits: one place less
    if (static_cast<double>(n) >= high) {
      n = static_cast<int64_t>(low);
      --m;
    }
    // the fixed form holds from 1E-4 to below 10^digits
    const int32_t exponent = digits - 1 - m;
    if (m < 0 || exponent < -4) return 0;
    // no trailing zeros after the point, and no point without digits after it
    int32_t places = m;
    while (places >= 4 && n % 10000 == 0) {
      n /= 10000;
      places -= 4;
    }
    while (places > 0 && n % 10 == 0) {
      n /= 10;
      --places;
    }
    char d[24];
    const std::to_chars_result r = std::to_chars(d, d + sizeof d, n);
    const int32_t k = static_cast<int32_t>(r.ptr - d);
    char* out = buf;
    if (v < 0) *out++ = '-';
    if (k > places) {
      for (int32_t i = 0; i < k - places; ++i) *out++ = d[i];
      if (places > 0) {
        *out++ = '.';
        for (int32_t i = k - places; i < k; ++i) *out++ = d[i];
      }
    } else {
      *out++ = '0';
      *out++ = '.';
      for (int32_t i = k; i < places; ++i) *out++ = '0';
      for (int32_t i = 0; i < k; ++i) *out++ = d[i];
    }
    return static_cast<size_t>(out - buf);
  }
  return 0;
}

}  // namespace qw
