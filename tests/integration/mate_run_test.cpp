// Mechanisms closed by the mates of a CAD assembly, opened and run the
// program's way: a slider-crank whose piston is held on its line by mates of
// every pair of side kinds, and a four-bar whose coupler is pinned to the
// rocker by a point mate and by an axis mate. The gap of the mates, measured
// from the bodies' geometry, stays closed along the run, and the motion is
// that of the same mechanism closed by an ordinary cut joint; the piston
// also keeps the slider-crank's closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "integration/run_driver.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_mate.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/mate_text.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using testing_cut::FourBar;
using testing_cut::Offset;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// a crank under gravity (its centre off the axis), the rod on its end, the
// piston on the rod's end; the piston's slide along x is the closing element
std::string SliderCrank(double r, double l, const std::string& closure) {
  auto body = [](const std::string& name, double m, double lc) {
    return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
           "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.05; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
  };
  auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, double x1) {
    return "with joint1; name=\"" + name + "\"; type=comm; bd1=\"" + b1 + "\"; bd2=\"" + b2 + "\"; \n" + Offset(x1) +
           "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";
  };
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         body("Crank", 4.0, 0.8 * r) + body("Rod", 0.7, 0.5 * l) + body("Piston", 0.5, 0.0) +
         joint("Drive", "Base0", "Crank", 0) + joint("Pin", "Crank", "Rod", r) + joint("Wrist", "Rod", "Piston", l) +
         closure + "with end;\n";
}

// the slide as an ordinary joint that the tree cuts
std::string OrdinarySlide(double r, double l) {
  return "with joint1; name=\"Slide\"; type=comm; weight=50; bd1=\"Base0\"; bd2=\"Piston\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(r + l) + "; \n";
}

struct TSample {
  double t;
  std::vector<double> x;
};

class MateRun : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (code == 50 && s) samples.push_back({CurrentTime, s->xss[0]});
    };
  }
  std::vector<TSample> RunModel(const std::string& text, double end, double step, int32_t method = imPark) {
    samples.clear();
    EXPECT_TRUE(OpenModel(text)) << Log();
    EXPECT_EQ(Run(end, step, method), 0) << Log();
    EXPECT_NEAR(reached, end, 1e-9);
    MainObject().FreeObject(OwnRunData());
    return samples;
  }
  std::vector<TSample> samples;
};

// the largest difference of the first n coordinates of two runs
double LargestDifference(const std::vector<TSample>& a, const std::vector<TSample>& b, size_t n) {
  double worst = 0.0;
  EXPECT_EQ(a.size(), b.size());
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    for (size_t k = 0; k < n && k < a[i].x.size() && k < b[i].x.size(); ++k)
      worst = std::max(worst, std::fabs(a[i].x[k] - b[i].x[k]));
  return worst;
}

TEST_F(MateRun, SliderCrankClosedByMatesOfEveryPairMovesAsTheOrdinaryCut) {
  const double r = 0.3, l = 1.0;
  const double c30 = std::cos(30.0 / kDegrees), s30 = std::sin(30.0 / kDegrees);
  // point of the piston on the ground's plane y = 0
  const std::string onPlane =
      MateJoint("OnPlane", "coincident", {"Base0", "plane", {0, 0, 0}, {0, 1, 0}}, {"Piston", "point", {0, 0, 0}, {0, 0, 0}});
  struct Case {
    const char* Name;
    std::string Closure;
    int32_t Mates;
  };
  const Case cases[] = {
      {"line-line concentric",
       MateJoint("Axis", "concentric", {"Base0", "line", {0.2, 0, 0}, {1, 0, 0}}, {"Piston", "line", {0, 0, 0}, {-1, 0, 0}}),
       1},
      {"line-line coincident",
       MateJoint("Axis", "coincident", {"Base0", "line", {0, 0, 0}, {1, 0, 0}}, {"Piston", "line", {0.1, 0, 0}, {1, 0, 0}}),
       1},
      {"plane-plane at a distance",
       MateJoint("Floor", "distance", {"Base0", "plane", {0, -0.1, 0}, {0, 1, 0}}, {"Piston", "plane", {0, 0, 0}, {0, 1, 0}},
                 0.1),
       1},
      {"plane-plane coincident",
       MateJoint("Floor", "coincident", {"Base0", "plane", {0.5, 0, 0.2}, {0, 1, 0}}, {"Piston", "plane", {0, 0, 0}, {0, -1, 0}}),
       1},
      {"plane-plane parallel and point-plane",
       MateJoint("Level", "parallel", {"Base0", "plane", {0, 0, 0}, {0, 1, 0}}, {"Piston", "plane", {0, 0.3, 0}, {0, 1, 0}}) +
           onPlane,
       2},
      {"plane-plane at an angle and point-plane",
       MateJoint("Tilt", "angle", {"Base0", "plane", {0, 0, 0}, {c30, s30, 0}}, {"Piston", "plane", {0, 0, 0}, {1, 0, 0}},
                 30.0) +
           onPlane,
       2},
      {"line-line parallel and point-plane",
       MateJoint("Level", "parallel", {"Base0", "line", {0, 0, 0}, {1, 0, 0}}, {"Piston", "line", {0, 0.4, 0}, {1, 0, 0}}) +
           onPlane,
       2},
      {"point-plane twice: the piston's two points on the floor",
       onPlane + MateJoint("Heel", "coincident", {"Base0", "plane", {0, 0, 0}, {0, 1, 0}},
                           {"Piston", "point", {0.2, 0, 0}, {0, 0, 0}}),
       2},
  };
  const double end = 2.0, step = 0.01;
  const std::vector<TSample> reference = RunModel(SliderCrank(r, l, OrdinarySlide(r, l)), end, step);
  ASSERT_GE(reference.size(), 200u);
  const double tol = RunAccuracy();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    samples.clear();
    ASSERT_TRUE(OpenModel(SliderCrank(r, l, c.Closure))) << Log();
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->CutJointList.Count(), c.Mates);
    for (int32_t i = 0; i < s->CutJointList.Count(); ++i)
      EXPECT_NE(dynamic_cast<TSimMate*>(s->CutJointList[i]), nullptr);
    EXPECT_EQ(s->fSizeCount, 3);
    EXPECT_EQ(Run(end, step), 0) << Log();
    EXPECT_NEAR(reached, end, 1e-9);
    MainObject().FreeObject(OwnRunData());
    ASSERT_EQ(samples.size(), reference.size());
    // the gap: the piston off its line and turned, from the joint angles
    double gap = 0.0, piston = 0.0, lo = 1e9, hi = -1e9;
    for (const TSample& m : samples) {
      const double a1 = m.x[0], a2 = a1 + m.x[1], a3 = a2 + m.x[2];
      gap = std::max({gap, std::fabs(r * std::sin(a1) + l * std::sin(a2)), std::fabs(std::sin(a3))});
      // the piston's x against the closed form of the crank's angle
      const double x = r * std::cos(a1) + l * std::cos(a2);
      const double sn = std::sin(a1);
      piston = std::max(piston, std::fabs(x - (r * std::cos(a1) + std::sqrt(l * l - r * r * sn * sn))));
      lo = std::min(lo, a1), hi = std::max(hi, a1);
    }
    EXPECT_GT(hi - lo, 2.0) << "the crank swings through a good part of a turn";
    EXPECT_LT(gap, 1e-9) << "the mates' gap";
    EXPECT_LT(piston, 1e-8) << "the piston against the closed form";
    EXPECT_LT(LargestDifference(samples, reference, 3), 10 * tol) << "against the ordinary cut";
  }
}

TEST_F(MateRun, FourBarPinnedByAPointMateOrAnAxisMateMovesAsTheOrdinaryCut) {
  const FourBar fb;
  const double t2 = 1.2;
  const TMateSide couplerPoint{"Coupler", "point", {fb.b, 0, 0}, {0, 0, 0}};
  const TMateSide rockerPoint{"Rocker", "point", {fb.c, 0, 0}, {0, 0, 0}};
  const TMateSide couplerAxis{"Coupler", "line", {fb.b, 0, 0.3}, {0, 0, 1}};
  const TMateSide rockerAxis{"Rocker", "line", {fb.c, 0, -0.2}, {0, 0, 1}};
  struct Case {
    const char* Name;
    std::string Closure;
  };
  const Case cases[] = {
      {"point-point coincident", MateJoint("Pin", "coincident", couplerPoint, rockerPoint)},
      {"line-line concentric", MateJoint("Pin", "concentric", couplerAxis, rockerAxis)},
  };
  const double end = 2.0, step = 0.01;
  const std::vector<TSample> reference = RunModel(fb.Text(t2), end, step);
  ASSERT_GE(reference.size(), 200u);
  const double tol = RunAccuracy();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    const std::vector<TSample> run = RunModel(FourBarWith(fb, t2, k.Closure), end, step);
    ASSERT_EQ(run.size(), reference.size());
    double gap = 0.0, lo = 1e9, hi = -1e9;
    for (const TSample& m : run) {
      const double a2 = m.x[0], a3 = a2 + m.x[1], a4 = m.x[2];
      // the coupler's end against the rocker's end
      const double cx = fb.a * std::cos(a2) + fb.b * std::cos(a3), cy = fb.a * std::sin(a2) + fb.b * std::sin(a3);
      gap = std::max(gap, std::hypot(cx - (fb.d + fb.c * std::cos(a4)), cy - fb.c * std::sin(a4)));
      lo = std::min(lo, a2), hi = std::max(hi, a2);
    }
    EXPECT_GT(hi - lo, 1.0);
    EXPECT_LT(gap, 1e-9) << "the mate's gap";
    EXPECT_LT(LargestDifference(run, reference, 3), 10 * tol) << "against the ordinary cut";
  }
}

// a crank-rocker (the crank is the shortest link and turns through a full
// turn; the coupler never folds onto the rocker), its coupler-rocker pin
// made of two point-plane mates: the coupler's end on the rocker's plane
// across its link and on the rocker's plane along it. The other mate kinds
// hold only what the planar loop holds already (lines along the pins kept
// parallel, the links' faces parallel, at a distance or at an angle about the
// pins), so they come with the pin: their rows are redundant and the run
// must keep them closed without changing the motion.
TEST_F(MateRun, CrankRockerClosedByPlaneMatesMovesAsTheOrdinaryCut) {
  FourBar fb;
  fb.a = 0.4, fb.b = 1.2, fb.c = 1.0, fb.d = 1.1;
  fb.m[0] = 1.0, fb.m[1] = 1.5, fb.m[2] = 1.2;
  const double t2 = 1.0;
  const TMateSide tip{"Coupler", "point", {fb.b, 0, 0}, {0, 0, 0}};
  const std::string pin =
      MateJoint("Across", "coincident", {"Rocker", "plane", {fb.c, 0, 0}, {1, 0, 0}}, tip) +
      MateJoint("Along", "coincident", {"Rocker", "plane", {0.3, 0, 0.2}, {0, 1, 0}}, tip);
  const double c30 = std::cos(30.0 / kDegrees), s30 = std::sin(30.0 / kDegrees);
  struct Case {
    const char* Name;
    std::string Closure;
    int32_t Mates;
  };
  const Case cases[] = {
      {"point-plane twice", pin, 2},
      {"point-plane at a distance and point-plane",
       MateJoint("Across", "distance", {"Rocker", "plane", {0, 0, 0}, {1, 0, 0}}, tip, fb.c) +
           MateJoint("Along", "coincident", {"Rocker", "plane", {0, 0, 0}, {0, 1, 0}}, tip),
       2},
      {"line-line parallel",
       MateJoint("Pins", "parallel", {"Coupler", "line", {0.5, 0, 0}, {0, 0, 1}}, {"Rocker", "line", {0.2, 0.1, 0}, {0, 0, -1}}) +
           pin,
       3},
      {"plane-plane parallel",
       MateJoint("Faces", "parallel", {"Coupler", "plane", {0, 0, 0.1}, {0, 0, 1}}, {"Rocker", "plane", {0.4, 0, 0}, {0, 0, 1}}) +
           pin,
       3},
      {"plane-plane at a distance",
       MateJoint("Faces", "distance", {"Coupler", "plane", {0, 0, 0.1}, {0, 0, 1}},
                 {"Rocker", "plane", {0.4, 0, 0.25}, {0, 0, 1}}, 0.15) +
           pin,
       3},
      {"plane-plane at an angle",
       MateJoint("Faces", "angle", {"Coupler", "plane", {0, 0, 0}, {0, 0, 1}}, {"Rocker", "plane", {0, 0, 0}, {s30, 0, c30}},
                 30.0) +
           pin,
       3},
  };
  const double end = 2.0, step = 0.01;
  const std::vector<TSample> reference = RunModel(fb.Text(t2), end, step);
  ASSERT_GE(reference.size(), 200u);
  const double tol = RunAccuracy();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    samples.clear();
    ASSERT_TRUE(OpenModel(FourBarWith(fb, t2, k.Closure))) << Log();
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->CutJointList.Count(), k.Mates);
    for (int32_t i = 0; i < s->CutJointList.Count(); ++i)
      EXPECT_NE(dynamic_cast<TSimMate*>(s->CutJointList[i]), nullptr);
    EXPECT_EQ(Run(end, step), 0) << Log();
    EXPECT_NEAR(reached, end, 1e-9);
    MainObject().FreeObject(OwnRunData());
    ASSERT_EQ(samples.size(), reference.size());
    double gap = 0.0, lo = 1e9, hi = -1e9, bend = 1e9;
    for (const TSample& m : samples) {
      const double a2 = m.x[0], a3 = a2 + m.x[1], a4 = m.x[2];
      const double cx = fb.a * std::cos(a2) + fb.b * std::cos(a3), cy = fb.a * std::sin(a2) + fb.b * std::sin(a3);
      gap = std::max(gap, std::hypot(cx - (fb.d + fb.c * std::cos(a4)), cy - fb.c * std::sin(a4)));
      lo = std::min(lo, a2), hi = std::max(hi, a2);
      // the transmission angle stays away from a fold
      bend = std::min(bend, std::fabs(std::sin(a4 - a3)));
    }
    EXPECT_GT(hi - lo, 1.0) << "the crank swings";
    EXPECT_GT(bend, 0.2) << "the coupler stays off the rocker's line";
    EXPECT_LT(gap, 1e-9) << "the mates' gap";
    EXPECT_LT(LargestDifference(samples, reference, 3), 10 * tol) << "against the ordinary cut";
  }
}

// The distance of a plane mate is signed: the second side's point lies the
// mate's distance along the first side's normal (a tangent mate made
// "against" is written with a negative distance for the other side). The
// crank-rocker's faces are 0.15 apart with the rocker's face below the
// coupler's: a distance of -0.15 along the coupler's normal, or 0.15 along
// the reversed normal, holds them where they are and the mechanism moves as
// with the ordinary cut. A distance of +0.15 would put the face on the other
// side, which the pins along z cannot reach: the opening says the loop does
// not close and nothing runs.
TEST_F(MateRun, APlaneDistanceIsSignedAlongTheFirstSidesNormal) {
  FourBar fb;
  fb.a = 0.4, fb.b = 1.2, fb.c = 1.0, fb.d = 1.1;
  fb.m[0] = 1.0, fb.m[1] = 1.5, fb.m[2] = 1.2;
  const double t2 = 1.0;
  const TMateSide tip{"Coupler", "point", {fb.b, 0, 0}, {0, 0, 0}};
  const std::string pin =
      MateJoint("Across", "coincident", {"Rocker", "plane", {fb.c, 0, 0}, {1, 0, 0}}, tip) +
      MateJoint("Along", "coincident", {"Rocker", "plane", {0.3, 0, 0.2}, {0, 1, 0}}, tip);
  const TMateSide rockerFace{"Rocker", "plane", {0.4, 0, -0.05}, {0, 0, 1}};
  const TMateSide couplerUp{"Coupler", "plane", {0, 0, 0.1}, {0, 0, 1}};
  const TMateSide couplerDown{"Coupler", "plane", {0.2, 0.1, 0.1}, {0, 0, -1}};
  const double end = 1.0, step = 0.01;
  const std::vector<TSample> reference = RunModel(fb.Text(t2), end, step);
  ASSERT_GE(reference.size(), 100u);
  const double tol = RunAccuracy();
  struct Case {
    const char* Name;
    TMateSide First;
    double Distance;
  };
  const Case held[] = {
      {"negative distance along the normal", couplerUp, -0.15},
      {"positive distance along the reversed normal", couplerDown, 0.15},
  };
  for (const Case& k : held) {
    SCOPED_TRACE(k.Name);
    const std::vector<TSample> run =
        RunModel(FourBarWith(fb, t2, MateJoint("Faces", "distance", k.First, rockerFace, k.Distance) + pin), end, step);
    ASSERT_EQ(run.size(), reference.size());
    double gap = 0.0;
    for (const TSample& m : run) {
      const double a2 = m.x[0], a3 = a2 + m.x[1], a4 = m.x[2];
      const double cx = fb.a * std::cos(a2) + fb.b * std::cos(a3), cy = fb.a * std::sin(a2) + fb.b * std::sin(a3);
      gap = std::max(gap, std::hypot(cx - (fb.d + fb.c * std::cos(a4)), cy - fb.c * std::sin(a4)));
    }
    EXPECT_LT(gap, 1e-9) << "the pin's gap";
    EXPECT_LT(LargestDifference(run, reference, 3), 10 * tol) << "against the ordinary cut";
  }
  // the face on the wrong side of the normal: refused, with the reason
  for (const Case& k : {Case{"positive distance along the normal", couplerUp, 0.15},
                        Case{"negative distance along the reversed normal", couplerDown, -0.15}}) {
    SCOPED_TRACE(k.Name);
    log.clear();
    ASSERT_TRUE(OpenModel(FourBarWith(fb, t2, MateJoint("Faces", "distance", k.First, rockerFace, k.Distance) + pin)))
        << Log();
    CurrentTime = 0.0;
    EXPECT_NE(IntegrBegin(OwnRunData(), 1), 0) << "the run does not start";
    IntegrEnd(OwnRunData(), 1, false);
    EXPECT_EQ(CurrentTime, 0.0);
    EXPECT_EQ(Count("do not close"), 1) << Log();
    MainObject().FreeObject(OwnRunData());
  }
}

// the road from a CAD assembly to a run: a slider-crank of four parts whose
// pins are recognised as revolute joints and whose piston is held on the
// ground's line by two mates the reader cannot turn into one joint (planes
// kept parallel, a point on a plane): they become mate joints that the run
// closes
std::string CadSliderCrank(double r, double l) {
  auto part = [](const std::string& name, double cx, double m, bool fixed) {
    return "with part; name=\"" + name + "\";\r\n  inertia=" + Num(cx) + ",0,0," + Num(m) +
           ",0.01,0.01,0.05,0,0,0;\r\n  position=0,0,0,1,0,0,0,1,0,0,0,1;\r\n" + (fixed ? "  fixed=true;\r\n" : "");
  };
  auto mate = [](const std::string& type, const std::string& a, const std::string& ea, const double* pa,
                 const double* va, const std::string& b, const std::string& eb, const double* pb, const double* vb) {
    std::string t = "with mate;\r\n  name=\"M\";\r\n  part1=\"" + a + "\";\r\n  part2=\"" + b + "\";\r\n  matetype=" +
                    type + ";\r\n  align=none;\r\n  entitytype1=" + ea + ";\r\n  entitytype2=" + eb + ";\r\n  entitydata=";
    for (const double* v : {pa, va, pb, vb})
      for (int i = 0; i < 3; ++i) t += Num(v[i]) + ",";
    return t + "0,0,0,0,;\r\n";
  };
  const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, mZ[3] = {0, 0, -1}, Y[3] = {0, 1, 0};
  auto pin = [&](const std::string& a, const std::string& b, const double* p) {
    return mate("concentric", a, "cylinder", p, Z, b, "cylinder", p, Z) + mate("coincident", a, "plane", p, Z, b, "plane", p, mZ);
  };
  const double A[3] = {r, 0, 0}, B[3] = {r + l, 0, 0};
  return "$ Quillwave CAD format file\r\n" + part("Ground", 0, 1, true) + part("Crank", 0.8 * r, 4.0, false) +
         part("Rod", r + 0.5 * l, 0.7, false) + part("Piston", r + l, 0.5, false) + pin("Ground", "Crank", O) +
         pin("Crank", "Rod", A) + pin("Rod", "Piston", B) + mate("parallel", "Ground", "plane", O, Y, "Piston", "plane", B, Y) +
         mate("coincident", "Ground", "plane", O, Y, "Piston", "point", B, O) + "with end;\r\n";
}

TEST_F(MateRun, CadSliderCrankRunsWithItsMatesClosed) {
  const double r = 0.3, l = 1.0;
  TQWCADObject cad(nullptr);
  cad.ReadQWCadFile(CadSliderCrank(r, l), true, false);
  int32_t mates = 0;
  for (int32_t i = 0; i < cad.JointList.Count(); ++i)
    if (static_cast<TJoint*>(cad.JointList[i])->Kind() == jkMate) ++mates;
  ASSERT_EQ(mates, 2) << "the piston's two mates";
  // the reader's gravity points along the pins; the crank swings in the plane
  cad.Gravitation = {"0", "-1.0", "0"};
  ASSERT_TRUE(OpenModel(cad.SaveToString())) << Log();
  TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->CutJointList.Count(), 2);
  EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
  ASSERT_GE(samples.size(), 200u);
  double gap = 0.0, piston = 0.0, lo = 1e9, hi = -1e9;
  for (const TSample& m : samples) {
    const double a1 = m.x[0], a2 = a1 + m.x[1], a3 = a2 + m.x[2];
    gap = std::max({gap, std::fabs(r * std::sin(a1) + l * std::sin(a2)), std::fabs(std::sin(a3))});
    const double sn = std::sin(a1);
    piston = std::max(piston, std::fabs(r * std::cos(a1) + l * std::cos(a2) - (r * std::cos(a1) + std::sqrt(l * l - r * r * sn * sn))));
    lo = std::min(lo, a1), hi = std::max(hi, a1);
  }
  EXPECT_GT(hi - lo, 2.0) << "the crank swings";
  EXPECT_LT(gap, 1e-9) << "the mates' gap";
  EXPECT_LT(piston, 1e-8);
}

// the rows of each pair of side kinds and mate type; the kinds that hold nothing write none
TEST(MateRows, RowCountByPairAndType) {
  struct Case {
    int32_t Pair, Type, Rows;
  };
  const Case cases[] = {
      {105, mtCoincident, 3}, {105, mtDistance, 1}, {105, mtParallel, 0}, {6, mtCoincident, 2}, {6, mtDistance, 1},
      {7, mtCoincident, 1},   {7, mtDistance, 1},   {8, mtCoincident, 4}, {8, mtParallel, 2},  {8, mtDistance, 3},
      {8, mtAngle, 1},        {8, mtTangent, 0},    {9, mtCoincident, 2}, {9, mtParallel, 1},  {9, mtDistance, 2},
      {9, mtPerpendicular, 2}, {10, mtCoincident, 3}, {10, mtParallel, 2}, {10, mtDistance, 3}, {10, mtAngle, 1},
      {10, mtTangent, 0},     {0, mtCoincident, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TSimMate::RowCount(c.Pair, c.Type), c.Rows) << c.Pair << " " << c.Type;
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
