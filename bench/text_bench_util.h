#pragma once
// Helpers of the text benchmarks: timing rounds (min and median), the peak
// resident memory of one step, the heap it leaves in use, and the summary lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

namespace qwbench {

// kB of a "Vm...:" line of /proc/self/status, 0 when missing
inline long StatusKB(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n);
  std::fclose(f);
  return kb;
}

// bytes of the heap in use
inline size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// the peak resident size starts again from the present one
inline void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

struct TRound {
  double seconds = 0;
  double peakMB = 0;  // peak resident memory above what was resident before
  double heldMB = 0;  // heap left in use by the step (what it built), above what was in use before
};

// one timed call of step, with the memory it took at its peak
inline TRound Measure(const std::function<void()>& step) {
  // what was freed before goes back to the system, so the step's own pages count
  malloc_trim(0);
  ResetPeak();
  const long before = StatusKB("VmRSS:");
  const size_t heapBefore = HeapInUse();
  const auto t0 = std::chrono::steady_clock::now();
  step();
  TRound r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakMB = static_cast<double>(StatusKB("VmHWM:") - before) / 1024.0;
  r.heldMB = (static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore)) / (1 << 20);
  return r;
}

struct TSummary {
  double minSeconds = 0, medianSeconds = 0, peakMB = 0, heldMB = 0;
};

inline TSummary Summarize(std::vector<TRound> rounds) {
  TSummary s;
  if (rounds.empty()) return s;
  std::sort(rounds.begin(), rounds.end(), [](const TRound& a, const TRound& b) { return a.seconds < b.seconds; });
  s.minSeconds = rounds.front().seconds;
  s.medianSeconds = rounds[rounds.size() / 2].seconds;
  for (const TRound& r : rounds) {
    s.peakMB = std::max(s.peakMB, r.peakMB);
    s.heldMB = std::max(s.heldMB, r.heldMB);
  }
  return s;
}

inline double MB(size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// "name  size MB: best MB/s (median MB/s), peak memory MB (times the text)"
inline void PrintRate(const char* what, size_t bytes, const TSummary& s) {
  std::printf("%-22s %6.1f MB: %8.1f MB/s min time (%8.1f MB/s median), peak memory %7.1f MB (%.2f x text)\n", what,
              MB(bytes), MB(bytes) / s.minSeconds, MB(bytes) / s.medianSeconds, s.peakMB, s.peakMB / MB(bytes));
  std::fflush(stdout);
}

// "name  size MB: held memory MB (times the text)": what the step left built
inline void PrintHeld(const char* what, size_t bytes, const TSummary& s) {
  std::printf("%-22s %6.1f MB: held after it %7.1f MB (%.2f x text), the rest of the peak %7.1f MB (%.2f x text)\n",
              what, MB(bytes), s.heldMB, s.heldMB / MB(bytes), s.peakMB - s.heldMB, (s.peakMB - s.heldMB) / MB(bytes));
  std::fflush(stdout);
}

}  // namespace qwbench
