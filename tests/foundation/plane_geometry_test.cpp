/*
 * Checks plane geometry routines against results worked out by hand or by a second method: reading
 * numbers from raw storage, line equations, polygon orientation, point-in-polygon tests and
 * section integrals. Poly supplies the vertices in 1-based vectors, and Section adds up the
 * contribution of the edges of a closed contour. Direction matters throughout: counter-clockwise
 * contours count as positive and clockwise ones as negative, which is how holes are subtracted.
 * The later tests combine these parts, using the hole flags to choose the sign with which a
 * contour enters a section.
 */
#include "foundation/plane_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace qw;

namespace {

// Owns its two coordinate vectors and frees them with the same n they were allocated with, so n
// must not change during its life. Elements are addressed from 1 to n, while Data() points at the
// first of them.
struct Poly {
  VectRPtr x, y;
  int32_t n = 0;
  Poly(std::initializer_list<std::pair<double, double>> pts) {
    n = static_cast<int32_t>(pts.size());
    AllocVector(x, n);
    AllocVector(y, n);
    int32_t i = 1;
    for (const auto& p : pts) x(i) = p.first, y(i) = p.second, ++i;
  }
  explicit Poly(int32_t n_) : n(n_) {
    AllocVector(x, n);
    AllocVector(y, n);
  }
  ~Poly() {
    FreeVector(x, n);
    FreeVector(y, n);
  }
  void Reverse() {
    // Both arrays are reversed alike, so the pairs stay together and only the direction of travel
    // flips.
    std::reverse(x.Data(), x.Data() + n);
    std::reverse(y.Data(), y.Data() + n);
  }
  int32_t Inside(long double px, long double py) const {
    // Kind 8 stands for doubles, stride 0 for tightly packed values and the empty vector for no
    // index list. The result is 1 inside, 0 on the boundary and -1 outside.
    return PointInPolygon(8, n, x.Data(), 0, {}, y.Data(), px, py);
  }
};

struct Section {
  // The letters name the integrand, not the axis: Sx integrates x over the area and Syy integrates
  // y squared. A rectangle 2 wide and 1 high at the origin has Sx = 2 and Sy = 1.
  long double A = 0, Sy = 0, Sx = 0, Sxy = 0, Sxx = 0, Syy = 0;
  void Add(const Poly& p, int sign = 1) {
    // The contour is summed on its own first, so that sign applies to it as a whole and earlier
    // contours stay untouched.
    Section s;
    for (int32_t i = 1; i <= p.n; ++i) {
      // The last vertex joins back to the first; without this closing edge the sums would not
      // describe a closed area.
      const int32_t j = i == p.n ? 1 : i + 1;
      AccumulateSectionEdge(s.A, s.Sy, s.Sx, s.Sxy, s.Sxx, s.Syy, p.x(i), p.y(i), p.x(j), p.y(j));
    }
    A += sign * s.A, Sy += sign * s.Sy, Sx += sign * s.Sx;
    Sxy += sign * s.Sxy, Sxx += sign * s.Sxx, Syy += sign * s.Syy;
  }
};

// For positive b and h the corners run counter-clockwise, from the lower left one.
Poly Rectangle(double x0, double y0, double b, double h) {
  return Poly{{x0, y0}, {x0 + b, y0}, {x0 + b, y0 + h}, {x0, y0 + h}};
}

}  // namespace

TEST(PlaneGeometry, ReadNumberAtEveryKind) {
  const int64_t i64[] = {-5, 1LL << 40};
  const int32_t i32[] = {-7, 9};
  const uint16_t u16[] = {1, 65535};
  const uint8_t u8[] = {3, 250};
  const int8_t s8[] = {-3, 100};
  const int16_t s16[] = {-300, 2};
  const float f32[] = {0.5f, -1.25f};
  const double f64[] = {0.1, -2e100};
  // The arguments are kind, base, index from 0 and stride. The size of the kind is the width in
  // bytes, and its sign separates types of equal width: -1 and -2 read unsigned bytes and words, 1
  // and 2 the signed ones. Stride 0 means the elements are packed.
  EXPECT_EQ(ReadNumberAt(-8, i64, 1, 0), static_cast<long double>(1LL << 40));
  EXPECT_EQ(ReadNumberAt(-4, i32, 0, 0), -7);
  EXPECT_EQ(ReadNumberAt(-2, u16, 1, 0), 65535);
  EXPECT_EQ(ReadNumberAt(-1, u8, 1, 0), 250);
  EXPECT_EQ(ReadNumberAt(1, s8, 0, 0), -3);
  EXPECT_EQ(ReadNumberAt(2, s16, 0, 0), -300);
  EXPECT_EQ(ReadNumberAt(4, f32, 1, 0), -1.25L);
  EXPECT_EQ(ReadNumberAt(8, f64, 1, 0), static_cast<long double>(-2e100));
  // the 6-byte real: 1.0 and -2.5
  const unsigned char r48[] = {0x81, 0, 0, 0, 0, 0, 0x82, 0, 0, 0, 0, 0xA0};
  EXPECT_EQ(ReadNumberAt(6, r48, 0, 0), 1.0L);
  EXPECT_EQ(ReadNumberAt(6, r48, 1, 0), -2.5L);
  // the 10-byte extended: 1.0, then -3.0
  const unsigned char e80[] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F,
                               0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0xC0};
  EXPECT_EQ(ReadNumberAt(10, e80, 0, 0), 1.0L);
  EXPECT_EQ(ReadNumberAt(10, e80, 1, 0), -3.0L);
#if defined(__x86_64__) || defined(__i386__)
  // One third fills the whole mantissa, so losing low bits in a conversion to double would show.
  // The check is limited to x86, where the value takes up 10 bytes and the rest of a long double
  // is padding.
  long double third = 1.0L / 3;
  unsigned char raw[16] = {};
  std::memcpy(raw, &third, 10);
  EXPECT_EQ(ReadNumberAt(10, raw, 0, 0), third);
#endif
  // a stride through records, and an unknown kind
  struct Rec {
    float x, y, z;
  } recs[] = {{1, 2, 3}, {4, 5, 6}};
  // The base is the y of the first record, so one stride further on lies the y of the second, 5.
  EXPECT_EQ(ReadNumberAt(4, &recs[0].y, 1, sizeof(Rec)), 5);
  EXPECT_TRUE(std::isinf(ReadNumberAt(3, f64, 0, 0)));
  // The infinity for an unknown kind is positive; isinf above would accept either sign.
  EXPECT_GT(ReadNumberAt(12, f64, 0, 0), 0);
}

TEST(PlaneGeometry, Lines) {
  TLineEquation2D L, P, B;
  EXPECT_TRUE(LineFromPointDir(L, 1, 0, 0, 0));
  EXPECT_EQ(PointLineDistance(L, 0, 1), 1);
  // The distance has no sign: a point 2 below the line gives 2, not -2.
  EXPECT_EQ(PointLineDistance(L, 5, -2), 2);
  // A zero direction defines no line.
  EXPECT_FALSE(LineFromPointDir(L, 0, 0, 1, 1));

  // the line through (2, 1) along (1, 1): c = 1*1 - 1*2
  ASSERT_TRUE(LineFromPointDir(L, 1, 1, 2, 1));
  EXPECT_EQ(L.c, -1);
  EXPECT_NEAR(PointLineDistance(L, 2, 1), 0, 1e-18);
  ASSERT_TRUE(LinePerpendicular(P, L, 0, 0));
  // The perpendicular turns the direction (1, 1) by a quarter to (-1, 1).
  EXPECT_EQ(P.a, -1);
  EXPECT_EQ(P.b, 1);
  long double x, y;
  ASSERT_TRUE(LineIntersection(x, y, L, P));
  // L is y = x - 1 and P is y = -x, so they meet at (0.5, -0.5).
  EXPECT_NEAR(x, 0.5, 1e-18);
  EXPECT_NEAR(y, -0.5, 1e-18);
  // The coefficients are not scaled to unit length, so the distance has to divide by it: |-1| /
  // sqrt(2) equals sqrt(0.5).
  EXPECT_NEAR(PointLineDistance(L, 0, 0), std::sqrt(0.5L), 1e-18);

  // bisector of the axes through the origin
  TLineEquation2D ax, ay;
  LineFromPointDir(ax, 3, 0, 0, 0);
  LineFromPointDir(ay, 0, 0.5, 0, 0);
  ASSERT_TRUE(LineBisector(B, ax, ay, 0, 0));
  // The directions have lengths 3 and 0.5. Equal parts in the result show that they are normalised
  // before being added; the raw sum would be (3, 0.5).
  EXPECT_NEAR(B.a, B.b, 1e-18);
  EXPECT_NEAR(PointLineDistance(B, 1, 1), 0, 1e-18);
  TLineEquation2D neg;
  LineFromPointDir(neg, -1, 0, 0, 0);
  EXPECT_FALSE(LineBisector(B, ax, neg, 0, 0));  // opposite directions

  // parallel lines, a crossing 1e6 away, an invalid line
  TLineEquation2D a1, a2;
  LineFromPointDir(a1, 1, 2, 0, 0);
  LineFromPointDir(a2, -2, -4, 1, 0);
  // The direction (-2, -4) is -2 times (1, 2), so the lines are parallel although they point
  // opposite ways.
  EXPECT_FALSE(LineIntersection(x, y, a1, a2));
  LineFromPointDir(a1, 1, 0, 0, 0);
  LineFromPointDir(a2, 1, 1e-6, 0, 1.01);  // meets the x axis near x = -1.01e6
  // Almost parallel lines are treated as parallel when they cross too far out. The two cases
  // bracket that limit between 1e5 and about 1e6.
  EXPECT_FALSE(LineIntersection(x, y, a1, a2));
  LineFromPointDir(a2, 1, 1e-5, 0, 1);  // near x = -1e5: still found
  EXPECT_TRUE(LineIntersection(x, y, a1, a2));
  EXPECT_NEAR(x, -1e5, 1e-6);
  TLineEquation2D bad;
  // A line that was never set up is refused and does not yield a point.
  EXPECT_FALSE(LineIntersection(x, y, a1, bad));
}

TEST(PlaneGeometry, Normalise2) {
  long double a = 3, b = -4;
  // Returns the length from before the scaling and changes both arguments in place: 3 and -4 give
  // 5, then 0.6 and -0.8.
  EXPECT_EQ(Normalise2(a, b), 5);
  EXPECT_EQ(a, 0.6L);
  EXPECT_EQ(b, -0.8L);
  double c = 0, d = 0;
  // A zero vector returns 0 and stays as it is, which avoids a division by zero.
  EXPECT_EQ(Normalise2(c, d), 0);
  EXPECT_EQ(c, 0);
  double e = 0, f = 2;
  EXPECT_EQ(Normalise2(e, f), 2);
  EXPECT_EQ(f, 1);
}

TEST(PlaneGeometry, SignedAreaAndOrientation) {
  Poly r = Rectangle(0, 0, 2, 1);
  EXPECT_EQ(PolygonSignedArea(r.n, r.x, r.y), 2);
  EXPECT_EQ(PolygonOrientation(r.n, r.x, r.y), 1);
  r.Reverse();
  EXPECT_EQ(PolygonSignedArea(r.n, r.x, r.y), -2);
  EXPECT_EQ(PolygonOrientation(r.n, r.x, r.y), -1);
}

TEST(PlaneGeometry, PointInPolygonBoundaryCases) {
  const Poly rect = Rectangle(0, 0, 2, 1);
  struct Case {
    double x, y;
    int32_t expect;
  };
  // Some outside points, such as (2, -1) and (0, -1), lie in line with a vertical edge, so a
  // vertical ray from them runs along that edge and must still come out as outside.
  const Case rectCases[] = {
      {1, 0.5, 1}, {3, 0.5, -1},  {2, 0.5, 0},       {0, 0, 0},        {1, 1, 0},   {2, 1, 0},
      {0, 0.5, 0}, {1, 0, 0},     {1, -1, -1},       {1, 2, -1},       {2, -1, -1}, {2, 2, -1},
      {0, -1, -1}, {-1, 0.5, -1}, {1.999, 0.999, 1}, {2.001, 0.5, -1},
  };
  for (const Case& c : rectCases) EXPECT_EQ(rect.Inside(c.x, c.y), c.expect) << c.x << "," << c.y;

  // rays through vertices: counted once when the boundary crosses, not when it touches
  const Poly diamond{{1, 0}, {2, 1}, {1, 2}, {0, 1}};
  EXPECT_EQ(diamond.Inside(1, 0.5), 1);
  // The ray passes through both (1, 0) and (1, 2). Each counts as one crossing, and two crossings
  // mean outside; counting the two edges at only one of the vertices would flip the answer.
  EXPECT_EQ(diamond.Inside(1, -0.5), -1);
  EXPECT_EQ(diamond.Inside(1, 2.5), -1);
  EXPECT_EQ(diamond.Inside(1, 2), 0);
  const Poly tri{{0, 0}, {2, 0}, {1, 1}};
  EXPECT_EQ(tri.Inside(1, -1), -1);
  EXPECT_EQ(tri.Inside(1, 0.5), 1);
  const Poly wedge{{0, 0}, {6, 2}, {0, 4}};  // vertex (6, 2) touches the ray from (6, 1)
  // Both edges at (6, 2) come from the left, so the ray touches the vertex without crossing the
  // boundary.
  EXPECT_EQ(wedge.Inside(6, 1), -1);
  EXPECT_EQ(wedge.Inside(6, 2), 0);
  EXPECT_EQ(wedge.Inside(5, 2), 1);
  // a vertical run along the ray
  const Poly step{{0, 0}, {2, 0}, {2, 1}, {4, 1}, {4, 2}, {0, 2}};
  // The boundary arrives at x = 2 from the left, climbs to (2, 1) and leaves to the right, which
  // makes one crossing. The top edge at y = 2 is the second, so the point is outside.
  EXPECT_EQ(step.Inside(2, -1), -1);
  EXPECT_EQ(step.Inside(2, 0.5), 0);
  EXPECT_EQ(step.Inside(2, 1.5), 1);
  EXPECT_EQ(step.Inside(3, 0.5), -1);
  // a reflex vertex on the ray
  const Poly notch{{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}};
  // At (1, 1) the boundary passes from right to left, so the vertex is one crossing for the point
  // below it; from (1, 1.5) nothing lies above.
  EXPECT_EQ(notch.Inside(1, 0.5), 1);
  EXPECT_EQ(notch.Inside(1, 1.5), -1);
  // the order of the vertices does not matter
  Poly rev = Rectangle(0, 0, 2, 1);
  rev.Reverse();
  for (const Case& c : rectCases) EXPECT_EQ(rev.Inside(c.x, c.y), c.expect);
  // Without x coordinates the answer is outside, and nothing is read.
  EXPECT_EQ(PointInPolygon(8, 4, nullptr, 0, {}, rect.y.Data(), 1, 0.5), -1);
}

TEST(PlaneGeometry, PointInPolygonOnOtherStorage) {
  // interleaved 16-bit pairs, an index vector picking the rectangle's corners
  const int16_t pairs[] = {0, 0, 9, 9, 2, 0, 2, 1, 0, 1};
  VectIPtr idx;
  // Positions count from 1, so pair 2, the (9, 9), is skipped and the corners (0, 0), (2, 0), (2,
  // 1), (0, 1) remain.
  const int32_t order[] = {1, 3, 4, 5};
  AllocVector(idx, 4, order);
  // A null y pointer means that x and y alternate in the first array.
  EXPECT_EQ(PointInPolygon(2, 4, pairs, 0, idx, nullptr, 1, 0.5), 1);
  EXPECT_EQ(PointInPolygon(2, 4, pairs, 0, idx, nullptr, 2, 0.5), 0);
  EXPECT_EQ(PointInPolygon(2, 4, pairs, 0, idx, nullptr, 3, 0.5), -1);
  FreeVector(idx, 4);
  // records of floats with a stride
  struct P {
    float x, y, z;
  } pts[] = {{0, 0, 7}, {2, 0, 7}, {2, 1, 7}, {0, 1, 7}};
  // Both pointers start in the first record, and the stride steps over the unused z.
  EXPECT_EQ(PointInPolygon(4, 4, &pts[0].x, sizeof(P), {}, &pts[0].y, 1, 0.5), 1);
  EXPECT_EQ(PointInPolygon(4, 4, &pts[0].x, sizeof(P), {}, &pts[0].y, 1, 1.5), -1);
}

TEST(PlaneGeometry, PointInPolygonAgreesWithTheWindingNumber) {
  // random star-shaped polygons against the winding number by angles
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> r(0.3, 1.0), u(-1.2, 1.2);
  for (int poly = 0; poly < 20; ++poly) {
    const int32_t n = 5 + poly;
    Poly p(n);
    for (int32_t i = 1; i <= n; ++i) {
      // Evenly spaced angles with a random radius give an outline that cannot cross itself, so
      // inside and outside stay well defined.
      const double t = 2 * std::numbers::pi * (i - 1) / n, rad = r(rng);
      p.x(i) = rad * std::cos(t);
      p.y(i) = rad * std::sin(t);
    }
    for (int k = 0; k < 200; ++k) {
      const double px = u(rng), py = u(rng);
      double wind = 0;
      for (int32_t i = 1; i <= n; ++i) {
        const int32_t j = i == n ? 1 : i + 1;
        // The arctangent of cross over dot product is the signed angle under which an edge is seen
        // from the point. These add up to a full turn inside and to 0 outside, so comparing with
        // pi, halfway, tolerates rounding.
        wind += std::atan2((p.x(i) - px) * (p.y(j) - py) - (p.y(i) - py) * (p.x(j) - px),
                           (p.x(i) - px) * (p.x(j) - px) + (p.y(i) - py) * (p.y(j) - py));
      }
      const int32_t expect = std::fabs(wind) > std::numbers::pi ? 1 : -1;
      EXPECT_EQ(p.Inside(px, py), expect) << px << "," << py;
    }
  }
}

TEST(PlaneGeometry, AllPointsInsideCountsTheBoundary) {
  const Poly rect = Rectangle(0, 0, 2, 1);
  const Poly pts{{0, 0}, {1, 0.5}, {2, 1}};
  // The first and last points are corners of the rectangle, so a boundary result of 0 has to pass
  // as inside.
  EXPECT_TRUE(AllPointsInside(pts.n, pts.x, pts.y, rect.n, rect.x, rect.y));
  const Poly out{{1, 0.5}, {2.5, 0.5}};
  // One point outside is enough to fail the whole set.
  EXPECT_FALSE(AllPointsInside(out.n, out.x, out.y, rect.n, rect.x, rect.y));
}

TEST(PlaneGeometry, ContourHoleFlags) {
  Poly outer = Rectangle(0, 0, 4, 4);
  Poly hole = Rectangle(1, 1, 2, 2);
  // Builds its arrays anew on each call, so it sees the contours as last reversed.
  auto flags = [&] {
    const int32_t counts[] = {outer.n, hole.n};
    const VectRPtr xs[] = {outer.x, hole.x}, ys[] = {outer.y, hole.y};
    return ContourHoleFlags(counts, xs, ys);
  };
  // A 1 marks a contour whose direction has to flip so that outer contours run counter-clockwise
  // and holes clockwise.
  EXPECT_EQ(flags(), (std::vector<int32_t>{0, 1}));  // both counter-clockwise
  hole.Reverse();
  EXPECT_EQ(flags(), (std::vector<int32_t>{0, 0}));  // hole clockwise
  outer.Reverse();
  EXPECT_EQ(flags(), (std::vector<int32_t>{1, 0}));  // outer clockwise must be reversed
  // the shortest array counts
  const int32_t counts[] = {outer.n};
  const VectRPtr xs[] = {outer.x, hole.x}, ys[] = {outer.y, hole.y};
  EXPECT_EQ(ContourHoleFlags(counts, xs, ys).size(), 1u);
}

TEST(PlaneGeometry, RectangleSectionAndClockwiseSign) {
  Poly r = Rectangle(0, 0, 2, 1);
  Section s;
  s.Add(r);
  EXPECT_NEAR(s.A, 2, 1e-18);
  EXPECT_NEAR(s.Sy, 1, 1e-18);
  EXPECT_NEAR(s.Sx, 2, 1e-18);
  EXPECT_NEAR(s.Sxy, 1, 1e-18);
  // Over a width of 2 and a height of 1, x squared integrates to 1 * 2^3 / 3 = 8/3 and y squared
  // to 2 * 1^3 / 3 = 2/3.
  EXPECT_NEAR(s.Sxx, 8.0L / 3, 1e-18);
  EXPECT_NEAR(s.Syy, 2.0L / 3, 1e-18);
  // Going round the other way negates all six sums and leaves their size alone.
  r.Reverse();
  Section c;
  c.Add(r);
  EXPECT_NEAR(c.A, -2, 1e-18);
  EXPECT_NEAR(c.Sy, -1, 1e-18);
  EXPECT_NEAR(c.Sx, -2, 1e-18);
  EXPECT_NEAR(c.Sxy, -1, 1e-18);
  EXPECT_NEAR(c.Sxx, -8.0L / 3, 1e-18);
  EXPECT_NEAR(c.Syy, -2.0L / 3, 1e-18);
}

TEST(PlaneGeometry, OffsetRectanglesFollowTheParallelAxisTheorem) {
  struct R {
    double x0, y0, b, h;
  };
  for (const R q : {R{0, 0, 3, 5}, R{-2, 1, 0.5, 4}, R{10, -7, 2.5, 1.5}}) {
    Section s;
    s.Add(Rectangle(q.x0, q.y0, q.b, q.h));
    const long double A = q.b * q.h, cx = q.x0 + q.b / 2, cy = q.y0 + q.h / 2;
    EXPECT_NEAR(s.A, A, 1e-15);
    EXPECT_NEAR(s.Sx, A * cx, 1e-13);
    EXPECT_NEAR(s.Sy, A * cy, 1e-13);
    // about the centroid: b*h^3/12, h*b^3/12, no product
    EXPECT_NEAR(s.Syy - A * cy * cy, q.b * q.h * q.h * q.h / 12, 1e-12);
    // The sums refer to the origin, so A times the squared centre distance is taken off first. For
    // the 3 by 5 rectangle Syy is 125, less 15 * 2.5^2 = 93.75 leaves 31.25, which is 3 * 5^3 /
    // 12.
    EXPECT_NEAR(s.Sxx - A * cx * cx, q.h * q.b * q.b * q.b / 12, 1e-12);
    EXPECT_NEAR(s.Sxy - A * cx * cy, 0, 1e-12);
  }
}

TEST(PlaneGeometry, FinePolygonsConvergeToTheCircle) {
  const long double R = 1.5, cx = 0.7, cy = -0.4, pi = std::numbers::pi_v<long double>;
  // Large enough for the first comparison to pass.
  long double lastErr = 1e9;
  for (const int32_t n : {16, 64, 256, 1024, 4096}) {
    Poly p(n);
    for (int32_t i = 1; i <= n; ++i) {
      const long double t = 2 * pi * (i - 1) / n;
      p.x(i) = static_cast<double>(cx + R * std::cos(t));
      p.y(i) = static_cast<double>(cy + R * std::sin(t));
    }
    Section s;
    s.Add(p);
    const long double A = pi * R * R, I = pi * R * R * R * R / 4;
    // Shifts to the centre with the polygon's own area, so the error left is that of the shape. It
    // falls with the square of n, thus about sixteenfold per step, and drops below 1e-6 only at
    // 4096.
    const long double err = std::fabs(s.Syy - s.A * cy * cy - I) / I;
    EXPECT_LT(err, lastErr);  // converging
    lastErr = err;
    if (n == 4096) {
      EXPECT_NEAR(s.A / A, 1, 1e-6);
      EXPECT_NEAR((s.Sxx - s.A * cx * cx) / I, 1, 1e-6);
      EXPECT_NEAR((s.Syy - s.A * cy * cy) / I, 1, 1e-6);
      // The centroid is exact by symmetry even for a coarse polygon, hence the much tighter
      // tolerance.
      EXPECT_NEAR(s.Sx / s.A, cx, 1e-12);
      EXPECT_NEAR(s.Sy / s.A, cy, 1e-12);
    }
  }
  EXPECT_LT(lastErr, 1e-6);
}

TEST(PlaneGeometry, SquareWithASquareHole) {
  // outer a x a centred at the origin, hole b x b shifted by (dx, dy)
  const double a = 4, b = 1.5, dx = 0.5, dy = -0.75;
  Poly outer = Rectangle(-a / 2, -a / 2, a, a);
  Poly hole = Rectangle(dx - b / 2, dy - b / 2, b, b);
  // 16 - 2.25 = 13.75. The hole spans -0.25 to 1.25 in x and -1.5 to 0 in y, fully inside the
  // outer square.
  const long double A = a * a - b * b;
  const long double Ix = a * a * a * a / 12 - (b * b * b * b / 12 + b * b * dy * dy);
  const long double Iy = a * a * a * a / 12 - (b * b * b * b / 12 + b * b * dx * dx);
  const long double Ixy = -(b * b * dx * dy);
  auto check = [&](const Section& s) {
    EXPECT_NEAR(s.A, A, 1e-15);
    EXPECT_NEAR(s.Syy, Ix, 1e-13);
    EXPECT_NEAR(s.Sxx, Iy, 1e-13);
    EXPECT_NEAR(s.Sxy, Ixy, 1e-13);
    // The outer square is centred and adds nothing to the first moments, so only the hole remains:
    // -2.25 * 0.5 = -1.125.
    EXPECT_NEAR(s.Sx, -b * b * dx, 1e-14);
    EXPECT_NEAR(s.Sy, -b * b * dy, 1e-14);
  };
  // hole clockwise: plain sum of the edges
  hole.Reverse();
  Section s1;
  s1.Add(outer);
  s1.Add(hole);
  check(s1);
  // both counter-clockwise: the flags say which contour to subtract
  hole.Reverse();
  const int32_t counts[] = {outer.n, hole.n};
  const VectRPtr xs[] = {outer.x, hole.x}, ys[] = {outer.y, hole.y};
  const std::vector<int32_t> f = ContourHoleFlags(counts, xs, ys);
  Section s2;
  // With both contours counter-clockwise the flags are 0 and 1: the outer is added, the hole
  // subtracted, and the result must equal that of the reversed hole above.
  s2.Add(outer, f[0] ? -1 : 1);
  s2.Add(hole, f[1] ? -1 : 1);
  check(s2);
}
