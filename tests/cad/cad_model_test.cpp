// The CAD model built from a CAD text: a body per part with its image,
// points and inertia (against the closed forms of simple solids and the
// parallel-axis theorem), the joints of every mate combination, the joint
// coordinates moving the bodies as the mates allow, and the cams.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/asc.h"
#include "graphics/kinds/go.h"
#include "foundation/contours/contour.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/sfrc_data.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/model_core.h"
#include "modeltext/read_util.h"
#include "simulation/algorithms/joint_kinematics.h"

namespace qw {
namespace {

using Vec = Eigen::Vector3d;
using Mat = Eigen::Matrix3d;

std::string N(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

std::string Part(const std::string& name, const std::string& extra = "") {
  return "with part; name=\"" + name + "\";\r\n  position=0,0,0,1,0,0,0,1,0,0,0,1;\r\n" + extra;
}

struct Side {
  const char* Part;
  const char* Entity;
  Vec Point, Vector;
  double Radius = 0;
};

std::string Mate(const char* type, const Side& a, const Side& b, const char* align = "none", double distance = 0) {
  std::string t = "with mate;\r\n  name=\"M\";\r\n  part1=\"" + std::string(a.Part) + "\";\r\n  part2=\"" + b.Part +
                  "\";\r\n  matetype=" + type + ";\r\n  align=" + align + ";\r\n";
  if (distance != 0) t += "  distance=" + N(distance) + ";\r\n";
  t += std::string("  entitytype1=") + a.Entity + ";\r\n  entitytype2=" + b.Entity + ";\r\n  entitydata=";
  for (const Side* s : {&a, &b})
    for (const Vec& v : {s->Point, s->Vector})
      for (int i = 0; i < 3; ++i) t += N(v(i)) + ",";
  t += N(a.Radius) + ",0," + N(b.Radius) + ",0,;\r\n";
  return t;
}

// the transformations of a joint as text: TC(x,y,z) with its texts, TV/RV with the axis
std::string Chain(TJoint& j) {
  TGeneralizedJoint* g = j.GeneralData();
  if (!g) return "kind " + std::to_string(j.Kind());
  std::string s;
  for (TET* et : g->ETList) {
    if (!s.empty()) s += " ";
    switch (et->GetETType()) {
      case etTC:
        s += "TC(" + et->TC()->GetCoordExpression(1) + "," + et->TC()->GetCoordExpression(2) + "," +
             et->TC()->GetCoordExpression(3) + ")";
        break;
      case etTV: s += "TV"; break;
      case etRV: s += "RV"; break;
      case etRC: s += "RC"; break;
      default: s += "?"; break;
    }
    if (et->GetETType() == etTV || et->GetETType() == etRV) {
      const TVector3 a = et->Axis();
      char b[64];
      std::snprintf(b, sizeof b, "(%.3g,%.3g,%.3g)", a.x + 0.0, a.y + 0.0, a.z + 0.0);
      s += b;
    }
  }
  return s;
}

std::string Names(TQWCADObject& m) {
  std::string s;
  for (int32_t i = 0; i < m.JointList.Count(); ++i) s += (i ? "," : "") + m.JointList[i]->GetName();
  return s;
}

TJoint* JointNamed(TQWCADObject& m, const std::string& name) {
  for (int32_t i = 0; i < m.JointList.Count(); ++i)
    if (m.JointList[i]->GetName() == name) return static_cast<TJoint*>(m.JointList[i]);
  return nullptr;
}

const Vec X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1), O(0, 0, 0);
const Vec P(0.1, 0.2, 0.3);

TEST(CadModelTest, EveryMateCombinationGivesItsJoint) {
  const Vec oblique = Vec(1, 1, 0).normalized();
  const Vec slant = Vec(0, 1, 1).normalized();
  struct Case {
    const char* Name;
    std::string Mates;
    const char* Joints;  // joint names in list order
    const char* Chain;   // the chain of the joint between A and B
  };
  const Case cases[] = {
      {"concentric along z", Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}), "jA->B,jA",
       "TC(0.1,0.2,0.3) TV(0,0,1) RV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"concentric oblique: cylindrical", Mate("concentric", {"A", "cylinder", P, oblique}, {"B", "cylinder", P, oblique}),
       "jA->B,jA", "TC(0.1,0.2,0.3) RV(0.707,0.707,0) TV(0.707,0.707,0) TC(-0.1,-0.2,-0.3)"},
      {"points coincide: spherical", Mate("coincident", {"A", "point", P, O}, {"B", "point", P, O}), "jA->B,jA",
       "TC(0.1,0.2,0.3) RV(1,0,0) RV(0,1,0) RV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"planes normal z", Mate("coincident", {"A", "plane", P, Z}, {"B", "plane", P, -Z}), "jA->B,jA",
       "TC(0.1,0.2,0.3) TV(1,0,0) TV(0,1,0) RV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"planes normal x at a distance", Mate("distance", {"A", "plane", P, X}, {"B", "plane", P, X}, "none", 0.5),
       "jA->B,jA", "TC(0.1,0.2,0.3) TV(0,1,0) TV(0,0,1) RV(1,0,0) TC(-0.1,-0.2,-0.3)"},
      {"planes oblique: planar", Mate("coincident", {"A", "plane", P, oblique}, {"B", "plane", P, oblique}), "jA->B,jA",
       "TC(0.1,0.2,0.3) TV(0,0,-1) TV(0.707,-0.707,0) RV(0.707,0.707,0) TC(-0.1,-0.2,-0.3)"},
      {"lines coincide: cylindrical", Mate("coincident", {"A", "line", P, Y}, {"B", "line", P, Y}), "jA->B,jA",
       "TC(0.1,0.2,0.3) RV(0,1,0) TV(0,1,0) TC(-0.1,-0.2,-0.3)"},
      {"flush planes normal x", Mate("flush", {"A", "plane", P, X}, {"B", "plane", P, X}), "jA->B,jA",
       "TC(0.1,0.2,0.3) TV(0,0,-1) TV(0,-1,0) TC(-0.1,-0.2,-0.3)"},
      {"revolute: concentric and planes along the axis",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("coincident", {"A", "plane", P, Z}, {"B", "plane", P, -Z}),
       "jA->B,jA", "TC(0.1,0.2,0.3) RV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"prismatic: concentric and planes across the axis",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("coincident", {"A", "plane", O, X}, {"B", "plane", O, X}),
       "jA->B,jA", "TC(0.1,0.2,0.3) TV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"revolute: the plane mate first",
       Mate("coincident", {"A", "plane", O, Z}, {"B", "plane", O, -Z}) +
           Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}),
       "jA->B,jA", "TC(0.1,0.2,0.3) RV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"oblique planes and an axis: two mate joints",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("coincident", {"A", "plane", O, slant}, {"B", "plane", O, slant}),
       "Mate1,Mate2,jA,jB", "kind 6"},
      {"two plane pairs z and x: prismatic along y",
       Mate("coincident", {"A", "plane", O, Z}, {"B", "plane", O, Z}) +
           Mate("coincident", {"A", "plane", P, X}, {"B", "plane", P, X}),
       "jA->B,jA", "TC(0.1,0.2,0.3) TV(0,1,0) TC(-0.1,-0.2,-0.3)"},
      {"concentric and parallel: prismatic",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("parallel", {"A", "plane", O, X}, {"B", "line", O, X}),
       "jA->B,jA", "TC(0.1,0.2,0.3) TV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"lines on planes: one freedom along the line",
       Mate("coincident", {"A", "line", P, X}, {"B", "line", P, X}) +
           Mate("coincident", {"A", "plane", P, Z}, {"B", "plane", P, Z}),
       "jA->B,jA", "TC(0.1,0.2,0.3) TV(1,0,0) TC(-0.1,-0.2,-0.3)"},
      {"concentric and a sphere tangent to a plane across the axis: revolute",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("tangent", {"A", "plane", O, -Z}, {"B", "sphere", O, O, 0.01}),
       "jA->B,jA", "TC(0.1,0.2,0.3) RV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"concentric and a plane tangent to a sphere, sides the other way: revolute",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("tangent", {"A", "sphere", O, O, 0.01}, {"B", "plane", O, Z}),
       "jA->B,jA", "TC(0.1,0.2,0.3) RV(0,0,1) TC(-0.1,-0.2,-0.3)"},
      {"concentric and a tangent plane that is oblique: two mate joints",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("tangent", {"A", "plane", O, slant}, {"B", "sphere", O, O, 0.01}),
       "Mate1,Mate2,jA,jB", "kind 6"},
      {"an angle mate: a mate joint", Mate("angle", {"A", "plane", O, Z}, {"B", "plane", O, X}), "Mate1,jA,jB",
       "kind 6"},
  };
  for (const Case& c : cases) {
    TQWCADObject m(nullptr);
    m.ReadQWCadFile(Part("A") + Part("B") + c.Mates + "with end;\r\n", true, false);
    EXPECT_EQ(Names(m), c.Joints) << c.Name;
    TJoint* j = JointNamed(m, std::string(c.Joints).substr(0, std::string(c.Joints).find(',')));
    ASSERT_TRUE(j) << c.Name;
    EXPECT_EQ(Chain(*j), c.Chain) << c.Name;
    EXPECT_EQ(j->GetBody1()->GetName(), "A") << c.Name;
    EXPECT_EQ(j->GetBody2()->GetName(), "B") << c.Name;
  }
}

// joints recognised and not among many pairs: the recognised ones keep their
// order, the mate joints follow from the last pair to the first, each with the
// bodies of its pair
TEST(CadModelTest, RecognisedJointsKeepTheirOrderAmongMateJoints) {
  const char* const names[] = {"A", "B", "C", "D", "E"};
  std::string text;
  for (const char* n : names) text += Part(n);
  // A-B and C-D by an angle (a mate joint each), B-C and D-E concentric
  text += Mate("angle", {"A", "plane", O, Z}, {"B", "plane", O, X});
  text += Mate("concentric", {"B", "cylinder", P, Z}, {"C", "cylinder", P, Z});
  text += Mate("angle", {"C", "plane", O, Z}, {"D", "plane", O, X});
  text += Mate("concentric", {"D", "cylinder", P, Z}, {"E", "cylinder", P, Z});
  TQWCADObject m(nullptr);
  m.ReadQWCadFile(text + "with end;\r\n", true, false);
  EXPECT_EQ(Names(m), "jB->C,jD->E,Mate1,Mate2,jA,jB,jD");
  const std::pair<const char*, const char*> bodies[] = {{"C", "D"}, {"A", "B"}};
  for (size_t k = 0; k < 2; ++k) {
    TJoint* j = JointNamed(m, "Mate" + std::to_string(k + 1));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->GetBody1()->GetName(), bodies[k].first);
    EXPECT_EQ(j->GetBody2()->GetName(), bodies[k].second);
  }
}

TEST(CadModelTest, FixedPartsMateJointsAndSideSwaps) {
  // a fixed part and a concentric mate: no free joint, both bodies reach the base
  TQWCADObject m(nullptr);
  m.ReadQWCadFile(Part("A", "  fixed=true;\r\n") + Part("B") +
                      Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) + "with end;\r\n",
                  true, false);
  EXPECT_EQ(Names(m), "jBase0->A,jA->B");
  EXPECT_EQ(Chain(*JointNamed(m, "jBase0->A")), "TC(0,0,0) TC(0,0,0)");
  EXPECT_EQ(JointNamed(m, "jBase0->A")->GetBody1(), BaseBody.get());
  // three mates: three mate joints, the reversed one with its bodies swapped back
  TQWCADObject three(nullptr);
  three.ReadQWCadFile(Part("A") + Part("B") + Mate("coincident", {"A", "plane", O, Z}, {"B", "plane", O, Z}) +
                          Mate("coincident", {"A", "plane", O, X}, {"B", "plane", O, X}) +
                          Mate("tangent", {"B", "cylinder", O, Z, 2}, {"A", "plane", O, X}, "against") +
                          "with end;\r\n",
                      true, false);
  EXPECT_EQ(Names(three), "Mate1,Mate2,Mate3,jA,jB");
  TJoint* third = JointNamed(three, "Mate3");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->GetBody1()->GetName(), "B");
  EXPECT_EQ(third->GetBody2()->GetName(), "A");
  // a tangent cylinder of radius 2 on a plane, against: a distance of -2
  auto* d = dynamic_cast<TMateJoint*>(third->JointData.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetMateType(), mtDistance);
  EXPECT_EQ(d->GetMateParam(), "-2");
  EXPECT_EQ(d->GetManifoldType(1), mfLine);
  EXPECT_EQ(d->Radii[0][0], 2);
  EXPECT_EQ(third->GetComments(), "M");
  // three free parts: a six-coordinate joint for each
  TQWCADObject free(nullptr);
  free.ReadQWCadFile(Part("A") + Part("B") + Part("C") + "with end;\r\n", true, false);
  EXPECT_EQ(Names(free), "jA,jB,jC");
  EXPECT_EQ(static_cast<TJoint*>(free.JointList[2])->Kind(), jk6Dof);
  EXPECT_EQ(TQWCADObject::CoordinateAxisIndex({0, -2, 0}), 2);
  EXPECT_EQ(TQWCADObject::CoordinateAxisIndex({0, 0, 0}), 0);
  EXPECT_EQ(TQWCADObject::CadJointType(*JointNamed(m, "jA->B")), 3);
  EXPECT_EQ(TQWCADObject::CadJointType(*JointNamed(m, "jBase0->A")), 0);
}

// body 2's point p in body 1's frame at the joint coordinates q
Vec Moved(TJoint& j, const std::vector<double>& q, const Vec& p) {
  j.RefreshNumeric();
  TJointMotion m;
  AttachJointMotion(j, m);
  SizeJointMotion(j, m);
  m.SLocalCoordArray = q.data();
  CalcRelativeKinematics(j, m, false, false);
  Mat a;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a(r, c) = m.A12(r + 1, c + 1);
  return Vec(m.r12.x, m.r12.y, m.r12.z) + a * p;
}

TEST(CadModelTest, TurningTheJointKeepsTheMatedFacesMated) {
  const Vec oblique = Vec(1, 1, 0).normalized();
  using TMoved = std::function<Vec(const Vec&)>;
  // the distance of a point from the line through p along e
  auto fromLine = [](const Vec& v, const Vec& p, const Vec& e) { return ((v - p) - (v - p).dot(e) * e).norm(); };
  struct Case {
    const char* Name;
    std::string Mates;
    int32_t Coordinates;
    // how far body 2's mated entities, moved into body 1's frame, are off body 1's
    std::function<double(const TMoved& moved)> Off;
  };
  const Case cases[] = {
      {"revolute",
       Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
           Mate("coincident", {"A", "plane", P, Z}, {"B", "plane", P, -Z}),
       1,
       [&](const TMoved& m) {
         return fromLine(m(P), P, Z) + fromLine(m(P + Z), P, Z) + std::fabs(m(P + Vec(0.3, 0.1, 0)).z() - P.z());
       }},
      {"cylindrical about an oblique axis",
       Mate("concentric", {"A", "cylinder", P, oblique}, {"B", "cylinder", P, oblique}), 2,
       [&](const TMoved& m) { return fromLine(m(P), P, oblique) + fromLine(m(P + 2 * oblique), P, oblique); }},
      {"planar", Mate("coincident", {"A", "plane", P, oblique}, {"B", "plane", P, oblique}), 3,
       [&](const TMoved& m) {
         return std::fabs((m(P) - P).dot(oblique)) + std::fabs((m(P + Vec(0.3, -0.3, 0.2)) - P).dot(oblique)) +
                (m(P + oblique) - m(P) - oblique).norm();
       }},
      {"prismatic along y",
       Mate("coincident", {"A", "plane", O, Z}, {"B", "plane", O, Z}) +
           Mate("coincident", {"A", "plane", P, X}, {"B", "plane", P, X}),
       1,
       [&](const TMoved& m) {
         const Vec v = m(P);
         return std::fabs(v.z() - P.z()) + std::fabs(v.x() - P.x()) + (m(P + X) - v - X).norm();
       }},
      {"line on a plane", Mate("coincident", {"A", "line", P, X}, {"B", "plane", P, Z}), 4,
       [&](const TMoved& m) {
         // body 2's plane, moved, still holds body 1's line
         const Vec w = m(P);
         const Vec n = m(P + Z) - w;
         return std::fabs(n.dot(X)) + std::fabs(n.dot(P - w));
       }},
  };
  for (const Case& c : cases) {
    TQWCADObject m(nullptr);
    m.ReadQWCadFile(Part("A") + Part("B") + c.Mates + "with end;\r\n", true, false);
    TJoint* j = JointNamed(m, "jA->B");
    ASSERT_TRUE(j) << c.Name << " " << Names(m);
    ASSERT_EQ(j->NDOF(), c.Coordinates) << c.Name << " " << Chain(*j);
    std::vector<double> q;
    for (int32_t k = 0; k < c.Coordinates; ++k) q.push_back(0.3 + 0.45 * k);
    const std::vector<double> zero(static_cast<size_t>(c.Coordinates), 0.0);
    // at zero the bodies stand as in the assembly
    EXPECT_LT((Moved(*j, zero, P + Vec(0.3, 0.2, 0.1)) - (P + Vec(0.3, 0.2, 0.1))).norm(), 1e-12) << c.Name;
    EXPECT_LT(c.Off([&](const Vec& p) { return Moved(*j, zero, p); }), 1e-12) << c.Name;
    EXPECT_LT(c.Off([&](const Vec& p) { return Moved(*j, q, p); }), 1e-12) << c.Name;
    // and the coordinates do move body 2
    EXPECT_GT((Moved(*j, q, P + Vec(0.3, 0.2, 0.1)) - (P + Vec(0.3, 0.2, 0.1))).norm(), 1e-3) << c.Name;
  }
  // the revolute keeps its axis and the plane
  TQWCADObject m(nullptr);
  m.ReadQWCadFile(Part("A") + Part("B") + Mate("concentric", {"A", "cylinder", P, Z}, {"B", "cylinder", P, Z}) +
                      Mate("coincident", {"A", "plane", P, Z}, {"B", "plane", P, -Z}) + "with end;\r\n",
                  true, false);
  TJoint* j = JointNamed(m, "jA->B");
  const Vec r = P + Vec(0.3, 0.1, 0);
  const Vec turned = Moved(*j, {0.7}, r);
  EXPECT_NEAR((turned - P).norm(), (r - P).norm(), 1e-12);
  EXPECT_NEAR(turned.z(), P.z(), 1e-12);
  EXPECT_LT((Moved(*j, {0.7}, P + Z) - (P + Z)).norm(), 1e-12);
}

TEST(CadModelTest, TwoPartAssemblyGivesBodiesWithImagesPointsAndInertia) {
  // a box 0.2 x 0.1 x 0.05 of 2 kg at (1, 0, 0); a cylinder of radius 0.05, length 0.2 along x, 3 kg
  const double a = 0.2, b = 0.1, c = 0.05, mb = 2, r = 0.05, h = 0.2, mc = 3;
  const Vec box(mb * (b * b + c * c) / 12, mb * (a * a + c * c) / 12, mb * (a * a + b * b) / 12);
  const Vec cyl(mc * r * r / 2, mc * (3 * r * r + h * h) / 12, mc * (3 * r * r + h * h) / 12);
  const Vec cb(1, 0, 0), cc(1, 0, 0.3);
  auto inertia = [](const Vec& centre, double m, const Vec& i) {
    return "  inertia=" + N(centre.x()) + "," + N(centre.y()) + "," + N(centre.z()) + "," + N(m) + "," + N(i.x()) + "," +
           N(i.y()) + "," + N(i.z()) + ",0,0,0;\r\n";
  };
  const std::string text =
      "$ Quillwave CAD format file\r\n"
      "with part; name=\"Box\";\r\n  position=1,0,0,1,0,0,0,1,0,0,0,1;\r\n" +
      inertia(cb, mb, box) +
      "  points=1,0,0,1.1,0,0,;\r\n  Vertices = {\r\n  1,0,0;\r\n  2,0,0;\r\n  1,1,0;\r\n  };\r\n"
      "  Faces = {\r\n  1,2,3;\r\n  };\r\n"
      "with face; type=plane;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,;\r\n  startindex=0;\r\n  endindex=0;\r\n"
      "  with edge; type=straight; tmin=0; tmax=1;\r\n  param=0,0,0,1,0,0,;\r\n"
      "with part; name=\"Shaft\";\r\n  position=1,0,0.3,1,0,0,0,1,0,0,0,1;\r\n" +
      inertia(cc, mc, cyl) +
      "  Vertices = {\r\n  0,0,0;\r\n  0,1,0;\r\n  0,0,1;\r\n  };\r\n  Faces = {\r\n  1,2,3;\r\n  };\r\n"
      "with end;\r\n";
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(text, true, false));
  ASSERT_EQ(m.BodyList.Count(), 2);
  // images: the two parts' images, then one object per body that includes its part's image
  ASSERT_EQ(m.GOList.Count(), 4);
  auto* image = dynamic_cast<TGraphicObject*>(m.GOList.GetItem(0));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->fPartFileName, "Box");
  ASSERT_EQ(image->GEList.Count(), 1);
  TGraphicElement* asc = image->GEList[0];
  ASSERT_EQ(asc->fGrElementType, ge::ASC);
  // vertices in the part frame, the part's face and edge with the element
  const IASCRec* rec = asc->Inp<IASCRec>();
  ASSERT_TRUE(rec);
  ASSERT_EQ(rec->Points.size(), 3u);
  EXPECT_EQ(rec->Points[1].x, 1);
  EXPECT_EQ(rec->Points[0].x, 0);
  ASSERT_TRUE(asc->Faces);
  EXPECT_EQ(asc->Faces->Count(), 1);
  ASSERT_TRUE(asc->gEdges);
  EXPECT_EQ(asc->gEdges->Count(), 1);
  EXPECT_FALSE(rec->CanComputeEdges);
  for (int32_t k = 0; k < 2; ++k) {
    TBody* body = m.BodyList[k];
    ASSERT_EQ(body->fGoIndex, 2 + k);
    auto* go = dynamic_cast<TGraphicObject*>(m.GOList.GetItem(body->fGoIndex));
    ASSERT_TRUE(go);
    EXPECT_EQ(go->GetName(), "go" + body->GetName());
    ASSERT_EQ(go->GEList.Count(), 1);
    const IGORec* inc = go->GEList[0]->Inp<IGORec>();
    ASSERT_TRUE(inc);
    EXPECT_EQ(inc->igo, k);
  }
  // the points of the part
  TBody* boxBody = m.BodyList[0];
  ASSERT_EQ(boxBody->Points.Count(), 2);
  EXPECT_EQ(boxBody->Points[1]->GetCoordExpression(1), "1.1");
  // mass and inertia from the CAD text against the closed forms
  auto value = [](const std::string& t) { return std::stod(t); };
  EXPECT_NEAR(value(boxBody->GetMassBody()), mb, 1e-12);
  EXPECT_NEAR(value(boxBody->GetIXBody()), box.x(), 1e-10);
  EXPECT_NEAR(value(boxBody->GetIYBody()), box.y(), 1e-10);
  EXPECT_NEAR(value(boxBody->GetIZBody()), box.z(), 1e-10);
  EXPECT_NEAR(value(boxBody->GetCXBody()), 1, 1e-12);
  // both parts in one body: the parallel-axis theorem (8 significant digits)
  boxBody->Parts.push_back(m.PartList[1]);
  m.ComputeBodyInertia(*boxBody);
  const double M = mb + mc;
  const Vec centre = (mb * cb + mc * cc) / M;
  Mat J = Mat::Zero();
  for (const auto& [cp, mp, ip] : {std::tuple{cb, mb, box}, std::tuple{cc, mc, cyl}}) {
    const Vec d = cp - centre;
    J += Mat(ip.asDiagonal()) + mp * (d.squaredNorm() * Mat::Identity() - d * d.transpose());
  }
  EXPECT_NEAR(value(boxBody->GetMassBody()), M, 1e-12);
  EXPECT_NEAR(value(boxBody->GetCZBody()), centre.z(), 1e-9);
  EXPECT_NEAR(value(boxBody->GetIXBody()), J(0, 0), 1e-7 * J(0, 0));
  EXPECT_NEAR(value(boxBody->GetIYBody()), J(1, 1), 1e-7 * J(1, 1));
  EXPECT_NEAR(value(boxBody->GetIXZBody()), J(0, 2), 1e-9);
  // the body data evaluated the texts
  EXPECT_NEAR(boxBody->GetInertiaParameter(0), M, 1e-12);
}

TEST(CadModelTest, PartInertiaInThePartFrame) {
  TQWCADObject m(nullptr);
  // turned by 90 degrees about z: a11 a21 a31 = 0 1 0, a12 a22 a32 = -1 0 0
  m.ReadQWCadFile("with main; scinertia=local;\r\nwith part; name=\"P\";\r\n  position=0,0,0,0,1,0,-1,0,0,0,0,1;\r\n"
                  "  inertia=1,0,0,1,1,2,3,0,0,0.5;\r\nwith end;\r\n",
                  true, true);
  ASSERT_EQ(m.PartList.Count(), 1);
  const TPart& p = *m.PartList[0];
  EXPECT_NEAR(p.Ix, 2, 1e-15);
  EXPECT_NEAR(p.Iy, 1, 1e-15);
  EXPECT_NEAR(p.Ixz, -0.5, 1e-15);
  EXPECT_NEAR(p.Iyz, 0, 1e-15);
  EXPECT_NEAR(p.CenterOFMass.y, 1, 1e-15);
}

TEST(CadModelTest, CamsAreFound) {
  // a cam of 40 edges of 2 points round a circle in the plane x = 0.5
  std::string text = Part("Cam") + "with cam;\r\n  part=\"Cam\";\r\n";
  const int n = 40;
  for (int k = 0; k < n; ++k) {
    const double t0 = 2 * M_PI * k / n, t1 = 2 * M_PI * (k + 1) / n;
    text += "  edge=0.5," + N(0.1 * std::cos(t0)) + "," + N(0.1 * std::sin(t0)) + ",0.5," + N(0.1 * std::cos(t1)) + "," +
            N(0.1 * std::sin(t1)) + ",;\r\n";
  }
  TQWCADObject m(nullptr);
  m.ReadQWCadFile(text + "with end;\r\n", true, false);
  ASSERT_EQ(m.CamPairs.size(), 1u);
  const TCadCamPair& cam = m.CamPairs[0];
  EXPECT_EQ(cam.Body1, m.BodyList[0]);
  EXPECT_NEAR(cam.Centre.x, 0.5, 1e-15);
  EXPECT_NEAR(std::fabs(cam.Normal.x), 1, 1e-12);
  // the turn carries x onto the normal
  TVector3 ex{1, 0, 0}, r;
  Mat3MulVec(cam.A01Cam, ex, false, r);
  EXPECT_NEAR(r.x, cam.Normal.x, 1e-12);
  EXPECT_NEAR(r.y, cam.Normal.y, 1e-12);
  // the 30 points follow the smooth contour through the 40 vertices, not their chords (a chord's
  // middle lies 0.1 (1 - cos(pi / 40)) = 3e-4 inside the circle), at equal steps along it; the
  // contour is open until it is closed, so its ends keep the end conditions' error
  ASSERT_EQ(cam.Profile.size(), 30u);
  for (size_t k = 0; k < cam.Profile.size(); ++k) {
    const bool inner = k >= 3 && k + 3 < cam.Profile.size();
    EXPECT_NEAR(std::hypot(cam.Profile[k][0], cam.Profile[k][1]), 0.1, inner ? 2e-6 : 5e-5) << k;
  }
  auto step = [&](size_t k) {
    return std::hypot(cam.Profile[k][0] - cam.Profile[k - 1][0], cam.Profile[k][1] - cam.Profile[k - 1][1]);
  };
  for (size_t k = 4; k + 3 < cam.Profile.size(); ++k) EXPECT_NEAR(step(k), step(15), 1e-6) << k;
  EXPECT_TRUE(cam.Closed);
  EXPECT_EQ(cam.Name, "Cam");
  // the cam force: body 1, the centre as attachment point, the profile in the cam plane, closed
  ASSERT_EQ(m.SFrcList.Count(), 1);
  auto* force = dynamic_cast<TSpecialFrc*>(m.SFrcList[0]);
  ASSERT_TRUE(force);
  EXPECT_EQ(force->SFrcType, sfrcCam);
  EXPECT_EQ(force->GetName(), "Cam");
  EXPECT_EQ(force->GetBody1(), m.BodyList[0]);
  EXPECT_NEAR(std::stod(force->fAttachmentPoints[0][0]), 0.5, 1e-15);
  EXPECT_NEAR(std::stod(force->fAttachmentPoints[0][1]), 0, 1e-12);
  auto* data = dynamic_cast<TCamForce*>(force->SFrcData.get());
  ASSERT_TRUE(data);
  EXPECT_FALSE(data->CamProfileFromBodyGo);
  ASSERT_EQ(data->CamProfile->Count(), 30);
  EXPECT_TRUE(data->CamProfile->Closed());
  EXPECT_NEAR(data->A01Cam.m[0], cam.A01Cam.m[0], 0);
  std::vector<std::string> lines;
  force->Save(lines);
  std::string saved;
  for (const std::string& l : lines) saved += l + "\n";
  EXPECT_NE(saved.find("type=cam"), std::string::npos) << saved;
}

// gears of the CAD text dropped, as a user drops them, on a gear pair of the
// model: each takes one end with the body of its part
TEST(CadModelTest, CadGearsDroppedOnAGearPairTakeItsEnds) {
  const std::string text = Part("A") + Part("B") + Part("Free") +
                           "with gear;\r\n  part=\"A\";\r\n  point=0.01,0.02,0.03; axis=0,0,2; radius=0.05; z=20;\r\n"
                           "with gear;\r\n  part=\"B\";\r\n  point=-0.15,0,0.2; axis=0,0,-1; radius=0.1; z=40;\r\n"
                           "with gear;\r\n  part=\"Gone\";\r\n  point=0,0,0; axis=1,0,0; radius=0.1; z=10;\r\n";
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(text + "with end;\r\n", true, false));
  ASSERT_EQ(m.GearList.Count(), 3);
  TBody* a = m.GetBodyForPart(m.GetPartByName("A"));
  TBody* b = m.GetBodyForPart(m.GetPartByName("B"));
  ASSERT_TRUE(a && b && a != b);
  auto add = [&m](TSpecialForceType kind, const std::string& name) {
    auto f = std::make_unique<TSpecialFrc>(&m);
    f->SetName(name);
    f->SetElementType(SpecialForceKindIndex(kind));
    TSpecialFrc& ref = *f;
    m.SFrcList.Add(std::move(f));
    return &ref;
  };
  TSpecialFrc* pair = add(sfrcGearing, "G");
  auto* gear = dynamic_cast<TGearingFRC*>(pair->SFrcData.get());
  ASSERT_TRUE(gear);
  TDragElement drag(pair);
  auto dropped = [&m](int32_t i) {
    TDropObject o;
    o.Record = m.GearList[i];
    return o;
  };
  std::string why;
  EXPECT_TRUE(pair->AcceptElement(dropped(0), why));
  // a gear whose part has no body changes nothing
  EXPECT_EQ(drag.DragEvent({0, 0, 0}, dropped(2), 0), 1);
  EXPECT_EQ(pair->EventsCount, 0);
  // the first gear: body 1 with its centre, radius, teeth and unit axis
  EXPECT_EQ(drag.DragEvent({0, 0, 0}, dropped(0), 0), 0);
  EXPECT_EQ(pair->GetBody1(), a);
  EXPECT_EQ(pair->GetPointExpression(1, 1), "0.01");
  EXPECT_EQ(pair->GetPointExpression(1, 3), "0.03");
  EXPECT_EQ(gear->Radii[0], 0.05);
  EXPECT_EQ(gear->ZGear[0], 20);
  EXPECT_EQ(gear->Vectors[0].z, 1.0);
  // the same gear again: both ends on one body is refused, the pair still waits
  EXPECT_EQ(drag.DragEvent({0, 0, 0}, dropped(0), 0), 1);
  EXPECT_EQ(pair->EventsCount, 1);
  // the second gear completes the pair; the ratio of the tooth counts
  EXPECT_EQ(drag.DragEvent({0, 0, 0}, dropped(1), 0), 2);
  EXPECT_EQ(pair->GetBody2(), b);
  EXPECT_EQ(pair->EventsCount, 2);
  EXPECT_EQ(gear->GearRatio, "0.5");
  EXPECT_EQ(gear->Radii[1], 0.1);
  EXPECT_EQ(gear->ZGear[1], 40);
  // parallel axes: axis 2 turned to axis 1, and gear 2's centre moved along it into
  // the plane of gear 1's centre, p2 - ((p2 - q) . e) e with q gear 1's centre in B's frame
  EXPECT_EQ(gear->Vectors[1].z, 1.0);
  const Vec g = Vec(a->Position.x, a->Position.y, a->Position.z) +
                Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(a->Orientation.m) * Vec(0.01, 0.02, 0.03);
  const Vec q = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(b->Orientation.m).transpose() *
                (g - Vec(b->Position.x, b->Position.y, b->Position.z));
  const Vec p2(-0.15, 0, 0.2), e(0, 0, 1);
  const Vec moved = p2 - (p2 - q).dot(e) * e;
  EXPECT_NEAR(pair->nAttachmentPoints[1].x, moved.x(), 1e-12);
  EXPECT_NEAR(pair->nAttachmentPoints[1].z, moved.z(), 1e-12);
  // a rack takes no CAD gear
  TSpecialFrc* rack = add(sfrcRack, "R");
  EXPECT_FALSE(rack->AcceptElement(dropped(0), why));
}

TEST(CadModelTest, BuildingRefreshesTheModelWhateverTheSizeBeforeTheReading) {
  // a tetrahedron of edge 1 whose body takes its inertia from its image
  const std::string text =
      "$ Quillwave CAD format file\r\nwith main; autocalc_inertia=true;\r\n"
      "with part; name=\"T\";\r\n  position=0,0,0,1,0,0,0,1,0,0,0,1;\r\n  inertia=0,0,0,7,1,1,1,0,0,0;\r\n"
      "  Vertices = {\r\n  0,0,0;\r\n  1,0,0;\r\n  0,1,0;\r\n  0,0,1;\r\n  };\r\n"
      "  Faces = {\r\n  1,3,2;\r\n  1,2,4;\r\n  1,4,3;\r\n  2,3,4;\r\n  };\r\nwith end;\r\n";
  TQWCADObject first(nullptr);
  ASSERT_TRUE(first.ReadQWCadFile(text, true, false));
  ASSERT_EQ(first.BodyList.Count(), 1);
  const double scene = first.CalcObjectSize() / 2;
  const TBody& built = *first.BodyList[0];
  EXPECT_NE(built.GetInertiaParameter(0), 7);
  // the size before the reading comes back, whether or not it is the scene's,
  // and the model is refreshed as at any other size
  for (const double before : {first.fObjectSize, scene, 3 * scene}) {
    SCOPED_TRACE(before);
    TQWCADObject m(nullptr);
    m.fObjectSize = before;
    ASSERT_TRUE(m.ReadQWCadFile(text, true, false));
    EXPECT_EQ(m.fObjectSize, before);
    EXPECT_EQ(m.LinearIncrement, before / 20);
    ASSERT_EQ(m.BodyList.Count(), 1);
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(m.BodyList[0]->GetInertiaParameter(k), built.GetInertiaParameter(k)) << k;
  }
  // parts without vertices: a scene without a box, of size 0.5, at that
  // size and at another; every image is refreshed either way
  for (const double before : {0.5, 2.0}) {
    SCOPED_TRACE(before);
    TQWCADObject m(nullptr);
    m.fObjectSize = before;
    ASSERT_TRUE(m.ReadQWCadFile("$ Quillwave CAD format file\r\n" + Part("A") + Part("B") + "with end;\r\n", true, false));
    EXPECT_EQ(m.fObjectSize, before);
    EXPECT_EQ(m.LinearIncrement, before / 20);
    EXPECT_EQ(m.CalcObjectSize() / 2, 0.5);
    ASSERT_EQ(m.BodyList.Count(), 2);
    ASSERT_EQ(m.GOList.Count(), 2);
    for (int32_t i = 0; i < m.GOList.Count(); ++i) {
      auto* go = dynamic_cast<TGraphicObject*>(m.GOList.GetItem(i));
      ASSERT_TRUE(go);
      ASSERT_EQ(go->GEList.Count(), 1);
      EXPECT_TRUE(go->GEList[0]->datelem) << i;
    }
  }
}

}  // namespace
}  // namespace qw
