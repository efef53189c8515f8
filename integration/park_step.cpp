#include "integration/park_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "integration/stepper.h"
#include "integration/run_object.h"
#include "integration/run_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"

namespace qw {

void ResetParkValues() { OwnRunData().Park = TParkValues{}; }

namespace {

// f(subsystem, its number, entries) for every subsystem of the tree's view, over its VarCounts entries
template <class F>
void ForEachSubsystem(const TRunData& run, const TTreeInfo& tree, F f) {
  const TTreeView view(run, tree);
  for (const TTreeView::TPart& p : view.Parts()) f(*p.S, p.Index, p.Count);
}

using Vec = std::vector<double>;

// history slot k (1..4) of coordinates (0) or velocities (1)
Vec& W(TCustomSimSubsystem& S, int32_t k, int32_t level) {
  return S.IntegrSet.w_[static_cast<size_t>(k - 1)][static_cast<size_t>(level)];
}

void CopyInto(Vec& to, const Vec& from, int32_t n) {
  if (to.size() < static_cast<size_t>(n)) to.resize(static_cast<size_t>(n), 0.0);
  std::copy_n(from.begin(), n, to.begin());
}

// a step doubled at time t keeps the tree on the output times: what is left of
// the interval (or the next one, when the interval ends at t) and the output
// step are whole numbers of the doubled step. the time carries the rounding of
// every step added to it, which a tiny step cannot tell from a step off the
// grid: the slack is a millionth of the doubled step, but never below a hair
// of the output step or a few roundings of t, or a tiny step never grows again.
// a doubled step above the largest would be cut back to it at the next step,
// off the output times and off the spacing of its history
bool DoublingKeepsOutputTimes(const TRunData& run, double t, double h) {
  const double OutputStep = run.Settings.Integration.OutputStep, EndTime = run.Settings.Integration.EndTime;
  const double h2 = 2.0 * h;
  if (h2 > run.Settings.Solver.parkmaxstep) return false;
  const double slack = std::max({1e-6 * h2, 1e-9 * OutputStep, 64.0 * DBL_EPSILON * std::fabs(t)});
  auto whole = [h2, slack](double span) {
    const double k = span / h2;
    return k >= 1.0 - 1e-9 && std::fabs(span - std::nearbyint(k) * h2) <= slack;
  };
  // the last interval ends on the end time, which need not be a whole number of output steps
  const double target = EndTime > 0.0 ? std::min(run.Values.NextOutputTime, EndTime) : run.Values.NextOutputTime;
  double rest = target - t;
  if (rest <= 1e-5 * OutputStep) rest += OutputStep;
  return whole(rest) && whole(OutputStep);
}

// the state x, v into history slot k
void StoreHistory(const TTreeView& view, int32_t k) {
  for (const TTreeView::TPart& p : view.Parts()) {
    CopyInto(W(*p.S, k, 0), p.S->xss[0], p.Count);
    CopyInto(W(*p.S, k, 1), p.S->xss[1], p.Count);
  }
}

// the entries the norms run over: SizeCounts with compliant joints, else VarCounts
TTreeView NormView(const TRunData& run, const TTreeInfo& tree) {
  const bool compliant = CurrentRunObject().GlobalCompliant();
  return TTreeView(run, tree, compliant ? run.Trees.SubsSizeCounts : run.Trees.SubsVarCounts);
}

// the largest |value(S, j)| over the view's entries, with its place
template <class V>
double MaxNorm(TRunData& run, const TTreeView& view, V value) {
  TParkValues& values = run.Park;
  double e = 0.0;
  for (const TTreeView::TPart& p : view.Parts()) {
    const int32_t isubs = p.Index;
    TCustomSimSubsystem* S = p.S;
    for (int32_t j = 0; j < p.Count; ++j) {
      const double a = std::fabs(value(*S, j));
      if (a > e) {
        e = a;
        values.MaxErrorCoordinate = j + 1;
        values.MaxErrorSubsystem = isubs;
      }
    }
  }
  return e;
}

double MaxCorrection(TRunData& run, const TTreeView& view) {
  return MaxNorm(run, view, [](TCustomSimSubsystem& S, int32_t j) { return S.IntegrSet.dx[0][j]; });
}

double MaxPredictionError(TRunData& run, const TTreeView& view) {
  return MaxNorm(run, view, [](TCustomSimSubsystem& S, int32_t j) {
    return S.IntegrSet.pred_[0][j] - S.IntegrSet.f_corr[1][j];
  });
}

class TParkStep {
 public:
  TParkStep(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, int32_t Method)
      : run(run), tree(tree), M(CurrentRunObject()), view(run, tree), v(run.Park),
        TreeIndex(TreeIndex), Method(Method), set(run.Settings.Integration), s(run.Settings.Solver) {
    // without compliant joints the norms run over the view's own entries
    if (M.GlobalCompliant()) sizeView = std::make_unique<TTreeView>(run, tree, run.Trees.SubsSizeCounts);
  }

  void Take() {
    // every restart comes back here; each one halves the step or refreshes the Jacobian once,
    // and every halving ends at the step floor, so the restarts are bounded
    for (;;) {
      double& h = tree.h_[0];
      if (h > s.parkmaxstep) h = s.parkmaxstep;
      v.ParkStepSize = h;
      // the step the friction laws relax their intermediate bodies over
      run.Laws.CurrentStepSize = h;
      t0 = CurrentTime;
      const TOutcome outcome = tree.IntegrBegin ? StartUp() : MainStep();
      if (outcome != TOutcome::Restart) return;
    }
  }

 private:
  enum class TOutcome { Done, Restart };

  // the corrector on a factor of an earlier step: the largest ratio of two
  // corrections in a row it goes on with, the iterations it may take, and the
  // rest of the way it leaves, as a part of the step's first correction
  static constexpr double kKeptContraction = 0.1;
  static constexpr int32_t kKeptIterations = 4;
  static constexpr double kKeptTail = 1e-3;

  double tol() const { return set.Error; }

  // f(subsystem, its number, entries) for every part of the tree's view
  template <class F>
  void ForEachPart(F f) const {
    for (const TTreeView::TPart& p : view.Parts()) f(*p.S, p.Index, p.Count);
  }

  // ---- start-up: 2 n substeps of h / n give a three-point history spaced h ----
  TOutcome StartUp() {
    double& h = tree.h_[0];
    tree.StepsCount = 0;
    run.State.SimStatus = 0;
    tree.ErrorStepCount = 0;
    tree.ExplicitStepLimit = HUGE_VAL;
    StoreHistory(view, 3);
    const int32_t n = 2 * s.parkstartdiscr;
    if (n < 1) {
      // no substep: the history is the present state, so the first main step predicts from it
      StoreHistory(view, 1);
      StoreHistory(view, 2);
      v.AcceptedSteps += n;
      tree.IntegrBegin = false;
      return TOutcome::Done;
    }
    const double hE = h / s.parkstartdiscr;
    for (int32_t k = 1; k <= n; ++k) {
      tree.t_loc = CurrentTime;
      M.SetServiceTime(CurrentTime);
      // the substep's prediction: constant velocity
      ForEachPart([hE](TCustomSimSubsystem& S, int32_t, int32_t m) {
        IntegrRec& I = S.IntegrSet;
        for (auto& f : I.f_corr) std::fill_n(f.begin(), std::min<size_t>(f.size(), static_cast<size_t>(m)), 0.0);
        for (int32_t j = 0; j < m; ++j) {
          I.pred_[1][j] = S.xss[1][j];
          I.pred_[0][j] = S.xss[0][j] + hE * S.xss[1][j];
        }
      });
      CurrentTime += hE;
      M.SetServiceStep(hE);
      run.State.Alpha = hE;
      run.State.Alpha2 = hE * hE / 2.0;
      // each substep counts its own iterations
      v.IterationCount = 0;
      double ePrev = 0.0;
      for (;;) {
        ++v.IterationCount;
        StepperRightHandSide(run, tree, 0.0);
        if (run.State.SimStatus != 0) return TOutcome::Done;
        ForEachPart([hE](TCustomSimSubsystem& S, int32_t, int32_t m) {
          IntegrRec& I = S.IntegrSet;
          for (int32_t j = 0; j < m; ++j) {
            const double d = I.dx[0][j];
            I.pred_[0][j] += d;
            I.f_corr[0][j] -= d;
            I.pred_[1][j] += 2.0 * d / hE;
          }
        });
        const double e = MaxCorrection(run, normView());
        const bool converging = (v.IterationCount < 2 && e <= tol()) || (0.5 * e <= ePrev && e <= tol());
        if (converging) {
          if (v.IterationCount > s.parkmaxiterconst) {
            if (!s.parkvarstep) return Fail(ssNoConvergence);
            if (0.5 * h <= s.parkminstep) return BelowFloor(h, s.parkminstep);
            return RestartStartUp();
          }
          ePrev = e;
          if (e >= 0.01 * tol() || v.IterationCount < 2) continue;
          break;
        }
        if (!s.parkvarstep) return Fail(ssNoConvergence);
        if (0.5 * h <= 0.01 * s.parkminstep) return BelowFloor(h, 0.01 * s.parkminstep);
        return RestartStartUp();
      }
      // the substep accepted: its state first, so the step event sees the state at CurrentTime
      tree.SetMethod(v.IterationCount);
      const double a2 = run.State.Alpha2;
      ForEachPart([a2](TCustomSimSubsystem& S, int32_t, int32_t m) {
        IntegrRec& I = S.IntegrSet;
        for (int32_t j = 0; j < m; ++j) {
          I.dx[2][j] = -I.f_corr[0][j] / a2;
          S.xss[0][j] = I.pred_[0][j];
          S.xss[1][j] = I.pred_[1][j];
        }
      });
      // the last substep ends as every step does, in the run driver: its end
      // and its event are heard there, once
      if (k < n) NotifyRunEvent(run, 140);
      if (k == s.parkstartdiscr) StoreHistory(view, 2);
      if (k == 2 * s.parkstartdiscr) StoreHistory(view, 1);
      if (k < n) tree.SingleStepEnd(run);
    }
    v.AcceptedSteps += 2 * s.parkstartdiscr;
    tree.IntegrBegin = false;
    return TOutcome::Done;
  }

  TOutcome RestartStartUp() {
    tree.h_[0] /= 2.0;
    tree.IntegrBegin = true;
    CurrentTime = t0;
    ForEachPart([](TCustomSimSubsystem& S, int32_t, int32_t m) {
      std::copy_n(W(S, 3, 0).begin(), m, S.xss[0].begin());
      std::copy_n(W(S, 3, 1).begin(), m, S.xss[1].begin());
    });
    return Rejected();
  }

  TOutcome Rejected() {
    ++v.RejectedSteps;
    M.ResetDecompositionCount();
    return TOutcome::Restart;
  }

  TOutcome Fail(int32_t status) {
    run.State.SimStatus = status;
    return TOutcome::Done;
  }

  // the step would be halved below its floor: the message names the step, the floor and the time
  TOutcome BelowFloor(double h, double floor) {
    char text[160];
    std::snprintf(text, sizeof text, "the step %.3g s fell below its floor %.3g s at t = %.6g s", 0.5 * h, floor, t0);
    run.Values.RunStatusDetail = text;
    return Fail(ssStepBelowMinimum);
  }

  // ---- a main step: prediction, corrector, error test, acceptance ----
  TOutcome MainStep() {
    double& h = tree.h_[0];
    ++tree.StepsCount;
    if (tree.StepsCount > 4) s.parkpredict = 1;
    const bool park = Method != imGear;
    const double cE = park ? 0.12 : 2.0 / 9.0;
    run.State.Alpha = park ? 0.6 * h : 2.0 * h / 3.0;
    Predict(h, park);
    CurrentTime = t0 + h;
    run.State.Alpha2 = run.State.Alpha * run.State.Alpha;
    v.IterationCount = 0;

    // the corrector
    double ePrev = 0.0, eFirst = 0.0;
    // iterations on a factor of an earlier step: in a row up to this one, and in all;
    // the iteration limits count the others
    int32_t keptInRow = 0, keptIterations = 0;
    bool factorOfThisStep = false;
    for (;;) {
      ++v.IterationCount;
      const bool kept = !factorOfThisStep && NextSolveKeepsFactor();
      factorOfThisStep = factorOfThisStep || !kept;
      const double e = CorrectorIteration(h);
      if (run.State.SimStatus != 0) return TOutcome::Done;
      keptInRow = kept ? keptInRow + 1 : 0;
      keptIterations += kept ? 1 : 0;
      if (v.IterationCount == 1) eFirst = e;
      // a kept decomposition that does not converge: a fresh Jacobian first, then half the step
      if (v.IterationCount == 2 && e > ePrev && M.CanKeepDecomposition()) {
        CurrentTime = t0;
        if (!refreshedJacobian) {
          refreshedJacobian = true;
          M.SetShouldRefreshJacobian();
          return Rejected();
        }
        if (0.5 * h <= s.parkminstep) return BelowFloor(h, s.parkminstep);
        return HalveAndRestart();
      }
      if (keptInRow > 0) {
        // a factor of an earlier step solves the present equations only in part:
        // the iteration goes on until its corrections show that what is left is a
        // small part of the step's first correction, as a fresh factor leaves it;
        // a factor that contracts slowly (or for long) is dropped, and the next
        // iteration decomposes anew
        const bool settled = e <= RoundingLevel();
        bool done = settled;
        if (!settled && keptInRow >= 2) {
          if (e > kKeptContraction * ePrev || keptInRow > kKeptIterations) {
            M.SetShouldRefreshJacobian();
            M.ResetDecompositionCount();
            factorOfThisStep = true;
          } else {
            // the rest of a geometric series of ratio e / ePrev
            done = e * e / (ePrev - e) <= kKeptTail * eFirst;
          }
        }
        ePrev = e;
        if (done) break;
        continue;
      }
      const int32_t counted = v.IterationCount - keptIterations;
      if (!s.parkvarstep && counted > s.parkmaxiterconst) return Fail(ssNoConvergence);
      if (s.parkvarstep && s.parkmaxiter > 1 && counted > s.parkmaxiter && 0.5 * h > s.parkminstepconst) {
        if (0.5 * h <= s.parkminstep) return BelowFloor(h, s.parkminstep);
        return HalveAndRestart();
      }
      const double lim = tol() * s.itermult;
      const bool more = s.parkmaxiter != 1 && (e >= lim || (counted < s.parkminiter && e >= 0.1 * lim)) &&
                        counted <= s.parkmaxiter;
      ePrev = e;
      if (!more) break;
    }
    if (SingleIterationDiverges(ePrev)) {
      if (run.State.SimStatus != 0) return TOutcome::Done;
      tree.ExplicitStepLimit = std::min(tree.ExplicitStepLimit, h);
      if (!s.parkvarstep) return Fail(ssNoConvergence);
      if (0.5 * h <= s.parkminstep) return BelowFloor(h, s.parkminstep);
      return HalveAndRestart();
    }

    // error test and step control
    tree.SetMethod(v.IterationCount);
    bool doubling = false;
    if (s.parkvarstep) {
      const double E = MaxPredictionError(run, normView()) * cE;
      if (E / tol() > 1.0)
        ++tree.ErrorStepCount;
      else
        tree.ErrorStepCount = 0;
      if (E > tol() && (0.5 * h > s.parkminstepconst || E / tol() > s.error_limit ||
                        tree.ErrorStepCount > s.ErrorStepLimit)) {
        // the error halving stops at the step floor like the others
        if (0.5 * h <= s.parkminstep) return BelowFloor(h, s.parkminstep);
        tree.ErrorStepCount = 0;
        return HalveAndRestart();
      }
      if (32.0 * E < tol() && h < s.parkmaxstep && tree.StepsCount > s.n_step_min_const && h <= set.OutputStep / 2.0 &&
          tree.StepsCount > 1 && 2.0 * h < tree.ExplicitStepLimit && DoublingKeepsOutputTimes(run, t0 + h, h)) {
        tree.StepsCount = 0;
        h *= 2.0;
        M.ResetDecompositionCount();
        doubling = true;
      }
    }

    // acceptance: the history moves on, the new state is X1
    const double a2 = run.State.Alpha * run.State.Alpha;
    ForEachPart([a2, doubling](TCustomSimSubsystem& S, int32_t, int32_t m) {
      IntegrRec& I = S.IntegrSet;
      auto& w = I.w_;
      for (size_t level = 0; level < 2; ++level) {
        if (doubling) {
          // X2 stays, X3 takes the old X4: with the new X1 the history is spaced 2 h
          std::swap(w[2][level], w[3][level]);
        } else {
          std::swap(w[3][level], w[2][level]);  // X4 <- X3
          std::swap(w[2][level], w[1][level]);  // X3 <- X2
          std::swap(w[1][level], w[0][level]);  // X2 <- X1, the old X4 buffer is X1
        }
        if (w[0][level].size() < static_cast<size_t>(m)) w[0][level].resize(static_cast<size_t>(m), 0.0);
      }
      double *x1 = w[0][0].data(), *v1 = w[0][1].data(), *x = S.xss[0].data(), *xv = S.xss[1].data();
      double* acc = I.dx[2].data();
      const double *p1 = I.pred_[0].data(), *p2 = I.pred_[1].data(), *f = I.f_corr[0].data();
      for (int32_t j = 0; j < m; ++j) {
        x[j] = x1[j] = p1[j];
        xv[j] = v1[j] = p2[j];
        acc[j] = -f[j] / a2;
      }
    });
    ++v.AcceptedSteps;
    CurrentTime = t0 + v.ParkStepSize;
    return TOutcome::Done;
  }

  // whether the next evaluation solves with the factor an earlier one left: the
  // count of the evaluations a factor serves has not run out (the right-hand side
  // counts its evaluation first and decomposes anew when the count is reached)
  bool NextSolveKeepsFactor() const {
    const TMainObject& main = run.Main;
    return run.Settings.Integration.Jacobian && main.KeepDecomposition && main.DecompositionCount + 1 < main.KeepDecompositionCount;
  }

  // one corrector iteration at step h: the right-hand side's correction added to
  // the predicted coordinates, velocities and corrector term; the correction's norm
  // (0 after a failed evaluation, which leaves SimStatus set)
  double CorrectorIteration(double h) {
    M.SetServiceStep(h);
    StepperRightHandSide(run, tree, run.State.Alpha);
    if (run.State.SimStatus != 0) return 0.0;
    const double a = run.State.Alpha;
    // the correction's norm in the same pass where it runs over the same entries
    if (&normView() == &view) return CorrectAndMeasure(a);
    ForEachPart([a](TCustomSimSubsystem& S, int32_t, int32_t m) {
      IntegrRec& I = S.IntegrSet;
      const double* dx = I.dx[0].data();
      double *p0 = I.pred_[0].data(), *p1 = I.pred_[1].data(), *f = I.f_corr[0].data();
      for (int32_t j = 0; j < m; ++j) {
        const double d = dx[j];
        p0[j] += d;
        f[j] -= d;
        p1[j] += d / a;
      }
    });
    return MaxCorrection(run, normView());
  }

  // the corrector's update of every entry of the view with the largest |dx[0][j]|
  // and its place, as MaxCorrection finds them
  double CorrectAndMeasure(double a) {
    double e = 0.0;
    for (const TTreeView::TPart& p : view.Parts()) {
      IntegrRec& I = p.S->IntegrSet;
      const double* dx = I.dx[0].data();
      double *p0 = I.pred_[0].data(), *p1 = I.pred_[1].data(), *f = I.f_corr[0].data();
      for (int32_t j = 0; j < p.Count; ++j) {
        const double d = dx[j];
        p0[j] += d;
        f[j] -= d;
        p1[j] += d / a;
        const double size = std::fabs(d);
        if (size > e) {
          e = size;
          v.MaxErrorCoordinate = j + 1;
          v.MaxErrorSubsystem = p.Index;
        }
      }
    }
    return e;
  }

  // one corrector iteration stands for the converged corrector when the step
  // matrix holds the forces' stiffness. Without the force blocks a stiff force
  // is taken explicitly, and a step beyond its stability limit keeps a stiff
  // mode alive at the size of the tolerance in the coordinates, which the error
  // estimate passes while the rates carry it times the mode's frequency. A
  // second iteration tells whether the corrector contracts; where it does not,
  // the step fails
  bool SingleIterationDiverges(double e) {
    if (s.parkmaxiter != 1) return false;
    // checked on the first step at a new size too, before a mode the new step cannot hold has grown
    if (e < 4.0 * tol() * s.itermult && tree.StepsCount != 1) return false;
    if (run.Settings.Integration.Jacobian || M.UseExactJM()) return false;
    const double e2 = CorrectorIteration(tree.h_[0]);
    if (run.State.SimStatus != 0) return true;
    // corrections at the rounding of the coordinates tell nothing of a contraction: a
    // ratio of two such noises would halve a converged step and cap it for the rest of the run
    if (e2 <= RoundingLevel()) return false;
    // the explicit Park step is stable while the contraction stays below about one half
    return e2 > 0.5 * e;
  }

  // the size of a correction that is the rounding of the largest coordinate
  double RoundingLevel() const {
    double x = 1.0;
    ForEachPart([&x](TCustomSimSubsystem& S, int32_t, int32_t m) {
      for (int32_t j = 0; j < m; ++j) x = std::max(x, std::fabs(S.IntegrSet.pred_[0][j]));
    });
    return 64.0 * DBL_EPSILON * x;
  }

  TOutcome HalveAndRestart() {
    CurrentTime = t0;
    tree.h_[0] /= 2.0;
    HalveHistory(run, tree);
    tree.StepsCount = 0;
    return Rejected();
  }

  // the prediction of the coordinates P1, velocities P2, the corrector term F and the reference f_corr[2]
  void Predict(double h, bool park) {
    const int32_t level = s.parkpredict;
    const int32_t steps = tree.StepsCount;
    // the formula is the same for every entry of the step: chosen once
    enum class TForm { Quadratic, Cubic, Euler, Gear };
    const TForm form = !park                                         ? TForm::Gear
                       : (level == 1 || steps <= 1 || level > 2) ? TForm::Quadratic
                       : level == 0                                ? TForm::Cubic
                                                                   : TForm::Euler;
    ForEachPart([&](TCustomSimSubsystem& S, int32_t, int32_t m) {
      IntegrRec& I = S.IntegrSet;
      const double *X1 = W(S, 1, 0).data(), *X2 = W(S, 2, 0).data(), *X3 = W(S, 3, 0).data();
      const double *V1 = W(S, 1, 1).data(), *V2 = W(S, 2, 1).data(), *V3 = W(S, 3, 1).data();
      // the first two levels are written below; the third is cleared
      Vec& f3 = I.f_corr[2];
      std::fill_n(f3.begin(), std::min<size_t>(f3.size(), static_cast<size_t>(m)), 0.0);
      double *p1 = I.pred_[0].data(), *p2 = I.pred_[1].data(), *f1 = I.f_corr[0].data(), *ref = I.f_corr[1].data();
      switch (form) {
        case TForm::Quadratic:
          for (int32_t j = 0; j < m; ++j) {
            const double G = -0.06 * V3[j] + 0.36 * V2[j] - 0.9 * V1[j];
            const double P1 = X3[j] - 3.0 * X2[j] + 3.0 * X1[j];
            const double F = -0.9 * X3[j] + 2.4 * X2[j] - 1.5 * X1[j] - h * G;
            p1[j] = P1;
            p2[j] = (6.0 * X2[j] - X3[j] - 15.0 * X1[j] + 10.0 * P1) / (6.0 * h);
            f1[j] = F;
            // the reference is the quadratic prediction itself
            ref[j] = P1;
          }
          break;
        case TForm::Cubic: {
          const double* X4 = W(S, 4, 0).data();
          for (int32_t j = 0; j < m; ++j) {
            const double G = -0.06 * V3[j] + 0.36 * V2[j] - 0.9 * V1[j];
            const double P1 = 4.0 * X1[j] - 6.0 * X2[j] + 4.0 * X3[j] - X4[j];
            const double F = X4[j] - 3.9 * X3[j] + 5.4 * X2[j] - 2.5 * X1[j] - h * G;
            p1[j] = P1;
            p2[j] = (6.0 * X2[j] - X3[j] - 15.0 * X1[j] + 10.0 * P1) / (6.0 * h);
            f1[j] = F;
            ref[j] = X3[j] - 3.0 * X2[j] + 3.0 * X1[j];
          }
          break;
        }
        case TForm::Euler:
          for (int32_t j = 0; j < m; ++j) {
            const double G = -0.06 * V3[j] + 0.36 * V2[j] - 0.9 * V1[j];
            const double P1 = X1[j] + h * V1[j];
            const double F = 0.1 * X3[j] - 0.6 * X2[j] + 0.5 * X1[j] - h * V1[j] - h * G;
            p1[j] = P1;
            p2[j] = (6.0 * X2[j] - X3[j] - 15.0 * X1[j] + 10.0 * P1) / (6.0 * h);
            f1[j] = F;
            ref[j] = X3[j] - 3.0 * X2[j] + 3.0 * X1[j];
          }
          break;
        case TForm::Gear:
          for (int32_t j = 0; j < m; ++j) {
            const double P1 = X3[j] - 3.0 * X2[j] + 3.0 * X1[j];
            p1[j] = P1;
            p2[j] = (X2[j] - 4.0 * X1[j] + 3.0 * P1) / (2.0 * h);
            f1[j] = -(X3[j] - (8.0 / 3.0) * X2[j] + (5.0 / 3.0) * X1[j]) - (2.0 * h / 9.0) * (V2[j] - 4.0 * V1[j]);
            ref[j] = P1;
          }
          break;
      }
    });
  }

  TRunData& run;
  TTreeInfo& tree;
  TRunObject& M;
  // the tree's subsystems, the state the step takes; with compliant joints, the entries of the norms
  const TTreeView view;
  std::unique_ptr<TTreeView> sizeView;
  const TTreeView& normView() const { return sizeView ? *sizeView : view; }
  TParkValues& v;
  int32_t TreeIndex, Method;
  // the run's settings
  const TIntegrationSettings& set;
  TSolverSettings& s;
  double t0 = 0.0;
  bool refreshedJacobian = false;
};

}  // namespace

double MaxErrorNorm(TRunData& run, const TTreeInfo& tree) { return MaxCorrection(run, NormView(run, tree)); }

double PredictionError(TRunData& run, const TTreeInfo& tree) { return MaxPredictionError(run, NormView(run, tree)); }

void HalveHistory(const TRunData& run, const TTreeInfo& tree) {
  ForEachSubsystem(run, tree, [](TCustomSimSubsystem& S, int32_t, int32_t m) {
    auto& w = S.IntegrSet.w_;
    for (size_t level = 0; level < 2; ++level) {
      // the quadratic through the three newest points, halfway between X2 and X1, into the spare slot
      Vec& y = w[3][level];
      if (y.size() < static_cast<size_t>(m)) y.resize(static_cast<size_t>(m), 0.0);
      for (int32_t j = 0; j < m; ++j)
        y[j] = -0.125 * w[2][level][j] + 0.75 * w[1][level][j] + 0.375 * w[0][level][j];
      std::swap(w[3][level], w[2][level]);  // the old X3 is the spare slot, y is at X3
      std::swap(w[2][level], w[1][level]);  // y is X2, the old X2 is X3
    }
  });
}

void ParkStep(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, int32_t Method) {
  TParkStep(run, tree, TreeIndex, Method).Take();
}

namespace {

class TParkStepper final : public TStepper {
 public:
  void Step(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, double) const override {
    run.Values.ConstraintLevels = 1;
    ParkStep(run, tree, TreeIndex, run.State.IntegrationMethod);
  }
};

}  // namespace

// made before any code runs (no guard on the per-step look-up)
constinit const TParkStepper kParkStepper{};

const TStepper& ParkStepper() { return kParkStepper; }

void ComputeInitialRightHandSide(TRunData& run) {
  TRunObject& M = CurrentRunObject();
  run.Park.InitialEvaluation = true;
  bool& runJacobian = run.Settings.Integration.Jacobian;
  const bool jacobian = runJacobian;
  runJacobian = false;
  const bool compliant = M.GlobalCompliant();
  M.SetGlobalCompliant(false);
  const bool reactions = run.Values.ComputeCutReactions;
  run.Values.ComputeCutReactions = true;
  for (size_t t = 0; t < run.Trees.SimTreeList.size(); ++t) {
    TTreeInfo& tree = *run.Trees.SimTreeList[t];
    ForEachSubsystem(run, tree, [](TCustomSimSubsystem& S, int32_t, int32_t m) {
      IntegrRec& I = S.IntegrSet;
      for (auto& f : I.f_corr) std::fill_n(f.begin(), std::min<size_t>(f.size(), static_cast<size_t>(m)), 0.0);
      std::copy_n(S.xss[0].begin(), m, I.pred_[0].begin());
      std::copy_n(S.xss[1].begin(), m, I.pred_[1].begin());
    });
    CurrentTime = 0.0;
    run.State.Alpha = run.State.Alpha2 = 1.0;
    run.Values.ConstraintLevels = 3;
    StepperRightHandSide(run, tree, 0.0);
    if (M.ArticulatedBody() && !tree.ISubsTree.empty()) {
      // the articulated-body solver leaves the accelerations of the first subsystem in dx[1]
      const TTreeView view(run, tree);
      if (!view.Parts().empty() && view.Parts().front().Index == tree.ISubsTree.front()) {
        const TTreeView::TPart& first = view.Parts().front();
        std::copy_n(first.S->IntegrSet.dx[0].begin(), first.Count, first.S->IntegrSet.dx[2].begin());
      }
    }
  }
  runJacobian = jacobian;
  M.SetGlobalCompliant(compliant);
  run.Values.ComputeCutReactions = reactions;
  run.Park.InitialEvaluation = false;
}

}  // namespace qw
