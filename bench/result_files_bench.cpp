// The result files of a whole run: a 16-link planar chain run by the run
// driver with Park's method to 10 000 output times, side by side with the
// same run recording nothing. The recorded runs take 250 to 2 000 output
// variables (coordinates, point positions and velocities, angular
// velocities). Prints for each the run's time, the time of the rows (values
// and writing) and of the end of the files (flush, transposition, removal of
// the steps), their share of the run, the cost per value as the list grows,
// and the floor that the files' bytes alone cost on this disk; then 1 000
// variables on chains of 8 to 48 links.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "bench/run_setup.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "results/run_result_files.h"
#include "results/variable_list.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace {

constexpr int kLinks = 16, kRows = 10000;
constexpr double kOutputStep = 0.001;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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
    t += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + std::to_string(i == 1 ? -60 : 3 * (i % 5)) + "; \r\n";
  }
  return t + "with end;\r\n";
}

// n variables of the kinds a run records most, on the bodies of a chain of links
void FillList(qw::TVariableList& list, int n, int links) {
  list.Clear();
  for (int k = 0; k < n; ++k) {
    auto v = std::make_unique<qw::TVariableInfo>();
    const int body = k % links + 1;
    switch (k % 4) {
      case 0: v->v_type = 0; v->v_nr = body; v->v_loctype = k % 8 == 0 ? 0 : 1; break;
      case 1: v->v_type = 11; v->v_nr = body; v->v_component = k % 3; v->v_ro = {0.05, 0.01, 0.0}; break;
      case 2: v->v_type = 11; v->v_nr = body; v->v_loctype = 1; v->v_component = 3; break;
      default: v->v_type = 10; v->v_nr = body; v->v_loctype = 1; v->v_component = 2; break;
    }
    v->v_ident = "v" + std::to_string(k + 1);
    list.Pages[0]->AddVariable(std::move(v));
  }
}

struct TRunTimes {
  double run = 0, rows = 0, close = 0, end = 0;
  size_t bytes = 0;
  int evaluations = 0;
};

// the floor that the two files' bytes cost on this disk, with no value
// computed and nothing read back or transposed: the steps' bytes written in
// blocks of 1 MB and flushed, as many again written under a temporary name,
// flushed and renamed, the steps removed
double PlainFiles(size_t bytes, const std::string& folder) {
  const std::string block(size_t{1} << 20, 'Z');
  const std::string igr = folder + "/plain.igr", sgr = folder + "/plain.sgr";
  const auto a = Clock::now();
  auto write = [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (size_t done = 0; done < bytes;) {
      const ssize_t n = ::write(fd, block.data(), std::min(block.size(), bytes - done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
  };
  write(igr);
  write(sgr + ".tmp");
  std::rename((sgr + ".tmp").c_str(), sgr.c_str());
  std::remove(igr.c_str());
  const double t = Seconds(a, Clock::now());
  std::remove(sgr.c_str());
  return t;
}

// the whole run as the shell makes it, recording `variables` output variables (0: none)
TRunTimes Run(int variables, const std::string& folder, int links = kLinks) {
  qw::bench::ResetForRun();
  qw::InstallRunResultFiles();
  TRunTimes r;
  // the driver's row and end calls, timed where they are made
  auto& services = qw::integration::Services();
  auto addRow = services.AddResultRow;
  auto closeFiles = services.CloseResultFiles;
  services.AddResultRow = [&](double t) {
    const auto a = Clock::now();
    addRow(t);
    r.rows += Seconds(a, Clock::now());
  };
  services.CloseResultFiles = [&] {
    const auto a = Clock::now();
    closeFiles();
    r.close += Seconds(a, Clock::now());
  };
  qw::TVariableList& list = qw::GlobalVariableList();
  FillList(list, variables, links);
  list.SetFileName(folder + "/run.var");
  if (!qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, ChainText(links), false)) {
    std::fprintf(stderr, "the chain does not open\n");
    return r;
  }
  qw::OwnRunData().State.IntegrationMethod = qw::imPark;
  qw::IntegrationSettings.EndTime = kRows * kOutputStep;
  qw::IntegrationSettings.OutputStep = kOutputStep;
  const auto start = Clock::now();
  // the settings given since the opening reach the open run
  qw::TakeProgramSettings(qw::OwnRunData().Settings);
  if (qw::IntegrBegin(qw::OwnRunData(), 1) == 0) {
    for (int i = 1; i <= kRows && qw::OwnRunData().State.SimStatus == 0; ++i) {
      double clock = qw::RunClockSeconds();
      if (qw::IntegrRun(qw::OwnRunData(), 1, clock, i * kOutputStep) != 0 || qw::OwnRunData().Values.StopRequested) break;
    }
  }
  r.end = qw::CurrentTime;
  r.evaluations = qw::OwnRunData().Values.EvaluationCount;
  qw::IntegrEnd(qw::OwnRunData(), 1, true);
  r.run = Seconds(start, Clock::now());
  std::error_code ec;
  const auto size = std::filesystem::file_size(folder + "/run.sgr", ec);
  r.bytes = ec ? 0 : static_cast<size_t>(size);
  qw::integration::ResetServices();
  qw::MainObject().FreeObject(qw::OwnRunData());
  qw::ResetStateSnapshots(qw::OwnRunData());
  list.Clear();
  std::filesystem::remove(folder + "/run.sgr", ec);
  std::filesystem::remove(folder + "/run.tgr", ec);
  return r;
}

}  // namespace

int main(int, char**) {
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
  qw::InitStandardFunctions();
  qw::InitFunctionLibrary();
  qw::BatchMode = true;
  const std::string folder = (std::filesystem::temp_directory_path() / "qw_result_files_bench").string();
  std::filesystem::create_directories(folder);

  Run(0, folder);  // warms the caches
  const TRunTimes first = Run(0, folder);
  std::printf("%d-link chain, Park, %d output times, %.2f evaluations of the equations per output time\n", kLinks,
              kRows, static_cast<double>(first.evaluations) / kRows);
  std::printf("%9s %7s %8s %8s %8s %8s %8s %8s %7s %7s\n", "variables", "MB", "run s", "bare s", "rows s", "ns/value",
              "end s", "floor s", "share", "floor");
  for (int n : {250, 500, 1000, 2000}) {
    // the bare run and the floor beside each recorded run, so that all see the same machine load
    const TRunTimes bare = Run(0, folder);
    const TRunTimes rec = Run(n, folder);
    const double floor = PlainFiles(rec.bytes, folder);
    if (std::fabs(rec.end - bare.end) > 1e-9) std::fprintf(stderr, "the runs ended apart\n");
    std::printf("%9d %7.1f %8.3f %8.3f %8.3f %8.2f %8.3f %8.3f %6.1f%% %6.1f%%\n", n, rec.bytes / 1e6, rec.run, bare.run,
                rec.rows, rec.rows / kRows / n * 1e9, rec.close, floor, 100.0 * (rec.rows + rec.close) / rec.run,
                100.0 * floor / rec.run);
  }
  std::printf(
      "share: the rows and the end of the files (flush, transposition, removal) in the recorded run's time\n"
      "floor: the same bytes written twice and flushed, nothing computed (what the two files cost on this disk)\n\n");
  // the same 1 000 variables on larger models: the files cost the same, the run grows
  std::printf("1000 variables, %d output times, chains of 8 to 48 links\n", kRows);
  std::printf("%9s %8s %8s %8s %8s %7s\n", "links", "run s", "bare s", "rows s", "end s", "share");
  for (int links : {8, 16, 32, 48}) {
    const TRunTimes bare = Run(0, folder, links);
    const TRunTimes rec = Run(1000, folder, links);
    std::printf("%9d %8.3f %8.3f %8.3f %8.3f %6.1f%%\n", links, rec.run, bare.run, rec.rows, rec.close,
                100.0 * (rec.rows + rec.close) / rec.run);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
