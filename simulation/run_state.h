#pragma once
// Program-wide values of the run-time layer: the switch that keeps task
// libraries unloaded, the status of the step computation, the shared run
// values that the wrappers and elements read, the connection record and the
// request block handed to task libraries, and the table of run-time
// subsystems (1-based; the run-time object fills it while an object is open).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "simulation/run_settings.h"
#include "simulation/task_interface.h"

namespace qw {

class TCustomSimSubsystem;
class TSimSubsystem;
class TSimGeneralSubsystem;

// while set, subsystems look for no task library and run on numeric equations
extern bool NumericEquationsOnly;
// status of the step computation (0 none) and the message detail of the last failure
extern int32_t SimStatus;
extern int32_t SimErrorCode;
// the integrator is in its predicted state
extern bool UsePredictedState;
extern int32_t IntegrationMethod;
// the two step factors of the running method, and the time of the current state
extern double Alpha, Alpha2;
// the time of the current state is the calculator's model time: the "t" of
// user variables and expression laws follows every step
extern double SimulationTime;
inline double& CurrentTime = SimulationTime;
// the run-time object's flag for forward (Vorlane) coupling of subsystems
extern bool IsVorlane;
// raised while an object opens (the service functions consult it)
extern bool ObjectOpening;
// raised by the run driver while a run goes on
extern bool SimulationRunning;

// run settings of the integration (the run driver sets them): accelerations
// and reactions for output ("acc_and_reaction", on by default), forces
// element by element ("parallelforces"); the fixed step is the control
// file's "h" and the tolerance its "error" (IntegrationSettings)
extern bool AccAndReaction;
extern bool ParallelForcesSetting;
inline double& FixedStepSize = IntegrationSettings.FixedStep;

// the one connection record and request block of a run
extern DllConnRec DllConnection;
extern CommonData CommonDataBlock;

// the run-time subsystems by number 1..count (not owned here)
extern std::vector<TCustomSimSubsystem*> SimSubsystems;
int32_t SimSubsystemCount();
// subsystem i, null outside 1..count
TCustomSimSubsystem* SimSubsystem(int32_t i);
// subsystem i as its kinds, null outside 1..count or where it is not one (no cast)
TSimGeneralSubsystem* SimGeneralSubsystem(int32_t i);
TSimSubsystem* SimSubsystemAsSim(int32_t i);

// sets the status of the step computation and shows the message of the code
// with name as its argument (a log line outside the GUI)
void ReportSimStatus(int32_t status, const std::string& name);

// back to the values before any object was opened (tests)
void ResetRunState();

}  // namespace qw
