// The text of a number written by the CAD model's build and saving.
#pragma once

#include <cstdint>
#include <string>

namespace qw {

// the number with `digits` significant digits as FloatToStrGeneral writes it,
// with no "-0"; an exact integer of no more digits is written directly
std::string CadNumberText(double v, int32_t digits = 15);

}  // namespace qw
