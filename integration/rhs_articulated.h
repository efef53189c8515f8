#pragma once
// The right-hand side of a tree of numeric subsystems by the articulated-body
// recursion: the kinematics and loads of the forward pass, then the joint
// accelerations in O(N) without a mass matrix. A tree it does not serve
// (constraint blocks, Euler parameters, compliant cut joints, subsystems with
// first-order variables or equations of a task library) goes to the
// null-space method. The results have ComputeRightHandSide's contract.
#include <cstdint>

#include "integration/rhs_nullspace.h"

namespace qw {

void ComputeRightHandSideArticulated(TRunData& run, TTreeInfo& tree, double H, TStepObject& main,
                                     TRightHandSideRun& eval);

}  // namespace qw
