#include "integration/runge_kutta.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/right_hand_side.h"
#include "integration/run_values.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

struct TStageSums {
  TCustomSimSubsystem* S;
  int32_t n;
  std::vector<double> x, v;  // the new coordinates and velocities while they are summed
};

// a step beyond the method's stability multiplies the state by the same factor
// at every step: the state it starts from passes every size on its way to the
// overflow. a singular position of the mechanism instead breaks one
// evaluation at a state of the motion's size, and its solver says so
bool GrownWithoutBound(const std::vector<TStageSums>& subs) {
  constexpr double kBound = 1e100;
  for (const TStageSums& e : subs)
    for (int32_t j = 0; j < e.n; ++j) {
      const double x = std::fabs(e.S->xss[0][j]), v = std::fabs(e.S->xss[1][j]);
      if ((std::isfinite(x) && x > kBound) || (std::isfinite(v) && v > kBound)) return true;
    }
  return false;
}

std::string Seconds(double t) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g s", t);
  return b;
}

// the fixed step is too large for the motion: the run stops at the start of the step
void Unstable(TRunState& state, double T, double h) {
  state.SimStatus = ssNoConvergence;
  RunValues().RunStatusDetail = "Runge-Kutta at t = " + Seconds(T) + ": the state grows without bound at the fixed step " +
                                Seconds(std::fabs(h)) + "; a smaller step is needed";
  CurrentTime = T;
}

}  // namespace

void RungeKutta4Integrate(TTreeInfo& tree, int32_t TreeIndex, TRunState& state, double T0, double T1, double H) {
  const double S = T1 - T0;
  if (S < 0.0) H = -std::fabs(H);
  // a step of zero takes the whole interval at once
  if (H == 0.0 || !std::isfinite(H)) H = S;
  const double ratio = H != 0.0 ? S / H : 0.0;
  const int32_t n = std::isfinite(ratio) ? static_cast<int32_t>(std::nearbyint(ratio)) + 1 : 0;
  state.Alpha = state.Alpha2 = 1.0;
  if (n < 1) {
    CurrentTime = T0;
    return;
  }

  // the sums live apart from dx, which the right-hand side may overwrite
  std::vector<TStageSums> subs;
  for (int32_t isubs : tree.ISubsTree) {
    TCustomSimSubsystem* sub = SimSubsystem(isubs);
    if (!sub) continue;
    // every variable of the state: the cut joints' own coordinates behind the tree's take
    // the accelerations the right-hand side gives them, like the tree's
    const int32_t count = isubs < static_cast<int32_t>(TreeTables().SubsVarCounts.size()) ? TreeTables().SubsVarCounts[isubs] : 0;
    size_t m = static_cast<size_t>(std::max(count, 0));
    m = std::min({m, sub->xss[0].size(), sub->xss[1].size(), sub->IntegrSet.pred_[0].size(),
                  sub->IntegrSet.dx[2].size()});
    subs.push_back({sub, static_cast<int32_t>(m), {}, {}});
  }

  static constexpr double c[4] = {0.0, 0.5, 0.5, 1.0};
  static constexpr double b[4] = {1.0, 2.0, 2.0, 1.0};
  double T = T0;
  for (int32_t k = 1; k <= n; ++k) {
    const double hk = k < n ? H : S - (n - 1) * H;
    if (std::fabs(hk) <= 1e-10) continue;
    if (k > 1) tree.SingleStepEnd();
    for (int32_t st = 0; st < 4; ++st) {
      for (TStageSums& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        if (st == 0) {
          e.x.assign(e.S->xss[0].begin(), e.S->xss[0].begin() + e.n);
          e.v.assign(e.S->xss[1].begin(), e.S->xss[1].begin() + e.n);
          std::copy_n(e.S->xss[0].begin(), e.n, I.pred_[0].begin());
          std::copy_n(e.S->xss[1].begin(), e.n, I.pred_[1].begin());
        } else {
          for (int32_t j = 0; j < e.n; ++j) {
            I.pred_[0][j] = e.S->xss[0][j] + c[st] * hk * I.pred_[1][j];
            I.pred_[1][j] = e.S->xss[1][j] + c[st] * hk * I.dx[2][j];
          }
        }
      }
      CurrentTime = T + c[st] * hk;
      // the state grows until it overflows: that is the step's failure, not the
      // solver's that would meet it next
      if (st == 0 && GrownWithoutBound(subs)) return Unstable(state, T, hk);
      EvaluateNullSpaceRightHandSide(TreeIndex, 1.0);
      if (state.SimStatus > 0) return;
      for (TStageSums& e : subs) {
        IntegrRec& I = e.S->IntegrSet;
        for (int32_t j = 0; j < e.n; ++j) {
          e.x[j] += hk / 6.0 * b[st] * I.pred_[1][j];
          e.v[j] += hk / 6.0 * b[st] * I.dx[2][j];
        }
      }
    }
    for (TStageSums& e : subs) {
      std::copy(e.x.begin(), e.x.end(), e.S->xss[0].begin());
      std::copy(e.v.begin(), e.v.end(), e.S->xss[1].begin());
    }
    T += hk;
  }
  CurrentTime = T;
}

}  // namespace qw
