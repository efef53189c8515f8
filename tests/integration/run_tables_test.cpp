// What a run keeps for itself stays with its run data: two runs alive at once
// have their own element-by-element solvers, linear matrices and stage
// profiles, and a run made where a destroyed one stood (its run data at the
// same address) starts without anything of the destroyed run's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "integration/control_file.h"
#include "integration/linear_analysis.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/ebe/ebe_solver.h"
#include "simulation/ebe/ebe_workers.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

// the hanging chain of n links; sprung: each link held to the base by a spring
std::string HangingChain(int n, bool sprung = false) {
  std::string t = HangingChainLinks(n);
  for (int i = 1; sprung && i <= n; ++i)
    t += "with bfrc; name=\"S" + std::to_string(i) + "\"; bd1=\"Base0\"; bd2=\"L" + std::to_string(i) +
         "\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0.1; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"S" + std::to_string(i) + "\"; type=linear; \n    f0=0; k=20; l0=0.3; d=1; q=0; w=0; a=0; \n";
  return t + "with end;\n";
}

class RunTables : public ModelRunTest {
 protected:
  static constexpr double kStep = 0.01;
  // the chain written as a model folder of its own with its control file (the
  // run's end, its output step and the opening's tolerance) and opened into d
  // as the program opens it
  bool Open(TRunData& d, int links, bool sprung = false) {
    const std::string name = (sprung ? "Sprung" : "Chain") + std::to_string(links);
    const std::string folder = ModelFolder(name);
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(HangingChain(links, sprung)));
    test::WriteFile(LastControlFileName(folder),
                    "icf\r\nwith integr;\r\n  tout=1; step=0.01; error=1e-6;\r\nwith end;\r\n");
    ObjectsFolder = std::filesystem::path(folder).parent_path().string();
    CurrentObjectName = name;
    if (!d.Main.OpenObject(d, nullptr, "", false)) return false;
    const bool read = ReadLastControlFile(d, folder);
    EXPECT_EQ(IntegrationSettings.EndTime, 1.0);
    EXPECT_EQ(IntegrationSettings.OutputStep, kStep);
    return read;
  }
  // the chain opened into d, its run begun by method (and the parallel forces
  // on parallelThreads workers, unless 0) as the settings form sets them
  bool Begin(TRunData& d, int links, int32_t method, bool sprung = false) {
    if (!Open(d, links, sprung)) return false;
    d.State.IntegrationMethod = method;
    if (parallelThreads > 0) {
      IntegrationSettings.ParallelForces = true;
      IntegrationSettings.NThreads = parallelThreads;
    }
    TakeProgramSettings(d.Settings);
    return IntegrBegin(d, 1) == 0;
  }
  int32_t parallelThreads = 0;
  static void Interval(TRunData& d, int i) {
    double clock = RunClockSeconds();
    IntegrRun(d, 1, clock, i * kStep);
  }
  static void End(TRunData& d) {
    IntegrEnd(d, 1, false);
    d.Main.FreeObject(d);
  }
};

// two runs by turns on the element-by-element method, each with a solver of
// its own model; the first destroyed without its end, and a run made in its
// place has no solver until its own first step, which makes one of its model
TEST_F(RunTables, EachRunHasItsOwnElementByElementSolver) {
  std::allocator<TRunData> room;
  TRunData* a = room.allocate(1);
  ::new (static_cast<void*>(a)) TRunData;
  auto b = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*a, 3, imParallelPark)) << Log();
  ASSERT_TRUE(Begin(*b, 5, imParallelPark)) << Log();
  for (int i = 1; i <= 3; ++i) {
    Interval(*a, i);
    Interval(*b, i);
  }
  ASSERT_EQ(a->State.SimStatus, 0) << Log();
  ASSERT_EQ(b->State.SimStatus, 0) << Log();
  ASSERT_NE(ebe::SolverOf(*a), nullptr);
  ASSERT_NE(ebe::SolverOf(*b), nullptr);
  EXPECT_NE(ebe::SolverOf(*a), ebe::SolverOf(*b));
  EXPECT_EQ(ebe::Probe(*a).Bodies, 3);
  EXPECT_EQ(ebe::Probe(*b).Bodies, 5);
  EXPECT_EQ(ebe::SolverOf(OwnRunData()), nullptr);

  // the first run's data destroyed in the middle of its run, another made at its address
  a->~TRunData();
  TRunData* c = ::new (static_cast<void*>(a)) TRunData;
  ASSERT_EQ(c, a);
  ASSERT_EQ(ebe::SolverOf(*c), nullptr) << "the new run took the destroyed run's solver";
  ASSERT_TRUE(Begin(*c, 4, imParallelPark)) << Log();
  for (int i = 1; i <= 3; ++i) {
    Interval(*c, i);
    Interval(*b, i + 3);
  }
  EXPECT_EQ(c->State.SimStatus, 0) << Log();
  EXPECT_EQ(b->State.SimStatus, 0) << Log();
  EXPECT_EQ(ebe::Probe(*c).Bodies, 4);
  EXPECT_EQ(ebe::Probe(*b).Bodies, 5);
  EXPECT_NEAR(c->State.Time, 3 * kStep, 1e-9);
  EXPECT_NEAR(b->State.Time, 6 * kStep, 1e-9);
  // the end of a run ends its solver and no other
  End(*c);
  EXPECT_EQ(ebe::SolverOf(*c), nullptr);
  EXPECT_NE(ebe::SolverOf(*b), nullptr);
  End(*b);
  EXPECT_EQ(ebe::SolverOf(*b), nullptr);
  c->~TRunData();
  room.deallocate(c, 1);
}

// two runs by turns on Park's method with the parallel forces, a spring on
// each link; the first destroyed without its end, and a run made in its place
// has no forces' workers until its own first parallel evaluation
TEST_F(RunTables, EachRunHasItsOwnParallelForces) {
  parallelThreads = 2;
  std::allocator<TRunData> room;
  TRunData* a = room.allocate(1);
  ::new (static_cast<void*>(a)) TRunData;
  auto b = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*a, 3, imPark, true)) << Log();
  ASSERT_TRUE(Begin(*b, 5, imPark, true)) << Log();
  for (int i = 1; i <= 3; ++i) {
    Interval(*a, i);
    Interval(*b, i);
  }
  ASSERT_EQ(a->State.SimStatus, 0) << Log();
  ASSERT_EQ(b->State.SimStatus, 0) << Log();
  EXPECT_EQ(ebe::ParallelForcesProbe(*a).Forces, 3);
  EXPECT_EQ(ebe::ParallelForcesProbe(*b).Forces, 5);
  EXPECT_GT(ebe::ParallelForcesProbe(*a).Evaluations, 0);
  EXPECT_EQ(ebe::ParallelForcesProbe(*b).Threads, 2);
  EXPECT_EQ(ebe::ParallelForcesProbe(OwnRunData()).Threads, 0);

  // the first run's data destroyed in the middle of its run, another made at its address
  a->~TRunData();
  TRunData* c = ::new (static_cast<void*>(a)) TRunData;
  ASSERT_EQ(c, a);
  ASSERT_EQ(ebe::ParallelForcesProbe(*c).Threads, 0) << "the new run took the destroyed run's forces";
  ASSERT_TRUE(Begin(*c, 4, imPark, true)) << Log();
  EXPECT_EQ(ebe::ParallelForcesProbe(*c).Evaluations, 0);
  for (int i = 1; i <= 3; ++i) {
    Interval(*c, i);
    Interval(*b, i + 3);
  }
  EXPECT_EQ(c->State.SimStatus, 0) << Log();
  EXPECT_EQ(b->State.SimStatus, 0) << Log();
  EXPECT_EQ(ebe::ParallelForcesProbe(*c).Forces, 4);
  EXPECT_EQ(ebe::ParallelForcesProbe(*b).Forces, 5);
  EXPECT_NEAR(c->State.Time, 3 * kStep, 1e-9);
  EXPECT_NEAR(b->State.Time, 6 * kStep, 1e-9);
  // the end of a run ends its forces' workers and no other's
  End(*c);
  EXPECT_EQ(ebe::ParallelForcesProbe(*c).Threads, 0);
  EXPECT_EQ(ebe::ParallelForcesProbe(*b).Threads, 2);
  End(*b);
  EXPECT_EQ(ebe::ParallelForcesProbe(*b).Threads, 0);
  c->~TRunData();
  room.deallocate(c, 1);
}

// two runs analysed one after the other keep the matrices of their own
// analyses: a hanging chain of n links has n coordinates, and its stiffness
// at the rest below the base is symmetric with a positive diagonal
TEST_F(RunTables, EachRunKeepsTheMatricesOfItsOwnAnalysis) {
  auto a = std::make_unique<TRunData>(), b = std::make_unique<TRunData>();
  ASSERT_TRUE(Open(*a, 2)) << Log();
  ASSERT_TRUE(Open(*b, 4)) << Log();
  TDenseMatrix M, D, K;
  ASSERT_TRUE(GetLinearMatrices(*a, 1, M, D, K, true)) << Log();
  const TLinearMatrices first = LinearMatrices(*a);
  ASSERT_EQ(first.SizeGen, 2);
  ASSERT_EQ(first.LinearStiffness.size(), 2u);
  ASSERT_TRUE(GetLinearMatrices(*b, 1, M, D, K, true)) << Log();
  EXPECT_EQ(LinearMatrices(*b).SizeGen, 4);
  EXPECT_EQ(LinearMatrices(*b).LinearStiffness.size(), 4u);
  EXPECT_EQ(LinearMatrices(*b).Coordinates.size(), 4u);
  // the first run's matrices are those of its own analysis, to the last bit
  const TLinearMatrices& kept = LinearMatrices(*a);
  EXPECT_EQ(kept.SizeGen, 2);
  EXPECT_EQ(kept.Coordinates, first.Coordinates);
  EXPECT_EQ(kept.LinearStiffness, first.LinearStiffness);
  EXPECT_EQ(kept.LinearMass, first.LinearMass);
  EXPECT_EQ(kept.RightHandSides, first.RightHandSides);
  for (size_t i = 0; i < 2; ++i) EXPECT_GT(kept.LinearStiffness[i][i], 0.0) << i;
  EXPECT_NEAR(kept.LinearStiffness[0][1], kept.LinearStiffness[1][0], 1e-5 * std::fabs(kept.LinearStiffness[0][0]));
  // the process's own run was not analysed; freeing one run's matrices leaves the other's
  EXPECT_EQ(LinearMatrices(OwnRunData()).SizeGen, 0);
  FreeLinearMatrices(*b);
  EXPECT_TRUE(LinearMatrices(*b).LinearStiffness.empty());
  EXPECT_EQ(LinearMatrices(*a).LinearStiffness, first.LinearStiffness);
  a->Main.FreeObject(*a);
  b->Main.FreeObject(*b);
}

// the stage profile of a run counts its own right-hand sides only: one of two
// runs by turns profiled, the other's profile stays empty, and both runs end
// where they end alone
TEST_F(RunTables, TheStageProfileIsTheRunsOwn) {
  auto alone = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*alone, 3, imPark)) << Log();
  for (int i = 1; i <= 5; ++i) Interval(*alone, i);
  const std::vector<double> aloneState = alone->State.GeneralSubsystem(1)->xss[0];
  End(*alone);

  auto a = std::make_unique<TRunData>(), b = std::make_unique<TRunData>();
  a->StageProfile.On = true;
  ASSERT_TRUE(Begin(*a, 3, imPark)) << Log();
  ASSERT_TRUE(Begin(*b, 3, imPark)) << Log();
  for (int i = 1; i <= 5; ++i) {
    Interval(*a, i);
    Interval(*b, i);
  }
  EXPECT_GT(a->StageProfile.RightHandSides, 0);
  EXPECT_GT(a->StageProfile.RightHandSide, 0.0);
  EXPECT_EQ(b->StageProfile.RightHandSides, 0);
  EXPECT_EQ(b->StageProfile.RightHandSide, 0.0);
  EXPECT_EQ(OwnRunData().StageProfile.RightHandSides, 0);
  // the profile reads clocks only: both runs step as the run alone does
  EXPECT_EQ(a->State.GeneralSubsystem(1)->xss[0], aloneState);
  EXPECT_EQ(b->State.GeneralSubsystem(1)->xss[0], aloneState);
  End(*a);
  End(*b);
}

}  // namespace
}  // namespace qw::testing_sim
