/*
 * Measures the signed volume of a placed mesh without trusting its stored normals: Newell's rule
 * derives one from the vertex order of a face, and that normal enters the solid integral.
 */
#include "tests/graphics/mesh_test_support.h"

#include <cstdlib>

#include "graphics/polygon_integrals.h"
#include "tests/graphics/mesh_oracles.h"

namespace qw {

TVector3 NewellNormal(const DsplRec& mesh, const DpolyRec& face) {
  std::vector<TVector3> p;
  // A negative entry stands for the vertex of its absolute value.
  for (int32_t e = 1; e <= face.d_npntp; ++e) p.push_back(mesh.apnt(std::abs(face.d_apntp(e))));
  return test::NewellVector(p);
}

double SignedVolume(const DsplRec& mesh) {
  long double t0 = 0;
  for (const DpolyRec& f : mesh.apoly.v) {
    // Faces with side 0 or fewer than three entries add no volume.
    if (f.seite == 0 || f.d_npntp < 3) continue;
    AddFaceIntegrals(f.d_npntp, mesh.apnt.v, f.d_apntp.v, NewellNormal(mesh, f), kMeasureSolid, t0,
                     nullptr, nullptr);
  }
  return double(t0);
}

}  // namespace qw
