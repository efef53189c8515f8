// Building the regular grid of heights of a triangulated terrain of 10^3 to
// 10^6 triangles. Prints the time per build and per triangle: a face visits
// only the grid nodes of its own box, so the time per triangle stays flat.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "graphics/graphic_element.h"
#include "graphics/kinds/kind_record.h"
#include "graphics/regular_zgrid.h"

namespace {

using namespace qw;

// a terrain of about `triangles` triangles over [0, 100] x [0, 100]
std::unique_ptr<TGraphicElement> Terrain(int64_t triangles) {
  const int32_t n = int32_t(std::lround(std::sqrt(double(triangles) / 2)));
  auto e = std::make_unique<TGraphicElement>(nullptr);
  e->SetGrElementType(ge::POLYGON);
  auto d = std::make_unique<DsplRec>();
  d->npnt = (n + 1) * (n + 1);
  d->apnt.v.reserve(size_t(d->npnt));
  for (int32_t j = 0; j <= n; ++j)
    for (int32_t i = 0; i <= n; ++i) {
      const double x = 100.0 * i / n, y = 100.0 * j / n;
      d->apnt.v.push_back({x, y, 2.0 * std::sin(0.1 * x) * std::cos(0.13 * y)});
    }
  d->npoly = 2 * n * n;
  d->apoly.Resize(d->npoly);
  int32_t f = 1;
  auto at = [n](int32_t i, int32_t j) { return j * (n + 1) + i + 1; };
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      for (int half = 0; half < 2; ++half) {
        DpolyRec& r = d->apoly(f++);
        r.seite = 1;
        r.d_npntp = 3;
        r.d_apntp.v = half ? std::vector<int32_t>{at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}
                           : std::vector<int32_t>{at(i, j), at(i + 1, j), at(i, j + 1)};
        r.normvect = {0, 0, 1};
      }
  e->datelem = std::move(d);
  e->fModified = false;
  return e;
}

void BM_BuildGrid(benchmark::State& state) {
  auto e = Terrain(state.range(0));
  const int64_t faces = e->datelem->npoly;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    e->CalculateRegularZSurfaceData();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(e->fContRegularZSurfaceData->fRegularZ.data());
  }
  const double perTriangle = 1e9 * seconds / (double(faces) * double(state.iterations()));
  state.counters["triangles"] = double(faces);
  state.counters["ns_per_triangle"] = perTriangle;
  std::printf("%9lld triangles: %.3f ms per build, %.1f ns per triangle\n", (long long)faces,
              1e3 * seconds / double(state.iterations()), perTriangle);
}
BENCHMARK(BM_BuildGrid)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
