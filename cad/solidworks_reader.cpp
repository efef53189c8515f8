/*
 * Turns the document open in SolidWorks into CAD text and offers the calls that list, activate and
 * open documents there. SolidWorksToCadText writes the head, then sends a part to PartDocument or
 * an assembly to AssemblyDocument, which walks the component tree and afterwards the mates. Both
 * end in WriteSolidWorksPart, which writes a mass and placement block and then the triangles
 * through WriteBodyGeometry. The output lines, name lists, step count and counters are globals, so
 * one conversion must end before the next begins. A failing edge, face or child is mostly caught
 * where it occurs, so the rest is still written.
 */
#include "cad/solidworks_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/curves.h"
#include "cad/services.h"
#include "cad/solidworks_interface.h"
#include "cad/surfaces.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"

namespace qw {

double SolidWorksDensity = 7800;
bool SolidWorksImportMates = false;
// Takes effect only while CadConverterWriters is set, because edges are read in the converter
// branch of WriteBodyGeometry alone.
bool SolidWorksImportEdges = false;

namespace {

using sw::TDoubles;
using v3::Add;
using v3::Cross;
using v3::Sub;

sw::IApplication* gConvertApp = nullptr;
// Borrowed from the application. WriteBodyGeometry takes its material for a body that comes
// without a component, so it must be set before PartDocument runs.
sw::IDocument* gActiveDocument = nullptr;
int32_t gPartCounter = 0;
int32_t gMateCounter = 0;

// the faces and edges of one body, kept for the converter's face and edge blocks
struct TFaceObject {
  // Positions in the body's triangle list, counted from 1 and both inclusive: a first face of 12
  // triangles gives 1 and 12, and the next starts at 13. A face without triangles ends one before
  // its start.
  int32_t Start = 0, End = -1;
  bool LocalMaterial = false;
  TMaterialState Material;
  std::vector<int32_t> Edges;
};
struct TBodyBlocks {
  std::vector<TFaceObject> Faces;
  // TFaceObject::Edges holds positions in this list, so entries must not be reordered or removed
  // once a face refers to them.
  std::vector<std::unique_ptr<T3DCurve>> Edges;
};

std::string Message(int32_t id, const char* converterText) {
  return CadConverterWriters ? std::string(converterText) : GetResText(id);
}

void Progress(int32_t step, const std::string& text) {
  CadConversionProgress(step, text);
}

TMatrix3 Identity() {
  TMatrix3 m;
  for (int i = 0; i < 9; ++i) m.m[i] = i % 4 == 0 ? 1.0 : 0.0;
  return m;
}

TVector3 Mul(const TMatrix3& m, const TVector3& v) {
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
          m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

double Len(const TVector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
TVector3 UnitOf(const TVector3& a) {
  const double l = Len(a);
  return l > 0 ? TVector3{a.x / l, a.y / l, a.z / l} : a;
}

// a number of the CAD server as a whole number within [lo, hi]; no number (NaN) is 0
int64_t WholeWithin(double v, double lo, double hi) {
  // NaN compares false with both bounds, so the clamp would let it through and the cast to an
  // integer would be undefined.
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(std::nearbyint(v), lo, hi));
}

// The margin to the end of the type also leaves room for the cell number plus or minus one that
// MergeVertices forms.
constexpr double kWholeLimit = 9.0e18;  // within the range of int64_t

std::string Round(double v) { return std::to_string(WholeWithin(v, -kWholeLimit, kWholeLimit)); }

sw::IApplication* Running() { return CadServices().RunningSolidWorks ? CadServices().RunningSolidWorks() : nullptr; }

sw::IApplication* Create() {
  if (!CadServices().CreateSolidWorks) throw sw::TCadServerError("SolidWorks is not installed on this system");
  return CadServices().CreateSolidWorks();
}

// ---------------------------------------------------------------- edges (converter)

void SetFrameColumns(TMatrix3& m, const TVector3& c1, const TVector3& c2, const TVector3& c3) {
  // The matrix is stored row by row, so column c lies at positions c, 3 + c and 6 + c.
  const TVector3 cols[3] = {c1, c2, c3};
  for (int c = 0; c < 3; ++c) {
    m.m[c] = cols[c].x;
    m.m[3 + c] = cols[c].y;
    m.m[6 + c] = cols[c].z;
  }
}

// the edge object of one edge; null when the edge gives none
std::unique_ptr<T3DCurve> ReadEdge(sw::IEdge& edge, sw::IFace& face) {
  sw::ICurve* curve = edge.GetCurve();
  if (!curve) return nullptr;
  auto e = std::make_unique<T3DCurve>();
  // A missing or short answer is read as zeros, so the edge is still made and only its limits and
  // end points are lost.
  const std::vector<double> p = edge.Parameters().value_or(std::vector<double>{});
  auto at = [&](size_t i) { return i < p.size() ? p[i] : 0.0; };
  e->TMin = at(6), e->TMax = at(7);
  const TVector3 s{at(0), at(1), at(2)}, en{at(3), at(4), at(5)};
  try {
    if (curve->IsCircle()) {
      e->SetCurveType(ckArc);
      auto* arc = static_cast<TArcParam*>(e->CurveParam.get());
      const std::vector<double> c = curve->CircleParams().value_or(std::vector<double>(7, 0.0));
      if (c.size() < 7) throw sw::TCadServerError("circle");
      // The sweep is kept in degrees, and Radius2 carries it for an arc: limits 0 and pi/2 give
      // 90.
      const double sweep = std::fabs(e->TMax - e->TMin) * 180 / M_PI;
      const TVector3 centre{c[0], c[1], c[2]};
      const TVector3 a = UnitOf({c[3], c[4], c[5]});
      // Any direction at right angles to the axis can serve as the first frame axis. For an axis
      // along z the product with z vanishes, so y is taken instead: (0, 0, 1) gives (-1, 0, 0).
      TVector3 first = Cross(a, {0, 0, 1});
      if (Len(first) < 0.1) first = Cross(a, {0, 1, 0});
      first = UnitOf(first);
      SetFrameColumns(arc->A01, first, Cross(a, first), a);
      arc->R = centre;
      arc->Radius = c[6];
      arc->Radius2 = sweep;
      // A full circle keeps the limits the server gave. For a part of a circle they are worked out
      // anew, because angles must count from the frame axis chosen above, not from the server's.
      if (std::fabs(sweep - 360) > 0.001) {
        TMatrix3 t;
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k) t.m[3 * r + k] = arc->A01.m[3 * k + r];
        // The transposed matrix is the inverse of a pure rotation, so it brings the directions to
        // the two end points into the arc's frame, where atan2 gives their angles.
        const TVector3 ls = Mul(t, UnitOf(Sub(s, centre))), le = Mul(t, UnitOf(Sub(en, centre)));
        const double rad = sweep * M_PI / 180;
        // With the face's sense the arc runs upwards from the start point, otherwise downwards
        // from the end point. For a quarter arc from angle 0 this gives 0 to pi/2, or pi/2 to 0.
        if (edge.SameSenseAs(&face)) {
          e->TMin = std::atan2(ls.y, ls.x);
          e->TMax = e->TMin + rad;
        } else {
          e->TMin = std::atan2(le.y, le.x);
          e->TMax = e->TMin - rad;
        }
        arc->TMin = e->TMin, arc->TMax = e->TMax;
        // The sum of the two end points is the same whichever comes first, so it tests only
        // whether the arc covers the right stretch. If it misses the edge's own ends by more than
        // 1e-5, the sweep is run downwards from the same start.
        const TVector3 sum = Add(arc->GetPoint(0.0), arc->GetPoint(1.0));
        if (Len(Sub(sum, Add(s, en))) > 1e-5) e->TMax = e->TMin - rad;
      }
      arc->TMin = e->TMin, arc->TMax = e->TMax;
    } else if (curve->IsEllipse()) {
      e->SetCurveType(ckEllipse);
      auto* el = static_cast<TEllipseParam*>(e->CurveParam.get());
      const std::vector<double> c = curve->EllipseParams().value_or(std::vector<double>{});
      if (c.size() < 11) throw sw::TCadServerError("ellipse");
      el->R = {c[0], c[1], c[2]};
      el->Radius = c[3];
      el->Radius2 = c[7];
      const TVector3 major{c[4], c[5], c[6]}, minor{c[8], c[9], c[10]};
      SetFrameColumns(el->A01, major, minor, Cross(major, minor));
    } else if (curve->IsLine()) {
      e->SetCurveType(ckStraight);
      auto* l = static_cast<TLineParam*>(e->CurveParam.get());
      const std::vector<double> a = edge.StartVertexPoint(), b = edge.EndVertexPoint();
      if (a.size() >= 3) l->r0 = {a[0], a[1], a[2]};
      if (b.size() >= 3) l->r1 = {b[0], b[1], b[2]};
    } else if (curve->IsBspline()) {
      const std::vector<double> v = curve->BsplineParams().value_or(std::vector<double>{});
      if (v.size() < 2) return nullptr;
      int32_t d = 0, order = 0, n = 0, periodic = 0;
      sw::UnpackInts(v[0], d, order);
      sw::UnpackInts(v[1], n, periodic);
      // The answer must hold two packed values, order + n knots and d values for each of n points.
      // With d = 3, order 4 and n = 4 that is 2 + 8 + 12 = 22, the knots at 2 to 9 and the points
      // from 10 on. The reads below rely on this check.
      if (d < 3 || d > 4 || order < 1 || order > kMaxNurbsOrder || n < 1 ||
          v.size() < static_cast<size_t>(order + n + d * n + 2))
        return nullptr;
      e->SetCurveType(ckNurbs);
      auto* nu = static_cast<TNurbsParam*>(e->CurveParam.get());
      nu->SldWorksType = true;
      nu->Periodic = periodic == 1;
      nu->Degree = order;
      nu->KnotVector.assign(v.begin() + 2, v.begin() + 2 + order + n);
      size_t k = static_cast<size_t>(2 + order + n);
      for (int32_t i = 0; i < n; ++i, k += static_cast<size_t>(d)) {
        nu->Points.push_back({v[k], v[k + 1], v[k + 2]});
        // Only points of dimension 4 bring a weight as their fourth value; the others count with
        // weight 1.
        nu->Weights.push_back(d == 4 ? v[k + 3] : 1.0);
      }
      nu->nPoints = n;
    } else {
      // A curve of no known kind still yields an edge object, but one without curve parameters.
      e->SetCurveType(ckStraight);
      e->CurveParam.reset();
    }
  } catch (const std::exception&) {
    // the object stays as far as it was filled
  }
  return e;
}

// the face's edges into the body's edge list, each curve once
void ImportFaceEdges(sw::IFace& face, TBodyBlocks& blocks, TFaceObject& fo) {
  const std::vector<sw::IEdge*> edges = face.Edges();
  fo.Edges.assign(edges.size(), 0);
  for (size_t i = 0; i < edges.size(); ++i) {
    try {
      if (!edges[i]) continue;
      std::unique_ptr<T3DCurve> e = ReadEdge(*edges[i], face);
      if (!e) continue;
      int32_t found = -1;
      // Two faces that meet in an edge both report it. The second finds the stored curve here and
      // refers to it, so the edge is written once.
      for (size_t k = 0; k < blocks.Edges.size() && found < 0; ++k)
        if (blocks.Edges[k]->EqualTo(*e)) found = static_cast<int32_t>(k);
      if (found < 0) {
        found = static_cast<int32_t>(blocks.Edges.size());
        blocks.Edges.push_back(std::move(e));
      }
      fo.Edges[i] = found;
    } catch (const std::exception&) {
    }
  }
}

void WriteBlocks(TBodyBlocks& blocks) {
  std::vector<std::string>& out = CadOutput();
  // The edges are saved in list order, because the numbers on a face's edges line are positions in
  // that order.
  for (auto& e : blocks.Edges) e->Save(out);
  for (const TFaceObject& f : blocks.Faces) {
    out.push_back("with face; type=;");
    out.push_back("  startindex=" + std::to_string(f.Start) + ";");
    out.push_back("  endindex=" + std::to_string(f.End) + ";");
    if (f.LocalMaterial) {
      const TMaterialState& m = f.Material;
      const int32_t d = static_cast<int32_t>(std::nearbyint(m.D));
      out.push_back("  material=" + std::to_string(d) + "," + std::to_string(ScaledColour(d, m.S)) + "," +
                    std::to_string(ScaledColour(d, m.A)) + "," + std::to_string(ScaledColour(d, m.E)) + "," +
                    Round(m.h * 256) + ";");
    }
    std::string l = "  edges=";
    for (int32_t e : f.Edges) l += std::to_string(e) + ",";
    out.push_back(l + ";");
  }
}

// ---------------------------------------------------------------- geometry

void WriteBodyGeometry(sw::IComponent2* component, sw::IBody* body, sw::IFeature* feature) {
  TMaterialState mat;
  if (component)
    ReadMaterialValues(component->MaterialValues(), mat);
  else if (gActiveDocument)
    ReadMaterialValues(gActiveDocument->MaterialValues(), mat);
  // An answer here replaces the component's or document's material, while no answer leaves it as
  // it is. The order of these calls therefore sets the precedence.
  if (body) ReadMaterialValues(body->MaterialValues(), mat);
  int32_t faceCount = 0;
  sw::IFace* face = nullptr;
  if (body) {
    faceCount = body->FaceCount();
    face = body->FirstFace();
  } else if (feature) {
    faceCount = feature->FaceCount();
    face = feature->FaceCount() > 0 ? feature->Face(0) : nullptr;
  }
  // The heading takes position 0 in each list, so the size of the triangle list before a face is
  // added is the 1-based number of its first triangle.
  std::vector<std::string> vertices{"  Vertices = {"}, triangles{"  Faces = {"};
  int32_t offset = 0, faces = 0;
  // Steps count faces only when the body stands alone. Inside an assembly the step count belongs
  // to the component walk and must not be overwritten.
  if (!component) {
    CadStepCount = faceCount;
    Progress(0, Message(946, "Parts"));
  }
  TBodyBlocks blocks;
  const bool converter = CadConverterWriters;
  // a face list of a server that never ends stops at the face count it gave, or at a large bound
  const int64_t limit = std::max<int64_t>(faceCount, 0) + 1000000;
  for (int64_t guard = 0; face && guard < limit; ++guard) {
    try {
      // While neither component, document nor body gave a material, the first face that answers
      // supplies it for the whole body.
      if (!mat.found) ReadMaterialValues(face->MaterialValues(), mat);
      TFaceObject fo;
      if (converter) {
        // A face without its own values takes those of the feature that made it. If neither
        // answers, the face has no local material and WriteBlocks writes no material line for it.
        TDoubles own = face->MaterialValues();
        if (!own)
          if (sw::IFeature* f = face->Feature()) own = f->MaterialValues();
        fo.Material = mat;
        if (own) {
          TMaterialState local;
          ReadMaterialValues(own, local);
          fo.Material = local;
          fo.LocalMaterial = true;
          // Stops later faces from supplying the common material once a face has a material of its
          // own.
          mat.found = true;
        }
        if (SolidWorksImportEdges) try {
            ImportFaceEdges(*face, blocks, fo);
          } catch (const std::exception&) {
          }
      }
      const std::vector<float> tri = face->Triangles().value_or(std::vector<float>{});
      const size_t corners = tri.size() / 3;
      std::vector<TVector3> c(corners);
      for (size_t i = 0; i < corners; ++i) c[i] = {tri[3 * i], tri[3 * i + 1], tri[3 * i + 2]};
      std::vector<TVector3> unique;
      std::vector<int32_t> numbers;
      // Corners are merged within one face only, and the numbers start at 1 for each face. The
      // offset moves them past the vertices of earlier faces: after a face with 4 vertices, corner
      // 1 of the next is written as 5.
      MergeVertices(c, unique, numbers);
      for (const TVector3& v : unique)
        vertices.push_back("  " + CadNumber(v.x) + "," + CadNumber(v.y) + "," + CadNumber(v.z) + ";");
      fo.Start = static_cast<int32_t>(triangles.size());
      for (size_t t = 0; t < tri.size() / 9; ++t)
        triangles.push_back("  " + std::to_string(numbers[3 * t] + offset) + "," +
                            std::to_string(numbers[3 * t + 1] + offset) + "," +
                            std::to_string(numbers[3 * t + 2] + offset) + ";");
      fo.End = static_cast<int32_t>(triangles.size()) - 1;
      if (converter) blocks.Faces.push_back(std::move(fo));
      offset += static_cast<int32_t>(unique.size());
    } catch (const std::exception&) {
      // the face is left out
    }
    // This call stands outside the try, so a failure ends the whole body. Nothing has been written
    // by then, and WriteSolidWorksPart keeps the part block without geometry.
    face = face->NextFace();
    ++faces;
    if (!component) Progress(faces, Message(946, "Parts"));
  }
  if (!mat.found) mat = TMaterialState{};
  const int32_t d = static_cast<int32_t>(std::nearbyint(mat.D));
  // The material line goes to the front only now, because the common material may have come from
  // one of the faces.
  vertices.insert(vertices.begin(), "material=" + std::to_string(d) + "," + std::to_string(ScaledColour(d, mat.S)) + "," +
                                        std::to_string(ScaledColour(d, mat.E)) + "," +
                                        std::to_string(ScaledColour(d, mat.A)) + "," + Round(mat.h * 255) + ",1;");
  vertices.push_back("  };");
  triangles.push_back("  };");
  std::string text;
  for (const std::string& l : vertices) text += l + "\n";
  for (const std::string& l : triangles) text += l + "\n";
  WriteCadText(text + "\n");
  // The face blocks refer to triangles by number, so they follow the geometry text.
  if (converter) WriteBlocks(blocks);
}

void WriteSolidWorksPart(sw::IBody* body, sw::IComponent2* component, TMatrix3 rotation, sw::IFeature* feature,
                         const std::string& prefix, TVector3 position, const std::string& currentName) {
  // Entries 0 to 2 are the centre of mass, 5 the mass, 6 to 8 the moments Ixx, Iyy, Izz, 9 to 11
  // the products Ixy, Ixz, Iyz, and 12 the fixed mark. Without a body the first twelve stay 0.
  TCadMassRecord mass{};
  if (component) {
    mass[12] = component->Fixed() ? 255 : 0;
    // The component's own placement replaces the rotation and position the caller passed.
    GetComponentTransform(component, rotation, position);
  }
  if (body) {
    const std::vector<double> mp = body->MassProperties(SolidWorksDensity).value_or(std::vector<double>{});
    for (size_t i = 0; i < 12 && i < mp.size(); ++i) mass[i] = mp[i];
    TVector3 c{mass[0], mass[1], mass[2]};
    if (component) c = Add(position, Mul(rotation, c));
    mass[0] = c.x, mass[1] = c.y, mass[2] = c.z;
    // the tensor turned into the assembly frame: M I M^T
    const double I[9] = {mass[6], mass[9], mass[10], mass[9], mass[7], mass[11], mass[10], mass[11], mass[8]};
    double MI[9], R[9];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        MI[3 * r + k] = 0;
        for (int j = 0; j < 3; ++j) MI[3 * r + k] += rotation.m[3 * r + j] * I[3 * j + k];
      }
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        R[3 * r + k] = 0;
        for (int j = 0; j < 3; ++j) R[3 * r + k] += MI[3 * r + j] * rotation.m[3 * k + j];
      }
    // The turned tensor is symmetric, so its upper half is enough. A quarter turn about z swaps
    // the first two moments: 1, 2, 3 becomes 2, 1, 3.
    mass[6] = R[0], mass[7] = R[4], mass[8] = R[8], mass[9] = R[1], mass[10] = R[2], mass[11] = R[5];
  }
  WriteCadPart(prefix + currentName, "", &mass, component, rotation, position);
  try {
    WriteBodyGeometry(component, body, feature);
  } catch (const std::exception&) {
    // the body keeps its part block without geometry
  }
}

// ---------------------------------------------------------------- part documents

void PartDocument(sw::IDocument& doc) {
  const std::optional<std::vector<sw::IBody*>> bodies = doc.Bodies();
  // Several bodies become parts named Body1, Body2 and so on, without a component. A single body
  // takes the path below and is named after the document.
  if (bodies && bodies->size() >= 2) {
    for (size_t i = 0; i < bodies->size(); ++i)
      WriteSolidWorksPart((*bodies)[i], nullptr, Identity(), nullptr, "Body" + std::to_string(i + 1),
                          TVector3{0, 0, 0}, "");
    return;
  }
  const std::string title = doc.GetTitle();
  gPartCounter = 0;
  CadStepCount = 0;
  sw::IComponent2* root = doc.RootComponent();
  if (sw::IBody* first = doc.FirstBody()) {
    WriteSolidWorksPart(first, root, Identity(), nullptr, "", TVector3{0, 0, 0}, title);
    return;
  }
  int64_t guard = 0;
  // Reached only when the document offers no first body. Each feature with faces becomes a part,
  // and its own faces are used only if it has no body. The guard ends a feature chain that loops.
  for (sw::IFeature* f = doc.FirstFeature(); f && guard < 10000000; f = f->NextFeature(), ++guard)
    if (f->FaceCount() > 0) {
      sw::IBody* b = f->Body();
      WriteSolidWorksPart(b, root, Identity(), b ? nullptr : f, "", TVector3{0, 0, 0}, title);
    }
}

// ---------------------------------------------------------------- assemblies

int32_t CountLeafComponents(sw::IComponent2& component, int32_t depth = 0) {
  int32_t n = 0;
  for (sw::IComponent2* child : component.GetChildren()) {
    try {
      // Only a child without a body but with children is descended into; anything else, a null
      // child included, is one step. Two parts beside a sub-assembly of three give 5. The depth
      // bound ends a tree that contains itself.
      if (child && !child->GetBody() && child->ChildCount() > 0 && depth < 1000) {
        n += CountLeafComponents(*child, depth + 1);
        continue;
      }
    } catch (const std::exception&) {
      // a child that fails counts as one step
    }
    ++n;
  }
  return n;
}

int32_t CountSubFeatures(sw::IFeature* first) {
  int32_t n = 0;
  for (sw::IFeature* f = first; f && n < std::numeric_limits<int32_t>::max(); f = f->NextSubFeature()) ++n;
  return n;
}

void ConvertMate(sw::IFeature& mateFeature, sw::IMate& mate, const TMatrix3& M, const TVector3& p,
                 const std::string& prefix) {
  const std::string name = mateFeature.Name();
  TCadMateRecord r{};
  if (const TDoubles td = mate.TypeData(); td && td->size() > 2)
    for (size_t i = 0; i < 3; ++i) r[i] = (*td)[i];
  r[3] = mate.Value();
  sw::IMateEntity* e1 = mate.Entity(0);
  sw::IMateEntity* e2 = mate.Entity(1);
  // A mate needs both sides; one that lacks either is not written.
  if (!e1 || !e2) return;
  std::string names[2];
  sw::IMateEntity* sides[2] = {e1, e2};
  for (int s = 0; s < 2; ++s) {
    std::string c = sides[s]->ComponentName();
    if (!c.empty() && c[0] == '/') c.erase(0, 1);
    // a component below a sub-assembly ("Sub-1/Arm-1") is named as its part block is
    for (char& ch : c)
      if (ch == '/') ch = '.';
    names[s] = prefix + c;
    // Each side fills nine entries, 4 to 12 and 13 to 21: the entity type, then point, direction
    // and two scalars.
    const size_t base = s == 0 ? 4 : 13;
    r[base] = sides[s]->Type();
    if (const TDoubles par = sides[s]->Parameters(); par && par->size() > 7)
      for (size_t i = 0; i < 8; ++i) r[base + 1 + i] = (*par)[i];
    // The point is turned and shifted into the assembly frame, while the direction is only turned,
    // since a shift does not change it.
    const TVector3 point = Add(p, Mul(M, {r[base + 1], r[base + 2], r[base + 3]}));
    const TVector3 dir = Mul(M, {r[base + 4], r[base + 5], r[base + 6]});
    r[base + 1] = point.x, r[base + 2] = point.y, r[base + 3] = point.z;
    r[base + 4] = dir.x, r[base + 5] = dir.y, r[base + 6] = dir.z;
  }
  WriteCadMate(name, names[0], names[1], r);
}

void WriteMateGroups(sw::IDocument& doc, const TMatrix3& M, const TVector3& p, const std::string& prefix) {
  gMateCounter = 0;
  int64_t guard = 0;
  for (sw::IFeature* f = doc.FirstFeature(); f && guard < 10000000; f = f->NextFeature(), ++guard) {
    if (f->TypeName() != "MateGroup") continue;
    sw::IFeature* sub = f->FirstSubFeature();
    // Only the top assembly sets the step count here, and only if AssemblyDocument has cleared it.
    // For a sub-assembly the prefix is not empty, and the component count in use stays.
    if (CadStepCount == 0 && prefix.empty()) CadStepCount = CountSubFeatures(sub);
    for (int64_t g = 0; sub && g < 10000000; ++g) {
      if (sw::IMate* mate = sub->SpecificMate()) ConvertMate(*sub, *mate, M, p, prefix);
      sub = sub->NextSubFeature();
      // Sub-features that are no mates are counted too, because CountSubFeatures counts them in
      // the total.
      ++gMateCounter;
      Progress(gMateCounter, Message(944, "Mates"));
    }
  }
}

bool MatesWanted() { return SolidWorksImportMates || CadConverterWriters; }

void WriteAssemblyComponents(sw::IComponent2& component, const std::string& prefix, int32_t depth) {
  const std::vector<sw::IComponent2*> children = component.GetChildren();
  // At depth 0 the mates are left to AssemblyDocument, which writes them after all the parts.
  sw::IDocument* own = component.Document();
  TMatrix3 M;
  TVector3 p;
  GetComponentTransform(&component, M, p);
  // the mates of a sub-assembly name its parts as the part blocks do: with the prefix
  if (own && MatesWanted() && depth > 0) WriteMateGroups(*own, M, p, prefix);
  for (sw::IComponent2* child : children) {
    try {
      if (!child) {
        ++gPartCounter;
        continue;
      }
      int32_t index = -1;
      std::optional<std::vector<sw::IBody*>> bodies = child->Bodies();
      if (bodies) index = static_cast<int32_t>(bodies->size()) - 1;
      // Without a body array the index is -1, with one body 0. A child with at most one body and
      // children of its own is thus a sub-assembly. Its name extends the prefix, so Arm-1 inside
      // Sub-1 is written as Sub-1.Arm-1, the form ConvertMate builds too.
      if (index < 1 && child->ChildCount() > 0 && depth < 1000) {
        const std::string name = child->Name();
        WriteCadAssembly(name);
        WriteAssemblyComponents(*child, prefix + name + ".", depth + 1);
        WriteCadAssemblyEnd(name);
      } else if (index == -1) {
        // nothing to write
      } else {
        const std::string name = child->Name();
        Progress(gPartCounter, name);
        // A failing body is skipped on its own, and the child's remaining bodies are still
        // written.
        for (int32_t b = 0; b <= index; ++b) {
          try {
            TMatrix3 cm;
            TVector3 cp;
            GetComponentTransform(child, cm, cp);
            WriteSolidWorksPart((*bodies)[static_cast<size_t>(b)], child, cm, nullptr, prefix, cp, name);
          } catch (const std::exception&) {
          }
        }
        ++gPartCounter;
      }
    } catch (const std::exception&) {
      // the child is left out; what was written for it stays
    }
  }
}

void AssemblyDocument(sw::IDocument& doc) {
  sw::IComponent2* root = doc.RootComponent();
  gPartCounter = 0;
  CadStepCount = 0;
  if (root) {
    CadStepCount = CountLeafComponents(*root);
    WriteAssemblyComponents(*root, "", 0);
  }
  // The count must be 0 again before the mates, as WriteMateGroups sets its own total only then.
  gPartCounter = 0;
  CadStepCount = 0;
  if (MatesWanted()) WriteMateGroups(doc, Identity(), TVector3{0, 0, 0}, "");
}

}  // namespace

// ---------------------------------------------------------------- helpers

int32_t MaterialColour(double r, double g, double b) {
  // a component outside 0..1 is taken at its bound, and no number as 0
  auto c = [](double v) { return static_cast<int32_t>(WholeWithin(v * 255, 0, 255)); };
  // Red lies in the lowest byte: (1, 0.5, 0) gives 255 + 128 * 256 = 33023.
  return c(r) + c(g) * 256 + c(b) * 65536;
}

// Each channel is scaled and bounded by itself, so none can spill into the next. Red 200 and green
// 100 (25800) at factor 0.5 give 100 and 50 (12900).
int32_t ScaledColour(int32_t colour, double factor) {
  int32_t r = 0;
  for (int k = 0; k < 3; ++k) {
    const int32_t ch = (colour >> (8 * k)) & 0xFF;
    r |= static_cast<int32_t>(WholeWithin(ch * factor, 0, 255)) << (8 * k);
  }
  return r;
}

// No answer leaves the state untouched, so calls in a row keep the last one that answered. A short
// answer replaces only the leading values, and the rest stay from before.
void ReadMaterialValues(const std::optional<std::vector<double>>& answer, TMaterialState& s) {
  if (!answer) return;
  for (size_t i = 0; i < 9 && i < answer->size(); ++i) s.m[i] = (*answer)[i];
  s.found = true;
  s.D = MaterialColour(s.m[0], s.m[1], s.m[2]);
  s.S = s.m[5], s.E = s.m[8], s.A = s.m[3], s.h = s.m[6];
}

// Keeps the first corner of each close group in unique and gives each corner the 1-based number of
// its kept one. Two triangles A B C and A C D give four vertices and the numbers 1, 2, 3, 1, 3, 4.
void MergeVertices(const std::vector<TVector3>& c, std::vector<TVector3>& unique, std::vector<int32_t>& numbers) {
  unique.clear();
  numbers.assign(c.size(), 0);
  if (c.empty()) return;
  // corners within 1e-6 (sum of the coordinate differences) lie in neighbouring cells of
  // that size: each corner is compared with the later corners of its 27 cells only
  constexpr double kCell = 1e-6;
  // Different cells may share a key. That costs only extra comparisons, because the distance is
  // tested before a corner is merged.
  auto key = [](int64_t x, int64_t y, int64_t z) {
    return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
           static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
  };
  // a corner beyond the range of the cells (or no number) takes the last cell or cell 0
  auto cell = [&](double v) { return WholeWithin(std::floor(v / kCell), -kWholeLimit, kWholeLimit); };
  std::unordered_map<uint64_t, std::vector<int32_t>> grid;
  grid.reserve(c.size());
  for (size_t i = 0; i < c.size(); ++i)
    grid[key(cell(c[i].x), cell(c[i].y), cell(c[i].z))].push_back(static_cast<int32_t>(i));
  numbers[0] = 1;
  for (size_t i = 0; i < c.size(); ++i) {
    // A numbered corner already belongs to an earlier kept one. The first corner is numbered in
    // advance and must still pass, hence the test on i.
    if (numbers[i] != 0 && i > 0) continue;
    const int32_t u = static_cast<int32_t>(unique.size());
    const int64_t cx = cell(c[i].x), cy = cell(c[i].y), cz = cell(c[i].z);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto it = grid.find(key(cx + dx, cy + dy, cz + dz));
          if (it == grid.end()) continue;
          // Distances are measured to the kept corner, not along a chain of neighbours. A corner
          // close to two kept ones ends with the number of the later. A NaN coordinate fails the
          // test, so such a corner stays separate.
          for (int32_t j : it->second)
            if (static_cast<size_t>(j) > i &&
                std::fabs(c[i].x - c[j].x) + std::fabs(c[i].y - c[j].y) + std::fabs(c[i].z - c[j].z) < 1e-6)
              numbers[static_cast<size_t>(j)] = u + 1;
        }
    unique.push_back(c[i]);
    numbers[i] = u + 1;
  }
}

void GetComponentTransform(sw::IComponent2* component, TMatrix3& M, TVector3& p) {
  M = Identity();
  p = {0, 0, 0};
  if (!component) return;
  const std::vector<double> e = component->Transform().value_or(std::vector<double>{});
  // Too short an answer leaves the component unturned at the origin.
  if (e.size() < 12) return;
  double sum = 0;
  // columns (e0, e1, e2), (e3, e4, e5), (e6, e7, e8)
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      // The answer runs column by column and the matrix row by row, so e[1] goes to position 3.
      M.m[3 * r + c] = e[static_cast<size_t>(3 * c + r)];
      sum += std::fabs(e[static_cast<size_t>(3 * c + r)]);
    }
  // An all-zero rotation would collapse the part into one point, so it is read as no rotation; the
  // translation is still used.
  if (sum < 1e-5) M = Identity();
  p = {e[9], e[10], e[11]};
}

// ---------------------------------------------------------------- entry operations

bool GetSolidWorksDocuments(std::unique_ptr<std::vector<std::string>>& titles) {
  sw::IApplication* app = nullptr;
  try {
    app = Running();
  } catch (const std::exception&) {
    return false;
  }
  if (!app) return false;
  // The list is replaced only once a running application is found; on false the caller's list is
  // unchanged.
  titles = std::make_unique<std::vector<std::string>>();
  int64_t guard = 0;
  for (sw::IDocument* d = app->GetFirstDocument(); d && guard < 1000000; d = d->GetNext(), ++guard)
    if ((d->GetType() == 1 || d->GetType() == 2) && d->Visible()) titles->push_back(d->GetTitle());
  return true;
}

bool ActivateSolidWorksDocument(const std::string& title) {
  sw::IApplication* app = Running();
  if (!app) return false;
  app->ActivateDoc(title);
  return true;
}

bool OpenSolidWorksDocument(const std::string& fileName) {
  sw::IApplication* app = Running();
  if (!app) {
    // A running application is preferred, and one is started only when there is none. A failed
    // start is answered with false, while failures of the later calls reach the caller.
    try {
      app = Create();
    } catch (const std::exception&) {
      return false;
    }
  }
  if (!app) return false;
  app->SetVisible(true);
  // Only the text from the last dot on is searched, so frame.sldasm opens as an assembly (2), and
  // asm elsewhere in the name does not count.
  const size_t dot = fileName.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot);
  sw::IDocument* doc = app->OpenDoc(fileName, ext.find("asm") != std::string::npos ? 2 : 1);
  if (!doc) return false;
  app->ActivateDoc(doc->GetTitle());
  return true;
}

// Returns true for any active document. documentKind tells them apart: 0 part, 1 assembly, -1 for
// another type, whose text has only the head and the end. A failure to create the application is
// thrown to the caller.
bool SolidWorksToCadText(std::string& title, int32_t& documentKind) {
  documentKind = -1;
  sw::IApplication* app = Create();
  if (!app) {
    AppMessageDlg(Message(957, "SolidWorks application not found"), mtInformation, mbOK);
    return false;
  }
  gConvertApp = app;
  gActiveDocument = app->ActiveDoc();
  if (!gActiveDocument) return false;
  sw::IDocument& doc = *gActiveDocument;
  title = doc.GetTitle();
  // These lists outlive a conversion, so names and lines of the previous one must be cleared
  // before anything is written.
  CadPartNameList.clear();
  CadPartComponentList.clear();
  CadImageNameList.Clear();
  CadOutput().clear();
  std::vector<std::string>& out = CadOutput();
  out.push_back("$ Quillwave CAD format file");
  out.push_back("$ Generated from SolidWorks 3D document \"" + title + "\"");
  out.push_back("$");
  out.push_back("with main;");
  out.push_back("  scinertia=global;");
  out.push_back("  image_minset=true;");
  out.push_back("  scvertices=local;");
  // Sends step -1 on each way out from here, exceptions included, so the progress is ended even if
  // the conversion breaks off.
  struct TClose {
    ~TClose() { CadConversionProgress(-1, ""); }
  } close;
  const int32_t type = doc.GetType();
  if (type == 1) {
    CadOutput().push_back("  documenttype=part;");
    documentKind = 0;
    PartDocument(doc);
  } else if (type == 2) {
    CadOutput().push_back("  documenttype=assembly;");
    AssemblyDocument(doc);
    documentKind = 1;
  }
  CadOutput().push_back("with end;");
  return true;
}

bool SolidWorksConvert() {
  std::string title;
  int32_t kind = -1;
  if (!SolidWorksToCadText(title, kind)) return false;
  // a document that is no part and no assembly converts to nothing
  return !title.empty() && kind >= 0;
}

}  // namespace qw
