#pragma once
// Run values that the force laws read: the linear-analysis mode and the
// integrator's current step. They belong to the run being computed (its run
// data); the run driver and the linear analysis set them. The laws read the
// run's Jacobian options from its settings (run.Settings.Integration).
#include <cstdint>

#include "simulation/run_settings.h"

namespace qw {

struct TLawContext {
  // 0 during time integration; 1 to 4 while the linear analysis evaluates forces
  int32_t AnalysisMode = 0;
  // the integrator's current step size
  double CurrentStepSize = 0.0;
  // forces are computed element by element: elements compute and keep their loads but apply nothing
  bool DoParallelForce = false;
};

// back to the values before any run (tests)
void ResetLawContext();

}  // namespace qw
