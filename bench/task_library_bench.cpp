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
// bodies) unless one is given, for N = 2 .. 64: the generated source's lines
// and bytes, its generation and compile time (g++ in one process), and the
// whole runs' CPU ratio of library over numeric equations from interleaved
// rounds (min and median; QW_BENCH_ROUNDS rounds, 5 unless set; QW_BENCH_N
// picks the lengths), and the cross-check of the library's mass matrix and
// generalized forces against the numeric equations' at random states.
#include <mujoco/mujoco.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bench/mujoco_chain.h"
#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "generator/generate_run.h"
#include "generator/generator_data.h"
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "linear/step_values.h"
#include "model/identifiers.h"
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
#include "simulation/sim_tree.h"
#include "simulation/subsystem_arrays.h"
#include "simulation/task_interface.h"

namespace {

using namespace qw::bench;

namespace fs = std::filesystem;

// the language of the task sources the bench writes
qw::TExtLanguage BenchLanguage = qw::TExtLanguage::C;

// the wall seconds of a chain's generation (with the model's save) and of its compilation
struct TBuildTimes {
  double generate = -1.0, compile = 0.0;
  bool ok = false;
  double Total() const { return ok ? generate + compile : -1.0; }
};

// the chain's model folder generated, and compiled when asked, as the generate
// form does it; the compile time runs from the compiler check on
TBuildTimes GenerateChainTimed(const std::string& objects, const std::string& name, int n, int method, bool compile) {
  SetupOurs();
  TBuildTimes r;
  const std::string folder = objects + "/" + name;
  fs::create_directories(folder);
  std::ofstream(folder + "/input.dat", std::ios::binary) << ChainText(n);
  qw::TQWMBSObject model(nullptr);
  if (!model.ReadFromFile(folder)) return r;
  model.SetPath(objects);
  model.SetName(name);
  model.fEquationSymbolic = true;
  qw::SyntParam = qw::TSyntParam();
  qw::SyntParam.SyntLanguage = BenchLanguage;
  qw::SyntParam.SyntGenerationMethod = method;
  std::vector<std::string> log;
  const auto start = std::chrono::steady_clock::now();
  auto generated = start;
  bool checked = false;
  qw::TGenerateRunHooks hooks;
  hooks.CompilerFound = [&](qw::TQWMBSObject& m) {
    generated = std::chrono::steady_clock::now();
    checked = true;
    return qw::TaskCompilerFound(m);
  };
  const bool ok = qw::GenerateAndCompileModel(model, log, false, compile, false, hooks);
  const auto end = std::chrono::steady_clock::now();
  if (!checked) generated = end;
  r.generate = std::chrono::duration<double>(generated - start).count();
  r.compile = std::chrono::duration<double>(end - generated).count();
  r.ok = ok && (!compile || fs::exists(folder + "/QWTask.so"));
  return r;
}

// the seconds of the generation, and of the compilation when asked; -1 when it failed (or made no library)
double GenerateChain(const std::string& objects, const std::string& name, int n, int method, bool compile) {
  return GenerateChainTimed(objects, name, n, method, compile).Total();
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

// ---------------------------------------------------------------- cross-check

// the library's mass matrix and generalized forces against the numeric
// equations of the same chain at random states (the numeric run's M and b,
// the library's M and M a + b at random accelerations a): the largest
// difference of each relative to the largest magnitude of its side, -1 when
// the library cannot be bound
struct TCrossCheck {
  double mass = -1.0, forces = -1.0;
  int states = 0;
};

TCrossCheck CrossCheck(int n, const std::string& objects, const std::string& name) {
  using ProcInit = void (*)(DllConnRec& rec);
  using ProcAllCalc = void (*)(VectRPtr x, VectRPtr v, QWInteger& isubs, double alpha, double alpha2);
  using ProcParCalc = void (*)(double t, QWInteger isubs, VectRPtr parmarr);
  TCrossCheck r;
  SetupOurs();
  qw::bench::ResetForRun();
  if (!qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, ChainText(n), false)) return r;
  qw::TSimSubsystem* S = qw::OwnRunData().State.SubsystemAsSim(1);
  void* lib = S ? dlopen((objects + "/" + name + "/QWTask.so").c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  auto init = lib ? reinterpret_cast<ProcInit>(dlsym(lib, "DllInitData")) : nullptr;
  auto inPzMem = lib ? reinterpret_cast<ProcInitPar>(dlsym(lib, "InPzMem")) : nullptr;
  auto freePzMem = lib ? reinterpret_cast<ProcInitPar>(dlsym(lib, "FreePzMem")) : nullptr;
  auto parCalc = lib ? reinterpret_cast<ProcParCalc>(dlsym(lib, "ParCalc")) : nullptr;
  auto allCalc = lib ? reinterpret_cast<ProcAllCalc>(dlsym(lib, "AllCalc")) : nullptr;
  auto eqCalc = lib ? reinterpret_cast<ProcEq>(dlsym(lib, "EqCalc")) : nullptr;
  const qw::TQWMBSObject* model = qw::MainObject().SimModel;
  // a library without equations of its own (separate bodies, the recursive variant) has nothing to compare
  if (lib && !eqCalc) r.states = -1;
  if (init && inPzMem && freePzMem && parCalc && allCalc && eqCalc && model && model->IdentifierList) {
    qw::TRunData& run = qw::OwnRunData();
    init(run.State.DllConnection);
    inPzMem(1);
    // the model's identifier values, as the run hands them to the parameter procedure
    std::vector<double> parms;
    for (int32_t i = 0; i < model->IdentifierList->Count(); ++i) {
      qw::TIdentifier* id = model->IdentifierList->GetItem(i);
      const std::string idName = qw::Trim(id->Name);
      if (!idName.empty() && idName != "t") parms.push_back(id->GetValue());
    }
    parms.push_back(0.0);
    const int32_t m = S->fSizeCount;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-2.5, 2.5);
    double mWorst = 0.0, mScale = 0.0, qWorst = 0.0, qScale = 0.0;
    for (int state = 0; state < 8; ++state) {
      run.State.SimStatus = 0;
      for (int l = 0; l < 2; ++l)
        for (size_t c = 0; c < S->IntegrSet.pred_[l].size(); ++c) {
          S->IntegrSet.pred_[l][c] = value(rng);
          if (c < S->xss[l].size()) S->xss[l][c] = S->IntegrSet.pred_[l][c];
        }
      // the numeric equations at the state: M and b of M a + b = 0, with the bodies' loads the library reads
      qw::TTreeInfo& tree = *run.Trees.SimTreeList.front();
      tree.SetMMCompute(run, true);
      tree.ClearForceArray(run);
      qw::TStepObject step;
      step.StartNewStep = [] { qw::MainObject().StartNewStep(); };
      qw::EvaluateEquationsOfMotion(run, tree, step, qw::TForwardStage::Equations);
      const double* b = qw::BSlot(*S, 2);
      if (run.State.SimStatus != 0 || !b) return r;
      double* x = S->IntegrSet.pred_[0].data();
      double* v = S->IntegrSet.pred_[1].data();
      CommonData& cd = run.State.CommonDataBlock;
      parCalc(0.0, 1, parms.data());
      // the library's mass matrix (an entry it leaves is zero)
      std::vector<std::vector<double>> rows(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(m), 0.0));
      std::vector<double*> M;
      for (auto& row : rows) M.push_back(row.data());
      std::vector<double> a(static_cast<size_t>(m) + 1, 0.0), F(static_cast<size_t>(m), 0.0);
      cd.KinemCalculation = cd.ForcesCalculation = cd.MassMatrixCalculation = 1;
      cd.APredVector = a.data();
      cd.MMatrixPtr = M.data();
      QWInteger isubs = 1;
      allCalc(x, v, isubs, 0.0, 0.0);
      cd.MassMatrixCalculation = 0;
      cd.MMatrixPtr = nullptr;
      // its generalized forces at random accelerations
      for (int32_t k = 0; k < m; ++k) a[static_cast<size_t>(k)] = value(rng);
      allCalc(x, v, isubs, 0.0, 0.0);
      MatrRPtr Mp = nullptr;
      VectRPtr Fp = F.data();
      eqCalc(&Mp, x, v, &Fp, nullptr, 1);
      cd.APredVector = nullptr;
      cd.KinemCalculation = cd.ForcesCalculation = 0;
      if (isubs != 1) return r;
      for (int32_t i = 1; i <= m; ++i) {
        double Ma = b[i - 1];
        qScale = std::max(qScale, std::fabs(b[i - 1]));
        for (int32_t j = 1; j <= m; ++j) {
          const double want = S->Mass(std::max(i, j), std::min(i, j));
          Ma += want * a[static_cast<size_t>(j - 1)];
          mScale = std::max(mScale, std::fabs(want));
          if (j <= i) mWorst = std::max(mWorst, std::fabs(rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] - want));
        }
        qScale = std::max(qScale, std::fabs(Ma));
        qWorst = std::max(qWorst, std::fabs(F[static_cast<size_t>(i - 1)] - Ma));
      }
      ++r.states;
    }
    r.mass = mWorst / std::max(mScale, 1e-300);
    r.forces = qWorst / std::max(qScale, 1e-300);
    freePzMem(1);
  }
  if (lib) dlclose(lib);
  qw::integration::ResetServices();
  qw::MainObject().FreeObject(qw::OwnRunData());
  qw::ResetStateSnapshots(qw::OwnRunData());
  qw::NumericEquationsOnly = false;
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
  // numeric equations, ten times unless QW_BENCH_REPEAT says (for a profiler)
  if ((argc == 3 || argc == 4) && (std::string(argv[1]) == "library" || std::string(argv[1]) == "numeric")) {
    const int n = std::atoi(argv[2]);
    const bool library = std::string(argv[1]) == "library";
    // a library kept from an earlier call (QW_BENCH_KEEP) is run again without a new build
    const bool kept = std::getenv("QW_BENCH_KEEP") && fs::exists(objects + "/Chain/QWTask.so");
    if (library && !kept && BuildLibrary(objects, "Chain", n, argc == 4 ? std::atoi(argv[3]) : 0) < 0) return 1;
    const int repeat = std::getenv("QW_BENCH_REPEAT") ? std::max(1, std::atoi(std::getenv("QW_BENCH_REPEAT"))) : 10;
    double cpu = 0.0;
    TRunResult r;
    for (int k = 0; k < repeat; ++k) {
      r = RunOurs(n, objects, "Chain", library);
      cpu += r.cpu;
    }
    std::printf("N=%d: %.3e CPU seconds per model second on the %s%s, %d evaluations, end %.6g\n", n, cpu / repeat / kEnd,
                library ? "library" : "numeric equations", r.library == library ? "" : " (not as asked)", r.evaluations,
                r.end);
    return 0;
  }
  // the model's own default: the composite-body method
  const int method = argc == 2 ? std::atoi(argv[1]) : 2;
  std::printf("planar N-link chains, %.0f s of model time; generation method %d, C source built by g++\n", kEnd, method);
  std::printf("ours: Park at the default tolerance, output every 10 ms; MuJoCo %s RK4 at the step of the library run's accuracy\n",
              mj_versionString());
  const int rounds = std::getenv("QW_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("QW_BENCH_ROUNDS"))) : 5;
  std::printf("%4s | %7s %9s %7s %7s | %10s %8s %8s %6s | %10s %8s %8s %6s | %10s %7s %8s | %7s %7s %7s | %11s | %s\n", "N",
              "lines", "bytes", "gen s", "comp s", "lib cpu/s", "rhs us", "error", "evals", "num cpu/s", "rhs us", "error", "evals", "mj cpu/s", "steps",
              "fwd us", "num/lib", "lib/mj", "rhs/fwd", "lib/num run", "cross M   Q");
  bool allBound = true, crossOk = true, crossed = false;
  // the chain lengths: QW_BENCH_N (e.g. "2,32") picks some
  std::vector<int> lengths = {2, 4, 8, 16, 32, 64};
  if (const char* picked = std::getenv("QW_BENCH_N")) {
    lengths.clear();
    for (const char* p = picked; *p;) {
      char* end = nullptr;
      const long n = std::strtol(p, &end, 10);
      if (end == p) break;
      if (n >= 1 && n <= 256) lengths.push_back(static_cast<int>(n));
      p = *end == ',' ? end + 1 : end;
    }
  }
  for (int n : lengths) {
    const std::string name = "Chain" + std::to_string(n);
    const TBuildTimes build = GenerateChainTimed(objects, name, n, method, true);
    if (!build.ok) {
      std::printf("%4d | the library was not built\n", n);
      continue;
    }
    const TSourceSize size = SourceSize(objects + "/" + name);
    TMuJoCoChain chain(n);
    if (!chain.m) return 1;
    const std::vector<double> ref = chain.Run(50000);
    const TRunResult lib = TimedRun(n, objects, name, true);
    const TRunResult num = TimedRun(n, objects, name, false);
    // whole runs, library and numeric one after the other in each round, the first road taking turns
    std::vector<double> ratios;
    for (int k = 0; k < rounds; ++k) {
      double l = 0.0, u = 0.0;
      if (k % 2 == 0) {
        l = RunOurs(n, objects, name, true).cpu;
        u = RunOurs(n, objects, name, false).cpu;
      } else {
        u = RunOurs(n, objects, name, false).cpu;
        l = RunOurs(n, objects, name, true).cpu;
      }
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
    const TCrossCheck cross = CrossCheck(n, objects, name);
    crossOk = crossOk && (cross.states < 0 || (cross.states > 0 && cross.mass >= 0 && cross.mass <= 1e-10 &&
                                               cross.forces >= 0 && cross.forces <= 1e-10));
    crossed = crossed || cross.states >= 0;
    char crossText[32] = "      -       -";
    if (cross.states >= 0) std::snprintf(crossText, sizeof crossText, "%7.1e %7.1e", cross.mass, cross.forces);
    std::printf("%4d | %7lld %9lld %7.2f %7.2f | %10.3e %8.2f %8.1e %6d | %10.3e %8.2f %8.1e %6d | %10.3e %7d %8.2f | %7.2f %7.2f %7.2f | %5.2f %5.2f | %s\n",
                n, size.lines, size.bytes, build.generate, build.compile, lib.cpu / kEnd, lib.rhsMicroseconds, libError, lib.evaluations, num.cpu / kEnd,
                num.rhsMicroseconds, numError, num.evaluations, mjCpu / kEnd, mjSteps, fwd,
                lib.rhsMicroseconds > 0 ? num.rhsMicroseconds / lib.rhsMicroseconds : 0.0, lib.cpu / mjCpu,
                fwd > 0 ? lib.rhsMicroseconds / fwd : 0.0, ratioMin, ratioMed, crossText);
    std::fflush(stdout);
  }
  std::printf("lines, bytes: the generated task source; gen s, comp s: its generation (with the model's save) and\n"
              "its compilation by g++ in one process (wall seconds)\n");
  std::printf("num/lib: numeric over library time per right-hand side (the target: at least 3 up to 16 links)\n");
  std::printf("lib/mj: library-bound CPU time over MuJoCo's at equal end-point accuracy (the target: at most 1 up to 16 links)\n");
  std::printf("rhs/fwd: our right-hand side on the library over one mj_forward\n");
  std::printf("lib/num run: CPU time of the whole run on the library over the numeric equations' (%d interleaved rounds,\n"
              "min median; QW_BENCH_ROUNDS sets the count)\n", rounds);
  std::printf("cross M, Q: the library's mass matrix and M a + b against the numeric equations' at 8 random states and\n"
              "accelerations, the largest difference over the largest magnitude (the cross-check: at most 1e-10);\n"
              "-: the library has no equation procedure of its own (separate bodies, the recursive variant)\n");
  if (!allBound) std::printf("warning: a library-bound run did not bind its library\n");
  std::printf("cross-checks %s\n", !crossOk   ? "FAILED (or the library was not bound) at some N"
                                   : crossed ? "passed at every N"
                                             : "not made: the library has no equation procedure");
  return 0;
}
