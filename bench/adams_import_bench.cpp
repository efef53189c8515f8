// The ADAMS import of large generated decks: N parts, each with its
// centre-of-mass marker and a joint marker, a chain of revolute joints and a
// cylinder image per part in the command file; with and without view names
// (the unnamed parts take the standard names). Prints the time per deck and
// the time per part, which stays flat when the import is linear in the
// deck's size; then one statement on a single line of 100 MB. The argument,
// when given, is the largest part count (the default 10 000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/core/program_start.h"
#include "bench/text_bench_util.h"
#include "cad/adams_import.h"

namespace {

// a deck of n parts: the ground, then parts with two markers each, then the joints
std::string Deck(int n, bool named) {
  std::string t = "ADAMS/View model name: chain\n!\nUNITS/FORCE = NEWTON, MASS = KILOGRAM, LENGTH = METER, TIME = SECOND\n";
  t += "PART/1, GROUND\nMARKER/1, PART = 1\n";
  for (int i = 2; i <= n + 1; ++i) {
    const std::string p = std::to_string(i), x = std::to_string(0.1 * i);
    if (named) t += "!adams_view_name='link_" + p + "'\n";
    t += "PART/" + p + ", QG = " + x + ", 0, 0, REULER = 0D, 0D, 0D\n, MASS = 1, CM = " + std::to_string(10 * i) +
         ", IP = 0.01, 0.01, 0.01\n";
    if (named) t += "!adams_view_name='cm_" + p + "'\n";
    t += "MARKER/" + std::to_string(10 * i) + ", PART = " + p + ", QP = 0.05, 0, 0\n";
    if (named) t += "!adams_view_name='pin_" + p + "'\n";
    t += "MARKER/" + std::to_string(10 * i + 1) + ", PART = " + p + ", QP = 0, 0, 0\n";
  }
  for (int i = 2; i <= n + 1; ++i) {
    const std::string j = std::to_string(i == 2 ? 1 : 10 * (i - 1));
    t += "JOINT/" + std::to_string(i) + ", REVOLUTE, I = " + std::to_string(10 * i + 1) + ", J = " + j + "\n";
  }
  return t + "END\n";
}

// a cylinder on each part's centre-of-mass marker
std::string Commands(int n, bool named) {
  std::string t = "model create model_name = chain\n";
  for (int i = 2; i <= n + 1; ++i) {
    const std::string p = std::to_string(i);
    const std::string part = named ? "link_" + p : "Body" + std::to_string(i - 1);
    const std::string marker = named ? "cm_" + p : "marker_" + std::to_string(10 * i);
    t += "geometry create shape cylinder  &\n   cylinder_name = .chain." + part + ".cyl  &\n   center_marker = .chain." +
         part + "." + marker + "  &\n   length = 0.1  &\n   radius = 0.01\n";
  }
  return t;
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!qw::StartProgram(0, nullptr)) return 1;
  const int largest = argc > 1 ? std::atoi(argv[1]) : 10000;
  for (bool named : {false, true})
    for (int n : {1000, 2000, 5000, 10000, 20000, 40000, 100000}) {
      if (n > largest) break;
      // (the command file names the parts by their view names)
      const std::string adm = Deck(n, named), cmd = named ? Commands(n, named) : std::string();
      qw::adams::TAdamsImport im;
      std::string error, text;
      const double s = Seconds([&] { text = im.Import(adm, cmd, error); });
      std::printf("%6d parts %s: %8.2f s, %7.1f us per part, %zu bytes of model text, %zu log lines%s%s%s%s\n", n,
                  named ? "named  " : "unnamed", s, 1e6 * s / n, text.size(), im.Log.size(),
                  im.Log.empty() ? "" : " (", im.Log.empty() ? "" : (im.Log.front() + ")").c_str(),
                  error.empty() ? "" : ", error: ", error.c_str());
      std::fflush(stdout);
    }
  // one part statement of 100 MB on a single line
  {
    std::string adm = "PART/1, GROUND\nPART/2, MASS = 1";
    adm.reserve((size_t{100} << 20) + 100);
    while (adm.size() < (size_t{100} << 20)) adm += ", MASS = 1";
    adm += "\nEND\n";
    qw::adams::TAdamsImport im;
    std::string error, text;
    const double s = Seconds([&] { text = im.Import(adm, "", error); });
    std::printf("one line of %.0f MB: %.2f s, %zu log lines%s%s\n", adm.size() / 1048576.0, s, im.Log.size(),
                im.Log.empty() ? "" : ": ", im.Log.empty() ? "" : im.Log.back().c_str());
  }
  return 0;
}
