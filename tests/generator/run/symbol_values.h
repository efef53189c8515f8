#pragma once
// The values of the generator's symbols at a state of the run: identifiers,
// coordinates with their rates, sines and cosines, generalised
// accelerations, the constants and the auxiliary symbols of the
// subexpression entries in list order; the caller adds the inputs.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "generator/polynomial.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/time_function.h"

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

// the time t and the driven coordinates at t: each time function's value and
// derivatives as the run evaluates them, the driven angles with their sines
// and cosines
inline void TimeValues(std::vector<double>& x, double t) {
  if (TimeSymbol >= 1 && static_cast<size_t>(TimeSymbol) < x.size()) x[static_cast<size_t>(TimeSymbol)] = t;
  for (const auto& f : TimeFunctionList) {
    auto* tf = static_cast<TTimeFunction*>(f ? f->TFunction : nullptr);
    if (!tf || f->FunctionPosition < 1) continue;
    double cell = t, v = 0, dv = 0, ddv = 0;
    std::unique_ptr<TEvaluatorList> formulas = CompileTimeFormulas(*tf, f->Owner, &cell, nullptr);
    EvaluateTimeFormulas(*tf, formulas.get(), cell, t, v, dv, ddv);
    const size_t s = static_cast<size_t>(f->FunctionPosition);
    x[s] = v;
    x[s + 1] = dv;
    x[s + 2] = ddv;
  }
  const int32_t T = TranslationalCount, A = AngularCount;
  for (const TJointInfoRecord& info : JointInfo)
    for (const auto& r : info.Transforms) {
      if ((r->Kind != 2 && r->Kind != 4) || r->DrivenNumber < 1 ||
          static_cast<size_t>(r->DrivenNumber) >= CoordSymbols.size())
        continue;
      const double value = static_cast<double>(EvaluatePoly(r->TimeFunction, x)),
                   rate = static_cast<double>(EvaluatePoly(r->TimeFunctionRate, x));
      const int32_t k = CoordSymbols[static_cast<size_t>(r->DrivenNumber)];
      if (k > 0) {
        x[static_cast<size_t>(k)] = value;
        x[static_cast<size_t>(T + A + k)] = rate;
      } else if (k < 0) {
        x[static_cast<size_t>(T - k)] = value;
        x[static_cast<size_t>(2 * T + A - k)] = rate;
        x[static_cast<size_t>(2 * T + 2 * A - k)] = std::sin(value);
        x[static_cast<size_t>(2 * T + 3 * A - k)] = std::cos(value);
      }
    }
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
