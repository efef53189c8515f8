/*
 * Checks TCubicSpline and TCubicSpline3D against values worked out by hand, against an independent
 * dense solve and against a cubic that the spline must reproduce. Vec owns the knot arrays handed
 * to the constructors, and Cubic supplies exact values and derivatives for data, boundary
 * conditions and expectations. The spline's vectors F, C0 to C3 and Tarr are read with indices
 * from 1, while the std::vector and Eigen data beside them count from 0. The later tests cover the
 * edges: extrapolation, coincident knots, too few knots, huge arguments and boundary rows set by a
 * callback.
 */
#include "foundation/cubic_spline.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "foundation/qw_exception.h"

using namespace qw;

namespace {

// a vector the test owns
struct Vec {
  // Allocated from the values of x in the constructor and given back in the destructor, so the
  // handle is valid only while this Vec lives.
  VectRPtr v;
  explicit Vec(const std::vector<double>& x) {
    AllocVector(v, static_cast<int32_t>(x.size()), x.data());
  }
  ~Vec() { FreeVector(v, v.Size()); }
};

// the cubic that clamped splines must reproduce
constexpr double ca = 1, cb = -2, cc = 0.5, cd = 0.3;
// Value (order 0) or derivative of the cubic at x; orders outside 0 to 3 give 0. At x = 2 the
// value is 1 - 4 + 2 + 2.4 = 1.4, the slope -2 + 2 + 3.6 = 3.6, the second derivative 1 + 3.6 =
// 4.6 and the third 1.8.
double Cubic(double x, int order) {
  switch (order) {
    case 0: return ca + cb * x + cc * x * x + cd * x * x * x;
    case 1: return cb + 2 * cc * x + 3 * cd * x * x;
    case 2: return 2 * cc + 6 * cd * x;
    case 3: return 6 * cd;
    default: return 0;
  }
}

}  // namespace

// With both end curvatures 0 the middle row reads (2/3)*F(2) = (0 - 1) - (1 - 0) = -2, so F(2) =
// -3. The other expected values follow from that one number.
TEST(CubicSpline, NaturalSplineThroughThreeKnots) {
  const Vec y({0, 1, 0});
  const Vec x({0, 1, 2});
  // equally spaced and with given abscissae
  for (const bool equal : {true, false}) {
    SCOPED_TRACE(equal ? "equal spacing" : "abscissae");
    // An empty abscissa vector selects equal spacing, and the knots 0, 1, 2 then come from the
    // range 0 to 2 and the count 3. Both forms therefore describe the same spline.
    TCubicSpline s(3, equal ? VectRPtr{} : x.v, y.v, 0, 2, 2, CubSplAtFirstKnot, 0, 2,
                   CubSplAtLastKnot, 0);
    EXPECT_TRUE(s.OK);
    EXPECT_TRUE(s.Correct);
    // The array of interval widths exists only when abscissae were given; equal spacing does
    // without it.
    EXPECT_EQ(static_cast<bool>(s.Harray), !equal);
    EXPECT_NEAR(s.F(1), 0, 1e-15);
    EXPECT_NEAR(s.F(2), -3, 1e-15);
    EXPECT_NEAR(s.F(3), 0, 1e-15);
    // On the first interval the spline is -0.5*x^3 + 1.5*x, which at 0.5 gives -0.0625 + 0.75 =
    // 0.6875. The value at 1.5 is the same by symmetry.
    EXPECT_NEAR(s._(0.5, 0), 0.6875, 1e-15);
    EXPECT_NEAR(s._(1.5, 0), 0.6875, 1e-15);
    EXPECT_NEAR(s._(1, 2), -3, 1e-14);
    EXPECT_NEAR(s._(1, 0), 1, 1e-15);
    EXPECT_NEAR(s._(0, 2), 0, 1e-14);
    EXPECT_NEAR(s._(2, 2), 0, 1e-14);
  }
}

TEST(CubicSpline, NaturalSplineMatchesIndependentMomentSolve) {
  // moments of the natural spline by a dense Eigen solve of the textbook system
  std::mt19937 rng(21);
  // Steps of at least 0.2 keep the knots strictly increasing and the widths hl and hr, which are
  // divisors below, well away from zero.
  std::uniform_real_distribution<double> step(0.2, 1.5), val(-2, 2);
  const int n = 12;
  std::vector<double> xs(n), ys(n);
  xs[0] = -3;
  for (int i = 1; i < n; ++i) xs[i] = xs[i - 1] + step(rng);
  for (auto& v : ys) v = val(rng);
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd r = Eigen::VectorXd::Zero(n);
  // The first and last equations are just M = 0, since r stays zero there: these are the natural
  // end conditions.
  A(0, 0) = A(n - 1, n - 1) = 1;
  for (int i = 1; i < n - 1; ++i) {
    const double hl = xs[i] - xs[i - 1], hr = xs[i + 1] - xs[i];
    A(i, i - 1) = hl / 6, A(i, i) = (hl + hr) / 3, A(i, i + 1) = hr / 6;
    // Each inner row demands that the slopes of the two neighbouring pieces agree at knot i. The
    // right side is the difference of the chord slopes right and left of it.
    r(i) = (ys[i + 1] - ys[i]) / hr - (ys[i] - ys[i - 1]) / hl;
  }
  const Eigen::VectorXd M = A.partialPivLu().solve(r);
  // Evaluates the reference from the moments. The search stops at n - 2, so the last interval also
  // serves x at or just past the last knot, and xs[i + 1] stays in range.
  auto ref = [&](double x) {
    int i = 0;
    while (i < n - 2 && x > xs[i + 1]) ++i;
    const double d = xs[i + 1] - xs[i], a = x - xs[i], b = xs[i + 1] - x;
    // At x = xs[i], a is 0 and b is d, so the terms in M(i) cancel and ys[i] remains: the formula
    // interpolates whatever the moments are.
    return M(i) * b * b * b / (6 * d) + M(i + 1) * a * a * a / (6 * d) +
           (ys[i] / d - M(i) * d / 6) * b + (ys[i + 1] / d - M(i + 1) * d / 6) * a;
  };
  const Vec x(xs), y(ys);
  TCubicSpline s(n, x.v, y.v, 0, 0, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  ASSERT_TRUE(s.OK);
  // F holds the second derivatives at the knots, counted from 1, hence the shift against M.
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(s.F(i), M(i - 1), 1e-12);
  for (double t = xs[0]; t <= xs[n - 1]; t += 0.05) EXPECT_NEAR(s._(t, 0), ref(t), 1e-11) << t;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(s._(xs[i], 0), ys[i], 1e-12);
}

// Interpolation and smoothness leave two degrees of freedom. Two independent conditions taken from
// the cubic fix them, so the spline must equal the cubic on each interval and beyond the ends.
TEST(CubicSpline, ClampedAndOtherConditionsReproduceACubic) {
  // any two conditions that the cubic satisfies give the cubic itself
  struct Cond {
    int32_t der1;
    double x1;
    int32_t der2;
    double x2;
    // Absolute tolerance for values, derivatives and coefficients alike; a row loosens it where
    // its conditions amplify rounding.
    double tol = 1e-10;
  };
  const std::vector<double> xs = {-1, -0.4, 0.3, 1.1, 1.5, 2.6, 3};
  const Cond conds[] = {
      {1, CubSplAtFirstKnot, 1, CubSplAtLastKnot},  // clamped
      {2, CubSplAtFirstKnot, 2, CubSplAtLastKnot},  // curvature at the ends
      {3, CubSplAtFirstKnot, 3, CubSplAtLastKnot},  // third derivative
      {0, 0.0, 1, CubSplAtLastKnot},                // a value inside the first interval
      {2, 0.7, 1, 2.0},                             // conditions at inner abscissae
      // both at the last knot (row 1 widened): the errors grow towards X_1
      {1, 3.0, 2, 3.0, 1e-8},
      {1, -2.0, 2, 4.0},  // outside the range
  };
  const Vec x(xs);
  std::vector<double> ys;
  for (double v : xs) ys.push_back(Cubic(v, 0));
  const Vec y(ys);
  for (const Cond& c : conds) {
    SCOPED_TRACE("conditions " + std::to_string(c.der1) + "@" + std::to_string(c.x1) + ", " +
                 std::to_string(c.der2) + "@" + std::to_string(c.x2));
    // The first and last knot markers are not abscissae for this purpose, so they are replaced by
    // the real end knots before the cubic supplies the right-hand side.
    const double p1 = c.x1 == CubSplAtFirstKnot ? xs.front() : c.x1;
    const double p2 = c.x2 == CubSplAtLastKnot ? xs.back() : c.x2;
    TCubicSpline s(static_cast<int32_t>(xs.size()), x.v, y.v, 0, 0, c.der1, c.x1, Cubic(p1, c.der1),
                   c.der2, c.x2, Cubic(p2, c.der2));
    ASSERT_TRUE(s.OK);
    // The sweep runs half a unit past the knots -1 and 3 on both sides, so the extrapolated end
    // pieces are compared as well.
    for (double t = -1.5; t <= 3.5; t += 0.01)
      for (int order = 0; order <= 3; ++order)
        EXPECT_NEAR(s._(t, order), Cubic(t, order), c.tol) << "t=" << t << " order " << order;
    VectRPtr c0, c1, c2, c3;
    s.GetCoeffs(c0, c1, c2, c3);
    EXPECT_EQ(c0, s.C0);  // the spline's own vectors
    // There is one set of coefficients per interval, hence NPoints - 1 of them. They belong to
    // powers of x itself, not of the distance from the knot: otherwise c0 would be the knot value
    // instead of ca on each interval.
    for (int32_t i = 1; i < s.NPoints; ++i) {
      EXPECT_NEAR(c0(i), ca, c.tol);
      EXPECT_NEAR(c1(i), cb, c.tol);
      EXPECT_NEAR(c2(i), cc, c.tol);
      EXPECT_NEAR(c3(i), cd, c.tol);
    }
  }
}

TEST(CubicSpline, ExtrapolationModes) {
  const Vec x({0, 1, 2, 4});
  std::vector<double> ys;
  for (double v : {0.0, 1.0, 2.0, 4.0}) ys.push_back(Cubic(v, 0));
  const Vec y(ys);
  TCubicSpline s(4, x.v, y.v, 0, 0, 1, CubSplAtFirstKnot, Cubic(0, 1), 1, CubSplAtLastKnot,
                 Cubic(4, 1));
  ASSERT_TRUE(s.OK);
  for (const double t : {-2.0, -0.1, 4.1, 7.0})
    for (int order = 0; order <= 3; ++order) EXPECT_NEAR(s._(t, order), Cubic(t, order), 1e-10);
  // The mode is consulted at evaluation, so it can be changed on a finished spline without
  // building it again.
  s.FExtrapolationMode = exZero;
  for (const double t : {-2.0, -0.1, 4.1, 7.0})
    for (int order = 0; order <= 3; ++order) EXPECT_EQ(s._(t, order), 0.0);
  // The end knots 0 and 4 count as inside the range and keep their values in exZero mode.
  EXPECT_NEAR(s._(0, 0), Cubic(0, 0), 1e-12);
  EXPECT_NEAR(s._(4, 1), Cubic(4, 1), 1e-10);
  EXPECT_NEAR(s._(3, 0), Cubic(3, 0), 1e-10);
}

TEST(CubicSpline, OtherOrdersGiveZero) {
  const Vec y({0, 1, 0});
  TCubicSpline s(3, {}, y.v, 0, 2, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  EXPECT_EQ(s._(0.5, 4), 0.0);
  EXPECT_EQ(s._(0.5, -1), 0.0);
}

// A zero-width interval leaves the spline usable though not OK: F stays zero and evaluation falls
// back to straight lines. At 0.5 the line from 0 to 2 gives 1, and at 1.5 the line from 4 to 3
// gives 3.5.
TEST(CubicSpline, CoincidentKnotsMakeTheSplineNotOK) {
  const Vec x({0, 1, 1, 2});
  const Vec y({0, 2, 4, 3});
  TCubicSpline s(4, x.v, y.v, 0, 0, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  EXPECT_FALSE(s.OK);
  EXPECT_FALSE(s.Correct);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(s.F(i), 0.0);  // system not solved
  // the zero-width interval is the mean, the others interpolate linearly
  EXPECT_EQ(s.C0(2), 3.0);
  EXPECT_EQ(s.C1(2), 0.0);
  EXPECT_NEAR(s._(0.5, 0), 1.0, 1e-15);
  EXPECT_NEAR(s._(1.5, 0), 3.5, 1e-15);
  EXPECT_NEAR(s._(0.25, 2), 0.0, 1e-15);

  // equal spacing over a zero range is the same fault
  const Vec y3({1, 2, 3});
  TCubicSpline z(3, {}, y3.v, 5, 5, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  EXPECT_FALSE(z.OK);
  EXPECT_FALSE(std::isnan(z._(5, 0)));
  // All three knots lie at 5 and the first interval answers, with the mean of its ordinates: (1 +
  // 2) / 2 = 1.5.
  EXPECT_EQ(z._(5, 0), 1.5);
}

// The spline remembers the interval it last used. Evaluating the same points forwards and
// backwards must give bit-identical results, so the memory may save a search but must not
// influence the choice of interval.
TEST(CubicSpline, IntervalDependsOnlyOnTheAbscissa) {
  const Vec x({0, 0.5, 1.7, 2, 3.5});
  const Vec y({1, -1, 2, 0, 1});
  TCubicSpline s(5, x.v, y.v, 0, 0, 2, CubSplAtFirstKnot, 0, 1, CubSplAtLastKnot, 1);
  ASSERT_TRUE(s.OK);
  // Mixes points outside the range, knots and inner points in jumping order, so that the
  // remembered interval is often the wrong one.
  const std::vector<double> ts = {4.0, 3.0, -0.5, 0.2, 0.5, 1.7, 3.5, 2.0, 0.0, 1.0};
  for (int order = 0; order <= 3; ++order) {
    std::vector<double> fwd, back;
    for (double t : ts) fwd.push_back(s._(t, order));
    for (auto it = ts.rbegin(); it != ts.rend(); ++it) back.push_back(s._(*it, order));
    for (size_t i = 0; i < ts.size(); ++i)
      EXPECT_EQ(fwd[i], back[ts.size() - 1 - i]) << "t=" << ts[i] << " order " << order;
  }
  // third derivative at a knot: the interval ending there
  const double atKnot = s._(1.7, 3);
  s._(1.8, 0);  // remember the interval to the right
  EXPECT_EQ(s._(1.7, 3), atKnot);
  // 1.7 is the third knot and ends interval 2. The third derivative of a piece is 6*C3 and jumps
  // at the knot, which shows the piece used.
  EXPECT_EQ(s._(1.7, 3), 6 * s.C3(2));
}

TEST(CubicSpline, FewKnotsAndHugeArguments) {
  const Vec y1({4.5});
  // A single knot gives a constant: its ordinate everywhere and zero slope. OK is false, yet
  // evaluation and GetCoeffs still work.
  TCubicSpline one(1, {}, y1.v, 0, 0, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  EXPECT_FALSE(one.OK);
  EXPECT_EQ(one._(-3, 0), 4.5);
  EXPECT_EQ(one._(3, 1), 0.0);
  VectRPtr c0, c1, c2, c3;
  one.GetCoeffs(c0, c1, c2, c3);
  EXPECT_EQ(c0.Size(), 1);

  TCubicSpline none(0, {}, {}, 0, 1, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  EXPECT_FALSE(none.OK);
  EXPECT_EQ(none._(0.3, 0), 0.0);

  // equal spacing: the interval of a huge or NaN abscissa is clamped
  const Vec y({0, 1, 0, 2});
  TCubicSpline s(4, {}, y.v, 0, 3, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  // Four knots make three intervals, so the clamped choice is interval 3 on the right and 1 on the
  // left. Clamping must come before any conversion to an integer, which is undefined in C++ for a
  // value such as 1e300.
  EXPECT_EQ(s._(1e300, 3), 6 * s.C3(3));
  EXPECT_EQ(s._(-1e300, 3), 6 * s.C3(1));
  EXPECT_TRUE(std::isnan(s._(std::numeric_limits<double>::quiet_NaN(), 0)));

  const Vec shortY({1, 2});
  // Three knots are announced but only two ordinates are supplied; this is refused with an
  // exception, not merely by clearing OK.
  EXPECT_THROW(TCubicSpline(3, {}, shortY.v, 0, 1, 2, 0, 0, 2, 1, 0), EQWError);
}

TEST(CubicSpline, CallBackSetsTheBoundaryRows) {
  const Vec x({0, 1, 3, 4});
  const Vec y({0, 2, 1, 3});
  TCubicSpline ref(4, x.v, y.v, 0, 0, 2, CubSplAtFirstKnot, 0.5, 1, CubSplAtLastKnot, -1);
  // two conditions in one row add up: y''(X_1) = 0.25 plus y''(X_1) = 0.75
  // is 2*y''(X_1) = 1; n_cond is clamped to the rows 1 and N
  TCubicSpline cb(4, x.v, y.v, 0, 0, 0, 0, 0, 0, 0, 0, [](TCubicSpline& s) {
    // X_1 and X_n are already set when the callback runs. Row 0 becomes 1 and row 5 becomes 4 for
    // these four knots, so the first two calls share a row and the third fills the last.
    s.SetBoundaryCondition(1, 2, s.X_1, 0.25);
    s.SetBoundaryCondition(0, 2, s.X_1, 0.75);
    s.SetBoundaryCondition(5, 1, s.X_n, -1);
  });
  ASSERT_TRUE(ref.OK);
  ASSERT_TRUE(cb.OK);
  EXPECT_NEAR(cb._(0, 2), 0.5, 1e-12);
  EXPECT_NEAR(cb._(4, 1), -1.0, 1e-12);
  for (double t = -0.5; t <= 4.5; t += 0.25)
    for (int order = 0; order <= 3; ++order) EXPECT_NEAR(cb._(t, order), ref._(t, order), 1e-12);
}

TEST(CubicSpline, SingleArraysNaturalEnds) {
  const std::vector<float> xs = {0, 1, 2, 99};
  const std::vector<float> ys = {0, 1, 0};  // the shorter length counts
  TCubicSpline s(xs, ys);
  // Four abscissae and three ordinates give three knots, and 99 is ignored. The data are those of
  // the first natural spline, hence 0.6875 and -3 again.
  EXPECT_EQ(s.NPoints, 3);
  EXPECT_TRUE(s.OK);
  EXPECT_NEAR(s._(0.5, 0), 0.6875, 1e-7);
  EXPECT_NEAR(s._(1, 2), -3, 1e-6);
}

// The parameter is the summed chord length. The steps (1,2,2), (2,4,4) and (1,2,2) have lengths 3,
// 6 and 3, so Tarr is 0, 3, 9, 12. At 7.5 the point has x = 1 + 2.5 = 3.5.
TEST(CubicSpline3D, StraightLineOverChordLength) {
  const Vec x({1, 2, 4, 5}), y({0, 2, 6, 8}), z({0, 2, 6, 8});  // direction (1, 2, 2)/3
  TCubicSpline3D c(4, x.v, y.v, z.v);
  EXPECT_EQ(c.Tarr(1), 0.0);
  EXPECT_NEAR(c.Tarr(2), 3, 1e-14);
  EXPECT_NEAR(c.Tarr(4), 12, 1e-14);
  double px, py, pz;
  c._(7.5, px, py, pz, 0);
  EXPECT_NEAR(px, 1 + 7.5 / 3, 1e-12);
  EXPECT_NEAR(py, 2 * 7.5 / 3, 1e-12);
  EXPECT_NEAR(pz, 2 * 7.5 / 3, 1e-12);
  c._(1.3, px, py, pz, 1);  // unit tangent
  EXPECT_NEAR(px, 1.0 / 3, 1e-12);
  EXPECT_NEAR(py, 2.0 / 3, 1e-12);
  EXPECT_NEAR(pz, 2.0 / 3, 1e-12);
  c._(1.3, px, py, pz, 2);
  EXPECT_NEAR(px, 0, 1e-12);
}
