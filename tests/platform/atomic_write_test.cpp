// Atomic writes: the descriptor of a failed flush is closed, and the folder
// is flushed after the rename; a link or a read-only file is not replaced,
// killed saves leave no temporaries past the next save. Appending files stop
// at a full disk with whole writes only.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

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

namespace {

namespace fs = std::filesystem;

// the hidden temporaries of saves of name in dir
int Temporaries(const std::string& dir, const std::string& name) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (f.size() == name.size() + 8 && f.rfind("." + name + ".", 0) == 0) ++n;
  }
  return n;
}

}  // namespace

// a link or a read-only file in the file's place is not replaced, and the
// error says why; the file the link names stays as it was
TEST(AtomicWrite, RefusesALinkOrAReadOnlyFileAndSaysWhy) {
  qw::test::TempDir dir;
  const std::string outside = dir.File("outside.txt"), inside = dir.File("model");
  fs::create_directory(inside);
  qw::test::WriteFile(outside, "kept");
  fs::create_symlink(outside, inside + "/input.dat");
  std::string error;
  EXPECT_FALSE(AtomicWriteFile(inside + "/input.dat", "new", &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(qw::test::ReadFile(outside), "kept");
  EXPECT_TRUE(fs::is_symlink(inside + "/input.dat"));
  // read-only, for the program's owner too (tests run as root here)
  const std::string ro = dir.File("ro.dat");
  qw::test::WriteFile(ro, "old");
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  error.clear();
  EXPECT_FALSE(AtomicWriteFile(ro, "new", &error));
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_EQ(qw::test::ReadFile(ro), "old");
  EXPECT_EQ(Temporaries(dir.path, "ro.dat"), 0);
  // a writable file is replaced and keeps its permissions
  fs::permissions(ro, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(AtomicWriteFile(ro, "new", &error)) << error;
  EXPECT_EQ(qw::test::ReadFile(ro), "new");
  EXPECT_EQ(fs::status(ro).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// saves killed before their rename leave their temporaries; the next save of
// the same file removes them, but not the temporary of a save still at work
TEST(AtomicWrite, TheNextSaveRemovesTheTemporariesOfKilledSaves) {
  qw::test::TempDir dir;
  const std::string file = dir.File("input.dat");
  qw::test::WriteFile(file, "old");
  constexpr int kKills = 5;
  for (int k = 0; k < kKills; ++k) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      qw::platform::TAtomicFile f;
      if (f.Open(file)) f.Write(std::string(100000, 'x'));
      ::raise(SIGKILL);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // each save removed the temporary of the one killed before it
  ASSERT_EQ(Temporaries(dir.path, "input.dat"), 1);
  // a file of another name keeps its temporaries: only this file's pattern goes
  qw::test::WriteFile(dir.File(".other.dat.AbC123"), "not ours");
  qw::platform::TAtomicFile alive;
  ASSERT_TRUE(alive.Open(file));
  ASSERT_TRUE(alive.Write("in progress"));
  EXPECT_EQ(Temporaries(dir.path, "input.dat"), 1);
  EXPECT_TRUE(AtomicWriteFile(file, "new"));
  EXPECT_EQ(qw::test::ReadFile(file), "new");
  EXPECT_EQ(Temporaries(dir.path, "input.dat"), 1);
  EXPECT_TRUE(alive.Commit());
  EXPECT_EQ(qw::test::ReadFile(file), "in progress");
  EXPECT_EQ(Temporaries(dir.path, "input.dat"), 0);
  EXPECT_TRUE(fs::exists(dir.File(".other.dat.AbC123")));
}

// places inside a folder: not above it, not through a link
TEST(AtomicWrite, PathsOutsideAFolderAreNamed) {
  qw::test::TempDir dir;
  const std::string task = dir.File("Task");
  fs::create_directories(task + "/C/_T");
  fs::create_directories(dir.File("elsewhere"));
  fs::create_directory_symlink(dir.File("elsewhere"), task + "/Pascal");
  fs::create_symlink(dir.File("elsewhere/x"), task + "/CompWDll.sh");
  struct Case {
    std::string path;
    bool inside;
  };
  const Case cases[] = {
      {task + "/C/QwTask.cpp", true},
      {task + "/C/new/deeper.txt", true},
      {task + "/C/_T/../QwTask.cpp", true},
      {task + "/C/_T/../../../x.hpp", false},
      {task + "/../Other/input.dat", false},
      {task, false},
      {task + "/Pascal/QwTask.dpr", false},
      {task + "/CompWDll.sh", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(qw::platform::PathOutsideFolder(task, c.path).empty(), c.inside);
    EXPECT_EQ(qw::platform::PathOutsideFolder(task + "/", c.path).empty(), c.inside);
  }
}

// a disk that fills: the write that does not fit leaves none of its bytes,
// and no later write goes to the file
TEST(AppendFile, AWriteThatDoesNotFitLeavesTheFileAtItsLastWholeWrite) {
  qw::test::TempDir dir;
  const std::string disk = dir.File("disk");
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=96k") != 0)
    GTEST_SKIP() << "a small disk cannot be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  qw::platform::TAppendFile f;
  ASSERT_TRUE(f.Open(disk + "/run.igr", true));
  // rows of 12 bytes in blocks of 1000 rows
  const std::string block(12000, 'r');
  int written = 0;
  while (f.Write(block.data(), block.size())) ++written;
  ASSERT_GT(written, 0);
  EXPECT_NE(f.Error().find(std::strerror(ENOSPC)), std::string::npos) << f.Error();
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_FALSE(f.Close());
  EXPECT_EQ(fs::file_size(disk + "/run.igr"), static_cast<uintmax_t>(written) * block.size());
  // a link in the file's place is not written through
  qw::test::WriteFile(dir.File("elsewhere"), "kept");
  fs::create_symlink(dir.File("elsewhere"), dir.File("linked.igr"));
  qw::platform::TAppendFile g;
  EXPECT_FALSE(g.Open(dir.File("linked.igr"), true));
  EXPECT_EQ(qw::test::ReadFile(dir.File("elsewhere")), "kept");
}
