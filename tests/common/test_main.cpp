// Test entry: every test program keeps its settings in a fresh temporary
// folder, so no test touches the user's configuration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/common/test_util.h"

int main(int argc, char** argv) {
  std::string cfg = qw::test::MakeTempDir("qwcfg");
  setenv("QW_CONFIG_HOME", cfg.c_str(), 1);
  setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(cfg, ec);
  return rc;
}
