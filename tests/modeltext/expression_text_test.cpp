// Routines on expression texts: renaming, names in use, power rewriting,
// sign rules, splitting sums and products, multiplying out, positions.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/qw_exception.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"
#include "tests/modeltext/bounded_call.h"

namespace qw {
namespace {

// A library entry with nothing set but its Name. That is enough for routines that have to tell
// calls of library functions from other calls.
class TNamedFunction : public TQWCustomFunction {
 public:
  explicit TNamedFunction(const char* name) { Name = name; }
};

class ExpressionTextTest : public ::testing::Test {
 protected:
  // Registers three names, and the library takes over each entry. The scan test relies on "max"
  // and "varval" being known and on "g" being unknown: a known call goes to the function callback,
  // an unknown one is scanned inside.
  void SetUp() override {
    for (const char* n : {"max", "step", "varval"})
      CreateFunctionLibrary().Add(std::make_unique<TNamedFunction>(n));
  }
  // The library and AdamsConversionMode are shared by the whole program. Two tests switch the mode
  // on; without the reset here, later tests would scan under conversion rules.
  void TearDown() override {
    FreeFunctionLibrary();
    AdamsConversionMode = false;
  }
};

// Names are compared as wholes and without regard to case. In "x+max(x,2)*x1-1e5" the first x and
// the argument of max match, while the x inside "max" and "x1" does not, so the count is 2. A name
// followed by "(" is a call and stays, even with a blank before the bracket.
TEST_F(ExpressionTextTest, ReplaceSymbol) {
  struct Case {
    const char* oldName;
    const char* newName;
    const char* text;
    const char* result;
    int count;
  };
  const Case cases[] = {
      // longer names, exponents of numbers and function names stay
      {"x", "y", "x+max(x,2)*x1-1e5", "y+max(y,2)*x1-1e5", 2},
      {"e5", "k", "1e5+2.e5", "1e5+2.e5", 0},
      {"e", "k", "2.5e3+e*E", "2.5e3+k*k", 2},
      {"sin", "y", "sin(x)+sin", "sin(x)+y", 1},
      {"max", "y", "max (x, 1)", "max (x, 1)", 0},
      // names that differ only in letter case are counted, not replaced
      {"Mass", "mass", "Mass*2+MASS", "Mass*2+MASS", 2},
      {"X", "Y", "x+X", "Y+Y", 2},
      // quoted names of model objects are left alone
      {"x", "y", "\"x\"+x+dm(\"x.p\")", "\"x\"+y+dm(\"x.p\")", 1},
      {"x", "y", "", "", 0},
      {"a", "bb", "a*a/a", "bb*bb/bb", 3},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    std::string t = cs.text;
    // The text is edited in place and the count is returned, so both are checked. A count above 0
    // does not prove that the text changed, as the "Mass" case shows.
    EXPECT_EQ(ReplaceSymbol(cs.oldName, cs.newName, t), cs.count);
    EXPECT_EQ(t, cs.result);
  }
}

TEST_F(ExpressionTextTest, ScanExpressionIdentsCallbacks) {
  // the context reaches the callback unchanged: a stand-in for a model
  int modelToken = 0;
  TQWCustomObject* const model = reinterpret_cast<TQWCustomObject*>(&modelToken);
  int calls = 0;
  // What the callback leaves in token goes back into the text. Every token is counted, because the
  // result text alone would not show a token that was offered twice.
  auto ident = [&](std::string& token, TQWCustomObject* context) {
    EXPECT_EQ(context, model);
    ++calls;
    token = "id_" + token;
  };
  // Receives the name and the text between the brackets. The scan puts the brackets back itself:
  // "max" with "a, b" becomes "Fmax" and "[a, b]", written as "Fmax([a, b])".
  auto function = [](std::string& name, std::string& args) {
    name = "F" + name;
    args = "[" + args + "]";
  };
  // a library call goes to the function callback as a whole, other calls are
  // scanned inside; numbers are passed in fragments, exponents are not
  std::string t = "max(a, b)+g(c)*1.5e3";
  ScanExpressionIdents(t, ident, function, model);
  EXPECT_EQ(t, "Fmax([a, b])+g(id_c)*id_1.id_5e3");
  // The three calls are c, "1" and "5e3". a and b are not among them, since the function callback
  // took the whole argument text of max.
  EXPECT_EQ(calls, 3);

  // no identifier callback: nothing happens
  t = "max(a)+b";
  // The function callback is given here and still does not run: "max" gets no "F" in front.
  ScanExpressionIdents(t, nullptr, function, nullptr);
  EXPECT_EQ(t, "max(a)+b");

  // conversion mode: signs simplified, "," deleted, the scan goes on in the
  // rewritten argument text; an emptied name is removed
  AdamsConversionMode = true;
  calls = 0;
  // The cleared name leaves "(x)", and x is then scanned as an identifier. The comma goes, "--"
  // turns into " +", and y and z follow, which again makes three calls.
  t = "varval(x),y--z";
  ScanExpressionIdents(
      t, ident, [](std::string& name, std::string&) { name.clear(); }, model);
  EXPECT_EQ(t, "(id_x)id_y +id_z");
  EXPECT_EQ(calls, 3);
}

// The name asked for is trimmed and compared without regard to case. Function names, exponents of
// numbers and parts of longer names do not count as uses, while a quoted name is found by the text
// between its quotes.
TEST_F(ExpressionTextTest, NamesInUse) {
  EXPECT_FALSE(ExpressionContainsName("sin(a)+b", "sin"));
  EXPECT_TRUE(ExpressionContainsName("sin(a)+b", "A"));
  EXPECT_TRUE(ExpressionContainsName("sin(a)+b", " b "));
  EXPECT_FALSE(ExpressionContainsName("2e5+x", "e5"));
  EXPECT_FALSE(ExpressionContainsName("1.e5", "e5"));
  EXPECT_TRUE(ExpressionContainsName("e5+1", "e5"));
  EXPECT_FALSE(ExpressionContainsName("f (x)", "f"));
  EXPECT_TRUE(ExpressionContainsName("\"My Var\"*2", "my var"));
  EXPECT_FALSE(ExpressionContainsName("x1+x2", "x"));
  EXPECT_FALSE(ExpressionContainsName("", "x"));

  std::vector<std::string> names = {"b"};
  // New names are added in lower case, in the order they first appear. Starting from {"b"}, the
  // text adds a, c and "q r"; B and A are already in the list by then, and sin is a call.
  EXPECT_TRUE(AddExpressionNames("a+B*sin(c)+A+\"Q R\"", names));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c", "q r"}));
  // The result tells whether the list grew. Here both names are known already, so it is false.
  EXPECT_FALSE(AddExpressionNames("a*b", names));
}

// The base is the whole operand left of "^": a bracket group, a call with its arguments, a dotted
// name or a number with its exponent. A sign right after "^" belongs to the exponent. Blanks are
// kept, which is why "a ^ 2" gives "pow(a , 2)".
TEST_F(ExpressionTextTest, ReplacePowerOperators) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"a^2+(b+c)^x", "pow(a,2)+pow((b+c),x)"},
      {"a^b^c", "pow(pow(a,b),c)"},  // to the left, as the calculator reads it
      {"2.5^2", "pow(2.5,2)"},
      {"1e-5^2", "pow(1e-5,2)"},
      {"x1e-5^2", "x1e-pow(5,2)"},  // a name is no mantissa
      {"sin(x)^2", "pow(sin(x),2)"},
      {"a^-2", "pow(a,-2)"},
      {"a^f(x)*3", "pow(a,f(x))*3"},
      {"a^1.5e+3", "pow(a,1.5e+3)"},
      {"a ^ 2", "pow(a , 2)"},
      {"m.b^2", "pow(m.b,2)"},
      {"a+b", "a+b"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    std::string r;
    ReplacePowerOperators(cs.text, "pow", r);
    EXPECT_EQ(r, cs.result);
  }
}

// Lower-cases the text, drops white space and turns each power(a,b) into ((a)^(b)). Both arguments
// get brackets of their own, so a nested call is wrapped twice: power(a,2) becomes ((a)^(2)) and,
// as the base of the outer call, (((a)^(2))). A comma inside inner brackets does not separate
// arguments, and a missing second argument leaves "()".
TEST_F(ExpressionTextTest, NormalizePowerText) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"Power(x, 2)", "((x)^(2))"},
      {"power(power(a,2),b)+1", "((((a)^(2)))^(b))+1"},
      {"power(a,(b,c))", "((a)^((b,c)))"},
      {"mypower(a,b)", "my((a)^(b))"},  // matched inside a longer name
      {"powerx+1", "powerx+1"},
      {"power(a", "((a)^())"},
      {"A \t+ B", "a+b"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    std::string r;
    NormalizePowerText(cs.text, r);
    EXPECT_EQ(r, cs.result);
  }
}

// Two signs become one sign and one blank, so the text keeps its length and later characters keep
// their positions. "a---b" takes two steps: "--" gives "a +-b", then "+-" gives "a  -b".
TEST_F(ExpressionTextTest, SimplifySigns) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"a--b", "a +b"}, {"a**2", "a^ 2"}, {"a++b", "a +b"}, {"a+-b", "a -b"},
      {"a-+b", "a- b"}, {"a---b", "a  -b"}, {"a+b", "a+b"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    std::string t = cs.text;
    SimplifySigns(t);
    EXPECT_EQ(t, cs.result);
  }
}

TEST_F(ExpressionTextTest, SplitSumsProductsPowers) {
  std::vector<std::string> add, sub;
  // The result counts the terms of both lists: one added and two subtracted make 3. The minus
  // inside (c-d) does not split, and the leading minus puts a into sub without an empty term
  // before it.
  EXPECT_EQ(SplitSumTerms("-a+b*(c-d)-e", add, sub), 3);
  EXPECT_EQ(add, (std::vector<std::string>{"b*(c-d)"}));
  EXPECT_EQ(sub, (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(SplitSumTerms("1e+5+x1e+2", add, sub), 3);  // x1e is a name, 1e+5 a number
  // The lists are refilled by each call, not appended to, so the same vectors can be used again.
  EXPECT_EQ(add, (std::vector<std::string>{"1e+5", "x1e", "2"}));
  EXPECT_EQ(SplitSumTerms("  a[1+2] + f(x-1)  ", add, sub), 2);
  // Signs inside square brackets do not split either. Blanks at the ends of the text and before a
  // sign are dropped, but the one after "+" stays in front of f(x-1).
  EXPECT_EQ(add, (std::vector<std::string>{"a[1+2]", " f(x-1)"}));
  // An operand missing after the last sign is kept and counted as an empty term, so a caller can
  // detect it.
  EXPECT_EQ(SplitSumTerms("a+", add, sub), 2);
  EXPECT_EQ(add, (std::vector<std::string>{"a", ""}));

  std::vector<std::string> mul, div;
  // A "/" sends just the next factor to div: b goes there, and (c+d) after the following "*" is
  // back in mul.
  EXPECT_EQ(SplitProductFactors("2*a/b*(c+d)", mul, div), 4);
  EXPECT_EQ(mul, (std::vector<std::string>{"2", "a", "(c+d)"}));
  EXPECT_EQ(div, (std::vector<std::string>{"b"}));
  EXPECT_EQ(SplitProductFactors("2.5e-3*a+c", mul, div), 2);  // stops at the "+"
  EXPECT_EQ(mul, (std::vector<std::string>{"2.5e-3", "a"}));
  EXPECT_EQ(SplitProductFactors("a**", mul, div), 3);
  EXPECT_EQ(mul, (std::vector<std::string>{"a", "", ""}));

  std::string base, exponent;
  // Splits at the last "^" outside brackets and trims both parts. "a^b^c" therefore gives "a^b"
  // and "c", the same grouping to the left that ReplacePowerOperators uses.
  EXPECT_TRUE(SplitPower(" (a+b) ^ 2 ", base, exponent));
  EXPECT_EQ(base, "(a+b)");
  EXPECT_EQ(exponent, "2");
  EXPECT_TRUE(SplitPower("a^(2^3)", base, exponent));
  EXPECT_EQ(base, "a");
  EXPECT_EQ(exponent, "(2^3)");
  EXPECT_TRUE(SplitPower("a^b^c", base, exponent));
  EXPECT_EQ(base, "a^b");
  EXPECT_EQ(exponent, "c");
  // The one "^" stands inside brackets, so the text as a whole is a product and not a power.
  EXPECT_FALSE(SplitPower("(a^b)*c", base, exponent));
}

TEST_F(ExpressionTextTest, SimplifySumText) {
  struct Case {
    const char* text;
    const char* result;
  };
  // Like terms are not collected: (a-b)^2 keeps both b*a and a*b. Dividing a sum by c gives every
  // term the factor 1/c, while a sum below the "/" stays as it is. An exponent in brackets, as in
  // "(a)^(2)", is not taken for a whole power, and a^0 becomes "1".
  const Case cases[] = {
      {"(a+b)*c", "a*c+b*c"},
      {"(a-b)^2", "a*a-b*a+b*b-a*b"},
      {"2*(a+b)", "a*2+b*2"},
      {"-(a+b)", "-a-b"},
      {"-(a-b)", "b-a"},
      {"a^3", "a*a*a"},
      {"a^0", "1"},
      {"(a+b)/c", "a*1/c+b*1/c"},
      {"(a+b)^x", "(a+b)^x"},  // not a whole power: left as it is
      {"(a)^(2)", "(a)^(2)"},
      {"a/(b+c)", "a/(b+c)"},
      {"sin(a+b)", "sin(a+b)"},
      {"a+", "a+"},
      {"1e-5*a+2", "1e-5*a+2"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.text);
    std::string r;
    SimplifySumText(cs.text, r);
    EXPECT_EQ(r, cs.result);
  }
  std::string r;
  EXPECT_THROW(SimplifySumText("a^1e", r), EQWError);       // a number that does not convert
  // Since like terms stay apart, this power would have 2^30 terms, more than a thousand million.
  EXPECT_THROW(SimplifySumText("(a+b)^30", r), EQWError);   // too long to multiply out
  EXPECT_THROW(SimplifySumText("a^1e9", r), EQWError);
}

// Builds the long inputs and their expected results; n = 0 gives an empty text.
std::string Repeat(const std::string& piece, size_t n) {
  std::string r;
  r.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) r += piece;
  return r;
}

// Hostile texts for every rewriting routine: each call ends within its bounds,
// with the whole result or with an error, in a child process that is stopped
// when it runs out of time or memory.
TEST_F(ExpressionTextTest, HostileTextsEndWithinTheirBounds) {
  using TRoutine = std::function<std::string(const std::string&)>;
  // These wrappers give each routine the same shape, text in and text out, so that one table can
  // drive them all.
  const TRoutine normalize = [](const std::string& t) {
    std::string r;
    NormalizePowerText(t, r);
    return r;
  };
  const TRoutine multiplyOut = [](const std::string& t) {
    std::string r;
    SimplifySumText(t, r);
    return r;
  };
  // Returns a routine with the function name bound to it. The pointer is captured by value and
  // must outlive the routine, which string literals do.
  auto powerCalls = [](const char* name) {
    return TRoutine([name](const std::string& t) {
      std::string r;
      ReplacePowerOperators(t, name, r);
      return r;
    });
  };
  const TRoutine signs = [](const std::string& t) {
    std::string r = t;
    SimplifySigns(r);
    return r;
  };
  const TRoutine rename = [](const std::string& t) {
    std::string r = t;
    // The count goes in front of the text, so one comparison covers both.
    return std::to_string(ReplaceSymbol("x", "yy", r)) + " " + r;
  };
  // conversion mode with a function callback that wraps every call's
  // arguments in another call, which the scan then enters
  const TRoutine growing = [](const std::string& t) {
    AdamsConversionMode = true;
    std::string r = t;
    try {
      // "max(a)" becomes "max(max(a))", and the scan enters the argument and meets max(a) again.
      // Since max is in the library, this repeats without end until the scan itself refuses.
      ScanExpressionIdents(
          r, [](std::string&, TQWCustomObject*) {},
          [](std::string&, std::string& args) { args = "max(" + args + ")"; }, nullptr);
    } catch (...) {
      // "changed" matches neither expected outcome and so fails the case. With the text untouched,
      // the exception goes on to the handler that reports "error".
      if (r != t) return std::string("changed");  // a refused text stays as it was
      throw;
    }
    return r;
  };

  struct Case {
    const char* what;
    TRoutine routine;
    std::string text;
    std::string result;  // empty: EQWError
  };
  const std::string kError;
  // Several cases come in pairs around a bound: x^100 is written out as 99 times "x*" and a last
  // x, while x^101 is refused; 2000 powers pass and 100000 do not. In the case of 400 nested calls
  // each level has one argument, so it adds "((" in front and ")^())" behind. The 3000 groups
  // "(x)" stand side by side, not inside one another, and are refused all the same.
  const Case cases[] = {
      // "power(" at the end: no arguments, the text ends with the call
      {"unfinished call", normalize, "power(", "(()^())"},
      {"unfinished call in a statement", normalize, "P1x = power(", "p1x=(()^())"},
      {"unfinished second argument", normalize, "power(a,power(", "((a)^((()^())))"},
      {"calls nested too deeply", normalize, Repeat("power(", 200000), kError},
      {"calls nested 400 deep", normalize, Repeat("power(", 400) + "x" + Repeat(")", 400),
       Repeat("((", 400) + "x" + Repeat(")^())", 400)},
      {"many calls in one text", normalize, Repeat("power(a,b)+", 100000), Repeat("((a)^(b))+", 100000)},
      {"a text beyond the result bound", normalize, std::string(MaxExpressionTextLength + 1, 'a'), kError},
      // multiplying out: whole powers up to the bound only
      {"a large whole power", multiplyOut, "x^8155", kError},
      {"the largest whole power", multiplyOut, "x^100", Repeat("x*", 99) + "x"},
      {"one beyond the largest", multiplyOut, "x^101", kError},
      {"a power of a sum that grows too long", multiplyOut, "(a+b+c)^100", kError},
      {"groups nested too deeply", multiplyOut, Repeat("(x)*", 2999) + "(x)", kError},
      // power operators as calls
      {"a function name with a caret", powerCalls("^"), "a^b", kError},
      {"many powers", powerCalls("pow"), Repeat("a^2+", 2000), Repeat("pow(a,2)+", 2000)},
      {"powers beyond the work bound", powerCalls("pow"), Repeat("a^2+", 100000), kError},
      // signs and names
      {"a long run of signs", signs, Repeat("+-", 400000), Repeat(" -", 400000)},
      {"a name renamed everywhere", rename, Repeat("x+", 300000), "300000 " + Repeat("yy+", 300000)},
      {"a scan that grows without end", growing, "max(a)", kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& text = c.text;
    const std::string& expected = c.result;
    const TRoutine& routine = c.routine;
    std::string why;
    // The comparison is made inside the bounded call, so a short answer comes back instead of a
    // result that may have a million characters. On a mismatch the size and the first 60
    // characters are enough to see what happened.
    const auto outcome = test::RunBounded(
        [&]() -> std::string {
          try {
            const std::string r = routine(text);
            if (r == expected) return "same";
            return "a text of " + std::to_string(r.size()) + " characters: " + r.substr(0, 60);
          } catch (const EQWError&) {
            return "error";
          }
        },
        &why);
    // Without an outcome there is nothing to dereference. The reason is reported and the remaining
    // cases still run.
    if (!outcome) {
      ADD_FAILURE() << why;
      continue;
    }
    EXPECT_EQ(*outcome, expected.empty() ? "error" : "same");
  }
}

// Positions count from 1, and a scan returns the position where reading goes on. In "f(a,(b,c)) +
// 1" the list closes at 10, the blank at 11 is skipped, and the result is 12.
TEST_F(ExpressionTextTest, PositionRoutines) {
  std::vector<std::string> args;
  EXPECT_EQ(ParseArgumentList("f(a,(b,c)) + 1", 2, &args), 12);
  EXPECT_EQ(args, (std::vector<std::string>{"a", "(b,c)"}));
  EXPECT_EQ(ParseArgumentList("f( a , b)", 2, &args), 10);
  // Blanks inside the list stay part of the arguments; trimming is left to the caller.
  EXPECT_EQ(args, (std::vector<std::string>{" a ", " b"}));
  EXPECT_EQ(ParseArgumentList("x", 1, &args), 1);
  EXPECT_TRUE(args.empty());
  // Empty brackets give no arguments at all, while "(a," below gives a second, empty one.
  EXPECT_EQ(ParseArgumentList("()", 1, &args), 3);
  EXPECT_TRUE(args.empty());
  EXPECT_EQ(ParseArgumentList("(a,", 1, &args), 4);  // unmatched: to the end
  EXPECT_EQ(args, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(ParseArgumentList("(a)", 1, nullptr), 4);

  double v = 0;
  EXPECT_EQ(ScanNumber("1.5e-3 +x", 1, &v), 8);
  EXPECT_EQ(v, 0.0015);
  EXPECT_EQ(ScanNumber("x=25;", 3, &v), 5);
  EXPECT_EQ(v, 25);
  // Without a place for the value nothing is converted, so a lone "." is merely passed over. The
  // same text raises as soon as a value is wanted.
  EXPECT_EQ(ScanNumber(".", 1, nullptr), 2);
  EXPECT_THROW(ScanNumber("1e", 1, &v), EQWError);
  EXPECT_THROW(ScanNumber(".", 1, &v), EQWError);

  EXPECT_EQ(SkipWhite(" \t a", 1), 4);
  EXPECT_EQ(SkipWhite("a", 2), 2);
  EXPECT_EQ(SkipSquareBrackets("[a[b]]c", 1), 7);
  // An unclosed bracket runs to the end and gives the length plus 1. A start that is not on a
  // bracket comes back unchanged.
  EXPECT_EQ(SkipSquareBrackets("[a", 1), 3);
  EXPECT_EQ(SkipSquareBrackets("a", 1), 1);
  EXPECT_EQ(FindOpeningBracket("(a(b))", 6), 1);
  EXPECT_EQ(FindOpeningBracket("(a(b))", 5), 3);
  // Without an opening bracket the search ends at 1, the same answer as for a bracket at the first
  // character. The caller has to look at that character to tell the two apart.
  EXPECT_EQ(FindOpeningBracket("a)", 2), 1);
  EXPECT_EQ(ExtractBracketText("f(a(b))c", 2), "a(b)");
  EXPECT_EQ(ExtractBracketText("f(a", 2), "");
  EXPECT_EQ(ExtractBracketText("f(a)", 1), "");

  std::string a1, a2;
  // The start is the first character after "power(". The result is the place of the closing
  // bracket itself, here 14, and not the place after it as in ParseArgumentList.
  EXPECT_EQ(SplitPowerArguments("power(a,(b,c))", 7, a1, a2), 14);
  EXPECT_EQ(a1, "a");
  EXPECT_EQ(a2, "(b,c)");
  EXPECT_EQ(SplitPowerArguments("power(a,b", 7, a1, a2), 10);
  EXPECT_EQ(a2, "b");
  // A start at 8 lies beyond the six characters of the text and gives 0.
  EXPECT_EQ(SplitPowerArguments("power(", 8, a1, a2), 0);

  std::string t = "a b\tc\r\nd";
  RemoveWhiteSpace(t);
  EXPECT_EQ(t, "abcd");
  std::string r;
  CompactLowerText(" A\tB ", r);
  EXPECT_EQ(r, "ab");
  t = "a + \"x y\"\t+ 1\r\n";
  PrepareFormulaText(t);
  // Blanks between quotes belong to a name and survive. Letters keep their case too, unlike in
  // CompactLowerText.
  EXPECT_EQ(t, "a+\"x y\"+1");
  t = "a \"x y";  // unbalanced quotes: every blank goes
  PrepareFormulaText(t);
  EXPECT_EQ(t, "a\"xy");
  t = "A*\"x\"^2";  // nothing to take out: the text as it was
  PrepareFormulaText(t);
  EXPECT_EQ(t, "A*\"x\"^2");

  std::vector<int32_t> positions;
  // Quotes are listed whether or not they pair up; an odd count such as 3 shows that one is
  // unbalanced.
  EXPECT_EQ(QuotePositions("\"a\"b\"", positions), 3);
  EXPECT_EQ(positions, (std::vector<int32_t>{1, 3, 5}));
}

}  // namespace
}  // namespace qw
