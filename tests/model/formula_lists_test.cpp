// Formula lists, one-off evaluation and the reader's error-code messages:
// empty and out-of-range formulas, normalisation, evaluation errors kept and
// shown once, compile errors passed on, numbers without the calculator, the
// scope of identifiers and constants, and the code-to-message table with the
// modes of its box.
#include "model/formula_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "model/identifiers.h"
#include "modeltext/read_write_element.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "foundation/services.h"

namespace qw {
namespace {

// Stands in for the message box: while it lives, each request is recorded and answered with the
// current value of answer, so no window opens and a test can check text, type and buttons
// afterwards.
struct BoxCapture {
  std::vector<TMessageRequest> requests;
  int32_t answer = mrOk;
  BoxCapture() {
    // The handler captures this, so the object has to stay where it was built. The destructor
    // clears the hook, since a call after that would write into a dead vector. It sets null and
    // doesn't restore an earlier handler, so two captures shouldn't overlap.
    foundation::Services().MessageBox = [this](const TMessageRequest& rq, bool&) {
      requests.push_back(rq);
      return answer;
    };
  }
  ~BoxCapture() { foundation::Services().MessageBox = nullptr; }
};

// Gives each test its own function library and a small message table. The table is partial on
// purpose of the checks below: a number it lacks, such as 317, lets MessageModes exercise the
// fallback to 272.
class FormulaListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStandardFunctions();
    CreateFunctionLibrary();
    LoadResTable({"2=The name is empty", "272=Error: %s", "274=The file %s cannot be created", "296=Bad expression %s",
                  "898=Unknown name"});
  }
  void TearDown() override {
    FreeResTable();
    FreeFunctionLibrary();
  }
};

// a library function without a value: calling it raises
class TNoValue : public TQWCustomFunction {
 public:
  // Exactly one constant argument is accepted, so novalue(1) gets through compilation and the
  // failure comes only when the formula is calculated.
  TNoValue() {
    Name = "novalue";
    nArgMin = 1;
    NArgMax = 1;
    ArgTypes = {atConst};
  }
};

TEST_F(FormulaListsTest, EmptyAndOutOfRangeFormulas) {
  TEvaluatorList list;
  list.AddFormula("   ");
  list.AddFormula("Power(2, 3) + 1");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Calc(0), 0.0);
  EXPECT_EQ(list.Calc(1), 9.0);
  // Indexes past either end give 0 and don't raise, the same result as the blank formula in slot
  // 0.
  EXPECT_EQ(list.Calc(5), 0.0);
  EXPECT_EQ(list.Calc(-1), 0.0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// The slot is added even though AddFormula throws, so a caller that catches the error still has
// one slot per formula, and the failed one calculates as 0.
TEST_F(FormulaListsTest, CompileErrorPassesOnAndLeavesAnEmptySlot) {
  TEvaluatorList list;
  EXPECT_THROW(list.AddFormula("1.2.3*2"), EQWError);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Calc(0), 0.0);
}

TEST_F(FormulaListsTest, EvaluationErrorIsKeptAndShownOnce) {
  // The library takes ownership of the function, and it must be there before AddFormula compiles a
  // text that names it.
  FunctionLibrary->Add(std::make_unique<TNoValue>());
  TEvaluatorList list;
  list.AddFormula("2+novalue(1)");
  BoxCapture box;
  // The second call fails to give a value too, yet the request count below stays at 1: the error
  // is reported once per list entry and not on every calculation.
  EXPECT_EQ(list.Calc(0), 0.0);
  EXPECT_EQ(list.Calc(0), 0.0);
  EXPECT_FALSE(list.LastError().empty());
  ASSERT_EQ(box.requests.size(), 1u);
  EXPECT_EQ(box.requests[0].DlgType, mtError);
}

TEST_F(FormulaListsTest, OneOffEvaluation) {
  TIdentifierList idents;
  idents.AddIdentifier("a", 3, true, posLast, "");
  struct Case {
    TIdentifierList* list;
    const char* text;
    double value;
  };
  const double pi = 3.141592653589793;
  // A null list still allows numbers, arithmetic and pi. Names ignore case, as "A * 2" finds a,
  // and t counts as 0 here, so "t+1" gives 1. With a = 3, sqrt(a+6) is sqrt(9) = 3.
  const Case cases[] = {
      {nullptr, "2.5", 2.5},    {nullptr, " -1e3 ", -1000}, {&idents, "a*2", 6},   {&idents, "A * 2", 6},
      {nullptr, "2*3", 6},      {nullptr, "pi/2", pi / 2},  {&idents, "", 0},      {&idents, "sqrt(a+6)", 3},
      {&idents, "t+1", 1},      {nullptr, "   ", 0},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_DOUBLE_EQ(EvalExpression(c.list, c.text, error), c.value) << c.text;
    EXPECT_EQ(error, "") << c.text;
  }
  // the calculator is left cleared
  EXPECT_FALSE(GlobalParser->fOnGetIdentifierReference);
  EXPECT_FALSE(GlobalParser->fOnGetVariableReference);
}

TEST_F(FormulaListsTest, BadFormulasGiveTheirError) {
  TIdentifierList idents;
  std::string error;
  EXPECT_EQ(EvalExpression(&idents, "zz*2", error), 0.0);
  EXPECT_EQ(error, "unknown name zz");
  EXPECT_EQ(EvalExpression(&idents, "1.2.3+1", error), 0.0);
  EXPECT_FALSE(error.empty());
  // the plain form shows the error and raises nothing
  BoxCapture box;
  // Without an error argument the failure goes to the message box instead of a string, and the
  // result is still 0.
  EXPECT_NO_THROW(EXPECT_EQ(EvalExpression(&idents, "1.2.3+1"), 0.0));
  ASSERT_FALSE(box.requests.empty());
  EXPECT_EQ(box.requests.back().DlgType, mtError);
  EXPECT_NE(box.requests.back().Msg.find("1.2.3+1"), std::string::npos);
}

TEST_F(FormulaListsTest, EvaluationAtATime) {
  TIdentifierList idents;
  idents.AddIdentifier("k", 2, true, posLast, "");
  EXPECT_DOUBLE_EQ(EvalExpressionAt(&idents, "t^2", 3), 9.0);
  EXPECT_DOUBLE_EQ(EvalExpressionAt(&idents, "k*t", 1.5), 3.0);
  EXPECT_DOUBLE_EQ(EvalExpressionAt(nullptr, "7", 1.5), 7.0);
  // Unlike EvalExpression, this form lets the compile error reach the caller. The next check shows
  // that the calculator's identifier hook is cleared even when the call ends by throwing.
  EXPECT_THROW(EvalExpressionAt(&idents, "1.2.3", 0), EQWError);
  EXPECT_FALSE(GlobalParser->fOnGetIdentifierReference);
}

TEST_F(FormulaListsTest, ReaderCodesAndTheirMessages) {
  struct Case {
    int32_t code, message;
  };
  // Besides the mapped codes, the table probes values just outside them, such as 0, 14, 200 and
  // 223, and a negative one. These all fall back to 272.
  const Case cases[] = {{1, 317},   {2, 318},   {3, 319},    {4, 320},     {5, 289},   {11, 295}, {12, 296},
                        {13, 297},  {201, 298}, {207, 304},  {208, 2},     {209, 274}, {219, 284}, {220, 285},
                        {221, 287}, {222, 912}, {300, 40458}, {700, 110317}, {0, 272},  {14, 272}, {200, 272},
                        {223, 272}, {299, 272}, {1000, 272}, {-1, 272}};
  for (const Case& c : cases) EXPECT_EQ(ReaderErrorMessageNumber(c.code), c.message) << c.code;
}

// the reader's own refusals have messages of their own
TEST_F(FormulaListsTest, ReaderRefusalCodesHaveMessages) {
  EXPECT_EQ(ReaderErrorMessageNumber(kReadCodeNestedTooDeep), 305);
  EXPECT_EQ(ReaderErrorMessageNumber(kReadCodeFileCycle), 306);
}

TEST_F(FormulaListsTest, MessageModes) {
  BoxCapture box;
  EXPECT_FALSE(ErrorCodeToMessage(208, "", 1));
  ASSERT_EQ(box.requests.size(), 1u);
  EXPECT_EQ(box.requests[0].Msg, "The name is empty");
  EXPECT_EQ(box.requests[0].DlgType, mtError);

  EXPECT_FALSE(ErrorCodeToMessage(209, "/tmp/x.dat", 2));
  EXPECT_EQ(box.requests[1].Msg, "The file /tmp/x.dat cannot be created");
  EXPECT_EQ(box.requests[1].DlgType, mtInformation);

  // Only mode 3 asks a question, so its result follows the answer: mrYes gives true, mrNo false.
  // Modes 1 and 2 returned false above although the box answered mrOk.
  box.answer = mrYes;
  EXPECT_TRUE(ErrorCodeToMessage(999, "abc", 3));
  EXPECT_EQ(box.requests[2].Msg, "Error: abc");
  EXPECT_EQ(box.requests[2].DlgType, mtConfirmation);
  EXPECT_EQ(box.requests[2].Buttons, static_cast<TMsgDlgButtons>(mbYes | mbNo));
  box.answer = mrNo;
  EXPECT_FALSE(ErrorCodeToMessage(999, "abc", 3));

  // Modes outside 1 to 3 show nothing, so the count stays at the four boxes from the calls above.
  EXPECT_FALSE(ErrorCodeToMessage(3, "x", 0));
  EXPECT_FALSE(ErrorCodeToMessage(3, "x", 7));
  EXPECT_EQ(box.requests.size(), 4u);

  // a code whose message text is missing shows message 272
  ErrorCodeToMessage(1, "stmt", 1);
  // Code 1 maps to 317, which the fixture's table lacks, so the text of 272 is used with "stmt"
  // filled in.
  EXPECT_EQ(box.requests.back().Msg, "Error: stmt");
}

// Notes what gets registered without evaluating it, so the test can compare the texts and the
// target addresses.
class TRecordingRegistry : public TExpressionRegistry {
 public:
  std::vector<std::pair<std::string, double*>> Entries;
  void RegisterExpression(const std::string& Text, double* Value) override { Entries.emplace_back(Text, Value); }
};

TEST_F(FormulaListsTest, SymbolicPointsOfAContour) {
  TIdentifierList idents;
  idents.AddIdentifier("a", 3, true, posLast, "");
  idents.AddIdentifier("b", 4, true, posLast, "");
  TCustomContinuum contour;
  contour.Add(std::make_unique<TCurve>("a*2", "1"));
  contour.Add(std::make_unique<TCurve>("0", "b+ab"));
  contour.Add(std::make_unique<TCurve>("5", "6"));
  // Added after the curves were built, to show that names are looked up at evaluation: the second
  // curve's Y becomes 4 + 10 = 14.
  idents.AddIdentifier("ab", 10, true, posLast, "");
  EvalSymbolicPoints(&idents, &contour);
  EXPECT_DOUBLE_EQ(contour.GetCurve(0)->X(), 6.0);
  EXPECT_DOUBLE_EQ(contour.GetCurve(0)->Y(), 1.0);
  EXPECT_DOUBLE_EQ(contour.GetCurve(1)->Y(), 14.0);
  EXPECT_DOUBLE_EQ(contour.GetCurve(2)->X(), 5.0);
  EXPECT_EQ(contour.GetCurve(0)->SymbolicX(), "a*2");

  // Whole names are matched, so renaming b leaves ab alone. The result is 1 for the single
  // coordinate changed.
  EXPECT_EQ(RenameIdentInPoints(&contour, "b", "bb"), 1);
  EXPECT_EQ(contour.GetCurve(1)->SymbolicY(), "bb+ab");
  EXPECT_TRUE(contour.GetCurve(1)->SymbolicYValue);
  EXPECT_EQ(RenameIdentInPoints(&contour, "q", "r"), 0);
  EXPECT_EQ(RenameIdentInPoints(nullptr, "a", "b"), 0);

  TRecordingRegistry registry;
  BindSymbolicPoints(&registry, &contour);
  // Just the two coordinates with names in them are registered; plain numbers such as "5" are not.
  // The pointers lead straight to the curves' own fields, so the contour must outlive any use of
  // them.
  ASSERT_EQ(registry.Entries.size(), 2u);
  EXPECT_EQ(registry.Entries[0].first, "a*2");
  EXPECT_EQ(registry.Entries[0].second, &contour.GetCurve(0)->FX);
  EXPECT_EQ(registry.Entries[1].second, &contour.GetCurve(1)->FY);
  // A null contour is accepted and does nothing.
  EvalSymbolicPoints(&idents, nullptr);
}

}  // namespace
}  // namespace qw
