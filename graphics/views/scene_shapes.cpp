// Shapes the animation window makes for one drawing (z-surfaces), plane
// contours, the runs of a chain drive and the attachment points and end
// frames of a linear force.
#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "foundation/contours/contour.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/parametric.h"
#include "graphics/views/animation_window.h"
#include "graphics/views/scene_helpers.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/model_core.h"

namespace qw {

using namespace v3;

// The surface text is the third coordinate of a parametric element whose first two are p1 and p2
// themselves, so it has to be an expression in p1 and p2. The sheet covers the square from
// -CharactSize() to CharactSize() in both. The graphic object lives only for this call and is
// built anew for each drawing.
void TAnimationWindow::DrawZSurface(const TVector3& position, const TMatrix3& orientation, const std::string& surface,
                                    TQWCustomObject* owner) {
  TGraphicObject go(owner);
  auto e = std::make_unique<TGraphicElement>(owner);
  e->SetGrElementType(ge::PARAMETRICAL);
  e->FGrObjectOwner = &go;
  if (auto* r = e->Inp<IParRec>()) {
    r->r = CoorStr{{"p1", "p2", surface}};
    r->p1min = r->p2min = -CharactSize();
    r->p1max = r->p2max = CharactSize();
    r->np1 = r->np2 = 100;
  }
  e->SetOwnWired(true);
  // The element is handed over here, so all its settings must be made before this line. Refresh
  // comes after it, once the object has its element to work on.
  go.GEList.Add(std::move(e));
  go.Refresh();
  DrawGO(&go, orientation, position, false, false, nullptr, 1.0);
}

// The curve's own x and y go to X and Y, or to Y and Z when yz is set: (2, 3) becomes (2, 3, 0) or
// (0, 2, 3). The point is then turned by a01, shifted by the given point and passed through
// ScenePoint.
TVector3 TAnimationWindow::ContinuumPoint(TCustomContinuum& curve, double s, const TVector3& point,
                                          const TMatrix3& a01, bool yz) {
  double x = 0, y = 0;
  curve.Derivations(0, s, x, y);
  const TVector3 p = yz ? TVector3{0.0, x, y} : TVector3{x, y, 0.0};
  return ScenePoint(Add(Mul(a01, p), point));
}

void TAnimationWindow::DrawContinuum(TCustomContinuum* curve, const TVector3& point, const TMatrix3& a01,
                                     int32_t nPoints, TColor color, bool yz) {
  // The loop below divides by nPoints, so it must be at least 1.
  if (!curve || curve->Count() == 0 || nPoints < 1) return;
  const double length = curve->GetParamLength();
  if (length == 0) return;
  const TVector3 first = ContinuumPoint(*curve, 0.0, point, a01, yz);
  TVector3 prev = first;
  for (int32_t i = 1; i <= nPoints; ++i) {
    // With a length of 10 and 4 points the samples fall at 2.5, 5, 7.5 and 10. The length is a
    // double, so the division loses no fraction.
    const TVector3 next = ContinuumPoint(*curve, length * i / nPoints, point, a01, yz);
    DrawSingleLine(prev, next, color, 2);
    prev = next;
  }
  // and back to the start
  DrawSingleLine(prev, first, color, 2);
}

void TAnimationWindow::DrawChain(TBasicElement* element) {
  auto* chain = dynamic_cast<TChainGearFrc*>(element);
  if (!chain || !chain->fParent) return;
  TBody* body1 = chain->fParent->GetBody1();
  TBody* body2 = chain->fParent->GetBody2();
  if (!body1 || !body2) return;
  GLView->glPassThroughQW(PickToken(chain->fParent));
  const TVector3 c1 = Sub(body1->Position, CameraTranslation), c2 = Sub(body2->Position, CameraTranslation);
  // the two straight runs, tangent to both sprockets
  const TVector3 n1 = Cross(chain->eF1, chain->LocalEY), n2 = Cross(chain->eF2, chain->LocalEY);
  DrawLine(Add(Scaled(n1, chain->Radii[0]), c1), Add(Scaled(n1, chain->Radii[1]), c2), 0x0000FF, 3);
  DrawLine(Add(Scaled(n2, -chain->Radii[0]), c1), Add(Scaled(n2, -chain->Radii[1]), c2), 0x0000FF, 3);
}

void TAnimationWindow::DrawElementEndPoint(TBiLinkElement* element) {
  TLFrc* force = LinearForceOf(element);
  if (!force || !element) return;
  TBody* body1 = element->GetBody1();
  TBody* body2 = element->GetBody2();
  if (!body1 || !body2 || force->GetElementType() != 0) return;
  const bool special = dynamic_cast<TSpecialFrc*>(element) != nullptr;
  TVector3 a1;
  element->GetLocalAttachmentPoint(1, a1);
  const TVector3 p1 = PlaceOnBody(body1, a1);
  // Both points are placed on body 1, since Point21 gives the force's other end in that body's
  // coordinates.
  const TVector3 p2 = PlaceOnBody(body1, Point21(*force));
  TVector3 marker = p2;
  DrawSinglePoint(marker, element, special ? 13 : 3, false, 0x00FFFF);
  // The line and the frames are drawn without the depth test so that bodies in front do not hide
  // them. It is switched on again at the end, so no return may be added in between.
  glDisable(GL_DEPTH_TEST);
  DrawLine(p1, p2, 0xFFFFFF, 1);
  const TMatrix3 end1 = Mul(body1->Orientation, force->Orientation[0]);
  DrawShortAxes(ScenePoint(p1), end1, -1, false, 1);
  DrawShortAxes(ScenePoint(p2), end1, -1, false, 1);
  TQW3DPoint* connection = element->fExtConnectionPoint;
  const bool outside = element->GetExternalEl() && element->StoredBody2() == ExternalBody.get() && !connection;
  if (!force->AutoDetection2 && !outside) {
    // the frame of end 2
    TVector3 at;
    TMatrix3 frame;
    // A connection point with a parent body takes the place of attachment point 2. Without such a
    // body the element's own second point and body 2 are used.
    TBody* carrier = connection ? connection->ParentBody() : nullptr;
    if (carrier) {
      at = PlaceOnBody(carrier, connection->NumericValue);
      frame = carrier->Orientation;
      if (auto* oriented = dynamic_cast<TQW3dOrientedPoint*>(connection)) frame = Mul(frame, oriented->Orientation);
    } else {
      TVector3 a2;
      element->GetLocalAttachmentPoint(2, a2);
      // On the base body the local point is used as it is, with no placement.
      at = body2 == BaseBody.get() ? a2 : PlaceOnBody(body2, a2);
      frame = Mul(body2->Orientation, force->Orientation[1]);
    }
    DrawShortAxes(ScenePoint(at), frame, -1, false, 1);
  }
  glEnable(GL_DEPTH_TEST);
}

}  // namespace qw
