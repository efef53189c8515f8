#pragma once
// The kinds of expression input: what an expression field accepts.
#include <cstdint>
#include <vector>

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

using TExpressionTypeArray = std::vector<TExpressionType>;

}  // namespace qw
