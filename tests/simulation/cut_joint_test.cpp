// Cut joints on the loops of opened models: their rows against central
// finite differences of their own constraint functions along a motion of
// the tree (position rows -> velocity rows -> acceleration rows, the
// Jacobian rows and the reaction geometry against the position rows' rate),
// the row counts of revolute and six-coordinate cuts, the stiffness rule of
// compliant joints, and the numbering of the cut coordinates.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/joints/joint.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_cut_joint_kinds.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "simulation/forces/law_context.h"
#include "tests/simulation/cut_joint_fixture.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace {

using namespace qw::testing_cut;
using v3::Add;
using v3::Cross;
using v3::Sub;

class CutJoint : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
    OwnRunData().CutJoints = TCutJointRun{};
  }
  void TearDown() override {
    extra.clear();
    MainObject().FreeObject(OwnRunData());
    OwnRunData().CutJoints = TCutJointRun{};
    ResetLawContext();
    SimTest::TearDown();
  }
  void Open(const std::string& text) { ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, Crlf(text), false)) << Log(); }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimCutJoint* Cut(int i = 0) { return dynamic_cast<TSimCutJoint*>(S()->CutJointList[i]); }
  TSimCustomBody* Body(const std::string& name) {
    for (int32_t i = 1; i < S()->ArrayOfBody.Count(); ++i)
      if (TSimCustomBody* b = S()->ArrayOfBody.GetItem(i); b->ParentBody && b->ParentBody->GetName() == name) return b;
    return nullptr;
  }
  // the tree's kinematics at coordinates q and rates v (no joint accelerations), the
  // joint columns in the common frame
  void Kinematics(const std::vector<double>& q, const std::vector<double>& v) {
    TSimSubsystem* s = S();
    for (size_t i = 0; i < q.size(); ++i) s->xss[0][i] = q[i];
    for (size_t i = 0; i < v.size(); ++i) s->xss[1][i] = v[i];
    s->IntegrSet.pred_[0] = s->xss[0];
    s->IntegrSet.pred_[1] = s->xss[1];
    std::fill(s->IntegrSet.accVec.begin(), s->IntegrSet.accVec.end(), 0.0);
    OwnRunData().State.UsePredictedState = false;
    OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
    TreeCallDoSimb(OwnRunData(), false, {1});
    OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
    s->CorrectSMatrix(OwnRunData());
    s->ComputeSJointMatrices(false);
  }
  // the rows of a cut joint at a state: residuals of the three levels
  struct Rows {
    std::array<std::vector<double>, 3> r;
    std::vector<std::vector<double>> D;
    std::vector<std::array<double, 6>> G;
  };
  Rows At(TSimCutJoint& c, const std::vector<double>& q, const std::vector<double>& v, double t = 0.0) {
    CurrentTime = t;
    Kinematics(q, v);
    if (prepare) prepare(c, t);
    c.CalcConstraints(OwnRunData(), false);
    Rows out;
    const int32_t first = c.NAuxiliary, n = c.NLocalEquations;
    for (int l = 0; l < 3; ++l)
      for (int32_t i = first + 1; i <= first + n; ++i) out.r[l].push_back(c.Residual(l + 1, i));
    for (int32_t i = first + 1; i <= first + n; ++i) {
      out.D.push_back(c.LocalDeriv1[static_cast<size_t>(i - 1)]);
      out.G.push_back(c.ReactionGeometry[static_cast<size_t>(i - 1)]);
    }
    return out;
  }
  // the relative twist of body 2 against body 1 at a point (global axes)
  std::array<double, 6> Twist(TSimCutJoint& c, const TVector3& p) {
    auto vel = [&p](TSimCustomBody* b) { return Add(b->Vi0Body(), Cross(b->Omi0Body(), Sub(p, b->Ri0Body()))); };
    const TVector3 dv = Sub(vel(c.SimBody2), vel(c.SimBody1));
    const TVector3 dw = Sub(c.SimBody2->Omi0Body(), c.SimBody1->Omi0Body());
    return {dv.x, dv.y, dv.z, dw.x, dw.y, dw.z};
  }

  // every row of c at (q, v) against central differences along q + t v (and time t):
  // the velocity rows, the Jacobian rows times v and the reaction geometry times the
  // relative twist at ref(c) equal the position rows' rate; with level3, the
  // acceleration rows equal the velocity rows' rate (v must keep the rows' rates at zero
  // where the rows are exact only on the closed loop)
  void CheckRows(TSimCutJoint& c, const std::vector<double>& q, const std::vector<double>& v,
                 const std::function<TVector3(TSimCutJoint&)>& ref, bool level3, double tol) {
    const double h = 1e-6;
    auto along = [&](double s) {
      std::vector<double> x = q;
      for (size_t i = 0; i < x.size(); ++i) x[i] += s * v[i];
      return x;
    };
    OwnRunData().CutJoints.ConstraintLevels = 3;
    const Rows mid = At(c, q, v);
    const std::array<double, 6> twist = Twist(c, ref(c));
    const Rows plus = At(c, along(h), v, h), minus = At(c, along(-h), v, -h);
    ASSERT_EQ(plus.r[0].size(), mid.r[0].size());
    ASSERT_GT(mid.r[0].size(), 0u);
    for (size_t i = 0; i < mid.r[0].size(); ++i) {
      const double rate = (plus.r[0][i] - minus.r[0][i]) / (2 * h);
      double jv = 0.0;
      for (size_t k = 0; k < v.size() && k < mid.D[i].size(); ++k) jv += mid.D[i][k] * v[k];
      double gt = 0.0;
      for (int k = 0; k < 6; ++k) gt += mid.G[i][k] * twist[k];
      EXPECT_NEAR(mid.r[1][i], rate, tol) << "velocity row " << i;
      EXPECT_NEAR(jv + (time ? time(i) : 0.0), rate, tol) << "Jacobian row " << i;
      if (OwnRunData().CutJoints.ComputeCutReactions) {
        EXPECT_NEAR(gt + (time ? time(i) : 0.0), rate, tol) << "reaction geometry row " << i;
      }
      if (level3) {
        EXPECT_NEAR(mid.r[2][i], (plus.r[1][i] - minus.r[1][i]) / (2 * h), tol) << "acceleration row " << i;
      }
    }
  }

  std::function<void(TSimCutJoint&, double)> prepare;  // before each evaluation
  std::function<double(size_t row)> time;             // the rows' explicit rate in time
  std::vector<std::unique_ptr<TSimCutJoint>> extra;
};

// the four-bar's tree coordinates (crank, coupler against crank, rocker) and the cut
// joint's angle at a closed configuration, rates that keep the loop closed
struct FourBarState {
  std::vector<double> q, v;
};
FourBarState Closed(const FourBar& fb, double t2, double w2) {
  double t3 = 0, t4 = 0;
  fb.Close(t2, t3, t4);
  // a w2 e2' + b w3 e3' = c w4 e4' with e' = (-sin, cos)
  Eigen::Matrix2d A;
  A << -fb.b * std::sin(t3), fb.c * std::sin(t4), fb.b * std::cos(t3), -fb.c * std::cos(t4);
  const Eigen::Vector2d rhs(fb.a * w2 * std::sin(t2), -fb.a * w2 * std::cos(t2));
  const Eigen::Vector2d w = A.colPivHouseholderQr().solve(rhs);
  return {{t2, t3 - t2, t4, t4 - t3}, {w2, w(0) - w2, w(1), w(1) - w(0)}};
}

TEST_F(CutJoint, FourBarCutsItsFourthJointIntoAGeneralizedCut) {
  const FourBar fb;
  Open(fb.Text(1.0));
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  auto* c = dynamic_cast<TSimCutGeneralized*>(Cut());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->SimJoint(), nullptr);
  EXPECT_EQ(c->SimJoint()->fJoint->GetName(), "J4");
  EXPECT_EQ(S()->fSizeCount, 3);
  EXPECT_EQ(S()->fVarCount, 4);
  EXPECT_EQ(c->SimJoint()->sCoorIndex, 3);
  EXPECT_EQ(c->NAuxiliary, 1);
  EXPECT_EQ(c->IndexSet, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(S()->InternalCutIndex, (std::vector<int32_t>{0}));
  // the closed start: the planar loop keeps two rows of the five, all satisfied
  Kinematics(S()->xss[0], S()->xss[1]);
  c->CalcConstraints(OwnRunData(), false);
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
  EXPECT_EQ(c->NLocalEquations, 2);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_NEAR(c->Residual(1, i), 0.0, 1e-12) << i;
}

TEST_F(CutJoint, RevoluteCutRowsMatchFiniteDifferencesOnTheClosedLoop) {
  const FourBar fb;
  Open(fb.Text(0.3));
  TSimCutJoint& c = *Cut();
  const auto origin = [](TSimCutJoint&) { return TVector3{0.0, 0.0, 0.0}; };
  // crank angles around the turn, with and without the reactions' dependent-row search
  for (bool reactions : {false, true})
    for (double t2 : {0.3, 1.7, 2.9, 4.1, 5.6}) {
      SCOPED_TRACE(t2);
      OwnRunData().CutJoints.ComputeCutReactions = reactions;
      const FourBarState st = Closed(fb, t2, 1.3);
      CheckRows(c, st.q, st.v, origin, true, 1e-6);
      EXPECT_EQ(c.NLocalEquations, 2);
      EXPECT_EQ(OwnRunData().State.SimStatus, 0);
      // off the consistent rates the first-order rows still hold
      std::vector<double> v = st.v;
      v[0] += 0.4, v[1] -= 0.9, v[2] += 0.25;
      CheckRows(c, st.q, v, origin, false, 1e-6);
    }
}

// one body held by two joints to the ground: the tree one and the cut one
std::string TwoJoints(const std::string& treeEts, const std::string& cutEts) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"B\"; \n  m=3; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0.2; rcy=0; rcz=0; \n"
         "with joint1; name=\"T\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n" +
         treeEts +
         "with joint1; name=\"C\"; type=comm; weight=50; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n" +
         cutEts + "with end;\n";
}
std::string Ets(const std::string& kinds) {
  std::string s;
  const char* axis[3] = {"ex=1; ey=0; ez=0;", "ex=0; ey=1; ez=0;", "ex=0; ey=0; ez=1;"};
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] != ' ')
      s += std::string("  with et; type=") + (kinds[i] == 't' ? "tv" : "rv") + "; " + axis[i % 3] + " coord0=0; \n";
  return s;
}

TEST_F(CutJoint, RowCountsOfRevoluteAndSixCoordinateCuts) {
  struct Case {
    const char* name;
    std::string tree, cut;
    int32_t rows;
  };
  // a free body: every row of the cut is a constraint that its own coordinates leave
  const Case cases[] = {
      {"revolute", Ets("tttrrr"), Ets("  r"), 5},
      {"cylindrical", Ets("tttrrr"), Ets("  t  r"), 4},
      {"ball", Ets("tttrrr"), Ets("   rrr"), 3},
      {"five coordinates", Ets("tttrrr"), Ets("tttrr"), 1},
      // a six-coordinate joint constrains nothing: the model leaves no cut to make
      {"six coordinates on a hinged body", Ets("  r"), Ets("tttrrr"), -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(TwoJoints(k.tree, k.cut));
    if (k.rows < 0) {
      EXPECT_EQ(S()->CutJointList.Count(), 0);
      MainObject().FreeObject(OwnRunData());
      continue;
    }
    ASSERT_EQ(S()->CutJointList.Count(), 1);
    TSimCutJoint& c = *Cut();
    EXPECT_EQ(c.SimJoint()->fJoint->GetName(), "C");
    Kinematics(S()->xss[0], S()->xss[1]);
    c.CalcConstraints(OwnRunData(), false);
    EXPECT_EQ(OwnRunData().State.SimStatus, 0);
    EXPECT_EQ(c.NLocalEquations, k.rows);
    MainObject().FreeObject(OwnRunData());
  }
}

TEST_F(CutJoint, CompliantJointsTakeTheLighterBodysStiffness) {
  // 550 Hz on 1 kg: 4 pi^2 550^2 = 1.194e7, the damping 2 * 0.3 * sqrt(k m)
  const double k1 = 4 * kPi * kPi * 550.0 * 550.0;
  EXPECT_NEAR(k1, 1.194e7, 0.001e7);
  struct Case {
    const char* name;
    double crank, coupler, rocker, mass;
  };
  const Case cases[] = {
      {"the lighter second body", 1.0, 2.0, 1.0, 1.0},
      {"the lighter first body", 1.0, 0.5, 1.5, 0.5},
      {"equal masses take the first", 1.0, 2.0, 2.0, 2.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FourBar fb;
    fb.m[0] = k.crank, fb.m[1] = k.coupler, fb.m[2] = k.rocker;
    Open(fb.Text(1.0));
    TSimCutJoint& c = *Cut();
    EXPECT_NEAR(c.cStiffness, k1 * k.mass, 1e-6 * k1);
    EXPECT_NEAR(c.cDamping, 0.6 * std::sqrt(c.cStiffness * k.mass), 1e-9 * c.cDamping);
    c.SetcFrequency(100.0);
    EXPECT_NEAR(c.cStiffness, 4 * kPi * kPi * 1e4 * k.mass, 1e-6 * c.cStiffness);
    c.SetcBeta(0.5);
    EXPECT_NEAR(c.cDamping, std::sqrt(c.cStiffness * k.mass), 1e-9 * c.cDamping);
    MainObject().FreeObject(OwnRunData());
  }
  // against the ground the body's own mass
  Open(TwoJoints(Ets("tttrrr"), Ets("  r")));
  EXPECT_NEAR(Cut()->cStiffness, k1 * 3.0, 1e-6 * k1);
}

TEST_F(CutJoint, CompliantAnswerAndItsPreload) {
  const FourBar fb;
  Open(fb.Text(1.0));
  TSimCutJoint& c = *Cut();
  // compliant only when predicted, or while the linear analysis evaluates
  c.Compliant = true;
  EXPECT_TRUE(c.CurrentCompliant(OwnRunData(), true));
  EXPECT_FALSE(c.CurrentCompliant(OwnRunData(), false));
  OwnRunData().Laws.AnalysisMode = 2;
  EXPECT_TRUE(c.CurrentCompliant(OwnRunData(), false));
  OwnRunData().Laws.AnalysisMode = 0;
  c.Compliant = false;
  EXPECT_FALSE(c.CurrentCompliant(OwnRunData(), true));
  // the preload carries the initial reaction and falls to zero at 150 periods
  Kinematics(S()->xss[0], S()->xss[1]);
  c.Compliant = true;
  c.Force0 = {3.0, -2.0, 0.0};
  c.Moment0 = {0.0, 0.0, 0.5};
  const double T0 = 150.0 / c.fcFrequency;
  std::vector<double> preload;
  for (double t : {0.0, 0.5 * T0, T0, 2 * T0}) {
    CurrentTime = t;
    c.CalcConstraints(OwnRunData(), true);
    ASSERT_EQ(c.NLocalEquations, 2);
    preload.push_back(std::hypot(c.dg0[0], c.dg0[1]));
  }
  EXPECT_GT(preload[0], 0.0);
  EXPECT_NEAR(preload[1], 0.5 * preload[0], 1e-12 * preload[0]);
  EXPECT_EQ(preload[2], 0.0);
  EXPECT_EQ(preload[3], 0.0);
  // the closed loop at full preload: the spring pushes back the initial reaction's
  // part along the rows (G F) with zero deflection
  CurrentTime = 0.0;
  c.CalcConstraints(OwnRunData(), true);
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
}

TEST_F(CutJoint, CutCoordinatesKeepTheirPlaceWhenSizesAreMadeAgain) {
  const FourBar fb;
  Open(fb.Text(1.0));
  TSimJoint* J = Cut()->SimJoint();
  ASSERT_EQ(J->sCoorIndex, 3);
  // an auxiliary variable goes before the cut coordinates, once
  S()->SetNSimulinkVariables(OwnRunData(), 1);
  EXPECT_EQ(S()->fSizeCount, 4);
  EXPECT_EQ(J->sCoorIndex, 4);
  MainObject().ReInitData(OwnRunData());
  J = Cut()->SimJoint();
  EXPECT_EQ(J->sCoorIndex, 4);
  MainObject().ReInitData(OwnRunData());
  EXPECT_EQ(Cut()->SimJoint()->sCoorIndex, 4);
  EXPECT_EQ(S()->CutJointList.Count(), 1);
}

// ---------------------------------------------------------------- kinds on the four-bar's bodies

class CutKinds : public CutJoint {
 protected:
  // a cut joint of a kind between two bodies of the opened four-bar
  template <class T>
  T& Make(const std::string& b1, const std::string& b2, const TVector3& p1, const TVector3& p2) {
    auto c = std::make_unique<T>(nullptr);
    c->SimBody1 = Body(b1);
    c->SimBody2 = Body(b2);
    c->ibody1 = c->SimBody1->bodyIndex;
    c->ibody2 = c->SimBody2->bodyIndex;
    c->isubs1 = c->isubs2 = c->isubsParent = 1;
    c->LocalPoints = {p1, p2};
    c->Init(OwnRunData());
    c->LocalPoints = {p1, p2};
    T& r = *c;
    extra.push_back(std::move(c));
    return r;
  }
  std::vector<double> RandomState(std::mt19937& g, double scale) {
    std::uniform_real_distribution<double> u(-scale, scale);
    return {u(g), u(g), u(g), 0.0};
  }
};

TEST_F(CutKinds, RodRowsMatchFiniteDifferencesWithAVaryingLength) {
  const FourBar fb;
  Open(fb.Text(1.0));
  auto& rod = Make<TSimCutRod>("Crank", "Rocker", {0.8, 0.1, 0.0}, {1.5, -0.2, 0.0});
  // L = 1.2 + 0.3 t + 0.2 t^2: the acceleration row holds only with (n . dv)^2
  prepare = [](TSimCutJoint& c, double t) {
    auto& r = static_cast<TSimCutRod&>(c);
    r.BeamJoint.leng = 1.2 + 0.3 * t + 0.2 * t * t;
    r.BeamJoint.dleng = 0.3 + 0.4 * t;
    r.BeamJoint.ddleng = 0.4;
  };
  time = [](size_t) { return -0.3; };
  OwnRunData().CutJoints.ComputeCutReactions = true;
  const auto origin = [](TSimCutJoint&) { return TVector3{0.0, 0.0, 0.0}; };
  std::mt19937 g(7);
  for (int k = 0; k < 6; ++k) {
    const std::vector<double> q = RandomState(g, 3.0), v = RandomState(g, 2.0);
    CheckRows(rod, q, v, origin, true, 1e-6);
  }
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
}

TEST_F(CutKinds, PointToPointRowsMatchFiniteDifferences) {
  const FourBar fb;
  Open(fb.Text(1.0));
  // the loop's own point C, seen from the coupler and from the rocker
  auto& pp = Make<TSimCutPointPoint>("Coupler", "Rocker", {fb.b, 0.0, 0.0}, {fb.c, 0.0, 0.0});
  OwnRunData().CutJoints.ComputeCutReactions = true;
  const auto body2 = [](TSimCutJoint& c) { return c.SimBody2->Ri0Body(); };
  // the reaction geometry acts at the common point: closed states
  for (double t2 : {0.5, 2.2, 4.4}) {
    const FourBarState st = Closed(fb, t2, -0.8);
    std::vector<double> v = st.v;
    v[0] += 0.3, v[2] -= 0.6;
    CheckRows(pp, st.q, st.v, body2, true, 1e-6);
    CheckRows(pp, st.q, v, body2, true, 1e-6);
  }
  // residuals and rows at any state: the rows' rates only
  std::mt19937 g(11);
  for (int k = 0; k < 4; ++k) {
    const std::vector<double> q = RandomState(g, 3.0), v = RandomState(g, 2.0);
    const Rows r = At(pp, q, v);
    TVector3 P1, P2;
    int32_t i = 0;
    pp.SimBody1->GetBodyPoint({fb.b, 0, 0}, P1, i, false);
    pp.SimBody2->GetBodyPoint({fb.c, 0, 0}, P2, i, false);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.r[0][static_cast<size_t>(j)], Sub(P1, P2)(j + 1), 1e-14);
  }
}

TEST_F(CutKinds, ConstantVelocityRowsMatchFiniteDifferences) {
  const FourBar fb;
  Open(fb.Text(1.0));
  // shafts along the bodies' y axes, crossing at the crank's end
  auto& cv = Make<TSimConVel>("Crank", "Coupler", {fb.a, 0.0, 0.0}, {0.0, 0.0, 0.0});
  cv.k1 = {0.0, 1.0, 0.0};
  cv.k2 = {0.6, 0.8, 0.0};
  Kinematics(S()->xss[0], S()->xss[1]);
  cv.SimulationStarts();
  EXPECT_NEAR(static_cast<double>(Vec3Length(cv.J1)), 1.0, 1e-12);
  OwnRunData().CutJoints.ComputeCutReactions = true;
  const auto body2 = [](TSimCutJoint& c) { return c.SimBody2->Ri0Body(); };
  // the orientation row is exact everywhere; the point rows' reactions need the common point
  std::mt19937 g(5);
  for (int k = 0; k < 5; ++k) {
    const std::vector<double> q = RandomState(g, 3.0);
    std::vector<double> v = RandomState(g, 2.0);
    // the crank and the coupler keep the point at the crank's end together
    CheckRows(cv, q, v, body2, true, 1e-6);
  }
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
  // the orientation row's reaction is a moment about w alone
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(cv.Reaction(4, j), 0.0);
  // aligned shafts leave no cross axis: status 1006
  cv.k2 = cv.k1;
  Kinematics({0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0});
  cv.SimulationStarts();
  cv.CalcConstraints(OwnRunData(), false);
  EXPECT_EQ(OwnRunData().State.SimStatus, 1006);
}

TEST_F(CutKinds, RodOfCoincidentEndsReportsAndGoesOn) {
  const FourBar fb;
  Open(fb.Text(1.0));
  // the crank's end and the coupler's origin are one point
  auto& rod = Make<TSimCutRod>("Crank", "Coupler", {fb.a, 0.0, 0.0}, {0.0, 0.0, 0.0});
  prepare = [](TSimCutJoint& c, double) { static_cast<TSimCutRod&>(c).BeamJoint.leng = 1.0; };
  At(rod, S()->xss[0], S()->xss[1]);
  EXPECT_EQ(OwnRunData().State.SimStatus, 46);
  EXPECT_NEAR(rod.Residual(1, 1), 0.001 - 1.0, 1e-12);
  // a length of zero is reported too and replaced
  OwnRunData().State.SimStatus = 0;
  auto& rod2 = Make<TSimCutRod>("Crank", "Rocker", {0.5, 0.0, 0.0}, {1.0, 0.0, 0.0});
  prepare = [](TSimCutJoint& c, double) { static_cast<TSimCutRod&>(c).BeamJoint.leng = 0.0; };
  At(rod2, S()->xss[0], S()->xss[1]);
  EXPECT_EQ(OwnRunData().State.SimStatus, 46);
  EXPECT_EQ(rod2.BeamJoint.leng, 0.001);
}

TEST_F(CutKinds, CompliantPointJointPushesAlongItsDeflection) {
  const FourBar fb;
  Open(fb.Text(1.0));
  auto& pp = Make<TSimCutPointPoint>("Coupler", "Rocker", {fb.b, 0.0, 0.0}, {fb.c + 0.01, 0.0, 0.0});
  pp.Compliant = true;
  CurrentTime = 1.0;  // past the preload
  Kinematics(S()->xss[0], S()->xss[1]);
  S()->ClearForceArrays();
  const int32_t levels = OwnRunData().CutJoints.ConstraintLevels = 1;
  pp.CalcConstraints(OwnRunData(), true);
  // the velocity residuals are computed for the spring's damping; the run values stay
  EXPECT_EQ(OwnRunData().CutJoints.ConstraintLevels, levels);
  EXPECT_FALSE(OwnRunData().CutJoints.ComputeCutReactions);
  EXPECT_EQ(OwnRunData().CutJoints.ConstraintError[0], 0.0);
  TVector3 P1, P2;
  int32_t i = 0;
  pp.SimBody1->GetBodyPoint({fb.b, 0, 0}, P1, i, false);
  pp.SimBody2->GetBodyPoint({fb.c + 0.01, 0, 0}, P2, i, false);
  // at rest: F = k (p1 - p2) on body 2
  const TVector3 F = v3::Scaled(Sub(P1, P2), pp.cStiffness);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(pp.Force(j), F(j), 1e-9 * pp.cStiffness) << j;
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace {

TEST_F(CutKinds, PointOnCurveRowsAcrossTheTangentAndItsParameterRow) {
  const FourBar fb;
  Open(fb.Text(1.0));
  // the coupler's end C on a line along the rocker's x axis, twice as fast in P
  auto c = std::make_unique<TSimCutPointCurve>(nullptr, [](double P, TVector3& point, TVector3& tangent) {
    point = {2.0 * P, 0.0, 0.0};
    tangent = {2.0, 0.0, 0.0};
  });
  c->SimBody1 = Body("Coupler");
  c->SimBody2 = Body("Rocker");
  c->ibody1 = c->SimBody1->bodyIndex;
  c->ibody2 = c->SimBody2->bodyIndex;
  c->Init(OwnRunData());
  c->LocalPoints[0] = {fb.b, 0.0, 0.0};
  EXPECT_EQ(c->NLocalEquations, 2);
  EXPECT_FALSE(c->CurrentCompliant(OwnRunData(), true));
  Kinematics(S()->xss[0], S()->xss[1]);
  // the curve point 0.1 short of C: nothing across the line, 0.05 along the parameter
  c->P = 0.5 * fb.c - 0.05;
  c->CalcConstraints(OwnRunData(), false);
  EXPECT_NEAR(c->Residual(1, 1), 0.0, 1e-12);
  EXPECT_NEAR(c->Residual(1, 2), 0.0, 1e-12);
  EXPECT_NEAR(c->Residual(1, 3), 0.05, 1e-12);
  // the parameter takes its increment (no coordinate increments)
  for (auto& d : S()->IntegrSet.dx) std::fill(d.begin(), d.end(), 0.0);
  c->ComputeAuxiliary(OwnRunData());
  EXPECT_NEAR(c->P, 0.5 * fb.c, 1e-12);
  // a point off the line: the two rows measure the distance across it
  c->LocalPoints[0] = {fb.b, 0.0, 0.3};
  c->CalcConstraints(OwnRunData(), false);
  EXPECT_NEAR(std::hypot(c->Residual(1, 1), c->Residual(1, 2)), 0.3, 1e-12);
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
}

// the coupler's end C sliding along the rocker's x axis (a line of body 2,
// twice as fast in P) while the rocker turns: the velocity rows, the Jacobian
// rows and the reaction geometry are the position rows' rate, and the
// acceleration rows the velocity rows' rate with the parameter following C
// (the Coriolis part of the sliding included)
TEST_F(CutKinds, PointOnCurveRowsMatchFiniteDifferencesWhileThePointSlides) {
  const FourBar fb;
  Open(fb.Text(1.0));
  auto c = std::make_unique<TSimCutPointCurve>(nullptr, [](double P, TVector3& point, TVector3& tangent) {
    point = {2.0 * P, 0.0, 0.0};
    tangent = {2.0, 0.0, 0.0};
  });
  c->SimBody1 = Body("Coupler");
  c->SimBody2 = Body("Rocker");
  c->ibody1 = c->SimBody1->bodyIndex;
  c->ibody2 = c->SimBody2->bodyIndex;
  c->isubs1 = c->isubs2 = c->isubsParent = 1;
  c->Init(OwnRunData());
  c->LocalPoints[0] = {fb.b, 0.0, 0.0};
  // the parameter of C's place on the line, where the bodies stand
  prepare = [&fb](TSimCutJoint& j, double) {
    auto& pc = static_cast<TSimCutPointCurve&>(j);
    TVector3 C;
    int32_t i = 0;
    pc.SimBody1->GetBodyPoint({fb.b, 0.0, 0.0}, C, i, false);
    const TVector3 local = v3::Mul(pc.SimBody2->Ai0Body(), Sub(C, pc.SimBody2->Ri0Body()));
    pc.P = 0.5 * local.x;
  };
  OwnRunData().CutJoints.ComputeCutReactions = true;
  const auto body2 = [](TSimCutJoint& j) { return j.SimBody2->Ri0Body(); };
  for (double t2 : {0.5, 2.2, 4.4}) {
    double t3 = 0, t4 = 0;
    fb.Close(t2, t3, t4);
    // rates whose C moves along the rocker (nothing across it): a w2 e2' + b w3 e3' - c w4 e4'
    // has no part along e4' = (-sin t4, cos t4)
    const double w2 = -0.8, w3 = 0.5;
    const double w4 = (fb.a * w2 * std::cos(t2 - t4) + fb.b * w3 * std::cos(t3 - t4)) / fb.c;
    const std::vector<double> q{t2, t3 - t2, t4, t4 - t3}, v{w2, w3 - w2, w4, w4 - w3};
    CheckRows(*c, q, v, body2, true, 1e-6);
    // it does slide: the parameter's rate is not zero
    EXPECT_GT(std::fabs(c->Residual(2, 3)), 0.01) << t2;
  }
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
  extra.push_back(std::move(c));
}

class TUserRows : public TSimCutConstraint {
 public:
  TUserRows() : TSimCutConstraint(nullptr) {}
  void CalcConstraints(TRunData& run, bool) override {}
};

TEST_F(CutJoint, UserConstraintsBehindCutJointsCarryTheirOwnCount) {
  const FourBar fb;
  Open(fb.Text(1.0));
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  const int32_t cutRows = Cut()->NLocalEquations;
  simulation::Services().UserConstraint = [](TSimGeneralSubsystem&) -> std::unique_ptr<TSimAppliedForce> {
    return std::make_unique<TUserRows>();
  };
  S()->SetNUserConstr(3);
  simulation::ResetServices();
  ASSERT_EQ(S()->CutJointList.Count(), 2);
  // the cut joint at the head of the list keeps its rows; the user constraint has its three
  EXPECT_EQ(Cut()->NLocalEquations, cutRows);
  EXPECT_EQ(dynamic_cast<TSimCutConstraint*>(S()->CutJointList[1])->NLocalEquations, 3);
  EXPECT_EQ(S()->InternalCutIndex, (std::vector<int32_t>{0, 1}));
}

}  // namespace
}  // namespace qw::testing_sim
