#pragma once
// The step control's values of Park's and Gear's methods in a run.
#include <cstdint>

namespace qw {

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

}  // namespace qw
