// The CAD text writers: every block kind written by the writers and read
// back by the CAD text import to the same records, the unique part names,
// the mate and entity codes, and the progress window's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/services.h"
#include "modeltext/services.h"
#include "model/model_core.h"

namespace qw {
namespace QW_UNIT {

// Joins the written lines with CRLF, the last one included, so that the text import gets each
// output entry as a line of its own.
std::string Text(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

// The writers keep their output, the part names already used and the converter switch in globals
// that outlive a test. SetUp empties them first, otherwise a name written by one test would get a
// number in the next.
class CadWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CadOutput().clear();
    CadPartNameList.clear();
    CadPartComponentList.clear();
    CadConverterWriters = false;
    // The handler holds `this`, so TearDown must reset the services before the fixture and its
    // reports are gone.
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reports.push_back(std::to_string(code) + " " + text);
    };
  }
  void TearDown() override {
    modeltext::ResetServices();
    InstallModelServices();
    cad::ResetServices();
    // SetUp does not touch the step count, so the value left by the progress test is put back
    // here.
    CadStepCount = 0;
  }
  std::vector<std::string> reports;
};

// Fills the matrix storage in list order, row by row. The index is not checked, so a list may hold
// at most nine numbers.
TMatrix3 Rows(std::initializer_list<double> v) {
  TMatrix3 m;
  int i = 0;
  for (double x : v) m.m[i++] = x;
  return m;
}

TEST_F(CadWritersTest, EveryBlockReadsBackToTheSameRecords) {
  // a turned part with mass data, fixed; a part without mass data; a
  // sub-assembly; a mate of every type
  TCadMassRecord mass{};
  // Entries 0 to 2 are the centre of mass, 5 the mass, 6 to 8 Ix, Iy and Iz, 9 to 11 the products
  // of inertia and 12 the fixed flag, where 255 counts as set. The two 9s at 3 and 4 are markers:
  // they must not turn up in the inertia line.
  const double m0[13] = {0.1, -0.2, 0.3, 9, 9, 2.5, 0.01, 0.02, 0.03, -0.001, 0.002, -0.003, 255};
  for (int i = 0; i < 13; ++i) mass[static_cast<size_t>(i)] = m0[i];
  const TMatrix3 turn = Rows({0, -1, 0, 1, 0, 0, 0, 0, 1});
  // These four lines are put in by hand, which is why the first part block starts at out[4] below.
  CadOutput() = {"$ Quillwave CAD format file", "with main;", "  scinertia=global;", "  documenttype=assembly;"};
  WriteCadPart("Base", "", &mass, nullptr, turn, {1, 2, 3});
  // Written straight after the part Base and before the assembly opens, so the image belongs to
  // Base. The single face 1,2,3 uses all three vertices, counted from one.
  WriteCadText("material=13421772,0,0,0,128,1;\n  Vertices = {\n  0,0,0;\n  1,0,0;\n  0,1,0;\n  };\n  Faces = {\n"
               "  1,2,3;\n  };\n\n");
  WriteCadAssembly("Sub-1");
  WriteCadPart("Sub-1.Arm", "arm.sldprt", nullptr, nullptr, Rows({1, 0, 0, 0, 1, 0, 0, 0, 1}), {0, 0, 0});
  WriteCadAssemblyEnd("Sub-1");
  struct MateCase {
    int Type;
    const char* Text;
    int Align;
    double Value;
    int Kind1, Kind2;
  };
  // Types 7 and 11 both give "unknown", and the kind 7 in the last row lies beyond the known
  // entity kinds, so it must come back as 0.
  const MateCase mates[] = {
      {0, "coincident", 1, 0, 3, 3},   {1, "concentric", 2, 0, 4, 4}, {2, "perpendicular", 0, 0, 2, 3},
      {3, "parallel", 0, 0, 3, 3},     {4, "tangent", 0, 0, 3, 6},    {5, "distance", 2, -0.25, 3, 3},
      {6, "angle", 0, 0.5, 3, 3},      {7, "unknown", 0, 0, 1, 1},    {8, "symmetric", 0, 0, 3, 3},
      {9, "camfollower", 0, 0, 4, 3},  {10, "flush", 0, 0, 3, 3},     {11, "unknown", 0, 0, 5, 7},
  };
  int k = 0;
  for (const MateCase& c : mates) {
    TCadMateRecord r{};
    // Record layout: 0 is the type, 1 the alignment, 3 the value, 4 and 13 the kinds of the two
    // entities, with the eight numbers of each entity following its kind.
    r[0] = c.Type, r[1] = c.Align, r[3] = c.Value, r[4] = c.Kind1, r[13] = c.Kind2;
    // Adding k makes the first entity differ from mate to mate, so mixed-up records would show:
    // mate 3 gets 3.1 to 3.8. The second entity has -0.1 to -0.8 in every mate.
    for (int i = 0; i < 8; ++i) r[static_cast<size_t>(5 + i)] = 0.1 * (i + 1) + k, r[static_cast<size_t>(14 + i)] = -0.1 * (i + 1);
    WriteCadMate("Mate" + std::to_string(k++), "Base", "Sub-1.Arm", r);
  }
  CadOutput().push_back("with end;");
  const std::vector<std::string>& out = *CadOutputLines;
  // the part block line by line
  EXPECT_EQ(out[4], "with part;");
  EXPECT_EQ(out[5], "  name=\"Base\";");
  // The origin comes first, then the matrix column by column: the rows 0,-1,0 and 1,0,0 and 0,0,1
  // go out as 0,1,0 then -1,0,0 then 0,0,1.
  EXPECT_EQ(out[6], "  position=1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1; ");
  EXPECT_EQ(out[7], "  inertia=  0.1, -0.2, 0.3, 2.5, 0.01, 0.02, 0.03, -0.001, 0.002, -0.003;");
  EXPECT_EQ(out[8], "  filename=\"\";");
  EXPECT_EQ(out[9], "  fixed=true;");

  TQWCADObject model(nullptr);
  // With true as the last argument the text is only read, so the records can be compared before
  // any bodies are built from them.
  ASSERT_TRUE(model.ReadQWCadFile(Text(out), true, true));
  EXPECT_TRUE(reports.empty()) << reports.front();
  ASSERT_EQ(model.PartList.Count(), 2);
  TPart* base = model.PartList[0];
  EXPECT_EQ(base->GetName(), "Base");
  EXPECT_TRUE(base->Fixed);
  EXPECT_DOUBLE_EQ(base->r1l.x, 1);
  EXPECT_DOUBLE_EQ(base->r1l.z, 3);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(base->A1l.m[i], turn.m[i]) << i;
  EXPECT_DOUBLE_EQ(base->mass, 2.5);
  EXPECT_DOUBLE_EQ(base->CenterOFMass.y, -0.2);
  EXPECT_DOUBLE_EQ(base->Ix, 0.01);
  EXPECT_DOUBLE_EQ(base->Iz, 0.03);
  EXPECT_DOUBLE_EQ(base->Ixy, -0.001);
  EXPECT_DOUBLE_EQ(base->Iyz, -0.003);
  TPart* arm = model.PartList[1];
  EXPECT_EQ(arm->GetName(), "Sub-1.Arm");
  EXPECT_EQ(arm->FileName, "arm.sldprt");
  EXPECT_FALSE(arm->Fixed);
  EXPECT_DOUBLE_EQ(arm->mass, 0);
  ASSERT_EQ(model.Assembly->SubAssemblyList.Count(), 1);
  EXPECT_EQ(model.Assembly->SubAssemblyList[0]->Name, "Sub-1");
  ASSERT_EQ(model.MateList.Count(), 12);
  for (int i = 0; i < 12; ++i) {
    const MateCase& c = mates[i];
    TMate* m = model.MateList[i];
    EXPECT_EQ(m->Name, "Mate" + std::to_string(i));
    EXPECT_EQ(m->MateEntity[0].Name, "Base");
    EXPECT_EQ(m->MateEntity[1].Name, "Sub-1.Arm");
    EXPECT_EQ(TMate::TypeName(m->MateType), c.Text) << i;
    EXPECT_EQ(m->Align, c.Align) << i;
    EXPECT_DOUBLE_EQ(m->Value, c.Value) << i;
    EXPECT_EQ(m->MateEntity[0].EntityType, c.Kind1 > 6 ? 0 : c.Kind1) << i;
    EXPECT_EQ(m->MateEntity[1].EntityType, c.Kind2 > 6 ? 0 : c.Kind2) << i;
    // The eight numbers of an entity are read as point, vector and two radii, so Vector.z is the
    // sixth (0.6) and radius2 the eighth (0.8).
    EXPECT_DOUBLE_EQ(m->MateEntity[0].Point.x, 0.1 + i);
    EXPECT_DOUBLE_EQ(m->MateEntity[0].Vector.z, 0.6 + i);
    EXPECT_DOUBLE_EQ(m->MateEntity[0].radius1, 0.7 + i);
    EXPECT_DOUBLE_EQ(m->MateEntity[0].radius2, 0.8 + i);
    EXPECT_DOUBLE_EQ(m->MateEntity[1].Point.y, -0.2);
    EXPECT_DOUBLE_EQ(m->MateEntity[1].radius2, -0.8);
  }
  // the mate lines: no distance for 0, a negative one written, always 16 numbers
  std::vector<std::string> entityLines;
  int distances = 0;
  for (const std::string& l : out) {
    if (l.starts_with("  entitydata=")) entityLines.push_back(l);
    if (l.starts_with("  distance=")) ++distances;
  }
  // The two are mate 5 with -0.25 and mate 6 with 0.5: an angle goes out under the distance key
  // too.
  EXPECT_EQ(distances, 2);
  EXPECT_NE(std::find(out.begin(), out.end(), "  distance=-0.25;"), out.end());
  for (const std::string& l : entityLines) {
    // Two entities of eight numbers, with a comma after every number and so also before the
    // semicolon.
    EXPECT_EQ(std::count(l.begin(), l.end(), ','), 16) << l;
    EXPECT_TRUE(l.ends_with(",;")) << l;
  }
  EXPECT_NE(std::find(out.begin(), out.end(), "  entitytype2=unsupported;"), out.end());

  // the text block became the part's image: three vertices, one triangle
  TQWCADObject built(nullptr);
  // False as the last argument has the model built as well, giving one body per part even though
  // the arm has neither mass nor image.
  ASSERT_TRUE(built.ReadQWCadFile(Text(out), true, false));
  EXPECT_EQ(built.BodyList.Count(), 2);
  EXPECT_GE(built.GOList.Count(), 1);
}

TEST_F(CadWritersTest, PartNamesAreMadeUniqueAndSafe) {
  const TMatrix3 id = Rows({1, 0, 0, 0, 1, 0, 0, 0, 1});
  // The order matters, as each name is checked against those written before it. Case is ignored in
  // that check: "bracket" finds the plain name and the numbers 1 and 2 taken and becomes
  // "bracket3", keeping its own spelling.
  const std::pair<const char*, const char*> cases[] = {
      {"Bracket", "Bracket"}, {"Bracket", "Bracket1"}, {"Bracket", "Bracket2"},
      {"a;b,c", "a:b.c"},     {"bracket", "bracket3"}, {"say \"hi\"", "say  hi "},
  };
  for (const auto& [name, written] : cases) {
    // Only the output is emptied. The list of used names has to survive the loop, or the second
    // "Bracket" would get no number.
    CadOutput().clear();
    WriteCadPart(name, "", nullptr, nullptr, id, {0, 0, 0});
    ASSERT_GE(CadOutputLines->size(), 2u);
    EXPECT_EQ((*CadOutputLines)[1], std::string("  name=\"") + written + "\";") << name;
    // no mass data: no inertia and no fixed line, still the file name
    EXPECT_EQ(CadOutputLines->size(), 4u);
    EXPECT_EQ(CadOutputLines->back(), "  filename=\"\";");
  }
  EXPECT_EQ(CadPartNameList.size(), 6u);
  // a line break in a mate's name cannot end its statement
  CadOutput().clear();
  WriteCadMate("M\r\nwith part; name=\"X\";", "A", "B", TCadMateRecord{});
  // CR and LF become a blank each, hence the two blanks after M; semicolons turn into colons and
  // quotes into blanks.
  EXPECT_EQ((*CadOutputLines)[1], "  name=\"M  with part: name= X :\";");
  // the converter's writers: the file name without quotes, no "flush"
  CadConverterWriters = true;
  CadOutput().clear();
  WriteCadPart("P", "p.sldprt", nullptr, nullptr, id, {0, 0, 0});
  EXPECT_EQ(CadOutputLines->back(), "  filename=p.sldprt;");
  TCadMateRecord flush{};
  // Code 10 is the one written as "flush" while the converter switch is off.
  flush[0] = 10;
  WriteCadMate("F", "A", "B", flush);
  EXPECT_NE(std::find(CadOutputLines->begin(), CadOutputLines->end(), "  matetype=unknown;"), CadOutputLines->end());
}

// codes stored as numbers that are no numbers, or lie beyond every code,
// have a defined text: NaN is no code (not fixed, an unknown mate)
TEST_F(CadWritersTest, CodesThatAreNoNumbersGetADefinedText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TMatrix3 id = Rows({1, 0, 0, 0, 1, 0, 0, 0, 1});
  struct Case {
    double fixed;
    bool written;
  };
  // Converting a double beyond the integer range to an integer is undefined in C++, so 1e300
  // checks that the flag is settled without relying on that. Apart from NaN, a value other than 0
  // counts as fixed, whatever its sign.
  for (const Case& c : {Case{nan, false}, Case{0, false}, Case{1e300, true}, Case{-1e300, true}}) {
    SCOPED_TRACE(c.fixed);
    CadOutput().clear();
    TCadMassRecord mass{};
    mass[12] = c.fixed;
    WriteCadPart("P", "", &mass, nullptr, id, {0, 0, 0});
    EXPECT_EQ(CadOutputLines->back() == "  fixed=true;", c.written);
  }
  struct MateCase {
    double type, align, kind1, kind2;
    std::vector<std::string> lines;
  };
  // The last row mixes good and bad codes to show that one bad entry does not spoil the others;
  // 1.2 still selects type 1, concentric.
  const MateCase mates[] = {
      {nan, nan, nan, nan, {"  matetype=unknown;", "  align=none;", "  entitytype1=unsupported;", "  entitytype2=unsupported;"}},
      {1e300, -1e300, 1e10, -1e10, {"  matetype=unknown;", "  align=none;", "  entitytype1=unsupported;", "  entitytype2=unsupported;"}},
      {1.2, 2, 3, nan, {"  matetype=concentric;", "  align=against;", "  entitytype1=plane;", "  entitytype2=unsupported;"}},
  };
  for (const MateCase& c : mates) {
    CadOutput().clear();
    TCadMateRecord r{};
    r[0] = c.type, r[1] = c.align, r[4] = c.kind1, r[13] = c.kind2;
    WriteCadMate("M", "A", "B", r);
    ASSERT_GE(CadOutputLines->size(), 8u);
    EXPECT_EQ(std::vector<std::string>({(*CadOutputLines)[4], (*CadOutputLines)[5], (*CadOutputLines)[6], (*CadOutputLines)[7]}),
              c.lines);
  }
}

TEST_F(CadWritersTest, TextIsSplitAtLineBreaks) {
  WriteCadText("a\r\nb\nc");
  WriteCadText("d\n\n");
  // CRLF and a bare LF both end a line and leave no CR behind. A closing break adds no empty line,
  // so "d\n\n" gives "d" and one empty entry, and a new call starts a new line even though "c" had
  // no break.
  EXPECT_EQ(*CadOutputLines, (std::vector<std::string>{"a", "b", "c", "d", ""}));
}

TEST_F(CadWritersTest, ProgressShowsItsShareAndNegativeStepsClose) {
  std::vector<std::string> log;
  // Both hooks write to a local of this test; TearDown resets the services so that no later test
  // calls them.
  CadServices().ShowConversionProgress = [&](const std::string& p, int32_t percent, const std::string& t) {
    log.push_back(p + " " + std::to_string(percent) + " " + t);
  };
  CadServices().CloseConversionProgress = [&] { log.push_back("close"); };
  struct Case {
    int32_t Count, Step;
    const char* Expected;
  };
  // The percentage is the step over the count, rounded to the nearest with halves going to the
  // even number: 1 of 8 is 12.5 and shows 12, 3 of 8 is 37.5 and shows 38. A count of 0 has no
  // share to show, yet a negative step still closes the window.
  const Case cases[] = {
      {0, 3, nullptr}, {4, 3, "CAD to QW conversion 75 Parts"}, {0, -1, "close"}, {8, 1, "CAD to QW conversion 12 Parts"},
      {8, 3, "CAD to QW conversion 38 Parts"},
  };
  for (const Case& c : cases) {
    log.clear();
    CadStepCount = c.Count;
    CadConversionProgress(c.Step, "Parts");
    if (!c.Expected)
      EXPECT_TRUE(log.empty());
    else
      EXPECT_EQ(log, std::vector<std::string>{c.Expected});
  }
}

}  // namespace QW_UNIT
}  // namespace qw
