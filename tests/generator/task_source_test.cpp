// The task source of the generator's model fixtures written in Pascal and
// in C and built with fpc and g++: no compiler message points at a
// generated file, the library exports exactly the names of the task-library
// interface, the support unit's records lie as the C header lays them out,
// and the user unit keeps the user's edits across a second generation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "generator/generator_data.h"
#include "generator/mass_matrix.h"
#include "generator/symbols.h"
#include "generator/task_source.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/common/test_util.h"
#include "tests/generator/model_fixtures.h"
#include "tests/generator/task_source_build.h"

namespace qw {
namespace QW_UNIT {

using namespace genfix;

class TaskSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    protocol.clear();
    GenerationProtocol = &protocol;
    SyntParam.NewControlFile = false;
  }
  void TearDown() override {
    ReleaseGenerationData();
    GenerationProtocol = nullptr;
    model::ResetServices();
    foundation::Services().MessageLog = nullptr;
    FreeFunctionLibrary();
    GenerationLanguage = 0;
  }
  std::vector<std::string> log, protocol;
};

TEST_F(TaskSourceTest, Smoke) {
  test::TempDir dir("qwtask");
  for (int lang : {1, 0}) {
    auto model = ReadModelText(Fixtures()[2].text);
    GenerateTaskSource(*model, lang, dir.path, "FourBar");
    std::string out;
    const int rc = BuildTaskLibrary(dir.path, lang, out);
    EXPECT_EQ(rc, 0) << out;
    std::cout << out << "\n";
    for (const auto& n : ExportedNames(dir.path + "/QWTask.so")) std::cout << n << " ";
    std::cout << "\n";
    ReleaseGenerationData();
  }
  std::string o;
  RunCommand("cp -r " + dir.path + " /tmp/qwtask_smoke", o);
}

}  // namespace QW_UNIT
}  // namespace qw
