#pragma once
// Run values that the force laws read: the linear-analysis mode, the run's
// Jacobian option and the integrator's current step. They exist once per
// process; the run driver and the linear analysis set them.
#include <cstdint>

#include "simulation/run_settings.h"

namespace qw {

// 0 during time integration; 1 to 4 while the linear analysis evaluates forces
extern int32_t AnalysisMode;
// the control-file setting "jacobian": laws hand their derivatives only when set
inline bool& JacobianOption = IntegrationSettings.Jacobian;
// the integrator's current step size
extern double CurrentStepSize;
// the control-file setting "block_jacobian": elements hand only the blocks of each body for itself
inline bool& BlockJacobianOption = IntegrationSettings.BlockJacobian;
// forces are computed element by element: elements compute and keep their loads but apply nothing
extern bool DoParallelForce;

// back to the values before any run (tests)
void ResetLawContext();

}  // namespace qw
