/*
 * Checks how graphic elements act as flat profiles and how a coil spring's mesh is stretched. The
 * profile tests choose an element kind, fill its input record, and compare what CanBeProfile,
 * GetProfile and GetProfileLocalPosition report about that one element. The spring test builds
 * meshes of two heights and uses the longer one as the expected result for stretching the shorter.
 * There CorrectSpring changes the vertices in place and ReleaseSpring puts them back, so the two
 * are called in pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"

namespace qw {
namespace {

TGraphicElement& Make(TGraphicElement& e, int32_t kind) {
  e.SetGrElementType(kind);
  return e;
}

TEST(ElementProfile, WhichElementsHaveOne) {
  struct Case {
    int32_t kind;
    const char* t1;
    const char* t2;
    bool profile;
  };
  // Radii are compared as texts, not as numbers: "0.5" and "0.50" are the same number but give no
  // profile, while the leading blank in " 0.2" does no harm.
  const Case cases[] = {{ge::ELLIPSE, "0.5", "0.5", true},  {ge::ELLIPSE, "0.5", "0.50", false},
                        {ge::CYLINDER, "0.2", " 0.2", true}, {ge::CYLINDER, "0.2", "0.1", false},
                        {ge::BAR, "", "", true},            {ge::SPRING, "", "", false},
                        {ge::ELLIPSOID, "", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TGraphicElement e(nullptr);
    Make(e, c.kind);
    // Inp gives null when the record is of another type, so each case fills only the record of its
    // own kind and the bar and springs keep their defaults.
    if (IEllRec* r = e.Inp<IEllRec>()) r->a = c.t1, r->b = c.t2;
    if (ICylRec* r = e.Inp<ICylRec>()) r->r1 = c.t1, r->r2 = c.t2;
    EXPECT_EQ(e.CanBeProfile(), c.profile);
    EXPECT_EQ(e.GetProfile() != nullptr, c.profile);
    if (!c.profile) {
      // Start from values that are neither zero nor a rotation, so the checks prove that a zero
      // position and a unit matrix are written even without a profile.
      TVector3 p{9, 9, 9};
      TMatrix3 o{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
      e.GetProfileLocalPosition(p, o);
      EXPECT_EQ(p.x, 0);
      EXPECT_EQ(p.z, 0);
      EXPECT_EQ(o.m[0], 1);
      EXPECT_EQ(o.m[4], 1);
    }
  }
  TGraphicElement none(nullptr);
  EXPECT_FALSE(none.CanBeProfile());
}

TEST(ElementProfile, BarCornersAndPlane) {
  TGraphicElement e(nullptr);
  Make(e, ge::BAR);
  IBarRec& r = *e.Inp<IBarRec>();
  r.box = {"2", "1", "0.4"};
  std::unique_ptr<TCustomContinuum> c = e.GetProfile();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Count(), 4);
  // Half of the box sides 2 and 1, counterclockwise from the corner where both are positive. These
  // halves are exact in binary, so the comparison needs no tolerance.
  const double corners[4][2] = {{1, 0.5}, {-1, 0.5}, {-1, -0.5}, {1, -0.5}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c->GetCurve(i)->X(), corners[i][0]);
    EXPECT_EQ(c->GetCurve(i)->Y(), corners[i][1]);
  }
  // the plane halfway up the bar, turned by -90 degrees about y, then placed
  e.ElementPosition->ro1 = {"1", "0", "0"};
  e.ElementPosition->Refresh();
  TVector3 p;
  TMatrix3 o;
  e.GetProfileLocalPosition(p, o);
  EXPECT_NEAR(p.x, 1, 1e-15);
  // Half of the bar's height 0.4; the x of 1 above comes from ro1 alone.
  EXPECT_NEAR(p.z, 0.2, 1e-15);
  // its x axis turns into -z, its z axis into x
  EXPECT_NEAR(o(3, 1), 1, 1e-15);
  EXPECT_NEAR(o(1, 3), -1, 1e-15);
}

TEST(ElementProfile, CircleAndUserProfile) {
  TGraphicElement e(nullptr);
  Make(e, ge::ELLIPSE);
  // Both radii get the same text, without which the ellipse would not count as a circle.
  e.Inp<IEllRec>()->a = e.Inp<IEllRec>()->b = "0.5";
  std::unique_ptr<TCustomContinuum> c = e.GetProfile();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsFullCircle());
  EXPECT_NEAR(c->GetApproximateLength2(), std::numbers::pi, 1e-9);  // 2 pi r

  TGraphicElement u(nullptr);
  Make(u, ge::PROFILED);
  IprfRec& r = *u.Inp<IprfRec>();
  r.ProfileType = ptUser2D;
  EXPECT_FALSE(u.CanBeProfile());  // no contour yet
  TCustomContinuum* t = r.Plot->AddNew();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}}) t->Add(std::make_unique<TLine>(x, y));
  EXPECT_TRUE(u.CanBeProfile());
  std::unique_ptr<TCustomContinuum> copy = u.GetProfile();
  ASSERT_NE(copy, nullptr);
  // The caller owns a separate contour, while the plot keeps its own.
  EXPECT_NE(copy.get(), t);
  EXPECT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->GetCurve(2)->Y(), 1);
  // Stretching x alone is enough to rule the profile out, though the contour itself is still
  // there.
  r.ProfileScaleX = 2;
  EXPECT_FALSE(u.CanBeProfile());
}

// the same vertices, bit for bit
bool SameVertices(const std::vector<TVector3>& a, const std::vector<TVector3>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].z != b[k].z) return false;
  return true;
}

// a coil spring image: heights stretched about the image's base
TEST(SpringStretch, StretchedCoilsEqualALongerSpring) {
  auto spring = [](const char* h) {
    auto e = std::make_unique<TGraphicElement>(nullptr);
    e->SetGrElementType(ge::SPRING3D);
    ISpr3DRec& r = *e->Inp<ISpr3DRec>();
    r.h = h;
    r.ncoil = 4;
    r.n1 = 12;
    r.n2 = 6;
    // The mesh is generated only after the inputs are set. Equal coil and point counts give
    // springs of different heights the same vertex order, so vertex k can be compared with vertex
    // k.
    e->GetDataGraphElem(true);
    return e;
  };
  TGraphicObject go(nullptr);
  auto e = spring("1");
  auto longer = spring("2.5");
  // A copy, because CorrectSpring overwrites the element's own vertices.
  const std::vector<TVector3> before = e->datelem->apnt.v;
  ASSERT_EQ(before.size(), longer->datelem->apnt.v.size());
  // factor 1 leaves the mesh as it is
  e->CorrectSpring(&go, 1);
  EXPECT_TRUE(SameVertices(e->datelem->apnt.v, before));
  // Release before the next stretch, so that 2.5 applies to the original heights.
  e->ReleaseSpring();
  // stretched by 2.5 the coils are those of a spring 2.5 long, the wire's section kept
  e->CorrectSpring(&go, 2.5);
  for (size_t k = 0; k < before.size(); ++k) {
    EXPECT_NEAR(e->datelem->apnt.v[k].z, longer->datelem->apnt.v[k].z, 1e-12) << k;
    // Only heights move: x must stay exactly as generated, not just close to it.
    EXPECT_EQ(e->datelem->apnt.v[k].x, before[k].x);
  }
  e->ReleaseSpring();
  EXPECT_TRUE(SameVertices(e->datelem->apnt.v, before));
  EXPECT_TRUE(e->hArray.empty());
  // a spring of one ring stretches without a step
  TGraphicElement one(nullptr);
  // With a single ring there are no intervals between rings, so a division by their number would
  // show up here as a value that is not finite.
  one.SetGrElementType(ge::SPRING3D);
  one.Inp<ISpr3DRec>()->ncoil = 1;
  one.Inp<ISpr3DRec>()->n1 = 1;
  one.GetDataGraphElem(true);
  one.CorrectSpring(&go, 3);
  for (const TVector3& v : one.datelem->apnt.v) EXPECT_TRUE(std::isfinite(v.z));
  one.ReleaseSpring();
}

}  // namespace
}  // namespace qw
