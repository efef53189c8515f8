/*
 * Holds the program's settings records; an open run sees later edits only after
 * TakeProgramSettings copies them again.
 */
#include "simulation/run_settings.h"

namespace qw {

TIntegrationSettings IntegrationSettings;
TSolverSettings SolverSettings;
int32_t ProcessorCount = 1;

int32_t DefaultThreadCount(int32_t processors) { return processors > 4 ? 5 : processors; }

void ResetRunSettings(int32_t processors) {
  ProcessorCount = processors < 1 ? 1 : processors;
  IntegrationSettings = TIntegrationSettings{};
  SolverSettings = TSolverSettings{};
  // Must follow the record reset, which puts NThreads back to 1; eight processors give 5 threads.
  IntegrationSettings.NThreads = DefaultThreadCount(ProcessorCount);
  IntegrationSettings.UseThreads = ProcessorCount > 1;
}

void TakeProgramSettings(TRunSettings& run) {
  run.Integration = IntegrationSettings;
  run.Solver = SolverSettings;
}

}  // namespace qw
