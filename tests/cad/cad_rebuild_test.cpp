// Moving parts between the bodies of a CAD model, handing a body's elements
// to another body, and appending one CAD model to another.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/go.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/model_core.h"
#include "model/undo.h"

namespace qw {
namespace QW_UNIT {

std::string N(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// a part of mass m with its centre at (x, 0, 0), unit inertia, one point and an image
std::string Part(const std::string& name, double x, double m, const std::string& points) {
  return "with part; name=\"" + name + "\";\r\n  filename=\"" + name + "\";\r\n  position=0,0,0,1,0,0,0,1,0,0,0,1;\r\n" +
         "  inertia=" + N(x) + ",0,0," + N(m) + ",1,1,1,0,0,0;\r\n  points=" + points +
         ";\r\n  Vertices = {\r\n  0,0,0;\r\n  1,0,0;\r\n  0,1,0;\r\n  };\r\n  Faces = {\r\n  1,2,3;\r\n  };\r\n";
}

const std::string kConcentric =
    "with mate;\r\n  name=\"M\";\r\n  part1=\"A\";\r\n  part2=\"B\";\r\n  matetype=concentric;\r\n  align=none;\r\n"
    "  entitytype1=cylinder;\r\n  entitytype2=cylinder;\r\n  entitydata=0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,;\r\n";

// parts A and B, one point each, held by the concentric mate
std::string TwoMatedParts() {
  return Part("A", 0, 1, "0,0,0,") + Part("B", 2, 1, "2,0,0,") + kConcentric + "with end;\r\n";
}

TBody* BodyNamed(TQWCADObject& m, const std::string& name) {
  for (int32_t i = 0; i < m.BodyList.Count(); ++i)
    if (m.BodyList[i]->GetName() == name) return m.BodyList[i];
  return nullptr;
}

TPart* PartNamed(TQWCADObject& m, const std::string& name) { return m.GetPartByName(name); }

std::string JointNames(TQWCADObject& m) {
  std::string s;
  for (int32_t i = 0; i < m.JointList.Count(); ++i) s += (i ? "," : "") + m.JointList[i]->GetName();
  return s;
}

int32_t Count(const TUNDOList& u, TModifyEvent kind) {
  int32_t n = 0;
  for (int32_t i = 0; i < u.Count(); ++i) n += u.GetItem(i)->ModifyEvent == kind;
  return n;
}

TEST(CadRebuildTest, MovingTheOnlyPartOfABodyRemovesTheBodyItsImageAndTheJointsBetween) {
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(Part("A", 0, 1, "0,0,0,") + Part("B", 2, 1, "2,0,0,0,0,0,") + kConcentric + "with end;\r\n",
                              true, false));
  ASSERT_EQ(m.BodyList.Count(), 2);
  TBody* a = BodyNamed(m, "A");
  TBody* b = BodyNamed(m, "B");
  ASSERT_TRUE(a && b);
  // B hangs on A by the mate joint, A on the base
  ASSERT_TRUE(a->IsKinematicAncestorOf(b));
  const int32_t gos = m.GOList.Count();
  const int32_t joints = m.JointList.Count();
  ASSERT_EQ(joints, 2) << JointNames(m);
  {
    TUNDOList undo;
    m.RebuildBodies(b, {PartNamed(m, "A")}, &undo, {});
    ASSERT_EQ(m.BodyList.Count(), 1);
    EXPECT_EQ(m.BodyList[0], b);
    ASSERT_EQ(b->Parts.size(), 2u);
    EXPECT_EQ(b->Parts[1], PartNamed(m, "A"));
    // A's image object went with it; B's object includes both parts' images
    EXPECT_EQ(m.GOList.Count(), gos - 1);
    auto* go = m.BodyGraphicObject(*b);
    ASSERT_TRUE(go);
    EXPECT_EQ(go->GetName(), "goB");
    ASSERT_EQ(go->GEList.Count(), 2);
    EXPECT_EQ(go->GEList[1]->PartName, "A");
    for (int32_t i = 0; i < m.GOList.Count(); ++i) EXPECT_EQ(m.GOList.GetItem(i)->fIndex, i);
    // the mate joint between A and B went; A's joint to the base stays (A carried B) and now holds B
    ASSERT_EQ(m.JointList.Count(), 1) << JointNames(m);
    auto* j = static_cast<TJoint*>(m.JointList[0]);
    EXPECT_TRUE(j->GetBody1() == b || j->GetBody2() == b);
    EXPECT_NE(j->GetBody1(), a);
    EXPECT_NE(j->GetBody2(), a);
    // A's point (0,0,0) was already a point of B: only B's own points
    EXPECT_EQ(b->Points.Count(), 2);
    // two parts of mass 1 at x = 0 and x = 2: mass 2, centre 1, 2 m d^2 = 2 more in iyy and izz
    EXPECT_NEAR(std::stod(b->GetMassBody()), 2, 1e-12);
    EXPECT_NEAR(std::stod(b->GetCXBody()), 1, 1e-12);
    EXPECT_NEAR(std::stod(b->GetIXBody()), 2, 1e-7);
    EXPECT_NEAR(std::stod(b->GetIYBody()), 4, 1e-7);
    EXPECT_NEAR(std::stod(b->GetIZBody()), 4, 1e-7);
    // every change recorded: the joint, the body and the image object deleted
    EXPECT_EQ(Count(undo, meDelete), 3);
    EXPECT_GE(Count(undo, meElement), 3);
  }  // the records free the deleted elements
}

TEST(CadRebuildTest, AFreeBodyLeftEmptyLosesItsJointToTheBase) {
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(Part("A", 0, 1, "0,0,0,") + Part("B", 1, 1, "1,0,0,") + Part("C", 3, 2, "3,0,0,") +
                                  "with end;\r\n",
                              true, false));
  ASSERT_EQ(JointNames(m), "jA,jB,jC");
  TBody* a = BodyNamed(m, "A");
  // without an undo list the elements are freed at once
  m.RebuildBodies(a, {PartNamed(m, "C")}, nullptr, {});
  EXPECT_EQ(JointNames(m), "jA,jB");
  EXPECT_FALSE(BodyNamed(m, "C"));
  ASSERT_EQ(a->Parts.size(), 2u);
  EXPECT_EQ(a->Points.Count(), 2);
  EXPECT_EQ(a->Points[1]->GetCoordExpression(1), "3");
  EXPECT_NEAR(std::stod(a->GetMassBody()), 3, 1e-12);
  EXPECT_NEAR(std::stod(a->GetCXBody()), 2, 1e-12);
  // a part that leaves a body takes its included image with it; the body keeps the rest
  m.RebuildBodies(a, {}, nullptr, {PartNamed(m, "A")});
  ASSERT_EQ(a->Parts.size(), 1u);
  EXPECT_EQ(a->Parts[0], PartNamed(m, "C"));
  auto* go = m.BodyGraphicObject(*a);
  ASSERT_TRUE(go);
  ASSERT_EQ(go->GEList.Count(), 1);
  EXPECT_EQ(go->GEList[0]->PartName, "C");
  // moving a part into a body that holds it already changes nothing
  m.RebuildBodies(a, {PartNamed(m, "C")}, nullptr, {});
  EXPECT_EQ(a->Parts.size(), 1u);
  EXPECT_EQ(m.BodyList.Count(), 2);
}

TEST(CadRebuildTest, AJointAddedOrRemovedWhileTheTreeIsKeptBuildsTheTreeAgain) {
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(TwoMatedParts(), true, false));
  TBody* a = BodyNamed(m, "A");
  TBody* b = BodyNamed(m, "B");
  ASSERT_TRUE(a && b);
  auto* mate = dynamic_cast<TJoint*>(b->AdjustedJoint);
  ASSERT_TRUE(mate) << JointNames(m);
  ASSERT_EQ(mate->GetBody1(), a);
  // the tree is kept as the CAD build keeps it after its joints
  m.KeepFullTree = true;
  // the joint that carries B goes: B is in no tree any more
  m.RemoveElement(m.JointList.IndexOf(mate), etJoint);
  ASSERT_EQ(JointNames(m), "jA");
  EXPECT_FALSE(b->InTree());
  EXPECT_FALSE(m.KeepFullTree);
  // a joint from the base carries B again
  m.KeepFullTree = true;
  auto joint = std::make_unique<TJoint>(&m);
  TJoint* j = joint.get();
  j->SetBody1(BaseBody.get());
  j->SetBody2(b);
  j->SetName("jB");
  m.JointList.Add(std::move(joint));
  m.OnJointListChanged(false, true);
  EXPECT_EQ(b->AdjustedJoint, j);
  EXPECT_FALSE(m.KeepFullTree);
}

TEST(CadRebuildTest, ResetBodyHandsTheElementsOver) {
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(TwoMatedParts(), true, false));
  TBody* a = BodyNamed(m, "A");
  TBody* b = BodyNamed(m, "B");
  TUNDOList undo;
  m.ResetBody(a, b, &undo);
  for (int32_t i = 0; i < m.JointList.Count(); ++i) {
    auto* j = static_cast<TJoint*>(m.JointList[i]);
    EXPECT_NE(j->GetBody1(), a) << j->GetName();
    EXPECT_NE(j->GetBody2(), a) << j->GetName();
  }
  // both joints touched A: both recorded as modified
  EXPECT_EQ(Count(undo, meElement), 2);
}

TEST(CadRebuildTest, AppendHandsOverPartsMatesAndTheAssemblyTree) {
  TQWCADObject m(nullptr), other(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(Part("A", 0, 1, "0,0,0,") + "with end;\r\n", true, false));
  ASSERT_TRUE(other.ReadQWCadFile(Part("P", 0, 1, "0,0,0,") + Part("Q", 1, 1, "1,0,0,") +
                                      "with mate;\r\n  name=\"M\";\r\n  part1=\"P\";\r\n  part2=\"Q\";\r\n"
                                      "  matetype=concentric;\r\n  align=none;\r\n  entitytype1=cylinder;\r\n"
                                      "  entitytype2=cylinder;\r\n  entitydata=0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,;\r\n"
                                      "with assembly; name=\"\";\r\n  parts=\"P\",\"Q\";\r\nwith assemblyend;\r\n"
                                      "with end;\r\n",
                                  true, false));
  ASSERT_EQ(other.PartList.Count(), 2);
  TPart* p = other.PartList[0];
  m.Append(&other, nullptr);
  EXPECT_EQ(m.PartList.Count(), 3);
  EXPECT_EQ(m.MateList.Count(), 1);
  EXPECT_EQ(other.PartList.Count(), 0);
  EXPECT_EQ(m.BodyList.Count(), 3);
  ASSERT_EQ(m.Assembly->SubAssemblyList.Count(), 1);
  TAssembly* imported = m.Assembly->SubAssemblyList[0];
  EXPECT_EQ(imported->Name, "Imported");
  EXPECT_EQ(imported->Owner, m.Assembly.get());
  std::vector<TAssembly*> chain;
  m.GetAssemblyListForPart(chain, p);
  // the assembly read from the text hangs below the other model's root, which is now "Imported"
  ASSERT_EQ(chain.size(), 3u);
  ASSERT_EQ(imported->SubAssemblyList.Count(), 1);
  EXPECT_EQ(chain[0], imported->SubAssemblyList[0]);
  EXPECT_EQ(chain[1], imported);
  EXPECT_EQ(chain[2], m.Assembly.get());
  // the other model keeps an empty root of its own
  ASSERT_TRUE(other.Assembly);
  EXPECT_TRUE(other.Assembly->IsEmpty());
  EXPECT_EQ(m.GetBodyForPart(p)->GetName(), "P");
}

}  // namespace
}  // namespace qw

namespace qw {
namespace QW_UNIT {

TEST(CadRebuildTest, MateJointsDrawTheirSidesOnTheirBodies) {
  TQWCADObject m(nullptr);
  ASSERT_TRUE(m.ReadQWCadFile(
      Part("A", 0, 1, "0,0,0,") + Part("B", 2, 1, "2,0,0,") +
          "with mate;\r\n  name=\"M1\";\r\n  part1=\"A\";\r\n  part2=\"B\";\r\n  matetype=coincident;\r\n  align=none;\r\n"
          "  entitytype1=plane;\r\n  entitytype2=plane;\r\n  entitydata=0.1,0.2,0.3,0,0,2,0.5,0,0,0,3,0,0,0,0,0,;\r\n"
          "with mate;\r\n  name=\"M2\";\r\n  part1=\"A\";\r\n  part2=\"B\";\r\n  matetype=coincident;\r\n  align=none;\r\n"
          "  entitytype1=plane;\r\n  entitytype2=point;\r\n  entitydata=0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,;\r\n"
          "with end;\r\n",
      true, false));
  TMateJoint* d = nullptr;
  TMateJoint* withPoint = nullptr;
  for (int32_t i = 0; i < m.JointList.Count(); ++i) {
    auto* md = dynamic_cast<TMateJoint*>(static_cast<TJoint*>(m.JointList[i])->JointData.get());
    if (!md) continue;
    if (md->GetManifoldType(2) == mfPoint) withPoint = md;
    else d = md;
  }
  ASSERT_TRUE(d && withPoint);
  ASSERT_TRUE(d->Parent);
  ASSERT_NE(d->NormalImage->GO, nullptr);  // the shared arrow image
  d->Refresh();
  // place both bodies: turned about z by 30 degrees and moved
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  for (TBody* b : {d->Parent->GetBody1(), d->Parent->GetBody2()}) {
    b->Position = {1, 2, 3};
    const double rows[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) b->Orientation.m[k] = rows[k];
  }
  Eigen::Matrix3d R;
  R << c, -s, 0, s, c, 0, 0, 0, 1;
  const Eigen::Vector3d r(1, 2, 3);
  for (int side = 1; side <= 2; ++side) {
    TAVector* v = d->GetNormalImage(side);
    ASSERT_TRUE(v) << side;
    const TVector3& pt = d->nAttachmentPoints[side - 1];
    const TVector3& e = d->JointVectors[side - 1];
    const Eigen::Vector3d p = r + R * Eigen::Vector3d(pt.x, pt.y, pt.z);
    const Eigen::Vector3d u = R * Eigen::Vector3d(e.x, e.y, e.z).normalized();
    EXPECT_NEAR(v->Position.x, p.x(), 1e-14);
    EXPECT_NEAR(v->Position.y, p.y(), 1e-14);
    EXPECT_NEAR(v->Position.z, p.z(), 1e-14);
    EXPECT_NEAR(v->Vector.x, u.x(), 1e-14);
    EXPECT_NEAR(v->Vector.y, u.y(), 1e-14);
    EXPECT_NEAR(v->Vector.z, u.z(), 1e-14);
    EXPECT_EQ(v->fColor, side == 1 ? 0x0000FF : 0xFF0000);
  }
  // a point side has no direction; neither has a side outside 1..2
  EXPECT_EQ(withPoint->GetNormalImage(2), nullptr);
  EXPECT_EQ(d->GetNormalImage(3), nullptr);
  // nor a zero vector
  d->JointVectors[0] = {0, 0, 0};
  EXPECT_EQ(d->GetNormalImage(1), nullptr);
}

}  // namespace
}  // namespace qw
