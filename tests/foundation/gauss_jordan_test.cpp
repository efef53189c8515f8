#include "foundation/gauss_jordan.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <random>
#include <vector>

using namespace qw;

namespace {

// a matrix as row pointers over rows of its own
struct Rows {
  std::vector<std::vector<double>> data;
  std::vector<double*> ptr;
  explicit Rows(const Eigen::MatrixXd& m) : data(m.rows()), ptr(m.rows()) {
    for (int i = 0; i < m.rows(); ++i) {
      data[i].resize(m.cols());
      for (int j = 0; j < m.cols(); ++j) data[i][j] = m(i, j);
      ptr[i] = data[i].data();
    }
  }
  double** p() { return ptr.data(); }
  // the matrix in the current row order
  Eigen::MatrixXd Now(int cols) const {
    Eigen::MatrixXd m(ptr.size(), cols);
    for (size_t i = 0; i < ptr.size(); ++i)
      for (int j = 0; j < cols; ++j) m(i, j) = ptr[i][j];
    return m;
  }
};

std::vector<double> Vec(const Eigen::VectorXd& v) { return {v.data(), v.data() + v.size()}; }
Eigen::VectorXd Eig(const std::vector<double>& v) {
  return Eigen::Map<const Eigen::VectorXd>(v.data(), v.size());
}

struct Random {
  std::mt19937_64 gen{424242};
  Eigen::MatrixXd Matrix(int r, int c) {
    std::uniform_real_distribution<double> u(-1, 1);
    Eigen::MatrixXd m(r, c);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j) m(i, j) = u(gen);
    return m;
  }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
};

int RankOf(const Eigen::MatrixXd& m) {
  Eigen::FullPivLU<Eigen::MatrixXd> lu(m);
  lu.setThreshold(1e-10);
  return int(lu.rank());
}

}  // namespace

TEST(GaussCalc, SwapsRowsAndSolves) {
  Rows A(Eigen::Matrix2d{{0, 1}, {1, 0}});
  Rows B(Eigen::Vector2d{1, 2});
  int32_t status = -1;
  GaussCalc(A.p(), B.p(), 2, 1, &status, 1e-12);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(B.ptr[0][0], 2);
  EXPECT_EQ(B.ptr[1][0], 1);
  EXPECT_TRUE(A.Now(2).isIdentity(0));
  EXPECT_EQ(A.ptr[0], A.data[1].data());  // the row pointers were exchanged
}

TEST(GaussCalc, SingularAndEmptySystems) {
  int32_t status = -1;
  Rows A(Eigen::Matrix3d{{1, 0, 2}, {3, 0, 1}, {0, 0, 5}});  // zero column
  Rows B(Eigen::Matrix<double, 3, 2>::Ones().eval());
  GaussCalc(A.p(), B.p(), 3, 2, &status, 1e-12);
  EXPECT_EQ(status, 0);
  // a pivot equal to Eps fails, one above it passes
  Rows C(Eigen::Matrix2d{{1e-3, 0}, {0, 1}}), D(Eigen::Vector2d{1, 1});
  GaussCalc(C.p(), D.p(), 2, 1, &status, 1e-3);
  EXPECT_EQ(status, 0);
  Rows C2(Eigen::Matrix2d{{1e-3, 0}, {0, 1}}), D2(Eigen::Vector2d{1, 1});
  GaussCalc(C2.p(), D2.p(), 2, 1, &status, 9e-4);
  EXPECT_EQ(status, 1);
  EXPECT_DOUBLE_EQ(D2.ptr[0][0], 1000);
  status = -1;
  GaussCalc(nullptr, nullptr, 0, 3, &status, 1e-12);
  EXPECT_EQ(status, 1);
}

TEST(GaussCalc, AgainstEigenFullPivLU) {
  Random rnd;
  for (int n = 0; n < 40; ++n) {
    const int N = rnd.Int(1, 9), M = rnd.Int(1, 3);
    Eigen::MatrixXd a = rnd.Matrix(N, N), b = rnd.Matrix(N, M);
    Eigen::MatrixXd x = a.fullPivLu().solve(b);
    Rows A(a), B(b);
    int32_t status = -1;
    GaussCalc(A.p(), B.p(), N, M, &status, 1e-12);
    ASSERT_EQ(status, 1);
    EXPECT_TRUE(B.Now(M).isApprox(x, 1e-9)) << N;
    EXPECT_TRUE(A.Now(N).isIdentity(1e-12));
  }
  // ties keep the first row: no exchange
  Rows A(Eigen::Matrix2d{{1, 2}, {-1, 3}}), B(Eigen::Vector2d{3, 2});
  int32_t status;
  GaussCalc(A.p(), B.p(), 2, 1, &status, 1e-12);
  EXPECT_EQ(A.ptr[0], A.data[0].data());
  EXPECT_NEAR(B.ptr[0][0], 1, 1e-15);
  EXPECT_NEAR(B.ptr[1][0], 1, 1e-15);
}

TEST(GaussSingleCalc, DependentEquations) {
  // x1 + x2 = 2 twice: the second column is skipped
  Rows A(Eigen::Matrix2d{{1, 1}, {1, 1}});
  std::vector<double> b{2, 2};
  int32_t status = -1;
  GaussSingleCalc(A.p(), b.data(), 2, &status, 1e-10);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 0);
  // an inconsistent right side fails, whatever the sign of the residual
  for (double second : {3.0, 1.0, 2.0 + 1e-9, 2.0 - 1e-9}) {
    Rows A2(Eigen::Matrix2d{{1, 1}, {1, 1}});
    std::vector<double> b2{2, second};
    GaussSingleCalc(A2.p(), b2.data(), 2, &status, 1e-10);
    EXPECT_EQ(status, 0) << second;
  }
  // within Eps the equations count as the same
  Rows A3(Eigen::Matrix2d{{1, 1}, {1, 1}});
  std::vector<double> b3{2, 2 - 1e-12};
  GaussSingleCalc(A3.p(), b3.data(), 2, &status, 1e-10);
  EXPECT_EQ(status, 1);
  status = -1;
  GaussSingleCalc(nullptr, nullptr, 0, &status, 1e-10);
  EXPECT_EQ(status, 1);
}

TEST(GaussSingleCalc, InconsistencyRevealedByALaterColumn) {
  // x1 + x2 = 1, x3 = 0, x3 = 1: the skipped second equation is only broken
  // once the third column has been eliminated
  Rows A(Eigen::Matrix3d{{1, 1, 0}, {0, 0, 1}, {0, 0, 1}});
  std::vector<double> b{1, 0, 1};
  int32_t status = -1;
  GaussSingleCalc(A.p(), b.data(), 3, &status, 1e-10);
  EXPECT_EQ(status, 0);
  // the same with x3 = 0 twice is consistent
  Rows A2(Eigen::Matrix3d{{1, 1, 0}, {0, 0, 1}, {0, 0, 1}});
  std::vector<double> b2{1, 0, 0};
  GaussSingleCalc(A2.p(), b2.data(), 3, &status, 1e-10);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(b2[0], 1);
  EXPECT_EQ(b2[2], 0);
}

TEST(GaussSingleCalc, AgainstEigen) {
  Random rnd;
  for (int n = 0; n < 40; ++n) {
    const int N = rnd.Int(1, 9);
    Eigen::MatrixXd a = rnd.Matrix(N, N);
    Eigen::VectorXd b = rnd.Matrix(N, 1);
    Rows A(a);
    std::vector<double> x = Vec(b);
    int32_t status = -1;
    GaussSingleCalc(A.p(), x.data(), N, &status, 1e-12);
    ASSERT_EQ(status, 1);
    EXPECT_TRUE(Eig(x).isApprox(a.fullPivLu().solve(b), 1e-9));
  }
  // rank-deficient: the last rows are combinations of the first ones
  for (int n = 0; n < 60; ++n) {
    const int N = rnd.Int(2, 8), r = rnd.Int(1, N - 1);
    Eigen::MatrixXd top = rnd.Matrix(r, N), mix = rnd.Matrix(N - r, r);
    Eigen::MatrixXd a(N, N);
    a << top, mix * top;
    ASSERT_EQ(RankOf(a), r);
    // consistent: solved with the dependent equations skipped
    Eigen::VectorXd b = a * rnd.Matrix(N, 1);
    Rows A(a);
    std::vector<double> x = Vec(b);
    int32_t status = -1;
    GaussSingleCalc(A.p(), x.data(), N, &status, 1e-10);
    EXPECT_EQ(status, 1) << N << " " << r;
    EXPECT_LT((a * Eig(x) - b).norm(), 1e-8) << N << " " << r;
    // a right side off the column space: always a failure
    Eigen::VectorXd c = rnd.Matrix(N, 1);
    Eigen::VectorXd lsq = a.completeOrthogonalDecomposition().solve(c);
    ASSERT_GT((a * lsq - c).norm(), 1e-6);
    Rows A2(a);
    std::vector<double> y = Vec(c);
    GaussSingleCalc(A2.p(), y.data(), N, &status, 1e-10);
    EXPECT_EQ(status, 0) << N << " " << r;
  }
  // any rank-deficient matrix: success means a solution
  for (int n = 0; n < 100; ++n) {
    const int N = rnd.Int(2, 7), r = rnd.Int(1, N - 1);
    Eigen::MatrixXd a = rnd.Matrix(N, r) * rnd.Matrix(r, N);
    Eigen::VectorXd b = n % 2 ? Eigen::VectorXd(a * rnd.Matrix(N, 1)) : Eigen::VectorXd(rnd.Matrix(N, 1));
    Rows A(a);
    std::vector<double> x = Vec(b);
    int32_t status = -1;
    GaussSingleCalc(A.p(), x.data(), N, &status, 1e-10);
    if (status == 1) {
      EXPECT_LT((a * Eig(x) - b).norm(), 1e-7) << N << " " << r;
    }
    if (n % 2 == 0) {
      EXPECT_EQ(status, 0);
    }
  }
}

TEST(GaussSingleCalcEx, ReplacedPivotWhenNotStrict) {
  for (double second : {3.0, 1.0}) {
    Rows A(Eigen::Matrix2d{{1, 1}, {1, 1}});
    std::vector<double> b{2, second};
    int32_t status = -1;
    GaussSingleCalcEx(A.p(), b.data(), 2, status, 1e-10, false);
    EXPECT_EQ(status, 1);
    // pivot 100 (second - 2): x2 = 1/100, x1 = 2 - x2
    EXPECT_DOUBLE_EQ(b[1], 0.01);
    EXPECT_DOUBLE_EQ(b[0], 1.99);
    Rows A2(Eigen::Matrix2d{{1, 1}, {1, 1}});
    std::vector<double> b2{2, second};
    GaussSingleCalcEx(A2.p(), b2.data(), 2, status, 1e-10, true);
    EXPECT_EQ(status, 0);
  }
}

TEST(GaussConstraintElimination, DependentRowsAndPivots) {
  // two equal rows over three free columns
  Rows A(Eigen::Matrix<double, 2, 3>{{1, 2, 3}, {1, 2, 3}});
  std::vector<double> b{1, 1};
  bool fixed[3] = {false, false, false};
  int32_t pivotOf[3] = {9, 9, 9}, dependent = -1;
  GaussConstraintElimination(A.p(), b.data(), fixed, nullptr, pivotOf, 2, 3, dependent);
  EXPECT_EQ(dependent, 1);
  EXPECT_EQ(pivotOf[0], 0);
  EXPECT_EQ(pivotOf[1], 0);
  EXPECT_EQ(pivotOf[2], 1);  // the largest entry of the first row
  EXPECT_TRUE(A.Now(3).row(1).isZero(1e-15));

  // a fixed column never pivots; weights steer the choice
  Rows F(Eigen::RowVector3d{5, 1, 0.5});
  std::vector<double> fb{1};
  bool fixFirst[3] = {true, false, false};
  GaussConstraintElimination(F.p(), fb.data(), fixFirst, nullptr, pivotOf, 1, 3, dependent);
  EXPECT_EQ(pivotOf[0], 0);
  EXPECT_EQ(pivotOf[1], 1);
  double weights[3] = {1, 0.1, 1};
  Rows W(Eigen::RowVector3d{5, 1, 0.5});
  GaussConstraintElimination(W.p(), fb.data(), fixFirst, weights, pivotOf, 1, 3, dependent);
  EXPECT_EQ(pivotOf[1], 0);
  EXPECT_EQ(pivotOf[2], 1);

  // a dependent row goes to the end with its right side
  Rows D(Eigen::Matrix3d{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  std::vector<double> db{7, 1, 2};
  GaussConstraintElimination(D.p(), db.data(), fixed, nullptr, pivotOf, 3, 3, dependent);
  EXPECT_EQ(dependent, 1);
  EXPECT_EQ(D.ptr[2], D.data[0].data());
  EXPECT_EQ(D.ptr[0], D.data[1].data());
  EXPECT_EQ(db, (std::vector<double>{1, 2, 7}));
  EXPECT_EQ(pivotOf[0], 1);
  EXPECT_EQ(pivotOf[1], 2);
  EXPECT_EQ(pivotOf[2], 0);
  // no rows: nothing to do
  GaussConstraintElimination(nullptr, nullptr, fixed, nullptr, pivotOf, 0, 3, dependent);
  EXPECT_EQ(dependent, 0);
  EXPECT_EQ(pivotOf[0], 0);
}

TEST(GaussConstraintElimination, RankAgainstEigen) {
  Random rnd;
  for (int n = 0; n < 80; ++n) {
    const int Mr = rnd.Int(1, 7), Nc = rnd.Int(Mr, 9), r = rnd.Int(1, Mr);
    Eigen::MatrixXd a = rnd.Matrix(Mr, r) * rnd.Matrix(r, Nc);
    // shuffle the rows so that dependent rows come anywhere
    std::vector<bool> fixedFlags(Nc);
    bool fixed[9] = {};
    std::vector<int> freeCols;
    for (int j = 0; j < Nc; ++j) {
      fixed[j] = n % 3 == 0 && j == 0;
      if (!fixed[j]) freeCols.push_back(j);
    }
    Eigen::MatrixXd freePart(Mr, freeCols.size());
    for (size_t c = 0; c < freeCols.size(); ++c) freePart.col(c) = a.col(freeCols[c]);
    const int rank = RankOf(freePart);
    // a consistent right side
    Eigen::VectorXd x0 = Eigen::VectorXd::Zero(Nc);
    for (int j : freeCols) x0(j) = rnd.Matrix(1, 1)(0);
    Eigen::VectorXd b = a * x0;
    double weights[9];
    for (int j = 0; j < Nc; ++j) weights[j] = 0.5 + j % 3;
    Rows A(a);
    std::vector<double> rhs = Vec(b);
    int32_t pivotOf[9], dependent = -1;
    GaussConstraintElimination(A.p(), rhs.data(), fixed, n % 2 ? weights : nullptr, pivotOf, Mr,
                               Nc, dependent);
    EXPECT_EQ(dependent, Mr - rank) << Mr << "x" << Nc << " rank " << rank;
    int pivots = 0;
    for (int j = 0; j < Nc; ++j)
      if (pivotOf[j] != 0) {
        ++pivots;
        EXPECT_FALSE(fixed[j]);
        // reduced form: a unit pivot, zero in the other rows that are not dependent
        Eigen::MatrixXd now = A.Now(Nc);
        for (int i = 0; i < Mr - dependent; ++i)
          EXPECT_NEAR(now(i, j), i == pivotOf[j] - 1 ? 1.0 : 0.0, 1e-12);
      }
    EXPECT_EQ(pivots, rank);
    // the reduced rows still describe the system: pivot unknowns from the
    // right sides, the other unknowns 0
    Eigen::VectorXd x = Eigen::VectorXd::Zero(Nc);
    for (int j = 0; j < Nc; ++j)
      if (pivotOf[j] != 0) x(j) = rhs[pivotOf[j] - 1];
    EXPECT_LT((a * x - b).norm(), 1e-8);
  }
}

TEST(GaussConstraintEliminationEx, CompletePivoting) {
  bool fixed[2] = {false, false};
  int32_t pivotOf[2];
  // the largest entry first
  Rows A(Eigen::Matrix2d{{1, 3}, {2, 1}});
  std::vector<double> b{4, 3};
  bool used[2] = {false, false};
  GaussConstraintEliminationEx(A.p(), b.data(), fixed, nullptr, used, pivotOf, 2, 2);
  EXPECT_EQ(pivotOf[1], 1);
  EXPECT_EQ(pivotOf[0], 2);
  EXPECT_TRUE(used[0] && used[1]);
  EXPECT_NEAR(b[1], 1, 1e-15);  // x1
  EXPECT_NEAR(b[0], 1, 1e-15);  // x2
  // ties: the first found, rows fastest within a column
  Rows T(Eigen::Matrix2d{{0, 2}, {2, 0}});
  std::vector<double> tb{1, 1};
  bool tused[2] = {false, false};
  GaussConstraintEliminationEx(T.p(), tb.data(), fixed, nullptr, tused, pivotOf, 2, 2);
  EXPECT_EQ(pivotOf[0], 2);
  EXPECT_EQ(pivotOf[1], 1);
  // entries up to 1e-4 do not pivot: the elimination stops
  Rows S(Eigen::Matrix2d{{1e-4, 0}, {0, 1}});
  std::vector<double> sb{1, 1};
  bool sused[2] = {false, false};
  GaussConstraintEliminationEx(S.p(), sb.data(), fixed, nullptr, sused, pivotOf, 2, 2);
  EXPECT_EQ(pivotOf[0], 0);
  EXPECT_EQ(pivotOf[1], 2);
  EXPECT_FALSE(sused[0]);
  // a row flagged by the caller takes no part, but is reduced
  Rows U(Eigen::Matrix2d{{9, 9}, {1, 2}});
  std::vector<double> ub{1, 1};
  bool uused[2] = {true, false};
  GaussConstraintEliminationEx(U.p(), ub.data(), fixed, nullptr, uused, pivotOf, 2, 2);
  EXPECT_EQ(pivotOf[0], 0);
  EXPECT_EQ(pivotOf[1], 2);
  EXPECT_DOUBLE_EQ(U.ptr[0][1], 0);
  EXPECT_DOUBLE_EQ(U.ptr[0][0], 4.5);
}

TEST(GaussConstraintEliminationEx, RankAgainstEigen) {
  Random rnd;
  for (int n = 0; n < 80; ++n) {
    const int Mr = rnd.Int(1, 7), Nc = rnd.Int(1, 9), r = rnd.Int(1, std::min(Mr, Nc));
    Eigen::MatrixXd a = rnd.Matrix(Mr, r) * rnd.Matrix(r, Nc);
    const int rank = RankOf(a);
    Eigen::VectorXd b = a * rnd.Matrix(Nc, 1);
    Rows A(a);
    std::vector<double> rhs = Vec(b);
    bool fixed[9] = {}, used[7] = {};
    int32_t pivotOf[9];
    double weights[9];
    for (int j = 0; j < Nc; ++j) weights[j] = 1 + 0.25 * j;
    GaussConstraintEliminationEx(A.p(), rhs.data(), fixed, n % 2 ? weights : nullptr, used,
                                 pivotOf, Mr, Nc);
    int pivots = 0, usedRows = 0;
    Eigen::VectorXd x = Eigen::VectorXd::Zero(Nc);
    for (int j = 0; j < Nc; ++j)
      if (pivotOf[j] != 0) {
        ++pivots;
        EXPECT_TRUE(used[pivotOf[j] - 1]);
        x(j) = rhs[pivotOf[j] - 1];
      }
    for (int i = 0; i < Mr; ++i) usedRows += used[i];
    EXPECT_EQ(pivots, rank) << Mr << "x" << Nc;
    EXPECT_EQ(usedRows, rank);
    EXPECT_LT((a * x - b).norm(), 1e-8);
  }
}
