// Park's method on planar chains of links hanging under gravity: at the
// default tolerance its cost stays near one evaluation per output time and
// its angles close to a reference run (Park at a sixteenth of the step and a
// tight tolerance), also when the step has been driven far down and has to
// grow back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/forward.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

// links 1..n of 0.1 along x, each turned about z against its parent; the first
// hangs from the base at -60 degrees, the others curl the chain by a few degrees
std::string ChainText(int n) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  for (int i = 1; i <= n; ++i)
    t += "with body" + std::to_string(i) + "; name=\"L" + std::to_string(i) +
         "\"; \r\n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.05; rcy=0; rcz=0; \r\n";
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n";
    if (i > 1) t += "  with et; type=tc; ex=0.1; ey=0; ez=0; \r\n";
    t += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + std::to_string(i == 1 ? -60 : 3 * (i % 5)) + "; \r\n";
  }
  return t + "with end;\r\n";
}

constexpr double kOutputStep = 0.001;

struct TChainRun {
  int32_t status = -1;
  double reached = 0.0, lastStep = 0.0;
  int32_t evaluations = 0;
  std::vector<double> angles;  // the joint angles at the last accepted step
};

class ParkChain : public JacobianRunTest {
 protected:
  // one run of the n-link chain; from time squeezeAt on (once) the tree starts
  // afresh with the given small step; a run that needs more than evaluationCap
  // evaluations is stopped
  static constexpr int32_t kReference = -1;
  TChainRun RunChain(int n, double end, int32_t method, double tol, double squeezeAt = -1.0, double squeezedStep = 0.0,
                     int32_t evaluationCap = 1000000) {
    TChainRun r;
    EXPECT_TRUE(OpenModel(ChainText(n))) << Log();
    if (OwnRunData().State.SimSubsystems.size() != 1 || OwnRunData().State.SubsystemAsSim(1)->fSizeCount != n) {
      ADD_FAILURE() << "the chain opens as one subsystem of " << n << " angles";
      return r;
    }
    const TSolverSettings savedSolvers = SolverSettings;
    const double savedError = IntegrationSettings.Error;
    // a tolerance of 0 keeps the one the opening set
    if (tol > 0.0) IntegrationSettings.Error = tol;
    if (method == kReference) {
      IntegrationSettings.Error = 1e-8;
      SolverSettings.parkmaxstep = kOutputStep / 16;
    }
    bool squeezed = false;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 140) return;
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      r.angles.assign(s->xss[0].begin(), s->xss[0].begin() + n);
      r.lastStep = OwnRunData().Park.ParkStepSize;
      if (OwnRunData().Values.EvaluationCount > evaluationCap) OwnRunData().Values.StopRequested = true;
      if (!squeezed && squeezeAt >= 0.0 && CurrentTime >= squeezeAt && !OwnRunData().Trees.SimTreeList.empty() &&
          !OwnRunData().Trees.SimTreeList[0]->IntegrBegin) {
        squeezed = true;
        OwnRunData().Trees.SimTreeList[0]->h_[0] = squeezedStep;
        OwnRunData().Trees.SimTreeList[0]->IntegrBegin = true;
      }
    };
    r.status = Run(end, kOutputStep, method == kReference ? imPark : method);
    r.reached = reached;
    r.evaluations = OwnRunData().Values.EvaluationCount;
    integration::Services().RunEventListener = nullptr;
    SolverSettings = savedSolvers;
    IntegrationSettings.Error = savedError;
    return r;
  }
};

double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return a.size() == b.size() ? d : 1e300;
}

// the chains up to the time where their free ends begin to whip (later the
// motion is chaotic, and runs at different tolerances part)
TEST_P(ParkChain, DefaultToleranceFollowsTheReferenceAtAboutOneEvaluationPerOutputTime) {
  struct TCase {
    int links;
    double end;
  };
  for (const TCase c : {TCase{4, 1.0}, TCase{16, 1.0}, TCase{64, 0.6}}) {
    SCOPED_TRACE(c.links);
    const TChainRun ref = RunChain(c.links, c.end, kReference, 0.0);
    TearDown();
    SetUp();
    const TChainRun park = RunChain(c.links, c.end, imPark, 0.0);
    TearDown();
    SetUp();
    ASSERT_EQ(ref.status, 0) << Log();
    ASSERT_EQ(park.status, 0) << Log();
    EXPECT_NEAR(park.reached, c.end, 1e-9);
    ASSERT_EQ(park.angles.size(), static_cast<size_t>(c.links));
    EXPECT_LT(LargestDifference(park.angles, ref.angles), 5e-3);
    EXPECT_LT(park.evaluations, 1.1 * c.end / kOutputStep + 20);
  }
}

// a step driven far down (where the time no longer keeps the step's own
// rounding) grows back to the output step by doublings; the run ends on time,
// close to the oracle, at little more than the plain run's cost
TEST_P(ParkChain, TinyStepGrowsBackToTheOutputStep) {
  const int links = 4;
  const double end = 0.6;
  const TChainRun ref = RunChain(links, end, kReference, 0.0);
  TearDown();
  SetUp();
  const TChainRun plain = RunChain(links, end, imPark, 0.0);
  TearDown();
  SetUp();
  for (double squeezedStep : {kOutputStep / 1024, kOutputStep / (1 << 27), kOutputStep / (1 << 29)}) {
    SCOPED_TRACE(squeezedStep);
    const TChainRun park = RunChain(links, end, imPark, 0.0, 0.25, squeezedStep, 20000);
    TearDown();
    SetUp();
    ASSERT_EQ(park.status, 0) << Log();
    EXPECT_NEAR(park.reached, end, 1e-9);
    EXPECT_EQ(park.lastStep, kOutputStep);
    EXPECT_LT(LargestDifference(park.angles, ref.angles), 5e-3);
    EXPECT_LT(park.evaluations, plain.evaluations + 1000);
  }
}

// with the stage profile on every pass takes the general stages (a clock each); with it off a
// plain numeric chain takes the short pass: both leave the same angles to the last bit, and
// the same number of evaluations, with each method
TEST_P(ParkChain, ShortPassLeavesTheGeneralStagesAngles) {
  struct TProfileOn {
    TProfileOn() { OwnRunData().StageProfile.On = true; }
    ~TProfileOn() { OwnRunData().StageProfile = TStageProfile{}; }
    TProfileOn(const TProfileOn&) = delete;
    TProfileOn& operator=(const TProfileOn&) = delete;
  };
  for (const int32_t method : {imPark, imGear, imABM, imBDF, imRungeKutta}) {
    SCOPED_TRACE(method);
    const TChainRun plain = RunChain(3, 0.3, method, 1e-6);
    TearDown();
    SetUp();
    TChainRun profiled;
    {
      const TProfileOn on;
      profiled = RunChain(3, 0.3, method, 1e-6);
    }
    TearDown();
    SetUp();
    ASSERT_EQ(plain.status, 0) << Log();
    ASSERT_EQ(profiled.status, 0) << Log();
    ASSERT_EQ(plain.angles.size(), 3u);
    EXPECT_EQ(plain.angles, profiled.angles);
    EXPECT_EQ(plain.evaluations, profiled.evaluations);
    EXPECT_EQ(plain.reached, profiled.reached);
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(ParkChain);

}  // namespace
}  // namespace qw::testing_sim
