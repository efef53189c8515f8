#pragma once
// The values of the generator's symbols at a state of the run: identifiers,
// coordinates with their rates, sines and cosines, generalised
// accelerations, the constants and the auxiliary symbols of the
// subexpression entries in list order; the caller adds the inputs.
#include <cmath>
#include <cstdint>
#include <vector>

#include "generator/polynomial.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"

namespace qw::testing_sim {

// the one symbol of a single-symbol polynomial
inline int32_t SymbolOf(const Reihe* p) {
  int32_t val = p->Monom->Value, j = 0;
  while (val % SymbolRadix == 0) {
    val /= SymbolRadix;
    ++j;
  }
  return (p->Monom->WordIndex - 1) * SymbolsPerWord + j + 1;
}

// the named symbols at (q, v, a); inputs (body loads, joint forces) left 0
inline std::vector<double> StateValues(const std::vector<double>& q, const std::vector<double>& v,
                                       const std::vector<double>& a) {
  std::vector<double> x(static_cast<size_t>(SymbolCounter) + 1, 0.0);
  for (int32_t s = 1; s <= NamedSymbolCount; ++s)
    if (TIdentifier* id = SymbolIdentifiers[static_cast<size_t>(s)]) x[static_cast<size_t>(s)] = id->GetValue();
  const int32_t T = TranslationalCount, A = AngularCount;
  for (int32_t c = 1; c <= CoordinateCount; ++c) {
    const int32_t k = CoordSymbols[static_cast<size_t>(c)];
    const size_t i = static_cast<size_t>(c - 1);
    if (k > 0) {
      x[static_cast<size_t>(k)] = q[i];
      x[static_cast<size_t>(T + A + k)] = v[i];
    } else if (k < 0) {
      const int32_t j = -k;
      x[static_cast<size_t>(T + j)] = q[i];
      x[static_cast<size_t>(2 * T + A + j)] = v[i];
      x[static_cast<size_t>(2 * T + 2 * A + j)] = std::sin(q[i]);
      x[static_cast<size_t>(2 * T + 3 * A + j)] = std::cos(q[i]);
    }
    if (static_cast<size_t>(c) < ApSymbols.size())
      x[static_cast<size_t>(SymbolOf(ApSymbols[static_cast<size_t>(c)]))] = a[i];
  }
  // expressions the algebra does not expand: their values in their model
  for (const auto& n : NewSymbolList)
    if (n->P && n->Owner) x[static_cast<size_t>(SymbolOf(n->P))] = EvalExpression(n->Owner->IdentifierList.get(), n->Expression);
  return x;
}

// the auxiliary symbols once the named ones stand
inline void SubexpressionValues(std::vector<double>& x) {
  for (size_t i = 1; i < PzConstant.size(); ++i) x[static_cast<size_t>(PzConstant[i].Symbol)] = PzConstant[i].Value;
  for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) {
    long double r = e->Kind == 0 ? 1.0L : 0.0L;
    if (e->Kind == 0)
      for (int32_t f : e->Factors) r *= x[static_cast<size_t>(f)];
    else
      for (size_t k = 0; k < e->Terms.size(); ++k)
        r += e->Signs[k] * (e->Terms[k] == 0 ? 1.0 : x[static_cast<size_t>(e->Terms[k])]);
    x[static_cast<size_t>(e->Symbol)] = static_cast<double>(r);
  }
}

}  // namespace qw::testing_sim
