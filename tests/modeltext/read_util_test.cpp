// Command reader: cutting commands, joining lines, comments, quotes, keywords.
#include "modeltext/read_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_utils.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

// every command up to and including the first "with end"
std::vector<std::string> Commands(TReadUtil& r, int limit = 100) {
  std::vector<std::string> out;
  for (int i = 0; i < limit; ++i) {
    std::string c;
    ReadNextCommand(r, c);
    out.push_back(c);
    if (c == "with end") break;
  }
  return out;
}

using Cmds = std::vector<std::string>;

struct CommandCase {
  const char* name;
  const char* text;
  Cmds commands;
};

TEST(ReadNextCommand, TableOfTexts) {
  const CommandCase cases[] = {
      {"empty text", "", {"with end"}},
      {"two on one line", "a=1;b=2;", {"a=1", "b=2", "with end"}},
      {"joined over two lines", "a =\n1;", {"a = 1", "with end"}},
      {"last statement without ;", "a=1;\nb=2", {"a=1", "with end"}},
      {"comment line skipped", "$ any text\na=1;", {"a=1", "with end"}},
      {"comment up to ; at the start", "$ note; a=1;", {"a=1", "with end"}},
      {"two comments up to ;", "$a;$b;c=1;", {"c=1", "with end"}},
      {"quoted ; stays inside", "name=\"a;b\"; x=1;", {"name=\"a;b\"", "x=1", "with end"}},
      {"comment line inside a continued statement", "a=\n$ comment\n1;", {"a= 1", "with end"}},
      {"later lines are trimmed", "x=1;\n   y=2;   \n\t z=3;", {"x=1", "y=2", "z=3", "with end"}},
      {"CR LF line ends", "a=1;\r\nb=2;\r\n", {"a=1", "b=2", "with end"}},
      {"CR line ends", "a=1;\rb=2;", {"a=1", "b=2", "with end"}},
      {"empty commands", ";;a=1;", {"", "", "a=1", "with end"}},
      {"three lines joined with one blank each", "v=1,\n2,\n3;", {"v=1, 2, 3", "with end"}},
      {"leading blanks of the first line", "   a=1;", {"a=1", "with end"}},
      {"block openers", "with body3;\n  name=B;\nwith end;", {"with body3", "name=B", "with end"}},
      {"text after with end still read", "with end; a=1;", {"with end"}},
      {"only comments", "$ one\n$ two", {"with end"}},
      {"a joined line ending in a quote joins to the end", "a=\n\"x\"\n;\nb=1;", {"a= \"x\" ", "b=1", "with end"}},
      {"one line with trailing blanks", "a=1; b=2; ", {"a=1", "b=2", "with end"}},
      {"one line, last statement unfinished", "a=1; b=2", {"a=1", "with end"}},
      {"one line, open quote at the end", "a=1; b=\"x;y", {"a=1", "with end"}},
      {"first line with blanks, then only empty lines", "a=1;  \n\n", {"a=1", "with end"}},
      {"quoted text over two lines", "a=\"x\ny\";", {"a=\"x y\"", "with end"}},
      {"unclosed quote: ; inside is not an end", "a=\"x;", {"a=\"x", "with end"}},
      {"blank lines", "\n\n  \na=1;\n\n", {"a=1", "with end"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    TReadUtil r = TReadUtil::CreateFromString(tc.text);
    EXPECT_EQ(Commands(r), tc.commands);
  }
}

TEST(ReadNextCommand, EveryRequestAfterTheTextYieldsWithEnd) {
  TReadUtil r = TReadUtil::CreateFromString("a=1;");
  std::string c;
  ReadNextCommand(r, c);
  EXPECT_EQ(c, "a=1");
  for (int i = 0; i < 5; ++i) {
    ReadNextCommand(r, c);
    EXPECT_EQ(c, "with end");
  }
  TReadUtil empty;
  ReadNextCommand(empty, c);
  EXPECT_EQ(c, "with end");
}

TEST(ReadNextCommand, EveryLineIsReadOnce) {
  // the first line is pending after creation and index stays 0
  TReadUtil r = TReadUtil::CreateFromString("a=1;\nb=2;\nc=3;");
  EXPECT_EQ(r.line, "a=1;");
  EXPECT_EQ(r.index, 0);
  EXPECT_EQ(Commands(r), (Cmds{"a=1", "b=2", "c=3", "with end"}));
}

TEST(ReadNextCommand, Line0HoldsTheLastJoinedText) {
  TReadUtil r = TReadUtil::CreateFromString("a=1;\nb =\n 2; c=3;");
  std::string c;
  ReadNextCommand(r, c);
  EXPECT_EQ(r.line0, "a=1;");
  ReadNextCommand(r, c);
  EXPECT_EQ(c, "b = 2");
  EXPECT_EQ(r.line0, " b = 2; c=3;");
  ReadNextCommand(r, c);
  EXPECT_EQ(c, "c=3");
  EXPECT_EQ(r.line0, " b = 2; c=3;");
}

TEST(ReadNextCommand, UnfinishedLastStatementIsDroppedAndMarksThePartialRead) {
  TReadUtil r = TReadUtil::CreateFromString("a=1;\nb=2");
  EXPECT_EQ(Commands(r), (Cmds{"a=1", "with end"}));
  EXPECT_TRUE(r.Partial);
  EXPECT_EQ(r.Unfinished, "b=2");
  // a trailing comment is no statement
  TReadUtil c = TReadUtil::CreateFromString("a=1;\n  $ end of text");
  EXPECT_EQ(Commands(c), (Cmds{"a=1", "with end"}));
  EXPECT_FALSE(c.Partial);
  TReadUtil blanks = TReadUtil::CreateFromString("a=1;   ");
  EXPECT_EQ(Commands(blanks), (Cmds{"a=1", "with end"}));
  EXPECT_FALSE(blanks.Partial);
  // on one line the complete statements before the unfinished one are kept
  TReadUtil one = TReadUtil::CreateFromString("a=1; b=2");
  EXPECT_EQ(Commands(one), (Cmds{"a=1", "with end"}));
  EXPECT_TRUE(one.Partial);
  EXPECT_EQ(one.Unfinished, "b=2");
}

TEST(ReadNextCommand, PutBackTextIsReadAgain) {
  TReadUtil r = TReadUtil::CreateFromString("a=1; b=2;");
  std::string c;
  ReadNextCommand(r, c);
  r.line = "with fluid;" + r.line;
  ReadNextCommand(r, c);
  EXPECT_EQ(c, "with fluid");
  ReadNextCommand(r, c);
  EXPECT_EQ(c, "b=2");
}

TEST(ReadNextCommand, LongSingleLine) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "; ";
  TReadUtil r = TReadUtil::CreateFromString(text);
  auto cmds = Commands(r, 5000);
  ASSERT_EQ(cmds.size(), 2001u);
  EXPECT_EQ(cmds[0], "k0=0");
  EXPECT_EQ(cmds[1999], "k1999=1999");
}

TEST(ReadNextCommand, PendingTextIsTheRestOfTheLineAfterEachCommand) {
  // on one long line the text handed out is stepped over; what is pending,
  // what is put back and what a "$" hides must still be the plain rest
  TReadUtil r = TReadUtil::CreateFromString("a=1; b=\"x;y\"; $ hidden; c=3; d=4;");
  std::string c;
  ReadNextCommand(r, c);
  EXPECT_EQ(c, "a=1");
  EXPECT_EQ(r.line, " b=\"x;y\"; $ hidden; c=3; d=4;");
  ReadNextCommand(r, c);
  EXPECT_EQ(c, "b=\"x;y\"");
  EXPECT_EQ(r.line.str(), " $ hidden; c=3; d=4;");
  // a command handed back takes the place it came from
  r.line.PutBack("b=2;");
  EXPECT_EQ(r.line, "b=2; $ hidden; c=3; d=4;");
  // one longer than what was handed out is put in front all the same
  r.line.PutBack("with a_rather_long_block_opener_of_many_letters;");
  EXPECT_EQ(Commands(r), (Cmds{"with a_rather_long_block_opener_of_many_letters", "b=2", "$ hidden", "c=3", "d=4",
                               "with end"}));
  // a command and its ";" handed back in two parts, in place and in front;
  // a part that lies in the pending text itself is read before it is overwritten
  TReadUtil parts = TReadUtil::CreateFromString("with body1; m=1;");
  const std::string_view opener = TakeNextCommand(parts);
  EXPECT_EQ(opener, "with body1");
  parts.line.PutBack(opener, ";");
  EXPECT_EQ(parts.line, "with body1; m=1;");
  ReadNextCommand(parts, c);
  parts.line.PutBack("with body12345", ";");
  EXPECT_EQ(parts.line, "with body12345; m=1;");
  ReadNextCommand(parts, c);
  ReadNextCommand(parts, c);
  EXPECT_EQ(c, "m=1");
  parts.line.PutBack("n=2", ";");
  EXPECT_EQ(parts.line, "n=2;");
  // a "$" after blanks is text; at the front it hides the command
  TReadUtil hidden = TReadUtil::CreateFromString("a=1;$ note; b=2;\nc=3;");
  EXPECT_EQ(Commands(hidden), (Cmds{"a=1", "b=2", "c=3", "with end"}));
}

TEST(ReadNextCommand, ALongLineEndingInAnUnfinishedStatementJoinsTheNextLine) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "; ";
  text += "v=1,\n2;\nw=3;";
  TReadUtil r = TReadUtil::CreateFromString(text);
  auto cmds = Commands(r, 5000);
  ASSERT_EQ(cmds.size(), 3003u);
  EXPECT_EQ(cmds[2999], "k2999=2999");
  EXPECT_EQ(cmds[3000], "v=1, 2");
  EXPECT_EQ(cmds[3001], "w=3");
}

TEST(CommandEndPos, Cases) {
  struct {
    const char* text;
    int32_t pos;
  } cases[] = {
      {"", 0}, {";", 1}, {"a=1;", 4}, {"a=1", 3}, {"a=\"x;y\";", 8}, {"a=\"x;y", 6}, {"\"\";", 3}, {"a;b;", 2},
      {"\"a\"\"b;\";c", 8}, {"a=1;\"x\";", 4}, {"a=\"x\";b;", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandEndPos(c.text), c.pos) << c.text;
  // the rule itself: the first ";" outside double quotes, else the length;
  // statements short and long, with a ";" or a quote at every place near 24
  auto rule = [](const std::string& t) {
    bool inside = false;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '"') inside = !inside;
      else if (t[i] == ';' && !inside) return static_cast<int32_t>(i + 1);
    }
    return static_cast<int32_t>(t.size());
  };
  for (size_t at = 0; at < 40; ++at)
    for (const char* tail : {"", ";", "b;", "\"x;y\";z;", "\"", "x"}) {
      std::string semicolon = std::string(at, 'a') + ";" + tail;
      std::string quote = std::string(at, 'a') + "\";\"" + tail + ";";
      std::string none = std::string(at, 'a') + tail;
      for (const std::string& t : {semicolon, quote, none}) EXPECT_EQ(CommandEndPos(t), rule(t)) << t;
    }
}

TEST(RemoveBlanks, OnlyBlanks) {
  std::string s = " a b\tc \n";
  RemoveBlanks(s);
  EXPECT_EQ(s, "ab\tc\n");
}

TEST(SplitParameter, Cases) {
  struct {
    const char* command;
    const char* name;
    const char* value;
  } cases[] = {
      {"Name = Body 1", "name", "Body 1"},
      {"f=a=b", "f", "a=b"},
      {"  Mass X  =  1.5  ", "massx", "1.5"},
      {"x=", "x", ""},
      {"=v", "", "v"},
      {"ÄB=1", "Äb", "1"},  // only A-Z change case
      {"t=\t\"q\"\t", "t", "\"q\""},
  };
  for (const auto& c : cases) {
    TReadUtil r;
    std::string name = "?", value = "?";
    EXPECT_TRUE(SplitParameter(c.command, name, value, r)) << c.command;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(r.ErrStr, c.command);
    EXPECT_EQ(r.Err_Code, 0);
    EXPECT_FALSE(r.FlagEnd);
    // the command held in the string that takes the value, or the name, splits alike
    std::string both = c.command, other = "?";
    EXPECT_TRUE(SplitParameter(both, other, both, r));
    EXPECT_EQ(other, c.name);
    EXPECT_EQ(both, c.value);
    both = c.command;
    EXPECT_TRUE(SplitParameter(both, both, other, r));
    EXPECT_EQ(both, c.name);
    EXPECT_EQ(other, c.value);
    // longer parts than the room the strings had: a statement of a point list
    std::string longName = "  Long Name " + std::string(200, 'X'), longValue = std::string(300, 'v') + " w";
    EXPECT_TRUE(SplitParameter(longName + "=" + longValue + "  ", name, value, r));
    EXPECT_EQ(name, "longname" + std::string(200, 'x'));
    EXPECT_EQ(value, longValue);
  }
}

// names written in 60 to 70 characters, blanks and capitals among them:
// the same name whether gathered at once or character by character
TEST(SplitParameter, NamesAroundTheGatheredLength) {
  for (size_t written = 60; written <= 70; ++written) {
    std::string command, expected;
    for (size_t i = 0; i < written; ++i) {
      const char c = i % 7 == 3 ? ' ' : static_cast<char>((i % 3 == 0 ? 'A' : 'a') + i % 26);
      command += c;
      if (c != ' ') expected += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    command += "= v ";
    TReadUtil r;
    std::string name = "?", value = "?";
    ASSERT_TRUE(SplitParameter(command, name, value, r)) << written;
    EXPECT_EQ(name, expected) << written;
    EXPECT_EQ(value, "v");
  }
}

// a statement taken where it lies: in the pending text, or in ErrStr itself
TEST(TakeStatement, SplitsWhereTheStatementLiesAndQuotesIt) {
  TReadUtil r = TReadUtil::CreateFromString("  Mass X = 1.5 ;n=\"a;b\";");
  std::string name, value;
  ASSERT_TRUE(TakeStatement(TrimmedView(TakeNextCommand(r)), name, value, r));
  EXPECT_EQ(name, "massx");
  EXPECT_EQ(value, "1.5");
  EXPECT_EQ(r.ErrStr, "Mass X = 1.5");
  ASSERT_TRUE(TakeStatement(TakeNextCommand(r), name, value, r));
  EXPECT_EQ(name, "n");
  EXPECT_EQ(value, "\"a;b\"");
  r.ErrStr = "Again = 2";
  ASSERT_TRUE(TakeStatement(std::string_view(r.ErrStr).substr(1), name, value, r));
  EXPECT_EQ(name, "gain");
  EXPECT_EQ(value, "2");
  EXPECT_EQ(r.ErrStr, "gain = 2");
  EXPECT_EQ(r.Err_Code, 0);
  // without "=": code 3, the end, the parts as they were
  EXPECT_FALSE(TakeStatement("abc", name, value, r));
  EXPECT_EQ(r.ErrStr, "abc");
  EXPECT_EQ(name, "gain");
  EXPECT_EQ(r.Err_Code, 3);
  EXPECT_TRUE(r.FlagEnd);
}

TEST(SplitParameter, WithoutEqualsSetsCode3AndEnds) {
  TReadUtil r;
  std::string name = "old", value = "kept";
  EXPECT_FALSE(SplitParameter("abc", name, value, r));
  EXPECT_EQ(r.Err_Code, 3);
  EXPECT_TRUE(r.FlagEnd);
  EXPECT_EQ(r.ErrStr, "abc");
  EXPECT_EQ(name, "old");
  EXPECT_EQ(value, "kept");
}

TEST(BlockKeywordTable, Positions) {
  struct {
    int32_t pos;
    const char* kw;
  } cases[] = {{1, "body"}, {14, "const"}, {17, "end"},    {18, "main"},      {21, "cnstpages"},
               {31, "images"}, {32, "subs"}, {52, "egravity"}, {68, "listend"}, {86, "go"},
               {102, "curve"}, {136, "listend"}, {137, "identcontrol"}, {138, "localend"}};
  for (const auto& c : cases) EXPECT_EQ(BlockKeyword(c.pos), c.kw) << c.pos;
  EXPECT_EQ(BlockKeyword(0), "");
  EXPECT_EQ(BlockKeyword(139), "");
  EXPECT_EQ(kwEnd, 17);
}

TEST(ReadWithKeyword, Cases) {
  struct {
    const char* text;
    int32_t pos;
    const char* command;
    int32_t code;
  } cases[] = {
      {"with joint12;", 2, "with joint12", 0},
      {"with  body 3 ;", 1, "with  body 3", 0},
      {"with jointx;", 0, "with jointx", 3},
      {"with listend;", 68, "with listend", 0},
      {"With joint12;", 0, "With joint12", 0},     // "with" must be lower case
      {"with\tjoint12;", 0, "with\tjoint12", 0},   // and followed by a blank
      {"with Joint12;", 2, "with Joint12", 0},     // the keyword itself is lower-cased
      {"a=1;", 0, "a=1", 0},
      {"", 17, "with end", 0},
      {"with end;", 17, "with end", 0},
      {"with tire_pacejka2;", 98, "with tire_pacejka2", 0},  // "tire" does not fit: "_pacejka2" is no number
      {"with assemblyend;", 122, "with assemblyend", 0},
      {"with goclobj;", 96, "with goclobj", 0},
      {"with go12;", 86, "with go12", 0},
      {"with ;", 0, "with", 0},  // trimmed, it no longer begins with "with "
  };
  for (const auto& c : cases) {
    TReadUtil r = TReadUtil::CreateFromString(c.text);
    std::string cmd;
    EXPECT_EQ(ReadWithKeyword(r, cmd), c.pos) << c.text;
    EXPECT_EQ(cmd, c.command) << c.text;
    EXPECT_EQ(r.Err_Code, c.code) << c.text;
  }
}

TEST(ReadWithKeyword, ErrStrIsTheOpener) {
  TReadUtil r = TReadUtil::CreateFromString("with body1 ;");
  std::string cmd;
  ReadWithKeyword(r, cmd);
  EXPECT_EQ(r.ErrStr, "with body1");
}

TEST(SkipToWithKeyword, PassesOverStatementsAndUnknownOpeners) {
  TReadUtil r = TReadUtil::CreateFromString("a=1;\nwith fluid;\nb=2;\nwith main; c=3;");
  std::string cmd;
  EXPECT_EQ(SkipToWithKeyword(r, cmd), 18);
  EXPECT_EQ(cmd, "with main");
  EXPECT_EQ(r.Err_Code, 3);  // the unknown opener
  EXPECT_EQ(SkipToWithKeyword(r, cmd), 17);
  EXPECT_EQ(SkipToWithKeyword(r, cmd), 17);
  // malformed texts end at the end of the text
  for (const char* t : {"\"", "with", "a=\"1;\n;;;;", "$$$$", "with \"x;\n\"y;"}) {
    TReadUtil m = TReadUtil::CreateFromString(t);
    EXPECT_EQ(SkipToWithKeyword(m, cmd), 17) << t;
  }
}

TEST(DataCount, ClosingBraceLines) {
  TReadUtil r = TReadUtil::CreateFromString("{\n1 2\n3 4\n};\nrest;");
  EXPECT_EQ(r.DataCount(), 3);
  TReadUtil s = TReadUtil::CreateFromString("{\n1 2\n3 4}\nrest;");
  EXPECT_EQ(s.DataCount(), 2);
  TReadUtil none = TReadUtil::CreateFromString("{\n1 2\n3 4");
  EXPECT_EQ(none.DataCount(), 0);
  // counted from index, without moving the reader
  TReadUtil t = TReadUtil::CreateFromString("x;\n{\n1 2\n3 4 5 6 }\n");
  t.index = 1;
  EXPECT_EQ(t.DataCount(), 3);
  EXPECT_EQ(t.index, 1);
  TReadUtil empty;
  EXPECT_EQ(empty.DataCount(), 0);
}

TEST(TReadUtilCreate, FilesAndEncodings) {
  test::TempDir dir;
  // a missing file reads as an immediate "with end;"
  TReadUtil missing = TReadUtil::Create(dir.File("none.dat"));
  EXPECT_TRUE(missing.Lines.empty());
  EXPECT_EQ(missing.fFilename, dir.File("none.dat"));
  EXPECT_EQ(Commands(missing), (Cmds{"with end"}));
  // UTF-8 with a byte-order mark; the first line is pending as it stands
  test::WriteFile(dir.File("bom.dat"), "\xEF\xBB\xBF  name=\xC3\xA4;\r\nx=1;\r\n");
  TReadUtil bom = TReadUtil::Create(dir.File("bom.dat"));
  EXPECT_EQ(bom.line, "  name=\xC3\xA4;");
  EXPECT_EQ(bom.line0, bom.line);
  EXPECT_EQ(Commands(bom), (Cmds{"name=\xC3\xA4", "x=1", "with end"}));
  // Windows-1251 bytes of an old file
  test::WriteFile(dir.File("old.dat"), "name=\xC0\xE1;\r\n");
  TReadUtil old = TReadUtil::Create(dir.File("old.dat"));
  EXPECT_EQ(Commands(old), (Cmds{"name=\xD0\x90\xD0\xB1", "with end"}));
  // an empty file
  test::WriteFile(dir.File("empty.dat"), "");
  TReadUtil empty = TReadUtil::Create(dir.File("empty.dat"));
  EXPECT_EQ(Commands(empty), (Cmds{"with end"}));
}

// a file reads as its bytes decoded and split in memory do, in every encoding
// (UTF-8 is split as it stands, the others are converted first)
TEST(TReadUtilCreate, AFileReadsAsItsDecodedText) {
  test::TempDir dir;
  const std::vector<std::string> files = {
      "name=\xC3\xA4;\r\n  x=1;\r\n",                       // UTF-8 without a mark
      "\xEF\xBB\xBFname=\xC3\xA4;\nx=\"a;b\";",              // with its mark, no closing line break
      "\xEF\xBB\xBF\xC0;\r\n",                                // a mark before bytes that are no UTF-8
      "name=\xC0\xE1;\r\n$ note;\r\nx=2;",                     // Windows-1251
      std::string("\xFF\xFEn\0=\0\x31\0;\0\r\0\n\0y\0=\0\x32\0;\0", 22),  // UTF-16 little-endian
      std::string("\xFE\xFF\0n\0=\0\x33\0;", 10),            // UTF-16 big-endian
  };
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string file = dir.File("f" + std::to_string(i) + ".dat");
    test::WriteFile(file, files[i]);
    TReadUtil fromFile = TReadUtil::Create(file);
    TReadUtil fromText = TReadUtil::CreateFromString(DecodeText(files[i]));
    EXPECT_EQ(fromFile.Lines, fromText.Lines) << i;
    EXPECT_EQ(fromFile.line.str(), fromText.line.str()) << i;
    EXPECT_EQ(Commands(fromFile), Commands(fromText)) << i;
  }
  TReadUtil little = TReadUtil::Create(dir.File("f4.dat"));
  EXPECT_EQ(Commands(little), (Cmds{"n=1", "y=2", "with end"}));
  TReadUtil big = TReadUtil::Create(dir.File("f5.dat"));
  EXPECT_EQ(Commands(big), (Cmds{"n=3", "with end"}));
}

// A file is read in blocks of 64 KiB into parts of 16384 lines: its lines
// are those of its decoded bytes split in memory, with a break, a "\r\n" pair
// or a character of several bytes at the seam of two blocks or two parts.
TEST(TReadUtilCreate, LargeFilesReadOverBlockAndPartSeams) {
  constexpr size_t kBlock = 65536, kPage = 16384;
  // n lines of `line`, each ended by `brk`, the first one padded with pad 'p's
  auto lines = [](size_t n, const std::string& line, const std::string& brk, size_t pad = 0) {
    std::string t = std::string(pad, 'p');
    for (size_t i = 0; i < n; ++i) t += line + brk;
    return t;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<std::pair<const char*, std::string>> files = {
      {"CR LF over a block seam", std::string(kBlock - 1, 'a') + "\r\nb\r\n"},
      {"CR LF over a block seam after a mark", bom + std::string(kBlock - 4, 'a') + "\r\nb"},
      {"CR alone at a block's end", std::string(kBlock - 1, 'a') + "\rb\rc"},
      {"LF at a block's start", std::string(kBlock, 'a') + "\nb\n\n"},
      // the last line of the first part ends with the block's last byte, a CR
      {"CR LF over a part and block seam", lines(kPage, "ab", "\r\n", 1) + "tail"},
      {"CR LF over a part and block seam, nothing after", lines(kPage, "ab", "\r\n", 1)},
      {"a full part of empty lines", lines(kPage, "", "\r\n") + "\n"},
      {"parts of LF lines, no final break", lines(3 * kPage + 5, "line=1;", "\n") + "x"},
      {"parts of CR lines", lines(2 * kPage + 1, "line=1;", "\r")},
      {"mixed breaks", lines(kPage, "a", "\r\n") + lines(kPage, "b", "\n") + lines(kPage, "c", "\r") + "\r\n"},
      {"characters of several bytes at a part seam",
       lines(kPage - 1, "x", "\n") + "\xC3\xA4\xE2\x82\xAC\n\xF0\x9F\x98\x80" + lines(10, "y", "\n")},
      {"a Windows-1251 byte on a later part", lines(2 * kPage, "name=1;", "\r\n") + "n=\xC0;\r\n"},
      {"a cut sequence at the end of a part", lines(kPage - 1, "x", "\n") + "\xC3\n" + "y"},
      {"the same after a mark", bom + lines(2 * kPage, "name=1;", "\r\n") + "n=\xC0;\r\n"},
      {"a mark alone", bom},
  };
  test::TempDir dir;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    const std::string file = dir.File("big" + std::to_string(i) + ".dat");
    test::WriteFile(file, files[i].second);
    TReadUtil fromFile = TReadUtil::Create(file);
    TReadUtil fromText = TReadUtil::CreateFromString(DecodeText(files[i].second));
    ASSERT_EQ(fromFile.Lines.size(), fromText.Lines.size());
    ASSERT_EQ(fromFile.Lines, fromText.Lines);
    EXPECT_EQ(fromFile.line.str(), fromText.line.str());
    if (fromFile.Lines.empty()) continue;
    // the last part takes edits and further lines as one split in memory does
    const size_t last = fromFile.Lines.size() - 1;
    for (TTextLines* l : {&fromFile.Lines, &fromText.Lines}) {
      l->Set(last, "set");
      l->push_back("added");
      l->CutFront(0, 1);
    }
    EXPECT_EQ(fromFile.Lines, fromText.Lines);
  }
  // straight into lines: bytes other than UTF-8 and a missing file leave none
  TTextLines l;
  EXPECT_EQ(l.ReadUtf8File(dir.File("big11.dat")), TTextLines::TFileRead::kNotUtf8);
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.ReadUtf8File(dir.File("none.dat")), TTextLines::TFileRead::kFailed);
  EXPECT_EQ(l.ReadUtf8File(dir.File("big13.dat")), TTextLines::TFileRead::kRead);
  EXPECT_EQ(l.size(), 2 * kPage + 1);
  EXPECT_EQ(l.back(), "n=\xC0;");
}

TEST(TReadUtilCreate, LooksUpNamesWithoutLetterCaseAndOldSeparators) {
  test::TempDir dir;
  test::WriteFile(dir.File("Input.DAT"), "a=1;");
  TReadUtil r = TReadUtil::Create(dir.File("input.dat"));
  EXPECT_EQ(Commands(r), (Cmds{"a=1", "with end"}));
  TReadUtil b = TReadUtil::Create(dir.path + "\\Input.DAT");
  EXPECT_EQ(Commands(b), (Cmds{"a=1", "with end"}));
}

// the lines split as the string lines did, and edits that keep the other lines
TEST(TTextLines, SplitsAndEdits) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\r\r\n\n", {"", "", ""}},
      {"x\n\r", {"x", ""}},
      // more lines than line feeds: the room grows
      {"a\rb\rc\nd\re\r\nf", {"a", "b", "c", "d", "e", "f"}},
      {"\r\r\r\r\n", {"", "", "", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(TTextLines(text).Strings(), lines) << text;
  // from a position: the bytes before it (a mark) are no part of the lines
  EXPECT_EQ(TTextLines("\xEF\xBB\xBF" "a\nb", 3).Strings(), (std::vector<std::string>{"a", "b"}));

  // the same edits on lines that hold their text and on lines that view it
  const std::string text = "one\ntwo {x\nthree";
  for (const bool viewed : {false, true}) {
    SCOPED_TRACE(viewed ? "viewed" : "held");
    TTextLines l = viewed ? TTextLines::View(text) : TTextLines(text);
    l.CutFront(1, 5);
    EXPECT_EQ(l[1], "x");
    l.CutFront(1, 10);
    EXPECT_EQ(l[1], "");
    l.ClearLine(0);
    l.Set(2, "a longer line than the buffer had room for");
    // a line added from the lines' own text stays right when the buffer grows
    for (int i = 0; i < 100; ++i) l.push_back(l[2]);
    EXPECT_EQ(l.size(), 103u);
    EXPECT_EQ(l[102], "a longer line than the buffer had room for");
    l.Set(2, l[2].substr(2, 6));  // a part of its own text
    EXPECT_EQ(l[2], "longer");
    l.Erase(0);
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "longer");
    EXPECT_EQ(l.Tail(1).Strings()[0], "longer");
    EXPECT_EQ(l.Tail(500).size(), 0u);
    EXPECT_THROW(l.at(l.size()), std::out_of_range);
  }
  // a viewed line cut or set to a part of itself stays in the viewed text,
  // where its neighbours and the lines added after it are untouched
  for (const std::string& t : {std::string("ab\ncd\nef"), std::string("ab\ncd\nef\n"), std::string("\nab\nx")}) {
    SCOPED_TRACE(t);
    TTextLines held(t), viewed = TTextLines::View(t);
    EXPECT_EQ(viewed, held);
    for (TTextLines* l : {&held, &viewed}) {
      l->Set(1, (*l)[1].substr(1));
      l->CutFront(2, 1);
      l->push_back("added");
      l->Set(0, (*l)[0].substr(0, 1));
      l->CutFront(2, 5);  // to the end of the text
    }
    EXPECT_EQ(viewed, held);
    EXPECT_EQ(viewed.back(), "added");
    EXPECT_EQ(viewed[2], "");
  }
  EXPECT_EQ(TTextLines::View("\xEF\xBB\xBF" "a\nb", 3).Strings(), (std::vector<std::string>{"a", "b"}));
  for (const auto& [t, lines] : cases) EXPECT_EQ(TTextLines::View(t).Strings(), lines) << t;
  EXPECT_EQ(TTextLines(std::vector<std::string>{"p", "", "q"}), TTextLines("p\n\nq"));
}

// Texts long enough to be split many bytes at a time, with breaks at every
// place in a run of bytes (a "\r\n" pair parted between two runs among
// them), split as a plain byte-by-byte reading of the rule splits them.
TEST(TTextLines, SplitsLongTextsAsByteByByte) {
  auto plainSplit = [](const std::string& t, size_t from) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = from;
    for (; i < t.size(); ++i) {
      if (t[i] != '\r' && t[i] != '\n') {
        line += t[i];
        continue;
      }
      lines.push_back(line);
      line.clear();
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  };
  std::vector<std::string> texts;
  // one break (or a pair, or two) at each place of the first 40 bytes
  for (const std::string brk : {"\n", "\r", "\r\n", "\n\r", "\r\r", "\n\n"})
    for (size_t at = 0; at < 40; ++at) texts.push_back(std::string(at, 'a') + brk + std::string(40, 'b'));
  // breaks of every kind scattered over a few kilobytes, from a fixed seed
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int k = 0; k < 20; ++k) {
    std::string t;
    const size_t size = 1 + next() % 3000;
    for (size_t i = 0; i < size; ++i) {
      const uint32_t r = next() % 40;
      t += r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? ' ' : static_cast<char>('a' + r % 26);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(testing::PrintToString(t.substr(0, 60)));
    EXPECT_EQ(TTextLines(t).Strings(), plainSplit(t, 0));
    EXPECT_EQ(TTextLines::View(t).Strings(), plainSplit(t, 0));
    EXPECT_EQ(TTextLines(t, 3).Strings(), plainSplit(t, 3));
  }
}

// Texts of many thousand lines are held in parts: the lines, the edits and
// the commands read over the seams between the parts are those of a short
// text, and the parts a reading has passed are freed.
TEST(TTextLines, ManyLinesReadOverTheirParts) {
  // line i is "L<i>", a "\r\n" pair now and then, and one very long line
  std::string text;
  std::vector<std::string> expected;
  const size_t count = 50000;
  for (size_t i = 0; i < count; ++i) {
    std::string line = "L" + std::to_string(i);
    if (i == 30000) line += std::string(100000, 'x');
    expected.push_back(line);
    text += line;
    text += i % 7 == 0 ? "\r\n" : "\n";
  }
  for (const bool viewed : {false, true}) {
    SCOPED_TRACE(viewed ? "viewed" : "held");
    TTextLines l = viewed ? TTextLines::View(text) : TTextLines(text);
    ASSERT_EQ(l.Strings(), expected);
    EXPECT_EQ(l.Tail(20000).Strings(), std::vector<std::string>(expected.begin() + 20000, expected.end()));
    // the lines after an erased one move up over every seam; the edits stay
    l.Set(16385, "set");
    l.CutFront(40000, 1);
    l.push_back("added");
    l.Erase(3);
    std::vector<std::string> edited = expected;
    edited[16385] = "set";
    edited[40000].erase(0, 1);
    edited.push_back("added");
    edited.erase(edited.begin() + 3);
    EXPECT_EQ(l.Strings(), edited);
    EXPECT_EQ(TTextLines(edited), l);
    // freed parts: the lines before the mark that lie in whole parts read as
    // empty, all after it as before; the count stays
    l.ReleaseBefore(40000);
    EXPECT_EQ(l.size(), edited.size());
    EXPECT_EQ(l[0], "");
    for (size_t i = 32768; i < edited.size(); ++i) ASSERT_EQ(l[i], edited[i]) << i;
    EXPECT_THROW(l.Set(0, "x"), std::logic_error);
    l.push_back("after");
    EXPECT_EQ(l.back(), "after");
  }
  // a reader over the text: every line a command, the same with parts freed
  // behind it, and a quoted value and a statement running over the seam
  std::string model;
  for (size_t i = 0; i < count; ++i) model += i == 16383 ? "q=\"a\r\n" : i == 16384 ? "b\";\r\n" : "a=" + std::to_string(i) + ";\r\n";
  model += "with end;";
  for (const bool viewed : {false, true}) {
    TReadUtil r = viewed ? TReadUtil::ViewOfString(model) : TReadUtil::CreateFromString(model);
    std::string c;
    for (size_t i = 0; i < count; ++i) {
      if (i == 16384) continue;
      ReadNextCommand(r, c);
      ASSERT_EQ(c, i == 16383 ? "q=\"a b\"" : "a=" + std::to_string(i)) << i;
      ASSERT_EQ(r.index, static_cast<int32_t>(i == 16383 ? 16384 : i)) << i;
    }
    ReadNextCommand(r, c);
    EXPECT_EQ(c, "with end");
    EXPECT_EQ(r.Lines.size(), count + 1);
    EXPECT_EQ(r.Lines[count], "with end;");
  }
}

}  // namespace
}  // namespace qw
