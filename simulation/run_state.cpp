#include "simulation/run_state.h"

#include "modeltext/error_code_messages.h"
#include "simulation/sim_subsystem.h"

namespace qw {

int32_t SimSubsystemCount() { return static_cast<int32_t>(RunState().SimSubsystems.size()); }

TCustomSimSubsystem* SimSubsystem(int32_t i) {
  const auto& list = RunState().SimSubsystems;
  if (i < 1 || i > static_cast<int32_t>(list.size())) return nullptr;
  return list[static_cast<size_t>(i - 1)];
}

TSimGeneralSubsystem* SimGeneralSubsystem(int32_t i) {
  TCustomSimSubsystem* s = SimSubsystem(i);
  return s ? s->AsGeneral() : nullptr;
}

TSimSubsystem* SimSubsystemAsSim(int32_t i) {
  TCustomSimSubsystem* s = SimSubsystem(i);
  return s ? s->AsSim() : nullptr;
}

void ReportSimStatus(int32_t status, const std::string& name) {
  RunState().SimStatus = status;
  RunState().SimErrorCode = status;
  ShowErrorByCode(status, name, 1);
}

void ResetRunState() {
  NumericEquationsOnly = false;
  IntegrationSettings.AccAndReaction = true;
  RunState() = TRunState{};
  CurrentTime = 0.0;
}

}  // namespace qw
