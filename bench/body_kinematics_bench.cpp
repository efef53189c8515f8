// The direct method's body kinematics of spatial N-link chains (joints
// about z, x and y in turn) and of the generator's test models: the joint
// steps, the body sweep and the partial velocities with common
// subexpressions on. The counters give the recorded subexpression entries
// and the partial-velocity records of all bodies.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/generator_bench.h"
#include "generator/body_kinematics.h"
#include "generator/generator_data.h"
#include "generator/symbols.h"
#include "model/mbs_object.h"

namespace qw {
namespace {

void Derive(benchmark::State& state, const std::string& text) {
  int entries = 0, partials = 0;
  genbench::TimeGeneration(
      state, text, 0, [] {},
      [](TQWMBSObject& model) {
        StartBodyKinematics(model);
        for (int32_t b = 1; b <= BodyCount; ++b) DeriveBodyKinematics(b);
      },
      [&] {
        entries = genfix::CountSubexpressionEntries();
        partials = 0;
        for (const auto& list : BodyPartials) partials += static_cast<int>(list.size());
        FreeBodyKinematics();
        FreeGenerationTables();
      });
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
  Derive(state, genfix::SpatialChain(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Chain)->Arg(3)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qw

BENCHMARK_MAIN();
