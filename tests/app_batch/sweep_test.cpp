// Many variants of one model folder: scripts/sweep submits them to Slurm as a
// job array of batch runs, scripts/gather puts their results into one result
// list and one CSV. A mass of 2 on a spring whose stiffness the value set
// gives swings as x = 0.1 cos(w t), w = sqrt(k / 2); the value sets w5 .. w30
// give w = 5, 10, 20 and 30 rad/s. The Slurm tests start a one-node Slurm of
// their own (tests/app_batch/local-slurm) in a network namespace of the test
// process, so that its daemons are reached on the loopback only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/messages.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/services.h"
#include "results/forms/var_list_form.h"
#include "results/result_files.h"
#include "results/variable_list.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

// a mass of 2 on a spring of stiffness k along x, out of its rest by 0.1
const char* const kSweepModel =
    "with main; version=70 ;\r\nwith const;\r\n  cnst=(m# 2);\r\n  cnst=(k# 100);\r\n"
    "with egravity; gravityx=0; gravityy=0; gravityz=0; \r\n"
    "with body1; name=\"Mass\"; \r\n  m=m; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
    "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \r\n"
    "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \r\n"
    "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \r\n"
    "  with scalarforce; name=\"Spring\"; type=linear; \r\n"
    "    f0=0; k=k; l0=0; d=0; q=0; w=0; a=0; \r\nwith end;\r\n";

// the output variables: the slide's coordinate and its velocity
const char* const kSweepVariables =
    "var\r\nwith page;\r\n  name=\"Spring\";\r\nwith grvar;\r\n  name=x; type=coor; loctype=coor; subs=1; ielem=1;\r\n"
    "with grvar;\r\n  name=v; type=coor; loctype=vel; subs=1; ielem=1;\r\nwith end;\r\n";

std::string SweepControlFile(const std::string& tout) {
  return "icf\r\nwith integr;\r\n  tout = " + tout +
         ";\r\n  step = 0.01;\r\n  method = runge_kutta;\r\n  error = 1e-9;\r\nwith end;\r\n";
}

// the four value sets of the stiffness: k = 2 w^2
struct TVariant {
  const char* set;
  double w;
};
const TVariant kVariants[] = {{"w5", 5.0}, {"w10", 10.0}, {"w20", 20.0}, {"w30", 30.0}};
const char* const kSweepMacros =
    "with macros; \r\n  name=Stiffness;\r\n  ident={\r\n    k,\r\n  };\r\n"
    "  valuename={\r\n    w5,\r\n    w10,\r\n    w20,\r\n    w30,\r\n  };\r\n"
    "  value={\r\n    50,\r\n  };\r\n  value={\r\n    200,\r\n  };\r\n  value={\r\n    800,\r\n  };\r\n"
    "  value={\r\n    1800,\r\n  };\r\nwith end;\r\n";

struct TCommand {
  bool ran = false;
  int exitCode = -1;
  std::string out, err;
};

// a command with its output, ended when it takes longer than ms
TCommand Command(const std::string& program, const std::vector<std::string>& args, int ms = 60000) {
  QProcess p;
  QStringList a;
  for (const auto& s : args) a << QString::fromStdString(s);
  p.start(QString::fromStdString(program), a);
  TCommand r;
  if (!p.waitForStarted()) return r;
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << program << " did not end";
  }
  r.ran = p.exitStatus() == QProcess::NormalExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

std::string Script(const std::string& name) { return std::string(QW_SOURCE_ROOT) + "/" + name; }

std::string Program() {
  const char* program = std::getenv("QW_TEST_PROGRAM");
  return program && *program ? program : QW_PROGRAM;
}

// x(t) and v(t) of a result list
struct TSeries {
  std::vector<float> t, x, v;
};
TSeries ReadSeries(const std::string& tgr, const std::string& xName, const std::string& vName) {
  TSeries s;
  std::vector<float> t2;
  EXPECT_TRUE(LoadVariableListWithData(tgr, xName, s.t, s.x)) << tgr << " " << xName;
  EXPECT_TRUE(LoadVariableListWithData(tgr, vName, t2, s.v)) << tgr << " " << vName;
  EXPECT_EQ(t2, s.t);
  return s;
}

// the angular frequency from the zero crossings of x: the n-th crossing of
// 0.1 cos(w t) is at (n - 1/2) pi / w (crossings between outputs interpolated)
double FrequencyOf(const TSeries& s) {
  int n = 0;
  double last = 0.0;
  for (size_t i = 1; i < s.x.size(); ++i)
    if ((s.x[i - 1] > 0) != (s.x[i] > 0)) {
      ++n;
      last = s.t[i - 1] + (s.t[i] - s.t[i - 1]) * s.x[i - 1] / (s.x[i - 1] - s.x[i]);
    }
  return n == 0 ? 0.0 : (n - 0.5) * M_PI / last;
}

// the largest distance of x and v from the closed form
double WorstOf(const TSeries& s, double w) {
  double worst = s.t.empty() ? 1e9 : 0.0;
  for (size_t i = 0; i < s.t.size() && i < s.x.size() && i < s.v.size(); ++i) {
    worst = std::max(worst, std::fabs(s.x[i] - 0.1 * std::cos(w * s.t[i])));
    worst = std::max(worst, std::fabs(s.v[i] + 0.1 * w * std::sin(w * s.t[i])) / w);
  }
  return worst;
}

// the CSV file: its header fields and its rows of numbers
struct TCsv {
  std::vector<std::string> head;
  std::vector<std::vector<double>> rows;
  bool ok = true;
};
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string x;
  while (std::getline(ss, x, ',')) f.push_back(x);
  return f;
}
TCsv ReadCsv(const std::string& path) {
  TCsv c;
  std::stringstream ss(ReadFile(path));
  std::string line;
  while (std::getline(ss, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    else c.ok = false;  // every line ends with CR LF
    if (c.head.empty()) {
      c.head = Fields(line);
      continue;
    }
    std::vector<double> row;
    for (const std::string& f : Fields(line)) {
      double v = 0.0;
      const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
      if (ec != std::errc() || end != f.data() + f.size()) c.ok = false;
      row.push_back(v);
    }
    c.rows.push_back(row);
  }
  return c;
}

class SweepFolder : public ::testing::Test {
 protected:
  TempDir dir{"qwsweep"};
  std::string folder = dir.path + "/Spring";

  void SetUp() override {
    fs::create_directories(folder);
    WriteFile(folder + "/input.dat", kSweepModel);
    WriteFile(folder + "/Spring.var", kSweepVariables);
    WriteFile(folder + "/last.icf", SweepControlFile("1"));
    WriteFile(folder + "/macros", kSweepMacros);
    // the sanitized program's leak check knows the system's leaks
    ::setenv("LSAN_OPTIONS", "suppressions=" QW_LSAN_FILE ":print_suppressions=0", 0);
  }
  TCommand Batch(const std::vector<std::string>& args) {
    std::vector<std::string> a{folder, "/b"};
    a.insert(a.end(), args.begin(), args.end());
    return Command(Program(), a, 120000);
  }
  TCommand Gather(const std::vector<std::string>& args) {
    std::vector<std::string> a{Script("scripts/gather")};
    a.insert(a.end(), args.begin(), args.end());
    return Command("python3", a);
  }
  // the gathered list, read as the program reads it, against each variant's own results and the closed form
  void ExpectGathered(const std::string& base, const std::vector<TVariant>& variants) {
    TVariableList list;
    list.CheckOutCompability = false;
    ASSERT_TRUE(list.LoadFromFile(base + ".tgr")) << ReadFile(base + ".tgr");
    ASSERT_EQ(list.Pages.Count(), 2);
    EXPECT_EQ(list.Pages[0]->PageCaption, "x");
    EXPECT_EQ(list.Pages[1]->PageCaption, "v");
    ASSERT_EQ(list.TotalVarCount(), static_cast<int32_t>(2 * variants.size()));
    // the result list of one run: time, then the variables in running order
    EXPECT_EQ(fs::file_size(base + ".sgr"), (2 * variants.size() + 1) * 101 * sizeof(float));
    const TCsv csv = ReadCsv(base + ".csv");
    EXPECT_TRUE(csv.ok);
    ASSERT_EQ(csv.head.size(), 2 * variants.size() + 1);
    EXPECT_EQ(csv.head[0], "t");
    ASSERT_EQ(csv.rows.size(), 101u);
    for (size_t i = 0; i < variants.size(); ++i) {
      const TVariant& v = variants[i];
      SCOPED_TRACE(v.set);
      const std::string xName = std::string("x_") + v.set, vName = std::string("v_") + v.set;
      EXPECT_EQ(list.Pages[0]->VarsList[static_cast<int32_t>(i)]->v_ident, xName);
      EXPECT_EQ(list.Pages[0]->VarsList[static_cast<int32_t>(i)]->v_comment, v.set);
      const TSeries gathered = ReadSeries(base + ".tgr", xName, vName);
      const TSeries own = ReadSeries(folder + "/" + v.set + "/Spring.tgr", "x", "v");
      EXPECT_EQ(gathered.t, own.t);
      EXPECT_EQ(gathered.x, own.x);
      EXPECT_EQ(gathered.v, own.v);
      EXPECT_NEAR(FrequencyOf(gathered), v.w, 1e-4 * v.w);
      EXPECT_LT(WorstOf(gathered, v.w), 5e-5);
      // the CSV's columns: x of every variant, then v of every variant
      const size_t xc = 1 + i, vc = 1 + variants.size() + i;
      EXPECT_EQ(csv.head[xc], xName);
      EXPECT_EQ(csv.head[vc], vName);
      for (size_t r = 0; r < csv.rows.size() && r < own.t.size(); ++r) {
        ASSERT_EQ(csv.rows[r].size(), csv.head.size());
        // the numbers read back as the stored single floats
        EXPECT_EQ(static_cast<float>(csv.rows[r][0]), own.t[r]);
        EXPECT_EQ(static_cast<float>(csv.rows[r][xc]), own.x[r]);
        EXPECT_EQ(static_cast<float>(csv.rows[r][vc]), own.v[r]);
      }
    }
  }
};

TEST_F(SweepFolder, GatherPutsTheVariantsIntoOneListTheProgramReadsAndACsv) {
  for (const TVariant& v : kVariants) {
    const TCommand r = Batch({std::string("/set=") + v.set});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  const TCommand g = Gather({folder});
  EXPECT_EQ(g.exitCode, 0) << g.err;
  ExpectGathered(folder + "/Spring_sweep", {std::begin(kVariants), std::end(kVariants)});
  // named variants and variables, into a file named on the command line
  const TCommand named = Gather({"--set", "w20", "--set", "w5", "--out", dir.path + "/two.csv", folder, "x"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  TVariableList list;
  list.CheckOutCompability = false;
  ASSERT_TRUE(list.LoadFromFile(dir.path + "/two.tgr"));
  ASSERT_EQ(list.TotalVarCount(), 2);
  EXPECT_EQ(list.VariableAt(0)->v_ident, "x_w20");
  EXPECT_EQ(list.VariableAt(1)->v_ident, "x_w5");
  EXPECT_EQ(ReadCsv(dir.path + "/two.csv").head, (std::vector<std::string>{"t", "x_w20", "x_w5"}));
}

TEST_F(SweepFolder, TheVariablesListWindowOpensTheGatheredListAndCopiesItsValues) {
  for (const TVariant& v : {kVariants[0], kVariants[2]}) ASSERT_EQ(Batch({std::string("/set=") + v.set}).exitCode, 0);
  ASSERT_EQ(Gather({folder}).exitCode, 0);
  GuiApp();
  ASSERT_TRUE(LoadResFile(BinFolder() + "/qw.rsc"));
  std::vector<std::string> said;
  foundation::Services().MessageBox = [&said](const TMessageRequest& r, bool&) {
    said.push_back(r.Msg);
    return mrOk;
  };
  const std::string chosen = folder + "/Spring_sweep.tgr";
  foundation::Services().FileDialog = [&chosen](const TFileDialogRequest&, std::string& name) {
    name = chosen;
    return true;
  };
  // a new variables list window; Open, the gathered list's name typed into the dialog
  TVariableList list;
  TVarListForm* w = ShowVariableList(list);
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->btnOpen, Qt::LeftButton);
  EXPECT_TRUE(said.empty()) << said.front();
  EXPECT_EQ(list.Mode(), vlFile);
  EXPECT_TRUE(w->ReadOnly());
  ASSERT_EQ(w->TabControl->count(), 2);
  EXPECT_EQ(w->TabControl->tabText(0).toStdString(), "x");
  EXPECT_EQ(w->TabControl->tabText(1).toStdString(), "v");
  ASSERT_EQ(w->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(w->ListView->topLevelItem(0)->text(0).toStdString(), "x_w5");
  EXPECT_EQ(w->ListView->topLevelItem(1)->text(0).toStdString(), "x_w20");
  // both variables of the page selected: their values as text, the time first
  w->ListView->selectAll();
  const std::vector<std::string> lines = w->ExportLines();
  const TSeries w5 = ReadSeries(folder + "/w5/Spring.tgr", "x", "v");
  const TSeries w20 = ReadSeries(folder + "/w20/Spring.tgr", "x", "v");
  size_t rows = 0;
  for (const std::string& l : lines) {
    if (l.empty() || l[0] == '%') continue;
    std::istringstream in(l);
    double t = 0, a = 0, b = 0;
    ASSERT_TRUE(in >> t >> a >> b) << l;
    ASSERT_LT(rows, w5.t.size());
    EXPECT_NEAR(t, w5.t[rows], 1e-7);
    EXPECT_NEAR(a, w5.x[rows], 1e-8);
    EXPECT_NEAR(b, w20.x[rows], 1e-8);
    ++rows;
  }
  EXPECT_EQ(rows, 101u);
  w->close();
  QApplication::processEvents();
  foundation::Services().MessageBox = nullptr;
  foundation::Services().FileDialog = nullptr;
}

TEST_F(SweepFolder, GatherLeavesOutWhatIsNotAWholeRunOfTheSameTimesAndSaysSo) {
  for (const TVariant& v : kVariants) ASSERT_EQ(Batch({std::string("/set=") + v.set}).exitCode, 0);
  // w10 stopped half-way: its times are not the others'; w20's values never written whole
  WriteFile(folder + "/half.icf", SweepControlFile("0.5"));
  ASSERT_EQ(Batch({"half.icf", "/set=w10"}).exitCode, 0);
  fs::rename(folder + "/w20/Spring.sgr", folder + "/w20/Spring.igr");
  const TCommand g = Gather({folder});
  EXPECT_EQ(g.exitCode, 1);
  EXPECT_NE(g.err.find("w10: left out: its output times differ"), std::string::npos) << g.err;
  EXPECT_NE(g.err.find("w20: left out: its run did not end"), std::string::npos) << g.err;
  ExpectGathered(folder + "/Spring_sweep", {kVariants[0], kVariants[3]});
  // nothing at all to gather: no file is written
  const TCommand none = Gather({"--set", "w20", "--out", dir.path + "/none", folder});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir.path + "/none.tgr"));
  // a variable no variant has
  const TCommand unknown = Gather({"--out", dir.path + "/unknown", folder, "y"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("no variable y"), std::string::npos) << unknown.err;
  EXPECT_FALSE(fs::exists(dir.path + "/unknown.tgr"));
}

TEST_F(SweepFolder, SweepRefusesWhatWouldNotRunBeforeAnythingIsSubmitted) {
  // no cluster is named: a case that passed its checks would stop at that
  ::unsetenv("SLURM_CONF");
  fs::create_directories(dir.path + "/NoMacros");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {"no such folder", {dir.path + "/Missing"}, "no model folder"},
      {"no such program", {"--program", dir.path + "/QWSprig", folder}, "no program"},
      {"a value set the folder does not have", {folder, "w5", "w7"}, "no value set \"w7\""},
      {"a value set of another macro", {folder, "Damping:w5"}, "no value set \"Damping:w5\""},
      {"a value set named twice", {folder, "w5", "W5"}, "named twice"},
      {"no such macro", {"--macro", "Damping", folder}, "no macro \"Damping\""},
      {"no macros and no value set named", {dir.path + "/NoMacros"}, "no identifier macros"},
      {"no cluster", {folder, "w5", "Stiffness:w10"}, "no Slurm configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> a{Script("scripts/sweep")};
    if (c.args.front() != "--program") a.insert(a.end(), {"--program", Program()});
    a.insert(a.end(), c.args.begin(), c.args.end());
    const TCommand r = Command("python3", a);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  // nothing was written into the model folder
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

// ---- on a one-node Slurm ----

// the value of "Key=" in a line of scontrol's output
std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

class SweepOnSlurm : public SweepFolder {
 protected:
  QProcess slurm;
  std::string slurmDir;

  void SetUp() override {
    SweepFolder::SetUp();
    for (const char* p : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel", "scontrol"})
      if (Command("sh", {"-c", std::string("command -v ") + p}).exitCode != 0)
        GTEST_SKIP() << "Slurm is not installed (" << p << "): scripts/install-deps installs it";
    if (::geteuid() != 0) GTEST_SKIP() << "the local Slurm runs as root";
    // the daemons in a network namespace of this process: the loopback only
    // (where none can be made they listen beside the machine's own, still reached on 127.0.0.1)
    if (::unshare(CLONE_NEWNET) != 0) std::printf("no network namespace of its own: the host's loopback\n");
    fs::create_directories(QW_SLURM_ROOT);
    std::string tmpl = std::string(QW_SLURM_ROOT) + "/run-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    slurmDir = tmpl;
    // the socket's path fits a socket address
    ASSERT_LT(slurmDir.size() + 20, 108u) << slurmDir;
    ::setenv("SLURM_CONF", (slurmDir + "/slurm.conf").c_str(), 1);
    // the daemons go with this process, also when it dies
    slurm.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    slurm.start("bash", {QString::fromStdString(Script("tests/app_batch/local-slurm")), QString::fromStdString(slurmDir)});
    ASSERT_TRUE(slurm.waitForStarted());
    std::string said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (said.find("ready") == std::string::npos && slurm.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < until) {
      slurm.waitForReadyRead(200);
      said += slurm.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(said.find("ready"), std::string::npos)
        << "the local Slurm did not come up: " << slurm.readAllStandardError().toStdString() << Logs();
  }
  void TearDown() override {
    // the jobs first (their runs end), then the daemons by their pids (local-slurm's trap)
    if (slurm.state() == QProcess::Running) {
      Command("scancel", {"--user=root"}, 10000);
      WaitUntilNoJobs(20);
      slurm.terminate();
      if (!slurm.waitForFinished(20000)) {
        slurm.kill();
        slurm.waitForFinished();
      }
    }
    ::unsetenv("SLURM_CONF");
    std::error_code ec;
    if (!slurmDir.empty() && !HasFailure()) fs::remove_all(slurmDir, ec);
  }
  std::string Logs() const {
    std::string s;
    for (const char* f : {"/slurmctld.log", "/slurmd.log"}) s += "\n" + std::string(f) + ":\n" + ReadFile(slurmDir + f);
    return s;
  }
  // true once the controller lists no pending, running or completing job
  bool WaitUntilNoJobs(int seconds, const std::string& job = "") {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      std::vector<std::string> a{"-h", "-o", "%i %T"};
      if (!job.empty()) a.push_back("--jobs=" + job);
      const TCommand q = Command("squeue", a, 10000);
      if (q.exitCode == 0 && q.out.find_first_not_of(" \r\n") == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
  // the state and exit code of each array task of a job, by task
  std::map<int, std::pair<std::string, std::string>> TaskStates(const std::string& job) {
    std::map<int, std::pair<std::string, std::string>> tasks;
    const TCommand s = Command("scontrol", {"-o", "show", "job", job});
    std::stringstream ss(s.out);
    std::string line;
    while (std::getline(ss, line)) {
      const std::string task = Field(line, "ArrayTaskId");
      if (!task.empty()) tasks[std::stoi(task)] = {Field(line, "JobState"), Field(line, "ExitCode")};
    }
    return tasks;
  }
  TCommand Sweep(const std::vector<std::string>& args) {
    std::vector<std::string> a{Script("scripts/sweep"), "--program", Program()};
    a.insert(a.end(), args.begin(), args.end());
    return Command("python3", a);
  }
  std::string TaskOutput(const std::string& job, int task) const {
    return ReadFile(folder + "/slurm-" + job + "_" + std::to_string(task) + ".out");
  }
};

TEST_F(SweepOnSlurm, FourVariantsRunAsAJobArrayAndGatherToTheirClosedForms) {
  // every value set of the folder's macros, one array task each
  const TCommand s = Sweep({folder});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  const std::string job = s.out.substr(0, s.out.find_first_of("\r\n"));
  ASSERT_FALSE(job.empty());
  ASSERT_TRUE(WaitUntilNoJobs(90, job)) << "the array did not end" << Logs();
  const auto tasks = TaskStates(job);
  ASSERT_EQ(tasks.size(), 4u) << Logs();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kVariants[i].set);
    EXPECT_EQ(tasks.at(i).first, "COMPLETED") << TaskOutput(job, i);
    EXPECT_EQ(tasks.at(i).second, "0:0");
    // the task's output: the run's progress, no message
    EXPECT_EQ(TaskOutput(job, i).find("[error]"), std::string::npos) << TaskOutput(job, i);
    // each variant in its own folder, swinging at its own frequency
    const TSeries own = ReadSeries(folder + "/" + kVariants[i].set + "/Spring.tgr", "x", "v");
    EXPECT_EQ(own.t.size(), 101u);
    EXPECT_NEAR(FrequencyOf(own), kVariants[i].w, 1e-4 * kVariants[i].w);
    EXPECT_LT(WorstOf(own, kVariants[i].w), 5e-5);
  }
  // the model folder's own results were not written by any task
  EXPECT_FALSE(fs::exists(folder + "/Spring.tgr"));
  const TCommand g = Gather({folder});
  EXPECT_EQ(g.exitCode, 0) << g.err;
  ExpectGathered(folder + "/Spring_sweep", {std::begin(kVariants), std::end(kVariants)});
}

TEST_F(SweepOnSlurm, ACancelledTaskClosesItsResultsWholeAndSaysTheSessionWasLost) {
  // a run far longer than the test, on the sets named: Slurm's scancel ends it
  WriteFile(folder + "/long.icf", SweepControlFile("20000"));
  const TCommand s = Sweep({"--icf", "long.icf", folder, "w5", "Stiffness:w10"});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  const std::string job = s.out.substr(0, s.out.find_first_of("\r\n"));
  // both running: each has said its progress
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((TaskOutput(job, 0).find("Progress:") == std::string::npos ||
          TaskOutput(job, 1).find("Progress:") == std::string::npos) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(TaskOutput(job, 0).find("Progress:"), std::string::npos) << Logs();
  ASSERT_NE(TaskOutput(job, 1).find("Progress:"), std::string::npos) << Logs();
  // the one task cancelled, the other goes on
  ASSERT_EQ(Command("scancel", {job + "_0"}).exitCode, 0);
  ASSERT_TRUE(WaitUntilNoJobs(30, job + "_0")) << Logs();
  EXPECT_EQ(TaskStates(job).at(0).first, "CANCELLED");
  // the task's exit status is the run's: its session lost
  EXPECT_EQ(TaskStates(job).at(0).second, "143:0");
  EXPECT_EQ(TaskStates(job).at(1).first, "RUNNING");
  const std::string out = TaskOutput(job, 0);
  EXPECT_NE(out.find("session was lost"), std::string::npos) << out;
  // its results up to the stop, whole: every output read back on the curve
  EXPECT_FALSE(fs::exists(folder + "/w5/Spring.igr"));
  const TSeries cut = ReadSeries(folder + "/w5/Spring.tgr", "x", "v");
  EXPECT_GT(cut.t.size(), 100u);
  EXPECT_EQ(fs::file_size(folder + "/w5/Spring.sgr"), cut.t.size() * 3 * sizeof(float));
  EXPECT_NEAR(FrequencyOf(cut), 5.0, 1e-4 * 5.0);
  EXPECT_LT(WorstOf(cut, 5.0), 1e-3);
  // the other variant's folder is its own, still being written
  EXPECT_TRUE(fs::exists(folder + "/Stiffness_w10/Spring.igr"));
  ASSERT_EQ(Command("scancel", {job}).exitCode, 0);
  ASSERT_TRUE(WaitUntilNoJobs(30, job)) << Logs();
  EXPECT_NE(TaskOutput(job, 1).find("session was lost"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder + "/Stiffness_w10/Spring.igr"));
  // a gathering of the two stopped runs takes the longer one and names the other
  const TCommand g = Gather({folder});
  EXPECT_EQ(g.exitCode, 1);
  EXPECT_NE(g.err.find("left out"), std::string::npos) << g.err;
}

}  // namespace QW_UNIT
}  // namespace qw::test
