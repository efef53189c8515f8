// The foundation's services: reset for tests and the answers while empty.
#include "foundation/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/file_kinds.h"
#include "foundation/messages.h"

namespace qw {
namespace {

// All five slots get a callable first, since a slot that was empty from the start would pass the
// checks even if the reset did nothing. s is a reference, so the checks see the object that was
// reset.
TEST(FoundationServices, ResetEmptiesEveryService) {
  foundation::TServices& s = foundation::Services();
  s.MessageBox = [](const TMessageRequest&, bool&) { return mrYes; };
  s.MessageLog = [](const std::string&) {};
  s.FileDialog = [](const TFileDialogRequest&, std::string&) { return true; };
  s.MessageHelp = [](int32_t, const std::string&) {};
  s.ReplaceSymbol = [](const std::string&, const std::string&, std::string&) { return 1; };
  foundation::ResetServices();
  EXPECT_FALSE(s.MessageBox);
  EXPECT_FALSE(s.MessageLog);
  EXPECT_FALSE(s.FileDialog);
  EXPECT_FALSE(s.MessageHelp);
  EXPECT_FALSE(s.ReplaceSymbol);
}

TEST(FoundationServices, WithoutABoxAMessageIsALogLineAnsweredByItsDefault) {
  foundation::ResetServices();
  std::vector<std::string> lines;
  foundation::Services().MessageLog = [&](const std::string& l) { lines.push_back(l); };
  // The expected answer comes from DefaultModalResult for the same buttons, so the test does not
  // fix which of the two is the default.
  EXPECT_EQ(AppMessageDlg("Save?", mtConfirmation, mbYes | mbNo, false, 0), DefaultModalResult(mbYes | mbNo));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[confirmation] Save?");
  // a box, once installed, answers instead and logs nothing
  foundation::Services().MessageBox = [](const TMessageRequest& rq, bool&) { return rq.Msg == "Save?" ? mrNo : mrNone; };
  EXPECT_EQ(AppMessageDlg("Save?", mtConfirmation, mbYes | mbNo, false, 0), mrNo);
  EXPECT_EQ(lines.size(), 1u);
  // The log callback refers to the local vector lines, so it has to go before the test returns, or
  // a later message would write to a destroyed vector.
  foundation::ResetServices();
}

TEST(FoundationServices, WithoutADialogTheChoiceIsCancelled) {
  foundation::ResetServices();
  std::string folder = "/tmp", name = "a.dat";
  EXPECT_FALSE(FileDialogEx(folder, name, "*.dat", "", "", 0, true));
  // A cancelled choice empties the name but keeps the folder.
  EXPECT_EQ(name, "");
  EXPECT_EQ(folder, "/tmp");
}

}  // namespace
}  // namespace qw
