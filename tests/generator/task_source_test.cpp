// The task source of the generator's model fixtures written in Pascal and
// in C and built with fpc and g++: no compiler message points at a
// generated file, the library exports exactly the names of the task-library
// interface, every temporary that a unit reads is assigned and the element
// unit assigns none that nothing reads, the support unit's records lie as the
// C header lays them out, the user unit keeps the user's edits across a second
// generation, and a blank coefficient of a light time function is written as a zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
  static std::string Formatted830(const std::string& name) {
    std::string t = GetResText(830);
    const size_t p = t.find("%s");
    if (p != std::string::npos) t.replace(p, 2, name);
    return t;
  }
};


// a model with user procedures: an external time function and an external force law
std::string UserProcedureModel() {
  return std::string(kHead) + "with const; cnst=(g# 9.81); cnst=(k# 40);\n" + Body("1", "B1", "2", "0.5", "0.3") +
         Body("2", "B2", "1", "0.2", "0.2") +
         "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rt; ex=0; ey=0; ez=1; coord0=0; \n  functiontype=external;\n  function=Drive;\n"
         "with joint2; name=\"Turn\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=0.6; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=20; \n"
         "with bfrc; name=\"S2\"; bd1=\"Base0\"; bd2=\"B2\"; \n  ro1x=0; ro1y=1; ro1z=0; ro2x=0.2; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"S2\"; type=external; \n  forcename=\"Damper\"; \n"
         "with end;\n";
}

// joints driven by a schedule of three pieces and by a data file
std::string ScheduleModel() {
  return std::string(kHead) + "with const; cnst=(g# 9.81); cnst=(a# 0.5);\n" + Body("1", "B1", "2", "0.5", "0.3") +
         Body("2", "B2", "1", "0.2", "0.2") +
         "with joint1; name=\"Lift\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tt; ex=0; ey=1; ez=0; coord0=0; \n"
         "  functiontype=schedule;\n  function={\n  0.5# a*t^2#\n  3# sin(t)#\n  4# 1#\n  };\n"
         "with joint2; name=\"Turn\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=0.6; ey=0; ez=0; \n"
         "  with et; type=rt; ex=0; ey=0; ez=1; coord0=0; \n"
         "  functiontype=file;\n  function=drive.txt; factor=a/2;\n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=20; \n"
         "with end;\n";
}

// a crank driven by the coefficients of the light time function, as the joint form writes them
std::string LightFunctionModel() {
  return std::string(kHead) + Body("1", "B1", "2", "0.5", "0.3") +
         "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rt; ex=0; ey=0; ez=1; coord0=0; \n  functiontype=light;\n  function=0,1.5,0,0.2,3,0;\n"
         "with end;\n";
}

// a double pendulum whose lower body a rod of growing length ties to the ground
std::string RodModel() {
  std::string text = Fixtures()[1].text;
  text.erase(text.rfind("with end;"));
  return text +
         "with joint3; name=\"Rod\"; type=rod; bd1=\"Base0\"; bd2=\"B2\"; ro1x=0.5; ro1y=1; ro1z=0; ro2x=0.2; ro2y=0; "
         "ro2z=0; \n  with rod; functiontype=expression; function=1.5+0.1*t; \nwith end;\n";
}

struct TBuildCase {
  const char* name;
  std::string text;
  int32_t method;
  bool numeric = false;
  bool linear = false;
  bool rail = false;
};

std::vector<TBuildCase> BuildCases() {
  const std::vector<Fixture> f = Fixtures();
  return {{"Pendulum", f[0].text, 0},     {"DoublePendulum", f[1].text, 2}, {"FourBar", f[2].text, 0},
          {"FourBarComposite", f[2].text, 2}, {"FreeBody", f[3].text, 0},   {"QuaternionBody", f[4].text, 0},
          {"TimeFunctions", f[5].text, 0}, {"Loads", f[6].text, 2},         {"UserProcedures", UserProcedureModel(), 0},
          {"FourBarSeparate", f[2].text, 1}, {"DoublePendulumRecursive", f[1].text, 3},
          {"FourBarNumeric", f[2].text, 0, true}, {"UserProceduresNumeric", UserProcedureModel(), 0, true},
          {"ScheduleAndFile", ScheduleModel(), 0}, {"FourBarLinear", f[2].text, 0, false, true},
          {"FourBarRailVehicle", f[2].text, 0, false, false, true}, {"RodLoop", RodModel(), 0},
          {"LightTimeFunction", LightFunctionModel(), 0}};
}

// the names the task-library interface binds: a symbolic model with nonlinear
// equations by the method, or a numeric one with the user procedures it names
std::set<std::string> InterfaceNames(const TBuildCase& c) {
  if (c.numeric) {
    std::set<std::string> n = {"QWVer", "ParCalc", "GetIdentifiers", "GetParamStructure", "InPzMem", "Get1stOrderODE",
                               "Get2ndOrderODE", "UserCalc", "DllInitData", "FreePzMem", "UserConCalc",
                               "ControlPanelMessage", "TimeFuncCalc"};
    if (c.text == UserProcedureModel()) n.insert({"Drive", "Damper"});
    return n;
  }
  std::set<std::string> n = {"QWVer", "ParCalc", "GetIdentifiers", "GetParamStructure", "InPzMem", "AllCalc", "Ai0Calc",
                             "CoorCalc", "VelCalc", "VelaCalc", "AccaCalc", "AccCalc", "JointPtCalc", "Get1stOrderODE",
                             "Get2ndOrderODE", "ConstrCalc", "SingleAFrcCalc", "JForceCalc", "SingleJointFrc",
                             "ExtFrcCalc", "UserCalc", "CalcBiFrc", "CalcContFunc", "DllInitData", "FreePzMem",
                             "UserConCalc", "ControlPanelMessage", "SMatrCalc"};
  if (c.method == 0) n.insert("DBCalc");
  if (c.method != 1) n.insert("EqCalc");
  if (c.method == 1) n.insert({"MassMCalc", "RijCalc"});
  if (c.rail) n.insert({"TrackStiffness", "TrackProfile", "TribologicalElementCondition"});
  if (c.linear) {
    n.erase("ConstrCalc");
    n.insert({"LinConstr", "LmCalc"});
  }
  return n;
}

// the compiler's lines that name a file of the task folder as the place of a warning or an error
std::vector<std::string> MessagesAtGeneratedFiles(const std::string& output) {
  std::vector<std::string> r;
  for (const std::string& l : SplitTextLines(output)) {
    const bool warning = l.find("Warning") != std::string::npos || l.find("warning") != std::string::npos ||
                         l.find("Error") != std::string::npos || l.find("error") != std::string::npos;
    if (warning && (l.find(".pas") != std::string::npos || l.find(".hpp") != std::string::npos ||
                    l.find(".dpr") != std::string::npos || l.find(".cpp") != std::string::npos))
      r.push_back(l);
  }
  return r;
}

class TaskSourceBuildTest : public TaskSourceTest, public ::testing::WithParamInterface<std::tuple<int, int32_t>> {};

// the temporaries of the task record ("_->_[k]" in C, "_._[k]" in Pascal) that
// the sources of a language folder assign and those they read
struct TTemporaries {
  std::set<long> assigned, read;
  std::set<long> assignedInElementUnit;
};
TTemporaries TemporariesOfFolder(const std::string& folder, int32_t language, const std::string& elementUnit) {
  TTemporaries r;
  const std::string mark = language == 0 ? "_._[" : "_->_[", let = language == 0 ? " :=" : " =";
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string ext = e.path().extension().string();
    if (language == 0 ? ext != ".pas" && ext != ".dpr" : ext != ".hpp" && ext != ".cpp") continue;
    const bool element = e.path().filename().string() == elementUnit;
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      const size_t first = line.find_first_not_of(" \t");
      for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + 1)) {
        char* end = nullptr;
        const long k = std::strtol(line.c_str() + at + mark.size(), &end, 10);
        if (!end || *end != ']') continue;
        // an assignment's target opens its line
        if (at == first && std::string(end + 1).rfind(let, 0) == 0) {
          r.assigned.insert(k);
          if (element) r.assignedInElementUnit.insert(k);
        } else {
          r.read.insert(k);
        }
      }
    }
  }
  return r;
}

// every fixture built once per language (the compiles are the expensive part)
TEST_P(TaskSourceBuildTest, CompilesWithoutWarningsAndExportsTheInterface) {
  const TBuildCase c = BuildCases()[static_cast<size_t>(std::get<0>(GetParam()))];
  const int32_t language = std::get<1>(GetParam());
  if (!HaveCompiler(language)) GTEST_SKIP() << "the compiler is not installed";
  test::TempDir dir("qwtask");
  auto model = ReadModelText(c.text);
  if (c.linear) model->EquationType = etLinear;
  if (c.rail) model->SetObjectType(otRailVehicle);
  GenerateTaskSource(*model, language, dir.path, c.name, c.method, c.numeric);
  // a rail vehicle's optional procedure is the writing's own
  EXPECT_EQ(OptionalUserProcs, (std::vector<std::string>{"Get1stOrderODE", "Get2ndOrderODE"}));
  std::string out;
  ASSERT_EQ(BuildTaskLibrary(dir.path, language, out), 0) << out;
  EXPECT_TRUE(MessagesAtGeneratedFiles(out).empty()) << out;
  EXPECT_EQ(ExportedNames(dir.path + "/QWTask.so"), InterfaceNames(c)) << test::ReadFile(dir.path + "/C/QwTask.def");
  // the operation report of a symbolic generation; a numeric one has no element unit
  if (c.numeric) {
    EXPECT_TRUE(protocol.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path + (language == 0 ? "/Pascal/" : "/C/") + c.name + "E" +
                                         (language == 0 ? ".pas" : ".hpp")));
  } else {
    ASSERT_GE(protocol.size(), 5u);
    EXPECT_EQ(protocol[0], "      NUMBER OF OPERATIONS");
    // every temporary read is assigned somewhere, and the element unit assigns none that nothing reads
    const TTemporaries t = TemporariesOfFolder(dir.path + (language == 0 ? "/Pascal" : "/C"), language,
                                               std::string(c.name) + "E" + (language == 0 ? ".pas" : ".hpp"));
    for (long k : t.read) EXPECT_TRUE(t.assigned.count(k)) << "temporary " << k << " is read but never assigned";
    for (long k : t.assignedInElementUnit) EXPECT_TRUE(t.read.count(k)) << "temporary " << k << " is assigned but never read";
  }
  if (std::string(c.name) == "RodLoop") {
    // the rod's case fills the rod record
    const std::string ct = test::ReadFile(dir.path + (language == 0 ? "/Pascal/Ct" : "/C/Ct") + c.name + (language == 0 ? ".pas" : ".hpp"));
    for (const char* field : {"BeamPtr", "ro", "leng", "dleng", "ddleng"}) EXPECT_NE(ct.find(field), std::string::npos) << field;
  }
  if (std::string(c.name) == "ScheduleAndFile") {
    // three pieces tested in turn, the data-file function read through the service table
    const std::string al = test::ReadFile(dir.path + (language == 0 ? "/Pascal/Al" : "/C/Al") + c.name + (language == 0 ? ".pas" : ".hpp"));
    for (const char* limit : {"t < 0.5", "t < 3", "t < 4"}) EXPECT_NE(al.find(limit), std::string::npos) << limit;
    EXPECT_NE(al.find("GetTFunctionFromFile( _isubs, 0,"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TaskSourceBuildTest, ::testing::Combine(::testing::Range(0, 18), ::testing::Values(0, 1)),
                         [](const auto& info) {
                           return std::string(BuildCases()[static_cast<size_t>(std::get<0>(info.param))].name) +
                                  (std::get<1>(info.param) == 0 ? "_Pascal" : "_C");
                         });

// the records of the Pascal support unit lie as the C header lays them out
TEST_F(TaskSourceTest, SupportUnitRecordsEqualTheCHeader) {
  if (!HaveCompiler(0)) GTEST_SKIP() << "fpc is not installed";
  test::TempDir dir("qwprobe");
  WriteSupportUnits(dir.path + "/", 0);
  std::string probe = test::ReadFile(QW_PASCAL_PROBE_SOURCE);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"uses qwtaskrec;", "uses CtvSt;"},
                                 {"vCommonData: CommonData;", "vCommonData: TCommonData;"},
                                 {"SizeOf(CommonData)", "SizeOf(TCommonData)"}}) {
    const size_t p = probe.find(from);
    ASSERT_NE(p, std::string::npos) << from;
    probe.replace(p, from.size(), to);
  }
  test::WriteFile(dir.path + "/Pascal/probe.pas", probe);
  std::string out;
  ASSERT_EQ(RunCommand("cd " + Quoted(dir.path + "/Pascal") + " && fpc -Mdelphi -v0 probe.pas", out), 0) << out;
  ASSERT_EQ(RunCommand(Quoted(dir.path + "/Pascal/probe") + " " + Quoted(dir.path + "/pas.txt"), out), 0) << out;
  ASSERT_EQ(RunCommand(Quoted(QW_RECORD_PROBE_C) + " " + Quoted(dir.path + "/c.txt"), out), 0) << out;
  const std::string pas = test::ReadFile(dir.path + "/pas.txt"), c = test::ReadFile(dir.path + "/c.txt");
  EXPECT_GT(SplitTextLines(c).size(), 60u);
  EXPECT_EQ(pas, c);
  // the C support unit includes the header the probe was built from
  EXPECT_EQ(test::ReadFile(dir.path + "/C/task_interface.h").size(), 0u);
  WriteSupportUnits(dir.path + "/", 1);
  EXPECT_EQ(test::ReadFile(dir.path + "/C/task_interface.h"), test::ReadFile(QW_TASK_INTERFACE_HEADER));
}

// the user unit: a second generation keeps the user's file and its edits,
// adds only the optional procedures it lacks; with the rewrite setting the
// old file is saved as ".old"
TEST_F(TaskSourceTest, ABlankLightCoefficientIsWrittenAsAZero) {
  // the model check lets a blank coefficient pass; the task source takes it as 0
  std::vector<bool> checks;
  auto source = [&](const std::string& coefficients, std::vector<std::string>& files) {
    files.clear();
    std::string text = LightFunctionModel();
    const std::string from = "function=0,1.5,0,0.2,3,0;";
    text.replace(text.find(from), from.size(), "function=" + coefficients + ";");
    auto model = ReadModelText(text);
    TProblemList problems;
    model->Verify(problems, std::string(), nullptr);
    for (const TProblemLine& l : problems) files.push_back("problem " + l.Text);
    checks.push_back(model->DataOK);
    test::TempDir dir("qwlight");
    GenerateTaskSource(*model, 1, dir.path, "Light");
    ReleaseGenerationData();
    std::map<std::string, std::string> texts;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path))
      if (e.is_regular_file()) texts[e.path().lexically_relative(dir.path).string()] = test::ReadFile(e.path().string());
    for (const auto& [name, body] : texts) files.push_back(name + "\n" + body);
  };
  std::vector<std::string> zero, blank;
  source("0,1.5,0,0.2,3,0", zero);
  source("0,1.5, ,0.2,3,", blank);
  ASSERT_FALSE(zero.empty());
  EXPECT_EQ(blank, zero);
  EXPECT_EQ(checks[0], checks[1]);
}

TEST_F(TaskSourceTest, UserUnitKeepsTheUsersEditsAcrossAGeneration) {
  struct TCase {
    int32_t language;
    const char* file;
    const char* edit;    // replaces the first "_Value := 0;" / "_Value = 0;"
    const char* marker;  // the default assignment
  };
  const TCase cases[] = {{0, "/Pascal/ClUser.pas", "_Value := 0.5*sin(_t);", "_Value := 0;"},
                         {1, "/C/ClUser.hpp", "_Value = 0.5*sin(_t);", "_Value = 0;"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.language);
    if (!HaveCompiler(c.language)) continue;
    test::TempDir dir("qwuser");
    const std::string file = dir.path + c.file;
    auto model = ReadModelText(UserProcedureModel());
    GenerateTaskSource(*model, c.language, dir.path, "User");
    ReleaseGenerationData();
    std::string text = test::ReadFile(file);
    ASSERT_NE(text.find("Drive"), std::string::npos);
    ASSERT_NE(text.find("Damper"), std::string::npos);
    // the user writes the drive's law and deletes the second-order equations
    const size_t at = text.find(c.marker);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.marker).size(), c.edit);
    // its declaration line, then its body up to the body's end
    std::vector<std::string> kept;
    int seen = 0;
    bool skip = false;
    for (const std::string& l : SplitTextLines(text)) {
      if (l.find("Get2ndOrderODE") != std::string::npos) {
        skip = ++seen == 2;
        continue;
      }
      if (skip) {
        if (Trim(l) == (c.language == 0 ? "end;" : "}")) skip = false;
        continue;
      }
      kept.push_back(l);
    }
    std::string edited;
    for (const std::string& l : kept) edited += l + "\r\n";
    test::WriteFile(file, edited);
    ASSERT_EQ(edited.find("Get2ndOrderODE"), std::string::npos);
    // the second generation keeps the file and completes it
    protocol.clear();
    auto again = ReadModelText(UserProcedureModel());
    GenerateTaskSource(*again, c.language, dir.path, "User");
    ReleaseGenerationData();
    const std::string after = test::ReadFile(file);
    EXPECT_NE(after.find(c.edit), std::string::npos);
    EXPECT_NE(after.find("Get2ndOrderODE"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.path + std::string(c.file).replace(std::string(c.file).size() - 4, 4, ".new")));
    EXPECT_NE(std::find(protocol.begin(), protocol.end(), GetResText(646)), protocol.end());
    EXPECT_EQ(std::count(protocol.begin(), protocol.end(), Formatted830("Get2ndOrderODE")), 1);
    // the completed source still builds and exports the interface
    std::string out;
    ASSERT_EQ(BuildTaskLibrary(dir.path, c.language, out), 0) << out;
    // with the rewrite setting the user's file goes to ".old" and a fresh one replaces it
    SyntParam.NewControlFile = true;
    auto third = ReadModelText(UserProcedureModel());
    GenerateTaskSource(*third, c.language, dir.path, "User");
    ReleaseGenerationData();
    SyntParam.NewControlFile = false;
    EXPECT_EQ(test::ReadFile(file).find(c.edit), std::string::npos);
    EXPECT_NE(test::ReadFile(dir.path + std::string(c.file).replace(std::string(c.file).size() - 4, 4, ".old")).find(c.edit),
              std::string::npos);
  }
}

// a model that becomes a rail vehicle keeps its user file, which gains the
// tribological procedure (declaration and body) and the two track procedures
// its exports name, each once, and still builds
TEST_F(TaskSourceTest, UserFileOfARailVehicleGainsItsOptionalProcedure) {
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language);
    if (!HaveCompiler(language)) continue;
    test::TempDir dir("qwrail");
    const std::string file = dir.path + (language == 0 ? "/Pascal/ClRail.pas" : "/C/ClRail.hpp");
    auto model = ReadModelText(Fixtures()[0].text);
    GenerateTaskSource(*model, language, dir.path, "Rail");
    ReleaseGenerationData();
    ASSERT_EQ(test::ReadFile(file).find("TribologicalElementCondition"), std::string::npos);
    protocol.clear();
    auto rail = ReadModelText(Fixtures()[0].text);
    rail->SetObjectType(otRailVehicle);
    GenerateTaskSource(*rail, language, dir.path, "Rail");
    ReleaseGenerationData();
    const std::vector<std::string> lines = SplitTextLines(test::ReadFile(file));
    std::vector<size_t> at;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("TribologicalElementCondition") != std::string::npos) at.push_back(i);
    ASSERT_EQ(at.size(), 2u);
    if (language == 0) {
      const size_t impl = static_cast<size_t>(std::find(lines.begin(), lines.end(), "implementation") - lines.begin());
      EXPECT_LT(at[0], impl);
      EXPECT_GT(at[1], impl);
    }
    for (const char* name : {"TribologicalElementCondition", "TrackStiffness", "TrackProfile"})
      EXPECT_EQ(std::count(protocol.begin(), protocol.end(), Formatted830(name)), 1) << name;
    EXPECT_EQ(std::count(protocol.begin(), protocol.end(), Formatted830("Get1stOrderODE")), 0);
    std::string out;
    ASSERT_EQ(BuildTaskLibrary(dir.path, language, out), 0) << out;
    EXPECT_EQ(ExportedNames(dir.path + "/QWTask.so").count("TribologicalElementCondition"), 1u);
  }
}

}  // namespace QW_UNIT
}  // namespace qw
