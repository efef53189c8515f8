/*
 * Exercises the process-wide globals and the small helper functions around them, with real side
 * effects: environment variables, a settings store on disk, child processes, the locale and the
 * floating-point environment. The tests run in one process and share those globals, so a test that
 * changes one generally puts it back: EnvGuard undoes environment changes in its destructor, and
 * the program path and locale are copied first and set again at the end. The pure functions are
 * checked with tables of input and expected output. Output strings are preloaded with a marker
 * text, so that an empty result proves the call really wrote to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <clocale>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

#include "foundation/app_globals.h"
#include "foundation/qw_exception.h"
#include "platform/settings_store.h"
#include "tests/common/scoped_global.h"
#include "tests/common/test_util.h"

using namespace qw;

namespace {

// sets environment variables for one test and puts the old values back
class EnvGuard {
 public:
  // Remembers the present value before overwriting it. A variable that was not set is stored as
  // nullopt, which lets the destructor remove it again instead of leaving it set to an empty text.
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the environment changes.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    // Undoing runs backwards so that a name set twice ends at its first value. If A goes from x to
    // 1 to 2, the saved values are x and 1; backwards the last write is x, forwards it would be 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  // Name and previous value, one entry for each Set call, in call order.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// The switch is a parameter that starts with a slash and then b in either case; whatever follows
// is ignored, so /Batch and /bx count. Blanks are not skipped, a dash is no substitute, and the
// search begins at the second parameter after the program name.
TEST(AppGlobals, BatchSwitch) {
  struct Case {
    std::vector<const char*> args;
    bool batch;
  };
  const std::vector<Case> cases = {
      {{"QWSprig"}, false},
      {{"QWSprig", "model"}, false},
      {{"QWSprig", "model", "/b"}, true},
      {{"QWSprig", "model", "/B"}, true},
      {{"QWSprig", "/b"}, false},  // the first parameter is never examined
      {{"QWSprig", "model", "/"}, false},
      {{"QWSprig", "model", "/Batch"}, true},
      {{"QWSprig", "model", "/bx"}, true},
      {{"QWSprig", "model", "-b"}, false},
      {{"QWSprig", "model", "b"}, false},
      {{"QWSprig", "model", "/x", "/b"}, true},
      {{"QWSprig", "model", ""}, false},
      {{"QWSprig", "model", " /b"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets make blanks and empty arguments visible in the failure text, for example
    // [QWSprig][model][ /b].
    for (auto* a : c.args) shown += std::string("[") + a + "]";
    EXPECT_EQ(ParseBatchSwitch(static_cast<int>(c.args.size()), c.args.data()), c.batch) << shown;
  }
}

// The folders are derived from the path as text, since nothing has to exist at /opt. ExeFolder
// keeps its trailing slash while ProgramFolder and DataFolder have none, which matters to code
// that appends a file name.
TEST(AppGlobals, ProgramFolderIsTheParentOfBin) {
  std::string saved = ProgramPath;
  SetProgramPath("/opt/qwsprig/bin/QWSprig");
  EXPECT_EQ(ProgramFolder, "/opt/qwsprig");
  EXPECT_EQ(DataFolder, "/opt/qwsprig");
  EXPECT_EQ(ExeFolder, "/opt/qwsprig/bin/");
  EXPECT_EQ(ProgramPath, "/opt/qwsprig/bin/QWSprig");
  // Going back through SetProgramPath, and not by assigning ProgramPath, keeps the folders in step
  // with the path.
  SetProgramPath(saved);
}

TEST(AppGlobals, StartUpFillsTheGlobalsAndWritesTheApplicationPath) {
  const char* args[] = {"QWSprig", "model", "/b"};
  test::ScopedGlobal batch(BatchMode);
  // The list starts with an entry so that finding it empty later proves that InitAppGlobals clears
  // it.
  test::ScopedGlobal recent(RecentFiles, {"old"});
  InitAppGlobals(3, args, true);
  EXPECT_TRUE(AppGlobalsInitialized());
  EXPECT_TRUE(BatchMode);
  EXPECT_TRUE(RecentFiles.empty());
  std::string bin = test::BinFolder();
  EXPECT_EQ(ExeFolder, bin + "/");
  EXPECT_EQ(ProgramFolder, std::filesystem::path(bin).parent_path().string());
  // Reads the value back through the settings interface, so both the key and the written text are
  // checked.
  auto v = platform::SettingsRead(platform::SettingsRoot::LocalMachine, "SOFTWARE\\Quillwave Software\\QW\\7.0",
                                  "ApplicationPath");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->text, ProgramFolder);
  // the store lies in the test's folder
  EXPECT_TRUE(std::filesystem::exists(std::string(std::getenv("QW_CONFIG_HOME")) + "/HKEY_LOCAL_MACHINE.ini"));
  // The array still holds /b, but a count of 1 covers the program name alone. BatchMode must
  // therefore fall back to false: start-up assigns the flag both ways and does not look past the
  // count.
  InitAppGlobals(1, args, true);
  EXPECT_FALSE(BatchMode);
}

TEST(AppGlobals, FloatingPointExceptionsAreMasked) {
  test::ScopedGlobal batch(BatchMode);
  // flags an earlier test raised would trap as soon as their traps are on
  std::feclearexcept(FE_ALL_EXCEPT);
  // Traps and upward rounding are switched on so that start-up has something to undo; without this
  // the checks below would pass on the default state.
  feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  std::fesetround(FE_UPWARD);
  // A count of zero with a null array has to be accepted as a command line without arguments.
  InitAppGlobals(0, nullptr, true);
  EXPECT_EQ(fegetexcept(), 0);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // volatile forces the divisions and the product to happen at run time; the compiler could
  // otherwise compute them in advance and no trap would be tested.
  volatile double zero = 0.0, one = 1.0, big = 1e308;
  double inf = one / zero;
  EXPECT_TRUE(std::isinf(inf) && inf > 0);
  EXPECT_TRUE(std::isnan(zero / zero));
  EXPECT_TRUE(std::isinf(big * 10));
  EXPECT_EQ(0.1 + 0.2, 0.30000000000000004);  // round to nearest
}

TEST(AppGlobals, RecentFiles) {
  RecentFiles.clear();
  for (int i = 1; i <= 10; ++i) AddRecentFile("m" + std::to_string(i));
  // m5 sits at position 5 (newest first)
  ASSERT_EQ(RecentFiles[5], "m5");
  // Adding a known name moves it to the front instead of duplicating it, so the size stays 10 and
  // m10 slides to position 1.
  AddRecentFile("m5");
  EXPECT_EQ(RecentFiles.size(), 10u);
  EXPECT_EQ(RecentFiles[0], "m5");
  EXPECT_EQ(RecentFiles[1], "m10");
  EXPECT_EQ(std::count(RecentFiles.begin(), RecentFiles.end(), "m5"), 1);
  // Five more names fill the list to its limit of 15 with nothing dropped yet; m1 is now the last
  // entry.
  for (int i = 11; i <= 15; ++i) AddRecentFile("m" + std::to_string(i));
  EXPECT_EQ(RecentFiles.size(), 15u);
  AddRecentFile("m16");  // the 16th distinct name drops the oldest
  ASSERT_EQ(RecentFiles.size(), 15u);
  EXPECT_EQ(RecentFiles.front(), "m16");
  EXPECT_EQ(RecentFiles.back(), "m2");
  EXPECT_EQ(std::count(RecentFiles.begin(), RecentFiles.end(), "m1"), 0);
  AddRecentFile("M16");  // file names keep their letter case
  EXPECT_EQ(RecentFiles[0], "M16");
  EXPECT_EQ(RecentFiles[1], "m16");
  RecentFiles.clear();
}

// Rounds towards minus infinity, so -2.5 gives -3 and even -1e-30 gives -1. Values outside the
// 32-bit range, infinities included, stop at the nearest limit, and NaN gives 0.
TEST(AppGlobals, FloorToInt) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const std::vector<std::pair<long double, int32_t>> cases = {
      {2.5L, 2},           {-2.5L, -3},         {-3.0L, -3},          {3.5L, 3},
      {0.0L, 0},           {-0.0L, 0},          {-1e-30L, -1},        {1e-30L, 0},
      {2.9999999L, 2},     {-0.5L, -1},         {2147483647.9L, 2147483647},
      {-2147483648.0L, INT32_MIN}, {1e30L, INT32_MAX}, {-1e30L, INT32_MIN},
      {inf, INT32_MAX},    {-inf, INT32_MIN},   {std::nanl(""), 0},
  };
  for (auto [x, expected] : cases) EXPECT_EQ(FloorToInt(x), expected) << static_cast<double>(x);
}

// Surrounding blanks and tabs are dropped and a blank text counts as 0, but what remains must be a
// number to its last character: "1.5 m" raises although it begins with one.
TEST(AppGlobals, TrimStrToFloat) {
  EXPECT_EQ(TrimStrToFloat("  1.5  "), 1.5);
  EXPECT_EQ(TrimStrToFloat(""), 0.0);
  EXPECT_EQ(TrimStrToFloat(" \t "), 0.0);
  EXPECT_EQ(TrimStrToFloat("-2.5E3"), -2500.0);
  EXPECT_EQ(TrimStrToFloat("7"), 7.0);
  EXPECT_THROW(TrimStrToFloat("1,5"), EQWError);
  EXPECT_THROW(TrimStrToFloat("abc"), EQWError);
  EXPECT_THROW(TrimStrToFloat("1.5 m"), EQWError);
}

TEST(AppGlobals, NumberTextsIgnoreTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The text is copied because a later setlocale call may overwrite the storage it points to.
  std::string saved = old ? old : "C";
  // German writes a decimal comma, so a conversion that followed the locale would accept "2,5" and
  // stop at the point in "2.5". When setlocale fails it changes nothing, so skipping here leaves
  // nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "no German locale";
  EXPECT_EQ(TrimStrToFloat(" 2.5 "), 2.5);
  EXPECT_THROW(TrimStrToFloat("2,5"), EQWError);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(AppGlobals, RunProgramAndWait) {
  test::TempDir dir;
  // the exit code comes back
  TProgramRun r = RunProgramAndWait("/bin/sh", {"-c", "exit 3"});
  EXPECT_TRUE(r.Started);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_TRUE(RunProgramAndWait("/bin/sh", {"-c", "exit 0"}).Succeeded());

  // arguments reach the program one by one, blanks and quotes intact, in the
  // program's own folder
  std::string script = dir.File("args.sh");
  // The script prints its argument count and two arguments, each followed by a bar. It writes to a
  // relative name, so out.txt lands beside the script only if the child runs in the script's
  // folder.
  test::WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" \"$2\" > out.txt\npwd >> out.txt\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // A shell in between would expand $HOME and split the text at the semicolon; receiving both
  // arguments unchanged shows there is none.
  r = RunProgramAndWait(script, {"a \"quoted\" b", "$HOME;rm x"});
  ASSERT_TRUE(r.Succeeded());
  EXPECT_EQ(test::ReadFile(dir.File("out.txt")),
            "2|a \"quoted\" b|$HOME;rm x|" + std::filesystem::canonical(dir.path).string() + "\n");

  // the time limit ends a program that does not end
  auto start = std::chrono::steady_clock::now();
  // exec replaces the shell by sleep, so the process that is started is the one that has to be
  // ended, with no grandchild left over.
  r = RunProgramAndWait("/bin/sh", {"-c", "exec sleep 20"}, 0, 300);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(r.Started);
  EXPECT_TRUE(r.TimedOut);
  EXPECT_FALSE(r.Succeeded());
  // Ten seconds lies well below the sleep of 20, yet leaves a busy machine ample time to react to
  // the limit.
  EXPECT_LT(s, 10.0);

  // a program that cannot start
  r = RunProgramAndWait(dir.File("no such program"), {});
  EXPECT_FALSE(r.Started);
  EXPECT_FALSE(RunProgramAndWait("", {}).Started);
}

TEST(AppGlobals, SpecialFolders) {
  test::TempDir home("qwhome");
  // Declared after the folder, so it is destroyed first: the environment points to the old home
  // again before the temporary one goes away.
  EnvGuard env;
  env.Set("HOME", home.path);
  env.Set("XDG_CONFIG_HOME", home.path + "/cfg");
  env.Set("XDG_DATA_HOME", home.path + "/data");
  // A relative path is not valid for this variable, so the cache folder is expected at its
  // default, .cache below HOME.
  env.Set("XDG_CACHE_HOME", "relative/is/ignored");
  std::filesystem::create_directories(home.path + "/cfg");
  // The German folder names can come only from this file, which proves it is read and its $HOME
  // expanded. It has no entry for pictures, so that case falls back to Pictures below HOME.
  test::WriteFile(home.path + "/cfg/user-dirs.dirs",
                  "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"/abs/music\"\n");
  struct Case {
    int32_t folder;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {CSIDL_PERSONAL, home.path + "/Dokumente"},
      {CSIDL_PERSONAL | 0x8000, home.path + "/Dokumente"},  // the create flag
      {CSIDL_DESKTOP, home.path + "/Schreibtisch"},
      {CSIDL_DESKTOPDIRECTORY, home.path + "/Schreibtisch"},
      {CSIDL_MYPICTURES, home.path + "/Pictures"},
      {CSIDL_APPDATA, home.path + "/cfg"},
      {CSIDL_LOCAL_APPDATA, home.path + "/data"},
      {CSIDL_PROGRAMS, home.path + "/data/applications"},
      {CSIDL_INTERNET_CACHE, home.path + "/.cache"},
      {CSIDL_PROFILE, home.path},
      {0x0024, ""},  // the system folder of other systems
      {0x00ff, ""},
  };
  for (const auto& c : cases) {
    std::string path = "stale";
    GetSpecialFolderPath(c.folder, path);
    EXPECT_EQ(path, c.expected) << c.folder;
    // The test made cfg but not Dokumente, Pictures or data/applications, so the call itself must
    // create them, with or without the create flag.
    if (!c.expected.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
    }
  }
}

TEST(AppGlobals, ShortFileNamesAreTheNamesThemselves) {
  std::string r = "stale";
  GetShortFileName("/home/user/My Models/input.dat", true, r);
  EXPECT_EQ(r, "/home/user/My Models/input.dat");
  GetShortFileName("", false, r);
  EXPECT_EQ(r, "");
}

TEST(AppGlobals, Clocks) {
  // The tick count is a 32-bit number that wraps round. The unsigned difference t1 - t0 stays
  // right across one wrap, so compare differences and not the counts.
  uint32_t t0 = TickCount();
  StartStopwatch();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  double ms = StopwatchMs();
  uint32_t t1 = TickCount();
  // Slightly less than the 60 ms slept, to allow for the coarseness of the clocks; the upper
  // bounds are wide for a loaded machine.
  EXPECT_GE(ms, 55.0);
  EXPECT_LT(ms, 5000.0);
  EXPECT_GE(t1 - t0, 50u);
  EXPECT_LT(t1 - t0, 5000u);
  double h, m, s, msec;
  DecodeCurrentTime(h, m, s, msec);
  EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60 && msec >= 0 && msec < 1000);
  EXPECT_EQ(h, std::floor(h));
  double tod = TimeOfDaySeconds();
  EXPECT_GE(tod, 0.0);
  EXPECT_LT(tod, 86400.0);
  double expected = (h * 60 + m) * 60 + s + msec / 1000;
  double diff = std::fabs(tod - expected);
  // If the first reading is 23:59:59.9 and the second 0.1 s after midnight, the difference is
  // 86399.8, which the second condition accepts.
  EXPECT_TRUE(diff < 2.0 || diff > 86398.0);  // unless midnight passed between the calls
  NoOperation();
}
