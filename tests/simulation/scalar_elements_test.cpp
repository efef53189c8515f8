// The scalar torque, the joint force and the combined friction of a model
// opened for simulation: each measures its coordinate from the bodies or the
// joint, hands it to its law and applies the law's force. The oracles are
// the laws' closed forms at the state the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "model/joints/elementary_transformation.h"
#include "model/variables.h"
#include "simulation/forces/combo_friction.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/torque_joint_elements.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

const std::string kHead = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n";

std::string Block(const std::string& name) {
  return "with body1; name=\"" + name +
         "\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n";
}

std::string Linear(const std::string& name, double k, double d, double l0) {
  return "with scalarforce; name=\"" + name + "\"; type=linear; \n  f0=0; k=" + Num(k) + "; l0=" + Num(l0) +
         "; d=" + Num(d) + "; q=0; w=0; a=0; \n";
}

// a body sliding along x and y; the y coordinate carries a linear law
std::string JointSpring(double k, double d, double l0) {
  return kHead + Block("Mass") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n" +
         Linear("Slide", k, d, l0) + "with end;\n";
}

// a body turning about z, held by a torsion spring with damping
std::string TorsionSpring(double k, double d) {
  return kHead + Block("Wheel") +
         "with joint1; name=\"Hinge\"; type=comm; bd1=\"Base0\"; bd2=\"Wheel\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
         "with strq; name=\"Twist\"; bd1=\"Base0\"; bd2=\"Wheel\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n" +
         Linear("Twist", k, d, 0.0) + "with end;\n";
}

// a block sliding along x and z over the ground, pressed into it by a linear
// normal law along z, with friction across the normal
std::string FrictionBlock(bool flat, bool unilateral, double k, double f, double f0, double c, bool fict = false) {
  return kHead + Block("Block") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Block\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \n"
         "with sfrc1; name=\"Rub\"; type=combofriction; bd1=\"Base0\"; bd2=\"Block\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  frctype=linear; ffr=" + Num(f) + "; ffr0=" + Num(f0) + "; cstiff=" + Num(c) +
         "; cdiss=0; unilateral=" + (unilateral ? "true" : "false") + "; fictbody=" + (fict ? "true" : "false") +
         "; flat=" + (flat ? "true" : "false") +
         "; \n  ex=0; ey=0; ez=1; exf=1; eyf=0; ezf=0; clearancestiff=" + Num(c) + "; clearancediss=0; \n" +
         Linear("Rub", k, 0.0, 0.0) + "with end;\n";
}

class ScalarElements : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
  }
  void TearDown() override {
    MainObject().FreeObject(OwnRunData());
    ResetLawContext();
    SimTest::TearDown();
  }
  void Open(const std::string& text) {
    std::string crlf;
    for (char ch : text) {
      if (ch == '\n') crlf += '\r';
      crlf += ch;
    }
    ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, crlf, false)) << Log();
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  void SetState(const std::vector<double>& q, const std::vector<double>& v) {
    for (size_t i = 0; i < q.size(); ++i) {
      S()->X(static_cast<int32_t>(i + 1)) = q[i];
      S()->V(static_cast<int32_t>(i + 1)) = v[i];
    }
  }
  // the forward pass at the present state up to the forces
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
  }
};

TEST_F(ScalarElements, JointForceDrivesItsCoordinateWithItsLaw) {
  const double k = 200, d = 3, l0 = 0.1;
  Open(JointSpring(k, d, l0));
  ASSERT_EQ(S()->JointFrcList.Count(), 1);
  auto* f = dynamic_cast<TSimJointFrc*>(S()->JointFrcList[0]);
  ASSERT_NE(f, nullptr);
  // the second coordinate of the joint, the law's index without the coordinate part
  EXPECT_EQ(f->CoordinateIndex, 2);
  EXPECT_EQ(f->ElementIndex, 2);
  ASSERT_NE(f->ET, nullptr);
  struct TCase {
    double x, y, vx, vy;
  };
  const TCase cases[] = {{0.0, 0.1, 0.0, 0.0}, {0.3, 0.5, 1.0, -2.0}, {-1.0, -0.4, 5.0, 0.7}};
  for (const TCase& c : cases) {
    SetState({c.x, c.y}, {c.vx, c.vy});
    Evaluate();
    const double expected = -k * (c.y - l0) - d * c.vy;
    EXPECT_NEAR(f->x_, c.y, 1e-15);
    EXPECT_NEAR(f->v_, c.vy, 1e-15);
    EXPECT_NEAR(f->Value, expected, 1e-9) << c.y;
    EXPECT_NEAR(f->ET->ForceValue, expected, 1e-9);
    // the law's coordinate as user expressions see it
    EXPECT_EQ(VariableArguments.x, c.y);
    EXPECT_EQ(VariableArguments.v, c.vy);
    // and the force as task libraries ask for it
    EXPECT_EQ(InitJFrc(1, 1), f->Value);
  }
  // the Jacobian factor of the transformation: the law's stiffness and damping weighted by the step
  RunOfThread().Settings.Integration.Jacobian = true;
  OwnRunData().State.Alpha = 0.5;
  OwnRunData().State.Alpha2 = 0.25;
  Evaluate();
  EXPECT_NEAR(f->ET->JacobianFactor, -(OwnRunData().State.Alpha * -d + OwnRunData().State.Alpha2 * -k), 1e-12);
  RunOfThread().Settings.Integration.Jacobian = false;
  Evaluate();
  EXPECT_EQ(f->ET->JacobianFactor, 0.0);
}

TEST_F(ScalarElements, JointForceIndexCarriesTheCoordinateForTaskLibraries) {
  EXPECT_EQ(JointForceIndex(true, 3, 2, 4), 4);
  const int32_t index = JointForceIndex(false, 3, 2, 4);
  EXPECT_EQ(index, 11000 + 3000 + 2 + 40000000);
  EXPECT_EQ(index % 10000000, 14002);
  EXPECT_EQ(index / 10000000, 4);
}

TEST_F(ScalarElements, ScalarTorqueActsAboutItsAxisAndKeepsItsAngleThroughPi) {
  const double k = 50, d = 2;
  Open(TorsionSpring(k, d));
  ASSERT_EQ(S()->ScalarTqrList.Count(), 1);
  auto* t = dynamic_cast<TSimScalarTrq*>(S()->ScalarTqrList[0]);
  ASSERT_NE(t, nullptr);
  struct TCase {
    double q, w;
  };
  const TCase cases[] = {{0.0, 0.0}, {0.4, 0.0}, {-1.2, 3.0}, {2.5, -0.5}};
  for (const TCase& c : cases) {
    SetState({c.q}, {c.w});
    Evaluate();
    t->x_prev = c.q;  // as after an accepted step there
    Evaluate();
    const double expected = -k * c.q - d * c.w;
    EXPECT_NEAR(t->x_, c.q, 1e-12);
    EXPECT_NEAR(t->v_, c.w, 1e-12);
    EXPECT_NEAR(t->Value, expected, 1e-9);
    // body 2 takes the torque about z, body 1 (the ground) its opposite
    EXPECT_NEAR(t->Moments[1].z, expected, 1e-9);
    EXPECT_NEAR(t->Moments[0].z, -expected, 1e-9);
    EXPECT_NEAR(std::hypot(t->Moments[1].x, t->Moments[1].y), 0.0, 1e-12);
  }
  // the rotational block: stiffness and damping weighted by the step factors, about the axis only
  RunOfThread().Settings.Integration.Jacobian = true;
  OwnRunData().State.Alpha = 0.5;
  OwnRunData().State.Alpha2 = 0.25;
  Evaluate();
  const double stiffness = OwnRunData().State.Alpha * d + OwnRunData().State.Alpha2 * k;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) {
      EXPECT_NEAR(t->J11(2, 2)(i, j), i == 3 && j == 3 ? stiffness : 0.0, 1e-12) << i << j;
      EXPECT_EQ(t->J11(1, 1)(i, j), 0.0);
    }
  RunOfThread().Settings.Integration.Jacobian = false;
  // a run that passes +pi: the angle goes on instead of jumping by 2 pi
  SetState({3.0}, {1.0});
  Evaluate();
  ASSERT_TRUE(t->fOnSingleStepEnd);
  t->fOnSingleStepEnd(OwnRunData());
  EXPECT_NEAR(t->x_prev, 3.0, 1e-12);
  SetState({3.3}, {1.0});
  Evaluate();
  EXPECT_NEAR(t->x_, 3.3, 1e-12);
  t->fOnSingleStepEnd(OwnRunData());
  SetState({-2.8}, {1.0});  // 2 pi - 2.8 = 3.483 seen from the bodies
  Evaluate();
  EXPECT_NEAR(t->x_, 2 * kPi - 2.8, 1e-12);
  EXPECT_NEAR(t->Value, -k * (2 * kPi - 2.8) - d, 1e-9);
  // a new run starts from the angle of its first state
  SetState({0.2}, {0.0});
  Evaluate();
  ASSERT_TRUE(t->fOnSimulationStarts);
  t->fOnSimulationStarts(OwnRunData());
  EXPECT_NEAR(t->x_prev, 0.2, 1e-12);
  EXPECT_EQ(t->Moments[1].z, 0.0);
}

TEST_F(ScalarElements, CombinedFrictionPressesAlongTheNormalAndGripsThenSlips) {
  const double k = 1000, f = 0.5, f0 = 0.6, c = 1e4;
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "along a line" : "in the plane");
    Open(FrictionBlock(flat, true, k, f, f0, c));
    ASSERT_EQ(S()->ComboFrictList.Count(), 1);
    auto* e = dynamic_cast<TSimComboFriction*>(S()->ComboFrictList[0]);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->FrictionData, nullptr);
    EXPECT_EQ(dynamic_cast<T1DFrictionForce*>(e->FrictionData.get()) != nullptr, flat);
    e->fOnSimulationStarts(OwnRunData());
    // pressed 1 cm into the ground: the normal law pushes the block up
    const double FN = k * 0.01;
    SetState({0.0, -0.01}, {0.0, 0.0});
    Evaluate();
    EXPECT_NEAR(e->Value, FN, 1e-9);
    EXPECT_NEAR(e->Force.z, FN, 1e-9);
    EXPECT_NEAR(e->Force.x, 0.0, 1e-12);
    e->fOnSingleStepEnd(OwnRunData());
    // a small shift is held by the grip spring
    SetState({1e-4, -0.01}, {0.0, 0.0});
    Evaluate();
    EXPECT_TRUE(e->GripPhase);
    EXPECT_NEAR(e->Force.x, -c * 1e-4, 1e-9);
    // a larger one exceeds f0 FN: the block slips with f FN against its motion
    SetState({0.01, -0.01}, {0.5, 0.0});
    Evaluate();
    EXPECT_FALSE(e->GripPhase);
    EXPECT_NEAR(e->Force.x, -f * FN, 1e-9);
    EXPECT_LT(e->LocalPower, 0.0);
    // a trial is not accepted: the grip state is the accepted one again
    SetState({1e-4, -0.01}, {0.0, 0.0});
    Evaluate();
    EXPECT_TRUE(e->GripPhase);
    // lifted off: a unilateral contact pulls nothing and forgets its contact
    SetState({0.0, 0.01}, {0.0, 0.0});
    Evaluate();
    EXPECT_EQ(e->Force.x, 0.0);
    EXPECT_EQ(e->Force.z, 0.0);
    MainObject().FreeObject(OwnRunData());
  }
}

TEST_F(ScalarElements, BipolarForcePublishesItsDistanceUnlessElementWise) {
  const std::string text = kHead + Block("Mass") +
                           "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
                           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.75; \n"
                           "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
                           "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n" +
                           Linear("Spring", 10, 0, 0) + "with end;\n";
  Open(text);
  SetState({0.75}, {-0.5});
  VariableArguments = {};
  Evaluate();
  EXPECT_NEAR(VariableArguments.x, 0.75, 1e-15);
  EXPECT_NEAR(VariableArguments.v, -0.5, 1e-15);
  OwnRunData().Laws.DoParallelForce = true;
  VariableArguments = {};
  Evaluate();
  EXPECT_EQ(VariableArguments.x, 0.0);
  EXPECT_EQ(VariableArguments.v, 0.0);
}

}  // namespace
}  // namespace qw::testing_sim
