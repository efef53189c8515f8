// The direct method's body kinematics of spatial N-link chains (joints
// about z, x and y in turn) and of the generator's test models: the joint
// steps, the body sweep and the partial velocities with common
// subexpressions on. The counters give the recorded subexpression entries
// and the partial-velocity records of all bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/messages.h"
#include "generator/body_kinematics.h"
#include "generator/generator_data.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/generator/model_fixtures.h"

namespace qw {
namespace {

void StartUp() {
  static bool done = false;
  if (done) return;
  done = true;
  LoadResFile("qw.rsc");
  InitModelCore();
  InitStandardFunctions();
  InitFunctionLibrary();
}

std::unique_ptr<TQWMBSObject> Read(const std::string& text) {
  auto m = std::make_unique<TQWMBSObject>(nullptr);
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  m->ReadFromString(crlf);
  return m;
}

std::string Chain(int n) {
  std::string s = std::string(genfix::kHead) + "with const; cnst=(g# 9.81); cnst=(l# 0.8); cnst=(m# 1.5);\n";
  for (int i = 1; i <= n; ++i) s += genfix::Body(std::to_string(i), "L" + std::to_string(i), "m", "m*l*l/12", "l/2");
  const char* axes[3] = {"ex=0; ey=0; ez=1", "ex=1; ey=0; ez=0", "ex=0; ey=1; ez=0"};
  for (int i = 1; i <= n; ++i) {
    const std::string b1 = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    s += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + b1 +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
    if (i > 1) s += "  with et; type=tc; ex=l; ey=0; ez=0; \n";
    s += "  with et; type=rv; " + std::string(axes[(i - 1) % 3]) + "; coord0=0; \n";
  }
  return s + "with end;\n";
}

void Derive(benchmark::State& state, const std::string& text) {
  StartUp();
  auto model = Read(text);
  int entries = 0, partials = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetGeneratorGlobals();
    SetPackingConstants(8);
    InitSubexpressions();
    PolyEnabled = true;
    GenerationMethodCode = 0;
    SetUpSymbols(*model);
    state.ResumeTiming();
    StartBodyKinematics(*model);
    for (int32_t b = 1; b <= BodyCount; ++b) DeriveBodyKinematics(b);
    state.PauseTiming();
    entries = 0;
    for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) ++entries;
    partials = 0;
    for (const auto& list : BodyPartials) partials += static_cast<int>(list.size());
    FreeBodyKinematics();
    FreeGenerationTables();
    state.ResumeTiming();
  }
  state.counters["subexpression_entries"] = entries;
  state.counters["partial_records"] = partials;
}

void BM_Fixture(benchmark::State& state) {
  const auto fixtures = genfix::Fixtures();
  const auto& f = fixtures[static_cast<size_t>(state.range(0))];
  state.SetLabel(f.name);
  Derive(state, f.text);
}
// pendulum, double pendulum, free body
BENCHMARK(BM_Fixture)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_Chain(benchmark::State& state) {
  state.SetLabel(std::to_string(state.range(0)) + " links");
  Derive(state, Chain(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Chain)->Arg(3)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qw

BENCHMARK_MAIN();
