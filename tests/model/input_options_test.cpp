/*
 * Checks how TInputOptions is loaded from and saved to the settings store, along with the global
 * path lists that travel with it. The fixture wipes the store, points DataFolder at a temporary
 * folder and puts the changed globals back afterwards. Fields turns an options object into a
 * name-to-text map, so that whole objects can be compared in one step, while Stored and Store
 * reach past the class to look at or plant raw texts. A restart is played by saving one object,
 * clearing the globals where they matter and loading again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "foundation/app_globals.h"
#include "foundation/text_utils.h"
#include "model/input_options.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"

using namespace qw;
using platform::SettingsRoot;

namespace {

// Held as a std::string so that subkey names can be appended with +, as in kKey + "\\SearchPath".
const std::string kKey = kInputOptionsKey;

// every field as text, by name
std::map<std::string, std::string> Fields(const TInputOptions& o) {
  auto b = [](bool v) { return std::string(v ? "T" : "F"); };
  // The keys are member names, not the names used in the store: UNDOLength is stored as UndoLength
  // and CadLookPath as cadlook. GLStandardMode is missing because it is a global and not a member
  // of the options.
  return {
      {"DCCPath", o.DCCPath},
      {"DCUPath", o.DCUPath},
      {"VisualCLPath", o.VisualCLPath},
      {"VisualCLibPath", o.VisualCLibPath},
      {"VisualCHPath", o.VisualCHPath},
      {"VisualMFCLibPath", o.VisualMFCLibPath},
      {"VisualMFCHPath", o.VisualMFCHPath},
      {"BCCPath", o.BCCPath},
      {"LastInpObjectPathes", o.LastInpObjectPathes},
      {"ZeroMassIsError", b(o.ZeroMassIsError)},
      {"ZeroInertiaMomentIsError", b(o.ZeroInertiaMomentIsError)},
      {"MultiLineConstructor", b(o.MultiLineConstructor)},
      {"OpenLastObject", b(o.OpenLastObject)},
      {"DefaultLanguage", IntToStr(o.DefaultLanguage)},
      {"OpenPASinDelphi", b(o.OpenPASinDelphi)},
      {"OpenPASinDelphiVersion", o.OpenPASinDelphiVersion},
      {"OpenCinC", b(o.OpenCinC)},
      {"OpenCinCKind", IntToStr(o.OpenCinCKind)},
      {"OpenCinCVersion", o.OpenCinCVersion},
      {"UNDOLength", IntToStr(o.UNDOLength)},
      {"UNDOAfterSave", b(o.UNDOAfterSave)},
      {"DefaultSymbolicEquations", b(o.DefaultSymbolicEquations)},
      {"AutoCreateGround", b(o.AutoCreateGround)},
      {"SaveHistory", b(o.SaveHistory)},
      {"CadLookPath", o.CadLookPath},
      {"brPermitToAttachModelFiles", b(o.brPermitToAttachModelFiles)},
      {"brPermitToAttachCompInfo", b(o.brPermitToAttachCompInfo)},
      {"brPermitToAttachUserInfo", b(o.brPermitToAttachUserInfo)},
  };
}

// Gives nullopt for a value that does not exist, so a missing value and an empty one stay apart.
// Comparing the result with a plain string succeeds only when the value is present and equal.
std::optional<std::string> Stored(const std::string& key, const std::string& name) {
  auto v = platform::SettingsRead(SettingsRoot::CurrentUser, key, name);
  if (!v) return std::nullopt;
  return v->text;
}

// Writes straight into the store, so a test can plant texts that SaveToRegistry would not produce,
// such as "True" or " 42 ".
void Store(const std::string& name, const std::string& value) {
  platform::SettingsWriteString(SettingsRoot::CurrentUser, kKey, name, value);
}

// Collects the paths of files and folders alike, not their contents. The error code makes a folder
// that cannot be opened give an empty set instead of an exception.
std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> r;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) r.insert(e.path().string());
  return r;
}

// Gives each test an empty store, its own data folder and empty lists. The options read and write
// process-wide globals, so what one test leaves there would change the result of the next.
class InputOptionsTest : public ::testing::Test {
 protected:
  test::TempDir data{"qwdata"};
  std::string savedData;
  // A copy of the whole table of list pointers, because tests redirect one entry and set others to
  // null.
  TInputOptionLists savedLists;
  // Takes the place of the program's component library list. InputOptionLists holds its address
  // while a test runs, so TearDown must put the old table back before the fixture is destroyed.
  std::vector<std::string> components;

  void SetUp() override {
    // Both roots are cleared, so that no value from an earlier test or run can be taken for a
    // default.
    platform::SettingsDeleteKey(SettingsRoot::CurrentUser, "Software");
    platform::SettingsDeleteKey(SettingsRoot::LocalMachine, "Software");
    savedData = DataFolder;
    DataFolder = data.path;
    // The copy must come before the next line, or the pointer to components would be saved as the
    // original.
    savedLists = InputOptionLists;
    InputOptionLists.ComponentLibraries = &components;
    LibraryPathList.clear();
    SearchPathList.clear();
    InputModelPaths.clear();
    BuiltInLibraryCount = 0;
    // Loading can set this global from the store and TearDown does not reset it, so each test
    // starts it at false.
    GLStandardMode = false;
  }
  void TearDown() override {
    DataFolder = savedData;
    InputOptionLists = savedLists;
    LibraryPathList.clear();
    SearchPathList.clear();
    InputModelPaths.clear();
  }
  // Creates a small file at a path relative to the data folder, making the parent folders first
  // because the data folder starts empty. The tests use it to make a component library exist on
  // disk; the content is a dummy text.
  void Touch(const std::string& rel) {
    std::filesystem::create_directories(std::filesystem::path(data.File(rel)).parent_path());
    test::WriteFile(data.File(rel), "library");
  }
};

}  // namespace

TEST_F(InputOptionsTest, DefaultsFromAnEmptyStore) {
  TInputOptions o;
  o.LoadFromRegistry();
  // LastInpObjectPathes has no fixed default: with nothing stored it becomes DataFolder, which
  // SetUp has pointed at the temporary folder.
  const std::map<std::string, std::string> expected = {
      {"DCCPath", "/usr/bin/fpc"},
      {"DCUPath", ""},
      {"VisualCLPath", "/usr/bin/g++"},
      {"VisualCLibPath", ""},
      {"VisualCHPath", ""},
      {"VisualMFCLibPath", ""},
      {"VisualMFCHPath", ""},
      {"BCCPath", "/usr/bin/g++"},
      {"LastInpObjectPathes", data.path},
      {"ZeroMassIsError", "F"},
      {"ZeroInertiaMomentIsError", "F"},
      {"MultiLineConstructor", "T"},
      {"OpenLastObject", "F"},
      {"DefaultLanguage", "0"},
      {"OpenPASinDelphi", "F"},  // no development environment here
      {"OpenPASinDelphiVersion", ""},
      {"OpenCinC", "F"},
      {"OpenCinCKind", "0"},
      {"OpenCinCVersion", ""},
      {"UNDOLength", "100"},
      {"UNDOAfterSave", "F"},
      {"DefaultSymbolicEquations", "F"},
      {"AutoCreateGround", "T"},
      {"SaveHistory", "T"},
      {"CadLookPath", ""},
      {"brPermitToAttachModelFiles", "F"},
      {"brPermitToAttachCompInfo", "T"},
      {"brPermitToAttachUserInfo", "T"},
  };
  auto got = Fields(o);
  // The sizes must agree first: got[name] would insert an empty text for a name that is missing,
  // and a field expected to be empty would then pass unnoticed.
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [name, value] : expected) EXPECT_EQ(got[name], value) << name;
  // loading an empty store creates no lists and leaves them alone
  EXPECT_TRUE(LibraryPathList.empty());
  EXPECT_TRUE(SearchPathList.empty());
  EXPECT_EQ(BuiltInLibraryCount, 0);
  // the defaults of a fresh object equal those after loading an empty store
  EXPECT_EQ(Fields(TInputOptions()), got);
}

namespace {
// Pairs a field with a setter that moves it off its default, so one table can drive the tests for
// saving, stored forms and copying.
struct Change {
  // Must be spelled as in Fields, because the tests look it up with at(), which throws on an
  // unknown name.
  const char* field;
  // A std::function and not a plain function pointer, because the setter for LastInpObjectPathes
  // captures the folder.
  std::function<void(TInputOptions&)> set;
};
// a value other than the default for every field, all different from each other
std::vector<Change> Changes(const std::string& folder) {
  // The folder passed in has to exist when the options are loaded again, since loading replaces a
  // missing one by DataFolder. The path texts include a space, plus signs and backslashes, so the
  // escaping of the store is tried as well.
  return {
      {"DCCPath", [](TInputOptions& o) { o.DCCPath = "/opt/fpc 3.2/bin/fpc"; }},
      {"DCUPath", [](TInputOptions& o) { o.DCUPath = "/opt/fpc/units"; }},
      {"VisualCLPath", [](TInputOptions& o) { o.VisualCLPath = "/usr/bin/g++-13"; }},
      {"VisualCLibPath", [](TInputOptions& o) { o.VisualCLibPath = "/usr/lib/gcc"; }},
      {"VisualCHPath", [](TInputOptions& o) { o.VisualCHPath = "/usr/include/c++"; }},
      {"VisualMFCLibPath", [](TInputOptions& o) { o.VisualMFCLibPath = "C:\\MFC\\lib"; }},
      {"VisualMFCHPath", [](TInputOptions& o) { o.VisualMFCHPath = "C:\\MFC\\include"; }},
      {"BCCPath", [](TInputOptions& o) { o.BCCPath = "/usr/local/bin/clang++"; }},
      {"LastInpObjectPathes", [folder](TInputOptions& o) { o.LastInpObjectPathes = folder; }},
      {"ZeroMassIsError", [](TInputOptions& o) { o.ZeroMassIsError = true; }},
      {"ZeroInertiaMomentIsError", [](TInputOptions& o) { o.ZeroInertiaMomentIsError = true; }},
      {"MultiLineConstructor", [](TInputOptions& o) { o.MultiLineConstructor = false; }},
      {"OpenLastObject", [](TInputOptions& o) { o.OpenLastObject = true; }},
      {"DefaultLanguage", [](TInputOptions& o) { o.DefaultLanguage = 1; }},
      {"OpenPASinDelphi", [](TInputOptions& o) { o.OpenPASinDelphi = true; }},
      {"OpenPASinDelphiVersion", [](TInputOptions& o) { o.OpenPASinDelphiVersion = "7.0"; }},
      {"OpenCinC", [](TInputOptions& o) { o.OpenCinC = true; }},
      {"OpenCinCKind", [](TInputOptions& o) { o.OpenCinCKind = ccMicrosoftC; }},
      {"OpenCinCVersion", [](TInputOptions& o) { o.OpenCinCVersion = "6.0"; }},
      {"UNDOLength", [](TInputOptions& o) { o.UNDOLength = 250; }},
      {"UNDOAfterSave", [](TInputOptions& o) { o.UNDOAfterSave = true; }},
      {"DefaultSymbolicEquations", [](TInputOptions& o) { o.DefaultSymbolicEquations = true; }},
      {"AutoCreateGround", [](TInputOptions& o) { o.AutoCreateGround = false; }},
      {"SaveHistory", [](TInputOptions& o) { o.SaveHistory = false; }},
      {"CadLookPath", [](TInputOptions& o) { o.CadLookPath = "/usr/bin/freecad"; }},
      {"brPermitToAttachModelFiles", [](TInputOptions& o) { o.brPermitToAttachModelFiles = true; }},
      {"brPermitToAttachCompInfo", [](TInputOptions& o) { o.brPermitToAttachCompInfo = false; }},
      {"brPermitToAttachUserInfo", [](TInputOptions& o) { o.brPermitToAttachUserInfo = false; }},
  };
}
}  // namespace

TEST_F(InputOptionsTest, EveryOptionSurvivesARestart) {
  std::string folder = data.File("models");
  // Created before loading, otherwise LastInpObjectPathes would come back as the data folder and
  // the comparison would fail.
  std::filesystem::create_directories(folder);
  const auto defaults = Fields(TInputOptions());
  auto changes = Changes(folder);
  // A field added to Fields without an entry in Changes stops the test here, so no option can drop
  // out of the check unnoticed.
  ASSERT_EQ(changes.size(), defaults.size());

  // each option alone: saved, a fresh object loads it, nothing else moves
  for (const auto& c : changes) {
    // Without this the values saved for the previous option would still be there and could hide
    // one that is not written.
    platform::SettingsDeleteKey(SettingsRoot::CurrentUser, "Software");
    TInputOptions o;
    c.set(o);
    // Makes sure the setter really changed the field; a value equal to the default would survive
    // even if it were never stored.
    ASSERT_NE(Fields(o).at(c.field), defaults.at(c.field)) << c.field;
    o.SaveToRegistry();
    TInputOptions restarted;
    restarted.LoadFromRegistry();
    EXPECT_EQ(Fields(restarted), Fields(o)) << c.field;
  }

  // all together, then back to the defaults over the stored values
  platform::SettingsDeleteKey(SettingsRoot::CurrentUser, "Software");
  TInputOptions all;
  for (const auto& c : changes) c.set(all);
  // This flag is stored with the options but lives outside them. It is true while saving and false
  // before loading, so the true found at the end can only have come from the store.
  GLStandardMode = true;
  all.SaveToRegistry();
  GLStandardMode = false;
  TInputOptions restarted;
  restarted.LoadFromRegistry();
  EXPECT_EQ(Fields(restarted), Fields(all));
  EXPECT_TRUE(GLStandardMode);

  // Saving defaults over the changed values shows that a default is written too and does not leave
  // the old value behind. CadLookPath needs a text of its own here: if it stayed empty,
  // /usr/bin/freecad would remain in the store and the last comparison would fail.
  TInputOptions back;
  back.CadLookPath = "/usr/bin/other";  // an empty viewer path writes nothing
  back.SaveToRegistry();
  TInputOptions again;
  again.LoadFromRegistry();
  EXPECT_EQ(Fields(again), Fields(back));
}

// Fixes the exact names and texts in the store. Booleans come in two forms that must not be mixed
// up: ZeroMassIsError, for example, is the word "true", while SaveHistory is the digit "0".
TEST_F(InputOptionsTest, StoredForms) {
  std::string folder = data.File("models");
  std::filesystem::create_directories(folder);
  TInputOptions o;
  for (const auto& c : Changes(folder)) c.set(o);
  o.SaveToRegistry();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"DCCPath", "/opt/fpc 3.2/bin/fpc"},
      {"DCUPath", "/opt/fpc/units"},
      {"VisualCLPath", "/usr/bin/g++-13"},
      {"VisualCLibPath", "/usr/lib/gcc"},
      {"VisualCHPath", "/usr/include/c++"},
      {"VisualMFCLibPath", "C:\\MFC\\lib"},
      {"cadlook", "/usr/bin/freecad"},
      {"VisualMFCHPath", "C:\\MFC\\include"},
      {"BCCPath", "/usr/local/bin/clang++"},
      {"DefaultLanguage", "1"},
      {"LastInpObjectPathes", folder},
      {"ZeroMassIsError", "true"},
      {"AutoCreateGround", "false"},
      {"ZeroInertiaMomentIsError", "true"},
      {"GLStandardMode", "0"},
      {"MultiLineConstructor", "false"},
      {"OpenLastObject", "true"},
      {"OpenPASinDelphi", "1"},
      {"OpenPASinDelphiVersion", "7.0"},
      {"OpenCinC", "1"},
      {"OpenCinCKind", "1"},
      {"OpenCinCVersion", "6.0"},
      {"UndoLength", "250"},
      {"UnDoAfterSave", "1"},
      {"DefaultSymbolic", "1"},
      {"SaveHistory", "0"},
      {"brPermitToAttachModelFiles", "1"},
      {"brPermitToAttachCompInfo", "0"},
      {"brPermitToAttachUserInfo", "0"},
  };
  for (const auto& [name, text] : expected) EXPECT_EQ(Stored(kKey, name), text) << name;
  // and nothing else among the values of the key
  auto names = platform::SettingsValueNames(SettingsRoot::CurrentUser, kKey);
  // The 28 fields plus GLStandardMode give 29 values. As each expected name was found above, an
  // equal count leaves no room for an extra one.
  EXPECT_EQ(names.size(), expected.size());
}

TEST_F(InputOptionsTest, ReadingStoredTexts) {
  // The stored name and the field name are kept apart because they differ for some options, such
  // as UnDoAfterSave and UNDOAfterSave.
  struct Case {
    std::string name, text;
    std::string field, expected;
  };
  // Word booleans are true for exactly "true", so "TRUE" turns AutoCreateGround off although its
  // default is on. Digit booleans are true for a nonzero integer and keep their value when the
  // text is no integer, so an empty SaveHistory stays on. UndoLength drops its sign: -30 gives 30,
  // and -2147483648, whose positive value does not fit into 32 bits, gives 2147483647.
  const std::vector<Case> cases = {
      {"OpenLastObject", "true", "OpenLastObject", "T"},
      {"OpenLastObject", "True", "OpenLastObject", "F"},  // case counts
      {"OpenLastObject", "1", "OpenLastObject", "F"},
      {"ZeroMassIsError", "true", "ZeroMassIsError", "T"},
      {"ZeroInertiaMomentIsError", "true", "ZeroInertiaMomentIsError", "T"},
      {"AutoCreateGround", "false", "AutoCreateGround", "F"},
      {"AutoCreateGround", "TRUE", "AutoCreateGround", "F"},
      {"MultiLineConstructor", "false", "MultiLineConstructor", "F"},
      {"UndoLength", "-30", "UNDOLength", "30"},
      {"UndoLength", " 42 ", "UNDOLength", "42"},
      {"UndoLength", "abc", "UNDOLength", "100"},
      {"UndoLength", "-2147483648", "UNDOLength", "2147483647"},
      {"UnDoAfterSave", "2", "UNDOAfterSave", "T"},
      {"UnDoAfterSave", "x", "UNDOAfterSave", "F"},
      {"SaveHistory", "0", "SaveHistory", "F"},
      {"SaveHistory", "", "SaveHistory", "T"},
      {"DefaultSymbolic", "-1", "DefaultSymbolicEquations", "T"},
      {"DefaultLanguage", "1", "DefaultLanguage", "1"},
      {"DefaultLanguage", "7", "DefaultLanguage", "0"},  // no such language
      {"OpenCinCKind", "1", "OpenCinCKind", "1"},
      {"OpenCinCKind", "-1", "OpenCinCKind", "0"},
      {"OpenPASinDelphi", "1", "OpenPASinDelphi", "T"},
      {"LastInpObjectPathes", "/no/such/folder", "LastInpObjectPathes", data.path},
      {"LastInpObjectPathes", "", "LastInpObjectPathes", data.path},
      {"brPermitToAttachCompInfo", "0", "brPermitToAttachCompInfo", "F"},
      {"DCCPath", "", "DCCPath", ""},  // a cleared path stays cleared
  };
  for (const auto& c : cases) {
    // Each case must see its own value alone, as several of them use the same name.
    platform::SettingsDeleteKey(SettingsRoot::CurrentUser, "Software");
    Store(c.name, c.text);
    TInputOptions o;
    o.LoadFromRegistry();
    EXPECT_EQ(Fields(o).at(c.field), c.expected) << c.name << "=" << c.text;
  }

  // a text that is no integer keeps the current value
  platform::SettingsDeleteKey(SettingsRoot::CurrentUser, "Software");
  Store("UndoLength", "abc");
  TInputOptions o;
  // 77 differs from the default of 100, so this tells keeping the current value from falling back
  // to the default, which the "abc" case in the table cannot do.
  o.UNDOLength = 77;
  o.LoadFromRegistry();
  EXPECT_EQ(o.UNDOLength, 77);

  // an existing folder is kept
  Store("LastInpObjectPathes", test::BinFolder());
  // The bin folder exists on disk, so its path is taken as stored, unlike /no/such/folder in the
  // table above.
  o.LoadFromRegistry();
  EXPECT_EQ(o.LastInpObjectPathes, test::BinFolder());
}

TEST_F(InputOptionsTest, EmptyViewerPathLeavesTheStoredOne) {
  Store("cadlook", "/usr/bin/viewer");
  TInputOptions o;
  // CadLookPath is empty in a fresh object, and saving must not replace the stored viewer with
  // that empty text.
  o.SaveToRegistry();
  EXPECT_EQ(Stored(kKey, "cadlook"), "/usr/bin/viewer");
  TInputOptions loaded;
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.CadLookPath, "/usr/bin/viewer");
}

TEST_F(InputOptionsTest, AssignCopiesEveryField) {
  TInputOptions a;
  // The folder need not exist here, because Assign copies the text and nothing is loaded.
  for (const auto& c : Changes("/somewhere")) c.set(a);
  TInputOptions b;
  b.Assign(a);
  EXPECT_EQ(Fields(b), Fields(a));
  // Assigning an object to itself must leave its fields as they were.
  b.Assign(b);
  EXPECT_EQ(Fields(b), Fields(a));
}

TEST_F(InputOptionsTest, ComponentLibraryCorrection) {
  const std::string mates = data.path + "/components/mates.qwc";
  const std::string brio = data.path + "/components/QWBrio.QWC";  // found whatever its letter case
  // The retired libraries are named in the list but never created on disk.
  const std::string retired1 = data.path + "/components/" + kRetiredComponentLibraries[0];
  const std::string retired2 = data.path + "/components/" + kRetiredComponentLibraries[1];
  Touch("components/mates.qwc");
  Touch("components/QWBrio.QWC");

  // Mixes user libraries, product libraries in the wrong place, retired ones, one of them twice,
  // and a second spelling of mates that differs in letter case.
  components = {"/user/a.qwc", mates, retired1, "/user/b.qwc", brio, retired2, retired1,
                data.path + "/components/MATES.qwc"};
  // A count that fits nothing in the list, to show that it is worked out again and not adjusted.
  BuiltInLibraryCount = 5;
  TInputOptions o;
  o.LoadFromRegistry();
  // Eight entries become four: three retired ones go, MATES.qwc counts as a repeat of mates.qwc,
  // the two product libraries move to the front with brio first, and the user entries keep their
  // order.
  EXPECT_EQ(components, (std::vector<std::string>{brio, mates, "/user/a.qwc", "/user/b.qwc"}));
  EXPECT_EQ(BuiltInLibraryCount, 2);

  // loading again changes nothing
  o.LoadFromRegistry();
  EXPECT_EQ(components, (std::vector<std::string>{brio, mates, "/user/a.qwc", "/user/b.qwc"}));
  EXPECT_EQ(BuiltInLibraryCount, 2);
}

TEST_F(InputOptionsTest, ComponentLibrariesUnderBin) {
  Touch("Bin/Components/mates.qwc");
  // The product library is not in the list beforehand, so loading has to add it in front of the
  // user entry.
  components = {"/user/a.qwc"};
  TInputOptions o;
  o.LoadFromRegistry();
  EXPECT_EQ(components, (std::vector<std::string>{data.path + "/Bin/Components/mates.qwc", "/user/a.qwc"}));
  EXPECT_EQ(BuiltInLibraryCount, 1);

  // the components folder wins over bin
  Touch("components/mates.qwc");
  // Both files exist now. The count stays at 1, so the copy under Bin is not counted as a second
  // library.
  o.LoadFromRegistry();
  EXPECT_EQ(components.front(), data.path + "/components/mates.qwc");
  EXPECT_EQ(BuiltInLibraryCount, 1);
}

TEST_F(InputOptionsTest, NoProductLibraries) {
  // a folder named like a library is no library
  std::filesystem::create_directories(data.File("components/mates.qwc"));
  // The retired entry must go even though no product library is found, and the old count of 3 must
  // fall to 0.
  components = {"/user/a.qwc", data.path + "/components/" + kRetiredComponentLibraries[1]};
  BuiltInLibraryCount = 3;
  TInputOptions o;
  o.LoadFromRegistry();
  EXPECT_EQ(components, std::vector<std::string>{"/user/a.qwc"});
  EXPECT_EQ(BuiltInLibraryCount, 0);
}

TEST_F(InputOptionsTest, ListsNamedByPathsRoundTripInOrder) {
  // The texts hold characters that have a meaning in ini-style files, such as =, ;, # and
  // brackets, along with spaces, percent signs, backslashes and non-Latin letters. Neither list is
  // in alphabetical order, so sorting would show.
  const std::vector<std::string> search = {"/z/last first", "/a/b", "C:\\Old\\Path; with = signs", "/x/100%/y"};
  const std::vector<std::string> libs = {"/home/u/Библиотека", "relative/lib", "/a/#hash [1]"};
  const std::vector<std::string> recent = {"/m/3", "/m/1", "/m/2"};
  SearchPathList = search;
  LibraryPathList = libs;
  InputModelPaths = recent;
  // A temporary object is enough, because the lists are globals that SaveToRegistry reaches
  // without the object holding them.
  TInputOptions().SaveToRegistry();

  // entries are value names, their data the index
  auto names = platform::SettingsValueNames(SettingsRoot::CurrentUser, kKey + "\\SearchPath");
  // Compared as sets, since the order in which the store returns names is not what carries the
  // list order.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), std::set<std::string>(search.begin(), search.end()));
  for (size_t i = 0; i < search.size(); ++i) EXPECT_EQ(Stored(kKey + "\\SearchPath", search[i]), IntToStr(i));

  // a restart reads them back in the saved order
  SearchPathList.clear();
  LibraryPathList.clear();
  InputModelPaths.clear();
  TInputOptions o;
  o.LoadFromRegistry();
  EXPECT_EQ(SearchPathList, search);
  EXPECT_EQ(LibraryPathList, libs);
  EXPECT_EQ(InputModelPaths, recent);

  // saving a shorter list erases the old entries
  SearchPathList = {"/only"};
  // Entries are named by their paths, so writing "/only" does not overwrite the four old names;
  // they have to be erased first.
  o.SaveToRegistry();
  SearchPathList.clear();
  o.LoadFromRegistry();
  EXPECT_EQ(SearchPathList, std::vector<std::string>{"/only"});

  // an empty list reads back empty
  SearchPathList.clear();
  o.SaveToRegistry();
  // Loading must replace this entry by nothing: a subkey that exists but is empty empties the
  // list, whereas a missing subkey leaves the list alone.
  SearchPathList = {"/stale"};
  o.LoadFromRegistry();
  EXPECT_TRUE(SearchPathList.empty());
}

// The indexes 2, 0 and 1 put /b, /c and /a in that order, and /d, whose data is no number, goes to
// the end.
TEST_F(InputOptionsTest, ListOrderComesFromTheIndexes) {
  const std::string key = kKey + "\\SSLibraries";
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "/a", "2");
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "/b", "0");
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "/c", "1");
  platform::SettingsWriteString(SettingsRoot::CurrentUser, key, "/d", "none");
  TInputOptions o;
  o.LoadFromRegistry();
  EXPECT_EQ(LibraryPathList, (std::vector<std::string>{"/b", "/c", "/a", "/d"}));
}

TEST_F(InputOptionsTest, MissingSubkeysAndMissingLists) {
  SearchPathList = {"/kept"};
  TInputOptions o;
  o.LoadFromRegistry();
  EXPECT_EQ(SearchPathList, std::vector<std::string>{"/kept"});

  // a list that does not exist is skipped
  InputOptionLists.SearchPaths = nullptr;
  // Without these pointers neither the component list nor its count can be corrected, so
  // BuiltInLibraryCount stays 0 below although a product library is then put on disk.
  InputOptionLists.ComponentLibraries = nullptr;
  InputOptionLists.BuiltInLibraryCount = nullptr;
  o.SaveToRegistry();
  // A list without a pointer gets no subkey, while the library list, which exists but is empty,
  // still gets one.
  EXPECT_FALSE(platform::SettingsKeyExists(SettingsRoot::CurrentUser, kKey + "\\SearchPath"));
  EXPECT_TRUE(platform::SettingsKeyExists(SettingsRoot::CurrentUser, kKey + "\\SSLibraries"));
  Touch("components/mates.qwc");
  o.LoadFromRegistry();
  EXPECT_EQ(SearchPathList, std::vector<std::string>{"/kept"});
  EXPECT_EQ(BuiltInLibraryCount, 0);
}

TEST_F(InputOptionsTest, WritesOnlyUnderTheConfigFolder) {
  const char* cfg = std::getenv("QW_CONFIG_HOME");
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(platform::SettingsFolder(), cfg);

  test::TempDir home("qwhome");
  // The text is copied at once, because a later setenv may invalidate the pointer that getenv
  // returned.
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.path.c_str(), 1);
  Touch("components/mates.qwc");
  // Taken after Touch, so the library file itself does not count as something the options wrote.
  auto dataBefore = FilesUnder(data.path);

  components = {"/user/a.qwc"};
  SearchPathList = {"/s"};
  TInputOptions o;
  o.LoadFromRegistry();
  // Loading on both sides of the save covers stray files from reading as well as from writing.
  o.SaveToRegistry();
  o.LoadFromRegistry();
  setenv("HOME", oldHome.c_str(), 1);

  EXPECT_TRUE(FilesUnder(home.path).empty());
  EXPECT_EQ(FilesUnder(data.path), dataBefore);
  EXPECT_TRUE(std::filesystem::exists(std::string(cfg) + "/HKEY_CURRENT_USER.ini"));
}
