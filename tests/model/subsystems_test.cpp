
// Subsystems of a model: included and external subsystem models, their
// text, their placement in the owner, and connections of their elements to
// bodies of the owner.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "modeltext/read_util.h"
#include "tests/common/scoped_global.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"
#include "modeltext/services.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

class Subsystems : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
    foundation::Services().MessageLog = [this](const std::string& line) { logged.push_back(line); };
  }
  void TearDown() override {
    foundation::Services().MessageLog = nullptr;
    modeltext::Services().ReadError = nullptr;
    LibraryPathList.clear();
  }
  std::vector<std::string> reported, logged;
  test::TempDir dir{"qwsubs"};
};

const char* const kOwnerText =
    "with main; version=70 ;\r\n"
    "with const; cnst=(d# 1);\r\n"
    "with subs1; name=\"Arm\"; type=mbsincluded; \r\n"
    "  axis1=3; angle1=90; ro1x=d; ro1y=0; ro1z=0; ro2x=1; ro2y=0; ro2z=0; \r\n"
    "  ident=arm; \r\n"
    "with main;\r\n"
    "with body1; name=\"Link\"; \r\n"
    "with end;\r\n"
    "with subs2; name=\"Arm2\"; type=mbsincluded; \r\n"
    "  ident=arm; \r\n"
    "with main;\r\n"
    "with end;\r\n"
    "with body1; name=\"Base\"; \r\n"
    "with end;\r\n";

TEST_F(Subsystems, IncludedSubsystemsReadAndSave) {
  TQWMBSObject top(nullptr);
  ASSERT_TRUE(top.ReadFromString(kOwnerText)) << (reported.empty() ? "" : reported.front());
  ASSERT_EQ(top.SubsList.Count(), 2);
  auto* arm = dynamic_cast<TSubsystem*>(top.SubsList[0]);
  ASSERT_TRUE(arm);
  ASSERT_TRUE(arm->GetMBSModel());
  TMBSSubsystem& m = *arm->GetMBSModel();
  EXPECT_EQ(m.GetName(), "Arm");
  EXPECT_EQ(m.BodyList.Count(), 1);
  EXPECT_EQ(top.BodyList.Count(), 1);
  EXPECT_EQ(top.fFullBodyList.size(), 2u);
  // the second identifier "arm" is renumbered
  EXPECT_EQ(m.fObjectIdentifier, "arm");
  EXPECT_EQ(dynamic_cast<TSubsystem*>(top.SubsList[1])->GetObjectIdentifier(), "arm1");
  EXPECT_EQ(top.GetBodyByName("arm.link"), m.BodyList[0]);

  // a double quote in a name is written as a single quote
  top.SubsList[1]->SetName("Ar\"m");
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> l;
    top.Save(l);
    return l;
  }();
  auto find = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(find("  with subs1; name=\"Arm\"; type=mbsincluded; "));
  EXPECT_TRUE(find("  with subs2; name=\"Ar'm\"; type=mbsincluded; "));
  EXPECT_TRUE(find("    axis1=3; angle1= 9.E1; ro1x=d; ro1y=0; ro1z=0; ro2x=1; ro2y=0; ro2z=0; "));
  EXPECT_TRUE(find("  with main;"));  // the included model's text, indented, without a version
  EXPECT_TRUE(find("  with end;"));
  // round trip
  top.SubsList[1]->SetName("Arm2");
  // (the first reading adds the language, which "eqn_ok" implies)
  TQWMBSObject again(nullptr), third(nullptr);
  ASSERT_TRUE(again.ReadFromString(top.SaveAsString()));
  ASSERT_TRUE(third.ReadFromString(again.SaveAsString()));
  EXPECT_EQ(third.SaveAsString(), again.SaveAsString());
  EXPECT_TRUE(reported.empty());
}

TEST_F(Subsystems, PlacementInTheOwner) {
  TQWMBSObject top(nullptr);
  ASSERT_TRUE(top.ReadFromString(kOwnerText));
  top.CalcSSPosition();
  TMBSSubsystem& m = *dynamic_cast<TSubsystem*>(top.SubsList[0])->GetMBSModel();
  // ro1 = (1,0,0), 90 degrees about z, ro2 = (1,0,0): (1,1,0)
  EXPECT_NEAR(m.basePosition.x, 1.0, 1e-12);
  EXPECT_NEAR(m.basePosition.y, 1.0, 1e-12);
  EXPECT_NEAR(m.basePosition.z, 0.0, 1e-12);
  EXPECT_NEAR(m.baseOrientation(1, 2), -1.0, 1e-12);
  EXPECT_NEAR(m.baseOrientation(2, 1), 1.0, 1e-12);
  // the offsets follow the owner's identifiers
  top.SetIdentValue("d", false, 3.0);
  top.CalcSSPosition();
  EXPECT_NEAR(m.basePosition.x, 3.0, 1e-12);
}

TEST_F(Subsystems, TypeChangeMakesANewModel) {
  TQWMBSObject top(nullptr);
  auto s = std::make_unique<TSubsystem>(&top);
  TSubsystem* sub = s.get();
  top.SubsList.Add(std::move(s));
  TProblemList errors;
  sub->Verify(errors, "Subsystem 1", sub);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text, GetResText(272) + ": Subsystem 1 - " + GetResText(233));
  sub->SetSubsType(ssMBSIncluded);
  TQWCustomObject* first = sub->SubsystemModel();
  ASSERT_TRUE(first);
  EXPECT_EQ(dynamic_cast<TMBSSubsystem*>(first)->fOwnerSubsystem, sub);
  sub->SetSubsType(ssMBSIncluded);
  EXPECT_EQ(sub->SubsystemModel(), first);
  sub->SetSubsType(ssMBSExternal);
  EXPECT_NE(sub->SubsystemModel(), nullptr);
  EXPECT_TRUE(sub->IsExternalSubsystem());
}

TEST_F(Subsystems, ExternalSubsystemFoldersAndPaths) {
  // the top model "Plant" in dir; the external model "Pump" beside it, inside Plant's folder
  const std::string plant = dir.path + "/Plant";
  fs::create_directories(plant + "/Pump");
  test::WriteFile(plant + "/Pump/input.dat", "with main;\r\nwith body1; name=\"Rotor\"; \r\nwith end;\r\n");
  test::WriteFile(plant + "/input.dat",
                  "with main; version=70 ;\r\n"
                  "with subs1; name=\"P1\"; type=mbsexternal; \r\n  ident=p1; \r\n  parent=Pump; \r\n"
                  "with subs2; name=\"P2\"; type=mbsexternal; \r\n  ident=p2; \r\n  parent=Pump; \r\n"
                  "with end;\r\n");
  TQWMBSObject top(nullptr);
  ASSERT_TRUE(top.ReadFromFile(plant)) << (reported.empty() ? "" : reported.front());
  ASSERT_EQ(top.SubsList.Count(), 2);
  auto* p1 = dynamic_cast<TSubsystem*>(top.SubsList[0])->GetMBSModel();
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->ParentName, "Pump");
  ASSERT_EQ(p1->BodyList.Count(), 1);
  EXPECT_EQ(p1->GetName(), "P1");
  EXPECT_TRUE(top.HasExtSubsystems());
  // one line per model folder
  EXPECT_EQ(top.GetExtSubsPaths().size(), 1u);
  EXPECT_EQ(p1->GetExternalPath(), plant);
  EXPECT_TRUE(top.HasChildren(LowerCase(plant + "/Pump")));
  // the external text writes only the parent line
  const std::string text = top.SaveAsString();
  EXPECT_NE(text.find("    parent=Pump; "), std::string::npos) << text;
  EXPECT_EQ(text.find("Rotor"), std::string::npos);
  // writing back to the folder drops its task library
  test::WriteFile(plant + "/Pump/QWTask.so", "lib");
  p1->BodyList[0]->SetName("Impeller");
  ASSERT_TRUE(p1->SaveToParent());
  EXPECT_NE(test::ReadFile(plant + "/Pump/input.dat").find("Impeller"), std::string::npos);
  EXPECT_FALSE(fs::exists(plant + "/Pump/QWTask.so"));
}

TEST_F(Subsystems, ParentNamesNeverLeaveTheModelFolder) {
  test::ScopedGlobal batch(BatchMode, true);
  for (const char* parent : {"../Other", "/etc", "a/b", "..", "C:\\x"}) {
    SCOPED_TRACE(parent);
    reported.clear();
    TQWMBSObject top(nullptr);
    EXPECT_FALSE(top.ReadFromString(std::string("with subs1; name=\"S\"; type=mbsexternal; parent=") + parent +
                                    "; with end;"));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0].substr(0, 4), "300:");
  }
  // a missing folder in batch mode refuses the statement; the run goes on
  logged.clear();
  TQWMBSObject top(nullptr);
  EXPECT_FALSE(top.ReadFromString("with subs1; name=\"S\"; type=mbsexternal; parent=Nowhere; with end;"));
  EXPECT_FALSE(logged.empty());
}

// included subsystems nested 20 000 deep (a text of more than a megabyte):
// the reading stops at the nesting limit with a report, keeps what it read,
// and the next save keeps the old file
TEST_F(Subsystems, DeeplyNestedSubsystemsArePartiallyRead) {
  const int32_t levels = 20000;
  std::string text = "with main; version=70 ;\r\n";
  for (int32_t i = 1; i <= levels; ++i) {
    const std::string n = std::to_string(i);
    text += "with subs1; name=\"S" + n + "\"; type=mbsincluded; \r\n  ident=s" + n + "; \r\nwith main;\r\n";
  }
  for (int32_t i = 0; i <= levels; ++i) text += "with end;\r\n";
  ASSERT_GT(text.size(), 1000000u);
  const std::string folder = dir.path + "/Deep";
  fs::create_directories(folder);
  test::WriteFile(folder + "/input.dat", text);

  TQWMBSObject top(nullptr);
  EXPECT_FALSE(top.ReadFromFile(folder));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0].substr(0, 3), std::to_string(kReadCodeNestedTooDeep) + ":") << reported[0];
  EXPECT_EQ(reported.size(), 1u);
  // the chain read down to the limit
  int32_t depth = 0;
  for (TQWMBSObject* m = &top; m && m->SubsList.Count() == 1; ++depth) {
    auto* s = dynamic_cast<TSubsystem*>(m->SubsList[0]);
    ASSERT_TRUE(s);
    if (s->GetName() != "S" + std::to_string(depth + 1)) break;
    m = s->GetMBSModel();
  }
  EXPECT_GE(depth, kMaxBlockNesting / 2);
  EXPECT_LE(depth, kMaxBlockNesting);
  EXPECT_TRUE(top.ReadWasPartial);
  EXPECT_FALSE(ModelReading);
  // saving writes what was read and keeps the whole text beside it
  ASSERT_TRUE(top.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(folder + "/input.dat.bak"), text);
}

// an external model whose own text names its folder as a subsystem's parent
TEST_F(Subsystems, ExternalModelThatIncludesItselfIsRefused) {
  const std::string plant = dir.path + "/Plant";
  fs::create_directories(plant + "/Pump");
  test::WriteFile(plant + "/Pump/input.dat",
                  "with main;\r\nwith body1; name=\"Rotor\"; \r\n"
                  "with subs1; name=\"Again\"; type=mbsexternal; \r\n  ident=again; \r\n  parent=Pump; \r\n"
                  "with end;\r\n");
  const std::string text =
      "with main; version=70 ;\r\n"
      "with subs1; name=\"P1\"; type=mbsexternal; \r\n  ident=p1; \r\n  parent=Pump; \r\n"
      "with end;\r\n";
  test::WriteFile(plant + "/input.dat", text);
  TQWMBSObject top(nullptr);
  EXPECT_FALSE(top.ReadFromFile(plant));
  int32_t cycles = 0;
  for (const std::string& r : reported) {
    if (r.rfind(std::to_string(kReadCodeFileCycle) + ":", 0) != 0) continue;
    ++cycles;
    EXPECT_NE(r.find("Pump/input.dat"), std::string::npos) << r;
  }
  EXPECT_EQ(cycles, 1);
  // the external model read once, up to its subsystem
  ASSERT_EQ(top.SubsList.Count(), 1);
  TMBSSubsystem* pump = dynamic_cast<TSubsystem*>(top.SubsList[0])->GetMBSModel();
  ASSERT_TRUE(pump);
  ASSERT_EQ(pump->BodyList.Count(), 1);
  EXPECT_EQ(pump->BodyList[0]->GetName(), "Rotor");
  EXPECT_FALSE(ModelReading);
  ASSERT_TRUE(top.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(plant + "/input.dat.bak"), text);
}

// a force element of a subsystem attached to the external body
class TTestForce : public TBiLinkElement {
 public:
  explicit TTestForce(TQWCustomObject* model) : TBiLinkElement(model) { BasicElementType = etBFrc; }
};

TEST_F(Subsystems, ConnectionsTieElementsToBodiesOfTheOwner) {
  TQWMBSObject top(nullptr);
  ASSERT_TRUE(top.ReadFromString(kOwnerText));
  TMBSSubsystem& arm = *dynamic_cast<TSubsystem*>(top.SubsList[0])->GetMBSModel();
  auto f = std::make_unique<TTestForce>(&arm);
  TTestForce* force = f.get();
  force->SetName("f");
  force->SetBody1(arm.BodyList[0]);
  force->SetBody2(ExternalBody.get());
  arm.BFrcList.Add(std::move(f));
  ASSERT_TRUE(top.ReadFromString("with conn; type=TBFrc; element=Arm.f; extbody=Base; rox=d; roy=0; roz=0; "
                                 "axis2=3; angle2=0; axis3=1; angle3=45; with end;"));
  ASSERT_EQ(top.ConnList.Count(), 1);
  auto* c = dynamic_cast<TConnection*>(top.ConnList[0]);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->fElement, force);
  EXPECT_EQ(c->GetName(), "Connection (Arm.f)");
  EXPECT_EQ(c->ExtBodyHandle, top.BodyList[0]->fHandle);
  EXPECT_EQ(force->fExtConnectionPoint, c->fPoint.get());
  EXPECT_TRUE(arm.IncludedElement(force));
  std::vector<std::string> lines;
  top.SaveConnections(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "with conn; type=TBFrc; element=Arm.f; extbody=Base; ");
  // axis 2 with angle 0 is not written
  EXPECT_EQ(lines[1], "  rox=d; roy=0; roz=0; axis3=1; angle3= 4.5E1; ");
  {
    // a connection on the base body keeps no body handle
    TConnection onBase(&top);
    onBase.SetElement(force);
    TQW3dOrientedPoint p(&top);
    p.SetParent(BaseBody.get());
    onBase.SetPoint(&p);
    EXPECT_EQ(onBase.ExtBodyHandle, -2);
  }
  force->SetExtConnectionPoint(c->fPoint.get());
  // re-linking after the subsystem model was read again keeps a sound connection
  top.CorrectConnection(&arm);
  ASSERT_EQ(top.ConnList.Count(), 1);
  EXPECT_EQ(c->fElement, force);
  EXPECT_EQ(force->StoredBody2(), ExternalBody.get());
  EXPECT_EQ(c->fPoint->GetParent(), top.BodyList[0]);
  // one whose element handle no longer exists goes
  c->ElementHandle = -12345;
  top.CorrectConnection(&arm);
  EXPECT_EQ(top.ConnList.Count(), 0);
  EXPECT_EQ(force->fExtConnectionPoint, nullptr);
  ASSERT_TRUE(top.ReadFromString("with conn; type=TBFrc; element=Arm.f; extbody=Base; rox=d; roy=0; roz=0; with end;"));
  ASSERT_EQ(top.ConnList.Count(), 1);
  // a connection whose element went is removed
  arm.BFrcList.Clear();
  top.RecalcConnection();
  EXPECT_EQ(top.ConnList.Count(), 0);
}

}  // namespace
}  // namespace qw
