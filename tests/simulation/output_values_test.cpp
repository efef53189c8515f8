// Values of output variables at a known state of a double pendulum, against
// body frames composed with Eigen and derivatives taken by finite differences
// along q(t) = q0 + v t + a t^2 / 2; energies against their closed forms;
// force vectors and their signs on either body.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/mbs_object.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Eigen::VectorXd;

constexpr double kG = 9.81;

class OutputValues : public RunFixture {
 protected:
  void TearDown() override {
    ZDown = false;
    OwnRunData().State.ReactionsComputed = false;
    OwnRunData().State.DllConnection.UVarsPtr = nullptr;
    RunFixture::TearDown();
  }
  void SetState() {
    q0.resize(2);
    v0.resize(2);
    a0.resize(2);
    q0 << 0.4, -0.9;
    v0 << 0.7, -1.3;
    a0 << 0.5, 2.1;
    State(q0, v0, a0);
  }
  // body frames (body to global) at time t along the path; body 0 is the ground
  void Frames(double t, std::vector<Matrix3d>& R, std::vector<Vector3d>& p) const {
    const VectorXd q = q0 + v0 * t + a0 * t * t / 2;
    auto rz = [](double a) { return Eigen::AngleAxisd(a, Vector3d::UnitZ()).toRotationMatrix(); };
    R = {Matrix3d::Identity(), rz(q(0)), rz(q(0) + q(1))};
    p = {Vector3d::Zero(), Vector3d::Zero(), rz(q(0)) * Vector3d(data.l1, 0, 0)};
  }
  // a quantity of the path at t and its first and second derivative at 0
  static Vector3d D(const std::function<Vector3d(double)>& f, int order) {
    const double h = 1e-4;
    if (order == 0) return f(0);
    if (order == 1) return (f(h) - f(-h)) / (2 * h);
    return (f(h) - 2 * f(0) + f(-h)) / (h * h);
  }
  VectorXd q0, v0, a0;
};

Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
TVector3 T(const Vector3d& v) { return {v.x(), v.y(), v.z()}; }

TEST_F(OutputValues, KinematicVariablesInGroundAndBodyFrames) {
  Open();
  SetState();
  const Vector3d ro(0.3, -0.2, 0.1), ro2(0.25, 0.15, -0.05);
  // point ro of body b, point ro2 of body b2, seen from body b2 when rel
  auto point = [&](int b, const Vector3d& r) {
    return [=, this](double t) {
      std::vector<Matrix3d> R;
      std::vector<Vector3d> p;
      Frames(t, R, p);
      return Vector3d(p[static_cast<size_t>(b)] + R[static_cast<size_t>(b)] * r);
    };
  };
  // the point seen from a body: its coordinates there, turned back into global axes at 0
  auto seenFrom = [&](int b, int b2, const Vector3d& r) {
    return [=, this](double t) {
      std::vector<Matrix3d> R, R0;
      std::vector<Vector3d> p, p0;
      Frames(t, R, p);
      Frames(0, R0, p0);
      const size_t i = static_cast<size_t>(b), j = static_cast<size_t>(b2);
      return Vector3d(R0[j] * (R[j].transpose() * (p[i] + R[i] * r - p[j])));
    };
  };
  std::vector<Matrix3d> R;
  std::vector<Vector3d> p;
  Frames(0, R, p);
  struct Case {
    const char* what;
    int loctype, body, body2, bdref;
    Vector3d expected;
  };
  const Vector3d P2 = point(2, ro)(0), P1 = point(1, ro)(0);
  const std::vector<Case> cases = {
      {"position of a point of body 2", 0, 2, 0, 0, P2},
      {"position of a point of body 1", 0, 1, 0, 0, P1},
      {"position in the axes of body 1", 0, 2, 0, 1, R[1].transpose() * P2},
      {"position relative to body 1", 0, 2, 1, 0, P2 - p[1]},
      {"velocity in the ground frame", 1, 2, 0, 0, D(point(2, ro), 1)},
      {"velocity in the axes of body 2", 1, 2, 0, 2, R[2].transpose() * D(point(2, ro), 1)},
      {"velocity seen from body 1", 1, 2, 1, 0, D(seenFrom(2, 1, ro), 1)},
      {"acceleration in the ground frame", 2, 2, 0, 0, D(point(2, ro), 2)},
      {"acceleration seen from body 1", 2, 2, 1, 0, D(seenFrom(2, 1, ro), 2)},
      {"acceleration of body 1 in its axes", 2, 1, 0, 1, R[1].transpose() * D(point(1, ro), 2)},
  };
  for (const Case& c : cases) {
    for (int comp = 0; comp <= 3; ++comp) {
      SCOPED_TRACE(std::string(c.what) + " component " + std::to_string(comp));
      TVariableFields v;
      v.v_type = 11;
      v.v_loctype = c.loctype;
      v.v_nr = c.body;
      v.v_body2 = c.body2;
      v.v_bdref = c.bdref;
      v.v_ro = T(ro);
      v.v_component = comp;
      const double want = comp == 3 ? c.expected.norm() : c.expected(comp);
      EXPECT_NEAR(ComputeElementVariable(v), want, 1e-5 * (1 + std::abs(want)));
    }
  }
  // two points: the vector between them, the rate and the second rate of their distance
  {
    TVariableFields v;
    v.v_type = 11;
    v.v_nr = 2;
    v.v_body2 = 1;
    v.v_ro = T(ro);
    v.v_ro2 = T(ro2);
    v.v_loctype = 3;
    const Vector3d d = point(2, ro)(0) - point(1, ro2)(0);
    for (int comp = 0; comp < 3; ++comp) {
      v.v_component = comp;
      EXPECT_NEAR(ComputeElementVariable(v), d(comp), 1e-12);
    }
    auto dist = [&](double t) { return Vector3d(Vector3d::Constant((point(2, ro)(t) - point(1, ro2)(t)).norm())); };
    v.v_loctype = 4;
    v.v_component = 3;
    EXPECT_NEAR(ComputeElementVariable(v), D(dist, 1)(0), 1e-6);
    // the second rate uses the origins' accelerations: the origin of body 2 and a ground point
    v.v_loctype = 5;
    v.v_body2 = 0;
    v.v_ro = {0, 0, 0};
    const Vector3d g(0.3, 0.4, 0.0);
    v.v_ro2 = T(g);
    auto dist0 = [&](double t) { return Vector3d(Vector3d::Constant((point(2, Vector3d::Zero())(t) - g).norm())); };
    EXPECT_NEAR(ComputeElementVariable(v), D(dist0, 2)(0), 1e-4);
  }
}

TEST_F(OutputValues, AnglesCoordinatesAndRules) {
  Open();
  SetState();
  struct Case {
    const char* what;
    int type, loctype, nr, body2, component;
    double expected;
  };
  const std::vector<Case> cases = {
      {"coordinate 2", 0, 0, 2, 0, 0, q0(1)},
      {"velocity of coordinate 1", 0, 1, 1, 0, 0, v0(0)},
      {"acceleration of coordinate 2", 0, 2, 2, 0, 0, a0(1)},
      {"coordinate 3 is none", 0, 0, 3, 0, 0, 0.0},
      {"angle of body 2", 10, 0, 2, 0, 3, std::abs(q0(0) + q0(1))},
      {"angle of body 2 to body 1", 10, 0, 2, 1, 3, std::abs(q0(1))},
      {"angular velocity of body 2", 10, 1, 2, 0, 2, v0(0) + v0(1)},
      {"angular velocity of body 2 to body 1", 10, 1, 2, 1, 2, v0(1)},
      {"angular acceleration of body 2", 10, 2, 2, 0, 2, a0(0) + a0(1)},
      {"angular acceleration of body 2 to body 1", 10, 2, 2, 1, 2, a0(1)},
      {"a body that is not there", 10, 1, 3, 0, 2, 0.0},
      {"a second body that is not there", 11, 0, 2, 5, 0, 0.0},
      {"a kind that is not evaluated", 27, 0, 1, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVariableFields v;
    v.v_type = c.type;
    v.v_loctype = c.loctype;
    v.v_nr = c.nr;
    v.v_body2 = c.body2;
    v.v_component = c.component;
    EXPECT_NEAR(ComputeElementVariable(v), c.expected, 1e-12);
  }
  // a bad subsystem gives 0
  TVariableFields bad;
  bad.v_isubs = 2;
  EXPECT_EQ(ComputeElementVariable(bad), 0.0);

  // ZDown turns y and z, not x, and not in a frame of the variable's own
  TVariableFields v;
  v.v_type = 11;
  v.v_nr = 2;
  v.v_ro = {0.3, 0.2, 0.4};
  double plain[3];
  for (int c = 0; c < 3; ++c) {
    v.v_component = c;
    plain[c] = ComputeElementVariable(v);
  }
  ZDown = true;
  for (int c = 0; c < 3; ++c) {
    v.v_component = c;
    EXPECT_DOUBLE_EQ(ComputeElementVariable(v), c == 0 ? plain[0] : -plain[c]) << c;
  }
  // components in the frame of a matrix (rows): here the frame turned by 90 degrees about z
  TMatrix3 a{};
  a(1, 2) = 1;
  a(2, 1) = -1;
  a(3, 3) = 1;
  v.fA01 = a;
  const Matrix3d A = (Matrix3d() << 0, 1, 0, -1, 0, 0, 0, 0, 1).finished();
  const Vector3d w = A.transpose() * Vector3d(plain[0], plain[1], plain[2]);
  for (int c = 0; c < 3; ++c) {
    v.v_component = c;
    EXPECT_NEAR(ComputeElementVariable(v), w(c), 1e-12) << c;
  }
  v.v_component = 3;
  EXPECT_NEAR(ComputeElementVariable(v), Vector3d(plain[0], plain[1], plain[2]).norm(), 1e-12);
}

TEST_F(OutputValues, PendulumEnergyClosedForm) {
  Open(false);
  const double m = data.m1, lc = data.lc1, I = data.I1;
  double uvars[2002] = {};
  for (const auto& [q, v] : std::vector<std::pair<double, double>>{{0.0, 0.0}, {0.6, 1.5}, {-2.2, -0.4}}) {
    SCOPED_TRACE(q);
    VectorXd qq(1), vv(1), aa(1);
    qq << q;
    vv << v;
    aa << 0.0;
    State(qq, vv, aa);
    const double kinetic = 0.5 * (I + m * lc * lc) * v * v;
    const double potential = m * kG * lc * std::sin(q);  // gravity along -y
    EXPECT_NEAR(TotalKineticEnergy(), kinetic, 1e-12);
    EXPECT_NEAR(TotalMechanicalEnergy(), kinetic + potential, 1e-12);
    // the same through user variables 1997 and 1998
    OwnRunData().State.DllConnection.UVarsPtr = uvars;
    TVariableFields var;
    var.v_type = 4;
    var.v_nr = 1997;
    EXPECT_NEAR(ComputeElementVariable(var), kinetic + potential, 1e-12);
    var.v_nr = 1998;
    EXPECT_NEAR(ComputeElementVariable(var), kinetic, 1e-12);
    uvars[5] = 42.0;
    var.v_nr = 5;
    EXPECT_EQ(ComputeElementVariable(var), 42.0);
    OwnRunData().State.DllConnection.UVarsPtr = nullptr;
  }
}

TEST_F(OutputValues, DoublePendulumKineticEnergyIsThatOfTheMassMatrix) {
  Open();
  SetState();
  const double c2 = std::cos(q0(1));
  Eigen::Matrix2d M;
  M(0, 0) = data.I1 + data.I2 + data.m1 * data.lc1 * data.lc1 +
            data.m2 * (data.l1 * data.l1 + data.lc2 * data.lc2 + 2 * data.l1 * data.lc2 * c2);
  M(0, 1) = M(1, 0) = data.I2 + data.m2 * (data.lc2 * data.lc2 + data.l1 * data.lc2 * c2);
  M(1, 1) = data.I2 + data.m2 * data.lc2 * data.lc2;
  EXPECT_NEAR(TotalKineticEnergy(), 0.5 * v0.dot(M * v0), 1e-12);
  EXPECT_NEAR(TotalKineticEnergy(), subsystem->KineticEnergy(), 1e-12);
}

TEST_F(OutputValues, BipolarForceOnEitherBody) {
  data.withSpring = true;
  Open();
  SetState();
  ASSERT_EQ(model->ElementCount(etBFrc, false, false), 1);
  TBasicElement* element = model->GetElement(0, etBFrc, false);
  TSimCustomScalarFrc* f = nullptr;
  for (int32_t i = 0; i < subsystem->BipolarFrcList.Count(); ++i)
    if (subsystem->BipolarFrcList[i]->Parent == element)
      f = dynamic_cast<TSimCustomScalarFrc*>(subsystem->BipolarFrcList[i]);
  if (!f) {
    auto made = std::make_unique<TSimBipolarFrc>(element);
    f = made.get();
    subsystem->BipolarFrcList.Add(std::move(made));
  }
  f->SimBody1 = Body(1);
  f->SimBody2 = Body(2);
  // the state of the last force evaluation: force on body 2, points, scalar, length and rate
  f->Force = {3.0, -4.0, 1.0};
  f->GlobalPoints = {TVector3{0.1, 0.2, 0.0}, TVector3{1.0, 0.5, 0.0}};
  f->Value = 5.0;
  f->x_ = 0.8;
  f->v_ = -0.3;
  struct Case {
    int side, component;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{1, 0, -3.0}, {2, 0, 3.0}, {1, 1, 4.0}, {2, 2, 1.0}, {1, 3, 5.0},
                                         {2, 3, -5.0}, {1, 5, 0.8}, {2, 6, -0.3}}) {
    SCOPED_TRACE(std::to_string(c.side) + "/" + std::to_string(c.component));
    TVariableFields v;
    v.v_type = 8;
    v.v_ActsOnBody = c.side;
    v.v_component = c.component;
    EXPECT_DOUBLE_EQ(ComputeElementVariable(v), c.expected);
  }
  // the vector and its point on the side's body
  TVariableFields v;
  v.v_type = 8;
  v.v_ActsOnBody = 1;
  TVector3 F, P;
  ComputeElementForce(v, F, P);
  EXPECT_EQ(E(F), Vector3d(-3, 4, -1));
  EXPECT_EQ(E(P), Vector3d(0.1, 0.2, 0));
  v.v_ActsOnBody = 2;
  ComputeElementForce(v, F, P);
  EXPECT_EQ(E(F), Vector3d(3, -4, 1));
  EXPECT_EQ(E(P), Vector3d(1.0, 0.5, 0));
  // an element that is not there
  v.v_nr = 2;
  ComputeElementForce(v, F, P);
  EXPECT_EQ(E(F), Vector3d::Zero());
  EXPECT_EQ(ComputeElementVariable(v), 0.0);

  // the vector set of body 2: its weight at its centre of mass and the force with the sign of side 2
  TVariableFields set;
  set.v_type = 19;
  set.v_SetOfInicies = {2};
  set.v_SetOfConditions = {1, 0, 0};
  // the weight, the force and moment of joint 2's laws (it has none), the bipolar force
  auto list = AddForcesAsVectors(set);
  ASSERT_EQ(list->Count(), 4);
  std::vector<Matrix3d> R;
  std::vector<Vector3d> p;
  Frames(0, R, p);
  EXPECT_LT((E((*list)[0]->Vector) - Vector3d(0, -kG * data.m2, 0)).norm(), 1e-12);
  EXPECT_LT((E((*list)[0]->Point) - (p[2] + R[2] * Vector3d(data.lc2, 0, 0))).norm(), 1e-12);
  EXPECT_EQ((*list)[0]->VectorType, vtForce);
  EXPECT_EQ((*list)[1]->VectorType, vtForce);
  EXPECT_EQ((*list)[2]->VectorType, vtMoment);
  EXPECT_EQ(E((*list)[1]->Vector).norm() + E((*list)[2]->Vector).norm(), 0.0);
  EXPECT_EQ(E((*list)[3]->Vector), Vector3d(3, -4, 1));
  // body 1 takes the opposite; the loads it exerts point the other way (both joints are at it)
  set.v_SetOfInicies = {1};
  set.v_loctype = 1;
  list = AddForcesAsVectors(set);
  ASSERT_EQ(list->Count(), 6);
  EXPECT_EQ(E((*list)[5]->Vector), Vector3d(3, -4, 1));
  EXPECT_LT((E((*list)[0]->Vector) - Vector3d(0, kG * data.m1, 0)).norm(), 1e-12);
  // all switches off: nothing
  set.v_SetOfConditions = {0, 0, 0};
  EXPECT_EQ(AddForcesAsVectors(set)->Count(), 0);
}

TEST_F(OutputValues, LookupsByNameAndNumber) {
  Open();
  int32_t nr = 0, isubs = 0;
  EXPECT_EQ(FindElementByFullName(etBody, "b2", nr, isubs), 0);
  EXPECT_EQ(nr, 2);
  EXPECT_EQ(isubs, 1);
  EXPECT_EQ(FindElementByFullName(etJoint, "Nothing", nr, isubs), -1);
  EXPECT_EQ(nr, -1);
  std::string name;
  BodyNameOfIndex(0, 1, name);
  EXPECT_EQ(name, "Base0");
  BodyNameOfIndex(1, 1, name);
  EXPECT_EQ(name, "B1");
  BodyNameOfIndex(7, 1, name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(GetJointNameByIndex(2, 1), "J2");
  GetElementFullNameByIndex(name, etJoint, 1, 3);
  EXPECT_EQ(name, "");
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace QW_UNIT {

// variables bound once read what the general path reads, at every state and under every rule
TEST_F(OutputValues, BoundVariablesReadWhatTheGeneralPathReads) {
  Open();
  struct Case {
    int type, loctype, nr, body2, bdref;
  };
  std::vector<Case> cases;
  for (int q = 0; q <= 2; ++q)
    for (int nr = 1; nr <= 3; ++nr) cases.push_back({0, q, nr, 0, 0});
  for (int q = 0; q <= 5; ++q)
    for (int nr = 1; nr <= 3; ++nr) {
      cases.push_back({11, q, nr, 0, 0});
      cases.push_back({11, q, nr, 1, 0});
      cases.push_back({11, q, nr, 0, 2});
      cases.push_back({10, q, nr, 0, 0});
      cases.push_back({10, q, nr, 1, 1});
    }
  std::vector<TVariableFields> vars;
  for (const Case& c : cases)
    for (int comp = -1; comp <= 6; ++comp) {
      TVariableFields v;
      v.v_type = c.type;
      v.v_loctype = c.loctype;
      v.v_nr = c.nr;
      v.v_body2 = c.body2;
      v.v_bdref = c.bdref;
      v.v_component = comp;
      v.v_ro = {0.3, -0.2, 0.1};
      vars.push_back(v);
    }
  // bound at one state, read at others
  SetState();
  std::vector<TOutputBinding> bound;
  int direct = 0;
  for (const TVariableFields& v : vars) {
    bound.push_back(ResolveOutputVariable(v));
    direct += bound.back().Direct != 0;
  }
  EXPECT_GT(direct, 100);
  // bound once more with the points shared within a row
  TOutputRowCache cache;
  std::vector<TOutputBinding> shared;
  int sharing = 0;
  for (const TVariableFields& v : vars) {
    shared.push_back(ResolveOutputVariable(v, cache));
    sharing += shared.back().Shared >= 0;
  }
  EXPECT_GT(sharing, 20);
  TMatrix3 frame{};
  frame(1, 2) = 1;
  frame(2, 1) = -1;
  frame(3, 3) = 1;
  for (int pass = 0; pass < 4; ++pass) {
    VectorXd q(2), v(2), a(2);
    q << 0.4 - pass, 1.1 * pass - 0.9;
    v << 0.7 + pass, -1.3;
    a << 0.5, 2.1 - pass;
    State(q, v, a);
    ZDown = pass == 2;
    cache.NewRow();
    // a plan of the whole list, made with the fields of this pass, fills a row of floats
    std::vector<TVariableFields> planned = vars;
    TOutputRowPlan plan;
    for (size_t i = 0; i < planned.size(); ++i) {
      TVariableFields& p = planned[i];
      if (pass == 3) p.fA01 = frame;
      if (pass == 1) p.v_ro = {-0.1, 0.25, 0.4};
      if (shared[i].Direct == 4) p.v_ro2 = {7, 7, 7};
      plan.Add(p);
    }
    plan.AddOwn();
    std::string row(4 * (vars.size() + 1), '\0');
    plan.FillRow(row.data(), [&](size_t k) { return static_cast<double>(k) + 0.5; });
    auto rowValue = [&](size_t k) {
      float f;
      std::memcpy(&f, row.data() + 4 * k, 4);
      return f;
    };
    EXPECT_EQ(rowValue(vars.size()), static_cast<float>(vars.size()) + 0.5f);
    for (size_t i = 0; i < vars.size(); ++i) {
      TVariableFields a1 = vars[i], a2 = vars[i], a3 = vars[i];
      if (pass == 3) a1.fA01 = a2.fA01 = a3.fA01 = frame;
      // a point moved after the binding is not read from the row's shared vectors
      if (pass == 1) a1.v_ro = a2.v_ro = a3.v_ro = {-0.1, 0.25, 0.4};
      if (shared[i].Direct == 4) a3.v_ro2 = {7, 7, 7};
      const double general = ComputeElementVariable(a1);
      SCOPED_TRACE("variable " + std::to_string(i) + " pass " + std::to_string(pass));
      EXPECT_EQ(BoundVariableValue(a2, bound[i]), general);
      EXPECT_EQ(a1.v_ro2.x, a2.v_ro2.x);
      EXPECT_EQ(BoundVariableValue(a3, shared[i], cache), general);
      if (shared[i].Direct == 4) {
        EXPECT_EQ(a3.v_ro2.x, 0.0);
      }
      const float value = rowValue(i), wanted = static_cast<float>(general);
      EXPECT_EQ(std::memcmp(&value, &wanted, 4), 0) << value << " " << wanted;
      EXPECT_EQ(planned[i].v_ro2.x, a1.v_ro2.x);
    }
  }
  ZDown = false;
}

}  // namespace
}  // namespace qw::testing_sim
