#include "integration/linear_analysis.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "integration/coupling_elimination.h"
#include "integration/euler_parameters.h"
#include "integration/main_run_object.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "model/identifiers.h"
#include "modeltext/error_code_messages.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"
#include "simulation/subsystem_arrays.h"

namespace qw {

bool BreakBySingularJacobian = true;

TLinearMatrices& LinearMatrices(TRunData& run) { return run.LinearMatrices; }

namespace {

// one coordinate of the tree: its subsystem and its number there (1-based)
struct TLinearCoordinate {
  TSimGeneralSubsystem* S;
  int32_t Index;
  int32_t Local;  // the subsystem's place in the tree (1-based)
  int32_t Isubs;  // its number in the model
  int32_t Row;    // its row in the subsystem's equations (an Euler parameter's packed row)
};

// the tree's coordinates and the evaluations of its equations at given states:
// a state is written into the predicted state only, so the run's own state
// stays as it is until the caller moves it
class TLinearRun {
 public:
  TLinearRun(TRunData& run, TTreeInfo& tree) : run(run), tree(tree) {
    int32_t local = 0;
    for (int32_t isubs : tree.ISubsTree) {
      ++local;
      TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs);
      if (!S) continue;
      // the predicted state holds every variable the evaluation reads
      for (int32_t level = 0; level < 2; ++level) {
        TSimVector& p = S->IntegrSet.pred_[static_cast<size_t>(level)];
        if (p.size() < S->xss[static_cast<size_t>(level)].size()) p.resize(S->xss[static_cast<size_t>(level)].size(), 0.0);
      }
      const int32_t n = std::min<int32_t>(MassOrder(*S), static_cast<int32_t>(S->xss[0].size()));
      // Euler parameters: of each quaternion the largest parameter depends on
      // the others through the unit sphere; the equations (and the cut
      // constraints' rows) hold the other three in the places packed ahead of it
      std::vector<int32_t> row(static_cast<size_t>(n + 1));
      for (int32_t j = 0; j <= n; ++j) row[static_cast<size_t>(j)] = j;
      TSimSubsystem* sim = S->AsSim();
      if (sim)
        for (int32_t i = 0; i < sim->QuaternionList.Count(); ++i) {
          const int32_t at = sim->QuaternionList.Items(i)->iquater;
          if (at < 0 || at + 4 > n) continue;
          int32_t dep = 1;
          for (int32_t j = 2; j <= 4; ++j)
            if (std::fabs(S->X(at + j)) > std::fabs(S->X(at + dep))) dep = j;
          for (int32_t j = 1, m = 0; j <= 4; ++j) row[static_cast<size_t>(at + j)] = j == dep ? 0 : at + ++m;
          dependentParameters.push_back({sim->QuaternionList.Items(i), at + dep});
        }
      for (int32_t j = 1; j <= n; ++j)
        if (row[static_cast<size_t>(j)] > 0) coordinates.push_back({S, j, local, isubs, row[static_cast<size_t>(j)]});
    }
  }
  int32_t Size() const { return static_cast<int32_t>(coordinates.size()); }

  std::vector<double> Coordinates() const {
    std::vector<double> q;
    for (const TLinearCoordinate& c : coordinates) q.push_back(c.S->X(c.Index));
    return q;
  }

  // b = -Q at (q, v) (the residual of M a + b = 0), and the mass matrix when asked;
  // false when a procedure failed (SimStatus)
  bool Evaluate(const std::vector<double>& q, const std::vector<double>& v, std::vector<double>& b,
                TDenseMatrix* M) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs))
        for (int32_t level = 0; level < 2; ++level)
          std::copy(S->xss[static_cast<size_t>(level)].begin(), S->xss[static_cast<size_t>(level)].end(),
                    S->IntegrSet.pred_[static_cast<size_t>(level)].begin());
    for (size_t k = 0; k < coordinates.size(); ++k) {
      const TLinearCoordinate& c = coordinates[k];
      c.S->IntegrSet.pred_[0][static_cast<size_t>(c.Index - 1)] = q[k];
      c.S->IntegrSet.pred_[1][static_cast<size_t>(c.Index - 1)] = v.empty() ? 0.0 : v[k];
    }
    if (!dependentParameters.empty()) {
      // the equations in the independent parameters, the dependent one on the sphere
      SetEulerParameterConstraints(run, tree, true);
      bool same = true;
      for (const auto& [quaternion, dependent] : dependentParameters) same = same && quaternion->iqdepend == dependent;
      if (!same) {
        SwitchDependentEulerParameter(run, tree);
        return false;
      }
    }
    const bool predicted = run.State.UsePredictedState;
    const bool massMatrices = tree.GetMMCompute();
    tree.SetMMCompute(run, M != nullptr);
    tree.ClearForceArray(run);
    TStepObject step;
    TMainObject& main = run.Main;
    step.StartNewStep = [&main] { main.StartNewStep(); };
    EvaluateEquationsOfMotion(run, tree, step, TForwardStage::Equations);
    if (!dependentParameters.empty()) SwitchDependentEulerParameter(run, tree);
    tree.SetMMCompute(run, massMatrices);
    run.State.UsePredictedState = predicted;
    ++LinearMatrices(run).RightHandSides;
    LinearMatrices(run).RightHandSideSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.State.SimStatus != 0) return false;
    b.assign(coordinates.size(), 0.0);
    for (size_t k = 0; k < coordinates.size(); ++k) {
      const TLinearCoordinate& c = coordinates[k];
      const double* slot = BSlot(*c.S, 2);
      b[k] = slot ? slot[c.Row - 1] : 0.0;
    }
    if (M) {
      const size_t n = coordinates.size();
      M->assign(n, std::vector<double>(n, 0.0));
      for (size_t k1 = 0; k1 < n; ++k1)
        for (size_t k2 = 0; k2 <= k1; ++k2) {
          const TLinearCoordinate &a = coordinates[k1], &c = coordinates[k2];
          if (a.S != c.S) continue;
          const int32_t i = std::max(a.Row, c.Row), j = std::min(a.Row, c.Row);
          if (j >= MassRowStart(*a.S, i)) (*M)[k1][k2] = a.S->Mass(i, j);
        }
    }
    return true;
  }

  // columns of (b(perturbed) - b0) / dx, perturbing the coordinates (level 0) or the velocities (1)
  bool Differences(const std::vector<double>& q, const std::vector<double>& b0, int32_t level, double dx,
                   TDenseMatrix& out, bool interruptible, const TAnalysisProgress* progress) {
    const size_t n = coordinates.size();
    out.assign(n, std::vector<double>(n, 0.0));
    std::vector<double> b1, qj = q, vj(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
      if (progress) {
        if (progress->Position) progress->Position(static_cast<int32_t>(j + 1), static_cast<int32_t>(n));
        if (progress->ProcessMessages) progress->ProcessMessages();
      }
      if (interruptible) {
        if (integration::Services().ProcessMessages) integration::Services().ProcessMessages();
        if (LinearAnalysisInterrupted) return false;
      }
      if (level == 0) qj[j] += dx;
      else vj[j] = dx;
      const bool ok = Evaluate(qj, vj, b1, nullptr);
      qj[j] = q[j];
      vj[j] = 0.0;
      if (!ok) return false;
      for (size_t r = 0; r < n; ++r) out[r][j] = (b1[r] - b0[r]) / dx;
    }
    return true;
  }

  // the run's own state: coordinates q, velocities zero, the predicted state the same
  void MoveTo(const std::vector<double>& q) {
    for (size_t k = 0; k < coordinates.size(); ++k) coordinates[k].S->X(coordinates[k].Index) = q[k];
    // the dependent Euler parameters back on the sphere
    for (const auto& [quaternion, dependent] : dependentParameters) {
      TSimGeneralSubsystem* S = nullptr;
      for (const TLinearCoordinate& c : coordinates)
        if (c.Index > quaternion->iquater && c.Index <= quaternion->iquater + 4) S = c.S;
      if (!S) continue;
      double others = 0.0;
      for (int32_t j = quaternion->iquater + 1; j <= quaternion->iquater + 4; ++j)
        if (j != dependent) others += S->X(j) * S->X(j);
      S->X(dependent) = std::copysign(std::sqrt(std::max(1.0 - others, 0.0)), S->X(dependent));
    }
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) {
        std::fill(S->xss[1].begin(), S->xss[1].end(), 0.0);
        for (int32_t level = 0; level < 2; ++level)
          std::copy(S->xss[static_cast<size_t>(level)].begin(), S->xss[static_cast<size_t>(level)].end(),
                    S->IntegrSet.pred_[static_cast<size_t>(level)].begin());
      }
  }

  // ---- trees held by cut constraints: the state moves on the constraints,
  // written into the run's own state (and the predicted state with it)

  std::vector<double> Velocities() const {
    std::vector<double> v;
    for (const TLinearCoordinate& c : coordinates) v.push_back(c.S->V(c.Index));
    return v;
  }
  const std::vector<TLinearCoordinate>& All() const { return coordinates; }

  // every variable of every subsystem of the tree, coordinates and velocities
  using TTreeState = std::vector<std::array<TSimVector, 2>>;
  TTreeState Save() const {
    TTreeState saved;
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) saved.push_back({S->xss[0], S->xss[1]});
    return saved;
  }
  void Restore(const TTreeState& saved) {
    size_t b = 0;
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) {
        for (size_t level = 0; level < 2; ++level) {
          std::copy(saved[b][level].begin(), saved[b][level].end(), S->xss[level].begin());
          std::copy(S->xss[level].begin(), S->xss[level].end(), S->IntegrSet.pred_[level].begin());
        }
        ++b;
      }
  }
  // the velocities of the whole tree zero (the cut joints' own included)
  void ZeroVelocities() {
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) {
        std::fill(S->xss[1].begin(), S->xss[1].end(), 0.0);
        std::copy(S->xss[1].begin(), S->xss[1].end(), S->IntegrSet.pred_[1].begin());
      }
  }

  // the dependent coordinates follow the independent ones onto the
  // constraints, positions and velocities: passes of the run's own constraint
  // solution until the residual is below 1e-7 (21 at most); false with
  // message 202 when it stays above
  bool Satisfy(bool report = true) {
    double norm = 1.0;
    // positions and velocities
    const int32_t order = tree.ConstraintOrder;
    tree.ConstraintOrder = 2;
    for (int32_t k = 0; k < 21 && norm > 1e-7; ++k) {
      run.Values.ConstraintError[0] = run.Values.ConstraintError[1] = 0.0;
      MainRunObject().SatisfyConstraints(tree);
      if (run.State.SimStatus != 0) break;
      norm = std::fabs(run.Step.ConstraintResidualNorms[0]);
    }
    tree.ConstraintOrder = order;
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs))
        for (size_t level = 0; level < 2; ++level)
          std::copy(S->xss[level].begin(), S->xss[level].end(), S->IntegrSet.pred_[level].begin());
    if (run.State.SimStatus != 0 || !(norm <= 1e-7)) {
      run.State.SimStatus = 0;
      if (report) ShowErrorByCode(202, CurrentObjectName, 1);
      return false;
    }
    return true;
  }

  // b (full) and the mass matrix at the run's own state
  bool EvaluateHere(std::vector<double>& b, TDenseMatrix* M) { return Evaluate(Coordinates(), Velocities(), b, M); }

  // the reduction to the independent coordinates at the state just evaluated:
  // the constraint blocks there, each row solved for one dependent coordinate
  // (q_d = gamma - D q_i), T = dq/dq_i = [I; -D], f = T^T b, M_r = T^T M T.
  // Choose: the dependent coordinates are picked here (all coordinates free)
  // and the independent ones are fixed for the following reductions; else
  // the same dependent coordinates must come out (message 201). Euler
  // parameters: the blocks are formed in the packed places of the equations
  // (the sphere's dependent parameter is none of the coordinates here)
  bool Reduce(const std::vector<double>& b, std::vector<double>& f, const TDenseMatrix* M, TDenseMatrix* Mr,
              bool choose) {
    const bool packed = !dependentParameters.empty();
    if (packed) {
      SetEulerParameterConstraints(run, tree, true);
      bool same = true;
      for (const auto& [quaternion, dependent] : dependentParameters) same = same && quaternion->iqdepend == dependent;
      if (!same) {
        SwitchDependentEulerParameter(run, tree);
        ShowErrorByCode(201, CurrentObjectName, 1);
        return false;
      }
    }
    if (choose) tree.ClearCoordIndices(run, 0);
    int32_t count = 0;
    ComputeGroupConstraints(run, count, tree, true, true);
    bool ok = run.State.SimStatus == 0;
    if (ok && count > 0) ComputeCouplingTerms(run, tree, nullptr, true);
    ok = ok && run.State.SimStatus == 0;
    const size_t n = coordinates.size();
    std::vector<int32_t> dependentRow(n, -1);  // the (block, row) entry of rows
    struct TRow {
      size_t block;
      int32_t p;
    };
    std::vector<TRow> rows;
    for (size_t bl = 0; ok && bl < tree.Blocks.size(); ++bl) {
      const GijInfRec& info = tree.Blocks[bl].Info;
      for (int32_t p = 1; ok && p <= info.ncons; ++p) {
        const IndRec r = static_cast<size_t>(p) <= info.index.size() ? info.index[static_cast<size_t>(p - 1)] : IndRec{};
        size_t k = 0;
        while (k < n && !(coordinates[k].Local == r.Isubs && coordinates[k].Row == r.ivar)) ++k;
        if (k == n || dependentRow[k] >= 0) {
          ok = false;
          break;
        }
        dependentRow[k] = static_cast<int32_t>(rows.size());
        rows.push_back({bl, p});
      }
    }
    if (ok) {
      std::vector<size_t> ind;
      for (size_t k = 0; k < n; ++k)
        if (dependentRow[k] < 0) ind.push_back(k);
      if (choose) {
        independent = ind;
        for (size_t k : independent) {
          std::vector<int32_t>& flags = coordinates[k].S->IndxG;
          if (flags.size() >= static_cast<size_t>(coordinates[k].Row)) flags[static_cast<size_t>(coordinates[k].Row - 1)] = 1;
        }
      } else if (ind != independent) {
        ok = false;
      }
    }
    if (ok) {
      const size_t m = independent.size();
      T.assign(n, std::vector<double>(m, 0.0));
      for (size_t c = 0; c < m; ++c) T[independent[c]][c] = 1.0;
      for (size_t k = 0; k < n; ++k) {
        if (dependentRow[k] < 0) continue;
        const TRow& row = rows[static_cast<size_t>(dependentRow[k])];
        for (size_t c = 0; c < m; ++c) T[k][c] = -Dependency(row.block, row.p, coordinates[independent[c]]);
      }
    }
    FreeGroupConstraints(tree);
    if (packed) SwitchDependentEulerParameter(run, tree);
    if (!ok) {
      run.State.SimStatus = 0;
      ShowErrorByCode(201, CurrentObjectName, 1);
      return false;
    }
    const size_t m = independent.size();
    f.assign(m, 0.0);
    for (size_t k = 0; k < n; ++k)
      for (size_t c = 0; c < m; ++c)
        if (T[k][c] != 0.0) f[c] += T[k][c] * b[k];
    if (M && Mr) {
      // W = M T (M full symmetric from its lower triangle), then T^T W
      TDenseMatrix W(n, std::vector<double>(m, 0.0));
      for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k) {
          const double a = k <= i ? (*M)[i][k] : (*M)[k][i];
          if (a == 0.0) continue;
          for (size_t c = 0; c < m; ++c) W[i][c] += a * T[k][c];
        }
      Mr->assign(m, std::vector<double>(m, 0.0));
      for (size_t r = 0; r < m; ++r)
        for (size_t c = 0; c <= r; ++c) {
          double s = 0.0;
          for (size_t k = 0; k < n; ++k) s += T[k][r] * W[k][c];
          (*Mr)[r][c] = s;
        }
    }
    return true;
  }
  const std::vector<size_t>& Independent() const { return independent; }
  // the independent coordinates to q (the dependent ones follow with Satisfy)
  void SetIndependent(const std::vector<double>& q) {
    for (size_t c = 0; c < independent.size(); ++c) {
      const TLinearCoordinate& k = coordinates[independent[c]];
      k.S->X(k.Index) = q[c];
    }
  }
  std::vector<double> IndependentValues(int32_t level) const {
    std::vector<double> q;
    for (size_t k : independent) {
      const TLinearCoordinate& c = coordinates[k];
      q.push_back(level == 0 ? c.S->X(c.Index) : c.S->V(c.Index));
    }
    return q;
  }

 private:
  // the entry of the solved row p of block bl at coordinate c (0 where the row does not reach it)
  double Dependency(size_t bl, int32_t p, const TLinearCoordinate& c) const {
    const TConstraintBlock& block = tree.Blocks[bl];
    if (c.Local < 1 || static_cast<size_t>(c.Local) > block.GMatr.size()) return 0.0;
    const auto& slot = block.GMatr[static_cast<size_t>(c.Local - 1)];
    if (!slot || static_cast<size_t>(p) > slot->size()) return 0.0;
    const std::vector<double>* row = (*slot)[static_cast<size_t>(p - 1)];
    return row && static_cast<size_t>(c.Row) <= row->size() ? (*row)[static_cast<size_t>(c.Row - 1)] : 0.0;
  }
  std::vector<size_t> independent;
  TDenseMatrix T;

  TRunData& run;
  TTreeInfo& tree;
  std::vector<TLinearCoordinate> coordinates;
  // each quaternion and its dependent parameter (the subsystem's coordinate number)
  std::vector<std::pair<TSimQuaternion*, int32_t>> dependentParameters;
};

// K x = f by elimination with partial pivoting; a pivot at most 1e-8 times the
// largest entry is vanishing: with Strict and a non-zero right side the solve
// fails, else that pivot becomes 100 times its right side
bool SolveNewtonMatrix(TDenseMatrix a, std::vector<double>& x, bool strict) {
  const size_t n = a.size();
  double scale = 0.0;
  for (const auto& r : a)
    for (double v : r) scale = std::max(scale, std::fabs(v));
  const double tolerance = 1e-8 * (scale > 0.0 ? scale : 1.0);
  for (size_t k = 0; k < n; ++k) {
    size_t p = k;
    for (size_t i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
    std::swap(a[k], a[p]);
    std::swap(x[k], x[p]);
    if (!(std::fabs(a[k][k]) > tolerance)) {
      if (x[k] == 0.0) {
        a[k][k] = 1.0;
      } else {
        if (strict) return false;
        a[k][k] = 100.0 * x[k];
      }
    }
    for (size_t i = k + 1; i < n; ++i) {
      const double f = a[i][k] / a[k][k];
      if (f == 0.0) continue;
      for (size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      x[i] -= f * x[k];
    }
  }
  for (size_t k = n; k-- > 0;) {
    double s = x[k];
    for (size_t j = k + 1; j < n; ++j) s -= a[k][j] * x[j];
    x[k] = s / a[k][k];
  }
  for (double v : x)
    if (!std::isfinite(v)) return false;
  return true;
}

std::string General5(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.5g", v);
  return b;
}

void Redraw(bool recalc) {
  auto& s = integration::Services();
  if (recalc && s.RecalcAllAWindows) s.RecalcAllAWindows();
  if (!recalc && s.DrawAllAWindows) s.DrawAllAWindows();
}

TTreeInfo* TreeOf(TRunData& run, int32_t Tree) {
  if (Tree < 1 || Tree > static_cast<int32_t>(run.Trees.SimTreeList.size())) return nullptr;
  return run.Trees.SimTreeList[static_cast<size_t>(Tree - 1)].get();
}

// M = L L^T in place (the lower triangle); false when M is not positive definite
bool CholeskyLower(TDenseMatrix& L) {
  const size_t n = L.size();
  double scale = 0.0;
  for (size_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(L[i][i]));
  for (size_t j = 0; j < n; ++j) {
    double d = L[j][j];
    for (size_t k = 0; k < j; ++k) d -= L[j][k] * L[j][k];
    if (!(d > 1e-14 * scale) || !std::isfinite(d)) return false;
    L[j][j] = std::sqrt(d);
    for (size_t i = j + 1; i < n; ++i) {
      double s = L[i][j];
      for (size_t k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
      L[i][j] = s / L[j][j];
    }
    for (size_t k = j + 1; k < n; ++k) L[j][k] = 0.0;
  }
  return true;
}

}  // namespace

namespace {

// the contacts' steady state for the life of an analysis
class TSteadyContacts {
 public:
  explicit TSteadyContacts(TRunData& run) : run(run), was(run.Contacts.SteadyState) { run.Contacts.SteadyState = true; }
  ~TSteadyContacts() { run.Contacts.SteadyState = was; }
  TSteadyContacts(const TSteadyContacts&) = delete;
  TSteadyContacts& operator=(const TSteadyContacts&) = delete;

 private:
  TRunData& run;
  bool was;
};

struct TLinearSteps {
  double dx, eps, relaxation;
  int32_t nitermax;
};

// the equilibrium and the matrices of a tree held by cut constraints, in its
// independent coordinates: Newton iterations on the reduced forces T^T b with
// the dependent coordinates put back on the constraints after every move
bool LoopLinearModel(TRunData& run, TTreeInfo& tree, TLinearRun& lin, const TLinearSteps& set, bool RedrawIterations,
                     bool ComputeMassMatrix, bool ComputeStiffness, bool ComputeDamping, const TErrorLabel& ErrorLabel,
                     bool RedrawAtEnd, const TAnalysisProgress* Progress) {
  TLinearMatrices& lm = LinearMatrices(run);
  // the coordinate-fixation file of the model holds chosen coordinates while
  // the loop is closed with the cut gearing in place
  tree.AddCutGearing(run);
  bool ok = true;
  // (the model folder's own, as the coordinates window keeps it)
  const std::string fix = ObjectsFolder + "/" + CurrentObjectName + "/" + CurrentObjectName + ".fix";
  if (!CurrentObjectName.empty() && ReadFixFile(run, fix)) {
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) S->Refresh(run);
    tree.AddCutGearing(run);
    ok = lin.Satisfy();
  }
  tree.RemoveCutGearing(run);
  if (!ok) return false;
  lin.ZeroVelocities();
  tree.ClearCoordIndices(run, 0);
  if (!lin.Satisfy()) return false;

  std::vector<double> b, f0, f1;
  // the columns of the reduced forces' differences in the independent coordinates (level 0) or velocities (1)
  auto columns = [&](int32_t level, TDenseMatrix& out, bool interruptible) {
    const size_t m = lin.Independent().size();
    out.assign(m, std::vector<double>(m, 0.0));
    const TLinearRun::TTreeState saved = lin.Save();
    for (size_t j = 0; j < m; ++j) {
      if (Progress) {
        if (Progress->Position) Progress->Position(static_cast<int32_t>(j + 1), static_cast<int32_t>(m));
        if (Progress->ProcessMessages) Progress->ProcessMessages();
      }
      if (interruptible) {
        if (integration::Services().ProcessMessages) integration::Services().ProcessMessages();
        if (LinearAnalysisInterrupted) return false;
      }
      const TLinearCoordinate& c = lin.All()[lin.Independent()[j]];
      if (level == 0) c.S->X(c.Index) += set.dx;
      else c.S->V(c.Index) = set.dx;
      const bool done = lin.Satisfy() && lin.EvaluateHere(b, nullptr) && lin.Reduce(b, f1, nullptr, nullptr, false);
      lin.Restore(saved);
      if (!done || f1.size() != m) return false;
      for (size_t r = 0; r < m; ++r) out[r][j] = (f1[r] - f0[r]) / set.dx;
    }
    return true;
  };

  TDenseMatrix K;
  bool converged = false;
  int32_t count = 0;
  if (Progress && Progress->SubProcess) Progress->SubProcess("Evaluation of stiffness matrix");
  for (;;) {
    ++lm.Iterations;
    if (Progress && Progress->ProcessText) Progress->ProcessText("Computation of equilibrium; iteration ->" + std::to_string(count));
    if (!lin.EvaluateHere(b, nullptr) || !lin.Reduce(b, f0, nullptr, nullptr, true)) break;
    if (!columns(0, K, true)) break;
    std::vector<double> delta = f0;
    if (!SolveNewtonMatrix(K, delta, BreakBySingularJacobian)) {
      ShowErrorByCode(204, CurrentObjectName, 1);
      break;
    }
    double e = 0.0;
    std::vector<double> q = lin.IndependentValues(0);
    for (size_t j = 0; j < q.size(); ++j) {
      e += std::fabs(delta[j]);
      q[j] -= delta[j] * set.relaxation;
    }
    lin.SetIndependent(q);
    if (ErrorLabel) ErrorLabel("e=" + General5(e));
    if (integration::Services().ProcessMessages) integration::Services().ProcessMessages();
    if (!lin.Satisfy()) break;
    if (e < set.eps) {
      converged = true;
      break;
    }
    if (!std::isfinite(e) || e > 1e22) {
      ShowErrorByCode(205, CurrentObjectName, 1);
      break;
    }
    ++count;
    if (count > set.nitermax) {
      if (ShowErrorByCode(206, CurrentObjectName, 3)) break;
      count = 0;
    }
    if (count > 1 && RedrawIterations && RedrawAtEnd) Redraw(false);
  }
  if (!converged) return false;

  const size_t m = lin.Independent().size();
  lm.SizeGen = static_cast<int32_t>(m);
  lm.Coordinates.clear();
  for (size_t k : lin.Independent()) lm.Coordinates.push_back({lin.All()[k].Isubs, lin.All()[k].Index});
  if (ComputeMassMatrix) {
    TDenseMatrix M, Mr;
    if (lin.EvaluateHere(b, &M) && lin.Reduce(b, f0, &M, &Mr, false)) lm.LinearMass = Mr;
  }
  if (ComputeStiffness || ComputeDamping) {
    if (!lin.EvaluateHere(b, nullptr) || !lin.Reduce(b, f0, nullptr, nullptr, false)) return true;
  }
  if (ComputeStiffness) {
    if (Progress && Progress->ProcessText) Progress->ProcessText("Evaluation of system matrices");
    if (columns(0, K, false)) lm.LinearStiffness = K;
  } else {
    lm.LinearStiffness = K;
  }
  if (ComputeDamping) {
    if (Progress && Progress->SubProcess) Progress->SubProcess("Evaluation of damping matrix");
    TDenseMatrix D;
    run.Step.RightHandSideCount = 2;
    if (columns(1, D, false)) lm.LinearDamping = D;
  }
  lin.ZeroVelocities();
  if (RedrawAtEnd) Redraw(false);
  return true;
}

// each quaternion of which the last analysis named three parameters: the
// fourth back on the unit sphere, with the sign it has. Three parameters
// already outside the sphere are scaled onto it and the fourth is zero.
void PutQuaternionsOnTheSphere(TRunData& run, TTreeInfo& tree) {
  const auto& named = LinearMatrices(run).Coordinates;
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs);
    TSimSubsystem* sim = S ? S->AsSim() : nullptr;
    if (!sim) continue;
    const int32_t n = static_cast<int32_t>(S->xss[0].size());
    for (int32_t i = 0; i < sim->QuaternionList.Count(); ++i) {
      const int32_t at = sim->QuaternionList.Items(i)->iquater;
      if (at < 0 || at + 4 > n) continue;
      int32_t dependent = 0, count = 0;
      for (int32_t j = at + 1; j <= at + 4; ++j) {
        if (std::find(named.begin(), named.end(), std::pair<int32_t, int32_t>{isubs, j}) != named.end()) ++count;
        else dependent = j;
      }
      if (count != 3) continue;
      double others = 0.0;
      for (int32_t j = at + 1; j <= at + 4; ++j)
        if (j != dependent) others += S->X(j) * S->X(j);
      if (others <= 1.0) {
        S->X(dependent) = std::copysign(std::sqrt(1.0 - others), S->X(dependent));
      } else {
        const double scale = 1.0 / std::sqrt(others);
        for (int32_t j = at + 1; j <= at + 4; ++j)
          if (j != dependent) S->X(j) *= scale;
        S->X(dependent) = 0.0;
      }
    }
  }
}

}  // namespace

bool ComputeLinearModel(TRunData& run, int32_t Tree, bool RedrawIterations, bool ComputeMassMatrix,
                        bool ComputeStiffness, bool ComputeDamping, const TErrorLabel& ErrorLabel,
                        bool RedrawOnFailure, bool RedrawAtEnd, const TAnalysisProgress* Progress) {
  TTreeInfo* tree = TreeOf(run, Tree);
  if (!tree) return false;
  TLinearMatrices& lm = LinearMatrices(run);
  lm.RightHandSides = 0;
  lm.RightHandSideSeconds = 0.0;
  lm.Iterations = 0;
  const bool constrained = tree->ANIntern > 0 || tree->ANExtern > 0;
  // the constraint solution calls the run's own object
  TRunEntry entry(run);
  // the contacts act as their steady-state marks say while the analysis evaluates
  const TSteadyContacts steadyContacts(run);
  const int32_t method = run.State.IntegrationMethod;
  if (method == 9) run.State.IntegrationMethod = 5;
  LinearAnalysisInterrupted = false;
  StoreStateSnapshot(run, 1);
  run.State.SimStatus = 0;
  const int32_t rhsCount = run.Step.RightHandSideCount;
  run.Main.SimulationStarts(run, true);

  const TIntegrationSettings& set = run.Settings.Integration;
  const double dx = set.DxLinear != 0.0 ? set.DxLinear : 1e-7;
  const double eps = set.EpsLinear;
  const double relaxation = set.CRelaxationLinear;
  const int32_t nitermax = std::max(set.NIterMaxLinear, 1);

  // a failed analysis puts the state of its start back; either way the run's
  // settings are as they were before it
  auto finish = [&](bool found) {
    if (!found) {
      RestoreStateSnapshot(run, 1, true);
      if (RedrawOnFailure) Redraw(true);
    }
    StoreStateSnapshot(run, 2);
    run.Main.SimulationStarts(run, false);
    run.State.SimStatus = 0;
    run.Step.RightHandSideCount = rhsCount;
    run.State.IntegrationMethod = method;
    return found;
  };
  TLinearRun lin(run, *tree);
  if (constrained) {
    const bool found = LoopLinearModel(run, *tree, lin, {dx, eps, relaxation, nitermax}, RedrawIterations,
                                       ComputeMassMatrix, ComputeStiffness, ComputeDamping, ErrorLabel, RedrawAtEnd,
                                       Progress);
    tree->ClearCoordIndices(run, 0);
    return finish(found);
  }
  const int32_t n = lin.Size();
  std::vector<double> q = lin.Coordinates(), zero(static_cast<size_t>(n), 0.0), b0;
  TDenseMatrix K;
  bool converged = n == 0;
  int32_t count = 0;
  if (Progress && Progress->SubProcess) Progress->SubProcess("Evaluation of stiffness matrix");
  while (!converged) {
    ++lm.Iterations;
    if (Progress && Progress->ProcessText) Progress->ProcessText("Computation of equilibrium; iteration ->" + std::to_string(count));
    if (!lin.Evaluate(q, zero, b0, nullptr)) break;
    if (!lin.Differences(q, b0, 0, dx, K, true, Progress)) break;
    std::vector<double> delta = b0;
    if (!SolveNewtonMatrix(K, delta, BreakBySingularJacobian)) {
      ShowErrorByCode(204, CurrentObjectName, 1);
      break;
    }
    double e = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      e += std::fabs(delta[static_cast<size_t>(j)]);
      q[static_cast<size_t>(j)] -= delta[static_cast<size_t>(j)] * relaxation;
    }
    if (ErrorLabel) ErrorLabel("e=" + General5(e));
    if (integration::Services().ProcessMessages) integration::Services().ProcessMessages();
    if (e < eps) {
      converged = true;
      break;
    }
    if (!std::isfinite(e) || e > 1e22) {
      ShowErrorByCode(205, CurrentObjectName, 1);
      break;
    }
    ++count;
    if (count > nitermax) {
      if (ShowErrorByCode(206, CurrentObjectName, 3)) break;
      count = 0;
    }
    if (count > 1 && RedrawIterations && RedrawAtEnd) {
      lin.MoveTo(q);
      Redraw(false);
    }
  }

  if (converged) {
    lin.MoveTo(q);
    lm.SizeGen = n;
    lm.Coordinates.clear();
    for (const TLinearCoordinate& c : lin.All()) lm.Coordinates.push_back({c.Isubs, c.Index});
    TDenseMatrix M;
    if (ComputeMassMatrix && lin.Evaluate(q, zero, b0, &M)) lm.LinearMass = M;
    if (ComputeStiffness || ComputeDamping) lin.Evaluate(q, zero, b0, nullptr);
    if (ComputeStiffness) {
      if (Progress && Progress->ProcessText) Progress->ProcessText("Evaluation of system matrices");
      if (lin.Differences(q, b0, 0, dx, K, false, Progress)) lm.LinearStiffness = K;
    } else if (!K.empty()) {
      lm.LinearStiffness = K;
    }
    if (ComputeDamping) {
      if (Progress && Progress->SubProcess) Progress->SubProcess("Evaluation of damping matrix");
      TDenseMatrix D;
      run.Step.RightHandSideCount = 2;
      if (lin.Differences(q, b0, 1, dx, D, false, Progress)) lm.LinearDamping = D;
    }
    lin.MoveTo(q);
    if (RedrawAtEnd) Redraw(false);
  }
  return finish(converged);
}

bool ComputeUndampedFrequencies(TRunData& run, int32_t Tree, std::vector<double>& Frequencies, TDenseMatrix& Modes,
                                bool WantModes) {
  // a large model shows its progress in a window of its own (not in batch mode)
  std::shared_ptr<TAnalysisProgress> window;
  if (run.Main.NumberOfCoordinates(run) > 100 && !BatchMode && integration::Services().OpenAnalysisProgress)
    window = integration::Services().OpenAnalysisProgress();
  const TAnalysisProgress* progress = window.get();
  if (!ComputeLinearModel(run, Tree, false, true, true, false, nullptr, false, false, progress)) return false;
  TLinearMatrices& lm = LinearMatrices(run);
  const size_t n = static_cast<size_t>(lm.SizeGen);
  Frequencies.assign(n, 0.0);
  if (WantModes) Modes.assign(n, std::vector<double>(n, 0.0));
  if (n == 0) return true;
  TDenseMatrix L = lm.LinearMass;
  if (L.size() != n || lm.LinearStiffness.size() != n || !CholeskyLower(L)) {
    // the state before the analysis again: nothing changes
    RestoreStateSnapshot(run, 1, true);
    ShowErrorByCode(4, CurrentObjectName, 1);
    return false;
  }
  TDenseMatrix& K = lm.LinearStiffness;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) K[i][j] = K[j][i] = 0.5 * (K[i][j] + K[j][i]);
  // A = L^-1 K L^-T: rows solved against L, then columns
  TDenseMatrix A = K;
  for (auto& row : A)  // row := L^-1 row^T, i.e. A := A L^-T
    for (size_t i = 0; i < n; ++i) {
      double s = row[i];
      for (size_t k = 0; k < i; ++k) s -= L[i][k] * row[k];
      row[i] = s / L[i][i];
    }
  for (size_t c = 0; c < n; ++c)  // column c := L^-1 column c
    for (size_t i = 0; i < n; ++i) {
      double s = A[i][c];
      for (size_t k = 0; k < i; ++k) s -= L[i][k] * A[k][c];
      A[i][c] = s / L[i][i];
    }
  std::vector<double*> rows;
  for (auto& r : A) rows.push_back(r.data());
  std::vector<double> lambda;
  TDenseMatrix y;
  SolveNaturalFrequencies(static_cast<int32_t>(n), lambda, rows.data(), y, WantModes, true, -1, progress);
  if (WantModes)
    for (size_t m = 0; m < n; ++m) {
      // x = L^-T y
      std::vector<double> x = y[m];
      for (size_t i = n; i-- > 0;) {
        double s = x[i];
        for (size_t k = i + 1; k < n; ++k) s -= L[k][i] * x[k];
        x[i] = s / L[i][i];
      }
      NormalizeByLargest(static_cast<int32_t>(n), x.data());
      Modes[m] = x;
    }
  for (size_t i = 0; i < n; ++i) Frequencies[i] = lambda[i] >= 0.0 ? std::sqrt(lambda[i]) : -std::sqrt(-lambda[i]);
  return true;
}

bool GetLinearMatrices(TRunData& run, int32_t Tree, TDenseMatrix& M, TDenseMatrix& D, TDenseMatrix& K,
                       bool WithDamping) {
  if (!ComputeLinearModel(run, Tree, false, true, true, WithDamping, nullptr, true, true, nullptr)) return false;
  const TLinearMatrices& lm = LinearMatrices(run);
  const size_t n = static_cast<size_t>(lm.SizeGen);
  if (n == 0 || lm.LinearMass.size() != n || lm.LinearStiffness.size() != n) return false;
  M = lm.LinearMass;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) M[i][j] = M[j][i];
  K = lm.LinearStiffness;
  if (WithDamping && lm.LinearDamping.size() == n) D = lm.LinearDamping;
  else D.assign(n, std::vector<double>(n, 0.0));
  return true;
}

bool StateMatrixOf(const TDenseMatrix& M, const TDenseMatrix& D, const TDenseMatrix& K, TDenseMatrix& A) {
  const size_t n = M.size();
  A.clear();
  if (n == 0 || K.size() != n || D.size() != n) return n == 0;
  // rows of -M^-1 [K | D] by elimination with partial pivoting on M
  TDenseMatrix m = M, rhs(n, std::vector<double>(2 * n));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      rhs[i][j] = -K[i][j];
      rhs[i][n + j] = -D[i][j];
    }
  double scale = 0.0;
  for (const auto& r : m)
    for (double v : r) scale = std::max(scale, std::fabs(v));
  for (size_t k = 0; k < n; ++k) {
    size_t p = k;
    for (size_t i = k + 1; i < n; ++i)
      if (std::fabs(m[i][k]) > std::fabs(m[p][k])) p = i;
    std::swap(m[k], m[p]);
    std::swap(rhs[k], rhs[p]);
    if (!(std::fabs(m[k][k]) > 1e-14 * scale)) return false;
    for (size_t i = k + 1; i < n; ++i) {
      const double f = m[i][k] / m[k][k];
      if (f == 0.0) continue;
      for (size_t j = k; j < n; ++j) m[i][j] -= f * m[k][j];
      for (size_t j = 0; j < 2 * n; ++j) rhs[i][j] -= f * rhs[k][j];
    }
  }
  for (size_t k = n; k-- > 0;) {
    for (size_t j = 0; j < 2 * n; ++j) {
      double s = rhs[k][j];
      for (size_t c = k + 1; c < n; ++c) s -= m[k][c] * rhs[c][j];
      rhs[k][j] = s / m[k][k];
    }
  }
  A.assign(2 * n, std::vector<double>(2 * n, 0.0));
  for (size_t i = 0; i < n; ++i) {
    A[i][n + i] = 1.0;
    A[n + i] = rhs[i];
  }
  return true;
}

bool BuildStateMatrix(TRunData& run, int32_t Tree, TDenseMatrix& A) {
  TDenseMatrix M, D, K;
  A.clear();
  if (!GetLinearMatrices(run, Tree, M, D, K, true)) return false;
  if (!StateMatrixOf(M, D, K, A)) {
    RestoreStateSnapshot(run, 1, true);
    ShowErrorByCode(4, CurrentObjectName, 1);
    return false;
  }
  return true;
}

bool SatisfyLinearConstraints(TRunData& run, int32_t Tree) {
  TTreeInfo* tree = TreeOf(run, Tree);
  if (!tree) return false;
  PutQuaternionsOnTheSphere(run, *tree);
  if (tree->ANIntern == 0 && tree->ANExtern == 0) return true;
  TRunEntry entry(run);
  tree->ClearCoordIndices(run, 0);
  for (const auto& [isubs, j] : LinearMatrices(run).Coordinates)
    if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs))
      if (j >= 1 && S->IndxG.size() >= static_cast<size_t>(j)) S->IndxG[static_cast<size_t>(j - 1)] = 1;
  TLinearRun lin(run, *tree);
  const int32_t rhsCount = run.Step.RightHandSideCount;
  const bool ok = lin.Satisfy(false);
  run.Step.RightHandSideCount = rhsCount;
  tree->ClearCoordIndices(run, 0);
  return ok;
}

void FreeLinearMatrices(TRunData& run) {
  TLinearMatrices& lm = LinearMatrices(run);
  lm.LinearStiffness.clear();
  lm.LinearDamping.clear();
  lm.LinearMass.clear();
}

TEigenvalues EigenvaluesOf(const TDenseMatrix& A) {
  TDenseMatrix a = A;
  std::vector<double*> rows;
  for (auto& r : a) rows.push_back(r.data());
  TEigenvalues ev;
  ComputeEigenvalues(static_cast<int32_t>(a.size()), rows.data(), ev, nullptr);
  return ev;
}

bool VerifyStability(TRunData& run, double& MaxRealRoot) {
  MaxRealRoot = -1e100;
  TDenseMatrix A;
  // the model's elements evaluate as for roots while the state matrix is built
  run.Laws.AnalysisMode = 2;
  const bool built = BuildStateMatrix(run, 1, A);
  run.Laws.AnalysisMode = 0;
  if (!built) return false;
  const TEigenvalues ev = EigenvaluesOf(A);
  for (double re : ev.Re) MaxRealRoot = std::max(MaxRealRoot, re);
  return MaxRealRoot < 0.0;
}

double StableVelocity() { return 0.0; }

void InstallLinearAnalysisServices() {
  auto& s = simulation::Services();
  s.VerifyStability = [](double& MaxRealRoot) { return VerifyStability(RunOfThread(), MaxRealRoot); };
}

TTreeStateBackup SaveTreeState(TRunData& run, int32_t Tree) {
  TTreeStateBackup saved;
  if (TTreeInfo* tree = TreeOf(run, Tree))
    for (int32_t isubs : tree->ISubsTree)
      if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs)) saved.push_back({S->xss[0], S->xss[1]});
  return saved;
}

void RestoreTreeState(TRunData& run, int32_t Tree, const TTreeStateBackup& Saved) {
  TTreeInfo* tree = TreeOf(run, Tree);
  if (!tree) return;
  size_t b = 0;
  for (int32_t isubs : tree->ISubsTree) {
    TSimGeneralSubsystem* S = run.State.GeneralSubsystem(isubs);
    if (!S) continue;
    if (b >= Saved.size()) break;
    for (size_t level = 0; level < 2; ++level) {
      const std::vector<double>& from = Saved[b][level];
      TSimVector& x = S->xss[level];
      TSimVector& pred = S->IntegrSet.pred_[level];
      std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(from.size(), x.size())), x.begin());
      if (pred.size() < x.size()) pred.resize(x.size(), 0.0);
      std::copy(x.begin(), x.end(), pred.begin());
    }
    S->Refresh(run);
    ++b;
  }
}

void RecordSweepPoint(TRunData& run, double p) {
  TRunEntry entry(run);
  SweepParameterValue = p;
  CurrentTime = 0.0;
  run.Main.ComputeAllForces(run);
  run.Main.ComputeResults(run);
  if (integration::Services().StoreStepResults) integration::Services().StoreStepResults();
}

void SetSweepIdentifier(TRunData& run, TIdentifier& Identifier, double Value) {
  Identifier.SetValueRapid(Value);
  run.Main.GetIdentifierValues(run);
  run.Main.RefreshExpressions(run, false);
}

}  // namespace qw
