#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "graphics/graphic_element.h"
#include "graphics/mesh_generators.h"
#include "graphics/point_set_edge.h"
#include "model/custom_object.h"
#include "tests/graphics/test_models.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

TVector3 Unit(const TVector3& v) {
  const double l = Vec3Length(v);
  return {v.x / l, v.y / l, v.z / l};
}

void ExpectVec(const TVector3& a, const TVector3& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// the unit cube as 12 triangles, outward; corner v = 1 + x + 2y + 4z
struct Cube {
  std::vector<TVector3> points;
  std::vector<Vec3Integer> faces;
  Cube() {
    for (int32_t v = 0; v < 8; ++v) points.push_back({double(v & 1), double((v >> 1) & 1), double((v >> 2) & 1)});
    // each side as a quad seen from outside, counter-clockwise
    const int32_t quads[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                                 {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& q : quads) {
      faces.push_back({{q[0], q[1], q[2]}});
      faces.push_back({{q[0], q[2], q[3]}});
    }
  }
};

struct Asc {
  TGraphicElement e{nullptr};
  IASCRec* r = nullptr;
  Asc(const std::vector<TVector3>& points, const std::vector<Vec3Integer>& faces, double smoothing) {
    e.SetGrElementType(ge::ASC);
    r = e.Inp<IASCRec>();
    r->Points = points;
    r->PointCount = int32_t(points.size());
    r->Faces = faces;
    r->FaceCount = int32_t(faces.size());
    r->Smoothing = smoothing;
  }
  const DsplRec& Mesh() {
    e.SetModified(true);
    e.GetDataGraphElem(true);
    return *e.datelem;
  }
  // the vertex normal at corner j (1..3) of triangle t (1-based)
  const TVector3& Corner(int32_t t, int32_t j) { return e.datelem->Normals(3 * (t - 1) + j); }
};

// two triangles on the edge 1-2 whose normals are a degrees apart
std::vector<TVector3> Hinge(double a) {
  const double s = std::sin(kPi * a / 180), c = std::cos(kPi * a / 180);
  return {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -c, s}};
}
const std::vector<Vec3Integer> kHingeFaces{{{1, 2, 3}}, {{2, 1, 4}}};

TEST(TriangleSurface, HingeIsSmoothBelowTheSmoothingAngle) {
  struct Case {
    double smoothing;
    bool smooth;
  };
  for (const Case& c : {Case{45, true}, Case{20, false}, Case{0, false}}) {
    SCOPED_TRACE(c.smoothing);
    Asc a(Hinge(30), kHingeFaces, c.smoothing);
    const DsplRec& m = a.Mesh();
    ASSERT_EQ(m.npoly, 2);
    ASSERT_EQ(m.cNormals, 6);
    const TVector3 n1{0, 0, 1};
    const TVector3 n2 = Unit({0, std::sin(kPi / 6), std::cos(kPi / 6)});
    const TVector3 mean = Unit({n1.x + n2.x, n1.y + n2.y, n1.z + n2.z});
    // the corners on the shared edge: the first two of each triangle
    for (int32_t j = 1; j <= 2; ++j) {
      ExpectVec(a.Corner(1, j), c.smooth ? mean : n1);
      ExpectVec(a.Corner(2, j), c.smooth ? mean : n2);
    }
    ExpectVec(a.Corner(1, 3), n1);
    ExpectVec(a.Corner(2, 3), n2);
    EXPECT_EQ(m.apoly(2).NormIndxs.v, (std::vector<int32_t>{4, 5, 6}));
  }
}

TEST(TriangleSurface, ClosedFanSharesOneNormal) {
  // a shallow hexagonal pyramid around vertex 1
  std::vector<TVector3> p{{0, 0, 0.1}};
  for (int32_t k = 0; k < 6; ++k) p.push_back({std::cos(k * kPi / 3), std::sin(k * kPi / 3), 0});
  std::vector<Vec3Integer> f;
  for (int32_t k = 0; k < 6; ++k) f.push_back({{1, 2 + k, 2 + (k + 1) % 6}});
  Asc a(p, f, 45);
  a.Mesh();
  for (int32_t t = 1; t <= 6; ++t) ExpectVec(a.Corner(t, 1), {0, 0, 1});
}

TEST(TriangleSurface, FinVertexKeepsEachTrianglesNormal) {
  // three triangles on the edge 1-2, 10 degrees apart from each other
  std::vector<TVector3> p{{0, 0, 0}, {1, 0, 0}};
  std::vector<Vec3Integer> f;
  for (int32_t k = 0; k < 3; ++k) {
    const double a = kPi * (10.0 * k) / 180;
    p.push_back({0.5, std::cos(a), std::sin(a)});
    f.push_back({{1, 2, 3 + k}});
  }
  Asc a(p, f, 45);
  const DsplRec& m = a.Mesh();
  for (int32_t t = 1; t <= 3; ++t) {
    const TVector3 own = AscTriangleNormal(p, f[size_t(t - 1)]);
    for (int32_t j = 1; j <= 3; ++j) ExpectVec(a.Corner(t, j), own);
  }
  EXPECT_EQ(m.npoly, 3);
}

TEST(TriangleSurface, CubeFeatureEdgesAreTheTwelveEdges) {
  Cube cube;
  Asc a(cube.points, cube.faces, 45);
  a.r->ComputeEdges = true;
  a.Mesh();
  ASSERT_NE(a.e.gEdges, nullptr);
  // the oracle: corners that differ in exactly one coordinate
  std::set<std::pair<int32_t, int32_t>> expected;
  for (int32_t u = 0; u < 8; ++u)
    for (int32_t v = 0; v < u; ++v)
      if (__builtin_popcount(unsigned(u ^ v)) == 1) expected.insert({u, v});
  ASSERT_EQ(expected.size(), 12u);
  std::set<std::pair<int32_t, int32_t>> found;
  auto corner = [&](const TVector3& q) { return int32_t(q.x) + 2 * int32_t(q.y) + 4 * int32_t(q.z); };
  size_t segments = 0;
  for (TReadWriteElement* item : *a.e.gEdges) {
    auto* curve = dynamic_cast<TPointSetEdge*>(item);
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->VerticesOnly);
    EXPECT_EQ(curve->nPoints, int32_t(curve->Points.size()));
    for (size_t k = 1; k < curve->Points.size(); ++k) {
      const int32_t u = corner(curve->Points[k - 1]), v = corner(curve->Points[k]);
      found.insert({std::max(u, v), std::min(u, v)});
      ++segments;
    }
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(segments, 12u);  // each edge once
  // each corner of a cube side is shaded flat: no corner is smoothed
  for (int32_t t = 1; t <= 12; ++t)
    for (int32_t j = 1; j <= 3; ++j)
      ExpectVec(a.Corner(t, j), AscTriangleNormal(cube.points, cube.faces[size_t(t - 1)]));
  // the edges stay out of the text while the element computes them
  EXPECT_FALSE(a.e.CanSaveEdges());
  // switched off, the next generation frees them
  a.r->ComputeEdges = false;
  a.Mesh();
  EXPECT_EQ(a.e.gEdges, nullptr);
}

TEST(TriangleSurface, FoldedBackEdgeIsNoFeatureButRightAngleIs) {
  // around vertex 1: two triangles folded back onto each other across 1-2,
  // and one at 90 degrees across 1-3
  std::vector<TVector3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 1, 0}, {0, 0, 1}};
  std::vector<Vec3Integer> f{{{1, 2, 3}}, {{1, 4, 2}}, {{1, 3, 5}}};
  std::vector<TVector3> corners;
  std::vector<std::vector<int32_t>> chains;
  ComputeSmoothNormals(corners, p, 45, f, &chains);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0], (std::vector<int32_t>{3, 1}));
}

TEST(TriangleSurface, ModelWithoutNormalsShadesFlat) {
  auto model = test::NewModel();
  model->fComputeNormals = false;
  Asc a(Hinge(30), kHingeFaces, 45);
  a.e.SetElOwner(model.get());
  const DsplRec& m = a.Mesh();
  for (int32_t t = 1; t <= 2; ++t)
    for (int32_t j = 1; j <= 3; ++j) ExpectVec(a.Corner(t, j), m.apoly(t).normvect);
}

TEST(TriangleSurface, DegenerateTrianglesAddNothing) {
  // a triangle of no area and one naming a missing vertex
  std::vector<TVector3> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
  std::vector<Vec3Integer> f{{{1, 2, 3}}, {{1, 2, 4}}, {{1, 3, 9}}};
  Asc a(p, f, 45);
  const DsplRec& m = a.Mesh();
  ASSERT_EQ(m.npoly, 3);
  ExpectVec(a.Corner(1, 1), {0, 0, 1});
  EXPECT_EQ(m.apoly(3).d_npntp, 0);
  EXPECT_EQ(AscTriangleNormal(p, f[1]).x, 0);
}

}  // namespace
}  // namespace qw
