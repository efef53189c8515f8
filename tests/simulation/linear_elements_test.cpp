// Run-time linear force element, coil spring and bushing: their loads on
// two bodies set in a given state, and the Jacobian blocks they hand over
// checked against central finite differences of those loads (position
// blocks with Alpha2 = 1, velocity blocks with Alpha = 1).
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "foundation/contours/contour.h"
#include "model/bodies/body.h"
#include "model/forces/linear_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/sfrc_data.h"
#include "model/symbolic_position.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/linear_elements.h"
#include "simulation/run_state.h"
#include "tests/model/edit_test_util.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using Vec6 = Eigen::Matrix<double, 6, 1>;
using Mat6 = Eigen::Matrix<double, 6, 6>;

Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
TVector3 Q(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }
Eigen::Matrix3d E(const TMatrix3& m) {
  Eigen::Matrix3d r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i - 1, j - 1) = m(i, j);
  return r;
}
TMatrix3 Q(const Eigen::Matrix3d& m) {
  TMatrix3 r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = m(i - 1, j - 1);
  return r;
}
Eigen::Matrix3d Rot(const Eigen::Vector3d& w) {
  const double a = w.norm();
  return a == 0 ? Eigen::Matrix3d::Identity() : Eigen::AngleAxisd(a, w / a).toRotationMatrix();
}
Mat6 E(const TJacobiBlock& j) {
  Mat6 r;
  for (int a = 1; a <= 2; ++a)
    for (int b = 1; b <= 2; ++b) r.block<3, 3>(3 * (a - 1), 3 * (b - 1)) = E(j(a, b));
  return r;
}

// a run-time body whose state the test sets: origin, rotation (body to
// inertial), velocity of the origin and angular velocity (inertial axes)
class TStateBody : public TSimCustomBody {
 public:
  TStateBody() : TSimCustomBody(nullptr) {}
  Eigen::Vector3d r{0, 0, 0}, v{0, 0, 0}, w{0, 0, 0};
  Eigen::Matrix3d A = Eigen::Matrix3d::Identity();
  void Apply() {
    fRi0 = Q(r);
    fAi0 = Q(Eigen::Matrix3d(A.transpose()));
    fVi0 = Q(v);
    fOmi0 = Q(w);
  }
  // force and moment about the inertial origin, inertial axes
  Vec6 Load() const {
    Vec6 q;
    const Eigen::Vector3d f = E(applForce);
    q << f, r.cross(f) + A * E(applMoment);
    return q;
  }
};

class LinearElements : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    model = std::make_unique<TQWMBSObject>(nullptr);
    a = &test::AddBody(*model, "A");
    b = &test::AddBody(*model, "B");
    b1.bodyIndex = 1;
    b2.bodyIndex = 2;
    b1.r = {0.3, -0.2, 0.1};
    b1.A = Rot({0.2, -0.4, 0.3});
    b2.r = {0.9, 0.4, -0.3};
    b2.A = Rot({-0.5, 0.1, 0.7});
    b1.Apply();
    b2.Apply();
    RunOfThread().Settings.Integration.Jacobian = true;
  }
  void TearDown() override {
    ResetLawContext();
    OwnRunData().State.Alpha = OwnRunData().State.Alpha2 = 0;
    model.reset();
    SimTest::TearDown();
  }
  void Bind(TSimAppliedForce& f) {
    f.SimBody1 = &b1;
    f.SimBody2 = &b2;
    f.ibody1 = 1;
    f.ibody2 = 2;
    f.isubs1 = f.isubs2 = 1;
    f.fEnabled = true;
  }
  // the load on both bodies for the present state
  Eigen::Matrix<double, 12, 1> Loads(TSimAppliedForce& f) {
    b1.Apply();
    b2.Apply();
    b1.ClearAppliedForces();
    b2.ClearAppliedForces();
    const bool jacobian = RunOfThread().Settings.Integration.Jacobian;
    RunOfThread().Settings.Integration.Jacobian = false;
    f.Compute(OwnRunData());
    RunOfThread().Settings.Integration.Jacobian = jacobian;
    Eigen::Matrix<double, 12, 1> q;
    q << b1.Load(), b2.Load();
    return q;
  }
  // -d(loads)/d(twists of both bodies about the origin), central differences;
  // velocities: the twist of the velocity state instead of the position
  Eigen::Matrix<double, 12, 12> Differences(TSimAppliedForce& f, bool velocity, double h) {
    Eigen::Matrix<double, 12, 12> J;
    for (int k = 0; k < 12; ++k) {
      TStateBody& body = k < 6 ? b1 : b2;
      const TState saved{body.r, body.v, body.w, body.A};
      Eigen::Matrix<double, 12, 1> q[2];
      for (int s = 0; s < 2; ++s) {
        const double step = s == 0 ? h : -h;
        Eigen::Vector3d dr = Eigen::Vector3d::Zero(), dw = Eigen::Vector3d::Zero();
        (k % 6 < 3 ? dr : dw)(k % 3) = step;
        if (velocity) {
          body.v = saved.v + dr + dw.cross(saved.r);
          body.w = saved.w + dw;
        } else {
          body.r = Rot(dw) * saved.r + dr;
          body.A = Rot(dw) * saved.A;
        }
        q[s] = Loads(f);
        Restore(body, saved);
      }
      J.col(k) = -(q[0] - q[1]) / (2 * h);
    }
    Loads(f);
    return J;
  }
  struct TState {
    Eigen::Vector3d r, v, w;
    Eigen::Matrix3d A;
  };
  static void Restore(TStateBody& body, const TState& s) { body.r = s.r, body.v = s.v, body.w = s.w, body.A = s.A; }
  // the blocks the element handed over, as one 12 x 12 matrix
  Eigen::Matrix<double, 12, 12> Handed(TSimAppliedForce& f, double alpha, double alpha2) {
    OwnRunData().State.Alpha = alpha;
    OwnRunData().State.Alpha2 = alpha2;
    b1.Apply();
    b2.Apply();
    b1.JArray.clear(), b1.JIndexArray.clear(), b1.JSubsArray.clear(), b1.JArrayCount = 0;
    b2.JArray.clear(), b2.JIndexArray.clear(), b2.JSubsArray.clear(), b2.JArrayCount = 0;
    f.Compute(OwnRunData());
    Eigen::Matrix<double, 12, 12> J = Eigen::Matrix<double, 12, 12>::Zero();
    for (TStateBody* body : {&b1, &b2})
      for (int32_t i = 0; i < body->JArrayCount; ++i) {
        const int row = body == &b1 ? 0 : 6;
        const int col = body->JIndexArray[static_cast<size_t>(i)] == 1 ? 0 : 6;
        J.block<6, 6>(row, col) += E(body->JArray[static_cast<size_t>(i)]);
      }
    return J;
  }
  // the position blocks at rest (no velocity, so no damping load that the
  // blocks leave out), then the velocity blocks; forcesOnly: the forces'
  // dependence on body 2 (a preload turns with body 1's frame and its lever
  // moves with body 2: the blocks leave that geometric stiffness out)
  void ExpectJacobian(TSimAppliedForce& f, double scale, const std::string& what, bool forcesOnly = false) {
    const TState v1{b1.r, b1.v, b1.w, b1.A}, v2{b2.r, b2.v, b2.w, b2.A};
    for (bool velocity : {false, true}) {
      if (!velocity) b1.v = b1.w = b2.v = b2.w = Eigen::Vector3d::Zero();
      const Eigen::Matrix<double, 12, 12> fd = Differences(f, velocity, 1e-6);
      const Eigen::Matrix<double, 12, 12> j = velocity ? Handed(f, 1, 0) : Handed(f, 0, 1);
      Eigen::Matrix<double, 12, 12> diff = fd - j;
      if (forcesOnly) diff.block<3, 12>(3, 0).setZero(), diff.block<3, 12>(9, 0).setZero(), diff.block<12, 6>(0, 0).setZero();
      EXPECT_LT(diff.cwiseAbs().maxCoeff(), 1e-6 * scale)
          << what << (velocity ? " velocity" : " position") << "\nFD\n" << fd << "\nhanded\n" << j;
      Restore(b1, v1);
      Restore(b2, v2);
    }
  }
  TSpecialFrc& Special(TSpecialForceType kind) {
    TSpecialFrc& f = test::AddLink<TSpecialFrc>(*model, model->SFrcList, "S", a, b);
    f.SetElementType(SpecialForceKindIndex(kind));
    return f;
  }
  // the point of body 1 (body frame) that lies at the inertial point g, and the same for body 2
  TVector3 OnBody(const TStateBody& body, const Eigen::Vector3d& g) { return Q(Eigen::Vector3d(body.A.transpose() * (g - body.r))); }

  std::unique_ptr<TQWMBSObject> model;
  TBody *a = nullptr, *b = nullptr;
  TStateBody b1, b2;
};

// ---------------------------------------------------------------- bushing

TEST_F(LinearElements, BushingLinearLoadsAndJacobian) {
  TSpecialFrc& f = Special(sfrcBushing);
  auto& data = *dynamic_cast<TBushingForce*>(f.SFrcData.get());
  for (int32_t i = 0; i < 6; ++i) {
    data.BushingParameters[static_cast<size_t>(i)] = std::to_string(1000 * (i + 1));
    data.BushingParameters[static_cast<size_t>(i + 6)] = std::to_string(10 * (i + 2));
  }
  TSimBushingFrc s(&f, 0);
  Bind(s);
  s.RefreshExpressions(OwnRunData(), false);
  // both frames at one inertial point, frame 1 turned in body 1
  const Eigen::Vector3d g(0.5, 0.1, 0.2);
  const Eigen::Matrix3d a1p = Rot({0.3, 0.2, -0.1});
  s.A1P = Q(a1p);
  s.LocalPoints = {OnBody(b1, g), OnBody(b2, g)};
  s.A2P = Q(Eigen::Matrix3d(b2.A.transpose() * b1.A * a1p));
  Loads(s);
  EXPECT_NEAR(E(b2.applForce).norm(), 0, 1e-12);
  // moved along x of the bushing frame by 1 mm: the x stiffness pushes back
  b2.r += b1.A * a1p * Eigen::Vector3d(1e-3, 0, 0);
  const Eigen::Vector3d force = Loads(s).segment<3>(6);
  EXPECT_NEAR(force.dot(b1.A * a1p * Eigen::Vector3d::UnitX()), -1.0, 1e-9);
  EXPECT_NEAR((force + b1.Load().head<3>()).norm(), 0, 1e-12);
  b2.r -= b1.A * a1p * Eigen::Vector3d(1e-3, 0, 0);
  b2.v = {0.1, -0.2, 0.05};
  b2.w = {0.3, 0.1, -0.2};
  ExpectJacobian(s, 6000, "linear");
}

TEST_F(LinearElements, BushingPreloadOnly) {
  TSpecialFrc& f = Special(sfrcBushing);
  auto& data = *dynamic_cast<TBushingForce*>(f.SFrcData.get());
  data.F0 = {"10", "-20", "30"};
  data.M0 = {"1", "2", "3"};
  TSimBushingFrc s(&f, 0);
  Bind(s);
  s.RefreshExpressions(OwnRunData(), false);
  // at the global origin the preload adds no stiffness to body 2
  s.LocalPoints = {OnBody(b1, {0, 0, 0}), OnBody(b2, {0, 0, 0})};
  s.A2P = Q(Eigen::Matrix3d(b2.A.transpose() * b1.A));
  const Eigen::Matrix<double, 12, 1> q = Loads(s);
  // the preload on body 2 in body 1's frame, the preload moment -M0 on body 1
  const Eigen::Vector3d f2 = b1.A * Eigen::Vector3d(10, -20, 30);
  EXPECT_NEAR((q.segment<3>(6) - f2).norm(), 0, 1e-8);
  EXPECT_NEAR((q.segment<3>(3) - b1.A * Eigen::Vector3d(-1, -2, -3)).norm(), 0, 1e-8);
  EXPECT_NEAR((q.head<3>() + q.segment<3>(6)).norm(), 0, 1e-12);
  ExpectJacobian(s, 1e7, "preload", true);
  // switched off: nothing computed, nothing applied again
  s.fEnabled = false;
  Loads(s);
  b2.ClearAppliedForces();
  s.AddForceWithoutComputing(OwnRunData());
  EXPECT_EQ(E(b2.applForce).norm(), 0);
}

TEST_F(LinearElements, BushingCurvesAndGeneralLaws) {
  for (int32_t kind : {btPoints, btGeneral}) {
    TSpecialFrc& f = Special(sfrcBushing);
    auto& data = *dynamic_cast<TBushingForce*>(f.SFrcData.get());
    data.SetBushingType(static_cast<TBushingType>(kind));
    if (kind == btPoints) data.StiffnessCurves[4]->Clear();  // y rotation: damping only
    for (size_t k = 0; k < 6; ++k) {
      TScalarForce& holder = *data.GeneralForces[k];
      holder.SetForceType(sftLinear);
      auto& law = *dynamic_cast<TBFrcLinear*>(holder.Force.get());
      law.cStiff = std::to_string(2000 * (k + 1));
      law.cDiss = std::to_string(3 * (k + 1));
    }
    TSimBushingFrc s(&f, 0);
    Bind(s);
    s.RefreshExpressions(OwnRunData(), false);
    const Eigen::Vector3d g(0.5, 0.1, 0.2);
    s.LocalPoints = {OnBody(b1, g), OnBody(b2, g)};
    s.A2P = Q(Eigen::Matrix3d(b2.A.transpose() * b1.A));
    b2.v = {0.1, -0.2, 0.05};
    b2.w = {0.3, 0.1, -0.2};
    Handed(s, 0, 1);
    if (kind == btPoints) {
      // the default curves have the slopes of the default stiffnesses
      EXPECT_NEAR(s.BushingStiffness[0], 1e7, 1e-3);
      EXPECT_NEAR(s.BushingStiffness[3], 1e5, 1e-6);
      EXPECT_EQ(s.BushingStiffness[4], 0.0);
    } else {
      EXPECT_NEAR(s.BushingStiffness[2], 6000, 1e-9);
      EXPECT_NEAR(s.BushingDamping[5], 18, 1e-12);
    }
    ExpectJacobian(s, kind == btPoints ? 1e7 : 12000, kind == btPoints ? "curves" : "general");
  }
}

// ---------------------------------------------------------------- linear force element

TEST_F(LinearElements, LinearElementLoadsAndJacobian) {
  TLFrc& l = test::AddLink<TLFrc>(*model, model->LFrcList, "L", a, b);
  // a stiffness with couplings between translation and rotation, and a damping
  for (int32_t i = 0; i < 6; ++i) {
    l.ElementMatrix[static_cast<size_t>(i)][static_cast<size_t>(i)] = std::to_string(1000 * (i + 1));
    l.DissMatrix[static_cast<size_t>(i)][static_cast<size_t>(i)] = std::to_string(5 * (i + 1));
  }
  l.ElementMatrix[0][4] = l.ElementMatrix[4][0] = "300";
  l.ElementMatrix[1][3] = l.ElementMatrix[3][1] = "-200";
  l.SetAngle(1, 1, 20);
  l.SetAxis(1, 1, 3);
  l.SetAttachmentPoint21(1, "0.1");
  l.SetAttachmentPoint21(2, "0.2");
  TSimLFrc s(&l);
  Bind(s);
  s.RefreshExpressions(OwnRunData(), false);
  EXPECT_TRUE(s.A1Presented);
  // body 2's point and frame at the rest place that body 1 prescribes
  const Eigen::Vector3d rest = b1.r + b1.A * E(s.Position12);
  l.Orientation[1] = Q(Eigen::Matrix3d(b2.A.transpose() * b1.A * E(l.Orientation[0])));
  s.RefreshExpressions(OwnRunData(), false);
  s.LocalPoints[1] = OnBody(b2, rest);
  EXPECT_NEAR(Loads(s).norm(), 0, 1e-9);
  // displaced: the restoring force (x, y in body 1's frame: the frame is turned about z)
  b2.r += b1.A * Eigen::Vector3d(1e-3, 0, 0);
  const Eigen::Vector3d f2 = b1.A.transpose() * Loads(s).segment<3>(6);
  const Eigen::Matrix3d o = E(l.Orientation[0]);
  const Eigen::Matrix3d crr = o * Eigen::Vector3d(1000, 2000, 3000).asDiagonal() * o.transpose();
  EXPECT_NEAR((f2 + crr.col(0) * 1e-3).norm(), 0, 1e-9);
  b2.r -= b1.A * Eigen::Vector3d(1e-3, 0, 0);
  b1.v = {0.05, 0.1, 0.0};
  b1.w = {0.0, -0.1, 0.2};
  b2.v = {0.1, -0.2, 0.05};
  b2.w = {0.3, 0.1, -0.2};
  ExpectJacobian(s, 6000, "lfrc");
}

// the geometry taken from the present state: body 2's point and end frame
// put where the element is unloaded, kept by the run element (the model's
// texts and frames stay as they are, also after a refresh); the results then
// hold the load on body 2 in body 1's frame
TEST_F(LinearElements, LinearElementRestGeometryAndResults) {
  TLFrc& l = test::AddLink<TLFrc>(*model, model->LFrcList, "L", a, b);
  for (int32_t i = 0; i < 6; ++i) l.ElementMatrix[static_cast<size_t>(i)][static_cast<size_t>(i)] = std::to_string(1000 * (i + 1));
  l.ElementMatrix[1][5] = l.ElementMatrix[5][1] = "150";
  l.SetAngle(1, 1, 35);
  l.SetAxis(1, 1, 1);
  l.SetAttachmentPoint21(1, "0.1");
  l.SetAttachmentPoint21(3, "-0.3");
  l.AutoDetection2 = true;
  TSimLFrc s(&l);
  Bind(s);
  s.RefreshExpressions(OwnRunData(), false);
  ASSERT_TRUE(s.AutoDetection);
  const TMatrix3 frame2 = l.Orientation[1];
  std::string point2[3];
  for (int j = 1; j <= 3; ++j) point2[j - 1] = l.GetPointExpression(2, j);
  s.ComputeAutoDetection(OwnRunData());
  s.RefreshExpressions(OwnRunData(), false);
  // the rest place of point 2 and the end frame, from the bodies' state
  const Eigen::Vector3d rest = b1.r + b1.A * E(s.Position12);
  const Eigen::Vector3d q = b2.A.transpose() * (rest - b2.r);
  EXPECT_LT((E(s.LocalPoints[1]) - q).norm(), 1e-12);
  const Eigen::Matrix3d o2 = b2.A.transpose() * b1.A * E(l.Orientation[0]);
  EXPECT_LT((E(s.EndFrame2) - o2).norm(), 1e-12);
  EXPECT_NEAR(Loads(s).norm(), 0, 1e-9);  // unloaded there
  // the model element as it was
  EXPECT_EQ(std::memcmp(&l.Orientation[1], &frame2, sizeof frame2), 0);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(l.GetPointExpression(2, j), point2[j - 1]) << j;

  // displaced and turned: six results per step, single precision
  b2.r += Eigen::Vector3d(2e-3, -1e-3, 5e-4);
  b2.A = Rot({0.01, -0.02, 0.015}) * b2.A;
  const Eigen::Matrix<double, 12, 1> load = Loads(s);
  ASSERT_EQ(l.fNResults, 6);
  s.ComputeResults();
  s.ComputeResults();
  ASSERT_EQ(s.Results.size(), 6u);
  const Eigen::Vector3d f = b1.A.transpose() * E(b2.applForce);
  // the body's moment about its origin less the force's lever from the point
  const Eigen::Vector3d lever2 = b2.A * E(s.LocalPoints[1]);
  const Eigen::Vector3d m = b1.A.transpose() * (b2.A * E(b2.applMoment) - lever2.cross(E(b2.applForce)));
  ASSERT_GT(f.norm(), 1.0);
  ASSERT_GT(m.norm(), 1.0);
  EXPECT_LT((load.segment<3>(6) - b1.A * f).norm(), 1e-12);
  for (size_t k = 0; k < 6; ++k) {
    ASSERT_EQ(s.Results[k].size(), 2u);
    const double expected = k < 3 ? f(static_cast<int>(k)) : m(static_cast<int>(k) - 3);
    EXPECT_EQ(s.Results[k].back(), static_cast<double>(static_cast<float>(expected))) << k;
  }
  // without stored results nothing is appended
  // the model element keeps no history of the run
  for (const auto& h : l.GetResults()) EXPECT_TRUE(h.empty());
  l.SetNResults(0);
  s.ComputeResults();
  EXPECT_EQ(s.Results[0].size(), 2u);
}

// the spring's body-2 point at its rest place, kept by the run element (the
// spring and its special force keep their texts, also after a refresh)
TEST_F(LinearElements, SpringRestPointFromTheState) {
  TSpecialFrc& f = Special(sfrcSpring);
  auto& spring = *dynamic_cast<TSpringFrc*>(f.SFrcData.get());
  spring.AutoDetection2 = true;
  TSimSpring s(&f);
  Bind(s);
  s.RefreshExpressions(OwnRunData(), false);
  ASSERT_TRUE(s.AutoDetection);
  std::string springPoint[3], forcePoint[3];
  for (int j = 1; j <= 3; ++j) {
    springPoint[j - 1] = spring.GetPointExpression(2, j);
    forcePoint[j - 1] = f.GetPointExpression(2, j);
  }
  s.ComputeAutoDetection(OwnRunData());
  s.RefreshExpressions(OwnRunData(), false);
  const Eigen::Vector3d q = b2.A.transpose() * (b1.r + b1.A * E(s.Position12) - b2.r);
  EXPECT_LT((E(s.LocalPoints[1]) - q).norm(), 1e-12);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(spring.GetPointExpression(2, j), springPoint[j - 1]) << j;
    EXPECT_EQ(f.GetPointExpression(2, j), forcePoint[j - 1]) << j;
  }
}

TEST_F(LinearElements, LinearElementPreloadOnly) {
  TLFrc& l = test::AddLink<TLFrc>(*model, model->LFrcList, "L", a, b);
  l.Force0 = {"1", "2", "3", "", "", ""};
  l.SetAttachmentPoint21(1, "0.1");
  TSimLFrc s(&l);
  Bind(s);
  s.RefreshExpressions(OwnRunData(), false);
  s.LocalPoints[1] = OnBody(b2, b1.r + b1.A * E(s.Position12));
  const Eigen::Matrix<double, 12, 1> q = Loads(s);
  // the constant force in body 1's frame on body 2, and its opposite with the lever on body 1
  EXPECT_NEAR((q.segment<3>(6) - b1.A * Eigen::Vector3d(1, 2, 3)).norm(), 0, 1e-12);
  EXPECT_NEAR((q.head<6>() + q.tail<6>()).norm(), 0, 1e-12);
}

TEST_F(LinearElements, DamperActsOnVelocities) {
  TLFrc& l = test::AddLink<TLFrc>(*model, model->LFrcList, "D", a, b);
  l.SetElementType(1);
  for (int32_t i = 0; i < 6; ++i) l.ElementMatrix[static_cast<size_t>(i)][static_cast<size_t>(i)] = "50";
  TSimLFrc s(&l);
  Bind(s);
  s.RefreshExpressions(OwnRunData(), false);
  s.LocalPoints = {OnBody(b1, {0.5, 0, 0}), OnBody(b2, {0.5, 0, 0})};
  EXPECT_NEAR(Loads(s).norm(), 0, 1e-12);
  b2.v = {0.1, 0, 0};
  const Eigen::Vector3d f2 = Loads(s).segment<3>(6);
  EXPECT_NEAR((f2 - Eigen::Vector3d(-5, 0, 0)).norm(), 0, 1e-12);
  EXPECT_NEAR((E(s.dR_V) - b1.A.transpose() * Eigen::Vector3d(0.1, 0, 0)).norm(), 0, 1e-12);
}

// ---------------------------------------------------------------- coil spring

TEST_F(LinearElements, SpringLoadsAndJacobian) {
  for (int32_t axis : {1, 2, 4}) {
    TSpecialFrc& f = Special(sfrcSpring);
    auto& spring = *dynamic_cast<TSpringFrc*>(f.SFrcData.get());
    spring.SetElementAxis(axis);
    spring.SetHeight("0.4");
    TSimSpring s(&f);
    Bind(s);
    s.RefreshExpressions(OwnRunData(), false);
    // the coil at its installed height; the cyfi sign follows the axis
    EXPECT_NEAR(s.cyfi, 0.5 * 0.4 * spring.SCs * (axis % 2 ? -1 : 1), 1e-9 * spring.SCs);
    const Eigen::Vector3d rest = b1.r + b1.A * E(s.Position12);
    s.LocalPoints[1] = OnBody(b2, rest);
    spring.Orientation[1] = Q(Eigen::Matrix3d(b2.A.transpose() * b1.A));
    EXPECT_NEAR(Loads(s).norm(), 0, 1e-6);
    EXPECT_NEAR(s.SCl, spring.SCl, 1e-9 * spring.SCl);
    // compressed along the axis: the axial stiffness pushes back
    const Eigen::Vector3d e = b1.A * E(spring.ElementVector);
    b2.r -= 1e-4 * e;
    EXPECT_NEAR(Loads(s).segment<3>(6).dot(e), spring.SCl * 1e-4, 1e-6 * spring.SCl * 1e-4);
    b2.r += 1e-4 * e;
    ExpectJacobian(s, spring.SCl, "spring axis " + std::to_string(axis));
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
