// The numeric equations of planar and spatial chains of N links (N = 2 to
// 256): tree kinematics, the joint columns in global axes, gravity, the
// generalized forces and the mass matrix, as the integrator asks for them at
// every step. Prints the time per evaluation and its growth with N (the
// mass matrix has N^2 / 2 entries, so about 4x per doubling of N is expected
// at large N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/numeric_pass.h"
#include "foundation/messages.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"

namespace {

// a chain of n links; spatial chains turn about x, y and z in turn
std::string ChainText(int n, bool spatial) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  for (int i = 1; i <= n; ++i)
    t += "with body" + std::to_string(i) + "; name=\"L" + std::to_string(i) +
         "\"; \r\n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.05; rcy=0; rcz=0; \r\n";
  const char* axes[3] = {"ex=0; ey=0; ez=1;", "ex=1; ey=0; ez=0;", "ex=0; ey=1; ez=0;"};
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n";
    if (i > 1) t += "  with et; type=tc; ex=0.1; ey=0; ez=0; \r\n";
    t += std::string("  with et; type=rv; ") + axes[spatial ? (i - 1) % 3 : 0] + " coord0=10; \r\n";
  }
  return t + "with end;\r\n";
}

struct Chain {
  std::unique_ptr<qw::TQWMBSObject> model;
  std::unique_ptr<qw::TSimSubsystem> subsystem;
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
  qw::InitStandardFunctions();
  qw::InitFunctionLibrary();
  qw::NumericEquationsOnly = true;
}

Chain MakeChain(int n, bool spatial) {
  Setup();
  Chain c;
  c.model = std::make_unique<qw::TQWMBSObject>(nullptr);
  if (!c.model->ReadFromString(ChainText(n, spatial))) std::fprintf(stderr, "read failed\n");
  c.model->SetSimGlobalIndex(1);
  c.model->SetSimLocalIndex(1);
  c.subsystem = std::make_unique<qw::TSimSubsystem>(c.model.get());
  qw::TSimSubsystem* s = c.subsystem.get();
  s->fssindex = 1;
  qw::OwnRunData().State.SimSubsystems = {s};
  s->Init(qw::OwnRunData());
  s->CreateBodies();
  s->SubsInitialAllocMem();
  s->RefreshExpressions(qw::OwnRunData(), false);
  s->ssMMCompute = true;
  for (int i = 1; i <= s->fSizeCount; ++i) {
    s->X(i) = 0.3 * std::sin(i);
    s->V(i) = 0.5 * std::cos(i);
  }
  return c;
}

// M and the right-hand side at the present state
void Evaluate(qw::TSimSubsystem* s) {
  qw::bench::EvaluateNumericEquations(s);
}

void BM_NumericEquations(benchmark::State& state, bool spatial) {
  Chain c = MakeChain(static_cast<int>(state.range(0)), spatial);
  for (auto _ : state) {
    Evaluate(c.subsystem.get());
    benchmark::DoNotOptimize(c.subsystem->ssMassMatrix.data());
  }
  state.SetComplexityN(state.range(0));
  qw::OwnRunData().State.SimSubsystems.clear();
}

BENCHMARK_CAPTURE(BM_NumericEquations, planar, false)->RangeMultiplier(2)->Range(2, 256)->Complexity();
BENCHMARK_CAPTURE(BM_NumericEquations, spatial, true)->RangeMultiplier(2)->Range(2, 256)->Complexity();

double SecondsPerEvaluation(int n, bool spatial) {
  Chain c = MakeChain(n, spatial);
  int reps = 0;
  const auto t0 = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    Evaluate(c.subsystem.get());
    ++reps;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (elapsed < 0.05);
  qw::OwnRunData().State.SimSubsystems.clear();
  return elapsed / reps;
}

}  // namespace

int main(int argc, char** argv) {
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  // growth with N: time per evaluation and its ratio per doubling of N
  for (bool spatial : {false, true}) {
    double last = 0;
    for (int n = 2; n <= 256; n *= 2) {
      const double t = SecondsPerEvaluation(n, spatial);
      std::printf("%s N=%3d: %10.2f us per evaluation", spatial ? "spatial" : "planar ", n, t * 1e6);
      if (last > 0) std::printf("  (x%.2f for 2N)", t / last);
      std::printf("\n");
      last = t;
    }
  }
  return 0;
}
