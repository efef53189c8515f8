// Linear forces, contacts and a gear pair of a model opened for simulation: the run-time
// object makes them with the subsystem, they act in every force evaluation,
// and closing and opening again leaves nothing behind. The oracles are the
// closed forms of the laws (a stiffness and damping matrix, a penalty
// contact k d, the derivative of the forces by central differences).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cstdio>
#include <string>
#include <vector>

#include "simulation/forces/law_context.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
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

// a body free to slide along x and y, held to the base by a linear force
// element with stiffness K (upper 2x2 block) and damping c along x
std::string LinearForcePlate(const Eigen::Matrix2d& K, double c) {
  std::string diss;
  for (int i = 0; i < 36; ++i) diss += (i ? "," : "") + std::string(i == 0 ? Num(c) : "0");
  return "with main; version=70 ;\n" + kNoGravity + Plate("Plate") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Plate\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
         "with lfrc; name=\"Mount\";\nbd1=\"Base0\"; bd2=\"Plate\";   type=elast; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=0; ro2y1=0; ro2z1=0; \n"
         "  c11=" + Num(K(0, 0)) + "; c12=" + Num(K(0, 1)) + "; c21=" + Num(K(1, 0)) + "; c22=" + Num(K(1, 1)) +
         "; \n  dissmatrix=" + diss + ";\n"
         "with end;\n";
}

// a ball of radius r on a vertical slide whose centre starts at height z0,
// in contact with the ground plane z = 0
std::string BallOnGround(double r, double z0, double k) {
  return "with main; version=70 ;\n" + kNoGravity + Plate("Ball") +
         "with joint1; name=\"Lift\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) + "; \n"
         "with cfrc; name=\"Touch\"; type=plane_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0; f0=0; cstiff=" + Num(k) + "; cdiss=0; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "    px=; py=; pz=; ex=0; ey=0; ez=1; minx=; maxx=; \n"
         "    sx=0; sy=0; sz=0; sr=" + Num(r) + "; \n"
         "with end;\n";
}

class OpenedElements : public SimTest {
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
  bool Open(const std::string& text) {
    std::string crlf;
    for (char ch : text) {
      if (ch == '\n') crlf += '\r';
      crlf += ch;
    }
    return MainObject().OpenObject(OwnRunData(), nullptr, crlf, false);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimCustomBody* Body(int i) { return S()->ArrayOfBody.GetItem(i); }
  void SetState(const std::vector<double>& q, const std::vector<double>& v) {
    for (size_t i = 0; i < q.size(); ++i) {
      S()->X(static_cast<int32_t>(i + 1)) = q[i];
      S()->V(static_cast<int32_t>(i + 1)) = v[i];
    }
  }
  // the forward pass at the present state up to the forces, then (with loads) the loads on the bodies
  void Evaluate(bool loads = true) {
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
    if (!loads) return;
    MainObject().StepEnd(OwnRunData());
    MainObject().ComputeAllForces(OwnRunData());
  }
};

TEST_F(OpenedElements, ALinearForceActsWithItsStiffnessAndDamping) {
  Eigen::Matrix2d K;
  K << 800, 150, 150, 500;
  const double c = 40;
  ASSERT_TRUE(Open(LinearForcePlate(K, c))) << Log();
  ASSERT_EQ(S()->LinearFrcList.Count(), 1);
  struct Case {
    Eigen::Vector2d q, v;
  };
  const std::vector<Case> cases = {
      {{0.0, 0.0}, {0.0, 0.0}}, {{0.3, 0.0}, {0.0, 0.0}}, {{0.12, -0.25}, {0.0, 0.0}}, {{-0.2, 0.1}, {1.5, -0.7}}};
  for (const Case& k : cases) {
    SetState({k.q(0), k.q(1)}, {k.v(0), k.v(1)});
    Evaluate();
    // the element pulls the plate back to its rest point and damps the x motion
    Eigen::Vector2d f = -K * k.q;
    f(0) -= c * k.v(0);
    const Eigen::Vector3d expected(f(0), f(1), 0);
    EXPECT_NEAR((E(Body(1)->AForce) - expected).norm(), 0, 1e-9)
        << "q " << k.q.transpose() << " v " << k.v.transpose() << ": " << E(Body(1)->AForce).transpose();
    // the generalized forces of the slide are the same two components
    EXPECT_NEAR(S()->GForce(1), f(0), 1e-9);
    EXPECT_NEAR(S()->GForce(2), f(1), 1e-9);
  }
}

TEST_F(OpenedElements, ALinearForceHandsItsBlocksToTheTreeMatrix) {
  Eigen::Matrix2d K;
  K << 800, 150, 150, 500;
  const double c = 40;
  ASSERT_TRUE(Open(LinearForcePlate(K, c))) << Log();
  MainObject().SetDafaultRWSolver(OwnRunData());
  ASSERT_TRUE(RunOfThread().Settings.Integration.Jacobian);
  // position blocks with Alpha2 = 1, velocity blocks with Alpha = 1
  Eigen::Matrix2d D = Eigen::Matrix2d::Zero();
  D(0, 0) = c;
  struct Case {
    double alpha, alpha2;
    Eigen::Matrix2d expected;
  };
  for (const Case& k : std::vector<Case>{{0.0, 1.0, K}, {1.0, 0.0, D}}) {
    OwnRunData().State.Alpha = k.alpha;
    OwnRunData().State.Alpha2 = k.alpha2;
    SetState({0.1, -0.05}, {0.2, 0.1});
    Evaluate(false);
    S()->ComputeSJointMatrices(false);
    TSquareMatrix m;
    m.Resize(2);
    MainObject().AddToJacobian(OwnRunData(), 1, m);
    // the lower triangle of the law's matrix
    EXPECT_NEAR(m.At(1, 1), k.expected(0, 0), 1e-9) << k.alpha;
    EXPECT_NEAR(m.At(2, 1), k.expected(1, 0), 1e-9) << k.alpha;
    EXPECT_NEAR(m.At(2, 2), k.expected(1, 1), 1e-9) << k.alpha;
    EXPECT_EQ(m.At(1, 2), 0.0);
  }
}

TEST_F(OpenedElements, ASphereOnAPlanePushesWithItsPenetration) {
  const double r = 0.25, k = 2.0e5;
  struct Case {
    double d;  // penetration; negative: a gap
  };
  for (const Case& c : std::vector<Case>{{0.004}, {0.0125}, {-0.01}}) {
    ASSERT_TRUE(Open(BallOnGround(r, r - c.d, k))) << Log();
    ASSERT_EQ(S()->SpherePlaneList.Count(), 1);
    SetState({r - c.d}, {0.0});
    Evaluate();
    const Eigen::Vector3d expected(0, 0, c.d > 0 ? k * c.d : 0.0);
    EXPECT_NEAR((E(Body(1)->AForce) - expected).norm(), 0, 1e-6 * k * 0.01)
        << "d " << c.d << ": " << E(Body(1)->AForce).transpose();
    MainObject().FreeObject(OwnRunData());
  }
}

TEST_F(OpenedElements, OpenCloseOpenLeavesTheSameElements) {
  Eigen::Matrix2d K;
  K << 300, 0, 0, 700;
  auto run = [&] {
    EXPECT_TRUE(Open(LinearForcePlate(K, 5))) << Log();
    MainObject().SimulationStarts(OwnRunData(), true);
    SetState({0.1, -0.2}, {0.3, 0.0});
    Evaluate();
    const int32_t count = MainObject().ForceCount(OwnRunData());
    // made once however often the sizes change
    MainObject().ReInitData(OwnRunData());
    EXPECT_EQ(MainObject().ForceCount(OwnRunData()), count);
    Evaluate();
    const Eigen::Vector3d f = E(Body(1)->AForce);
    MainObject().SimulationStarts(OwnRunData(), false);
    MainObject().FreeObject(OwnRunData());
    EXPECT_EQ(OwnRunData().State.SubsystemCount(), 0);
    return std::make_pair(count, f);
  };
  const auto a = run();
  const auto b = run();
  EXPECT_EQ(a.first, 1);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  EXPECT_NEAR((a.second - Eigen::Vector3d(-300 * 0.1 - 5 * 0.3, 700 * 0.2, 0)).norm(), 0, 1e-9) << a.second.transpose();
  // a ball in contact opens, runs and closes as well
  ASSERT_TRUE(Open(BallOnGround(0.25, 0.24, 1e5))) << Log();
  MainObject().SimulationStarts(OwnRunData(), true);
  Evaluate();
  S()->SingleStepEnd(OwnRunData());
  MainObject().SimulationStarts(OwnRunData(), false);
  MainObject().FreeObject(OwnRunData());
  ASSERT_TRUE(Open(BallOnGround(0.25, 0.24, 1e5))) << Log();
  Evaluate();
  EXPECT_NEAR(Body(1)->AForce.z, 1e5 * 0.01, 1e-6);
}

// two spur gears (pitch radii 0.05 and 0.1, no pressure angle) on axes about
// z away from the origin, teeth of stiffness k and damping d
std::string GearPairAwayFromTheOrigin(double k, double d) {
  const double x = 0.3, y = -0.2;
  auto gear = [](const std::string& name, const std::string& body, double gx, double gy) {
    return "with joint1; name=\"" + name + "\"; type=comm; bd1=\"Base0\"; bd2=\"" + body + "\"; \n  ro1x=" + Num(gx) +
           "; ro1y=" + Num(gy) + "; ro1z=0; ro2x=; ro2y=; ro2z=; \n  with et; type=tc; ex=" + Num(gx) +
           "; ey=" + Num(gy) + "; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";
  };
  return "with main; version=70 ;\n" + kNoGravity + Plate("G1") + Plate("G2") + gear("J1", "G1", x, y) +
         gear("J2", "G2", x + 0.15, y) +
         "with sfrc1; name=\"Mesh\"; type=gear; bd1=\"G1\"; bd2=\"G2\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "    e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; \n"
         "    gearratio=20/40; clearance=0; cstiff=" + Num(k) + "; cdiss=" + Num(d) +
         "; gearangle=0; frictionangle=0; \nwith end;\n";
}

// the tree matrix of the gear's blocks is minus the derivative of the generalized
// forces by the angles (Alpha2 = 1) and by the rates (Alpha = 1), taken here by
// central differences; the axes away from the origin give the blocks' lever arms
TEST_F(OpenedElements, AGearPairHandsTheBlocksOfItsTeethToTheTreeMatrix) {
  const double k = 1e5, d = 40;
  ASSERT_TRUE(Open(GearPairAwayFromTheOrigin(k, d))) << Log();
  ASSERT_EQ(S()->GearingList.Count(), 1);
  MainObject().SetDafaultRWSolver(OwnRunData());
  ASSERT_TRUE(RunOfThread().Settings.Integration.Jacobian);
  // the teeth's reference at the angles zero
  SetState({0.0, 0.0}, {0.0, 0.0});
  Evaluate(false);
  TSimAppliedForce* gear = S()->GearingList[0];
  ASSERT_TRUE(gear->fOnSimulationStarts);
  gear->fOnSimulationStarts(OwnRunData());
  const Eigen::Vector2d q(0.02, 0.004), v(0.3, -0.1);
  auto forces = [&](const Eigen::Vector2d& qq, const Eigen::Vector2d& vv) {
    SetState({qq(0), qq(1)}, {vv(0), vv(1)});
    Evaluate(false);
    return Eigen::Vector2d(S()->GForce(1), S()->GForce(2));
  };
  struct Case {
    const char* name;
    double alpha, alpha2;
    bool byRates;
  };
  for (const Case& c : {Case{"stiffness", 0.0, 1.0, false}, Case{"damping", 1.0, 0.0, true}}) {
    const double h = 1e-6;
    Eigen::Matrix2d expected;
    for (int j = 0; j < 2; ++j) {
      const Eigen::Vector2d e = Eigen::Vector2d::Unit(j) * h;
      expected.col(j) = c.byRates ? -(forces(q, v + e) - forces(q, v - e)) / (2 * h)
                                  : -(forces(q + e, v) - forces(q - e, v)) / (2 * h);
    }
    // the teeth act along one line: a rank-one matrix with the pitch radii as lever arms
    ASSERT_GT(expected.norm(), 0.1 * (c.byRates ? d : k) * 0.05 * 0.05) << c.name;
    EXPECT_NEAR(expected.determinant(), 0.0, 1e-6 * expected.squaredNorm()) << c.name;
    OwnRunData().State.Alpha = c.alpha;
    OwnRunData().State.Alpha2 = c.alpha2;
    SetState({q(0), q(1)}, {v(0), v(1)});
    Evaluate(false);
    S()->ComputeSJointMatrices(false);
    TSquareMatrix m;
    m.Resize(2);
    MainObject().AddToJacobian(OwnRunData(), 1, m);
    const double tol = 1e-5 * expected.norm();
    EXPECT_NEAR(m.At(1, 1), expected(0, 0), tol) << c.name;
    EXPECT_NEAR(m.At(2, 1), expected(1, 0), tol) << c.name;
    EXPECT_NEAR(m.At(2, 2), expected(1, 1), tol) << c.name;
    EXPECT_EQ(m.At(1, 2), 0.0) << c.name;
  }
}

}  // namespace
}  // namespace qw::testing_sim
