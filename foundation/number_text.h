// Number texts written directly, without the general conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qw {

// room for any text DirectNumberText writes
constexpr size_t kDirectNumberTextSize = 32;

// writes to `buf` the text of the number as printf's "%.*G" writes it with
// `digits` significant digits ("-0" as "0") and returns its length, for an
// exact integer below 10^digits and for every number of fixed form with 15
// or fewer digits; 0 for any other number (the exponent form, NaN, the
// infinities, and a number too near the middle between two texts), which
// then needs the general conversion
size_t DirectNumberText(double v, int32_t digits, char (&buf)[kDirectNumberTextSize]);

}  // namespace qw
