// The run state that the control file keeps for the opened object: its cut
// joint's frequency and damping and its force elements that are off or
// compliant, read into a fresh opening and written back the same; and a run
// that starts from a file whose spring is off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "integration/control_file.h"
#include "integration/services.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/integration/crank_rocker.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

// a crank-rocker four-bar (one loop, so one cut joint) with a spring from the
// ground to its crank
std::string SprungFourBar() {
  return CrankRockerElements() +
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Crank\"; \n"
         "  ro1x=0.3; ro1y=0; ro1z=0; ro2x=0.2; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=50; l0=0.1; d=0; q=0; w=0; a=0; \nwith end;\n";
}

// a mass of 1 on a slider along x, 0.1 from a spring of 100 to the ground
std::string SpringMass() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Mass\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=100; l0=0; d=0; q=0; w=0; a=0; \nwith end;\n";
}

class ControlFileStates : public ModelRunTest {};

TEST_F(ControlFileStates, CutJointsAndForcesRoundTripThroughAFreshOpening) {
  ASSERT_TRUE(OpenModel(SprungFourBar(), "FourBar")) << Log();
  TMainObjectControlSubject subject(OwnRunData());
  ASSERT_EQ(subject.GetCutJointCount(), 1);
  const std::string joint = subject.GetCutJointName(1);
  EXPECT_FALSE(joint.empty());
  // an opening's values
  const double frequency = subject.GetCutJointFrequency(1), beta = subject.GetCutJointBeta(1);
  std::vector<TControlFileSubject::TForceState> forces = subject.ForceStates();
  ASSERT_EQ(forces.size(), 1u);
  EXPECT_EQ(forces[0].Name, "Spring");
  EXPECT_TRUE(forces[0].Active);
  EXPECT_TRUE(forces[0].Stiff);
  // changed, saved
  subject.SetCutJointFrequency(1, 123.5);
  subject.SetCutJointBeta(1, 0.75);
  subject.SetUnEnabledFrc("Spring", 1);
  ASSERT_FALSE(subject.ForceStates().at(0).Stiff);
  const std::string file = ModelFolder("FourBar") + "/states.icf";
  ASSERT_TRUE(SaveControlFile(OwnRunData(), file, subject)) << Log();
  const std::string text = test::ReadFile(file);
  EXPECT_NE(text.find("with cjointdata;"), std::string::npos) << text;
  EXPECT_NE(text.find("  name=\"" + joint + "\";"), std::string::npos) << text;
  EXPECT_NE(text.find("  frequency=123.5;"), std::string::npos) << text;
  EXPECT_NE(text.find("  beta=0.75;"), std::string::npos) << text;
  EXPECT_NE(text.find("with forces;"), std::string::npos) << text;
  EXPECT_NE(text.find("  unstiff=Spring;"), std::string::npos) << text;
  EXPECT_EQ(text.find("unenable="), std::string::npos) << text;

  // a fresh opening has the model's values; the file gives the saved ones back
  MainObject().FreeObject(OwnRunData());
  ASSERT_TRUE(OpenModel(SprungFourBar(), "FourBar")) << Log();
  TMainObjectControlSubject again(OwnRunData());
  EXPECT_EQ(again.GetCutJointFrequency(1), frequency);
  EXPECT_EQ(again.GetCutJointBeta(1), beta);
  EXPECT_TRUE(again.ForceStates().at(0).Stiff);
  ReadControlFile(OwnRunData(), file, false, false, again);
  EXPECT_EQ(again.GetCutJointFrequency(1), 123.5);
  EXPECT_EQ(again.GetCutJointBeta(1), 0.75);
  EXPECT_TRUE(again.ForceStates().at(0).Active);
  EXPECT_FALSE(again.ForceStates().at(0).Stiff);
  // and the same file written again
  const std::string back = ModelFolder("FourBar") + "/back.icf";
  ASSERT_TRUE(SaveControlFile(OwnRunData(), back, again));
  EXPECT_EQ(test::ReadFile(back), text);
  EXPECT_TRUE(log.empty()) << Log();
}

// a bead on a helix: its curve parameter and the constraint kind a control
// file gives it come back on the next save, though the run-time contact is a
// penalty contact whatever the kind says
std::string BeadOnAHelix() {
  return "with main; version=70 ;\n"
         "with curve; name=Helix;\n  npointsgo=500;\n  with curveexpression;\n"
         "    x=0.5*cos(p); y=0.5*sin(p); z=0.1*p; pmin=0; pmax=20;\n"
         "with egravity; gravityx=0; gravityy=0; gravityz=-1; \n"
         "with body1; name=\"Bead\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Bead\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.5; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \n"
         "  with cfrc; name=\"Bead on helix\"; type=point_curve; bd1=\"Bead\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0; f0=0; cstiff=1e6; cdiss=200; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "  pointx=0; pointy=0; pointz=0;\n  curve=\"Helix\";\nwith end;\n";
}

TEST_F(ControlFileStates, APointCurvesParameterAndConstraintKindComeBackOnTheNextSave) {
  for (const char* kind : {"no", "point", "curve"}) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(OpenModel(BeadOnAHelix(), "Bead")) << Log();
    TMainObjectControlSubject subject(OwnRunData());
    ASSERT_EQ(subject.GetPointCurveCount(), 1);
    const std::string name = subject.GetPointCurveName(1);
    const std::string file = ModelFolder("Bead") + "/curve.icf";
    test::WriteFile(file, "icf\r\nwith point_curve; name=\"" + name + "\"; p=0.25; constraint=" + kind +
                              ";\r\nwith end;\r\n");
    ReadControlFile(OwnRunData(), file, false, false, subject);
    EXPECT_EQ(subject.GetPointCurveP(1), 0.25);
    const std::string back = ModelFolder("Bead") + "/back.icf";
    ASSERT_TRUE(SaveControlFile(OwnRunData(), back, subject)) << Log();
    const std::string text = test::ReadFile(back);
    EXPECT_NE(text.find("with point_curve; name=\"" + name + "\"; p=0.25; constraint=" + kind + ";"),
              std::string::npos)
        << text;
    MainObject().FreeObject(OwnRunData());
  }
}

// the model folder's "last.icf" switches the spring off: the run that the
// opening makes leaves the mass where it starts; without the file it swings
// as x0 cos(10 t)
TEST_F(ControlFileStates, ARunStartsWithTheForcesTheFileSwitchedOff) {
  for (const bool off : {true, false}) {
    SCOPED_TRACE(off);
    const std::string name = off ? "Off" : "On";
    std::filesystem::create_directories(ModelFolder(name));
    if (off)
      test::WriteFile(ModelFolder(name) + "/last.icf",
                      "icf\r\nwith integr;\r\n  error=1e-8;\r\n  method=park;\r\nwith forces;\r\n  unenable=Spring;\r\nwith end;\r\n");
    ASSERT_TRUE(OpenModel(SpringMass(), name)) << Log();
    ReadLastControlFile(OwnRunData(), ModelFolder(name));
    TMainObjectControlSubject subject(OwnRunData());
    ASSERT_EQ(subject.ForceStates().size(), 1u);
    EXPECT_EQ(subject.ForceStates()[0].Active, !off);
    auto* sub = dynamic_cast<TSimGeneralSubsystem*>(OwnRunData().Main.SimSubsystemList.at(0).get());
    ASSERT_NE(sub, nullptr);
    double x = 0.0;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 50) x = sub->X(1);
    };
    // the file's tolerance reaches the run the opening made
    const double opened = IntegrationSettings.Error;
    ASSERT_EQ(Run(0.5, 0.05), 0) << Log();
    EXPECT_EQ(OwnRunData().Settings.Integration.Error, off ? 1e-8 : opened);
    integration::Services().RunEventListener = nullptr;
    EXPECT_NEAR(x, off ? 0.1 : 0.1 * std::cos(10.0 * 0.5), 1e-4);
    MainObject().FreeObject(OwnRunData());
  }
}

}  // namespace
}  // namespace qw::testing_sim
