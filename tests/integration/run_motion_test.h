#pragma once
// Whole runs of models written in the test, with Park's method at the
// default tolerance: the run driver, the run-time object and the null-space
// right-hand side together. A listener sees every step and output event.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cstdio>
#include <functional>
#include <string>

#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {


// a body block: mass, principal inertias about the centre, the centre along x
inline std::string BodyBlock(const std::string& name, double m, double ixx, double iyy, double izz, double lc) {
  return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) + "; ixx=" + Num(ixx) + "; ixy=0; ixz=0; iyy=" +
         Num(iyy) + "; iyz=0; izz=" + Num(izz) + "; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
}

// one classical Runge-Kutta step of y' = f(y)
template <class V, class F>
V RungeKuttaStep(const V& y, double h, F f) {
  const V k1 = f(y), k2 = f(V(y + 0.5 * h * k1)), k3 = f(V(y + 0.5 * h * k2)), k4 = f(V(y + h * k3));
  return y + (h / 6.0) * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
}

// body-frame angular velocity w and the orientation q (body to global) of a torque-free body
struct TFreeBody {
  Eigen::Vector3d I;
  using State = Eigen::Matrix<double, 7, 1>;
  State Rate(const State& s) const {
    const Eigen::Quaterniond q(s(0), s(1), s(2), s(3));
    const Eigen::Vector3d w = s.tail<3>();
    const Eigen::Vector3d wd = -(w.cross(I.cwiseProduct(w))).cwiseQuotient(I);
    const Eigen::Quaterniond qd = q * Eigen::Quaterniond(0.0, w.x(), w.y(), w.z());
    State r;
    r << 0.5 * qd.w(), 0.5 * qd.x(), 0.5 * qd.y(), 0.5 * qd.z(), wd;
    return r;
  }
};

// the body-to-global rotation of a run-time body (Ai0Body is global to body)
inline Eigen::Matrix3d BodyToGlobal(TSimRigidBody& b) {
  const TMatrix3& A = b.Ai0Body();
  Eigen::Matrix3d R;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R(r, c) = A(c + 1, r + 1);
  return R;
}

class RunOfModel : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty()) return;
      if (code == 140 && onStep) onStep();
      if (code == 50 && onOutput) onOutput();
    };
  }
  void TearDown() override {
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text, int32_t coordinates) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
    ASSERT_EQ(S()->fSizeCount, coordinates);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimRigidBody* Body(int32_t i) { return dynamic_cast<TSimRigidBody*>(S()->ArrayOfBody.GetItem(i)); }

  // the bodies' kinematics at the accepted state (an evaluation leaves those of its trial state)
  void KinematicsAtCurrentState() {
    const bool predicted = OwnRunData().State.UsePredictedState;
    OwnRunData().State.UsePredictedState = false;
    OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
    TreeCallDoSimb(OwnRunData(), false, OwnRunData().Trees.SimTreeList.front()->ISubsTree);
    OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
    OwnRunData().State.UsePredictedState = predicted;
  }


  std::function<void()> onStep, onOutput;
};

}  // namespace qw::testing_sim
