// The service table during a run: a numeric subsystem of a small model is
// set to a state, its kinematics computed, then the table's procedures are
// called from a C library and directly. Oracles: the closed-form kinematics
// of a slider on a turning arm and of a body turned about three axes (Eigen),
// and the balance of action and reaction for the loads.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/identifiers.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/expressions/library_functions.h"
#include "modeltext/services.h"
#include "platform/shared_library.h"
#include "simulation/kinematic_functions.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/service_table.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using Eigen::Matrix3d;
using Eigen::Vector3d;

Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
Vector3d E(const double* v) { return {v[0], v[1], v[2]}; }
Matrix3d E(const TMatrix3& m) {
  Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}
Matrix3d Rz(double a) { return Eigen::AngleAxisd(a, Vector3d::UnitZ()).toRotationMatrix(); }

// B1 turns about z (J1); B2 slides along B1's x (J2); B3 turns about z, y', x'' (J3)
const char* kModel =
    "with main; version=70 ;\n"
    "with body1; name=\"Arm\"; m=2; ixx=0.1; iyy=0.2; izz=0.3; rcx=0.4; \n"
    "  cpoints={'0.5' '0' '0' 'P1'}; \n"
    "  opoints={'0' '0' '0' 'F1' '3' '30' '0' '0' '0' '0'}; \n"
    "with body2; name=\"Slider\"; m=1; ixx=0.1; iyy=0.1; izz=0.1; \n"
    "  cpoints={'0' '0.3' '0' 'P2'}; \n"
    "with body3; name=\"Gimbal\"; m=3; ixx=0.2; iyy=0.3; izz=0.4; \n"
    "  opoints={'0' '0' '0' 'F3' '1' '20' '2' '-35' '3' '50'}; \n"
    "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"Arm\"; \n"
    "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
    "with joint2; name=\"J2\"; type=comm; bd1=\"Arm\"; bd2=\"Slider\"; \n"
    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
    "with joint3; name=\"J3\"; type=comm; bd1=\"Base0\"; bd2=\"Gimbal\"; \n"
    "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
    "  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n"
    "  with et; type=rv; ex=1; ey=0; ez=0; coord0=0; \n"
    "with end;\n";

// the state: arm angle, slider travel, three gimbal angles
struct State {
  double th, s, q3, q4, q5;
  double w, ds, w3, w4, w5;
  double al, dds;
};

class ServiceTableTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
    model::Services().AccelerationsRequested = [] { return true; };
    modeltext::ResetServices();
    InstallModelServices();
    RegisterKinematicFunctions();
    model = ReadModel(kModel);
    model->SetName("Rig");
    model->SetSimGlobalIndex(1);
    model->SetSimLocalIndex(1);
    subsystem = std::make_unique<TSimSubsystem>(model.get());
    subsystem->fssindex = 1;
    OwnRunData().State.SimSubsystems = {subsystem.get()};
    subsystem->Init(OwnRunData());
    subsystem->CreateBodies();
    subsystem->SubsInitialAllocMem();
    subsystem->RefreshExpressions(OwnRunData(), false);
    modeltext::Services().RunTimeModel = [this]() -> TQWCustomObject* { return model.get(); };
  }
  void TearDown() override {
    if (lib) platform::CloseSharedLibrary(lib);
    subsystem.reset();
    model.reset();
    UserVectors().clear();
    modeltext::ResetServices();
    InstallModelServices();
    SimTest::TearDown();
  }
  // the state set and the kinematics computed as a step does
  void Set(const State& st) {
    const double q[5] = {st.th, st.s, st.q3, st.q4, st.q5};
    const double v[5] = {st.w, st.ds, st.w3, st.w4, st.w5};
    const double a[5] = {st.al, st.dds, 0, 0, 0};
    TSimSubsystem* s = subsystem.get();
    ASSERT_EQ(s->fSizeCount, 5);
    for (int i = 0; i < 5; ++i) {
      s->X(i + 1) = q[i];
      s->V(i + 1) = v[i];
      s->IntegrSet.accVec[static_cast<size_t>(i)] = a[i];
      s->IntegrSet.dx[2][static_cast<size_t>(i)] = a[i];
    }
    s->Refresh(OwnRunData());
    int32_t isubs = 1;
    OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
    s->DoSimbNumeric(OwnRunData(), false, s->xss[0].data(), s->xss[1].data(), isubs, 0, 0);
    OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
  }
  // the C library with the table handed over as the run-time object does
  template <class F>
  F Sym(const char* name) {
    if (!lib) {
      std::string error;
      lib = platform::OpenSharedLibrary(QW_SVCLIB, &error);
      EXPECT_TRUE(lib) << error;
      DllConnRec rec{};
      rec.NSubsys = 1;
      rec.GetVarsProcPtr = ServiceTablePtr();
      reinterpret_cast<void (*)(DllConnRec*)>(platform::SharedLibrarySymbol(lib, "DllInitData"))(&rec);
    }
    auto f = reinterpret_cast<F>(platform::SharedLibrarySymbol(lib, name));
    EXPECT_TRUE(f) << name;
    return f;
  }
  TBasicElement* Point(const char* name) {
    return modeltext::Services().ModelElement(atPoint, name, model.get());
  }
  double Calc(const std::string& formula) {
    TParser parser;
    parser.LocalQWObject = model.get();
    auto root = parser.Parse(formula);
    return CalcUnit(root.get());
  }
  TSimCustomBody* Body(int i) { return subsystem->ArrayOfBody.GetItem(i); }

  void* lib = nullptr;
  std::unique_ptr<TQWMBSObject> model;
  std::unique_ptr<TSimSubsystem> subsystem;
};

const State kStates[] = {
    {0.4, 0.8, 0.3, -0.5, 1.1, 1.5, 0.7, 0.4, -0.9, 0.6, 0.3, -0.4},
    {-2.0, 1.3, -1.2, 0.9, -2.5, -0.8, -1.1, 1.2, 0.2, -1.5, -1.7, 2.0},
    {1.0, 0.5, 2.8, 0.1, 0.2, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
};

TEST_F(ServiceTableTest, EverySlotHoldsAProcedureExceptTheUnusedOnes) {
  static_assert(sizeof(TGetVarsProc) == QW_SERVICE_SLOT_COUNT * sizeof(void*));
  unsigned char mask[QW_SERVICE_SLOT_COUNT] = {};
  ASSERT_EQ(Sym<int (*)(unsigned char*)>("SvcFilledSlots")(mask), QW_SERVICE_SLOT_COUNT - 8);
  for (int i = 0; i < QW_SERVICE_SLOT_COUNT; ++i) {
    const bool unused = i == 27 || i == 54 || i == 72 || i == 73 || i >= 81;
    EXPECT_EQ(mask[i] != 0, !unused) << "slot " << i;
  }
  // the library's copy reaches the program's vector routines
  const double a[3] = {1, 2, 3}, b[3] = {-2, 0.5, 4};
  double c[3];
  Sym<void (*)(const double*, const double*, double*)>("SvcCross")(a, b, c);
  EXPECT_LT((E(c) - E(a).cross(E(b))).norm(), 1e-15);
}

// body 2 is a slider on the turning arm: its point (0, d, 0) moves along the
// arm at rate ds; relative to the arm it has velocity ds and acceleration
// dds along the arm's x; absolutely it also has the arm's frame terms and
// the Coriolis term 2 w x v_rel
TEST_F(ServiceTableTest, KinematicQueriesFromACLibraryMatchTheClosedForm) {
  auto body = Sym<void (*)(int, int, const double*, double*)>("SvcBody");
  auto relative = Sym<void (*)(int, int, int, int, int, int, const double*, double*)>("SvcRelative");
  const double d = 0.3;
  const double ro2[3] = {0, d, 0};
  for (const State& st : kStates) {
    Set(st);
    SCOPED_TRACE(st.th);
    const Matrix3d R = Rz(st.th);
    Matrix3d S;
    S << 0, -1, 0, 1, 0, 0, 0, 0, 0;  // skew of z
    const Vector3d p(st.s, d, 0), dp(st.ds, 0, 0), ddp(st.dds, 0, 0);
    const Vector3d pos = R * p;
    const Vector3d vel = st.w * R * S * p + R * dp;
    const Vector3d acc = (st.al * R * S + st.w * st.w * R * S * S) * p + 2 * st.w * R * S * dp + R * ddp;
    double out[18];
    body(2, 1, ro2, out);
    EXPECT_LT((E(out) - pos).norm(), 1e-12);
    EXPECT_LT((E(out + 3) - vel).norm(), 1e-12);
    EXPECT_LT((E(out + 6) - Vector3d(0, 0, st.w)).norm(), 1e-12);
    Matrix3d A;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) A(i, j) = out[9 + 3 * i + j];
    EXPECT_LT((A - R.transpose()).norm(), 1e-12);

    struct Case {
      int bd1, bdref;
      Vector3d v, a;
    };
    const Case cases[] = {
        {0, 0, vel, acc},                              // absolute
        {1, 0, R * dp, R * ddp},                       // relative to the arm, global axes
        {1, 1, dp, ddp},                               // relative to the arm, arm axes
        {0, 1, R.transpose() * vel, R.transpose() * acc},  // absolute, arm axes
    };
    for (const Case& c : cases) {
      relative(c.bd1, 1, 2, 1, c.bdref, 1, ro2, out);
      EXPECT_LT((E(out) - c.v).norm(), 1e-12) << c.bd1 << " " << c.bdref;
      EXPECT_LT((E(out + 3) - c.a).norm(), 1e-11) << c.bd1 << " " << c.bdref;
      // the program's own call gives the same
      TVector3 a;
      GetRelAcc(c.bd1, 1, 2, 1, c.bdref, 1, {0, d, 0}, a);
      EXPECT_EQ(E(a), E(out + 3));
    }
    // coordinates through the table: current, and predicted while flagged
    auto coord = Sym<double (*)(int, int, int)>("SvcCoord");
    EXPECT_EQ(coord(2, 1, 0), st.s);
    EXPECT_EQ(coord(2, 1, 1), st.ds);
    EXPECT_EQ(coord(1, 1, 2), st.al);
    EXPECT_EQ(coord(1, 1, 3), 0.0);
    subsystem->IntegrSet.pred_[0][1] = 42.0;
    OwnRunData().State.UsePredictedState = true;
    EXPECT_EQ(coord(2, 1, 0), 42.0);
    OwnRunData().State.UsePredictedState = false;
  }
  EXPECT_EQ(OwnRunData().State.SimStatus, 0) << Log();
}

TEST_F(ServiceTableTest, RatesOfTheDistanceOfTwoPoints) {
  auto rates = Sym<void (*)(int, int, int, int, const double*, const double*, double*)>("SvcDistanceRates");
  const double o[3] = {0, 0, 0};
  for (const State& st : kStates) {
    Set(st);
    // point P1 of the arm (0.5, 0, 0) and point (0, 0.3, 0) of the slider:
    // both in the arm's frame, the slider's moving along x: L^2 = (s - 0.5)^2 + 0.09
    const double x = st.s - 0.5, L = std::hypot(x, 0.3);
    const double p1[3] = {0.5, 0, 0}, p2[3] = {0, 0.3, 0};
    double out[2];
    rates(1, 1, 2, 1, p1, p2, out);
    EXPECT_NEAR(out[0], x * st.ds / L, 1e-12);
    // the second derivative takes the accelerations of the body origins: at
    // the origins of arm and slider the distance is s itself
    rates(1, 1, 2, 1, o, o, out);
    EXPECT_NEAR(out[0], st.ds, 1e-12);
    EXPECT_NEAR(out[1], st.dds, 1e-11);
    rates(0, 0, 2, 1, o, o, out);
    EXPECT_NEAR(out[1], st.dds, 1e-11);
  }
  // coincident points give zero without an error
  Set(kStates[0]);
  double out[2] = {7, 7};
  rates(2, 1, 2, 1, o, o, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
}

// a subsystem in a moving frame adds the frame's accelerations; bodyref
// turns the result into that body's axes
TEST_F(ServiceTableTest, AccelerationsOfANonInertialSubsystem) {
  const State& st = kStates[0];
  Set(st);
  TVector3 a0, a, e;
  AccCalc(1, 1, 0, a0);
  subsystem->NonInertFrame = true;
  subsystem->InertAcc = {0.5, -1, 2};
  subsystem->InertAcca = {0, 0.25, 0};
  AccCalc(1, 1, 0, a);
  EXPECT_LT((E(a) - E(a0) - Vector3d(0.5, -1, 2)).norm(), 1e-14);
  AccACalc(2, 1, 1, e);
  EXPECT_LT((E(e) - Rz(st.th).transpose() * Vector3d(0, 0.25, st.al)).norm(), 1e-14);
  subsystem->NonInertFrame = false;
}

TEST_F(ServiceTableTest, RotationRelativeToItselfAndFromTheBase) {
  Set(kStates[0]);
  TVector3 ang;
  double angle = -1;
  GetRelAng(3, 1, 3, 1, 0, 0, ang, angle, false);
  EXPECT_LT(E(ang).norm(), 1e-12);
  EXPECT_NEAR(angle, 0.0, 1e-12);
  // the arm against the ground: the axis z times the angle
  GetRelAng(0, 0, 1, 1, 0, 0, ang, angle, false);
  EXPECT_NEAR(angle, kStates[0].th, 1e-12);
  EXPECT_LT((E(ang) - Vector3d(0, 0, kStates[0].th)).norm(), 1e-12);
  // angular velocity and acceleration of the slider relative to the arm: none
  TVector3 w, e;
  GetRelVelAng(1, 1, 2, 1, 0, 0, w);
  GetRelAccAng(1, 1, 2, 1, 0, 0, e);
  EXPECT_LT(E(w).norm(), 1e-14);
  EXPECT_LT(E(e).norm(), 1e-14);
  GetRelAccAng(0, 0, 1, 1, 0, 0, e);
  EXPECT_LT((E(e) - Vector3d(0, 0, kStates[0].al)).norm(), 1e-12);
}

// bad indices: the error, status 1000 and the documented outputs, never a
// missing subsystem taken
TEST_F(ServiceTableTest, IndicesAreChecked) {
  Set(kStates[0]);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;  // "" when no error is reported
  };
  TVector3 r{9, 9, 9};
  TMatrix3 a{};
  a.m[0] = 5;
  int32_t first = -7, n = -7;
  const std::vector<Case> cases = {
      {"coordinate 0", [&] { EXPECT_EQ(GetCoord(0, 1, 0), 0.0); }, "Invalid coordinate index in GetCoord"},
      {"coordinate 6", [&] { EXPECT_EQ(GetCoord(6, 1, 0), 0.0); }, "Invalid coordinate index in GetCoord"},
      {"subsystem 2", [&] { EXPECT_EQ(GetCoord(1, 2, 0), 0.0); }, "Invalid subsystem index in GetCoord"},
      {"deriv 3", [&] { EXPECT_EQ(GetCoord(1, 1, 3), 0.0); }, ""},
      {"point of body 4", [&] { GetPoint(4, 1, {1, 1, 1}, r); EXPECT_EQ(E(r).norm(), 0.0); },
       "Invalid body index in GetPoint"},
      {"velocity of the base", [&] { GetVel(0, 7, {1, 1, 1}, r); EXPECT_EQ(E(r).norm(), 0.0); }, ""},
      {"angular velocity in subsystem 0", [&] { GetVelAng(1, 0, r); EXPECT_EQ(E(r).norm(), 0.0); }, ""},
      {"orientation of body -1", [&] { GetAi0(-1, 1, a); EXPECT_EQ(a.m[0], 5.0); }, "Invalid body index in GetAi0"},
      {"joint 4", [&] { GetJointCoordIndex(4, 1, first, n); EXPECT_EQ(first, -7); },
       "Invalid joint index in GetJointCoordIndex"},
      {"body count of 0", [&] { EXPECT_EQ(GetNBodies(0), 0); }, "Invalid subsystem index in GetNBodies"},
      {"coordinate count of 3", [&] { EXPECT_EQ(GetNCoord(3), 0); }, "Invalid subsystem index in GetNCoords"},
      {"relative, body 2 of subsystem 0",
       [&] { GetRelVeloc(1, 1, 1, 0, 0, 0, {1, 0, 0}, r); EXPECT_EQ(E(r).norm(), 0.0); },
       "Invalid subsystem index in GetRelVeloc"},
      {"relative, reference of subsystem 2",
       [&] { GetRelAcc(0, 0, 1, 1, 1, 2, {1, 0, 0}, r); EXPECT_EQ(E(r).norm(), 0.0); },
       "Invalid subsystem index in GetRelAcc"},
      {"relative, body 1 is 5", [&] { GetRelCoord(5, 1, 1, 1, 0, 0, {}, {}, r); EXPECT_EQ(E(r).norm(), 0.0); },
       "Invalid body index in GetRelCoord"},
      {"load on the base", [&] { EXPECT_EQ(AddForceToBodyAtPoint(0, 0, 0, 1, {}, {1, 0, 0}, {}, 0), -1); },
       "Invalid subsystem index in AddForceToBodyAtPoint"},
      {"load from subsystem 0 with a body", [&] { EXPECT_EQ(AddForceToPair(1, 0, 1, 1, {1, 0, 0}, {}), -1); },
       "Invalid subsystem index in AddForceToPair"},
      {"element count of subsystem 0", [&] { EXPECT_EQ(GetNElements(1, 0), -1); }, ""},
      {"child of subsystem 1", [&] { EXPECT_EQ(GetNElementsLocal(1, 1, 1), -1); }, ""},
  };
  for (const Case& c : cases) {
    OwnRunData().State.SimStatus = 0;
    log.clear();
    c.call();
    if (*c.message) {
      EXPECT_EQ(OwnRunData().State.SimStatus, 1000) << c.what;
      EXPECT_EQ(Count(c.message), 1) << c.what << "\n" << Log();
    } else {
      EXPECT_EQ(Count("Invalid"), 0) << c.what << "\n" << Log();
    }
  }
  // counts that need no error set the status only
  OwnRunData().State.SimStatus = 0;
  EXPECT_EQ(GetNElements(etBody, 0), -1);
  EXPECT_EQ(OwnRunData().State.SimStatus, 1000);
}

// every slot that takes a subsystem: 0 and one past the last give the
// failure answer and touch no missing subsystem
TEST_F(ServiceTableTest, EverySlotChecksItsSubsystem) {
  Set(kStates[0]);
  const TGetVarsProc& t = ServiceTable();
  for (int isubs : {0, 2, -1}) {
    SCOPED_TRACE(isubs);
    const Coordin p = {1, 2, 3};
    Coordin r = {9, 9, 9}, r2 = {9, 9, 9}, r3 = {9, 9, 9}, r4 = {9, 9, 9};
    auto zero = [](const Coordin& c) { return c[0] == 0 && c[1] == 0 && c[2] == 0; };
    double d = 9;
    EXPECT_EQ(t.GetCoord(1, isubs, 0), 0.0);
    t.GetPoint(1, isubs, &p, &r);
    EXPECT_TRUE(zero(r));
    t.GetVel(1, isubs, &p, &r);
    EXPECT_TRUE(zero(r));
    t.GetLinAngle(1, isubs, &r);
    EXPECT_TRUE(zero(r));
    t.PutSymbol("k", 1.0, isubs);
    t.GetRelCoord(1, 1, 1, isubs, 0, 0, &p, &p, &r);
    EXPECT_TRUE(zero(r));
    t.GetRelVelPoints(1, 1, 1, isubs, 0, 0, &p, &p, &r, &d);
    EXPECT_TRUE(zero(r));
    EXPECT_EQ(d, 0.0);
    t.GetRelAccPoints(1, isubs, 1, 1, 0, 0, &p, &p, &r, &d);
    t.GetRelVeloc(1, 1, 1, isubs, 0, 0, &p, &r);
    EXPECT_TRUE(zero(r));
    t.GetRelAcc(1, 1, 1, isubs, 0, 0, &p, &r);
    EXPECT_TRUE(zero(r));
    t.GetRelAng(1, 1, 1, isubs, 0, 0, &r, &d, 0);
    EXPECT_TRUE(zero(r));
    t.GetRelVelAng(1, 1, 1, isubs, 0, 0, &r);
    t.GetRelAccAng(1, 1, 1, isubs, 0, 0, &r);
    EXPECT_TRUE(zero(r));
    EXPECT_EQ(t.GetNBodies(isubs), 0);
    EXPECT_EQ(t.GetNCoord(isubs), 0);
    EXPECT_EQ(t.GetNJoints(isubs), 0);
    EXPECT_EQ(t.GetJointIndexByName("J1", isubs), 0);
    EXPECT_EQ(t.GetBodyIndexByName("Arm", isubs), 0);
    EXPECT_STREQ(t.GetJointNameByIndex(1, isubs), "");
    EXPECT_STREQ(t.GetBodyNameByIndex(1, isubs), "");
    EXPECT_EQ(t.AddForceToBody(1, isubs, &p, 1), -1);
    EXPECT_EQ(t.AddMomentToBody(1, isubs, &p, 1), -1);
    EXPECT_EQ(t.AddForceToBodyAtPoint(1, 1, 1, isubs, &p, &p, &p, 0), -1);
    d = 9;
    t.InitJFrc(isubs, 1, &d);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(t.GetSubsParameters(isubs), nullptr);
    QWInteger index = 0, sub = 0;
    EXPECT_EQ(t.GetElementIndexByRelativeName(etBody, "Arm", isubs, &index, &sub), -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(t.ElementCount(etBody, isubs, 0), -1);
    t.GetPairContactForces(1, isubs, 1, isubs, &r, &r2, &r3, &r4);
    EXPECT_TRUE(zero(r) && zero(r2) && zero(r3) && zero(r4));
    t.RefreshGo(1, isubs);
    t.SetIdentifierValue(1, isubs, 3.0);
    t.GetContactForcesElement(1, isubs, 0, 0, &r);
    EXPECT_TRUE(zero(r));
    EXPECT_EQ(t.GetNElements(etBody, isubs), -1);
    EXPECT_EQ(t.RefreshElement(etBody, 1, isubs), -1);
    r[0] = 9;
    t.GetForce(etBody, 1, isubs, &r, &r2);
    EXPECT_TRUE(zero(r) && zero(r2));
    EXPECT_EQ(t.GetNElementsLocal(etBody, isubs, 1), -1);
    QWWideChar text[8] = {'x', 'x', 0};
    t.GetSubsNameInObject(isubs, text, 8);
    EXPECT_EQ(text[0], 0);
    text[0] = 'x';
    t.GetPathToSubsystem(isubs, text, 8);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(t.LinFrcCalc(1, isubs, nullptr, nullptr, &r, &r2, &r3), -1);
    t.SetAdditionalVariables(isubs, 1, 1);
    EXPECT_EQ(t.AddUserConstraints(isubs, 1), -1);
    double v = 9, dv = 9, ddv = 9;
    t.GetTFunctionFromFile(isubs, 0, &v, &dv, &ddv);
    EXPECT_EQ(v + dv + ddv, 0.0);
  }
  EXPECT_EQ(subsystem->fNUserConstr, 0);
}

TEST_F(ServiceTableTest, NamesAndTextsIntoBuffersOfTheGivenSize) {
  auto name = Sym<int (*)(int, int, char*, int)>("SvcBodyName");
  char buffer[8];
  EXPECT_EQ(name(0, 99, buffer, sizeof buffer), 5);  // the base needs no subsystem
  EXPECT_STREQ(buffer, "Base0");
  EXPECT_EQ(name(3, 1, buffer, 4), 6);
  EXPECT_STREQ(buffer, "Gim");
  EXPECT_EQ(GetBodyIndexByName("Slider", 1), 2);
  EXPECT_EQ(GetJointIndexByName("J3", 1), 3);
  EXPECT_EQ(GetJointNameByIndexStr(2, 1), "J2");
  int32_t first = 0, n = 0;
  GetJointCoordIndex(3, 1, first, n);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Sym<int (*)(int)>("SvcNBodies")(1), 3);
  // a body named nobody, in any letter case, has no name for libraries
  model->GetElement(1, etBody, false)->SetName("NoBody");
  EXPECT_EQ(name(2, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");

  model->fPath = "/data/models";
  auto path = Sym<void (*)(QWWideChar*, int)>("SvcPathToObject");
  QWWideChar wide[64];
  std::memset(wide, 0xff, sizeof wide);
  path(wide, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"/data/models/Rig/");
  // a short buffer: cut, ended by a zero, nothing written past it
  std::memset(wide, 0xff, sizeof wide);
  path(wide, 6);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"/data");
  EXPECT_EQ(wide[6], 0xffff);
  path(wide, 0);  // no room at all: nothing written
  EXPECT_EQ(wide[0], u'/');
  // a name beyond the basic plane takes two code units
  uint16_t w[4];
  CopyToBuffer("a\xF0\x9F\x98\x80", w, 4);
  EXPECT_EQ(w[1], 0xD83D);
  EXPECT_EQ(w[2], 0xDE00);
  CopyToBuffer("a\xF0\x9F\x98\x80", w, 3);  // the pair does not fit
  EXPECT_EQ(w[1], 0);
}

TEST_F(ServiceTableTest, StateVariableNames) {
  Set(kStates[0]);
  CurrentTime = 1.25;
  struct Case {
    const char* name;
    bool found;
    double value;
  };
  const Case cases[] = {
      {"t", true, 1.25},        {"x1_3", true, kStates[0].q3}, {"v1_2", true, kStates[0].ds},
      {"a1_1", true, kStates[0].al}, {"X1_3", false, 0},        {"x1-3", false, 0},
      {"x0_1", false, 0},       {"x1_99", false, 0},           {"x2_1", false, 0},
      {"y1_1", false, 0},       {"x_1", false, 0},             {"x1_", false, 0},
      {"x1_1z", false, 0},
  };
  // the interpreter asks for the names it does not know
  InstallStateVariableResolver();
  std::string text = "2*x1_3+t";
  TErrorRecord record(model.get());
  EXPECT_DOUBLE_EQ(EvaluateExpression(nullptr, text, nullptr, record, false), 2 * kStates[0].q3 + 1.25);
  EXPECT_EQ(record.error, 0);
  text = "x1_9";
  TErrorRecord unknown(model.get());
  EvaluateExpression(nullptr, text, nullptr, unknown, false);
  EXPECT_EQ(unknown.error, ieUnknownName);
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(ResolveStateVariable(c.name, v), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(v, c.value) << c.name;
    }
  }
}

// action and reaction: the loads on both bodies sum to no force and to no
// moment about the global origin (forces global, moments in body axes)
TEST_F(ServiceTableTest, LoadsOnPairsBalance) {
  Set(kStates[1]);
  auto resultant = [&](Vector3d& F, Vector3d& M) {
    F.setZero();
    M.setZero();
    for (int b = 1; b <= 3; ++b) {
      const Vector3d f = E(subsystem->bForce[static_cast<size_t>(b - 1)]);
      const Vector3d m = E(subsystem->bMoment[static_cast<size_t>(b - 1)]);
      F += f;
      M += E(Body(b)->Ri0Body()).cross(f) + E(Body(b)->Ai0Body()).transpose() * m;
    }
  };
  for (int cs : {0, 1, 2}) {
    subsystem->ClearForceArrays();
    ASSERT_EQ(AddForceToBodyAtPoint(3, 1, 2, 1, {0.2, -0.4, 0.7}, {1, 2, -3}, {0.5, -0.1, 0.3}, cs), 0);
    Vector3d F, M;
    resultant(F, M);
    EXPECT_LT(F.norm(), 1e-12) << cs;
    EXPECT_LT(M.norm(), 1e-12) << cs;
    EXPECT_GT(E(subsystem->bForce[1]).norm(), 1.0);
  }
  subsystem->ClearForceArrays();
  ASSERT_EQ(AddForceToPair(1, 1, 3, 1, {0.3, -2, 1}, {1, 0.2, -0.4}), 0);
  Vector3d F, M;
  resultant(F, M);
  EXPECT_LT(F.norm(), 1e-12);
  EXPECT_LT(M.norm(), 1e-12);

  // a point at the origin in body axes, no body 1: the force turned into
  // global axes, the moment as given
  subsystem->ClearForceArrays();
  ASSERT_EQ(AddForceToBodyAtPoint(0, 0, 2, 1, {0, 0, 0}, {1, 0, 0}, {0, 0, 2}, 0), 0);
  EXPECT_LT((E(subsystem->bForce[1]) - Rz(kStates[1].th) * Vector3d(1, 0, 0)).norm(), 1e-12);
  EXPECT_EQ(E(subsystem->bMoment[1]), Vector3d(0, 0, 2));
  // loads add up: twice through the table doubles
  subsystem->ClearForceArrays();
  auto add = Sym<int (*)(int, int, const double*, int)>("SvcAddForce");
  const double f[3] = {0, 1, 0};
  EXPECT_EQ(add(1, 1, f, 1), 0);
  EXPECT_EQ(add(1, 1, f, 1), 0);
  EXPECT_EQ(E(subsystem->bForce[0]), Vector3d(0, 2, 0));
  EXPECT_EQ(add(0, 1, f, 1), -1);  // the base takes no load
  EXPECT_EQ(OwnRunData().State.SimStatus, 1000);
}

TEST_F(ServiceTableTest, IdentifiersElementsAndUserVectors) {
  TIdentifierList& ids = *model->IdentifierList;
  ids.AddIdentifier("k", 2.0, true, posLast, "");
  ids.AddIdentifierExpression("e", "k*3", false, "");
  std::vector<double> values(2, 0.0);
  void* arrays[1] = {values.data()};
  OwnRunData().State.DllConnection.NSubsys = 1;
  OwnRunData().State.DllConnection.PArr = arrays;
  PutSymbol(" k ", 5.0, 1);
  EXPECT_EQ(ids.FindByName("k")->GetValue(), 5.0);
  EXPECT_EQ(values[0], 5.0);
  PutSymbol("e", 9.0, 1);  // defined by an expression: left as it is
  EXPECT_EQ(ids.FindByName("e")->GetExpression(), "k*3");
  EXPECT_EQ(values[1], 0.0);
  SetIdentifierValue(1, 1, 7.0);
  EXPECT_EQ(values[0], 7.0);
  EXPECT_EQ(ids.FindByName("k")->GetValue(), 7.0);
  OwnRunData().State.DllConnection.PArr = nullptr;

  int32_t index = 0, isubs = 0;
  EXPECT_EQ(FindElementByFullName(etBody, "Slider", index, isubs), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(isubs, 1);
  EXPECT_EQ(FindElementByFullName(etBody, "Nothing", index, isubs), -1);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindElementByFullName(etInterface, "Lib", index, isubs), -1);
  EXPECT_EQ(ElementCount(etJoint, 1, false), 3);
  EXPECT_EQ(GetNElements(etBody, 1), 3);
  EXPECT_TRUE(SubsystemsByParentName("").empty());
  EXPECT_EQ(ServiceTable().GetSubsystemByParentName("", nullptr), 0);
  int local = 0;
  ServiceTable().QWExtFreeMem(&local);  // not the program's: left alone

  EXPECT_EQ(SetVectorValue(0, {}, {}), -1);
  EXPECT_EQ(AddUserVector("wind", 2), 1);
  EXPECT_EQ(AddUserVector("drag", 1), 2);
  EXPECT_EQ(SetVectorValue(2, {1, 2, 3}, {4, 5, 6}), 0);
  EXPECT_EQ(UserVectors()[1].Vector.z, 3.0);
  EXPECT_EQ(SetVectorValue(3, {}, {}), -1);

  // declarations only while the libraries declare theirs
  const int32_t size = subsystem->fSizeCount;
  SetAdditionalVariables(1, 2, 1);
  EXPECT_EQ(subsystem->fSizeCount, size);
  EXPECT_EQ(Count("SetAdditionalVariables"), 1) << Log();
  UserDeclarationPhase = true;
  SetAdditionalVariables(1, -2, 1);
  UserDeclarationPhase = false;
  EXPECT_EQ(subsystem->fNAuxVariables1, 2);
  EXPECT_EQ(subsystem->fSizeCount, size + 2);
  EXPECT_EQ(AddUserConstraints(0, 1), -1);
  EXPECT_EQ(AddUserConstraints(1, 0), -1);
}

// ---------------------------------------------------------------- expressions

TEST_F(ServiceTableTest, SpeedAndAccelerationOfAPointOnABodyTurningAtConstantRate) {
  // the arm turns at w about z; P1 is 0.5 from the axis
  const double w = 1.7, r = 0.5;
  Set({0.6, 0.8, 0, 0, 0, w, 0, 0, 0, 0, 0, 0});
  EXPECT_NEAR(Calc("vm(Arm.P1)"), w * r, 1e-12);
  EXPECT_NEAR(Calc("accm(Arm.P1)"), w * w * r, 1e-12);
  EXPECT_NEAR(Calc("dm(Arm.P1)"), r, 1e-12);
  // radial velocity of a point on the same body: none; rate seen from the arm: none
  EXPECT_NEAR(Calc("vr(Arm.P1)"), 0.0, 1e-12);
  EXPECT_NEAR(Calc("vm(Arm.P1, , Arm.F1)"), 0.0, 1e-12);
  // the velocity is tangential: along the arm's y, in the frame F1 (30 deg about z)
  const Vector3d v = Rz(0.6) * Vector3d(0, w * r, 0);
  EXPECT_NEAR(Calc("vx(Arm.P1)"), v.x(), 1e-12);
  EXPECT_NEAR(Calc("vy(Arm.P1)"), v.y(), 1e-12);
  const Vector3d vf = Rz(0.6 + M_PI / 6).transpose() * v;
  EXPECT_NEAR(Calc("vx(Arm.P1, , Arm.F1)"), vf.x(), 1e-12);
  EXPECT_NEAR(Calc("vy(Arm.P1, , Arm.F1)"), vf.y(), 1e-12);
  // the acceleration points to the axis: -w^2 r along the arm, in the arm's axes
  EXPECT_NEAR(Calc("accx(Arm.P1, , Arm.F1)"), -w * w * r, 1e-12);
  EXPECT_NEAR(Calc("accy(Arm.P1, , Arm.F1)"), 0.0, 1e-12);
  EXPECT_NEAR(Calc("wz(Arm.F1)"), w, 1e-12);
  EXPECT_NEAR(Calc("wdtm(Arm.F1)"), 0.0, 1e-12);
  // distances: a point with itself, components in a frame keep the length
  EXPECT_EQ(Calc("dm(Arm.P1, Arm.P1)"), 0.0);
  const double dx = Calc("dx(Slider.P2, Arm.P1, Arm.F1)"), dy = Calc("dy(Slider.P2, Arm.P1, Arm.F1)"), dz = Calc("dz(Slider.P2, Arm.P1, Arm.F1)");
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), Calc("dm(Slider.P2, Arm.P1)"), 1e-12);
  EXPECT_NEAR(Calc("incang(Arm.P1, Arm.P1, Slider.P2)"), 0.0, 1e-15);
  // joint coordinates
  EXPECT_EQ(Calc("coordinate(J2, 1, 0)"), 0.8);
  EXPECT_EQ(Calc("coordinate(J1, 1, 1)"), w);
  EXPECT_EQ(Calc("coordinate(J1, 2, 0)"), 0.0);
  EXPECT_EQ(Calc("coordinate(J1, 1, 3)"), 0.0);
}

TEST_F(ServiceTableTest, YawPitchRollAreTheZyxAngles) {
  auto* F3 = dynamic_cast<TQW3dOrientedPoint*>(Point("Gimbal.F3"));
  ASSERT_TRUE(F3);
  const Matrix3d O = E(F3->Orientation);
  for (const State& st : kStates) {
    Set(st);
    // the body frame: Rz(q3) Ry(q4) Rx(q5); the frame's axes to global axes
    const Matrix3d R = Rz(st.q3) * Eigen::AngleAxisd(st.q4, Vector3d::UnitY()) *
                       Eigen::AngleAxisd(st.q5, Vector3d::UnitX());
    const Vector3d zyx = (R * O).eulerAngles(2, 1, 0);
    // the canonical ranges of the two may differ by the second solution
    const Vector3d alt(zyx(0) - M_PI, M_PI - zyx(1), zyx(2) - M_PI);
    const Vector3d got(Calc("yaw(Gimbal.F3)"), Calc("pitch(Gimbal.F3)"), Calc("roll(Gimbal.F3)"));
    auto wrap = [](Vector3d a) {
      for (int i = 0; i < 3; ++i) a(i) = std::remainder(a(i), 2 * M_PI);
      return a;
    };
    EXPECT_LT(std::min((wrap(got - zyx)).norm(), (wrap(got - alt)).norm()), 1e-10) << got.transpose() << " / "
                                                                                  << zyx.transpose();
    // the general angle of sequence 3 is yaw; bad sequences and indices give 0
    EXPECT_NEAR(Calc("angle(Gimbal.F3, 3, 1)"), got(0), 1e-12);
    EXPECT_EQ(Calc("angle(Gimbal.F3, 12, 1)"), 0.0);
    EXPECT_EQ(Calc("angle(Gimbal.F3, 3, 0)"), 0.0);
    EXPECT_EQ(Calc("angle(Gimbal.F3, 3, 4)"), 0.0);
    // relative to the arm's frame: the matrix of F3 seen in F1
    auto* F1 = dynamic_cast<TQW3dOrientedPoint*>(Point("Arm.F1"));
    const Matrix3d M = (Rz(st.th) * E(F1->Orientation)).transpose() * R * O;
    TMatrix3 m{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m(i + 1, j + 1) = M(i, j);
    double a1 = 0, a2 = 0, a3 = 0;
    Mat3ToAngles(m, 0, a1, a2, a3);
    EXPECT_NEAR(Calc("theta(Gimbal.F3, Arm.F1)"), a2, 1e-12);
    EXPECT_NEAR(Calc("az(Gimbal.F3)"), std::atan2((R * O)(1, 0), (R * O)(0, 0)), 1e-12);
  }
}

TEST_F(ServiceTableTest, BodyInertiaFollowsTheModelAtTimeZeroOnly) {
  Set(kStates[0]);
  auto* arm = dynamic_cast<TBody*>(model->GetElement(0, etBody, false));
  ASSERT_TRUE(arm);
  CurrentTime = 0.0;
  EXPECT_EQ(Calc("bodyinertia(m, Arm)"), 2.0);
  EXPECT_EQ(Calc("bodyinertia(cx, Arm)"), 0.4);
  CurrentTime = 0.5;
  Body(1)->FMass = 6.0;
  EXPECT_EQ(Calc("bodyinertia(m, Arm)"), 6.0);
  EXPECT_EQ(Calc("bodyinertia(iz, Arm)"), Body(1)->FInertiaTensor(3, 3));
}

}  // namespace
}  // namespace qw::testing_sim
