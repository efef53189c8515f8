/*
 * Narrows an interval around the best value of a function by comparing two inner points and
 * dropping the end beyond the worse one. Compute stores the ends in fA and fB after each step, so
 * calling it again continues from the narrowed interval unless Init resets it.
 */
#include "foundation/golden_section.h"

#include <cmath>
#include <utility>

namespace qw {

TGoldenRatioMethod::TGoldenRatioMethod(TOptimizationGoal Goal, double Tolerance,
                                       TFunction Function, double B, double A)
    : fA(A), fB(B), fFunction(std::move(Function)), fOptimizationGoal(Goal),
      fErrorTolerance(Tolerance) {}

void TGoldenRatioMethod::Init(TOptimizationGoal Goal, double A, double B, TFunction Function,
                              double Tolerance) {
  fOptimizationGoal = Goal;
  fA = A;
  fB = B;
  fFunction = std::move(Function);
  fErrorTolerance = Tolerance;
}

bool TGoldenRatioMethod::Better(double u, double v) const {
  switch (fOptimizationGoal) {
    case ogMinimum:
      return u < v;
    case ogMaximum:
      return u > v;
    case ogRoot:
      return std::fabs(u) < std::fabs(v);
  }
  return false;
}

bool TGoldenRatioMethod::Compute(double& X, double& FX) {
  double a = fA, b = fB;
  // For 0 to 1 the points are about 0.382 and 0.618; if x1 wins, b becomes 0.618, the old x1
  // serves as x2, and only a new x1 near 0.236 is evaluated.
  double x1 = b - (b - a) / StepRatio;
  double x2 = a + (b - a) / StepRatio;
  double f1 = fFunction(x1);
  double f2 = fFunction(x2);
  bool reached = false;
  int32_t steps = 0;
  // the test follows each step, so at least one step is made
  while (steps < MaxIterations) {
    if (Better(f1, f2)) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - (b - a) / StepRatio;
      f1 = fFunction(x1);
    } else {
      // A tie also lands here and raises the lower end.
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + (b - a) / StepRatio;
      f2 = fFunction(x2);
    }
    ++steps;
    fA = a;
    fB = b;
    if (std::fabs(b - a) < fErrorTolerance) {
      reached = true;
      break;
    }
  }
  if (Better(f1, f2)) {
    X = x1;
    FX = f1;
  } else {
    X = x2;
    FX = f2;
  }
  return reached;
}

}  // namespace qw
