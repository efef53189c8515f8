// The SolidWorks reader on the scripted document: a part document, an
// assembly with a sub-assembly and each mate kind written as the CAD text
// (compared line by line), the import building bodies and joints from it,
// the document list, opening files, and the faces and edges of the
// converter's copy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/kompas.h"
#include "cad/scripted_document.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "modeltext/services.h"

namespace qw {
namespace QW_UNIT {

using namespace qw::sw;

const double kId[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

std::string Text(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

// one triangle in the plane z = 0, corners (0,0,0), (0.1,0,0), (0,0.1,0)
std::vector<float> Triangle(float dz = 0) { return {0, 0, dz, 0.1f, 0, dz, 0, 0.1f, dz}; }

class SolidWorksReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<TScriptedApplication>();
    CadServices().RunningSolidWorks = [this]() -> IApplication* { return running ? app.get() : nullptr; };
    CadServices().CreateSolidWorks = [this]() -> IApplication* { return app.get(); };
    SolidWorksImportMates = false;
    SolidWorksImportEdges = false;
    SolidWorksDensity = 7800;
    CadConverterWriters = false;
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reports.push_back(std::to_string(code) + " " + text);
    };
  }
  void TearDown() override {
    cad::ResetServices();
    modeltext::ResetServices();
    InstallModelServices();
    SolidWorksImportMates = false;
    CadConverterWriters = false;
  }
  std::vector<std::string> Convert() {
    EXPECT_TRUE(SolidWorksConvert());
    return *CadOutputLines;
  }
  std::unique_ptr<TScriptedApplication> app;
  bool running = true;
  std::vector<std::string> reports;
};

TEST_F(SolidWorksReaderTest, PartDocumentWithOneBody) {
  TScriptedDocument& doc = app->AddDocument("Plate", 1);
  TScriptedBody& body = doc.AddBody();
  body.Mass = std::vector<double>{0.01, 0.02, 0, 0, 0, 1.5, 0.1, 0.2, 0.3, 0.01, 0.02, 0.03};
  body.AddFace(Triangle());
  // two triangles sharing an edge: four unique corners
  body.AddFace({0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1});
  SolidWorksDensity = 2700;
  const std::vector<std::string> expected = {
      "$ Quillwave CAD format file",
      "$ Generated from SolidWorks 3D document \"Plate\"",
      "$",
      "with main;",
      "  scinertia=global;",
      "  image_minset=true;",
      "  scvertices=local;",
      "  documenttype=part;",
      "with part;",
      "  name=\"Plate\";",
      "  position=0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1; ",
      "  inertia=  0.01, 0.02, 0, 1.5, 0.1, 0.2, 0.3, 0.01, 0.02, 0.03;",
      "  filename=\"\";",
      // no material anywhere: grey, shininess 0.5
      "material=13421772,0,0,0,128,1;",
      "  Vertices = {",
      "  0,0,0;",
      "  0.100000001490116,0,0;",
      "  0,0.100000001490116,0;",
      "  0,0,1;",
      "  1,0,1;",
      "  1,1,1;",
      "  0,1,1;",
      "  };",
      "  Faces = {",
      "  1,2,3;",
      "  4,5,6;",
      "  4,6,7;",
      "  };",
      "",
      "with end;",
  };
  const std::vector<std::string> out = Convert();
  EXPECT_EQ(out, expected);
  EXPECT_EQ(body.LastDensity, 2700);
  // converting again gives the same text: the names start again
  EXPECT_EQ(Convert(), expected);
  // the import makes one body with the part's mass and an image
  TQWCADObject model(nullptr);
  ASSERT_TRUE(model.ReadQWCadFile(Text(out), true, false));
  EXPECT_TRUE(reports.empty()) << reports.front();
  ASSERT_EQ(model.BodyList.Count(), 1);
  EXPECT_EQ(model.BodyList[0]->GetName(), "Plate");
  EXPECT_GE(model.GOList.Count(), 1);
}

TEST_F(SolidWorksReaderTest, MaterialsAndBodiesOfPartDocuments) {
  struct Case {
    const char* Name;
    int Bodies;
    bool BodyMaterial, FaceMaterial;
    std::vector<std::string> PartNames;
    const char* MaterialLine;
  };
  const Case cases[] = {
      {"one body, material of the body", 1, true, false, {"Doc"}, "material=255,255,0,255,76,1;"},
      {"two bodies", 2, false, false, {"Body1", "Body2"}, "material=13421772,0,0,0,128,1;"},
      {"material of the first face", 1, false, true, {"Doc"}, "material=16711680,0,0,0,255,1;"},
  };
  for (const Case& c : cases) {
    app = std::make_unique<TScriptedApplication>();
    TScriptedDocument& doc = app->AddDocument("Doc", 1);
    for (int i = 0; i < c.Bodies; ++i) {
      TScriptedBody& b = doc.AddBody();
      b.Mass = std::vector<double>(12, 0.0);
      if (c.BodyMaterial)  // red, full ambient and specular, shininess 0.3 (76.5 rounds to even)
        b.Material = std::vector<double>{1, 0, 0, 1, 0, 1, 0.3, 0, 0};
      TScriptedFace& f = b.AddFace(Triangle());
      if (c.FaceMaterial) f.Material = std::vector<double>{0, 0, 1, 0, 0, 0, 1, 0, 0};
    }
    const std::vector<std::string> out = Convert();
    std::vector<std::string> names, materials;
    for (const std::string& l : out) {
      if (l.starts_with("  name=")) names.push_back(l.substr(8, l.size() - 10));
      if (l.starts_with("material=")) materials.push_back(l);
    }
    EXPECT_EQ(names, c.PartNames) << c.Name;
    ASSERT_FALSE(materials.empty()) << c.Name;
    EXPECT_EQ(materials[0], c.MaterialLine) << c.Name;
  }
}

TEST(SolidWorksReaderUnits, MergeVerticesAndColours) {
  std::vector<TVector3> unique;
  std::vector<int32_t> numbers;
  MergeVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 5e-7}, {2, 0, 0}}, unique, numbers);
  EXPECT_EQ(unique.size(), 3u);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 1, 2, 3}));
  EXPECT_EQ(MaterialColour(1, 0.5, 0), 255 + 128 * 256);
  // each channel is scaled: half of white is a grey, never a bled channel
  EXPECT_EQ(ScaledColour(0xFFFFFF, 0.5), 0x808080);
  EXPECT_EQ(ScaledColour(0x0000FF, 2), 0x0000FF);
}

// numbers of a broken server answer have defined results: no number is 0, a
// component beyond its range its bound, and corners far out or without a
// number are merged only with their equals
TEST(SolidWorksReaderUnits, ColoursAndCornersOfNoNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(MaterialColour(nan, 0.5, 0), 128 * 256);
  EXPECT_EQ(MaterialColour(1e300, -inf, 2), 255 + 255 * 65536);
  EXPECT_EQ(ScaledColour(0xFFFFFF, nan), 0);
  EXPECT_EQ(ScaledColour(0x102030, inf), 0xFFFFFF);
  std::vector<TVector3> unique;
  std::vector<int32_t> numbers;
  MergeVertices({{0, 0, 0}, {1e300, 0, 0}, {nan, 0, 0}, {1e300, 0, 0}, {0, -inf, 0}, {1e13, 0, 0}}, unique, numbers);
  EXPECT_EQ(unique.size(), 5u);
  EXPECT_EQ(numbers[1], numbers[3]);
  EXPECT_NE(numbers[2], numbers[0]);
  EXPECT_NE(numbers[5], numbers[1]);
}

// an assembly "Car" of Base (fixed, turned) and the sub-assembly Sub-1 with
// Arm-1 (two bodies) whose document has its own mate group
struct Assembly {
  TScriptedDocument* Top;
  TScriptedDocument* SubDoc;
};

Assembly MakeAssembly(TScriptedApplication& app) {
  TScriptedDocument& top = app.AddDocument("Car", 2);
  TScriptedDocument& sub = app.AddDocument("Sub", 2);
  sub.IsVisible = false;
  TScriptedComponent& root = top.MakeRoot();
  TScriptedComponent& base = root.AddChild("Base-1");
  base.IsFixed = true;
  const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  base.Placement = ScriptedTransform(turn, 1, 0, 0);
  TScriptedBody& bb = base.AddBody();
  bb.Mass = std::vector<double>{0.1, 0, 0, 0, 0, 2, 1, 2, 3, 0, 0, 0};
  bb.AddFace(Triangle());
  TScriptedComponent& s1 = root.AddChild("Sub-1");
  s1.OwnDocument = &sub;
  s1.Placement = ScriptedTransform(kId, 0, 0, 1);
  TScriptedComponent& arm = s1.AddChild("Arm-1");
  arm.Placement = ScriptedTransform(kId, 0, 0, 1);
  for (int i = 0; i < 2; ++i) {
    TScriptedBody& b = arm.AddBody();
    b.Mass = std::vector<double>{0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    b.AddFace(Triangle(static_cast<float>(i)));
  }
  // a failing child is left out, the others stay
  root.AddChild("Broken-1").Fail = true;
  // the mates of the top assembly: one of each kind the import knows
  TScriptedFeature& group = top.AddFeature("MateGroup", "Mates");
  top.AddFeature("RefPlane", "Front");
  auto side = [](TScriptedMateEntity& e, const char* comp, int kind, std::vector<double> par) {
    e.Component = comp;
    e.Kind = kind;
    e.Params = std::move(par);
  };
  TScriptedMate& m1 = group.AddMate("Concentric1");
  m1.Types = std::vector<double>{1, 0, 0};
  side(*m1.Sides[0], "/Base-1", 4, {0, 0, 0, 0, 0, 1, 0.01, 0});
  side(*m1.Sides[1], "Sub-1/Arm-1", 4, {0, 0, 0, 0, 0, 1, 0.01, 0});
  TScriptedMate& m2 = group.AddMate("Distance1");
  m2.Types = std::vector<double>{5, 2, 0};
  m2.MateValue = 0.005;
  side(*m2.Sides[0], "Base-1", 3, {0, 0, 0.1, 0, 0, 1, 0, 0});
  side(*m2.Sides[1], "Sub-1/Arm-1", 3, {0, 0, 0.1, 0, 0, -1, 0, 0});
  // short parameter answers keep zeros: the point is the placement's origin
  TScriptedMate& m3 = group.AddMate("Short1");
  m3.Types = std::vector<double>{0, 1, 0};
  side(*m3.Sides[0], "Base-1", 1, {1, 2, 3});
  side(*m3.Sides[1], "Base-1", 1, {1, 2, 3});
  // a mate without its second side is not written
  TScriptedMate& m4 = group.AddMate("Half1");
  m4.Sides[1].reset();
  // the sub-assembly's own mate, in its frame
  TScriptedFeature& subGroup = sub.AddFeature("MateGroup", "Mates");
  TScriptedMate& s = subGroup.AddMate("Coincident1");
  s.Types = std::vector<double>{0, 2, 0};
  side(*s.Sides[0], "Arm-1", 3, {0, 0, 0, 1, 0, 0, 0, 0});
  side(*s.Sides[1], "Arm-1", 3, {0, 0, 0, -1, 0, 0, 0, 0});
  return {&top, &sub};
}

std::vector<std::string> Block(const std::vector<std::string>& out, const std::string& first, size_t count) {
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == first) return std::vector<std::string>(out.begin() + static_cast<long>(i),
                                                         out.begin() + static_cast<long>(std::min(out.size(), i + count)));
  return {};
}

TEST_F(SolidWorksReaderTest, AssemblyWithSubAssemblyAndMates) {
  MakeAssembly(*app);
  // without mates: the tree and the parts only
  std::vector<std::string> out = Convert();
  for (const std::string& l : out) EXPECT_FALSE(l.starts_with("with mate;")) << l;
  SolidWorksImportMates = true;
  // the progress: a step per part component (three leaves; the sub-assembly's mate on the way),
  // then a step per mate of the top group
  std::vector<std::string> progress;
  int closes = 0;
  CadServices().ShowConversionProgress = [&](const std::string&, int32_t percent, const std::string& text) {
    progress.push_back(text + " " + std::to_string(percent));
  };
  CadServices().CloseConversionProgress = [&] { ++closes; };
  out = Convert();
  EXPECT_EQ(progress, (std::vector<std::string>{"Base-1 0", "Mates 33", "Arm-1 33", "Mates 25", "Mates 50", "Mates 75",
                                                "Mates 100"}));
  EXPECT_EQ(closes, 1);
  // the part of Base: its own placement, the centre and tensor turned
  EXPECT_EQ(Block(out, "  name=\"Base-1\";", 4),
            (std::vector<std::string>{"  name=\"Base-1\";", "  position=1, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1; ",
                                      "  inertia=  1, 0.1, 0, 2, 2, 1, 3, 0, 0, 0;", "  filename=\"\";"}));
  EXPECT_NE(std::find(out.begin(), out.end(), "  fixed=true;"), out.end());
  // the sub-assembly brackets its parts, each body a part with the prefix
  EXPECT_EQ(Block(out, "with assembly;", 2), (std::vector<std::string>{"with assembly;", "  name=\"Sub-1\";"}));
  EXPECT_NE(std::find(out.begin(), out.end(), "  name=\"Sub-1.Arm-1\";"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "  name=\"Sub-1.Arm-11\";"), out.end());
  EXPECT_EQ(std::count(out.begin(), out.end(), "with assemblyend;"), 1);
  // the top mates
  EXPECT_EQ(Block(out, "  name=\"Concentric1\";", 8),
            (std::vector<std::string>{"  name=\"Concentric1\";", "  part1=\"Base-1\";", "  part2=\"Sub-1.Arm-1\";",
                                      "  matetype=concentric;", "  align=none;", "  entitytype1=cylinder;",
                                      "  entitytype2=cylinder;",
                                      "  entitydata=0,0,0,0,0,1,0,0,0,0,0,1,0.01,0,0.01,0,;"}));
  EXPECT_EQ(Block(out, "  name=\"Distance1\";", 6)[5], "  distance=0.005;");
  EXPECT_EQ(Block(out, "  name=\"Short1\";", 8)[7], "  entitydata=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,;");
  EXPECT_TRUE(Block(out, "  name=\"Half1\";", 1).empty());
  // the sub-assembly's mate: its parts named as the part blocks name them, placed by the sub-assembly
  EXPECT_EQ(Block(out, "  name=\"Coincident1\";", 8),
            (std::vector<std::string>{"  name=\"Coincident1\";", "  part1=\"Sub-1.Arm-1\";", "  part2=\"Sub-1.Arm-1\";",
                                      "  matetype=coincident;", "  align=against;", "  entitytype1=plane;",
                                      "  entitytype2=plane;",
                                      "  entitydata=0,0,1,1,0,0,0,0,1,-1,0,0,0,0,0,0,;"}));
  // the import: a body per part, the sub-assembly, a joint from the sub-assembly's mate
  TQWCADObject model(nullptr);
  ASSERT_TRUE(model.ReadQWCadFile(Text(out), true, false));
  EXPECT_EQ(model.PartList.Count(), 3);
  EXPECT_EQ(model.BodyList.Count(), 3);
  ASSERT_EQ(model.Assembly->SubAssemblyList.Count(), 1);
  EXPECT_EQ(model.Assembly->SubAssemblyList[0]->Name, "Sub-1");
  EXPECT_EQ(model.Assembly->SubAssemblyList[0]->PartList.size(), 2u);
  EXPECT_EQ(model.MateList.Count(), 4);
  EXPECT_GE(model.JointList.Count(), 1);
}

TEST_F(SolidWorksReaderTest, MateTypesOfTheServer) {
  // each mate type and entity kind the server gives, written by its name
  const char* names[] = {"coincident", "concentric", "perpendicular", "parallel", "tangent", "distance",
                         "angle",      "unknown",    "symmetric",     "camfollower", "flush", "unknown"};
  TScriptedDocument& doc = app->AddDocument("A", 2);
  TScriptedComponent& root = doc.MakeRoot();
  root.AddChild("P-1").AddBody().Mass = std::vector<double>(12, 0.0);
  TScriptedFeature& group = doc.AddFeature("MateGroup", "Mates");
  for (int t = 0; t < 12; ++t) {
    TScriptedMate& m = group.AddMate("M" + std::to_string(t));
    m.Types = std::vector<double>{static_cast<double>(t), 0, 0};
    m.Sides[0]->Component = "P-1";
    m.Sides[0]->Kind = t % 8;
    m.Sides[1]->Component = "P-1";
  }
  SolidWorksImportMates = true;
  const std::vector<std::string> out = Convert();
  const char* kinds[] = {"unsupported", "point", "line", "plane", "cylinder", "cone", "sphere", "unsupported"};
  for (int t = 0; t < 12; ++t) {
    const std::vector<std::string> b = Block(out, "  name=\"M" + std::to_string(t) + "\";", 6);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[3], std::string("  matetype=") + names[t] + ";");
    EXPECT_EQ(b[5], std::string("  entitytype1=") + kinds[t % 8] + ";");
  }
}

TEST_F(SolidWorksReaderTest, DocumentsListOpenAndOtherKinds) {
  app->AddDocument("Part1.SLDPRT", 1);
  app->AddDocument("Hidden.SLDPRT", 1).IsVisible = false;
  app->AddDocument("Drawing1", 3);
  TScriptedDocument& asmDoc = app->AddDocument("Asm1.SLDASM", 2);
  std::unique_ptr<std::vector<std::string>> titles;
  ASSERT_TRUE(GetSolidWorksDocuments(titles));
  EXPECT_EQ(*titles, (std::vector<std::string>{"Part1.SLDPRT", "Asm1.SLDASM"}));
  EXPECT_TRUE(ActivateSolidWorksDocument("Asm1.SLDASM"));
  EXPECT_EQ(app->Active, &asmDoc);
  // a drawing: the header, no document type, the end; nothing converted
  ActivateSolidWorksDocument("Drawing1");
  EXPECT_FALSE(SolidWorksConvert());
  EXPECT_EQ(*CadOutputLines, (std::vector<std::string>{"$ Quillwave CAD format file",
                                                        "$ Generated from SolidWorks 3D document \"Drawing1\"", "$",
                                                        "with main;", "  scinertia=global;", "  image_minset=true;",
                                                        "  scvertices=local;", "with end;"}));
  // opening: kind by "asm" in the extension, in lower case only
  app->Files = {{"/m/a.sldasm", &asmDoc}};
  EXPECT_TRUE(OpenSolidWorksDocument("/m/a.sldasm"));
  EXPECT_FALSE(OpenSolidWorksDocument("/m/B.SLDASM"));
  ASSERT_EQ(app->Opened.size(), 2u);
  EXPECT_EQ(app->Opened[0].second, 2);
  EXPECT_EQ(app->Opened[1].second, 1);
  // no running application: no list
  running = false;
  titles.reset();
  EXPECT_FALSE(GetSolidWorksDocuments(titles));
  EXPECT_FALSE(titles);
  EXPECT_FALSE(ActivateSolidWorksDocument("Part1.SLDPRT"));
  // no active document: nothing converted, the old text stays
  const std::vector<std::string> before = *CadOutputLines;
  app->Active = nullptr;
  EXPECT_FALSE(SolidWorksConvert());
  EXPECT_EQ(*CadOutputLines, before);
  // nothing that can be created: the failure reaches the caller
  CadServices().CreateSolidWorks = nullptr;
  EXPECT_THROW(SolidWorksConvert(), TCadServerError);
}

TEST_F(SolidWorksReaderTest, ConverterWritesFaceAndEdgeBlocks) {
  CadConverterWriters = true;
  SolidWorksImportEdges = true;
  TScriptedDocument& doc = app->AddDocument("Can", 1);
  TScriptedBody& body = doc.AddBody();
  body.Mass = std::vector<double>(12, 0.0);
  // a cylinder face bounded by two full circles, a top face sharing one of them
  auto circle = [&](double z) {
    auto e = std::make_unique<TScriptedEdge>();
    e->Params = std::vector<double>{0.1, 0, z, 0.1, 0, z, 0, 2 * M_PI, 0, 0, 0};
    e->Curve = std::make_unique<TScriptedCurve>();
    e->Curve->Kind = TScriptedCurve::kCircle;
    e->Curve->Params = std::vector<double>{0, 0, z, 0, 0, 1, 0.1};
    body.EdgeStore.push_back(std::move(e));
    return body.EdgeStore.back().get();
  };
  TScriptedEdge* bottom = circle(0);
  TScriptedEdge* top = circle(1);
  TScriptedFace& side = body.AddFace(Triangle());
  side.EdgeList = {bottom, top};
  side.Material = std::vector<double>{1, 0, 0, 0, 0, 0, 0.5, 0, 0};
  TScriptedFace& lid = body.AddFace({});
  lid.EdgeList = {top};
  const std::vector<std::string> out = Convert();
  // the frame of a circle about z: first column z x y
  EXPECT_EQ(Block(out, "  with edge; type=arc; tmin=0; tmax=6.28318530717959;", 14),
            (std::vector<std::string>{
                "  with edge; type=arc; tmin=0; tmax=6.28318530717959;",
                "  param=0,0,0,-1,0,0,0,-1,0,0,0,1,0.1,360,;",
                "  with edge; type=arc; tmin=0; tmax=6.28318530717959;",
                "  param=0,0,1,-1,0,0,0,-1,0,0,0,1,0.1,360,;",
                "with face; type=;", "  startindex=1;", "  endindex=1;", "  material=255,0,0,0,128;",
                "  edges=0,1,;",
                "with face; type=;", "  startindex=2;", "  endindex=1;", "  edges=1,;", "with end;"}));
  // without the edges box: empty edge lists and no edge blocks
  SolidWorksImportEdges = false;
  const std::vector<std::string> plain = Convert();
  EXPECT_EQ(std::count_if(plain.begin(), plain.end(), [](const std::string& l) { return l.find("with edge;") != std::string::npos; }), 0);
  EXPECT_EQ(plain[plain.size() - 2], "  edges=;");
  // the converter's text reads back with the faces on the part's image
  TQWCADObject model(nullptr);
  EXPECT_TRUE(model.ReadQWCadFile(Text(out), true, false));
  EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace QW_UNIT
}  // namespace qw


namespace qw {
namespace QW_UNIT {

TEST(KompasImport, SaysPlainlyThatKompasIsNotAvailable) {
  std::vector<std::string> shown;
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    shown.push_back(r.Msg);
    return mrOk;
  };
  std::unique_ptr<std::vector<std::string>> list;
  bool tooOld = true;
  EXPECT_FALSE(GetKompasDocuments(list, tooOld, "Kompas.Application.5"));
  EXPECT_FALSE(tooOld);
  EXPECT_FALSE(list);
  EXPECT_TRUE(shown.empty());
  TQWCADObject model(nullptr);
  EXPECT_FALSE(LoadKompasDocument("/tmp/a.m3d", false, "KSINVISIBLE.Application.5"));
  EXPECT_FALSE(ConvertKompasDocument(model, false, "Kompas.Application.5"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("KOMPAS-3D is not available"), std::string::npos) << shown[0];
  EXPECT_EQ(model.PartList.Count(), 0);
  foundation::ResetServices();
}

}  // namespace QW_UNIT
}  // namespace qw
