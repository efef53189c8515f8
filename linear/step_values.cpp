#include "linear/step_values.h"

#include <chrono>

namespace qw {

int32_t RightHandSideCount = 1;
double StepFactorH = 0.0, StepFactorH2 = 0.0;
std::array<double, 3> ConstraintResidualNorms{};
std::array<double, kSolverStatisticsCount> SolverStatistics{};
TStepTimings StepTimings;
bool MassMatrixFailed = false;

double& SolverStatistic(int32_t slot) {
  static double spare = 0.0;
  if (slot < 1 || slot > kSolverStatisticsCount) return spare = 0.0;
  return SolverStatistics[static_cast<size_t>(slot - 1)];
}

double StepClockMilliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void ResetStepValues() {
  RightHandSideCount = 1;
  StepFactorH = StepFactorH2 = 0.0;
  ConstraintResidualNorms = {};
  SolverStatistics = {};
  StepTimings = {};
  MassMatrixFailed = false;
}

}  // namespace qw
