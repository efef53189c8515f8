#pragma once
// Fixtures of the mesh generator tests: a generation run on its own storage,
// a model with identifiers, and the signed volume of a placed mesh.
#include <memory>
#include <string>
#include <vector>

#include "graphics/mesh_generators.h"
#include "model/symbolic_position.h"

namespace qw {

class TQWCustomObject;

struct TestRun {
  std::unique_ptr<DsplRec> mesh = std::make_unique<DsplRec>();
  TOneBased<TVector3> work;
  std::vector<TVector3> selection;
  TSymbolicPosition position{nullptr};
  TMeshRun run;
  explicit TestRun(TQWCustomObject* model = nullptr) {
    run.model = model;
    run.mesh = &mesh;
    run.work = &work;
    run.selection = &selection;
    run.position = &position;
  }
  void Place(double scale = 1.0) { PlaceMeshData(*mesh, work, position, scale); }
};

// a model whose identifier name has the value and whose object size is size
std::shared_ptr<TQWCustomObject> MakeMeshModel(const std::string& name, double value, double size);

// face normal of the placed vertices by Newell's rule over the vertex order
TVector3 NewellNormal(const DsplRec& mesh, const DpolyRec& face);
// signed volume enclosed by the filled faces (outward: positive)
double SignedVolume(const DsplRec& mesh);

}  // namespace qw
