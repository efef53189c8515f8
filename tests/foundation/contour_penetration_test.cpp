// Penetration of placed contours and the distance of a contour to a line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/foundation/contour_test_util.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/spline_segments.h"

using namespace qw;
using qw::test::AddV;

namespace QW_UNIT {

// Builds the circle from two vertices: a line vertex for the centre and an arc vertex on the rim,
// placed at angle 0 so that its distance from the centre is R. No Refresh follows, so
// FindPenetrations and FindMinDistToLine get contours that have not been refreshed by the test.
void FullCircle(TCustomContinuum& c, double cx, double cy, double R) {
  AddV<TLine>(c, cx, cy);
  AddV<TCircle>(c, cx + R, cy);
}

// Counter-clockwise from the lower left corner, with the first corner repeated as fifth vertex.
// Index 2 is the upper right corner (x0 + a, y0 + a), which the corner test relies on.
void Square(TCustomContinuum& c, double x0, double y0, double a) {
  AddV<TLine>(c, x0, y0);
  AddV<TLine>(c, x0 + a, y0);
  AddV<TLine>(c, x0 + a, y0 + a);
  AddV<TLine>(c, x0, y0 + a);
  AddV<TLine>(c, x0, y0);
  c.SetClosed(true);
}

// Result arrays for one search. Their length limits the number of pairs as much as MaxCount does,
// so k should not be below the MaxCount passed along with them.
struct TOut {
  std::vector<TVector2> pa, pb, n;
  std::vector<double> ta, tb;
  explicit TOut(size_t k) : pa(k), pb(k), n(k), ta(k), tb(k) {}
};


TEST(ContourPenetration, TwoFullCirclesGiveDepthAlongTheCentreLine) {
  const double R1 = 1, R2 = 0.5, d = 1.2;
  // the other circle is placed by a rotation and a shift; its centre lands at (d, 0)
  for (double angle : {0.0, 0.7, -2.0}) {
    TCustomContinuum a, b;
    FullCircle(a, 0, 0, R1);
    FullCircle(b, 0, 0, R2);
    TOut o(20);
    // The centre of b is its own origin, so the rotation leaves it at (d, 0) and the expected pair
    // is the same for each angle.
    const int32_t k = a.FindPenetrations(b, 20, d, 0, angle, 10, o.pa, o.pb, o.n, o.ta, o.tb);
    ASSERT_GE(k, 1) << angle;
    bool seen = false;
    for (int32_t i = 0; i < k; ++i) {
      // n points out of a, so an overlap makes (pb - pa) * n negative. On the centre line pa = (1,
      // 0), pb = (0.7, 0) and n = (1, 0) give a depth of 0.3.
      const double depth = -((o.pb[i].x - o.pa[i].x) * o.n[i].x + (o.pb[i].y - o.pa[i].y) * o.n[i].y);
      EXPECT_GT(depth, 0);
      // Other pairs may be returned as well and their order is not fixed here, so the centre-line
      // pair is searched for by its position.
      if (std::fabs(o.pa[i].x - R1) < 1e-9 && std::fabs(o.pa[i].y) < 1e-9) {
        seen = true;
        EXPECT_NEAR(o.pb[i].x, d - R2, 1e-9);
        EXPECT_NEAR(o.pb[i].y, 0, 1e-9);
        EXPECT_NEAR(o.n[i].x, 1, 1e-9);
        EXPECT_NEAR(depth, R1 + R2 - d, 1e-9);
      }
    }
    EXPECT_TRUE(seen) << angle;
  }
}

TEST(ContourPenetration, HalfTurnCandidatesOfFullCircles) {
  // a unit circle inside a circle of radius 3 centred at (1.5, 0): the rim of
  // the large one nearest the small centre is (-1.5, 0); the candidates of
  // the half turns pair it with (1, 0) (depth 2.5) and pair (4.5, 0) with
  // (-1, 0) (depth 5.5); the direct centre-line pairs have d > 0
  for (double maxPen : {10.0, 3.0, 2.0}) {
    TCustomContinuum a, b;
    FullCircle(a, 0, 0, 1);
    FullCircle(b, 0, 0, 3);
    TOut o(20);
    const int32_t k = a.FindPenetrations(b, 20, 1.5, 0, 0, maxPen, o.pa, o.pb, o.n);
    // A limit of 10 admits the depths 2.5 and 5.5, a limit of 3 just the first, and a limit of 2
    // neither.
    EXPECT_EQ(k, maxPen >= 5.5 ? 2 : maxPen >= 2.5 ? 1 : 0);
    for (int32_t i = 0; i < k; ++i) {
      const bool near = std::fabs(o.pa[i].x - 1) < 1e-9 && std::fabs(o.pb[i].x + 1.5) < 1e-9;
      const bool far = std::fabs(o.pa[i].x + 1) < 1e-9 && std::fabs(o.pb[i].x - 4.5) < 1e-9;
      EXPECT_TRUE(near || far) << o.pa[i].x << " " << o.pb[i].x;
      if (k == 1) {
        EXPECT_TRUE(near);
      }
    }
  }
}

TEST(ContourPenetration, RejectedPairs) {
  struct Case {
    double d, maxPen;
    int32_t count;
  };
  // The radii add up to 1.5, so a distance of 1.2 means a depth of 0.3: above the limit 0.2, below
  // 0.31. Touching has depth 0 and does not count as penetration.
  for (const Case& c : {Case{2.0, 10, 0},     // apart
                        Case{1.5, 10, 0},     // exactly touching
                        Case{1.2, 0.2, 0},    // deeper than allowed
                        Case{1.2, 0.31, 1}}) {
    TCustomContinuum a, b;
    FullCircle(a, 0, 0, 1);
    FullCircle(b, 0, 0, 0.5);
    TOut o(20);
    EXPECT_EQ(a.FindPenetrations(b, 20, c.d, 0, 0, c.maxPen, o.pa, o.pb, o.n), c.count) << c.d;
  }
}

TEST(ContourPenetration, LinesAddOnlyCornerPairs) {
  TCustomContinuum a, b;
  Square(a, 0, 0, 2);
  a.GetCurve(2)->FSmooth = false;  // the corner (2, 2)
  Square(b, 0, 0, 1.2);
  TOut o(40);
  // The placed square b covers [1.8, 3] in x and y, so the corner (2, 2) of a lies 0.2 inside it,
  // whichever of the two near sides it is paired with.
  const int32_t k = a.FindPenetrations(b, 40, 1.8, 1.8, 0, 10, o.pa, o.pb, o.n, o.ta, o.tb);
  ASSERT_EQ(k, 1);
  EXPECT_NEAR(o.pa[0].x, 2, 1e-12);
  EXPECT_NEAR(o.pa[0].y, 2, 1e-12);
  const double depth = -((o.pb[0].x - o.pa[0].x) * o.n[0].x + (o.pb[0].y - o.pa[0].y) * o.n[0].y);
  EXPECT_NEAR(depth, 0.2, 1e-9);
  // The corner is the end of segment 2, so its arc parameter is that segment's s2.
  EXPECT_DOUBLE_EQ(o.ta[0], a.GetCurve(2)->s2);
}

TEST(ContourPenetration, TooLittleRoomGivesMinusOneAndNoWritePastIt) {
  TCustomContinuum a, b;
  FullCircle(a, 0, 0, 1);
  FullCircle(b, 0, 0, 0.5);
  TOut o(20);
  // -1 is distinct from 0, which means that no pair was found. A caller has to test for it before
  // using the result as a count.
  EXPECT_EQ(a.FindPenetrations(b, 4, 1.2, 0, 0, 10, o.pa, o.pb, o.n), -1);
  // arrays smaller than MaxCount limit the room too
  std::vector<TVector2> small(3);
  EXPECT_EQ(a.FindPenetrations(b, 20, 1.2, 0, 0, 10, small, o.pb, o.n), -1);
}

TEST(ContourPenetration, SplinePairsNeverWritePastTheRoom) {
  // a cup and a cap facing each other, without normals: every converged
  // pair is kept (here the one near x = 0, from up to 10 x 10 start values)
  TCustomContinuum a, b;
  // Vertex 2 is at x = 0.5, so segment 2 spans -0.5 to 0.5 and contains the bottom of the cup and
  // the top of the cap.
  for (double x : {-1.5, -0.5, 0.5, 1.5}) AddV<TSpline2>(a, x, x * x);
  for (double x : {-1.5, -0.5, 0.5, 1.5}) AddV<TSpline2>(b, x, 1 - x * x);
  // The segment method is called directly further down, so the spline data of both contours must
  // be up to date before that.
  a.Refresh();
  b.Refresh();
  const TVector2 sentinel{1234, 5678};
  for (int32_t room : {0, 1, 2, 5}) {
    // The buffers are longer than the room handed out, so that a write past the room lands in
    // memory the test can inspect.
    std::vector<TVector2> pa(40, sentinel), pb(40, sentinel);
    std::vector<double> ta(40, -99), tb(40, -99);
    bool overflow = false;
    TMatrix2 rot;
    Mat2Rotation(rot, 0);
    TCurvePenetrationRec ra, rb;
    ra.Curve = a.GetCurve(2);
    rb.Curve = b.GetCurve(2);
    ra.Direct = true;
    ra.pRotMatr = rb.pRotMatr = &rot;
    for (TCurvePenetrationRec* r : {&ra, &rb}) {
      r->Room = room;
      // Both records share one flag, so it does not matter through which of them the overflow is
      // reported.
      r->Overflow = &overflow;
    }
    ra.Points = std::span(pa).first(room);
    rb.Points = std::span(pb).first(room);
    ra.Arcs = std::span(ta).first(room);
    rb.Arcs = std::span(tb).first(room);
    auto* sb = static_cast<TSpline2*>(rb.Curve);
    const int32_t k = sb->PenetrateWithCurveNumerically(ra, rb, 0, 10, 10);
    EXPECT_LE(k, room);
    // With room for one pair the flag stays clear, although up to 100 start values are tried. It
    // is set when the one pair found has no place at all.
    EXPECT_EQ(overflow, room == 0) << room;
    EXPECT_EQ(k, room == 0 ? 0 : 1);
    if (k == 1) {
      EXPECT_NEAR(pa[0].x, 0, 1e-3);
      EXPECT_NEAR(pb[0].x, 0, 1e-3);
    }
    for (int32_t i = room; i < 40; ++i) {
      EXPECT_EQ(pa[i].x, sentinel.x);
      EXPECT_EQ(pb[i].y, sentinel.y);
      EXPECT_EQ(ta[i], -99);
      EXPECT_EQ(tb[i], -99);
    }
  }
}

TEST(ContourDistanceToLine, CircleAgainstTiltedLines) {
  const double cx = 0.3, cy = 3, R = 1;
  for (double a : {0.0, 0.4, -0.9}) {
    TCustomContinuum c;
    FullCircle(c, cx, cy, R);
    const double Nx = -std::sin(a), Ny = std::cos(a);  // the line y = tan(a) x, normal up
    double x, y, nx, ny;
    ASSERT_TRUE(c.FindMinDistToLine(x, y, 0, 0, Nx, Ny, nx, ny)) << a;
    // The line passes through the origin and (Nx, Ny) has length 1, so the dot product is the
    // centre's distance. For a = 0 that gives 3 - 1 = 2.
    const double dist = cx * Nx + cy * Ny - R;
    EXPECT_NEAR(x * Nx + y * Ny, dist, 1e-6) << a;
    // The position has a wider tolerance than the distance: near the minimum, an error e along the
    // rim changes the distance by only about e * e / 2.
    EXPECT_NEAR(x, cx - R * Nx, 1e-5);
    EXPECT_NEAR(y, cy - R * Ny, 1e-5);
    EXPECT_NEAR(nx, -Nx, 1e-5);
    EXPECT_NEAR(ny, -Ny, 1e-5);
  }
}

TEST(ContourDistanceToLine, PolygonTakesItsNearestCorner) {
  TCustomContinuum c;
  AddV<TLine>(c, 1, 1, false);
  AddV<TLine>(c, 3, 1.5, false);
  AddV<TLine>(c, 2, 4, false);
  double x, y, nx, ny;
  // Against the x axis the corners have heights 1, 1.5 and 4, so (1, 1) wins. The returned normal
  // is not checked, since a corner has no single one.
  ASSERT_TRUE(c.FindMinDistToLine(x, y, 0, 0, 0, 1, nx, ny));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  // The test never closes the contour itself, yet after the search it reports being closed.
  EXPECT_TRUE(c.Closed());
}

}  // namespace
