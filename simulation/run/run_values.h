#pragma once
// The values of a simulation run that the run driver and the integrators
// change: the requests and flags the windows and the task libraries set, the
// times and statistics of the run, the multistep histories and the stored
// states. One record per run (its run data).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qw {

class TFinishConditions;

// ---- run state ----
struct TRunStatistics {
  double ReachedTime = 0.0;
  double ElapsedSeconds = 0.0;
  double SecondsPerEvaluation = 0.0;
  double CurrentStepSize = 0.0;
  int32_t Progress = 0;
};

constexpr size_t kUserValueCount = 2002;

// an accepted state of a tree in a multistep run: the entries of its subsystems
// one after the other (coordinates, velocities, accelerations)
struct TStepPoint {
  double t = 0.0;
  std::vector<double> x, v, a;
};
// the last accepted states of a tree and the order of the step that reached the newest
struct TStepHistory {
  std::vector<TStepPoint> Points;  // oldest first
  int32_t Order = 1;
};

// what the run driver and the integrators change in a run: requests, times,
// counts and statistics, and the flags of the step in progress
struct TRunValues {
  bool StopRequested = false, PauseRequested = false;
  double NextOutputTime = 0.0;
  int32_t EvaluationCount = 0;
  double ComputeSeconds = 0.0;  // seconds inside IntegrRun, pauses left out
  int32_t ProgressPercent = 0;
  TRunStatistics RunStatistics;
  // the statistics published for output variables
  double IntervalEvaluations = 0.0, TotalEvaluations = 0.0, IntervalMilliseconds = 0.0,
         MillisecondsPerEvaluation = 0.0, StepSizeMilliseconds = 0.0, CpuPerModelSecond = 0.0;
  // milliseconds of the last Jacobian assembly and the last evaluation of the equations of motion
  double JacobianMilliseconds = 0.0, EquationsMilliseconds = 0.0;
  int32_t ConstraintLevels = 2;                // 1 positions, 2 and velocities, 3 and accelerations
  double ConstraintError[2] = {0.0, 0.0};      // position and velocity error left by the constraint solver
  bool ForcesAtStepEnd = false, ComputeCutReactions = false, DirectMethodFailed = false;
  bool KeyPressed = false;                     // a key was read during the run; never cleared by the driver
  bool InStep = false, RunActive = false, InitialStateRunning = false;
  int32_t ErrorRequest = 0;                    // handed to the task libraries with every run event
  bool ClusterSessionLost = false;
  double LastStepEventTime = 0.0;
  double RunClockOrigin = 0.0;                 // clock reading at the start of the run
  std::vector<double> UserValues = std::vector<double>(kUserValueCount, 0.0);  // the task libraries' user-value area
  TFinishConditions* FinishConditions = nullptr;  // not owned; null when there are none
  // ResultFilesWanted: simulation/sim_startup.h (set by the start-up of the run-time layer)
  // the text the message of the final status names (the object, or what failed)
  std::string RunStatusDetail;
  // the run driver's: the message of the status was shown where it was raised;
  // the result files are open (every output time adds a row); the control
  // file's "jacobian" as the user left it while a run of a method without the
  // step matrix has it off for itself
  bool StatusShown = false;
  bool ResultRows = false;
  // this run rewrote the result files: its end closes them (a run that did not start leaves the last ones)
  bool ResultFilesOpened = false;
  std::optional<bool> UserJacobian;
  // the profiler's interval segment runs from the end of the last interval
  // (the start of the run for the first) to the end of the next one
  bool IntervalTimed = false;
  // the evaluation whose compliant forces were corrected last
  int32_t CorrectedEvaluation = -1;
  // the multistep methods' last accepted states by tree (the rows between them are interpolated)
  std::vector<TStepHistory> StepHistories;
  // the stored states by slot 1.. (StoreStateSnapshot, state_files.h)
  std::vector<std::vector<double>> StateSnapshots = std::vector<std::vector<double>>(1);
};

}  // namespace qw
