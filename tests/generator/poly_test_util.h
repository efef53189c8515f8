#pragma once
// An independent form of sparse polynomials for the tests: a map from
// exponent vectors to coefficients, evaluated term by term; and the packed
// polynomials decoded from their words by the packing rule itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "generator/generator_data.h"
#include "generator/polynomial.h"
#include "generator/subexpressions.h"

namespace qw::testing_gen {

using TExps = std::vector<int>;  // [0..n], [0] unused
using TMapPoly = std::map<TExps, double>;

// the globals of a generation with n symbols, T translational and A angular coordinates
inline void StartAlgebra(int n, int T, int A) {
  ResetGeneratorGlobals();
  SetPackingConstants(8);
  N_Global_Symbols = n;
  TranslationalCount = T;
  AngularCount = A;
  PolyEnabled = true;
  SmallOrderTruncation = false;
  SmallOrderLimit = 2;
  SmallSymbolMarks.assign(static_cast<size_t>(n) + 1, 0);
  GivenTrigMarks.assign(static_cast<size_t>(n) + 1, 0);
  TimeFunctionList.clear();
  TimeSymbol = 0;
  SymbolCounter = n;
  InitSubexpressions();
}

// exponents of every term, decoded word by word (digit j of word w is the
// exponent of symbol (w-1)*9 + j + 1, weight 9^j)
inline TMapPoly Decode(const Reihe* p, int n) {
  TMapPoly m;
  for (; p; p = p->Next) {
    TExps e(static_cast<size_t>(n) + 1, 0);
    for (const MonomWord* w = p->Monom; w; w = w->Next) {
      long v = w->Value;
      for (int j = 0; j < 9; ++j, v /= 9) {
        const int s = (w->WordIndex - 1) * 9 + j + 1;
        if (v % 9 == 0) continue;
        if (s > n) {
          ADD_FAILURE() << "symbol " << s << " beyond " << n;
          continue;
        }
        e[static_cast<size_t>(s)] = static_cast<int>(v % 9);
      }
    }
    EXPECT_EQ(m.count(e), 0u) << "a monomial twice";
    m[e] += p->Coef;
  }
  return m;
}

inline long double Eval(const TMapPoly& m, const std::vector<double>& x) {
  long double sum = 0;
  for (const auto& [e, c] : m) {
    long double t = c;
    for (size_t s = 1; s < e.size(); ++s)
      for (int k = 0; k < e[s]; ++k) t *= x[s];
    sum += t;
  }
  return sum;
}

inline ReihePtr Build(const TMapPoly& m) {
  std::vector<ReihePtr> terms;
  for (const auto& [e, c] : m)
    if (ReihePtr t = MakePolyFromExponents(e, c)) terms.push_back(t);
  std::sort(terms.begin(), terms.end(),
            [](const Reihe* a, const Reihe* b) { return CompareMonomials(a->Monom, b->Monom) > 0; });
  ReihePtr r = nullptr;
  for (size_t i = terms.size(); i-- > 0;) {
    terms[i]->Next = r;
    r = terms[i];
  }
  return r;
}

inline TMapPoly Add(const TMapPoly& a, const TMapPoly& b) {
  TMapPoly r = a;
  for (const auto& [e, c] : b) r[e] += c;
  return r;
}

inline TMapPoly Mul(const TMapPoly& a, const TMapPoly& b) {
  TMapPoly r;
  for (const auto& [ea, ca] : a)
    for (const auto& [eb, cb] : b) {
      TExps e(ea.size());
      for (size_t s = 0; s < e.size(); ++s) e[s] = ea[s] + eb[s];
      r[e] += ca * cb;
    }
  return r;
}

inline TMapPoly Diff(const TMapPoly& a, int s) {
  TMapPoly r;
  for (const auto& [e, c] : a) {
    if (e[static_cast<size_t>(s)] == 0) continue;
    TExps d = e;
    d[static_cast<size_t>(s)] -= 1;
    r[d] += c * e[static_cast<size_t>(s)];
  }
  return r;
}

inline TMapPoly Monomial(int n, std::initializer_list<std::pair<int, int>> f, double c) {
  TExps e(static_cast<size_t>(n) + 1, 0);
  for (auto [s, k] : f) e[static_cast<size_t>(s)] += k;
  return TMapPoly{{e, c}};
}

// a random sparse polynomial: up to maxTerms terms of up to 4 symbols with
// exponents up to maxExp, coefficients of both signs over several decades
inline TMapPoly RandomPoly(std::mt19937& rng, int n, int maxTerms, int maxExp) {
  std::uniform_int_distribution<int> nt(1, maxTerms), nf(0, 4), sym(1, n), ex(1, maxExp);
  std::uniform_real_distribution<double> co(-3.0, 3.0), dec(-2.0, 2.0);
  TMapPoly m;
  const int terms = nt(rng);
  for (int i = 0; i < terms; ++i) {
    TExps e(static_cast<size_t>(n) + 1, 0);
    const int f = nf(rng);
    for (int k = 0; k < f; ++k) e[static_cast<size_t>(sym(rng))] = ex(rng);
    m[e] += co(rng) * std::pow(10.0, dec(rng));
  }
  return m;
}

inline std::vector<double> RandomPoint(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<double> x(static_cast<size_t>(n) + 1, 0.0);
  for (int s = 1; s <= n; ++s) x[static_cast<size_t>(s)] = u(rng);
  return x;
}

// |a - b| small against the size of the terms
inline void ExpectClose(long double a, long double b, long double scale, const char* what) {
  EXPECT_LE(std::fabs(static_cast<double>(a - b)), 1e-12 * static_cast<double>(1 + std::fabs(scale))) << what;
}

// the sum of |terms| at x: the scale of rounding errors
inline long double Scale(const TMapPoly& m, const std::vector<double>& x) {
  long double sum = 0;
  for (const auto& [e, c] : m) {
    long double t = std::fabs(c);
    for (size_t s = 1; s < e.size(); ++s)
      for (int k = 0; k < e[s]; ++k) t *= std::fabs(x[s]);
    sum += t;
  }
  return sum;
}

}  // namespace qw::testing_gen
