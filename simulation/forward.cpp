#include "simulation/forward.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "foundation/inline_list.h"
#include "foundation/messages.h"
#include "linear/step_values.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/ext_library.h"
#include "simulation/own_states.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/subsystem_arrays.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"

namespace qw {

double TStageTimer::Clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// looked up in place: every pass asks
TSimGeneralSubsystem* General(TRunData& run, int32_t isubs) {
  const TCustomSimSubsystem* c = run.State.Subsystem(isubs);
  return c ? c->AsGeneral() : nullptr;
}

// the subsystems of a tree with their numbers, looked up once for a pass; a
// few stay in the list itself (a pass allocates nothing)
class TPassSubsystems {
 public:
  struct TEntry {
    int32_t Index;
    TSimGeneralSubsystem* S;
    // the same as a subsystem of bodies (null: none)
    TSimSubsystem* Sim;
    // its equations (they are chosen when the run's subsystems are bound, never in a pass)
    TSubsystemEquations* E;
  };
  // with the tree's stage mask, made at the run's opening
  TPassSubsystems(TRunData& run, const TTreeInfo& tree) : fStages(tree.ForwardStages) {
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* s = General(run, isubs)) fEntries.Add({isubs, s, s->AsSim(), &s->Equations()});
  }
  std::span<const TEntry> Entries() const { return fEntries.Items(); }
  // the stages with work in the tree (TForwardStages)
  bool Has(uint32_t stages) const { return (fStages & stages) != 0; }

 private:
  TInlineList<TEntry, 8> fEntries;
  uint32_t fStages;
};

// rows of a subsystem's mass matrix as the equations take them
std::vector<double*>& RowPointers(TRunData& run, TSimGeneralSubsystem& s) {
  std::vector<double*>& rows = run.Scratch.MassMatrixRows;
  rows.resize(s.ssMassMatrix.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = s.ssMassMatrix[i].data();
  return rows;
}

// milliseconds of the step clock, read only while it is on (else 0 with no call)
double Milliseconds(bool clocked) { return clocked ? StepClockMilliseconds() : 0.0; }

// the user procedure of every subsystem of the pass with an event code; the last result
int32_t CallUser(TRunData& run, const TPassSubsystems& subsystems, int32_t event) {
  int32_t result = 0;
  for (const TPassSubsystems::TEntry& e : subsystems.Entries()) {
    TSimGeneralSubsystem* s = e.S;
    // a task library without the user's event leaves the answer at 0
    if (!s->ssAllProc.DoUser) {
      result = 0;
      continue;
    }
    int32_t whatDo = 0;
    double* a = s->IntegrSet.accVec.empty() ? nullptr : s->IntegrSet.accVec.data();
    CallDoUser(s->IntegrSet.pred_[0].data(), s->IntegrSet.pred_[1].data(), a, e.Index, event, whatDo);
    result = whatDo;
    if (whatDo == -1) {
      std::string text = GetResText(1139);
      if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(event));
      AppMessageDlg(text, mtError, mbOK);
      run.State.SimStatus = 1000;
    }
  }
  return result;
}

// the acceleration vector of a subsystem cleared
void ClearAccelerations(TSimGeneralSubsystem& s) {
  TSimVector& acc = s.IntegrSet.accVec;
  std::fill(acc.begin(), acc.end(), 0.0);
}

// the predicted state of a subsystem with its acceleration vector cleared
TSubsystemState ClearedState(TSimGeneralSubsystem& s) {
  ClearAccelerations(s);
  return PredictedState(s);
}

// stage 1: parameters at the current time, the subsystems' own first
// computations, positions and velocities of the bodies, the joint columns
// turned into the common frame once
void ComputeKinematics(TRunData& run, const TPassSubsystems& subsystems, TStepObject& main) {
  // the equations are called through their table only where a library's take part
  const bool direct = !subsystems.Has(fsLibraryEquations);
  const bool parameters = subsystems.Has(fsParameters);
  for (const TPassSubsystems::TEntry& e : subsystems.Entries()) {
    if (parameters) e.E->Parameters(run, *e.S, CurrentTime);
    if (e.Sim && main.ComputeFirst) main.ComputeFirst(*e.Sim);
  }
  for (const TPassSubsystems::TEntry& e : subsystems.Entries())
    if (direct)
      NumericKinematics(run, *e.Sim, ClearedState(*e.S));
    else
      e.E->Kinematics(run, *e.S, ClearedState(*e.S));
  const bool clocked = StepClockOn;
  const double t = Milliseconds(clocked);
  for (const TPassSubsystems::TEntry& e : subsystems.Entries())
    if (!direct)
      e.E->JointColumns(run, *e.S);
    else if (e.Sim->fNumericEquations)
      e.Sim->CorrectSMatrix(run);
  run.Step.StepTimings.CorrectSMatrix = clocked ? StepClockMilliseconds() - t : 0.0;
}

// the rates of the first-order entries of every subsystem that has them, into b
void OwnStateRates(TRunData& run, const TPassSubsystems& subsystems) {
  for (const TPassSubsystems::TEntry& e : subsystems.Entries()) {
    TSimGeneralSubsystem* s = e.S;
    const int32_t isubs = e.Index;
    const int32_t n = MassOrder(*s), a = std::min(s->NAuxVar(), n);
    double* b = BSlot(*s, 2);
    if (a <= 0 || !b) continue;
    std::fill(b + (n - a), b + n, 0.0);
    // the rates of the force laws' and integrated variables' own states
    WriteOwnStateRates(run, *s, b, static_cast<size_t>(n));
    WriteExtLibraryRates(*s, b, static_cast<size_t>(n));
    double* x = s->IntegrSet.pred_[0].data();
    double* v = s->IntegrSet.pred_[1].data();
    const int32_t first1 = n - s->fNAuxVariables1 - s->fNAuxVariables2 + 1;
    const int32_t first2 = n - s->fNAuxVariables2 + 1;
    if (s->fNAuxVariables1 > 0 && s->ssAllProc.Get1stOrderODE && first1 >= 1)
      s->ssAllProc.Get1stOrderODE(CurrentTime, v, b + (first1 - 1), isubs);
    if (s->fNAuxVariables2 > 0 && s->ssAllProc.Get2ndOrderODE && first2 >= 1)
      s->ssAllProc.Get2ndOrderODE(CurrentTime, x, v, b + (first2 - 1), isubs);
    for (int32_t i = n - a + 1; i <= n; ++i) b[i - 1] = -b[i - 1];
  }
}

// stage 2: the user's event, the forces of the tree, the rates of the
// first-order entries, then the subsystems' own forces
void ComputeForces(TRunData& run, TTreeInfo& tree, const TPassSubsystems& subsystems) {
  if (subsystems.Has(fsUserEvents)) CallUser(run, subsystems, 190);
  // the external libraries' outputs reach the identifiers that the forces read
  if (subsystems.Has(fsExtLibraries) && ExtLibraryList().GetCount() != 0)
    for (const TPassSubsystems::TEntry& e : subsystems.Entries()) ComputeExtLibraries(run, *e.S);
  tree.TreeComputeForces(run, 1, -1);
  if (subsystems.Has(fsOwnRates)) OwnStateRates(run, subsystems);
  // the subsystems' own forces; the numeric ones called directly where no user event 191 is heard
  if (subsystems.Has(fsLibraryEquations | fsUserEvents)) {
    for (const TPassSubsystems::TEntry& e : subsystems.Entries()) e.E->Forces(run, *e.S, ClearedState(*e.S));
    return;
  }
  const bool clocked = StepClockOn;
  for (const TPassSubsystems::TEntry& e : subsystems.Entries()) {
    // the forces' stage finds the acceleration vector cleared
    ClearAccelerations(*e.S);
    const double t = Milliseconds(clocked);
    run.Step.StepTimings.UserCall = clocked ? StepClockMilliseconds() - t : 0.0;
    NumericForces(run, *e.Sim);
  }
}

// the profile of every row of a subsystem's mass matrix cleared (n is within
// the matrix's rows); a row that is short keeps the checked path
void ClearMassProfile(TSimGeneralSubsystem& s, int32_t n) {
  std::vector<double>* row = s.ssMassMatrix.data();
  const int32_t* starts = s.MassIndxHor.data();
  const int32_t profiled = static_cast<int32_t>(std::min<size_t>(s.MassIndxHor.size(), static_cast<size_t>(std::max(n, 0))));
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t first = i <= profiled ? std::clamp(starts[i - 1], 1, i) : 1;
    std::vector<double>& r = row[i - 1];
    if (static_cast<size_t>(i) <= r.size()) {
      // first <= i, so the span is never empty; a short one is stored in place (the
      // call would cost more than the row), a longer one cleared with all bits clear (0.0)
      double* const p = r.data() + (first - 1);
      const size_t k = static_cast<size_t>(i - first + 1);
      if (k <= 4) {
        p[0] = 0.0;
        if (k > 1) p[1] = 0.0;
        if (k > 2) p[2] = 0.0;
        if (k > 3) p[3] = 0.0;
      } else {
        std::memset(p, 0, k * sizeof(double));
      }
    } else {
      for (int32_t j = first; j <= i; ++j) s.Mass(i, j) = 0.0;
    }
  }
}

// the coordinate forces taken from b of a subsystem's equations of order n (in line in
// both passes: a call of its own would cost every evaluation)
[[gnu::always_inline]] inline void SubtractCoordinateForces(const TSimGeneralSubsystem& s, int32_t n, double* b) {
  const int32_t forces = static_cast<int32_t>(std::min<size_t>(s.CoordForceArray.size(), static_cast<size_t>(std::max(n, 0))));
  const double* coordinate = s.CoordForceArray.data();
  for (int32_t i = 0; i < forces; ++i) b[i] -= coordinate[i];
}

// stages 3 and 4 of one subsystem: its mass matrix (when the tree recomputes
// it, unit diagonal for the first-order entries), then b of its equations
// (unless the pass ends with the mass matrices); direct: the numeric equations
// called without their table, ownRates: first-order entries may be there
void MassMatrixAndEquations(TRunData& run, const TTreeInfo& tree, const TPassSubsystems::TEntry& entry, bool equations,
                            bool direct, bool ownRates) {
  TSimGeneralSubsystem* s = entry.S;
  TSubsystemEquations& e = *entry.E;
  const int32_t n = MassOrder(*s);
  // the numeric equations write the subsystem's matrix themselves: only a library's take the rows
  double** m = nullptr;
  TSubsystemState state;
  if (!direct) {
    state = PredictedState(*s);
    if (e.Library()) {
      std::vector<double*>& rows = RowPointers(run, *s);
      m = rows.empty() ? nullptr : rows.data();
    }
  }
  if (tree.fMMCompute) {
    TStageTimer stage(run.StageProfile, run.StageProfile.MassMatrix);
    ClearMassProfile(*s, n);
    if (direct)
      NumericMassMatrix(run, *entry.Sim);
    else
      e.MassMatrix(run, *s, state, m);
    if (ownRates)
      for (int32_t i = n - std::min(s->NAuxVar(), n) + 1; i <= n; ++i) s->Mass(i, i) = 1.0;
  }
  if (!equations) return;
  // the equations' right-hand side is forces' work
  TStageTimer stage(run.StageProfile, run.StageProfile.Forces);
  double* b = BSlot(*s, 2);
  if (direct)
    NumericEquations(run, *s, b);
  else
    e.Equations(run, *s, state, m, b, tree.fMMCompute);
  if (b) SubtractCoordinateForces(*s, n, b);
}

// stages 3 and 4 subsystem by subsystem
void ComputeMassMatrices(TRunData& run, const TTreeInfo& tree, const TPassSubsystems& subsystems, bool equations) {
  const bool direct = !subsystems.Has(fsLibraryEquations), ownRates = subsystems.Has(fsOwnRates);
  for (const TPassSubsystems::TEntry& entry : subsystems.Entries())
    MassMatrixAndEquations(run, tree, entry, equations, direct, ownRates);
}

// the stages before the solve over the subsystems of the pass
void EvaluatePass(TRunData& run, TTreeInfo& tree, TStepObject& main, TForwardStage last,
                  const TPassSubsystems& subsystems) {
  const bool clocked = StepClockOn;
  const double start = Milliseconds(clocked);
  if (main.RunOwnStages)
    run.Main.StartNewStep();
  else if (main.StartNewStep)
    main.StartNewStep();
  // the equations are evaluated at the predicted state
  run.State.UsePredictedState = true;
  {
    TStageTimer stage(run.StageProfile, run.StageProfile.Kinematics);
    ComputeKinematics(run, subsystems, main);
  }
  if (last >= TForwardStage::Forces) {
    TStageTimer stage(run.StageProfile, run.StageProfile.Forces);
    ComputeForces(run, tree, subsystems);
  }
  if (last >= TForwardStage::MassMatrix) ComputeMassMatrices(run, tree, subsystems, last >= TForwardStage::Equations);
  run.Step.SolverStatistics[1900 - 1] = run.Step.StepTimings.Equations = clocked ? StepClockMilliseconds() - start : 0.0;
}

}  // namespace

void EvaluateEquationsOfMotion(TRunData& run, TTreeInfo& tree, TStepObject& main, TForwardStage last) {
  EvaluatePass(run, tree, main, last, TPassSubsystems(run, tree));
}

void ForwardDynamics(TRunData& run, TTreeInfo& tree, TStepObject& main, const TAccelerationSolve& accelerations,
                     TForwardStage last, bool articulatedLoads) {
  // the subsystems looked up once for the whole pass
  const TPassSubsystems subsystems(run, tree);
  for (const TPassSubsystems::TEntry& e : subsystems.Entries())
    if (TSimSubsystem* s = e.S->AsSim()) s->ClearForceArrays();
  tree.AccelerationsComputed = false;
  if (articulatedLoads) {
    // kinematics, the loads left on the bodies and the joints' force laws; no mass matrix
    const bool massMatrices = tree.GetMMCompute();
    tree.SetMMCompute(run, false);
    for (const TPassSubsystems::TEntry& e : subsystems.Entries())
      if (TSimSubsystem* s = e.S->AsSim()) s->fArticulatedLoads = true;
    EvaluatePass(run, tree, main, TForwardStage::Forces, subsystems);
    for (const TPassSubsystems::TEntry& e : subsystems.Entries())
      if (TSimSubsystem* s = e.S->AsSim()) s->fArticulatedLoads = false;
    tree.SetMMCompute(run, massMatrices);
  } else {
    EvaluatePass(run, tree, main, std::min(last, TForwardStage::Equations), subsystems);
  }
  if (run.State.SimStatus != 0 || last < TForwardStage::Constraints) return;
  TStageTimer stage(run.StageProfile, run.StageProfile.Accelerations);
  // stage 4: the constraint blocks at the predicted state
  int32_t count = 0;
  int32_t blocks = 0;
  for (const TPassSubsystems::TEntry& e : subsystems.Entries())
    if (TSimSubsystem* s = e.S->AsSim()) blocks += TTreeInfo::SubsystemConstraintBlocks(*s, true);
  const bool constrained = blocks > 0;
  if (constrained) {
    TStageTimer rows(run.StageProfile, run.StageProfile.Constraints);
    ComputeGroupConstraints(run, count, tree, true, true);
  }
  // stage 5: the solve (it reads SimStatus of the constraint pass itself)
  if (accelerations && last == TForwardStage::Accelerations) accelerations(tree, constrained);
  if (constrained) FreeGroupConstraints(tree);
}

int32_t ComputeGroupConstraints(TRunData& run, int32_t& count, TTreeInfo& tree, bool Flag, bool Allocate) {
  for (int32_t isubs : tree.ISubsTree)
    if (TSimSubsystem* s = run.State.SubsystemAsSim(isubs)) s->ComputeSJointMatrices(Flag);
  TStepValues& step = run.Step;
  step.ConstraintResidualNorms = {};
  // the tree allocates its blocks whenever it counts them, for the state asked for
  static_cast<void>(Allocate);
  count = tree.GetMemConstraints(run, Flag) ? tree.ComputeConstraints(run, Flag) : 0;
  if (count > 0) {
    // the squared residuals the cut joints summed
    step.ConstraintResidualNorms[0] += run.CutJoints.ConstraintError[0];
    step.ConstraintResidualNorms[1] += run.CutJoints.ConstraintError[1];
  }
  step.ConstraintResidualNorms[0] = std::sqrt(step.ConstraintResidualNorms[0]);
  if (step.RightHandSideCount > 1) step.ConstraintResidualNorms[1] = std::sqrt(step.ConstraintResidualNorms[1]);
  return count;
}

void FreeGroupConstraints(TTreeInfo& tree) { tree.FreeMemConstraints(true, true); }

int32_t CallUserForAllSubsystems(TRunData& run, TTreeInfo& tree, int32_t event) {
  return CallUser(run, TPassSubsystems(run, tree), event);
}

}  // namespace qw
