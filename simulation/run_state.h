#pragma once
// The run state of the run-time layer: the status of the step computation,
// the shared run values that the wrappers and elements read, the connection
// record and the request block handed to task libraries, and the table of
// run-time subsystems (1-based; the run-time object fills it while an object
// is open). One record per run, bound while the run is computed.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "modeltext/expressions/calculator.h"
#include "simulation/run_settings.h"
#include "simulation/task_interface.h"

namespace qw {

class TCustomSimSubsystem;
class TSimSubsystem;
class TSimGeneralSubsystem;

// what the run-time layer changes in a run: the status of the step
// computation, the predicted-state switch, the method and the two step
// factors of the running method, the coupling flag, the opening and running
// flags, the connection record and request block handed to task libraries,
// and the table of run-time subsystems
struct TRunState {
  // status of the step computation (0 none) and the message detail of the last failure
  int32_t SimStatus = 0;
  int32_t SimErrorCode = 0;
  // the integrator is in its predicted state
  bool UsePredictedState = false;
  int32_t IntegrationMethod = 0;
  // the two step factors of the running method
  double Alpha = 0.0, Alpha2 = 0.0;
  // the time of the current state while no entry of the run is under way (CurrentTime holds it while one is)
  double Time = 0.0;
  // the run-time object's flag for forward (Vorlane) coupling of subsystems
  bool IsVorlane = false;
  // raised while an object opens (the service functions consult it)
  bool ObjectOpening = false;
  // raised by the run driver while a run goes on
  bool SimulationRunning = false;
  // the joint reactions of the present state are computed (output values read them)
  bool ReactionsComputed = false;
  // the one connection record and request block of a run
  DllConnRec DllConnection{};
  CommonData CommonDataBlock{};
  // the run-time subsystems by number 1..count (not owned here)
  std::vector<TCustomSimSubsystem*> SimSubsystems;

  int32_t SubsystemCount() const { return static_cast<int32_t>(SimSubsystems.size()); }
  // subsystem i, null outside 1..count
  TCustomSimSubsystem* Subsystem(int32_t i) const {
    if (i < 1 || i > SubsystemCount()) return nullptr;
    return SimSubsystems[static_cast<size_t>(i - 1)];
  }
  // subsystem i as its kinds, null outside 1..count or where it is not one (no cast)
  TSimGeneralSubsystem* GeneralSubsystem(int32_t i) const;
  TSimSubsystem* SubsystemAsSim(int32_t i) const;
};

// the time of the current state is the calculator's model time ("t" of user
// variables and expression laws follows every step): the time of the run entered on the thread
inline thread_local double& CurrentTime = SimulationTime;

// the switch that keeps task libraries unloaded (NumericEquationsOnly) is a
// start-up setting (sim_startup.h); the run settings "acc_and_reaction" and
// the fixed step are the run's (run_settings.h, TRunSettings)

// sets the status of the step computation of state and shows the message of
// the code with name as its argument (a log line outside the GUI)
void ReportSimStatus(TRunState& state, int32_t status, const std::string& name);

// back to the values before any object was opened (tests)
void ResetRunState();

}  // namespace qw
