// The mate joint data: the effective type and the number of equations of
// every mate type on every pair of sides, the text of the "matejoint"
// block read and written back byte for byte, the exchange of the sides and
// the checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "modeltext/read_util.h"
#include "tests/common/test_util.h"
#include "modeltext/services.h"

namespace qw {
namespace {

// Code is the number ManifoldPair() must give for the two side kinds. It does not depend on their
// order: point with plane and plane with point both give 7, so the mixed pairs stand twice in the
// table.
struct Pair {
  int32_t Side1, Side2, Code;
};
// each pair in both orders
const Pair kPairs[] = {{mfPoint, mfPoint, 105}, {mfPoint, mfLine, 6}, {mfLine, mfPoint, 6}, {mfPoint, mfPlane, 7},
                       {mfPlane, mfPoint, 7},   {mfLine, mfLine, 8},  {mfLine, mfPlane, 9}, {mfPlane, mfLine, 9},
                       {mfPlane, mfPlane, 10}};

// equations by effective type and pair, columns 105, 6, 7, 8, 9, 10
int32_t Equations(int32_t type, int32_t pair) {
  // kCodes names the columns of kRows and the code search below depends on the same order.
  // Example: a distance mate (type 5) on a plane and a line (pair 9) takes row 2, column 4, which
  // is 2 equations.
  static const int32_t kCodes[6] = {105, 6, 7, 8, 9, 10};
  static const int32_t kRows[4][6] = {{3, 2, 1, 4, 2, 3}, {0, 0, 0, 2, 1, 2}, {1, 1, 1, 3, 2, 3}, {1, 1, 1, 1, 1, 1}};
  // The four types with a row are 0, 3, 5 and 6. The other effective types, among them 1, 2, 4 and
  // -1, go to row -1 and count no equations.
  const int32_t row = type == 0 ? 0 : type == 3 ? 1 : type == 5 ? 2 : type == 6 ? 3 : -1;
  if (row < 0) return 0;
  for (int32_t c = 0; c < 6; ++c)
    if (kCodes[c] == pair) return kRows[row][c];
  // A pair code outside the table gives -1, which differs from the valid answer 0, so a wrong code
  // shows up in the comparison.
  return -1;
}

class MateJointTest : public ::testing::Test {
 protected:
  // Runs before each test. The function library is set up again here since TearDown frees it,
  // while the model core outlives a test and is built just when BaseBody does not exist yet. A
  // failed load of the resource file ends the test before its body runs.
  void SetUp() override {
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  }
  void TearDown() override { FreeFunctionLibrary(); }
};

// Runs 11 mate cases on 9 ordered pairs. FinalMateType() is compared with the table, and the
// equation count is then looked up from the expected effective type, not from the type that was
// set.
TEST_F(MateJointTest, EffectiveTypesAndEquationsOfEveryTypeAndPair) {
  struct Case {
    int32_t Type;
    const char* Param;
    // effective type for the pairs 105, 6, 7, 8, 9, 10
    int32_t Effective[6];
  };
  const Case cases[] = {
      {mtCoincident, "", {0, 0, 0, 0, 0, 0}},
      // a concentric mate of two lines (or points) is a coincidence
      {mtConcentric, "", {0, 1, 1, 0, 1, 1}},
      // perpendicular: an angle of 90 degrees; a line and a plane resolve to perpendicular
      {mtPerpendicular, "", {6, 6, 6, 6, 2, 6}},
      {mtParallel, "", {3, 3, 3, 3, 3, 3}},
      // a tangent mate of two lines or points with no parameter is a coincidence
      {mtTangent, "", {0, 4, 4, 0, 4, 4}},
      {mtDistance, "5", {5, 5, 5, 5, 5, 5}},
      {mtDistance, "0", {0, 5, 5, 0, 5, 5}},
      {mtAngle, "30", {6, 6, 6, 6, 6, 6}},
      {mtAngle, "0", {0, 0, 0, 0, 0, 0}},
      {mtAngle, "90", {6, 6, 6, 6, 2, 6}},
      // an unknown type with no parameter between two lines or points counts as a coincidence
      {mtUnknown, "", {0, -1, -1, 0, -1, -1}},
  };
  static const int32_t kCodes[6] = {105, 6, 7, 8, 9, 10};
  for (const Case& c : cases)
    for (const Pair& p : kPairs) {
      // A new joint for each combination, because the type of a joint can change while it is
      // evaluated: a perpendicular mate ends as an angle of 90, which would carry over to the next
      // pair.
      TMateJoint m(nullptr);
      m.SetMateType(c.Type);
      m.SetMateParam(c.Param);
      // The mf kinds are passed where a CAD kind is expected. That works while point, line and
      // plane have the same numbers in both, and the check of ManifoldPair() would show a
      // difference.
      m.SetManifoldFromCad(1, p.Side1);
      m.SetManifoldFromCad(2, p.Side2);
      EXPECT_EQ(m.ManifoldPair(), p.Code);
      // An unknown code makes find return the end, so col is 6 and the assertion stops the test
      // before the table is indexed.
      const int32_t col = static_cast<int32_t>(std::find(kCodes, kCodes + 6, p.Code) - kCodes);
      ASSERT_LT(col, 6);
      const int32_t expected = c.Effective[std::min(col, 5)];
      const std::string what = TMateJoint::MateTypeWord(c.Type) + " " + c.Param + " on " + std::to_string(p.Code);
      EXPECT_EQ(m.FinalMateType(), expected) << what;
      EXPECT_EQ(m.NMateEquations(), Equations(expected, p.Code)) << what;
    }
}

// After FinalMateType() the joint of two lines reports the type angle and the parameter "90", so
// the change is visible to later callers. The numeric value is near 0, as the cosine of 90 degrees
// is, and not 90. A line with a plane keeps the perpendicular type, has the value 1 and adds no
// equations.
TEST_F(MateJointTest, PerpendicularBecomesAnAngleForGood) {
  TMateJoint lines(nullptr);
  lines.SetMateType(mtPerpendicular);
  lines.SetManifoldFromCad(1, 2);
  lines.SetManifoldFromCad(2, 4);  // a cylinder is a line
  EXPECT_EQ(lines.FinalMateType(), mtAngle);
  EXPECT_LT(std::fabs(lines.NumericMateData), 1e-7);
  EXPECT_EQ(lines.GetMateType(), mtAngle);
  EXPECT_EQ(lines.GetMateParam(), "90");
  TMateJoint linePlane(nullptr);
  linePlane.SetMateType(mtPerpendicular);
  linePlane.SetManifoldFromCad(1, 5);  // a cone is a line
  linePlane.SetManifoldFromCad(2, 3);
  EXPECT_EQ(linePlane.FinalMateType(), mtPerpendicular);
  EXPECT_NEAR(linePlane.NumericMateData, 1, 1e-15);
  EXPECT_EQ(linePlane.NMateEquations(), 0);
  // kinds that are no CAD entity leave a side as it was
  TMateJoint fresh(nullptr);
  // Kind 7 is ignored and the side stays mfNone, while kind 6 is accepted and counts as a point.
  fresh.SetManifoldFromCad(1, 7);
  EXPECT_EQ(fresh.GetManifoldType(1), mfNone);
  fresh.SetManifoldFromCad(1, 6);
  EXPECT_EQ(fresh.GetManifoldType(1), mfPoint);
}

TEST_F(MateJointTest, AllowedTypesAndKinds) {
  TMateJoint m(nullptr);
  m.SetManifoldFromCad(1, 1);
  m.SetManifoldFromCad(2, 3);
  EXPECT_FALSE(m.CanSetMateType(mtConcentric));
  EXPECT_FALSE(m.CanSetMateType(mtTangent));
  EXPECT_TRUE(m.CanSetMateType(mtDistance));
  // From here the question is turned round: with the type fixed as concentric, the side kinds are
  // limited, and just a line passes.
  m.SetMateType(mtConcentric);
  EXPECT_FALSE(m.CanSetManifoldType(mfPoint));
  EXPECT_FALSE(m.CanSetManifoldType(mfPlane));
  EXPECT_TRUE(m.CanSetManifoldType(mfLine));
}

// Adds to the base fixture a reader error handler that collects "code text" lines. The handler
// holds a pointer to the test object, so TearDown resets the services before that object goes.
class MateJointTextTest : public MateJointTest {
 protected:
  void SetUp() override {
    MateJointTest::SetUp();
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reports.push_back(std::to_string(code) + " " + text);
    };
  }
  void TearDown() override {
    modeltext::ResetServices();
    InstallModelServices();
    MateJointTest::TearDown();
  }
  std::vector<std::string> reports;
};

std::string Body(const char* name) { return std::string("with body; name=\"") + name + "\";\r\n"; }

TEST_F(MateJointTextTest, NewDataLinesAndBlockRoundTrip) {
  TMateJoint fresh(nullptr);
  std::vector<std::string> lines;
  fresh.Save(lines);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  with matejoint; matetype=unknown;");
  EXPECT_EQ(lines[1], "  align=none;");
  EXPECT_EQ(lines[2], "  manifold1=unknown; manifold2=unknown;mateparam=; ");

  // The input differs on purpose from what is written: two statements share a line, side 2 is a
  // cylinder and the parameter is an expression. The output has a line for the alignment, the kind
  // "line" and the unevaluated text 2*0.5.
  const std::string text = "with main; version=70 ;\r\n" + Body("B1") + Body("B2") +
                           "with joint1; name=\"M\"; type=matejoint; bd1=\"B1\"; bd2=\"B2\";\r\n"
                           "  with matejoint; matetype=distance; align=against;\r\n"
                           "  manifold1=plane; manifold2=cylinder; mateparam=2*0.5;\r\n"
                           "  ro1x=0; ro1y=0; ro1z=0.1; ro2x=1; ro2y=0; ro2z=0;\r\n"
                           "  e1x=0; e1y=0; e1z=1; e2x=0; e2y=1; e2z=0;\r\n"
                           "with end;\r\n";
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text)) << (reports.empty() ? "" : reports[0]);
  ASSERT_EQ(model.JointList.Count(), 1);
  auto* j = static_cast<TJoint*>(model.JointList[0]);
  auto* d = dynamic_cast<TMateJoint*>(j->JointData.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetMateType(), mtDistance);
  EXPECT_EQ(d->MateAlign, 2);
  EXPECT_EQ(d->GetManifoldType(1), mfPlane);
  EXPECT_EQ(d->GetManifoldType(2), mfLine);
  // 2*0.5 evaluates to 1. The 2 equations are the table entry for a distance between a plane and a
  // line.
  EXPECT_EQ(d->nMateParam, 1);
  EXPECT_EQ(d->NMateEquations(), 2);
  // the joint carries the data's points
  EXPECT_EQ(j->GetPointExpression(1, 3), "0.1");
  // written and read again: the same joints
  const std::string once = model.SaveToString();
  TQWMBSObject again(nullptr);
  ASSERT_TRUE(again.ReadFromString(once));
  const std::string joints = "$ ---------------- Joints";
  const std::string twice = again.SaveToString();
  // Checked first, since substr with a position that was not found would throw. The texts are
  // compared from the joints heading on, so changes in the model's head between the two writings
  // do not count.
  ASSERT_NE(once.find(joints), std::string::npos);
  EXPECT_EQ(twice.substr(twice.find(joints)), once.substr(once.find(joints)));
  EXPECT_NE(once.find("  with matejoint; matetype=distance;\r\n  align=against;\r\n"
                      "  manifold1=plane; manifold2=line;mateparam=2*0.5; \r\n"),
            std::string::npos)
      << once;
}

// The input gives a point as side 1 and a plane as side 2. After reading, the plane is side 1, so
// everything that belongs to a side has to swap with it: ro2 = (4, 5, 6) becomes the first point
// and ro1 = (1, 2, 3) the second.
TEST_F(MateJointTextTest, LowerKindOnSideOneIsExchanged) {
  const std::string text = "with main; version=70 ;\r\n" + Body("B1") + Body("B2") +
                           "with joint1; name=\"M\"; type=matejoint; bd1=\"B1\"; bd2=\"B2\";\r\n"
                           "  with matejoint; matetype=distance; align=none;\r\n"
                           "  manifold1=point; manifold2=plane; mateparam=3;\r\n"
                           "  ro1x=1; ro1y=2; ro1z=3; ro2x=4; ro2y=5; ro2z=6;\r\n"
                           "  e1x=0; e1y=0; e1z=0; e2x=0; e2y=0; e2z=1;\r\n"
                           "with end;\r\n";
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text));
  auto* j = static_cast<TJoint*>(model.JointList[0]);
  auto* d = static_cast<TMateJoint*>(j->JointData.get());
  // the plane is side 1 now: bodies, vectors and points follow
  EXPECT_EQ(d->GetManifoldType(1), mfPlane);
  EXPECT_EQ(d->GetManifoldType(2), mfPoint);
  EXPECT_EQ(j->GetBody1()->GetName(), "B2");
  EXPECT_EQ(j->GetBody2()->GetName(), "B1");
  // This is e2 of the text. Had the vectors stayed in place, the first would be e1, which is zero.
  EXPECT_EQ(d->JointVectors[0].z, 1);
  EXPECT_EQ(d->GetPointExpression(1, 1), "4");
  EXPECT_EQ(j->GetPointExpression(2, 3), "3");
  EXPECT_EQ(j->nAttachmentPoints[0].y, 5);
}

TEST_F(MateJointTextTest, Checks) {
  struct Case {
    int32_t Type, Side1, Side2;
    TVector3 E1;
    int32_t Message;  // 0: no line
  };
  // Three faulty mates and one good one: no type, tangent on a plane and a point, a zero direction
  // vector for the plane, and the same distance mate with a proper vector.
  const Case cases[] = {
      {mtUnknown, 3, 3, {0, 0, 1}, 1285},
      {mtTangent, 3, 1, {0, 0, 1}, 1282},
      {mtDistance, 3, 1, {0, 0, 0}, 1287},
      {mtDistance, 3, 1, {0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    TMateJoint m(nullptr);
    m.SetMateType(c.Type);
    m.SetManifoldFromCad(1, c.Side1);
    m.SetManifoldFromCad(2, c.Side2);
    m.JointVectors[0] = c.E1;
    TProblemList errors;
    m.Verify(errors, "M", nullptr);
    std::string all;
    for (const auto& e : errors) all += e.Text + "|";
    // The good case looks just for the wording of mate messages, so unrelated problems that Verify
    // lists do not fail it. The faulty cases need the full line: error prefix, the name "M" passed
    // in, and the message text.
    if (c.Message == 0) {
      EXPECT_EQ(all.find(" - the mate"), std::string::npos) << all;
    } else {
      EXPECT_NE(all.find(GetResText(272) + ": M - " + GetResText(c.Message)), std::string::npos) << all;
    }
  }
}

}  // namespace
}  // namespace qw
