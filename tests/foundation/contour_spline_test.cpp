// Cubic segments of a contour: explicit, parametric and B-spline runs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/foundation/contour_test_util.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/spline_segments.h"

using namespace qw;
using qw::test::AddV;

namespace QW_UNIT {

struct P2 {
  double x, y;
};

// The expectation does not stop the test, so after a failed call the callers still compare
// whatever p holds, starting from the zeros set here.
P2 Eval(TCurve* s, int32_t k, double t) {
  P2 p{};
  EXPECT_TRUE(s->GetDerivation(k, t, p.x, p.y));
  return p;
}

void ExpectNear(P2 a, P2 b, double tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
}

// Checks each order against the central difference of the order below, so an error in one order
// shows up in its neighbour's check. The difference errs by h²/6 times the third derivative: with
// h = 1e-4 and a third derivative of 6 that is 1e-8, inside a tol of 1e-7. From order 2 upward a
// cubic leaves rounding error only.
void ExpectDerivativesMatch(TCurve* seg, double t, double h, double tol) {
  for (int32_t k = 1; k <= 4; ++k) {
    const P2 p = Eval(seg, k - 1, t + h), m = Eval(seg, k - 1, t - h), d = Eval(seg, k, t);
    EXPECT_NEAR(d.x, (p.x - m.x) / (2 * h), tol) << "order " << k;
    EXPECT_NEAR(d.y, (p.y - m.y) / (2 * h), tol) << "order " << k;
  }
}

// the joint of segments a and b: value, first and second derivative agree
void ExpectC2(TCurve* a, TCurve* b, double tol) {
  // Derivatives are compared by raw parameter, without rescaling, so both segments must run at the
  // same parameter speed. The two may still number the joint differently, hence a's s2 against b's
  // s1.
  for (int32_t k = 0; k <= 2; ++k)
    ExpectNear(Eval(a, k, a->s2), Eval(b, k, b->s1), tol, k == 0 ? "C0" : k == 1 ? "C1" : "C2");
}

double Cubic(double x) { return x * x * x - 2 * x * x + x - 1; }
double CubicD1(double x) { return 3 * x * x - 4 * x + 1; }


// ---- explicit cubics y(x) ----

TEST(ContourSpline1, ClampedByLinesReproducesACubic) {
  // lines whose slopes are the cubic's derivatives at the run's ends
  const double xs[] = {-1, 0, 0.5, 1.5, 2};
  // Vertex 0 only starts the contour; curve i runs from vertex i - 1 to vertex i. With two line
  // vertices in front, xs[i] ends curve i + 1.
  TCustomContinuum c;
  const double x0 = xs[0], xn = xs[4];
  // Going back one unit in x by the slope gives a line with exactly that slope: Cubic(-1) = -5 and
  // CubicD1(-1) = 8 put the start at (-2, -13). At the other end the value 1 and slope 5 lead to
  // (3, 6).
  AddV<TLine>(c, x0 - 1, Cubic(x0) - CubicD1(x0));
  AddV<TLine>(c, x0, Cubic(x0));
  for (int i = 1; i < 5; ++i) AddV<TSpline1>(c, xs[i], Cubic(xs[i]));
  AddV<TLine>(c, xn + 1, Cubic(xn) + CubicD1(xn));
  c.Refresh();
  // A cubic spline with given knots and end slopes is unique, so the cubic itself must come back
  // between the knots too, despite their unequal spacing. The step 0.125 is exact in binary, so x
  // hits the knots and the end at 2 without drift.
  for (double x = -1; x <= 2; x += 0.125) {
    EXPECT_NEAR(c.Derivation_dYdX(0, x), Cubic(x), 1e-12) << x;
    EXPECT_NEAR(c.Derivation_dYdX(1, x), CubicD1(x), 1e-11) << x;
  }
  // the segment's parameter is x itself
  auto* s = static_cast<TSpline1*>(c.GetCurve(4));
  EXPECT_EQ(s->s1, 0.5);
  EXPECT_EQ(s->s2, 1.5);
  EXPECT_EQ(s->TypeLetter(), "S");
  double p;
  EXPECT_NEAR(s->ValueAt(0, p, 1), Cubic(1), 1e-12);
  // Param comes back as the start of the segment, not as the abscissa 1 that was asked for.
  EXPECT_EQ(p, 0.5);
  ExpectDerivativesMatch(s, 1.1, 1e-4, 1e-7);
  EXPECT_EQ(Eval(s, 4, 1).y, 0);
}

TEST(ContourSpline1, FreeEndsWithoutLines) {
  TCustomContinuum c;
  AddV<TSpline1>(c, 0, 1);
  AddV<TSpline1>(c, 1, 3);
  AddV<TSpline1>(c, 2.5, 2);
  AddV<TSpline1>(c, 4, 4);
  c.Refresh();
  for (int i = 1; i < 4; ++i)
    EXPECT_NEAR(Eval(c.GetCurve(i), 0, c.GetCurve(i)->s2).y, c.GetCurve(i)->FY, 1e-12);
  // A free end means a second derivative of zero. The parameter is x, so the run's ends are at 0
  // and 4.
  EXPECT_NEAR(Eval(c.GetCurve(1), 2, 0).y, 0, 1e-12);
  EXPECT_NEAR(Eval(c.GetCurve(3), 2, 4).y, 0, 1e-12);
  ExpectC2(c.GetCurve(1), c.GetCurve(2), 1e-12);
  ExpectC2(c.GetCurve(2), c.GetCurve(3), 1e-12);
  // a corner splits the run: both parts have free ends there
  c.GetCurve(2)->SetSmooth(false);
  // The flag sits on the curve that ends at (2.5, 2), which makes that vertex the corner. The
  // coefficients must be rebuilt before the new end conditions can be read.
  c.Refresh();
  EXPECT_NEAR(Eval(c.GetCurve(2), 2, 2.5).y, 0, 1e-12);
  EXPECT_NEAR(Eval(c.GetCurve(3), 2, 2.5).y, 0, 1e-12);
}

TEST(ContourSpline1, VerticalNeighbourLineGivesSlopeZero) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, -1);
  AddV<TLine>(c, 0, 0);  // vertical line
  AddV<TSpline1>(c, 1, 1);
  AddV<TSpline1>(c, 2, 0);
  c.Refresh();
  // A vertical line has no finite dy/dx to hand over. The expected zero is a clamped slope and not
  // a free end, which would give 1.5 for the values 0, 1, 0 at x = 0, 1, 2.
  EXPECT_NEAR(Eval(c.GetCurve(2), 1, 0).y, 0, 1e-12);
}

// ---- parametric splines ----

TEST(ContourSpline2, InterpolatesWithChordLengthParameter) {
  // The points are chosen for whole chord lengths: (3, 4) gives 5, then 6, then (-4, 3) gives 5.
  // The knots therefore fall on 0, 5, 11 and 16 and can be compared exactly.
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  AddV<TSpline2>(c, 3, 4);
  AddV<TSpline2>(c, 3, 10);
  AddV<TSpline2>(c, -1, 13);
  c.Refresh();
  auto* a = static_cast<TSpline2*>(c.GetCurve(1));
  auto* b = static_cast<TSpline2*>(c.GetCurve(2));
  auto* e = static_cast<TSpline2*>(c.GetCurve(3));
  EXPECT_EQ(a->s1, 0);
  EXPECT_EQ(a->s2, 5);
  EXPECT_EQ(b->s2, 11);
  EXPECT_EQ(e->s2, 16);
  EXPECT_DOUBLE_EQ(c.GetParamLength(), 16);
  ExpectNear(Eval(a, 0, 0), {0, 0}, 1e-12, "start");
  ExpectNear(Eval(b, 0, 11), {3, 10}, 1e-12, "knot");
  ExpectNear(Eval(e, 0, 16), {-1, 13}, 1e-12, "end");
  ExpectC2(a, b, 1e-12);
  ExpectC2(b, e, 1e-12);
  // free ends
  ExpectNear(Eval(a, 2, 0), {0, 0}, 1e-12, "free start");
  ExpectNear(Eval(e, 2, 16), {0, 0}, 1e-12, "free end");
  ExpectDerivativesMatch(b, 8, 1e-4, 1e-7);
  EXPECT_EQ(Eval(b, 4, 8).x, 0);
  EXPECT_EQ(b->TypeLetter(), "S2");
  // a length measured along the curve
  EXPECT_GT(e->LocalLength, 5);
  EXPECT_LT(e->LocalLength, 6);
}

TEST(ContourSpline2, TangentOfTheNeighbouringLines) {
  TCustomContinuum c;
  // This line is horizontal with length 2, so the run starts at parameter 2 with tangent (1, 0).
  // The closing line rises from (3, 3) to (3, 6), which gives (0, 1).
  AddV<TLine>(c, -2, 0);
  AddV<TLine>(c, 0, 0);
  AddV<TSpline2>(c, 2, 1);
  AddV<TSpline2>(c, 3, 3);
  AddV<TLine>(c, 3, 6);
  c.Refresh();
  auto* a = static_cast<TSpline2*>(c.GetCurve(2));
  auto* b = static_cast<TSpline2*>(c.GetCurve(3));
  // unit tangents of the lines at both ends of the run
  ExpectNear(Eval(a, 1, a->s1), {1, 0}, 1e-12, "start");
  ExpectNear(Eval(b, 1, b->s2), {0, 1}, 1e-12, "end");
  // the run's parameter continues the line's
  EXPECT_EQ(a->s1, 2);
  EXPECT_EQ(a->DeltaS, 2);
  EXPECT_DOUBLE_EQ(c.GetCurve(4)->s1, b->s2);
}

TEST(ContourSpline2, ClosedRunIsPeriodicInDirection) {
  const double pts[][2] = {{0, 0}, {4, 0}, {5, 3}, {1, 4}, {0, 0}};
  TCustomContinuum c;
  for (auto& p : pts) AddV<TSpline2>(c, p[0], p[1]);
  c.SetClosed(true);
  c.Refresh();
  const int32_t n = c.Count();
  // The first and last points coincide, so the neighbours of the closing vertex are pts[1] and
  // pts[n - 2]. Their chord (4, 0) - (1, 4) = (3, -4) has length 5, so both ends must share the
  // tangent (0.6, -0.8).
  double dx = pts[1][0] - pts[n - 2][0], dy = pts[1][1] - pts[n - 2][1];
  const double len = std::hypot(dx, dy);
  dx /= len, dy /= len;
  TCurve* first = c.GetCurve(1);
  TCurve* last = c.GetCurve(n - 1);
  ExpectNear(Eval(first, 1, first->s1), {dx, dy}, 1e-12, "start");
  ExpectNear(Eval(last, 1, last->s2), {dx, dy}, 1e-12, "end");
  // an open one has free ends instead
  c.SetClosed(false);
  c.Refresh();
  ExpectNear(Eval(c.GetCurve(1), 2, c.GetCurve(1)->s1), {0, 0}, 1e-12, "free");
}

TEST(ContourSpline2, ValueAtClosedFormAndNewton) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  auto* s = AddV<TSpline2>(c, 4, 3);  // a lone segment with free ends: straight
  c.Refresh();
  // The closed form depends on x being linear in the parameter, so the test stops here if it is
  // not. The chord is 5 long: x = 0.8 s and y = 0.6 s, which gives y = 1.5 and slope 0.75 at x =
  // 2.
  ASSERT_EQ(s->cfsx[2], 0);
  ASSERT_EQ(s->cfsx[3], 0);
  // Starts at a value other than s1, which is 0 here, so that the write to Param can be seen.
  double p = -1;
  EXPECT_NEAR(s->ValueAt(0, p, 2), 1.5, 1e-14);
  EXPECT_EQ(p, s->s1);  // the closed form leaves Param at s1
  EXPECT_NEAR(s->ValueAt(1, p, 2), 0.75, 1e-14);
  EXPECT_EQ(s->ValueAt(2, p, 2), 0);

  // a curved run: y(x) inverted numerically
  TCustomContinuum d;
  AddV<TLine>(d, 0, 0);
  AddV<TSpline2>(d, 1, 2);
  auto* t = AddV<TSpline2>(d, 3, 3);
  AddV<TSpline2>(d, 5, 2);
  d.Refresh();
  // A round trip: take the point at a known parameter, pass only its x to ValueAt, and expect y,
  // the parameter and the derivatives back.
  const double u = (t->s1 + t->s2) / 2;
  const P2 q = Eval(t, 0, u), q1 = Eval(t, 1, u), q2 = Eval(t, 2, u);
  // Newton stops at steps below 1e-6 of the segment's parameter length
  const double tol = 1e-6 * (t->s2 - t->s1);
  EXPECT_NEAR(t->ValueAt(0, p, q.x), q.y, tol);
  EXPECT_NEAR(p, u, tol);
  EXPECT_NEAR(t->ValueAt(1, p, q.x), q1.y / q1.x, tol);
  // The chain rule for a parametric curve: y'' by x is (y''x' - y'x'') / x'^3, with the primes on
  // the right taken by the parameter.
  EXPECT_NEAR(t->ValueAt(2, p, q.x), (q2.y * q1.x - q1.y * q2.x) / std::pow(q1.x, 3), tol);
}

TEST(ContourSpline2, ProjectionIsTheNearestPointOfTheSegment) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  AddV<TSpline2>(c, 2, 2);
  auto* s = AddV<TSpline2>(c, 4, 1);
  AddV<TSpline2>(c, 6, 3);
  c.Refresh();
  for (P2 p : {P2{3, 3}, P2{3, 0.5}, P2{2.8, 1.2}, P2{3.3, 2.2}}) {
    double x, y, t;
    ASSERT_TRUE(s->ProjectPoint(x, y, t, p.x, p.y));
    // against dense sampling
    double best = 1e300;
    // Both ends are sampled, since the nearest point of a segment may be an end. The chord is
    // about 2.24, so samples lie roughly 1e-4 apart; around an inner minimum the distance grows
    // with the square of the offset, which keeps best well within the tolerance.
    for (int k = 0; k <= 20000; ++k) {
      const P2 q = Eval(s, 0, s->s1 + (s->s2 - s->s1) * k / 20000);
      best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
    }
    EXPECT_NEAR(std::hypot(x - p.x, y - p.y), best, 1e-6);
    // A correct distance does not prove the parameter, so t must lead back to the returned x and
    // stay inside the segment.
    const P2 q = Eval(s, 0, t);
    EXPECT_NEAR(q.x, x, 1e-12);
    EXPECT_TRUE(IsBetween(t, s->s1, s->s2));
  }
  // a straight segment reduces the quintic to a linear equation
  TCustomContinuum d;
  AddV<TLine>(d, 0, 0);
  auto* l = AddV<TSpline2>(d, 4, 0);
  d.Refresh();
  double x, y, t;
  // The foot condition (C(t) - P) · C'(t) = 0 has degree 3 + 2 = 5 for a cubic. Here x = t and y =
  // 0, which leaves t - 1 = 0 and the foot (1, 0).
  ASSERT_TRUE(l->ProjectPoint(x, y, t, 1, 5));
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 0, 1e-12);
  EXPECT_NEAR(t, 1, 1e-12);
}

// ---- B-splines ----

struct TBCase {
  bool lineBefore, lineAfter;
};

class ContourBSplineTable : public ::testing::TestWithParam<TBCase> {};

// With three control points, a line next to the run sets the tangent at that end, and without one
// the end is free. The two ends are independent, hence all four combinations.
TEST_P(ContourBSplineTable, ThreeControlPoints) {
  const TBCase cs = GetParam();
  const P2 p1{0, 0}, p2{2, 3}, p3{5, 1};
  TCustomContinuum c;
  if (cs.lineBefore) AddV<TLine>(c, -1, -2);
  // Without lineBefore this is merely the starting vertex. With it, the same call makes the line
  // from (-1, -2) to (0, 0), whose direction is (1, 2) / √5.
  AddV<TLine>(c, p1.x, p1.y);
  auto* b1 = AddV<TBSpline>(c, p2.x, p2.y);
  auto* b2 = AddV<TBSpline>(c, p3.x, p3.y);
  if (cs.lineAfter) AddV<TLine>(c, 5, 4);
  c.Refresh();
  EXPECT_EQ(b1->s1, 0);
  EXPECT_EQ(b1->s2, 1);
  EXPECT_EQ(b2->DeltaS, 0);
  ExpectNear(Eval(b1, 0, 0), p1, 1e-12, "starts at P1");
  ExpectNear(Eval(b2, 0, 1), p3, 1e-12, "ends at P3");
  // The curve passes the middle control point at a distance: the weights 1, 4, 1 over 6 put the
  // joint at (13/6, 13/6) instead of (2, 3).
  ExpectNear(Eval(b1, 0, 1), {(p1.x + 4 * p2.x + p3.x) / 6, (p1.y + 4 * p2.y + p3.y) / 6}, 1e-12,
             "joint");
  ExpectC2(b1, b2, 1e-12);
  const double s5 = std::sqrt(5.0);
  if (cs.lineBefore)
    ExpectNear(Eval(b1, 1, 0), {1 / s5, 2 / s5}, 1e-12, "start tangent");
  else
    ExpectNear(Eval(b1, 2, 0), {0, 0}, 1e-12, "free start");
  if (cs.lineAfter)
    ExpectNear(Eval(b2, 1, 1), {0, 1}, 1e-12, "end tangent");
  else
    ExpectNear(Eval(b2, 2, 1), {0, 0}, 1e-12, "free end");
  ExpectDerivativesMatch(b1, 0.4, 1e-5, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Tangents, ContourBSplineTable,
                         ::testing::Values(TBCase{false, false}, TBCase{true, false},
                                           TBCase{false, true}, TBCase{true, true}));

TEST(ContourBSpline, FourOrMorePointsIgnoreNeighbouringLines) {
  const P2 pts[] = {{0, 0}, {1, 2}, {3, 3}, {4, 1}, {6, 2}};
  auto build = [&](TCustomContinuum& c, bool lines) {
    if (lines) AddV<TLine>(c, -1, 5);
    AddV<TLine>(c, pts[0].x, pts[0].y);
    for (int i = 1; i < 5; ++i) AddV<TBSpline>(c, pts[i].x, pts[i].y);
    if (lines) AddV<TLine>(c, 9, -3);
    c.Refresh();
  };
  TCustomContinuum a, b;
  build(a, false);
  build(b, true);
  // The extra leading vertex in b moves each B-spline segment up by one index.
  const int32_t off = 1;
  for (int j = 1; j <= 4; ++j) {
    auto* sa = static_cast<TBSpline*>(a.GetCurve(j));
    auto* sb = static_cast<TBSpline*>(b.GetCurve(j + off));
    // Compared without a tolerance: the lines must not enter the calculation at all, not even as
    // rounding.
    EXPECT_EQ(sa->cfsx, sb->cfsx);
    EXPECT_EQ(sa->cfsy, sb->cfsy);
  }
  ExpectNear(Eval(a.GetCurve(1), 0, 0), pts[0], 1e-12, "first");
  ExpectNear(Eval(a.GetCurve(4), 0, 1), pts[4], 1e-12, "last");
  for (int j = 1; j < 4; ++j) ExpectC2(a.GetCurve(j), a.GetCurve(j + 1), 1e-12);
  // an inner joint is the uniform B-spline point
  ExpectNear(Eval(a.GetCurve(2), 0, 1),
             {(pts[1].x + 4 * pts[2].x + pts[3].x) / 6, (pts[1].y + 4 * pts[2].y + pts[3].y) / 6},
             1e-12, "inner joint");
}

TEST(ContourBSpline, LoneSegmentIsTheParametricCubic) {
  TCustomContinuum a, b;
  for (TCustomContinuum* c : {&a, &b}) {
    AddV<TLine>(*c, -2, 0);
    AddV<TLine>(*c, 0, 0);
  }
  auto* bs = AddV<TBSpline>(a, 3, 4);
  auto* sp = AddV<TSpline2>(b, 3, 4);
  a.Refresh();
  b.Refresh();
  EXPECT_EQ(bs->s1, 0);
  EXPECT_EQ(bs->s2, 1);
  for (double u : {0.0, 0.3, 0.7, 1.0}) {
    // The B-spline runs over 0..1 and the parametric spline over 2..7, after a line of length 2
    // and a chord of 5. So u = 0.3 is matched with 3.5.
    const P2 p = Eval(bs, 0, u), q = Eval(sp, 0, sp->s1 + u * (sp->s2 - sp->s1));
    ExpectNear(p, q, 1e-12, "same curve");
  }
  // One unit of u covers five units of chord length, so the unit tangent (1, 0) becomes (5, 0).
  ExpectNear(Eval(bs, 1, 0), {5, 0}, 1e-12, "the line's direction at chord-length speed");
}

TEST(ContourBSpline, ValueAtNeighbourSegment) {
  // y(x) over B-spline segments whose x ranges differ from their vertices'
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  AddV<TBSpline>(c, 1, 2);
  AddV<TBSpline>(c, 3, 0);
  AddV<TBSpline>(c, 3.5, 2);
  AddV<TBSpline>(c, 6, 0);
  c.Refresh();
  // the curve's segments end at x = 7/6, 2.75 and 23/6: 1.1, 2.9 and 3.7
  // lie in a neighbour of the segment their vertices name
  for (double x : {0.5, 1.1, 2.0, 2.9, 3.2, 3.7, 5.0}) {
    // the point of the curve with this abscissa, by bisection over the whole
    double lo = 0, hi = c.GetParamLength();
    // Halving needs x to grow along the curve, which is why each vertex lies to the right of the
    // one before. 200 rounds are more than a double can resolve, so lo ends at the limit of
    // precision.
    for (int k = 0; k < 200; ++k) {
      const double mid = (lo + hi) / 2;
      double px, py;
      c.Derivations(0, mid, px, py);
      (px < x ? lo : hi) = mid;
    }
    double px, py;
    c.Derivations(0, lo, px, py);
    // The reference value comes from the contour-wide parameter and never picks a segment by x, so
    // it cannot share a wrong choice of segment. For x = 1.1 the vertices at 1 and 3 name the
    // second segment, but the first one reaches 7/6 and holds the point.
    EXPECT_NEAR(c.Derivation_dYdX(0, x), py, 1e-5) << x;
  }
}

}  // namespace
