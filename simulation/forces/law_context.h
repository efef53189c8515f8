#pragma once
// Run values that the force laws read: the linear-analysis mode, the run's
// Jacobian option and the integrator's current step. They belong to the run
// being computed (its run data); the run driver and the linear analysis set them.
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

// a flag of the integration settings of the run being computed, read and set as a bool
class TRunSettingsFlag {
 public:
  explicit constexpr TRunSettingsFlag(bool TIntegrationSettings::*flag) : fFlag(flag) {}
  operator bool() const { return RunOfThreadSettings().Integration.*fFlag; }
  TRunSettingsFlag& operator=(bool value) {
    RunOfThreadSettings().Integration.*fFlag = value;
    return *this;
  }
  TRunSettingsFlag& operator=(const TRunSettingsFlag& other) { return *this = static_cast<bool>(other); }

 private:
  bool TIntegrationSettings::*fFlag;
};

// the run's setting "jacobian": laws hand their derivatives only when set
inline TRunSettingsFlag JacobianOption{&TIntegrationSettings::Jacobian};
// the run's setting "block_jacobian": elements hand only the blocks of each body for itself
inline TRunSettingsFlag BlockJacobianOption{&TIntegrationSettings::BlockJacobian};

// back to the values before any run (tests)
void ResetLawContext();

}  // namespace qw
