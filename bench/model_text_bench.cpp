// Reading and writing a large generated model text (many bodies with mass
// data and points). Prints MB/s for both directions and the read time per
// MB at two sizes, which stays about the same when reading is linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/messages.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/read_util.h"

namespace {

// a model text of about `bytes` bytes
std::string GenerateModelText(size_t bytes) {
  std::string t = "with main; version=70 ;\r\n  type=mbs;  eqn_ok=true; symbolic = false; size=1; scene=0; \r\n";
  t += "with const;\r\n  cnst=(m0# 2.5);\r\n  cnst=(l0# 0.75);\r\n";
  t += "with egravity; gravityz=-9.81; \r\n";
  for (int i = 1; t.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    t += "with body" + n + "; name=\"Link" + n + "\"; \r\n";
    t += "  m=m0*" + n + "; ixx=0.1; ixy=; ixz=; iyy=0.2; iyz=; izz=0.3; rcx=l0/2; rcy=0; rcz=0; \r\n";
    t += "    cpoints={\r\n";
    for (int k = 0; k < 6; ++k)
      t += "      'l0*" + std::to_string(k) + "' '0.1' '-0.2' 'P" + std::to_string(k) + "' \r\n";
    t += "    };\r\n    opoints={\r\n      '0' '0' '0' 'LSC'  '3' '30' '1' '0' '0' '0'\r\n    };\r\n";
  }
  return t + "with end;\r\n";
}

double ReadSeconds(const std::string& text, qw::TQWMBSObject& m) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!m.ReadFromString(text)) std::fprintf(stderr, "read failed\n");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
}

void BM_ReadModelText(benchmark::State& state) {
  Setup();
  const std::string text = GenerateModelText(static_cast<size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    qw::TQWMBSObject m(nullptr);
    const double s = ReadSeconds(text, m);
    state.SetIterationTime(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WriteModelText(benchmark::State& state) {
  Setup();
  const std::string text = GenerateModelText(static_cast<size_t>(state.range(0)) << 20);
  qw::TQWMBSObject m(nullptr);
  ReadSeconds(text, m);
  size_t written = 0;
  for (auto _ : state) {
    const std::string out = m.SaveAsString();
    written += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(written));
}

BENCHMARK(BM_ReadModelText)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteModelText)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  // linearity: read time per MB at 1 MB and at 10 MB
  Setup();
  double perMB[2];
  const size_t sizes[2] = {1u << 20, 10u << 20};
  for (int i = 0; i < 2; ++i) {
    const std::string text = GenerateModelText(sizes[i]);
    qw::TQWMBSObject m(nullptr);
    perMB[i] = ReadSeconds(text, m) / (static_cast<double>(text.size()) / (1u << 20));
  }
  std::printf("read: %.1f MB/s at 1 MB, %.1f MB/s at 10 MB (ratio of time per MB %.2f)\n", 1 / perMB[0],
              1 / perMB[1], perMB[1] / perMB[0]);
  return 0;
}
