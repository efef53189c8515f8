#include "integration/rhs_nullspace.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "integration/coupling_elimination.h"
#include "integration/euler_parameters.h"
#include "linear/step_values.h"
#include "simulation/cut_reactions.h"
#include "simulation/forces/law_context.h"
#include "simulation/forward.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"

namespace qw {
namespace {

// the run's subsystem i as a general one, looked up in place (no call per lookup)
inline TSimGeneralSubsystem* GeneralOf(const TRunData& run, int32_t i) {
  const TCustomSimSubsystem* s = run.State.Subsystem(i);
  return s ? s->AsGeneral() : nullptr;
}
inline TSimGeneralSubsystem* Local(TRunData& run, const TTreeInfo& tree, int32_t l) {
  return GeneralOf(run, tree.Subsystem(l));
}
int32_t Size(const TSimGeneralSubsystem& s) {
  return std::min<int32_t>(s.fSizeCount, static_cast<int32_t>(s.ssMassMatrix.size()));
}
double& At(TSimVector& v, int32_t i) { return v[static_cast<size_t>(i - 1)]; }

void Fail58(TRunData& run) {
  run.State.SimStatus = 58;
  run.Step.MassMatrixFailed = true;
}

// the first-order entries of a subsystem get no increment
inline void ClearFirstOrder(TSimGeneralSubsystem& s) {
  const size_t first = static_cast<size_t>(std::max(s.fSizeCount, 0));
  for (TSimVector& d : s.IntegrSet.dx)
    for (size_t i = first; i < d.size(); ++i) d[i] = 0.0;
}

// those of every subsystem of the tree
void ClearFirstOrder(TRunData& run, TTreeInfo& tree) {
  for (int32_t l = 1; l <= tree.NSubsTree; ++l)
    if (TSimGeneralSubsystem* s = Local(run, tree, l)) ClearFirstOrder(*s);
}

// one dependent coordinate of a block: its row p, subsystem l, coordinate j, global index g
struct TDependent {
  int32_t block, p, l, j, g;
};

// the step of a tree with constraint blocks
class TNullSpaceStep {
 public:
  TNullSpaceStep(TRunData& run, TTreeInfo& tree, double H, TStepObject& main, TRightHandSideRun& eval)
      : run(run), tree(tree), H(H), main(main), eval(eval), n(tree.GSize) {}

  // the constraint blocks stand (the forward pass computed them and frees them)
  void Solve() {
    // the reduced system is formed from the step matrix itself, never from a kept factor
    main.KeepDecomposition = false;
    AssembleJacobian(run, tree, main);
    if (run.State.SimStatus != 0) return;
    const bool reactions = eval.ComputeCutReactions;
    // the elimination, with E taking the same row operations when multipliers are wanted
    int32_t nCons = 0;
    for (const TConstraintBlock& b : tree.Blocks) nCons += std::max(b.Info.ncons, 0);
    TRowMatrix E;
    if (reactions) {
      E.assign(static_cast<size_t>(nCons), std::vector<double>(static_cast<size_t>(nCons), 0.0));
      for (int32_t i = 0; i < nCons; ++i) E[static_cast<size_t>(i)][static_cast<size_t>(i)] = 1.0;
    }
    if (!HasCouplingTermsStage(eval)) {
      Fail58(run);
      return;
    }
    {
      TStageTimer stage(run.StageProfile, run.StageProfile.Constraints);
      CouplingTermsStage(run, eval, tree, reactions ? &E : nullptr);
    }
    if (run.State.SimStatus != 0 || !CollectDependents()) return;
    const int32_t nInd = n - static_cast<int32_t>(deps.size());
    eval.IndependentCoordinates.clear();
    const bool symmetric = tree.SimmetricMassMatrix(run);
    const bool factored = 2 * nInd < n && symmetric;
    TRowMatrix saved;
    if (reactions) saved = tree.GMassMatrix;
    FormLevelRightHandSides();
    std::vector<double> savedB;
    if (reactions)
      for (const TDependent& d : deps) savedB.push_back(tree.GBVect[static_cast<size_t>(top - 1)][static_cast<size_t>(d.g - 1)]);
    if (nInd > 0 && !SolveReduced(nInd, symmetric, factored)) return;
    // the dependent coordinates from the constraint relations
    for (const TDependent& d : deps) {
      TSimGeneralSubsystem* s = Local(run, tree, d.l);
      for (int32_t L : levels) {
        double v = -Gamma(d, L);
        for (size_t k = 0; k < independent.size(); ++k) v -= D(d, independent[k]) * x[static_cast<size_t>(L - 1)][k];
        At(s->IntegrSet.dx[static_cast<size_t>(L - 1)], d.j) = v;
      }
    }
    ClearFirstOrder(run, tree);
    if (HasAuxiliaryStage(eval)) AuxiliaryStage(run, eval, tree);
    if (reactions) Multipliers(saved, savedB, E, symmetric);
  }

 private:
  TRunData& run;
  TTreeInfo& tree;
  double H;
  TStepObject& main;
  TRightHandSideRun& eval;
  int32_t n;
  std::vector<int32_t> levels;
  int32_t top = 1;
  std::vector<TDependent> deps;
  std::vector<int32_t> dependentAt;  // by global index: 1 + the entry of deps, 0 for independent
  std::vector<IndRec> independent;   // (l, j)
  std::array<std::vector<double>, 3> x;

  int32_t Global(int32_t l, int32_t j) const {
    const TSimGeneralSubsystem* s = Local(run, tree, l);
    return s ? s->SizeShift + j : 0;
  }
  // D of block row d at independent coordinate (l, j); 0 where the block has no rows for l
  double D(const TDependent& d, const IndRec& i) const {
    const TConstraintBlock& b = tree.Blocks[static_cast<size_t>(d.block)];
    if (i.Isubs < 1 || static_cast<size_t>(i.Isubs) > b.GMatr.size()) return 0.0;
    const auto& rows = b.GMatr[static_cast<size_t>(i.Isubs - 1)];
    if (!rows || static_cast<size_t>(d.p) > rows->size()) return 0.0;
    const std::vector<double>* row = (*rows)[static_cast<size_t>(d.p - 1)];
    return row && static_cast<size_t>(i.ivar) <= row->size() ? (*row)[static_cast<size_t>(i.ivar - 1)] : 0.0;
  }
  double Gamma(const TDependent& d, int32_t L) const {
    const auto& c = tree.Blocks[static_cast<size_t>(d.block)].CVect[static_cast<size_t>(L - 1)];
    return static_cast<size_t>(d.p) <= c.size() ? c[static_cast<size_t>(d.p - 1)] : 0.0;
  }
  // an entry of the global matrix; the lower triangle when symmetric
  double A(const TRowMatrix& a, int32_t r, int32_t c, bool symmetric) const {
    if (symmetric && c > r) std::swap(r, c);
    return a[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
  }

  // the dependent coordinates of every block, each named once and within its subsystem
  bool CollectDependents() {
    dependentAt.assign(static_cast<size_t>(n + 1), 0);
    for (size_t b = 0; b < tree.Blocks.size(); ++b) {
      const GijInfRec& info = tree.Blocks[b].Info;
      for (int32_t p = 1; p <= info.ncons; ++p) {
        if (static_cast<size_t>(p) > info.index.size()) return Refuse();
        const IndRec& r = info.index[static_cast<size_t>(p - 1)];
        const TSimGeneralSubsystem* s = r.Isubs >= 1 && r.Isubs <= tree.NSubsTree ? Local(run, tree, r.Isubs) : nullptr;
        if (!s || r.ivar < 1 || r.ivar > Size(*s)) return Refuse();
        const int32_t g = s->SizeShift + r.ivar;
        if (g > n || dependentAt[static_cast<size_t>(g)] != 0) return Refuse();
        deps.push_back({static_cast<int32_t>(b), p, r.Isubs, r.ivar, g});
        dependentAt[static_cast<size_t>(g)] = static_cast<int32_t>(deps.size());
      }
    }
    // the levels solved; fixed-step Runge-Kutta wants the accelerations alone
    if (run.State.IntegrationMethod == 2) {
      levels = {3};
    } else {
      for (int32_t L = 1; L <= std::clamp(eval.ConstraintLevels, 1, 3); ++L) levels.push_back(L);
    }
    top = levels.back();
    return true;
  }
  bool Refuse() {
    // an elimination that names a coordinate twice or outside the tree
    run.State.SimStatus = 43;
    return false;
  }

  double Factor(int32_t L) const { return L == 1 ? run.State.Alpha2 : L == 2 ? run.State.Alpha : 1.0; }

  // B_L = -factor_L b + M f_corr[L] per subsystem into GBVect[L]
  void FormLevelRightHandSides() {
    for (int32_t l = 1; l <= tree.NSubsTree; ++l) {
      TSimGeneralSubsystem* s = Local(run, tree, l);
      if (!s) continue;
      const TSimVector& b = s->ssBVect[1];
      for (int32_t L : levels) {
        const TSimVector& f = s->IntegrSet.f_corr[static_cast<size_t>(L - 1)];
        const bool withCorrection = run.State.IntegrationMethod != 2 && f.size() >= static_cast<size_t>(Size(*s));
        for (int32_t i = 1; i <= Size(*s); ++i) {
          double v = -Factor(L) * b[static_cast<size_t>(i - 1)];
          if (withCorrection) v += MassRowTimes(*s, i, f.data());
          tree.GBVect[static_cast<size_t>(L - 1)][static_cast<size_t>(s->SizeShift + i - 1)] = v;
        }
      }
    }
  }

  // T_i: the unit column of i minus the D-weighted columns of the dependent coordinates
  template <class F>
  void ForT(const IndRec& i, F f) const {
    f(Global(i.Isubs, i.ivar), 1.0);
    for (const TDependent& d : deps)
      if (const double w = D(d, i); w != 0.0) f(d.g, -w);
  }

  bool SolveReduced(int32_t nInd, bool symmetric, bool factored) {
    const double start = StepClockMilliseconds();
    TRowMatrix& a = tree.GMassMatrix;
    // 1. the independent coordinates in tree order
    independent.clear();
    for (int32_t l = 1; l <= tree.NSubsTree; ++l)
      if (const TSimGeneralSubsystem* s = Local(run, tree, l))
        for (int32_t j = 1; j <= Size(*s); ++j)
          if (dependentAt[static_cast<size_t>(s->SizeShift + j)] == 0) independent.push_back({l, j});
    eval.IndependentCoordinates = independent;
    const size_t m = independent.size();
    if (static_cast<int32_t>(m) != nInd) {
      run.State.SimStatus = 43;
      return false;
    }
    // 2. the constraint values moved into the levels: B += A(:, d) gamma_d
    for (int32_t L : levels) {
      std::vector<double>& B = tree.GBVect[static_cast<size_t>(L - 1)];
      for (const TDependent& d : deps) {
        const double g = Gamma(d, L);
        if (g == 0.0) continue;
        for (int32_t r = 1; r <= n; ++r) B[static_cast<size_t>(r - 1)] += A(a, r, d.g, symmetric) * g;
      }
    }
    // 3. the reduced right-hand sides T_i^T B
    for (int32_t L : levels) {
      auto& xl = x[static_cast<size_t>(L - 1)];
      xl.assign(m, 0.0);
      const std::vector<double>& B = tree.GBVect[static_cast<size_t>(L - 1)];
      for (size_t k = 0; k < m; ++k) ForT(independent[k], [&](int32_t g, double w) { xl[k] += w * B[static_cast<size_t>(g - 1)]; });
    }
    // 4., 5. the reduced matrix T^T A T
    TRowMatrix red(m, std::vector<double>(m, 0.0));
    std::vector<std::vector<double>> W(m, std::vector<double>(static_cast<size_t>(n), 0.0));
    if (factored) {
      int32_t status = 0;
      CholeskyDecompose(a, n, status);
      if (status != 0) {
        Fail58(run);
        return false;
      }
      // W_i = L^T T_i
      for (size_t k = 0; k < m; ++k)
        ForT(independent[k], [&](int32_t g, double w) {
          for (int32_t c = 1; c <= g; ++c) W[k][static_cast<size_t>(c - 1)] += a[static_cast<size_t>(g - 1)][static_cast<size_t>(c - 1)] * w;
        });
      for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j <= i; ++j) {
          double s = 0.0;
          for (int32_t c = 0; c < n; ++c)
            if (W[i][static_cast<size_t>(c)] != 0.0) s += W[i][static_cast<size_t>(c)] * W[j][static_cast<size_t>(c)];
          red[i][j] = red[j][i] = s;
        }
    } else {
      // W_i = A T_i; red(j, i) = T_j^T W_i
      for (size_t k = 0; k < m; ++k)
        ForT(independent[k], [&](int32_t g, double w) {
          for (int32_t r = 1; r <= n; ++r) W[k][static_cast<size_t>(r - 1)] += A(a, r, g, symmetric) * w;
        });
      for (size_t i = 0; i < m; ++i)
        for (size_t j = symmetric ? i : 0; j < m; ++j) {
          double s = 0.0;
          ForT(independent[j], [&](int32_t g, double w) { s += w * W[i][static_cast<size_t>(g - 1)]; });
          red[j][i] = s;
          if (symmetric) red[i][j] = s;
        }
    }
    // 6. the reduced system for every level
    const int32_t nr = static_cast<int32_t>(m);
    std::vector<int32_t> rowStart(m), other(m);
    const TRhsVectors rhs = {x[0].empty() ? nullptr : x[0].data(), x[1].empty() ? nullptr : x[1].data(),
                             x[2].empty() ? nullptr : x[2].data()};
    // the sweep solves RightHandSideCount vectors from the first: gather the levels in use at the front
    TRhsVectors packed{};
    for (size_t k = 0; k < levels.size(); ++k) packed[k] = rhs[static_cast<size_t>(levels[k] - 1)];
    const int32_t savedCount = run.Step.RightHandSideCount;
    run.Step.RightHandSideCount = static_cast<int32_t>(levels.size());
    int32_t status = 0;
    if (!symmetric) {
      SolveProfileLU(run.Step, red, packed, nr, status, rowStart.data(), other.data(), nullptr, true, true);
    } else {
      RowProfileStarts(red, nr, rowStart.data());
      SolveProfileCholesky(run.Step, red, packed, nr, status, rowStart.data(), other.data(), true, false);
    }
    run.Step.RightHandSideCount = savedCount;
    eval.SolveMilliseconds = run.Step.StepTimings.Solve = StepClockMilliseconds() - start;
    if (status != 0) {
      Fail58(run);
      return false;
    }
    // 7. the independent increments
    for (int32_t L : levels)
      for (size_t k = 0; k < m; ++k) {
        TSimGeneralSubsystem* s = Local(run, tree, independent[k].Isubs);
        At(s->IntegrSet.dx[static_cast<size_t>(L - 1)], independent[k].ivar) = x[static_cast<size_t>(L - 1)][k];
      }
    return true;
  }

  // lambda = E^T r, r_j the residual of dependent row j of the top-level system
  void Multipliers(const TRowMatrix& a, const std::vector<double>& savedB, const TRowMatrix& E, bool symmetric) {
    std::vector<double> dx(static_cast<size_t>(n), 0.0);
    for (int32_t l = 1; l <= tree.NSubsTree; ++l)
      if (TSimGeneralSubsystem* s = Local(run, tree, l))
        for (int32_t j = 1; j <= Size(*s); ++j)
          dx[static_cast<size_t>(s->SizeShift + j - 1)] = At(s->IntegrSet.dx[static_cast<size_t>(top - 1)], j);
    const size_t nd = deps.size();
    std::vector<double> r(nd, 0.0);
    for (size_t k = 0; k < nd; ++k) {
      double s = -savedB[k];
      for (int32_t c = 1; c <= n; ++c) s += A(a, deps[k].g, c, symmetric) * dx[static_cast<size_t>(c - 1)];
      r[k] = s;
    }
    std::vector<double>& lambda = eval.Multipliers;
    lambda.assign(nd, 0.0);
    if (E.size() < nd) return;
    for (size_t i = 0; i < nd; ++i)
      for (size_t j = 0; j < nd; ++j) lambda[i] += E[j][i] * r[j];
    if (!HasCutReactionsStage(eval)) return;
    // back to forces
    const double scale = top == 1 ? run.State.Alpha2 : top == 2 ? run.State.Alpha : 1.0;
    std::vector<double> forces = lambda;
    for (double& f : forces) f = scale != 0.0 ? f / scale : 0.0;
    CutReactionsStage(eval, tree, forces);
  }
};

// a tree without constraint blocks, explicit: every subsystem with its own mass matrix
void SolveExplicit(TRunData& run, TTreeInfo& tree, double H, TStepObject& main, TRightHandSideRun& eval) {
  const int32_t levels = std::clamp(eval.ConstraintLevels, 1, 3);
  const int32_t savedCount = run.Step.RightHandSideCount;
  run.Step.RightHandSideCount = 1;
  // the step clock's switch read once: while it is off the solve's figure is 0
  const bool clocked = StepClockOn;
  const double start = clocked ? StepClockMilliseconds() : 0.0;
  // the subsystems solved clear their own first-order entries; after a failure every one is cleared
  bool cleared = true;
  for (int32_t l = 1; l <= tree.NSubsTree; ++l) {
    if (run.State.SimStatus != 0) {
      cleared = false;
      break;
    }
    TSimGeneralSubsystem* s = Local(run, tree, l);
    if (!s) continue;
    ClearFirstOrder(*s);
    const int32_t n = Size(*s);
    // b solved in place in slot 1
    std::swap(s->ssBVect[0], s->ssBVect[1]);
    if (n < 1) continue;
    // the numeric equations' profile is the matrix's pattern; its column ends are found
    // again only when a row start moved (or they are not yet those of this order)
    bool ends = false;
    if (s->fNumericEquations) {
      const bool moved = UpdateRowProfileStarts(s->ssMassMatrix, n, s->MassIndxHor.data());
      ends = moved || s->MassEndsOrder != n;
      s->MassEndsOrder = n;
    }
    int32_t status = 0;
    TSimVector& sol = s->ssBVect[0];
    SolveProfileCholesky(run.Step, s->ssMassMatrix, {sol.data(), nullptr, nullptr}, n, status, s->MassIndxHor.data(),
                         s->MassIndxVert.data(), ends, false);
    if (status != 0) {
      Fail58(run);
      cleared = false;
      break;
    }
    // the accelerations are -s
    WriteStepIncrements(run, *s, sol.data(), -1.0, n, H, levels);
  }
  if (!cleared) ClearFirstOrder(run, tree);
  // the compliant cuts' own coordinates follow the bodies, as in the implicit solve
  if (run.State.SimStatus == 0 && run.State.IntegrationMethod != 2 && main.fGlobalCompliant && HasAuxiliaryStage(eval))
    AuxiliaryStage(run, eval, tree);
  eval.SolveMilliseconds = run.Step.StepTimings.Solve = clocked ? StepClockMilliseconds() - start : 0.0;
  run.Step.RightHandSideCount = savedCount;
}

// a tree without constraint blocks, implicit: the tree's step matrix
void SolveImplicit(TRunData& run, TTreeInfo& tree, TStepObject& main, TRightHandSideRun& eval) {
  if (!main.fGlobalCompliant)
    for (int32_t isubs : tree.ISubsTree)
      if (auto* s = run.State.SubsystemAsSim(isubs)) s->ComputeSJointMatrices(false);
  FormStepRightHandSides(run, tree);
  AssembleJacobian(run, tree, main);
  const int32_t n = tree.GSize;
  if (n < 1 || tree.GMassMatrix.size() < static_cast<size_t>(n)) {
    if (n >= 1) Fail58(run);
    return;
  }
  const double start = StepClockMilliseconds();
  const TRhsVectors rhs = {tree.GBVect[0].data(), tree.GBVect[1].data(), tree.GBVect[2].data()};
  int32_t status = 0;
  if (!tree.SimmetricMassMatrix(run)) {
    SolveProfileLU(run.Step, tree.GMassMatrix, rhs, n, status, tree.GMassHor.data(), tree.GMassVert.data(),
                   tree.GMassHorRight.data(), false, !main.KeepDecomposition);
  } else {
    SolveProfileCholesky(run.Step, tree.GMassMatrix, rhs, n, status, tree.GMassHor.data(), tree.GMassVert.data(), true,
                         main.KeepDecomposition);
  }
  main.KeepDecomposition = main.CanKeepDecomposition;
  eval.SolveMilliseconds = run.Step.StepTimings.Solve = StepClockMilliseconds() - start;
  if (status != 0) {
    // a factor that failed is not kept
    main.KeepDecomposition = false;
    return Fail58(run);
  }
  const int32_t levels = std::clamp(run.Step.RightHandSideCount, 1, 3);
  for (int32_t isubs : tree.ISubsTree) {
    auto* s = GeneralOf(run, isubs);
    if (!s) continue;
    for (int32_t L = 1; L <= levels; ++L)
      for (int32_t i = 1; i <= Size(*s) && s->SizeShift + i <= n; ++i)
        At(s->IntegrSet.dx[static_cast<size_t>(L - 1)], i) =
            tree.GBVect[static_cast<size_t>(L - 1)][static_cast<size_t>(s->SizeShift + i - 1)];
  }
  ClearFirstOrder(run, tree);
  if (main.fGlobalCompliant && HasAuxiliaryStage(eval)) AuxiliaryStage(run, eval, tree);
}

}  // namespace

void WriteStepIncrements(TRunData& run, TSimGeneralSubsystem& s, const double* solution, double sign, int32_t n,
                         double H, int32_t levels) {
  auto& dx = s.IntegrSet.dx;
  auto& f = s.IntegrSet.f_corr;
  const bool accelerationsOnly = run.State.IntegrationMethod == 2;
  const double alpha2 = run.State.Alpha2;
  for (int32_t i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double a = sign * solution[k];
    // fixed-step Runge-Kutta wants the accelerations alone
    if (accelerationsOnly) {
      dx[2][k] = a;
      continue;
    }
    dx[0][k] = f[0][k] + a * alpha2;
    if (levels >= 2) dx[1][k] = f[1][k] + a * H;
    if (levels == 3) dx[2][k] = a;
  }
}

int32_t StartEvaluation(TRunData& run, TTreeInfo& tree, double H, const TRightHandSideRun& eval) {
  const int32_t method = run.State.IntegrationMethod;
  if (method == 0 || method == 1) {
    run.State.Alpha2 = method == 0 && eval.BdfOrder == 1 ? H * H / 2.0 : H * H;
    run.State.Alpha = H;
  }
  run.Step.StepFactorH = run.State.Alpha;
  run.Step.StepFactorH2 = run.State.Alpha2;
  const int32_t savedCount = run.Step.RightHandSideCount;
  run.Step.RightHandSideCount = std::clamp(eval.ConstraintLevels, 1, 3);
  tree.ConstraintOrder = method == 2 ? 3 : run.Step.RightHandSideCount;
  return savedCount;
}

bool HasEulerParameterStage(const TRightHandSideRun& eval) {
  return eval.RunOwnStages ? eval.EulerParameters : static_cast<bool>(eval.SetEulerParameterConstraints);
}

void EulerParameterConstraintsStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree) {
  if (eval.RunOwnStages)
    SetEulerParameterConstraints(run, tree, true);
  else if (eval.SetEulerParameterConstraints)
    eval.SetEulerParameterConstraints(tree);
}

void SwitchDependentEulerParameterStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree) {
  if (eval.RunOwnStages)
    SwitchDependentEulerParameter(run, tree);
  else if (eval.SwitchDependentEulerParameter)
    eval.SwitchDependentEulerParameter(tree);
}

bool HasCouplingTermsStage(const TRightHandSideRun& eval) {
  return eval.RunOwnStages || static_cast<bool>(eval.ComputeCouplingTerms);
}

void CouplingTermsStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree, TRowMatrix* E) {
  if (eval.RunOwnStages)
    ComputeCouplingTerms(run, tree, E, true);
  else if (eval.ComputeCouplingTerms)
    eval.ComputeCouplingTerms(tree, E);
}

bool HasAuxiliaryStage(const TRightHandSideRun& eval) {
  return eval.RunOwnStages || static_cast<bool>(eval.ComputeAuxiliary);
}

void AuxiliaryStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree) {
  // the cut joints' own coordinates follow the increments of the tree's
  if (eval.RunOwnStages)
    tree.ComputeAuxiliary(run);
  else if (eval.ComputeAuxiliary)
    eval.ComputeAuxiliary(tree);
}

bool HasCutReactionsStage(const TRightHandSideRun& eval) {
  return eval.RunOwnStages || static_cast<bool>(eval.DistributeCutReactions);
}

void CutReactionsStage(TRightHandSideRun& eval, TTreeInfo& tree, const std::vector<double>& forces) {
  if (eval.RunOwnStages)
    DistributeCutReactions(tree, forces);
  else if (eval.DistributeCutReactions)
    eval.DistributeCutReactions(tree, forces);
}

void ComputeRightHandSide(TRunData& run, TTreeInfo& tree, double H, TStepObject& main, TRightHandSideRun& eval) {
  // 1. a kept factor serves a limited number of evaluations
  if (++main.DecompositionCount >= main.KeepDecompositionCount) {
    main.KeepDecomposition = false;
    main.DecompositionCount = 0;
  }
  // 2. (the run's own stages or the hooks stay the same through the evaluation)
  const bool eulerParameters = HasEulerParameterStage(eval);
  if (eulerParameters) EulerParameterConstraintsStage(run, eval, tree);
  // 3. Adams-Bashforth-Moulton with two levels computes no reactions
  const bool savedReactions = eval.ComputeCutReactions;
  const bool abm2 = run.State.IntegrationMethod == 1 && eval.ConstraintLevels == 2;
  if (abm2) eval.ComputeCutReactions = false;
  // 4., 5. the step factors
  ++eval.EvaluationCount;
  const int32_t savedCount = StartEvaluation(run, tree, H, eval);
  // 6. the equations of motion, the constraint blocks and the solve
  auto solve = [&](TTreeInfo&, bool constrained) {
    if (!constrained) {
      // 7., 8. the fixed-step Runge-Kutta method wants the accelerations
      // themselves: a step matrix of its unit step factors would give none
      if (!run.Settings.Integration.Jacobian || run.State.IntegrationMethod == 2)
        SolveExplicit(run, tree, H, main, eval);
      else
        SolveImplicit(run, tree, main, eval);
    } else {
      // 9.
      TNullSpaceStep(run, tree, H, main, eval).Solve();
    }
  };
  // by reference: the function object then holds no copy on the heap
  ForwardDynamics(run, tree, main, std::ref(solve));
  // 10.
  run.Step.RightHandSideCount = savedCount;
  if (abm2) eval.ComputeCutReactions = savedReactions;
  if (eulerParameters) SwitchDependentEulerParameterStage(run, eval, tree);
}

}  // namespace qw
