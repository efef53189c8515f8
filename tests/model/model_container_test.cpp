// The model container and the model description: the model text with its
// fixed sections, the main statements, files and history copies, element
// access across subsystems, names and name lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/input_options.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "model/model_core.h"
#include "model/contacts/contact.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "foundation/contours/continuum_list.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/time_function.h"
#include "model/variables.h"
#include "model/zsurface_file.h"
#include "modeltext/read_util.h"
#include "tests/common/failing_writes.h"
#include "tests/common/scoped_global.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"
#include "modeltext/services.h"

namespace qw {
namespace QW_UNIT {

namespace fs = std::filesystem;

// Base of the three groups of tests below. What the model reader reports goes to reported as
// "code:text" and what the program logs goes to logged, so a test can tell a refused statement
// from a mere warning.
class ModelText : public ::testing::Test {
 protected:
  // Runs once per test suite, and the two derived fixtures inherit it, so the message file and the
  // model core are ready before their first test too. The expected texts come from GetResText and
  // need that file.
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  // Both handlers capture this test object. They are installed anew for each test, since TearDown
  // removes them.
  void SetUp() override {
    reported.clear();
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
    foundation::Services().MessageLog = [this](const std::string& line) { logged.push_back(line); };
  }
  void TearDown() override {
    // the reporters refer to this test object, which is going
    foundation::ResetServices();
    // The model's own services are installed again after the reset, so that the next test does not
    // start from bare defaults. InputOptions is a global that the history test creates, and left
    // in place it would make later saves write history copies.
    modeltext::ResetServices();
    InstallModelServices();
    InputOptions.reset();
  }
  std::vector<std::string> reported, logged;
};

std::vector<std::string> Lines(TQWMBSObject& m) {
  std::vector<std::string> l;
  m.Save(l);
  return l;
}

// The saved lines joined with CRLF. This is also the form in which input.dat is expected on disk,
// so tests can compare files with it directly.
std::string Text(TQWMBSObject& m) { return JoinLinesCRLF(Lines(m)); }

// A subsystem element for these tests: it owns the model of the subsystem.
class TTestSubsystem : public TBasicDragElement {
 public:
  // The element and its model are two objects with separate types: a search for etSubsystem meets
  // the element, one for etMBSSubsystem the model. The model gets the same owner as the element
  // and points back to it through fOwnerSubsystem. Both carry the name, as full names such as
  // "S.C" are built from it.
  TTestSubsystem(TQWCustomObject* owner, const std::string& name, bool external = false)
      : TBasicDragElement(owner), fExternal(external) {
    BasicElementType = etSubsystem;
    fModel = std::make_unique<TQWMBSObject>(owner);
    fModel->BasicElementType = etMBSSubsystem;
    fModel->fOwnerSubsystem = this;
    SetName(name);
    fModel->fName = name;
  }
  // Hands out a plain pointer; the element keeps ownership, so the model lives as long as the
  // element stays in its list.
  TQWCustomObject* SubsystemModel() override { return fModel.get(); }
  bool IsExternalSubsystem() override { return fExternal; }
  TQWMBSObject& Model() { return *fModel; }

 private:
  std::unique_ptr<TQWMBSObject> fModel;
  bool fExternal;
};

// The pointer is taken before the move, after which the list owns the body. The cached lists over
// subsystems are not refreshed here, so callers that depend on them call OnBodyListChanged
// afterwards.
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
  // Pins the exact text of a model with no content, down to the blanks at line ends and the number
  // formats. No "language=" statement appears, which goes with the EquationLanguage of -1 checked
  // below.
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
  // The first round trip changes the model: the language goes from -1 to 0. For that reason the
  // stability check compares the second generation with the first one read, Text(r2) with Text(r),
  // and not with Text(m).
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
  // One statement and the check of what it leaves in a fresh model. The statement is wrapped in a
  // main block by the loop below.
  struct Case {
    const char* text;
    std::function<void(TQWMBSObject&)> check;
  };
  // The rules behind the cases: sizes, distances and thresholds lose their sign, a distance of 0
  // becomes 10, and a word that is not known leaves a default without an error. TRUE in capitals
  // does not count as true, so mousepick and symbolic are false afterwards.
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
         // Nine numbers fill the matrix; the indices 0, 4 and 8, those with i % 4 == 0, are its
         // diagonal.
         for (int i = 0; i < 9; ++i) EXPECT_EQ(m.DesktopOrientation.m[i], i % 4 == 0 ? 1.0 : 0.0);
       }},
      {"a=1 0 0;", [](TQWMBSObject& m) { EXPECT_NEAR(m.DesktopOrientation.m[0], std::sqrt(0.75), 1e-12); }},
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
         // Statement numbers start at 1 and the arrays at 0, so axis2 and angle2 land at index 1.
         // The sign of the axis is dropped.
         EXPECT_EQ(m.AxisIndicies[1], 3);
         EXPECT_DOUBLE_EQ(m.Angles[1], 45.0);
       }},
      {"sensitivity_threshold=-0.25;", [](TQWMBSObject& m) { EXPECT_DOUBLE_EQ(m.SensitivityThreshold, 0.25); }},
      {"nbodies=3; njoints=4; femformnorm=1;", [](TQWMBSObject&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TQWMBSObject m(nullptr);
    // Success is expected for the odd values too: a strange value is corrected silently, unlike an
    // unknown statement or a bad expression, which makes the reading partial.
    EXPECT_TRUE(m.ReadFromString(std::string("with main; ") + c.text + " with end;"));
    c.check(m);
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(ModelText, LanguageIsWrittenBackInItsNewName) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with main; type=railvehicle; language=visualc; with end;"));
  // Index 1 is the line with the type and the equation settings, right after "with main".
  const std::string line = Lines(m)[1];
  EXPECT_NE(line.find("  type=railvehicle; "), std::string::npos) << line;
  EXPECT_NE(line.find("language=cplusplus; "), std::string::npos) << line;
}

TEST_F(ModelText, VersionWarnings) {
  TQWMBSObject m(nullptr);
  // An unreadable version counts as the current 70 and gives no message. The same model then reads
  // two more texts: 72 is newer and logs one line that shows it as 7.2, that is 72 / 10, and 35
  // sets the flag for an old version.
  ASSERT_TRUE(m.ReadFromString("with main; version=abc; with end;"));
  EXPECT_EQ(ModelTextVersion, 70);
  EXPECT_TRUE(logged.empty());
  ASSERT_TRUE(m.ReadFromString("with main; version=72; with end;"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("7.2"), std::string::npos) << logged[0];
  ASSERT_TRUE(m.ReadFromString("with main; version=35; with end;"));
  EXPECT_TRUE(m.FromOldVersion);
}

// An identifier cannot begin with a digit, so the name "1abc" yields the default. A valid name
// serves as the identifier itself until the text gives one explicitly, which then takes precedence
// over the name.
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
  // Blocks follow each other without a closing statement, and a second "with main" goes on with
  // the main statements. The constants give a = 2 and b = a*3 = 6.
  ASSERT_TRUE(m.ReadFromString(
      "with main; size=2; with const; cnst=(a# 2); cnst=(b# a*3); with egravity; gravityx=b; gravityz=-9.81; "
      "with main; gridstep=0.25; with end;"));
  ASSERT_EQ(m.IdentifierList->Count(), 2);
  // The model stores gravity as expression texts. The component that the block does not mention is
  // empty here, not the default.
  EXPECT_EQ(m.Gravitation[0], "b");
  EXPECT_EQ(m.Gravitation[1], "");
  EXPECT_EQ(m.Gravitation[2], "-9.81");
  EXPECT_DOUBLE_EQ(m.FGridStep, 0.25);
  // The numbers are computed from the expressions on request. Before this call nGravity need not
  // reflect the text that was read; after it x is b = 6.
  m.RefreshNumeric();
  EXPECT_DOUBLE_EQ(m.nGravity.x, 6.0);
  EXPECT_DOUBLE_EQ(m.nGravity.z, -9.81);
  EXPECT_TRUE(reported.empty());
}

// a statement whose expression is refused makes the read partial, also when
// good statements follow it, and every refused statement is reported
TEST_F(ModelText, RefusedExpressionMakesTheReadPartial) {
  struct Case {
    const char* text;
    std::vector<std::string> named;
  };
  // The refused statement stands first, last, on both sides of a good one, and next to another
  // refused one. This catches a reader that keeps just the outcome of the last statement.
  const Case cases[] = {
      {"gravityx=sin(t); gravityz=-9.81;", {"gravityx=sin(t)"}},
      {"gravityz=-9.81; gravityx=sin(t);", {"gravityx=sin(t)"}},
      {"gravityx=sin(t); gravityy=1; gravityz=cos(t);", {"gravityx=sin(t)", "gravityz=cos(t)"}},
      {"gravityx=sin(t); gravityy=2*(; gravityz=-9.81;", {"gravityx=sin(t)", "gravityy=2*("}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The fixture collects reports over the whole test, so they are cleared for each text before
    // they are counted.
    reported.clear();
    TQWMBSObject m(nullptr);
    EXPECT_FALSE(m.ReadFromString(std::string("with main; size=2; with egravity; ") + c.text + " with end;"));
    // One report per refused statement, in the order of the text, with none left over for the good
    // ones.
    ASSERT_EQ(reported.size(), c.named.size());
    for (size_t i = 0; i < c.named.size(); ++i) EXPECT_NE(reported[i].find(c.named[i]), std::string::npos) << reported[i];
    // what was read stays
    EXPECT_DOUBLE_EQ(m.fObjectSize, 2.0);
  }
  // the same statements with good expressions read whole
  reported.clear();
  TQWMBSObject m(nullptr);
  EXPECT_TRUE(m.ReadFromString("with main; size=2; with egravity; gravityx=1; gravityy=2; gravityz=-9.81; with end;"));
  EXPECT_TRUE(reported.empty());
}

// "with localend" does not close the main block: axelengthx after it is still taken as a main
// statement. GetAxeLength counts axes from 1, so 1 is x.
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
    // The statement before the unknown block was applied. The size stays at the default 1 because
    // the second main block, which sets 3, is not reached.
    EXPECT_DOUBLE_EQ(m.FGridStep, 0.25);
    EXPECT_DOUBLE_EQ(m.fObjectSize, 1.0);
    EXPECT_FALSE(reported.empty());
  }
  reported.clear();
  {
    TQWMBSObject m(nullptr);
    // The other form of failure, a known block with an unknown statement. The report has to quote
    // the statement as it stands in the text.
    EXPECT_FALSE(m.ReadFromString("with main; size=3; colour=red; gridstep=0.25; with end;"));
    ASSERT_FALSE(reported.empty());
    EXPECT_NE(reported[0].find("colour=red"), std::string::npos) << reported[0];
  }
}

TEST_F(ModelText, ErrorsInsideElementsAreReportedWithTheStatement) {
  struct Case {
    const char* text;
    const char* statement;  // a piece of what is reported
    int32_t bodies;         // bodies read before the stop
  };
  // The texts fail in four ways: an unknown statement, a quote that is not closed, an unknown
  // block and an incomplete expression. In the first, body B counts though one of its statements
  // is refused, and body C is not reached, which gives 2.
  const Case cases[] = {
      {"with body1; name=\"A\"; with body2; name=\"B\"; shade=blue; with body3; name=\"C\"; with end;", "shade=blue", 2},
      {"with body1; name=\"A\"; cpoints={'1' '2' 'x; with body2; name=\"B\"; with end;", "cpoints", 2},
      {"with body1; name=\"A\"; with jello; with body2; name=\"B\"; with end;", "jello", 1},
      {"with body1; name=\"A\"; m=1; ixx=(; with end;", "ixx", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reported.clear();
    TQWMBSObject m(nullptr);
    EXPECT_FALSE(m.ReadFromString(c.text));
    ASSERT_FALSE(reported.empty());
    bool named = false;
    // The statement may be named in any one of the reports, as a single fault can produce more
    // than one line.
    for (const std::string& r : reported) named = named || r.find(c.statement) != std::string::npos;
    EXPECT_TRUE(named) << reported.front();
    EXPECT_EQ(m.BodyList.Count(), c.bodies);
  }
}

// A body's mass data and point lists are taken where they lie in the text
// when their names are written as the reader gives them, and copied first
// when written in capitals: both read alike, to the bit, and a refused
// value is reported with its statement either way.
TEST_F(ModelText, BodyStatementsReadAlikeWhateverTheCaseOfTheirNames) {
  // The constants are m0 = 2.5 and l0 = 0.75. The second body holds an open bracket, a division by
  // zero and an unfinished product, so that refusals are compared as well as values.
  const std::string head = "with main; version=70 ;\r\nwith const;\r\n  cnst=(m0# 2.5);\r\n  cnst=(l0# 0.75);\r\n";
  const std::string bodies =
      "with body1; name=\"Link1\"; \r\n  m=m0*3; ixx=0.1; ixy=; iyy=l0/3; rcx=l0/2; rcy=-0.25; rcz=l0*l0; \r\n"
      "    cpoints={\r\n      'l0*2' '0.1' '-0.2' 'P0' \r\n      'm0/l0' '1e-3' 'l0-m0' 'P1' \r\n    };\r\n"
      "    opoints={\r\n      '0' 'l0' '0' 'LSC'  '3' '30' '1' '0' '0' '0'\r\n    };\r\n"
      "    vectors={ '1' '0' '0' 'V' '0' '0' '1' };\r\n  points={'1' '2' 'm0'};\r\n"
      "with body2; name=\"Link2\"; m=(; rcx=l0/0; cpoints={'q*' '0' '0' 'Q'};\r\n";
  // The statement names that the loop turns into capitals; the names inside the expressions stay
  // as they are, as constants such as m0 must still be found.
  const char* const keys[] = {"m", "ixx", "ixy", "iyy", "rcx", "rcy", "rcz", "cpoints", "opoints", "vectors", "points"};
  std::string capitals = bodies;
  for (const char* key : keys) {
    const std::string k = key;
    // The blank in front and the "=" behind make sure that a whole statement name is matched, so
    // "m" does not hit the end of a longer one. The replacement has the same length, hence the
    // search can go on from at + 1.
    for (const std::string before : {" ", "; "})
      for (size_t at = capitals.find(before + k + "="); at != std::string::npos; at = capitals.find(before + k + "=", at + 1))
        capitals.replace(at + before.size(), k.size(), UpperCase(k));
  }
  // Guards the test itself: if nothing had been replaced, both readings would take the same path
  // and agree without proving anything.
  ASSERT_NE(capitals, bodies);
  struct TRead {
    bool ok = false;
    std::vector<std::string> reports;
    std::string saved;
    std::vector<double> values;
  };
  // Reads one text into a new model and collects whatever could differ: the result, the reports,
  // the saved text and the numbers. Reports are put in lower case because they quote the statement
  // names, which differ in case between the two texts.
  auto read = [&](const std::string& text) {
    reported.clear();
    TRead r;
    TQWMBSObject m(nullptr);
    r.ok = m.ReadFromString(head + text + "with end;\r\n");
    for (const std::string& t : reported) r.reports.push_back(LowerCase(t));
    r.saved = m.SaveAsString();
    // The order of the values matters for the index checks at the end: three centre coordinates of
    // a body, then its points, then its oriented points, before the next body follows.
    for (int32_t b = 0; b < m.BodyList.Count(); ++b) {
      TBody* body = m.BodyList[b];
      for (int32_t k = 1; k <= 3; ++k) r.values.push_back(body->BodyData->rCenter(k));
      for (TQW3DPoint* p : body->Points)
        for (int32_t k = 1; k <= 3; ++k) r.values.push_back(p->NumericValue(k));
      for (TQW3dOrientedPoint* p : body->OrientedPoints)
        for (int32_t k = 1; k <= 3; ++k) r.values.push_back(p->NumericValue(k));
    }
    return r;
  };
  const TRead inPlace = read(bodies), copied = read(capitals);
  EXPECT_FALSE(inPlace.ok);  // the second body's values are refused
  EXPECT_EQ(inPlace.ok, copied.ok);
  EXPECT_FALSE(inPlace.reports.empty());
  EXPECT_EQ(inPlace.reports, copied.reports);
  EXPECT_EQ(inPlace.saved, copied.saved);
  ASSERT_EQ(inPlace.values.size(), copied.values.size());
  // The bytes are compared, not the numbers: a NaN, which is unequal to itself, still matches its
  // copy, and a difference in the last bit or in the sign of zero is found.
  for (size_t i = 0; i < inPlace.values.size(); ++i)
    EXPECT_EQ(std::memcmp(&inPlace.values[i], &copied.values[i], sizeof(double)), 0) << i;
  // the values are those of the texts
  ASSERT_GE(inPlace.values.size(), 9u);
  // With l0 = 0.75 the centre has x = 0.375 and z = 0.5625, and the first point has x = 1.5. These
  // are exact in binary, so an exact comparison is right. Index 3 is the first point because the
  // centre takes 0 to 2.
  EXPECT_EQ(inPlace.values[0], 0.75 / 2);
  EXPECT_EQ(inPlace.values[2], 0.75 * 0.75);
  EXPECT_EQ(inPlace.values[3], 0.75 * 2);
}

// ---------------------------------------------------------------- files

class ModelFiles : public ModelText {
 protected:
  // The temporary folder belongs to the test object, so tests do not see each other's files.
  // Folder() just joins a path below it and creates nothing.
  test::TempDir dir{"qwmodel"};
  std::string Folder(const std::string& name) { return dir.path + "/" + name; }
};

TEST_F(ModelFiles, SaveWritesTheFolderAndDeletesTheTaskLibrary) {
  TQWMBSObject m(nullptr);
  m.SetName("Crane");
  // The path is the parent folder and the name is the folder below it: the model is written to
  // path/name/input.dat.
  m.SetPath(dir.path);
  fs::create_directories(Folder("Crane"));
  test::WriteFile(Folder("Crane") + "/QWTask.so", "library");
  // Marked as modified first, otherwise the check that a save clears the flag would prove nothing.
  m.SetModified(true);
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_FALSE(fs::exists(Folder("Crane") + "/QWTask.so"));
  EXPECT_FALSE(m.fModified);
  EXPECT_EQ(test::ReadFile(Folder("Crane") + "/input.dat"), Text(m));
  // the second save finds no library and is no error
  ASSERT_TRUE(m.SaveToFile(""));

  TQWMBSObject r(nullptr);
  // Reading from a folder splits its path again: the last part becomes the name, the rest the
  // path. ModelReading is a global flag and has to be down again afterwards.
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
  // The copy is made from the file that is about to be overwritten. The first save has no such
  // file, so not even the History folder appears.
  ASSERT_TRUE(m.SaveToFile(""));
  // no old file: no history yet
  EXPECT_FALSE(fs::exists(Folder("Crane") + "/History"));
  const std::string old = test::ReadFile(Folder("Crane") + "/input.dat");
  fs::create_directories(Folder("Crane") + "/History");
  // The next number is the highest one found plus one: with input1 and input7 it is 8, and the gap
  // at 2 is not filled. The file "inputx.dat" carries no number and is passed over.
  for (const char* n : {"input1.dat", "input7.dat", "inputx.dat"}) test::WriteFile(Folder("Crane") + "/History/" + n, "x");
  // The changed grid step makes the new text differ from the old, so the check of input8.dat
  // proves that the old content was copied.
  m.SetGridStep(0.125);
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(Folder("Crane") + "/History/input8.dat"), old);
  // Nothing was changed since the last save, yet another copy is made, now with number 9.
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
  // The reading stops being complete at "colour=red", but the model stays usable. A save from it
  // would lose what was not taken over, which is why the original goes to input.dat.bak before
  // input.dat is replaced.
  EXPECT_FALSE(m.ReadFromFile(Folder("Broken")));
  EXPECT_FALSE(reported.empty());
  EXPECT_FALSE(ModelReading);
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(Folder("Broken") + "/input.dat.bak"), text);
}

// a model file read on its own: whatever stopped the reading early makes
// it fail with a report, and the next save keeps a backup of the old file
TEST_F(ModelFiles, PartialReadOfAModelFileOfItsOwn) {
  struct Case {
    const char* text;
    const char* named;  // a piece of what is reported
  };
  // An unknown statement, an unknown block, and a text that breaks off inside its last statement
  // with neither a semicolon nor "with end". In the last case the unfinished statement is what
  // gets reported.
  const Case cases[] = {
      {"with main; size=4; colour=red;\r\nwith end;\r\n", "colour=red"},
      {"with main; size=4;\r\nwith fluid; density=1000;\r\nwith end;\r\n", "with fluid"},
      {"with main; size=4;\r\n  gridstep=0.25", "gridstep=0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reported.clear();
    const std::string old = "with main; size=2;\r\nwith end;\r\n";
    // The folder is rebuilt for each case. A backup from the case before would otherwise satisfy
    // the check even if this save made none.
    fs::remove_all(Folder("Own"));
    fs::create_directories(Folder("Own"));
    test::WriteFile(Folder("Own") + "/input.dat", old);
    test::WriteFile(Folder("own.qwm"), c.text);
    TQWMBSObject m(nullptr);
    // The file read lies outside the model's folder. Name and path are set beforehand, so the
    // later save goes to Own/input.dat and not back to own.qwm.
    m.SetName("Own");
    m.SetPath(dir.path);
    EXPECT_FALSE(m.ReadFromFile(Folder("own.qwm")));
    EXPECT_DOUBLE_EQ(m.fObjectSize, 4.0);  // what was read stays
    EXPECT_FALSE(ModelReading);
    bool named = false;
    for (const std::string& r : reported) named = named || r.find(c.named) != std::string::npos;
    EXPECT_TRUE(named) << (reported.empty() ? "nothing reported" : reported.front());
    ASSERT_TRUE(m.SaveToFile(""));
    // The backup holds the earlier content of the file being overwritten, not the text that was
    // just read.
    EXPECT_EQ(test::ReadFile(Folder("Own") + "/input.dat.bak"), old);
  }
  // a whole file reads as before
  reported.clear();
  test::WriteFile(Folder("own.qwm"), "with main; size=4;\r\nwith end;\r\n");
  TQWMBSObject m(nullptr);
  // The counterpart: a complete file leaves no report and does not set the partial flag, on which
  // the backup depends.
  EXPECT_TRUE(m.ReadFromFile(Folder("own.qwm")));
  EXPECT_TRUE(reported.empty());
  EXPECT_FALSE(m.ReadWasPartial);
}

TEST_F(ModelFiles, FailedBackupStopsTheSave) {
  fs::create_directories(Folder("Broken"));
  const std::string text = "with main; size=3; colour=red;\r\nwith egravity; gravityz=-9.81;\r\nwith end;\r\n";
  const std::string file = Folder("Broken") + "/input.dat";
  test::WriteFile(file, text);
  TQWMBSObject m(nullptr);
  EXPECT_FALSE(m.ReadFromFile(Folder("Broken")));
  // the backup cannot be written: a folder holds its name (chmod would not stop root)
  fs::create_directories(file + ".bak/keep");
  logged.clear();
  m.SetModified(true);
  // The order is backup first, then the model file. When the first step fails, the second is not
  // begun, so the only whole copy of the text survives.
  EXPECT_FALSE(m.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(file), text);
  // Both flags stay set after the refused save. The partial flag makes the next attempt try the
  // backup again, and the modified flag keeps the changes marked as unsaved.
  EXPECT_TRUE(m.ReadWasPartial);
  EXPECT_TRUE(m.fModified);
  ASSERT_EQ(logged.size(), 1u);
  // rfind with start 0 finds the text just at the very beginning, so this checks that the line
  // starts with the error mark.
  EXPECT_EQ(logged[0].rfind("[error] ", 0), 0u) << logged[0];
  EXPECT_NE(logged[0].find(file + ".bak"), std::string::npos) << logged[0];
  // once the backup can be made, the save goes on
  fs::remove_all(file + ".bak");
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(file + ".bak"), text);
  EXPECT_NE(test::ReadFile(file), text);
  // Cleared once a save has gone through, as the file now holds what the model holds.
  EXPECT_FALSE(m.ReadWasPartial);
}

// a backup that cannot be written whole (a full disk) leaves the earlier
// backup and the model file as they were, and stops the save
TEST_F(ModelFiles, BackupThatCannotBeWrittenLeavesTheEarlierOne) {
  fs::create_directories(Folder("Full"));
  const std::string text = "with main; size=3; colour=red;\r\nwith egravity; gravityz=-9.81;\r\nwith end;\r\n";
  const std::string file = Folder("Full") + "/input.dat";
  const std::string earlier = "with main; size=1;\r\nwith end;\r\n";
  test::WriteFile(file, text);
  // An older backup already exists here, so a writer that emptied the target before writing would
  // destroy it.
  test::WriteFile(file + ".bak", earlier);
  TQWMBSObject m(nullptr);
  EXPECT_FALSE(m.ReadFromFile(Folder("Full")));
  logged.clear();
  test::FailWrites = test::FailPositionedWrites = true;
  const bool saved = m.SaveToFile("");
  // The switches go back before the first check: they are global, and writes of later tests would
  // fail if they stayed on.
  test::FailWrites = test::FailPositionedWrites = false;
  EXPECT_FALSE(saved);
  EXPECT_EQ(test::ReadFile(file + ".bak"), earlier);
  EXPECT_EQ(test::ReadFile(file), text);
  EXPECT_TRUE(m.ReadWasPartial);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(file + ".bak"), std::string::npos) << logged[0];
  // no temporary is left beside them
  std::vector<std::string> names;
  // The names are sorted because a directory listing comes in no fixed order. Exactly the two
  // known files may be there, so a leftover temporary file fails the comparison.
  for (const auto& e : fs::directory_iterator(Folder("Full"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"input.dat", "input.dat.bak"}));
  // with room on the disk the backup is the file read
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_EQ(test::ReadFile(file + ".bak"), text);
}

// the messages of the reader's own refusals and of a failed backup take
// the one text they are given
TEST_F(ModelText, RefusalMessagesTakeTheirText) {
  // Two numbers come from reader codes through ReaderErrorMessageNumber, the third is used
  // directly. The first check in the loop makes sure that the codes have a message of their own
  // and do not share the one for code 0.
  const int32_t messages[] = {ReaderErrorMessageNumber(kReadCodeNestedTooDeep),
                              ReaderErrorMessageNumber(kReadCodeFileCycle), 307};
  for (int32_t number : messages) {
    SCOPED_TRACE(number);
    EXPECT_NE(number, ReaderErrorMessageNumber(0));
    const std::string text = GetResText(number);
    ASSERT_FALSE(text.empty());
    // If the first and the last "%s" are at the same place there is at most one. The next check,
    // that the argument shows up in the formatted text, then proves that there is one.
    EXPECT_EQ(text.find("%s"), text.rfind("%s"));
    EXPECT_NE(FormatOneArg(text, "<arg>").find("<arg>"), std::string::npos) << text;
  }
}

// a reporter that fails does not break the reading of a model text
TEST_F(ModelText, ThrowingReporterDoesNotBreakTheModelReading) {
  // Replaces the collecting handler of the fixture with one that throws. The three texts reach the
  // reporter in different ways: an unknown block, an unknown statement and a text that breaks off.
  modeltext::Services().ReadError = [](int32_t, const std::string&, int32_t) { throw std::runtime_error("box failed"); };
  for (const char* text : {"with main; size=3; with fluid; density=1000; with end;", "with main; size=3; colour=red;",
                           "with main; size=3; gridstep=0.25"}) {
    SCOPED_TRACE(text);
    TQWMBSObject m(nullptr);
    // Starts as true, so the check that follows passes just if the reading really returned false.
    bool ok = true;
    EXPECT_NO_THROW(ok = m.ReadFromString(text));
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(m.fObjectSize, 3.0);
  }
}

// Model folders kept as fixtures: each reads without a report and saves
// back byte for byte.
TEST_F(ModelFiles, FixtureModelsSaveBackUnchanged) {
  for (const char* name : {"Crane", "Bogie"}) {
    SCOPED_TRACE(name);
    // Works on a copy, since the save writes over input.dat.
    fs::copy(std::string(QW_TEST_FIXTURES) + "/" + name, Folder(name), fs::copy_options::recursive);
    const std::string original = test::ReadFile(Folder(name) + "/input.dat");
    TQWMBSObject m(nullptr);
    ASSERT_TRUE(m.ReadFromFile(Folder(name)));
    EXPECT_TRUE(reported.empty()) << reported.front();
    ASSERT_TRUE(m.SaveToFile(""));
    EXPECT_EQ(test::ReadFile(Folder(name) + "/input.dat"), original);
    // and once more through a fresh model
    TQWMBSObject again(nullptr);
    // The saved file is read by a second model, which shows that the output is itself valid input
    // and does not drift on the next round.
    ASSERT_TRUE(again.ReadFromFile(Folder(name)));
    EXPECT_EQ(again.SaveAsString(), original);
  }
}

// Each fixture written on one line (its comment lines left out, a formula of
// a point list split over two lines) reads as the fixture does: the reader
// hands out the commands of a long line as it does those of many lines.
TEST_F(ModelFiles, FixtureModelsReadTheSameFromOneLine) {
  for (const char* fixture : {"Crane", "Bogie"}) {
    SCOPED_TRACE(fixture);
    const std::string original = test::ReadFile(std::string(QW_TEST_FIXTURES) + "/" + fixture + "/input.dat");
    std::string line;
    for (const std::string& l : SplitTextLines(original)) {
      // Comment lines are left out because in one long line nothing would show where they end. The
      // saved text has them again, as the writer puts in the section headings itself, so it can
      // still equal the original.
      if (Trim(l).starts_with("$")) continue;
      line += l;
      // Takes the place of the line break, so that the last word of a line and the first of the
      // next do not run together.
      line += ' ';
    }
    TQWMBSObject m(nullptr);
    ASSERT_TRUE(m.ReadFromString(line));
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_EQ(m.SaveAsString(), original);
  }
  // a coordinate's formula over two lines is joined with a blank
  const std::string text = "with const;\r\n  cnst=(l0# 0.75);\r\nwith body1; name=\"B\";\r\n  cpoints={\r\n"
                           "    'l0*' '2' '0' 'P1'\r\n  };\r\nwith end;\r\n";
  std::string split = text;
  // The five characters 'l0*' with their quotes become a formula spread over three lines. The
  // break and the indentation after it count as one blank, which gives "l0 * 2", and with l0 =
  // 0.75 the value is 1.5.
  split.replace(split.find("'l0*'"), 5, "'l0\r\n*\r\n  2'");
  TQWMBSObject joined(nullptr);
  ASSERT_TRUE(joined.ReadFromString(split));
  ASSERT_EQ(joined.BodyList.Count(), 1);
  ASSERT_EQ(joined.BodyList[0]->Points.Count(), 1);
  const auto* p = dynamic_cast<const TQW3DPoint*>(joined.BodyList[0]->Points[0]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->fPoint[0], "l0 * 2");
  EXPECT_DOUBLE_EQ(p->NumericValue(1), 1.5);
}

// Each fixture with copies of its first body under new names added after its
// bodies: the text writes back byte for byte when the copies' blocks carry
// their places in the body list ("with bodyN;" is numbered on writing).
TEST_F(ModelFiles, FixtureWithCopiedBodiesSavesBackUnchanged) {
  for (const char* fixture : {"Crane", "Bogie"}) {
    SCOPED_TRACE(fixture);
    const std::string original = test::ReadFile(std::string(QW_TEST_FIXTURES) + "/" + fixture + "/input.dat");
    const std::string eol = original.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string joints = eol + eol + "$ ---------------- Joints";
    // the bodies' part ends with a blank line before the joints' heading
    const size_t end = original.find(joints) + eol.size();
    const size_t first = original.find("with body1;");
    // With a single body the search for "with body2;" finds nothing and returns a huge value, so
    // the end of the bodies' part is taken instead.
    const size_t second = std::min(original.find("with body2;"), end);
    ASSERT_LT(first, second);
    const std::string body = original.substr(first, second - first);
    // Six is the length of name=" with its quote, so nameAt is the first letter of the name.
    const size_t nameAt = body.find("name=\"") + 6;
    const std::string name = body.substr(nameAt, body.find('"', nameAt) - nameAt);
    // Ends as the first free body number. Crane has three bodies, so next becomes 4, the copies
    // are 4, 5 and 6, and the count expected below is next + 2 = 6.
    int next = 2;
    while (original.find("with body" + std::to_string(next) + ";") != std::string::npos) ++next;
    std::string text = original.substr(0, end);
    for (int k = next; k < next + 3; ++k) {
      std::string copy = body;
      // "with body1;" is 11 characters long. The block number must be the place in the list, as
      // the writer numbers the blocks by it, and the new name keeps the body names unique.
      copy.replace(0, 11, "with body" + std::to_string(k) + ";");
      copy.replace(copy.find("\"" + name + "\""), name.size() + 2, "\"" + name + "_" + std::to_string(k) + "\"");
      text += copy;
    }
    text += original.substr(end);
    TQWMBSObject m(nullptr);
    ASSERT_TRUE(m.ReadFromString(text));
    EXPECT_EQ(m.BodyList.Count(), next + 2);
    EXPECT_EQ(m.SaveAsString(), text);
  }
}

TEST_F(ModelFiles, CraneFixtureContents) {
  fs::copy(std::string(QW_TEST_FIXTURES) + "/Crane", Folder("Crane"), fs::copy_options::recursive);
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromFile(Folder("Crane")));
  EXPECT_EQ(m.EquationLanguage, 1);
  EXPECT_EQ(m.fEquationGenerationMethod, 1);
  EXPECT_DOUBLE_EQ(m.fObjectSize, 2.5);
  ASSERT_EQ(m.BodyList.Count(), 3);
  ASSERT_EQ(m.VarList.Count(), 2);
  EXPECT_TRUE(m.VarList[1]->Diff);
  EXPECT_EQ(m.IdentifierList->Count(), 3);
  ASSERT_EQ(m.Sensors.Count(), 1);
  ASSERT_EQ(m.LocalSC.Count(), 1);
  TBody* boom = m.BodyList[0];
  EXPECT_EQ(boom->Points.Count(), 1);
  EXPECT_EQ(boom->OrientedPoints.Count(), 2);
  EXPECT_EQ(boom->Vectors.Count(), 1);
  EXPECT_EQ(m.Sensors[0]->GetParent(), boom);
  EXPECT_EQ(m.LocalSC[0]->GetParent(), m.BodyList[1]);
  EXPECT_EQ(m.BodyList[1]->GetBodyType(), bdRWHyrostat);
  EXPECT_FALSE(m.BodyList[2]->BodyVisible);
  std::string full;
  // With false the name of the model itself is left out, and the lookup by the same text leads
  // back to the same point object.
  m.GetElementFullName(boom->Points[0], false, full);
  EXPECT_EQ(full, "Boom.Tip");
  EXPECT_EQ(m.GetElementByFullName(etPoint, "Boom.Tip", false), boom->Points[0]);
  // the two other bodies have their default frame "LSC"
  EXPECT_EQ(m.ElementCount(etPoint, false, false), 6);
  EXPECT_EQ(m.GetElementByFullName(etVariable, "speed", false), m.VarList[0]);
}

TEST_F(ModelFiles, SideFiles) {
  TQWMBSObject m(nullptr);
  m.SetName("Crane");
  m.SetPath(dir.path);
  ASSERT_TRUE(m.ReadFromString(
      "with body1; name=\"B1\"; with body2; name=\"B2\"; "
      "with joint1; name=\"Rod\"; type=rod; bd1=\"B1\"; bd2=\"B2\"; ro1x=0; ro1y=1; ro1z=0; ro2x=; ro2y=; ro2z=; "
      "with rod; functiontype=expression; function=1+0.1*t; with end;"))
      << (reported.empty() ? "" : reported.front());
  auto* rod = dynamic_cast<TRodJoint*>(dynamic_cast<TJoint*>(m.JointList[0])->JointData.get());
  ASSERT_TRUE(rod);
  // An expression needs no file, so the list is empty. After the switch to tfFile the name is
  // completed with the model's folder.
  EXPECT_TRUE(m.GetTFileList().empty());
  rod->TimeFunction->SetTimeFunctionType(tfFile);
  rod->TimeFunction->sFileName = "length.txt";
  EXPECT_EQ(m.GetTFileList(), (std::vector<std::string>{dir.path + "/Crane/length.txt"}));

  // a plain copy of the text into an existing folder only
  EXPECT_FALSE(m.SimpleSave(dir.path + "/Nowhere/input.dat"));
  fs::create_directories(Folder("Copy"));
  test::WriteFile(Folder("Copy") + "/QWTask.so", "lib");
  ASSERT_TRUE(m.SimpleSave(Folder("Copy") + "/input.dat"));
  EXPECT_EQ(test::ReadFile(Folder("Copy") + "/input.dat"), m.SaveAsString());
  EXPECT_FALSE(fs::exists(Folder("Copy") + "/QWTask.so"));

  // placements of the bodies; a body without image has no "goname"
  TBody* b2 = m.BodyList[1];
  b2->Position = {1.0, 2.5, -1.0 / 3.0};
  // A turn about axis 3 by 0.3 gives a matrix that differs from its transpose, so the check below
  // can tell rows from columns.
  Mat3AxisRotation(3, b2->Orientation, 0.3);
  // The placement file goes to the folder given by these two globals, not to the model's own
  // folder: the model is called Crane, the file appears in Copy. ScopedGlobal holds the values
  // just for this test.
  test::ScopedGlobal objects(ObjectsFolder, dir.path);
  test::ScopedGlobal name(CurrentObjectName, "Copy");
  ASSERT_TRUE(m.SaveGOandPositions());
  const std::vector<std::string> lines = SplitTextLines(test::ReadFile(Folder("Copy") + "/GoPosition.dat"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "with body; name=\"B1\";");
  EXPECT_EQ(lines[1].rfind("  position=", 0), 0u);
  EXPECT_EQ(lines[2], "  orientation=1,0,0,0,1,0,0,0,1;");
  for (const std::string& l : lines) EXPECT_EQ(l.find("goname"), std::string::npos);
  // the numbers read back as they were (the second body's block)
  auto numbers = [](const std::string& line) {
    std::vector<double> v;
    std::string t = line.substr(line.find('=') + 1);
    t.pop_back();  // ";"
    size_t start = 0;
    for (size_t comma; (comma = t.find(',', start)) != std::string::npos || start < t.size(); start = comma + 1) {
      if (comma == std::string::npos) comma = t.size();
      double x = 0;
      EXPECT_TRUE(TryStrToFloat(t.substr(start, comma - start), x)) << t;
      v.push_back(x);
    }
    return v;
  };
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[3], "with body; name=\"B2\";");
  const std::vector<double> p = numbers(lines[4]);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], 1.0);
  // A third has no finite decimal form, so exact equality shows that enough digits are written to
  // restore the double.
  EXPECT_EQ(p[2], -1.0 / 3.0);
  const std::vector<double> o = numbers(lines[5]);
  ASSERT_EQ(o.size(), 9u);
  // column by column
  EXPECT_EQ(o[1], b2->Orientation(2, 1));
  EXPECT_EQ(o[3], b2->Orientation(1, 2));
}

// an image used as a Z-surface, with a search tree of one leaf
class TZSurfaceGO : public TCustomGraphicObject {
 public:
  using TCustomGraphicObject::TCustomGraphicObject;
  // These overrides exist to make the class complete. The tests use just the tree functions below.
  void CalcInertia(double&, TVector3&, TMatrix3&) override {}
  void CalcGabarites(TVector3&, TVector3&) override {}
  TVector3 GetNearestPoint(const TVector3& p) override { return p; }
  int32_t ElementCount() const override { return 0; }
  void Draw() override {}
  void Refresh() override {}
  // Returns false for a stale tree without touching bytes, which tells the model that there is
  // nothing valid to store.
  bool SaveZSurfaceTree(std::string& bytes) override {
    if (Stale) return false;
    WriteZSurfaceCell(Tree, bytes);
    return true;
  }
  bool ReadZSurfaceTree(const std::string& bytes, size_t& pos) override {
    return ReadZSurfaceCell(bytes, pos, 0, 1, 0, 1, Tree);
  }
  TZSurfaceCell Tree;
  bool Stale = false;
};

// a contact of that kind whose surface is the graphic object at goIndex
void AddImageContact(TQWMBSObject& m, const std::string& name, int32_t kind, int32_t goIndex) {
  auto c = std::make_unique<TContFrc>(&m);
  c->SetName(name);
  c->SetElementType(kind);
  TZSurface* surface = nullptr;
  if (auto* p = dynamic_cast<TContZPoints*>(c->CFrcData.get())) surface = &p->Surface;
  if (auto* z = dynamic_cast<TZContact*>(c->CFrcData.get())) surface = &z->Surface;
  ASSERT_NE(surface, nullptr);
  surface->SetFunctionDescription(kZFunctionPolyGO);
  surface->SetPolyGOIndex(&m, goIndex);
  m.CFrcList.Add(std::move(c));
}

TEST_F(ModelFiles, ZSurfaceTreesSavedWithTheModel) {
  TQWMBSObject m(nullptr);
  m.SetName("Terrain");
  m.SetPath(dir.path);
  auto go = std::make_unique<TZSurfaceGO>(&m);
  go->Tree.Elements = {1, 2, 3};
  go->Tree.Faces = {4, 5, 6};
  m.GOList.Add(std::move(go));
  // no Z-surface in use: no file
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_FALSE(fs::exists(Folder("Terrain") + "/zsurface.dat"));
  // an expression surface is no image; an index beyond the list is none
  AddImageContact(m, "Expr", ckZSphere, 0);
  // Turns the contact just made into one with an expression surface. Its object index 0 would be
  // valid, so the test shows that the kind of the surface decides, not the index.
  dynamic_cast<TContZSphere*>(dynamic_cast<TContFrc*>(m.CFrcList[0])->CFrcData.get())->Surface.SetFunctionDescription(
      kZFunctionExpression);
  // The list holds one object, so index 7 points to none and the contact is skipped.
  AddImageContact(m, "Far", ckZCircle, 7);
  EXPECT_TRUE(m.ZSurfaceObjects().empty());
  // two contacts on the same object write its tree once
  AddImageContact(m, "Points", ckZPoints, 0);
  AddImageContact(m, "Sphere", ckZSphere, 0);
  EXPECT_EQ(m.ZSurfaceObjects(), (std::vector<int32_t>{0}));
  ASSERT_TRUE(m.SaveToFile(""));
  // The six 32-bit numbers of the tree take 24 bytes, which leaves 8 for the rest. Writing the
  // tree once for each of the two contacts would make the file larger.
  EXPECT_EQ(test::ReadFile(Folder("Terrain") + "/zsurface.dat").size(), 32u);
  auto* saved = static_cast<TZSurfaceGO*>(m.GOList.GetItem(0));
  // Emptied by hand, so that the numbers found afterwards can come from the file alone.
  saved->Tree.Elements.clear();
  saved->Tree.Faces.clear();
  m.ReadRegularZSurfaceFromFile();
  EXPECT_EQ(saved->Tree.Elements, (std::vector<int32_t>{1, 2, 3}));
  // a damaged or cut file is said and changes no tree
  for (const std::string& broken : {std::string("\x05\0\0\0", 4), test::ReadFile(Folder("Terrain") + "/zsurface.dat").substr(0, 20)}) {
    // Both damaged texts, a bare 4 bytes and the first 20 of the 32, were built before the loop
    // began, so overwriting the file here does not affect the second one.
    test::WriteFile(Folder("Terrain") + "/zsurface.dat", broken);
    logged.clear();
    m.ReadRegularZSurfaceFromFile();
    EXPECT_FALSE(logged.empty());
    // The earlier tree has to survive as a whole: a reader that filled it step by step would leave
    // it half changed when the data ends.
    EXPECT_EQ(saved->Tree.Elements, (std::vector<int32_t>{1, 2, 3}));
  }
  // a stale tree is not stored: the old file goes, so that no old tree is read for new geometry
  saved->Stale = true;
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_FALSE(fs::exists(Folder("Terrain") + "/zsurface.dat"));
}

TEST_F(ModelFiles, ReadingAModelFileDirectly) {
  const std::string file = dir.path + "/crane.qwm";
  test::WriteFile(file, "with main; size=4;\r\nwith end;\r\n");
  TQWMBSObject m(nullptr);
  // The argument may be a model file instead of a folder; it is then read as it is.
  EXPECT_TRUE(m.ReadFromFile(file));
  EXPECT_DOUBLE_EQ(m.fObjectSize, 4.0);
}

TEST_F(ModelFiles, MissingFolderFails) {
  TQWMBSObject m(nullptr);
  // A folder that does not exist gives false, and the global reading flag is still put back.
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
    // The add functions just append, so the body lists are refreshed by hand, the two subsystems
    // first and the top model last, as its lists take in the bodies below it.
    s->Model().OnBodyListChanged(false, false);
    x->Model().OnBodyListChanged(false, false);
    top.OnBodyListChanged(false, false);
  }
  TQWMBSObject top{nullptr};
  // Borrowed pointers: the lists of the models own the objects. After top.Clear() they must not be
  // used.
  TBody *a, *b, *c, *d, *e;
  TTestSubsystem *s, *x;
};

TEST_F(ModelAccess, BodiesAcrossSubsystems) {
  // The full list contains the external subsystem's body e, the included list leaves it out. Both
  // go through the model's own bodies first and then the subsystems in order.
  EXPECT_EQ(top.fFullBodyList, (std::vector<TBody*>{a, b, c, d, e}));
  EXPECT_EQ(top.fIncludedBodyList, (std::vector<TBody*>{a, b, c, d}));
  EXPECT_EQ(top.ElementCount(etBody, false, false), 2);
  // The last argument adds the bodies of the included subsystem, 2 + 2, and the first flag the
  // external one as well, which makes 5.
  EXPECT_EQ(top.ElementCount(etBody, false, true), 4);
  EXPECT_EQ(top.ElementCount(etBody, true, true), 5);
  EXPECT_EQ(top.GetElement(3, etBody, false), d);
  EXPECT_EQ(top.GetElement(4, etBody, false), nullptr);
  EXPECT_EQ(top.GetElement(4, etBody, true), e);
  // Index -1 stands for the base body, and anything below that is no element.
  EXPECT_EQ(top.GetElement(-1, etBody, false), BaseBody.get());
  EXPECT_EQ(top.GetElement(-2, etBody, false), nullptr);
  EXPECT_EQ(top.IndexOfElement(etBody, c, false), 2);
  EXPECT_EQ(top.GetElementLocalIndex(etBody, BaseBody.get()), 0);
  // Here the base body is 0 and the others start at 1, so c at list index 2 has the number 3. The
  // body of the external subsystem is not numbered and gives -1.
  EXPECT_EQ(top.GetElementLocalIndex(etBody, c), 3);
  EXPECT_EQ(top.GetElementLocalIndex(etBody, e), -1);
}

TEST_F(ModelAccess, BodyIndicesAndNames) {
  struct Case {
    TBody* body;
    int32_t index, global, local;
  };
  // The three numberings agree for included bodies. They part for e: GetBodyIndex gives 0, the
  // same as for the base body, so that result alone does not identify a body; the global index is
  // 5 and the local number -1.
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
  // A full name is relative to the model that is asked: the same body is "S.C" from the top and
  // "C" inside its subsystem.
  EXPECT_EQ(s->Model().GetBodyFullName(c), "C");
  EXPECT_EQ(top.GetBodyFullName(nullptr), GetResText(334));
  EXPECT_EQ(top.GetBodyNameByIndex(3), "S.C");
  EXPECT_EQ(top.GetBodyNameByIndex(5), "");
  // The name of a model ends with a dot, ready for an element name to follow. With true the top
  // model's own name comes first.
  EXPECT_EQ(top.GetObjectFullName(&s->Model(), false), "S.");
  EXPECT_EQ(top.GetObjectFullName(&s->Model(), true), "Top.S.");
  EXPECT_EQ(top.GetObjectFullName(nullptr, true), "");
}

TEST_F(ModelAccess, BodiesByName) {
  struct Case {
    const char* name;
    TBody* body;
  };
  // "0" is accepted for the base body as well as its name. "None" gives a null pointer, which
  // cannot be told from a name that was not found.
  const Case cases[] = {{"base0", BaseBody.get()}, {"BASE0", BaseBody.get()}, {"0", BaseBody.get()},
                        {"External", ExternalBody.get()}, {"None", nullptr}};
  // both names are compared in lower case
  EXPECT_EQ(top.GetBodyByName("s.c"), c);
  EXPECT_EQ(top.GetBodyByName("S.C"), c);
  EXPECT_EQ(top.GetBodyByName("x.e"), e);
  for (const Case& k : {cases[0], cases[1], cases[2], cases[3], cases[4]}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(top.GetBodyByName(k.name), k.body);
  }
  EXPECT_EQ(top.GetBodyIndexByName("s.d"), 4);
}

TEST_F(ModelAccess, FullNamesWithBlanks) {
  // Blanks around the parts of the name are ignored, but unlike GetBodyByName this search
  // distinguishes capitals, so "s.c" finds nothing. With true the text has to begin with the name
  // of the top model.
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
  // A GL handle packs two numbers: (type + 1) * 100000 + handle. For handle 42 this is (etBody +
  // 1) * 100000 + 42. From 100000 on the handle would run into the type part, so the check applies
  // just below that.
  if (c->fHandle < 100000) {
    EXPECT_EQ(top.GetElementByGLHandle((etBody + 1) * 100000 + c->fHandle), c);
  }
}

TEST_F(ModelAccess, SubsystemsByType) {
  // Kind 1 counts included subsystems and kind 2 external ones; the index of GetSubsystem counts
  // within its kind.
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
  // In a list of subsystems the entries are the subsystems themselves, so no "#" mark is used.
  for (const TNamedEntry& entry : *subs) EXPECT_EQ(entry.Text.find('#'), std::string::npos);

  // a subsystem model without elements still gives its branch
  auto sensors = top.GetElementNameList(etSensor, false, false);
  ASSERT_EQ(sensors->size(), 3u);
  EXPECT_TRUE((*sensors)[1].Children->empty());

  // For a type that has no list the result is a null pointer, not an empty list, so callers must
  // test it.
  EXPECT_EQ(top.GetElementNameList(etNoType, false, false), nullptr);

  const TNamedList simple = top.GetNameListSimple(etBody, false);
  // The simple list is flat and has full names: A, B, S.C and S.D, without the base body and
  // without the external one.
  ASSERT_EQ(simple.size(), 4u);
  EXPECT_EQ(simple[3].Text, "S.D");
}

TEST_F(ModelAccess, IdentifierNameLists) {
  ASSERT_TRUE(top.IdentifierList->ParseIden("(m# 2)"));
  ASSERT_TRUE(top.IdentifierList->ParseIden("(k# m*3)"));
  auto all = top.GetIdentNameList(false, false);
  // The numeric list leaves out k, which is an expression of m. That makes 4 entries, header, m
  // and two branches, against 5 in the full list.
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
  // The plain name is given while it is free. Afterwards "Body" is taken, and "body1" blocks
  // "Body1" because case is ignored, so the next free name is "Body2".
  top.GetStdName(etBody, "Body", name);
  EXPECT_EQ(name, "Body2");
  // This function adds a number even when the bare name is not in use: "f" becomes "f1".
  top.GetElementUniqueName(etBody, "f", name);
  EXPECT_EQ(name, "f1");
}

TEST_F(ModelAccess, SubsystemIdentifiersAreUnique) {
  TQWMBSObject owner(nullptr);
  std::vector<TTestSubsystem*> wheels;
  for (int i = 0; i < 3; ++i) {
    wheels.push_back(AddSubsystem(owner, "Wheel"));
    // An empty identifier is replaced by the subsystem's name. The comparison ignores case, so
    // WHEEL clashes with Wheel and becomes WHEEL1. The third starts from Wheel, finds both Wheel
    // and WHEEL1 taken and ends as Wheel2.
    wheels.back()->Model().SetObjectIdentifier(i == 1 ? "WHEEL" : "");
  }
  EXPECT_EQ(wheels[0]->Model().fObjectIdentifier, "Wheel");
  EXPECT_EQ(wheels[1]->Model().fObjectIdentifier, "WHEEL1");
  EXPECT_EQ(wheels[2]->Model().fObjectIdentifier, "Wheel2");
  // the top model keeps what it is given
  owner.SetObjectIdentifier("");
  EXPECT_EQ(owner.fObjectIdentifier, "");
}

TEST_F(ModelText, CopyThroughTheText) {
  TQWMBSObject src(nullptr);
  // Set so that the copy, which is made through the text, has the same language: a model with -1
  // would come back with 0 and save differently.
  src.EquationLanguage = 0;
  src.IdentifierList->ParseIden("(len# 2)");
  src.Gravitation[0] = "len";
  src.ssPosition[0][1] = "len/2";
  src.AxisIndicies[2] = 3;
  src.Angles[2] = 15;
  AddBody(src, "A");
  TBody* b = AddBody(src, "B");
  src.OnBodyListChanged(false, false);
  TQWMBSObject copy(nullptr);
  // With true the copies of the elements keep the handles of the originals though they are new
  // objects. With false, as in the last check, they get handles of their own.
  copy.ElAssign(&src, true);
  EXPECT_EQ(copy.SaveAsString(), src.SaveAsString());
  ASSERT_EQ(copy.BodyList.Count(), 2);
  EXPECT_EQ(copy.BodyList[1]->fHandle, b->fHandle);
  EXPECT_NE(copy.BodyList[1], b);
  EXPECT_EQ(copy.fFullBodyList.size(), 2u);
  EXPECT_EQ(copy.ssPosition[0][1], "len/2");
  EXPECT_EQ(copy.AxisIndicies[2], 3);
  EXPECT_FALSE(copy.fModified);
  TQWMBSObject fresh(nullptr);
  fresh.ElAssign(&src, false);
  EXPECT_NE(fresh.BodyList[1]->fHandle, b->fHandle);
}

TEST_F(ModelAccess, RenamingInGravityAndPlacement) {
  top.Gravitation = {"g*sin(al)", "", "-g"};
  top.ssPosition[1][2] = "g+1";
  // The result is the number of replacements: one in each of the two gravity texts and one in the
  // placement.
  EXPECT_EQ(top.ReplaceIdent("g", "grav"), 3);
  EXPECT_EQ(top.Gravitation[0], "grav*sin(al)");
  EXPECT_EQ(top.ssPosition[1][2], "grav+1");
}

TEST_F(ModelAccess, BodyStatementsOfATwoBodyElement) {
  // The name contains a quote, which would end the quoted value in the saved text, so it is
  // written as an apostrophe.
  c->SetName("C\"x");
  std::string text = "kept ";
  // Without a first body the statement is appended and "kept " stays. In the next two calls a
  // first body is given and the text starts anew. The middle call passes null as third argument
  // and gets no bd2.
  top.BodyNamesForSave(nullptr, c, c, text);
  EXPECT_EQ(text, "kept bd2=\"S.C'x\"; ");
  top.BodyNamesForSave(a, c, nullptr, text);
  EXPECT_EQ(text, "bd1=\"A\"; ");
  top.BodyNamesForSave(c, BaseBody.get(), BaseBody.get(), text);
  EXPECT_EQ(text, "bd1=\"S.C'x\"; bd2=\"Base0\"; ");
}

TEST_F(ModelAccess, SubsystemNameListAndHeaviestBody) {
  auto subs = top.GetSubsNameList(false);
  ASSERT_EQ(subs->size(), 4u);
  EXPECT_EQ((*subs)[0].Text, "Top");
  EXPECT_EQ((*subs)[1].Text, "Top#");
  EXPECT_EQ((*subs)[2].Text, "S#");
  a->BodyData->Inert.Set(0, "2");
  d->BodyData->Inert.Set(0, "7");
  // E is as heavy as D, yet D is expected, which comes earlier and lies in an included subsystem.
  e->BodyData->Inert.Set(0, "7");
  EXPECT_EQ(top.BodyWithGreatestMass(), d);
  std::vector<std::string> lines;
  top.AddElementNames(etBody, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"  A", "  B", "  S.C", "  S.D", "  X.E"}));
}

TEST_F(ModelAccess, ClearEmptiesEveryList) {
  top.IdentifierList->ParseIden("(len# 2)");
  // The model already has its bodies, so the sensor can name body A. After this the lists for
  // bodies, sensors, local frames, subsystems and identifiers are filled, and the checks after
  // Clear mean something.
  ASSERT_TRUE(top.ReadFromString("with sensor; name=\"s\"; body=\"A\"; with localsc; name=\"l\"; with end;"));
  ASSERT_EQ(top.Sensors.Count(), 1);
  top.Clear();
  EXPECT_EQ(top.BodyList.Count(), 0);
  EXPECT_EQ(top.Sensors.Count(), 0);
  EXPECT_EQ(top.LocalSC.Count(), 0);
  EXPECT_EQ(top.SubsList.Count(), 0);
  EXPECT_EQ(top.IdentifierList->Count(), 0);
  EXPECT_TRUE(top.fFullBodyList.empty());
  // Clear puts gravity back to its default, so the third component is "-1" and not empty.
  EXPECT_EQ(top.Gravitation[2], "-1");
}

TEST_F(ModelAccess, PathToName) {
  s->Model().fObjectIdentifier = "sid";
  // The path of a subsystem is built from its identifier, not from its name S.
  EXPECT_EQ(s->Model().GetPathToName(), ".sid");
  EXPECT_EQ(top.GetPathToName(), "");
}

TEST_F(ModelAccess, IdentifierValuesThroughTheTree) {
  for (TQWMBSObject* m : {&top, &s->Model(), &x->Model()}) ASSERT_TRUE(m->IdentifierList->ParseIden("(k# 1)"));
  ASSERT_TRUE(s->Model().IdentifierList->ParseIden("(q# k*2)"));
  // The second argument makes the change go down into the subsystems. Model S follows with 5, the
  // external X keeps 1.
  top.SetIdentValue("k", true, 5.0);
  double v = 0;
  ASSERT_TRUE(s->Model().GetNumericIdentValue("k", v));
  EXPECT_DOUBLE_EQ(v, 5.0);
  ASSERT_TRUE(x->Model().GetNumericIdentValue("k", v));
  EXPECT_DOUBLE_EQ(v, 1.0);  // external subsystems are not entered
  // SetSingleIdentValue also sets an identifier that holds an expression
  s->Model().SetSingleIdentValue("q", 7.0);
  // The value 7 replaces what the expression k*2 would give, which is 10 at this point.
  EXPECT_DOUBLE_EQ(s->Model().IdentifierList->FindByName("q")->StoredValue(), 7.0);
  std::vector<TSimilarIdentEntry> similar;
  top.GetSimilarIdents("k", true, similar);
  // The entries number three, one for each model in which k was defined. The text shows the
  // current value, so the change to 5 is visible in it.
  ASSERT_EQ(similar.size(), 3u);
  EXPECT_EQ(similar[0].Text, "k (5)");
  EXPECT_EQ(similar[1].Text, "Top.S.k (5)");
}

// ---------------------------------------------------------------- model check

TEST_F(ModelText, CheckOfAnEmptyModel) {
  TQWMBSObject m(nullptr);
  m.fName = "";
  TProblemList errors;
  TBasicDragElement ownerElement(nullptr);
  m.Verify(errors, "Top", &ownerElement);
  // An empty name and no content give two lines in a fixed order. The first is tied to the element
  // passed in, so a user can be led to it; the second belongs to the model as a whole and has no
  // element.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].Text, GetResText(272) + ": " + GetResText(1198));
  EXPECT_EQ(errors[0].Element, &ownerElement);
  EXPECT_EQ(errors[1].Text, GetResText(272) + ": " + GetResText(260) + " Top - " + GetResText(799));
  EXPECT_EQ(errors[1].Element, nullptr);
  EXPECT_FALSE(m.DataOK);
}

TEST_F(ModelText, CheckContextsAndWarnings) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString(
      "with var; name=\"a\"; expression=1; with var; name=\"b\"; expression=2; with var; name=\"v\"; "
      "expression=v+1; with body1; name=\"B\"; m=1; ixx=1; ixy=; ixz=; iyy=1; iyz=; izz=1; rcx=; rcy=; rcz=; "
      "with end;"));
  TProblemList errors;
  // The third variable refers to itself. The loop looks for the line tied to that element, as the
  // list can contain problems of other elements too.
  m.Verify(errors, m.GetName(), nullptr);
  // the variable naming itself is an error in its own context
  bool variableLine = false;
  for (const TProblemLine& l : errors)
    if (l.Element == m.VarList[2]) {
      variableLine = true;
      // The text counts from 1, so the variable at list index 2 is named as number 3.
      EXPECT_NE(l.Text.find(GetResText(131) + "3; " + GetResText(261) + "=v"), std::string::npos) << l.Text;
    }
  EXPECT_TRUE(variableLine);
  EXPECT_FALSE(m.DataOK);
  // a model whose only problems are warnings is fine; an old error line is not
  TQWMBSObject w(nullptr);
  ASSERT_TRUE(w.ReadFromString("with body1; name=\"B\"; m=; with end;"));
  TBasicElement treeJoint(nullptr);
  w.BodyList[0]->AdjustedJoint = &treeJoint;  // as the kinematic tree would leave it
  TProblemList warnings;
  w.Verify(warnings, w.GetName(), nullptr);
  // Error lines begin with resource text 272; a line without it is a warning. An empty mass gives
  // just warnings here, so DataOK is true.
  for (const TProblemLine& l : warnings) EXPECT_NE(l.Text.rfind(GetResText(272), 0), 0u) << l.Text;
  EXPECT_TRUE(w.DataOK);
  // The old line is put into the list by hand before the second check. DataOK is then false, so
  // the state depends on the whole list and not just on the lines added by this call.
  warnings.insert(warnings.begin(), {GetResText(272) + ": old", nullptr});
  w.Verify(warnings, w.GetName(), nullptr);
  EXPECT_FALSE(w.DataOK);
}

// ---------------------------------------------------------------- queries

TEST_F(ModelText, QueriesByCommentAttributeAndTotalList) {
  TQWMBSObject m(nullptr);
  for (const char* n : {"A", "B", "C", "D", "E"}) AddBody(m, n);
  m.OnBodyListChanged(false, false);
  // Blanks at the ends and capitals do not matter when attributes are compared: " cad " and "CAD"
  // both match "Cad".
  m.BodyList[1]->SetTAttribute(" cad ");
  m.BodyList[4]->SetTAttribute("CAD");
  m.BodyList[2]->SetComments("front wheel_tyre");
  EXPECT_EQ(m.CountByTextAttribute(etBody, "Cad", true), 2);
  // The index counts among the matching bodies, so number 1 is the second match, body E at list
  // index 4.
  EXPECT_EQ(m.ElementByTextAttribute(etBody, 1, true, "cad"), m.BodyList[4]);
  EXPECT_EQ(m.ElementByTextAttribute(etBody, 2, true, "cad"), nullptr);
  // With true the comment must match as a whole, with false a part of it is enough; case is
  // ignored in the first form.
  EXPECT_EQ(m.GetElementByComment(etBody, "FRONT WHEEL_TYRE", true), m.BodyList[2]);

  EXPECT_EQ(m.GetElementByComment(etBody, "front", false), m.BodyList[2]);
  EXPECT_EQ(m.TotalElementCount(), 5);
  TElementType kind = etNoType;
  int32_t local = -1;
  // The running index covers the element lists one after another. The element's type and its index
  // within its own list come back through the two references.
  EXPECT_EQ(m.ElementFromTotalList(3, kind, local), m.BodyList[3]);
  EXPECT_EQ(kind, etBody);
  EXPECT_EQ(local, 3);
  EXPECT_EQ(m.ElementFromTotalList(5, kind, local), nullptr);
  // Pointers are kept because the indices move when B and E are removed. The remaining three must
  // be the same objects in the same order.
  TBody* a = m.BodyList[0];
  TBody* c = m.BodyList[2];
  TBody* d = m.BodyList[3];
  m.ClearByAttribute("CAD");
  ASSERT_EQ(m.BodyList.Count(), 3);
  EXPECT_EQ(m.BodyList[0], a);
  EXPECT_EQ(m.BodyList[1], c);
  EXPECT_EQ(m.BodyList[2], d);
  EXPECT_EQ(m.fFullBodyList.size(), 3u);
  m.SetTotalAttribute("x");
  EXPECT_EQ(m.CountByTextAttribute(etBody, "X", true), 3);
}

TEST_F(ModelText, PointsByTagAndOrientedPoints) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\"; cpoints={'1' '0' '0' 'P'}; "
                               "opoints={'0' '0' '0' 'F1' '3' '30' '0' '0' '0' '0' '1' '0' '0' 'F2' '1' '90' '0' '0' '0' '0'}; "
                               "with end;"));
  TQW3DPoint* p = m.BodyList[0]->Points[0];
  p->QWTag = 12;
  // The text has to be a whole number equal to the tag, so "12a" is refused and not read as 12.
  EXPECT_EQ(m.FindPoint("12"), p);
  EXPECT_EQ(m.FindPoint("12a"), nullptr);
  EXPECT_EQ(m.OrientedPointCount(), 2);
  // Counted from 0 over the oriented points in the order of the text, with null past the end.
  EXPECT_EQ(m.GetOrientedPoint(1)->GetName(), "F2");
  EXPECT_EQ(m.GetOrientedPoint(2), nullptr);
  EXPECT_EQ(m.GetElementLocalIndexEx(m.BodyList[0]), 0);
  EXPECT_FALSE(m.AnyBodyHidden());
  m.BodyList[0]->BodyVisible = false;
  EXPECT_TRUE(m.AnyBodyHidden());
  m.AllBodyVisible();
  EXPECT_FALSE(m.AnyBodyHidden());
}

TEST_F(ModelText, CoordinatesOfTheJoints) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\"; with body2; name=\"B\"; "
                               "with joint1; name=\"J6\"; type=transl; bd1=\"Base0\"; bd2=\"A\"; "
                               "with joint2; name=\"R\"; type=rotat; bd1=\"A\"; bd2=\"B\"; with end;"))
      << (reported.empty() ? "" : reported.front());
  ASSERT_EQ(m.JointList.Count(), 2);
  // Each of the two joints has one coordinate. CoordComment counts from 1 and returns an empty
  // text for 0 and for numbers past the last.
  EXPECT_EQ(m.GetCoordNumber(true), 2);
  EXPECT_EQ(m.CoordComment(2), "R: 1");
  EXPECT_EQ(m.CoordComment(1), "J6: 1");
  EXPECT_EQ(m.CoordComment(3), "");
  EXPECT_EQ(m.CoordComment(0), "");
  // a joint sequence that names every joint reorders the coordinates
  m.JointSequence = {1, 0};
  EXPECT_EQ(m.CoordComment(1), "R: 1");
  EXPECT_EQ(m.CoordComment(2), "J6: 1");
}

TEST_F(ModelText, BodiesOutsideTheTreeInGroups) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\"; with body2; name=\"B\"; with body3; name=\"C\"; "
                               "with body4; name=\"D\"; "
                               "with joint1; name=\"AB\"; type=rotat; bd1=\"A\"; bd2=\"B\"; "
                               "with joint2; name=\"CD\"; type=rod; bd1=\"C\"; bd2=\"D\"; with end;"));
  // A body without an adjusted joint is outside the kinematic tree, and TreeLists() sorts just
  // those bodies into groups.
  for (int32_t i = 0; i < 4; ++i) m.BodyList[i]->AdjustedJoint = nullptr;
  const auto groups = m.TreeLists();
  // A and B are joined; the rod does not join C and D
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (std::vector<TBody*>{m.BodyList[0], m.BodyList[1]}));
  EXPECT_EQ(groups[1], (std::vector<TBody*>{m.BodyList[2]}));
  TBasicElement treeJoint(nullptr);
  for (int32_t i = 0; i < 4; ++i) m.BodyList[i]->AdjustedJoint = &treeJoint;
  EXPECT_TRUE(m.TreeLists().empty());
}

TEST_F(ModelText, GroupsCollectTheirBodiesLinkByLink) {
  TQWMBSObject m(nullptr);
  // A reaches D and B by its joints in their order, D then reaches C; E is
  // joined only to the base and to itself, F to nothing
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\"; with body2; name=\"B\"; with body3; name=\"C\"; "
                               "with body4; name=\"D\"; with body5; name=\"E\"; with body6; name=\"F\"; "
                               "with joint1; name=\"DC\"; type=rotat; bd1=\"D\"; bd2=\"C\"; "
                               "with joint2; name=\"AD\"; type=rotat; bd1=\"A\"; bd2=\"D\"; "
                               "with joint3; name=\"AB\"; type=rotat; bd1=\"A\"; bd2=\"B\"; "
                               "with joint4; name=\"BC\"; type=rotat; bd1=\"B\"; bd2=\"C\"; "
                               "with joint5; name=\"E0\"; type=rotat; bd1=\"E\"; bd2=\"Base0\"; "
                               "with joint6; name=\"EE\"; type=rotat; bd1=\"E\"; bd2=\"E\"; with end;"))
      << (reported.empty() ? "" : reported.front());
  ASSERT_EQ(m.BodyList.Count(), 6);
  for (int32_t i = 0; i < 6; ++i) m.BodyList[i]->AdjustedJoint = nullptr;
  const auto groups = m.TreeLists();
  std::vector<TBody*> b;
  for (int32_t i = 0; i < 6; ++i) b.push_back(m.BodyList[i]);
  ASSERT_EQ(groups.size(), 3u);
  // The collection goes by distance from A. Its joints AD and AB bring D and then B, and then the
  // joint DC brings C. The later joint BC finds C already in the group and adds nothing.
  EXPECT_EQ(groups[0], (std::vector<TBody*>{b[0], b[3], b[1], b[2]}));
  EXPECT_EQ(groups[1], (std::vector<TBody*>{b[4]}));
  EXPECT_EQ(groups[2], (std::vector<TBody*>{b[5]}));
  // a body in the tree is left out and breaks no link between the others
  TBasicElement treeJoint(nullptr);
  // With D in the tree, C is no longer reached through it but still through B, so the group
  // shrinks to A, B, C and does not fall apart.
  m.BodyList[3]->AdjustedJoint = &treeJoint;
  const auto without = m.TreeLists();
  ASSERT_EQ(without.size(), 3u);
  EXPECT_EQ(without[0], (std::vector<TBody*>{b[0], b[1], b[2]}));
}

TEST_F(ModelText, SpecialForcesAndContactsByTheirDataKind) {
  TQWMBSObject m(nullptr);
  // special forces of the kinds gear, spring, cam, cam and contacts point on plane, sphere on plane, point on plane
  std::string text = "with body1; name=\"A\"; with body2; name=\"B\"; ";
  int32_t n = 0;
  for (const char* kind : {"gear", "spring", "cam", "cam"}) {
    const std::string k = std::to_string(++n);
    text += "with sfrc" + k + "; name=\"S" + k + "\"; type=" + kind + "; bd1=\"A\"; bd2=\"B\"; ";
  }
  n = 0;
  for (const char* kind : {"plane_point", "plane_sphere", "plane_point"})
    text += "with cfrc; name=\"C" + std::to_string(++n) + "\"; type=" + std::string(kind) + "; bd1=\"A\"; bd2=\"B\"; ";
  ASSERT_TRUE(m.ReadFromString(text + "with end;"));
  ASSERT_EQ(m.SFrcList.Count(), 4);
  ASSERT_EQ(m.CFrcList.Count(), 3);
  // The queries return the data object inside a force or contact, not the element in the list.
  // This helper gets the same object for the comparison.
  auto dataOf = [](TBasicElement* e) -> TBasicElement* {
    if (auto* f = dynamic_cast<TSpecialFrc*>(e)) return f->SFrcData.get();
    if (auto* c = dynamic_cast<TContFrc*>(e)) return c->CFrcData.get();
    return nullptr;
  };
  EXPECT_EQ(m.SpecialElementCount(etCam, true), 2);
  // The cams are the third and fourth force, so cam 0 is at list index 2 and cam 1 at index 3; cam
  // 2 does not exist and gives null.
  EXPECT_EQ(m.GetSpecialElement(0, etCam, true), dataOf(m.SFrcList[2]));
  EXPECT_EQ(m.GetSpecialElement(1, etCam, true), dataOf(m.SFrcList[3]));
  EXPECT_EQ(m.GetSpecialElement(2, etCam, true), nullptr);
  EXPECT_EQ(m.GetSpecialElement(0, etGearing, true), dataOf(m.SFrcList[0]));
  EXPECT_EQ(m.GetSpecialElement(0, etSpring, true), dataOf(m.SFrcList[1]));
  EXPECT_EQ(m.GetSpecialElement(0, etBushing, true), nullptr);
  EXPECT_EQ(m.SpecialElementCount(etBody, true), 0);
  EXPECT_EQ(m.ContactElementCount(etPointsPlaneContact, true), 2);
  EXPECT_EQ(m.GetContactElement(0, etPointsPlaneContact, true), dataOf(m.CFrcList[0]));
  // The sphere contact between the two is passed over, so index 1 is the third contact.
  EXPECT_EQ(m.GetContactElement(1, etPointsPlaneContact, true), dataOf(m.CFrcList[2]));
  EXPECT_NE(dataOf(m.CFrcList[2]), nullptr);

  // a limited plane is found on any point-on-plane contact
  EXPECT_FALSE(m.HasLimitedPlaneContact());
  // Limits the plane of the last contact just to show that the search does not stop at the first
  // point-on-plane contact, whose plane is unlimited.
  dynamic_cast<TContPlanePoint*>(dataOf(m.CFrcList[2]))->SetUnlimitedPlane(false);
  EXPECT_TRUE(m.HasLimitedPlaneContact());
}

TEST_F(ModelText, CurveListLawOfAJointCoordinate) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with const; cnst=(speed# 2); with body1; name=\"A\"; "
                               "with joint1; name=\"R\"; type=rotat; bd1=\"Base0\"; bd2=\"A\"; with end;"));
  TIdentifier* found = nullptr;
  int32_t count = -1;
  // No joint force has a curve list yet, so the search must leave found at null.
  m.GetJFrcCurveListData(found, count);
  EXPECT_EQ(found, nullptr);
  auto* j = dynamic_cast<TJoint*>(m.JointList[0]);
  ASSERT_TRUE(j && j->GeneralData());
  TET* dof = nullptr;
  // Looks for the rotational transformation of the joint, because its variable carries the joint
  // force that is set up next.
  for (int32_t k = 0; k < j->GeneralData()->ETList.Count(); ++k)
    if (TET* et = j->GeneralData()->ETList.GetItem(k); et->GetETType() == etRV) dof = et;
  ASSERT_TRUE(dof && dof->Var() && dof->Var()->jointForce);
  // a force list whose first law is a curve list
  dof->Var()->jointForce->SetForceType(sftLineList);
  // Changing to a force list keeps the law set before as the first entry of the list, which the
  // assertion on its type below confirms. The order of the two calls is therefore needed.
  dof->Var()->jointForce->SetForceType(sftForceList);
  TScalarForce* first = dof->Var()->jointForce->ForceList()->DataList[0]->SingleForce.get();
  ASSERT_EQ(first->GetForceType(), sftLineList);
  auto* lines = dynamic_cast<TBFrcLineList*>(first->Force.get());
  // The query returns two things from this law: the identifier that the name "speed" leads to, and
  // the number of curves, here the two added below.
  lines->LineIdentifier = "speed";
  lines->LineList->AddNew();
  lines->LineList->AddNew();
  m.GetJFrcCurveListData(found, count);
  EXPECT_EQ(found, m.IdentifierList->FindByName("speed"));
  EXPECT_EQ(count, 2);
}

TEST_F(ModelText, RemovingABodyDetachesItsElements) {
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with body1; name=\"A\"; with body2; name=\"B\"; "
                               "with joint1; name=\"R\"; type=rotat; bd1=\"A\"; bd2=\"B\"; with end;"));
  auto* j = dynamic_cast<TBiLinkElement*>(m.JointList[0]);
  ASSERT_TRUE(j);
  m.RemoveElement(0, etBody);
  ASSERT_EQ(m.BodyList.Count(), 1);
  // The joint survives its body: it stays in the list with an empty first side, so code that walks
  // the joints has to allow for a null body.
  EXPECT_EQ(j->GetBody1(), nullptr);
  // The cached body list is refreshed by the removal itself, without a separate call.
  EXPECT_EQ(m.fFullBodyList.size(), 1u);
  m.RemoveElement(5, etBody);  // no such index: nothing happens
  EXPECT_EQ(m.BodyList.Count(), 1);
  m.RemoveElement(0, etJoint);
  EXPECT_EQ(m.JointList.Count(), 0);
}

// ---------------------------------------------------------------- dropping components

TEST_F(ModelText, GearComponentNamesAndScaledIdentifiers) {
  TQWMBSObject pair(nullptr);
  pair.ObjectDragType = odtGears2;
  pair.GearsCompCount = 2;
  for (const char* id : {"(gear1_r# 0.1)", "(gear2_z# 40)", "(other# 1)"}) ASSERT_TRUE(pair.IdentifierList->ParseIden(id));
  pair.Gravitation[0] = "gear1_r*2";
  // Two gears already exist, so the numbers go up by two: gear1_r becomes Gear3_r and gear2_z
  // becomes Gear4_z. The expression in gravity follows the new name, and identifiers without a
  // gear prefix are left alone.
  pair.CorrectIdentsBeforeDrop();
  EXPECT_TRUE(pair.IdentifierList->FindByName("Gear3_r"));
  EXPECT_TRUE(pair.IdentifierList->FindByName("Gear4_z"));
  EXPECT_TRUE(pair.IdentifierList->FindByName("other"));
  EXPECT_EQ(pair.Gravitation[0], "Gear3_r*2");
  EXPECT_EQ(pair.CurrentGearName(), "Gear3_4");

  TQWMBSObject single(nullptr);
  single.ObjectDragType = odtGearSingle;
  for (const char* id : {"(gear1_r# 0.1)", "(gear2_z# 40)"}) ASSERT_TRUE(single.IdentifierList->ParseIden(id));
  // For a single gear both prefixes lead to the same number, so gear1_r and gear2_z end up as data
  // of one gear, Gear1.
  single.CorrectIdentsBeforeDrop();
  EXPECT_TRUE(single.IdentifierList->FindByName("Gear1_r"));
  EXPECT_TRUE(single.IdentifierList->FindByName("Gear1_z"));
  EXPECT_EQ(single.CurrentGearName(), "Gear1");

  TQWMBSObject plain(nullptr);
  for (const char* id : {"(bfrc_spring_k# 3)", "(bfrc_spring_l0# 0.5)", "(hlfrcspring# k0*2)", "(k0# 1)"})
    ASSERT_TRUE(plain.IdentifierList->ParseIden(id));
  // With the factor 2 the stiffness grows by its third power, 3 * 8 = 24, and the length by its
  // first, 0.5 * 2 = 1. An identifier that holds an expression is not scaled itself.
  plain.IdentsFromDrop(2.0);
  double v = 0;
  ASSERT_TRUE(plain.GetNumericIdentValue("bfrc_spring_k", v));
  EXPECT_DOUBLE_EQ(v, 24.0);
  ASSERT_TRUE(plain.GetNumericIdentValue("bfrc_spring_l0", v));
  EXPECT_DOUBLE_EQ(v, 1.0);
  EXPECT_EQ(plain.IdentifierList->FindByName("hlfrcspring")->GetExpression(), "k0*2");
  EXPECT_EQ(plain.CurrentGearName(), GetResText(976));
}

TEST_F(ModelText, GearPickMustBeAnAxis) {
  TQWMBSObject pair(nullptr);
  pair.ObjectDragType = odtGears2;
  TQWMBSObject target(nullptr);
  TBody* b = AddBody(target, "B");
  TQW3DPoint plainPoint(&target);
  plainPoint.SetParent(b);
  logged.clear();
  // The results of DragEvent: 1 refuses the pick with a message and does not count it, 0 accepts
  // it and waits for another, 2 says that the drop is complete. A gear pair needs two axes, so the
  // second vector finishes it.
  EXPECT_EQ(pair.DragEvent({0, 0, 0}, {&plainPoint, nullptr}, "", 0), 1);
  EXPECT_EQ(pair.EventsCount, 0);
  EXPECT_FALSE(logged.empty());
  TQW3DVector axis(&target);
  axis.SetParent(b);
  EXPECT_EQ(pair.DragEvent({0, 0, 0}, {&axis, nullptr}, "", 0), 0);
  EXPECT_EQ(pair.DragEvent({0, 0, 0}, {&axis, nullptr}, "", 0), 2);
  EXPECT_EQ(pair.EventsCount, 2);
  std::vector<std::string> hints;
  pair.AddDragHints(hints);
  EXPECT_EQ(hints, (std::vector<std::string>{GetResText(1195), GetResText(1196)}));
}

TEST_F(ModelText, TheElementThatStandsForADraggedModel) {
  TQWMBSObject one(nullptr);
  TBody* b = AddBody(one, "B");
  auto drag = one.CreateDragElement();
  ASSERT_TRUE(drag);
  // A model with one body is represented by that body. With a second body added, the model itself
  // has to be dragged.
  EXPECT_EQ(drag->fElement, b);
  AddBody(one, "C");
  EXPECT_EQ(one.CreateDragElement()->fElement, &one);
  // a plain model of two bodies goes in with one drop, at the drop point
  EXPECT_EQ(one.DragEvent({1.0, 2.0, 3.0}, {}, "", 0), 2);
  EXPECT_EQ(one.GetElementPoint(), (TPoint3{1.0, 2.0, 3.0}));
  EXPECT_TRUE(one.CanDragElement(b));
  EXPECT_FALSE(one.CanDragElement(nullptr));
}

// ---------------------------------------------------------------- shared objects

TEST_F(ModelText, SharedObjects) {
  ASSERT_TRUE(BaseBody);
  EXPECT_EQ(BaseBody->GetName(), "Base0");
  EXPECT_EQ(ExternalBody->GetName(), "External");
  TQWMBSObject m1(nullptr), m2(nullptr);
  // stand-ins for the two windows: only their identity is used
  int window1 = 0, window2 = 0;
  // The pointers are compared but not followed, so the address of an int serves here.
  TMainForm* form1 = reinterpret_cast<TMainForm*>(&window1);
  TMainForm* form2 = reinterpret_cast<TMainForm*>(&window2);
  EXPECT_EQ(GetModelForm(&m1), nullptr);
  // The two lists run in parallel: a model's window is found at the model's index. If their
  // lengths differ the pairing is unsure and GetModelForm gives null even for the first model.
  OpenModelList = {&m1, &m2};
  OpenModelFormList = {form1, form2};
  EXPECT_EQ(GetModelForm(&m2), form2);
  OpenModelFormList.pop_back();
  EXPECT_EQ(GetModelForm(&m1), nullptr);  // the lists differ in length
  // Both lists are global and hold addresses of local objects, so they are emptied before this
  // test ends.
  OpenModelList.clear();
  OpenModelFormList.clear();
}

TEST_F(ModelText, PdfReadersOnTheSearchPath) {
  test::TempDir bin("qwpdf");
  // Creates an executable file of that name in the folder that is searched in place of the system
  // path.
  auto tool = [&](const std::string& n) {
    test::WriteFile(bin.File(n), "#!/bin/sh\n");
    fs::permissions(bin.File(n), fs::perms::owner_all);
  };
  // Preferred is 0 when no reader is found, 2 for Acrobat and 1 for Foxit. Foxit wins when both
  // are there, while the flag for Acrobat stays set.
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
