// STEP files converted through the STEP document into the CAD text: files
// written by hand in millimetres and in metres (a block, a rod and an
// assembly of both), and an assembly of a box, a cylinder and a sphere (the
// sphere in a sub-assembly) made with OpenCASCADE; masses, centres, inertia
// tensors, placements, triangles and edges against the closed forms of the
// solids in metres.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/curves.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "cad/step/step_document.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"

namespace qw {
namespace QW_UNIT {

using Mat = Eigen::Matrix3d;
using Vec = Eigen::Vector3d;

constexpr double kA = 0.2, kB = 0.1, kC = 0.05;  // box
constexpr double kR = 0.03, kH = 0.12;           // cylinder
constexpr double kS = 0.04;                       // sphere

gp_Trsf Turn(double angle, double x, double y, double z) {
  gp_Trsf t;
  t.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), angle);
  gp_Trsf m;
  m.SetTranslation(gp_Vec(x, y, z));
  return m * t;
}

Mat Rot(const gp_Trsf& t) {
  Mat r;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r(i, k) = t.Value(i + 1, k + 1);
  return r;
}
Vec Pos(const gp_Trsf& t) { return {t.TranslationPart().X(), t.TranslationPart().Y(), t.TranslationPart().Z()}; }

// the assembly file: Box turned by 30 degrees, Cylinder moved, Sphere in Sub moved twice
std::string WriteAssembly(const std::string& file, gp_Trsf& boxAt, gp_Trsf& cylAt, gp_Trsf& sphereAt) {
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  app->NewDocument("MDTV-XCAF", doc);
  // the shapes are in metres; the writer puts them down in its own millimetres
  XCAFDoc_DocumentTool::SetLengthUnit(doc, 1.0);
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const TDF_Label top = tool->NewShape();
  TDataStd_Name::Set(top, "Rig");
  const TDF_Label sub = tool->NewShape();
  TDataStd_Name::Set(sub, "Sub");
  const TDF_Label box = tool->AddShape(BRepPrimAPI_MakeBox(kA, kB, kC).Shape(), false);
  TDataStd_Name::Set(box, "Box");
  const TDF_Label cyl = tool->AddShape(BRepPrimAPI_MakeCylinder(kR, kH).Shape(), false);
  TDataStd_Name::Set(cyl, "Cylinder");
  const TDF_Label sph = tool->AddShape(BRepPrimAPI_MakeSphere(kS).Shape(), false);
  TDataStd_Name::Set(sph, "Sphere");
  boxAt = Turn(M_PI / 6, 0.1, 0.2, 0.3);
  cylAt = Turn(0, -0.3, 0, 0);
  const gp_Trsf subAt = Turn(M_PI / 2, 0, 0.5, 0), inSub = Turn(0, 0.1, 0, 0.05);
  sphereAt = subAt * inSub;
  TDataStd_Name::Set(tool->AddComponent(sub, sph, TopLoc_Location(inSub)), "Sphere-1");
  TDataStd_Name::Set(tool->AddComponent(top, box, TopLoc_Location(boxAt)), "Box-1");
  TDataStd_Name::Set(tool->AddComponent(top, cyl, TopLoc_Location(cylAt)), "Cylinder-1");
  TDataStd_Name::Set(tool->AddComponent(top, sub, TopLoc_Location(subAt)), "Sub-1");
  tool->UpdateAssemblies();
  STEPCAFControl_Writer writer;
  writer.SetNameMode(true);
  EXPECT_TRUE(writer.Transfer(doc, STEPControl_AsIs));
  EXPECT_EQ(writer.Write(file.c_str()), IFSelect_RetDone);
  app->Close(doc);
  return file;
}

// the triangles of each part's image in the CAD text: their area and the box around their corners
struct TImage {
  double Area = 0;
  Vec Low = Vec::Constant(1e30), High = Vec::Constant(-1e30);
};
std::map<std::string, TImage> Images(const std::vector<std::string>& lines) {
  std::map<std::string, TImage> images;
  std::string part;
  std::vector<Vec> v;
  enum { none, vertices, faces } mode = none;
  for (const std::string& l : lines) {
    const std::string t = Trim(l);
    if (t.starts_with("name=\"")) part = t.substr(6, t.size() - 8);
    if (t == "Vertices = {") {
      mode = vertices;
      v.clear();
      continue;
    }
    if (t == "Faces = {") {
      mode = faces;
      continue;
    }
    if (t == "};") {
      mode = none;
      continue;
    }
    double a, b, c;
    if (mode != none && std::sscanf(t.c_str(), "%lf,%lf,%lf", &a, &b, &c) == 3) {
      TImage& image = images[part];
      if (mode == vertices) {
        v.emplace_back(a, b, c);
        image.Low = image.Low.cwiseMin(v.back());
        image.High = image.High.cwiseMax(v.back());
      } else {
        const Vec p = v.at(static_cast<size_t>(a) - 1), q = v.at(static_cast<size_t>(b) - 1),
                  r = v.at(static_cast<size_t>(c) - 1);
        image.Area += 0.5 * (q - p).cross(r - p).norm();
      }
    }
  }
  return images;
}

TEST(StepDocument, BoxCylinderAndSphereMatchTheirClosedForms) {
  const std::string file = (std::filesystem::temp_directory_path() / "qw_step_rig.step").string();
  gp_Trsf boxAt, cylAt, sphereAt;
  WriteAssembly(file, boxAt, cylAt, sphereAt);
  sw::TStepApplication app;
  CadServices().RunningSolidWorks = [] { return nullptr; };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
  const double rho = 2700;
  SolidWorksDensity = rho;
  ASSERT_TRUE(OpenSolidWorksDocument(file)) << app.LastError;
  ASSERT_TRUE(SolidWorksConvert());
  const std::vector<std::string> out = *CadOutputLines;
  std::string text;
  for (const std::string& l : out) text += l + "\r\n";
  TQWCADObject model(nullptr);
  ASSERT_TRUE(model.ReadQWCadFile(text, true, true));
  ASSERT_EQ(model.PartList.Count(), 3);
  ASSERT_EQ(model.Assembly->SubAssemblyList.Count(), 1);
  EXPECT_EQ(model.Assembly->SubAssemblyList[0]->Name, "Sub-1");
  EXPECT_EQ(model.MateList.Count(), 0);

  struct Solid {
    std::string Name;
    double Mass;
    Vec LocalCentre;
    Mat LocalTensor;
    gp_Trsf At;
    double Area;
  };
  const double mb = rho * kA * kB * kC, mc = rho * M_PI * kR * kR * kH, ms = rho * 4.0 / 3 * M_PI * kS * kS * kS;
  const Solid solids[] = {
      {"Box-1", mb, {kA / 2, kB / 2, kC / 2},
       (Vec(kB * kB + kC * kC, kA * kA + kC * kC, kA * kA + kB * kB) * mb / 12).asDiagonal(), boxAt,
       2 * (kA * kB + kB * kC + kA * kC)},
      {"Cylinder-1", mc, {0, 0, kH / 2},
       Vec(mc * (3 * kR * kR + kH * kH) / 12, mc * (3 * kR * kR + kH * kH) / 12, mc * kR * kR / 2).asDiagonal(), cylAt,
       2 * M_PI * kR * kR + 2 * M_PI * kR * kH},
      {"Sub-1.Sphere-1", ms, {0, 0, 0}, (Vec::Ones() * 0.4 * ms * kS * kS).asDiagonal(), sphereAt,
       4 * M_PI * kS * kS},
  };
  const std::map<std::string, TImage> images = Images(out);
  for (const Solid& s : solids) {
    TPart* p = model.GetPartByName(s.Name);
    ASSERT_TRUE(p) << s.Name;
    EXPECT_NEAR(p->mass, s.Mass, 1e-6 * s.Mass) << s.Name;
    const Vec centre = Pos(s.At) + Rot(s.At) * s.LocalCentre;
    const Vec got(p->CenterOFMass.x, p->CenterOFMass.y, p->CenterOFMass.z);
    EXPECT_LT((got - centre).norm(), 1e-6 * centre.norm() + 1e-12) << s.Name;
    const Mat tensor = Rot(s.At) * s.LocalTensor * Rot(s.At).transpose();
    Mat t;
    t << p->Ix, p->Ixy, p->Ixz, p->Ixy, p->Iy, p->Iyz, p->Ixz, p->Iyz, p->Iz;
    EXPECT_LT((t - tensor).norm(), 1e-6 * tensor.norm()) << s.Name << "\n" << t << "\n" << tensor;
    // the placement of the part
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p->A1l.m[3 * i + k], Rot(s.At)(i, k), 1e-12) << s.Name;
    EXPECT_NEAR(p->r1l.y, Pos(s.At).y(), 1e-12) << s.Name;
    ASSERT_TRUE(images.count(s.Name)) << s.Name;
    EXPECT_NEAR(images.at(s.Name).Area, s.Area, 1e-3 * s.Area) << s.Name;
  }
  // the model built from it: a body per part, no joints between them
  TQWCADObject built(nullptr);
  ASSERT_TRUE(built.ReadQWCadFile(text, true, false));
  EXPECT_EQ(built.BodyList.Count(), 3);
  cad::ResetServices();
  std::filesystem::remove(file);
}

TEST(StepDocument, FacesAndEdgesOfTheConvertersText) {
  struct Case {
    const char* Name;
    TopoDS_Shape Shape;
    size_t Faces, Edges;  // face blocks, distinct edges
    const char* Kinds;    // edge kinds in order of first use
  };
  const Case cases[] = {
      // every edge of a box bounds two faces: twelve lines, each written once
      {"box", BRepPrimAPI_MakeBox(kA, kB, kC).Shape(), 6, 12, "straight"},
      // the side of a cylinder: its two full circles and its seam
      {"cylinder", BRepPrimAPI_MakeCylinder(kR, kH).Shape(), 3, 3, "arc straight"},
  };
  for (const Case& c : cases) {
    const std::string file = (std::filesystem::temp_directory_path() / (std::string("qw_step_") + c.Name + ".stp")).string();
    STEPControl_Writer w;
    // the shape in metres, written in millimetres
    w.Model()->SetLocalLengthUnit(1000);
    w.Transfer(c.Shape, STEPControl_AsIs);
    ASSERT_EQ(w.Write(file.c_str()), IFSelect_RetDone);
    sw::TStepApplication app;
    CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
    CadConverterWriters = true;
    SolidWorksImportEdges = true;
    ASSERT_TRUE(OpenSolidWorksDocument(file)) << app.LastError;
    ASSERT_TRUE(SolidWorksConvert());
    const std::vector<std::string> out = *CadOutputLines;
    CadConverterWriters = false;
    SolidWorksImportEdges = false;
    cad::ResetServices();
    std::filesystem::remove(file);
    std::vector<std::string> kinds;
    size_t edges = 0, faces = 0, arcs360 = 0;
    int32_t triangles = 0, covered = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      const std::string& l = out[i];
      if (l.starts_with("  with edge; type=")) {
        ++edges;
        const std::string k = l.substr(18, l.find(';', 18) - 18);
        if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
        if (k == "arc" && out[i + 1].ends_with(",360,;")) ++arcs360;
      }
      if (l == "with face; type=;") {
        ++faces;
        int32_t a = 0, b = 0;
        ASSERT_EQ(std::sscanf(out[i + 1].c_str(), "  startindex=%d;", &a), 1);
        ASSERT_EQ(std::sscanf(out[i + 2].c_str(), "  endindex=%d;", &b), 1);
        EXPECT_EQ(a, covered + 1) << c.Name << ": the faces take the triangles in turn";
        covered = b;
        // each edge index of the face names an edge block
        const std::string list = out[i + 3].substr(8);
        for (const std::string& e : StrToStringList(list.substr(0, list.size() - 1), ',')) {
          if (!Trim(e).empty()) {
            EXPECT_LT(std::stoul(e), c.Edges) << c.Name;
          }
        }
      }
      if (l == "  Faces = {")
        for (size_t k = i + 1; k < out.size() && out[k] != "  };"; ++k) ++triangles;
    }
    EXPECT_EQ(faces, c.Faces) << c.Name;
    EXPECT_EQ(edges, c.Edges) << c.Name;
    EXPECT_EQ(covered, triangles) << c.Name;
    std::string k;
    for (const std::string& s : kinds) k += (k.empty() ? "" : " ") + s;
    EXPECT_EQ(k, c.Kinds) << c.Name;
    if (std::string(c.Name) == "cylinder") {
      EXPECT_EQ(arcs360, 2u);
    }
    // the text reads back with its faces and edges on the part's image
    std::string text;
    for (const std::string& l : out) text += l + "\r\n";
    TQWCADObject model(nullptr);
    EXPECT_TRUE(model.ReadQWCadFile(text, true, false)) << c.Name;
  }
}

// the files written by hand: the block of 100 x 50 x 20 mm in millimetres, the
// rod of radius 0.03 m and length 0.12 m in metres, and the rig, an assembly
// of both in millimetres
std::string Fixture(const char* name) { return std::string(QW_STEP_FIXTURES) + "/" + name; }
constexpr double kBlockA = 0.1, kBlockB = 0.05, kBlockC = 0.02;
constexpr double kRodR = 0.03, kRodH = 0.12;

// the CAD text of a STEP file as the reader converts it (with the converter's
// face and edge blocks when edges is set)
std::vector<std::string> Convert(const std::string& file, double density, bool edges) {
  sw::TStepApplication app;
  CadServices().RunningSolidWorks = [] { return static_cast<sw::IApplication*>(nullptr); };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
  SolidWorksDensity = density;
  CadConverterWriters = edges;
  SolidWorksImportEdges = edges;
  std::vector<std::string> out;
  if (OpenSolidWorksDocument(file) && SolidWorksConvert() && CadOutputLines) {
    out = *CadOutputLines;
  } else {
    ADD_FAILURE() << file << ": " << app.LastError;
  }
  CadConverterWriters = false;
  SolidWorksImportEdges = false;
  cad::ResetServices();
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

Mat Columns(const Vec& x, const Vec& y, const Vec& z) {
  Mat m;
  m.col(0) = x, m.col(1) = y, m.col(2) = z;
  return m;
}

TEST(StepDocument, HandWrittenFilesComeOutInMetresWhateverUnitTheyDeclare) {
  const double rho = 7800;
  const double mb = rho * kBlockA * kBlockB * kBlockC, mr = rho * M_PI * kRodR * kRodR * kRodH;
  struct Solid {
    std::string Name;  // "" for the one part of a part document
    double Mass;
    Vec LocalCentre;
    Mat LocalTensor;
    Mat Turn;  // columns: the part's axes in the document
    Vec At;
    double Area;
    Vec Low, High;  // the part's own box
  };
  const Mat kIdentity = Mat::Identity();
  const Solid block{"",
                    mb,
                    {kBlockA / 2, kBlockB / 2, kBlockC / 2},
                    (Vec(kBlockB * kBlockB + kBlockC * kBlockC, kBlockA * kBlockA + kBlockC * kBlockC,
                         kBlockA * kBlockA + kBlockB * kBlockB) *
                     mb / 12)
                        .asDiagonal(),
                    kIdentity,
                    Vec::Zero(),
                    2 * (kBlockA * kBlockB + kBlockB * kBlockC + kBlockA * kBlockC),
                    Vec::Zero(),
                    {kBlockA, kBlockB, kBlockC}};
  const Solid rod{"",
                  mr,
                  {0, 0, kRodH / 2},
                  Vec(mr * (3 * kRodR * kRodR + kRodH * kRodH) / 12, mr * (3 * kRodR * kRodR + kRodH * kRodH) / 12,
                      mr * kRodR * kRodR / 2)
                      .asDiagonal(),
                  kIdentity,
                  Vec::Zero(),
                  2 * M_PI * kRodR * kRodR + 2 * M_PI * kRodR * kRodH,
                  {-kRodR, -kRodR, 0},
                  {kRodR, kRodR, kRodH}};
  // in the rig the block is turned by 90 degrees about z and moved by 0.2 m along x;
  // the rod lies along x at (0, 0.1, 0.05)
  Solid rigBlock = block, rigRod = rod;
  rigBlock.Name = "Block-1";
  rigBlock.Turn = Columns(Vec::UnitY(), -Vec::UnitX(), Vec::UnitZ());
  rigBlock.At = {0.2, 0, 0};
  rigRod.Name = "Rod-1";
  rigRod.Turn = Columns(Vec::UnitY(), Vec::UnitZ(), Vec::UnitX());
  rigRod.At = {0, 0.1, 0.05};
  struct Case {
    const char* File;
    std::vector<Solid> Solids;
  };
  const Case cases[] = {
      {"block_mm.step", {block}},
      {"rod_m.step", {rod}},
      {"rig_mm.step", {rigBlock, rigRod}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::vector<std::string> out = Convert(Fixture(c.File), rho, false);
    TQWCADObject model(nullptr);
    ASSERT_TRUE(model.ReadQWCadFile(Joined(out), true, true));
    ASSERT_EQ(model.PartList.Count(), static_cast<int32_t>(c.Solids.size()));
    const std::map<std::string, TImage> images = Images(out);
    for (const Solid& s : c.Solids) {
      SCOPED_TRACE(s.Name);
      TPart* p = s.Name.empty() ? model.PartList[0] : model.GetPartByName(s.Name);
      ASSERT_TRUE(p);
      EXPECT_NEAR(p->mass, s.Mass, 1e-9 * s.Mass);
      const Vec centre = s.At + s.Turn * s.LocalCentre;
      EXPECT_LT((Vec(p->CenterOFMass.x, p->CenterOFMass.y, p->CenterOFMass.z) - centre).norm(), 1e-9) << centre;
      const Mat tensor = s.Turn * s.LocalTensor * s.Turn.transpose();
      Mat t;
      t << p->Ix, p->Ixy, p->Ixz, p->Ixy, p->Iy, p->Iyz, p->Ixz, p->Iyz, p->Iz;
      EXPECT_LT((t - tensor).norm(), 1e-9 * tensor.norm()) << "\n" << t << "\n" << tensor;
      // the placement of the part
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p->A1l.m[3 * i + k], s.Turn(i, k), 1e-12);
      EXPECT_LT((Vec(p->r1l.x, p->r1l.y, p->r1l.z) - s.At).norm(), 1e-12);
      // its triangles in its own frame: the surface's area, the solid's box
      const TImage& image = images.at(p->GetName());
      EXPECT_NEAR(image.Area, s.Area, 1e-3 * s.Area);
      EXPECT_LT((image.Low - s.Low).norm(), 1e-3 * (s.High - s.Low).norm()) << image.Low;
      EXPECT_LT((image.High - s.High).norm(), 1e-3 * (s.High - s.Low).norm()) << image.High;
    }
  }
}

TEST(StepDocument, EdgesOfHandWrittenFilesLieOnTheirSolidsInMetres) {
  struct Case {
    const char* File;
    std::map<std::string, int> Kinds;             // edges of each kind
    double Length;                                // of all edges together
    std::function<double(const Vec&)> Distance;  // of a point from the solid's edges
  };
  auto blockEdges = [](const Vec& p) {
    // a point on an edge of the block has two of its coordinates at a face of it
    const Vec size(kBlockA, kBlockB, kBlockC);
    Vec off;
    for (int i = 0; i < 3; ++i) off(i) = std::min(std::fabs(p(i)), std::fabs(p(i) - size(i)));
    std::sort(off.data(), off.data() + 3);
    return off(0) + off(1) + (p.array() < -1e-9 || p.array() > size.array() + 1e-9).count();
  };
  auto rodEdges = [](const Vec& p) {
    // the rims and the seam at x = r: on the side, at an end or on the seam
    const double side = std::fabs(std::hypot(p.x(), p.y()) - kRodR);
    const double end = std::min(std::fabs(p.z()), std::fabs(p.z() - kRodH));
    const double seam = std::fabs(p.x() - kRodR) + std::fabs(p.y()) + (p.z() < 0 || p.z() > kRodH);
    return side + std::min(end, seam);
  };
  const Case cases[] = {
      {"block_mm.step", {{"straight", 12}}, 4 * (kBlockA + kBlockB + kBlockC), blockEdges},
      {"rod_m.step", {{"arc", 2}, {"straight", 1}}, 2 * 2 * M_PI * kRodR + kRodH, rodEdges},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::vector<std::string> out = Convert(Fixture(c.File), 7800, true);
    TQWCADObject model(nullptr);
    ASSERT_TRUE(model.ReadQWCadFile(Joined(out), true, false));
    // the edges on the images of the model
    std::vector<TReadWriteElement*> edges;
    for (int32_t i = 0; i < model.GOList.Count(); ++i)
      if (auto* go = dynamic_cast<TGraphicObject*>(model.GOList.GetItem(i)))
        for (TGraphicElement* ge : go->GEList)
          if (ge && ge->gEdges)
            for (TReadWriteElement* e : *ge->gEdges) edges.push_back(e);
    std::map<std::string, int> kinds;
    double length = 0, farthest = 0;
    Vec worst = Vec::Zero();
    for (TReadWriteElement* e : edges) {
      auto* edge = dynamic_cast<T3DCurve*>(e);
      ASSERT_TRUE(edge && edge->CurveParam);
      ++kinds[edge->TypeName()];
      // the curve walked in small steps: its length, each point on the solid's edges
      constexpr int kSteps = 400;
      TVector3 q = edge->CurveParam->GetPoint(0);
      for (int i = 0; i <= kSteps; ++i) {
        const TVector3 r = edge->CurveParam->GetPoint(static_cast<double>(i) / kSteps);
        const Vec p(r.x, r.y, r.z);
        if (c.Distance(p) > farthest) farthest = c.Distance(p), worst = p;
        length += (p - Vec(q.x, q.y, q.z)).norm();
        q = r;
      }
    }
    EXPECT_EQ(kinds, c.Kinds);
    EXPECT_LT(farthest, 1e-9) << "a point at " << worst.transpose();
    EXPECT_NEAR(length, c.Length, 1e-4 * c.Length);
  }
}

TEST(StepDocument, FilesThatAreNoStepOrUnreadableOpenNothing) {
  sw::TStepApplication app;
  const std::string bad = (std::filesystem::temp_directory_path() / "qw_step_bad.stp").string();
  {
    FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("ISO-10303-21;\nthis is no step data\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(app.OpenDoc(bad, 1), nullptr);
  EXPECT_FALSE(app.LastError.empty());
  EXPECT_EQ(app.OpenDoc("/tmp/part.sldprt", 1), nullptr);
  EXPECT_EQ(app.OpenDoc("/tmp/none/missing.step", 1), nullptr);
  EXPECT_EQ(app.ActiveDoc(), nullptr);
  EXPECT_TRUE(sw::TStepApplication::IsStepFile("A.STEP"));
  std::filesystem::remove(bad);
}

}  // namespace QW_UNIT
}  // namespace qw
