#include "tests/graphics/mesh_test_support.h"

#include <cstdlib>

#include "graphics/polygon_integrals.h"

namespace qw {

TVector3 NewellNormal(const DsplRec& mesh, const DpolyRec& face) {
  TVector3 n{0, 0, 0};
  const int32_t c = face.d_npntp;
  for (int32_t e = 1; e <= c; ++e) {
    const TVector3& a = mesh.apnt(std::abs(face.d_apntp(e)));
    const TVector3& b = mesh.apnt(std::abs(face.d_apntp(e == c ? 1 : e + 1)));
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

double SignedVolume(const DsplRec& mesh) {
  long double t0 = 0;
  for (const DpolyRec& f : mesh.apoly.v) {
    if (f.seite == 0 || f.d_npntp < 3) continue;
    AddFaceIntegrals(f.d_npntp, mesh.apnt.v, f.d_apntp.v, NewellNormal(mesh, f), kMeasureSolid, t0,
                     nullptr, nullptr);
  }
  return double(t0);
}

}  // namespace qw
