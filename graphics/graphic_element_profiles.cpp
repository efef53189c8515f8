// Plane cross-sections of graphic elements, used as 2-D profiles by cams,
// profile contacts and editors, and the stretching of coil springs drawn
// between two moving points.
#include <cmath>
#include <memory>
#include <numbers>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/mesh_generators.h"
#include "model/contour_text.h"

namespace qw {

// Turns a graphic element's input record into a 2-D contour with the frame it lies in, and
// temporarily stretches a coil spring's mesh. CanBeProfile is the gate: GetProfile returns null
// and GetProfileLocalPosition an identity frame at the origin when it refuses. Radii are compared
// as trimmed text, not as values, so "2*r" and "r*2" count as different and the element is
// refused. CorrectSpring saves vertex heights in hArray and ReleaseSpring puts them back, so each
// stretch must be released before the next, or the stretched heights are saved as the originals.
bool TGraphicElement::CanBeProfile() const {
  if (!inpelem) return false;
  switch (fGrElementType) {
    case ge::ELLIPSE: {
      const IEllRec* r = Inp<IEllRec>();
      return r && Trim(r->a) == Trim(r->b);
    }
    case ge::BAR:
      return Inp<IBarRec>() != nullptr;
    case ge::CYLINDER: {
      const ICylRec* r = Inp<ICylRec>();
      return r && Trim(r->r1) == Trim(r->r2);
    }
    case ge::PROFILED: {
      const IprfRec* r = Inp<IprfRec>();
      if (!r || r->ProfileType != ptUser2D || r->AxisType != atLine || !r->Plot) return false;
      if (r->ProfileScaleX != 1 || r->ProfileScaleY != 1 || r->Plot->Count() == 0) return false;
      TCustomContinuum* first = r->Plot->GetItem(0);
      return first && first->Proper();
    }
    default:
      return false;
  }
}

// The caller owns the result. The contour is centred on the origin, and its place in space comes
// separately from GetProfileLocalPosition.
std::unique_ptr<TCustomContinuum> TGraphicElement::GetProfile() const {
  if (!CanBeProfile()) return nullptr;
  TQWCustomObject* model = GetElOwner();
  auto c = CreateCustomContinuum();
  auto circle = [&](const std::string& radius) {
    // a circle through (r, 0) about the origin
    c->Add(std::make_unique<TLine>(0.0, 0.0));
    c->Add(std::make_unique<TCircle>(EvalMeshText(model, radius), 0.0));
  };
  switch (fGrElementType) {
    case ge::ELLIPSE:
      circle(Inp<IEllRec>()->a);
      break;
    case ge::CYLINDER:
      circle(Inp<ICylRec>()->r1);
      break;
    case ge::BAR: {
      const IBarRec* r = Inp<IBarRec>();
      // Half sizes: a 4 by 2 box gives corners (2, 1), (-2, 1), (-2, -1) and (2, -1), in
      // counterclockwise order.
      const double x = EvalMeshText(model, r->box(1)) / 2, y = EvalMeshText(model, r->box(2)) / 2;
      c->Add(std::make_unique<TLine>(x, y));
      c->Add(std::make_unique<TLine>(-x, y));
      c->Add(std::make_unique<TLine>(-x, -y));
      c->Add(std::make_unique<TLine>(x, -y));
      break;
    }
    case ge::PROFILED:
      Assign(*c, *Inp<IprfRec>()->Plot->GetItem(0));
      break;
    default:
      return nullptr;
  }
  c->Refresh();
  return c;
}

void TGraphicElement::GetProfileLocalPosition(TVector3& Position, TMatrix3& Orientation) const {
  Position = {0, 0, 0};
  Mat3Identity(Orientation);
  if (!CanBeProfile()) return;
  TQWCustomObject* model = GetElOwner();
  if (fGrElementType != ge::PROFILED) {
    // the section plane across the element's z axis
    Mat3AxisRotation(2, Orientation, -std::numbers::pi / 2);
    // The section lies at half the bar's length; an ellipse keeps z = 0.
    if (fGrElementType == ge::BAR) Position.z = EvalMeshText(model, Inp<IBarRec>()->box(3)) / 2;
    if (fGrElementType == ge::CYLINDER) Position.z = EvalMeshText(model, Inp<ICylRec>()->h) / 2;
  }
  if (!ElementPosition) return;
  const TMatrix3& R = ElementPosition->GetOrientation();
  TVector3 p;
  // The local offset is turned by the element's rotation before its position is added; the
  // orientation is likewise multiplied from the left.
  Mat3MulVec(R, Position, false, p);
  Vec3Add(p, ElementPosition->GetPosition(), Position);
  TMatrix3 o;
  Mat3Mul(R, Orientation, o);
  Orientation = o;
}

void TGraphicElement::CorrectSpring(const TGraphicObject* GO, double Length) {
  if (!datelem) return;
  const ISpr3DRec* r = Inp<ISpr3DRec>();
  if (!r) return;
  DsplRec& mesh = *datelem;
  const double h = std::fabs(EvalMeshText(GetElOwner(), r->h));
  double z = zElement - (GO ? GO->nStretchBottom : 0.0);
  const double L = ObjectSize();
  // Widened to 64 bits before multiplying, so large coil and segment counts cannot overflow.
  const int64_t rings = int64_t(std::max(r->ncoil, 1)) * std::max(r->n1, 1);
  const int64_t perRing = std::max(r->n2, 1);
  const int64_t count = std::min<int64_t>(rings * perRing, mesh.npnt);
  // a spring of one ring has no step between rings
  const double step = rings > 1 ? h / double(rings - 1) : 0.0;
  hArray.assign(size_t(count), 0.0);
  for (int64_t k = 0; k < count; ++k) {
    TVector3& v = mesh.apnt(int32_t(k + 1));
    hArray[size_t(k)] = v.z;
    // Length is a ratio, and 1 moves nothing. With Length 1.5, z = 4 and L = 2 the vertex rises by
    // 0.5 * 4 / 2 = 1.
    v.z += (Length - 1) * z / L;
    // All vertices of a ring share one z, so a ring shifts without tilting. For h = 10 and 6
    // rings, z grows by 2 per ring.
    if ((k + 1) % perRing == 0) z += step;
  }
}

void TGraphicElement::ReleaseSpring() {
  if (!datelem) return;
  DsplRec& mesh = *datelem;
  // The npnt bound matters if the mesh has shrunk since the heights were saved.
  for (size_t k = 0; k < hArray.size() && int64_t(k) < mesh.npnt; ++k) mesh.apnt(int32_t(k + 1)).z = hArray[k];
  hArray.clear();
}

}  // namespace qw
