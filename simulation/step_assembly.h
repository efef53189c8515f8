#pragma once
// The step system of one tree of coupled subsystems, formed from what the
// forward pass (forward.h) left: the tree's global step matrix with its
// profiles, the right-hand sides of the step system, and the move of a state
// onto its constraints.
#include <cstdint>
#include <functional>

#include "linear/profile_solvers.h"
#include "simulation/forward.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TTreeInfo;
class TSimGeneralSubsystem;

// GMassMatrix and its profiles (nothing while KeepDecomposition is set)
void AssembleJacobian(TRunData& run, TTreeInfo& tree, TStepObject& main);
// GBVect 1..RightHandSideCount: slot k of each subsystem plus M f_corr[k]
void FormStepRightHandSides(TRunData& run, TTreeInfo& tree);
// GMassHor from the subsystems' own profiles, and lowered to the coupled bodies
void BuildMassProfile(TRunData& run, TTreeInfo& tree);
void BuildCoupledMassProfile(TRunData& run, TTreeInfo& tree);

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
void SatisfyConstraints(TRunData& run, TTreeInfo& tree, bool apply, TConstraintSolution& solution);

// sum of M(i, j) f(j) over the profile of row i of a subsystem's symmetric mass matrix
double MassRowTimes(TSimGeneralSubsystem& s, int32_t i, const double* f);

}  // namespace qw
