// The derivation of the equations of motion of spatial N-link chains by each
// method (direct, separate bodies, composite bodies, the recursive variant;
// N = 2 ... 64), with common subexpressions on. The counters give what the
// results cost to evaluate: the subexpression entries with their additions
// and multiplications (one per sum term and product factor after the
// first), and those of the method's results printed term by term (the mass
// matrix and generalised forces where the method forms them, else the body
// accelerations and the method's records); the fitted complexity says how
// the time grows with N.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/generator_bench.h"
#include "generator/body_kinematics.h"
#include "generator/composite_kinematics.h"
#include "generator/expression_printing.h"
#include "generator/force_derivation.h"
#include "generator/generator_data.h"
#include "generator/mass_matrix.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/mbs_object.h"

namespace qw {
namespace {

const char* const kMethodNames[] = {"direct", "separate bodies", "composite bodies", "recursive"};

void Print(const Coordin_& v) {
  for (int k = 1; k <= 3; ++k) PrintPoly(v[k]);
}

// what the equation sections of the method print
void PrintResults(int32_t method) {
  if (method == 0 || method == 2) {
    for (const auto& row : MassMatrix)
      for (const Reihe* p : row)
        if (p) PrintPoly(p);
    for (const Reihe* p : GeneralizedForces)
      if (p) PrintPoly(p);
    return;
  }
  for (int32_t b = 1; b <= BodyCount; ++b) {
    const TSBody& B = *SBodyList[static_cast<size_t>(b)];
    Print(B.aci0);
    Print(B.ei0);
    if (method == 1 && SeparateBodyRecords[static_cast<size_t>(b)]) {
      const TSeparateBodyRecord& r = *SeparateBodyRecords[static_cast<size_t>(b)];
      for (const Coordin_& x : r.B) Print(x);
      for (const Coordin_& x : r.D) Print(x);
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= i; ++j) PrintPoly(r.Inertia[i][j]);
      Print(r.Gyroscopic);
    }
  }
}

// a product entry of k factors costs k - 1 multiplications, a sum of k terms k - 1 additions
void EntryOperations(int& additions, int& multiplications) {
  additions = multiplications = 0;
  for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) {
    if (e->Kind == 0)
      multiplications += static_cast<int>(e->Factors.size()) - 1;
    else
      additions += static_cast<int>(e->Terms.size()) - 1;
  }
}

void BM_Equations(benchmark::State& state) {
  const int links = static_cast<int>(state.range(0));
  const int32_t method = static_cast<int32_t>(state.range(1));
  state.SetLabel(std::to_string(links) + " links, " + kMethodNames[method]);
  int entries = 0, entryAdditions = 0, entryMultiplications = 0;
  int32_t additions = 0, multiplications = 0;
  genbench::TimeGeneration(
      state, genfix::SpatialChain(links), method, [] { AdditionCount = MultiplicationCount = 0; },
      [method](TQWMBSObject& model) { genfix::DeriveEquations(model, method); },
      [&] {
        PrintResults(method);
        additions = AdditionCount;
        multiplications = MultiplicationCount;
        entries = genfix::CountSubexpressionEntries();
        EntryOperations(entryAdditions, entryMultiplications);
        ReleaseGenerationData();
      });
  state.SetComplexityN(links);
  state.counters["subexpression_entries"] = entries;
  state.counters["entry_additions"] = entryAdditions;
  state.counters["entry_multiplications"] = entryMultiplications;
  state.counters["printed_additions"] = additions;
  state.counters["printed_multiplications"] = multiplications;
}

void Chains(benchmark::internal::Benchmark* b, int32_t method, int last) {
  for (int n = 2; n <= last; n *= 2) b->Args({n, method});
}
// the direct method sums every body's share entry by entry and searches one
// section of subexpressions for the whole tree: it grows fastest
BENCHMARK(BM_Equations)
    ->Name("BM_EquationsDirect")
    ->Apply([](benchmark::internal::Benchmark* b) { Chains(b, 0, 64); })
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_Equations)
    ->Name("BM_EquationsSeparateBodies")
    ->Apply([](benchmark::internal::Benchmark* b) { Chains(b, 1, 64); })
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_Equations)
    ->Name("BM_EquationsComposite")
    ->Apply([](benchmark::internal::Benchmark* b) { Chains(b, 2, 64); })
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_Equations)
    ->Name("BM_EquationsRecursive")
    ->Apply([](benchmark::internal::Benchmark* b) { Chains(b, 3, 64); })
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace qw

BENCHMARK_MAIN();
