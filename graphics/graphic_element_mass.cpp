// Mass, first mass moment and inertia of one graphic element, weighed as a
// solid, a shell or a wire; an included image adds the whole referenced
// graphic object placed by the element's position.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/polygon_integrals.h"

namespace qw {

namespace {

// number of inclusions being weighed on this thread
thread_local int32_t gInclusionDepth = 0;

// M := [c]x [c]x = c c^T - |c|^2 I
TMatrix3 SkewSquared(const TVector3& c) {
  TMatrix3 M;
  const long double cc = Vec3Dot(c, c);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j)
      M(i, j) = double((long double)c(i) * c(j) - (i == j ? cc : 0.0L));
  return M;
}

// the included image: its centre and inertia about the centre, turned and
// moved by the element's placement, added about the image origin
void AddPlacedObject(double m0, const TVector3& c, const TMatrix3& J0, const TMatrix3& R,
                     const TVector3& t, double& Mass, TVector3& Rc, TMatrix3& Inert) {
  TMatrix3 Jc = SkewSquared(c);
  Mat3ScaleBy(Jc, m0);
  Mat3AddTo(Jc, J0);  // about the centre
  TVector3 cp;
  Mat3MulVec(R, c, false, cp);
  Vec3AddTo(cp, t);
  TMatrix3 Rt, J;
  Mat3Transpose(R, Rt);
  Mat3Mul(R, Jc, J);
  Mat3Mul(J, Rt, J);
  TMatrix3 shift = SkewSquared(cp);
  Mat3ScaleBy(shift, m0);
  Mat3SubFrom(J, shift);
  Mass += m0;
  Mat3AddTo(Inert, J);
  TVector3 s;
  Vec3Scale(cp, s, m0);
  Vec3AddTo(Rc, s);
}

}  // namespace

void TGraphicElement::AddInertia(double& Mass, TVector3& Rc, TMatrix3& Inert) const {
  if (fGrElementType == ge::GO) {
    TGraphicObject* go = ReferencedObject();
    if (!go) return;
    // The image that holds this element is the one being weighed; at the
    // outermost inclusion it is not on the walk yet, so it enters first and
    // an inclusion that leads back to it is seen as the cycle it is.
    std::optional<TGOWalkGuard> top;
    if (gInclusionDepth == 0)
      if (const TGraphicObject* owner = GetGrObjectOwner()) top.emplace(owner);
    TGOWalkGuard guard(go);
    if (guard.Cycle()) return;  // the image includes itself: that inclusion weighs nothing
    ++gInclusionDepth;
    struct Leave {
      ~Leave() { --gInclusionDepth; }
    } leave;
    double m0 = 0;
    TVector3 c{0.0, 0.0, 0.0};
    TMatrix3 J0{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    go->CalcInertia(m0, c, J0);
    AddPlacedObject(m0, c, J0, GetOrientation(), GetPosition(), Mass, Rc, Inert);
    return;
  }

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
