/*
 * Sweeps a parameter across evenly spaced points, has the callback build a state matrix at each,
 * and collects the eigenvalues row by row.
 */
#include "linear/root_locus.h"

#include <cmath>

#include "linear/eigen_solvers.h"

namespace qw {

double SweepParameter(double left, double right, int32_t points, int32_t i) {
  // A single point sits at left, which also avoids dividing by zero below. From 10 to 4 with 4
  // points, i = 3 gives 10 - 2 * 2 = 6.
  if (points < 2) return left;
  const double dp = (right - left) / (points - 1);
  const double sign = right > left ? 1.0 : -1.0;
  return left + (i - 1) * std::fabs(dp) * sign;
}

bool RootSweep(double left, double right, int32_t points, const TStateMatrixAt& StateMatrix, TRootLocus& Locus,
               const std::function<bool()>& Stop) {
  Locus = TRootLocus{};
  if (points < 1 || !StateMatrix) return false;
  std::vector<std::vector<double>> A;
  for (int32_t i = 1; i <= points; ++i) {
    if (Stop && Stop()) break;
    const double p = SweepParameter(left, right, points, i);
    if (!StateMatrix(p, A)) {
      // the rows from here on are zero
      const size_t n = Locus.ReVal.empty() ? 0 : Locus.ReVal.front().size();
      // Parameter and Computed do not grow here, so only Computed tells real rows from padding;
      // the rows are empty if the first point fails.
      for (int32_t k = i; k <= points; ++k) {
        Locus.ReVal.emplace_back(n, 0.0);
        Locus.ImVal.emplace_back(n, 0.0);
      }
      return false;
    }
    const int32_t n = static_cast<int32_t>(A.size());
    // Rebuilt for each point, since the callback may reallocate the rows of A.
    std::vector<double*> rows;
    for (auto& r : A) rows.push_back(r.data());
    TEigenvalues ev;
    ComputeEigenvalues(n, rows.data(), ev, nullptr);
    Locus.ReVal.push_back(ev.Re);
    Locus.ImVal.push_back(ev.Im);
    Locus.Parameter.push_back(p);
    ++Locus.Computed;
  }
  return Locus.Computed > 0;
}

}  // namespace qw
