// The model container and the model description: the model text with its
// fixed sections, the main statements, files and history copies, element
// access across subsystems, names and name lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/identifiers.h"
#include "model/input_options.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/variables.h"
#include "modeltext/read_util.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

class ModelText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    reported.clear();
    ReadErrorProc = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
    SetMessageLogHook([this](const std::string& line) { logged.push_back(line); });
  }
  void TearDown() override {
    SetMessageLogHook(nullptr);
    InputOptions.reset();
  }
  std::vector<std::string> reported, logged;
};

std::vector<std::string> Lines(TQWMBSObject& m) {
  std::vector<std::string> l;
  m.Save(l);
  return l;
}

std::string Text(TQWMBSObject& m) { return JoinLinesCRLF(Lines(m)); }

// A subsystem element for these tests: it owns the model of the subsystem.
class TTestSubsystem : public TBasicDragElement {
 public:
  TTestSubsystem(TQWCustomObject* owner, const std::string& name, bool external = false)
      : TBasicDragElement(owner), fExternal(external) {
    BasicElementType = etSubsystem;
    fModel = std::make_unique<TQWMBSObject>(owner);
    fModel->BasicElementType = etMBSSubsystem;
    fModel->fOwnerSubsystem = this;
    SetName(name);
    fModel->fName = name;
  }
  TQWCustomObject* SubsystemModel() override { return fModel.get(); }
  bool IsExternalSubsystem() override { return fExternal; }
  TQWMBSObject& Model() { return *fModel; }

 private:
  std::unique_ptr<TQWMBSObject> fModel;
  bool fExternal;
};

TBody* AddBody(TQWMBSObject& m, const std::string& name) {
  auto b = std::make_unique<TBody>(&m);
  b->SetName(name);
  TBody* p = b.get();
  m.BodyList.Add(std::move(b));
  return p;
}

TTestSubsystem* AddSubsystem(TQWMBSObject& m, const std::string& name, bool external = false) {
  auto s = std::make_unique<TTestSubsystem>(&m, name, external);
  TTestSubsystem* p = s.get();
  m.SubsList.Add(std::move(s));
  return p;
}

// ---------------------------------------------------------------- the empty model

TEST_F(ModelText, EmptyTopModelText) {
  TQWMBSObject m(nullptr);
  const std::vector<std::string> expected = {
      "with main; version=70 ;",
      "  type=mbs;  autogravity=true;  eqn_ok=true; symbolic = false; size=1; scene=0; ",
      "  jointseq=0;",
      "  objectidentifier=QwObject;",
      "  bkgcolor=16777215; gridcolor=16448; axessaturation= 1.E2; ",
      "  gridstep= 5.E-1; axelengthx= 3.; axelengthy= 3.; axelengthz= 3.; ",
      "  rotationstyle = z;",
      "  sensitivity_threshold=0.050;",
      "with egravity; gravityz=-1.0; ",
      GetResText(309),
      "",
      GetResText(310),
      "with end;",
  };
  EXPECT_EQ(Lines(m), expected);
  // the section texts must be comments of the block syntax
  for (int32_t n : {309, 310, 311, 312, 313, 314, 315, 90002}) EXPECT_EQ(GetResText(n).substr(0, 1), "$") << n;
  EXPECT_EQ(m.EquationLanguage, -1);
  EXPECT_EQ(m.fEquationGenerationMethod, 2);
  EXPECT_TRUE(m.AutoGravity);
  EXPECT_DOUBLE_EQ(m.ConstrErrTol, 1e-8);
  EXPECT_EQ(m.JointSequence.size(), 1u);
  EXPECT_EQ(m.GetPathToName(), "");
}

TEST_F(ModelText, EmptyModelReadsBackAsPascal) {
  // "eqn_ok" sets the language: a text without "language=" reads as Pascal
  TQWMBSObject m(nullptr);
  TQWMBSObject r(nullptr);
  ASSERT_TRUE(r.ReadFromString(Text(m)));
  EXPECT_EQ(r.EquationLanguage, 0);
  EXPECT_TRUE(reported.empty());
  TQWMBSObject r2(nullptr);
  ASSERT_TRUE(r2.ReadFromString(Text(r)));
  EXPECT_EQ(Text(r2), Text(r));
}

// ---------------------------------------------------------------- main statements

TEST_F(ModelText, MainStatements) {
  struct Case {
    const char* text;
    std::function<void(TQWMBSObject&)> check;
  };
  const Case cases[] = {
      {"size=-2;",
       [](TQWMBSObject& m) {
         EXPECT_DOUBLE_EQ(m.fObjectSize, 2.0);
         EXPECT_DOUBLE_EQ(m.LinearIncrement, 0.1);
       }},
      {"rotationstyle=diagonal;", [](TQWMBSObject& m) { EXPECT_EQ(m.fMouseRotationStyle, mrsZ); }},
      {"rotationstyle = sphere;", [](TQWMBSObject& m) { EXPECT_EQ(m.fMouseRotationStyle, mrsSphere); }},
      {"a=1 0 0 0 1 0 0 0 1;",
       [](TQWMBSObject& m) {
         for (int i = 0; i < 9; ++i) EXPECT_EQ(m.DesktopOrientation.m[i], i % 4 == 0 ? 1.0 : 0.0);
       }},
      {"a=1 0 0;", [](TQWMBSObject& m) { EXPECT_NE(m.DesktopOrientation.m[1], 0.0); }},
      {"distance=0;", [](TQWMBSObject& m) { EXPECT_DOUBLE_EQ(m.DesktopDistance, 10.0); }},
      {"distance=-4;", [](TQWMBSObject& m) { EXPECT_DOUBLE_EQ(m.DesktopDistance, 4.0); }},
      {"target=1 2 3;", [](TQWMBSObject& m) { EXPECT_DOUBLE_EQ(m.DesktopPoint.z, 3.0); }},
      {"mousepick=TRUE;", [](TQWMBSObject& m) { EXPECT_FALSE(m.fMousePickMode); }},
      {"type=railvehcl;", [](TQWMBSObject& m) { EXPECT_EQ(m.FObjectType, otRailVehicle); }},
      {"scene=-3;", [](TQWMBSObject& m) { EXPECT_EQ(m.SceneIndex, 2); }},
      {"generation=articulated;",
       [](TQWMBSObject& m) {
         EXPECT_TRUE(m.fEquationSymbolic);
         EXPECT_EQ(m.fEquationGenerationMethod, 1);
       }},
      {"symbolic=TRUE;", [](TQWMBSObject& m) { EXPECT_FALSE(m.fEquationSymbolic); }},
      {"language=visualc;", [](TQWMBSObject& m) { EXPECT_EQ(m.EquationLanguage, 1); }},
      {"language=fortran;", [](TQWMBSObject& m) { EXPECT_EQ(m.EquationLanguage, -1); }},
      {"eqtype=linear;", [](TQWMBSObject& m) { EXPECT_EQ(m.EquationType, etNonlinear); }},
      {"axis2=-3; angle2=45;",
       [](TQWMBSObject& m) {
         EXPECT_EQ(m.AxisIndicies[1], 3);
         EXPECT_DOUBLE_EQ(m.Angles[1], 45.0);
       }},
      {"sensitivity_threshold=-0.25;", [](TQWMBSObject& m) { EXPECT_DOUBLE_EQ(m.SensitivityThreshold, 0.25); }},
      {"nbodies=3; njoints=4; femformnorm=1;", [](TQWMBSObject&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TQWMBSObject m(nullptr);
    EXPECT_TRUE(m.ReadFromString(std::string("with main; ") + c.text + " with end;"));
    c.check(m);
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(ModelText, LanguageIsWrittenBackInItsNewName) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with main; type=railvehicle; language=visualc; with end;"));
  const std::string line = Lines(m)[1];
  EXPECT_NE(line.find("  type=railvehicle; "), std::string::npos) << line;
  EXPECT_NE(line.find("language=cplusplus; "), std::string::npos) << line;
}

TEST_F(ModelText, VersionWarnings) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with main; version=abc; with end;"));
  EXPECT_EQ(ModelTextVersion, 70);
  EXPECT_TRUE(logged.empty());
  ASSERT_TRUE(m.ReadFromString("with main; version=72; with end;"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("7.2"), std::string::npos) << logged[0];
  ASSERT_TRUE(m.ReadFromString("with main; version=35; with end;"));
  EXPECT_TRUE(m.FromOldVersion);
}

TEST_F(ModelText, ObjectIdentifierOfAnInvalidName) {
  TQWMBSObject m(nullptr);
  m.SetName("1abc");
  EXPECT_EQ(m.GetMainObjectIdentifier(), "QWObject");
  m.SetName("Crane");
  EXPECT_EQ(m.GetMainObjectIdentifier(), "Crane");
  ASSERT_TRUE(m.ReadFromString("with main; objectidentifier=Lift; with end;"));
  EXPECT_EQ(m.GetMainObjectIdentifier(), "Lift");
}

// ---------------------------------------------------------------- sections

TEST_F(ModelText, SectionsFollowOneAnother) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString(
      "with main; size=2; with const; cnst=\"a=2\"; cnst=\"b=a*3\"; with egravity; gravityx=b; gravityz=-9.81; "
      "with main; gridstep=0.25; with end;"));
  ASSERT_EQ(m.IdentifierList->Count(), 2);
  EXPECT_EQ(m.Gravitation[0], "b");
  EXPECT_EQ(m.Gravitation[1], "");
  EXPECT_EQ(m.Gravitation[2], "-9.81");
  EXPECT_DOUBLE_EQ(m.FGridStep, 0.25);
  m.RefreshNumeric();
  EXPECT_DOUBLE_EQ(m.nGravity.x, 6.0);
  EXPECT_DOUBLE_EQ(m.nGravity.z, -9.81);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ModelText, LocalEndClosesOnlyTheStatementRun) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with main; gridstep=0.25; with localend; axelengthx=7; with end;"));
  EXPECT_DOUBLE_EQ(m.FGridStep, 0.25);
  EXPECT_DOUBLE_EQ(m.GetAxeLength(1), 7.0);
}

TEST_F(ModelText, UnknownBlockAndStatementAreReportedAsPartial) {
  {
    TQWMBSObject m(nullptr);
    // a block no class of the model owns ends the reading there
    EXPECT_FALSE(m.ReadFromString("with main; gridstep=0.25; with fluid; density=1000; with main; size=3; with end;"));
    EXPECT_DOUBLE_EQ(m.FGridStep, 0.25);
    EXPECT_DOUBLE_EQ(m.fObjectSize, 1.0);
    EXPECT_FALSE(reported.empty());
  }
  reported.clear();
  {
    TQWMBSObject m(nullptr);
    EXPECT_FALSE(m.ReadFromString("with main; size=3; colour=red; gridstep=0.25; with end;"));
    ASSERT_FALSE(reported.empty());
    EXPECT_NE(reported[0].find("colour=red"), std::string::npos) << reported[0];
  }
}

// ---------------------------------------------------------------- files

class ModelFiles : public ModelText {
 protected:
  test::TempDir dir{"qwmodel"};
  std::string Folder(const std::string& name) { return dir.path + "/" + name; }
};

TEST_F(ModelFiles, SaveWritesTheFolderAndDeletesTheTaskLibrary) {
  TQWMBSObject m(nullptr);
  m.SetName("Crane");
  m.SetPath(dir.path);
  fs::create_directories(Folder("Crane"));
  test::WriteFile(Folder("Crane") + "/QWTask.so", "library");
  m.SetModified(true);
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_FALSE(fs::exists(Folder("Crane") + "/QWTask.so"));
  EXPECT_FALSE(m.fModified);
  EXPECT_EQ(test::ReadFile(Folder("Crane") + "/input.dat"), Text(m));
  // the second save finds no library and is no error
  ASSERT_TRUE(m.SaveToFile(""));

  TQWMBSObject r(nullptr);
  ASSERT_TRUE(r.ReadFromFile(Folder("Crane")));
  EXPECT_EQ(r.GetName(), "Crane");
  EXPECT_EQ(r.fPath, dir.path);
  EXPECT_FALSE(ModelReading);
}

TEST_F(ModelFiles, HistoryCopiesGetTheNextNumber) {
  InputOptions = std::make_unique<TInputOptions>();
  InputOptions->SaveHistory = true;
  TQWMBSObject m(nullptr);
  m.SetName("Crane");
  m.SetPath(dir.path);
  ASSERT_TRUE(m.SaveToFile(""));
  // no old file: no history yet
  EXPECT_FALSE(fs::exists(Folder("Crane") + "/History"));
  const std::string old = test::ReadFile(Folder("Crane") + "/input.dat");
  fs::create_directories(Folder("Crane") + "/History");
  for (const char* n : {"input1.dat", "input7.dat", "inputx.dat"}) test::WriteFile(Folder("Crane") + "/History/" + n, "x");
  m.SetGridStep(0.125);
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(Folder("Crane") + "/History/input8.dat"), old);
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_TRUE(fs::exists(Folder("Crane") + "/History/input9.dat"));
  // without the option there is no copy
  InputOptions->SaveHistory = false;
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_FALSE(fs::exists(Folder("Crane") + "/History/input10.dat"));
}

TEST_F(ModelFiles, PartialReadKeepsABackupBeforeTheNextSave) {
  fs::create_directories(Folder("Broken"));
  const std::string text = "with main; size=3; colour=red;\r\nwith egravity; gravityz=-9.81;\r\nwith end;\r\n";
  test::WriteFile(Folder("Broken") + "/input.dat", text);
  TQWMBSObject m(nullptr);
  EXPECT_FALSE(m.ReadFromFile(Folder("Broken")));
  EXPECT_FALSE(reported.empty());
  EXPECT_FALSE(ModelReading);
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(Folder("Broken") + "/input.dat.bak"), text);
}

TEST_F(ModelFiles, ReadingAModelFileDirectly) {
  const std::string file = dir.path + "/crane.qwm";
  test::WriteFile(file, "with main; size=4;\r\nwith end;\r\n");
  TQWMBSObject m(nullptr);
  EXPECT_TRUE(m.ReadFromFile(file));
  EXPECT_DOUBLE_EQ(m.fObjectSize, 4.0);
}

TEST_F(ModelFiles, MissingFolderFails) {
  TQWMBSObject m(nullptr);
  EXPECT_FALSE(m.ReadFromFile(Folder("Nowhere")));
  EXPECT_FALSE(ModelReading);
}

// ---------------------------------------------------------------- element access

class ModelAccess : public ModelText {
 protected:
  // top: bodies A, B; included subsystem S with bodies C, D; external X with E
  void SetUp() override {
    ModelText::SetUp();
    top.SetName("Top");
    a = AddBody(top, "A");
    b = AddBody(top, "B");
    s = AddSubsystem(top, "S");
    c = AddBody(s->Model(), "C");
    d = AddBody(s->Model(), "D");
    x = AddSubsystem(top, "X", true);
    e = AddBody(x->Model(), "E");
    s->Model().OnBodyListChanged(false, false);
    x->Model().OnBodyListChanged(false, false);
    top.OnBodyListChanged(false, false);
  }
  TQWMBSObject top{nullptr};
  TBody *a, *b, *c, *d, *e;
  TTestSubsystem *s, *x;
};

TEST_F(ModelAccess, BodiesAcrossSubsystems) {
  EXPECT_EQ(top.fFullBodyList, (std::vector<TBody*>{a, b, c, d, e}));
  EXPECT_EQ(top.fIncludedBodyList, (std::vector<TBody*>{a, b, c, d}));
  EXPECT_EQ(top.ElementCount(etBody, false, false), 2);
  EXPECT_EQ(top.ElementCount(etBody, false, true), 4);
  EXPECT_EQ(top.ElementCount(etBody, true, true), 5);
  EXPECT_EQ(top.GetElement(3, etBody, false), d);
  EXPECT_EQ(top.GetElement(4, etBody, false), nullptr);
  EXPECT_EQ(top.GetElement(4, etBody, true), e);
  EXPECT_EQ(top.GetElement(-1, etBody, false), BaseBody.get());
  EXPECT_EQ(top.GetElement(-2, etBody, false), nullptr);
  EXPECT_EQ(top.IndexOfElement(etBody, c, false), 2);
  EXPECT_EQ(top.GetElementLocalIndex(etBody, BaseBody.get()), 0);
  EXPECT_EQ(top.GetElementLocalIndex(etBody, c), 3);
  EXPECT_EQ(top.GetElementLocalIndex(etBody, e), -1);
}

TEST_F(ModelAccess, BodyIndicesAndNames) {
  struct Case {
    TBody* body;
    int32_t index, global, local;
  };
  const Case cases[] = {{nullptr, -2, -2, -1}, {ExternalBody.get(), -1, -1, -1}, {BaseBody.get(), 0, 0, 0},
                        {a, 1, 1, 1},          {d, 4, 4, 4},                      {e, 0, 5, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body ? k.body->GetName() : "null");
    EXPECT_EQ(top.GetBodyIndex(k.body), k.index);
    EXPECT_EQ(top.GetGlobalBodyIndex(k.body), k.global);
    EXPECT_EQ(top.GetBodyLocalNumber(k.body), k.local);
  }
  EXPECT_EQ(top.GetBodyFullName(c), "S.C");
  EXPECT_EQ(top.GetBodyFullName(a), "A");
  EXPECT_EQ(s->Model().GetBodyFullName(c), "C");
  EXPECT_EQ(top.GetBodyFullName(nullptr), GetResText(334));
  EXPECT_EQ(top.GetBodyNameByIndex(3), "S.C");
  EXPECT_EQ(top.GetBodyNameByIndex(5), "");
  EXPECT_EQ(top.GetObjectFullName(&s->Model(), false), "S.");
  EXPECT_EQ(top.GetObjectFullName(&s->Model(), true), "Top.S.");
  EXPECT_EQ(top.GetObjectFullName(nullptr, true), "");
}

TEST_F(ModelAccess, BodiesByName) {
  struct Case {
    const char* name;
    TBody* body;
  };
  const Case cases[] = {{"base0", BaseBody.get()}, {"BASE0", BaseBody.get()}, {"0", BaseBody.get()},
                        {"External", ExternalBody.get()}, {"none", nullptr}, {"s.c", nullptr},
                        {"x.e", nullptr}};
  // names are compared in lower case: a mixed-case full name is found
  EXPECT_EQ(top.GetBodyByName("s.c"), c);
  EXPECT_EQ(top.GetBodyByName("S.C"), nullptr);  // the wanted name is not lower-cased
  for (const Case& k : {cases[0], cases[1], cases[2], cases[3], cases[4]}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(top.GetBodyByName(LowerCase(k.name)), k.body);
  }
  EXPECT_EQ(top.GetBodyByName("x.e"), e);
  EXPECT_EQ(top.GetBodyIndexByName("s.d"), 4);
}

TEST_F(ModelAccess, FullNamesWithBlanks) {
  EXPECT_EQ(top.GetElementByFullName(etBody, " S . C ", false), c);
  EXPECT_EQ(top.GetElementByFullName(etBody, "s.c", false), nullptr);
  EXPECT_EQ(top.GetElementByFullName(etBody, "Top.S.C", true), c);
  EXPECT_EQ(top.GetElementByFullName(etBody, "X.E", false), e);
  std::string name;
  top.GetElementFullName(c, false, name);
  EXPECT_EQ(name, "S.C");
  top.GetElementFullName(a, false, name);
  EXPECT_EQ(name, "A");
  top.GetElementFullName(a, true, name);
  EXPECT_EQ(name, "Top.A");
}

TEST_F(ModelAccess, HandlesAndGLHandles) {
  EXPECT_EQ(top.GetElementByHandle(etBody, d->fHandle), d);
  EXPECT_EQ(s->Model().GetElementByHandle(etBody, a->fHandle), a);  // the search starts at the top
  EXPECT_EQ(top.GetElementByHandle(etMBSSubsystem, s->Model().fHandle), &s->Model());
  EXPECT_EQ(top.GetElementByGLHandle(0), nullptr);
  if (c->fHandle < 100000) EXPECT_EQ(top.GetElementByGLHandle((etBody + 1) * 100000 + c->fHandle), c);
}

TEST_F(ModelAccess, SubsystemsByType) {
  EXPECT_EQ(top.SubsCount(1), 1);
  EXPECT_EQ(top.SubsCount(2), 1);
  EXPECT_EQ(top.GetSubsystem(0, 2), &x->Model());
  EXPECT_EQ(top.GetSubsystem(1, 1), nullptr);
  EXPECT_EQ(top.ElementCount(etSubsystem, false, true), 2);
}

TEST_F(ModelAccess, NameLists) {
  auto bodies = top.GetElementNameList(etBody, false, false);
  ASSERT_TRUE(bodies);
  // header, Base0, A#, B#, then one branch per subsystem
  ASSERT_EQ(bodies->size(), 6u);
  EXPECT_EQ((*bodies)[0].Text, "Top");
  EXPECT_EQ((*bodies)[1].Text, "Base0#");
  EXPECT_EQ((*bodies)[1].Object, BaseBody.get());
  EXPECT_EQ((*bodies)[2].Text, "A#");
  EXPECT_EQ((*bodies)[4].Text, "S$");
  ASSERT_TRUE((*bodies)[4].Children);
  const TNamedList& sub = *(*bodies)[4].Children;
  ASSERT_EQ(sub.size(), 3u);  // the subsystem has no header: Base0, C, D
  EXPECT_EQ(sub[0].Text, "Base0#");
  EXPECT_EQ(sub[2].Text, "D#");

  auto subs = top.GetElementNameList(etSubsystem, false, false);
  ASSERT_EQ(subs->size(), 3u);
  for (const TNamedEntry& entry : *subs) EXPECT_EQ(entry.Text.find('#'), std::string::npos);

  // a subsystem model without elements still gives its branch
  auto sensors = top.GetElementNameList(etSensor, false, false);
  ASSERT_EQ(sensors->size(), 3u);
  EXPECT_TRUE((*sensors)[1].Children->empty());

  EXPECT_EQ(top.GetElementNameList(etNoType, false, false), nullptr);

  const TNamedList simple = top.GetNameListSimple(etBody, false);
  ASSERT_EQ(simple.size(), 4u);
  EXPECT_EQ(simple[3].Text, "S.D");
}

TEST_F(ModelAccess, IdentifierNameLists) {
  top.IdentifierList->ParseIden("m=2");
  top.IdentifierList->ParseIden("k=m*3");
  auto all = top.GetIdentNameList(false, false);
  auto numeric = top.GetIdentNameList(true, false);
  // header, the identifiers, then a branch per subsystem
  EXPECT_EQ(all->size(), 5u);
  EXPECT_EQ(numeric->size(), 4u);
  EXPECT_EQ(top.FullIdentifiersCount(), 2);
}

TEST_F(ModelAccess, StandardAndUniqueNames) {
  std::string name;
  top.GetStdName(etBody, "Body", name);
  EXPECT_EQ(name, "Body");
  AddBody(top, "Body");
  AddBody(top, "body1");
  top.OnBodyListChanged(false, false);
  top.GetStdName(etBody, "Body", name);
  EXPECT_EQ(name, "Body2");
  top.GetElementUniqueName(etBody, "f", name);
  EXPECT_EQ(name, "f1");
}

TEST_F(ModelAccess, PathToName) {
  s->Model().fObjectIdentifier = "sid";
  EXPECT_EQ(s->Model().GetPathToName(), ".sid");
  EXPECT_EQ(top.GetPathToName(), "");
}

TEST_F(ModelAccess, IdentifierValuesThroughTheTree) {
  for (TQWMBSObject* m : {&top, &s->Model(), &x->Model()}) m->IdentifierList->ParseIden("k=1");
  s->Model().IdentifierList->ParseIden("q=k*2");
  top.SetIdentValue("k", true, 5.0);
  double v = 0;
  ASSERT_TRUE(s->Model().GetNumericIdentValue("k", v));
  EXPECT_DOUBLE_EQ(v, 5.0);
  ASSERT_TRUE(x->Model().GetNumericIdentValue("k", v));
  EXPECT_DOUBLE_EQ(v, 1.0);  // external subsystems are not entered
  // SetSingleIdentValue also sets an identifier that holds an expression
  s->Model().SetSingleIdentValue("q", 7.0);
  EXPECT_DOUBLE_EQ(s->Model().IdentifierList->FindByName("q")->StoredValue(), 7.0);
  std::vector<TSimilarIdentEntry> similar;
  top.GetSimilarIdents("k", true, similar);
  ASSERT_EQ(similar.size(), 3u);
  EXPECT_EQ(similar[0].Text, "k (5)");
  EXPECT_EQ(similar[1].Text, "Top.S.k (5)");
}

// ---------------------------------------------------------------- shared objects

TEST_F(ModelText, SharedObjects) {
  ASSERT_TRUE(BaseBody);
  EXPECT_EQ(BaseBody->GetName(), "Base0");
  EXPECT_EQ(ExternalBody->GetName(), "External");
  TQWMBSObject m1(nullptr), m2(nullptr);
  int form1 = 0, form2 = 0;
  EXPECT_EQ(GetModelForm(&m1), nullptr);
  OpenModelList = {&m1, &m2};
  OpenModelFormList = {&form1, &form2};
  EXPECT_EQ(GetModelForm(&m2), &form2);
  OpenModelFormList.pop_back();
  EXPECT_EQ(GetModelForm(&m1), nullptr);  // the lists differ in length
  OpenModelList.clear();
  OpenModelFormList.clear();
}

TEST_F(ModelText, PdfReadersOnTheSearchPath) {
  test::TempDir bin("qwpdf");
  auto tool = [&](const std::string& n) {
    test::WriteFile(bin.File(n), "#!/bin/sh\n");
    fs::permissions(bin.File(n), fs::perms::owner_all);
  };
  EXPECT_EQ(FindPdfReaders(bin.path).Preferred, 0);
  tool("acroread");
  EXPECT_EQ(FindPdfReaders(bin.path).Preferred, 2);
  tool("FoxitReader");
  const TPdfReaders both = FindPdfReaders(bin.path);
  EXPECT_EQ(both.Preferred, 1);
  EXPECT_TRUE(both.AcrobatExists);
  EXPECT_EQ(both.FoxitPath, bin.File("FoxitReader"));
}

}  // namespace
}  // namespace qw
