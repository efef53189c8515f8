// Mapping, clipping and the polylines of a curve.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "results/graphs/graph_plot.h"

namespace qw {
namespace {

// Liang-Barsky in doubles: the independent clip
bool LiangBarsky(double x1, double y1, double x2, double y2, const TGraphRect& F, double& ax,
                 double& ay, double& bx, double& by) {
  double t0 = 0, t1 = 1, dx = x2 - x1, dy = y2 - y1;
  double p[4] = {-dx, dx, -dy, dy};
  double q[4] = {x1 - F.Left, F.Right - x1, y1 - F.Top, F.Bottom - y1};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  ax = x1 + t0 * dx, ay = y1 + t0 * dy, bx = x1 + t1 * dx, by = y1 + t1 * dy;
  return true;
}

TEST(ClipLine, AgainstLiangBarsky) {
  const TGraphRect F{30, 15, 330, 215};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(-400, 800);
  int visible = 0;
  for (int k = 0; k < 20000; k++) {
    TGraphPoint a{d(rng), d(rng)}, b{d(rng), d(rng)};
    if (a.X == b.X && a.Y == b.Y) continue;
    double ax, ay, bx, by;
    bool ref = LiangBarsky(a.X, a.Y, b.X, b.Y, F, ax, ay, bx, by);
    // segments that only graze a corner or an edge may go either way
    TGraphPoint p = a, q = b;
    bool got = ClipLine(p, q, F);
    if (ref && std::hypot(bx - ax, by - ay) > 2) {
      ASSERT_TRUE(got) << a.X << "," << a.Y << " " << b.X << "," << b.Y;
      visible++;
      // the ends keep their order and lie on the reference within a pixel
      EXPECT_NEAR(p.X, ax, 1.01);
      EXPECT_NEAR(p.Y, ay, 1.01);
      EXPECT_NEAR(q.X, bx, 1.01);
      EXPECT_NEAR(q.Y, by, 1.01);
    }
    if (!ref) {
      EXPECT_FALSE(got);
    }
  }
  EXPECT_GT(visible, 2000);
}

TEST(PlotMapping, PixelsAndNonNumbers) {
  TPlotMapping m;
  m.L = 30, m.T = 15, m.PW = 300, m.PH = 200;
  m.XMin = 0, m.XMax = 10, m.YMin = -1, m.YMax = 1;
  TGraphPoint p;
  ASSERT_TRUE(m.Map(5, 0, p));
  EXPECT_EQ(p.X, 180);
  EXPECT_EQ(p.Y, 115);
  ASSERT_TRUE(m.Map(1e30, -1e30, p));  // far points are clamped
  EXPECT_EQ(p.X, 10030);
  EXPECT_EQ(p.Y, 10015);
  EXPECT_FALSE(m.Map(std::nan(""), 0, p));
  m.LogX = true, m.XMin = -1, m.XMax = 2;
  ASSERT_TRUE(m.Map(10, 0, p));
  EXPECT_EQ(p.X, 230);
}

struct Traced {
  std::vector<std::vector<TGraphPoint>> lines;
  std::vector<TGraphPoint> markers;
  TCurveTrace trace(const std::vector<float>& x, const std::vector<float>& y) {
    TCurveTrace t;
    t.X = x.data(), t.Y = y.data(), t.Count = x.size();
    t.Polyline = [this](const TGraphPoint* p, int32_t n) { lines.emplace_back(p, p + n); };
    t.Marker = [this](TGraphPoint p) { markers.push_back(p); };
    return t;
  }
};

TEST(TraceCurve, OnePixelSplitAndBatches) {
  TPlotMapping m;
  m.L = 0, m.T = 0, m.PW = 100, m.PH = 100;
  m.XMin = 0, m.XMax = 100, m.YMin = 0, m.YMax = 100;
  {
    // all points on one pixel: no line, the marker at the first point only
    std::vector<float> x{50, 50.1f, 50.2f}, y{50, 50.1f, 49.9f};
    Traced r;
    auto t = r.trace(x, y);
    t.HasMarker = true, t.MarkedLine = true;
    TraceCurve(m, t);
    EXPECT_TRUE(r.lines.empty());
    ASSERT_EQ(r.markers.size(), 1u);
    EXPECT_EQ(r.markers[0].X, 50);
  }
  {
    // leaves the field at the top and comes back: two polylines cut at the edge
    std::vector<float> x{10, 20, 30, 40, 50}, y{50, 150, 150, 50, 40};
    Traced r;
    TraceCurve(m, r.trace(x, y));
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].back().Y, 0);
    EXPECT_EQ(r.lines[1].front().Y, 0);
    EXPECT_EQ(r.lines[1].back().X, 50);
  }
  {
    // a long curve goes out in pieces of at most 1000 points, joined
    std::vector<float> x, y;
    for (int i = 0; i < 5000; i++) x.push_back(i * 0.02f), y.push_back(50 + 40 * std::sin(i * 0.01f));
    Traced r;
    TraceCurve(m, r.trace(x, y));
    ASSERT_GT(r.lines.size(), 1u);
    for (size_t k = 0; k < r.lines.size(); k++) {
      EXPECT_LE(r.lines[k].size(), 1000u);
      if (k) {
        EXPECT_EQ(r.lines[k].front().X, r.lines[k - 1].back().X);
      }
    }
  }
  {
    // a point that is not a number breaks the line
    std::vector<float> x{10, 20, 30, 40}, y{10, 20, std::nanf(""), 40};
    Traced r;
    TraceCurve(m, r.trace(x, y));
    EXPECT_EQ(r.lines.size(), 1u);
  }
}

}  // namespace
}  // namespace qw
