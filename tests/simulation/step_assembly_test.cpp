// Step assembly of a tree against oracles of its own: the mass matrix blocks
// against the Hessian of the kinetic energy by finite differences, the
// right-hand side against the double pendulum's closed form, the step
// right-hand sides against finite differences in the corrections; the
// profiles of coupled subsystems, kept factors and the user's stop request.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "linear/step_values.h"
#include "simulation/run/run_data.h"
#include "simulation/step_assembly.h"
#include "tests/linear/step_fixture.h"

namespace qw::testing_step {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Builds small pendulum chains, opens them as trees and compares what the assembly writes with
// separately computed values. A test sets positions and velocities, evaluates the equations of
// motion and only then assembles the matrix or forms the step right-hand sides, since each stage
// uses the results of the one before. Results stay in the tree, its subsystems and the run data,
// so a repeated evaluation has to set the state and clear the forces again. Profile entries and
// coordinate numbers count from 1, while the matrix and vector arrays are indexed from 0.
const Link kUpper{2.0, 0.3, 0.5, 1.2}, kLower{1.5, 0.2, 0.7, 1.0};
// The three links differ in every value, so exchanged bodies or coordinates change the matrix and
// are noticed.
const std::vector<Link> kTriple = {{1.0, 0.2, 0.4, 0.9}, {1.3, 0.1, 0.3, 0.8}, {0.7, 0.15, 0.5, 1.1}};

class StepAssembly : public StepFixture {
 protected:
  // a double pendulum and a triple chain in one tree, coupled by a cut constraint
  TTreeInfo& TwoSubsystems() {
    // The order of the calls gives the subsystem numbers: the pendulum is 1 and takes the first
    // two coordinates, the chain is 2 and takes the last three.
    Add({kUpper, kLower});
    Add(kTriple);
    AddCut(1, 1, 2, MatrixXd::Ones(1, 2), MatrixXd::Ones(1, 3), MatrixXd::Zero(1, 3));
    Open();
    EXPECT_EQ(1u, trees.size());
    TTreeInfo& t = *trees[0];
    EXPECT_EQ(5, t.GSize);
    // Coordinate k of the chain is global coordinate k + 2, so its first row has index 2 in the
    // tree's matrix.
    EXPECT_EQ(2, Sub(2).SizeShift);
    return t;
  }
  // Both vectors need five entries: the first two go to the pendulum and the last three to the
  // chain.
  void State(const VectorXd& q, const VectorXd& v) {
    SetState(1, q.head(2), v.head(2));
    SetState(2, q.tail(3), v.tail(3));
  }
  // The energies are asked for after an evaluation at the given velocities. The tree is left in
  // that state, so a caller that needs another one must set it again.
  double KineticEnergy(TTreeInfo& t, const VectorXd& q, const VectorXd& v) {
    State(q, v);
    t.ClearForceArray(OwnRunData());
    EvaluateEquationsOfMotion(OwnRunData(), t, main);
    return Sub(1).KineticEnergy() + Sub(2).KineticEnergy();
  }
  // Reads only the entries on and below the diagonal and mirrors them, so the result says nothing
  // about what the upper triangle holds.
  MatrixXd Lower(const TTreeInfo& t) {
    MatrixXd m = MatrixXd::Zero(t.GSize, t.GSize);
    for (int i = 0; i < t.GSize; ++i)
      for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = t.GMassMatrix[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return m;
  }
  // Holds the assembly's switches and hooks; a test changes only those it is about.
  TStepObject main;
};

TEST_F(StepAssembly, MassMatrixIsTheHessianOfTheKineticEnergy) {
  TTreeInfo& t = TwoSubsystems();
  VectorXd q(5), v(5);
  q << 0.4, -1.1, 0.3, 0.8, -0.6;
  v << 0.5, -0.2, 0.7, 0.1, -0.3;
  // the Hessian in the velocities by central differences (exact for a quadratic form)
  const double h = 0.1;
  MatrixXd hess(5, 5);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const VectorXd ei = VectorXd::Unit(5, i) * h, ej = VectorXd::Unit(5, j) * h;
      // For i = j the middle terms both become T(v), which still gives the second derivative. With
      // T = m v^2 / 2 the sum is 4 m h^2, and the division leaves m.
      hess(i, j) = (KineticEnergy(t, q, v + ei + ej) - KineticEnergy(t, q, v + ei - ej) - KineticEnergy(t, q, v - ei + ej) +
                    KineticEnergy(t, q, v - ei - ej)) /
                   (4 * h * h);
    }
  // The differences may have left the tree at shifted velocities, so state and forces are formed
  // anew before the assembly.
  State(q, v);
  t.ClearForceArray(OwnRunData());
  EvaluateEquationsOfMotion(OwnRunData(), t, main);
  ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
  AssembleJacobian(OwnRunData(), t, main);
  // The bound is looser than for the closed form below, because the division by 4 h^2 = 0.04
  // enlarges the rounding errors of the energies.
  EXPECT_LT((Lower(t) - hess).norm(), 1e-9) << Lower(t) << "\n\n" << hess;
  // each subsystem's profile at its offset
  EXPECT_EQ((std::vector<int32_t>{1, 1, 3, 3, 3}), t.GMassHor);
  // the right-hand side of the double pendulum: b = -Q
  Eigen::Matrix2d M;
  Eigen::Vector2d Q;
  DoublePendulum(kUpper, kLower, q(0), q(1), v(0), v(1), M, Q);
  EXPECT_LT((Eigen::Vector2d(Sub(1).ssBVect[1][0], Sub(1).ssBVect[1][1]) + Q).norm(), 1e-10);
  // The pendulum owns the first two rows, so its closed form must equal the upper left block, free
  // of any part of the chain.
  EXPECT_LT((Lower(t).topLeftCorner(2, 2) - M).norm(), 1e-12);
}

TEST_F(StepAssembly, StepRightHandSidesFollowTheAssembledMatrix) {
  Add({kUpper, kLower});
  Open();
  TTreeInfo& t = *trees[0];
  TSimSubsystem& s = Sub(1);
  const double q1 = -0.7, q2 = 0.9, v1 = 1.2, v2 = 0.4;
  Eigen::Matrix2d M;
  Eigen::Vector2d Q;
  DoublePendulum(kUpper, kLower, q1, q2, v1, v2, M, Q);
  OwnRunData().Step.StepFactorH = 0.05;
  // Deliberately not the square of the factor above, which would be 0.0025, so code that squares H
  // and does not use this value fails.
  OwnRunData().Step.StepFactorH2 = 0.002;
  // The weight of the forces in each right-hand side, in the order of the slots in GBVect.
  const double factor[3] = {OwnRunData().Step.StepFactorH2, OwnRunData().Step.StepFactorH, 1.0};
  // Runs the whole chain from state to right-hand sides for the correction f and returns one
  // column for each slot.
  auto form = [&](const Eigen::Vector2d& f) {
    SetState(1, Eigen::Vector2d(q1, q2), Eigen::Vector2d(v1, v2));
    // All correction vectors get the same f, so the columns differ only in the weight of Q.
    for (auto& c : s.IntegrSet.f_corr) c = {f(0), f(1)};
    t.ClearForceArray(OwnRunData());
    EvaluateEquationsOfMotion(OwnRunData(), t, main);
    AssembleJacobian(OwnRunData(), t, main);
    // A mark that shows which slots were written: a slot that FormStepRightHandSides leaves alone
    // still holds 77.
    for (auto& g : t.GBVect) std::fill(g.begin(), g.end(), 77.0);
    FormStepRightHandSides(OwnRunData(), t);
    MatrixXd b(2, 3);
    for (int k = 0; k < 3; ++k) b.col(k) << t.GBVect[static_cast<size_t>(k)][0], t.GBVect[static_cast<size_t>(k)][1];
    return b;
  };
  OwnRunData().Step.RightHandSideCount = 3;
  const Eigen::Vector2d f0(0.3, -0.8);
  const MatrixXd b0 = form(f0);
  // the residual is linear in the corrections with the assembled matrix as slope
  for (int j = 0; j < 2; ++j) {
    // The step need not be small: the residual is linear in the corrections, so the quotient is
    // the slope up to rounding.
    const double d = 0.25;
    const MatrixXd b1 = form(f0 + Eigen::Vector2d::Unit(j) * d);
    // The force term is the same in both and cancels, which leaves column j of the mass matrix for
    // each right-hand side.
    for (int k = 0; k < 3; ++k) EXPECT_LT(((b1.col(k) - b0.col(k)) / d - Lower(t).col(j)).norm(), 1e-10) << j << k;
  }
  // Slot 1, for example, must hold 0.05 Q + M f0 and slot 2 the full Q + M f0.
  for (int k = 0; k < 3; ++k) EXPECT_LT((b0.col(k) - (factor[k] * Q + M * f0)).norm(), 1e-10) << k;
  // one right-hand side: the others are left, slot 2 keeps b
  OwnRunData().Step.RightHandSideCount = 1;
  const MatrixXd b1 = form(f0);
  EXPECT_LT((b1.col(0) - (OwnRunData().Step.StepFactorH2 * Q + M * f0)).norm(), 1e-10);
  EXPECT_EQ(77.0, b1(0, 1));
  EXPECT_EQ(77.0, b1(1, 2));
  EXPECT_LT((Eigen::Vector2d(s.ssBVect[1][0], s.ssBVect[1][1]) + Q).norm(), 1e-10);
}

TEST_F(StepAssembly, KeptDecompositionLeavesTheMatrix) {
  TTreeInfo& t = TwoSubsystems();
  State(VectorXd::Constant(5, 0.2), VectorXd::Zero(5));
  EvaluateEquationsOfMotion(OwnRunData(), t, main);
  // A pattern such as 203 at [2][3] is not symmetric and resembles no mass matrix, so any write to
  // the matrix is noticed.
  for (size_t i = 0; i < t.GMassMatrix.size(); ++i)
    for (size_t j = 0; j < t.GMassMatrix.size(); ++j) t.GMassMatrix[i][j] = 100.0 * i + j;
  const auto before = t.GMassMatrix;
  const auto hor = t.GMassHor;
  // With this set, AssembleJacobian must leave both matrix and profile alone, or factors kept in
  // the matrix from an earlier step would be lost.
  main.KeepDecomposition = true;
  AssembleJacobian(OwnRunData(), t, main);
  EXPECT_EQ(before, t.GMassMatrix);
  EXPECT_EQ(hor, t.GMassHor);
}

TEST_F(StepAssembly, JacobianHooksAndTheNonSymmetricMatrix) {
  TTreeInfo& t = TwoSubsystems();
  State(VectorXd::Constant(5, 0.3), VectorXd::Constant(5, 0.1));
  EvaluateEquationsOfMotion(OwnRunData(), t, main);
  RunOfThread().Settings.Integration.Jacobian = true;
  int added = 0, exact = 0;
  // a force between the first coordinates of the two subsystems
  main.AddToJacobian = [&](TTreeInfo& tree) {
    ++added;
    // Row 3, column 1, counted from one: an entry outside both subsystems' own blocks.
    tree.GMassMatrix[2][0] += 0.5;
    // The upper entry is written only when the tree keeps full rows. It differs from 0.5, so a
    // value merely mirrored from below would be noticed.
    if (!tree.SimmetricMassMatrix(OwnRunData())) tree.GMassMatrix[0][2] += 0.25;
  };
  main.AddExactJM = [&](TRowMatrix&) { ++exact; };
  AssembleJacobian(OwnRunData(), t, main);
  EXPECT_EQ(1, added);
  // The new entry moves the start of row 3 from column 3 to column 1. The hook does not touch the
  // profile itself; rows 4 and 5 keep their start.
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 3, 3}), t.GMassHor);
  const MatrixXd symmetric = Lower(t);
  // the non-symmetric path: full rows, the upper part mirrored from the subsystems' lower triangles
  Sub(2).fsSimmetricMassMatrix = false;
  // One subsystem without symmetry is enough to switch the whole tree to full rows.
  AssembleJacobian(OwnRunData(), t, main);
  EXPECT_EQ(2, added);
  MatrixXd full(5, 5);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) full(i, j) = t.GMassMatrix[static_cast<size_t>(i)][static_cast<size_t>(j)];
  MatrixXd expect = symmetric;
  // The mirrored matrix has 0.5 here; all other entries must agree with the symmetric assembly.
  expect(0, 2) = 0.25;
  EXPECT_LT((full - expect).norm(), 1e-14) << full;
  EXPECT_EQ(t.GMassHor, t.GMassVert);
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 3, 3}), t.GMassHor);
  // the upper row ends come from the subsystems' own profiles
  EXPECT_EQ((std::vector<int32_t>{2, 2, 5, 5, 5}), t.GMassHorRight);
  // the exact Jacobian takes the place of the force elements' blocks
  main.UseExactJM = true;
  // The counts show the exchange: the exact hook runs once, and the other one stays at its two
  // earlier calls.
  AssembleJacobian(OwnRunData(), t, main);
  EXPECT_EQ(2, added);
  EXPECT_EQ(1, exact);
  // Only subsystem 2 was switched by the test, so the flag must have spread to its partner in the
  // tree.
  EXPECT_FALSE(Sub(1).fsSimmetricMassMatrix);
}

TEST_F(StepAssembly, CoupledBodiesReachBackToTheFirstCoordinateOfTheirPartner) {
  TTreeInfo& t = TwoSubsystems();
  // body 1 of subsystem 2 is coupled to body 2 of subsystem 1
  TSimCustomBody* partner = Sub(1).ArrayOfBody.GetItem(2);
  TSimCustomBody* body = Sub(2).ArrayOfBody.GetItem(1);
  ASSERT_TRUE(partner && body);
  partner->CoordArray = {2};
  body->CoordArray = {1, 3};
  // These arrays run in parallel, one entry for each coupling: the partner's subsystem, then its
  // body there, then the matrix. Their lengths have to agree.
  body->JSubsArray = {1};
  body->JIndexArray = {2};
  body->JArray.resize(1);
  // Row 4 keeps its start at 3, because coordinate 2 of the chain is not in the coupled body's
  // list.
  BuildCoupledMassProfile(OwnRunData(), t);
  // rows 3 and 5 (coordinates 1 and 3 of subsystem 2) start at column 2
  EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 3, 2}), t.GMassHor);
  // The plain build leaves the coupling out and starts afresh, so the widened rows shrink back.
  BuildMassProfile(OwnRunData(), t);
  EXPECT_EQ((std::vector<int32_t>{1, 1, 3, 3, 3}), t.GMassHor);
}

int userCalls = 0;
// Answers -1 only for event 190 in subsystem 1 and 4 otherwise, so a single subsystem asks for the
// stop.
void StopOnEvent(VectRPtr, VectRPtr, VectRPtr, QWInteger isubs, QWInteger event, QWInteger* whatDo) {
  ++userCalls;
  *whatDo = isubs == 1 && event == 190 ? -1 : 4;
}

TEST_F(StepAssembly, UserStopRequestStopsTheRunAndTheLoopGoesOn) {
  TTreeInfo& t = TwoSubsystems();
  Sub(1).ssAllProc.DoUser = StopOnEvent;
  Sub(2).ssAllProc.DoUser = StopOnEvent;
  userCalls = 0;
  EXPECT_EQ(4, CallUserForAllSubsystems(OwnRunData(), t, 191));
  EXPECT_EQ(0, OwnRunData().State.SimStatus);
  EXPECT_EQ(0, Count("event 191"));
  // Subsystem 1 asks for the stop, yet subsystem 2 is still called and its 4 is the value
  // returned. The stop therefore shows in SimStatus and not in the result.
  EXPECT_EQ(4, CallUserForAllSubsystems(OwnRunData(), t, 190));
  // Two events for two subsystems; three calls would mean that the loop ended at the stop request.
  EXPECT_EQ(4, userCalls);
  EXPECT_EQ(1000, OwnRunData().State.SimStatus);
  EXPECT_EQ(1, Count("event 190")) << Log();
  Sub(1).ssAllProc.DoUser = nullptr;
  Sub(2).ssAllProc.DoUser = nullptr;
}

TEST_F(StepAssembly, ConstraintBlocksAreBuiltAndFreed) {
  TTreeInfo& t = TwoSubsystems();
  State(VectorXd::Constant(5, 0.3), VectorXd::Zero(5));
  // A start value that no count can have, so the 1 below must have been written by the call.
  int32_t count = -1;
  EXPECT_EQ(1, ComputeGroupConstraints(OwnRunData(), count, t, true, true));
  EXPECT_EQ(1, count);
  ASSERT_EQ(1u, t.Blocks.size());
  EXPECT_EQ(1, t.Blocks[0].Info.ncons);
  // The blocks stay in the tree after the computation until they are freed.
  FreeGroupConstraints(t);
  EXPECT_TRUE(t.Blocks.empty());
}

TEST_F(StepAssembly, SatisfyingConstraintsAppliesTheIncrementsOfTheElimination) {
  for (bool constrained : {false, true})
    for (bool apply : {false, true}) {
      SCOPED_TRACE(std::to_string(constrained) + " " + std::to_string(apply));
      Add(kTriple);
      // Two constraint rows on three coordinates leave one independent, which is the SizeGen of 1
      // checked below; without them it is 3.
      if (constrained) AddCut(1, 1, 1, MatrixXd::Ones(2, 3), MatrixXd(), MatrixXd::Zero(2, 3));
      Open();
      TTreeInfo& t = *trees[0];
      const VectorXd q(Eigen::Vector3d(0.1, 0.2, 0.3)), v(Eigen::Vector3d(-0.1, 0.5, 0.0));
      SetState(1, q, v);
      // Stale increments. Without constraints they must be zeroed before they are applied, or each
      // coordinate would move by 9.
      for (auto& d : Sub(1).IntegrSet.dx) std::fill(d.begin(), d.end(), 9.0);
      // Both start opposite to a value expected later: branch has to be false while the coupling
      // terms are formed and true again at the end, and euler has to end up true.
      bool branch = true, euler = false;
      std::vector<std::string> calls;
      TConstraintSolution solution;
      solution.ConstraintBranchFlag = &branch;
      solution.EulerParameterSwitch = &euler;
      solution.ComputeCouplingTermsForConstraints = [&](TTreeInfo& tree) {
        calls.push_back("terms");
        EXPECT_FALSE(branch);
        EXPECT_EQ(1u, tree.Blocks.size());
      };
      // Takes the place of the elimination and supplies known increments, positions in dx[0] and
      // velocities in dx[1].
      solution.ComputeCouplingPairs = [&](TTreeInfo&) {
        calls.push_back("pairs");
        Sub(1).IntegrSet.dx[0] = {0.01, 0.02, 0.03};
        Sub(1).IntegrSet.dx[1] = {1.0, 2.0, 3.0};
      };
      solution.ComputeAuxiliary = [&](TTreeInfo&) { calls.push_back("auxiliary"); };
      solution.SwitchDependentEulerParameter = [&](TTreeInfo&) { calls.push_back("switch"); };
      solution.NormalizeEulerParameters = [&](TTreeInfo&) { calls.push_back("normalize"); };
      OwnRunData().Step.RightHandSideCount = 3;
      SatisfyConstraints(OwnRunData(), t, apply, solution);
      EXPECT_EQ(0, OwnRunData().State.SimStatus);
      // The 3 set before the call must be replaced by 2, which fits the two sets of increments,
      // positions and velocities.
      EXPECT_EQ(2, OwnRunData().Step.RightHandSideCount);
      EXPECT_TRUE(branch);
      EXPECT_TRUE(euler);
      EXPECT_TRUE(t.Blocks.empty());
      const std::vector<std::string> order =
          constrained ? std::vector<std::string>{"terms", "pairs", "auxiliary", "switch", "normalize"}
                      : std::vector<std::string>{"auxiliary", "switch", "normalize"};
      EXPECT_EQ(order, calls);
      EXPECT_EQ(constrained ? 1 : 3, solution.SizeGen);
      const VectorXd dq = constrained ? VectorXd(Eigen::Vector3d(0.01, 0.02, 0.03)) : VectorXd::Zero(3);
      const VectorXd dv = constrained ? VectorXd(Eigen::Vector3d(1.0, 2.0, 3.0)) : VectorXd::Zero(3);
      for (int i = 0; i < 3; ++i) {
        // With apply set, the first coordinate goes from 0.1 to 0.11 in the constrained case;
        // without it the state must stay untouched even though dx is filled.
        EXPECT_DOUBLE_EQ(q(i) + (apply ? dq(i) : 0.0), Sub(1).xss[0][static_cast<size_t>(i)]);
        EXPECT_DOUBLE_EQ(v(i) + (apply ? dv(i) : 0.0), Sub(1).xss[1][static_cast<size_t>(i)]);
      }
      // Each combination needs a model of its own, so the fixture is taken down and set up by
      // hand; the framework's own TearDown then closes the last set-up.
      TearDown();
      SetUp();
      // Not part of the base fixture's set-up, so it is reset here for the next combination.
      main = {};
    }
}

}  // namespace
}  // namespace qw::testing_step
