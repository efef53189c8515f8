// Reading a large generated CAD text (parts with mass data, frames, points,
// faces and edges, and two mates between neighbouring parts) into a CAD
// model. Prints MB/s at 5, 20 and 50 MB, which stays about the same when the
// reading is linear in the size. Building the model from what was read
// (bodies, joints, the kinematic tree) is timed apart at 1 MB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "cad/cad_object.h"
#include "cad/cad_startup.h"
#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "modeltext/services.h"
#include "model/model_core.h"
#include "modeltext/read_util.h"

namespace {

// a CAD text of about `bytes` bytes
std::string GenerateCadText(size_t bytes) {
  std::string t = "$ Quillwave CAD format file\r\n";
  t.reserve(bytes + 4096);
  std::string mates;
  for (int i = 1; t.size() + mates.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    const std::string x = std::to_string(0.1 * i);
    t += "with part; name=\"Link" + n + "\";\r\n";
    t += "  inertia=" + x + ",0,0,1.5,0.001,0.002,0.003,0,0,0;\r\n";
    t += "  position=" + x + ",0,0,1,0,0,0,1,0,0,0,1;\r\n";
    t += "  points=0,0,0,0.05,0,0,0.1,0,0,;\r\n";
    t += "with face; type=cylinder;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,0.01,0.1,;\r\n";
    t += "with face; type=plane;\r\n  param=0,0,0.1,1,0,0,0,1,0,0,0,1,;\r\n  edges=0,1,;\r\n";
    t += "  with edge; type=arc; tmin=0; tmax=6.28318530717959;\r\n  param=0,0,0,1,0,0,0,1,0,0,0,1,0.01,360,;\r\n";
    t += "  with edge; type=straight; tmin=0; tmax=1;\r\n  param=0,0,0,0,0,0.1,;\r\n";
    if (i > 1) {
      const std::string prev = std::to_string(i - 1);
      // a revolute: an axis and a plane across it
      mates += "with mate;\r\n  name=\"C" + n + "\";\r\n  part1=\"Link" + prev + "\";\r\n  part2=\"Link" + n +
               "\";\r\n  matetype=concentric;\r\n  align=none;\r\n  entitytype1=cylinder;\r\n  entitytype2=cylinder;\r\n"
               "  entitydata=" + x + ",0,0,0,0,1," + x + ",0,0,0,0,1,0.01,0,0.01,0,;\r\n";
      mates += "with mate;\r\n  name=\"P" + n + "\";\r\n  part1=\"Link" + prev + "\";\r\n  part2=\"Link" + n +
               "\";\r\n  matetype=coincident;\r\n  align=against;\r\n  entitytype1=plane;\r\n  entitytype2=plane;\r\n"
               "  entitydata=" + x + ",0,0.1,0,0,1," + x + ",0,0.1,0,0,-1,0,0,0,0,;\r\n";
    }
  }
  return t + mates + "with end;\r\n";
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qw::LoadProgramMessageFile();
  qw::InitCad();
  qw::InitGraphics();
  qw::InitModelCore();
  // reports of a reading go nowhere here
  qw::modeltext::Services().ReadError = nullptr;
}

// MB/s by size, for the summary line
std::map<int64_t, double> gRates, gBuildRates;

void Read(benchmark::State& state, bool build) {
  Setup();
  const std::string text = GenerateCadText(static_cast<size_t>(state.range(0)) << 20);
  double seconds = 0;
  for (auto _ : state) {
    qw::TQWCADObject m(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    if (!m.ReadQWCadFile(text, true, !build)) std::fprintf(stderr, "read failed\n");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    seconds += s;
    benchmark::DoNotOptimize(m.JointList.Count());
  }
  const double mb = static_cast<double>(text.size()) / (1 << 20);
  state.counters["MB/s"] = mb * static_cast<double>(state.iterations()) / seconds;
  (build ? gBuildRates : gRates)[state.range(0)] = mb * static_cast<double>(state.iterations()) / seconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadCadText(benchmark::State& state) { Read(state, false); }
void BM_ReadAndBuildCadText(benchmark::State& state) { Read(state, true); }

BENCHMARK(BM_ReadCadText)->Arg(5)->Arg(20)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadAndBuildCadText)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  // linearity: the rate stays when the size grows
  if (gRates.count(5) && gRates.count(50))
    std::printf("read: %.1f MB/s at 5 MB, %.1f MB/s at 20 MB, %.1f MB/s at 50 MB (ratio 50/5 of time per MB %.2f)\n",
                gRates[5], gRates[20], gRates[50], gRates[5] / gRates[50]);
  if (gBuildRates.count(1) && gBuildRates.count(4))
    std::printf("read and build: %.2f MB/s at 1 MB, %.2f MB/s at 4 MB (ratio 4/1 of time per MB %.2f)\n", gBuildRates[1],
                gBuildRates[4], gBuildRates[1] / gBuildRates[4]);
  return 0;
}
