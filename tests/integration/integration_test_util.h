#pragma once
// Shared set-up of the integrator and run-driver tests: minimal run-time
// subsystems of n coordinates in one tree, an analytic right-hand side
// x'' = a(t, x, v) in the form the integrators expect (the correction
// dx[1] = F + Alpha2 a, scaled by the Newton factor when asked for, the
// accelerations in dx[3]), a fresh run state and messages into a list.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "integration/park_step.h"
#include "integration/right_hand_side.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"
#include "tests/common/test_util.h"

namespace qw::testing_integration {

// a run-time subsystem with nothing but its state vectors
class TBareSubsystem : public TSimGeneralSubsystem {
 public:
  explicit TBareSubsystem(int32_t n) : TSimGeneralSubsystem(nullptr) {
    fVarCount = fSizeCount = n;
    for (auto& v : xss) v.assign(static_cast<size_t>(n), 0.0);
    AllocMemoryForSolver();
  }
  void Refresh(TRunData&) override {}
  void SingleStepEnd(TRunData&) override { ++stepEnds; }
  int stepEnds = 0;
};

// the accelerations a of the coordinates x and velocities v at time t, and
// the stiffness k = -da/dx and damping c = -da/dv of each coordinate
struct TProblem {
  std::function<void(double t, const double* x, const double* v, double* a, double* k, double* c)> acc;
};

class IntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    ResetRunState();
    ResetRunValues();
    ResetParkValues();
    ResetRunDriver(OwnRunData());
    integration::ResetServices();
    // the tolerance the step tests are made at, the program's and the run's
    IntegrationSettings.Error = 1e-3;
    TakeProgramSettings(OwnRunData().Settings);
    OwnRunData().Trees.SimTreeList.clear();
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    // the run's right-hand side is the analytic one, whatever the method
    OwnRunData().RightHandSide = [this](TRunData&, TTreeInfo& tree, double H, TRightHandSideMethod) {
      RightHandSide(tree, H);
    };
  }
  void TearDown() override {
    OwnRunData().RightHandSide = nullptr;
    // the trees go before the subsystems they name
    OwnRunData().Trees.SimTreeList.clear();
    OwnRunData().State.SimSubsystems.clear();
    subsystems.clear();
    integration::ResetServices();
    ResetRunDriver(OwnRunData());
    ResetRunValues();
    ResetParkValues();
    ResetRunState();
    foundation::Services().MessageLog = nullptr;
  }

  // one tree of subsystems with the given numbers of coordinates
  void MakeTree(std::initializer_list<int32_t> sizes) {
    std::vector<int32_t> numbers;
    for (int32_t n : sizes) {
      subsystems.push_back(std::make_unique<TBareSubsystem>(n));
      OwnRunData().State.SimSubsystems.push_back(subsystems.back().get());
      subsystems.back()->fssindex = static_cast<int32_t>(OwnRunData().State.SimSubsystems.size());
      numbers.push_back(subsystems.back()->fssindex);
    }
    auto tree = std::make_unique<TTreeInfo>();
    tree->ISubsTree = numbers;
    tree->NSubsTree = static_cast<int32_t>(numbers.size());
    tree->NewSizes(OwnRunData());
    OwnRunData().Trees.SimTreeList.push_back(std::move(tree));
  }
  TBareSubsystem& Sub(int i = 1) { return *subsystems.at(static_cast<size_t>(i - 1)); }
  TTreeInfo& Tree(int i = 1) { return *OwnRunData().Trees.SimTreeList.at(static_cast<size_t>(i - 1)); }

  // the analytic right-hand side of every subsystem of the tree
  void RightHandSide(TTreeInfo& tree, double) {
    ++evaluations;
    ++OwnRunData().Values.EvaluationCount;
    if (onEvaluation) onEvaluation();
    if (OwnRunData().State.SimStatus != 0) return;
    for (int32_t isubs : tree.ISubsTree) {
      TCustomSimSubsystem* S = OwnRunData().State.Subsystem(isubs);
      const size_t n = static_cast<size_t>(S->fVarCount);
      std::vector<double> a(n), k(n, 0.0), c(n, 0.0);
      IntegrRec& I = S->IntegrSet;
      problem.acc(CurrentTime, I.pred_[0].data(), I.pred_[1].data(), a.data(), k.data(), c.data());
      for (size_t j = 0; j < n; ++j) {
        I.dx[2][j] = a[j];
        const double denominator = newton ? 1.0 + OwnRunData().State.Alpha * c[j] + OwnRunData().State.Alpha2 * k[j] : 1.0;
        I.dx[0][j] = (I.f_corr[0][j] + OwnRunData().State.Alpha2 * a[j]) / denominator;
      }
    }
  }

  // x'' = -omega^2 x on coordinate 1
  void Oscillator(double omega) {
    problem.acc = [omega](double, const double* x, const double*, double* a, double* k, double*) {
      a[0] = -omega * omega * x[0];
      k[0] = omega * omega;
    };
  }
  // theta'' = -(g / L) sin theta
  void Pendulum(double gOverL) {
    problem.acc = [gOverL](double, const double* x, const double*, double* a, double* k, double*) {
      a[0] = -gOverL * std::sin(x[0]);
      k[0] = gOverL * std::cos(x[0]);
    };
  }

  // Park or Gear steps on tree 1 until the time reaches t
  void StepTo(double t, int32_t method) {
    for (int guard = 0; CurrentTime < t - 0.5 * OwnRunData().Park.ParkStepSize && OwnRunData().State.SimStatus == 0 && guard < 10000000; ++guard)
      ParkStep(OwnRunData(), Tree(), 1, method);
  }

  // the log lines that hold text
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : log) n += l.find(text) != std::string::npos;
    return n;
  }

  std::vector<std::unique_ptr<TBareSubsystem>> subsystems;
  TProblem problem;
  bool newton = false;
  int evaluations = 0;
  std::function<void()> onEvaluation;
  std::vector<std::string> log;
};

}  // namespace qw::testing_integration
