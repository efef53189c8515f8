// Relative position and kinematics of joints against independent oracles: the
// chain composed with Eigen, central finite differences of the relative
// position and orientation along a path of the coordinates (both tree
// directions), the Euler-parameter joint on a great circle of unit
// quaternions, and the velocity ratio of a Cardan joint against tan(t2) =
// tan(t1) cos(b).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "model/symbolic_position.h"
#include "model/model_core.h"
#include "model/joints/joint.h"
#include "model/joints/joint_services.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/time_function.h"
#include "simulation/algorithms/joint_kinematics.h"
#include "modeltext/expressions/calculator.h"
#include "model/forces/scalar_force.h"
#include "model/formula_lists.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "foundation/services.h"

namespace qw {
namespace QW_UNIT {

using Vec = Eigen::Vector3d;
using Mat = Eigen::Matrix3d;
constexpr double kPi = std::numbers::pi;

Vec V(const TVector3& v) { return {v.x, v.y, v.z}; }
Mat M(const TMatrix3& m) {
  Mat r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}
Vec Axial(const Mat& s) { return {(s(2, 1) - s(1, 2)) / 2, (s(0, 2) - s(2, 0)) / 2, (s(1, 0) - s(0, 1)) / 2}; }

// derivatives of the time functions used here (stands in for the generator)
const std::map<std::string, std::string> kDerivatives = {
    {"0.4*t*t+0.2*t", "0.8*t+0.2"}, {"0.8*t+0.2", "0.8"}, {"0.8", "0"},
    {"0.3*t*t*t", "0.9*t*t"},       {"0.9*t*t", "1.8*t"}, {"1.8*t", "1.8"}, {"1.8", "0"}, {"0", "0"},
};


class JointKinematicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    model::Services().DifferentiateExpression = [](const std::string& text, const std::string&, std::string& d) {
      auto it = kDerivatives.find(LowerCase(Trim(text)));
      if (it == kDerivatives.end()) return false;
      d = it->second;
      return true;
    };
    model::Services().CurrentModelTime = [this] { return time; };
    model::Services().AccelerationsRequested = [] { return true; };
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    model = std::make_unique<TQWMBSObject>(nullptr);
    b1 = AddBody("B1");
    b2 = AddBody("B2");
  }
  void TearDown() override {
    model.reset();
    model::ResetServices();
    foundation::Services().MessageLog = nullptr;
    FreeFunctionLibrary();
  }

  TBody* AddBody(const std::string& name) {
    auto b = std::make_unique<TBody>(model.get());
    b->SetName(name);
    TBody* p = b.get();
    model->BodyList.Add(std::move(b));
    return p;
  }

  TJoint* NewJoint(int32_t kind) {
    auto j = std::make_unique<TJoint>(model.get());
    TJoint* p = j.get();
    model->JointList.Add(std::move(j));
    p->SetElementType(kind);
    p->SetBody1(b1);
    p->SetBody2(b2);
    return p;
  }

  static TET* Add(TGeneralizedJoint* g, int32_t kind, TVector3 axis, double value = 0) {
    TET* et = g->AppendET(kind);
    if (kind == etTC) {
      for (int32_t i = 1; i <= 3; ++i) et->TC()->SetCoordExpression(i, FloatToStrShort(axis(i)));
    } else {
      et->SetAxis(axis);
      et->SetCoord0(value);
    }
    return et;
  }
  static TET* AddTime(TGeneralizedJoint* g, int32_t kind, TVector3 axis, const std::string& f) {
    TET* et = g->AppendET(kind);
    et->SetAxis(axis);
    et->Time()->SetTimeFunctionType(tfExpression);
    et->Time()->TimeFunction->sExpression = f;
    return et;
  }

  // the chain composed by Eigen: values of the variable coordinates (radians
  // for rotations) and the time; general: the last translation is not negated
  static void EigenChain(TGeneralizedJoint* g, const std::vector<double>& q, double t, bool general, Vec& r,
                         Mat& a) {
    r.setZero();
    a.setIdentity();
    int32_t k = 0;
    const int32_t n = g->ETList.Count();
    for (int32_t i = 0; i < n; ++i) {
      TET* et = g->ETList[i];
      if (!et->GetEnabled()) continue;
      const Vec e = V(et->Axis()).normalized();
      double value = 0;
      if (et->IsVariable()) value = q[static_cast<size_t>(k++)];
      if (et->IsTimeGiven()) value = EvalExpressionAt(nullptr, et->Time()->TimeFunction->sExpression, t);
      switch (et->GetETType()) {
        case etTC: r += (!general && i == n - 1 ? -1.0 : 1.0) * (a * V(et->TC()->NumVector)); break;
        case etTV:
        case etTT: r += a * (value * e); break;
        case etRC: a = a * Eigen::AngleAxisd(et->Coord0() * kPi / 180, e).toRotationMatrix(); break;
        default: a = a * Eigen::AngleAxisd(value, e).toRotationMatrix(); break;
      }
    }
  }

  // the joint's kinematic chain at q and t
  void Kin(TJoint* j, const std::vector<double>& q, double t, Vec& r, Mat& a) {
    time = t;
    motion.SLocalCoordArray = q.data();
    motion.SLocalVelocArray = nullptr;
    motion.SLocalAccArray = nullptr;
    AttachJointMotion(*j, motion);
    CalcRelativeKinematics(*j, motion, false, false);
    r = V(motion.r12);
    a = M(motion.A12);
  }

  // every kinematic output of the chain against finite differences along
  // q(h) = q + qd h + qdd h^2 / 2, t + h
  void CheckAgainstDifferences(TJoint* j, std::vector<double> q, std::vector<double> qd, std::vector<double> qdd,
                               double t0) {
    const size_t n = q.size();
    auto path = [&](double h) {
      std::vector<double> p(n);
      for (size_t i = 0; i < n; ++i) p[i] = q[i] + qd[i] * h + qdd[i] * h * h / 2;
      return p;
    };
    // the analytic values
    time = t0;
    SizeJointMotion(*j, motion);
    motion.SLocalCoordArray = q.data();
    motion.SLocalVelocArray = qd.data();
    motion.SLocalAccArray = qdd.data();
    AttachJointMotion(*j, motion);
    CalcRelativeKinematics(*j, motion, false, true);
    const Vec v = V(motion.v12), om = V(motion.om12), w = V(motion.w12), eps = V(motion.e12);
    std::vector<Vec> pt, pr;
    for (size_t k = 0; k < n; ++k) {
      pt.push_back(V(motion.SLocalJointMatrix[2 * k]));
      pr.push_back(V(motion.SLocalJointMatrix[2 * k + 1]));
    }
    // angular velocity of the relative orientation at path parameter h
    auto omega = [&](double h) {
      const double d = 1e-5;
      Vec r1, r2;
      Mat a1, a2, a0;
      Kin(j, path(h + d), t0 + h + d, r1, a1);
      Kin(j, path(h - d), t0 + h - d, r2, a2);
      Vec r0;
      Kin(j, path(h), t0 + h, r0, a0);
      return Axial((a1 - a2) / (2 * d) * a0.transpose());
    };
    const double h = 1e-4;
    Vec rp, rm, r0;
    Mat ap, am, a0;
    Kin(j, path(h), t0 + h, rp, ap);
    Kin(j, path(-h), t0 - h, rm, am);
    Kin(j, path(0), t0, r0, a0);
    EXPECT_LT((v - (rp - rm) / (2 * h)).norm(), 1e-6) << "v12";
    EXPECT_LT((w - (rp - 2 * r0 + rm) / (h * h)).norm(), 1e-4) << "w12";
    EXPECT_LT((om - omega(0)).norm(), 1e-6) << "om12";
    const double H = 1e-3;
    EXPECT_LT((eps - (omega(H) - omega(-H)) / (2 * H)).norm(), 1e-4) << "e12";
    // partial velocities: one coordinate moved at a time, time held
    for (size_t k = 0; k < n; ++k) {
      std::vector<double> qp = q, qm = q;
      const double d = 1e-6;
      qp[k] += d;
      qm[k] -= d;
      Vec r1, r2;
      Mat a1, a2;
      Kin(j, qp, t0, r1, a1);
      Kin(j, qm, t0, r2, a2);
      EXPECT_LT((pt[k] - (r1 - r2) / (2 * d)).norm(), 1e-6) << "translational partial " << k;
      EXPECT_LT((pr[k] - Axial((a1 - a2) / (2 * d) * a0.transpose())).norm(), 1e-6) << "rotational partial " << k;
    }
  }

  std::unique_ptr<TQWMBSObject> model;
  TBody* b1 = nullptr;
  TBody* b2 = nullptr;
  double time = 0;
  TJointMotion motion;  // the motion the tests evaluate the joint into
  std::vector<std::string> log;
};

// ---- position chains ----

TEST_F(JointKinematicsTest, PositionOfTheEdgeChains) {
  // general joint: TC (1,0,0), RV about z at 90 degrees, TC (0,1,0)
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  Add(g, etTC, {1, 0, 0});
  Add(g, etRV, {0, 0, 1}, 90);
  Add(g, etTC, {0, 1, 0});
  j->CalcRelativePosition(false, false);
  EXPECT_LT(V(j->r12).norm(), 1e-15);
  EXPECT_LT((M(j->A12) - Eigen::AngleAxisd(kPi / 2, Vec::UnitZ()).toRotationMatrix()).norm(), 1e-15);
  EXPECT_LT((V(j->FConnectPoint[1]) - Vec(0, -1, 0)).norm(), 1e-15);
  EXPECT_LT((V(j->FConnectPoint[0]) - Vec(1, 0, 0)).norm(), 1e-15);
  EXPECT_LT((V(j->FJointPoint) - Vec(1, 0, 0)).norm(), 1e-15);
  // the initial state ignores the coordinate
  j->CalcRelativePosition(true, false);
  EXPECT_LT((V(j->r120) - Vec(1, 1, 0)).norm(), 1e-15);
  EXPECT_LT((M(j->A120) - Mat::Identity()).norm(), 1e-15);

  // the same list in a one-degree-of-freedom joint subtracts the last translation
  TJoint* k = NewJoint(jkRotat);
  auto* d = static_cast<T1dofJoint*>(k->JointData.get());
  d->ETList.Clear();
  Add(d, etTC, {1, 0, 0});
  Add(d, etRV, {0, 0, 1}, 90);
  Add(d, etTC, {0, 1, 0});
  k->CalcRelativePosition(false, false);
  EXPECT_LT((V(k->r12) - Vec(2, 0, 0)).norm(), 1e-15);
  EXPECT_LT((V(k->FConnectPoint[1]) - Vec(0, 1, 0)).norm(), 1e-15);
}

TEST_F(JointKinematicsTest, ZeroConstantRotationChangesNothing) {
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  Add(g, etTC, {1, 2, 3});
  Add(g, etRC, {0, 1, 0}, 0);
  Add(g, etTV, {1, 0, 0});
  std::vector<double> q{0.5};
  Vec r;
  Mat a;
  Kin(j, q, 0, r, a);
  EXPECT_LT((r - Vec(1.5, 2, 3)).norm(), 1e-15);
  EXPECT_LT((a - Mat::Identity()).norm(), 1e-15);
}

TEST_F(JointKinematicsTest, RemovableCutJointKeepsItsFields) {
  TJoint* j = NewJoint(jk6Dof);
  j->SetCutJoint(true);
  ASSERT_TRUE(j->CanRemoveJoint());
  motion.r12 = {7, 8, 9};
  std::vector<double> q(6, 0.3);
  motion.SLocalCoordArray = q.data();
  AttachJointMotion(*j, motion);
    CalcRelativeKinematics(*j, motion, false, true);
  EXPECT_EQ(motion.r12.x, 7);
  EXPECT_EQ(motion.r12.z, 9);
}

// ---- the kinematic chain against Eigen and finite differences ----

struct TChainCase {
  const char* Name;
  int32_t Direction;
};

class ChainDirections : public JointKinematicsTest, public ::testing::WithParamInterface<TChainCase> {};

TEST_P(ChainDirections, GeneralChain) {
  const int32_t dir = GetParam().Direction;
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  Add(g, etTC, {0.3, -0.2, 0.5});
  Add(g, etRV, {0, 0, 2});
  Add(g, etTV, {1, 1, 0});
  Add(g, etRC, {1, 0, 0}, 35);
  AddTime(g, etRT, {0, 1, 0}, "0.4*t*t+0.2*t");
  Add(g, etRV, {1, 0.5, -0.3});
  Add(g, etTC, {0, 0.4, 0});
  AddTime(g, etTT, {0, 0, 1}, "0.3*t*t*t");
  Add(g, etTV, {0.2, -1, 0.4});
  Add(g, etRC, {0, 1, 1}, -50);
  Add(g, etTC, {-0.1, 0.2, 0.7});
  // a disabled transformation is skipped everywhere
  Add(g, etRV, {0, 1, 0})->SetEnabled(false);
  j->direction = dir;
  ASSERT_EQ(j->NDOF(), 4);
  const std::vector<double> q{0.7, 0.25, -0.4, 0.6}, qd{1.3, -0.7, 0.9, 0.4}, qdd{-0.5, 2.0, 0.3, -1.1};
  const double t = 0.8;

  // the position of the kinematic chain: the chain (dir > 0), or the inverse
  // of the chain with the coordinates negated (dir < 0); walked back, the
  // coordinates are numbered in the order of the walk
  Vec r, re;
  Mat a, ae;
  Kin(j, q, t, r, a);
  if (dir > 0) {
    EigenChain(g, q, t, true, re, ae);
  } else {
    std::vector<double> mq;
    for (auto v = q.rbegin(); v != q.rend(); ++v) mq.push_back(-*v);
    Vec rf;
    Mat af;
    EigenChain(g, mq, t, true, rf, af);
    ae = af.transpose();
    re = -ae * rf;
  }
  EXPECT_LT((r - re).norm(), 1e-12);
  EXPECT_LT((a - ae).norm(), 1e-12);
  CheckAgainstDifferences(j, q, qd, qdd, t);
}

TEST_P(ChainDirections, OneDegreeOfFreedomChain) {
  // a rotational joint with attachment points, an offset and a constant angle:
  // the last translation is subtracted, and walked back it must still be the inverse
  const int32_t dir = GetParam().Direction;
  TJoint* j = NewJoint(jkRotat);
  auto* d = static_cast<T1dofJoint*>(j->JointData.get());
  for (int32_t k = 1; k <= 3; ++k) {
    d->SetPointExpression(1, k, FloatToStrShort(0.1 * k));
    d->SetPointExpression(2, k, FloatToStrShort(-0.2 * k + 0.05));
  }
  d->JointVectors[0] = {0, 0.6, 0.8};
  d->JointVectors[1] = {1, 0, 0};
  d->ConstX = 0.3;
  d->ConstA = 20;
  d->JointModification();
  j->Refresh();
  j->direction = dir;
  ASSERT_EQ(j->NDOF(), 1);
  const std::vector<double> q{0.9}, qd{-1.7}, qdd{0.6};
  Vec r, re;
  Mat a, ae;
  Kin(j, q, 0, r, a);
  // the position chain gives body 2 in body 1 (coordinate negated when reversed)
  d->ETList[1]->SetCoord0(q[0] * 180 / kPi);
  j->CalcRelativePosition(false, false);
  EigenChain(d, {dir > 0 ? q[0] : -q[0]}, 0, false, re, ae);
  EXPECT_LT((V(j->r12) - re).norm(), 1e-12);
  EXPECT_LT((M(j->A12) - ae).norm(), 1e-12);
  if (dir < 0) {
    // the kinematics of a reversed joint is the inverse placement
    EXPECT_LT((a - ae.transpose()).norm(), 1e-12);
    EXPECT_LT((r + ae.transpose() * re).norm(), 1e-12);
  } else {
    EXPECT_LT((a - ae).norm(), 1e-12);
    EXPECT_LT((r - re).norm(), 1e-12);
  }
  CheckAgainstDifferences(j, q, qd, qdd, 0);
}

TEST_P(ChainDirections, RotationsAboutCoordinateAxes) {
  // rotations along +-x, +-y, +-z, first in the chain (from the identity) and
  // after others, against the chain composed by Eigen and the differences
  const int32_t dir = GetParam().Direction;
  const TVector3 axes[6] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 3}, {-2, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  for (int32_t first = 0; first < 6; ++first) {
    SCOPED_TRACE(first);
    TJoint* j = NewJoint(jkComm);
    auto* g = j->GeneralData();
    const TVector3& a0 = axes[first];
    const TVector3& a1 = axes[(first + 1) % 6];
    const TVector3& a2 = axes[(first + 2) % 6];
    const TVector3& a3 = axes[(first + 4) % 6];
    Add(g, etRV, a0);
    Add(g, etTC, {0.3, -0.2, 0.5});
    Add(g, etRC, a1, 25);
    Add(g, etTV, a2);
    Add(g, etRV, a3);
    AddTime(g, etRT, a1, "0.4*t*t+0.2*t");
    Add(g, etTC, {-0.1, 0.4, 0.2});
    j->direction = dir;
    ASSERT_EQ(j->NDOF(), 3);
    const std::vector<double> q{0.7, -0.35, 1.2}, qd{1.3, -0.7, 0.9}, qdd{-0.5, 2.0, 0.3};
    const double t = 0.6;
    Vec r, re;
    Mat a, ae;
    Kin(j, q, t, r, a);
    if (dir > 0) {
      EigenChain(g, q, t, true, re, ae);
    } else {
      std::vector<double> mq;
      for (auto v = q.rbegin(); v != q.rend(); ++v) mq.push_back(-*v);
      Vec rf;
      Mat af;
      EigenChain(g, mq, t, true, rf, af);
      ae = af.transpose();
      re = -ae * rf;
    }
    EXPECT_LT((r - re).norm(), 1e-12);
    EXPECT_LT((a - ae).norm(), 1e-12);
    CheckAgainstDifferences(j, q, qd, qdd, t);
    motion = TJointMotion{};
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, ChainDirections,
                         ::testing::Values(TChainCase{"forward", 1}, TChainCase{"reversed", -1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(JointKinematicsTest, ResolvedChainFollowsTheModelBetweenEvaluations) {
  // a motion set up once and evaluated again after the model's chain changed
  // (an axis, a switch, a kind, a new transformation) gives what a motion set
  // up afresh gives, and the chain Eigen composes
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  TET* turn = Add(g, etRV, {0, 0, 1});
  Add(g, etTC, {0.3, -0.2, 0.5});
  TET* slide = Add(g, etTV, {1, 1, 0});
  Add(g, etRV, {0, 1, 0});
  const std::vector<double> q{0.7, -0.35, 1.2, 0.4, -0.6, 0.8}, qd{1.3, -0.7, 0.9, 0.2, 0.5, -0.1};
  TJointMotion kept;
  SizeJointMotion(*j, kept);
  kept.SLocalCoordArray = q.data();
  kept.SLocalVelocArray = qd.data();
  AttachJointMotion(*j, kept);
  const std::vector<std::function<void()>> changes = {
      [&] { turn->SetAxis({0, 0, -2}); },
      [&] { slide->SetAxis({0.2, -0.4, 1}); },
      [&] { turn->SetEnabled(false); },
      [&] { turn->SetEnabled(true); },
      [&] { slide->SetETType(etRV); slide->SetAxis({1, 0, 0}); },
      [&] { Add(g, etTV, {0, 0, 1}); },
  };
  CalcRelativeKinematics(*j, kept, false, false);
  for (size_t c = 0; c < changes.size(); ++c) {
    SCOPED_TRACE(c);
    changes[c]();
    CalcRelativeKinematics(*j, kept, false, false);
    TJointMotion fresh;
    SizeJointMotion(*j, fresh);
    fresh.SLocalCoordArray = q.data();
    fresh.SLocalVelocArray = qd.data();
    AttachJointMotion(*j, fresh);
    CalcRelativeKinematics(*j, fresh, false, false);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(fresh.A12.m[i], kept.A12.m[i]) << i;
    EXPECT_EQ(V(fresh.r12), V(kept.r12));
    EXPECT_EQ(V(fresh.v12), V(kept.v12));
    EXPECT_EQ(V(fresh.om12), V(kept.om12));
    Vec re;
    Mat ae;
    EigenChain(g, q, 0, true, re, ae);
    EXPECT_LT((V(kept.r12) - re).norm(), 1e-12);
    EXPECT_LT((M(kept.A12) - ae).norm(), 1e-12);
  }
}

TEST_F(JointKinematicsTest, HingeAtAnOffsetEveryEvaluation) {
  // constant translations ahead of one turning coordinate, the chain of a
  // pendulum's link: every later evaluation gives bit for bit what the first
  // gives (the sign of a zero included), and the hinge composed by Eigen
  struct TCase {
    const char* Name;
    std::vector<TVector3> Offsets;
    TVector3 Axis;
  };
  const std::vector<TCase> cases = {
      {"alone about z", {}, {0, 0, 1}},
      {"offset about z", {{0.4, 0, 0}}, {0, 0, 1}},
      {"two offsets about -y", {{-0.0, 0.3, 0}, {0.1, -0.2, 0.5}}, {0, -2, 0}},
      {"zero offset about x", {{0, 0, 0}, {0.2, 0, -0.0}}, {1, 0, 0}},
      {"offset about a skew axis", {{0.3, -0.1, 0.2}}, {1, 1, 0}},
  };
  auto bits = [](double x) {
    uint64_t u = 0;
    std::memcpy(&u, &x, sizeof u);
    return u;
  };
  auto same = [&](const TVector3& a, const TVector3& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TJoint* j = NewJoint(jkComm);
    auto* g = j->GeneralData();
    for (const TVector3& o : c.Offsets) {
      TET* et = g->AppendET(etTC);
      et->TC()->NumVector = o;
    }
    Add(g, etRV, c.Axis);
    ASSERT_EQ(j->NDOF(), 1);
    const std::vector<double> q{0.9}, qd{-1.7}, qdd{0.6};
    TJointMotion m;
    SizeJointMotion(*j, m);
    m.SLocalCoordArray = q.data();
    m.SLocalVelocArray = qd.data();
    m.SLocalAccArray = qdd.data();
    AttachJointMotion(*j, m);
    CalcRelativeKinematics(*j, m, false, true);
    const TJointMotion first = [&] {
      TJointMotion f;
      f.r12 = m.r12, f.A12 = m.A12, f.A12Axis = m.A12Axis, f.v12 = m.v12, f.om12 = m.om12, f.w12 = m.w12;
      f.e12 = m.e12, f.FJointPoint = m.FJointPoint, f.SLocalJointMatrix = m.SLocalJointMatrix;
      return f;
    }();
    for (int32_t pass = 0; pass < 2; ++pass) {
      // the outputs spoilt between the passes: each pass writes them all
      m.SLocalJointMatrix.assign(2, TVector3{7.0, 7.0, 7.0});
      m.FJointPoint = {7.0, 7.0, 7.0};
      CalcRelativeKinematics(*j, m, false, true);
      for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(bits(m.A12.m[i]), bits(first.A12.m[i])) << i;
      EXPECT_EQ(m.A12Axis, first.A12Axis);
      EXPECT_TRUE(same(m.r12, first.r12));
      EXPECT_TRUE(same(m.v12, first.v12));
      EXPECT_TRUE(same(m.om12, first.om12));
      EXPECT_TRUE(same(m.w12, first.w12));
      EXPECT_TRUE(same(m.e12, first.e12));
      EXPECT_TRUE(same(m.FJointPoint, first.FJointPoint));
      ASSERT_EQ(m.SLocalJointMatrix.size(), 2u);
      EXPECT_TRUE(same(m.SLocalJointMatrix[0], first.SLocalJointMatrix[0]));
      EXPECT_TRUE(same(m.SLocalJointMatrix[1], first.SLocalJointMatrix[1]));
    }
    // the hinge itself
    Vec offset = Vec::Zero();
    for (const TVector3& o : c.Offsets) offset += V(o);
    const Vec e = V(c.Axis).normalized();
    EXPECT_LT((V(m.r12) - offset).norm(), 1e-15);
    EXPECT_LT((V(m.FJointPoint) - offset).norm(), 1e-15);
    EXPECT_LT((M(m.A12) - Eigen::AngleAxisd(q[0], e).toRotationMatrix()).norm(), 1e-15);
    EXPECT_LT((V(m.om12) - qd[0] * e).norm(), 1e-15);
    EXPECT_LT((V(m.e12) - qdd[0] * e).norm(), 1e-15);
    EXPECT_EQ(V(m.v12), Vec::Zero());
    EXPECT_EQ(V(m.w12), Vec::Zero());
    EXPECT_EQ(V(m.SLocalJointMatrix[0]), Vec::Zero());
    EXPECT_LT((V(m.SLocalJointMatrix[1]) - e).norm(), 1e-15);
  }
}

TEST_F(JointKinematicsTest, HingeShortRoadFollowsTheModelBetweenEvaluations) {
  // a hinge at an offset evaluated once (its short road taken from then on), then changed
  // into a chain that is no such hinge and back: every evaluation gives bit for bit what a
  // motion set up afresh gives (a switched-off offset, a slide or a second coordinate must
  // leave the short road)
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  TET* offset = g->AppendET(etTC);
  offset->TC()->NumVector = {0.4, -0.1, 0.2};
  TET* turn = Add(g, etRV, {0, 0, 1});
  const std::vector<double> q{0.9, 0.3}, qd{-1.7, 0.4}, qdd{0.6, -0.2};
  auto attach = [&](TJointMotion& m) {
    SizeJointMotion(*j, m);
    m.SLocalCoordArray = q.data();
    m.SLocalVelocArray = qd.data();
    m.SLocalAccArray = qdd.data();
    AttachJointMotion(*j, m);
  };
  auto bits = [](double x) {
    uint64_t u = 0;
    std::memcpy(&u, &x, sizeof u);
    return u;
  };
  auto same = [&](const TVector3& a, const TVector3& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
  };
  TJointMotion kept;
  attach(kept);
  CalcRelativeKinematics(*j, kept, false, true, true);
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"unchanged", [] {}},
      {"another axis", [&] { turn->SetAxis({1, 0, 0}); }},
      {"offset switched off", [&] { offset->SetEnabled(false); }},
      {"offset switched on", [&] { offset->SetEnabled(true); }},
      {"a slide", [&] { turn->SetETType(etTV); turn->SetAxis({0, 1, 0}); }},
      {"a hinge again", [&] { turn->SetETType(etRV); turn->SetAxis({0, 0, -1}); }},
      {"a second coordinate", [&] { Add(g, etTV, {0, 0, 1}); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    CalcRelativeKinematics(*j, kept, false, true, true);
    TJointMotion fresh;
    attach(fresh);
    CalcRelativeKinematics(*j, fresh, false, true, true);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(bits(kept.A12.m[i]), bits(fresh.A12.m[i])) << i;
    EXPECT_TRUE(same(kept.r12, fresh.r12));
    EXPECT_TRUE(same(kept.v12, fresh.v12));
    EXPECT_TRUE(same(kept.om12, fresh.om12));
    EXPECT_TRUE(same(kept.w12, fresh.w12));
    EXPECT_TRUE(same(kept.e12, fresh.e12));
    EXPECT_TRUE(same(kept.FJointPoint, fresh.FJointPoint));
    ASSERT_EQ(kept.SLocalJointMatrix.size(), fresh.SLocalJointMatrix.size());
    for (size_t k = 0; k < kept.SLocalJointMatrix.size(); ++k)
      EXPECT_TRUE(same(kept.SLocalJointMatrix[k], fresh.SLocalJointMatrix[k])) << k;
    // and the chain Eigen composes
    Vec re;
    Mat ae;
    EigenChain(g, q, 0, true, re, ae);
    EXPECT_LT((V(kept.r12) - re).norm(), 1e-12);
    EXPECT_LT((M(kept.A12) - ae).norm(), 1e-12);
  }
}

TEST_F(JointKinematicsTest, PositionChainOfAReversedJoint) {
  // reversed: the variable coordinates are negated, time-given values are not
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  Add(g, etTC, {1, 0, 0});
  Add(g, etRV, {0, 0, 1}, 30);
  AddTime(g, etTT, {1, 0, 0}, "0.3*t*t*t+2");
  j->direction = -1;
  j->CalcRelativePosition(false, false);
  Vec re;
  Mat ae;
  // the time function at t = 0 is 2
  g->ETList[2]->Time()->TimeFunction->sExpression = "2";
  EigenChain(g, {-30 * kPi / 180}, 0, true, re, ae);
  EXPECT_LT((V(j->r12) - re).norm(), 1e-12);
  EXPECT_LT((M(j->A12) - ae).norm(), 1e-12);
}

// ---- the fictitious joint ----

TEST_F(JointKinematicsTest, EulerParameterJointAlongAGreatCircle) {
  TJoint* j = NewJoint(jkFict);
  auto* d = static_cast<TFictJoint*>(j->JointData.get());
  for (int32_t k = 1; k <= 3; ++k) {
    d->SetPointExpression(1, k, FloatToStrShort(0.2 * k));
    d->SetPointExpression(2, k, FloatToStrShort(0.5 - 0.3 * k));
  }
  j->Refresh();
  // the Euler parameters move on a great circle of unit quaternions
  const Eigen::Vector4d e0 = Eigen::Vector4d(0.8, 0.2, -0.4, 0.4).normalized();
  Eigen::Vector4d u(0.1, 0.7, 0.3, -0.2);
  u -= u.dot(e0) * e0;
  const double speed = 1.3;
  u = u.normalized();
  const Eigen::Vector3d x(0.1, -0.3, 0.2), xd(0.5, 0.2, -0.6), xdd(0.3, -0.1, 0.05);
  auto state = [&](double h, std::vector<double>& q) {
    const Eigen::Vector4d e = std::cos(speed * h) * e0 + std::sin(speed * h) * u;
    const Vec p = x + xd * h + xdd * h * h / 2;
    q = {p.x(), p.y(), p.z(), e(0), e(1), e(2), e(3)};
  };
  std::vector<double> q, qd, qdd;
  state(0, q);
  qd = {xd.x(), xd.y(), xd.z()};
  qdd = {xdd.x(), xdd.y(), xdd.z()};
  for (int i = 0; i < 4; ++i) {
    qd.push_back(speed * u(i));
    qdd.push_back(-speed * speed * e0(i));
  }
  // the orientation is the quaternion's rotation
  Vec r;
  Mat a;
  Kin(j, q, 0, r, a);
  const Eigen::Quaterniond quat(e0(0), e0(1), e0(2), e0(3));
  EXPECT_LT((a - quat.toRotationMatrix()).norm(), 1e-12);
  EXPECT_LT((r - (Vec(0.2, 0.4, 0.6) + x - a * Vec(0.2, -0.1, -0.4))).norm(), 1e-12);
  // velocities and accelerations against differences along the path
  time = 0;
  SizeJointMotion(*j, motion);
  motion.SLocalCoordArray = q.data();
  motion.SLocalVelocArray = qd.data();
  motion.SLocalAccArray = qdd.data();
  AttachJointMotion(*j, motion);
    CalcRelativeKinematics(*j, motion, false, true);
  const Vec v = V(motion.v12), om = V(motion.om12), w = V(motion.w12), eps = V(motion.e12);
  // the velocity is the sum of the partials times the rates
  Vec vs = Vec::Zero(), oms = Vec::Zero();
  for (size_t k = 0; k < 7; ++k) {
    vs += V(motion.SLocalJointMatrix[2 * k]) * qd[k];
    oms += V(motion.SLocalJointMatrix[2 * k + 1]) * qd[k];
  }
  auto at = [&](double h, Vec& rr, Mat& aa) {
    std::vector<double> s;
    state(h, s);
    Kin(j, s, 0, rr, aa);
  };
  const double h = 1e-4;
  Vec rp, rm, r0;
  Mat ap, am, a0;
  at(h, rp, ap);
  at(-h, rm, am);
  at(0, r0, a0);
  EXPECT_LT((v - (rp - rm) / (2 * h)).norm(), 1e-7);
  EXPECT_LT((vs - v).norm(), 1e-12);
  EXPECT_LT((oms - om).norm(), 1e-12);
  EXPECT_LT((w - (rp - 2 * r0 + rm) / (h * h)).norm(), 1e-4);
  EXPECT_LT((om - Axial((ap - am) / (2 * h) * a0.transpose())).norm(), 1e-7);
  auto omega = [&](double s) {
    Vec r1, r2;
    Mat a1, a2, a3;
    at(s + 1e-5, r1, a1);
    at(s - 1e-5, r2, a2);
    at(s, r1, a3);
    return Axial((a1 - a2) / 2e-5 * a3.transpose());
  };
  EXPECT_LT((eps - (omega(1e-3) - omega(-1e-3)) / 2e-3).norm(), 1e-4);
}

TEST_F(JointKinematicsTest, FictitiousPositionFromAxisAndAngle) {
  TJoint* j = NewJoint(jkFict);
  auto* d = static_cast<TFictJoint*>(j->JointData.get());
  d->SetPointExpression(1, 1, "1");
  d->SetPointExpression(2, 2, "1");
  j->Refresh();
  d->SimEVector = {0, 0, 1};
  d->angle = 90;
  d->Coordinates = {0.5, 7, 0};
  d->TranslationsEnabled[1] = false;
  j->CalcRelativePosition(false, false);
  // ro1 + t - A ro2 with the disabled y translation left out
  EXPECT_LT((V(j->r12) - Vec(2.5, 0, 0)).norm(), 1e-15);
  j->CalcRelativePosition(true, false);
  EXPECT_LT((V(j->r12) - Vec(1, -1, 0)).norm(), 1e-15);
}

// ---- a Cardan joint between two shafts at an angle ----

TEST_F(JointKinematicsTest, CardanJointVelocityRatio) {
  // shaft 1 turns by t1 about x; shaft 2 about a2 = (cos b, sin b, 0) by t2.
  // The joint between them: the yoke pin of shaft 1 (z), then the cross pin (y).
  const double beta = 0.5;
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  Add(g, etRV, {0, 0, 1});
  Add(g, etRV, {0, 1, 0});
  ASSERT_TRUE(j->IsCardanJoint());
  const Vec a2(std::cos(beta), std::sin(beta), 0);
  for (double t1 = -2.9; t1 < 3.2; t1 += 0.45) {
    // the closed loop: Rx(t1) Rz(a) Ry(c) = Rz(b) Rx(t2), so tan t2 = tan t1 cos b
    const double t2 = std::atan2(std::sin(t1) * std::cos(beta), std::cos(t1));
    const Mat m = Eigen::AngleAxisd(-t1, Vec::UnitX()).toRotationMatrix() *
                  Eigen::AngleAxisd(beta, Vec::UnitZ()).toRotationMatrix() *
                  Eigen::AngleAxisd(t2, Vec::UnitX()).toRotationMatrix();
    ASSERT_NEAR(m(2, 1), 0, 1e-12);
    const std::vector<double> q{std::atan2(-m(0, 1), m(1, 1)), std::atan2(-m(2, 0), m(2, 2))};
    Vec r;
    Mat a;
    SizeJointMotion(*j, motion);
    Kin(j, q, 0, r, a);
    ASSERT_LT((Eigen::AngleAxisd(t1, Vec::UnitX()).toRotationMatrix() * a - Eigen::AngleAxisd(beta, Vec::UnitZ()).toRotationMatrix() * Eigen::AngleAxisd(t2, Vec::UnitX()).toRotationMatrix()).norm(), 1e-12);
    // angular velocities: w1 x + Rx(t1) (da p1 + dc p2) = w2 a2, with w1 = 1
    const Mat r1 = Eigen::AngleAxisd(t1, Vec::UnitX()).toRotationMatrix();
    Mat s;
    s.col(0) = r1 * V(motion.SLocalJointMatrix[1]);
    s.col(1) = r1 * V(motion.SLocalJointMatrix[3]);
    s.col(2) = -a2;
    const Vec rates = s.colPivHouseholderQr().solve(-Vec::UnitX());
    const double ratio = rates(2);
    const double expected = std::cos(beta) / (1 - std::pow(std::sin(beta) * std::sin(t1), 2));
    EXPECT_NEAR(ratio, expected, 1e-10) << "t1 = " << t1;
  }
}

// ---- joint forces ----

TEST_F(JointKinematicsTest, JointForcesFromTheCoordinateLaws) {
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  Add(g, etTC, {0, 0, 1});
  TET* tv = Add(g, etTV, {1, 0, 0});
  TET* rv = Add(g, etRV, {0, 0, 1});
  tv->Var()->jointForce->SetForceType(sftLinear);
  rv->Var()->jointForce->SetForceType(sftLinear);
  ASSERT_EQ(j->JointForceCount(), 2);
  std::vector<double> q{0.5, 0.2};
  motion.SLocalCoordArray = q.data();
  AttachJointMotion(*j, motion);
    CalcRelativeKinematics(*j, motion, false, false);
  ASSERT_TRUE(motion.SingleJointForceList);
  ASSERT_EQ(motion.SingleJointForceList->size(), 2u);
  motion.ForceCells[tv->Var()].ForceValue = 3;
  motion.ForceCells[rv->Var()].ForceValue = 2;
  ComputeJointForces(motion);
  // F = -3 x at (0, 0, 1); the moment of F about the origin plus -2 z
  EXPECT_LT((V(motion.jointForce) - Vec(-3, 0, 0)).norm(), 1e-15);
  EXPECT_LT((V(motion.jointMoment) - Vec(0, -3, -2)).norm(), 1e-15);
  // the list is built once
  const auto* list = motion.SingleJointForceList.get();
  AttachJointMotion(*j, motion);
    CalcRelativeKinematics(*j, motion, false, false);
  EXPECT_EQ(motion.SingleJointForceList.get(), list);
}

// ---- partial chains ----

TEST_F(JointKinematicsTest, PartialChains) {
  TJoint* j = NewJoint(jkComm);
  auto* g = j->GeneralData();
  Add(g, etTC, {1, 0, 0});
  Add(g, etRC, {0, 0, 1}, 90);
  Add(g, etRV, {1, 0, 0}, 30);
  Add(g, etTV, {0, 0, 1}, 2);
  Add(g, etTC, {0, 1, 0});
  TVector3 p;
  TMatrix3 o;
  j->GetETPosition(1, p, o);
  EXPECT_LT((V(p) - Vec(1, 0, 0)).norm(), 1e-15);
  EXPECT_LT((M(o) - Eigen::AngleAxisd(kPi / 2, Vec::UnitZ()).toRotationMatrix()).norm(), 1e-15);
  // the flags are restored and the full chain computed again
  EXPECT_TRUE(g->ETList[3]->GetEnabled());
  Vec re;
  Mat ae;
  EigenChain(g, {30 * kPi / 180, 2}, 0, true, re, ae);
  EXPECT_LT((V(j->r12) - re).norm(), 1e-14);
  EXPECT_LT((M(j->CalcA12PartialMatrix()) - Eigen::AngleAxisd(kPi / 2, Vec::UnitZ()).toRotationMatrix()).norm(),
            1e-15);
  // the axis of the translation coordinate and the point after it
  TVector3 axis, point;
  TMatrix3 frame;
  ASSERT_TRUE(j->CalcCoordinateVectorPoint(1, axis, frame, point));
  const Mat partial = Eigen::AngleAxisd(kPi / 2, Vec::UnitZ()).toRotationMatrix() *
                      Eigen::AngleAxisd(kPi / 6, Vec::UnitX()).toRotationMatrix();
  EXPECT_LT((V(axis) - partial * Vec::UnitZ()).norm(), 1e-14);
  EXPECT_LT((V(point) - (Vec(1, 0, 0) + partial * Vec(0, 0, 2))).norm(), 1e-14);
  EXPECT_LT((M(frame).col(2) - partial * Vec::UnitZ()).norm(), 1e-14);
  EXPECT_FALSE(j->CalcCoordinateVectorPoint(2, axis, frame, point));
}

}  // namespace
}  // namespace qw
