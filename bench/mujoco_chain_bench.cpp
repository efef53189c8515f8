// Planar N-link pendulum chains (N = 2 to 64) over 5 s of model time: our run
// (the run driver with Park's method at the default tolerance, numeric
// equations) against MuJoCo with RK4 at the step that reaches the same
// end-point accuracy. The accuracy of both is measured against a converged
// reference (MuJoCo RK4 at a step of 1e-4, checked against half that step).
// Prints CPU seconds per model second for both, their ratio and the growth
// of the cost per doubling of N; then the cost of one right-hand side (one
// evaluation of the accelerations) by stage beside one mj_forward, from a run
// with the stage profile on (the only run that reads clocks in an evaluation).
// "errors": the global end-point error and the evaluations of Park, Gear, BDF
// and ABM at tolerances 1e-4 to 1e-10 on a pendulum, a double pendulum and a
// 16-link chain. "fair": MuJoCo's RK4 at 1 ms against each of our methods at
// the loosest tolerance that is as accurate. "articulated": the cost of the
// articulated-body recursion against the mass-matrix solve for 8 to 256 links.
// "evaluation": only the table of one evaluation beside one mj_forward;
// "direct N [articulated]": only the direct evaluations of N links (or only
// the articulated-body one), for a profiler; "runs N": only our default run of
// N links, repeated, for a profiler ("runs N count": count times; "runs N count
// method tol": that method at that tolerance, or Runge-Kutta at that fixed step;
// a last word "-acc": with the run setting "acc_and_reaction" off).
// "roads [points] [N ...]": the default and the best road of every method, Runge-Kutta
// at fixed steps among them (with "acc_and_reaction" on and off), against
// MuJoCo's integrators, errors along the run.
#include <mujoco/mujoco.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "bench/dense_cholesky.h"
#include "bench/mujoco_chain.h"
#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "linear/step_values.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace {

using namespace qw::bench;

// ---------------------------------------------------------------- our run

struct TRunResult {
  std::vector<double> q;
  // the time and the joint angles at every output: n angles per output, one after the other
  std::vector<double> outputTimes, outputAngles;
  int links = 0;
  size_t OutputCount() const { return outputTimes.size(); }
  const double* OutputAngles(size_t k) const { return outputAngles.data() + k * static_cast<size_t>(links); }
  qw::TStageProfile stages;  // filled when the run was profiled
  double end = 0.0;  // the time reached: a variable step may pass the last output time
  double cpu = 0.0;
  bool ok = false;
  int evaluations = 0, steps = 0;
  int acceptedSteps = 0;  // of any method, counted after each accepted step
};

// the whole run as the shell makes it, output every 10 ms (or every outputStep); tol 0 keeps the
// default; fixedStep: the run settings' fixed step (Runge-Kutta's), else the default; accAndReaction:
// the run setting "acc_and_reaction" (the accelerations and reactions at the output times; on by default)
TRunResult RunOurs(int n, double tol, int maxIterations = 0, double maxStep = 0.0, bool profile = false,
                   int method = qw::imPark, double fixedStep = 0.0, double outputStep = 0.01,
                   bool accAndReaction = true) {
  SetupOurs();
  qw::bench::ResetForRun();
  qw::OwnRunData().StageProfile = {};
  qw::OwnRunData().StageProfile.On = profile;
  qw::StepClockOn = profile;
  if (maxIterations > 0) qw::SolverSettings.parkmaxiter = maxIterations;
  if (maxStep > 0) qw::SolverSettings.parkmaxstep = maxStep;
  TRunResult r;
  if (!qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, ChainText(n), false)) {
    std::fprintf(stderr, "chain of %d links does not open\n", n);
    return r;
  }
  // the opening sets the run's tolerance; a given one replaces it
  if (tol > 0) qw::IntegrationSettings.Error = tol;
  qw::TSimSubsystem* s = qw::OwnRunData().State.SubsystemAsSim(1);
  qw::OwnRunData().State.IntegrationMethod = method;
  qw::IntegrationSettings.EndTime = kEnd;
  qw::IntegrationSettings.OutputStep = outputStep;
  // the fixed step as the user sets it; the next run has the default again
  const double defaultFixedStep = qw::IntegrationSettings.FixedStep;
  if (fixedStep > 0) qw::IntegrationSettings.FixedStep = fixedStep;
  const bool defaultAccAndReaction = qw::IntegrationSettings.AccAndReaction;
  if (!accAndReaction) qw::IntegrationSettings.AccAndReaction = false;
  // the output rows as the run stores them: at the output time, where a method steps past it and
  // interpolates back
  // (into room made before the run: the recording allocates nothing while the run is timed)
  r.links = n;
  const size_t expected = static_cast<size_t>(std::ceil(kEnd / outputStep)) + 2;
  r.outputTimes.reserve(expected);
  r.outputAngles.reserve(expected * static_cast<size_t>(n));
  qw::integration::Services().StoreStepResults = [&r, s, n] {
    r.outputTimes.push_back(qw::CurrentTime);
    for (int j = 1; j <= n; ++j) r.outputAngles.push_back(s->X(j));
  };
  // every accepted step of any method
  qw::integration::Services().RunEventListener = [&r](int32_t code) {
    if (code == 140) ++r.acceptedSteps;
  };
  const double start = CpuSeconds();
  // the settings given since the opening reach the open run
  qw::TakeProgramSettings(qw::OwnRunData().Settings);
  if (qw::IntegrBegin(qw::OwnRunData(), 1) == 0) {
    // the last interval ends on the end time
    const int intervals = static_cast<int>(std::ceil(kEnd / outputStep - 1e-9));
    for (int i = 1; i <= intervals && qw::OwnRunData().State.SimStatus == 0; ++i) {
      double clock = qw::RunClockSeconds();
      if (qw::IntegrRun(qw::OwnRunData(), 1, clock, i * outputStep) != 0 || qw::OwnRunData().Values.StopRequested) break;
    }
  }
  r.cpu = CpuSeconds() - start;
  qw::IntegrationSettings.FixedStep = defaultFixedStep;
  qw::IntegrationSettings.AccAndReaction = defaultAccAndReaction;
  r.stages = qw::OwnRunData().StageProfile;
  qw::OwnRunData().StageProfile = {};
  r.end = qw::CurrentTime;
  r.ok = qw::OwnRunData().State.SimStatus == 0 && qw::CurrentTime > kEnd - 1e-9;
  r.evaluations = qw::OwnRunData().Values.EvaluationCount;
  r.steps = qw::OwnRunData().Park.AcceptedSteps;
  for (int i = 1; i <= n; ++i) r.q.push_back(s->X(i));
  qw::IntegrEnd(qw::OwnRunData(), 1, false);
  qw::integration::ResetServices();
  qw::MainObject().FreeObject(qw::OwnRunData());
  qw::ResetStateSnapshots(qw::OwnRunData());
  return r;
}

// ---------------------------------------------------------------- MuJoCo

// the stage costs of one right-hand side in microseconds: the whole, kinematics,
// forces, mass matrix, constraints, the solve, and the rest of the evaluation
struct TStageRow {
  int n = 0, evaluations = 0;
  double rhs = 0, kinematics = 0, forces = 0, mass = 0, constraints = 0, solve = 0, rest = 0, mjForward = 0;
  // the whole run without the profile (no clock reads), per evaluation: the step's own work included
  double runPerEvaluation = 0;
  // one evaluation alone, repeated at the initial state as mj_forward is: kinematics, forces, the
  // mass matrix, its profile factor and the solve for the accelerations; no clock reads inside;
  // beside one mj_forward measured side by side with it
  double direct = 0, directMjForward = 0;
  // the same for the articulated-body road (no mass matrix, the recursion for the accelerations)
  double articulated = 0, articulatedMjForward = 0;
  // Eigen's dense Cholesky factor and solve of the same mass matrix alone, beside one mj_forward
  // (0 where this processor cannot run its build)
  double eigen = 0, eigenMjForward = 0;
};

struct TDirectTimes {
  double ours = 0.0, mjForward = 0.0;
  double eigen = 0.0, eigenMjForward = 0.0;
};

// microseconds of one evaluation of the accelerations at the chain's initial state, with the
// stages and the solve the explicit step takes, and of one mj_forward of the same chain in its
// initial state, side by side: blocks of a hundred of each in turn, the best block of each.
// With articulated, the evaluation of the articulated-body road: kinematics, loads and generalized
// forces without the mass matrix, then the recursion for the accelerations.
TDirectTimes DirectEvaluationMicroseconds(int n, TMuJoCoChain& chain, double seconds = 1.0,
                                          bool articulated = false) {
  SetupOurs();
  qw::bench::ResetForRun();
  if (!qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, ChainText(n), false)) return {};
  qw::TSimSubsystem* s = qw::OwnRunData().State.SubsystemAsSim(1);
  qw::TTreeInfo& tree = *qw::OwnRunData().Trees.SimTreeList.front();
  s->IntegrSet.pred_[0] = s->xss[0];
  s->IntegrSet.pred_[1] = s->xss[1];
  tree.SetMMCompute(qw::OwnRunData(), !articulated);
  s->fArticulatedLoads = articulated;
  qw::TStepObject main;
  const int size = s->fSizeCount;
  std::vector<double> b(static_cast<size_t>(size));
  std::vector<int32_t> colEnd(static_cast<size_t>(size));
  double check = 0.0;
  auto evaluate = [&] {
    if (articulated) {
      tree.ClearForceArray(qw::OwnRunData());
      qw::EvaluateEquationsOfMotion(qw::OwnRunData(), tree, main, qw::TForwardStage::Forces);
      s->ArticulatedAccelerations(qw::OwnRunData(), b);
      check += b[0];
      return;
    }
    qw::ForwardDynamics(qw::OwnRunData(), tree, main, {}, qw::TForwardStage::Equations);
    for (int i = 1; i <= size; ++i) b[static_cast<size_t>(i - 1)] = s->ssBVect[1][static_cast<size_t>(i - 1)];
    int32_t status = 0;
    qw::RowProfileStarts(s->ssMassMatrix, size, s->MassIndxHor.data());
    qw::SolveProfileCholesky(qw::OwnRunData().Step, s->ssMassMatrix, {b.data(), nullptr, nullptr}, size, status, s->MassIndxHor.data(),
                             colEnd.data(), true, false);
    check += b[0];
  };
  mj_resetData(chain.m, chain.d);
  for (int i = 0; i < chain.m->nq; ++i) chain.d->qpos[i] = Angle0(i) * kDeg;
  const auto [ours, mj] = BestSecondsPerCallSideBySide(evaluate, [&] { mj_forward(chain.m, chain.d); }, 100, seconds);
  if (!std::isfinite(check)) std::fprintf(stderr, "the accelerations of %d links are not finite\n", n);
  TDirectTimes times{1e6 * ours, 1e6 * mj};
  if (!articulated && qw::bench::DenseCholeskyRuns()) {
    // the peer's factor and solve alone, of the mass matrix and right-hand side of the same state
    qw::ForwardDynamics(qw::OwnRunData(), tree, main, {}, qw::TForwardStage::Equations);
    for (int i = 1; i <= size; ++i) b[static_cast<size_t>(i - 1)] = s->ssBVect[1][static_cast<size_t>(i - 1)];
    qw::bench::TDenseCholesky dense(s->ssMassMatrix, b, size);
    double x = 0.0;
    const auto [eigen, mjBeside] =
        BestSecondsPerCallSideBySide([&] { x += dense.Solve(); }, [&] { mj_forward(chain.m, chain.d); }, 100, seconds);
    if (!std::isfinite(x)) std::fprintf(stderr, "Eigen's factor of the %d-link mass matrix failed\n", n);
    // it solved the same system: its solution is ours
    evaluate();
    double worst = 0.0, size1 = 0.0;
    for (int i = 0; i < size; ++i) {
      worst = std::max(worst, std::fabs(dense.Solution(i) - b[static_cast<size_t>(i)]));
      size1 = std::max(size1, std::fabs(b[static_cast<size_t>(i)]));
    }
    if (!(worst <= 1e-9 * std::max(size1, 1.0)))
      std::fprintf(stderr, "Eigen's solution of the %d-link mass matrix differs from ours by %.3g\n", n, worst);
    times.eigen = 1e6 * eigen;
    times.eigenMjForward = 1e6 * mjBeside;
  }
  qw::MainObject().FreeObject(qw::OwnRunData());
  return times;
}

TStageRow StageCosts(int n, TMuJoCoChain& chain) {
  TStageRow row;
  row.n = n;
  const TRunResult r = RunOurs(n, 0.0, 0, 0.0, true);
  const qw::TStageProfile& p = r.stages;
  const double k = p.RightHandSides > 0 ? 1e6 / static_cast<double>(p.RightHandSides) : 0.0;
  row.evaluations = static_cast<int>(p.RightHandSides);
  row.rhs = k * p.RightHandSide;
  row.kinematics = k * p.Kinematics;
  row.forces = k * p.Forces;
  row.mass = k * p.MassMatrix;
  row.constraints = k * p.Constraints;
  row.solve = k * (p.Accelerations - p.Constraints);
  row.rest = row.rhs - row.kinematics - row.forces - row.mass - k * p.Accelerations;
  row.mjForward = MjForwardMicroseconds(chain);
  double cpu = 1e30;
  int evaluations = 1;
  for (int k = 0; k < 3; ++k) {
    const TRunResult plain = RunOurs(n, 0.0);
    cpu = std::min(cpu, plain.cpu);
    evaluations = std::max(plain.evaluations, 1);
  }
  row.runPerEvaluation = 1e6 * cpu / evaluations;
  const TDirectTimes direct = DirectEvaluationMicroseconds(n, chain);
  row.direct = direct.ours;
  row.directMjForward = direct.mjForward;
  row.eigen = direct.eigen;
  row.eigenMjForward = direct.eigenMjForward;
  const TDirectTimes articulated = DirectEvaluationMicroseconds(n, chain, 1.0, true);
  row.articulated = articulated.ours;
  row.articulatedMjForward = articulated.mjForward;
  return row;
}

void PrintStageHeader() {
  std::printf("one right-hand side in microseconds (stage profile on), beside one mj_forward\n");
  std::printf("%4s | %8s | %8s %8s %8s %8s %8s %8s | %10s | %6s | %8s %6s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s\n",
              "N", "rhs", "kinem", "forces", "mass", "constr", "solve", "rest", "mj_forward", "ratio", "run/ev", "ratio",
              "direct", "mj_fwd", "ratio", "artic", "mj_fwd", "ratio", "eigen", "mj_fwd", "ratio");
}

void PrintStageFooter() {
  std::printf("eigen: Eigen's dense Cholesky factor and solve (LLT, AVX2 and FMA) of the same mass matrix alone,\n"
              "beside one mj_forward\n");
}

void PrintStageRow(const TStageRow& r) {
  std::printf(
      "%4d | %8.2f | %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f | %10.2f | %6.2f | %8.2f %6.2f | %8.2f %8.2f %6.2f | %8.2f %8.2f "
      "%6.2f | %8.2f %8.2f %6.2f\n",
      r.n, r.rhs, r.kinematics, r.forces, r.mass, r.constraints, r.solve, r.rest, r.mjForward,
      r.mjForward > 0 ? r.rhs / r.mjForward : 0.0, r.runPerEvaluation,
      r.mjForward > 0 ? r.runPerEvaluation / r.mjForward : 0.0, r.direct, r.directMjForward,
      r.directMjForward > 0 ? r.direct / r.directMjForward : 0.0, r.articulated, r.articulatedMjForward,
      r.articulatedMjForward > 0 ? r.articulated / r.articulatedMjForward : 0.0, r.eigen, r.eigenMjForward,
      r.eigenMjForward > 0 ? r.eigen / r.eigenMjForward : 0.0);
}

struct TRow {
  int n = 0;
  double oursCpu = 0, oursError = 0, mjCpu = 0, mjError = 0, mjStep = 0;
  int oursEvaluations = 0, oursSteps = 0, mjSteps = 0;
  double referenceCheck = 0, modelCheck = 0;
};

}  // namespace

// the error-control table: for each method and tolerance the global error of
// the end point against the converged reference, and the evaluations it cost
void PrintErrorControl() {
  const TFairMethod methods[] = {{"park", qw::imPark}, {"gear", qw::imGear}, {"bdf", qw::imBDF}, {"abm", qw::imABM}};
  std::printf("error control: end-point error against the converged reference (evaluations) over %.0f s\n", kEnd);
  std::printf("%4s %5s |", "N", "meth");
  for (double tol = 1e-4; tol > 1e-11; tol /= 100) std::printf(" %17.0e |", tol);
  std::printf("\n");
  for (int n : {1, 2, 16}) {
    TMuJoCoChain chain(n);
    if (!chain.m) return;
    const std::vector<double> ref = chain.Run(50000);
    for (const TFairMethod& m : methods) {
      std::printf("%4d %5s |", n, m.name);
      for (double tol = 1e-4; tol > 1e-11; tol /= 100) {
        const TRunResult r = RunOurs(n, tol, 0, 0.0, false, m.code);
        if (!r.ok)
          std::printf(" %17s |", "failed");
        else
          std::printf(" %8.1e (%6d) |", MaxDifference(r.q, chain.Run(50000, r.end)), r.evaluations);
        std::fflush(stdout);
      }
      std::printf("\n");
    }
  }
  std::printf("the reference: MuJoCo RK4 at a step of 1e-4 to the time our run reached\n");
}

// the fair comparison: MuJoCo's RK4 at its model's step of 1 ms against each
// method of ours at the loosest tolerance (in steps of sqrt(10)) whose
// end-point error is at most MuJoCo's, both against one converged reference;
// no output work on either side (our run has no result files or windows)
void PrintFairComparison() {
  std::printf("equal accuracy: MuJoCo %s RK4 at 1 ms against our methods at the loosest tolerance as accurate,\n"
              "planar N-link chains over %.0f s; CPU seconds per model second (evaluations)\n",
              mj_versionString(), kEnd);
  std::printf("%4s | %8s %10s |", "N", "mj error", "mj cpu/s");
  for (const TFairMethod& m : kFairMethods) std::printf(" %5s: %7s %8s %10s |", m.name, "tol", "error", "cpu/s (ev)");
  std::printf(" %6s %5s\n", "best/mj", "");
  for (int n : {2, 4, 8, 16, 32, 64}) {
    TMuJoCoChain chain(n);
    if (!chain.m) return;
    const TMjAtModelStep mj = StartFairRow(n, chain);
    const double mjError = mj.error, mjCpu = mj.cpu;
    double best = 1e30;
    for (const TFairMethod& m : kFairMethods) {
      bool found = false;
      for (double tol = 1e-3; tol > 1e-12 && !found; tol /= std::sqrt(10.0)) {
        TRunResult r = RunOurs(n, tol, 0, 0.0, false, m.code);
        if (!r.ok) continue;
        const double error = MaxDifference(r.q, chain.Run(50000, r.end));
        if (error > mjError) continue;
        found = true;
        double cpu = r.cpu;
        for (int k = 0; k < 2; ++k) cpu = std::min(cpu, RunOurs(n, tol, 0, 0.0, false, m.code).cpu);
        best = std::min(best, cpu);
        char ev[32];
        std::snprintf(ev, sizeof ev, "%.2e(%d)", cpu / kEnd, r.evaluations);
        std::printf(" %5s: %7.0e %8.1e %10s |", "", tol, error, ev);
      }
      if (!found) std::printf(" %5s: %7s %8s %10s |", "", "-", "-", "not reached");
      std::fflush(stdout);
    }
    // a loose end point of a long chain is chaotic: both errors are of the motion's own size
    std::printf(" %6.2f %s\n", best / mjCpu, mjError > 1e-2 ? "chaotic" : "");
  }
  std::printf("best/mj: our cheapest method's CPU time over MuJoCo's at equal or better accuracy\n");
  std::printf("chaotic: MuJoCo's error above 1e-2 rad, where both end points are far from the reference\n");
}

// the articulated-body recursion against the composite-body mass matrix and its
// factorisation, per evaluation of the accelerations of N-link chains
void PrintArticulatedScaling() {
  std::printf("accelerations of one evaluation, microseconds: articulated bodies against the mass matrix and its\n"
              "profile Cholesky solve\n");
  std::printf("%5s | %10s %6s | %10s %6s\n", "N", "articulated", "x", "mass+solve", "x");
  double lastA = 0.0, lastM = 0.0, firstA = 0.0, firstN = 0.0, a = 0.0;
  int n = 0;
  for (n = 8; n <= 256; n *= 2) {
    SetupOurs();
    qw::bench::ResetForRun();
    if (!qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, ChainText(n), false)) return;
    qw::TSimSubsystem* s = qw::OwnRunData().State.SubsystemAsSim(1);
    qw::TTreeInfo& tree = *qw::OwnRunData().Trees.SimTreeList.front();
    s->IntegrSet.pred_[0] = s->xss[0];
    s->IntegrSet.pred_[1] = s->xss[1];
    qw::TStepObject main;
    std::vector<double> qdd;
    auto time = [](auto f) { return 1e6 * BestSecondsPerCall(f, 0.1); };
    // kinematics and the loads on the bodies are common to both roads: the mass matrix road is timed
    // with its forces pass less the articulated road's
    tree.SetMMCompute(qw::OwnRunData(), false);
    s->fArticulatedLoads = true;
    const double forces = time([&] { qw::ForwardDynamics(qw::OwnRunData(), tree, main, {}, qw::TForwardStage::Forces); });
    // the recursion reads what the forces pass left and writes only the bodies' own loads and its scratch
    qw::ForwardDynamics(qw::OwnRunData(), tree, main, {}, qw::TForwardStage::Forces);
    a = time([&] { s->ArticulatedAccelerations(qw::OwnRunData(), qdd); });
    s->fArticulatedLoads = false;
    tree.SetMMCompute(qw::OwnRunData(), true);
    const int size = s->fSizeCount;
    std::vector<double> b(static_cast<size_t>(size));
    std::vector<int32_t> colEnd(static_cast<size_t>(size));
    // the mass matrix and the right-hand side, then the profile Cholesky solve the explicit step takes
    const double m = time([&] {
                       qw::ForwardDynamics(qw::OwnRunData(), tree, main, {}, qw::TForwardStage::Equations);
                       for (int i = 0; i < size; ++i) b[static_cast<size_t>(i)] = s->ssBVect[1][static_cast<size_t>(i)];
                       int32_t status = 0;
                       qw::RowProfileStarts(s->ssMassMatrix, size, s->MassIndxHor.data());
                       qw::SolveProfileCholesky(qw::OwnRunData().Step, s->ssMassMatrix, {b.data(), nullptr, nullptr},
                                                size, status, s->MassIndxHor.data(), colEnd.data(), true, false);
                     }) - forces;
    char ga[16] = "", gm[16] = "";
    if (lastA > 0) std::snprintf(ga, sizeof ga, "%.2f", a / lastA);
    if (lastM > 0) std::snprintf(gm, sizeof gm, "%.2f", m / lastM);
    std::printf("%5d | %10.2f %6s | %10.2f %6s\n", n, a, ga, m, gm);
    if (firstA == 0.0) firstA = a, firstN = n;
    lastA = a;
    lastM = m;
    qw::MainObject().FreeObject(qw::OwnRunData());
  }
  n /= 2;
  std::printf("slope of the articulated bodies' cost over N (log-log, %g to %d links): %.2f\n", firstN, n,
              std::log(lastA / firstA) / std::log(n / firstN));
}

namespace {

// the converged motion at any time: MuJoCo's RK4 at a step of 1e-4 with its
// angles and rates at every step, cubic Hermite between them (the
// interpolation's own error is of the order of the step to the fourth)
class TReference {
 public:
  TReference(TMuJoCoChain& chain, double end, double step = 1e-4) : n_(chain.m->nq), h_(step) {
    const int steps = static_cast<int>(std::ceil(end / h_)) + 1;
    mj_resetData(chain.m, chain.d);
    for (int i = 0; i < n_; ++i) chain.d->qpos[i] = Angle0(i) * kDeg;
    const int integrator = chain.m->opt.integrator;
    chain.m->opt.integrator = mjINT_RK4;
    chain.m->opt.timestep = h_;
    auto keep = [&] {
      q_.insert(q_.end(), chain.d->qpos, chain.d->qpos + n_);
      v_.insert(v_.end(), chain.d->qvel, chain.d->qvel + n_);
    };
    keep();
    for (int k = 0; k < steps; ++k) {
      mj_step(chain.m, chain.d);
      keep();
    }
    chain.m->opt.integrator = integrator;
  }
  // the largest difference of the angles x from the motion at time t
  double Difference(double t, const double* x) const {
    const int last = static_cast<int>(q_.size()) / n_ - 1;
    int k = std::clamp(static_cast<int>(std::floor(t / h_)), 0, last - 1);
    const double s = std::clamp(t / h_ - k, 0.0, 1.0);
    const double h00 = (1 + 2 * s) * (1 - s) * (1 - s), h10 = s * (1 - s) * (1 - s);
    const double h01 = s * s * (3 - 2 * s), h11 = s * s * (s - 1);
    double e = 0.0;
    for (int i = 0; i < n_; ++i) {
      const size_t a = static_cast<size_t>(k * n_ + i), b = a + static_cast<size_t>(n_);
      const double ref = h00 * q_[a] + h10 * h_ * v_[a] + h01 * q_[b] + h11 * h_ * v_[b];
      const double d = std::fabs(x[i] - ref);
      if (!std::isfinite(d)) return HUGE_VAL;
      e = std::max(e, d);
    }
    return e;
  }

 private:
  int n_;
  double h_;
  std::vector<double> q_, v_;
};

const char* IntegratorName(int integrator) {
  switch (integrator) {
    case mjINT_EULER: return "euler";
    case mjINT_RK4: return "rk4";
    default: return "implicit";
  }
}

// MuJoCo with the integrator at a fixed step over the run: the largest error at
// any of its steps, or the CPU seconds of the run alone (no comparisons)
double MjAlongError(TMuJoCoChain& chain, int integrator, int steps, const TReference& ref) {
  mj_resetData(chain.m, chain.d);
  for (int i = 0; i < chain.m->nq; ++i) chain.d->qpos[i] = Angle0(i) * kDeg;
  chain.m->opt.integrator = integrator;
  chain.m->opt.timestep = kEnd / steps;
  double e = 0.0;
  for (int k = 1; k <= steps && e < HUGE_VAL; ++k) {
    mj_step(chain.m, chain.d);
    e = std::max(e, ref.Difference(k * (kEnd / steps), chain.d->qpos));
  }
  chain.m->opt.integrator = mjINT_RK4;
  return e;
}

double MjRunSeconds(TMuJoCoChain& chain, int integrator, int steps) {
  chain.m->opt.integrator = integrator;
  const double t = BestSecondsPerCall([&] { chain.Run(steps); }, 0.05);
  chain.m->opt.integrator = mjINT_RK4;
  return t;
}

// our run's largest error at any of its outputs
double OursAlongError(const TRunResult& r, const TReference& ref) {
  if (!r.ok || r.OutputCount() == 0) return HUGE_VAL;
  double e = 0.0;
  for (size_t k = 0; k < r.OutputCount(); ++k) e = std::max(e, ref.Difference(r.outputTimes[k], r.OutputAngles(k)));
  return e;
}

// one road at one setting: its largest error along the run and its CPU seconds
struct TRoadPoint {
  std::string name;
  double error = HUGE_VAL, cpu = HUGE_VAL;
  // ours: evaluations, accepted steps and outputs; MuJoCo: mj_forward calls (four per RK4 step), steps
  int evaluations = 0, steps = 0, outputs = 0;
};

// the cheapest point whose error is at most the accuracy; none: cpu stays infinite
TRoadPoint Cheapest(const std::vector<TRoadPoint>& points, double accuracy) {
  TRoadPoint best;
  for (const TRoadPoint& p : points)
    if (p.error <= accuracy && p.cpu < best.cpu) best = p;
  return best;
}

}  // namespace

// the default and the best road against MuJoCo, errors taken along the whole
// run: for every N the default road (Park at the opening's settings) beside
// MuJoCo's cheapest run as accurate, then at each accuracy our cheapest
// method and tolerance over MuJoCo's cheapest integrator and step
void PrintRoads(const std::vector<int>& ns, bool everyPoint) {
  const double accuracies[] = {1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
  const int integrators[] = {mjINT_EULER, mjINT_RK4, mjINT_IMPLICIT};
  const TFairMethod methods[] = {{"park", qw::imPark}, {"gear", qw::imGear}, {"bdf", qw::imBDF}, {"abm", qw::imABM}};
  std::printf("roads: planar N-link chains over %.0f s, the largest error along the run (every output; every step of\n"
              "MuJoCo %s), CPU seconds per model second; the reference: RK4 at 1e-4 with Hermite interpolation\n",
              kEnd, mj_versionString());
  std::printf("%4s | %8s | %8s %10s | %21s %10s | %6s ||", "N", "ref chk", "default", "cpu/s", "mujoco as accurate",
              "cpu/s", "ratio");
  for (double a : accuracies) std::printf(" %7.0e |", a);
  std::printf("\n");
  for (int n : ns) {
    TMuJoCoChain chain(n);
    if (!chain.m) return;
    const TReference ref(chain, kEnd + 0.1);
    // the reference against RK4 at half its step, along the run
    const double check = MjAlongError(chain, mjINT_RK4, static_cast<int>(std::lround(kEnd / 5e-5)), ref);
    std::vector<TRoadPoint> mj, ours;
    // MuJoCo's steps from 50 ms down by sqrt(2), as long as they still gain accuracy worth having
    for (int integrator : integrators) {
      for (double h = 0.05; h > 2e-4; h /= std::sqrt(2.0)) {
        const int steps = static_cast<int>(std::lround(kEnd / h));
        const double e = MjAlongError(chain, integrator, steps, ref);
        if (e == HUGE_VAL || e > 1.0) continue;
        char name[48];
        std::snprintf(name, sizeof name, "%s %.2gms", IntegratorName(integrator), 1e3 * kEnd / steps);
        mj.push_back({name, e, MjRunSeconds(chain, integrator, steps), (integrator == mjINT_RK4 ? 4 : 1) * steps, steps});
        if (e < 1e-9) break;
      }
    }
    // the default road: the best of three timings
    TRunResult def = RunOurs(n, 0.0);
    const double defaultError = OursAlongError(def, ref);
    double defaultCpu = def.cpu;
    for (int k = 0; k < 2; ++k) defaultCpu = std::min(defaultCpu, RunOurs(n, 0.0).cpu);
    // every method from a loose tolerance down by sqrt(10), until it is well below the finest accuracy
    // or a run costs too long
    for (const TFairMethod& m : methods) {
      for (double tol = 1e-2; tol > 1e-12; tol /= std::sqrt(10.0)) {
        const TRunResult r = RunOurs(n, tol, 0, 0.0, false, m.code);
        const double e = OursAlongError(r, ref);
        if (e == HUGE_VAL) continue;
        double cpu = r.cpu;
        if (cpu < 2.0)
          for (int k = 0; k < 2; ++k) cpu = std::min(cpu, RunOurs(n, tol, 0, 0.0, false, m.code).cpu);
        char name[48];
        std::snprintf(name, sizeof name, "%s %.0e", m.name, tol);
        ours.push_back({name, e, cpu, r.evaluations, r.acceptedSteps, static_cast<int>(r.OutputCount())});
        if (e < 1e-9 || cpu > 20.0) break;
      }
    }
    // Runge-Kutta at MuJoCo's steps, as the user sets it: the method and the fixed step in the run
    // settings. A step ends on the output time (a longer step would be cut there), so the output step
    // is the multiple of the fixed step nearest the 10 ms of the other runs: every step a whole one
    // Both with the run setting "acc_and_reaction" as it opens (on) and off, as a user who wants only
    // the motion sets it (MuJoCo's step computes no reactions or body accelerations either)
    for (const bool accAndReaction : {true, false})
      for (double h = 0.05; h > 2e-4; h /= std::sqrt(2.0)) {
        const int steps = static_cast<int>(std::lround(kEnd / h));
        const double step = kEnd / steps;
        const double output = step * static_cast<double>(std::max(1L, std::lround(0.01 / step)));
        auto run = [&] { return RunOurs(n, 0.0, 0, 0.0, false, qw::imRungeKutta, step, output, accAndReaction); };
        const TRunResult r = run();
        const double e = OursAlongError(r, ref);
        if (e == HUGE_VAL || e > 1.0) continue;
        double cpu = r.cpu;
        if (cpu < 2.0)
          for (int k = 0; k < 2; ++k) cpu = std::min(cpu, run().cpu);
        char name[48];
        std::snprintf(name, sizeof name, "rk4 %.2gms%s", 1e3 * step, accAndReaction ? "" : " -acc");
        ours.push_back({name, e, cpu, r.evaluations, r.acceptedSteps, static_cast<int>(r.OutputCount())});
        if (e < 1e-9 || cpu > 20.0) break;
      }
    // every setting of both sides, for a comparison over several rounds
    if (everyPoint) {
      for (const TRoadPoint& p : ours)
        std::printf("point %d ours | %s | %.3e | %.6e | %d %d %d\n", n, p.name.c_str(), p.error, p.cpu / kEnd,
                    p.evaluations, p.steps, p.outputs);
      for (const TRoadPoint& p : mj)
        std::printf("point %d mujoco | %s | %.3e | %.6e | %d %d 0\n", n, p.name.c_str(), p.error, p.cpu / kEnd,
                    p.evaluations, p.steps);
    }
    const TRoadPoint mjDefault = Cheapest(mj, defaultError);
    std::printf("%4d | %8.1e | %8.1e %10.3e | %21s %10.3e | %6.2f ||", n, check, defaultError, defaultCpu / kEnd,
                mjDefault.name.c_str(), mjDefault.cpu / kEnd, defaultCpu / mjDefault.cpu);
    // what twice MuJoCo's cost leaves the default road for each of its evaluations
    std::string budget;
    if (def.evaluations > 0 && mjDefault.evaluations > 0 && mjDefault.cpu < HUGE_VAL) {
      char text[320];
      std::snprintf(text, sizeof text,
                    "%4s   default: %d ev %d st, %.2f us/ev | mujoco %s: %d fwd, %.2f us/fwd | twice mujoco leaves "
                    "%.2f us per evaluation, %.3f fwd\n",
                    "", def.evaluations, def.acceptedSteps, 1e6 * defaultCpu / def.evaluations, mjDefault.name.c_str(),
                    mjDefault.evaluations, 1e6 * mjDefault.cpu / mjDefault.evaluations,
                    2e6 * mjDefault.cpu / def.evaluations, 2.0 * mjDefault.evaluations / def.evaluations);
      budget = text;
    }
    for (double a : accuracies) {
      const TRoadPoint o = Cheapest(ours, a), m = Cheapest(mj, a);
      if (o.cpu == HUGE_VAL || m.cpu == HUGE_VAL)
        std::printf(" %7s |", o.cpu == HUGE_VAL ? "-" : "mj -");
      else
        std::printf(" %7.2f |", o.cpu / m.cpu);
    }
    std::printf("\n");
    // which settings the ratios come from
    std::printf("%4s   at each accuracy, ours / mujoco:", "");
    for (double a : accuracies) {
      const TRoadPoint o = Cheapest(ours, a), m = Cheapest(mj, a);
      std::printf(" [%.0e %s / %s]", a, o.cpu == HUGE_VAL ? "-" : o.name.c_str(), m.cpu == HUGE_VAL ? "-" : m.name.c_str());
    }
    std::printf("\n%s", budget.c_str());
    // and what they cost: our error, CPU seconds per model second, evaluations, steps and outputs; MuJoCo's
    // error, CPU seconds per model second, mj_forward calls and steps; the CPU time per evaluation of each
    for (double a : accuracies) {
      const TRoadPoint o = Cheapest(ours, a), m = Cheapest(mj, a);
      if (o.cpu == HUGE_VAL || m.cpu == HUGE_VAL) continue;
      std::printf("%4s   %.0e: ours %-10s err %.1e %.3e cpu/s %6d ev %5d st %4d out %5.2f us/ev | mujoco %-12s err %.1e "
                  "%.3e cpu/s %6d fwd %5d st %5.2f us/fwd\n",
                  "", a, o.name.c_str(), o.error, o.cpu / kEnd, o.evaluations, o.steps, o.outputs,
                  o.evaluations > 0 ? 1e6 * o.cpu / o.evaluations : 0.0, m.name.c_str(), m.error, m.cpu / kEnd,
                  m.evaluations, m.steps, m.evaluations > 0 ? 1e6 * m.cpu / m.evaluations : 0.0);
    }
    std::fflush(stdout);
  }
  std::printf("ref chk: the reference against RK4 at half its step; default: the error of Park at the opening's settings;\n"
              "mujoco as accurate: MuJoCo's cheapest integrator and step with at most that error; ratio: the default\n"
              "road's cost over it; then per accuracy our cheapest method and tolerance over MuJoCo's cheapest\n"
              "(below 1: we are cheaper; -: no run of ours reached it; mj -: none of MuJoCo's did);\n"
              "rk4 <step> of ours: Runge-Kutta at that fixed step, output every multiple of it nearest 10 ms\n"
              "(a step ends on the output time: a step longer than the output interval would run as the interval);\n"
              "-acc: with the run setting \"acc_and_reaction\" off (no accelerations and reactions at the output times);\n"
              "default: the default road's evaluations and steps beside MuJoCo's calls as accurate, and the CPU time\n"
              "per evaluation that twice MuJoCo's cost leaves the default road (in microseconds and in mj_forward)\n");
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "errors") {
    PrintErrorControl();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "fair") {
    mju_user_warning = [](const char*) {};
    PrintFairComparison();
    return 0;
  }
  // "evaluation": only the table of one right-hand side beside one mj_forward, N = 2 to 64
  if (argc == 2 && std::string(argv[1]) == "evaluation") {
    PrintStageHeader();
    for (int n : {2, 4, 8, 16, 32, 64}) {
      TMuJoCoChain chain(n);
      if (!chain.m) return 1;
      PrintStageRow(StageCosts(n, chain));
      std::fflush(stdout);
    }
    PrintStageFooter();
    return 0;
  }
  // "direct N": only the direct evaluation of N links, for a profiler
  // "direct N articulated": the articulated-body road alone
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "direct") {
    const int n = std::atoi(argv[2]);
    TMuJoCoChain chain(n);
    if (!chain.m) return 1;
    if (argc == 3) {
      const TDirectTimes t = DirectEvaluationMicroseconds(n, chain, 4.0);
      std::printf("N=%d: %.2f microseconds per evaluation, %.2f per mj_forward\n", n, t.ours, t.mjForward);
    }
    const TDirectTimes a = DirectEvaluationMicroseconds(n, chain, 4.0, true);
    std::printf("N=%d: %.2f microseconds per articulated-body evaluation, %.2f per mj_forward\n", n, a.ours,
                a.mjForward);
    return 0;
  }
  // "roads [points] [N ...]": the roads of N = 2 to 64 links, or only of the N given; "points": also
  // every setting's error and cost, one line each
  if (argc >= 2 && std::string(argv[1]) == "roads") {
    mju_user_warning = [](const char*) {};
    const bool everyPoint = argc >= 3 && std::string(argv[2]) == "points";
    std::vector<int> ns;
    for (int i = everyPoint ? 3 : 2; i < argc; ++i) ns.push_back(std::atoi(argv[i]));
    if (ns.empty()) ns = {2, 4, 8, 16, 32, 64};
    PrintRoads(ns, everyPoint);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "articulated") {
    PrintArticulatedScaling();
    return 0;
  }
  // "runs N [count]": only our run of N links at the default settings, repeated for four CPU seconds or count
  // times (for a profiler)
  // "runs N count method tol [output]": the run of that method at that tolerance (rk4: tol is the fixed
  // step, the output step that one unless given); a last word "-acc": with "acc_and_reaction" off
  const bool accAndReaction =
      !(argc >= 4 && std::string(argv[1]) == "runs" && std::string(argv[argc - 1]) == "-acc");
  if (!accAndReaction) --argc;
  if ((argc >= 3 && argc <= 7) && std::string(argv[1]) == "runs") {
    const int n = std::atoi(argv[2]);
    const int count = argc >= 4 ? std::atoi(argv[3]) : 0;
    int method = qw::imPark;
    double tol = 0.0, fixedStep = 0.0, output = 0.01;
    if (argc >= 6) {
      const std::string name = argv[4];
      method = name == "gear" ? qw::imGear : name == "bdf" ? qw::imBDF : name == "abm" ? qw::imABM
               : name == "rk4" ? qw::imRungeKutta : qw::imPark;
      (method == qw::imRungeKutta ? fixedStep : tol) = std::atof(argv[5]);
      if (method == qw::imRungeKutta) output = argc == 7 ? std::atof(argv[6]) : fixedStep;
    }
    int runs = 0, evaluations = 0;
    double cpu = 0.0;
    TRunResult r;
    while (count > 0 ? runs < count : cpu < 4.0) {
      r = RunOurs(n, tol, 0, 0.0, false, method, fixedStep, output, accAndReaction);
      if (!r.ok) return 1;
      cpu += r.cpu;
      evaluations = r.evaluations;
      ++runs;
    }
    std::printf("N=%d: %d runs, %.3e CPU seconds per model second, %.2f microseconds per evaluation\n", n, runs,
                cpu / runs / kEnd, 1e6 * cpu / runs / evaluations);
    // the end point and the last output to the last digit: a change that keeps the arithmetic keeps these
    std::printf("%d evaluations, %d steps, %zu outputs; end point: q1 %.17g, q%d %.17g; last output at %.17g: q%d %.17g\n",
                r.evaluations, r.acceptedSteps, r.OutputCount(), r.q.front(), n, r.q.back(), r.outputTimes.back(), n,
                r.outputAngles.back());
    return 0;
  }
  // "ours N [parkmaxstep]": only our run of N links, five times (for a profiler), and its error
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "ours") {
    const int n = std::atoi(argv[2]);
    const double maxStep = argc == 4 ? std::atof(argv[3]) : 0.0;
    double cpu = 0.0;
    TRunResult r;
    for (int k = 0; k < 5; ++k) {
      r = RunOurs(n, 0.0, 0, maxStep);
      cpu += r.cpu;
    }
    TMuJoCoChain chain(n);
    const double error = chain.m ? MaxDifference(r.q, chain.Run(50000, r.end)) : -1.0;
    std::printf("N=%d: %.3e CPU seconds per model second, %d steps, %d evaluations, error %.1e\n", n,
                cpu / 5 / kEnd, r.steps, r.evaluations, error);
    // the end point to the last digit: a change that keeps the arithmetic keeps these
    std::printf("end point: q1 %.17g, q%d %.17g\n", r.q.empty() ? 0.0 : r.q.front(), n, r.q.empty() ? 0.0 : r.q.back());
    if (chain.m) {
      PrintStageHeader();
      PrintStageRow(StageCosts(n, chain));
    }
    return 0;
  }
  // coarse steps that blow up are part of the search
  mju_user_warning = [](const char*) {};
  std::vector<TRow> rows;
  std::vector<TStageRow> stageRows;
  for (int n : {2, 4, 8, 16, 32, 64}) {
    TRow row;
    row.n = n;
    TMuJoCoChain chain(n);
    if (!chain.m) return 1;
    // the converged reference, and how far it moves at half the step
    const std::vector<double> ref = chain.Run(50000);
    row.referenceCheck = MaxDifference(ref, chain.Run(100000));

    // ours at the default tolerance; and at a tight one, which shows that both model the same chain
    const TRunResult ours = RunOurs(n, 0.0);
    if (!ours.ok) {
      std::fprintf(stderr, "our run of %d links did not reach the end\n", n);
      return 1;
    }
    row.oursError = MaxDifference(ours.q, ref);
    row.oursEvaluations = ours.evaluations;
    row.oursSteps = ours.steps;
    {
      const TRunResult tight = RunOurs(n, 1e-7, 3);
      row.modelCheck = MaxDifference(tight.q, chain.Run(static_cast<int>(std::ceil(tight.end / 1e-4)), tight.end));
    }
    // the best of three timings
    row.oursCpu = ours.cpu;
    for (int k = 0; k < 2; ++k) row.oursCpu = std::min(row.oursCpu, RunOurs(n, 0.0).cpu);

    // MuJoCo: the fewest RK4 steps whose end point is as accurate (bisection on the count)
    int lo = 1, hi = 1;
    while (MaxDifference(chain.Run(hi), ref) > row.oursError && hi < 50000) lo = hi, hi *= 2;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      (MaxDifference(chain.Run(mid), ref) > row.oursError ? lo : hi) = mid;
    }
    row.mjSteps = hi;
    row.mjStep = kEnd / hi;
    row.mjError = MaxDifference(chain.Run(hi), ref);
    row.mjCpu = BestSecondsPerCall([&] { chain.Run(hi); }, 0.2);
    rows.push_back(row);
    stageRows.push_back(StageCosts(n, chain));
  }

  std::printf("planar N-link chains, %.0f s of model time; CPU seconds per model second\n", kEnd);
  std::printf("ours: Park, default tolerance %.0e, output every 10 ms; MuJoCo %s: RK4 at the step of equal accuracy\n",
              qw::IntegrationSettings.Error, mj_versionString());
  std::printf("%4s | %10s %8s %7s %7s | %10s %9s %7s %8s | %7s | %6s %6s | %8s %8s\n", "N", "ours cpu/s", "error",
              "steps", "evals", "mujoco cpu", "step", "steps", "error", "ratio", "x ours", "x mjc", "ref chk",
              "model chk");
  for (size_t i = 0; i < rows.size(); ++i) {
    const TRow& r = rows[i];
    char grow[2][16] = {"", ""};
    if (i > 0) {
      std::snprintf(grow[0], sizeof grow[0], "%.2f", r.oursCpu / rows[i - 1].oursCpu);
      std::snprintf(grow[1], sizeof grow[1], "%.2f", r.mjCpu / rows[i - 1].mjCpu);
    }
    std::printf("%4d | %10.3e %8.1e %7d %7d | %10.3e %9.2e %7d %8.1e | %7.2f | %6s %6s | %8.1e %8.1e\n", r.n,
                r.oursCpu / kEnd, r.oursError, r.oursSteps, r.oursEvaluations, r.mjCpu / kEnd, r.mjStep, r.mjSteps,
                r.mjError, r.oursCpu / r.mjCpu, grow[0], grow[1], r.referenceCheck, r.modelCheck);
  }
  std::printf("ratio: our CPU time over MuJoCo's at equal end-point accuracy (below 1: we are faster)\n");
  std::printf("x ours, x mjc: the growth of the cost from N/2 to N\n");
  std::printf("ref chk: the reference against half its step; model chk: ours at tolerance 1e-7 (3 corrector iterations) against it\n");
  std::printf("\n");
  PrintStageHeader();
  for (const TStageRow& r : stageRows) PrintStageRow(r);
  std::printf("kinem: positions, velocities and joint columns; forces: applied and inertia loads, generalized forces;\n"
              "mass: the mass matrix; constr: constraint rows and their elimination; solve: the accelerations from them;\n"
              "rest: the evaluation's own work (step factors, clearing, Euler parameters); ratio: rhs over mj_forward;\n"
              "run/ev: the CPU time of the run without the profile over its evaluations (the method's own work\n"
              "included, no clock reads), and its ratio to mj_forward;\n"
              "direct: one evaluation with its factor and solve, repeated at the initial state as mj_forward is,\n"
              "beside mj_fwd, one mj_forward timed side by side with it (blocks of a hundred of each in turn,\n"
              "the best block of each), and their ratio; artic: the same for the articulated-body road\n");
  PrintStageFooter();
  return 0;
}
