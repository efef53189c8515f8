#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "graphics/graphic_element.h"
#include "tests/graphics/mesh_oracles.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

// a closed polygon of line segments through the corners, in order
void AddPolygon(TContinuumList& plot, const std::vector<std::pair<double, double>>& corners) {
  TCustomContinuum* c = plot.AddNew();
  for (const auto& [x, y] : corners) c->Add(std::make_unique<TLine>(x, y));
  c->Add(std::make_unique<TLine>(corners.front().first, corners.front().second));
  c->SetClosed(true);
}

// a profiled element of user contours on an axis
struct Profiled {
  TGraphicElement e{nullptr};
  IprfRec* r = nullptr;
  Profiled(TAxisType axis, double axisScaleX, int32_t stations) {
    e.SetGrElementType(ge::PROFILED);
    r = e.Inp<IprfRec>();
    r->ProfileType = ptUser2D;
    r->AxisType = axis;
    r->AxisScaleX = r->AxisScaleY = axisScaleX;
    r->AxisDiscret = stations;
    r->Lids = true;
    e.Density = 1;
    e.SolidType = stSolid;
  }
  const DsplRec& Mesh() {
    e.SetModified(true);
    e.GetDataGraphElem(true);
    return *e.datelem;
  }
};

// the enclosed volume by the divergence theorem over fans of the faces' loops
// from the origin (a loop of a multi-contour face with a negative count runs
// backwards); needs no normals
double FanVolume(const DsplRec& m) {
  double v = 0;
  auto loop = [&](const std::vector<TVector3>& p) {
    for (size_t k = 1; k + 1 < p.size(); ++k) {
      TVector3 c;
      Vec3Cross(p[k], p[k + 1], c);
      v += Vec3Dot(p[0], c) / 6;
    }
  };
  for (const DpolyRec& f : m.apoly.v) {
    if (f.seite == 0) continue;
    std::vector<TVector3> p;
    if (f.PolyOptions & poTesselator) {
      for (int32_t j = 1; 2 * j <= f.d_apntp.Count() && j <= f.d_npntp; ++j) {
        const int32_t offset = f.d_apntp(2 * j - 1), count = f.d_apntp(2 * j);
        p.clear();
        for (int32_t k = 1; k <= std::abs(count); ++k)
          p.push_back(m.apnt(count > 0 ? offset + k : offset + std::abs(count) + 1 - k));
        loop(p);
      }
      continue;
    }
    for (int32_t k = 1; k <= f.d_npntp; ++k) p.push_back(m.apnt(std::abs(f.d_apntp(k))));
    loop(p);
  }
  return v;
}

// each filled face of a convex solid faces away from its centre, and every
// vertex normal of a side face agrees with its face
void ExpectOutward(const DsplRec& m, const TVector3& centre) {
  int32_t checked = 0;
  for (const DpolyRec& f : m.apoly.v) {
    if (f.seite == 0 || f.d_npntp < 3) continue;
    if (Vec3Length(f.normvect) == 0) continue;  // a face of no area
    const TVector3 d{f.geocentr.x - centre.x, f.geocentr.y - centre.y, f.geocentr.z - centre.z};
    EXPECT_GT(Vec3Dot(f.normvect, d), -1e-9);
    for (int32_t k : f.NormIndxs.v) {
      const TVector3& n = m.Normals(std::abs(k));
      if (Vec3Length(n) > 0) {
        EXPECT_GT(Vec3Dot(n, f.normvect), -1e-9);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(ProfiledSolid, RectangleRevolvedIsCylinderOrTube) {
  struct Case {
    double axisRadius;  // distance of the rectangle's side from the axis
    double ri, ro;      // radii of the solid
  };
  const double h = 0.8;
  // the last: a profile far from the axis circle's centre line (Y above 1)
  for (const Case& c : {Case{0.0, 0.0, 0.3}, Case{0.5, 0.2, 0.7}, Case{3.0, 0.5, 1.5}}) {
    SCOPED_TRACE(c.axisRadius);
    // the polygon of N sides, then the closed form of the solid of revolution
    for (int32_t sides : {12, 720}) {
      Profiled p(atCircle, c.axisRadius, sides + 1);
      // X along the axis of revolution (y), Y inward from the axis circle
      const double y0 = c.axisRadius - c.ro, y1 = c.axisRadius - c.ri;
      AddPolygon(*p.r->Plot, {{-h / 2, y0}, {h / 2, y0}, {h / 2, y1}, {-h / 2, y1}});
      const DsplRec& m = p.Mesh();
      const test::ElementMass w = test::Weigh(p.e);
      const double polygon = sides / 2.0 * std::sin(2 * kPi / sides) * (c.ro * c.ro - c.ri * c.ri) * h;
      EXPECT_NEAR(FanVolume(m), polygon, 1e-9);
      EXPECT_NEAR(w.m, polygon, 1e-9);
      if (sides == 720) {
        const double V = kPi * (c.ro * c.ro - c.ri * c.ri) * h;
        const double sq = c.ro * c.ro + c.ri * c.ri;
        EXPECT_NEAR(w.m / V, 1, 1e-4);
        EXPECT_NEAR(w.J(2, 2) / (V * sq / 2), 1, 1e-4);
        EXPECT_NEAR(w.J(1, 1) / (V * (3 * sq + h * h) / 12), 1, 1e-4);
        EXPECT_NEAR(w.J(3, 3) / (V * (3 * sq + h * h) / 12), 1, 1e-4);
        EXPECT_NEAR(w.J(1, 2), 0, 1e-9);
        EXPECT_NEAR(w.Centre().y, 0, 1e-9);
      }
      // the faces and normals of the tube's outer wall look away from the axis
      int32_t outer = 0;
      for (const DpolyRec& f : m.apoly.v) {
        if (f.seite == 0 || f.d_npntp != 4 || f.PolyOptions) continue;
        const double radial = f.normvect.x * f.geocentr.x + f.normvect.z * f.geocentr.z;
        const double r = std::hypot(f.geocentr.x, f.geocentr.z);
        if (r > (c.ri + c.ro) / 2 && std::fabs(f.normvect.y) < 1e-9 && Vec3Length(f.normvect) > 0.5) {
          EXPECT_GT(radial, 0);
          for (int32_t k : f.NormIndxs.v) EXPECT_GT(Vec3Dot(m.Normals(k), f.normvect), 0);
          ++outer;
        }
      }
      EXPECT_EQ(outer, sides);
    }
  }
}

TEST(ProfiledSolid, ExtrusionWithHoleHasAreaTimesLength) {
  Profiled p(atLine, 2.5, 2);
  // an outline counter-clockwise and a hole counter-clockwise too: the
  // nesting, not the drawing direction, makes the hole
  AddPolygon(*p.r->Plot, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  AddPolygon(*p.r->Plot, {{-0.5, -0.25}, {0.5, -0.25}, {0.5, 0.25}, {-0.5, 0.25}});
  const DsplRec& m = p.Mesh();
  const double V = (4 - 0.5) * 2.5;
  EXPECT_NEAR(test::Weigh(p.e).m, V, 1e-9);
  EXPECT_TRUE(p.e.IsClosed());
  // one lid at each end, each with the two rings
  int32_t lids = 0;
  for (const DpolyRec& f : m.apoly.v)
    if (f.PolyOptions & poTesselator) {
      ++lids;
      EXPECT_EQ(f.d_npntp, 2);
      EXPECT_NEAR(std::fabs(f.normvect.x), 1, 1e-12);
      EXPECT_GT(f.normvect.x * f.geocentr.x, 0);
    }
  EXPECT_EQ(lids, 2);
  // the box: x along the axis, y and z the profile
  EXPECT_NEAR(m.Gabarites.x, 1.01 * 1.25, 1e-12);
  EXPECT_NEAR(m.Gabarites.y, 1.01, 1e-12);
  // the hole's walls face into the hole: the volumes subtract
  EXPECT_NEAR(FanVolume(m), V, 1e-9);
}

TEST(ProfiledSolid, FlatProfileIsOneLid) {
  Profiled p(atLine, 0.0, 10);
  AddPolygon(*p.r->Plot, {{0, 0}, {1, 0}, {1, 1}});
  const DsplRec& m = p.Mesh();
  EXPECT_EQ(m.npnt, 4);
  ASSERT_EQ(m.npoly, 1);
  EXPECT_EQ(m.apoly(1).PolyOptions, poTesselator);
  // the ring repeats its first point: the lid counts three
  EXPECT_EQ(m.apoly(1).d_apntp.v, (std::vector<int32_t>{0, 3}));
}

TEST(ProfiledSolid, TubeOnCircleIsTorus) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::PROFILED);
  IprfRec& r = *e.Inp<IprfRec>();
  r.ProfileType = ptTube;
  r.AxisType = atCircle;
  r.ProfileScaleX = r.ProfileScaleY = 0.25;
  r.AxisScaleX = r.AxisScaleY = 1;
  r.ProfileDiscret = 181;
  r.AxisDiscret = 181;
  r.Lids = false;
  e.Density = 1;
  e.GetDataGraphElem(true);
  // Pappus: 2 pi R times the circle's area
  const double V = 2 * kPi * 1 * kPi * 0.25 * 0.25;
  EXPECT_NEAR(test::Weigh(e).m / V, 1, 5e-4);
  // normals point away from the tube's centre line
  const DsplRec& m = *e.datelem;
  for (int32_t k = 1; k <= m.npnt; k += 37) {
    const TVector3& p = m.apnt(k);
    const double rho = std::hypot(p.x, p.z);
    const TVector3 c{p.x / rho, 0, p.z / rho};
    const TVector3 d{p.x - c.x, p.y, p.z - c.z};
    EXPECT_NEAR(Vec3Dot(m.Normals(k), d) / Vec3Length(d), 1, 1e-6);
  }
  // a coarse torus is closed: its rings close on themselves
  r.ProfileDiscret = r.AxisDiscret = 13;
  e.SetModified(true);
  e.GetDataGraphElem(true);
  EXPECT_TRUE(e.IsClosed());
}

TEST(ProfiledSolid, ParametricProfileAlongParametricAxis) {
  // a circle of radius 0.2 drawn counter-clockwise, swept along x from 0 to 3
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::PROFILED);
  IprfRec& r = *e.Inp<IprfRec>();
  r.ProfileType = ptParametric;
  r.ParamProfile = {"0.2*cos(p)", "0.2*sin(p)"};
  r.ParProfPmin = 0;
  r.ParProfPmax = 2 * kPi;
  r.ProfileDiscret = 721;
  r.AxisType = atParametric;
  r.ParamAxis.s = {"p", "0", "0"};
  r.ParAxisPmin = 0;
  r.ParAxisPmax = 3;
  r.AxisDiscret = 4;
  r.Lids = true;
  e.Density = 1;
  e.GetDataGraphElem(true);
  ASSERT_NE(e.datelem, nullptr);
  const DsplRec& m = *e.datelem;
  ASSERT_EQ(m.npnt, 4 * 721);
  const double V = kPi * 0.04 * 3;
  EXPECT_NEAR(test::Weigh(e).m / V, 1, 1e-4);
  EXPECT_NEAR(FanVolume(m), test::Weigh(e).m, 1e-9);
  ExpectOutward(m, {1.5, 0, 0});
}

TEST(ProfiledSolid, LoftOfTwoSquaresIsFrustum) {
  Profiled p(atLine, 3.0, 5);
  p.r->ProfileType = ptUser3D;
  p.r->ProfileDiscret = 4;
  AddPolygon(*p.r->Plot, {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
  AddPolygon(*p.r->Plot, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  p.r->Plot->GetItem(1)->SetParameter(1);
  const DsplRec& m = p.Mesh();
  ASSERT_GT(m.npnt, 0);
  const double a = 1, b = 2, h = 3;
  EXPECT_NEAR(test::Weigh(p.e).m, h * (a * a + a * b + b * b) / 3, 1e-9);
  EXPECT_NEAR(FanVolume(m), test::Weigh(p.e).m, 1e-9);
  EXPECT_TRUE(p.e.IsClosed());
  ExpectOutward(m, {0, 0, 0});
}

TEST(ProfiledSolid, LoftOfOpenSectionsHasABandPerGap) {
  Profiled p(atLine, 2.0, 5);
  p.r->ProfileType = ptUser3D;
  p.r->ProfileDiscret = 2;
  p.r->Lids = false;
  for (int32_t k = 0; k < 3; ++k) {
    TCustomContinuum* c = p.r->Plot->AddNew();
    c->Add(std::make_unique<TLine>(0, 0));
    c->Add(std::make_unique<TLine>(1 + k, 0));
    c->SetParameter(k);
  }
  const DsplRec& m = p.Mesh();
  // stations in pairs, (s1, s2) and (s2, s3): four rings of the two points
  ASSERT_EQ(m.npnt, 8);
  // the sections lie at x = -1, 0 and 1 along the axis of length 2
  EXPECT_NEAR(m.apnt(1).x, -1, 1e-12);
  EXPECT_NEAR(m.apnt(3).x, 0, 1e-12);
  EXPECT_NEAR(m.apnt(5).x, 0, 1e-12);
  EXPECT_NEAR(m.apnt(7).x, 1, 1e-12);
  double width = 0;
  for (int32_t k = 7; k <= 8; ++k) width = std::max(width, std::fabs(m.apnt(k).y));
  EXPECT_NEAR(width, 3, 1e-12);
}

TEST(ProfiledSolid, LinkIsRoundedBarAlongItsPoints) {
  struct Case {
    int32_t plane;
    TVector3 half;  // half-extents of the box
  };
  for (const Case& c : {Case{1, {0.05, 0.6, 0.1}}, Case{3, {0.1, 0.6, 0.05}}}) {
    SCOPED_TRACE(c.plane);
    TGraphicElement e(nullptr);
    e.SetGrElementType(ge::LINK);
    ILinkRec& r = *e.Inp<ILinkRec>();
    r.Points = {"0", "0", "0", "0", "1", "0"};
    r.Radius = r.GeWidth = "0.1";
    r.LocationPlane = c.plane;
    e.Density = 1;
    e.GetDataGraphElem(true);
    ASSERT_NE(e.datelem, nullptr);
    const DsplRec& m = *e.datelem;
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (const TVector3& v : m.apnt.v)
      for (int32_t k = 1; k <= 3; ++k) {
        lo[k - 1] = std::min(lo[k - 1], v(k));
        hi[k - 1] = std::max(hi[k - 1], v(k));
      }
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_NEAR((hi[k - 1] - lo[k - 1]) / 2, c.half(k), 1e-3) << k;
      EXPECT_NEAR((hi[k - 1] + lo[k - 1]) / 2, k == 2 ? 0.5 : 0, 1e-3) << k;
    }
    // the stadium (2 R L + pi R^2) times the thickness, arcs as chords
    const double V = (2 * 0.1 * 1 + kPi * 0.01) * 0.1;
    EXPECT_NEAR(test::Weigh(e).m / V, 1, 0.01);
    EXPECT_NEAR(FanVolume(m), test::Weigh(e).m, 1e-9);
    EXPECT_TRUE(e.IsClosed());
    ExpectOutward(m, {0, 0.5, 0});
    EXPECT_EQ(e.fGLVisibleSide, vsBoth);
    EXPECT_EQ(e.GetPosition().y, 0);  // the element keeps its own position
  }
}

TEST(ProfiledSolid, PlateIsRoundedTriangle) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::PLATE);
  IPlateRec& r = *e.Inp<IPlateRec>();
  r.Points = {"0", "0", "0", "1", "0", "0", "0", "1", "0"};
  r.Radius = "0.1";
  r.GeWidth = "0.05";
  e.Density = 1;
  e.GetDataGraphElem(true);
  ASSERT_NE(e.datelem, nullptr);
  const DsplRec& m = *e.datelem;
  // the triangle widened by R: its area, its perimeter times R and a circle
  const double perimeter = 2 + std::sqrt(2.0);
  const double V = (0.5 + perimeter * 0.1 + kPi * 0.01) * 0.05;
  EXPECT_NEAR(test::Weigh(e).m / V, 1, 0.01);
  EXPECT_TRUE(e.IsClosed());
  ExpectOutward(m, {1.0 / 3, 1.0 / 3, 0});
  // the plate lies in the plane of its points, its thickness along z
  for (const TVector3& v : m.apnt.v) EXPECT_LE(std::fabs(v.z), 0.025 + 1e-12);
}

TEST(ProfiledSolid, PlateOfCollinearPointsHasNoMesh) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::PLATE);
  IPlateRec& r = *e.Inp<IPlateRec>();
  r.Points = {"0", "0", "0", "1", "0", "0", "2", "0", "0"};
  e.GetDataGraphElem(true);
  EXPECT_EQ(e.GetVertexCount(), 0);
  EXPECT_EQ(e.StoreElementPosition, nullptr);
}

}  // namespace
}  // namespace qw
