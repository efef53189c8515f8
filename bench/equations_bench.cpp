// The derivation of the equations of motion (kinematics, forces, mass matrix
// and generalised forces) of spatial N-link chains by the direct method
// (N = 2 ... 32) and the method of composite bodies (N = 2 ... 64), with common
// subexpressions on. The counters give what the equations cost to evaluate:
// the subexpression entries and the additions and multiplications printed
// for the operation count, the mass matrix and the generalised forces
// included; the fitted complexity says how the time grows with N.
#include <benchmark/benchmark.h>

#include <string>

#include "generator/body_kinematics.h"
#include "generator/composite_kinematics.h"
#include "generator/expression_printing.h"
#include "generator/force_derivation.h"
#include "generator/generator_data.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/mbs_object.h"
#include "tests/generator/model_fixtures.h"

namespace qw {
namespace {

void DeriveEquations(TQWMBSObject& model, int32_t method) {
  StartBodyKinematics(model);
  if (method == 0) {
    for (int32_t b = 1; b <= BodyCount; ++b) DeriveBodyKinematics(b);
    ProjectForces();
  } else {
    for (int32_t b = 1; b <= BodyCount; ++b) DeriveCompositeKinematics(b);
    ClearBodyDoneMarks();
    for (int32_t b = 1; b <= BodyCount; ++b) CompositeAccelerations(b);
    ProjectForces();
    CompositeForces();
    ClearBodyDoneMarks();
    CompositeInertiaSetup();
    for (int32_t b = 1; b <= BodyCount; ++b) CompositeInertiaSums(b);
    CompositeMassMatrix();
  }
  OptimizeMassMatrix();
}

void BM_Equations(benchmark::State& state) {
  genfix::StartModelCoreOnce();
  const int links = static_cast<int>(state.range(0));
  const int32_t method = static_cast<int32_t>(state.range(1));
  state.SetLabel(std::to_string(links) + " links, " + (method == 0 ? "direct" : "composite bodies"));
  auto model = genfix::ReadModelText(genfix::SpatialChain(links));
  int entries = 0;
  int32_t additions = 0, multiplications = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetGeneratorGlobals();
    SetPackingConstants(8);
    InitSubexpressions();
    PolyEnabled = true;
    GenerationLanguage = 0;
    GenerationMethodCode = method;
    SetUpSymbols(*model);
    AdditionCount = MultiplicationCount = 0;
    state.ResumeTiming();
    DeriveEquations(*model, method);
    state.PauseTiming();
    // what the equation sections print
    for (const auto& row : MassMatrix)
      for (const Reihe* p : row)
        if (p) PrintPoly(p);
    for (const Reihe* p : GeneralizedForces)
      if (p) PrintPoly(p);
    additions = AdditionCount;
    multiplications = MultiplicationCount;
    entries = 0;
    for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) ++entries;
    ReleaseGenerationData();
    state.ResumeTiming();
  }
  state.SetComplexityN(links);
  state.counters["subexpression_entries"] = entries;
  state.counters["additions"] = additions;
  state.counters["multiplications"] = multiplications;
}

// the direct method sums every body's share entry by entry (some N^3): its
// chains stop at 32 links
void Chains(benchmark::internal::Benchmark* b) {
  for (int n : {2, 4, 8, 16, 32}) b->Args({n, 0});
}
void CompositeChains(benchmark::internal::Benchmark* b) {
  for (int n : {2, 4, 8, 16, 32, 64}) b->Args({n, 2});
}
BENCHMARK(BM_Equations)->Name("BM_EquationsDirect")->Apply(Chains)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Equations)
    ->Name("BM_EquationsComposite")
    ->Apply(CompositeChains)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace qw

BENCHMARK_MAIN();
