#include <gtest/gtest.h>

#include <cmath>

#include "foundation/golden_section.h"

using namespace qw;

TEST(GoldenSection, MinimumOfAParabola) {
  TGoldenRatioMethod g(ogMinimum, 1e-6, [](double x) { return (x - 0.3) * (x - 0.3); }, 1, 0);
  EXPECT_EQ(g.fA, 0);
  EXPECT_EQ(g.fB, 1);
  double x = 0, fx = 0;
  EXPECT_TRUE(g.Compute(x, fx));
  EXPECT_NEAR(x, 0.3, 1e-6);
  EXPECT_NEAR(fx, 0, 1e-12);
  // the final interval is left in the fields
  EXPECT_LT(std::fabs(g.fB - g.fA), 1e-6);
  EXPECT_LE(g.fA, 0.3 + 1e-6);
  EXPECT_GE(g.fB, 0.3 - 1e-6);
}

TEST(GoldenSection, RootOfALine) {
  TGoldenRatioMethod g(ogMinimum, 1, nullptr, 0, 0);
  g.Init(ogRoot, 0, 1, [](double x) { return x - 0.7; }, 1e-6);
  double x = 0, fx = 1;
  EXPECT_TRUE(g.Compute(x, fx));
  EXPECT_NEAR(x, 0.7, 1e-6);
  EXPECT_NEAR(fx, 0, 1e-6);
}

TEST(GoldenSection, MaximumOfARisingFunctionApproachesB) {
  TGoldenRatioMethod g(ogMaximum, 1e-7, [](double x) { return std::exp(x); }, 2, -1);
  double x = 0, fx = 0;
  EXPECT_TRUE(g.Compute(x, fx));
  EXPECT_NEAR(x, 2, 1e-6);
  EXPECT_NEAR(fx, std::exp(2.0), 1e-5);
  // and a maximum inside: sin on [0, 3] peaks at pi/2
  g.Init(ogMaximum, 0, 3, [](double x) { return std::sin(x); }, 1e-7);
  EXPECT_TRUE(g.Compute(x, fx));
  EXPECT_NEAR(x, M_PI / 2, 1e-6);
}

TEST(GoldenSection, EqualValuesKeepTheRightPart) {
  // one step only: A moves to x1 = B - (B - A)/1.618
  TGoldenRatioMethod g(ogMinimum, 0.9, [](double) { return 1.0; }, 1, 0);
  double x = 0, fx = 0;
  EXPECT_TRUE(g.Compute(x, fx));
  EXPECT_DOUBLE_EQ(g.fA, 1 - 1 / 1.618);
  EXPECT_DOUBLE_EQ(g.fB, 1);
  EXPECT_EQ(fx, 1);
}

TEST(GoldenSection, IterationLimitIsReported) {
  // a tolerance below the resolution of the ends is never reached
  TGoldenRatioMethod g(ogMinimum, 0, [](double x) { return (x - 0.25) * (x - 0.25); }, 1, 0);
  double x = 0, fx = 0;
  EXPECT_FALSE(g.Compute(x, fx));
  EXPECT_NEAR(x, 0.25, 1e-7);
}
