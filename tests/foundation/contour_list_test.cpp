// Contour lists: ownership, common sampling, skins, section properties with
// holes and interpolation across the list.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/spline_segments.h"
#include "foundation/qw_exception.h"

using namespace qw;

namespace QW_UNIT {

template <class C>
void AddV(TCustomContinuum& c, double x, double y) {
  auto v = std::make_unique<C>(0.0, 0.0);
  v->SetX(x);
  v->SetY(y);
  c.Add(std::move(v));
}

// a closed square centred at the origin, counter-clockwise or clockwise
void Square(TCustomContinuum& c, double h, bool ccw) {
  const double p[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
  for (int k = 0; k < 5; ++k) {
    const int i = ccw ? k : 4 - k;
    AddV<TLine>(c, p[i][0], p[i][1]);
  }
  c.SetClosed(true);
}


TEST(ContourList, OwnsContoursAndRefusesOtherItems) {
  TContinuumList l;
  EXPECT_FALSE(l.FModified);
  TCustomContinuum* c = l.AddNew();
  EXPECT_EQ(l.Last(), c);
  TObject foreign;
  EXPECT_THROW(l.Add(&foreign), EListError);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_FALSE(l.HasSymbolicPoints());
}

TEST(ContourList, SquareWithSquareHole) {
  // outer side 4, hole side 2, both centred: A = 16 - 4, I = (4^4 - 2^4)/12
  for (bool holeCcw : {false, true}) {
    TContinuumList l;
    Square(*l.AddNew(), 2, true);
    Square(*l.AddNew(), 1, holeCcw);
    double A, Ixy, Iyy, Ixx;
    ASSERT_TRUE(l.SectionParameters(0, A, Ixy, Iyy, Ixx));
    EXPECT_NEAR(A, 12, 1e-12);
    EXPECT_NEAR(Ixx, 20, 1e-12);
    EXPECT_NEAR(Iyy, 20, 1e-12);
    EXPECT_NEAR(Ixy, 0, 1e-12);
  }
}

TEST(ContourList, OffsetRectangleMomentsAboutTheOrigin) {
  // [1, 3] x [0, 1]: Ixx = int y^2 = 2/3, Iyy = int x^2 = 26/3, Ixy = 2
  TContinuumList l;
  TCustomContinuum& c = *l.AddNew();
  for (auto [x, y] : {std::pair{1.0, 0.0}, {3.0, 0.0}, {3.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}})
    AddV<TLine>(c, x, y);
  c.SetClosed(true);
  double A, Ixy, Iyy, Ixx;
  l.SectionParameters(0, A, Ixy, Iyy, Ixx);
  EXPECT_NEAR(A, 2, 1e-12);
  EXPECT_NEAR(Ixx, 2.0 / 3, 1e-12);
  EXPECT_NEAR(Iyy, 26.0 / 3, 1e-12);
  EXPECT_NEAR(Ixy, 2, 1e-12);
}

TEST(ContourList, InterpolatesBetweenContours) {
  TContinuumList l;
  for (double v : {1.0, 3.0, 7.0}) {
    TCustomContinuum& c = *l.AddNew();
    AddV<TLine>(c, 0, v);
    AddV<TLine>(c, 10, v);
  }
  struct Case {
    double p, y;
  };
  for (const Case& k : {Case{0.5, 2}, Case{-0.5, 0.5}, Case{0, 1}, Case{1.25, 4},
                        Case{2, 7}, Case{3, 7.0 * 4 / 3}})
    EXPECT_NEAR(l.GetInterpolatedValue(4, k.p), k.y, 1e-12) << k.p;
  TContinuumList empty;
  EXPECT_EQ(empty.GetInterpolatedValue(1, 0.5), 0);
}

TEST(ContourList, SkinOfEqualPolygonsKeepsTheVertices) {
  TContinuumList l;
  Square(*l.AddNew(), 1, true);
  Square(*l.AddNew(), 1, true);
  bool resampled = true;
  std::vector<std::vector<double>> rows;
  const int32_t n = l.GetPointsToSkin(resampled, 50, rows);
  EXPECT_FALSE(resampled);
  ASSERT_EQ(n, 5);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(row[k], 2.0 * k);
  }
}

TEST(ContourList, SkinOfMixedContoursHasEqualRows) {
  TContinuumList l;
  Square(*l.AddNew(), 1, true);
  TCustomContinuum& c = *l.AddNew();
  AddV<TLine>(c, 0, 0);
  AddV<TCircle>(c, 2, 0);  // a full circle
  bool resampled = false;
  std::vector<std::vector<double>> rows;
  const int32_t n = l.GetPointsToSkin(resampled, 40, rows);
  EXPECT_TRUE(resampled);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_GE(n, 5);
  EXPECT_LE(n, 60);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(rows[i].size(), static_cast<size_t>(n));
    for (int32_t k = 1; k < n; ++k) EXPECT_GT(rows[i][k], rows[i][k - 1]);
    EXPECT_EQ(rows[i][0], 0);
  }
  EXPECT_NEAR(rows[0].back(), 8, 1e-9);
  EXPECT_NEAR(rows[1].back(), 2 * 2 * std::acos(-1.0), 1e-6);
}

TEST(ContourList, CommonBudgetGoesToCurvedRuns) {
  TContinuumList l;
  Square(*l.AddNew(), 1, true);
  TCustomContinuum& c = *l.AddNew();
  AddV<TLine>(c, 0, 0);
  AddV<TCircle>(c, 1, 0);
  int32_t maxCount = 2;  // raised to the vertex entries
  std::vector<std::vector<double>> rows;
  l.OptimizePoints(maxCount, rows);
  EXPECT_EQ(maxCount, 7);
  maxCount = 27;
  l.OptimizePoints(maxCount, rows);
  EXPECT_EQ(rows[0].size(), 5u);   // the square has no curved run
  EXPECT_EQ(rows[1].size(), 22u);  // all 20 free entries
}


std::vector<std::pair<double, double>> Points(TCustomContinuum& c) {
  std::vector<std::pair<double, double>> r;
  for (int32_t i = 0; i < c.Count(); ++i) r.emplace_back(c.GetCurve(i)->X(), c.GetCurve(i)->Y());
  return r;
}


TEST(ContourList, FacetOfSquare) {
  // counter-clockwise square of side 10, bevel width 1 inclined by 60 degrees:
  // the bevel's plan width is cos 60 = 0.5, each face a trapezoid of slant
  // height 1 whose edges are 10 and 10 - 2*0.5 long
  TCustomContinuum sq, profile, band, inner;
  Square(sq, 5, true);
  const double angle = std::acos(0.5);
  BuildFacet(sq, 0, profile, 1.0, angle, band, inner);
  auto pp = Points(profile);
  ASSERT_EQ(pp.size(), 5u);
  EXPECT_EQ(pp.front(), pp.back());
  auto ip = Points(inner);
  ASSERT_EQ(ip.size(), 5u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(std::fabs(ip[k].first), 4.5, 1e-12);
    EXPECT_NEAR(std::fabs(ip[k].second), 4.5, 1e-12);
    EXPECT_NEAR(ip[k].first, pp[k].first * 0.9, 1e-12);
    EXPECT_NEAR(ip[k].second, pp[k].second * 0.9, 1e-12);
  }
  EXPECT_EQ(ip.front(), ip.back());
  auto bp = Points(band);
  ASSERT_EQ(bp.size(), 2u * 5 + 1);
  EXPECT_EQ(bp.front(), bp.back());
  auto dist = [](std::pair<double, double> a, std::pair<double, double> b) {
    return std::hypot(a.first - b.first, a.second - b.second);
  };
  // first edge: the profile's chords, each turned by the developed corner
  // angle pi - 2g with tan g = 1/cos(angle)
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(dist(bp[k], bp[k + 1]), 10, 1e-12);
  // second edge (reversed): the inner edges, 9 long, at distance 1
  for (size_t k = 5; k < 9; ++k) EXPECT_NEAR(dist(bp[k], bp[k + 1]), 9, 1e-12);
  EXPECT_NEAR(dist(bp[0], bp[1]), 10, 1e-12);
  EXPECT_EQ(bp[0], pp[0]);
  EXPECT_EQ(bp[1], pp[1]);
  // the trapezoid on the first chord: inner corners 1 away from that chord
  const double g = std::atan(2.0);
  const double ax = bp[1].first - bp[0].first, ay = bp[1].second - bp[0].second;
  for (size_t k : {8u, 9u}) {
    const double cross = (ax * (bp[k].second - bp[0].second) - ay * (bp[k].first - bp[0].first)) / 10;
    EXPECT_NEAR(cross, 1, 1e-12);
  }
  // the developed turn at the second sample is pi - 2g
  const double bx = bp[2].first - bp[1].first, by = bp[2].second - bp[1].second;
  EXPECT_NEAR(std::atan2(ax * by - ay * bx, ax * bx + ay * by), M_PI - 2 * g, 1e-12);
}

TEST(ContourList, FacetFlatBevelIsTheInnerOffset) {
  // a flat bevel (angle 0) develops onto the plane itself
  TCustomContinuum sq, profile, band, inner;
  Square(sq, 5, true);
  BuildFacet(sq, 0, profile, 1.0, 0.0, band, inner);
  auto bp = Points(band), ip = Points(inner), pp = Points(profile);
  ASSERT_EQ(bp.size(), 11u);
  for (size_t k = 0; k <= 4; ++k) {
    EXPECT_NEAR(bp[k].first, pp[k % 4].first, 1e-12);
    EXPECT_NEAR(bp[k].second, pp[k % 4].second, 1e-12);
    EXPECT_NEAR(bp[9 - k].first, ip[k % 4].first, 1e-12);
    EXPECT_NEAR(bp[9 - k].second, ip[k % 4].second, 1e-12);
  }
  TCustomContinuum empty;
  BuildFacet(empty, 10, profile, 1.0, 0.0, band, inner);
  EXPECT_EQ(profile.Count() + band.Count() + inner.Count(), 0);
}

}  // namespace
