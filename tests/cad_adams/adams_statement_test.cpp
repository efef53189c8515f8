// The data statements beyond parts and joints: primitive joints, bushings
// and fields, matrices and curves, motions, spring-dampers and forces that
// act on one side only.
#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <memory>
#include <string>

#include "cad/adams_import.h"
#include "foundation/vector3.h"
#include "foundation/rotations.h"
#include "model/bodies/body.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// two parts with two markers each: 10, 11 on the ground, 20, 21 on part 2
const char* const kTwoParts =
    "PART/1, GROUND\nMARKER/10, PART = 1\nMARKER/11, PART = 1, QP = 0, 0, 1\n"
    "PART/2, MASS = 1\nMARKER/20, PART = 2\nMARKER/21, PART = 2, QP = 1, 0, 0, REULER = 0D, 90D, 0D\n";

// The model that a test inspects is reached through im, which also holds the Log and MatrixArray
// the tests read afterwards. im therefore has to stay in place for as long as the reference
// returned by Import is in use.
class AdamsStatements : public ModelRunTest {
 protected:
  // The statements are appended to kTwoParts, so they can name markers 10, 11, 20 and 21 directly;
  // BodyList[0] is then the ground and BodyList[1] is part 2. The check is an EXPECT because a
  // gtest ASSERT cannot be used in a function that returns a value, so a failed import is reported
  // but does not stop the test here.
  TQWMBSObject& Import(const std::string& statements) {
    im = std::make_unique<adams::TAdamsImport>();
    std::string error;
    EXPECT_FALSE(im->Import(std::string(kTwoParts) + statements, "", error).empty()) << error;
    return *im->QWObject;
  }
  std::unique_ptr<adams::TAdamsImport> im;
};

// A single JOINT statement leaves two entries in JointList, so the joint under test sits at index
// 1, here and in the tests below. Its body order follows the markers: I = 10 gives the ground as
// the first body, J = 20 gives part 2 as the second.
TEST_F(AdamsStatements, SphericalJointTurnsAboutThreeAxesBetweenItsMarkers) {
  TQWMBSObject& m = Import("JOINT/5, SPHERICAL, I = 10, J = 20\n");
  ASSERT_EQ(m.JointList.Count(), 2);
  auto* j = dynamic_cast<TJoint*>(m.JointList[1]);
  EXPECT_EQ(j->Kind(), jkComm);
  EXPECT_EQ(j->QWTag, 5);
  EXPECT_FALSE(j->AutoPos);
  int32_t rotations = 0;
  // Adds one only for an element that is both variable and a rotation, so constant rotations that
  // merely place the joint do not count towards the three.
  for (TET* et : j->GeneralData()->ETList) rotations += et->IsVariable() && et->IsRotation();
  EXPECT_EQ(rotations, 3);
  EXPECT_EQ(j->GetBody1(), m.BodyList[0]);
  EXPECT_EQ(j->GetBody2(), m.BodyList[1]);
}

// a joint whose parts stood turned about its axis in ADAMS: the assembled
// model keeps that turn, whichever way it goes and whatever the axis
TEST_F(AdamsStatements, JointKeepsTheTurnOfItsPartsAboutItsAxis) {
  // partEuler serves twice, pasted into the deck and parsed back by the sscanf below, so each case
  // must keep the "30D, 0D, 0D" form with a D after every number.
  struct Case {
    const char* kind;
    const char* partEuler;    // part 2 in the ground
    const char* markerEuler;  // the joint's markers: J in the ground, I in part 2
  };
  // The part's turn must be about the joint axis, the markers' z. With marker angles of zero that
  // is the ground z, so the part turns by its first angle. With markers at 90D, 90D, 0D the z axis
  // points along the ground x, so the part turns by its second angle, the one about x.
  for (const Case& c : {Case{"REVOLUTE", "30D, 0D, 0D", "0D, 0D, 0D"}, Case{"REVOLUTE", "-50D, 0D, 0D", "0D, 0D, 0D"},
                        Case{"TRANSLATIONAL", "30D, 0D, 0D", "0D, 0D, 0D"},
                        Case{"TRANSLATIONAL", "-70D, 0D, 0D", "0D, 0D, 0D"},
                        Case{"REVOLUTE", "0D, 40D, 0D", "90D, 90D, 0D"},
                        Case{"TRANSLATIONAL", "0D, -25D, 0D", "90D, 90D, 0D"},
                        Case{"CYLINDRICAL", "30D, 0D, 0D", "0D, 0D, 0D"}, Case{"FIXED", "30D, 0D, 0D", "0D, 0D, 0D"}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.partEuler);
    // Marker 1 and the origin of part 2 both lie at 1, 2, 3, and marker 2 lies at that origin. The
    // joint's markers thus coincide in position and differ only by the turn about their common z,
    // for example 30 degrees in the first case. CM names marker 3 before it is declared.
    const std::string deck = std::string("PART/1, GROUND\nMARKER/1, PART = 1, QP = 1, 2, 3, REULER = ") +
                             c.markerEuler + "\nPART/2, MASS = 1, CM = 3, IP = 1, 1, 1, QG = 1, 2, 3, REULER = " +
                             c.partEuler + "\nMARKER/2, PART = 2, REULER = " + c.markerEuler +
                             "\nMARKER/3, PART = 2\nJOINT/1, " + c.kind + ", I = 2, J = 1\n";
    im = std::make_unique<adams::TAdamsImport>();
    std::string error;
    ASSERT_FALSE(im->Import(deck, "", error).empty()) << error;
    TQWMBSObject& m = *im->QWObject;
    ASSERT_EQ(m.BodyList.Count(), 2);
    TBody* b = m.BodyList[1];
    // the part's orientation in ADAMS: body-fixed z, x, z angles
    double a[3] = {0, 0, 0};
    ASSERT_EQ(std::sscanf(c.partEuler, "%lfD, %lfD, %lfD", &a[0], &a[1], &a[2]), 3);
    TMatrix3 S;
    Mat3Identity(S);
    // Each call builds on the matrix left by the one before, so S must start as the identity and
    // the z, x, z order must stay: turns about different axes do not commute.
    ElementaryRotation(3, S, true, a[0] * std::numbers::pi / 180);
    ElementaryRotation(1, S, true, a[1] * std::numbers::pi / 180);
    ElementaryRotation(3, S, true, a[2] * std::numbers::pi / 180);
    for (int32_t r = 1; r <= 3; ++r)
      for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(b->Orientation(r, k), S(r, k), 1e-9) << r << "," << k;
    EXPECT_NEAR(b->Position.x, 1, 1e-9);
    EXPECT_NEAR(b->Position.y, 2, 1e-9);
    EXPECT_NEAR(b->Position.z, 3, 1e-9);
  }
}

// Four statements leave three variables, because the one calling USER is dropped and only logged.
// VARIABLE/1 refers to a variable and a DIFF that come later in the deck, so its expression can
// only be right once all names are known.
TEST_F(AdamsStatements, VariablesResolveForwardAndFunctionsConvert) {
  TQWMBSObject& m = Import(
      "! adams_view_name='v1'\nVARIABLE/1, FUNCTION = VARVAL(2)*2 + DIF(3)\n"
      "! adams_view_name='v2'\nVARIABLE/2, FUNCTION = STEP(TIME, 0, 0, 1, 5)\n"
      "! adams_view_name='d3'\nDIFF/3, FUNCTION = -DM(11, 21)**2 + 90d\n"
      "! adams_view_name='u'\nVARIABLE/4, FUNCTION = USER(1, 2)\n");
  ASSERT_EQ(m.VarList.Count(), 3);
  EXPECT_EQ(m.VarList[0]->GetName(), "v1");
  EXPECT_EQ(m.VarList[0]->QWTag, 1);
  EXPECT_EQ(m.VarList[1]->GetExpression(), "step(t,0,0,1,5)");
  // A DIFF carries its id negated, which keeps DIFF/3 apart from a VARIABLE/3 when looking up by
  // tag.
  EXPECT_EQ(m.VarList[2]->QWTag, -3);
  EXPECT_NE(m.VarList[2]->GetExpression().find("integral("), std::string::npos);
  EXPECT_NE(m.VarList[2]->GetExpression().find("dm(Body.marker_11,Body1.marker_21)^"), std::string::npos)
      << m.VarList[2]->GetExpression();
  // The angle 90d arrives in radians, as pi/2.
  EXPECT_NE(m.VarList[2]->GetExpression().find("1.5707963267948966"), std::string::npos);
  // the forward references name the variables
  const std::string v1 = m.VarList[0]->GetExpression();
  EXPECT_NE(v1.find("v2"), std::string::npos) << v1;
  EXPECT_NE(v1.find("d3"), std::string::npos) << v1;
  bool user = false;
  // rfind with position 0 matches only at the start of the line, so text after the variable's name
  // does not matter.
  for (const std::string& l : im->Log) user |= l.rfind("User functions are not supported: Diff(u)", 0) == 0;
  EXPECT_TRUE(user);
  // without the option, no variables
  im = std::make_unique<adams::TAdamsImport>();
  // The helper creates its importer and runs it at once, so an option can only be set on one made
  // by hand, before its Import call. From here on the result is read through im and not through m,
  // which came from the replaced importer.
  im->ConvertVariables = false;
  std::string error;
  im->Import(std::string(kTwoParts) + "VARIABLE/2, FUNCTION = TIME\n", "", error);
  EXPECT_EQ(im->QWObject->VarList.Count(), 0);
}

TEST_F(AdamsStatements, ActionOnlyForceImportsNothing) {
  TQWMBSObject& m = Import("SFORCE/3, TRANSLATIONAL, ACTIONONLY, I = 21, J = 11, FUNCTION = 5\n");
  EXPECT_EQ(m.BFrcList.Count(), 0);
  EXPECT_EQ(m.STrqList.Count(), 0);
}

// The fifth row repeats the first, so a closed curve keeps four points and is marked periodic
// instead.
TEST_F(AdamsStatements, ClosedCurveOfAMatrixDropsItsRepeatedLastPoint) {
  TQWMBSObject& m = Import(
      "MATRIX/4, FULL = RORDER, ROWS = 5, COLUMNS = 3, VALUES = 0, 0, 0, 1000, 0, 0, 1000, 1000, 0, 0, 1000, 0, 0, 0, 0\n"
      "UNITS/, LENGTH = MM\nCURVE/1, CLOSED, MATRIX = 4\n");
  ASSERT_EQ(im->MatrixArray.size(), 1u);
  // The matrix keeps the deck's raw number. Scaling happens when the curve takes its points: 1000
  // mm becomes 1.0 in the third point below.
  EXPECT_EQ(im->MatrixArray[0][1][0], 1000.0);
  ASSERT_EQ(m.CurveList.Count(), 1);
  auto* c = dynamic_cast<TQWCurve*>(m.CurveList[0]);
  ASSERT_NE(c, nullptr);
  auto* d = dynamic_cast<TQWCurve3DPoints*>(c->CurveData.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Points.Count(), 4);
  EXPECT_TRUE(d->Periodic);
  const std::vector<TVector3> p = d->NumericPoints();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_DOUBLE_EQ(p[2].x, 1.0);
  EXPECT_DOUBLE_EQ(p[2].y, 1.0);
}

// a long matrix, one value a line, is read in one pass over its statement
// a point-curve contact takes a copy of the curve of its id, placed on the
// reference marker, and no friction; a curve id not read leaves it without one
TEST_F(AdamsStatements, PointCurveContactMovesACopyOfItsCurve) {
  // The curves are declared as 7 and then 3, so that an id, a list position and a matrix number
  // cannot be mistaken for one another. The third CurveList entry is the copy made for pt_1; pt_2
  // names curve 5, which does not exist, and adds none.
  TQWMBSObject& m = Import(
      "MATRIX/1, FULL = RORDER, ROWS = 2, COLUMNS = 3, VALUES = 0, 0, 0, 1, 0, 0\n"
      "MATRIX/2, FULL = RORDER, ROWS = 3, COLUMNS = 3, VALUES = 0, 0, 0, 0, 2, 0, 0, 2, 2\n"
      "! adams_view_name='c7'\nCURVE/7, MATRIX = 1\n! adams_view_name='c3'\nCURVE/3, MATRIX = 2\n"
      "! adams_view_name='pt_1'\nPTCV/1, I = 21, RM = 11, CURVE = 3\n"
      "! adams_view_name='pt_2'\nPTCV/2, I = 20, RM = 10, CURVE = 5\n");
  ASSERT_EQ(m.CFrcList.Count(), 2);
  ASSERT_EQ(m.CurveList.Count(), 3);
  auto* c = dynamic_cast<TContFrc*>(m.CFrcList[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetName(), "pt_1");
  EXPECT_EQ(c->GetElementType(), ckPointCurve);
  auto* d = dynamic_cast<TContPointCurve*>(c->CFrcData.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->f, "");
  EXPECT_EQ(d->F0, "");
  // the contact point is marker 21 on part 2; the curve moves with the ground
  EXPECT_EQ(d->fPoint[0], "1");
  EXPECT_EQ(c->GetBody1(), m.BodyList[1]);
  EXPECT_EQ(c->GetBody2(), m.BodyList[0]);
  ASSERT_EQ(d->Curve, m.CurveList[2]);
  EXPECT_EQ(d->Curve->GetName(), "pt_1_c3");
  // curve 3 (the second read), not the third of the list
  auto* points = dynamic_cast<TQWCurve3DPoints*>(d->Curve->CurveData.get());
  ASSERT_NE(points, nullptr);
  const std::vector<TVector3> p = points->NumericPoints();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_DOUBLE_EQ(p[2].y, 2.0);
  EXPECT_DOUBLE_EQ(p[2].z, 2.0);
  // The copy is shifted by the z of reference marker 11, whose QP is 0, 0, 1, while its points
  // stay as read from matrix 2.
  EXPECT_EQ(d->Curve->sPosition->ro1(3), "1");
  auto* bare = dynamic_cast<TContPointCurve*>(dynamic_cast<TContFrc*>(m.CFrcList[1])->CFrcData.get());
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Curve, nullptr);
  bool logged = false;
  for (const std::string& line : im->Log) logged = logged || line.find("CURVE = 5") != std::string::npos;
  EXPECT_TRUE(logged);
}

// gear and rack-and-pinion couplers are not imported: the log says so and
// the rest of the deck is read
TEST_F(AdamsStatements, GearAndRackCouplersAreNamedInTheLog) {
  TQWMBSObject& m = Import("GCON/1, I = 10, JFLOAT = 20, ORIENT = 21\nRACKPIN/2, JOINTI = 1, JOINTJ = 2, DIAMETER = 1\n"
                           "JOINT/3, REVOLUTE, I = 20, J = 10\n");
  for (const char* kind : {"GCON is not imported", "RACKPIN is not imported"}) {
    bool logged = false;
    for (const std::string& line : im->Log) logged = logged || line.find(kind) != std::string::npos;
    EXPECT_TRUE(logged) << kind;
  }
  // The revolute comes after both couplers in the deck, so finding it shows that reading went on
  // past them.
  EXPECT_EQ(m.JointList.Count(), 2);
  EXPECT_EQ(m.SFrcList.Count(), 0);
}

TEST_F(AdamsStatements, LongMatrixIsReadWhole) {
  std::string m = "MATRIX/8, FULL = CORDER, ROWS = 3, COLUMNS = 30000, VALUES = 0\n";
  // Every value after the first stands on its own line led by a comma, which makes it a
  // continuation of the MATRIX statement.
  for (int i = 1; i < 90000; ++i) m += ", " + std::to_string(i) + "\n";
  Import(m);
  ASSERT_EQ(im->MatrixArray.size(), 1u);
  ASSERT_EQ(im->MatrixArray[0].size(), 3u);
  // With CORDER the values run down the columns, so row r, column c holds 3*c + r: 3*29999 + 2 =
  // 89999 here. Read by rows, the next check would find 30000 in place of 1.
  EXPECT_EQ(im->MatrixArray[0][2][29999], 89999.0);
  EXPECT_EQ(im->MatrixArray[0][1][0], 1.0);
}

TEST_F(AdamsStatements, InlinePrimitiveWithoutIMarkerTakesJAsItsSecondSide) {
  TQWMBSObject& m = Import("JPRIM/7, INLINE, J = 21\n");
  ASSERT_EQ(m.JointList.Count(), 2);
  auto* j = dynamic_cast<TJoint*>(m.JointList[1]);
  EXPECT_EQ(j->Kind(), jkMate);
  auto* mate = dynamic_cast<TMateJoint*>(j->JointData.get());
  ASSERT_NE(mate, nullptr);
  EXPECT_EQ(mate->GetManifoldType(1), mfPoint);
  EXPECT_EQ(mate->GetManifoldType(2), mfLine);
  EXPECT_EQ(j->GetBody2(), m.BodyList[1]);
  EXPECT_EQ(j->GetBody1(), nullptr);
}

TEST_F(AdamsStatements, BushingTakesItsThreeValueListsInSystemUnits) {
  TQWMBSObject& m = Import(
      "UNITS/, LENGTH = MM\nBUSHING/9, I = 11, J = 21, K = 1, 2, 3, KT = 4, 5, 6, C = 7, 8, 9, CT = 1, 1, 1, FORCE = 1, 2\n");
  ASSERT_EQ(m.SFrcList.Count(), 1);
  auto* f = dynamic_cast<TSpecialFrc*>(m.SFrcList[0]);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->QWTag, 9);
  auto* b = dynamic_cast<TBushingForce*>(f->SFrcData.get());
  ASSERT_NE(b, nullptr);
  // K fills entries 0 to 2, KT starts at 3 and C at 6, so entry 8 is the third damping value, 9 N
  // s/mm, or 9000 in N s/m. The entries are text, so the number of digits written matters too.
  EXPECT_EQ(b->BushingParameters[0], "1000");   // N/mm in N/m
  EXPECT_EQ(b->BushingParameters[3], "0.229183");  // N mm/deg in N m/rad: 4e-3 * 180/pi
  EXPECT_EQ(b->BushingParameters[8], "9000");
  // a list of two values is no force
  EXPECT_NE(b->F0[0], "1");
  EXPECT_EQ(f->GetBody1(), m.BodyList[0]);
  EXPECT_EQ(f->GetBody2(), m.BodyList[1]);
}

// The motion adds no joint of its own: it changes the joint it names, both in the joint data's
// flag and in exactly one of its elementary transformations.
TEST_F(AdamsStatements, MotionMakesTheJointCoordinateAFunctionOfTime) {
  TQWMBSObject& m = Import("JOINT/1, REVOLUTE, I = 10, J = 20\nMOTION/1, JOINT = 1, ROTATION, FUNCTION = 30D*TIME\n");
  auto* j = dynamic_cast<TJoint*>(m.JointList[1]);
  ASSERT_NE(j, nullptr);
  int32_t timed = 0;
  for (TET* et : j->GeneralData()->ETList) timed += et->IsTimeGiven();
  EXPECT_EQ(timed, 1);
  EXPECT_TRUE(dynamic_cast<T1dofJoint*>(j->JointData.get())->fTimeDependent);
}

TEST_F(AdamsStatements, SpringDamperMakesALinearForceWithItsRotationalPartABushing) {
  TQWMBSObject& m = Import(
      "SPRINGDAMPER/2, TRANSLATIONAL, I = 21, J = 11, K = 100, C = 2*a, LENGTH = 0.5\n"
      "SPRINGDAMPER/3, ROTATIONAL, I = 21, J = 11, KT = 10\n");
  ASSERT_EQ(m.BFrcList.Count(), 1);
  auto* f = dynamic_cast<TBFrc*>(m.BFrcList[0]);
  auto* law = dynamic_cast<TBFrcLinear*>(f->BFrcData());
  ASSERT_NE(law, nullptr);
  EXPECT_EQ(law->cStiff, "100");
  // A coefficient given as an expression is kept as text and multiplied by its unit factor, 1
  // here. The parentheses keep the factor acting on the whole of it, as in (a+b)*1. Plain numbers
  // such as 100 are written without this.
  EXPECT_EQ(law->cDiss, "(2*a)*1");
  EXPECT_EQ(law->x0, "0.5");
  ASSERT_EQ(m.SFrcList.Count(), 1);
  auto* b = dynamic_cast<TBushingForce*>(dynamic_cast<TSpecialFrc*>(m.SFrcList[0])->SFrcData.get());
  ASSERT_NE(b, nullptr);
  // Entry 5 is the third rotational stiffness, the one about z. KT is per degree, so 10 becomes
  // about 572.958 per radian. The comparison is between texts, so the expected value must agree to
  // the last digit written.
  EXPECT_EQ(b->BushingParameters[5], adams::ExactText(10 * (1.0 / 0.017453292519943295)));
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
