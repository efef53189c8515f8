#pragma once
// Shared set-up of the run-time tests: the model core and the calculator,
// messages into a list, a fresh run state; and models read from texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/run_state.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"

namespace qw::testing_sim {

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    ResetRunState();
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
  }
  void TearDown() override {
    ResetRunState();
    model::ResetServices();
    foundation::Services().MessageLog = nullptr;
    FreeFunctionLibrary();
  }
  // the log lines that hold text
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
  // a model read from its text, with "\n" line ends made CR LF
  std::unique_ptr<TQWMBSObject> ReadModel(const std::string& text) {
    auto m = std::make_unique<TQWMBSObject>(nullptr);
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    EXPECT_TRUE(m->ReadFromString(crlf)) << Log();
    return m;
  }

  std::vector<std::string> log;
};

}  // namespace qw::testing_sim
