// The output variable descriptor: its text block written byte for byte and
// read back for every kind, the statements' rules and errors, copying and
// comparing, and its check against the model opened for simulation.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "modeltext/read_util.h"
#include "results/services.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace {

// reads a block given as lines; the reader and the keyword that ended it
struct ReadResult {
  // What Read returned: kwEnd for the closing line, another keyword if a different block follows,
  // 0 after an error. In that last case code tells the reason.
  int32_t keyword = 0;
  int32_t code = 0;
  std::string end;
};
// Skips the first line, so callers pass either the output of Save or a list with an empty first
// string. With iSubsystem 1 the subsystem numbers are read unchanged.
ReadResult ReadBlock(TVariableInfo& v, const std::vector<std::string>& lines, int32_t iSubsystem = 1) {
  std::string text;
  for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\r\n";  // the opener is the caller's
  // Save writes no closing line, so it is added here for Read to stop at.
  text += "with end;\r\n";
  TReadUtil reader = TReadUtil::CreateFromString(text);
  ReadResult r;
  r.keyword = v.Read(r.end, reader, iSubsystem);
  r.code = reader.Err_Code;
  return r;
}

std::vector<std::string> Saved(TVariableInfo& v) {
  std::vector<std::string> lines;
  v.Save(lines);
  return lines;
}

// Tests of the descriptor alone, with no model opened: text, copying and comparing must work
// without one.
class Descriptor : public SimTest {
 protected:
  void TearDown() override {
    results::ResetServices();
    SimTest::TearDown();
  }
};

// Pins the defaults: subsystem 1, element 1, kind and selector coor. The uneven indentation
// belongs to the expected text, which is compared byte by byte.
TEST_F(Descriptor, NewDescriptorSavesFiveLines) {
  TVariableInfo v;
  EXPECT_EQ(Saved(v), (std::vector<std::string>{"with grvar;", "  name=;", "  comment=\"\";", "  subs=1; ielem=1;",
                                                 "type=coor; loctype=coor; "}));
}

TEST_F(Descriptor, KindLinesAreWrittenAsTheyStand) {
  struct Case {
    const char* what;
    std::function<void(TVariableInfo&)> set;
    std::vector<std::string> tail;  // the lines after "subs=...; ielem=...;"
  };
  // Each row changes a new descriptor through its numeric fields and lists the words they become.
  // The same field has different words by kind: component 3 is "module" for a point, 5 is "dratio"
  // for a bipolar element. Spaces and line breaks differ between the kinds and are part of what is
  // checked.
  const std::vector<Case> cases = {
      {"joint reaction force in x on body 1", [](TVariableInfo& v) { v.v_type = 2; },
       {"  type=react; actson=1; loctype=0;bdref=0; subref=1; component=x; "}},
      {"point at (0, 2.5, 0)",
       [](TVariableInfo& v) {
         // A coordinate that is zero is not written, so this point yields a line with y alone.
         v.v_type = 11;
         v.v_ro = {0.0, 2.5, 0.0};
       },
       {" type=rellin;", "    loctype=r_r; loctypeadv=0 ; bd2=0; isubs2=1; bdref=0; subref=1; component=x; ",
        "y= 2.50000000000000E+0000; "}},
      {"point at the origin and a second point",
       [](TVariableInfo& v) {
         v.v_type = 11;
         v.v_loctype = 4;
         v.v_component = 3;
         // y2 is zero and left out, and the first point at the origin gets no line at all. The
         // large and small values show the exponent with four digits and the blank in place of a
         // plus sign.
         v.v_ro2 = {-0.00125, 0.0, 3e12};
       },
       {" type=rellin;", "    loctype=r_v12; loctypeadv=0 ; bd2=0; isubs2=1; bdref=0; subref=1; component=module; ",
        "x2=-1.25000000000000E-0003; z2= 3.00000000000000E+0012; "}},
      {"bipolar length", [](TVariableInfo& v) { v.v_type = 8; v.v_component = 5; v.v_ActsOnBody = 2; },
       {"  type=bfrc; actson=2; bdref=0; subref=1; component=dratio; "}},
      {"angular velocity", [](TVariableInfo& v) { v.v_type = 10; v.v_loctype = 1; v.v_body2 = 2; v.v_component = 2; },
       {"  type=relang;", "    loctype=r_om; loctypeadv=0 ;bd2=2; isubs2=1; bdref=0; subref=1; component=z; "}},
      {"sensor", [](TVariableInfo& v) { v.v_type = 26; v.v_loctype = 2; },
       {" type=sensor;", "    loctype=r_a; loctypeadv=0 ;component=x; "}},
      {"contact set", [](TVariableInfo& v) { v.v_type = 16; v.v_body2 = 3; },
       {"  type=cfrc;", "  cbody2=3; isubs2=1;", "  loctype=0; loctypeadv=0 ;actson=1; "}},
      {"single contact force", [](TVariableInfo& v) { v.v_type = 17; v.v_index = 2; v.v_loctype = 1; },
       {"  type=csinglefrc; index=2;", "  loctype=1; loctypeadv=0 ;actson=1; ",
        "bdref=0; subref=1; component=x; "}},
      {"body set",
       [](TVariableInfo& v) {
         // The numbers are written in the order given, 3 before 1, not sorted.
         v.v_type = 19;
         v.v_SetOfInicies = {3, 1};
         v.v_SetOfConditions = {1, 0, 1};
       },
       {"  type=bdvectors;", "    bdset=3 1;", "    conditions=1 0 1;"}},
      {"calculated", [](TVariableInfo& v) { v.v_type = 4; }, {"  type=calc;"}},
      {"identifier", [](TVariableInfo& v) { v.v_type = 14; }, {"  type=ident;"}},
      {"user vector", [](TVariableInfo& v) { v.v_type = 18; }, {" type=uservector; "}},
      {"bearing", [](TVariableInfo& v) { v.v_type = 27; v.v_index = 4; }, {" type=bearing; index=4;"}},
      {"external library output", [](TVariableInfo& v) { v.v_type = 28; v.v_loctype = 1; v.v_index = 3; },
       {"  type=extlibraries;", "loctype=output;   index=3;"}},
      {"solver", [](TVariableInfo& v) { v.v_type = 34; }, {" type=solver; "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVariableInfo v;
    c.set(v);
    std::vector<std::string> lines = Saved(v);
    // The opener, name, comment and the subs line come first for every kind. The guard keeps
    // begin() + 4 inside the vector.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), c.tail);
  }
}

// Saves a descriptor, reads the text into a new one and compares both ways. A field that is left
// out of the text because it has its default must come back with that default.
TEST_F(Descriptor, EveryKindReadsBackAsItWasSaved) {
  struct Case {
    const char* what;
    std::function<void(TVariableInfo&)> set;
  };
  const std::vector<Case> cases = {
      {"coordinate velocity", [](TVariableInfo& v) { v.v_loctype = 1; v.v_nr = 4; v.v_isubs = 2; }},
      // a selector without a word reads back as the number it was
      {"coordinate with selector 5", [](TVariableInfo& v) { v.v_loctype = 5; }},
      {"calculated", [](TVariableInfo& v) { v.v_type = 4; v.v_nr = 2001; }},
      {"identifier", [](TVariableInfo& v) { v.v_type = 14; v.v_nr = 3; }},
      {"joint reaction moment", [](TVariableInfo& v) { v.v_type = 2; v.v_loctype = 1; v.v_bdref = 2; v.v_component = 4; v.v_restype = 1; }},
      {"applied force", [](TVariableInfo& v) { v.v_type = 7; v.v_ActsOnBody = 2; v.v_component = 2; }},
      {"linear force", [](TVariableInfo& v) { v.v_type = 9; v.v_loctype = 3; v.v_component = 1; }},
      {"special force", [](TVariableInfo& v) { v.v_type = 15; v.v_component = 3; }},
      {"joint force", [](TVariableInfo& v) { v.v_type = 21; v.v_isubsref = 2; v.v_bdref = 1; }},
      {"bipolar rate", [](TVariableInfo& v) { v.v_type = 8; v.v_component = 6; }},
      {"scalar torque", [](TVariableInfo& v) { v.v_type = 32; v.v_component = 0; v.v_ActsOnBody = 2; }},
      {"rotation from zero", [](TVariableInfo& v) { v.v_type = 10; v.v_loctype_adv = 1; v.v_body2 = 2; v.v_isubs2 = 3; }},
      {"rotation, selector 3", [](TVariableInfo& v) { v.v_type = 10; v.v_loctype = 3; }},
      {"relative acceleration of points",
       [](TVariableInfo& v) {
         v.v_type = 11;
         v.v_loctype = 5;
         v.v_body2 = 1;
         v.v_ro = {0.125, -2.0, 1e-7};
         // x2 and z2 are zero and do not appear in the text; reading must leave them at zero.
         v.v_ro2 = {0.0, 0.3, 0.0};
       }},
      {"to the track", [](TVariableInfo& v) { v.v_type = 22; v.v_loctype = 3; v.v_ro = {1.0, 0.0, 0.0}; }},
      {"sensor", [](TVariableInfo& v) { v.v_type = 26; v.v_nr = 2; v.v_component = 1; }},
      {"contact set moment", [](TVariableInfo& v) { v.v_type = 16; v.v_loctype = 2; v.v_body2 = 0; v.v_ro = {0.0, 0.0, 0.5}; }},
      {"single contact", [](TVariableInfo& v) { v.v_type = 17; v.v_index = 3; v.v_loctype = 1; v.v_loctype_adv = 2; }},
      {"user vector", [](TVariableInfo& v) { v.v_type = 18; v.v_restype = 1; v.v_nr = 2; }},
      {"body set", [](TVariableInfo& v) { v.v_type = 19; v.v_SetOfInicies = {2, 5}; v.v_SetOfConditions = {1, 1, 0}; }},
      {"bearing", [](TVariableInfo& v) { v.v_type = 27; v.v_index = 7; }},
      {"external input", [](TVariableInfo& v) { v.v_type = 28; v.v_index = 2; }},
      {"external, selector 3", [](TVariableInfo& v) { v.v_type = 28; v.v_loctype = 3; v.v_index = 2; }},
      {"model variable", [](TVariableInfo& v) { v.v_type = 33; }},
      {"solver", [](TVariableInfo& v) { v.v_type = 34; v.v_nr = 11; }},
      {"names and a frame",
       [](TVariableInfo& v) {
         v.v_type = 11;
         v.v_ident = "r:x(B2)";
         // The semicolon inside the quotes must not end the statement.
         v.v_comment = "a point; of B2";
         v.ElementName = "B2";
         v.Body2Name = "B1";
         v.BodyRefName = "Sub.B3";
         TMatrix3 a{};
         // The elements run from -1/3 to 5/3 and none has a finite decimal form, so the text holds
         // rounded values. That is why they are compared below with a tolerance.
         for (int k = 0; k < 9; ++k) a.m[k] = k * 0.25 - 1.0 / 3.0;
         v.SetA01(a);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVariableInfo v;
    c.set(v);
    const std::vector<std::string> lines = Saved(v);
    TVariableInfo back;
    const ReadResult r = ReadBlock(back, lines);
    ASSERT_EQ(r.code, 0) << r.end;
    EXPECT_EQ(r.keyword, kwEnd);
    // Both comparisons are needed. EqualTo takes no account of v_index, so a lost bearing or
    // library index would show up in the text alone.
    EXPECT_EQ(Saved(back), lines);
    EXPECT_TRUE(back.EqualTo(v));
    if (v.fA01) {
      // The matrix is optional; the guard comes before the elements are reached through it.
      ASSERT_TRUE(back.fA01);
      for (int k = 0; k < 9; ++k) EXPECT_NEAR(back.fA01->m[k], v.fA01->m[k], 1e-14);
    }
  }
}

TEST_F(Descriptor, PointNotation) {
  EXPECT_EQ(FormatPointValue(1.5), " 1.50000000000000E+0000");
  EXPECT_EQ(FormatPointValue(-0.00125), "-1.25000000000000E-0003");
  EXPECT_EQ(FormatPointValue(6.02214076e23), " 6.02214076000000E+0023");
  // The width is fixed at 23: sign or blank, one digit, the point, 14 decimals, E, the exponent's
  // sign and four digits. Even 1e-300 fits without widening.
  for (double d : {1.5, -0.00125, 1e-300, 123456.789}) EXPECT_EQ(FormatPointValue(d).size(), 23u) << d;
}

TEST_F(Descriptor, StatementsAndTheirErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // after "with grvar;"
    // The reader's error code, 0 for none. The rows show 1 for a bad number, 3 for a missing
    // equals sign, 4 for an unknown word as a value and 7 for an unknown key.
    int32_t code;
    std::function<void(const TVariableInfo&)> check;
  };
  // Every list begins with an empty string, which ReadBlock skips as the opener. Two rows show
  // input that is passed over without an error: an unknown component leaves the earlier y
  // standing, and aref with eight values instead of nine sets no matrix.
  const std::vector<Case> cases = {
      {"upper-case CFRC, then cbody2", {"", "type=CFRC;", "cbody2=-3;"}, 0,
       [](const TVariableInfo& v) {
         EXPECT_EQ(v.v_type, 16);
         // The kind by itself puts kExternalBody2 here, as the next row shows. A cbody2 that
         // follows replaces it, taken by its absolute value.
         EXPECT_EQ(v.v_body2, 3);
       }},
      {"CFRC alone sets the external body", {"", "type=cfrc;"}, 0,
       [](const TVariableInfo& v) { EXPECT_EQ(v.v_body2, kExternalBody2); }},
      {"component fz", {"", "component=fz;"}, 0,
       [](const TVariableInfo& v) {
         // With the word fz the axis ends up in v_loctype, and v_component is 0, not the 2 that
         // stands for z elsewhere.
         EXPECT_EQ(v.v_loctype, 2);
         EXPECT_EQ(v.v_component, 0);
       }},
      {"component w is no error", {"", "component=y;", "component=w;"}, 0,
       [](const TVariableInfo& v) { EXPECT_EQ(v.v_component, 1); }},
      {"component vector", {"", "component=vector;"}, 0, [](const TVariableInfo& v) { EXPECT_EQ(v.v_restype, 1); }},
      {"name Path", {"", "name=PATH;"}, 0, [](const TVariableInfo& v) { EXPECT_EQ(v.v_ident, GetResText(1)); }},
      {"aref with eight values", {"", "aref=1,0,0,0,1,0,0,0;"}, 0,
       [](const TVariableInfo& v) { EXPECT_FALSE(v.fA01); }},
      {"negative numbers by their absolute value", {"", "ielem=-4;", "bdref=-2;"}, 0,
       [](const TVariableInfo& v) {
         EXPECT_EQ(v.v_nr, 4);
         EXPECT_EQ(v.v_bdref, 2);
       }},
      {"comment in quotes", {"", "comment=\"a, b\";"}, 0, [](const TVariableInfo& v) { EXPECT_EQ(v.v_comment, "a, b"); }},
      {"a key nobody knows", {"", "colour=red;"}, 7, nullptr},
      {"a kind nobody knows", {"", "type=fem;"}, 4, nullptr},
      {"a loctype word nobody knows", {"", "loctype=sideways;"}, 4, nullptr},
      {"an empty loctype", {"", "loctype=;"}, 4, nullptr},
      {"a statement without =", {"", "subs 3;"}, 3, nullptr},
      {"a bad lenient number", {"", "ielem=1x;"}, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVariableInfo v;
    const ReadResult r = ReadBlock(v, c.lines);
    EXPECT_EQ(r.code, c.code);
    // After an error Read gives 0 instead of a keyword, so a caller can tell it from the end of a
    // block.
    if (c.code) {
      EXPECT_EQ(r.keyword, 0);
    }
    if (c.check) c.check(v);
  }
  // the strict conversions raise
  TVariableInfo v;
  // A bad index throws, whereas a bad ielem above sets code 1 and returns. A caller of Read has to
  // be ready for both.
  EXPECT_THROW(ReadBlock(v, {"", "index=two;"}), std::exception);
  // subsystem offsets
  TVariableInfo s;
  // The numbers in a block count from the subsystem passed in: n becomes |n| + 3 - 1. So 2 gives
  // 4, 1 gives 3, and -1 is first taken as 1 and gives 3 too.
  ReadBlock(s, {"", "subs=2;", "isubs2=1;", "subref=-1;"}, 3);
  EXPECT_EQ(s.v_isubs, 4);
  EXPECT_EQ(s.v_isubs2, 3);
  EXPECT_EQ(s.v_isubsref, 3);
  // the block ends at the next "with" line, which comes back
  TVariableInfo e;
  std::string text = "name=a;\r\nwith page;\r\nname=b;\r\n";
  TReadUtil reader = TReadUtil::CreateFromString(text);
  std::string end;
  // The line that ended the block is handed back without its semicolon, so the caller can go on
  // with it. The name=b behind it belongs to the next block and must not reach this descriptor.
  EXPECT_EQ(e.Read(end, reader, 1), 27);
  EXPECT_EQ(end, "with page");
  EXPECT_EQ(e.v_ident, "a");
}

TEST_F(Descriptor, AssignEqualityAndProperties) {
  TVariableInfo src;
  src.v_type = 11;
  src.v_comment = "speed";
  src.v_Files = {"a.var", "b.var", "c.var"};
  src.v_AddNames = {"one", "two", "three"};
  src.ElementName = "B1";
  TVariableInfo d;
  // An index picks one file out of the list: 2 takes the third, c.var, and appends the third
  // additional name to the comment, "speed" becoming "speed three".
  d.Assign(&src, 2);
  EXPECT_EQ(d.v_FileName(), "c.var");
  EXPECT_EQ(d.v_Files.size(), 1u);
  EXPECT_EQ(d.v_comment, "speed three");
  // With -1 the whole file list is copied, but the additional names are not.
  d.Assign(&src, -1);
  EXPECT_EQ(d.v_Files, src.v_Files);
  EXPECT_TRUE(d.v_AddNames.empty());
  // A null source is allowed and leaves the descriptor as it was.
  d.Assign(nullptr, 0);
  EXPECT_EQ(d.v_type, 11);

  TVariableInfo a, b;
  a.ElementName = "Pin";
  // Element names are compared without regard to case or to blanks around them.
  b.ElementName = "  pIN ";
  EXPECT_TRUE(a.EqualTo(b));
  b.v_comment = "x";
  EXPECT_FALSE(a.EqualTo(b));
  b.v_comment.clear();
  b.v_index = 9;  // takes no part
  EXPECT_TRUE(a.EqualTo(b));

  TVariableInfo t;
  // Blanks around the abscissa name are ignored; a name that is neither time nor distance gives
  // -1.
  for (const auto& [name, type] : std::vector<std::pair<std::string, int>>{{" T ", 0}, {"Distance", 1}, {"s", -1}}) {
    t.v_AbscissaName = name;
    EXPECT_EQ(t.AbscissaType(), type) << name;
  }
  // drop targets and vector types by kind
  struct Drop {
    int type, component, loctype;
    TAvailDropTarget targets;
    TVectorType vector;
  };
  // Both sorts can go into an expression. Scalars also fit a graph and the variable list, vectors
  // the animation window.
  const TAvailDropTarget scalar = dtEXPRESSION_VAR | dtGRAPHIC_WINDOW | dtVARLIST_WINDOW,
                         vector = dtEXPRESSION_VAR | dtANIMATION_WINDOW;
  // For kind 11 component 4 makes a vector and component 0 a scalar, yet VectorType follows
  // loctype in both. Kind 16 is the other way about: with loctype 0 and component 0 it is a whole
  // set of vectors, and with component 1 a scalar.
  for (const Drop& c : std::vector<Drop>{{0, 0, 0, scalar, vtNoType},
                                         {11, 4, 1, vector, vtVelocity},
                                         {11, 0, 3, scalar, vtRadiusVector},
                                         {2, 4, 1, vector, vtMoment},
                                         {16, 0, 0, vector, vtVectorSet},
                                         {16, 1, 2, scalar, vtMoment},
                                         {19, 0, 0, vector, vtVectorSet},
                                         {22, 0, 0, dtEXPRESSION_VAR, vtNoType}}) {
    TVariableInfo v;
    v.v_type = c.type;
    v.v_component = c.component;
    v.v_loctype = c.loctype;
    EXPECT_EQ(v.AvailDropTargets(), c.targets) << c.type;
    EXPECT_EQ(v.VectorType(), c.vector) << c.type;
  }
}

class DescriptorInModel : public RunFixture {
 protected:
  void TearDown() override {
    // The hooks are shared by the whole program. A test here installs CorrectVariable, which would
    // otherwise still answer in the tests that follow.
    results::ResetServices();
    RunFixture::TearDown();
  }
};

TEST_F(DescriptorInModel, CheckRebindsByNameAndJudgesNumbers) {
  Open();
  // a stale number is rebound from the name
  TVariableInfo v;
  v.v_type = 11;
  v.v_nr = 1;
  // The name decides over the number, and its case does not matter: "b2" finds B2 and corrects
  // v_nr from 1 to 2.
  v.ElementName = "b2";
  EXPECT_EQ(v.CompatibleWithCurrentObject(false), TVarWhatDo::vwdNothing);
  EXPECT_EQ(v.v_nr, 2);
  // numbers only: names are filled from them
  TVariableInfo n;
  n.v_type = 10;
  n.v_nr = 2;
  n.v_body2 = 1;
  // Without names the numbers are taken as right and the names are filled in, so a later check can
  // find the elements again if their numbers change.
  EXPECT_EQ(n.CompatibleWithCurrentObject(false), TVarWhatDo::vwdNothing);
  EXPECT_EQ(n.ElementName, "B2");
  EXPECT_EQ(n.Body2Name, "B1");
  // no subsystem: nothing is checked
  TVariableInfo z;
  // Subsystem 0 switches the check off: even the number 99999 passes.
  z.v_isubs = 0;
  z.v_type = 4;
  z.v_nr = 99999;
  EXPECT_EQ(z.CompatibleWithCurrentObject(false), TVarWhatDo::vwdNothing);
  // calculated variables: 2001 fits, 2002 goes (asked, answered yes), or is ignored when asked to
  TVariableInfo c;
  c.v_type = 4;
  c.v_nr = 2001;
  EXPECT_EQ(c.CompatibleWithCurrentObject(false), TVarWhatDo::vwdNothing);
  c.v_nr = 2002;
  EXPECT_EQ(c.CompatibleWithCurrentObject(true), TVarWhatDo::vwdIgnore);
  // The call before this one did not mark the descriptor as ignored; otherwise this one would
  // return vwdNothing without judging the number.
  EXPECT_EQ(c.CompatibleWithCurrentObject(false), TVarWhatDo::vwdRemove);
  // a body number beyond the bodies
  TVariableInfo b;
  b.v_type = 11;
  // No name is given, so the number itself is judged, and the model has two bodies.
  b.v_nr = 3;
  EXPECT_EQ(b.CompatibleWithCurrentObject(true), TVarWhatDo::vwdIgnore);
}

TEST_F(DescriptorInModel, AnElementThatIsGoneGivesAMessageAndNoValue) {
  Open();
  TVariableInfo v;
  v.v_type = 11;
  v.v_ident = "r:x(Gone)";
  v.ElementName = "Gone";
  // With no correction hook installed the variable is ignored and the log gets one message naming
  // both the variable and the element.
  EXPECT_EQ(v.CompatibleWithCurrentObject(false), TVarWhatDo::vwdIgnore);
  EXPECT_TRUE(v.Ignored);
  EXPECT_EQ(Count("r:x(Gone) refers to Gone"), 1) << Log();
  // once ignored it is not checked again
  EXPECT_EQ(v.CompatibleWithCurrentObject(false), TVarWhatDo::vwdNothing);
  // asked to ignore: no message
  TVariableInfo q;
  q.v_type = 2;
  q.ElementName = "J9";
  EXPECT_EQ(q.CompatibleWithCurrentObject(true), TVarWhatDo::vwdIgnore);
  EXPECT_EQ(Count("J9"), 0);
  // the correction form picks another element
  results::Services().CorrectVariable = [](TElementType kind, const std::string&, std::string& picked) {
    EXPECT_EQ(kind, etJoint);
    picked = "J2";
    return TVarWhatDo::vwdNothing;
  };
  // Installing a hook does not bring back a variable that was ignored earlier.
  EXPECT_TRUE(q.Ignored);
  TVariableInfo p;
  p.v_type = 2;
  p.ElementName = "J9";
  EXPECT_EQ(p.CompatibleWithCurrentObject(false), TVarWhatDo::vwdNothing);
  EXPECT_EQ(p.ElementName, "J2");
  EXPECT_EQ(p.v_nr, 2);
  EXPECT_FALSE(p.Ignored);
  // or the user removes it
  results::Services().CorrectVariable = [](TElementType, const std::string&, std::string&) {
    return TVarWhatDo::vwdRemove;
  };
  TVariableInfo r;
  r.v_type = 8;
  r.ElementName = "S9";
  EXPECT_EQ(r.CompatibleWithCurrentObject(false), TVarWhatDo::vwdRemove);
}

TEST_F(DescriptorInModel, StandardNames) {
  Open();
  struct Case {
    const char* want;
    std::function<void(TVariableInfo&)> set;
  };
  // Names are put together from the fields and, for elements, from the names in the open model:
  // number 2 becomes B2. The second body appears in r12 but not in r, although v_body2 is set in
  // both rows. An advanced selector of 1 turns a into a_u.
  const std::vector<Case> cases = {
      {"V2.7", [](TVariableInfo& v) { v.v_loctype = 1; v.v_isubs = 2; v.v_nr = 7; }},
      {"contF_Set(Base0)", [](TVariableInfo& v) { v.v_type = 16; v.v_nr = 0; }},
      {"r12:x(B2/B1)", [](TVariableInfo& v) { v.v_type = 11; v.v_loctype = 3; v.v_nr = 2; v.v_body2 = 1; }},
      {"r:x(B2)", [](TVariableInfo& v) { v.v_type = 11; v.v_loctype = 0; v.v_nr = 2; v.v_body2 = 1; }},
      {"om:z(B2/B1)", [](TVariableInfo& v) { v.v_type = 10; v.v_loctype = 1; v.v_nr = 2; v.v_body2 = 1; v.v_component = 2; }},
      {"a_u:y(B1/track)", [](TVariableInfo& v) { v.v_type = 22; v.v_loctype = 2; v.v_loctype_adv = 1; v.v_component = 1; }},
      {"a:y(B1/track)", [](TVariableInfo& v) { v.v_type = 22; v.v_loctype = 2; v.v_component = 1; }},
      {"jRFm(J2)", [](TVariableInfo& v) { v.v_type = 2; v.v_nr = 2; v.v_component = 3; }},
      {"", [](TVariableInfo& v) { v.v_type = 34; v.v_nr = 12; }},
      {"TEq", [](TVariableInfo& v) { v.v_type = 34; v.v_nr = 7; }},
      {"Uvar12", [](TVariableInfo& v) { v.v_type = 4; v.v_nr = 12; }},
      {"Ni4", [](TVariableInfo& v) { v.v_type = 27; v.v_loctype = 1; v.v_index = 4; }},
  };
  for (const Case& c : cases) {
    TVariableInfo v;
    c.set(v);
    // Starts empty, so the row for solver number 12 holds whether the function clears the name or
    // leaves it untouched.
    std::string name;
    StandardVariableName(v.v_type, v, name);
    EXPECT_EQ(name, c.want);
  }
  TVariableInfo v;
  v.v_loctype = 1;
  v.v_nr = 2;
  std::string comment;
  StandardVariableComment(0, v, comment);
  EXPECT_EQ(comment, "Velocity of coordinate 2 of subsystem 1");
}

TEST_F(DescriptorInModel, StandardNamesOfForces) {
  // Has to be set before Open(), which builds the model; the tests below need the force element S.
  data.withSpring = true;
  Open();
  TVariableInfo v;
  v.v_type = 8;
  v.v_component = 6;
  std::string name;
  StandardVariableName(8, v, name);
  EXPECT_EQ(name, "S:VL");
  // vector variables of a picked point: position, velocity, acceleration of one point
  TBasicElement* b2 = model->GetElement(1, etBody, false);
  auto list = CreateElementVectorVariables(b2, {0.1, 0.0, 0.0}, 6, nullptr);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->v_ident, "r:v(B2)");
  EXPECT_EQ(list[1]->v_ident, "v:v(B2)");
  EXPECT_EQ(list[2]->v_ident, "a:v(B2)");
  EXPECT_EQ(list[1]->v_nr, 2);
  // The picked point is handed on to the new descriptors as their v_ro.
  EXPECT_EQ(list[1]->v_ro.x, 0.1);
  // body vectors of a body that is not in the model
  auto none = CreateElementVectorVariables(nullptr, {0, 0, 0}, 0, nullptr);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0]->v_SetOfInicies, std::vector<int32_t>{-1});
  auto set = CreateElementVectorVariables(b2, {0, 0, 0}, 0, nullptr);
  EXPECT_EQ(set[0]->v_SetOfInicies, std::vector<int32_t>{2});
  // the force of a picked bipolar element, on its second body
  auto f = CreateElementVectorVariables(b2, {0, 0, 0}, 100, model->GetElement(0, etBFrc, false));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]->v_type, 8);
  EXPECT_EQ(f[0]->v_ActsOnBody, 2);
  EXPECT_EQ(f[0]->v_nr, 1);
  EXPECT_EQ(CreateElementVectorVariables(b2, {0, 0, 0}, 100, nullptr).size(), 1u);
  // A selector that the function does not know gives an empty list rather than an error, whereas
  // the force selector without a force element, in the line before, still gives one variable.
  EXPECT_TRUE(CreateElementVectorVariables(b2, {0, 0, 0}, 42, nullptr).empty());
}

}  // namespace
}  // namespace qw::testing_sim
