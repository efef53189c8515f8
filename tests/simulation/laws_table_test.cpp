// The tabulated function of the tabulated laws: exact at its nodes,
// polynomials up to its order reproduced with their derivatives, the end
// polynomial outside the table, jumps at equal successive arguments, short
// tables, the incremental search and the text file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "simulation/forces/array_function.h"

namespace qw {
namespace {

TArrayFunction Table(const std::vector<double>& T, const std::vector<double>& X, int order) {
  TArrayFunction f;
  f.SetOrder(order);
  f.SetDataFromArrays(T, X);
  return f;
}

TEST(ArrayFunction, ExactAtItsNodes) {
  std::vector<double> T, X;
  for (int i = 0; i < 9; ++i) {
    T.push_back(0.3 * i + 0.1 * i * i);
    X.push_back(std::sin(T.back()) + 2.0);
  }
  for (int order : {1, 2, 3, 5}) {
    TArrayFunction f = Table(T, X, order);
    for (size_t i = 0; i < T.size(); ++i) EXPECT_NEAR(f.Value(T[i]), X[i], 1e-13) << order << " " << i;
    // backwards too: the search walks down
    for (size_t i = T.size(); i-- > 0;) EXPECT_NEAR(f.Value(T[i]), X[i], 1e-13) << order << " " << i;
  }
}

TEST(ArrayFunction, ReproducesPolynomialsUpToItsOrderInsideAndOutside) {
  // p(t) = 2 - t + 0.5 t^2 - 0.25 t^3 on uneven nodes
  auto p = [](double t) { return 2 - t + 0.5 * t * t - 0.25 * t * t * t; };
  auto dp = [](double t) { return -1 + t - 0.75 * t * t; };
  auto d2p = [](double t) { return 1 - 1.5 * t; };
  std::vector<double> T = {-1, -0.4, 0.2, 0.5, 1.1, 1.7, 2.0, 3.1};
  std::vector<double> X;
  for (double t : T) X.push_back(p(t));
  TArrayFunction f = Table(T, X, 3);
  for (double t : {-3.0, -1.0, -0.7, 0.0, 0.33, 1.5, 2.9, 3.1, 5.0}) {
    double y = 0, d1 = 0, d2 = 0;
    f.Compute(t, TArrayFunction::kValue | TArrayFunction::kFirst | TArrayFunction::kSecond, y, d1, d2);
    const double scale = 1 + std::fabs(p(t));
    EXPECT_NEAR(y, p(t), 1e-12 * scale) << t;
    EXPECT_NEAR(d1, dp(t), 1e-11 * scale) << t;
    EXPECT_NEAR(d2, d2p(t), 1e-10 * scale) << t;
  }
  // outputs not asked for stay
  double y = 7, d1 = 8, d2 = 9;
  f.Compute(0.5, TArrayFunction::kValue, y, d1, d2);
  EXPECT_EQ(d1, 8);
  EXPECT_EQ(d2, 9);
}

TEST(ArrayFunction, ShortTablesTakeTheOrderTheyCarry) {
  TArrayFunction two = Table({1, 3}, {10, 30}, 5);
  EXPECT_NEAR(two.Value(2), 20, 1e-12);
  EXPECT_NEAR(two.Value(5), 50, 1e-12);
  TArrayFunction one = Table({1}, {4}, 3);
  EXPECT_EQ(one.Value(-2), 4);
  TArrayFunction none = Table({}, {}, 3);
  double y = 1, d1 = 1, d2 = 1;
  none.Compute(1, 7, y, d1, d2);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(d1, 0);
  EXPECT_EQ(d2, 0);
}

TEST(ArrayFunction, EqualSuccessiveArgumentsMakeAJump) {
  // a step at t = 2: the differences across it would divide by zero
  TArrayFunction f = Table({0, 1, 2, 2, 3, 4}, {0, 1, 2, 10, 11, 12}, 2);
  f.Value(1.5);
  EXPECT_NEAR(f.Value(2), 10, 1e-12);  // reached from the left
  for (double t : {0.5, 1.5, 1.999}) EXPECT_NEAR(f.Value(t), t, 1e-12) << t;
  for (double t : {2.001, 2.5, 3.5, 5.0}) EXPECT_NEAR(f.Value(t), t + 8, 1e-12) << t;
  // at the jump itself the side after it holds; every value is finite
  EXPECT_NEAR(f.Value(2), 10, 1e-12);
  double y = 0, d1 = 0, d2 = 0;
  for (double t = -1; t < 5; t += 0.125) {
    f.Compute(t, 7, y, d1, d2);
    EXPECT_TRUE(std::isfinite(y) && std::isfinite(d1) && std::isfinite(d2)) << t;
  }
}

TEST(ArrayFunction, ArgumentsBeforeTheTableUseTheFirstPolynomial) {
  // the table starts after t: no point before the first is read
  TArrayFunction f = Table({10, 11, 12, 13}, {100, 121, 144, 169}, 2);
  EXPECT_NEAR(f.Value(0), 0, 1e-9);
  EXPECT_NEAR(f.Value(9), 81, 1e-12);
  EXPECT_NEAR(f.Value(20), 400, 1e-9);
}

TEST(ArrayFunction, SearchGoesOnFromTheLastIntervalAndRebuildsOnlyWhenTheStencilMoves) {
  std::vector<double> T, X;
  for (int i = 0; i < 20; ++i) {
    T.push_back(i);
    X.push_back(i * i);
  }
  TArrayFunction f = Table(T, X, 2);
  f.Value(5.1);
  const int built = f.BuildCount();
  f.Value(5.2);
  f.Value(5.9);
  EXPECT_EQ(f.BuildCount(), built);
  f.Value(6.5);
  EXPECT_EQ(f.BuildCount(), built + 1);
  // beyond the end: the last three points
  EXPECT_NEAR(f.Value(25), 625, 1e-9);
  EXPECT_EQ(f.fIndex0, 17);
}

TEST(ArrayFunction, NormalisedParameterAndSampling) {
  TArrayFunction f = Table({2, 4, 6}, {1, 5, 9}, 1);
  EXPECT_EQ(f.GetS(2), 0);
  EXPECT_LT(f.GetS(6), 1);
  EXPECT_GT(f.GetS(6), 1 - 1e-9);
  double t = 0, x = 0;
  f.GetXYByS(0.25, t, x);
  EXPECT_EQ(t, 3);
  EXPECT_NEAR(x, 3, 1e-12);
  std::vector<double> Ts, Xs;
  f.ComputeArray(Ts, Xs, 5);
  ASSERT_EQ(Ts.size(), 5u);
  EXPECT_EQ(Ts[4], 6);
  EXPECT_NEAR(Xs[2], 5, 1e-12);
}

TEST(ArrayFunction, LoadsTheTableOfATextFile) {
  const auto dir = std::filesystem::temp_directory_path() / "qw_laws_table";
  std::filesystem::create_directories(dir);
  const auto good = dir / "good.txt";
  std::ofstream(good) << "% time force\n% second line\n0 1\n1 3\n2 5.5\n3   7\n\n  \n";
  TArrayFunction f;
  f.SetFileName(good.string());
  EXPECT_TRUE(f.Presented);
  EXPECT_EQ(f.GetOrder(), 5);
  ASSERT_EQ(f.Count(), 4);
  EXPECT_EQ(f.TArray[3], 3);
  EXPECT_EQ(f.XArray[2], 5.5);
  EXPECT_NEAR(f.Value(1), 3, 1e-12);
  const auto bad = dir / "bad.txt";
  std::ofstream(bad) << "0 1\n1 x3\n2 5\n";
  TArrayFunction g;
  g.SetFileName(bad.string());
  EXPECT_FALSE(g.Presented);
  TArrayFunction missing;
  missing.SetFileName((dir / "none.txt").string());
  EXPECT_FALSE(missing.Presented);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qw
