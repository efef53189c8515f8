// Token scanner and quoted point lists: the token grammar by a table of
// cases, strings with doubled quotes and character codes, number type
// letters, errors with their line, the error hook, encodings, component
// names, binary data, the stream given back, and point lists of the three
// element classes.
#include "model/qw_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/point_lists.h"
#include "modeltext/expressions/calculator.h"

namespace qw {
namespace {

// kind is either one of the scanner's to... constants or, for punctuation, the character itself,
// so a table row can compare a token with '{' or '=' directly.
struct Tok {
  char kind;
  std::string text;
};

// The parser holds its first token as soon as it is constructed, so the loop starts from Token()
// and calls NextToken() only afterwards. The end marker is not recorded, which is why blank text
// gives an empty vector.
std::vector<Tok> Scan(const std::string& text) {
  std::istringstream s(text);
  TQWParser p(s);
  std::vector<Tok> r;
  for (char t = p.Token(); t != toEOF; t = p.NextToken()) r.push_back({t, p.TokenString()});
  return r;
}

TEST(QWParserTest, TokenGrammar) {
  struct Case {
    const char* text;
    std::vector<Tok> tokens;
  };
  // String parts that touch join into one token, quoted or coded: 'a'#13#10'b' is a single string,
  // while a blank between 'a' and 'b' makes two. Text beyond ASCII turns the kind into toWString
  // and is returned as UTF-8, so #233 becomes the bytes C3 A9. A sign directly before digits
  // belongs to the number, but a lone plus is its own token.
  const Case cases[] = {
      {"'it''s'", {{toString, "it's"}}},
      {"#65'b'", {{toString, "Ab"}}},
      {"'a'#13#10'b'", {{toString, "a\r\nb"}}},
      {"'a' 'b'", {{toString, "a"}, {toString, "b"}}},
      {"''", {{toString, ""}}},
      {"'caf'#233", {{toWString, "caf\xC3\xA9"}}},
      {"'\xD0\xB4\xD0\xB0'", {{toWString, "\xD0\xB4\xD0\xB0"}}},
      {"12.5e3x", {{toFloat, "12.5e3"}, {toSymbol, "x"}}},
      {"3.0d", {{toFloat, "3.0d"}}},
      {"12s", {{toFloat, "12s"}}},
      {"12", {{toInteger, "12"}}},
      {"-7 +", {{toInteger, "-7"}, {'+', "+"}}},
      {"1e-5", {{toFloat, "1e-5"}}},
      {"$1F", {{toInteger, "$1F"}}},
      {"_a1 b_2", {{toSymbol, "_a1"}, {toSymbol, "b_2"}}},
      {"\xD0\xB4\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xB0=1", {{toSymbol, "\xD0\xB4\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xB0"}, {'=', "="}, {toInteger, "1"}}},
      {"{ 'x', }", {{'{', "{"}, {toString, "x"}, {',', ","}, {'}', "}"}}},
      {"  \r\n\t ", {}},
  };
  for (const Case& c : cases) {
    std::vector<Tok> got = Scan(c.text);
    // This has to stop the test, because the loop below indexes the expected tokens by the
    // position of the scanned ones.
    ASSERT_EQ(got.size(), c.tokens.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.tokens[i].kind) << c.text << " token " << i;
      EXPECT_EQ(got[i].text, c.tokens[i].text) << c.text << " token " << i;
    }
  }
}

TEST(QWParserTest, NumbersAndTypeLetters) {
  struct Case {
    const char* text;
    char kind;
    double value;
    char type;
  };
  // A type letter stays in the token's text but not in its value: 3.0d is worth 3 with type d. The
  // x after 12.5e3 is no type letter, so the type is 0 and the x is left for the next token. The
  // letter's case is kept, as 2.5F shows.
  const Case cases[] = {
      {"12.5e3x", toFloat, 12500.0, 0}, {"3.0d", toFloat, 3.0, 'd'}, {"12s", toFloat, 12.0, 's'},
      {"12", toInteger, 12.0, 0},       {"2.5F", toFloat, 2.5, 'F'}, {"-0.5c", toFloat, -0.5, 'c'},
  };
  for (const Case& c : cases) {
    std::istringstream s(c.text);
    TQWParser p(s);
    EXPECT_EQ(p.Token(), c.kind) << c.text;
    // TokenFloat also serves integer tokens, so the row for 12 expects 12.0 although its kind is
    // toInteger.
    EXPECT_DOUBLE_EQ(p.TokenFloat(), c.value) << c.text;
    EXPECT_EQ(p.FloatType(), c.type) << c.text;
  }
  // These are the edges of the 64-bit range. The minus is part of the token, so the lowest value
  // converts, while the same digits without it are one above the largest value.
  std::istringstream s("12 $ff -9223372036854775808 9223372036854775808");
  TQWParser p(s);
  EXPECT_EQ(p.TokenInt(), 12);
  p.NextToken();
  EXPECT_EQ(p.TokenInt(), 255);
  p.NextToken();
  EXPECT_EQ(p.TokenInt(), INT64_MIN);
  p.NextToken();
  // Scanning the oversized number succeeds; only its conversion throws. The NextToken above
  // therefore stands outside the check.
  EXPECT_THROW(p.TokenInt(), EParserError);
}

TEST(QWParserTest, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"'open", "Invalid string constant on line 1"},
      {"a\n\n'broken\n'", "Invalid string constant on line 3"},
      {"'a'#1114112", "Invalid string constant on line 1"},
  };
  for (const Case& c : cases) {
    try {
      Scan(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // FF FE is the UTF-16 little-endian byte order mark. It is refused in the constructor, before
  // any token can be asked for.
  std::istringstream s("\xFF\xFE'x'");
  EXPECT_THROW(TQWParser p(s), EParserError);
}

TEST(QWParserTest, ChecksAndTheErrorHook) {
  std::istringstream s("name 'text' (");
  std::vector<std::string> seen;
  // Setting handled keeps a failed check from throwing, so several failures can be collected in
  // one run.
  TQWParser p(s, [&](TQWParser&, const std::string& m, bool& handled) {
    seen.push_back(m);
    handled = true;
  });
  p.CheckToken(toSymbol);
  // Symbols compare without regard to case, so this passes on the token name. No check moves the
  // scanner on: all six look at the same first token.
  p.CheckTokenSymbol("NAME");
  p.CheckToken(toString);
  p.CheckTokenSymbol("other");
  p.CheckToken(toInteger);
  p.CheckToken('(');
  // Two of the six checks pass and four report. The hook gets the bare message, while the
  // exception text further down also carries the line number.
  EXPECT_EQ(seen, (std::vector<std::string>{"String expected", "other expected", "Number expected", "''('' expected"}));
  p.NextToken();
  p.NextToken();
  EXPECT_EQ(p.Token(), '(');

  std::istringstream s2("'x'");
  TQWParser q(s2);
  try {
    q.CheckToken(toSymbol);
    ADD_FAILURE();
  } catch (const EParserError& e) {
    EXPECT_STREQ(e.what(), "Identifier expected on line 1");
  }
}

TEST(QWParserTest, ComponentNamesAndBinaryData) {
  std::istringstream s("body1.point_2.x rest { 0A ff\n 10 } tail");
  TQWParser p(s);
  // The dotted name is taken as a whole, so the NextToken that follows reaches rest and not a dot
  // or a part of the name.
  EXPECT_EQ(p.TokenComponentIdent(), "body1.point_2.x");
  p.NextToken();
  EXPECT_TRUE(p.TokenSymbolIs("REST"));
  p.NextToken();
  EXPECT_EQ(p.Token(), '{');
  std::ostringstream bin;
  // The call starts with the opening brace as the current token and stops with the closing brace
  // as the current one. Blanks and line breaks between the digit pairs are skipped.
  p.HexToBinary(bin);
  EXPECT_EQ(bin.str(), std::string("\x0A\xFF\x10", 3));
  EXPECT_EQ(p.Token(), '}');
  // The line break inside the binary data counts, so later errors would still name the right line.
  EXPECT_EQ(p.SourceLine(), 2);
  p.NextToken();
  EXPECT_TRUE(p.TokenSymbolIs("tail"));

  std::istringstream bad("{ 0G }");
  TQWParser q(bad);
  std::ostringstream out;
  EXPECT_THROW(q.HexToBinary(out), EParserError);
}

TEST(QWParserTest, EncodingsAndTheStreamGivenBack) {
  {
    std::istringstream s("\xEF\xBB\xBF'x' y");
    TQWParser p(s);
    // The three bytes of the UTF-8 mark select the encoding and are not part of the first token.
    EXPECT_EQ(p.Encoding(), TParserEncoding::UTF8);
    EXPECT_EQ(p.TokenString(), "x");
    EXPECT_EQ(p.SourcePos(), 3);
  }
  {
    // Windows-1251 text: the value comes back in UTF-8
    std::istringstream s("'\xE0\xE1'");
    TQWParser p(s);
    // E0 followed by E1 is not valid UTF-8, so the text is taken as single-byte characters. Each
    // of them grows to two bytes in the result.
    EXPECT_EQ(p.Encoding(), TParserEncoding::Ansi);
    EXPECT_EQ(p.Token(), toWString);
    EXPECT_EQ(p.TokenWideString(), "\xD0\xB0\xD0\xB1");
  }
  std::istringstream s("head abc def");
  std::string first;
  s >> first;
  {
    // The parser begins where the stream stands, after head. Its inner scope matters: the parser
    // must be gone before the stream is read again below.
    TQWParser p(s);
    EXPECT_EQ(p.TokenString(), "abc");
    p.NextToken();
    EXPECT_EQ(p.TokenString(), "def");
  }
  // the unread part, from the current token on, is left in the stream
  std::string rest;
  s >> rest;
  EXPECT_EQ(rest, "def");
}

// a point element of each class, recording what the list gives it
class TTestPoint : public TBasicElement, public TPointListItem {
 public:
  using TBasicElement::TBasicElement;
  std::array<std::string, 3> Coords;
  std::array<int32_t, 3> Axes{0, 0, 0};
  std::array<double, 3> Angles{0, 0, 0};
  std::array<double, 3> Components{0, 0, 0};
  // The list numbers coordinates, axes, angles and components from 1, while the arrays here start
  // at 0.
  void SetCoordinateExpression(int32_t i, const std::string& t) override { Coords[i - 1] = t; }
  void SetRotationAxis(int32_t i, int32_t a) override { Axes[i - 1] = a; }
  void SetRotationAngle(int32_t i, double a) override { Angles[i - 1] = a; }
  void SetComponent(int32_t i, double v) override { Components[i - 1] = v; }
};

// Pairs the kind, which decides what follows the coordinates in the text, with the factory that
// makes the elements.
TPointListClass PointClass(TPointListKind kind) {
  return {kind, [](TQWCustomObject* m, TReadWriteElement* o) -> std::unique_ptr<TBasicElement> {
            return std::make_unique<TTestPoint>(m, o);
          }};
}

TTestPoint* PointAt(TOOList<TBasicElement>& list, int32_t i) { return dynamic_cast<TTestPoint*>(list[i]); }

class PointListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStandardFunctions();
    // The coordinate expressions in these tests use a, b and c, and the reads are expected to
    // leave the error code at 0.
    for (const char* n : {"a", "b", "c"}) model.IdentifierList->AddIdentifier(n, 1, true, posLast, "");
  }
  TQWCustomObject model{nullptr};
};

TEST_F(PointListTest, PlainAndNamedPoints) {
  TOOList<TBasicElement> list;
  int32_t error = 0;
  ReadPointList(" {'0' '0' '1.5'} ", list, PointClass(TPointListKind::Point), &model, false, error);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(PointAt(list, 0)->Coords, (std::array<std::string, 3>{"0", "0", "1.5"}));
  EXPECT_EQ(PointAt(list, 0)->GetElOwner(), &model);
  EXPECT_EQ(error, 0);

  ReadPointList("{'a' 'b' 'c' 'P1', 'a' 'b*2' 'c' 'P2'}", list, PointClass(TPointListKind::Point), &model, true,
                error);
  // The count is 2 and not 3: reading replaces what the list held before.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->GetName(), "P1");
  EXPECT_EQ(list[1]->GetName(), "P2");
  EXPECT_EQ(PointAt(list, 1)->Coords[1], "b*2");
  EXPECT_EQ(error, 0);

  // made with the model of an owner that is an element
  TTestPoint body(&model);
  ReadPointList("{'1' '2' '3'}", list, PointClass(TPointListKind::Point), &body, false, error);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->GetElOwner(), &model);
}

TEST_F(PointListTest, OrientedPointsAndVectors) {
  TOOList<TBasicElement> list;
  int32_t error = 0;
  // After the name come three pairs of axis and angle: 3 with 90, 1 with 45.5 and 2 with -10.
  ReadPointList("{'1' '2' '3' 'O1' '3' '90' '1' '45.5' '2' '-10'}", list, PointClass(TPointListKind::OrientedPoint),
                &model, false, error);
  ASSERT_EQ(list.Count(), 1);
  TTestPoint* o = PointAt(list, 0);
  EXPECT_EQ(o->GetName(), "O1");
  EXPECT_EQ(o->Axes, (std::array<int32_t, 3>{3, 1, 2}));
  EXPECT_EQ(o->Angles, (std::array<double, 3>{90, 45.5, -10}));

  // The comma between points is optional. Each vector takes seven strings, so the eighth, here
  // empty, begins the second one.
  ReadPointList("{'0' '0' '0' 'V1' '1' '0' '-2.5' '1' '1' '1' '' '0' '1' '0'}", list,
                PointClass(TPointListKind::Vector), &model, true, error);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(PointAt(list, 0)->Components, (std::array<double, 3>{1, 0, -2.5}));
  EXPECT_EQ(list[1]->GetName(), "NoName");  // an empty name leaves the default
  EXPECT_EQ(PointAt(list, 1)->Components, (std::array<double, 3>{0, 1, 0}));

  EXPECT_THROW(ReadPointList("{'0' '0' '0' 'O' 'x' '1'}", list, PointClass(TPointListKind::OrientedPoint), &model,
                             true, error),
               EQWError);
  // An unclosed string fails in the scanner, so the exception type differs from that of an item
  // that does not convert.
  EXPECT_THROW(ReadPointList("{'0' '0}", list, PointClass(TPointListKind::Point), &model, true, error), EParserError);
}

// axes, angles and components may carry blanks and tabs around them; inside
// them, or with nothing else, they do not convert
TEST_F(PointListTest, RotationAndComponentItemsAroundBlanks) {
  TOOList<TBasicElement> list;
  int32_t error = 0;
  ReadPointList("{'0' '0' '0' 'O1' ' 3 ' '\t90 ' '1' ' -4.5' '2 ' '1e1'}", list,
                PointClass(TPointListKind::OrientedPoint), &model, false, error);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(PointAt(list, 0)->Axes, (std::array<int32_t, 3>{3, 1, 2}));
  EXPECT_EQ(PointAt(list, 0)->Angles, (std::array<double, 3>{90, -4.5, 10}));
  ReadPointList("{'0' '0' '0' 'V1' ' 1 ' '\t0' '-2.5 '}", list, PointClass(TPointListKind::Vector), &model, true,
                error);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(PointAt(list, 0)->Components, (std::array<double, 3>{1, 0, -2.5}));

  // The message quotes the item with its blanks, not a trimmed copy. Some rows also lack later
  // items, yet the conversion error is the one reported, so items convert as they are read.
  const struct {
    const char* text;
    TPointListKind kind;
    const char* message;
  } refused[] = {
      {"{'0' '0' '0' 'O' '1 2' '0'}", TPointListKind::OrientedPoint, "'1 2' is not a valid integer value"},
      {"{'0' '0' '0' 'O' '  ' '0'}", TPointListKind::OrientedPoint, "'  ' is not a valid integer value"},
      {"{'0' '0' '0' 'O' '1' ' 4 5 '}", TPointListKind::OrientedPoint, "' 4 5 ' is not a valid floating point value"},
      {"{'0' '0' '0' 'V' ' '}", TPointListKind::Vector, "' ' is not a valid floating point value"},
  };
  for (const auto& c : refused) {
    try {
      ReadPointList(c.text, list, PointClass(c.kind), &model, true, error);
      ADD_FAILURE() << c.text;
    } catch (const EQWError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace qw
