// Reading a large generated CAD text (parts with mass data, frames, points,
// faces and edges, and two mates between neighbouring parts) into a CAD
// model, with and without building the model from it (bodies, joints, the
// kinematic tree). Prints MB/s from 1 to 50 MB (min and median time of 3
// interleaved rounds), the peak memory above what was resident before, and
// the growth of the time per MB from 1 to 50 MB, which stays near 1 when the
// work is linear in the size; then a reading of 100 MB with its progress:
// the longest waits between two updates of the progress window (a window
// that answers within about 0.2 s counts as responsive), counted from the
// call of the reading. With QW_BENCH_PROGRESS_ONLY set only the 100 MB
// reading runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/text_bench_util.h"
#include "cad/cad_object.h"
#include "cad/cad_startup.h"
#include "cad/services.h"
#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "model/model_core.h"
#include "modeltext/services.h"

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
  qw::LoadProgramMessageFile();
  qw::InitCad();
  qw::InitGraphics();
  qw::InitModelCore();
  // reports of a reading go nowhere here
  qw::modeltext::Services().ReadError = nullptr;
}

qwbench::TRound ReadOnce(const std::string& text, bool build) {
  qw::TQWCADObject m(nullptr);
  return qwbench::Measure([&] {
    if (!m.ReadQWCadFile(text, true, !build)) std::fprintf(stderr, "read failed\n");
  });
}

}  // namespace

// the argument, when given, is the largest size in MB (the default 100: up to
// 50 MB in the table, then one reading of 100 MB with its progress)
int main(int argc, char** argv) {
  Setup();
  using namespace qwbench;
  const int largest = argc > 1 ? std::atoi(argv[1]) : 100;
  const int sizes[] = {1, 5, 10, 20, 50};
  const bool only = std::getenv("QW_BENCH_PROGRESS_ONLY") != nullptr;
  std::map<int, double> perMB[2];
  for (int size : sizes) {
    if (size > largest || only) break;
    const std::string text = GenerateCadText(static_cast<size_t>(size) << 20);
    std::vector<TRound> rounds[2];
    for (int round = 0; round < 3; ++round)
      for (int build = 0; build < 2; ++build) rounds[build].push_back(ReadOnce(text, build != 0));
    for (int build = 0; build < 2; ++build) {
      const TSummary s = Summarize(rounds[build]);
      PrintRate(build ? "read and build" : "read", text.size(), s);
      perMB[build][size] = s.minSeconds / MB(text.size());
    }
  }
  for (int build = 0; build < 2 && !only; ++build)
    std::printf("%s: time per MB at %d MB / at 1 MB: %.2f\n", build ? "read and build" : "read",
                perMB[build].rbegin()->first, perMB[build].rbegin()->second / perMB[build][1]);
  // a reading of 100 MB with its progress: how often the window would be
  // updated (and its events handled), and the longest wait between two updates
  if (largest >= 100) {
    const std::string text = GenerateCadText(size_t{100} << 20);
    std::vector<double> at;
    std::vector<int32_t> percents;
    // the waits count from the call of the reading, not from the bench's own preparations
    auto t0 = std::chrono::steady_clock::now();
    auto now = [&t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    qw::CadServices().ShowConversionProgress = [&](const std::string&, int32_t percent, const std::string&) {
      at.push_back(now());
      percents.push_back(percent);
    };
    qw::TQWCADObject m(nullptr);
    const TRound r = Measure([&] {
      t0 = std::chrono::steady_clock::now();
      if (!m.ReadQWCadFile(text, true, false)) std::fprintf(stderr, "read failed\n");
    });
    qw::CadServices().ShowConversionProgress = nullptr;
    double gap = at.empty() ? r.seconds : at.front();
    size_t longest = 0;
    for (size_t i = 1; i < at.size(); ++i)
      if (at[i] - at[i - 1] > gap) {
        gap = at[i] - at[i - 1];
        longest = i;
      }
    std::printf("read and build %.1f MB with progress: %.1f MB/s, %zu updates, longest wait %.2f s (%.1f %% of the time)",
                MB(text.size()), MB(text.size()) / r.seconds, at.size(), gap, 100 * gap / r.seconds);
    if (longest > 0) std::printf(", from %d to %d %%", percents[longest - 1], percents[longest]);
    std::printf("\n");
    // the longest waits, with the percents they lie between (-1: before the first update)
    std::vector<std::pair<double, size_t>> waits;
    for (size_t i = 0; i < at.size(); ++i) waits.push_back({i ? at[i] - at[i - 1] : at[0], i});
    std::sort(waits.rbegin(), waits.rend());
    std::printf("longest waits:");
    for (size_t k = 0; k < waits.size() && k < 8; ++k) {
      const size_t i = waits[k].second;
      std::printf(" %.2f s (%d->%d %%);", waits[k].first, i ? percents[i - 1] : -1, percents[i]);
    }
    std::printf(" after the last update %.2f s\n", at.empty() ? 0.0 : r.seconds - at.back());
  }
  return 0;
}
