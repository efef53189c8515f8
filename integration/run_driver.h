#pragma once
// The run driver: one simulation run of the opened object, from IntegrBegin
// through IntegrRun once per output interval to IntegrEnd, all in the GUI
// thread. Between steps the windows process their messages, so the user can
// pause (a key, PauseRequested) or stop (StopRequested) the run. The calls
// into the object go through TRunObject (run_object.h).
#include <cstdint>
#include <functional>
#include <string>

#include "simulation/run/run_data_fwd.h"

namespace qw {

// run kinds: 0 interactive (keys are polled), 1 and 2 unattended; 2 ends
// IntegrBegin once the initial state is prepared

// 0: the run may go on; 1: an exception while it was prepared; 2: the result
// files or the initial constraints failed, or the method takes no step
int32_t IntegrBegin(TRunData& run, int32_t RunKind);
// every tree up to TargetTime; ClockStart is a RunClockSeconds reading taken
// just before the call and comes back as the seconds of the interval's last
// part; 1 when the run must end at once (the pause answered stop)
int32_t IntegrRun(TRunData& run, int32_t RunKind, double& ClockStart, double TargetTime);
// closes the run and returns its final status (SimStatus is then 0)
int32_t IntegrEnd(TRunData& run, int32_t RunKind, bool SaveResults);

// the run events (NotifyRunEvent): stepper.h
// the initial constraints of every tree, with the coordinate fixation file when named
void SolveInitialConstraints(TRunData& run, const std::string& FixFileName);
// the model evaluated once at time 0 before the first step
void PrepareInitialState(TRunData& run, int32_t RunKind);

// the driver's own state of the run cleared (tests)
void ResetRunDriver(TRunData& run);

}  // namespace qw
