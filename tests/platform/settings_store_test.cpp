/*
 * Exercises a settings store addressed by root, key and value name, then whole-file replacement,
 * child processes with a time limit, and file lookup that ignores case. The settings tests write
 * into the one folder that QW_CONFIG_HOME names, so that variable has to be set before the program
 * starts, and each of them works under a key of its own. The tests that write files elsewhere take
 * a temporary folder each. ProcessEnded serves the last test, which has to watch a process that is
 * not its direct child.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <csignal>
#include <unistd.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"

using namespace qw::platform;

TEST(SettingsStore, LivesUnderTheTestFolder) {
  std::string folder = SettingsFolder();
  // An unset variable fails here too, since gtest never counts a null pointer equal to a string,
  // and the test stops before it writes.
  ASSERT_STREQ(folder.c_str(), getenv("QW_CONFIG_HOME"));
  ASSERT_TRUE(SettingsWriteString(SettingsRoot::CurrentUser, "Software\\Test", "a", "1"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/HKEY_CURRENT_USER.ini"));
}

TEST(SettingsStore, StringAndBinaryValuesRoundTrip) {
  const std::string key = "Software\\Quillwave Software\\QW\\QWBrio7.0";
  // Spaces, the equals sign, the semicolon and quotes are characters an ini line could take for
  // its own syntax.
  ASSERT_TRUE(SettingsWriteString(SettingsRoot::CurrentUser, key, "Text", "a b = c; \"q\""));
  // The zero would cut the value short if it passed through a C string, and 0xff and 0x80 would
  // show a sign error.
  std::vector<uint8_t> bytes{0, 1, 2, 0xff, 0x80};
  ASSERT_TRUE(SettingsWriteBinary(SettingsRoot::CurrentUser, key, "Bin", bytes));
  auto t = SettingsRead(SettingsRoot::CurrentUser, key, "Text");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, SettingValue::String);
  EXPECT_EQ(t->text, "a b = c; \"q\"");
  auto b = SettingsRead(SettingsRoot::CurrentUser, key, "Bin");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kind, SettingValue::Binary);
  EXPECT_EQ(b->bytes, bytes);
  EXPECT_FALSE(SettingsRead(SettingsRoot::CurrentUser, key, "Missing"));
  // The same key and name under the other root find nothing, so the roots do not share values.
  EXPECT_FALSE(SettingsRead(SettingsRoot::LocalMachine, key, "Text"));
}

TEST(SettingsStore, ValueNamesThatArePathsStayWhole) {
  const std::string key = "Software\\Q\\SearchPath";
  const std::vector<std::string> names{"/usr/lib/qw", "C:\\Models\\a b", "50%/x"};
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(SettingsWriteString(SettingsRoot::CurrentUser, key, names[i], std::to_string(i)));
  auto got = SettingsValueNames(SettingsRoot::CurrentUser, key);
  std::sort(got.begin(), got.end());
  auto want = names;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // The backslashes inside a value name must not be taken for key separators.
  EXPECT_TRUE(SettingsSubKeys(SettingsRoot::CurrentUser, key).empty());
  EXPECT_EQ(SettingsRead(SettingsRoot::CurrentUser, key, "C:\\Models\\a b")->text, "1");
}

TEST(SettingsStore, KeysSubKeysAndDeletion) {
  const std::string key = "Software\\K";
  EXPECT_FALSE(SettingsKeyExists(SettingsRoot::CurrentUser, key));
  // Creating Sub1 is enough to make its parent exist; Sub2 comes into being through a value
  // written to it.
  ASSERT_TRUE(SettingsCreateKey(SettingsRoot::CurrentUser, key + "\\Sub1"));
  ASSERT_TRUE(SettingsWriteString(SettingsRoot::CurrentUser, key + "\\Sub2", "v", "x"));
  EXPECT_TRUE(SettingsKeyExists(SettingsRoot::CurrentUser, key));
  auto subs = SettingsSubKeys(SettingsRoot::CurrentUser, key);
  std::sort(subs.begin(), subs.end());
  EXPECT_EQ(subs, (std::vector<std::string>{"Sub1", "Sub2"}));
  EXPECT_TRUE(SettingsValueNames(SettingsRoot::CurrentUser, key + "\\Sub1").empty());
  ASSERT_TRUE(SettingsDeleteValue(SettingsRoot::CurrentUser, key + "\\Sub2", "v"));
  // A key outlives its last value.
  EXPECT_TRUE(SettingsKeyExists(SettingsRoot::CurrentUser, key + "\\Sub2"));
  // Both subkeys still exist here, so the deletion has to take a whole tree.
  ASSERT_TRUE(SettingsDeleteKey(SettingsRoot::CurrentUser, key));
  EXPECT_FALSE(SettingsKeyExists(SettingsRoot::CurrentUser, key));
}

TEST(AtomicWrite, ReplacesOrKeepsTheOldFile) {
  qw::test::TempDir dir;
  std::string f = dir.File("input.dat");
  ASSERT_TRUE(AtomicWriteFile(f, "old"));
  ASSERT_TRUE(AtomicWriteFile(f, "new text"));
  EXPECT_EQ(qw::test::ReadFile(f), "new text");
  // a folder that cannot take the temporary file: the write fails cleanly
  std::string err;
  EXPECT_FALSE(AtomicWriteFile(dir.File("no/such/folder/x.dat"), "x", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(qw::test::ReadFile(f), "new text");
  // no temporary is left behind
  int count = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, ++count;
  EXPECT_EQ(count, 1);
}

TEST(AtomicWrite, FailedRenameLeavesOldFile) {
  qw::test::TempDir dir;
  std::string target = dir.File("target");
  std::filesystem::create_directory(target);  // a folder cannot be replaced by a file
  // The inner folder would reveal a target that was emptied or recreated.
  std::filesystem::create_directory(target + "/keep");
  EXPECT_FALSE(AtomicWriteFile(target, "x"));
  EXPECT_TRUE(std::filesystem::is_directory(target + "/keep"));
}

TEST(Process, ExitCodeArgumentsAndTimeLimit) {
  qw::test::TempDir dir;
  std::string out = dir.File("a b$c.txt");
  // After -c and the script, "sh" becomes $0, the quoted text $1 and the output path $2. Both
  // reach the script unchanged only if no other shell expands them on the way.
  auto r = RunProcess("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"; exit 3", "sh", "it's \"quoted\" $HOME", out}, dir.path,
                      10000);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(qw::test::ReadFile(out), "it's \"quoted\" $HOME");
  auto slow = RunProcess("/bin/sleep", {"5"}, "", 200);
  EXPECT_TRUE(slow.started);
  EXPECT_TRUE(slow.timedOut);
  auto missing = RunProcess(dir.File("no-such-program"), {}, "", 1000);
  EXPECT_FALSE(missing.started);
}

TEST(Files, CaseInsensitiveLookupKeepsExactSpelling) {
  qw::test::TempDir dir;
  qw::test::WriteFile(dir.File("GoPosition.dat"), "x");
  EXPECT_EQ(FindFileNoCase(dir.path, "goposition.dat"), "GoPosition.dat");
  EXPECT_EQ(FindFileNoCase(dir.path, "GoPosition.dat"), "GoPosition.dat");
  EXPECT_EQ(FindFileNoCase(dir.path, "missing.dat"), "");
}

// a process that is gone or only waits to be reaped
static bool ProcessEnded(pid_t pid) {
  // Signal 0 delivers nothing and only checks the pid; it still succeeds for a zombie, hence the
  // look at its state below.
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one is the sure mark. In "123 (sh) Z 1" it is at index 7 and the state letter at 9.
  const size_t close = line.rfind(')');
  // An empty line means the process vanished between the two checks.
  return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
}

TEST(Process, TimeLimitEndsTheWholeProcessGroup) {
  qw::test::TempDir dir;
  // The exec starts a new shell whose $$ is its own pid; in a plain subshell $$ would still give
  // the outer shell's.
  const std::string pidFile = dir.File("grandchild.pid");
  // the shell starts a grandchild that names itself, then lives a second
  auto r = RunProcess("/bin/sh",
                      {"-c", "(exec sh -c 'echo $$ > \"$1\"; sleep 1' sh \"$1\") & sleep 5", "sh", pidFile},
                      dir.path, 200);
  EXPECT_TRUE(r.timedOut);
  std::ifstream in(pidFile);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild) << "the grandchild never started";
  // the group was killed: the grandchild ends long before its own second is up
  bool ended = ProcessEnded(grandchild);
  // At most 200 waits of 2 ms, about 0.4 s; with the 200 ms limit that stays below the
  // grandchild's one second, so its natural end does not pass for a kill.
  for (int i = 0; i < 200 && !ended; ++i) {
    usleep(2000);
    ended = ProcessEnded(grandchild);
  }
  EXPECT_TRUE(ended);
}
