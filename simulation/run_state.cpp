#include "simulation/run_state.h"

#include "modeltext/error_code_messages.h"
#include "simulation/sim_subsystem.h"

namespace qw {

TSimGeneralSubsystem* TRunState::GeneralSubsystem(int32_t i) const {
  TCustomSimSubsystem* s = Subsystem(i);
  return s ? s->AsGeneral() : nullptr;
}

TSimSubsystem* TRunState::SubsystemAsSim(int32_t i) const {
  TCustomSimSubsystem* s = Subsystem(i);
  return s ? s->AsSim() : nullptr;
}

void ReportSimStatus(TRunState& state, int32_t status, const std::string& name) {
  state.SimStatus = status;
  state.SimErrorCode = status;
  ShowErrorByCode(status, name, 1);
}

}  // namespace qw
