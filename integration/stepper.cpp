/*
 * Holds what the integration methods share: a flat view of a tree's state, the choice of stepper,
 * the time tolerance, right-hand side evaluation and run events. A TTreeView fixes part order and
 * entry counts when it is built, and Gather and Scatter both follow them, so a vector taken out by
 * one goes back to the same places through the other. Evaluation picks the method first and then
 * calls the run's own function or the general equations.
 */
#include "integration/stepper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "integration/right_hand_side.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/ebe/ebe_workers.h"
#include "simulation/forward.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"

namespace qw {

namespace {

// Subsystem numbers start at 1; 0, negative or too large numbers give null, which the view skips.
TCustomSimSubsystem* SubsystemOf(const TRunData& run, int32_t isubs) {
  const auto& list = run.State.SimSubsystems;
  return isubs >= 1 && isubs <= static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(isubs - 1)] : nullptr;
}

// the run's own right-hand side when it has one, else its equations
void Evaluate(TRunData& run, TTreeInfo& tree, double H, TRightHandSideMethod method) {
  if (run.RightHandSide)
    run.RightHandSide(run, tree, H, method);
  else
    EvaluateRightHandSide(run, tree, H, method);
}

}  // namespace

TTreeView::TTreeView(const TRunData& run, const TTreeInfo& tree) : TTreeView(run, tree, run.Trees.SubsVarCounts) {}

TTreeView::TTreeView(const TRunData& run, const TTreeInfo& tree, const std::vector<int32_t>& counts) {
  for (int32_t isubs : tree.ISubsTree) {
    TCustomSimSubsystem* S = SubsystemOf(run, isubs);
    if (!S) continue;
    // The counts table is indexed by the subsystem number itself, while the list in SubsystemOf is
    // shifted by one. A number outside the table gives 0 entries.
    const int32_t count = isubs >= 0 && isubs < static_cast<int32_t>(counts.size()) ? counts[static_cast<size_t>(isubs)] : 0;
    const IntegrRec& I = S->IntegrSet;
    // (made on every step: the bounds compared one by one, in registers)
    const size_t n = std::min(std::min(std::min(static_cast<size_t>(std::max(count, 0)), S->xss[0].size()),
                                       std::min(S->xss[1].size(), I.pred_[0].size())),
                              std::min(std::min(I.pred_[1].size(), I.dx[0].size()), I.dx[2].size()));
    fParts.Add({S, isubs, static_cast<int32_t>(n)});
  }
}

int32_t TTreeView::Size() const {
  int32_t n = 0;
  for (const TPart& p : Parts()) n += p.Count;
  return n;
}

// Two parts of 3 and 2 entries fill to[0..2] and to[3..4]; to is resized to exactly fit.
void TTreeView::Gather(int32_t level, std::vector<double>& to) const {
  to.resize(static_cast<size_t>(Size()));
  double* at = to.data();
  for (const TPart& p : Parts()) {
    const double* x = p.S->xss[static_cast<size_t>(level)].data();
    for (int32_t j = 0; j < p.Count; ++j) at[j] = x[j];
    at += p.Count;
  }
}

// The vector must hold at least Size() entries in Gather's order; its length is not checked.
void TTreeView::Scatter(int32_t level, const std::vector<double>& from) const {
  const double* at = from.data();
  for (const TPart& p : Parts()) {
    double* x = p.S->xss[static_cast<size_t>(level)].data();
    for (int32_t j = 0; j < p.Count; ++j) x[j] = at[j];
    at += p.Count;
  }
}

// Two method codes share Park's stepper, so a stepper does not identify the method.
const TStepper* StepperOf(int32_t method) {
  switch (method) {
    case imBDF: return &BdfStepper();
    case imABM: return &AbmStepper();
    case imRungeKutta: return &RungeKuttaStepper();
    case imPark:
    case imGear: return &ParkStepper();
    case imParallelPark: return &ElementByElementStepper();
    default: return nullptr;
  }
}

void SteppersRunEnd(TRunData& run) {
  for (const TStepper* s : {&ParkStepper(), &BdfStepper(), &AbmStepper(), &RungeKuttaStepper(), &ElementByElementStepper()})
    s->RunEnds(run);
  // and the workers of Park's and Gear's parallel forces
  ebe::ParallelForcesEnd(run);
}

// For step 0.001, output step 0.01 and time 10 the terms are 1e-9, 1e-11 and about 1.4e-13, so the
// step decides. At time 1e5 the last term reaches about 1.4e-9 and takes over. An infinite or NaN
// step contributes 0, otherwise every time could count as reached.
double TimeSlack(const TRunData& run, double step, double time) {
  const double h = std::fabs(step);
  // the first of the largest, as std::max of the list gives it, without the list
  return std::max(std::max(1e-6 * (std::isfinite(h) ? h : 0.0), 1e-9 * run.Settings.Integration.OutputStep),
                  64.0 * DBL_EPSILON * std::fabs(time));
}

void StepperRightHandSide(TRunData& run, TTreeInfo& tree, double H, bool nullSpace) {
  TRightHandSideMethod method = RightHandSideMethod(run, tree);
  if (nullSpace) {
    // the articulated-body solver stays; the direct method gives way
    if (method == TRightHandSideMethod::Direct) method = TRightHandSideMethod::NullSpace;
    // Returns ahead of the profiling code, so null-space evaluations are neither timed nor
    // counted.
    return Evaluate(run, tree, H, method);
  }
  // with the stage profile off no timer is made
  if (!run.StageProfile.On) return Evaluate(run, tree, H, method);
  // The timer is a local object that lives until the function ends, so it spans the evaluation
  // below.
  TStageTimer stage(run.StageProfile, run.StageProfile.RightHandSide);
  ++run.StageProfile.RightHandSides;
  Evaluate(run, tree, H, method);
}

void NotifyRunEvent(TRunData& run, int32_t code) {
  // only the subsystems whose task library handles the user's events hear them
  for (int32_t i = 1; i <= static_cast<int32_t>(run.State.SimSubsystems.size()); ++i) {
    TCustomSimSubsystem* s = run.State.SimSubsystems[static_cast<size_t>(i - 1)];
    // The task procedure gets the 1-based subsystem number. The listener is called once, after all
    // subsystems.
    if (s && s->ssAllProc.DoUser) CallDoUser(s->xss[0].data(), s->xss[1].data(), nullptr, i, code, run.Values.ErrorRequest);
  }
  CallService(integration::Services().RunEventListener, code);
}

}  // namespace qw
