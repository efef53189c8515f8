#pragma once
// Golden-section search for the smallest or largest value of a function of
// one variable on an interval, or for its point closest to zero.
#include <cstdint>
#include <functional>

#include "foundation/qw_object.h"

namespace qw {

enum TOptimizationGoal { ogMinimum, ogMaximum, ogRoot };

class TGoldenRatioMethod : public TObject {
 public:
  using TFunction = std::function<double(double X)>;

  static constexpr double StepRatio = 1.618;
  // the search also stops after this many steps (a tolerance below the
  // resolution of the interval's ends would never be reached)
  static constexpr int32_t MaxIterations = 1000;

  double fA = 0;  // the current interval, narrowed in place by Compute
  double fB = 0;
  TFunction fFunction;
  TOptimizationGoal fOptimizationGoal = ogMinimum;
  double fErrorTolerance = 0;

  TGoldenRatioMethod(TOptimizationGoal Goal, double Tolerance, TFunction Function, double B,
                     double A);
  void Init(TOptimizationGoal Goal, double A, double B, TFunction Function, double Tolerance);
  // the best point X and its value FX; false when MaxIterations stopped the
  // search before the interval was shorter than the tolerance
  bool Compute(double& X, double& FX);

 private:
  bool Better(double u, double v) const;
};

}  // namespace qw
