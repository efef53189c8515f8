/*
 * Turns pairs of clock readings into a sum per segment and, unless only sums are wanted, a list of
 * durations, and formats both as text reports. A begin stores the first reading in the segment;
 * the end stores the second and passes the difference to AddValue, where an inactive profiler
 * drops it. A segment holds one open reading, so a second begin before the end replaces the first:
 * different segments may overlap, but one segment cannot nest in itself. Reports are built
 * completely in memory and then written in one call.
 */
#include "simulation/profiler.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "model/identifiers.h"
#include "platform/files.h"

namespace qw {

namespace {

// the profilers' ids, never given twice
std::atomic<uint64_t> gProfilerIds{0};

// the high-resolution counter: nanoseconds of the monotonic clock
int64_t CounterNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int64_t TickNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return platform::AtomicWriteFile(file, text);
}

}  // namespace

void TSegment::BeginTest(int64_t aValue) {
  if (fProfiler->Style == psTick) {
    fPerformanceCounter1 = aValue == -1 ? TickNow() : aValue;
  } else {
    fPerformanceCounter1 = aValue == -1 ? CounterNow() : aValue;
    ++fCount;
  }
}

void TSegment::EndTest(int64_t aValue) {
  fPerformanceCounter2 = aValue == -1 ? fProfiler->ReadClock() : aValue;
  AddValue(fPerformanceCounter2 - fPerformanceCounter1);
}

void TSegment::AddValue(int64_t aValue) {
  if (!fProfiler->Active) return;
  fSum += static_cast<long double>(aValue);
  if (!fProfiler->SumOnly) Durations.push_back(aValue);
}

double TSegment::LastInSeconds() const {
  // Guards the division. With the constructor's frequency of 1000000000, a counter difference of
  // 2500000 gives 0.0025 s.
  if (fProfiler->PerformanceFrequency <= 0) return 0.0;
  return static_cast<double>(fPerformanceCounter2 - fPerformanceCounter1) /
         static_cast<double>(fProfiler->PerformanceFrequency);
}

void TSegment::SaveResultsToStrings(std::vector<std::string>& aLines) const {
  aLines.push_back(fName);
  aLines.emplace_back();
  for (int64_t d : Durations) aLines.push_back(std::to_string(d));
}

// The id is incremented before it is taken, so the first profiler gets 1 and a fresh memo, whose
// ProfilerId is 0, matches none. The frequency fits the nanoseconds CounterNow returns.
TCustomProfiler::TCustomProfiler(TProfilerStyle aStyle)
    : Style(aStyle), PerformanceFrequency(1000000000), fId(++gProfilerIds) {}

void TCustomProfiler::AddSegment(const std::string& aSegmentName) {
  // Segments are held by pointer, so a TSegment* handed out stays valid when the list grows. A
  // duplicate name is accepted, but lookups by name keep finding the earlier segment.
  fSegments.push_back(std::make_unique<TSegment>(aSegmentName, this));
}

TSegment* TCustomProfiler::GetSegmentByName(std::string_view aSegmentName) const {
  for (const auto& s : fSegments)
    if (s->fName == aSegmentName) return s.get();
  return nullptr;
}

TSegment* TCustomProfiler::LookUp(std::string_view aSegmentName, TSegmentMemo& memo) const {
  // A null answer is stored too; the count kept with it makes FindSegment search again once a
  // segment has been added.
  memo.ProfilerId = fId;
  memo.Count = SegmentCount();
  memo.Segment = GetSegmentByName(aSegmentName);
  return memo.Segment;
}

void TCustomProfiler::BeginTest(const std::string& aSegmentName) {
  if (!Active) return;
  if (TSegment* s = GetSegmentByName(aSegmentName)) s->BeginTest();
}

TSegment* TCustomProfiler::EndTest(const std::string& aSegmentName) {
  if (!Active) return nullptr;
  // The clock is read before the search by name, so the search is not part of the measured time.
  const int64_t now = ReadClock();
  TSegment* s = GetSegmentByName(aSegmentName);
  if (s) s->EndTest(now);
  return s;
}

void TCustomProfiler::Reset() {
  for (auto& s : fSegments) {
    s->fSum = 0.0L;
    s->fCount = 0;
  }
}

int64_t TCustomProfiler::ReadClock() const { return Style == psTick ? TickNow() : CounterNow(); }

std::vector<std::string> TCustomProfiler::ResultLines() const {
  std::vector<std::string> l;
  l.push_back("Сумма по сегментам:");
  for (const auto& s : fSegments)
    l.push_back(s->fName + "\t" + FloatToStrGeneral(static_cast<double>(s->fSum), 15));
  if (!SumOnly) {
    l.emplace_back();
    l.emplace_back();
    l.push_back("Значения по сегментам:");
    for (const auto& s : fSegments) {
      l.emplace_back();
      l.emplace_back();
      l.push_back("*** New profile ***");
      l.emplace_back();
      s->SaveResultsToStrings(l);
    }
  }
  return l;
}

std::vector<std::string> TCustomProfiler::ColumnLines() const {
  std::vector<std::string> l;
  size_t rows = 0;
  std::string header;
  for (const auto& s : fSegments) {
    rows = std::max(rows, s->Durations.size());
    header += s->fName + "\t";
  }
  l.push_back(header);
  for (size_t i = 0; i < rows; ++i) {
    std::string row;
    // A segment with fewer durations than the longest is filled with 0: with 3 and 1 durations
    // there are three rows, and the second column holds 0 in the last two.
    for (const auto& s : fSegments) row += (i < s->Durations.size() ? std::to_string(s->Durations[i]) : "0") + "\t";
    l.push_back(row);
  }
  return l;
}

bool TCustomProfiler::SaveResultsToFile(const std::string& aFileName) const {
  if (!Active) return true;
  return WriteLines(aFileName, ResultLines());
}

bool TCustomProfiler::SaveResultsToColumnFile(const std::string& aFileName) const {
  if (!Active) return true;
  return WriteLines(aFileName, ColumnLines());
}

}  // namespace qw
