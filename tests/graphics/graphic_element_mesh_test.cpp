/*
 * Sets up single elements without a model, lets GetDataGraphElem(true) turn the kind's input
 * record into the mesh held in datelem, and compares the result with counts, flags and normals
 * worked out by hand. Polygons get their points and faces from the test, while the other kinds run
 * on the defaults that SetGrElementType puts in the record.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/graphic_element.h"
#include "model/bodies/points.h"

namespace qw {
namespace {

void AddPoint(IPolyRec& r, const char* x, const char* y, const char* z) {
  auto p = std::make_unique<TQW3DPoint>(nullptr);
  p->SetCoordExpression(1, x);
  p->SetCoordExpression(2, y);
  p->SetCoordExpression(3, z);
  r.Points.Add(std::move(p));
  // PointCount is a field beside the list, so it is brought level after each point added.
  r.PointCount = r.Points.Count();
}

TEST(ElementMesh, PolygonFacesAreCopiedWithTheirFlags) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::POLYGON);
  IPolyRec& r = *e.Inp<IPolyRec>();
  AddPoint(r, "0", "0", "0");
  AddPoint(r, "1", "0", "0");
  // The text 2/2 has to be evaluated as an expression; vertex 3 is then expected at y = 1.
  AddPoint(r, "1", "2/2", "0");
  AddPoint(r, "0", "1", "0");
  // Indices count from 1. Face 1-2-3-4 runs counter-clockwise seen from +z, so its normal is +1;
  // face 4-3-2 runs the other way and gives -1.
  r.Faces = {{1, 4, {1, 2, 3, 4}}, {0, 3, {4, 3, 2}}};
  r.FaceCount = 2;
  e.GetDataGraphElem(true);
  ASSERT_NE(e.datelem, nullptr);
  const DsplRec& m = *e.datelem;
  ASSERT_EQ(m.npnt, 4);
  EXPECT_EQ(m.apnt(3).y, 1);
  ASSERT_EQ(m.npoly, 2);
  EXPECT_EQ(m.apoly(1).seite, 1);
  EXPECT_EQ(m.apoly(2).seite, 0);
  EXPECT_EQ(m.apoly(2).d_apntp.v, (std::vector<int32_t>{4, 3, 2}));
  EXPECT_EQ(m.apoly(1).normvect.z, 1);
  EXPECT_EQ(m.apoly(2).normvect.z, -1);
  // a face list longer than the face count and a count beyond its numbers
  r.Faces = {{1, 9, {1, 2, 3}}, {1, 3, {1, 2, 3}}};
  r.FaceCount = 1;
  e.SetModified(true);
  e.GetDataGraphElem(true);
  ASSERT_EQ(e.datelem->npoly, 1);
  EXPECT_EQ(e.datelem->apoly(1).d_npntp, 3);
}

TEST(ElementMesh, PolygonWithoutFacesIsOnePolyline) {
  TGraphicElement e(nullptr);
  e.SetGrElementType(ge::POLYGON);
  IPolyRec& r = *e.Inp<IPolyRec>();
  AddPoint(r, "0", "0", "0");
  AddPoint(r, "1", "0", "0");
  AddPoint(r, "1", "1", "1");
  e.GetDataGraphElem(true);
  ASSERT_EQ(e.datelem->npoly, 1);
  EXPECT_EQ(e.datelem->apoly(1).seite, 0);
  EXPECT_EQ(e.datelem->apoly(1).d_npntp, 3);
}

TEST(ElementMesh, ProfiledKindsGenerateTheirOwnMeshes) {
  struct Case {
    int32_t kind;
    int32_t vertices;
  };
  // the defaults: a tube of 40 points at 10 stations, links and plates
  // of one stadium or rounded triangle swept across two stations, and an
  // imported surface without points
  for (const Case& c : {Case{ge::PROFILED, 400}, Case{ge::LINK, -1}, Case{ge::PLATE, -1}, Case{ge::ASC, 0}}) {
    SCOPED_TRACE(c.kind);
    TGraphicElement e(nullptr);
    e.SetGrElementType(c.kind);
    e.GetDataGraphElem(true);
    if (c.vertices >= 0) {
      // The tube's 400 is 40 points times 10 stations; -1 marks kinds checked only for an even,
      // non-zero count.
      EXPECT_EQ(e.GetVertexCount(), c.vertices);
    } else {
      EXPECT_GT(e.GetVertexCount(), 0);
      EXPECT_EQ(e.GetVertexCount() % 2, 0);  // two rings
    }
  }
}

TEST(ElementMesh, ElementKindsGenerateAndPlace) {
  struct Case {
    int32_t kind;
    int32_t vertices, faces;
  };
  // the defaults of each kind
  const Case cases[] = {{ge::ELLIPSE, 41, 1},     {ge::BAR, 24, 6},         {ge::SPRING, 126, 1},
                        {ge::ELLIPSOID, 1000, 24 * 39}, {ge::CYLINDER, 42, 22},
                        {ge::SPRING3D, 1000, 99 * 9}};
  // With the default records, SPRING gives 5 * 25 + 1 = 126 vertices, and SPRING3D 5 * 20 stations
  // of 10 points, so 1000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TGraphicElement e(nullptr);
    e.SetGrElementType(c.kind);
    e.ElementPosition->ro1(3) = "1";
    e.GetDataGraphElem(true);
    ASSERT_NE(e.datelem, nullptr);
    EXPECT_EQ(e.datelem->npnt, c.vertices);
    EXPECT_EQ(e.datelem->npoly, c.faces);
    EXPECT_TRUE(e.WorkVertices.Empty());
    // placed by the position's shift
    EXPECT_NEAR(e.datelem->GEcenter.z, 1, 1e-12);
  }
}

}  // namespace
}  // namespace qw
