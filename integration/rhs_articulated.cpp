#include "integration/rhs_articulated.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "linear/step_values.h"
#include "simulation/articulated_tree.h"
#include "simulation/forward.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

// nothing the recursion leaves out: no constraints, no compliant cut joints, no Euler parameters
bool Unconstrained(TRunData& run, TTreeInfo& tree, const TStepObject& main, const TRightHandSideRun& eval) {
  return !main.fGlobalCompliant && !HasEulerParameterStage(eval) && tree.NTreeConstraintBlocks(run, true) == 0;
}

// every subsystem numeric, with no variables beyond its coordinates
bool Served(TRunData& run, TTreeInfo& tree, const TStepObject& main, const TRightHandSideRun& eval) {
  if (!Unconstrained(run, tree, main, eval)) return false;
  for (int32_t isubs : tree.ISubsTree) {
    const TSimSubsystem* s = run.State.SubsystemAsSim(isubs);
    if (!s || !s->fNumericEquations || s->fVarCount != s->fSizeCount) return false;
  }
  return !tree.ISubsTree.empty();
}

// the first subsystem alone, on its library of the method of separate bodies
bool LibraryServed(TRunData& run, TTreeInfo& tree, const TStepObject& main, const TRightHandSideRun& eval) {
  if (tree.ISubsTree.size() != 1 || tree.ISubsTree.front() != 1 || !Unconstrained(run, tree, main, eval)) return false;
  const TSimSubsystem* s = run.State.SubsystemAsSim(1);
  const TArticulatedTree* articulated = run.Main.ArticulatedTree.get();
  return s && !s->fNumericEquations && s->fVarCount == s->fSizeCount && articulated && articulated->Served();
}

// the joint accelerations of the recursion, subsystem by subsystem, into the increments
void SolveArticulated(TRunData& run, TTreeInfo& tree, double H, const TRightHandSideRun& eval, bool library) {
  const int32_t levels = std::clamp(eval.ConstraintLevels, 1, 3);
  std::vector<double>& qdd = run.Scratch.ArticulatedAccelerations;
  for (int32_t isubs : tree.ISubsTree) {
    if (run.State.SimStatus != 0) break;
    TSimSubsystem* s = run.State.SubsystemAsSim(isubs);
    const int32_t n = s->fSizeCount;
    if (library) {
      // the library's bodies and loads; the coordinates' own force laws as generalized forces
      run.Main.ArticulatedTree->Accelerations(run, qdd, s->CoordForceArray);
    } else {
      // the coordinates' own force laws drive them as in the equations
      for (int32_t i = 1; i <= n && static_cast<size_t>(i) <= s->CoordForceArray.size(); ++i)
        s->GForce(i) += s->CoordForceArray[static_cast<size_t>(i - 1)];
      s->ArticulatedAccelerations(run, qdd);
    }
    if (!std::all_of(qdd.begin(), qdd.end(), [](double a) { return std::isfinite(a); })) {
      run.State.SimStatus = 58;
      run.Step.MassMatrixFailed = true;
      break;
    }
    WriteStepIncrements(run, *s, qdd.data(), 1.0, n, H, levels);
  }
}

}  // namespace

void ComputeRightHandSideArticulated(TRunData& run, TTreeInfo& tree, double H, TStepObject& main,
                                     TRightHandSideRun& eval) {
  const bool library = LibraryServed(run, tree, main, eval);
  if (!library && !Served(run, tree, main, eval)) return ComputeRightHandSide(run, tree, H, main, eval);
  ++eval.EvaluationCount;
  const int32_t savedCount = StartEvaluation(run, tree, H, eval);
  // kinematics, the loads left on the bodies and the joints' force laws, then the recursion
  ForwardDynamics(
      run, tree, main, [&](TTreeInfo&, bool) { SolveArticulated(run, tree, H, eval, library); },
      TForwardStage::Accelerations, true);
  run.Step.RightHandSideCount = savedCount;
}

}  // namespace qw
