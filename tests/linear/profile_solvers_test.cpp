// Profile factorisations and step solvers against LAPACK: Cholesky factors
// against dpotrf, solutions against dgetrf/dgetrs, on random profile matrices;
// the failure statuses on singular and non-finite systems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "linear/profile_solvers.h"
#include "linear/step_values.h"
#include "simulation/run/run_data.h"
#include "tests/linear/lapack_oracle.h"

namespace qw::testing_linear {
namespace {

class ProfileSolvers : public ::testing::Test {
 protected:
  void SetUp() override { OwnRunData().Step = TStepValues{}; }
  void TearDown() override { OwnRunData().Step = TStepValues{}; }
};

// row starts of a few profile shapes: dense, tridiagonal, block-coupled, skyline with gaps
std::vector<std::vector<int>> Shapes() {
  return {{1, 1, 1, 1, 1},
          {1, 1, 2, 3, 4, 5, 6},
          {1, 1, 1, 4, 4, 4, 2, 7},
          {1, 2, 1, 4, 2, 6, 6, 3, 9}};
}

TEST_F(ProfileSolvers, RowStartsAndColumnEndsFromThePattern) {
  std::mt19937 rng(1);
  for (const auto& s : Shapes()) {
    const int n = static_cast<int>(s.size());
    TRowMatrix a = Rows(ProfileSpd(s, rng));
    std::vector<int32_t> start(s.size()), end(s.size()), endFromStarts(s.size()), colStart(s.size());
    RowProfileStarts(a, n, start.data());
    EXPECT_EQ(std::vector<int32_t>(s.begin(), s.end()), start);
    // the column end of a symmetric pattern: the last row that reaches the column
    ColumnProfileEnds(a, n, end.data());
    ProfileColumnEnds(n, start.data(), endFromStarts.data());
    EXPECT_EQ(end, endFromStarts);
    for (int j = 1; j <= n; ++j) {
      int last = j;
      for (int i = j; i <= n; ++i)
        if (s[static_cast<size_t>(i - 1)] <= j) last = i;
      EXPECT_EQ(last, end[static_cast<size_t>(j - 1)]) << j;
    }
    // the column start: the row start of that last row
    ProfileColumnStarts(n, start.data(), colStart.data());
    for (int j = 1; j <= n; ++j)
      EXPECT_EQ(s[static_cast<size_t>(end[static_cast<size_t>(j - 1)] - 1)], colStart[static_cast<size_t>(j - 1)]);
  }
}

// the starts found over earlier ones: those of the pattern, and a change reported exactly when
// one moved (a leading entry turned 0 or no longer 0; a NaN is no zero)
TEST_F(ProfileSolvers, UpdatedRowStartsReportAMovedStart) {
  std::mt19937 rng(7);
  for (const auto& s : Shapes()) {
    const int n = static_cast<int>(s.size());
    TRowMatrix a = Rows(ProfileSpd(s, rng));
    std::vector<int32_t> expected(s.size()), start(s.size(), 0);
    RowProfileStarts(a, n, expected.data());
    EXPECT_TRUE(UpdateRowProfileStarts(a, n, start.data()));
    EXPECT_EQ(expected, start);
    EXPECT_FALSE(UpdateRowProfileStarts(a, n, start.data()));
    EXPECT_EQ(expected, start);
    const int last = n - 1;  // the last row, 0-based
    const int first = expected[static_cast<size_t>(last)] - 1;
    if (first >= last) continue;
    struct Case {
      double value;
      bool moves;
    };
    for (const Case c : {Case{0.0, true}, Case{-0.0, true}, Case{std::numeric_limits<double>::quiet_NaN(), false},
                         Case{1e-300, false}}) {
      TRowMatrix b = a;
      b[static_cast<size_t>(last)][static_cast<size_t>(first)] = c.value;
      std::vector<int32_t> was = start, reference(s.size());
      RowProfileStarts(b, n, reference.data());
      EXPECT_EQ(c.moves, UpdateRowProfileStarts(b, n, was.data())) << c.value;
      EXPECT_EQ(reference, was) << c.value;
    }
  }
  // a row of zeros starts at its diagonal; no row at all changes nothing
  TRowMatrix z(3, std::vector<double>(3, 0.0));
  std::vector<int32_t> start{1, 1, 1};
  EXPECT_TRUE(UpdateRowProfileStarts(z, 3, start.data()));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), start);
  EXPECT_FALSE(UpdateRowProfileStarts(z, 0, start.data()));
}

TEST_F(ProfileSolvers, CholeskyFactorsEqualLapack) {
  std::mt19937 rng(2);
  for (const auto& s : Shapes()) {
    const int n = static_cast<int>(s.size());
    const MatrixXd m = ProfileSpd(s, rng);
    const MatrixXd oracle = LapackCholesky(m);
    ASSERT_GT(oracle.size(), 0);
    // the zero-skipping dense factor
    TRowMatrix a = Rows(m);
    int32_t status = -1;
    CholeskyDecompose(a, n, status);
    EXPECT_EQ(0, status);
    EXPECT_LT((Lower(a) - oracle).norm(), 1e-12);
    // the profile factor: products inside the band only, the same factor
    TRowMatrix p = Rows(m);
    std::vector<int32_t> start(s.begin(), s.end()), end(s.size());
    ProfileColumnEnds(n, start.data(), end.data());
    CholeskyDecomposeProfile(p, n, status, start.data(), end.data());
    EXPECT_EQ(0, status);
    EXPECT_LT((Lower(p) - oracle).norm(), 1e-12);
    // entries outside the profile stay untouched
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j < s[static_cast<size_t>(i - 1)]; ++j) EXPECT_EQ(0.0, p[i - 1][j - 1]);
  }
}

// the profile factor takes every entry's terms in the order of the columns:
// it equals the row-by-row textbook factor bit for bit, whatever the profile
// and the parity of the rows, and leaves the upper triangle alone
TEST_F(ProfileSolvers, ProfileFactorEqualsTheTextbookFactorExactly) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 1; n <= 21; ++n)
    for (int shape = 0; shape < 4; ++shape) {
      SCOPED_TRACE(::testing::Message() << n << " rows, shape " << shape);
      std::vector<int32_t> start(static_cast<size_t>(n)), end(static_cast<size_t>(n));
      for (int i = 1; i <= n; ++i)
        start[static_cast<size_t>(i - 1)] = shape == 0 ? 1 : std::max(1, i - static_cast<int>(rng() % (2 + shape * 2)));
      TRowMatrix a(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 7.0));
      for (int i = 1; i <= n; ++i) {
        auto& row = a[static_cast<size_t>(i - 1)];
        for (int j = 1; j < i; ++j) row[static_cast<size_t>(j - 1)] = j < start[static_cast<size_t>(i - 1)] ? 0.0 : u(rng);
        row[static_cast<size_t>(i - 1)] = n + u(rng);
      }
      TRowMatrix l = a;
      for (int i = 0; i < n; ++i)
        for (int j = start[static_cast<size_t>(i)] - 1; j <= i; ++j) {
          double s = a[static_cast<size_t>(i)][static_cast<size_t>(j)];
          for (int k = 0; k < j; ++k) s -= l[static_cast<size_t>(i)][static_cast<size_t>(k)] * l[static_cast<size_t>(j)][static_cast<size_t>(k)];
          l[static_cast<size_t>(i)][static_cast<size_t>(j)] =
              j < i ? s / l[static_cast<size_t>(j)][static_cast<size_t>(j)] : std::sqrt(s);
        }
      ProfileColumnEnds(n, start.data(), end.data());
      int32_t status = -1;
      CholeskyDecomposeProfile(a, n, status, start.data(), end.data());
      ASSERT_EQ(0, status);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          ASSERT_EQ(l[static_cast<size_t>(i)][static_cast<size_t>(j)], a[static_cast<size_t>(i)][static_cast<size_t>(j)])
              << i + 1 << "," << j + 1;
    }
}

TEST_F(ProfileSolvers, SymmetricStepSolverSolvesEveryRequestedRightHandSide) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int count = 1; count <= 3; ++count)
    for (const auto& s : Shapes()) {
      SCOPED_TRACE(count);
      const int n = static_cast<int>(s.size());
      const MatrixXd m = ProfileSpd(s, rng);
      TRowMatrix a = Rows(m);
      std::vector<std::vector<double>> b(3, std::vector<double>(s.size()));
      for (auto& v : b)
        for (double& x : v) x = u(rng);
      const auto given = b;
      std::vector<int32_t> start(s.begin(), s.end()), end(s.size(), -7);
      OwnRunData().Step.RightHandSideCount = count;
      int32_t status = -1;
      SolveProfileCholesky(OwnRunData().Step, a, {b[0].data(), b[1].data(), b[2].data()}, n, status, start.data(), end.data(), true,
                           false);
      ASSERT_EQ(0, status);
      for (int r = 0; r < 3; ++r) {
        if (r < count)
          EXPECT_LT((Eig(b[static_cast<size_t>(r)]) - LapackSolve(m, Eig(given[static_cast<size_t>(r)]))).norm(), 1e-10);
        else
          EXPECT_EQ(given[static_cast<size_t>(r)], b[static_cast<size_t>(r)]);
      }
      // a kept factor solves again without being factorised twice
      std::vector<double> again = given[0];
      OwnRunData().Step.RightHandSideCount = 1;
      SolveProfileCholesky(OwnRunData().Step, a, {again.data(), nullptr, nullptr}, n, status, start.data(), end.data(), false, true);
      EXPECT_EQ(0, status);
      EXPECT_LT((Eig(again) - Eig(b[0])).norm(), 1e-12);
      // and so does the plain substitution, deriving the column ends from the factor
      std::vector<double> third = given[0];
      std::vector<int32_t> ends(s.size());
      int32_t untouched = 5;
      CholeskySolveProfile(OwnRunData().Step, a, {third.data(), nullptr, nullptr}, n, untouched, start.data(), ends.data(), true);
      EXPECT_EQ(5, untouched);  // written only on failure
      EXPECT_LT((Eig(third) - Eig(b[0])).norm(), 1e-12);
    }
}

TEST_F(ProfileSolvers, NonSymmetricStepSolverEqualsLapack) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const auto& s : Shapes()) {
    const int n = static_cast<int>(s.size());
    // a non-symmetric matrix on a structurally symmetric profile
    MatrixXd m = ProfileSpd(s, rng);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && m(i, j) != 0.0) m(i, j) += u(rng);
    for (int count = 1; count <= 3; ++count) {
      TRowMatrix a = Rows(m);
      std::vector<std::vector<double>> b(3, std::vector<double>(s.size()));
      for (auto& v : b)
        for (double& x : v) x = u(rng);
      const auto given = b;
      std::vector<int32_t> start(s.size()), upper(s.size()), rowEnd(s.size());
      OwnRunData().Step.RightHandSideCount = count;
      int32_t status = -1;
      SolveProfileLU(OwnRunData().Step, a, {b[0].data(), b[1].data(), b[2].data()}, n, status, start.data(), upper.data(), nullptr, true,
                     true);
      ASSERT_EQ(0, status);
      EXPECT_EQ(std::vector<int32_t>(s.begin(), s.end()), start);
      EXPECT_EQ(std::vector<int32_t>(s.begin(), s.end()), upper);
      for (int r = 0; r < 3; ++r) {
        if (r < count)
          EXPECT_LT((Eig(b[static_cast<size_t>(r)]) - LapackSolve(m, Eig(given[static_cast<size_t>(r)]))).norm(), 1e-10);
        else
          EXPECT_EQ(given[static_cast<size_t>(r)], b[static_cast<size_t>(r)]);
      }
      // the factor: unit L times U gives the matrix back
      const MatrixXd f = Dense(a);
      MatrixXd L = f.triangularView<Eigen::StrictlyLower>();
      L += MatrixXd::Identity(n, n);
      const MatrixXd U = f.triangularView<Eigen::Upper>();
      EXPECT_LT((L * U - m).norm(), 1e-12);
      // the kept factor with the upper row ends of the profile
      ProfileColumnEnds(n, start.data(), rowEnd.data());
      std::vector<double> again = given[0];
      OwnRunData().Step.RightHandSideCount = 1;
      SolveProfileLU(OwnRunData().Step, a, {again.data(), nullptr, nullptr}, n, status, start.data(), upper.data(), rowEnd.data(), false,
                     false);
      EXPECT_EQ(0, status);
      EXPECT_LT((Eig(again) - Eig(b[0])).norm(), 1e-12);
    }
  }
}

TEST_F(ProfileSolvers, EmptySystemsTouchNothing) {
  TRowMatrix a;
  int32_t status = 9;
  double v = 3.0;
  SolveProfileCholesky(OwnRunData().Step, a, {&v, &v, &v}, 0, status, nullptr, nullptr, true, false);
  EXPECT_EQ(0, status);
  status = 9;
  SolveProfileLU(OwnRunData().Step, a, {&v, &v, &v}, 0, status, nullptr, nullptr, nullptr, true, true);
  EXPECT_EQ(0, status);
  status = 9;
  CholeskyDecompose(a, 0, status);
  EXPECT_EQ(0, status);
  status = 9;
  CholeskyDecomposeProfile(a, 0, status, nullptr, nullptr);
  EXPECT_EQ(0, status);
  status = 9;
  DecomposeProfileLU(a, 0, status, nullptr, nullptr);
  EXPECT_EQ(0, status);
  EXPECT_EQ(3.0, v);
}

TEST_F(ProfileSolvers, ZeroRowAndColumnIsDroppedAndTheRestFactorisedWithoutIt) {
  std::mt19937 rng(5);
  const int n = 5, k = 3;
  MatrixXd m = ProfileSpd({1, 1, 1, 1, 1}, rng);
  m.row(k - 1).setZero();
  m.col(k - 1).setZero();
  TRowMatrix a = Rows(m);
  int32_t status = 0;
  CholeskyDecompose(a, n, status);
  EXPECT_EQ(1, status);
  // the coordinate's column is zero, the others are LAPACK's factor of the matrix without it
  std::vector<int> keep = {0, 1, 3, 4};
  MatrixXd reduced(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) reduced(i, j) = m(keep[static_cast<size_t>(i)], keep[static_cast<size_t>(j)]);
  const MatrixXd oracle = LapackCholesky(reduced);
  const MatrixXd f = Lower(a);
  for (int i = 0; i < n; ++i) EXPECT_EQ(0.0, f(i, k - 1));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j)
      EXPECT_NEAR(oracle(i, j), f(keep[static_cast<size_t>(i)], keep[static_cast<size_t>(j)]), 1e-12);
  // the profile factorisation reports the same pivot and the step solver stops on it
  TRowMatrix p = Rows(m);
  std::vector<double> b(n, 1.0);
  std::vector<int32_t> start(n), end(n);
  RowProfileStarts(p, n, start.data());
  SolveProfileCholesky(OwnRunData().Step, p, {b.data(), nullptr, nullptr}, n, status, start.data(), end.data(), true, false);
  EXPECT_EQ(1, status);
  EXPECT_EQ(std::vector<double>(n, 1.0), b);
}

TEST_F(ProfileSolvers, ExactlyZeroLuPivotTakesOne) {
  // regular, but the second pivot is exactly 0 without pivoting
  MatrixXd m(3, 3);
  m << 1, 2, 0, 3, 6, 1, 0, 1, 4;
  TRowMatrix a = Rows(m);
  std::vector<int32_t> start = {1, 1, 2}, upper = {1, 1, 2};
  int32_t status = 0;
  DecomposeProfileLU(a, 3, status, start.data(), upper.data());
  EXPECT_EQ(1, status);
  EXPECT_EQ(1.0, a[1][1]);
  EXPECT_EQ(0.0, a[2][1]);
}

TEST_F(ProfileSolvers, TinyDiagonalInAFactorStopsTheForwardSweep) {
  // a factor with 1e-21 on the third diagonal entry
  TRowMatrix f = {{2.0, 0, 0}, {0.5, 1.0, 0}, {0.0, 0.3, 1e-21}};
  std::vector<int32_t> start = {1, 1, 2}, end = {2, 3, 3};
  std::vector<double> b1 = {1, 2, 3}, b2 = {4, 5, 6};
  OwnRunData().Step.RightHandSideCount = 2;
  int32_t status = 0;
  CholeskySolveProfile(OwnRunData().Step, f, {b1.data(), b2.data(), nullptr}, 3, status, start.data(), end.data(), false);
  EXPECT_EQ(2, status);
  // rows 1 and 2 were solved for both; the first vector took row 3's subtraction, the second did not
  EXPECT_DOUBLE_EQ(0.5, b1[0]);
  EXPECT_DOUBLE_EQ(3.0 - 0.3 * b1[1], b1[2]);
  EXPECT_EQ(6.0, b2[2]);
  status = 0;
  SolveProfileCholesky(OwnRunData().Step, f, {b1.data(), b2.data(), nullptr}, 3, status, start.data(), end.data(), false, true);
  EXPECT_EQ(2, status);
}

// non-finite entries give a status, never a silent NaN in the solution
TEST_F(ProfileSolvers, NonFiniteSystemsGiveAStatus) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int row, col;
    double value;
  };
  for (const Case& c : {Case{"NaN diagonal", 2, 2, nan}, Case{"NaN below", 3, 1, nan}, Case{"inf diagonal", 1, 1, inf},
                        Case{"inf below", 4, 2, inf}}) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(6);
    MatrixXd m = ProfileSpd({1, 1, 1, 1}, rng);
    m(c.row - 1, c.col - 1) = m(c.col - 1, c.row - 1) = c.value;
    std::vector<int32_t> start = {1, 1, 1, 1}, end(4), upper = {1, 1, 1, 1};
    std::vector<double> b = {1, 2, 3, 4};
    int32_t status = 0;
    TRowMatrix a = Rows(m);
    SolveProfileCholesky(OwnRunData().Step, a, {b.data(), nullptr, nullptr}, 4, status, start.data(), end.data(), true, false);
    EXPECT_NE(0, status);
    status = 0;
    a = Rows(m);
    CholeskyDecompose(a, 4, status);
    EXPECT_EQ(1, status);
    status = 0;
    a = Rows(m);
    b = {1, 2, 3, 4};
    SolveProfileLU(OwnRunData().Step, a, {b.data(), nullptr, nullptr}, 4, status, start.data(), upper.data(), nullptr, false, true);
    EXPECT_NE(0, status);
  }
  // a right-hand side that is not a number
  std::mt19937 rng(7);
  const MatrixXd m = ProfileSpd({1, 1, 2}, rng);
  TRowMatrix a = Rows(m);
  std::vector<int32_t> start = {1, 1, 2}, end(3);
  std::vector<double> b = {1, nan, 3};
  int32_t status = 0;
  SolveProfileCholesky(OwnRunData().Step, a, {b.data(), nullptr, nullptr}, 3, status, start.data(), end.data(), true, false);
  EXPECT_EQ(2, status);
  // a zero upper diagonal in an LU factor reports itself in the back sweep
  TRowMatrix u = {{1.0, 2.0}, {0.5, 0.0}};
  std::vector<int32_t> s2 = {1, 1};
  std::vector<double> b2 = {1.0, 1.0};
  status = 0;
  SolveProfileLU(OwnRunData().Step, u, {b2.data(), nullptr, nullptr}, 2, status, s2.data(), s2.data(), nullptr, false, false);
  EXPECT_EQ(2, status);
  for (double x : b2) EXPECT_TRUE(std::isfinite(x));
}

// the same bits (a not-a-number equals itself)
bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// two-row systems take a path of their own: it must give the general factor
// and sweeps bit for bit, on every failure too
TEST_F(ProfileSolvers, TwoRowSystemsEqualTheGeneralSolverBitForBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TTwo {
    const char* what;
    double a00, a10, a11;
    int32_t start2;
    double b0, b1;
  };
  const TTwo cases[] = {
      {"coupled", 4.0, 1.5, 3.0, 1, 0.7, -2.1},
      {"zero coupling in the profile", 4.0, 0.0, 3.0, 1, 0.7, -2.1},
      {"uncoupled, an entry outside the profile", 4.0, 7.0, 3.0, 2, 0.7, -2.1},
      {"first pivot fails", -1.0, 1.0, 3.0, 1, 0.7, -2.1},
      {"second pivot fails", 1.0, 2.0, 1.0, 1, 0.7, -2.1},
      {"coupling not a number", 4.0, nan, 3.0, 1, 0.7, -2.1},
      {"tiny second diagonal", 2.0, 0.5, 1e-25, 1, 0.7, -2.1},
      {"tiny first diagonal", 1e-30, 0.5, 2.0, 1, 0.7, -2.1},
      {"infinite right-hand side", 4.0, 1.5, 3.0, 1, inf, 1.0},
  };
  for (const TTwo& c : cases)
    for (bool decomposed : {false, true})
      for (int32_t preset : {0, 1, 2})  // column ends computed, or given as {2, 2} or {1, 2}
        for (int32_t count : {1, 2, 3}) {
          SCOPED_TRACE(::testing::Message() << c.what << (decomposed ? ", decomposed" : "") << ", column ends "
                                            << preset << ", " << count << " right-hand sides");
          const TRowMatrix a = {{c.a00, 0.0}, {c.a10, c.a11}};
          const std::vector<int32_t> start = {1, c.start2};
          std::vector<std::vector<double>> b = {{c.b0, c.b1}, {-c.b1, 2.0 * c.b0}, {c.b1 + 1.0, c.b0 - 3.0}};
          OwnRunData().Step.RightHandSideCount = count;
          // ours
          TRowMatrix ours = a;
          std::vector<std::vector<double>> x = b;
          std::vector<int32_t> end = preset == 1 ? std::vector<int32_t>{2, 2} : std::vector<int32_t>{1, 2};
          int32_t status = -1;
          SolveProfileCholesky(OwnRunData().Step, ours, {x[0].data(), x[1].data(), x[2].data()}, 2, status,
                               start.data(), end.data(), preset == 0, decomposed);
          // the general column ends, factor and sweeps
          TRowMatrix reference = a;
          std::vector<std::vector<double>> y = b;
          std::vector<int32_t> referenceEnd = preset == 1 ? std::vector<int32_t>{2, 2} : std::vector<int32_t>{1, 2};
          int32_t referenceStatus = 0;
          if (preset == 0) ProfileColumnEnds(2, start.data(), referenceEnd.data());
          if (!decomposed) CholeskyDecomposeProfile(reference, 2, referenceStatus, start.data(), referenceEnd.data());
          if (referenceStatus == 0)
            CholeskySolveProfile(OwnRunData().Step, reference, {y[0].data(), y[1].data(), y[2].data()}, 2,
                                 referenceStatus, start.data(), referenceEnd.data(), false);
          EXPECT_EQ(referenceStatus, status);
          EXPECT_EQ(referenceEnd, end);
          for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
              EXPECT_TRUE(SameBits(reference[static_cast<size_t>(i)][static_cast<size_t>(j)],
                                   ours[static_cast<size_t>(i)][static_cast<size_t>(j)]))
                  << "factor " << i + 1 << "," << j + 1;
          for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 2; ++i)
              EXPECT_TRUE(SameBits(y[static_cast<size_t>(r)][static_cast<size_t>(i)],
                                   x[static_cast<size_t>(r)][static_cast<size_t>(i)]))
                  << "rhs " << r << ", entry " << i + 1;
        }
}

}  // namespace
}  // namespace qw::testing_linear
