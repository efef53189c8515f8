// A run reads its model and writes nothing into it: a model the caller keeps
// (as the editor keeps its model) is read from its folder the program's way,
// opened, run and freed, and every field of every element and the model text
// are as before, for models of every joint kind the run evaluates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "integration/park_step.h"
#include "integration/run_values.h"
#include "simulation/run/run_data.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/integration/model_dump.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

std::string Head(double gy) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=" + Num(gy) + "; gravityz=0; \n";
}

std::string Body(const std::string& name, double m, double lc) {
  return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
}

std::string Joint(const std::string& name, const std::string& b1, const std::string& b2, double x1,
                  const std::string& ets, const std::string& extra = "") {
  return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 +
         "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" +
         (x1 != 0 ? "  with et; type=tc; ex=" + Num(x1) + "; ey=0; ez=0; \n" : std::string()) + ets;
}

struct TFixture {
  const char* name;
  std::string text;
};

std::vector<TFixture> Fixtures() {
  const std::string rvz = "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n";
  const std::string law = "with scalarforce; name=\"Law\"; type=linear; f0=0; k=40; l0=0; d=0.5; q=0; w=0; a=0; \n";
  return {
      {"Pendulum", Head(-1) + Body("B", 1.0, 0.5) + Joint("J1", "Base0", "B", 0, rvz) + "with end;\n"},
      {"DoublePendulum", Head(-1) + Body("B1", 1.0, 0.5) + Body("B2", 0.5, 0.4) + Joint("J1", "Base0", "B1", 0, rvz) +
                             Joint("J2", "B1", "B2", 1.0, rvz) + "with end;\n"},
      {"SliderWithJointLaw", Head(0) + Body("Mass", 2.0, 0.0) +
                                 Joint("Slide", "Base0", "Mass", 0, "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.2; \n") +
                                 law + "with end;\n"},
      {"SpatialChain", Head(-1) + Body("B1", 1.0, 0.3) + Body("B2", 0.7, 0.3) +
                           Joint("J1", "Base0", "B1", 0,
                                 "  with et; type=rv; ex=0; ey=1; ez=0; coord0=10; \n"
                                 "  with et; type=rv; ex=1; ey=0; ez=0; coord0=20; \n") +
                           Joint("J2", "B1", "B2", 0.6,
                                 "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
                                 "  with et; type=rv; ex=0; ey=0; ez=1; coord0=15; \n") +
                           "with end;\n"},
      {"FreeBody", Head(0) + Body("Top", 2.0, 0.0) +
                       "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
                       "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                       "  with fict; \n  ex=1; ey=0; ez=0; angle=0; x0=0; y0=0; z0=0; \nwith end;\n"},
      {"SliderCrank", Head(-1) + Body("Crank", 4.0, 0.24) + Body("Rod", 0.7, 0.5) + Body("Piston", 0.5, 0.0) +
                          Joint("Drive", "Base0", "Crank", 0, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n") +
                          Joint("Pin", "Crank", "Rod", 0.3, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n") +
                          Joint("Slide", "Base0", "Piston", 0, "  with et; type=tv; ex=1; ey=0; ez=0; coord0=1.3; \n") +
                          Joint("Wrist", "Rod", "Piston", 1.0, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n",
                                "weight=50; ") +
                          "with end;\n"},
      // the linear force finds body 2's point and end frame where the bodies stand
      {"AutoDetectedLinearForce",
       Head(-1) + Body("B", 1.0, 0.5) + Joint("J1", "Base0", "B", 0, rvz) +
           "with lfrc; name=\"L\"; bd1=\"Base0\"; bd2=\"B\"; type=elast; \n"
           "  ro1x=0.2; ro1y=-0.4; ro1z=; ro2x=0.5; ro2y=; ro2z=; \n"
           "  fx=; fy=; fz=; tx=; ty=; tz=; ro2x1=; ro2y1=; ro2z1=; \n"
           "  c11=30; c22=30; c33=30; c44=2; c55=2; c66=2; \n"
           "  autodetection2=true; \n  ncoils=7; radius=150; drod=4; \n"
           "with end;\n"},
      // an integrated user variable: the run's state stands for its value
      {"IntegratedVariable", Head(-1) + Body("B", 1.0, 0.5) + Joint("J1", "Base0", "B", 0, rvz) +
                                 "with var; name=\"q\"; expression=integral(-q+1);\n" + "with end;\n"},
      // an arm driven by a function of time, a pendulum at its end
      {"DrivenArm", Head(-1) + Body("Arm", 1.0, 0.5) + Body("B", 0.5, 0.3) +
                        Joint("Drive", "Base0", "Arm", 0,
                              "  with et; type=rt; ex=0; ey=0; ez=1; functiontype=expression; function=2*t; \n") +
                        Joint("J2", "Arm", "B", 1.0, rvz) + "with end;\n"},
  };
}

class ModelReadOnlyRun : public ModelRunTest, public ::testing::WithParamInterface<TFixture> {
 protected:
  // the model folder read as the run-time object reads its current object,
  // kept by the test
  std::unique_ptr<TQWMBSObject> ReadKept(const std::string& text) {
    const std::string folder = ModelFolder();
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(text));
    std::unique_ptr<TQWMBSObject> model = simulation::Services().NewModelContainer
                                              ? simulation::Services().NewModelContainer()
                                              : std::make_unique<TQWMBSObject>(nullptr);
    const auto& read = simulation::Services().ReadModelFolder;
    if (!(read ? read(*model, folder) : model->ReadFromFile(folder))) return nullptr;
    model->OnBodyListChanged(false, true);
    model->Refresh(true);
    model->Verify(model->GetName());
    model->RemoveExternal();
    // the tree the opening makes is the model's own
    model->CalcTree(true);
    model->ClearFictitious();
    return model;
  }
};

TEST_P(ModelReadOnlyRun, EveryFieldAndTheModelTextAreAsBeforeTheRun) {
  std::unique_ptr<TQWMBSObject> model = ReadKept(GetParam().text);
  ASSERT_TRUE(model) << Log();
  const std::string before = TModelDump().Text(*model);
  const std::string text = model->SaveToString();
  MainObject().SimModelOwned = false;
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), model.get(), "", false)) << Log();
  EXPECT_EQ(Run(0.5, 0.05), 0) << Log();
  EXPECT_NEAR(reached, 0.5, 1e-9);
  MainObject().FreeObject(OwnRunData());
  ExpectSameDump(before, TModelDump().Text(*model));
  EXPECT_TRUE(text == model->SaveToString()) << "the model text changed in the run";
  // a second run of the same model gives it back as unchanged
  MainObject().SimModelOwned = false;
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), model.get(), "", false)) << Log();
  EXPECT_EQ(Run(0.2, 0.05), 0) << Log();
  MainObject().FreeObject(OwnRunData());
  ExpectSameDump(before, TModelDump().Text(*model));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ModelReadOnlyRun, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<TFixture>& info) { return std::string(info.param.name); });

// Two runs, each in its own run data, computed by turns one output step at a
// time, end exactly where each ends when it runs alone: nothing one run
// changes reaches the other.
class InterleavedRuns : public JacobianCaseRunTest<std::pair<int, int>> {
 protected:
  struct TEnd {
    std::vector<std::vector<double>> States;  // coordinates and velocities per subsystem
    double Time = 0.0;
    int32_t Accepted = 0, Rejected = 0, Evaluations = 0, Status = 0;
  };
  static constexpr double kEnd = 0.4, kStep = 0.02;
  // the second run goes on for these output steps after the first is freed
  static constexpr int kMore = 5;

  // the model opened from its own folder into run data d, its run begun
  bool Begin(TRunData& d, const TFixture& f, const std::string& folderName) {
    const std::string folder = ModelFolder(folderName);
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(f.text));
    ObjectsFolder = std::filesystem::path(folder).parent_path().string();
    CurrentObjectName = folderName;
    if (!d.Main.OpenObject(d, nullptr, "", false)) return false;
    d.State.IntegrationMethod = imPark;
    IntegrationSettings.EndTime = kEnd + kMore * kStep;
    IntegrationSettings.OutputStep = kStep;
    TakeProgramSettings(d.Settings);
    return IntegrBegin(d, 1) == 0;
  }
  // the output step i of the run in d, its output steps step long
  static void Interval(TRunData& d, int i, double step = kStep) {
    if (d.State.SimStatus != 0) return;
    double clock = RunClockSeconds();
    IntegrRun(d, 1, clock, i * step);
  }
  // the run in d ended and its object freed, with where it ended
  static TEnd Finish(TRunData& d) {
    TEnd e;
    e.Time = d.State.Time;
    e.Status = d.State.SimStatus;
    e.Accepted = d.Park.AcceptedSteps;
    e.Rejected = d.Park.RejectedSteps;
    e.Evaluations = d.Values.EvaluationCount;
    for (int32_t i = 1; i <= d.State.SubsystemCount(); ++i)
      if (TSimGeneralSubsystem* s = d.State.GeneralSubsystem(i)) {
        e.States.push_back(s->xss[0]);
        e.States.push_back(s->xss[1]);
      }
    IntegrEnd(d, 1, false);
    d.Main.FreeObject(d);
    return e;
  }
  static void ExpectSame(const TEnd& a, const TEnd& b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.Status, 0);
    EXPECT_EQ(a.Status, b.Status);
    EXPECT_EQ(a.Accepted, b.Accepted);
    EXPECT_EQ(a.Rejected, b.Rejected);
    EXPECT_EQ(a.Evaluations, b.Evaluations);
    // bit for bit
    EXPECT_EQ(std::memcmp(&a.Time, &b.Time, sizeof a.Time), 0) << a.Time << " " << b.Time;
    ASSERT_EQ(a.States.size(), b.States.size());
    for (size_t k = 0; k < a.States.size(); ++k) {
      ASSERT_EQ(a.States[k].size(), b.States[k].size()) << k;
      for (size_t j = 0; j < a.States[k].size(); ++j)
        EXPECT_EQ(std::memcmp(&a.States[k][j], &b.States[k][j], sizeof(double)), 0)
            << "vector " << k << " entry " << j << ": " << a.States[k][j] << " " << b.States[k][j];
    }
  }
};

TEST_P(InterleavedRuns, EachEndsAsItsRunAlone) {
  const std::vector<TFixture> all = Fixtures();
  const TFixture& fa = all[static_cast<size_t>(Case().first)];
  const TFixture& fb = all[static_cast<size_t>(Case().second)];
  const int n = static_cast<int>(std::lround(kEnd / kStep));
  // each alone
  TEnd aloneA, aloneB;
  {
    auto d = std::make_unique<TRunData>();
    ASSERT_TRUE(Begin(*d, fa, "A")) << Log();
    for (int i = 1; i <= n; ++i) Interval(*d, i);
    aloneA = Finish(*d);
  }
  {
    auto d = std::make_unique<TRunData>();
    ASSERT_TRUE(Begin(*d, fb, "B")) << Log();
    for (int i = 1; i <= n + kMore; ++i) Interval(*d, i);
    aloneB = Finish(*d);
  }
  EXPECT_NEAR(aloneA.Time, kEnd, 1e-9);
  EXPECT_NEAR(aloneB.Time, kEnd + kMore * kStep, 1e-9);
  ASSERT_FALSE(aloneA.States.empty());
  // both open at once, by turns
  auto da = std::make_unique<TRunData>(), db = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*da, fa, "A")) << Log();
  ASSERT_TRUE(Begin(*db, fb, "B")) << Log();
  for (int i = 1; i <= n; ++i) {
    Interval(*da, i);
    Interval(*db, i);
  }
  ExpectSame(Finish(*da), aloneA, fa.name);
  // the first run's object is freed: the second goes on as alone
  for (int i = n + 1; i <= n + kMore; ++i) Interval(*db, i);
  ExpectSame(Finish(*db), aloneB, fb.name);
  // the process's own run saw none of it
  EXPECT_EQ(&RunOfThread(), &OwnRunData());
  EXPECT_EQ(MainObject().SimModel, nullptr);
}

using TRunPair = std::pair<int, int>;
using TRunPairParam = std::tuple<TRunPair, bool>;

// Two runs by turns with settings of their own (method, tolerance, end time,
// output step, fixed step, the solver section), each read from its own control
// file after its opening (a setting a file leaves out stays as the program
// has it): each run reads only what it was given and ends exactly where it
// ends alone, though the other's file was read last.
class InterleavedRunSettings : public InterleavedRuns {
 protected:
  struct TSetup {
    int fixture;
    std::string integr, solvers;
    double end, step;
  };
  static std::vector<TSetup> Setups() {
    return {
        // the double pendulum at a coarse tolerance beside a slider at a fine one
        {1, "method = park; error = 1e-3;", "parkmaxstep = 1e-3;", 2.0, 0.1},
        {2, "method = park; error = 1e-9;", "parkmaxstep = 5e-4;", 1.5, 0.03},
        // a multistep method beside the fixed step of Runge-Kutta
        {1, "method = bdf; error = 1e-4;", "bdfmaxorder = 3;", 1.0, 0.05},
        {0, "method = runge_kutta; h = 2e-3;", "bdfmaxorder = 5;", 0.7, 0.02},
        {3, "method = abm; error = 1e-6;", "parkmaxstep = 1e-3;", 0.6, 0.04},
        {1, "method = gearnl; error = 1e-5;", "parkmaxstep = 2e-3;", 0.9, 0.1},
        // a closed loop beside an arm driven by a function of the model time
        {5, "method = park; error = 1e-6;", "parkmaxstep = 1e-3;", 1.0, 0.05},
        {8, "method = bdf; error = 1e-5;", "bdfmaxorder = 4;", 0.8, 0.04},
    };
  }
  static int Intervals(const TSetup& c) { return static_cast<int>(std::lround(c.end / c.step)); }
  // the model opened into d and its settings read from its control file, its run begun
  bool Begin(TRunData& d, const TSetup& c, const std::string& folderName) {
    const std::string folder = ModelFolder(folderName);
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(Fixtures()[static_cast<size_t>(c.fixture)].text));
    ObjectsFolder = std::filesystem::path(folder).parent_path().string();
    CurrentObjectName = folderName;
    if (!d.Main.OpenObject(d, nullptr, "", false)) return false;
    const std::string file = folder + "/run.icf";
    test::WriteFile(file, "icf\r\nwith integr;\r\n" + c.integr + " tout = " + Num(c.end) + "; step = " + Num(c.step) +
                              ";\r\nwith solvers;\r\n" + c.solvers + "\r\nwith end;\r\n");
    TControlFileSubject subject;
    ReadControlFile(d, file, false, false, subject);
    return IntegrBegin(d, 1) == 0;
  }
  TEnd Alone(const TSetup& c, const std::string& folderName) {
    auto d = std::make_unique<TRunData>();
    if (!Begin(*d, c, folderName)) return {};
    for (int i = 1; i <= Intervals(c); ++i) Interval(*d, i, c.step);
    return Finish(*d);
  }
};

TEST_P(InterleavedRunSettings, EachRunsWithItsOwnSettingsAsAlone) {
  const TSetup a = Setups()[static_cast<size_t>(Case().first)];
  const TSetup b = Setups()[static_cast<size_t>(Case().second)];
  const TEnd aloneA = Alone(a, "A"), aloneB = Alone(b, "B");
  ASSERT_FALSE(aloneA.States.empty()) << Log();
  ASSERT_FALSE(aloneB.States.empty()) << Log();
  EXPECT_NEAR(aloneA.Time, a.end, 1e-9);
  EXPECT_NEAR(aloneB.Time, b.end, 1e-9);
  // both open, B's control file read last, the intervals by turns
  auto da = std::make_unique<TRunData>(), db = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*da, a, "A")) << Log();
  ASSERT_TRUE(Begin(*db, b, "B")) << Log();
  const int na = Intervals(a), nb = Intervals(b);
  for (int i = 1; i <= std::max(na, nb); ++i) {
    if (i <= na) Interval(*da, i, a.step);
    if (i <= nb) Interval(*db, i, b.step);
  }
  ExpectSame(Finish(*da), aloneA, "first");
  ExpectSame(Finish(*db), aloneB, "second");
  EXPECT_EQ(&RunOfThread(), &OwnRunData());
}

INSTANTIATE_TEST_SUITE_P(Pairs, InterleavedRunSettings,
                         ::testing::Combine(::testing::Values(TRunPair{0, 1}, TRunPair{1, 0}, TRunPair{2, 3},
                                                              TRunPair{4, 5}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<TRunPairParam>& info) {
                           const TRunPair c = std::get<0>(info.param);
                           return "Setups" + std::to_string(c.first) + "And" + std::to_string(c.second) +
                                  JacobianName(std::get<1>(info.param));
                         });

// a cut loop beside a chain, a joint law beside a pendulum, a model by turns with
// itself, a detected geometry beside an integrated variable, a time-driven arm
// going on after a cut loop, integrated variables of two models by turns
std::string RunPairName(const ::testing::TestParamInfo<TRunPairParam>& info) {
  const std::vector<TFixture> all = Fixtures();
  const TRunPair c = std::get<0>(info.param);
  return std::string(all[static_cast<size_t>(c.first)].name) + "With" + all[static_cast<size_t>(c.second)].name +
         JacobianName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Pairs, InterleavedRuns,
                         ::testing::Combine(::testing::Values(TRunPair{5, 1}, TRunPair{2, 0}, TRunPair{3, 3},
                                                              TRunPair{6, 7}, TRunPair{5, 8},
                                                              TRunPair{7, 7}),
                                            ::testing::Bool()),
                         RunPairName);


// Two runs opened and begun one after the other, then computed on two threads
// at once, each with the settings of its own control file: each ends exactly
// where it ends alone, and the model time its formulas read is its own.
class ThreadedRuns : public InterleavedRunSettings {};

TEST_P(ThreadedRuns, EachEndsAsItsRunAlone) {
  const TSetup a = Setups()[static_cast<size_t>(Case().first)];
  const TSetup b = Setups()[static_cast<size_t>(Case().second)];
  const TEnd aloneA = Alone(a, "A"), aloneB = Alone(b, "B");
  ASSERT_FALSE(aloneA.States.empty()) << Log();
  ASSERT_FALSE(aloneB.States.empty()) << Log();
  auto da = std::make_unique<TRunData>(), db = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*da, a, "A")) << Log();
  ASSERT_TRUE(Begin(*db, b, "B")) << Log();
  const double mainTime = CurrentTime;
  auto intervals = [](TRunData& d, const TSetup& c) {
    for (int i = 1; i <= Intervals(c); ++i) Interval(d, i, c.step);
  };
  std::thread first(intervals, std::ref(*da), std::cref(a));
  std::thread second(intervals, std::ref(*db), std::cref(b));
  first.join();
  second.join();
  // the runs' times stayed with their threads
  EXPECT_EQ(CurrentTime, mainTime);
  EXPECT_EQ(&RunOfThread(), &OwnRunData());
  ExpectSame(Finish(*da), aloneA, "first");
  ExpectSame(Finish(*db), aloneB, "second");
}

INSTANTIATE_TEST_SUITE_P(Pairs, ThreadedRuns,
                         ::testing::Combine(::testing::Values(TRunPair{1, 0}, TRunPair{6, 7}, TRunPair{2, 3},
                                                              TRunPair{4, 5}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<TRunPairParam>& info) {
                           const TRunPair c = std::get<0>(info.param);
                           return "Setups" + std::to_string(c.first) + "And" + std::to_string(c.second) +
                                  JacobianName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace qw::testing_sim
