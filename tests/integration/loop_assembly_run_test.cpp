// The start assembly of a closed loop: the program's four-bar (a parallelogram,
// crank 0.2, coupler 0.6, rocker 0.2, ground 0.6; the knee between coupler and
// rocker is cut) with one joint's angle written half a turn from where the
// loop closes, opened as the program opens a model folder. The run either
// closes the loop before its first step and keeps it closed, or refuses with
// a message and takes no step. The oracles are the links' own geometry (the
// coupler's end against the rocker's frame, the knee's relative turn) and
// Freudenstein's equation between the crank's and the rocker's angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"

namespace qw::testing_sim {
namespace {

constexpr double kPi = std::numbers::pi;

// the angles of the four joints in degrees, as the model text writes them
struct TFourBarAngles {
  double drive = 90, pin = -90, knee = -90, pivot = -90;
  double groundLength = 0.6;  // where the rocker's pivot stands on the base
  double kneeTilt = 0;        // a constant turn of the knee about the coupler's axis
};

std::string FourBarText(const TFourBarAngles& a) {
  return "with main; version=70 ;\n  objectidentifier=FourBar;\nwith const;\n"
         "  cnst=(mc# 1.5# \"mass of the crank\");\n  cnst=(lc# 0.2);\n"
         "with egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Crank\"; \n"
         "  m=mc; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=lc/2; rcy=0; rcz=0; \n"
         "with body1; name=\"Coupler\"; \n"
         "  m=2; ixx=0.01; ixy=0; ixz=0; iyy=0.06; iyz=0; izz=0.06; rcx=0.3; rcy=0; rcz=0; \n"
         "with body1; name=\"Rocker\"; \n"
         "  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=0.1; rcy=0; rcz=0; \n"
         "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"Crank\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(a.drive) + "; \n"
         "with joint1; name=\"Pin\"; type=comm; bd1=\"Crank\"; bd2=\"Coupler\"; \n"
         "  with et; type=tc; ex=0.2; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(a.pin) + "; \n"
         "with joint1; name=\"Knee\"; type=comm; bd1=\"Coupler\"; bd2=\"Rocker\"; \n"
         "  with et; type=tc; ex=0.6; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(a.knee) + "; \n" +
         (a.kneeTilt != 0 ? "  with et; type=rc; ex=1; ey=0; ez=0; coord0=" + Num(a.kneeTilt) + "; \n" : "") +
         "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Rocker\"; \n"
         "  with et; type=tc; ex=" + Num(a.groundLength) + "; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(a.pivot) + "; \n"
         "  with et; type=tc; ex=-0.2; ey=0; ez=0; \n"
         "with integr; tout=1; step=0.01; error=1e-6; \nwith end;\n";
}

// the state of the loop from the run's coordinates: drive, pin, pivot in the
// tree, the knee's own angle kept by its cut
struct TLoopState {
  double t, x[4];
};

// how far the loop is open: the coupler's end from the rocker's frame (m),
// the knee's relative turn from the rocker's (rad), Freudenstein's residual
struct TClosure {
  double gap, turn, freudenstein;
};

TClosure Closure(const TLoopState& s, double ground) {
  const double* x = s.x;
  const double kx = 0.2 * std::cos(x[0]) + 0.6 * std::cos(x[0] + x[1]);
  const double ky = 0.2 * std::sin(x[0]) + 0.6 * std::sin(x[0] + x[1]);
  const double rx = ground - 0.2 * std::cos(x[2]), ry = -0.2 * std::sin(x[2]);
  testing_cut::FourBar fb;
  fb.a = 0.2, fb.b = 0.6, fb.c = 0.2, fb.d = ground;
  // the rocker's angle seen from its pivot on the base towards the knee
  return {std::hypot(kx - rx, ky - ry), std::fabs(std::remainder(x[0] + x[1] + x[3] - x[2], 2 * kPi)),
          std::fabs(fb.Freudenstein(x[0], x[2] + kPi))};
}

class LoopAssembly : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (!s || s->fVarCount < 4) return;
      TLoopState state{CurrentTime, {s->X(1), s->X(2), s->X(3), s->X(4)}};
      if (code == 250) assembled.push_back(state);
      if (code == 50) outputs.push_back(state);
    };
  }
  std::vector<TLoopState> assembled, outputs;
};

// each joint written half a turn off in its turn (the knee is the cut joint);
// the loop closes at the start and stays closed to the end of the run
TEST_F(LoopAssembly, HalfATurnOffClosesAtTheStartAndStaysClosed) {
  struct Case {
    const char* name;
    TFourBarAngles angles;
  };
  const Case cases[] = {
      {"as written, closed", {}},
      {"the cut knee half a turn off", {.knee = 90}},
      {"the rocker's pivot half a turn off", {.pivot = 90}},
      {"the crank half a turn off", {.drive = -90}},
      {"the pin half a turn off", {.pin = 90}},
      {"knee and pivot both off", {.knee = 90, .pivot = 90}},
  };
  const double tol = 1e-6;
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    assembled.clear();
    outputs.clear();
    ASSERT_TRUE(OpenModel(FourBarText(c.angles), "FourBar" + std::to_string(++n))) << Log();
    ASSERT_EQ(OwnRunData().State.SubsystemAsSim(1)->CutJointList.Count(), 1);
    ASSERT_EQ(OwnRunData().State.SubsystemAsSim(1)->fVarCount, 4);
    // the run takes the model's run settings
    EXPECT_EQ(IntegrationSettings.EndTime, 1.0);
    EXPECT_EQ(IntegrationSettings.OutputStep, 0.01);
    EXPECT_EQ(OwnRunData().State.IntegrationMethod, imPark);
    EXPECT_EQ(RunAsOpened(), 0) << Log();
    EXPECT_NEAR(reached, 1.0, 1e-9);
    ASSERT_EQ(assembled.size(), 1u);
    ASSERT_EQ(outputs.size(), 101u);
    std::vector<TLoopState> checked = assembled;
    checked.insert(checked.end(), outputs.begin(), outputs.end());
    for (const TLoopState& s : checked) {
      const TClosure e = Closure(s, c.angles.groundLength);
      EXPECT_LT(e.gap, tol) << "the knee is open at t = " << s.t;
      EXPECT_LT(e.turn, tol) << "the knee's frames disagree at t = " << s.t;
      EXPECT_LT(e.freudenstein, tol) << "Freudenstein's residual at t = " << s.t;
    }
    MainObject().FreeObject(OwnRunData());
  }
}

// a loop that cannot close (the rocker's pivot out of the links' reach, or a
// half turn off besides) is refused at the start with its message: no step
TEST_F(LoopAssembly, ALoopThatCannotCloseIsRefusedWithAMessage) {
  struct Case {
    const char* name;
    TFourBarAngles angles;
    int32_t status;       // the run's final status
    const char* message;  // what the message says
  };
  const Case cases[] = {
      {"pivot out of reach", {.groundLength = 1.5}, ssInitialConstraints, "could not be assembled"},
      {"pivot out of reach, knee half a turn off", {.knee = 90, .groundLength = 1.5}, ssInitialConstraints,
       "could not be assembled"},
      // the rocker turned over: no turn of the tree's joints about z undoes it
      {"knee turned over", {.kneeTilt = 180}, 19, "Singular"},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    assembled.clear();
    outputs.clear();
    log.clear();
    ASSERT_TRUE(OpenModel(FourBarText(c.angles), "Apart" + std::to_string(++n))) << Log();
    TakeProgramSettings(OwnRunData().Settings);
    EXPECT_EQ(IntegrBegin(OwnRunData(), 1), 2);
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(CurrentTime, 0.0);
    EXPECT_EQ(IntegrEnd(OwnRunData(), 1, false), c.status);
    EXPECT_EQ(Count(c.message), 1) << Log();
    MainObject().FreeObject(OwnRunData());
  }
}

}  // namespace
}  // namespace qw::testing_sim
