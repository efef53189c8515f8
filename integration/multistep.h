#pragma once
// The variable-order, variable-step multistep methods of one tree of
// subsystems. The backward differentiation formula: a history of divided differences of the state (x, v)
// over unequal steps, a predictor from it, the corrector equations solved by
// one right-hand side per attempt, an error estimate that rejects a step,
// doubles the next one and moves the order.
#include <cstdint>

namespace qw {

class TTreeInfo;

// one accepted step of tree TreeIndex (1-based), or SimStatus set (18: the step
// fell below bdfminstep, 53: the error estimate is beyond all tolerance)
void BdfStep(int32_t TreeIndex);
// after each start-up step of order 1: builds the order-2 history
void BdfUpdateHistory(int32_t TreeIndex);

// the step H[j] of the tree's history, j from -1 to 12 (BDF and ABM)
double& BdfH(TTreeInfo& tree, int32_t j);

// the variable-order Adams-Bashforth predictor with the Adams-Moulton
// corrector over a history of divided differences of the derivatives (v, a):
// one accepted step of tree TreeIndex, or SimStatus set (18, 53 as above)
void AbmStep(int32_t TreeIndex);
// after a step of order 1 or 2: the history moved up and the order raised
void AbmUpdateHistory(int32_t TreeIndex);

}  // namespace qw
