// Formula helpers: the constant-expression check and its codes 1..8,
// reserved words, name rules, negation, number texts, error messages.
#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "modeltext/expressions/formula_helpers.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"

namespace qw {
namespace {

// Collects what the helpers send out: log lines go to lines, and the names handed to the lookup go
// to looked. The outcome of a check is read from the global CalcErrorStatus.
class FormulaHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The message texts come from this resource file; if it does not load, the test ends here.
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    foundation::Services().MessageLog = [this](const std::string& l) { lines.push_back(l); };
    lookup = [this](const std::string& name) { looked.push_back(name); };
  }
  // The logger captured this fixture, so it must not stay in the global services after the fixture
  // is gone.
  void TearDown() override { foundation::Services().MessageLog = nullptr; }
  std::vector<std::string> lines;
  std::vector<std::string> looked;
  TIdentifierLookup lookup;
};

TEST_F(FormulaHelpersTest, ConstantExpressionCheck) {
  struct Case {
    const char* text;
    int32_t code;
    const char* fragment;
    int32_t pos;
  };
  // Positions count from 0 here: in "2*a+sin(b)" the refused call starts at 4. The text is
  // multiplied out before it is judged, so "2*(a+b)" passes, while "(a+b)^x" keeps its bracket and
  // is cut at the "+", leaving "(a" as the fragment.
  const Case cases[] = {
      {"", 0, "", 0},
      {"2*a+3*b", 0, "", 0},
      {"2*(a+b)", 0, "", 0},              // multiplied out
      {"(a+b)^2*c", 0, "", 0},            // whole powers of brackets too
      {"2 * a + 3", 0, "", 0},            // white space does not count
      {"1e-5*a", 0, "", 0},               // the exponent sign is no term separator
      {"1E200", 0, "", 0},                // an upper-case E is not range-checked
      {"-a+.5", 0, "", 0},
      {"a/2", 8, "/", 1},
      {"t*2", 2, "t", 0},
      {"2*a+sin(b)", 5, "sin(b)", 4},
      {"(a+b)^x", 5, "(a", 0},            // not a whole power; terms end at any sign
      {"1e200", 4, "1e200", 0},
      {"2*1e-101", 4, "1e-101", 2},
      {"1e5.5", 4, "1e5.5", 0},
      {"2$", 4, "2$", 0},
      {"a*begin", 1, "begin", 2},
      {"_x*2", 1, "_x", 0},
      {"a**", 7, "", 2},                  // the empty factor: the text's length - 1
      {"a+", 6, "", 1},
      {"a$b", 3, "a$b", 0},
      {"a.b", 3, "a.b", 0},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    // A value that no case expects, so that a code of 0 proves the check has set it.
    CalcErrorStatus.err_code = 99;
    CheckLinearExpression(lookup, cs.text);
    EXPECT_EQ(CalcErrorStatus.err_code, cs.code);
    if (cs.code != 0) {
      EXPECT_EQ(CalcErrorStatus.err_str, cs.fragment);
      EXPECT_EQ(CalcErrorStatus.err_pos, cs.pos);
    }
  }
  EXPECT_TRUE(lines.empty());
}

TEST_F(FormulaHelpersTest, CheckLooksUpEveryName) {
  CheckLinearExpression(lookup, "2*a+b*(c+a)");
  EXPECT_EQ(CalcErrorStatus.err_code, 0);
  // Names are looked up in the multiplied-out text, once for each occurrence. b*(c+a) turns into
  // c*b+a*b, so a and b are both reported twice. A lookup must cope with repeated names.
  EXPECT_EQ(looked, (std::vector<std::string>{"a", "c", "b", "a", "b"}));  // 2*a+c*b+a*b
  looked.clear();
  // a is looked up, then t gives code 2, and b is not reached.
  CheckLinearExpression(lookup, "a*t*b");  // the first error stops the check
  EXPECT_EQ(CalcErrorStatus.err_code, 2);
  EXPECT_EQ(looked, (std::vector<std::string>{"a"}));
  // without a lookup the check still runs
  CheckLinearExpression(nullptr, "x*2");
  EXPECT_EQ(CalcErrorStatus.err_code, 0);
  // a text that cannot be multiplied out raises
  EXPECT_THROW(CheckLinearExpression(lookup, "(a+b)^40"), EQWError);
}

// IsReservedWord ignores case, outer blanks and one trailing "_". With false as the second
// argument a name that begins with "_" counts as reserved too; with true it does not.
TEST_F(FormulaHelpersTest, ReservedWordsAndNames) {
  EXPECT_TRUE(IsReservedWord("Begin_", true));
  EXPECT_TRUE(IsReservedWord(" end ", true));
  EXPECT_TRUE(IsReservedWord("SUBINDX", true));
  EXPECT_TRUE(IsReservedWord("_x", false));
  EXPECT_FALSE(IsReservedWord("_x", true));
  EXPECT_FALSE(IsReservedWord("begin__", true));  // one trailing "_" only
  EXPECT_FALSE(IsReservedWord("ends", true));
  EXPECT_FALSE(IsReservedWord("", false));
  EXPECT_FALSE(IsReservedWord("   ", false));
  for (const char* w : ReservedWords) EXPECT_TRUE(IsReservedWord(w, true)) << w;

  // Only the lower-case "t" is refused; case matters here, unlike in IsReservedWord.
  EXPECT_FALSE(IsValidIdentName("t"));
  EXPECT_TRUE(IsValidIdentName("T"));
  EXPECT_FALSE(IsValidIdentName("2a"));
  EXPECT_TRUE(IsValidIdentName("_a"));
  EXPECT_TRUE(IsValidIdentName("a1_"));
  EXPECT_FALSE(IsValidIdentName("a b"));
  EXPECT_FALSE(IsValidIdentName("a.b"));
  EXPECT_FALSE(IsValidIdentName(""));

  // Judges by the first character, so "-x" passes as well, and so does an empty text. A true
  // result does not mean that the text converts to a number.
  EXPECT_TRUE(IsNumberStart(""));
  EXPECT_TRUE(IsNumberStart("+1"));
  EXPECT_TRUE(IsNumberStart("-x"));
  EXPECT_TRUE(IsNumberStart(".5"));
  EXPECT_TRUE(IsNumberStart("7"));
  EXPECT_FALSE(IsNumberStart("a1"));

  // Starts from a cleared status, so that the 0 below is not left over from another check.
  CalcErrorStatus = TCalcErrorStatus();
  EXPECT_TRUE(IsIdentifierText("x_1"));
  EXPECT_EQ(CalcErrorStatus.err_code, 0);
  EXPECT_FALSE(IsIdentifierText("1x"));
  EXPECT_FALSE(IsIdentifierText(""));
  // The result and the status answer different questions: true says the text has the form of a
  // name, and err_code 1 says it may not be used as one. A caller has to look at both.
  EXPECT_TRUE(IsIdentifierText("Begin"));  // still a name, but reserved
  EXPECT_EQ(CalcErrorStatus.err_code, 1);
  EXPECT_EQ(CalcErrorStatus.err_str, "Begin");
}

TEST_F(FormulaHelpersTest, NumbersAndNegation) {
  // Starts at -1 so that the 0 for an empty text must come from the call.
  double v = -1;
  EXPECT_TRUE(TryStrToFloatValue("", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(TryStrToFloatValue("1.5e3", v));
  EXPECT_EQ(v, 1500);
  EXPECT_FALSE(TryStrToFloatValue("1,5", v));
  EXPECT_FALSE(TryStrToFloatValue(" 1", v));

  struct Case {
    const char* text;
    const char* result;
  };
  // A text that converts is negated as a number and written anew, so "1e3" becomes "-1000" and
  // "-2" loses its sign. Other texts are put in brackets, since a bare minus before a+b would
  // apply to a alone.
  const Case cases[] = {
      {"3.5", "-3.5"}, {"-2", "2"},       {"1e3", "-1000"},
      {"a+b", "-(a+b)"}, {"0.1", "-0.1"}, {"x", "-(x)"},
  };
  for (const auto& cs : cases) {
    std::string r;
    NegateExpressionText(cs.text, r);
    EXPECT_EQ(r, cs.result) << cs.text;
  }
  EXPECT_TRUE(AlwaysTrue());
}

TEST_F(FormulaHelpersTest, ErrorMessages) {
  ShowExpressionError(8, "a/2");
  ShowExpressionError(1, "begin");
  // 9 and 0 lie outside the codes 1 to 8 and give the plain "Error" without the expression.
  ShowExpressionError(9, "x");
  ShowExpressionError(0, "x");
  // Must stop the test on a wrong count, because the lines below are read by index.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[error] Division is not allowed in a constant expression: a/2");
  EXPECT_EQ(lines[1], "[error] begin is a reserved word and cannot be used as a name in an expression");
  EXPECT_EQ(lines[2], "[error] Error");
  EXPECT_EQ(lines[3], "[error] Error");
  // every code has its text
  for (int32_t code = 1; code <= 8; ++code) EXPECT_FALSE(GetResText(211 + code).empty()) << code;
}

}  // namespace
}  // namespace qw
