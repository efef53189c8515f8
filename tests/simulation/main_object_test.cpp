// The run-time object: opening from memory and from a folder, closing, the
// tables it fills, and the per-step calls of the integrators. The oracles
// are closed forms (pendulum reactions, the stiffness of a spring), Eigen
// solving the equations of motion and central finite differences of the
// generalized forces.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/library_trust.h"
#include "linear/step_values.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/variables.h"
#include "modeltext/services.h"
#include "platform/shared_library.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "tests/common/test_util.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

namespace fs = std::filesystem;
using Eigen::Matrix2d;
using Eigen::Vector2d;
using Eigen::Vector3d;

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

using qw::test::Crlf;

struct Link {
  double m, izz, lc;  // mass, inertia about the centre, centre on the body's x axis
};

std::string BodyText(int i, const std::string& name, const Link& l) {
  return "with body" + std::to_string(i) + "; name=\"" + name + "\"; \n  m=" + Num(l.m) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" + Num(l.izz) + "; rcx=" + Num(l.lc) +
         "; rcy=0; rcz=0; \n";
}

// a rotation about z after a shift along x of the parent
std::string Revolute(int i, const std::string& b1, const std::string& b2, double shift, double degrees) {
  std::string s = "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + b1 +
                  "\"; bd2=\"" + b2 + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
  if (shift != 0) s += "  with et; type=tc; ex=" + Num(shift) + "; ey=0; ez=0; \n";
  return s + "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(degrees) + "; \n";
}

const std::string kGravityDown = "with egravity; gravityx=0; gravityy=-1; gravityz=0; \n";

std::string Pendulum(const Link& l, double degrees) {
  return "with main; version=70 ;\n" + kGravityDown + BodyText(1, "B", l) + Revolute(1, "Base0", "B", 0, degrees) +
         "with end;\n";
}

std::string DoublePendulum(const Link& a, const Link& b, double l1) {
  return "with main; version=70 ;\n" + kGravityDown + BodyText(1, "Upper", a) + BodyText(2, "Lower", b) +
         Revolute(1, "Base0", "Upper", 0, 20) + Revolute(2, "Upper", "Lower", l1, -35) + "with end;\n";
}

// a body that slides in the plane (x and y), held by a linear spring from the origin
std::string SpringPlate(double k, double l0) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyText(1, "Plate", {1.5, 0.3, 0.0}) +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Plate\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Plate\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=" +
         Num(k) + "; l0=" + Num(l0) + "; d=0; q=0; w=0; a=0; \nwith end;\n";
}

Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }

class MainObj : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
  }
  void TearDown() override {
    // the run-time object goes before any model a test keeps
    MainObject().FreeObject(OwnRunData());
    MainObject().UseExactJM = false;
    kept.reset();
    ResetLawContext();
    SimTest::TearDown();
  }
  // the object opened from a model text, the way a run starts
  void OpenText(const std::string& text) {
    ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, Crlf(text), false)) << Log();
  }
  // a model the test keeps, opened for simulation
  bool OpenKept(const std::string& text) {
    kept = ReadModel(text);
    MainObject().SimModelOwned = false;
    return MainObject().OpenObject(OwnRunData(), kept.get(), "", false);
  }
  TSimSubsystem* S(int i = 1) { return OwnRunData().State.SubsystemAsSim(i); }
  TSimCustomBody* Body(int i, int s = 1) { return S(s)->ArrayOfBody.GetItem(i); }

  // one evaluation through the integrators' forward pass: kinematics, the joint
  // columns in the common frame once, forces, generalized forces, the mass matrix
  // (the pass ends there: the generalized forces stay Q)
  void Evaluate() {
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    for (int32_t s : tree.ISubsTree) {
      TSimSubsystem* sub = S(s);
      sub->IntegrSet.pred_[0] = sub->xss[0];
      sub->IntegrSet.pred_[1] = sub->xss[1];
    }
    tree.SetMMCompute(OwnRunData(), true);
    tree.fMethod = 5;
    TStepObject main;
    ForwardDynamics(OwnRunData(), tree, main, {}, TForwardStage::MassMatrix);
    // the pass ran at the predicted state, a copy of the present one: the
    // hand-made passes of the cases below read the present state
    OwnRunData().State.UsePredictedState = false;
  }
  // the accelerations of subsystem 1 solved with Eigen and handed over as the solver's
  Eigen::VectorXd Solve() {
    TSimSubsystem* s = S();
    const int n = s->fSizeCount;
    Eigen::MatrixXd M(n, n);
    Eigen::VectorXd Q(n);
    for (int i = 1; i <= n; ++i) {
      Q(i - 1) = s->GForce(i);
      for (int j = 1; j <= i; ++j) M(i - 1, j - 1) = M(j - 1, i - 1) = s->Mass(i, j);
    }
    Eigen::VectorXd a = M.ldlt().solve(Q);
    for (int i = 0; i < n; ++i) s->IntegrSet.dx[2][static_cast<size_t>(i)] = a(i);
    return a;
  }
  void SetState(const std::vector<double>& q, const std::vector<double>& v) {
    for (size_t i = 0; i < q.size(); ++i) {
      S()->X(static_cast<int32_t>(i + 1)) = q[i];
      S()->V(static_cast<int32_t>(i + 1)) = v[i];
    }
  }
  std::unique_ptr<TQWMBSObject> kept;
};

// ---------------------------------------------------------------- opening and closing

TEST_F(MainObj, OpensFromMemoryFillsTheTablesAndCloses) {
  OpenText(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
  TMainObject& o = MainObject();
  EXPECT_TRUE(o.ReadyForComputations);
  ASSERT_EQ(OwnRunData().State.SubsystemCount(), 1);
  ASSERT_NE(o.SimModel, nullptr);
  EXPECT_TRUE(S()->fNumericEquations);
  EXPECT_EQ(o.SIndx, std::vector<int32_t>{1});
  EXPECT_EQ(o.BodyCount(OwnRunData()), 2);
  EXPECT_EQ(o.JointCount(OwnRunData()), 2);
  EXPECT_EQ(o.VarCount(OwnRunData()), 2);
  EXPECT_EQ(o.TotalSizeCount(OwnRunData()), 2);
  EXPECT_DOUBLE_EQ(o.TotalMass(OwnRunData()), 3.0);
  ASSERT_EQ(OwnRunData().Trees.SimTreeList.size(), 1u);
  EXPECT_EQ(OwnRunData().Trees.SimTreeList[0]->GSize, 2);
  // the connection record points at the subsystem's own load arrays
  ASSERT_NE(OwnRunData().State.DllConnection.bForce, nullptr);
  EXPECT_EQ(reinterpret_cast<double*>(OwnRunData().State.DllConnection.bForce[0]), &S()->bForce[0].x);
  EXPECT_EQ(reinterpret_cast<double*>(OwnRunData().State.DllConnection.bMoment[0]), &S()->bMoment[0].x);
  EXPECT_EQ(OwnRunData().State.DllConnection.NSubsys, 1);
  EXPECT_EQ(OwnRunData().State.DllConnection.CommonDataSource, &OwnRunData().State.CommonDataBlock);
  // the mass data went to the library's arrays
  ASSERT_NE(OwnRunData().State.DllConnection.mass, nullptr);
  EXPECT_DOUBLE_EQ(OwnRunData().State.DllConnection.mass[0][1], 1.0);
  // the model reaches the run through the calculator's service
  ASSERT_TRUE(modeltext::Services().RunTimeModel);
  EXPECT_EQ(modeltext::Services().RunTimeModel(), o.SimModel);
  // initial coordinates in radians, the initial kinematics computed
  EXPECT_NEAR(S()->X(1), 20 * kPi / 180, 1e-15);
  EXPECT_NEAR(Body(1)->Ai0Body()(1, 2), std::sin(20 * kPi / 180), 1e-12);
  o.FreeObject(OwnRunData());
  EXPECT_FALSE(o.ReadyForComputations);
  EXPECT_EQ(o.SimModel, nullptr);
  EXPECT_TRUE(o.SimModelOwned);
  EXPECT_EQ(OwnRunData().State.SubsystemCount(), 0);
  EXPECT_TRUE(OwnRunData().Trees.SimTreeList.empty());
  EXPECT_EQ(OwnRunData().State.DllConnection.bForce, nullptr);
  EXPECT_FALSE(modeltext::Services().RunTimeModel);
}

// a run starts from the reference configuration: the places at zero joint
// coordinates become the bodies' initial places, the state stays as it was
TEST_F(MainObj, ARunTakesTheReferenceConfigurationAtZeroCoordinates) {
  const double l1 = 0.8;
  OpenText(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, l1));
  TMainObject& o = MainObject();
  SetState({0.7, -0.4}, {0.3, 0.1});
  o.RefreshPosition(OwnRunData(), true);
  const Vector3d before = E(Body(2)->Ri0Body());
  o.SimulationStarts(OwnRunData(), true);
  // at zero coordinates the lower body hangs at (l1, 0, 0), unturned
  EXPECT_NEAR((E(Body(2)->Ri0Body0) - Vector3d(l1, 0, 0)).norm(), 0.0, 1e-12);
  EXPECT_NEAR((E(Body(1)->Ri0Body0)).norm(), 0.0, 1e-12);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(Body(2)->Ai0Body0(i, j), i == j ? 1.0 : 0.0, 1e-12);
  // the state and its kinematics are back
  EXPECT_EQ(S()->X(1), 0.7);
  EXPECT_EQ(S()->X(2), -0.4);
  EXPECT_EQ(S()->V(1), 0.3);
  EXPECT_NEAR((E(Body(2)->Ri0Body()) - before).norm(), 0.0, 1e-12);
  EXPECT_NEAR((before - Vector3d(l1 * std::cos(0.7), l1 * std::sin(0.7), 0)).norm(), 0.0, 1e-12);
  EXPECT_FALSE(o.CloseContactPresented(OwnRunData()));
  o.SimulationStarts(OwnRunData(), false);
}

TEST_F(MainObj, OpenCloseOpenGivesTheSameState) {
  const std::string text = DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8);
  struct Snapshot {
    std::vector<double> x, M, Q;
    Vector3d r2;
  };
  auto run = [&] {
    OpenText(text);
    SetState({0.3, -0.7}, {1.1, 0.4});
    Evaluate();
    Snapshot s{S()->xss[0], {}, {}, E(Body(2)->Ri0Body())};
    for (int i = 1; i <= 2; ++i) {
      s.Q.push_back(S()->GForce(i));
      for (int j = 1; j <= i; ++j) s.M.push_back(S()->Mass(i, j));
    }
    MainObject().FreeObject(OwnRunData());
    return s;
  };
  const Snapshot a = run();
  const Snapshot b = run();
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.M, b.M);
  EXPECT_EQ(a.Q, b.Q);
  EXPECT_EQ(a.r2, b.r2);
}

TEST_F(MainObj, TheUsersModelKeepsItsTextAndDegrees) {
  ASSERT_TRUE(OpenKept(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8))) << Log();
  MainObject().FreeObject(OwnRunData());
  // read once more to compare with a model that was never opened
  auto fresh = ReadModel(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
  ASSERT_TRUE(OpenKept(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8))) << Log();
  // saved during the run
  EXPECT_EQ(kept->SaveToString(), fresh->SaveToString());
  SetState({1.0, 2.0}, {0.5, 0.5});
  Evaluate();
  EXPECT_EQ(kept->SaveToString(), fresh->SaveToString());
  auto* joint = dynamic_cast<TJoint*>(kept->JointList[0]);
  EXPECT_DOUBLE_EQ(joint->GeneralData()->ETList.GetItem(0)->Coord0(), 20.0);
  // and after it
  MainObject().FreeObject(OwnRunData());
  EXPECT_EQ(kept->SaveToString(), fresh->SaveToString());
}

TEST_F(MainObj, ElementsWithoutRunTimeKindsRefuseTheOpening) {
  // a cam: nothing would act for it in the run
  const std::string text = "with main; version=70 ;\n" + BodyText(1, "B", {1, 0.1, 0}) +
                           Revolute(1, "Base0", "B", 0, 10) +
                           "with sfrc1; name=\"Push\"; type=cam; bd1=\"Base0\"; bd2=\"B\"; \n"
                           "with end;\n";
  auto fresh = ReadModel(text);
  const bool opened = OpenKept(text);
  if (kept->SFrcList.Count() == 0) GTEST_SKIP() << "the special force did not read";
  EXPECT_FALSE(opened);
  EXPECT_FALSE(MainObject().ReadyForComputations);
  EXPECT_GE(Count("Push"), 1) << Log();
  // a failed opening leaves the model as it was
  MainObject().FreeObject(OwnRunData());
  EXPECT_EQ(kept->SaveToString(), fresh->SaveToString());
}

TEST_F(MainObj, ATextThatDoesNotReadOpensNothing) {
  EXPECT_FALSE(MainObject().OpenObject(OwnRunData(), nullptr, "with main;\r\nwith nonsense; x=1;\r\n", false));
  EXPECT_EQ(OwnRunData().State.SubsystemCount(), 0);
  EXPECT_FALSE(MainObject().ReadyForComputations);
}

TEST_F(MainObj, IdentifiersWriteIntoTheRunOnlyWhileItIsOpen) {
  kept = ReadModel(Pendulum({2, 0.3, 0.5}, 0));
  ASSERT_TRUE(kept->IdentifierList->ParseIden("(k# 1)"));
  ASSERT_TRUE(kept->IdentifierList->ParseIden("(c# 3)"));
  MainObject().SimModelOwned = false;
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), kept.get(), "", false)) << Log();
  ASSERT_EQ(MainObject().PArr.size(), 1u);
  EXPECT_EQ(MainObject().PArr[0], (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(OwnRunData().State.DllConnection.PArr[0], MainObject().PArr[0].data());
  kept->SetIdentValue("c", false, 7.0);
  EXPECT_EQ(MainObject().PArr[0][1], 7.0);
  MainObject().FreeObject(OwnRunData());
  // the arrays are gone: the identifiers must not write into them any more
  kept->SetIdentValue("c", false, 9.0);
  kept->SetIdentValue("k", false, 2.0);
  EXPECT_EQ(kept->IdentifierList->GetItem(1)->SimulArrayValue, nullptr);
}

// ---------------------------------------------------------------- subsystems from a folder

class MainObjFolder : public MainObj {
 protected:
  void SetUp() override {
    MainObj::SetUp();
    NumericEquationsOnly = false;
    plant = dir.path + "/Plant";
    fs::create_directories(plant + "/Pump");
    test::WriteFile(plant + "/Pump/input.dat",
                    Crlf("with main; version=70 ;\n" + BodyText(1, "Rotor", {1, 0.1, 0.2}) +
                         Revolute(1, "Base0", "Rotor", 0, 0) + "with end;\n"));
    // two external subsystems of one parent model, the second spelt in other letters
    test::WriteFile(plant + "/input.dat",
                    Crlf("with main; version=70 ;\n" + BodyText(1, "Frame", {3, 0.1, 0.1}) +
                         Revolute(1, "Base0", "Frame", 0, 0) +
                         "with subs1; name=\"P1\"; type=mbsexternal; \n  ident=p1; \n  parent=Pump; \n"
                         "with subs2; name=\"P2\"; type=mbsexternal; \n  ident=p2; \n  parent=Pump; \n"
                         "with end;\n"));
    ObjectsFolder = dir.path;
    CurrentObjectName = "Plant";
  }
  void TearDown() override {
    MainObj::TearDown();
    ObjectsFolder.clear();
    CurrentObjectName.clear();
  }
  test::TempDir dir{"qwmainobj"};
  std::string plant;
};

TEST_F(MainObjFolder, IdenticalExternalSubsystemsShareTheirIndex) {
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << Log();
  ASSERT_EQ(OwnRunData().State.SubsystemCount(), 3);
  EXPECT_EQ(MainObject().SIndx, (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(MainObject().SubsIdenticalNumbers, (std::vector<int32_t>{1, 1, 2}));
  ASSERT_NE(OwnRunData().State.DllConnection.SIndx, nullptr);
  EXPECT_EQ(OwnRunData().State.DllConnection.SIndx[2], 2);
  EXPECT_EQ(OwnRunData().State.DllConnection.NSubsys, 3);
  // without a task library all three run on numeric equations
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(S(i)->fNumericEquations) << i;
  EXPECT_EQ(MainObject().BodyCount(OwnRunData()), 3);
  EXPECT_EQ(MainObject().TotalSizeCount(OwnRunData()), 3);
  EXPECT_EQ(MainObject().GetSubsByParent(OwnRunData(), S(2)->Owner), S(2));
  // every model knows its run-time number
  EXPECT_EQ(S(3)->Owner->fSimGlobalIndex, 3);
  EXPECT_EQ(S(1)->Owner->fSimGlobalIndex, 1);
}

TEST_F(MainObjFolder, IdenticalSubsystemsShareOneLoadedLibrary) {
  fs::copy_file(QW_TASKLIB_FULL, plant + "/Pump/" + kTaskLibraryName);
  // the other folder's library agreed to before
  ASSERT_TRUE(TrustLibraryFile(plant + "/Pump/" + kTaskLibraryName));
  const bool opened = MainObject().OpenObject(OwnRunData(), nullptr, "", false);
  ASSERT_EQ(OwnRunData().State.SubsystemCount(), 3) << Log();
  (void)opened;
  EXPECT_NE(S(2)->LibHandle, nullptr);
  EXPECT_EQ(S(3)->LibHandle, nullptr);
  EXPECT_EQ(S(2)->NSubsIdentical, 2);
  ASSERT_NE(S(2)->ssAllProc.DoSimb, nullptr);
  EXPECT_EQ(S(3)->ssAllProc.DoSimb, S(2)->ssAllProc.DoSimb);
  EXPECT_EQ(S(3)->ssAllProc.DoParam, S(2)->ssAllProc.DoParam);
}

// ---------------------------------------------------------------- the external-function handler

TEST_F(MainObj, TheModelsExternalFunctionsOutliveOneOfTwoSubsystems) {
  auto model = ReadModel(Pendulum({1, 0.1, 0.5}, 0));
  auto first = std::make_unique<TSimSubsystem>(model.get());
  auto second = std::make_unique<TSimSubsystem>(model.get());
  second->LibHandle = platform::OpenSharedLibrary(QW_TASKLIB_FULL);
  ASSERT_NE(second->LibHandle, nullptr);
  first->InstallExternalFunctionHandler();
  second->InstallExternalFunctionHandler();
  EXPECT_NE(ExternalFunctionOf(model.get(), "AllCalc"), nullptr);
  // the first goes: the model still asks the second
  first.reset();
  EXPECT_NE(ExternalFunctionOf(model.get(), "AllCalc"), nullptr);
  // the last goes: the model asks nobody
  second.reset();
  EXPECT_EQ(ExternalFunctionOf(model.get(), "AllCalc"), nullptr);
}

// ---------------------------------------------------------------- reactions for output

TEST_F(MainObj, AHangingBodyCarriesItsWeight) {
  const Link l{2.5, 0.3, 0.6};
  OpenText(Pendulum(l, -90));
  Evaluate();
  const Eigen::VectorXd a = Solve();
  EXPECT_NEAR(a(0), 0.0, 1e-12);
  MainObject().StepEnd(OwnRunData());
  MainObject().ComputeAllForces(OwnRunData());
  TSimCustomBody* b = Body(1);
  EXPECT_NEAR((E(b->RForce) - Vector3d(0, l.m * kG, 0)).norm(), 0, 1e-9) << E(b->RForce).transpose();
  EXPECT_NEAR(E(b->IForce).norm(), 0, 1e-12);
  EXPECT_NEAR((E(b->AForce) - Vector3d(0, -l.m * kG, 0)).norm(), 0, 1e-9);
  TSimJoint* J = S()->SimJointList.GetItem(0);
  EXPECT_NEAR((E(J->jForce) - Vector3d(0, -l.m * kG, 0)).norm(), 0, 1e-9) << E(J->jForce).transpose();
  // a revolute joint carries no moment in the plane of motion
  EXPECT_NEAR(E(J->jMoment).norm(), 0, 1e-9) << E(J->jMoment).transpose();
}

// planar point at sum of l_k e(theta_k): its acceleration
Vector2d PointAcceleration(const std::vector<double>& l, const std::vector<double>& th, const std::vector<double>& thd,
                           const std::vector<double>& thdd) {
  Vector2d a(0, 0);
  for (size_t k = 0; k < l.size(); ++k) {
    const Vector2d e(std::cos(th[k]), std::sin(th[k])), n(-std::sin(th[k]), std::cos(th[k]));
    a += l[k] * (thdd[k] * n - thd[k] * thd[k] * e);
  }
  return a;
}

TEST_F(MainObj, DoublePendulumReactionsEqualNewtonsLaw) {
  const Link A{2.0, 0.3, 0.4}, B{1.2, 0.2, 0.35};
  const double l1 = 0.8;
  OpenText(DoublePendulum(A, B, l1));
  const double q1 = 0.4, q2 = -1.1, w1 = 1.3, w2 = -0.6;
  SetState({q1, q2}, {w1, w2});
  Evaluate();
  Solve();
  // the accelerations from the closed-form equations of motion
  const double c2 = std::cos(q2), s2 = std::sin(q2);
  Matrix2d M;
  M(0, 0) = A.izz + B.izz + A.m * A.lc * A.lc + B.m * (l1 * l1 + B.lc * B.lc + 2 * l1 * B.lc * c2);
  M(0, 1) = M(1, 0) = B.izz + B.m * (B.lc * B.lc + l1 * B.lc * c2);
  M(1, 1) = B.izz + B.m * B.lc * B.lc;
  Vector2d Q;
  Q(0) = B.m * l1 * B.lc * s2 * (2 * w1 * w2 + w2 * w2) -
         kG * (A.m * A.lc * std::cos(q1) + B.m * (l1 * std::cos(q1) + B.lc * std::cos(q1 + q2)));
  Q(1) = -B.m * l1 * B.lc * s2 * w1 * w1 - kG * B.m * B.lc * std::cos(q1 + q2);
  const Vector2d qdd = M.ldlt().solve(Q);
  MainObject().StepEnd(OwnRunData());
  MainObject().ComputeAllForces(OwnRunData());
  // Newton: what the joints carry is m a - m g, summed down the chain
  const Vector2d a1 = PointAcceleration({A.lc}, {q1}, {w1}, {qdd(0)});
  const Vector2d a2 = PointAcceleration({l1, B.lc}, {q1, q1 + q2}, {w1, w1 + w2}, {qdd(0), qdd(0) + qdd(1)});
  const Vector3d g(0, -kG, 0);
  const Vector3d lower = B.m * Vector3d(a2.x(), a2.y(), 0) - B.m * g;
  const Vector3d upper = A.m * Vector3d(a1.x(), a1.y(), 0) - A.m * g + lower;
  EXPECT_NEAR((E(Body(2)->RForce) - lower).norm(), 0, 1e-9) << E(Body(2)->RForce).transpose();
  EXPECT_NEAR((E(Body(1)->RForce) - upper).norm(), 0, 1e-9) << E(Body(1)->RForce).transpose();
  EXPECT_NEAR((E(S()->SimJointList.GetItem(1)->jForce) + lower).norm(), 0, 1e-9);
  EXPECT_NEAR((E(S()->SimJointList.GetItem(0)->jForce) + upper).norm(), 0, 1e-9);
  // neither revolute joint carries a moment
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(E(S()->SimJointList.GetItem(j)->jMoment).norm(), 0, 1e-9) << j;
}

// A constant torque law in the lower hinge: the law's torque goes to both links as an applied
// load, so the hinges still carry no moment about their axes and the forces stay Newton's.
TEST_F(MainObj, AHingeLawsTorqueIsALoadOfBothLinksAndNoReaction) {
  const Link A{2.0, 0.3, 0.4}, B{1.2, 0.2, 0.35};
  const double l1 = 0.8, T = 3.5;
  OpenText("with main; version=70 ;\n" + kGravityDown + BodyText(1, "Upper", A) + BodyText(2, "Lower", B) +
           Revolute(1, "Base0", "Upper", 0, 20) + Revolute(2, "Upper", "Lower", l1, -35) +
           "  with scalarforce; name=\"Motor\"; type=linear; \n    f0=" + Num(T) +
           "; k=0; l0=0; d=0; q=0; w=0; a=0; \nwith end;\n");
  const double q1 = 0.4, q2 = -1.1, w1 = 1.3, w2 = -0.6;
  SetState({q1, q2}, {w1, w2});
  Evaluate();
  const Eigen::VectorXd solved = Solve();
  const double c2 = std::cos(q2), s2 = std::sin(q2);
  Matrix2d M;
  M(0, 0) = A.izz + B.izz + A.m * A.lc * A.lc + B.m * (l1 * l1 + B.lc * B.lc + 2 * l1 * B.lc * c2);
  M(0, 1) = M(1, 0) = B.izz + B.m * (B.lc * B.lc + l1 * B.lc * c2);
  M(1, 1) = B.izz + B.m * B.lc * B.lc;
  Vector2d Q;
  Q(0) = B.m * l1 * B.lc * s2 * (2 * w1 * w2 + w2 * w2) -
         kG * (A.m * A.lc * std::cos(q1) + B.m * (l1 * std::cos(q1) + B.lc * std::cos(q1 + q2)));
  Q(1) = -B.m * l1 * B.lc * s2 * w1 * w1 - kG * B.m * B.lc * std::cos(q1 + q2);
  // the law drives the lower hinge's angle, one way or the other
  const Vector2d run(solved(0), solved(1));
  const Vector2d pushed = M.ldlt().solve(Q + Vector2d(0, T)), pulled = M.ldlt().solve(Q - Vector2d(0, T));
  const Vector2d qdd = (pushed - run).norm() < (pulled - run).norm() ? pushed : pulled;
  ASSERT_NEAR((qdd - run).norm(), 0, 1e-9);
  MainObject().StepEnd(OwnRunData());
  MainObject().ComputeAllForces(OwnRunData());
  const Vector2d a1 = PointAcceleration({A.lc}, {q1}, {w1}, {qdd(0)});
  const Vector2d a2 = PointAcceleration({l1, B.lc}, {q1, q1 + q2}, {w1, w1 + w2}, {qdd(0), qdd(0) + qdd(1)});
  const Vector3d g(0, -kG, 0);
  const Vector3d lower = B.m * Vector3d(a2.x(), a2.y(), 0) - B.m * g;
  const Vector3d upper = A.m * Vector3d(a1.x(), a1.y(), 0) - A.m * g + lower;
  EXPECT_NEAR((E(S()->SimJointList.GetItem(1)->jForce) + lower).norm(), 0, 1e-9);
  EXPECT_NEAR((E(S()->SimJointList.GetItem(0)->jForce) + upper).norm(), 0, 1e-9);
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(E(S()->SimJointList.GetItem(j)->jMoment).norm(), 0, 1e-9) << j;
}

TEST_F(MainObj, AccelerationsAreComputedOnlyWhenAsked) {
  const Link l{2.0, 0.3, 0.5};
  OpenText(Pendulum(l, 0));
  SetState({0.2}, {0.0});
  Evaluate();
  const double qdd = Solve()(0);
  EXPECT_NEAR(qdd, -l.m * kG * l.lc * std::cos(0.2) / (l.izz + l.m * l.lc * l.lc), 1e-12);
  // the step's own evaluation knows no joint accelerations yet
  TVector3 centre{};
  dynamic_cast<TSimRigidBody*>(Body(1))->GetBodyAccel({l.lc, 0, 0}, centre, false);
  EXPECT_NEAR(E(centre).norm(), 0, 1e-12);
  // with the output of accelerations and reactions off nothing is computed
  MainObject().Settings.Integration.AccAndReaction = false;  // the open run's
  Body(1)->RForce = {1, 2, 3};
  MainObject().StepEnd(OwnRunData());
  MainObject().ComputeAllForces(OwnRunData());
  EXPECT_FALSE(OwnRunData().Trees.SimTreeList[0]->AccelerationsComputed);
  EXPECT_EQ(E(Body(1)->RForce), Vector3d(1, 2, 3));
  // asked: the centre moves with the solver's acceleration
  MainObject().Settings.Integration.AccAndReaction = true;
  MainObject().StepEnd(OwnRunData());
  EXPECT_TRUE(OwnRunData().Trees.SimTreeList[0]->AccelerationsComputed);
  dynamic_cast<TSimRigidBody*>(Body(1))->GetBodyAccel({l.lc, 0, 0}, centre, false);
  const Vector2d expected = PointAcceleration({l.lc}, {0.2}, {0.0}, {qdd});
  EXPECT_NEAR((E(centre) - Vector3d(expected.x(), expected.y(), 0)).norm(), 0, 1e-12);
  // once per force evaluation: a second call does not take a new solver value
  S()->IntegrSet.dx[2][0] = 100.0;
  MainObject().ComputeAccelerations(OwnRunData());
  EXPECT_NEAR(S()->IntegrSet.accVec[0], qdd, 1e-15);
}

// ---------------------------------------------------------------- Jacobians

TEST_F(MainObj, SpringJacobianEqualsItsStiffnessAndFiniteDifferences) {
  const double k = 1000, l0 = 1.0;
  OpenText(SpringPlate(k, l0));
  ASSERT_EQ(S()->BipolarFrcList.Count(), 1);
  const double x = 1.2, y = 0.9;  // length 1.5 along (0.8, 0.6)
  SetState({x, y}, {0, 0});
  for (int w = 0; w < 2; ++w) S()->IntegrSet.pred_[static_cast<size_t>(w)] = S()->xss[static_cast<size_t>(w)];
  // the spring pulls the plate back to its free length
  std::vector<std::vector<double>> F;
  MainObject().JacobianRightHandSide(OwnRunData(), F);
  ASSERT_EQ(F.size(), 1u);
  ASSERT_EQ(F[0].size(), 2u);
  const Vector2d e(0.8, 0.6);
  const Vector2d Q(F[0][0], F[0][1]);
  EXPECT_NEAR((Q + k * (1.5 - l0) * e).norm(), 0, 1e-9) << Q.transpose();
  // the stiffness of a stretched spring: k e e^T along, k (1 - l0/L) across
  const Matrix2d K = -k * (e * e.transpose() + (1 - l0 / 1.5) * (Matrix2d::Identity() - e * e.transpose()));
  MainObject().UseExactJM = true;
  MainObject().ComputeGlobalJacobians(OwnRunData(), false);
  ASSERT_EQ(MainObject().JMq.n, 2);
  // central differences of the generalized forces
  Matrix2d fd;
  for (int j = 0; j < 2; ++j) {
    const double h = 1e-6;
    std::vector<std::vector<double>> Fp, Fm;
    for (double sign : {1.0, -1.0}) {
      S()->xss[0][static_cast<size_t>(j)] += sign * h;
      S()->IntegrSet.pred_[0][static_cast<size_t>(j)] += sign * h;
      MainObject().JacobianRightHandSide(OwnRunData(), sign > 0 ? Fp : Fm);
      S()->xss[0][static_cast<size_t>(j)] -= sign * h;
      S()->IntegrSet.pred_[0][static_cast<size_t>(j)] -= sign * h;
    }
    for (int c = 0; c < 2; ++c) fd(j, c) = (Fp[0][static_cast<size_t>(c)] - Fm[0][static_cast<size_t>(c)]) / (2 * h);
  }
  for (int j = 1; j <= 2; ++j)
    for (int c = 1; c <= 2; ++c) {
      EXPECT_NEAR(MainObject().JMq.At(j, c), K(j - 1, c - 1), 0.05) << j << c;
      EXPECT_NEAR(fd(j - 1, c - 1), K(j - 1, c - 1), 1e-4) << j << c;
      // no damping: nothing depends on the velocities
      EXPECT_EQ(MainObject().JMv.At(j, c), 0.0) << j << c;
    }
  // the state of the step is kept
  EXPECT_EQ(S()->X(1), x);
  EXPECT_EQ(S()->X(2), y);
  // the assembled iteration matrix: c1 JMq + c2 JMv; the exact Jacobians make the
  // mass matrix unsymmetric, so the whole matrix is added
  EXPECT_FALSE(S()->fsSimmetricMassMatrix);
  TSquareMatrix dest;
  dest.Resize(2);
  MainObject().AddExactJM(OwnRunData(), dest, 2.0, 5.0);
  EXPECT_NEAR(dest.At(2, 1), 2.0 * K(1, 0), 0.1);
  EXPECT_NEAR(dest.At(1, 2), 2.0 * K(0, 1), 0.1);
  // a symmetric one takes the lower triangle only
  S()->fsSimmetricMassMatrix = true;
  TSquareMatrix lower;
  lower.Resize(2);
  MainObject().AddExactJM(OwnRunData(), lower, 2.0, 5.0);
  EXPECT_NEAR(lower.At(2, 2), 2.0 * K(1, 1), 0.1);
  EXPECT_EQ(lower.At(1, 2), 0.0);
}

TEST_F(MainObj, SpringBlocksInTheTreeMatrixEqualTheAxialStiffness) {
  const double k = 1000, l0 = 1.0;
  OpenText(SpringPlate(k, l0));
  MainObject().SetDafaultRWSolver(OwnRunData());
  EXPECT_TRUE(RunOfThread().Settings.Integration.Jacobian);
  OwnRunData().State.Alpha = 0.0;
  OwnRunData().State.Alpha2 = 1.0;
  SetState({1.2, 0.9}, {0, 0});
  Evaluate();
  S()->ComputeSJointMatrices(false);
  TSquareMatrix m;
  m.Resize(2);
  MainObject().AddToJacobian(OwnRunData(), 1, m);
  // the rank-one block of the force along the line: k e e^T, lower triangle
  const Vector2d e(0.8, 0.6);
  EXPECT_NEAR(m.At(1, 1), k * e(0) * e(0), 1e-9);
  EXPECT_NEAR(m.At(2, 1), k * e(1) * e(0), 1e-9);
  EXPECT_NEAR(m.At(2, 2), k * e(1) * e(1), 1e-9);
  EXPECT_EQ(m.At(1, 2), 0.0);
}

// the rate of a bipolar force on a body turning about two axes: the body's
// angular velocity is taken in global axes, as the rigid body holds it
TEST_F(MainObj, BipolarRateIsTheTimeDerivativeOfItsLength) {
  const Vector3d pb(0.5, 0.2, 0.1), g(1.0, 1.0, 0.3);
  const std::string text =
      "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
      BodyText(1, "B", {1.0, 0.2, 0.0}) +
      "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
      "  with et; type=rv; ex=1; ey=0; ez=0; coord0=0; \n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
      "with bfrc; name=\"Damper\"; bd1=\"Base0\"; bd2=\"B\"; \n  ro1x=" +
      Num(g.x()) + "; ro1y=" + Num(g.y()) + "; ro1z=" + Num(g.z()) + "; ro2x=" + Num(pb.x()) + "; ro2y=" + Num(pb.y()) +
      "; ro2z=" + Num(pb.z()) +
      "; \n  with scalarforce; name=\"Damper\"; type=linear; \n    f0=0; k=0; l0=0; d=10; q=0; w=0; a=0; \n"
      "with end;\n";
  OpenText(text);
  ASSERT_EQ(S()->BipolarFrcList.Count(), 1);
  auto* damper = dynamic_cast<TSimBipolarFrc*>(S()->BipolarFrcList[0]);
  ASSERT_NE(damper, nullptr);
  const Eigen::Vector2d q(0.7, -0.4), qd(1.3, 2.1);
  SetState({q(0), q(1)}, {qd(0), qd(1)});
  Evaluate();
  auto length = [&](const Eigen::Vector2d& c) {
    const Eigen::Matrix3d R = (Eigen::AngleAxisd(c(0), Vector3d::UnitX()) * Eigen::AngleAxisd(c(1), Vector3d::UnitZ())).toRotationMatrix();
    return (R * pb - g).norm();
  };
  const double h = 1e-6;
  const double rate = (length(q + h * qd) - length(q - h * qd)) / (2 * h);
  EXPECT_NEAR(damper->x_, length(q), 1e-12);
  EXPECT_NEAR(damper->v_, rate, 1e-7);
  // the damper acts against the rate
  EXPECT_NEAR(damper->Value, -10 * rate, 1e-6);
}

TEST_F(MainObj, SmallOffDiagonalJacobianEntriesAreDropped) {
  // a soft spring: every entry is below the threshold of 100, only the diagonal stays
  const double k = 50, l0 = 1.0;
  OpenText(SpringPlate(k, l0));
  SetState({1.2, 0.9}, {0, 0});
  for (int w = 0; w < 2; ++w) S()->IntegrSet.pred_[static_cast<size_t>(w)] = S()->xss[static_cast<size_t>(w)];
  MainObject().ComputeGlobalJacobians(OwnRunData(), false);
  const Vector2d e(0.8, 0.6);
  const Matrix2d K = -k * (e * e.transpose() + (1 - l0 / 1.5) * (Matrix2d::Identity() - e * e.transpose()));
  EXPECT_NEAR(MainObject().JMq.At(1, 1), K(0, 0), 0.01);
  EXPECT_NEAR(MainObject().JMq.At(2, 2), K(1, 1), 0.01);
  EXPECT_EQ(MainObject().JMq.At(1, 2), 0.0);
  EXPECT_EQ(MainObject().JMq.At(2, 1), 0.0);
}

TEST_F(MainObj, TheModelsInitialStateIsTakenWhenItFits) {
  for (const auto& [x, taken] : std::vector<std::pair<std::vector<double>, bool>>{{{0.5, -0.25}, true}, {{0.5, -0.25, 1.0}, false}}) {
    kept = ReadModel(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
    kept->XInitial = x;
    kept->VInitial.assign(x.size(), 0.75);
    MainObject().SimModelOwned = false;
    ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), kept.get(), "", false)) << Log();
    EXPECT_EQ(S()->X(2) == -0.25, taken) << x.size();
    EXPECT_EQ(S()->V(1) == 0.75, taken) << x.size();
    MainObject().FreeObject(OwnRunData());
  }
}

// ---------------------------------------------------------------- per-coordinate forces

TEST_F(MainObj, ForcesOfOneCoordinate) {
  OpenText(SpringPlate(1000, 1.0));
  MainObject().GetForcesForIndex(OwnRunData());
  ASSERT_EQ(MainObject().ForceforIndex.size(), 2u);
  TSimAppliedForce* spring = S()->BipolarFrcList[0];
  // the spring moves with both coordinates of the plate
  EXPECT_EQ(MainObject().ForceforIndex[0], std::vector<TSimAppliedForce*>{spring});
  EXPECT_EQ(MainObject().ForceforIndex[1], std::vector<TSimAppliedForce*>{spring});
  EXPECT_TRUE(MainObject().SSForceCoordinatePresented(1, 2));
  EXPECT_FALSE(MainObject().SSForceCoordinatePresented(2, 2));
  EXPECT_FALSE(MainObject().SSForceCoordinatePresented(1, 3));
  EXPECT_EQ(MainObject().UpperCoordArray, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(MainObject().LowerCoordArray, (std::vector<int32_t>{2, 2}));
}

TEST_F(MainObj, AForceOfAnotherCoordinateIsAppliedAgainNotComputed) {
  // two sliders on their own coordinates, each held by a spring from the ground
  auto slider = [](int i, const char* body, const char* axis) {
    return std::string("with joint") + std::to_string(i) + "; name=\"S" + std::to_string(i) +
           "\"; type=comm; bd1=\"Base0\"; bd2=\"" + body +
           "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n  with et; type=tv; " + axis + "; coord0=0; \n";
  };
  auto spring = [](const char* name, const char* body, double k) {
    return std::string("with bfrc; name=\"") + name + "\"; bd1=\"Base0\"; bd2=\"" + body +
           "\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n  with scalarforce; name=\"" + name +
           "\"; type=linear; \n    f0=0; k=" + Num(k) + "; l0=0; d=0; q=0; w=0; a=0; \n";
  };
  OpenText("with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
           BodyText(1, "A", {1, 0.1, 0}) + BodyText(2, "B", {1, 0.1, 0}) + slider(1, "A", "ex=1; ey=0; ez=0") +
           slider(2, "B", "ex=0; ey=1; ez=0") + spring("SA", "A", 100) + spring("SB", "B", 300) + "with end;\n");
  ASSERT_EQ(S()->BipolarFrcList.Count(), 2);
  MainObject().GetForcesForIndex(OwnRunData());
  TSimAppliedForce* sa = S()->BipolarFrcList[0];
  TSimAppliedForce* sb = S()->BipolarFrcList[1];
  EXPECT_EQ(MainObject().ForceforIndex[0], std::vector<TSimAppliedForce*>{sa});
  EXPECT_EQ(MainObject().ForceforIndex[1], std::vector<TSimAppliedForce*>{sb});
  SetState({0.5, 2.0}, {0, 0});
  Evaluate();
  EXPECT_NEAR(sb->Force.y, -600, 1e-9);
  // both move; only the forces of coordinate 1 are computed, B's spring keeps its force
  SetState({0.25, 1.0}, {0, 0});
  TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
  OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
  TreeCallDoSimb(OwnRunData(), false, tree.ISubsTree);
  OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
  tree.ClearForceArray(OwnRunData());
  tree.TreeComputeForces(OwnRunData(), 1, 1);
  EXPECT_NEAR(sa->Force.x, -25, 1e-9);
  EXPECT_NEAR(sb->Force.y, -600, 1e-9);
  // and is applied again to its body
  EXPECT_NEAR(S()->bForce[1].y, -600, 1e-9);
  EXPECT_NEAR(S()->bForce[0].x, -25, 1e-9);
  // a coordinate no force depends on computes nothing: the subsystem is not
  // refreshed and its bodies hand on the loads they hold
  SetState({0.1, 0.1}, {0, 0});
  tree.ClearForceArray(OwnRunData());
  tree.TreeComputeForces(OwnRunData(), 1, 7);
  EXPECT_NEAR(sa->Force.x, -25, 1e-9);
  EXPECT_NEAR(S()->bForce[0].x, -25, 1e-9);
  EXPECT_NEAR(S()->bForce[1].y, -600, 1e-9);
}

TEST_F(MainObj, UserVariablesOfTheFirstAndTheSecondPass) {
  kept = ReadModel(Pendulum({1, 0.1, 0.5}, 0));
  int first = 0, once = 0, other = 0;
  auto add = [&](const char* name, int& counter) {
    auto v = std::make_unique<TQWVariable>(kept.get());
    v->SetName(name);
    v->SetExtCompute([&counter] { return ++counter; });
    kept->VarList.Add(std::move(v));
  };
  add("First", first);
  add("Once", once);
  add("Other", other);
  MainObject().SimModelOwned = false;
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), kept.get(), "", false)) << Log();
  ASSERT_EQ(S()->SimVarList.size(), 3u);
  // the kinds of the passes (opening works out the expression types anew)
  const bool flags[3][2] = {{true, true}, {false, true}, {false, false}};
  for (size_t i = 0; i < 3; ++i) {
    S()->SimVarList[i]->FirstCompute = flags[i][0];
    S()->SimVarList[i]->SingleComputable = flags[i][1];
  }
  // opening may have asked them once; a new instant starts the count
  first = once = other = 0;
  S()->Refresh(OwnRunData());
  // the joints' Jacobian terms start from zero in a running step
  OwnRunData().State.SimulationRunning = true;
  S()->JointJacobiVector[0] = 5.0;
  S()->ComputeFirst(OwnRunData());
  EXPECT_EQ(S()->JointJacobiVector[0], 0.0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(once + other, 0);
  // the forces of a step compute the single ones that are not first
  OwnRunData().Trees.SimTreeList[0]->ClearForceArray(OwnRunData());
  OwnRunData().Trees.SimTreeList[0]->TreeComputeForces(OwnRunData(), 1, -1);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(first, 1);
}

// ---------------------------------------------------------------- the joint columns

TEST_F(MainObj, JointColumnsAreTurnedOncePerKinematicPass) {
  OpenText(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
  SetState({0.7, -0.4}, {0, 0});
  Evaluate();
  TSimJoint* lower = S()->SimJointList.GetItem(1);
  const std::vector<TVector3> once = lower->SLocalJointMatrix;
  // the column of the lower joint about the global origin: axis z through the elbow
  const Vector3d elbow(0.8 * std::cos(0.7), 0.8 * std::sin(0.7), 0);
  EXPECT_NEAR((E(once[1]) - Vector3d(0, 0, 1)).norm(), 0, 1e-12);
  EXPECT_NEAR((E(once[0]) - elbow.cross(Vector3d(0, 0, 1))).norm(), 0, 1e-12) << E(once[0]).transpose();
  // a second correction (the acceleration pass, the Jacobians) leaves them as they are
  S()->CorrectSMatrix(OwnRunData());
  MainObject().ComputeAccelerations(OwnRunData());
  S()->CorrectSMatrix(OwnRunData());
  for (size_t i = 0; i < once.size(); ++i) EXPECT_NEAR((E(lower->SLocalJointMatrix[i]) - E(once[i])).norm(), 0, 1e-12) << i;
}

// the bodies the columns are turned with are those of the object open now: a second object
// (made again, or another model) turns them about its own elbow, and so do bodies made again
TEST_F(MainObj, JointColumnsFollowTheObjectOpenedAfterAnother) {
  for (const double l1 : {0.8, 0.5, 1.3, 0.5}) {
    MainObject().FreeObject(OwnRunData());
    OpenText(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, l1));
    for (const double q1 : {0.7, -1.1}) {
      SetState({q1, -0.4}, {0, 0});
      Evaluate();
      const std::vector<TVector3>& s = S()->SimJointList.GetItem(1)->SLocalJointMatrix;
      const Vector3d elbow(l1 * std::cos(q1), l1 * std::sin(q1), 0);
      EXPECT_NEAR((E(s[1]) - Vector3d(0, 0, 1)).norm(), 0, 1e-12) << l1 << " " << q1;
      EXPECT_NEAR((E(s[0]) - elbow.cross(Vector3d(0, 0, 1))).norm(), 0, 1e-12) << l1 << " " << q1;
    }
  }
  // the bodies and then the elements made again in the same subsystem; the old bodies are
  // kept apart (alive, at their last state), so that none of the new ones takes their place
  std::vector<std::unique_ptr<TSimCustomBody>> old;
  while (S()->ArrayOfBody.Count() > 0) old.push_back(S()->ArrayOfBody.Extract(S()->ArrayOfBody.GetItem(0)));
  S()->CreateBodies();
  S()->RefreshExpressions(OwnRunData(), false);
  MainObject().ReInitData(OwnRunData());
  SetState({0.3, 0.2}, {0, 0});
  Evaluate();
  const std::vector<TVector3>& s = S()->SimJointList.GetItem(1)->SLocalJointMatrix;
  EXPECT_NEAR((E(s[0]) - Vector3d(0.5 * std::cos(0.3), 0.5 * std::sin(0.3), 0).cross(Vector3d(0, 0, 1))).norm(), 0, 1e-12);
}

// the pass's timing figures: measured while the step clock is on, 0 while it is off
// (no figure of a profiled pass is left behind); the loads start again on every pass
TEST_F(MainObj, APassTimesItselfOnlyWhileTheStepClockIsOnAndStartsItsLoadsAgain) {
  OpenText(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
  SetState({0.7, -0.4}, {0.3, -0.2});
  TStepValues& step = OwnRunData().Step;
  StepClockOn = true;
  Evaluate();
  StepClockOn = false;
  EXPECT_GT(step.StepTimings.Equations, 0.0);
  EXPECT_EQ(step.SolverStatistics[1900 - 1], step.StepTimings.Equations);
  EXPECT_GE(step.StepTimings.CorrectSMatrix, 0.0);
  EXPECT_LE(step.StepTimings.CorrectSMatrix, step.StepTimings.Equations);
  const std::vector<double> first = S()->ssBVect[1];
  Evaluate();
  EXPECT_EQ(step.StepTimings.Equations, 0.0);
  EXPECT_EQ(step.SolverStatistics[1900 - 1], 0.0);
  EXPECT_EQ(step.StepTimings.CorrectSMatrix, 0.0);
  // the same state gives the same generalized forces, not twice the loads
  EXPECT_EQ(S()->ssBVect[1], first);
}

std::vector<int32_t> gHeardEvents;
void HearEvent(VectRPtr, VectRPtr, VectRPtr, QWInteger, QWInteger event, QWInteger* whatDo) {
  gHeardEvents.push_back(event);
  *whatDo = 0;
}

// the opened tree's stage mask leaves out the stages without work; the pass that skips them
// gives what the pass through every stage gives, to the last bit; a user procedure bound
// after the opening is heard from the run's start on
TEST_F(MainObj, TheStageMaskSkipsOnlyStagesWithoutWorkAndFollowsTheRunsStart) {
  OpenText(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
  SetState({0.7, -0.4}, {0.3, -0.2});
  TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
  EXPECT_EQ(tree.ForwardStages, 0u);
  Evaluate();
  const std::vector<std::vector<double>> mass = S()->ssMassMatrix;
  const std::vector<double> q = S()->ssBVect[1];
  tree.ForwardStages = fsAllStages;
  Evaluate();
  ASSERT_EQ(S()->ssMassMatrix.size(), mass.size());
  for (size_t i = 0; i < mass.size(); ++i)
    EXPECT_EQ(0, std::memcmp(S()->ssMassMatrix[i].data(), mass[i].data(), mass[i].size() * sizeof(double))) << i;
  EXPECT_EQ(0, std::memcmp(S()->ssBVect[1].data(), q.data(), q.size() * sizeof(double)));
  S()->ssAllProc.DoUser = HearEvent;
  gHeardEvents.clear();
  tree.ReInit(OwnRunData());
  EXPECT_EQ(tree.ForwardStages, static_cast<uint32_t>(fsUserEvents));
  Evaluate();
  EXPECT_EQ(gHeardEvents, (std::vector<int32_t>{190, 191}));
  EXPECT_EQ(0, std::memcmp(S()->ssBVect[1].data(), q.data(), q.size() * sizeof(double)));
  S()->ssAllProc.DoUser = nullptr;
}

// ---------------------------------------------------------------- whole-object services

TEST_F(MainObj, PositionsInAnArrayAndBack) {
  OpenText(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
  SetState({0.1, 0.2}, {0.3, 0.4});
  std::vector<double> a(2);
  MainObject().StorePostionsInArray(OwnRunData(), a.data());
  EXPECT_EQ(a, (std::vector<double>{0.1, 0.2}));
  const std::vector<double> b{-1.0, 2.5};
  MainObject().GetPostionsFromArray(OwnRunData(), b.data());
  EXPECT_EQ(S()->X(1), -1.0);
  EXPECT_EQ(S()->X(2), 2.5);
  MainObject().SetZeroSpeed(OwnRunData());
  EXPECT_EQ(S()->V(1), 0.0);
  EXPECT_TRUE(OwnRunData().Trees.SimTreeList[0]->IntegrBegin);
  // a resting pendulum: kinetic energy from the closed form at a speed
  SetState({0.0, 0.0}, {1.0, 0.0});
  Evaluate();
  const double I = 0.3 + 0.2 + 2 * 0.4 * 0.4 + 1 * (0.8 * 0.8 + 0.3 * 0.3 + 2 * 0.8 * 0.3);
  EXPECT_NEAR(MainObject().KineticEnergy(OwnRunData()), 0.5 * I, 1e-12);
  EXPECT_FALSE(MainObject().CanCompliant());
  MainObject().SetGlobalCompliant(OwnRunData(), true);
  EXPECT_FALSE(MainObject().GetGlobalCompliant());
  EXPECT_TRUE(MainObject().CanSteady(OwnRunData()));
  MainObject().SetDafaultRWSolver(OwnRunData());
  EXPECT_EQ(MainObject().StepSize(OwnRunData()), 0.004);
}

TEST_F(MainObj, NewSizesMakeTheElementsOnce) {
  OpenText(SpringPlate(1000, 1.0));
  MainObject().GetForcesForIndex(OwnRunData());
  MainObject().ReInitData(OwnRunData());
  ASSERT_EQ(MainObject().ForceCount(OwnRunData()), 1);
  EXPECT_TRUE(MainObject().ForceforIndex.empty());
  // the new spring acts as the old one did
  SetState({1.2, 0.9}, {0, 0});
  Evaluate();
  EXPECT_NEAR(S()->GForce(1), -1000 * 0.5 * 0.8, 1e-9);
  EXPECT_EQ(reinterpret_cast<double*>(OwnRunData().State.DllConnection.bForce[0]), &S()->bForce[0].x);
}

TEST_F(MainObj, OpeningAnotherModelClosesTheFirst) {
  OpenText(Pendulum({1, 0.1, 0.5}, 0));
  kept = ReadModel(DoublePendulum({2, 0.3, 0.4}, {1, 0.2, 0.3}, 0.8));
  MainObject().SimModelOwned = false;
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), kept.get(), "", false)) << Log();
  EXPECT_EQ(OwnRunData().State.SubsystemCount(), 1);
  EXPECT_EQ(MainObject().BodyCount(OwnRunData()), 2);
  EXPECT_FALSE(MainObject().SimModelOwned);
  // closing leaves the kept model to the test
  MainObject().FreeObject(OwnRunData());
  EXPECT_EQ(kept->BodyList.Count(), 2);
}

TEST_F(MainObj, DisablingAForceByItsName) {
  OpenText(SpringPlate(1000, 1.0));
  TSimAppliedForce* spring = S()->BipolarFrcList[0];
  ASSERT_TRUE(spring->Enabled());
  MainObject().SetUnEnabledFrc(OwnRunData(), "  spring ", 0, nullptr);
  EXPECT_FALSE(spring->Enabled());
  MainObject().SetUnEnabledFrc(OwnRunData(), "Spring", 1, nullptr);
  EXPECT_FALSE(spring->GetStiff());
  MainObject().SetAllEnabled(OwnRunData(), 0, nullptr);
  MainObject().SetAllEnabled(OwnRunData(), 1, nullptr);
  EXPECT_TRUE(spring->Enabled());
  EXPECT_TRUE(spring->GetStiff());
  EXPECT_EQ(MainObject().ForceCount(OwnRunData()), 1);
}

}  // namespace
}  // namespace qw::testing_sim
