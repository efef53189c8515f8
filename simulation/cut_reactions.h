#pragma once
// The reactions of a tree's cut joints from the multipliers of its constraint rows.
#include <vector>

namespace qw {

class TTreeInfo;

// the multipliers of a tree's constraint rows (block after block, ncons each,
// already scaled back to forces) into the Force and Moments of its cut
// joints, in the order the blocks were built
void DistributeCutReactions(TTreeInfo& tree, const std::vector<double>& forces);

}  // namespace qw
