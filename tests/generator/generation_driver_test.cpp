// The generation driver on the pendulum and four-bar models (task source,
// integer.txt, the log, the work folder gone after success and after an
// error), and the compile driver: a library that exports the task-library
// interface, a missing compiler, the first compiler error's file and line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "generator/compile_driver.h"
#include "generator/generation_driver.h"
#include "generator/generator_data.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/services.h"
#include "generator/task_source.h"
#include "model/input_options.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "modeltext/error_code_messages.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"
#include "tests/generator/model_fixtures.h"
#include "tests/generator/task_source_build.h"

namespace qw {
namespace QW_UNIT {

using namespace genfix;
namespace fs = std::filesystem;

// Runs whole generations and compiles in temporary folders and judges them by the files left on
// disk, the lines of the log and the messages shown. Model places a model under a folder and a
// name, Generate writes its source into the task folder folder/name, and CompileTaskDll then turns
// that source into QWTask.so there, so a compile test has to generate first. Language 1 is C and 0
// is Pascal. Services, input options, PATH and stored settings are global to the process, which is
// why the fixture and the tests put them back.
class GenerationDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    // The model core is set up once per process, and BaseBody tells whether an earlier test has
    // already done it. The services are reset before the message callback is installed, so that
    // the callback stays in place.
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    generator::ResetServices();
    foundation::Services().MessageLog = [this](const std::string& l) { messages.push_back(l); };
    SyntParam = TSyntParam();
  }
  void TearDown() override {
    model::ResetServices();
    generator::ResetServices();
    // The callback writes into this fixture's messages and must not be left behind for a later
    // test to call.
    foundation::Services().MessageLog = nullptr;
    FreeFunctionLibrary();
    GenerationLanguage = 0;
    InputOptions.reset();
  }
  // the model read from its text, placed in folder under the name
  std::unique_ptr<TQWMBSObject> Model(const std::string& text, const std::string& folder, const std::string& name,
                                      bool symbolic = true) {
    // Folder and name together decide where the task goes: folder/name. With symbolic false the
    // equations are not generated and the model is left to its numeric ones.
    auto m = ReadModelText(text);
    m->SetPath(folder);
    m->SetName(name);
    m->fEquationSymbolic = symbolic;
    return m;
  }
  bool Generate(TQWMBSObject& m, int32_t language, int32_t method) {
    // Task name and user path are taken from the model, so the output lands where Model has placed
    // it. The stage lines are collected in the fixture's log, apart from the messages.
    TSyntParam p;
    p.SyntLanguage = static_cast<TExtLanguage>(language);
    p.SyntGenerationMethod = method;
    p.SyntTaskName = m.GetName();
    p.SyntUserPath = m.fPath;
    return GenerateEquations(p, m, log);
  }
  // Searches the messages shown to the user, not the generation log, and accepts the text anywhere
  // within a line.
  bool Logged(const std::string& text) const {
    for (const std::string& l : messages)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> log, messages;
};

std::vector<std::string> FileLinesOf(const std::string& path) {
  std::vector<std::string> r;
  // A file that is missing or cannot be opened gives no lines, so the caller's size check fails
  // instead of a later index.
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

std::string JoinedLog(const std::vector<std::string>& log) {
  std::string r;
  for (const std::string& l : log) r += "[" + l + "]\n";
  return r;
}

// the stage lines of the log, in order (the operation report between them left out)
std::vector<std::string> DriverStageLines(const std::vector<std::string>& log) {
  std::vector<std::string> r;
  for (const std::string& l : log) {
    // The line with the time ends in a measured value, so it is reduced to its fixed beginning;
    // the other stage lines must match in full.
    if (l.rfind("  GenerationTime: ", 0) == 0) r.push_back("  GenerationTime: ");
    for (const char* s : {"  Kinematics", "  Forces", "  Mass matrix", "  OutputFiles", "  Equations : ok"})
      if (l == s) r.push_back(s);
  }
  return r;
}

// The fixture number is an index into Fixtures(). The flag constrained marks the four-bar models,
// for which the number of constraint equations is not compared with 0.
struct TDriverCase {
  const char* name;
  int fixture;
  int32_t language, method;
  bool constrained;
};

TEST_F(GenerationDriverTest, WritesTheTaskSourceAndRemovesTheWorkFolder) {
  // The cases cover both languages and the methods 0, 1 and 2. Each has its own name, and with it
  // its own task folder.
  const std::vector<TDriverCase> cases = {
      {"Pendulum", 0, 1, 0, false}, {"FourBar", 2, 1, 0, true}, {"FourBarComposite", 2, 0, 2, true},
      {"PendulumSeparate", 0, 0, 1, false}};
  for (const TDriverCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("qwgen");
    log.clear();
    auto m = Model(Fixtures()[static_cast<size_t>(c.fixture)].text, dir.path, c.name);
    const std::string task = dir.path + "/" + c.name;
    // a work folder left by an interrupted run, and a stale task library
    fs::create_directories(task + "/QwTmp/b_");
    test::WriteFile(task + "/QwTmp/b_/B_1", "old");
    test::WriteFile(task + "/QWTask.so", "stale");
    // beside the model folder: not the generation's to touch
    fs::create_directories(dir.path + "/QwTmp/b_");
    test::WriteFile(dir.path + "/QwTmp/b_/B_1", "a neighbour's");
    ASSERT_TRUE(Generate(*m, c.language, c.method));
    EXPECT_FALSE(fs::exists(task + "/QwTmp"));
    EXPECT_EQ(test::ReadFile(dir.path + "/QwTmp/b_/B_1"), "a neighbour's");
    EXPECT_FALSE(fs::exists(task + "/QWTask.so"));
    EXPECT_TRUE(fs::exists(task + (c.language == 0 ? "/Pascal/QwTask.dpr" : "/C/QwTask.cpp")));
    // integer.txt holds three numbers, one to a line. The first must be positive; the second is 0
    // for the pendulum, which has no loop to close.
    const std::vector<std::string> integer = FileLinesOf(task + "/integer.txt");
    ASSERT_EQ(integer.size(), 3u);
    EXPECT_GT(std::stoi(integer[0]), 0);
    // a tree without cut joints has no constraint equations
    if (!c.constrained) {
      EXPECT_EQ(integer[1], "0");
    }
    EXPECT_EQ(integer[2], "0");
    std::vector<std::string> stages = {"  Kinematics", "  Forces", "  OutputFiles", "  GenerationTime: ",
                                       "  Equations : ok"};
    // Method 0 reports the mass matrix as a stage of its own, inserted at index 2 between the
    // forces and the output files. The other two methods have no such line.
    if (c.method == 0) stages.insert(stages.begin() + 2, "  Mass matrix");
    EXPECT_EQ(DriverStageLines(log), stages) << JoinedLog(log);
    ASSERT_GE(log.size(), 2u);
    // The log closes with two empty lines, after the line that says the equations are ok.
    EXPECT_EQ(log[log.size() - 1], "");
    EXPECT_EQ(log[log.size() - 2], "");
    EXPECT_TRUE(messages.empty());
  }
}

TEST_F(GenerationDriverTest, NumericModelWritesOnlyTheSource) {
  test::TempDir dir("qwgen");
  auto m = Model(Fixtures()[2].text, dir.path, "FourBar", false);
  const std::string task = dir.path + "/FourBar";
  // The language folder exists beforehand with a foreign file in it. The generation has to write
  // its source beside that file without emptying the folder.
  fs::create_directories(task + "/C");
  test::WriteFile(task + "/C/keep.txt", "mine");
  test::WriteFile(task + "/QWTask.so", "stale");
  ASSERT_TRUE(Generate(*m, 1, 0));
  EXPECT_FALSE(fs::exists(dir.path + "/QwTmp"));
  // Without symbolic equations there are no counts to record, so integer.txt is not written, and
  // the log has no stage lines. The old library is removed here as well.
  EXPECT_FALSE(fs::exists(task + "/integer.txt"));
  EXPECT_FALSE(fs::exists(task + "/QWTask.so"));
  EXPECT_TRUE(fs::exists(task + "/C/QwTask.cpp"));
  EXPECT_EQ(test::ReadFile(task + "/C/keep.txt"), "mine");
  EXPECT_EQ(log, (std::vector<std::string>{"  Equations : ok", "", ""}));
}

TEST_F(GenerationDriverTest, ErrorInAStageShowsTwoMessagesAndRemovesTheWorkFolder) {
  test::TempDir dir("qwgen");
  auto m = Model(Fixtures()[0].text, dir.path, "Pendulum");
  // a file where the language folder should be: the source cannot be written
  fs::create_directories(dir.path + "/Pendulum");
  // A plain file named C makes it impossible to create the folder C, so the run fails when it
  // comes to writing the source.
  test::WriteFile(dir.path + "/Pendulum/C", "in the way");
  test::WriteFile(dir.path + "/Pendulum/QWTask.so", "old");
  EXPECT_FALSE(Generate(*m, 1, 0));
  EXPECT_FALSE(fs::exists(dir.path + "/QwTmp"));
  EXPECT_FALSE(fs::exists(dir.path + "/Pendulum/QwTmp"));
  EXPECT_FALSE(fs::exists(dir.path + "/Pendulum/integer.txt"));
  // A failed generation leaves the old library in place, unlike a successful one, which deletes
  // it.
  EXPECT_TRUE(fs::exists(dir.path + "/Pendulum/QWTask.so"));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("Internal error in GenerateEquations"), std::string::npos) << messages[1];
  for (const std::string& l : log) EXPECT_NE(l, "  Equations : ok");
  // the next generation in the same folder succeeds
  fs::remove(dir.path + "/Pendulum/C");
  messages.clear();
  EXPECT_TRUE(Generate(*m, 1, 0));
  EXPECT_TRUE(messages.empty());
}

TEST_F(GenerationDriverTest, WorkFolderHoldsTheTwelveSubfoldersAndBodyFileNames) {
  test::TempDir dir("qwgen");
  // The base is set by hand here, so QwTmp appears directly in the temporary folder and not in a
  // task folder.
  WorkFolderBase = dir.path;
  ASSERT_TRUE(CreateWorkFolders());
  ASSERT_TRUE(CreateWorkFolders());  // an existing folder counts as made
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir.path + "/QwTmp")) n += e.is_directory() ? 1 : 0;
  EXPECT_EQ(n, 12);
  // a folder outside the work folder linked into it stays untouched
  fs::create_directories(dir.path + "/outside");
  test::WriteFile(dir.path + "/outside/kept", "x");
  // The removal has to delete the link itself and not follow it; otherwise the file kept outside
  // would disappear with the work folder.
  fs::create_directory_symlink(dir.path + "/outside", dir.path + "/QwTmp/acc/link");
  test::WriteFile(dir.path + "/QwTmp/constr", "c");
  RemoveWorkFolders();
  EXPECT_FALSE(fs::exists(dir.path + "/QwTmp"));
  EXPECT_TRUE(fs::exists(dir.path + "/outside/kept"));
  // The file names run from 0 to BodyCount inclusive, so two bodies give three names, and index 2
  // is the last.
  BodyCount = 2;
  SetBodyFileNames();
  ASSERT_EQ(BFileNames.size(), 3u);
  EXPECT_EQ(BFileNames[2], dir.path + "/QwTmp/b_/B_2");
  EXPECT_EQ(DFileNames[0], dir.path + "/QwTmp/d_/D_0");
  EXPECT_EQ(DisfFileNames[1], dir.path + "/QwTmp/Disf/Disf_1");
  // BodyCount is a global and would otherwise tell later tests of bodies that do not exist.
  BodyCount = 0;
}

TEST_F(GenerationDriverTest, ParsesTheFirstCompilerError) {
  struct {
    const char* output;
    int32_t result;
    const char* file;
    int32_t line;
  } cases[] = {
      {"C/QwTask.cpp: In function 'void f()':\nC/QwTask.cpp:57:3: error: 'x' was not declared\nC/QwTask.cpp:60:1: error: y\n",
       1, "C/QwTask.cpp", 57},
      {"Free Pascal Compiler\nClPend.pas(120,7) Error: Identifier not found \"q\"\nQwTask.dpr(3) Fatal: stop\n", 1,
       "ClPend.pas", 120},
      {"/usr/bin/ld: cannot find -lfoo\ncollect2: error: ld returned 1 exit status\n", 1, "", 0},
      {"warning: something\nall done\n", 0, "", 0},
  };
  test::TempDir dir("qwgen");
  auto m = Model(Fixtures()[0].text, dir.path, "Pendulum");
  fs::create_directories(dir.path + "/Pendulum");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // The parser reads the compiler's output from wCompile.er in the task folder, so writing that
    // file stands in for a compile.
    test::WriteFile(dir.path + "/Pendulum/wCompile.er", c.output);
    std::string task, file, message;
    // Starting from -1 shows that the 0 of the linker case is really set by the parser.
    int32_t line = -1;
    ASSERT_EQ(ParseCompilerErrors(*m, task, file, line, message), c.result);
    // Without an error the outputs have no meaning and are not compared.
    if (c.result == 0) continue;
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(GenerationDriverTest, ShellQuotingKeepsEveryCharacter) {
  std::string out;
  // The text holds a blank, both kinds of quotes, a command substitution in both notations, a
  // semicolon and a backslash. If the shell acted on one of them, the output would differ; printf
  // %s adds no line end, so the comparison can be exact.
  const std::string text = "a b'c\"$(x)`y`;\\z";
  ASSERT_EQ(RunCommand("printf %s " + ShellQuoted(text), out), 0);
  EXPECT_EQ(out, text);
}

TEST_F(GenerationDriverTest, MissingCompilerLeavesTheTaskFolderAsItWas) {
  test::TempDir dir("qwgen");
  auto m = Model(Fixtures()[0].text, dir.path, "Pendulum");
  ASSERT_TRUE(Generate(*m, 1, 0));
  const std::string task = dir.path + "/Pendulum";
  test::WriteFile(task + "/QWTask.so", "old library");
  InputOptions = std::make_unique<TInputOptions>();
  // The value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // One compiler is given by its full path, the other by a bare name that has to be looked up in
  // PATH.
  for (const char* compiler : {"/nonexistent/g++", "g++"}) {
    SCOPED_TRACE(compiler);
    messages.clear();
    InputOptions->VisualCLPath = compiler;
    // PATH points to a folder that does not exist just for the duration of the call. It is
    // restored before the first check, since a failing ASSERT leaves the test at once and later
    // tests would then find no compiler.
    setenv("PATH", (dir.path + "/nothing").c_str(), 1);
    std::vector<std::string> clog;
    CompileTaskDll(*m, 1, &clog);
    setenv("PATH", path.c_str(), 1);
    ASSERT_GE(messages.size(), 2u);
    // Two things must be said: which compiler was not found, and that the compile has failed. The
    // old library is kept, and no compile script is left in the folder.
    EXPECT_TRUE(Logged(FormatOneString(GetResText(574), compiler))) << messages[0];
    EXPECT_TRUE(Logged(GetResText(576)));
    EXPECT_EQ(test::ReadFile(task + "/QWTask.so"), "old library");
    EXPECT_FALSE(fs::exists(task + "/CompWDll.sh"));
    EXPECT_EQ(clog.back(), "   " + GetResText(576));
  }
}

TEST_F(GenerationDriverTest, CompilesTheLibraryOfTheInterface) {
  // Compared as a set with the names the library really exports, so a missing export fails the
  // test and so does an additional one.
  const std::set<std::string> names = {
      "QWVer",      "ParCalc",        "GetIdentifiers", "GetParamStructure", "InPzMem",      "AllCalc",
      "Ai0Calc",    "CoorCalc",       "VelCalc",        "VelaCalc",          "AccaCalc",     "AccCalc",
      "JointPtCalc", "Get1stOrderODE", "Get2ndOrderODE", "ConstrCalc",        "SingleAFrcCalc", "JForceCalc",
      "SingleJointFrc", "ExtFrcCalc",  "UserCalc",       "CalcBiFrc",         "CalcContFunc", "DllInitData",
      "FreePzMem",  "UserConCalc",    "ControlPanelMessage", "SMatrCalc",    "DBCalc",       "EqCalc"};
  for (const int32_t language : {1, 0}) {
    SCOPED_TRACE(language);
    if (!HaveCompiler(language)) continue;
    // a model folder with a blank and a quote in its name
    test::TempDir top("qwgen");
    // The compile goes through a shell script, so a folder name with a blank and quotes shows
    // whether the paths are quoted there.
    const std::string folder = top.path + "/my 'models'";
    fs::create_directories(folder);
    auto m = Model(Fixtures()[0].text, folder, "Pendulum");
    ASSERT_TRUE(Generate(*m, language, 0));
    InputOptions = std::make_unique<TInputOptions>();
    std::vector<std::string> clog;
    CompileTaskDll(*m, language, &clog);
    const std::string task = folder + "/Pendulum";
    ASSERT_TRUE(fs::exists(task + "/QWTask.so")) << test::ReadFile(task + "/wCompile.er");
    EXPECT_EQ(clog.back(), "   " + GetResText(575));
    // After a successful compile the file named end is gone, while the script CompWDll.sh stays in
    // the task folder.
    EXPECT_FALSE(fs::exists(task + "/end"));
    EXPECT_TRUE(fs::exists(task + "/CompWDll.sh"));
    // The library is copied to a path without blanks or quotes first, so the listing of its names
    // does not depend on how that path is quoted.
    fs::copy_file(task + "/QWTask.so", top.path + "/lib.so");
    EXPECT_EQ(ExportedNames(top.path + "/lib.so"), names);
  }
}

TEST_F(GenerationDriverTest, CompileErrorOpensItsFileAtItsLine) {
  if (!HaveCompiler(1)) GTEST_SKIP() << "g++ is not installed";
  test::TempDir dir("qwgen");
  auto m = Model(Fixtures()[0].text, dir.path, "Pendulum");
  ASSERT_TRUE(Generate(*m, 1, 0));
  const std::string task = dir.path + "/Pendulum";
  const std::string source = task + "/C/QwTask.cpp";
  std::string text = test::ReadFile(source);
  // a wrong line as line 3 of the source
  size_t p = text.find('\n');
  p = text.find('\n', p + 1);
  text.insert(p + 1, "this is not C++;\n");
  test::WriteFile(source, text);
  // Here the compiler does run and fails, and the old library must be gone afterwards. With a
  // missing compiler it is kept.
  test::WriteFile(task + "/QWTask.so", "old");
  std::string openedFile;
  int openedLine = -1;
  generator::Services().OpenInEditor = [&](const std::string& f, int l) {
    openedFile = f;
    openedLine = l;
  };
  std::vector<std::string> clog;
  CompileTaskDll(*m, 1, &clog);
  EXPECT_FALSE(fs::exists(task + "/QWTask.so"));
  // The same file may be spelled in different ways, for example with a relative part, so both
  // paths are normalised before they are compared.
  EXPECT_EQ(fs::weakly_canonical(openedFile), fs::weakly_canonical(source));
  EXPECT_EQ(openedLine, 2);  // the editor counts lines from 0
  EXPECT_TRUE(Logged(GetResText(576)));
  EXPECT_EQ(clog.back(), "   " + GetResText(576));
}

// A compile that ends without a library says why and that the model stays on
// its numeric equations: a compiler stopped at the time limit of the setting,
// and one that exits with a fault but writes no "error" line. The compilers
// are scripts that stand in for g++.
TEST_F(GenerationDriverTest, CompileWithoutALibrarySaysWhyAndThatTheModelRunsNumerically) {
  constexpr const char* kProgramKey = "Software\\Quillwave Software\\QW\\QWBrio7.0";
  struct TCase {
    const char* name;
    const char* script;  // the stand-in compiler
    const char* limit;   // the setting "CompileTimeLimit", or null
    int32_t message;
    std::vector<std::string> shown;  // texts of the message
  };
  // The first script prints a line and then sleeps for 30 s under a limit of 1 s. The second ends
  // with status 4 and a line that does not contain the word error, so there is no place in the
  // source to open. In both cases the message must repeat what the compiler has printed.
  const std::vector<TCase> cases = {
      {"stopped at its time limit", "#!/bin/sh\necho compiling the mass matrix\nsleep 30\n", "1", 2850,
       {"stopped after 1 s", "compiling the mass matrix"}},
      {"ended by a fault", "#!/bin/sh\necho 'cc1plus: out of memory allocating 4096 bytes'\nexit 4\n", nullptr, 2852,
       {"exit status 4", "out of memory allocating"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir("qwgen");
    auto m = Model(Fixtures()[0].text, dir.path, "Pendulum");
    ASSERT_TRUE(Generate(*m, 1, 0));
    const std::string compiler = dir.path + "/fake-g++";
    test::WriteFile(compiler, c.script);
    // The script was written as an ordinary file and cannot be started until it is made
    // executable.
    fs::permissions(compiler, fs::perms::owner_all);
    InputOptions = std::make_unique<TInputOptions>();
    InputOptions->VisualCLPath = compiler;
    if (c.limit) {
      ASSERT_TRUE(platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, kProgramKey, "CompileTimeLimit", c.limit));
    }
    messages.clear();
    std::vector<std::string> clog;
    const auto start = std::chrono::steady_clock::now();
    CompileTaskDll(*m, 1, &clog);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The setting outlives the test, so it is deleted before the checks; otherwise the second case
    // would inherit the limit of 1 s.
    platform::SettingsDeleteValue(platform::SettingsRoot::CurrentUser, kProgramKey, "CompileTimeLimit");
    // 20 s lies well above the limit of 1 s and below the 30 s of the script's sleep, so passing
    // means the compiler was stopped and not waited for.
    EXPECT_LT(seconds, 20.0);
    EXPECT_FALSE(fs::exists(dir.path + "/Pendulum/QWTask.so"));
    std::string shown;
    // Message 2853 may stand inside a longer text, so it is searched for within each message, and
    // the last match is kept for the checks on its details.
    for (const std::string& l : messages)
      if (l.find(GetResText(2853)) != std::string::npos) shown = l;
    ASSERT_FALSE(shown.empty()) << JoinedLog(messages);
    for (const std::string& t : c.shown) EXPECT_NE(shown.find(t), std::string::npos) << shown;
    EXPECT_NE(JoinedLog(clog).find(GetResText(2853)), std::string::npos) << JoinedLog(clog);
    EXPECT_EQ(clog.back(), "   " + GetResText(576));
  }
}

// without the setting the limit grows with the source, so that a large model's compile is not cut off at
// the small model's limit; a set limit holds whatever the size
TEST_F(GenerationDriverTest, CompileTimeLimitGrowsWithTheSourceUnlessSet) {
  constexpr const char* kProgramKey = "Software\\Quillwave Software\\QW\\QWBrio7.0";
  // A value left in the settings would hide the growth with size, so it is removed before the
  // computed limit is looked at.
  platform::SettingsDeleteValue(platform::SettingsRoot::CurrentUser, kProgramKey, "CompileTimeLimit");
  EXPECT_GE(CompileTimeLimitSeconds(50000), 120);
  // The argument is the size of the source: 20u << 20 is 20 MiB and 1u << 20 is 1 MiB. Only the
  // order of the two limits is checked, so the formula may change as long as more source gives
  // more time.
  EXPECT_GT(CompileTimeLimitSeconds(20u << 20), CompileTimeLimitSeconds(1u << 20));
  ASSERT_TRUE(platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, kProgramKey, "CompileTimeLimit", "900"));
  // With 900 stored, both the small and the large source get 900, so the setting replaces the
  // computed limit and is not a lower or upper bound to it.
  EXPECT_EQ(CompileTimeLimitSeconds(50000), 900);
  EXPECT_EQ(CompileTimeLimitSeconds(20u << 20), 900);
  platform::SettingsDeleteValue(platform::SettingsRoot::CurrentUser, kProgramKey, "CompileTimeLimit");
}

}  // namespace QW_UNIT
}  // namespace qw
