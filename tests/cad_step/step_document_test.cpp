// A STEP assembly of a box, a cylinder and a sphere (the sphere in a
// sub-assembly), made here with OpenCASCADE, converted through the STEP
// document into the CAD text: masses, centres and inertia tensors against
// the closed forms of the solids, the triangles against their surface areas.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <Eigen/Dense>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "cad/step/step_document.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"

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

// the area of the triangles of each part's image in the CAD text
std::map<std::string, double> Areas(const std::vector<std::string>& lines) {
  std::map<std::string, double> areas;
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
      if (mode == vertices) v.emplace_back(a, b, c);
      else {
        const Vec p = v.at(static_cast<size_t>(a) - 1), q = v.at(static_cast<size_t>(b) - 1),
                  r = v.at(static_cast<size_t>(c) - 1);
        areas[part] += 0.5 * (q - p).cross(r - p).norm();
      }
    }
  }
  return areas;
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
  const std::map<std::string, double> areas = Areas(out);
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
    ASSERT_TRUE(areas.count(s.Name)) << s.Name;
    EXPECT_NEAR(areas.at(s.Name), s.Area, 1e-3 * s.Area) << s.Name;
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
