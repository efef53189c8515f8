// Data sets in the model text: a set's statements read and written back byte
// for byte, keys matched whatever their letter case and blanks, values that
// do not convert kept, identifier parameters bound by full name (also in a
// subsystem), and values passed on to the identifiers of the same name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "modeltext/services.h"
#include "results/data_sets.h"

namespace qw {
namespace {

// a soil-like set: an identifier parameter and two numbers
class TTestSet : public TCustomDataSet {
 public:
  using TCustomDataSet::TCustomDataSet;
  void InitData(TCustomData& d, int32_t pos) override {
    if (dynamic_cast<TIdentifierData*>(&d)) {
      d.SaveName = pos == 0 ? "stiff" : "damp";
      d.DisplayName = "Stiffness identifier";
      return;
    }
    d.SaveName = pos == 0 ? "N" : "kc";
    d.DisplayName = pos == 0 ? "Exponent" : "Cohesion modulus";
    d.Value = pos == 0 ? 1.0 : 0.5;
  }
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("with test_data;");
    TCustomDataSet::Save(lines);
  }
};

const char* const kModel =
    "with main; version=70 ;\r\n"
    "with const; cnst=(k# 2); cnst=(twice# k*2); cnst=(c# 7);\r\n"
    "with subs1; name=\"Arm\"; type=mbsincluded; \r\n"
    "  axis1=3; angle1=90; ro1x=0; ro1y=0; ro1z=0; ro2x=1; ro2y=0; ro2z=0; \r\n"
    "  ident=arm; \r\n"
    "with main;\r\n"
    "with const; cnst=(k# 5); cnst=(kk# k+1);\r\n"
    "with body1; name=\"Link\"; \r\n"
    "with end;\r\n"
    "with body1; name=\"Base\"; \r\n"
    "with end;\r\n";

class DataSets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    savedReadError = modeltext::Services().ReadError;
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
    ASSERT_TRUE(top.ReadFromString(kModel)) << (reported.empty() ? "" : reported.front());
    set.Model = &top;
    set.AddIdentData(1);
    set.AddRealData(2);
  }
  // the reporter the program's start-up installed, back for the tests after these
  void TearDown() override { modeltext::Services().ReadError = savedReadError; }
  decltype(modeltext::Services().ReadError) savedReadError;
  TIdentifier* Arm(const std::string& name) {
    return dynamic_cast<TSubsystem*>(top.SubsList[0])->GetMBSModel()->IdentifierList->FindByName(name);
  }
  std::vector<std::string> reported;
  TQWMBSObject top{nullptr};
  TTestSet set;
};

TEST_F(DataSets, BlockReadsAndWritesByteForByte) {
  const std::string body = "  stiff=Arm.k,0.5;\r\n  N=1.25;\r\n  kc=2.79;\r\n";
  ASSERT_TRUE(set.ReadFromString(body));
  EXPECT_EQ(set.SaveAsString(), "with test_data;\r\n" + body);
  EXPECT_EQ(set.GetIdentifier(0), Arm("k"));
  EXPECT_EQ(set.IdentDataList[0]->Value, 0.5);
  EXPECT_EQ(set.IdentDataList[0]->SubsIndex, 2);
  EXPECT_EQ(set.VerifyData(), 0);
  EXPECT_EQ(set.GetIdentifierBySaveName(" STIFF "), Arm("k"));
  EXPECT_DOUBLE_EQ(set.GetRealValue(0), 1.25);
  EXPECT_DOUBLE_EQ(set.GetRealValue(1), 2.79);
  EXPECT_DOUBLE_EQ(set.GetRealValue(5), 0.0);
  EXPECT_EQ(set.IdentDataList[0]->GetValueAsString(), "Arm.k");
  EXPECT_EQ(set.RealDataList[1]->GetValueAsString(), "2.79");
}

TEST_F(DataSets, StatementsThatDoNotConvert) {
  // keys in other letter cases, a value that is no number, an unknown key,
  // an identifier with a text that is no number after its comma, one not found
  ASSERT_TRUE(set.ReadFromString("  n=abc;\r\n  KC=3;\r\n  other=1;\r\n  stiff=twice,none;\r\n"));
  EXPECT_DOUBLE_EQ(set.GetRealValue(0), 1.0);
  EXPECT_DOUBLE_EQ(set.GetRealValue(1), 3.0);
  EXPECT_EQ(set.GetIdentifier(0), top.IdentifierList->FindByName("twice"));
  EXPECT_DOUBLE_EQ(set.IdentDataList[0]->Value, 4.0);
  EXPECT_EQ(set.SaveAsString(), "with test_data;\r\n  stiff=twice,4;\r\n  N=1;\r\n  kc=3;\r\n");

  TTestSet other;
  other.Model = &top;
  other.AddIdentData(1);
  ASSERT_TRUE(other.ReadFromString("  stiff=nothere,1;\r\n"));
  EXPECT_EQ(other.GetIdentifier(0), nullptr);
  EXPECT_EQ(other.VerifyData(), 1);
  // only plain numbers where expressions are refused
  other.IdentDataList[0]->CanExpression = false;
  EXPECT_FALSE(other.IdentDataList[0]->SetValueFromString("twice,1"));
  EXPECT_EQ(other.GetIdentifier(0), nullptr);
  EXPECT_TRUE(other.IdentDataList[0]->SetValueFromString("k,1"));
}

TEST_F(DataSets, ValuesPassOnToIdentifiersOfTheSameName) {
  TIdentifierData& d = *set.IdentDataList[0];
  ASSERT_TRUE(d.SetValueFromString("k,0"));
  // alone: only the bound one, and its dependants follow
  d.AssignValue(3);
  EXPECT_DOUBLE_EQ(top.IdentifierList->FindByName("k")->GetValue(), 3.0);
  EXPECT_DOUBLE_EQ(top.IdentifierList->FindByName("twice")->GetValue(), 6.0);
  EXPECT_DOUBLE_EQ(Arm("k")->GetValue(), 5.0);
  // to all: the subsystem's k too, and what depends on it
  d.SetAssignToAll(true);
  EXPECT_EQ(d.IdentList.size(), 2u);
  d.AssignValue(9);
  EXPECT_DOUBLE_EQ(Arm("k")->GetValue(), 9.0);
  EXPECT_DOUBLE_EQ(Arm("kk")->GetValue(), 10.0);
  EXPECT_DOUBLE_EQ(d.CurrentValue(), 9.0);
  // within the owner of a subsystem's identifier: that subsystem only
  TIdentifierData& e = *set.IdentDataList[0];
  e.SetAssignToAll(false);
  ASSERT_TRUE(e.SetValueFromString("Arm.k,0"));
  e.SetAssignToAllInOwner(true);
  EXPECT_EQ(e.IdentList.size(), 1u);
  e.AssignValue(1.5);
  EXPECT_DOUBLE_EQ(Arm("k")->GetValue(), 1.5);
  EXPECT_DOUBLE_EQ(top.IdentifierList->FindByName("k")->GetValue(), 9.0);
  // an expression identifier is not changed
  ASSERT_TRUE(e.SetValueFromString("twice,0"));
  e.AssignValue(100);
  EXPECT_DOUBLE_EQ(top.IdentifierList->FindByName("twice")->GetValue(), 18.0);
}

TEST_F(DataSets, DefaultIdentifiers) {
  set.IdentDataList[0]->DefaultName = "c";
  set.SetDefaultIdentifiers(&top);
  EXPECT_EQ(set.GetIdentifier(0), top.IdentifierList->FindByName("c"));
  TTestSet other;
  other.Model = &top;
  other.AddIdentData(1);
  other.IdentDataList[0]->DefaultName = "kk";
  other.IdentDataList[0]->SetDefaultIdentifierAnySubs();
  EXPECT_EQ(other.GetIdentifier(0), Arm("kk"));
  EXPECT_EQ(other.GetIdentDisplayName(0), "Stiffness identifier");
  EXPECT_EQ(other.GetIdentDisplayName(3), "");
}

}  // namespace
}  // namespace qw
