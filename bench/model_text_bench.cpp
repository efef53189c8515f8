// Reading and writing a large generated model text (many bodies with mass
// data and points), from a string and from a file. Prints MB/s of each
// direction (min and median time of 3 interleaved rounds), the peak memory a
// read takes above what was resident before (with the part that the model
// read still holds afterwards; the rest is the reader's own), and the growth
// of the read time per MB from 1 to 10 MB, which stays near 1 when reading is
// linear; then the same text written on one line, which reads as fast when
// the reader steps over the commands of a long line in linear time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/text_bench_util.h"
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

}  // namespace

// the first argument, when given, is the largest size in MB (the default 10);
// the second the size of the text on one line (the default the largest size)
int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 10;
  const int oneLine = argc > 2 ? std::atoi(argv[2]) : largest;
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
  using namespace qwbench;
  // a file of this run's own: runs of several users at once must not write over each other's
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qw_model_text_bench_" + std::to_string(getpid()) + ".dat");
  double perMB[2] = {0, 0};
  const int sizes[2] = {1, 10};
  for (int s = 0; s < 2; ++s) {
    if (sizes[s] > largest) break;
    const std::string text = GenerateModelText(static_cast<size_t>(sizes[s]) << 20);
    std::ofstream(file, std::ios::binary) << text;
    std::vector<TRound> reads, fileReads, writes;
    size_t written = 0;
    for (int round = 0; round < 3; ++round) {
      {
        qw::TQWMBSObject m(nullptr);
        reads.push_back(Measure([&] {
          if (!m.ReadFromString(text)) std::fprintf(stderr, "read failed\n");
        }));
        writes.push_back(Measure([&] { written = m.SaveAsString().size(); }));
      }
      qw::TQWMBSObject f(nullptr);
      fileReads.push_back(Measure([&] {
        if (!f.ReadFromFile(file.string())) std::fprintf(stderr, "file read failed\n");
      }));
    }
    const TSummary r = Summarize(reads);
    PrintRate("read", text.size(), r);
    PrintRate("read from file", text.size(), Summarize(fileReads));
    PrintHeld("model read", text.size(), r);
    PrintRate("write", written, Summarize(writes));
    perMB[s] = r.minSeconds / MB(text.size());
  }
  std::filesystem::remove(file);
  if (perMB[1] > 0) std::printf("read time per MB at 10 MB / at 1 MB: %.2f\n", perMB[1] / perMB[0]);
  if (oneLine > 0) {
    // every line break a blank: the reader joins lines with one
    const std::string lines = GenerateModelText(static_cast<size_t>(oneLine) << 20);
    std::string text;
    text.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines.compare(i, 2, "\r\n") == 0) {
        text += ' ';
        ++i;
      } else {
        text += lines[i];
      }
    }
    std::vector<TRound> reads;
    for (int round = 0; round < 3; ++round) {
      qw::TQWMBSObject m(nullptr);
      reads.push_back(Measure([&] {
        if (!m.ReadFromString(text)) std::fprintf(stderr, "one-line read failed\n");
      }));
    }
    PrintRate("read one line", text.size(), Summarize(reads));
  }
  return 0;
}
