// The text form of contours and contour lists.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "foundation/contours/spline_segments.h"
#include "model/contour_text.h"
#include "tests/common/test_util.h"

using namespace qw;

namespace {

// Has one of each special form: a closed header, a vertex with "edge" that isn't smooth, a quoted
// x that is symbolic, and a curve letter with a digit. Fields are separated by tabs and lines end
// in CRLF, exactly as the writer does it, so it can be compared byte by byte.
const char* kClosed =
    "continuum closed\r\n"
    "0\t0\tL\r\n"
    "10\t0\tedge\tL\r\n"
    "\"a\"\t5\tS2\r\n"
    "0\t0\tS2\r\n";

// With afterText an "x" is put into the stream first, so the contour doesn't start at position 0.
// The writer uses that position to decide on the header of an open contour; the "x" is cut off
// again before the comparison.
std::string Write(const TCustomContinuum& c, bool afterText) {
  std::ostringstream s;
  if (afterText) s << "x";
  EXPECT_TRUE(WriteToStream(c, s, 0));
  return afterText ? s.str().substr(1) : s.str();
}

}  // namespace

TEST(ContourTextTest, NumberForm) {
  struct {
    // Numbers keep 14 significant digits: 123456789012346 has 15 and becomes 1.2345678901235E14,
    // while one with 14 digits stays as it is. The exponent has neither a plus sign nor leading
    // zeros.
    double v;
    const char* text;
  } cases[] = {{0, "0"},           {10, "10"},          {-1.5, "-1.5"},
               {0.1, "0.1"},       {1.0 / 3, "0.33333333333333"},
               {1e-5, "0.00001"},  {1e-7, "1E-7"},      {1e20, "1E20"},
               {12345678901234.0, "12345678901234"}, {123456789012346.0, "1.2345678901235E14"},
               {-2.5e-12, "-2.5E-12"}};
  for (const auto& c : cases) EXPECT_EQ(ContourNumberText(c.v), c.text) << c.v;
}

TEST(ContourTextTest, ClosedContourRoundTripsByteForByte) {
  TCustomContinuum c;
  ASSERT_TRUE(ReadFromString(c, kClosed));
  EXPECT_TRUE(c.Closed());
  ASSERT_EQ(c.Count(), 4);
  EXPECT_FALSE(c.GetCurve(1)->Smooth());
  EXPECT_TRUE(c.GetCurve(2)->SymbolicXValue);
  EXPECT_EQ(c.GetCurve(2)->ClassType(), CurveClasses()[1]);
  // a closed header is written at position 0 too
  EXPECT_EQ(Write(c, false), kClosed);
  EXPECT_EQ(Write(c, true), kClosed);
  // AsString indents the lines by four blanks, so 4 plus the 16 letters of the header give the 20
  // compared here.
  EXPECT_EQ(AsString(c).substr(0, 20), "    continuum closed");
}

TEST(ContourTextTest, OpenContourHeaderOnlyAfterOtherText) {
  // a line without a letter is a TLine and comes back with its letter
  const std::string body = "1.5\t2\tedge\tN=3\tC\r\n0.1\t-7\tM=2\tL\r\n3\t4\tB\r\n";
  TCustomContinuum c;
  ASSERT_TRUE(ReadFromString(c, "1.5\t2\tedge\tN=3\tC\r\n0.1\t-7\tM=2\r\n3\t4\tB\r\n"));
  EXPECT_FALSE(c.Closed());
  const TCurve* v = c.GetCurve(0);
  EXPECT_EQ(v->ClassType(), TCircle::ClassRef());
  EXPECT_FALSE(v->Smooth());
  EXPECT_EQ(v->Tag, 3);
  // -1 stands for a vertex without an M= entry. N= goes to Tag and M= to Marked.
  EXPECT_EQ(v->Marked, -1);
  EXPECT_EQ(c.GetCurve(1)->Marked, 2);
  EXPECT_EQ(c.GetCurve(1)->ClassType(), TLine::ClassRef());
  EXPECT_EQ(Write(c, false), body);
  EXPECT_EQ(Write(c, true), "continuum\r\n" + body);
  TCustomContinuum d;
  ASSERT_TRUE(ReadFromString(d, "continuum\r\n" + body));
  EXPECT_EQ(Write(d, false), body);
  // a parameter makes the header necessary
  d.SetParameter(2.5);
  EXPECT_EQ(Write(d, false), "continuum param=2.5\r\n" + body);
}

TEST(ContourTextTest, HeaderCaseBlanksBracesAndQuotedTokens) {
  TCustomContinuum c;
  // The quotes keep the blanks of the expression within one token; the blanks are then removed,
  // and the 1 after it is y. The braces, the letter case and the blanks around the equals sign
  // make no difference.
  ASSERT_TRUE(ReadFromString(c, "{ Continuum CLOSED Param = 2.5\n\"a + 2 * b\" 1 }"));
  EXPECT_TRUE(c.Closed());
  EXPECT_EQ(c.Parameter(), 2.5);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c.GetCurve(0)->SymbolicX(), "a+2*b");
  EXPECT_TRUE(c.GetCurve(0)->SymbolicXValue);
  EXPECT_EQ(c.GetCurve(0)->ClassType(), TLine::ClassRef());
}

TEST(ContourTextTest, BadTextIsReportedAndLeavesTheContour) {
  TCustomContinuum c;
  ASSERT_TRUE(ReadFromString(c, kClosed));
  const std::string before = Write(c, false);
  // Among these are a header with no vertices, a param without its equals sign, and empty braces.
  // The contour has to write the same text after each of them, so a refused text leaves nothing
  // half read.
  for (const char* bad : {"", "   ", "curve 1 2", "continuum param 2\r\n1 2", "continuum closed",
                          "{}", "= 1 2"}) {
    std::string err;
    EXPECT_FALSE(ReadFromString(c, bad, &err)) << bad;
    EXPECT_FALSE(err.empty()) << bad;
    EXPECT_EQ(Write(c, false), before) << bad;
  }
}

TEST(ContourTextTest, BadMarkSkipsOnlyThatLineAndIsAPartialRead) {
  TCustomContinuum c;
  std::string err;
  // the other lines are read, but a skipped line is never a success
  EXPECT_FALSE(ReadFromString(c, "1 2\r\n3 4 M=x\r\n5 6\r\n", &err));
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  // Vertices 1 and 3 of the text remain, so index 1 is the one with x = 5.
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetCurve(1)->X(), 5);

  // in a list the partial contour stays and reading goes on
  TContinuumList l;
  err.clear();
  EXPECT_FALSE(ReadFromString(l, "1 2\r\n3 4 M=x\r\n5 6\r\ncontinuum closed\r\n0 0\r\n1 0\r\n1 1\r\n", &err));
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetItem(0)->Count(), 2);
  EXPECT_TRUE(l.GetItem(1)->Closed());
}

TEST(ContourTextTest, NumbersBeyondTheRangeOfDoubleAreRefused) {
  struct {
    const char* text;
    int32_t count;  // vertices read; 0: the contour is left as it was
    const char* errorPart;
  } cases[] = {
      // a coordinate that overflows skips its line
      {"1 2\r\n1e309 4\r\n5 6\r\n", 2, "line 2"},
      {"1 2\r\n3 -2e400\r\n5 6\r\n", 2, "out of range"},
      // a parameter that overflows refuses the contour
      {"continuum param=1e999\r\n1 2\r\n3 4\r\n", 0, "1e999"},
      // finite coordinates whose distances overflow: the lengths are not finite
      {"-1.5e308 0 S\r\n0 1.5e308 S\r\n1.5e308 0 S\r\n", 0, "not finite"},
      {"-1.7e308 0\r\n1.7e308 0\r\n", 0, "not finite"},
  };
  for (const auto& k : cases) {
    TCustomContinuum c;
    // Starts with three vertices, so that the count of 2 expected after a partial read can't be
    // that of the old contour.
    ASSERT_TRUE(ReadFromString(c, "7 8\r\n9 10\r\n11 12\r\n"));
    const std::string before = Write(c, false);
    std::string err;
    EXPECT_FALSE(ReadFromString(c, k.text, &err)) << k.text;
    EXPECT_NE(err.find(k.errorPart), std::string::npos) << k.text << ": " << err;
    if (k.count == 0) {
      EXPECT_EQ(Write(c, false), before) << k.text;
      continue;
    }
    ASSERT_EQ(c.Count(), k.count) << k.text;
    for (int32_t i = 0; i < c.Count(); ++i) {
      // A number too large for a double must not be taken for a symbolic text instead.
      EXPECT_FALSE(c.GetCurve(i)->SymbolicXValue) << k.text;
      EXPECT_FALSE(c.GetCurve(i)->SymbolicYValue) << k.text;
    }
  }
  // the largest finite numbers that keep the lengths finite still read
  TCustomContinuum c;
  // The ends are 8e307 apart, below the double limit of about 1.8e308, whereas -1.7e308 to 1.7e308
  // above is 3.4e308. Squaring 8e307 directly would overflow, so the length has to be found in
  // another way.
  ASSERT_TRUE(ReadFromString(c, "-4e307 0\r\n4e307 1e-300\r\n"));
  EXPECT_EQ(c.GetCurve(1)->X(), 4e307);
  EXPECT_EQ(c.GetCurve(1)->Y(), 1e-300);
}

TEST(ContourTextTest, AssignCopiesTheTextForm) {
  TCustomContinuum a, b;
  ASSERT_TRUE(ReadFromString(a, std::string("continuum closed param=-0.25\r\n") +
                                    "0.12345678901234\t1E-7\tM=4\tS\r\n\"q\"\t2\tB\r\n"));
  // Set so that Assign has something to overwrite: the closed flag and the parameter are taken
  // from the source, also when they go back to open and 0.
  b.SetClosed(true);
  Assign(b, a);
  EXPECT_EQ(Write(b, true), Write(a, true));
  EXPECT_EQ(b.Parameter(), -0.25);
  TCustomContinuum open;
  ASSERT_TRUE(ReadFromString(open, "1 1\r\n2 2"));
  Assign(b, open);
  EXPECT_FALSE(b.Closed());
  EXPECT_EQ(b.Parameter(), 0);
}

TEST(ContourTextTest, DecimalCommaLocaleChangesNothing) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the pointer
  // refers to.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale";
  TCustomContinuum c;
  const bool ok = ReadFromString(c, "1.25 -0.5\r\n");
  const std::string text = ok ? Write(c, false) : "";
  // Restored before the ASSERT, which would leave the test and keep the comma locale for the tests
  // that follow.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(ok);
  EXPECT_EQ(text, "1.25\t-0.5\tL\r\n");
}

TEST(ContourTextTest, ListsAndFiles) {
  TContinuumList l;
  // In a list a contour ends where the next "continuum" line starts. The first one needs no
  // header, being open and at the start; the third is open too but has one.
  const std::string text = std::string("1\t2\tL\r\n3\t4\tL\r\n") + kClosed + "continuum param=3\r\n5\t6\tL\r\n";
  ASSERT_TRUE(ReadFromString(l, text));
  ASSERT_EQ(l.Count(), 3);
  std::string out;
  WriteToString(l, out, 0);
  EXPECT_EQ(out, text);
  TContinuumList m;
  Assign(m, l);
  WriteToString(m, out, 0);
  EXPECT_EQ(out, text);
  // a failing contour is removed, those before stay
  std::string err;
  EXPECT_FALSE(ReadFromString(m, "1 2\r\ncontinuum param 3\r\n4 5", &err));
  EXPECT_EQ(m.Count(), 1);
  EXPECT_FALSE(err.empty());

  test::TempDir dir;
  const std::string f = dir.File("c.txt");
  ASSERT_TRUE(WriteToFile(l, f));
  TContinuumList r;
  ASSERT_TRUE(ReadFromFile(r, f));
  EXPECT_EQ(r.Count(), 3);
  TCustomContinuum c;
  ASSERT_TRUE(ReadFromFile(c, f));  // the first contour
  EXPECT_EQ(c.Count(), 2);
  // The last argument appends to the file instead of replacing it: three contours and one more
  // make 4.
  ASSERT_TRUE(WriteToFile(*l.GetItem(2), f, true));
  ASSERT_TRUE(ReadFromFile(r, f));
  EXPECT_EQ(r.Count(), 4);
  EXPECT_FALSE(ReadFromFile(c, dir.File("missing.txt")));
  EXPECT_EQ(c.Count(), 2);
}
