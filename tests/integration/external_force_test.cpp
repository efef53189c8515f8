// A subsystem with a joint that leaves its model: a joint from a mass of an
// external subsystem (the mass on a slider of its own) to a body of the owner
// model. The joint's loads come from the subsystem's task library (here a
// procedure of the test: a spring k on the slider's coordinate) and act as a
// pair between the two bodies: -k x on the mass, k x on the owner's body.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "simulation/forces/external_forces.h"
#include "foundation/messages.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_interface.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"
#include "simulation/run/run_data.h"
#include "integration/run_driver.h"
#include "integration/services.h"
#include "modeltext/expressions/function_library.h"
#include <cmath>

namespace qw::testing_sim {
namespace {

namespace fs = std::filesystem;

constexpr double kMass = 2.0, kStiffness = 50.0, kX0 = 0.1;

// the library's external force: the pair of a spring k on the first coordinate; what
// AddForceToPair takes from body 1 is the force handed back
int32_t calls = 0, lastIndex = 0;
void SpringOnTheSlider(Coordin* f, Coordin* t, VectRPtr x, VectRPtr, QWInteger index, QWInteger) {
  ++calls;
  lastIndex = index;
  (*f)[0] = kStiffness * x[0];
  (*f)[1] = (*f)[2] = 0.0;
  (*t)[0] = (*t)[1] = (*t)[2] = 0.0;
}

class ExternalJointForce : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    calls = lastIndex = 0;
    savedFolder = ObjectsFolder;
    savedName = CurrentObjectName;
    const std::string plant = dir.path + "/Plant";
    fs::create_directories(plant + "/Cart");
    // the subsystem: a mass on a slider along x, and a joint from the mass to outside the model
    // (cut, as every joint that leaves its model) that holds only the plane z = 0, where both
    // bodies move anyway (a joint of six coordinates constrains nothing and goes at opening)
    std::string free;
    for (const char* et : {"tv; ex=1; ey=0; ez=0", "tv; ex=0; ey=1; ez=0", "rv; ex=1; ey=0; ez=0",
                           "rv; ex=0; ey=1; ez=0", "rv; ex=0; ey=0; ez=1"})
      free += std::string("  with et; type=") + et + "; coord0=0; \n";
    test::WriteFile(plant + "/Cart/input.dat",
                    Crlf("with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
                         "with body1; name=\"Mass\"; \n  m=" + Num(kMass) +
                         "; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
                         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
                         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(kX0) + "; \n"
                         "with joint2; name=\"Link\"; type=comm; bd1=\"Mass\"; bd2=\"External\"; \n"
                         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" + free +
                         "with end;\n"));
    // the owner: a frame on a revolute joint about z through its origin, where the pair acts
    test::WriteFile(plant + "/input.dat",
                    Crlf("with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
                         "with body1; name=\"Frame\"; \n  m=3; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; "
                         "rcx=0; rcy=0; rcz=0; \n"
                         "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Frame\"; \n"
                         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
                         "with subs1; name=\"C\"; type=mbsexternal; \n  ident=c; \n  parent=Cart; \n"
                         "with end;\n"));
    ObjectsFolder = dir.path;
    CurrentObjectName = "Plant";
    model = std::make_unique<TQWMBSObject>(nullptr);
    ASSERT_TRUE(model->ReadFromFile(plant)) << Log();
    ASSERT_EQ(model->SubsList.Count(), 1);
    auto* sub = dynamic_cast<TSubsystem*>(model->SubsList[0]);
    ASSERT_TRUE(sub);
    cart = dynamic_cast<TQWMBSObject*>(sub->SubsystemModel());
    ASSERT_TRUE(cart);
    ASSERT_EQ(cart->JointList.Count(), 2);
    link = dynamic_cast<TJoint*>(cart->JointList[1]);
    ASSERT_TRUE(link);
    // the link's body 2 is the owner's frame
    link->SetBody2(model->BodyList[0]);
    model->OnBodyListChanged(false, true);
    model->Refresh(true);
  }
  void TearDown() override {
    // the object goes before the model it keeps, the model before the program's closing
    MainObject().FreeObject(OwnRunData());
    model.reset();
    ModelRunTest::TearDown();
    ObjectsFolder = savedFolder;
    CurrentObjectName = savedName;
  }
  bool Open() {
    MainObject().SimModelOwned = false;
    return MainObject().OpenObject(OwnRunData(), model.get(), "", false);
  }
  TSimSubsystem* Cart() { return OwnRunData().State.SubsystemAsSim(2); }
  TSimExternalJointFrc* Pair() {
    return Cart() && Cart()->ExtFrcList.Count() == 1 ? dynamic_cast<TSimExternalJointFrc*>(Cart()->ExtFrcList[0])
                                                     : nullptr;
  }

  test::TempDir dir{"qwextjoint"};
  std::string savedFolder, savedName;
  std::unique_ptr<TQWMBSObject> model;
  TQWMBSObject* cart = nullptr;
  TJoint* link = nullptr;
};

TEST_P(ExternalJointForce, OpensWithTheJointsLoadsBetweenItsBodies) {
  ASSERT_TRUE(Open()) << Log();
  EXPECT_NEAR(Cart()->X(1), kX0, 1e-12);
  ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 2u);
  TSimExternalJointFrc* pair = Pair();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->ExtFrcIndex, 1);
  ASSERT_GE(pair->JointIndex, 1);
  EXPECT_EQ(Cart()->SimJointList.GetItem(pair->JointIndex - 1)->fJoint, link);
  // body 1 the mass of the subsystem, body 2 the frame of the owner
  EXPECT_EQ(pair->ibody1, 1);
  EXPECT_EQ(pair->isubs1, 2);
  EXPECT_EQ(pair->ibody2, 1);
  EXPECT_EQ(pair->isubs2, 1);
  EXPECT_TRUE(pair->Enabled());
  // a subsystem without the library's procedure: nothing computed, nothing applied
  for (int32_t s = 1; s <= 2; ++s) OwnRunData().State.SubsystemAsSim(s)->ClearForceArrays();
  pair->Compute(OwnRunData());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(pair->Force.x, 0.0);
  EXPECT_EQ(Cart()->bForce[0].x, 0.0);
  // with it: the force for the number of the pair, the mass takes -F and the frame F
  Cart()->ssAllProc.DoExtFrc = &SpringOnTheSlider;
  Cart()->IntegrSet.pred_[0][0] = 0.02;
  pair->Compute(OwnRunData());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastIndex, 1);
  EXPECT_NEAR(Cart()->bForce[0].x, -kStiffness * 0.02, 1e-12);
  EXPECT_NEAR(OwnRunData().State.SubsystemAsSim(1)->bForce[0].x, kStiffness * 0.02, 1e-12);
  // a load of zero adds nothing
  for (int32_t s = 1; s <= 2; ++s) OwnRunData().State.SubsystemAsSim(s)->ClearForceArrays();
  Cart()->IntegrSet.pred_[0][0] = 0.0;
  pair->Compute(OwnRunData());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Cart()->bForce[0].x, 0.0);
  EXPECT_EQ(OwnRunData().State.SubsystemAsSim(1)->bForce[0].x, 0.0);
}


TEST_P(ExternalJointForce, TheSubsystemsMassIsDrawnWithTheGravityItFeels) {
  // the owner falls along -y; the subsystem's own model has no gravity and takes the owner's
  model->Gravitation = {"0", "-1", "0"};
  ASSERT_TRUE(Open()) << Log();
  ASSERT_TRUE(cart->AutoGravity);
  // bodies are numbered over the whole model: the owner's frame, then the subsystem's mass
  TVariableFields set;
  set.v_type = 19;
  set.v_SetOfConditions = {1, 0, 0};
  struct TCase {
    int32_t body;
    double m, x;
  };
  for (const TCase& c : {TCase{1, 3.0, 0.0}, TCase{2, kMass, kX0}}) {
    SCOPED_TRACE(c.body);
    set.v_SetOfInicies = {c.body};
    auto list = AddForcesAsVectors(set);
    ASSERT_GE(list->Count(), 1);
    const TFixedVector& weight = *(*list)[0];
    EXPECT_EQ(weight.Name, GetResText(133));
    EXPECT_NEAR(weight.Vector.x, 0.0, 1e-12);
    EXPECT_NEAR(weight.Vector.y, -9.81 * c.m, 1e-12);
    EXPECT_NEAR(weight.Vector.z, 0.0, 1e-12);
    // at the body's centre
    EXPECT_NEAR(weight.Point.x, c.x, 1e-12);
    EXPECT_NEAR(weight.Point.y, 0.0, 1e-12);
  }
}

// the element-by-element method takes no part of the pair: the run goes on
// without it and names it. Without the pair the mass stays where it started
// (no gravity, nothing else on it), while the tree method's run of the same
// model swings it on the library's spring
TEST_P(ExternalJointForce, TheElementByElementMethodRunsWithoutThePairAndSaysSo) {
  std::string notice = FormatResText(2701, {GetResText(6504), "Link"});
  ASSERT_FALSE(notice.empty());
  struct TCase {
    int32_t method;
    bool withPair;
  };
  for (const TCase& c : {TCase{imParallelPark, false}, TCase{imPark, true}}) {
    SCOPED_TRACE(c.method);
    ASSERT_TRUE(Open()) << Log();
    Cart()->ssAllProc.DoExtFrc = &SpringOnTheSlider;
    log.clear();
    calls = 0;
    double x = NAN;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 50 && CurrentTime > 0.2 - 1e-9) x = Cart()->X(1);
    };
    EXPECT_EQ(Run(0.2, 0.01, c.method), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    EXPECT_NEAR(reached, 0.2, 1e-9);
    EXPECT_EQ(Count(notice), c.withPair ? 0 : 1) << Log();
    if (c.withPair) {
      EXPECT_GT(calls, 0);
      EXPECT_LT(x, 0.8 * kX0);
    } else {
      EXPECT_NEAR(x, kX0, 1e-9);
    }
    MainObject().FreeObject(OwnRunData());
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(ExternalJointForce);

}  // namespace
}  // namespace qw::testing_sim
