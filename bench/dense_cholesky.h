#pragma once
// A dense Cholesky factor and solve by Eigen, the peer the mass matrix's own
// factor is measured against: built for AVX2 and FMA in a source of its own.
#include <memory>
#include <vector>

namespace qw::bench {

// whether this processor runs the AVX2 and FMA build (asked before any of it runs)
bool DenseCholeskyRuns();

class TDenseCholesky {
 public:
  // the symmetric matrix of the first n rows (their lower triangle is read) and a right-hand side
  TDenseCholesky(const std::vector<std::vector<double>>& rows, const std::vector<double>& b, int n);
  ~TDenseCholesky();
  TDenseCholesky(const TDenseCholesky&) = delete;
  TDenseCholesky& operator=(const TDenseCholesky&) = delete;
  // one factor and solve, nothing allocated; the solution's first entry
  double Solve();
  // entry i of the last solution
  double Solution(int i) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

}  // namespace qw::bench
