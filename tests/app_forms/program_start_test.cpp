// The program itself, started as a user starts it: "QWSprig MODELFOLDER"
// under the offscreen platform, with a person (a Qt input plugin of the test)
// who answers the boxes and leaves through the exit command.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

struct TRun {
  int exitCode = -1;
  bool normalExit = false;
  std::vector<std::string> seen;  // what the person saw, in order
  std::string Line(const std::string& prefix) const {
    for (const auto& l : seen)
      if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
    return "<none>";
  }
  int Boxes() const {
    int n = 0;
    for (const auto& l : seen) n += l.rfind("box: ", 0) == 0;
    return n;
  }
};

// how the person leaves the program
enum class TLeave { ExitCommand, CloseBox };

// the program with its settings in `config` (kept across runs when the same)
TRun RunProgramIn(const std::string& config, const std::vector<std::string>& args, TLeave leave = TLeave::ExitCommand,
                  const std::string& workingFolder = "") {
  TempDir logDir{"qwstartlog"};
  const std::string log = logDir.File("seen.txt");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QW_CONFIG_HOME", QString::fromStdString(config));
  env.insert("QW_DRIVER_LEAVE", leave == TLeave::CloseBox ? "close" : "exit");
  env.insert("QT_PLUGIN_PATH", QW_PERSON_PLUGINS);
  env.insert("QT_QPA_GENERIC_PLUGINS", "qwperson");
  env.insert("QW_DRIVER_LOG", QString::fromStdString(log));
  // a sanitizer build of the program reports as the test programs do (nothing
  // changes for a plain build)
  if (!env.contains("LSAN_OPTIONS")) env.insert("LSAN_OPTIONS", "suppressions=" QW_LSAN_FILE ":print_suppressions=0");
  QProcess p;
  p.setProcessEnvironment(env);
  if (!workingFolder.empty()) p.setWorkingDirectory(QString::fromStdString(workingFolder));
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList a;
  for (const auto& s : args) a << QString::fromStdString(s);
  // the program built beside the tests, or the one QW_TEST_PROGRAM names (the
  // sanitized twin of the tests starts the sanitized program)
  const char* program = std::getenv("QW_TEST_PROGRAM");
  p.start(program && *program ? QString::fromLocal8Bit(program) : QString(QW_PROGRAM), a);
  TRun r;
  if (!p.waitForStarted() || !p.waitForFinished(180000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "the program did not end";
    return r;
  }
  r.normalExit = p.exitStatus() == QProcess::NormalExit;
  r.exitCode = p.exitCode();
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) r.seen.push_back(line);
  return r;
}

// the program with settings of its own
TRun RunProgram(const std::vector<std::string>& args, TLeave leave = TLeave::ExitCommand) {
  TempDir home{"qwstartconfig"};
  return RunProgramIn(home.path, args, leave);
}

std::string Fixture(const std::string& sub) { return std::string(QW_TEST_FIXTURES) + "/Models/" + sub; }

TEST(ProgramStartTest, OpensTheModelNamedOnTheCommandLineAndExitsWithCodeZero) {
  struct Case {
    const char* what;
    std::string arg;
  };
  for (const Case& c : {Case{"model folder", Fixture("FourBar")}, Case{"model text", Fixture("FourBar/input.dat")}}) {
    SCOPED_TRACE(c.what);
    const TRun r = RunProgram({c.arg});
    EXPECT_TRUE(r.normalExit);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.Line("title: ").find("FourBar"), std::string::npos) << r.Line("title: ");
    EXPECT_EQ(r.Line("bodies: "), "Crank,Coupler,Rocker");
    EXPECT_EQ(r.Boxes(), 0) << r.Line("box: ");
    EXPECT_EQ(r.seen.back(), "exit pressed");
  }
}

TEST(ProgramStartTest, WithoutAModelTheProgramShowsTheEmptyModel) {
  const TRun r = RunProgram({});
  EXPECT_TRUE(r.normalExit);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.Line("bodies: "), "Ground");
  EXPECT_EQ(r.Boxes(), 0) << r.Line("box: ");
}

TEST(ProgramStartTest, ABrokenModelFolderIsReportedAndTheProgramGoesOn) {
  // the reader stops at the unknown block: its message, then the empty model
  const TRun r = RunProgram({Fixture("Group/Broken")});
  EXPECT_TRUE(r.normalExit);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.Boxes(), 1);
  EXPECT_NE(r.Line("box: ").find("nonsenseblock"), std::string::npos) << r.Line("box: ");
  EXPECT_EQ(r.Line("title: ").find("Broken"), std::string::npos) << r.Line("title: ");
  EXPECT_EQ(r.Line("bodies: "), "Ground");
  EXPECT_EQ(r.seen.back(), "exit pressed");
}

TEST(ProgramStartTest, ClosingTheWindowEndsTheProgramWithExitCodeZero) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{Fixture("FourBar")}, std::vector<std::string>{}}) {
    SCOPED_TRACE(args.empty() ? "no model" : args[0]);
    const TRun r = RunProgram(args, TLeave::CloseBox);
    EXPECT_TRUE(r.normalExit);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Boxes(), 0) << r.Line("box: ");
    ASSERT_FALSE(r.seen.empty());
    EXPECT_EQ(r.seen.back(), "close pressed");
  }
}

TEST(ProgramStartTest, TheRecentFilesListHoldsTheLastModelsAcrossRestarts) {
  // two model folders, opened one per start; the settings stay between the starts
  TempDir config{"qwrecentconfig"};
  TempDir models{"qwrecentmodels"};
  const fs::path first = fs::path(models.path) / "FourBar";
  const fs::path second = fs::path(models.path) / "Linkage";
  fs::copy(Fixture("FourBar"), first, fs::copy_options::recursive);
  fs::copy(Fixture("FourBar"), second, fs::copy_options::recursive);
  const TRun none = RunProgramIn(config.path, {});
  EXPECT_EQ(none.Line("recent: "), "");
  // the first named relative to the folder the program starts in
  const TRun one = RunProgramIn(config.path, {"FourBar/"}, TLeave::ExitCommand, models.path);
  EXPECT_EQ(one.Line("bodies: "), "Crank,Coupler,Rocker");
  EXPECT_EQ(one.exitCode, 0);
  // the model being edited is not on the list
  EXPECT_EQ(one.Line("recent: "), "");
  const TRun two = RunProgramIn(config.path, {second.string()}, TLeave::CloseBox);
  EXPECT_EQ(two.exitCode, 0);
  const std::string afterOne = two.Line("recent: ");
  EXPECT_NE(afterOne.find("FourBar"), std::string::npos) << afterOne;
  EXPECT_EQ(afterOne.find('|'), std::string::npos) << afterOne;
  // newest first: the model closed last, then the one before
  const TRun three = RunProgramIn(config.path, {});
  EXPECT_EQ(three.exitCode, 0);
  const std::string both = three.Line("recent: ");
  const size_t bar = both.find('|');
  ASSERT_NE(bar, std::string::npos) << both;
  EXPECT_NE(both.substr(0, bar).find("Linkage"), std::string::npos) << both;
  EXPECT_NE(both.substr(bar + 1).find("FourBar"), std::string::npos) << both;
  // both by their full paths
  EXPECT_EQ(both.substr(0, bar).rfind(second.string(), 0), 0u) << both;
  EXPECT_EQ(both.substr(bar + 1).rfind(first.string(), 0), 0u) << both;
}

}  // namespace
}  // namespace qw::test
