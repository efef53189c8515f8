#pragma once
// The derivative of an expression text by one variable, as a new expression
// text: sums are split into terms, products into factors, atoms and the
// functions of the table are differentiated by rule and the result is put
// together by the sum, product, quotient and chain rules. The result uses the
// calls the support units of the task library provide ("power", "sqr",
// "_dstep", "_ddstep").
//
// A call of a function the table does not know, and an "if" without its
// four arguments, raise EDerivativeError naming the call (never a wrong
// derivative). A text nested deeper than MaxDerivativeNesting, or whose
// derivative would grow beyond MaxDerivativeTextLength characters or cost
// more than MaxDerivativeWork characters of intermediate text, raises
// EDerivativeError too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/qw_exception.h"

namespace qw {

class EDerivativeError : public EQWError {
 public:
  using EQWError::EQWError;
};

constexpr int32_t MaxDerivativeNesting = 400;
constexpr size_t MaxDerivativeTextLength = size_t{1} << 20;
constexpr size_t MaxDerivativeWork = size_t{64} << 20;

// "0" when the derivative is zero; without KeepCase the text is lower-cased first
std::string DifferentiateExpression(const std::string& Expression, const std::string& Variable, bool KeepCase);

bool IsBalanced(const std::string& Text);
bool IsSingleTerm(const std::string& Text);
// 1 an operator outside brackets, 2 a function call, 0 a name or a number
int32_t ClassifyFactor(const std::string& Text);

}  // namespace qw
