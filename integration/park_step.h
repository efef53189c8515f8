#pragma once
// Park's stiffly stable multistep method and Gear's second-order method for
// one tree of subsystems (start-up, predictor from the history, corrector
// through the right-hand side, error estimate and step control), and the
// first evaluation of every tree at the initial state.
#include <cstdint>
#include <vector>

#include "simulation/run/park_values.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TTreeInfo;


// one step of a tree of the run (TreeIndex its number, by which its
// right-hand side is called) with method 5 (Park) or 8 (Gear), its step
// control's values the run's Park values: CurrentTime has advanced by the step
// taken, or the run's status is set
void ParkStep(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, int32_t Method);
// every tree of the run evaluated once at the initial state (accelerations into dx[3])
void ComputeInitialRightHandSide(TRunData& run);
// the largest |dx[1][j]| of the tree's subsystems (its place into the run's Park values)
double MaxErrorNorm(TRunData& run, const TTreeInfo& tree);
// the largest |pred_[1][j] - f_corr[2][j]| of the tree's subsystems (its place into the run's Park values)
double PredictionError(TRunData& run, const TTreeInfo& tree);
// the history of the tree's subsystems re-spaced at half the step
void HalveHistory(const TRunData& run, const TTreeInfo& tree);

// the module's values back to their start (tests)
void ResetParkValues();

}  // namespace qw
