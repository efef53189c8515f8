// Common-subexpression extraction on the body frames of the generator's test
// models and of spatial N-link chains: the orientation matrices and
// positions of every body, chained from the joints' transformation records
// of the symbol table, are optimised as one section. The counters give the
// operations of the polynomials written term by term and of the recorded
// entries (one operation per product factor and sum term after the first).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/generator_bench.h"
#include "generator/generator_data.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/mbs_object.h"

namespace qw {
namespace {

// Counts a polynomial as if each term were multiplied out by itself. For 2*x^2*y + z the first
// term has 1 + 2 + 1 = 4 factors and costs 3, z costs 0 and the sum adds 1, so the result is 4. An
// empty polynomial gives 0.
int TermOperations(const Reihe* p) {
  TExpandedPoly list;
  ExpandPoly(p, list);
  int ops = 0;
  for (const TExpandedTerm& t : list) {
    // A coefficient of 1 or -1 costs no multiplication; the small tolerance absorbs rounding.
    int f = std::fabs(std::fabs(t.Coef) - 1.0) > 1e-15 ? 1 : 0;
    for (int k = 1; k <= t.FactorCount; ++k) f += t.FactorExponent[k];
    ops += std::max(f - 1, 0);
  }
  return ops + std::max(static_cast<int>(list.size()) - 1, 0);
}

int EntryOperations() {
  int ops = 0;
  for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next)
    ops += static_cast<int>(e->Kind == 0 ? e->Factors.size() : e->Terms.size()) - 1;
  return ops;
}

// A turns base components into body components, so its transpose brings a shift back to base axes.
// The polynomials are freed by hand, and assigning a frame does not duplicate them.
struct TFrame {
  TransMatr A{};
  Coordin_ r{};
};

// r += A^T (axis * factor)
void Shift(TFrame& f, const Coordin_& axis, const Reihe* factor) {
  Coordin_ s{};
  for (int i = 1; i <= 3; ++i) {
    if (factor) {
      MulPoly(axis[i], factor, s[i]);
    } else {
      // The constant axis is copied because s is freed below, while the axis still belongs to the
      // joint's record.
      s[i] = CopyPoly(axis[i]);
    }
  }
  Coordin_ g = MulMat3Vec(true, f.A, s);
  for (int i = 1; i <= 3; ++i) MergePoly(f.r[i], g[i], f.r[i]);
  FreeVec3(s);
}

void Turn(TFrame& f, TTransformRecord& t, int32_t angleSymbol) {
  TransMatr R = RotationMatrix(angleSymbol, t.Kind == 5 ? 5 : 3, t.Axis, false, 0, t.ConstantAngle);
  TransMatr next = MulMat3(R, f.A);
  // The old matrix may be freed only after the product has been formed from it.
  FreeMat3(R);
  FreeMat3(f.A);
  f.A = next;
}

// the frames of the bodies along the tree joints
std::vector<ReihePtr> BodyFrames() {
  std::vector<TFrame> frames(static_cast<size_t>(BodyCount) + 1);
  // Frame 0 is the base: unit orientation and zero position. Bodies use indices 1 to BodyCount.
  for (int i = 1; i <= 3; ++i) frames[0].A[i][i] = MakeSymbolPoly(0, 1);
  int32_t angle = 0;
  for (TJointInfoRecord& info : JointInfo) {
    if (info.Cut || info.Body2 < 1 || info.Body2 > BodyCount || info.Body1 < 0) {
      // Rotations of skipped joints still advance the counter, because angle symbols are numbered
      // over all joints. Without this, later tree joints would get the wrong symbols.
      for (auto& t : info.Transforms)
        if (t->Kind == 3 || t->Kind == 4) ++angle;
      continue;
    }
    TFrame f;
    // The parent's frame must already be complete, so JointInfo has to list joints from the base
    // outwards.
    const TFrame& from = frames[static_cast<size_t>(info.Body1)];
    for (int i = 1; i <= 3; ++i) {
      // Deep copies, since several bodies may share a parent and each polynomial is later freed on
      // its own.
      f.r[i] = CopyPoly(from.r[i]);
      for (int j = 1; j <= 3; ++j) f.A[i][j] = CopyPoly(from.A[i][j]);
    }
    for (auto& t : info.Transforms) {
      switch (t->Kind) {
        case 0: Shift(f, t->Axis, nullptr); break;
        case 1: {
          TPolyHolder x(MakeSymbolPoly(t->CoordinateNumber, 1));
          Shift(f, t->Axis, x.get());
          break;
        }
        case 2: Shift(f, t->Axis, t->TimeFunction); break;
        case 3:
        // Angle symbols follow the translational ones: with TranslationalCount = 2, the first
        // rotation gets symbol 3.
        case 4: Turn(f, *t, TranslationalCount + ++angle); break;
        default: Turn(f, *t, 0); break;
      }
    }
    frames[static_cast<size_t>(info.Body2)] = f;
  }
  std::vector<ReihePtr> polys;
  // Each body contributes 3 position and 9 orientation polynomials, so 3 bodies give 36. The base
  // is left out and its matrix freed here.
  for (size_t b = 1; b < frames.size(); ++b) {
    for (int i = 1; i <= 3; ++i) {
      polys.push_back(frames[b].r[i]);
      for (int j = 1; j <= 3; ++j) polys.push_back(frames[b].A[i][j]);
    }
  }
  FreeMat3(frames[0].A);
  return polys;
}

void Optimise(benchmark::State& state, const std::string& text) {
  int before = 0, after = 0, polys = 0;
  std::vector<ReihePtr> frames;
  genbench::TimeGeneration(
      state, text, 0,
      [&] {
        frames = BodyFrames();
        before = 0;
        for (const Reihe* p : frames) before += TermOperations(p);
        polys = static_cast<int>(frames.size());
      },
      [&](TQWMBSObject&) {
        // One section spans all bodies, so an expression found in one frame can be reused in the
        // next.
        OpenSubexpressionSection();
        for (ReihePtr& p : frames) OptimizePoly(p);
      },
      [&] {
        // The entries must be counted before the generation tables are freed.
        after = EntryOperations();
        for (ReihePtr& p : frames) FreePoly(p);
        FreeGenerationTables();
      });
  state.counters["polynomials"] = polys;
  state.counters["ops_term_by_term"] = before;
  state.counters["ops_with_subexpressions"] = after;
}

void BM_Fixture(benchmark::State& state) {
  const auto fixtures = genfix::Fixtures();
  const auto& f = fixtures[static_cast<size_t>(state.range(0))];
  state.SetLabel(f.name);
  Optimise(state, f.text);
}
// Both ends are included, so Fixtures() must supply at least six models.
BENCHMARK(BM_Fixture)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_Chain(benchmark::State& state) {
  state.SetLabel(std::to_string(state.range(0)) + " links");
  Optimise(state, genfix::SpatialChain(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Chain)->Arg(3)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qw

BENCHMARK_MAIN();
