#pragma once
// Polynomials printed as expressions of the generation language: named
// symbols by their names, auxiliary symbols as elements of the record's
// auxiliary array, coefficients as numbers; long sums break between terms.
// Every printed addition, subtraction and multiplication is counted for the
// generation report.
#include <cstdint>
#include <string>
#include <vector>

#include "generator/polynomial.h"

namespace qw {

class TQWCustomObject;

extern int32_t AdditionCount;
extern int32_t MultiplicationCount;

// the text of symbol s (a name, or an element of the auxiliary array)
std::string PrintedSymbol(int32_t s);
// one signed term; empty for a negligible coefficient
std::string PrintTerm(const TExpandedTerm& record, double c);
// the sum of the records; "0" for none
std::string PrintTermList(const TExpandedPoly& records);
std::string PrintPoly(const Reihe* poly);
// auxiliary symbol s := the product of the symbols
void WriteProductSymbol(const std::vector<int32_t>& symbols, int32_t s);
// auxiliary symbol s := the sum of coefficient times symbol (symbol 0: the constant)
void WriteSumSymbol(const std::vector<int32_t>& symbols, const std::vector<int32_t>& coefficients, int32_t n, int32_t s);

// ---- model expressions in the generated code ----
// what is being translated: 0 identifier expressions, 1 time functions,
// 2 procedures of "_x" and "_v" (the start value), 3 contact and surface
// functions of "_p1" and "_p2"
extern uint8_t TranslationMode;
// the model whose identifiers the translation sees, and the object whose
// task source is written (the library functions' model); set by the writers
extern TQWCustomObject* GenerationModel;
extern TQWCustomObject* GenerationObject;
// a name of an expression as the generated code names it: the procedure's
// parameters in modes 2 and 3, an identifier of GenerationModel as a field
// of the variables record, any other name unchanged
void MapIdentifierName(std::string& name);
// the argument text of a call of the library function name rewritten for
// the generated code
void ConvertFunctionCall(std::string& args, const std::string& name);
// text with both rewritten (the scan of the model's expressions)
void TranslateExpression(std::string& text);

}  // namespace qw
