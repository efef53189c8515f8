// Run-time contacts at a given state: a sphere resting on a plane carries
// m g at the penetration m g / k; rolling and spin resistance; Stribeck
// friction against its formula, continuous at vStar, and the stick or slide
// of a body on an incline; the Jacobian blocks against central differences
// of the contact's own force; circles and spheres; point sets with
// clearance, locking and limits, their grip and slip, and their state in
// the saved-state stream.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/bodies/body.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/mbs_object.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/contact_kinds.h"
#include "simulation/contacts/cylinder_contact.h"
#include "simulation/contacts/plane_sphere_contacts.h"
#include "simulation/contacts/point_curve_contact.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/contacts/z_point_contact.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace {

constexpr double g = 9.81;

// a run-time body whose state the test sets
class TStateBody : public TSimCustomBody {
 public:
  TStateBody(int32_t index, double mass) : TSimCustomBody(nullptr) {
    bodyIndex = index;
    FMass = mass;
  }
  void Set(const TVector3& R, const TMatrix3& A, const TVector3& V, const TVector3& W) {
    fRi0 = R;
    fAi0 = A;
    fVi0 = V;
    fOmi0 = W;
  }
  void SetV(const TVector3& V, const TVector3& W) {
    fVi0 = V;
    fOmi0 = W;
  }
};

TMatrix3 Identity() {
  TMatrix3 m;
  Mat3Identity(m);
  return m;
}
// body components of a vector turned about an axis by an angle (global to body)
TMatrix3 Turn(const Eigen::Vector3d& axis, double angle) {
  const Eigen::Matrix3d r = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix().transpose();
  TMatrix3 m;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = r(i - 1, j - 1);
  return m;
}
Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
TVector3 Q(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }
Eigen::Matrix3d E(const TMatrix3& m) {
  Eigen::Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}

class Contacts : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ResetLawContext();
    OwnRunData().Contacts = {};
    model = std::make_unique<TQWMBSObject>(nullptr);
    for (const char* name : {"A", "B"}) {
      auto b = std::make_unique<TBody>(model.get());
      b->SetName(name);
      model->BodyList.Add(std::move(b));
    }
    model->OnBodyListChanged(false, false);
    ground = std::make_unique<TStateBody>(0, 0.0);
    ground->Set({0, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
    one = std::make_unique<TStateBody>(1, 2.0);
    two = std::make_unique<TStateBody>(2, 3.0);
  }
  void TearDown() override {
    contacts.clear();
    elements.clear();
    model.reset();
    ResetLawContext();
    OwnRunData().Contacts = {};
    SimTest::TearDown();
  }
  TBody* Body(int i) { return dynamic_cast<TBody*>(model->BodyList[i]); }
  // a contact element of a kind between A and B (or the ground)
  TContFrc& Element(int32_t kind, bool onGround) {
    auto e = std::make_unique<TContFrc>(model.get());
    e->SetElOwner(model.get());
    e->SetName("C" + std::to_string(elements.size()));
    e->SetBody1(Body(0));
    e->SetBody2(onGround ? BaseBody.get() : Body(1));
    e->SetElementType(kind);
    elements.push_back(std::move(e));
    return *elements.back();
  }
  // the run-time contact of the element on the test bodies
  template <class T>
  T& Sim(TContFrc& e, bool onGround) {
    auto c = std::make_unique<T>(&e);
    c->SimBody1 = one.get();
    c->ibody1 = 1;
    c->SimBody2 = onGround ? static_cast<TSimCustomBody*>(ground.get()) : two.get();
    c->ibody2 = onGround ? 0 : 2;
    c->SetEnabled(true);
    c->RefreshExpressions(OwnRunData(), false);
    T& ref = *c;
    contacts.push_back(std::move(c));
    return ref;
  }
  void Clear() {
    for (TSimCustomBody* b : {static_cast<TSimCustomBody*>(one.get()), static_cast<TSimCustomBody*>(two.get()),
                              static_cast<TSimCustomBody*>(ground.get())}) {
      b->ClearAppliedForces();
      b->JArrayCount = 0;
    }
  }

  std::unique_ptr<TQWMBSObject> model;
  std::vector<std::unique_ptr<TContFrc>> elements;
  std::vector<std::unique_ptr<TSimAppliedForce>> contacts;
  std::unique_ptr<TStateBody> ground, one, two;
};

// ---------------------------------------------------------------- sphere on a plane

TEST_F(Contacts, SphereRestingOnAPlaneCarriesItsWeightAtMgOverK) {
  const double m = 2.0, k = 1e5, R = 0.1;
  struct TCase {
    const char* name;
    bool onGround;
    Eigen::Vector3d normalInBody2;  // the plane normal in body 2's frame
    TMatrix3 A2;                     // body 2's rotation
    TMatrix3 A1;
  } cases[] = {
      {"ground plane", true, {0, 0, 1}, Identity(), Identity()},
      {"turned plane body", false, {1, 0, 0}, Turn({0, 1, 0}, -M_PI / 2), Turn({1, 1, 0}, 0.7)},
  };
  for (const TCase& c : cases) {
    TContFrc& e = Element(ckPlaneSphere, c.onGround);
    auto& d = *dynamic_cast<TContPlaneSphere*>(e.CFrcData.get());
    d.cStiff = "100000";
    d.cDiss = "300";
    d.F0 = "0.5";
    d.SetPlaneNormal(Q(c.normalInBody2));
    d.SetRadius("0.1");
    d.SetSphereExpression(1, "0.05");  // the centre off body 1's origin
    auto& s = Sim<TSimSpherePlaneContact>(e, c.onGround);
    const Eigen::Vector3d n = E(c.A2).transpose() * c.normalInBody2;
    ASSERT_NEAR(n.z(), 1.0, 1e-12) << c.name;
    const Eigen::Vector3d o2(0.3, -0.2, 0.0);
    if (!c.onGround) two->Set(Q(o2), c.A2, {0, 0, 0}, {0, 0, 0});
    const Eigen::Vector3d plane = c.onGround ? Eigen::Vector3d::Zero() : o2;
    // the centre at R - m g / k above the plane
    const Eigen::Vector3d centre = plane + Eigen::Vector3d(0.4, 0.1, R - m * g / k);
    const Eigen::Vector3d o1 = centre - E(c.A1).transpose() * Eigen::Vector3d(0.05, 0, 0);
    one->Set(Q(o1), c.A1, {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    EXPECT_TRUE(s.ForceComputed) << c.name;
    EXPECT_NEAR(s.Force.z, m * g, 1e-9) << c.name;
    EXPECT_NEAR(std::hypot(s.Force.x, s.Force.y), 0.0, 1e-9) << c.name;
    EXPECT_NEAR(s.Delta, m * g / k, 1e-15) << c.name;
    EXPECT_NEAR(one->applForce.z, m * g, 1e-9) << c.name;
    // the force acts at the lowest point of the sphere: its moment about body 1's origin
    const Eigen::Vector3d lever = centre - Eigen::Vector3d(0, 0, R) - o1;
    const Eigen::Vector3d m1 = E(c.A1) * lever.cross(E(s.Force));
    EXPECT_NEAR((E(one->applMoment) - m1).norm(), 0.0, 1e-9) << c.name;
    if (!c.onGround) {
      EXPECT_NEAR(two->applForce.z, -m * g, 1e-9) << c.name;
      const Eigen::Vector3d m2 = E(c.A2) * (-E(s.Force)).cross(centre - Eigen::Vector3d(0, 0, R) - o2);
      EXPECT_NEAR((E(two->applMoment) + m2).norm(), 0.0, 1e-9) << c.name;
    } else {
      EXPECT_FALSE(ground->afrcPresented);
    }
    // lifted just clear of the plane: nothing; exactly touching with an approach: damping alone
    one->Set(Q(o1 + Eigen::Vector3d(0, 0, m * g / k + 1e-9)), c.A1, {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    EXPECT_FALSE(s.ForceComputed) << c.name;
    EXPECT_EQ(one->applForce.z, 0.0);
    one->Set(Q(o1 + Eigen::Vector3d(0, 0, m * g / k - 1e-12)), c.A1, {0, 0, -0.2}, {0, 0, 0});
    s.Compute(OwnRunData());
    EXPECT_NEAR(s.Force.z, 0.2 * 300, 1e-5) << c.name;
  }
}

TEST_F(Contacts, RollingAndSpinResistanceMoments) {
  TContFrc& e = Element(ckPlaneSphere, true);
  auto& d = *dynamic_cast<TContPlaneSphere*>(e.CFrcData.get());
  d.cStiff = "1e5";
  d.cDiss = "0";
  d.F0 = "0";
  d.kRoll = "0.002";
  d.kSpin = "0.001";
  d.vStar = "0.01";
  d.SetRadius("0.1");
  auto& s = Sim<TSimSpherePlaneContact>(e, true);
  const double m = 2.0, R = 0.1, N = m * g;
  // rolling without slip along +x: omega about +y
  for (double w : {5.0, 0.004}) {
    one->Set({0, 0, R - N / 1e5}, Identity(), {w * R, 0, 0}, {0, w, 0.0});
    Clear();
    s.Compute(OwnRunData());
    const double scale = std::min(1.0, w / 0.01);
    // the moment on the sphere opposes its rolling; magnitude kroll N (regularised below vStar)
    EXPECT_NEAR(s.Moment.y, -0.002 * N * scale, 1e-12) << w;
    EXPECT_NEAR(s.Moment.x, 0.0, 1e-15);
    // the implied deceleration of a rolling solid sphere, (5/7) kroll g / R at full slip of the law
    const double I = 0.4 * m * R * R;
    const double decel = -s.Moment.y / (I + m * R * R) * R;
    EXPECT_NEAR(decel, 5.0 / 7.0 * 0.002 * g / R * scale, 1e-9);
  }
  // spinning about the normal: sign(omega) kspin N, linear below vStar
  for (double w : {3.0, -3.0, 0.005}) {
    one->Set({0, 0, R - N / 1e5}, Identity(), {0, 0, 0}, {0, 0, w});
    Clear();
    s.Compute(OwnRunData());
    const double want = std::fabs(w) > 0.01 ? -(w > 0 ? 1 : -1) * 0.001 * N : -0.001 * N * w / 0.01;
    EXPECT_NEAR(s.Moment.z, want, 1e-12) << w;
  }
}

// ---------------------------------------------------------------- friction

// the Stribeck curve as published: mu_s + (mu_0 - mu_s) exp(-(v/v_s)^delta) + k_v v
double Stribeck(double v, double mus, double mu0, double vs, double delta, double kv) {
  return vs > 0 ? mus + (mu0 - mus) * std::exp(-std::pow(v / vs, delta)) + kv * v : mus + kv * v;
}

TEST_F(Contacts, FrictionFollowsTheStribeckCurveAndIsContinuousAtVStar) {
  struct TCase {
    double vs, delta, kv;
  } cases[] = {{0.0, 1, 0.0}, {0.05, 1, 0.0}, {0.05, 2, 0.01}, {0.2, 0.5, 0.0}};
  for (const TCase& c : cases) {
    TContFrc& e = Element(ckPlaneSphere, true);
    auto& d = *dynamic_cast<TContPlaneSphere*>(e.CFrcData.get());
    d.cStiff = "1e5";
    d.cDiss = "0";
    d.f = "0.3";
    d.F0 = "0.5";
    d.vStar = "0.01";
    d.V_Stribeck = std::to_string(c.vs);
    d.FormFactor = std::to_string(c.delta);
    d.DissFactor = std::to_string(c.kv);
    d.SetRadius("0.1");
    auto& s = Sim<TSimSpherePlaneContact>(e, true);
    const double N = 20.0;
    for (double v : {0.001, 0.0099999, 0.01, 0.0100001, 0.03, 0.1, 1.0}) {
      // sliding along -y (a sphere that does not turn)
      one->Set({0, 0, 0.1 - N / 1e5}, Identity(), {0, -v, 0}, {0, 0, 0});
      Clear();
      s.Compute(OwnRunData());
      const double mu = Stribeck(v, 0.3, 0.5, c.vs, c.delta, c.kv);
      const double want = mu * N * std::min(1.0, v / 0.01);
      EXPECT_NEAR(s.FrictionForce.y, want, 1e-9 * (1 + want)) << c.vs << " " << v;
      EXPECT_NEAR(s.FrictionForce.x, 0.0, 1e-12);
    }
  }
  // no break-away coefficient: no friction at all
  TContFrc& e = Element(ckPlaneSphere, true);
  dynamic_cast<TContPlaneSphere*>(e.CFrcData.get())->F0 = "0";
  auto& s = Sim<TSimSpherePlaneContact>(e, true);
  one->Set({0, 0, 0.4}, Identity(), {1, 0, 0}, {0, 0, 0});
  s.Compute(OwnRunData());
  EXPECT_EQ(s.FrictionForce.x, 0.0);
  // a vStar of 0 in the model is 1e-5
  dynamic_cast<TContPlaneSphere*>(e.CFrcData.get())->vStar = "0";
  s.RefreshExpressions(OwnRunData(), false);
  EXPECT_EQ(s.vStar, 1e-5);
}

TEST_F(Contacts, ABodyOnAnInclineSticksOrSlidesAsTheFrictionSays) {
  // mu_0 = 0.5 at rest, mu_s = 0.3 sliding; tan(theta) below mu_0 sticks
  // (creeps below vStar), above every coefficient of the curve slides
  const double m = 2.0, k = 1e6;
  struct TCase {
    double tanTheta;
    bool sticks;
  } cases[] = {{0.2, true}, {0.45, true}, {0.6, false}};
  for (const TCase& c : cases) {
    const double theta = std::atan(c.tanTheta);
    TContFrc& e = Element(ckPlaneSphere, true);
    auto& d = *dynamic_cast<TContPlaneSphere*>(e.CFrcData.get());
    d.cStiff = "1e6";
    d.cDiss = "0";
    d.f = "0.3";
    d.F0 = "0.5";
    d.V_Stribeck = "0.05";
    d.vStar = "0.01";
    d.SetRadius("0.1");
    // the incline: normal turned about y, the downhill direction t
    const Eigen::Vector3d n(std::sin(theta), 0, std::cos(theta));
    const Eigen::Vector3d t(std::cos(theta), 0, -std::sin(theta));
    d.SetPlaneNormal(Q(n));
    auto& s = Sim<TSimSpherePlaneContact>(e, true);
    const Eigen::Vector3d gravity(0, 0, -m * g);
    const double N = m * g * std::cos(theta);
    // the net force along the slope at a sliding speed v downhill
    auto net = [&](double v) {
      const Eigen::Vector3d centre = n * (0.1 - N / k);
      one->Set(Q(centre), Identity(), Q(v * t), {0, 0, 0});
      Clear();
      s.Compute(OwnRunData());
      EXPECT_NEAR(E(s.NormalForce).norm(), N, 1e-9);
      return (gravity + E(s.Force)).dot(t);
    };
    bool equilibriumBelowVStar = false, positiveEverywhere = true;
    double prev = net(1e-6);
    for (double v = 1e-4; v <= 5.0; v *= 1.05) {
      const double f = net(v);
      if (f <= 0) positiveEverywhere = false;
      if (prev > 0 && f <= 0 && v <= 0.01) equilibriumBelowVStar = true;
      prev = f;
    }
    EXPECT_EQ(equilibriumBelowVStar, c.sticks) << c.tanTheta;
    EXPECT_EQ(positiveEverywhere, !c.sticks) << c.tanTheta;
  }
}

// ---------------------------------------------------------------- Jacobian blocks

TEST_F(Contacts, JacobianBlocksMatchCentralDifferences) {
  RunOfThread().Settings.Integration.Jacobian = true;
  struct TCase {
    const char* name;
    double alpha, alpha2;  // velocity and coordinate weights
    const char* cDiss;
    const char* F0;
    Eigen::Vector3d v;  // body 1's velocity
  } cases[] = {
      {"stiffness", 0.0, 1.0, "0", "0", {0, 0, 0}},
      {"damping", 1.0, 0.0, "250", "0", {0.1, 0, -0.05}},
      {"sticking friction", 1.0, 0.0, "0", "0.4", {0.003, -0.002, 0}},
  };
  for (const TCase& c : cases) {
    OwnRunData().State.Alpha = c.alpha;
    OwnRunData().State.Alpha2 = c.alpha2;
    TContFrc& e = Element(ckPlaneSphere, true);
    auto& d = *dynamic_cast<TContPlaneSphere*>(e.CFrcData.get());
    d.cStiff = "2e5";
    d.cDiss = c.cDiss;
    d.f = "0.3";
    d.F0 = c.F0;
    d.vStar = "0.01";
    d.SetRadius("0.2");
    d.SetSphereExpression(2, "0.1");
    d.SetPlaneNormal({0.2, -0.1, 1.0});
    auto& s = Sim<TSimSpherePlaneContact>(e, true);
    const TMatrix3 A1 = Turn({0.3, 1, -0.2}, 0.4);
    const Eigen::Vector3d nrm = Eigen::Vector3d(0.2, -0.1, 1.0).normalized();
    const Eigen::Vector3d o1 = Eigen::Vector3d(0.5, 1.0, 0.0) + nrm * (0.2 - 1e-3) - E(A1).transpose() * Eigen::Vector3d(0, 0.1, 0);
    const Eigen::Vector3d w0(0, 0, 0);
    auto force = [&](const Eigen::Vector3d& o, const TMatrix3& A, const Eigen::Vector3d& v, const Eigen::Vector3d& w) {
      one->Set(Q(o), A, Q(v), Q(w));
      Clear();
      s.Compute(OwnRunData());
      return E(s.Force);
    };
    force(o1, A1, c.v, w0);
    EXPECT_TRUE(s.ForceComputed) << c.name;
    const Eigen::Matrix3d J11 = E(s.J11(1, 1)), J12 = E(s.J11(1, 2)), J21 = E(s.J11(2, 1));
    EXPECT_GT(J11.norm(), 0.0) << c.name;
    // the block reached body 1, and the ground got none
    EXPECT_EQ(one->JArrayCount, 1);
    EXPECT_EQ(ground->JArrayCount, 0);
    Eigen::Matrix3d fdTrans, fdRot;
    const double h = 1e-7;
    for (int j = 0; j < 3; ++j) {
      const Eigen::Vector3d u = Eigen::Vector3d::Unit(j);
      if (c.alpha2 > 0) {
        // translation of body 1, and a turn about the global origin
        fdTrans.col(j) = -(force(o1 + h * u, A1, c.v, w0) - force(o1 - h * u, A1, c.v, w0)) / (2 * h);
        const Eigen::Matrix3d rp = Eigen::AngleAxisd(h, u).toRotationMatrix();
        const Eigen::Matrix3d rm = Eigen::AngleAxisd(-h, u).toRotationMatrix();
        TMatrix3 Ap, Am;
        const Eigen::Matrix3d ap = E(A1) * rp.transpose(), am = E(A1) * rm.transpose();
        for (int a = 1; a <= 3; ++a)
          for (int b = 1; b <= 3; ++b) Ap(a, b) = ap(a - 1, b - 1), Am(a, b) = am(a - 1, b - 1);
        fdRot.col(j) = -(force(rp * o1, Ap, c.v, w0) - force(rm * o1, Am, c.v, w0)) / (2 * h);
      } else {
        // velocity of body 1, and its angular velocity about the global origin
        fdTrans.col(j) = -(force(o1, A1, c.v + h * u, w0) - force(o1, A1, c.v - h * u, w0)) / (2 * h);
        fdRot.col(j) = -(force(o1, A1, c.v + h * u.cross(o1), w0 + h * u) -
                         force(o1, A1, c.v - h * u.cross(o1), w0 - h * u)) / (2 * h);
      }
    }
    const double scale = 1 + J11.norm();
    EXPECT_LT((J11 - fdTrans).norm(), 1e-5 * scale) << c.name << "\n" << J11 << "\n" << fdTrans;
    EXPECT_LT((J12 - fdRot).norm(), 1e-5 * scale) << c.name << "\n" << J12 << "\n" << fdRot;
    // symmetric coupling of moments and forces
    EXPECT_LT((J21 - J12.transpose()).norm(), 1e-12);
  }
  // two moving bodies: the cross blocks are the negated own block, unless block_jacobian
  OwnRunData().State.Alpha = 0;
  OwnRunData().State.Alpha2 = 1;
  TContFrc& e = Element(ckPlaneSphere, false);
  dynamic_cast<TContPlaneSphere*>(e.CFrcData.get())->F0 = "0";
  auto& s = Sim<TSimSpherePlaneContact>(e, false);
  two->Set({0, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
  one->Set({0, 0, 0.45}, Identity(), {0, 0, 0}, {0, 0, 0});
  Clear();
  s.Compute(OwnRunData());
  EXPECT_EQ(one->JArrayCount, 2);
  EXPECT_EQ(two->JArrayCount, 2);
  EXPECT_NEAR(E(one->JArray[1](1, 1)).trace(), -E(one->JArray[0](1, 1)).trace(), 1e-9);
  OwnRunData().Contacts.BlockJacobian = true;
  Clear();
  s.Compute(OwnRunData());
  EXPECT_EQ(one->JArrayCount, 1);
}

// ---------------------------------------------------------------- circle and two spheres

TEST_F(Contacts, CircleTouchesAtItsLowestPointAndMovesContinuouslyWhenFlat) {
  TContFrc& e = Element(ckPlaneCircle, true);
  auto& d = *dynamic_cast<TContPlaneCircle*>(e.CFrcData.get());
  d.cStiff = "1e5";
  d.cDiss = "0";
  d.F0 = "0";
  d.SetRadius("0.5");
  d.SetCircleNormal({0, 1, 0});  // a wheel rolling along x
  auto& s = Sim<TSimCirclePlaneContact>(e, true);
  one->Set({0, 0, 0.499}, Identity(), {0, 0, 0}, {0, 0, 0});
  s.Compute(OwnRunData());
  EXPECT_NEAR(s.Force.z, 0.001 * 1e5, 1e-6);
  EXPECT_NEAR(s.Delta, -0.001, 1e-12);  // the signed distance
  EXPECT_NEAR(s.r1cont.z, -0.5, 1e-12);
  // lying flat: the contact point comes to the centre continuously, as
  // radius * min(1, 1000 sin(tilt)) from the centre
  for (double tilt : {0.01, 0.0011, 0.001, 0.0009, 0.0005, 0.0}) {
    const TMatrix3 A = Turn({1, 0, 0}, M_PI / 2 - tilt);  // the axis almost along z
    one->Set({0, 0, -0.001}, A, {0, 0, 0}, {0, 0, 0});
    s.Compute(OwnRunData());
    const double offset = std::hypot(s.r1cont.x, s.r1cont.y, s.r1cont.z);
    EXPECT_NEAR(offset, 0.5 * std::min(1.0, 1000 * std::sin(tilt)), 1e-6) << tilt;
    if (tilt > 0) {
      EXPECT_EQ(s.NormalsCoinsides, std::sin(tilt) < 0.001) << tilt;
    }
  }
  // limits along the plane's x
  d.minX = "-1";
  d.maxX = "1";
  s.RefreshExpressions(OwnRunData(), false);
  one->Set({2, 0, 0.499}, Identity(), {0, 0, 0}, {0, 0, 0});
  s.Compute(OwnRunData());
  EXPECT_FALSE(s.ForceComputed);
}

TEST_F(Contacts, TwoSpheresExternalAndInternal) {
  TContFrc& e = Element(ckSphereSphere, false);
  auto& d = *dynamic_cast<TContSphereSphere*>(e.CFrcData.get());
  d.cStiff = "1e4";
  d.cDiss = "0";
  d.F0 = "0";
  d.SetRadius1("0.3");
  d.SetRadius2("0.5");
  auto& s = Sim<TSimSphereSphereContact>(e, false);
  two->Set({0, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
  one->Set({0.7, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
  s.Compute(OwnRunData());
  EXPECT_TRUE(s.ContactExists);
  EXPECT_NEAR(s.Force.x, 0.1 * 1e4, 1e-9);
  EXPECT_NEAR(two->applForce.x, -0.1 * 1e4, 1e-9);
  one->Set({0.81, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
  s.Compute(OwnRunData());
  EXPECT_FALSE(s.ContactExists);
  EXPECT_FALSE(s.ForceComputed);
  // inside: the small sphere presses outwards at the big one's wall
  d.InternalContact = true;
  s.RefreshExpressions(OwnRunData(), false);
  one->Set({0.25, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
  s.Compute(OwnRunData());
  EXPECT_NEAR(s.Force.x, -0.05 * 1e4, 1e-9);
  one->Set({0.15, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
  s.Compute(OwnRunData());
  EXPECT_FALSE(s.ForceComputed);
}

TEST_F(Contacts, TheRunKeepsThePlaneNormalOfTheModelAsWritten) {
  TContFrc& e = Element(ckPlaneSphere, true);
  auto& d = *dynamic_cast<TContPlaneSphere*>(e.CFrcData.get());
  d.SetPlaneNormal({0, 0, 5});
  d.cStiff = "1000";
  d.cDiss = "0";
  d.F0 = "0";
  d.SetRadius("0.1");
  std::vector<std::string> before, after;
  e.Save(before);
  auto& s = Sim<TSimSpherePlaneContact>(e, true);
  // the run works with the unit normal: 0.01 deep gives k 0.01
  EXPECT_NEAR(s.pNormal.z, 1.0, 1e-15);
  one->Set({0, 0, 0.09}, Identity(), {0, 0, 0}, {0, 0, 0});
  Clear();
  s.Compute(OwnRunData());
  EXPECT_NEAR(s.Force.z, 10.0, 1e-9);
  // and the model saves what it read
  EXPECT_EQ(d.PlaneNormal().z, 5.0);
  e.Save(after);
  EXPECT_EQ(after, before);
}

// ---------------------------------------------------------------- sphere on a surface

TEST_F(Contacts, SphereOnASurfaceTouchesAlongTheSurfaceNormal) {
  // z = 0.3 x^2 - 0.2 y + 0.1 x y; a sphere whose centre lies on the normal
  // through a chosen surface point, R - delta from it
  auto z = [](double x, double y) { return 0.3 * x * x - 0.2 * y + 0.1 * x * y; };
  auto normal = [](double x, double y) {
    return Eigen::Vector3d(-(0.6 * x + 0.1 * y), -(-0.2 + 0.1 * x), 1.0).normalized();
  };
  const double R = 0.2, k = 1e4;
  TContFrc& e = Element(ckZSphere, true);
  auto& d = *dynamic_cast<TContZSphere*>(e.CFrcData.get());
  d.Surface.fContactFunction = "0.3*p1^2-0.2*p2+0.1*p1*p2";
  d.cStiff = "1e4";
  d.cDiss = "0";
  d.F0 = "0";
  d.SetRadius("0.2");
  auto& s = Sim<TSimZSphereContact>(e, true);
  ASSERT_TRUE(s.HasEvaluator());
  struct TCase {
    double x, y, delta;
  } cases[] = {{0.0, 0.0, 0.01}, {0.7, -0.4, 0.003}, {-1.2, 0.9, 0.02}, {0.5, 0.5, -0.01}};
  for (const TCase& c : cases) {
    const Eigen::Vector3d sp(c.x, c.y, z(c.x, c.y)), n = normal(c.x, c.y);
    const Eigen::Vector3d centre = sp + (R - c.delta) * n;
    one->Set(Q(centre), Turn({1, 2, 3}, 0.4), {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    if (c.delta < 0) {
      EXPECT_FALSE(s.ForceComputed) << c.x;
      EXPECT_EQ(one->applForce.z, 0.0);
      continue;
    }
    ASSERT_TRUE(s.ForceComputed) << c.x;
    EXPECT_NEAR(s.Delta, c.delta, 1e-7) << c.x;
    EXPECT_NEAR((E(s.Force) - k * c.delta * n).norm(), 0.0, 1e-3 * k * c.delta) << c.x;
    // the force acts at the surface point
    EXPECT_NEAR((E(s.r10) - (centre - R * n)).norm(), 0.0, 1e-7) << c.x;
    EXPECT_NEAR(s.xold, c.x, 1e-6);
    EXPECT_NEAR(s.yold, c.y, 1e-6);
  }
  // height and slopes against the closed form
  double h, hx, hy;
  s.GetZFunction(0.4, -0.3, h, hx, hy);
  EXPECT_NEAR(h, z(0.4, -0.3), 1e-14);
  EXPECT_NEAR(hx, 0.6 * 0.4 + 0.1 * -0.3, 1e-8);
  EXPECT_NEAR(hy, -0.2 + 0.1 * 0.4, 1e-8);
}

TEST_F(Contacts, SphereOnASurfaceReportsWhetherItFoundTheFootOfTheNormal) {
  // the search stops after 21 rounds; it reports success only when the point
  // it found is the foot of the surface normal through the centre
  struct TCase {
    const char* surface;
    double a, b;  // z = a sin(b x)
    bool found;
  } cases[] = {{"0.1*sin(2*p1)", 0.1, 2, true}, {"0.1*sin(10*p1)", 0.1, 10, false}};
  for (const TCase& c : cases) {
    TContFrc& e = Element(ckZSphere, true);
    auto& d = *dynamic_cast<TContZSphere*>(e.CFrcData.get());
    d.Surface.fContactFunction = c.surface;
    d.F0 = "0";
    d.SetRadius("0.2");
    auto& s = Sim<TSimZSphereContact>(e, true);
    const Eigen::Vector3d q(0.05, 0, 1.0);
    one->Set(Q(q), Identity(), {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    EXPECT_FALSE(s.ForceComputed) << c.surface;
    const double x = s.xold;
    const Eigen::Vector3d foot(x, s.yold, c.a * std::sin(c.b * x));
    const Eigen::Vector3d n = Eigen::Vector3d(-c.a * c.b * std::cos(c.b * x), 0, 1).normalized();
    const bool isFoot = (q - foot).normalized().cross(n).norm() < 1e-6;
    EXPECT_EQ(isFoot, c.found) << c.surface;
    EXPECT_EQ(s.success, c.found) << c.surface;
  }
}

TEST_F(Contacts, SphereOnASurfaceDampsTheApproachAndTurnsWithTheSurfaceBody) {
  // a flat surface z = 0.1 of body 2, body 2 turned so that its z axis is global x
  TContFrc& e = Element(ckZSphere, false);
  auto& d = *dynamic_cast<TContZSphere*>(e.CFrcData.get());
  d.Surface.fContactFunction = "0.1";
  d.cStiff = "1e4";
  d.cDiss = "50";
  d.F0 = "0";
  d.SetRadius("0.2");
  auto& s = Sim<TSimZSphereContact>(e, false);
  const TMatrix3 A2 = Turn({0, 1, 0}, M_PI / 2);
  const Eigen::Vector3d n = E(A2).transpose() * Eigen::Vector3d(0, 0, 1);
  ASSERT_NEAR(n.x(), 1.0, 1e-12);
  two->Set({1, 0, 0}, A2, {0, 0, 0}, {0, 0, 0});
  // centre 0.1 + 0.19 along the surface normal: 0.01 deep, approaching at 0.2
  one->Set({1.29, 0.3, -0.2}, Identity(), {-0.2, 0, 0}, {0, 0, 0});
  Clear();
  s.Compute(OwnRunData());
  ASSERT_TRUE(s.ForceComputed);
  EXPECT_NEAR(s.Delta, 0.01, 1e-9);
  EXPECT_NEAR(s.Force.x, 1e4 * 0.01 + 50 * 0.2, 1e-6);
  EXPECT_NEAR(two->applForce.x, -s.Force.x, 1e-12);
}

TEST_F(Contacts, AWheelOnASurfacePressesAtEachLowestPoint) {
  const double R = 0.5, k = 1e4;
  struct TCase {
    const char* name;
    const char* surface;
    double slope, curvature;  // z = slope x + curvature x^2
    double centreZ;
    int32_t contacts;
  } cases[] = {
      {"a slope", "0.3*p1", 0.3, 0.0, R * std::sqrt(1 + 0.09) - 0.01, 1},
      {"above the slope", "0.3*p1", 0.3, 0.0, R * std::sqrt(1 + 0.09) + 0.01, 0},
      {"a trough narrower than the wheel", "4*p1^2", 0.0, 4.0, 1.05, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TContFrc& e = Element(ckZCircle, true);
    auto& d = *dynamic_cast<TContZCircle*>(e.CFrcData.get());
    d.Surface.fContactFunction = c.surface;
    d.SetCircleNormal({0, 1, 0});  // the axle along y: the wheel rolls in the x-z plane
    d.SetRadius("0.5");
    d.cStiff = "1e4";
    d.cDiss = "0";
    d.F0 = "0";
    auto& s = Sim<TSimZCircleContact>(e, true);
    one->Set({0, 0, c.centreZ}, Identity(), {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    EXPECT_EQ(s.Contacts, c.contacts);
    // the oracle: the wheel sampled finely, the lowest heights above the surface
    auto height = [&](double phi) {
      const double x = R * std::cos(phi), z = c.centreZ + R * std::sin(phi);
      return z - (c.slope * x + c.curvature * x * x);
    };
    Eigen::Vector3d total(0, 0, 0);
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
      const double p0 = 2 * M_PI * (i - 1) / n, p1 = 2 * M_PI * i / n, p2 = 2 * M_PI * (i + 1) / n;
      const double h = height(p1);
      if (h >= 0 || h > height(p0) || h > height(p2)) continue;
      const double x = R * std::cos(p1);
      const Eigen::Vector3d normal = Eigen::Vector3d(-(c.slope + 2 * c.curvature * x), 0, 1).normalized();
      total += -k * h * normal;
    }
    EXPECT_NEAR((E(one->applForce) - total).norm(), 0.0, 1e-3 * std::max(1.0, total.norm()));
    if (c.contacts == 0) {
      EXPECT_FALSE(s.ForceComputed);
    }
  }
  // a wheel without an axle does nothing
  TContFrc& e = Element(ckZCircle, true);
  auto& d = *dynamic_cast<TContZCircle*>(e.CFrcData.get());
  d.SetCircleNormal({0, 0, 0});
  auto& s = Sim<TSimZCircleContact>(e, true);
  EXPECT_TRUE(s.SwitchedOff);
  one->Set({0, 0, 0}, Identity(), {0, 0, 0}, {0, 0, 0});
  Clear();
  s.Compute(OwnRunData());
  EXPECT_FALSE(s.ForceComputed);
}

// one contact point of a wheel (axle y, centre at body 1's origin) pressed
// into a level terrain beside the centre: its normal, its friction with a
// constant normal force, and grip and slip in the tangent plane
TEST_F(Contacts, AWheelsContactPointPressesAndRubsAsItsWheelSays) {
  const double k = 1e4, c = 50, mu = 0.4;
  TContFrc& e = Element(ckZCircle, true);
  auto& d = *dynamic_cast<TContZCircle*>(e.CFrcData.get());
  d.Surface.fContactFunction = "0";
  d.SetCircleNormal({0, 1, 0});
  d.SetRadius("0.5");
  d.cStiff = "1e4";
  d.cDiss = "50";
  d.F0 = "0.4";
  auto& s = Sim<TSimZCircleContact>(e, true);
  s.NormalDirection = ndCircle;
  s.ffrs = s.ffr0 = mu;
  s.vStar = 0.01;
  one->Set({0, 0, 5}, Identity(), {0, 0, 0}, {0, 0, 0});  // clear of the terrain: the run's frames set
  s.Compute(OwnRunData());
  ASSERT_EQ(s.Contacts, 0);
  TContactPoint& p = *s.fContactPointList.Add(std::make_unique<TContactPoint>(&s));
  const Eigen::Vector3d lever(0.1, 0, -0.49);  // the point under the centre's side
  auto place = [&](double z, const Eigen::Vector3d& v) {
    one->Set({0, 0, 5}, Identity(), Q(v), {0, 0, 0});
    p.Ro1 = Q(lever);
    p.R0 = Q(Eigen::Vector3d(0, 0, 5) + lever);
    p.Z = z;
    p.fNormal = {0, 0, 1};
    p.Tangents[0] = {1, 0, 0};
    Clear();
    p.CalculateAndAddForces(OwnRunData());
  };
  struct TCase {
    const char* name;
    TContactPointType type;
    Eigen::Vector3d normal;
  } cases[] = {
      {"towards the centre", cptMultipointContact, -lever.normalized()},
      {"a polyline wheel keeps the surface normal", cptPolylineContact, {0, 0, 1}},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    s.fContactPointType = tc.type;
    place(-0.002, {0, 0, 0});
    EXPECT_NEAR((E(p.fNormalForce) - k * 0.002 * tc.normal).norm(), 0.0, 1e-9);
    EXPECT_NEAR((E(one->applForce) - k * 0.002 * tc.normal).norm(), 0.0, 1e-9);
    EXPECT_NEAR((E(one->applMoment) - lever.cross(k * 0.002 * tc.normal)).norm(), 0.0, 1e-9);
  }
  // touching without approach: nothing
  place(0.0, {0, 0, 0});
  EXPECT_EQ(E(p.fContactForce).norm(), 0.0);
  EXPECT_EQ(E(one->applForce).norm(), 0.0);
  // sliding along x: Coulomb friction of the pressing force, or of the constant normal
  // (on the polyline wheel the normal stays upright, away from the sliding)
  for (bool constant : {false, true}) {
    SCOPED_TRACE(constant ? "constant normal" : "pressing force");
    s.ConstantFriction = constant;
    s.ConstantNormal = 7.0;
    for (double z : {-0.001, -0.003}) {
      place(z, {1, 0, 0});
      const double N = E(p.fNormalForce).norm();
      EXPECT_NEAR(N, -k * z, 1e-9);
      EXPECT_NEAR(p.fFrictionForce.x, -mu * (constant ? 7.0 : N), 1e-9);
      EXPECT_NEAR(p.fFrictionForce.y, 0.0, 1e-12);
    }
  }
  s.ConstantFriction = false;
  // a sliding velocity that flips at speed step after step holds the point regularised
  p.SetInitialState();
  for (int i = 0; i < 5; ++i) {
    const double v = i % 2 ? -0.5 : 0.5;
    place(-0.001, {v, 0, 0});
    s.StepEnd(OwnRunData());
    EXPECT_EQ(p.SafeMode, i >= 4) << i;
  }
  place(-0.001, {0.0001, 0, 0});
  EXPECT_FALSE(p.SafeMode);

  // grip and slip: the first touch grips, the anchor then stays where the point touched
  s.ElasticTangential = true;
  p.SetInitialState();
  SimulationTime = 1.0;
  s.TOld = 1.0;
  const double v = 1e-3;
  place(-0.001, {v, 0, 0});
  EXPECT_TRUE(p.FrictionData.fGrip);
  EXPECT_NEAR(p.fFrictionForce.x, -c * v, 1e-12);
  s.StepEnd(OwnRunData());
  SimulationTime = 1.01;
  place(-0.001, {v, 0, 0});
  EXPECT_TRUE(p.FrictionData.fGrip);
  EXPECT_NEAR(p.fFrictionForce.x, -(k * 0.01 + c) * v, 1e-12);
  // the pull beyond f0 N breaks it away: it slides at mu N against the motion
  s.StepEnd(OwnRunData());
  SimulationTime = 1.02;
  place(-0.001, {0.3, 0, 0});
  EXPECT_FALSE(p.FrictionData.fGrip);
  EXPECT_NEAR(p.fFrictionForce.x, -mu * k * 0.001, 1e-9);
  // lateral sliding rubs along the lateral tangent
  place(-0.001, {0, 0.3, 0});
  EXPECT_NEAR(p.fFrictionForce.x, 0.0, 1e-9);
  EXPECT_NEAR(std::fabs(p.fFrictionForce.y), mu * k * 0.001, 1e-9);
  EXPECT_LT(p.fFrictionForce.y * 0.3, 0.0);
  SimulationTime = 0.0;
}

// ---------------------------------------------------------------- point on a curve

class PointOnCurve : public Contacts {
 protected:
  // a curve x(p), y(p), z(p) over [pmin, pmax] in the model, and a contact of A's point on it
  TSimPointCurveContact& Make(const char* x, const char* y, const char* zz, const char* pmax, bool lockedRight,
                              const char* f0 = "0") {
    auto c = std::make_unique<TQWCurve>(model.get());
    c->SetName("Path");
    auto* ex = dynamic_cast<TQWCurveExpression*>(c->CurveData.get());
    ex->X = x;
    ex->Y = y;
    ex->Z = zz;
    ex->SetPMax(pmax);
    c->LockedRight = lockedRight;
    c->RefreshNumeric();
    c->Init();
    TQWCurve* curve = c.get();
    model->CurveList.Add(std::move(c));
    TContFrc& e = Element(ckPointCurve, true);
    auto& d = *dynamic_cast<TContPointCurve*>(e.CFrcData.get());
    d.Curve = curve;
    d.cStiff = "1e4";
    d.cDiss = "10";
    d.F0 = f0;
    d.f = f0;
    auto& s = Sim<TSimPointCurveContact>(e, true);
    s.SetInitialState();
    return s;
  }
};

TEST_F(PointOnCurve, ASpringPullsThePointBackOntoTheCurve) {
  // the unit circle in the x-y plane
  auto& s = Make("cos(p)", "sin(p)", "0", "6.283185307179586", true);
  EXPECT_TRUE(s.Closed);
  for (double a : {0.3, 2.0, 4.5}) {
    const Eigen::Vector3d at(std::cos(a), std::sin(a), 0.0);
    const Eigen::Vector3d off = 0.05 * at + Eigen::Vector3d(0, 0, 0.02);
    one->Set(Q(at + off), Identity(), {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    ASSERT_TRUE(s.ForceComputed) << a;
    EXPECT_NEAR(s.Delta, off.norm(), 1e-6) << a;
    EXPECT_NEAR((E(s.Force) + 1e4 * off).norm(), 0.0, 1e-2) << a;
    EXPECT_NEAR((E(one->applForce) - E(s.Force)).norm(), 0.0, 1e-12);
    EXPECT_NEAR(s.Curve->CurrentP, a, 1e-6);
    s.RefreshContactState();
    EXPECT_FALSE(s.OutOfCurve);  // a closed curve never lets go
  }
  // sliding along the curve leaves the normal spring alone; damping acts across it
  one->Set(Q(Eigen::Vector3d(1.0, 0.0, 0.01)), Identity(), {0.0, 0.5, -0.3}, {0, 0, 0});
  Clear();
  s.Compute(OwnRunData());
  EXPECT_NEAR(s.Force.y, 0.0, 1e-6);
  EXPECT_NEAR(s.Force.z, -1e4 * 0.01 + 10 * 0.3, 1e-6);
}

TEST_F(PointOnCurve, FrictionOpposesSlidingAlongTheCurve) {
  // a straight guide along x, the point pressed 0.01 off it and sliding along it so
  // fast that the grip's damping alone would pass the static limit: it slides
  auto& s = Make("p", "0", "0", "10", true, "0.3");
  for (double v : {5.0, -4.0}) {
    s.SetInitialState();
    one->Set(Q(Eigen::Vector3d(4.0, 0.0, 0.01)), Identity(), {v, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    ASSERT_TRUE(s.ForceComputed);
    const double N = 1e4 * 0.01;
    EXPECT_NEAR(s.Force.z, -N, 1e-6) << v;
    EXPECT_NEAR(s.FrictionForce.x, -(v > 0 ? 1 : -1) * 0.3 * N, 1e-6) << v;
    EXPECT_NEAR(s.Force.x, s.FrictionForce.x, 1e-12);
  }
}

TEST_F(PointOnCurve, AnOpenEndLetsThePointGoALockedEndHoldsIt) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "open");
    auto& s = Make("p", "0", "0", "1", locked);
    EXPECT_FALSE(s.Closed);
    // beyond the right end of the segment 0..1
    const Eigen::Vector3d P(1.2, 0.05, 0.0);
    one->Set(Q(P), Identity(), {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    EXPECT_NEAR(s.Curve->CurrentP, 1.0, 1e-10);
    if (!locked) {
      EXPECT_EQ(one->applForce.x, 0.0);
      s.RefreshContactState();
      EXPECT_TRUE(s.OutOfCurve);
    } else {
      // an isotropic spring to the end point
      EXPECT_NEAR((E(s.Force) + 1e4 * (P - Eigen::Vector3d(1, 0, 0))).norm(), 0.0, 1e-6);
      s.RefreshContactState();
      EXPECT_FALSE(s.OutOfCurve);
    }
  }
}

// ---------------------------------------------------------------- circle in a cylinder

TEST_F(PointOnCurve, ACircleInAPipeTouchesWithItsFarthestPoint) {
  // a pipe of radius 0.5 along the x axis of the ground
  auto c = std::make_unique<TQWCurve>(model.get());
  c->SetName("Axis");
  auto* ex = dynamic_cast<TQWCurveExpression*>(c->CurveData.get());
  ex->X = "p";
  ex->Y = "0";
  ex->Z = "0";
  ex->SetPMax("10");
  TQWCurve* axis = c.get();
  model->CurveList.Add(std::move(c));
  const double k = 1e4, hole = 0.5;
  struct TCase {
    const char* name;
    Eigen::Vector3d normal, centre;
    double radius, turn;  // body 1 turned by this angle about a fixed axis
    bool touches;
  } cases[] = {
      {"a disc across the pipe, off the axis", {1, 0, 0}, {2, 0.25, 0}, 0.3, 0.0, true},
      {"a turned disc", {1, 1, 0.3}, {3, 0.1, -0.2}, 0.45, 0.8, true},
      {"a wheel lying along the axis", {0, 0, 1}, {4, 0, 0}, 0.6, 0.0, true},
      {"a turned wheel on the axis", {0, 0, 1}, {4, 0, 0}, 0.6, 0.8, true},
      {"a small disc near the axis", {1, 0.2, 0}, {2, 0.05, 0}, 0.3, 0.8, false},
      {"a disc across the pipe, clear of the wall", {1, 0, 0}, {3, 0, 0.1}, 0.35, 0.0, false},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    TContFrc& e = Element(ckCylinderCircle, true);
    auto& d = *dynamic_cast<TContCylinderCircle*>(e.CFrcData.get());
    d.AxisCurve = axis;
    d.SetCylinderRadius("0.5");
    d.SetRadius(std::to_string(t.radius));
    d.SetCircleNormal(Q(t.normal));
    d.cStiff = "1e4";
    d.cDiss = "0";
    d.F0 = "0";
    auto& s = Sim<TSimCircleCylinderContact>(e, true);
    s.SetInitialState();
    const TMatrix3 A1 = Turn({0.3, -1, 2}, t.turn);
    // the centre at body 1's origin
    one->Set(Q(t.centre), A1, {0, 0, 0}, {0, 0, 0});
    Clear();
    s.Compute(OwnRunData());
    // the oracle: the circle sampled finely, its farthest point from the axis
    const Eigen::Vector3d a = (E(A1).transpose() * t.normal.normalized()).normalized();
    const Eigen::Vector3d u = a.unitOrthogonal(), w = a.cross(u);
    double best = -1;
    Eigen::Vector3d far = Eigen::Vector3d::Zero();
    for (int i = 0; i < 200000; ++i) {
      const double phi = 2 * M_PI * i / 200000;
      const Eigen::Vector3d p = t.centre + t.radius * (std::cos(phi) * u + std::sin(phi) * w);
      const double dist = std::hypot(p.y(), p.z());
      if (dist > best) best = dist, far = p;
    }
    EXPECT_LE(s.Rounds, 21);
    ASSERT_EQ(best > hole, t.touches);
    if (!t.touches) {
      EXPECT_FALSE(s.ForceComputed);
      EXPECT_EQ(one->applForce.y, 0.0);
      continue;
    }
    ASSERT_TRUE(s.ForceComputed);
    EXPECT_NEAR(s.Delta, best - hole, 1e-8);
    // the touching point lies on the circle, as far from the axis as the farthest sample
    // (a wheel along the axis has two such points)
    const Eigen::Vector3d at = E(s.r10);
    EXPECT_NEAR((at - t.centre).norm(), t.radius, 1e-9);
    EXPECT_NEAR((at - t.centre).dot(a), 0.0, 1e-9);
    EXPECT_NEAR(std::hypot(at.y(), at.z()), best, 1e-8);
    const Eigen::Vector3d n(0, at.y() / best, at.z() / best);
    EXPECT_NEAR((E(s.Force) + k * (best - hole) * n).norm(), 0.0, 1e-4 * k * (best - hole));
    if (std::hypot(t.centre.y(), t.centre.z()) > 0) {
      EXPECT_NEAR((at - far).norm(), 0.0, 1e-4);
    }
  }
}

// ---------------------------------------------------------------- point sets

class PointSets : public Contacts {
 protected:
  // the kinds of point set: on the ground plane z = 0, or on a ground surface
  // z = c given by an expression
  struct TKind {
    const char* name;
    const char* surface;  // null: the plane
    double z;             // height of the plane or surface
  };
  static constexpr TKind kKinds[] = {{"on a plane", nullptr, 0.0}, {"on a flat surface", "0.25", 0.25}};
  const TKind* kind = &kKinds[0];

  // the run-time contact of the element of the present kind
  std::unique_ptr<TSimContPlanePoint> Make(TContFrc& e) {
    if (kind->surface) return std::make_unique<TSimContZPoint>(&e);
    return std::make_unique<TSimContPlanePoint>(&e);
  }
  TSimContPlanePoint& PointsOnGround(const std::vector<TVector3>& points, const std::string& clearance, bool unilateral,
                                     bool locking) {
    TContFrc& e = Element(kind->surface ? ckZPoints : ckPlanePoint, true);
    auto& d = *dynamic_cast<TContPlanePoint*>(e.CFrcData.get());
    d.SetPlaneNormal({0, 0, 1});
    if (kind->surface) dynamic_cast<TContZPoints&>(d).Surface.fContactFunction = kind->surface;
    for (const TVector3& p : points) d.AddPoint(p);
    d.cStiff = "1e5";
    d.cDiss = "0";
    d.f = "0";
    d.F0 = "0";
    d.Clearance = clearance;
    d.Unilateral = unilateral;
    d.SetLockingContact(locking);
    data = &d;
    auto c = Make(e);
    c->SimBody1 = one.get();
    c->ibody1 = 1;
    c->SimBody2 = ground.get();
    c->ibody2 = 0;
    c->SetEnabled(true);
    c->RefreshExpressions(OwnRunData(), false);
    TSimContPlanePoint& ref = *c;
    contacts.push_back(std::move(c));
    return ref;
  }
  // the normal force on the points with body 1 at a height above the plane or surface
  double ForceAt(TSimContPlanePoint& c, double height) {
    one->Set({0, 0, kind->z + height}, Identity(), {0, 0, 0}, {0, 0, 0});
    Clear();
    c.Compute(OwnRunData());
    return c.frc1.z;
  }
  TContPlanePoint* data = nullptr;
};

TEST_F(PointSets, ClearanceLockingAndSides) {
  for (const TKind& k0 : kKinds) {
    kind = &k0;
    SCOPED_TRACE(kind->name);
    struct TCase {
      const char* name;
      const char* clearance;
      bool unilateral, locking;
      double height, force;  // height of the point above the plane, normal force on it
    } cases[] = {
        {"one-sided, penetrating", "", true, false, -0.001, 100.0},
        {"one-sided, above", "", true, false, 0.001, 0.0},
        {"two-sided, in the band", "0.01", false, false, 0.005, 0.0},
        {"two-sided, in the band below", "0.01", false, false, -0.005, 0.0},
        {"two-sided, above the band", "0.01", false, false, 0.012, -200.0},
        {"two-sided, below the band", "0.01", false, false, -0.013, 300.0},
        {"two-sided without clearance pulls", "", false, false, 0.002, -200.0},
        {"locking, not yet touched: one-sided", "", true, true, 0.002, 0.0},
    };
    for (const TCase& k : cases) {
      TSimContPlanePoint& c = PointsOnGround({{0, 0, 0}}, k.clearance, k.unilateral, k.locking);
      EXPECT_NEAR(ForceAt(c, k.height), k.force, 1e-9) << k.name;
      EXPECT_NEAR(one->applForce.z, k.force, 1e-9) << k.name;
    }
    // a locking contact becomes two-sided once a point reaches the plane, and
    // then holds the point when it lifts off
    TSimContPlanePoint& c = PointsOnGround({{0, 0, 0}}, "", true, true);
    EXPECT_TRUE(c.Unilateral);
    EXPECT_NEAR(ForceAt(c, -0.001), 100.0, 1e-9);
    EXPECT_FALSE(c.Unilateral);
    EXPECT_NEAR(ForceAt(c, 0.003), -300.0, 1e-9);
    // the start of a run makes it one-sided again
    c.SetInitialState();
    EXPECT_TRUE(c.Unilateral);
  }
}

TEST_F(PointSets, PointsOutsideTheLimitsTakeNoForce) {
  for (const TKind& k0 : kKinds) {
    kind = &k0;
    SCOPED_TRACE(kind->name);
    TSimContPlanePoint& c = PointsOnGround({{0.3, 0.1, 0}, {0.8, 0, 0}, {0, -0.7, 0}}, "", true, false);
    data->SetUnlimitedPlane(false);
    data->SetPLimitXMax("0.5");
    c.RefreshExpressions(OwnRunData(), false);
    // the rectangle -0.5..0.5: only the first point
    EXPECT_NEAR(ForceAt(c, -0.001), 100.0, 1e-9);
    EXPECT_GT(c.Point(0)->NormalForceValue, 0);
    EXPECT_EQ(c.Point(1)->NormalForceValue, 0);
    // a circle of radius 0.75 about the origin: the first and the third
    int32_t err = 0;
    data->ReadParameter("cr", "0.75", err);
    c.RefreshExpressions(OwnRunData(), false);
    EXPECT_NEAR(ForceAt(c, -0.001), 200.0, 1e-9);
    // the limit figure turned by 90 degrees about the normal
    data->ReadParameter("cx", "0.5", err);
    data->ReadParameter("cr", "0.35", err);
    c.RefreshExpressions(OwnRunData(), false);
    EXPECT_NEAR(ForceAt(c, -0.001), 200.0, 1e-9);  // points 1 and 2 are within 0.35 of (0.5, 0)
    data->LimitAngle = M_PI / 2;
    c.RefreshExpressions(OwnRunData(), false);
    EXPECT_NEAR(ForceAt(c, -0.001), 0.0, 1e-9);  // the circle now lies at (0, 0.5) or (0, -0.5)
  }
}

// a point on soil presses with the Bekker pressure over its patch, grips and
// slides within the soil's shear limit whatever the contact's own friction
// says, keeps the rut it leaves while it stays near, and forgets it far away
TEST_F(PointSets, ASoilPointPressesAsBekkerSaysAndForgetsItsRutFarAway) {
  for (const TKind& k0 : kKinds) {
    kind = &k0;
    SCOPED_TRACE(kind->name);
    TSimContPlanePoint& c = PointsOnGround({{0, 0, 0}}, "", true, false);
    data->f = "0.1";
    data->F0 = "5";
    data->SoilGround = true;
    data->PatchSize = "0.1";
    data->PatchArea = "0.01";
    c.RefreshExpressions(OwnRunData(), false);
    TSinglePointContact& p = *c.Point(0);
    ASSERT_EQ(p.PointContactType, gctSoil);
    // the defaults of the soil: a clayey soil, n 0.5, kc 13.19, kphi 692.15, c 4.14 kPa, phi 13 degrees
    auto bekker = [](double z) { return (13.19 / 0.1 + 692.15) * std::sqrt(z) * 1000 * 0.01; };
    EXPECT_NEAR(ForceAt(c, -0.01), bekker(0.01), 1e-9 * bekker(0.01));
    const double mu = 4.14 * 1000 * 0.01 / bekker(0.01) + std::tan(13 * M_PI / 180);
    EXPECT_NEAR(p.FrictionData.KFriction, mu, 1e-12);
    EXPECT_EQ(p.FrictionData.KFriction0, p.FrictionData.KFriction);
    c.RefreshContactState();
    // lifted a little: the soil springs back along its unloading line and
    // is left with a rut a quarter of the deepest sinkage deep
    EXPECT_LT(ForceAt(c, -0.009), bekker(0.009));
    EXPECT_EQ(p.PointContactState, gcsUnloading);
    c.RefreshContactState();
    EXPECT_NEAR(p.PrevZFree, 0.01 / 4, 1e-15);
    // in the rut above its bottom the point touches nothing
    EXPECT_EQ(ForceAt(c, -0.002), 0.0);
    c.RefreshContactState();
    EXPECT_EQ(ForceAt(c, -0.002), 0.0);
    // 3 m away the soil is fresh again: after one evaluation there it presses from the surface down
    auto at = [&](double x, double height) {
      one->Set({x, 0, kind->z + height}, Identity(), {0, 0, 0}, {0, 0, 0});
      Clear();
      c.Compute(OwnRunData());
      c.RefreshContactState();
      return c.frc1.z;
    };
    EXPECT_EQ(at(1.5, -0.002), 0.0);
    EXPECT_NEAR(p.PrevZFree, 0.01 / 4, 1e-15);
    EXPECT_EQ(at(3.0, -0.002), 0.0);
    EXPECT_EQ(p.PrevZFree, 0.0);
    EXPECT_NEAR(at(3.0, -0.002), bekker(0.002), 1e-9 * bekker(0.002));
    EXPECT_EQ(p.PointContactState, gcsLoading);
  }
}

TEST_F(PointSets, GripAndSlipOfAPoint) {
  TPtSfFriction F;
  F.KFriction = 0.3;
  F.KFriction0 = 0.5;
  F.KStiff = 1e4;
  F.KDiss = 10;
  F.NForce = 100;
  // the first touch at rest grips
  F.CurtR = {0.1, 0, 0};
  EXPECT_TRUE(ComputePointFriction(F));
  EXPECT_TRUE(F.fGrip);
  F.PrevGripState = F.fGrip;
  F.PrevContactState = F.fContact;
  // pulled away by more than the grip holds: slips with the sliding force
  F.CurtR = {0.1 + 0.006, 0, 0};
  F.CurtV = {0.01, 0, 0};
  ComputePointFriction(F);
  EXPECT_FALSE(F.fGrip);
  EXPECT_NEAR(F.FrictionFrc.x, -30.0, 1e-12);
  F.PrevGripState = false;
  F.PrevFrc = F.FrictionFrc;
  F.PrevV = F.CurtV;
  // the velocity reverses: grips again here, from the previous friction force
  F.CurtR = {0.2, 0, 0};
  F.CurtV = {-1e-6, 0, 0};
  ComputePointFriction(F);
  EXPECT_TRUE(F.fGrip);
  EXPECT_NEAR(F.GripR.x, 0.2, 1e-15);
  EXPECT_NEAR(F.FrictionFrc.x, -30.0, 1e-9);
  // no normal force: out of contact, no friction
  F.NForce = 0;
  EXPECT_FALSE(ComputePointFriction(F));
  EXPECT_EQ(F.FrictionFrc.x, 0.0);
}

TEST_F(PointSets, ContactStateIsSavedWithTheRunStateAndReadBack) {
  for (const TKind& k0 : kKinds) {
    kind = &k0;
    SCOPED_TRACE(kind->name);
    TSimContPlanePoint& c = PointsOnGround({{0, 0, 0}, {0.2, 0, 0.5}, {0.1, 0.1, 0}}, "", true, false);
    data->f = "0.3";
    data->F0 = "0.5";
    c.RefreshExpressions(OwnRunData(), false);
    one->Set({0, 0, kind->z - 0.001}, Identity(), {0, 0, 0}, {0, 0, 0});
    c.Compute(OwnRunData());
    c.RefreshContactState();
    // dragged on by more than the grip holds: the points slip
    one->Set({0.01, 0, kind->z - 0.001}, Identity(), {0.05, 0, 0}, {0, 0, 0});
    c.Compute(OwnRunData());
    ASSERT_TRUE(c.Point(0)->FrictionData.fContact);
    ASSERT_FALSE(c.Point(1)->FrictionData.fContact);
    std::string stream;
    c.SaveXVA(stream);
    ASSERT_EQ(stream.size(), 3u * 16u);
    // a copy of the contact reads the records back
    std::unique_ptr<TSimContPlanePoint> copy = Make(*elements.back());
    TSimContPlanePoint& back = *copy;
    back.Point(1)->NormalForceValue = 7;
    int32_t position = 0;
    ASSERT_TRUE(back.ReadXVA(stream, position));
    EXPECT_EQ(position, 12);
    for (int32_t i : {0, 2}) {
      EXPECT_EQ(back.Point(i)->NormalForceValue, static_cast<double>(static_cast<float>(c.Point(i)->NormalForceValue)));
      for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(back.Point(i)->FrictionData.FrictionFrc(k),
                  static_cast<double>(static_cast<float>(c.Point(i)->FrictionData.FrictionFrc(k))));
    }
    EXPECT_NE(c.Point(0)->FrictionData.FrictionFrc.x, 0.0);
    EXPECT_EQ(back.Point(1)->NormalForceValue, 0.0);
    // a stream that ends too early changes nothing
    position = 1;
    back.Point(0)->NormalForceValue = 5;
    EXPECT_FALSE(back.ReadXVA(stream, position));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(back.Point(0)->NormalForceValue, 5);
    position = -4;
    EXPECT_FALSE(back.ReadXVA(stream, position));
    // a contact between parts of one body is switched off at the start
    c.SimBody2 = c.SimBody1;
    c.SetInitialState();
    EXPECT_FALSE(c.Enabled());
  }
}

// ---------------------------------------------------------------- points on a surface

// a point set of A on a surface z(x, y) of B (or the ground)
class ZPoints : public Contacts {
 protected:
  TSimContZPoint& Make(const char* surface, const std::vector<TVector3>& points, bool onGround, const char* cDiss,
                       const char* f, const char* F0) {
    TContFrc& e = Element(ckZPoints, onGround);
    auto& d = *dynamic_cast<TContZPoints*>(e.CFrcData.get());
    d.Surface.fContactFunction = surface;
    for (const TVector3& p : points) d.AddPoint(p);
    d.cStiff = "1e4";
    d.cDiss = cDiss;
    d.f = f;
    d.F0 = F0;
    return Sim<TSimContZPoint>(e, onGround);
  }
};

TEST_F(ZPoints, APointPressesAlongTheSurfaceNormalUnderIt) {
  // the point lies depth below the surface along its normal at a surface point
  // s = (x, y, z(x, y)) of body 2; the force is k depth + c vn along that normal,
  // sliding friction f N against the tangential velocity
  const double k = 1e4;
  struct TCase {
    const char* name;
    const char* surface;
    double a, b, c, q;  // z = a x + b y + c + q x^2
    bool onGround;
    double x, y, depth;
    Eigen::Vector3d vn;  // body 1's velocity: its normal (approach) and tangential speeds
    const char *cDiss, *f;
  } cases[] = {
      {"a flat surface", "0.25", 0, 0, 0.25, 0, true, 0.3, -0.2, 0.002, {0, 0, 0}, "0", "0"},
      {"a tilted plane", "0.3*p1-0.2*p2+0.1", 0.3, -0.2, 0.1, 0, true, 0.4, 0.7, 0.003, {0, 0, 0}, "0", "0"},
      {"a tilted plane, approaching", "0.3*p1-0.2*p2+0.1", 0.3, -0.2, 0.1, 0, true, -0.5, 0.2, 0.001,
       {0.05, 0, 0}, "200", "0"},
      {"a tilted plane of a turned body, sliding", "0.3*p1-0.2*p2+0.1", 0.3, -0.2, 0.1, 0, false, 0.1, 0.2, 0.002,
       {0.01, 1.5, -0.7}, "50", "0.3"},
      {"a curved surface", "0.2*p1-0.1+0.4*p1^2", 0.2, 0, -0.1, 0.4, false, 0.6, -0.3, 0.001, {0, 0, 0}, "0", "0"},
      {"above the surface", "0.3*p1-0.2*p2+0.1", 0.3, -0.2, 0.1, 0, true, 0.4, 0.7, -0.001, {0, 0, 0}, "0", "0"},
  };
  const TMatrix3 A2 = Turn({1, -0.5, 0.3}, 0.6), A1 = Turn({0.2, 1, 0.4}, -0.8);
  const Eigen::Vector3d o2(0.2, -0.1, 0.4), p1(0.05, -0.02, 0.1);  // the point in body 1's frame
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSimContZPoint& z = Make(c.surface, {Q(p1)}, c.onGround, c.cDiss, c.f, "0.5");
    ASSERT_TRUE(z.HasEvaluator());
    const Eigen::Matrix3d R2 = c.onGround ? Eigen::Matrix3d(Eigen::Matrix3d::Identity()) : Eigen::Matrix3d(E(A2).transpose());  // body 2 to global
    const Eigen::Vector3d O2 = c.onGround ? Eigen::Vector3d::Zero() : o2;
    if (!c.onGround) two->Set(Q(o2), A2, {0, 0, 0}, {0, 0, 0});
    // the surface point and normal in body 2's frame; the point below it
    const Eigen::Vector3d sp(c.x, c.y, c.a * c.x + c.b * c.y + c.c + c.q * c.x * c.x);
    const Eigen::Vector3d nl = Eigen::Vector3d(-(c.a + 2 * c.q * c.x), -c.b, 1.0).normalized();
    const Eigen::Vector3d local = sp - c.depth * nl;
    // the depth the contact sees: along the normal of the surface point straight above
    const double sz = c.a * local.x() + c.b * local.y() + c.c + c.q * local.x() * local.x();
    const Eigen::Vector3d nUnder = Eigen::Vector3d(-(c.a + 2 * c.q * local.x()), -c.b, 1.0).normalized();
    const double depth = (Eigen::Vector3d(local.x(), local.y(), sz) - local).dot(nUnder);
    if (c.q == 0) {
      EXPECT_NEAR(depth, c.depth, 1e-14);
    }
    const Eigen::Vector3d r = O2 + R2 * local, n = R2 * nUnder;
    // body 1's velocity: -vn.x along the normal, the rest along two tangents
    const Eigen::Vector3d t1 = n.unitOrthogonal(), t2 = n.cross(t1);
    const Eigen::Vector3d v = -c.vn.x() * n + c.vn.y() * t1 + c.vn.z() * t2;
    const Eigen::Vector3d o1 = r - E(A1).transpose() * p1;
    one->Set(Q(o1), A1, Q(v), {0, 0, 0});
    Clear();
    z.Compute(OwnRunData());
    if (c.depth < 0) {
      EXPECT_FALSE(z.ForceComputed);
      EXPECT_EQ(E(one->applForce).norm(), 0.0);
      continue;
    }
    ASSERT_TRUE(z.ForceComputed);
    const double cd = std::stod(c.cDiss), mu = std::stod(c.f);
    const double N = k * depth + cd * c.vn.x();
    EXPECT_NEAR(z.Point(0)->Delta, depth, 1e-12);
    EXPECT_NEAR(z.Point(0)->NormalForceValue, N, 1e-8);
    EXPECT_NEAR((E(z.Point(0)->NormalForce) - N * n).norm(), 0.0, 1e-8);
    const Eigen::Vector3d vt = v - v.dot(n) * n;
    const Eigen::Vector3d friction = vt.norm() > 0 ? Eigen::Vector3d(-mu * N * vt.normalized()) : Eigen::Vector3d::Zero();
    EXPECT_NEAR((E(z.Point(0)->FrictionForce) - friction).norm(), 0.0, 1e-8);
    const Eigen::Vector3d F = N * n + friction;
    EXPECT_NEAR((E(z.frc1) - F).norm(), 0.0, 1e-8);
    EXPECT_NEAR((E(one->applForce) - F).norm(), 0.0, 1e-8);
    // moments about the body origins, in body axes
    EXPECT_NEAR((E(one->applMoment) - E(A1) * (r - o1).cross(F)).norm(), 0.0, 1e-8);
    if (!c.onGround) {
      EXPECT_NEAR((E(two->applForce) + F).norm(), 0.0, 1e-8);
      EXPECT_NEAR((E(two->applMoment) + E(A2) * (r - o2).cross(F)).norm(), 0.0, 1e-8);
    } else {
      EXPECT_FALSE(ground->afrcPresented);
    }
  }
  // height and slopes against the closed form
  TSimContZPoint& z = Make("0.3*p1^2-0.2*p2+0.1*p1*p2", {{0, 0, 0}}, true, "0", "0", "0");
  double h, hx, hy;
  z.GetZFunction(0.4, -0.3, h, hx, hy);
  EXPECT_NEAR(h, 0.3 * 0.16 + 0.06 - 0.012, 1e-14);
  EXPECT_NEAR(hx, 0.6 * 0.4 + 0.1 * -0.3, 1e-8);
  EXPECT_NEAR(hy, -0.2 + 0.1 * 0.4, 1e-8);
}

TEST_F(ZPoints, JacobianBlocksMatchCentralDifferences) {
  // both kinds of point set on the same tilted plane: its normal
  RunOfThread().Settings.Integration.Jacobian = true;
  const Eigen::Vector3d nrm = Eigen::Vector3d(-0.3, 0.2, 1.0).normalized();
  struct TCase {
    const char* name;
    bool surface, grip;
    double alpha, alpha2;  // velocity and coordinate weights
    const char *cDiss, *f;
  } cases[] = {
      {"plane, sliding: stiffness", false, false, 0.0, 1.0, "0", "0"},
      {"surface, sliding: stiffness", true, false, 0.0, 1.0, "0", "0"},
      {"surface, sliding: damping", true, false, 1.0, 0.0, "150", "0"},
      {"plane, gripping", false, true, 0.5, 1.0, "150", "0.3"},
      {"surface, gripping", true, true, 0.5, 1.0, "150", "0.3"},
  };
  const std::vector<TVector3> points = {{0.1, 0, 0}, {-0.05, 0.2, 0.02}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    OwnRunData().State.Alpha = c.alpha;
    OwnRunData().State.Alpha2 = c.alpha2;
    TContFrc& e = Element(c.surface ? ckZPoints : ckPlanePoint, true);
    auto& d = *dynamic_cast<TContPlanePoint*>(e.CFrcData.get());
    if (c.surface) {
      dynamic_cast<TContZPoints&>(d).Surface.fContactFunction = "0.3*p1-0.2*p2";
    } else {
      d.SetPlaneNormal(Q(nrm));
    }
    for (const TVector3& p : points) d.AddPoint(p);
    d.cStiff = "1e4";
    d.cDiss = c.cDiss;
    d.f = c.f;
    d.F0 = "0.5";
    TSimContPlanePoint& s = c.surface ? static_cast<TSimContPlanePoint&>(Sim<TSimContZPoint>(e, true))
                                      : Sim<TSimContPlanePoint>(e, true);
    const TMatrix3 A1 = Turn({0.3, 1, -0.2}, 0.4);
    // at rest, the highest point 2 mm below the plane through (0.4, 0.3, 0.06)
    const Eigen::Vector3d onPlane(0.4, 0.3, 0.06);
    ASSERT_NEAR(onPlane.dot(nrm), 0.0, 1e-15);
    double highest = -1e300;
    for (const TVector3& p : points) highest = std::max(highest, (E(A1).transpose() * E(p)).dot(nrm));
    const Eigen::Vector3d o1 = onPlane - (0.002 + highest) * nrm;
    const Eigen::Vector3d v0(0, 0, 0), w0(0, 0, 0);
    auto force = [&](const Eigen::Vector3d& o, const TMatrix3& A, const Eigen::Vector3d& v, const Eigen::Vector3d& w) {
      one->Set(Q(o), A, Q(v), Q(w));
      Clear();
      s.Compute(OwnRunData());
      return E(s.frc1);
    };
    force(o1, A1, v0, w0);
    if (c.grip) {
      // the points touched at the last accepted step and grip where they are
      s.RefreshContactState();
      force(o1, A1, v0, w0);
      for (int32_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(s.Point(i)->FrictionData.fGrip);
      }
    }
    ASSERT_TRUE(s.ForceComputed);
    const Eigen::Matrix3d J11 = E(s.J11(1, 1)), J12 = E(s.J11(1, 2)), J21 = E(s.J11(2, 1));
    EXPECT_GT(J11.norm(), 0.0);
    EXPECT_EQ(one->JArrayCount, 1);
    EXPECT_EQ(ground->JArrayCount, 0);
    // the force's central differences by translation and by a turn about the
    // global origin, and by the velocities of both, weighted as the integrator weighs them
    Eigen::Matrix3d fdTrans = Eigen::Matrix3d::Zero(), fdRot = Eigen::Matrix3d::Zero();
    const double h = 1e-7;
    for (int j = 0; j < 3; ++j) {
      const Eigen::Vector3d u = Eigen::Vector3d::Unit(j);
      const Eigen::Matrix3d rp = Eigen::AngleAxisd(h, u).toRotationMatrix();
      const Eigen::Matrix3d rm = Eigen::AngleAxisd(-h, u).toRotationMatrix();
      TMatrix3 Ap, Am;
      const Eigen::Matrix3d ap = E(A1) * rp.transpose(), am = E(A1) * rm.transpose();
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) Ap(a, b) = ap(a - 1, b - 1), Am(a, b) = am(a - 1, b - 1);
      fdTrans.col(j) -= c.alpha2 * (force(o1 + h * u, A1, v0, w0) - force(o1 - h * u, A1, v0, w0)) / (2 * h);
      fdRot.col(j) -= c.alpha2 * (force(rp * o1, Ap, v0, w0) - force(rm * o1, Am, v0, w0)) / (2 * h);
      fdTrans.col(j) -= c.alpha * (force(o1, A1, v0 + h * u, w0) - force(o1, A1, v0 - h * u, w0)) / (2 * h);
      fdRot.col(j) -= c.alpha * (force(o1, A1, v0 + h * u.cross(o1), w0 + h * u) -
                                 force(o1, A1, v0 - h * u.cross(o1), w0 - h * u)) / (2 * h);
    }
    const double scale = 1 + J11.norm();
    EXPECT_LT((J11 - fdTrans).norm(), 1e-5 * scale) << "\n" << J11 << "\n" << fdTrans;
    EXPECT_LT((J12 - fdRot).norm(), 1e-5 * scale) << "\n" << J12 << "\n" << fdRot;
    EXPECT_LT((J21 - J12.transpose()).norm(), 1e-9 * scale);
  }
}

TEST_F(ZPoints, SurfacesWithoutASourceAreNotBuilt) {
  struct TCase {
    int32_t description;
    bool built;
  } cases[] = {{kZFunctionExpression, true}, {kZFunctionExternal, false}, {kZFunctionPolyGO, false}};
  // (neither a library procedure nor an image is there to be found)
  for (const TCase& c : cases) {
    TContFrc& e = Element(ckZPoints, true);
    auto& d = *dynamic_cast<TContZPoints*>(e.CFrcData.get());
    d.Surface.SetFunctionDescription(c.description);
    d.Surface.fContactFunction = c.description == kZFunctionExpression ? "0.1*p1" : "";
    std::unique_ptr<TSimAppliedForce> f = CreateSimContact(&e);
    EXPECT_EQ(f != nullptr, c.built) << c.description;
    EXPECT_EQ(dynamic_cast<TSimContZPoint*>(f.get()) != nullptr, c.built) << c.description;
  }
  // a surface that has no finite height under a point leaves it out of contact
  TSimContZPoint& z = Make("p2*exp(1000*p1)", {{1, 0, 0}, {-0.5, 0, 0}}, true, "0", "0", "0");
  one->Set({0, 0, -0.001}, Identity(), {0, 0, 0}, {0, 0, 0});
  Clear();
  z.Compute(OwnRunData());
  EXPECT_FALSE(z.Point(0)->FrictionData.fContact);
  EXPECT_EQ(z.Point(0)->NormalForceValue, 0.0);
  EXPECT_GT(z.Point(1)->NormalForceValue, 0.0);
  EXPECT_TRUE(std::isfinite(z.frc1.z));
}

}  // namespace
}  // namespace qw::testing_sim
