// A model folder read as it was received: the name in its text does not send
// the model's files anywhere else, a name or identifier that cannot name a
// file is refused with a message, a file without a model is said and opens
// nothing, and a read-only model file is not replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/services.h"
#include "tests/common/test_util.h"

namespace qw {
namespace QW_UNIT {

namespace fs = std::filesystem;

// every file below a folder with its contents
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().string()] = test::ReadFile(e.path().string());
  return files;
}

class ModelFolder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    foundation::Services().MessageLog = [this](const std::string& line) { said.push_back(line); };
    fs::create_directories(models + "/Mine");
    fs::create_directories(models + "/Other");
    test::WriteFile(models + "/Other/input.dat", "with main; version=70 ; name=\"Other\";\r\nwith end;\r\n");
  }
  void TearDown() override {
    foundation::ResetServices();
    modeltext::ResetServices();
    InstallModelServices();
  }
  bool Said(const std::string& part) const {
    for (const std::string& s : said)
      if (s.find(part) != std::string::npos) return true;
    return false;
  }
  std::string Msg(int32_t number, const std::string& arg) const { return FormatOneArg(GetResText(number), arg); }
  test::TempDir dir{"qwfolder"};
  std::string models = dir.path + "/models";
  std::vector<std::string> said;
};

TEST_F(ModelFolder, TheNameInTheTextDoesNotMoveTheModelsFiles) {
  struct Case {
    const char* name;
    bool refused;  // no name a folder can have: said at reading
  };
  const Case cases[] = {{"Other", false}, {"../../../x", true}, {"..", true}, {"a/b", true}, {"Mine", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    said.clear();
    test::WriteFile(models + "/Mine/input.dat",
                    std::string("with main; version=70 ; name=\"") + c.name + "\"; size=2;\r\nwith end;\r\n");
    const auto before = Snapshot(dir.path);
    TQWMBSObject m(nullptr);
    ASSERT_TRUE(m.ReadFromFile(models + "/Mine"));
    EXPECT_EQ(m.GetName(), "Mine");
    EXPECT_EQ(m.GetModelFolder(), models + "/Mine");
    EXPECT_EQ(Said(Msg(386, c.name)), c.refused);
    m.SetObjectSize(3);
    ASSERT_TRUE(m.SaveToFile(m.GetModelFolder()));
    // the model's own file changed, nothing else below the parent folder
    auto after = Snapshot(dir.path);
    EXPECT_NE(after[models + "/Mine/input.dat"], before.at(models + "/Mine/input.dat"));
    after.erase(models + "/Mine/input.dat");
    auto kept = before;
    kept.erase(models + "/Mine/input.dat");
    EXPECT_EQ(after, kept);
    EXPECT_FALSE(fs::exists(dir.path + "/x"));
  }
}

TEST_F(ModelFolder, TheTopModelRefusesANameNoFolderCanHave) {
  TQWMBSObject m(nullptr);
  m.SetName("Crane");
  const std::vector<std::string> names = {"", "  ", ".", "..", "../x", "a/b", "a\\b", "a\nb", std::string(256, 'n')};
  for (const std::string& bad : names) {
    SCOPED_TRACE(bad);
    said.clear();
    m.SetName(bad);
    EXPECT_EQ(m.GetName(), "Crane");
    EXPECT_TRUE(Said(Msg(386, bad)));
  }
  said.clear();
  m.SetName("Crane 2 (copy)");
  EXPECT_EQ(m.GetName(), "Crane 2 (copy)");
  EXPECT_TRUE(said.empty());
}

TEST_F(ModelFolder, AnObjectIdentifierThatIsNoIdentifierIsRefused) {
  for (const char* bad : {"../../x", "_T/../../x", "a b", "1x"}) {
    SCOPED_TRACE(bad);
    said.clear();
    test::WriteFile(models + "/Mine/input.dat",
                    std::string("with main; version=70 ; objectidentifier=") + bad + ";\r\nwith end;\r\n");
    TQWMBSObject m(nullptr);
    EXPECT_TRUE(m.ReadFromFile(models + "/Mine"));
    EXPECT_EQ(m.GetMainObjectIdentifier(), "Mine");
    EXPECT_TRUE(Said(Msg(397, bad)));
  }
  test::WriteFile(models + "/Mine/input.dat", "with main; version=70 ; objectidentifier=Crane_1;\r\nwith end;\r\n");
  TQWMBSObject m(nullptr);
  EXPECT_TRUE(m.ReadFromFile(models + "/Mine"));
  EXPECT_EQ(m.GetMainObjectIdentifier(), "Crane_1");
}

TEST_F(ModelFolder, AFileThatHoldsNoModelIsSaidAndReadsNothing) {
  std::mt19937 random(69);
  std::string bytes(4096, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  std::string noSemicolon = bytes, oneLine = bytes;
  for (char& b : noSemicolon)
    if (b == ';') b = ',';
  for (char& b : oneLine)
    if (b == ';' || b == '\n' || b == '\r') b = ',';
  struct Case {
    const char* what;
    std::string text;
    bool noModel;  // said as a file without a model, not as a read error
  };
  const Case cases[] = {
      {"empty", "", true},
      {"blank lines", "\r\n\r\n   \r\n", true},
      {"comments", "$ nothing here;\r\n$ nor here\r\n", true},
      {"random bytes", bytes, false},
      {"random bytes without a statement end", noSemicolon, false},
      {"a line of random bytes behind a comment mark", "$" + oneLine, true},
  };
  const std::string file = models + "/Mine/input.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    test::WriteFile(file, c.text);
    TQWMBSObject m(nullptr);
    EXPECT_FALSE(m.ReadFromFile(models + "/Mine"));
    // said once way or another: a read error of the text, or that it holds no model
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(Said(Msg(385, file)), c.noModel);
    EXPECT_EQ(test::ReadFile(file), c.text);
  }
}

TEST_F(ModelFolder, AReadOnlyModelFileIsNotReplacedAndTheSaveSaysWhy) {
  const std::string file = models + "/Mine/input.dat";
  const std::string text = "with main; version=70 ; size=2;\r\nwith end;\r\n";
  test::WriteFile(file, text);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromFile(models + "/Mine"));
  m.SetObjectSize(5);
  said.clear();
  EXPECT_FALSE(m.SaveToFile(m.GetModelFolder()));
  EXPECT_EQ(test::ReadFile(file), text);
  EXPECT_TRUE(Said("read-only")) << (said.empty() ? "nothing said" : said.front());
  // writable again: the save goes through
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(m.SaveToFile(m.GetModelFolder()));
  EXPECT_NE(test::ReadFile(file), text);
}

}  // namespace QW_UNIT
}  // namespace qw
