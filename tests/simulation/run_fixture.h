#pragma once
// A planar double pendulum opened on numeric equations and put into a known
// state (coordinates, velocities, accelerations); the body frames of that
// state composed independently with Eigen.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <string>

#include "model/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {

// two bodies about z, gravity along -y: joint 1 at the origin, joint 2 at
// (l1, 0, 0) of body 1; centres of mass at (lc, 0, 0) of each body
struct PendulumData {
  double m1 = 2.0, m2 = 1.5, l1 = 1.2, lc1 = 0.5, lc2 = 0.7, I1 = 0.3, I2 = 0.2;
  bool withSpring = false;  // a bipolar force "S" from B1 to B2
  std::string Text(bool twoBodies = true) const {
    auto n = [](double v) { return std::to_string(v); };
    std::string s = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";
    s += "with body1; name=\"B1\"; \n  m=" + n(m1) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" + n(I1) +
         "; rcx=" + n(lc1) + "; rcy=0; rcz=0; \n";
    if (twoBodies)
      s += "with body2; name=\"B2\"; \n  m=" + n(m2) + "; ixx=0.3; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=" + n(I2) +
           "; rcx=" + n(lc2) + "; rcy=0; rcz=0; \n";
    s += "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; "
         "ro2z=; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";
    if (twoBodies)
      s += "with joint2; name=\"J2\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; "
           "ro2z=; \n  with et; type=tc; ex=" + n(l1) + "; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; "
           "coord0=0; \n";
    if (twoBodies && withSpring) s += "with bfrc; name=\"S\"; bd1=\"B1\"; bd2=\"B2\"; \n";
    return s + "with end;\n";
  }
};

class RunFixture : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
    model::Services().AccelerationsRequested = [] { return true; };
  }
  void TearDown() override {
    // run-time subsystems go before the model they were made of
    subsystem.reset();
    model.reset();
    SimTest::TearDown();
  }
  void Open(bool twoBodies = true) {
    subsystem.reset();
    model = ReadModel(data.Text(twoBodies));
    model->SetSimGlobalIndex(1);
    model->SetSimLocalIndex(1);
    subsystem = std::make_unique<TSimSubsystem>(model.get());
    subsystem->fssindex = 1;
    OwnRunData().State.SimSubsystems = {subsystem.get()};
    subsystem->Init(OwnRunData());
    subsystem->CreateBodies();
    subsystem->SubsInitialAllocMem();
    subsystem->RefreshExpressions(OwnRunData(), false);
  }
  // kinematics of the state (q, v, a)
  void State(const Eigen::VectorXd& q, const Eigen::VectorXd& v, const Eigen::VectorXd& a) {
    TSimSubsystem* s = subsystem.get();
    for (int i = 0; i < q.size(); ++i) {
      s->X(i + 1) = q(i);
      s->V(i + 1) = v(i);
      s->IntegrSet.accVec[static_cast<size_t>(i)] = a(i);
    }
    int32_t isubs = 1;
    s->Refresh(OwnRunData());
    OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
    s->DoSimbNumeric(OwnRunData(), false, s->xss[0].data(), s->xss[1].data(), isubs, 0, 0);
    OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
  }
  TSimRigidBody* Body(int i) { return dynamic_cast<TSimRigidBody*>(subsystem->ArrayOfBody.GetItem(i)); }

  PendulumData data;
  std::unique_ptr<TQWMBSObject> model;
  std::unique_ptr<TSimSubsystem> subsystem;
};

}  // namespace qw::testing_sim
