// A model folder that the program saved, opened for simulation the way the
// program opens a folder (the run-time layer started as at program start, no
// model handed in): the CAD model reads it with its run settings and initial
// state, and the run goes to the saved end time. The oracle is the energy of
// a physical pendulum and its period, the complete elliptic integral of the
// amplitude that the saved angle and rate give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_startup.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

// one body on a revolute joint about z, its centre lc along the body's x
// axis, gravity along -y; the joint stands at the horizontal
std::string Pendulum(double m, double izz, double lc) {
  return Crlf("with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
              "with body1; name=\"B\"; \n  m=" + Num(m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" + Num(izz) +
              "; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n"
              "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
              "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
              "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n");
}

struct Sample {
  double t, x, v;
};

// the program's start-up and defaults (the model run fixture), a folder the
// CAD model saved instead of a model text
class CadFolderRun : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (!s) return;
      if (code == 140) steps.push_back({CurrentTime, s->X(1), s->V(1)});
      if (code == 50) outputs.push_back({CurrentTime, s->X(1), s->V(1)});
    };
  }
  bool Logged(const std::string& text) const { return Count(text) > 0; }
  // the program's way into a folder: the current object, read by the run-time object
  bool OpenFolder(const std::string& objects, const std::string& name) {
    ObjectsFolder = objects;
    CurrentObjectName = name;
    return MainObject().OpenObject(OwnRunData(), nullptr, "", false);
  }
  // the shell's loop over the output intervals up to the end time of the settings
  int32_t RunToEnd() {
    TakeProgramSettings(OwnRunData().Settings);
    const int32_t begin = IntegrBegin(OwnRunData(), 1);
    EXPECT_EQ(begin, 0) << Log();
    if (begin == 0)
      for (int32_t i = 1; i * IntegrationSettings.OutputStep <= IntegrationSettings.EndTime + 1e-9 && OwnRunData().State.SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(OwnRunData(), 1, clock, i * IntegrationSettings.OutputStep) != 0 || OwnRunData().Values.StopRequested) break;
      }
    reached = CurrentTime;
    return IntegrEnd(OwnRunData(), 1, false);
  }
  // the times at which the angle passes level downwards (linear between accepted steps)
  std::vector<double> DownCrossings(double level) const {
    std::vector<double> out;
    for (size_t i = 1; i < steps.size(); ++i) {
      const Sample &a = steps[i - 1], &b = steps[i];
      if (a.x > level && b.x <= level) out.push_back(a.t + (a.x - level) / (a.x - b.x) * (b.t - a.t));
    }
    return out;
  }

  std::vector<Sample> steps, outputs;
};

// a pendulum saved with its run settings and a start away from the model's
// joint angle, opened from the folder by each of the files the folder may hold
TEST_F(CadFolderRun, SavedFolderRunsToItsEndTimeWithItsOwnSettingsAndState) {
  const double m = 2.0, izz = 0.05, lc = 0.8;
  const double J = izz + m * lc * lc, mgl = m * kG * lc;
  // the saved state: half a radian below the horizontal, swinging further up
  // (numbers the model file keeps to the last digit)
  const double x0 = -0.5, w0 = 0.8;
  const double phi0 = x0 + kPi / 2;
  const double cosMax = std::cos(phi0) - J * w0 * w0 / (2 * mgl);
  const double phiMax = std::acos(cosMax);
  const double T = 4.0 * std::sqrt(J / mgl) * std::comp_ellint_1(std::sin(phiMax / 2));
  const double E0 = 0.5 * J * w0 * w0 + mgl * std::sin(x0);
  const double tout = 3.2, step = 0.005, error = 1e-6;
  ASSERT_GT(tout, 1.5 * T);

  struct Case {
    const char* name;
    bool wholeFileAsText;  // the whole model file written as the folder's text, no "input.qwd"
  };
  for (const Case& c : {Case{"the program's save", false}, Case{"model file as the folder's text", true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("qwcadrun");
    {
      // a model read from its text into the program's model container, named
      // into a model folder and saved as the program saves a project
      TQWCADObject cad(nullptr);
      ASSERT_TRUE(cad.ReadFromString(Pendulum(m, izz, lc))) << Log();
      cad.SetDataPath(dir.path + "/Swing/input.qwd");
      ASSERT_TRUE(cad.QWData);
      cad.cTSimulation = tout;
      cad.cTInterval = step;
      cad.cIntError = error;
      cad.XInitial = {x0};
      cad.VInitial = {w0};
      std::filesystem::create_directories(dir.path + "/Swing");
      if (c.wholeFileAsText) {
        ASSERT_TRUE(cad.SaveAsCad(dir.path + "/Swing/input.dat"));
      } else {
        ASSERT_TRUE(cad.SaveAsCad(cad.GetModelFile()));
        ASSERT_TRUE(cad.SaveToFile(""));
        ASSERT_TRUE(std::filesystem::is_regular_file(dir.path + "/Swing/input.qwd"));
      }
      ASSERT_TRUE(std::filesystem::is_regular_file(dir.path + "/Swing/input.dat"));
    }
    // settings left from before must not reach the run
    IntegrationSettings.EndTime = 99.0;
    IntegrationSettings.OutputStep = 0.5;
    IntegrationSettings.Error = 0.01;

    ASSERT_TRUE(OpenFolder(dir.path, "Swing")) << Log();
    EXPECT_FALSE(Logged("Unknown statement")) << Log();
    ASSERT_NE(dynamic_cast<TQWCADObject*>(MainObject().SimModel), nullptr);
    EXPECT_EQ(CurrentObjectName, "Swing");
    EXPECT_EQ(IntegrationSettings.EndTime, tout);
    EXPECT_EQ(IntegrationSettings.OutputStep, step);
    EXPECT_EQ(IntegrationSettings.Error, error);
    EXPECT_EQ(OwnRunData().State.IntegrationMethod, imPark);
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->fVarCount, 1);
    EXPECT_EQ(s->X(1), x0);
    EXPECT_EQ(s->V(1), w0);

    steps.clear();
    outputs.clear();
    EXPECT_EQ(RunToEnd(), 0) << Log();
    EXPECT_NEAR(reached, tout, 1e-9);
    // the start, then one output per saved output step
    ASSERT_EQ(outputs.size(), static_cast<size_t>(std::floor(tout / step + 1e-9)) + 1);
    EXPECT_EQ(outputs.front().x, x0);
    ASSERT_GT(steps.size(), 100u);
    // the energy of the saved state holds, and so the turning points of its amplitude
    double highest = -1e9, lowest = 1e9, drift = 0.0;
    for (const Sample& p : steps) {
      highest = std::max(highest, p.x);
      lowest = std::min(lowest, p.x);
      drift = std::max(drift, std::fabs(0.5 * J * p.v * p.v + mgl * std::sin(p.x) - E0));
    }
    EXPECT_LT(drift, 10 * error * mgl);
    EXPECT_NEAR(highest, -kPi / 2 + phiMax, 20 * error);
    EXPECT_NEAR(lowest, -kPi / 2 - phiMax, 20 * error);
    // two passes of the bottom in the same sense lie one period apart
    const std::vector<double> down = DownCrossings(-kPi / 2);
    ASSERT_GE(down.size(), 2u);
    EXPECT_NEAR(down[1] - down[0], T, 10 * error * T);
    MainObject().FreeObject(OwnRunData());
  }
}

// the whole model file handed over as a text opens too, with its initial
// state; the run settings stay the caller's, who opens from memory
TEST_F(CadFolderRun, SavedModelTextOpensWithItsInitialState) {
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromString(Pendulum(1.0, 0.1, 0.5)));
  cad.cTSimulation = 2.5;
  cad.XInitial = {-0.25};
  cad.VInitial = {1.5};
  std::vector<std::string> lines;
  cad.SaveAsCadLines(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  IntegrationSettings.EndTime = 4.0;
  // a text from memory has no folder for a task library: its caller asks for the numeric equations
  NumericEquationsOnly = true;
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, text, false)) << Log();
  EXPECT_NE(dynamic_cast<TQWCADObject*>(MainObject().SimModel), nullptr);
  EXPECT_EQ(OwnRunData().State.SubsystemAsSim(1)->X(1), -0.25);
  EXPECT_EQ(OwnRunData().State.SubsystemAsSim(1)->V(1), 1.5);
  EXPECT_EQ(IntegrationSettings.EndTime, 4.0);
}

// a folder whose text is refused opens nothing and says why; without the CAD
// library the run-time layer's own container refuses a saved folder the same way
TEST_F(CadFolderRun, RefusedFolderTextOpensNothing) {
  test::TempDir dir("qwcadbad");
  std::filesystem::create_directories(dir.path + "/Bad");
  std::string text = Pendulum(1.0, 0.1, 0.5);
  text.insert(text.rfind("with end;"), "with nosuchblock;\r\n  a=1;\r\n");
  test::WriteFile(dir.path + "/Bad/input.dat", text);
  IntegrationSettings.EndTime = 7.0;
  ASSERT_FALSE(OpenFolder(dir.path, "Bad"));
  EXPECT_TRUE(Logged("Unknown statement or block")) << Log();
  EXPECT_EQ(MainObject().SimModel, nullptr);
  EXPECT_TRUE(OwnRunData().State.SimSubsystems.empty());
  EXPECT_FALSE(MainObject().ReadyForComputations);
  EXPECT_EQ(IntegrationSettings.EndTime, 7.0);

  // the CAD model's own folder, read by a plain container
  {
    TQWCADObject cad(nullptr);
    ASSERT_TRUE(cad.ReadFromString(Pendulum(1.0, 0.1, 0.5)));
    cad.XInitial = {0.3};
    cad.VInitial = {0.0};
    std::filesystem::create_directories(dir.path + "/Saved");
    ASSERT_TRUE(cad.SaveAsCad(dir.path + "/Saved/input.dat"));
  }
  simulation::Services().NewModelContainer = nullptr;
  simulation::Services().ReadModelFolder = nullptr;
  log.clear();
  ASSERT_FALSE(OpenFolder(dir.path, "Saved"));
  EXPECT_TRUE(Logged("Unknown statement or block")) << Log();
  EXPECT_EQ(MainObject().SimModel, nullptr);
  EXPECT_TRUE(OwnRunData().State.SimSubsystems.empty());
  // with the CAD library's container it opens
  InstallCadModelContainer();
  log.clear();
  ASSERT_TRUE(OpenFolder(dir.path, "Saved")) << Log();
  EXPECT_EQ(OwnRunData().State.SubsystemAsSim(1)->X(1), 0.3);
}

}  // namespace
}  // namespace qw::testing_sim
