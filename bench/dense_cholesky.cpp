/*
 * Copies a matrix and right-hand side into Eigen storage once, so that Solve can factor and solve
 * them again and again, working on copies and leaving both inputs unchanged.
 */
#include "bench/dense_cholesky.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>

namespace qw::bench {

struct TDenseCholesky::TImpl {
  Eigen::MatrixXd A;
  Eigen::VectorXd b, x;
  Eigen::LLT<Eigen::MatrixXd> llt;
};

TDenseCholesky::TDenseCholesky(const std::vector<std::vector<double>>& rows, const std::vector<double>& b, int n)
    : fImpl(std::make_unique<TImpl>()) {
  TImpl& p = *fImpl;
  p.A.resize(n, n);
  p.b.resize(n);
  for (int i = 0; i < n; ++i) {
    p.b[i] = b[static_cast<size_t>(i)];
    // Mirrors the lower triangle, so row i needs only its first i + 1 entries.
    for (int j = 0; j <= i; ++j) p.A(i, j) = p.A(j, i) = rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
  }
  p.llt = Eigen::LLT<Eigen::MatrixXd>(n);
  p.x.resize(n);
}

TDenseCholesky::~TDenseCholesky() = default;

double TDenseCholesky::Solve() {
  TImpl& p = *fImpl;
  p.llt.compute(p.A);
  p.x = p.b;
  p.llt.solveInPlace(p.x);
  return p.x[0];
}

double TDenseCholesky::Solution(int i) const { return fImpl->x[i]; }

}  // namespace qw::bench
