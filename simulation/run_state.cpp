#include "simulation/run_state.h"

#include "modeltext/error_code_messages.h"
#include "simulation/sim_subsystem.h"

namespace qw {

int32_t SimSubsystemCount() { return static_cast<int32_t>(RunState().SimSubsystems.size()); }

TCustomSimSubsystem* SimSubsystem(const TRunState& state, int32_t i) {
  const auto& list = state.SimSubsystems;
  if (i < 1 || i > static_cast<int32_t>(list.size())) return nullptr;
  return list[static_cast<size_t>(i - 1)];
}

TSimGeneralSubsystem* SimGeneralSubsystem(const TRunState& state, int32_t i) {
  TCustomSimSubsystem* s = SimSubsystem(state, i);
  return s ? s->AsGeneral() : nullptr;
}

TSimSubsystem* SimSubsystemAsSim(const TRunState& state, int32_t i) {
  TCustomSimSubsystem* s = SimSubsystem(state, i);
  return s ? s->AsSim() : nullptr;
}

TCustomSimSubsystem* SimSubsystem(int32_t i) { return SimSubsystem(RunState(), i); }

TSimGeneralSubsystem* SimGeneralSubsystem(int32_t i) {
  TCustomSimSubsystem* s = SimSubsystem(i);
  return s ? s->AsGeneral() : nullptr;
}

TSimSubsystem* SimSubsystemAsSim(int32_t i) {
  TCustomSimSubsystem* s = SimSubsystem(i);
  return s ? s->AsSim() : nullptr;
}

void ReportSimStatus(TRunState& state, int32_t status, const std::string& name) {
  state.SimStatus = status;
  state.SimErrorCode = status;
  ShowErrorByCode(status, name, 1);
}

void ReportSimStatus(int32_t status, const std::string& name) { ReportSimStatus(RunState(), status, name); }

void ResetRunState() {
  NumericEquationsOnly = false;
  IntegrationSettings.AccAndReaction = true;
  RunState() = TRunState{};
  CurrentTime = 0.0;
}

}  // namespace qw
