#pragma once
// Common subexpressions: a polynomial is replaced by one auxiliary symbol
// whose computation is recorded as entries (constants, products of symbols,
// signed sums of symbols) that the code writers print as assignments, in list
// order, before the statements that use them. Common factors are pulled out
// recursively; products and sums already recorded in the current section are
// reused, and a new one that is part of a recorded one splits it, so every
// symbol is defined before its first use in list order.
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "generator/polynomial.h"

namespace qw {

extern bool OptimizeEnabled;
extern bool PairProductsFirst;

struct TPzConstant {
  double Value = 0.0;  // magnitude of a coefficient
  int32_t Symbol = 0;
};
// the constant symbols in creation order, after the dummy record {0, 0}
extern std::vector<TPzConstant> PzConstant;
extern int32_t PzCount;

struct TSubexpressionEntry {
  int32_t Kind = 0;  // 0 product, 1 sum
  int32_t Symbol = 0;
  std::vector<int32_t> Factors;  // product: symbols (never 0)
  int32_t Hash = 0;              // product of two factors: its pair-index hash
  std::vector<int32_t> Terms;    // sum: symbols, 0 stands for the constant 1
  std::vector<int32_t> Signs;    // sum: +1 or -1 per term
  TSubexpressionEntry* Next = nullptr;
  TSubexpressionEntry* NextSum = nullptr;
};

// a term as the extraction works on it
struct TTermRecord {
  std::vector<int32_t> Factors;  // each symbol as often as its exponent
  int32_t Sign = 1;
};

void InitSubexpressions();
// a derivation step starts a section: reuse looks only at its entries
void OpenSubexpressionSection();
void OptimizePoly(ReihePtr& poly);
int32_t ConstantSymbol(double value);
int32_t ExtractProduct(const TTermRecord& record);
int32_t ExtractSum(const std::vector<int32_t>& symbols, const std::vector<int32_t>& signs, int32_t& sign);
int32_t SumOfProducts(std::vector<TTermRecord>& list, int32_t& sign);
void Factorize(std::vector<TTermRecord>& list, int32_t& symbol, int32_t& sign);
TSubexpressionEntry* LastSubexpressionEntry();
// the first entry of the list (nil when empty)
TSubexpressionEntry* FirstSubexpressionEntry();

// Bounds: a generation records at most MaxSubexpressionEntries entries and
// MaxPzConstants constants; reaching one raises EQWError.
constexpr size_t MaxSubexpressionEntries = size_t{1} << 22;
constexpr size_t MaxPzConstants = size_t{1} << 20;

}  // namespace qw
