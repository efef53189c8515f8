// Banded SPD systems of growing size with a fixed bandwidth: our profile
// (skyline) Cholesky through SolveLinearSystem against LAPACK's dpbsv. The
// time must grow linearly with n; the table at the end gives the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/profile_matrix.h"

// Fortran calling convention: every argument goes by address, and the length of the character
// argument follows by value at the end.
extern "C" void dpbsv_(const char* uplo, const int* n, const int* kd, const int* nrhs, double* ab,
                       const int* ldab, double* b, const int* ldb, int* info, size_t uplo_len);

namespace {

constexpr int kBand = 8;  // half-bandwidth

// a diagonally dominant symmetric band matrix
double Entry(int i, int j) {
  // The diagonal is at least 18 - 1 = 17, while a row has at most 16 other entries of size up to
  // 1. The matrix is thus strictly dominant and positive definite for every n, and neither solver
  // can meet a bad pivot.
  if (i == j) return 2.0 * kBand + 2 + std::sin(i);
  // Swapping i and j gives another number, so both benchmarks must ask for the lower triangle only
  // to solve the same system.
  return std::cos(0.7 * i + 1.3 * j);  // symmetric in its use: i > j only
}

void BM_ProfileCholesky(benchmark::State& state) {
  using namespace qw;
  const int n = static_cast<int>(state.range(0));
  MatrRPtr a;
  VectIPtr prof;
  AllocProfileMatrix(a, n, n, 2 * kBand + 1, prof, prof);
  std::vector<std::vector<double>> rows(static_cast<size_t>(n));
  // Each row is prepared once, from its first profile column to the diagonal, in the order the
  // matrix row takes it. Matrix indices start at 1, those of the vectors at 0.
  for (int i = 1; i <= n; ++i)
    for (int j = prof(i); j <= i; ++j) rows[i - 1].push_back(Entry(i, j));
  std::vector<double> rhs(static_cast<size_t>(n), 1.0);
  VectRPtr b;
  AllocVector(b, n);
  for (auto _ : state) {
    // Solving overwrites the matrix and the right side, so both are refilled for each iteration,
    // outside the measured time.
    state.PauseTiming();
    for (int i = 1; i <= n; ++i)
      std::memcpy(a.Row(i).Data, rows[i - 1].data(), rows[i - 1].size() * sizeof(double));
    std::memcpy(b.Data(), rhs.data(), rhs.size() * sizeof(double));
    state.ResumeTiming();
    const bool ok = SolveLinearSystem(n, a, b, 0.0, prof, {});
    // Using the results keeps the compiler from dropping the solve.
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(b.Data()[n - 1]);
  }
  state.SetComplexityN(n);
  FreeVector(b, n);
  FreeProfileMatrix(a, n, prof, prof, false);
}

void BM_LapackDpbsv(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int kd = kBand, ldab = kBand + 1, nrhs = 1;
  // Lower band storage by columns, the diagonal first: element (5, 3) goes to 2 * 9 + 2 = 20.
  // Places below the last row stay zero.
  std::vector<double> ab0(static_cast<size_t>(ldab) * n, 0.0);
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= std::min(n, j + kd); ++i)
      ab0[static_cast<size_t>(j - 1) * ldab + (i - j)] = Entry(i, j);
  std::vector<double> ab(ab0.size()), rhs(static_cast<size_t>(n), 1.0), b(rhs.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(ab.data(), ab0.data(), ab0.size() * sizeof(double));
    std::memcpy(b.data(), rhs.data(), rhs.size() * sizeof(double));
    state.ResumeTiming();
    int info = 0;
    // The factor replaces ab and the solution replaces b, hence the fresh copies above.
    dpbsv_("L", &n, &kd, &nrhs, ab.data(), &ldab, b.data(), &n, &info, 1);
    benchmark::DoNotOptimize(info);
    benchmark::DoNotOptimize(b[n - 1]);
  }
  state.SetComplexityN(n);
}

// Runs n = 100, the powers of 4 from 256 to 65536, and 100000. Both families need the same sizes,
// since the ratio table pairs them by n.
BENCHMARK(BM_ProfileCholesky)->RangeMultiplier(4)->Range(100, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_LapackDpbsv)->RangeMultiplier(4)->Range(100, 100000)->Complexity(benchmark::oN);

// console output plus the times per n, for the ratio table
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::map<long long, double>> times;  // family -> n -> ns
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only measured runs are kept; averages and the complexity fit would otherwise land in the
    // table as times. A repeated run of the same n replaces the earlier one.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.report_big_o && !r.report_rms && !r.error_occurred)
        times[r.run_name.function_name][r.complexity_n] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A family left out by a benchmark filter gives an empty map here, not an error.
  const auto& ours = reporter.times["BM_ProfileCholesky"];
  const auto& lapack = reporter.times["BM_LapackDpbsv"];
  std::printf("\nhalf-bandwidth %d\n%10s %14s %14s %10s %14s\n", kBand, "n", "profile [ns]",
              "dpbsv [ns]", "ratio", "profile ns/n");
  for (const auto& [n, t] : ours) {
    const auto it = lapack.find(n);
    // Without a dpbsv time for this n the columns that depend on it print as nan. The last column
    // stays about constant when the profile solver is linear in n.
    const double l = it != lapack.end() ? it->second : NAN;
    std::printf("%10lld %14.0f %14.0f %10.2f %14.2f\n", n, t, l, t / l, t / static_cast<double>(n));
  }
  benchmark::Shutdown();
  return 0;
}
