// Functional plug-ins: the program's own library from its plug-in folder
// (the root-mean-square of a sine over whole periods against A/sqrt(2), the
// mean, least, greatest value and span against sums done here), a second
// library that repeats a name, a library that exports nothing, and the
// service the task libraries call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "results/functional_list.h"
#include "results/variable_list.h"
#include "simulation/services.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

class FunctionalPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return mrOk;
    };
  }
  void TearDown() override {
    foundation::Services().MessageBox = nullptr;
    FreeResTable();
  }
  std::string Own() const { return test::BinFolder() + "/plugins/standard_functionals.so"; }
  std::vector<std::string> shown;
};

// n samples of A sin(2 pi f t) + c over k whole periods, both ends included
void Sine(double A, double f, double c, int k, int n, std::vector<double>& x, std::vector<double>& y) {
  x.clear();
  y.clear();
  const double T = k / f;
  for (int i = 0; i < n; ++i) {
    x.push_back(T * i / (n - 1));
    y.push_back(A * std::sin(2.0 * M_PI * f * x.back()) + c);
  }
}

TEST_F(FunctionalPlugins, TheProgramsOwnLibraryGivesRmsAndTheOthers) {
  TFunctionalList l;
  l.LoadFunctionalsFromDll(Own());
  EXPECT_TRUE(shown.empty());
  ASSERT_GE(l.FindByName("rms"), 0);
  auto call = [&](const char* name, const std::vector<double>& x, const std::vector<double>& y) {
    double r = 0.0;
    uint8_t status = 0;
    reinterpret_cast<TFunctionalProc>(l.Procedure(l.FindByName(name)))(x.data(), y.data(),
                                                                      static_cast<int32_t>(x.size()), &r, &status);
    EXPECT_EQ(status, 0);
    return r;
  };
  std::vector<double> x, y;
  for (const auto& c : {std::pair{1.0, 1}, {2.5, 3}, {0.01, 7}, {1e3, 2}}) {
    Sine(c.first, 50.0, 0.0, c.second, 1 + 64 * c.second, x, y);
    EXPECT_NEAR(call("RMS", x, y), c.first / std::sqrt(2.0), 1e-12 * c.first) << c.first;
  }
  // an offset sine: mean = c, span = 2A
  Sine(2.0, 1.0, 0.75, 3, 3 * 40 + 1, x, y);
  double lo = y[0], hi = y[0];
  for (double v : y) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_NEAR(call("Mean", x, y), 0.75, 1e-12);
  EXPECT_EQ(call("Min", x, y), lo);
  EXPECT_EQ(call("Max", x, y), hi);
  EXPECT_EQ(call("PeakToPeak", x, y), hi - lo);
  EXPECT_NEAR(call("RMS", x, y), std::sqrt(0.75 * 0.75 + 2.0), 1e-12);
}

TEST_F(FunctionalPlugins, ARepeatedNameIsSaidAndTheFirstStays) {
  TFunctionalList l;
  l.LoadFunctionalsFromDll(Own());
  const int32_t before = l.Count();
  l.LoadFunctionalsFromDll(std::string(QW_TEST_FUNCTIONALS) + "/duplicate_functionals.so");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("rms"), std::string::npos);
  EXPECT_NE(shown[0].find("standard_functionals.so"), std::string::npos);
  EXPECT_EQ(l.Count(), before + 1);
  EXPECT_EQ(l.Library(l.FindByName("RMS")), Own());
  EXPECT_GE(l.FindByName("second"), 0);
}

TEST_F(FunctionalPlugins, ALibraryWithoutTheInterfaceLoadsNothing) {
  TFunctionalList l;
  test::TempDir dir;
  // a library that exports nothing, a text under a library's name, and a missing file
  fs::copy_file(std::string(QW_TEST_FUNCTIONALS) + "/empty_library.so", dir.File("empty.so"));
  test::WriteFile(dir.File("text.so"), "not a library\n");
  l.LoadFunctionalsFromDir(dir.path);
  EXPECT_EQ(l.Count(), 0);
  ASSERT_EQ(shown.size(), 2u);
  for (const std::string& m : shown) EXPECT_NE(m.find(" is not a functional library"), std::string::npos) << m;
  shown.clear();
  l.LoadFunctionalsFromDll(dir.File("missing.so"));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(l.Count(), 0);
}

// a library the system refuses to load (a symbol it needs is nowhere) is
// said with its name and the system's cause; the folder's others still load
TEST_F(FunctionalPlugins, ALibraryTheSystemCannotLoadIsSaidWithItsCause) {
  TFunctionalList l;
  test::TempDir dir;
  fs::copy_file(std::string(QW_TEST_FUNCTIONALS) + "/unloadable_functionals.so", dir.File("a_unloadable.so"));
  fs::copy_file(Own(), dir.File("b_standard.so"));
  l.LoadFunctionalsFromDir(dir.path);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("The library " + dir.File("a_unloadable.so") + " cannot be loaded: ", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("qw_symbol_that_no_library_has"), std::string::npos) << shown[0];
  EXPECT_LT(l.FindByName("Unloadable"), 0);
  EXPECT_GE(l.FindByName("RMS"), 0);
}

TEST_F(FunctionalPlugins, APageAndTheTaskLibrariesReachTheProgramsFunctionals) {
  // the program's plug-in folder, as start-up loads it
  SetProgramPath(test::BinFolder() + "/QWSprig");
  LoadProgramFunctionals();
  InstallFunctionalService();
  std::vector<std::string> names;
  FunctionalNames(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "RMS"), names.end());
  // a new page's functional is there
  TVarPageInfo page;
  ASSERT_GE(GlobalFunctionalList().FindByName(page.DefaultFunctional), 0);
  std::vector<double> x, y;
  Sine(3.0, 2.0, 0.0, 4, 4 * 50 + 1, x, y);
  const TSingleArray X(x.begin(), x.end()), Y(y.begin(), y.end());
  EXPECT_NEAR(ComputeFunctional(page.DefaultFunctional, X, Y, 0.0, nullptr), 3.0 / std::sqrt(2.0), 1e-6);
  // the service: no points and an unknown name give 0 with status 0
  double r = 5.0;
  int32_t status = 9;
  GetFunctional("RMS", X.data(), Y.data(), 0, &r, &status);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(status, 0);
  GetFunctional("nothing", X.data(), Y.data(), 10, &r, &status);
  EXPECT_EQ(r, 0.0);
  double v = 0.0;
  ASSERT_TRUE(simulation::Services().Functional("rms", X.data(), Y.data(), static_cast<int32_t>(X.size()), v));
  EXPECT_NEAR(v, 3.0 / std::sqrt(2.0), 1e-6);
  simulation::Services().Functional = nullptr;
}

}  // namespace
}  // namespace qw
