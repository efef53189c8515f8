#pragma once
// The right-hand side of one tree of subsystems by the null-space method: the
// equations of motion at the predicted state, the cut-joint constraints
// imposed by eliminating the dependent coordinates of the constraint blocks,
// the reduced system over the independent coordinates, the dependent
// coordinates from the constraint relations, and the multipliers of the cut
// joints. A tree without constraint blocks is solved with its mass matrix
// (explicitly) or its step matrix (with the force Jacobian).
//
// The result goes into dx[1..3] of every subsystem of the tree: with s the
// solution of M s = b under the constraints (accelerations -s),
// dx[1] = f_corr[1] - Alpha2 s, dx[2] = f_corr[2] - Alpha s, dx[3] = f_corr[3] - s
// for the levels in use; the first-order entries get 0.
#include <cstdint>
#include <functional>
#include <vector>

#include "linear/profile_solvers.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_tree.h"
#include "simulation/step_assembly.h"

namespace qw {

class TSimGeneralSubsystem;

// the run values and the neighbouring steps the right-hand side uses. With
// RunOwnStages set the run's own stages are called directly (the coupling
// elimination, the Euler-parameter preparation when EulerParameters is set,
// the cut joints' own coordinates and reactions) and the hooks are not read;
// else the empty hooks do nothing, except ComputeCouplingTerms (see there)
struct TRightHandSideRun {
  bool RunOwnStages = false;
  bool EulerParameters = false;
  // 1 positions, 2 and velocities, 3 and accelerations
  int32_t ConstraintLevels = 3;
  bool ComputeCutReactions = false;
  int32_t EvaluationCount = 0;
  // the BDF order of the tree (method 0 takes Alpha2 = H^2 / 2 at order 1)
  int32_t BdfOrder = 1;
  // the coupling-constraint elimination: turns every block's rows into the
  // dependency matrix D (GMatr), its constraint values into gamma (CVect) and
  // fills ncons and the dependent coordinates (index); applies the same row
  // operations to E when it is given. Empty: a tree with constraint blocks
  // cannot be solved (status 58).
  std::function<void(TTreeInfo& tree, TRowMatrix* E)> ComputeCouplingTerms;
  std::function<void(TTreeInfo& tree)> SetEulerParameterConstraints;
  std::function<void(TTreeInfo& tree)> SwitchDependentEulerParameter;
  std::function<void(TTreeInfo& tree)> ComputeAuxiliary;
  // hands the multipliers (block after block, ncons each, scaled back to
  // forces) to the cut joints of the tree
  std::function<void(TTreeInfo& tree, const std::vector<double>& forces)> DistributeCutReactions;

  // results of the last constrained evaluation
  std::vector<IndRec> IndependentCoordinates;
  std::vector<double> Multipliers;  // at the top level, before scaling
  double SolveMilliseconds = 0.0;
};

// the stages of an evaluation, the run's own or the hooks' (RunOwnStages)
bool HasEulerParameterStage(const TRightHandSideRun& eval);
void EulerParameterConstraintsStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree);
void SwitchDependentEulerParameterStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree);
// false when there is none (a tree with constraint blocks then fails, status 58)
bool HasCouplingTermsStage(const TRightHandSideRun& eval);
void CouplingTermsStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree, TRowMatrix* E);
bool HasAuxiliaryStage(const TRightHandSideRun& eval);
void AuxiliaryStage(TRunData& run, TRightHandSideRun& eval, TTreeInfo& tree);
bool HasCutReactionsStage(const TRightHandSideRun& eval);
void CutReactionsStage(TRightHandSideRun& eval, TTreeInfo& tree, const std::vector<double>& forces);

// H: the step coefficient (BDF and ABM their step; Park 0 in its start-up,
// Alpha after; fixed-step Runge-Kutta 1.0; the initial evaluation 0)
void ComputeRightHandSide(TRunData& run, TTreeInfo& tree, double H, TStepObject& main, TRightHandSideRun& eval);

// the step factors of an evaluation with step coefficient H (BDF and ABM set
// Alpha and Alpha2 from it), the right-hand sides per sweep and the tree's
// constraint order; returns the count of right-hand sides it replaced
int32_t StartEvaluation(TRunData& run, TTreeInfo& tree, double H, const TRightHandSideRun& eval);
// the increments of subsystem s from its accelerations sign * solution[0..n-1]:
// dx[1] = f_corr[1] + Alpha2 a, dx[2] = f_corr[2] + H a, dx[3] = a for the
// levels in use; the accelerations alone for fixed-step Runge-Kutta
void WriteStepIncrements(TRunData& run, TSimGeneralSubsystem& s, const double* solution, double sign, int32_t n,
                         double H, int32_t levels);

}  // namespace qw
