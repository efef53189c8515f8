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

// Seconds spent in the stages of the right-hand sides, summed while On is set
// (a benchmark sets it); with On cleared the stages read no clock.
struct TStageProfile {
  bool On = false;
  int64_t RightHandSides = 0;
  double RightHandSide = 0.0;  // the whole evaluation, solve included
  double Kinematics = 0.0;     // positions, velocities and joint columns of the bodies
  double Forces = 0.0;         // applied and inertia loads, generalized forces
  double MassMatrix = 0.0;
  double Constraints = 0.0;    // constraint rows and their elimination
  double Accelerations = 0.0;  // the solve for the accelerations (constraints included)
};
extern TStageProfile StageProfile;

// adds the time from its making to its end to one stage, only while the profile is on
class TStageTimer {
 public:
  explicit TStageTimer(double& stage) : fStage(StageProfile.On ? &stage : nullptr), fStart(fStage ? Clock() : 0.0) {}
  ~TStageTimer() {
    if (fStage) *fStage += Clock() - fStart;
  }
  TStageTimer(const TStageTimer&) = delete;
  TStageTimer& operator=(const TStageTimer&) = delete;

 private:
  static double Clock();
  double* fStage;
  double fStart;
};

// every value above back to its start value (tests)
void ResetStepValues();

}  // namespace qw
