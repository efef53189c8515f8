// The program under test, started once for the whole test program.
#include "tests/app_forms/views/app_views_env.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/program_start.h"
#include "graphics/views/model_window.h"
#include "results/forms/graph_run.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {

TempDir& ConfigHome() {
  static TempDir dir{"qwviewsconfig"};
  return dir;
}

namespace QW_UNIT {

class AppViewsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QW_CONFIG_HOME", ConfigHome().path.c_str(), 1);
    InitViewsBeforeApplication();
    GuiApp();
    static std::string program = BinFolder() + "/test_app_views";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
    InitViews();
    // what the program's start-up adds once its windows can be made
    InstallGraphWindowRun();
  }
  void TearDown() override { FinishProgram(); }
};
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AppViewsEnvironment);

}  // namespace QW_UNIT
}  // namespace qw::test
