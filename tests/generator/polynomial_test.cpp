// The polynomial algebra against an independent form of the same
// polynomials (exponent maps evaluated term by term) at random points, the
// packing and order rules, the text block and the bounds.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/qw_exception.h"
#include "tests/generator/poly_test_util.h"

namespace qw::testing_gen {
namespace {

constexpr int kN = 50, kT = 3, kA = 4;  // symbols 1..3, angles 4..7, velocities, sines 22..25, cosines 26..29

class PolynomialTest : public ::testing::Test {
 protected:
  void SetUp() override { StartAlgebra(kN, kT, kA); }
  void TearDown() override {
    TimeFunctionList.clear();
    SmallOrderTruncation = false;
  }
  std::mt19937 rng{20261216};
};

TEST_F(PolynomialTest, RandomSumsProductsAndDerivativesAgreeWithTermByTermValues) {
  for (int round = 0; round < 200; ++round) {
    const TMapPoly a = RandomPoly(rng, kN, 12, 3), b = RandomPoly(rng, kN, 12, 3);
    TPolyHolder pa(Build(a)), pb(Build(b));
    // the built polynomial holds exactly the map's terms
    const TMapPoly da = Decode(pa.get(), kN);
    for (const auto& [e, c] : a) {
      if (std::fabs(c) >= 1e-15) {
        EXPECT_DOUBLE_EQ(da.at(e), c);
      }
    }
    TPolyHolder sum, prod, merged(CopyPoly(pa.get())), other(CopyPoly(pb.get()));
    AddPoly(pa.get(), pb.get(), *sum);
    MulPoly(pa.get(), pb.get(), *prod);
    MergePoly(*merged, *other, *merged);
    EXPECT_EQ(*other, nullptr);
    const int s = 1 + round % kN;
    TPolyHolder ds;
    DiffPolyBySymbol(pa.get(), *ds, s);
    const TMapPoly sumMap = Add(a, b), prodMap = Mul(a, b), diffMap = Diff(a, s);
    for (int p = 0; p < 3; ++p) {
      const std::vector<double> x = RandomPoint(rng, kN);
      ExpectClose(EvaluatePoly(sum.get(), x), Eval(sumMap, x), Scale(sumMap, x), "sum");
      ExpectClose(EvaluatePoly(merged.get(), x), Eval(sumMap, x), Scale(sumMap, x), "merge");
      ExpectClose(EvaluatePoly(prod.get(), x), Eval(prodMap, x), Scale(prodMap, x), "product");
      ExpectClose(EvaluatePoly(ds.get(), x), Eval(diffMap, x), Scale(diffMap, x), "derivative");
      // the decoded words give the same values (the packing rule, not our evaluator)
      ExpectClose(Eval(Decode(prod.get(), kN), x), Eval(prodMap, x), Scale(prodMap, x), "decoded product");
    }
    // terms in strictly descending order
    for (const Reihe* t = prod.get(); t && t->Next; t = t->Next) EXPECT_GT(CompareMonomials(t->Monom, t->Next->Monom), 0);
  }
}

TEST_F(PolynomialTest, DerivativeByAngleFollowsSineAndCosine) {
  for (int round = 0; round < 100; ++round) {
    const int j = 1 + round % kA;
    const int q = kT + j, sn = 2 * kT + 2 * kA + j, cs = 2 * kT + 3 * kA + j;
    // terms in the angle, its sine and cosine and other symbols
    TMapPoly a;
    std::uniform_int_distribution<int> ex(0, 3), other(1, kN);
    std::uniform_real_distribution<double> co(-2, 2);
    for (int k = 0; k < 8; ++k) {
      TExps e(kN + 1, 0);
      e[static_cast<size_t>(q)] = ex(rng);
      e[static_cast<size_t>(sn)] = ex(rng);
      e[static_cast<size_t>(cs)] = ex(rng);
      const int o = other(rng);
      if (o != q && o != sn && o != cs) e[static_cast<size_t>(o)] = 1;
      a[e] += co(rng);
    }
    TPolyHolder pa(Build(a)), d;
    DiffPolyByAngle(pa.get(), *d, j);
    const TMapPoly expect = Add(Add(Diff(a, q), Mul(Diff(a, sn), Monomial(kN, {{cs, 1}}, 1.0))),
                                Mul(Diff(a, cs), Monomial(kN, {{sn, 1}}, -1.0)));
    const std::vector<double> x = RandomPoint(rng, kN);
    ExpectClose(EvaluatePoly(d.get(), x), Eval(expect, x), Scale(expect, x), "angle derivative");
  }
}

TEST_F(PolynomialTest, TimeDerivativeGoesThroughTheTimeFunctionsOnce) {
  TimeSymbol = 30;
  auto f = std::make_unique<TTimeFunctionS>(nullptr);
  f->FunctionPosition = 31;
  TimeFunctionList.push_back(std::move(f));
  // a second record repeating the first shares its symbols and adds nothing
  auto g = std::make_unique<TTimeFunctionS>(nullptr);
  g->FunctionPosition = 31;
  g->SecondaryFunction = true;
  TimeFunctionList.push_back(std::move(g));
  // p = 2 t x31^2 + x32 x1
  const TMapPoly a = Add(Monomial(kN, {{30, 1}, {31, 2}}, 2.0), Monomial(kN, {{32, 1}, {1, 1}}, 1.0));
  TPolyHolder pa(Build(a)), d;
  DiffPolyBySymbol(pa.get(), *d, TimeSymbol);
  // dp/dt = 2 x31^2 + 4 t x31 x32 + x33 x1
  const TMapPoly expect = Add(Add(Monomial(kN, {{31, 2}}, 2.0), Monomial(kN, {{30, 1}, {31, 1}, {32, 1}}, 4.0)),
                              Monomial(kN, {{33, 1}, {1, 1}}, 1.0));
  EXPECT_EQ(Decode(d.get(), kN), expect);
  // the value symbol alone gives its rate
  TPolyHolder v(MakeSymbolPoly(31, 1)), dv;
  DiffPolyBySymbol(v.get(), *dv, TimeSymbol);
  EXPECT_EQ(Decode(dv.get(), kN), Monomial(kN, {{32, 1}}, 1.0));
}

TEST_F(PolynomialTest, SmallOrderTruncationDropsExactlyTheHighOrderTerms) {
  for (int s : {1, 2, 8}) SmallSymbolMarks[static_cast<size_t>(s)] = 1;
  SmallOrderTruncation = true;
  auto order = [](const TExps& e) { return e[1] + e[2] + e[8]; };
  for (int round = 0; round < 50; ++round) {
    const TMapPoly a = RandomPoly(rng, 10, 8, 2), b = RandomPoly(rng, 10, 8, 2);
    TMapPoly full = Mul(a, b), kept, free;
    for (const auto& [e, c] : full) {
      TExps e50(kN + 1, 0);
      std::copy(e.begin(), e.end(), e50.begin());
      if (order(e) <= 2) kept[e50] = c;
      if (order(e) == 0) free[e50] = c;
    }
    TMapPoly a50, b50;
    auto widen = [](const TMapPoly& m) {
      TMapPoly r;
      for (const auto& [e, c] : m) {
        TExps w(kN + 1, 0);
        std::copy(e.begin(), e.end(), w.begin());
        r[w] = c;
      }
      return r;
    };
    a50 = widen(a);
    b50 = widen(b);
    TPolyHolder pa(Build(a50)), pb(Build(b50)), prod;
    MulPoly(pa.get(), pb.get(), *prod);
    TPolyHolder trunc(TruncatePoly(prod.get()));
    EXPECT_EQ(SmallOrderLimit, 2);
    const std::vector<double> x = RandomPoint(rng, kN);
    ExpectClose(EvaluatePoly(prod.get(), x), Eval(kept, x), Scale(kept, x), "truncated product");
    ExpectClose(EvaluatePoly(trunc.get(), x), Eval(free, x), Scale(free, x), "terms free of small symbols");
  }
  // without marks nothing is dropped
  SmallSymbolMarks.assign(kN + 1, 0);
  TPolyHolder a(MakePoly(1, 3, 1.0)), b(MakePoly(2, 3, 1.0)), p;
  MulPoly(a.get(), b.get(), *p);
  EXPECT_EQ(PolyTermCount(p.get()), 1);
}

TEST_F(PolynomialTest, TextBlockReadsBackToTheReducedPolynomial) {
  for (int round = 0; round < 100; ++round) {
    TMapPoly a = RandomPoly(rng, kN, 15, 4);
    // squared cosines to reduce
    a = Add(a, Monomial(kN, {{2 * kT + 3 * kA + 1, 4}, {5, 1}}, 0.75));
    a = Add(a, Monomial(kN, {{2 * kT + 3 * kA + 2, 2}}, -1.0 / 3.0));
    TPolyHolder p(Build(a));
    std::ostringstream out;
    WritePoly(out, *p);
    std::istringstream in(out.str());
    TPolyHolder back;
    ReadPoly(in, *back);
    // the same terms to the last bit
    EXPECT_EQ(Decode(back.get(), kN), Decode(p.get(), kN));
    // reduction keeps the value where cos^2 + sin^2 = 1
    std::vector<double> x = RandomPoint(rng, kN);
    for (int j = 1; j <= kA; ++j) {
      x[static_cast<size_t>(2 * kT + 2 * kA + j)] = std::sin(x[static_cast<size_t>(kT + j)]);
      x[static_cast<size_t>(2 * kT + 3 * kA + j)] = std::cos(x[static_cast<size_t>(kT + j)]);
    }
    ExpectClose(EvaluatePoly(back.get(), x), Eval(a, x), Scale(a, x) * 4, "reduced value");
    // SkipPoly passes over one block exactly
    std::istringstream twice(out.str() + out.str());
    SkipPoly(twice);
    TPolyHolder second;
    ReadPoly(twice, *second);
    EXPECT_EQ(Decode(second.get(), kN), Decode(p.get(), kN));
  }
  std::ostringstream zero;
  ReihePtr nil = nullptr;
  WritePoly(zero, nil);
  EXPECT_EQ(zero.str(), "@\r\n");
  std::istringstream in(zero.str());
  TPolyHolder r(MakePoly(1, 1, 1.0));
  ReadPoly(in, *r);
  EXPECT_EQ(r.get(), nullptr);
}

TEST_F(PolynomialTest, TextBlockFormatOfOneTerm) {
  TPolyHolder p(MakePoly(10, 1, -2.5));
  std::ostringstream out;
  WritePoly(out, *p);
  EXPECT_EQ(out.str(), "-2.5000000000000000E+0000\r\n2\r\n1\r\n&\r\n@\r\n");
}

TEST_F(PolynomialTest, MalformedTextBlocksAreRefused) {
  const char* bad[] = {
      "",                                // no end
      "1.0\r\n1\r\n1\r\n",               // no "&" and no "@"
      "abc\r\n&\r\n@\r\n",               // coefficient
      "1.0\r\n1\r\nx\r\n&\r\n@\r\n",     // word value
      "1.0\r\n0\r\n1\r\n&\r\n@\r\n",     // word number 0
      "1.0\r\n1\r\n387420489\r\n&\r\n@\r\n",  // beyond the digits of a word
      "1.0\r\n1\r\n0\r\n&\r\n@\r\n",     // a zero word
      "1.0\r\n1\r\n1\r\n2\r\n1\r\n&\r\n@\r\n",  // words out of order
      "1.0\r\n1\r\n1\r\n&\r\n2.0\r\n2\r\n1\r\n&\r\n@\r\n",  // terms out of order
      "1.0\r\n&\r\n1.0\r\n&\r\n@\r\n",   // one monomial twice
      "1e999\r\n&\r\n@\r\n",             // not finite
  };
  for (const char* text : bad) {
    std::istringstream in(text);
    TPolyHolder p;
    EXPECT_THROW(ReadPoly(in, *p), EQWError) << text;
    EXPECT_EQ(p.get(), nullptr);
  }
}

TEST_F(PolynomialTest, PackingAndOrderEdgeCases) {
  EXPECT_EQ(SymbolsPerWord, 9);
  EXPECT_EQ(RadixPowers[9], 387420489);
  EXPECT_EQ(MakePoly(0, 1, 1e-16), nullptr);
  TPolyHolder c(MakePoly(0, 1, 1e-15));
  ASSERT_NE(c.get(), nullptr);
  EXPECT_EQ(c.get()->Monom, nullptr);
  TPolyHolder x1(MakePoly(1, 1, 1.0)), x10(MakePoly(10, 1, 1.0)), sq, prod;
  MulPoly(x1.get(), x1.get(), *sq);
  EXPECT_EQ(sq.get()->Monom->WordIndex, 1);
  EXPECT_EQ(sq.get()->Monom->Value, 2);
  EXPECT_EQ(x10.get()->Monom->WordIndex, 2);
  EXPECT_EQ(x10.get()->Monom->Value, 1);
  MulPoly(x1.get(), x10.get(), *prod);
  const MonomWord* m = prod.get()->Monom;
  ASSERT_TRUE(m && m->Next);
  EXPECT_EQ(m->WordIndex, 2);
  EXPECT_EQ(m->Next->WordIndex, 1);
  EXPECT_EQ(m->Next->Value, 1);
  TPolyHolder x2(MakePoly(2, 1, 1.0)), x1p8(MakePoly(1, 8, 1.0));
  EXPECT_GT(CompareMonomials(x2.get()->Monom, x1p8.get()->Monom), 0);
  std::vector<int32_t> all(kN + 1, 0);
  for (int s = 1; s <= 9; ++s) all[static_cast<size_t>(s)] = 8;
  TPolyHolder big(MakePolyFromExponents(all, 1.0));
  EXPECT_GT(CompareMonomials(x10.get()->Monom, big.get()->Monom), 0);
  // x1 + 1 and -x1 leave 1; a polynomial and its negation merge to nil
  TPolyHolder a(MakePoly(1, 1, 1.0)), one(MakePoly(0, 0, 1.0)), s, neg(MakePoly(1, 1, -1.0));
  MergePoly(*a, *one, *s);
  MergePoly(*s, *neg, *s);
  ASSERT_EQ(PolyTermCount(s.get()), 1);
  EXPECT_EQ(s.get()->Monom, nullptr);
  EXPECT_EQ(FirstCoef(s.get()), 1.0);
  ReihePtr p = MakePoly(3, 2, 4.0), q = CopyPoly(p), r = nullptr;
  ScalePoly(q, -1.0);
  MergePoly(p, q, r);
  EXPECT_EQ(r, nullptr);
  TPolyHolder z(MakePoly(3, 1, 2.0));
  ScalePoly(*z, 0.0);
  EXPECT_EQ(z.get(), nullptr);
  // derivatives of single terms
  TPolyHolder t(MakePoly(5, 2, 3.0)), d, none, lone(MakePoly(5, 1, 1.0)), dl;
  DiffTermBySymbol(t.get(), 5, *d);
  EXPECT_EQ(Decode(d.get(), kN), Monomial(kN, {{5, 1}}, 6.0));
  DiffTermBySymbol(t.get(), 6, *none);
  EXPECT_EQ(none.get(), nullptr);
  DiffTermBySymbol(lone.get(), 5, *dl);
  ASSERT_NE(dl.get(), nullptr);
  EXPECT_EQ(dl.get()->Monom, nullptr);
  // sin_j cos_j by the angle: cos^2 - sin^2; cos^4 reduces once
  const int sn = 2 * kT + 2 * kA + 1, cs = 2 * kT + 3 * kA + 1;
  TPolyHolder sc(Build(Monomial(kN, {{sn, 1}, {cs, 1}}, 1.0))), dsc;
  DiffPolyByAngle(sc.get(), *dsc, 1);
  EXPECT_EQ(Decode(dsc.get(), kN), Add(Monomial(kN, {{cs, 2}}, 1.0), Monomial(kN, {{sn, 2}}, -1.0)));
  TPolyHolder c2(MakePoly(cs, 2, 1.0)), c4(MakePoly(cs, 4, 1.0));
  ReduceCosSquares(*c2);
  ReduceCosSquares(*c4);
  EXPECT_EQ(Decode(c2.get(), kN), Add(Monomial(kN, {}, 1.0), Monomial(kN, {{sn, 2}}, -1.0)));
  EXPECT_EQ(Decode(c4.get(), kN), Add(Monomial(kN, {{cs, 2}}, 1.0), Monomial(kN, {{sn, 2}, {cs, 2}}, -1.0)));
  // the trigonometric constructor
  TPolyHolder st(MakeTrigPoly(2, 1, 1.0)), ct(MakeTrigPoly(2, 2, 1.0));
  EXPECT_EQ(Decode(st.get(), kN), Monomial(kN, {{sn + 1, 1}}, 1.0));
  EXPECT_EQ(Decode(ct.get(), kN), Monomial(kN, {{cs + 1, 1}}, 1.0));
}

TEST_F(PolynomialTest, FactorRecordsListTheMonomialsDigits) {
  TPolyHolder p(Build(Add(Monomial(kN, {{3, 2}, {12, 1}, {40, 5}}, -1.5), Monomial(kN, {}, 2.0))));
  TExpandedPoly list;
  ExpandPoly(p.get(), list);
  ASSERT_EQ(list.size(), 2u);
  // word 5 (symbol 40) first, then word 2 (12), then word 1 (3)
  EXPECT_EQ(list[0].Coef, -1.5);
  ASSERT_EQ(list[0].FactorCount, 3);
  EXPECT_EQ(list[0].FactorSymbol[1], 40);
  EXPECT_EQ(list[0].FactorExponent[1], 5);
  EXPECT_EQ(list[0].FactorSymbol[2], 12);
  EXPECT_EQ(list[0].FactorSymbol[3], 3);
  EXPECT_EQ(list[0].FactorExponent[3], 2);
  EXPECT_EQ(list[1].FactorCount, 0);
  // more distinct symbols than a record holds
  std::vector<int32_t> e(kN + 1, 0);
  for (int s = 1; s <= 31; ++s) e[static_cast<size_t>(s)] = 1;
  TPolyHolder wide(MakePolyFromExponents(e, 1.0));
  EXPECT_THROW(ExpandPoly(wide.get(), list), EQWError);
}

TEST_F(PolynomialTest, BoundsRaiseAndLeaveTheArguments) {
  // an exponent beyond the packing: refused, not carried into the next symbol
  TPolyHolder a(MakePoly(1, 5, 1.0)), b(MakePoly(1, 4, 1.0)), r(MakePoly(2, 1, 1.0));
  EXPECT_THROW(MulPoly(a.get(), b.get(), *r), EQWError);
  EXPECT_EQ(Decode(r.get(), kN), Monomial(kN, {{2, 1}}, 1.0));
  EXPECT_EQ(Decode(a.get(), kN), Monomial(kN, {{1, 5}}, 1.0));
  EXPECT_THROW(MakePoly(1, 9, 1.0), EQWError);
  // a squared cosine whose sine is at the highest exponent cannot be reduced
  TPolyHolder sc(Build(Monomial(kN, {{2 * kT + 3 * kA + 1, 2}, {2 * kT + 2 * kA + 1, 7}}, 1.0)));
  EXPECT_THROW(ReduceCosSquares(*sc), EQWError);
  EXPECT_EQ(PolyTermCount(sc.get()), 1);
  // a symbol beyond the capacity: the message, no polynomial
  EXPECT_EQ(MakePoly(kN + 1, 1, 1.0), nullptr);
  // a product too large to form: refused before any work
  TMapPoly many;
  for (int s = 1; s <= 25; ++s)
    for (int e = 1; e <= 4; ++e)
      for (int u = 26; u <= 50; ++u)
        for (int f = 1; f <= 4; ++f) many[Monomial(kN, {{s, e}, {u, f}}, 1.0).begin()->first] = 1.0;
  TPolyHolder m(Build(many)), m2(MakePoly(1, 1, 1.0));
  EXPECT_THROW(MulPoly(m.get(), m.get(), *m2), EQWError);
  EXPECT_EQ(Decode(m2.get(), kN), Monomial(kN, {{1, 1}}, 1.0));
}


// values computed once with SymPy 1.14 (p and r expanded, differentiated and
// evaluated in exact arithmetic, then to 20 digits)
TEST(PolynomialSymPyTable, SmallProductsAndDerivatives) {
  // T = 1, A = 1: x1 = 1, angle q = 2, velocities 3 and 4, sin q = 5, cos q = 6; x7, x8 further symbols
  StartAlgebra(8, 1, 1);
  // p = 3 x1^2 s1 - 2 c1^2 x7 + q x8 / 2 + 1, r = x1 c1 - s1 x8^2 + 2
  const TMapPoly pm = Add(Add(Monomial(8, {{1, 2}, {5, 1}}, 3.0), Monomial(8, {{6, 2}, {7, 1}}, -2.0)),
                          Add(Monomial(8, {{2, 1}, {8, 1}}, 0.5), Monomial(8, {}, 1.0)));
  const TMapPoly rm = Add(Add(Monomial(8, {{1, 1}, {6, 1}}, 1.0), Monomial(8, {{5, 1}, {8, 2}}, -1.0)),
                          Monomial(8, {}, 2.0));
  TPolyHolder p(Build(pm)), r(Build(rm)), pr, pr2, dx1, dx8, dq, d2;
  MulPoly(p.get(), r.get(), *pr);
  MulPoly(pr.get(), pr.get(), *pr2);
  DiffPolyBySymbol(pr.get(), *dx1, 1);
  DiffPolyBySymbol(pr.get(), *dx8, 8);
  DiffPolyByAngle(pr.get(), *dq, 1);
  DiffPolyBySymbol(dx1.get(), *d2, 1);
  std::vector<double> x(9, 0.0);
  x[1] = 0.7;
  x[2] = 0.4;
  x[5] = std::sin(0.4);
  x[6] = std::cos(0.4);
  x[7] = 1.3;
  x[8] = -0.6;
  EXPECT_EQ(PolyTermCount(pr.get()), 12);
  EXPECT_EQ(PolyTermCount(pr2.get()), 60);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(pr.get(), x)), -1.8866133692760059174, 1e-14);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(pr2.get(), x)), 3.5593100051309630684, 1e-14);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(dx1.get(), x)), 3.4025267240996440135, 1e-14);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(dx8.get(), x)), 0.14890407629273215790, 1e-14);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(dq.get(), x)), 7.7661107119625638145, 1e-14);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(d2.get(), x)), 8.8648067264657379528, 1e-14);
  // the squared-cosine reduction keeps the value on the unit circle
  ReduceCosSquares(*pr);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(pr.get(), x)), -1.8866133692760059174, 1e-14);
  for (const Reihe* t = pr.get(); t; t = t->Next) EXPECT_LT(MonomExponent(t->Monom, 6), 2);
}

}  // namespace
}  // namespace qw::testing_gen
