#include "linear/step_values.h"

#include <chrono>

namespace qw {

namespace {
TStepValues gOwnStepValues;
TStepValues* gStepValues = &gOwnStepValues;
}  // namespace

TStepValues& StepValues() { return *gStepValues; }

TStepValues* BindStepValues(TStepValues* values) {
  TStepValues* previous = gStepValues == &gOwnStepValues ? nullptr : gStepValues;
  gStepValues = values ? values : &gOwnStepValues;
  return previous;
}

double& SolverStatistic(int32_t slot) {
  static double spare = 0.0;
  if (slot < 1 || slot > kSolverStatisticsCount) return spare = 0.0;
  return StepValues().SolverStatistics[static_cast<size_t>(slot - 1)];
}

bool StepClockOn = false;

double StepClockMilliseconds() {
  if (!StepClockOn) return 0.0;
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void ResetStepValues() { StepValues() = TStepValues{}; }

}  // namespace qw
