#pragma once
// The values of a simulation run that the driver and the integrators change:
// the method codes, the requests and flags the windows and the task libraries
// set, the times and statistics of the run (one record per run, bound while it
// is computed). IntegrationMethod, SimStatus, CurrentTime, Alpha and Alpha2 are the
// run-time layer's (simulation/run_state.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulation/run/run_values.h"
#include "simulation/run_settings.h"
#include "simulation/sim_startup.h"

namespace qw {

// ---- integration method codes ----
enum : int32_t {
  imBDF = 0,
  imABM = 1,
  imRungeKutta = 2,
  imPark = 5,
  imNewmark = 7,
  imGear = 8,
  imParallelPark = 9,
};

// the control-file word of a method code, "" for a code without one
std::string IntegrationMethodWord(int32_t code);
// the code of a control-file word (compared exactly), -1 for an unknown word
int32_t IntegrationMethodCode(const std::string& word);
// the step routine the dispatcher takes for a code; codes 3, 4, 6, 7 and above 9 have none
bool MethodTakesSteps(int32_t code);

// ---- status codes of a run ----
enum : int32_t {
  ssStepBelowMinimum = 18,
  ssNoConvergence = 53,
  ssConstraintErrorAfterStep = 54,
  ssInitialConstraints = 55,
  ssMassMatrixFailed = 58,
  ssDirectMethodFailed = 59,
  ssLibraryStop = 1000,
  ssPauseRequest = 100001,
  ssStepException = 10000000,
  // the code a task library writes into ErrorRequest to stop the run
  erStopRun = 1100,
};

// the settings of the integrators (end time, output step, fixed step, tolerance,
// null-space choice, the solver section): simulation/run_settings.h, the run's
// copy in its run data (simulation/run/run_data.h)

// the seconds of the run clock: monotonic, never set back (its origin is arbitrary)
double RunClockSeconds();

// every value above and the program's and the process's own run's settings back to
// their program-start values (tests)
void ResetRunValues();

}  // namespace qw
