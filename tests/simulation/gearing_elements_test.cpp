// Run-time gear pairs, racks and chain drives on two bodies set in a given
// state: the pitch radii against the involute relations (pitch radius m z / 2,
// centre distance the sum or the difference of the pitch radii), the mesh
// that turns the gears in the ratio -r1 / r2 without load, the backlash, the
// committed tooth angles across rejected trials, the rack's travel r phi and
// its sector, the chain strands and the blocks they hand over.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/bodies/body.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "simulation/forces/gearing_elements.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "tests/model/edit_test_util.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
TVector3 Q(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }
TMatrix3 Q(const Eigen::Matrix3d& m) {
  TMatrix3 r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = m(i - 1, j - 1);
  return r;
}
Eigen::Matrix3d E(const TMatrix3& m) {
  Eigen::Matrix3d r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i - 1, j - 1) = m(i, j);
  return r;
}
Eigen::Matrix3d RotZ(double a) { return Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()).toRotationMatrix(); }

// a run-time body whose state the test sets (rotation body to inertial)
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
  // the moment about the body origin, inertial axes
  Eigen::Vector3d Moment() const { return A * E(applMoment); }
};

class GearingElements : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    model = std::make_unique<TQWMBSObject>(nullptr);
    a = &test::AddBody(*model, "A");
    b = &test::AddBody(*model, "B");
    b1.bodyIndex = 1;
    b2.bodyIndex = 2;
  }
  void TearDown() override {
    ResetLawContext();
    OwnRunData().State.Alpha = OwnRunData().State.Alpha2 = 0;
    OwnRunData().State.SimStatus = 0;
    OwnRunData().State.DllConnection.UVarsPtr = nullptr;
    model.reset();
    SimTest::TearDown();
  }
  TSpecialFrc& Special(TSpecialForceType kind) {
    TSpecialFrc& f = test::AddLink<TSpecialFrc>(*model, model->SFrcList, "S", a, b);
    f.SetElementType(SpecialForceKindIndex(kind));
    return f;
  }
  // both bodies bound, the texts refreshed, the centres at the body origins
  void Bind(TSimCustomGearing& g) {
    g.SimBody1 = &b1;
    g.SimBody2 = &b2;
    g.ibody1 = 1;
    g.ibody2 = 2;
    g.isubs1 = g.isubs2 = 1;
    g.fEnabled = true;
    g.RefreshExpressions(OwnRunData(), false);
    g.LocalPoints = {TVector3{}, TVector3{}};
    Place();
  }
  void Place() {
    b1.Apply();
    b2.Apply();
  }
  // one evaluation of the loads at the present state
  void Loads(TSimAppliedForce& g) {
    Place();
    b1.ClearAppliedForces();
    b2.ClearAppliedForces();
    g.Compute(OwnRunData());
  }
  std::unique_ptr<TQWMBSObject> model;
  TBody *a = nullptr, *b = nullptr;
  TStateBody b1, b2;
};

// ---------------------------------------------------------------- gear pair

TEST_F(GearingElements, PitchRadiiFollowTheInvoluteRelations) {
  struct TCase {
    int z1, z2;
    double module;
    bool external;
    bool opposite;  // axis 2 given the other way round
  };
  const TCase cases[] = {{20, 40, 0.002, true, false}, {17, 51, 0.003, true, true},  {30, 30, 0.001, true, false},
                         {18, 72, 0.0025, false, false}, {60, 15, 0.002, false, false}, {24, 36, 0.004, false, true}};
  for (const TCase& c : cases) {
    const std::string what = std::to_string(c.z1) + "/" + std::to_string(c.z2) + (c.external ? " external" : " internal");
    TSpecialFrc& f = Special(sfrcGearing);
    auto& data = *dynamic_cast<TGearingFRC*>(f.SFrcData.get());
    data.Vectors = {TVector3{0, 0, 1}, TVector3{0, 0, c.opposite ? -1.0 : 1.0}};
    data.GearRatio = std::to_string(c.z1) + "/" + std::to_string(c.z2);
    data.ExternalGearing = c.external;
    const double p1 = c.module * c.z1 / 2, p2 = c.module * c.z2 / 2;
    const double distance = c.external ? p1 + p2 : std::fabs(p2 - p1);
    // the pair turned in the plane and the first gear away from the origin
    const Eigen::Matrix3d turn = RotZ(0.7);
    b1.r = {0.1, -0.2, 0.05};
    b1.A = RotZ(0.3);
    b2.r = b1.r + turn * Eigen::Vector3d(distance, 0, 0);
    b2.A = RotZ(-1.1);
    TSimGearing g(&f);
    Bind(g);
    g.CalcInitialValues(OwnRunData());
    ASSERT_EQ(OwnRunData().State.SimStatus, 0) << what;
    EXPECT_NEAR(g.rad1, p1, 1e-12) << what;
    EXPECT_NEAR(g.rad2, p2, 1e-12) << what;
    // the axes made to point one way, the line of action across the centre line
    EXPECT_GT(E(g.e2).dot(Eigen::Vector3d::UnitZ()), 0) << what;
    EXPECT_NEAR(E(g.Normal).dot(turn * Eigen::Vector3d::UnitX()), 0, 1e-12) << what;
    // the two mesh points of the radii meet (external) or lie on one side (internal)
    const Eigen::Vector3d m1 = b1.r + b1.A * E(g.ro1c) * g.rad1;
    const Eigen::Vector3d m2 = b2.r + b2.A * E(g.ro2c) * g.rad2;
    EXPECT_NEAR((m1 - m2).norm(), 0, 1e-12) << what;
  }
}

TEST_F(GearingElements, RatiosWithoutGeometryStopTheRun) {
  TSpecialFrc& f = Special(sfrcGearing);
  auto& data = *dynamic_cast<TGearingFRC*>(f.SFrcData.get());
  data.Vectors = {TVector3{0, 0, 1}, TVector3{0, 0, 1}};
  b2.r = {0.1, 0, 0};
  data.GearRatio = "0";
  {
    TSimGearing g(&f);
    Bind(g);
    g.CalcInitialValues(OwnRunData());
    EXPECT_EQ(OwnRunData().State.SimStatus, 61);
  }
  OwnRunData().State.SimStatus = 0;
  data.GearRatio = "1";
  data.ExternalGearing = false;
  TSimGearing g(&f);
  Bind(g);
  g.CalcInitialValues(OwnRunData());
  EXPECT_EQ(OwnRunData().State.SimStatus, 60);
}

class GearMesh : public GearingElements {
 protected:
  // the run-time element goes before the model it was made of
  void TearDown() override {
    g.reset();
    GearingElements::TearDown();
  }
  // gears of 20 and 50 teeth, module 2 mm, on parallel axes z
  void SetUp() override {
    GearingElements::SetUp();
    TSpecialFrc& f = Special(sfrcGearing);
    data = dynamic_cast<TGearingFRC*>(f.SFrcData.get());
    data->Vectors = {TVector3{0, 0, 1}, TVector3{0, 0, 1}};
    data->GearRatio = "20/50";
    data->cStiffness = "1e6";
    data->cDamping = "0";
    data->GearAngle = "20";
    data->FrictionAngle = "5";
    b2.r = {r1 + r2, 0, 0};
    Remake();
  }
  // the run-time pair made again from the present texts
  void Remake() {
    g.reset();
    g = std::make_unique<TSimGearing>(dynamic_cast<TSpecialFrc*>(data->fBasicOwner));
    Bind(*g);
    g->CalcInitialValues(OwnRunData());
  }
  // the gears turned to phi1 and phi2 about their axes
  void Turn(double phi1, double phi2) {
    b1.A = RotZ(phi1);
    b2.A = RotZ(phi2);
  }
  const double r1 = 0.02, r2 = 0.05;
  TGearingFRC* data = nullptr;
  std::unique_ptr<TSimGearing> g;
};

TEST_F(GearMesh, TurnsInTheRatioWithoutLoad) {
  // gear 2 turned by -phi1 r1 / r2 carries nothing, over several turns committed step by step
  for (int k = 1; k <= 200; ++k) {
    const double phi1 = 0.1 * k;
    Turn(phi1, -phi1 * r1 / r2);
    Loads(*g);
    ASSERT_NEAR(g->ValueX, 0, 1e-12) << k;
    ASSERT_NEAR(E(g->Force).norm(), 0, 1e-5) << k;
    g->UpDateParams();
  }
  EXPECT_NEAR(g->alpha20, -20.0 * r1 / r2, 1e-9);
  // gear 1 turned ahead by a small angle: gear 2 is driven on the other way round
  const double phi1 = 20.0 + 1e-4;
  Turn(phi1, -20.0 * r1 / r2);
  Loads(*g);
  EXPECT_NEAR(g->ValueX, 1e-4 * r1, 1e-12);
  EXPECT_NEAR(g->ValueF, -1e6 * 1e-4 * r1, 1e-9);
  // gear 1 is held back and gear 2 turned on, the moments about the axes as r1 : r2
  EXPECT_NEAR(b1.Moment().z(), g->ValueF * r1, 1e-9);
  EXPECT_NEAR(b2.Moment().z(), g->ValueF * r2, 1e-9);
  // the tooth force along the line of action, the radial force pushing gear 2 away
  EXPECT_NEAR(E(b2.applForce).y(), -g->ValueF, 1e-9);
  EXPECT_NEAR(E(b2.applForce).x(), std::fabs(g->ValueF) * std::tan(25 * kPi / 180), 1e-9);
  EXPECT_NEAR((E(b1.applForce) + E(b2.applForce)).norm(), 0, 1e-12);
}

TEST_F(GearMesh, BacklashOpensAndCloses) {
  data->Clearance = "1e-4";
  Remake();
  struct TCase {
    double lead;   // gear 1 ahead of its mesh position, along the pitch circle
    double delta;  // the deformation beyond half the backlash
  };
  const TCase cases[] = {{0.0, 0.0}, {4e-5, 0.0}, {4.9e-5, 0.0}, {-4.9e-5, 0.0}, {8e-5, 3e-5}, {-9e-5, -4e-5}};
  for (const TCase& c : cases) {
    Turn(c.lead / r1, 0);
    Loads(*g);
    EXPECT_NEAR(g->ValueX, c.lead, 1e-12) << c.lead;
    EXPECT_NEAR(g->ValueF, -1e6 * c.delta, 1e-6) << c.lead;
    if (c.delta == 0) {
      EXPECT_EQ(E(b2.applForce).norm(), 0) << c.lead;
      EXPECT_EQ(g->ValueV, 0) << c.lead;
    }
  }
  // the linear analysis sees the pair without backlash, radial force and blocks
  OwnRunData().Laws.AnalysisMode = 1;
  RunOfThread().Settings.Integration.Jacobian = true;
  OwnRunData().State.Alpha2 = 1;
  Turn(4e-5 / r1, 0);
  b1.JArrayCount = b2.JArrayCount = 0;
  Loads(*g);
  EXPECT_NEAR(g->ValueF, -1e6 * 4e-5, 1e-6);
  EXPECT_EQ(g->ValueFr, 0);
  EXPECT_NEAR(E(b2.applForce).x(), 0, 1e-12);
  EXPECT_EQ(b1.JArrayCount + b2.JArrayCount, 0);
  OwnRunData().Laws.AnalysisMode = 0;
  Loads(*g);
  EXPECT_EQ(g->ValueF, 0);
}

TEST_F(GearMesh, RejectedTrialsLeaveTheCommittedAngles) {
  // an accepted step to a quarter turn
  Turn(kPi / 4, -kPi / 4 * r1 / r2);
  Loads(*g);
  g->UpDateParams();
  const double alpha1 = g->alpha10, alpha2 = g->alpha20;
  const TVector3 ro1 = g->ro1c, ro2 = g->ro2c;
  // trials of a step that the integrator rejects: far ahead, the other way, with velocities
  for (double trial : {0.4, -0.6, 1.2}) {
    Turn(kPi / 4 + trial, -kPi / 4 * r1 / r2);
    b1.w = {0, 0, 3.0};
    Loads(*g);
  }
  b1.w = {0, 0, 0};
  EXPECT_EQ(g->alpha10, alpha1);
  EXPECT_EQ(g->alpha20, alpha2);
  EXPECT_EQ(E(g->ro1c), E(ro1));
  EXPECT_EQ(E(g->ro2c), E(ro2));
  // the step taken again from the committed state: the mesh is still unloaded,
  // and a smaller accepted step carries the angles on
  Turn(kPi / 4 + 0.05, -(kPi / 4 + 0.05) * r1 / r2);
  Loads(*g);
  EXPECT_NEAR(g->ValueX, 0, 1e-12);
  g->UpDateParams();
  EXPECT_NEAR(g->alpha10, -(kPi / 4 + 0.05), 1e-12);
}

TEST_F(GearMesh, VelocityDampingAndSwitchedOff) {
  data->cDamping = "100";
  Remake();
  // exactly in mesh without backlash the pair counts as open: nothing acts whatever the rates
  b1.w = {0, 0, 2.0};
  Loads(*g);
  EXPECT_EQ(g->ValueF, 0);
  // 1 micrometre ahead, gear 1 spinning with gear 2 at rest: the pitch-line speed is the rate
  Turn(1e-6 / r1, 0);
  Loads(*g);
  EXPECT_NEAR(g->ValueV, 2.0 * r1, 1e-10);
  EXPECT_NEAR(g->ValueF, -1e6 * 1e-6 - 100 * 2.0 * r1, 1e-8);
  // both in the ratio: no rate
  b2.w = {0, 0, -2.0 * r1 / r2};
  Loads(*g);
  EXPECT_NEAR(g->ValueV, 0, 1e-10);
  // switched off: nothing acts, the outputs are cleared
  g->fEnabled = false;
  b1.w = {0, 0, 2.0};
  Loads(*g);
  EXPECT_EQ(g->ValueF, 0);
  EXPECT_EQ(g->ValueV, 0);
  EXPECT_EQ(E(b2.applForce).norm(), 0);
}

TEST_F(GearMesh, BlocksMatchCentralDifferences) {
  // without the radial force (its terms are not among the blocks)
  data->GearAngle = "0";
  data->FrictionAngle = "0";
  Remake();
  // loaded: gear 1 ahead by 10 micrometres, the gears turned on from their mesh position
  Turn(1e-5 / r1 + 0.3, -0.3 * r1 / r2);
  g->alpha10 = -0.3, g->alpha20 = -0.3 * r1 / r2;
  g->ro1c = Q(Eigen::Vector3d(RotZ(-0.3) * Eigen::Vector3d::UnitX()));
  g->ro2c = Q(Eigen::Vector3d(RotZ(0.3 * r1 / r2) * -Eigen::Vector3d::UnitX()));
  // -d(loads about the origin)/d(twists about the origin) of both bodies
  auto loads = [&] {
    Loads(*g);
    Eigen::Matrix<double, 12, 1> q;
    q << E(b1.applForce), b1.r.cross(E(b1.applForce)) + b1.Moment(), E(b2.applForce),
        b2.r.cross(E(b2.applForce)) + b2.Moment();
    return q;
  };
  const double ph = 1e-7;
  Eigen::Matrix<double, 12, 12> fd;
  for (int k = 0; k < 12; ++k) {
    TStateBody& body = k < 6 ? b1 : b2;
    const Eigen::Vector3d r = body.r;
    const Eigen::Matrix3d A = body.A;
    Eigen::Matrix<double, 12, 1> q[2];
    for (int s = 0; s < 2; ++s) {
      Eigen::Vector3d dr = Eigen::Vector3d::Zero(), dw = Eigen::Vector3d::Zero();
      (k % 6 < 3 ? dr : dw)(k % 3) = s == 0 ? ph : -ph;
      const Eigen::Matrix3d R = dw.norm() > 0 ? Eigen::AngleAxisd(dw.norm(), dw.normalized()).toRotationMatrix()
                                              : Eigen::Matrix3d::Identity();
      body.r = R * r + dr;
      body.A = R * A;
      q[s] = loads();
      body.r = r, body.A = A;
    }
    fd.col(k) = -(q[0] - q[1]) / (2 * ph);
  }
  RunOfThread().Settings.Integration.Jacobian = true;
  OwnRunData().State.Alpha = 0, OwnRunData().State.Alpha2 = 1;
  b1.JArrayCount = b2.JArrayCount = 0;
  Loads(*g);
  Eigen::Matrix<double, 12, 12> j = Eigen::Matrix<double, 12, 12>::Zero();
  for (TStateBody* body : {&b1, &b2})
    for (int32_t i = 0; i < body->JArrayCount; ++i) {
      const TJacobiBlock& blk = body->JArray[static_cast<size_t>(i)];
      const int row = body == &b1 ? 0 : 6, col = body->JIndexArray[static_cast<size_t>(i)] == 1 ? 0 : 6;
      for (int a = 1; a <= 2; ++a)
        for (int c = 1; c <= 2; ++c) j.block<3, 3>(row + 3 * (a - 1), col + 3 * (c - 1)) += E(blk(a, c));
    }
  // in the plane of the gears (translations x, y and the turn about z of each):
  // the blocks are those of a spring along the line of action at the mesh point
  Eigen::Matrix<double, 6, 6> a, b;
  const int plane[6] = {0, 1, 5, 6, 7, 11};
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 6; ++k) a(r, k) = j(plane[r], plane[k]), b(r, k) = fd(plane[r], plane[k]);
  EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-3 * 1e6) << "FD\n" << b << "\nhanded\n" << a;
}

// ---------------------------------------------------------------- rack and pinion

class RackPinion : public GearingElements {
 protected:
  // the run-time element goes before the model it was made of
  void TearDown() override {
    rack.reset();
    GearingElements::TearDown();
  }
  // a pinion of radius 0.05 above a rack along x, the rack on body 2
  void SetUp() override {
    GearingElements::SetUp();
    TSpecialFrc& f = Special(sfrcRack);
    data = dynamic_cast<TRackPinionForce*>(f.SFrcData.get());
    data->Vectors = {TVector3{0, 0, 1}, TVector3{1, 0, 0}};
    data->PinionRadius = "0.05";
    data->cStiffness = "2e5";
    data->cDamping = "0";
    b1.r = {0.3, 0.05, 0};
    Make(f);
  }
  void Make(TSpecialFrc& f) {
    rack.reset();
    rack = std::make_unique<TSimRack>(&f);
    Bind(*rack);
    rack->CalcInitialValues(OwnRunData());
  }
  TRackPinionForce* data = nullptr;
  std::unique_ptr<TSimRack> rack;
};

TEST_F(RackPinion, RotationBecomesTravel) {
  EXPECT_TRUE(rack->Positive);
  EXPECT_NEAR(rack->x0, 0.3, 1e-15);
  // the rack moved by r phi under a pinion turned by phi (rolling): nothing acts,
  // committed step by step over more than a turn
  for (int k = 1; k <= 80; ++k) {
    const double phi = -0.1 * k;
    b1.A = RotZ(phi);
    b2.r = {0.05 * phi, 0, 0};
    Loads(*rack);
    ASSERT_NEAR(rack->ValueX, 0, 1e-12) << k;
    rack->UpDateParams();
  }
  // the rack pushed on by 1 mm more: the spring pulls it back
  b2.r.x() += 1e-3;
  Loads(*rack);
  EXPECT_NEAR(rack->ValueX, -1e-3, 1e-12);
  EXPECT_NEAR(E(b2.applForce).x(), -200.0, 1e-6);
  EXPECT_NEAR(E(b1.applForce).x(), 200.0, 1e-6);
  // at the contact point below the pinion: the pinion's moment about its axis is r F
  EXPECT_NEAR(b1.Moment().z(), 0.05 * 200.0, 1e-6);
}

TEST_F(RackPinion, SectorLimitsTheTeeth) {
  data->SectorAngle1 = "0";
  data->SectorAngle2 = "90";
  Make(*dynamic_cast<TSpecialFrc*>(data->fBasicOwner));
  // phi reduced to one turn: inside the sector the teeth act, outside the outputs stay
  struct TCase {
    double phi;  // degrees, as the pinion's accumulated angle
    bool active;
  };
  const TCase cases[] = {{30, true}, {89, true}, {120, false}, {-30, false}, {-300, true}, {400, true}, {460, false}};
  for (const TCase& c : cases) {
    // the pinion turned about -z reaches +phi (the rack direction seen from the pinion turns back)
    rack->alpha10 = 0;
    rack->ex0 = {1, 0, 0};
    rack->ValueF = 7.0;
    const double phi = c.phi * kPi / 180;
    // the step from the committed angle phi - 0.1 to phi
    rack->alpha10 = phi - 0.1;
    b1.A = RotZ(-0.1);
    b2.r = {0.01, 0, 0};
    Loads(*rack);
    EXPECT_NEAR(rack->alpha10h, phi, 1e-12) << c.phi;
    if (c.active) {
      EXPECT_NE(rack->ValueF, 7.0) << c.phi;
      EXPECT_GT(E(b2.applForce).norm(), 0) << c.phi;
    } else {
      EXPECT_EQ(rack->ValueF, 7.0) << c.phi;
      EXPECT_EQ(E(b2.applForce).norm(), 0) << c.phi;
    }
  }
  // no sector: the full turn
  // no sector: the full turn, and refreshing again keeps the angles
  data->SectorAngle2 = "0";
  data->GearAngle = "30";
  Make(*dynamic_cast<TSpecialFrc*>(data->fBasicOwner));
  rack->RefreshExpressions(OwnRunData(), false);
  EXPECT_NEAR(rack->nSectorAngle2, 2 * kPi, 1e-15);
  EXPECT_NEAR(rack->nGearAngle, kPi / 6, 1e-15);
  data->PinionRadius = "0";
  Make(*dynamic_cast<TSpecialFrc*>(data->fBasicOwner));
  EXPECT_EQ(OwnRunData().State.SimStatus, 61);
}

// ---------------------------------------------------------------- chain drive

class ChainDrive : public GearingElements {
 protected:
  // the run-time element goes before the model it was made of
  void TearDown() override {
    chain.reset();
    GearingElements::TearDown();
  }
  // sprockets of radii 0.1 and 0.05 about z, body 2 at the origin, body 1 at 0.5 along x
  void SetUp() override {
    GearingElements::SetUp();
    TSpecialFrc& f = Special(sfrcChainGear);
    data = dynamic_cast<TChainGearFrc*>(f.SFrcData.get());
    data->Vectors = {TVector3{0, 0, 1}, TVector3{0, 0, 1}};
    data->GearRatio = "0.1";
    data->Clearance = "0.05";
    data->cStiffness = "1e5";
    data->cDamping = "50";
    b1.r = {0.5, 0, 0};
    chain = std::make_unique<TSimChainGear>(&f);
    Bind(*chain);
    chain->CalcInitialValues(OwnRunData());
  }
  TChainGearFrc* data = nullptr;
  std::unique_ptr<TSimChainGear> chain;
};

TEST_F(ChainDrive, StrandsCarryTensionOnly) {
  EXPECT_NEAR(chain->nGearRatio, 2.0, 1e-15);
  // the strands lean by asin((r1 - r2) / distance)
  const double lean = std::asin(0.05 / 0.5);
  EXPECT_NEAR(E(chain->eF1).dot(Eigen::Vector3d::UnitX()), std::cos(lean), 1e-12);
  // at rest in place: both strands slack, nothing acts
  Loads(*chain);
  EXPECT_EQ(E(b2.applForce).norm(), 0);
  // sprocket 1 turned by phi with sprocket 2 in the ratio r1 / r2: still nothing
  b1.A = RotZ(0.3);
  b2.A = RotZ(0.6);
  Loads(*chain);
  EXPECT_EQ(E(b2.applForce).norm(), 0);
  EXPECT_NEAR(chain->cAngle1 - chain->Angle10, 0.3, 1e-12);
  // sprocket 1 ahead: one strand is stretched by 0.1 * 0.01 and pulls
  b1.A = RotZ(0.31);
  Loads(*chain);
  EXPECT_NEAR(chain->ValueX, 0.1 * 0.01, 1e-12);
  EXPECT_NEAR(E(b2.applForce).norm(), 1e5 * 0.1 * 0.01, 1e-6);
  // the same stretch while the strand shortens fast: the damping would push, the strand carries nothing
  b1.w = {0, 0, -30.0};
  Loads(*chain);
  EXPECT_EQ(E(b2.applForce).norm(), 0);
}

TEST_F(ChainDrive, TautStrandsHandTheirBlocksOnce) {
  // the sprockets pulled apart by 1 mm: both strands stretched
  b1.r = {0.501, 0, 0};
  RunOfThread().Settings.Integration.Jacobian = true;
  OwnRunData().State.Alpha = 0;
  OwnRunData().State.Alpha2 = 1;
  Place();
  chain->ChainGeometry();
  const Eigen::Vector3d f1 = E(chain->eF1), f2 = E(chain->eF2);
  b1.JArrayCount = b2.JArrayCount = 0;
  b1.JArray.clear(), b1.JIndexArray.clear(), b1.JSubsArray.clear();
  b2.JArray.clear(), b2.JIndexArray.clear(), b2.JSubsArray.clear();
  Loads(*chain);
  // the force of the last strand that pulled, the blocks of both once
  const double stretch = f2.dot(Eigen::Vector3d(1e-3, 0, 0));
  EXPECT_NEAR(chain->ValueF, 1e5 * stretch, 1e-6);
  Eigen::Matrix3d own = Eigen::Matrix3d::Zero(), other = Eigen::Matrix3d::Zero();
  for (int32_t i = 0; i < b1.JArrayCount; ++i)
    (b1.JIndexArray[static_cast<size_t>(i)] == 1 ? own : other) += E(b1.JArray[static_cast<size_t>(i)](1, 1));
  const Eigen::Matrix3d expected = 1e5 * (f1 * f1.transpose() + f2 * f2.transpose());
  EXPECT_LT((own - expected).cwiseAbs().maxCoeff(), 1e-6) << own;
  EXPECT_LT((other + expected).cwiseAbs().maxCoeff(), 1e-6) << other;
}

TEST_F(ChainDrive, UserVectorWithinItsLength) {
  // without a user vector nothing is written; with one, entries 2 and 3 take the sprocket turns
  b1.A = RotZ(0.2);
  b2.A = RotZ(0.4);
  Loads(*chain);
  std::vector<double> user(2002, -1.0);
  OwnRunData().State.DllConnection.UVarsPtr = user.data();
  Loads(*chain);
  EXPECT_NEAR(user[2], 0.2, 1e-12);
  EXPECT_NEAR(user[3], 0.4, 1e-12);
  EXPECT_EQ(user[1], -1.0);
  EXPECT_EQ(user[4], -1.0);
}

}  // namespace
}  // namespace qw::testing_sim
