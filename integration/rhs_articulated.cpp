#include "integration/rhs_articulated.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "linear/step_values.h"
#include "simulation/articulated_tree.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

// nothing the recursion leaves out: no constraints, no compliant cut joints, no Euler parameters
bool Unconstrained(TTreeInfo& tree, const TStepObject& main, const TRightHandSideRun& run) {
  return !main.fGlobalCompliant && !run.SetEulerParameterConstraints && tree.NTreeConstraintBlocks(true) == 0;
}

// every subsystem numeric, with no variables beyond its coordinates
bool Served(TTreeInfo& tree, const TStepObject& main, const TRightHandSideRun& run) {
  if (!Unconstrained(tree, main, run)) return false;
  for (int32_t isubs : tree.ISubsTree) {
    const TSimSubsystem* s = SimSubsystemAsSim(isubs);
    if (!s || !s->fNumericEquations || s->fVarCount != s->fSizeCount) return false;
  }
  return !tree.ISubsTree.empty();
}

// the first subsystem alone, on its library of the method of separate bodies
bool LibraryServed(TTreeInfo& tree, const TStepObject& main, const TRightHandSideRun& run) {
  if (tree.ISubsTree.size() != 1 || tree.ISubsTree.front() != 1 || !Unconstrained(tree, main, run)) return false;
  const TSimSubsystem* s = SimSubsystemAsSim(1);
  const TArticulatedTree* articulated = MainObject().ArticulatedTree.get();
  return s && !s->fNumericEquations && s->fVarCount == s->fSizeCount && articulated && articulated->Served();
}

}  // namespace

void ComputeRightHandSideArticulated(TTreeInfo& tree, double H, TStepObject& main, TRightHandSideRun& run) {
  const bool library = LibraryServed(tree, main, run);
  if (!library && !Served(tree, main, run)) return ComputeRightHandSide(tree, H, main, run);
  // the step factors, as the null-space method sets them
  ++run.EvaluationCount;
  const int32_t method = RunState().IntegrationMethod;
  if (method == 0 || method == 1) {
    RunState().Alpha2 = method == 0 && run.BdfOrder == 1 ? H * H / 2.0 : H * H;
    RunState().Alpha = H;
  }
  StepValues().StepFactorH = RunState().Alpha;
  StepValues().StepFactorH2 = RunState().Alpha2;
  const int32_t levels = std::clamp(run.ConstraintLevels, 1, 3);
  const int32_t savedCount = StepValues().RightHandSideCount;
  StepValues().RightHandSideCount = levels;
  tree.ConstraintOrder = method == 2 ? 3 : levels;
  // kinematics, the loads left on the bodies and the joints' force laws; no mass matrix
  const bool massMatrices = tree.GetMMCompute();
  tree.SetMMCompute(false);
  for (int32_t isubs : tree.ISubsTree) SimSubsystemAsSim(isubs)->fArticulatedLoads = true;
  tree.ClearForceArray();
  EvaluateEquationsOfMotion(tree, main, TForwardStage::Forces);
  for (int32_t isubs : tree.ISubsTree) SimSubsystemAsSim(isubs)->fArticulatedLoads = false;
  tree.SetMMCompute(massMatrices);
  std::vector<double> qdd;
  {
    TStageTimer stage(StageProfile.Accelerations);
    for (int32_t isubs : tree.ISubsTree) {
      if (RunState().SimStatus != 0) break;
      TSimSubsystem* s = SimSubsystemAsSim(isubs);
      const int32_t n = s->fSizeCount;
      if (library) {
        // the library's bodies and loads; the coordinates' own force laws as generalized forces
        MainObject().ArticulatedTree->Accelerations(qdd, s->CoordForceArray);
      } else {
        // the coordinates' own force laws drive them as in the equations
        for (int32_t i = 1; i <= n && static_cast<size_t>(i) <= s->CoordForceArray.size(); ++i)
          s->GForce(i) += s->CoordForceArray[static_cast<size_t>(i - 1)];
        s->ArticulatedAccelerations(qdd);
      }
      if (!std::all_of(qdd.begin(), qdd.end(), [](double a) { return std::isfinite(a); })) {
        RunState().SimStatus = 58;
        StepValues().MassMatrixFailed = true;
        break;
      }
      auto& dx = s->IntegrSet.dx;
      auto& f = s->IntegrSet.f_corr;
      for (int32_t i = 0; i < n; ++i) {
        const double a = qdd[static_cast<size_t>(i)];
        // fixed-step Runge-Kutta wants the accelerations alone
        if (method == 2) {
          dx[2][static_cast<size_t>(i)] = a;
          continue;
        }
        dx[0][static_cast<size_t>(i)] = f[0][static_cast<size_t>(i)] + RunState().Alpha2 * a;
        if (levels >= 2) dx[1][static_cast<size_t>(i)] = f[1][static_cast<size_t>(i)] + H * a;
        if (levels == 3) dx[2][static_cast<size_t>(i)] = a;
      }
    }
  }
  StepValues().RightHandSideCount = savedCount;
}

}  // namespace qw
