/*
 * Tries the direct writer first and falls back to FloatToStrGeneral when that returns length 0.
 */
#include "cad/number_text.h"

#include "foundation/number_text.h"
#include "model/identifiers.h"

namespace qw {

std::string CadNumberText(double v, int32_t digits) {
  // Turns -0 into +0.
  v += 0.0;
  char buf[kDirectNumberTextSize];
  const size_t n = DirectNumberText(v, digits, buf);
  if (n > 0) return std::string(buf, n);
  return FloatToStrGeneral(v, digits);
}

}  // namespace qw
