// The images of a model curve made by the graphics: the polyline through
// points equally spaced in the parameter, the tube whose surface lies at its
// radius from every chord, both rebuilt in place when the curve changes, and
// the tube radius a cylinder contact hands to its axis curve.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }

// a circle of radius rr about the z axis at height h, p from 0 to 2 pi
TQWCurve& AddCircle(TQWMBSObject& m, int32_t points) {
  m.IdentifierList->AddIdentifier("rr", 2.0, false, posLast, "");
  m.IdentifierList->AddIdentifier("h", 0.5, false, posLast, "");
  auto c = std::make_unique<TQWCurve>(&m);
  c->SetName("Ring");
  auto* e = dynamic_cast<TQWCurveExpression*>(c->CurveData.get());
  e->X = "rr*cos(p)";
  e->Y = "rr*sin(p)";
  e->Z = "h";
  e->SetPMin("0");
  e->SetPMax("2*pi");
  c->Init();
  c->SetNPointsGO(points);
  TQWCurve& ref = *c;
  m.CurveList.Add(std::move(c));
  return ref;
}

TGraphicObject& Image(const std::unique_ptr<TCustomGraphicObject>& go) {
  auto* g = dynamic_cast<TGraphicObject*>(go.get());
  EXPECT_NE(g, nullptr);
  return *g;
}

// the numeric points of the polyline and its one open strip
void ExpectPolylineOnCircle(TGraphicObject& go, int32_t n, double radius, double height) {
  ASSERT_EQ(go.GEList.Count(), 1);
  TGraphicElement& e = *go.GEList[0];
  EXPECT_EQ(e.GetGrElementType(), ge::POLYGON);
  IPolyRec* r = e.Inp<IPolyRec>();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Points.Count(), n);
  ASSERT_EQ(r->Faces.size(), 1u);
  EXPECT_EQ(r->Faces[0].Flag, 0);  // an open line, not a face
  ASSERT_EQ(r->Faces[0].Count, n);
  ASSERT_EQ(e.GetVertexCount(), n);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(r->Faces[0].Indices[static_cast<size_t>(i)], i + 1);
    // equally spaced in the parameter: the angle of point i is 2 pi i / (n - 1)
    const double p = 2 * kPi * i / (n - 1);
    const Eigen::Vector3d want(radius * std::cos(p), radius * std::sin(p), height);
    EXPECT_LT((E(r->Points[i]->NumericValue) - want).norm(), 1e-12) << i;
    EXPECT_LT((E(e.GetVertex(i + 1)) - want).norm(), 1e-9) << i;
  }
}

TEST(CurveImage, PolylineThroughPointsEquallySpacedInTheParameter) {
  TQWMBSObject m(nullptr);
  TQWCurve& c = AddCircle(m, 13);
  c.CreateGO(false);
  ASSERT_NE(c.CurveGO, nullptr);
  TGraphicObject& go = Image(c.CurveGO);
  EXPECT_EQ(m.GOList.IndexOf(&go), -1);  // the curve's own image, not saved with the model's
  ExpectPolylineOnCircle(go, 13, 2.0, 0.5);
  // the curve changes: the same image follows
  m.IdentifierList->SetValueByName("rr", 3.0);
  c.Refresh();
  EXPECT_EQ(c.CurveGO.get(), &go);
  ExpectPolylineOnCircle(go, 13, 3.0, 0.5);
  c.SetNPointsGO(7);
  ExpectPolylineOnCircle(go, 7, 3.0, 0.5);
  // the model text does not hold the images
  std::vector<std::string> lines;
  m.Save(lines);
  for (const std::string& l : lines) EXPECT_EQ(l.find("with go;"), std::string::npos) << l;
}

// every vertex of cylinder k lies at the radius from the chord k and between
// its ends (the mesh generator writes its sizes with 7 decimals)
void ExpectTubeAroundChords(TGraphicObject& go, const std::vector<TVector3>& points, double radius) {
  ASSERT_EQ(go.GEList.Count(), static_cast<int32_t>(points.size()) - 1);
  for (int32_t k = 0; k < go.GEList.Count(); ++k) {
    TGraphicElement& e = *go.GEList[k];
    ASSERT_EQ(e.GetGrElementType(), ge::CYLINDER);
    const Eigen::Vector3d a = E(points[static_cast<size_t>(k)]), b = E(points[static_cast<size_t>(k + 1)]);
    const Eigen::Vector3d axis = (b - a).normalized();
    const double length = (b - a).norm();
    ASSERT_GT(e.GetVertexCount(), 0) << k;
    double lo = 1e9, hi = -1e9;
    for (int32_t j = 1; j <= e.GetVertexCount(); ++j) {
      const Eigen::Vector3d v = E(e.GetVertex(j)) - a;
      const double along = v.dot(axis);
      lo = std::min(lo, along);
      hi = std::max(hi, along);
      EXPECT_NEAR((v - along * axis).norm(), radius, 1e-7) << k << " " << j;
    }
    EXPECT_NEAR(lo, 0.0, 1e-7) << k;
    EXPECT_NEAR(hi, length, 1e-7) << k;
  }
}

TEST(CurveImage, TubeHasTheRadiusAroundEveryChord) {
  TQWMBSObject m(nullptr);
  TQWCurve& c = AddCircle(m, 9);
  // a helix leaves the plane: the chords are not horizontal
  dynamic_cast<TQWCurveExpression*>(c.CurveData.get())->Z = "h*p";
  c.Init();
  c.CreateCylinderGO(false, 0.25);
  ASSERT_NE(c.CylinderGO, nullptr);
  TGraphicObject& tube = Image(c.CylinderGO);
  ExpectTubeAroundChords(tube, c.ImagePoints(), 0.25);
  // the radius changes: the same image is rebuilt
  c.SetCylinderRadius(0.1);
  EXPECT_EQ(c.CylinderGO.get(), &tube);
  ExpectTubeAroundChords(tube, c.ImagePoints(), 0.1);

  // a cylinder contact on the curve hands its radius to the tube
  TContCylinderCircle contact(&m);
  contact.AxisCurve = &c;
  contact.SetCylinderRadius("0.3");
  EXPECT_EQ(c.CylinderGO.get(), &tube);
  ExpectTubeAroundChords(tube, c.ImagePoints(), 0.3);
}

TEST(CurveImage, StraightChordsAlongEveryAxisDirection) {
  // chords along +z, -z (the opposite of the cylinder axis) and across
  TQWMBSObject m(nullptr);
  auto c = std::make_unique<TQWCurve>(&m);
  c->SetCurveType(ct3DPoints);
  auto* d = dynamic_cast<TQWCurve3DPoints*>(c->CurveData.get());
  d->SetOrder(2);  // a polygon through its points
  for (const TVector3& p : std::vector<TVector3>{{0, 0, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, -1}})
    d->AddPoint(p);
  c->Init();
  c->SetNPointsGO(7);
  c->CreateCylinderGO(false, 0.05);
  ExpectTubeAroundChords(Image(c->CylinderGO), c->ImagePoints(), 0.05);
}

}  // namespace
}  // namespace qw
