#include "integration/euler_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/messages.h"
#include "integration/run_values.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

using TColumns = std::array<std::array<double, 3>, 4>;

// the caller's cells that an index outside a vector reads as 0 and writes to
struct TSinks {
  double value = 0.0;
  int32_t flag = 0;
};

// entry i (1-based) of a vector, or the sink outside it
double& At(std::vector<double>& v, int32_t i, TSinks& sink) {
  if (i < 1 || static_cast<size_t>(i) > v.size()) return sink.value = 0.0;
  return v[static_cast<size_t>(i - 1)];
}
int32_t& Flag(std::vector<int32_t>& v, int32_t i, TSinks& sink) {
  if (i < 1 || static_cast<size_t>(i) > v.size()) return sink.flag = 0;
  return v[static_cast<size_t>(i - 1)];
}

// every quaternion of the tree's run-time subsystems with its number in the subsystem (0-based)
template <class F>
void ForEachQuaternion(TRunData& run, TTreeInfo& tree, F f) {
  for (int32_t isubs : tree.ISubsTree) {
    TSimSubsystem* S = run.State.SubsystemAsSim(isubs);
    if (!S) continue;
    try {
      for (int32_t k = 0; k < S->QuaternionList.Count(); ++k)
        if (TSimQuaternion* q = S->QuaternionList.Items(k)) f(*S, isubs, *q, k);
    } catch (...) {
      // a subsystem that fails is passed over; the next one is prepared
      LogCaughtException("preparing the quaternions of a subsystem");
    }
  }
}

// the four parameters of a quaternion in a state vector
struct TParams {
  std::vector<double>& v;
  int32_t base;
  TSinks& sink;
  double& operator[](int32_t j) { return At(v, base + j, sink); }  // j = 1..4
};

double SumSquares(TParams x) {
  double s = 0.0;
  for (int32_t j = 1; j <= 4; ++j) s += x[j] * x[j];
  return s;
}
double SumProducts(TParams x, TParams v) {
  double s = 0.0;
  for (int32_t j = 1; j <= 4; ++j) s += x[j] * v[j];
  return s;
}
void SetIdentity(TParams x) {
  x[1] = 1.0;
  x[2] = x[3] = x[4] = 0.0;
}

// the dependent parameter's place among the four (1..4)
int32_t DependentPlace(const TSimQuaternion& q) {
  const int32_t j = q.iqdepend - q.iquater;
  return j >= 1 && j <= 4 ? j : 1;
}

}  // namespace

TColumns EulerRateColumns(const double q[4]) {
  const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  return {{{-2 * q1, -2 * q2, -2 * q3}, {2 * q0, -2 * q3, 2 * q2}, {2 * q3, 2 * q0, -2 * q1}, {-2 * q2, 2 * q1, 2 * q0}}};
}

void SetEulerParameterConstraints(TRunData& run, TTreeInfo& Tree, bool UsePredicted) {
  TMainObject& main = run.Main;
  ForEachQuaternion(run, Tree, [&](TSimSubsystem& S, int32_t isubs, TSimQuaternion& q, int32_t k) {
    IntegrRec& I = S.IntegrSet;
    TSinks sink;
    TParams X{UsePredicted ? I.pred_[0] : S.xss[0], q.iquater, sink};
    TParams V{UsePredicted ? I.pred_[1] : S.xss[1], q.iquater, sink};
    // 1. the largest parameter is the dependent one, the first of equal maxima
    int32_t dep = 1;
    for (int32_t j = 2; j <= 4; ++j)
      if (std::fabs(X[j]) > std::fabs(X[dep])) dep = j;
    q.iqdepend = q.iquater + dep;
    // 2. a degenerate quaternion becomes the identity
    if (std::fabs(SumSquares(X)) < 1e-9) SetIdentity(X);
    // 3. back onto the unit sphere through the dependent parameter
    double others = 0.0;
    for (int32_t j = 1; j <= 4; ++j)
      if (j != dep) others += X[j] * X[j];
    X[dep] = std::copysign(std::sqrt(std::fabs(1.0 - others)), X[dep]);
    const double xd = X[dep];
    // 4. the second-order terms; the independent flags and partials packed ahead
    // (the position term -1/2 + sum(q q) / 2 is zero on the sphere and is not kept)
    double g2 = 0.0;
    for (int32_t j = 1; j <= 4; ++j) g2 += X[j] * V[j];
    std::array<int32_t, 3> place{};
    for (int32_t j = 1, m = 0; j <= 4; ++j) {
      if (j == dep) continue;
      place[static_cast<size_t>(m)] = j;
      Flag(S.IndxG, q.iquater + m + 1, sink) = Flag(S.IndxG, q.iquater + j, sink);
      q.qundep[static_cast<size_t>(m)] = q.iquater + j;
      q.dquater[static_cast<size_t>(m)] = -X[j] / xd;
      ++m;
    }
    Flag(S.IndxG, q.iquater + 4, sink) = 0;
    // 5. the dependent rate so that sum(q q') = 0; only the velocity-squared term stays
    g2 /= xd;
    V[dep] -= g2;
    // the velocity-squared term of the rates the solve works with (those on the tangent)
    double g3 = 0.0;
    for (int32_t j = 1; j <= 4; ++j) g3 += V[j] * V[j];
    g3 /= xd;
    q.gquater = {0.0, 0.0, g3};
    // 6. the corrector terms packed, and the rates' partials for the equations of motion
    double x[4] = {X[1], X[2], X[3], X[4]};
    const TColumns E = EulerRateColumns(x);
    const auto& Ed = E[static_cast<size_t>(dep - 1)];
    for (size_t l = 0; l < 3; ++l) q.fc[l] = At(I.f_corr[l], q.iqdepend, sink);
    std::vector<double>* bq = static_cast<size_t>(isubs) <= main.bQuaternion.size()
                                  ? &main.bQuaternion[static_cast<size_t>(isubs - 1)]
                                  : nullptr;
    std::vector<double>* eq = static_cast<size_t>(isubs) <= main.eQuaternion.size()
                                  ? &main.eQuaternion[static_cast<size_t>(isubs - 1)]
                                  : nullptr;
    for (int32_t m = 0; m < 3; ++m) {
      const int32_t j = place[static_cast<size_t>(m)];
      for (size_t l = 0; l < 3; ++l) At(I.f_corr[l], q.iquater + m + 1, sink) = At(I.f_corr[l], q.iquater + j, sink);
      const auto& Ej = E[static_cast<size_t>(j - 1)];
      const double d = q.dquater[static_cast<size_t>(m)];
      for (int32_t c = 0; c < 3; ++c) {
        if (eq && static_cast<size_t>(3 * k + m) < eq->size())
          (*eq)[static_cast<size_t>(3 * k + m)] = -Ed[static_cast<size_t>(m)] * g3;
        if (bq && static_cast<size_t>(9 * k + 3 * m + c) < bq->size())
          (*bq)[static_cast<size_t>(9 * k + 3 * m + c)] = Ej[static_cast<size_t>(c)] + d * Ed[static_cast<size_t>(c)];
      }
    }
    for (size_t l = 0; l < 3; ++l) At(I.f_corr[l], q.iquater + 4, sink) = 0.0;
  });
}

void SwitchDependentEulerParameter(TRunData& run, TTreeInfo& Tree) {
  ForEachQuaternion(run, Tree, [&](TSimSubsystem& S, int32_t, TSimQuaternion& q, int32_t) {
    IntegrRec& I = S.IntegrSet;
    TSinks sink;
    // the packed entry m + 1 goes back to qundep[m]; descending, so no entry is overwritten unread
    auto unpack = [&q](auto& v, auto dependentValue) {
      const auto dependent = dependentValue();
      for (int32_t m = 2; m >= 0; --m) {
        auto& from = v(q.iquater + m + 1);
        v(q.qundep[static_cast<size_t>(m)]) = from;
      }
      v(q.iqdepend) = dependent;
    };
    // 1. the corrector terms
    for (size_t l = 0; l < 3; ++l) {
      auto cell = [&](int32_t i) -> double& { return At(I.f_corr[l], i, sink); };
      unpack(cell, [&] { return q.fc[l]; });
    }
    // 2. the increments, the dependent one from the independent ones; fixed-step
    // Runge-Kutta takes the accelerations alone, in the third level
    const int32_t levels = std::clamp(run.Values.ConstraintLevels, 1, 3);
    for (int32_t l = 0; l < 3; ++l) {
      if (l >= levels && !(l == 2 && run.State.IntegrationMethod == imRungeKutta)) continue;
      auto cell = [&](int32_t i) -> double& { return At(I.dx[static_cast<size_t>(l)], i, sink); };
      unpack(cell, [&] {
        double d = -q.gquater[static_cast<size_t>(l)];
        for (int32_t m = 0; m < 3; ++m) d += q.dquater[static_cast<size_t>(m)] * cell(q.iquater + m + 1);
        return d;
      });
    }
    // 3. the flags
    auto flag = [&](int32_t i) -> int32_t& { return Flag(S.IndxG, i, sink); };
    unpack(flag, [] { return 2; });
  });
  // 4.
  MarkDependentEulerParameter(run, Tree);
}

void MarkDependentEulerParameter(TRunData& run, TTreeInfo& Tree) {
  ForEachQuaternion(run, Tree, [&](TSimSubsystem& S, int32_t, TSimQuaternion& q, int32_t) {
    TSinks sink;
    for (int32_t j = 1; j <= 4; ++j)
      if (int32_t& f = Flag(S.IndxG, q.iquater + j, sink); f == 2) f = 0;
    if (q.iqdepend > q.iquater && q.iqdepend <= q.iquater + 4) Flag(S.IndxG, q.iqdepend, sink) = 2;
  });
}

void ComputeDependentEulerParameter(TRunData& run, TTreeInfo& Tree) {
  ForEachQuaternion(run, Tree, [&](TSimSubsystem& S, int32_t, TSimQuaternion& q, int32_t) {
    TSinks sink;
    TParams X{S.xss[0], q.iquater, sink}, V{S.xss[1], q.iquater, sink};
    const int32_t dep = DependentPlace(q);
    double others = 0.0;
    for (int32_t j = 1; j <= 4; ++j)
      if (j != dep) others += X[j] * X[j];
    X[dep] = std::copysign(std::sqrt(std::fabs(1.0 - others)), X[dep]);
    if (X[dep] != 0.0) V[dep] -= SumProducts(X, V) / X[dep];
  });
}

void InitEulerParameters(TRunData& run) {
  const auto& trees = run.Trees.SimTreeList;
  if (trees.empty() || !trees.front()) return;
  ForEachQuaternion(run, *trees.front(), [](TSimSubsystem& S, int32_t, TSimQuaternion& q, int32_t) {
    TSinks sink;
    SetIdentity(TParams{S.xss[0], q.iquater, sink});
  });
}

void NormalizeEulerParameters(TRunData& run, TTreeInfo& Tree) {
  ForEachQuaternion(run, Tree, [&](TSimSubsystem& S, int32_t, TSimQuaternion& q, int32_t) {
    TSinks sink;
    TParams X{S.xss[0], q.iquater, sink}, V{S.xss[1], q.iquater, sink};
    const double s = SumSquares(X);
    if (s <= 1e-10) return SetIdentity(X);
    const double r = std::sqrt(s);
    for (int32_t j = 1; j <= 4; ++j) X[j] /= r;
    const int32_t dep = DependentPlace(q);
    if (X[dep] != 0.0) V[dep] -= SumProducts(X, V) / X[dep];
  });
}

bool HasEulerParameters(TRunData& run, const TTreeInfo* Tree) {
  if (!Tree) return false;
  // every evaluation asks: the subsystems looked up in place
  for (int32_t isubs : Tree->ISubsTree) {
    const TCustomSimSubsystem* C = run.State.Subsystem(isubs);
    if (const TSimSubsystem* S = C ? C->AsSim() : nullptr; S && S->QuaternionList.Count() > 0) return true;
  }
  return false;
}

}  // namespace qw
