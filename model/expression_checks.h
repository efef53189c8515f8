#pragma once
// Checks of expression inputs by kind, in the scope of a model's
// identifiers: the text must translate and evaluate with the free variables
// its kind allows (t for time functions, x, v and t for force laws, p1 and p2
// for parametric positions, p for curves, none for constants). Also the small
// storing helpers built on the check.
//
// Checks use the model's identifier list as the interpreter's scope with
// insertion: names the model does not know become its pending new
// identifiers, as the editors expect.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "modeltext/expressions/expression_type.h"

namespace qw {

class TIdentifier;
class TQWCustomObject;

// the flag of the input checks: cleared when a check of a number, expression
// or name starts, set when it fails (editor forms store a text only while clear)
extern bool InputError;

// True when Text is acceptable for Kind; Model may be null (no identifiers in
// scope); sets InputError from the result. With ShowMessages a refused text is shown and the global
// expression status code becomes 1, ErrorPosition the error's position.
bool VerifyExpression(const std::string& Text, TExpressionType Kind, TQWCustomObject* Model, bool ShowMessages,
                      int32_t& ErrorPosition);

// True when Text, without its leading and trailing blanks, is a plain decimal
// number ("-"? digits ("." digits)? (("e"|"E") sign? digits)?) that reads as a
// finite value: such a text passes the check of every kind but the constant
// sum of products as it is, and evaluates to Value
bool PlainDecimalValue(std::string_view Text, double& Value);

// The short plain decimal numbers, read in place: "-"? digits ("." digits)?
// with at most 16 digits and an integer of them up to 2^53, that integer
// divided by an exact power of ten, so rounded once, the very double that
// the general conversion (and PlainDecimalValue) gives; false for any other
// text (blanks around it, exponents, long mantissas), which the caller reads
// the general way
[[gnu::always_inline]] inline bool ShortPlainDecimalValue(std::string_view Text, double& Value) {
  static constexpr double kPow10[17] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
  const char* p = Text.data();
  const char* const e = p + Text.size();
  const bool negative = p != e && *p == '-';
  if (negative) ++p;
  // the digits gathered in an integer that may wrap: a text of more than 16
  // digits is refused after the loops, by its count of digits
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9u; };
  const char* const first = p;
  uint64_t m = 0;
  for (; p != e && digit(*p); ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
  if (p == first) return false;
  size_t after = 0;
  if (p != e) {
    if (*p != '.') return false;
    const char* const point = ++p;
    for (; p != e && digit(*p); ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
    after = static_cast<size_t>(p - point);
    if (p != e || after == 0) return false;
  }
  if (static_cast<size_t>(p - first) - (after > 0 ? 1 : 0) > 16 || m > (uint64_t{1} << 53)) return false;
  const double v = after > 0 ? static_cast<double>(m) / kPow10[after] : static_cast<double>(m);
  Value = negative ? -v : v;
  return true;
}

// The check of Text as an advanced constant in Model's scope and its value
// by the calculator, in one reading, for the texts that both read alike:
// numbers, names of numerical identifiers, "+", "-", "*", "/", brackets, and
// a "-" at the start or after "(". True when Text is such a text and passes
// the check without a message: InputError and the status code are clear and
// Value holds, to the bit, what the calculator gives in Model's identifiers.
// False for any other text (one that names anything else or divides by
// zero), having done nothing that the check would not do: the caller then
// checks and evaluates it as usual.
bool CheckedAdvancedConstValue(std::string_view Text, TQWCustomObject* Model, double& Value);

// The names that CheckedAdvancedConstValue found in one model's scope, kept
// for a run of texts over which the model's identifiers and variables stay
// as they are (the coordinates of one point list): Clear it after anything
// that may change them. A change of the number of identifiers or variables
// clears it by itself.
class TQuickNames {
 public:
  static constexpr size_t kSize = 4;
  void Clear() { fCount = 0; }
  // the identifier kept for name (lower case) in that model, else null
  TIdentifier* Find(TQWCustomObject* Model, std::string_view Name);
  void Keep(TQWCustomObject* Model, std::string_view Name, TIdentifier* Found);

 private:
  bool Current(TQWCustomObject* Model) const;
  TQWCustomObject* fModel = nullptr;
  int32_t fIdentifiers = 0;
  int32_t fVariables = 0;
  size_t fCount = 0;
  size_t fNext = 0;
  std::string fNames[kSize];
  TIdentifier* fFound[kSize] = {};
};

// the same, with the names found kept in Names; with NotPlain, Text is
// trimmed already and PlainDecimalValue has refused it: the try as a plain
// number is not made again
bool CheckedAdvancedConstValue(std::string_view Text, TQWCustomObject* Model, double& Value, TQuickNames& Names,
                               bool NotPlain = false);

// makes VerifyExpression the check that library-function arguments use
void InstallExpressionVerifier();

// Stores Text in Target; with a model, checks it first (Advanced: as an
// advanced constant, else as a constant sum of products); a refused text sets
// ErrorCode to the status code (12 for a refused advanced constant), an
// accepted one leaves ErrorCode as it was.
void SetExpressionParameter(TQWCustomObject* Model, const std::string& Text, int32_t& ErrorCode,
                            std::string& Target, bool Advanced);
// stores Text; ErrorCode 14 when it is not a valid name
void SetIdentifierExpression(const std::string& Text, int32_t& ErrorCode, std::string& Target);
// stores Text; with a model a refused advanced constant is shown, sets the
// status code 12 and clears Target
void CheckAdvancedConstExpression(const std::string& Text, TQWCustomObject* Model, std::string& Target);
// a plain number is stored as it is, anything else checked as above
void CheckNumberOrExpression(const std::string& Text, TQWCustomObject* Model, std::string& Target);
// "a, b, c" into three coordinates (1-based in the text, 0-based here); the
// third only when no further comma follows
void ReadVectorExpressions(const std::string& Text, TQWCustomObject* Model, std::array<std::string, 3>& Coordinates);

}  // namespace qw
