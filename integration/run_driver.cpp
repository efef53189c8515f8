#include "integration/run_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "integration/multistep.h"
#include "integration/park_step.h"
#include "integration/run_object.h"
#include "integration/run_values.h"
#include "integration/stepper.h"
#include "integration/services.h"
#include "modeltext/error_code_messages.h"
#include "simulation/profiler.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"

namespace qw {

namespace {
// a segment of the run's profiler, begun and ended by the driver; nothing
// at all while the profiler is off
class TTimedSegment {
 public:
  TTimedSegment(TCustomProfiler* profiler, const char* name, TSegmentMemo& memo, bool open = false)
      : fSegment(profiler && profiler->Active ? profiler->FindSegment(name, memo) : nullptr), fOpen(fSegment && open) {}
  TTimedSegment(const TTimedSegment&) = delete;
  TTimedSegment& operator=(const TTimedSegment&) = delete;
  bool Open() const { return fOpen; }
  // now: a reading of the profiler's clock to begin at, -1 to read it here
  void Begin(int64_t now = -1) {
    if (fSegment && !fOpen) {
      fSegment->BeginTest(now);
      fOpen = true;
    }
  }
  // the reading the segment ended at, -1 when it was not open
  int64_t End() {
    if (!fOpen) return -1;
    const int64_t now = fSegment->Profiler()->ReadClock();
    fSegment->EndTest(now);
    fOpen = false;
    return now;
  }

 private:
  TSegment* fSegment;
  bool fOpen;
};

// the interval's segment taken up where the last interval left it open
void BeginIntervalTime(TRunData& run, TTimedSegment& interval, int64_t now = -1) {
  interval.Begin(now);
  run.Values.IntervalTimed = interval.Open();
}

// the user's "jacobian" back when a run has it off for itself
void RestoreUserJacobian(TRunData& run) {
  std::optional<bool>& user = run.Values.UserJacobian;
  if (user) run.Settings.Integration.Jacobian = *user;
  user.reset();
}
}  // namespace

void ResetRunDriver(TRunData& run) {
  run.Values.UserJacobian.reset();
  run.Values.IntervalTimed = false;
}

namespace {

constexpr int32_t kPrepareFailedMessage = 1755;
// a status without a message of its own: its code and what failed
constexpr int32_t kRunStoppedMessage = 1757;
// a model above the size of a global mass matrix that the element-by-element step does not take
constexpr int32_t kTooLargeMessage = 1758;
// the element-by-element method asked for a model it does not take, and why
constexpr int32_t kNotTakenMessage = 7400;
// the status a run ends with when the user declined to overwrite its results
constexpr int32_t kRunInterrupted = 166;
constexpr double kConstraintTolerance = 1e-7;
constexpr int32_t kConstraintIterations = 20;

const integration::TServices& Svc() { return integration::Services(); }

template <class F>
void ForEachTree(TRunData& run, F f) {
  for (auto& tree : run.Trees.SimTreeList)
    if (tree) f(*tree);
}

bool KeyWaiting(const integration::TServices& svc = Svc()) { return CallService(svc.KeyMessagePending, false); }
void ProcessMessages(const integration::TServices& svc = Svc()) { CallService(svc.ProcessMessages); }

// the method has a stepper that advances the trees and takes the run's model
bool StepRoutineAvailable(TRunData& run, int32_t method) {
  if (!MethodTakesSteps(method)) return false;
  const TStepper* stepper = StepperOf(method);
  return stepper && stepper->Obstacle(run).empty();
}

// what keeps the run's model from the method; empty when nothing or no stepper
std::string MethodObstacle(TRunData& run, int32_t method) {
  const TStepper* stepper = StepperOf(method);
  return stepper ? stepper->Obstacle(run) : std::string();
}

// the methods that keep their own step at order 1
bool KeepsOwnStep(int32_t method) {
  return method == imPark || method == imNewmark || method == imGear || method == imParallelPark;
}

bool ParkFamily(int32_t method) {
  return method == imPark || method == 6 || method == imGear || method == imParallelPark;
}

// the present step of a tree by the chosen method
double TreeStep(TRunData& run, TTreeInfo& tree) {
  switch (run.State.IntegrationMethod) {
    case imBDF:
    case imABM: return BdfH(tree, std::clamp(tree.fMethod, 1, 11));
    case imRungeKutta: return run.Settings.Integration.FixedStep;
    default: return tree.h_[0];
  }
}

// how far short of a time a tree counts as there, at its present step (the steppers' own rule)
double ReachSlack(TRunData& run, TTreeInfo& tree, double time) { return TimeSlack(run, TreeStep(run, tree), time); }

// a step that ends within the slack of the output time ends on it: the rounding
// of the steps' times is not carried on from one interval to the next
void SnapToTarget(TRunData& run, TTreeInfo& tree, double TargetTime) {
  if (std::fabs(CurrentTime - TargetTime) <= ReachSlack(run, tree, TargetTime)) CurrentTime = TargetTime;
}

// the output step is a whole number of steps h, by the step's own ratio: the
// rounding of the times does not enter, so a step halved down from one off the
// output times never passes, however small
bool DividesOutputStep(double OutputStep, double h) {
  const double k = OutputStep / h;
  return k >= 1.0 - 1e-9 &&
         std::fabs(k - std::nearbyint(k)) <= std::max(1e-6, 64.0 * std::numeric_limits<double>::epsilon() * k);
}

// Park and Gear keep their steps on the output times by doubling only where that
// holds; an end time between output times is reached by halving the step (with
// its history) while it would pass the target
// (slackSeen: the slack at the target for the step stepSeen, taken again while the step is that one)
void FitParkStep(TRunData& run, TTreeInfo& tree, double TargetTime, double stepSeen, double slackSeen) {
  const int32_t method = run.State.IntegrationMethod;
  if (method != imPark && method != imGear) return;
  const double OutputStep = run.Settings.Integration.OutputStep, maxStep = run.Settings.Solver.parkmaxstep;
  double& h = tree.h_[0];
  if (h > maxStep) h = maxStep;
  if (OutputStep > 0.0 && h > 0.0) {
    // a tree on an output time with a step off the output times (halved to reach
    // a time the step did not divide) starts its method afresh at the method's step
    if (!tree.IntegrBegin && TargetTime - tree.t_loc >= (1.0 - 1e-6) * OutputStep && !DividesOutputStep(OutputStep, h)) {
      tree.IntegrBegin = true;
      h = std::min(OutputStep, maxStep);
    }
    // the start-up builds its history anew, so its step may change by any ratio:
    // the largest step not above h of which the output step holds a whole number
    if (tree.IntegrBegin && !DividesOutputStep(OutputStep, h)) h = OutputStep / std::ceil(OutputStep / h);
  }
  // the start-up takes two steps of h
  const double span = tree.IntegrBegin ? 2.0 : 1.0;
  auto slack = [&] { return h == stepSeen ? slackSeen : ReachSlack(run, tree, TargetTime); };
  while (tree.t_loc + span * h > TargetTime + slack() && 0.5 * h > run.Settings.Solver.parkminstep) {
    h /= 2.0;
    if (!tree.IntegrBegin) HalveHistory(run, tree);
    tree.StepsCount = 0;
  }
}

// the step of tree i by the chosen method's stepper
// (stepper: StepperOf the run's method, looked up once by the step loop)
void DispatchStep(TRunData& run, int32_t i, TTreeInfo& tree, double TargetTime, const TStepper* stepper) {
  if (stepper) stepper->Step(run, tree, i, TargetTime);
}

// ---- the output times between a multistep method's steps ----

// BDF and ABM step past the output times: their rows are their own polynomials there
bool Interpolates(int32_t method) { return method == imBDF || method == imABM; }

// the entries of a tree's subsystems that the multistep methods integrate
template <class F>
void ForEachEntries(TRunData& run, TTreeInfo& tree, F f) {
  const TTreeView view(run, tree);
  for (const TTreeView::TPart& p : view.Parts()) f(*p.S, static_cast<size_t>(p.Count));
}

// the state of a tree at t into p, in the buffers p has
void FillPoint(TRunData& run, TTreeInfo& tree, double t, TStepPoint& p) {
  p.t = t;
  p.x.clear();
  p.v.clear();
  p.a.clear();
  ForEachEntries(run, tree, [&p](TCustomSimSubsystem& S, size_t n) {
    p.x.insert(p.x.end(), S.xss[0].begin(), S.xss[0].begin() + static_cast<std::ptrdiff_t>(n));
    p.v.insert(p.v.end(), S.xss[1].begin(), S.xss[1].begin() + static_cast<std::ptrdiff_t>(n));
    p.a.insert(p.a.end(), S.IntegrSet.dx[2].begin(), S.IntegrSet.dx[2].begin() + static_cast<std::ptrdiff_t>(n));
  });
}

TStepPoint PointOf(TRunData& run, TTreeInfo& tree, double t) {
  TStepPoint p;
  FillPoint(run, tree, t, p);
  return p;
}

TStepHistory& HistoryOf(TRunData& run, int32_t TreeIndex) {
  auto& h = run.Values.StepHistories;
  if (h.size() < static_cast<size_t>(TreeIndex)) h.resize(static_cast<size_t>(TreeIndex));
  return h[static_cast<size_t>(TreeIndex - 1)];
}

// the newest point of a tree's history is the state it steps from; else the history starts anew there
void BeforeStep(TRunData& run, TTreeInfo& tree, int32_t TreeIndex) {
  TStepHistory& h = HistoryOf(run, TreeIndex);
  if (!h.Points.empty() && h.Points.back().t == tree.t_loc) return;
  h.Points.clear();
  h.Points.push_back(PointOf(run, tree, tree.t_loc));
  h.Order = 1;
}

// the accepted step of the given order
void AfterStep(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, int32_t order) {
  TStepHistory& h = HistoryOf(run, TreeIndex);
  if (!h.Points.empty() && !(CurrentTime > h.Points.back().t)) h.Points.clear();
  h.Order = std::clamp(order, 1, 11);
  // as many points as the highest order takes; once there are that many the oldest
  // point's buffers take the newest
  constexpr size_t kKept = 13;
  if (h.Points.size() < kKept) {
    h.Points.push_back(PointOf(run, tree, CurrentTime));
    return;
  }
  h.Points.erase(h.Points.begin(), h.Points.end() - static_cast<std::ptrdiff_t>(kKept));
  std::rotate(h.Points.begin(), h.Points.begin() + 1, h.Points.end());
  FillPoint(run, tree, CurrentTime, h.Points.back());
}

// the order of the step a tree is about to take
int32_t StepOrder(TRunData& run, const TTreeInfo& tree) {
  if (run.State.IntegrationMethod == imBDF && tree.fMethod <= 1) return 1;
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
// (the multistep history w_, w_h and psi is the steppers' own: nothing at an output time writes
// it, so it stays where it is)
struct TSavedSubsystem {
  TCustomSimSubsystem* S = nullptr;
  std::array<TSimVector, 2> xss, psi_pred, pred_;
  TSimVector psim, accVec;
  std::array<TSimVector, 3> f_corr, dx;

  void Keep(const TCustomSimSubsystem& from) {
    const IntegrRec& I = from.IntegrSet;
    xss = from.xss;
    psi_pred = I.psi_pred;
    pred_ = I.pred_;
    psim = I.psim;
    accVec = I.accVec;
    f_corr = I.f_corr;
    dx = I.dx;
  }
  // copied into the buffers the solvers hold, not moved
  void PutBack() const {
    IntegrRec& I = S->IntegrSet;
    S->xss = xss;
    I.psi_pred = psi_pred;
    I.pred_ = pred_;
    I.psim = psim;
    I.accVec = accVec;
    I.f_corr = f_corr;
    I.dx = dx;
  }
};
struct TSavedTree {
  TTreeInfo* tree;
  size_t first, end;  // its subsystems in TSavedStates::subs
};
// the kept states of one output time; the subsystems' buffers stay from one output time to the
// next (copies into them allocate nothing once they have the model's sizes)
struct TSavedStates {
  std::vector<TSavedTree> trees;
  std::vector<TSavedSubsystem> subs;
  size_t used = 0;
};

// the run's buffers between output times; a run inside another's output time has buffers of its own
TSavedStates& SavedStatesPool(TRunData& run) { return run.Scratch.OutputTimeStates.Get<TSavedStates>(); }

// the trees past the output time take the state there; what they had is kept in saved
void TakeOutputTimeStates(TRunData& run, double TargetTime, TSavedStates& saved) {
  saved.trees.clear();
  saved.used = 0;
  if (!Interpolates(run.State.IntegrationMethod)) return;
  for (size_t t = 0; t < run.Trees.SimTreeList.size(); ++t) {
    TTreeInfo* tree = run.Trees.SimTreeList[t].get();
    if (!tree || !(tree->t_loc > TargetTime + ReachSlack(run, *tree, TargetTime))) continue;
    TStepPoint p;
    if (!Interpolated(HistoryOf(run, static_cast<int32_t>(t + 1)), TargetTime, run.State.IntegrationMethod, p)) continue;
    TSavedTree s{tree, saved.used, saved.used};
    size_t at = 0;
    ForEachEntries(run, *tree, [&](TCustomSimSubsystem& S, size_t n) {
      if (saved.used == saved.subs.size()) saved.subs.emplace_back();
      TSavedSubsystem& kept = saved.subs[saved.used++];
      kept.S = &S;
      kept.Keep(S);
      const auto from = static_cast<std::ptrdiff_t>(at);
      std::copy_n(p.x.begin() + from, n, S.xss[0].begin());
      std::copy_n(p.v.begin() + from, n, S.xss[1].begin());
      std::copy_n(p.a.begin() + from, n, S.IntegrSet.dx[2].begin());
      std::copy_n(p.x.begin() + from, n, S.IntegrSet.pred_[0].begin());
      std::copy_n(p.v.begin() + from, n, S.IntegrSet.pred_[1].begin());
      at += n;
    });
    s.end = saved.used;
    tree->AccelerationsComputed = false;
    saved.trees.push_back(s);
  }
  if (!saved.trees.empty()) {
    CurrentTime = TargetTime;
    CurrentRunObject().SetServiceTime(TargetTime);
  }
}

// after the row: the trees step on from where they were; at the end time they stay
// at it and start their method afresh from there
void LeaveOutputTimeStates(TRunData& run, double TargetTime, TSavedStates& saved) {
  const bool atEnd = TargetTime >= run.Settings.Integration.EndTime - 1e-9 * run.Settings.Integration.OutputStep;
  for (const TSavedTree& s : saved.trees) {
    if (atEnd) {
      s.tree->t_loc = TargetTime;
      s.tree->SetMethod(1);
      s.tree->bdf_init = false;
      s.tree->IntegrBegin = true;
      continue;
    }
    for (size_t k = s.first; k < s.end; ++k) saved.subs[k].PutBack();
    s.tree->AccelerationsComputed = false;
  }
  saved.trees.clear();
  saved.used = 0;
}

std::string MethodDetail(int32_t method) {
  const std::string word = IntegrationMethodWord(method);
  return "the integration method " + (word.empty() ? std::to_string(method) : "\"" + word + "\"") +
         ", which takes no step";
}

// the message of a final status
void ShowRunStatus(TRunData& run, int32_t status) {
  if (ErrorCodeMessageNumber(status) != ErrorCodeMessageNumber(-1)) {
    std::string name = run.Values.RunStatusDetail.empty() ? CurrentRunObject().ObjectName() : run.Values.RunStatusDetail;
    ShowErrorByCode(status, name.empty() ? "the simulation run" : name, 1);
    return;
  }
  std::string what = std::to_string(status);
  if (!run.Values.RunStatusDetail.empty()) what += " (" + run.Values.RunStatusDetail + ")";
  AppMessageDlg(FormatOneString(GetResText(kRunStoppedMessage), what), mtError, mbOK);
}

double CounterSeconds(int64_t counts) {
  return PerformanceFrequency > 0 ? static_cast<double>(counts) / static_cast<double>(PerformanceFrequency) : 0.0;
}

}  // namespace

void SolveInitialConstraints(TRunData& run, const std::string& FixFileName) {
  TRunObject& M = CurrentRunObject();
  if (!FixFileName.empty()) M.ReadFixFile(FixFileName);
  double residual = 0.0;
  for (auto& t : run.Trees.SimTreeList) {
    if (!t) continue;
    TTreeInfo& tree = *t;
    residual = 1.0;
    M.AddCutGearing(tree);
    M.ConstraintCalculationStart();
    for (int32_t k = 0; k < kConstraintIterations && residual > kConstraintTolerance; ++k) {
      // the constraint solver writes the errors it leaves
      run.Values.ConstraintError[0] = run.Values.ConstraintError[1] = 0.0;
      M.SatisfyConstraints(tree);
      if (run.State.SimStatus != 0) break;
      residual = std::fabs(run.Values.ConstraintError[0]);
      if (run.Values.ConstraintLevels > 1) residual += std::fabs(run.Values.ConstraintError[1]);
    }
    if (residual > kConstraintTolerance && run.State.SimStatus == 0) run.State.SimStatus = ssInitialConstraints;
    if (run.State.SimStatus != 0) break;
  }
  NotifyRunEvent(run, 250);
  M.ConstraintCalculationEnd(residual < kConstraintTolerance);
  ForEachTree(run, [&M](TTreeInfo& tree) {
    M.ClearCoordIndices(tree, 0);
    M.RemoveCutGearing(tree);
  });
}

void PrepareInitialState(TRunData& run, int32_t RunKind) {
  TRunObject& M = CurrentRunObject();
  M.SimulationStarts(true);
  const int32_t method = run.State.IntegrationMethod;
  const bool parallelForces = run.Settings.Integration.ParallelForces;
  run.Settings.Integration.ParallelForces = false;
  if (run.State.IntegrationMethod == imParallelPark) run.State.IntegrationMethod = imPark;
  if (!M.PParkOnly()) {
    ComputeInitialRightHandSide(run);
    ForEachTree(run, [](TTreeInfo& tree) { tree.IntegrBegin = true; });
    M.StoreState(2);
    M.ComputeAccelerations();
    if (run.State.SimStatus <= 0) {
      NotifyRunEvent(run, 50);
      M.StepEnd();
      if (run.Values.ForcesAtStepEnd || RunKind == 2) {
        M.ComputeAllForces();
        M.ComputeResults();
      }
      // the first row: the initial state
      if (run.Values.ResultRows) M.AddDataToFile(CurrentTime);
      if (M.GlobalCompliant()) M.SetInitialCompliantForces();
      if (RunKind != 2) {
        M.ReleaseAccelerations();
        CallService(Svc().StoreStepResults);
      }
      M.RestoreState(2, false);
      ForEachTree(run, [&M](TTreeInfo& tree) { M.TreeCallDoSimb(tree, true); });
    }
  } else {
    ForEachTree(run, [](TTreeInfo& tree) { tree.IntegrBegin = true; });
    M.StoreState(2);
  }
  CurrentTime = 0.0;
  run.State.IntegrationMethod = method;
  run.Settings.Integration.ParallelForces = parallelForces;
  run.Values.InitialStateRunning = false;
  M.ApplyNumericEquations();
}

namespace {
int32_t BeginRun(TRunData& run, int32_t RunKind);
}

int32_t IntegrBegin(TRunData& run, int32_t RunKind) {
  TRunEntry entry(run);
  // a start that ended without IntegrEnd left the user's setting saved
  RestoreUserJacobian(run);
  const int32_t result = BeginRun(run, RunKind);
  // a start that fails, or that only prepares the initial state, runs no steps
  if (result != 0 || RunKind == 2) RestoreUserJacobian(run);
  return result;
}

namespace {

int32_t BeginRun(TRunData& run, int32_t RunKind) {
  TRunObject& M = CurrentRunObject();
  SteppersRunEnd(run);
  run.Values.RunStatusDetail = M.ObjectName();
  run.Values.StatusShown = false;
  run.Values.ResultFilesOpened = false;
  // the timing values of the last assembly and evaluation start anew on most returns
  auto resetTimings = [&run] { run.Values.JacobianMilliseconds = run.Values.EquationsMilliseconds = 0.0; };

  M.RefreshExpressions(false);
  run.Values.InitialStateRunning = true;
  run.Values.LastStepEventTime = 0.0;
  M.SetProfilerActive(true);
  // the first interval's time from the start of the run
  run.Values.IntervalTimed = false;
  {
    TTimedSegment interval(M.Profiler(), kMainStepSegment, run.Scratch.MainStepMemo);
    BeginIntervalTime(run, interval);
  }
  run.Settings.Solver.parkpredict = 1;
  run.Values.StopRequested = false;
  // elapsed time counts from here (monotonic, so a run across midnight keeps it)
  run.Values.RunClockOrigin = RunClockSeconds();

  run.Values.UserValues.assign(kUserValueCount, 0.0);
  CallService(Svc().PrepareForIntegration, RunKind);

  run.State.SimStatus = 0;
  M.ClearNonInertialFrame();
  M.StoreState(1);
  M.RestoreState(1, true);
  // a model too large for a global mass matrix runs only with the element-by-element
  // method: without its step the run does not start, before it touches the result files
  if (M.PParkOnly() && !StepRoutineAvailable(run, imParallelPark)) {
    const std::string name = !M.ObjectName().empty() ? M.ObjectName() : CurrentObjectName;
    AppMessageDlg(FormatTwoStrings(GetResText(kTooLargeMessage), name, MethodObstacle(run, imParallelPark)), mtError, mbOK);
    run.State.SimStatus = 1;
    run.Values.StatusShown = true;
    resetTimings();
    return 2;
  }

  run.Values.ProgressPercent = 0;
  run.Values.EvaluationCount = 0;
  run.Park.RejectedSteps = run.Park.AcceptedSteps = 0;
  M.ResetRunCounters();
  run.Values.NextOutputTime = run.Settings.Integration.OutputStep;
  run.Values.StepHistories.clear();
  CurrentTime = 0.0;
  ForEachTree(run, [](TTreeInfo& tree) {
    tree.t_loc = 0.0;
    tree.SetMethod(1);
  });

  try {
    NotifyRunEvent(run, 30);
    NotifyRunEvent(run, 31);
  } catch (...) {
    AppMessageDlg("Error in control file, INTEGRBEGIN_MESSAGE", mtError, mbOK);
    CallService(Svc().IntegrationDone, RunKind);
    // the run cannot go on: a status keeps the caller from stepping it
    run.State.SimStatus = ssStepException;
    run.Values.StatusShown = true;
    return 1;
  }

  run.Values.RunActive = true;
  run.Values.ResultRows = false;
  run.Values.ResultFilesOpened = false;
  if (ResultFilesWanted && RunKind != 2) {
    if (!M.RewriteFiles(RunKind == 0)) {
      run.State.SimStatus = kRunInterrupted;
      resetTimings();
      return 2;
    }
    run.Values.ResultRows = run.Values.ResultFilesOpened = true;
  }
  try {
    run.Values.ClusterSessionLost = false;
    run.Values.ComputeSeconds = 0.0;
    // the step-end flags
    CallService(Svc().ForcesInResultWindows, false);
    run.Values.ForcesAtStepEnd = run.Values.ComputeCutReactions = true;

    run.Values.ConstraintLevels = 2;
    // BDF keeps it too: without the force blocks in its step matrix its one
    // corrector evaluation is explicit, and a stiff force would bound its step
    if (run.State.IntegrationMethod != imPark && run.State.IntegrationMethod != imGear && run.State.IntegrationMethod != imParallelPark &&
        run.State.IntegrationMethod != imBDF) {
      // off for this run only: IntegrEnd, or a start that fails, gives the user's setting back
      run.Values.UserJacobian = run.Settings.Integration.Jacobian;
      run.Settings.Integration.Jacobian = false;
    }
    if (run.State.IntegrationMethod == imBDF) ForEachTree(run, [](TTreeInfo& tree) { tree.bdf_init = false; });
    if (M.ArticulatedBody()) run.Values.ConstraintLevels = 1;

    ForEachTree(run, [&M, &run](TTreeInfo& tree) {
      M.ClearCoordIndices(tree, 0);
      tree.NullSpaceMeth = run.Settings.Integration.UseNullSpaceMethod || (tree.ANIntern <= 0 && tree.ANExtern <= 0);
    });

    M.SetInitialConstraints();
    // the fixations the coordinates window keeps in the model's folder
    SolveInitialConstraints(run, CurrentObjectName.empty() ? std::string()
                                                      : ObjectsFolder + "/" + CurrentObjectName + "/" +
                                                            CurrentObjectName + ".fix");
    if (run.State.SimStatus != 0) return 2;

    if (M.ArticulatedBody() && run.State.IntegrationMethod != imBDF && run.State.IntegrationMethod != imRungeKutta &&
        run.State.IntegrationMethod != imPark && run.State.IntegrationMethod != imGear && run.State.IntegrationMethod != imParallelPark)
      run.State.IntegrationMethod = imBDF;
    if (M.PParkOnly()) run.State.IntegrationMethod = imParallelPark;
    // a method that advances nothing would never reach the end of an interval
    if (!StepRoutineAvailable(run, run.State.IntegrationMethod)) {
      run.State.SimStatus = 1;
      const std::string obstacle = MethodObstacle(run, run.State.IntegrationMethod);
      run.Values.RunStatusDetail = obstacle.empty() ? MethodDetail(run.State.IntegrationMethod)
                                                    : FormatOneString(GetResText(kNotTakenMessage), obstacle);
      resetTimings();
      return 2;
    }

    if (CurrentTime == 0.0) {
      PrepareInitialState(run, RunKind);
      if (RunKind == 2) return 0;
    }
    ForEachTree(run, [&M, &run](TTreeInfo& tree) {
      tree.h_[0] = run.Settings.Integration.OutputStep;
      M.ReInit(tree);
      tree.IntegrBegin = true;
    });
    if (M.UseExactJM()) M.ComputeGlobalJacobians(true);
  } catch (...) {
    AppMessageDlg(GetResText(kPrepareFailedMessage), mtError, mbOK);
    run.State.SimStatus = ssStepException;
    run.Values.StatusShown = true;
    resetTimings();
    return 1;
  }
  resetTimings();
  return 0;
}

}  // namespace

int32_t IntegrRun(TRunData& run, int32_t RunKind, double& ClockStart, double TargetTime) {
  TRunEntry entry(run);
  TRunObject& M = CurrentRunObject();
  // no interval goes past the end time: the last one ends on it
  if (run.Settings.Integration.EndTime > 0.0 && TargetTime > run.Settings.Integration.EndTime) TargetTime = run.Settings.Integration.EndTime;
  const double entryTime = CurrentTime;
  const int32_t entryEvaluations = run.Values.EvaluationCount;
  M.SetShouldRefreshJacobian();
  const bool counting = PerformanceFrequency > 0;
  int64_t counterStart = counting ? PerformanceCounter() : 0;
  char key = 0;
  // the interval and each step in it, in the run's profiler
  // (the interval's: from the end of the last one, so that the program's own
  // work between the intervals counts too)
  TTimedSegment intervalTime(M.Profiler(), kMainStepSegment, run.Scratch.MainStepMemo, run.Values.IntervalTimed);
  TTimedSegment stepTime(M.Profiler(), kSingleStepSegment, run.Scratch.SingleStepMemo);
  BeginIntervalTime(run, intervalTime);
  // every return ends the interval's time; the next interval's begins at
  // once unless the run stands at its end time, where it may wait for the user
  struct TIntervalEnd {
    TRunData& run;
    TTimedSegment& interval;
    ~TIntervalEnd() {
      // the next interval begins at the reading this one ends at
      const int64_t now = interval.End();
      run.Values.IntervalTimed = false;
      const double end = run.Settings.Integration.EndTime;
      if (!run.Values.StopRequested && !(end > 0.0 && CurrentTime >= end - 1e-6 * run.Settings.Integration.OutputStep))
        BeginIntervalTime(run, interval, now);
    }
  } intervalEnd{run, intervalTime};

  // the services of the steps, looked up once
  const integration::TServices& svc = Svc();
  // the method's stepper and whether it takes steps, looked up again only when the method changes
  int32_t stepMethod = -1;
  const TStepper* methodStepper = nullptr;
  bool methodTakesSteps = false;
  for (;;) {
    bool stepped = false;
    for (size_t t = 0; t < run.Trees.SimTreeList.size(); ++t) {
      if (!run.Trees.SimTreeList[t]) continue;
      TTreeInfo& tree = *run.Trees.SimTreeList[t];
      const int32_t i = static_cast<int32_t>(t + 1);
      // a tree at or past the target takes no step
      // the slack at the target, which the fit of Park's step takes again at the same step
      const double stepSeen = TreeStep(run, tree), slackSeen = TimeSlack(run, stepSeen, TargetTime);
      if (tree.t_loc >= TargetTime - slackSeen) continue;
      stepped = true;
      CurrentTime = tree.t_loc;
      M.SetServiceTime(tree.t_loc);
      if (tree.fMethod == 1 && !KeepsOwnStep(run.State.IntegrationMethod)) {
        // the multistep methods keep their steps from H[-1]: H[1] is the step of order 1
        if (run.State.IntegrationMethod == imBDF || run.State.IntegrationMethod == imABM)
          BdfH(tree, 1) = run.Settings.Integration.OutputStep;
        else
          tree.h_[0] = run.Settings.Integration.OutputStep;
        tree.ord_indx = true;
      }
      if (RunKind == 0 && KeyWaiting(svc)) {
        key = CallService(svc.PeekKeyMessage, '\0', false);
        run.Values.KeyPressed = true;
      }
      run.Values.InStep = true;
      run.Values.ConstraintError[0] = run.Values.ConstraintError[1] = 0.0;
      if (run.Values.StopRequested) return 0;

      // the step, and the end of an accepted step
      stepTime.Begin();
      try {
        const int32_t method = run.State.IntegrationMethod;
        if (method != stepMethod || stepMethod == -1) {
          stepMethod = method;
          methodStepper = StepperOf(method);
          methodTakesSteps = MethodTakesSteps(method);
        }
        const TStepper* stepper = methodStepper;
        // (a method without a stepper asks the run each time)
        if (stepper ? methodTakesSteps : StepRoutineAvailable(run, method)) {
          const bool interpolates = Interpolates(run.State.IntegrationMethod);
          const int32_t order = StepOrder(run, tree);
          if (interpolates) BeforeStep(run, tree, i);
          FitParkStep(run, tree, TargetTime, stepSeen, slackSeen);
          DispatchStep(run, i, tree, TargetTime, stepper);
          if (run.State.SimStatus == 0) {
            if (interpolates)
              AfterStep(run, tree, i, order);
            else
              SnapToTarget(run, tree, TargetTime);
          }
        } else if (run.State.SimStatus == 0) {
          run.State.SimStatus = 1;
          run.Values.RunStatusDetail = MethodDetail(run.State.IntegrationMethod);
        }
        // a step that a status interrupted is not accepted
        if (run.State.SimStatus == 0) {
          tree.SingleStepEnd(run);
          if (M.ComSingleStepEndAssigned()) M.ComSingleStepEnd();
          NotifyRunEvent(run, 140);
          if (run.Values.ErrorRequest == erStopRun) {
            run.State.SimStatus = ssLibraryStop;
            run.Values.ErrorRequest = 0;
          }
        }
      } catch (const std::exception& e) {
        run.State.SimStatus = ssStepException;
        run.Values.RunStatusDetail = e.what();
      } catch (...) {
        run.State.SimStatus = ssStepException;
        run.Values.RunStatusDetail.clear();
      }
      stepTime.End();
      if (run.State.SimStatus != 0 && run.State.SimStatus != ssPauseRequest) run.Values.StopRequested = true;
      if (run.Values.StopRequested) return 0;

      if (BatchMode && run.Values.ClusterSessionLost) return 1;
      if (M.TFileEnd()) run.Values.PauseRequested = true;

      // the pause: a key, a request, or a pause status of the step
      if (KeyWaiting(svc) || run.Values.PauseRequested || run.State.SimStatus == ssPauseRequest) {
        // the time the pause waits is not the interval's
        intervalTime.End();
        const int64_t pauseStart = counting ? PerformanceCounter() : 0;
        M.ComputeAccelerations();
        M.ComputeAllForces();
        ClockStart = RunClockSeconds() - ClockStart;
        run.Values.ComputeSeconds += ClockStart;
        if (!CallService(Svc().DoPause, true, true, key, RunKind, run.Values.KeyPressed)) {
          if (run.State.SimStatus == ssPauseRequest) run.State.SimStatus = 0;
          return 1;
        }
        if (run.State.SimStatus == ssPauseRequest) {
          run.State.SimStatus = 0;
          return 0;
        }
        ClockStart = RunClockSeconds();
        if (counting) counterStart += PerformanceCounter() - pauseStart;
        BeginIntervalTime(run, intervalTime);
      }
      ProcessMessages(svc);
      CallService(svc.FlushKeyMessages);
      run.Values.InStep = false;
      tree.t_loc = CurrentTime;
    }
    if (!stepped || run.Values.StopRequested) break;
  }

  // a tree past the target that no polynomial brings back to it: the run did not reach the time
  if (!Interpolates(run.State.IntegrationMethod))
    for (auto& t : run.Trees.SimTreeList)
      if (t && t->t_loc > TargetTime + ReachSlack(run, *t, TargetTime)) {
        run.State.SimStatus = 1;
        run.Values.RunStatusDetail = "the step that ended at t = " + std::to_string(t->t_loc) +
                                      " s, past the output time " + std::to_string(TargetTime) + " s";
        run.Values.StopRequested = true;
        return 0;
      }

  // the interval's statistics
  const double seconds = counting ? CounterSeconds(PerformanceCounter() - counterStart) : 0.0;
  if (counting && CurrentTime != entryTime) run.Values.CpuPerModelSecond = seconds / (CurrentTime - entryTime);
  const int32_t evaluations = run.Values.EvaluationCount - entryEvaluations;
  run.Values.IntervalEvaluations = evaluations;
  run.Values.TotalEvaluations = run.Values.EvaluationCount;
  run.Values.IntervalMilliseconds = seconds * 1000.0;
  if (evaluations > 0) run.Values.MillisecondsPerEvaluation = seconds / evaluations * 1000.0;

  // the results of the interval, at the output time
  // (only the methods that step past the output times keep states there)
  const bool interpolates = Interpolates(run.State.IntegrationMethod);
  TSavedStates saved = interpolates ? std::exchange(SavedStatesPool(run), {}) : TSavedStates{};
  TakeOutputTimeStates(run, TargetTime, saved);
  M.AnimStepEnd();
  M.StepEnd();
  if (run.Values.ForcesAtStepEnd) M.ComputeAllForces();
  M.ComputeResults();
  if (run.Values.ResultRows) M.AddDataToFile(CurrentTime);
  NotifyRunEvent(run, 50);

  ClockStart = RunClockSeconds() - ClockStart;
  run.Values.ComputeSeconds += ClockStart;
  run.Values.NextOutputTime += run.Settings.Integration.OutputStep;
  if (M.ComStepEndAssigned() && run.Values.LastStepEventTime + run.Settings.Integration.OutputStep - 1e-10 <= CurrentTime) {
    run.Values.LastStepEventTime = CurrentTime;
    M.ComStepEnd();
  }
  ProcessMessages();
  M.ReleaseAccelerations();
  CallService(Svc().StoreStepResults);
  LeaveOutputTimeStates(run, TargetTime, saved);
  if (interpolates) SavedStatesPool(run) = std::move(saved);

  run.Values.RunStatistics.ReachedTime = run.Values.NextOutputTime - run.Settings.Integration.OutputStep;
  run.Values.RunStatistics.ElapsedSeconds = RunClockSeconds() - run.Values.RunClockOrigin;
  run.Values.RunStatistics.SecondsPerEvaluation = run.Values.EvaluationCount > 0 ? run.Values.ComputeSeconds / run.Values.EvaluationCount : 0.0;
  if (ParkFamily(run.State.IntegrationMethod)) {
    run.Values.RunStatistics.CurrentStepSize = run.Park.ParkStepSize;
  } else {
    double step = 1e6;
    ForEachTree(run, [&step, &run](TTreeInfo& tree) { step = std::min(step, TreeStep(run, tree)); });
    run.Values.RunStatistics.CurrentStepSize = step;
  }
  run.Values.StepSizeMilliseconds = run.Values.RunStatistics.CurrentStepSize * 1000.0;

  double percent = 0.0;
  if (run.Values.FinishConditions && Svc().FinishRatio)
    percent = Svc().FinishRatio(*run.Values.FinishConditions) * 100.0;
  else if (run.Settings.Integration.EndTime > 0.0)
    percent = run.Values.NextOutputTime * 100.0 / run.Settings.Integration.EndTime;
  percent = std::clamp(percent, -1e9, 1e9);
  run.Values.RunStatistics.Progress = run.Values.ProgressPercent = static_cast<int32_t>(std::nearbyint(percent));
  // a run whose finish conditions hold stops at the end of this interval
  if (run.Values.FinishConditions && Svc().FinishFulfilled && Svc().FinishFulfilled(*run.Values.FinishConditions))
    run.Values.StopRequested = true;

  // model time does not run ahead of real time
  if (M.RealTimeDelay())
    while (run.Values.RunStatistics.ReachedTime > RunClockSeconds() - run.Values.RunClockOrigin) std::this_thread::yield();

  CallService(Svc().SetCurrSimParams);
  return 0;
}

int32_t IntegrEnd(TRunData& run, int32_t RunKind, bool SaveResults) {
  // what the steppers keep for the run (the element-by-element solver and its workers) ends with it
  SteppersRunEnd(run);
  // the buffers of the output times go with it
  SavedStatesPool(run) = {};
  TRunEntry entry(run);
  TRunObject& M = CurrentRunObject();
  // an interval left open (a stop between intervals) ends here
  {
    TTimedSegment interval(M.Profiler(), kMainStepSegment, run.Scratch.MainStepMemo, run.Values.IntervalTimed);
    interval.End();
    run.Values.IntervalTimed = false;
  }
  run.Values.NextOutputTime = CurrentTime = 0.0;
  run.Values.ProgressPercent = 0;
  if (BatchMode) CallService(Svc().StopClusterTimer);
  if (ResultFilesWanted && SaveResults && RunKind != 2 && run.Values.ResultFilesOpened) M.CloseFiles();
  run.Values.ResultRows = run.Values.ResultFilesOpened = false;
  run.Values.RunActive = run.Values.InStep = false;
  // the run is over: the user's "jacobian" again, for what the end of the run writes
  RestoreUserJacobian(run);
  if (run.State.SimStatus != 0) {
    if (!run.Values.StatusShown) ShowRunStatus(run, run.State.SimStatus);
    CallService(Svc().DoPause, true, true, '\0', RunKind, run.Values.KeyPressed);
    if (run.Values.DirectMethodFailed) ForEachTree(run, [](TTreeInfo& tree) { tree.NullSpaceMeth = true; });
  }
  // the model back at the state the run started from
  M.RestoreState(1, true);
  const int32_t result = run.State.SimStatus;
  run.State.SimStatus = 0;
  NotifyRunEvent(run, 40);
  ForEachTree(run, [&M](TTreeInfo& tree) {
    M.TreeCallDoSimb(tree, true);
    M.TreeCallDoSimb(tree, false);
  });
  if (SaveResults) M.SimulationStarts(false);
  M.RefreshSubsystems();
  CallService(Svc().IntegrationDone, RunKind);
  M.AnimStepEnd();
  run.Values.PauseRequested = false;
  M.ClearNonInertialFrame();
  M.SetProfilerActive(false);
  run.Values.RunStatusDetail.clear();
  run.Values.StatusShown = false;
  return result;
}

}  // namespace qw
