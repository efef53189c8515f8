// Expression checks by kind: a table of texts accepted and refused for each
// kind of expression, statement lists of parametric positions, messages and
// the status code, and the storing helpers built on the check.
#include "model/expression_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/point_lists.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/common/log_capture.h"
#include "tests/modeltext/bounded_call.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/services.h"

namespace qw {
namespace {

using test::LogCapture;

class ExpressionChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStandardFunctions();
    InitFunctionLibrary();
    LoadResTable({"286=%s is not a number", "296=Error in the expression %s", "321=Division by zero",
                  "326=A symbol that may not follow", "350=Unknown name", "219=Division is not allowed: %s"});
    model.IdentifierList->AddIdentifier("a", 2, true, posLast, "");
  }
  void TearDown() override {
    FreeResTable();
    FreeFunctionLibrary();
  }
  TQWCustomObject model{nullptr};
};

TEST_F(ExpressionChecksTest, AcceptedAndRefusedByKind) {
  struct Case {
    const char* text;
    TExpressionType kind;
    bool accepted;
  };
  const Case cases[] = {
      {"sin(t)", etTimeFunction, true},
      {"sin(t)", etGeneralExpression, true},
      {"sin(t)", etAdvancedConst, false},
      {"sin(t)", etCurveExpression, false},
      {"sin(t)", etConstant, false},
      {"x*v+t", etBFrcExpression, true},
      {"x*v+t", etTimeFunction, false},
      {"p1+p2", etParGoExpression, true},
      {"p1+p2", etCurveExpression, false},
      {"p^2", etCurveExpression, true},
      {"p^2", etParGoExpression, false},
      {"t+x+v+p1+p2+p", etAllTypeExpression, true},
      {"_a = p1*2; _a + p2", etParGoExpression, true},
      {"_a = p1*2; _b = _a*p2; _b - _a", etParGoExpression, true},
      {"a = 1; a + p2", etParGoExpression, false},
      {"_a = p1; _a + t", etParGoExpression, false},
      {"1.5e3", etNumeric, true},
      {"1,5", etNumeric, false},
      {"a", etNumeric, false},
      {"2*a+3", etConstant, true},
      {"2*(a+1)", etConstant, true},
      {"a/2", etConstant, false},
      {"t*2", etConstant, false},
      {"a*2", etAdvancedConst, true},
      {"sqrt(a)+pi", etAdvancedConst, true},
      {"1/0", etAdvancedConst, false},
      {"a*-2", etAdvancedConst, false},
      {"(a+1", etAdvancedConst, false},
      {"a", etBrakeCoef, true},
      {"t", etResistance, false},
      {"sinx(1)", etTimeFunction, false},
      {"step(t,0,0,1,1)", etTimeFunction, true},
      {"a+", etAdvancedConst, false},
  };
  for (const Case& c : cases) {
    int32_t pos = -1;
    EXPECT_EQ(VerifyExpression(c.text, c.kind, &model, false, pos), c.accepted)
        << c.text << " as kind " << static_cast<int>(c.kind);
  }
  // an empty or blank text suits every kind
  for (int k = etConstant; k <= etExprNoType; ++k) {
    int32_t pos = 0;
    EXPECT_TRUE(VerifyExpression("  ", static_cast<TExpressionType>(k), &model, false, pos)) << k;
  }
}

// A plain number is checked without translating it: every kind gives it the
// answer and the status that the full check gives the same number in brackets
// (a numeric field takes no brackets: it is left out).
TEST_F(ExpressionChecksTest, PlainNumbersAreCheckedAsTheirFullCheckWould) {
  const char* numbers[] = {"0", "30", "-0.2", "1.5", "-0", "1e5", "2.5E-3", "-7e+2", "12345678901234567890",
                           "1e400", "0.000001", "  3.25 "};
  for (const char* number : numbers)
    for (int k = etConstant; k <= etExprNoType; ++k) {
      if (k == etNumeric) continue;
      SCOPED_TRACE(std::string(number) + " as kind " + std::to_string(k));
      const auto kind = static_cast<TExpressionType>(k);
      int32_t pos = 0;
      CalcErrorStatus.err_code = 77;
      const bool full = VerifyExpression("(" + std::string(number) + ")", kind, &model, false, pos);
      const int32_t fullStatus = CalcErrorStatus.err_code;
      CalcErrorStatus.err_code = 77;
      EXPECT_EQ(VerifyExpression(number, kind, &model, false, pos), full);
      EXPECT_EQ(CalcErrorStatus.err_code, fullStatus);
      EXPECT_EQ(InputError, !full);
    }
}

TEST_F(ExpressionChecksTest, WithoutAModelNoIdentifierIsKnown) {
  int32_t pos = 0;
  EXPECT_TRUE(VerifyExpression("2*pi", etAdvancedConst, nullptr, false, pos));
  EXPECT_FALSE(VerifyExpression("a*2", etAdvancedConst, nullptr, false, pos));
}

TEST_F(ExpressionChecksTest, UnknownNamesBecomePendingIdentifiers) {
  int32_t pos = 0;
  EXPECT_TRUE(VerifyExpression("q*2+a", etAdvancedConst, &model, false, pos));
  ASSERT_NE(model.IdentifierList->FindByName("q"), nullptr);
  EXPECT_EQ(model.IdentifierList->NewIdentifiers.Count(), 1);
  EXPECT_TRUE(VerifyExpression("2*r", etConstant, &model, false, pos));
  EXPECT_EQ(model.IdentifierList->NewIdentifiers.Count(), 2);
}

TEST_F(ExpressionChecksTest, MessagesAndTheStatusCode) {
  int32_t pos = 0;
  {
    LogCapture log;
    EXPECT_FALSE(VerifyExpression("1/0", etAdvancedConst, &model, false, pos));
    EXPECT_EQ(CalcErrorStatus.err_code, 0);
    EXPECT_TRUE(log.lines.empty());
  }
  {
    LogCapture log;
    EXPECT_FALSE(VerifyExpression("1/0", etAdvancedConst, &model, true, pos));
    EXPECT_EQ(CalcErrorStatus.err_code, 1);
    EXPECT_GT(pos, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Error in the expression 1/0"), std::string::npos);
    EXPECT_NE(log.lines[0].find("Division by zero"), std::string::npos);
  }
  {
    LogCapture log;
    EXPECT_FALSE(VerifyExpression("1,5", etNumeric, &model, true, pos));
    EXPECT_EQ(CalcErrorStatus.err_code, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("1,5 is not a number"), std::string::npos);
  }
  {
    LogCapture log;
    EXPECT_FALSE(VerifyExpression("a/2", etConstant, &model, false, pos));
    EXPECT_EQ(CalcErrorStatus.err_code, ceDivision);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(VerifyExpression("a/2", etConstant, &model, true, pos));
    EXPECT_EQ(log.lines.size(), 1u);
  }
  {
    // a local name without "_" is refused, with a message when asked
    LogCapture log;
    EXPECT_FALSE(VerifyExpression("a = 1; a + p2", etParGoExpression, &model, true, pos));
    EXPECT_EQ(CalcErrorStatus.err_code, 1);
    EXPECT_EQ(log.lines.size(), 1u);
  }
}

TEST_F(ExpressionChecksTest, ACheckThatFailsInsideIsNoPass) {
  // the model's user variables are asked through a service; one that fails
  // leaves the record without a code of its own
  modeltext::Services().UserVariable = [](TQWCustomObject*, const std::string&, TUserVariableFacts&) -> bool {
    throw std::runtime_error("the variables are not there");
  };
  int32_t pos = 0;
  LogCapture log;
  EXPECT_FALSE(VerifyExpression("w+1", etGeneralExpression, &model, true, pos));
  EXPECT_TRUE(InputError);
  modeltext::Services().UserVariable = nullptr;
  bool cause = false, shown = false;
  for (const std::string& l : log.lines) {
    cause = cause || l.find("the variables are not there") != std::string::npos;
    shown = shown || l.find("Error in the expression w+1") != std::string::npos;
  }
  EXPECT_TRUE(cause);
  EXPECT_TRUE(shown);
  // without the failing service the same text passes
  EXPECT_TRUE(VerifyExpression("w+1", etGeneralExpression, &model, false, pos));
}

TEST_F(ExpressionChecksTest, StoringHelpers) {
  int32_t code = 0;
  std::string target;
  SetExpressionParameter(&model, "2*a", code, target, false);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(target, "2*a");
  SetExpressionParameter(&model, "a/2", code, target, false);
  EXPECT_EQ(code, ceDivision);
  EXPECT_EQ(target, "a/2");
  // a good text keeps the code of the bad one before it
  SetExpressionParameter(&model, "sqrt(a)", code, target, true);
  EXPECT_EQ(code, ceDivision);
  EXPECT_EQ(target, "sqrt(a)");
  code = 0;
  SetExpressionParameter(&model, "sqrt(a)", code, target, true);
  EXPECT_EQ(code, 0);
  SetExpressionParameter(&model, "sin(t)", code, target, true);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(target, "sin(t)");
  code = -5;
  SetExpressionParameter(nullptr, "sin(t)", code, target, true);
  EXPECT_EQ(code, -5);
  EXPECT_EQ(target, "sin(t)");

  code = 0;
  SetIdentifierExpression("1a", code, target);
  EXPECT_EQ(code, 14);
  EXPECT_EQ(target, "1a");
  code = 0;
  SetIdentifierExpression("ok_1", code, target);
  EXPECT_EQ(code, 0);

  LogCapture log;
  CheckAdvancedConstExpression("sin(t)", &model, target);
  EXPECT_EQ(CalcErrorStatus.err_code, 12);
  EXPECT_EQ(target, "");
  EXPECT_EQ(log.lines.size(), 1u);
  CheckAdvancedConstExpression("sin(t)", nullptr, target);
  EXPECT_EQ(target, "sin(t)");
  CheckNumberOrExpression("1.5", &model, target);
  EXPECT_EQ(target, "1.5");
  CheckNumberOrExpression("a*4", &model, target);
  EXPECT_EQ(target, "a*4");
}

// Constant texts whose multiplying out would grow without bound are refused
// at once (as a number that does not convert), and whole powers up to the
// bound still pass; each check runs in a child bounded in time and memory.
TEST_F(ExpressionChecksTest, ConstantChecksEndWithinTheirBounds) {
  struct Case {
    std::string text;
    int32_t code;
  };
  std::string product;
  for (int i = 0; i < 40; ++i) product += "(a+1)*";
  const Case cases[] = {
      {"x^8155", ceBadNumber},
      {"2*x^8155+a", ceBadNumber},
      {"(a+1)^100", ceBadNumber},
      {product + "a", ceBadNumber},
      {"a^100*2", 0},
      {"(a+1)^3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string why;
    const auto outcome = test::RunBounded(
        [&] {
          int32_t code = 0;
          std::string target;
          SetExpressionParameter(&model, c.text, code, target, false);
          return std::to_string(code) + (target == c.text ? " kept" : " lost");
        },
        &why);
    if (!outcome) {
      ADD_FAILURE() << why;
      continue;
    }
    EXPECT_EQ(*outcome, std::to_string(c.code) + " kept");
  }
}

TEST_F(ExpressionChecksTest, VectorOfThreeExpressions) {
  std::array<std::string, 3> c;
  ReadVectorExpressions("1, 2, a*3", &model, c);
  EXPECT_EQ(c, (std::array<std::string, 3>{"1", "2", "a*3"}));
  ReadVectorExpressions("1, 2, 3, 4", &model, c);
  EXPECT_EQ(c, (std::array<std::string, 3>{"1", "2", ""}));
}

// a plain point for the list
class TCheckedPoint : public TBasicElement, public TPointListItem {
 public:
  using TBasicElement::TBasicElement;
  std::array<std::string, 3> Coords;
  void SetCoordinateExpression(int32_t i, const std::string& t) override { Coords[i - 1] = t; }
};

TEST_F(ExpressionChecksTest, PointListReportsARefusedCoordinate) {
  TPointListClass cls{TPointListKind::Point, [](TQWCustomObject* m, TReadWriteElement* o) {
                        return std::unique_ptr<TBasicElement>(std::make_unique<TCheckedPoint>(m, o));
                      }};
  TOOList<TBasicElement> list;
  int32_t error = 0;
  ReadPointList("{'a' '0' '1'}", list, cls, &model, false, error);
  EXPECT_EQ(error, 0);
  ReadPointList("{'a' 'sin(t)' '1'}", list, cls, &model, false, error);
  EXPECT_EQ(error, 12);
  // the text is kept all the same
  EXPECT_EQ(dynamic_cast<TCheckedPoint*>(list[0])->Coords[1], "sin(t)");
}

// A coordinate of a point list that is a plain number is read once, not
// checked and then evaluated: the point gets the same text, value (to the
// last bit), error code, status and input flag as the full check followed by
// the evaluation give; every other text goes the full way.
TEST_F(ExpressionChecksTest, PointListCoordinatesReadAsTheFullCheckAndEvaluation) {
  const char* texts[] = {"0", "30", "-0.2", "0.1", "1.5", "-0", "1e5", "2.5E-3", "-7e+2", "1e-3",
                         "12345678901234567890", "0.30000000000000004", "1e400", "-1e400", "1e-320", "1e-400",
                         "  3.25 ", "\t-4.5", ".5", "5.", "-.5", "+5", "1,5", "0x10", "1e", "1e+", "--1", "- 1",
                         "inf", "nan", "1.2.3", "1e5.5", "00012", "1_000", "", "   ", "a", "-a", "a*2", "1/0",
                         "sin(t)", "(0.5)"};
  TPointListClass cls{TPointListKind::Point, [](TQWCustomObject* m, TReadWriteElement* o) {
                        return std::unique_ptr<TBasicElement>(std::make_unique<TQW3DPoint>(m, o));
                      },
                      PointListItemOf};
  LogCapture log;
  for (const char* text : texts) {
    SCOPED_TRACE(std::string("'") + text + "'");
    // the full way, with a status that an earlier text left
    CalcErrorStatus.err_code = 77;
    int32_t pos = 0;
    const bool ok = VerifyExpression(text, etAdvancedConst, &model, false, pos);
    int32_t fullError = 0;
    if (!ok) fullError = CalcErrorStatus.err_code != 0 ? CalcErrorStatus.err_code : 12;
    else if (CalcErrorStatus.err_code != 0) fullError = CalcErrorStatus.err_code;
    std::string why;
    const double fullValue = EvalExpression(model.IdentifierList.get(), text, why);
    // a plain number is what the calculator makes of it in brackets
    double plain = 0;
    if (PlainDecimalValue(text, plain)) {
      EXPECT_EQ(std::bit_cast<uint64_t>(plain), std::bit_cast<uint64_t>(fullValue));
      EXPECT_EQ(plain, EvalExpression(model.IdentifierList.get(), std::string("(") + text + ")", why));
    }
    // the status and the flag after the check that follows a good number
    CalcErrorStatus.err_code = 0;
    VerifyExpression(text, etAdvancedConst, &model, false, pos);
    const int32_t fullStatus = CalcErrorStatus.err_code;
    const bool fullFlag = InputError;

    // the text first in its point: its error code and value
    CalcErrorStatus.err_code = 77;
    TOOList<TBasicElement> list;
    int32_t error = 0;
    ReadPointList(std::string("{'") + text + "' '0' '0'}", list, cls, &model, false, error);
    ASSERT_EQ(list.Count(), 1);
    auto* point = dynamic_cast<TQW3DPoint*>(list[0]);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetCoordExpression(1), text);
    EXPECT_EQ(std::bit_cast<uint64_t>(point->NumericValue(1)), std::bit_cast<uint64_t>(fullValue));
    EXPECT_EQ(error, fullError);

    // the text last: the status and the flag it leaves
    error = 0;
    ReadPointList(std::string("{'0' '0' '") + text + "'}", list, cls, &model, false, error);
    ASSERT_EQ(list.Count(), 1);
    point = dynamic_cast<TQW3DPoint*>(list[0]);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(std::bit_cast<uint64_t>(point->NumericValue(3)), std::bit_cast<uint64_t>(fullValue));
    EXPECT_EQ(CalcErrorStatus.err_code, fullStatus);
    EXPECT_EQ(InputError, fullFlag);
  }
}

TEST_F(ExpressionChecksTest, LibraryArgumentsAreCheckedByKindOnceInstalled) {
  modeltext::Services().VerifyExpression = nullptr;
  // the translation alone accepts a time function where a constant is wanted
  EXPECT_TRUE(VerifyArgumentExpression("sin(t)", etConstant, &model, false));
  InstallExpressionVerifier();
  EXPECT_FALSE(VerifyArgumentExpression("sin(t)", etConstant, &model, false));
  EXPECT_TRUE(VerifyArgumentExpression("2*a+3", etConstant, &model, false));
  modeltext::Services().VerifyExpression = nullptr;
}

}  // namespace
}  // namespace qw
