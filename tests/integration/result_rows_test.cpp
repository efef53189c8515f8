// The rows of the result files that the run driver asks for: one for the
// initial state and one at the end of every output interval, each with the
// time the trees reached; none when the files were not opened.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "integration/run_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_startup.h"
#include "tests/integration/integration_test_util.h"

namespace qw::testing_integration {
namespace {

// records the calls on the result files with the coordinate at each row
class TRowObject : public TRunObject {
 public:
  bool RewriteFiles(bool) override {
    calls.push_back("rewrite");
    return filesOk;
  }
  void AddDataToFile(double Time) override {
    times.push_back(Time);
    coordinates.push_back(OwnRunData().State.Subsystem(1)->xss[0][0]);
  }
  void CloseFiles() override { calls.push_back("close"); }
  std::vector<std::string> calls;
  std::vector<double> times, coordinates;
  bool filesOk = true;
};

class ResultRows : public IntegrationTest {
 protected:
  void SetUp() override {
    IntegrationTest::SetUp();
    integration::Services().RunObject = [this] { return &object; };
    MakeTree({1});
    Oscillator(2.0);
    Sub().X(1) = 1.0;
    OwnRunData().State.IntegrationMethod = imPark;
    IntegrationSettings.EndTime = 0.5;
    IntegrationSettings.OutputStep = 0.1;
  }
  int32_t Run(int32_t kind) {
    TakeProgramSettings(OwnRunData().Settings);
    const int32_t begin = IntegrBegin(OwnRunData(), kind);
    if (begin == 0)
      for (int32_t i = 1; i <= 5 && OwnRunData().State.SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(OwnRunData(), kind, clock, 0.1 * i) != 0) break;
      }
    IntegrEnd(OwnRunData(), kind, true);
    return begin;
  }
  TRowObject object;
};

TEST_F(ResultRows, ARowAtTheStartAndAtEveryOutputTime) {
  ASSERT_EQ(Run(1), 0);
  EXPECT_EQ(object.calls, (std::vector<std::string>{"rewrite", "close"}));
  ASSERT_EQ(object.times.size(), 6u);
  for (size_t i = 0; i < object.times.size(); ++i) {
    EXPECT_NEAR(object.times[i], 0.1 * static_cast<double>(i), 1e-9) << i;
    // the state of that time: x'' = -4 x from x = 1 at rest
    EXPECT_NEAR(object.coordinates[i], std::cos(2.0 * object.times[i]), 1e-3) << i;
  }
}

TEST_F(ResultRows, NoRowsWithoutOpenFiles) {
  // the files refused: the run does not start and writes no row
  object.filesOk = false;
  EXPECT_EQ(Run(1), 2);
  EXPECT_TRUE(object.times.empty());
  // result files not wanted: the run goes without rows
  object.filesOk = true;
  ResultFilesWanted = false;
  EXPECT_EQ(Run(1), 0);
  ResultFilesWanted = true;
  EXPECT_TRUE(object.times.empty());
  // a run whose files were refused opened none and closes none (the last run's files stay as
  // they are); the run without files neither
  EXPECT_EQ(object.calls, (std::vector<std::string>{"rewrite"}));
}

}  // namespace
}  // namespace qw::testing_integration
