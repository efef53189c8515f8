// Test entry: every test program keeps its settings in a fresh temporary
// folder, so no test touches the user's configuration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef QW_LSAN_SUPPRESSIONS
#include <dlfcn.h>
#endif

#include "tests/common/test_util.h"

#ifdef QW_LSAN_SUPPRESSIONS
// sanitizer builds: a report of either sanitizer fails the test; leaks of
// system libraries listed in the suppression file are not ours
// (intercept_tls_get_addr=0: the runtime's check of dynamic TLS blocks can
// crash the leak checker at exit; the top CMakeLists.txt says why)
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0";
}
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
extern "C" const char* __lsan_default_options() {
  return "suppressions=" QW_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

#ifdef QW_LSAN_SUPPRESSIONS
// the software GL driver keeps some allocations to the end, and the display
// connection unloads it before the leak check: kept loaded, its leaks are
// reported under its name, which the suppression file names. Any platform
// with a display may load it (the offscreen one takes GLX when an X server
// is there, as under xvfb-run)
void KeepGlDriverLoaded() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const bool xcb = platform && std::string(platform) == "xcb";
  if (!xcb && !(display && *display)) return;
  const char* dirs = std::getenv("LIBGL_DRIVERS_PATH");
  const std::string dir = dirs && *dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : QW_DRI_DIR;
  dlopen((dir + "/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_NODELETE);
  // the vendor library of GLX that loads the driver is unloaded at the end too
  dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
}
#endif

int main(int argc, char** argv) {
#ifdef QW_LSAN_SUPPRESSIONS
  KeepGlDriverLoaded();
#endif
  std::string cfg = qw::test::MakeTempDir("qwcfg");
  setenv("QW_CONFIG_HOME", cfg.c_str(), 1);
  setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(cfg, ec);
  return rc;
}
