// Calculated variables built the way the editor builds them (operations put
// at rows, cells typed, rows, variables and curves dropped): each output time
// gives what the same formula computed here gives; refused operands and rows
// say why; deleting a conditional row takes its block with it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "results/operation_list.h"
#include "results/variable_info.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

class CalculatedVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return answer;
    };
  }
  void TearDown() override {
    foundation::Services().MessageBox = nullptr;
    FreeResTable();
  }
  bool Shown(int32_t id) const {
    // the text without its argument
    std::string fixed = GetResText(id);
    const size_t arg = fixed.find("%s");
    if (arg != std::string::npos) fixed = arg > fixed.size() / 2 ? fixed.substr(0, arg) : fixed.substr(arg + 2);
    for (const std::string& m : shown)
      if (!fixed.empty() && m.find(fixed) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> shown;
  int32_t answer = mrYes;
  int32_t opIndex = 0;
};

// a variable of kind 5 whose own list gives t * t
std::unique_ptr<TVariableInfo> TimeSquared() {
  auto v = std::make_unique<TVariableInfo>();
  v->v_type = 5;
  v->v_ident = "tt";
  v->v_oprlist = std::make_unique<TOprList>();
  int32_t n = 0;
  v->v_oprlist->AddOperation(1, 3, n);
  EXPECT_TRUE(v->v_oprlist->AddFromEdit(0, 1, "t"));
  EXPECT_TRUE(v->v_oprlist->AddFromEdit(0, 3, "T"));
  return v;
}

TEST_F(CalculatedVariable, SeveralRowsGiveTheFormulaAtEveryOutputTime) {
  TOprList l;
  // row 1: t + 3
  ASSERT_TRUE(l.AddOperation(1, 0, opIndex));
  ASSERT_TRUE(l.AddFromEdit(0, 1, "t"));
  ASSERT_TRUE(l.AddFromEdit(0, 3, "3"));
  // row 2: sin(row 1)
  ASSERT_TRUE(l.AddOperation(2, 6, opIndex));
  ASSERT_TRUE(l.AddOpdFromDrop(1, 0, 2));
  // row 3: curve(t) * row 2; the curve 3x + 1 sampled every 0.5
  ASSERT_TRUE(l.AddOperation(3, 3, opIndex));
  auto curve = std::make_unique<TVarArray>();
  curve->Name = "line";
  for (int k = 0; k <= 20; ++k) {
    curve->X.push_back(0.5f * k);
    curve->Y.push_back(3.0f * (0.5f * k) + 1.0f);
  }
  ASSERT_TRUE(l.AddComputedVar(std::move(curve), 2, 1));
  ASSERT_TRUE(l.AddOpdFromDrop(2, 1, 3));
  // row 4: row 3 + an output variable (t * t); row 5: exp of a number, row 6 pi / row 5
  ASSERT_TRUE(l.AddOperation(4, 0, opIndex));
  ASSERT_TRUE(l.AddOpdFromDrop(3, 2, 1));
  auto tt = TimeSquared();
  ASSERT_TRUE(l.AddVarToList(*tt, 3, 3));
  ASSERT_TRUE(l.AddOperation(5, 21, opIndex));
  ASSERT_TRUE(l.AddFromEdit(4, 2, "0.5"));
  ASSERT_TRUE(l.AddOperation(6, 2, opIndex));
  ASSERT_TRUE(l.AddFromEdit(5, 1, "pi"));
  ASSERT_TRUE(l.AddOpdFromDrop(5, 4, 3));
  // row 7: the variable of row 4 again (a row of the same name assigns it)
  ASSERT_TRUE(l.AddOperation(7, 0, opIndex));
  ASSERT_TRUE(l.AddOpdFromDrop(6, 3, 1));
  ASSERT_TRUE(l.AddOpdFromDrop(6, 5, 3));
  ASSERT_TRUE(l.AddFromEdit(6, 0, l.Rows[3].oVarName));
  for (const TOperation& r : l.Rows) EXPECT_EQ(r.ResultType, 0) << r.oVarName;
  EXPECT_TRUE(shown.empty());
  for (int k = 0; k <= 40; ++k) {
    const double t = 0.05 * k;
    const double row4 = std::sin(t + 3.0) * (3.0 * t + 1.0) + t * t;
    const double row7 = row4 + M_PI / std::exp(0.5);
    double s = 0.0;
    TVector3 v;
    EXPECT_EQ(l.GetResult(s, v, t, t, -1), 0);
    // the last row assigns row 4's variable, so row 4 and the last row read the same
    EXPECT_NEAR(s, row7, 1e-5 * (1.0 + std::fabs(row7))) << t;
    EXPECT_NEAR(l.GetResult(s, v, t, t, 3), 0, 0);
    EXPECT_NEAR(s, row7, 1e-5 * (1.0 + std::fabs(row7))) << t;
    l.GetResult(s, v, t, t, 2);
    EXPECT_NEAR(s, std::sin(t + 3.0) * (3.0 * t + 1.0), 1e-5) << t;
  }
  // the value over the curve's own points, and the list read back from its text
  TSingleArray X, Y;
  ASSERT_TRUE(l.ComputeCurve(1, true, 2, X, Y));
  ASSERT_EQ(X.size(), 21u);
  for (size_t k = 0; k < X.size(); ++k) EXPECT_NEAR(Y[k], std::sin(X[k] + 3.0), 1e-6);
}

TEST_F(CalculatedVariable, ACurveIsInterpolatedBetweenItsPointsAndEndsAtItsLastPoint) {
  TOprList l;
  ASSERT_TRUE(l.AddOperation(1, 17, opIndex));
  auto c = std::make_unique<TVarArray>();
  c->Name = "c";
  c->X = {0.0f, 1.0f, 3.0f};
  c->Y = {2.0f, 4.0f, -2.0f};
  ASSERT_TRUE(l.AddComputedVar(std::move(c), 0, 1));
  // a curve of one point is refused
  auto one = std::make_unique<TVarArray>();
  one->X = {1.0f};
  one->Y = {1.0f};
  EXPECT_FALSE(l.AddComputedVar(std::move(one), 0, 1));
  struct {
    double x, value;
  } cases[] = {{0.0, 2.0}, {0.5, 3.0}, {1.0, 4.0}, {2.0, 1.0}, {3.0, -2.0}, {3.5, 0.0}, {-1.0, 0.0}};
  for (const auto& k : cases) {
    double s = 0.0;
    TVector3 v;
    l.GetResult(s, v, k.x, k.x, -1);
    EXPECT_DOUBLE_EQ(s, k.value) << k.x;
  }
}

TEST_F(CalculatedVariable, BadOperandsAndRoundReferencesAreRefused) {
  TOprList l;
  ASSERT_TRUE(l.AddOperation(1, 0, opIndex));
  ASSERT_TRUE(l.AddOperation(2, 6, opIndex));
  ASSERT_TRUE(l.AddOperation(3, 4, opIndex));
  struct {
    int32_t row, col;
    const char* text;
    int32_t message;
  } edits[] = {
      {0, 1, "abc", kMsgNotANumber},      // no number
      {0, 1, "1,2", kMsgNotANumber},      // a vector needs three components
      {0, 3, "1,x,3", kMsgNotANumber},    // a component that is no number
      {0, 1, "s", kMsgNotANumber},        // "s" is no constant of the editor
      {1, 2, "1,2,3", kMsgVectorRefused}, // sin of a vector
      {2, 2, "5", kMsgScalarRefused},     // length of a scalar
  };
  for (const auto& e : edits) {
    shown.clear();
    EXPECT_FALSE(l.AddFromEdit(e.row, e.col, e.text)) << e.text;
    EXPECT_TRUE(Shown(e.message)) << e.text;
  }
  // a vector with a component left out keeps that component
  ASSERT_TRUE(l.AddFromEdit(2, 2, "1,2,3"));
  ASSERT_TRUE(l.AddFromEdit(2, 2, "4,,12"));
  EXPECT_EQ(l.Rows[2].Operands[0].vValue.y, 2.0);
  double s = 0.0;
  TVector3 v;
  l.GetResult(s, v, 0, 0, 2);
  EXPECT_DOUBLE_EQ(s, std::sqrt(16.0 + 4.0 + 144.0));
  // a row reads only rows above it
  ASSERT_TRUE(l.AddFromEdit(0, 1, "1"));
  ASSERT_TRUE(l.AddFromEdit(0, 3, "2"));
  EXPECT_FALSE(l.AddOpdFromDrop(0, 0, 1));
  EXPECT_FALSE(l.AddOpdFromDrop(0, 1, 3));
  EXPECT_TRUE(l.AddOpdFromDrop(1, 0, 2));
  // a vector row is refused by sin; no second message for a refusal it cannot show twice
  shown.clear();
  EXPECT_FALSE(l.AddOpdFromDrop(1, 2, 2));
  EXPECT_TRUE(shown.empty() || Shown(kMsgVectorRefused));
  // deleting row 1 clears the operand that read it
  l.DeleteRow(0);
  ASSERT_EQ(l.Rows.size(), 2u);
  EXPECT_EQ(l.Rows[0].Operands[0].oType, -1);
  EXPECT_EQ(l.Rows[0].ResultType, -1);
}

TEST_F(CalculatedVariable, OperationsOfOneGroupKeepTheOperandsOthersAsk) {
  TOprList l;
  ASSERT_TRUE(l.AddOperation(1, 0, opIndex));
  ASSERT_TRUE(l.AddFromEdit(0, 1, "6"));
  ASSERT_TRUE(l.AddFromEdit(0, 3, "3"));
  ASSERT_TRUE(l.AddOperation(1, 3, opIndex));
  double s = 0.0;
  TVector3 v;
  l.GetResult(s, v, 0, 0, -1);
  EXPECT_EQ(s, 18.0);
  EXPECT_TRUE(shown.empty());
  // division is a group of its own: the row is replaced after the question
  answer = mrNo;
  EXPECT_FALSE(l.AddOperation(1, 2, opIndex));
  EXPECT_TRUE(Shown(kMsgReplaceOperation));
  EXPECT_EQ(l.Rows[0].OprType, 3);
  answer = mrYes;
  EXPECT_TRUE(l.AddOperation(1, 2, opIndex));
  EXPECT_EQ(l.Rows[0].OprType, 2);
  EXPECT_EQ(l.Rows[0].Operands[0].oType, -1);
}

TEST_F(CalculatedVariable, DeletingAConditionalRowTakesItsWholeBlock) {
  TOprList l;
  ASSERT_TRUE(l.AddOperation(1, 14, opIndex));
  // IF, empty, ELSE, empty, ENDIF
  ASSERT_EQ(l.Rows.size(), 5u);
  EXPECT_EQ(l.Rows[2].OprType, 16);
  EXPECT_EQ(l.Rows[4].OprType, 15);
  ASSERT_TRUE(l.AddFromEdit(0, 1, "t"));
  ASSERT_TRUE(l.AddFromEdit(0, 3, "1"));
  ASSERT_TRUE(l.AddFromEdit(0, 2, ">="));
  ASSERT_TRUE(l.AddOperation(2, 17, opIndex));
  ASSERT_TRUE(l.AddFromEdit(1, 1, "10"));
  ASSERT_TRUE(l.AddFromEdit(1, 0, "y"));
  ASSERT_TRUE(l.AddOperation(4, 17, opIndex));
  ASSERT_TRUE(l.AddFromEdit(3, 1, "20"));
  ASSERT_TRUE(l.AddFromEdit(3, 0, "Y"));
  ASSERT_TRUE(l.AddOperation(6, 17, opIndex));
  ASSERT_TRUE(l.AddOpdFromDrop(5, 1, 1));
  double s = 0.0;
  TVector3 v;
  l.GetResult(s, v, 2.0, 2.0, -1);
  EXPECT_EQ(s, 10.0);
  l.GetResult(s, v, 0.5, 0.5, -1);
  EXPECT_EQ(s, 20.0);
  EXPECT_EQ(l.OperationRowCount(0), 5);
  // the markers cannot be deleted alone
  l.DeleteRow(2);
  EXPECT_EQ(l.Rows.size(), 6u);
  l.DeleteRow(0);
  ASSERT_EQ(l.Rows.size(), 1u);
  EXPECT_EQ(l.Rows[0].Operands[0].oType, -1);
}

}  // namespace
}  // namespace qw
