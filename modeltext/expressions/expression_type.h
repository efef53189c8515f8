#pragma once
// The kinds of expression that a numeric input may hold; each kind admits its
// own free variables (t, x, v, p1, p2, p) and library functions.
#include <cstdint>

namespace qw {

enum TExpressionType : int32_t {
  etConstant,
  etTimeFunction,
  etBFrcExpression,
  etParGoExpression,
  etCurveExpression,
  etNumeric,
  etAdvancedConst,
  etBrakeCoef,
  etResistance,
  etGeneralExpression,
  etAllTypeExpression,
  etExprNoType,
};

}  // namespace qw
