// Planar N-link pendulum chains (those of mujoco_chain_bench) over 5 s of
// model time on three roads in one process: our run on the compiled task
// library (the C source of the generator, built with g++ as the compile
// driver builds it), our run on the numeric equations, and MuJoCo with RK4.
// Our two runs use Park's method at the default tolerance; MuJoCo runs at the
// step that reaches the end-point accuracy of our library-bound run, all
// against one converged reference (MuJoCo RK4 at a step of 1e-4). Prints CPU
// seconds per model second and microseconds per right-hand side (ours from a
// run with the stage profile on, MuJoCo's one mj_forward), and the ratios.
// "methods": the library-bound run for each generation method. "fair":
// MuJoCo's RK4 at 1 ms against each of our methods on the library at the
// loosest tolerance that is as accurate. "stages [method]": the time of one
// right-hand side by stage on both roads, so that the work the two roads share
// (the solve, the step's bookkeeping) stands beside the work of each.
// "sizes [method] [pascal]": the generated source's lines, bytes and stored
// temporaries, the generation and the compile time against N, with the growth
// exponents. The main table runs the model's default method (composite
// bodies) unless one is given, and gives the whole runs' CPU ratio of library
// over numeric equations from interleaved rounds (min and median).
#include <mujoco/mujoco.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "bench/mujoco_chain.h"
#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "generator/generate_run.h"
#include "generator/generator_data.h"
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "linear/step_values.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"

namespace {

using namespace qw::bench;

namespace fs = std::filesystem;

// the language of the task sources the bench writes
qw::TExtLanguage BenchLanguage = qw::TExtLanguage::C;

// the chain's model folder generated, and compiled when asked, as the generate
// form does it; the seconds it took, -1 when it failed (or made no library)
double GenerateChain(const std::string& objects, const std::string& name, int n, int method, bool compile) {
  SetupOurs();
  const std::string folder = objects + "/" + name;
  fs::create_directories(folder);
  std::ofstream(folder + "/input.dat", std::ios::binary) << ChainText(n);
  qw::TQWMBSObject model(nullptr);
  if (!model.ReadFromFile(folder)) return -1.0;
  model.SetPath(objects);
  model.SetName(name);
  model.fEquationSymbolic = true;
  qw::SyntParam = qw::TSyntParam();
  qw::SyntParam.SyntLanguage = BenchLanguage;
  qw::SyntParam.SyntGenerationMethod = method;
  std::vector<std::string> log;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = qw::GenerateAndCompileModel(model, log, false, compile, false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok && (!compile || fs::exists(folder + "/QWTask.so")) ? seconds : -1.0;
}

double BuildLibrary(const std::string& objects, const std::string& name, int n, int method) {
  return GenerateChain(objects, name, n, method, true);
}

struct TSourceSize {
  long long lines = 0, bytes = 0, temporaries = 0, files = 0;
  std::vector<long long> branches;  // the statements of each branch of the element procedure
};

// the assignments of each branch of the element unit: a branch's statements
// lie in its case of the element procedure or in the procedures of its parts
std::vector<long long> BranchStatements(const std::string& unit, bool pascal) {
  std::vector<long long> r;
  std::ifstream in(unit, std::ios::binary);
  const std::regex part(pascal ? R"(^procedure DoElement([0-9]+)p[0-9]+)" : R"(^void DoElement([0-9]+)p[0-9]+)");
  const std::regex branch(pascal ? R"(^\s+([0-9]+) : begin)" : R"(^\s+case ([0-9]+) :)");
  size_t current = 0;
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, part) || std::regex_search(line, m, branch)) {
      current = static_cast<size_t>(std::stoul(m[1].str()));
      if (r.size() < current) r.resize(current, 0);
      continue;
    }
    if (current > 0 && line.find(pascal ? ":=" : " = ") != std::string::npos && line.find('[') != std::string::npos)
      ++r[current - 1];
  }
  return r;
}

// lines, bytes and stored temporaries (the distinct elements of the task record's array "_" written by
// an assignment) of the task sources of a folder, in the bench's language
TSourceSize SourceSize(const std::string& folder) {
  TSourceSize r;
  const bool pascal = BenchLanguage == qw::TExtLanguage::Pascal;
  const std::string store = pascal ? "_._[" : "_->_[";
  std::vector<bool> seen;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder + (pascal ? "/Pascal" : "/C"), ec)) {
    const std::string ext = e.path().extension().string();
    if (pascal ? ext != ".pas" && ext != ".dpr" && ext != ".inc" : ext != ".cpp" && ext != ".hpp" && ext != ".h") continue;
    ++r.files;
    std::ifstream in(e.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      ++r.lines;
      r.bytes += static_cast<long long>(line.size()) + 1;
      // a store into the record's array: "_->_[k] =" (C) or "_._[k] :=" (Pascal)
      const size_t at = line.find(store);
      if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
      const size_t close = line.find(']', at);
      if (close == std::string::npos || line.find('=', close) == std::string::npos) continue;
      const long k = std::strtol(line.c_str() + at + store.size(), nullptr, 10);
      if (k < 0 || k > 100000000) continue;
      if (static_cast<size_t>(k) >= seen.size()) seen.resize(static_cast<size_t>(k) + 1);
      if (!seen[static_cast<size_t>(k)]) seen[static_cast<size_t>(k)] = true, ++r.temporaries;
    }
    const std::string file = e.path().filename().string();
    // the element unit: the task's name and "E"
    if (file.size() > 5 && file.compare(file.size() - 5, 5, pascal ? "E.pas" : "E.hpp") == 0 && file[0] != '_')
      r.branches = BranchStatements(e.path().string(), pascal);
  }
  return r;
}

struct TRunResult {
  std::vector<double> q;
  double end = 0.0, cpu = 0.0, rhsMicroseconds = 0.0;
  qw::TStageProfile stages;  // filled when the run was profiled
  bool ok = false, library = false;
  int evaluations = 0;
};

// the whole run as the shell makes it, output every 10 ms: on the library of
// the model folder, or on numeric equations of the same text
TRunResult RunOurs(int n, const std::string& objects, const std::string& name, bool library, bool profile = false,
                   int method = qw::imPark, double tol = 0.0) {
  SetupOurs();
  qw::bench::ResetForRun();
  qw::OwnRunData().StageProfile = {};
  qw::OwnRunData().StageProfile.On = profile;
  qw::StepClockOn = profile;
  TRunResult r;
  bool opened;
  if (library) {
    qw::NumericEquationsOnly = false;
    qw::ObjectsFolder = objects;
    qw::CurrentObjectName = name;
    opened = qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, "", false);
  } else {
    opened = qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, ChainText(n), false);
  }
  if (!opened) {
    std::fprintf(stderr, "chain of %d links does not open\n", n);
    return r;
  }
  // the opening sets the run's tolerance; a given one replaces it
  if (tol > 0) qw::IntegrationSettings.Error = tol;
  qw::TSimSubsystem* s = qw::OwnRunData().State.SubsystemAsSim(1);
  r.library = s->DLLPresented && !s->GetNumericEquations();
  const double outputStep = 0.01;
  qw::OwnRunData().State.IntegrationMethod = method;
  qw::IntegrationSettings.EndTime = kEnd;
  qw::IntegrationSettings.OutputStep = outputStep;
  const double start = CpuSeconds();
  // the settings given since the opening reach the open run
  qw::TakeProgramSettings(qw::OwnRunData().Settings);
  if (qw::IntegrBegin(qw::OwnRunData(), 1) == 0) {
    const int intervals = static_cast<int>(std::lround(kEnd / outputStep));
    for (int i = 1; i <= intervals && qw::OwnRunData().State.SimStatus == 0; ++i) {
      double clock = qw::RunClockSeconds();
      if (qw::IntegrRun(qw::OwnRunData(), 1, clock, i * outputStep) != 0 || qw::OwnRunData().Values.StopRequested) break;
    }
  }
  r.cpu = CpuSeconds() - start;
  if (profile && qw::OwnRunData().StageProfile.RightHandSides > 0)
    r.rhsMicroseconds = 1e6 * qw::OwnRunData().StageProfile.RightHandSide / static_cast<double>(qw::OwnRunData().StageProfile.RightHandSides);
  r.stages = qw::OwnRunData().StageProfile;
  qw::OwnRunData().StageProfile = {};
  qw::StepClockOn = false;
  r.end = qw::CurrentTime;
  r.ok = qw::OwnRunData().State.SimStatus == 0 && qw::CurrentTime > kEnd - 1e-9;
  r.evaluations = qw::OwnRunData().Values.EvaluationCount;
  for (int i = 1; i <= n; ++i) r.q.push_back(s->X(i));
  qw::IntegrEnd(qw::OwnRunData(), 1, false);
  qw::integration::ResetServices();
  qw::MainObject().FreeObject(qw::OwnRunData());
  qw::ResetStateSnapshots(qw::OwnRunData());
  qw::NumericEquationsOnly = false;
  qw::ObjectsFolder.clear();
  qw::CurrentObjectName.clear();
  return r;
}

// the best CPU time of three runs, with the profiled right-hand side of a fourth
TRunResult TimedRun(int n, const std::string& objects, const std::string& name, bool library) {
  TRunResult r = RunOurs(n, objects, name, library);
  for (int k = 0; k < 2; ++k) r.cpu = std::min(r.cpu, RunOurs(n, objects, name, library).cpu);
  r.rhsMicroseconds = RunOurs(n, objects, name, library, true).rhsMicroseconds;
  return r;
}

// ---------------------------------------------------------------- MuJoCo

// repeated until 0.2 s of CPU time, the best of three rounds
template <class F>
double BestSeconds(F f) {
  return BestSecondsPerCall(f, 0.2);
}

void PrintMethods(const std::string& objects) {
  std::printf("the library-bound run by generation method, CPU seconds per model second (microseconds per rhs)\n");
  std::printf("%4s |", "N");
  const int methods[] = {0, 1, 2, 3};
  for (int m : methods) std::printf("   method %d: build s  cpu/s (rhs)     |", m);
  std::printf("\n");
  for (int n : {2, 4, 8, 16}) {
    std::printf("%4d |", n);
    for (int m : methods) {
      const std::string name = "Chain" + std::to_string(n) + "m" + std::to_string(m);
      const double build = BuildLibrary(objects, name, n, m);
      if (build < 0) {
        std::printf(" %33s |", "not built");
        continue;
      }
      const TRunResult r = TimedRun(n, objects, name, true);
      std::printf("   %8.2f  %9.3e (%7.2f)%s |", build, r.cpu / kEnd, r.rhsMicroseconds,
                  r.library && r.ok ? " " : "!");
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  std::printf("!: the run did not bind the library or did not reach the end\n");
}

// equal accuracy: MuJoCo's RK4 at its model's step of 1 ms against our run on
// the library with each method at the loosest tolerance (in steps of sqrt(10))
// whose end-point error is at most MuJoCo's, all against one converged
// reference; the numeric equations at that method and tolerance beside it
void PrintFair(const std::string& objects) {
  std::printf("equal accuracy: MuJoCo %s RK4 at 1 ms against our methods on the compiled library at the loosest\n"
              "tolerance as accurate, planar N-link chains over %.0f s; CPU seconds per model second (evaluations)\n",
              mj_versionString(), kEnd);
  std::printf("%4s | %8s %10s |", "N", "mj error", "mj cpu/s");
  for (const TFairMethod& m : kFairMethods) std::printf(" %5s: %7s %8s %10s %10s |", m.name, "tol", "error", "lib cpu/s", "num cpu/s");
  std::printf(" %7s %7s\n", "lib/mj", "num/lib");
  for (int n : {2, 4, 8, 16}) {
    const std::string name = "Fair" + std::to_string(n);
    if (BuildLibrary(objects, name, n, 0) < 0) {
      std::printf("%4d | the library was not built\n", n);
      continue;
    }
    TMuJoCoChain chain(n);
    if (!chain.m) return;
    const TMjAtModelStep mj = StartFairRow(n, chain);
    const double mjError = mj.error, mjCpu = mj.cpu;
    double best = 1e30, bestNumeric = 0.0;
    bool bound = true;
    for (const TFairMethod& m : kFairMethods) {
      bool found = false;
      // Park sits at its maximum step down to tight tolerances: its sweep stops where it grows costly
      const double last = m.code == qw::imPark ? 1e-9 : 1e-12;
      for (double tol = 1e-3; tol > last && !found; tol /= std::sqrt(10.0)) {
        TRunResult r = RunOurs(n, objects, name, true, false, m.code, tol);
        if (!r.ok) continue;
        const double error = MaxDifference(r.q, chain.Run(50000, r.end));
        if (error > mjError) continue;
        found = true;
        bound = bound && r.library;
        double cpu = r.cpu, numeric = 1e30;
        for (int k = 0; k < 2; ++k) cpu = std::min(cpu, RunOurs(n, objects, name, true, false, m.code, tol).cpu);
        for (int k = 0; k < 3; ++k) numeric = std::min(numeric, RunOurs(n, objects, name, false, false, m.code, tol).cpu);
        if (cpu < best) best = cpu, bestNumeric = numeric;
        char lib[32];
        std::snprintf(lib, sizeof lib, "%.2e(%d)", cpu / kEnd, r.evaluations);
        std::printf(" %5s: %7.0e %8.1e %10s %10.2e |", "", tol, error, lib, numeric / kEnd);
      }
      if (!found) std::printf(" %5s: %7s %8s %10s %10s |", "", "-", "-", "not reached", "");
      std::fflush(stdout);
    }
    std::printf(" %7.2f %7.2f%s\n", best / mjCpu, bestNumeric / best, bound ? "" : " (a run did not bind the library)");
  }
  std::printf("lib/mj: our cheapest method on the library over MuJoCo's CPU time at equal or better accuracy\n");
  std::printf("num/lib: the numeric equations over the library at that method and tolerance (whole runs)\n");
}

}  // namespace

int main(int argc, char** argv) {
  mju_user_warning = [](const char*) {};
  const std::string objects =
      std::getenv("QW_BENCH_KEEP") ? std::string(std::getenv("QW_BENCH_KEEP"))
                                   : (fs::temp_directory_path() / ("qw_task_library_bench_" + std::to_string(getpid()))).string();
  fs::create_directories(objects);
  struct TCleanup {
    std::string folder;
    ~TCleanup() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } cleanup{std::getenv("QW_BENCH_KEEP") ? std::string() : objects};
  // "sizes [method] [pascal]": the generated source's size and the generation and compile time against N,
  // with the growth exponent between neighbouring N
  if ((argc >= 2 && argc <= 4) && std::string(argv[1]) == "sizes") {
    const int method = argc >= 3 ? std::atoi(argv[2]) : 2;
    if (argc == 4 && std::string(argv[3]) == "pascal") BenchLanguage = qw::TExtLanguage::Pascal;
    std::printf("generated %s source of planar N-link chains, generation method %d\n",
                BenchLanguage == qw::TExtLanguage::Pascal ? "Pascal (fpc)" : "C (g++)", method);
    std::printf("%4s | %9s %11s %9s %5s | %8s %8s | %6s %6s | %s\n", "N", "lines", "bytes", "temps", "files", "gen s",
                "build s", "p(lin)", "p(bld)", "element branches: statements (p)");
    double lastN = 0, lastLines = 0, lastBuild = 0;
    std::vector<long long> lastBranches;
    const int top = std::getenv("QW_SIZES_TOP") ? std::atoi(std::getenv("QW_SIZES_TOP")) : 64;
    for (int n = 2; n <= top; n *= 2) {
      const std::string name = "Size" + std::to_string(n);
      const double gen = GenerateChain(objects, name, n, method, false);
      if (gen < 0) {
        std::printf("%4d | the generation failed\n", n);
        continue;
      }
      const TSourceSize z = SourceSize(objects + "/" + name);
      const double build = BuildLibrary(objects, name, n, method);
      const double pl = lastN > 0 ? std::log(static_cast<double>(z.lines) / lastLines) / std::log(n / lastN) : 0.0;
      const double pb = lastN > 0 && build > 0 && lastBuild > 0 ? std::log(build / lastBuild) / std::log(n / lastN) : 0.0;
      std::printf("%4d | %9lld %11lld %9lld %5lld | %8.2f %8.2f | %6.2f %6.2f |", n, z.lines, z.bytes, z.temporaries,
                  z.files, gen, build, pl, pb);
      for (size_t b = 0; b < z.branches.size(); ++b) {
        const bool grown = lastN > 0 && b < lastBranches.size() && lastBranches[b] > 0 && z.branches[b] > 0;
        std::printf(" %lld (%.2f)", z.branches[b],
                    grown ? std::log(static_cast<double>(z.branches[b]) / static_cast<double>(lastBranches[b])) / std::log(n / lastN) : 0.0);
      }
      std::printf("\n");
      std::fflush(stdout);
      lastN = n, lastLines = static_cast<double>(z.lines), lastBuild = build, lastBranches = z.branches;
    }
    std::printf("p: the growth exponent from the row above (lines, build time, statements); build s: generation and compile\n");
    std::printf("element branches in order: kinematics, forces, then the mass matrix's products and elements\n");
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "fair") {
    PrintFair(objects);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "methods") {
    PrintMethods(objects);
    return 0;
  }
  // "stages [method]": microseconds per right-hand side by stage, on the library and on the numeric equations
  if ((argc == 2 || argc == 3) && std::string(argv[1]) == "stages") {
    const int method = argc == 3 ? std::atoi(argv[2]) : 0;
    std::printf("microseconds per right-hand side by stage, Park at the default tolerance, generation method %d\n", method);
    std::printf("%4s %4s | %8s %8s %8s %8s %8s %8s\n", "N", "road", "rhs", "kinem", "forces", "mass", "solve", "rest");
    for (int n : {2, 4, 8, 16}) {
      const std::string name = "Stages" + std::to_string(n);
      if (BuildLibrary(objects, name, n, method) < 0) continue;
      for (bool library : {true, false}) {
        const TRunResult r = RunOurs(n, objects, name, library, true);
        const qw::TStageProfile& p = r.stages;
        const double k = p.RightHandSides > 0 ? 1e6 / static_cast<double>(p.RightHandSides) : 0.0;
        std::printf("%4d %4s | %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", n, library ? "lib" : "num", k * p.RightHandSide,
                    k * p.Kinematics, k * p.Forces, k * p.MassMatrix, k * p.Accelerations,
                    k * (p.RightHandSide - p.Kinematics - p.Forces - p.MassMatrix - p.Accelerations));
      }
    }
    return 0;
  }
  // "library N [method]" or "numeric N": only the run of N links on the library (built first) or on the
  // numeric equations, ten times (for a profiler)
  if ((argc == 3 || argc == 4) && (std::string(argv[1]) == "library" || std::string(argv[1]) == "numeric")) {
    const int n = std::atoi(argv[2]);
    const bool library = std::string(argv[1]) == "library";
    if (library && BuildLibrary(objects, "Chain", n, argc == 4 ? std::atoi(argv[3]) : 0) < 0) return 1;
    double cpu = 0.0;
    TRunResult r;
    for (int k = 0; k < 10; ++k) {
      r = RunOurs(n, objects, "Chain", library);
      cpu += r.cpu;
    }
    std::printf("N=%d: %.3e CPU seconds per model second on the %s%s, %d evaluations, end %.6g\n", n, cpu / 10 / kEnd,
                library ? "library" : "numeric equations", r.library == library ? "" : " (not as asked)", r.evaluations,
                r.end);
    return 0;
  }
  // the model's own default: the composite-body method
  const int method = argc == 2 ? std::atoi(argv[1]) : 2;
  std::printf("planar N-link chains, %.0f s of model time; generation method %d, C source built by g++\n", kEnd, method);
  std::printf("ours: Park at the default tolerance, output every 10 ms; MuJoCo %s RK4 at the step of the library run's accuracy\n",
              mj_versionString());
  std::printf("%4s | %7s | %10s %8s %8s %6s | %10s %8s %8s %6s | %10s %7s %8s | %7s %7s %7s | %11s\n", "N", "build s",
              "lib cpu/s", "rhs us", "error", "evals", "num cpu/s", "rhs us", "error", "evals", "mj cpu/s", "steps",
              "fwd us", "num/lib", "lib/mj", "rhs/fwd", "lib/num run");
  bool allBound = true;
  for (int n : {2, 4, 8, 16, 32, 64}) {
    const std::string name = "Chain" + std::to_string(n);
    const double build = BuildLibrary(objects, name, n, method);
    if (build < 0) {
      std::printf("%4d | the library was not built\n", n);
      continue;
    }
    TMuJoCoChain chain(n);
    if (!chain.m) return 1;
    const std::vector<double> ref = chain.Run(50000);
    const TRunResult lib = TimedRun(n, objects, name, true);
    const TRunResult num = TimedRun(n, objects, name, false);
    // whole runs, library and numeric one after the other in each round
    std::vector<double> ratios;
    for (int k = 0; k < 5; ++k) {
      const double l = RunOurs(n, objects, name, true).cpu, u = RunOurs(n, objects, name, false).cpu;
      if (u > 0) ratios.push_back(l / u);
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratioMin = ratios.empty() ? 0.0 : ratios.front(), ratioMed = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    allBound = allBound && lib.library && !num.library;
    if (!lib.ok || !num.ok) {
      std::printf("%4d | a run did not reach the end (library %d, numeric %d)\n", n, lib.ok, num.ok);
      continue;
    }
    const double libError = MaxDifference(lib.q, chain.Run(50000, lib.end));
    const double numError = MaxDifference(num.q, chain.Run(50000, num.end));
    const int mjSteps = MjStepsFor(chain, ref, libError);
    const double mjCpu = BestSeconds([&] { chain.Run(mjSteps); });
    const double fwd = MjForwardMicroseconds(chain);
    std::printf("%4d | %7.2f | %10.3e %8.2f %8.1e %6d | %10.3e %8.2f %8.1e %6d | %10.3e %7d %8.2f | %7.2f %7.2f %7.2f | %5.2f %5.2f\n",
                n, build, lib.cpu / kEnd, lib.rhsMicroseconds, libError, lib.evaluations, num.cpu / kEnd,
                num.rhsMicroseconds, numError, num.evaluations, mjCpu / kEnd, mjSteps, fwd,
                lib.rhsMicroseconds > 0 ? num.rhsMicroseconds / lib.rhsMicroseconds : 0.0, lib.cpu / mjCpu,
                fwd > 0 ? lib.rhsMicroseconds / fwd : 0.0, ratioMin, ratioMed);
    std::fflush(stdout);
  }
  std::printf("build s: generation and compilation of the library (wall seconds)\n");
  std::printf("num/lib: numeric over library time per right-hand side (the target: at least 3 up to 16 links)\n");
  std::printf("lib/mj: library-bound CPU time over MuJoCo's at equal end-point accuracy (the target: at most 1 up to 16 links)\n");
  std::printf("rhs/fwd: our right-hand side on the library over one mj_forward\n");
  std::printf("lib/num run: CPU time of the whole run on the library over the numeric equations' (interleaved, min median)\n");
  if (!allBound) std::printf("warning: a library-bound run did not bind its library\n");
  return 0;
}
