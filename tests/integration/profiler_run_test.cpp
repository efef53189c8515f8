// The run-time object's profiler in a run: active from the start of a run
// to its end, and its segments, begun and ended around the output intervals
// of a run long enough to measure, sum to the run's time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "simulation/profiler.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

// a chain of two links on revolute joints about z under gravity, from the horizontal
std::string DoublePendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-9.81; gravityz=0; \n"
         "with body1; name=\"L1\"; \n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.5; rcy=0; rcz=0; \n"
         "with body1; name=\"L2\"; \n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.5; rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"L1\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
         "with joint1; name=\"J2\"; type=comm; bd1=\"L1\"; bd2=\"L2\"; \n"
         "  with et; type=tc; ex=1; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

class ProfilerRun : public ModelRunTest {};

TEST_F(ProfilerRun, TheSegmentsSumToTheRunsTime) {
  ASSERT_TRUE(OpenModel(DoublePendulum())) << Log();
  TRunData& run = OwnRunData();
  TCustomProfiler& p = run.Main.MainProfiler;
  ASSERT_NE(p.GetSegmentByName(kMainStepSegment), nullptr);
  ASSERT_NE(p.GetSegmentByName(kSingleStepSegment), nullptr);
  p.SumOnly = false;
  p.Reset();
  IntegrationSettings.EndTime = 100.0;
  IntegrationSettings.OutputStep = 0.01;
  TakeProgramSettings(run.Settings);
  ASSERT_EQ(IntegrBegin(run, 1), 0) << Log();
  EXPECT_TRUE(p.Active);
  // the intervals timed by the profiler and by the steady clock around them all
  const auto start = std::chrono::steady_clock::now();
  int32_t intervals = 0;
  for (int32_t i = 1; i <= 10000 && run.State.SimStatus == 0; ++i) {
    double clock = RunClockSeconds();
    p.BeginTest(kMainStepSegment);
    const int32_t r = IntegrRun(run, 1, clock, i * 0.01);
    p.EndTest(kMainStepSegment);
    ++intervals;
    if (r != 0) break;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  IntegrEnd(run, 1, false);
  EXPECT_FALSE(p.Active);
  EXPECT_EQ(intervals, 10000);
  const TSegment& s = *p.GetSegmentByName(kMainStepSegment);
  EXPECT_EQ(s.Count(), intervals);
  EXPECT_EQ(static_cast<int32_t>(s.Durations.size()), intervals);
  const double summed = static_cast<double>(s.Sum()) / static_cast<double>(p.PerformanceFrequency);
  // a run long enough that the loop around the intervals is a small part of it
  ASSERT_GT(wall, 0.05) << "the run is too short to be measured";
  EXPECT_NEAR(summed, wall, 0.05 * wall);
  // the column file holds every interval
  ASSERT_EQ(p.ColumnLines().size(), static_cast<size_t>(intervals) + 1);
}

}  // namespace
}  // namespace qw::testing_sim
