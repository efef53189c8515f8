// The units of the task source read as text: the constraint unit's cases,
// the constraint rows counted with linear equations, the mass matrix's
// profile file, the export list of the separate-body method, the AllCalc
// blocks of linear equations and the branch calls of the element unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "generator/generator_data.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/task_source.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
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

class TaskUnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    foundation::Services().MessageLog = [](const std::string&) {};
    SyntParam.NewControlFile = false;
  }
  void TearDown() override {
    ReleaseGenerationData();
    model::ResetServices();
    foundation::Services().MessageLog = nullptr;
    FreeFunctionLibrary();
    GenerationLanguage = 0;
  }
  // the lines of a written unit, blanks trimmed
  static std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> r;
    for (const std::string& l : SplitTextLines(test::ReadFile(path))) r.push_back(Trim(l));
    return r;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  test::TempDir dir{"qwunits"};
};

// two pendulums hung side by side: a diagonal mass matrix
std::string TwoPendulums() {
  return std::string(kHead) + "with const; cnst=(g# 9.81);\n" + Body("1", "B1", "1", "0.2", "0.5") +
         Body("2", "B2", "2", "0.3", "0.4") + Revolute("1", "Base0", "B1", "", "10") + Revolute("2", "Base0", "B2", "", "20") +
         "with end;\n";
}

// the profile file: per row the last column with an entry, then per column the first row
TEST_F(TaskUnitsTest, MassIndexFileGivesTheProfileOfTheMassMatrix) {
  struct TCase {
    const char* name;
    std::string text;
    const char* lines;
  };
  const std::vector<TCase> cases = {{"pendulum", Fixtures()[0].text, "1\r\n1\r\n"},
                                    {"two pendulums", TwoPendulums(), "1\r\n2\r\n1\r\n2\r\n"},
                                    {"double pendulum", Fixtures()[1].text, "2\r\n2\r\n1\r\n1\r\n"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = ReadModelText(c.text);
    GenerateTaskSource(*model, 0, dir.path, "M");
    EXPECT_EQ(test::ReadFile(dir.path + "/MassIndx.txt"), c.lines);
    ReleaseGenerationData();
  }
}

// the cut joint's case is its place among all joints; a tree without a cut has the empty case only
TEST_F(TaskUnitsTest, ConstraintUnitHasACaseForEachCutJoint) {
  struct TCase {
    const char* name;
    std::string text;
    std::vector<std::string> cases;
  };
  const std::vector<TCase> cases = {{"pendulum", Fixtures()[0].text, {"0 : begin"}},
                                    {"four-bar", Fixtures()[2].text, {"0 : begin"}}};
  for (TCase c : cases) {
    SCOPED_TRACE(c.name);
    auto model = ReadModelText(c.text);
    GenerateTaskSource(*model, 0, dir.path, "M");
    // the joint the tree cut, by its place in the model
    for (int32_t k = 0; k < model->ElementCount(etJoint, false, true); ++k)
      if (auto* j = dynamic_cast<TJoint*>(model->GetElement(k, etJoint, false)); j && j->GetCutJoint())
        c.cases.push_back(IntToStr(k + 1) + " : begin");
    std::vector<std::string> found;
    for (const std::string& l : Lines(dir.path + "/Pascal/CtM.pas"))
      if (l.size() > 8 && l.substr(l.size() - 8) == " : begin") found.push_back(l);
    EXPECT_EQ(found, c.cases);
    EXPECT_EQ(ConstraintRowCount, 0);
    ReleaseGenerationData();
  }
}

// with linear equations the loop's constraint functions that depend on a
// coordinate are counted: a planar loop has three, a spatial one six
TEST_F(TaskUnitsTest, LinearEquationsCountTheLoopsConstraintRows) {
  const std::string spatial = [] {
    std::string s = std::string(kHead) + "with const; cnst=(g# 9.81);\n";
    for (int i = 1; i <= 3; ++i) s += Body(std::to_string(i), "L" + std::to_string(i), "1", "0.1", "0.4");
    const char* axes[3] = {"ex=0; ey=0; ez=1", "ex=0.6; ey=0; ez=0.8", "ex=0; ey=1; ez=0.2"};
    for (int i = 1; i <= 4; ++i) {
      const std::string b1 = i == 1 ? "Base0" : "L" + std::to_string(i - 1), b2 = i == 4 ? "Base0" : "L" + std::to_string(i);
      s += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + b1 + "\"; bd2=\"" +
           b2 + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
      if (i > 1) s += "  with et; type=tc; ex=0.8; ey=0.1; ez=0; \n";
      s += "  with et; type=rv; " + std::string(axes[(i - 1) % 3]) + "; coord0=10; \n";
      s += "  with et; type=rv; " + std::string(axes[i % 3]) + "; coord0=5; \n";
    }
    return s + "with end;\n";
  }();
  struct TCase {
    const char* name;
    std::string text;
    int rows;
  };
  const std::vector<TCase> cases = {{"pendulum", Fixtures()[0].text, 0}, {"four-bar", Fixtures()[2].text, 3},
                                    {"spatial loop", spatial, 6}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = ReadModelText(c.text);
    model->EquationType = etLinear;
    GenerateTaskSource(*model, 0, dir.path + "/" + c.name, "M");
    EXPECT_EQ(ConstraintRowCount, c.rows);
    // the constraint unit holds no ConstrCalc; AllCalc ends with the forces block
    const auto ct = Lines(dir.path + "/" + c.name + "/Pascal/CtM.pas");
    EXPECT_EQ(Count(ct, "ConstrCalc"), 0);
    EXPECT_EQ(Count(ct, "LinConstr"), 2);
    const auto al = Lines(dir.path + "/" + c.name + "/Pascal/AlM.pas");
    EXPECT_EQ(Count(al, "MassMatrixCalculation"), 0);
    EXPECT_EQ(Count(al, "UserCalc"), 0);
    EXPECT_EQ(Count(al, "ForcesCalculation"), 1);
    ReleaseGenerationData();
  }
}

// the separate-body method exports its own procedures in the interface's
// order and its project uses no equation unit
TEST_F(TaskUnitsTest, SeparateBodiesExportListInOrder) {
  auto model = ReadModelText(Fixtures()[2].text);
  GenerateTaskSource(*model, 0, dir.path, "M", 1);
  const auto lines = Lines(dir.path + "/Pascal/QwTask.dpr");
  const auto at = std::find(lines.begin(), lines.end(), "exports");
  ASSERT_NE(at, lines.end());
  std::vector<std::string> names(at + 1, at + 31);
  const std::vector<std::string> want = {
      "QWVer,", "ParCalc,", "GetIdentifiers,", "GetParamStructure,", "InPzMem,", "AllCalc,", "Ai0Calc,", "CoorCalc,",
      "VelCalc,", "VelaCalc,", "AccaCalc,", "AccCalc,", "JointPtCalc,", "Get1stOrderODE,", "Get2ndOrderODE,",
      "MassMCalc,", "SMatrCalc,", "RijCalc,", "ConstrCalc,", "SingleAFrcCalc,", "JForceCalc,", "SingleJointFrc,",
      "ExtFrcCalc,", "UserCalc,", "CalcBiFrc,", "CalcContFunc,", "DllInitData,", "FreePzMem,", "UserConCalc,",
      "ControlPanelMessage;"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(Count(lines, "EqM"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/Pascal/EqM.pas"));
  EXPECT_EQ(Count(lines, "library QwTask;"), 1);
}

// AllCalc calls every branch of DoElement once, the blocks around them, and
// the operation report adds up
TEST_F(TaskUnitsTest, AllCalcCallsEveryElementBranch) {
  std::vector<std::string> protocol;
  GenerationProtocol = &protocol;
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language);
    auto model = ReadModelText(Fixtures()[2].text);
    protocol.clear();
    GenerateTaskSource(*model, language, dir.path, "M");
    const std::string ext = language == 0 ? ".pas" : ".hpp";
    const auto al = Lines(dir.path + (language == 0 ? "/Pascal/AlM" : "/C/AlM") + ext);
    const auto el = Lines(dir.path + (language == 0 ? "/Pascal/ME" : "/C/ME") + ext);
    ASSERT_GT(ElementCaseCount, 0);
    EXPECT_EQ(Count(al, "DoElement("), ElementCaseCount);
    EXPECT_EQ(Count(el, language == 0 ? " : begin" : "case "), ElementCaseCount);
    EXPECT_GE(KinematicsCaseNumber, 1);
    EXPECT_GT(ForcesCaseNumber, KinematicsCaseNumber);
    EXPECT_EQ(Count(al, "KinemCalculation"), 1);
    EXPECT_EQ(Count(al, "ForcesCalculation"), 1);
    EXPECT_EQ(Count(al, "MassMatrixCalculation"), 1);
    // the mass matrix's lower triangle in the last branch: the tree cut at
    // the coupler's knee leaves crank and coupler coupled and the rocker alone
    EXPECT_EQ(Count(el, "_lMassMatrix["), 4);
    ASSERT_EQ(protocol.size(), 5u);
    auto number = [](const std::string& line, size_t k) {
      std::vector<int> n;
      for (size_t i = 0; i < line.size();) {
        if (std::isdigit(static_cast<unsigned char>(line[i]))) {
          size_t j = i;
          while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
          n.push_back(std::stoi(line.substr(i, j - i)));
          i = j;
        } else {
          ++i;
        }
      }
      return n.at(k);
    };
    for (size_t k : {0u, 1u})
      EXPECT_EQ(number(protocol[1], k) + number(protocol[2], k) + number(protocol[3], k), number(protocol[4], k));
    ReleaseGenerationData();
  }
  GenerationProtocol = nullptr;
}


// the identifier statements: one field per identifier ("t" and blank names
// take none), a nested record per included subsystem, and the same position
// of the parameter array for an identifier in all three writers
TEST_F(TaskUnitsTest, IdentifierStatementsNumberTheIdentifiersOnce) {
  const std::string text =
      "with main; version=70 ;\n"
      "with const; cnst=(g# 9.81); cnst=(t# 1); cnst=(m# 2); cnst=(k2# 2*m);\n"
      "with subs1; name=\"Arm\"; type=mbsincluded; \n"
      "  axis1=3; angle1=0; ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
      "  ident=arm; \n"
      "with main;\n"
      "with const; cnst=(r# 0.3);\n"
      "with body1; name=\"Link\"; \n"
      "with end;\n"
      "with subs2; name=\"Far\"; type=mbsexternal; \n  ident=far; \n  parent=Pump; \n"
      "with body1; name=\"Base\"; \n"
      "with end;\n";
  auto model = ReadModelText(text);
  ASSERT_EQ(model->SubsList.Count(), 2);
  ASSERT_TRUE(model->IdentifierList->FindByName("t"));
  GenerationLanguage = 0;
  TQWPolyglot& w = CurrentWriter();
  w.ClearOut();
  WriteIdentifierFields(*model);
  int32_t k = 0;
  WriteNumericParameters(*model, k);
  EXPECT_EQ(k, 4);
  k = 0;
  WriteExpressionParameters(*model, k);
  k = 0;
  WriteParameterValues(*model, k);
  std::vector<std::string> lines;
  for (const std::string& l : w.Lines())
    if (!Trim(l).empty()) lines.push_back(Trim(l));
  w.ClearOut();
  const std::vector<std::string> want = {
      "g : real_;", "m : real_;", "k2 : real_;", "arm : record", "r : real_;", "end;",
      "_.g := _parmarr[1];", "_.m := _parmarr[2];", "_.arm.r := _parmarr[4];",
      "_.k2 := 2*_.m;", "_parmarr[3] := _.k2;",
      "_parmarr[1] := _.g;", "_parmarr[2] := _.m;", "_parmarr[3] := _.k2;", "_parmarr[4] := _.arm.r;"};
  EXPECT_EQ(lines, want);
}

}  // namespace QW_UNIT
}  // namespace qw
