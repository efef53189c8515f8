// Curves, their full view, and the window variable.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_curve.h"

namespace qw {
namespace {

// Builds curves point by point and checks value lookup, colours and text output, then the common
// range that GetCurvesFullView takes from several curves. The last test follows a window variable
// that owns a data object and leaves naming, copying and saving of that object to callbacks set
// here. Its steps build on each other: the data, filter and arrays set early are what Assign and
// Save work on later.
TEST(GraphCurve, InterpolationAndColours) {
  TGraphCurve c;
  c.AddPoint(0, 0);
  c.AddPoint(2, 4);
  c.AddPoint(4, 0);
  double y = -1;
  ASSERT_TRUE(c.CalcYByX(1, y));
  EXPECT_DOUBLE_EQ(y, 2);
  ASSERT_TRUE(c.CalcYByX(2, y));
  EXPECT_DOUBLE_EQ(y, 4);
  ASSERT_TRUE(c.CalcYByX(-5, y));
  EXPECT_DOUBLE_EQ(y, 0);
  // Needs a point at exactly this x when 0 is passed: 2 is stored, while 3 lies between two
  // points, where CalcYByX would interpolate.
  EXPECT_TRUE(c.GetYByX(2, 0));
  EXPECT_FALSE(c.GetYByX(3, 0));
  TGraphCurve e;
  EXPECT_FALSE(e.CalcYByX(1, y));
  c.SetColor(0x123456);  // not a standard colour: ignored
  EXPECT_EQ(c.Color(), 0x000000u);
  c.SetColor(0x0000FF);
  EXPECT_EQ(c.Color(), 0x0000FFu);
  std::vector<std::string> lines;
  c.AddValuesAsText(&lines, ffGeneral, 16, 9);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "2 4");
}

TEST(GraphCurve, FullViewLeavesOutNonNumbers) {
  const float inf = std::numeric_limits<float>::infinity();
  TGraphCurve a, b, hidden;
  for (float v : {1.0f, 2.0f, 3.0f}) a.AddPoint(v, v * 10);
  b.AddPoint(std::nanf(""), std::nanf(""));
  b.AddPoint(-inf, inf);
  b.AddPoint(5, -4);
  hidden.AddPoint(-1000, 1000);
  hidden.SetVisible(false);
  // Curve a supplies MinX 1 and MaxY 30, the one finite point of b supplies MaxX 5 and MinY -4.
  // Counting the hidden curve would show as -1000 and 1000.
  auto v = GetCurvesFullView({&a, &b, &hidden}, nullptr, false, false);
  ASSERT_TRUE(v.SetX && v.SetY);
  EXPECT_EQ(v.MinX, 1);
  EXPECT_EQ(v.MaxX, 5);
  EXPECT_EQ(v.MinY, -4);
  EXPECT_EQ(v.MaxY, 30);
  // no finite value at all: nothing set
  TGraphCurve n;
  n.AddPoint(std::nanf(""), inf);
  auto w = GetCurvesFullView({&n}, nullptr, false, false);
  EXPECT_FALSE(w.SetX || w.SetY);
  // a constant curve of 5 gives 0..5
  TGraphCurve k;
  k.AddPoint(0, 5);
  k.AddPoint(1, 5);
  auto z = GetCurvesFullView({&k}, nullptr, false, false);
  EXPECT_EQ(z.MinY, 0);
  EXPECT_EQ(z.MaxY, 5);
}

struct Info : TObject {
  std::string name;
};

TEST(CustomVariable, NamesFilterAssignSave) {
  TCustomVariable v;
  EXPECT_EQ(v.GetName(), "");
  int asked = 0;
  v.OnGetName = [&](TObject* d, std::string& t) {
    asked++;
    t = static_cast<Info*>(d)->name;
  };
  auto info = std::make_unique<Info>();
  info->name = "phi";
  v.SetData(std::move(info));
  EXPECT_EQ(v.GetName(), "phi");
  v.SetName("own");
  EXPECT_EQ(v.GetName(), "own");
  // Only the lookup before SetName reached the callback; a name of its own takes precedence.
  EXPECT_EQ(asked, 1);

  int fired = 0;
  v.OnChangeFilterParameters = [&](TObject*, TObject*) { fired++; };
  v.SetFilter_Max(1.0f);  // same value: fires all the same
  EXPECT_EQ(fired, 1);
  v.XValues = {-0.5f, 0.0f, 0.5f, 1.0f, 1.5f};
  v.YValues = {1, 2, 3, 4, 5};
  v.SetUseFilter(true);
  TSingleArray x, y;
  v.GetFilteredValues(&x, &y);
  // The filter runs from 0 to 1 on x, and each y goes or stays with its x.
  EXPECT_EQ(x, (TSingleArray{0.0f, 0.5f, 1.0f}));  // both ends kept
  EXPECT_EQ(y, (TSingleArray{2, 3, 4}));

  TSingleArray keepX{9}, keepY{9};
  TCustomVariable empty;
  // A variable without values leaves the output arrays as they were, so a caller can't take them
  // as emptied.
  empty.GetValues(&keepX, &keepY);
  EXPECT_EQ(keepX, TSingleArray{9});

  v.OnAssign = [](TObject* s, std::unique_ptr<TObject>& t, int32_t) {
    auto c = std::make_unique<Info>();
    c->name = static_cast<Info*>(s)->name + "'";
    t = std::move(c);
  };
  TCustomVariable copy;
  copy.Assign(v, 0);
  EXPECT_TRUE(copy.UseFilter());
  // Three, not five: the copy receives the values that pass the source's filter.
  EXPECT_EQ(copy.XValues.size(), 3u);
  ASSERT_NE(copy.Data(), v.Data());  // a descriptor of its own
  EXPECT_EQ(static_cast<Info*>(copy.Data())->name, "phi'");

  std::vector<std::string> lines;
  v.OnSaveData = [](TObject*, std::vector<std::string>& l, int32_t) { l.push_back("with grvar;"); };
  // The 2 indents the variable's own line; the callback's line follows it unchanged.
  v.Save(lines, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  with grwindowvar;");
  EXPECT_EQ(lines[1], "with grvar;");

  struct NoSave : TCustomVariable {
    bool GetCanSave() const override { return false; }
  } ns;
  lines.clear();
  ns.Save(lines, 0);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace qw
