/*
 * Tests the file dialogs' helper functions: the filter text for an extension, the dialog call
 * itself, and the checks made after the user has chosen a file to save or open. Message texts are
 * replaced by their own numbers, so an expected string shows exactly which message was used.
 * FakeDialog stands in for the user through the global service hook, and LogCapture collects the
 * messages shown. Files and folders are real ones in a temporary directory, since probing,
 * signatures and permissions need a file system.
 */
#include "foundation/file_kinds.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "tests/common/scoped_global.h"
#include "tests/common/test_util.h"
#include "tests/common/log_capture.h"
#include "foundation/services.h"

using namespace qw;

namespace {

// every message of the table answers with its own number: "T<n>"
void LoadNumberedTexts() {
  // Each entry has the form "1562=T1562". The table is global, so each test that expects such
  // texts loads them itself instead of relying on an earlier test.
  std::vector<std::string> lines;
  for (int n : {1562, 1561, 100025, 523, 524, 525, 526, 527, 528, 497, 507, 498, 913, 499, 500, 501, 502, 1115,
                1122, 503, 504, 505, 886, 506, 896, 110114, 110315, 110116, 520, 521, 522})
    lines.push_back(std::to_string(n) + "=T" + std::to_string(n));
  LoadResTable(lines);
}

using test::LogCapture;

// a dialog that records what it was asked and answers with a path (empty: cancelled)
struct FakeDialog {
  std::vector<TFileDialogRequest> requests;
  std::string answer;
  FakeDialog() {
    // The hook captures this, so the object must stay where it is while installed. The request is
    // recorded first, which keeps cancelled dialogs in the list too.
    foundation::Services().FileDialog = [this](const TFileDialogRequest& rq, std::string& chosen) {
      requests.push_back(rq);
      chosen = answer;
      return !answer.empty();
    };
  }
  // Without this the global hook would keep pointing at a destroyed object, and the next dialog
  // would use it.
  ~FakeDialog() { foundation::Services().FileDialog = nullptr; }
};

}  // namespace

TEST(FileKinds, FilterOfEachExtension) {
  LoadNumberedTexts();
  struct Case {
    const char* ext;
    int mode;
    const char* filter;
  };
  // Mode matters only for "var" here, where 1 appends a second pair for tgr. That pair has no
  // blank before its bracket, "T527(*.tgr)", and the expected string keeps this exactly. An
  // unknown extension such as "bmp" gets an empty description, which leaves a leading blank.
  const Case cases[] = {
      {"m", 0, "T1562 (*.m)|*.m"},
      {"mm", 0, " (*.mm)|*.mm"},  // "m" must be the whole extension
      {"cosim", 0, "T1561 (*.cosim)|*.cosim"},
      {"xcosim", 0, "T1561 (*.cosim)|*.cosim"},
      {"train", 0, "T100025 (*.train)|*.train"},  // before "tr"
      {"xv", 0, "T523 (*.xv)|*.xv"},
      {"xva", 0, "T528 (*.xva)|*.xva"},
      {"icf", 0, "T524 (*.icf)|*.icf"},
      {"par", 0, "T525 (*.par)|*.par"},
      {"tgr", 0, "T526 (*.tgr)|*.tgr"},
      {"tgrx", 0, "T527 (*.tgr)|*.tgr"},  // contains "tgr" without being it
      {"fix", 0, "T497 (*.fix)|*.fix"},
      {"ote", 0, "T507 (*.ote)|*.ote"},
      {"rwp", 0, "T498 (*.rwp;*.ppt)|*.rwp;*.ppt"},
      {"sim", 0, "T913 (*.sim)|*.sim"},
      {"simtr", 0, "T913 (*.sim)|*.sim"},
      {"wpf", 0, "T499 (*.wpf)|*.wpf"},
      {"rlv", 0, "T500 (*.rlv;*.ppt)|*.rlv;*.ppt"},
      {"spc", 0, "T501 (*.spc)|*.spc"},
      {"way", 0, "T502 (*.way)|*.way"},
      {"irr", 0, "T1115 (*.irr)|*.irr"},
      {"tr", 0, "T1122 (*.tr)|*.tr"},
      {"str", 0, "T1122 (*.tr)|*.tr"},
      {"partr", 0, "T1122 (*.tr)|*.tr"},  // "par" only as the whole extension
      {"ffr", 0, "T503 (*.ffr)|*.ffr"},
      {"rwc", 0, "T504 (*.rwc)|*.rwc"},
      {"clc", 0, "T505 (*.clc)|*.clc"},
      {"txt", 0, "T886 (*.txt)|*.txt"},
      {"TXT", 0, "T886 (*.txt)|*.txt"},
      {"qwi", 0, "T506 (*.qwi)|*.qwi"},
      {"mgf", 0, "T896 (*.mgf)|*.mgf"},
      {"dur", 0, "T110114 (*.dur)|*.dur"},
      {"tmc", 0, "T110315 (*.tmc)|*.tmc"},
      {"dgr", 0, "T110116 (*.dgr)|*.dgr"},
      {"var", 0, "T526 (*.var)|*.var"},
      {"var", 1, "T526 (*.var)|*.var|T527(*.tgr)|*.tgr"},
      {"tgr", 1, "T526 (*.tgr)|*.tgr"},
      {"bmp", 0, " (*.bmp)|*.bmp"},
      {"bmp", 1, " (*.bmp)|*.bmp"},
  };
  for (const auto& c : cases) {
    // The old content must be replaced, not extended. An empty extension is the exception checked
    // below: it leaves the string alone.
    std::string filter = "old";
    FileFilterForExtension(c.ext, c.mode, filter);
    EXPECT_EQ(filter, c.filter) << c.ext << " mode " << c.mode;
  }
  std::string filter = "kept";
  FileFilterForExtension("", 0, filter);
  EXPECT_EQ(filter, "kept");
}

TEST(FileKinds, ShippedTextsDescribeEveryKind) {
  // Loads the program's real resource file instead of the numbered texts, so a message missing
  // from it is noticed.
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  for (const char* ext : {"m", "cosim", "train", "xv", "icf", "par", "tgr", "xva", "fix", "ote", "rwp", "sim", "wpf",
                          "rlv", "spc", "way", "irr", "tr", "ffr", "rwc", "clc", "txt", "qwi", "mgf", "dur", "tmc",
                          "dgr", "var", "tgrx"}) {
    std::string filter;
    FileFilterForExtension(ext, 0, filter);
    // An empty description makes the filter start with " (", as for "bmp" above, so these two
    // characters reveal a missing text.
    EXPECT_NE(filter.substr(0, 2), " (") << ext << ": no description";
  }
  // These three are no filter texts: 520 is the question before overwriting, 521 reports a wrong
  // signature and 522 a file from another folder.
  for (int n : {520, 521, 522}) EXPECT_FALSE(GetResText(n).empty()) << n;
}

TEST(FileKinds, DialogExtensionAndNameFilters) {
  // The mask loses its "*." and is put in lower case; a mask without an extension gives an empty
  // string.
  EXPECT_EQ(DialogExtension("*.CLC"), "clc");
  EXPECT_EQ(DialogExtension("*.bmp"), "bmp");
  EXPECT_EQ(DialogExtension("*."), "");
  EXPECT_EQ(DialogExtension(""), "");

  // Of each "description|patterns" pair only the description survives, with the semicolons between
  // its patterns turned into blanks. An empty description loses its leading blank, and a missing
  // blank before the bracket is added, as in "T527 (*.tgr)".
  EXPECT_EQ(DialogNameFilters("T498 (*.rwp;*.ppt)|*.rwp;*.ppt"), std::vector<std::string>{"T498 (*.rwp *.ppt)"});
  EXPECT_EQ(DialogNameFilters(" (*.bmp)|*.bmp"), std::vector<std::string>{"(*.bmp)"});
  EXPECT_EQ(DialogNameFilters("T526 (*.var)|*.var|T527(*.tgr)|*.tgr"),
            (std::vector<std::string>{"T526 (*.var)", "T527 (*.tgr)"}));
  EXPECT_TRUE(DialogNameFilters("").empty());
}

TEST(FileKinds, FileDialogExAsksWithTheTableAndSplitsTheChoice) {
  LoadNumberedTexts();
  FakeDialog dlg;
  dlg.answer = "/Models/Car Model/Front Axle.CLC";
  // Both strings go in as the proposal and come out as the choice, so their starting values differ
  // from the answer to show that each is overwritten.
  std::string folder = "/start", name = "Proposed.clc";
  EXPECT_TRUE(FileDialogEx(folder, name, "*.CLC", "", "Pick", 0, true));
  ASSERT_EQ(dlg.requests.size(), 1u);
  // This reference points into the vector of requests. The next dialog call appends to it and may
  // move the elements, so rq must be read before that.
  const auto& rq = dlg.requests[0];
  EXPECT_TRUE(rq.IsOpen);
  EXPECT_EQ(rq.DefaultExt, "clc");
  EXPECT_EQ(rq.Filter, "T505 (*.clc)|*.clc");
  EXPECT_EQ(rq.Folder, "/start");
  EXPECT_EQ(rq.FileName, "Proposed.clc");
  EXPECT_EQ(rq.Title, "Pick");
  // letter case kept, no trailing separator
  EXPECT_EQ(folder, "/Models/Car Model");
  EXPECT_EQ(name, "Front Axle.CLC");

  // a given filter wins; Mode reaches the table
  EXPECT_TRUE(FileDialogEx(folder, name, "*.var", "Mine|*.x", "", 1, false));
  EXPECT_EQ(dlg.requests[1].Filter, "Mine|*.x");
  EXPECT_FALSE(dlg.requests[1].IsOpen);
  // The empty filter sends the call to the table; mode 1 with "*.var" yields both pairs.
  EXPECT_TRUE(FileDialogEx(folder, name, "*.var", "", "", 1, false));
  EXPECT_EQ(dlg.requests[2].Filter, "T526 (*.var)|*.var|T527(*.tgr)|*.tgr");

  // cancelled: no name, folder unchanged
  dlg.answer.clear();
  folder = "/keep";
  name = "x.clc";
  EXPECT_FALSE(FileDialogEx(folder, name, "*.clc", "", "", 0, true));
  EXPECT_EQ(folder, "/keep");
  // The proposed name is cleared on cancelling, so a caller that still needs it must keep a copy.
  EXPECT_EQ(name, "");
}

// A missing hook behaves like a user who cancels: the result is false, the name is emptied and
// nothing is called through the null hook.
TEST(FileKinds, WithoutADialogEveryDialogIsCancelled) {
  foundation::Services().FileDialog = nullptr;
  std::string folder = "/f", name = "n.txt";
  EXPECT_FALSE(FileDialogEx(folder, name, "*.txt", "", "", 0, true));
  EXPECT_EQ(name, "");
  name = "n.txt";
  EXPECT_FALSE(ChooseSaveFile(folder, name, "*.txt"));
  EXPECT_FALSE(ChooseOpenFile(folder, name, "*.txt"));
}

TEST(FileKinds, ChooseSaveFileAsksBeforeOverwritingAndProbesNewFiles) {
  LoadNumberedTexts();
  test::TempDir dir;
  FakeDialog dlg;
  LogCapture log;

  // a new file: probed, nothing left behind, no question
  dlg.answer = dir.File("New.dat");
  std::string folder = dir.path, name;
  EXPECT_TRUE(ChooseSaveFile(folder, name, "*.dat"));
  EXPECT_EQ(name, "New.dat");
  // The probe has to create the file to learn whether the folder can be written, and must remove
  // it again; success alone does not leave a file.
  EXPECT_FALSE(std::filesystem::exists(dir.File("New.dat")));
  EXPECT_TRUE(log.lines.empty());

  // an existing file: the question, answered by default with Yes
  test::WriteFile(dir.File("Old.dat"), "data");
  dlg.answer = dir.File("Old.dat");
  EXPECT_TRUE(ChooseSaveFile(folder, name, "*.dat"));
  // The question mark is added to the message text. No MessageBox hook is installed at this point,
  // so the question is only logged and counts as answered with Yes.
  EXPECT_EQ(log.lines, std::vector<std::string>{"[confirmation] T520?"});
  // Agreeing to overwrite must not touch the content: writing is left to the caller, and the probe
  // for new files must not truncate an existing one.
  EXPECT_EQ(test::ReadFile(dir.File("Old.dat")), "data");

  // No keeps the file
  foundation::Services().MessageBox = [](const TMessageRequest& rq, bool&) {
    EXPECT_EQ(rq.Buttons, mbYes | mbNo);
    return mrNo;
  };
  EXPECT_FALSE(ChooseSaveFile(folder, name, "*.dat"));
  // Removed before the remaining cases, which must again run without an answer supplied by the
  // test.
  foundation::Services().MessageBox = nullptr;
  EXPECT_EQ(test::ReadFile(dir.File("Old.dat")), "data");

  // a folder that does not exist: false without a word
  log.lines.clear();
  // Creating the probe file fails because its folder is missing, and the function makes no folder
  // of its own.
  dlg.answer = dir.File("missing/New.dat");
  EXPECT_FALSE(ChooseSaveFile(folder, name, "*.dat"));
  EXPECT_TRUE(log.lines.empty());

  // a folder that cannot be written (not for the superuser)
  if (geteuid() != 0) {
    std::filesystem::create_directory(dir.File("ro"));
    // Mode 0555 allows reading and entering but no writing, so the probe cannot create its file.
    // The superuser ignores these bits and would succeed, hence the check around this block.
    chmod(dir.File("ro").c_str(), 0555);
    dlg.answer = dir.File("ro/New.dat");
    EXPECT_FALSE(ChooseSaveFile(folder, name, "*.dat"));
    EXPECT_TRUE(log.lines.empty());
    chmod(dir.File("ro").c_str(), 0755);
  }
}

TEST(FileKinds, ChooseOpenFileChecksFolderAndSignature) {
  LoadNumberedTexts();
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("Other"));
  // The files differ only where the check must notice it: "QWY" in its third byte and "QW" by
  // ending too early.
  test::WriteFile(dir.File("good.xv"), "QWX state");
  test::WriteFile(dir.File("bad.xv"), "QWY state");
  test::WriteFile(dir.File("short.xv"), "QW");
  test::WriteFile(dir.File("Other/file.xv"), "QWX");
  FakeDialog dlg;

  struct Case {
    const char* what;
    std::string chosen;
    bool allowOther;
    std::string signature;
    bool result;
    std::vector<std::string> log;
  };
  // Each row gives the answer of the dialog, whether another folder is allowed, the signature, and
  // then the expected result and messages. A file that cannot be opened fails silently, unlike a
  // wrong signature, which reports T521.
  const std::vector<Case> cases = {
      {"matching signature", dir.File("good.xv"), false, "QWX", true, {}},
      {"no signature", dir.File("bad.xv"), false, "", true, {}},
      {"third byte differs", dir.File("bad.xv"), false, "QWX", false, {"[error] T521"}},
      {"file shorter than the signature", dir.File("short.xv"), false, "QWX", false, {"[error] T521"}},
      {"file that cannot be opened", dir.File("missing.xv"), false, "QWX", false, {}},
      {"another folder refused", dir.File("Other/file.xv"), false, "QWX", false, {"[error] T522"}},
      {"another folder allowed", dir.File("Other/file.xv"), true, "QWX", true, {}},
      {"the same folder spelt otherwise", dir.path + "/./Other/../good.xv", false, "QWX", true, {}},
  };
  for (const auto& c : cases) {
    // A fresh capture for each row, so that its log holds only the messages of that call.
    LogCapture log;
    dlg.answer = c.chosen;
    // The trailing separator is deliberate: the chosen folder comes back without one and must
    // still count as the same folder.
    std::string folder = dir.path + "/", name = "proposed.xv";
    EXPECT_EQ(ChooseOpenFile(folder, name, "*.xv", "", 0, c.allowOther, c.signature), c.result) << c.what;
    EXPECT_EQ(log.lines, c.log) << c.what;
    // A refusal restores the folder in its original spelling, separator included, and clears the
    // name, so the caller is not left in the refused folder.
    if (c.log == std::vector<std::string>{"[error] T522"}) {
      EXPECT_EQ(folder, dir.path + "/") << "folder restored";
      EXPECT_EQ(name, "");
    }
  }
  // a folder in Folder: the dialog opens without a proposed name (with a mask)
  EXPECT_EQ(dlg.requests[0].FileName, "");
  dlg.answer = dir.File("good.xv");
  std::string folder = dir.path, name = "proposed.xv";
  EXPECT_TRUE(ChooseOpenFile(folder, name, "", "", 0, true, ""));
  EXPECT_EQ(dlg.requests.back().FileName, "proposed.xv");
  EXPECT_EQ(folder, dir.path);
  EXPECT_EQ(name, "good.xv");

  // letter case names another folder here
  std::filesystem::create_directory(dir.File("other"));
  test::WriteFile(dir.File("other/file.xv"), "QWX");
  dlg.answer = dir.File("other/file.xv");
  folder = dir.File("Other");
  LogCapture log;
  // The signature would match, so the refusal can only come from comparing "other" with "Other" by
  // exact letter case.
  EXPECT_FALSE(ChooseOpenFile(folder, name, "*.xv", "", 0, false, "QWX"));
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] T522"});
}

TEST(FileKinds, SignatureCheck) {
  test::TempDir dir;
  // The length is given explicitly because the text contains a zero byte; without it the string
  // would end after "AB" and the later bytes would go untested.
  test::WriteFile(dir.File("f"), std::string("AB\0C", 4));
  EXPECT_EQ(CheckFileSignature(dir.File("f"), std::string("AB\0", 3)), TSignatureCheck::Ok);
  EXPECT_EQ(CheckFileSignature(dir.File("f"), std::string("AB\0C", 4)), TSignatureCheck::Ok);
  EXPECT_EQ(CheckFileSignature(dir.File("f"), "ABC"), TSignatureCheck::Mismatch);
  // The signature has five bytes and the file four, so the missing byte counts as a mismatch, not
  // as a failure to open.
  EXPECT_EQ(CheckFileSignature(dir.File("f"), std::string("AB\0CD", 5)), TSignatureCheck::Mismatch);
  // Even an empty signature requires that the file opens, so a missing file and a folder are still
  // told apart from a good one.
  EXPECT_EQ(CheckFileSignature(dir.File("none"), ""), TSignatureCheck::CannotOpen);
  EXPECT_EQ(CheckFileSignature(dir.path, ""), TSignatureCheck::CannotOpen);
}

TEST(FileKinds, FoldersAndTheCurrentObjectFolder) {
  // A separator is inserted only when the folder lacks one. An empty folder gives the bare name,
  // not "/b", which would point at the root.
  EXPECT_EQ(JoinFolderFile("/a", "b"), "/a/b");
  EXPECT_EQ(JoinFolderFile("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinFolderFile("", "b"), "b");
  EXPECT_TRUE(SameFolder("/a/b/", "/a/b"));
  // Dots are resolved and backslashes count as separators before comparing, while letter case
  // stays significant.
  EXPECT_TRUE(SameFolder("/a/./c/../b", "/a/b"));
  EXPECT_TRUE(SameFolder("\\a\\b", "/a/b"));
  EXPECT_FALSE(SameFolder("/a/B", "/a/b"));

  test::ScopedGlobal objects(ObjectsFolder, "/home/u/Models");
  test::ScopedGlobal name(CurrentObjectName, "Car");
  test::ScopedGlobal folderOverride(ObjectFolderOverride, "");
  std::string f;
  GetCurrentObjectFolder(f);
  EXPECT_EQ(f, "/home/u/Models/Car");
  ObjectFolderOverride = "/elsewhere/Cad";
  // The override replaces the whole path: the current object's name "Car" is not appended to it.
  EXPECT_EQ(GetCurrentObjectFolder(), "/elsewhere/Cad");
}
