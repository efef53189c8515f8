#include "simulation/run_state.h"

#include "modeltext/error_code_messages.h"

namespace qw {

// GeneralSubsystem and SubsystemAsSim: sim_subsystem_base.cpp (they read the subsystem's kinds)

void ReportSimStatus(TRunState& state, int32_t status, const std::string& name) {
  state.SimStatus = status;
  state.SimErrorCode = status;
  ShowErrorByCode(status, name, 1);
}

}  // namespace qw
