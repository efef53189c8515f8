// Statement value readers and writers, and the text helpers of their family.
#include "modeltext/statement_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "modeltext/read_util.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"

namespace qw {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The writers append to the last line, so the list starts with one empty line; with no line at all
// WriteFloatParam throws EListError. The result is the whole item, name and separator included, as
// in "x= 1.5E2; ".
std::string FloatItem(double v) {
  std::vector<std::string> lines{""};
  WriteFloatParam(lines, "x", v);
  return lines[0];
}

// One value and the complete item expected for it. The table of these is run twice, under the
// default locale and under a German one.
struct FloatTextCase {
  double value;
  const char* item;
};

// A positive number keeps a blank in the sign place, and the mantissa keeps its point even without
// decimals, as in " 1.". The exponent is left out when it is 0: 150 gives " 1.5E2" but 9.81 gives
// " 9.81". Zero, negative zero, NaN and the infinities all become a bare "0" with no sign place.
// Twelve significant digits are kept, so 123456789012.7 rounds to 1.23456789013E11.
const FloatTextCase kFloatTexts[] = {
    {150, "x= 1.5E2; "},
    {1, "x= 1.; "},
    {-0.00025, "x=-2.5E-4; "},
    {1.5, "x= 1.5; "},
    {0, "x=0; "},
    {-0.0, "x=0; "},
    {0.5, "x= 5.E-1; "},
    {-1, "x=-1.; "},
    {10, "x= 1.E1; "},
    {0.1, "x= 1.E-1; "},
    {1.0 / 3.0, "x= 3.33333333333E-1; "},
    {-2.0 / 3.0, "x=-6.66666666667E-1; "},
    {123456789012.7, "x= 1.23456789013E11; "},
    {9.99999999999999, "x= 1.E1; "},  // rounding carries into the exponent
    {1e300, "x= 1.E300; "},
    {-1.7976931348623157e308, "x=-1.79769313486E308; "},
    {5e-324, "x= 4.94065645841E-324; "},
    {9.81, "x= 9.81; "},
    {kNaN, "x=0; "},
    {kInf, "x=0; "},
    {-kInf, "x=0; "},
};

TEST(WriteFloatParam, NumberForms) {
  for (const auto& c : kFloatTexts) EXPECT_EQ(FloatItem(c.value), c.item) << c.value;
}

TEST(WriteFloatParam, TwelveSignificantDigitsAgainstCFormatting) {
  // oracle: C's own %.11e formatting, read back; the written text must give
  // the same double
  std::mt19937_64 rng(12345);
  // Mantissa and exponent are drawn separately so that very small and very large magnitudes turn
  // up as often as ordinary ones; a uniform draw over the doubles' range would give almost only
  // huge values.
  std::uniform_real_distribution<double> mant(-10, 10);
  std::uniform_int_distribution<int> ex(-300, 300);
  for (int i = 0; i < 20000; ++i) {
    double v = mant(rng) * std::pow(10.0, ex(rng));
    // Zero is written as "0" without a sign place, so it would fail the check of the first
    // character below.
    if (v == 0 || !std::isfinite(v)) continue;
    char buf[64];
    // One digit before the point and eleven after it make the twelve significant digits that the
    // writer keeps.
    std::snprintf(buf, sizeof buf, "%.11e", v);
    double expected = std::strtod(buf, nullptr);
    std::string item = FloatItem(v);
    ASSERT_EQ(item.substr(0, 2), "x=");
    ASSERT_EQ(item.substr(item.size() - 2), "; ");
    // Cuts the two characters "x=" in front and "; " at the end, hence the 4. "x= 1.5E2; " has 10
    // characters, which leaves the 6 of " 1.5E2".
    std::string text = item.substr(2, item.size() - 4);
    ASSERT_TRUE(text[0] == ' ' || text[0] == '-') << text;
    EXPECT_EQ(text[0] == '-', v < 0) << text;
    // no trailing zero in the mantissa, no "+" or leading zero in the exponent
    size_t e = text.find('E');
    // Without an exponent e is npos and the whole text counts as the mantissa. A whole number such
    // as " 1." ends in its point, so it passes the check for a trailing zero.
    std::string m = text.substr(0, e);
    EXPECT_NE(m.back(), '0') << text;
    if (e != std::string::npos) {
      EXPECT_NE(text[e + 1], '+') << text;
      EXPECT_NE(text[e + 1], '0') << text;
    }
    int32_t err = 0;
    // Exact equality is right here, since both sides read the same twelve-digit decimal. Exponents
    // up to 300 get through because the writer uses the upper-case "E", which the reader does not
    // limit to 100.
    EXPECT_EQ(StrToFloatValue(text, err), expected) << text;
    EXPECT_EQ(err, 0) << text;
  }
}

// The parameter order differs between the writers: WriteFloatParam takes the name before the
// value, the other three take the value first. In WriteStringParam both are texts, so swapped
// arguments would still compile.
TEST(Writers, AppendItemsToTheLastLine) {
  // the save of the description: "  " then two items
  std::vector<std::string> lines{"with graphwindow;", "  "};
  WriteIntParam(lines, 16777215, "bkgcolor");
  WriteFloatParam(lines, "axessaturation", 0.5);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "  bkgcolor=16777215; axessaturation= 5.E-1; ");
  std::vector<std::string> l{"  "};
  WriteBoolParam(l, true, "visible");
  WriteBoolParam(l, false, "hidden");
  WriteStringParam(l, "sin(t)*2", "expr");
  WriteStringParam(l, "", "empty");
  // The smallest int32 is written as a difference because 2147483648 does not fit an int, so a
  // plain negated literal would have a wider type.
  WriteIntParam(l, -2147483647 - 1, "min");
  EXPECT_EQ(l[0], "  visible=True; hidden=False; expr=sin(t)*2; empty=; min=-2147483648; ");
}

TEST(Writers, AnEmptyListIsAnErrorNotACrash) {
  std::vector<std::string> none;
  EXPECT_THROW(WriteFloatParam(none, "x", 1), EListError);
  EXPECT_THROW(WriteIntParam(none, 1, "x"), EListError);
  EXPECT_THROW(WriteBoolParam(none, true, "x"), EListError);
  EXPECT_THROW(WriteStringParam(none, "v", "x"), EListError);
  // The failing calls must not add a line of their own.
  EXPECT_TRUE(none.empty());
}

struct FloatReadCase {
  const char* text;
  double value;
  int32_t error;
};

// Blanks are dropped anywhere in the text, so "1 000.5" reads as 1000.5, and a text that is empty
// or all blanks is 0 without an error. Only a point is accepted as the decimal sign. Failing texts
// in this table return 0 and set the flag to 1, including those too large or too small for a
// double.
TEST(StrToFloatValue, Cases) {
  const FloatReadCase cases[] = {
      {"1 000.5", 1000.5, 0},
      {"", 0, 0},
      {"   ", 0, 0},
      {" 1.5E2", 150, 0},
      {" 1.", 1, 0},
      {"-2.5E-4", -0.00025, 0},
      {" 5.E-1", 0.5, 0},
      {"0", 0, 0},
      {".5", 0.5, 0},
      {"+3", 3, 0},
      {"1e5", 1e5, 0},
      {"1e+5", 1e5, 0},
      {"1e100", 1e100, 0},
      {"1e-100", 1e-100, 0},
      {"1E101", 1e101, 0},  // the exponent limit applies to the lower-case letter only
      {"1E-300", 1e-300, 0},
      {"e5", 0, 1},
      {"1,5", 0, 1},
      {"abc", 0, 1},
      {"nan", 0, 1},
      {"inf", 0, 1},
      {"1.5E", 0, 1},
      {"E5", 0, 1},
      {"--1", 0, 1},
      {"1.2.3", 0, 1},
      {"-", 0, 1},
      {".", 0, 1},
      {"1e5e3", 0, 1},
      {"1\t5", 0, 1},   // only blanks are removed
      {"1E400", 0, 1},  // outside the range of a double
      {"-1E400", 0, 1},
      {"1E-400", 0, 1},
      {"1e-400", 0, 1},
  };
  for (const auto& c : cases) {
    int32_t err = 0;
    double v = StrToFloatValue(c.text, err);
    EXPECT_EQ(err, c.error) << c.text;
    if (c.error == 0 || c.value == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // the lower-case exponent limit: flagged
  for (const char* t : {"1e101", "1e-101", "2.5e999"}) {
    int32_t err = 0;
    // Only the flag is checked for these. 1e100 and 1e-100 still pass in the table above, so 101
    // is the first exponent refused in either direction.
    StrToFloatValue(t, err);
    EXPECT_EQ(err, 1) << t;
  }
}

// The readers set the flag on failure but leave it alone on success. A caller can therefore
// convert a whole statement and test once at the end, but must set the flag to 0 before the first
// call.
TEST(StatementReaders, ErrorFlagIsNeverCleared) {
  int32_t err = 1;
  EXPECT_EQ(StrToFloatValue("2.5", err), 2.5);
  EXPECT_EQ(StrToIntValue("7", err), 7);
  EXPECT_EQ(HexStrToIntValue("a", err), 10);
  EXPECT_TRUE(StrToBoolValue("true", err));
  EXPECT_EQ(err, 1);
  // one flag collects several conversions
  int32_t e = 0;
  StrToFloatValue("1", e);
  StrToIntValue("x", e);
  // The good conversion after the failed one must not hide the failure.
  StrToFloatValue("2", e);
  EXPECT_EQ(e, 1);
}

// As with floats, blanks are removed even between digits, so " 1 2 " is 12, and empty text is 0
// without an error. Values outside int32 are errors that return 0; they neither wrap nor clamp.
TEST(StrToIntValue, Cases) {
  struct {
    const char* text;
    int32_t value, error;
  } cases[] = {
      {"", 0, 0},     {"12", 12, 0},          {" 1 2 ", 12, 0},        {"-5", -5, 0},   {"+7", 7, 0},
      {"12a", 0, 1},  {"1.0", 0, 1},          {"2147483647", 2147483647, 0},       {"2147483648", 0, 1},
      {"-2147483648", -2147483647 - 1, 0},    {"0x10", 0, 1},          {"+-1", 0, 1},
  };
  for (const auto& c : cases) {
    int32_t err = 0;
    EXPECT_EQ(StrToIntValue(c.text, err), c.value) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
}

// Up to eight digits are read as a 32-bit pattern, so FFFFFFFF becomes -1 while a ninth digit, as
// in 100000000, is an error. Unlike the decimal reader, this one treats empty text as an error,
// and it takes neither a sign nor an "0x" prefix.
TEST(HexStrToIntValue, Cases) {
  struct {
    const char* text;
    int32_t value, error;
  } cases[] = {
      {"FF", 255, 0}, {"ff", 255, 0}, {"1 0", 16, 0},      {"00FFFFFF", 16777215, 0}, {"FFFFFFFF", -1, 0},
      {"", 0, 1},     {"G1", 0, 1},   {"100000000", 0, 1}, {"-1", 0, 1},               {"0x10", 0, 1},
  };
  for (const auto& c : cases) {
    int32_t err = 0;
    EXPECT_EQ(HexStrToIntValue(c.text, err), c.value) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
}

// Letter case does not matter, but the whole word must match. A failed read returns false too, so
// only the flag tells it from a real "false".
TEST(StrToBoolValue, Cases) {
  struct {
    const char* text;
    bool value;
    int32_t error;
  } cases[] = {{"TRUE", true, 0}, {"true", true, 0}, {"True", true, 0}, {"false", false, 0}, {"FaLsE", false, 0},
               {"yes", false, 1}, {"", false, 1},    {"1", false, 1},   {"truex", false, 1}};
  for (const auto& c : cases) {
    int32_t err = 0;
    EXPECT_EQ(StrToBoolValue(c.text, err), c.value) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
}

// Outer blanks go first, then one pair of quotes if both ends have one. A lone quote is kept
// because it cannot be both ends at once, and quotes inside stay: "a"b" in quotes gives a"b. The
// text comes back both as the return value and in the second argument.
TEST(UnquoteValue, Cases) {
  struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"  \"a;b\"  ", "a;b"}, {"\"abc", "\"abc"}, {"abc\"", "abc\""}, {"\"", "\""},
      {"\"\"", ""},           {"\"a\"b\"", "a\"b"}, {" abc ", "abc"},  {"", ""},
  };
  for (const auto& c : cases) {
    std::string r = "?";
    EXPECT_EQ(UnquoteValue(c.text, r), c.result) << c.text;
    EXPECT_EQ(r, c.result) << c.text;
    // the result may be the text itself
    std::string same = c.text;
    EXPECT_EQ(UnquoteValue(same, same), c.result) << c.text;
    EXPECT_EQ(same, c.result) << c.text;
  }
}

// Items are trimmed and empty ones kept, except for a single empty item after the last comma:
// "{a,,}" gives "a" and "", not three items. In "{a,{b},c}" the first "}" is the one after b, so
// the rest splits as a, {b and c}.
TEST(SplitBraceList, Cases) {
  using V = std::vector<std::string>;
  struct {
    const char* text;
    V items;
  } cases[] = {
      {"{a, ,b,}", V{"a", "", "b"}},
      {"{1,2,3}", V{"1", "2", "3"}},
      {"", V{}},
      {"{}", V{}},
      {"a", V{"a"}},
      {",a", V{"", "a"}},
      {"{ x , y }", V{"x", "y"}},
      {"{a,{b},c}", V{"a", "{b", "c}"}},  // only the first "{" and the first "}"
      {"{a,,}", V{"a", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitBraceList(c.text), c.items) << c.text;
}

// RemoveBraces drops each brace wherever it stands, unlike the list splitter. The last argument of
// PrefixLines is the zero-based index of the first line to change: a negative one means all lines,
// one past the end means none.
TEST(TextHelpers, RemoveBracesAndPrefixLines) {
  std::string s = "{a{b}c}}";
  RemoveBraces(s);
  EXPECT_EQ(s, "abc");
  std::vector<std::string> lines{"a", "b", "c"};
  PrefixLines(lines, "  ", 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "  b", "  c"}));
  PrefixLines(lines, ">", -3);
  EXPECT_EQ(lines, (std::vector<std::string>{">a", ">  b", ">  c"}));
  PrefixLines(lines, "!", 10);
  EXPECT_EQ(lines, (std::vector<std::string>{">a", ">  b", ">  c"}));
}

TEST(LoadTextLines, Cases) {
  test::TempDir dir;
  std::vector<std::string> lines{"kept"};
  EXPECT_FALSE(LoadTextLines(dir.File("none.txt"), &lines));
  EXPECT_FALSE(LoadTextLines(dir.path, &lines));  // a folder
  // The length is given because the text holds a NUL, at which a plain C string would end. The 8
  // bytes are a, NUL, b, CR, LF, c, CR, LF.
  test::WriteFile(dir.File("t.txt"), std::string("a\0b\r\nc\r\n", 8));
  EXPECT_FALSE(LoadTextLines(dir.File("t.txt"), nullptr));
  EXPECT_TRUE(LoadTextLines(dir.File("t.txt"), &lines));
  // Lines are appended after what the list held, and the failed loads above left it untouched. The
  // NUL became a blank, and the final line break adds no empty line.
  EXPECT_EQ(lines, (std::vector<std::string>{"kept", "a b", "c"}));
}

TEST(ShowBadParameterMessage, Message347AndTheJoinedStatement) {
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  ASSERT_FALSE(GetResText(347).empty());
  std::vector<std::string> log;
  foundation::Services().MessageLog = [&](const std::string& l) { log.push_back(l); };
  TReadUtil r = TReadUtil::CreateFromString("mass =\n  x;");
  std::string c;
  // The reader must have read the statement first, since the message takes its text from the
  // reader and not from c. The line break and indent inside the statement come out as one blank.
  ReadNextCommand(r, c);
  ShowBadParameterMessage(r);
  // The handler refers to the local log, so it is removed before the first check that could leave
  // the test early.
  foundation::Services().MessageLog = nullptr;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "[error] " + GetResText(347) + "mass = x;");
}

// What decides is the first statement: it must open a block of a known kind, so "with fluid;" and
// "with end;" are refused. A "$" comment line ahead of it is skipped. The file extension plays no
// part, as all the names end in .dat.
TEST(IsModelTextFile, Cases) {
  test::TempDir dir;
  struct {
    const char* name;
    const char* text;
    bool model;
  } cases[] = {
      {"main.dat", "with main;\n  name=m; ", true},
      {"comment.dat", "$ written by hand\nwith body1; name=b;", true},
      {"end.dat", "with end;", false},
      {"statement.dat", "a=1;", false},
      {"unknown.dat", "with fluid;", false},
      {"empty.dat", "", false},
      {"binary.dat", "\x01\x02\xff\xfe", false},
  };
  for (const auto& c : cases) {
    test::WriteFile(dir.File(c.name), c.text);
    EXPECT_EQ(IsModelTextFile(dir.File(c.name)), c.model) << c.name;
  }
  EXPECT_FALSE(IsModelTextFile(dir.File("missing.dat")));
}

// sets the globals that the lookup uses, and restores them
struct GlobalFolders {
  // The old values are copied on construction, so the object has to exist before the test assigns
  // the globals. The destructor puts them back even when a check leaves the test early.
  std::string data = DataFolder, objects = ObjectsFolder, current = CurrentObjectName;
  ~GlobalFolders() {
    DataFolder = data;
    ObjectsFolder = objects;
    CurrentObjectName = current;
  }
};

// The order is the value itself if it names an existing file, then the model folder, then the
// current object's folder under ObjectsFolder. The same file name is placed in several folders so
// that the result shows which one was chosen.
TEST(ResolveDataFilePath, LooksUpTheNamePartInTheCandidateFolders) {
  namespace fs = std::filesystem;
  GlobalFolders keep;
  test::TempDir root;
  fs::create_directories(root.File("prog/models/m1"));
  fs::create_directories(root.File("objects/car"));
  fs::create_directories(root.File("abs"));
  fs::create_directories(root.File("outside"));
  test::WriteFile(root.File("prog/models/m1/Table.TXT"), "1 2");
  test::WriteFile(root.File("objects/car/road.txt"), "1 2");
  test::WriteFile(root.File("abs/table.txt"), "1 2");
  // This file and its namesake in abs tell the two readings of "../outside/secret.txt" apart:
  // following the path from abs would end here, while looking up just the name finds the one in
  // abs.
  test::WriteFile(root.File("outside/secret.txt"), "x");
  test::WriteFile(root.File("abs/secret.txt"), "x");
  fs::create_directories(root.File("abs/dir.txt"));
  DataFolder = root.File("prog");
  ObjectsFolder = root.File("objects");
  CurrentObjectName = "car";

  struct {
    std::string value, modelFolder, expected;
  } cases[] = {
      // an existing file stays as it is (unquoted)
      {"\"" + root.File("abs/table.txt") + "\"", "models/m1", root.File("abs/table.txt")},
      // an absolute model folder is searched itself, without regard to letter case
      {"C:\\old\\tables\\TABLE.txt", root.File("abs"), root.File("abs/table.txt")},
      // a relative model folder is taken under DataFolder
      {"\"D:\\x\\table.txt\"", "models/m1", root.File("prog/models/m1/Table.TXT")},
      // then the folder of the current model object
      {"road.txt", root.File("abs"), root.File("objects/car/road.txt")},
      // only the name part is looked up: a path in the value leads nowhere else
      {"../outside/secret.txt", root.File("abs"), root.File("abs/secret.txt")},
      // a folder of that name is not a file
      {"q/dir.txt", root.File("abs"), "q/dir.txt"},
      // nothing found: the unquoted name is kept
      {"\"tables\\none.txt\"", root.File("abs"), "tables/none.txt"},
      {"\"\"", root.File("abs"), ""},
      {"..", root.File("abs"), ".."},
  };
  for (const auto& c : cases) {
    // The start value shows that the result is really written, even where an empty text is
    // expected.
    std::string f = "?";
    ResolveDataFilePath(c.value, c.modelFolder, f);
    // Normalising works on the text alone, so it also suits names that do not exist on disk, and
    // differences such as doubled separators do not count.
    EXPECT_EQ(fs::path(f).lexically_normal(), fs::path(c.expected).lexically_normal()) << c.value;
  }
}

// runs a block under a German locale (decimal comma) and restores "C"
struct GermanLocale {
  bool ok = false;
  // Both locales are switched, the C one used by functions such as strtod and the global C++ one
  // used by new streams. The std::locale constructor throws when the system lacks the name, which
  // leaves ok false.
  GermanLocale() {
    ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (ok) {
      try {
        std::locale::global(std::locale("de_DE.UTF-8"));
      } catch (...) {
        ok = false;
      }
    }
  }
  ~GermanLocale() {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
  }
};

TEST(NumberTexts, SameUnderAGermanLocale) {
  GermanLocale de;
  ASSERT_TRUE(de.ok) << "locale de_DE.UTF-8 missing: run scripts/install-deps";
  // Makes sure the comma is really in force; otherwise the checks below could pass without testing
  // anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  for (const auto& c : kFloatTexts) EXPECT_EQ(FloatItem(c.value), c.item) << c.value;
  const FloatReadCase reads[] = {{" 1.5E2", 150, 0}, {"1.5", 1.5, 0}, {"-2.5E-4", -0.00025, 0}, {"1,5", 0, 1},
                                 {"1 000.5", 1000.5, 0}};
  for (const auto& c : reads) {
    int32_t err = 0;
    EXPECT_EQ(StrToFloatValue(c.text, err), c.value) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
  std::vector<std::string> l{"  "};
  // Seven digits would show thousands separators if the writer followed the locale's grouping.
  WriteIntParam(l, 1234567, "n");
  EXPECT_EQ(l[0], "  n=1234567; ");
  int32_t err = 0;
  EXPECT_EQ(StrToIntValue("1234567", err), 1234567);
  EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace qw
