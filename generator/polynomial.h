#pragma once
// Sparse polynomials with double coefficients over numbered symbols: the
// arithmetic every derived quantity of the equation generator is held in.
// A monomial packs the exponents of SymbolsPerWord symbols into one 32-bit
// word (digits of base SymbolRadix, the lowest symbol least significant); a
// monomial is the list of its non-zero words in descending word order; a
// polynomial is a list of terms in descending monomial order, nullptr the
// zero polynomial. The variable that holds a ReihePtr owns its list.
//
// Bounds: a product or a text block that would exceed MaxPolyTerms terms, a
// product of more than MaxPolyProductWork term pairs, an exponent above
// MaxExponent and a symbol number above MaxSymbolNumber raise EQWError and
// leave the arguments as they were.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace qw {

struct MonomWord {
  int32_t WordIndex = 0;  // word number w, from 1
  int32_t Value = 0;      // packed digits of the symbols (w-1)k+1 .. wk
  MonomWord* Next = nullptr;
};

struct Reihe {
  MonomWord* Monom = nullptr;
  double Coef = 0.0;
  Reihe* Next = nullptr;
};
using ReihePtr = Reihe*;

// ---- packing constants and globals of one generation ----
extern int32_t MaxExponent;     // highest exponent of one symbol in a monomial
extern int32_t SymbolRadix;     // MaxExponent + 1
extern int32_t SymbolsPerWord;  // symbols packed into one word
extern std::vector<int32_t> RadixPowers;  // [0..SymbolsPerWord]
// sets MaxExponent, the radix, the symbols per word and the radix powers
void SetPackingConstants(int32_t maxExponent);

extern int32_t N_Global_Symbols;   // capacity of the named symbols
extern int32_t TranslationalCount;  // T
extern int32_t AngularCount;        // A
extern bool PolyEnabled;            // false: the term constructors give nil
extern bool SmallOrderTruncation;
extern int32_t SmallOrderLimit;
extern std::vector<int32_t> SmallSymbolMarks;  // index 1..N_Global_Symbols (slot 0 unused)
extern int32_t TimeSymbol;
// the running symbol counter: auxiliary symbols are numbered above N_Global_Symbols
extern int32_t SymbolCounter;

constexpr double PolyZeroEps = 1e-15;
constexpr size_t MaxPolyTerms = size_t{1} << 22;
constexpr size_t MaxPolyProductWork = size_t{1} << 26;
constexpr int32_t MaxSymbolNumber = int32_t{1} << 26;
// a term of the factor-record form holds this many distinct symbols at most
constexpr int32_t MaxTermFactors = 30;

// ---- construction and ownership ----
ReihePtr MakePoly(int32_t s, int32_t e, double c);
// e[1..N_Global_Symbols] (e[0] unused; missing entries count as 0)
ReihePtr MakePolyFromExponents(const std::vector<int32_t>& e, double c);
// which: 1 sine, 2 cosine of angle j
ReihePtr MakeTrigPoly(int32_t j, int32_t which, double c);
ReihePtr MakeSymbolPoly(int32_t s, int32_t c);
ReihePtr NewSymbolPoly();
void FreePoly(ReihePtr& poly);
void MovePoly(ReihePtr& src, ReihePtr& dst);
ReihePtr CopyPoly(const Reihe* poly);
int32_t PolyTermCount(const Reihe* poly);
double FirstCoef(const Reihe* poly);

// ---- arithmetic ----
void ScalePoly(ReihePtr& poly, double c);
void MergePoly(ReihePtr& a, ReihePtr& b, ReihePtr& result);
void AddPoly(const Reihe* a, const Reihe* b, ReihePtr& result);
void MulPoly(const Reihe* a, const Reihe* b, ReihePtr& result);
void DropSmallTerms(ReihePtr& poly);
// derivative of the first term of poly alone
void DiffTermBySymbol(const Reihe* poly, int32_t s, ReihePtr& result);
void DiffPolyBySymbol(const Reihe* poly, ReihePtr& result, int32_t s);
void DiffPolyByAngle(const Reihe* poly, ReihePtr& result, int32_t j);
void ReduceCosSquares(ReihePtr& poly);
bool ExceedsSmallOrder(const MonomWord* monom);
ReihePtr TruncatePoly(const Reihe* poly);

// monomial order: -1, 0, 1
int32_t CompareMonomials(const MonomWord* a, const MonomWord* b);
// exponent of symbol s in a monomial
int32_t MonomExponent(const MonomWord* monom, int32_t s);

// ---- factor records for the code writers ----
struct TExpandedTerm {
  double Coef = 0.0;
  int32_t FactorCount = 0;
  int32_t FactorSymbol[MaxTermFactors + 1] = {};    // [1..FactorCount]
  int32_t FactorExponent[MaxTermFactors + 1] = {};  // [1..FactorCount]
};
using TExpandedPoly = std::vector<TExpandedTerm>;
void ExpandPoly(const Reihe* poly, TExpandedPoly& list);
void FreeExpandedPoly(TExpandedPoly& list);

// ---- the text block of the work files ----
// applies ReduceCosSquares to poly first; lines end in CR LF
void WritePoly(std::ostream& out, ReihePtr& poly);
// EQWError on a malformed block (the stream is then left inside it)
void ReadPoly(std::istream& in, ReihePtr& poly);
void SkipPoly(std::istream& in);

// the value of poly when symbol s has values[s] (missing symbols count as 0)
long double EvaluatePoly(const Reihe* poly, const std::vector<double>& values);

// holds a polynomial for the length of a scope
class TPolyHolder {
 public:
  explicit TPolyHolder(ReihePtr p = nullptr) : fPoly(p) {}
  ~TPolyHolder() { FreePoly(fPoly); }
  TPolyHolder(const TPolyHolder&) = delete;
  TPolyHolder& operator=(const TPolyHolder&) = delete;
  ReihePtr& operator*() { return fPoly; }
  ReihePtr get() const { return fPoly; }

 private:
  ReihePtr fPoly;
};

}  // namespace qw
