/*
 * Tests the file search on small real directory trees: mask matching, the flat and the nested form
 * of the result, and the filter callback. Tree builds a layout with mixed letter case, hidden
 * entries and a link back to its own root, which a careless recursion would follow without end.
 * Names reduces a result to its names, so that content and order can be compared at once. The
 * search flags decide whether names come back bare or with their full path.
 */
#include "foundation/find_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

using namespace qw;
namespace fs = std::filesystem;

namespace {

// Takes one level only; nested lists of the tree form must be passed in separately.
std::vector<std::string> Names(const TFindFilesList& list) {
  std::vector<std::string> n;
  for (const auto& it : list.Items) n.push_back(it.Name);
  return n;
}

// root/a.clc, root/B.CLC, root/x.txt, root/.h.clc, root/.hidden/e.clc,
// root/sub/c.clc, root/sub/deep/d.clc, and root/sub/loop -> root
struct Tree {
  test::TempDir dir{"qwfind"};
  std::string root;
  Tree() {
    // Ends with a separator so that a mask can be appended directly, and so that the root alone
    // means "every name in it".
    root = dir.path + "/";
    fs::create_directories(dir.File("sub/deep"));
    fs::create_directories(dir.File(".hidden"));
    for (const char* f : {"a.clc", "B.CLC", "x.txt", ".h.clc", ".hidden/e.clc", "sub/c.clc", "sub/deep/d.clc"})
      test::WriteFile(dir.File(f), "x");
    fs::create_directory_symlink(dir.path, dir.File("sub/loop"));
  }
};

}  // namespace

TEST(FindFiles, MaskMatching) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // The mask must cover the whole name, ignoring letter case. "?" stands for exactly one
  // character, so "ac" fails against "a?c", while "*.*" also accepts a name without a dot.
  const Case cases[] = {
      {"A.CLC", "*.clc", true}, {"a.clc", "*.CLC", true}, {"a.clcx", "*.clc", false}, {"abc", "a?c", true},
      {"ac", "a?c", false},     {"noext", "*.*", true},   {"", "*", true},           {"axxbyyc", "a*b*c", true},
      {"axxbyy", "a*b*c", false}, {"a.clc", "*.c", false}, {"x.tar.gz", "*.gz", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

// Names are sorted without regard to case: by character codes "B.CLC" would come before "a.clc".
TEST(FindFiles, OneFolderBareNamesInNameOrder) {
  Tree t;
  EXPECT_EQ(Names(FindFiles(t.root + "*.clc", 0)), (std::vector<std::string>{"a.clc", "B.CLC"}));
  // full paths without recursion
  EXPECT_EQ(Names(FindFiles(t.root + "*.clc", ffFullPaths)),
            (std::vector<std::string>{t.root + "a.clc", t.root + "B.CLC"}));
  // hidden files only when asked for; the mask defaults to every name
  EXPECT_EQ(Names(FindFiles(t.root + "*.clc", faHidden)), (std::vector<std::string>{".h.clc", "a.clc", "B.CLC"}));
  EXPECT_EQ(Names(FindFiles(t.root, 0)), (std::vector<std::string>{"a.clc", "B.CLC", "x.txt"}));
  // folders only when asked for; with the exact match only folders
  EXPECT_EQ(Names(FindFiles(t.root + "*", faDirectory | ffExactAttr, nullptr, true)),
            (std::vector<std::string>{"sub"}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(FindFiles(t.dir.File("none") + "/*.clc", ffRecurse).Items.empty());
}

TEST(FindFiles, RecursionSurvivesALinkCycle) {
  Tree t;
  // the link back to the root is not entered again; hidden folders are not entered
  EXPECT_EQ(Names(FindFiles(t.root + "*.clc", ffRecurse)),
            (std::vector<std::string>{t.root + "a.clc", t.root + "B.CLC", t.root + "sub/c.clc",
                                      t.root + "sub/deep/d.clc"}));
}

TEST(FindFiles, ALinkToAnotherFolderIsFollowed) {
  test::TempDir dir;
  fs::create_directories(dir.File("data/set"));
  fs::create_directories(dir.File("work"));
  test::WriteFile(dir.File("data/set/f.clc"), "x");
  fs::create_directory_symlink(dir.File("data/set"), dir.File("work/set"));
  // The file is reported under the path through the link, "work/set", not under the folder
  // "data/set" where it really lies.
  EXPECT_EQ(Names(FindFiles(dir.File("work") + "/*.clc", ffRecurse)),
            std::vector<std::string>{dir.File("work") + "/set/f.clc"});
}

TEST(FindFiles, TreeFormHasAListPerFolder) {
  Tree t;
  TFindFilesList list = FindFiles(t.root + "*.clc", ffTree);
  // The first item names the folder searched and has no list; files follow with bare names, then
  // each subfolder with its own list. The nested lists do not repeat their folder as a first item.
  ASSERT_EQ(Names(list), (std::vector<std::string>{t.root, "a.clc", "B.CLC", t.root + "sub/"}));
  EXPECT_FALSE(list.Items[0].List);
  EXPECT_FALSE(list.Items[1].List);
  ASSERT_TRUE(list.Items[3].List);
  const TFindFilesList& sub = *list.Items[3].List;
  // sub/loop leads back to the root: no item for it
  ASSERT_EQ(Names(sub), (std::vector<std::string>{"c.clc", t.root + "sub/deep/"}));
  ASSERT_TRUE(sub.Items[1].List);
  EXPECT_EQ(Names(*sub.Items[1].List), std::vector<std::string>{"d.clc"});
}

TEST(FindFiles, TheFilterSeesEntriesAndStopsTheSearch) {
  Tree t;
  std::vector<std::string> seen;
  int calls = 0;
  TFindFilesList list = FindFiles(
      t.root + "*.clc", ffRecurse,
      [&](const TFindFilesEntry& e) {
        // Folders are offered to the filter too, although the result holds only files. The slash
        // added here tells them apart.
        seen.push_back(e.Path + e.Name + ((e.Attr & faDirectory) ? "/" : ""));
        // Returns false on the third call. That ends the whole search, and the two files accepted
        // before it stay in the result.
        return ++calls < 3;
      },
      false);
  // a.clc, B.CLC, then the folder sub stops it
  EXPECT_EQ(seen, (std::vector<std::string>{t.root + "a.clc", t.root + "B.CLC", t.root + "sub/"}));
  EXPECT_EQ(Names(list), (std::vector<std::string>{t.root + "a.clc", t.root + "B.CLC"}));
}

TEST(FindFiles, DepthIsLimited) {
  test::TempDir dir;
  std::string path = dir.path;
  // Builds a chain of folders five levels deeper than the limit. The file at the limit must be
  // found and the one a level below it must not, which pins the boundary exactly.
  for (int level = 1; level <= kFindFilesMaxDepth + 5; ++level) {
    path += "/d";
    fs::create_directory(path);
    if (level == 10 || level == kFindFilesMaxDepth || level == kFindFilesMaxDepth + 1)
      test::WriteFile(path + "/f" + std::to_string(level) + ".clc", "x");
  }
  auto found = Names(FindFiles(dir.path + "/*.clc", ffRecurse));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].find("/f10.clc"), std::string::npos);
  EXPECT_NE(found[1].find("/f" + std::to_string(kFindFilesMaxDepth) + ".clc"), std::string::npos);
}
