// The cost of a step of the element-by-element Park method (code 9) against
// the number of unknowns N (six per body) on hanging chains of revolute
// links, for 1 to 8 worker threads, and of the tree method's Park step on the
// same chains where that still runs in reasonable time. Every run goes
// through the run driver as the program's window drives it; the time per
// accepted step is the interval loop's wall time over the accepted steps
// (min of the rounds). The speed-up on 4 threads is printed for each N; with
// EBE_BENCH_VERBOSE set, the counts of each run and the time its solver steps took;
// with EBE_BENCH_ONLY=n, the chain of n bodies alone; with EBE_BENCH_THREADS=k,
// k threads alone.
// Usage: ebe_bench [largest chain, default 1700] [rounds, default 3] [solver: cgm|bdj|cholesky]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/main_object.h"
#include "simulation/ebe/ebe_solver.h"
#include "simulation/run_settings.h"
#include "integration/services.h"
#include "linear/step_values.h"

namespace {

// n links of 0.1 along x hanging from the base under gravity, each turned a little
std::string ChainText(int n) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  for (int i = 1; i <= n; ++i)
    t += "with body1; name=\"L" + std::to_string(i) +
         "\"; \r\n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.05; rcy=0; rcz=0; \r\n";
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n";
    if (i > 1) t += "  with et; type=tc; ex=0.1; ey=0; ez=0; \r\n";
    t += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + std::to_string(i == 1 ? -60 : 3 * (i % 5)) + "; \r\n";
  }
  return t + "with end;\r\n";
}

struct TCost {
  double perStep = NAN;  // seconds
  long steps = 0;
  int32_t status = 0;
};

// one run of 100 ms at a fixed 1 ms step (the start-up, then Park steps)
TCost RunChain(const std::string& text, int32_t method, int32_t threads, uint8_t solver) {
  qw::bench::ResetForRun();
  qw::TRunData& run = qw::OwnRunData();
  TCost c;
  if (!run.Main.OpenObject(nullptr, text, false)) return c;
  const double outputStep = 0.005, endTime = 0.1;
  qw::IntegrationSettings.Error = 1e-5;
  qw::IntegrationSettings.EndTime = endTime;
  qw::IntegrationSettings.OutputStep = outputStep;
  qw::IntegrationSettings.UseThreads = threads > 1;
  qw::IntegrationSettings.NThreads = threads;
  qw::IntegrationSettings.PSolutionMethod = solver;
  qw::SolverSettings.parkvarstep = false;
  qw::SolverSettings.parkmaxiterconst = 50;
  run.State.IntegrationMethod = method;
  qw::TakeProgramSettings(run.Settings);
  if (qw::IntegrBegin(run, 1) == 0) {
    // the first interval builds the solver and starts; the steps after it are timed
    double inSolver = 0.0, inStage[5] = {0, 0, 0, 0, 0};
    bool timing = false;
    const bool verbose = std::getenv("EBE_BENCH_VERBOSE") != nullptr;
    qw::StepClockOn = verbose;
    qw::integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 140 && timing) {
        inSolver += run.Step.SolverStatistics[1900 - 1];
        for (int k = 0; k < 5; ++k) inStage[k] += run.Step.SolverStatistics[static_cast<size_t>(1900 + k)];
      }
    };
    auto t0 = std::chrono::steady_clock::now();
    long first = 0;
    for (int i = 1; i <= 20 && run.State.SimStatus == 0; ++i) {
      if (i == 2) t0 = std::chrono::steady_clock::now(), first = run.Park.AcceptedSteps, timing = true;
      double clock = qw::RunClockSeconds();
      if (qw::IntegrRun(run, 1, clock, i * outputStep) != 0 || run.Values.StopRequested) break;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    c.steps = run.Park.AcceptedSteps - first;
    const qw::ebe::TSolverProbe p = qw::ebe::Probe(run);
    if (std::getenv("EBE_BENCH_VERBOSE"))
      std::fprintf(stderr, "  %d threads: %ld steps, %lld stages, %lld CG iterations, %d evaluations, %.3f ms in the solver's steps of %.3f ms\n", p.Threads,
                   c.steps, static_cast<long long>(p.Stages), static_cast<long long>(p.CGIterations),
                   run.Values.EvaluationCount, inSolver, 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (verbose)
      std::fprintf(stderr, "    last iterations: kinematics %.3f, forces %.3f, blocks %.3f, solve %.3f, correction %.3f ms\n",
                   inStage[0], inStage[1], inStage[2], inStage[3], inStage[4]);
    qw::StepClockOn = false;
    if (c.steps > 0) c.perStep = s / static_cast<double>(c.steps);
  }
  c.status = run.State.SimStatus;
  qw::IntegrEnd(run, 1, false);
  qw::integration::ResetServices();
  run.Main.FreeObject();
  qw::SolverSettings = qw::TSolverSettings{};
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
  qw::InitStandardFunctions();
  qw::InitFunctionLibrary();
  const int largest = argc > 1 ? std::atoi(argv[1]) : 1700;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string solverWord = argc > 3 ? argv[3] : "cgm";
  const uint8_t solver = solverWord == "bdj" ? qw::psBDJ : solverWord == "cholesky" ? qw::psCholesky : qw::psCGM;
  std::printf("element-by-element Park (%s), hanging revolute chains, ms per accepted step (min of %d)\n",
              solverWord.c_str(), rounds);
  std::printf("%6s %7s %9s %9s %9s %9s %9s %8s\n", "bodies", "N", "1 thr", "2 thr", "4 thr", "8 thr", "tree", "x4");
  // EBE_BENCH_ONLY=n times the chain of n bodies alone
  const int only = std::getenv("EBE_BENCH_ONLY") ? std::atoi(std::getenv("EBE_BENCH_ONLY")) : 0;
  for (int n : {50, 100, 200, 400, 850, 1700}) {
    if (n > largest) break;
    if (only > 0 && n != only) continue;
    const std::string text = ChainText(n);
    std::vector<double> best(5, INFINITY);
    const int threads[4] = {1, 2, 4, 8};
    for (int r = 0; r < rounds; ++r) {
      for (int k = 0; k < 4; ++k) {
        if (std::getenv("EBE_BENCH_THREADS") && std::atoi(std::getenv("EBE_BENCH_THREADS")) != threads[k]) continue;
        const TCost c = RunChain(text, 9, threads[k], solver);
        if (c.status == 0) best[static_cast<size_t>(k)] = std::min(best[static_cast<size_t>(k)], c.perStep);
      }
      // the tree method assembles and factors the chain's mass matrix: up to 400 links
      if (n <= 400) {
        const TCost c = RunChain(text, 5, 1, solver);
        if (c.status == 0) best[4] = std::min(best[4], c.perStep);
      }
    }
    auto ms = [](double s) { return std::isfinite(s) ? s * 1000.0 : NAN; };
    std::printf("%6d %7d %9.3f %9.3f %9.3f %9.3f %9.3f %8.2f\n", n, 6 * n, ms(best[0]), ms(best[1]), ms(best[2]),
                ms(best[3]), ms(best[4]), best[0] / best[2]);
    std::fflush(stdout);
  }
  return 0;
}
