// Output values of force elements of every run-time kind after a force
// evaluation of an opened model: a linear force element and a sphere on a
// plane, found through their model elements whatever list holds them, with
// their signs on either body; the loads of a point set on the body it stands
// on, and user vectors. The oracles are the closed forms of the laws
// (stiffness and damping matrix, penalty contact k d).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "simulation/forces/combo_friction.h"
#include "simulation/forces/law_context.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/service_table.h"
#include "simulation/sim_force.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }

const std::string kNoGravity = "with egravity; gravityx=0; gravityy=0; gravityz=0; \n";

std::string Plate(const std::string& name) {
  return "with body1; name=\"" + name +
         "\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n";
}

// a plate sliding along x and y, held to the base by a linear force element
// (stiffness K in the upper block, damping c along x), and a ball on a lift
// touching the ground plane z = 0 with stiffness k
std::string Model(const Eigen::Matrix2d& K, double c, double r, double z0, double k) {
  std::string diss;
  for (int i = 0; i < 36; ++i) diss += (i ? "," : "") + std::string(i == 0 ? Num(c) : "0");
  return "with main; version=70 ;\n" + kNoGravity + Plate("Plate") + Plate("Ball") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Plate\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
         "with joint2; name=\"Lift\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) + "; \n"
         "with lfrc; name=\"Mount\";\nbd1=\"Base0\"; bd2=\"Plate\";   type=elast; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=0; ro2y1=0; ro2z1=0; \n"
         "  c11=" + Num(K(0, 0)) + "; c12=" + Num(K(0, 1)) + "; c21=" + Num(K(1, 0)) + "; c22=" + Num(K(1, 1)) +
         "; \n  dissmatrix=" + diss + ";\n"
         "with cfrc; name=\"Touch\"; type=plane_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0; f0=0; cstiff=" + Num(k) + "; cdiss=0; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "    px=; py=; pz=; ex=0; ey=0; ez=1; minx=; maxx=; \n"
         "    sx=0; sy=0; sz=0; sr=" + Num(r) + "; \n"
         "with end;\n";
}

class ElementOutputs : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
  }
  void TearDown() override {
    OwnRunData().State.ReactionsComputed = false;
    MainObject().FreeObject(OwnRunData());
    ResetLawContext();
    SimTest::TearDown();
  }
  bool Open(const std::string& text) {
    std::string crlf;
    for (char ch : text) {
      if (ch == '\n') crlf += '\r';
      crlf += ch;
    }
    return MainObject().OpenObject(OwnRunData(), nullptr, crlf, false);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  void SetState(const std::vector<double>& q, const std::vector<double>& v) {
    for (size_t i = 0; i < q.size(); ++i) {
      S()->X(static_cast<int32_t>(i + 1)) = q[i];
      S()->V(static_cast<int32_t>(i + 1)) = v[i];
    }
  }
  // the forward pass at the present state up to the forces, then the loads for output
  void Evaluate() {
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    for (int32_t s : tree.ISubsTree) {
      TSimSubsystem* sub = OwnRunData().State.SubsystemAsSim(s);
      sub->IntegrSet.pred_[0] = sub->xss[0];
      sub->IntegrSet.pred_[1] = sub->xss[1];
    }
    tree.SetMMCompute(OwnRunData(), true);
    tree.fMethod = 5;
    TStepObject main;
    ForwardDynamics(OwnRunData(), tree, main, {}, TForwardStage::Forces);
    MainObject().StepEnd(OwnRunData());
    MainObject().ComputeAllForces(OwnRunData());
  }
};

TEST_F(ElementOutputs, ForceElementsOfEveryKindWithTheirSigns) {
  Eigen::Matrix2d K;
  K << 800, 150, 150, 500;
  const double c = 40, r = 0.25, d = 0.004, k = 2.0e5;
  ASSERT_TRUE(Open(Model(K, c, r, r - d, k))) << Log();
  ASSERT_EQ(S()->LinearFrcList.Count(), 1);
  ASSERT_EQ(S()->SpherePlaneList.Count(), 1);
  const Eigen::Vector2d q(0.12, -0.25), v(-0.2, 0.1);
  SetState({q(0), q(1), r - d}, {v(0), v(1), 0.0});
  Evaluate();

  // the closed forms: the mount pulls the plate back and damps along x; the ground pushes the ball up
  Eigen::Vector2d f2 = -K * q;
  f2(0) -= c * v(0);
  const Eigen::Vector3d mount(f2(0), f2(1), 0), touch(0, 0, k * d);

  // each element is found through its model element, whichever list holds it
  TSimAppliedForce* lin = FindSimForce(etLFrc, 1, 1);
  TSimAppliedForce* con = FindSimForce(etCFrc, 1, 1);
  ASSERT_TRUE(lin);
  ASSERT_TRUE(con);
  EXPECT_EQ(lin, S()->LinearFrcList[0]);
  EXPECT_EQ(con, S()->SpherePlaneList[0]);
  EXPECT_EQ(FindSimForce(etLFrc, 2, 1), nullptr);
  EXPECT_EQ(FindSimForce(etBFrc, 1, 1), nullptr);

  struct Case {
    const char* what;
    int type, loctype, adv, side, component;
    double expected;
  };
  const std::vector<Case> cases = {
      // the linear force on the plate (its body 2) and the opposite on the base
      {"mount x on the plate", 9, 0, 0, 2, 0, mount.x()},
      {"mount y on the plate", 9, 0, 0, 2, 1, mount.y()},
      {"mount x on the base", 9, 0, 0, 1, 0, -mount.x()},
      {"mount y on the base", 9, 0, 0, 1, 1, -mount.y()},
      {"mount length", 9, 0, 0, 1, 3, mount.norm()},
      {"mount moment", 9, 1, 0, 2, 3, 0.0},
      {"mount without a static force", 9, 0, 0, 2, 5, 0.0},
      // the contact: the force on the ball (its body 1), the opposite on the ground
      {"contact force on the ball", 17, 0, 0, 1, 2, touch.z()},
      {"contact force on the ground", 17, 0, 0, 2, 2, -touch.z()},
      {"contact normal force", 17, 0, 1, 1, 3, touch.norm()},
      {"contact friction", 17, 0, 2, 1, 3, 0.0},
      {"contact penetration", 17, 0, 3, 1, 0, d},
      {"a contact that is not there", 17, 0, 0, 1, 2, 0.0},
      {"a linear force that is not there", 9, 0, 0, 2, 0, 0.0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    TVariableFields var;
    var.v_type = cs.type;
    var.v_loctype = cs.loctype;
    var.v_loctype_adv = cs.adv;
    var.v_ActsOnBody = cs.side;
    var.v_component = cs.component;
    if (std::string(cs.what).find("not there") != std::string::npos) var.v_nr = 2;
    EXPECT_NEAR(ComputeElementVariable(var), cs.expected, 1e-9 * (1 + std::fabs(cs.expected)));
  }

  // the vectors and their points on either side
  TVariableFields var;
  var.v_type = 9;
  var.v_ActsOnBody = 2;
  TVector3 F, P;
  ComputeElementForce(var, F, P);
  EXPECT_NEAR((E(F) - mount).norm(), 0.0, 1e-9);
  EXPECT_NEAR((E(P) - Eigen::Vector3d(q(0), q(1), 0)).norm(), 0.0, 1e-12);
  var.v_ActsOnBody = 1;
  ComputeElementForce(var, F, P);
  EXPECT_NEAR((E(F) + mount).norm(), 0.0, 1e-9);
  EXPECT_NEAR(E(P).norm(), 0.0, 1e-12);
  var.v_type = 17;
  ComputeElementForce(var, F, P);
  EXPECT_NEAR((E(F) - touch).norm(), 0.0, 1e-6);
  var.v_ActsOnBody = 2;
  ComputeElementForce(var, F, P);
  EXPECT_NEAR((E(F) + touch).norm(), 0.0, 1e-6);

  // the animation vectors of the plate hold the mount's force with the plate's sign
  TVariableFields set;
  set.v_type = 19;
  set.v_SetOfInicies = {1};
  set.v_SetOfConditions = {1, 0, 0};
  auto list = AddForcesAsVectors(set);
  bool found = false;
  for (int32_t i = 0; i < list->Count(); ++i)
    if ((*list)[i]->VectorType == vtForce && (E((*list)[i]->Vector) - mount).norm() < 1e-9) found = true;
  EXPECT_TRUE(found);
}

TEST_F(ElementOutputs, JointReactionsOnlyOnceComputed) {
  Eigen::Matrix2d K;
  K << 800, 0, 0, 500;
  ASSERT_TRUE(Open(Model(K, 0.0, 0.25, 0.3, 1e5))) << Log();
  // the plate held off its rest point, at rest: the slide carries no load along its axes,
  // the reaction of the lift is zero with the ball clear of the ground
  SetState({0.1, 0.0, 0.3}, {0.0, 0.0, 0.0});
  TVariableFields var;
  var.v_type = 2;
  var.v_nr = 2;
  var.v_component = 3;
  EXPECT_FALSE(OwnRunData().State.ReactionsComputed);
  EXPECT_EQ(ComputeElementVariable(var), 0.0);
  Evaluate();
  EXPECT_TRUE(OwnRunData().State.ReactionsComputed);
  EXPECT_NEAR(ComputeElementVariable(var), 0.0, 1e-9);
  // a joint that is not there reads 0; closing the object forgets the reactions
  var.v_nr = 3;
  EXPECT_EQ(ComputeElementVariable(var), 0.0);
  MainObject().FreeObject(OwnRunData());
  EXPECT_FALSE(OwnRunData().State.ReactionsComputed);
}

// a box of mass m on a lift along z and a turn about z, standing with the
// points of its underside on the ground plane z = 0 (stiffness k, no damping
// or friction); reversed: the points belong to the box, the plane to the base
std::string PointSetModel(double m, double k, const std::vector<Eigen::Vector3d>& points) {
  std::string list;
  for (const Eigen::Vector3d& p : points)
    list += "      '" + Num(p.x()) + "' '" + Num(p.y()) + "' '" + Num(p.z()) + "' \n";
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n"
         "with body1; name=\"Box\"; \n  m=" + Num(m) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Lift\"; type=comm; bd1=\"Base0\"; bd2=\"Box\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
         "with cfrc; name=\"Feet\"; type=plane_point; bd1=\"Box\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0; f0=0; cstiff=" + Num(k) + "; cdiss=0; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "    px=; py=; pz=; ex=0; ey=0; ez=1; minx=; maxx=; \n"
         "    points={\n" + list + "    };\n"
         "with end;\n";
}

TEST_F(ElementOutputs, APointSetCarriesTheWeightOfTheBodyItStandsOn) {
  const double m = 3.0, k = 2.0e5, g = 9.81, phi = 0.6;
  const std::vector<Eigen::Vector3d> feet = {{0.2, 0.1, 0}, {-0.3, 0.25, 0}, {0.1, -0.4, 0}};
  // every foot sinks by d: together they carry m g
  const double d = m * g / (k * static_cast<double>(feet.size()));
  ASSERT_TRUE(Open(PointSetModel(m, k, feet))) << Log();
  ASSERT_EQ(S()->PointsPlaneList.Count(), 1);
  SetState({-d, phi}, {0.0, 0.0});
  Evaluate();

  // the oracle: the feet in global axes, each pushed up by k d
  const Eigen::Matrix3d R = Eigen::AngleAxisd(phi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Vector3d origin(0, 0, -d), up(0, 0, k * d), ro(0.05, -0.1, 0.2);
  const Eigen::Vector3d P = origin + R * ro;
  Eigen::Vector3d moment = Eigen::Vector3d::Zero();
  for (const Eigen::Vector3d& f : feet) moment += (origin + R * f - P).cross(up);

  // on the box from all its partners (the external body) or from the base
  struct Case {
    const char* what;
    int loctype, adv, body2, bdref, component;
    double expected;
  };
  const std::vector<Case> cases = {
      {"force z from all partners", 1, 0, kExternalBody2, 0, 2, m * g},
      {"force length from all partners", 1, 0, kExternalBody2, 0, 3, m * g},
      {"force x from all partners", 1, 0, kExternalBody2, 0, 0, 0.0},
      {"force z on the partners", 1, 1, kExternalBody2, 0, 2, -m * g},
      {"force z from the base", 1, 0, 0, 0, 2, m * g},
      {"moment x about a body point", 2, 0, kExternalBody2, 0, 0, moment.x()},
      {"moment y about a body point", 2, 0, kExternalBody2, 0, 1, moment.y()},
      {"moment y from the base", 2, 0, 0, 0, 1, moment.y()},
      {"moment x in the box's axes", 2, 0, kExternalBody2, 1, 0, (R.transpose() * moment).x()},
      {"the set of vectors has no scalar", 0, 0, kExternalBody2, 0, 2, 0.0},
      {"a partner that is not there", 1, 0, 4, 0, 2, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVariableFields var;
    var.v_type = 16;
    var.v_loctype = c.loctype;
    var.v_loctype_adv = c.adv;
    var.v_body2 = c.body2;
    var.v_bdref = c.bdref;
    var.v_component = c.component;
    var.v_ro = {ro.x(), ro.y(), ro.z()};
    EXPECT_NEAR(ComputeElementVariable(var), c.expected, 1e-9 * (1 + std::fabs(c.expected)));
  }

  // the vectors drawn: all partners only, at the body point
  TVariableFields var;
  var.v_type = 16;
  var.v_loctype = 2;
  var.v_body2 = kExternalBody2;
  var.v_ro = {ro.x(), ro.y(), ro.z()};
  TVector3 V, At;
  ComputeElementForce(var, V, At);
  EXPECT_NEAR((E(V) - moment).norm(), 0.0, 1e-9);
  EXPECT_NEAR((E(At) - P).norm(), 0.0, 1e-12);
  var.v_loctype = 1;
  ComputeElementForce(var, V, At);
  EXPECT_NEAR((E(V) - Eigen::Vector3d(0, 0, m * g)).norm(), 0.0, 1e-9);
  var.v_body2 = 0;
  ComputeElementForce(var, V, At);
  EXPECT_EQ(E(V).norm(), 0.0);

  // the contact element itself: one foot, all feet together, the mean sinking
  struct Single {
    const char* what;
    int loctype, index, adv, component;
    double expected;
  };
  const std::vector<Single> singles = {
      {"foot 2 force z", 1, 2, 0, 2, k * d},
      {"foot 3 normal force", 1, 3, 1, 3, k * d},
      {"foot 3 friction", 1, 3, 2, 3, 0.0},
      {"all feet force z", 0, 0, 0, 2, m * g},
      {"mean sinking", 0, 0, 3, 0, d},
      {"a foot that is not there", 1, 4, 0, 2, 0.0},
  };
  for (const Single& c : singles) {
    SCOPED_TRACE(c.what);
    TVariableFields v;
    v.v_type = 17;
    v.v_loctype = c.loctype;
    v.v_index = c.index;
    v.v_loctype_adv = c.adv;
    v.v_component = c.component;
    EXPECT_NEAR(ComputeElementVariable(v), c.expected, 1e-9 * (1 + std::fabs(c.expected)));
  }
  TVariableFields foot;
  foot.v_type = 17;
  foot.v_loctype = 1;
  foot.v_index = 2;
  ComputeElementForce(foot, V, At);
  EXPECT_NEAR((E(At) - (origin + R * feet[1])).norm(), 0.0, 1e-12);
  EXPECT_NEAR((E(V) - up).norm(), 0.0, 1e-9);
}

Eigen::Vector3d E(const Coordin& c) { return {c[0], c[1], c[2]}; }

// the task library asks for the loads of a point set through the service table
TEST_F(ElementOutputs, TheServiceTableAnswersThePairAndTheContactElementLoads) {
  const double m = 2.5, k = 1.0e5, g = 9.81, phi = -0.4;
  const std::vector<Eigen::Vector3d> feet = {{0.3, 0.2, 0}, {-0.2, 0.3, 0}, {0.0, -0.35, 0}, {0.25, -0.1, 0}};
  const double d = m * g / (k * static_cast<double>(feet.size()));
  ASSERT_TRUE(Open(PointSetModel(m, k, feet))) << Log();
  SetState({-d, phi}, {0.0, 0.0});
  Evaluate();

  // the oracle: every foot pushed up by k d; torques about each body's origin, global axes
  const Eigen::Matrix3d R = Eigen::AngleAxisd(phi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Vector3d origin(0, 0, -d), up(0, 0, k * d);
  Eigen::Vector3d onBox = Eigen::Vector3d::Zero(), onBase = Eigen::Vector3d::Zero();
  for (const Eigen::Vector3d& f : feet) {
    onBox += (R * f).cross(up);
    onBase += (origin + R * f).cross(-up);
  }
  const Eigen::Vector3d weight(0, 0, m * g);

  const TGetVarsProc& t = ServiceTable();
  struct Pair {
    const char* what;
    int bd1, bd2;
    Eigen::Vector3d frc1, trq1, frc2, trq2;
  };
  const std::vector<Pair> pairs = {
      {"box then base", 1, 0, weight, onBox, -weight, onBase},
      {"base then box", 0, 1, -weight, onBase, weight, onBox},
      {"a pair no contact joins", 1, 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Pair& c : pairs) {
    SCOPED_TRACE(c.what);
    Coordin f1 = {9, 9, 9}, m1 = {9, 9, 9}, f2 = {9, 9, 9}, m2 = {9, 9, 9};
    t.GetPairContactForces(c.bd1, 1, c.bd2, 1, &f1, &m1, &f2, &m2);
    EXPECT_NEAR((E(f1) - c.frc1).norm(), 0.0, 1e-9);
    EXPECT_NEAR((E(m1) - c.trq1).norm(), 0.0, 1e-9);
    EXPECT_NEAR((E(f2) - c.frc2).norm(), 0.0, 1e-9);
    EXPECT_NEAR((E(m2) - c.trq2).norm(), 0.0, 1e-9);
  }

  // the contact element's vectors by code and point
  struct Element {
    const char* what;
    int index, type, point;
    Eigen::Vector3d expected;
  };
  const std::vector<Element> elements = {
      {"all feet force", 1, 0, 0, weight},
      {"foot 3 force", 1, 0, 3, up},
      {"foot 2 normal force", 1, 1, 2, up},
      {"foot 4 friction", 1, 2, 4, {0, 0, 0}},
      {"mean sinking", 1, 3, 0, {d, 0, 0}},
      {"a foot that is not there", 1, 0, 5, {0, 0, 0}},
      {"an element that is not there", 2, 0, 0, {0, 0, 0}},
      {"no element 0", 0, 0, 0, {0, 0, 0}},
  };
  for (const Element& c : elements) {
    SCOPED_TRACE(c.what);
    Coordin v = {9, 9, 9};
    t.GetContactForcesElement(c.index, 1, c.type, c.point, &v);
    EXPECT_NEAR((E(v) - c.expected).norm(), 0.0, 1e-9 * (1 + c.expected.norm()));
  }
}

// the loads of a linear force element on its first body, as the library reads them
TEST_F(ElementOutputs, TheServiceTableAnswersTheLinearElementOnItsFirstBody) {
  Eigen::Matrix2d K;
  K << 900, -120, -120, 400;
  const double c = 25;
  const Eigen::Vector3d preload(5.0, -2.0, 0.0);
  std::string text = Model(K, c, 0.25, 0.6, 1e5);
  const std::string blank = "fx=; fy=;";
  ASSERT_NE(text.find(blank), std::string::npos);
  text.replace(text.find(blank), blank.size(), "fx=" + Num(preload.x()) + "; fy=" + Num(preload.y()) + ";");
  ASSERT_TRUE(Open(text)) << Log();
  const Eigen::Vector2d q(-0.15, 0.2), v(0.3, -0.1);
  SetState({q(0), q(1), 0.6}, {v(0), v(1), 0.0});
  Evaluate();

  // the plate is pulled back, damped along x and preloaded; the base takes the opposite
  // force and the moment of the plate's force about its own point, the origin
  Eigen::Vector3d onPlate(-K(0, 0) * q(0) - K(0, 1) * q(1) - c * v(0), -K(1, 0) * q(0) - K(1, 1) * q(1), 0);
  onPlate += preload;
  const Eigen::Vector3d lever(q(0), q(1), 0);
  const TGetVarsProc& t = ServiceTable();
  Coordin F = {9, 9, 9}, M = {9, 9, 9}, F0 = {9, 9, 9};
  EXPECT_EQ(t.LinFrcCalc(1, 1, nullptr, nullptr, &F, &M, &F0), 0);
  EXPECT_NEAR((E(F) + onPlate).norm(), 0.0, 1e-9);
  EXPECT_NEAR((E(M) + lever.cross(onPlate)).norm(), 0.0, 1e-9);
  EXPECT_NEAR((E(F0) + preload).norm(), 0.0, 1e-12);

  // no such element: zeros and -1
  for (int index : {0, 2}) {
    SCOPED_TRACE(index);
    F[0] = M[0] = F0[0] = 9;
    EXPECT_EQ(t.LinFrcCalc(index, 1, nullptr, nullptr, &F, &M, &F0), -1);
    EXPECT_EQ(E(F).norm() + E(M).norm() + E(F0).norm(), 0.0);
  }
}

TEST_F(ElementOutputs, AUserVectorReadsWhatItsWriterSetLast) {
  ASSERT_TRUE(Open(PointSetModel(1.0, 1e5, {{0, 0, 0}}))) << Log();
  UserVectors().clear();
  ASSERT_EQ(AddUserVector("wind", 0), 1);
  ASSERT_EQ(AddUserVector("drag", 1), 2);
  ASSERT_EQ(SetVectorValue(2, {1.5, -2.0, 0.25}, {0.1, 0.2, 0.3}), 0);
  struct Case {
    int nr;
    Eigen::Vector3d vector, point;
  };
  const std::vector<Case> cases = {
      {2, {1.5, -2.0, 0.25}, {0.1, 0.2, 0.3}},
      {1, {0, 0, 0}, {0, 0, 0}},  // declared, not yet written
      {3, {0, 0, 0}, {0, 0, 0}},  // not declared
      {0, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nr);
    TVariableFields var;
    var.v_type = 18;
    var.v_nr = c.nr;
    TVector3 V{9, 9, 9}, P{9, 9, 9};
    ComputeElementForce(var, V, P);
    EXPECT_EQ(E(V), c.vector);
    EXPECT_EQ(E(P), c.point);
  }
  UserVectors().clear();
}


// ---------------------------------------------------------------- vectors drawn for bodies

// a numbered text with its "%s" filled
std::string Texted(int32_t id, const std::string& arg) {
  std::string t = GetResText(id);
  const size_t at = t.find("%s");
  return at == std::string::npos ? t : t.replace(at, 2, arg);
}

struct TDrawn {
  std::string name;
  Eigen::Vector3d vector, point;
  TVectorType type;
};

std::vector<TDrawn> Drawn(const TVariableFields& var) {
  std::vector<TDrawn> r;
  auto list = AddForcesAsVectors(var);
  for (int32_t i = 0; i < list->Count(); ++i)
    r.push_back({(*list)[i]->Name, E((*list)[i]->Vector), E((*list)[i]->Point), (*list)[i]->VectorType});
  return r;
}

// the vectors of that name, in order
std::vector<TDrawn> Named(const std::vector<TDrawn>& all, const std::string& name) {
  std::vector<TDrawn> r;
  for (const TDrawn& d : all)
    if (d.name == name) r.push_back(d);
  return r;
}

Eigen::Vector3d Sum(const std::vector<TDrawn>& all, TVectorType type) {
  Eigen::Vector3d s = Eigen::Vector3d::Zero();
  for (const TDrawn& d : all)
    if (d.type == type) s += d.vector;
  return s;
}

TVariableFields BodySet(int32_t body, std::vector<int32_t> switches, int32_t loctype = 0) {
  TVariableFields v;
  v.v_type = 19;
  v.v_SetOfInicies = {body};
  v.v_SetOfConditions = std::move(switches);
  v.v_loctype = loctype;
  return v;
}

TEST_F(ElementOutputs, TheDrawnContactForcesOfAPointSetBalanceTheWeight) {
  const double m = 3.0, k = 2.0e5, g = 9.81, phi = 0.6;
  const std::vector<Eigen::Vector3d> feet = {{0.2, 0.1, 0}, {-0.3, 0.25, 0}, {0.1, -0.4, 0}};
  const double d = m * g / (k * static_cast<double>(feet.size()));
  ASSERT_TRUE(Open(PointSetModel(m, k, feet))) << Log();
  SetState({-d, phi}, {0.0, 0.0});
  Evaluate();
  // the oracle: each foot pushed up by k d where it stands
  const Eigen::Matrix3d R = Eigen::AngleAxisd(phi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Vector3d origin(0, 0, -d), up(0, 0, k * d);

  // the contact forces of the box: a normal and a friction force at every foot
  TVariableFields cont;
  cont.v_type = 16;
  cont.v_nr = 1;
  struct Case {
    const char* what;
    int32_t body, adv;
    double sign;
  };
  for (const Case& c : std::vector<Case>{{"on the box", 1, 0, 1.0},
                                         {"on its partners", 1, 1, -1.0},
                                         {"on the base, the box's partner", 0, 0, -1.0}}) {
    SCOPED_TRACE(c.what);
    cont.v_nr = c.body;
    cont.v_loctype_adv = c.adv;
    const std::vector<TDrawn> drawn = Drawn(cont);
    ASSERT_EQ(drawn.size(), 2 * feet.size());
    for (size_t i = 0; i < feet.size(); ++i) {
      const TDrawn& n = drawn[2 * i];
      const TDrawn& f = drawn[2 * i + 1];
      EXPECT_EQ(n.name, "Feet N");
      EXPECT_EQ(f.name, "Feet Ffr");
      EXPECT_EQ(n.type, vtForce);
      EXPECT_NEAR((n.vector - c.sign * up).norm(), 0.0, 1e-9) << i;
      EXPECT_NEAR(f.vector.norm(), 0.0, 1e-12) << i;
      EXPECT_NEAR((n.point - (origin + R * feet[i])).norm(), 0.0, 1e-12) << i;
      EXPECT_EQ(f.point, n.point);
    }
  }
  // a body no contact touches, and a vector set of no body
  cont.v_nr = 2;
  EXPECT_TRUE(Drawn(cont).empty());

  // the applied loads of the box: its weight at its centre, its joint without a law, its feet
  const std::vector<TDrawn> applied = Drawn(BodySet(1, {1, 0, 0}));
  ASSERT_EQ(applied.size(), 1 + 2 + 2 * feet.size());
  EXPECT_EQ(applied[0].name, GetResText(133));
  EXPECT_NEAR((applied[0].vector - Eigen::Vector3d(0, 0, -m * g)).norm(), 0.0, 1e-12);
  EXPECT_NEAR((applied[0].point - origin).norm(), 0.0, 1e-12);
  EXPECT_EQ(Named(applied, "Feet N").size(), feet.size());
  // at rest the loads balance
  EXPECT_NEAR(Sum(applied, vtForce).norm(), 0.0, 1e-9);
  // the loads the box exerts point the other way
  const std::vector<TDrawn> exerted = Drawn(BodySet(1, {1, 0, 0}, 1));
  ASSERT_EQ(exerted.size(), applied.size());
  for (size_t i = 0; i < applied.size(); ++i) {
    EXPECT_EQ(exerted[i].name, applied[i].name);
    EXPECT_EQ(exerted[i].vector, -applied[i].vector) << i;
    EXPECT_EQ(exerted[i].point, applied[i].point) << i;
  }
  // all switches off, and bodies that are not there
  EXPECT_TRUE(Drawn(BodySet(1, {0, 0, 0})).empty());
  EXPECT_TRUE(Drawn(BodySet(2, {1, 1, 1})).empty());
  EXPECT_TRUE(Drawn(BodySet(0, {1, 1, 1})).empty());
}

// a bob of mass m on a hinge about z at the origin, its centre at L along
// its x axis, gravity along -y; the hinge's angle may carry a torsion spring
std::string Pendulum(double m, double L, double izz, double k) {
  std::string law;
  if (k != 0.0)
    law = "with scalarforce; name=\"Pivot\"; type=linear; \n  f0=0; k=" + Num(k) + "; l0=0; d=0; q=0; w=0; a=0; \n";
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Bob\"; \n  m=" + Num(m) + "; ixx=0.05; ixy=0; ixz=0; iyy=0.05; iyz=0; izz=" + Num(izz) +
         "; rcx=" + Num(L) + "; rcy=0; rcz=0; \n"
         "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Bob\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n" + law + "with end;\n";
}

TEST_F(ElementOutputs, AHingeCarriesTheWeightAndTheCentripetalLoadOfItsBob) {
  const double m = 2.0, L = 0.8, izz = 0.1, g = 9.81, omega = 3.0, q = -std::numbers::pi / 2;
  for (double k : {0.0, 40.0}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(Open(Pendulum(m, L, izz, k))) << Log();
    // the bob hanging straight down, swinging through
    SetState({q}, {omega});
    Evaluate();
    const Eigen::Vector3d centre(0, -L, 0);

    // the hinge's reaction on the bob, at the hinge
    const std::vector<TDrawn> reactions = Drawn(BodySet(1, {0, 1, 0}));
    ASSERT_EQ(reactions.size(), 2u);
    EXPECT_EQ(reactions[0].name, Texted(136, " Pivot"));
    EXPECT_EQ(reactions[0].type, vtForce);
    EXPECT_NEAR(reactions[0].point.norm(), 0.0, 1e-12);
    EXPECT_EQ(reactions[1].name, Texted(137, " Pivot"));
    EXPECT_EQ(reactions[1].type, vtMoment);
    if (k == 0.0) {
      // Newton: the weight passes through the hinge, the centre turns on a circle
      const Eigen::Vector3d reaction(0, m * (g + omega * omega * L), 0);
      EXPECT_NEAR((reactions[0].vector - reaction).norm(), 0.0, 1e-9 * reaction.norm());
      EXPECT_NEAR(reactions[1].vector.norm(), 0.0, 1e-9);
      // what the bob exerts on the hinge
      const std::vector<TDrawn> exerted = Drawn(BodySet(1, {0, 1, 0}, 1));
      ASSERT_EQ(exerted.size(), 2u);
      EXPECT_NEAR((exerted[0].vector + reaction).norm(), 0.0, 1e-9 * reaction.norm());
    }

    // the applied loads: the weight at the centre, the spring's load on the bob at the hinge
    const std::vector<TDrawn> applied = Drawn(BodySet(1, {1, 0, 0}));
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_NEAR((applied[0].vector - Eigen::Vector3d(0, -m * g, 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((applied[0].point - centre).norm(), 0.0, 1e-12);
    EXPECT_EQ(applied[1].name, Texted(140, " Pivot"));
    EXPECT_EQ(applied[1].type, vtForce);
    EXPECT_NEAR(applied[1].vector.norm(), 0.0, 1e-12);
    EXPECT_EQ(applied[2].name, Texted(141, " Pivot"));
    EXPECT_EQ(applied[2].type, vtMoment);
    EXPECT_NEAR((applied[2].vector - Eigen::Vector3d(0, 0, -k * q)).norm(), 0.0, 1e-9);

    // every load of the bob: the applied, the reaction and the inertia loads balance
    const std::vector<TDrawn> all = Drawn(BodySet(1, {1, 1, 1}));
    EXPECT_NEAR(Sum(all, vtForce).norm(), 0.0, 1e-9);
    MainObject().FreeObject(OwnRunData());
  }
}

// a block sliding along x and z over the ground, pressed into it by a linear
// normal law along z, with friction along x
std::string RubbingBlock(double k, double f, double f0, double c) {
  return "with main; version=70 ;\n" + kNoGravity + Plate("Block") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Block\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \n"
         "with sfrc1; name=\"Rub\"; type=combofriction; bd1=\"Base0\"; bd2=\"Block\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  frctype=linear; ffr=" + Num(f) + "; ffr0=" + Num(f0) + "; cstiff=" + Num(c) +
         "; cdiss=0; unilateral=true; fictbody=false; flat=false; \n"
         "  ex=0; ey=0; ez=1; exf=1; eyf=0; ezf=0; clearancestiff=" + Num(c) + "; clearancediss=0; \n"
         "with scalarforce; name=\"Rub\"; type=linear; \n  f0=0; k=" + Num(k) + "; l0=0; d=0; q=0; w=0; a=0; \n"
         "with end;\n";
}

TEST_F(ElementOutputs, ACombinedFrictionIsDrawnAsItsNormalAndFrictionForceWhereItActs) {
  const double k = 1.0e4, f = 0.3, f0 = 0.5, c = 1.0e5, depth = 0.01, x = 0.01;
  ASSERT_TRUE(Open(RubbingBlock(k, f, f0, c))) << Log();
  ASSERT_EQ(S()->ComboFrictList.Count(), 1);
  TSimAppliedForce& rub = *S()->ComboFrictList[0];
  rub.fOnSimulationStarts(OwnRunData());
  // pressed in by depth at rest, that step taken; then sliding along +x, further than the grip holds
  SetState({0.0, -depth}, {0.0, 0.0});
  Evaluate();
  rub.fOnSingleStepEnd(OwnRunData());
  SetState({x, -depth}, {0.5, 0.0});
  Evaluate();
  const double N = k * depth;
  ASSERT_GT(c * x, f0 * N);
  const std::vector<TDrawn> drawn = Drawn(BodySet(1, {1, 0, 0}));
  const std::vector<TDrawn> normal = Named(drawn, "Rub Normal"), friction = Named(drawn, "Rub Friction");
  ASSERT_EQ(normal.size(), 1u);
  ASSERT_EQ(friction.size(), 1u);
  // the ground pushes the block up and brakes it with f N
  EXPECT_NEAR((normal[0].vector - Eigen::Vector3d(0, 0, N)).norm(), 0.0, 1e-9);
  EXPECT_NEAR((friction[0].vector - Eigen::Vector3d(-f * N, 0, 0)).norm(), 0.0, 1e-9);
  // both where the block touches
  for (const TDrawn& v : {normal[0], friction[0]}) {
    EXPECT_EQ(v.type, vtForce);
    EXPECT_NEAR((v.point - Eigen::Vector3d(x, 0, -depth)).norm(), 0.0, 1e-12);
  }
  // no other vector stands for the element
  for (const TDrawn& v : drawn) {
    EXPECT_EQ(v.name.find("Rub") == 0, v.name == "Rub Normal" || v.name == "Rub Friction") << v.name;
  }
}

TEST_F(ElementOutputs, ASphereContactIsDrawnAsItsNormalAndFrictionForceAtTheContactPoint) {
  Eigen::Matrix2d K;
  K << 800, 0, 0, 500;
  const double r = 0.25, d = 0.004, k = 2.0e5;
  ASSERT_TRUE(Open(Model(K, 0.0, r, r - d, k))) << Log();
  SetState({0.0, 0.0, r - d}, {0.0, 0.0, 0.0});
  Evaluate();
  // the ball (body 2, the contact's first body) is pushed up by k d at its lowest point
  struct Case {
    int32_t loctype;
    double sign;
  };
  for (const Case& c : std::vector<Case>{{0, 1.0}, {1, -1.0}}) {
    SCOPED_TRACE(c.loctype);
    const std::vector<TDrawn> drawn = Drawn(BodySet(2, {1, 0, 0}, c.loctype));
    const std::vector<TDrawn> n = Named(drawn, "Touch N"), fr = Named(drawn, "Touch Ffr");
    ASSERT_EQ(n.size(), 1u);
    ASSERT_EQ(fr.size(), 1u);
    EXPECT_NEAR((n[0].vector - c.sign * Eigen::Vector3d(0, 0, k * d)).norm(), 0.0, 1e-6);
    EXPECT_NEAR(fr[0].vector.norm(), 0.0, 1e-12);
    EXPECT_NEAR((n[0].point - Eigen::Vector3d(0, 0, -d)).norm(), 0.0, 1e-12);
    EXPECT_EQ(fr[0].point, n[0].point);
  }
}

TEST_F(ElementOutputs, ABushingIsDrawnAtItsFrameOnTheSecondBody) {
  const double cx = 3000, cy = 5000;
  std::string params = Num(cx) + "," + Num(cy);
  for (int i = 2; i < 24; ++i) params += ",0";
  ASSERT_TRUE(Open("with main; version=70 ;\n" + kNoGravity + Plate("Plate") +
                   "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Plate\"; \n"
                   "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                   "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
                   "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
                   "with sfrc1; name=\"Bush\"; type=bushing; bd1=\"Plate\"; bd2=\"Base0\"; \n"
                   "  bushing_type=linear; parameters=" + params + "; \n"
                   "with end;\n"))
      << Log();
  ASSERT_EQ(S()->BushingList.Count(), 1);
  // the plate moved off the ground's frame: the bushing pulls it back
  const Eigen::Vector3d u(0.02, -0.01, 0.0);
  SetState({u.x(), u.y()}, {0.0, 0.0});
  Evaluate();
  const Eigen::Vector3d back(-cx * u.x(), -cy * u.y(), 0.0);
  const std::vector<TDrawn> bush = Named(Drawn(BodySet(1, {1, 0, 0})), "Bush");
  ASSERT_EQ(bush.size(), 1u);
  EXPECT_NEAR((bush[0].vector - back).norm(), 0.0, 1e-9);
  EXPECT_NEAR(bush[0].point.norm(), 0.0, 1e-12);
}

}  // namespace
}  // namespace qw::testing_sim
