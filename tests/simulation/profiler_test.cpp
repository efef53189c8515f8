// The profiler: its counts by clock style, sums and single durations, the
// inactive profiler, and its two files read back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "simulation/profiler.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> l;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    l.push_back(line);
  }
  return l;
}

// a line of tab-ended fields
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  size_t from = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
    f.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  EXPECT_EQ(from, line.size()) << "a field without its tab: " << line;
  return f;
}

TEST(Profiler, CountsFollowTheClockStyle) {
  for (TProfilerStyle style : {psCounter, psTick}) {
    SCOPED_TRACE(static_cast<int>(style));
    TCustomProfiler p(style);
    p.AddSegment("A");
    p.AddSegment("A");
    for (int i = 0; i < 3; ++i) {
      p.BeginTest("A");
      p.EndTest("A");
    }
    // the first segment of the name takes them; the count grows in counter style only
    EXPECT_EQ(p.Segment(0)->Count(), style == psCounter ? 3 : 0);
    EXPECT_EQ(p.Segment(1)->Count(), 0);
    EXPECT_GE(p.Segment(0)->Sum(), 0.0L);
    // names without a segment do nothing
    p.BeginTest("none");
    EXPECT_EQ(p.EndTest("none"), nullptr);
    EXPECT_EQ(p.GetSegmentByName("a"), nullptr);
    p.Reset();
    EXPECT_EQ(p.Segment(0)->Count(), 0);
    EXPECT_EQ(p.Segment(0)->Sum(), 0.0L);
  }
}

TEST(Profiler, SumsOnlyOrEveryDuration) {
  TCustomProfiler p;
  p.AddSegment("Step");
  p.AddSegment("Force");
  TSegment& step = *p.GetSegmentByName("Step");
  step.AddValue(5);
  step.AddValue(7);
  EXPECT_TRUE(step.Durations.empty());
  EXPECT_EQ(step.Sum(), 12.0L);
  EXPECT_EQ(p.ColumnLines(), std::vector<std::string>{"Step\tForce\t"});
  p.SumOnly = false;
  step.AddValue(11);
  p.GetSegmentByName("Force")->AddValue(3);
  EXPECT_EQ(step.Durations, std::vector<int64_t>{11});
  // a segment begun and ended: one more duration, not negative
  step.BeginTest();
  step.EndTest();
  ASSERT_EQ(step.Durations.size(), 2u);
  EXPECT_GE(step.Durations[1], 0);
  // while inactive nothing changes
  p.Active = false;
  step.AddValue(1000);
  p.BeginTest("Step");
  EXPECT_EQ(p.EndTest("Step"), nullptr);
  EXPECT_EQ(step.Durations.size(), 2u);
}

// a segment begun at the reading another ended at: back to back, nothing lost between
// them; the counter style counts the beginning, the tick style does not
TEST(Profiler, SegmentsBackToBackShareOneReading) {
  for (const TProfilerStyle style : {psCounter, psTick}) {
    TCustomProfiler p(style);
    p.SumOnly = false;
    p.AddSegment("Interval");
    TSegment& interval = *p.GetSegmentByName("Interval");
    interval.BeginTest(100);
    interval.EndTest(250);
    interval.BeginTest(250);
    interval.EndTest(400);
    EXPECT_EQ(interval.Durations, (std::vector<int64_t>{150, 150})) << style;
    EXPECT_EQ(interval.Sum(), 300.0L) << style;
    EXPECT_EQ(interval.Count(), style == psCounter ? 2 : 0) << style;
    // no reading given: the clock of the style, never before a reading taken earlier
    const int64_t before = p.ReadClock();
    interval.BeginTest();
    interval.EndTest();
    EXPECT_GE(interval.Durations.back(), 0) << style;
    EXPECT_GE(p.ReadClock(), before) << style;
  }
}

// the column file and the summary file, read back
TEST(Profiler, TheFilesReadBack) {
  test::TempDir dir("qwprof");
  TCustomProfiler p;
  p.SumOnly = false;
  p.AddSegment("MainStepTime");
  p.AddSegment("SingleStepTime");
  const std::vector<int64_t> main = {120, 80, 95}, single = {40, 41};
  for (int64_t v : main) p.GetSegmentByName("MainStepTime")->AddValue(v);
  for (int64_t v : single) p.GetSegmentByName("SingleStepTime")->AddValue(v);
  ASSERT_TRUE(p.SaveResultsToColumnFile(dir.File("columns.txt")));
  const std::vector<std::string> rows = Lines(test::ReadFile(dir.File("columns.txt")));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Fields(rows[0]), (std::vector<std::string>{"MainStepTime", "SingleStepTime"}));
  for (size_t i = 0; i < main.size(); ++i) {
    const std::vector<std::string> f = Fields(rows[i + 1]);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(std::stoll(f[0]), main[i]);
    EXPECT_EQ(std::stoll(f[1]), i < single.size() ? single[i] : 0);
  }
  ASSERT_TRUE(p.SaveResultsToFile(dir.File("sums.txt")));
  const std::vector<std::string> s = Lines(test::ReadFile(dir.File("sums.txt")));
  const std::vector<std::string> expected = {
      "Сумма по сегментам:", "MainStepTime\t295", "SingleStepTime\t81", "", "", "Значения по сегментам:",
      "", "", "*** New profile ***", "", "MainStepTime", "", "120", "80", "95",
      "", "", "*** New profile ***", "", "SingleStepTime", "", "40", "41"};
  EXPECT_EQ(s, expected);
  // an inactive profiler writes nothing
  p.Active = false;
  EXPECT_TRUE(p.SaveResultsToFile(dir.File("none.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.txt")));
}

// the last duration in seconds: against the steady clock, whatever the style
TEST(Profiler, TheLastDurationInSeconds) {
  TCustomProfiler p;
  p.AddSegment("Wait");
  const auto start = std::chrono::steady_clock::now();
  p.BeginTest("Wait");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TSegment* s = p.EndTest("Wait");
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(s, nullptr);
  EXPECT_GE(s->LastInSeconds(), 0.019);
  EXPECT_LE(s->LastInSeconds(), wall);
  p.PerformanceFrequency = 0;
  EXPECT_EQ(s->LastInSeconds(), 0.0);
}

// a memo of a lookup answers as the lookup by name would: a segment added
// after a miss is found, and a memo never carries over to another profiler,
// not even one made where a dead one lay
TEST(Profiler, AMemoOfALookupAnswersAsTheLookup) {
  TSegmentMemo memo;
  auto first = std::make_unique<TCustomProfiler>();
  EXPECT_EQ(nullptr, first->FindSegment("SingleStepTime", memo));
  first->AddSegment("MainStepTime");
  EXPECT_EQ(nullptr, first->FindSegment("SingleStepTime", memo));
  first->AddSegment("SingleStepTime");
  TSegment* found = first->FindSegment("SingleStepTime", memo);
  ASSERT_NE(nullptr, found);
  EXPECT_EQ("SingleStepTime", found->Name());
  // a later segment of the same name does not take the place of the first
  first->AddSegment("SingleStepTime");
  EXPECT_EQ(found, first->FindSegment("SingleStepTime", memo));
  EXPECT_EQ(first->GetSegmentByName("SingleStepTime"), first->FindSegment("SingleStepTime", memo));
  // another profiler, with and without the segment, and one in the place of a dead one
  TCustomProfiler other;
  EXPECT_EQ(nullptr, other.FindSegment("SingleStepTime", memo));
  other.AddSegment("SingleStepTime");
  EXPECT_EQ(other.Segment(0), other.FindSegment("SingleStepTime", memo));
  first.reset();
  auto second = std::make_unique<TCustomProfiler>();
  second->AddSegment("Other");
  EXPECT_EQ(nullptr, second->FindSegment("SingleStepTime", memo));
}

}  // namespace
}  // namespace qw
