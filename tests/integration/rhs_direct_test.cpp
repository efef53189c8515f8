// The direct right-hand side against a dense KKT solve [A G^T; G 0] with
// Eigen and against the null-space method with the coupling elimination, on
// the same tree and rows: increments at every level and the multipliers;
// redundant rows give status 59; a tree without rows is the null-space
// method's.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "integration/coupling_elimination.h"
#include "integration/main_run_object.h"
#include "integration/rhs_direct.h"
#include "integration/rhs_nullspace.h"
#include "integration/right_hand_side.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "linear/step_values.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_tree.h"
#include "tests/linear/step_fixture.h"

namespace qw::testing_step {
namespace QW_UNIT {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Evaluates the right-hand side of a small tree and judges the result twice: inside Evaluate
// against a dense solve, and in most tests against a second evaluation by the other method.
// Evaluate builds the tree, sets state, corrections and hooks, evaluates, copies the results into
// an Outcome and then rebuilds the fixture, so a test makes its settings again before the next
// call. Both methods see the same numbers because Evaluate draws them from its own fixed seed. A
// level that was not solved is recognised by the sentinel left in its increments.
constexpr double kSentinel = 12345.0;

// One coordinate per link, so the constraint rows used with this chain have four columns, and four
// independent rows leave no coordinate free.
const std::vector<Link> kChain = {{1.0, 0.2, 0.4, 0.9}, {1.3, 0.1, 0.3, 0.8}, {0.7, 0.15, 0.5, 1.1}, {0.9, 0.05, 0.2, 0.6}};

// Holds copies, not views, because Evaluate tears the tree down before it returns.
struct Outcome {
  std::array<VectorXd, 3> dx;
  VectorXd multipliers;
  int status = 0;
  // Tell apart which factorization gave up when the status is 59; the redundant-row test expects
  // one of them set and the other clear.
  bool directFailed = false, massFailed = false;
};

class Direct : public StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    OwnRunData().State.Alpha = 0.02;
    OwnRunData().State.Alpha2 = 3e-4;
    // Cleared for each setup so that an Outcome reports the failure of its own evaluation and not
    // that of an earlier one.
    OwnRunData().Values.DirectMethodFailed = false;
  }
  // one evaluation of subsystem 1 (a chain) with the given rows, by either method
  Outcome Evaluate(const std::vector<Link>& chain, const MatrixXd& G, const MatrixXd& gamma, int levels, bool direct,
                   const MatrixXd* J = nullptr) {
    const int n = static_cast<int>(chain.size());
    Add(chain);
    // With an empty G no cut is added and gamma is not used. The empty second matrix means the
    // rows act on subsystem 1 alone.
    if (G.rows() > 0) AddCut(1, 1, 1, G, MatrixXd(), gamma);
    Open();
    TSimSubsystem& s = Sub(1);
    // The seed is fixed here and not taken from the caller's generator: two calls with the same
    // chain get identical positions, velocities and corrections, which the comparison of the
    // methods needs.
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    VectorXd q(n), v(n);
    for (int i = 0; i < n; ++i) q(i) = u(rng), v(i) = u(rng);
    SetState(1, q, v);
    for (auto& f : s.IntegrSet.f_corr)
      for (double& x : f) x = u(rng);
    // An increment that still equals the sentinel afterwards was not written, which is how the
    // skipped levels are checked below.
    for (auto& d : s.IntegrSet.dx) std::fill(d.begin(), d.end(), kSentinel);
    if (J) {
      MainObject().UseExactJM = true;
      s.fsSimmetricMassMatrix = false;
      RunOfThread().Settings.Integration.Jacobian = true;
      // Adds the full square of J, both triangles, on top of what the matrix already holds. The
      // pointer is captured, so J has to live until main is reset at the end of Evaluate.
      main.AddToJacobian = [J, n](TTreeInfo& t) {
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) t.GMassMatrix[static_cast<size_t>(i)][static_cast<size_t>(j)] += (*J)(i, j);
      };
    }
    run.ConstraintLevels = levels;
    run.ComputeCutReactions = true;
    run.ComputeCouplingTerms = [](TTreeInfo& t, TRowMatrix* E) { ComputeCouplingTerms(OwnRunData(), t, E, true); };
    if (direct) ComputeRightHandSideDirect(OwnRunData(), *trees[0], 0.05, main, run);
    else ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
    Outcome o;
    o.status = OwnRunData().State.SimStatus;
    o.directFailed = OwnRunData().Values.DirectMethodFailed;
    o.massFailed = OwnRunData().Step.MassMatrixFailed;
    for (int L = 0; L < 3; ++L)
      o.dx[static_cast<size_t>(L)] = Eigen::Map<const VectorXd>(s.IntegrSet.dx[static_cast<size_t>(L)].data(), n);
    o.multipliers = Eigen::Map<const VectorXd>(run.Multipliers.data(), static_cast<int>(run.Multipliers.size()));
    // the KKT oracle from the mass matrix and b the evaluation left
    if (o.status == 0 && G.rows() > 0) {
      // Skipped after a failure, where redundant rows would make the dense matrix singular as
      // well.
      const int nc = static_cast<int>(G.rows());
      MatrixXd M(n, n);
      // Reads the lower triangle only and mirrors it. M stays the pure mass matrix even when J is
      // given.
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) M(i - 1, j - 1) = M(j - 1, i - 1) = s.Mass(i, j);
      const VectorXd Q = -Eigen::Map<const VectorXd>(s.ssBVect[1].data(), n);
      MatrixXd K = MatrixXd::Zero(n + nc, n + nc);
      // J belongs to the step matrix on the left-hand side only; the corrections on the right are
      // multiplied by M without J.
      K.topLeftCorner(n, n) = J ? MatrixXd(M + *J) : M;
      K.topRightCorner(n, nc) = G.transpose();
      K.bottomLeftCorner(nc, n) = G;
      // The forces enter level 1 with Alpha2, level 2 with Alpha and level 3 unscaled, here 3e-4,
      // 0.02 and 1 as long as the evaluation leaves SetUp's values in place.
      const double factor[3] = {OwnRunData().State.Alpha2, OwnRunData().State.Alpha, 1.0};
      const bool rk = OwnRunData().State.IntegrationMethod == 2;
      for (int L = 1; L <= 3; ++L) {
        const VectorXd& dx = o.dx[static_cast<size_t>(L - 1)];
        // Runge-Kutta solves level 3 alone, whatever levels says; the other methods solve levels 1
        // up to levels. With levels = 2, level 3 must keep its sentinel; with Runge-Kutta, levels
        // 1 and 2 must.
        if (rk ? L != 3 : L > levels) {
          EXPECT_EQ(VectorXd::Constant(n, kSentinel), dx) << L;
          continue;
        }
        VectorXd rhs(n + nc);
        rhs.head(n) = factor[L - 1] * Q;
        if (!rk) rhs.head(n) += M * Eigen::Map<const VectorXd>(s.IntegrSet.f_corr[static_cast<size_t>(L - 1)].data(), n);
        // The lower rows of the system state G dx = -gamma for this level.
        rhs.tail(nc) = -gamma.col(L - 1);
        const VectorXd sol = K.fullPivLu().solve(rhs);
        EXPECT_LT((dx - sol.head(n)).norm(), 1e-9 * (1 + sol.norm())) << "level " << L << "\n" << dx << "\n" << sol.head(n);
        // the multipliers of the top level in the null-space method's sign
        if (L == (rk ? 3 : levels)) {
          // The dense solve has M dx + G^T mu = rhs while the method has the multipliers on the
          // other side, so the two vectors cancel in the sum. The size is tested again below
          // because the expectation does not stop the function and Eigen needs equal lengths.
          EXPECT_EQ(nc, o.multipliers.size());
          if (o.multipliers.size() == nc) {
            EXPECT_LT((o.multipliers + sol.tail(nc)).norm(), 1e-8 * (1 + sol.norm()));
          }
        }
      }
    }
    // This switch sits on the main object and not on the run, so it is put back by hand. Resetting
    // main also drops the hook that points to the caller's J.
    MainObject().UseExactJM = false;
    TearDown();
    SetUp();
    run = {};
    main = {};
    return o;
  }
  TStepObject main;
  TRightHandSideRun run;
};

// Entries are drawn while the result is built, so the order of calls decides which numbers a
// matrix gets.
MatrixXd Random(int r, int c, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  return MatrixXd::NullaryExpr(r, c, [&] { return u(rng); });
}

TEST_F(Direct, EqualsTheKktSolveAndTheNullSpaceMethod) {
  struct Case {
    const char* what;
    int rows, levels, method;
  };
  // In the last case four rows bind four coordinates: the increments follow from G and gamma
  // alone, and the null-space method has no reduced system left to solve.
  const Case cases[] = {{"one row, three levels", 1, 3, 5},   {"two rows, three levels", 2, 3, 5},
                        {"three rows, two levels", 3, 2, 5},  {"two rows, one level", 2, 1, 5},
                        {"BDF, two rows", 2, 2, 0},           {"Runge-Kutta, two rows", 2, 3, 2},
                        {"all coordinates bound", 4, 3, 5}};
  std::mt19937 rng(42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MatrixXd G = Random(c.rows, 4, rng), gamma = Random(c.rows, 3, rng);
    OwnRunData().State.IntegrationMethod = c.method;
    const Outcome direct = Evaluate(kChain, G, gamma, c.levels, true);
    // Set again because Evaluate has rebuilt the fixture since the first call.
    OwnRunData().State.IntegrationMethod = c.method;
    const Outcome nullSpace = Evaluate(kChain, G, gamma, c.levels, false);
    ASSERT_EQ(0, direct.status);
    ASSERT_EQ(0, nullSpace.status);
    // Levels that neither method solves compare equal through their sentinels, so the loop needs
    // no case for them.
    for (size_t L = 0; L < 3; ++L)
      EXPECT_LT((direct.dx[L] - nullSpace.dx[L]).norm(), 1e-9 * (1 + nullSpace.dx[L].norm())) << L;
    ASSERT_EQ(nullSpace.multipliers.size(), direct.multipliers.size());
    EXPECT_LT((direct.multipliers - nullSpace.multipliers).norm(), 1e-8 * (1 + nullSpace.multipliers.norm()));
  }
}

// a force Jacobian that is not symmetric: the LU path of the step matrix and of the Schur complement
TEST_F(Direct, UnsymmetricStepMatrixEqualsTheKktSolve) {
  std::mt19937 rng(43);
  const MatrixXd J = 0.3 * Random(4, 4, rng);
  for (int rows : {1, 2, 3}) {
    SCOPED_TRACE(rows);
    const MatrixXd G = Random(rows, 4, rng), gamma = Random(rows, 3, rng);
    const Outcome direct = Evaluate(kChain, G, gamma, 3, true, &J);
    const Outcome nullSpace = Evaluate(kChain, G, gamma, 3, false, &J);
    ASSERT_EQ(0, direct.status);
    ASSERT_EQ(0, nullSpace.status);
    // The increments need no comparison here: Evaluate has already held both methods against the
    // dense solve with the same J.
    EXPECT_LT((direct.multipliers - nullSpace.multipliers).norm(), 1e-8 * (1 + nullSpace.multipliers.norm()));
  }
}

// the reactions handed on, scaled back to forces by the level
TEST_F(Direct, ReactionsAreHandedOnAsForces) {
  std::mt19937 rng(44);
  const MatrixXd G = Random(2, 4, rng), gamma = Random(2, 3, rng);
  for (int levels : {1, 2, 3}) {
    Add(kChain);
    AddCut(1, 1, 1, G, MatrixXd(), gamma);
    Open();
    SetState(1, VectorXd::Constant(4, 0.2), VectorXd::Constant(4, -0.1));
    run.ConstraintLevels = levels;
    run.ComputeCutReactions = true;
    std::vector<double> forces;
    run.DistributeCutReactions = [&](TTreeInfo&, const std::vector<double>& f) { forces = f; };
    ComputeRightHandSideDirect(OwnRunData(), *trees[0], 0.05, main, run);
    ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
    ASSERT_EQ(2u, forces.size());
    // The top level's equation carries this factor on its forces, so its multipliers carry it too.
    // With levels = 2 a multiplier of 0.02 stands for a force of 1.
    const double scale = levels == 1 ? OwnRunData().State.Alpha2 : levels == 2 ? OwnRunData().State.Alpha : 1.0;
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(run.Multipliers[i] / scale, forces[i], 1e-9 * (1 + std::abs(forces[i])));
    // without reactions asked for, nothing is handed on
    forces.clear();
    run.ComputeCutReactions = false;
    ComputeRightHandSideDirect(OwnRunData(), *trees[0], 0.05, main, run);
    EXPECT_TRUE(forces.empty());
    TearDown();
    SetUp();
    run = {};
  }
}

TEST_F(Direct, RedundantRowsGiveStatus59) {
  struct Case {
    const char* what;
    int kind;  // 0 a duplicate, 1 a combination, 2 a zero row
    bool unsymmetric;
    bool directFailed;  // else the Schur complement's factor failed
  };
  // A zero row is reported by the direct method's flag even with a symmetric matrix, whereas a
  // dependent but nonzero row there shows up in the factor of the Schur complement. With an
  // unsymmetric matrix both kinds set the direct flag.
  const Case cases[] = {{"a duplicate", 0, false, false},
                        {"a combination", 1, false, false},
                        {"a zero row", 2, false, true},
                        {"a duplicate, unsymmetric", 0, true, true},
                        {"a zero row, unsymmetric", 2, true, true}};
  std::mt19937 rng(45);
  const MatrixXd J = 0.3 * Random(4, 4, rng);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatrixXd G = Random(3, 4, rng);
    if (c.kind == 0) G.row(2) = G.row(0);
    if (c.kind == 1) G.row(2) = 0.5 * G.row(0) - 2.0 * G.row(1);
    if (c.kind == 2) G.row(1).setZero();
    const Outcome o = Evaluate(kChain, G, Random(3, 3, rng), 3, true, c.unsymmetric ? &J : nullptr);
    EXPECT_EQ(59, o.status);
    EXPECT_EQ(c.directFailed, o.directFailed);
    EXPECT_EQ(!c.directFailed, o.massFailed);
  }
}

// a tree without constraint rows is the null-space method's, to the bit
TEST_F(Direct, TreeWithoutRowsIsTheNullSpaceMethods) {
  for (bool implicit : {false, true}) {
    RunOfThread().Settings.Integration.Jacobian = implicit;
    const Outcome direct = Evaluate({kChain[0], kChain[1]}, MatrixXd(), MatrixXd(), 3, true);
    RunOfThread().Settings.Integration.Jacobian = implicit;
    const Outcome nullSpace = Evaluate({kChain[0], kChain[1]}, MatrixXd(), MatrixXd(), 3, false);
    ASSERT_EQ(0, direct.status);
    // Exact equality is fair because the seed in Evaluate gives both runs the same input bits; any
    // difference means another path of computation was taken.
    for (size_t L = 0; L < 3; ++L) EXPECT_EQ(nullSpace.dx[L], direct.dx[L]) << L;
  }
}

// a run's right-hand side is its equations unless a test sets its own; the
// direct method is chosen for a tree whose NullSpaceMeth is off
TEST(DirectChoice, ATreeWithoutTheNullSpaceMethodTakesTheDirectOne) {
  const auto data = std::make_unique<TRunData>();
  EXPECT_FALSE(static_cast<bool>(data->RightHandSide));
  TTreeInfo tree;
  // The tree is otherwise default-constructed and has no rows, so the choice seen here follows the
  // flag and not the presence of constraints.
  tree.NullSpaceMeth = false;
  EXPECT_EQ(RightHandSideMethod(*data, tree), TRightHandSideMethod::Direct);
  tree.NullSpaceMeth = true;
  EXPECT_EQ(RightHandSideMethod(*data, tree), TRightHandSideMethod::NullSpace);
}

}  // namespace
}  // namespace qw::testing_step
