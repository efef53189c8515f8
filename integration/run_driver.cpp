#include "integration/run_driver.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "integration/multistep.h"
#include "integration/park_step.h"
#include "integration/run_object.h"
#include "integration/run_values.h"
#include "integration/runge_kutta.h"
#include "integration/services.h"
#include "modeltext/error_code_messages.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"

namespace qw {

namespace {
// the settings of the run being computed: its own copy, taken when it was opened
TIntegrationSettings& RunSet() { return BoundRunSettings().Integration; }
TSolverSettings& RunSolver() { return BoundRunSettings().Solver; }

// the user's "jacobian" back when a run has it off for itself
void RestoreUserJacobian() {
  std::optional<bool>& user = RunValues().UserJacobian;
  if (user) RunSet().Jacobian = *user;
  user.reset();
}
}  // namespace

void ResetRunDriver() {
  RunValues().UserJacobian.reset();
}

namespace {

constexpr int32_t kPrepareFailedMessage = 1755;
// a status without a message of its own: its code and what failed
constexpr int32_t kRunStoppedMessage = 1757;
// a model above the size of a global mass matrix without the element-by-element step
constexpr int32_t kTooLargeMessage = 1758;
// the status a run ends with when the user declined to overwrite its results
constexpr int32_t kRunInterrupted = 166;
constexpr double kConstraintTolerance = 1e-7;
constexpr int32_t kConstraintIterations = 20;

const integration::TServices& Svc() { return integration::Services(); }

template <class F>
void ForEachTree(F f) {
  for (auto& tree : TreeTables().SimTreeList)
    if (tree) f(*tree);
}

bool KeyWaiting() { return CallService(Svc().KeyMessagePending, false); }
void ProcessMessages() { CallService(Svc().ProcessMessages); }

// the method has a routine that advances the trees
bool StepRoutineAvailable(int32_t method) {
  if (!MethodTakesSteps(method)) return false;
  switch (method) {
    case imBDF: return Svc().BDFStep && Svc().BDFHistory;
    case imABM: return Svc().ABMStep && Svc().ABMHistory;
    case imParallelPark: return static_cast<bool>(Svc().ParallelParkStep);
    default: return true;
  }
}

// the methods that keep their own step at order 1
bool KeepsOwnStep(int32_t method) {
  return method == imPark || method == imNewmark || method == imGear || method == imParallelPark;
}

bool ParkFamily(int32_t method) {
  return method == imPark || method == 6 || method == imGear || method == imParallelPark;
}

// the present step of a tree by the chosen method
double TreeStep(TTreeInfo& tree) {
  switch (RunState().IntegrationMethod) {
    case imBDF:
    case imABM: return BdfH(tree, std::clamp(tree.fMethod, 1, 11));
    case imRungeKutta: return RunSet().FixedStep;
    default: return tree.h_[0];
  }
}

// how far short of a time a tree counts as there: the rounding its steps leave
// in the time, a millionth of its step, never a step's worth of motion
double ReachSlack(TTreeInfo& tree, double time) {
  const double h = std::fabs(TreeStep(tree));
  return std::max({1e-6 * (std::isfinite(h) ? h : 0.0), 1e-9 * RunSet().OutputStep, 64.0 * DBL_EPSILON * std::fabs(time)});
}

// Park and Gear keep their steps on the output times by doubling only where that
// holds; an end time between output times is reached by halving the step (with
// its history) while it would pass the target
void FitParkStep(TTreeInfo& tree, double TargetTime) {
  const int32_t method = RunState().IntegrationMethod;
  if (method != imPark && method != imGear) return;
  double& h = tree.h_[0];
  if (h > RunSolver().parkmaxstep) h = RunSolver().parkmaxstep;
  // the start-up takes two steps of h
  const double span = tree.IntegrBegin ? 2.0 : 1.0;
  while (tree.t_loc + span * h > TargetTime + ReachSlack(tree, TargetTime) && 0.5 * h > RunSolver().parkminstep) {
    h /= 2.0;
    if (!tree.IntegrBegin) HalveHistory(tree);
    tree.StepsCount = 0;
  }
}

// the step of tree i by the chosen method
void DispatchStep(int32_t i, TTreeInfo& tree, double TargetTime) {
  const auto& s = Svc();
  switch (RunState().IntegrationMethod) {
    case imBDF:
      RunValues().ConstraintLevels = CurrentRunObject().ArticulatedBody() ? 1 : 2;
      s.BDFStep(i);
      if (RunState().SimStatus == 0 && tree.fMethod == 1) s.BDFHistory(i);
      if (RunState().SimStatus == 0 && std::fabs(RunValues().ConstraintError[0]) + std::fabs(RunValues().ConstraintError[1]) > 10.0)
        RunState().SimStatus = ssConstraintErrorAfterStep;
      return;
    case imABM:
      RunValues().ConstraintLevels = 3;
      s.ABMStep(i);
      if (RunState().SimStatus == 0 && tree.fMethod < 3) s.ABMHistory(i);
      if (RunState().SimStatus == 0 && std::fabs(RunValues().ConstraintError[0]) + std::fabs(RunValues().ConstraintError[1]) > 1.0)
        RunState().SimStatus = ssConstraintErrorAfterStep;
      return;
    case imRungeKutta:
      RunValues().ConstraintLevels = 1;
      // each tree integrates its own state over the fixed step from its own time; the
      // step that would pass the output time ends on it
      RungeKutta4Integrate(tree, i, RunState(), CurrentTime, std::min(CurrentTime + RunSet().FixedStep, TargetTime), RunSet().FixedStep);
      return;
    case imPark:
    case imGear:
      RunValues().ConstraintLevels = 1;
      ParkStep(tree, i, ParkValues(), RunState().IntegrationMethod);
      return;
    case imParallelPark: s.ParallelParkStep(); return;
    default: return;
  }
}

// ---- the output times between a multistep method's steps ----

// BDF and ABM step past the output times: their rows are their own polynomials there
bool Interpolates(int32_t method) { return method == imBDF || method == imABM; }

// the entries of a tree's subsystems that the multistep methods integrate
template <class F>
void ForEachEntries(TTreeInfo& tree, F f) {
  const auto& counts = TreeTables().SubsVarCounts;
  for (int32_t isubs : tree.ISubsTree) {
    TCustomSimSubsystem* S = SimSubsystem(isubs);
    if (!S) continue;
    const int32_t count = isubs >= 0 && isubs < static_cast<int32_t>(counts.size()) ? counts[static_cast<size_t>(isubs)] : 0;
    size_t n = static_cast<size_t>(std::max(count, 0));
    n = std::min({n, S->xss[0].size(), S->xss[1].size(), S->IntegrSet.dx[2].size()});
    f(*S, n);
  }
}

TStepPoint PointOf(TTreeInfo& tree, double t) {
  TStepPoint p;
  p.t = t;
  ForEachEntries(tree, [&p](TCustomSimSubsystem& S, size_t n) {
    p.x.insert(p.x.end(), S.xss[0].begin(), S.xss[0].begin() + static_cast<std::ptrdiff_t>(n));
    p.v.insert(p.v.end(), S.xss[1].begin(), S.xss[1].begin() + static_cast<std::ptrdiff_t>(n));
    p.a.insert(p.a.end(), S.IntegrSet.dx[2].begin(), S.IntegrSet.dx[2].begin() + static_cast<std::ptrdiff_t>(n));
  });
  return p;
}

TStepHistory& HistoryOf(int32_t TreeIndex) {
  auto& h = RunValues().StepHistories;
  if (h.size() < static_cast<size_t>(TreeIndex)) h.resize(static_cast<size_t>(TreeIndex));
  return h[static_cast<size_t>(TreeIndex - 1)];
}

// the newest point of a tree's history is the state it steps from; else the history starts anew there
void BeforeStep(TTreeInfo& tree, int32_t TreeIndex) {
  TStepHistory& h = HistoryOf(TreeIndex);
  if (!h.Points.empty() && h.Points.back().t == tree.t_loc) return;
  h.Points.clear();
  h.Points.push_back(PointOf(tree, tree.t_loc));
  h.Order = 1;
}

// the accepted step of the given order
void AfterStep(TTreeInfo& tree, int32_t TreeIndex, int32_t order) {
  TStepHistory& h = HistoryOf(TreeIndex);
  if (!h.Points.empty() && !(CurrentTime > h.Points.back().t)) h.Points.clear();
  h.Points.push_back(PointOf(tree, CurrentTime));
  h.Order = std::clamp(order, 1, 11);
  // as many points as the highest order takes
  constexpr size_t kKept = 13;
  if (h.Points.size() > kKept) h.Points.erase(h.Points.begin(), h.Points.end() - static_cast<std::ptrdiff_t>(kKept));
}

// the order of the step a tree is about to take
int32_t StepOrder(const TTreeInfo& tree) {
  if (RunState().IntegrationMethod == imBDF && tree.fMethod <= 1) return 1;
  return std::clamp(tree.fMethod, 1, 11);
}

// the weights of the polynomial through the times ts at t
std::vector<double> LagrangeWeights(const std::vector<double>& ts, double t) {
  std::vector<double> w(ts.size(), 1.0);
  for (size_t i = 0; i < ts.size(); ++i)
    for (size_t j = 0; j < ts.size(); ++j)
      if (j != i) w[i] *= (t - ts[j]) / (ts[i] - ts[j]);
  return w;
}

// the weights of the integral of that polynomial from t to tEnd (Gauss-Legendre at
// eight nodes: exact up to degree 15, above the highest order)
std::vector<double> IntegralWeights(const std::vector<double>& ts, double t, double tEnd) {
  static constexpr double node[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
  static constexpr double weight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
  std::vector<double> w(ts.size(), 0.0);
  const double mid = 0.5 * (t + tEnd), half = 0.5 * (tEnd - t);
  for (int32_t q = 0; q < 4; ++q)
    for (const double sign : {-1.0, 1.0}) {
      const std::vector<double> l = LagrangeWeights(ts, mid + sign * half * node[q]);
      for (size_t i = 0; i < ts.size(); ++i) w[i] += half * weight[q] * l[i];
    }
  return w;
}

// the state of a tree at t before its newest point by the method's polynomial: BDF's
// through the last order + 1 states, Adams' the integral of the one through their
// derivatives back from the newest state. false: no polynomial covers t
bool Interpolated(const TStepHistory& h, double t, int32_t method, TStepPoint& out) {
  const size_t m = std::min(h.Points.size(), static_cast<size_t>(h.Order) + 1);
  if (m < 2) return false;
  const auto first = h.Points.end() - static_cast<std::ptrdiff_t>(m);
  if (t < first->t || t > h.Points.back().t) return false;
  std::vector<double> ts;
  for (auto p = first; p != h.Points.end(); ++p) ts.push_back(p->t);
  const TStepPoint& last = h.Points.back();
  out = TStepPoint{t, std::vector<double>(last.x.size(), 0.0), std::vector<double>(last.v.size(), 0.0),
                   std::vector<double>(last.a.size(), 0.0)};
  const std::vector<double> l = LagrangeWeights(ts, t);
  auto sum = [&](std::vector<double>& to, const std::vector<double>& w, std::vector<double> TStepPoint::*from) {
    size_t i = 0;
    for (auto p = first; p != h.Points.end(); ++p, ++i)
      for (size_t j = 0; j < to.size() && j < ((*p).*from).size(); ++j) to[j] += w[i] * ((*p).*from)[j];
  };
  sum(out.a, l, &TStepPoint::a);
  if (method == imABM) {
    // x(t) = x(tn) - integral from t to tn of the velocities' polynomial, likewise v
    const std::vector<double> W = IntegralWeights(ts, t, last.t);
    sum(out.x, W, &TStepPoint::v);
    sum(out.v, W, &TStepPoint::a);
    for (size_t j = 0; j < out.x.size(); ++j) out.x[j] = last.x[j] - out.x[j];
    for (size_t j = 0; j < out.v.size(); ++j) out.v[j] = last.v[j] - out.v[j];
  } else {
    sum(out.x, l, &TStepPoint::x);
    sum(out.v, l, &TStepPoint::v);
  }
  return true;
}

// a tree's state and step values while the row at an output time holds its interpolated state
struct TSavedTree {
  TTreeInfo* tree;
  std::vector<std::pair<TCustomSimSubsystem*, std::pair<std::array<TSimVector, 2>, IntegrRec>>> subs;
};

// the trees past the output time take the state there; what they had is kept in saved
void TakeOutputTimeStates(double TargetTime, std::vector<TSavedTree>& saved) {
  if (!Interpolates(RunState().IntegrationMethod)) return;
  for (size_t t = 0; t < TreeTables().SimTreeList.size(); ++t) {
    TTreeInfo* tree = TreeTables().SimTreeList[t].get();
    if (!tree || !(tree->t_loc > TargetTime + ReachSlack(*tree, TargetTime))) continue;
    TStepPoint p;
    if (!Interpolated(HistoryOf(static_cast<int32_t>(t + 1)), TargetTime, RunState().IntegrationMethod, p)) continue;
    TSavedTree s{tree, {}};
    size_t at = 0;
    ForEachEntries(*tree, [&](TCustomSimSubsystem& S, size_t n) {
      s.subs.push_back({&S, {S.xss, S.IntegrSet}});
      const auto from = static_cast<std::ptrdiff_t>(at);
      std::copy_n(p.x.begin() + from, n, S.xss[0].begin());
      std::copy_n(p.v.begin() + from, n, S.xss[1].begin());
      std::copy_n(p.a.begin() + from, n, S.IntegrSet.dx[2].begin());
      std::copy_n(p.x.begin() + from, n, S.IntegrSet.pred_[0].begin());
      std::copy_n(p.v.begin() + from, n, S.IntegrSet.pred_[1].begin());
      at += n;
    });
    tree->AccelerationsComputed = false;
    saved.push_back(std::move(s));
  }
  if (!saved.empty()) {
    CurrentTime = TargetTime;
    CurrentRunObject().SetServiceTime(TargetTime);
  }
}

// after the row: the trees step on from where they were; at the end time they stay
// at it and start their method afresh from there
void LeaveOutputTimeStates(double TargetTime, std::vector<TSavedTree>& saved) {
  const bool atEnd = TargetTime >= RunSet().EndTime - 1e-9 * RunSet().OutputStep;
  for (TSavedTree& s : saved) {
    if (atEnd) {
      s.tree->t_loc = TargetTime;
      s.tree->SetMethod(1);
      s.tree->bdf_init = false;
      s.tree->IntegrBegin = true;
      continue;
    }
    // copied into the buffers the solvers hold, not moved
    for (auto& [S, kept] : s.subs) {
      S->xss = kept.first;
      S->IntegrSet = kept.second;
    }
    s.tree->AccelerationsComputed = false;
  }
  saved.clear();
}

std::string MethodDetail(int32_t method) {
  const std::string word = IntegrationMethodWord(method);
  return "the integration method " + (word.empty() ? std::to_string(method) : "\"" + word + "\"") +
         ", which takes no step";
}

// the message of a final status
void ShowRunStatus(int32_t status) {
  if (ErrorCodeMessageNumber(status) != ErrorCodeMessageNumber(-1)) {
    std::string name = RunValues().RunStatusDetail.empty() ? CurrentRunObject().ObjectName() : RunValues().RunStatusDetail;
    ShowErrorByCode(status, name.empty() ? "the simulation run" : name, 1);
    return;
  }
  std::string what = std::to_string(status);
  if (!RunValues().RunStatusDetail.empty()) what += " (" + RunValues().RunStatusDetail + ")";
  AppMessageDlg(FormatOneString(GetResText(kRunStoppedMessage), what), mtError, mbOK);
}

double CounterSeconds(int64_t counts) {
  return PerformanceFrequency > 0 ? static_cast<double>(counts) / static_cast<double>(PerformanceFrequency) : 0.0;
}

}  // namespace

void NotifyRunEvent(int32_t code) {
  for (int32_t i = 1; i <= SimSubsystemCount(); ++i) {
    TCustomSimSubsystem* s = SimSubsystem(i);
    if (s) CallDoUser(s->xss[0].data(), s->xss[1].data(), nullptr, i, code, RunValues().ErrorRequest);
  }
  CallService(Svc().RunEventListener, code);
}

void SolveInitialConstraints(const std::string& FixFileName) {
  TRunObject& M = CurrentRunObject();
  if (!FixFileName.empty()) M.ReadFixFile(FixFileName);
  double residual = 0.0;
  for (auto& t : TreeTables().SimTreeList) {
    if (!t) continue;
    TTreeInfo& tree = *t;
    residual = 1.0;
    M.AddCutGearing(tree);
    M.ConstraintCalculationStart();
    for (int32_t k = 0; k < kConstraintIterations && residual > kConstraintTolerance; ++k) {
      // the constraint solver writes the errors it leaves
      RunValues().ConstraintError[0] = RunValues().ConstraintError[1] = 0.0;
      M.SatisfyConstraints(tree);
      if (RunState().SimStatus != 0) break;
      residual = std::fabs(RunValues().ConstraintError[0]);
      if (RunValues().ConstraintLevels > 1) residual += std::fabs(RunValues().ConstraintError[1]);
    }
    if (residual > kConstraintTolerance && RunState().SimStatus == 0) RunState().SimStatus = ssInitialConstraints;
    if (RunState().SimStatus != 0) break;
  }
  NotifyRunEvent(250);
  M.ConstraintCalculationEnd(residual < kConstraintTolerance);
  ForEachTree([&M](TTreeInfo& tree) {
    M.ClearCoordIndices(tree, 0);
    M.RemoveCutGearing(tree);
  });
}

void PrepareInitialState(int32_t RunKind) {
  TRunObject& M = CurrentRunObject();
  M.SimulationStarts(true);
  const int32_t method = RunState().IntegrationMethod;
  const bool parallelForces = RunSet().ParallelForces;
  RunSet().ParallelForces = false;
  if (RunState().IntegrationMethod == imParallelPark) RunState().IntegrationMethod = imPark;
  if (!M.PParkOnly()) {
    ComputeInitialRightHandSide();
    ForEachTree([](TTreeInfo& tree) { tree.IntegrBegin = true; });
    M.StoreState(2);
    M.ComputeAccelerations();
    if (RunState().SimStatus <= 0) {
      NotifyRunEvent(50);
      M.StepEnd();
      if (RunValues().ForcesAtStepEnd || RunKind == 2) {
        M.ComputeAllForces();
        M.ComputeResults();
      }
      // the first row: the initial state
      if (RunValues().ResultRows) M.AddDataToFile(CurrentTime);
      if (M.GlobalCompliant()) M.SetInitialCompliantForces();
      if (RunKind != 2) {
        M.ReleaseAccelerations();
        CallService(Svc().StoreStepResults);
      }
      M.RestoreState(2, false);
      ForEachTree([&M](TTreeInfo& tree) { M.TreeCallDoSimb(tree, true); });
    }
  } else {
    ForEachTree([](TTreeInfo& tree) { tree.IntegrBegin = true; });
    M.StoreState(2);
  }
  CurrentTime = 0.0;
  RunState().IntegrationMethod = method;
  RunSet().ParallelForces = parallelForces;
  RunValues().InitialStateRunning = false;
  M.ApplyNumericEquations();
}

namespace {
int32_t BeginRun(int32_t RunKind);
}

int32_t IntegrBegin(int32_t RunKind) {
  // a start that ended without IntegrEnd left the user's setting saved
  RestoreUserJacobian();
  const int32_t result = BeginRun(RunKind);
  // a start that fails, or that only prepares the initial state, runs no steps
  if (result != 0 || RunKind == 2) RestoreUserJacobian();
  return result;
}

namespace {

int32_t BeginRun(int32_t RunKind) {
  TRunObject& M = CurrentRunObject();
  RunValues().RunStatusDetail = M.ObjectName();
  RunValues().StatusShown = false;
  RunValues().ResultFilesOpened = false;
  // the timing values of the last assembly and evaluation start anew on most returns
  auto resetTimings = [] { RunValues().JacobianMilliseconds = RunValues().EquationsMilliseconds = 0.0; };

  M.RefreshExpressions(false);
  RunValues().InitialStateRunning = true;
  RunValues().LastStepEventTime = 0.0;
  M.SetProfilerActive(true);
  RunSolver().parkpredict = 1;
  RunValues().StopRequested = false;
  // elapsed time counts from here (monotonic, so a run across midnight keeps it)
  RunValues().RunClockOrigin = RunClockSeconds();

  RunValues().UserValues.assign(kUserValueCount, 0.0);
  CallService(Svc().PrepareForIntegration, RunKind);

  RunState().SimStatus = 0;
  M.ClearNonInertialFrame();
  M.StoreState(1);
  M.RestoreState(1, true);
  // a model too large for a global mass matrix runs only with the element-by-element
  // method: without its step the run does not start, before it touches the result files
  if (M.PParkOnly() && !StepRoutineAvailable(imParallelPark)) {
    const std::string name = !M.ObjectName().empty() ? M.ObjectName() : CurrentObjectName;
    AppMessageDlg(FormatOneString(GetResText(kTooLargeMessage), name), mtError, mbOK);
    RunState().SimStatus = 1;
    RunValues().StatusShown = true;
    resetTimings();
    return 2;
  }

  RunValues().ProgressPercent = 0;
  RunValues().EvaluationCount = 0;
  ParkValues().RejectedSteps = ParkValues().AcceptedSteps = 0;
  M.ResetRunCounters();
  RunValues().NextOutputTime = RunSet().OutputStep;
  RunValues().StepHistories.clear();
  CurrentTime = 0.0;
  ForEachTree([](TTreeInfo& tree) {
    tree.t_loc = 0.0;
    tree.SetMethod(1);
  });

  try {
    NotifyRunEvent(30);
    NotifyRunEvent(31);
  } catch (...) {
    AppMessageDlg("Error in control file, INTEGRBEGIN_MESSAGE", mtError, mbOK);
    CallService(Svc().IntegrationDone, RunKind);
    // the run cannot go on: a status keeps the caller from stepping it
    RunState().SimStatus = ssStepException;
    RunValues().StatusShown = true;
    return 1;
  }

  RunValues().RunActive = true;
  RunValues().ResultRows = false;
  RunValues().ResultFilesOpened = false;
  if (ResultFilesWanted && RunKind != 2) {
    if (!M.RewriteFiles(RunKind == 0)) {
      RunState().SimStatus = kRunInterrupted;
      resetTimings();
      return 2;
    }
    RunValues().ResultRows = RunValues().ResultFilesOpened = true;
  }
  try {
    RunValues().ClusterSessionLost = false;
    RunValues().ComputeSeconds = 0.0;
    // the step-end flags
    CallService(Svc().ForcesInResultWindows, false);
    RunValues().ForcesAtStepEnd = RunValues().ComputeCutReactions = true;

    RunValues().ConstraintLevels = 2;
    // BDF keeps it too: without the force blocks in its step matrix its one
    // corrector evaluation is explicit, and a stiff force would bound its step
    if (RunState().IntegrationMethod != imPark && RunState().IntegrationMethod != imGear && RunState().IntegrationMethod != imParallelPark &&
        RunState().IntegrationMethod != imBDF) {
      // off for this run only: IntegrEnd, or a start that fails, gives the user's setting back
      RunValues().UserJacobian = RunSet().Jacobian;
      RunSet().Jacobian = false;
    }
    if (RunState().IntegrationMethod == imBDF) ForEachTree([](TTreeInfo& tree) { tree.bdf_init = false; });
    if (M.ArticulatedBody()) RunValues().ConstraintLevels = 1;

    ForEachTree([&M](TTreeInfo& tree) {
      M.ClearCoordIndices(tree, 0);
      tree.NullSpaceMeth = RunSet().UseNullSpaceMethod || (tree.ANIntern <= 0 && tree.ANExtern <= 0);
    });

    M.SetInitialConstraints();
    SolveInitialConstraints(CurrentObjectName.empty() ? std::string()
                                                      : ObjectsFolder + "/" + CurrentObjectName + ".fix");
    if (RunState().SimStatus != 0) return 2;

    if (M.ArticulatedBody() && RunState().IntegrationMethod != imBDF && RunState().IntegrationMethod != imRungeKutta &&
        RunState().IntegrationMethod != imPark && RunState().IntegrationMethod != imGear && RunState().IntegrationMethod != imParallelPark)
      RunState().IntegrationMethod = imBDF;
    if (M.PParkOnly()) RunState().IntegrationMethod = imParallelPark;
    // a method that advances nothing would never reach the end of an interval
    if (!StepRoutineAvailable(RunState().IntegrationMethod)) {
      RunState().SimStatus = 1;
      RunValues().RunStatusDetail = MethodDetail(RunState().IntegrationMethod);
      resetTimings();
      return 2;
    }

    if (CurrentTime == 0.0) {
      PrepareInitialState(RunKind);
      if (RunKind == 2) return 0;
    }
    ForEachTree([&M](TTreeInfo& tree) {
      tree.h_[0] = RunSet().OutputStep;
      M.ReInit(tree);
      tree.IntegrBegin = true;
    });
    if (M.UseExactJM()) M.ComputeGlobalJacobians(true);
  } catch (...) {
    AppMessageDlg(GetResText(kPrepareFailedMessage), mtError, mbOK);
    RunState().SimStatus = ssStepException;
    RunValues().StatusShown = true;
    resetTimings();
    return 1;
  }
  resetTimings();
  return 0;
}

}  // namespace

int32_t IntegrRun(int32_t RunKind, double& ClockStart, double TargetTime) {
  TRunObject& M = CurrentRunObject();
  // no interval goes past the end time: the last one ends on it
  if (RunSet().EndTime > 0.0 && TargetTime > RunSet().EndTime) TargetTime = RunSet().EndTime;
  const double entryTime = CurrentTime;
  const int32_t entryEvaluations = RunValues().EvaluationCount;
  M.SetShouldRefreshJacobian();
  const bool counting = PerformanceFrequency > 0;
  int64_t counterStart = counting ? PerformanceCounter() : 0;
  char key = 0;

  for (;;) {
    bool stepped = false;
    for (size_t t = 0; t < TreeTables().SimTreeList.size(); ++t) {
      if (!TreeTables().SimTreeList[t]) continue;
      TTreeInfo& tree = *TreeTables().SimTreeList[t];
      const int32_t i = static_cast<int32_t>(t + 1);
      // a tree at or past the target takes no step
      if (tree.t_loc >= TargetTime - ReachSlack(tree, TargetTime)) continue;
      stepped = true;
      CurrentTime = tree.t_loc;
      M.SetServiceTime(tree.t_loc);
      if (tree.fMethod == 1 && !KeepsOwnStep(RunState().IntegrationMethod)) {
        // the multistep methods keep their steps from H[-1]: H[1] is the step of order 1
        if (RunState().IntegrationMethod == imBDF || RunState().IntegrationMethod == imABM)
          BdfH(tree, 1) = RunSet().OutputStep;
        else
          tree.h_[0] = RunSet().OutputStep;
        tree.ord_indx = true;
      }
      if (RunKind == 0 && KeyWaiting()) {
        key = CallService(Svc().PeekKeyMessage, '\0', false);
        RunValues().KeyPressed = true;
      }
      RunValues().InStep = true;
      RunValues().ConstraintError[0] = RunValues().ConstraintError[1] = 0.0;
      if (RunValues().StopRequested) return 0;

      // the step, and the end of an accepted step
      try {
        if (StepRoutineAvailable(RunState().IntegrationMethod)) {
          const bool interpolates = Interpolates(RunState().IntegrationMethod);
          const int32_t order = StepOrder(tree);
          if (interpolates) BeforeStep(tree, i);
          FitParkStep(tree, TargetTime);
          DispatchStep(i, tree, TargetTime);
          if (interpolates && RunState().SimStatus == 0) AfterStep(tree, i, order);
        } else if (RunState().SimStatus == 0) {
          RunState().SimStatus = 1;
          RunValues().RunStatusDetail = MethodDetail(RunState().IntegrationMethod);
        }
        // a step that a status interrupted is not accepted
        if (RunState().SimStatus == 0) {
          tree.SingleStepEnd();
          if (M.ComSingleStepEndAssigned()) M.ComSingleStepEnd();
          NotifyRunEvent(140);
          if (RunValues().ErrorRequest == erStopRun) {
            RunState().SimStatus = ssLibraryStop;
            RunValues().ErrorRequest = 0;
          }
        }
      } catch (const std::exception& e) {
        RunState().SimStatus = ssStepException;
        RunValues().RunStatusDetail = e.what();
      } catch (...) {
        RunState().SimStatus = ssStepException;
        RunValues().RunStatusDetail.clear();
      }
      if (RunState().SimStatus != 0 && RunState().SimStatus != ssPauseRequest) RunValues().StopRequested = true;
      if (RunValues().StopRequested) return 0;

      if (BatchMode && RunValues().ClusterSessionLost) return 1;
      if (M.TFileEnd()) RunValues().PauseRequested = true;

      // the pause: a key, a request, or a pause status of the step
      if (KeyWaiting() || RunValues().PauseRequested || RunState().SimStatus == ssPauseRequest) {
        const int64_t pauseStart = counting ? PerformanceCounter() : 0;
        M.ComputeAccelerations();
        M.ComputeAllForces();
        ClockStart = RunClockSeconds() - ClockStart;
        RunValues().ComputeSeconds += ClockStart;
        if (!CallService(Svc().DoPause, true, true, key, RunKind, RunValues().KeyPressed)) {
          if (RunState().SimStatus == ssPauseRequest) RunState().SimStatus = 0;
          return 1;
        }
        if (RunState().SimStatus == ssPauseRequest) {
          RunState().SimStatus = 0;
          return 0;
        }
        ClockStart = RunClockSeconds();
        if (counting) counterStart += PerformanceCounter() - pauseStart;
      }
      ProcessMessages();
      CallService(Svc().FlushKeyMessages);
      RunValues().InStep = false;
      tree.t_loc = CurrentTime;
    }
    if (!stepped || RunValues().StopRequested) break;
  }

  // a tree past the target that no polynomial brings back to it: the run did not reach the time
  if (!Interpolates(RunState().IntegrationMethod))
    for (auto& t : TreeTables().SimTreeList)
      if (t && t->t_loc > TargetTime + ReachSlack(*t, TargetTime)) {
        RunState().SimStatus = 1;
        RunValues().RunStatusDetail = "the step that ended at t = " + std::to_string(t->t_loc) +
                                      " s, past the output time " + std::to_string(TargetTime) + " s";
        RunValues().StopRequested = true;
        return 0;
      }

  // the interval's statistics
  const double seconds = counting ? CounterSeconds(PerformanceCounter() - counterStart) : 0.0;
  if (counting && CurrentTime != entryTime) RunValues().CpuPerModelSecond = seconds / (CurrentTime - entryTime);
  const int32_t evaluations = RunValues().EvaluationCount - entryEvaluations;
  RunValues().IntervalEvaluations = evaluations;
  RunValues().TotalEvaluations = RunValues().EvaluationCount;
  RunValues().IntervalMilliseconds = seconds * 1000.0;
  if (evaluations > 0) RunValues().MillisecondsPerEvaluation = seconds / evaluations * 1000.0;

  // the results of the interval, at the output time
  std::vector<TSavedTree> saved;
  TakeOutputTimeStates(TargetTime, saved);
  M.AnimStepEnd();
  M.StepEnd();
  if (RunValues().ForcesAtStepEnd) M.ComputeAllForces();
  M.ComputeResults();
  if (RunValues().ResultRows) M.AddDataToFile(CurrentTime);
  NotifyRunEvent(50);

  ClockStart = RunClockSeconds() - ClockStart;
  RunValues().ComputeSeconds += ClockStart;
  RunValues().NextOutputTime += RunSet().OutputStep;
  if (M.ComStepEndAssigned() && RunValues().LastStepEventTime + RunSet().OutputStep - 1e-10 <= CurrentTime) {
    RunValues().LastStepEventTime = CurrentTime;
    M.ComStepEnd();
  }
  ProcessMessages();
  M.ReleaseAccelerations();
  CallService(Svc().StoreStepResults);
  LeaveOutputTimeStates(TargetTime, saved);

  RunValues().RunStatistics.ReachedTime = RunValues().NextOutputTime - RunSet().OutputStep;
  RunValues().RunStatistics.ElapsedSeconds = RunClockSeconds() - RunValues().RunClockOrigin;
  RunValues().RunStatistics.SecondsPerEvaluation = RunValues().EvaluationCount > 0 ? RunValues().ComputeSeconds / RunValues().EvaluationCount : 0.0;
  if (ParkFamily(RunState().IntegrationMethod)) {
    RunValues().RunStatistics.CurrentStepSize = ParkValues().ParkStepSize;
  } else {
    double step = 1e6;
    ForEachTree([&step](TTreeInfo& tree) { step = std::min(step, TreeStep(tree)); });
    RunValues().RunStatistics.CurrentStepSize = step;
  }
  RunValues().StepSizeMilliseconds = RunValues().RunStatistics.CurrentStepSize * 1000.0;

  double percent = 0.0;
  if (RunValues().FinishConditions && Svc().FinishRatio)
    percent = Svc().FinishRatio(*RunValues().FinishConditions) * 100.0;
  else if (RunSet().EndTime > 0.0)
    percent = RunValues().NextOutputTime * 100.0 / RunSet().EndTime;
  percent = std::clamp(percent, -1e9, 1e9);
  RunValues().RunStatistics.Progress = RunValues().ProgressPercent = static_cast<int32_t>(std::nearbyint(percent));

  // model time does not run ahead of real time
  if (M.RealTimeDelay())
    while (RunValues().RunStatistics.ReachedTime > RunClockSeconds() - RunValues().RunClockOrigin) std::this_thread::yield();

  CallService(Svc().SetCurrSimParams);
  return 0;
}

int32_t IntegrEnd(int32_t RunKind, bool SaveResults) {
  TRunObject& M = CurrentRunObject();
  RunValues().NextOutputTime = CurrentTime = 0.0;
  RunValues().ProgressPercent = 0;
  if (BatchMode) CallService(Svc().StopClusterTimer);
  if (ResultFilesWanted && SaveResults && RunKind != 2 && RunValues().ResultFilesOpened) M.CloseFiles();
  RunValues().ResultRows = RunValues().ResultFilesOpened = false;
  RunValues().RunActive = RunValues().InStep = false;
  // the run is over: the user's "jacobian" again, for what the end of the run writes
  RestoreUserJacobian();
  if (RunState().SimStatus != 0) {
    if (!RunValues().StatusShown) ShowRunStatus(RunState().SimStatus);
    CallService(Svc().DoPause, true, true, '\0', RunKind, RunValues().KeyPressed);
    if (RunValues().DirectMethodFailed) ForEachTree([](TTreeInfo& tree) { tree.NullSpaceMeth = true; });
  }
  // the model back at the state the run started from
  M.RestoreState(1, true);
  const int32_t result = RunState().SimStatus;
  RunState().SimStatus = 0;
  NotifyRunEvent(40);
  ForEachTree([&M](TTreeInfo& tree) {
    M.TreeCallDoSimb(tree, true);
    M.TreeCallDoSimb(tree, false);
  });
  if (SaveResults) M.SimulationStarts(false);
  M.RefreshSubsystems();
  CallService(Svc().IntegrationDone, RunKind);
  M.AnimStepEnd();
  RunValues().PauseRequested = false;
  M.ClearNonInertialFrame();
  M.SetProfilerActive(false);
  RunValues().RunStatusDetail.clear();
  RunValues().StatusShown = false;
  return result;
}

}  // namespace qw
