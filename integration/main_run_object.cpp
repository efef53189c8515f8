/*
 * Puts the calls of the driver and the integrators through to the run-time object of one run,
 * handing over that run's data where the callee needs it. Methods first settle which run is meant,
 * from the stored pointer or, when it is null, from the calling thread, and then forward. Some add
 * work of their own: a start resets the marker of the compliant-force correction and requests mass
 * matrices, a force computation first corrects the forces of the previous evaluation, and a
 * constraint pass refreshes, evaluates and solves a tree in fixed order, leaving its errors in the
 * run's values. Result files go through the integration services instead.
 */
#include "integration/main_run_object.h"

#include <algorithm>

#include "integration/coupling_elimination.h"
#include "integration/euler_parameters.h"
#include "integration/park_step.h"
#include "integration/rhs_articulated.h"
#include "integration/rhs_direct.h"
#include "integration/rhs_nullspace.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "linear/step_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/step_assembly.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"

namespace qw {

namespace {

// A Park or Gear step of one corrector iteration applies its increments after
// the last evaluation: the compliant cuts' forces of that evaluation are
// corrected for them, once per evaluation.
void CorrectCompliantForces(TRunData& run) {
  // Only an iteration count of exactly 1 under Park or Gear goes on; with a count of 2, or another
  // method, the forces stay as they were evaluated.
  if (run.Park.IterationCount != 1 || (run.State.IntegrationMethod != imPark && run.State.IntegrationMethod != imGear)) return;
  const auto& trees = run.Trees.SimTreeList;
  // The empty test must come first, as front() needs an element. The two counters make the
  // correction happen once: after evaluation 7 the first call stores 7, a second call with the
  // count still 7 returns here, and count 8 opens the way again.
  if (trees.empty() || trees.front()->IntegrBegin || run.Values.EvaluationCount == run.Values.CorrectedEvaluation) return;
  run.Values.CorrectedEvaluation = run.Values.EvaluationCount;
  // Subsystems are numbered from 1, cut joints from 0. Entries that are no sim subsystem or no cut
  // joint give null and are passed over.
  for (int32_t i = 1; i <= static_cast<int32_t>(run.State.SimSubsystems.size()); ++i)
    if (auto* s = run.State.SubsystemAsSim(i))
      for (int32_t k = 0; k < s->CutJointList.Count(); ++k)
        if (auto* c = CutJointOf(s->CutJointList[k]); c && c->Compliant && c->ComputedCompliant)
          c->CorrectForce(run);
}

// the run of the adapter, looked up in place (every call of the driver asks)
inline TRunData& RunOf(TRunData* run) { return run ? *run : RunOfThread(); }
inline TMainObject& MainOf(TRunData* run) { return RunOf(run).Main; }

}  // namespace

TMainObject& TMainRunObject::M() const { return MainOf(fRun); }

void TMainRunObject::RefreshExpressions(bool Force) { MainOf(fRun).RefreshExpressions(RunOf(fRun), Force); }
void TMainRunObject::SetInitialConstraints() { MainOf(fRun).SetInitialConstraints(); }
void TMainRunObject::ConstraintCalculationStart() {
  TRunData& run = RunOf(fRun);
  run.Main.ConstraintCalculationStart(run);
}
void TMainRunObject::ConstraintCalculationEnd(bool Converged) {
  TRunData& run = RunOf(fRun);
  run.Main.ConstraintCalculationEnd(run, Converged);
}
void TMainRunObject::SetInitialCompliantForces() {
  TRunData& run = RunOf(fRun);
  run.Main.SetInitialCompliantForces(run);
}
void TMainRunObject::SimulationStarts(bool Starting) {
  TRunData& run = RunOf(fRun);
  // Forgets the evaluation corrected last in an earlier run; if it stayed, a new run reaching the
  // same count would skip its correction.
  run.Values.CorrectedEvaluation = -1;
  run.Main.SimulationStarts(run, Starting);
  // the first evaluation of a run forms the mass matrices (the step ends keep them fresh after)
  if (Starting)
    for (auto& tree : run.Trees.SimTreeList)
      if (tree) tree->SetMMCompute(run, true);
}
void TMainRunObject::ComputeAccelerations() {
  TRunData& run = RunOf(fRun);
  run.Main.ComputeAccelerations(run);
}
void TMainRunObject::ComputeAllForces() {
  TRunData& run = RunOf(fRun);
  // Has to precede the new force computation, because it works on the forces left by the previous
  // evaluation and on the increments applied since.
  CorrectCompliantForces(run);
  run.Main.ComputeAllForces(run);
}
void TMainRunObject::StepEnd() {
  TRunData& run = RunOf(fRun);
  run.Main.StepEnd(run);
}
void TMainRunObject::AnimStepEnd() {
  TRunData& run = RunOf(fRun);
  run.Main.AnimStepEnd(run);
}
void TMainRunObject::ComputeResults() {
  TRunData& run = RunOf(fRun);
  run.Main.ComputeResults(run);
}
void TMainRunObject::ReleaseAccelerations() {
  TRunData& run = RunOf(fRun);
  run.Main.ReleaseAccelerations(run);
}
void TMainRunObject::ComputeGlobalJacobians(bool ShowProgress) {
  TRunData& run = RunOf(fRun);
  run.Main.ComputeGlobalJacobians(run, ShowProgress);
}
void TMainRunObject::SetGlobalCompliant(bool Value) {
  TRunData& run = RunOf(fRun);
  run.Main.SetGlobalCompliant(run, Value);
}
bool TMainRunObject::GlobalCompliant() const { return MainOf(fRun).GetGlobalCompliant(); }
bool TMainRunObject::ComSingleStepEndAssigned() const { return static_cast<bool>(MainOf(fRun).fComSingleStepEnd); }
void TMainRunObject::ComSingleStepEnd() {
  if (MainOf(fRun).fComSingleStepEnd) MainOf(fRun).fComSingleStepEnd(nullptr);
}
bool TMainRunObject::ComStepEndAssigned() const { return static_cast<bool>(MainOf(fRun).fComStepEnd); }
void TMainRunObject::ComStepEnd() {
  if (MainOf(fRun).fComStepEnd) MainOf(fRun).fComStepEnd(nullptr);
}
// One tree with the flag is enough to restrict the whole run, even if the run-wide flag is off.
bool TMainRunObject::PParkOnly() const {
  const TRunData& run = RunOf(fRun);
  if (run.Main.PParkOnly) return true;
  // a tree too large for a global mass matrix has none
  for (const auto& tree : run.Trees.SimTreeList)
    if (tree && tree->PParkOnly) return true;
  return false;
}
bool TMainRunObject::UseExactJM() const { return MainOf(fRun).UseExactJM; }
bool TMainRunObject::RealTimeDelay() const { return MainOf(fRun).RealTimeDelay; }
void TMainRunObject::SetProfilerActive(bool Active) { MainOf(fRun).MainProfiler.Active = Active; }
TCustomProfiler* TMainRunObject::Profiler() { return &MainOf(fRun).MainProfiler; }
void TMainRunObject::SetShouldRefreshJacobian() { MainOf(fRun).ShouldRefreshJacobian = true; }
// Goes back to the kept count, not to zero.
void TMainRunObject::ResetDecompositionCount() { MainOf(fRun).DecompositionCount = MainOf(fRun).KeepDecompositionCount; }
bool TMainRunObject::CanKeepDecomposition() const { return MainOf(fRun).CanKeepDecomposition; }

// The first subsystem alone decides, and a run without subsystems answers false. The BDF stepper
// takes its constraint levels from this: 1 when true, otherwise 2.
bool TMainRunObject::ArticulatedBody() const {
  const TRunData& run = RunOf(fRun);
  const TSimSubsystem* first = run.State.SimSubsystems.empty() ? nullptr : run.State.SubsystemAsSim(1);
  // a tree with cut joints is the constrained solvers' (with the mass matrix
  // of the articulated-body tree), at their constraint levels and integrators
  return first && first->lGenerationMethod == 1 && first->CutJointList.Count() == 0;
}

// Touches the first subsystem only; the flag and both acceleration vectors are cleared together so
// that no old frame motion remains.
void TMainRunObject::ClearNonInertialFrame() {
  const TRunData& run = RunOf(fRun);
  if (TSimSubsystem* first = run.State.SimSubsystems.empty() ? nullptr : run.State.SubsystemAsSim(1)) {
    first->NonInertFrame = false;
    first->InertAcc = first->InertAcca = TVector3{0.0, 0.0, 0.0};
  }
}

void TMainRunObject::ApplyNumericEquations() {
  const TRunData& run = RunOf(fRun);
  // Hands each subsystem its own stored value again, so that the work of the setter is repeated
  // without changing the setting.
  for (size_t i = 1; i <= run.State.SimSubsystems.size(); ++i)
    if (auto* s = run.State.GeneralSubsystem(static_cast<int32_t>(i)))
      s->SetNumericEquations(s->fNumericEquations);
}

void TMainRunObject::RefreshSubsystems() {
  TRunData& run = RunOf(fRun);
  for (size_t i = 1; i <= run.State.SimSubsystems.size(); ++i)
    if (auto* s = run.State.GeneralSubsystem(static_cast<int32_t>(i))) s->Refresh(run);
}

void TMainRunObject::ClearCoordIndices(TTreeInfo& Tree, int32_t Value) { Tree.ClearCoordIndices(RunOf(fRun), Value); }
void TMainRunObject::ReInit(TTreeInfo& Tree) {
  Tree.ReInit(RunOf(fRun));
  // After the tree is set up anew its mass matrices are requested again, as at the start of a run.
  Tree.SetMMCompute(RunOf(fRun), true);
}
void TMainRunObject::AddCutGearing(TTreeInfo& Tree) { Tree.AddCutGearing(RunOf(fRun)); }
void TMainRunObject::RemoveCutGearing(TTreeInfo& Tree) { Tree.RemoveCutGearing(RunOf(fRun)); }

void TMainRunObject::TreeCallDoSimb(TTreeInfo& Tree, bool ParameterRefresh) {
  // Parameters come first, so that the call below works with refreshed ones.
  if (ParameterRefresh) AllSubsCallDoParam(RunOf(fRun));
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function.
  qw::TreeCallDoSimb(RunOf(fRun), false, Tree.ISubsTree);
}

// one pass of the initial constraints: the subsystems refreshed, the Euler
// parameters prepared on the current state, the task libraries evaluated
// there, the state moved onto the constraints; the errors it leaves
void TMainRunObject::SatisfyConstraints(TTreeInfo& Tree) {
  TRunData& run = RunOf(fRun);
  for (int32_t isubs : Tree.ISubsTree)
    if (auto* s = run.State.GeneralSubsystem(isubs)) {
      // Cleared before the refresh, so that no count from an earlier pass is carried into it.
      s->SetConstraintCount(0);
      s->Refresh(run);
    }
  // Changes how the Euler parameters are held, so the way out on a failure below has to switch
  // them back; the normal way hands that switch to the solver as a callback.
  SetEulerParameterConstraints(run, Tree, false);
  AllSubsCallDoParam(run);
  // Kinematics must see the current state, not the predicted one. The flag is put back before the
  // status test, so both ways out leave it as the caller had it.
  const bool predicted = run.State.UsePredictedState;
  run.State.UsePredictedState = false;
  TreeKinematics(run, false, Tree.ISubsTree);
  run.State.UsePredictedState = predicted;
  if (run.State.SimStatus != 0) {
    // the packed flags go back in place
    SwitchDependentEulerParameter(run, Tree);
    // Leaves without solving; the constraint errors in the run's values keep what they held before
    // this pass.
    return;
  }
  // The solver receives its steps as callbacks bound to this run, each taking the tree to work on.
  TConstraintSolution solution;
  // the dependent coordinates and velocities corrected onto the constraints, and the cut joints' own
  solution.ComputeCouplingTermsForConstraints = [&run](TTreeInfo& t) { ComputeCouplingTermsForConstraints(run, t, nullptr, true); };
  solution.ComputeCouplingPairs = [&run](TTreeInfo& t) { ComputeCouplingPairs(run, t, 2); };
  solution.ComputeAuxiliary = [&run](TTreeInfo& t) { t.ComputeAuxiliary(run); };
  solution.SwitchDependentEulerParameter = [&run](TTreeInfo& t) { SwitchDependentEulerParameter(run, t); };
  solution.NormalizeEulerParameters = [&run](TTreeInfo& t) { NormalizeEulerParameters(run, t); };
  qw::SatisfyConstraints(run, Tree, true, solution);
  // The multistep steppers add the magnitudes of these two after a step and stop the run above 10
  // for BDF or above 1 for ABM: 0.6 and -0.5 give 1.1, which ends an ABM run but not a BDF one.
  run.Values.ConstraintError[0] = run.Step.ConstraintResidualNorms[0];
  run.Values.ConstraintError[1] = run.Step.ConstraintResidualNorms[1];
}

// the force laws read the step of the integrator
void TMainRunObject::SetServiceStep(double Step) { RunOf(fRun).Laws.CurrentStepSize = Step; }

void TMainRunObject::StoreState(int32_t Slot) { StoreStateSnapshot(RunOf(fRun), Slot); }
void TMainRunObject::RestoreState(int32_t Slot, bool WithPredictors) { RestoreStateSnapshot(RunOf(fRun), Slot, WithPredictors); }
void TMainRunObject::ReadFixFile(const std::string& FileName) { qw::ReadFixFile(RunOf(fRun), FileName); }

bool TMainRunObject::RewriteFiles(bool Interactive) {
  return CallService(integration::Services().RewriteResultFiles, true, Interactive);
}
void TMainRunObject::AddDataToFile(double Time) { CallService(integration::Services().AddResultRow, Time); }
void TMainRunObject::CloseFiles() { CallService(integration::Services().CloseResultFiles); }

TMainRunObject& MainRunObject() {
  // Built on the first call without a run of its own, so its run pointer stays null and each call
  // looks up the run of the calling thread. That lets threads share the one object.
  static TMainRunObject object;
  return object;
}

void InstallMainRunObject() {
  auto& s = integration::Services();
  // Gives out the address of a static object, which callers must not delete.
  s.RunObject = [] { return &MainRunObject(); };
}

}  // namespace qw
