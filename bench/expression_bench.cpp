// The calculator against muparser: the same formulas, compiled once, evaluated
// on the same inputs. Prints the time per evaluation of both and their ratio.
#include <benchmark/benchmark.h>

#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modeltext/expressions/calculator.h"

namespace {

struct Formula {
  // Forms the benchmark names after the slash and must be unique, since the ratio table finds its
  // times by it.
  const char* name;
  const char* text;  // the same text for both: no unary minus before a power, no chained powers
};

const Formula kFormulas[] = {
    {"polynomial", "a*x^3+b*x^2+c*x+d"},
    {"horner", "((a*x+b)*x+c)*x+d"},
    {"trig", "sin(x)*cos(y)+sin(2*x)*0.5+cos(x+y)"},
    {"powers", "x^2.5+y^0.5+(x+y)^1.5"},
    {"nested", "((((x+1)*(y-2))/(x+3))-((y*2)+(x/4)))*0.5"},
    {"variables", "a*x+b*y+c*z+d*x*y-z/a+x*y*z"},
    {"sqrt_exp", "sqrt(x*x+y*y)+exp(0-x)+abs(y-x)"},
    {"constants", "2*3.5*x+(4/2+1)*y-10*z"},
};

// inputs shared by both
struct Inputs {
  double a = 1.5, b = -0.5, c = 2.25, d = 0.125;
  double x = 0, y = 0, z = 0;
  std::vector<double> xs, ys, zs;
  // All values are positive, which keeps x^2.5, y^0.5 and the division by x+3 defined. At i = 20,
  // x = 0.5 + 0.37*3 + 0.02 = 1.63, y = 1.25 + 0.21*7 = 2.72 and z = 0.75 + 0.11*6 = 1.41.
  Inputs() {
    for (int i = 0; i < 1024; ++i) {
      xs.push_back(0.5 + 0.37 * (i % 17) + 0.001 * i);
      ys.push_back(1.25 + 0.21 * (i % 13));
      zs.push_back(0.75 + 0.11 * (i % 7));
    }
  }
  void Set(size_t i) {
    // Wraps the benchmark's ever-growing counter into the 1024 entries: 1025 reads entry 1. The
    // mask works only while the table length is a power of two.
    i &= 1023;
    x = xs[i];
    y = ys[i];
    z = zs[i];
  }
};

// Both compiled forms are bound to the addresses of these members, so Set feeds new inputs to
// either without compiling again.
Inputs gInputs;

std::unique_ptr<qw::TUnit> CompileOurs(const char* text) {
  qw::TParser p;
  p.AddVariable("a", &gInputs.a);
  p.AddVariable("b", &gInputs.b);
  p.AddVariable("c", &gInputs.c);
  p.AddVariable("d", &gInputs.d);
  p.AddVariable("x", &gInputs.x);
  p.AddVariable("y", &gInputs.y);
  p.AddVariable("z", &gInputs.z);
  return p.Parse(text);
}

std::unique_ptr<mu::Parser> CompileMuParser(const char* text) {
  auto p = std::make_unique<mu::Parser>();
  p->DefineVar("a", &gInputs.a);
  p->DefineVar("b", &gInputs.b);
  p->DefineVar("c", &gInputs.c);
  p->DefineVar("d", &gInputs.d);
  p->DefineVar("x", &gInputs.x);
  p->DefineVar("y", &gInputs.y);
  p->DefineVar("z", &gInputs.z);
  p->SetExpr(text);
  p->Eval();  // the first evaluation builds muparser's bytecode
  return p;
}

// Compiling stays outside the timed loop. Set runs inside it, as in BM_MuParser, so both times
// carry the same input cost and the ratio lies a little nearer 1 than for evaluation alone.
void BM_Calculator(benchmark::State& state, const char* text) {
  auto root = CompileOurs(text);
  size_t i = 0;
  for (auto _ : state) {
    gInputs.Set(i++);
    benchmark::DoNotOptimize(root->Calc());
  }
}

void BM_MuParser(benchmark::State& state, const char* text) {
  auto p = CompileMuParser(text);
  size_t i = 0;
  for (auto _ : state) {
    gInputs.Set(i++);
    benchmark::DoNotOptimize(p->Eval());
  }
}

// keeps the time per iteration of every run for the ratio table
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Runs that share a name overwrite each other, so the last one reported is kept.
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // both must compute the same values before their speed means anything
  double worst = 0;
  for (const Formula& f : kFormulas) {
    auto ours = CompileOurs(f.text);
    auto theirs = CompileMuParser(f.text);
    for (size_t i = 0; i < 1024; ++i) {
      gInputs.Set(i);
      double u = ours->Calc(), v = theirs->Eval();
      // The divisor is at least 1, so small results are compared absolutely: a difference of 1e-10
      // passes at v = 200 (5e-13) but fails at v = 0.5 (1e-10).
      double rel = std::fabs(u - v) / std::max(1.0, std::fabs(v));
      if (rel > worst) worst = rel;
      if (rel > 1e-12) {
        std::fprintf(stderr, "%s differs at input %zu: %.17g vs %.17g\n", f.name, i, u, v);
        return 1;
      }
    }
  }
  std::printf("largest relative difference of the results: %.3g\n", worst);

  for (const Formula& f : kFormulas) {
    // The prefixes must match those looked up in the ratio table below.
    benchmark::RegisterBenchmark((std::string("calculator/") + f.name).c_str(), BM_Calculator, f.text);
    benchmark::RegisterBenchmark((std::string("muparser/") + f.name).c_str(), BM_MuParser, f.text);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-12s %14s %14s %16s\n", "formula", "calculator ns", "muparser ns", "ratio (ours/mu)");
  for (const Formula& f : kFormulas) {
    auto o = reporter.times.find(std::string("calculator/") + f.name);
    auto m = reporter.times.find(std::string("muparser/") + f.name);
    // A benchmark filter on the command line can leave out either side; such a formula gets no
    // row.
    if (o == reporter.times.end() || m == reporter.times.end()) continue;
    // A ratio below 1 means the calculator is faster: 20 ns against 40 ns prints 0.50.
    std::printf("%-12s %14.2f %14.2f %16.2f\n", f.name, o->second, m->second, o->second / m->second);
  }
  benchmark::Shutdown();
  return 0;
}
