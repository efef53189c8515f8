/*
 * Checks how lines of the form number=text become a table read by number, how files in several
 * encodings load into it, and how messages reach the log when no box can open. The table is shared
 * by the whole process: LoadResTable or LoadResFile fills it, GetResText reads it and gives an
 * empty string for a number without text, and FreeResTable empties it. The tests that load it
 * therefore release it before they end. The sink tests clear the MessageBox service first, so that
 * a LogCapture sees the lines and the calls answer themselves.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "tests/common/test_util.h"
#include "tests/common/log_capture.h"
#include "foundation/services.h"

using namespace qw;

namespace {

// One lookup: the number to ask for and the text that must come back, where an empty text also
// stands for a line that was ignored.
struct TextCase {
  int32_t id;
  std::string expected;
};

// collects the lines of the message sink
using test::LogCapture;

}  // namespace

// The argument of ResTableSize is a message number that selects a range. The range starting at 1
// reaches up to its highest number, so one line for 5 gives size 5 with 1 to 4 empty, while the
// range starting at 10001 got no line and has size 0.
TEST(MessageTable, OnlyLineDefinesMessageFive) {
  LoadResTable({"5=Hello"});
  EXPECT_EQ(GetResText(5), "Hello");
  for (int id : {1, 2, 3, 4, 6, 10000}) EXPECT_EQ(GetResText(id), "") << id;
  EXPECT_EQ(ResTableSize(5), 5);
  EXPECT_EQ(ResTableSize(10001), 0);
  FreeResTable();
}

TEST(MessageTable, LineSyntaxAndConversions) {
  LoadResTable({
      "7=\"  padded  \"",
      "8= lead\"",
      "9=two\\nlines",
      "10=\"",
      "11=\"\"",
      "12=a\"",
      "13=\"a",
      "14=x=y = z",
      "  15  =  spaced",
      "$16=comment",
      "   $ 17=comment too",
      "abc=word id",
      "-3=negative id",
      "0=zero id",
      "18=",
      "no equals sign here",
      "",
      "   \t",
      "19=first",
      "19=second",
      "20=a\\\\nb",
      "21=end\\n",
      "22=\\n",
      "23=\"\\n\"",
      "+24=plus sign",
  });
  // The line splits at its first "=", blanks around the number are dropped and those after "="
  // stay. One quote is removed at either end independently, so 12 and 13 both give a. The
  // backslash has no escape of its own: in 20 the file text is a, two backslashes, n, b, and only
  // the second backslash joins the n to become CR LF. The later of two lines for 19 wins.
  const std::vector<TextCase> cases = {
      {7, "  padded  "},   {8, " lead"},       {9, "two\r\nlines"}, {10, ""},       {11, ""},
      {12, "a"},           {13, "a"},          {14, "x=y = z"},     {15, "  spaced"}, {16, ""},
      {17, ""},            {18, ""},           {19, "second"},      {20, "a\\\r\nb"}, {21, "end\r\n"},
      {22, "\r\n"},        {23, "\r\n"},       {24, "plus sign"},   {0, ""},        {-3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetResText(c.id), c.expected) << "id " << c.id;
  FreeResTable();
}

TEST(MessageTable, RangeBoundsAndGaps) {
  LoadResTable({"10000=end of first", "10001=start of second", "20000=end of second", "160000=last big",
                "150001=first of last big", "203001=small first", "204000=small end", "204001=next small",
                "219999=high", "220000=top", "170000=gap", "220001=above", "205500=gap", "203000=gap",
                "216500=gap", "2147483647=huge", "99999999999=overflow"});
  // Both sides of the range borders are probed: 10000 and 10001 must not land in each other's
  // range. Numbers such as 170000 or 220001 had a line but belong to no range, so it is dropped,
  // as is one that does not fit 32 bits. 9999 had no line and is an empty slot below 10000.
  const std::vector<TextCase> cases = {
      {10000, "end of first"}, {10001, "start of second"}, {20000, "end of second"},
      {160000, "last big"},    {150001, "first of last big"}, {203001, "small first"},
      {204000, "small end"},   {204001, "next small"},      {219999, "high"},
      {220000, "top"},         {170000, ""},                {220001, ""},
      {205500, ""},            {203000, ""},                {216500, ""},
      {2147483647, ""},        {9999, ""},                  {160001, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetResText(c.id), c.expected) << "id " << c.id;
  EXPECT_EQ(ResTableSize(10001), 10000);  // 20000 is the highest offset
  EXPECT_EQ(ResTableSize(204001), 1);     // 204001 is the first entry of its range
  EXPECT_EQ(ResTableSize(205500), 0);
  FreeResTable();
}

TEST(MessageTable, TableHoldsAsManyEntriesAsLinesWhenMoreThanTheHighestOffset) {
  LoadResTable({"2=a", "2=b", "2=c", "2=d"});
  // The size is the larger of the lines counted and the highest offset: four lines against offset
  // 2 give 4. Slots 3 and 4 therefore exist without ever being filled, and must still read as
  // empty.
  EXPECT_EQ(ResTableSize(1), 4);
  EXPECT_EQ(GetResText(2), "d");
  EXPECT_EQ(GetResText(3), "");
  EXPECT_EQ(GetResText(4), "");
  FreeResTable();
}

TEST(MessageTable, EmptyBeforeLoadingAndAfterRelease) {
  // Releasing first makes the test independent of what ran before it, and shows that releasing and
  // reading an empty table are both allowed.
  FreeResTable();
  EXPECT_EQ(GetResText(1), "");
  LoadResTable({"1=one"});
  EXPECT_EQ(GetResText(1), "one");
  FreeResTable();
  EXPECT_EQ(GetResText(1), "");
}

TEST(MessageTable, UnquoteResText) {
  EXPECT_EQ(UnquoteResText("\""), "");
  // Only one quote goes from each end, so three quotes leave the middle one. The next case keeps
  // its quotes because blanks stand outside them and nothing is trimmed.
  EXPECT_EQ(UnquoteResText("\"\"\""), "\"");
  EXPECT_EQ(UnquoteResText(" \"a\" "), " \"a\" ");
  EXPECT_EQ(UnquoteResText("a\\n\\nb"), "a\r\n\r\nb");
  EXPECT_EQ(UnquoteResText("\\"), "\\");
}

TEST(MessageFile, EncodingsAndLineEnds) {
  test::TempDir dir;
  struct FileCase {
    const char* what;
    std::string bytes;
    int32_t id;
    std::string expected;
  };
  // The literals are split after the byte order mark because a hex escape would swallow a
  // following digit. The UTF-16 case passes its length of 12, since the text contains zero bytes
  // that would end it early. The Windows-1251 bytes are not valid UTF-8: C2 is not followed by a
  // continuation byte.
  const std::vector<FileCase> cases = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF" "1=first\r\n2=Жук\r\n", 2, "Жук"},
      {"UTF-8 without BOM", "$ comment\n3=Весь список\n", 3, "Весь список"},
      {"Windows-1251", "4=\xC2\xE5\xF1\xFC\r\n", 4, "Весь"},
      {"UTF-16 LE", std::string("\xFF\xFE" "5\0=\0\x16\x04\r\0\n\0", 12), 5, "Ж"},
      {"CR line ends", "6=a\r7=b\r", 7, "b"},
      {"last line without end", "8=x\n9=last", 9, "last"},
  };
  for (const auto& c : cases) {
    std::string file = dir.File("qw.rsc");
    test::WriteFile(file, c.bytes);
    ASSERT_TRUE(LoadResFile(file)) << c.what;
    EXPECT_EQ(GetResText(c.id), c.expected) << c.what;
  }
  FreeResTable();
  EXPECT_FALSE(LoadResFile(dir.File("missing.rsc")));
}

TEST(MessageFile, ProductFileHoldsTheStartUpTexts) {
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  EXPECT_NE(GetResText(439), "");
  EXPECT_NE(GetResText(440), "");
  // Copies texts out of the loaded table, so it has to run after the load and before the release.
  FillManualNames();
  ASSERT_EQ(ManualNames.size(), 36u);
  EXPECT_EQ(ManualNames[0], "");
  for (size_t i = 1; i < ManualNames.size(); ++i) EXPECT_NE(ManualNames[i], "") << "manual " << i;
  // The message numbers do not follow from the index, so four entries spread over the list pin the
  // mapping.
  EXPECT_EQ(ManualNames[1], GetResText(1142));
  EXPECT_EQ(ManualNames[16], GetResText(1215));
  EXPECT_EQ(ManualNames[22], GetResText(130001));
  EXPECT_EQ(ManualNames[35], GetResText(1744));
  FreeResTable();
}

// a number defined twice keeps only one of its texts: every product file
// defines each number once
TEST(MessageFile, ProductFilesDefineEachNumberOnce) {
  // The files are read as raw lines here, because in a loaded table the later text would already
  // have replaced the earlier one.
  for (const char* name : {"qw.rsc", "GraphRes.rsc"}) {
    std::ifstream in(test::BinFolder() + "/" + name);
    ASSERT_TRUE(in) << name;
    std::map<long, int> lines;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      size_t i = 0;
      while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
      if (i == 0 || i >= line.size() || line[i] != '=') continue;
      const long number = std::stol(line.substr(0, i));
      // emplace leaves an existing entry alone, so on a duplicate at->second is still the line of
      // the first definition.
      const auto [at, fresh] = lines.emplace(number, n);
      EXPECT_TRUE(fresh) << name << ": " << number << " on lines " << at->second << " and " << n;
    }
    // Guards against passing without having recognised any numbered lines.
    EXPECT_GT(lines.size(), 20u) << name;
  }
}

TEST(MessageFile, StartUpLoadsTheFileBesideTheProgram) {
  InitAppGlobals(0, nullptr);
  // ProgramPath is global and decides where the message file is looked for, so it is put back at
  // the end for the tests that follow.
  std::string saved = ProgramPath;
  test::TempDir dir;
  std::filesystem::create_directories(dir.path + "/bin");
  SetProgramPath(dir.path + "/bin/QWSprig");
  {
    // missing: the error box names the folder
    LogCapture log;
    EXPECT_FALSE(LoadProgramMessageFile());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "[error] File " + dir.path + "/bin/qw.rsc not found! Installation is incomplete! "
                            "Program terminated!");
  }
  {
    // found whatever its letter case
    test::WriteFile(dir.path + "/bin/QW.RSC", "12=twelve\n");
    LogCapture log;
    EXPECT_TRUE(LoadProgramMessageFile());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(GetResText(12), "twelve");
  }
  SetProgramPath(saved);
  FreeResTable();
}

TEST(MessageSink, LogLineAndDefaultButtonWithoutABox) {
  foundation::Services().MessageBox = nullptr;
  LogCapture log;
  // With no one to click, the call picks the answer from the buttons offered: Yes goes before No,
  // Cancel and Abort, and Ignore before Abort.
  EXPECT_EQ(AppMessageDlg("e", mtError, mbOK), mrOk);
  EXPECT_EQ(AppMessageDlg("q", mtConfirmation, mbYes | mbNo | mbCancel), mrYes);
  EXPECT_EQ(AppMessageDlg("a", mtError, mbAbort | mbIgnore), mrIgnore);
  bool check = true;
  EXPECT_EQ(CheckBoxMessageDlg("w", mtWarning, mbYes | mbAbort, check, "c"), mrYes);
  EXPECT_FALSE(check);  // the box starts unchecked
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[0], "[error] e");
  EXPECT_EQ(log.lines[3], "[warning] w");
}

TEST(MessageSink, CaughtExceptionBecomesAnErrorLine) {
  foundation::Services().MessageBox = nullptr;
  LogCapture log;
  try {
    throw std::runtime_error("bad law");
  } catch (...) {
    // Only the context is passed; the exception is the one being handled, which is why the call
    // belongs inside the catch block.
    LogCaughtException("force F1");
  }
  try {
    // An int carries no message text, so the line can only say that the exception is unknown.
    throw 7;
  } catch (...) {
    LogCaughtException("force F2");
  }
  // outside a catch block there is nothing caught
  LogCaughtException("step end");
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "[error] force F1: bad law");
  EXPECT_EQ(log.lines[1], "[error] force F2: unknown exception");
  EXPECT_EQ(log.lines[2], "[error] step end: unknown exception");
}
