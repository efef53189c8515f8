// The null-space right-hand side against independent oracles: the closed
// form of the double pendulum for a tree without constraints, and a dense
// KKT solve [M G^T; G 0] with Eigen for cut constraints, its multipliers
// included; the failure statuses on singular and non-finite systems.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "integration/rhs_nullspace.h"
#include "linear/step_values.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "tests/linear/step_fixture.h"

namespace qw::testing_step {
namespace QW_UNIT {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Evaluates the null-space right-hand side on small chains and compares increments and multipliers
// with solutions computed independently. Each test adds subsystems and cuts, opens the tree, sets
// the state, usually fills corrections and sentinels through Prepare, installs its hooks in run
// and main, and then evaluates. The oracle reads the mass matrix and forces the evaluation left
// behind but takes the constraint rows from the test's own G, since the elimination hook
// overwrites those in the tree. Loops over cases rebuild the fixture and reset run after every
// pass, so counters, hooks and settings do not carry over.
constexpr double kSentinel = 12345.0;

// Copies the first n entries, so the result stays valid when the source vector changes or is
// freed.
VectorXd Vec(const TSimVector& v, int n) {
  VectorXd r(n);
  for (int i = 0; i < n; ++i) r(i) = v[static_cast<size_t>(i)];
  return r;
}

// the coupling elimination as the tests do it: the listed coordinates of each
// block are dependent, D = G_dep^-1 G, gamma = G_dep^-1 gamma, E = G_dep^-1 E
struct Elimination {
  // Entry p of a block is the coordinate that row p is solved for, so a list needs as many entries
  // as the block has rows. The order counts but need not ascend.
  std::vector<std::vector<int>> dependent;  // per block, 1-based coordinates of subsystem 1
  void operator()(TTreeInfo& tree, TRowMatrix* E) const {
    // Position of the block's first row in E, which has the rows of the blocks one after another.
    int offset = 0;
    for (size_t b = 0; b < tree.Blocks.size(); ++b) {
      TConstraintBlock& block = tree.Blocks[b];
      // Takes the rows of the block's first subsystem only, so this hook fits cuts within one
      // subsystem; the test across two subsystems brings its own.
      auto& rows = *block.GMatr[0];
      const int nc = block.Info.ncons, n = static_cast<int>(rows[0]->size());
      MatrixXd G(nc, n);
      for (int p = 0; p < nc; ++p)
        for (int j = 0; j < n; ++j) G(p, j) = (*rows[static_cast<size_t>(p)])[static_cast<size_t>(j)];
      MatrixXd Gd(nc, nc);
      for (int p = 0; p < nc; ++p) Gd.col(p) = G.col(dependent[b][static_cast<size_t>(p)] - 1);
      // The chosen columns must be linearly independent, otherwise there is no inverse.
      const MatrixXd inv = Gd.inverse();
      // D has the unit matrix in the dependent columns, so each row gives its dependent coordinate
      // directly. With G = [2 4], gamma = 8 and coordinate 2 dependent, D = [0.5 1] and gamma
      // becomes 2: x2 = -2 - 0.5 x1.
      const MatrixXd D = inv * G;
      for (int p = 0; p < nc; ++p) {
        for (int j = 0; j < n; ++j) (*rows[static_cast<size_t>(p)])[static_cast<size_t>(j)] = D(p, j);
        // Tells the evaluation which coordinate row p now stands for, as subsystem and 1-based
        // coordinate; it has to match the column order used for Gd.
        block.Info.index[static_cast<size_t>(p)] = {1, dependent[b][static_cast<size_t>(p)]};
      }
      for (auto& c : block.CVect) {
        if (c.empty()) continue;
        // The product is finished in g before c is overwritten, since c is also its input.
        const VectorXd g = inv * Eigen::Map<VectorXd>(c.data(), nc);
        for (int p = 0; p < nc; ++p) c[static_cast<size_t>(p)] = g(p);
      }
      // E may be null; it is then left out, and rows and gamma are transformed all the same.
      if (E) {
        MatrixXd e(nc, nc);
        for (int i = 0; i < nc; ++i)
          for (int j = 0; j < nc; ++j) e(i, j) = (*E)[static_cast<size_t>(offset + i)][static_cast<size_t>(offset + j)];
        // Multiplies what E held instead of replacing it. Eigen evaluates a matrix product into a
        // temporary first, so e may stand on both sides.
        e = inv * e;
        for (int i = 0; i < nc; ++i)
          for (int j = 0; j < nc; ++j) (*E)[static_cast<size_t>(offset + i)][static_cast<size_t>(offset + j)] = e(i, j);
      }
      offset += nc;
    }
  }
};

class NullSpace : public StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    // Differ from the step size 0.05 passed to most evaluations and from its square, so a result
    // scaled with the wrong one of them fails the comparison.
    OwnRunData().State.Alpha = 0.02;
    OwnRunData().State.Alpha2 = 3e-4;
  }
  // random corrections and sentinel increments
  void Prepare(TSimSubsystem& s, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (auto& f : s.IntegrSet.f_corr)
      for (double& x : f) x = u(rng);
    // Makes an unwritten level visible: its increments must still equal the sentinel exactly.
    for (auto& d : s.IntegrSet.dx) std::fill(d.begin(), d.end(), kSentinel);
  }
  TStepObject main;
  TRightHandSideRun run;
};

const Link kUpper{2.0, 0.3, 0.5, 1.2}, kLower{1.5, 0.2, 0.7, 1.0};

TEST_F(NullSpace, UnconstrainedTreeGivesTheInverseMassMatrixTimesTheForces) {
  struct Case {
    const char* what;
    int method, levels;
    bool implicit;
  };
  // The flag selects between the explicit path and the one through the step matrix. They treat
  // level 3 differently: the explicit one leaves f3 out, the implicit one adds it.
  const Case cases[] = {{"Park, three levels", 5, 3, false}, {"Park, two levels", 5, 2, false},
                        {"Park, one level", 5, 1, false},    {"Runge-Kutta", 2, 3, false},
                        {"step matrix, three levels", 5, 3, true}, {"step matrix, one level", 5, 1, true}};
  std::mt19937 rng(21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Add({kUpper, kLower});
    Open();
    ASSERT_EQ(1u, trees.size());
    TSimSubsystem& s = Sub(1);
    ASSERT_EQ(2, s.fSizeCount);
    const double q1 = 0.4, q2 = -1.1, v1 = 0.8, v2 = -1.7, H = 0.05;
    SetState(1, Eigen::Vector2d(q1, q2), Eigen::Vector2d(v1, v2));
    Prepare(s, rng);
    // Taken before the evaluation, so the expected values do not depend on what it does with these
    // vectors.
    const VectorXd f1 = Vec(s.IntegrSet.f_corr[0], 2), f2 = Vec(s.IntegrSet.f_corr[1], 2),
                   f3 = Vec(s.IntegrSet.f_corr[2], 2);
    OwnRunData().State.IntegrationMethod = c.method;
    RunOfThread().Settings.Integration.Jacobian = c.implicit;
    run.ConstraintLevels = c.levels;
    ComputeRightHandSide(OwnRunData(), *trees[0], H, main, run);
    ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
    Eigen::Matrix2d M;
    Eigen::Vector2d Q;
    // M and Q come from the closed form and not from the tree, so this test also covers the
    // assembly of the mass matrix and the forces.
    DoublePendulum(kUpper, kLower, q1, q2, v1, v2, M, Q);
    const VectorXd a = M.ldlt().solve(Q);
    const VectorXd dx1 = Vec(s.IntegrSet.dx[0], 2), dx2 = Vec(s.IntegrSet.dx[1], 2), dx3 = Vec(s.IntegrSet.dx[2], 2);
    const VectorXd sentinel = VectorXd::Constant(2, kSentinel);
    if (c.method == 2) {
      // Runge-Kutta needs the plain acceleration: no correction is added, and levels 1 and 2 stay
      // untouched although levels is 3.
      EXPECT_LT((dx3 - a).norm(), 1e-10);
      EXPECT_EQ(sentinel, dx1);
      EXPECT_EQ(sentinel, dx2);
    } else if (!c.implicit) {
      // the explicit path: dx[2] with the argument H
      EXPECT_LT((dx1 - (f1 + OwnRunData().State.Alpha2 * a)).norm(), 1e-10);
      if (c.levels >= 2) {
        // Scaled with the argument 0.05 here, whereas level 1 above takes Alpha2 from the state
        // and the implicit path below takes Alpha = 0.02.
        EXPECT_LT((dx2 - (f2 + H * a)).norm(), 1e-10);
      }
      if (c.levels < 2) {
        EXPECT_EQ(sentinel, dx2);
      }
      if (c.levels == 3) {
        EXPECT_LT((dx3 - a).norm(), 1e-10);
      }
      if (c.levels < 3) {
        EXPECT_EQ(sentinel, dx3);
      }
    } else {
      // the step matrix without force Jacobians is the mass matrix
      EXPECT_LT((dx1 - (f1 + OwnRunData().State.Alpha2 * a)).norm(), 1e-10);
      if (c.levels >= 2) {
        EXPECT_LT((dx2 - (f2 + OwnRunData().State.Alpha * a)).norm(), 1e-10);
      }
      if (c.levels == 3) {
        EXPECT_LT((dx3 - (f3 + a)).norm(), 1e-10);
      }
      if (c.levels < 3) {
        EXPECT_EQ(sentinel, dx3);
      }
    }
    // One call, one count; run is reset after each case, or the count would add up over the cases.
    EXPECT_EQ(1, run.EvaluationCount);
    TearDown();
    SetUp();
    run = {};
  }
}

TEST_F(NullSpace, StepFactorsOfBdfAndAbm) {
  struct Case {
    int method, order;
    double alpha2;
  };
  // With H = 0.1 the square is 0.01: order 1 of method 0 takes half of it, 0.005, while order 2
  // and method 1 take all of it.
  for (const Case& c : {Case{0, 1, 0.5 * 0.01}, Case{0, 2, 0.01}, Case{1, 1, 0.01}}) {
    Add({kUpper, kLower});
    Open();
    SetState(1, Eigen::Vector2d(0.1, 0.2), Eigen::Vector2d(0.0, 0.0));
    OwnRunData().State.IntegrationMethod = c.method;
    run.BdfOrder = c.order;
    ComputeRightHandSide(OwnRunData(), *trees[0], 0.1, main, run);
    // SetUp stored 3e-4 and 0.02, so a match shows that the evaluation set both factors from H
    // itself. The comparison allows a few units in the last place, which 0.1 * 0.1 against 0.01
    // needs.
    EXPECT_DOUBLE_EQ(c.alpha2, OwnRunData().State.Alpha2) << c.method << " " << c.order;
    EXPECT_DOUBLE_EQ(0.1, OwnRunData().State.Alpha);
    TearDown();
    SetUp();
    run = {};
  }
}

// a chain of four links with cut-constraint rows G and values gamma per level
struct ConstrainedCase {
  const char* what;
  // 1-based coordinates, one per constraint row; the number of rows is taken from the length of
  // this list.
  std::vector<int> dependent;
};

TEST_F(NullSpace, ConstrainedChainEqualsTheKktSolve) {
  const std::vector<Link> chain = {{1.0, 0.2, 0.4, 0.9}, {1.3, 0.1, 0.3, 0.8}, {0.7, 0.15, 0.5, 1.1}, {0.9, 0.05, 0.2, 0.6}};
  // one row: the direct reduced assembly; three rows: the factored one
  const ConstrainedCase cases[] = {{"one row", {4}}, {"two rows", {2, 4}}, {"three rows", {1, 3, 4}}};
  std::mt19937 rng(22);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // The generator runs on through both loops, so every combination gets its own rows, gamma and
  // state.
  for (const ConstrainedCase& c : cases)
    for (int levels : {3, 2, 1}) {
      SCOPED_TRACE(std::string(c.what) + " levels " + std::to_string(levels));
      const int nc = static_cast<int>(c.dependent.size()), n = 4;
      MatrixXd G(nc, n), gamma(nc, 3);
      for (int i = 0; i < nc; ++i) {
        for (int j = 0; j < n; ++j) G(i, j) = u(rng);
        for (int L = 0; L < 3; ++L) gamma(i, L) = u(rng);
      }
      Add(chain);
      AddCut(1, 1, 1, G, MatrixXd(), gamma);
      Open();
      TSimSubsystem& s = Sub(1);
      ASSERT_EQ(n, s.fSizeCount);
      VectorXd q(n), v(n);
      for (int i = 0; i < n; ++i) q(i) = u(rng), v(i) = u(rng);
      SetState(1, q, v);
      Prepare(s, rng);
      run.ConstraintLevels = levels;
      run.ComputeCutReactions = true;
      // One inner list for the one block that AddCut makes.
      run.ComputeCouplingTerms = Elimination{{c.dependent}};
      // a factor kept from earlier steps never stands in for the step matrix here
      main.KeepDecomposition = true;
      main.KeepDecompositionCount = 100;
      std::vector<double> forces;
      // Captures the local vector by reference; run is reset before the vector goes out of scope.
      run.DistributeCutReactions = [&](TTreeInfo&, const std::vector<double>& f) { forces = f; };
      ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
      ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
      // the oracle: M and b = -Q as the evaluation left them, the KKT system per level
      MatrixXd M(n, n);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) M(i - 1, j - 1) = M(j - 1, i - 1) = s.Mass(i, j);
      // The evaluation stores the forces with the opposite sign.
      const VectorXd Q = -Vec(s.ssBVect[1], n);
      MatrixXd K = MatrixXd::Zero(n + nc, n + nc);
      K.topLeftCorner(n, n) = M;
      K.topRightCorner(n, nc) = G.transpose();
      // The untransformed G. The rows in the tree now hold G_dep^-1 G, which would give the same
      // increments but other multipliers.
      K.bottomLeftCorner(nc, n) = G;
      // Read after the evaluation, since for some methods it sets these factors itself.
      const double factor[3] = {OwnRunData().State.Alpha2, OwnRunData().State.Alpha, 1.0};
      VectorXd mu;
      for (int L = 1; L <= 3; ++L) {
        const VectorXd dx = Vec(s.IntegrSet.dx[static_cast<size_t>(L - 1)], n);
        // Levels above the requested number must be left alone, not set to zero.
        if (L > levels) {
          EXPECT_EQ(VectorXd::Constant(n, kSentinel), dx) << L;
          continue;
        }
        VectorXd rhs(n + nc);
        // The corrections are increments already, so they enter as M f; without constraints the
        // solution would be f plus the scaled acceleration.
        rhs.head(n) = factor[L - 1] * Q + M * Vec(s.IntegrSet.f_corr[static_cast<size_t>(L - 1)], n);
        rhs.tail(nc) = -gamma.col(L - 1);
        const VectorXd sol = K.fullPivLu().solve(rhs);
        EXPECT_LT((dx - sol.head(n)).norm(), 1e-9 * (1 + sol.norm())) << L << "\n" << dx << "\n" << sol.head(n);
        // Overwritten at each solved level, so after the loop it belongs to the top one, the level
        // whose multipliers the run reports.
        mu = sol.tail(nc);
      }
      // the multipliers at the top level: M dx = B + G^T lambda, so lambda = -mu
      ASSERT_EQ(static_cast<size_t>(nc), run.Multipliers.size());
      EXPECT_LT((Eigen::Map<const VectorXd>(run.Multipliers.data(), nc) + mu).norm(), 1e-8 * (1 + mu.norm()));
      // handed on as forces
      ASSERT_EQ(static_cast<size_t>(nc), forces.size());
      // Undoes the factor of the top level: with one level the multipliers are 3e-4 times the
      // forces, with three they are the forces.
      const double scale = levels == 1 ? OwnRunData().State.Alpha2 : levels == 2 ? OwnRunData().State.Alpha : 1.0;
      for (int i = 0; i < nc; ++i) EXPECT_NEAR(run.Multipliers[static_cast<size_t>(i)] / scale, forces[static_cast<size_t>(i)], 1e-9);
      // the independent coordinates in order
      ASSERT_EQ(static_cast<size_t>(n - nc), run.IndependentCoordinates.size());
      TearDown();
      SetUp();
      run = {};
      main = {};
    }
}

// with a force Jacobian that is not symmetric the reduced system is T^T A T,
// solved by the profile LU; the KKT oracle takes the same step matrix A
TEST_F(NullSpace, NonSymmetricStepMatrixEqualsTheKktSolve) {
  const std::vector<Link> chain = {{1.0, 0.2, 0.4, 0.9}, {1.3, 0.1, 0.3, 0.8}, {0.7, 0.15, 0.5, 1.1}};
  std::mt19937 rng(25);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = 3;
  MatrixXd J(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) J(i, j) = 0.3 * u(rng);
  // The second list is out of order on purpose of coverage: row 1 is solved for coordinate 3 and
  // row 2 for coordinate 1, so the evaluation cannot rely on ascending dependent coordinates.
  for (const std::vector<int>& dependent : {std::vector<int>{2}, std::vector<int>{3, 1}}) {
    const int nc = static_cast<int>(dependent.size());
    MatrixXd G(nc, n), gamma(nc, 3);
    for (int i = 0; i < nc; ++i) {
      for (int j = 0; j < n; ++j) G(i, j) = u(rng);
      for (int L = 0; L < 3; ++L) gamma(i, L) = u(rng);
    }
    Add(chain);
    AddCut(1, 1, 1, G, MatrixXd(), gamma);
    Open();
    TSimSubsystem& s = Sub(1);
    // the force pass makes the step matrix unsymmetric only with the exact force Jacobian
    MainObject().UseExactJM = true;
    s.fsSimmetricMassMatrix = false;
    SetState(1, Eigen::Vector3d(0.3, -0.5, 0.9), Eigen::Vector3d(0.2, 0.1, -0.4));
    Prepare(s, rng);
    RunOfThread().Settings.Integration.Jacobian = true;
    // Called during the evaluation to add the force Jacobian to the step matrix. It refers to J
    // and n of this test, which outlive the call.
    main.AddToJacobian = [&](TTreeInfo& t) {
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) t.GMassMatrix[static_cast<size_t>(i)][static_cast<size_t>(j)] += J(i, j);
    };
    run.ComputeCutReactions = true;
    run.ComputeCouplingTerms = Elimination{{dependent}};
    ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
    ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
    MatrixXd M(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) M(i - 1, j - 1) = M(j - 1, i - 1) = s.Mass(i, j);
    const VectorXd Q = -Vec(s.ssBVect[1], n);
    MatrixXd K = MatrixXd::Zero(n + nc, n + nc);
    // J stands on the left only. The right-hand side below multiplies the corrections by M alone,
    // so mixing the two up would show at every level.
    K.topLeftCorner(n, n) = M + J;
    K.topRightCorner(n, nc) = G.transpose();
    K.bottomLeftCorner(nc, n) = G;
    const double factor[3] = {OwnRunData().State.Alpha2, OwnRunData().State.Alpha, 1.0};
    VectorXd mu;
    for (int L = 1; L <= 3; ++L) {
      VectorXd rhs(n + nc);
      rhs.head(n) = factor[L - 1] * Q + M * Vec(s.IntegrSet.f_corr[static_cast<size_t>(L - 1)], n);
      rhs.tail(nc) = -gamma.col(L - 1);
      const VectorXd sol = K.fullPivLu().solve(rhs);
      EXPECT_LT((Vec(s.IntegrSet.dx[static_cast<size_t>(L - 1)], n) - sol.head(n)).norm(), 1e-9 * (1 + sol.norm())) << L;
      mu = sol.tail(nc);
    }
    ASSERT_EQ(static_cast<size_t>(nc), run.Multipliers.size());
    EXPECT_LT((Eigen::Map<const VectorXd>(run.Multipliers.data(), nc) + mu).norm(), 1e-8 * (1 + mu.norm()));
    // Belongs to the main object, which run = {} and main = {} do not touch, so it is switched off
    // explicitly.
    MainObject().UseExactJM = false;
    TearDown();
    SetUp();
    run = {};
    main = {};
  }
}

TEST_F(NullSpace, KeptFactorServesALimitedNumberOfEvaluations) {
  Add({kUpper, kLower});
  Open();
  TSimSubsystem& s = Sub(1);
  const double q1 = 0.2, q2 = 0.6, H = 0.05;
  SetState(1, Eigen::Vector2d(q1, q2), Eigen::Vector2d(0.0, 0.0));
  Eigen::Matrix2d M;
  Eigen::Vector2d Q;
  DoublePendulum(kUpper, kLower, q1, q2, 0.0, 0.0, M, Q);
  const VectorXd a = M.ldlt().solve(Q);
  RunOfThread().Settings.Integration.Jacobian = true;
  main.CanKeepDecomposition = true;
  main.KeepDecompositionCount = 3;
  int assembled = 0;
  // Adds nothing to the matrix and only counts assemblies, so the step matrix stays the mass
  // matrix and f3 + a remains the exact answer.
  main.AddToJacobian = [&](TTreeInfo&) { ++assembled; };
  std::mt19937 rng(26);
  // New assemblies are expected at evaluations 1, 3 and 6: the first factor serves two
  // evaluations, the next one the full three.
  const std::vector<int> expectAssembled = {1, 1, 2, 2, 2, 3};
  for (int k = 0; k < 6; ++k) {
    // Fresh corrections change the right-hand side on every pass while the matrix stays the same.
    // A kept factor must still be applied to the new values, and the renewed sentinels keep an old
    // solution from passing.
    Prepare(s, rng);
    const VectorXd f3 = Vec(s.IntegrSet.f_corr[2], 2);
    ComputeRightHandSide(OwnRunData(), *trees[0], H, main, run);
    ASSERT_EQ(0, OwnRunData().State.SimStatus);
    // the same state: the kept factor gives the same solution
    EXPECT_LT((Vec(s.IntegrSet.dx[2], 2) - (f3 + a)).norm(), 1e-10) << k;
    EXPECT_EQ(expectAssembled[static_cast<size_t>(k)], assembled) << k;
  }
}

// a cut constraint across two subsystems of one tree: rows against the
// coordinates of both, dependent coordinates in each; the oracle is the KKT
// solve of the tree's block-diagonal mass matrix
TEST_F(NullSpace, CutAcrossTwoSubsystemsEqualsTheKktSolve) {
  std::mt19937 rng(27);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Add({kUpper, kLower});
  Add({{1.0, 0.2, 0.4, 0.9}, {1.3, 0.1, 0.3, 0.8}, {0.7, 0.15, 0.5, 1.1}});
  const int nc = 2, n1 = 2, n2 = 3, n = 5;
  // Columns 1 and 2 belong to subsystem 1, columns 3 to 5 to subsystem 2; AddCut gets the two
  // parts separately.
  MatrixXd G(nc, n), gamma(nc, 3);
  for (int i = 0; i < nc; ++i) {
    for (int j = 0; j < n; ++j) G(i, j) = u(rng);
    for (int L = 0; L < 3; ++L) gamma(i, L) = u(rng);
  }
  AddCut(1, 1, 2, G.leftCols(n1), G.rightCols(n2), gamma);
  Open();
  ASSERT_EQ(1u, trees.size());
  ASSERT_EQ(n, trees[0]->GSize);
  VectorXd q(n), v(n);
  for (int i = 0; i < n; ++i) q(i) = u(rng), v(i) = u(rng);
  SetState(1, q.head(n1), v.head(n1));
  SetState(2, q.tail(n2), v.tail(n2));
  Prepare(Sub(1), rng);
  Prepare(Sub(2), rng);
  // dependent: coordinate 2 of subsystem 1 and coordinate 1 of subsystem 2 (global 2 and 3)
  const std::vector<IndRec> dependent = {{1, 2}, {2, 1}};
  // The same two coordinates counted through the whole tree: coordinate 1 of subsystem 2 follows
  // the two of subsystem 1 and so is number 3.
  const std::vector<int> global = {2, 3};
  run.ComputeCutReactions = true;
  run.ComputeCouplingTerms = [&](TTreeInfo& tree, TRowMatrix* E) {
    // A failed assertion in here leaves the hook only; the test itself goes on to its own checks.
    ASSERT_EQ(1u, tree.Blocks.size());
    TConstraintBlock& b = tree.Blocks[0];
    ASSERT_EQ(nc, b.Info.ncons);
    MatrixXd Gd(nc, nc);
    for (int p = 0; p < nc; ++p) Gd.col(p) = G.col(global[static_cast<size_t>(p)] - 1);
    // G_dep mixes a column of each subsystem, so its inverse combines rows over both sides and D
    // has to be written back to both.
    const MatrixXd inv = Gd.inverse(), D = inv * G;
    for (int l = 1; l <= 2; ++l) {
      // One set of rows per subsystem of the cut, each with the width of its own subsystem; shift
      // finds its columns in D.
      auto& rows = *b.GMatr[static_cast<size_t>(l - 1)];
      const int shift = l == 1 ? 0 : n1, size = l == 1 ? n1 : n2;
      for (int p = 0; p < nc; ++p)
        for (int j = 0; j < size; ++j) (*rows[static_cast<size_t>(p)])[static_cast<size_t>(j)] = D(p, shift + j);
    }
    for (int p = 0; p < nc; ++p) b.Info.index[static_cast<size_t>(p)] = dependent[static_cast<size_t>(p)];
    for (auto& c : b.CVect) {
      const VectorXd g = inv * Eigen::Map<VectorXd>(c.data(), nc);
      for (int p = 0; p < nc; ++p) c[static_cast<size_t>(p)] = g(p);
    }
    // Sets E to G_dep^-1 outright, where Elimination multiplies what it finds; the two agree when
    // E comes in as the unit matrix.
    for (int i = 0; i < nc; ++i)
      for (int j = 0; j < nc; ++j) (*E)[static_cast<size_t>(i)][static_cast<size_t>(j)] = inv(i, j);
  };
  ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
  ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
  MatrixXd M = MatrixXd::Zero(n, n);
  VectorXd Q(n);
  for (int k = 1; k <= 2; ++k) {
    TSimSubsystem& s = Sub(k);
    // Places each subsystem at its offset in the tree. The blocks between the subsystems stay zero
    // because only the cut couples them.
    const int shift = s.SizeShift, size = s.fSizeCount;
    for (int i = 1; i <= size; ++i) {
      for (int j = 1; j <= i; ++j) M(shift + i - 1, shift + j - 1) = M(shift + j - 1, shift + i - 1) = s.Mass(i, j);
      Q(shift + i - 1) = -s.ssBVect[1][static_cast<size_t>(i - 1)];
    }
  }
  MatrixXd K = MatrixXd::Zero(n + nc, n + nc);
  K.topLeftCorner(n, n) = M;
  K.topRightCorner(n, nc) = G.transpose();
  K.bottomLeftCorner(nc, n) = G;
  const double factor[3] = {OwnRunData().State.Alpha2, OwnRunData().State.Alpha, 1.0};
  VectorXd mu;
  for (int L = 1; L <= 3; ++L) {
    VectorXd f(n), dx(n);
    // Stacks the parts in the same order as the columns of G: subsystem 1 first, then subsystem 2.
    f << Vec(Sub(1).IntegrSet.f_corr[static_cast<size_t>(L - 1)], n1), Vec(Sub(2).IntegrSet.f_corr[static_cast<size_t>(L - 1)], n2);
    dx << Vec(Sub(1).IntegrSet.dx[static_cast<size_t>(L - 1)], n1), Vec(Sub(2).IntegrSet.dx[static_cast<size_t>(L - 1)], n2);
    VectorXd rhs(n + nc);
    rhs.head(n) = factor[L - 1] * Q + M * f;
    rhs.tail(nc) = -gamma.col(L - 1);
    const VectorXd sol = K.fullPivLu().solve(rhs);
    EXPECT_LT((dx - sol.head(n)).norm(), 1e-9 * (1 + sol.norm())) << L << "\n" << dx << "\n\n" << sol.head(n);
    mu = sol.tail(nc);
  }
  ASSERT_EQ(static_cast<size_t>(nc), run.Multipliers.size());
  EXPECT_LT((Eigen::Map<const VectorXd>(run.Multipliers.data(), nc) + mu).norm(), 1e-8 * (1 + mu.norm()));
  // the independent coordinates, subsystem by subsystem
  ASSERT_EQ(3u, run.IndependentCoordinates.size());
  // Coordinate 2 of subsystem 1 and coordinate 1 of subsystem 2 are dependent, so the list starts
  // with (1, 1) and goes on with (2, 2).
  EXPECT_EQ(1, run.IndependentCoordinates[0].Isubs);
  EXPECT_EQ(1, run.IndependentCoordinates[0].ivar);
  EXPECT_EQ(2, run.IndependentCoordinates[1].Isubs);
  EXPECT_EQ(2, run.IndependentCoordinates[1].ivar);
}

TEST_F(NullSpace, AllCoordinatesDependentComeFromGammaAlone) {
  MatrixXd G(2, 2), gamma(2, 3);
  // The determinant is 2.15, so both columns can be dependent together.
  G << 1.0, 0.5, -0.3, 2.0;
  // Filled row by row: a row per constraint, a column per level, so level 1 has gamma = (0.2,
  // 0.7).
  gamma << 0.2, -0.4, 1.5, 0.7, 0.1, -2.0;
  Add({kUpper, kLower});
  AddCut(1, 1, 1, G, MatrixXd(), gamma);
  Open();
  SetState(1, Eigen::Vector2d(0.3, 0.2), Eigen::Vector2d(0.1, -0.1));
  std::mt19937 rng(23);
  Prepare(Sub(1), rng);
  run.ComputeCouplingTerms = Elimination{{{1, 2}}};
  run.IndependentCoordinates = {{1, 1}};  // left by an earlier evaluation
  ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
  ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
  for (int L = 0; L < 3; ++L) {
    // Two rows fix both coordinates, so neither masses, forces nor corrections enter. Level 1
    // gives -(0.05, 0.76) / 2.15, about (-0.023, -0.353).
    const VectorXd expect = -G.inverse() * gamma.col(L);
    EXPECT_LT((Vec(Sub(1).IntegrSet.dx[static_cast<size_t>(L)], 2) - expect).norm(), 1e-12) << L;
  }
  // The entry put in beforehand must be gone: the list is rebuilt even when no coordinate is
  // independent.
  EXPECT_TRUE(run.IndependentCoordinates.empty());
}

TEST_F(NullSpace, FailuresGiveAStatus) {
  struct Case {
    const char* what;
    std::vector<Link> links;
    double q;
    // Whether a cut is added and whether the elimination hook is installed; a cut without the hook
    // is a failure of its own.
    bool constrained, hook;
    int status;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"massless chain", {{0, 0, 0, 1}, {0, 0, 0, 1}}, 0.1, false, true, 58},
      {"state not a number", {kUpper, kLower}, nan, false, true, 58},
      {"constrained massless chain", {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}, 0.1, true, true, 58},
      {"constrained, no elimination", {kUpper, kLower, kLower}, 0.1, true, false, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.links.size());
    Add(c.links);
    // One row of ones, so any coordinate can serve as the dependent one; the hook below picks the
    // last.
    if (c.constrained) AddCut(1, 1, 1, MatrixXd::Ones(1, n), MatrixXd(), MatrixXd::Ones(1, 3));
    Open();
    SetState(1, VectorXd::Constant(n, c.q), VectorXd::Zero(n));
    std::mt19937 rng(24);
    Prepare(Sub(1), rng);
    if (c.hook) run.ComputeCouplingTerms = Elimination{{{n}}};
    ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
    EXPECT_EQ(c.status, OwnRunData().State.SimStatus);
    EXPECT_TRUE(OwnRunData().Step.MassMatrixFailed);
    // After a failure the increments may hold the sentinel or a number but never NaN, even when
    // the state itself was NaN, so a failed evaluation does not spread it.
    for (const auto& d : Sub(1).IntegrSet.dx)
      for (int i = 0; i < n; ++i) EXPECT_FALSE(std::isnan(d[static_cast<size_t>(i)])) << i;
    // the constraint matrices are freed on the failure too
    EXPECT_TRUE(trees[0]->Blocks.empty());
    TearDown();
    SetUp();
    run = {};
  }
}

}  // namespace
}  // namespace qw::testing_step
