// Cut joints whose attachment points are detected from where the bodies stand
// when the run starts. A crank and a rocker on the ground joined by a rod (a
// massless coupler); the rod's second end is written in the crank's frame. The
// run starts from a crank angle other than the model's: with detection the
// loop is closed there and the run starts without a jump; without it the
// first constraint solution moves the bodies back onto the model's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/run/run_data.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using namespace qw::testing_cut;

// crank a about the origin, rocker c about (d, 0, 0), rod b from the crank's
// end; crank angle t2, the rocker on the open branch; gravity along -y
struct RodFourBar {
  double a = 1.0, b = 2.0, c = 2.0, d = 2.0;
  double Rocker(double t2) const {
    FourBar fb;
    fb.a = a, fb.b = b, fb.c = c, fb.d = d;
    double t3 = 0, t4 = 0;
    fb.Close(t2, t3, t4);
    return t4;
  }
  // detected: the rod's second end written in the crank's frame (the rocker's
  // end where the model places it); otherwise in the rocker's frame
  std::string Text(double t2, bool detected) const {
    const double t4 = Rocker(t2);
    const double cx = d + c * std::cos(t4), cy = c * std::sin(t4);
    const double ex = detected ? std::cos(t2) * cx + std::sin(t2) * cy : c;
    const double ey = detected ? -std::sin(t2) * cx + std::cos(t2) * cy : 0.0;
    auto body = [](const std::string& name, double m, double izz, double lc) {
      return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
             "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=" + Num(izz) + "; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
    };
    auto revolute = [](const std::string& name, const std::string& b2, double x, double degrees) {
      return "with joint1; name=\"" + name + "\"; type=comm; bd1=\"Base0\"; bd2=\"" + b2 + "\"; \n" + Offset(x) +
             "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(degrees) + "; \n";
    };
    const std::string points = "  ro1x=" + Num(a) + "; ro1y=0; ro1z=0; ro2x=" + Num(ex) + "; ro2y=" + Num(ey) +
                               "; ro2z=0; \n";
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
           body("Crank", 1.0, 0.1, a / 2) + body("Rocker", 2.0, 0.6, c / 2) + revolute("J1", "Crank", 0, t2 * kDeg) +
           revolute("J3", "Rocker", d, t4 * kDeg) + "with joint2; name=\"Rod\"; type=rod; " +
           (detected ? "autodetection=true; bodyref1=\"Crank\"; bodyref2=\"Crank\"; " : "") +
           "bd1=\"Crank\"; bd2=\"Rocker\"; \n" + points + "  with rod; \n  functiontype=expression; \n  function=" +
           Num(b) + "; \n" + points + "with end;\n";
  }
};

struct Sample {
  double t;
  std::vector<double> x;
};

class DetectedCutRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && !OwnRunData().State.SimSubsystems.empty()) samples.push_back({CurrentTime, S()->xss[0]});
    };
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  std::vector<Sample> samples;
};

TEST_P(DetectedCutRun, RodDetectedWhereTheRunStartsClosesWithoutAJump) {
  const RodFourBar fb;
  const double t2 = 1.2, start = 1.15;
  struct Case {
    bool detected;
    bool jumps;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.detected ? "detected" : "as written");
    samples.clear();
    ASSERT_TRUE(OpenModel(fb.Text(t2, c.detected))) << Log();
    ASSERT_EQ(S()->CutJointList.Count(), 1);
    ASSERT_EQ(S()->fSizeCount, 2);
    ASSERT_NEAR(S()->X(1), t2, 1e-12);
    // the run starts from another crank angle, the rocker where it was
    const double t4 = S()->X(2);
    S()->X(1) = start;
    EXPECT_EQ(Run(0.5, 0.01), 0) << Log();
    ASSERT_GE(samples.size(), 50u);
    const double jump = std::hypot(samples.front().x[0] - start, samples.front().x[1] - t4);
    if (c.jumps) {
      EXPECT_GT(jump, 1e-3);
    } else {
      EXPECT_LT(jump, 1e-9);
      // the loop moves: the crank falls from where it started
      EXPECT_GT(std::fabs(samples.back().x[0] - start), 1e-3);
    }
    MainObject().FreeObject(OwnRunData());
  }
}

// a loop that does not close where the run starts is closed by the first
// constraint solution (Newton steps on the dependent coordinates) before the
// first output
TEST_P(DetectedCutRun, OpenStartIsClosedBeforeTheFirstOutput) {
  const FourBar fb;
  for (const double start : {1.15, 1.0, 1.4}) {
    SCOPED_TRACE(start);
    samples.clear();
    ASSERT_TRUE(OpenModel(fb.Text(1.2))) << Log();
    ASSERT_GT(std::fabs(fb.Freudenstein(start, S()->X(3))), 1e-3);
    S()->X(1) = start;
    EXPECT_EQ(Run(0.1, 0.01), 0) << Log();
    ASSERT_FALSE(samples.empty());
    // the coordinates: crank, coupler to crank, rocker, the cut's own angle
    const std::vector<double>& x = samples.front().x;
    EXPECT_LT(std::fabs(fb.Freudenstein(x[0], x[2])), 1e-7);
    MainObject().FreeObject(OwnRunData());
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(DetectedCutRun);

}  // namespace
}  // namespace qw::testing_sim
