/*
 * Tests the text helpers: case and trimming, decoding of file contents to UTF-8, splitting and
 * joining lines, and conversion of numbers and code points. Expected values are written out by
 * hand or, where exact bits matter, taken from strtod and the compiler. Many inputs sit on
 * borders, such as the last code point of each UTF-8 length.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/text_utils.h"

using namespace qw;

TEST(TextUtils, LetterCaseAndTrim) {
  // Only the ASCII letters change; the Cyrillic capital stays as it is.
  EXPECT_EQ(LowerCase("AbC-Ж"), "abc-Ж");
  EXPECT_TRUE(SameText("Base0", "BASE0"));
  EXPECT_FALSE(SameText("Base0", "Base1"));
  EXPECT_TRUE(StartsText("with", "WITH body"));
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  // Case is ignored, so c against D decides; by plain byte values the lower-case a would sort
  // after A.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(TextUtils, DecodingOfTextFiles) {
  // UTF-8 with and without a byte-order mark
  EXPECT_EQ(DecodeText("\xEF\xBB\xBFtext"), "text");
  // These bytes are valid UTF-8 and are kept. In the next input C2 is followed by E5, which is no
  // continuation byte, so the text is taken as Windows-1251.
  EXPECT_EQ(DecodeText("\xD0\x96"), "\xD0\x96");
  // Windows-1251: "Весь" is C2 E5 F1 FC
  EXPECT_EQ(DecodeText("\xC2\xE5\xF1\xFC"), "Весь");
  EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9"), "Ёё№");
  // UTF-16 LE and BE
  EXPECT_EQ(DecodeText(std::string("\xFF\xFE" "a\0\x16\x04", 6)), "aЖ");
  // The length is passed because the text contains zero bytes. Here the high byte comes first, so
  // 04 16 is U+0416.
  EXPECT_EQ(DecodeText(std::string("\xFE\xFF\0a\x04\x16", 6)), "aЖ");
  // C0 AF would spell U+002F in two bytes, though one is enough.
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong
}

// ASCII runs are passed over in blocks: a bad byte is found wherever it stands
TEST(TextUtils, Utf8CheckAfterLongAsciiRuns) {
  // The letter moves through 20 offsets so that it also crosses block borders: with blocks of 8,
  // offset 7 parts its two bytes.
  for (size_t at = 0; at < 20; ++at) {
    std::string t(20, 'a');
    t.insert(at, "\xD0\x96");
    EXPECT_TRUE(IsValidUtf8(t)) << at;
    t[at + 1] = 'x';  // a lead byte without its continuation
    EXPECT_FALSE(IsValidUtf8(t)) << at;
    std::string high(20, 'b');
    high[at] = '\xFF';
    EXPECT_FALSE(IsValidUtf8(high)) << at;
  }
}

TEST(TextUtils, LineSplitting) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitTextLines(""), V{});
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\r\n"), V{"a"});
  // A line end closes a line and opens no new one, so two of them make two lines, and joining
  // restores the same text.
  EXPECT_EQ(SplitTextLines("a\r\n\r\n"), (V{"a", ""}));
  EXPECT_EQ(JoinLinesCRLF({"a", ""}), "a\r\n\r\n");
}

TEST(TextUtils, LocaleFreeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"1.5", true, 1.5},   {"+2", true, 2},      {"-0.25E2", true, -25}, {".5", true, 0.5},
               {"1,5", false, 0},    {"", false, 0},       {"inf", false, 0},      {"nan", false, 0},
               {"+-1", false, 0},    {"1e400", false, 0},  {"1.", true, 1},        {"5.E-1", true, 0.5}};
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // short decimals give the very double that the C library's correctly rounded strtod gives
  const char* exact[] = {"0.1", "0.3", "-0.2", "2.675", "0.30000000000000004", "9007199254740992",
                         "9007199254740993", "900719925474099.3", "1234567890123456", "12345678901234567",
                         "0.0000000000000000000001", "0.00000000000000000000001", "123456.0000000000000001",
                         "-.5", "00012.5000", "1.7976931348623157", "4.9406564584124654", "0.", "-0", "-0.0"};
  for (const char* t : exact) {
    double v = -99;
    ASSERT_TRUE(TryStrToFloat(t, v)) << t;
    // strtod rounds correctly, and the bytes are compared because == would not tell -0 from 0.
    const double oracle = std::strtod(t, nullptr);
    EXPECT_EQ(std::memcmp(&v, &oracle, sizeof v), 0) << t << " " << v << " " << oracle;
  }
  // The whole text must be a plain decimal number. strtod itself would take the leading space, the
  // hexadecimal form and -inf.
  for (const char* t : {".", "-", "-.", "1..2", "1.2.3", "1 ", " 1", "0x1A", "-inf"}) {
    double v = -99;
    EXPECT_FALSE(TryStrToFloat(t, v)) << t;
  }
  int i = 0;
  EXPECT_TRUE(TryStrToInt("-12", i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(TryStrToInt("12a", i));
  EXPECT_EQ(FloatToStrShort(0.1), "0.1");
}

// the compiler's own encoding of u8 literals is the oracle
TEST(TextUtils, Utf8OfCodePoints) {
  auto bytes = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
  struct Case {
    uint32_t cp;
    std::string utf8;
  };
  // The pairs 7F/80, 7FF/800 and FFFF/10000 lie on both sides of each change in length, and 10FFFF
  // is the last code point.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, bytes(u8"\u0080")},
      {0x416, bytes(u8"\u0416")},
      {0x7FF, bytes(u8"\u07FF")},
      {0x800, bytes(u8"\u0800")},
      {0x20AC, bytes(u8"\u20AC")},
      {0xFFFD, bytes(u8"\uFFFD")},
      {0xFFFF, bytes(u8"\uFFFF")},
      {0x10000, bytes(u8"\U00010000")},
      {0x1F600, bytes(u8"\U0001F600")},
      {0x10FFFF, bytes(u8"\U0010FFFF")},
  };
  for (const Case& c : cases) {
    // The x already in the string shows that the bytes are appended and nothing is overwritten.
    std::string out = "x";
    AppendUtf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.utf8) << std::hex << c.cp;
    EXPECT_TRUE(IsValidUtf8(out)) << std::hex << c.cp;
  }
}
