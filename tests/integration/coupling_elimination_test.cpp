// The coupling elimination of constraint blocks against Eigen: the rows kept
// are as many as the rank (FullPivLU), every kept row is 1 at its own pivot
// and 0 at the others, the rows and values are the original ones combined by
// E, the dependent increments satisfy the original constraints; and a tree
// coupled across the border of two subsystems gives the accelerations of the
// same system built as one subsystem.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "integration/coupling_elimination.h"
#include "integration/rhs_direct.h"
#include "integration/rhs_nullspace.h"
#include "linear/step_values.h"
#include "simulation/run/run_data.h"
#include "tests/linear/step_fixture.h"

namespace qw::testing_step {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

int Rank(const MatrixXd& G) {
  Eigen::FullPivLU<MatrixXd> lu(G);
  lu.setThreshold(1e-9);
  return static_cast<int>(lu.rank());
}

class Coupling : public StepFixture {
 protected:
  // the blocks of tree 1 at the predicted state
  TTreeInfo& Blocks(int levels = 3) {
    TTreeInfo& tree = *trees[0];
    tree.ConstraintOrder = levels;
    EXPECT_TRUE(tree.GetMemConstraints(OwnRunData(), true));
    tree.ComputeConstraints(OwnRunData(), true);
    return tree;
  }
  // rows 1..rows of block b over the tree's numbering
  MatrixXd Rows(TTreeInfo& tree, size_t b, int rows) {
    MatrixXd D = MatrixXd::Zero(rows, tree.GSize);
    const TConstraintBlock& block = tree.Blocks[b];
    for (int l = 1; l <= tree.NSubsTree; ++l) {
      const auto& slot = block.GMatr[static_cast<size_t>(l - 1)];
      if (!slot) continue;
      const int shift = Sub(tree.Subsystem(l)).SizeShift;
      for (int p = 0; p < rows && static_cast<size_t>(p) < slot->size(); ++p)
        if (const std::vector<double>* r = (*slot)[static_cast<size_t>(p)])
          for (size_t j = 0; j < r->size(); ++j) D(p, shift + static_cast<int>(j)) = (*r)[j];
    }
    return D;
  }
  int Global(TTreeInfo& tree, const IndRec& r) { return Sub(tree.Subsystem(r.Isubs)).SizeShift + r.ivar; }
};

const std::vector<Link> kChain = {{1.0, 0.2, 0.4, 0.9}, {1.3, 0.1, 0.3, 0.8}, {0.7, 0.15, 0.5, 1.1}, {0.9, 0.05, 0.2, 0.6}};

// one block of rows made of random ones and of combinations of them
TEST_F(Coupling, KeptRowsAreTheRankAndFormExplicitRelations) {
  struct Case {
    const char* what;
    // each row: a random one (-1), or the sum of two earlier rows (a, b), or zero (-2), or tiny (-3)
    std::vector<std::pair<int, int>> rows;
  };
  const Case cases[] = {
      {"independent", {{-1, 0}, {-1, 0}, {-1, 0}}},
      {"a duplicate", {{-1, 0}, {-1, 0}, {0, -9}}},
      {"a combination first of three", {{-1, 0}, {-1, 0}, {0, 1}, {-1, 0}}},
      {"a zero row", {{-1, 0}, {-2, 0}, {-1, 0}}},
      {"a row within the tolerance", {{-3, 0}, {-1, 0}}},
      {"all dependent on one", {{-1, 0}, {0, -9}, {0, -9}}},
  };
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int nc = static_cast<int>(c.rows.size()), n = 4;
    MatrixXd G(nc, n), gamma(nc, 3);
    for (int i = 0; i < nc; ++i) {
      const auto [a, b] = c.rows[static_cast<size_t>(i)];
      if (a == -1) G.row(i) = Eigen::RowVectorXd::NullaryExpr(n, [&] { return u(rng); });
      else if (a == -2) G.row(i).setZero();
      else if (a == -3) G.row(i) = 1e-6 * Eigen::RowVectorXd::NullaryExpr(n, [&] { return u(rng); });
      else {
        G.row(i) = G.row(a);
        if (b >= 0) G.row(i) += G.row(b);
      }
      for (int L = 0; L < 3; ++L) gamma(i, L) = u(rng);
    }
    Add(kChain);
    AddCut(1, 1, 1, G, MatrixXd(), gamma);
    Open();
    TTreeInfo& tree = Blocks();
    TRowMatrix E(static_cast<size_t>(nc), std::vector<double>(static_cast<size_t>(nc), 0.0));
    for (int i = 0; i < nc; ++i) E[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1.0;
    ComputeCouplingTerms(OwnRunData(), tree, &E, true);
    const GijInfRec& info = tree.Blocks[0].Info;
    // tiny rows count as zero for the rank
    MatrixXd Gr = G;
    for (int i = 0; i < nc; ++i)
      if (Gr.row(i).cwiseAbs().maxCoeff() <= 1e-5) Gr.row(i).setZero();
    const int rank = Rank(Gr), nd = info.ncons;
    EXPECT_EQ(rank, nd);
    EXPECT_EQ(nc - rank, info.idepend);
    // the original rows in the order the elimination left them
    MatrixXd Gp(nc, n), gp(nc, 3);
    for (int i = 0; i < nc; ++i) {
      Gp.row(i) = G.row(info.frcindx[static_cast<size_t>(i)] - 1);
      gp.row(i) = gamma.row(info.frcindx[static_cast<size_t>(i)] - 1);
    }
    const MatrixXd D = Rows(tree, 0, nd);
    MatrixXd Em(nc, nc);
    for (int i = 0; i < nc; ++i)
      for (int j = 0; j < nc; ++j) Em(i, j) = E[static_cast<size_t>(i)][static_cast<size_t>(j)];
    // D = E G and gamma' = E gamma over the kept rows; the dropped rows take no part
    EXPECT_LT((D - Em.topLeftCorner(nd, nd) * Gp.topRows(nd)).norm(), 1e-10);
    for (int L = 0; L < 3; ++L) {
      VectorXd g(nd);
      for (int p = 0; p < nd; ++p) g(p) = tree.Blocks[0].CVect[static_cast<size_t>(L)][static_cast<size_t>(p)];
      EXPECT_LT((g - Em.topLeftCorner(nd, nd) * gp.col(L).head(nd)).norm(), 1e-10) << L;
    }
    // unit at its own pivot, zero at the others; the kept rows span the original ones
    for (int p = 0; p < nd; ++p)
      for (int q = 0; q < nd; ++q)
        EXPECT_NEAR(p == q ? 1.0 : 0.0, D(p, Global(tree, info.index[static_cast<size_t>(q)]) - 1), 1e-12) << p << q;
    MatrixXd both(nd + nc, n);
    both << D, Gr;
    EXPECT_EQ(rank, Rank(both));
    // the rows dropped are the dependent ones
    for (int i = nd; i < nc; ++i) {
      MatrixXd kept(nd + 1, n);
      kept << Gp.topRows(nd), Gr.row(info.frcindx[static_cast<size_t>(i)] - 1);
      EXPECT_EQ(nd, Rank(kept)) << i;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(Coupling, TwoIdenticalRowsLeaveTheDuplicateLast) {
  MatrixXd G(3, 4);
  G << 1.0, 0.5, 0.0, 0.2, 0.3, -1.0, 0.4, 0.0, 1.0, 0.5, 0.0, 0.2;
  Add(kChain);
  AddCut(1, 1, 1, G, MatrixXd(), MatrixXd::Zero(3, 3));
  Open();
  TTreeInfo& tree = Blocks();
  ComputeCouplingTerms(OwnRunData(), tree, nullptr, true);
  const GijInfRec& info = tree.Blocks[0].Info;
  EXPECT_EQ(2, info.ncons);
  EXPECT_EQ(1, info.idepend);
  EXPECT_EQ(3, info.frcindx[2]);
}

// a fixed coordinate is never a pivot; a row whose only large entry is on one is dependent
TEST_F(Coupling, FixedCoordinatesAreNeverPivots) {
  MatrixXd G(2, 4);
  G << 0.0, 5.0, 0.0, 0.0, 0.1, 2.0, 0.0, 1e-7;
  Add(kChain);
  AddCut(1, 1, 1, G, MatrixXd(), MatrixXd::Zero(2, 3));
  Open();
  Sub(1).IndxG[1] = 1;  // coordinate 2
  TTreeInfo& tree = Blocks();
  ComputeCouplingTerms(OwnRunData(), tree, nullptr, true);
  const GijInfRec& info = tree.Blocks[0].Info;
  ASSERT_EQ(1, info.ncons);
  EXPECT_EQ(1, info.idepend);
  EXPECT_EQ(1, info.index[0].ivar);  // 0.1 on coordinate 1, not 2.0 on the fixed one
  EXPECT_EQ(2, info.frcindx[0]);
}

// the pivot search: by subsystem order (the first position above the
// tolerance) or the largest entry over all positions
TEST_F(Coupling, PivotSearchBySubsystemOrderOrLargest) {
  Add({kChain[0], kChain[1]});
  Add({kChain[2], kChain[3]});
  MatrixXd G1(1, 2), G2(1, 2);
  G1 << 0.5, 0.1;
  G2 << 3.0, 0.2;
  AddCut(1, 1, 2, G1, G2, MatrixXd::Zero(1, 3));
  Open();
  ASSERT_EQ(1u, trees.size());
  {
    TTreeInfo& tree = Blocks();
    ComputeCouplingTerms(OwnRunData(), tree, nullptr, true);
    EXPECT_EQ(1, tree.Blocks[0].Info.index[0].Isubs);
    EXPECT_EQ(1, tree.Blocks[0].Info.index[0].ivar);
  }
  {
    TTreeInfo& tree = Blocks();
    ComputeCouplingTermsForConstraints(OwnRunData(), tree, nullptr, true);
    EXPECT_EQ(2, tree.Blocks[0].Info.index[0].Isubs);
    EXPECT_EQ(1, tree.Blocks[0].Info.index[0].ivar);
  }
}

// two blocks (one inside subsystem 1, one across to subsystem 2): with all
// blocks every pivot column is cleared everywhere; without, earlier blocks
// keep their entries at later pivots. Either way the dependent increments
// from the pairs satisfy the original constraints.
TEST_F(Coupling, BlocksAndDependentIncrements) {
  std::mt19937 rng(33);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto random = [&](int r, int c) { return MatrixXd(MatrixXd::NullaryExpr(r, c, [&] { return u(rng); })); };
  const MatrixXd Gi = random(2, 3), Ge1 = random(2, 3), Ge2 = random(2, 2);
  const MatrixXd gi = random(2, 3), ge = random(2, 3);
  for (bool all : {true, false}) {
    SCOPED_TRACE(all ? "all blocks" : "later blocks");
    Add({kChain[0], kChain[1], kChain[2]});
    Add({kChain[3], kChain[0]});
    AddCut(1, 1, 1, Gi, MatrixXd(), gi);
    AddCut(1, 1, 2, Ge1, Ge2, ge);
    Open();
    ASSERT_EQ(1u, trees.size());
    TTreeInfo& tree = Blocks(2);
    ASSERT_EQ(2u, tree.Blocks.size());
    const int n = tree.GSize;
    ASSERT_EQ(5, n);
    // the original rows over the tree's numbering, the internal block first
    MatrixXd G = MatrixXd::Zero(4, n), gamma(4, 2);
    G.block(0, 0, 2, 3) = Gi;
    G.block(2, 0, 2, 3) = Ge1;
    G.block(2, 3, 2, 2) = Ge2;
    gamma << gi.leftCols(2), ge.leftCols(2);
    ComputeCouplingTerms(OwnRunData(), tree, nullptr, all);
    const MatrixXd D1 = Rows(tree, 0, tree.Blocks[0].Info.ncons);
    ASSERT_EQ(2, tree.Blocks[0].Info.ncons);
    ASSERT_EQ(2, tree.Blocks[1].Info.ncons);
    double atLater = 0.0;
    for (int q = 0; q < 2; ++q) atLater += std::abs(D1(q, Global(tree, tree.Blocks[1].Info.index[static_cast<size_t>(0)]) - 1)) +
                                           std::abs(D1(q, Global(tree, tree.Blocks[1].Info.index[static_cast<size_t>(1)]) - 1));
    if (all) EXPECT_LT(atLater, 1e-12);
    else EXPECT_GT(atLater, 1e-6);
    // random independent increments on levels 1 and 2, a sentinel on level 3
    std::vector<bool> dependent(static_cast<size_t>(n), false);
    for (const TConstraintBlock& b : tree.Blocks)
      for (int p = 0; p < b.Info.ncons; ++p) dependent[static_cast<size_t>(Global(tree, b.Info.index[static_cast<size_t>(p)]) - 1)] = true;
    for (int s = 1; s <= 2; ++s)
      for (auto& d : Sub(s).IntegrSet.dx)
        for (double& x : d) x = u(rng);
    const std::vector<double> level3 = Sub(1).IntegrSet.dx[2];
    ComputeCouplingPairs(OwnRunData(), tree, 2);
    for (int L = 0; L < 2; ++L) {
      VectorXd dx(n);
      for (int s = 1; s <= 2; ++s)
        for (int j = 0; j < Sub(s).fSizeCount; ++j) dx(Sub(s).SizeShift + j) = Sub(s).IntegrSet.dx[static_cast<size_t>(L)][static_cast<size_t>(j)];
      EXPECT_LT((G * dx + gamma.col(L)).norm(), 1e-10) << L;
    }
    EXPECT_EQ(level3, Sub(1).IntegrSet.dx[2]);
    TearDown();
    SetUp();
  }
}

// fill-in: a block across two subsystems whose rows name only one of them
// gets rows for the other where elimination puts entries
TEST_F(Coupling, FillInRowsAreCreatedWhereABlockHadNone) {
  Add({kChain[0], kChain[1]});
  Add({kChain[2], kChain[3]});
  MatrixXd G1(1, 2), G2(1, 2), H(1, 2);
  G1 << 0.3, 1.0;
  G2 << 0.4, 0.7;
  H << 2.0, 1.0;
  AddCut(1, 1, 2, G1, G2, MatrixXd::Zero(1, 3));
  AddCut(1, 1, 1, H, MatrixXd(), MatrixXd::Zero(1, 3));
  Open();
  TTreeInfo& tree = Blocks();
  ASSERT_EQ(2u, tree.Blocks.size());
  // the internal block is built first and has no rows for subsystem 2
  EXPECT_FALSE(tree.Blocks[0].GMatr[1].has_value());
  ComputeCouplingTerms(OwnRunData(), tree, nullptr, true);
  // the pivot of the second block (subsystem 1, coordinate 2) cleared from the
  // first put the entries of subsystem 2 into it
  EXPECT_EQ(2, tree.Blocks[1].Info.index[0].ivar);
  EXPECT_TRUE(tree.Blocks[0].GMatr[1].has_value());
  // both rows combined: the rows of the tree still hold the same relations
  MatrixXd G(2, 4);
  G << H(0, 0), H(0, 1), 0.0, 0.0, G1(0, 0), G1(0, 1), G2(0, 0), G2(0, 1);
  MatrixXd D(2, 4);
  D << Rows(tree, 0, 1), Rows(tree, 1, 1);
  EXPECT_EQ(2, Rank(G));
  MatrixXd both(4, 4);
  both << D, G;
  EXPECT_EQ(2, Rank(both));
  for (size_t b = 0; b < 2; ++b) {
    const IndRec other = tree.Blocks[1 - b].Info.index[0];
    EXPECT_NEAR(0.0, D(static_cast<int>(b), Global(tree, other) - 1), 1e-12) << b;
  }
}

// the same mechanics built as one subsystem (two chains from the base) and as
// two subsystems coupled across their border by the same rows: the
// accelerations of the null-space method with this elimination agree, and
// agree with the direct method and a dense KKT solve
TEST_F(Coupling, CoupledSubsystemsEqualOneSubsystem) {
  const Link a = kChain[0], b = kChain[1], c = kChain[2];
  // one model text: B1 and B2 a chain, B3 on its own joint from the base
  std::string one = ChainText({a, b});
  one.erase(one.rfind("with end;"));
  one += "with body3; name=\"B3\"; \n  m=" + Num(c.m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=" + Num(c.izz) +
         "; rcx=" + Num(c.lc) + "; rcy=0; rcz=0; \n" +
         "with joint3; name=\"J3\"; type=comm; bd1=\"Base0\"; bd2=\"B3\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
  MatrixXd G(2, 3), gamma(2, 3);
  G << 0.4, -0.9, 0.7, 1.1, 0.2, -0.5;
  gamma << 0.3, -0.2, 0.6, -0.4, 0.5, 0.1;
  const VectorXd q = (VectorXd(3) << 0.3, -0.8, 1.2).finished(), v = (VectorXd(3) << 0.5, -0.3, 0.9).finished();
  struct Result {
    VectorXd dx[3];
  };
  auto solve = [&](bool coupled, bool direct) {
    Result r;
    if (coupled) {
      Add({a, b});
      Add({c});
      AddCut(1, 1, 2, G.leftCols(2), G.rightCols(1), gamma);
    } else {
      models.push_back(ReadModel(one));
      models.back()->SetSimGlobalIndex(1);
      models.back()->SetSimLocalIndex(1);
      subsystems.push_back(std::make_unique<TSimSubsystem>(models.back().get()));
      subsystems.back()->fssindex = 1;
      AddCut(1, 1, 1, G, MatrixXd(), gamma);
    }
    Open();
    EXPECT_EQ(1u, trees.size());
    EXPECT_EQ(3, trees[0]->GSize);
    if (coupled) {
      SetState(1, q.head(2), v.head(2));
      SetState(2, q.tail(1), v.tail(1));
    } else {
      SetState(1, q, v);
    }
    for (auto& s : subsystems)
      for (auto& f : s->IntegrSet.f_corr) std::fill(f.begin(), f.end(), 0.0);
    OwnRunData().State.Alpha = 0.02;
    OwnRunData().State.Alpha2 = 3e-4;
    TStepObject main;
    TRightHandSideRun run;
    run.ConstraintLevels = 3;
    run.ComputeCutReactions = true;
    run.ComputeCouplingTerms = [](TTreeInfo& t, TRowMatrix* E) { ComputeCouplingTerms(OwnRunData(), t, E, true); };
    if (direct) ComputeRightHandSideDirect(OwnRunData(), *trees[0], 0.05, main, run);
    else ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
    EXPECT_EQ(0, OwnRunData().State.SimStatus) << Log();
    for (int L = 0; L < 3; ++L) {
      r.dx[L] = VectorXd::Zero(3);
      int k = 0;
      for (auto& s : subsystems)
        for (int j = 0; j < s->fSizeCount; ++j) r.dx[L](k++) = s->IntegrSet.dx[static_cast<size_t>(L)][static_cast<size_t>(j)];
    }
    if (!coupled) {
      // the oracle: the KKT system of the one subsystem at the top level (accelerations)
      MatrixXd M(3, 3);
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= i; ++j) M(i - 1, j - 1) = M(j - 1, i - 1) = Sub(1).Mass(i, j);
      const VectorXd Q = -Eigen::Map<const VectorXd>(Sub(1).ssBVect[1].data(), 3);
      MatrixXd K = MatrixXd::Zero(5, 5);
      K.topLeftCorner(3, 3) = M;
      K.topRightCorner(3, 2) = G.transpose();
      K.bottomLeftCorner(2, 3) = G;
      VectorXd rhs(5);
      rhs << Q, -gamma.col(2);
      const VectorXd sol = K.fullPivLu().solve(rhs);
      EXPECT_LT((r.dx[2] - sol.head(3)).norm(), 1e-9);
    }
    TearDown();
    SetUp();
    return r;
  };
  const Result single = solve(false, false), coupled = solve(true, false), direct = solve(true, true);
  for (int L = 0; L < 3; ++L) {
    EXPECT_LT((single.dx[L] - coupled.dx[L]).norm(), 1e-10 * (1 + single.dx[L].norm())) << L;
    EXPECT_LT((single.dx[L] - direct.dx[L]).norm(), 1e-10 * (1 + single.dx[L].norm())) << L;
  }
}

// two blocks, one of them with a redundant row: the multipliers carried by E
// (block after block, the kept rows in the order the elimination left them)
// balance the residual of the equations of motion, M dx - Q = G^T lambda,
// with 0 for the dropped row, and the increments satisfy every row
TEST_F(Coupling, MultipliersThroughEBalanceTheEquationsOfMotion) {
  std::mt19937 rng(35);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto random = [&](int r, int c) { return MatrixXd(MatrixXd::NullaryExpr(r, c, [&] { return u(rng); })); };
  MatrixXd Gi = random(3, 3), gi = random(3, 3);
  Gi.row(2) = -2.0 * Gi.row(0);
  gi.row(2) = -2.0 * gi.row(0);
  const MatrixXd Ge1 = random(2, 3), Ge2 = random(2, 2), ge = random(2, 3);
  Add({kChain[0], kChain[1], kChain[2]});
  Add({kChain[3], kChain[0]});
  AddCut(1, 1, 1, Gi, MatrixXd(), gi);
  AddCut(1, 1, 2, Ge1, Ge2, ge);
  Open();
  ASSERT_EQ(1u, trees.size());
  const int n = 5;
  SetState(1, random(3, 1), random(3, 1));
  SetState(2, random(2, 1), random(2, 1));
  for (int s = 1; s <= 2; ++s)
    for (auto& f : Sub(s).IntegrSet.f_corr) std::fill(f.begin(), f.end(), 0.0);
  MatrixXd G = MatrixXd::Zero(5, n);
  G.block(0, 0, 3, 3) = Gi;
  G.block(3, 0, 2, 3) = Ge1;
  G.block(3, 3, 2, 2) = Ge2;
  VectorXd gamma(5);
  gamma << gi.col(2), ge.col(2);
  TStepObject main;
  TRightHandSideRun run;
  run.ConstraintLevels = 3;
  run.ComputeCutReactions = true;
  run.ComputeCouplingTerms = [](TTreeInfo& t, TRowMatrix* E) { ComputeCouplingTerms(OwnRunData(), t, E, true); };
  VectorXd lambda = VectorXd::Zero(5);
  int handed = 0;
  run.DistributeCutReactions = [&](TTreeInfo& tree, const std::vector<double>& forces) {
    // the original row of every multiplier, block after block
    size_t k = 0;
    int offset = 0;
    for (const TConstraintBlock& b : tree.Blocks) {
      for (int p = 0; p < b.Info.ncons; ++p) lambda(offset + b.Info.frcindx[static_cast<size_t>(p)] - 1) = forces.at(k++);
      offset += b.Info.ncons + b.Info.idepend;
    }
    handed = static_cast<int>(forces.size());
  };
  ComputeRightHandSide(OwnRunData(), *trees[0], 0.05, main, run);
  ASSERT_EQ(0, OwnRunData().State.SimStatus) << Log();
  EXPECT_EQ(4, handed);
  VectorXd dx(n), Q(n);
  MatrixXd M = MatrixXd::Zero(n, n);
  for (int s = 1; s <= 2; ++s) {
    TSimSubsystem& S = Sub(s);
    for (int i = 1; i <= S.fSizeCount; ++i) {
      dx(S.SizeShift + i - 1) = S.IntegrSet.dx[2][static_cast<size_t>(i - 1)];
      Q(S.SizeShift + i - 1) = -S.ssBVect[1][static_cast<size_t>(i - 1)];
      for (int j = 1; j <= i; ++j) M(S.SizeShift + i - 1, S.SizeShift + j - 1) = M(S.SizeShift + j - 1, S.SizeShift + i - 1) = S.Mass(i, j);
    }
  }
  EXPECT_LT((G * dx + gamma).norm(), 1e-9);
  EXPECT_LT((M * dx - Q - G.transpose() * lambda).norm(), 1e-8 * (1 + lambda.norm()));
}

TEST(CouplingKernels, ExtendedSumsAndComplexAxpy) {
  const double x[] = {1e16, 1.0, -1e16}, ones[] = {1.0, 1.0, 1.0};
  EXPECT_EQ(1.0, VecDot(3, x, ones));
  const TRowMatrix rows = {{0.0, 1e16}, {0.0, 1.0}, {0.0, -1e16}};
  EXPECT_EQ(1.0, VecDotColumn(3, ones, rows, 2));
  std::vector<std::complex<double>> y = {{1.0, 2.0}, {-0.5, 0.25}}, xs = {{3.0, -1.0}, {0.5, 4.0}};
  double yr[] = {1.0, -0.5}, yi[] = {2.0, 0.25}, xr[] = {3.0, 0.5}, xi[] = {-1.0, 4.0};
  const std::complex<double> ab(0.7, -1.3);
  VecComplexAxpy(2, yr, yi, xr, xi, ab.real(), ab.imag());
  for (int i = 0; i < 2; ++i) {
    const std::complex<double> want = y[static_cast<size_t>(i)] + ab * xs[static_cast<size_t>(i)];
    EXPECT_NEAR(want.real(), yr[i], 1e-15);
    EXPECT_NEAR(want.imag(), yi[i], 1e-15);
  }
  double z[] = {1.0, 2.0, 3.0};
  VecAxpy(3, z, ones, -1.0);
  VecScale(3, z, 2.0);
  EXPECT_EQ((std::vector<double>{0.0, 2.0, 4.0}), std::vector<double>(z, z + 3));
  double w[3];
  VecCopy(z, w, 3);
  EXPECT_EQ(4.0, w[2]);
  VecZero(w, 3);
  EXPECT_EQ(0.0, w[0] + w[1] + w[2]);
}

}  // namespace
}  // namespace qw::testing_step
