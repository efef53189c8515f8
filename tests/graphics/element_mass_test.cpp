// Mass, first moment and inertia of graphic elements weighed as solids,
// shells and wires, against closed forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "graphics/graphic_element.h"
#include "tests/graphics/mesh_oracles.h"
#include "graphics/graphic_object.h"
#include "hand_meshes.h"
#include "test_models.h"

namespace qw {
namespace QW_UNIT {

using test::BoxMesh;
using test::HandMesh;
using test::MeshElement;
constexpr double kPi = std::numbers::pi;

using Mass = test::ElementMass;
using test::Weigh;

// Integrals over a product of intervals (an axis with lo == hi is a point
// there): a solid box, a rectangle or a segment parallel to the axes.
struct Region {
  std::array<double, 3> lo, hi;
  // integral of x^p y^q z^r over the region
  double Moment(int p, int q, int r) const {
    const int e[3] = {p, q, r};
    double v = 1;
    for (int c = 0; c < 3; ++c) {
      if (lo[c] == hi[c])
        v *= std::pow(lo[c], e[c]);
      else
        v *= (std::pow(hi[c], e[c] + 1) - std::pow(lo[c], e[c] + 1)) / (e[c] + 1);
    }
    return v;
  }
};

// mass properties of regions of one density (weight -1: a region removed)
Mass OfRegions(const std::vector<std::pair<Region, double>>& parts, double rho) {
  Mass r;
  for (const auto& [g, w] : parts) {
    const double k = rho * w;
    r.m += k * g.Moment(0, 0, 0);
    r.S.x += k * g.Moment(1, 0, 0);
    r.S.y += k * g.Moment(0, 1, 0);
    r.S.z += k * g.Moment(0, 0, 1);
    const double xx = g.Moment(2, 0, 0), yy = g.Moment(0, 2, 0), zz = g.Moment(0, 0, 2);
    r.J(1, 1) += k * (yy + zz);
    r.J(2, 2) += k * (zz + xx);
    r.J(3, 3) += k * (xx + yy);
    r.J(1, 2) -= k * g.Moment(1, 1, 0);
    r.J(2, 3) -= k * g.Moment(0, 1, 1);
    r.J(1, 3) -= k * g.Moment(1, 0, 1);
  }
  r.J(2, 1) = r.J(1, 2);
  r.J(3, 2) = r.J(2, 3);
  r.J(3, 1) = r.J(1, 3);
  return r;
}

Region Solid(const TVector3& lo, const TVector3& hi) { return {{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}}; }

// the six faces of a box as rectangles
std::vector<std::pair<Region, double>> BoxFaces(const TVector3& lo, const TVector3& hi) {
  std::vector<std::pair<Region, double>> parts;
  for (int c = 0; c < 3; ++c)
    for (double at : {lo(c + 1), hi(c + 1)}) {
      Region g = Solid(lo, hi);
      g.lo[size_t(c)] = g.hi[size_t(c)] = at;
      parts.push_back({g, 1});
    }
  return parts;
}

// the twelve edges of a box as segments, each counted twice (by both its faces)
std::vector<std::pair<Region, double>> BoxEdgesTwice(const TVector3& lo, const TVector3& hi) {
  std::vector<std::pair<Region, double>> parts;
  for (int c = 0; c < 3; ++c) {
    const int a = (c + 1) % 3, b = (c + 2) % 3;
    for (double pa : {lo(a + 1), hi(a + 1)})
      for (double pb : {lo(b + 1), hi(b + 1)}) {
        Region g = Solid(lo, hi);
        g.lo[size_t(a)] = g.hi[size_t(a)] = pa;
        g.lo[size_t(b)] = g.hi[size_t(b)] = pb;
        parts.push_back({g, 2});
      }
  }
  return parts;
}

// mass m with centre c and inertia Jc about the centre, as seen from the origin
Mass FromCentre(double m, const TVector3& c, const TMatrix3& Jc) {
  Mass r;
  r.m = m;
  r.S = {m * c.x, m * c.y, m * c.z};
  const double cc = c.x * c.x + c.y * c.y + c.z * c.z;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r.J(i, j) = Jc(i, j) + m * ((i == j ? cc : 0) - c(i) * c(j));
  return r;
}

TMatrix3 Diagonal(double a, double b, double c) { return {{a, 0, 0, 0, b, 0, 0, 0, c}}; }

void ExpectMass(const Mass& got, const Mass& want, double rel) {
  const double scaleJ = std::fabs(want.J(1, 1)) + std::fabs(want.J(2, 2)) + std::fabs(want.J(3, 3));
  const double scaleS = std::fabs(want.S.x) + std::fabs(want.S.y) + std::fabs(want.S.z) + want.m;
  EXPECT_NEAR(got.m, want.m, rel * std::fabs(want.m)) << "mass";
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got.S(i), want.S(i), rel * scaleS) << "S" << i;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(got.J(i, j), want.J(i, j), rel * scaleJ) << "J" << i << j;
}

// ---- boxes ----

TEST(ElementMass, BoxAsSolidShellAndWire) {
  const TVector3 lo{1, -2, 0.5}, hi{3, 1, 1.25};
  struct Case {
    const char* what;
    TSolidType type;
    std::vector<std::pair<Region, double>> parts;
    double rho;
  } cases[] = {
      {"solid", stSolid, {{Solid(lo, hi), 1}}, 7800},
      {"shell", stCaved, BoxFaces(lo, hi), 0.001 * 5 * 7800},
      {"wire", stWired, BoxEdgesTwice(lo, hi), 1e-6 * 5 * 7800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = MeshElement(ge::POLYGON, BoxMesh(lo, hi));
    e->SolidType = c.type;
    ExpectMass(Weigh(*e), OfRegions(c.parts, c.rho), 1e-12);
  }
}

TEST(ElementMass, DefaultBarFigures) {
  // the default bar: 0.5 x 0.5 x 0.5 about the element's origin, density 7800
  auto e = MeshElement(ge::BAR, BoxMesh({-0.25, -0.25, -0.25}, {0.25, 0.25, 0.25}));
  Mass solid = Weigh(*e);
  EXPECT_NEAR(solid.m, 975, 1e-9);
  EXPECT_NEAR(solid.S.x, 0, 1e-12);
  EXPECT_NEAR(solid.J(1, 1), 975 * 0.5 * 0.5 / 6, 1e-9);
  e->SolidType = stCaved;
  EXPECT_NEAR(Weigh(*e).m, 58.5, 1e-9);
  // moved: the first moment is the mass times its centre
  auto moved = MeshElement(ge::BAR, BoxMesh({0.75, -2.25, 2.75}, {1.25, -1.75, 3.25}));
  Mass m = Weigh(*moved);
  EXPECT_NEAR(m.m, 975, 1e-9);
  EXPECT_NEAR(m.S.x, 975 * 1.0, 1e-9);
  EXPECT_NEAR(m.S.y, 975 * -2.0, 1e-9);
  EXPECT_NEAR(m.S.z, 975 * 3.0, 1e-9);
}

TEST(ElementMass, DensityThicknessAndSectionScaleTheirModelOnly) {
  auto e = MeshElement(ge::POLYGON, BoxMesh({0, 0, 0}, {1, 2, 3}));
  e->Density = 1000;
  e->SurfaceWidth = 2;  // mm
  e->WireSection = 3;   // mm^2
  EXPECT_NEAR(Weigh(*e).m, 6000, 1e-9);
  e->SolidType = stCaved;
  EXPECT_NEAR(Weigh(*e).m, 22 * 0.002 * 1000, 1e-9);
  e->SolidType = stWired;
  EXPECT_NEAR(Weigh(*e).m, 2 * 4 * 6 * 3e-6 * 1000, 1e-12);
}

TEST(ElementMass, ResultsAreAddedToWhatTheCallerHolds) {
  auto e = MeshElement(ge::POLYGON, BoxMesh({0, 0, 0}, {1, 1, 1}));
  e->Density = 1;
  double m = 2;
  TVector3 S{1, 1, 1};
  TMatrix3 J{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  e->AddInertia(m, S, J);
  EXPECT_NEAR(m, 3, 1e-12);
  EXPECT_NEAR(S.y, 1.5, 1e-12);
  EXPECT_NEAR(J(1, 1), 1 + 2.0 / 3, 1e-12);
  EXPECT_NEAR(J(1, 2), -0.25, 1e-12);
}

TEST(ElementMass, NothingWithoutMeshOrMassModel) {
  TGraphicElement bare(nullptr);
  bare.fGrElementType = ge::BAR;
  Mass r = Weigh(bare);
  EXPECT_EQ(r.m, 0);
  EXPECT_EQ(r.S.x, 0);
  auto e = MeshElement(ge::POLYGON, BoxMesh({0, 0, 0}, {1, 1, 1}));
  e->SolidType = TSolidType(3);
  r = Weigh(*e);
  EXPECT_EQ(r.m, 0);
  EXPECT_EQ(r.S.z, 0);
  EXPECT_EQ(r.J(3, 3), 0);
}

TEST(ElementMass, InwardFacesWeighTheSame) {
  for (TSolidType type : {stSolid, stCaved, stWired}) {
    SCOPED_TRACE(int(type));
    HandMesh in = test::CylinderMesh(0.7, -0.2, 1.1, 16, 0.3, 0.1);
    in.ReverseAll();
    auto a = MeshElement(ge::POLYGON, test::CylinderMesh(0.7, -0.2, 1.1, 16, 0.3, 0.1));
    auto b = MeshElement(ge::POLYGON, in);
    a->SolidType = b->SolidType = type;
    const Mass ma = Weigh(*a);
    ASSERT_GT(ma.m, 0);
    ExpectMass(Weigh(*b), ma, 1e-12);
  }
}

TEST(ElementMass, BadVertexNumbersAreLeftOutNotRead) {
  const HandMesh box = BoxMesh({0, 0, 0}, {1, 1, 2});
  HandMesh spoilt = box;
  spoilt.faces[0].push_back(0);
  spoilt.faces[2].insert(spoilt.faces[2].begin() + 1, 1000);
  auto good = MeshElement(ge::POLYGON, box);
  auto bad = MeshElement(ge::POLYGON, spoilt);
  bad->datelem->apoly(4).d_npntp = 40;  // more entries claimed than held
  ExpectMass(Weigh(*bad), Weigh(*good), 1e-12);
  // a vertex count beyond the array
  bad->datelem->npnt = 100;
  ExpectMass(Weigh(*bad), Weigh(*good), 1e-12);
}

// ---- cylinders and spheres: the closed forms of the round shapes ----

Mass SolidCylinder(double rho, double r, double h, const TVector3& c) {
  const double m = rho * kPi * r * r * h;
  return FromCentre(m, c, Diagonal(m * (3 * r * r + h * h) / 12, m * (3 * r * r + h * h) / 12, m * r * r / 2));
}

Mass ShellCylinder(double rho, double r, double h, const TVector3& c) {
  const double ms = rho * 2 * kPi * r * h, ml = rho * kPi * r * r;  // side, one lid
  const double jx = ms * (r * r / 2 + h * h / 12) + 2 * ml * (r * r / 4 + h * h / 4);
  return FromCentre(ms + 2 * ml, c, Diagonal(jx, jx, ms * r * r + 2 * ml * r * r / 2));
}

Mass SolidSphere(double rho, double r, const TVector3& c) {
  const double m = rho * 4 * kPi * r * r * r / 3;
  const double j = 0.4 * m * r * r;
  return FromCentre(m, c, Diagonal(j, j, j));
}

Mass ShellSphere(double rho, double r, const TVector3& c) {
  const double m = rho * 4 * kPi * r * r;
  const double j = 2 * m * r * r / 3;
  return FromCentre(m, c, Diagonal(j, j, j));
}

double RelativeError(const Mass& got, const Mass& want) {
  double e = std::fabs(got.m - want.m) / want.m;
  const double scaleJ = want.J(1, 1) + want.J(2, 2) + want.J(3, 3);
  for (int i = 1; i <= 3; ++i) {
    e = std::max(e, std::fabs(got.S(i) - want.S(i)) / (want.m * (1 + std::fabs(want.Centre()(i)))));
    for (int j = 1; j <= 3; ++j) e = std::max(e, std::fabs(got.J(i, j) - want.J(i, j)) / scaleJ);
  }
  return e;
}

TEST(ElementMass, CylinderConvergesToTheRoundCylinder) {
  const double r = 0.4, z0 = 0.5, z1 = 2.0, cx = -1, cy = 0.7;
  const TVector3 c{cx, cy, (z0 + z1) / 2};
  struct Case {
    const char* what;
    TSolidType type;
    Mass want;
  } cases[] = {
      {"solid", stSolid, SolidCylinder(7800, r, z1 - z0, c)},
      {"shell", stCaved, ShellCylinder(0.001 * 5 * 7800, r, z1 - z0, c)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    double last = 1;
    for (int32_t n : {32, 64, 128, 256}) {
      auto e = MeshElement(ge::CYLINDER, test::CylinderMesh(r, z0, z1, n, cx, cy));
      e->SolidType = k.type;
      const double err = RelativeError(Weigh(*e), k.want);
      // the inscribed polygon's error falls as 1/n^2
      EXPECT_LT(err, 30.0 / (n * n)) << n;
      EXPECT_LT(err, last / 3) << n;
      last = err;
    }
  }
}

TEST(ElementMass, CylinderWireIsItsEdgesTwice) {
  // every rim edge belongs to a lid and a wall, every upright edge to two walls
  const double r = 0.5, h = 2;
  const int32_t n = 12;
  auto e = MeshElement(ge::CYLINDER, test::CylinderMesh(r, 0, h, n));
  e->SolidType = stWired;
  e->Density = 1e6;
  e->WireSection = 1;  // one kilogram per metre
  const Mass got = Weigh(*e);
  const double chords = n * 2 * r * std::sin(kPi / n);
  EXPECT_NEAR(got.m, 4 * chords + 2 * n * h, 1e-9);
  EXPECT_NEAR(got.Centre().z, h / 2, 1e-12);
  EXPECT_NEAR(got.Centre().x, 0, 1e-12);
  // about the axis each upright edge sits at r, each chord at r cos(pi/n) plus its own spread
  const double chordJz = chords * (std::pow(r * std::cos(kPi / n), 2) + std::pow(r * std::sin(kPi / n), 2) / 3);
  EXPECT_NEAR(got.J(3, 3), 2 * n * h * r * r + 4 * chordJz, 1e-9);
}

TEST(ElementMass, SphereConvergesToTheRoundSphere) {
  const double r = 0.3;
  const TVector3 c{0.5, -1, 2};
  struct Case {
    const char* what;
    TSolidType type;
    Mass want;
  } cases[] = {
      {"solid", stSolid, SolidSphere(2700, r, c)},
      {"shell", stCaved, ShellSphere(0.001 * 5 * 2700, r, c)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    double last = 1;
    for (int32_t n : {16, 32, 64}) {
      auto e = MeshElement(ge::ELLIPSOID, test::SphereMesh(r, c, 2 * n, n));
      e->SolidType = k.type;
      e->Density = 2700;
      const double err = RelativeError(Weigh(*e), k.want);
      EXPECT_LT(err, 20.0 / (n * n)) << n;
      EXPECT_LT(err, last / 3) << n;
      last = err;
    }
  }
}

// ---- faces of several contours ----

// a square tube: outer square of side 2 about the z axis, a square hole of
// side 1, z from 0 to 1; the lids are faces of two contours each
HandMesh SquareTube() {
  HandMesh m;
  auto ring = [&](double s, double z, bool ccw) {
    const double pts[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    for (int i = 0; i < 4; ++i) {
      const int k = ccw ? i : 3 - i;
      m.Point(pts[k][0], pts[k][1], z);
    }
  };
  ring(1, 0, false);   // 1..4: bottom outer, clockwise seen from above
  ring(0.5, 0, false); // 5..8: bottom hole
  ring(1, 1, true);    // 9..12: top outer
  ring(0.5, 1, true);  // 13..16: top hole
  // walls: outer ones face out, the hole's face the axis
  for (int i = 0; i < 4; ++i) {
    const int a = 9 + i, b = 9 + (i + 1) % 4;          // top outer, counterclockwise
    const int ba = 1 + (3 - i), bb = 1 + (3 - (i + 1) % 4);  // the same corners below
    m.Face({ba, bb, b, a});
    const int ha = 13 + i, hb = 13 + (i + 1) % 4;
    const int la = 5 + (3 - i), lb = 5 + (3 - (i + 1) % 4);
    m.Face({la, ha, hb, lb});
  }
  return m;
}

void AddLid(DsplRec& d, const TVector3& normal, std::vector<int32_t> pairs) {
  DpolyRec lid;
  lid.seite = 1;
  lid.PolyOptions = poTesselator;
  lid.normvect = normal;
  lid.d_npntp = int32_t(pairs.size() / 2);
  lid.d_apntp.v = std::move(pairs);
  d.apoly.v.push_back(std::move(lid));
  d.npoly = d.apoly.Count();
}

TEST(ElementMass, HolesOfMultiContourFacesAreSubtracted) {
  auto e = MeshElement(ge::PROFILED, SquareTube());
  AddLid(*e->datelem, {0, 0, -1}, {0, 4, 4, -4});
  AddLid(*e->datelem, {0, 0, 1}, {8, 4, 12, -4});
  ASSERT_TRUE(e->IsClosed());
  const std::vector<std::pair<Region, double>> tube = {
      {Solid({-1, -1, 0}, {1, 1, 1}), 1}, {Solid({-0.5, -0.5, 0}, {0.5, 0.5, 1}), -1}};
  ExpectMass(Weigh(*e), OfRegions(tube, 7800), 1e-12);

  e->SolidType = stCaved;
  std::vector<std::pair<Region, double>> skin;
  for (double z : {0.0, 1.0}) {
    skin.push_back({{{-1, -1, z}, {1, 1, z}}, 1});
    skin.push_back({{{-0.5, -0.5, z}, {0.5, 0.5, z}}, -1});
  }
  for (double s : {1.0, 0.5})
    for (double at : {-s, s}) {
      skin.push_back({{{at, -s, 0}, {at, s, 1}}, 1});
      skin.push_back({{{-s, at, 0}, {s, at, 1}}, 1});
    }
  ExpectMass(Weigh(*e), OfRegions(skin, 0.005 * 7800), 1e-12);
}

TEST(ElementMass, ContoursOutsideTheVertexArrayAreSkipped) {
  auto e = MeshElement(ge::PROFILED, SquareTube());
  AddLid(*e->datelem, {0, 0, -1}, {0, 4, 4, -4});
  AddLid(*e->datelem, {0, 0, 1}, {8, 4, 12, -4});
  const Mass good = Weigh(*e);
  // a third contour past the last vertex, one before the first, a pair cut short
  e->datelem->apoly(10).d_apntp.v.insert(e->datelem->apoly(10).d_apntp.v.end(), {14, 4, -1, 3, 2});
  e->datelem->apoly(10).d_npntp = 5;
  ExpectMass(Weigh(*e), good, 1e-12);
}

TEST(ElementMass, PlateWithAHole) {
  HandMesh m;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {3.0, 0.0}, {3.0, 2.0}, {0.0, 2.0}}) m.Point(x, y, 0.25);
  for (auto [x, y] : {std::pair{1.0, 0.5}, {2.0, 0.5}, {2.0, 1.5}, {1.0, 1.5}}) m.Point(x, y, 0.25);
  auto e = MeshElement(ge::PROFILED, m);
  AddLid(*e->datelem, {0, 0, 1}, {0, 4, 4, -4});
  e->SolidType = stCaved;
  e->Density = 1000;
  e->SurfaceWidth = 1;
  const std::vector<std::pair<Region, double>> plate = {{{{0, 0, 0.25}, {3, 2, 0.25}}, 1},
                                                        {{{1, 0.5, 0.25}, {2, 1.5, 0.25}}, -1}};
  ExpectMass(Weigh(*e), OfRegions(plate, 1), 1e-12);
}

// ---- scale of the model ----

TEST(ElementMass, ObjectSizeScalesMeasureMomentAndInertia) {
  auto model = test::NewModel(2);
  const TVector3 lo{0.5, 0, -1}, hi{1, 1.5, 0};
  struct Case {
    TSolidType type;
    std::vector<std::pair<Region, double>> parts;
    double rho;
  } cases[] = {
      {stSolid, {{Solid({1, 0, -2}, {2, 3, 0}), 1}}, 7800},
      {stCaved, BoxFaces({1, 0, -2}, {2, 3, 0}), 0.005 * 7800},
      {stWired, BoxEdgesTwice({1, 0, -2}, {2, 3, 0}), 5e-6 * 7800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    auto e = MeshElement(ge::POLYGON, BoxMesh(lo, hi), model.get());
    ASSERT_EQ(e->ObjectSize(), 2);
    e->SolidType = c.type;
    // the mesh is stored in units of 2: the real box is twice as large
    ExpectMass(Weigh(*e), OfRegions(c.parts, c.rho), 1e-12);
  }
}

}  // namespace
}  // namespace qw
