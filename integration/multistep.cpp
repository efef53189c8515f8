#include "integration/multistep.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "integration/park_step.h"
#include "integration/stepper.h"
#include "integration/run_object.h"
#include "integration/run_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"

namespace qw {

double& BdfH(TTreeInfo& tree, int32_t j) { return tree.h_[static_cast<size_t>(j + 1)]; }

namespace {

// the highest order the 14 history slots hold
constexpr int32_t kMaxOrder = 11;
constexpr int32_t kStatusMinStep = 18;
constexpr int32_t kStatusEstimate = 53;

using Vec = std::vector<double>;

// a subsystem of the tree with its variable count and the new state of an attempt
struct TSub {
  TCustomSimSubsystem* S;
  int32_t n;
  Vec x, v;
  Vec vp;  // the velocity predictor of the attempt
};

// the parts of the tree's view with room for an attempt's state
std::vector<TSub> Subsystems(const TRunData& run, const TTreeInfo& tree) {
  std::vector<TSub> subs;
  const TTreeView view(run, tree);
  for (const TTreeView::TPart& p : view.Parts()) {
    const auto n = static_cast<size_t>(p.Count);
    subs.push_back({p.S, p.Count, Vec(n), Vec(n), Vec(n)});
  }
  return subs;
}

// history slot j (-1..12) of coordinates (c = 0) or velocities (c = 1)
Vec& W(TSub& e, int32_t j, int32_t c) { return e.S->IntegrSet.w_[static_cast<size_t>(j + 1)][static_cast<size_t>(c)]; }
Vec& WH(TSub& e, int32_t j, int32_t c) { return e.S->IntegrSet.w_h[static_cast<size_t>(j + 1)][static_cast<size_t>(c)]; }
Vec& Phi(TSub& e, int32_t i, int32_t c) { return e.S->IntegrSet.psi[static_cast<size_t>(i)][static_cast<size_t>(c)]; }

void Copy(Vec& to, const Vec& from, int32_t n) {
  if (to.size() < static_cast<size_t>(n)) to.resize(static_cast<size_t>(n), 0.0);
  std::copy_n(from.begin(), n, to.begin());
}

// the order test of one variable from the differences between its new value and
// its predictors of the orders k, k-1, k-2 and k-3 (d, psim, a, b): lower and
// raise are cleared where the differences do not fall as those orders need;
// the factor m of the error estimate
double OrderTest(double d, double psim, double a, double b, bool& lower, bool& raise) {
  const double R = std::fabs(d), P = std::fabs(psim), Qa = std::fabs(a), Qb = std::fabs(b);
  if (!(Qa <= P && P <= R)) lower = false;
  const double U = d * a >= 0.0 ? std::fabs(psim - a) : Qa;
  const double V = psim * b >= 0.0 ? std::fabs(a - b) : Qb;
  if (!(R * V + P * U <= U * V / 4.0 && P * U * U >= R * R * V)) raise = false;
  return std::min({U > 1e-20 ? R / U : 1.0, V > 1e-20 ? P / V : 1.0, 0.75});
}

// what both methods keep of a tree's step: its subsystems, the steps of its
// history, and the moves of the history between orders
class TMultistepStep {
 protected:
  TMultistepStep(TRunData& run, TTreeInfo& tree) : run(run), tree(tree), subs(Subsystems(run, tree)) {}

  TRunData& run;
  TTreeInfo& tree;
  std::vector<TSub> subs;

  double& H(int32_t j) { return BdfH(tree, j); }
  double tol() const { return run.Settings.Integration.Error; }
  static double& At(Vec& v, int32_t j) { return v[static_cast<size_t>(j)]; }

  void Evaluate(double t, double h, double a) {
    CurrentTime = t;
    CurrentRunObject().SetServiceStep(h);
    StepperRightHandSide(run, tree, a);
  }

  // the constant of the error estimate over the steps of order k
  double ErrorConstant(int32_t k) {
    const double h = H(k);
    double c = 1.0, S = 2.0 * h;
    for (int32_t i = 1; i <= k; ++i) {
      c = c * 2.0 * h * i / S;
      S += H(k - i);
    }
    return std::max(c, 1.0);
  }

  // a rejected step of order k: half the step again from t0, the history's
  // steps back in place; false: the run stops (its status is set)
  bool Retry(int32_t k, double t0, double minStep) {
    H(k) /= 2.0;
    CurrentTime = t0;
    if (run.State.SimStatus != 0) return false;
    if (H(k) < minStep) {
      run.State.SimStatus = kStatusMinStep;
      return false;
    }
    for (int32_t j = k - 1; j >= 0; --j) H(j) = H(j - 1);
    return true;
  }

  // the step after an accepted one of order k: doubled while the estimate allows
  void NextStep(int32_t k) {
    H(k + 1) = H(k);
    if (tree.step_incr) H(k) = std::min(2.0 * H(k), run.Settings.Integration.OutputStep);
  }

  // order k - 1: the history and its steps move down (steps from slot firstStep)
  void LowerOrder(int32_t k, int32_t firstStep) {
    const int32_t kn = k - 1;
    for (TSub& e : subs)
      for (int32_t c = 0; c < 2; ++c)
        for (int32_t j = 0; j <= kn; ++j) std::swap(W(e, j, c), W(e, j + 1, c));
    for (int32_t j = firstStep; j <= kn; ++j) H(j) = H(j + 1);
    tree.SetMethod(kn);
  }

  // order k + 1: the history and its steps move up down to slot last
  void RaiseOrder(int32_t k, int32_t last) {
    const int32_t kn = k + 1;
    tree.ord_indx = true;
    for (TSub& e : subs)
      for (int32_t c = 0; c < 2; ++c)
        for (int32_t j = kn; j >= last; --j) std::swap(W(e, j, c), W(e, j - 1, c));
    for (int32_t j = kn; j >= last; --j) H(j) = H(j - 1);
    tree.SetMethod(kn);
  }

  // the accepted step of order k into the history from slot first: newest is
  // its newest entry, state the new state of the component
  void Accept(TSub& e, int32_t c, int32_t k, int32_t first, const Vec& newest, const Vec& state) {
    for (int32_t j = first; j <= k - 2; ++j) std::swap(W(e, j, c), WH(e, j + 1, c));
    std::swap(W(e, k - 1, c), W(e, k, c));
    Copy(W(e, k, c), newest, e.n);
    Copy(e.S->xss[static_cast<size_t>(c)], state, e.n);
  }

  // the predictor of an attempt of order k begins: the working history from
  // slot first, the newest entry as difference 0, the sums cleared
  static void StartPredictor(TSub& e, int32_t c, int32_t k, int32_t first) {
    IntegrRec& I = e.S->IntegrSet;
    for (int32_t j = first; j <= k; ++j) Copy(WH(e, j, c), W(e, j, c), e.n);
    Copy(Phi(e, 0, c), W(e, k, c), e.n);
    std::fill_n(I.pred_[static_cast<size_t>(c)].begin(), e.n, 0.0);
    std::fill_n(I.psi_pred[static_cast<size_t>(c)].begin(), e.n, 0.0);
  }

  // the divided difference i of the working history and the modified one
  // (times the product piOf[i] of the step sums)
  static void NextDifference(TSub& e, int32_t c, int32_t k, int32_t i, const double* piOf) {
    const double tau_i = piOf[i] / (i > 1 ? piOf[i - 1] : 1.0);
    Vec& lo = WH(e, k - i, c);
    const Vec& hi = WH(e, k - i + 1, c);
    Vec& phi = Phi(e, i, c);
    if (phi.size() < static_cast<size_t>(e.n)) phi.resize(static_cast<size_t>(e.n), 0.0);
    for (int32_t j = 0; j < e.n; ++j) {
      At(lo, j) = (hi[static_cast<size_t>(j)] - At(lo, j)) / tau_i;
      At(phi, j) = At(lo, j) * piOf[i];
    }
  }
};

class TBdfStep : private TMultistepStep {
 public:
  TBdfStep(TRunData& run, TTreeInfo& tree) : TMultistepStep(run, tree) {}

  void Take() {
    if (tree.fMethod <= 1)
      StartUp();
    else
      MainStep();
  }

  void UpdateHistory() {
    if (!tree.bdf_init) {
      H(1) = run.Settings.Integration.OutputStep;
      // y0 to slot -1, y1 to slot 0, the spare to slot 1
      for (TSub& e : subs)
        for (int32_t c = 0; c < 2; ++c) {
          std::swap(W(e, -1, c), W(e, 0, c));
          std::swap(W(e, 0, c), W(e, 1, c));
        }
    } else {
      for (TSub& e : subs)
        for (int32_t c = 0; c < 2; ++c) {
          Vec& d = W(e, -1, c);
          const Vec& y1 = W(e, 0, c);
          for (int32_t j = 0; j < e.n; ++j) d[static_cast<size_t>(j)] = (y1[static_cast<size_t>(j)] - d[static_cast<size_t>(j)]) / H(-1);
          Copy(W(e, 2, c), W(e, 1, c), e.n);
          Copy(W(e, 1, c), W(e, 0, c), e.n);
          Copy(W(e, 0, c), W(e, -1, c), e.n);
        }
      H(2) = H(1);
      H(1) = H(0);
      H(0) = H(-1);
      tree.SetMethod(2);
    }
    tree.bdf_init = true;
  }

 private:
  // the coefficients of the attempt, index i = 0..k
  double beta[kMaxOrder + 2] = {}, gamma = 0.0, r = 0.0, alpha = 0.0;

  int32_t Levels() const { return run.Values.ConstraintLevels; }

  // ---- order 1: a Taylor step of the velocity with the step halved until its increment is small ----
  void StartUp() {
    const double t0 = CurrentTime;
    for (TSub& e : subs) {
      Copy(W(e, 0, 0), e.S->xss[0], e.n);
      Copy(W(e, 0, 1), e.S->xss[1], e.n);
    }
    for (;;) {
      const double h = H(1);
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t j = 0; j < e.n; ++j) {
          At(I.pred_[1], j) = At(e.S->xss[1], j);
          At(I.f_corr[0], j) = At(I.f_corr[1], j) = At(I.f_corr[2], j) = 0.0;
          At(I.pred_[0], j) = At(e.S->xss[0], j) + h * At(e.S->xss[1], j);
        }
      }
      run.State.Alpha = h;
      run.State.Alpha2 = h * h / 2.0;
      Evaluate(t0 + h, h, h);
      if (run.State.SimStatus != 0) return;
      double big = 0.0;
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t j = 0; j < e.n; ++j) {
          const double d1 = At(I.dx[0], j);
          At(I.dx[2], j) = Levels() == 1 ? 2.0 * d1 / (h * h) : (At(I.dx[1], j) - At(I.f_corr[1], j)) / h;
          At(I.pred_[0], j) += d1;
          At(I.pred_[1], j) += Levels() > 1 ? At(I.dx[1], j) : 2.0 * d1 / h;
          big = std::max(big, std::fabs(d1));
        }
      }
      const double E = std::max(1.0, 50.0 * big / tol());
      if (E - 1.0 <= tol()) break;
      if (H(1) <= run.Settings.Solver.bdfminstep || !std::isfinite(E)) {
        run.State.SimStatus = kStatusMinStep;
        CurrentTime = t0;
        return;
      }
      H(1) /= 4.0 * E;
    }
    for (TSub& e : subs)
      for (int32_t c = 0; c < 2; ++c) {
        Copy(W(e, 1, c), e.S->IntegrSet.pred_[static_cast<size_t>(c)], e.n);
        Copy(e.S->xss[static_cast<size_t>(c)], e.S->IntegrSet.pred_[static_cast<size_t>(c)], e.n);
      }
    CurrentTime = t0 + H(1);
    H(-1) = H(0);
    H(0) = H(1);
  }

  // ---- order k >= 2 ----
  void MainStep() {
    const int32_t maxOrder = std::clamp(run.Settings.Solver.bdfmaxorder, 2, kMaxOrder);
    const double t0 = CurrentTime;
    for (;;) {
      const int32_t k = std::clamp(tree.fMethod, 2, kMaxOrder);
      if (!Attempt(k, t0)) return;
      // the step taken
      const double h = H(k);
      CurrentTime = t0 + h;
      for (int32_t j = -1; j <= k - 1; ++j) H(j) = H(j + 1);
      bool lower = false, raise = false;
      if (!tree.ord_indx) {
        bool reject = false;
        ErrorEstimate(k, reject, lower, raise);
        if (reject) {
          if (!Retry(k, t0, run.Settings.Solver.bdfminstep)) return;
          ++run.Park.RejectedSteps;
          continue;
        }
      }
      for (TSub& e : subs)
        for (int32_t c = 0; c < 2; ++c) Accept(e, c, k, -1, c == 0 ? e.x : e.v, c == 0 ? e.x : e.v);
      ++run.Park.AcceptedSteps;
      if (tree.ord_indx) {
        tree.ord_indx = false;
        return;
      }
      NextStep(k);
      if (lower && k >= 4) {
        LowerOrder(k, -1);
      } else if (raise && k < maxOrder) {
        RaiseOrder(k, 0);
      }
      return;
    }
  }

  // attempts at order k from t0 until one passes the simple test (or none is made); false: stop
  bool Attempt(int32_t k, double t0) {
    for (;;) {
      // the coefficients of the unequal steps
      double psi = 0.0, tau = 0.0, pi = 1.0, g = 0.0;
      double gam[kMaxOrder + 2] = {};
      double piOf[kMaxOrder + 2] = {};
      beta[0] = 1.0;
      for (int32_t i = 1; i <= k; ++i) {
        psi += H(k - i + 1);
        tau += H(k - i);
        beta[i] = beta[i - 1] * psi / tau;
        pi *= tau;
        g += H(k) / psi;
        gam[i] = g;
        piOf[i] = pi;
        if (i == k - 1) r = 1.0 / g;
      }
      gamma = gam[k];
      alpha = H(k) / gamma;
      // the predictor and the modified divided differences
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t c = 0; c < 2; ++c) {
          StartPredictor(e, c, k, -1);
          Vec& pred = I.pred_[static_cast<size_t>(c)];
          Vec& pp = I.psi_pred[static_cast<size_t>(c)];
          for (int32_t i = 1; i <= k; ++i) {
            const Vec& prev = Phi(e, i - 1, c);
            for (int32_t j = 0; j < e.n; ++j) At(pred, j) += beta[i - 1] * prev[static_cast<size_t>(j)];
            NextDifference(e, c, k, i, piOf);
            if (i < k)
              for (int32_t j = 0; j < e.n; ++j) At(pp, j) += gam[i] * beta[i] * At(Phi(e, i, c), j);
          }
        }
        // the constants of the corrector equations
        for (int32_t j = 0; j < e.n; ++j) {
          const double b1 = beta[k] * At(Phi(e, k, 0), j), b2 = beta[k] * At(Phi(e, k, 1), j);
          At(I.psim, j) = At(I.pred_[1], j);
          At(I.f_corr[0], j) = (H(k) * At(I.pred_[1], j) - At(I.psi_pred[0], j) - alpha * At(I.psi_pred[1], j)) / gamma - b1;
          At(I.f_corr[1], j) = -b2 - At(I.psi_pred[1], j) / gamma;
          At(I.f_corr[2], j) = -b1 - At(I.psi_pred[0], j) / gamma;
          At(I.pred_[0], j) += b1;
          At(I.pred_[1], j) += b2;
          // the forces are taken at the velocity that goes with the predicted coordinates, from
          // which the corrected one differs by dx[1] / alpha: so the force blocks of the step
          // matrix (which take it so) make the step implicit. The corrector is the same
          At(e.vp, j) = At(I.pred_[1], j);
          At(I.pred_[1], j) = At(I.psi_pred[0], j) / H(k) + b1 / alpha;
          At(I.f_corr[1], j) = At(I.f_corr[0], j) / alpha;
        }
      }
      run.State.Alpha = alpha;
      run.State.Alpha2 = alpha * alpha;
      Evaluate(t0 + H(k), H(k), alpha);
      if (run.State.SimStatus != 0) return false;
      // the corrected state and the accelerations at it
      double e1 = 0.0;
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t j = 0; j < e.n; ++j) {
          const double d1 = At(I.dx[0], j);
          At(e.x, j) = At(I.pred_[0], j) + d1;
          if (Levels() == 1) {
            const double b1 = beta[k] * At(Phi(e, k, 0), j), b2 = beta[k] * At(Phi(e, k, 1), j);
            At(e.v, j) = At(I.psi_pred[0], j) / H(k) + (b1 + d1) / alpha;
            At(I.dx[2], j) = ((At(e.v, j) - At(e.vp, j) + b2) * gamma + At(I.psi_pred[1], j)) / H(k);
          } else {
            At(e.v, j) = At(I.pred_[1], j) + At(I.dx[1], j);
            At(I.dx[2], j) = (At(I.dx[1], j) - At(I.f_corr[1], j)) / alpha;
          }
          e1 = std::max(e1, std::fabs(d1));
        }
      }
      // after an order change only the size of the correction judges the step
      if (!tree.ord_indx || e1 <= tol()) return true;
      tree.step_incr = false;
      H(k) /= 2.0;
      ++run.Park.RejectedSteps;
      if (H(k) < run.Settings.Solver.bdfminstep || !std::isfinite(e1)) {
        run.State.SimStatus = kStatusMinStep;
        CurrentTime = t0;
        return false;
      }
    }
  }

  // the velocity predictor of order m at variable j
  double VelocityPredictor(TSub& e, int32_t m, int32_t j) {
    double s = 0.0;
    for (int32_t i = 0; i <= m; ++i) s += beta[i] * At(Phi(e, i, 1), j);
    return s;
  }

  void ErrorEstimate(int32_t k, bool& reject, bool& lower, bool& raise) {
    const double h = H(k);
    const double c = ErrorConstant(k);
    const double C = std::fabs(r) * c * (2.0 * h) * std::ldexp(1.0, k);
    const double E1 = C * gamma / (2.0 * h), E2 = std::fabs(r) * gamma;
    raise = lower = tree.step_incr = true;
    reject = false;
    for (TSub& e : subs) {
      IntegrRec& I = e.S->IntegrSet;
      for (int32_t j = 0; j < e.n; ++j) {
        const double v = At(e.v, j);
        const double psim = v - VelocityPredictor(e, k - 1, j);
        At(I.psim, j) = psim;
        const double a = v - VelocityPredictor(e, k - 2, j);
        const double b = k >= 3 ? v - VelocityPredictor(e, k - 3, j) : v;
        const double d = v - VelocityPredictor(e, k, j);
        const double m = OrderTest(d, psim, a, b, lower, raise);
        if (reject) continue;
        const double R = std::fabs(d);
        const double eps = E2 * R / (1.0 - m);
        if (!(std::fabs(eps / tol()) <= 1e10)) run.State.SimStatus = kStatusEstimate;
        if (!(eps <= tol())) {
          reject = true;
          tree.step_incr = false;
        }
        if (tree.step_incr && E1 * R / (1.0 - m) > tol()) tree.step_incr = false;
      }
    }
  }
};


// ---- Adams-Bashforth-Moulton: the history holds the derivatives f = (v, a) ----
class TAbmStep : private TMultistepStep {
 public:
  TAbmStep(TRunData& run, TTreeInfo& tree) : TMultistepStep(run, tree) {}

  void Take() {
    const int32_t maxOrder = std::clamp(run.Settings.Solver.abmmaxorder, 3, kMaxOrder);
    for (;;) {
      const double t0 = CurrentTime;
      const int32_t k = std::clamp(tree.fMethod, 1, kMaxOrder);
      if (!Attempt(k, t0)) return;
      for (int32_t j = -1; j <= k - 1; ++j) H(j) = H(j + 1);
      bool lower = false, raise = false;
      if (k >= 3 && !tree.ord_indx) {
        bool reject = false;
        ErrorEstimate(k, reject, lower, raise);
        if (reject) {
          if (!Retry(k, t0, run.Settings.Solver.abmminstep)) return;
          if (k > 3) LowerOrder(k, 0);
          ++run.Park.RejectedSteps;
          continue;
        }
      }
      // accept
      ++run.Park.AcceptedSteps;
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t c = 0; c < 2; ++c) Accept(e, c, k, 0, c == 0 ? I.pred_[1] : I.dx[2], I.pred_[static_cast<size_t>(c)]);
      }
      CurrentTime = t0 + H(k);
      if (k < 3 || tree.ord_indx) {
        tree.ord_indx = false;
        return;
      }
      NextStep(k);
      if (lower && k > 3) {
        LowerOrder(k, 0);
      } else if (raise && k < maxOrder) {
        RaiseOrder(k, 1);
      }
      return;
    }
  }

  void UpdateHistory() {
    const int32_t k = std::clamp(tree.fMethod, 1, kMaxOrder - 1);
    for (TSub& e : subs)
      for (int32_t c = 0; c < 2; ++c) {
        for (int32_t j = k + 1; j >= 1; --j) std::swap(W(e, j, c), W(e, j - 1, c));
        Copy(W(e, 0, c), W(e, 1, c), e.n);
      }
    H(k + 1) = H(k);
    tree.bdf_init = false;
    tree.SetMethod(k + 1);
  }

 private:
  double beta[kMaxOrder + 2] = {}, G[kMaxOrder + 2] = {};

  void Evaluate(double t, double h, double a, int32_t levels) {
    run.Values.ConstraintLevels = levels;
    run.State.Alpha = a;
    run.State.Alpha2 = a * a;
    TMultistepStep::Evaluate(t, h, a);
  }

  // the integrals G_i = int_0^1 prod_{j<=i} (h s + tau_{j-1}) / psi_j ds, built factor by factor
  void Coefficients(int32_t k, bool full, double* psiOf, double* piOf) {
    double poly[kMaxOrder + 3] = {1.0};  // coefficients of the product in s
    int32_t degree = 0;
    double tauPrev = 0.0, psi = 0.0, tau = 0.0, pi = 1.0;
    beta[0] = 1.0;
    G[0] = 1.0;
    for (int32_t i = 1; i <= k; ++i) {
      psi += H(k - i + 1);
      psiOf[i] = psi;
      // times (h s + tau_{i-1}) / psi_i
      const double a1 = H(k) / psi, a0 = tauPrev / psi;
      for (int32_t d = degree + 1; d >= 0; --d) poly[d] = (d > 0 ? a1 * poly[d - 1] : 0.0) + a0 * poly[d];
      ++degree;
      double integral = 0.0;
      for (int32_t d = 0; d <= degree; ++d) integral += poly[d] / (d + 1);
      G[i] = integral;
      if (i < k || full) {
        tau += H(k - i);
        pi *= tau;
        beta[i] = beta[i - 1] * psi / tau;
        piOf[i] = pi;
        tauPrev = tau;
      } else {
        tauPrev = tau + H(k - i);
      }
    }
  }

  bool Attempt(int32_t k, double t0) {
    for (;;) {
      // the derivative at the start of the run
      if (k == 1) {
        for (TSub& e : subs) {
          IntegrRec& I = e.S->IntegrSet;
          for (int32_t c = 0; c < 3; ++c) std::fill_n(I.f_corr[static_cast<size_t>(c)].begin(), e.n, 0.0);
          Copy(W(e, 1, 0), e.S->xss[1], e.n);
          Copy(I.pred_[0], e.S->xss[0], e.n);
          Copy(I.pred_[1], e.S->xss[1], e.n);
        }
        Evaluate(t0 + H(1) / 100.0, H(1) / 100.0, H(1) / 100.0, 3);
        if (run.State.SimStatus != 0) return false;
        for (TSub& e : subs) Copy(W(e, 1, 1), e.S->IntegrSet.dx[2], e.n);
      }
      // the predictor
      const bool full = k >= 3 && !tree.ord_indx;
      double psiOf[kMaxOrder + 2] = {}, piOf[kMaxOrder + 2] = {};
      Coefficients(k, full, psiOf, piOf);
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t c = 0; c < 2; ++c) {
          StartPredictor(e, c, k, 0);
          Vec& pred = I.pred_[static_cast<size_t>(c)];
          Vec& pp = I.psi_pred[static_cast<size_t>(c)];
          for (int32_t i = 1; i <= k; ++i) {
            const Vec& prev = Phi(e, i - 1, c);
            for (int32_t j = 0; j < e.n; ++j) {
              At(pred, j) += G[i - 1] * beta[i - 1] * prev[static_cast<size_t>(j)];
              At(pp, j) += beta[i - 1] * prev[static_cast<size_t>(j)];
            }
            if (i < k || full) NextDifference(e, c, k, i, piOf);
          }
          const Vec& y = e.S->xss[static_cast<size_t>(c)];
          for (int32_t j = 0; j < e.n; ++j) At(pred, j) = y[static_cast<size_t>(j)] + H(k) * At(pred, j);
        }
      }
      // the first evaluation
      const double alpha = G[k] * H(k);
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t j = 0; j < e.n; ++j) {
          At(I.f_corr[0], j) = alpha * (At(I.pred_[1], j) - At(I.psi_pred[0], j) - alpha * At(I.psi_pred[1], j));
          At(I.f_corr[1], j) = -alpha * At(I.psi_pred[1], j);
          At(I.f_corr[2], j) = 0.0;
        }
      }
      Evaluate(t0 + H(k), H(k), alpha, 2);
      if (run.State.SimStatus != 0) return false;
      // the simple test during the start and after an order change
      if (k < 3 || tree.ord_indx) {
        double F = (G[k] - G[k - 1]) / G[k] / tol();
        if (k == 1) F *= 10.0;
        if (k == 2) F *= 2.0;
        double E = 1.0;
        for (TSub& e : subs)
          for (int32_t j = 0; j < e.n; ++j) E = std::max(E, std::fabs(At(e.S->IntegrSet.dx[0], j) * F));
        if (!(E - 1.0 <= tol())) {
          ++run.Park.RejectedSteps;
          if (H(k) <= run.Settings.Solver.abmminstep || !std::isfinite(E)) {
            run.State.SimStatus = kStatusMinStep;
            CurrentTime = t0;
            return false;
          }
          H(k) *= std::pow(2.0 * E, -1.0 / k);
          continue;
        }
      }
      // correct, and evaluate again at the corrected state
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t j = 0; j < e.n; ++j) {
          for (size_t c = 0; c < 2; ++c) {
            At(I.pred_[c], j) += At(I.dx[c], j);
            At(I.f_corr[c], j) -= At(I.dx[c], j);
          }
          At(I.f_corr[2], j) = 0.0;
        }
      }
      Evaluate(t0 + H(k), H(k), alpha, 3);
      if (run.State.SimStatus != 0) return false;
      for (TSub& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t j = 0; j < e.n; ++j) {
          At(I.pred_[1], j) += At(I.dx[1], j);
          At(I.pred_[0], j) += At(I.dx[0], j);
        }
      }
      return true;
    }
  }

  // the derivative predictor of order m of the velocities (component 1 of f) at variable j
  double Predictor(TSub& e, int32_t m, int32_t j) {
    double s = 0.0;
    for (int32_t i = 0; i <= m; ++i) s += beta[i] * At(Phi(e, i, 0), j);
    return s;
  }

  void ErrorEstimate(int32_t k, bool& reject, bool& lower, bool& raise) {
    const double c = ErrorConstant(k);
    const double delta = std::fabs(G[k] - G[k - 1]) / G[k];
    const double C = c * delta * std::ldexp(1.0, k);
    raise = lower = tree.step_incr = true;
    reject = false;
    for (TSub& e : subs) {
      IntegrRec& I = e.S->IntegrSet;
      for (int32_t j = 0; j < e.n && !reject; ++j) {
        const double v = At(I.pred_[1], j);
        const double psim = v - Predictor(e, k - 1, j);
        At(I.psim, j) = psim;
        const double a = v - Predictor(e, k - 2, j);
        const double b = v - Predictor(e, k - 3, j);
        const double d = v - Predictor(e, k, j);
        const double m = OrderTest(d, psim, a, b, lower, raise);
        const double Z = std::fabs(d) / (1.0 - m), eps = delta * Z;
        if (!(std::fabs(eps / tol()) <= 1e10)) run.State.SimStatus = kStatusEstimate;
        if (!(eps <= tol())) {
          reject = true;
          tree.step_incr = lower = raise = false;
        }
        if (tree.step_incr && C * Z > tol()) tree.step_incr = false;
      }
    }
  }
};

}  // namespace

namespace {

// a step whose constraint errors add up beyond limit ends the run
void CheckConstraintsAfterStep(TRunData& run, double limit) {
  if (run.State.SimStatus == 0 && std::fabs(run.Values.ConstraintError[0]) + std::fabs(run.Values.ConstraintError[1]) > limit)
    run.State.SimStatus = ssConstraintErrorAfterStep;
}

// BDF from the history of the run's tree: the start-up builds the order-2
// history after each step of order 1
class TBdfStepper final : public TStepper {
 public:
  void Step(TRunData& run, TTreeInfo& tree, int32_t, double) const override {
    run.Values.ConstraintLevels = CurrentRunObject().ArticulatedBody() ? 1 : 2;
    TBdfStep(run, tree).Take();
    if (run.State.SimStatus == 0 && tree.fMethod == 1) TBdfStep(run, tree).UpdateHistory();
    CheckConstraintsAfterStep(run, 10.0);
  }
};

// ABM with the constraints of positions, velocities and accelerations: the
// history moves up after each step of order 1 or 2
class TAbmStepper final : public TStepper {
 public:
  void Step(TRunData& run, TTreeInfo& tree, int32_t, double) const override {
    run.Values.ConstraintLevels = 3;
    TAbmStep(run, tree).Take();
    if (run.State.SimStatus == 0 && tree.fMethod < 3) TAbmStep(run, tree).UpdateHistory();
    CheckConstraintsAfterStep(run, 1.0);
  }
};

}  // namespace

// the steppers are made before any code runs (no guard on the per-step look-up)
constinit const TBdfStepper kBdfStepper{};
constinit const TAbmStepper kAbmStepper{};

const TStepper& BdfStepper() { return kBdfStepper; }
const TStepper& AbmStepper() { return kAbmStepper; }

}  // namespace qw
