/*
 * Exercises the discovery of installed development environments against a settings store that the
 * tests fill themselves. Plant and PlantVisualC write version keys under LocalMachine and, on
 * request, create the program or folder that a key names; the discovery functions then list,
 * count, check and choose versions from those keys. The executable functions depend on the global
 * InputOptions as well, so the tests change its fields between calls. The store and the options
 * are shared state, which is why the fixture clears the one and rebuilds the other around each
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/app_globals.h"
#include "model/ide_discovery.h"
#include "model/input_options.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"

using namespace qw;
using platform::SettingsRoot;

namespace {

using List = std::vector<std::string>;

class IdeDiscoveryTest : public ::testing::Test {
 protected:
  test::TempDir root{"qwide"};

  void SetUp() override {
    // The store is emptied before the options are built, because new options take their defaults
    // from the environments found there; leftover keys would switch opening on.
    platform::SettingsDeleteKey(SettingsRoot::LocalMachine, "Software");
    InputOptions = std::make_unique<TInputOptions>();
  }
  void TearDown() override {
    InputOptions.reset();
    platform::SettingsDeleteKey(SettingsRoot::LocalMachine, "Software");
  }

  // a version key whose "App" names a program; the file is made when it exists
  std::string Plant(const std::string& product, const std::string& version, bool exists = true) {
    // The prefix keeps equal versions of different products apart in the one folder: version 5.0
    // gives delphi5.0.exe, bds5.0.exe or bcb5.0.exe. A key that is neither of the two Pascal ones
    // falls to bcb.
    std::string file = root.File(std::string(product == kPascalIDEKey   ? "delphi"
                                             : product == kStudioIDEKey ? "bds"
                                                                        : "bcb") +
                                 version + ".exe");
    // The key is written even when the file is not made, which gives the case of an entry that
    // names a missing program.
    platform::SettingsWriteString(SettingsRoot::LocalMachine, product + "\\" + version, "App", file);
    if (exists) test::WriteFile(file, "program");
    return file;
  }
  // a Visual C++ version with its product folder
  std::string PlantVisualC(const std::string& version, bool exists = true) {
    std::string dir = root.File("vc" + version);
    // The version stands between two key parts, and no separator is added after it, so the second
    // constant has to bring its own.
    platform::SettingsWriteString(SettingsRoot::LocalMachine,
                                  std::string(kVisualCKey) + "\\" + version + kVisualCSetupKey, "ProductDir", dir);
    if (exists) std::filesystem::create_directories(dir);
    return dir;
  }
  static List Listed(void (*fn)(List&)) {
    // The stale entry shows that a list function clears what it is given; one that only appended
    // would fail the tests that expect an empty list.
    List l = {"stale"};
    fn(l);
    return l;
  }
};

}  // namespace

TEST_F(IdeDiscoveryTest, NothingInstalled) {
  EXPECT_FALSE(PascalIDEInstalled());
  EXPECT_FALSE(CBuilderInstalled());
  EXPECT_FALSE(VisualCInstalled());
  EXPECT_EQ(PascalIDECount(), 0);
  EXPECT_EQ(CBuilderCount(), 0);
  EXPECT_EQ(VisualCCount(), 0);
  EXPECT_TRUE(Listed(ListPascalIDEVersions).empty());
  EXPECT_TRUE(Listed(ListStudioIDEVersions).empty());
  EXPECT_TRUE(Listed(ListCBuilderVersions).empty());
  EXPECT_TRUE(Listed(ListVisualCVersions).empty());
  EXPECT_EQ(DefaultPascalIDEVersion(), "");
  EXPECT_EQ(DefaultCBuilderVersion(), "");
  for (const char* v : {"", "7.0", "1.0"}) {
    EXPECT_FALSE(PascalIDEVersionValid(v));
    EXPECT_FALSE(StudioIDEVersionValid(v));
    EXPECT_FALSE(CBuilderVersionValid(v));
    EXPECT_FALSE(VisualCVersionValid(v));
  }

  // not asked for: empty texts
  EXPECT_EQ(PascalIDEExecutable(), "");
  EXPECT_EQ(CBuilderExecutable(), "");
  EXPECT_EQ(VisualCExecutable(), "");
  // asked for: two quote characters, and nothing for Visual C++
  InputOptions->OpenPASinDelphi = true;
  InputOptions->OpenCinC = true;
  EXPECT_EQ(PascalIDEExecutable(), "\"\"");
  EXPECT_EQ(CBuilderExecutable(), "\"\"");
  EXPECT_EQ(VisualCExecutable(), "");
  // without global options
  InputOptions.reset();
  EXPECT_EQ(PascalIDEExecutable(), "");
  EXPECT_EQ(CBuilderExecutable(), "");
  EXPECT_EQ(VisualCExecutable(), "");

  // nothing was written to the local machine's store
  EXPECT_FALSE(platform::SettingsKeyExists(SettingsRoot::LocalMachine, "Software"));
}

TEST_F(IdeDiscoveryTest, ClassicAndStudio) {
  std::string d7 = Plant(kPascalIDEKey, "7.0");
  Plant(kStudioIDEKey, "3.0");
  Plant(kStudioIDEKey, "2.0");
  EXPECT_TRUE(PascalIDEInstalled());
  EXPECT_EQ(Listed(ListPascalIDEVersions), List{"7.0"});
  EXPECT_EQ(Listed(ListStudioIDEVersions), List{"3.0"});  // the newest ends the search
  // The studio version wins over the classic one, though 3.0 is the smaller number.
  EXPECT_EQ(DefaultPascalIDEVersion(), "3.0");
  // The count takes in both kinds, one classic and two studio versions, while the studio list
  // above stops at 3.0.
  EXPECT_EQ(PascalIDECount(), 3);
  EXPECT_TRUE(PascalIDEVersionValid("7.0"));
  EXPECT_FALSE(PascalIDEVersionValid("6.0"));
  // A version is checked by its own key, so 2.0 is valid without being listed.
  EXPECT_TRUE(StudioIDEVersionValid("2.0"));
  EXPECT_FALSE(StudioIDEVersionValid("7.0"));

  // the new options take the environment's defaults
  TInputOptions o;
  EXPECT_TRUE(o.OpenPASinDelphi);
  EXPECT_EQ(o.OpenPASinDelphiVersion, "3.0");
  // No C++ environment was planted, so this default stays off.
  EXPECT_FALSE(o.OpenCinC);
}

TEST_F(IdeDiscoveryTest, ClassicKeyAloneDecides) {
  // the classic key exists but holds no program: the studio key is not asked
  Plant(kPascalIDEKey, "6.0", false);
  Plant(kStudioIDEKey, "5.0");
  EXPECT_FALSE(PascalIDEInstalled());
  EXPECT_EQ(PascalIDECount(), 0);
  EXPECT_TRUE(Listed(ListStudioIDEVersions).empty());
  EXPECT_EQ(DefaultPascalIDEVersion(), "");

  // without the classic key the studio counts
  platform::SettingsDeleteKey(SettingsRoot::LocalMachine, "Software\\Borland\\Delphi");
  EXPECT_TRUE(PascalIDEInstalled());
  // The studio's 5.0 was planted all along and counts only now that the classic key is gone.
  EXPECT_EQ(PascalIDECount(), 1);
  EXPECT_EQ(DefaultPascalIDEVersion(), "5.0");
}

TEST_F(IdeDiscoveryTest, FirstClassicVersionKeyEndsTheList) {
  Plant(kPascalIDEKey, "5.0", false);
  Plant(kPascalIDEKey, "6.0");
  EXPECT_TRUE(PascalIDEInstalled());
  EXPECT_TRUE(Listed(ListPascalIDEVersions).empty());
  // The count and the installed check get past 5.0, whose program is missing, and find 6.0. The
  // list stops at 5.0, and the default stays empty like the list.
  EXPECT_EQ(PascalIDECount(), 1);
  EXPECT_EQ(DefaultPascalIDEVersion(), "");
}

TEST_F(IdeDiscoveryTest, CppListsNeedAPascalEnvironment) {
  Plant(kCBuilderKey, "6.0");
  PlantVisualC("7.0");
  EXPECT_TRUE(CBuilderInstalled());
  EXPECT_TRUE(VisualCInstalled());
  // The installed and valid checks look at the C++ keys alone, but the lists, counts and defaults
  // stay empty until a Pascal environment is found too.
  EXPECT_TRUE(Listed(ListCBuilderVersions).empty());
  EXPECT_TRUE(Listed(ListVisualCVersions).empty());
  EXPECT_EQ(PascalIDECount(), 0);
  EXPECT_EQ(CBuilderCount(), 0);
  EXPECT_EQ(VisualCCount(), 0);
  EXPECT_EQ(DefaultCBuilderVersion(), "");
  EXPECT_TRUE(CBuilderVersionValid("6.0"));
  EXPECT_TRUE(VisualCVersionValid("7.0"));

  // with a Pascal environment they fill
  Plant(kPascalIDEKey, "4.0");
  Plant(kCBuilderKey, "4.0");
  Plant(kCBuilderKey, "5.0", false);
  PlantVisualC("5.0");
  PlantVisualC("6.0", false);
  // The order is by version, not by planting: 6.0 was planted first and comes last. Version 5.0
  // drops out because its program was never made, and the last entry is the default.
  EXPECT_EQ(Listed(ListCBuilderVersions), (List{"4.0", "6.0"}));
  EXPECT_EQ(Listed(ListVisualCVersions), (List{"5.0", "7.0"}));
  EXPECT_EQ(CBuilderCount(), 2);
  EXPECT_EQ(VisualCCount(), 2);
  EXPECT_EQ(DefaultCBuilderVersion(), "6.0");
  EXPECT_FALSE(VisualCVersionValid("6.0"));
  EXPECT_FALSE(CBuilderVersionValid("5.0"));

  TInputOptions o;
  EXPECT_TRUE(o.OpenCinC);
  EXPECT_EQ(o.OpenCinCVersion, "6.0");
}

TEST_F(IdeDiscoveryTest, PascalExecutable) {
  std::string d5 = Plant(kPascalIDEKey, "5.0");
  std::string d7 = Plant(kPascalIDEKey, "7.0");
  InputOptions->OpenPASinDelphi = true;

  InputOptions->OpenPASinDelphiVersion = "5.0";
  EXPECT_EQ(PascalIDEExecutable(), "\"" + d5 + "\"");
  // an unknown version takes the newest version key
  InputOptions->OpenPASinDelphiVersion = "";
  EXPECT_EQ(PascalIDEExecutable(), "\"" + d7 + "\"");

  // a studio version replaces it, searched from 10.0 down
  std::string b9 = Plant(kStudioIDEKey, "9.0");
  EXPECT_EQ(PascalIDEExecutable(), "\"" + b9 + "\"");
  // a studio key of the chosen version without its program leaves the classic one
  Plant(kStudioIDEKey, "5.0", false);
  InputOptions->OpenPASinDelphiVersion = "5.0";
  EXPECT_EQ(PascalIDEExecutable(), "\"" + d5 + "\"");

  InputOptions->OpenPASinDelphi = false;
  // The option decides before the store does: the programs are still there, yet the text is empty,
  // without even the quotes.
  EXPECT_EQ(PascalIDEExecutable(), "");
}

TEST_F(IdeDiscoveryTest, CppExecutables) {
  std::string c4 = Plant(kCBuilderKey, "4.0");
  std::string c6 = Plant(kCBuilderKey, "6.0");
  InputOptions->OpenCinC = true;
  // The options were built before these keys existed, so no version is chosen and the newest key
  // is taken. No Pascal environment is needed here, unlike for the lists.
  EXPECT_EQ(CBuilderExecutable(), "\"" + c6 + "\"");
  InputOptions->OpenCinCVersion = "4.0";
  EXPECT_EQ(CBuilderExecutable(), "\"" + c4 + "\"");
  // the newest version key has no program
  Plant(kCBuilderKey, "7.0", false);
  InputOptions->OpenCinCVersion = "";
  // The newest key is chosen without a look at its file, so there is no way back to 6.0, whose
  // program exists.
  EXPECT_EQ(CBuilderExecutable(), "\"\"");

  std::string msdev = root.File("msdev.exe");
  platform::SettingsWriteString(SettingsRoot::LocalMachine, kMsdevKey, "", msdev);
  EXPECT_EQ(VisualCExecutable(), "");  // the file is missing
  test::WriteFile(msdev, "program");
  // This path comes back without quotes, and a missing file gives an empty text instead of a
  // quoted pair.
  EXPECT_EQ(VisualCExecutable(), msdev);
  InputOptions->OpenCinC = false;
  EXPECT_EQ(VisualCExecutable(), "");
  EXPECT_EQ(CBuilderExecutable(), "");
}
