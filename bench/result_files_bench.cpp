// The result files of a run: 1 000 output variables of a 16-link planar
// chain (coordinates, point positions and velocities, angular velocities)
// recorded at 10 000 output times, then transposed. Prints the time per row
// (values and writing), its share beside the chain's own numeric equations
// evaluated once per output time, and the time of the transposition.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/numeric_pass.h"
#include "foundation/messages.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "results/variable_list.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace {

constexpr int kLinks = 16, kVariables = 1000, kRows = 10000;

std::string ChainText(int n) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  for (int i = 1; i <= n; ++i)
    t += "with body" + std::to_string(i) + "; name=\"L" + std::to_string(i) +
         "\"; \r\n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.05; rcy=0; rcz=0; \r\n";
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n";
    if (i > 1) t += "  with et; type=tc; ex=0.1; ey=0; ez=0; \r\n";
    t += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=10; \r\n";
  }
  return t + "with end;\r\n";
}

// kinematics of the state at time t (what a run has done before it records a row)
void Evaluate(qw::TSimSubsystem* s, double t) {
  for (int i = 1; i <= s->fSizeCount; ++i) {
    s->X(i) = 0.3 * std::sin(i + t);
    s->V(i) = 0.3 * std::cos(i + t);
  }
  qw::bench::EvaluateNumericEquations(s);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int, char**) {
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
  qw::InitStandardFunctions();
  qw::InitFunctionLibrary();
  qw::NumericEquationsOnly = true;
  auto model = std::make_unique<qw::TQWMBSObject>(nullptr);
  if (!model->ReadFromString(ChainText(kLinks))) std::fprintf(stderr, "read failed\n");
  model->SetSimGlobalIndex(1);
  model->SetSimLocalIndex(1);
  auto subsystem = std::make_unique<qw::TSimSubsystem>(model.get());
  qw::TSimSubsystem* s = subsystem.get();
  s->fssindex = 1;
  qw::SimSubsystems = {s};
  s->Init();
  s->CreateBodies();
  s->SubsInitialAllocMem();
  s->RefreshExpressions(false);
  s->ssMMCompute = true;

  const std::string folder = (std::filesystem::temp_directory_path() / "qw_result_files_bench").string();
  std::filesystem::create_directories(folder);
  {
    qw::TVariableList list;
    list.SetFileName(folder + "/run.var");
    for (int k = 0; k < kVariables; ++k) {
      auto v = std::make_unique<qw::TVariableInfo>();
      const int body = k % kLinks + 1;
      switch (k % 4) {
        case 0: v->v_type = 0; v->v_nr = body; v->v_loctype = k % 8 == 0 ? 0 : 1; break;
        case 1: v->v_type = 11; v->v_nr = body; v->v_component = k % 3; v->v_ro = {0.05, 0.01, 0.0}; break;
        case 2: v->v_type = 11; v->v_nr = body; v->v_loctype = 1; v->v_component = 3; break;
        default: v->v_type = 10; v->v_nr = body; v->v_loctype = 1; v->v_component = 2; break;
      }
      v->v_ident = "v" + std::to_string(k + 1);
      list.Pages[0]->AddVariable(std::move(v));
    }
    if (!list.RewriteFiles(false)) std::fprintf(stderr, "the result files could not be opened\n");
    double tEval = 0, tRows = 0;
    for (int r = 0; r < kRows; ++r) {
      const double t = 0.001 * r;
      const auto a = std::chrono::steady_clock::now();
      Evaluate(s, t);
      const auto b = std::chrono::steady_clock::now();
      list.AddDataToFile(static_cast<float>(t));
      const auto c = std::chrono::steady_clock::now();
      tEval += Seconds(a, b);
      tRows += Seconds(b, c);
    }
    const auto c0 = std::chrono::steady_clock::now();
    list.CloseFiles();
    const auto c1 = std::chrono::steady_clock::now();
    const auto size = std::filesystem::file_size(folder + "/run.sgr");
    std::printf("%d variables x %d output times (%.1f MB)\n", kVariables, kRows, size / 1e6);
    std::printf("rows:          %8.3f s in all, %7.2f us per row, %6.1f ns per value\n", tRows, tRows / kRows * 1e6,
                tRows / kRows / kVariables * 1e9);
    std::printf("equations:     %8.3f s in all, %7.2f us per output time (%d links)\n", tEval, tEval / kRows * 1e6,
                kLinks);
    std::printf("rows / (rows + equations): %.1f %%\n", 100.0 * tRows / (tRows + tEval));
    std::printf("transposition: %8.3f s\n", Seconds(c0, c1));
  }
  std::filesystem::remove_all(folder);
  qw::SimSubsystems.clear();
  subsystem.reset();
  model.reset();
  return 0;
}
