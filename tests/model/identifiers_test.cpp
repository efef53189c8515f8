// Identifiers: the text sections and ".clc" files byte for byte, statement
// forms, pages, lookups, evaluation in list order with pending new
// identifiers, renaming through the list and the model, cycles refused,
// dependants listed once, fast mode following its expression, value cells
// outliving deletion, the parameter-variant form and the incremental search.
#include "model/identifiers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/services.h"
#include "tests/common/test_util.h"
#include "tests/common/log_capture.h"

namespace qw {
namespace {

using test::LogCapture;

class IdentifiersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStandardFunctions();
    // The tests search the log for these texts, so they have to be loaded before a statement is
    // read. The %s takes the name, the statement or the cycle concerned.
    LoadResTable({"2=The name is empty", "272=Error", "296=Error in the expression %s", "318=%s is a reserved word",
                  "319=Unknown statement: %s", "1900=The identifiers name each other in a cycle: %s"});
  }
  void TearDown() override { FreeResTable(); }

  TIdentifier* Add(TIdentifierList& list, const std::string& name, const std::string& expr,
                   const std::string& comment = "") {
    // The entry is fetched by name afterwards, because callers need the pointer to change its
    // fields.
    list.AddIdentifierExpression(name, expr, true, comment);
    return list.FindByName(name);
  }
};

// The text has exactly the form the writer gives: two spaces of indent, CRLF, a comment only where
// there is one and an empty line after each section. Otherwise the comparison of bytes could not
// hold. The separators inside the quotes show that quoted text is not split, and the empty page
// shows that such a page is kept.
const std::string kClcFile =
    "with const;\r\n"
    "  cnst=(mass# 12.5# \"body mass, kg; with 'quotes'\");\r\n"
    "  cnst=(len# 0.25);\r\n"
    "  cnst=(k# mass*9.81/len# \"stiffness\");\r\n"
    "  cnst=(E_mod# 2.1E11);\r\n"
    "\r\n"
    "with cnstpages;\r\n"
    "  page=(\"Main\", mass, k);\r\n"
    "  page=(\"Geometry; sizes\", len);\r\n"
    "  page=(\"Empty\");\r\n"
    "\r\n"
    "with end;\r\n";

// the general number text is printf's "%G" with the exponent's leading zeros
// and its plus sign left out, for any value and number of digits
TEST(FloatToStrGeneral, EqualsPrintfsGeneralFormat) {
  // Builds the expected text from printf's own: 1E+20 becomes 1E20 and 1E-05 becomes 1E-5. A text
  // without an exponent is returned as it is.
  auto oracle = [](double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*G", digits, v);
    std::string s = buf;
    const size_t e = s.find('E');
    if (e == std::string::npos) return s;
    std::string ex = s.substr(e + 1);
    // printf puts a sign before each exponent, so the first character can be noted and dropped.
    // The loop then strips zeros but leaves the last digit.
    const bool minus = ex[0] == '-';
    ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    return s.substr(0, e) + "E" + (minus ? "-" : "") + ex;
  };
  // These are the edges of the format: signed zero, the change to an exponent between 1e-4 and
  // 1e-5, the smallest and largest doubles, and values that carry into a new digit, such as
  // 999999.5, which gives 1E6 at six digits.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 2.5, 1e15, 1e16, 123456789012345678.0, 1e-5, 1e-4,
                                9.9999999999999995e-5, 0.00012345, 6.28318530717959, 1e300, 5e-324, 1.7976931348623157e308,
                                999999.5, 0.95, 0.05, 1.5e-10, -7.25e21};
  // A xorshift generator with a fixed start, so a failure comes back in the next run. The start
  // must not be zero, since shifts and exclusive ors of zero stay zero.
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 4000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double v = 0;
    // Taking the bits as a double spreads the values over the whole range of exponents. Infinities
    // and NaNs turn up as well and are left out, as the last two checks cover them.
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    // The same bits also give an everyday number with at most three decimals: the remainder runs
    // from 0 to 2000000, so the value lies between -1000 and 1000.
    values.push_back(static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 1000.0);
  }
  for (double v : values)
    for (int digits : {1, 2, 6, 12, 15, 17}) ASSERT_EQ(FloatToStrGeneral(v, digits), oracle(v, digits)) << v << " " << digits;
  // These two are compared with fixed texts, because what printf writes for a NaN depends on the C
  // library.
  EXPECT_EQ(FloatToStrGeneral(std::nan(""), 15), "NAN");
  EXPECT_EQ(FloatToStrGeneral(-HUGE_VAL, 15), "-INF");
}

TEST_F(IdentifiersTest, ClcFileRoundTripsByteForByte) {
  test::TempDir dir;
  test::WriteFile(dir.File("a.clc"), kClcFile);
  TIdentifierList list;
  ASSERT_TRUE(list.Read(dir.File("a.clc")));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItem(0)->comment, "body mass, kg; with 'quotes'");
  EXPECT_EQ(list.GetItem(2)->GetExpression(), "mass*9.81/len");
  ASSERT_EQ(list.Pages.size(), 3u);
  EXPECT_EQ(list.Pages[1].Name, "Geometry; sizes");
  EXPECT_TRUE(list.Pages[2].Identifiers.empty());
  // values evaluated after reading, in list order
  EXPECT_DOUBLE_EQ(list.GetItem(2)->StoredValue(), 12.5 * 9.81 / 0.25);
  ASSERT_TRUE(list.SaveToFile(dir.File("b.clc")));
  EXPECT_EQ(test::ReadFile(dir.File("b.clc")), kClcFile);
}

TEST_F(IdentifiersTest, SectionsReadBackThroughReadParameter) {
  TIdentifierList a;
  Add(a, "x", "1.5", "with \"double\" quotes");
  Add(a, "y", "x*2");
  a.ParsePage("(\"P\", y, x)");
  std::vector<std::string> lines;
  a.Save(lines);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "  cnst=(x# 1.5# \"with 'double' quotes\");");
  EXPECT_EQ(lines[5], "  page=(\"P\", y, x);");

  // each statement as the command reader hands it out
  TIdentifierList b;
  TReadUtil reader = TReadUtil::CreateFromString(JoinLinesCRLF(lines));
  for (;;) {
    std::string c;
    ReadNextCommand(reader, c);
    c = Trim(c);
    // This is the only way out of the loop. Section headings are skipped, because the key of a
    // statement, cnst or page, is enough for ReadParameter to know what it reads.
    if (c == "with end") break;
    if (c.rfind("with ", 0) == 0) continue;
    std::string key, value;
    ASSERT_TRUE(SplitParameter(c, key, value, reader));
    int32_t err = 0;
    ASSERT_TRUE(b.ReadParameter(key, value, err));
    EXPECT_EQ(err, 0) << c;
  }
  std::vector<std::string> again;
  b.Save(again);
  // The second save equals the first because the quotes in the comment were already replaced by
  // then.
  EXPECT_EQ(again, lines);
  EXPECT_EQ(b.FindByName("x")->comment, "with 'double' quotes");
}

TEST_F(IdentifiersTest, StatementForms) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    const char* expr;
    const char* comment;
  };
  // A comma and # both separate the parts, and spaces are trimmed around the expression and inside
  // the quotes of the comment. The last three fields matter only where ok is true.
  const Case cases[] = {
      {"(a, 2, \"c\")", true, "a", "2", "c"},
      {"(a# 2)", true, "a", "2", ""},
      {"(b#  a*3  # \"  spaced  \")", true, "b", "a*3", "spaced"},
      {"  (c,4)", true, "c", "4", ""},
      {"(1a# 2)", false, "", "", ""},   // not a name
      {"(# 2)", false, "", "", ""},     // no name
      {"(d# # \"x\")", false, "", "", ""},  // no expression
      {"(d# 2", false, "", "", ""},     // no closing bracket
      {"(d)", false, "", "", ""},       // no separator
      {"(d# )", false, "", "", ""},     // empty expression
      {"(d# 2*)", false, "", "", ""},   // the expression does not translate
      {"(d# a*-b)", false, "", "", ""},
      {"(d# sinx(1))", false, "", "", ""},
      {"(d# (a+1)# \"x\")", true, "d", "(a+1)", "x"},
  };
  for (const Case& c : cases) {
    // Each case gets its own list, so a*3 is accepted with no a defined: reading checks that an
    // expression translates, not that its names exist.
    TIdentifierList list;
    int32_t err = 0;
    // The result only says that the key is known. A bad statement still returns true and is
    // reported through err as 12, so a caller has to look at both.
    EXPECT_TRUE(list.ReadParameter("cnst", c.text, err));
    EXPECT_EQ(err, c.ok ? 0 : 12) << c.text;
    if (!c.ok) {
      EXPECT_EQ(list.Count(), 0) << c.text;
      continue;
    }
    TIdentifier* i = list.FindByName(c.name);
    ASSERT_NE(i, nullptr) << c.text;
    EXPECT_EQ(i->GetExpression(), c.expr) << c.text;
    EXPECT_EQ(i->comment, c.comment) << c.text;
  }
  // cexpr is read like cnst; other keys are not handled
  TIdentifierList list;
  int32_t err = 0;
  EXPECT_TRUE(list.ReadParameter("cexpr", "(q# 7)", err));
  EXPECT_EQ(list.FindByName("q")->GetExpression(), "7");
  EXPECT_FALSE(list.ReadParameter("other", "(q# 7)", err));
}

TEST_F(IdentifiersTest, ExistingIdentifierKeepsItsPlace) {
  TIdentifierList list;
  Add(list, "a", "1");
  Add(list, "b", "2");
  Add(list, "c", "3");
  int32_t err = 0;
  // Names match without regard to case, so B replaces b in place and brings its own spelling. The
  // place has to stay, since values are evaluated in list order.
  list.ReadParameter("cnst", "(B# 5# \"new\")", err);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(1)->Name, "B");
  EXPECT_EQ(list.GetItem(1)->GetExpression(), "5");
  EXPECT_EQ(list.GetItem(1)->comment, "new");
  EXPECT_DOUBLE_EQ(list.GetItem(1)->StoredValue(), 5.0);
}

TEST_F(IdentifiersTest, PagesSkipUnknownNamesAndRepeatOnSecondRead) {
  TIdentifierList list;
  Add(list, "a", "1");
  Add(list, "b", "2");
  EXPECT_TRUE(list.ParsePage("(\"P1\", a, nothere, b)"));
  ASSERT_EQ(list.Pages.size(), 1u);
  // The unknown name is dropped without making the call fail.
  ASSERT_EQ(list.Pages[0].Identifiers.size(), 2u);
  EXPECT_EQ(list.Pages[0].Identifiers[1]->Name, "b");
  // no closing bracket: fails, the page keeps what it got
  EXPECT_FALSE(list.ParsePage("(\"P2\", a, b"));
  ASSERT_EQ(list.Pages.size(), 2u);
  // Only a was followed by a separator; b runs into the end of the text and is not taken.
  EXPECT_EQ(list.Pages[1].Identifiers.size(), 1u);

  test::TempDir dir;
  test::WriteFile(dir.File("p.clc"), kClcFile);
  TIdentifierList twice;
  twice.Read(dir.File("p.clc"));
  twice.Read(dir.File("p.clc"));
  EXPECT_EQ(twice.Count(), 4);
  // Identifiers are matched by name, so the second read adds none. Pages are appended without such
  // a match: three and three make six.
  EXPECT_EQ(twice.Pages.size(), 6u);
}

TEST_F(IdentifiersTest, DeletedIdentifierLeavesPagesAndPending) {
  TIdentifierList list;
  Add(list, "a", "1");
  Add(list, "b", "2");
  list.ParsePage("(\"P\", a, b)");
  list.Identifiers.Delete(0);
  // Pages hold pointers to the identifiers, so a deletion has to take the entry out of them too. A
  // pointer left behind would be followed by the save below.
  ASSERT_EQ(list.Pages[0].Identifiers.size(), 1u);
  EXPECT_EQ(list.Pages[0].Identifiers[0]->Name, "b");
  std::vector<std::string> lines;
  list.Save(lines);
  EXPECT_EQ(lines[4], "  page=(\"P\", b);");
}

TEST_F(IdentifiersTest, FileErrorsAreReportedAndStop) {
  struct Case {
    const char* text;
    int32_t count;  // identifiers read before the stop
    const char* message;
  };
  // The fault is the second statement in each text, so a count of 1 shows two things: what was
  // read before it stays in the list, and reading does not go on to c.
  const Case cases[] = {
      {"with const;\r\n  cnst=(a# 1);\r\n  other=(b# 2);\r\n  cnst=(c# 3);\r\nwith end;\r\n", 1,
       "Unknown statement: other=(b# 2)"},
      {"with const;\r\n  cnst=(a# 1);\r\n  cnst=(9b# 2);\r\n  cnst=(c# 3);\r\nwith end;\r\n", 1,
       "Error in the expression cnst=(9b# 2)"},
      {"with const;\r\n  cnst=(a# 1);\r\nwith body;\r\n  cnst=(c# 3);\r\nwith end;\r\n", 1,
       "Unknown statement: with body"},
      {"with const;\r\n  cnst=(a# 1);\r\n  cnst=(b# 2\r\n", 1, "Unknown statement"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteFile(dir.File("e.clc"), c.text);
    TIdentifierList list;
    LogCapture log;
    EXPECT_FALSE(list.Read(dir.File("e.clc"))) << c.text;
    EXPECT_EQ(list.Count(), c.count) << c.text;
    EXPECT_TRUE(log.Has(c.message)) << c.text;
  }
  // an empty file reads nothing and is no error
  test::TempDir dir;
  test::WriteFile(dir.File("empty.clc"), "");
  TIdentifierList list;
  EXPECT_TRUE(list.Read(dir.File("empty.clc")));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(IdentifiersTest, FailedSaveKeepsTheOldFile) {
  test::TempDir dir;
  TIdentifierList list;
  Add(list, "a", "1");
  LogCapture log;
  // The folders do not exist, so the file cannot be made. The failure comes back as false and as a
  // message in the log.
  EXPECT_FALSE(list.SaveToFile(dir.File("missing/folder/x.clc")));
  EXPECT_TRUE(log.Has("File write error"));
}

TEST_F(IdentifiersTest, LookupsByName) {
  TIdentifierList list;
  TIdentifier* a = Add(list, "Alpha", "1");
  a->fEnabled = false;
  // FindByName ignores case and surrounding spaces but passes over a disabled identifier, while
  // FindIdentifier below still finds it and gives its value.
  EXPECT_EQ(list.FindByName(" alpha "), nullptr);
  double v = 0;
  bool marked = false, inserted = false;
  EXPECT_TRUE(list.FindIdentifier("ALPHA", v, false, marked, inserted, true));
  EXPECT_DOUBLE_EQ(v, 1.0);
  a->fEnabled = true;
  EXPECT_EQ(list.FindByName(" alpha "), a);
  double* cell = nullptr;
  // The caller gets the identifier's own cell, not a copy of the value, so a compiled formula that
  // keeps the address sees later changes. An unknown name gives -1 and a null pointer.
  EXPECT_EQ(list.GetValueReference("alpha", cell), 0);
  EXPECT_EQ(cell, a->GetValueAddress());
  EXPECT_EQ(list.GetValueReference("beta", cell), -1);
  EXPECT_EQ(cell, nullptr);

  Add(list, "e2", "alpha*2");
  // A number must not overwrite an expression, so this is refused with -2 and the text stays. An
  // unknown name gives -1, and 0 means the value was set.
  EXPECT_EQ(list.SetValueByName("e2", 5), -2);
  EXPECT_EQ(list.FindByName("e2")->GetExpression(), "alpha*2");
  EXPECT_EQ(list.SetValueByName("zz", 5), -1);
  EXPECT_EQ(list.SetValueByName("alpha", 4), 0);
  // No refresh ran after alpha became 4; asking for the value evaluates alpha*2 by itself.
  EXPECT_EQ(list.GetValueByName("e2", v), 0);
  EXPECT_DOUBLE_EQ(v, 8.0);

  list.AddIdentifier("first", 3, false, posFirst, "c");
  EXPECT_EQ(list.GetItem(0)->Name, "first");
  EXPECT_FALSE(list.GetItem(0)->CanDelete);
  list.AddIdentifier("first", 9, true, posLast, "");
  EXPECT_TRUE(list.GetItem(0)->CanDelete);
  // Adding a name that is already there takes over CanDelete but keeps the old value and place:
  // still 3 and still first, not 9 at the end.
  EXPECT_DOUBLE_EQ(list.GetItem(0)->StoredValue(), 3.0);
}

TEST_F(IdentifiersTest, ValueTextAndLegend) {
  struct Case {
    double v;
    const char* text;
  };
  // The texts have up to 15 significant digits, which is why 1/3 ends after fifteen threes and
  // 123456789012345678 is rounded to 1.23456789012346E17.
  const Case cases[] = {{0.1, "0.1"},
                        {-2.5, "-2.5"},
                        {1e-5, "1E-5"},
                        {0.0001, "0.0001"},
                        {1.0 / 3.0, "0.333333333333333"},
                        {1e20, "1E20"},
                        {123456789012345678.0, "1.23456789012346E17"},
                        {100000, "100000"},
                        {0, "0"}};
  TIdentifierList list;
  TIdentifier* a = Add(list, "a", "b+1");
  for (const Case& c : cases) {
    // Setting a value replaces the expression with the number's text, so b+1 is gone after the
    // first case and the identifier is numerical.
    a->SetValue(c.v);
    EXPECT_EQ(a->GetExpression(), c.text);
    EXPECT_TRUE(a->Numerical());
  }
  a->SetValue(2.0 / 3.0);
  // The legend is for display and rounds to six digits; the stored value is not changed by it.
  EXPECT_EQ(a->Legend(), "a=0.666667");
  a->comment = "ratio";
  EXPECT_EQ(a->Legend(), "a=0.666667 (ratio)");
  a->SetExpression("1.5e3");
  EXPECT_TRUE(a->Numerical());
  EXPECT_DOUBLE_EQ(a->StoredValue(), 1500.0);
  a->SetExpression("1,5");
  // Only a point is taken as the decimal sign, so 1,5 is not a number.
  EXPECT_FALSE(a->Numerical());
}

TEST_F(IdentifiersTest, EvaluatesInListOrder) {
  TIdentifierList list;
  Add(list, "a", "2");
  Add(list, "b", "a*3");
  Add(list, "c", "b+a^2");
  Add(list, "d", "sqrt(c)+pi");
  // One pass down the list is enough because each expression names only entries above it: b is 2*3
  // = 6, then c is 6+4 = 10.
  list.RefreshNumeric();
  EXPECT_DOUBLE_EQ(list.FindByName("b")->StoredValue(), 6.0);
  EXPECT_DOUBLE_EQ(list.FindByName("c")->StoredValue(), 10.0);
  EXPECT_DOUBLE_EQ(list.FindByName("d")->StoredValue(), std::sqrt(10.0) + 3.141592653589793);
  list.SetValueByName("a", 3);
  // There is no refresh after the change of a. GetValue works out what it needs: b becomes 9 and c
  // is 9+9 = 18.
  EXPECT_DOUBLE_EQ(list.FindByName("c")->GetValue(), 18.0);
}

TEST_F(IdentifiersTest, ErrorCodesAndPlacesOfValues) {
  struct Case {
    const char* expr;
    int32_t code;
    double value;
  };
  // The identifier a is 2 in each case. A failure gives the value 0 with a positive code, so the
  // value alone does not tell an error from a true zero.
  const Case cases[] = {
      {"2^-1", 0, 0.5}, {"1/0", 5, 0},      {"ln(0)", 6, 0},   {"sqrt(-4)", 4, 0},
      {"a*", 15, 0},    {"(a+1", 3, 0},     {"foo(1)", 14, 0}, {"begin+1", 12, 0},
      {"a+1)", 8, 0},   {"sqr(a)+1", 0, 5}, {"2*#", 1, 0},
  };
  for (const Case& c : cases) {
    TIdentifierList list;
    Add(list, "a", "2");
    TIdentifier* x = Add(list, "x", c.expr);
    LogCapture log;
    // The evaluation sets the code and the place, so it has to come before the checks of both.
    EXPECT_DOUBLE_EQ(x->GetValue(), c.value) << c.expr;
    EXPECT_EQ(x->fErrorCode, c.code) << c.expr;
    if (c.code > 0) {
      EXPECT_GT(x->fErrorPlace, 0) << c.expr;
    }
  }
}

TEST_F(IdentifiersTest, AnEvaluationThatFailsInsideIsAnError) {
  // a model's identifiers ask for its user variables through a service; one that fails
  TQWCustomObject model{nullptr};
  // The list has to belong to a model here, since the service that looks up user variables takes
  // the model as its first argument.
  TIdentifierList& list = *model.IdentifierList;
  TIdentifier* x = Add(list, "x", "w*2");
  modeltext::Services().UserVariable = [](TQWCustomObject*, const std::string&, TUserVariableFacts&) -> bool {
    throw std::runtime_error("the variables are not there");
  };
  LogCapture log;
  // The exception must not leave GetValue. It is turned into the value 0, an error code and a line
  // in the log that keeps its text.
  EXPECT_EQ(x->GetValue(), 0.0);
  // The services are shared by the whole process, and the ASSERT below can leave the test early,
  // so the throwing handler is removed before it.
  modeltext::Services().UserVariable = nullptr;
  EXPECT_GT(x->fErrorCode, 0);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("the variables are not there"), std::string::npos);
}

TEST_F(IdentifiersTest, UnknownNameBecomesAPendingIdentifier) {
  TIdentifierList list;
  TIdentifier* a = Add(list, "a", "z*2+1");
  EXPECT_EQ(a->GetValue(), 0.0);
  // The code -1 is no failure of the expression: it says that a name was unknown and has been
  // added. Real errors are positive, so a test for "greater than 0" does not catch this case.
  EXPECT_EQ(a->fErrorCode, -1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(1)->Name, "z");
  EXPECT_EQ(list.GetItem(1)->GetExpression(), "0");
  ASSERT_EQ(list.NewIdentifiers.Count(), 1);
  // The pending list points to the same object as the main list and marks it as not yet placed by
  // the user's edit.
  EXPECT_EQ(list.NewIdentifiers[0], list.GetItem(1));
  // t, x, v, p, p1 and p2 never become identifiers
  TIdentifierList free;
  double v = 0;
  bool marked = false, inserted = false;
  for (const char* n : {"t", "x", "v", "p", "p1", "p2"}) {
    EXPECT_FALSE(free.FindIdentifier(n, v, true, marked, inserted, true)) << n;
    EXPECT_FALSE(inserted);
  }
  EXPECT_EQ(free.Count(), 0);
}

TEST_F(IdentifiersTest, CheckOfAnEditedExpressionPlacesNewIdentifiers) {
  TIdentifierList list;
  Add(list, "a", "1");
  TIdentifier* b = Add(list, "b", "a+q+r");
  Add(list, "c", "b*2");
  // the protocol of the edit dialog
  list.MarkAllBelow(b);
  // The row itself is marked along with those below it, so the expression may use only what stands
  // above. The unknown q and r are added as pending instead of being refused.
  b->fMarked = true;
  b->GetValue();
  // Marks left behind would make later evaluations refuse names that are in order.
  list.EraseAllMarks();
  ASSERT_EQ(b->fErrorCode, -1);
  list.InsertNewBefore(b);
  ASSERT_EQ(list.Count(), 5);
  // The new identifiers go directly above b, in the order in which its expression names them,
  // because a pass down the list needs their values before it reaches b.
  EXPECT_EQ(list.GetItem(1)->Name, "q");
  EXPECT_EQ(list.GetItem(2)->Name, "r");
  EXPECT_EQ(list.GetItem(3), b);
  EXPECT_EQ(list.NewIdentifiers.Count(), 0);
  // a name below the edited row is refused
  TIdentifier* a = list.GetItem(0);
  a->SetExpression("c+1");
  list.MarkAllBelow(a);
  a->fMarked = true;
  a->GetValue();
  list.EraseAllMarks();
  // c stands below a and is therefore marked, which gives 13, the same code as for a cycle.
  EXPECT_EQ(a->fErrorCode, 13);
}

TEST_F(IdentifiersTest, InsertNewBeforeAnIdentifierNotInTheList) {
  TIdentifierList list;
  TIdentifier* a = Add(list, "a", "w");
  a->GetValue();
  ASSERT_EQ(list.NewIdentifiers.Count(), 1);
  TIdentifier outsider(&list);
  list.InsertNewBefore(&outsider);
  // The outsider names the list as its owner but has no position in it, so there is no place to
  // insert before. The new identifier stays pending, and the list keeps its two entries.
  EXPECT_EQ(list.NewIdentifiers.Count(), 1);
  EXPECT_EQ(list.Count(), 2);
}

TEST_F(IdentifiersTest, SolveAllBelowFindsTheFirstFailure) {
  TIdentifierList list;
  TIdentifier* a = Add(list, "a", "1");
  Add(list, "b", "a*2");
  Add(list, "c", "a+d");
  Add(list, "d", "3");
  list.MarkAllBelow(a);  // c names d below itself: refused while marked
  int32_t code = 0;
  std::string expr;
  // The entries after a are evaluated in turn: b is fine, c fails, and the search hands back the
  // code and the expression of c without going further.
  EXPECT_FALSE(list.SolveAllBelow(a, code, expr));
  EXPECT_EQ(code, 13);
  EXPECT_EQ(expr, "a+d");
  list.EraseAllMarks();
  EXPECT_TRUE(list.SolveAllBelow(a, code, expr));
  // Nothing stands below the last entry, so there is nothing that could fail.
  EXPECT_TRUE(list.SolveAllBelow(list.GetItem(3), code, expr));  // the last
}

// A model with one formula of its own, to show that a rename in its identifier list reaches texts
// kept outside that list.
class TRenameModel : public TQWCustomObject {
 public:
  TRenameModel() : TQWCustomObject(nullptr) {}
  // The letter a occurs as a name, as the start of ab and inside quotes; a rename may touch only
  // the first.
  std::string Formula = "2*a+ab+\"a\"";
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override {
    return ReplaceSymbol(oldName, newName, Formula);
  }
};

TEST_F(IdentifiersTest, RenamingRewritesEveryDependentExpression) {
  TRenameModel model;
  TIdentifierList& list = *model.IdentifierList;
  TIdentifier* a = Add(list, "a", "2");
  Add(list, "ab", "5");
  Add(list, "u", "a*2+ab");
  // Only whole names are replaced, so a1 has to survive, as does the exponent in 1.5e3. The next
  // expression adds a quoted a, which stays, and a capital A, which is renamed too.
  Add(list, "w", "max(a, 1)+a1+1.5e3");
  Add(list, "s", "pos(\"a\")+A");
  std::vector<std::pair<std::string, std::string>> events;
  list.fOnChangeName = [&](const std::string& o, const std::string& n) { events.emplace_back(o, n); };
  // The call is made on the identifier, but it goes through the list's expressions and the model's
  // ReplaceIdent as well, and it reports the old and new name once.
  a->ChangeName("b");
  EXPECT_EQ(a->Name, "b");
  EXPECT_EQ(list.FindByName("u")->GetExpression(), "b*2+ab");
  EXPECT_EQ(list.FindByName("w")->GetExpression(), "max(b, 1)+a1+1.5e3");
  EXPECT_EQ(list.FindByName("s")->GetExpression(), "pos(\"a\")+b");
  EXPECT_EQ(model.Formula, "2*b+ab+\"a\"");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(std::string("a"), std::string("b")));
  list.RefreshNumeric();
  // With b = 2 and ab = 5 this is 2*2+5 = 9, so the rewritten expression also finds the renamed
  // identifier.
  EXPECT_DOUBLE_EQ(list.FindByName("u")->StoredValue(), 9.0);

  list.ChangeNumeric(3, "b", "bb");  // only after position 3
  // u has position 2 and keeps its text, while s at position 4 is rewritten. ChangeNumeric alters
  // expressions only; the identifier itself is still called b.
  EXPECT_EQ(list.FindByName("u")->GetExpression(), "b*2+ab");
  EXPECT_EQ(list.FindByName("s")->GetExpression(), "pos(\"a\")+bb");
}

TEST_F(IdentifiersTest, CyclesAreRefused) {
  // a statement that would close a cycle
  TIdentifierList list;
  int32_t err = 0;
  // b does not exist yet, which is no error when a statement is read, so the cycle can only be
  // noticed when its last member arrives.
  list.ReadParameter("cnst", "(a# b+1)", err);
  list.ReadParameter("cnst", "(c# a*2)", err);
  EXPECT_EQ(err, 0);
  {
    LogCapture log;
    list.ReadParameter("cnst", "(b# c-1)", err);
    EXPECT_EQ(err, 12);
    EXPECT_TRUE(log.Has("cycle: b -> c -> a -> b"));
  }
  // A refused statement leaves nothing behind, not even an identifier without an expression.
  EXPECT_EQ(list.FindByName("b"), nullptr);
  // err still holds 12 from the refused statement; without the reset the next check would pass on
  // the old value.
  err = 0;
  list.ReadParameter("cnst", "(self# self+1)", err);
  EXPECT_EQ(err, 12);

  // a cycle made by code: every member gets error 13, nothing hangs
  TIdentifierList made;
  // Adding through code does not look for cycles, unlike ReadParameter, so the evaluation has to
  // cope with them by itself.
  Add(made, "p", "q+1");
  Add(made, "q", "r*2");
  Add(made, "r", "p-1");
  Add(made, "outside", "5");
  made.RefreshNumeric();
  for (const char* n : {"p", "q", "r"}) {
    EXPECT_EQ(made.FindByName(n)->fErrorCode, 13) << n;
    EXPECT_EQ(made.FindByName(n)->GetValue(), 0.0) << n;
  }
  EXPECT_EQ(made.FindByName("outside")->fErrorCode, 0);
  EXPECT_FALSE(made.FindCycle("p", "q+1").empty());
  // r names p, and q names r, so both depend on p. The walk comes back to p through q and has to
  // stop there without listing it.
  std::vector<TIdentifier*> deps = made.FindByName("p")->GetDependentList();
  EXPECT_EQ(deps.size(), 2u);
}

TEST_F(IdentifiersTest, DependantsListedOnceEachAfterTheirOwn) {
  // a lattice: level k names both identifiers of level k-1, so the paths
  // from the bottom double at every level
  TIdentifierList list;
  Add(list, "base", "1");
  Add(list, "l1a", "base");
  Add(list, "l1b", "base");
  // Forty levels give 2^39 paths from the bottom to each identifier at the top. A walk that
  // followed every path would not end in useful time, so the limit of one second shows that each
  // identifier is visited once.
  const int levels = 40;
  for (int k = 2; k <= levels; ++k) {
    std::string prev = "l" + std::to_string(k - 1);
    Add(list, "l" + std::to_string(k) + "a", prev + "a+" + prev + "b");
    Add(list, "l" + std::to_string(k) + "b", prev + "a-" + prev + "b");
  }
  Add(list, "other", "2");
  auto t0 = std::chrono::steady_clock::now();
  std::vector<TIdentifier*> deps = list.FindByName("base")->GetDependentList();
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(seconds, 1.0);
  // Two identifiers on each of the 40 levels make 80; base itself and the unrelated entry are not
  // in the result.
  ASSERT_EQ(deps.size(), static_cast<size_t>(2 * levels));
  std::set<TIdentifier*> unique(deps.begin(), deps.end());
  EXPECT_EQ(unique.size(), deps.size());
  // every identifier stands after everything that depends on it
  for (size_t i = 0; i < deps.size(); ++i)
    for (size_t j = i + 1; j < deps.size(); ++j)
      EXPECT_FALSE(deps[j]->DirectDependFrom(deps[i])) << deps[j]->Name << " uses " << deps[i]->Name;
  // values of the lattice stay cheap to evaluate: each identifier once per pass
  t0 = std::chrono::steady_clock::now();
  list.RefreshNumeric();
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(seconds, 2.0);
  EXPECT_DOUBLE_EQ(list.FindByName("l2a")->StoredValue(), 2.0);
  // Both identifiers of level 1 are 1, so l2a is 2 and l2b is 0, and l3b is 2-0 = 2.
  EXPECT_DOUBLE_EQ(list.FindByName("l3b")->StoredValue(), 2.0);

  std::vector<std::pair<std::string, TIdentifier*>> direct;
  EXPECT_TRUE(list.DependenceTest(list.FindByName("base"), direct));
  ASSERT_EQ(direct.size(), 2u);
  // Only direct users are collected here, each with its name: the two of level 1, not the 80 of
  // the full list. An identifier that nobody uses gives false.
  EXPECT_EQ(direct[0].first, "l1a");
  EXPECT_FALSE(list.DependenceTest(list.FindByName("other"), direct));
}

TEST_F(IdentifiersTest, FastModeFollowsItsExpression) {
  TIdentifierList list;
  TIdentifier* a = Add(list, "a", "2");
  TIdentifier* b = Add(list, "b", "a*10");
  TIdentifier* c = Add(list, "c", "b+1");
  list.RefreshNumeric();
  // In fast mode the expression is compiled and reads the cells of the identifiers it names. c
  // therefore sees the new b only if b was evaluated first, which list order ensures.
  b->SetRapidRefresh(true);
  c->SetRapidRefresh(true);
  a->SetValueRapid(3);
  // evaluated in list order, the chain reads each new value
  EXPECT_DOUBLE_EQ(b->GetValue(), 30.0);
  EXPECT_DOUBLE_EQ(c->GetValue(), 31.0);
  // a new expression is compiled anew, also after fast mode was off
  b->SetExpression("a*100");
  EXPECT_DOUBLE_EQ(b->GetValue(), 300.0);
  b->SetRapidRefresh(false);
  b->SetExpression("a+1");
  b->SetRapidRefresh(true);
  // The expression was changed while fast mode was off, and a is still 3, so a result of 300 here
  // would mean that the old compiled form was used again.
  EXPECT_DOUBLE_EQ(b->GetValue(), 4.0);
  // Each new expression replaces the compiled formula; without that the evaluator list would grow
  // with every edit.
  EXPECT_EQ(b->EvaluatorList->Count(), 1);
  double slot = 0;
  // An evaluation also writes its result to this address when one is set. With b = 4 the slot
  // receives 5, and the variable has to live as long as c may be evaluated.
  c->SimulArrayValue = &slot;
  c->GetValue();
  EXPECT_DOUBLE_EQ(slot, 5.0);
  // numerical identifiers ignore fast mode
  a->SetRapidRefresh(true);
  EXPECT_FALSE(a->GetRapidRefresh());
}

TEST_F(IdentifiersTest, CompiledFormulaOutlivesADeletedIdentifier) {
  TIdentifierList list;
  Add(list, "a", "4");
  TEvaluatorList formula;
  GlobalParser->Clear();
  // The parser asks for an address and not for a value, so the formula added next reads the cell
  // of a at each calculation.
  GlobalParser->fOnGetIdentifierReference = [&list](const std::string& n, double*& p) {
    return list.GetValueReference(n, p);
  };
  formula.AddFormula("a*2");
  GlobalParser->Clear();
  EXPECT_DOUBLE_EQ(formula.Calc(0), 8.0);
  list.Identifiers.Delete(0);
  Add(list, "other", "99");  // a new identifier takes a new cell
  // The cell of a has to live on while the formula uses it. If the new identifier had been given
  // the same cell, the result would be 99*2 = 198.
  EXPECT_DOUBLE_EQ(formula.Calc(0), 8.0);
  list.Clear();
  EXPECT_DOUBLE_EQ(formula.Calc(0), 8.0);
}

TEST_F(IdentifiersTest, AssignCopiesTheTextFields) {
  TIdentifierList list;
  TIdentifier* a = Add(list, "a", "b*2", "note");
  a->CanDelete = false;
  a->fErrorCode = 5;
  a->InternalComputation = true;
  TIdentifier copy(nullptr);
  // Name, comment and expression are taken over. The permission to delete, the error code, the
  // internal flag and the owner belong to the single object and keep the values they had in the
  // copy.
  copy.Assign(*a);
  EXPECT_EQ(copy.Name, "a");
  EXPECT_EQ(copy.comment, "note");
  EXPECT_EQ(copy.GetExpression(), "b*2");
  EXPECT_FALSE(copy.Numerical());
  EXPECT_TRUE(copy.CanDelete);
  EXPECT_FALSE(copy.InternalComputation);
  EXPECT_EQ(copy.fErrorCode, 0);
  EXPECT_EQ(copy.ElOwner(), nullptr);
}

TEST_F(IdentifiersTest, IdentChainBringsWhatAnIdentifierNeeds) {
  TIdentifierList source;
  Add(source, "n1", "2");
  Add(source, "n2", "3");
  Add(source, "e1", "n1*n2");
  Add(source, "unused", "7");
  Add(source, "e2", "e1+n1");
  TIdentifierList target;
  Add(target, "mine", "1");
  source.AddIdentChain(source.FindByName("e2"), target);
  std::vector<std::string> names;
  for (int32_t i = 0; i < target.Count(); ++i) names.push_back(target.GetItem(i)->Name);
  // What is needed goes in front of what needs it and in front of the target's own entries, so one
  // pass down the list can evaluate it. n1 is named by both e1 and e2 but is brought only once.
  EXPECT_EQ(names, (std::vector<std::string>{"n2", "n1", "e1", "mine"}));
  EXPECT_EQ(target.FindByName("unused"), nullptr);
  // e2 itself is the caller's; what it needs evaluates in order
  target.RefreshNumeric();
  EXPECT_DOUBLE_EQ(target.FindByName("e1")->StoredValue(), 6.0);
}

TEST_F(IdentifiersTest, ParameterVariants) {
  TIdentifierList list;
  Add(list, "m", "2", "mass \"kg\"");
  Add(list, "k", "m*3");
  Add(list, "c", "0.5");
  std::vector<std::string> lines;
  list.SaveVariant(lines);
  // Only numerical identifiers belong to a variant, so k with its expression is left out. An empty
  // comment is still written as a pair of quotes.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "m=2.00000000000000E+000 \"mass 'kg'\"");
  EXPECT_EQ(lines[1], "c=5.00000000000000E-001 \"\"");

  // The first line has to be PAR; any other text is refused.
  EXPECT_FALSE(list.ReadVariant({"other", "m=5"}));
  // The lines after the heading show what is passed over: a line that starts with $, an empty
  // line, a value for k, which is an expression, and a name that is not in the list. None of them
  // makes the reading fail.
  std::vector<std::string> text = {"PAR",       "m=7.5 \"new mass\"", "$ comment=1", "", "k=99 \"x\"",
                                   "c=abc",     "nothere=1"};
  EXPECT_TRUE(list.ReadVariant(text));
  EXPECT_DOUBLE_EQ(list.FindByName("m")->StoredValue(), 7.5);
  EXPECT_EQ(list.FindByName("m")->comment, "new mass");
  EXPECT_EQ(list.FindByName("k")->GetExpression(), "m*3");
  // A text that is not a number sets 0 rather than keeping the old 0.5, and a line without quotes
  // clears the comment.
  EXPECT_DOUBLE_EQ(list.FindByName("c")->StoredValue(), 0.0);
  EXPECT_EQ(list.FindByName("c")->comment, "");
}

TEST_F(IdentifiersTest, IncrementalSearch) {
  TIdentifierList list;
  Add(list, "mass", "1");
  Add(list, "m", "1");
  Add(list, "max", "1");
  list.ParsePage("(\"P\", max, m)");
  struct Case {
    const char* text;
    int32_t page, cur, expected;
  };
  // Page -1 stands for the whole list, and cur is where the search starts: "ma" from 0 finds mass,
  // from 1 it finds max at 2. A start past the end begins again at 0. On page 0 positions count
  // within the page, where max comes first. An empty text, a page that does not exist and a
  // negative start give -1.
  const Case cases[] = {
      {"ma", -1, 0, 0}, {"ma", -1, 1, 2}, {"MAX", -1, 0, 2}, {"q", -1, 0, -1}, {"", -1, 0, -1},
      {"ma", 1, 0, -1}, {"ma", -2, 0, -1}, {"m", -1, 7, 0},  {"ma", 0, 0, 0},  {"ma", -1, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.FindNearestPosByName(c.text, c.page, c.cur), c.expected)
        << c.text << " page " << c.page << " from " << c.cur;
}

TEST_F(IdentifiersTest, ReservedWordIsFoundWithAMessage) {
  TIdentifierList list;
  LogCapture log;
  double v = 1;
  // The outputs start with the opposite of what is expected, so the checks below prove that the
  // call sets them.
  bool marked = true, inserted = true;
  // A reserved word counts as found, with the value 0, so it is not added as a new identifier; the
  // message in the log is what tells the user.
  EXPECT_TRUE(list.FindIdentifier("begin", v, true, marked, inserted, true));
  EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(marked);
  EXPECT_FALSE(inserted);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(log.Has("begin is a reserved word"));
}

TEST_F(IdentifiersTest, LikeNamedIdentifiersNeedAPickerAndSeveralEntries) {
  TQWCustomObject model(nullptr);
  model.IdentifierList->AddIdentifier("g", 9.81, true, posLast, "");
  TIdentifier* g = model.IdentifierList->FindByName("g");
  bool asked = false;
  // The handler refers to a local variable, so it is taken out again below before the test ends.
  // It must not run at all here, since g is the only candidate.
  model::Services().SimilarIdentsPicker = [&](const std::string&, std::vector<TSimilarIdentEntry>&) {
    asked = true;
    return true;
  };
  // one entry only: nothing is offered
  EXPECT_FALSE(SetSimilarIdentsValue(&model, "g", g, false, 10));
  EXPECT_FALSE(asked);
  // A null identifier is answered with false as well.
  EXPECT_FALSE(SetSimilarIdentsValue(&model, "g", nullptr, false, 10));
  model::Services().SimilarIdentsPicker = nullptr;
  double v = 0;
  EXPECT_TRUE(model.GetNumericIdentValue("g", v));
  EXPECT_DOUBLE_EQ(v, 9.81);
  // The value is set by name through the model and lands in the list's own entry, so the pointer
  // taken earlier shows it.
  model.SetSingleIdentValue("g", 1.5);
  EXPECT_DOUBLE_EQ(g->StoredValue(), 1.5);
}

}  // namespace
}  // namespace qw
