#pragma once
// Checks and conversions on formula texts shared by the input side: reserved
// words, valid names, the constant-expression check with its error record,
// and the negation of an expression text.
#include <cstdint>
#include <functional>
#include <string>

namespace qw {

// outcome of the last constant-expression check (other checks store their
// own codes here too)
struct TCalcErrorStatus {
  int32_t err_code = 0;  // 0 no error; 1..8 the codes of CheckLinearExpression
  int32_t err_pos = 0;   // position of the error in the checked text, 0-based
  std::string err_str;   // the fragment of text that caused the error
};
extern TCalcErrorStatus CalcErrorStatus;

// codes of the constant-expression check
enum : int32_t {
  ceReservedWord = 1,   // a reserved word or a name beginning with "_"
  ceTimeVariable = 2,   // "t" used as a factor
  ceBadFactor = 3,      // neither a number nor a name
  ceBadNumber = 4,      // does not convert, or an exponent after "e" outside -100..100
  ceBracket = 5,        // a "(" left in a factor
  ceBadTerm = 6,        // an empty term, or one that begins with a second sign
  ceEmptyFactor = 7,
  ceDivision = 8,       // a "/" anywhere
};

// the 65 reserved words of expressions
extern const char* const ReservedWords[65];

// Name trimmed; True when not AllowUnderscore and it begins with "_", or
// when it, less one trailing "_", equals a reserved word (letter case ignored)
bool IsReservedWord(const std::string& Name, bool AllowUnderscore);
// not "t"; a Latin letter or "_", then Latin letters, digits and "_"
bool IsValidIdentName(const std::string& Text);
// empty, or begins with "+", "-", "." or a digit
bool IsNumberStart(const std::string& Text);
// a name; a reserved one (or one beginning with "_") sets error code 1
bool IsIdentifierText(const std::string& Text);

// the identifier lookup of a model's identifier list with insertion of
// unknown names (they become pending new identifiers)
using TIdentifierLookup = std::function<void(const std::string& Name)>;
// Checks Text as a sum of products of numbers and identifiers, leaving the
// outcome in CalcErrorStatus. White space is removed first. EQWError when the
// text cannot be multiplied out (a number that does not convert, too long).
void CheckLinearExpression(const TIdentifierLookup& IdentList, const std::string& Text);
// message 211 + code (codes 1..8) formatted with Text, else "Error", shown as
// an error with an OK button
void ShowExpressionError(int32_t Code, const std::string& Text);

// empty text: 0 and True; else True when the whole text converts ("." as
// separator)
bool TryStrToFloatValue(const std::string& Text, double& Value);
// a plain number negated, else "-(" + Text + ")"
void NegateExpressionText(const std::string& Text, std::string& Result);
// validation stub of the save-as dialog
bool AlwaysTrue();

}  // namespace qw
