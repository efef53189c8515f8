#include "simulation/run_state.h"

#include <cstring>

#include "modeltext/error_code_messages.h"
#include "simulation/sim_subsystem.h"

namespace qw {

bool NumericEquationsOnly = false;
int32_t SimStatus = 0;
int32_t SimErrorCode = 0;
bool UsePredictedState = false;
int32_t IntegrationMethod = 0;
double Alpha = 0.0, Alpha2 = 0.0;
bool IsVorlane = false;
bool ObjectOpening = false;
bool SimulationRunning = false;
bool AccAndReaction = true;
bool ParallelForcesSetting = false;
DllConnRec DllConnection{};
CommonData CommonDataBlock{};
std::vector<TCustomSimSubsystem*> SimSubsystems;

int32_t SimSubsystemCount() { return static_cast<int32_t>(SimSubsystems.size()); }

TCustomSimSubsystem* SimSubsystem(int32_t i) {
  if (i < 1 || i > SimSubsystemCount()) return nullptr;
  return SimSubsystems[static_cast<size_t>(i - 1)];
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
  SimStatus = status;
  SimErrorCode = status;
  ShowErrorByCode(status, name, 1);
}

void ResetRunState() {
  NumericEquationsOnly = false;
  SimStatus = SimErrorCode = 0;
  UsePredictedState = false;
  IntegrationMethod = 0;
  Alpha = Alpha2 = CurrentTime = 0.0;
  IsVorlane = false;
  ObjectOpening = false;
  SimulationRunning = false;
  AccAndReaction = true;
  ParallelForcesSetting = false;
  std::memset(&DllConnection, 0, sizeof DllConnection);
  std::memset(&CommonDataBlock, 0, sizeof CommonDataBlock);
  SimSubsystems.clear();
}

}  // namespace qw
