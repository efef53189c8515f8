// Whole runs of loops that are not planar, and of a loop driven by a time
// function: a spatial four-bar (a crank about z, a rocker about x, a coupler
// with ball joints at both ends, the one at the rocker cut) released at rest
// under gravity keeps the coupler's length between the two pivots' circles on
// both the null-space and the direct method, and both move it alike; a
// slider-crank whose crank turns at a constant rate moves its piston along the
// closed form of the crank angle.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/main_run_object.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/sim_joint.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/joints/elementary_transformation.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using namespace qw::testing_cut;
using Eigen::AngleAxisd;
using Eigen::Matrix3d;
using Eigen::Vector3d;

Matrix3d Rot(const Vector3d& axis, double angle) { return AngleAxisd(angle, axis).toRotationMatrix(); }

// the angles of R = Rz(g) Ry(b) Rx(a)
void ZyxAngles(const Matrix3d& R, double& g, double& b, double& a) {
  b = -std::asin(std::clamp(R(2, 0), -1.0, 1.0));
  g = std::atan2(R(1, 0), R(0, 0));
  a = std::atan2(R(2, 1), R(2, 2));
}

// a crank A-B about z through the origin, a rocker D-C about x through D, a
// coupler B-C; the coupler hangs on the crank by a ball joint (three angles z,
// y, x) and the ball joint at C closes the loop
struct SpatialFourBar {
  double a = 0.4, c = 0.8, d = 1.2, h = 0.6;
  double b = std::sqrt(2.6);  // the crank turns through a full turn at this length
  Vector3d D() const { return {d, 0.0, h}; }
  Vector3d B(double t2) const { return {a * std::cos(t2), a * std::sin(t2), 0.0}; }
  Vector3d C(double t4) const { return D() + c * Vector3d(0.0, std::cos(t4), std::sin(t4)); }
  // the closure: the pivots' distance less the coupler's length
  double Residual(double t2, double t4) const { return (C(t4) - B(t2)).norm() - b; }
  // the rocker's angle for a crank angle: P cos t4 + Q sin t4 = K, the branch above
  double Close(double t2) const {
    const double P = -2 * a * c * std::sin(t2), Q = 2 * h * c;
    const double K = b * b - (d * d + a * a - 2 * a * d * std::cos(t2) + c * c + h * h);
    const double rho = std::hypot(P, Q), phi = std::atan2(Q, P);
    return phi + std::acos(std::clamp(K / rho, -1.0, 1.0));
  }
  Matrix3d Crank(double t2) const { return Rot(Vector3d::UnitZ(), t2); }
  Matrix3d Rocker(double t4) const { return Rot(Vector3d::UnitX(), t4); }
  // the coupler's orientation: its x axis from B to C, no spin about it
  Matrix3d Coupler(double t2, double t4, double& g, double& be) const {
    const Vector3d u = Crank(t2).transpose() * (C(t4) - B(t2)) / b;
    be = -std::asin(u.z());
    g = std::atan2(u.y(), u.x());
    return Crank(t2) * Rot(Vector3d::UnitZ(), g) * Rot(Vector3d::UnitY(), be);
  }

  // pointCut: the ball joint at C is a fictitious joint with its translations fixed
  std::string Text(double t2, bool pointCut = false) const {
    const double t4 = Close(t2);
    double g = 0, be = 0;
    const Matrix3d Ac = Coupler(t2, t4, g, be);
    double g2 = 0, b2 = 0, a2 = 0;
    ZyxAngles(Ac.transpose() * Rocker(t4), g2, b2, a2);
    auto body = [](const std::string& name, double m, double ixx, double iyy, double izz, double rx, double ry) {
      return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) + "; ixx=" + Num(ixx) + "; ixy=0; ixz=0; iyy=" +
             Num(iyy) + "; iyz=0; izz=" + Num(izz) + "; rcx=" + Num(rx) + "; rcy=" + Num(ry) + "; rcz=0; \n";
    };
    auto tc = [](double x, double y, double z) {
      return "  with et; type=tc; ex=" + Num(x) + "; ey=" + Num(y) + "; ez=" + Num(z) + "; \n";
    };
    auto rv = [](int axis, double degrees) {
      return std::string("  with et; type=rv; ex=") + (axis == 0 ? "1" : "0") + "; ey=" + (axis == 1 ? "1" : "0") +
             "; ez=" + (axis == 2 ? "1" : "0") + "; coord0=" + Num(degrees) + "; \n";
    };
    auto ball = [&rv](double gz, double by, double ax) { return rv(2, gz * kDeg) + rv(1, by * kDeg) + rv(0, ax * kDeg); };
    auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, const std::string& extra) {
      return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 + "\"; \n";
    };
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
           body("Crank", 1.0, 0.01, 0.02, 0.02, a / 2, 0) + body("Coupler", 1.5, 0.02, 0.35, 0.35, b / 2, 0) +
           body("Rocker", 1.2, 0.07, 0.01, 0.07, 0, c / 2) + joint("J1", "Base0", "Crank", "") + rv(2, t2 * kDeg) +
           joint("J2", "Crank", "Coupler", "") + tc(a, 0, 0) + ball(g, be, 0.0) + joint("J3", "Base0", "Rocker", "") +
           tc(d, 0, h) + rv(0, t4 * kDeg) +
           (pointCut ? "with joint1; name=\"J4\"; type=fict; weight=50; bd1=\"Coupler\"; bd2=\"Rocker\"; \n"
                       "  ro1x=" + Num(b) + "; ro1y=0; ro1z=0; ro2x=0; ro2y=" + Num(c) + "; ro2z=0; \n"
                       "  with fict; \n  ro1x=" + Num(b) + "; ro1y=0; ro1z=0; ro2x=0; ro2y=" + Num(c) +
                       "; ro2z=0; ex=1; ey=0; ez=0; angle=0; x0=0; y0=0; z0=0; fixed=xyz; \n"
                     : joint("J4", "Coupler", "Rocker", "weight=50; ") + tc(b, 0, 0) + ball(g2, b2, a2) +
                       tc(0, -c, 0)) +
           "with end;\n";
  }
};

struct Sample {
  double t;
  std::vector<double> x;
};

class SpatialLoopRun : public JacobianCaseRunTest<bool> {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    IntegrationSettings.UseNullSpaceMethod = Case();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && !OwnRunData().State.SimSubsystems.empty()) samples.push_back({CurrentTime, S()->xss[0]});
    };
  }
  void TearDown() override {
    IntegrationSettings.UseNullSpaceMethod = true;
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text) { ASSERT_TRUE(OpenModel(text)) << Log(); }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  std::vector<Sample> samples;
};

// the coordinates: J1's crank angle, J2's three angles, J3's rocker angle, then the cut's three
TEST_P(SpatialLoopRun, SpatialFourBarStaysClosed) {
  const SpatialFourBar fb;
  const double t20 = 0.5;
  ASSERT_NEAR(fb.Residual(t20, fb.Close(t20)), 0.0, 1e-12);
  Open(fb.Text(t20));
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  ASSERT_EQ(S()->fSizeCount, 5);
  const double tol = IntegrationSettings.Error;
  EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
  EXPECT_NEAR(reached, 2.0, 1e-9);
  ASSERT_GE(samples.size(), 200u);
  double worst = 0.0, worstEnd = 0.0, lo = 1e9, hi = -1e9, lo4 = 1e9, hi4 = -1e9;
  for (const Sample& s : samples) {
    const double t2 = s.x[0], t4 = s.x[4];
    worst = std::max(worst, std::fabs(fb.Residual(t2, t4)));
    // the coupler's end from its own angles meets the rocker's end
    const Matrix3d Ac = fb.Crank(t2) * Rot(Vector3d::UnitZ(), s.x[1]) * Rot(Vector3d::UnitY(), s.x[2]) *
                        Rot(Vector3d::UnitX(), s.x[3]);
    worstEnd = std::max(worstEnd, (fb.B(t2) + Ac * Vector3d(fb.b, 0, 0) - fb.C(t4)).norm());
    lo = std::min(lo, t2), hi = std::max(hi, t2);
    lo4 = std::min(lo4, t4), hi4 = std::max(hi4, t4);
  }
  EXPECT_GT(hi - lo, 0.5) << "the crank swings";
  EXPECT_GT(hi4 - lo4, 0.1) << "the rocker swings";
  EXPECT_LT(worst, tol * fb.b) << "largest closure residual";
  EXPECT_LT(worstEnd, tol * fb.b) << "largest gap at the cut ball joint";
}

// the fixed-step Runge-Kutta method keeps the spatial loop closed to its
// step's accuracy, with the cut ball joint's own three angles turning with the
// loop; halving the step divides the closure error by about 2^4
TEST_P(SpatialLoopRun, SpatialFourBarStaysClosedUnderRungeKutta) {
  const SpatialFourBar fb;
  const double t20 = 0.5;
  struct Outcome {
    double closure = 0.0, cutAngles = 0.0, range = 0.0;
  };
  auto run = [&](double step) {
    samples.clear();
    Outcome o;
    Open(fb.Text(t20));
    EXPECT_EQ(S()->CutJointList.Count(), 1);
    IntegrationSettings.FixedStep = step;
    EXPECT_EQ(Run(1.0, 0.01, imRungeKutta), 0) << Log();
    EXPECT_NEAR(reached, 1.0, 1e-9);
    EXPECT_GE(samples.size(), 100u);
    double lo = 1e9, hi = -1e9;
    for (const Sample& s : samples) {
      // J1's crank angle, J2's three angles, J3's rocker angle, then the cut's three
      EXPECT_GE(s.x.size(), 8u);
      if (s.x.size() < 8) break;
      const double t2 = s.x[0], t4 = s.x[4];
      const Matrix3d Ac = fb.Crank(t2) * Rot(Vector3d::UnitZ(), s.x[1]) * Rot(Vector3d::UnitY(), s.x[2]) *
                          Rot(Vector3d::UnitX(), s.x[3]);
      o.closure = std::max({o.closure, std::fabs(fb.Residual(t2, t4)),
                            (fb.B(t2) + Ac * Vector3d(fb.b, 0, 0) - fb.C(t4)).norm()});
      // the cut's angles turn the coupler into the rocker
      const Matrix3d cut =
          Rot(Vector3d::UnitZ(), s.x[5]) * Rot(Vector3d::UnitY(), s.x[6]) * Rot(Vector3d::UnitX(), s.x[7]);
      o.cutAngles = std::max(o.cutAngles, (Ac * cut - fb.Rocker(t4)).norm());
      lo = std::min(lo, t2), hi = std::max(hi, t2);
    }
    o.range = hi - lo;
    MainObject().FreeObject(OwnRunData());
    return o;
  };
  const double h = 4e-3;
  const Outcome coarse = run(h), fine = run(h / 2);
  EXPECT_GT(coarse.range, 0.3) << "the crank swings";
  for (const Outcome* o : {&coarse, &fine}) {
    EXPECT_LT(o->closure, 1e-8 * fb.b) << "largest closure residual";
    EXPECT_LT(o->cutAngles, 1e-8) << "the cut's angles against the coupler's and the rocker's";
  }
  ASSERT_GT(fine.closure, 0.0);
  const double ratio = coarse.closure / fine.closure;
  EXPECT_GT(ratio, 11.0) << "closure " << coarse.closure << " then " << fine.closure;
  EXPECT_LT(ratio, 23.0) << "closure " << coarse.closure << " then " << fine.closure;
}

// the ball joint at C as a cut fictitious joint: two points kept together, no
// coordinates of its own; the loop stays closed and moves as with the ball
// joint of three angles
TEST_P(SpatialLoopRun, SpatialFourBarWithAPointCutStaysClosed) {
  const SpatialFourBar fb;
  const double t20 = 0.5;
  auto run = [&](bool pointCut) {
    samples.clear();
    Open(fb.Text(t20, pointCut));
    EXPECT_EQ(S()->CutJointList.Count(), 1);
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    EXPECT_NEAR(reached, 1.0, 1e-9);
    std::vector<Sample> out = samples;
    MainObject().FreeObject(OwnRunData());
    return out;
  };
  const std::vector<Sample> ball = run(false), point = run(true);
  ASSERT_EQ(point.size(), ball.size());
  ASSERT_GE(point.size(), 100u);
  const double tol = IntegrationSettings.Error;
  double worst = 0.0, apart = 0.0, lo = 1e9, hi = -1e9;
  for (size_t i = 0; i < point.size(); ++i) {
    // the tree's coordinates: J1's crank angle, J2's three angles, J3's rocker angle
    const std::vector<double>& x = point[i].x;
    ASSERT_GE(x.size(), 5u);
    const double t2 = x[0], t4 = x[4];
    const Matrix3d Ac = fb.Crank(t2) * Rot(Vector3d::UnitZ(), x[1]) * Rot(Vector3d::UnitY(), x[2]) *
                        Rot(Vector3d::UnitX(), x[3]);
    worst = std::max(worst, (fb.B(t2) + Ac * Vector3d(fb.b, 0, 0) - fb.C(t4)).norm());
    apart = std::max({apart, std::fabs(t2 - ball[i].x[0]), std::fabs(t4 - ball[i].x[4])});
    lo = std::min(lo, t2), hi = std::max(hi, t2);
  }
  EXPECT_GT(hi - lo, 0.3) << "the crank swings";
  EXPECT_LT(worst, tol * fb.b) << "largest gap at the cut point";
  EXPECT_LT(apart, 10 * tol) << "largest difference of the crank and rocker angles";
}

// the direct method and the null-space method move the loop alike
TEST_P(SpatialLoopRun, SpatialFourBarMovesAlikeOnBothMethods) {
  if (Case()) GTEST_SKIP() << "compared once, from the direct run";
  const SpatialFourBar fb;
  auto run = [&](bool nullSpace) {
    IntegrationSettings.UseNullSpaceMethod = nullSpace;
    samples.clear();
    Open(fb.Text(0.5));
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    std::vector<Sample> out = samples;
    MainObject().FreeObject(OwnRunData());
    return out;
  };
  const std::vector<Sample> a = run(true), b = run(false);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), 100u);
  const double tol = IntegrationSettings.Error;
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < a[i].x.size(); ++k) worst = std::max(worst, std::fabs(a[i].x[k] - b[i].x[k]));
  EXPECT_LT(worst, tol) << "largest coordinate difference";
}

// a crank turned at a constant rate by a time function, the rod on its end, a
// piston on a slider along x; the rod-piston revolute is cut
std::string DrivenSliderCrank(double r, double l, double omega) {
  auto body = [](const std::string& name, double m, double lc) {
    return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
           "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.05; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
  };
  auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, double x1,
                  const std::string& et, const std::string& extra) {
    return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 +
           "\"; \n" + Offset(x1) + "  with et; type=" + et + "; \n";
  };
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         body("Crank", 4.0, 0.8 * r) + body("Rod", 0.7, 0.5 * l) + body("Piston", 0.5, 0.0) +
         joint("Drive", "Base0", "Crank", 0,
               "rt; ex=0; ey=0; ez=1; functiontype=expression; function=" + Num(omega) + "*t", "") +
         joint("Pin", "Crank", "Rod", r, "rv; ex=0; ey=0; ez=1; coord0=0", "") +
         joint("Slide", "Base0", "Piston", 0, "tv; ex=1; ey=0; ez=0; coord0=" + Num(r + l), "") +
         joint("Wrist", "Rod", "Piston", l, "rv; ex=0; ey=0; ez=1; coord0=0", "weight=50; ") + "with end;\n";
}

// the coordinates: the rod's angle to the crank, the piston's travel, the cut's angle
TEST_P(SpatialLoopRun, DrivenSliderCrankPistonFollowsTheCrankAngle) {
  const double r = 0.3, l = 1.0, omega = 2.0;
  Open(DrivenSliderCrank(r, l, omega));
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  ASSERT_EQ(S()->fSizeCount, 2);
  const double tol = IntegrationSettings.Error;
  EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
  EXPECT_NEAR(reached, 2.0, 1e-9);
  // every output at the end of its interval
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i].t, 0.01 * static_cast<double>(i), 1e-9) << i;
  ASSERT_GE(samples.size(), 200u);
  double worstX = 0.0, worstRod = 0.0;
  for (const Sample& s : samples) {
    const double th = omega * s.t, sn = std::sin(th);
    const double x = r * std::cos(th) + std::sqrt(l * l - r * r * sn * sn);
    worstX = std::max(worstX, std::fabs(s.x[1] - x));
    // the rod's absolute angle: its end on the slider's line
    const double phi = -std::asin(r * sn / l);
    worstRod = std::max(worstRod, std::fabs(std::remainder(th + s.x[0] - phi, 2 * kPi)));
  }
  // four radians of crank: the piston runs its whole stroke
  EXPECT_LT(worstX, 10 * tol * (r + l)) << "largest piston error";
  EXPECT_LT(worstRod, 10 * tol) << "largest rod angle error";
}

// a time function's value and its rates during a run, and a rod's time
// length, against the analytic derivatives (no symbolic derivatives here)
TEST_P(SpatialLoopRun, DriveFunctionGivesItsRates) {
  if (!Case()) GTEST_SKIP() << "no run: once is enough";
  Open(DrivenSliderCrank(0.3, 1.0, 2.0));
  ModelEditedByTheTest();
  TJoint* drive = S()->SimJointList.GetItem(0)->fJoint;
  ASSERT_NE(drive, nullptr);
  auto* data = dynamic_cast<TGeneralizedJoint*>(drive->JointData.get());
  ASSERT_NE(data, nullptr);
  TET* et = data->ETList[0];
  ASSERT_TRUE(et && et->IsTimeGiven());
  struct Case {
    const char* text;
    double t, f, f1, f2;
  };
  const Case cases[] = {
      {"2*t", 0.5, 1.0, 2.0, 0.0},
      {"0.5*t*t+t", 3.0, 7.5, 4.0, 1.0},
      {"sin(3*t)", 0.4, std::sin(1.2), 3 * std::cos(1.2), -9 * std::sin(1.2)},
      {"exp(-t)", 20.0, std::exp(-20.0), -std::exp(-20.0), std::exp(-20.0)},
      {"1.5", 2.0, 1.5, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    et->Time()->SetNewSOfT(c.text);
    double f = 0, f1 = 0, f2 = 0;
    et->Time()->Evaluate(c.t, f, f1, f2);
    const double scale = 1.0 + std::fabs(c.f2);
    EXPECT_NEAR(f, c.f, 1e-12 * (1 + std::fabs(c.f))) << c.text;
    EXPECT_NEAR(f1, c.f1, 1e-7 * scale) << c.text;
    EXPECT_NEAR(f2, c.f2, 1e-5 * scale) << c.text;
  }
  // a rod's time length alike
  TQWMBSObject model(nullptr);
  TRodJoint rod(&model);
  rod.TimeFunction->sExpression = "1+0.1*t*t";
  double l = 0, dl = 0, ddl = 0;
  rod.RodLengthData(l, dl, ddl, 2.0);
  EXPECT_NEAR(l, 1.4, 1e-12);
  EXPECT_NEAR(dl, 0.4, 1e-7);
  EXPECT_NEAR(ddl, 0.2, 1e-5);
}

// a schedule (a function per time span) drives alike: the function of the span
// that holds t and its rates, for a driven joint and a rod's length (no
// symbolic derivatives here)
TEST_P(SpatialLoopRun, ScheduleDriveGivesItsRates) {
  if (!Case()) GTEST_SKIP() << "no run: once is enough";
  Open(DrivenSliderCrank(0.3, 1.0, 2.0));
  ModelEditedByTheTest();
  auto* data = dynamic_cast<TGeneralizedJoint*>(S()->SimJointList.GetItem(0)->fJoint->JointData.get());
  ASSERT_NE(data, nullptr);
  TETttrt* drive = data->ETList[0]->Time();
  ASSERT_NE(drive, nullptr);
  TQWMBSObject model(nullptr);
  TRodJoint rod(&model);
  // spans end at 1 and 3; past the last end the last function holds
  auto schedule = [](TTimeFunction& f) {
    f.SheduleT = {"1", "3"};
    f.SheduleFunction = {"2*t", "0.5*t*t+sin(t)"};
    f.RefreshNumeric();
  };
  drive->SetTimeFunctionType(tfSchedule);
  schedule(*drive->TimeFunction);
  rod.SetTimeFunctionType(tfSchedule);
  schedule(*rod.TimeFunction);
  ASSERT_EQ(drive->TimeFunction->_SheduleT.size(), 2u);
  ASSERT_EQ(rod.TimeFunction->_SheduleT.size(), 2u);
  struct Case {
    double t, f, f1, f2;
  };
  const Case cases[] = {
      {0.5, 1.0, 2.0, 0.0},
      {0.999, 1.998, 2.0, 0.0},
      {2.0, 2.0 + std::sin(2.0), 2.0 + std::cos(2.0), 1.0 - std::sin(2.0)},
      {5.0, 12.5 + std::sin(5.0), 5.0 + std::cos(5.0), 1.0 - std::sin(5.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const double scale = 1.0 + std::fabs(c.f) + std::fabs(c.f2);
    double f = 0, f1 = 0, f2 = 0;
    drive->Evaluate(c.t, f, f1, f2);
    EXPECT_NEAR(f, c.f, 1e-12 * scale);
    EXPECT_NEAR(f1, c.f1, 1e-7 * scale);
    EXPECT_NEAR(f2, c.f2, 1e-5 * scale);
    double l = 0, dl = 0, ddl = 0;
    rod.RodLengthData(l, dl, ddl, c.t);
    EXPECT_NEAR(l, c.f, 1e-12 * scale);
    EXPECT_NEAR(dl, c.f1, 1e-7 * scale);
    EXPECT_NEAR(ddl, c.f2, 1e-5 * scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, SpatialLoopRun, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "NullSpace" : "Direct") +
                                  JacobianName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace qw::testing_sim
