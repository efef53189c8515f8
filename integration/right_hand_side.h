#pragma once
// The right-hand side of a tree of subsystems, by the method the run chose
// for it: the articulated-body solver when the first subsystem asks for it,
// else the null-space or the direct method by the tree's NullSpaceMeth.
#include <cstdint>

namespace qw {

class TTreeInfo;

// tree 1-based; H the step coefficient; a failure sets SimStatus
void EvaluateRightHandSide(int32_t TreeIndex, double H);
// the same for a tree the caller holds, TreeIndex its number in the run
void EvaluateRightHandSide(const TTreeInfo& tree, int32_t TreeIndex, double H);
// the null-space method (or the articulated-body solver) whatever the tree's choice
void EvaluateNullSpaceRightHandSide(int32_t TreeIndex, double H);

}  // namespace qw
