// Initial constraints at the start of a run: the run-time object keeps them
// and the run driver applies them before the loops are closed. Two equal
// pendulums; the second starts at the first's angle taken by an initial
// constraint, so both swing as one; a destination outside the model is
// refused with its message and the run goes on from the model's state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "results/initial_constraint.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

constexpr double kPi = std::numbers::pi;

// two equal bodies, each on its own revolute joint about z to the ground,
// centre 0.5 along the body's x axis, gravity along -y; angles in degrees
std::string TwoPendulums(double degrees1, double degrees2) {
  auto pendulum = [](const std::string& n, double degrees) {
    return "with body1; name=\"B" + n + "\"; \n  m=1.5; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.04; "
           "rcx=0.5; rcy=0; rcz=0; \n"
           "with joint1; name=\"J" + n + "\"; type=comm; bd1=\"Base0\"; bd2=\"B" + n + "\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(degrees) + "; \n";
  };
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         pendulum("1", degrees1) + pendulum("2", degrees2) + "with end;\n";
}

std::unique_ptr<TVariableInfo> Coordinate(const std::string& name, int32_t nr) {
  auto v = std::make_unique<TVariableInfo>();
  v->v_type = 0;
  v->v_ident = name;
  v->v_isubs = 1;
  v->v_nr = nr;
  v->v_loctype = 0;
  return v;
}

struct Sample {
  double t, q1, q2;
};

class InitialConstraintRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && !OwnRunData().State.SimSubsystems.empty()) outputs.push_back({CurrentTime, S()->X(1), S()->X(2)});
    };
  }
  void Open(const std::string& text) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(S()->fSizeCount, 2);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  // coordinate dest takes coordinate source's value when the run starts
  void Constrain(const std::unique_ptr<TVariableInfo>& dest, const std::unique_ptr<TVariableInfo>& source) {
    auto c = std::make_unique<TInitialConstraint>();
    c->SetDestVariable(dest.get());
    c->SetSourceVariable(source.get());
    MainObject().InitialConstraints.push_back(std::move(c));
  }
  std::vector<Sample> outputs;
};

TEST_P(InitialConstraintRun, SecondPendulumStartsAtTheFirstsAngle) {
  const double start = -30.0 * kPi / 180.0;
  Open(TwoPendulums(-30.0, 0.0));
  ASSERT_NEAR(S()->X(1), start, 1e-15);
  ASSERT_NEAR(S()->X(2), 0.0, 1e-15);
  Constrain(Coordinate("J2.q", 2), Coordinate("J1.q", 1));
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_GE(outputs.size(), 100u);
  // the first output is the initial state: the second pendulum where the first is
  EXPECT_EQ(outputs.front().t, 0.0);
  EXPECT_NEAR(outputs.front().q2, start, 1e-12);
  // equal pendulums from equal states stay together while they swing
  double worst = 0.0, lowest = 0.0;
  for (const Sample& s : outputs) {
    worst = std::max(worst, std::fabs(s.q1 - s.q2));
    lowest = std::min(lowest, s.q1);
  }
  EXPECT_LT(worst, 1e-9) << "largest difference of the two angles";
  EXPECT_LT(lowest, -kPi / 2) << "the pendulums swing past the bottom";
  // the run leaves the object as it was before the constraints were applied
  EXPECT_NEAR(S()->X(2), 0.0, 1e-12);
}

TEST_P(InitialConstraintRun, DestinationOutsideTheModelIsRefused) {
  Open(TwoPendulums(-30.0, 0.0));
  Constrain(Coordinate("J9.q", 5), Coordinate("J1.q", 1));
  EXPECT_EQ(Run(0.1, 0.01), 0) << Log();
  ASSERT_FALSE(outputs.empty());
  // nothing was set: the second pendulum starts from the horizontal...
  EXPECT_NEAR(outputs.front().q2, 0.0, 1e-15);
  // ...and the refusal names the destination once
  EXPECT_EQ(Count("J9.q"), 1) << Log();
}

TEST_P(InitialConstraintRun, ConstraintsGoWithTheObject) {
  Open(TwoPendulums(-30.0, 0.0));
  Constrain(Coordinate("J2.q", 2), Coordinate("J1.q", 1));
  MainObject().FreeObject(OwnRunData());
  EXPECT_TRUE(MainObject().InitialConstraints.empty());
}

QW_RUN_JACOBIAN_OFF_AND_ON(InitialConstraintRun);

}  // namespace
}  // namespace qw::testing_sim
