#pragma once
// Run-control values that the step solvers and the step assembly read and
// write (one run at a time): how many right-hand sides a step solves, the two
// step factors of the right-hand sides, the constraint residual norms, the
// solver timings, and the failure flag of the last mass-matrix solve.
#include <array>
#include <cstdint>

namespace qw {

// right-hand sides solved per sweep: 1 positions, 2 and velocities, 3 and accelerations
extern int32_t RightHandSideCount;
// the step h and a multiple of h squared, set before each evaluation
extern double StepFactorH, StepFactorH2;
// square roots of the sums of squares of the position, velocity and acceleration violations
extern std::array<double, 3> ConstraintResidualNorms;
// timings in milliseconds by slot (1511 factorisation, 1512 profiles, 1523 substitution,
// 1900 evaluation of the equations of motion); slots 1..2002 at index - 1
constexpr int32_t kSolverStatisticsCount = 2002;
extern std::array<double, kSolverStatisticsCount> SolverStatistics;
double& SolverStatistic(int32_t slot);
// milliseconds of the last evaluation, Jacobian assembly, user call and linear solve
struct TStepTimings {
  double Equations = 0.0;
  double Jacobian = 0.0;
  double UserCall = 0.0;
  double CorrectSMatrix = 0.0;
  double Solve = 0.0;
};
extern TStepTimings StepTimings;
// set together with status 58: a mass matrix (full or reduced) could not be factored
extern bool MassMatrixFailed;

// milliseconds of a monotonic clock
double StepClockMilliseconds();

// every value above back to its start value (tests)
void ResetStepValues();

}  // namespace qw
