// Shared libraries through the platform: loading, symbols, the file taken,
// and the reason a load fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/shared_library.h"
#include "tests/common/test_util.h"

using namespace qw::platform;

TEST(SharedLibrary, LoadsBindsAndCloses) {
  std::string error = "x";
  void* h = OpenSharedLibrary("libm.so.6", &error);
  ASSERT_NE(h, nullptr) << error;
  auto cosine = reinterpret_cast<double (*)(double)>(SharedLibrarySymbol(h, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(SharedLibrarySymbol(h, "no_such_symbol_of_libm"), nullptr);
  // a bare name was looked up on the library path: the file taken is a real one
  const std::string file = SharedLibraryFile(h);
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  CloseSharedLibrary(h);
  CloseSharedLibrary(nullptr);
  EXPECT_EQ(SharedLibrarySymbol(nullptr, "cos"), nullptr);
  EXPECT_EQ(SharedLibraryFile(nullptr), "");
}

TEST(SharedLibrary, AFileThatDoesNotLoadSaysWhy) {
  qw::test::TempDir dir;
  const std::string fake = dir.File("fake.so");
  qw::test::WriteFile(fake, "not a library");
  for (const std::string& path : {fake, dir.File("missing.so")}) {
    std::string error;
    EXPECT_EQ(OpenSharedLibrary(path, &error), nullptr) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_EQ(OpenSharedLibrary(path), nullptr) << path;
  }
}
