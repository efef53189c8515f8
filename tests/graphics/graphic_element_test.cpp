/*
 * Checks the life of a graphic element: choosing a kind, which creates the input record reached
 * through Inp, then copying, renaming, placing and regenerating it. Tests either edit the record's
 * texts and read them back, or run GetDataGraphElem and inspect the mesh in datelem; some fill
 * datelem by hand so that vertex and size queries can be tested without generation. Later tests
 * install child block classes in the shared graphics services, which have to be reset afterwards.
 * The last ones put images in a model's GOList, where an element of kind GO includes another image
 * by its zero-based index igo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/log_capture.h"
#include "../common/test_util.h"
#include "foundation/contours/continuum_list.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"

namespace qw {
namespace {

// an image that can be made on its own, whatever the graphic object adds
struct TestImage : TGraphicObject {
  using TGraphicObject::TGraphicObject;
  // The overrides leave their output arguments untouched, so a test must not read inertia or
  // bounds from this image.
  void CalcInertia(double&, TVector3&, TMatrix3&) override {}
  void CalcGabarites(TVector3&, TVector3&) override {}
  TVector3 GetNearestPoint(const TVector3& p) override { return p; }
  int32_t ElementCount() const override { return GEList.Count(); }
  void Draw() override {}
  void Refresh() override {}
};

// The plain pointer is taken before the element moves into GEList. The list owns the element from
// then on, and the pointer is good only while the element stays there.
TGraphicElement* AddElement(TGraphicObject& go, TQWCustomObject* model, int32_t kind) {
  auto e = std::make_unique<TGraphicElement>(model);
  e->SetGrElementType(kind);
  TGraphicElement* p = e.get();
  go.GEList.Add(std::move(e));
  return p;
}

// The order of calls matters to the tests on included images: the first image added to an empty
// model has index 0 in GOList, the second index 1, and igo refers to these numbers.
TestImage* AddImage(TQWCustomObject& model) {
  auto go = std::make_unique<TestImage>(&model);
  TestImage* p = go.get();
  model.GOList.Add(std::move(go));
  return p;
}

// a hand-made mesh of n vertices
void GiveMesh(TGraphicElement& e, const std::vector<TVector3>& v, TVector3 half = {0, 0, 0}) {
  e.datelem = std::make_unique<DsplRec>();
  // The vertex count is a field of its own and has to agree with the vector. The vector counts
  // from 0, while GetVertex and apnt(i) count from 1, so v[0] is vertex 1.
  e.datelem->npnt = static_cast<int32_t>(v.size());
  e.datelem->apnt.v = v;
  e.datelem->Gabarites = half;
}

void ExpectVec(const TVector3& a, const TVector3& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(GraphicElement, NewElement) {
  TGraphicElement e(nullptr);
  EXPECT_EQ(e.GetGrElementType(), ge::NONE);
  EXPECT_EQ(e.inpelem, nullptr);
  EXPECT_EQ(e.datelem, nullptr);
  EXPECT_EQ(e.Density, 7800.0);
  EXPECT_EQ(e.SurfaceWidth, 5.0);
  EXPECT_EQ(e.WireSection, 5.0);
  EXPECT_EQ(e.LineWidth, 1);
  EXPECT_EQ(e.Material.Name, "DefMaterial");
  EXPECT_EQ(e.DiffuseColor(), 0x6380A6);
  EXPECT_EQ(e.fGLVisibleSide, vsBoth);
  EXPECT_TRUE(e.fModified);
  EXPECT_TRUE(e.NewPosType);
  EXPECT_TRUE(e.lDepthTest);
  EXPECT_TRUE(e.CanCopy);
  EXPECT_FALSE(e.UniqueName);
  EXPECT_EQ(e.BasicElementType, etGE);
  // The axis numbers are 1, 1 and 2, not 1, 2 and 3, so a loop over the index would not describe
  // them.
  EXPECT_EQ(e.Gabarites[0].Axis, 1);
  EXPECT_EQ(e.Gabarites[1].Axis, 1);
  EXPECT_EQ(e.Gabarites[2].Axis, 2);
  for (const auto& g : e.Gabarites) EXPECT_EQ(g.Factor, 1.0);
  EXPECT_NE(e.ElementPosition, nullptr);
  EXPECT_FALSE(e.CanSaveEdges());
  EXPECT_EQ(e.GetVertexCount(), 0);
  // With no mesh to measure, the size falls back to 1, not 0. An empty included image differs: it
  // reports 0.
  EXPECT_EQ(e.GetMaxSize(), 1.0);
  EXPECT_EQ(e.GetGrObjectOwner(), nullptr);
  EXPECT_EQ(e.IndexOfSelfInGO(), -1);
}

TEST(GraphicElement, KindNames) {
  const char* names[] = {"POLYGON", "ELLIPSE",       "BAR",      "SPRING", "ELLIPSOID",
                         "CYLINDER", "PARAMETRICAL", "PROFILED", "ZPARAMETRICAL", "SPRING3D",
                         "LINK",    "PLATE",         "GO",       "ASC"};
  // The position in the array is the kind number, so the order of the names has to follow the ge
  // constants from 0. The two checks after the loop take the numbers just outside the range, which
  // give an empty name instead of an error.
  for (int32_t k = 0; k < ge::KindCount; ++k) EXPECT_EQ(GrElementKindName(k), names[k]);
  EXPECT_EQ(GrElementKindName(-1), "");
  EXPECT_EQ(GrElementKindName(14), "");
}

// the defaults of every kind, in a model of object size L
struct KindCase {
  int32_t kind;
  const char* half;   // 0.5 L
  const char* whole;  // L
  const char* fifth;  // 0.2 L
  const char* tenth;  // 0.1 L
};

// Compares a freshly chosen kind with its expected record and display settings. The caller passes
// the size-dependent texts already worked out and gives the element unusual settings beforehand,
// so a value found here was either set by the kind or deliberately left alone.
void CheckDefaults(TGraphicElement& e, const KindCase& c) {
  const TColor grey = 0x808080;
  const TColor standard = 0x6380A6;
  switch (c.kind) {
    case ge::POLYGON: {
      auto* r = e.Inp<IPolyRec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->PointCount, 0);
      EXPECT_EQ(r->Points.Count(), 0);
      EXPECT_EQ(r->FaceCount, 0);
      EXPECT_EQ(e.fGLVisibleSide, vsBoth);
      break;
    }
    case ge::ELLIPSE: {
      auto* r = e.Inp<IEllRec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->a, c.half);
      EXPECT_EQ(r->b, c.half);
      EXPECT_EQ(r->f1, 0.0);
      EXPECT_EQ(r->f2, 0.0);
      EXPECT_EQ(r->fill, 1);
      EXPECT_EQ(r->n, 40);
      EXPECT_EQ(e.DiffuseColor(), grey);
      EXPECT_EQ(e.SelectionPoints.size(), 5u);
      EXPECT_EQ(e.fGLVisibleSide, vsBoth);
      break;
    }
    case ge::BAR: {
      auto* r = e.Inp<IBarRec>();
      ASSERT_NE(r, nullptr);
      for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(r->box(i), c.half);
      EXPECT_EQ(r->discret, 0);
      EXPECT_EQ(e.fGLVisibleSide, vsFront);
      EXPECT_EQ(e.DiffuseColor(), standard);
      break;
    }
    case ge::SPRING: {
      auto* r = e.Inp<ISprRec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->h, c.whole);
      // The radius text stays 0.15 for each object size tried, while the height above follows the
      // size: at size 2 the height is 2 and the radius still 0.15.
      EXPECT_EQ(r->r, "0.15");
      EXPECT_EQ(r->n, 5);
      EXPECT_EQ(r->np, 25);
      EXPECT_EQ(e.DiffuseColor(), grey);
      // A spring counts as wired because of its kind, although its own flag is cleared. Code that
      // asks how to draw has to use GetWired, since fWired alone would say no.
      EXPECT_TRUE(e.GetWired());
      EXPECT_FALSE(e.fWired);
      EXPECT_EQ(e.LineWidth, 2);
      EXPECT_EQ(e.fGLVisibleSide, vsBack);  // left as it was
      break;
    }
    case ge::ELLIPSOID: {
      auto* r = e.Inp<IEldRec>();
      ASSERT_NE(r, nullptr);
      for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(r->abc(i), c.half);
      EXPECT_EQ(r->nm, 40);
      EXPECT_EQ(r->nl, 25);
      EXPECT_EQ(e.SelectionPoints.size(), 6u);
      EXPECT_EQ(e.fGLVisibleSide, vsFront);
      break;
    }
    case ge::CYLINDER: {
      auto* r = e.Inp<ICylRec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->h, c.whole);
      EXPECT_EQ(r->r1, c.fifth);
      EXPECT_EQ(r->r2, c.fifth);
      EXPECT_EQ(r->npc, 20);
      EXPECT_EQ(r->npl, 2);
      EXPECT_EQ(r->Closing, ccsNone);
      EXPECT_EQ(e.SelectionPoints.size(), 14u);
      EXPECT_EQ(e.fGLVisibleSide, vsFront);
      break;
    }
    case ge::PARAMETRICAL: {
      auto* r = e.Inp<IParRec>();
      ASSERT_NE(r, nullptr);
      for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(r->r(i), "");
      EXPECT_EQ(r->p1min, 0.0);
      EXPECT_EQ(r->p1max, 1.0);
      EXPECT_EQ(r->p2min, 0.0);
      EXPECT_EQ(r->p2max, 1.0);
      EXPECT_EQ(r->np1, 25);
      EXPECT_EQ(r->np2, 25);
      EXPECT_EQ(r->triangl, 0);
      EXPECT_FALSE(r->LidsAreP2const || r->ShowLid1 || r->ShowLid2 || r->ShowBottom);
      EXPECT_EQ(e.fGLVisibleSide, vsBoth);
      break;
    }
    case ge::PROFILED: {
      auto* r = e.Inp<IprfRec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->ProfileType, ptTube);
      EXPECT_EQ(r->AxisType, atLine);
      // The product covers the four scales in one check, each being 1 by default.
      EXPECT_EQ(r->ProfileScaleX * r->ProfileScaleY * r->AxisScaleX * r->AxisScaleY, 1.0);
      EXPECT_EQ(r->ProfileDiscret, 40);
      EXPECT_EQ(r->AxisDiscret, 10);
      EXPECT_TRUE(r->Lids);
      ASSERT_NE(r->Plot, nullptr);
      ASSERT_NE(r->AxisPlot, nullptr);
      EXPECT_EQ(r->Plot->Count(), 0);
      EXPECT_EQ(r->AxisPlot->Count(), 0);
      EXPECT_EQ(r->Curve, nullptr);
      EXPECT_FALSE(r->Reverse);
      EXPECT_EQ(e.fGLVisibleSide, vsBoth);
      break;
    }
    case ge::ZPARAMETRICAL: {
      auto* r = e.Inp<IZParRec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->fIndex, 0);
      EXPECT_EQ(r->fSubs, 0);
      EXPECT_FALSE(r->FunctionCalc);
      EXPECT_EQ(r->np1, 25);
      EXPECT_EQ(r->np2, 25);
      EXPECT_EQ(r->p1max, 1.0);
      EXPECT_EQ(e.fGLVisibleSide, vsBoth);
      break;
    }
    case ge::SPRING3D: {
      auto* r = e.Inp<ISpr3DRec>();
      ASSERT_NE(r, nullptr);
      // these texts do not follow the object size
      EXPECT_EQ(r->h, "1");
      EXPECT_EQ(r->r, "0.15");
      EXPECT_EQ(r->d, "0.04");
      EXPECT_EQ(r->ncoil, 5);
      EXPECT_EQ(r->n1, 20);
      EXPECT_EQ(r->n2, 10);
      EXPECT_TRUE(r->right);
      EXPECT_EQ(e.DiffuseColor(), grey);
      EXPECT_EQ(e.fGLVisibleSide, vsBack);
      break;
    }
    case ge::LINK: {
      auto* r = e.Inp<ILinkRec>();
      ASSERT_NE(r, nullptr);
      // Of the six texts only number 4 is filled, with the object size; the others are empty
      // texts, not zeros. The stream output names the index when a check in the loop fails.
      for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(r->Points[i], i == 4 ? c.whole : "") << i;
      EXPECT_EQ(r->Radius, c.tenth);
      EXPECT_EQ(r->GeWidth, c.tenth);
      EXPECT_EQ(r->LocationPlane, 1);
      EXPECT_EQ(e.fGLVisibleSide, vsFront);
      break;
    }
    case ge::PLATE: {
      auto* r = e.Inp<IPlateRec>();
      ASSERT_NE(r, nullptr);
      for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(r->Points[i], (i == 4 || i == 8) ? c.whole : "") << i;
      EXPECT_EQ(r->Radius, c.tenth);
      EXPECT_EQ(r->GeWidth, c.tenth);
      EXPECT_EQ(e.fGLVisibleSide, vsFront);
      break;
    }
    case ge::GO: {
      auto* r = e.Inp<IGORec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->igo, -1);
      EXPECT_EQ(e.fGLVisibleSide, vsBack);
      break;
    }
    case ge::ASC: {
      auto* r = e.Inp<IASCRec>();
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->PointCount, 0);
      EXPECT_EQ(r->FaceCount, 0);
      EXPECT_EQ(r->Smoothing, 45.0);
      // The two edge flags are separate: a new surface may compute its edges but is not asked to.
      // Reading a saved edge block later clears the first flag.
      EXPECT_TRUE(r->CanComputeEdges);
      EXPECT_FALSE(r->ComputeEdges);
      EXPECT_EQ(e.fGLVisibleSide, vsBoth);
      break;
    }
  }
  // The caller had switched wiring on and set the line width to 7, so these checks show that the
  // other kinds reset both. A spring is left out because it is wired by kind and has width 2.
  if (c.kind != ge::SPRING) {
    EXPECT_FALSE(e.GetWired());
    EXPECT_EQ(e.LineWidth, 1);
  }
  EXPECT_FALSE(e.fWired);
}

TEST(GraphicElement, KindDefaultsFollowTheObjectSize) {
  struct SizeCase {
    double L;
    const char *half, *whole, *fifth, *tenth;
  } sizes[] = {{1.0, "0.5", "1", "0.2", "0.1"}, {2.0, "1", "2", "0.4", "0.2"},
               {0.3, "0.15", "0.3", "0.06", "0.03"}};
  for (const SizeCase& s : sizes) {
    TQWMBSObject model(nullptr);
    // The size has to be in place before the kind is chosen, because that is when the default
    // texts are written. For size 2 the half becomes 1 and the fifth 0.4.
    model.fObjectSize = s.L;
    for (int32_t kind = 0; kind < ge::KindCount; ++kind) {
      SCOPED_TRACE(GrElementKindName(kind) + " L=" + std::to_string(s.L));
      TGraphicElement e(&model);
      e.fGLVisibleSide = vsBack;  // kinds that set no side keep this
      // Values no kind uses as defaults are set first, so that anything carried over from the
      // previous state shows up in the checks.
      e.SetWired(true);
      e.SetOwnWired(true);
      e.LineWidth = 7;
      e.SelectionPoints.assign(3, TVector3{1, 1, 1});
      e.SetGrElementType(kind);
      EXPECT_EQ(e.GetGrElementType(), kind);
      CheckDefaults(e, {kind, s.half, s.whole, s.fifth, s.tenth});
      // These three kinds bring their own selection points, 5, 6 and 14 of them, which replace the
      // three old entries. The other kinds have to leave the list empty.
      if (kind != ge::ELLIPSE && kind != ge::ELLIPSOID && kind != ge::CYLINDER) {
        EXPECT_TRUE(e.SelectionPoints.empty());
      }
    }
  }
}

TEST(GraphicElement, WithoutAModelTheSizeIsOne) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::BAR);
  // A null model is a valid owner: the size is then taken as 1, so the half is 0.5 and the fifth
  // 0.2.
  EXPECT_EQ(e.Inp<IBarRec>()->box(1), "0.5");
  e.SetGrElementType(ge::CYLINDER);
  EXPECT_EQ(e.Inp<ICylRec>()->r1, "0.2");
}

TEST(GraphicElement, ChoosingTheKindAgainKeepsParameters) {
  TQWMBSObject model(nullptr);
  model.fObjectSize = 2.0;
  TGraphicElement e(&model);
  e.SetGrElementType(ge::BAR);
  e.Inp<IBarRec>()->box(2) = "7*w";
  // An empty mesh serves as a marker. Choosing the same kind again must do nothing at all, so both
  // this mesh and the edited text have to survive it.
  e.datelem = std::make_unique<DsplRec>();
  e.SetGrElementType(ge::BAR);
  EXPECT_EQ(e.Inp<IBarRec>()->box(2), "7*w");
  EXPECT_NE(e.datelem, nullptr);
  // away and back: the defaults again, the mesh gone
  e.SetGrElementType(ge::ELLIPSE);
  EXPECT_EQ(e.datelem, nullptr);
  // Inp returns null when the record belongs to another kind, which makes it usable as a test of
  // the kind.
  EXPECT_EQ(e.Inp<IBarRec>(), nullptr);
  e.SetGrElementType(ge::BAR);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(e.Inp<IBarRec>()->box(i), "1");
  // no kind: no record
  e.SetGrElementType(ge::NONE);
  EXPECT_EQ(e.inpelem, nullptr);
}

TEST(GraphicElement, UnknownKindIsRefusedAndLosesNothing) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::ELLIPSE);
  e.Inp<IEllRec>()->a = "r";
  e.datelem = std::make_unique<DsplRec>();
  // 14 is the first number after the last kind. The refusal has to come before anything is freed:
  // after the exception the old kind, its edited record and its mesh are still there.
  for (int32_t bad : {14, -2, 1000}) {
    EXPECT_THROW(e.SetGrElementType(bad), EQWError);
    EXPECT_EQ(e.GetGrElementType(), ge::ELLIPSE);
    ASSERT_NE(e.Inp<IEllRec>(), nullptr);
    EXPECT_EQ(e.Inp<IEllRec>()->a, "r");
    EXPECT_NE(e.datelem, nullptr);
  }
}

// Builds a triangle whose texts contain the identifiers a and b, so that copying and renaming have
// something to work on. The second face has no indices, which makes copies deal with an empty face
// too.
void MakePolygon(TGraphicElement& e, TQWCustomObject* model) {
  e.SetGrElementType(ge::POLYGON);
  auto* r = e.Inp<IPolyRec>();
  const char* texts[3][3] = {{"0", "0", "0"}, {"a", "0", "0"}, {"0", "b", "a*b"}};
  for (auto& t : texts) {
    auto p = std::make_unique<TQW3DPoint>(model);
    // The element is made the parent of each point. A copy has to set this anew, otherwise its
    // points would still refer to the source element.
    p->SetParent(&e);
    // The two indices differ by one: fPoint counts coordinates from 0, whereas GetCoordExpression
    // counts them from 1.
    for (int32_t i = 1; i <= 3; ++i) p->fPoint.Set(static_cast<size_t>(i - 1), t[i - 1]);
    r->Points.Add(std::move(p));
  }
  r->PointCount = 3;
  r->FaceCount = 2;
  r->Faces.push_back({1, 3, {1, 2, 3}});
  r->Faces.push_back({0, 0, {}});
}

TEST(GraphicElement, CopyOfAPolygonIsIndependent) {
  TQWMBSObject model(nullptr);
  TGraphicElement src(&model), copy(&model);
  MakePolygon(src, &model);
  copy.ElAssign(&src, false);
  auto* s = src.Inp<IPolyRec>();
  auto* c = copy.Inp<IPolyRec>();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Points.Count(), 3);
  EXPECT_EQ(c->PointCount, 3);
  ASSERT_EQ(c->Faces.size(), 2u);
  EXPECT_EQ(c->FaceCount, 2);
  for (int32_t k = 0; k < 3; ++k) {
    // Different pointers with equal texts show that the points themselves were duplicated. The
    // copies also belong to the new element and keep the model as owner.
    EXPECT_NE(c->Points[k], s->Points[k]);
    EXPECT_EQ(c->Points[k]->GetParent(), &copy);
    EXPECT_EQ(c->Points[k]->GetElOwner(), &model);
    for (int32_t i = 1; i <= 3; ++i)
      EXPECT_EQ(c->Points[k]->GetCoordExpression(i), s->Points[k]->GetCoordExpression(i));
  }
  EXPECT_EQ(c->Faces[0].Indices, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(c->Faces[0].Flag, 1);
  EXPECT_TRUE(c->Faces[1].Indices.empty());
  // copying again replaces, it does not append
  copy.ElAssign(&src, false);
  EXPECT_EQ(copy.Inp<IPolyRec>()->Faces.size(), 2u);
  EXPECT_EQ(copy.Inp<IPolyRec>()->Points.Count(), 3);
  // The record is fetched again because the second copy may have replaced it, which would leave
  // the earlier pointer dangling.
  c = copy.Inp<IPolyRec>();
  // changing the source leaves the copy alone
  s->Points[1]->fPoint.Set(0, "changed");
  s->Faces[0].Indices[0] = 3;
  // Deleting from the source comes last and checks ownership: if the two lists shared their
  // points, the copy would lose one or hold a freed one.
  s->Points.Delete(2);
  EXPECT_EQ(c->Points[1]->GetCoordExpression(1), "a");
  EXPECT_EQ(c->Faces[0].Indices[0], 1);
  EXPECT_EQ(c->Points.Count(), 3);
}

// Each setting is first moved away from its default, so that equal values afterwards can only come
// from copying and default values only from leaving a setting out.
TEST(GraphicElement, CopyTakesTheDataButNotTheLocalFlags) {
  TGraphicElement src(nullptr), copy(nullptr);
  src.SetGrElementType(ge::CYLINDER);
  src.Inp<ICylRec>()->h = "H";
  src.Inp<ICylRec>()->Closing = ccsSegment;
  src.ElementPosition->ro1(3) = "4";
  // The last argument is opacity in percent, so 50 is expected as an alpha of 0.5 in the copy.
  src.SetMaterial(0x0000FF, 0, 0, 0, 20, 50);
  src.SolidType = stCaved;
  src.Density = 1000;
  src.SetOwnWired(true);
  src.fGLVisibleSide = vsBack;
  src.LineWidth = 3;
  src.CannotStretch = src.OnTop = true;
  src.SurfaceWidth = 2;
  src.WireSection = 3;
  src.Hide = true;
  src.PartName = "part";
  src.NegNormal = true;
  src.fContactMaterial = "rubber";
  src.fUseContactMaterial = true;
  src.FixedPosition = true;
  copy.ElAssign(&src, false);
  EXPECT_EQ(copy.GetGrElementType(), ge::CYLINDER);
  EXPECT_EQ(copy.Inp<ICylRec>()->h, "H");
  EXPECT_EQ(copy.Inp<ICylRec>()->Closing, ccsSegment);
  EXPECT_EQ(copy.ElementPosition->ro1(3), "4");
  EXPECT_EQ(copy.DiffuseColor(), 0x0000FF);
  EXPECT_EQ(copy.Material.Alpha, 0.5f);
  EXPECT_EQ(copy.Material.Shininess, 20);
  EXPECT_EQ(copy.SolidType, stCaved);
  EXPECT_EQ(copy.Density, 1000);
  EXPECT_TRUE(copy.fWired);
  EXPECT_EQ(copy.fGLVisibleSide, vsBack);
  EXPECT_EQ(copy.LineWidth, 3);
  EXPECT_TRUE(copy.CannotStretch && copy.OnTop);
  EXPECT_EQ(copy.SurfaceWidth, 2);
  EXPECT_EQ(copy.WireSection, 3);
  // Hiding, part name, reversed normal, contact material and fixed position stay with the source.
  // The copy keeps its own defaults for them, so a caller who wants them has to set them
  // separately.
  EXPECT_FALSE(copy.Hide);
  EXPECT_EQ(copy.PartName, "");
  EXPECT_FALSE(copy.NegNormal);
  EXPECT_EQ(copy.fContactMaterial, "");
  EXPECT_FALSE(copy.fUseContactMaterial);
  EXPECT_FALSE(copy.FixedPosition);
  // the copy's record is its own
  src.Inp<ICylRec>()->h = "other";
  EXPECT_EQ(copy.Inp<ICylRec>()->h, "H");
}

TEST(GraphicElement, CopyOfImportedSurfaceAndImage) {
  TGraphicElement src(nullptr), copy(nullptr);
  src.SetGrElementType(ge::ASC);
  auto* s = src.Inp<IASCRec>();
  s->Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s->PointCount = 3;
  s->Faces = {Vec3Integer{{1, 2, 3}}};
  s->FaceCount = 1;
  s->Smoothing = 30;
  // Both edge flags are set opposite to the defaults of a new surface; otherwise a copy that
  // ignored them would pass.
  s->CanComputeEdges = false;
  s->ComputeEdges = true;
  s->DisplayList = 5;
  copy.ElAssign(&src, false);
  auto* c = copy.Inp<IASCRec>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Points.size(), 3u);
  EXPECT_EQ(c->PointCount, 3);
  EXPECT_EQ(c->Faces, s->Faces);
  EXPECT_EQ(c->FaceCount, 1);
  EXPECT_EQ(c->Smoothing, 30);
  EXPECT_FALSE(c->CanComputeEdges);
  EXPECT_TRUE(c->ComputeEdges);
  EXPECT_EQ(c->DisplayList, 0u);  // lists belong to one GL context

  TGraphicElement g(nullptr), gc(nullptr);
  g.SetGrElementType(ge::GO);
  g.Inp<IGORec>()->igo = 4;
  gc.ElAssign(&g, false);
  EXPECT_EQ(gc.Inp<IGORec>()->igo, 4);
}

// The return value counts replaced identifiers, not changed texts. For the ellipse, a*2 gives one
// and a+a gives two, hence 3. For the polygon, the texts a and a*b give one each and a+a two,
// hence 4.
TEST(GraphicElement, ReplaceIdentCountsPerKind) {
  struct Case {
    int32_t kind;
    std::function<void(TGraphicElement&)> fill;
    int32_t count;  // replacements in the kind's own texts
    std::function<std::string(TGraphicElement&)> probe;
    const char* renamed;
  };
  TQWMBSObject model(nullptr);
  // The polygon's lambda captures the model by reference, so the model has to be declared before
  // the table and outlive it. A function name, as in the ZPARAMETRICAL case, is not renamed and
  // counts 0.
  const std::vector<Case> cases = {
      {ge::POLYGON, [&](TGraphicElement& e) { MakePolygon(e, &model); e.Inp<IPolyRec>()->Points[2]->fPoint.Set(1, "a+a"); },
       4, [](TGraphicElement& e) { return e.Inp<IPolyRec>()->Points[2]->GetCoordExpression(3); }, "z*b"},
      {ge::ELLIPSE, [](TGraphicElement& e) { e.Inp<IEllRec>()->a = "a*2"; e.Inp<IEllRec>()->b = "a+a"; },
       3, [](TGraphicElement& e) { return e.Inp<IEllRec>()->b; }, "z+z"},
      {ge::BAR, [](TGraphicElement& e) { e.Inp<IBarRec>()->box(3) = "a"; }, 1,
       [](TGraphicElement& e) { return e.Inp<IBarRec>()->box(3); }, "z"},
      {ge::SPRING, [](TGraphicElement& e) { e.Inp<ISprRec>()->h = "a"; e.Inp<ISprRec>()->r = "a/3"; }, 2,
       [](TGraphicElement& e) { return e.Inp<ISprRec>()->r; }, "z/3"},
      {ge::ELLIPSOID, [](TGraphicElement& e) { for (int i = 1; i <= 3; ++i) e.Inp<IEldRec>()->abc(i) = "a"; }, 3,
       [](TGraphicElement& e) { return e.Inp<IEldRec>()->abc(2); }, "z"},
      {ge::CYLINDER, [](TGraphicElement& e) { e.Inp<ICylRec>()->h = "a"; e.Inp<ICylRec>()->r2 = "sin(a)"; }, 2,
       [](TGraphicElement& e) { return e.Inp<ICylRec>()->r2; }, "sin(z)"},
      {ge::PARAMETRICAL, [](TGraphicElement& e) { e.Inp<IParRec>()->r(1) = "a*cos(p1)"; e.Inp<IParRec>()->r(3) = "a"; }, 2,
       [](TGraphicElement& e) { return e.Inp<IParRec>()->r(1); }, "z*cos(p1)"},
      {ge::PROFILED, [](TGraphicElement& e) { e.Inp<IprfRec>()->ParamProfile[1] = "a"; e.Inp<IprfRec>()->ParamAxis(2) = "a*p"; }, 2,
       [](TGraphicElement& e) { return e.Inp<IprfRec>()->ParamAxis(2); }, "z*p"},
      {ge::SPRING3D, [](TGraphicElement& e) { e.Inp<ISpr3DRec>()->d = "a"; e.Inp<ISpr3DRec>()->h = "2*a"; }, 2,
       [](TGraphicElement& e) { return e.Inp<ISpr3DRec>()->h; }, "2*z"},
      {ge::LINK, [](TGraphicElement& e) { e.Inp<ILinkRec>()->Points[0] = "a"; e.Inp<ILinkRec>()->GeWidth = "a"; e.Inp<ILinkRec>()->Radius = "a"; }, 3,
       [](TGraphicElement& e) { return e.Inp<ILinkRec>()->Radius; }, "z"},
      {ge::PLATE, [](TGraphicElement& e) { e.Inp<IPlateRec>()->Points[8] = "a"; e.Inp<IPlateRec>()->GeWidth = "a"; }, 2,
       [](TGraphicElement& e) { return e.Inp<IPlateRec>()->Points[8]; }, "z"},
      {ge::ZPARAMETRICAL, [](TGraphicElement& e) { e.Inp<IZParRec>()->FunctionName = "a"; }, 0,
       [](TGraphicElement& e) { return e.Inp<IZParRec>()->FunctionName; }, "a"},
      {ge::GO, [](TGraphicElement&) {}, 0, [](TGraphicElement&) { return std::string("-"); }, "-"},
      {ge::ASC, [](TGraphicElement&) {}, 0, [](TGraphicElement&) { return std::string("-"); }, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GrElementKindName(c.kind));
    TGraphicElement e(&model);
    e.SetGrElementType(c.kind);
    c.fill(e);
    e.ElementPosition->ro1(2) = "a";  // the position's texts count too
    // Searching for a capital A finds the lower-case a, so case is ignored. The added 1 is the
    // text put in the position above.
    EXPECT_EQ(e.ReplaceIdent("A", "z"), c.count + 1);
    EXPECT_EQ(c.probe(e), c.renamed);
    EXPECT_EQ(e.ElementPosition->ro1(2), "z");
    EXPECT_EQ(e.ReplaceIdent("a", "z"), 0);  // nothing left to rename
  }
  TGraphicElement none(&model);
  // An element without a kind has no record to search, yet the texts of its position are still
  // renamed, here an angle.
  none.ElementPosition->Angles(1) = "a";
  EXPECT_EQ(none.ReplaceIdent("a", "b"), 1);
}

TEST(GraphicElement, SetPositionKeepsTwelveDigits) {
  TGraphicElement e(nullptr);
  // A leftover in the second shift shows that SetPosition clears it. Otherwise the old 5 would be
  // added to the x just set.
  e.ElementPosition->ro2(1) = "5";
  const TVector3 p{1.23456789012, -2.5e-7, 1000.125};
  e.SetPosition(p);
  EXPECT_EQ(e.ElementPosition->ro1(1), "1.23456789012");
  EXPECT_EQ(e.ElementPosition->ro1(3), "1000.125");
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(e.ElementPosition->ro2(i), "");
  // The coordinates pass through texts, so reading them back within 1e-15 shows that twelve digits
  // lose nothing for these numbers. Both ways of asking for the position have to agree.
  ExpectVec(e.GetPosition(), p, 1e-15);
  ExpectVec(e.NewPosition(), p, 1e-15);
}

TEST(GraphicElement, FromGEToGoTurnsThenShifts) {
  TGraphicElement e(nullptr);
  e.ElementPosition->ro1(1) = "1";
  e.ElementPosition->ro1(2) = "2";
  e.ElementPosition->ro1(3) = "3";
  e.ElementPosition->Axes(1) = 3;
  e.ElementPosition->Angles(1) = "90";
  // The texts were written directly, so the position is evaluated before it is used. Angles are in
  // degrees: (1, 0, 0) turns to (0, 1, 0), and the shift (1, 2, 3) makes it (1, 3, 3).
  e.ElementPosition->Refresh();
  EXPECT_EQ(e.geAxesCount(), 1);
  // a quarter turn about z takes x to y
  ExpectVec(e.FromGEToGo({1, 0, 0}), {1, 3, 3});
  ExpectVec(e.FromGEToGo({0, 0, 2}), {1, 2, 5});
}

TEST(GraphicElement, SetMaterialConvertsColoursAndOpacity) {
  TGraphicElement e(nullptr);
  // Each colour has three different bytes and no two colours are alike, so exchanged channels or
  // exchanged arguments would show.
  e.SetMaterial(0x102030, 0x405060, 0x708090, 0xA0B0C0, 77, 100);
  EXPECT_EQ(GLColorToColor(e.Material.Diffuse), 0x102030);
  EXPECT_EQ(GLColorToColor(e.Material.Specular), 0x405060);
  EXPECT_EQ(GLColorToColor(e.Material.Emission), 0x708090);
  EXPECT_EQ(GLColorToColor(e.Material.Ambient), 0xA0B0C0);
  EXPECT_EQ(e.Material.Shininess, 77);
  EXPECT_EQ(e.Material.Alpha, 1.0f);  // 100 is opaque
  EXPECT_EQ(e.Material.Diffuse.a, 1.0f);
  e.SetMaterial(0, 0, 0, 0, 1, 25);
  EXPECT_FLOAT_EQ(e.Material.Alpha, 0.25f);
  // The opacity is stored twice, in the material and as the alpha of the diffuse colour, and the
  // two have to stay equal.
  EXPECT_FLOAT_EQ(e.Material.Diffuse.a, 0.25f);
}

TEST(GraphicElement, ModifiedAndEdgeFlags) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::BAR);
  // A bar reports itself as modified even right after the flag is cleared, so it is regenerated on
  // each request. Only the imported surface can be found unchanged.
  e.SetModified(false);
  EXPECT_TRUE(e.GetModified());  // only imported surfaces look at the position
  e.SetGrElementType(ge::ASC);
  e.SetModified(false);
  // Refreshing takes the present position as the one to compare with, so that the next question is
  // answered by later changes alone.
  e.ElementPosition->Refresh();
  EXPECT_FALSE(e.GetModified());
  e.ElementPosition->ro1(1) = "0.5";
  EXPECT_TRUE(e.GetModified());
  EXPECT_FALSE(e.GetModified());  // the change test took the new position

  e.FixedPosition = true;
  EXPECT_FALSE(e.GetCanDrag());
  // An empty list is enough here: CanSaveEdges looks at whether the list exists and whether the
  // surface computes its own edges, not at how many edges there are.
  e.gEdges = std::make_unique<TOOList<TReadWriteElement>>();
  EXPECT_FALSE(e.CanSaveEdges());  // edges an imported surface computes itself
  e.Inp<IASCRec>()->CanComputeEdges = false;
  EXPECT_TRUE(e.CanSaveEdges());
  e.SetGrElementType(ge::BAR);
  EXPECT_TRUE(e.CanSaveEdges());
}

TEST(GraphicElement, VertexScaledByObjectSize) {
  TQWMBSObject model(nullptr);
  model.fObjectSize = 2.0;
  TGraphicElement e(&model), free(nullptr);
  for (TGraphicElement* x : {&e, &free}) {
    x->SetGrElementType(ge::BAR);
    GiveMesh(*x, {{1, 2, 3}, {-1, 0, 0.5}}, {3, 4, 12});
  }
  EXPECT_EQ(e.GetVertexCount(), 2);
  ExpectVec(e.GetVertex(1), {2, 4, 6});
  ExpectVec(free.GetVertex(1), {1, 2, 3});
  // The size is the length of the Gabarites vector, sqrt(9 + 16 + 144) = 13. Unlike the vertices
  // it is not multiplied by the object size, which is 2 here.
  EXPECT_DOUBLE_EQ(e.GetMaxSize(), 13.0);
}

TEST(GraphicElement, RegenerationWithoutRecordRefreshesOnlyThePosition) {
  TGraphicElement e(nullptr);
  e.ElementPosition->ro1(3) = "2.5";
  GiveMesh(e, {{1, 1, 1}});
  // The address is kept so that the check can tell the same mesh from an equal one made anew.
  // Without a record there is nothing to generate from, and the existing mesh has to stay.
  DsplRec* mesh = e.datelem.get();
  e.GetDataGraphElem(true);
  EXPECT_EQ(e.zElement, 2.5);
  EXPECT_EQ(e.GetPosition().z, 2.5);
  EXPECT_EQ(e.datelem.get(), mesh);
  EXPECT_EQ(e.datelem->npnt, 1);
}

TEST(GraphicElement, OldRotationKeysAreExchanged) {
  TGraphicElement e(nullptr);
  // The flag marks angles stored in the old order. Regeneration exchanges the first and third
  // rotation and then sets the flag; the flag prevents a second exchange, which would put the old
  // order back.
  e.NewPosType = false;
  // read as x first, then z
  e.ElementPosition->Axes(1) = 1;
  e.ElementPosition->Angles(1) = "90";
  e.ElementPosition->Axes(3) = 3;
  e.ElementPosition->Angles(3) = "90";
  e.GetDataGraphElem(true);
  EXPECT_TRUE(e.NewPosType);
  EXPECT_EQ(e.ElementPosition->Axes(1), 3);
  EXPECT_EQ(e.ElementPosition->Axes(3), 1);
  // z then x about the turned axes: Rz(90) Rx(90)
  const double expected[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
  // The nine numbers are compared row by row. Row 1, (0, 0, 1), means that the element's z axis
  // ends up along x.
  const TMatrix3& R = e.GetOrientation();
  for (int32_t k = 0; k < 9; ++k) EXPECT_NEAR(R.m[k], expected[k], 1e-12) << k;
  // once converted, a second regeneration changes nothing
  e.GetDataGraphElem(true);
  EXPECT_EQ(e.ElementPosition->Axes(1), 3);
}

TEST(GraphicElement, ReadingStartsWithoutRotations) {
  TGraphicElement e(nullptr);
  // A rotation is set before reading, so the zeros expected afterwards show that reading clears
  // what was there. The cleared angles are the text 0, not an empty text.
  e.ElementPosition->Axes(2) = 2;
  e.ElementPosition->Angles(2) = "30";
  EXPECT_TRUE(e.ReadFromString("  name=wheel;\n"));
  EXPECT_EQ(e.GetName(), "wheel");
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(e.ElementPosition->Axes(i), 0);
    EXPECT_EQ(e.ElementPosition->Angles(i), "0");
  }
  // the reader is not kept once the block is read
  EXPECT_EQ(e.lReadPtr, nullptr);
}

TEST(GraphicElement, OwnerReachesPolygonPointsAndPosition) {
  TQWMBSObject model(nullptr);
  TGraphicElement e(nullptr);
  // The polygon is built with no model, so each point starts without an owner. Setting the
  // element's owner has to pass it on to the points and to the position as well.
  MakePolygon(e, nullptr);
  e.SetElOwner(&model);
  EXPECT_EQ(e.GetElOwner(), &model);
  EXPECT_EQ(e.ElementPosition->GetElOwner(), &model);
  for (TQW3DPoint* p : e.Inp<IPolyRec>()->Points) EXPECT_EQ(p->GetElOwner(), &model);
}

TEST(GraphicElement, SelectionPointsFollowThePlacement) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::ELLIPSE);
  e.ElementPosition->ro1(1) = "1";
  // The second pass guards against adding up: the points have to be placed from their unshifted
  // state each time. If the placed points were shifted again, the centre would come out at x = 2.
  for (int pass = 0; pass < 2; ++pass) {
    e.SetModified(true);
    e.GetDataGraphElem(true);
    // centre and the four ends of the semi-axes 0.5, shifted by x = 1
    const TVector3 expected[] = {{1, 0, 0}, {1.5, 0, 0}, {0.5, 0, 0}, {1, 0.5, 0}, {1, -0.5, 0}};
    ASSERT_EQ(e.SelectionPoints.size(), 5u);
    for (size_t k = 0; k < 5; ++k) ExpectVec(e.SelectionPoints[k], expected[k], 1e-12);
  }
}

TEST(GraphicElement, StoredPositionReplacesThePositionAfterGeneration) {
  // a link moves its frame onto its points for the run only
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::LINK);
  e.ElementPosition->ro1(3) = "7";
  e.ElementPosition->Refresh();
  e.GetDataGraphElem(true);
  // The stored position is handed back by the end of generation, leaving the store empty. Both the
  // text 7 and its evaluated value are checked, since either could be left over from the temporary
  // frame.
  EXPECT_EQ(e.StoreElementPosition, nullptr);
  EXPECT_EQ(e.ElementPosition->ro1(3), "7");
  EXPECT_EQ(e.GetPosition().z, 7.0);
  ASSERT_GT(e.GetVertexCount(), 0);
}

// regenerations of an imported surface of three points
struct AscRegeneration : ::testing::Test {
  TGraphicElement e{nullptr};
  // Points into the record owned by the element, so it is good only as long as the test does not
  // choose another kind.
  IASCRec* rec = nullptr;
  void SetUp() override {
    e.SetGrElementType(ge::ASC);
    rec = e.Inp<IASCRec>();
    rec->Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    rec->PointCount = 3;
  }
};

TEST_F(AscRegeneration, UnchangedSurfaceIsNotRebuilt) {
  e.GetDataGraphElem(true);
  ASSERT_NE(e.datelem, nullptr);
  // Generation clears the flag, and that is what lets the next call skip the work.
  EXPECT_FALSE(e.fModified);
  EXPECT_EQ(e.datelem->apnt(2).x, 1);
  // a change the element is not told of is not seen
  rec->Points[1].x = 5;
  e.GetDataGraphElem(true);
  EXPECT_EQ(e.datelem->apnt(2).x, 1);
  // a moved position rebuilds the mesh
  e.ElementPosition->ro1(2) = "1";
  // The new position text is noticed without SetModified, because this kind compares its position.
  // The rebuild also picks up the earlier edit: x becomes 5 and the shift makes y 1.
  e.GetDataGraphElem(true);
  EXPECT_EQ(e.datelem->apnt(2).x, 5);
  EXPECT_EQ(e.datelem->apnt(2).y, 1);
}

TEST_F(AscRegeneration, MeshWithoutFacesGetsOneFaceOfAllVertices) {
  e.GetDataGraphElem(true);
  ASSERT_NE(e.datelem, nullptr);
  ASSERT_EQ(e.datelem->npoly, 1);
  const DpolyRec& f = e.datelem->apoly(1);
  EXPECT_EQ(f.seite, 0);
  EXPECT_EQ(f.d_npntp, 3);
  EXPECT_EQ(f.d_apntp.v, (std::vector<int32_t>{1, 2, 3}));
}

// child blocks of the CAD code, as its services give them
struct ChildBlock : TReadWriteElement {
  using TReadWriteElement::TReadWriteElement;
  bool ReadParameter(const std::string&, const std::string&, int32_t&) override { return true; }
  // Tells the blocks apart: 1 is a face, 2 an edge, and 3 an edge whose point calculation throws.
  int kind = 0;
};

struct ChildServices : ::testing::Test {
  int computed = 0;
  void SetUp() override {
    // This is a reference to services shared by all elements, so the changes reach beyond this
    // fixture. They have to be made before a test creates its elements, which take their keywords
    // from the services.
    TGraphicsServices& s = GraphicsServices();
    s.FaceClass = [](TReadWriteElement* o) { auto c = std::make_unique<ChildBlock>(o); c->kind = 1; return std::unique_ptr<TReadWriteElement>(std::move(c)); };
    s.EdgeClass = [](TReadWriteElement* o) { auto c = std::make_unique<ChildBlock>(o); c->kind = 2; return std::unique_ptr<TReadWriteElement>(std::move(c)); };
    s.ComputeEdgePoints = [this](TReadWriteElement& e, double) {
      // Counted before the throw, so a failing edge is included in the number of attempts.
      ++computed;
      if (static_cast<ChildBlock&>(e).kind == 3) throw EQWError("bad curve");
    };
    s.EdgeHasParameters = [](const TReadWriteElement&) { return true; };
    s.CopyEdge = [](const TReadWriteElement& e) {
      auto c = std::make_unique<ChildBlock>(nullptr);
      c->kind = static_cast<const ChildBlock&>(e).kind;
      return std::unique_ptr<TReadWriteElement>(std::move(c));
    };
  }
  // Needed after each test: one of the functions captures this fixture and would refer to a
  // destroyed object, and later tests expect no child classes.
  void TearDown() override { graphics::ResetServices(); }

  // Plays the part of the reader: looks the keyword up in ClassList, which counts from 1, has the
  // factory make the child and offers it to the element. An unknown keyword gives null, which the
  // callers check for.
  static TReadWriteElement* Make(TGraphicElement& e, const std::string& keyword) {
    for (int32_t i = 1; i <= e.ClassList.Count(); ++i)
      if (e.ClassList[i].Keyword == keyword) {
        std::unique_ptr<TReadWriteElement> child = e.ClassList[i].Factory(&e);
        TReadWriteElement* r = e.AddClassVariable(child);
        EXPECT_EQ(child, nullptr);  // adopted
        return r;
      }
    return nullptr;
  }
};

TEST_F(ChildServices, ChildrenAreFiledByTheirKeyword) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::ASC);
  ASSERT_NE(Make(e, "face"), nullptr);
  ASSERT_NE(e.Faces, nullptr);
  EXPECT_EQ(e.Faces->Count(), 1);
  EXPECT_EQ(e.gEdges, nullptr);
  EXPECT_TRUE(e.Inp<IASCRec>()->CanComputeEdges);
  ASSERT_NE(Make(e, "edge"), nullptr);
  ASSERT_NE(e.gEdges, nullptr);
  EXPECT_EQ(e.gEdges->Count(), 1);
  // The first edge block switches off computing edges for the surface, since edges that were given
  // must not be replaced. A face block leaves the flag alone, as checked above.
  EXPECT_FALSE(e.Inp<IASCRec>()->CanComputeEdges);
  EXPECT_TRUE(e.CanSaveEdges());
  // a copy takes the saved edges, not the faces
  TGraphicElement copy(nullptr);
  copy.ElAssign(&e, false);
  ASSERT_NE(copy.gEdges, nullptr);
  EXPECT_EQ(copy.gEdges->Count(), 1);
  EXPECT_TRUE(copy.Faces == nullptr || copy.Faces->Count() == 0);
  // a new kind frees the children and keeps the lists
  e.SetGrElementType(ge::BAR);
  ASSERT_NE(e.Faces, nullptr);
  EXPECT_EQ(e.Faces->Count(), 0);
  EXPECT_EQ(e.gEdges->Count(), 0);
}

TEST_F(ChildServices, EdgeErrorsAreSwallowed) {
  TGraphicElement e(nullptr);
  e.gEdges = std::make_unique<TOOList<TReadWriteElement>>();
  // The failing edge stands between two good ones, so that the count can show whether the loop
  // goes on after the error.
  for (int kind : {2, 3, 2}) {
    auto c = std::make_unique<ChildBlock>(nullptr);
    c->kind = kind;
    e.gEdges->Add(std::unique_ptr<TReadWriteElement>(std::move(c)));
  }
  // The element has no kind and so no record, yet the points of its edges are still computed.
  e.GetDataGraphElem(false);
  EXPECT_EQ(computed, 3);  // the failing edge does not stop the next
}

TEST_F(ChildServices, KeywordsFollowTheServicesInstalled) {
  auto keywords = [](TGraphicElement& e) {
    std::string k;
    for (int32_t i = 1; i <= e.ClassList.Count(); ++i)
      if (e.ClassList[i].Keyword == "face" || e.ClassList[i].Keyword == "edge") k += e.ClassList[i].Keyword + ";";
    return k;
  };
  TGraphicElement both(nullptr), again(nullptr);
  EXPECT_EQ(keywords(both), "face;edge;");
  // A second element gives the same list, so the keywords are neither lost nor registered twice
  // when more elements are made.
  EXPECT_EQ(keywords(again), "face;edge;");
  // without the edges' class an element made then reads faces only
  const TReadWriteElementFactory edges = GraphicsServices().EdgeClass;
  GraphicsServices().EdgeClass = nullptr;
  TGraphicElement faces(nullptr);
  EXPECT_EQ(keywords(faces), "face;");
  GraphicsServices().EdgeClass = edges;
  TGraphicElement later(nullptr);
  EXPECT_EQ(keywords(later), "face;edge;");
  later.SetGrElementType(ge::ASC);
  // Listing the keyword is not enough: the block also has to be filed among the edges after the
  // class was taken away and put back.
  ASSERT_NE(Make(later, "edge"), nullptr);
  ASSERT_NE(later.gEdges, nullptr);
  EXPECT_EQ(later.gEdges->Count(), 1);
}

TEST(GraphicElementChildren, UnknownWithoutTheCadCode) {
  TGraphicElement e(nullptr);
  // Relies on the default services having no face or edge class, so a fixture that failed to reset
  // them would make this test fail.
  for (int32_t i = 1; i <= e.ClassList.Count(); ++i) {
    EXPECT_NE(e.ClassList[i].Keyword, "face");
    EXPECT_NE(e.ClassList[i].Keyword, "edge");
  }
}

TEST(GraphicElementImages, ElementFindsItsImage) {
  TQWMBSObject model(nullptr);
  TestImage* a = AddImage(model);
  TestImage* b = AddImage(model);
  AddElement(*a, &model, ge::BAR);
  TGraphicElement* e = AddElement(*b, &model, ge::BAR);
  TGraphicElement* f = AddElement(*b, &model, ge::BAR);
  EXPECT_EQ(f->GetGrObjectOwner(), b);
  EXPECT_EQ(f->IndexOfSelfInGO(), 1);
  EXPECT_EQ(e->IndexOfSelfInGO(), 0);
  TGraphicElement loose(&model);
  // The owner is set by hand, but the element is not in that image's list. The owner is still
  // reported, while the index is -1, so having an owner does not promise a valid index.
  loose.FGrObjectOwner = a;
  EXPECT_EQ(loose.GetGrObjectOwner(), a);
  EXPECT_EQ(loose.IndexOfSelfInGO(), -1);
}

TEST(GraphicElementImages, IncludedImageIsWalkedThrough) {
  TQWMBSObject model(nullptr);
  model.fObjectSize = 2.0;
  TestImage* shown = AddImage(model);
  TestImage* part = AddImage(model);
  TGraphicElement* p1 = AddElement(*part, &model, ge::BAR);
  GiveMesh(*p1, {{1, 0, 0}, {0, 1, 0}}, {0, 3, 4});
  p1->SetMaterial(0x00FF00, 0, 0, 0, 10, 100);
  TGraphicElement* hidden = AddElement(*part, &model, ge::BAR);
  GiveMesh(*hidden, std::vector<TVector3>(100, TVector3{9, 9, 9}));
  hidden->Hide = true;  // large hidden elements do not count
  TGraphicElement* p2 = AddElement(*part, &model, ge::BAR);
  GiveMesh(*p2, {{0, 0, 1}}, {0, 0, 1});

  TGraphicElement* g = AddElement(*shown, &model, ge::GO);
  // Index 1 is the second image added. The including element has no mesh of its own here; its
  // vertices, size and colour come from that image.
  g->Inp<IGORec>()->igo = 1;
  g->SetPosition({10, 0, 0});
  // Two vertices of the first bar and one of the last make 3; numbering runs on across the
  // elements and passes over the hidden one.
  EXPECT_EQ(g->GetVertexCount(), 3);
  // vertices of the part (scaled by the object size), placed by the element
  ExpectVec(g->GetVertex(1), {12, 0, 0});
  ExpectVec(g->GetVertex(3), {10, 0, 2});
  // A number past the end gives zeros, without the shift of 10 that a real vertex would get.
  ExpectVec(g->GetVertex(4), {0, 0, 0});
  // The larger of the two visible sizes counts: (0, 3, 4) has length 5, (0, 0, 1) only 1.
  EXPECT_DOUBLE_EQ(g->GetMaxSize(), 5.0);
  EXPECT_EQ(g->DiffuseColor(), 0x00FF00);

  // a reference outside the list is empty
  for (int32_t igo : {-1, 2, 99}) {
    g->Inp<IGORec>()->igo = igo;
    EXPECT_EQ(g->GetVertexCount(), 0);
    ExpectVec(g->GetVertex(1), {0, 0, 0});
    EXPECT_EQ(g->GetMaxSize(), 1.0);
  }
  // without a model there is nothing to include
  TGraphicElement free(nullptr);
  free.SetGrElementType(ge::GO);
  free.Inp<IGORec>()->igo = 0;
  EXPECT_EQ(free.GetVertexCount(), 0);
  EXPECT_EQ(free.GetMaxSize(), 1.0);
  // an empty image has size 0
  AddImage(model);
  g->Inp<IGORec>()->igo = 2;
  // An included image that exists but holds no elements has size 0, whereas a reference that leads
  // nowhere gives 1. The colour falls back to the element's own default.
  EXPECT_EQ(g->GetMaxSize(), 0.0);
  EXPECT_EQ(g->DiffuseColor(), 0x6380A6);
}

TEST(GraphicElementImages, ReferenceCycleIsEmptyAndReportedOnce) {
  // The report's wording is searched for below, so the message texts are loaded first and the test
  // stops here if that fails.
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  test::LogCapture log;
  TQWMBSObject model(nullptr);
  TestImage* a = AddImage(model);
  TestImage* b = AddImage(model);
  a->SetName("wheel");
  b->SetName("hub");
  TGraphicElement* ab = AddElement(*a, &model, ge::GO);
  ab->Inp<IGORec>()->igo = 1;
  TGraphicElement* ba = AddElement(*b, &model, ge::GO);
  ba->Inp<IGORec>()->igo = 0;
  TGraphicElement* bar = AddElement(*b, &model, ge::BAR);
  GiveMesh(*bar, {{1, 1, 1}}, {1, 0, 0});
  // A second kind of cycle: the image includes itself directly, beside the longer way round
  // through the other image.
  TGraphicElement* self = AddElement(*a, &model, ge::GO);
  self->Inp<IGORec>()->igo = 0;

  // Counts the reports and then empties the log, so each call covers just the query made since the
  // last one. Leaving out a call would add its reports to the next count.
  auto reports = [&] {
    int n = 0;
    for (const auto& l : log.lines)
      if (l.find("includes itself") != std::string::npos) ++n;
    log.lines.clear();
    return n;
  };
  // each walk ends, counts the cycle as empty and reports it once
  EXPECT_EQ(ab->GetVertexCount(), 1);
  EXPECT_EQ(reports(), 1);
  EXPECT_DOUBLE_EQ(ab->GetMaxSize(), 1.0);
  EXPECT_EQ(reports(), 1);
  ExpectVec(ab->GetVertex(1), {1, 1, 1});
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(ab->DiffuseColor(), 0x6380A6);
  EXPECT_EQ(reports(), 1);
  // The walk goes from the first image through its other element to the second image and finds the
  // bar there. That single vertex is the whole count, because the ways back into the cycle add
  // nothing.
  EXPECT_EQ(self->GetVertexCount(), 1);
  EXPECT_EQ(reports(), 1);
  // the guard is left clean: a walk without a cycle reports nothing
  EXPECT_EQ(bar->GetVertexCount(), 1);
  EXPECT_EQ(reports(), 0);
}

}  // namespace
}  // namespace qw
