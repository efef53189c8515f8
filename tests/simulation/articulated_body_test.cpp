// The articulated-body recursion of numeric subsystems against the
// composite-body mass matrix solved by Eigen, at random states of planar and
// spatial chains and of branched trees with joints of one to three freedoms.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "simulation/articulated_tree.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/simulation/sim_test_util.h"
#include "tests/simulation/tree_models.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using trees::Cases;
using trees::Crlf;
using trees::Model;
using trees::TTreeCase;

// Runs one state through two routes and compares the accelerations, then tests the dense factor
// and its substitutions on small matrices by themselves. The parameterised test writes coordinates
// and speeds into subsystem 1 of the shared run data, and Evaluate carries them through
// ForwardDynamics in one of two modes. Both modes work on the same subsystem, so the reference
// solution has to be taken out before the second Evaluate.
class ArticulatedBody : public SimTest, public ::testing::WithParamInterface<TTreeCase> {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // Set after the base set-up, so nothing done there can override it, and before a test opens
    // its model.
    NumericEquationsOnly = true;
  }
  void TearDown() override {
    MainObject().FreeObject(OwnRunData());
    SimTest::TearDown();
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  // at the present state: with articulated false kinematics, loads, generalized forces and the
  // mass matrix; with it, kinematics and the loads left on the bodies for the recursion
  void Evaluate(bool articulated) {
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    for (int32_t s : tree.ISubsTree) {
      TSimSubsystem* sub = OwnRunData().State.SubsystemAsSim(s);
      // The state is copied into the predictor slots as well, so an evaluation that reads
      // predicted values still sees the state the test has just written.
      sub->IntegrSet.pred_[0] = sub->xss[0];
      sub->IntegrSet.pred_[1] = sub->xss[1];
      sub->fArticulatedLoads = articulated;
    }
    // The mass matrix is requested only for the reference pass; the recursion has to manage
    // without it.
    tree.SetMMCompute(OwnRunData(), !articulated);
    tree.fMethod = 5;
    TStepObject main;
    ForwardDynamics(OwnRunData(), tree, main, {}, articulated ? TForwardStage::Forces : TForwardStage::MassMatrix);
    // The flag is dropped on every subsystem of the tree, so a later pass doesn't inherit this
    // mode.
    for (int32_t s : tree.ISubsTree) OwnRunData().State.SubsystemAsSim(s)->fArticulatedLoads = false;
    OwnRunData().State.UsePredictedState = false;
  }
};

TEST_P(ArticulatedBody, AccelerationsEqualTheMassMatrixSolveAtRandomStates) {
  const TTreeCase& c = GetParam();
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, Crlf(Model(c)), false)) << Log();
  TSimSubsystem* s = S();
  ASSERT_NE(s, nullptr);
  const int n = s->fSizeCount;
  size_t freedoms = 0;
  for (const auto& m : c.motions) freedoms += m.size();
  // The size must equal the sum over the joints: motions of 1, 3 and 2 freedoms need n = 6.
  ASSERT_EQ(n, static_cast<int>(freedoms));
  std::mt19937 random(47);
  std::uniform_real_distribution<double> angle(-3.0, 3.0), rate(-4.0, 4.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    for (int i = 1; i <= n; ++i) {
      // Coordinates fall within -0.9 to 0.9 and rates within -4 to 4; the fixed seed repeats the
      // same states on each run.
      s->X(i) = 0.3 * angle(random);
      s->V(i) = rate(random);
    }
    Evaluate(false);
    ASSERT_EQ(OwnRunData().State.SimStatus, 0) << Log();
    const Eigen::VectorXd want = trees::MassMatrixSolve(*s);
    Evaluate(true);
    ASSERT_EQ(OwnRunData().State.SimStatus, 0) << Log();
    std::vector<double> qdd;
    // Uses what the articulated pass left on the bodies, so it must directly follow
    // Evaluate(true).
    s->ArticulatedAccelerations(OwnRunData(), qdd);
    ASSERT_EQ(qdd.size(), static_cast<size_t>(n));
    const Eigen::VectorXd got = Eigen::Map<const Eigen::VectorXd>(qdd.data(), n);
    // The bound is relative and strict, so a zero reference would fail even on an exact match.
    EXPECT_LT((got - want).norm(), 1e-12 * want.norm()) << "got " << got.transpose() << "\nwant " << want.transpose();
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, ArticulatedBody, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TTreeCase>& info) { return std::string(info.param.name); });

// the joint-space factor and substitutions: Eigen's solve of a positive
// definite matrix; a singular direction (zero row and column) switched off,
// its unknown 0 and the others those of the system without it
TEST(JointFactor, SolvesAndSwitchesSingularDirectionsOff) {
  std::mt19937 random(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 1; n <= 6; ++n)
    for (int zero = -1; zero < n; ++zero) {
      // A zero of -1 leaves the matrix at full rank; other values name the index to switch off.
      SCOPED_TRACE("n " + std::to_string(n) + ", zero " + std::to_string(zero));
      Eigen::MatrixXd B(n, n);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) B(i, j) = u(random);
      // Adding the identity keeps every eigenvalue at 1 or above, so the matrix is positive
      // definite for any B.
      Eigen::MatrixXd A = B * B.transpose() + Eigen::MatrixXd::Identity(n, n);
      Eigen::VectorXd b(n);
      for (int i = 0; i < n; ++i) b(i) = u(random);
      // b keeps its random entry at this index, so the solver itself must yield 0 there.
      if (zero >= 0) {
        A.row(zero).setZero();
        A.col(zero).setZero();
      }
      std::vector<double> L(static_cast<size_t>(n * n));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) L[static_cast<size_t>(i * n + j)] = A(i, j);
      // Factors in place, row by row storage; A stays intact for the reference below.
      JointFactor(L.data(), n);
      std::vector<double> x(b.data(), b.data() + n);
      JointFactorSolve(false, L.data(), n, x.data(), 1);
      JointFactorSolve(true, L.data(), n, x.data(), 1);
      Eigen::VectorXd want = Eigen::VectorXd::Zero(n);
      std::vector<int> kept;
      // With n = 3 and zero = 1, kept is {0, 2} and Ak(0, 1) is A(0, 2).
      for (int i = 0; i < n; ++i)
        if (i != zero) kept.push_back(i);
      const int m = static_cast<int>(kept.size());
      Eigen::MatrixXd Ak(m, m);
      Eigen::VectorXd bk(m);
      for (int i = 0; i < m; ++i) {
        bk(i) = b(kept[static_cast<size_t>(i)]);
        for (int j = 0; j < m; ++j) Ak(i, j) = A(kept[static_cast<size_t>(i)], kept[static_cast<size_t>(j)]);
      }
      // For n = 1 with zero = 0 nothing is kept, and want stays 0.
      if (m > 0) {
        const Eigen::VectorXd xk = Ak.llt().solve(bk);
        for (int i = 0; i < m; ++i) want(kept[static_cast<size_t>(i)]) = xk(i);
      }
      for (int i = 0; i < n; ++i) EXPECT_NEAR(x[static_cast<size_t>(i)], want(i), 1e-12 * (1.0 + want.norm())) << i;
      // the upper triangle is clear
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) EXPECT_EQ(L[static_cast<size_t>(i * n + j)], 0.0);
    }
}

}  // namespace
}  // namespace qw::testing_sim
