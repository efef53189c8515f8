#pragma once
// The variable-order, variable-step multistep methods of one tree of
// subsystems. The backward differentiation formula: a history of divided differences of the state (x, v)
// over unequal steps, a predictor from it, the corrector equations solved by
// one right-hand side per attempt, an error estimate that rejects a step,
// doubles the next one and moves the order.
#include <cstdint>

namespace qw {

class TTreeInfo;

// the step H[j] of the tree's history, j from -1 to 12 (BDF and ABM)
double& BdfH(TTreeInfo& tree, int32_t j);

// the variable-order Adams-Bashforth predictor with the Adams-Moulton
// corrector over a history of divided differences of the derivatives (v, a).
// Each advances a tree by one accepted step, or sets the run's status (18:
// the step fell below its floor, 53: the error estimate is beyond all
// tolerance): BdfStepper() and AbmStepper() (stepper.h).

}  // namespace qw
