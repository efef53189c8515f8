// The CAD text: every block kind read and written back byte for byte, the
// keys of each record, lists of the wrong length, and a damaged text that
// is reported with its line and loses nothing read before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cad/cad_names.h"
#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/curves.h"
#include "cad/services.h"
#include "foundation/messages.h"
#include "modeltext/read_util.h"
#include "tests/common/test_util.h"
#include "model/model_core.h"
#include "modeltext/services.h"

namespace qw {
namespace QW_UNIT {

std::string Join(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

class CadTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reports.push_back(std::to_string(code) + " " + text);
    };
  }
  void TearDown() override {
    modeltext::ResetServices();
    InstallModelServices();
    cad::ResetServices();
  }
  std::vector<std::string> reports;
};

TEST_F(CadTextTest, FixtureReadsAndWritesBackByteForByte) {
  const std::string text = test::ReadFile(std::string(QW_CAD_FIXTURES) + "/assembly.qcf");
  TQWCADObject model(nullptr);
  EXPECT_TRUE(model.ReadQWCadFile(text, true, true));
  EXPECT_TRUE(reports.empty()) << reports.front();
  ASSERT_EQ(model.PartList.Count(), 3);
  EXPECT_EQ(model.MateList.Count(), 2);
  EXPECT_EQ(model.Cams.size(), 1u);
  EXPECT_EQ(model.GearList.Count(), 2);
  ASSERT_EQ(model.Assembly->SubAssemblyList.Count(), 1);
  TAssembly* sub = model.Assembly->SubAssemblyList[0];
  EXPECT_EQ(sub->Name, "Sub");
  ASSERT_EQ(sub->PartList.size(), 1u);
  EXPECT_EQ(sub->PartList[0]->GetName(), "Arm");
  // the part's faces and edges, of every kind
  TPart* base = model.PartList[0];
  EXPECT_TRUE(base->Fixed);
  EXPECT_EQ(base->Faces->Count(), 6);
  EXPECT_EQ(base->Edges->Count(), 8);
  std::vector<std::string> lines;
  model.SaveCadText(lines);
  EXPECT_EQ(Join(lines), text);
}

TEST_F(CadTextTest, PartKeysAndListCounts) {
  struct Case {
    const char* Statement;
    TVector3 Origin;
    double A12;  // entry (1, 2) of the frame
  };
  const Case cases[] = {
      // column by column: a12 is the fourth matrix number
      {"position=1,2,3,1,0,0,0,1,0,0,0,1, ;", {1, 2, 3}, 0},
      {"position=1,2,3,0,1,0,-1,0,0,0,0,1;", {1, 2, 3}, -1},
      // 11 and 13 numbers leave the frame as it was
      {"position=1,2,3,1,0,0,0,1,0,0,0;", {0, 0, 0}, 0},
      {"position=1,2,3,1,0,0,0,1,0,0,0,1,5;", {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    TQWCADObject model(nullptr);
    model.ReadQWCadFile(std::string("with part; name=\"P\"; ") + c.Statement + "\r\nwith end;\r\n", true, true);
    ASSERT_EQ(model.PartList.Count(), 1) << c.Statement;
    TPart* p = model.PartList[0];
    EXPECT_EQ(p->r1l.x, c.Origin.x) << c.Statement;
    EXPECT_EQ(p->r1l.z, c.Origin.z) << c.Statement;
    EXPECT_EQ(p->A1l(1, 2), c.A12) << c.Statement;
  }
  // a file name: the image is placed; an empty one falls back to the name
  TQWCADObject model(nullptr);
  model.ReadQWCadFile("with part; name=\"A\";\r\nwith part; name=\"B\"; filename=\"\";\r\n"
                      "with part; name=\"A\"; inertia=1,2,3,4,5,6,7,8,9;\r\n",
                      true, true);
  ASSERT_EQ(model.PartList.Count(), 3);
  EXPECT_FALSE(model.PartList[0]->GEShift);
  EXPECT_EQ(model.PartList[0]->FileName, "A");
  EXPECT_TRUE(model.PartList[1]->GEShift);
  EXPECT_EQ(model.PartList[1]->FileName, "B");
  // a taken name gets the next free one; 9 inertia numbers are ignored
  EXPECT_EQ(model.PartList[2]->GetName(), "A1");
  EXPECT_EQ(model.PartList[2]->mass, 0);
}

TEST_F(CadTextTest, MateKeys) {
  TQWCADObject model(nullptr);
  model.ReadQWCadFile(Join({"with mate; name=\"M\"; matetype=Coincident; align=none;", "  entitytype3=plane;",
                            "  entitydata=1,2,3,4,5,6,7,8,9,10,11,12,13,14;", "with mate; matetype=flush; align=same;",
                            "  entitydata=0,0,0,0,0,1,0,0,0,0,0,1,0.5,0.25,2,1,;", "with end;"}),
                      true, true);
  ASSERT_EQ(model.MateList.Count(), 2);
  const TMate& m = *model.MateList[0];
  EXPECT_TRUE(m.Checked);
  // a type name differing in case is unknown; "none" aligns nothing
  EXPECT_EQ(m.MateType, cmtUnknown);
  EXPECT_EQ(m.Align, 0);
  EXPECT_EQ(m.MateEntity[1].EntityType, cePlane);
  EXPECT_EQ(m.MateEntity[0].EntityType, ceUnsupported);
  // 14 numbers: points and vectors, no radii
  EXPECT_EQ(m.MateEntity[1].Vector.z, 12);
  EXPECT_EQ(m.MateEntity[0].radius1, 0);
  const TMate& f = *model.MateList[1];
  EXPECT_EQ(f.MateType, cmtFlush);
  EXPECT_EQ(f.Align, 1);
  EXPECT_EQ(f.MateEntity[0].radius2, 0.25);
  EXPECT_EQ(f.MateEntity[1].radius1, 2);
  EXPECT_EQ(f.FullName(), " ( -> )");
}

TEST_F(CadTextTest, AssemblyTreeAndPartLookup) {
  TQWCADObject model(nullptr);
  model.ReadQWCadFile(Join({"with part; name=\"P1\";", "with assembly; name=\"S\";", "with part; name=\"P2\";",
                            "with assembly; name=\"T\";", "with part; name=\"P3\";", "with assemblyend;",
                            "with assemblyend;", "with part; name=\"P4\";", "with assembly; name=\"Empty\";",
                            "with assemblyend;", "with end;"}),
                      true, true);
  TAssembly& root = *model.Assembly;
  EXPECT_EQ(root.PartCount(), 4);
  ASSERT_EQ(root.SubAssemblyList.Count(), 2);
  EXPECT_EQ(root.GetPart(0)->GetName(), "P1");
  EXPECT_EQ(root.GetPart(1)->GetName(), "P4");
  EXPECT_EQ(root.GetPart(2)->GetName(), "P2");
  EXPECT_EQ(root.GetPart(3)->GetName(), "P3");
  EXPECT_EQ(root.GetPart(4), nullptr);
  std::vector<TAssembly*> chain;
  model.GetAssemblyListForPart(chain, model.GetPartByName("P3"));
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->Name, "T");
  EXPECT_EQ(chain[1]->Name, "S");
  EXPECT_EQ(chain[2], &root);
  // an empty assembly is not written
  std::vector<std::string> lines;
  root.SubAssemblyList[1]->Save(lines);
  EXPECT_TRUE(lines.empty());
}

TEST_F(CadTextTest, GearWithoutTeethAndCamEdges) {
  TCadGear g;
  g.PartName = "W";
  g.Circle.aLength = 0.5;
  std::vector<std::string> lines;
  g.Save(lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "  point=0,0,0; axis=0,0,0; radius=0.5;");
  TCadCam cam;
  int32_t err = 0;
  cam.ReadParameter("part", "\"C\"", err);
  cam.ReadParameter("edge", "1,2,3,4,5", err);        // fewer than 6 numbers: ignored
  cam.ReadParameter("edge", "1,2,3,4,5,6,7,8", err);  // the remainder is dropped
  ASSERT_EQ(cam.EdgeList->size(), 1u);
  EXPECT_EQ((*cam.EdgeList)[0]->Points.size(), 2u);
  EXPECT_EQ((*cam.EdgeList)[0]->PartName, "C");
}

TEST_F(CadTextTest, DamagedTextIsReportedWithItsLineAndKeepsWhatWasRead) {
  const std::string text = Join({"$ Quillwave CAD format file", "with part; name=\"P1\";", "  inertia=0,0,0,1,1,1,1,0,0,0;",
                                 "with mate; name=\"M\";", "  colour=red;", "with part; name=\"P2\";", "with end;"});
  TQWCADObject model(nullptr);
  EXPECT_FALSE(model.ReadQWCadFile(text, true, false));
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("colour=red"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("(line 5)"), std::string::npos) << reports[0];
  // what was read before stays and is built
  ASSERT_EQ(model.PartList.Count(), 1);
  EXPECT_EQ(model.MateList.Count(), 1);
  ASSERT_EQ(model.BodyList.Count(), 1);
  EXPECT_EQ(model.BodyList[0]->GetName(), "P1");
}

// a NURBS degree out of range is refused where it is read: reported with its
// line, the curve keeps no degree, and the rest of the text is read
TEST_F(CadTextTest, NurbsDegreeOutOfRangeIsRefused) {
  struct Case {
    const char* degree;
    bool refused;
  } cases[] = {{"3", false},     {"32", false},         {"33", true}, {"10000", true},
               {"2147483647", true}, {"-2147483648", true}, {"0", true},  {"-3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degree);
    reports.clear();
    const std::string text = Join({"with part; name=\"P1\";", "  with edge; type=nurbs; tmin=0; tmax=1;",
                                   "  param=1,0,0,1,1,1,0,0.5,0,1,0,1,;", std::string("  degree=") + c.degree + "; ",
                                   "  knots=0,0,0,1,1,1,;", "with part; name=\"P2\";", "with end;"});
    TQWCADObject model(nullptr);
    EXPECT_EQ(model.ReadQWCadFile(text, true, true), !c.refused);
    ASSERT_EQ(model.PartList.Count(), 2);
    ASSERT_EQ(model.PartList[0]->Edges->Count(), 1);
    auto* edge = dynamic_cast<T3DCurve*>((*model.PartList[0]->Edges)[0]);
    ASSERT_NE(edge, nullptr);
    auto* nurbs = dynamic_cast<TNurbsParam*>(edge->CurveParam.get());
    ASSERT_NE(nurbs, nullptr);
    if (!c.refused) {
      EXPECT_TRUE(reports.empty()) << reports.front();
      EXPECT_EQ(nurbs->Order, std::stoi(c.degree));
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(std::string("degree=") + c.degree), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("(line 4)"), std::string::npos) << reports[0];
    EXPECT_EQ(nurbs->Degree, 0);
    EXPECT_TRUE(nurbs->N.empty());
  }
}

// assemblies nest as deep as the blocks of a model text and no deeper; a
// deeper one ends the reading with the reader's own refusal
TEST_F(CadTextTest, AssembliesNestAsDeepAsBlocks) {
  auto nested = [](int32_t levels) {
    std::string t;
    for (int32_t i = 1; i <= levels; ++i) t += "with assembly; name=\"A" + std::to_string(i) + "\";\r\n";
    t += "with part; name=\"Deep\";\r\n";
    for (int32_t i = 1; i <= levels; ++i) t += "with assemblyend;\r\n";
    return t + "with part; name=\"After\";\r\nwith end;\r\n";
  };
  auto depth = [](const TAssembly& root) {
    int32_t d = 0;
    for (const TAssembly* a = &root; a->SubAssemblyList.Count() > 0; a = a->SubAssemblyList[0]) ++d;
    return d;
  };
  {
    TQWCADObject model(nullptr);
    EXPECT_TRUE(model.ReadQWCadFile(nested(kMaxBlockNesting), true, true));
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(depth(*model.Assembly), kMaxBlockNesting);
    ASSERT_EQ(model.PartList.Count(), 2);
    // the root holds the part read after the nest; each level is written
    // with two blanks more than the one holding it
    std::vector<std::string> lines;
    model.Assembly->Save(lines);
    const size_t n = kMaxBlockNesting;
    ASSERT_EQ(lines.size(), 2 * (n + 1) + 2);
    EXPECT_EQ(lines[1], "  parts=\"After\",;");
    for (size_t k = 1; k <= n; ++k) {
      const std::string indent(2 * k, ' ');
      EXPECT_EQ(lines[k + 1], indent + "with assembly; name=\"A" + std::to_string(k) + "\";");
      EXPECT_EQ(lines[lines.size() - 1 - k], indent + "with assemblyend; ");
    }
    EXPECT_EQ(lines[n + 2], std::string(2 * n, ' ') + "  parts=\"Deep\",;");
    EXPECT_EQ(lines.back(), "with assemblyend; ");
  }
  for (int32_t levels : {kMaxBlockNesting + 1, 20000}) {
    SCOPED_TRACE(levels);
    reports.clear();
    TQWCADObject model(nullptr);
    EXPECT_FALSE(model.ReadQWCadFile(nested(levels), true, true));
    ASSERT_EQ(reports.size(), 1u);
    const std::string line = std::to_string(kMaxBlockNesting + 1);
    EXPECT_EQ(reports[0].rfind(std::to_string(kReadCodeNestedTooDeep) + " with assembly", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("(line " + line + ")"), std::string::npos) << reports[0];
    // what was read before stays; the rest of the text is not read
    EXPECT_EQ(depth(*model.Assembly), kMaxBlockNesting);
    EXPECT_EQ(model.PartList.Count(), 0);
  }
}

TEST(CadNamesTest, SystemsExtensionsAndNames) {
  EXPECT_EQ(CadSystemName(0), "SolidWorks");
  EXPECT_EQ(CadSystemName(3), GetResText(964));
  EXPECT_EQ(CadSystemName(4, "kept"), "kept");
  EXPECT_EQ(CadPartExtension(1), "m3d");
  EXPECT_EQ(CadAssemblyExtension(0), "sldasm");
  EXPECT_EQ(CadAssemblyExtension(-1, "x"), "x");
  EXPECT_TRUE(IsNeutralCadFile(".step"));
  EXPECT_FALSE(IsNeutralCadFile(".STEP"));
  EXPECT_FALSE(IsNeutralCadFile(".iges"));
  EXPECT_EQ(CadSafeName("a;b,c\"d"), "a:b.c d");
  EXPECT_EQ(UniqueCadName("Gear", {"gear ", "Gear1"}), "Gear2");
  EXPECT_EQ(UniqueCadName("Part", {}), "Part");
  for (int32_t k = 0; k < 9; ++k) {
    // the derivatives against central differences of the one below
    const double x = 0.7, h = 1e-6;
    EXPECT_NEAR(SinDerivative(k + 1, x), (SinDerivative(k, x + h) - SinDerivative(k, x - h)) / (2 * h), 1e-8);
    EXPECT_NEAR(CosDerivative(k + 1, x), (CosDerivative(k, x + h) - CosDerivative(k, x - h)) / (2 * h), 1e-8);
  }
  EXPECT_EQ(SinDerivative(5, 0.3), std::cos(0.3));
}

}  // namespace
}  // namespace qw

namespace qw {
namespace QW_UNIT {

TEST_F(CadTextTest, NamesCannotInjectStatements) {
  TQWCADObject model(nullptr);
  TMate m(&model);
  m.Name = "x\"; matetype=flush;\r\nwith part; name=\"Evil";
  m.MateEntity[0].Name = "A";
  m.MateEntity[1].Name = "B";
  m.MateType = cmtConcentric;
  std::vector<std::string> lines;
  m.Save(lines);
  TQWCADObject back(nullptr);
  back.ReadQWCadFile(Join(lines) + "with end;\r\n", true, true);
  EXPECT_TRUE(reports.empty()) << reports.front();
  ASSERT_EQ(back.MateList.Count(), 1);
  EXPECT_EQ(back.PartList.Count(), 0);
  EXPECT_EQ(back.MateList[0]->MateType, cmtConcentric);
  EXPECT_EQ(back.MateList[0]->Name, "x'; matetype=flush;  with part; name='Evil");
}

// The fixture with its part blocks repeated under new names up to about
// `lines` lines: the repeats come before the fixture's own parts, mates,
// cams, gears and assemblies, which still refer to the parts of the fixture.
std::string RepeatedFixture(size_t lines) {
  const std::string text = test::ReadFile(std::string(QW_CAD_FIXTURES) + "/assembly.qcf");
  const size_t first = text.find("with part;");
  const size_t mates = text.find("with mate;");
  const std::string parts = text.substr(first, mates - first);
  const size_t partLines = static_cast<size_t>(std::count(parts.begin(), parts.end(), '\n'));
  std::string out = text.substr(0, first);
  for (size_t k = 1; k * partLines < lines; ++k) {
    std::string copy = parts;
    for (const char* name : {"\"Base\"", "\"Arm\"", "\"Pin\""}) {
      const std::string n = name;
      const std::string renamed = n.substr(0, n.size() - 1) + "_" + std::to_string(k) + "\"";
      for (size_t at = copy.find(n); at != std::string::npos; at = copy.find(n, at + renamed.size()))
        copy.replace(at, n.size(), renamed);
    }
    out += copy;
  }
  return out + text.substr(first);
}

TEST_F(CadTextTest, LargeGeneratedTextsRoundTripByteForByte) {
  for (size_t lines : {1000u, 20000u, 200000u}) {
    const std::string text = RepeatedFixture(lines);
    TQWCADObject model(nullptr);
    ASSERT_TRUE(model.ReadQWCadFile(text, true, true)) << lines;
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_GE(static_cast<size_t>(model.PartList.Count()), 3 * lines / 60) << lines;
    std::vector<std::string> written;
    model.SaveCadText(written);
    EXPECT_TRUE(Join(written) == text) << lines;
  }
}

TEST_F(CadTextTest, LongReadingShowsItsProgressAndClosesItsWindow) {
  std::vector<int32_t> percents;
  std::vector<std::string> processes;
  int32_t closed = 0;
  CadServices().ShowConversionProgress = [&](const std::string& process, int32_t percent, const std::string&) {
    processes.push_back(process);
    percents.push_back(percent);
    EXPECT_EQ(closed, 0);
  };
  CadServices().CloseConversionProgress = [&] { ++closed; };
  struct Case {
    size_t lines;
    bool build, shown;
  };
  for (const Case& c : {Case{2000, true, false}, Case{30000, false, true}, Case{30000, true, true}}) {
    percents.clear();
    processes.clear();
    closed = 0;
    const std::string text = RepeatedFixture(c.lines);
    TQWCADObject model(nullptr);
    ASSERT_TRUE(model.ReadQWCadFile(text, true, !c.build)) << c.lines;
    if (!c.shown) {
      EXPECT_TRUE(percents.empty()) << c.lines;
      EXPECT_EQ(closed, 0);
      continue;
    }
    // rising by the lines read, then the steps of the building, then done
    ASSERT_GE(percents.size(), 30u) << c.lines;
    EXPECT_LT(percents.front(), 5);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
    EXPECT_EQ(percents.back(), 100);
    if (c.build) {
      // the lines take the reading's share, the building the rest
      EXPECT_TRUE(std::find(percents.begin(), percents.end(), 31) != percents.end());
    } else {
      // with nothing built the lines take the whole bar
      EXPECT_GE(percents.size(), 95u);
    }
    EXPECT_EQ(closed, 1);
    for (const std::string& p : processes) EXPECT_EQ(p, GetResText(5700));
    // what is read is the same as without the window
    TQWCADObject quiet(nullptr);
    const auto show = CadServices().ShowConversionProgress;
    CadServices().ShowConversionProgress = nullptr;
    ASSERT_TRUE(quiet.ReadQWCadFile(text, true, !c.build));
    CadServices().ShowConversionProgress = show;
    EXPECT_EQ(quiet.SaveAsString(), model.SaveAsString());
    EXPECT_EQ(quiet.BodyList.Count(), model.BodyList.Count());
  }
}

// a CAD model that keeps the shares its refreshes tell
class TSharesHeard : public TQWCADObject {
 public:
  using TQWCADObject::TQWCADObject;
  std::vector<double> shares;
  void RefreshProgress(double share) override { shares.push_back(share); }
};

TEST_F(CadTextTest, LongBuildingMovesItsProgressThroughEveryStep) {
  std::vector<int32_t> percents;
  CadServices().ShowConversionProgress = [&](const std::string&, int32_t percent, const std::string&) {
    percents.push_back(percent);
  };
  const std::string text = RepeatedFixture(30000);
  TQWCADObject model(nullptr);
  ASSERT_TRUE(model.ReadQWCadFile(text, true, false));
  // after the reading's 31: the bodies, the joints, the images, the inertia,
  // the refresh, the size and the size put back each move the bar, up to 100
  const auto from = std::find(percents.begin(), percents.end(), 31);
  ASSERT_NE(from, percents.end());
  const std::vector<int32_t> building(from + 1, percents.end());
  EXPECT_GE(building.size(), 8u);
  EXPECT_TRUE(std::is_sorted(building.begin(), building.end()));
  for (int32_t p : {37, 64, 73, 74, 77, 82, 100})
    EXPECT_NE(std::find(building.begin(), building.end(), p), building.end()) << p;
  // the refresh tells its progress only while the building shows it
  percents.clear();
  model.Refresh(false);
  EXPECT_TRUE(percents.empty());
  // a model told of a refresh's progress hears its shares in order, up to the whole
  TSharesHeard heard(nullptr);
  ASSERT_TRUE(heard.ReadQWCadFile(RepeatedFixture(3000), true, false));
  heard.shares.clear();
  heard.Refresh(false);
  ASSERT_GE(heard.shares.size(), 4u);
  EXPECT_TRUE(std::is_sorted(heard.shares.begin(), heard.shares.end()));
  EXPECT_GT(heard.shares.front(), 0.0);
  EXPECT_EQ(heard.shares.back(), 1.0);
}

}  // namespace
}  // namespace qw
