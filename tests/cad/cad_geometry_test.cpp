// Surfaces and curves of the CAD text against their closed forms: points on
// the implicit surfaces, derivatives against differences, projections back
// onto the parameters, a NURBS circle that is exactly a circle, the
// parameters of arcs and ellipses, knots of curves through points, and the
// natural spline against a tridiagonal solve of Eigen's.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cad/curves.h"
#include "cad/surfaces.h"
#include "foundation/number_lists.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

// a turned and shifted frame
void Place(TSfPlacementData& s) {
  const Eigen::Matrix3d a = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) s.A01.m[3 * i + j] = a(i, j);
  s.R = {0.3, -0.2, 0.5};
}

Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }

TEST(CadSurfaceTest, PointsLieOnTheImplicitSurfaces) {
  TPlane plane;
  TSphere sphere;
  sphere.Radius = 0.7;
  TCylinder cylinder;
  cylinder.Radius = 0.4;
  cylinder.Height = 2;
  TCone cone;
  cone.ConeRadius = 0.5, cone.ConeHeight = 1, cone.Angle = 0.3;
  TTorus torus;
  torus.Radius = 3, torus.Radius2 = 1;
  for (TSfPlacementData* s : std::vector<TSfPlacementData*>{&plane, &sphere, &cylinder, &cone, &torus}) Place(*s);
  for (double p1 : {0.1, 0.45, 0.8})
    for (double p2 : {-1.0, 0.3, 2.5}) {
      auto local = [](const TSfPlacementData& s, double a, double b) {
        const TVector3 q = s.ToLocal(s.GetPointDerivative(0, 0, a, b));
        return Eigen::Vector3d(q.x, q.y, q.z);
      };
      EXPECT_NEAR(local(plane, p1, p2).z(), 0, 1e-14);
      EXPECT_NEAR(local(sphere, p1, p2).norm(), 0.7, 1e-14);
      const Eigen::Vector3d c = local(cylinder, p1, p2);
      EXPECT_NEAR(std::hypot(c.x(), c.y()), 0.4, 1e-14);
      EXPECT_NEAR(c.z(), p1, 1e-14);
      // the cone's radius shrinks by sin(angle) per unit of its generator
      const Eigen::Vector3d k = local(cone, p1, p2);
      EXPECT_NEAR(std::hypot(k.x(), k.y()), 0.5 - p1 * std::sin(0.3), 1e-14);
      EXPECT_NEAR(k.z(), p1 * std::cos(0.3), 1e-14);
      const Eigen::Vector3d t = local(torus, p1, p2);
      EXPECT_NEAR(std::pow(std::hypot(t.x(), t.y()) - 3, 2) + t.z() * t.z(), 1.0, 1e-12);
    }
  // the torus at p1 = 0, p2 = pi/2
  TTorus bare;
  bare.Radius = 3, bare.Radius2 = 1;
  Mat3Identity(bare.A01);
  const TVector3 q = bare.GetPointDerivative(0, 0, 0, kPi / 2);
  EXPECT_NEAR(q.x, 3, 1e-15);
  EXPECT_NEAR(q.y, 0, 1e-15);
  EXPECT_NEAR(q.z, 1, 1e-15);
}

TEST(CadSurfaceTest, DerivativesAgainstDifferencesAndProjections) {
  TSphere sphere;
  sphere.Radius = 0.7;
  TCylinder cylinder;
  cylinder.Radius = 0.4, cylinder.Height = 2;
  TCone cone;
  cone.ConeRadius = 0.5, cone.ConeHeight = 1, cone.Angle = 0.3;
  TTorus torus;
  torus.Radius = 3, torus.Radius2 = 1;
  for (TSfPlacementData* s : std::vector<TSfPlacementData*>{&sphere, &cylinder, &cone, &torus}) {
    Mat3Identity(s->A01);
    const double p1 = 0.35, p2 = 0.6, h = 1e-6;
    // the local derivative is A01 D (R is added to every order)
    auto d = [&](int32_t i, int32_t j) -> Eigen::Vector3d { return E(s->GetPointDerivative(i, j, p1, p2)) - E(s->R); };
    auto pt = [&](double a, double b) { return E(s->GetPointDerivative(0, 0, a, b)); };
    EXPECT_LT((d(1, 0) - (pt(p1, p2 + h) - pt(p1, p2 - h)) / (2 * h)).norm(), 1e-8);
    EXPECT_LT((d(0, 1) - (pt(p1 + h, p2) - pt(p1 - h, p2)) / (2 * h)).norm(), 1e-8);
    // the mixed derivative
    EXPECT_LT((d(1, 1) - (d(1, 0) - E(s->GetPointDerivative(1, 0, p1 - h, p2)) + E(s->R)) / h).norm(), 1e-5);
    // a point off the surface along the normal projects back onto p1, p2
    const Eigen::Vector3d n = d(1, 0).cross(d(0, 1)).normalized();
    const Eigen::Vector3d off = pt(p1, p2) + 0.05 * n;
    double a = 0, dist = 0, b = 0;
    ASSERT_TRUE(s->ProjectPoint({off.x(), off.y(), off.z()}, a, dist, b));
    EXPECT_NEAR(std::fabs(dist), 0.05, 1e-12);
    EXPECT_LT((pt(b, a) - pt(p1, p2)).norm(), 1e-12);
  }
  // below the cylinder's base: no foot
  double a, dist, b;
  EXPECT_FALSE(cylinder.ProjectPoint({1, 0, -0.1}, a, dist, b));
  // sphere and plane: the foot of the centre and the point of the sphere nearest to the plane
  TPlane plane;
  Mat3Identity(plane.A01);
  TSphere ball;
  Mat3Identity(ball.A01);
  ball.Radius = 1;
  ball.R = {0.5, 0.25, 3};
  double a1, b1, d1, a2, b2, d2;
  ASSERT_TRUE(ball.GetMinDistanceTo(plane, a1, b1, d1, a2, b2, d2));
  EXPECT_NEAR(d2, 3, 1e-15);  // the plane's distance of the centre
  EXPECT_NEAR(d1, 2, 1e-15);  // the sphere's distance of the foot
  EXPECT_FALSE(plane.GetMinDistanceTo(plane, a1, b1, d1, a2, b2, d2));
}

TEST(CadFaceTest, FaceStatements) {
  TFace f;
  int32_t err = 0;
  f.ReadParameter("type", "sphere", err);
  ASSERT_TRUE(f.Surface);
  // 12 numbers for a sphere (13 expected) leave it unchanged
  f.ReadParameter("param", "1,2,3,1,0,0,0,1,0,0,0,1", err);
  EXPECT_EQ(f.Surface->GetValue(0), 0);
  f.ReadParameter("param", "1,2,3,1,0,0,0,1,0,0,0,1,5,", err);
  EXPECT_EQ(f.Surface->GetValue(12), 5);
  f.ReadParameter("material", "1,2,3,4", err);
  EXPECT_FALSE(f.LocalColor);
  std::vector<std::string> lines;
  f.Save(lines);
  // no start index: neither index lines nor material
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "  param=1,2,3,1,0,0,0,1,0,0,0,1,5,;");
  TFace g;
  g.ReadParameter("type", "Plane", err);
  EXPECT_FALSE(g.Surface);
  EXPECT_EQ(TFace::TypeName(-1, "kept"), "kept");
}

// the number lists of the statements read as the general list reading reads
// them, plain lists or lists with blanks, tabs, brackets, empty and bad items
TEST(CadFaceTest, NumberListsAsTheGeneralReading) {
  const char* const texts[] = {
      "",           "1",         "1,2,3,",        "1,,2",          ",1",            "-1.5e-3,+2,.5,7.",
      "1e400,2",    "x,1,y",     "1,2 ,3",        " 1, 2",         "{1,2,3}",       "(1,2)",
      "1,\t2,3",    "1,2)",      "0x10,1",        "+-1,2",         "inf,nan,3",     "1,2,,,",
      "3.14159265358979323846,1.7976931348623157e308,4.9e-324",
  };
  std::vector<double> reused{9, 9, 9, 9, 9, 9, 9, 9};
  for (const char* t : texts) {
    TDoubleArray expected;
    StrToDoubleArray(t, expected, ',');
    const std::vector<double> got = NumberList(t);
    ASSERT_EQ(got.size(), expected.size()) << t;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << t << " item " << i;
    // refilled, not appended to
    NumberListInto(t, reused);
    EXPECT_EQ(reused, got) << t;
    EXPECT_EQ(ScratchNumberList(t), got) << t;
  }
}

TEST(CadCurveTest, ConicsAndTheirParameters) {
  T3DCurve edge;
  edge.SetCurveType(ckCircle);
  auto* c = static_cast<TCircleParam*>(edge.CurveParam.get());
  c->Radius = 2;
  Mat3Identity(c->A01);
  c->R = {1, 0, 0};
  // at t = 0 the point A01 (0, R, 0) + R whatever the range
  TVector3 p = c->GetPoint(0);
  EXPECT_NEAR(p.x, 1, 1e-15);
  EXPECT_NEAR(p.y, 2, 1e-15);
  T3DCurve ellipse;
  ellipse.SetCurveType(ckEllipse);
  auto* e = static_cast<TEllipseParam*>(ellipse.CurveParam.get());
  Mat3Identity(e->A01);
  e->Radius = 3, e->Radius2 = 1;
  p = e->GetPoint(0.25);
  EXPECT_NEAR(p.x, 3, 1e-15);
  EXPECT_NEAR(p.y, 0, 1e-15);
  for (double t : {0.1, 0.37, 0.8}) {
    p = e->GetPoint(t);
    EXPECT_NEAR(p.x * p.x / 9 + p.y * p.y, 1, 1e-14);
  }
  T3DCurve arc;
  arc.SetCurveType(ckArc);
  arc.TMin = 0, arc.TMax = kPi / 2;
  auto* a = static_cast<TArcParam*>(arc.CurveParam.get());
  Mat3Identity(a->A01);
  a->Radius = 2, a->Radius2 = 90;
  a->Init();
  p = a->GetPoint(1);
  EXPECT_NEAR(p.x, 0, 1e-15);
  EXPECT_NEAR(p.y, 2, 1e-15);
  EXPECT_EQ(a->DrawPointCount(), 15);
  a->ComputePoints(2.0);
  ASSERT_EQ(a->dPoints.size(), 15u);
  EXPECT_NEAR(a->dPoints.back().y, 1, 1e-15);
  // mirrored twice is the curve again
  arc.MirrorReflect(1);
  EXPECT_EQ(a->Mirror, 1);
  arc.MirrorReflect(1);
  EXPECT_EQ(a->Mirror, -1);
}

TEST(CadCurveTest, NurbsCircleIsACircle) {
  // a quarter circle: order 3, weights 1, sqrt(2)/2, 1
  TNurbsParam n;
  n.Points = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  n.Weights = {1, std::sqrt(0.5), 1};
  n.KnotVector = {0, 0, 0, 1, 1, 1};
  n.Degree = 3;
  n.TMin = 0, n.TMax = 1;
  n.Init();
  n.UMin = 0, n.UMax = 1;
  for (int32_t k = 0; k <= 20; ++k) {
    const TVector3 p = n.GetPoint(k / 20.0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-14) << k;
    EXPECT_EQ(p.z, 0);
  }
  // the clamped ends are the end control points
  const TVector3 s = n.GetPoint(0), e = n.GetPoint(1);
  EXPECT_NEAR(s.x, 1, 1e-11);
  EXPECT_NEAR(e.y, 1, 1e-11);
}

TEST(CadCurveTest, NurbsFromPointsKnotsAndDerivatives) {
  const std::vector<TVector3> pts{{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}};
  TNurbsParam open;
  open.FromPointList(pts, 3, false);
  EXPECT_EQ(open.KnotVector, (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
  EXPECT_EQ(open.TMax, 2);
  TNurbsParam closed;
  closed.FromPointList(pts, 3, true);
  EXPECT_EQ(closed.KnotVector, (std::vector<double>{-2, -1, 0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(closed.TMax, 4);
  // a polynomial B-spline: the derivatives against differences of its points
  for (double t : {0.2, 0.45, 0.7}) {
    TVector3 d2, d1, p;
    open.GetPointAndDeriv(true, true, d2, d1, p, t);
    const double h = 1e-5;
    const Eigen::Vector3d fd1 = (E(open.GetPoint(t + h)) - E(open.GetPoint(t - h))) / (2 * h);
    const Eigen::Vector3d fd2 = (E(open.GetPoint(t + h)) - 2 * E(open.GetPoint(t)) + E(open.GetPoint(t - h))) / (h * h);
    EXPECT_LT((E(d1) - fd1).norm(), 1e-7) << t;
    EXPECT_LT((E(d2) - fd2).norm(), 1e-3) << t;
  }
  // a NURBS edge read without knots keeps no parameters
  T3DCurve edge;
  TReadUtil reader = TReadUtil::CreateFromString("type=nurbs; tmin=0; tmax=1;\r\nparam=0,0,0,1,1,0,0,1,;\r\nwith end;");
  std::string c;
  edge.ReadClassParameters(reader, c);
  EXPECT_FALSE(edge.CurveParam);
  std::vector<std::string> lines;
  edge.Save(lines);
  EXPECT_TRUE(lines.empty());
}

TEST(CadCurveTest, PointSetsAndSplines) {
  T3DCurve set;
  set.SetCurveType(ckPointSet);
  auto* ps = static_cast<TPointSetParam*>(set.CurveParam.get());
  ps->Points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  ps->Init();
  const TVector3 q = ps->GetPoint(0.75);
  EXPECT_NEAR(q.x, 1, 1e-15);
  EXPECT_NEAR(q.y, 0.5, 1e-15);
  // a cubic spline through two points is the segment
  TCSplineParam two;
  two.Points = {{0, 0, 0}, {2, 4, 6}};
  two.Init();
  const TVector3 m = two.GetPoint(0.25);
  EXPECT_NEAR(m.x, 0.5, 1e-15);
  EXPECT_NEAR(m.z, 1.5, 1e-15);
  // five points: the natural spline's second derivatives from Eigen's solve
  TCSplineParam s;
  const std::vector<double> y{0, 1, 0.5, 2, 1};
  for (size_t i = 0; i < y.size(); ++i) s.Points.push_back({static_cast<double>(i), y[i], 0});
  s.Init();
  const double h = 0.25;
  Eigen::Matrix3d A;
  A << 4, 1, 0, 1, 4, 1, 0, 1, 4;
  Eigen::Vector3d rhs;
  for (int i = 0; i < 3; ++i) rhs(i) = 3 * (y[i + 2] - 2 * y[i + 1] + y[i]) / (h * h);
  const Eigen::Vector3d cc = A.colPivHouseholderQr().solve(rhs);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.Segments[1][static_cast<size_t>(i + 1)].c, cc(i), 1e-12);
  for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(s.GetPoint(static_cast<double>(i) * h).y, y[i], 1e-12);
  // tangents: the Hermite form reproduces a cubic
  TProeSplineParam hermite;
  auto f = [](double t) { return TVector3{t * t * t - t, 2 * t, 1 - t * t}; };
  auto df = [](double t) { return TVector3{3 * t * t - 1, 2, -2 * t}; };
  hermite.fParams = {0, 1, 2.5};
  for (double t : hermite.fParams) {
    hermite.Points.push_back(f(t));
    hermite.Tangs.push_back(df(t));
  }
  hermite.Init();
  for (double t : {0.0, 0.3, 0.9, 1.7, 2.5}) {
    const TVector3 v = hermite.GetPoint(t / 2.5);
    EXPECT_NEAR(v.x, f(t).x, 1e-13) << t;
    EXPECT_NEAR(v.z, f(t).z, 1e-13) << t;
  }
}

TEST(CadCurveTest, AssignAndEquality) {
  T3DCurve a;
  a.SetCurveType(ckNurbs);
  auto* n = static_cast<TNurbsParam*>(a.CurveParam.get());
  n->Points = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  n->Weights = {1, 1, 1};
  n->KnotVector = {0, 0, 0, 1, 1, 1};
  n->Degree = 3;
  a.TMax = 1;
  n->Init();
  T3DCurve b;
  b.Assign(a);
  EXPECT_TRUE(b.EqualTo(a));
  EXPECT_NEAR(b.CurveParam->GetPoint(0.5).y, a.CurveParam->GetPoint(0.5).y, 1e-15);
  static_cast<TNurbsParam*>(b.CurveParam.get())->Points[1].y = 1 + 1e-7;
  EXPECT_FALSE(b.EqualTo(a));
  T3DCurve none;
  EXPECT_EQ(none.TypeName(), "unknown");
  none.MirrorReflect(2);
  EXPECT_FALSE(none.EqualTo(a));
}

}  // namespace
}  // namespace qw
