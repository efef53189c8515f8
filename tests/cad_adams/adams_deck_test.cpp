// ADAMS/Solver decks read into a model: what each deck's statements build
// (a table per deck), the text level (arguments, lists, units, values), the
// places where the tool's own reading is kept against a literal one, and
// broken decks that import what is readable and say what was skipped.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cad/adams_import.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using adams::TAdamsImport;

std::string Deck(const std::string& name) {
  return test::ReadFile(std::string(QW_ADAMS_FIXTURES) + "/decks/test_" + name + ".adm");
}

// the program's start-up, so that the model core and the function library are there
class AdamsDeck : public ModelRunTest {
 protected:
  TQWMBSObject& Import(const std::string& text) {
    std::string error;
    model = im->Import(text, "", error);
    EXPECT_FALSE(model.empty()) << error;
    return *im->QWObject;
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : im->Log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string LogText() const {
    std::string s;
    for (const std::string& l : im->Log) s += l + "\n";
    return s;
  }
  std::unique_ptr<TAdamsImport> im = std::make_unique<TAdamsImport>();
  std::string model;
};

// the kinds of the variable transformations of a joint's chain, "rv tv ..."
std::string Chain(TJoint& j) {
  std::string s;
  TGeneralizedJoint* g = j.GeneralData();
  if (!g) return s;
  for (TET* et : g->ETList)
    if (et && et->IsVariable()) s += std::string(s.empty() ? "" : " ") + (et->IsRotation() ? "rv" : "tv");
  return s;
}

// the z axis of a marker in the model frame as ADAMS places it: the body-313 rotation
Eigen::Vector3d AdamsZ(double a, double b, double c) {
  const double d = std::acos(-1.0) / 180;
  const Eigen::Matrix3d R = (Eigen::AngleAxisd(a * d, Eigen::Vector3d::UnitZ()) *
                             Eigen::AngleAxisd(b * d, Eigen::Vector3d::UnitX()) *
                             Eigen::AngleAxisd(c * d, Eigen::Vector3d::UnitZ()))
                                .toRotationMatrix();
  return R.col(2);
}

struct DeckCase {
  const char* name;
  int32_t kind;        // joint kind of joint 1
  const char* chain;   // its variable transformations
  const char* ixx;     // inertia texts of the pendulum in its body frame
  const char* iyy;
  const char* izz;
  const char* cmx;     // centre of mass, x
};

TEST_F(AdamsDeck, EachDeckBuildsItsPartsMarkersJointAndGravity) {
  const DeckCase cases[] = {
      // inertia given in a centre-of-mass marker turned -90 degrees about x: y and z swap
      {"Revolute_Case01", jkRotat, "rv", "0.04", "0.1", "0.1", "2"},
      {"Revolute_Case02", jkRotat, "rv", "0.04", "0.1", "0.1", "3"},
      {"Prismatic_Case01", jkTransl, "tv", "0.04", "0.1", "0.1", "2"},
      {"Cylindrical_Case01", jkComm, "rv tv", "0.04", "0.1", "0.1", "2"},
      {"Spherical_Case01", jkComm, "rv rv rv", "0.04", "0.1", "0.1", "2"},
      {"Universal_Case01", jkComm, "rv rv", "0.1", "0.04", "0.1", "0"},
      // a marker turned so that its z axis is the body's x axis: IP 0.1, 0.1, 0.04 about x
      {"Universal_Case02", jkComm, "rv rv", "0.04", "0.1", "0.1", "-2"},
  };
  for (const DeckCase& c : cases) {
    SCOPED_TRACE(c.name);
    im = std::make_unique<TAdamsImport>();
    TQWMBSObject& m = Import(Deck(c.name));
    EXPECT_EQ(im->ModelName, LowerCase(std::string("test_") + c.name));
    ASSERT_EQ(m.BodyList.Count(), 2);
    TBody* ground = m.BodyList[0];
    TBody* pendulum = m.BodyList[1];
    EXPECT_EQ(im->Ground, ground);
    EXPECT_EQ(ground->QWTag, 1);
    EXPECT_EQ(pendulum->QWTag, 2);
    EXPECT_EQ(pendulum->GetMassBody(), "1");
    EXPECT_EQ(pendulum->GetIXBody(), c.ixx);
    EXPECT_EQ(pendulum->GetIYBody(), c.iyy);
    EXPECT_EQ(pendulum->GetIZBody(), c.izz);
    EXPECT_EQ(pendulum->GetCXBody(), c.cmx);
    // the markers of each part, by id
    for (int32_t id : {101, 102, 201, 202}) {
      TQW3dOrientedPoint* p = im->FindMarkerById(id);
      ASSERT_NE(p, nullptr) << id;
      EXPECT_EQ(p->ParentBody(), id < 200 ? ground : pendulum) << id;
    }
    // the ground's fixing joint, then the deck's joint between the markers' parts
    ASSERT_EQ(m.JointList.Count(), 2);
    auto* jg = dynamic_cast<TJoint*>(m.JointList[0]);
    auto* j = dynamic_cast<TJoint*>(m.JointList[1]);
    ASSERT_TRUE(jg && j);
    EXPECT_EQ(jg->GetName(), "jGround");
    EXPECT_EQ(jg->Kind(), jkComm);
    EXPECT_EQ(jg->GetBody2(), ground);
    EXPECT_EQ(j->Kind(), c.kind);
    EXPECT_EQ(Chain(*j), c.chain);
    EXPECT_EQ(j->QWTag, 1);
    EXPECT_EQ(j->GetBody1(), ground);
    EXPECT_EQ(j->GetBody2(), pendulum);
    EXPECT_EQ(j->UserWeight, 0.0);
    // gravity of 9.80665 along -z as a multiple of the model's constant 9.81
    EXPECT_EQ(m.Gravitation[0], "0");
    EXPECT_EQ(m.Gravitation[1], "0");
    EXPECT_NEAR(std::stod(m.Gravitation[2]) * 9.81, -9.80665, 1e-8);
    EXPECT_EQ(m.fMouseRotationStyle, mrsZ);
    // statements the import does not build are named in the log
    EXPECT_TRUE(Logged("GRAPHICS")) << LogText();
    EXPECT_TRUE(Logged("REQUEST")) << LogText();
  }
}

// the angles of a marker: degrees marked by "d", the z axis as ADAMS turns it
TEST_F(AdamsDeck, MarkerOrientationIsTheBodyFixed313Rotation) {
  TQWMBSObject& m = Import(Deck("Revolute_Case02"));
  TQW3dOrientedPoint* p = nullptr;
  for (TQW3dOrientedPoint* q : m.BodyList[0]->OrientedPoints)
    if (q->QWTag == 102) p = q;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetCoordExpression(1), "1");
  EXPECT_EQ(p->GetCoordExpression(2), "2");
  EXPECT_EQ(p->GetCoordExpression(3), "3");
  const Eigen::Vector3d z = AdamsZ(180, 45, 180);
  const TVector3 e = p->GetVectorEx();
  EXPECT_NEAR(e.x, z.x(), 1e-12);
  EXPECT_NEAR(e.y, z.y(), 1e-12);
  EXPECT_NEAR(e.z, z.z(), 1e-12);
}

// the deck of a rotational spring writes its statements on consecutive
// lines with no comment between them, places markers on a part read before
// the last one, and gives its torque function in newton metres
TEST_F(AdamsDeck, RotationalSpringDeckIsReadAsTheToolReadsIt) {
  TQWMBSObject& m = Import(Deck("RotSpring_Case01"));
  ASSERT_EQ(m.BodyList.Count(), 2) << LogText();
  TBody* ground = m.BodyList[0];
  TBody* pendulum = m.BodyList[1];
  EXPECT_EQ(pendulum->GetMassBody(), "1");
  // marker 207 names part 1 though part 2 was read last
  bool on1 = false, on2 = false;
  for (TQW3dOrientedPoint* p : ground->OrientedPoints) on1 |= p->QWTag == 207;
  for (TQW3dOrientedPoint* p : pendulum->OrientedPoints) on2 |= p->QWTag == 208;
  EXPECT_TRUE(on1);
  EXPECT_TRUE(on2);
  ASSERT_EQ(m.JointList.Count(), 2);
  EXPECT_EQ(dynamic_cast<TJoint*>(m.JointList[1])->Kind(), jkRotat);
  // the torque: I marker 207 (on the ground) is side 2, its function times
  // newton metres (1), not divided by the angle unit
  ASSERT_EQ(m.STrqList.Count(), 1);
  auto* trq = dynamic_cast<TSTrq*>(m.STrqList[0]);
  ASSERT_NE(trq, nullptr);
  EXPECT_EQ(trq->GetBody2(), ground);
  EXPECT_EQ(trq->GetBody1(), pendulum);
  auto* law = dynamic_cast<TBFrcExpression*>(trq->BFrcData());
  ASSERT_NE(law, nullptr);
  EXPECT_EQ(law->Expression.substr(law->Expression.size() - 2), "*1") << law->Expression;
  EXPECT_NE(law->Expression.find("57.29577951308232"), std::string::npos) << law->Expression;
  EXPECT_NE(law->Expression.find("az(\"part_1.marker_207\",\"part_2.marker_208\")"), std::string::npos)
      << law->Expression;
  // the variables, their marker arguments named; the third calls SFORCE, a
  // function the expression library lacks, and is named in the log
  ASSERT_EQ(m.VarList.Count(), 2);
  EXPECT_EQ(m.VarList[0]->GetName(), "torsion_spring_2_deformation");
  EXPECT_TRUE(Logged("SFORCE is not known")) << LogText();
  // (a variable keeps its names without the quotes)
  EXPECT_EQ(m.VarList[0]->GetExpression(), "az(part_1.marker_207,part_2.marker_208)");
}

TEST_F(AdamsDeck, TranslationalSpringIsAnExpressionForceBetweenItsMarkers) {
  TQWMBSObject& m = Import(Deck("TransSpring_Case01"));
  ASSERT_EQ(m.BFrcList.Count(), 1) << LogText();
  auto* f = dynamic_cast<TBFrc*>(m.BFrcList[0]);
  ASSERT_NE(f, nullptr);
  auto* law = dynamic_cast<TBFrcExpression*>(f->BFrcData());
  ASSERT_NE(law, nullptr);
  EXPECT_NE(law->Expression.find("dm(\""), std::string::npos) << law->Expression;
  EXPECT_EQ(law->Expression.substr(law->Expression.size() - 2), "*1");
}

TEST(AdamsText, ArgumentsListsAndValues) {
  std::string rest;
  adams::TArgument a = adams::NextArgument(",qp=1,2,3,reuler=90d,0,0", rest, true);
  EXPECT_EQ(a.Name, "qp");
  EXPECT_EQ(a.Value, "1");
  std::string after;
  EXPECT_EQ(adams::ReadNumberList(rest, a.Value, false, after), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(after, "reuler=90d,0,0");
  // angles: degrees by the first value's "d", else radians throughout
  EXPECT_EQ(adams::ReadNumberList("0d,0d", "90d", true, after), (std::vector<double>{90, 0, 0}));
  const std::vector<double> rad = adams::ReadNumberList("0,0", "1.5707963267949", true, after);
  EXPECT_NEAR(rad[0], 90, 1e-9);
  EXPECT_NEAR(adams::ReadNumberList("90d,0", "0", true, after)[1], 5156.620156177409, 1e-9);
  EXPECT_THROW(adams::ReadNumberList("", "x1", false, after), EQWError);
  EXPECT_EQ(adams::ScaleValueText("2*a", 0.001), "(2*a)*0.001");
  EXPECT_EQ(adams::ScaleValueText("2", 0.001), "0.002");

  adams::TUnit u;
  std::vector<std::string> unknown;
  adams::ReadUnits(",force=kilogram_force,length=mm,time=fortnight", u, &unknown);
  // standard gravity exactly, as the gravity statement uses it
  EXPECT_EQ(u.ForceFactor, 9.80665);
  EXPECT_EQ(u.LengthFactor, 0.001);
  EXPECT_EQ(u.TimeFactor, 1.0);
  EXPECT_EQ(unknown, (std::vector<std::string>{"time = fortnight"}));
  // the exact factors: a pound force is a pound mass in standard gravity
  adams::ReadUnits(",force=pound_force,mass=pound_mass,length=mile", u, nullptr);
  EXPECT_NEAR(u.ForceFactor, u.MassFactor * 9.80665, 1e-12);
  EXPECT_EQ(u.LengthFactor, 1609.344);
}

TEST_F(AdamsDeck, PartInMillimetresAndGravityAlongY) {
  TQWMBSObject& m = Import(
      "ADAMS/View model name: mm\n!\nUNITS/\n, LENGTH = MILLIMETER, MASS = KILOGRAM\n!\nPART/1, GROUND\n"
      "!                   adams_view_name='PART_2'\nPART/2, MASS = 2, CM = 3, IP = 1, 2, 3\n"
      ", QG = 0, 0, 1000, REULER = 90D, 0D, 0D\n!\nMARKER/3, PART = 2\n!\nACCGRAV/\n, JGRAV = -9806.65\n");
  ASSERT_EQ(m.BodyList.Count(), 2);
  EXPECT_EQ(m.BodyList[0]->GetName(), "Body");
  TBody* b = m.BodyList[1];
  EXPECT_EQ(b->GetName(), "part_2");
  EXPECT_EQ(b->GetMassBody(), "2");
  EXPECT_EQ(b->GetIXBody(), "1E-6");
  EXPECT_EQ(b->GetIYBody(), "2E-6");
  EXPECT_EQ(b->GetIZBody(), "3E-6");
  EXPECT_EQ(m.Gravitation[0], "0");
  EXPECT_NEAR(std::stod(m.Gravitation[1]) * 9.81, -9.80665, 1e-8);
  EXPECT_EQ(m.fMouseRotationStyle, mrsY);
}

// broken decks import what is readable, name what they skipped and never crash
TEST_F(AdamsDeck, BrokenDecksImportWhatIsReadable) {
  const std::string good = "PART/1, GROUND\nMARKER/11, PART = 1\nPART/2, MASS = 1\nMARKER/21, PART = 2\n";
  std::string deep = "PART/3, MASS = 1\n";
  for (int i = 0; i < 200000; ++i) deep += ", QP = 1\n";
  struct Case {
    const char* what;
    std::string text;
    int32_t bodies, joints;
    const char* logged;  // a piece of the log line
  };
  const Case cases[] = {
      {"a truncated statement", good + "JOINT/1, REVOLUTE\n, I = ", 2, 1, "JOINT/1"},
      {"an unknown statement", good + "WOBBLE/7, I = 11\n", 2, 1, "WOBBLE"},
      {"a marker naming no part", good + "MARKER/99, PART = 42\n", 2, 1, "MARKER/99"},
      {"a joint naming a missing marker", good + "JOINT/1, REVOLUTE, I = 11, J = 77\n", 2, 1, "J = 77"},
      {"a unit the reader does not know", "UNITS/, LENGTH = FURLONG\n" + good, 2, 1, "length = furlong"},
      {"a huge id", good + "PART/99999999999999999999, MASS = 1\n", 2, 1, "part/99999999999999999999"},
      {"a number that is none", good + "PART/3, MASS = heavy\n", 3, 1, "mass = heavy"},
      {"deep nesting of continuation lines", good + deep, 3, 1, ""},
      {"a list too short", good + "MARKER/22, PART = 2, QP = 1, 2\n", 2, 1, "qp = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    im = std::make_unique<TAdamsImport>();
    TQWMBSObject& m = Import(c.text);
    EXPECT_EQ(m.BodyList.Count(), c.bodies) << LogText();
    EXPECT_EQ(m.JointList.Count(), c.joints) << LogText();
    if (*c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << LogText();
    }
    // the readable rest is there: both first parts with their markers
    ASSERT_GE(m.BodyList.Count(), 2);
    ASSERT_NE(im->FindMarkerById(11), nullptr);
    EXPECT_EQ(im->FindMarkerById(11)->ParentBody(), m.BodyList[0]);
    ASSERT_NE(im->FindMarkerById(21), nullptr);
    EXPECT_EQ(im->FindMarkerById(21)->ParentBody(), m.BodyList[1]);
    EXPECT_FALSE(model.empty());
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
