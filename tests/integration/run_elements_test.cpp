// The run-time elements belong to the run that made them: two models opened
// in two run data each keep their elements in their own run-time object, an
// element computes with the run it is handed (not the run of the thread),
// and freeing a run takes its elements out of its own tables only.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "model/mbs_object.h"
#include "simulation/forces/linear_elements.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

// a pendulum held by an elastic linear force whose points stand apart when the
// model opens: the force is not zero in the first state
std::string PendulumOnASpring(double stiffness) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"B\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0.5; rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n"
         "with lfrc; name=\"L\"; bd1=\"Base0\"; bd2=\"B\"; type=elast; \n"
         "  ro1x=0.2; ro1y=-0.4; ro1z=; ro2x=0.5; ro2y=; ro2z=; \n"
         "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=; ro2y1=; ro2z1=; \n"
         "  c11=" +
         Num(stiffness) + "; c22=" + Num(stiffness) + "; c33=" + Num(stiffness) +
         "; c44=2; c55=2; c66=2; \n  ncoils=7; radius=150; drod=4; \n"
         "with end;\n";
}

// a body on a hinge about z turned 30 degrees, held by a torsion spring of
// stiffness k in the hinge; no gravity: the spring is the body's only load
std::string HingeWithASpring(double k) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
         "with body1; name=\"B\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0.5; rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n"
         "with scalarforce; name=\"J1\"; type=linear; \n  f0=0; k=" +
         Num(k) + "; l0=0; d=0; q=0; w=0; a=0; \n"
         "with end;\n";
}

class RunElements : public ModelRunTest {
 protected:
  // the model opened as the program opens its current object, into run data d
  bool OpenInto(TRunData& d, const std::string& text, const std::string& name) {
    const bool opened = OpenModel(text, name, &d);
    ModelEditedByTheTest();
    return opened;
  }
  static void Free(TRunData& d) {
    d.Main.FreeObject(d);
  }
  // the run-time linear force of the model opened in d
  static TSimLFrc* LinearForceOf(TRunData& d) {
    TBasicElement* element = d.Main.SimModel ? d.Main.SimModel->GetElement(0, etLFrc, true) : nullptr;
    return dynamic_cast<TSimLFrc*>(SimElementOf(d.Main, element));
  }
};

TEST_F(RunElements, EachRunKeepsAndComputesItsOwnElements) {
  auto da = std::make_unique<TRunData>(), db = std::make_unique<TRunData>();
  ASSERT_TRUE(OpenInto(*da, PendulumOnASpring(30), "A")) << Log();
  ASSERT_TRUE(OpenInto(*db, PendulumOnASpring(60), "B")) << Log();
  ASSERT_EQ(&RunOfThread(), &OwnRunData());

  TSimLFrc* fa = LinearForceOf(*da);
  TSimLFrc* fb = LinearForceOf(*db);
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  EXPECT_NE(fa, fb);
  EXPECT_EQ(SimElementOf(da->Main, fa->Parent), fa);
  EXPECT_EQ(SimElementOf(db->Main, fb->Parent), fb);
  // the process's own run made none of them
  EXPECT_TRUE(OwnRunData().Main.SimElementLinks.empty());
  EXPECT_EQ(SimElementOf(OwnRunData().Main, fa->Parent), nullptr);
  // the run-time subsystems of either run are that run's
  EXPECT_EQ(da->State.SubsystemCount(), 1);
  EXPECT_EQ(db->State.SubsystemCount(), 1);
  EXPECT_EQ(OwnRunData().State.SubsystemCount(), 0);
  EXPECT_NE(da->State.Subsystem(1), db->State.Subsystem(1));

  // element by element the force is computed and kept, nothing applied: the
  // run handed decides, while the process's own run applies its loads
  ASSERT_FALSE(OwnRunData().Laws.DoParallelForce);
  TSimCustomBody* body = fa->SimBody2;
  ASSERT_NE(body, nullptr);
  da->Laws.DoParallelForce = true;
  body->applForce = {0.0, 0.0, 0.0};
  fa->Compute(*da);
  const TVector3 kept = fa->Force;
  EXPECT_GT(Vec3Length(kept), 1e-3);
  EXPECT_EQ(Vec3Length(body->applForce), 0.0);
  // the same state with the run's loads applied: the same force reaches the body
  da->Laws.DoParallelForce = false;
  body->applForce = {0.0, 0.0, 0.0};
  fa->Compute(*da);
  EXPECT_EQ(fa->Force.x, kept.x);
  EXPECT_EQ(fa->Force.y, kept.y);
  EXPECT_EQ(fa->Force.z, kept.z);
  EXPECT_GT(Vec3Length(body->applForce), 1e-3);
  // twice as stiff, the same geometry: twice the force
  fb->Compute(*db);
  EXPECT_NEAR(Vec3Length(fb->Force), 2.0 * Vec3Length(kept), 1e-9 * Vec3Length(kept));

  // freeing the first run leaves the second's elements where they are
  Free(*da);
  EXPECT_TRUE(da->Main.SimElementLinks.empty());
  EXPECT_EQ(LinearForceOf(*db), fb);
  Free(*db);
  EXPECT_TRUE(db->Main.SimElementLinks.empty());
  EXPECT_TRUE(OwnRunData().Main.SimElementLinks.empty());
}

// a run computed while the thread computes another (here the process's own)
// puts its joints' loads on its own bodies, as it does when it is entered
TEST_F(RunElements, AJointLawLoadsTheBodiesOfTheRunComputed) {
  const double k = 40.0;
  auto d = std::make_unique<TRunData>();
  ASSERT_TRUE(OpenInto(*d, HingeWithASpring(k), "H")) << Log();
  ASSERT_EQ(&RunOfThread(), &OwnRunData());
  // the loads of the outputs (reactions asked for)
  d->Settings.Integration.AccAndReaction = true;
  TSimSubsystem* s = d->State.SubsystemAsSim(1);
  ASSERT_NE(s, nullptr);
  ASSERT_GE(s->bMoment.size(), 1u);

  // the step's forces give the spring its value, the outputs' loads start from cleared arrays
  s->ComputeForces(*d, 1, -1);
  s->ClearForceArrays();
  d->Main.ComputeAllForces(*d);
  const TVector3 apart = s->bMoment[0];
  const TVector3 apartForce = s->bForce[0];
  EXPECT_EQ(d->State.SimStatus, 0);
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
  // the spring's moment about the hinge axis: k times the angle
  EXPECT_NEAR(std::fabs(apart.z), k * std::numbers::pi / 6.0, 1e-9);
  EXPECT_NEAR(apart.x, 0.0, 1e-12);
  EXPECT_NEAR(apart.y, 0.0, 1e-12);

  // the same state with the run entered on the thread: the same loads
  {
    TRunEntry entry(*d);
    s->ClearForceArrays();
    d->Main.ComputeAllForces(*d);
  }
  EXPECT_EQ(s->bMoment[0].x, apart.x);
  EXPECT_EQ(s->bMoment[0].y, apart.y);
  EXPECT_EQ(s->bMoment[0].z, apart.z);
  EXPECT_EQ(s->bForce[0].x, apartForce.x);
  EXPECT_EQ(s->bForce[0].y, apartForce.y);
  EXPECT_EQ(s->bForce[0].z, apartForce.z);
  Free(*d);
}


// the "jacobian" setting a force reads is that of the run it is computed in,
// not that of the run the thread computes (here the process's own)
TEST_F(RunElements, AForceHandsItsJacobianByTheSettingOfTheRunComputed) {
  auto d = std::make_unique<TRunData>();
  ASSERT_TRUE(OpenInto(*d, PendulumOnASpring(30), "J")) << Log();
  ASSERT_EQ(&RunOfThread(), &OwnRunData());
  TSimLFrc* f = LinearForceOf(*d);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->GetStiff());
  auto translational = [f] {
    const TMatrix3& k = f->J11(1, 1);
    return std::fabs(k(1, 1)) + std::fabs(k(2, 2)) + std::fabs(k(3, 3));
  };
  auto clear = [f] {
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) f->J11(a, b) = TMatrix3{};
  };
  const bool ownJacobian = OwnRunData().Settings.Integration.Jacobian;

  // the integrator's factors of the stiffness and damping blocks
  d->State.Alpha = d->State.Alpha2 = 1.0;
  // the run wants derivatives, the thread's run does not: the blocks are made
  d->Settings.Integration.Jacobian = true;
  OwnRunData().Settings.Integration.Jacobian = false;
  clear();
  f->Compute(*d);
  const TMatrix3 apart = f->J11(1, 1);
  EXPECT_GT(translational(), 1.0);
  // the same with the run entered: the same blocks, to the bit
  {
    TRunEntry entry(*d);
    clear();
    f->Compute(*d);
  }
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(f->J11(1, 1)(i, j), apart(i, j)) << i << j;

  // and the other way round: the run wants none, the thread's run does
  d->Settings.Integration.Jacobian = false;
  OwnRunData().Settings.Integration.Jacobian = true;
  clear();
  f->Compute(*d);
  EXPECT_EQ(translational(), 0.0);

  OwnRunData().Settings.Integration.Jacobian = ownJacobian;
  Free(*d);
}

}  // namespace
}  // namespace qw::testing_sim
