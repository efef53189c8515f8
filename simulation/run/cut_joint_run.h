#pragma once
// The cut joints' run values of one constraint pass.
#include <cstdint>

namespace qw {

// the run values the cut joints read and add to during one constraint pass:
// the levels wanted (1 positions, 2 and velocities, 3 and accelerations),
// whether reactions are wanted, and the squared residual sums per level
struct TCutJointRun {
  int32_t ConstraintLevels = 3;
  bool ComputeCutReactions = false;
  double ConstraintError[2] = {0.0, 0.0};
};

}  // namespace qw
