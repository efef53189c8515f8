// The run driver around a test object: the order of the run events, pause
// and stop from a key and from the windows, the pause status, the snapshot
// restored at the end, fatal errors, refused methods, initial constraints,
// statistics and the real-time delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>

#include "foundation/messages.h"
#include "integration/run_object.h"
#include "simulation/run/run_data.h"
#include "tests/integration/integration_test_util.h"

namespace qw::testing_integration {
namespace {

// an object that keeps real state snapshots of the subsystems and records its calls
class TTestRunObject : public TRunObject {
 public:
  void StoreState(int32_t Slot) override {
    calls.push_back("store" + std::to_string(Slot));
    auto& slot = slots[Slot];
    slot.clear();
    for (int32_t i = 1; i <= OwnRunData().State.SubsystemCount(); ++i) slot.push_back(OwnRunData().State.Subsystem(i)->xss);
  }
  void RestoreState(int32_t Slot, bool WithPredictors) override {
    calls.push_back("restore" + std::to_string(Slot) + (WithPredictors ? "p" : ""));
    auto& slot = slots[Slot];
    for (int32_t i = 1; i <= OwnRunData().State.SubsystemCount() && i <= static_cast<int32_t>(slot.size()); ++i)
      OwnRunData().State.Subsystem(i)->xss = slot[static_cast<size_t>(i - 1)];
  }
  void SatisfyConstraints(TTreeInfo&) override {
    ++constraintPasses;
    OwnRunData().Values.ConstraintError[0] = constraintError;
  }
  bool RewriteFiles(bool Interactive) override {
    calls.push_back(Interactive ? "rewrite interactive" : "rewrite");
    return filesOk;
  }
  void CloseFiles() override { calls.push_back("close"); }
  void SetInitialConstraints() override {
    if (throwAtConstraints) throw std::runtime_error("constraints");
  }
  void SimulationStarts(bool Starting) override { calls.push_back(Starting ? "starts" : "ends"); }
  void ComputeResults() override { ++results; }
  bool RealTimeDelay() const override { return realTime; }
  std::string ObjectName() const override { return "Probe"; }

  std::map<int32_t, std::vector<std::array<TSimVector, 2>>> slots;
  std::vector<std::string> calls;
  double constraintError = 0.0;
  int constraintPasses = 0;
  bool filesOk = true;
  bool realTime = false;
  bool throwAtConstraints = false;
  int results = 0;
};

class RunDriver : public IntegrationTest {
 protected:
  void SetUp() override {
    IntegrationTest::SetUp();
    integration::Services().RunObject = [this] { return &object; };
    integration::Services().RunEventListener = [this](int32_t code) {
      events.push_back(code);
      if (onEvent) onEvent(code);
    };
    // the keyboard: a queue the test fills
    integration::Services().KeyMessagePending = [this] { return !keys.empty(); };
    integration::Services().PeekKeyMessage = [this](bool remove) {
      const char c = keys.empty() ? '\0' : keys.front();
      if (remove && !keys.empty()) keys.pop_front();
      return c;
    };
    integration::Services().FlushKeyMessages = [this] { keys.clear(); };
    integration::Services().ProcessMessages = [this] {
      if (onMessages) onMessages();
    };
    MakeTree({1});
    Oscillator(1.0);
    Sub().X(1) = 1.0;
    OwnRunData().State.IntegrationMethod = imPark;
    IntegrationSettings.EndTime = 0.03;
    IntegrationSettings.OutputStep = 0.01;
  }

  // the shell's loop: begin, one call per output interval, end
  int32_t Run() {
    TakeProgramSettings(OwnRunData().Settings);
    const int32_t begin = IntegrBegin(OwnRunData(), 0);
    if (begin == 0) {
      double time = 0.0;
      while (time < IntegrationSettings.EndTime - 1e-10 && OwnRunData().State.SimStatus == 0) {
        double clock = RunClockSeconds();
        runResults.push_back(IntegrRun(OwnRunData(), 0, clock, time + IntegrationSettings.OutputStep));
        if (OwnRunData().Values.StopRequested || runResults.back() != 0) break;
        time += IntegrationSettings.OutputStep;
      }
    }
    beginResult = begin;
    return IntegrEnd(OwnRunData(), 0, true);
  }

  // the events with every run of 140 shown once
  std::vector<int32_t> Compressed() const {
    std::vector<int32_t> out;
    for (int32_t e : events)
      if (out.empty() || e != 140 || out.back() != 140) out.push_back(e);
    return out;
  }
  int Steps() const { return static_cast<int>(std::count(events.begin(), events.end(), 140)); }

  TTestRunObject object;
  std::vector<int32_t> events;
  std::function<void(int32_t)> onEvent;
  std::function<void()> onMessages;
  std::deque<char> keys;
  std::vector<int32_t> runResults;
  int32_t beginResult = -1;
};

TEST_F(RunDriver, EventsComeInTheOrderOfARun) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(beginResult, 0);
  EXPECT_EQ(Compressed(), (std::vector<int32_t>{30, 31, 250, 50, 140, 50, 140, 50, 140, 50, 40}));
  EXPECT_EQ(runResults, (std::vector<int32_t>{0, 0, 0}));
  // three intervals of ten clamped steps, each heard once: the start-up's
  // four sub-steps stand for its two steps
  EXPECT_EQ(Steps(), 30 + 2);
  EXPECT_FALSE(OwnRunData().Values.RunActive);
  EXPECT_FALSE(OwnRunData().Values.InStep);
}

TEST_F(RunDriver, TheModelIsBackAtItsStartAfterTheRun) {
  Sub().X(1) = 0.75;
  Sub().V(1) = 0.5;
  double reached = 0.0;
  onEvent = [&](int32_t code) {
    if (code == 50) reached = Sub().X(1);
  };
  EXPECT_EQ(Run(), 0);
  // the run moved the state, the end put back the one it started from
  EXPECT_NE(reached, 0.75);
  EXPECT_EQ(Sub().X(1), 0.75);
  EXPECT_EQ(Sub().V(1), 0.5);
  ASSERT_GE(object.calls.size(), 3u);
  EXPECT_EQ(object.calls[0], "store1");
  EXPECT_EQ(object.calls[1], "restore1p");
  auto last = std::find_if(object.calls.rbegin(), object.calls.rend(),
                           [](const std::string& c) { return c.rfind("restore", 0) == 0; });
  ASSERT_NE(last, object.calls.rend());
  EXPECT_EQ(*last, "restore1p");
  EXPECT_NE(std::find(object.calls.begin(), object.calls.end(), "close"), object.calls.end());
  EXPECT_EQ(object.results, 1 + 3);
}

TEST_F(RunDriver, AKeyPausesAndTheRunGoesOn) {
  struct Pause {
    char ch;
    int32_t key;
    bool symbol;
  };
  std::vector<Pause> pauses;
  integration::Services().DoPause = [&](bool single, char ch, int32_t key, bool& symbol) {
    EXPECT_TRUE(single);
    pauses.push_back({ch, key, symbol});
    return true;
  };
  // the key arrives while the first interval's results are stored: the next step reads it
  int intervals = 0;
  onEvent = [&](int32_t code) {
    if (code == 50 && ++intervals == 2) keys.push_back('p');
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].ch, 'p');
  EXPECT_EQ(pauses[0].key, 0);
  EXPECT_TRUE(pauses[0].symbol);
  EXPECT_TRUE(OwnRunData().Values.KeyPressed);
  // the key was flushed and every step still taken
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(Steps(), 32);
}

TEST_F(RunDriver, AKeyAndAStopAnswerEndTheRunAtOnce) {
  integration::Services().DoPause = [](bool, char, int32_t, bool&) { return false; };
  // a key pressed while a step is computed
  onEvaluation = [&] {
    if (Steps() == 12 && keys.empty()) keys.push_back(27);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(runResults.back(), 1);
  EXPECT_EQ(Steps(), 13);
  EXPECT_EQ(events.back(), 40);
}

TEST_F(RunDriver, StopFromTheWindowsEndsBeforeTheNextStep) {
  onMessages = [&] {
    if (Steps() == 7) OwnRunData().Values.StopRequested = true;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Steps(), 7);
  EXPECT_TRUE(OwnRunData().Values.StopRequested);
  EXPECT_EQ(runResults.size(), 1u);
}

TEST_F(RunDriver, PauseRequestedByTheWindows) {
  int pauses = 0;
  integration::Services().DoPause = [&](bool, char ch, int32_t, bool&) {
    EXPECT_EQ(ch, '\0');
    ++pauses;
    OwnRunData().Values.PauseRequested = false;
    return true;
  };
  onMessages = [&] {
    if (Steps() == 20) OwnRunData().Values.PauseRequested = true;
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(Steps(), 32);
}

TEST_F(RunDriver, PauseStatusEndsTheIntervalAndClearsItself) {
  int pauses = 0;
  integration::Services().DoPause = [&](bool, char, int32_t, bool&) {
    ++pauses;
    return true;
  };
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  onEvaluation = [&] {
    if (Steps() == 6) OwnRunData().State.SimStatus = ssPauseRequest;
  };
  double clock = RunClockSeconds();
  EXPECT_EQ(IntegrRun(OwnRunData(), 0, clock, 0.01), 0);
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
  EXPECT_FALSE(OwnRunData().Values.StopRequested);
  EXPECT_EQ(pauses, 1);
  // the interval ended early, without its results
  EXPECT_LT(CurrentTime, 0.01 - 1e-9);
  EXPECT_EQ(std::count(events.begin(), events.end(), 50), 1);
  EXPECT_EQ(IntegrEnd(OwnRunData(), 0, true), 0);
}

TEST_F(RunDriver, FatalErrorsEndTheRunWithTheirStatusAndAMessage) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    int32_t status;
    const char* message;
  };
  const Case cases[] = {
      {"exception", [] { throw std::runtime_error("bad law"); }, ssStepException, "status 10000000 (bad law)"},
      {"solver", [] { OwnRunData().State.SimStatus = ssMassMatrixFailed; }, ssMassMatrixFailed, "mass matrix"},
      {"library stop", [] { OwnRunData().Values.ErrorRequest = erStopRun; }, ssLibraryStop, "Invalid index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    log.clear();
    runResults.clear();
    OwnRunData().Values.StopRequested = false;
    onEvaluation = [&] {
      if (Steps() == 15) c.fault();
    };
    const int32_t status = Run();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(OwnRunData().State.SimStatus, 0);
    EXPECT_EQ(Count(c.message), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(events.back(), 40);
    EXPECT_LE(Steps(), 16);
  }
}

TEST_F(RunDriver, MethodsWithoutAStepAreRefusedBeforeTheRun) {
  for (int32_t method : std::initializer_list<int32_t>{3, 4, 6, imNewmark, 10, imParallelPark}) {
    SCOPED_TRACE(method);
    events.clear();
    log.clear();
    OwnRunData().State.IntegrationMethod = method;
    TakeProgramSettings(OwnRunData().Settings);
    EXPECT_EQ(IntegrBegin(OwnRunData(), 0), 2);
    EXPECT_NE(OwnRunData().State.SimStatus, 0);
    EXPECT_NE(IntegrEnd(OwnRunData(), 0, true), 0);
    EXPECT_EQ(Steps(), 0);
    // the element-by-element method says what keeps the model from it
    const std::string notTaken = GetResText(7400).substr(0, GetResText(7400).find("%s"));
    ASSERT_GT(notTaken.size(), 10u);
    EXPECT_EQ(Count(method == imParallelPark ? notTaken : "takes no step"), 1) << ::testing::PrintToString(log);
  }
  EXPECT_EQ(Count("\"newmark\""), 0);
  OwnRunData().State.IntegrationMethod = imNewmark;
  TakeProgramSettings(OwnRunData().Settings);
  IntegrBegin(OwnRunData(), 0);
  IntegrEnd(OwnRunData(), 0, true);
  EXPECT_EQ(Count("\"newmark\""), 1);
}

// the multistep methods are steppers of the library: a run by BDF or ABM
// starts without any installed routine and its first interval steps by the
// method, at the method's constraint levels (their runs of whole models are
// multistep_run_test's)
TEST_F(RunDriver, TheMultistepMethodsAreStepsOfTheLibrary) {
  for (const auto& [method, levels] : {std::pair{imBDF, 2}, std::pair{imABM, 3}}) {
    SCOPED_TRACE(method);
    events.clear();
    OwnRunData().State.IntegrationMethod = method;
    TakeProgramSettings(OwnRunData().Settings);
    ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
    double clock = RunClockSeconds();
    IntegrRun(OwnRunData(), 0, clock, 0.01);
    EXPECT_GT(Steps(), 0);
    EXPECT_EQ(OwnRunData().Values.ConstraintLevels, levels);
    IntegrEnd(OwnRunData(), 0, true);
  }
}

// the method changed by a step's event: the loop steps by the new one from the
// next step on, or stops there when the new one has no step. At the default
// step Runge-Kutta's steps are as long as Park's clamped ones; its four
// evaluations a step tell them apart
TEST_F(RunDriver, AMethodChangedWithinAnIntervalTakesTheNextStep) {
  struct Case {
    int32_t method;
    int32_t status;
  };
  for (const Case& c : {Case{imRungeKutta, 0}, Case{3, 1}}) {
    SCOPED_TRACE(c.method);
    events.clear();
    log.clear();
    runResults.clear();
    OwnRunData().State.IntegrationMethod = imPark;
    OwnRunData().Values.StopRequested = false;
    // the evaluations of Park's first steps, then those of every step after the change
    int32_t parkEvaluations = -1;
    std::vector<int32_t> evaluationsAfter;
    onEvent = [&](int32_t code) {
      if (code != 140) return;
      const int32_t count = OwnRunData().Values.EvaluationCount;
      if (parkEvaluations >= 0) evaluationsAfter.push_back(count);
      if (Steps() == 8) {
        parkEvaluations = count;
        OwnRunData().State.IntegrationMethod = c.method;
      }
    };
    const int32_t status = Run();
    onEvent = nullptr;
    EXPECT_EQ(status, c.status);
    if (c.status == 0) {
      // Park's first steps, then Runge-Kutta's to the end at 30 ms
      EXPECT_GT(Steps(), 8);
      EXPECT_EQ(Count("takes no step"), 0) << ::testing::PrintToString(log);
      ASSERT_FALSE(evaluationsAfter.empty());
      // Park took about one evaluation a step; every step after the change took Runge-Kutta's four
      EXPECT_LT(parkEvaluations, 2 * 8);
      for (size_t k = 0; k < evaluationsAfter.size(); ++k) {
        const int32_t before = k == 0 ? parkEvaluations : evaluationsAfter[k - 1];
        EXPECT_EQ(evaluationsAfter[k] - before, 4) << "step " << 9 + k;
      }
    } else {
      EXPECT_EQ(Steps(), 8);
      EXPECT_TRUE(evaluationsAfter.empty());
      EXPECT_EQ(Count("takes no step"), 1) << ::testing::PrintToString(log);
    }
  }
}

TEST_F(RunDriver, RungeKuttaRunsByTheFixedStep) {
  OwnRunData().State.IntegrationMethod = imRungeKutta;
  IntegrationSettings.FixedStep = 0.002;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Steps(), 15);
  EXPECT_EQ(OwnRunData().Values.ConstraintLevels, 1);
}

TEST_F(RunDriver, InitialConstraintsThatDoNotConvergeStopTheRun) {
  object.constraintError = 1e-3;
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_EQ(IntegrBegin(OwnRunData(), 0), 2);
  EXPECT_EQ(OwnRunData().State.SimStatus, ssInitialConstraints);
  EXPECT_EQ(object.constraintPasses, 20);
  EXPECT_EQ(IntegrEnd(OwnRunData(), 0, true), ssInitialConstraints);
  EXPECT_EQ(Compressed(), (std::vector<int32_t>{30, 31, 250, 40}));
}

TEST_F(RunDriver, AnEventThatThrowsAtTheStartEndsThePreparation) {
  onEvent = [](int32_t code) {
    if (code == 31) throw std::runtime_error("library");
  };
  int done = 0;
  integration::Services().IntegrationDone = [&](int32_t) { ++done; };
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_EQ(IntegrBegin(OwnRunData(), 0), 1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(OwnRunData().Values.RunActive);
  // the run ends with a status, and with the one message
  EXPECT_NE(OwnRunData().State.SimStatus, 0);
  EXPECT_EQ(IntegrEnd(OwnRunData(), 0, true), ssStepException);
  EXPECT_EQ(Count("INTEGRBEGIN_MESSAGE"), 1);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(RunDriver, AnExceptionWhileTheRunIsPreparedEndsItWithOneMessage) {
  object.throwAtConstraints = true;
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_EQ(IntegrBegin(OwnRunData(), 0), 1);
  EXPECT_TRUE(OwnRunData().Values.RunActive);
  EXPECT_EQ(IntegrEnd(OwnRunData(), 0, true), ssStepException);
  EXPECT_EQ(Count("being prepared"), 1);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(Steps(), 0);
}

TEST_F(RunDriver, ResultFilesThatCannotBePreparedEndThePreparation) {
  object.filesOk = false;
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_EQ(IntegrBegin(OwnRunData(), 0), 2);
  EXPECT_TRUE(OwnRunData().Values.RunActive);
  EXPECT_NE(OwnRunData().State.SimStatus, 0);
  EXPECT_NE(IntegrEnd(OwnRunData(), 0, true), 0);
  EXPECT_FALSE(OwnRunData().Values.RunActive);
  EXPECT_EQ(Count("interrupted"), 1);
  EXPECT_EQ(object.calls[2], "rewrite interactive");
}

TEST_F(RunDriver, TreesAtTheirTargetTakeNoStep) {
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  const size_t before = events.size();
  double clock = RunClockSeconds();
  // within 1e-5 of an output step of the target, and past it
  for (double target : {1e-8, -0.5}) {
    Tree().t_loc = 0.0;
    EXPECT_EQ(IntegrRun(OwnRunData(), 0, clock, target), 0);
  }
  EXPECT_EQ(std::count(events.begin() + static_cast<long>(before), events.end(), 140), 0);
  IntegrEnd(OwnRunData(), 0, true);
}

TEST_F(RunDriver, ProgressAndStatistics) {
  IntegrationSettings.EndTime = 0.04;
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  double clock = RunClockSeconds();
  EXPECT_EQ(IntegrRun(OwnRunData(), 0, clock, 0.01), 0);
  // the percentage of the next output time over the end time, and the Park step
  EXPECT_EQ(OwnRunData().Values.ProgressPercent, 50);
  EXPECT_EQ(OwnRunData().Values.RunStatistics.Progress, 50);
  EXPECT_DOUBLE_EQ(OwnRunData().Values.RunStatistics.ReachedTime, 0.01);
  EXPECT_DOUBLE_EQ(OwnRunData().Values.RunStatistics.CurrentStepSize, 0.001);
  EXPECT_DOUBLE_EQ(OwnRunData().Values.StepSizeMilliseconds, 1.0);
  EXPECT_EQ(OwnRunData().Values.TotalEvaluations, OwnRunData().Values.EvaluationCount);
  EXPECT_GT(OwnRunData().Values.IntervalEvaluations, 0.0);
  EXPECT_GE(clock, 0.0);
  EXPECT_GE(OwnRunData().Values.ComputeSeconds, 0.0);
  IntegrEnd(OwnRunData(), 0, true);
  EXPECT_EQ(OwnRunData().Values.ProgressPercent, 0);
}

TEST_F(RunDriver, RealTimeRunsNoFasterThanTheModel) {
  object.realTime = true;
  IntegrationSettings.OutputStep = 0.05;
  IntegrationSettings.EndTime = 0.05;
  // the run's clock starts with the run: the wall time is taken from before it
  const auto start = std::chrono::steady_clock::now();
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  double clock = RunClockSeconds();
  EXPECT_EQ(IntegrRun(OwnRunData(), 0, clock, 0.05), 0);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(RunClockSeconds() - OwnRunData().Values.RunClockOrigin, OwnRunData().Values.RunStatistics.ReachedTime);
  EXPECT_GE(wall, 0.04);
  EXPECT_LT(wall, 5.0);
  IntegrEnd(OwnRunData(), 0, true);
}

TEST_F(RunDriver, MethodWordsAndCodes) {
  const std::pair<int32_t, const char*> table[] = {{0, "bdf"}, {1, "abm"}, {2, "runge_kutta"}, {5, "park"},
                                                   {7, "newmark"}, {8, "gearnl"}, {9, "parallel_park"}};
  for (const auto& [code, word] : table) {
    EXPECT_EQ(IntegrationMethodWord(code), word);
    EXPECT_EQ(IntegrationMethodCode(word), code);
  }
  EXPECT_EQ(IntegrationMethodCode("Park"), -1);
  EXPECT_EQ(IntegrationMethodWord(3), "");
  EXPECT_FALSE(MethodTakesSteps(imNewmark));
  EXPECT_TRUE(MethodTakesSteps(imGear));
}

}  // namespace
}  // namespace qw::testing_integration
