#pragma once
// Run-control values that the step solvers and the step assembly read and
// write: how many right-hand sides a step solves, the two step factors of the
// right-hand sides, the constraint residual norms, the solver timings, and the
// failure flag of the last mass-matrix solve. They belong to the run being
// computed (its run data).
#include <array>
#include <cstdint>
#include <vector>

namespace qw {

// timings in milliseconds by slot (1511 factorisation, 1512 profiles, 1523 substitution,
// 1900 evaluation of the equations of motion); slots 1..2002 at index - 1
constexpr int32_t kSolverStatisticsCount = 2002;

// milliseconds of the last evaluation, Jacobian assembly, user call and linear solve
struct TStepTimings {
  double Equations = 0.0;
  double Jacobian = 0.0;
  double UserCall = 0.0;
  double CorrectSMatrix = 0.0;
  double Solve = 0.0;
};

// the working space of the profile solvers for the systems above the small
// ones: the rows' first entries, the factor's columns and their reach; kept
// from one solve to the next (every entry read is written first)
struct TProfileWork {
  std::vector<double*> Rows;
  std::vector<double> Columns;
  std::vector<int32_t> Reach;
};

struct TStepValues {
  // right-hand sides solved per sweep: 1 positions, 2 and velocities, 3 and accelerations
  int32_t RightHandSideCount = 1;
  // the step h and a multiple of h squared, set before each evaluation
  double StepFactorH = 0.0, StepFactorH2 = 0.0;
  // square roots of the sums of squares of the position, velocity and acceleration violations
  std::array<double, 3> ConstraintResidualNorms{};
  std::array<double, kSolverStatisticsCount> SolverStatistics{};
  TStepTimings StepTimings;
  // set together with status 58: a mass matrix (full or reduced) could not be factored
  bool MassMatrixFailed = false;
  // the profile solvers' working space
  TProfileWork ProfileWork;
};

// the step timings read the clock only while set (a profiler sets it); cleared,
// no evaluation reads a clock and every timing stays 0
extern bool StepClockOn;
// milliseconds of a monotonic clock while StepClockOn is set, else 0
double StepClockMilliseconds();

}  // namespace qw
