#pragma once
// The profiler: named stretches of code (segments) timed by a
// high-resolution counter or by the millisecond tick count, their sums and,
// when asked, every single duration, written to text files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

enum TProfilerStyle : uint8_t { psCounter = 0, psTick = 1 };

class TCustomProfiler;

class TSegment {
 public:
  TSegment(const std::string& Name, TCustomProfiler* Profiler) : fName(Name), fProfiler(Profiler) {}

  const std::string& Name() const { return fName; }
  TCustomProfiler* Profiler() const { return fProfiler; }
  long double Sum() const { return fSum; }
  int64_t Count() const { return fCount; }
  std::vector<int64_t> Durations;

  // aValue -1 (both): the clock of the profiler's style now; else aValue is the reading
  void BeginTest(int64_t aValue = -1);
  void EndTest(int64_t aValue = -1);
  // while the profiler is active: into the sum and, unless sums only, the durations
  void AddValue(int64_t aValue);
  // the last duration in seconds (counter units over the counter frequency)
  double LastInSeconds() const;
  void SaveResultsToStrings(std::vector<std::string>& aLines) const;

 private:
  friend class TCustomProfiler;
  std::string fName;
  long double fSum = 0.0L;
  int64_t fCount = 0;
  TCustomProfiler* fProfiler;
  TProfilerStyle fStyle = psCounter;
  int64_t fPerformanceCounter1 = 0, fPerformanceCounter2 = 0;
};

// a caller's memo of a lookup by name (see TCustomProfiler::FindSegment)
struct TSegmentMemo {
  uint64_t ProfilerId = 0;
  int32_t Count = -1;
  TSegment* Segment = nullptr;
};

class TCustomProfiler {
 public:
  explicit TCustomProfiler(TProfilerStyle aStyle = psCounter);
  TCustomProfiler(const TCustomProfiler&) = delete;
  TCustomProfiler& operator=(const TCustomProfiler&) = delete;

  bool Active = true;
  bool SumOnly = true;
  TProfilerStyle Style;
  int64_t PerformanceFrequency = 0;

  void AddSegment(const std::string& aSegmentName);
  // the first segment of exactly that name; null when none
  TSegment* GetSegmentByName(std::string_view aSegmentName) const;
  // the same, answered from memo while it holds this profiler's answer (every
  // profiler has an id of its own, and segments are only ever added at the
  // end: a segment found stays the first of its name)
  TSegment* FindSegment(std::string_view aSegmentName, TSegmentMemo& memo) const {
    if (memo.ProfilerId == fId && (memo.Segment || memo.Count == SegmentCount())) return memo.Segment;
    return LookUp(aSegmentName, memo);
  }
  int32_t SegmentCount() const { return static_cast<int32_t>(fSegments.size()); }
  TSegment* Segment(int32_t i) const { return fSegments[static_cast<size_t>(i)].get(); }
  // a name without a segment does nothing
  void BeginTest(const std::string& aSegmentName);
  TSegment* EndTest(const std::string& aSegmentName);
  // sums and counts back to 0; the durations stay
  void Reset();
  // the clock of the style now: counter units, or milliseconds of the tick count
  int64_t ReadClock() const;
  // nothing is written while inactive; false when a file could not be written
  bool SaveResultsToFile(const std::string& aFileName) const;
  bool SaveResultsToColumnFile(const std::string& aFileName) const;
  std::vector<std::string> ResultLines() const;
  std::vector<std::string> ColumnLines() const;

 private:
  TSegment* LookUp(std::string_view aSegmentName, TSegmentMemo& memo) const;
  std::vector<std::unique_ptr<TSegment>> fSegments;
  uint64_t fId;
};

// the segments of the run-time object's profiler
inline constexpr const char* kMainStepSegment = "MainStepTime";
inline constexpr const char* kSingleStepSegment = "SingleStepTime";

}  // namespace qw
