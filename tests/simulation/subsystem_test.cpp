// Run-time subsystems made from models: coordinate numbering, the path
// table Way_i, the leaf-first body sequence, counts, bodies, element lists,
// initial coordinates, and the memory of state and solver vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <set>
#include <string>

#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/subsystems.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_tree.h"
#include "simulation/sim_subsystem.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

// a joint of one variable rotation about z from a body to another, with a constant shift first
std::string Revolute(int n, const std::string& b1, const std::string& b2, double degrees) {
  return "with joint" + std::to_string(n) + "; name=\"J" + std::to_string(n) + "\"; type=comm; bd1=\"" + b1 +
         "\"; bd2=\"" + b2 + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" +
         "  with et; type=tc; ex=1; ey=0; ez=0; \n" + "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" +
         std::to_string(degrees) + "; \n";
}

std::string Bodies(std::initializer_list<const char*> names) {
  std::string s;
  int i = 1;
  for (const char* n : names) s += "with body" + std::to_string(i++) + "; name=\"" + n + "\"; \n";
  return s;
}

const std::string kDoublePendulum = "with main; version=70 ;\n" + Bodies({"Upper", "Lower"}) +
                                    Revolute(1, "Base0", "Upper", 30.0) + Revolute(2, "Upper", "Lower", -45.0) +
                                    "with end;\n";

const std::string kFourBar = "with main; version=70 ;\n" + Bodies({"Crank", "Coupler", "Rocker"}) +
                             Revolute(1, "Base0", "Crank", 10.0) + Revolute(2, "Crank", "Coupler", 20.0) +
                             Revolute(3, "Coupler", "Rocker", 30.0) + Revolute(4, "Rocker", "Base0", 40.0) +
                             "with end;\n";

class Subsystem : public SimTest {
 protected:
  void TearDown() override {
    subsystem.reset();
    model.reset();
    SimTest::TearDown();
  }
  TSimSubsystem* Make(const std::string& text) {
    // the run-time subsystem goes before the model it reads
    subsystem.reset();
    model = ReadModel(text);
    model->SetSimGlobalIndex(1);
    model->SetSimLocalIndex(1);
    subsystem = std::make_unique<TSimSubsystem>(model.get());
    subsystem->fssindex = 1;
    OwnRunData().State.SimSubsystems = {subsystem.get()};
    return subsystem.get();
  }
  TJoint* ModelJoint(int32_t i) { return dynamic_cast<TJoint*>(model->JointList[i]); }

  // the tree joints from body b to the base, read from the model's own tree
  std::set<int32_t> PathJoints(TSimSubsystem* s, int32_t b) {
    std::set<int32_t> joints;
    TBody* body = dynamic_cast<TBody*>(model->GetElement(b - 1, etBody, false));
    for (int guard = 0; body && body != BaseBody.get() && guard < 10; ++guard) {
      auto* j = dynamic_cast<TJoint*>(body->AdjustedJoint);
      if (!j) break;
      for (int32_t k = 0; k < s->SimJointList.Count(); ++k)
        if (s->SimJointList.GetItem(k)->fJoint == j) joints.insert(s->SimJointList.GetItem(k)->JointIndex);
      body = j->GetBody1() == body ? j->ActualBody2() : j->GetBody1();
    }
    return joints;
  }

  // every joint comes after the joints of the bodies below it (leaf first)
  void ExpectLeafFirst(TSimSubsystem* s) {
    std::set<int32_t> done;
    for (int32_t k = 1; k <= s->fBodyCount; ++k) {
      const int32_t j = s->BodySequence[static_cast<size_t>(k)];
      ASSERT_GE(j, 1);
      TSimJoint* J = s->SimJointList.GetItem(j - 1);
      ASSERT_FALSE(J->sJointCut);
      // the joints that hang on this joint's child are already in the sequence
      for (int32_t i = 0; i < s->SimJointList.Count(); ++i) {
        TSimJoint* c = s->SimJointList.GetItem(i);
        if (!c->sJointCut && c->jBody1 == J->jBody2 && J->jBody2 != 0) {
          EXPECT_TRUE(done.count(c->JointIndex)) << k;
        }
      }
      done.insert(j);
    }
    EXPECT_EQ(static_cast<int32_t>(done.size()), s->fBodyCount);
  }

  std::unique_ptr<TQWMBSObject> model;
  std::unique_ptr<TSimSubsystem> subsystem;
};

TEST_F(Subsystem, DoublePendulum) {
  TSimSubsystem* s = Make(kDoublePendulum);
  EXPECT_EQ(s->fBodyCount, 2);
  EXPECT_EQ(s->fJointCount, 2);
  EXPECT_EQ(s->fSizeCount, 2);
  EXPECT_EQ(s->fVarCount, 2);
  EXPECT_EQ(s->fConstraintCount, 0);
  EXPECT_EQ(s->fInternalCutCount, 0);
  EXPECT_TRUE(s->fNumericEquations == NumericEquationsOnly);
  ASSERT_EQ(s->SimJointList.Count(), 2);
  EXPECT_EQ(s->SimJointList.GetItem(0)->sCoorIndex, 0);
  EXPECT_EQ(s->SimJointList.GetItem(1)->sCoorIndex, 1);
  EXPECT_EQ(s->SimJointList.GetItem(1)->jBody1, 1);
  EXPECT_EQ(s->SimJointList.GetItem(1)->jBody2, 2);
  EXPECT_EQ(s->BodyHinge(1), 1);
  EXPECT_EQ(s->BodyHinge(2), 2);
  // initial coordinates in radians; the model keeps its degrees
  EXPECT_NEAR(s->X(1), kPi / 6, 1e-15);
  EXPECT_NEAR(s->X(2), -kPi / 4, 1e-15);
  EXPECT_EQ(s->V(1), 0.0);
  EXPECT_DOUBLE_EQ(ModelJoint(0)->GeneralData()->ETList.GetItem(1)->Coord0(), 30.0);
  // Way_i: the upper body hangs on joint 1, the lower on both
  EXPECT_EQ(s->Way(1, 1), 1);
  EXPECT_EQ(s->Way(1, 2), 0);
  EXPECT_EQ(s->Way(2, 1), 1);
  EXPECT_EQ(s->Way(2, 2), 1);
  // leaf first: the lower body's joint, then the upper one's
  ASSERT_EQ(s->BodySequence.size(), 3u);
  EXPECT_EQ(s->BodySequence[1], 2);
  EXPECT_EQ(s->BodySequence[2], 1);
  // bodies: the base and two, with their tree joints and children
  s->CreateBodies();
  ASSERT_EQ(s->ArrayOfBody.Count(), 3);
  TSimCustomBody* base = s->ArrayOfBody.GetItem(0);
  TSimCustomBody* upper = s->ArrayOfBody.GetItem(1);
  TSimCustomBody* lower = s->ArrayOfBody.GetItem(2);
  EXPECT_EQ(upper->bodyIndex, 1);
  EXPECT_EQ(lower->AdjustedJoint, 2);
  EXPECT_EQ(lower->AdjustedBody, 1);
  EXPECT_EQ(lower->AdjustedDOF, 1);
  EXPECT_EQ(lower->SComposite.size(), 1u);
  ASSERT_EQ(base->OutBodySet.size(), 1u);
  EXPECT_EQ(base->OutBodySet[0], upper);
  ASSERT_EQ(upper->OutBodySet.size(), 1u);
  EXPECT_EQ(upper->OutBodySet[0], lower);
  EXPECT_TRUE(lower->OutBodySet.empty());
  EXPECT_EQ(s->SimBodyIndex(lower->ParentBody), 2);
  s->ComputeBodyCoordinates();
  EXPECT_EQ(upper->CoordArray, (std::vector<int32_t>{1}));
  EXPECT_EQ(lower->CoordArray, (std::vector<int32_t>{1, 2}));
  // the run-time joints know their model joints; the model joints know nothing of the run
  EXPECT_EQ(s->SimJointList.GetItem(1)->fJoint, ModelJoint(1));
  EXPECT_DOUBLE_EQ(ModelJoint(1)->GeneralData()->ETList.GetItem(1)->Coord0(), -45.0);
}

TEST_F(Subsystem, ReversedJointNumbersFromTheEnd) {
  // the lower joint entered from the lower body: its chain is walked backwards
  const std::string text = "with main; version=70 ;\n" + Bodies({"Upper", "Lower"}) +
                           Revolute(1, "Base0", "Upper", 30.0) +
                           "with joint2; name=\"J2\"; type=comm; bd1=\"Lower\"; bd2=\"Upper\"; \n"
                           "  with et; type=rv; ex=0; ey=0; ez=1; coord0=10; \n"
                           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.25; \n"
                           "with end;\n";
  TSimSubsystem* s = Make(text);
  TSimJoint* J = s->SimJointList.GetItem(1);
  ASSERT_LT(J->jDirection, 0) << "the tree enters the joint from its second body";
  EXPECT_EQ(J->jBody1, 1);
  EXPECT_EQ(J->jBody2, 2);
  EXPECT_EQ(J->sCoorIndex, 1);
  EXPECT_EQ(s->fSizeCount, 3);
  // visited last to first: the translation takes the first number of the joint
  EXPECT_DOUBLE_EQ(s->X(2), 0.25);
  EXPECT_NEAR(s->X(3), 10.0 * kPi / 180.0, 1e-15);
  EXPECT_EQ(s->Way(2, 2), 2);
}

TEST_F(Subsystem, ATreeIsSequencedFromItsLowestNumberedLeafOn) {
  // Base0 - A - B, A - C - E, Base0 - D: joints 1..5 hold A, B, C, D, E
  const std::string text = "with main; version=70 ;\n" + Bodies({"A", "B", "C", "D", "E"}) +
                           Revolute(1, "Base0", "A", 0.0) + Revolute(2, "A", "B", 0.0) + Revolute(3, "A", "C", 0.0) +
                           Revolute(4, "Base0", "D", 0.0) + Revolute(5, "C", "E", 0.0) + "with end;\n";
  TSimSubsystem* s = Make(text);
  ASSERT_EQ(s->fBodyCount, 5);
  ExpectLeafFirst(s);
  // by hand: the leaves B, D, E; B's joint, then D's, then E's; C is then a
  // leaf, then A
  const std::vector<int32_t> expected = {0, 2, 4, 5, 3, 1};
  std::vector<int32_t> got;
  for (int32_t k = 0; k <= 5; ++k) got.push_back(s->BodySequence[static_cast<size_t>(k)]);
  EXPECT_EQ(got, expected);
}

TEST_F(Subsystem, FourBarWithACutJoint) {
  TSimSubsystem* s = Make(kFourBar);
  EXPECT_EQ(s->fBodyCount, 3);
  EXPECT_EQ(s->fJointCount, 4);
  EXPECT_EQ(s->fSizeCount, 3);
  EXPECT_EQ(s->fVarCount, 4);
  EXPECT_EQ(s->fInternalCutCount, 1);
  EXPECT_EQ(s->fConstraintCount, 6);
  // tree joints numbered from 1 in joint order, the cut joint after them
  int32_t tree = 0, cuts = 0;
  for (int32_t i = 0; i < 4; ++i) {
    TSimJoint* J = s->SimJointList.GetItem(i);
    EXPECT_EQ(J->sJointCut, ModelJoint(i)->GetCutJoint());
    if (J->sJointCut) {
      ++cuts;
      EXPECT_EQ(J->sCoorIndex, 3);
      // its initial coordinate follows the tree coordinates
      EXPECT_NEAR(s->X(4), (10.0 * (i + 1)) * kPi / 180.0, 1e-15);
    } else {
      EXPECT_EQ(J->sCoorIndex, tree++);
    }
  }
  EXPECT_EQ(cuts, 1);
  // Way_i holds exactly the joints of each body's path in the model's tree
  for (int32_t b = 1; b <= 3; ++b) {
    const std::set<int32_t> path = PathJoints(s, b);
    for (int32_t j = 1; j <= 4; ++j) EXPECT_EQ(s->Way(b, j), path.count(j) ? 1 : 0) << b << " " << j;
  }
  ExpectLeafFirst(s);
}

TEST_F(Subsystem, TwoIdenticalExternalSubsystems) {
  test::TempDir dir("qwsubs");
  const std::string plant = dir.path + "/Plant";
  std::filesystem::create_directories(plant + "/Pump");
  test::WriteFile(plant + "/Pump/input.dat", "with main;\r\nwith body1; name=\"Rotor\"; \r\n"
                  "with joint1; name=\"Axle\"; type=comm; bd1=\"Base0\"; bd2=\"Rotor\"; \r\n"
                  "  with et; type=rv; ex=0; ey=0; ez=1; coord0=90; \r\nwith end;\r\n");
  test::WriteFile(plant + "/input.dat",
                  "with main; version=70 ;\r\nwith body1; name=\"Frame\"; \r\n"
                  "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Frame\"; \r\n"
                  "  with et; type=tv; ex=1; ey=0; ez=0; coord0=2; \r\n"
                  "with subs1; name=\"P1\"; type=mbsexternal; \r\n  ident=p1; \r\n  parent=Pump; \r\n"
                  "with subs2; name=\"P2\"; type=mbsexternal; \r\n  ident=p2; \r\n  parent=Pump; \r\n"
                  "with end;\r\n");
  TQWMBSObject top(nullptr);
  ASSERT_TRUE(top.ReadFromFile(plant)) << Log();
  ASSERT_EQ(top.SubsList.Count(), 2);
  TQWMBSObject* models[3] = {&top, dynamic_cast<TSubsystem*>(top.SubsList[0])->GetMBSModel(),
                             dynamic_cast<TSubsystem*>(top.SubsList[1])->GetMBSModel()};
  std::vector<std::unique_ptr<TSimSubsystem>> subs;
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(models[i]);
    models[i]->SetSimGlobalIndex(i + 1);
    models[i]->SetSimLocalIndex(i + 1);
  }
  for (int32_t i = 0; i < 3; ++i) {
    subs.push_back(std::make_unique<TSimSubsystem>(models[i]));
    subs.back()->fssindex = i + 1;
    OwnRunData().State.SimSubsystems.push_back(subs.back().get());
  }
  // the top model counts only its own body and joint
  EXPECT_EQ(subs[0]->fBodyCount, 1);
  EXPECT_EQ(subs[0]->fJointCount, 1);
  EXPECT_DOUBLE_EQ(subs[0]->X(1), 2.0);
  for (int32_t i = 1; i < 3; ++i) {
    TSimSubsystem* s = subs[static_cast<size_t>(i)].get();
    SCOPED_TRACE(i);
    EXPECT_EQ(s->fBodyCount, 1);
    EXPECT_EQ(s->fJointCount, 1);
    EXPECT_EQ(s->fSizeCount, 1);
    EXPECT_EQ(s->SimJointList.GetItem(0)->jBody2, 1);
    EXPECT_EQ(s->Way(1, 1), 1);
    EXPECT_EQ(s->BodySequence[1], 1);
    EXPECT_NEAR(s->X(1), kPi / 2, 1e-15);
    // one task folder for both: the parent model's
    EXPECT_EQ(std::filesystem::path(s->FullPath).filename(), "Pump");
    EXPECT_EQ(s->FullPath, subs[1]->FullPath);
  }
  // bodies know their subsystem, and elements find their bodies through it
  for (auto& s : subs) {
    s->CreateBodies();
    s->Init(OwnRunData());
  }
  EXPECT_EQ(subs[2]->ArrayOfBody.GetItem(1)->subsIndex, 3);
  EXPECT_EQ(subs[2]->SimJointList.GetItem(0)->jSubs, 3);
  EXPECT_EQ(subs[2]->SimJointList.GetItem(0)->jSubs1, 3);
  EXPECT_EQ(subs[2]->SimJointList.GetItem(0)->jSubs2, 3);
  subs.clear();
  OwnRunData().State.SimSubsystems.clear();
}

TEST_F(Subsystem, ElementListsInForceOrder) {
  TSimSubsystem* s = Make(kDoublePendulum);
  const std::vector<TSimForceOList*> expected = {
      &s->CutJointList,   &s->GearingList,   &s->SpringList,    &s->SpherePlaneList, &s->PointCurveList,
      &s->CommonFricList, &s->PointsPlaneList, &s->ComboFrictList, &s->LinearFrcList, &s->CamList,
      &s->SimAFrcList,    &s->BipolarFrcList, &s->ScalarTqrList, &s->JointFrcList,   &s->ExtFrcList,
      &s->BushingList,    &s->ConverterList};
  EXPECT_EQ(s->SimForceList, expected);
  EXPECT_EQ(s->ForceCount(), 0);
}

TEST_F(Subsystem, ModelWithoutBodies) {
  TSimSubsystem* s = Make("with main; version=70 ;\nwith end;\n");
  EXPECT_EQ(s->fBodyCount, 0);
  EXPECT_TRUE(s->Body_hinge.empty());
  s->CreateBodies();
  EXPECT_EQ(s->ArrayOfBody.Count(), 1);
  EXPECT_EQ(s->TotalMass(), 0.0);
}

TEST_F(Subsystem, QuaternionJointStartsFromItsRotation) {
  struct TCase {
    double Degrees;
    TVector3 Axis;
  };
  const TCase cases[] = {{90.0, {0, 0, 1}}, {200.0, {0, 2, 0}}, {30.0, {1, 1, 1}}, {-120.0, {1, 0, 0}},
                         {45.0, {0, 0, 0}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Degrees);
    const std::string text = "with main; version=70 ;\n" + Bodies({"Free"}) +
                             "with joint1; name=\"F\"; type=fict; bd1=\"Base0\"; bd2=\"Free\"; \n"
                             "  with fict; \n  ex=" + std::to_string(c.Axis.x) + "; ey=" + std::to_string(c.Axis.y) +
                             "; ez=" + std::to_string(c.Axis.z) + "; angle=" + std::to_string(c.Degrees) +
                             "; x0= 5.E-1;  fixed=yz;\nwith end;\n";
    TSimSubsystem* s = Make(text);
    EXPECT_EQ(s->fFictCount, 1);
    ASSERT_EQ(s->fVarCount, 5);
    TSimJoint* J = s->SimJointList.GetItem(0);
    EXPECT_EQ(J->iTranslation, 0);
    EXPECT_EQ(J->iEuler, 1);
    // the free translation, then the Euler parameters
    EXPECT_DOUBLE_EQ(s->X(1), 0.5);
    const double e0 = s->X(2), e1 = s->X(3), e2 = s->X(4), e3 = s->X(5);
    EXPECT_GE(e0, 0.0);
    EXPECT_NEAR(e0 * e0 + e1 * e1 + e2 * e2 + e3 * e3, 1.0, 1e-15);
    // their rotation is the joint's initial rotation (right-hand, about the axis)
    TMatrix3 r;
    r(1, 1) = 1 - 2 * (e2 * e2 + e3 * e3), r(1, 2) = 2 * (e1 * e2 - e0 * e3), r(1, 3) = 2 * (e1 * e3 + e0 * e2);
    r(2, 1) = 2 * (e1 * e2 + e0 * e3), r(2, 2) = 1 - 2 * (e1 * e1 + e3 * e3), r(2, 3) = 2 * (e2 * e3 - e0 * e1);
    r(3, 1) = 2 * (e1 * e3 - e0 * e2), r(3, 2) = 2 * (e2 * e3 + e0 * e1), r(3, 3) = 1 - 2 * (e1 * e1 + e2 * e2);
    const double len = Vec3Length(c.Axis);
    const double t = c.Degrees * kPi / 180.0;
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) {
        double expected = i == j ? 1.0 : 0.0;
        if (len > 0) {
          const TVector3 n{c.Axis.x / len, c.Axis.y / len, c.Axis.z / len};
          const double eps = (i == j ? 0.0 : ((j - i + 3) % 3 == 1 ? -1.0 : 1.0));
          const int32_t k = 6 - i - j;
          expected = n(i) * n(j) * (1 - std::cos(t)) + (i == j ? std::cos(t) : eps * n(k) * std::sin(t));
        }
        EXPECT_NEAR(r(i, j), expected, 1e-14) << i << j;
      }
    s->Init(OwnRunData());
    ASSERT_EQ(s->QuaternionList.Count(), 1);
    EXPECT_EQ(s->QuaternionList[0]->iquater, 1);
    subsystem.reset();
    OwnRunData().State.SimSubsystems.clear();
  }
}

TEST_F(Subsystem, MassProfileFileIsReadOnlyWhenSymbolic) {
  test::TempDir dir("qwmass");
  struct TCase {
    const char* Profile;
    bool Numeric;
    int32_t Hor2;  // the profile's second row start: 2 as read, 1 for a full matrix
  };
  // a numeric subsystem ignores the file; a file short of rows or out of range is not used
  const TCase cases[] = {{"2\n2\n1\n2\n", false, 2}, {"2\n2\n1\n2\n", true, 1}, {"2\n2\n1\n", false, 1},
                         {"2\n2\n1\n7\n", false, 1}, {"2\n2\nx\n2\n", false, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Profile);
    NumericEquationsOnly = c.Numeric;
    subsystem.reset();
    model = ReadModel(kDoublePendulum);
    model->SetName("DP");
    model->fPath = dir.path;
    std::filesystem::create_directories(dir.path + "/DP");
    test::WriteFile(dir.path + "/DP/MassIndx.txt", c.Profile);
    test::WriteFile(dir.path + "/DP/integer.txt", "5\n3\n");
    subsystem = std::make_unique<TSimSubsystem>(model.get());
    EXPECT_EQ(subsystem->IHolonom, 3);
    EXPECT_EQ(subsystem->MassIndxHorAt(2), c.Hor2);
    EXPECT_EQ(subsystem->MassIndxVertAt(1), 2);
    subsystem.reset();
  }
}

TEST_F(Subsystem, StateAndSolverMemory) {
  TSimSubsystem* s = Make(kDoublePendulum);
  // a store before any allocation makes the store
  s->StoreCoordinates();
  EXPECT_EQ(s->XStore.size(), 2u);
  s->SubsInitialAllocMem();
  EXPECT_EQ(s->IntegrSet.w_[13][1].size(), 2u);
  EXPECT_EQ(s->IntegrSet.accVec.size(), 2u);
  EXPECT_EQ(s->IndxG.size(), 3u);
  EXPECT_EQ(s->CoordForceArray.size(), 2u);
  EXPECT_EQ(s->SJointMatrix.size(), 2u);
  // two auxiliary variables: the sizes grow, the coordinates stay, the new entries are zero
  const double x1 = s->X(1);
  s->SetNAuxVariables(2);
  EXPECT_EQ(s->fSizeCount, 4);
  EXPECT_EQ(s->fVarCount, 4);
  s->SubsInitialAllocMem();
  ASSERT_EQ(s->xss[0].size(), 4u);
  EXPECT_EQ(s->X(1), x1);
  EXPECT_EQ(s->X(3), 0.0);
  EXPECT_EQ(s->MassIndxHorAt(3), 3);
  EXPECT_EQ(s->MassIndxVertAt(4), 4);
  // the same Simulink count again frees nothing
  const double* before = s->xss[0].data();
  s->SetNSimulinkVariables(OwnRunData(), 0);
  EXPECT_EQ(s->xss[0].data(), before);
  s->SetNSimulinkVariables(OwnRunData(), 1);
  EXPECT_EQ(s->fVarCount, 5);
  EXPECT_EQ(s->xss[0].size(), 5u);
  EXPECT_EQ(s->IntegrSet.pred_[1].size(), 5u);
  // store, zero, restore
  s->X(1) = 0.7;
  s->StoreCoordinates();
  s->SetZeroCoordinates();
  EXPECT_EQ(s->X(1), 0.0);
  s->ReStoreCoordinates();
  EXPECT_EQ(s->X(1), 0.7);
  s->SubsInitialFreeMem();
  EXPECT_TRUE(s->xss[0].empty());
  EXPECT_TRUE(s->IntegrSet.dx[2].empty());
  EXPECT_TRUE(s->IndxG.empty());
}

TEST_F(Subsystem, NumericJointsReadTheirCoordinatesFromTheRun) {
  NumericEquationsOnly = true;
  TSimSubsystem* s = Make(kDoublePendulum);
  s->SubsInitialAllocMem();
  TSimJoint* j2 = s->SimJointList.GetItem(1);
  ASSERT_EQ(j2->fJoint, ModelJoint(1));
  ASSERT_NE(j2->SLocalCoordArray, nullptr);
  EXPECT_EQ(j2->SLocalCoordArray, s->xss[0].data() + 1);
  s->SubsInitialFreeMem();
  EXPECT_EQ(j2->SLocalCoordArray, nullptr);
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace QW_UNIT {

// a user constraint as the cut-joint code will make it
class TTestUserConstraint : public TSimCutConstraint {
 public:
  TTestUserConstraint() : TSimCutConstraint(nullptr) {}
  void CalcConstraints(TRunData& run, bool) override {}
};

// what a subsystem asks of the pieces still to come: the identifier macros,
// the user constraint element, the joints of the element-by-element method;
// and the trees that take new sizes when the Simulink count changes
TEST_F(Subsystem, MacrosUserConstraintsAndTheParallelMethodGoThroughServices) {
  simulation::ResetServices();
  TSimSubsystem* s = Make(kDoublePendulum);
  // the macros come from the "macros" file of the model folder (none here)
  s->Init(OwnRunData());
  EXPECT_EQ(s->IdentMacroFile(), model->GetModelFolder() + "/macros");
  EXPECT_TRUE(s->IdentMacros.empty());
  // a subsystem that is neither external nor the first reads none
  s->fssindex = 2;
  EXPECT_EQ(s->IdentMacroFile(), "");
  s->fssindex = 1;

  // without the cut-joint code only the count is kept
  const int32_t cuts = s->CutJointList.Count();
  s->SetNUserConstr(2);
  EXPECT_EQ(s->fNUserConstr, 2);
  EXPECT_EQ(s->CutJointList.Count(), cuts);
  simulation::Services().UserConstraint = [](TSimGeneralSubsystem&) -> std::unique_ptr<TSimAppliedForce> {
    return std::make_unique<TTestUserConstraint>();
  };
  s->SetNUserConstr(0);
  EXPECT_EQ(s->CutJointList.Count(), cuts);
  s->SetNUserConstr(3);
  ASSERT_EQ(s->CutJointList.Count(), cuts + 1);
  EXPECT_EQ(s->InternalCutIndex.back(), cuts);
  auto* head = dynamic_cast<TSimCutConstraint*>(s->CutJointList[0]);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->NLocalEquations, 3);

  // only the element-by-element Park method asks the joints at a step's end
  int32_t jointSteps = 0;
  simulation::Services().JointCoordinatesAtStepEnd = [&](TSimGeneralSubsystem&) { ++jointSteps; };
  OwnRunData().State.IntegrationMethod = 5;
  s->StepEnd(OwnRunData());
  EXPECT_EQ(jointSteps, 0);
  OwnRunData().State.IntegrationMethod = 9;
  s->StepEnd(OwnRunData());
  EXPECT_EQ(jointSteps, 1);
  OwnRunData().State.IntegrationMethod = 5;

  // new Simulink variables: the tree of the subsystem takes the new size
  s->SubsInitialAllocMem();
  OwnRunData().Trees.SimTreeList = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(OwnRunData().Trees.SimTreeList.size(), 1u);
  OwnRunData().Trees.SimTreeList[0]->NewSizes(OwnRunData());
  EXPECT_EQ(OwnRunData().Trees.SimTreeList[0]->GSize, s->fSizeCount);
  s->SetNSimulinkVariables(OwnRunData(), 2);
  EXPECT_EQ(OwnRunData().Trees.SimTreeList[0]->GSize, s->fSizeCount);
  EXPECT_EQ(s->xss[0].size(), static_cast<size_t>(s->fVarCount));
  OwnRunData().Trees.SimTreeList.clear();
  simulation::ResetServices();
}

// the user-constraint row count goes to the user constraint, never to a cut
// joint that stands before it at the head of the list
TEST_F(Subsystem, UserConstraintRowsGoToTheUserConstraint) {
  simulation::ResetServices();
  TSimSubsystem* s = Make(kDoublePendulum);
  auto joint = std::make_unique<TTestUserConstraint>();
  joint->NLocalEquations = 5;
  TTestUserConstraint* head = joint.get();
  const int32_t before = s->CutJointList.Count();
  s->CutJointList.Add(std::move(joint));
  s->InternalCutIndex.push_back(before);
  simulation::Services().UserConstraint = [](TSimGeneralSubsystem&) -> std::unique_ptr<TSimAppliedForce> {
    return std::make_unique<TTestUserConstraint>();
  };
  s->SetNUserConstr(2);
  ASSERT_EQ(s->CutJointList.Count(), before + 2);
  auto* user = dynamic_cast<TSimCutConstraint*>(s->CutJointList[before + 1]);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->NLocalEquations, 2);
  EXPECT_EQ(head->NLocalEquations, 5);
  EXPECT_EQ(s->InternalCutIndex.back(), before + 1);
  simulation::ResetServices();
}

}  // namespace
}  // namespace qw::testing_sim
