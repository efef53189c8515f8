// Opening models whose force laws or user variables carry states of their
// own: where the states go in the subsystem's vectors and what stays behind
// them (the cut joints' coordinates).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/variables.h"
#include "simulation/forces/diff_laws.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/own_states.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "tests/simulation/cut_joint_fixture.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace {

using testing_cut::Crlf;
using testing_cut::FourBar;

const std::string kHead = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n";
const std::string kPlast = "type=eplast; c=100; c1=0; d=10; d2=0; v1=0; l0=0; \n";
const std::string kBristle = "type=efrict; n=10; ffr=0.4; ffr0=0.5; c=1e4; d=200; \n";

std::string Block(const std::string& name) {
  return "with body1; name=\"" + name +
         "\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n";
}

// a body sliding along x and y and turning about z; the y slide carries law
std::string Slider(const std::string& jointLaw) {
  return kHead + Block("Mass") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.5; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n" +
         (jointLaw.empty() ? std::string() : "with scalarforce; name=\"Slide\"; " + jointLaw) +
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";
}
std::string Torque(const std::string& law) {
  return "with strq; name=\"Twist\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n  with scalarforce; name=\"Twist\"; " +
         law;
}
std::string Bipolar(const std::string& law) {
  return "with bfrc; name=\"Link\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=-1; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n  with scalarforce; name=\"Link\"; " +
         law;
}
// a bushing of general laws: lawX along x, lawAZ about z, none in between
std::string Bushing(const std::string& lawX, const std::string& lawAZ) {
  std::string text =
      "with sfrc1; name=\"Bush\"; type=bushing; bd1=\"Base0\"; bd2=\"Mass\"; \n  bushing_type=general; \n";
  for (int32_t k = 0; k < 6; ++k)
    text += "with scalarforce; name=\"Bush\"; " + (k == 0 ? lawX : k == 5 ? lawAZ : std::string("type=none; \n"));
  return text;
}
// a combined friction whose normal law along x is law
std::string Combo(const std::string& law) {
  return "with sfrc1; name=\"Rub\"; type=combofriction; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  frctype=linear; ffr=0.3; ffr0=0.4; cstiff=1e5; cdiss=0; unilateral=false; "
         "fictbody=false; flat=false; \n  ex=1; ey=0; ez=0; exf=0; eyf=1; ezf=0; "
         "clearancestiff=1e5; clearancediss=0; \n"
         "with scalarforce; name=\"Rub\"; " +
         law;
}
std::string Integral(const std::string& name, const std::string& expression) {
  return "with var; name=\"" + name + "\"; expression=integral(" + expression + ");\n";
}

class OwnStates : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
  }
  void TearDown() override {
    MainObject().FreeObject(OwnRunData());
    ResetLawContext();
    SimTest::TearDown();
  }
  bool Open(const std::string& text) { return MainObject().OpenObject(OwnRunData(), nullptr, Crlf(text), false); }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
};

TEST_F(OwnStates, StatesFollowTheCoordinatesLawsFirst) {
  struct TCase {
    const char* name;
    std::string text;
    std::vector<const char*> laws;  // the laws' kinds in DiffFrcList order
    int32_t variables;
  };
  const TCase cases[] = {
      {"joint law", Slider(kPlast), {"plast"}, 0},
      {"scalar torque", Slider("") + Torque(kBristle), {"bristle"}, 0},
      {"bipolar force", Slider("") + Bipolar(kPlast), {"plast"}, 0},
      {"variables", Slider("") + Integral("A", "1") + "with var; name=\"B\"; expression=2*t;\n" + Integral("C", "A"),
       {},
       2},
      // bipolar forces come first, then scalar torques, then the joints' laws
      {"all together", Slider(kBristle) + Torque(kPlast) + Bipolar(kBristle) + Integral("A", "t"),
       {"bristle", "plast", "bristle"},
       1},
      // a bushing's general laws in component order
      {"bushing", Slider("") + Bushing(kPlast, kBristle), {"plast", "bristle"}, 0},
      {"combined friction", Slider("") + Combo(kPlast), {"plast"}, 0},
      // the special forces in model order come before the bipolar forces
      {"special forces", Slider("") + Bipolar(kBristle) + Combo(kBristle) + Bushing(kPlast, "type=none; \n"),
       {"bristle", "plast", "bristle"},
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    MainObject().FreeObject(OwnRunData());
    ASSERT_TRUE(Open(c.text + "with end;\n")) << Log();
    const int32_t laws = static_cast<int32_t>(c.laws.size()), own = laws + c.variables;
    // three mechanical coordinates, then the laws' states, then the variables'
    EXPECT_EQ(S()->fSizeCount, 3 + own);
    EXPECT_EQ(S()->fVarCount, 3 + own);
    EXPECT_EQ(S()->NAuxVar(), own);
    EXPECT_EQ(OwnStateCount(*S()), own);
    ASSERT_EQ(static_cast<int32_t>(S()->DiffFrcList.size()), laws);
    for (int32_t i = 0; i < laws; ++i) {
      TDiffScalarFrc* law = S()->DiffFrcList[static_cast<size_t>(i)];
      EXPECT_EQ(law->CoordIndex, 4 + i);
      EXPECT_EQ(law->StateSubsystem(), S());
      const bool plast = std::string(c.laws[static_cast<size_t>(i)]) == "plast";
      EXPECT_EQ(dynamic_cast<TEPlastScalarFrc*>(law) != nullptr, plast) << i;
    }
    ASSERT_EQ(S()->DiffVarList.Count(), c.variables);
    for (int32_t i = 0; i < c.variables; ++i)
      EXPECT_EQ(static_cast<TSimDiff*>(S()->DiffVarList[i])->CoorIndex, 4 + laws + i);
    // the states are the velocity-level entries
    for (int32_t i = 1; i <= own; ++i) S()->V(3 + i) = 0.25 * i;
    for (int32_t i = 0; i < laws; ++i)
      EXPECT_EQ(S()->DiffFrcList[static_cast<size_t>(i)]->StateY(OwnRunData().State), 0.25 * (i + 1));
    for (int32_t i = 0; i < c.variables; ++i) {
      auto* d = static_cast<TSimDiff*>(S()->DiffVarList[i]);
      d->Owner->Computed = false;
      EXPECT_EQ(d->Owner->Compute(), 0.25 * (laws + i + 1));
      // the model's variable carries no hook of the run: the run finds the state
      EXPECT_FALSE(static_cast<bool>(d->Owner->GetExtCompute()));
    }
  }
  // the variables compute from their expressions again once the object is closed
  MainObject().FreeObject(OwnRunData());
  auto model = ReadModel(Slider("") + Integral("A", "1") + "with end;\n");
  TQWVariable* a = model->VarList[0];
  ASSERT_TRUE(a->Diff);
  {
    TSimDiff bound(a, nullptr, 4);
    EXPECT_FALSE(static_cast<bool>(a->GetExtCompute()));
  }
  EXPECT_FALSE(static_cast<bool>(a->GetExtCompute()));
}

TEST_F(OwnStates, CutCoordinatesMoveBehindTheOwnStates) {
  const FourBar fb;
  double t3 = 0, t4 = 0;
  fb.Close(1.0, t3, t4);
  std::string text = fb.Text(1.0);
  text.insert(text.rfind("with end;"), Integral("A", "1") + Integral("B", "A"));
  ASSERT_TRUE(Open(text)) << Log();
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  auto* cut = dynamic_cast<TSimCutJoint*>(S()->CutJointList[0]);
  ASSERT_NE(cut, nullptr);
  // three tree coordinates, two states, then the cut joint's own coordinate with its start value
  EXPECT_EQ(S()->fSizeCount, 5);
  EXPECT_EQ(S()->fVarCount, 6);
  EXPECT_EQ(cut->SimJoint()->sCoorIndex, 5);
  EXPECT_NEAR(S()->X(6), t4 - t3, 1e-12);
  EXPECT_EQ(S()->X(4), 0.0);
  EXPECT_EQ(S()->X(5), 0.0);
  // made again: nothing moves twice, the states keep their values
  S()->V(4) = 0.5;
  MainObject().ReInitData(OwnRunData());
  EXPECT_EQ(S()->fSizeCount, 5);
  EXPECT_EQ(S()->fVarCount, 6);
  EXPECT_EQ(dynamic_cast<TSimCutJoint*>(S()->CutJointList[0])->SimJoint()->sCoorIndex, 5);
  EXPECT_NEAR(S()->X(6), t4 - t3, 1e-12);
  EXPECT_EQ(S()->V(4), 0.5);
}

}  // namespace
}  // namespace qw::testing_sim
