// Number texts written directly, without the general conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qw {

// room for any text DirectNumberText writes
constexpr size_t kDirectNumberTextSize = 32;

// writes to `buf` the text of an exact integer below 10^digits, or of a
// decimal of up to 9 places that the number is the nearest double to, as
// printf's "%.*G" writes it with `digits` significant digits ("-0" as "0"),
// and returns its length; 0 for any other number, which then needs the
// general conversion
size_t DirectNumberText(double v, int32_t digits, char (&buf)[kDirectNumberTextSize]);

}  // namespace qw
