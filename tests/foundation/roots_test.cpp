#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "foundation/complex_numbers.h"
#include "foundation/roots.h"

using namespace qw;

namespace {

using cld = std::complex<long double>;
const long double kPiL = 3.141592653589793238462643383279502884L;

// monic polynomial with the given roots, leading coefficient first (Vieta)
std::vector<long double> FromRoots(const std::vector<cld>& roots, long double lead = 1) {
  std::vector<cld> c{1};
  for (const cld& r : roots) {
    std::vector<cld> next(c.size() + 1, 0);
    for (size_t i = 0; i < c.size(); ++i) {
      next[i] += c[i];
      next[i + 1] -= c[i] * r;
    }
    c = next;
  }
  std::vector<long double> out;
  for (const cld& v : c) out.push_back(lead * v.real());
  return out;
}

// every expected root matched by a distinct found root within tol
void ExpectSameRoots(std::vector<cld> found, const std::vector<cld>& expected, long double tol,
                     const char* what) {
  ASSERT_EQ(found.size(), expected.size()) << what;
  for (const cld& e : expected) {
    auto best = std::min_element(found.begin(), found.end(), [&](const cld& a, const cld& b) {
      return std::abs(a - e) < std::abs(b - e);
    });
    EXPECT_LT(std::abs(*best - e), tol * std::max(1.0L, std::abs(e)))
        << what << ": root (" << (double)e.real() << ", " << (double)e.imag() << ") found as ("
        << (double)best->real() << ", " << (double)best->imag() << ")";
    found.erase(best);
  }
}

// all roots of a result of the quartic family: real ones first, then pairs
std::vector<cld> Expand(int real, const std::vector<long double>& x) {
  std::vector<cld> r;
  size_t i = 0;
  for (; i < static_cast<size_t>(real); ++i) r.emplace_back(x[i], 0);
  for (; i + 1 < x.size(); i += 2) {
    r.emplace_back(x[i], x[i + 1]);
    r.emplace_back(x[i], -x[i + 1]);
  }
  return r;
}

long double MonicValue(const std::vector<long double>& p, long double x) {
  long double v = 0;
  for (long double c : p) v = v * x + c;
  return v / p[0];
}

}  // namespace

TEST(Roots, UlpShift) {
  EXPECT_EQ(UlpShift(1, 1.0L) - 1.0L, 0x1p-49L);
  EXPECT_EQ(UlpShift(1, 0.0L), 0x1p-50L);
  EXPECT_EQ(UlpShift(1, 0.75L) - 0.75L, 0x1p-50L);
  EXPECT_LT(UlpShift(-1, 3.0L), 3.0L);
  EXPECT_GT(UlpShift(1, -3.0L), -3.0L);  // n moves the mantissa, so -3 moves up
  for (long double x : {1e-300L, 2.5L, 1e300L}) {
    long double rel = (UlpShift(1, x) - x) / x;
    EXPECT_GE(rel, 0x1p-50L);
    EXPECT_LE(rel, 0x1p-49L);
  }
}

TEST(Roots, NumDeriv) {
  RealFunction f = [](long double x) { return std::sin(x); };
  long double step = 0;
  long double d1 = NumDeriv(f, 1, 2, step, 1.0L);
  EXPECT_GT(step, 0);  // the chosen step comes back
  EXPECT_NEAR((double)d1, std::cos(1.0), 1e-10);
  step = 0;
  long double d1f = NumDeriv(f, 1, 1, step, 1.0L);
  EXPECT_NEAR((double)d1f, std::cos(1.0), 1e-7);
  step = 0;
  long double d2 = NumDeriv(f, 2, 0, step, 1.0L);  // scheme below 1 is central
  EXPECT_NEAR((double)d2, -std::sin(1.0), 1e-5);

  // the automatic step against analytic derivatives
  struct Case {
    const char* what;
    RealFunction f;
    long double x, d1, d2;
  } cases[] = {
      {"exp(0)", [](long double x) { return std::exp(x); }, 0, 1, 1},
      {"exp(3)", [](long double x) { return std::exp(x); }, 3, std::exp(3.0L), std::exp(3.0L)},
      {"x^3 at 2", [](long double x) { return x * x * x; }, 2, 12, 12},
      {"log(5)", [](long double x) { return std::log(x); }, 5, 0.2L, -0.04L},
      {"sin(1e4 x) at 0.3", [](long double x) { return std::sin(1e4L * x); }, 0.3L,
       1e4L * std::cos(3e3L), -1e8L * std::sin(3e3L)},
      {"x^2 at 1e6", [](long double x) { return x * x; }, 1e6L, 2e6L, 2},
  };
  for (const Case& c : cases) {
    step = 0;
    long double d = NumDeriv(c.f, 1, 2, step, c.x);
    EXPECT_NEAR((double)(d / c.d1), 1, 1e-11) << c.what;
    step = 0;
    d = NumDeriv(c.f, 2, 2, step, c.x);
    EXPECT_NEAR((double)(d / c.d2), 1, 1e-6) << c.what;
  }

  // given steps: the formulas themselves
  RealFunction cube = [](long double x) { return x * x * x; };
  long double h = 0.5L;
  EXPECT_EQ(NumDeriv(cube, 1, 1, h, 1.0L), (3.375L - 1) / 0.5L);
  EXPECT_EQ(NumDeriv(cube, 1, 2, h, 1.0L), (3.375L - 0.125L) / 1.0L);
  EXPECT_EQ(NumDeriv(cube, 2, 1, h, 1.0L), (0.125L - 2 + 3.375L) / 0.25L);
  EXPECT_EQ(NumDeriv(cube, 0, 2, h, 2.0L), 8);
  EXPECT_EQ(NumDeriv(cube, -3, 2, h, 2.0L), 8);  // order below 0 is 0
  EXPECT_EQ(NumDeriv(cube, 3, 2, h, 2.0L), 0);
  EXPECT_EQ(NumDeriv(cube, 1, 3, h, 2.0L), 0);
  EXPECT_EQ(h, 0.5L);
}

TEST(Roots, NewtonSolve) {
  RealFunction f = [](long double x) { return x * x - 2; };
  RealFunction df = [](long double x) { return 2 * x; };
  const long double sqrt2 = std::sqrt(2.0L);
  EXPECT_NEAR((double)(NewtonSolve(f, df, 0, 1) - sqrt2), 0, 1e-18);
  EXPECT_NEAR((double)(NewtonSolve(f, {}, 1e-14L, 1) - sqrt2), 0, 1e-13);

  // the best point, not the last iterate: Newton on atan from 2 runs away
  RealFunction at = [](long double x) { return std::atan(x); };
  RealFunction dat = [](long double x) { return 1 / (1 + x * x); };
  EXPECT_EQ(NewtonSolve(at, dat, 0, 2), 2);

  // the check stops it at once
  int calls = 0;
  long double r = NewtonSolve(f, df, 0, 1, [&](long double, long double, long double) {
    ++calls;
    return false;
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(calls, 1);

  // |f| falls at every step and never settles: the iteration limit ends it
  RealFunction decay = [](long double x) { return std::exp(-x); };
  RealFunction ddecay = [](long double x) { return -std::exp(-x); };
  bool limit = false;
  long double far = NewtonSolve(decay, ddecay, 0, 0, {}, &limit);
  EXPECT_TRUE(limit);
  EXPECT_NEAR((double)far, NewtonMaxIterations - 1, 1e-6);
  NewtonSolve(f, df, 0, 1, {}, &limit);
  EXPECT_FALSE(limit);
}

TEST(Roots, FindRootsSinGivesPiToExtendedPrecision) {
  long double roots[4] = {};
  RealFunction f = [](long double x) { return std::sin(x); };
  int n = FindRoots(f, {}, false, 3, 4, 0, 0, roots, 4);
  ASSERT_EQ(n, 1);
  // halving ends between two neighbouring long doubles; the one with the
  // smaller |sin| is the long double nearest to pi
  EXPECT_EQ(roots[0], kPiL);
  long double lo = std::nextafter(kPiL, 0.0L), hi = std::nextafter(kPiL, 4.0L);
  // the interval given backwards
  n = FindRoots(f, {}, false, 4, 3, 0, 0, roots, 4);
  ASSERT_EQ(n, 1);
  EXPECT_GE(roots[0], lo);
  EXPECT_LE(roots[0], hi);
}

TEST(Roots, FindRootsEndsPolesAndNewton) {
  long double roots[8] = {};
  // zeros exactly at the ends, nothing inside
  RealFunction q = [](long double x) { return x * (x - 1); };
  int n = FindRoots(q, {}, false, 0, 1, 0, 0, roots, 8);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(roots[0], 0);
  EXPECT_EQ(roots[1], 1);

  // the sign change of a pole is no root
  RealFunction pole = [](long double x) { return 1 / x; };
  EXPECT_EQ(FindRoots(pole, {}, false, -1, 1, 0, 0, roots, 8), 0);
  RealFunction shiftedPole = [](long double x) { return 1 / (x - 0.3L); };
  EXPECT_EQ(FindRoots(shiftedPole, {}, false, -1, 1, 0, 3, roots, 8), 0);

  // Newton steps, with and without a derivative
  RealFunction f = [](long double x) { return std::sin(x); };
  RealFunction df = [](long double x) { return std::cos(x); };
  n = FindRoots(f, df, true, 3, 4, 1e-15L, 3, roots, 1);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR((double)(roots[0] - kPiL), 0, 1e-15);
  n = FindRoots(f, {}, true, 3, 4, 1e-12L, 3, roots, 1);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR((double)(roots[0] - kPiL), 0, 1e-12);
}

TEST(Roots, FindRootsSeveralRootsAndTheirLimit) {
  RealFunction f = [](long double x) { return std::sin(x); };
  long double roots[10] = {};
  int n = FindRoots(f, {}, false, 0.5L, 10, 1e-12L, 10, roots, 10);
  std::vector<long double> found(roots, roots + n);
  for (int k = 1; k <= 3; ++k) {
    bool seen = std::any_of(found.begin(), found.end(),
                            [&](long double r) { return std::fabs(r - k * kPiL) < 1e-11L; });
    EXPECT_TRUE(seen) << k << " pi";
  }
  for (long double r : found) EXPECT_LT(std::fabs(std::sin(r)), 1e-11L);
  // room for two only
  EXPECT_EQ(FindRoots(f, {}, false, 0.5L, 20, 1e-12L, 10, roots, 2), 2);
  // room in the array limits the count too
  EXPECT_EQ(FindRoots(f, {}, false, 0.5L, 20, 1e-12L, 10, std::span<long double>(roots, 1), 5),
            1);
  EXPECT_EQ(FindRoots(f, {}, false, 0.5L, 20, 1e-12L, 10, roots, 0), 0);
}

TEST(Roots, FindRootsZeroPlateauAndItsLimit) {
  // zero on [1, 2]: the root is the plateau's centre
  RealFunction plateau = [](long double x) -> long double {
    if (x < 1) return x - 1;
    if (x > 2) return x - 2;
    return 0;
  };
  long double roots[5] = {};
  int n = FindRoots(plateau, {}, false, 0, 3, 1e-3L, 3, roots, 5);
  ASSERT_GE(n, 1);
  EXPECT_NEAR((double)roots[0], 1.5, 1e-3);

  // zero everywhere with tolerance 0: the walks are cut short and say so
  RealFunction zero = [](long double) { return 0.0L; };
  bool limit = false;
  n = FindRoots(zero, {}, false, 0, 1, 0, 1, roots, 5, {}, &limit);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(limit);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(roots[i], 0);
    EXPECT_LE(roots[i], 1);
  }
  // the plain search reports no limit
  FindRoots([](long double x) { return x - 0.5L; }, {}, false, 0, 1, 0, 1, roots, 5, {}, &limit);
  EXPECT_FALSE(limit);
}

TEST(Roots, FindRootsProgressSeesTheInterval) {
  RealFunction f = [](long double x) { return x * x - 2; };
  int calls = 0;
  bool ordered = true;
  TRootProgress progress = [&](long double fb, long double fmid, long double fa, long double b,
                               long double mid, long double a) {
    ++calls;
    ordered = ordered && a <= mid && mid <= b && fa == f(a) && fb == f(b) && fmid == f(mid);
    return true;
  };
  long double roots[2] = {};
  int n = FindRoots(f, {}, false, 0, 2, 1e-9L, 3, roots, 2, progress);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR((double)roots[0], std::sqrt(2.0), 1e-9);
  EXPECT_GT(calls, 10);
  EXPECT_TRUE(ordered);
}

TEST(Roots, LinearAndQuadraticEdgeCases) {
  long double x = 0, x1 = 0, x2 = 0;
  EXPECT_EQ(SolveLinear(x, 2, -4), 1);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(SolveLinear(x, 0, 3), 0);
  EXPECT_EQ(x, RootAtInfinity);
  EXPECT_EQ(SolveLinear(x, 0, -3), 0);
  EXPECT_EQ(x, -RootAtInfinity);
  EXPECT_EQ(SolveLinear(x, 0, 0), 0);
  EXPECT_EQ(x, 0);

  EXPECT_EQ(SolveQuadratic(x1, x2, 1, -3, 2), 2);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(x2, 1);
  EXPECT_EQ(SolveQuadratic(x1, x2, 1, 0, 1), 0);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(x2, 1);
  // a leading coefficient below the threshold: the linear equation
  EXPECT_EQ(SolveQuadratic(x1, x2, 0, 2, -4), 1);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(x2, 2);
  EXPECT_EQ(SolveQuadratic(x1, x2, 1e-12L, 2, -4), 1);
  EXPECT_EQ(x1, 2);
}

TEST(Roots, QuadraticAgainstVieta) {
  // X1 = (sqrt(D) - B)/2A, X2 = (-B - sqrt(D))/2A: the larger root first for A > 0
  struct Case {
    long double r1, r2, lead;
  } cases[] = {{2, 1, 1}, {-3, 5, 1}, {1e-3L, 1e3L, 1}, {-1e-4L, 2e4L, 3}, {4, -2, -2}, {7, 7, 1}};
  for (const Case& c : cases) {
    auto p = FromRoots({c.r1, c.r2}, c.lead);
    long double x1 = 0, x2 = 0;
    ASSERT_EQ(SolveQuadratic(x1, x2, p[0], p[1], p[2]), 2);
    long double big = std::max(c.r1, c.r2), small = std::min(c.r1, c.r2);
    long double e1 = c.lead > 0 ? big : small, e2 = c.lead > 0 ? small : big;
    EXPECT_NEAR((double)((x1 - e1) / e1), 0, 1e-15) << (double)c.r1 << " " << (double)c.r2;
    EXPECT_NEAR((double)((x2 - e2) / e2), 0, 1e-15) << (double)c.r1 << " " << (double)c.r2;
  }
  // a complex pair: real part and imaginary part
  auto p = FromRoots({cld(1, 2), cld(1, -2)});
  long double x1 = 0, x2 = 0;
  EXPECT_EQ(SolveQuadratic(x1, x2, p[0], p[1], p[2]), 0);
  EXPECT_NEAR((double)x1, 1, 1e-18);
  EXPECT_NEAR((double)x2, 2, 1e-18);
}

TEST(Roots, CubicEdgeCases) {
  long double x1, x2, x3;
  EXPECT_EQ(SolveCubic(x1, x2, x3, 1, -7, 14, -8), 3);
  EXPECT_NEAR((double)x1, 4, 1e-15);
  EXPECT_NEAR((double)x2, 1, 1e-15);
  EXPECT_NEAR((double)x3, 2, 1e-15);
  EXPECT_EQ(SolveCubic(x1, x2, x3, 1, -6, 11, -6), 3);  // q = 0
  EXPECT_NEAR((double)x1, 1, 1e-15);
  EXPECT_NEAR((double)x2, 3, 1e-15);
  EXPECT_NEAR((double)x3, 2, 1e-15);
  EXPECT_EQ(SolveCubic(x1, x2, x3, 1, 1, 1, 1), 1);
  EXPECT_NEAR((double)x1, -1, 1e-15);
  EXPECT_NEAR((double)x2, 0, 1e-15);
  EXPECT_NEAR((double)x3, 1, 1e-15);
  // p = 0, q != 0: x^3 - 1 and x^3 + 8
  EXPECT_EQ(SolveCubic(x1, x2, x3, 1, 0, 0, -1), 1);
  EXPECT_NEAR((double)x1, 1, 1e-15);
  EXPECT_NEAR((double)x2, -0.5, 1e-15);
  EXPECT_NEAR((double)x3, std::sqrt(3.0) / 2, 1e-15);
  EXPECT_EQ(SolveCubic(x1, x2, x3, 2, 0, 0, 16), 1);
  EXPECT_NEAR((double)x1, -2, 1e-15);
  // a triple root: p = q = 0
  EXPECT_EQ(SolveCubic(x1, x2, x3, 1, -3, 3, -1), 3);
  EXPECT_NEAR((double)x1, 1, 1e-15);
  EXPECT_NEAR((double)x2, 1, 1e-15);
  EXPECT_NEAR((double)x3, 1, 1e-15);
  // a degenerate leading coefficient: the quadratic, X3 := X2
  EXPECT_EQ(SolveCubic(x1, x2, x3, 0, 1, -3, 2), 2);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(x2, 1);
  EXPECT_EQ(x3, 1);
}

TEST(Roots, CubicAgainstVieta) {
  // three real roots: with the monic polynomial's value at its inflection
  // point >= 0 they come as (smallest, largest, middle), else (largest,
  // smallest, middle)
  std::vector<std::vector<long double>> sets = {
      {1, 2, 4}, {-5, 0.5L, 3}, {-1, -2, -4}, {10, -10, 0.1L}, {0.25L, 0.5L, 8}, {-7, 1, 1.5L}};
  for (auto& roots : sets) {
    for (long double lead : {1.0L, -2.5L}) {
      auto p = FromRoots({roots[0], roots[1], roots[2]}, lead);
      long double x[3];
      ASSERT_EQ(SolveCubic(x[0], x[1], x[2], p[0], p[1], p[2], p[3]), 3);
      std::vector<long double> s = roots;
      std::sort(s.begin(), s.end());
      long double inflection = -p[1] / (3 * p[0]);
      bool up = MonicValue(p, inflection) >= 0;
      long double expected[3] = {up ? s[0] : s[2], up ? s[2] : s[0], s[1]};
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((double)x[i], (double)expected[i], 1e-13 * std::max(1.0L, std::fabs(expected[i])))
            << "root " << i + 1 << " of " << (double)roots[0] << " " << (double)roots[1] << " "
            << (double)roots[2];
    }
  }
  // one real root and a pair
  struct Pair {
    long double real, re, im;
  } pairs[] = {{2, 1, 2}, {-3, 0.5L, 0.1L}, {0, -1, 4}, {100, 0, 1}};
  for (const Pair& c : pairs) {
    auto p = FromRoots({c.real, cld(c.re, c.im), cld(c.re, -c.im)});
    long double x1, x2, x3;
    ASSERT_EQ(SolveCubic(x1, x2, x3, p[0], p[1], p[2], p[3]), 1);
    EXPECT_NEAR((double)x1, (double)c.real, 1e-12);
    EXPECT_NEAR((double)x2, (double)c.re, 1e-12);
    EXPECT_NEAR((double)std::fabs(x3), (double)c.im, 1e-12);
  }
}

TEST(Roots, QuarticEdgeCase) {
  long double x[4];
  // the resolvent's first root is y = 2
  EXPECT_EQ(SolveQuartic(x[0], x[1], x[2], x[3], 1, 0, -5, 0, 4), 4);
  EXPECT_NEAR((double)x[0], -1, 1e-15);
  EXPECT_NEAR((double)x[1], -2, 1e-15);
  EXPECT_NEAR((double)x[2], 2, 1e-15);
  EXPECT_NEAR((double)x[3], 1, 1e-15);
  // a degenerate leading coefficient: the cubic, X4 := X3
  EXPECT_EQ(SolveQuartic(x[0], x[1], x[2], x[3], 0, 1, -6, 11, -6), 3);
  EXPECT_NEAR((double)x[3], (double)x[2], 0);
}

TEST(Roots, QuarticAgainstVieta) {
  struct Case {
    std::vector<cld> roots;
    int real;
  } cases[] = {
      {{-1, -2, 2, 1}, 4},
      {{0.5L, 1.5L, -3, 7}, 4},
      {{0.1L, 0.2L, 0.3L, 0.4L}, 4},
      {{-10, 2, 5, 9}, 4},
      {{1, -4, cld(2, 1), cld(2, -1)}, 2},
      {{0, 3, cld(-1, 0.5L), cld(-1, -0.5L)}, 2},
      {{cld(1, 1), cld(1, -1), cld(-2, 3), cld(-2, -3)}, 0},
      {{cld(0, 1), cld(0, -1), cld(0, 2), cld(0, -2)}, 0},  // x^4 + 5x^2 + 4
      // biquadratics, where a^2 + 8y - 4b can vanish
      {{1, -1, 3, -3}, 4},
      {{1, -1, cld(0, 1), cld(0, -1)}, 2},  // x^4 - 1
      {{cld(std::sqrt(0.5L), std::sqrt(0.5L)), cld(std::sqrt(0.5L), -std::sqrt(0.5L)),
        cld(-std::sqrt(0.5L), std::sqrt(0.5L)), cld(-std::sqrt(0.5L), -std::sqrt(0.5L))},
       0},  // x^4 + 1
      {{0, 0, 0, 0}, 4},
      {{2, 2, -2, -2}, 4},  // (x^2 - 4)^2
  };
  for (const Case& c : cases) {
    for (long double lead : {1.0L, -3.0L}) {
      auto p = FromRoots(c.roots, lead);
      std::vector<long double> x(4);
      int n = SolveQuartic(x[0], x[1], x[2], x[3], p[0], p[1], p[2], p[3], p[4]);
      EXPECT_EQ(n, c.real) << "roots " << (double)c.roots[0].real() << "...";
      if (n != c.real) continue;
      // double roots are only as good as the square root of the precision
      bool repeated = c.roots[0] == c.roots[1];
      ExpectSameRoots(Expand(n, x), c.roots, repeated ? 1e-8L : 1e-12L, "quartic");
    }
  }
}

TEST(Roots, QuarticWithRootsOfAHundred) {
  // the resolvent has large coefficients here; it must keep its degree
  auto p = FromRoots({100, 101, 102, 103});
  long double x[4];
  ASSERT_EQ(SolveQuartic(x[0], x[1], x[2], x[3], p[0], p[1], p[2], p[3], p[4]), 4);
  ExpectSameRoots({x[0], x[1], x[2], x[3]}, {100, 101, 102, 103}, 1e-9L, "roots near 100");
}

TEST(Roots, QuinticAgainstVieta) {
  struct Case {
    std::vector<cld> roots;
    int real;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 5},
      {{-2, -0.5L, 0.25L, 1.5L, 6}, 5},
      {{0.3L, cld(1, 1), cld(1, -1), cld(-2, 0.5L), cld(-2, -0.5L)}, 1},
      {{-1, 2, 4, cld(0.5L, 2), cld(0.5L, -2)}, 3},
      {{0, 1, -1, 2, -2}, 5},
  };
  for (const Case& c : cases) {
    for (long double lead : {1.0L, -2.0L}) {
      auto p = FromRoots(c.roots, lead);
      std::vector<long double> x(5);
      int n = SolveQuintic(x[0], x[1], x[2], x[3], x[4], p[0], p[1], p[2], p[3], p[4], p[5]);
      ASSERT_EQ(n, c.real);
      // X1 is a real root; X2..X5 are the deflated quartic's, real ones first
      EXPECT_LT(std::fabs(MonicValue(p, x[0])), 1e-9L);
      std::vector<cld> all{cld(x[0], 0)};
      for (const cld& z : Expand(n - 1, {x[1], x[2], x[3], x[4]})) all.push_back(z);
      ExpectSameRoots(all, c.roots, 1e-8L, "quintic");
    }
  }
  // a degenerate leading coefficient: the quartic, X5 := X4
  long double x[5];
  EXPECT_EQ(SolveQuintic(x[0], x[1], x[2], x[3], x[4], 0, 1, 0, -5, 0, 4), 4);
  EXPECT_EQ(x[4], x[3]);
}

TEST(Roots, RootBounds) {
  // x^2 - 4: the largest negative coefficient 4 at position 2: sqrt(4) + 1
  double p[] = {1, 0, -4};
  EXPECT_DOUBLE_EQ(PositiveRootBound(2, p), 3);
  double neg[] = {-1, 0, 4};  // a negative leading coefficient is turned round
  EXPECT_DOUBLE_EQ(PositiveRootBound(2, neg), 3);
  double pos[] = {1, 2, 3};
  EXPECT_EQ(PositiveRootBound(2, pos), 0);
  for (auto roots : std::vector<std::vector<long double>>{{1, 2, 3, 4, 5}, {-7, -1, 0.5L, 2, 30}}) {
    auto lp = FromRoots({roots[0], roots[1], roots[2], roots[3], roots[4]});
    std::vector<double> c(lp.rbegin(), lp.rend());  // constant first
    double lower = 0, upper = 0;
    RealRootBounds(5, c, lower, upper);
    EXPECT_LE(lower, (double)roots.front());
    EXPECT_GE(upper, (double)roots.back());
  }
}

TEST(Roots, PolyDivide) {
  // (x^3 - 6x^2 + 11x - 6) / (x - 1) = x^2 - 5x + 6, constant first
  double u[] = {-6, 11, -6, 1};
  double v[] = {-1, 1};
  double q[3] = {}, r[4] = {};
  ASSERT_EQ(PolyDivide(3, u, 1, v, q, r), 2);
  EXPECT_EQ(q[0], 6);
  EXPECT_EQ(q[1], -5);
  EXPECT_EQ(q[2], 1);
  for (double x : r) EXPECT_EQ(x, 0);
  EXPECT_EQ(u[3], 1);  // the dividend stays

  // zero leading coefficients of the divisor are dropped; the remainder
  // replaces the dividend when no remainder array is given
  double u2[] = {3, 0, 1};  // x^2 + 3 = (x - 1)(x + 1) + 4
  double v2[] = {-1, 1, 0, 0};
  double q2[3] = {};
  ASSERT_EQ(PolyDivide(2, u2, 3, v2, q2), 1);
  EXPECT_EQ(q2[0], 1);
  EXPECT_EQ(q2[1], 1);
  EXPECT_EQ(u2[0], 4);
  EXPECT_EQ(u2[1], 0);
  EXPECT_EQ(u2[2], 0);

  double zero[] = {0, 0};
  EXPECT_EQ(PolyDivide(2, u2, 1, zero, q2), -1);
  double shortQ[1];
  EXPECT_EQ(PolyDivide(3, u, 1, v, shortQ, r), -1);
}

TEST(Roots, ComplexNumbers) {
  TComplex z;
  ComplexMake(z, 3, 4);
  EXPECT_EQ(ComplexAbs(z), 5);
  ComplexInvert(z);
  EXPECT_DOUBLE_EQ(z.Re, 3.0 / 25);
  EXPECT_DOUBLE_EQ(z.Im, -4.0 / 25);

  std::complex<double> a(1.5, -2), b(0.5, 3);
  double re = 0, im = 0;
  ComplexDivParts(a.real(), a.imag(), b.real(), b.imag(), re, im);
  EXPECT_NEAR(re, (a / b).real(), 1e-15);
  EXPECT_NEAR(im, (a / b).imag(), 1e-15);
  re = a.real();
  im = a.imag();
  ComplexMulBy(re, im, b.real(), b.imag());
  EXPECT_DOUBLE_EQ(re, (a * b).real());
  EXPECT_DOUBLE_EQ(im, (a * b).imag());
}
