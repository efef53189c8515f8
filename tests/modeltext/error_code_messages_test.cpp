/*
 * Checks how a numeric error code becomes a message number and how that message is shown as an
 * error, information or confirmation. Tests that compare shown text first load made-up texts that
 * spell out their own number, so a log line proves which message was picked whatever the shipped
 * wording is. The last test loads the real resource file and checks its texts instead.
 */
#include "modeltext/error_code_messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "tests/common/test_util.h"
#include "tests/common/log_capture.h"
#include "foundation/services.h"

using namespace qw;

namespace {

constexpr int kUnknownMessage = 387;

// code -> message number of every code with an entry, found by asking the
// table itself: the test checks what the entries hold, not which they are
const std::map<int, int>& KnownCodes() {
  static const std::map<int, int> known = [] {
    std::map<int, int> m;
    // A code whose entry is 387 itself cannot be told from an unknown one here, so it is left out
    // of the map.
    for (int code = -1000; code <= 100000; ++code)
      if (const int msg = ErrorCodeMessageNumber(code); msg != kUnknownMessage) m[code] = msg;
    return m;
  }();
  return known;
}

using test::LogCapture;

void LoadNumberedFormats() {
  std::vector<std::string> lines;
  // Message 12, for example, becomes the line "12=M12 <%s>".
  for (const auto& [code, msg] : KnownCodes()) lines.push_back(std::to_string(msg) + "=M" + std::to_string(msg) + " <%s>");
  // KnownCodes leaves 387 out, so its text is added by hand; its %s lets a test see that the name
  // is not filled in.
  lines.push_back("387=M387 <%s>");
  LoadResTable(lines);
}

// The number comes from the table under test, so a comparison with this text checks the kind and
// the name, not the choice of message.
std::string Shown(int code, const std::string& name) {
  return "M" + std::to_string(ErrorCodeMessageNumber(code)) + " <" + name + ">";
}

}  // namespace

TEST(ErrorCodeMessages, EveryCodeShowsItsMessageWithTheName) {
  ASSERT_FALSE(KnownCodes().empty());
  LoadNumberedFormats();
  for (const auto& [code, msg] : KnownCodes()) {
    EXPECT_GT(msg, 0) << code;
    LogCapture log;
    EXPECT_FALSE(ShowErrorByCode(code, "Body1", 1));
    EXPECT_EQ(log.lines, std::vector<std::string>{"[error] M" + std::to_string(msg) + " <Body1>"}) << code;
  }
}

TEST(ErrorCodeMessages, UnknownCodesShow387WithoutTheName) {
  LoadNumberedFormats();
  for (int code : {0, -1, -47, 2, 3, 21, 57, 103, 200, 207, 219, 223, 701, 1007, 2000, 2002}) {
    EXPECT_EQ(ErrorCodeMessageNumber(code), 387) << code;
    LogCapture log;
    ShowErrorByCode(code, "Body1", 1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"[error] M387 <%s>"}) << code;
  }
}

TEST(ErrorCodeMessages, KindsAndAnswers) {
  LoadNumberedFormats();
  {
    LogCapture log;
    EXPECT_FALSE(ShowErrorByCode(47, "out.tgr", 2));
    EXPECT_EQ(log.lines, std::vector<std::string>{"[information] " + Shown(47, "out.tgr")});
  }
  {
    // without a box the default button answers: Yes
    LogCapture log;
    EXPECT_TRUE(ShowErrorByCode(206, "", 3));
    // an empty name leaves no placeholder in the text
    EXPECT_EQ(log.lines, std::vector<std::string>{"[confirmation] " + Shown(206, "")});
  }
  for (int answer : {mrYes, mrNo}) {
    std::vector<TMessageRequest> asked;
    foundation::Services().MessageBox = [&](const TMessageRequest& rq, bool&) {
      asked.push_back(rq);
      return answer;
    };
    EXPECT_EQ(ShowErrorByCode(206, "x", 3), answer == mrYes);
    // an error box answered with anything is still false
    EXPECT_FALSE(ShowErrorByCode(206, "x", 1));
    // Cleared before the ASSERT, which can leave the test early: the handler refers to asked and
    // answer, which end with this iteration.
    foundation::Services().MessageBox = nullptr;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].DlgType, mtConfirmation);
    EXPECT_EQ(asked[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(asked[1].DlgType, mtError);
    EXPECT_EQ(asked[1].Buttons, mbOK);
  }
  // Code 47 has a message, so the silence comes from the kind being outside 1 to 3.
  for (int kind : {0, 4, -1}) {
    LogCapture log;
    EXPECT_FALSE(ShowErrorByCode(47, "x", kind));
    EXPECT_TRUE(log.lines.empty()) << kind;
  }
}

TEST(ErrorCodeMessages, FormatTakesOneStringAndNeverFails) {
  struct Case {
    const char* text;
    const char* result;
  };
  // The one name goes to the first string placeholder; a second %s or a %d stays as written, and
  // %% becomes %.
  const Case cases[] = {
      {"File %s not found.", "File N not found."},
      {"%0:s first", "N first"},
      {"100%% of %s", "100% of N"},
      {"%s and %s", "N and %s"},
      {"%d and %s", "%d and N"},
      {"no placeholder", "no placeholder"},
      {"ends with %", "ends with %"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatOneString(c.text, "N"), c.result) << c.text;
  // a name with a placeholder of its own is not read again
  EXPECT_EQ(FormatOneString("[%s]", "%s%d"), "[%s%d]");
}

TEST(ErrorCodeMessages, ShippedTextsHoldOnePlaceholder) {
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  for (const auto& [code, msg] : KnownCodes()) {
    std::string t = GetResText(msg);
    ASSERT_FALSE(t.empty()) << msg;
    size_t first = t.find("%s");
    EXPECT_NE(first, std::string::npos) << msg;
    // If no placeholder was found, first + 1 wraps to 0 and the search finds nothing again, so
    // only the check above fails.
    EXPECT_EQ(t.find("%s", first + 1), std::string::npos) << msg;
  }
  EXPECT_FALSE(GetResText(387).empty());
}
