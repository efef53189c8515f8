#include "simulation/forward.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "linear/step_values.h"
#include "simulation/articulated_tree.h"
#include "simulation/main_object.h"
#include "simulation/own_states.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/subsystem_arrays.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"

namespace qw {

TStageProfile StageProfile;

double TStageTimer::Clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

void* Params(int32_t isubs) {
  return RunState().DllConnection.PArr && isubs >= 1 && isubs <= RunState().DllConnection.NSubsys ? RunState().DllConnection.PArr[isubs - 1] : nullptr;
}

// rows of a subsystem's mass matrix as the task library takes them
std::vector<double*>& RowPointers(TSimGeneralSubsystem& s) {
  thread_local std::vector<double*> rows;
  rows.clear();
  for (auto& r : s.ssMassMatrix) rows.push_back(r.data());
  return rows;
}

// the step procedure of every subsystem into its cleared acceleration vector
// (with forces: after the user's event 191)
void CallStepProcedures(TTreeInfo& tree, bool forces) {
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* s = SimGeneralSubsystem(isubs);
    if (!s) continue;
    TSimVector& acc = s->IntegrSet.accVec;
    std::fill(acc.begin(), acc.end(), 0.0);
    RunState().CommonDataBlock.APredVector = acc.empty() ? nullptr : acc.data();
    double* x = s->IntegrSet.pred_[0].data();
    double* v = s->IntegrSet.pred_[1].data();
    if (forces) {
      RunState().CommonDataBlock.ForcesCalculation = 1;
      RunState().CommonDataBlock.MassMatrixCalculation = 0;
      RunState().CommonDataBlock.MMatrixPtr = nullptr;
      const double t = StepClockMilliseconds();
      int32_t whatDo = 0;
      CallDoUser(x, v, RunState().CommonDataBlock.APredVector, isubs, 191, whatDo);
      StepValues().StepTimings.UserCall = StepClockMilliseconds() - t;
    }
    int32_t copy = isubs;
    CallDoSimb(x, v, copy, StepValues().StepFactorH, StepValues().StepFactorH2);
    RunState().CommonDataBlock.APredVector = nullptr;
    // failures the library reports through isubs, and results that are not numbers
    if (copy == -1) {
      ReportSimStatus(220, "ForceFuncCalc");
    } else if (copy == -2) {
      ReportSimStatus(220, "TimeFuncCalc");
    } else if (!std::all_of(acc.begin(), acc.end(), [](double d) { return std::isfinite(d); })) {
      std::fill(acc.begin(), acc.end(), 0.0);
      ReportSimStatus(220, "AllCalc");
    }
  }
}

// stage 1: parameters at the current time, the subsystems' own first
// computations, positions and velocities of the bodies, the joint columns
// turned into the common frame once
void ComputeKinematics(TTreeInfo& tree, TStepObject& main) {
  RunState().CommonDataBlock.KinemCalculation = 1;
  for (int32_t isubs : tree.ISubsTree) {
    CallDoParam(isubs, Params(isubs), CurrentTime);
    if (TSimSubsystem* s = SimSubsystemAsSim(isubs); s && main.ComputeFirst) main.ComputeFirst(*s);
  }
  CallStepProcedures(tree, false);
  const double t = StepClockMilliseconds();
  for (int32_t isubs : tree.ISubsTree)
    if (TSimSubsystem* s = SimSubsystemAsSim(isubs); s && s->fNumericEquations) s->CorrectSMatrix();
  StepValues().StepTimings.CorrectSMatrix = StepClockMilliseconds() - t;
}

// stage 2: the user's event, the forces of the tree, the rates of the
// first-order entries, then the step procedures with the forces
void ComputeForces(TTreeInfo& tree) {
  RunState().CommonDataBlock.KinemCalculation = 0;
  CallUserForAllSubsystems(tree, 190);
  tree.TreeComputeForces(1, -1);
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* s = SimGeneralSubsystem(isubs);
    if (!s) continue;
    const int32_t n = MassOrder(*s), a = std::min(s->NAuxVar(), n);
    double* b = BSlot(*s, 2);
    if (a <= 0 || !b) continue;
    std::fill(b + (n - a), b + n, 0.0);
    // the rates of the force laws' and integrated variables' own states
    WriteOwnStateRates(CurrentRunData(), *s, b, static_cast<size_t>(n));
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
  CallStepProcedures(tree, true);
}

// a library of separate bodies has neither mass matrix nor equations of its
// own: its articulated-body tree gives both
TArticulatedTree* SeparateBodies(TSimGeneralSubsystem& s) {
  TArticulatedTree* tree = MainObject().ArticulatedTree.get();
  return tree && tree->Served() && &tree->Subsystem() == &s ? tree : nullptr;
}

// stages 3 and 4: subsystem by subsystem the mass matrix (when the tree
// recomputes it, unit diagonal for the first-order entries), then b of its
// equations (unless the pass ends with the mass matrices)
void ComputeMassMatrices(TTreeInfo& tree, bool equations) {
  RunState().CommonDataBlock.KinemCalculation = 0;
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* s = SimGeneralSubsystem(isubs);
    if (!s) continue;
    TArticulatedTree* separate = SeparateBodies(*s);
    thread_local std::vector<double> separateForces;
    const int32_t n = MassOrder(*s), a = std::min(s->NAuxVar(), n);
    double* x = s->IntegrSet.pred_[0].data();
    double* v = s->IntegrSet.pred_[1].data();
    std::vector<double*>& rows = RowPointers(*s);
    if (tree.fMMCompute) {
      TStageTimer stage(StageProfile.MassMatrix);
      // the profile of every row cleared; a row that is short keeps the checked path
      for (int32_t i = 1; i <= n; ++i) {
        const int32_t first = MassRowStart(*s, i);
        if (static_cast<size_t>(i) <= s->ssMassMatrix.size() && static_cast<size_t>(i) <= s->ssMassMatrix[static_cast<size_t>(i - 1)].size())
          std::fill(s->ssMassMatrix[static_cast<size_t>(i - 1)].begin() + (first - 1),
                    s->ssMassMatrix[static_cast<size_t>(i - 1)].begin() + i, 0.0);
        else
          for (int32_t j = first; j <= i; ++j) s->Mass(i, j) = 0.0;
      }
      RunState().CommonDataBlock.MassMatrixCalculation = 1;
      RunState().CommonDataBlock.ForcesCalculation = 0;
      RunState().CommonDataBlock.MMatrixPtr = rows.empty() ? nullptr : rows.data();
      int32_t copy = isubs;
      CallDoSimb(x, v, copy, StepValues().StepFactorH, StepValues().StepFactorH2);
      if (separate) separate->MassMatrixAndForces(true, separateForces);
      for (int32_t i = n - a + 1; i <= n; ++i) s->Mass(i, i) = 1.0;
      RunState().CommonDataBlock.MassMatrixCalculation = 0;
    }
    if (!equations) continue;
    // the equations' right-hand side is forces' work
    TStageTimer stage(StageProfile.Forces);
    RunState().CommonDataBlock.ForcesCalculation = 1;
    ::MatrRPtr m = rows.empty() ? nullptr : rows.data();
    ::VectRPtr b = BSlot(*s, 2);
    const bool library = s->ssAllProc.DoEq != nullptr;
    if (separate) {
      // the tree's generalized forces stand for the numeric equations' Q
      if (!tree.fMMCompute) separate->MassMatrixAndForces(false, separateForces);
      if (b)
        for (int32_t i = 1; i <= n - a && static_cast<size_t>(i) <= separateForces.size(); ++i)
          b[i - 1] = separateForces[static_cast<size_t>(i - 1)];
    } else {
      CallDoEq(m, x, v, b, nullptr, isubs);
    }
    RunState().CommonDataBlock.ForcesCalculation = 0;
    if (!b) continue;
    // the numeric equations give Q of the mechanical coordinates: b = -Q
    if (!library)
      for (int32_t i = 1; i <= n - a; ++i) b[i - 1] = -b[i - 1];
    for (int32_t i = 1; i <= n && static_cast<size_t>(i) <= s->CoordForceArray.size(); ++i)
      b[i - 1] -= s->CoordForceArray[static_cast<size_t>(i - 1)];
  }
  RunState().CommonDataBlock.MassMatrixCalculation = 0;
  RunState().CommonDataBlock.MMatrixPtr = nullptr;
}

}  // namespace

void EvaluateEquationsOfMotion(TTreeInfo& tree, TStepObject& main, TForwardStage last) {
  const double start = StepClockMilliseconds();
  if (main.StartNewStep) main.StartNewStep();
  // the equations are evaluated at the predicted state
  RunState().UsePredictedState = true;
  {
    TStageTimer stage(StageProfile.Kinematics);
    ComputeKinematics(tree, main);
  }
  if (last >= TForwardStage::Forces) {
    TStageTimer stage(StageProfile.Forces);
    ComputeForces(tree);
  }
  if (last >= TForwardStage::MassMatrix) ComputeMassMatrices(tree, last >= TForwardStage::Equations);
  RunState().CommonDataBlock.KinemCalculation = 0;
  SolverStatistic(1900) = StepValues().StepTimings.Equations = StepClockMilliseconds() - start;
}

void ForwardDynamics(TTreeInfo& tree, TStepObject& main, const TAccelerationSolve& accelerations,
                     TForwardStage last) {
  tree.ClearForceArray();
  EvaluateEquationsOfMotion(tree, main, std::min(last, TForwardStage::Equations));
  if (RunState().SimStatus != 0 || last < TForwardStage::Constraints) return;
  TStageTimer stage(StageProfile.Accelerations);
  // stage 4: the constraint blocks at the predicted state
  int32_t count = 0;
  const bool constrained = tree.NTreeConstraintBlocks(true) > 0;
  if (constrained) {
    TStageTimer rows(StageProfile.Constraints);
    ComputeGroupConstraints(count, tree, true, true);
  }
  // stage 5: the solve (it reads SimStatus of the constraint pass itself)
  if (accelerations && last == TForwardStage::Accelerations) accelerations(tree, constrained);
  if (constrained) FreeGroupConstraints(tree);
}

int32_t ComputeGroupConstraints(int32_t& count, TTreeInfo& tree, bool Flag, bool Allocate) {
  for (int32_t isubs : tree.ISubsTree)
    if (TSimSubsystem* s = SimSubsystemAsSim(isubs)) s->ComputeSJointMatrices(Flag);
  StepValues().ConstraintResidualNorms = {};
  // the tree allocates its blocks whenever it counts them, for the state asked for
  static_cast<void>(Allocate);
  count = tree.GetMemConstraints(Flag) ? tree.ComputeConstraints(Flag) : 0;
  if (count > 0) {
    // the squared residuals the cut joints summed
    StepValues().ConstraintResidualNorms[0] += CutJointRun().ConstraintError[0];
    StepValues().ConstraintResidualNorms[1] += CutJointRun().ConstraintError[1];
  }
  StepValues().ConstraintResidualNorms[0] = std::sqrt(StepValues().ConstraintResidualNorms[0]);
  if (StepValues().RightHandSideCount > 1) StepValues().ConstraintResidualNorms[1] = std::sqrt(StepValues().ConstraintResidualNorms[1]);
  return count;
}

void FreeGroupConstraints(TTreeInfo& tree) { tree.FreeMemConstraints(true, true); }

int32_t CallUserForAllSubsystems(TTreeInfo& tree, int32_t event) {
  int32_t result = 0;
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* s = SimGeneralSubsystem(isubs);
    if (!s) continue;
    int32_t whatDo = 0;
    double* a = s->IntegrSet.accVec.empty() ? nullptr : s->IntegrSet.accVec.data();
    CallDoUser(s->IntegrSet.pred_[0].data(), s->IntegrSet.pred_[1].data(), a, isubs, event, whatDo);
    result = whatDo;
    if (whatDo == -1) {
      std::string text = GetResText(1139);
      if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(event));
      AppMessageDlg(text, mtError, mbOK);
      RunState().SimStatus = 1000;
    }
  }
  return result;
}

}  // namespace qw
