// Runs of models with gear pairs, racks and vector forces, opened from their
// texts and integrated with Park's method. A pendulum on the first gear drives
// the second: the gears keep omega2 / omega1 = -r1 / r2, a rack travels r phi,
// and the driving angle follows the pendulum of the reduced inertia
// I1 + I2 (r1 / r2)^2 (or I1 + m r^2 for the rack), integrated here by RK4.
// Masses on sliders pushed by vector forces follow the closed-form integrals
// of their forces (an expression of t, a table that starts late and jumps).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "simulation/forces/gearing_elements.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

std::string Body(const std::string& name, double m, double izz, double lc) {
  return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) + "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=" +
         Num(izz) + "; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
}

std::string Joint(const std::string& name, const std::string& body, const std::string& kind, double ex, double ez,
                  double x, double y) {
  // the joint's place on the ground is a constant translation before its motion
  return "with joint1; name=\"" + name + "\"; type=comm; bd1=\"Base0\"; bd2=\"" + body + "\"; \n  ro1x=" + Num(x) +
         "; ro1y=" + Num(y) + "; ro1z=0; ro2x=; ro2y=; ro2z=; \n  with et; type=tc; ex=" + Num(x) + "; ey=" + Num(y) +
         "; ez=0; \n  with et; type=" + kind + "; ex=" + Num(ex) + "; ey=0; ez=" + Num(ez) + "; coord0=0; \n";
}

struct Sample {
  double t;
  std::vector<double> x, v;
};

class ElementRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    savedFolder = ObjectsFolder;
    savedName = CurrentObjectName;
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 140 || CurrentTime < IntegrationSettings.OutputStep - 1e-12) return;
      Sample s{CurrentTime, {}, {}};
      for (int32_t i = 1; i <= S()->fSizeCount; ++i) s.x.push_back(S()->X(i)), s.v.push_back(S()->V(i));
      samples.push_back(s);
    };
  }
  void TearDown() override {
    ModelRunTest::TearDown();
    ObjectsFolder = savedFolder;
    CurrentObjectName = savedName;
  }
  void Open(const std::string& text) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
    ASSERT_EQ(S()->fSizeCount, 2);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimCustomGearing* Gearing() { return S()->GearingList.Count() == 1 ? dynamic_cast<TSimCustomGearing*>(S()->GearingList[0]) : nullptr; }


  // phi'' = -(m g lc / I) cos phi from rest at 0, by RK4 with a small step
  static double Pendulum(double c, double t) {
    double phi = 0, w = 0;
    const int n = std::max(1, static_cast<int>(t / 1e-5));
    const double h = t / n;
    auto acc = [c](double p) { return -c * std::cos(p); };
    for (int i = 0; i < n; ++i) {
      const double k1p = w, k1w = acc(phi);
      const double k2p = w + h / 2 * k1w, k2w = acc(phi + h / 2 * k1p);
      const double k3p = w + h / 2 * k2w, k3w = acc(phi + h / 2 * k2p);
      const double k4p = w + h * k3w, k4w = acc(phi + h * k3p);
      phi += h / 6 * (k1p + 2 * k2p + 2 * k3p + k4p);
      w += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
    }
    return phi;
  }

  std::vector<Sample> samples;
  std::string savedFolder, savedName;
};

const char* const kHeader = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";

TEST_P(ElementRun, GearPairTurnsInTheRatioOfItsRadii) {
  // a 20-tooth pinion of module 5 mm carrying the pendulum, a 40-tooth wheel, teeth of 1e6 N/m
  const double r1 = 0.05, r2 = 0.1, m = 1.0, lc = 0.1, izz1 = 0.01, izz2 = 0.02;
  Open(std::string(kHeader) + Body("G1", m, izz1, lc) + Body("G2", 0.5, izz2, 0.0) +
       Joint("J1", "G1", "rv", 0, 1, 0, 0) + Joint("J2", "G2", "rv", 0, 1, r1 + r2, 0) +
       "with sfrc1; name=\"Mesh\"; type=gear; bd1=\"G1\"; bd2=\"G2\"; \n"
       "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
       "    e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; \n"
       "    gearratio=20/40; clearance=0; cstiff=1e6; cdiss=400; gearangle=20; frictionangle=0; \nwith end;\n");
  ASSERT_NE(Gearing(), nullptr);
  EXPECT_EQ(Run(0.3, 0.01), 0) << Log();
  auto* g = dynamic_cast<TSimGearing*>(Gearing());
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(g->rad1, r1, 1e-12);
  EXPECT_NEAR(g->rad2, r2, 1e-12);
  ASSERT_GT(samples.size(), 20u);
  const double c = m * kG * lc / (izz1 + m * lc * lc + izz2 * (r1 / r2) * (r1 / r2));
  double worstAngle = 0, worstRate = 0, worstRatio = 0;
  for (const Sample& s : samples) {
    worstAngle = std::max(worstAngle, std::fabs(s.x[1] + s.x[0] * r1 / r2));
    if (std::fabs(s.v[0]) > 0.5) worstRatio = std::max(worstRatio, std::fabs(s.v[1] / s.v[0] + r1 / r2));
    worstRate = std::max(worstRate, std::fabs(s.x[0] - Pendulum(c, s.t)) / (std::fabs(s.x[0]) + 0.1));
  }
  // the teeth yield by the tooth force over the stiffness (tens of microradians); the
  // rates carry the mesh's own vibration (about 125 Hz, damped to a sixth of critical)
  EXPECT_LT(worstAngle, 1e-4);
  EXPECT_LT(worstRatio, 2e-2);
  // the driving angle follows the rigid pair's within the teeth's yield and their
  // vibration (some 2e-4 of it, relative) and a few times the integration tolerance
  EXPECT_LT(worstRate, 5e-4 + 5 * IntegrationSettings.Error);
  // the pinion has fallen a fair way, and gear 2 turned the other way
  EXPECT_LT(samples.back().x[0], -0.3);
  EXPECT_GT(samples.back().x[1], 0.15);
}

// stiff and strongly damped teeth with the teeth's blocks in the iteration
// matrix (the wheel's axis away from the origin gives them their lever arms):
// at every tolerance the rates keep the ratio to ten times the tolerance, above
// the few 1e-6 by which the yielding teeth themselves let it go
TEST_P(ElementRun, StiffGearPairKeepsTheRatioToTheTolerance) {
  // without the teeth's blocks in the step matrix the teeth are taken explicitly:
  // the corrector's check keeps the step where it contracts on them
  const double r1 = 0.05, r2 = 0.1;
  struct TCase {
    const char* name;
    double stiffness, damping;
  };
  for (const TCase& c : {TCase{"stiff", 1e9, 400}, TCase{"damped", 1e7, 2e4}}) {
    for (double tol : {1e-4, 1e-6, 1e-8}) {
      MainObject().FreeObject(OwnRunData());
      samples.clear();
      Open(std::string(kHeader) + Body("G1", 1.0, 0.01, 0.1) + Body("G2", 0.5, 0.02, 0.0) +
           Joint("J1", "G1", "rv", 0, 1, 0, 0) + Joint("J2", "G2", "rv", 0, 1, r1 + r2, 0) +
           "with sfrc1; name=\"Mesh\"; type=gear; bd1=\"G1\"; bd2=\"G2\"; \n"
           "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
           "    e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; \n"
           "    gearratio=20/40; clearance=0; cstiff=" + Num(c.stiffness) + "; cdiss=" + Num(c.damping) +
           "; gearangle=20; frictionangle=0; \nwith end;\n");
      // the tolerance is the subject: set after the opening, as the settings form would
      IntegrationSettings.Error = tol;
      EXPECT_EQ(Run(0.3, 0.01), 0) << c.name << " " << tol << "\n" << Log();
      double e = 0;
      for (const Sample& s : samples)
        if (std::fabs(s.v[0]) > 0.5) e = std::max(e, std::fabs(s.v[1] / s.v[0] + r1 / r2));
      ASSERT_GT(samples.size(), 20u) << c.name << " " << tol;
      EXPECT_LT(e, 10 * tol + 2e-5) << c.name << " at the tolerance " << tol;
    }
  }
}

TEST_P(ElementRun, CompanionConstraintsStateTheRatio) {
  // the gear pair of the run above, external and internal, and a chain drive
  const double r1 = 0.05, r2 = 0.1;
  struct TCase {
    std::string kind, data;
    double x2;          // centre of body 2 along x
    double d1, d2;      // the constraint's rows against omega1 and omega2
  };
  const std::string gear = "    e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; \n    gearratio=20/40; cstiff=1e7; cdiss=200; ";
  const TCase cases[] = {{"gear", gear, r1 + r2, r1, r2},
                         {"gear", gear + "gearing=internal; ", r2 - r1, -r1, r2},
                         {"chaingear", gear.substr(0, gear.find("gearratio")) + "gearratio=0.05; clearance=0.1; ", 0.5,
                          -0.5, 1.0}};
  for (const TCase& c : cases) {
    MainObject().FreeObject(OwnRunData());
    Open(std::string(kHeader) + Body("G1", 1, 0.01, 0) + Body("G2", 1, 0.02, 0) + Joint("J1", "G1", "rv", 0, 1, 0, 0) +
         Joint("J2", "G2", "rv", 0, 1, c.x2, 0) + "with sfrc1; name=\"Pair\"; type=" + c.kind +
         "; bd1=\"G1\"; bd2=\"G2\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n" + c.data + "\nwith end;\n");
    TSimCustomGearing* g = Gearing();
    ASSERT_NE(g, nullptr) << c.kind;
    TSimCutConstraint* cut = g->CutPart();
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(g->Internal());
    // any rates: the velocity equation is its row times the rates
    S()->V(1) = 1.3;
    S()->V(2) = -0.4;
    OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
    TreeCallDoSimb(OwnRunData(), false, OwnRunData().Trees.SimTreeList.front()->ISubsTree);
    OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
    S()->ComputeSJointMatrices(false);
    cut->CalcConstraints(OwnRunData(), false);
    ASSERT_EQ(cut->LocalDeriv1.size(), 1u);
    ASSERT_GE(cut->LocalDeriv1[0].size(), 2u);
    const std::vector<double>& row = cut->LocalDeriv1[0];
    EXPECT_NEAR(row[0], c.d1, 1e-12) << c.kind;
    EXPECT_NEAR(row[1], c.d2, 1e-12) << c.kind;
    EXPECT_NEAR(cut->LocalConstraints[1][0], row[0] * 1.3 + row[1] * -0.4, 1e-12) << c.kind;
    EXPECT_EQ(cut->LocalConstraints[0][0], 0.0);
  }
}

TEST_P(ElementRun, RackTravelsThePitchRadiusTimesTheAngle) {
  const double r = 0.05, m = 1.0, lc = 0.1, izz1 = 0.01, mRack = 2.0;
  Open(std::string(kHeader) + Body("P", m, izz1, lc) + Body("R", mRack, 0.01, 0.0) +
       Joint("J1", "P", "rv", 0, 1, 0, 0) + Joint("J2", "R", "tv", 1, 0, 0, -r) +
       "with sfrc1; name=\"Rack\"; type=rack; bd1=\"P\"; bd2=\"R\"; \n"
       "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
       "    e1x=0; e1y=0; e1z=1; e2x=1; e2y=0; e2z=0; \n"
       "    pinionradius=0.05; clearance=0; cstiff=1e7; cdiss=200; gearangle=20; frictionangle=0; "
       "sectorangle1=0; sectorangle2=0; \nwith end;\n");
  ASSERT_NE(dynamic_cast<TSimRack*>(Gearing()), nullptr);
  EXPECT_EQ(Run(0.3, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 20u);
  const double c = m * kG * lc / (izz1 + m * lc * lc + mRack * r * r);
  double worstTravel = 0, worstAngle = 0;
  for (const Sample& s : samples) {
    worstTravel = std::max(worstTravel, std::fabs(s.x[1] - r * s.x[0]));
    worstAngle = std::max(worstAngle, std::fabs(s.x[0] - Pendulum(c, s.t)) / (std::fabs(s.x[0]) + 0.1));
  }
  EXPECT_LT(worstTravel, 1e-5);
  // the rigid rack's angle, within the teeth's yield (some 3e-5 of it, relative)
  EXPECT_LT(worstAngle, 1e-4 + 5 * IntegrationSettings.Error);
  EXPECT_LT(samples.back().x[0], -0.3);
}

TEST_P(ElementRun, VectorForcesFromExpressionsAndTables) {
  // the table starts after t = 0 (its first values hold before), jumps at 0.5
  // (two equal times) and ends at 1.0
  // the table beside the model text in its folder
  std::filesystem::create_directories(ModelFolder());
  test::WriteFile(ModelFolder() + "/push.txt", "% t fx\n0.2 2\n0.5 2\n0.5 -1\n1.0 -1\n");
  const double m1 = 2.0, m2 = 1.0;
  auto slider = [](const std::string& name, const std::string& body) {
    return "with joint1; name=\"" + name + "\"; type=comm; bd1=\"Base0\"; bd2=\"" + body +
           "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n";
  };
  Open("with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" + Body("M1", m1, 0.1, 0) +
       Body("M2", m2, 0.1, 0) + slider("S1", "M1") + slider("S2", "M2") +
       "with afrc1; name=\"Ramp\"; bd1=\"Base0\"; bd2=\"M1\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
       "  afrctype=expression;\n  fx=3*t; fy=0; fz=0; tx=0; ty=0; tz=0; \n"
       "with afrc2; name=\"Table\"; bd1=\"Base0\"; bd2=\"M2\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
       "  afrctype=file;\n  filename=push.txt;\nforcecomponents=fx;\nwith end;\n");
  ASSERT_NE(S(), nullptr);
  ASSERT_EQ(S()->SimAFrcList.Count(), 2);
  EXPECT_EQ(Run(1.2, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 50u);
  // x1 = t^3 / (2 m1); x2: 2 / m2 up to 0.5, -1 / m2 up to 1.0, nothing after
  auto x2 = [m2](double t) {
    if (t <= 0.5) return t * t / m2;
    const double v = 1.0 / m2, u = std::min(t, 1.0) - 0.5;
    const double x = 0.25 / m2 + v * u - u * u / (2 * m2);
    return t <= 1.0 ? x : x + (v - 0.5 / m2) * (t - 1.0);
  };
  const double tol = RunAccuracy();
  double worst1 = 0, worst2 = 0;
  for (const Sample& s : samples) {
    worst1 = std::max(worst1, std::fabs(s.x[0] - s.t * s.t * s.t / (2 * m1)));
    worst2 = std::max(worst2, std::fabs(s.x[1] - x2(s.t)));
  }
  EXPECT_LT(worst1, 20 * tol) << "expression force";
  EXPECT_LT(worst2, 20 * tol) << "table force";
  EXPECT_NEAR(samples.back().v[1], 0.5 / m2, 20 * tol);
}

QW_RUN_JACOBIAN_OFF_AND_ON(ElementRun);

}  // namespace
}  // namespace qw::testing_sim
