/*
 * Tests a table of argument and value pairs that is evaluated, with first and second derivatives,
 * through a polynomial over a window of neighbouring points. Data comes in from arrays, a string
 * or a file, and Compute then picks the window and fills the outputs asked for. Expected results
 * come from two independent sources, polynomials with known derivatives and Lagrange's formula.
 * The object keeps its search position and divided differences between calls, so many tests reuse
 * one object to show that stale state does not leak into a result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/tabulated_function.h"
#include "foundation/text_utils.h"
#include "tests/common/test_util.h"

using namespace qw;

namespace {

// a polynomial with its derivatives, coefficients constant first
struct TPoly {
  std::vector<double> c;
  // Horner's scheme for the d-th derivative: coefficient k is multiplied by k(k-1)...(k-d+1), and
  // terms below d drop out. For x^2 and d = 1, k = 2 gives v = 2, then k = 1 gives 2x + 0. If d
  // exceeds the degree the loop does not run and the result is 0.
  double operator()(double x, int d = 0) const {
    double v = 0;
    for (int k = static_cast<int>(c.size()) - 1; k >= d; --k) {
      double f = 1;
      for (int j = 0; j < d; ++j) f *= (k - j);
      v = v * x + f * c[static_cast<size_t>(k)];
    }
    return v;
  }
};

// Lagrange's form through points s..s+n: an interpolation of its own
double Lagrange(const TDoubleArray& t, const TDoubleArray& x, int s, int n, double cx) {
  // Each weight l is 1 at its own point and 0 at the others. The arguments within the window must
  // differ, as their differences are divisors.
  double v = 0;
  for (int i = s; i <= s + n; ++i) {
    double l = 1;
    for (int j = s; j <= s + n; ++j)
      if (j != i) l *= (cx - t[j]) / (t[i] - t[j]);
    v += l * x[i];
  }
  return v;
}

// uneven ascending arguments
TDoubleArray UnevenArguments(int m) {
  TDoubleArray t;
  double v = -1.3;
  for (int i = 0; i < m; ++i) {
    t.push_back(v);
    // The step lies between 0.4 and 0.7, so the arguments strictly ascend while no fixed spacing
    // can be assumed.
    v += 0.4 + 0.3 * std::sin(1.7 * i) * std::sin(1.7 * i);
  }
  return t;
}

// Samples f at the arguments and returns a table ready for Compute. The array x ends with this
// call, so the returned object must not depend on it.
TInterpolationFinction Table(const TDoubleArray& t, const std::function<double(double)>& f, int order) {
  TInterpolationFinction g;
  TDoubleArray x;
  for (double ti : t) x.push_back(f(ti));
  g.SetOrder(order);
  g.SetDataFromArrays(&t, &x);
  g.Init();
  return g;
}

}  // namespace

TEST(TabulatedFunction, CreateDefaults) {
  TInterpolationFinction g;
  EXPECT_EQ(g.fcIndex, -1);
  EXPECT_EQ(g.fIndex0, -1);
  EXPECT_EQ(g.fOrder, 0);
  EXPECT_EQ(g.nFactor, 1.0);
  EXPECT_FALSE(g.Presented);
  EXPECT_EQ(g.Count(), 0);
  EXPECT_EQ(g.LastT(), 0);
  EXPECT_EQ(g.LastX(), 0);
  // The outputs start at 9 so that the zeros are known to be written by Compute and not left over.
  double v = 9, d = 9, dd = 9;
  g.Compute(1, v, d, dd, 2);  // not present: zeros
  EXPECT_EQ(v, 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(dd, 0);
}

TEST(TabulatedFunction, SetOrderShapesTheWorkArrays) {
  TInterpolationFinction g;
  g.SetOrder(3);
  ASSERT_EQ(g.dy.size(), 3u);
  // The rows of dy form a triangle: n points of one level of differences give n-1 of the next, so
  // order 3 has rows from 3 entries down to 1.
  EXPECT_EQ(g.dy[0].size(), 3u);
  EXPECT_EQ(g.dy[2].size(), 1u);
  EXPECT_EQ(g.dx.size(), 3u);
  EXPECT_EQ(g.abg[0].size(), 4u);
  EXPECT_EQ(g.abg[0][0], 1);
  EXPECT_EQ(g.abg[1][0], 1);
  // The leading factors 1, 1, 2 equal 0!, 1! and 2!, one row for the value and one for each
  // derivative.
  EXPECT_EQ(g.abg[2][0], 2);
  g.Clear();
  EXPECT_TRUE(g.dy.empty());
  EXPECT_EQ(g.dx.size(), 3u);  // dx stays
}

// A polynomial of a degree up to the order is its own interpolation, so whichever window is
// chosen, the value and both derivatives must match it up to rounding.
TEST(TabulatedFunction, ReproducesPolynomialsUpToItsOrder) {
  const TDoubleArray t = UnevenArguments(12);
  // The fixed seed repeats the same coefficients on each run, so a failure can be reproduced.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coef(-2, 2);
  for (int order = 1; order <= 5; ++order) {
    for (int degree = 0; degree <= order; ++degree) {
      TPoly p;
      for (int k = 0; k <= degree; ++k) p.c.push_back(coef(rng));
      TInterpolationFinction g = Table(t, [&](double x) { return p(x); }, order);
      // inside, at the nodes, and extrapolated beyond both ends; up and down
      std::vector<double> xs;
      for (double x = t.front() - 1; x <= t.back() + 1; x += 0.0731) xs.push_back(x);
      for (double ti : t) xs.push_back(ti);
      // The points are visited upwards and then downwards because the search keeps its position
      // between calls and must move both ways. The reversed copy is made first, since a vector may
      // not insert a range of its own elements into itself.
      std::vector<double> down(xs.rbegin(), xs.rend());
      xs.insert(xs.end(), down.begin(), down.end());
      for (double x : xs) {
        double v = 0, d = 0, dd = 0;
        g.Compute(x, v, d, dd, 2);
        double scale = 1 + std::fabs(p(x));
        // The tolerances widen from 1e-9 to 1e-7 with the derivative, because each differentiation
        // magnifies rounding errors. The added 1 keeps them usable where the expected value is
        // near 0.
        EXPECT_NEAR(v, p(x), 1e-9 * scale) << "order " << order << " degree " << degree << " x " << x;
        EXPECT_NEAR(d, p(x, 1), 1e-8 * (1 + std::fabs(p(x, 1))))
            << "order " << order << " degree " << degree << " x " << x;
        double expected2 = order >= 2 ? p(x, 2) : 0;  // order 1 has no curvature
        EXPECT_NEAR(dd, expected2, 1e-7 * (1 + std::fabs(expected2)))
            << "order " << order << " degree " << degree << " x " << x;
      }
    }
  }
}

TEST(TabulatedFunction, WindowsAndEndExtrapolation) {
  // a function no window reproduces: each result is the polynomial through
  // the window the search picks, checked with Lagrange's form
  const TDoubleArray t = UnevenArguments(10);
  // No polynomial equals this function, so neighbouring windows give different results and a wrong
  // choice of window shows up.
  TDoubleArray x;
  for (double ti : t) x.push_back(std::exp(ti) + std::sin(3 * ti));
  const int m = static_cast<int>(t.size());
  for (int n = 1; n <= 5; ++n) {
    TInterpolationFinction g;
    g.SetOrder(n);
    g.SetDataFromArrays(&t, &x);
    for (double cx = t.front() - 2; cx <= t.back() + 2; cx += 0.05) {
      // the interval that holds cx, the window centred on it as far as possible
      int i = -1;
      while (i < m - 2 && t[i + 1] < cx) ++i;
      // With 10 points, order 3 and i = 5 the window starts at 4 and covers points 4 to 7, with
      // the interval in its middle. For i = 8 the start 7 is clamped to 6, so the window ends at
      // the last point.
      int s = std::clamp(i - n / 2, 0, m - n - 1);
      double v = 0, d = 0, dd = 0;
      g.Compute(cx, v, d, dd, 0);
      EXPECT_NEAR(v, Lagrange(t, x, s, n, cx), 1e-9 * (1 + std::fabs(v))) << "order " << n << " at " << cx;
    }
    // below the table the first window, above it the last one: not the end values
    double v = 0, d = 0, dd = 0;
    // The sweep has left the object at the upper end of the table, while the next argument lies
    // below its start.
    g.Init();
    g.Compute(t.front() - 1.5, v, d, dd, 0);
    EXPECT_NEAR(v, Lagrange(t, x, 0, n, t.front() - 1.5), 1e-9 * (1 + std::fabs(v)));
    EXPECT_NE(v, x.front());
    g.Compute(t.back() + 1.5, v, d, dd, 0);
    EXPECT_NEAR(v, Lagrange(t, x, m - n - 1, n, t.back() + 1.5), 1e-9 * (1 + std::fabs(v)));
    EXPECT_NE(v, x.back());
  }
}

TEST(TabulatedFunction, OrderOnePiecewiseLinear) {
  TDoubleArray t{0, 1, 2}, x{0, 2, 2};
  TInterpolationFinction g;
  g.SetOrder(1);
  g.SetDataFromArrays(&t, &x);
  double v = 0, d = 0, dd = 7;
  g.Compute(0.5, v, d, dd, 1);
  EXPECT_DOUBLE_EQ(v, 1);
  EXPECT_DOUBLE_EQ(d, 2);
  EXPECT_EQ(dd, 7);  // not asked for, left alone
  g.Compute(1.5, v, d, dd, 1);
  EXPECT_DOUBLE_EQ(v, 2);
  EXPECT_DOUBLE_EQ(d, 0);
  // The first segment is prolonged with its slope 2, so the value is 0 + 2 * (-1). Type 2 writes
  // the second derivative, and a straight line has 0.
  g.Compute(-1, v, d, dd, 2);  // linear extrapolation
  EXPECT_DOUBLE_EQ(v, -2);
  EXPECT_EQ(dd, 0);
}

TEST(TabulatedFunction, ComputeTypeLeavesOutputsAlone) {
  TInterpolationFinction g = Table(UnevenArguments(8), [](double x) { return x * x; }, 3);
  double v = 0, d = -99, dd = -99;
  // Type 0 writes the value alone, 1 adds the first derivative and 2 the second. The -99 in an
  // output shows that it was not touched.
  g.Compute(0.3, v, d, dd, 0);
  EXPECT_NEAR(v, 0.09, 1e-12);
  EXPECT_EQ(d, -99);
  EXPECT_EQ(dd, -99);
  g.Compute(0.3, v, d, dd, 1);
  EXPECT_NEAR(d, 0.6, 1e-12);
  EXPECT_EQ(dd, -99);
  // the factor scales all three
  g.nFactor = 3;
  g.Compute(0.3, v, d, dd, 2);
  EXPECT_NEAR(v, 0.27, 1e-12);
  EXPECT_NEAR(d, 1.8, 1e-12);
  EXPECT_NEAR(dd, 6, 1e-10);
}

TEST(TabulatedFunction, RepeatedArgumentsGiveZeroDifferences) {
  // Points 1 and 2 coincide, so their divided difference would be 0/0, and the NaN would spread to
  // each window that holds both.
  TDoubleArray t{0, 1, 1, 2, 3}, x{0, 1, 1, 4, 9};
  TInterpolationFinction g;
  g.SetOrder(2);
  g.SetDataFromArrays(&t, &x);
  for (double cx : {0.5, 1.0, 1.5, 2.5}) {
    double v = 0, d = 0, dd = 0;
    g.Compute(cx, v, d, dd, 2);
    EXPECT_TRUE(std::isfinite(v) && std::isfinite(d) && std::isfinite(dd)) << cx;
  }
  // the zero-width interval has a zero difference
  double v, d, dd;
  g.Init();
  g.Compute(0.5, v, d, dd, 0);
  // dy is indexed from the start of the window, so entry 1 of its first row is the pair of points
  // 1 and 2 only if the window begins at 0.
  ASSERT_EQ(g.fIndex0, 0);
  EXPECT_EQ(g.dy[0][1], 0);
}

TEST(TabulatedFunction, FewerPointsThanTheOrderNeeds) {
  // order 5 on three points: the parabola through them
  TDoubleArray t{0, 1, 3}, x{1, 2, 10};
  TInterpolationFinction g;
  g.SetOrder(5);
  g.SetDataFromArrays(&t, &x);
  for (double cx : {-1.0, 0.5, 2.0, 4.0}) {
    double v = 0, d = 0, dd = 0;
    g.Compute(cx, v, d, dd, 2);
    EXPECT_NEAR(v, Lagrange(t, x, 0, 2, cx), 1e-12) << cx;
  }
}

TEST(TabulatedFunction, SetDataRules) {
  TInterpolationFinction g;
  TDoubleArray t{0, 1, 2}, x{5, 6, 7}, shortX{1, 2};
  g.SetOrder(1);
  g.SetDataFromArrays(&t, &x);
  EXPECT_TRUE(g.Presented);
  EXPECT_EQ(g.Count(), 3);
  EXPECT_EQ(g.LastT(), 2);
  EXPECT_EQ(g.LastX(), 7);
  // Refused arrays only clear Presented. The old values stay stored, but Compute treats the table
  // as absent.
  g.SetDataFromArrays(&t, &shortX);  // unequal lengths: old table, not present
  EXPECT_FALSE(g.Presented);
  EXPECT_EQ(g.XArray, x);
  TDoubleArray one{1};
  g.SetDataFromArrays(&one, &one);
  EXPECT_FALSE(g.Presented);
  g.SetDataFromArrays(nullptr, &x);
  EXPECT_FALSE(g.Presented);
  // These numbers are exact in single precision, so widening them to double permits an exact
  // comparison.
  TSingleArray ts{0, 0.5f, 1}, xs{1, 2, 4};
  g.SetDataFromSingleArrays(&ts, &xs);
  EXPECT_TRUE(g.Presented);
  EXPECT_EQ(g.TArray, (TDoubleArray{0, 0.5, 1}));
  double v, d, dd;
  // The order is still 1 from above: 0.75 lies halfway between the values 2 and 4.
  g.Compute(0.75, v, d, dd, 0);
  EXPECT_DOUBLE_EQ(v, 3);
}

TEST(TabulatedFunction, NewDataAfterEvaluationNeedsNoInit) {
  // divided differences of an old table or order are never reused
  TInterpolationFinction g = Table(UnevenArguments(30), [](double x) { return 3 * x; }, 2);
  double v, d, dd;
  // The argument is far beyond the 30 points, so a position kept from here would lie outside the
  // four points read next.
  g.Compute(100, v, d, dd, 0);  // the search stands at the end of a long table
  g.ReadFromString("0 0 1 1 2 4 3 9");  // x^2 on four points
  g.Compute(1.5, v, d, dd, 2);
  EXPECT_NEAR(v, 2.25, 1e-12);
  EXPECT_NEAR(dd, 2, 1e-12);
  g.SetOrder(1);
  // Between (1, 1) and (2, 4) the straight line gives 2.5 where the parabola gave 2.25, so
  // differences kept from order 2 would be noticed.
  g.Compute(1.5, v, d, dd, 1);
  EXPECT_NEAR(v, 2.5, 1e-12);
  // work arrays released by Clear are made again
  g.Clear();
  g.Compute(1.5, v, d, dd, 1);
  EXPECT_NEAR(v, 2.5, 1e-12);
}

TEST(TabulatedFunction, SaveAndReadFromString) {
  // The last argument steps back to 1e-7, and ReadFromString still accepts it: ascending order is
  // demanded when a file is loaded, not here.
  TDoubleArray t{0, 0.5, 1.25, 1e-7}, x{1, 2.25, -3, 1e20};
  TInterpolationFinction g;
  g.SetDataFromArrays(&t, &x);
  std::string text = g.Save();
  EXPECT_EQ(text, "  0 1\r\n  0.5 2.25\r\n  1.25 -3\r\n  1e-07 1e+20");
  // The old entry shows that Save replaces the contents of the list and does not append to them.
  std::vector<std::string> lines{"old"};
  EXPECT_EQ(g.Save(&lines), text);
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "  0.5 2.25");

  TInterpolationFinction h;
  EXPECT_TRUE(h.ReadFromString(text));
  EXPECT_TRUE(h.Presented);
  EXPECT_EQ(h.TArray, t);
  EXPECT_EQ(h.XArray, x);
  // two points are read but not enough; an odd last number is ignored
  EXPECT_FALSE(h.ReadFromString("0 1\n2 3 4"));
  EXPECT_FALSE(h.Presented);
  EXPECT_EQ(h.TArray, (TDoubleArray{0, 2}));
  EXPECT_EQ(h.XArray, (TDoubleArray{1, 3}));
  // 15 significant digits
  TDoubleArray t2{1.0 / 3, 2, 3}, x2{2.0 / 3, 1, 1};
  g.SetDataFromArrays(&t2, &x2);
  // The 37 characters are two spaces, 17 for the first number, one space and 17 for the second.
  EXPECT_EQ(g.Save().substr(0, 37), "  0.333333333333333 0.666666666666667");
}

TEST(TabulatedFunction, LoadFromFileReadsTwoColumnLines) {
  test::TempDir dir;
  TPoly p{{0.5, -1, 0.25, 0.1, -0.02, 0.003}};  // degree 5, the order a file gets
  // The byte-order mark, the header and the comment must not count as points.
  std::string text = "\xEF\xBB\xBFtime value\r\n# a comment\r\n";
  const TDoubleArray t = UnevenArguments(14);
  for (size_t i = 0; i < t.size(); ++i) {
    // The arguments are later compared exactly, so the text must have enough digits to read back
    // as the same double.
    std::string a = FloatToStrShort(t[i]), b = FloatToStrShort(p(t[i]));
    if (i % 3 == 0)
      text += "{" + a + "\t" + b + "}\r\n";
    else if (i % 3 == 1)
      text += "(" + a + "   " + b + ")\r\n";
    else
      text += "  " + a + " " + b + "\r\n";
    // Lines with three numbers, one number or a decimal comma add no point, which the count of 14
    // confirms.
    if (i == 5) text += "1 2 3\r\n7\r\n1,5 2\r\n";  // skipped lines
  }
  std::string file = dir.File("table.txt");
  test::WriteFile(file, text);

  TInterpolationFinction g;
  std::string error = "x";
  ASSERT_TRUE(g.LoadFromFile(file, &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(g.fOrder, 5);
  EXPECT_EQ(g.fFileName, file);
  EXPECT_EQ(g.Count(), static_cast<int>(t.size()));
  EXPECT_EQ(g.TArray, t);
  g.Init();
  for (double x = t.front() - 0.5; x < t.back() + 0.5; x += 0.1) {
    double v, d, dd;
    g.Compute(x, v, d, dd, 2);
    EXPECT_NEAR(v, p(x), 1e-9 * (1 + std::fabs(p(x)))) << x;
    EXPECT_NEAR(d, p(x, 1), 1e-8 * (1 + std::fabs(p(x, 1)))) << x;
    EXPECT_NEAR(dd, p(x, 2), 1e-7 * (1 + std::fabs(p(x, 2)))) << x;
  }
}

TEST(TabulatedFunction, BadTableFilesGetAClearError) {
  test::TempDir dir;
  struct Case {
    const char* name;
    // A std::string with an explicit length, because the binary content begins with a zero byte
    // that would end a C string at once.
    std::string content;
    const char* errorPart;
  } cases[] = {
      {"two.txt", "0 1\n1 2\n", "fewer than three lines"},
      {"none.txt", "time value\nx y\n1 2 3\n", "fewer than two lines of two numbers"},
      {"one.txt", "header\n0 1\n\n", "fewer than two lines of two numbers"},
      {"order.txt", "0 1\n2 3\n1 5\n", "do not ascend at point 3"},
      {"binary.bin", std::string("\x00\x01\xff\xfe\x00\x7f\n\n\n\x80", 10), "lines of two numbers"},
  };
  for (const Case& c : cases) {
    std::string file = dir.File(c.name);
    // The files stay in the directory, since the second half of the test loads them again into an
    // object that already holds a table.
    test::WriteFile(file, c.content);
    TInterpolationFinction g;
    std::string error;
    EXPECT_FALSE(g.LoadFromFile(file, &error)) << c.name;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(file), std::string::npos) << c.name;
    EXPECT_FALSE(g.Presented) << c.name;
    double v = 1, d = 1, dd = 1;
    g.Compute(0.5, v, d, dd, 2);
    EXPECT_EQ(v, 0) << c.name;
  }

  // a missing file or a too short one leaves the old table
  TInterpolationFinction g;
  std::string good = dir.File("good.txt");
  test::WriteFile(good, "0 0\n1 1\n2 4\n3 9\n");
  // The error argument is optional, and this table of x^2 is the one that each failed load below
  // must leave in place.
  ASSERT_TRUE(g.LoadFromFile(good));
  std::string error;
  EXPECT_FALSE(g.LoadFromFile(dir.File("missing.txt"), &error));
  EXPECT_NE(error.find("not found"), std::string::npos);
  EXPECT_EQ(g.Count(), 4);
  EXPECT_EQ(g.fFileName, good);
  EXPECT_FALSE(g.LoadFromFile(dir.File("two.txt"), &error));
  EXPECT_EQ(g.Count(), 4);
  EXPECT_EQ(g.LastX(), 9);
  EXPECT_FALSE(g.LoadFromFile(dir.path, &error));  // a folder is no table file

  // a refused table changes nothing either: unordered, too few numbers, binary
  for (const char* bad : {"order.txt", "none.txt", "one.txt", "binary.bin"}) {
    EXPECT_FALSE(g.LoadFromFile(dir.File(bad), &error)) << bad;
    EXPECT_TRUE(g.Presented) << bad;
    EXPECT_EQ(g.fFileName, good) << bad;
    EXPECT_EQ(g.TArray, (TDoubleArray{0, 1, 2, 3})) << bad;
    EXPECT_EQ(g.XArray, (TDoubleArray{0, 1, 4, 9})) << bad;
    double v = 0, d = 0, dd = 0;
    // Evaluating shows that the old table is still usable and not merely stored: 2.5 squared is
    // 6.25.
    g.Compute(2.5, v, d, dd, 0);
    EXPECT_NEAR(v, 6.25, 1e-12) << bad;
  }
}
