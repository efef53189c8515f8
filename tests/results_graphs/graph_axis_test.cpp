// Tick steps, ranges and the shared routines of the graph axis.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "results/graphs/graph_axis.h"

namespace qw {
namespace {

// Checks the tick step of an axis over a table of ranges, then manual and logarithmic steps, the
// guarded setters and the small shared routines. Each table row sets up a fresh axis, asks
// CalcAxisStep for a step and walks the resulting ticks over the range. Rows that must fail check
// that the result is left alone. A recording owner shows which axis is told to recalculate.
struct StepCase {
  const char* what;
  double min, max;
  int32_t pixels;
  bool ok;
  double step;      // 0: check the sequence only
  int32_t exponent;
};

// major ticks as the field drawing walks them, from round(min/S)*S - S up
std::vector<double> Ticks(double mn, double mx, double S) {
  std::vector<double> t;
  // Rounding min/S may land above min, so the walk starts one step lower; it also ends one step
  // past max. For 0..1 and S = 0.2 it goes from -0.2 to about 1.2. The cap ends a walk whose step
  // is too small to move G.
  for (double G = std::nearbyint(mn / S) * S - S; G - S <= mx && t.size() < 100000; G += S)
    t.push_back(G);
  return t;
}

TEST(CalcAxisStep, TableOfRanges) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const StepCase cases[] = {
      {"unit range", 0, 1, 355, true, 0.2, 0},
      {"thousand", 0, 1000, 355, true, 200, 3},
      {"milli", 0, 0.003, 300, true, 0.001, -3},
      {"tiny", 1e-300, 3e-300, 300, true, 0, -300},
      {"huge", -1e300, 1e300, 500, true, 0, 300},
      {"negative", -5, -1, 400, true, 0, 1},
      {"small offset", 1000, 1000.001, 400, true, 0, 3},
      {"denormal width", 0, 4e-320, 300, true, 0, -319},
      {"single value", 3, 3, 300, false, 0, 0},
      {"inverted", 2, 1, 300, false, 0, 0},
      {"nan", nan, 1, 300, false, 0, 0},
      {"infinite", 0, inf, 300, false, 0, 0},
      {"both infinite", -inf, inf, 300, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGraphAxis a;
    a.SetRanges(c.min, c.max, false);
    // Taken from the row and not from the axis, because SetRanges repairs bad ends: 2..1 becomes
    // 1..2, but the range passed on must still be -1 to test the refusal.
    double range = c.max - c.min, scale = c.pixels / range;
    bool autoStep = true;
    TAxisStep r;
    r.Step = 77;
    bool ok = a.CalcAxisStep(autoStep, c.pixels, 0.1, range, scale, r);
    ASSERT_EQ(ok, c.ok);
    if (!ok) {
      EXPECT_EQ(r.Step, 77);  // outputs untouched
      continue;
    }
    // The table's exponents match log10 of the larger absolute end, rounded: 5 gives 0.7, so 1,
    // and 0.003 gives -2.52, so -3.
    EXPECT_EQ(r.Exponent, c.exponent);
    if (c.step) {
      EXPECT_DOUBLE_EQ(r.Step, c.step);
    }
    // the step is 1, 2 or 4 times a power of ten (denormals are too coarse to tell)
    if (std::fpclassify(r.Step / 10) == FP_NORMAL) {
      // The 1e-9 keeps a power of ten whose logarithm falls just short of a whole number from
      // being floored one too low, which would give a mantissa of 10.
      double mant = r.Step / std::pow(10.0, std::floor(std::log10(r.Step) + 1e-9));
      EXPECT_TRUE(std::fabs(mant - 1) < 1e-3 || std::fabs(mant - 2) < 1e-3 || std::fabs(mant - 4) < 1e-3)
          << r.Step;
    }
    // ticks cover the range, at least 6 pixels apart, not more than fit
    auto t = Ticks(a.Min(), a.Max(), r.Step);
    ASSERT_GE(t.size(), 2u);
    EXPECT_LE(t.front(), a.Min());
    EXPECT_GE(t.back(), a.Max());
    double pxPerStep = r.Step * c.pixels / (a.Max() - a.Min());
    EXPECT_GE(pxPerStep, 6.0);
    // At 6 pixels or more per step, 355 pixels hold at most 59 steps; the extra 4 allows for the
    // ticks beyond both ends.
    EXPECT_LT(t.size(), size_t(c.pixels / 6 + 4));
  }
}

TEST(CalcAxisStep, ManualAndLogarithmic) {
  TGraphAxis a;  // 0..1
  TAxisStep r;
  double range = 1, scale = 355;
  bool autoStep = false;
  a.CalcAxisStep(autoStep, 355, 0.001, range, scale, r);
  EXPECT_TRUE(autoStep);  // 1000 steps switch the automatic step on
  EXPECT_DOUBLE_EQ(r.Step, 0.2);
  range = 1, scale = 355, autoStep = false;
  // 100 steps of 3.55 pixels are accepted, so the 6 pixel minimum checked above doesn't bind a
  // manual step. The flag had to be reset first, as the previous call left it true.
  a.CalcAxisStep(autoStep, 355, 0.01, range, scale, r);
  EXPECT_FALSE(autoStep);
  EXPECT_DOUBLE_EQ(r.Step, 0.01);
  a.LogarithmicScale = true;
  a.SetRanges(-3, 5, false);
  range = 8, scale = 40, autoStep = true;
  a.CalcAxisStep(autoStep, 320, 0.1, range, scale, r);
  EXPECT_DOUBLE_EQ(r.Step, 2.0);
  EXPECT_EQ(r.Exponent, 0);
}

struct Recorder : TAxisOwner {
  std::vector<TOrientation> calls;
  void CalcAxisBoundaries(TOrientation o) override { calls.push_back(o); }
};

TEST(GraphAxis, GuardedSettersAndRanges) {
  Recorder w;
  TGraphAxis a(&w);
  a.Orientation = orHorizontal;
  a.SetMin(1);  // equal to the maximum: refused
  a.SetMax(0);
  EXPECT_EQ(a.Min(), 0);
  EXPECT_EQ(a.Max(), 1);
  // A refused value must not notify the owner either.
  EXPECT_TRUE(w.calls.empty());
  a.SetMax(4);
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0], orVertical);  // the other axis follows
  a.SetRanges(5, 2, false);
  EXPECT_EQ(a.Min(), 2);
  EXPECT_EQ(a.Max(), 5);
  a.SetRanges(0, 1, false);
  // Equal ends are widened by 0.5 on each side, so the axis never gets a zero width here.
  a.SetRanges(3, 3, false);
  EXPECT_EQ(a.Min(), 2.5);
  EXPECT_EQ(a.Max(), 3.5);
  TGraphAxis b;
  b.SetRanges(7, 9, false);
  b.Restore();  // nothing saved yet
  EXPECT_EQ(b.Min(), 7);
  b.Save();
  b.Move(10);
  EXPECT_EQ(b.Min(), 17);
  b.Restore();
  EXPECT_EQ(b.Max(), 9);
}

TEST(GraphShared, ColoursArraysLog) {
  TGraphColor c = 0x000000;
  for (int i = 0; i < 15; i++) c = NextCurveColor(c);
  EXPECT_EQ(c, 0x000000u);
  EXPECT_EQ(NextCurveColor(0x000000), 0x008000u);
  EXPECT_EQ(NextCurveColor(0xFFFFFF), 0x000000u);
  EXPECT_EQ(NextCurveColor(0x123456), 0x000000u);
  EXPECT_EQ(ColorToImageIndex(0xFF0000), 12);
  EXPECT_EQ(ColorToImageIndex(0x123456), 0);
  EXPECT_EQ(SafeLog10(0), -10);
  EXPECT_EQ(SafeLog10(-5), -10);
  EXPECT_DOUBLE_EQ(SafeLog10(1000), 3);
  TSingleArray x{1, 2, 3}, y{4, 5}, ox{9}, oy{9};
  // Arrays of unequal length give empty outputs; the old 9s must not survive.
  SelectPairsInRange(&x, &y, ox, oy, 0, 10);
  EXPECT_TRUE(ox.empty() && oy.empty());
  TSingleArray y3{4, 5, 6};
  // The limits apply to x and include both ends; y follows by index.
  SelectPairsInRange(&x, &y3, ox, oy, 2, 3);
  EXPECT_EQ(ox, (TSingleArray{2, 3}));
  EXPECT_EQ(oy, (TSingleArray{5, 6}));
  EXPECT_EQ(MinOfSingleArray(nullptr), 0);
  EXPECT_EQ(MaxOfSingleArray(&y3), 6);
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
  EXPECT_EQ(GraphRound(2.5), 2);
  EXPECT_EQ(GraphRound(3.5), 4);
  EXPECT_EQ(GraphRound(std::nan("")), 0);
}

}  // namespace
}  // namespace qw
