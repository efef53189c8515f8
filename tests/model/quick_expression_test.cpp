// The one-reading check and value of advanced constants against the two
// readings it stands for (the interpreter's check, then the calculator's
// value): the same verdicts, status codes, messages, identifiers and value
// bits over a table of texts, and point lists read with it.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/messages.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/point_lists.h"
#include "model/qw_parser.h"
#include "model/variables.h"
#include "modeltext/expressions/calculator.h"
#include "foundation/text_utils.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/interpreter.h"
#include "tests/common/log_capture.h"
#include "tests/common/test_util.h"

namespace qw {
namespace QW_UNIT {

using test::LogCapture;

// what a coordinate text gives: the check's verdict and status, the value
// and what was shown
struct TOutcome {
  bool accepted = false;
  bool inputError = false;
  int32_t code = 0;
  uint64_t valueBits = 0;
  std::vector<std::string> messages;
  std::vector<std::string> identifiers;  // the model's identifier names afterwards
};

std::vector<std::string> IdentifierNames(TQWCustomObject& m) {
  std::vector<std::string> names;
  for (TIdentifier* i : m.IdentifierList->Identifiers) names.push_back(i->Name);
  return names;
}

// the check of an advanced constant as it stood before the one reading:
// the interpreter's translation and evaluation in the model's identifiers,
// without messages
bool InterpreterCheck(const std::string& Text, TQWCustomObject& m) {
  InputError = false;
  const std::string text = Trim(Text);
  bool ok = true;
  double plain = 0;
  if (!text.empty()) {
    CalcErrorStatus.err_code = 0;
    if (!PlainDecimalValue(text, plain)) {
      TErrorRecord record(&m);
      record.ExprType = etAdvancedConst;
      record.QWFunctionsAllowed = false;
      const TLocalValueList locals;
      record.error = 0;
      record.place = 0;
      if (TranslateExpression(text, record)) {
        std::string prepared = text;
        try {
          EvaluateExpression(m.IdentifierList.get(), prepared, &locals, record, true);
        } catch (...) {
        }
      }
      ok = record.error == 0 || record.error == -1;
      if (ok) CalcErrorStatus.err_code = 0;
    }
  }
  InputError = !ok;
  return ok;
}

// after a check of text: its status, the calculator's value, the messages
// heard and the identifiers left
void AfterTheCheck(TOutcome& o, const LogCapture& log, const std::string& text, TQWCustomObject& m) {
  o.inputError = InputError;
  o.code = CalcErrorStatus.err_code;
  std::string error;
  o.valueBits = std::bit_cast<uint64_t>(EvalExpression(m.IdentifierList.get(), text, error));
  o.messages = log.lines;
  o.identifiers = IdentifierNames(m);
}

// the two readings: the interpreter's check, then the calculator's value
TOutcome TwoReadings(const std::string& text, TQWCustomObject& m) {
  TOutcome o;
  LogCapture log;
  CalcErrorStatus.err_code = 0;
  o.accepted = InterpreterCheck(text, m);
  AfterTheCheck(o, log, text, m);
  return o;
}

// the one reading where it applies, else the two; quick tells which
TOutcome OneReading(const std::string& text, TQWCustomObject& m, bool& quick) {
  TOutcome o;
  {
    LogCapture log;
    CalcErrorStatus.err_code = 5;  // a status of an earlier text: the step clears it
    InputError = true;
    double v = 0;
    const std::vector<std::string> before = IdentifierNames(m);
    quick = CheckedAdvancedConstValue(text, &m, v);
    if (quick) {
      o.accepted = true;
      o.inputError = InputError;
      o.code = CalcErrorStatus.err_code;
      o.valueBits = std::bit_cast<uint64_t>(v);
      o.messages = log.lines;
      o.identifiers = IdentifierNames(m);
      return o;
    }
    // a refusal changes nothing
    EXPECT_EQ(IdentifierNames(m), before) << text;
    EXPECT_TRUE(log.lines.empty()) << text;
    EXPECT_EQ(CalcErrorStatus.err_code, 5) << text;
    EXPECT_TRUE(InputError) << text;
  }
  // what the program does then: the full check and the calculator
  LogCapture log;
  CalcErrorStatus.err_code = 0;
  int32_t pos = 0;
  o.accepted = VerifyExpression(text, etAdvancedConst, &m, false, pos);
  AfterTheCheck(o, log, text, m);
  return o;
}

void ExpectSame(const TOutcome& a, const TOutcome& b, const std::string& text) {
  EXPECT_EQ(a.accepted, b.accepted) << text;
  EXPECT_EQ(a.inputError, b.inputError) << text;
  EXPECT_EQ(a.code, b.code) << text;
  EXPECT_EQ(a.valueBits, b.valueBits) << text << ": " << std::bit_cast<double>(a.valueBits) << " / "
                                      << std::bit_cast<double>(b.valueBits);
  EXPECT_EQ(a.messages, b.messages) << text;
  EXPECT_EQ(a.identifiers, b.identifiers) << text;
}

class QuickExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    InitModelCore();
  }
  void TearDown() override {
    DoneModelCore();
    FreeResTable();
  }

  // a model with numerical identifiers of every kind of value, an
  // expression identifier, a disabled one, one named like a constant, names
  // held twice (a disabled one before an enabled one, an enabled one before
  // a disabled one, two enabled ones in different case), one whose stored
  // name has a blank in front before one of that name without it, and a user variable
  static std::unique_ptr<TQWMBSObject> MakeModel() {
    auto m = std::make_unique<TQWMBSObject>(nullptr);
    TIdentifierList& l = *m->IdentifierList;
    l.AddIdentifier("a", 2, true, posLast, "");
    l.AddIdentifier("l0", 0.75, true, posLast, "");
    l.AddIdentifier("b", -3.5, true, posLast, "");
    l.AddIdentifier("zero", 0, true, posLast, "");
    l.AddIdentifier("big", 1e300, true, posLast, "");
    l.AddIdentifier("tiny", 1e-310, true, posLast, "");
    l.AddIdentifier("Upper", 4, true, posLast, "");
    l.AddIdentifier("pi", 5, true, posLast, "");
    l.AddIdentifierExpression("c", "a*2", true, "");
    l.AddIdentifier("off", 5, true, posLast, "");
    l.FindByName("off")->fEnabled = false;
    // the same name twice: made under names of their own, then named alike
    auto twice = [&l](const char* made, const char* name, double value, bool enabled) {
      l.AddIdentifier(made, value, true, posLast, "");
      TIdentifier* i = l.FindByName(made);
      i->Name = name;
      i->fEnabled = enabled;
    };
    twice("dup1", "dup", 7, false);
    twice("dup2", "dup", 8, true);
    twice("late1", "late", 9, true);
    twice("late2", "late", 10, false);
    twice("pair1", "Pair", 3, true);
    twice("pair2", "PAIR", 11, true);
    twice("spaced1", " spaced", 6, true);
    twice("spaced2", "spaced", 12, true);
    auto* v = new TQWVariable(m.get());
    m->VarList.Add(std::unique_ptr<TQWVariable>(v));
    v->SetName("uv");
    v->SetExpression("a*3");
    return m;
  }
};

struct TCase {
  const char* text;
  bool quick;  // read once
};

const TCase kCases[] = {
    // numbers, names, operators and brackets: read once
    {"l0*3", true},
    {"a+b", true},
    {"2*a-l0/4", true},
    {"-a*b", true},
    {"-a+b", true},
    {"(a+b)*(l0-1)", true},
    {"-(a-b)/3", true},
    {"(-a)*(-(b))", true},
    {"L0 * 3", true},
    {"  a / b  ", true},
    {"1.5e3*a", true},
    {"2E-3+a", true},
    {"1e+2*a", true},
    {"a-b-l0", true},
    {"a/b/l0", true},
    {"upper*UPPER", true},
    {"0.1+0.2*a", true},
    {"1/3", true},
    {"a/3*3", true},
    {"((((a))))", true},
    {"a*(b+(l0-(2*a)))", true},
    {"big*big", true},
    {"big*big-big*big", true},
    {"-(big*big-big*big)", true},
    {"tiny/big", true},
    {"tiny*tiny", true},
    {"zero*b", true},
    {"-zero", true},
    {"-0.2", true},
    {"-0", true},
    {"0.1", true},
    {" 7 ", true},
    {"a_1x", false},  // a name defined later: made a pending identifier
    {"a_1x*2", true},  // and found as one from then on
    // everything else: read twice as before
    {"a/zero", false},
    {"a/(b+3.5)", false},
    {"1/0", false},
    {"a*-b", false},
    {"--a", false},
    {"+a", false},
    {"2*+a", false},
    {"a^2", false},
    {"sqrt(a)", false},
    {"sin(a)*2", false},
    {"sin*2", false},
    {"c*2", false},
    {"off+1", false},
    {"dup*2", false},     // the check takes the disabled one, the calculator the enabled one
    {"late*2", true},     // both take the first, enabled one
    {"pair*PAIR", true},  // both take the first of the two spellings
    {"spaced+1", false},  // the calculator takes the first by its trimmed name, the check the second
    {"pi*a", false},
    {"e*2", false},
    {"t*2", false},
    {"uv*2", false},
    {"later*l0", false},
    {"a.b", false},
    {"2a", false},
    {"a 2", false},
    {"2 e3", false},
    {"1e", false},
    {"1.", false},
    {".5*a", false},
    {"(a", false},
    {"a)", false},
    {"()", false},
    {"a*", false},
    {"*a", false},
    {"1e5000*a", false},
    {"1e1234*a", false},
    {"\"a\"*2", false},
    {"_x*2", false},
    {"a*2;", false},
    {"a=2", false},
    {"a\t*2", false},
    {"max(a,b)", false},
    {"((((((((((((((((((a))))))))))))))))))", false},
    {"a+a+a+a+a+a+a+a", true},
    {"a+a+a+a+a+a+a+a+a", false},
};

TEST_F(QuickExpressionTest, OneReadingGivesWhatTheTwoGive) {
  // each text in fresh models, then all of them in turn (twice) in one pair,
  // so that names made by earlier texts are met again
  for (const TCase& c : kCases) {
    auto twice = MakeModel();
    auto once = MakeModel();
    const TOutcome expected = TwoReadings(c.text, *twice);
    bool quick = false;
    const TOutcome got = OneReading(c.text, *once, quick);
    if (std::string(c.text) != "a_1x*2") {
      EXPECT_EQ(quick, c.quick) << c.text;
    }
    ExpectSame(got, expected, c.text);
  }
  auto twice = MakeModel();
  auto once = MakeModel();
  int32_t quickCount = 0;
  for (int round = 0; round < 2; ++round)
    for (const TCase& c : kCases) {
      const TOutcome expected = TwoReadings(c.text, *twice);
      bool quick = false;
      const TOutcome got = OneReading(c.text, *once, quick);
      quickCount += quick ? 1 : 0;
      ExpectSame(got, expected, c.text);
    }
  EXPECT_GT(quickCount, 50);
}

// names of 31 to 34 letters, written in other letter cases: lowered in place
// up to 32, in a text of their own beyond; alike with and without the names
// kept for a run
TEST_F(QuickExpressionTest, LongNamesReadAsShortOnes) {
  auto withNames = [](TQWCustomObject& m) {
    for (size_t n = 31; n <= 34; ++n) m.IdentifierList->AddIdentifier(std::string(n, 'q'), double(n), true, posLast, "");
  };
  for (size_t n = 31; n <= 34; ++n) {
    std::string name(n, 'q');
    name[0] = 'Q';
    name[n - 1] = 'Q';
    for (const std::string& text : {name + "*2", "a+" + name, name + "/" + std::string(n, 'Q') + "-l0"}) {
      auto twice = MakeModel();
      auto once = MakeModel();
      withNames(*twice);
      withNames(*once);
      const TOutcome expected = TwoReadings(text, *twice);
      EXPECT_TRUE(expected.accepted) << text;
      bool quick = false;
      ExpectSame(OneReading(text, *once, quick), expected, text);
      EXPECT_TRUE(quick) << text;
      // twice in a run: the second time from the names kept
      TQuickNames names;
      for (int32_t round = 0; round < 2; ++round) {
        double v = 0;
        ASSERT_TRUE(CheckedAdvancedConstValue(text, once.get(), v, names)) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(v), expected.valueBits) << text;
      }
    }
  }
}

// Texts that differ only in the number that ends them (a mass "m0*N" in
// every body) share their steps: each one still gets the verdict, status,
// identifiers and value bits of the two readings, whatever the number, and
// texts whose last digits belong to a name, an exponent or a longer number
// are read as themselves.
TEST_F(QuickExpressionTest, TextsAlikeButForTheirLastNumberReadAsThemselves) {
  const char* heads[] = {"l0*", "a/", "a+b*", "2*a-", "(a+b)*", "-a*", "a*(b+", "a+2*", "dup*", "uv*",
                         "a*2e", "a*2e-", "a", "a_", "a*.", "1.", "a*1.", "l0/ ", "a*b/"};
  const char* numbers[] = {"1", "2", "3", "0", "00", "12.5", "0.1", "7", "123456789012345678901", "4.0", "99"};
  auto twice = MakeModel();
  auto once = MakeModel();
  for (int round = 0; round < 2; ++round)
    for (const char* head : heads)
      for (const char* number : numbers) {
        std::string text = std::string(head) + number;
        // a head that opens a bracket gets it closed after the number in half of the texts
        if (std::string_view(head).find('(') != std::string_view::npos && number[0] != '0') text += ")";
        const TOutcome expected = TwoReadings(text, *twice);
        bool quick = false;
        ExpectSame(OneReading(text, *once, quick), expected, text);
        // the same text again, now read before as it stands
        ExpectSame(OneReading(text, *once, quick), TwoReadings(text, *twice), text);
      }
  // names found in a run, with a head read before: the values of the moment
  TQuickNames names;
  TIdentifier* l0 = once->IdentifierList->FindByName("l0");
  for (const char* number : numbers) {
    double v = 0;
    l0->SetValue(static_cast<double>(std::string_view(number).size()) * 0.5);
    twice->IdentifierList->FindByName("l0")->SetValue(static_cast<double>(std::string_view(number).size()) * 0.5);
    const std::string text = std::string("l0*") + number;
    ASSERT_TRUE(CheckedAdvancedConstValue(text, once.get(), v, names, true)) << text;
    EXPECT_EQ(std::bit_cast<uint64_t>(v), TwoReadings(text, *twice).valueBits) << text;
  }
}

TEST_F(QuickExpressionTest, ReservedWordsAndMissingScope) {
  for (const char* w : ReservedWords) {
    const std::string text = std::string(w) + "*2";
    auto twice = MakeModel();
    auto once = MakeModel();
    const TOutcome expected = TwoReadings(text, *twice);
    bool quick = true;
    const TOutcome got = OneReading(text, *once, quick);
    EXPECT_FALSE(quick) << text;
    ExpectSame(got, expected, text);
  }
  // without a model or identifiers nothing is read once
  double v = 0;
  EXPECT_FALSE(CheckedAdvancedConstValue("2*3", nullptr, v));
}

// point lists read the coordinates once where they can; the elements, their
// values and the list's error code are those of the two readings
TEST_F(QuickExpressionTest, PointListsReadAsBefore) {
  const std::string texts[] = {"l0*3", "0.25", "a/zero", "later*2", "later*3", "-a*b", "c+1", "a^2", "1/3*a", ""};
  std::string list = "{";
  for (const std::string& t : texts) list += "'" + t + "' ";
  list += "'0' '0'}";  // the last point complete

  // the two readings, coordinate by coordinate, in a twin model
  auto twin = MakeModel();
  int32_t expectedError = 0;
  std::vector<uint64_t> expectedBits;
  LogCapture expectedLog;
  for (const std::string& t : texts) {
    double plain = 0;
    if (PlainDecimalValue(t, plain)) {
      expectedBits.push_back(std::bit_cast<uint64_t>(plain));
      continue;
    }
    CalcErrorStatus.err_code = 0;
    if (!InterpreterCheck(t, *twin) && expectedError == 0) {
      expectedError = CalcErrorStatus.err_code != 0 ? CalcErrorStatus.err_code : 12;
    } else if (CalcErrorStatus.err_code != 0 && expectedError == 0) {
      expectedError = CalcErrorStatus.err_code;
    }
    std::string error;
    expectedBits.push_back(std::bit_cast<uint64_t>(EvalExpression(twin->IdentifierList.get(), t, error)));
  }
  const std::vector<std::string> expectedLines = expectedLog.lines;
  expectedLog.lines.clear();

  auto m = MakeModel();
  TPointListClass points{TPointListKind::Point,
                         [](TQWCustomObject* model, TReadWriteElement* owner) -> std::unique_ptr<TBasicElement> {
                           return std::make_unique<TQW3DPoint>(model, owner);
                         },
                         PointListItemOf};
  TOOList<TBasicElement> elements;
  int32_t error = 0;
  ReadPointList(list, elements, points, m.get(), false, error);
  ASSERT_EQ(elements.Count(), 4);
  for (size_t k = 0; k < std::size(texts); ++k) {
    auto* p = dynamic_cast<TQW3DPoint*>(elements[static_cast<int32_t>(k / 3)]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fPoint[k % 3], texts[k]);
    EXPECT_EQ(std::bit_cast<uint64_t>(p->NumericValue(static_cast<int32_t>(k % 3) + 1)), expectedBits[k]) << texts[k];
  }
  EXPECT_EQ(error, expectedError);
  EXPECT_NE(error, 0);
  EXPECT_EQ(expectedLog.lines, expectedLines);
  EXPECT_EQ(IdentifierNames(*m), IdentifierNames(*twin));
}

// the items of a named point list, whether read in place (plain quoted
// items) or by the scanner (doubled quotes, character codes, other tokens,
// letters beyond ASCII): the same texts, names and values; an empty name
// leaves the default one
TEST_F(QuickExpressionTest, PointListItemsReadAlikeInPlaceAndByTheScanner) {
  struct TItemCase {
    const char* list;
    const char* x;
    const char* name;
    double value;
  };
  const TItemCase cases[] = {
      {"{'1.5' '0' '0' 'P'}", "1.5", "P", 1.5},
      {"{\t'1.5'\r\n'0'  '0'\n'P' }", "1.5", "P", 1.5},
      {"{'1.5' '0' '0' 'it''s'}", "1.5", "it's", 1.5},
      {"{'1.5' '0' '0' 'P'#65}", "1.5", "PA", 1.5},
      {"{'1.5' '0' '0' #80'Q'}", "1.5", "PQ", 1.5},
      {"{'1.5' '0' '0' x 'P'}", "1.5", "P", 1.5},
      {"{'1.5' '0' '0' '\xC3\x84'}", "1.5", "\xC3\x84", 1.5},
      {"{'' '0' '0' ''}", "", "NoName", 0.0},
      {"{' 2 * 3 ' '0' '0' 'P'}", " 2 * 3 ", "P", 6.0},
      {"{'1.5' '0' '0' 'P\tQ'}", "1.5", "P\tQ", 1.5},
      {"{'1.5' '0' '0' '\x7F\x01'}", "1.5", "\x7F\x01", 1.5},
      {"{'1.5' '0' '0' 'Q\xC3\x84'}", "1.5", "Q\xC3\x84", 1.5},
  };
  TPointListClass points{TPointListKind::Point,
                         [](TQWCustomObject* model, TReadWriteElement* owner) -> std::unique_ptr<TBasicElement> {
                           return std::make_unique<TQW3DPoint>(model, owner);
                         },
                         PointListItemOf};
  for (const TItemCase& c : cases) {
    SCOPED_TRACE(c.list);
    auto m = MakeModel();
    TOOList<TBasicElement> elements;
    int32_t error = 0;
    ReadPointList(c.list, elements, points, m.get(), true, error);
    ASSERT_EQ(elements.Count(), 1);
    auto* p = dynamic_cast<TQW3DPoint*>(elements[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fPoint[0], c.x);
    EXPECT_EQ(p->fPoint[1], "0");
    EXPECT_EQ(p->GetName(), c.name);
    EXPECT_EQ(p->NumericValue(1), c.value);
    EXPECT_EQ(error, 0);
  }
  // an item left open is the scanner's error, and so is a line break inside one
  for (const char* bad : {"{'1' '0' '0' 'P}", "{'1' '0' '0' 'P\r\nQ'}"}) {
    SCOPED_TRACE(bad);
    auto m = MakeModel();
    TOOList<TBasicElement> elements;
    int32_t error = 0;
    EXPECT_THROW(ReadPointList(bad, elements, points, m.get(), true, error), EParserError);
  }
}

// plain numbers, the usual coordinates, are converted without the general
// conversion where it gives the same double: every text, short or long, with
// or without exponent, gets the bits that std::from_chars gives, the same
// verdict, and in an expression the same outcome as the two readings
TEST_F(QuickExpressionTest, PlainNumbersReadAsTheGeneralConversion) {
  std::vector<std::string> texts = {
      "0", "-0", "7", "007", "-007", "0.1", "-0.2", "1.5", "0.30000000000000004", "3.14159265358979",
      "9007199254740992", "9007199254740993", "-9007199254740993", "1234567890123456", "12345678901234567",
      "0.000000000000001", "0.0000000000000001", "123456789.1234567", "123456789.12345678", "0000000000000001",
      "00000000000000001", "0.5000000000000000", "4503599627370497.5", "1e5", "2.5E-3", "-7e+2", "1e-320",
      "00012.500", "  3.25 ", "\t-4.5", "99999999999999999999", "0.1e1", "1E0"};
  // generated: digit counts from 1 to 20, the point anywhere, either sign
  uint64_t state = 0x9e3779b97f4a7c15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int k = 0; k < 4000; ++k) {
    const int digits = static_cast<int>(next() % 20) + 1;
    std::string t = next() % 2 ? "-" : "";
    std::string d;
    for (int i = 0; i < digits; ++i) d += static_cast<char>('0' + next() % 10);
    const int point = static_cast<int>(next() % static_cast<uint64_t>(digits + 1));
    if (point > 0 && point < digits) d.insert(static_cast<size_t>(point), ".");
    texts.push_back(t + d);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE("'" + text + "'");
    // the oracle: the standard conversion of the trimmed text
    const std::string trimmed = Trim(text);
    double expected = 0;
    const auto r = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), expected);
    ASSERT_TRUE(r.ec == std::errc() && r.ptr == trimmed.data() + trimmed.size());
    double plain = 0;
    ASSERT_TRUE(PlainDecimalValue(text, plain));
    EXPECT_EQ(std::bit_cast<uint64_t>(plain), std::bit_cast<uint64_t>(expected));
    // alone and as operands, against the two readings
    for (const std::string& t : {text, "2*" + trimmed, trimmed + "/l0", "a-" + trimmed + "*b"}) {
      auto twice = MakeModel();
      auto once = MakeModel();
      const TOutcome expectedOutcome = TwoReadings(t, *twice);
      bool quick = false;
      ExpectSame(OneReading(t, *once, quick), expectedOutcome, t);
    }
  }
  // texts that are no plain numbers are left to the general way
  for (const char* text : {".5", "5.", "-.5", "+5", "1,5", "--1", "- 1", "1.2.3", "0x10", "inf", "nan", "1e", "1e+",
                           "", "1_0", "1 0", "-", ".", "1e400"}) {
    double plain = 0;
    EXPECT_FALSE(PlainDecimalValue(text, plain)) << text;
    auto twice = MakeModel();
    auto once = MakeModel();
    const TOutcome expectedOutcome = TwoReadings(text, *twice);
    bool quick = false;
    ExpectSame(OneReading(text, *once, quick), expectedOutcome, text);
  }
}

// the names found for a run of texts are found again only in the same model
// while its identifiers and variables keep their number; values are read anew
TEST_F(QuickExpressionTest, NamesKeptForARunFollowTheScope) {
  auto m = MakeModel();
  auto other = MakeModel();
  TQuickNames names;
  double v = 0;
  ASSERT_TRUE(CheckedAdvancedConstValue("L0*2", m.get(), v, names));
  EXPECT_EQ(v, 1.5);
  TIdentifier* l0 = m->IdentifierList->FindByName("l0");
  EXPECT_EQ(names.Find(m.get(), "l0"), l0);
  EXPECT_EQ(names.Find(other.get(), "l0"), nullptr);
  // a kept name gives the identifier's value of the moment
  l0->SetValue(2.5);
  ASSERT_TRUE(CheckedAdvancedConstValue("l0*2", m.get(), v, names));
  EXPECT_EQ(v, 5.0);
  // names the run cannot keep: a user variable, a disabled identifier
  EXPECT_FALSE(CheckedAdvancedConstValue("uv*2", m.get(), v, names));
  EXPECT_FALSE(CheckedAdvancedConstValue("off*2", m.get(), v, names));
  EXPECT_EQ(names.Find(m.get(), "uv"), nullptr);
  EXPECT_EQ(names.Find(m.get(), "off"), nullptr);
  // more names than places: the oldest give way, every value stays right
  for (const char* t : {"a*1", "b*1", "zero*1", "big*1", "tiny*1", "l0*1"}) {
    ASSERT_TRUE(CheckedAdvancedConstValue(t, m.get(), v, names)) << t;
    const auto expected = TwoReadings(t, *m);
    EXPECT_EQ(std::bit_cast<uint64_t>(v), expected.valueBits) << t;
  }
  // one identifier or variable more: nothing kept is found
  ASSERT_NE(names.Find(m.get(), "l0"), nullptr);
  m->IdentifierList->AddIdentifier("added", 1, true, posLast, "");
  EXPECT_EQ(names.Find(m.get(), "l0"), nullptr);
  ASSERT_TRUE(CheckedAdvancedConstValue("l0*2", m.get(), v, names));
  ASSERT_NE(names.Find(m.get(), "l0"), nullptr);
  auto* w = new TQWVariable(m.get());
  m->VarList.Add(std::unique_ptr<TQWVariable>(w));
  w->SetName("l0");
  EXPECT_EQ(names.Find(m.get(), "l0"), nullptr);
  // the variable of that name now refuses the quick reading, as without names kept
  EXPECT_FALSE(CheckedAdvancedConstValue("l0*2", m.get(), v, names));
  EXPECT_FALSE(CheckedAdvancedConstValue("l0*2", m.get(), v));
  names.Clear();
  EXPECT_EQ(names.Find(m.get(), "a"), nullptr);
}

// the centre of mass reads its texts once where it can: the texts, values
// and codes are those of the check and the evaluation
TEST_F(QuickExpressionTest, CentreOfMassReadsAsBefore) {
  struct TCentreCase {
    const char* x;
    const char* y;
    const char* z;
  };
  const TCentreCase cases[] = {
      {"l0/2", "0", "-a*b"}, {"a/zero", "l0*3", "later"}, {"c+1", "(a+b)*l0", ""}, {"a^2", "1e", "2*a-l0/4"}};
  for (const TCentreCase& c : cases) {
    const char* texts[3] = {c.x, c.y, c.z};
    // the two readings in a twin model
    auto twin = MakeModel();
    int32_t expectedCode = 0;
    uint64_t expectedBits[3];
    for (int32_t i = 0; i < 3; ++i) {
      // a refusal without messages is code 12
      CalcErrorStatus.err_code = 0;
      if (!InterpreterCheck(texts[i], *twin) && CalcErrorStatus.err_code == 0) CalcErrorStatus.err_code = 12;
      if (CalcErrorStatus.err_code != 0) expectedCode = CalcErrorStatus.err_code;
      std::string error;
      expectedBits[i] = std::bit_cast<uint64_t>(EvalExpression(twin->IdentifierList.get(), texts[i], error));
    }
    auto m = MakeModel();
    TRigidBodyData data(m.get());
    int32_t code = 0;
    const char* keys[3] = {"rcx", "rcy", "rcz"};
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(data.ReadParameter(keys[i], texts[i], code));
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(data.fCenter[static_cast<size_t>(i)], texts[i]);
      EXPECT_EQ(std::bit_cast<uint64_t>(data.rCenter(i + 1)), expectedBits[i]) << texts[i];
    }
    EXPECT_EQ(code, expectedCode) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(IdentifierNames(*m), IdentifierNames(*twin));
  }
}

// a body reads its points, frames and vectors as the list reader of an
// element class reads them: the same texts, names, values to the bit,
// rotations, components and error code, in place and by the scanner, for
// plain numbers, names, blanks around, refused and empty coordinates
TEST_F(QuickExpressionTest, BodyListsReadAsTheClassReaderReads) {
  struct TListCase {
    const char* key;
    TPointListKind kind;
    const char* list;
  };
  const TListCase cases[] = {
      {"points", TPointListKind::Point, "{'1' '2' '3' ' l0*2 ' '-0.5' 'a/b'}"},
      {"cpoints", TPointListKind::Point, "{'l0*1' '0.1' '-0.2' 'P0' ' 1e3' '12345678901234567890' '(a)' 'P1'}"},
      {"cpoints", TPointListKind::Point, "{'sin(t)' 'nosuch*2' '' 'Q' 'c' 'Upper' 'b*-1' ''}"},
      {"cpoints", TPointListKind::Point, "{'1' 'a' '2' 'it''s' '3' #65 '4' 'x'}"},
      {"cpoints", TPointListKind::Point, "{'1' '2'}"},
      {"opoints", TPointListKind::OrientedPoint, "{'0' '0' '0' 'LSC'  '3' '30' '1' '0' '0' '0' 'a' '' ' 2 ' 'F' ' 1 ' ' 45.5 ' '2' '-10' '3' '1e1'}"},
      {"vectors", TPointListKind::Vector, "{'0' 'l0' '0' 'V'  '0' '0' '1' 'a*a' '1' '2' 'W' ' 1.5 ' '-2' '3e-1'}"},
  };
  for (const TListCase& c : cases) {
    SCOPED_TRACE(c.list);
    // through a body of a model
    auto bodyModel = MakeModel();
    auto made = std::make_unique<TBody>(bodyModel.get());
    TBody& body = *made;
    bodyModel->BodyList.Add(std::move(made));
    // (a new body may carry a frame of its own: the list's elements come after it)
    const int32_t points = body.Points.Count(), frames = body.OrientedPoints.Count(), vectors = body.Vectors.Count();
    int32_t bodyCode = 0;
    ASSERT_TRUE(body.ReadParameter(c.key, c.list, bodyCode));
    std::vector<TQW3DPoint*> read;
    if (c.kind == TPointListKind::Point)
      for (int32_t k = points; k < body.Points.Count(); ++k) read.push_back(body.Points[k]);
    else if (c.kind == TPointListKind::OrientedPoint)
      for (int32_t k = frames; k < body.OrientedPoints.Count(); ++k) read.push_back(body.OrientedPoints[k]);
    else
      for (int32_t k = vectors; k < body.Vectors.Count(); ++k) read.push_back(body.Vectors[k]);

    // through the reader of an element class, owned by another such model
    auto classModel = MakeModel();
    TPointListClass cls{c.kind,
                        [kind = c.kind](TQWCustomObject* model, TReadWriteElement* owner) -> std::unique_ptr<TBasicElement> {
                          if (kind == TPointListKind::OrientedPoint) return std::make_unique<TQW3dOrientedPoint>(model, owner);
                          if (kind == TPointListKind::Vector) return std::make_unique<TQW3DVector>(model, owner);
                          return std::make_unique<TQW3DPoint>(model, owner);
                        },
                        PointListItemOf};
    TOOList<TBasicElement> elements;
    int32_t classCode = 0;
    CalcErrorStatus.err_code = 0;
    ReadPointList(c.list, elements, cls, classModel.get(), std::string_view(c.key) != "points", classCode);

    EXPECT_EQ(bodyCode, classCode);
    ASSERT_EQ(static_cast<int32_t>(read.size()), elements.Count());
    for (int32_t k = 0; k < elements.Count(); ++k) {
      auto* expected = dynamic_cast<TQW3DPoint*>(elements[k]);
      ASSERT_NE(expected, nullptr);
      TQW3DPoint* p = read[static_cast<size_t>(k)];
      EXPECT_EQ(p->GetParent(), &body);
      EXPECT_EQ(p->GetName(), expected->GetName());
      for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(p->GetCoordExpression(i), expected->GetCoordExpression(i)) << k << " " << i;
        EXPECT_EQ(std::bit_cast<uint64_t>(p->NumericValue(i)), std::bit_cast<uint64_t>(expected->NumericValue(i)))
            << p->GetCoordExpression(i);
      }
      std::vector<std::string> lines, expectedLines;
      p->Save(lines);
      expected->Save(expectedLines);
      EXPECT_EQ(lines, expectedLines);
      if (auto* f = dynamic_cast<TQW3dOrientedPoint*>(p)) {
        auto* e = dynamic_cast<TQW3dOrientedPoint*>(expected);
        ASSERT_NE(e, nullptr);
        for (int32_t r = 0; r < 9; ++r)
          EXPECT_EQ(std::bit_cast<uint64_t>(f->Orientation.m[static_cast<size_t>(r)]),
                    std::bit_cast<uint64_t>(e->Orientation.m[static_cast<size_t>(r)]));
      }
      if (auto* v = dynamic_cast<TQW3DVector*>(p)) {
        auto* e = dynamic_cast<TQW3DVector*>(expected);
        ASSERT_NE(e, nullptr);
        for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(v->Vector(i), e->Vector(i));
      }
    }
    EXPECT_EQ(IdentifierNames(*bodyModel), IdentifierNames(*classModel));
  }
}

}  // namespace QW_UNIT
}  // namespace qw
