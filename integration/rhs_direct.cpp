#include "integration/rhs_direct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "integration/run_values.h"
#include "linear/step_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/forward.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw {
namespace {

// a diagonal of the factor this small is not divided by
constexpr double kTinyDiagonal = 1e-12;
// a pivot of the Schur complement this small against its diagonal: a redundant row
constexpr double kSchurRank = 1e-12;

TSimGeneralSubsystem* Local(TRunData& run, const TTreeInfo& tree, int32_t l) {
  return run.State.GeneralSubsystem(tree.Subsystem(l));
}
int32_t Size(const TSimGeneralSubsystem& s) {
  return std::min<int32_t>(s.fSizeCount, static_cast<int32_t>(s.ssMassMatrix.size()));
}
double Divided(double s, double d) { return std::abs(d) > kTinyDiagonal ? s / d : s; }

// one constraint row over the tree's numbering, after its elimination
struct TConsRow {
  std::vector<double> g;           // the row itself
  std::vector<double> left, right;  // against the lower factor, against the upper one (unsymmetric)
  int32_t first = 0, last = -1;     // 0-based range of the non-zero entries of left
  std::vector<int32_t> nonZero;     // the positions of the non-zero entries of left
  std::array<double, 3> gamma{};
};

class TDirectStep {
 public:
  TDirectStep(TRunData& run, TTreeInfo& tree, TStepObject& main, TRightHandSideRun& eval)
      : run(run), tree(tree), main(main), eval(eval), n(tree.GSize) {}

  // the constraint blocks stand (the forward pass computed them and frees them)
  void Solve() {
    // the step matrix is built anew on every evaluation
    main.KeepDecomposition = false;
    AssembleJacobian(run, tree, main);
    if (run.State.SimStatus == 0 && n >= 1 && tree.GMassMatrix.size() >= static_cast<size_t>(n)) {
      ChooseLevels();
      GatherRows();
      FormLevelRightHandSides();
      const double start = StepClockMilliseconds();
      const bool ok = tree.SimmetricMassMatrix(run) ? SolveSymmetric() : SolveUnsymmetric();
      eval.SolveMilliseconds = run.Step.StepTimings.Solve = StepClockMilliseconds() - start;
      if (ok) Scatter();
    } else if (run.State.SimStatus == 0 && n >= 1) {
      Fail58(run);
    }
  }

 private:
  TRunData& run;
  TTreeInfo& tree;
  TStepObject& main;
  TRightHandSideRun& eval;
  int32_t n;
  std::vector<int32_t> levels;
  int32_t top = 1;
  std::vector<TConsRow> rows;
  std::array<std::vector<double>, 3> B;       // the level right-hand sides, then the solutions
  std::array<std::vector<double>, 3> lambda;  // the multipliers per level
  std::vector<int32_t> rowStart, colEnd, upperStart;

  void Fail58(TRunData& run) {
    run.State.SimStatus = 58;
    run.Step.MassMatrixFailed = true;
  }
  void Fail59(bool direct) {
    run.State.SimStatus = 59;
    if (direct) run.Values.DirectMethodFailed = true;
    else run.Step.MassMatrixFailed = true;
  }
  double& A(int32_t r, int32_t c) { return tree.GMassMatrix[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]; }
  std::vector<double>& Level(int32_t L) { return B[static_cast<size_t>(L - 1)]; }

  void ChooseLevels() {
    // fixed-step Runge-Kutta wants the accelerations alone
    if (run.State.IntegrationMethod == 2) {
      levels = {3};
    } else {
      for (int32_t L = 1; L <= std::clamp(eval.ConstraintLevels, 1, 3); ++L) levels.push_back(L);
    }
    top = levels.back();
  }

  // the rows of every block, block after block, laid over the tree's numbering
  void GatherRows() {
    for (const TConstraintBlock& b : tree.Blocks)
      for (int32_t p = 1; p <= b.Info.ncons; ++p) {
        TConsRow row;
        row.g.assign(static_cast<size_t>(n), 0.0);
        for (int32_t l = 1; l <= tree.NSubsTree && static_cast<size_t>(l) <= b.GMatr.size(); ++l) {
          const auto& slot = b.GMatr[static_cast<size_t>(l - 1)];
          const TSimGeneralSubsystem* s = Local(run, tree, l);
          if (!slot || !s || slot->size() < static_cast<size_t>(p)) continue;
          const std::vector<double>* r = (*slot)[static_cast<size_t>(p - 1)];
          if (!r) continue;
          for (int32_t j = 1; j <= Size(*s) && static_cast<size_t>(j) <= r->size(); ++j)
            if (s->SizeShift + j <= n) row.g[static_cast<size_t>(s->SizeShift + j - 1)] += (*r)[static_cast<size_t>(j - 1)];
        }
        for (size_t L = 0; L < 3; ++L)
          row.gamma[L] = static_cast<size_t>(p) <= b.CVect[L].size() ? b.CVect[L][static_cast<size_t>(p - 1)] : 0.0;
        rows.push_back(std::move(row));
      }
  }

  // B_L = -factor_L b + M f_corr[L], as the null-space method forms it
  void FormLevelRightHandSides() {
    for (int32_t L : levels) Level(L).assign(static_cast<size_t>(n), 0.0);
    for (int32_t l = 1; l <= tree.NSubsTree; ++l) {
      TSimGeneralSubsystem* s = Local(run, tree, l);
      if (!s) continue;
      const TSimVector& b = s->ssBVect[1];
      for (int32_t L : levels) {
        const double factor = L == 1 ? run.State.Alpha2 : L == 2 ? run.State.Alpha : 1.0;
        const TSimVector& f = s->IntegrSet.f_corr[static_cast<size_t>(L - 1)];
        const bool withCorrection = run.State.IntegrationMethod != 2 && f.size() >= static_cast<size_t>(Size(*s));
        for (int32_t i = 1; i <= Size(*s) && s->SizeShift + i <= n; ++i) {
          double v = -factor * b[static_cast<size_t>(i - 1)];
          if (withCorrection) v += MassRowTimes(*s, i, f.data());
          Level(L)[static_cast<size_t>(s->SizeShift + i - 1)] = v;
        }
      }
    }
  }

  // the range and the list of the non-zero entries of a row; false when it is empty
  static bool Range(TConsRow& r, const std::vector<double>& w) {
    r.nonZero.clear();
    for (size_t i = 0; i < w.size(); ++i)
      if (w[i] != 0.0) r.nonZero.push_back(static_cast<int32_t>(i));
    if (r.nonZero.empty()) {
      r.first = r.last = 0;
      return false;
    }
    r.first = r.nonZero.front();
    r.last = r.nonZero.back();
    return true;
  }

  // y := L^-1 y with the lower factor (unit diagonal when unit), from position from (0-based)
  void ForwardLower(std::vector<double>& y, bool unit, int32_t from) {
    for (int32_t i = from + 1; i <= n; ++i) {
      double s = y[static_cast<size_t>(i - 1)];
      for (int32_t j = std::max(rowStart[static_cast<size_t>(i - 1)], from + 1); j < i; ++j)
        s -= A(i, j) * y[static_cast<size_t>(j - 1)];
      y[static_cast<size_t>(i - 1)] = unit ? s : Divided(s, A(i, i));
    }
  }
  // y := U^-T y with the upper factor of an LU (A(j, i) for j < i), from position from
  void ForwardUpperTransposed(std::vector<double>& y, int32_t from) {
    for (int32_t i = from + 1; i <= n; ++i) {
      double s = y[static_cast<size_t>(i - 1)];
      for (int32_t j = std::max(upperStart[static_cast<size_t>(i - 1)], from + 1); j < i; ++j)
        s -= A(j, i) * y[static_cast<size_t>(j - 1)];
      y[static_cast<size_t>(i - 1)] = Divided(s, A(i, i));
    }
  }
  static int32_t FirstNonZero(const std::vector<double>& v) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] != 0.0) return static_cast<int32_t>(i);
    return static_cast<int32_t>(v.size());
  }
  static double Dot(const std::vector<double>& a, const std::vector<double>& b, const TConsRow& on) {
    double s = 0.0;
    for (int32_t i : on.nonZero) s += a[static_cast<size_t>(i)] * b[static_cast<size_t>(i)];
    return s;
  }

  // the Schur complement's right-hand sides: gamma_L + (eliminated row) . y_L
  TRowMatrix MultiplierRightHandSides(bool symmetric) {
    TRowMatrix rhs(3);
    for (int32_t L : levels) {
      auto& v = rhs[static_cast<size_t>(L - 1)];
      v.assign(rows.size(), 0.0);
      for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<double>& w = symmetric ? rows[r].left : rows[r].right;
        double s = rows[r].gamma[static_cast<size_t>(L - 1)];
        for (int32_t i = 0; i < n; ++i) s += w[static_cast<size_t>(i)] * Level(L)[static_cast<size_t>(i)];
        v[r] = s;
      }
    }
    return rhs;
  }

  // y_L -= sum over the rows of lambda_L W_r
  void SubtractReactions() {
    for (int32_t L : levels)
      for (size_t r = 0; r < rows.size(); ++r) {
        const double m = lambda[static_cast<size_t>(L - 1)][r];
        if (m == 0.0) continue;
        for (int32_t i : rows[r].nonZero) Level(L)[static_cast<size_t>(i)] -= m * rows[r].left[static_cast<size_t>(i)];
      }
  }

  TRhsVectors Packed(TRowMatrix& v) {
    TRhsVectors packed{};
    for (size_t k = 0; k < levels.size(); ++k) packed[k] = v[static_cast<size_t>(levels[k] - 1)].data();
    return packed;
  }

  bool SolveSymmetric() {
    const int32_t nc = static_cast<int32_t>(rows.size());
    // 1. the profile Cholesky factor of the step matrix
    rowStart.assign(static_cast<size_t>(n), 1);
    colEnd.assign(static_cast<size_t>(n), 1);
    RowProfileStarts(tree.GMassMatrix, n, rowStart.data());
    ProfileColumnEnds(n, rowStart.data(), colEnd.data());
    int32_t status = 0;
    CholeskyDecomposeProfile(run.Step.ProfileWork, tree.GMassMatrix, n, status, rowStart.data(), colEnd.data());
    if (status != 0) {
      Fail58(run);
      return false;
    }
    // 2., 3. every row eliminated against the lower factor
    for (TConsRow& r : rows) {
      r.left = r.g;
      ForwardLower(r.left, false, FirstNonZero(r.left));
      if (!Range(r, r.left)) Fail59(true);
    }
    // 4. the level right-hand sides through the lower factor
    for (int32_t L : levels) ForwardLower(Level(L), false, 0);
    // 5., 6. the multipliers' right-hand sides and S = W W^T (lower triangle, over the overlaps)
    TRowMatrix rhs = MultiplierRightHandSides(true);
    TRowMatrix S(static_cast<size_t>(nc), std::vector<double>(static_cast<size_t>(nc), 0.0));
    for (int32_t r = 0; r < nc; ++r)
      for (int32_t q = 0; q <= r; ++q) {
        const TConsRow &a = rows[static_cast<size_t>(r)], &b = rows[static_cast<size_t>(q)];
        if (a.nonZero.empty() || b.nonZero.empty() || a.last < b.first || b.last < a.first) continue;
        S[static_cast<size_t>(r)][static_cast<size_t>(q)] = Dot(a.left, b.left, a.nonZero.size() < b.nonZero.size() ? a : b);
      }
    if (run.Values.DirectMethodFailed) return false;
    // 7. S lambda = rhs, the factor checked against the diagonal for redundant rows
    std::vector<double> diagonal(static_cast<size_t>(nc));
    for (int32_t r = 0; r < nc; ++r) diagonal[static_cast<size_t>(r)] = S[static_cast<size_t>(r)][static_cast<size_t>(r)];
    std::vector<int32_t> sStart(static_cast<size_t>(nc)), sEnd(static_cast<size_t>(nc));
    RowProfileStarts(S, nc, sStart.data());
    ProfileColumnEnds(nc, sStart.data(), sEnd.data());
    CholeskyDecomposeProfile(run.Step.ProfileWork, S, nc, status, sStart.data(), sEnd.data());
    for (int32_t r = 0; r < nc && status == 0; ++r) {
      const double d = S[static_cast<size_t>(r)][static_cast<size_t>(r)];
      if (!(d * d > kSchurRank * diagonal[static_cast<size_t>(r)])) status = 1;
    }
    if (status == 0) {
      const int32_t saved = run.Step.RightHandSideCount;
      run.Step.RightHandSideCount = static_cast<int32_t>(levels.size());
      CholeskySolveProfile(run.Step, S, Packed(rhs), nc, status, sStart.data(), sEnd.data(), false);
      run.Step.RightHandSideCount = saved;
    }
    if (status != 0) {
      Fail59(false);
      return false;
    }
    for (int32_t L : levels) lambda[static_cast<size_t>(L - 1)] = rhs[static_cast<size_t>(L - 1)];
    // 8. back through the factor
    SubtractReactions();
    for (int32_t L : levels) {
      std::vector<double>& y = Level(L);
      for (int32_t i = n; i >= 1; --i) {
        double s = y[static_cast<size_t>(i - 1)];
        for (int32_t j = i + 1; j <= colEnd[static_cast<size_t>(i - 1)]; ++j)
          if (rowStart[static_cast<size_t>(j - 1)] <= i) s -= A(j, i) * y[static_cast<size_t>(j - 1)];
        y[static_cast<size_t>(i - 1)] = Divided(s, A(i, i));
      }
    }
    return true;
  }

  bool SolveUnsymmetric() {
    const int32_t nc = static_cast<int32_t>(rows.size());
    // the profiles from the pattern and the LU factor of the step matrix
    rowStart.assign(static_cast<size_t>(n), 1);
    upperStart.assign(static_cast<size_t>(n), 1);
    for (int32_t i = 1; i <= n; ++i) {
      int32_t r = i, c = i;
      for (int32_t j = 1; j < i; ++j)
        if (A(i, j) != 0.0) {
          r = j;
          break;
        }
      for (int32_t j = 1; j < i; ++j)
        if (A(j, i) != 0.0) {
          c = j;
          break;
        }
      rowStart[static_cast<size_t>(i - 1)] = r;
      upperStart[static_cast<size_t>(i - 1)] = c;
    }
    int32_t status = 0;
    DecomposeProfileLU(tree.GMassMatrix, n, status, rowStart.data(), upperStart.data());
    if (status != 0) {
      Fail58(run);
      return false;
    }
    // the rows against the lower (left) and the upper (right) factor
    bool empty = false;
    for (TConsRow& r : rows) {
      r.right = r.g;
      ForwardUpperTransposed(r.right, FirstNonZero(r.right));
      TConsRow probe;
      empty = empty || !Range(probe, r.right);
      r.left = r.g;
      ForwardLower(r.left, true, FirstNonZero(r.left));
      empty = empty || !Range(r, r.left);
    }
    if (empty) {
      Fail59(true);
      return false;
    }
    for (int32_t L : levels) ForwardLower(Level(L), true, 0);
    // S(r, q) = right_r . left_q
    TRowMatrix rhs = MultiplierRightHandSides(false);
    TRowMatrix S(static_cast<size_t>(nc), std::vector<double>(static_cast<size_t>(nc), 0.0));
    double scale = 0.0;
    for (int32_t r = 0; r < nc; ++r)
      for (int32_t q = 0; q < nc; ++q) {
        const TConsRow& b = rows[static_cast<size_t>(q)];
        const double v = Dot(rows[static_cast<size_t>(r)].right, b.left, b);
        S[static_cast<size_t>(r)][static_cast<size_t>(q)] = v;
        scale = std::max(scale, std::abs(v));
      }
    std::vector<int32_t> sRow(static_cast<size_t>(nc)), sUpper(static_cast<size_t>(nc));
    for (int32_t r = 0; r < nc; ++r) sRow[static_cast<size_t>(r)] = sUpper[static_cast<size_t>(r)] = 1;
    DecomposeProfileLU(S, nc, status, sRow.data(), sUpper.data());
    for (int32_t r = 0; r < nc && status == 0; ++r)
      if (!(std::abs(S[static_cast<size_t>(r)][static_cast<size_t>(r)]) > kSchurRank * scale)) status = 1;
    if (status == 0) {
      const int32_t saved = run.Step.RightHandSideCount;
      run.Step.RightHandSideCount = static_cast<int32_t>(levels.size());
      SolveProfileLU(run.Step, S, Packed(rhs), nc, status, sRow.data(), sUpper.data(), nullptr, false, false);
      run.Step.RightHandSideCount = saved;
    }
    if (status != 0) {
      Fail59(true);
      return false;
    }
    for (int32_t L : levels) lambda[static_cast<size_t>(L - 1)] = rhs[static_cast<size_t>(L - 1)];
    SubtractReactions();
    // back through the upper factor
    for (int32_t L : levels) {
      std::vector<double>& y = Level(L);
      for (int32_t i = n; i >= 1; --i) {
        double s = y[static_cast<size_t>(i - 1)];
        for (int32_t j = i + 1; j <= n; ++j)
          if (upperStart[static_cast<size_t>(j - 1)] <= i) s -= A(i, j) * y[static_cast<size_t>(j - 1)];
        y[static_cast<size_t>(i - 1)] = Divided(s, A(i, i));
      }
    }
    return true;
  }

  // the solutions into dx[L], the multipliers and the reactions
  void Scatter() {
    for (int32_t l = 1; l <= tree.NSubsTree; ++l) {
      TSimGeneralSubsystem* s = Local(run, tree, l);
      if (!s) continue;
      for (int32_t L : levels) {
        TSimVector& dx = s->IntegrSet.dx[static_cast<size_t>(L - 1)];
        for (int32_t i = 1; i <= Size(*s) && s->SizeShift + i <= n && static_cast<size_t>(i) <= dx.size(); ++i)
          dx[static_cast<size_t>(i - 1)] = Level(L)[static_cast<size_t>(s->SizeShift + i - 1)];
      }
    }
    eval.IndependentCoordinates.clear();
    // A dx = B - G^T mu: the multipliers in the sign of the null-space method are -mu
    eval.Multipliers = lambda[static_cast<size_t>(top - 1)];
    for (double& m : eval.Multipliers) m = -m;
    if (eval.ComputeCutReactions && HasCutReactionsStage(eval)) {
      const double scale = top == 1 ? run.State.Alpha2 : top == 2 ? run.State.Alpha : 1.0;
      std::vector<double> forces = eval.Multipliers;
      for (double& f : forces) f = scale != 0.0 ? f / scale : 0.0;
      CutReactionsStage(eval, tree, forces);
    }
    // the first-order entries get no increment
    for (int32_t l = 1; l <= tree.NSubsTree; ++l)
      if (TSimGeneralSubsystem* s = Local(run, tree, l))
        for (TSimVector& d : s->IntegrSet.dx)
          for (size_t i = static_cast<size_t>(std::max(s->fSizeCount, 0)); i < d.size(); ++i) d[i] = 0.0;
    if (HasAuxiliaryStage(eval)) AuxiliaryStage(run, eval, tree);
  }
};

}  // namespace

void ComputeRightHandSideDirect(TRunData& run, TTreeInfo& tree, double H, TStepObject& main, TRightHandSideRun& eval) {
  // 1. a tree without constraint blocks
  if (tree.NTreeConstraintBlocks(run, true) == 0) return ComputeRightHandSide(run, tree, H, main, eval);
  // 2.
  run.Values.DirectMethodFailed = false;
  run.Step.MassMatrixFailed = false;
  tree.SetMMCompute(run, true);
  const bool savedReactions = eval.ComputeCutReactions;
  const bool abm2 = run.State.IntegrationMethod == 1 && eval.ConstraintLevels == 2;
  if (abm2) eval.ComputeCutReactions = false;
  const int32_t savedCount = StartEvaluation(run, tree, H, eval);
  // 3. the equations of motion
  if (HasEulerParameterStage(eval)) EulerParameterConstraintsStage(run, eval, tree);
  ++eval.EvaluationCount;
  // the equations of motion, the constraint blocks, 4.-9. the solve
  auto solve = [&](TTreeInfo&, bool) { TDirectStep(run, tree, main, eval).Solve(); };
  // by reference: the function object then holds no copy on the heap
  ForwardDynamics(run, tree, main, std::ref(solve));
  run.Step.RightHandSideCount = savedCount;
  if (abm2) eval.ComputeCutReactions = savedReactions;
  if (HasEulerParameterStage(eval)) SwitchDependentEulerParameterStage(run, eval, tree);
}

}  // namespace qw
