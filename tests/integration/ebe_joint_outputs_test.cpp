// What a run of the element-by-element method (code 9) reports of its joints,
// against the ordinary Park run (code 5) and a closed form: a pendulum on a
// revolute joint to the ground, let go with its centre level with the pivot.
// At every output point the joint's angle and rate the run reports fix, by the
// equation of motion, the angular acceleration and the reaction at the pivot;
// the run's own figures are held to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81, kMass = 2.0, kIzz = 0.05, kArm = 0.5;

// the bob, its centre kArm along its x axis, on a revolute joint about z at the
// base's origin, started level (angle 0) with gravity along -y
std::string Pendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Bob\"; \n  m=" + Num(kMass) + "; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=" + Num(kIzz) +
         "; rcx=" + Num(kArm) + "; rcy=0; rcz=0; \n"
         "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Bob\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

struct TSample {
  double t, q, qd, qdd;
  TVector3 force, moment;
};

class EbeJointOutputs : public ModelRunTest {
 protected:
  void TearDown() override {
    integration::Services().RunEventListener = nullptr;
    ModelRunTest::TearDown();
  }
  // the output points of a run by method, with the joint's angle, rate and
  // acceleration and its reaction on the base at the pivot (as the outputs read them)
  std::vector<TSample> RunPendulum(int32_t method) {
    std::vector<TSample> samples;
    integration::Services().RunEventListener = [&samples](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (code != 50 || !s) return;
      TSample x{CurrentTime, s->xss[0][0], s->xss[1][0], s->IntegrSet.dx[2][0], {}, {}};
      TVector3 p;
      GetJointVectors(1, 1, 1, p, x.force, 0);
      GetJointVectors(1, 1, 1, p, x.moment, 1);
      samples.push_back(x);
    };
    OpenWithControlFile(Pendulum(), "  acc_and_reaction=true;\n  error=1e-7;");
    EXPECT_EQ(Run(1.0, 0.05, method), 0) << Log();
    EXPECT_NEAR(reached, 1.0, 1e-12);
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return samples;
  }
};

// the angular acceleration and the reaction at the pivot the run reports,
// against those the equation of motion gives at its angle and rate: the
// element-by-element run left the reaction at the start's and the acceleration at 0
TEST_F(EbeJointOutputs, APendulumsReactionAndAccelerationFollowItsMotion) {
  const double J = kIzz + kMass * kArm * kArm;
  for (const int32_t method : {imPark, imParallelPark}) {
    SCOPED_TRACE("method " + std::to_string(method));
    const std::vector<TSample> samples = RunPendulum(method);
    ASSERT_EQ(samples.size(), 21u);
    double worstA = 0.0, worstF = 0.0, worstM = 0.0, swing = 0.0;
    for (const TSample& x : samples) {
      if (x.t == 0.0) continue;
      const double c = std::cos(x.q), s = std::sin(x.q);
      // the weight's moment about the pivot turns the bob
      const double qdd = -kMass * kG * kArm * c / J;
      // the centre's acceleration, and the base's share: the bob's inertia and weight
      const double ax = kArm * (-qdd * s - x.qd * x.qd * c), ay = kArm * (qdd * c - x.qd * x.qd * s);
      const double fx = -kMass * ax, fy = -kMass * (ay + kG);
      worstA = std::max(worstA, std::fabs(x.qdd - qdd));
      worstF = std::max(worstF, std::hypot(x.force.x - fx, x.force.y - fy) + std::fabs(x.force.z));
      worstM = std::max(worstM, std::sqrt(x.moment.x * x.moment.x + x.moment.y * x.moment.y + x.moment.z * x.moment.z));
      swing = std::max(swing, std::fabs(x.qd));
    }
    std::printf("[ebe joint] method %d  |dqdd| %.3e  |dF| %.3e N  |M| %.3e N m\n", method, worstA, worstF, worstM);
    // it swings through its lowest place and back
    EXPECT_GT(swing, 5.0);
    // the largest acceleration is m g l / J = 32.7 rad/s2, the largest reaction some 60 N
    EXPECT_LT(worstA, 1e-3 * kMass * kG * kArm / J);
    EXPECT_LT(worstF, 1e-3 * kMass * kG);
    // about the pivot the base takes no moment
    EXPECT_LT(worstM, 1e-3 * kMass * kG * kArm);
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
