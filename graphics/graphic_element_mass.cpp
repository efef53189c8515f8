// Mass, first mass moment and inertia of one graphic element, weighed as a
// solid, a shell or a wire; an included image adds the whole referenced
// graphic object placed by the element's position.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/polygon_integrals.h"

namespace qw {

void TGraphicElement::AddInertia(double& Mass, TVector3& Rc, TMatrix3& Inert) const {
  if (const TGrInpRec* r = KindRecord(); r && r->AddInertia(*this, Mass, Rc, Inert)) return;
  if (!datelem) return;
  const DsplRec& mesh = *datelem;
  const double L = ObjectSize();
  double rho = 0;
  switch (SolidType) {
    case stSolid:
      rho = Density * L * L * L;
      break;
    case stCaved:
      rho = L * L * 0.001 * SurfaceWidth * Density;
      break;
    case stWired:
      rho = L * 1e-6 * WireSection * Density;
      break;
    default:
      return;  // no mass model
  }
  const int32_t dim = 3 - int32_t(SolidType);

  const int32_t nv = mesh.npnt < mesh.apnt.Count() ? (mesh.npnt > 0 ? mesh.npnt : 0)
                                                   : mesh.apnt.Count();
  const int32_t nf = mesh.npoly < mesh.apoly.Count() ? (mesh.npoly > 0 ? mesh.npoly : 0)
                                                     : mesh.apoly.Count();
  const std::span<const TVector3> vertices(mesh.apnt.v.data(), size_t(nv));

  long double T0 = 0;
  TVector3 T1{0.0, 0.0, 0.0};
  TMatrix3 T2{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  std::vector<int32_t> indices;
  for (int32_t f = 1; f <= nf; ++f) {
    const DpolyRec& face = mesh.apoly(f);
    const int32_t entries = face.d_npntp < face.d_apntp.Count() ? face.d_npntp : face.d_apntp.Count();
    if (face.PolyOptions & poTesselator) {
      // per contour a pair (offset, signed count): the vertices after number offset
      for (int32_t j = 1; 2 * j <= face.d_apntp.Count() && j <= face.d_npntp; ++j) {
        const int64_t offset = face.d_apntp(2 * j - 1);
        const int32_t count = face.d_apntp(2 * j);
        const int64_t n = std::llabs(int64_t(count));
        if (offset < 0 || offset + n > nv) continue;  // names vertices the mesh has not
        AddFaceIntegrals(count, vertices.subspan(size_t(offset), size_t(n)), {}, face.normvect,
                         dim, T0, &T1, &T2);
      }
    } else {
      // vertex numbers by absolute value; a number that names no vertex is left out
      indices.clear();
      for (int32_t j = 1; j <= entries; ++j) {
        const int64_t k = std::llabs(int64_t(face.d_apntp(j)));
        if (k >= 1 && k <= nv) indices.push_back(int32_t(k));
      }
      AddFaceIntegrals(int32_t(indices.size()), vertices, indices, face.normvect, dim, T0, &T1,
                       &T2);
    }
  }
  if (T0 < 0) {  // faces turned inward
    T0 = -T0;
    Vec3Negate(T1);
    Mat3ScaleBy(T2, -1.0);
  }
  Mass += double(T0 * rho);
  TVector3 s;
  Vec3Scale(T1, s, L * rho);
  Vec3AddTo(Rc, s);
  Mat3ScaleBy(T2, L * L * rho);
  Mat3AddTo(Inert, T2);
}

}  // namespace qw
