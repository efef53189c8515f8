// Mass of elements that include another image of the model: the included
// image is weighed whole, turned and moved by the element's position; an
// image that includes itself adds its own solids once.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "../common/log_capture.h"
#include "graphics/graphic_element.h"
#include "tests/graphics/mesh_oracles.h"
#include "graphics/graphic_object.h"
#include "hand_meshes.h"
#include "test_models.h"

namespace qw {
namespace {

using test::BoxMesh;
using test::MeshElement;

using Mass = test::ElementMass;
using test::Weigh;

// a solid box [lo, hi] of density rho about the origin, by integrating
// x^p y^q z^r over the box axis by axis
Mass BoxOracle(const TVector3& lo, const TVector3& hi, double rho) {
  auto I = [&](int c, int e) {
    return (std::pow(hi(c), e + 1) - std::pow(lo(c), e + 1)) / (e + 1);
  };
  auto M = [&](int p, int q, int r) { return rho * I(1, p) * I(2, q) * I(3, r); };
  Mass b;
  b.m = M(0, 0, 0);
  b.S = {M(1, 0, 0), M(0, 1, 0), M(0, 0, 1)};
  b.J = {{M(0, 2, 0) + M(0, 0, 2), -M(1, 1, 0), -M(1, 0, 1),  //
          -M(1, 1, 0), M(0, 0, 2) + M(2, 0, 0), -M(0, 1, 1),  //
          -M(1, 0, 1), -M(0, 1, 1), M(2, 0, 0) + M(0, 2, 0)}};
  return b;
}

struct ImageModel {
  std::shared_ptr<TQWCustomObject> model = test::NewModel(1);
  TGraphicObject* Add() {
    return static_cast<TGraphicObject*>(
        test::AddImage(*model, std::make_unique<TGraphicObject>(model.get())));
  }
  TGraphicElement* AddBox(TGraphicObject& go, const TVector3& lo, const TVector3& hi, double rho) {
    auto e = MeshElement(ge::POLYGON, BoxMesh(lo, hi), model.get());
    e->Density = rho;
    TGraphicElement* p = e.get();
    go.GEList.Add(std::move(e));
    return p;
  }
  TGraphicElement* AddInclusion(TGraphicObject& go, int32_t igo) {
    auto e = std::make_unique<TGraphicElement>(model.get());
    e->fGrElementType = ge::GO;
    auto rec = std::make_unique<IGORec>();
    rec->igo = igo;
    e->inpelem = std::move(rec);
    TGraphicElement* p = e.get();
    go.GEList.Add(std::move(e));
    return p;
  }
};

TEST(IncludedImageMass, IsTurnedAndMovedByTheElementsPosition) {
  ImageModel im;
  TGraphicObject* inner = im.Add();
  TGraphicObject* outer = im.Add();
  // mass 10 with centre (1, 0, 0): a 2 x 1 x 0.5 box of density 10
  im.AddBox(*inner, {0, -0.5, -0.25}, {2, 0.5, 0.25}, 10);
  TGraphicElement* ref = im.AddInclusion(*outer, 0);
  ref->ElementPosition->Axes(1) = 3;
  ref->ElementPosition->Angles(1) = "90";
  ref->ElementPosition->ro1.s = {"0", "2", "0"};
  ref->ElementPosition->Refresh();
  ASSERT_EQ(ref->ReferencedObject(), inner);

  const Mass got = Weigh(*ref);
  EXPECT_NEAR(got.m, 10, 1e-12);
  EXPECT_NEAR(got.S.x, 0, 1e-12);
  EXPECT_NEAR(got.S.y, 30, 1e-12);
  EXPECT_NEAR(got.S.z, 0, 1e-12);
  // turned by 90 degrees about z and moved by (0, 2, 0) the box is
  // [-0.5, 0.5] x [2, 4] x [-0.25, 0.25]
  const Mass want = BoxOracle({-0.5, 2, -0.25}, {0.5, 4, 0.25}, 10);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(got.J(i, j), want.J(i, j), 1e-11) << i << j;
}

TEST(IncludedImageMass, AddsToWhatTheCallerHolds) {
  ImageModel im;
  TGraphicObject* inner = im.Add();
  TGraphicObject* outer = im.Add();
  im.AddBox(*inner, {0, 0, 0}, {1, 1, 1}, 2);
  TGraphicElement* ref = im.AddInclusion(*outer, 0);
  double m = 1;
  TVector3 S{1, 0, 0};
  TMatrix3 J{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  ref->AddInertia(m, S, J);
  EXPECT_NEAR(m, 3, 1e-12);
  EXPECT_NEAR(S.x, 2, 1e-12);
  EXPECT_NEAR(J(1, 1), 1 + 2 * 2.0 / 3, 1e-12);
  EXPECT_NEAR(J(1, 2), -0.5, 1e-12);
}

TEST(IncludedImageMass, WithoutValidReferenceWeighsNothing) {
  ImageModel im;
  TGraphicObject* only = im.Add();
  im.AddBox(*only, {0, 0, 0}, {1, 1, 1}, 10);
  for (int32_t igo : {-1, 1, 7}) {
    TGraphicElement* ref = im.AddInclusion(*only, igo);
    const Mass got = Weigh(*ref);
    EXPECT_EQ(got.m, 0) << igo;
    EXPECT_EQ(got.J(1, 1), 0) << igo;
  }
  TGraphicElement free(nullptr);
  free.fGrElementType = ge::GO;
  EXPECT_EQ(Weigh(free).m, 0);
}

TEST(IncludedImageMass, ACycleOfInclusionsCountsEachSolidOnce) {
  ImageModel im;
  TGraphicObject* a = im.Add();
  TGraphicObject* b = im.Add();
  im.AddBox(*a, {0, 0, 0}, {1, 1, 1}, 10);
  im.AddInclusion(*a, 1);  // a includes b,
  im.AddBox(*b, {0, 0, 2}, {1, 1, 3}, 20);
  TGraphicElement* back = im.AddInclusion(*b, 0);  // and b includes a again
  ASSERT_EQ(back->ReferencedObject(), a);
  test::LogCapture log;
  double m = 0;
  TVector3 c{0, 0, 0};
  TMatrix3 J{};
  a->CalcInertia(m, c, J);
  EXPECT_NEAR(m, 30, 1e-12);
  EXPECT_NEAR(c.z, (10 * 0.5 + 20 * 2.5) / 30, 1e-12);
  EXPECT_EQ(log.lines.size(), 1u);  // the cycle is told once
}

TEST(IncludedImageMass, AnImageThatIncludesItselfCountsItsSolidsOnce) {
  ImageModel im;
  TGraphicObject* a = im.Add();
  im.AddBox(*a, {0, 0, 0}, {1, 2, 1}, 5);
  im.AddInclusion(*a, 0);
  test::LogCapture log;
  double m = 0;
  TVector3 c{0, 0, 0};
  TMatrix3 J{};
  a->CalcInertia(m, c, J);
  EXPECT_NEAR(m, 10, 1e-12);
  EXPECT_NEAR(c.y, 1, 1e-12);
  EXPECT_EQ(log.lines.size(), 1u);
  // a second weighing tells it again: each walk is a new one
  a->CalcInertia(m, c, J);
  EXPECT_NEAR(m, 10, 1e-12);
  EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace qw
