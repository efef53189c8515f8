// The regular grid of heights of an element: nodes against a vertical ray
// cast through every triangle, cell interiors against the bilinear patch of
// those ray heights, the grid's size rules, its binary form and the helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/kind_record.h"
#include "graphics/regular_zgrid.h"
#include "tests/graphics/hand_meshes.h"

namespace qw {
namespace QW_UNIT {

// the highest hit of the downward ray from (x, y, +inf) on the triangles of
// the mesh (Moeller-Trumbore), -1e10 without a hit
double RayHeight(const test::HandMesh& m, double x, double y) {
  double best = -1e10;
  const double o[3] = {x, y, 1e3}, d[3] = {0, 0, -1};
  for (const auto& f : m.faces) {
    const auto p = m.FacePoints(f);
    for (size_t k = 1; k + 1 < p.size(); ++k) {
      const double e1[3] = {p[k].x - p[0].x, p[k].y - p[0].y, p[k].z - p[0].z};
      const double e2[3] = {p[k + 1].x - p[0].x, p[k + 1].y - p[0].y, p[k + 1].z - p[0].z};
      const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
      const double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
      if (std::fabs(a) < 1e-14) continue;
      const double s[3] = {o[0] - p[0].x, o[1] - p[0].y, o[2] - p[0].z};
      const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / a;
      const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
      const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / a;
      const double eps = 1e-12;
      if (u < -eps || v < -eps || u + v > 1 + eps) continue;
      const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / a;
      best = std::max(best, o[2] - t);
    }
  }
  return best;
}

// a triangulated terrain z = height(x, y) over [0, 4] x [0, 3], each square
// cut along a diagonal that alternates
template <class F>
test::HandMesh Terrain(F height, int32_t nx = 16, int32_t ny = 12) {
  test::HandMesh h;
  for (int32_t j = 0; j <= ny; ++j)
    for (int32_t i = 0; i <= nx; ++i) {
      const double x = 4.0 * i / nx, y = 3.0 * j / ny;
      h.Point(x, y, height(x, y));
    }
  auto at = [&](int32_t i, int32_t j) { return j * (nx + 1) + i + 1; };
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) {
      if ((i + j) % 2) {
        h.Face({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        h.Face({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      } else {
        h.Face({at(i, j), at(i + 1, j), at(i, j + 1)});
        h.Face({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  return h;
}

std::unique_ptr<TGraphicElement> Element(const test::HandMesh& h, int32_t kind = ge::POLYGON) {
  auto e = std::make_unique<TGraphicElement>(nullptr);
  e->SetGrElementType(kind);
  e->datelem = h.Build();
  e->fModified = false;
  return e;
}

TEST(RegularZGrid, NodesAreTheHeightsOfARayThroughTheTriangles) {
  const auto h = Terrain([](double x, double y) { return 2.0 + 0.3 * std::sin(x) * std::cos(1.3 * y); });
  auto e = Element(h);
  e->CalculateRegularZSurfaceData();
  const TContRegularZSurfaceData& g = *e->fContRegularZSurfaceData;
  ASSERT_TRUE(g.fCalculated);
  // the shortest edge 0.25 gives 16 and 12 cells, raised to 50 each
  ASSERT_EQ(g.RowCount(), 51);
  ASSERT_EQ(g.ColCount(), 51);
  EXPECT_DOUBLE_EQ(g.fXMin, 0.0);
  EXPECT_DOUBLE_EQ(g.fXMax, 4.0);
  EXPECT_DOUBLE_EQ(g.fYMax, 3.0);
  EXPECT_DOUBLE_EQ(g.fXStep, 4.0 / 50);
  EXPECT_DOUBLE_EQ(g.fYStep, 3.0 / 50);
  for (int32_t i = 0; i <= 50; ++i)
    for (int32_t j = 0; j <= 50; ++j) {
      const double x = g.fXMin + i * g.fXStep, y = g.fYMin + j * g.fYStep;
      ASSERT_NEAR(g.fRegularZ[size_t(i)][size_t(j)], RayHeight(h, x, y), 3e-7) << x << " " << y;
    }
  // inside a cell: the bilinear patch of the corner heights the ray gives
  const struct {
    double x, y;
  } inside[] = {{0.01, 0.01}, {1.234, 2.345}, {3.99, 2.99}, {2.0 + 1e-9, 1.5}, {0.5, 0.75}, {3.1, 0.2}};
  for (const auto& p : inside) {
    double z, zx, zy;
    ASSERT_TRUE(g.Height(p.x, p.y, z, zx, zy)) << p.x;
    const double i0 = std::floor(p.x / g.fXStep), j0 = std::floor(p.y / g.fYStep);
    const double x0 = i0 * g.fXStep, y0 = j0 * g.fYStep, x1 = x0 + g.fXStep, y1 = y0 + g.fYStep;
    const double u = (p.x - x0) / g.fXStep, w = (p.y - y0) / g.fYStep;
    const double expected = (1 - u) * (1 - w) * RayHeight(h, x0, y0) + u * (1 - w) * RayHeight(h, x1, y0) +
                            (1 - u) * w * RayHeight(h, x0, y1) + u * w * RayHeight(h, x1, y1);
    EXPECT_NEAR(z, expected, 1e-6) << p.x << " " << p.y;
    // and close to the surface itself (the cell is small)
    EXPECT_NEAR(z, RayHeight(h, p.x, p.y), 2e-3) << p.x << " " << p.y;
  }
}

TEST(RegularZGrid, APlaneIsAnsweredExactlyInCellsOnEdgesAndVerticesAndNotOutside) {
  auto plane = [](double x, double y) { return 1.0 + 0.2 * x - 0.1 * y; };
  const auto h = Terrain(plane);
  auto go = std::make_unique<TGraphicObject>(nullptr);
  auto e = Element(h);
  e->FGrObjectOwner = go.get();
  go->GEList.Add(std::move(e));
  CalculateRegularZGrids(*go);
  const struct {
    const char* where;
    double x, y;
    bool covered;
  } cases[] = {
      {"inside a cell", 1.234, 2.345, true},
      {"inside a triangle", 0.1, 0.05, true},
      {"on a triangle's edge", 0.125, 0.125, true},
      {"on a mesh edge", 0.25, 1.1, true},
      {"on a mesh vertex", 0.5, 0.75, true},
      {"on a grid node", 0.08 * 7, 0.06 * 11, true},
      {"near the far corner", 3.999, 2.999, true},
      {"on the boundary", 0.0, 1.0, false},
      {"on the far boundary", 4.0, 1.0, false},
      {"left of the range", -0.1, 1.0, false},
      {"above the range", 1.0, 3.5, false},
      {"far away", 100.0, -100.0, false},
  };
  for (const auto& c : cases) {
    double z, zx, zy;
    const bool covered = RegularZSurfaceHeight(*go, c.x, c.y, z, zx, zy);
    EXPECT_EQ(covered, c.covered) << c.where;
    if (!c.covered) {
      EXPECT_EQ(z, kRegularZEmpty) << c.where;
      continue;
    }
    EXPECT_NEAR(z, RayHeight(h, c.x, c.y), 1e-6) << c.where;
    EXPECT_NEAR(z, plane(c.x, c.y), 1e-6) << c.where;
    EXPECT_NEAR(zx, 0.2, 1e-5) << c.where;
    EXPECT_NEAR(zy, -0.1, 1e-5) << c.where;
  }
}

TEST(RegularZGrid, SizeRulesOfTheBuilder) {
  // all faces vertical: the empty 2 x 2 grid over [-1, 1]^2
  {
    test::HandMesh h;
    h.Face({h.Point(0, 0, 0), h.Point(1, 0, 0), h.Point(1, 0, 1), h.Point(0, 0, 1)});
    auto e = Element(h);
    e->CalculateRegularZSurfaceData();
    const auto& g = *e->fContRegularZSurfaceData;
    ASSERT_EQ(g.RowCount(), 2);
    ASSERT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.fXMin, -1.0);
    EXPECT_EQ(g.fYMax, 1.0);
    EXPECT_EQ(g.fXStep, 2.0);
    for (const auto& row : g.fRegularZ)
      for (float v : row) EXPECT_EQ(v, float(kRegularZEmpty));
  }
  // a flat unit square of one face: 50 x 50 cells, every node at its height
  {
    test::HandMesh h;
    h.Face({h.Point(0, 0, 0.7), h.Point(1, 0, 0.7), h.Point(1, 1, 0.7), h.Point(0, 1, 0.7)});
    auto e = Element(h);
    e->CalculateRegularZSurfaceData();
    const auto& g = *e->fContRegularZSurfaceData;
    ASSERT_EQ(g.RowCount(), 51);
    ASSERT_EQ(g.ColCount(), 51);
    for (const auto& row : g.fRegularZ)
      for (float v : row) EXPECT_EQ(v, 0.7f);
  }
  // overlapping faces leave the higher one
  {
    test::HandMesh h;
    h.Face({h.Point(0, 0, 0), h.Point(2, 0, 0), h.Point(2, 2, 0), h.Point(0, 2, 0)});
    h.Face({h.Point(0.5, 0.5, 1), h.Point(1.5, 0.5, 1), h.Point(1.5, 1.5, 1), h.Point(0.5, 1.5, 1)});
    auto e = Element(h);
    e->CalculateRegularZSurfaceData();
    double z, zx, zy;
    ASSERT_TRUE(e->fContRegularZSurfaceData->Height(1.0, 1.0, z, zx, zy));
    EXPECT_NEAR(z, 1.0, 1e-12);
    ASSERT_TRUE(e->fContRegularZSurfaceData->Height(0.2, 1.8, z, zx, zy));
    EXPECT_NEAR(z, 0.0, 1e-12);
  }
  // a kind that is not sampled keeps the grid untouched
  {
    test::HandMesh h;
    h.Face({h.Point(0, 0, 0), h.Point(1, 0, 0), h.Point(1, 1, 0)});
    auto e = Element(h, ge::SPRING);
    e->datelem = h.Build();
    e->CalculateRegularZSurfaceData();
    EXPECT_EQ(e->fContRegularZSurfaceData->RowCount(), 0);
    EXPECT_EQ(e->fContRegularZSurfaceData->fXMin, 1e6);
  }
}

TEST(RegularZGrid, BinaryFormAndAssign) {
  TContRegularZSurfaceData empty;
  EXPECT_EQ(empty.RowCount(), 0);
  EXPECT_EQ(empty.ColCount(), -1);
  std::string bytes;
  empty.SaveRegularZToFile(bytes);
  EXPECT_EQ(bytes.size(), 68u);
  size_t pos = 0;
  TContRegularZSurfaceData back;
  ASSERT_TRUE(back.LoadRegularZFromFile(bytes, pos));
  EXPECT_EQ(pos, 68u);
  EXPECT_EQ(back.RowCount(), 0);

  TContRegularZSurfaceData g;
  g.fXStep = 0.5;
  g.fYStep = 0.25;
  g.fXMin = -1;
  g.fXMax = 1;
  g.fYMin = 2;
  g.fYMax = 3;
  g.fDeltaX = 2;
  g.fDeltaY = 1;
  g.fRegularZ = {{1.5f, 2.5f, -3.25f}, {4.0f, 5.0f, 6.125f}};
  bytes.clear();
  g.SaveRegularZToFile(bytes);
  ASSERT_EQ(bytes.size(), 96u);
  // the layout, little-endian: the first double, the counts
  double first;
  std::memcpy(&first, bytes.data(), 8);
  EXPECT_EQ(first, 0.5);
  EXPECT_EQ(uint8_t(bytes[64]), 2);
  EXPECT_EQ(uint8_t(bytes[68]), 3);
  pos = 0;
  TContRegularZSurfaceData r;
  ASSERT_TRUE(r.LoadRegularZFromFile(bytes, pos));
  EXPECT_TRUE(r.fCalculated);
  EXPECT_EQ(r.fRegularZ, g.fRegularZ);
  EXPECT_EQ(r.fYMax, 3.0);
  EXPECT_EQ(r.fDeltaY, 1.0);
  // a cut file or absurd counts change nothing
  for (size_t cut : {size_t(10), size_t(70), size_t(95)}) {
    TContRegularZSurfaceData t;
    size_t p = 0;
    EXPECT_FALSE(t.LoadRegularZFromFile(bytes.substr(0, cut), p)) << cut;
    EXPECT_EQ(p, 0u);
    EXPECT_EQ(t.RowCount(), 0);
  }
  std::string bad = bytes;
  bad[67] = char(0x7f);
  pos = 0;
  EXPECT_FALSE(r.LoadRegularZFromFile(bad, pos));
  // assigning from an empty grid takes its ranges and keeps the heights
  TContRegularZSurfaceData source;
  source.fXMin = 7;
  r.Assign(source);
  EXPECT_EQ(r.fXMin, 7.0);
  EXPECT_EQ(r.fRegularZ, g.fRegularZ);
}

TEST(RegularZGrid, HelpersOfTheBuilder) {
  const TZGridPoint T[3] = {{0, 0, 1}, {2, 0, 3}, {0, 4, -1}};
  // z = 1 + x - 0.5 y
  EXPECT_NEAR(TriangleZ(T, 1.0, 0.5), 1.0, 1e-15);
  EXPECT_NEAR(TriangleZ(T, -2.0, 3.0), 5.0, 1e-15);
  const TZGridPoint D{0, 0, 1}, B{1, 0, 2}, A{0, 2, 3}, C{1, 2, 7};
  EXPECT_EQ(BilinearZ(D, C, B, A, 0, 0), 1.0);
  EXPECT_EQ(BilinearZ(D, C, B, A, 0, 1), 2.0);
  EXPECT_EQ(BilinearZ(D, C, B, A, 2, 0), 3.0);
  EXPECT_EQ(BilinearZ(D, C, B, A, 2, 1), 7.0);
  EXPECT_NEAR(BilinearZ(D, C, B, A, 1, 0.5), 3.25, 1e-15);
  // a cell of zero width interpolates along y only
  const TZGridPoint B0{0, 0, 5}, C0{0, 2, 9};
  EXPECT_NEAR(BilinearZ(D, C0, B0, A, 1, 0), 2.0, 1e-15);
  const struct {
    double xa, ya, xb, yb;
    bool crosses;
  } segs[] = {
      {0.5, 0.5, 3, 3, true},      // one end inside
      {-1, 2, 0.5, 0.5, true},     // the other end inside
      {-1, 0.5, 2, 0.5, true},     // through, horizontal
      {0.5, -1, 0.5, 2, true},     // through, vertical
      {-0.5, 0.6, 0.6, -0.5, true},  // across the corner
      {-1, 1.5, 2, 1.2, false},    // both above the top
      {-1, -1, -0.5, 2, false},    // both left
      {-1, 0.9, 0.9, 3, false},    // past the corner
  };
  for (const auto& s : segs)
    EXPECT_EQ(SegmentCrossesRectangle(0, 1, 1, 0, s.xa, s.ya, s.xb, s.yb), s.crosses)
        << s.xa << "," << s.ya << " " << s.xb << "," << s.yb;
}

}  // namespace QW_UNIT
}  // namespace qw
