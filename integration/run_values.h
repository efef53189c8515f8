#pragma once
// The process-wide state of a simulation run (one run at a time): the method
// codes, the requests and flags the windows and the task libraries set, the
// times and statistics of the run, and the settings of the integrators by
// their control-file keys. IntegrationMethod, SimStatus, CurrentTime, Alpha
// and Alpha2 are the run-time layer's (simulation/run_state.h).
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/run_settings.h"
#include "simulation/sim_startup.h"

namespace qw {

class TFinishConditions;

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

// ---- run state ----
extern bool StopRequested, PauseRequested;
// tout, step, h of the control file
inline double& EndTime = IntegrationSettings.EndTime;
inline double& OutputStep = IntegrationSettings.OutputStep;
inline double& FixedStep = IntegrationSettings.FixedStep;
extern double NextOutputTime;
extern int32_t EvaluationCount;
extern double ComputeSeconds;  // seconds inside IntegrRun, pauses left out
extern int32_t ProgressPercent;

struct TRunStatistics {
  double ReachedTime = 0.0;
  double ElapsedSeconds = 0.0;
  double SecondsPerEvaluation = 0.0;
  double CurrentStepSize = 0.0;
  int32_t Progress = 0;
};
extern TRunStatistics RunStatistics;
// the statistics published for output variables
extern double IntervalEvaluations, TotalEvaluations, IntervalMilliseconds, MillisecondsPerEvaluation,
    StepSizeMilliseconds, CpuPerModelSecond;
// milliseconds of the last Jacobian assembly and the last evaluation of the equations of motion
extern double JacobianMilliseconds, EquationsMilliseconds;

extern int32_t ConstraintLevels;        // 1 positions, 2 and velocities, 3 and accelerations
extern double ConstraintError[2];       // position and velocity error left by the constraint solver
extern bool ForcesAtStepEnd, ComputeCutReactions, DirectMethodFailed;
extern bool KeyPressed;                 // a key was read during the run; never cleared by the driver
extern bool InStep, RunActive, InitialStateRunning;
extern int32_t ErrorRequest;            // handed to the task libraries with every run event
extern bool ClusterSessionLost;
extern double LastStepEventTime;
extern double RunClockOrigin;           // clock reading at the start of the run
extern std::vector<double> UserValues;  // the task libraries' user-value area, 2002 doubles
constexpr size_t kUserValueCount = 2002;
extern TFinishConditions* FinishConditions;  // not owned; null when there are none
// ResultFilesWanted: simulation/sim_startup.h (set by the start-up of the run-time layer)
// the text the message of the final status names (the object, or what failed)
extern std::string RunStatusDetail;

// ---- settings of the integrators: simulation/run_settings.h (IntegrationSettings,
// SolverSettings), read and written by the control file ----
// not the control file's "inverse": trees with cut constraints use the null-space method
inline bool& UseNullSpaceMethod = IntegrationSettings.UseNullSpaceMethod;

// the seconds of the run clock: monotonic, never set back (its origin is arbitrary)
double RunClockSeconds();

// every value above back to its program-start value (tests)
void ResetRunValues();

}  // namespace qw
