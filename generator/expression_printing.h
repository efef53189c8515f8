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

}  // namespace qw
