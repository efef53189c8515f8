// Whole runs of a four-bar whose cut joint acts as a stiff spring and damper
// instead of constraint rows: released at rest under gravity the loop stays
// closed to within the compliance (the cut's force over its stiffness),
// Freudenstein's equation holds to that gap, and the energy moves no more
// than the spring's share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/run_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace {

using namespace qw::testing_cut;
constexpr double kG = 9.81;

struct Sample {
  double t;
  std::vector<double> x, v;
  TVector3 force, moment;  // the cut's force and moment on its body 2
};

struct TCompliantCase {
  const char* name;
  bool nullSpace;
};

class CompliantLoopRun : public JacobianCaseRunTest<TCompliantCase> {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    IntegrationSettings.UseNullSpaceMethod = Case().nullSpace;
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 50) return;
      TSimSubsystem* s = S();
      Sample sample{CurrentTime, s->xss[0], s->xss[1], {}, {}};
      if (s->CutJointList.Count() > 0) sample.force = s->CutJointList[0]->Force, sample.moment = s->CutJointList[0]->Moments[1];
      samples.push_back(sample);
    };
  }
  void TearDown() override {
    SwitchCompliant(false);
    OwnRunData().CutJoints = TCutJointRun{};
    IntegrationSettings.UseNullSpaceMethod = true;
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text) { ASSERT_TRUE(OpenModel(text)) << Log(); }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimCutJoint* Cut() { return dynamic_cast<TSimCutJoint*>(S()->CutJointList[0]); }
  // the run-time object does not offer compliant joints to the control file;
  // the run's own flag and the joints' flags are set here as that switch would
  void SwitchCompliant(bool on) {
    MainObject().fGlobalCompliant = on;
    if (OwnRunData().State.SimSubsystems.empty() || !S()) return;
    for (int32_t k = 0; k < S()->CutJointList.Count(); ++k)
      if (auto* c = dynamic_cast<TSimCutJoint*>(S()->CutJointList[k])) c->Compliant = on;
  }
  std::vector<Sample> samples;
};

TEST_P(CompliantLoopRun, FourBarStaysClosedWithinItsCompliance) {
  const FourBar fb;
  const double t20 = 1.2;
  Open(fb.Text(t20));
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  SwitchCompliant(true);
  // the stiffness of the lighter body (2 kg) at 550 Hz
  const double k = 4 * kPi * kPi * 550.0 * 550.0 * 2.0;
  EXPECT_NEAR(Cut()->cStiffness, k, 1e-6 * k);
  const double tol = IntegrationSettings.Error;
  double t30 = 0, t40 = 0;
  fb.Close(t20, t30, t40);
  const double E0 = fb.Energy(t20, t30, t40, 0, 0, 0, kG);

  EXPECT_EQ(Run(1.0, 0.005), 0) << Log();
  EXPECT_NEAR(reached, 1.0, 1e-9);
  ASSERT_GE(samples.size(), 200u);
  double worstGap = 0.0, worstF = 0.0, worstE = 0.0, largestForce = 0.0, lo = 1e9, hi = -1e9;
  for (const Sample& s : samples) {
    const double t2 = s.x[0], t3 = s.x[0] + s.x[1], t4 = s.x[2];
    const double w2 = s.v[0], w3 = s.v[0] + s.v[1], w4 = s.v[2];
    // the coupler's end and the rocker's end, from the tree's coordinates
    const double cx = fb.a * std::cos(t2) + fb.b * std::cos(t3), cy = fb.a * std::sin(t2) + fb.b * std::sin(t3);
    const double rx = fb.d + fb.c * std::cos(t4), ry = fb.c * std::sin(t4);
    worstGap = std::max(worstGap, std::hypot(cx - rx, cy - ry));
    largestForce = std::max(largestForce, std::hypot(s.force.x, s.force.y));
    worstF = std::max(worstF, std::fabs(fb.Freudenstein(t2, t4)));
    worstE = std::max(worstE, std::fabs(fb.Energy(t2, t3, t4, w2, w3, w4, kG) - E0));
    lo = std::min(lo, t2), hi = std::max(hi, t2);
  }
  EXPECT_GT(hi - lo, 0.5) << "the crank swings";
  // the cut carries the loop's load: newtons, not the swings of a loop that opens
  const double weight = (fb.m[0] + fb.m[1] + fb.m[2]) * kG;
  EXPECT_GT(largestForce, 0.05 * weight);
  EXPECT_LT(largestForce, 5 * weight);
  // the gap is of the order of the force over the stiffness
  const double gapScale = largestForce / k;
  EXPECT_LT(worstGap, 10 * gapScale) << "largest gap of the loop";
  // Freudenstein's residual moves by about the gap over the crank's length
  EXPECT_LT(worstF, 10 * gapScale / fb.a) << "Freudenstein residual";
  // the spring's share: its largest stored energy, on top of the integrator's tolerance
  const double spring = largestForce * largestForce / (2 * k);
  // (the step stays at Park's largest, 1 ms, whose own drift is about 1e-5 of the scale)
  EXPECT_LT(worstE, std::max(tol, 2e-5) * weight * fb.b + 2 * spring) << "energy drift";
}

// the cut's force and moment act on the rocker (its body 2) about the rocker's
// origin (its ground pivot), where the body takes them: the moment is the one of
// the force at the rocker's end, where the loop closes (a revolute carries no
// moment of its own)
TEST_P(CompliantLoopRun, FourBarCutMomentIsTheForceAtTheRockersEnd) {
  const FourBar fb;
  Open(fb.Text(1.2));
  SwitchCompliant(true);
  EXPECT_EQ(Run(1.0, 0.005), 0) << Log();
  ASSERT_GE(samples.size(), 100u);
  const double c = fb.c, scale = fb.m[2] * kG * c;
  double worstArm = 0.0, largest = 0.0;
  for (const Sample& s : samples) {
    const double t4 = s.x[2];
    const double arm = c * std::cos(t4) * s.force.y - c * std::sin(t4) * s.force.x;
    worstArm = std::max(worstArm, std::fabs(s.moment.z - arm));
    largest = std::max(largest, std::fabs(s.moment.z));
  }
  EXPECT_GT(largest, 0.05 * scale) << "the cut carries load";
  EXPECT_LT(worstArm, 1e-3 * scale) << "the cut's moment against the force at the rocker's end";
}

// the cut's force at an output is the one of the output's state: Park's
// single corrector iteration moves the coordinates after the last evaluation,
// and the force reported takes that move; the joint evaluated afresh at the
// output's state gives the same force to the second order of the move
TEST_P(CompliantLoopRun, FourBarCutForceAtAnOutputIsTheOneOfItsState) {
  const FourBar fb;
  Open(fb.Text(1.2));
  SwitchCompliant(true);
  std::vector<TVector3> fresh, freshMoment;
  // after the sample: the joint evaluated again at the accepted state
  const auto sample = integration::Services().RunEventListener;
  integration::Services().RunEventListener = [&](int32_t code) {
    sample(code);
    if (code != 50 || OwnRunData().State.SimSubsystems.empty()) return;
    Cut()->CalcConstraints(OwnRunData(), true);
    fresh.push_back(Cut()->Force);
    freshMoment.push_back(Cut()->Moments[1]);
  };
  EXPECT_EQ(Run(0.6, 0.005), 0) << Log();
  ASSERT_EQ(fresh.size(), samples.size());
  ASSERT_GE(samples.size(), 100u);
  double worst = 0.0, worstMoment = 0.0, largest = 0.0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const TVector3& F = samples[i].force;
    worst = std::max(worst, std::hypot(F.x - fresh[i].x, F.y - fresh[i].y));
    worstMoment = std::max(worstMoment, std::fabs(samples[i].moment.z - freshMoment[i].z));
    largest = std::max(largest, std::hypot(F.x, F.y));
  }
  const double weight = (fb.m[0] + fb.m[1] + fb.m[2]) * kG;
  EXPECT_GT(largest, 0.05 * weight) << "the cut carries load";
  EXPECT_LT(worst, 1e-3 * weight) << "largest difference from the force at the output's state";
  // the moment on the rocker about its pivot alike
  EXPECT_LT(worstMoment, 1e-3 * weight * fb.c) << "largest difference from the moment at the output's state";
}

INSTANTIATE_TEST_SUITE_P(Runs, CompliantLoopRun,
                         ::testing::Combine(::testing::Values(TCompliantCase{"NullSpace", true},
                                                              TCompliantCase{"Direct", false}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + JacobianName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace qw::testing_sim
