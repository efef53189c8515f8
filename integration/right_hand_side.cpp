#include "integration/right_hand_side.h"

#include <algorithm>
#include <functional>

#include "integration/coupling_elimination.h"
#include "integration/euler_parameters.h"
#include "integration/rhs_articulated.h"
#include "integration/rhs_direct.h"
#include "integration/rhs_nullspace.h"
#include "integration/run_values.h"
#include "simulation/forward.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

// the 1-based number of a tree in the run's list, 0 when it is not there
int32_t TreeNumber(TRunData& run, const TTreeInfo& tree) {
  const auto& list = run.Trees.SimTreeList;
  for (size_t t = 0; t < list.size(); ++t)
    if (list[t].get() == &tree) return static_cast<int32_t>(t + 1);
  return 0;
}

// a square block of the run-time object added into the lower part of a row matrix
void AddInto(TRowMatrix& global, TSquareMatrix& block) {
  for (int32_t r = 1; r <= block.n && r <= static_cast<int32_t>(global.size()); ++r) {
    auto& row = global[static_cast<size_t>(r - 1)];
    for (int32_t c = 1; c <= block.n && c <= static_cast<int32_t>(row.size()); ++c)
      row[static_cast<size_t>(c - 1)] += block.At(r, c);
  }
}

}  // namespace

TRightHandSideMethod RightHandSideMethod(TRunData& run, const TTreeInfo& tree) {
  const TSimSubsystem* first = run.State.SubsystemAsSim(1);
  // a tree with cut joints is the constrained solvers' (with the mass matrix
  // of the articulated-body tree), at their constraint levels and integrators
  if (first && first->lGenerationMethod == 1 && first->CutJointList.Count() == 0) return TRightHandSideMethod::Articulated;
  return tree.NullSpaceMeth ? TRightHandSideMethod::NullSpace : TRightHandSideMethod::Direct;
}

void EvaluateRightHandSide(TRunData& run, TTreeInfo& tree, double H, TRightHandSideMethod method) {
  TMainObject& main = run.Main;
  // the run-time object's decomposition state and its Jacobian contributions
  TStepObject step;
  step.KeepDecomposition = main.KeepDecomposition;
  step.CanKeepDecomposition = main.CanKeepDecomposition;
  step.UseExactJM = main.UseExactJM;
  step.fGlobalCompliant = main.fGlobalCompliant;
  step.DecompositionCount = main.DecompositionCount;
  step.KeepDecompositionCount = main.KeepDecompositionCount;
  step.StartNewStep = [&main] { main.StartNewStep(); };
  step.AddToJacobian = [&run](TTreeInfo& t) {
    TSquareMatrix block;
    block.Resize(t.GSize);
    run.Main.AddToJacobian(TreeNumber(run, t), block);
    AddInto(t.GMassMatrix, block);
  };
  step.AddExactJM = [&run](TRowMatrix& global) {
    // the step matrix is M - Alpha2 dQ/dq - Alpha dQ/dv
    TSquareMatrix block;
    block.Resize(static_cast<int32_t>(global.size()));
    run.Main.AddExactJM(block, -run.Step.StepFactorH2, -run.Step.StepFactorH);
    AddInto(global, block);
  };

  // the run values
  TRightHandSideRun eval;
  eval.ConstraintLevels = run.Values.ConstraintLevels;
  eval.ComputeCutReactions = run.Values.ComputeCutReactions;
  eval.EvaluationCount = run.Values.EvaluationCount;
  eval.BdfOrder = std::max(tree.fMethod, 1);
  if (HasEulerParameters(run, &tree)) {
    eval.SetEulerParameterConstraints = [&run](TTreeInfo& t) { SetEulerParameterConstraints(run, t, true); };
    eval.SwitchDependentEulerParameter = [&run](TTreeInfo& t) { SwitchDependentEulerParameter(run, t); };
  }
  eval.ComputeCouplingTerms = [&run](TTreeInfo& t, TRowMatrix* E) { ComputeCouplingTerms(run, t, E, true); };
  // the cut joints' own coordinates follow the increments of the tree's
  eval.ComputeAuxiliary = [&run](TTreeInfo& t) { t.ComputeAuxiliary(run); };
  run.CutJoints.ComputeCutReactions = run.Values.ComputeCutReactions;
  eval.DistributeCutReactions = DistributeCutReactions;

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
  TStageTimer stage(StageProfile.RightHandSide);
  if (StageProfile.On) ++StageProfile.RightHandSides;
  EvaluateRightHandSide(run, tree, H, RightHandSideMethod(run, tree));
}

}  // namespace qw
