#pragma once
// LAPACK as the oracle of the linear tests (column-major, Fortran calling
// convention), and conversions between rows of doubles and Eigen.
#include <Eigen/Dense>
#include <random>
#include <vector>

#include "linear/profile_solvers.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
             const int* ldb, int* info);
}

namespace qw::testing_linear {

using Eigen::MatrixXd;
using Eigen::VectorXd;

inline TRowMatrix Rows(const MatrixXd& m) {
  TRowMatrix r(static_cast<size_t>(m.rows()), std::vector<double>(static_cast<size_t>(m.cols())));
  for (int i = 0; i < m.rows(); ++i)
    for (int j = 0; j < m.cols(); ++j) r[static_cast<size_t>(i)][static_cast<size_t>(j)] = m(i, j);
  return r;
}
inline MatrixXd Dense(const TRowMatrix& r) {
  const int n = static_cast<int>(r.size());
  MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = r[static_cast<size_t>(i)][static_cast<size_t>(j)];
  return m;
}
// the lower triangle with its diagonal
inline MatrixXd Lower(const TRowMatrix& r) { return Dense(r).triangularView<Eigen::Lower>(); }
inline std::vector<double> Std(const VectorXd& v) { return {v.data(), v.data() + v.size()}; }
inline VectorXd Eig(const std::vector<double>& v) {
  return Eigen::Map<const VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// LAPACK's Cholesky factor (lower), empty when LAPACK refuses the matrix
inline MatrixXd LapackCholesky(MatrixXd a) {
  const int n = static_cast<int>(a.rows());
  int info = 0;
  dpotrf_("L", &n, a.data(), &n, &info);
  if (info != 0) return {};
  return a.triangularView<Eigen::Lower>();
}
// LAPACK's solution of a x = b (or a^T x = b) by its pivoting LU
inline VectorXd LapackSolve(MatrixXd a, VectorXd b, bool transposed = false) {
  const int n = static_cast<int>(a.rows()), one = 1;
  std::vector<int> ipiv(static_cast<size_t>(n));
  int info = 0;
  dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
  if (info != 0) return {};
  dgetrs_(transposed ? "T" : "N", &n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info);
  return b;
}

// a symmetric positive definite matrix whose rows start at the given columns (1-based)
inline MatrixXd ProfileSpd(const std::vector<int>& rowStart, std::mt19937& rng) {
  const int n = static_cast<int>(rowStart.size());
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  MatrixXd a = MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) {
    for (int j = rowStart[static_cast<size_t>(i)] - 1; j < i; ++j) a(i, j) = a(j, i) = u(rng);
  }
  for (int i = 0; i < n; ++i) a(i, i) = a.row(i).cwiseAbs().sum() + 0.5 + std::abs(u(rng));
  return a;
}

}  // namespace qw::testing_linear
