// The program's start-up once for the test program.
#include <gtest/gtest.h>

#include <string>

#include "app/core/program_start.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

// Registers a googletest environment that starts the program before the first test runs and
// finishes it after the last.
class ResultsWizardEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    GuiApp();
    // Static, so the name and argv outlive this call.
    static std::string program = BinFolder() + "/test_results_wizard";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
  }
  void TearDown() override { FinishProgram(); }
};

// Registered during static initialisation, before main; googletest owns and deletes the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ResultsWizardEnvironment);

}  // namespace
}  // namespace qw::test
