#include "foundation/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qw {

size_t DirectNumberText(double v, int32_t digits, char (&buf)[kDirectNumberTextSize]) {
  v += 0.0;
  // an integer below 10^digits: "%.*G" keeps it in fixed form, every digit
  // exact, with no point; most numbers of a CAD model's frames are 0 or 1
  static constexpr double kLimit[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                      1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  if (digits >= 1 && digits <= 17 && std::fabs(v) < kLimit[digits] && v == std::trunc(v)) {
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
    return static_cast<size_t>(r.ptr - buf);
  }
  // a decimal of a few places, n / 10^m, that the number is the nearest
  // double to: that decimal lies within half a unit of the number's last
  // place, less than half a step of the asked digits (15 or fewer), so the
  // rounding to them gives its digits, in fixed form from 1E-4 on
  if (digits < 1 || digits > 15 || !(std::fabs(v) >= 1e-4) || !(std::fabs(v) < 1e15)) return 0;
  static constexpr double kScale[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  for (int32_t m = 1; m <= 9; ++m) {
    const double n = std::round(std::fabs(v) * kScale[m - 1]);
    if (n >= kLimit[digits]) break;
    if (n / kScale[m - 1] != std::fabs(v)) continue;
    // the digits of n, then the point put in (with leading zeros below 1)
    char d[24];
    const std::to_chars_result r = std::to_chars(d, d + sizeof d, static_cast<int64_t>(n));
    const size_t k = static_cast<size_t>(r.ptr - d), places = static_cast<size_t>(m);
    char* p = buf;
    if (v < 0) *p++ = '-';
    if (k > places) {
      std::memcpy(p, d, k - places);
      p += k - places;
      *p++ = '.';
      std::memcpy(p, d + (k - places), places);
      p += places;
    } else {
      *p++ = '0';
      *p++ = '.';
      std::memset(p, '0', places - k);
      p += places - k;
      std::memcpy(p, d, k);
      p += k;
    }
    return static_cast<size_t>(p - buf);
  }
  return 0;
}

}  // namespace qw
