// Dense kernels against LAPACK and Eigen: LU solves with the matrix and its
// transpose, Cholesky factors, the triangular substitutions, the profile
// solve with one right-hand side; the failure statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "linear/dense_kernels.h"
#include "linear/step_values.h"
#include "tests/linear/lapack_oracle.h"

namespace qw::testing_linear {
namespace {

MatrixXd RandomRegular(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = u(rng);
  m += MatrixXd::Identity(n, n) * (n + 1.0);  // pivots away from 0 without pivoting
  return m;
}
VectorXd RandomVector(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  VectorXd v(n);
  for (int i = 0; i < n; ++i) v(i) = u(rng);
  return v;
}

TEST(DenseKernels, LuSolvesWithTheMatrixAndItsTranspose) {
  std::mt19937 rng(11);
  for (int n : {1, 3, 6}) {
    const MatrixXd m = RandomRegular(n, rng);
    const VectorXd b = RandomVector(n, rng);
    TRowMatrix a = Rows(m);
    int32_t status = -1;
    DecomposeLU(a, n, status);
    ASSERT_EQ(0, status);
    std::vector<double> x = Std(b), xt = Std(b);
    SolveLU(a, x.data(), n);
    SolveLUTransposed(a, xt.data(), n);
    EXPECT_LT((Eig(x) - LapackSolve(m, b)).norm(), 1e-12) << n;
    EXPECT_LT((Eig(xt) - LapackSolve(m, b, true)).norm(), 1e-12) << n;
    // the combined solver gives the same
    TRowMatrix c = Rows(m);
    std::vector<double> y = Std(b);
    DecomposeAndSolveLU(c, y.data(), n, status);
    EXPECT_EQ(0, status);
    EXPECT_LT((Eig(y) - Eig(x)).norm(), 1e-14);
    // the substitutions one by one are the triangular solves of the factor
    const MatrixXd f = Dense(a);
    MatrixXd L = f.triangularView<Eigen::StrictlyLower>();
    L += MatrixXd::Identity(n, n);
    const MatrixXd U = f.triangularView<Eigen::Upper>();
    struct Sub {
      void (*kernel)(const TRowMatrix&, double*, int32_t);
      MatrixXd t;
    };
    for (const Sub& s : {Sub{SolveUnitLower, L}, Sub{SolveUpper, U}, Sub{SolveUnitLowerTransposed, L.transpose()},
                         Sub{SolveUpperTransposed, U.transpose()}}) {
      std::vector<double> z = Std(b);
      s.kernel(a, z.data(), n);
      EXPECT_LT((s.t * Eig(z) - b).norm(), 1e-12);
    }
  }
}

TEST(DenseKernels, CholeskyEqualsLapackAndSolves) {
  std::mt19937 rng(12);
  for (int n : {1, 4, 7}) {
    const MatrixXd r = RandomRegular(n, rng);
    const MatrixXd m = r * r.transpose();
    const VectorXd b = RandomVector(n, rng);
    TRowMatrix a = Rows(m);
    int32_t status = -1;
    CholeskyDecomposeSemiDefinite(a, n, status);
    ASSERT_EQ(0, status);
    EXPECT_LT((Lower(a) - LapackCholesky(m)).norm(), 1e-10 * m.norm());
    std::vector<double> y = Std(b);
    SolveLower(a, y.data(), n);
    EXPECT_LT((Lower(a) * Eig(y) - b).norm(), 1e-12);
    SolveLowerTransposed(a, y.data(), n);
    EXPECT_LT((Eig(y) - LapackSolve(m, b)).norm(), 1e-10);
    TRowMatrix c = Rows(m);
    std::vector<double> x = Std(b);
    CholeskySolveSemiDefinite(c, x.data(), n, status);
    EXPECT_EQ(0, status);
    EXPECT_LT((Eig(x) - LapackSolve(m, b)).norm(), 1e-10);
  }
}

// the block kernels on rows one after the other (6x6 and others) give the
// rows' matrices' factor to the last bit, and solve as LAPACK does; a block
// that is not positive is told
TEST(DenseKernels, CholeskyOnConsecutiveRows) {
  std::mt19937 rng(21);
  for (int n : {1, 3, 6}) {
    SCOPED_TRACE(n);
    const MatrixXd r = RandomRegular(n, rng);
    const MatrixXd m = r * r.transpose();
    const VectorXd b = RandomVector(n, rng);
    TRowMatrix rows = Rows(m);
    std::vector<double> flat;
    for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
    int32_t status = -1, flatStatus = -1;
    CholeskyDecomposeSemiDefinite(rows, n, status);
    CholeskyDecomposeSemiDefinite(flat.data(), n, flatStatus);
    ASSERT_EQ(0, flatStatus);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) EXPECT_EQ(rows[static_cast<size_t>(i)][static_cast<size_t>(j)], flat[static_cast<size_t>(n * i + j)]);
    std::vector<double> x = Std(b);
    CholeskySolveFactored(flat.data(), x.data(), n);
    EXPECT_LT((Eig(x) - LapackSolve(m, b)).norm(), 1e-10);
  }
  // a block with a negative direction
  std::vector<double> indefinite = {1, 2, 2, 1};
  int32_t status = 0;
  CholeskyDecomposeSemiDefinite(indefinite.data(), 2, status);
  EXPECT_EQ(1, status);
}

// the profile Cholesky on rows one after the other solves as LAPACK does,
// and stops at a pivot that is not positive
TEST(DenseKernels, ProfileOnConsecutiveRows) {
  std::mt19937 rng(5);
  const std::vector<int> rowStart = {1, 1, 2, 1, 4, 4, 3, 7};
  const MatrixXd m = ProfileSpd(rowStart, rng);
  const size_t n = rowStart.size();
  std::vector<size_t> start(n), rowAt(n + 1, 0);
  for (size_t i = 0; i < n; ++i) start[i] = static_cast<size_t>(rowStart[i] - 1), rowAt[i + 1] = rowAt[i] + i - start[i] + 1;
  std::vector<double> a(rowAt[n]);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = start[i]; j <= i; ++j) a[rowAt[i] + j - start[i]] = m(static_cast<int>(i), static_cast<int>(j));
  std::vector<double> kept = a;
  ASSERT_TRUE(CholeskyDecomposeRowProfile(a.data(), start.data(), rowAt.data(), n));
  const VectorXd b = RandomVector(static_cast<int>(n), rng);
  std::vector<double> x = Std(b);
  CholeskySolveRowProfile(a.data(), start.data(), rowAt.data(), x.data(), n);
  EXPECT_LT((Eig(x) - LapackSolve(m, b)).norm(), 1e-12);
  // the last diagonal made too small
  kept[rowAt[n] - 1] = -1.0;
  EXPECT_FALSE(CholeskyDecomposeRowProfile(kept.data(), start.data(), rowAt.data(), n));
}

TEST(DenseKernels, ProfileSolveWithOneRightHandSide) {
  std::mt19937 rng(13);
  const std::vector<int> s = {1, 1, 2, 1, 4, 3};
  const MatrixXd m = ProfileSpd(s, rng);
  const VectorXd b = RandomVector(6, rng);
  TRowMatrix a = Rows(m);
  std::vector<int32_t> start(s.begin(), s.end()), end(s.size());
  ProfileColumnEnds(6, start.data(), end.data());
  std::vector<double> x = Std(b);
  int32_t status = -1;
  CholeskySolveProfileSingle(a, x.data(), 6, status, start.data(), end.data(), false);
  ASSERT_EQ(0, status);
  EXPECT_LT((Eig(x) - LapackSolve(m, b)).norm(), 1e-12);
  // with the kept factor
  std::vector<double> y = Std(b);
  CholeskySolveProfileSingle(a, y.data(), 6, status, start.data(), end.data(), true);
  EXPECT_LT((Eig(y) - Eig(x)).norm(), 1e-14);
}

TEST(DenseKernels, FailuresLeaveTheRightHandSide) {
  // a zero row and column: status 1, b as it was
  MatrixXd m(3, 3);
  m << 4, 0, 1, 0, 0, 0, 1, 0, 3;
  TRowMatrix a = Rows(m);
  std::vector<double> b = {1, 2, 3};
  int32_t status = 0;
  CholeskySolveSemiDefinite(a, b.data(), 3, status);
  EXPECT_EQ(1, status);
  EXPECT_EQ((std::vector<double>{1, 2, 3}), b);
  EXPECT_EQ(0.0, a[1][1]);
  EXPECT_NEAR(std::sqrt(3.0 - 0.25), a[2][2], 1e-15);  // the rest factorised without the coordinate
  // a leading 0 stops LU at once, although the matrix is regular
  MatrixXd p(2, 2);
  p << 0, 1, 1, 0;
  TRowMatrix lu = Rows(p);
  std::vector<double> c = {5, 6};
  DecomposeAndSolveLU(lu, c.data(), 2, status);
  EXPECT_EQ(1, status);
  EXPECT_EQ((std::vector<double>{5, 6}), c);
  EXPECT_EQ(1.0, lu[1][0]);  // nothing factorised
  // pivots that are not numbers
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    TRowMatrix q = {{2.0, 1.0}, {bad, 3.0}};
    std::vector<double> d = {1, 1};
    DecomposeAndSolveLU(q, d.data(), 2, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ((std::vector<double>{1, 1}), d);
    TRowMatrix r = {{2.0, 0.0}, {bad, 3.0}};
    CholeskySolveSemiDefinite(r, d.data(), 2, status);
    EXPECT_EQ(1, status);
    EXPECT_EQ((std::vector<double>{1, 1}), d);
  }
}

TEST(DenseKernels, EmptySystems) {
  TRowMatrix a;
  double v = 2.0;
  int32_t status = 7;
  DecomposeLU(a, 0, status);
  EXPECT_EQ(0, status);
  status = 7;
  DecomposeAndSolveLU(a, &v, 0, status);
  EXPECT_EQ(0, status);
  status = 7;
  CholeskySolveSemiDefinite(a, &v, 0, status);
  EXPECT_EQ(0, status);
  status = 7;
  CholeskySolveProfileSingle(a, &v, 0, status, nullptr, nullptr, false);
  EXPECT_EQ(0, status);
  for (auto k : {SolveLower, SolveLowerTransposed, SolveUnitLower, SolveUpper, SolveUnitLowerTransposed,
                 SolveUpperTransposed, SolveLU, SolveLUTransposed})
    k(a, &v, 0);
  EXPECT_EQ(2.0, v);
}

}  // namespace
}  // namespace qw::testing_linear
