#include "cad/number_text.h"

#include "foundation/number_text.h"
#include "model/identifiers.h"

namespace qw {

std::string CadNumberText(double v, int32_t digits) {
  v += 0.0;
  std::string s;
  if (DirectNumberText(v, digits, s)) return s;
  return FloatToStrGeneral(v, digits);
}

}  // namespace qw
