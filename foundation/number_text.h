// Number texts written directly, without the general conversion.
#pragma once

#include <cstdint>
#include <string>

namespace qw {

// the text of an exact integer below 10^digits, or of a decimal of up to 9
// places that the number is the nearest double to, as printf's "%.*G" writes
// it with `digits` significant digits; false (and `out` untouched) for any
// other number, which then needs the general conversion
bool DirectNumberText(double v, int32_t digits, std::string& out);

}  // namespace qw
