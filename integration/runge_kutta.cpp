#include "integration/runge_kutta.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/run_values.h"
#include "integration/stepper.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

// a step beyond the method's stability multiplies the state by the same factor
// at every step: the state it starts from passes every size on its way to the
// overflow. a singular position of the mechanism instead breaks one
// evaluation at a state of the motion's size, and its solver says so
inline bool GrownWithoutBound(double x, double v) {
  constexpr double kBound = 1e100;
  x = std::fabs(x);
  v = std::fabs(v);
  return (std::isfinite(x) && x > kBound) || (std::isfinite(v) && v > kBound);
}

std::string Seconds(double t) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g s", t);
  return b;
}

// the fixed step is too large for the motion: the run stops at the start of the step
void Unstable(TRunData& run, double T, double h) {
  run.State.SimStatus = ssNoConvergence;
  run.Values.RunStatusDetail = "Runge-Kutta at t = " + Seconds(T) + ": the state grows without bound at the fixed step " +
                               Seconds(std::fabs(h)) + "; a smaller step is needed";
  CurrentTime = T;
}

// a fixed step too small to carry the time past its rounding would never end
// the interval: the run stops at the step's start
void StepTooSmall(TRunData& run, double T, double h, double slack) {
  run.State.SimStatus = ssStepBelowMinimum;
  run.Values.RunStatusDetail = "Runge-Kutta at t = " + Seconds(T) + ": the fixed step " + Seconds(std::fabs(h)) +
                               " is within the rounding of the time (" + Seconds(slack) + "); a larger step is needed";
  CurrentTime = T;
}

// the fixed step from the tree's time; the step that would pass the output
// time, or leave no more than the slack before it, ends on it. A step of zero
// takes the rest of the interval at once
class TRungeKuttaStepper final : public TStepper {
 public:
  void Step(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, double TargetTime) const override {
    run.Values.ConstraintLevels = 1;
    const double h = std::fabs(run.Settings.Integration.FixedStep), t = CurrentTime;
    const double slack = TimeSlack(run, h, TargetTime);
    const bool last = h == 0.0 || !std::isfinite(h) || TargetTime - t <= h + slack;
    const double T1 = last ? TargetTime : t + h;
    if (!last && !(T1 - t > slack)) return StepTooSmall(run, t, h, slack);
    RungeKutta4Integrate(run, tree, TreeIndex, t, T1, h);
  }
};

}  // namespace

// made before any code runs (no guard on the per-step look-up)
constinit const TRungeKuttaStepper kRungeKuttaStepper{};

const TStepper& RungeKuttaStepper() { return kRungeKuttaStepper; }

void RungeKutta4Integrate(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, double T0, double T1, double H) {
  TRunState& state = run.State;
  // the thread's time cell, found once
  double& now = CurrentTime;
  const double S = T1 - T0;
  state.Alpha = state.Alpha2 = 1.0;
  if (!std::isfinite(S)) {
    now = T0;
    return;
  }
  // a step of zero takes the whole interval at once
  if (H == 0.0 || !std::isfinite(H)) H = S;
  H = S < 0.0 ? -std::fabs(H) : std::fabs(H);
  // the slack of the step loop at the step taken, and a step within it (the
  // rounding of the times) takes the whole interval at once too
  const double slack = TimeSlack(run, std::min(std::fabs(S), std::fabs(H)), T1);
  if (!(std::fabs(H) > slack)) H = S;
  // the whole steps that fit within the slack, then the remainder up to T1; what
  // the whole steps leave or pass by within the slack is the rounding of the times,
  // and the time of the last whole step is T1. An interval within the slack takes no step
  int64_t n = 0;
  bool remainder = false;
  if (std::fabs(S) > slack) {
    const double whole = std::floor((std::fabs(S) + slack) / std::fabs(H));
    remainder = std::fabs(S) - whole * std::fabs(H) > slack;
    n = static_cast<int64_t>(whole) + (remainder ? 1 : 0);
  }
  if (n < 1) {
    now = T1;
    return;
  }

  // every variable of the state: the cut joints' own coordinates behind the tree's take
  // the accelerations the right-hand side gives them, like the tree's. The sums
  // live apart from dx, which the right-hand side may overwrite
  const TTreeView view(run, tree);
  // the sums' buffers stay from one step to the next
  std::vector<double>& x = run.Scratch.RungeKuttaX;
  std::vector<double>& v = run.Scratch.RungeKuttaV;

  static constexpr double c[4] = {0.0, 0.5, 0.5, 1.0};
  static constexpr double b[4] = {1.0, 2.0, 2.0, 1.0};
  double T = T0;
  const size_t size = static_cast<size_t>(view.Size());
  for (int64_t k = 1; k <= n; ++k) {
    const double hk = k == n && remainder ? T1 - T : H;
    if (k > 1) tree.SingleStepEnd(run);
    for (int32_t st = 0; st < 4; ++st) {
      const double ch = c[st] * hk;
      if (st == 0) {
        // the step's start: the sums and the first stage's state from it, and
        // whether it grew without bound, in one pass over the state
        x.resize(size);
        v.resize(size);
        double* __restrict xs = x.data();
        double* __restrict vs = v.data();
        bool grown = false;
        for (const TTreeView::TPart& e : view.Parts()) {
          IntegrRec& I = e.S->IntegrSet;
          const double* __restrict q = e.S->xss[0].data();
          const double* __restrict u = e.S->xss[1].data();
          double* __restrict qp = I.pred_[0].data();
          double* __restrict up = I.pred_[1].data();
          for (int32_t j = 0; j < e.Count; ++j) {
            xs[j] = qp[j] = q[j];
            vs[j] = up[j] = u[j];
            grown = grown || GrownWithoutBound(q[j], u[j]);
          }
          xs += e.Count;
          vs += e.Count;
        }
        now = T + c[st] * hk;
        // the state grows until it overflows: that is the step's failure, not the
        // solver's that would meet it next
        if (grown) return Unstable(run, T, hk);
      } else {
        for (const TTreeView::TPart& e : view.Parts()) {
          IntegrRec& I = e.S->IntegrSet;
          const double* __restrict q = e.S->xss[0].data();
          const double* __restrict u = e.S->xss[1].data();
          double* __restrict qp = I.pred_[0].data();
          double* __restrict up = I.pred_[1].data();
          const double* __restrict a = I.dx[2].data();
          for (int32_t j = 0; j < e.Count; ++j) {
            qp[j] = q[j] + ch * up[j];
            up[j] = u[j] + ch * a[j];
          }
        }
        now = T + c[st] * hk;
      }
      StepperRightHandSide(run, tree, 1.0, true);
      if (state.SimStatus > 0) return;
      const double w = hk / 6.0 * b[st];
      double* __restrict xs = x.data();
      double* __restrict vs = v.data();
      for (const TTreeView::TPart& e : view.Parts()) {
        IntegrRec& I = e.S->IntegrSet;
        const double* __restrict up = I.pred_[1].data();
        const double* __restrict a = I.dx[2].data();
        for (int32_t j = 0; j < e.Count; ++j) {
          xs[j] += w * up[j];
          vs[j] += w * a[j];
        }
        xs += e.Count;
        vs += e.Count;
      }
    }
    view.Scatter(0, x);
    view.Scatter(1, v);
    T = k < n ? T + hk : T1;
  }
  now = T1;
}

}  // namespace qw
