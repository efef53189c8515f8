// Identifier controls: the block as it is written and read, a curve over
// time driving an identifier at each step's start, the value of before the
// run given back at its end (also to the identifiers the assignment mode
// reached), a disabled control that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "modeltext/services.h"
#include "results/identifier_control.h"
#include "foundation/services.h"
#include "modeltext/read_util.h"
#include "results/variable_info.h"
#include "simulation/main_object.h"

namespace qw {
namespace {

const char* const kControlModel =
    "with main; version=70 ;\r\n"
    "with const; cnst=(k# 2); cnst=(twice# k*2);\r\n"
    "with subs1; name=\"Arm\"; type=mbsincluded; \r\n"
    "  axis1=3; angle1=90; ro1x=0; ro1y=0; ro1z=0; ro2x=1; ro2y=0; ro2z=0; \r\n"
    "  ident=arm; \r\n"
    "with main;\r\n"
    "with const; cnst=(k# 5);\r\n"
    "with body1; name=\"Link\"; \r\n"
    "with end;\r\n"
    "with body1; name=\"Base\"; \r\n"
    "with end;\r\n";

class IdentifierControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override { ASSERT_TRUE(top.ReadFromString(kControlModel)); }
  TIdentifier* Top(const char* n) { return top.IdentifierList->FindByName(n); }
  TIdentifier* Arm(const char* n) {
    return dynamic_cast<TSubsystem*>(top.SubsList[0])->GetMBSModel()->IdentifierList->FindByName(n);
  }
  TQWMBSObject top{nullptr};
};

// a curve of value over time: 0 -> 10 at t = 0..1, then 10 -> 4 at t = 1..2
const char* const kRamp = "{\r\n    0\t0\tL\r\n    1\t10\tL\r\n    2\t4\tL\r\n  }";

TEST_F(IdentifierControls, CurveDrivesTheIdentifierAndTheRunEndGivesItsValueBack) {
  TIdentifierControl c;
  c.Model = &top;
  int32_t err = 0;
  ASSERT_TRUE(c.ReadParameter("name", "k", err));
  ASSERT_TRUE(c.ReadParameter("curve", kRamp, err));
  ASSERT_EQ(c.GetIdentifier(), Top("k"));
  c.SimulationStart();
  for (const auto& [t, want] : std::vector<std::pair<double, double>>{{0, 0}, {0.25, 2.5}, {1, 10}, {1.5, 7}}) {
    c.Compute(t, nullptr);
    EXPECT_NEAR(Top("k")->GetValue(), want, 1e-12) << t;
    // what depends on it follows
    EXPECT_NEAR(Top("twice")->GetValue(), 2 * want, 1e-12) << t;
  }
  c.SimulationEnd();
  EXPECT_DOUBLE_EQ(Top("k")->GetValue(), 2.0);
  EXPECT_DOUBLE_EQ(Top("twice")->GetValue(), 4.0);
}

TEST_F(IdentifierControls, AssignmentModesAndDisabledControls) {
  TIdentifierControl all;
  all.Model = &top;
  int32_t err = 0;
  all.ReadParameter("name", "k", err);
  all.ReadParameter("assignment", "all", err);
  all.ReadParameter("curve", kRamp, err);
  EXPECT_EQ(all.GetAssignmentMode(), 1);
  all.SimulationStart();
  all.Compute(1.0, nullptr);
  EXPECT_DOUBLE_EQ(Arm("k")->GetValue(), 10.0);
  // the run's end: the stored value of the bound one, for all of them
  all.SimulationEnd();
  EXPECT_DOUBLE_EQ(Top("k")->GetValue(), 2.0);
  EXPECT_DOUBLE_EQ(Arm("k")->GetValue(), 2.0);

  TIdentifierControl off;
  off.Model = &top;
  off.ReadParameter("name", "Arm.k", err);
  off.ReadParameter("enabled", "false", err);
  off.ReadParameter("curve", kRamp, err);
  off.SimulationStart();
  off.Compute(1.0, nullptr);
  off.SimulationEnd();
  EXPECT_DOUBLE_EQ(Arm("k")->GetValue(), 2.0);

  // an expression identifier is not changed; a name not found binds nothing
  TIdentifierControl expr;
  expr.Model = &top;
  expr.ReadParameter("name", "twice", err);
  expr.ReadParameter("curve", kRamp, err);
  expr.SimulationStart();
  expr.Compute(1.0, nullptr);
  EXPECT_DOUBLE_EQ(Top("twice")->GetValue(), 4.0);
  expr.ReadParameter("name", "nothere", err);
  EXPECT_EQ(expr.GetIdentifier(), nullptr);
  expr.Compute(1.0, nullptr);
}

TEST_F(IdentifierControls, BlockAsWrittenAndReadBack) {
  TIdentifierControl c;
  c.Model = &top;
  int32_t err = 0;
  c.ReadParameter("name", "Arm.k", err);
  c.ReadParameter("assignment", "inowner", err);
  c.ReadParameter("comments", " \"drives; k\" ", err);
  c.ReadParameter("refresh_elements", "true", err);
  c.ReadParameter("curve", kRamp, err);
  EXPECT_EQ(c.GetAssignmentMode(), 2);
  const std::string text = c.SaveAsString();
  EXPECT_EQ(text.substr(0, text.find("  curve={")),
            "with identcontrol;\r\n  name=Arm.k;\r\n  comments=\"drives; k\";\r\n  enabled=true;\r\n"
            "  refresh_elements=true;\r\n  assignment=inowner;\r\n  ordinate_type=points;\r\n");
  EXPECT_NE(text.find("  };\r\n  abscissa_type=time;\r\n"), std::string::npos) << text;

  // a variable ordinate without its variable is written as points, no curve
  TIdentifierControl v;
  v.Model = &top;
  v.ReadParameter("ordinate_type", "variable", err);
  const std::string vt = v.SaveAsString();
  EXPECT_NE(vt.find("  ordinate_type=points;\r\n  abscissa_type=time;\r\n"), std::string::npos) << vt;
  EXPECT_EQ(vt.find("curve"), std::string::npos);
  // ... and leaves the identifier alone at a step
  v.ReadParameter("name", "k", err);
  v.ReadParameter("ordinate_type", "variable", err);
  v.SimulationStart();
  v.Compute(1.0, [](TVariableInfo&) { return 99.0; });
  EXPECT_DOUBLE_EQ(Top("k")->GetValue(), 2.0);
  // with one, its value is taken
  v.OrdinateVariable = std::make_unique<TVariableInfo>();
  v.Compute(1.0, [](TVariableInfo&) { return 7.5; });
  EXPECT_DOUBLE_EQ(Top("k")->GetValue(), 7.5);
  v.SimulationEnd();
  EXPECT_DOUBLE_EQ(Top("k")->GetValue(), 2.0);
}

// the sections of a control file read into the run-time object's list: the
// nested variables, the first the ordinate's when the control takes one
TEST_F(IdentifierControls, SectionsOfTheControlFileWithTheirVariables) {
  std::vector<std::string> shown;
  foundation::Services().MessageBox = [&shown](const TMessageRequest& r, bool&) {
    shown.push_back(r.Msg);
    return static_cast<int32_t>(mrOk);
  };
  TMainObject& main = MainObject();
  ASSERT_EQ(main.SimModel, nullptr);
  main.SimModel = &top;
  auto variable = [](const char* name, int32_t nr) {
    TVariableInfo v;
    v.v_ident = name;
    v.v_type = 0;
    v.v_isubs = 1;
    v.v_nr = nr;
    std::vector<std::string> lines;
    v.Save(lines);
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    return t;
  };
  const std::string byVariable = "with identcontrol;\r\n  name=Arm.k;\r\n  comments=\"\";\r\n  enabled=true;\r\n"
                                 "  refresh_elements=false;\r\n  assignment=none;\r\n  ordinate_type=variable;\r\n"
                                 "  abscissa_type=variable;\r\n" +
                                 variable("J1.q", 1) + variable("J2.q", 2);
  const std::string text = byVariable + "with identcontrol;\r\n  name=k;\r\n  no equals here;\r\n"
                           "  unknown=3;\r\n  curve={\r\n    0\t1\tL\r\n    1\t3\tL\r\n  };\r\nwith end;\r\n";
  TReadUtil reader = TReadUtil::CreateFromString(text);
  std::string command;
  int32_t kw = ReadWithKeyword(reader, command);
  const int32_t kwIdent = kw;
  ASSERT_EQ(BlockKeyword(kw), "identcontrol");
  int guard = 0;
  while (kw == kwIdent && ++guard < 10) kw = ReadIdentifierControlSection(main, reader, command);
  EXPECT_EQ(kw, kwEnd);
  ASSERT_EQ(main.IdentControlList.size(), 2u);
  auto* first = dynamic_cast<TIdentifierControl*>(main.IdentControlList[0].get());
  auto* second = dynamic_cast<TIdentifierControl*>(main.IdentControlList[1].get());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetIdentifier(), Arm("k"));
  ASSERT_TRUE(first->OrdinateVariable && first->AbscissaVariable);
  EXPECT_EQ(first->OrdinateVariable->v_ident, "J1.q");
  EXPECT_EQ(first->AbscissaVariable->v_ident, "J2.q");
  // written back as it was read
  EXPECT_EQ(first->SaveAsString(), byVariable);
  // the statement without "=" is reported with its line; the unknown key passes; the rest is read
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("no equals here"), std::string::npos) << shown[0];
  EXPECT_EQ(second->GetIdentifier(), Top("k"));
  EXPECT_EQ(second->Curve.Count(), 2);
  main.IdentControlList.clear();
  main.SimModel = nullptr;
  foundation::Services().MessageBox = nullptr;
}

}  // namespace
}  // namespace qw
