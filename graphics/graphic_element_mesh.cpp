// Mesh generation of graphic elements: the run handed to the kind and the
// placing step.
#include "graphics/graphic_element.h"
#include "graphics/mesh_generators.h"

namespace qw {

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
  KindRecord()->Generate(*this, run);
}

}  // namespace qw
