// Numeric equations of a run-time subsystem against oracles of their own:
// the body frames composed joint by joint with Eigen, finite differences of
// positions along a trajectory, the closed form of the double pendulum, and
// M = sum J^T diag(m, I) J with Jacobians from finite differences.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/joints/joint.h"
#include "model/services.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using Eigen::Matrix3d;
using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;

constexpr double kG = 9.81;

std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// one elementary transformation of a joint
struct Et {
  char kind;  // 'c' constant shift, 'r' rotation, 't' translation (both variable)
  Vector3d v;
};

struct BodyData {
  int parent;  // 0 the ground
  std::vector<Et> chain;
  double m;
  Matrix3d I;  // about the centre, body axes
  Vector3d rc;
};

struct Tree {
  std::vector<BodyData> bodies;
  Vector3d gravity{0, -1, 0};
  int Dof() const {
    int n = 0;
    for (const BodyData& b : bodies)
      for (const Et& e : b.chain) n += e.kind != 'c';
    return n;
  }
  std::string Text() const {
    std::string s = "with main; version=70 ;\nwith egravity; gravityx=" + Num(gravity.x()) +
                    "; gravityy=" + Num(gravity.y()) + "; gravityz=" + Num(gravity.z()) + "; \n";
    for (size_t i = 0; i < bodies.size(); ++i) {
      const BodyData& b = bodies[i];
      s += "with body" + std::to_string(i + 1) + "; name=\"B" + std::to_string(i + 1) + "\"; \n  m=" + Num(b.m) +
           "; ixx=" + Num(b.I(0, 0)) + "; ixy=" + Num(b.I(0, 1)) + "; ixz=" + Num(b.I(0, 2)) + "; iyy=" +
           Num(b.I(1, 1)) + "; iyz=" + Num(b.I(1, 2)) + "; izz=" + Num(b.I(2, 2)) + "; rcx=" + Num(b.rc.x()) +
           "; rcy=" + Num(b.rc.y()) + "; rcz=" + Num(b.rc.z()) + "; \n";
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
      const BodyData& b = bodies[i];
      const std::string p = b.parent == 0 ? "Base0" : "B" + std::to_string(b.parent);
      s += "with joint" + std::to_string(i + 1) + "; name=\"J" + std::to_string(i + 1) + "\"; type=comm; bd1=\"" + p +
           "\"; bd2=\"B" + std::to_string(i + 1) + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
      for (const Et& e : b.chain) {
        const char* type = e.kind == 'c' ? "tc" : e.kind == 'r' ? "rv" : "tv";
        s += std::string("  with et; type=") + type + "; ex=" + Num(e.v.x()) + "; ey=" + Num(e.v.y()) +
             "; ez=" + Num(e.v.z()) + (e.kind == 'c' ? "; \n" : "; coord0=0; \n");
      }
    }
    return s + "with end;\n";
  }
};

// body frames by direct composition: rotation (body to global) and origin
struct Frames {
  std::vector<Matrix3d> R;
  std::vector<Vector3d> p;
};

Frames Compose(const Tree& t, const VectorXd& q) {
  Frames f;
  int k = 0;
  for (const BodyData& b : t.bodies) {
    Matrix3d R = b.parent == 0 ? Matrix3d::Identity() : f.R[static_cast<size_t>(b.parent - 1)];
    Vector3d p = b.parent == 0 ? Vector3d::Zero() : f.p[static_cast<size_t>(b.parent - 1)];
    for (const Et& e : b.chain) {
      if (e.kind == 'c') {
        p += R * e.v;
      } else if (e.kind == 't') {
        p += R * e.v.normalized() * q(k++);
      } else {
        R = R * Eigen::AngleAxisd(q(k++), e.v.normalized()).toRotationMatrix();
      }
    }
    f.R.push_back(R);
    f.p.push_back(p);
  }
  return f;
}

Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
Matrix3d E(const TMatrix3& m) {
  Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}
Vector3d Unskew(const Matrix3d& s) { return {s(2, 1), s(0, 2), s(1, 0)}; }

class Numeric : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
  }
  void TearDown() override {
    subsystem.reset();
    model.reset();
    SimTest::TearDown();
  }
  TSimSubsystem* Make(const Tree& t) {
    tree = t;
    // the run-time subsystem goes before the model it reads
    subsystem.reset();
    model = ReadModel(t.Text());
    model->SetSimGlobalIndex(1);
    model->SetSimLocalIndex(1);
    subsystem = std::make_unique<TSimSubsystem>(model.get());
    subsystem->fssindex = 1;
    OwnRunData().State.SimSubsystems = {subsystem.get()};
    subsystem->Init(OwnRunData());
    subsystem->CreateBodies();
    subsystem->SubsInitialAllocMem();
    subsystem->RefreshExpressions(OwnRunData(), false);
    return subsystem.get();
  }
  // kinematics, forces and the mass matrix at (q, v, a)
  void Evaluate(const VectorXd& q, const VectorXd& v, const VectorXd* a = nullptr) {
    TSimSubsystem* s = subsystem.get();
    for (int i = 0; i < q.size(); ++i) {
      s->X(i + 1) = q(i);
      s->V(i + 1) = v(i);
      s->IntegrSet.accVec[static_cast<size_t>(i)] = a ? (*a)(i) : 0.0;
    }
    withAcc = a != nullptr;
    int32_t isubs = 1;
    s->Refresh(OwnRunData());
    OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
    s->DoSimbNumeric(OwnRunData(), false, s->xss[0].data(), s->xss[1].data(), isubs, 0, 0);
    OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
    s->CorrectSMatrix(OwnRunData());
    s->ssMMCompute = true;
    s->ClearForceArrays();
    s->ComputeForces(OwnRunData(), 1, -1);
    OwnRunData().State.CommonDataBlock.ForcesCalculation = 1;
    s->DoSimbNumeric(OwnRunData(), false, s->xss[0].data(), s->xss[1].data(), isubs, 0, 0);
    OwnRunData().State.CommonDataBlock.ForcesCalculation = 0;
    OwnRunData().State.CommonDataBlock.MassMatrixCalculation = 1;
    s->DoSimbNumeric(OwnRunData(), false, s->xss[0].data(), s->xss[1].data(), isubs, 0, 0);
    OwnRunData().State.CommonDataBlock.MassMatrixCalculation = 0;
  }
  // the lower triangle made whole
  MatrixXd M() {
    const int n = subsystem->fSizeCount;
    MatrixXd m(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) m(i - 1, j - 1) = m(j - 1, i - 1) = subsystem->Mass(i, j);
    return m;
  }
  VectorXd B() {
    VectorXd b(subsystem->fSizeCount);
    for (int i = 1; i <= subsystem->fSizeCount; ++i) b(i - 1) = subsystem->GForce(i);
    return b;
  }
  TSimRigidBody* Body(int i) { return dynamic_cast<TSimRigidBody*>(subsystem->ArrayOfBody.GetItem(i)); }

  Tree tree;
  bool withAcc = false;
  std::unique_ptr<TQWMBSObject> model;
  std::unique_ptr<TSimSubsystem> subsystem;
};

Matrix3d Diag(double a, double b, double c) { return Vector3d(a, b, c).asDiagonal(); }

// the planar double pendulum about z; gravity along -y
Tree DoublePendulum(double m1, double m2, double l1, double lc1, double lc2, double I1, double I2) {
  Tree t;
  t.bodies.push_back({0, {{'r', {0, 0, 1}}}, m1, Diag(0.1, 0.2, I1), {lc1, 0, 0}});
  t.bodies.push_back({1, {{'c', {l1, 0, 0}}, {'r', {0, 0, 1}}}, m2, Diag(0.3, 0.1, I2), {lc2, 0, 0}});
  return t;
}

Matrix3d RandomInertia(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  Matrix3d a = Matrix3d::Random() * 0.3;
  (void)u;
  return a * a.transpose() + Diag(0.2, 0.3, 0.4);
}

// chains and branched trees with revolute, prismatic, general and six-coordinate joints
std::vector<Tree> TreeCases() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto vec = [&] { return Vector3d(u(rng), u(rng), u(rng)); };
  std::vector<std::vector<Et>> joints = {
      {{'r', {0, 0, 1}}},
      {{'c', {0.5, 0.1, 0}}, {'t', {1, 0.2, 0}}},
      {{'c', {0.3, -0.2, 0.4}}, {'r', {1, 0, 0}}, {'t', {0, 1, 0}}, {'r', {0.2, 0.3, 1}}},
      {{'t', {1, 0, 0}}, {'t', {0, 1, 0}}, {'t', {0, 0, 1}}, {'r', {1, 0, 0}}, {'r', {0, 1, 0}}, {'r', {0, 0, 1}}},
  };
  std::vector<std::vector<int>> shapes = {{0, 1, 2, 3}, {0, 1, 1, 3, 3}, {0, 0, 2}};
  std::vector<Tree> cases;
  for (size_t s = 0; s < shapes.size(); ++s) {
    Tree t;
    for (size_t i = 0; i < shapes[s].size(); ++i) {
      std::vector<Et> chain = {{'c', vec()}};
      const auto& j = joints[(i + s) % joints.size()];
      chain.insert(chain.end(), j.begin(), j.end());
      t.bodies.push_back({shapes[s][i], chain, 0.5 + std::abs(u(rng)), RandomInertia(rng), vec() * 0.5});
    }
    t.gravity = vec();
    cases.push_back(t);
  }
  // a branched tree of single turns about +-x, +-y, +-z, one of them before its
  // shift, with inertias diagonal in body axes and full ones
  const Vector3d axes[6] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  const int parents[6] = {0, 1, 2, 2, 4, 1};
  Tree t;
  for (int i = 0; i < 6; ++i) {
    std::vector<Et> chain = {{'c', vec()}, {'r', axes[i]}};
    if (i == 4) std::swap(chain[0], chain[1]);
    const Matrix3d I = i % 2 ? Diag(0.2 + 0.1 * i, 0.3, 0.45) : RandomInertia(rng);
    t.bodies.push_back({parents[i], chain, 0.5 + std::abs(u(rng)), I, vec() * 0.5});
  }
  t.gravity = vec();
  cases.push_back(t);
  // a chain of twenty single turns with a branch of eight from its second body: rows of up to
  // nineteen entries left of the diagonal whose bodies above have the coordinates just left of
  // theirs, and rows where that run ends before the first body
  Tree chain;
  for (int i = 0; i < 28; ++i) {
    const std::vector<Et> turn = {{'c', vec()}, {'r', axes[(i * 5) % 6]}};
    const int parent = i == 20 ? 2 : i;
    chain.bodies.push_back({parent, turn, 0.5 + std::abs(u(rng)), RandomInertia(rng), vec() * 0.5});
  }
  chain.gravity = vec();
  cases.push_back(chain);
  return cases;
}

VectorXd Random(int n, std::mt19937& rng, double scale) {
  std::uniform_real_distribution<double> u(-scale, scale);
  VectorXd v(n);
  for (int i = 0; i < n; ++i) v(i) = u(rng);
  return v;
}

TEST_F(Numeric, TreeKinematicsEqualComposedFramesAndFiniteDifferences) {
  bool accRequested = true;
  model::Services().AccelerationsRequested = [&] { return accRequested; };
  std::mt19937 rng(3);
  for (const Tree& t : TreeCases()) {
    SCOPED_TRACE(t.Text());
    Make(t);
    const int n = t.Dof();
    ASSERT_EQ(subsystem->fSizeCount, n);
    const VectorXd q0 = Random(n, rng, 1.0), v = Random(n, rng, 1.0), a = Random(n, rng, 1.0);
    Evaluate(q0, v, &a);
    const Frames f = Compose(t, q0);
    // along q(t) = q0 + v t + a t^2 / 2 about t = 0
    const double h = 1e-4;
    const Frames fp = Compose(t, q0 + v * h + a * h * h / 2), fm = Compose(t, q0 - v * h + a * h * h / 2);
    for (size_t b = 0; b < t.bodies.size(); ++b) {
      TSimRigidBody* body = Body(static_cast<int>(b + 1));
      ASSERT_TRUE(body);
      EXPECT_LT((E(body->Ri0Body()) - f.p[b]).norm(), 1e-12) << b;
      EXPECT_LT((E(body->Ai0Body()) - f.R[b].transpose()).norm(), 1e-12) << b;
      const Vector3d vel = (fp.p[b] - fm.p[b]) / (2 * h);
      const Vector3d acc = (fp.p[b] - 2 * f.p[b] + fm.p[b]) / (h * h);
      const Vector3d om = Unskew((fp.R[b] - fm.R[b]) / (2 * h) * f.R[b].transpose());
      EXPECT_LT((E(body->Vi0Body()) - vel).norm(), 1e-6) << b;
      EXPECT_LT((E(body->Omi0Body()) - om).norm(), 1e-6) << b;
      EXPECT_LT((E(body->Wi0Body()) - acc).norm(), 1e-4) << b;
      // angular acceleration: the difference of angular velocities along the path
      const double h2 = 1e-5;
      auto omega = [&](double s) {
        const VectorXd qs = q0 + v * s + a * s * s / 2, vs = v + a * s;
        const Frames p = Compose(t, qs + vs * h2), m = Compose(t, qs - vs * h2), c = Compose(t, qs);
        return Vector3d(Unskew((p.R[b] - m.R[b]) / (2 * h2) * c.R[b].transpose()));
      };
      const Vector3d eps = (omega(1e-3) - omega(-1e-3)) / 2e-3;
      EXPECT_LT((E(body->Ei0Body()) - eps).norm(), 1e-4) << b;
      // a point of the body: v = v0 + w x r, a = a0 + e x r + w x (w x r)
      const TVector3 ro{0.3, -0.2, 0.5};
      const Vector3d r = f.R[b] * E(ro);
      const Vector3d pv = ((fp.p[b] + fp.R[b] * E(ro)) - (fm.p[b] + fm.R[b] * E(ro))) / (2 * h);
      const Vector3d pa = ((fp.p[b] + fp.R[b] * E(ro)) - 2 * (f.p[b] + r) + (fm.p[b] + fm.R[b] * E(ro))) / (h * h);
      TVector3 out;
      body->GetBodyVeloc(ro, out, false);
      EXPECT_LT((E(out) - pv).norm(), 1e-6) << b;
      body->GetBodyAccel(ro, out, false);
      EXPECT_LT((E(out) - pa).norm(), 1e-4) << b;
      int32_t index = 0;
      body->GetBodyPoint(ro, out, index, false);
      EXPECT_LT((E(out) - (f.p[b] + r)).norm(), 1e-12) << b;
      EXPECT_LT((E(body->R0ToLocal(out)) - E(ro)).norm(), 1e-12) << b;
    }
  }
}

// a run that wants no acceleration parts gets the motion's own terms at every joint
// of the tree: the bodies' accelerations are those of the same state at rest in
// the coordinates' accelerations, and they differ where those accelerations count
TEST_F(Numeric, AccelerationPartsFollowTheRunsRequestAtEveryJoint) {
  bool accRequested = true;
  model::Services().AccelerationsRequested = [&] { return accRequested; };
  std::mt19937 rng(5);
  for (const Tree& t : TreeCases()) {
    SCOPED_TRACE(t.Text());
    Make(t);
    const int n = t.Dof();
    const VectorXd q = Random(n, rng, 1.0), v = Random(n, rng, 1.0), a = Random(n, rng, 1.0);
    const VectorXd zero = VectorXd::Zero(n);
    auto accelerations = [&](const VectorXd& acc, bool requested) {
      accRequested = requested;
      Evaluate(q, v, &acc);
      std::vector<Vector3d> out;
      for (size_t b = 0; b < t.bodies.size(); ++b) {
        TSimRigidBody* body = Body(static_cast<int>(b + 1));
        out.push_back(E(body->Wi0Body()));
        out.push_back(E(body->Ei0Body()));
      }
      return out;
    };
    const std::vector<Vector3d> atRest = accelerations(zero, true), unasked = accelerations(a, false),
                                asked = accelerations(a, true);
    double moved = 0.0;
    for (size_t k = 0; k < atRest.size(); ++k) {
      EXPECT_LT((unasked[k] - atRest[k]).norm(), 1e-14) << k;
      moved = std::max(moved, (asked[k] - atRest[k]).norm());
    }
    EXPECT_GT(moved, 1e-3);
  }
}

TEST_F(Numeric, DoublePendulumClosedForm) {
  const double m1 = 2.0, m2 = 1.5, l1 = 1.2, lc1 = 0.5, lc2 = 0.7, I1 = 0.3, I2 = 0.2;
  Make(DoublePendulum(m1, m2, l1, lc1, lc2, I1, I2));
  ASSERT_EQ(subsystem->fSizeCount, 2);
  struct Case {
    double q1, q2, v1, v2;
  };
  for (const Case& c : {Case{0.3, -0.8, 0.0, 0.0}, Case{-1.1, 2.0, 0.7, -1.3}, Case{2.5, 0.4, -2.0, 0.5}}) {
    VectorXd q(2), v(2);
    q << c.q1, c.q2;
    v << c.v1, c.v2;
    Evaluate(q, v);
    const double c2 = std::cos(c.q2), s2 = std::sin(c.q2);
    MatrixXd m(2, 2);
    m(0, 0) = I1 + I2 + m1 * lc1 * lc1 + m2 * (l1 * l1 + lc2 * lc2 + 2 * l1 * lc2 * c2);
    m(0, 1) = m(1, 0) = I2 + m2 * (lc2 * lc2 + l1 * lc2 * c2);
    m(1, 1) = I2 + m2 * lc2 * lc2;
    EXPECT_LT((M() - m).norm(), 1e-12) << M();
    // right-hand side: gravity (along -y) and the velocity terms
    const double g1 = -kG * (m1 * lc1 * std::cos(c.q1) + m2 * (l1 * std::cos(c.q1) + lc2 * std::cos(c.q1 + c.q2)));
    const double g2 = -kG * m2 * lc2 * std::cos(c.q1 + c.q2);
    VectorXd b(2);
    b(0) = m2 * l1 * lc2 * s2 * (2 * c.v1 * c.v2 + c.v2 * c.v2) + g1;
    b(1) = -m2 * l1 * lc2 * s2 * c.v1 * c.v1 + g2;
    EXPECT_LT((B() - b).norm(), 1e-10) << B();
  }
}

TEST_F(Numeric, MassMatrixOfRandomTrees) {
  std::mt19937 rng(11);
  for (const Tree& t : TreeCases()) {
    SCOPED_TRACE(t.Text());
    Make(t);
    const int n = t.Dof();
    for (int trial = 0; trial < 3; ++trial) {
      const VectorXd q = Random(n, rng, 1.5), v = Random(n, rng, 1.0);
      Evaluate(q, v);
      // sum over bodies of J^T diag(m, I) J, J by central differences
      MatrixXd ref = MatrixXd::Zero(n, n);
      const Frames f = Compose(t, q);
      const double h = 1e-6;
      for (size_t b = 0; b < t.bodies.size(); ++b) {
        MatrixXd Jv(3, n), Jw(3, n);
        for (int k = 0; k < n; ++k) {
          VectorXd dq = VectorXd::Zero(n);
          dq(k) = h;
          const Frames p = Compose(t, q + dq), m = Compose(t, q - dq);
          const Vector3d rc = t.bodies[b].rc;
          Jv.col(k) = ((p.p[b] + p.R[b] * rc) - (m.p[b] + m.R[b] * rc)) / (2 * h);
          Jw.col(k) = Unskew((p.R[b] - m.R[b]) / (2 * h) * f.R[b].transpose());
        }
        const Matrix3d Ig = f.R[b] * t.bodies[b].I * f.R[b].transpose();
        ref += t.bodies[b].m * Jv.transpose() * Jv + Jw.transpose() * Ig * Jw;
      }
      const MatrixXd mm = M();
      EXPECT_LT((mm - ref).norm(), 1e-7 * (1 + ref.norm())) << mm << "\n\n" << ref;
      // symmetric in what is stored, and positive definite
      Eigen::LLT<MatrixXd> llt(mm);
      EXPECT_EQ(llt.info(), Eigen::Success);
      // kinetic energy: 1/2 v^T M v equals the sum of the bodies' energies
      EXPECT_NEAR(0.5 * v.dot(mm * v), subsystem->KineticEnergy(), 1e-10 * (1 + mm.norm()));
    }
  }
}

TEST_F(Numeric, JointColumnsInGlobalAxesAndConstraintRecords) {
  std::mt19937 rng(13);
  for (const Tree& t : TreeCases()) {
    SCOPED_TRACE(t.Text());
    Make(t);
    const int n = t.Dof();
    const VectorXd q = Random(n, rng, 1.5);
    Evaluate(q, VectorXd::Zero(n));
    subsystem->ComputeSJointMatrices(false);
    // each column: the body's angular rate and the velocity of the point at
    // the global origin per unit rate of one of its joint's coordinates
    const Frames f = Compose(t, q);
    for (int32_t j = 0; j < subsystem->SimJointList.Count(); ++j) {
      TSimJoint* J = subsystem->SimJointList.GetItem(j);
      const size_t b = static_cast<size_t>(J->jBody2 - 1);
      for (int c = 0; c < J->fsNDOF; ++c) {
        const int k = J->sCoorIndex + c;
        VectorXd dq = VectorXd::Zero(n);
        dq(k) = 1e-6;
        const Frames p = Compose(t, q + dq), m = Compose(t, q - dq);
        const Vector3d w = Unskew((p.R[b] - m.R[b]) / 2e-6 * f.R[b].transpose());
        const Vector3d v = (p.p[b] - m.p[b]) / 2e-6;
        EXPECT_LT((E(subsystem->SJointVector(k + 1, 2)) - w).norm(), 1e-7) << j << " " << c;
        EXPECT_LT((E(subsystem->SJointVector(k + 1, 1)) - (v + f.p[b].cross(w))).norm(), 1e-7) << j << " " << c;
      }
    }
    // Jacobian rows of a cut constraint on coordinates 1 and 3
    std::vector<TSimVector> rows(6, TSimVector(static_cast<size_t>(n), 7.0));
    subsystem->FormJacobianMatrixForGeneralized({1, 3}, rows, true, -1);
    EXPECT_DOUBLE_EQ(rows[4][2], 7.0 - subsystem->SJointVector(3, 2).y);
    EXPECT_DOUBLE_EQ(rows[0][1], 7.0);
    TSimVector row(static_cast<size_t>(n), 0.0);
    subsystem->FormJacobianMatrixForRod({2}, row, {1, 0, 0}, {0, 1, 0}, false, 1);
    EXPECT_DOUBLE_EQ(row[1], subsystem->SJointVector(2, 1).y + subsystem->SJointVector(2, 2).x);
  }
  // the constraint record of a general joint: A12 transposed, then r12, v12, om12, w12, e12
  double record[60] = {};
  subsystem->DoConstrNumeric(record, 1);
  TSimJoint* E1 = subsystem->SimJointList.GetItem(0);
  EXPECT_EQ(record[1], E1->A12(2, 1));
  EXPECT_EQ(record[9], E1->r12.x);
  EXPECT_EQ(record[14], E1->om12.z);
  EXPECT_EQ(record[23], E1->e12.z);
  EXPECT_EQ(record[24], 0.0);
  // the generalized forces handed out, not written over themselves
  std::vector<double> b(static_cast<size_t>(subsystem->fSizeCount), -1.0);
  subsystem->DoGForceNumeric(b.data());
  EXPECT_EQ(b[0], subsystem->GForce(1));
  subsystem->DoGForceNumeric(subsystem->ssBVect[1].data());
}

TEST_F(Numeric, GravityForcesAreMinusGradientOfPotential) {
  std::mt19937 rng(5);
  for (const Tree& t : TreeCases()) {
    SCOPED_TRACE(t.Text());
    Make(t);
    const int n = t.Dof();
    const VectorXd q = Random(n, rng, 1.5), zero = VectorXd::Zero(n);
    Evaluate(q, zero);
    // V = - sum m (9.81 g) . c, with c from the composed frames
    auto V = [&](const VectorXd& x) {
      const Frames f = Compose(t, x);
      double e = 0;
      for (size_t b = 0; b < t.bodies.size(); ++b)
        e -= t.bodies[b].m * kG * t.gravity.dot(f.p[b] + f.R[b] * t.bodies[b].rc);
      return e;
    };
    VectorXd grad(n);
    for (int k = 0; k < n; ++k) {
      VectorXd dq = VectorXd::Zero(n);
      dq(k) = 1e-6;
      grad(k) = (V(q + dq) - V(q - dq)) / 2e-6;
    }
    EXPECT_LT((B() + grad).norm(), 1e-6 * (1 + grad.norm())) << B().transpose() << "\n" << grad.transpose();
  }
}

TEST_F(Numeric, HangingBodyCarriesItsWeight) {
  // a pendulum hanging straight down at rest: no generalized force, and the
  // subtree's resultant on the joint is the weight m g
  Tree t;
  const double m = 3.0;
  t.bodies.push_back({0, {{'r', {0, 0, 1}}}, m, Diag(0.1, 0.2, 0.3), {0.8, 0, 0}});
  Make(t);
  VectorXd q(1), v(1);
  q << -std::numbers::pi / 2;
  v << 0;
  Evaluate(q, v);
  EXPECT_NEAR(B()(0), 0.0, 1e-12);
  TSimRigidBody* body = Body(1);
  EXPECT_LT((E(body->AForce) - Vector3d(0, -m * kG, 0)).norm(), 1e-12);
  EXPECT_NEAR(E(body->IForce).norm(), 0.0, 1e-12);
}

TEST_F(Numeric, GravityOffAndRequestsOneAtATime) {
  Tree t = DoublePendulum(1, 1, 1, 0.5, 0.5, 0.1, 0.1);
  Make(t);
  model->AutoGravity = false;
  VectorXd q(2), v(2);
  q << 0.4, 0.2;
  v << 0, 0;
  Evaluate(q, v);
  EXPECT_LT(B().norm(), 1e-14);
  // with two requests set only the first runs: kinematics, no forces
  subsystem->ClearForceArrays();
  subsystem->X(1) = 1.0;
  OwnRunData().State.CommonDataBlock.KinemCalculation = OwnRunData().State.CommonDataBlock.ForcesCalculation = 1;
  int32_t isubs = 1;
  subsystem->DoSimbNumeric(OwnRunData(), false, nullptr, nullptr, isubs, 0, 0);
  OwnRunData().State.CommonDataBlock.KinemCalculation = OwnRunData().State.CommonDataBlock.ForcesCalculation = 0;
  EXPECT_NEAR(Body(1)->Ri0Body().y, 0.0, 1e-15);  // the body origin stays at the joint
  EXPECT_NEAR(Body(2)->Ri0Body().x, std::cos(1.0), 1e-14);
  EXPECT_EQ(B().norm(), 0.0);
}

// a force element that counts its evaluations, or fails
class CountingForce : public TSimAppliedForce {
 public:
  CountingForce(bool fail, int& calls) : TSimAppliedForce(nullptr), fail(fail), calls(calls) {}
  void Compute(TRunData& run) override {
    ++calls;
    if (fail) throw std::runtime_error("broken law");
  }
  bool fail;
  int& calls;
};

TEST_F(Numeric, AFailingForceElementEndsTheForcePass) {
  Make(DoublePendulum(1, 1, 1, 0.5, 0.5, 0.1, 0.1));
  int before = 0, broken = 0, after = 0;
  subsystem->GearingList.Add(std::make_unique<CountingForce>(false, before));
  subsystem->SpringList.Add(std::make_unique<CountingForce>(true, broken));
  subsystem->BipolarFrcList.Add(std::make_unique<CountingForce>(false, after));
  subsystem->ComputeForces(OwnRunData(), 1, -1);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(broken, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(OwnRunData().State.SimErrorCode, 1000000);
  EXPECT_EQ(Count("Error in the computation of the force element"), 1) << Log();
}

// the force pass and the step ends walk only the lists that hold elements: an element
// added or deleted after a pass is seen by the next one, in the lists' order
class StepEndForce : public CountingForce {
 public:
  StepEndForce(int& calls, int& stepEnds, int& singleStepEnds, std::vector<int>& order, int id)
      : CountingForce(false, calls), stepEnds(stepEnds), order(order), id(id) {
    fOnSingleStepEnd = [&singleStepEnds](TRunData&) { ++singleStepEnds; };
  }
  void Compute(TRunData& run) override {
    CountingForce::Compute(run);
    order.push_back(id);
  }
  void StepEnd(TRunData&) override { ++stepEnds; }
  int& stepEnds;
  std::vector<int>& order;
  int id;
};

TEST_F(Numeric, ForceElementsAddedOrDeletedAfterAPassAreSeenByTheNext) {
  Make(DoublePendulum(1, 1, 1, 0.5, 0.5, 0.1, 0.1));
  int calls = 0, stepEnds = 0, singleStepEnds = 0;
  std::vector<int> order;
  auto pass = [&] {
    order.clear();
    subsystem->ComputeForces(OwnRunData(), 1, -1);
    subsystem->StepEnd(OwnRunData());
    subsystem->SingleStepEnd(OwnRunData());
  };
  // the lists are known empty after a first pass
  pass();
  EXPECT_EQ(calls, 0);
  subsystem->BipolarFrcList.Add(std::make_unique<StepEndForce>(calls, stepEnds, singleStepEnds, order, 2));
  pass();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stepEnds, 1);
  EXPECT_EQ(singleStepEnds, 1);
  // a list before it in the force order, then a second element in the same list
  subsystem->GearingList.Add(std::make_unique<StepEndForce>(calls, stepEnds, singleStepEnds, order, 1));
  subsystem->BipolarFrcList.Add(std::make_unique<StepEndForce>(calls, stepEnds, singleStepEnds, order, 3));
  pass();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(stepEnds, 4);
  EXPECT_EQ(singleStepEnds, 4);
  // deleted: the list is walked no more, the others still are
  subsystem->GearingList.Delete(0);
  pass();
  EXPECT_EQ(order, (std::vector<int>{2, 3}));
  subsystem->BipolarFrcList.Clear();
  pass();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(stepEnds, 6);
}

TEST_F(Numeric, JacobianBlocksAreSummedAndClearedByRefresh) {
  Make(DoublePendulum(1, 1, 1, 0.5, 0.5, 0.1, 0.1));
  TSimRigidBody* b = Body(1);
  TJacobiBlock blk{};
  blk(1, 1)(1, 1) = 2.0;
  b->AddJacobiBlock(2, 1, blk);
  b->AddJacobiBlock(2, 1, blk);
  int32_t index = 2;
  ASSERT_TRUE(b->GetBodyJacobianIndex(index, 1));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(b->JArray[0](1, 1)(1, 1), 4.0);
  b->Refresh();
  index = 2;
  EXPECT_FALSE(b->GetBodyJacobianIndex(index, 1));
  // the storage is reused after a refresh
  b->AddJacobiBlock(1, 1, blk);
  EXPECT_EQ(b->JArrayCount, 1);
  EXPECT_EQ(b->JArray.size(), 1u);
  EXPECT_EQ(b->JArray[0](1, 1)(1, 1), 2.0);
}

}  // namespace
}  // namespace qw::testing_sim
