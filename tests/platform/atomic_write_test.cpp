// Atomic writes: the descriptor of a failed flush is closed, and the folder
// is flushed after the rename.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/common/test_util.h"

namespace {

// what the flush below does: pass on to the C library, or fail with EIO
bool gFailFileSync = false;
int gFolderSyncs = 0;

int OpenDescriptors() {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

}  // namespace

// the program's own fsync comes before the C library's: it counts the flushes
// of folders and fails those of files on demand
extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  if (folder) ++gFolderSyncs;
  if (!folder && gFailFileSync) {
    errno = EIO;
    return -1;
  }
  return real ? real(fd) : 0;
}

using qw::platform::AtomicWriteFile;

TEST(AtomicWrite, FailedFlushClosesTheFileAndKeepsTheOldOne) {
  qw::test::TempDir dir;
  const std::string file = dir.File("model.txt");
  qw::test::WriteFile(file, "old");
  const int before = OpenDescriptors();
  gFailFileSync = true;
  std::string error;
  bool ok[3];
  for (bool& r : ok) r = AtomicWriteFile(file, "new", &error);
  gFailFileSync = false;
  for (bool r : ok) EXPECT_FALSE(r);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(qw::test::ReadFile(file), "old");
  // no temporary is left behind
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FolderIsFlushedAfterTheRename) {
  qw::test::TempDir dir;
  const std::string file = dir.File("model.txt");
  const int before = gFolderSyncs;
  const int fds = OpenDescriptors();
  ASSERT_TRUE(AtomicWriteFile(file, "text"));
  EXPECT_GT(gFolderSyncs, before);
  EXPECT_EQ(OpenDescriptors(), fds);
  EXPECT_EQ(qw::test::ReadFile(file), "text");
}
