// Mass properties and mesh queries of elements whose meshes come from their
// generators: the default bar's figures, and round shapes that approach their
// closed forms as the mesh is refined.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "graphics/graphic_element.h"
#include "tests/graphics/mesh_oracles.h"
#include "test_models.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

using Mass = test::ElementMass;
using test::Weigh;

// Returns an element that has its kind but no requested mesh yet. Tests change the inputs first
// and then call GetDataGraphElem(true), since the mesh is built from the inputs as they stand at
// that call.
std::unique_ptr<TGraphicElement> Generated(int32_t kind, TQWCustomObject* model = nullptr) {
  auto e = std::make_unique<TGraphicElement>(model);
  e->SetGrElementType(kind);
  return e;
}

TEST(GeneratedMass, DefaultBar) {
  auto e = Generated(ge::BAR);
  e->GetDataGraphElem(true);
  ASSERT_TRUE(e->datelem);
  EXPECT_TRUE(e->IsClosed());
  EXPECT_TRUE(e->IsConvex());
  const Mass solid = Weigh(*e);
  // A cube of side 0.5 at density 7800: 0.125 * 7800 = 975.
  EXPECT_NEAR(solid.m, 975, 1e-9);
  const TVector3 c = e->GetGECenter();
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(solid.S(i), 975 * c(i), 1e-9) << i;
  e->SolidType = stCaved;
  // Six faces of 0.25 square metres, 5 mm thick: 1.5 * 0.005 * 7800 = 58.5.
  EXPECT_NEAR(Weigh(*e).m, 58.5, 1e-9);
}

TEST(GeneratedMass, BarOfAModelWithObjectSizeTwo) {
  auto model = test::NewModel(2);
  auto e = Generated(ge::BAR, model.get());
  e->GetDataGraphElem(true);
  ASSERT_TRUE(e->datelem);
  // box texts "1": a cube of 1 m stored in units of 2
  EXPECT_NEAR(Weigh(*e).m, 7800, 1e-9);
  e->SolidType = stCaved;
  EXPECT_NEAR(Weigh(*e).m, 6 * 0.005 * 7800, 1e-9);
}

TEST(GeneratedMass, FullCylinderApproachesTheRoundCylinder) {
  // the default cylinder: h 1, radius 0.2, closed by its two caps
  const double r = 0.2, h = 1;
  const double mSolid = 7800 * kPi * r * r * h;
  // Side and both caps, about 58.8 kg; the solid weighs about 980.2 kg.
  const double mShell = 0.005 * 7800 * (2 * kPi * r * h + 2 * kPi * r * r);
  double lastSolid = 1, lastShell = 1;
  for (int32_t n : {20, 40, 80}) {
    SCOPED_TRACE(n);
    auto e = Generated(ge::CYLINDER);
    e->Inp<ICylRec>()->npc = n;
    e->GetDataGraphElem(true);
    ASSERT_TRUE(e->datelem);
    EXPECT_TRUE(e->IsClosed());
    const Mass solid = Weigh(*e);
    const double errSolid = std::fabs(solid.m - mSolid) / mSolid;
    EXPECT_LT(errSolid, 10.0 / (n * n));
    // Doubling n should cut the error of an inscribed polygon to about a quarter; asking for less
    // than a third leaves room for higher-order terms. The starting value 1 makes the first round
    // a loose check.
    EXPECT_LT(errSolid, lastSolid / 3);
    EXPECT_NEAR(solid.S.z / solid.m, h / 2, 1e-9);
    // The axis of the cylinder is the z axis, so no offset term enters: r * r / 2 = 0.02, with a
    // tolerance of 0.001 at n = 20.
    EXPECT_NEAR(solid.J(3, 3) / solid.m, r * r / 2, r * r * 10.0 / (n * n));
    e->SolidType = stCaved;
    const double errShell = std::fabs(Weigh(*e).m - mShell) / mShell;
    EXPECT_LT(errShell, 10.0 / (n * n));
    EXPECT_LT(errShell, lastShell / 3);
    lastSolid = errSolid;
    lastShell = errShell;
  }
}

TEST(GeneratedMass, QuarterShellIsOpenAndWeighsAQuarterOfTheSide) {
  const double r = 0.2, h = 1;
  auto e = Generated(ge::CYLINDER);
  // The sweep ends at 90 degrees; this and npc must be set before the mesh is generated.
  e->Inp<ICylRec>()->f2 = 90;
  e->Inp<ICylRec>()->npc = 60;
  e->GetDataGraphElem(true);
  ASSERT_TRUE(e->datelem);
  EXPECT_FALSE(e->IsClosed());
  e->SolidType = stCaved;
  const Mass shell = Weigh(*e);
  // A quarter of the circumference times the height, without caps: 39 * 0.314 * 1, about 12.25 kg.
  const double m = 0.005 * 7800 * kPi / 2 * r * h;
  EXPECT_NEAR(shell.m, m, m * 1e-3);
  // every point of the side lies at r from the axis
  EXPECT_NEAR(shell.J(3, 3) / shell.m, r * r, r * r * 1e-3);
}

TEST(GeneratedMass, EllipsoidOfEqualAxesApproachesTheSphere) {
  const double r = 0.5;
  double lastSolid = 1, lastShell = 1;
  // Both point counts grow together, 20 by 12 up to 80 by 48, so that neither direction limits the
  // accuracy. The mass bound shrinks with them: 0.05, 0.0125, 0.003125.
  for (int32_t k : {1, 2, 4}) {
    auto e = Generated(ge::ELLIPSOID);
    e->Inp<IEldRec>()->nm = 20 * k;
    e->Inp<IEldRec>()->nl = 12 * k;
    e->GetDataGraphElem(true);
    ASSERT_TRUE(e->datelem);
    const Mass solid = Weigh(*e);
    const double ms = 7800 * 4 * kPi * r * r * r / 3;
    const double errSolid = std::fabs(solid.m - ms) / ms;
    EXPECT_LT(errSolid, 0.05 / (k * k)) << k;
    EXPECT_LT(errSolid, lastSolid / 3) << k;
    // Inertia is taken about the origin, so 0.4 * r * r = 0.1 also requires the sphere to be
    // centred there.
    EXPECT_NEAR(solid.J(1, 1) / solid.m, 0.4 * r * r, 0.4 * r * r * 0.1 / (k * k)) << k;
    e->SolidType = stCaved;
    const Mass shell = Weigh(*e);
    const double mc = 0.005 * 7800 * 4 * kPi * r * r;
    const double errShell = std::fabs(shell.m - mc) / mc;
    EXPECT_LT(errShell, 0.05 / (k * k)) << k;
    EXPECT_LT(errShell, lastShell / 3) << k;
    lastSolid = errSolid;
    lastShell = errShell;
  }
}

}  // namespace
}  // namespace qw
