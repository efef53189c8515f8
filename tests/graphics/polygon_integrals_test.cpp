#include "graphics/polygon_integrals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/graphics/mesh_oracles.h"

namespace qw {
namespace {

using Poly = std::vector<TVector3>;

// face normal by Newell's rule over the vertex order (right-hand rule)
TVector3 NewellNormal(const Poly& p) {
  return test::NewellVector(p);
}

struct Totals {
  long double T0 = 0;
  TVector3 T1{0, 0, 0};
  TMatrix3 T2{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
};

Totals Integrate(const std::vector<Poly>& faces, int32_t m, bool reversed = false) {
  Totals t;
  for (Poly f : faces) {
    if (reversed) std::reverse(f.begin(), f.end());
    AddFaceIntegrals(int32_t(f.size()), f, {}, NewellNormal(f), m, t.T0, &t.T1, &t.T2);
  }
  return t;
}

// prism over a counterclockwise polygon of the xy plane, z0 <= z <= z1, outward faces
std::vector<Poly> Extrude(const std::vector<std::pair<double, double>>& xy, double z0, double z1) {
  std::vector<Poly> faces;
  Poly top, bottom;
  for (auto [x, y] : xy) top.push_back({x, y, z1});
  for (auto it = xy.rbegin(); it != xy.rend(); ++it) bottom.push_back({it->first, it->second, z0});
  faces.push_back(top);
  faces.push_back(bottom);
  for (size_t k = 0; k < xy.size(); ++k) {
    auto [xa, ya] = xy[k];
    auto [xb, yb] = xy[(k + 1) % xy.size()];
    faces.push_back({{xa, ya, z0}, {xb, yb, z0}, {xb, yb, z1}, {xa, ya, z1}});
  }
  return faces;
}

std::vector<Poly> Box(TVector3 lo, TVector3 hi) {
  return Extrude({{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}}, lo.z, hi.z);
}

// analytic integrals of a box: measure, integral of x_i and of x_i x_j
struct Moments {
  long double V = 0;
  long double S[3] = {0, 0, 0};
  long double P[3][3] = {};
  void Add(const Moments& o, int sign = 1) {
    V += sign * o.V;
    for (int i = 0; i < 3; ++i) {
      S[i] += sign * o.S[i];
      for (int j = 0; j < 3; ++j) P[i][j] += sign * o.P[i][j];
    }
  }
};

Moments BoxMoments(TVector3 lo, TVector3 hi) {
  long double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  long double I0[3], I1[3], I2[3];  // integrals of 1, x, x^2 per axis
  for (int i = 0; i < 3; ++i) {
    I0[i] = h[i] - l[i];
    I1[i] = (h[i] * h[i] - l[i] * l[i]) / 2;
    I2[i] = (h[i] * h[i] * h[i] - l[i] * l[i] * l[i]) / 3;
  }
  Moments m;
  m.V = I0[0] * I0[1] * I0[2];
  for (int i = 0; i < 3; ++i) {
    m.S[i] = m.V / I0[i] * I1[i];
    for (int j = 0; j < 3; ++j) {
      if (i == j)
        m.P[i][i] = m.V / I0[i] * I2[i];
      else {
        int k = 3 - i - j;
        m.P[i][j] = I1[i] * I1[j] * I0[k];
      }
    }
  }
  return m;
}

// integrals over the triangle or tetrahedron with the given corners (simplex
// rule: integral of x_i x_j = V / ((d+1)(d+2)) (sum v_i v_j + sum v_i sum v_j))
Moments SimplexMoments(const std::vector<TVector3>& v, long double measure) {
  const int d = int(v.size()) - 1;
  Moments m;
  m.V = measure;
  long double sum[3] = {0, 0, 0};
  for (const TVector3& p : v)
    for (int i = 0; i < 3; ++i) sum[i] += p(i + 1);
  for (int i = 0; i < 3; ++i) {
    m.S[i] = measure * sum[i] / (d + 1);
    for (int j = 0; j < 3; ++j) {
      long double pp = 0;
      for (const TVector3& p : v) pp += (long double)p(i + 1) * p(j + 1);
      m.P[i][j] = measure / ((d + 1) * (d + 2)) * (pp + sum[i] * sum[j]);
    }
  }
  return m;
}

long double TriangleArea(const TVector3& a, const TVector3& b, const TVector3& c) {
  TVector3 u, w, n;
  Vec3Sub(b, a, u);
  Vec3Sub(c, a, w);
  Vec3Cross(u, w, n);
  return Vec3Length(n) / 2;
}

// shell moments of a mesh of convex faces, fanned into triangles
Moments ShellMoments(const std::vector<Poly>& faces) {
  Moments m;
  for (const Poly& f : faces)
    for (size_t k = 1; k + 1 < f.size(); ++k)
      m.Add(SimplexMoments({f[0], f[k], f[k + 1]}, TriangleArea(f[0], f[k], f[k + 1])));
  return m;
}

// wire moments: Simpson's rule is exact for the quadratics along a segment
Moments WireMoments(const std::vector<Poly>& faces) {
  Moments m;
  for (const Poly& f : faces)
    for (size_t k = 0; k < f.size(); ++k) {
      const TVector3 &a = f[k], &b = f[(k + 1) % f.size()];
      TVector3 d;
      Vec3Sub(b, a, d);
      const long double L = Vec3Length(d);
      const TVector3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
      const TVector3* pts[3] = {&a, &mid, &b};
      const long double w[3] = {L / 6, 4 * L / 6, L / 6};
      m.V += L;
      for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 3; ++i) {
          m.S[i] += w[g] * (*pts[g])(i + 1);
          for (int j = 0; j < 3; ++j) m.P[i][j] += w[g] * (*pts[g])(i + 1) * (*pts[g])(j + 1);
        }
    }
  return m;
}

// the expected totals of the integral sums
void ExpectTotals(const Totals& t, const Moments& m, double tol, int sign = 1) {
  EXPECT_NEAR(double(t.T0), sign * double(m.V), tol);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t.T1(i), sign * double(m.S[i - 1]), tol) << "T1 " << i;
  const long double tr = m.P[0][0] + m.P[1][1] + m.P[2][2];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      const long double e = i == j ? tr - m.P[i - 1][i - 1] : -m.P[i - 1][j - 1];
      EXPECT_NEAR(t.T2(i, j), sign * double(e), tol) << "T2 " << i << "," << j;
    }
}

TEST(PolygonIntegrals, UnitCubeSolid) {
  Totals t = Integrate(Box({0, 0, 0}, {1, 1, 1}), kMeasureSolid);
  EXPECT_NEAR(double(t.T0), 1.0, 1e-15);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(t.T1(i), 0.5, 1e-15);
    EXPECT_NEAR(t.T2(i, i), 2.0 / 3, 1e-15);
    for (int j = 1; j <= 3; ++j)
      if (j != i) {
        EXPECT_NEAR(t.T2(i, j), -0.25, 1e-15);
      }
  }
}

TEST(PolygonIntegrals, ReversedCubeIsNegated) {
  const Moments m = BoxMoments({0, 0, 0}, {1, 1, 1});
  ExpectTotals(Integrate(Box({0, 0, 0}, {1, 1, 1}), kMeasureSolid, true), m, 1e-14, -1);
  // a shell face reversed together with its normal keeps its area
  ExpectTotals(Integrate(Box({0, 0, 0}, {1, 1, 1}), kMeasureShell, true),
               ShellMoments(Box({0, 0, 0}, {1, 1, 1})), 1e-14);
  // against a normal that disagrees with the vertex order the area is negative
  Totals t;
  const Poly f = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  AddFaceIntegrals(4, f, {}, {0, 0, -1}, kMeasureShell, t.T0, &t.T1, &t.T2);
  ExpectTotals(t, ShellMoments({f}), 1e-14, -1);
}

TEST(PolygonIntegrals, CubeShellAndWireMeasures) {
  EXPECT_NEAR(double(Integrate(Box({0, 0, 0}, {1, 1, 1}), kMeasureShell).T0), 6.0, 1e-14);
  // each of the 12 edges counted by both of its faces
  EXPECT_NEAR(double(Integrate(Box({0, 0, 0}, {1, 1, 1}), kMeasureWire).T0), 24.0, 1e-14);
}

// closed meshes against independent integrals
TEST(PolygonIntegrals, ClosedMeshesAgainstAnalyticValues) {
  const TVector3 lo{-1.5, 2.0, 0.25}, hi{0.5, 3.5, 4.0};
  const std::vector<Poly> box = Box(lo, hi);
  // tetrahedron with outward faces (the corners in positive orientation)
  const TVector3 a{0.3, -0.2, 1.1}, b{2.5, 0.4, 0.9}, c{0.7, 1.9, 1.3}, d{1.0, 0.8, 3.2};
  const std::vector<Poly> tet = {{a, c, b}, {a, b, d}, {b, c, d}, {c, a, d}};
  TVector3 u, v, w, n;
  Vec3Sub(b, a, u), Vec3Sub(c, a, v), Vec3Sub(d, a, w), Vec3Cross(u, v, n);
  const long double tetVolume = Vec3Dot(n, w) / 6;
  ASSERT_GT(tetVolume, 0);
  // non-convex L-shaped prism: two boxes
  const std::vector<Poly> ell =
      Extrude({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {0, 2}}, -1.0, 0.5);
  Moments ellM = BoxMoments({0, 0, -1}, {3, 1, 0.5});
  ellM.Add(BoxMoments({0, 1, -1}, {1, 2, 0.5}));

  struct Case {
    const char* name;
    const std::vector<Poly>* faces;
    int32_t m;
    Moments expect;
  };
  const Case cases[] = {
      {"box solid", &box, kMeasureSolid, BoxMoments(lo, hi)},
      {"box shell", &box, kMeasureShell, ShellMoments(box)},
      {"box wire", &box, kMeasureWire, WireMoments(box)},
      {"tetrahedron solid", &tet, kMeasureSolid, SimplexMoments({a, b, c, d}, tetVolume)},
      {"tetrahedron shell", &tet, kMeasureShell, ShellMoments(tet)},
      {"tetrahedron wire", &tet, kMeasureWire, WireMoments(tet)},
      {"L prism solid", &ell, kMeasureSolid, ellM},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    ExpectTotals(Integrate(*cs.faces, cs.m), cs.expect, 1e-12);
  }
}

// a rotated solid: every face tilted, every dominant axis in use
TEST(PolygonIntegrals, RotatedPrismTransformsAsATensor) {
  std::vector<Poly> ell = Extrude({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {0, 2}}, -1.0, 0.5);
  Totals ref = Integrate(ell, kMeasureSolid);
  TMatrix3 R;
  Mat3FromAxisAngle({0.3, -0.8, 0.5}, R, 0.9);
  for (Poly& f : ell)
    for (TVector3& p : f) {
      TVector3 q;
      Mat3MulVec(R, p, false, q);
      p = q;
    }
  Totals rot = Integrate(ell, kMeasureSolid);
  EXPECT_NEAR(double(rot.T0), double(ref.T0), 1e-12);
  TVector3 c;
  Mat3MulVec(R, ref.T1, false, c);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(rot.T1(i), c(i), 1e-12);
  TMatrix3 RJ, RJRt, Rt;
  Mat3Mul(R, ref.T2, RJ);
  Mat3Transpose(R, Rt);
  Mat3Mul(RJ, Rt, RJRt);
  for (int n = 0; n < 9; ++n) EXPECT_NEAR(rot.T2.m[n], RJRt.m[n], 1e-12);
}

TEST(PolygonIntegrals, IndexArrayMatchesConsecutiveVertices) {
  // the unit cube once as shared corners with index arrays
  const std::vector<TVector3> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const std::vector<std::vector<int32_t>> faces = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                                                   {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
  const Moments m = BoxMoments({0, 0, 0}, {1, 1, 1});
  for (int32_t dim : {kMeasureSolid, kMeasureShell, kMeasureWire}) {
    SCOPED_TRACE(dim);
    Totals t;
    std::vector<Poly> copies;
    for (const auto& f : faces) {
      Poly p;
      for (int32_t k : f) p.push_back(corners[k - 1]);
      copies.push_back(p);
      long double own = t.T0;
      const long double ret =
          AddFaceIntegrals(int32_t(f.size()), corners, f, NewellNormal(p), dim, t.T0, &t.T1, &t.T2);
      EXPECT_EQ(ret, t.T0 - own);  // the face's own share
    }
    Totals c = Integrate(copies, dim);
    EXPECT_EQ(double(t.T0), double(c.T0));
    for (int n = 0; n < 9; ++n) EXPECT_EQ(t.T2.m[n], c.T2.m[n]);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(t.T1(i), c.T1(i));
    if (dim == kMeasureSolid) ExpectTotals(t, m, 1e-14);
  }
}

// a square face with a square hole: the hole runs the same way and is passed
// with a negative count, as for the contours of a multi-contour face
TEST(PolygonIntegrals, HoleContourSubtracts) {
  const Poly outer = {{0, 0, 2}, {4, 0, 2}, {4, 4, 2}, {0, 4, 2}};
  const Poly hole = {{1, 1, 2}, {3, 1, 2}, {3, 3, 2}, {1, 3, 2}};
  const TVector3 normal = NewellNormal(outer);

  Totals t;
  AddFaceIntegrals(4, outer, {}, normal, kMeasureShell, t.T0, &t.T1, &t.T2);
  const long double holeShare =
      AddFaceIntegrals(-4, hole, {}, normal, kMeasureShell, t.T0, &t.T1, &t.T2);
  EXPECT_NEAR(double(holeShare), -4.0, 1e-14);
  Moments expect = ShellMoments({outer});
  expect.Add(ShellMoments({hole}), -1);
  ExpectTotals(t, expect, 1e-12);

  // a plate with a through hole as a solid: top and bottom holed faces
  auto shifted = [](Poly p, double z, bool reverse) {
    for (TVector3& v : p) v.z = z;
    if (reverse) std::reverse(p.begin(), p.end());
    return p;
  };
  Totals s;
  for (bool top : {true, false}) {
    const Poly o = shifted(outer, top ? 1.0 : 0.0, !top), h = shifted(hole, top ? 1.0 : 0.0, !top);
    const TVector3 n = NewellNormal(o);
    AddFaceIntegrals(4, o, {}, n, kMeasureSolid, s.T0, &s.T1, &s.T2);
    AddFaceIntegrals(-4, h, {}, n, kMeasureSolid, s.T0, &s.T1, &s.T2);
  }
  // outer side walls outward, the hole's walls facing into the hole
  std::vector<Poly> walls;
  for (const Poly* c : {&outer, &hole})
    for (size_t k = 0; k < 4; ++k) {
      TVector3 p = (*c)[k], q = (*c)[(k + 1) % 4];
      Poly w = {{p.x, p.y, 0}, {q.x, q.y, 0}, {q.x, q.y, 1}, {p.x, p.y, 1}};
      if (c == &hole) std::reverse(w.begin(), w.end());
      walls.push_back(w);
    }
  for (const Poly& w : walls)
    AddFaceIntegrals(4, w, {}, NewellNormal(w), kMeasureSolid, s.T0, &s.T1, &s.T2);
  Moments plate = BoxMoments({0, 0, 0}, {4, 4, 1});
  plate.Add(BoxMoments({1, 1, 0}, {3, 3, 1}), -1);
  ExpectTotals(s, plate, 1e-12);
}

// a wire keeps the hole's edges: lengths do not change sign with orientation
TEST(PolygonIntegrals, WireCountsHoleEdgesPositively) {
  const Poly outer = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  const Poly hole = {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
  Totals t;
  AddFaceIntegrals(4, outer, {}, {0, 0, 1}, kMeasureWire, t.T0, &t.T1, &t.T2);
  AddFaceIntegrals(-4, hole, {}, {0, 0, 1}, kMeasureWire, t.T0, &t.T1, &t.T2);
  ExpectTotals(t, WireMoments({outer, hole}), 1e-12);
  EXPECT_NEAR(double(t.T0), 24.0, 1e-14);
}

TEST(PolygonIntegrals, OpenMeshDependsOnOrigin) {
  std::vector<Poly> open = Box({0, 0, 0}, {1, 1, 1});
  open.erase(open.begin());  // no top face
  std::vector<Poly> moved = open;
  for (Poly& f : moved)
    for (TVector3& p : f) p.z -= 1;
  EXPECT_NEAR(double(Integrate(open, kMeasureSolid).T0), 0.0, 1e-14);
  EXPECT_NEAR(double(Integrate(moved, kMeasureSolid).T0), 1.0, 1e-14);
}

TEST(PolygonIntegrals, AccumulatorsAreOptionalAndOnlyAddedTo) {
  const Poly f = {{0, 0, 1}, {2, 0, 1}, {2, 3, 1}};
  const TVector3 nrm = NewellNormal(f);
  Totals full;
  AddFaceIntegrals(3, f, {}, nrm, kMeasureSolid, full.T0, &full.T1, &full.T2);
  for (int32_t dim : {kMeasureSolid, kMeasureShell, kMeasureWire}) {
    long double T0 = 10, T0ref = 10;
    TVector3 T1{1, 2, 3};
    Totals ref;
    ref.T1 = T1;
    AddFaceIntegrals(3, f, {}, nrm, dim, T0ref, &ref.T1, nullptr);
    AddFaceIntegrals(3, f, {}, nrm, dim, T0, nullptr, nullptr);
    EXPECT_EQ(T0, T0ref);
    Totals only;
    AddFaceIntegrals(3, f, {}, nrm, dim, only.T0, &only.T1, nullptr);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(ref.T1(i) - T1(i), only.T1(i), 1e-14);
  }
}

TEST(PolygonIntegrals, DegenerateInputAddsNothing) {
  const std::vector<TVector3> tri = {{0, 0, 1}, {2, 0, 1}, {2, 3, 1}};
  const std::vector<int32_t> badIndex = {1, 2, 4}, shortIndex = {1, 2};
  struct Case {
    const char* name;
    int32_t count;
    std::span<const TVector3> vertices;
    std::span<const int32_t> indices;
    TVector3 normal;
    int32_t m;
  };
  const TVector3 up{0, 0, 1}, zero{0, 0, 0};
  const Case cases[] = {
      {"count 0", 0, tri, {}, up, kMeasureSolid},
      {"count 1", 1, tri, {}, up, kMeasureWire},
      {"count -1", -1, tri, {}, up, kMeasureShell},
      {"no vertices", 3, {}, {}, up, kMeasureSolid},
      {"zero normal solid", 3, tri, {}, zero, kMeasureSolid},
      {"zero normal shell", 3, tri, {}, zero, kMeasureShell},
      {"count beyond vertices", 4, tri, {}, up, kMeasureWire},
      {"index beyond vertices", 3, tri, badIndex, up, kMeasureWire},
      {"index array too short", 3, tri, shortIndex, up, kMeasureShell},
      {"dimension 0", 3, tri, {}, up, 0},
      {"dimension 4", 3, tri, {}, up, 4},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    long double T0 = 7;
    TVector3 T1{1, 2, 3};
    TMatrix3 T2{{1, 2, 3, 2, 5, 6, 3, 6, 9}};  // symmetric
    EXPECT_EQ(
        AddFaceIntegrals(cs.count, cs.vertices, cs.indices, cs.normal, cs.m, T0, &T1, &T2), 0);
    EXPECT_EQ(T0, 7);
    EXPECT_EQ(T1.x, 1);
    EXPECT_EQ(T1.z, 3);
    for (int n = 0; n < 9; ++n) EXPECT_EQ(T2.m[n], (TMatrix3{{1, 2, 3, 2, 5, 6, 3, 6, 9}}).m[n]);
  }
  // two vertices: a wire counts the segment both ways
  long double T0 = 0;
  EXPECT_NEAR(double(AddFaceIntegrals(2, tri, {}, up, kMeasureWire, T0, nullptr, nullptr)), 4.0,
              1e-15);
}

// a normal component below 1e-6 drops the solid integrals that project along it
TEST(PolygonIntegrals, TinyNormalComponentContributesNothing) {
  const double e = 5e-7;  // plane x = 2 - e y
  const Poly f = {{2, 0, 0}, {2 - e, 1, 0}, {2 - e, 1, 1}, {2, 0, 1}};
  const TVector3 n{1, e, 0};
  Totals t;
  AddFaceIntegrals(4, f, {}, n, kMeasureSolid, t.T0, &t.T1, &t.T2);
  EXPECT_EQ(t.T0, 0);      // projection along z
  EXPECT_EQ(t.T1.x, 0);    // along z
  EXPECT_EQ(t.T1.z, 0);    // along y: |N_y| below the limit
  EXPECT_NE(t.T1.y, 0);    // along x
}

}  // namespace
}  // namespace qw
