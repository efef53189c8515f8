#pragma once
// Whole runs of models opened from their texts: the run state reset around
// each test, the run-time object installed for the driver, and the shell's
// loop (begin, one call per output interval, end).
#include <cstdio>
#include <string>
#include <gtest/gtest.h>

#include <cstdint>

#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {

// a number as a model text writes it, to the last digit
inline std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// a model text's line ends
inline std::string Crlf(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

class ModelRunTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
    ResetRunValues();
    ResetParkValues();
    ResetRunDriver();
    ResetStateSnapshots();
    integration::ResetServices();
    InstallMainRunObject();
  }
  void TearDown() override {
    integration::ResetServices();
    MainObject().FreeObject();
    ResetStateSnapshots();
    ResetRunDriver();
    ResetParkValues();
    ResetRunValues();
    ResetLawContext();
    SimTest::TearDown();
  }
  // the shell's loop with the given method; reached is the time the run got to
  int32_t Run(double endTime, double outputStep, int32_t method = imPark) {
    IntegrationMethod = method;
    EndTime = endTime;
    OutputStep = outputStep;
    const int32_t begin = IntegrBegin(1);
    EXPECT_EQ(begin, 0) << Log();
    if (begin == 0) {
      for (int32_t i = 1; i * outputStep <= endTime + 1e-12 && SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(1, clock, i * outputStep) != 0 || StopRequested) break;
      }
    }
    reached = CurrentTime;
    return IntegrEnd(1, false);
  }
  double reached = 0.0;
};

}  // namespace qw::testing_sim
