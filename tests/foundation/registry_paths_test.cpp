/*
 * Tests how registry-style paths are split, how text, integers, booleans and floats are written
 * and read through them, and that the separator routines leave the process alone. Values written
 * by the Reg routines are partly checked through the platform settings store beneath them, and raw
 * store entries are read back through the Reg routines. The store is shared by the tests, so they
 * work under different sub-keys. Environment, locale and message handler belong to the whole
 * process and are put back by the tests that change them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "foundation/messages.h"
#include "foundation/registry_paths.h"
#include "foundation/separators.h"
#include "foundation/text_utils.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"

using namespace qw;
using platform::SettingsRoot;

namespace {
// The leading backslash lets the constant stand alone as a path without a root, or follow directly
// after a root name.
const std::string kUserKey = "\\Software\\Quillwave Software\\QW\\QWBrio7.0";

// A folder that cannot be opened gives an empty list through ec instead of an exception.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> r;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) r.push_back(e.path().string());
  return r;
}
}  // namespace

TEST(RegistryPaths, Splitting) {
  struct Case {
    std::string path;
    bool hasComputer;
    std::string computer;
    bool hasRoot;
    SettingsRoot root;
    std::string key, name;
  };
  // The root assumed when the path names none: the current user for a plain path, the local
  // machine when a computer is given.
  const auto CU = SettingsRoot::CurrentUser, LM = SettingsRoot::LocalMachine;
  // The last backslash separates key and name, so a path that ends in one has an empty name. A
  // root name counts only when a backslash follows it. "\\pc\HKEY_USERS\S-1\Value" splits into
  // computer pc, root Users, key S-1 and name Value. Without a root or computer, a leading
  // backslash stays in the key.
  const std::vector<Case> cases = {
      {"HKEY_CURRENT_USER\\Software\\QW\\Value", false, "", true, CU, "Software\\QW", "Value"},
      {"hkey_current_user\\Software\\QW\\Value", false, "", true, CU, "Software\\QW", "Value"},
      {"Software\\QW\\Value", false, "", false, CU, "Software\\QW", "Value"},
      {"\\Software\\QW\\Value", false, "", false, CU, "\\Software\\QW", "Value"},
      {"\\\\pc\\Software\\QW\\Value", true, "pc", false, LM, "Software\\QW", "Value"},
      {"\\\\pc\\HKEY_USERS\\S-1\\Value", true, "pc", true, SettingsRoot::Users, "S-1", "Value"},
      {"\\\\pc", true, "pc", false, LM, "", ""},
      {"\\\\", false, "", false, CU, "\\", ""},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillwave Software\\QW\\7.0\\ApplicationPath", false, "", true, LM,
       "SOFTWARE\\Quillwave Software\\QW\\7.0", "ApplicationPath"},
      {"HKEY_CLASSES_ROOT\\.dat\\x", false, "", true, SettingsRoot::ClassesRoot, ".dat", "x"},
      {"Hkey_Performance_Data\\k\\v", false, "", true, SettingsRoot::PerformanceData, "k", "v"},
      {"HKEY_CURRENT_CONFIG\\k\\v", false, "", true, SettingsRoot::CurrentConfig, "k", "v"},
      {"HKEY_DYN_DATA\\k\\v", false, "", true, SettingsRoot::DynData, "k", "v"},
      {"HKEY_CURRENT_USER", false, "", false, CU, "", "HKEY_CURRENT_USER"},  // no "\": a value name
      {"HKEY_CURRENT_USER\\Value", false, "", true, CU, "", "Value"},
      {"HKEY_LOCAL\\k\\v", false, "", false, CU, "HKEY_LOCAL\\k", "v"},
      {"Value", false, "", false, CU, "", "Value"},
      {"Software\\QW\\*", false, "", false, CU, "Software\\QW", "*"},
      {"Software\\QW\\", false, "", false, CU, "Software\\QW", ""},
  };
  for (const auto& c : cases) {
    TRegPath p = SplitRegPath(c.path);
    EXPECT_EQ(p.HasComputer, c.hasComputer) << c.path;
    EXPECT_EQ(p.Computer, c.computer) << c.path;
    EXPECT_EQ(p.HasRoot, c.hasRoot) << c.path;
    EXPECT_EQ(p.Root, c.root) << c.path;
    EXPECT_EQ(p.Key, c.key) << c.path;
    EXPECT_EQ(p.Name, c.name) << c.path;
  }
}

TEST(RegistryPaths, RoundTrips) {
  // The trailing backslash matters: k alone addresses the unnamed value of the key Trips.
  const std::string k = kUserKey + "\\Trips\\";
  // Quotes, equals sign, semicolon and backslash have a meaning in ini text and must come back
  // unchanged.
  EXPECT_TRUE(RegWriteString(k + "Text", "a \"b\" = c; d\\e"));
  EXPECT_EQ(RegReadString(k + "Text", "default"), "a \"b\" = c; d\\e");
  EXPECT_TRUE(RegWriteString(k + "Empty", ""));
  // A stored empty text is a value, so the default must not be returned.
  EXPECT_EQ(RegReadString(k + "Empty", "default"), "");
  EXPECT_TRUE(RegWriteString(k + "Unicode", "Весь список"));
  EXPECT_EQ(RegReadString(k + "Unicode", ""), "Весь список");

  EXPECT_TRUE(RegWriteInteger(k + "Int", -42));
  EXPECT_EQ(RegReadInteger(k + "Int", 0), -42);
  EXPECT_EQ(RegReadString(k + "Int", ""), "-42");
  EXPECT_EQ(RegReadFloat(k + "Int", 0), -42.0);

  EXPECT_TRUE(RegWriteBool(k + "On", true));
  EXPECT_TRUE(RegWriteBool(k + "Off", false));
  // The default 7 is neither 0 nor 1, so it would reveal a value that was not found.
  EXPECT_EQ(RegReadInteger(k + "On", 7), 1);
  EXPECT_EQ(RegReadInteger(k + "Off", 7), 0);
  EXPECT_EQ(RegReadString(k + "On", ""), "1");

  for (double v : {1.5, -0.1, 1e-300, 6.02214076e23, 0.0, -0.0}) {
    EXPECT_TRUE(RegWriteFloat(k + "Float", v));
    double back = RegReadFloat(k + "Float", 99);
    EXPECT_EQ(back, v);
    // -0.0 == 0.0 is true, so the sign has to be compared separately.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }

  // a value path with the root name in any letter case is the same value
  EXPECT_TRUE(RegWriteString("hkey_current_user" + k + "Cased", "x"));
  EXPECT_EQ(RegReadString(k + "Cased", ""), "x");
  EXPECT_EQ(RegReadString("HKEY_CURRENT_USER" + k + "Cased", ""), "x");
  // Reads the store directly, with the key as it looks once the root and the leading backslash are
  // removed.
  auto v = platform::SettingsRead(SettingsRoot::CurrentUser, "Software\\Quillwave Software\\QW\\QWBrio7.0\\Trips",
                                  "Cased");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->text, "x");

  // the key's unnamed value stays apart from its named values and sub-keys
  EXPECT_TRUE(RegWriteString(k + "Sub\\x", "in sub-key"));
  EXPECT_TRUE(RegWriteString(k, "unnamed"));
  EXPECT_EQ(RegReadString(k, ""), "unnamed");
  EXPECT_EQ(RegReadString(k + "Sub\\x", ""), "in sub-key");
  // Without the trailing backslash the same text names a value Trips in the parent key, which must
  // not touch the key Trips or its unnamed value.
  EXPECT_TRUE(RegWriteString(kUserKey + "\\Trips", "value named Trips"));
  EXPECT_EQ(RegReadString(k, ""), "unnamed");
  EXPECT_EQ(RegReadString(k + "Text", ""), "a \"b\" = c; d\\e");

  // the names of a key's values
  auto names = RegReadSection(k + "*");
  // Sorted because the test does not rely on the order of the names. The value in the sub-key Sub
  // is not among them.
  std::sort(names.begin(), names.end());
  // the unnamed value is listed with an empty name
  EXPECT_EQ(names, (std::vector<std::string>{"", "Cased", "Empty", "Float", "Int", "Off", "On", "Text", "Unicode"}));
  EXPECT_TRUE(RegReadSection(kUserKey + "\\NoSuchKey\\*").empty());
}

TEST(RegistryPaths, FloatIsStoredAsEightLittleEndianBytes) {
  const std::string path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\QWTest\\F";
  ASSERT_TRUE(RegWriteFloat(path, 1.5));  // 0x3FF8000000000000
  auto v = platform::SettingsRead(SettingsRoot::LocalMachine, "SOFTWARE\\QWTest", "F");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->kind, platform::SettingValue::Binary);
  // The lowest byte comes first, so the 3F that holds the sign and the top of the exponent is
  // last.
  EXPECT_EQ(v->bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
}

TEST(RegistryPaths, FloatReadsTextIntegerTextAndBinary) {
  const std::string key = "Software\\QWTest\\Floats";
  // The blanks around the number must not prevent it from being read.
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "Dec", " 2.5 ");
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "Int", "12");
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "Comma", "2,5");
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "Word", "abc");
  // Four bytes are too few for a double, so the default is expected.
  platform::SettingsWriteBinary(SettingsRoot::CurrentUser, key, "Short", {1, 2, 3, 4});
  // Read from the last byte back this is 0x4004000000000000: exponent 1 and fraction 1.25, hence
  // 1.25 * 2 = 2.5.
  platform::SettingsWriteBinary(SettingsRoot::CurrentUser, key, "Bits", {0, 0, 0, 0, 0, 0, 0x04, 0x40});  // 2.5
  const std::string p = key + "\\";
  EXPECT_EQ(RegReadFloat(p + "Dec", -1), 2.5);
  EXPECT_EQ(RegReadFloat(p + "Int", -1), 12.0);
  // number texts use "." whatever the locale: a comma is no separator
  EXPECT_EQ(RegReadFloat(p + "Comma", -1), -1.0);
  EXPECT_EQ(RegReadFloat(p + "Word", -1), -1.0);
  EXPECT_EQ(RegReadFloat(p + "Short", -1), -1.0);
  EXPECT_EQ(RegReadFloat(p + "Bits", -1), 2.5);
  EXPECT_EQ(RegReadFloat(p + "Missing", -1), -1.0);
  // A fractional text gives the default; it is not cut down to 2.
  EXPECT_EQ(RegReadInteger(p + "Dec", -1), -1);
  EXPECT_EQ(RegReadInteger(p + "Word", -1), -1);
  EXPECT_EQ(RegReadInteger(p + "Int", -1), 12);
  EXPECT_EQ(RegReadInteger(p + "Missing", -1), -1);
}

TEST(RegistryPaths, BinaryDataReadsAsTextLines) {
  const std::string key = "Software\\QWTest\\Bin";
  // UTF-16: "ab", NUL, "Ж", NUL (a multi-string), plus an odd byte
  platform::SettingsWriteBinary(SettingsRoot::CurrentUser, key, "Multi",
                                {'a', 0, 'b', 0, 0, 0, 0x16, 0x04, 0, 0, 'x'});
  // The bytes are taken in pairs, low byte first: 0x16, 0x04 is U+0416. Each NUL becomes a line
  // break, and the single byte left at the end is dropped.
  EXPECT_EQ(RegReadString(key + "\\Multi", "d"), "ab\r\nЖ\r\n");
  platform::SettingsWriteBinary(SettingsRoot::CurrentUser, key, "Num", {'4', 0, '2', 0});
  // Binary data is first turned into the text "42" and then into the number.
  EXPECT_EQ(RegReadInteger(key + "\\Num", 0), 42);
}

TEST(RegistryPaths, ReadsCreateKeysAsTheyShould) {
  // Three separate keys, so that each read alone decides whether its key comes into being.
  const std::string a = "Software\\QWTest\\ByReadString";
  const std::string b = "Software\\QWTest\\ByReadInteger";
  const std::string c = "Software\\QWTest\\ByReadFloat";
  EXPECT_EQ(RegReadString(a + "\\v", "d"), "d");
  EXPECT_EQ(RegReadInteger(b + "\\v", 5), 5);
  EXPECT_EQ(RegReadFloat(c + "\\v", 0.5), 0.5);
  EXPECT_FALSE(platform::SettingsKeyExists(SettingsRoot::CurrentUser, a));
  EXPECT_FALSE(platform::SettingsKeyExists(SettingsRoot::CurrentUser, b));
  // Only the float read creates the missing key; the other two leave the store as it was.
  EXPECT_TRUE(platform::SettingsKeyExists(SettingsRoot::CurrentUser, c));
}

TEST(RegistryPaths, AnotherComputerCannotBeReached) {
  // a computer part without a root name means that computer's local machine
  const std::string remote = "\\\\pc\\SOFTWARE\\QWTest\\Remote\\v";
  // The same key and name on this machine hold "local", so a routine that ignored the computer
  // part would return it and be noticed.
  ASSERT_TRUE(platform::SettingsWriteString(SettingsRoot::LocalMachine, "SOFTWARE\\QWTest\\Remote", "v", "local"));
  EXPECT_EQ(RegReadString(remote, "default"), "default");
  EXPECT_TRUE(RegReadSection("\\\\pc\\SOFTWARE\\QWTest\\Remote\\*").empty());
  EXPECT_FALSE(RegWriteString(remote, "changed"));
  // The refused write must not have landed in the local value either.
  EXPECT_EQ(platform::SettingsRead(SettingsRoot::LocalMachine, "SOFTWARE\\QWTest\\Remote", "v")->text, "local");
  // the other routines ignore the computer part and use this machine
  EXPECT_TRUE(RegWriteInteger("\\\\pc\\SOFTWARE\\QWTest\\Remote\\n", 3));
  EXPECT_EQ(RegReadInteger("\\\\pc\\SOFTWARE\\QWTest\\Remote\\n", 0), 3);
  // Naming the root without the computer finds the same 3, so the write went to the local machine
  // root of this computer.
  EXPECT_EQ(RegReadInteger("HKEY_LOCAL_MACHINE\\SOFTWARE\\QWTest\\Remote\\n", 0), 3);
  // an empty computer name is this machine
  EXPECT_EQ(RegReadString("\\\\\\SOFTWARE\\QWTest\\Remote\\v", "default"), "local");
}

TEST(RegistryPaths, NothingIsWrittenOutsideTheConfigFolder) {
  test::TempDir home("qwhome"), xdg("qwxdg");
  // Copied into strings because setenv may invalidate the pointers that getenv returned.
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  // Both usual places for configuration now point to empty folders, where any stray file would be
  // found.
  setenv("HOME", home.path.c_str(), 1);
  setenv("XDG_CONFIG_HOME", xdg.path.c_str(), 1);
  const std::string p = "Software\\QWTest\\Outside\\";
  RegWriteString(p + "s", "x");
  RegWriteBool(p + "b", true);
  RegWriteFloat(p + "f", 1.0);
  RegWriteInteger("HKEY_LOCAL_MACHINE\\" + p + "i", 1);
  // Reading a missing float creates its key, and that alone should produce the file for HKEY_USERS
  // checked below.
  RegReadFloat("HKEY_USERS\\" + p + "new\\f", 0);
  RegWriteString("\\\\pc\\" + p + "s", "x");
  EXPECT_TRUE(EnsureDecimalSeparator());
  RestoreSeparators();
  EXPECT_TRUE(FilesUnder(home.path).empty());
  EXPECT_TRUE(FilesUnder(xdg.path).empty());
  // QW_CONFIG_HOME has to be set before this test runs, as a string cannot be built from a null
  // pointer.
  std::string cfg = std::getenv("QW_CONFIG_HOME");
  EXPECT_TRUE(std::filesystem::exists(cfg + "/HKEY_CURRENT_USER.ini"));
  EXPECT_TRUE(std::filesystem::exists(cfg + "/HKEY_LOCAL_MACHINE.ini"));
  EXPECT_TRUE(std::filesystem::exists(cfg + "/HKEY_USERS.ini"));
  setenv("HOME", oldHome.c_str(), 1);
  setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
}

TEST(Separators, NothingIsAskedStoredOrRestored) {
  std::vector<std::string> log;
  // Records each message instead of showing it; the log must still be empty at the end.
  foundation::Services().MessageBox = [&](const TMessageRequest& rq, bool&) {
    log.push_back(rq.Msg);
    return int32_t(mrAbort);
  };
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The text is copied because a later setlocale call may overwrite it.
  std::string saved = old ? old : "C";
  // The German locale may not be installed. The test then runs in the current locale and skips the
  // number checks.
  bool german = std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
  std::string before = std::setlocale(LC_ALL, nullptr);
  EXPECT_TRUE(CheckSeparators());
  EXPECT_TRUE(SetSeparators());
  EXPECT_TRUE(EnsureDecimalSeparator());
  RestoreSeparators();
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);  // the locale is never changed
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(platform::SettingsRead(SettingsRoot::CurrentUser, kUserKey, "SetDefaultSettings"));
  if (german) {
    // number texts use "." in a comma locale too
    EXPECT_EQ(FloatToStrShort(2.5), "2.5");
    RegWriteString(kUserKey + "\\Sep\\t", "2.5");
    // A reader that followed this locale would expect a comma and could stop at the point with 2.
    EXPECT_EQ(RegReadFloat(kUserKey + "\\Sep\\t", 0), 2.5);
  }
  std::setlocale(LC_ALL, saved.c_str());
  // The handler refers to the local log, so it must be removed before the test returns.
  foundation::Services().MessageBox = nullptr;
}
