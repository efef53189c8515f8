// Mesh generation of graphic elements: the dispatch by kind, the polygon
// generator and the placing step.
#include <algorithm>

#include "graphics/graphic_element.h"
#include "graphics/mesh_generators.h"
#include "model/bodies/points.h"

namespace qw {


namespace {

void GeneratePolygonMesh(TMeshRun& run, IPolyRec& rec) {
  DsplRec& mesh = run.Mesh();
  SetMeshVertexCount(mesh, *run.work, rec.PointCount);
  for (int32_t i = 1; i <= mesh.npnt; ++i) {
    TVector3& v = (*run.work)(i);
    v = {0, 0, 0};
    if (i > rec.Points.Count()) continue;  // a missing point stays at the origin
    TQW3DPoint* p = rec.Points.Items(i - 1);
    if (!p) continue;
    for (int32_t c = 1; c <= 3; ++c) v(c) = EvalMeshText(run.model, p->GetCoordExpression(c));
  }
  const int32_t faces = std::min<int32_t>(rec.FaceCount, static_cast<int32_t>(rec.Faces.size()));
  if (faces <= 0) return;
  SetMeshFaceCount(mesh, faces);
  for (int32_t k = 1; k <= faces; ++k) {
    const IPolyFace& src = rec.Faces[static_cast<size_t>(k - 1)];
    DpolyRec& face = mesh.apoly(k);
    face.PolyOptions = 0;
    face.seite = src.Flag;
    const int32_t count =
        std::clamp<int32_t>(src.Count, 0, static_cast<int32_t>(src.Indices.size()));
    face.d_npntp = count;
    face.d_apntp.v.assign(src.Indices.begin(), src.Indices.begin() + count);
  }
}

}  // namespace

void TGraphicElement::SetVertexCount(int32_t n) {
  if (datelem) SetMeshVertexCount(*datelem, WorkVertices, n);
}

void TGraphicElement::SetFaceCount(int32_t n) {
  if (datelem) SetMeshFaceCount(*datelem, n);
}

void TGraphicElement::PlaceMesh() {
  if (!datelem || !ElementPosition) return;
  PlaceMeshData(*datelem, WorkVertices, *ElementPosition, MeshScale(GetElOwner()));
}

void TGraphicElement::GenerateMesh() {
  if (!datelem || !inpelem) return;
  TMeshRun run;
  run.model = GetElOwner();
  run.mesh = &datelem;
  run.work = &WorkVertices;
  run.selection = &SelectionPoints;
  run.position = ElementPosition.get();
  WorkVertices.Clear();
  auto hook = [this](const TGeneratorHook& h) {
    if (h) h(*this);
  };
  switch (fGrElementType) {
    case ge::POLYGON:
      if (auto* r = Inp<IPolyRec>()) GeneratePolygonMesh(run, *r);
      break;
    case ge::ELLIPSE:
      if (auto* r = Inp<IEllRec>()) GenerateEllipseMesh(run, *r);
      break;
    case ge::BAR:
      if (auto* r = Inp<IBarRec>(); r && run.position) GenerateBarMesh(run, *r);
      break;
    case ge::SPRING:
      if (auto* r = Inp<ISprRec>()) GenerateSpringMesh(run, *r);
      break;
    case ge::ELLIPSOID:
      if (auto* r = Inp<IEldRec>()) GenerateEllipsoidMesh(run, *r);
      break;
    case ge::CYLINDER:
      if (auto* r = Inp<ICylRec>()) GenerateCylinderMesh(run, *r);
      break;
    case ge::PARAMETRICAL:
      if (auto* r = Inp<IParRec>()) GenerateParametricMesh(run, *r);
      break;
    case ge::ZPARAMETRICAL:
      if (auto* r = Inp<IZParRec>()) GenerateZParametricMesh(run, *r);
      break;
    case ge::SPRING3D:
      if (auto* r = Inp<ISpr3DRec>()) GenerateSpring3DMesh(run, *r);
      break;
    case ge::PROFILED: hook(GenerateProfiledHook); break;
    case ge::LINK: hook(GenerateLinkHook); break;
    case ge::PLATE: hook(GeneratePlateHook); break;
    case ge::ASC: hook(GenerateAscHook); break;
    default: break;  // GO draws another image and has no generator
  }
}

}  // namespace qw
