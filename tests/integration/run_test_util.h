#pragma once
// Shared set-up of the tests of the run's files: run-time subsystems of
// given sizes in the table of run-time subsystems, messages into a list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/common/test_util.h"

namespace qw::testing_run {

// a run-time subsystem of given sizes, nothing else
class TSizedSubsystem : public TSimGeneralSubsystem {
 public:
  TSizedSubsystem(int32_t sizeCount, int32_t varCount, int32_t simulink = 0) : TSimGeneralSubsystem(nullptr) {
    fSizeCount = sizeCount;
    fVarCount = varCount;
    fNSimulinkVariables = simulink;
    for (TSimVector& v : xss) v.assign(static_cast<size_t>(varCount), 0.0);
    for (TSimVector& v : IntegrSet.pred_) v.assign(static_cast<size_t>(varCount), 0.0);
    for (TSimVector& v : IntegrSet.dx) v.assign(static_cast<size_t>(varCount), 0.0);
    IndxG.assign(static_cast<size_t>(sizeCount), 0);
  }
  void Refresh(TRunData&) override {}
  void SingleStepEnd(TRunData&) override {}
};

class RunFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    ResetRunState();
    ResetRunSettings(4);
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
  }
  void TearDown() override {
    ResetRunState();
    foundation::ResetServices();
    subsystems.clear();
  }
  // a subsystem added to the table of run-time subsystems
  TSizedSubsystem& Add(int32_t sizeCount, int32_t varCount, int32_t simulink = 0) {
    subsystems.push_back(std::make_unique<TSizedSubsystem>(sizeCount, varCount, simulink));
    OwnRunData().State.SimSubsystems.push_back(subsystems.back().get());
    return *subsystems.back();
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : log) n += l.find(text) != std::string::npos;
    return n;
  }
  std::string Log() const {
    std::string s;
    for (const std::string& l : log) s += l + "\n";
    return s;
  }

  std::vector<std::unique_ptr<TSizedSubsystem>> subsystems;
  std::vector<std::string> log;
  test::TempDir dir{"qwrun"};
};

// bytes from hexadecimal text ("78 76 38 ..."; blanks ignored)
inline std::string HexBytes(const std::string& hex) {
  std::string r, digits;
  for (char c : hex)
    if (c != ' ' && c != '\n') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) r += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return r;
}

}  // namespace qw::testing_run
