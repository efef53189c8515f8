// The drawing operations of the animation window that derived windows call
// between GLViewClear and GLFinishDraw: images at a pose, images between two
// points, vectors, point markers, short triads, lines, axes and the grid.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/rotations.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/cylinder.h"
#include "graphics/kinds/ellipsoid.h"
#include "graphics/kinds/ellipse.h"
#include "graphics/kinds/go.h"
#include "graphics/kinds/parametric.h"
#include "graphics/services.h"
#include "graphics/views/animation_window.h"
#include "graphics/views/scene_helpers.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/joints/joint_data_kinds.h"
#include "model/model_core.h"
#include "model/two_body_element.h"

namespace qw {

using namespace v3;

namespace {

// an element made since its image was last refreshed (a new image of a body,
// an element added in an editor) gets its mesh before it is drawn or fitted;
// one whose mesh came out empty is not made again on every frame
void EnsureMesh(TGraphicElement& e) {
  // A GO element never gets a mesh here, because it is drawn through the object it includes. For
  // the others, a missing mesh alone is not enough: fModified must also be set, so anything that
  // changes an element without a mesh has to set that flag.
  if (e.datelem || !e.fModified || e.GetGrElementType() == ge::GO) return;
  e.GetDataGraphElem(true);
  e.fModified = false;
}

TMatrix3 DrawTurningMatrix(double angle, const TVector3& axis) {
  TMatrix3 m;
  Turning(angle, &axis, &m);
  return m;
}

// a line colour: emission and diffuse
void LineColour(TColor c) {
  // All colours are cleared to black first, so only the two set below contribute to the line.
  TMaterial m;
  m.SetAllColors(0, 0, 0, 1);
  ColorToGLColor(m.Emission, c);
  ColorToGLColor(m.Diffuse, c);
  m.Apply();
}

// the graphic object that a GO element includes; null for a missing or later one
TGraphicObject* IncludedObject(const TGraphicElement& element, int32_t below) {
  // The index must lie in the model's list and also below the given limit. A model or record of
  // another kind, a bad index or a list item that is not a graphic object all end as null, so
  // callers test one result only.
  const TQWCustomObject* model = element.GetElOwner();
  const auto* rec = dynamic_cast<const IGORec*>(element.inpelem.get());
  if (!model || !rec) return nullptr;
  const int32_t k = rec->igo;
  if (k < 0 || k >= model->GOList.Count() || k >= below) return nullptr;
  return dynamic_cast<TGraphicObject*>(model->GOList.GetItem(k));
}

// Compares addresses, not contents. A temporary object, such as the one DrawSphere builds on the
// stack, is not in the list and gives -1.
int32_t IndexInModel(const TGraphicObject& go, const TGraphicElement& anyElement) {
  const TQWCustomObject* model = anyElement.GetElOwner();
  if (!model) return -1;
  for (int32_t i = 0; i < model->GOList.Count(); ++i)
    if (model->GOList.GetItem(i) == &go) return i;
  return -1;
}

const TMatrix3& ElemOrientation(const TGraphicElement& e) { return e.GetOrientation(); }
const TVector3& ElemPosition(const TGraphicElement& e) { return e.GetPosition(); }

// the rotation that brings the local z axis onto u (R1 and the turning)
void RotationOntoZ(const TVector3& u, bool flipBelow, TMatrix3& r1, double& angle, TVector3& axis) {
  // The axis is the cross product of z and u, that is (-u.y, u.x, 0), left at length sqrt(1 -
  // u.z²). With flipBelow, a direction well below the horizon is split into a half turn about x
  // and a small negative angle: u = (0.6, 0, -0.8) gives atan(0.6 / -0.8) = -0.644. Without it the
  // same u gives -0.644 + pi = 2.498 and r1 stays the identity. The matrix built from this angle
  // goes from the outer frame to the image frame, so callers transpose it or negate the angle.
  Mat3Identity(r1);
  axis = {1.0, 0.0, 0.0};
  if (flipBelow && u.z < -0.7) {
    r1 = DrawTurningMatrix(M_PI, {1.0, 0.0, 0.0});
    angle = std::atan(std::sqrt(std::max(0.0, 1 - u.z * u.z)) / u.z);
    axis = {-u.y, u.x, 0.0};
    return;
  }
  // Close to plus or minus z the cross product vanishes and names no axis, so the x axis set above
  // is kept with a turn of pi or 0.
  if (std::fabs(u.z + 1) < 1e-5) {
    angle = M_PI;
  } else if (std::fabs(u.z - 1) < 1e-5) {
    angle = 0.0;
  } else {
    // A nearly horizontal u would divide by almost zero, hence the fixed quarter turn. The max
    // keeps the root real when rounding leaves u.z slightly beyond 1 in size.
    angle = std::fabs(u.z) < 1e-5 ? M_PI / 2 : std::atan(std::sqrt(std::max(0.0, 1 - u.z * u.z)) / u.z);
    axis = {-u.y, u.x, 0.0};
    if (angle < 0) angle += M_PI;
  }
}

}  // namespace

// An installed hook replaces the plain formula of orientation times local point plus position. The
// result is in model units, so it still has to pass through ScenePoint or DrawGO before it reaches
// OpenGL.
TVector3 PlaceOnBody(TBody* body, const TVector3& local) {
  if (GraphicsServices().BodyPointHook) return GraphicsServices().BodyPointHook(body, local);
  return Add(Mul(body->Orientation, local), body->Position);
}

// A linear force is either the element itself or the data held inside a special force. The pointer
// is borrowed from the element, and null means that neither case applies.
TLFrc* LinearForceOf(TBasicElement* element) {
  if (auto* l = dynamic_cast<TLFrc*>(element)) return l;
  if (auto* s = dynamic_cast<TSpecialFrc*>(element)) return dynamic_cast<TLFrc*>(s->SFrcData.get());
  return nullptr;
}

// The three coordinates are stored as expressions and evaluated against the model's identifiers at
// each call, so the point follows changes in parameter values.
TVector3 Point21(TLFrc& force) {
  TQWCustomObject* model = force.GetElOwner();
  TIdentifierList* idents = model ? model->IdentifierList.get() : nullptr;
  TVector3 p;
  for (int32_t j = 1; j <= 3; ++j) p(j) = EvalExpression(idents, force.GetAttachmentPoint21(j));
  return p;
}

// Model coordinates become scene coordinates by dividing by the characteristic size and then
// turning to the chosen up axis. With a size of 5, a point at x = 10 lies 2 scene units out before
// the turn.
TVector3 TAnimationWindow::ScenePoint(const TVector3& p) const {
  return Mul(UpAxisMatrix(), Scaled(p, 1.0 / CharactSize()));
}

// ---------------------------------------------------------------- images

void TAnimationWindow::DrawGO(TGraphicObject* go, const TMatrix3& aoi, const TVector3& rcenter, bool showGabarits,
                              bool showAxes, TBasicElement* qwElement, double eLength) {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  if (!go || go->GEList.Count() == 0) return;
  // The object's own pose is applied inside aoi. If ShowElement has stretched the third column of
  // aoi, that stretch passes into m as well.
  const TVector3 p = Add(rcenter, Mul(aoi, go->goPosition()));
  const TMatrix3 m = Mul(aoi, go->goOrientation());
  // included objects first; only objects before this one in the list
  const int32_t own = IndexInModel(*go, *go->GEList[0]);
  for (int32_t i = 0; i < go->GEList.Count(); ++i) {
    TGraphicElement& e = *go->GEList[i];
    if (e.GetGrElementType() != ge::GO) continue;
    // Inclusion is limited to smaller list indices: an object at index 3 may include 0 to 2. The
    // limit shrinks with each nested call, so the recursion ends even when two objects name each
    // other. An object outside the list gets limit 0 and includes nothing.
    TGraphicObject* inc = IncludedObject(e, own < 0 ? 0 : own);
    if (!inc) continue;
    // The included object belongs to the model's list and may be shown elsewhere, so it only
    // borrows this object's wire setting and gets its own back after the nested draw.
    const bool wired = inc->FWired;
    inc->SetWired(go->FWired);
    // The position is passed in model units, since the nested call subtracts the camera
    // translation and scales by itself.
    DrawGO(inc, Mul(m, ElemOrientation(e)), Add(p, Mul(m, ElemPosition(e))), showGabarits, false, qwElement, 1.0);
    inc->SetWired(wired);
  }
  // Only the position is divided by the characteristic size; mesh points are already in scene
  // units, as the shifts in DrawElemNew also assume.
  const TVector3 ps = Scaled(Sub(p, CameraTranslation), 1.0 / CharactSize());
  for (int32_t i = 0; i < go->GEList.Count(); ++i) {
    TGraphicElement& e = *go->GEList[i];
    if (e.GetGrElementType() == ge::GO) continue;
    // Elements that appear as wires anyway are left out of this pass; when economy mode is off,
    // the contour pass below draws the same wires in bold.
    if (showGabarits && FSelectionStyle == ssContour && (e.hWired || fGraphicsType == gtWireFrame)) continue;
    // The unequal pair 0 and 1 selects the plain single draw in DrawElemNew, except in hidden line
    // mode, which is tested first there.
    DrawElemNew(*go, e, 0, 1, m, ps, qwElement, eLength);
  }
  if (showGabarits && FSelectionStyle == ssContour && !GetEconomDrawMode()) {
    // the outline of a selected object as bold wires over its faces
    for (int32_t i = 0; i < go->GEList.Count(); ++i) {
      TGraphicElement& e = *go->GEList[i];
      if (e.GetGrElementType() == ge::GO) continue;
      // The flags belong to the element and outlive this frame, so both are put back after the
      // bold draw.
      const bool w = e.hWired, b = e.BoldWire;
      e.hWired = true;
      e.BoldWire = true;
      DrawElemNew(*go, e, 0, 1, m, ps, qwElement, eLength);
      e.hWired = w;
      e.BoldWire = b;
    }
  }
  // The box and axes are decoration: they are left out of economy drawing and must not enlarge the
  // extents gathered in a fitting pass.
  if (!(showGabarits || showAxes) || GetEconomDrawMode() || fDrawMode == dmGabariteComputation) return;
  // the object's box in its own frame
  TVector3 lo{0, 0, 0}, hi{0, 0, 0};
  bool any = false;
  for (int32_t i = 0; i < go->GEList.Count(); ++i) {
    const DsplRec* mesh = go->GEList[i]->datelem.get();
    if (!mesh) continue;
    // The low three bits of c choose the side on x, y and z, so c = 5 is the corner at +x, -y, +z.
    // Gabarites holds half sizes about GabCenter.
    for (int32_t c = 0; c < 8; ++c) {
      const TVector3 corner{mesh->GabCenter.x + ((c & 1) ? 1 : -1) * mesh->Gabarites.x,
                            mesh->GabCenter.y + ((c & 2) ? 1 : -1) * mesh->Gabarites.y,
                            mesh->GabCenter.z + ((c & 4) ? 1 : -1) * mesh->Gabarites.z};
      const TVector3 q = Add(Mul(mesh->GEorient, corner), mesh->GEcenter);
      for (int32_t k = 1; k <= 3; ++k) {
        // The first corner sets both limits. Starting from the zeros above would pull the origin
        // into the box of an object that lies away from it.
        lo(k) = any ? std::min(lo(k), q(k)) : q(k);
        hi(k) = any ? std::max(hi(k), q(k)) : q(k);
      }
      any = true;
    }
  }
  // With no mesh at all a unit cube stands in, so the ticks and axes still have a size.
  if (!any) lo = {-0.5, -0.5, -0.5}, hi = {0.5, 0.5, 0.5};
  const TVector3 c = Scaled(Add(lo, hi), 0.5), h = Scaled(Sub(hi, lo), 0.5);
  glPushMatrix();
  TObjectView::Transform(Mul(UpAxisMatrix(), m), Mul(UpAxisMatrix(), ps));
  GLView->LineWidth(3.0f);
  if (showGabarits && FSelectionStyle == ssGabarites) {
    LineColour(0x004040);
    glBegin(GL_LINES);
    for (int32_t k = 0; k < 8; ++k) {
      const TVector3 q{c.x + ((k & 1) ? h.x : -h.x), c.y + ((k & 2) ? h.y : -h.y), c.z + ((k & 4) ? h.z : -h.z)};
      // From each corner three ticks run inwards for 0.4 of the half size. With centre 0 and half
      // size 1 a tick goes from 1 to 0.6, which leaves the middle 60 % of an edge open.
      for (int32_t a = 1; a <= 3; ++a) {
        TVector3 t = q;
        t(a) += (q(a) > c(a) ? -1 : 1) * 0.4 * h(a);
        glVertex3d(q.x, q.y, q.z);
        glVertex3d(t.x, t.y, t.z);
      }
    }
    glEnd();
  }
  if (showAxes) {
    // TColor keeps red in its low byte, so these are red for x, green for y and blue for z.
    const TColor colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int32_t a = 1; a <= 3; ++a) {
      LineColour(colours[a - 1]);
      TVector3 t{0.0, 0.0, 0.0};
      // The axis starts at the object's origin, not at the box centre, and ends beyond the box:
      // limits 0 and 2 give centre 1, half size 1 and an end at 2.5.
      t(a) = 1.5 * h(a) + c(a);
      glBegin(GL_LINES);
      glVertex3d(0.0, 0.0, 0.0);
      glVertex3d(t.x, t.y, t.z);
      glEnd();
    }
  }
  GLView->LineWidth(1.0f);
  glPopMatrix();
}

// Works in three stages: adapt the element to the stretch eLength, draw it in the passes that the
// graphics and selection modes ask for, then undo the adaptation. Here rc is in scene units,
// unlike the centre taken by DrawGO. The element and its mesh are changed for the duration of the
// call, so a new early return after the stretch block would leave them altered.
void TAnimationWindow::DrawElemNew(TGraphicObject& go, TGraphicElement& e, int32_t identy, int32_t activ,
                                   const TMatrix3& a01, const TVector3& rc, TBasicElement* qwElement,
                                   double eLength) {
  if (fDrawMode == dmGabariteComputation && !go.IncludedInFullView) return;
  EnsureMesh(e);
  TMatrix3 a = a01;
  std::vector<double> savedZ;
  bool stretchedSpring = false;
  DsplRec* mesh = e.datelem.get();
  if (std::fabs(eLength - 1) > 1e-5 * CharactSize()) {
    // The length of the zone that takes up the stretch, in model units.
    const double ls = go.nStretchTop - go.nStretchBottom;
    const bool spring = e.GetGrElementType() == ge::SPRING3D;
    // Cancels the factor that ShowElement put into the third column, so a rigid part keeps its
    // shape. A spring is treated likewise because its coil is rebuilt at the new length instead. A
    // zero factor cannot be divided out and is left alone.
    if ((e.CannotStretch || spring) && eLength != 0)
      for (int32_t r = 1; r <= 3; ++r) a(r, 3) /= eLength;
    double dz = 0.0;
    bool shift = false;
    if (spring) {
      // the coil is rebuilt for the new length, its wire keeps its section
      e.CorrectSpring(&go, eLength);
      stretchedSpring = true;
    } else if (e.CannotStretch && e.OnTop && mesh) {
      // A rigid part at the top end has to travel with the growth of the zone below it. A factor
      // of 1.5 on a zone of 0.4 moves it by 0.2 model units, which becomes scene units after the
      // division.
      dz = (eLength - 1) * ls / CharactSize();
      shift = true;
    } else if (!e.CannotStretch && go.nGoLength != 0 &&
               std::fabs(ls - go.nGoLength) / go.nGoLength > 0.001 && mesh) {
      dz = (1 - eLength) * go.nStretchBottom / CharactSize();
      shift = true;
    }
    if (shift) {
      // The shift is written into the element's own mesh, which is kept between frames. The old z
      // values are saved and copied back at the end; without that the part would creep further on
      // each draw.
      savedZ.reserve(mesh->apnt.v.size());
      for (TVector3& v : mesh->apnt.v) {
        savedZ.push_back(v.z);
        v.z += dz;
      }
    }
  }
  const bool isGO = e.GetGrElementType() == ge::GO;
  if (fGraphicsType == gtHiddenLineRemoved) {
    // Two passes: the element as it is, then the same geometry as thin wires. An element that is
    // already wired needs no second pass.
    DrawOneElement(go, e, a, rc, qwElement, isGO);
    if (!e.hWired) {
      const bool b = e.BoldWire;
      e.hWired = true;
      e.BoldWire = false;
      DrawOneElement(go, e, a, rc, qwElement, false);
      e.hWired = false;
      e.BoldWire = b;
    }
  } else if (identy != activ) {
    DrawOneElement(go, e, a, rc, qwElement, false);
  } else {
    // The element itself is the chosen one, so its local axes are shown. The centre is multiplied
    // back to model units because DrawShortAxesEx scales it again.
    if (qwElement == &e)
      DrawShortAxesEx(Add(Scaled(rc, CharactSize()), Mul(a, ElemPosition(e))), Mul(a, ElemOrientation(e)), false,
                      false, 1);
    if (FSelectionStyle == ssGabarites) {
      DrawOneElement(go, e, a, rc, qwElement, true);
    } else {
      // Contour style draws the faces first, unless the whole view is wire frame, and then bold
      // wires over them. The wires are skipped in economy and fitting passes.
      if (fGraphicsType != gtWireFrame) DrawOneElement(go, e, a, rc, qwElement, isGO);
      if (!GetEconomDrawMode() && fDrawMode != dmGabariteComputation) {
        const bool w = e.hWired, b = e.BoldWire;
        e.hWired = true;
        e.BoldWire = true;
        DrawOneElement(go, e, a, rc, qwElement, false);
        e.hWired = w;
        e.BoldWire = b;
      }
    }
  }
  // Pairs with CorrectSpring above, so the coil made for this length does not stay with the
  // element.
  if (stretchedSpring) e.ReleaseSpring();
  if (!savedZ.empty() && mesh)
    for (size_t i = 0; i < savedZ.size() && i < mesh->apnt.v.size(); ++i) mesh->apnt.v[i].z = savedZ[i];
}

void TAnimationWindow::DrawOneElement(TGraphicObject& go, TGraphicElement& e, const TMatrix3& a01,
                                      const TVector3& rc, TBasicElement* qwElement, bool flag) {
  if (e.GetGrElementType() == ge::GO) {
    const TQWCustomObject* model = e.GetElOwner();
    // The whole list is allowed here; DrawGO then applies the stricter index limit to whatever the
    // included object includes.
    TGraphicObject* inc = model ? IncludedObject(e, model->GOList.Count()) : nullptr;
    if (!inc) return;
    const bool wired = inc->FWired;
    DrawGO(inc, Mul(a01, ElemOrientation(e)), Add(Scaled(rc, CharactSize()), Mul(a01, ElemPosition(e))), flag,
           false, qwElement, 1.0);
    inc->SetWired(wired);
    return;
  }
  (void)go;
  EnsureMesh(e);
  if (fDrawMode == dmGabariteComputation) {
    // A fitting pass sends nothing to OpenGL. Each mesh point is taken through the view matrix As0
    // and widens the extents instead.
    const TVector3 pv = Mul(GLView->As0, rc);
    const TMatrix3 mv = Mul(GLView->As0, a01);
    if (const DsplRec* mesh = e.datelem.get())
      for (const TVector3& v : mesh->apnt.v) AddExtent(Add(Mul(mv, v), pv));
    return;
  }
  // Simplified drawing drops small elements relative to the largest one: with a threshold of 0.1
  // and a largest size of 2, anything below 0.2 is skipped.
  if (GetSimplifiedDrawMode() && e.GetMaxSize() < SensitivityThreshold * fMaxGESize) return;
  GLView->GLDraw(e, a01, rc, qwElement, flag);
}

// Places an image modelled along z so that it starts at r1 and spans r12. All arguments are in
// model units, and a01 fixes how the image is turned about its own axis. A null image or
// coincident points draw nothing.
void TAnimationWindow::ShowElement(TGraphicObject* go, const TVector3& r1, const TVector3& r12,
                                   TBasicElement* element, bool active, const TMatrix3& a01) {
  if (!go) return;
  // A nominal length of zero counts as 1, and an empty stretch zone counts as the whole length, so
  // the division by ls below has a non-zero divisor.
  const double l0 = go->nGoLength == 0 ? 1.0 : go->nGoLength;
  double ls = go->nStretchTop - go->nStretchBottom;
  if (ls == 0) ls = l0;
  // The span is expressed in the frame a01 before the rotation is sought, so the image turns
  // together with that frame.
  const TVector3 d = MulT(a01, r12);
  double len = Vec3Length(d);
  if (len == 0) return;
  const TVector3 u = Scaled(d, 1.0 / len);
  // The direction is already fixed, so the cap at 2000 characteristic sizes shortens the image
  // without turning it. Spans under 0.0001 of that size are not drawn.
  if (len / CharactSize() > 2000) len = 2000 * CharactSize();
  if (len / CharactSize() < 0.0001) return;
  TMatrix3 r1m;
  double angle;
  TVector3 axis;
  RotationOntoZ(u, true, r1m, angle, axis);
  const TMatrix3 r2 = DrawTurningMatrix(angle, axis);
  // The product leads from the outer frame to the image frame; its transpose is the pose DrawGO
  // needs, with the third column along r12.
  TMatrix3 o = Transposed(Mul(Mul(r1m, r2), Transposed(a01)));
  // Only the zone ls changes length. With l0 = 1, ls = 0.5 and a span of 1.2 the factor is 1 + 0.2
  // / 0.5 = 1.4. When the zone is the whole image this reduces to span over nominal length.
  const double k = 1 + (len - l0) / ls;
  // Stretches the image along its own z only. The same factor goes to DrawGO so that DrawElemNew
  // can take it out again for rigid parts and springs.
  for (int32_t r = 1; r <= 3; ++r) o(r, 3) *= k;
  DrawGO(go, o, r1, active, false, element, k);
}

// Finds both ends of the element in model coordinates, hands the span to ShowElement and then adds
// the markers. The first end is on body 1; how the second is found depends on the kind of element
// and on whether it ends outside its subsystem. An element without an image index or without both
// bodies is not drawn.
void TAnimationWindow::DrawBiLinkElement(TBiLinkElement& element, bool active) {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  TQWCustomObject* model = element.GetElOwner();
  if (!model || element.fGoIndex < 0) return;
  TBody* body1 = element.GetBody1();
  TBody* body2 = element.GetBody2();
  if (!body1 || !body2) return;
  TLFrc* lfrc = LinearForceOf(&element);
  // the pick object of rod joint data is its joint
  TBasicElement* owner = &element;
  if (auto* rod = dynamic_cast<TRodJoint*>(&element); rod && rod->jParent) owner = rod->jParent;
  TVector3 a1, a2;
  element.GetLocalAttachmentPoint(1, a1);
  element.GetLocalAttachmentPoint(2, a2);
  const TVector3 p1 = PlaceOnBody(body1, a1);
  TVector3 p2;
  int32_t endIcon = 0;
  bool endMarker = false;
  const bool external = element.GetExternalEl();
  TQW3DPoint* connection = element.fExtConnectionPoint;
  auto* sfrc = dynamic_cast<TSpecialFrc*>(&element);
  auto* combo = sfrc && sfrc->SFrcType == sfrcComboFriction ? dynamic_cast<TComboFriction*>(sfrc->SFrcData.get())
                                                             : nullptr;
  if (combo) {
    // the end slides along the contact normal at the current normal distance
    double d = std::max(0.0, combo->CurrentNormalDistance());
    // The distance is kept from going negative, and a unilateral contact is also cut at nLMax: a
    // distance of 5 with a limit of 2 draws 2.
    if (combo->Unilateral) d = std::min(d, combo->nLMax);
    // Decides in which body's frame the normal is given. Body 2 is used unless the first body
    // carries the contact or body 2 is the external placeholder. The normal is made unit length
    // afterwards so that d is a true distance.
    const bool frame2 = !combo->FirstBodySC && body2 != ExternalBody.get();
    TVector3 n = Mul(frame2 ? body2->Orientation : body1->Orientation, combo->Normal[0]);
    Vec3Normalize(n);
    p2 = Add(p1, Scaled(n, d));
  } else if (!external || (element.StoredBody2() && !connection)) {
    // For the base body the local point is used directly as the model point, without the placing
    // step or its hook.
    p2 = body2 == BaseBody.get() ? a2 : PlaceOnBody(body2, a2);
  } else if (!connection) {
    // an element of a subsystem that ends outside it: its end is marked
    p2 = PlaceOnBody(body2, a2);
    endMarker = true;
    endIcon = EndMarkerIcon(&element);
  } else if (lfrc && lfrc->AutoDetection2) {
    p2 = PlaceOnBody(body2, a2);
  } else {
    // The second point is local to the body that owns the connection point, not to body2. Without
    // such a body the end has no place, and the element is left out.
    TBody* carrier = connection->ParentBody();
    if (!carrier) return;
    p2 = PlaceOnBody(carrier, a2);
  }
  // An item that is not a graphic object gives null, which ShowElement ignores; the markers below
  // are still drawn.
  auto* go = dynamic_cast<TGraphicObject*>(model->GOList.GetItem(element.fGoIndex));
  ShowElement(go, p1, Sub(p2, p1), owner, active || element.fSelected, body1->Orientation);
  if (lfrc && lfrc->DrawTwoElements && lfrc->GetElementType() == 0) {
    // the element's end on body 1 as a short triad in body 1's frame
    const bool base = body1 == BaseBody.get();
    const TVector3 b1 = Point21(*lfrc);
    TVector3 at = base ? b1 : PlaceOnBody(body1, b1);
    TMatrix3 a;
    if (base)
      Mat3Identity(a);
    else
      a = body1->Orientation;
    // DrawShortAxes takes a scene point, hence the conversion. The depth test is off so that the
    // triad shows through the bodies.
    DrawShortAxes(ScenePoint(at), a, -1, false, 1);
  }
  // DrawSinglePoint overwrites p2 with scene coordinates, so this has to stay after the last use
  // of p2 as a model point.
  if (endMarker) DrawSinglePoint(p2, owner, endIcon, true, 0x00FFFF);
}

// ---------------------------------------------------------------- vectors

void TAnimationWindow::FitVectorImage(TGraphicObject& image, double len) {
  // The order of the elements matters: 0 is the head, 1 the shaft and 2, if present, the moment
  // ring. Their mesh points are rewritten in place for the given length; the images themselves are
  // not rebuilt.
  if (image.GEList.Count() < 2) return;
  const double al = VectorScales.ArrowLength, ar = VectorScales.ArrowRad, vr = VectorScales.VectorRad;
  auto rings = [](TGraphicElement& e) {
    const auto* c = dynamic_cast<const ICylRec*>(e.inpelem.get());
    return c ? c->npc : 0;
  };
  TGraphicElement& head = *image.GEList[0];
  if (DsplRec* mesh = head.datelem.get()) {
    // The last point of a ring repeats the first to close it, so n divisions take n + 1 points.
    // The lower ring comes first in the mesh and the upper ring follows, which is why at least 2 *
    // m points are required.
    const int32_t n = rings(head), m = n + 1;
    if (n > 0 && mesh->apnt.Count() >= 2 * m) {
      // A vector shorter than the head becomes all head, narrowed in proportion. With a head of
      // 0.4 by 0.1, a length of 0.2 gives radius 0.05 from z = 0, while a length of 1 keeps 0.1
      // and starts at 0.6.
      const double r = len < al ? ar * len / al : ar, z = len < al ? 0.0 : len - al;
      for (int32_t i = 1; i <= m; ++i) {
        const double a = 2 * M_PI * (i - 1) / n;
        mesh->apnt(i) = {std::cos(a) * r, std::sin(a) * r, z};
        mesh->apnt(m + i).z = len;
      }
    }
  }
  TGraphicElement& shaft = *image.GEList[1];
  if (DsplRec* mesh = shaft.datelem.get(); mesh && shaft.GetGrElementType() == ge::CYLINDER) {
    const int32_t n = rings(shaft), m = n + 1;
    if (n > 0 && mesh->apnt.Count() >= 2 * m) {
      for (int32_t i = 1; i <= m; ++i) {
        const double a = 2 * M_PI * (i - 1) / n;
        if (len < al) {
          // There is no room for a shaft below the head, so its points collapse into the origin
          // and the cylinder has no extent.
          mesh->apnt(i) = mesh->apnt(m + i) = {0.0, 0.0, 0.0};
        } else {
          mesh->apnt(i) = {vr * std::cos(a), vr * std::sin(a), 0.0};
          mesh->apnt(m + i) = {vr * std::cos(a), vr * std::sin(a), len - al};
        }
      }
    }
  }
  // the ring that marks a moment, round the shaft below the head
  if (image.GEList.Count() < 3) return;
  TGraphicElement& ring = *image.GEList[2];
  const auto* par = dynamic_cast<const IParRec*>(ring.inpelem.get());
  DsplRec* mesh = ring.datelem.get();
  if (ring.GetGrElementType() != ge::PARAMETRICAL || !par || !mesh) return;
  const int32_t ka = par->np1, kb = par->np2;
  if (ka < 2 || kb < 2 || mesh->apnt.Count() < ka * kb) return;
  // The ring's centre lies 1.5 head lengths below the tip and its tube has radius vr / 2, so this
  // is the shortest length at which the ring does not reach below the vector's start.
  const bool shown = len >= vr / 2 + 1.5 * al;
  for (int32_t i = 1; i <= ka; ++i)
    for (int32_t j = 1; j <= kb; ++j) {
      TVector3& v = mesh->apnt((i - 1) * kb + j);
      if (!shown) {
        v = {0.0, 0.0, 0.0};
        continue;
      }
      // Dividing by one less than the count makes the first and last points coincide and closes
      // the surface; this is why both counts must be at least 2.
      const double a = 2 * M_PI * (i - 1) / (ka - 1), b = 2 * M_PI * (j - 1) / (kb - 1);
      // A torus of radius 2 * vr whose inner edge is at 1.5 * vr, clear of the shaft of radius vr.
      const double r = 2 * vr + (vr / 2) * std::cos(a);
      v = {r * std::cos(b), r * std::sin(b), (vr / 2) * std::sin(a) + len - 1.5 * al};
    }
}

void TAnimationWindow::DrawVector(TAVector* v, TBasicElement* vObject, bool depthTest) {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  if (!v || !v->Visible) return;
  if (!depthTest) glDisable(GL_DEPTH_TEST);
  // Each way out after the depth test is switched off has to go through this, otherwise later
  // drawing would ignore depth.
  auto done = [&] {
    if (!depthTest) glEnable(GL_DEPTH_TEST);
  };
  v->SetColor(v->fColor);
  // cScale converts the physical value to a drawn length. The direction is taken before the length
  // is limited to 200, so a huge value still points the right way.
  const TVector3 w = Scaled(v->Vector, 1.0 / v->cScale);
  double len = Vec3Length(w);
  if (len == 0) return done();
  const TVector3 u = Scaled(w, 1.0 / len);
  len = std::min(len, 200.0);
  if (len < 1e-6) return done();
  TMatrix3 r1;
  double angle;
  TVector3 axis;
  RotationOntoZ(u, false, r1, angle, axis);
  // The opposite angle gives the inverse turn, from the image's z axis to u. r1 can be ignored
  // because flipBelow is false and leaves it the identity.
  const TMatrix3 r = DrawTurningMatrix(-angle, axis);
  auto* image = dynamic_cast<TGraphicObject*>(v->GO);
  if (image) FitVectorImage(*image, len);
  // the vector itself is the pick object when none is given
  fDrawingVector = vObject ? nullptr : v;
  DrawGO(image, r, Add(v->Position, v->Shift), false, false, vObject, 1.0);
  fDrawingVector = nullptr;
  done();
}

// ---------------------------------------------------------------- shapes made on the fly

void TAnimationWindow::DrawSphere(const TVector3& position, double radius, TQWCustomObject* owner, bool depthTest,
                                  TColor aColor, int32_t aLineWidth) {
  // The object lives on the stack for this call only. The list takes ownership of the element, and
  // the element's back pointer to go must not be used after the return.
  TGraphicObject go(owner);
  auto e = std::make_unique<TGraphicElement>(owner);
  e->SetGrElementType(ge::ELLIPSOID);
  e->FGrObjectOwner = &go;
  if (auto* r = e->Inp<IEldRec>()) {
    // The dimensions are held as text, like other formula fields, so the radius is written out as
    // a string.
    const std::string t = FloatToStrGeneral(radius, 15);
    r->abc = CoorStr{{t, t, t}};
    r->nm = 20;
    r->nl = 15;
  }
  e->SetOwnWired(true);
  e->LineWidth = aLineWidth;
  e->SetMaterial(aColor, 0, 0, 0, 255, 100);
  go.GEList.Add(std::move(e));
  // Has to follow the parameters and the insertion, since the mesh is made from them.
  go.Refresh();
  if (!depthTest) glDisable(GL_DEPTH_TEST);
  TMatrix3 id;
  Mat3Identity(id);
  DrawGO(&go, id, position, false, false, nullptr, 1.0);
  if (!depthTest) glEnable(GL_DEPTH_TEST);
}

void TAnimationWindow::DrawCircle(const TVector3& position, const TVector3& normal, double radius,
                                  TQWCustomObject* owner, bool depthTest, TBasicElement* element, TColor color,
                                  int32_t width) {
  TGraphicObject go(owner);
  auto e = std::make_unique<TGraphicElement>(owner);
  e->SetGrElementType(ge::ELLIPSE);
  e->FGrObjectOwner = &go;
  if (auto* r = e->Inp<IEllRec>()) {
    r->a = r->b = FloatToStrGeneral(radius, 15);
    r->n = 50;
  }
  e->SetOwnWired(true);
  e->LineWidth = width;
  e->SetMaterial(color, 0, 0, 0, 255, 100);
  go.GEList.Add(std::move(e));
  go.Refresh();
  TVector3 n = normal;
  Vec3Normalize(n);
  // The cross product has the sine of the tilt as its length and n.z is the cosine, so atan2
  // covers the full range from 0 to pi. For n along x this gives axis y and pi / 2. A normal along
  // plus or minus z needs no turn, as the circle looks the same from both sides.
  const TVector3 a = Cross(TVector3{0.0, 0.0, 1.0}, n);
  const double la = Vec3Length(a);
  TMatrix3 r;
  Mat3Identity(r);
  if (la != 0) r = DrawTurningMatrix(std::atan2(la, n.z), Scaled(a, 1.0 / la));
  if (!depthTest) glDisable(GL_DEPTH_TEST);
  DrawGO(&go, Transposed(r), position, false, false, element, 1.0);
  if (!depthTest) glEnable(GL_DEPTH_TEST);
}

// ---------------------------------------------------------------- markers and lines

void TAnimationWindow::DrawSingleOrientedPoint(TVector3 r, const TMatrix3& A, TBasicElement* point,
                                               int32_t imageIndex, bool depthTest) {
  // the point, then its axes at the point's place in the scene
  if (!depthTest) glDisable(GL_DEPTH_TEST);
  // Converted before the point is drawn, because DrawSinglePoint may replace r by its scene
  // coordinates.
  const TVector3 at = ScenePoint(r);
  DrawSinglePoint(r, point, imageIndex, true, 0x00FFFF);
  DrawShortAxes(at, A, -1, true, 1);
  if (!depthTest) glEnable(GL_DEPTH_TEST);
}

// r is both input and output: it arrives in model units and, when icons are allowed, is left in
// scene units. An index within the icon list draws that icon; others draw a round dot, with -2
// giving the smallest one.
void TAnimationWindow::DrawSinglePoint(TVector3& r, TBasicElement* point, int32_t imageIndex, bool depthTest,
                                       TColor color) {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  if (!depthTest) glDisable(GL_DEPTH_TEST);
  if (!NeverShowIcons) {
    // Sent ahead of the geometry, so what follows is picked as this point.
    GLView->glPassThroughQW(PickToken(point));
    r = ScenePoint(r);
    if (imageIndex < 0 || imageIndex >= static_cast<int32_t>(IconsArray.size())) {
      // a point has no surface to light: it shows in its own colour
      const GLboolean lit = glIsEnabled(GL_LIGHTING);
      glDisable(GL_LIGHTING);
      glEnable(GL_POINT_SMOOTH);
      const float size = imageIndex == -2 ? 1.0f : 5.0f;
      // A black dot two pixels wider forms the rim. In feedback mode it is left out, so the point
      // is reported once.
      if (!GLView->FeedBackMode) {
        glColor3ub(0, 0, 0);
        GLView->PointSize(size + 2.0f);
        glBegin(GL_POINTS);
        glVertex3d(r.x, r.y, r.z);
        glEnd();
      }
      // Unpacks red from the low byte upwards: 0x00FFFF gives red 255, green 255 and blue 0, which
      // is yellow.
      glColor3ub(static_cast<GLubyte>(color & 0xFF), static_cast<GLubyte>((color >> 8) & 0xFF),
                 static_cast<GLubyte>((color >> 16) & 0xFF));
      // over its outline at the same depth
      glDepthFunc(GL_LEQUAL);
      GLView->PointSize(size);
      glBegin(GL_POINTS);
      glVertex3d(r.x, r.y, r.z);
      glEnd();
      // Returns to OpenGL's default comparison, not to one read beforehand.
      glDepthFunc(GL_LESS);
      glDisable(GL_POINT_SMOOTH);
      if (lit) glEnable(GL_LIGHTING);
    } else {
      if (point) glDisable(GL_DEPTH_TEST);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // The raster position is the icon's lower left corner. If it falls outside the view, OpenGL
      // marks it invalid and draws no pixels.
      glRasterPos3d(r.x, r.y, r.z);
      GLView->ProbeMark(kProbeIconMark);
      // Reads 16 * 16 * 4 = 1024 bytes, so each icon must hold at least that many. The components
      // are signed, with 127 as full intensity.
      glDrawPixels(16, 16, GL_RGBA, GL_BYTE, IconsArray[static_cast<size_t>(imageIndex)].data());
      TMaterial().Apply();
      GLView->PointSize(3.0f);
      glBegin(GL_POINTS);
      glVertex3d(r.x, r.y, r.z);
      glEnd();
      glDisable(GL_BLEND);
      if (point) glEnable(GL_DEPTH_TEST);
    }
  }
  GLView->PointSize(1.0f);
  if (!depthTest) glEnable(GL_DEPTH_TEST);
}

void TAnimationWindow::DrawShortAxes(const TVector3& r, const TMatrix3& a, int32_t axIndex, bool depthTest,
                                     int32_t width) {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  if (!depthTest) glDisable(GL_DEPTH_TEST);
  const TColor colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (int32_t i = 1; i <= 3; ++i) {
    if (axIndex != -1 && i != axIndex) continue;
    const TVector3 col{a(1, i), a(2, i), a(3, i)};
    const TVector3 e = Add(r, Scaled(Mul(UpAxisMatrix(), col), 0.2));
    LineColour(colours[i - 1]);
    GLView->LineWidth(static_cast<float>(width));
    glBegin(GL_LINES);
    glVertex3d(r.x, r.y, r.z);
    glVertex3d(e.x, e.y, e.z);
    glEnd();
    GLView->LineWidth(1.0f);
  }
  if (!depthTest) glEnable(GL_DEPTH_TEST);
}

// The variant for a point in model units.
void TAnimationWindow::DrawShortAxesEx(const TVector3& r, const TMatrix3& a, bool xOnly, bool depthTest,
                                       int32_t width) {
  DrawShortAxes(ScenePoint(r), a, xOnly ? 1 : -1, depthTest, width);
}

void TAnimationWindow::DrawSingleVector(const TVector3& r, const TVector3& vector, TBasicElement* point,
                                        bool depthTest, bool showPoint, int32_t axIndex) {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  if (!depthTest) glDisable(GL_DEPTH_TEST);
  TVector3 s = r;
  if (showPoint)
    DrawSinglePoint(s, point, -1, true, 0x00FFFF);
  else
    s = ScenePoint(s);
  // The index chooses the colour as well as the slot, and the clamp keeps it a valid row of the
  // matrix.
  const int32_t ax = std::clamp(axIndex, 1, 3);
  TMatrix3 m{};
  // The vector is written as a row and becomes column ax after the transpose, which is the one
  // DrawShortAxes draws. Its length counts: (0, 0, 2) gives a line of 0.4 scene units.
  for (int32_t j = 1; j <= 3; ++j) m(ax, j) = vector(j);
  DrawShortAxes(s, Transposed(m), ax, false, 1);
  glEnable(GL_DEPTH_TEST);
}

// Both ends are in scene units; DrawLine is the counterpart for model units.
void TAnimationWindow::DrawSingleLine(const TVector3& r1, const TVector3& r2, TColor color, int32_t lWidth) {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  TMaterial m;
  // Unlike LineColour, nothing is emitted here: the colour sits in ambient and diffuse, so its
  // brightness depends on the lights.
  SetGLColor(m.Emission, 0, 0, 0, 1);
  ColorToGLColor(m.Ambient, color);
  ColorToGLColor(m.Diffuse, color);
  m.Apply();
  GLView->LineWidth(static_cast<float>(lWidth));
  glBegin(GL_LINES);
  glVertex3d(r1.x, r1.y, r1.z);
  glVertex3d(r2.x, r2.y, r2.z);
  glEnd();
  GLView->LineWidth(1.0f);
}

void TAnimationWindow::DrawLine(const TVector3& r1, const TVector3& r2, TColor color, int32_t lWidth) {
  DrawSingleLine(ScenePoint(r1), ScenePoint(r2), color, lWidth);
}

void TAnimationWindow::DrawAxes() {
  // a part of its own in a probe pass
  GLView->ProbeMark(kProbeElementMark);
  if (fDrawMode == dmGabariteComputation) return;
  glPushMatrix();
  // The up axis is applied once for everything below, so grid and axes are written in model
  // directions with lengths in scene units.
  TObjectView::Transform(UpAxisMatrix(), {0.0, 0.0, 0.0});
  // Token 0 separates the grid from the object drawn before it.
  GLView->glPassThroughQW(0.0f);
  const double cs = CharactSize();
  if (FGridType != 0) {
    // The default of half the characteristic size is stored in the field, so it stays in force for
    // later frames.
    if (FGridStep <= 0) FGridStep = cs / 2;
    double e[3];
    // Rounds the half extents to whole grid steps. An axis length of 1.3 with size 10 and step 4
    // gives 13 / 4, rounded to 3 steps, or 1.2 scene units.
    for (int32_t i = 0; i < 3; ++i) e[i] = std::nearbyint(FAxeLength[static_cast<size_t>(i)] * cs / FGridStep) * FGridStep / cs;
    glPushMatrix();
    // The grid is laid out in the xy plane and turned into yz for type 2 or xz for type 3. The
    // extent along the turned side is therefore taken from z.
    if (FGridType == 2) {
      e[0] = e[2];
      glRotated(90.0, 0.0, 1.0, 0.0);
    } else if (FGridType == 3) {
      e[1] = e[2];
      glRotated(90.0, 1.0, 0.0, 0.0);
    }
    const double s = FGridStep / cs;
    // An odd number of lines puts one through the origin: half extent 1.2 with step 0.4 gives 6 +
    // 1 = 7 lines, the fourth at 0.
    int32_t kx = static_cast<int32_t>(std::nearbyint(2 * e[0] / s)) + 1;
    if (kx % 2 == 0) kx = static_cast<int32_t>(std::nearbyint(2 * e[0] / s)) + 2;
    const int32_t ky = static_cast<int32_t>(std::nearbyint(2 * e[1] / s)) + 1;
    GridMaterial.Apply();
    GLView->LineWidth(1.0f);
    glBegin(GL_LINES);
    for (int32_t j = 0; j < kx; ++j) {
      const double x = j * s - e[0];
      glVertex3d(x, -e[1], 0.0);
      // With the axes shown, the grid line through the origin stops there and leaves the positive
      // half to the thick axis line.
      if (std::fabs(x) < 1e-7 && fAxesVisible)
        glVertex3d(x, 0.0, 0.0);
      else
        glVertex3d(x, e[1], 0.0);
    }
    for (int32_t j = 0; j < ky; ++j) {
      const double y = j * s - e[1];
      // The quarter turn about y sends local +x to -z, so type 2 starts from the other side to
      // leave the positive z half free for its axis.
      const double from = FGridType == 2 ? e[0] : -e[0];
      glVertex3d(from, y, 0.0);
      if (std::fabs(y) < s / 100 && fAxesVisible)
        glVertex3d(0.0, y, 0.0);
      else
        glVertex3d(-from, y, 0.0);
    }
    glEnd();
    glPopMatrix();
  }
  if (fAxesVisible) {
    // Full saturation gives t = 0 and pure colours; at 40 t is 0.6 and the x axis becomes a pale
    // red of (1, 0.6, 0.6).
    const float t = 1.0f - FAxeSaturation / 100.0f;
    GLView->LineWidth(3.0f);
    for (int32_t i = 1; i <= 3; ++i) {
      TMaterial m = AxeMaterial;
      SetGLColor(m.Emission, i == 1 ? 1.0f : t, i == 2 ? 1.0f : t, i == 3 ? 1.0f : t, 1.0f);
      m.Apply();
      // Each axis carries the token of its own marker, so the three can be told apart when picked.
      GLView->glPassThroughQW(PickToken(&AxisMarker(i)));
      TVector3 end{0.0, 0.0, 0.0};
      // The line runs 10 % past the set axis length.
      end(i) = 1.1 * FAxeLength[static_cast<size_t>(i - 1)];
      glBegin(GL_LINES);
      glVertex3d(0.0, 0.0, 0.0);
      glVertex3d(end.x, end.y, end.z);
      glEnd();
    }
    GLView->LineWidth(1.0f);
  }
  glPopMatrix();
}

}  // namespace qw
