#include "integration/right_hand_side.h"

#include <algorithm>
#include <memory>

#include "integration/euler_parameters.h"
#include "integration/rhs_articulated.h"
#include "integration/rhs_direct.h"
#include "integration/rhs_nullspace.h"
#include "integration/run_values.h"
#include "simulation/forward.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace qw {


TRightHandSideMethod RightHandSideMethod(TRunData& run, const TTreeInfo& tree) {
  // every evaluation asks: the first subsystem looked up in place
  const TCustomSimSubsystem* custom = run.State.Subsystem(1);
  const TSimSubsystem* first = custom ? custom->AsSim() : nullptr;
  // a tree with cut joints is the constrained solvers' (with the mass matrix
  // of the articulated-body tree), at their constraint levels and integrators
  if (first && first->lGenerationMethod == 1 && first->CutJointList.Count() == 0) return TRightHandSideMethod::Articulated;
  return tree.NullSpaceMeth ? TRightHandSideMethod::NullSpace : TRightHandSideMethod::Direct;
}

namespace {

// the records an evaluation hands to its method, kept from one evaluation to
// the next in the run (no hooks to make and free, vectors that keep their
// room); an evaluation inside another one makes its own
struct TEvaluationRecords {
  TStepObject step;
  TRightHandSideRun eval;
  bool busy = false;
};

class TRecordsInUse {
 public:
  explicit TRecordsInUse(TRunData& run) {
    TEvaluationRecords& kept = run.Scratch.EvaluationRecords.Get<TEvaluationRecords>();
    if (kept.busy) {
      fOwn = std::make_unique<TEvaluationRecords>();
      fRecords = fOwn.get();
    } else {
      fRecords = &kept;
    }
    fRecords->busy = true;
    // every field as a fresh record has it (the hooks are never set here)
    TRightHandSideRun& eval = fRecords->eval;
    eval.IndependentCoordinates.clear();
    eval.Multipliers.clear();
    eval.SolveMilliseconds = 0.0;
  }
  ~TRecordsInUse() { fRecords->busy = false; }
  TRecordsInUse(const TRecordsInUse&) = delete;
  TRecordsInUse& operator=(const TRecordsInUse&) = delete;
  TStepObject& Step() { return fRecords->step; }
  TRightHandSideRun& Eval() { return fRecords->eval; }

 private:
  TEvaluationRecords* fRecords = nullptr;
  std::unique_ptr<TEvaluationRecords> fOwn;
};

}  // namespace

void EvaluateRightHandSide(TRunData& run, TTreeInfo& tree, double H, TRightHandSideMethod method) {
  TMainObject& main = run.Main;
  TRecordsInUse records(run);
  // the run-time object's decomposition state and its Jacobian contributions
  TStepObject& step = records.Step();
  step.KeepDecomposition = main.KeepDecomposition;
  step.CanKeepDecomposition = main.CanKeepDecomposition;
  step.UseExactJM = main.UseExactJM;
  step.fGlobalCompliant = main.fGlobalCompliant;
  step.DecompositionCount = main.DecompositionCount;
  step.KeepDecompositionCount = main.KeepDecompositionCount;
  // the run-time object's step start and Jacobian blocks are called directly
  step.RunOwnStages = true;

  // the run values
  TRightHandSideRun& eval = records.Eval();
  eval.ConstraintLevels = run.Values.ConstraintLevels;
  eval.ComputeCutReactions = run.Values.ComputeCutReactions;
  eval.EvaluationCount = run.Values.EvaluationCount;
  eval.BdfOrder = std::max(tree.fMethod, 1);
  // the coupling elimination, the Euler-parameter preparation, the cut
  // joints' own coordinates and their reactions are called directly
  eval.RunOwnStages = true;
  eval.EulerParameters = HasEulerParameters(run, &tree);
  run.CutJoints.ComputeCutReactions = run.Values.ComputeCutReactions;

  switch (method) {
    case TRightHandSideMethod::Articulated: ComputeRightHandSideArticulated(run, tree, H, step, eval); break;
    case TRightHandSideMethod::Direct: ComputeRightHandSideDirect(run, tree, H, step, eval); break;
    case TRightHandSideMethod::NullSpace: ComputeRightHandSide(run, tree, H, step, eval); break;
  }

  main.KeepDecomposition = step.KeepDecomposition;
  main.DecompositionCount = step.DecompositionCount;
  run.Values.EvaluationCount = eval.EvaluationCount;
}

void EvaluateRightHandSide(TRunData& run, TTreeInfo& tree, double H) {
  TStageTimer stage(run.StageProfile, run.StageProfile.RightHandSide);
  if (run.StageProfile.On) ++run.StageProfile.RightHandSides;
  EvaluateRightHandSide(run, tree, H, RightHandSideMethod(run, tree));
}

}  // namespace qw
