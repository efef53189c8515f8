#pragma once
// The sweep of a root locus: the eigenvalues of a state matrix at the points
// of a parameter range, point by point, as the root locus window computes and
// plots them.
#include <cstdint>
#include <functional>
#include <vector>

namespace qw {

// the parameter at point i (1-based) of points from left to right
double SweepParameter(double left, double right, int32_t points, int32_t i);

struct TRootLocus {
  // row i - 1: point i; column k - 1: root k
  std::vector<std::vector<double>> ReVal, ImVal;
  std::vector<double> Parameter;
  int32_t Computed = 0;  // points computed
};

// the state matrix at parameter p (n x n rows); false when it cannot be built
using TStateMatrixAt = std::function<bool(double p, std::vector<std::vector<double>>& A)>;

// the eigenvalues at every point; Stop (asked before each point) ends the
// sweep early with the points before it. False when a matrix could not be
// built (the rows from that point on are zero) or nothing was computed
bool RootSweep(double left, double right, int32_t points, const TStateMatrixAt& StateMatrix, TRootLocus& Locus,
               const std::function<bool()>& Stop = nullptr);

}  // namespace qw
