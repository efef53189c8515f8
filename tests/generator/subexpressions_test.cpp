// Common subexpressions: every optimised polynomial keeps its value when the
// recorded entries are computed in list order (each symbol defined before its
// first use), the reuse and split rules of the small cases, and fewer
// operations on chains of rotations.
#include <gtest/gtest.h>

#include "tests/generator/poly_test_util.h"

namespace qw::testing_gen {
namespace {

constexpr int kSubN = 30;

class SubexpressionsTest : public ::testing::Test {
 protected:
  void SetUp() override { StartAlgebra(kSubN, 2, 3); }

  // the values of every auxiliary symbol from the base values, computing the
  // entries in list order; a symbol used before it is defined fails the test
  std::vector<double> Computed(const std::vector<double>& base) {
    std::vector<double> v(static_cast<size_t>(SymbolCounter) + 1, 0.0);
    std::vector<bool> defined(v.size(), false);
    for (int s = 1; s <= kSubN; ++s) {
      v[static_cast<size_t>(s)] = base[static_cast<size_t>(s)];
      defined[static_cast<size_t>(s)] = true;
    }
    for (size_t i = 1; i < PzConstant.size(); ++i) {
      v[static_cast<size_t>(PzConstant[i].Symbol)] = PzConstant[i].Value;
      defined[static_cast<size_t>(PzConstant[i].Symbol)] = true;
    }
    auto use = [&](int32_t s) {
      EXPECT_TRUE(s >= 0 && static_cast<size_t>(s) < v.size() && defined[static_cast<size_t>(s)])
          << "symbol " << s << " used before it is defined";
      return s >= 0 && static_cast<size_t>(s) < v.size() ? v[static_cast<size_t>(s)] : 0.0;
    };
    for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) {
      long double r = e->Kind == 0 ? 1.0L : 0.0L;
      if (e->Kind == 0) {
        EXPECT_GE(e->Factors.size(), 2u);
        for (int32_t f : e->Factors) r *= use(f);
      } else {
        EXPECT_EQ(e->Terms.size(), e->Signs.size());
        for (size_t k = 0; k < e->Terms.size(); ++k)
          r += e->Signs[k] * (e->Terms[k] == 0 ? 1.0 : use(e->Terms[k]));
      }
      EXPECT_FALSE(defined[static_cast<size_t>(e->Symbol)]) << "symbol " << e->Symbol << " defined twice";
      v[static_cast<size_t>(e->Symbol)] = static_cast<double>(r);
      defined[static_cast<size_t>(e->Symbol)] = true;
    }
    return v;
  }
  const TSubexpressionEntry* EntryOf(int32_t s) {
    for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next)
      if (e->Symbol == s) return e;
    return nullptr;
  }
  int EntryCount() {
    int n = 0;
    for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) ++n;
    return n;
  }
  static int32_t SymbolOf(const Reihe* p) {
    EXPECT_TRUE(p && !p->Next);
    if (!p || !p->Monom) return 0;
    EXPECT_FALSE(p->Monom->Next);
    int32_t v = p->Monom->Value, j = 0;
    while (v % 9 == 0) {
      v /= 9;
      ++j;
    }
    EXPECT_EQ(v, 1);
    return (p->Monom->WordIndex - 1) * 9 + j + 1;
  }
  std::mt19937 rng{77};
};

TEST_F(SubexpressionsTest, OptimisedPolynomialsKeepTheirValues) {
  for (int section = 0; section < 6; ++section) {
    OpenSubexpressionSection();
    std::vector<TMapPoly> originals;
    std::vector<ReihePtr> optimised;
    // related polynomials, as derivations make them: sums and products of a few
    const TMapPoly a = RandomPoly(rng, kSubN, 6, 2), b = RandomPoly(rng, kSubN, 6, 2), c = RandomPoly(rng, kSubN, 4, 1);
    for (const TMapPoly& m : {a, b, c, Mul(a, b), Mul(a, c), Add(Mul(a, b), c), Mul(Mul(a, c), b),
                              RandomPoly(rng, kSubN, 20, 3), Mul(b, b), Add(a, Monomial(kSubN, {}, -2.5))}) {
      originals.push_back(m);
      ReihePtr p = Build(m);
      OptimizePoly(p);
      // one auxiliary symbol (or a base symbol, or the constant 1), signed
      ASSERT_TRUE(p == nullptr || (!p->Next && std::fabs(std::fabs(p->Coef) - 1.0) < 1e-15));
      optimised.push_back(p);
    }
    for (int point = 0; point < 4; ++point) {
      const std::vector<double> x = RandomPoint(rng, kSubN);
      const std::vector<double> v = Computed(x);
      for (size_t i = 0; i < originals.size(); ++i)
        ExpectClose(EvaluatePoly(optimised[i], v), Eval(originals[i], x), Scale(originals[i], x), "optimised value");
    }
    for (ReihePtr& p : optimised) FreePoly(p);
  }
}

TEST_F(SubexpressionsTest, SmallCasesOfReuseAndSplitting) {
  // a lone symbol stays itself without an entry
  ReihePtr p = MakePoly(5, 1, 1.0);
  OptimizePoly(p);
  EXPECT_EQ(Decode(p, kSubN), Monomial(kSubN, {{5, 1}}, 1.0));
  EXPECT_EQ(EntryCount(), 0);
  FreePoly(p);
  // 2 x1 x2 - 2 x1 x3 = c (x1 (x2 - x3))
  ReihePtr q = Build(Add(Monomial(kSubN, {{1, 1}, {2, 1}}, 2.0), Monomial(kSubN, {{1, 1}, {3, 1}}, -2.0)));
  OptimizePoly(q);
  ASSERT_EQ(PzCount, 1);
  const int32_t c = PzConstant[1].Symbol;
  EXPECT_EQ(PzConstant[1].Value, 2.0);
  const TSubexpressionEntry* top = EntryOf(SymbolOf(q));
  ASSERT_TRUE(top && top->Kind == 0 && top->Factors.size() == 2);
  EXPECT_EQ(top->Factors[1], c);
  const TSubexpressionEntry* inner = EntryOf(top->Factors[0]);
  ASSERT_TRUE(inner && inner->Kind == 0 && inner->Factors.size() == 2);
  EXPECT_EQ(inner->Factors[1], 1);
  const TSubexpressionEntry* sum = EntryOf(inner->Factors[0]);
  ASSERT_TRUE(sum && sum->Kind == 1);
  // the terms in the polynomial's order: x1 x3 before x1 x2
  EXPECT_EQ(sum->Terms, (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(sum->Signs, (std::vector<int32_t>{-1, 1}));
  EXPECT_EQ(EntryCount(), 3);
  FreePoly(q);
  // coefficients 2.5 and -2.5 share one constant; magnitude 1 adds none
  ReihePtr r = MakePoly(4, 1, 2.5), s = MakePoly(6, 1, -2.5), u = MakePoly(7, 2, -1.0);
  OptimizePoly(r);
  OptimizePoly(s);
  OptimizePoly(u);
  EXPECT_EQ(PzCount, 2);
  EXPECT_LT(FirstCoef(s), 0.0);
  for (ReihePtr* x : {&r, &s, &u}) FreePoly(*x);
}

TEST_F(SubexpressionsTest, ProductsAreReusedAndSplitWithinASection) {
  OpenSubexpressionSection();
  ReihePtr p12 = Build(Monomial(kSubN, {{1, 1}, {2, 1}}, 1.0)), p123 = Build(Monomial(kSubN, {{1, 1}, {2, 1}, {3, 1}}, 1.0));
  OptimizePoly(p12);
  OptimizePoly(p123);
  const TSubexpressionEntry* e = EntryOf(SymbolOf(p123));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Factors, (std::vector<int32_t>{SymbolOf(p12), 3}));
  FreePoly(p12);
  FreePoly(p123);
  // the longer one first: the shorter splits it and is defined before it
  OpenSubexpressionSection();
  ReihePtr l = Build(Monomial(kSubN, {{4, 1}, {5, 1}, {6, 1}}, 1.0)), sh = Build(Monomial(kSubN, {{4, 1}, {5, 1}}, 1.0));
  OptimizePoly(l);
  OptimizePoly(sh);
  const int32_t ls = SymbolOf(l), ss = SymbolOf(sh);
  int order = 0, posL = -1, posS = -1;
  for (const TSubexpressionEntry* x = FirstSubexpressionEntry(); x; x = x->Next, ++order) {
    if (x->Symbol == ls) posL = order;
    if (x->Symbol == ss) posS = order;
  }
  ASSERT_GE(posS, 0);
  EXPECT_LT(posS, posL);
  EXPECT_EQ(EntryOf(ls)->Factors, (std::vector<int32_t>{ss, 6}));
  const std::vector<double> x = RandomPoint(rng, kSubN);
  const std::vector<double> v = Computed(x);
  EXPECT_DOUBLE_EQ(v[static_cast<size_t>(ls)], x[4] * x[5] * x[6]);
  FreePoly(l);
  FreePoly(sh);
  // extraction off: nothing changes
  OptimizeEnabled = false;
  ReihePtr w = Build(Monomial(kSubN, {{1, 2}}, 3.0));
  OptimizePoly(w);
  EXPECT_EQ(Decode(w, kSubN), Monomial(kSubN, {{1, 2}}, 3.0));
  FreePoly(w);
  OptimizeEnabled = true;
}

TEST_F(SubexpressionsTest, PairProductsFirstReuseAnEqualLongProductWithinASection) {
  // the mass matrix's mode: x1 x2 x3 met twice in a section is one entry, in
  // the next section it is recorded anew; the values stay
  PairProductsFirst = true;
  OpenSubexpressionSection();
  const TMapPoly m = Monomial(kSubN, {{1, 1}, {2, 1}, {3, 1}}, 1.0);
  ReihePtr a = Build(m), b = Build(m);
  OptimizePoly(a);
  const int before = EntryCount();
  OptimizePoly(b);
  EXPECT_EQ(EntryCount(), before);
  EXPECT_EQ(SymbolOf(b), SymbolOf(a));
  OpenSubexpressionSection();
  ReihePtr c = Build(m);
  OptimizePoly(c);
  EXPECT_NE(SymbolOf(c), SymbolOf(a));
  EXPECT_EQ(EntryCount(), before + 1);
  const std::vector<double> x = RandomPoint(rng, kSubN);
  const std::vector<double> v = Computed(x);
  for (const ReihePtr& p : {a, b, c}) EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(p, v)), x[1] * x[2] * x[3]);
  for (ReihePtr* p : {&a, &b, &c}) FreePoly(*p);
  PairProductsFirst = false;
}

// operations of a polynomial written out term by term
int Operations(const Reihe* p) {
  int ops = 0, terms = 0;
  TExpandedPoly list;
  ExpandPoly(p, list);
  for (const TExpandedTerm& t : list) {
    int f = std::fabs(std::fabs(t.Coef) - 1.0) > 1e-15 ? 1 : 0;
    for (int k = 1; k <= t.FactorCount; ++k) f += t.FactorExponent[k];
    ops += std::max(f - 1, 0);
    ++terms;
  }
  return ops + std::max(terms - 1, 0);
}

TEST_F(SubexpressionsTest, ChainsOfRotationsNeedFewerOperations) {
  // three angles about tilted axes: the orientation of the last body
  StartAlgebra(40, 0, 3);
  TransMatr a{};
  for (int i = 1; i <= 3; ++i) a[i][i] = MakeSymbolPoly(0, 1);
  const double axes[3][3] = {{0, 0, 1}, {0.6, 0.8, 0}, {0, 0.28, 0.96}};
  for (int k = 0; k < 3; ++k) {
    Coordin_ axis{nullptr, MakePoly(0, 0, axes[k][0]), MakePoly(0, 0, axes[k][1]), MakePoly(0, 0, axes[k][2])};
    TransMatr r = RotationMatrix(k + 1, 3, axis, false, 0, 0.0);
    TransMatr next = MulMat3(r, a);
    FreeMat3(a);
    FreeMat3(r);
    FreeVec3(axis);
    a = next;
  }
  int before = 0, after = 0;
  std::vector<TMapPoly> originals;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      before += Operations(a[i][j]);
      originals.push_back(Decode(a[i][j], 40));
    }
  OpenSubexpressionSection();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) OptimizePoly(a[i][j]);
  for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next)
    after += static_cast<int>(e->Kind == 0 ? e->Factors.size() : e->Terms.size()) - 1;
  EXPECT_LT(after, before / 2) << before << " -> " << after;
  // the values stay: angles with their sines and cosines
  std::vector<double> x(41, 0.0);
  for (int j = 1; j <= 3; ++j) {
    x[static_cast<size_t>(j)] = 0.3 * j;
    x[static_cast<size_t>(6 + j)] = std::sin(0.3 * j);
    x[static_cast<size_t>(9 + j)] = std::cos(0.3 * j);
  }
  std::vector<double> v(static_cast<size_t>(SymbolCounter) + 1, 0.0);
  std::copy(x.begin(), x.end(), v.begin());
  for (size_t i = 1; i < PzConstant.size(); ++i) v[static_cast<size_t>(PzConstant[i].Symbol)] = PzConstant[i].Value;
  for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) {
    long double r = e->Kind == 0 ? 1.0L : 0.0L;
    if (e->Kind == 0) {
      for (int32_t f : e->Factors) r *= v[static_cast<size_t>(f)];
    } else {
      for (size_t k = 0; k < e->Terms.size(); ++k) r += e->Signs[k] * (e->Terms[k] ? v[static_cast<size_t>(e->Terms[k])] : 1.0);
    }
    v[static_cast<size_t>(e->Symbol)] = static_cast<double>(r);
  }
  for (int i = 1, k = 0; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j, ++k)
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(a[i][j], v)), static_cast<double>(Eval(originals[static_cast<size_t>(k)], x)),
                  1e-13);
  FreeMat3(a);
}

}  // namespace
}  // namespace qw::testing_gen
