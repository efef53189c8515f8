#include "integration/run_values.h"

#include <chrono>

namespace qw {

namespace {

struct TMethodWord {
  int32_t Code;
  const char* Word;
};

const TMethodWord kMethodWords[] = {
    {imBDF, "bdf"},   {imABM, "abm"},     {imRungeKutta, "runge_kutta"},    {imPark, "park"},
    {imNewmark, "newmark"}, {imGear, "gearnl"}, {imParallelPark, "parallel_park"},
};

}  // namespace

std::string IntegrationMethodWord(int32_t code) {
  for (const auto& m : kMethodWords)
    if (m.Code == code) return m.Word;
  return "";
}

int32_t IntegrationMethodCode(const std::string& word) {
  for (const auto& m : kMethodWords)
    if (word == m.Word) return m.Code;
  return -1;
}

bool MethodTakesSteps(int32_t code) {
  switch (code) {
    case imBDF:
    case imABM:
    case imRungeKutta:
    case imPark:
    case imGear:
    case imParallelPark: return true;
    default: return false;
  }
}

bool StopRequested = false, PauseRequested = false;
double NextOutputTime = 0.0;
int32_t EvaluationCount = 0;
double ComputeSeconds = 0.0;
int32_t ProgressPercent = 0;
TRunStatistics RunStatistics;
double IntervalEvaluations = 0.0, TotalEvaluations = 0.0, IntervalMilliseconds = 0.0, MillisecondsPerEvaluation = 0.0,
       StepSizeMilliseconds = 0.0, CpuPerModelSecond = 0.0;
double JacobianMilliseconds = 0.0, EquationsMilliseconds = 0.0;
int32_t ConstraintLevels = 2;
double ConstraintError[2] = {0.0, 0.0};
bool ForcesAtStepEnd = false, ComputeCutReactions = false, DirectMethodFailed = false;
bool KeyPressed = false;
bool InStep = false, RunActive = false, InitialStateRunning = false;
int32_t ErrorRequest = 0;
bool ClusterSessionLost = false;
double LastStepEventTime = 0.0;
double RunClockOrigin = 0.0;
std::vector<double> UserValues(kUserValueCount, 0.0);
TFinishConditions* FinishConditions = nullptr;
std::string RunStatusDetail;

double RunClockSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ResetRunValues() {
  StopRequested = PauseRequested = false;
  EndTime = OutputStep = 0.0;
  FixedStep = 0.001;
  NextOutputTime = 0.0;
  EvaluationCount = 0;
  ComputeSeconds = 0.0;
  ProgressPercent = 0;
  RunStatistics = {};
  IntervalEvaluations = TotalEvaluations = IntervalMilliseconds = MillisecondsPerEvaluation = 0.0;
  StepSizeMilliseconds = CpuPerModelSecond = 0.0;
  JacobianMilliseconds = EquationsMilliseconds = 0.0;
  ConstraintLevels = 2;
  ConstraintError[0] = ConstraintError[1] = 0.0;
  ForcesAtStepEnd = ComputeCutReactions = DirectMethodFailed = false;
  KeyPressed = false;
  InStep = RunActive = InitialStateRunning = false;
  ErrorRequest = 0;
  ClusterSessionLost = false;
  LastStepEventTime = RunClockOrigin = 0.0;
  UserValues.assign(kUserValueCount, 0.0);
  FinishConditions = nullptr;
  ResultFilesWanted = true;
  RunStatusDetail.clear();
  IntegrationSettings = {};
  SolverSettings = {};
}

}  // namespace qw
