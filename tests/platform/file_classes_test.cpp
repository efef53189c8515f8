// Files written in pieces: a temporary put in place whole, a file appended
// to, a file mapped for reading; writes that fail leave the old file and say
// why.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/common/failing_writes.h"
#include "tests/common/test_util.h"

namespace {

// the disk is full while set
void DiskFull(bool full) { qw::test::FailWrites = qw::test::FailPositionedWrites = full; }

int Entries(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

using qw::platform::TAppendFile;
using qw::platform::TAtomicFile;
using qw::platform::TMappedFile;

TEST(FileClasses, AtomicFileTakesPiecesAtTheirPlacesAndAppearsWhole) {
  qw::test::TempDir dir;
  const std::string file = dir.File("columns.bin");
  qw::test::WriteFile(file, "old");
  {
    TAtomicFile f;
    ASSERT_TRUE(f.Open(file));
    // pieces out of order, then one at the end of all that was written
    ASSERT_TRUE(f.WriteAt(6, "ghi"));
    ASSERT_TRUE(f.WriteAt(0, "abc"));
    f.FlushBehind();
    ASSERT_TRUE(f.WriteAt(3, "def"));
    f.FlushBehind();
    ASSERT_TRUE(f.Write("jk"));
    // nothing shows before the commit
    EXPECT_EQ(qw::test::ReadFile(file), "old");
    ASSERT_TRUE(f.Commit()) << f.Error();
  }
  EXPECT_EQ(qw::test::ReadFile(file), "abcdefghijk");
  EXPECT_EQ(Entries(dir.path), 1);
}

TEST(FileClasses, AtomicFileLeftUncommittedOrFailedKeepsTheOldFile) {
  qw::test::TempDir dir;
  const std::string file = dir.File("columns.bin");
  qw::test::WriteFile(file, "old");
  {
    TAtomicFile f;
    ASSERT_TRUE(f.Open(file));
    ASSERT_TRUE(f.Write("new"));
    f.FlushBehind();
  }
  EXPECT_EQ(qw::test::ReadFile(file), "old");
  EXPECT_EQ(Entries(dir.path), 1);

  TAtomicFile f;
  ASSERT_TRUE(f.Open(file));
  ASSERT_TRUE(f.Write("new"));
  DiskFull(true);
  const bool wrote = f.WriteAt(3, "more");
  DiskFull(false);
  EXPECT_FALSE(wrote);
  EXPECT_NE(f.Error().find(std::strerror(ENOSPC)), std::string::npos) << f.Error();
  // a failed file is never put in place
  EXPECT_FALSE(f.Write("x"));
  EXPECT_FALSE(f.Commit());
  EXPECT_EQ(qw::test::ReadFile(file), "old");
  EXPECT_EQ(Entries(dir.path), 1);
  // a folder that is not there
  TAtomicFile g;
  EXPECT_FALSE(g.Open(dir.File("none/columns.bin")));
  EXPECT_FALSE(g.Error().empty());
  EXPECT_FALSE(g.Commit());
}

TEST(FileClasses, AppendFileStartsEmptyOrGoesOnAndReportsAFailedWrite) {
  qw::test::TempDir dir;
  const std::string file = dir.File("steps.bin");
  qw::test::WriteFile(file, "old");
  TAppendFile f;
  ASSERT_TRUE(f.Open(file, true));
  ASSERT_TRUE(f.Write("ab", 2));
  f.FlushBehind();
  ASSERT_TRUE(f.Write("cd", 2));
  ASSERT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(qw::test::ReadFile(file), "abcd");
  ASSERT_TRUE(f.Open(file, false));
  ASSERT_TRUE(f.Write("ef", 2));
  // a write that fails is remembered until the file closes, and later writes are refused
  DiskFull(true);
  const bool wrote = f.Write("gh", 2);
  DiskFull(false);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(f.Write("ij", 2));
  EXPECT_FALSE(f.Close());
  EXPECT_NE(f.Error().find(std::strerror(ENOSPC)), std::string::npos) << f.Error();
  EXPECT_EQ(qw::test::ReadFile(file), "abcdef");
  // a new open starts clean
  ASSERT_TRUE(f.Open(file, false));
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.Open(dir.File("none/steps.bin"), true));
  EXPECT_FALSE(f.Error().empty());
}

TEST(FileClasses, MappedFileShowsTheBytesOfTheFile) {
  qw::test::TempDir dir;
  struct Case {
    std::string name, bytes;
  } cases[] = {{"empty", ""}, {"short", "abc"}, {"pages", std::string(3 * 4096 + 7, 'q') + "end"}};
  for (const Case& c : cases) {
    const std::string file = dir.File(c.name);
    qw::test::WriteFile(file, c.bytes);
    TMappedFile m;
    ASSERT_TRUE(m.Open(file)) << c.name;
    ASSERT_EQ(m.Size(), c.bytes.size()) << c.name;
    EXPECT_EQ(std::string(m.Data() ? m.Data() : "", m.Size()), c.bytes) << c.name;
    m.Close();
    EXPECT_EQ(m.Size(), 0u);
  }
  TMappedFile m;
  EXPECT_FALSE(m.Open(dir.File("missing")));
  EXPECT_FALSE(m.Open(dir.path));
  EXPECT_EQ(m.Size(), 0u);
  // dropping the cached pages of a file changes nothing in it
  qw::platform::DropCachedPages(dir.File("pages"));
  qw::platform::DropCachedPages(dir.File("missing"));
  EXPECT_EQ(qw::test::ReadFile(dir.File("pages")), cases[2].bytes);
}

TEST(FileClasses, AFileRemovedBehindIsGoneAtOnce) {
  qw::test::TempDir dir;
  const std::string file = dir.File("steps.bin");
  qw::test::WriteFile(file, std::string(1 << 16, 's'));
  EXPECT_TRUE(qw::platform::RemoveFileBehind(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(Entries(dir.path), 0);
  EXPECT_FALSE(qw::platform::RemoveFileBehind(file));
  EXPECT_FALSE(qw::platform::RemoveFileBehind(dir.File("none/steps.bin")));
}
