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
// A second table takes a row of free masses on springs, fixed at one end,
// started in one of its modes, at 10 200 and 20 400 unknowns: the time per
// step on 1 to 8 threads, and the largest deviation of the masses from the
// mode's closed form at the end, relative to its amplitude (the tree method
// takes no model above 5000 unknowns; at 2400 both are set against each
// other as well); "end bits": a hash of the bits of the one-thread run's end
// positions, which a change that keeps the solver's numbers keeps.
// EBE_BENCH_ROW=0 leaves that table out.
// Usage: ebe_bench [largest chain, default 1700] [rounds, default 3] [solver: cgm|bdj|cholesky]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "integration/ebe/ebe_solver.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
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

// n free masses of 1 kg along x 0.1 apart, each held to the one before (the
// first to the base) by a spring of k; no gravity. Mass j starts moved by
// A sin(j theta) at rest, theta = (2 mode - 1) pi / (2n + 1): the row swings in
// that mode alone, u_j(t) = A sin(j theta) cos(w t), w = 2 sqrt(k) sin(theta / 2)
constexpr double kRowK = 1000.0, kRowA = 1e-3;
double RowTheta(int n) {
  const int mode = std::max(1, (2 * n + 1) / 6);  // theta near pi/3: w near sqrt(k)
  return (2.0 * mode - 1.0) * M_PI / (2.0 * n + 1.0);
}
std::string RowText(int n) {
  const double theta = RowTheta(n);
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \r\n";
  char num[64];
  for (int i = 1; i <= n; ++i)
    t += "with body1; name=\"M" + std::to_string(i) +
         "\"; \r\n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.01; iyz=; izz=0.01; rcx=0; rcy=0; rcz=0; \r\n";
  for (int i = 1; i <= n; ++i) {
    std::snprintf(num, sizeof num, "%.17g", 0.1 * i + kRowA * std::sin(i * theta));
    t += "with joint1; name=\"F" + std::to_string(i) + "\"; type=comm; bd1=\"Base0\"; bd2=\"M" + std::to_string(i) +
         "\"; \r\n  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + num +
         "; \r\n  with et; type=tv; ex=0; ey=1; ez=0; \r\n  with et; type=tv; ex=0; ey=0; ez=1; \r\n"
         "  with et; type=rv; ex=1; ey=0; ez=0; \r\n  with et; type=rv; ex=0; ey=1; ez=0; \r\n"
         "  with et; type=rv; ex=0; ey=0; ez=1; \r\n";
  }
  for (int i = 1; i <= n; ++i)
    t += "with bfrc; name=\"S" + std::to_string(i) + "\"; bd1=\"" + (i == 1 ? std::string("Base0") : "M" + std::to_string(i - 1)) +
         "\"; bd2=\"M" + std::to_string(i) + "\"; \r\n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \r\n"
         "  with scalarforce; name=\"S" + std::to_string(i) + "\"; type=linear; \r\n    f0=0; k=" + std::to_string(kRowK) +
         "; l0=0.1; d=0; q=0; w=0; a=0; \r\n";
  return t + "with end;\r\n";
}

struct TCost {
  double perStep = NAN;  // seconds
  long steps = 0;
  int32_t status = 0;
  double endTime = 0.0;
  // the masses' x at the end (the row's runs)
  std::vector<double> x;
};

// one run of 100 ms at a fixed 1 ms step (the start-up, then Park steps)
TCost RunChain(const std::string& text, int32_t method, int32_t threads, uint8_t solver, bool ends = false) {
  qw::bench::ResetForRun();
  qw::TRunData& run = qw::OwnRunData();
  TCost c;
  if (!run.Main.OpenObject(run, nullptr, text, false)) return c;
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
    c.endTime = qw::CurrentTime;
    const qw::ebe::TSolverProbe p = qw::ebe::Probe(run);
    // the first coordinate of each body: its element's, or the one of its joint to the base
    if (ends && method == 9) {
      for (size_t b = 0; 7 * b < p.X.size(); ++b) c.x.push_back(p.X[7 * b]);
    } else if (ends) {
      qw::TSimSubsystem* S = run.State.SubsystemAsSim(1);
      for (int32_t j = 0; S && j < S->SimJointList.Count(); ++j)
        if (qw::TSimJoint* J = S->SimJointList.GetItem(j); J && J->sCoorIndex >= 0)
          c.x.push_back(S->xss[0][static_cast<size_t>(J->sCoorIndex)]);
    }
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
  run.Main.FreeObject(run);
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
  if (std::getenv("EBE_BENCH_ROW") && std::atoi(std::getenv("EBE_BENCH_ROW")) == 0) return 0;
  // the row in one mode: speed-up and the deviation from the closed form
  std::printf("\nelement-by-element Park (%s), a row of masses on springs in one mode, ms per accepted step (min of %d);\n"
              "|du|/A: the largest deviation from the closed form at the end over the amplitude\n",
              solverWord.c_str(), rounds);
  std::printf("%6s %7s %9s %9s %9s %9s %8s %10s %10s %10s %16s\n", "bodies", "N", "1 thr", "2 thr", "4 thr", "8 thr", "x8",
              "|du|/A", "thr differ", "tree |du|", "end bits");
  for (int n : {400, 1700, 3400}) {
    const std::string text = RowText(n);
    const double theta = RowTheta(n), w = 2.0 * std::sqrt(kRowK) * std::sin(theta / 2.0);
    // the largest deviation of a run's masses from the mode at the run's end, over the amplitude
    auto deviation = [&](const TCost& c) {
      if (c.x.size() != static_cast<size_t>(n)) return static_cast<double>(NAN);
      double d = 0.0;
      for (int j = 1; j <= n; ++j)
        d = std::max(d, std::fabs(c.x[static_cast<size_t>(j - 1)] - 0.1 * j - kRowA * std::sin(j * theta) * std::cos(w * c.endTime)));
      return d / kRowA;
    };
    std::vector<double> best(4, INFINITY);
    std::vector<TCost> last(4);
    const int threads[4] = {1, 2, 4, 8};
    for (int r = 0; r < rounds; ++r)
      for (int k = 0; k < 4; ++k) {
        TCost c = RunChain(text, 9, threads[k], solver, true);
        if (c.status == 0) best[static_cast<size_t>(k)] = std::min(best[static_cast<size_t>(k)], c.perStep);
        last[static_cast<size_t>(k)] = std::move(c);
      }
    // the runs on more threads against the one on one thread
    double differ = 0.0;
    for (int k = 1; k < 4; ++k) {
      if (last[static_cast<size_t>(k)].x.size() != last[0].x.size()) differ = NAN;
      for (size_t j = 0; j < last[0].x.size() && j < last[static_cast<size_t>(k)].x.size(); ++j)
        differ = std::max(differ, std::fabs(last[static_cast<size_t>(k)].x[j] - last[0].x[j]));
    }
    // the tree method's run of the same row, where it takes the model
    double tree = NAN;
    if (6 * n <= 5000) {
      const TCost c = RunChain(text, 5, 1, solver, true);
      if (c.status == 0 && c.x.size() == last[0].x.size()) {
        tree = 0.0;
        for (size_t j = 0; j < c.x.size(); ++j) tree = std::max(tree, std::fabs(c.x[j] - last[0].x[j]) / kRowA);
      }
    }
    // the bits of the one-thread run's end positions, hashed (FNV-1a): a change of the solver that keeps its numbers keeps them
    uint64_t bits = 14695981039346656037ull;
    for (double v : last[0].x) {
      uint64_t u = 0;
      std::memcpy(&u, &v, sizeof u);
      for (int b = 0; b < 8; ++b) bits = (bits ^ ((u >> (8 * b)) & 0xff)) * 1099511628211ull;
    }
    auto ms = [](double s) { return std::isfinite(s) ? s * 1000.0 : NAN; };
    std::printf("%6d %7d %9.3f %9.3f %9.3f %9.3f %8.2f %10.2e %10.2e %10.2e %016llx\n", n, 6 * n, ms(best[0]), ms(best[1]),
                ms(best[2]), ms(best[3]), best[0] / best[3], deviation(last[0]), differ, tree,
                static_cast<unsigned long long>(bits));
    std::fflush(stdout);
  }
  return 0;
}
