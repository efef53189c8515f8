#pragma once
// Mesh generators of the graphic element kinds, working on one generation
// run: the mesh record being filled, the working vertex array (element
// frame), the element's selection points and the owning model whose
// identifiers the expression texts are evaluated in.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphic_element.h"

namespace qw {

class TQWCustomObject;
class TSymbolicPosition;

struct TMeshRun {
  TQWCustomObject* model = nullptr;          // identifier scope and size unit; may be null
  std::unique_ptr<DsplRec>* mesh = nullptr;  // the record filled (BAR may release it)
  TOneBased<TVector3>* work = nullptr;       // working vertices, element frame
  std::vector<TVector3>* selection = nullptr;  // selection points (may be null)
  const TSymbolicPosition* position = nullptr;  // the element's position (BAR places itself)

  DsplRec& Mesh() { return **mesh; }
};

// 1 / the model's object size, 1 without a model
double MeshScale(const TQWCustomObject* model);

// npnt := n and n working vertices (n < 0 counts as 0)
void SetMeshVertexCount(DsplRec& mesh, TOneBased<TVector3>& work, int32_t n);
// npoly := n and n zero-filled faces (none for n <= 0)
void SetMeshFaceCount(DsplRec& mesh, int32_t n);

// Moves the working vertices into the image frame (rotation and shifts of
// the position), scales them into apnt, sets the box, the face normals and
// the face centres, and releases the working array.
void PlaceMeshData(DsplRec& mesh, TOneBased<TVector3>& work, const TSymbolicPosition& position,
                   double scale);

// the value of an expression text in the model's identifiers (quietly)
double EvalMeshText(TQWCustomObject* model, const std::string& text);

// says that a generator stopped (a refused text, counts past the caps of
// mesh_limits.h) through the message sink
void ReportMeshProblem(const std::string& what);

// a number with 7 decimals right-aligned in at least 16 characters
std::string FixedText(double v);

void GenerateEllipseMesh(TMeshRun& run, IEllRec& rec);
void GenerateSpringMesh(TMeshRun& run, const ISprRec& rec);

// the grid of three texts in p1 and p2; writes the corrected counts back
void GenerateParametricMesh(TMeshRun& run, IParRec& rec);
void GenerateZParametricMesh(TMeshRun& run, IZParRec& rec);
void GenerateEllipsoidMesh(TMeshRun& run, IEldRec& rec);
void GenerateCylinderMesh(TMeshRun& run, const ICylRec& rec);
void GenerateSpring3DMesh(TMeshRun& run, const ISpr3DRec& rec);
// generates and places the six faces of the box; needs run.position
void GenerateBarMesh(TMeshRun& run, IBarRec& rec);

// ---- profiled solids (profiled_solids.cpp) ----
// a profile swept along an axis; no mesh when the counts give no vertex
void GenerateProfiledMesh(TGraphicElement& e, TMeshRun& run, IprfRec& rec);
// a rounded bar through two points and a rounded triangular plate through
// three: a stadium or rounded triangle extruded by the width; the element's
// position is set aside for the run (StoreElementPosition)
void GenerateLinkMesh(TGraphicElement& e, TMeshRun& run, const ILinkRec& rec);
void GeneratePlateMesh(TGraphicElement& e, TMeshRun& run, const IPlateRec& rec);

// ---- imported triangle surfaces (triangle_surfaces.cpp) ----
// the unit normal of a triangle (right-hand rule over its stored corners),
// zero for a triangle of no area or with a vertex number outside points
TVector3 AscTriangleNormal(const std::vector<TVector3>& points, const Vec3Integer& f);
// one normal per corner (corner j of triangle t at 3t + j, 0-based), averaged
// over the runs of neighbouring triangles at each vertex whose normals differ
// by less than smoothing degrees; with featureChains also the creases sharper
// than that angle, joined into polylines of vertex numbers
void ComputeSmoothNormals(std::vector<TVector3>& corners, const std::vector<TVector3>& points,
                          double smoothing, const std::vector<Vec3Integer>& faces,
                          std::vector<std::vector<int32_t>>* featureChains);
// one face per triangle with its corner normals; the computed feature edges
// go to the element's edge list
void GenerateAscMesh(TGraphicElement& e, TMeshRun& run, IASCRec& rec);

}  // namespace qw
