#pragma once
// The timing loop of the generator's benchmarks: each iteration starts a
// fresh generation of the model and runs prepare untimed, times what derive
// does and reads its results untimed in finish, which frees the
// generation's data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/generator/derivation_steps.h"
#include "tests/generator/model_fixtures.h"

namespace qw::genbench {

template <class Prepare, class Derive, class Finish>
void TimeGeneration(benchmark::State& state, const std::string& text, int32_t method, Prepare prepare, Derive derive,
                    Finish finish) {
  genfix::StartModelCoreOnce();
  auto model = genfix::ReadModelText(text);
  for (auto _ : state) {
    state.PauseTiming();
    genfix::StartGeneration(*model, method);
    prepare();
    state.ResumeTiming();
    derive(*model);
    state.PauseTiming();
    finish();
    state.ResumeTiming();
  }
}

}  // namespace qw::genbench
