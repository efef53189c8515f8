// The profile Cholesky factor and its sweeps against the element-by-element
// form they replaced: the same numbers bit for bit (signed zeros included) on
// random positive definite profile matrices, failing ones too, and the
// factor and the solution against LAPACK (dpotrf, dgetrf/dgetrs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "linear/profile_solvers.h"
#include "linear/step_values.h"
#include "simulation/run/run_data.h"
#include "tests/linear/lapack_oracle.h"

namespace qw {
namespace QW_UNIT {

using testing_linear::Dense;
using testing_linear::LapackCholesky;
using testing_linear::LapackSolve;
using testing_linear::Lower;
using testing_linear::Rows;

// the factor as it was computed element by element, with 1-based indices
void ReferenceFactor(TRowMatrix& a, int32_t n, int32_t& status, const int32_t* rowStart, const int32_t* colEnd) {
  auto A = [&a](int32_t i, int32_t j) -> double& { return a[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]; };
  status = 0;
  std::vector<double> c(static_cast<size_t>(n));
  for (int32_t k = 1; k <= n; ++k) {
    const double pivot = A(k, k);
    const int32_t last = std::min(colEnd[k - 1], n);
    if (!(pivot > 1e-17) || !std::isfinite(pivot)) {
      status = 1;
      A(k, k) = 0.0;
      for (int32_t i = k + 1; i <= n; ++i)
        if (rowStart[i - 1] <= k) A(i, k) = 0.0;
      continue;
    }
    const double d = std::sqrt(pivot);
    A(k, k) = d;
    for (int32_t i = k + 1; i <= last; ++i) {
      if (rowStart[i - 1] > k) {
        c[static_cast<size_t>(i - 1)] = 0.0;
        continue;
      }
      A(i, k) /= d;
      if (!std::isfinite(A(i, k))) status = 1;
      c[static_cast<size_t>(i - 1)] = A(i, k);
    }
    for (int32_t i = k + 1; i <= last; ++i) {
      const double l = c[static_cast<size_t>(i - 1)];
      if (l == 0.0) continue;
      for (int32_t j = k + 1; j <= i; ++j) A(i, j) -= l * c[static_cast<size_t>(j - 1)];
    }
  }
}

// the sweeps as they were, for one right-hand side
void ReferenceSweeps(const TRowMatrix& a, std::vector<double>& y, int32_t n, int32_t& status, const int32_t* rowStart) {
  auto A = [&a](int32_t i, int32_t j) { return a[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]; };
  auto V = [&y](int32_t i) -> double& { return y[static_cast<size_t>(i - 1)]; };
  for (int32_t i = 1; i <= n; ++i) {
    const double d = A(i, i);
    double s = V(i);
    for (int32_t j = rowStart[i - 1]; j < i; ++j) s -= A(i, j) * V(j);
    V(i) = s;
    if (!(std::abs(d) >= 1e-20)) {
      status = 2;
      return;
    }
    V(i) = s / d;
  }
  for (int32_t i = n; i >= 1; --i) {
    const double s = V(i) / A(i, i);
    V(i) = s;
    if (!std::isfinite(s)) status = 2;
    for (int32_t j = std::max(rowStart[i - 1], 1); j < i; ++j) V(j) -= A(i, j) * s;
  }
}

bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// a random profile matrix: dense, banded or a skyline with gaps, some entries
// inside the profile exactly zero; positive definite unless asked otherwise
struct TCase {
  TRowMatrix a;
  std::vector<int32_t> start;
};

TCase RandomCase(int n, int shape, bool definite, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  TCase c;
  c.start.resize(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i)
    c.start[static_cast<size_t>(i - 1)] = shape == 0 ? 1 : std::max(1, i - static_cast<int>(rng() % (2 + shape * 3)));
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = c.start[static_cast<size_t>(i)] - 1; j < i; ++j) m(i, j) = m(j, i) = rng() % 7 == 0 ? 0.0 : u(rng);
  for (int i = 0; i < n; ++i) m(i, i) = m.row(i).cwiseAbs().sum() + 0.25 + std::abs(u(rng));
  if (!definite && n > 1) m(n / 2, n / 2) = -1.0;
  c.a = Rows(m);
  return c;
}

TEST(ProfileFactorOrder, FactorAndSweepsEqualTheElementByElementFormBitForBit) {
  OwnRunData().Step = TStepValues{};
  std::mt19937 rng(73);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (int n = 1; n <= 70; n += n < 20 ? 1 : 7)
    for (int shape = 0; shape < 3; ++shape)
      for (bool definite : {true, false}) {
        SCOPED_TRACE(::testing::Message() << n << " rows, shape " << shape << (definite ? "" : ", not definite"));
        const TCase c = RandomCase(n, shape, definite, rng);
        std::vector<int32_t> end(static_cast<size_t>(n));
        ProfileColumnEnds(n, c.start.data(), end.data());
        TRowMatrix ours = c.a, reference = c.a;
        int32_t status = -1, referenceStatus = -1;
        CholeskyDecomposeProfile(ours, n, status, c.start.data(), end.data());
        ReferenceFactor(reference, n, referenceStatus, c.start.data(), end.data());
        ASSERT_EQ(referenceStatus, status);
        if (definite) {
          ASSERT_EQ(0, status);
        }
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j)
            ASSERT_TRUE(SameBits(reference[static_cast<size_t>(i)][static_cast<size_t>(j)],
                                 ours[static_cast<size_t>(i)][static_cast<size_t>(j)]))
                << i + 1 << "," << j + 1;
        {
          // the solver's own factor of one side (a small system's road of its own), failing ones too
          OwnRunData().Step.RightHandSideCount = 1;
          TRowMatrix solved = c.a;
          std::vector<double> rhs(static_cast<size_t>(n), 1.0);
          int32_t solveStatus = -1;
          SolveProfileCholesky(OwnRunData().Step, solved, {rhs.data(), nullptr, nullptr}, n, solveStatus, c.start.data(),
                               end.data(), true, false);
          ASSERT_EQ(referenceStatus, solveStatus);
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
              ASSERT_TRUE(SameBits(reference[static_cast<size_t>(i)][static_cast<size_t>(j)],
                                   solved[static_cast<size_t>(i)][static_cast<size_t>(j)]))
                  << "solver's factor " << i + 1 << "," << j + 1;
          OwnRunData().Step = TStepValues{};
        }
        if (!definite) {
          if (n < 3) continue;
          // the sweeps of one side on a factor with a diagonal too small: the sum where the forward sweep stops
          TRowMatrix factor = reference;
          factor[static_cast<size_t>(n / 2)][static_cast<size_t>(n / 2)] = 1e-21;
          std::vector<double> y(static_cast<size_t>(n)), x;
          for (double& v : y) v = u(rng);
          x = y;
          int32_t sweepStatus = 0, solveStatus = -1;
          ReferenceSweeps(factor, y, n, sweepStatus, c.start.data());
          OwnRunData().Step.RightHandSideCount = 1;
          SolveProfileCholesky(OwnRunData().Step, factor, {x.data(), nullptr, nullptr}, n, solveStatus, c.start.data(),
                               end.data(), false, true);
          OwnRunData().Step = TStepValues{};
          ASSERT_EQ(2, sweepStatus);
          ASSERT_EQ(sweepStatus, solveStatus);
          for (int i = 0; i < n; ++i)
            ASSERT_TRUE(SameBits(y[static_cast<size_t>(i)], x[static_cast<size_t>(i)])) << "stopped sweep, entry " << i + 1;
          continue;
        }
        // one right-hand side through the sweeps, and two and three at once
        std::vector<std::vector<double>> b(3, std::vector<double>(static_cast<size_t>(n)));
        for (auto& v : b)
          for (double& x : v) x = u(rng);
        for (int32_t count : {1, 2, 3}) {
          OwnRunData().Step.RightHandSideCount = count;
          std::vector<std::vector<double>> x = b;
          TRowMatrix factor = c.a;
          status = -1;
          SolveProfileCholesky(OwnRunData().Step, factor, {x[0].data(), x[1].data(), x[2].data()}, n, status,
                               c.start.data(), end.data(), true, false);
          ASSERT_EQ(0, status);
          for (int32_t r = 0; r < count; ++r) {
            std::vector<double> y = b[static_cast<size_t>(r)];
            int32_t sweepStatus = 0;
            ReferenceSweeps(reference, y, n, sweepStatus, c.start.data());
            ASSERT_EQ(0, sweepStatus);
            for (int i = 0; i < n; ++i)
              ASSERT_TRUE(SameBits(y[static_cast<size_t>(i)], x[static_cast<size_t>(r)][static_cast<size_t>(i)]))
                  << "rhs " << r << ", entry " << i + 1;
          }
        }
        OwnRunData().Step = TStepValues{};
      }
}

// what a factor meets besides plain numbers: exact zeros of either sign that
// make whole multipliers zero (their terms are skipped), entries outside the
// profile that must never be read, entries that are not finite, pivots that
// fail at either end, column ends given short of the rows that reach them; the
// factor and its status as the element-by-element form gives them, through the
// factor alone and through the step solver
TEST(ProfileFactorOrder, ZerosNonFiniteEntriesAndFailedPivotsAsTheElementByElementForm) {
  OwnRunData().Step = TStepValues{};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  enum TKind { kUncoupledBlocks, kNanOutsideTheProfile, kInfiniteEntry, kNanEntry, kFailedPivots, kShortEnds, kKinds };
  const char* const names[] = {"uncoupled blocks",     "not a number outside the profile", "an infinite entry",
                               "a not-a-number entry", "failed first and last pivots",     "short column ends"};
  std::mt19937 rng(75);
  for (int n : {5, 8, 9, 12, 16, 17, 23, 33, 64})
    for (int kind = 0; kind < kKinds; ++kind) {
      SCOPED_TRACE(::testing::Message() << n << " rows, " << names[kind]);
      TCase c = RandomCase(n, kind == kNanOutsideTheProfile ? 2 : 0, true, rng);
      TRowMatrix& a = c.a;
      auto at = [&a](int i, int j) -> double& { return a[static_cast<size_t>(i)][static_cast<size_t>(j)]; };
      switch (kind) {
        case kUncoupledBlocks:
          // rows of a block of three couple only inside it: the multipliers of the
          // other blocks' columns are zeros, +0 or -0
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
              if (i / 3 != j / 3) at(i, j) = (i + j) % 2 == 0 ? 0.0 : -0.0;
          break;
        case kNanOutsideTheProfile:
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
              if (j > i || j + 1 < c.start[static_cast<size_t>(i)]) at(i, j) = nan;
          break;
        case kInfiniteEntry: at(n - 2, 1) = inf; break;
        case kNanEntry: at(n / 2, n / 2 - 1) = nan; break;
        case kFailedPivots:
          at(0, 0) = -1.0;
          at(n - 1, n - 1) = 0.0;
          break;
      }
      std::vector<int32_t> end(static_cast<size_t>(n));
      ProfileColumnEnds(n, c.start.data(), end.data());
      // a column whose end stops at its diagonal, one at the row before the last
      if (kind == kShortEnds) {
        end[static_cast<size_t>(n / 3)] = n / 3 + 1;
        end[1] = n - 1;
      }
      TRowMatrix reference = a, ours = a, solved = a;
      int32_t referenceStatus = -1, status = -1, solveStatus = -1;
      ReferenceFactor(reference, n, referenceStatus, c.start.data(), end.data());
      CholeskyDecomposeProfile(ours, n, status, c.start.data(), end.data());
      OwnRunData().Step.RightHandSideCount = 1;
      std::vector<double> rhs(static_cast<size_t>(n), 1.0);
      SolveProfileCholesky(OwnRunData().Step, solved, {rhs.data(), nullptr, nullptr}, n, solveStatus, c.start.data(),
                           end.data(), kind != kShortEnds, false);
      OwnRunData().Step = TStepValues{};
      if (kind != kShortEnds) {
        EXPECT_EQ(kind == kUncoupledBlocks || kind == kNanOutsideTheProfile ? 0 : 1, referenceStatus);
      }
      ASSERT_EQ(referenceStatus, status);
      ASSERT_EQ(referenceStatus, solveStatus);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const size_t r = static_cast<size_t>(i), k = static_cast<size_t>(j);
          ASSERT_TRUE(SameBits(reference[r][k], ours[r][k])) << "factor " << i + 1 << "," << j + 1;
          ASSERT_TRUE(SameBits(reference[r][k], solved[r][k])) << "solver's factor " << i + 1 << "," << j + 1;
        }
    }
}

// rows that couple inside blocks of b columns, and the rows of the even blocks
// with those of every even block: a row's multipliers of the odd blocks'
// columns but its own are zeros of either sign (no column before them couples
// both rows), so runs of zero and non-zero multipliers alternate along the rows
// of the even blocks and a zero after a non-zero one falls at every place of a
// step of the factor by rows (its terms skipped from there, those before it
// kept); the factor as the element-by-element form gives it, bit for bit
TEST(ProfileFactorOrder, ZeroMultipliersAtEveryPlaceOfARowStep) {
  OwnRunData().Step = TStepValues{};
  std::mt19937 rng(76);
  for (int n : {16, 33, 64})
    for (int block = 2; block <= 11; ++block)
      for (int offset : {0, 3}) {
        SCOPED_TRACE(::testing::Message() << n << " rows, blocks of " << block << " from column " << offset + 1);
        TCase c = RandomCase(n, 0, true, rng);
        TRowMatrix& a = c.a;
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < i; ++j)
            if (const int bi = (i + offset) / block, bj = (j + offset) / block; bi != bj && (bi % 2 != 0 || bj % 2 != 0))
              a[static_cast<size_t>(i)][static_cast<size_t>(j)] = (i * j) % 3 == 0 ? -0.0 : 0.0;
        std::vector<int32_t> end(static_cast<size_t>(n));
        ProfileColumnEnds(n, c.start.data(), end.data());
        TRowMatrix reference = a, ours = a;
        int32_t referenceStatus = -1, status = -1;
        ReferenceFactor(reference, n, referenceStatus, c.start.data(), end.data());
        CholeskyDecomposeProfile(ours, n, status, c.start.data(), end.data());
        ASSERT_EQ(0, referenceStatus);
        ASSERT_EQ(0, status);
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) {
            const size_t r = static_cast<size_t>(i), k = static_cast<size_t>(j);
            ASSERT_TRUE(SameBits(reference[r][k], ours[r][k])) << "factor " << i + 1 << "," << j + 1;
          }
      }
}

TEST(ProfileFactorOrder, FactorAndSolutionAgreeWithLapack) {
  OwnRunData().Step = TStepValues{};
  std::mt19937 rng(74);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {1, 2, 5, 16, 33, 64})
    for (int shape = 0; shape < 3; ++shape) {
      SCOPED_TRACE(::testing::Message() << n << " rows, shape " << shape);
      const TCase c = RandomCase(n, shape, true, rng);
      const Eigen::MatrixXd m = Dense(c.a);
      const Eigen::MatrixXd oracle = LapackCholesky(m);
      ASSERT_GT(oracle.size(), 0);
      Eigen::VectorXd b(n);
      for (int i = 0; i < n; ++i) b(i) = u(rng);
      const Eigen::VectorXd expected = LapackSolve(m, b);
      std::vector<int32_t> end(static_cast<size_t>(n));
      TRowMatrix a = c.a;
      std::vector<double> x(b.data(), b.data() + n);
      int32_t status = -1;
      SolveProfileCholesky(OwnRunData().Step, a, {x.data(), nullptr, nullptr}, n, status, c.start.data(), end.data(),
                           true, false);
      ASSERT_EQ(0, status);
      EXPECT_LT((Lower(a) - oracle).norm(), 1e-12 * oracle.norm());
      for (int i = 0; i < n; ++i) EXPECT_NEAR(expected(i), x[static_cast<size_t>(i)], 1e-12 * (1.0 + expected.norm()));
    }
}

}  // namespace QW_UNIT
}  // namespace qw
