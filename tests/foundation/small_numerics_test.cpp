/*
 * Checks small numeric helpers against values worked out by hand: powers, a running minimum and
 * maximum, signs, intervals, and vectors and matrices of two dimensions. The tests are
 * independent, but within one test the steps often build on each other, as a vector or a min-max
 * record goes from call to call with its last state. Several calls pass the same object as input
 * and result, so the helpers must read their input before they overwrite it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/small_numerics.h"

using namespace qw;

TEST(SmallNumerics, PowerExTable) {
  const long double inf = std::numeric_limits<long double>::infinity();
  struct Case {
    long double base, exponent, expected;
  } cases[] = {
      {-8, 1.0L / 3, 2},     // not negated: 1/3 is no whole number
      {-2, 3, -8},           // odd whole exponent keeps the sign
      {-2, 2, 4},            // even whole exponent
      {-2, -3, -0.125L},     // negative odd exponent
      {-4, 0.5L, 2},         // a fraction gives |base|^e, no error
      {0, -1, inf},          // 0 to a negative power
      {0, 0, 1},             // 0^0
      {0, 2.5L, 0},          // 0 to a positive power
      {2, 10, 1024},         //
      {10, -2, 0.01L},       //
      {2.5L, 0, 1},          //
  };
  for (const Case& c : cases) {
    long double r = PowerEx(c.base, c.exponent);
    // Infinity is compared by equality, since the difference of two infinities is NaN and a
    // relative tolerance would itself be infinite.
    if (std::isinf(c.expected)) {
      EXPECT_EQ(r, c.expected) << (double)c.base << "^" << (double)c.exponent;
    } else {
      // The tolerance is relative, about 1e-12 for 1024, and an expected 0 leaves only 1e-300.
      EXPECT_NEAR((double)r, (double)c.expected, 1e-15 * std::fabs((double)c.expected) + 1e-300)
          << (double)c.base << "^" << (double)c.exponent;
    }
  }
  // rounded to a Double, whole powers of whole numbers come out exact
  for (int b = 2; b <= 12; ++b)
    for (int e = 0; e <= 15; ++e)
      EXPECT_EQ(static_cast<double>(PowerEx(b, e)), std::pow(static_cast<double>(b), e))
          << b << "^" << e;
}

TEST(SmallNumerics, MiniMaxer) {
  TMiniMaxer m;
  ResetMiniMaxer(m);
  EXPECT_FALSE(m.Valid);
  // The reset leaves Min above Max, both far outside the range of a double, so the first value
  // replaces both.
  EXPECT_EQ(m.Min, 1e4000L);
  EXPECT_EQ(m.Max, -1e4000L);
  std::vector<int> results;
  // The result tells what moved: 1 the minimum, 2 the maximum, 3 both. The first 5 sets both, the
  // second 5 ties with both but reports only the minimum, 7 raises Max and 3 lowers Min.
  for (long double x : {5.0L, 5.0L, 7.0L, 3.0L}) results.push_back(UpdateMiniMaxer(m, x));
  EXPECT_EQ(results, (std::vector<int>{3, 1, 2, 1}));
  EXPECT_EQ(m.Min, 3);
  EXPECT_EQ(m.Max, 7);
  EXPECT_EQ(UpdateMiniMaxer(m, 4), 0);
  ResetMiniMaxer(m);
  EXPECT_EQ(UpdateMiniMaxer(m, -1), 3);
}

TEST(SmallNumerics, SignsDifferencesIntervals) {
  // The expected values are |a - b| over the larger magnitude: 3/4 for 1 and 4, 6/3 for -3 and 3.
  // Two zeros give 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(RelativeDifference(2, 1), 0.5);
  EXPECT_DOUBLE_EQ(RelativeDifference(1, 4), 0.75);
  EXPECT_DOUBLE_EQ(RelativeDifference(-2, -1), 0.5);  // relative to a magnitude
  EXPECT_DOUBLE_EQ(RelativeDifference(0, 0), 0);
  EXPECT_DOUBLE_EQ(RelativeDifference(-3, 3), 2);

  EXPECT_EQ(FloatSign(-0.5), -1);
  EXPECT_EQ(FloatSign(0.0), 0);
  EXPECT_EQ(FloatSign(3.0), 1);
  EXPECT_EQ(IntSign(-7), -1);
  EXPECT_EQ(IntSign(0), 0);
  EXPECT_EQ(IntSign(9), 1);

  // The bounds may come in either order, and both ends belong to the interval.
  EXPECT_TRUE(IsBetween(2, 3, 1));
  EXPECT_TRUE(IsBetween(3, 3, 1));
  EXPECT_TRUE(IsBetween(1, 1, 3));
  EXPECT_FALSE(IsBetween(0, 3, 1));
  EXPECT_FALSE(IsBetween(3.5, 1, 3));

  double a = 1, b = 2;
  SwapDoubles(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);

  std::vector<double> v{1, 2, 3, 4, 5};
  ReverseDoubles(v);
  EXPECT_EQ(v, (std::vector<double>{5, 4, 3, 2, 1}));
  std::vector<double> empty;
  ReverseDoubles(empty);

  int32_t i = 0, j = 0;
  // The other two axes follow in cyclic order, so 2 gives 3 and 1, not 1 and 3. An axis of 0 is
  // answered like 3.
  OtherAxes(1, i, j);
  EXPECT_EQ(std::make_pair(i, j), std::make_pair(2, 3));
  OtherAxes(2, i, j);
  EXPECT_EQ(std::make_pair(i, j), std::make_pair(3, 1));
  OtherAxes(3, i, j);
  EXPECT_EQ(std::make_pair(i, j), std::make_pair(1, 2));
  OtherAxes(0, i, j);
  EXPECT_EQ(std::make_pair(i, j), std::make_pair(1, 2));
}

TEST(SmallNumerics, Vectors2) {
  TVector2 a, b, r;
  Vec2Set(a, 1, 2);
  Vec2Set(b, 4, -1);
  EXPECT_DOUBLE_EQ(Vec2Dot(a, b), 2);
  Vec2Sub(a, b, r);
  EXPECT_EQ(r.x, -3);
  EXPECT_EQ(r.y, 3);
  Vec2SetDiff(r, b, a);
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(r.y, -3);
  Vec2AddTo(r, a);
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, -1);
  Vec2Negate(r);
  EXPECT_EQ(r.x, -4);
  EXPECT_EQ(r.y, 1);
}

TEST(SmallNumerics, Matrices2) {
  TMatrix2 m{1, 2, 3, 4};
  TVector2 v{1, 1}, r;
  // The fields are listed by rows, so the product is (1+2, 3+4); with true the transpose is used,
  // giving (1+3, 2+4).
  Mat2MulVec(r, m, v, false);
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(r.y, 7);
  Mat2MulVec(r, m, v, true);
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, 6);
  // the result may be the vector itself
  TVector2 w{1, 1};
  // If w.x were overwritten with 3 before the second row was computed, w.y would become 3*3 + 4*1
  // = 13 instead of 7.
  Mat2MulVec(w, m, w, false);
  EXPECT_EQ(w.x, 3);
  EXPECT_EQ(w.y, 7);

  // with no matrix the result is the vector itself, nothing copied
  TVector2 out{9, 9};
  const TVector2& same = Mat2MulVecOpt(out, nullptr, v, false);
  EXPECT_EQ(&same, &v);
  EXPECT_EQ(out.x, 9);
  const TVector2& prod = Mat2MulVecOpt(out, &m, v, false);
  EXPECT_EQ(&prod, &out);
  EXPECT_EQ(out.y, 7);

  TVector2 p{1, 0};
  // The matrix is applied first and the shift added after: (1, 3) + (10, 20). Without a matrix
  // only the shift is added.
  Vec2Transform(p, &m, TVector2{10, 20});
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 23);
  Vec2Transform(p, nullptr, TVector2{1, 1});
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 24);

  TMatrix2 t;
  Mat2Transpose(m, t);
  EXPECT_EQ(t.m12, 3);
  EXPECT_EQ(t.m21, 2);
  // Transposing in place has to save one off-diagonal element before overwriting it.
  Mat2Transpose(t, t);
  EXPECT_EQ(t.m12, 2);

  // a quarter turn counter-clockwise takes (1, 0) to (0, 1)
  TMatrix2 rot;
  Mat2Rotation(rot, M_PI / 2);
  TVector2 e{1, 0};
  Mat2MulVec(r, rot, e, false);
  EXPECT_NEAR(r.x, 0, 1e-15);
  EXPECT_NEAR(r.y, 1, 1e-15);
  // its transpose turns back, and it keeps lengths
  Mat2Rotation(rot, 0.7);
  TVector2 q{3, 4}, q2;
  Mat2MulVec(q2, rot, q, false);
  EXPECT_NEAR(std::hypot(q2.x, q2.y), 5, 1e-14);
  Mat2MulVec(q2, rot, q2, true);
  EXPECT_NEAR(q2.x, 3, 1e-14);
  EXPECT_NEAR(q2.y, 4, 1e-14);
}
