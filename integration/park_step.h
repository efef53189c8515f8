#pragma once
// Park's stiffly stable multistep method and Gear's second-order method for
// one tree of subsystems (start-up, predictor from the history, corrector
// through the right-hand side, error estimate and step control), and the
// first evaluation of every tree at the initial state.
#include <cstdint>

namespace qw {

// the step being taken (0.001 before any run)
extern double ParkStepSize;
// corrector iterations of the step in progress
extern int32_t IterationCount;
// where the last maximum norm was found
extern int32_t MaxErrorCoordinate, MaxErrorSubsystem;
extern int32_t RejectedSteps, AcceptedSteps;
// set while the initial right-hand side is computed
extern bool InitialEvaluation;

// one step of tree TreeIndex (1-based) with method 5 (Park) or 8 (Gear):
// CurrentTime has advanced by the step taken, or SimStatus is set
void ParkStep(int32_t TreeIndex, int32_t Method);
// every tree evaluated once at the initial state (accelerations into dx[3])
void ComputeInitialRightHandSide();
// the largest |dx[1][j]| of the tree's subsystems
double MaxErrorNorm(int32_t TreeIndex);
// the largest |pred_[1][j] - f_corr[2][j]| of the tree's subsystems
double PredictionError(int32_t TreeIndex);
// the history of the tree's subsystems re-spaced at half the step
void HalveHistory(int32_t TreeIndex);

// the module's values back to their start (tests)
void ResetParkValues();

}  // namespace qw
