#pragma once
// The step of one tree of coupled subsystems: the equations of motion at the
// predicted state (mass matrices and right-hand sides of every subsystem),
// the constraint blocks, the tree's global step matrix with its profiles, the
// right-hand sides of the step system, and the user procedure's events.
//
// The right-hand side b that a subsystem leaves in slot 2 of its ssBVect
// satisfies M a + b = 0: a task library's equation procedure writes it so;
// the numeric equations give the generalized forces Q (M a = Q), which the
// evaluation turns into b = -Q.
#include <cstdint>
#include <functional>

#include "linear/profile_solvers.h"

namespace qw {

class TTreeInfo;
class TSimSubsystem;
class TSimGeneralSubsystem;

// what the step reads and writes of the run-time object
struct TStepObject {
  // the last factor of the step matrix stays in use (the matrix is not assembled)
  bool KeepDecomposition = false;
  // the value KeepDecomposition takes after a solve (icf keep_decomposition)
  bool CanKeepDecomposition = false;
  // the exact Jacobian of the run-time object replaces the force elements' blocks
  bool UseExactJM = false;
  // compliant joints: the joint matrices are not formed before an implicit solve
  bool fGlobalCompliant = false;
  int32_t DecompositionCount = 0;
  int32_t KeepDecompositionCount = 0;
  // empty hooks do nothing
  std::function<void()> StartNewStep;
  std::function<void(TSimSubsystem& subsystem)> ComputeFirst;
  std::function<void(TRowMatrix& global)> AddExactJM;
  std::function<void(TTreeInfo& tree)> AddToJacobian;
};

// mass matrices into every subsystem's ssMassMatrix (when the tree recomputes
// them) and b into slot 2 of its ssBVect; SimStatus tells a failed procedure
void EvaluateEquationsOfMotion(TTreeInfo& tree, TStepObject& main);
// the constraint blocks of the tree at the current (Flag false) or predicted
// state; count := the number of blocks built (0 without constraints), also returned
int32_t ComputeGroupConstraints(int32_t& count, TTreeInfo& tree, bool Flag, bool Allocate);
void FreeGroupConstraints(TTreeInfo& tree);
// GMassMatrix and its profiles (nothing while KeepDecomposition is set)
void AssembleJacobian(TTreeInfo& tree, TStepObject& main);
// GBVect 1..RightHandSideCount: slot k of each subsystem plus M f_corr[k]
void FormStepRightHandSides(TTreeInfo& tree);
// GMassHor from the subsystems' own profiles, and lowered to the coupled bodies
void BuildMassProfile(TTreeInfo& tree);
void BuildCoupledMassProfile(TTreeInfo& tree);
// the user procedure of every subsystem with an event code; the last result
// (-1 asks to stop: text 1139 and SimStatus 1000)
int32_t CallUserForAllSubsystems(TTreeInfo& tree, int32_t event);

// what moving a state onto the constraints needs of the integrators' layer;
// empty hooks do nothing, null flags are left alone
struct TConstraintSolution {
  // the flag the right-hand sides test before their constraint branch: saved, cleared, restored
  bool* ConstraintBranchFlag = nullptr;
  // the Euler-parameter switch flag: set
  bool* EulerParameterSwitch = nullptr;
  // the coupling elimination of the blocks, and the increments of positions
  // and velocities it leaves in dx[1] and dx[2]
  std::function<void(TTreeInfo& tree)> ComputeCouplingTermsForConstraints;
  std::function<void(TTreeInfo& tree)> ComputeCouplingPairs;
  std::function<void(TTreeInfo& tree)> ComputeAuxiliary;
  std::function<void(TTreeInfo& tree)> SwitchDependentEulerParameter;
  std::function<void(TTreeInfo& tree)> NormalizeEulerParameters;
  // the order of the system left after the elimination
  int32_t SizeGen = 0;
};
// moves the current state of the tree onto its constraints (applies the
// increments when apply is set); RightHandSideCount is 2 afterwards
void SatisfyConstraints(TTreeInfo& tree, bool apply, TConstraintSolution& solution);

// sum of M(i, j) f(j) over the profile of row i of a subsystem's symmetric mass matrix
double MassRowTimes(TSimGeneralSubsystem& s, int32_t i, const double* f);

}  // namespace qw
