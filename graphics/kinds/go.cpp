#include "graphics/kinds/go.h"

#include <optional>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/kind_text.h"

namespace qw {

using namespace getext;

namespace {

// number of inclusions being weighed on this thread
thread_local int32_t gInclusionDepth = 0;

// M := [c]x [c]x = c c^T - |c|^2 I
TMatrix3 ShiftSkewSquared(const TVector3& c) {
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
  TMatrix3 Jc = ShiftSkewSquared(c);
  Mat3ScaleBy(Jc, m0);
  Mat3AddTo(Jc, J0);  // about the centre
  TVector3 cp;
  Mat3MulVec(R, c, false, cp);
  Vec3AddTo(cp, t);
  TMatrix3 Rt, J;
  Mat3Transpose(R, Rt);
  Mat3Mul(R, Jc, J);
  Mat3Mul(J, Rt, J);
  TMatrix3 shift = ShiftSkewSquared(cp);
  Mat3ScaleBy(shift, m0);
  Mat3SubFrom(J, shift);
  Mass += m0;
  Mat3AddTo(Inert, J);
  TVector3 s;
  Vec3Scale(cp, s, m0);
  Vec3AddTo(Rc, s);
}

}  // namespace

bool IGORec::ReadStatement(TGraphicElement&, const TGeStatement& st, int32_t& Err_Code) {
  if (st.name != "igo") return false;
  igo = StrToIntValue(st.lower, Err_Code);
  return true;
}

void IGORec::Write(const TGraphicElement&, TGeLineWriter& w) const { w.Emit(" igo=" + Int(igo) + ";"); }

void IGORec::AssignFrom(TGraphicElement&, const TGrInpRec& source) { AssignPlainRecord(*this, source); }

bool IGORec::AddInertia(const TGraphicElement& e, double& Mass, TVector3& Rc, TMatrix3& Inert) const {
  TGraphicObject* go = e.ReferencedObject();
  if (!go) return true;
  // The image that holds this element is the one being weighed; at the
  // outermost inclusion it is not on the walk yet, so it enters first and
  // an inclusion that leads back to it is seen as the cycle it is.
  std::optional<TGOWalkGuard> top;
  if (gInclusionDepth == 0)
    if (const TGraphicObject* owner = e.GetGrObjectOwner()) top.emplace(owner);
  TGOWalkGuard guard(go);
  if (guard.Cycle()) return true;  // the image includes itself: that inclusion weighs nothing
  ++gInclusionDepth;
  struct Leave {
    ~Leave() { --gInclusionDepth; }
  } leave;
  double m0 = 0;
  TVector3 c{0.0, 0.0, 0.0};
  TMatrix3 J0{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  go->CalcInertia(m0, c, J0);
  AddPlacedObject(m0, c, J0, e.GetOrientation(), e.GetPosition(), Mass, Rc, Inert);
  return true;
}

}  // namespace qw
