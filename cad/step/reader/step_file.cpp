/*
 * Loads a STEP file into an OpenCASCADE document and turns it into a tree of objects that answer
 * the CAD interface from OpenCASCADE shapes. ReadStepFile chooses between a single part, whose
 * solids become the document's bodies, and an assembly, whose labels AddComponent walks down from
 * the root. Bodies mesh their solid and list its faces when they are built, while a face gathers
 * its edges at the first request. Parents own their children through unique_ptr and hand out raw
 * pointers, so a pointer is good as long as the document lives.
 */
#include "cad/step/reader/step_file.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopExp.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qw::sw {

namespace {

// An empty result means the label carries no name; the callers then fall back to another name or a
// numbered one.
std::string LabelName(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) return {};
  return TCollection_AsciiString(name->Get()).ToCString();
}

std::vector<double> Xyz(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }

// The parameter calls suit one curve type each: ask IsCircle, IsEllipse or IsBspline first,
// because OpenCASCADE throws when a curve is asked for a form it does not have.
class TStepCurve : public ICurve {
 public:
  explicit TStepCurve(const TopoDS_Edge& e) : fCurve(e) {}
  bool IsCircle() override { return fCurve.GetType() == GeomAbs_Circle; }
  bool IsEllipse() override { return fCurve.GetType() == GeomAbs_Ellipse; }
  bool IsLine() override { return fCurve.GetType() == GeomAbs_Line; }
  bool IsBspline() override { return fCurve.GetType() == GeomAbs_BSplineCurve; }
  TDoubles CircleParams() override {
    const gp_Circ c = fCurve.Circle();
    const gp_Dir a = c.Axis().Direction();
    // Seven numbers: centre, axis direction, radius.
    return std::vector<double>{c.Location().X(), c.Location().Y(), c.Location().Z(), a.X(), a.Y(), a.Z(), c.Radius()};
  }
  TDoubles EllipseParams() override {
    const gp_Elips e = fCurve.Ellipse();
    const gp_Dir x = e.XAxis().Direction(), y = e.YAxis().Direction();
    // Eleven numbers: centre, major radius and its direction, then minor radius and its direction.
    return std::vector<double>{e.Location().X(), e.Location().Y(), e.Location().Z(), e.MajorRadius(), x.X(), x.Y(),
                               x.Z(), e.MinorRadius(), y.X(), y.Y(), y.Z()};
  }
  // dimension and order, count and periodic flag, the knot sequence, the poles (with weights when rational)
  TDoubles BsplineParams() override {
    // Works on a copy, since SetNotPeriodic changes the curve in place and the geometry may be
    // shared with the shape.
    Handle(Geom_BSplineCurve) b = Handle(Geom_BSplineCurve)::DownCast(fCurve.BSpline()->Copy());
    // Without a period the knot sequence has exactly poles + order entries, which lets a reader of
    // the list find where the poles begin.
    if (b->IsPeriodic()) b->SetNotPeriodic();
    const int d = b->IsRational() ? 4 : 3, order = b->Degree() + 1, n = b->NbPoles();
    // A plain cubic with 4 poles gives 2 packed values, 4 + 4 = 8 knots and 4 * 3 = 12
    // coordinates, 22 in all; a rational one has 4 numbers a pole and comes to 26. The periodic
    // flag is 0 because the period was taken out above.
    std::vector<double> v{PackInts(d, order), PackInts(n, 0)};
    const TColStd_Array1OfReal& knots = b->KnotSequence();
    for (int i = knots.Lower(); i <= knots.Upper(); ++i) v.push_back(knots(i));
    for (int i = 1; i <= n; ++i) {
      const gp_Pnt p = b->Pole(i);
      v.insert(v.end(), {p.X(), p.Y(), p.Z()});
      // The pole's coordinates are not multiplied by the weight; the weight just follows them.
      if (d == 4) v.push_back(b->Weight(i));
    }
    return v;
  }

 private:
  BRepAdaptor_Curve fCurve;
};

// One edge as one face meets it: the orientation kept in fEdge is that of the face's boundary, so
// an edge shared by two faces has a separate object in each.
class TStepEdge : public IEdge {
 public:
  explicit TStepEdge(const TopoDS_Edge& e) : fEdge(e) {
    // A degenerated edge, such as the one at the pole of a sphere, has no curve in space; fCurve
    // stays null and GetCurve returns null for it.
    if (!BRep_Tool::Degenerated(e)) fCurve = std::make_unique<TStepCurve>(e);
  }
  // Eleven numbers: start point at 0 to 2, end point at 3 to 5, the curve parameters of the two
  // ends at 6 and 7, then three zeros that fill up the layout.
  TDoubles Parameters() override {
    double first = 0, last = 0;
    BRep_Tool::Range(fEdge, first, last);
    std::vector<double> v = StartVertexPoint();
    const std::vector<double> e = EndVertexPoint();
    v.insert(v.end(), e.begin(), e.end());
    v.insert(v.end(), {first, last, 0, 0, 0});
    return v;
  }
  ICurve* GetCurve() override { return fCurve.get(); }
  // The false keeps TopExp from swapping the vertices of a reversed edge, so start and end stay in
  // step with first and last in Parameters. The direction along the face is told by SameSenseAs
  // alone.
  std::vector<double> StartVertexPoint() override { return Xyz(BRep_Tool::Pnt(TopExp::FirstVertex(fEdge, false))); }
  std::vector<double> EndVertexPoint() override { return Xyz(BRep_Tool::Pnt(TopExp::LastVertex(fEdge, false))); }
  // the vertices as the edge runs (whatever face); the sense as the face's boundary runs it
  bool SameSenseAs(IFace*) override { return fEdge.Orientation() == TopAbs_FORWARD; }

 private:
  TopoDS_Edge fEdge;
  std::unique_ptr<TStepCurve> fCurve;
};

class TStepFace : public IFace {
 public:
  explicit TStepFace(const TopoDS_Face& f) : fFace(f) {}
  TDoubles MaterialValues() override { return std::nullopt; }
  // Nine floats a triangle, three corners of x, y, z. The mesh must exist already: the TStepBody
  // constructor makes it. A face without one gives an empty list, not nullopt.
  std::optional<std::vector<float>> Triangles() override {
    TopLoc_Location loc;
    Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(fFace, loc);
    std::vector<float> r;
    if (tri.IsNull()) return r;
    // The mesh nodes lie in the face's own coordinates; the location brings them into those of the
    // solid.
    const gp_Trsf t = loc.Transformation();
    const bool reversed = fFace.Orientation() == TopAbs_REVERSED;
    r.reserve(static_cast<size_t>(tri->NbTriangles()) * 9);
    for (int i = 1; i <= tri->NbTriangles(); ++i) {
      int n[3];
      tri->Triangle(i).Get(n[0], n[1], n[2]);
      // The mesh follows the surface, not the face. On a reversed face corners 1, 2, 3 become 1,
      // 3, 2, which turns the winding so that the normal points out of the solid.
      if (reversed) std::swap(n[1], n[2]);
      for (int k : n) {
        const gp_Pnt p = tri->Node(k).Transformed(t);
        r.push_back(static_cast<float>(p.X()));
        r.push_back(static_cast<float>(p.Y()));
        r.push_back(static_cast<float>(p.Z()));
      }
    }
    return r;
  }
  IFace* NextFace() override { return Next; }
  std::vector<IEdge*> Edges() override {
    // Filled once and then kept, so the pointers handed out earlier stay valid. The explorer meets
    // a seam edge, as on a full cylinder, twice with opposite orientations, and it is listed
    // twice.
    if (fEdges.empty())
      for (TopExp_Explorer e(fFace, TopAbs_EDGE); e.More(); e.Next())
        fEdges.push_back(std::make_unique<TStepEdge>(TopoDS::Edge(e.Current())));
    std::vector<IEdge*> r;
    for (auto& e : fEdges) r.push_back(e.get());
    return r;
  }
  IFeature* Feature() override { return nullptr; }
  // The next face of the same body, set by TStepBody and not owned; null at the last face.
  IFace* Next = nullptr;

 private:
  TopoDS_Face fFace;
  std::vector<std::unique_ptr<TStepEdge>> fEdges;
};

class TStepBody : public IBody {
 public:
  // Meshing comes first and stores the triangles in the shape itself, where TStepFace::Triangles
  // finds them later.
  explicit TStepBody(const TopoDS_Shape& solid) : fSolid(solid) {
    // the faces in triangles fine enough for areas and drawing (0.5 mm, 0.05 rad)
    BRepMesh_IncrementalMesh mesh(fSolid, 0.0005, true, 0.05, false);
    for (TopExp_Explorer e(fSolid, TopAbs_FACE); e.More(); e.Next()) {
      fFaces.push_back(std::make_unique<TStepFace>(TopoDS::Face(e.Current())));
      // Links the face before to the new one: when the second face is added, the first one's Next
      // is set to it. The faces are held by pointer, so growth of the vector does not break the
      // chain.
      if (fFaces.size() > 1) fFaces[fFaces.size() - 2]->Next = fFaces.back().get();
    }
  }
  // OpenCASCADE computes with density 1, so Mass() is the volume, in cubic metres here. A cube of
  // 0.1 m at density 7800 has volume 0.001 and mass 7.8. Places 3 and 4 are left at zero, mass is
  // at 5 and the tensor at 6 to 11 as xx, yy, zz, xy, xz, yz.
  TDoubles MassProperties(double density) override {
    GProp_GProps props;
    BRepGProp::VolumeProperties(fSolid, props);
    const gp_Pnt c = props.CentreOfMass();
    // the tensor about the centre of mass (products with their tensor sign)
    const gp_Mat j = props.MatrixOfInertia();
    return std::vector<double>{c.X(),
                               c.Y(),
                               c.Z(),
                               0,
                               0,
                               props.Mass() * density,
                               j(1, 1) * density,
                               j(2, 2) * density,
                               j(3, 3) * density,
                               j(1, 2) * density,
                               j(1, 3) * density,
                               j(2, 3) * density};
  }
  TDoubles MaterialValues() override { return std::nullopt; }
  int32_t FaceCount() override { return static_cast<int32_t>(fFaces.size()); }
  IFace* FirstFace() override { return fFaces.empty() ? nullptr : fFaces.front().get(); }

 private:
  TopoDS_Shape fSolid;
  std::vector<std::unique_ptr<TStepFace>> fFaces;
};

// Takes solids only: loose shells, faces and wires give no body. Each solid is meshed here, as its
// TStepBody is built.
std::vector<std::unique_ptr<TStepBody>> SolidsOf(const TopoDS_Shape& shape) {
  std::vector<std::unique_ptr<TStepBody>> r;
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) r.push_back(std::make_unique<TStepBody>(e.Current()));
  return r;
}

class TStepComponent : public IComponent2 {
 public:
  std::vector<IComponent2*> GetChildren() override {
    std::vector<IComponent2*> r;
    for (auto& c : Children) r.push_back(c.get());
    return r;
  }
  int32_t ChildCount() override { return static_cast<int32_t>(Children.size()); }
  std::string Name() override { return ComponentName; }
  IDocument* Document() override { return nullptr; }
  bool Fixed() override { return false; }
  TDoubles MaterialValues() override { return std::nullopt; }
  // The rotation goes out column by column, the images of the x, y and z axes, then the
  // translation at 9 to 11. A quarter turn about z starts 0, 1, 0, -1, 0, 0.
  TDoubles Transform() override {
    std::vector<double> e(13, 0.0);
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) e[static_cast<size_t>(3 * c + r)] = Placement.Value(r + 1, c + 1);
    const gp_XYZ t = Placement.TranslationPart();
    e[9] = t.X(), e[10] = t.Y(), e[11] = t.Z(), e[12] = 1;
    return e;
  }
  // A node that only groups children has no bodies and gives nullopt, not an empty list.
  std::optional<std::vector<IBody*>> Bodies() override {
    if (BodyList.empty()) return std::nullopt;
    std::vector<IBody*> r;
    for (auto& b : BodyList) r.push_back(b.get());
    return r;
  }
  IBody* GetBody() override { return BodyList.empty() ? nullptr : BodyList.front().get(); }

  std::string ComponentName;
  // Placement in the root's coordinates, not relative to the parent: AddComponent has already
  // multiplied the steps on the way down.
  gp_Trsf Placement;
  std::vector<std::unique_ptr<TStepComponent>> Children;
  std::vector<std::unique_ptr<TStepBody>> BodyList;
};

// Type 1 is a part and uses BodyList, Type 2 an assembly and uses Root; ReadStepFile fills just
// the one that fits.
class TStepDocument : public IDocument {
 public:
  int32_t GetType() override { return Type; }
  bool Visible() override { return true; }
  std::string GetTitle() override { return Title; }
  TDoubles MaterialValues() override { return std::nullopt; }
  IFeature* FirstFeature() override { return nullptr; }
  IComponent2* RootComponent() override { return Root.get(); }
  std::optional<std::vector<IBody*>> Bodies() override {
    if (BodyList.empty()) return std::nullopt;
    std::vector<IBody*> r;
    for (auto& b : BodyList) r.push_back(b.get());
    return r;
  }
  IBody* FirstBody() override { return BodyList.empty() ? nullptr : BodyList.front().get(); }
  IDocument* GetNext() override { return nullptr; }

  int32_t Type = 1;
  std::string Title;
  std::unique_ptr<TStepComponent> Root;
  std::vector<std::unique_ptr<TStepBody>> BodyList;
};

// the sub-tree of one shape label placed at the placement
void AddComponent(const Handle(XCAFDoc_ShapeTool)& tool, const TDF_Label& label, const std::string& name,
                  const gp_Trsf& placement, TStepComponent& parent, int depth) {
  auto c = std::make_unique<TStepComponent>();
  c->ComponentName = name;
  c->Placement = placement;
  // The depth limit ends the recursion. An assembly at depth 100 is not opened further: its whole
  // shape goes to SolidsOf and its solids land in this one node.
  if (XCAFDoc_ShapeTool::IsAssembly(label) && depth < 100) {
    TDF_LabelSequence comps;
    XCAFDoc_ShapeTool::GetComponents(label, comps);
    for (int i = 1; i <= comps.Length(); ++i) {
      TDF_Label ref;
      // A component is only a placed reference; its shape and any children hang on the label it
      // refers to.
      if (!XCAFDoc_ShapeTool::GetReferredShape(comps.Value(i), ref)) continue;
      std::string n = LabelName(comps.Value(i));
      // The name of the use comes before the name of the part used, then a numbered one such as
      // "Component2".
      if (n.empty()) n = LabelName(ref);
      if (n.empty()) n = "Component" + std::to_string(i);
      const gp_Trsf local = XCAFDoc_ShapeTool::GetLocation(comps.Value(i)).Transformation();
      // The local placement acts first and the parent's after it. With a parent turned a quarter
      // about z, a local shift of (1, 0, 0) ends at (0, 1, 0); the other order would leave it at
      // (1, 0, 0).
      AddComponent(tool, ref, n, placement * local, *c, depth + 1);
    }
  } else {
    // The label is the referred part, without the location of this use, which is in Placement. A
    // part used three times gets three sets of bodies.
    c->BodyList = SolidsOf(XCAFDoc_ShapeTool::GetShape(label));
  }
  parent.Children.push_back(std::move(c));
}

}  // namespace

std::unique_ptr<IDocument> ReadStepFile(const std::string& fileName, std::string& error) {
  error.clear();
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) xdoc;
  app->NewDocument("MDTV-XCAF", xdoc);
  // every length in metres, whatever unit the file declares: the reader
  // scales points, placements and curves at the transfer (its own default
  // is millimetres); set on the document, so it holds in whatever process reads
  XCAFDoc_DocumentTool::SetLengthUnit(xdoc, 1.0);
  STEPCAFControl_Reader reader;
  // Must come before the transfer, which is when names reach the labels that LabelName reads.
  reader.SetNameMode(true);
  // Transfer runs only after a good read; it fills xdoc with the shapes.
  if (reader.ReadFile(fileName.c_str()) != IFSelect_RetDone || !reader.Transfer(xdoc)) {
    error = "the file holds no readable STEP data";
    app->Close(xdoc);
    return nullptr;
  }
  Handle(XCAFDoc_ShapeTool) tool = XCAFDoc_DocumentTool::ShapeTool(xdoc->Main());
  TDF_LabelSequence free;
  // Free shapes are the top-level ones, used as a component by no assembly.
  tool->GetFreeShapes(free);
  auto doc = std::make_unique<TStepDocument>();
  doc->Title = std::filesystem::path(fileName).filename().string();
  if (free.Length() == 1 && !XCAFDoc_ShapeTool::IsAssembly(free.Value(1))) {
    // one part: its solids are the bodies
    doc->Type = 1;
    doc->BodyList = SolidsOf(XCAFDoc_ShapeTool::GetShape(free.Value(1)));
  } else {
    doc->Type = 2;
    // AddComponent can only hang its result on a parent, so a passing holder takes the root, which
    // is then moved out to the document.
    TStepComponent holder;
    if (free.Length() == 1) {
      AddComponent(tool, free.Value(1), doc->Title, gp_Trsf(), holder, 0);
      doc->Root = std::move(holder.Children.front());
    } else {
      // With several free shapes a root named after the file is made up to hold them side by side,
      // each at the identity placement. The walk starts at depth 1 because this root is level 0.
      doc->Root = std::make_unique<TStepComponent>();
      doc->Root->ComponentName = doc->Title;
      for (int i = 1; i <= free.Length(); ++i) {
        std::string n = LabelName(free.Value(i));
        if (n.empty()) n = "Part" + std::to_string(i);
        AddComponent(tool, free.Value(i), n, gp_Trsf(), *doc->Root, 1);
      }
    }
  }
  // The document can be closed before the result is returned: the bodies keep their shapes alive
  // through OpenCASCADE's counted handles.
  app->Close(xdoc);
  // Reached with a single part that has no solid, such as a file of loose surfaces.
  if (doc->BodyList.empty() && !doc->Root) {
    error = "the file holds no solid";
    return nullptr;
  }
  return doc;
}

}  // namespace qw::sw
