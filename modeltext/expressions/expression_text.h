#pragma once
// Routines on expression texts: renaming names, finding the names a text
// uses, rewriting powers, multiplying products of sums out, splitting sums and
// products, white space. Positions are 1-based; white space is blanks and tabs
// unless a routine says otherwise.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

class TQWCustomObject;

// Set by the import of foreign models while it converts their expressions;
// changes ScanExpressionIdents (signs simplified first, "," deleted, the scan
// goes on inside rewritten library calls).
extern bool AdamsConversionMode;

// receives a token (names and number fragments) and may replace it; Context
// is the model whose expression is scanned (or none)
using TIdentCallback = std::function<void(std::string& Token, TQWCustomObject* Context)>;
// receives a library-function name and its argument text; may replace both
using TFunctionCallback = std::function<void(std::string& Name, std::string& Args)>;

// Rewrites Text by the callbacks; nothing happens without an identifier
// callback. A double-quoted stretch (a model object's name) is passed over whole.
void ScanExpressionIdents(std::string& Text, const TIdentCallback& OnIdent,
                          const TFunctionCallback& OnFunction, TQWCustomObject* Context);

// Number of tokens equal to OldName (letter case ignored); each is replaced by
// NewName unless the two differ only in letter case. Library-function calls,
// longer names, number fragments and quoted texts are left alone.
int32_t ReplaceSymbol(const std::string& OldName, const std::string& NewName, std::string& Text);

// True when Text uses Name as a name (not as a function, letter case ignored)
bool ExpressionContainsName(const std::string& Text, const std::string& Name);
// adds (lower-cased) each name of Text that Names lacks; True when any was added
bool AddExpressionNames(const std::string& Text, std::vector<std::string>& Names);

// every power a^b written as the call FunctionName(a,b)
void ReplacePowerOperators(const std::string& Text, const std::string& FunctionName,
                           std::string& Result);
// lower case, no blanks or tabs, every power(a,b) written as ((a)^(b))
void NormalizePowerText(const std::string& Text, std::string& Result);
// rewrites "--", "**", "++", "+-", "-+" (blanks are left in the text)
void SimplifySigns(std::string& Text);

// top-level terms of a sum; result their number
int32_t SplitSumTerms(const std::string& Text, std::vector<std::string>& Added,
                      std::vector<std::string>& Subtracted);
// top-level factors of a product (stops at a top-level "+" or "-")
int32_t SplitProductFactors(const std::string& Text, std::vector<std::string>& Multiplied,
                            std::vector<std::string>& Divided);
// True when Text has a top-level "^" (the last one: powers bind to the left)
bool SplitPower(const std::string& Text, std::string& Base, std::string& Exponent);
// Text as a sum of products, bracketed sums and whole powers multiplied out.
// EQWError when a number does not convert or the result grows beyond
// MaxSimplifiedTextLength.
void SimplifySumText(const std::string& Text, std::string& Result);
constexpr size_t MaxSimplifiedTextLength = 100000;

// Bounds of every rewriting routine above: the result may not grow beyond
// MaxExpressionTextLength characters, one call may not scan or copy more than
// MaxExpressionTextWork characters, and power(a,b) calls nest at most
// MaxPowerCallNesting deep; a call that reaches a bound raises EQWError and
// leaves its text as it was. Multiplying out takes whole powers up to
// MaxExpandedPower only.
constexpr size_t MaxExpressionTextLength = size_t{16} << 20;
constexpr size_t MaxExpressionTextWork = size_t{256} << 20;
constexpr size_t MaxSimplifyWork = size_t{16} << 20;
constexpr int32_t MaxPowerCallNesting = 500;
constexpr int32_t MaxExpandedPower = 100;

// At a "(": the arguments up to the matching ")" split at the top-level
// commas (not trimmed; none for "()"); returns the position after the ")" and
// white space. Elsewhere: Pos unchanged, no arguments. Args may be null.
int32_t ParseArgumentList(const std::string& Text, int32_t Pos, std::vector<std::string>* Args);
// skips a number (digits, "." digits, E/e sign digits); converts it when
// Value is given (EQWError when it does not convert); returns the position
// after it and after white space
int32_t ScanNumber(const std::string& Text, int32_t Pos, double* Value);
int32_t SkipWhite(const std::string& Text, int32_t Pos);
// from a "[" to after its matching "]" (nested); other positions unchanged
int32_t SkipSquareBrackets(const std::string& Text, int32_t Pos);
// position of the "(" that matches the ")" at Pos (1 when there is none)
int32_t FindOpeningBracket(const std::string& Text, int32_t Pos);
// the text between the "(" at Pos and its matching ")"; empty when unmatched
std::string ExtractBracketText(const std::string& Text, int32_t Pos);
// Pos is after "power(": splits at the top-level comma up to the matching
// ")"; returns that ")"'s position (Length + 1 when unmatched, 0 when Pos is
// beyond the text)
int32_t SplitPowerArguments(const std::string& Text, int32_t Pos, std::string& Arg1,
                            std::string& Arg2);

// deletes blanks, tabs, line feeds and carriage returns
void RemoveWhiteSpace(std::string& Text);
void CompactLowerText(const std::string& Text, std::string& Result);
// tabs, line feeds and carriage returns removed; blanks removed outside
// double-quoted stretches when the quotes are balanced, everywhere otherwise
void PrepareFormulaText(std::string& Text);
// positions of all double quotes; result their number
int32_t QuotePositions(const std::string& Text, std::vector<int32_t>& Positions);

}  // namespace qw
