#pragma once
// The right-hand side of a tree of subsystems, by the method the run chose
// for it: the articulated-body solver when the first subsystem asks for it,
// else the null-space or the direct method by the tree's NullSpaceMeth.
#include <cstdint>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TTreeInfo;

// the methods of a right-hand side
enum class TRightHandSideMethod { NullSpace, Direct, Articulated };

// the right-hand side of a tree of run by the run's method; H the step
// coefficient; a failure sets the run's SimStatus
void EvaluateRightHandSide(TRunData& run, TTreeInfo& tree, double H);
// the same by a given method (the articulated-body solver hands a tree it
// does not serve to the null-space method, the direct one a tree without
// constraint blocks): the run-time object's decomposition state and the run
// values feed it, the state the evaluation changes goes back to both
void EvaluateRightHandSide(TRunData& run, TTreeInfo& tree, double H, TRightHandSideMethod method);
// the method the run chose for a tree (the articulated-body solver when the
// first subsystem asks for it and has no cut joints)
TRightHandSideMethod RightHandSideMethod(TRunData& run, const TTreeInfo& tree);

}  // namespace qw
