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

TMainObject& M() { return MainObject(); }

// A Park or Gear step of one corrector iteration applies its increments after
// the last evaluation: the compliant cuts' forces of that evaluation are
// corrected for them, once per evaluation.
void CorrectCompliantForces() {
  if (ParkValues().IterationCount != 1 || (RunState().IntegrationMethod != imPark && RunState().IntegrationMethod != imGear)) return;
  if (TreeTables().SimTreeList.empty() || TreeTables().SimTreeList.front()->IntegrBegin || RunValues().EvaluationCount == RunValues().CorrectedEvaluation) return;
  RunValues().CorrectedEvaluation = RunValues().EvaluationCount;
  for (int32_t i = 1; i <= SimSubsystemCount(); ++i)
    if (auto* s = SimSubsystemAsSim(i))
      for (int32_t k = 0; k < s->CutJointList.Count(); ++k)
        if (auto* c = CutJointOf(s->CutJointList[k]); c && c->Compliant && c->ComputedCompliant)
          c->CorrectForce();
}

}  // namespace

void TMainRunObject::RefreshExpressions(bool Force) { M().RefreshExpressions(Force); }
void TMainRunObject::SetInitialConstraints() { M().SetInitialConstraints(); }
void TMainRunObject::SetInitialCompliantForces() { M().SetInitialCompliantForces(); }
void TMainRunObject::SimulationStarts(bool Starting) {
  RunValues().CorrectedEvaluation = -1;
  M().SimulationStarts(Starting);
  // the first evaluation of a run forms the mass matrices (the step ends keep them fresh after)
  if (Starting)
    for (auto& tree : TreeTables().SimTreeList)
      if (tree) tree->SetMMCompute(true);
}
void TMainRunObject::ComputeAccelerations() { M().ComputeAccelerations(); }
void TMainRunObject::ComputeAllForces() {
  CorrectCompliantForces();
  M().ComputeAllForces();
}
void TMainRunObject::StepEnd() { M().StepEnd(); }
void TMainRunObject::AnimStepEnd() { M().AnimStepEnd(); }
void TMainRunObject::ComputeResults() { M().ComputeResults(); }
void TMainRunObject::ReleaseAccelerations() { M().ReleaseAccelerations(); }
void TMainRunObject::ComputeGlobalJacobians(bool ShowProgress) { M().ComputeGlobalJacobians(ShowProgress); }
void TMainRunObject::SetGlobalCompliant(bool Value) { M().SetGlobalCompliant(Value); }
bool TMainRunObject::GlobalCompliant() const { return M().GetGlobalCompliant(); }
bool TMainRunObject::ComSingleStepEndAssigned() const { return static_cast<bool>(M().fComSingleStepEnd); }
void TMainRunObject::ComSingleStepEnd() {
  if (M().fComSingleStepEnd) M().fComSingleStepEnd(nullptr);
}
bool TMainRunObject::ComStepEndAssigned() const { return static_cast<bool>(M().fComStepEnd); }
void TMainRunObject::ComStepEnd() {
  if (M().fComStepEnd) M().fComStepEnd(nullptr);
}
bool TMainRunObject::PParkOnly() const {
  if (M().PParkOnly) return true;
  // a tree too large for a global mass matrix has none
  for (const auto& tree : TreeTables().SimTreeList)
    if (tree && tree->PParkOnly) return true;
  return false;
}
bool TMainRunObject::UseExactJM() const { return M().UseExactJM; }
bool TMainRunObject::RealTimeDelay() const { return M().RealTimeDelay; }
void TMainRunObject::SetShouldRefreshJacobian() { M().ShouldRefreshJacobian = true; }
void TMainRunObject::ResetDecompositionCount() { M().DecompositionCount = M().KeepDecompositionCount; }
bool TMainRunObject::CanKeepDecomposition() const { return M().CanKeepDecomposition; }

bool TMainRunObject::ArticulatedBody() const {
  const TSimSubsystem* first = RunState().SimSubsystems.empty() ? nullptr : SimSubsystemAsSim(1);
  // a tree with cut joints is the constrained solvers' (with the mass matrix
  // of the articulated-body tree), at their constraint levels and integrators
  return first && first->lGenerationMethod == 1 && first->CutJointList.Count() == 0;
}

void TMainRunObject::ClearNonInertialFrame() {
  if (TSimSubsystem* first = RunState().SimSubsystems.empty() ? nullptr : SimSubsystemAsSim(1)) {
    first->NonInertFrame = false;
    first->InertAcc = first->InertAcca = TVector3{0.0, 0.0, 0.0};
  }
}

void TMainRunObject::ApplyNumericEquations() {
  for (size_t i = 1; i <= RunState().SimSubsystems.size(); ++i)
    if (auto* s = SimGeneralSubsystem(static_cast<int32_t>(i)))
      s->SetNumericEquations(s->fNumericEquations);
}

void TMainRunObject::RefreshSubsystems() {
  for (size_t i = 1; i <= RunState().SimSubsystems.size(); ++i)
    if (auto* s = SimGeneralSubsystem(static_cast<int32_t>(i))) s->Refresh();
}

void TMainRunObject::ClearCoordIndices(TTreeInfo& Tree, int32_t Value) { Tree.ClearCoordIndices(Value); }
void TMainRunObject::ReInit(TTreeInfo& Tree) {
  Tree.ReInit();
  Tree.SetMMCompute(true);
}
void TMainRunObject::AddCutGearing(TTreeInfo& Tree) { Tree.AddCutGearing(); }
void TMainRunObject::RemoveCutGearing(TTreeInfo& Tree) { Tree.RemoveCutGearing(); }

void TMainRunObject::TreeCallDoSimb(TTreeInfo& Tree, bool ParameterRefresh) {
  if (ParameterRefresh) AllSubsCallDoParam();
  qw::TreeCallDoSimb(false, Tree.ISubsTree);
}

// one pass of the initial constraints: the subsystems refreshed, the Euler
// parameters prepared on the current state, the task libraries evaluated
// there, the state moved onto the constraints; the errors it leaves
void TMainRunObject::SatisfyConstraints(TTreeInfo& Tree) {
  for (int32_t isubs : Tree.ISubsTree)
    if (auto* s = SimGeneralSubsystem(isubs)) {
      s->SetConstraintCount(0);
      s->Refresh();
    }
  SetEulerParameterConstraints(Tree, false);
  AllSubsCallDoParam();
  const bool predicted = RunState().UsePredictedState;
  RunState().UsePredictedState = false;
  RunState().CommonDataBlock.KinemCalculation = 1;
  qw::TreeCallDoSimb(false, Tree.ISubsTree);
  RunState().CommonDataBlock.KinemCalculation = 0;
  RunState().UsePredictedState = predicted;
  if (RunState().SimStatus != 0) {
    // the packed flags go back in place
    SwitchDependentEulerParameter(Tree);
    return;
  }
  TConstraintSolution solution;
  // the dependent coordinates and velocities corrected onto the constraints, and the cut joints' own
  solution.ComputeCouplingTermsForConstraints = [](TTreeInfo& t) { ComputeCouplingTermsForConstraints(t, nullptr, true); };
  solution.ComputeCouplingPairs = [](TTreeInfo& t) { ComputeCouplingPairs(t, 2); };
  solution.ComputeAuxiliary = [](TTreeInfo& t) { t.ComputeAuxiliary(); };
  solution.SwitchDependentEulerParameter = [](TTreeInfo& t) { SwitchDependentEulerParameter(t); };
  solution.NormalizeEulerParameters = NormalizeEulerParameters;
  qw::SatisfyConstraints(Tree, true, solution);
  RunValues().ConstraintError[0] = StepValues().ConstraintResidualNorms[0];
  RunValues().ConstraintError[1] = StepValues().ConstraintResidualNorms[1];
}

// the force laws read the step of the integrator
void TMainRunObject::SetServiceStep(double Step) { LawContext().CurrentStepSize = Step; }

void TMainRunObject::StoreState(int32_t Slot) { StoreStateSnapshot(Slot); }
void TMainRunObject::RestoreState(int32_t Slot, bool WithPredictors) { RestoreStateSnapshot(Slot, WithPredictors); }
void TMainRunObject::ReadFixFile(const std::string& FileName) { qw::ReadFixFile(FileName); }

bool TMainRunObject::RewriteFiles(bool Interactive) {
  return CallService(integration::Services().RewriteResultFiles, true, Interactive);
}
void TMainRunObject::AddDataToFile(double Time) { CallService(integration::Services().AddResultRow, Time); }
void TMainRunObject::CloseFiles() { CallService(integration::Services().CloseResultFiles); }

TMainRunObject& MainRunObject() {
  static TMainRunObject object;
  return object;
}

void InstallMainRunObject() {
  auto& s = integration::Services();
  s.RunObject = [] { return &MainRunObject(); };
}

}  // namespace qw
