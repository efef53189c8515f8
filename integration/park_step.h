#pragma once
// Park's stiffly stable multistep method and Gear's second-order method for
// one tree of subsystems (start-up, predictor from the history, corrector
// through the right-hand side, error estimate and step control), and the
// first evaluation of every tree at the initial state.
#include <cstdint>
#include <vector>

namespace qw {

class TTreeInfo;

// the step control's values of the run being computed
struct TParkValues {
  // the step being taken (0.001 before any run)
  double ParkStepSize = 0.001;
  // corrector iterations of the step in progress
  int32_t IterationCount = 0;
  // where the last maximum norm was found
  int32_t MaxErrorCoordinate = 0, MaxErrorSubsystem = 0;
  int32_t RejectedSteps = 0, AcceptedSteps = 0;
  // set while the initial right-hand side is computed
  bool InitialEvaluation = false;
};

// the Park values of the run being computed (the process's own while no run data is bound)
TParkValues& ParkValues();
// makes values the ones ParkValues() gives (null: the process's own); returns the previous binding
TParkValues* BindParkValues(TParkValues* values);

// one step of a tree of the run (TreeIndex its number, by which its
// right-hand side is called) with method 5 (Park) or 8 (Gear), its step
// control's values in values: CurrentTime has advanced by the step taken, or
// SimStatus is set
void ParkStep(TTreeInfo& tree, int32_t TreeIndex, TParkValues& values, int32_t Method);
// every tree evaluated once at the initial state (accelerations into dx[3])
void ComputeInitialRightHandSide();
// the largest |dx[1][j]| of the tree's subsystems (its place into values)
double MaxErrorNorm(const TTreeInfo& tree, TParkValues& values);
// the largest |pred_[1][j] - f_corr[2][j]| of the tree's subsystems (its place into values)
double PredictionError(const TTreeInfo& tree, TParkValues& values);
// the history of the tree's subsystems re-spaced at half the step
void HalveHistory(TTreeInfo& tree);

// the module's values back to their start (tests)
void ResetParkValues();

}  // namespace qw
