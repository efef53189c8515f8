// Libraries named by a model's files load only once a person agreed to that
// very file: the question names the file the loader will take (links and ".."
// resolved), the answer Yes is kept in the settings with the SHA-256 of the
// file, a changed file asks again, and where nobody can be asked (batch mode,
// no windows) an untrusted library is refused with a message.
#include "foundation/library_trust.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "platform/settings_store.h"
#include "tests/common/scoped_global.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

// the SHA-256 of a file as sha256sum prints it
std::string Sha256Sum(const std::string& path) {
  std::string out;
  if (FILE* p = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out.substr(0, out.find(' '));
}

// text holds line as one whole line
bool HasLine(const std::string& text, const std::string& line) {
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(from, end - from);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l == line) return true;
    from = end + 1;
  }
  return false;
}

class LibraryTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kTrustedLibrariesKey);
    fs::create_directories(dir.File("received/Model"));
    library = dir.File("x.so");
    test::WriteFile(library, "library, first build");
  }
  void TearDown() override {
    foundation::ResetServices();
    platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kTrustedLibrariesKey);
    FreeResTable();
  }
  // the person answers every question so, and the questions are kept
  void Answer(int32_t result) {
    foundation::Services().ConfirmLibraryLoad = [this, result](const std::string& q) {
      questions.push_back(q);
      return result;
    };
  }
  std::string Stored(const std::string& path) const {
    auto v = platform::SettingsRead(platform::SettingsRoot::CurrentUser, kTrustedLibrariesKey, path);
    return v ? v->text : std::string();
  }
  int Logged(const std::string& part) const {
    int n = 0;
    for (const std::string& l : log) n += l.find(part) != std::string::npos;
    return n;
  }

  test::TempDir dir{"qwtrust"};
  std::string library;
  std::vector<std::string> questions, log;
};

TEST_F(LibraryTrustTest, TheQuestionNamesTheFileTheLoaderTakes) {
  fs::create_symlink(library, dir.File("received/Model/link.so"));
  // absolute, "../.." from the model's folder, a link inside it: one file
  const std::string names[] = {library, dir.File("received/Model/../../x.so"), dir.File("received/Model/link.so")};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LibraryFileToLoad(name), fs::canonical(library).string());
    questions.clear();
    Answer(mrNo);
    EXPECT_FALSE(AgreeToLoadLibrary(name));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(HasLine(questions[0], fs::canonical(library).string())) << questions[0];
    EXPECT_EQ(questions[0].find(".."), std::string::npos) << questions[0];
  }
  EXPECT_TRUE(Stored(fs::canonical(library).string()).empty()) << "a No is not kept";
  EXPECT_EQ(Logged(""), 0) << "a person's No needs no message here";
  // a file that is not there is refused without a question
  questions.clear();
  EXPECT_FALSE(AgreeToLoadLibrary(dir.File("none.so")));
  EXPECT_FALSE(AgreeToLoadLibrary(""));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(LibraryFileToLoad(dir.File("received")), "") << "a folder is no library";
}

TEST_F(LibraryTrustTest, YesIsKeptWithTheContentAndAChangedFileAsksAgain) {
  const std::string full = fs::canonical(library).string();
  Answer(mrYes);
  EXPECT_TRUE(AgreeToLoadLibrary(library));
  EXPECT_EQ(questions.size(), 1u);
  // kept in the settings: the full path and the hash of the file
  EXPECT_EQ(Stored(full), Sha256Sum(library));
  EXPECT_EQ(Stored(full).size(), 64u);
  EXPECT_TRUE(LibraryFileTrusted(dir.File("received/../x.so")));
  // no second question, also under another spelling of the path
  EXPECT_TRUE(AgreeToLoadLibrary(library));
  EXPECT_TRUE(AgreeToLoadLibrary(dir.File("received/Model/../../x.so")));
  EXPECT_EQ(questions.size(), 1u);

  // rebuilt: the same path with other bytes
  test::WriteFile(library, "library, second build");
  EXPECT_FALSE(LibraryFileTrusted(library));
  Answer(mrNo);
  questions.clear();
  EXPECT_FALSE(AgreeToLoadLibrary(library));
  EXPECT_EQ(questions.size(), 1u);
  Answer(mrYes);
  EXPECT_TRUE(AgreeToLoadLibrary(library));
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(Stored(full), Sha256Sum(library)) << "the new content replaces the old";

  // the same bytes in another place are another library
  fs::copy_file(library, dir.File("received/Model/x.so"));
  EXPECT_FALSE(LibraryFileTrusted(dir.File("received/Model/x.so")));
}

TEST_F(LibraryTrustTest, WhereNobodyCanBeAskedOnlyTrustedLibrariesLoad) {
  const std::string full = fs::canonical(library).string();
  struct Case {
    const char* Name;
    bool Batch;
    bool Hook;  // a question hook installed (it answers Yes)
    int32_t HookAnswer;
  };
  const Case cases[] = {
      {"batch mode, windows installed", true, true, mrYes},
      {"no windows", false, false, mrYes},
      {"a worker thread (the box cannot open)", false, true, mrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::ScopedGlobal<bool> batch(BatchMode, c.Batch);
    foundation::Services().ConfirmLibraryLoad = nullptr;
    questions.clear();
    log.clear();
    if (c.Hook) Answer(c.HookAnswer);
    EXPECT_FALSE(AgreeToLoadLibrary(library));
    EXPECT_EQ(questions.size(), c.Batch ? 0u : c.Hook ? 1u : 0u) << "batch mode asks nobody";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("[error] The library " + full + " is not loaded"), std::string::npos) << log[0];
    EXPECT_TRUE(Stored(full).empty());
  }
  // trusted with its content: loaded without anyone asked
  ASSERT_TRUE(TrustLibraryFile(library));
  EXPECT_EQ(Stored(full), Sha256Sum(library));
  test::ScopedGlobal<bool> batch(BatchMode, true);
  questions.clear();
  log.clear();
  Answer(mrYes);
  EXPECT_TRUE(AgreeToLoadLibrary(library));
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(log.empty());
  // and changed, refused again
  test::WriteFile(library, "library, changed after it was trusted");
  EXPECT_FALSE(AgreeToLoadLibrary(library));
  EXPECT_EQ(Logged("is not loaded"), 1);
}

}  // namespace
}  // namespace qw
