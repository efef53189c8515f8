// Batch runs as a shell or a scheduler starts them: the built program on a
// model folder with "/b", no display, its settings in a folder of the test.
// A mass of 2 on a spring of stiffness k swings as x = 0.1 cos(sqrt(k / 2) t);
// the result files the run writes are read back and held against that.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "results/result_files.h"
#include "tests/common/test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

// a mass of 2 on a spring of stiffness k along x, out of its rest by 0.1
const char* const kSpringMass =
    "with main; version=70 ;\r\nwith const;\r\n  cnst=(m# 2);\r\n  cnst=(k# 100);\r\n"
    "with egravity; gravityx=0; gravityy=0; gravityz=0; \r\n"
    "with body1; name=\"Mass\"; \r\n  m=m; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
    "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \r\n"
    "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
    "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \r\n"
    "  with scalarforce; name=\"Spring\"; type=linear; \r\n"
    "    f0=0; k=k; l0=0; d=0; q=0; w=0; a=0; \r\nwith end;\r\n";

// the output variable: the slide's coordinate
const char* const kVariables =
    "var\r\nwith page;\r\n  name=\"Spring\";\r\nwith grvar;\r\n  name=x; type=coor; loctype=coor; subs=1; ielem=1;\r\n"
    "with end;\r\n";

// the run settings, with a graph window section the batch run passes over
std::string ControlFile(const std::string& tout) {
  return "icf\r\nwith integr;\r\n  tout = " + tout +
         ";\r\n  step = 0.01;\r\n  method = runge_kutta;\r\n  error = 1e-9;\r\n"
         "with graphwindow;\r\n  left=10; top=10; width=300; height=200;\r\n"
         "  with grwindowvar;\r\n    with grvar;\r\n      name=x; type=coor; loctype=coor; subs=1; ielem=1;\r\n"
         "with end;\r\n";
}

// two value sets of the stiffness
const char* const kMacros =
    "with macros; \r\n  name=Stiffness;\r\n  ident={\r\n    k,\r\n  };\r\n  valuename={\r\n    soft,\r\n    stiff,\r\n  };\r\n"
    "  value={\r\n    50,\r\n  };\r\n  value={\r\n    400,\r\n  };\r\nwith end;\r\n";

struct TRun {
  bool normalExit = false;
  int exitCode = -1;
  std::string out, err;
};

class BatchRun : public ::testing::Test {
 protected:
  TempDir dir{"qwbatch"};
  std::string models = dir.path + "/Models";
  std::string folder = models + "/SpringMass";
  std::string config = dir.path + "/config";

  void SetUp() override {
    fs::create_directories(folder);
    fs::create_directories(config);
    WriteFile(folder + "/input.dat", kSpringMass);
    WriteFile(folder + "/SpringMass.var", kVariables);
    WriteFile(folder + "/last.icf", ControlFile("1"));
    WriteFile(folder + "/macros", kMacros);
  }

  // the program's environment: no display, its settings in the test's folder
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("QW_CONFIG_HOME", QString::fromStdString(config));
    if (!env.contains("LSAN_OPTIONS")) env.insert("LSAN_OPTIONS", "suppressions=" QW_LSAN_FILE ":print_suppressions=0");
    return env;
  }
  void Start(QProcess& p, const std::vector<std::string>& args) const {
    p.setProcessEnvironment(Environment());
    p.setWorkingDirectory(QString::fromStdString(dir.path));
    QStringList a;
    for (const auto& s : args) a << QString::fromStdString(s);
    const char* program = std::getenv("QW_TEST_PROGRAM");
    p.start(program && *program ? QString::fromLocal8Bit(program) : QString(QW_PROGRAM), a);
    ASSERT_TRUE(p.waitForStarted());
  }
  static TRun Finish(QProcess& p, int ms = 120000) {
    TRun r;
    if (!p.waitForFinished(ms)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "the program did not end";
    }
    r.normalExit = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
  }
  TRun Run(const std::vector<std::string>& args) {
    QProcess p;
    Start(p, args);
    return Finish(p);
  }
  // waits until the program has said its progress once
  static bool WaitForProgress(QProcess& p, std::string& out) {
    for (int i = 0; i < 300 && out.find("Progress:") == std::string::npos; ++i) {
      p.waitForReadyRead(100);
      out += p.readAllStandardOutput().toStdString();
      if (p.state() != QProcess::Running) break;
    }
    return out.find("Progress:") != std::string::npos;
  }
};

// the recorded x(t) of a results folder: how far from 0.1 cos(sqrt(k / 2) t)
// at worst, and the count of outputs
struct TCurve {
  size_t count = 0;
  double lastTime = 0.0, worst = 1e9;
};
TCurve Curve(const std::string& resultFolder, double k) {
  std::vector<float> t, x;
  TCurve c;
  if (!LoadVariableListWithData(resultFolder + "/SpringMass.tgr", "x", t, x) || t.size() != x.size()) return c;
  c.count = t.size();
  c.worst = 0.0;
  for (size_t i = 0; i < t.size(); ++i) c.worst = std::max(c.worst, std::fabs(x[i] - 0.1 * std::cos(std::sqrt(k / 2.0) * t[i])));
  c.lastTime = t.empty() ? 0.0 : t.back();
  return c;
}

TEST_F(BatchRun, RunsToTheEndTimeWritesTheResultsAndExitsWithZero) {
  const TRun r = Run({folder, "/b"});
  ASSERT_TRUE(r.normalExit);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(folder + "/SpringMass.tgr"));
  EXPECT_FALSE(fs::exists(folder + "/SpringMass.igr"));
  const TCurve c = Curve(folder, 100.0);
  // the start and one output every 0.01 s to t = 1
  EXPECT_EQ(c.count, 101u);
  EXPECT_NEAR(c.lastTime, 1.0, 1e-6);
  EXPECT_LT(c.worst, 2e-6);
  // the model folder opened for the run, not changed by it
  EXPECT_EQ(ReadFile(folder + "/input.dat"), kSpringMass);
  EXPECT_FALSE(fs::exists(folder + "/input.xv"));
}

TEST_F(BatchRun, AControlFileNamedOnTheCommandLineTakesThePlaceOfLastIcf) {
  WriteFile(folder + "/short.icf", ControlFile("0.5"));
  struct Case {
    const char* what;
    std::string arg;
  };
  for (const Case& c : {Case{"name in the model folder", "short.icf"}, Case{"whole path", folder + "/short.icf"}}) {
    SCOPED_TRACE(c.what);
    const TRun r = Run({folder, "/b", c.arg});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const TCurve curve = Curve(folder, 100.0);
    EXPECT_EQ(curve.count, 51u);
    EXPECT_NEAR(curve.lastTime, 0.5, 1e-6);
    EXPECT_LT(curve.worst, 2e-6);
  }
}

TEST_F(BatchRun, AValueSetRunsIntoAFolderOfItsOwn) {
  struct Case {
    std::string set;
    std::string folderName;
    double k;
  };
  for (const Case& c : {Case{"soft", "soft", 50.0}, Case{"Stiffness:stiff", "Stiffness_stiff", 400.0}}) {
    SCOPED_TRACE(c.set);
    const TRun r = Run({folder, "/b", "/set=" + c.set});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const TCurve curve = Curve(folder + "/" + c.folderName, c.k);
    EXPECT_EQ(curve.count, 101u);
    EXPECT_LT(curve.worst, 2e-5);
  }
  // neither variant wrote into the model folder's own results or the other's
  EXPECT_FALSE(fs::exists(folder + "/SpringMass.sgr"));
  EXPECT_LT(Curve(folder + "/soft", 50.0).worst, 2e-5);
  // the model's own stiffness is what a run without a value set takes
  EXPECT_EQ(Run({folder, "/b"}).exitCode, 0);
  EXPECT_LT(Curve(folder, 100.0).worst, 2e-6);
}

TEST_F(BatchRun, WhatCannotRunEndsWithANonZeroStatusAndItsMessage) {
  fs::create_directories(models + "/Unconnected");
  WriteFile(models + "/Unconnected/input.dat",
            "with main; version=70 ;\r\nwith body1; name=\"Mass\"; m=1; \r\n"
            "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Nobody\"; \r\nwith end;\r\n");
  fs::create_directories(models + "/Unreadable");
  WriteFile(models + "/Unreadable/input.dat", "not a model\r\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {"no such folder", {models + "/Missing", "/b"}, "does not exist"},
      {"a model text that does not read", {models + "/Unreadable", "/b"}, "not a model"},
      {"a model that fails its check", {models + "/Unconnected", "/b"}, "Unconnected"},
      {"no such control file", {folder, "/b", "other.icf"}, "other.icf"},
      {"no such value set", {folder, "/b", "/set=medium"}, "medium"},
      {"a parameter not understood", {folder, "/b", "/fast"}, "/fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TRun r = Run(c.args);
    EXPECT_TRUE(r.normalExit);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(folder + "/SpringMass.sgr"));
}

TEST_F(BatchRun, TheEndOfTheJobStopsTheRunWithWholeResultFiles) {
  // a run far longer than the test: the scheduler ends it
  WriteFile(folder + "/last.icf", ControlFile("100000"));
  QProcess p;
  Start(p, {folder, "/b"});
  std::string out;
  ASSERT_TRUE(WaitForProgress(p, out)) << "no progress on the standard output";
  p.terminate();
  TRun r = Finish(p, 30000);
  r.out = out + r.out;
  EXPECT_TRUE(r.normalExit);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("session was lost"), std::string::npos) << r.err;
  // the results up to the stop, whole: every output read back on the curve
  EXPECT_FALSE(fs::exists(folder + "/SpringMass.igr"));
  const TCurve c = Curve(folder, 100.0);
  EXPECT_GT(c.count, 10u);
  EXPECT_LT(c.worst, 1e-4);
  EXPECT_EQ(fs::file_size(folder + "/SpringMass.sgr"), c.count * 2 * sizeof(float));
}

TEST_F(BatchRun, TheProgressGoesToTheSessionAndAGoneSessionEndsTheRun) {
  WriteFile(folder + "/last.icf", ControlFile("100000"));
  // the client's session, as the client service keeps it
  ::setenv("QW_CONFIG_HOME", config.c_str(), 1);
  const std::string key = "\\SYSTEM\\CurrentControlSet\\Services\\qwclient\\Parameters\\Sessions\\job7";
  constexpr platform::SettingsRoot root = platform::SettingsRoot::LocalMachine;
  ASSERT_TRUE(platform::SettingsWriteString(root, key, "Progress", "-1"));
  QProcess p;
  Start(p, {folder, "/b", "/session=job7"});
  std::string out;
  ASSERT_TRUE(WaitForProgress(p, out));
  // the progress written as the percent said
  std::string progress;
  for (int i = 0; i < 50; ++i) {
    const auto v = platform::SettingsRead(root, key, "Progress");
    progress = v ? v->text : "";
    if (progress != "-1") break;
    p.waitForReadyRead(100);
  }
  ASSERT_NE(progress, "-1");
  ASSERT_FALSE(progress.empty());
  EXPECT_GE(std::stoi(progress), 0);
  EXPECT_LE(std::stoi(progress), 100);
  // the client ends the session: the run ends within a second or two
  ASSERT_TRUE(platform::SettingsDeleteKey(root, key));
  TRun r = Finish(p, 30000);
  ::unsetenv("QW_CONFIG_HOME");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("session was lost"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(folder + "/SpringMass.igr"));
  EXPECT_GT(Curve(folder, 100.0).count, 10u);
}

}  // namespace
}  // namespace qw::test
