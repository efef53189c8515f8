// The single view of a two-body element in the input window: its two bodies,
// then the element's own geometry by its class (contacts, special forces,
// linear and vector forces), then the bodies' points while a point is asked for.
#include "input/forms/input_animation_window.h"

#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/vector_force.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "foundation/vector3.h"

namespace qw {

namespace {

// Colour values keep red in the lowest byte: 0x0000FF is red, and red plus green, 0x00FFFF, gives
// yellow.
constexpr TColor kYellowMark = 0x00FFFF;
constexpr int32_t kIconVectorForce = 8;
constexpr TColor kRedLine = 0x0000FF;
constexpr TColor kWhiteLine = 0xFFFFFF;

// Turns a direction from the body's axes into global ones by rotation alone; the body's position
// must not enter, as it does for points. Without a body the vector passes unchanged.
TVector3 Along(TBody* b, const TVector3& local) { return b ? v3::Mul(b->Orientation, local) : local; }

}  // namespace

// Returns null for no element, no data or data of another class, so the call can serve as a test.
// On success it has also written the element's bodies and attachment points into the data, anew at
// each call, so changes of the element are followed.
TLFrc* TInpAnimationWindow::LinearData(TSpecialFrc* F) {
  auto* linear = F ? dynamic_cast<TLFrc*>(F->SFrcData.get()) : nullptr;
  if (!linear) return nullptr;
  // the data acts as a linear force between the element's bodies and points
  linear->SetBody1(F->GetBody1());
  linear->SetBody2(F->ActualBody2());
  linear->fAttachmentPoints = F->fAttachmentPoints;
  linear->nAttachmentPoints = F->nAttachmentPoints;
  return linear;
}

// Data with an image index of 0 or more keeps its own. With own = -1 and an element index of 3,
// the data is drawn with 3 and gets -1 back afterwards.
void TInpAnimationWindow::DrawLinearData(TSpecialFrc* F, TLFrc* D, bool Selected) {
  // the force's image, lent to the data for the drawing only
  const int32_t own = D->fGoIndex;
  if (own < 0) D->fGoIndex = F->fGoIndex;
  DrawBiLinkElement(*D, Selected);
  D->fGoIndex = own;
}

// Reads Radii as they stand, so the caller has to bring them up to date first. Ends count from 1
// for the attachment points but from 0 in Radii and Vectors, hence end - 1. A missing body or a
// zero radius drops that end's circle alone.
void TInpAnimationWindow::DrawGearCircles(TSpecialFrc* F, TGearingFRC* Gear) {
  for (int32_t end = 1; end <= 2; ++end) {
    TBody* on = end == 1 ? F->GetBody1() : F->ActualBody2();
    const double radius = Gear->Radii[static_cast<size_t>(end - 1)];
    if (!on || radius == 0.0) continue;
    TVector3 local;
    F->GetLocalAttachmentPoint(end, local);
    DrawCircle(Global(on, local), Along(on, Gear->Vectors[static_cast<size_t>(end - 1)]), radius, F->GetElOwner(),
               false, F, kRedLine, 2);
  }
}

// The element's class picks the branch, and for contacts and special forces the class of the data
// object picks the drawing; the first cast that fits wins. Null data fits no cast, which leaves
// the bodies and their points.
void TInpAnimationWindow::DrawCurrentTwoBodyElement(TBiLinkElement* E) {
  if (!E) return;
  TBody* b1 = E->GetBody1();
  TBody* b2 = E->ActualBody2();
  // Two missing bodies are equal too, so past this line at least one body exists, but either may
  // still be null.
  if (b1 == b2) return;
  // Has to come before the positions and orientations below are read, so that the picture matches
  // the current coordinates.
  if (Model) Model->CalcSystemPosition(false);
  // the two model bodies: body 1 picks the element, body 2 itself
  for (TBody* b : {b1, b2}) {
    // A hidden body loses its points here as well as its image. The loop at the end of the method
    // has no such test and still offers them.
    if (!b || b == BaseBody.get() || b == ExternalBody.get() || !b->BodyVisible) continue;
    if (auto* go = dynamic_cast<TGraphicObject*>(b->BodyImage())) {
      // The image takes the body's wired state for this one drawing; the saved flag decides
      // whether it has to be put back.
      const bool wired = go->GetWired();
      if (wired != b->Wired) go->SetWired(b->Wired);
      DrawGO(go, b->Orientation, b->Position, false, false, b == b1 ? static_cast<TBasicElement*>(E) : b, 1.0);
      if (wired != b->Wired) go->SetWired(wired);
    }
    // Left out while a point or normal is asked for, since the loop at the end of the method then
    // draws the points.
    if (ShowConnIcons() && !OnSelectPoint && !FOnGetNormal) DrawBodyPoints(b);
  }
  TQWCustomObject* owner = E->GetElOwner();
  auto mark = [this](TVector3 p) { DrawSinglePoint(p, nullptr, -1, true, kYellowMark); };
  auto normalArrow = [this](TAVector* v) {
    if (v) DrawVector(v, nullptr, true);
  };

  if (auto* c = dynamic_cast<TContFrc*>(E)) {
    TBasicContact* d = c->CFrcData.get();
    // a plane's normal where the plane is
    auto planeNormal = [&](TPlaneContact* p) {
      TVector3 at, n;
      if (p->AnimatedNormal(at, n)) DrawSingleVector(at, n, nullptr, true, true, 3);
    };
    auto zSurface = [&](const TZSurface& s) {
      // Only a surface given by a non-empty expression is drawn, in the frame of body 2.
      if (b2 && s.FFunctionDescription == kZFunctionExpression && !s.fContactFunction.empty())
        DrawZSurface(b2->Position, b2->Orientation, s.fContactFunction, owner);
    };
    if (auto* zp = dynamic_cast<TContZPoints*>(d)) {
      zSurface(zp->Surface);
      for (int32_t i = 0; i < zp->Points.Count(); ++i) mark(Global(b1, zp->NumericPoint(i)));
    } else if (auto* pp = dynamic_cast<TContPlanePoint*>(d)) {
      planeNormal(pp);
      for (int32_t i = 0; i < pp->Points.Count(); ++i) mark(Global(b1, pp->NumericPoint(i)));
      // the limits of a limited plane, where the plane's body has them
      TVector3 p0, n;
      if (!pp->FUnlimitedPlane && pp->AnimatedNormal(p0, n)) {
        TMatrix3 a;
        pp->AMatrix(a);
        // Matrix a is relative to the plane's body, so the body's orientation goes in front of it;
        // with no such body a serves as the global frame itself.
        const TMatrix3 a01 = pp->BodyForNormalCalc() ? v3::Mul(pp->BodyForNormalCalc()->Orientation, a) : a;
        if (pp->CurveType == 0 && pp->Rectangle)
          DrawContinuum(pp->Rectangle.get(), p0, a01, 200, kRedLine, false);
        else if (pp->CurveType == 1 && pp->PlaneFigure)
          DrawContinuum(pp->PlaneFigure.get(), p0, a01, 200, kRedLine, false);
        else if (pp->CurveType == 2)
          DrawCircle(pp->CenterPoint, n, pp->Radius, owner, true, nullptr, kWhiteLine, 2);
      }
    } else if (auto* cc = dynamic_cast<TContCylinderCircle*>(d)) {
      // the circle of body 1 in the tube around the curve of body 2
      DrawCircle(Global(b1, cc->nCenterPoint), Along(b1, cc->fCircleNormal), cc->nRadius, owner, true, E, kRedLine,
                 2);
      if (cc->AxisCurve && b2) {
        // Made when the curve has no tube yet and kept with the curve, so later drawings can reuse
        // it.
        if (!cc->AxisCurve->CylinderGO) cc->AxisCurve->CreateCylinderGO(true, cc->nCylinderRadius);
        if (auto* go = dynamic_cast<TGraphicObject*>(cc->AxisCurve->CylinderGO.get()))
          DrawGO(go, b2->Orientation, b2->Position, false, false, E, 1.0);
      }
    } else if (auto* pc = dynamic_cast<TContPlaneCircle*>(d)) {
      planeNormal(pc);
      DrawCircle(Global(b1, pc->nCenterPoint), Along(b1, pc->fCircleNormal), pc->nRadius, owner, true, E, kRedLine, 2);
    } else if (auto* ps = dynamic_cast<TContPlaneSphere*>(d)) {
      planeNormal(ps);
      DrawSphere(Global(b1, ps->nCenterPoint), ps->nRadius, owner, true, kRedLine, 1);
    } else if (auto* ss = dynamic_cast<TContSphereSphere*>(d)) {
      DrawSphere(Global(b1, ss->nCenterPoint1), ss->nRadius1, owner, true, kRedLine, 1);
      DrawSphere(Global(b2, ss->nCenterPoint2), ss->nRadius2, owner, true, kRedLine, 1);
    } else if (auto* zc = dynamic_cast<TContZCircle*>(d)) {
      zSurface(zc->Surface);
      DrawCircle(Global(b1, zc->nCenterPoint), Along(b1, zc->fCircleNormal), zc->nRadius, owner, true, E, kRedLine, 2);
    } else if (auto* zs = dynamic_cast<TContZSphere*>(d)) {
      zSurface(zs->Surface);
      DrawSphere(Global(b1, zs->nCenterPoint), zs->nRadius, owner, true, kRedLine, 1);
    } else if (auto* cu = dynamic_cast<TContPointCurve*>(d)) {
      // the curve on body 2, the point of body 1 and the curve's point nearest to it
      if (cu->Curve && b2) {
        if (!cu->Curve->CurveGO) cu->Curve->CreateGO(true);
        if (auto* go = dynamic_cast<TGraphicObject*>(cu->Curve->CurveGO.get()))
          DrawGO(go, b2->Orientation, b2->Position, false, false, E, 1.0);
        TVector3 x;
        double distance = 0.0;
        // The nearest point comes back in body 2's coordinates, hence the Global call. The
        // distance is there for the call's sake and is not drawn.
        if (cu->GetCurvePointAndDistance(x, distance)) {
          TVector3 p = Global(b2, x);
          DrawSinglePoint(p, nullptr, -1, true, kRedLine);
        }
      }
      mark(Global(b1, cu->nPoint));
    } else if (auto* py = dynamic_cast<TContPointCylinder*>(d)) {
      mark(Global(b1, py->nPoint));
      DrawCircle(Global(b2, py->nCenterPoint), Along(b2, py->cAxis), py->nRadius, owner, true, E, kRedLine, 2);
    } else if (auto* pt = dynamic_cast<TContPointSphere*>(d)) {
      mark(Global(b1, pt->nPoint));
      DrawSphere(Global(b2, pt->nCenterPoint), pt->nRadius, owner, true, kRedLine, 1);
    }
  } else if (auto* f = dynamic_cast<TSpecialFrc*>(E)) {
    TBasicElement* d = f->SFrcData.get();
    auto attachment = [&](int32_t end) {
      TVector3 local;
      f->GetLocalAttachmentPoint(end, local);
      return Global(end == 1 ? b1 : b2, local);
    };
    if (auto* combo = dynamic_cast<TComboFriction*>(d)) {
      normalArrow(combo->GetNormalImage(1));
      normalArrow(combo->GetNormalImage(2));
      mark(attachment(1));
      if (b2) mark(attachment(2));
    } else if (auto* cam = dynamic_cast<TCamForce*>(d)) {
      normalArrow(cam->GetNormalImage(1));
      normalArrow(cam->GetNormalImage(2));
      // the cam's profile in its frame on body 1, a roller's circle at the follower's point
      TVector3 at;
      TMatrix3 frame;
      cam->ProfilePosition(at, frame, true);
      if (cam->CamProfile) DrawContinuum(cam->CamProfile.get(), at, frame, 200, kRedLine, false);
      if (cam->fPistonType == pistonRoller && b2) {
        // The third column of the frame, with indices from 1, is the frame's own z axis. An
        // identity frame gives (0, 0, 1).
        const TVector3 axis{frame(1, 3), frame(2, 3), frame(3, 3)};
        DrawCircle(attachment(2), axis, cam->nRadius, owner, true, E, kRedLine, 2);
      }
    } else if (auto* gear = dynamic_cast<TGearingFRC*>(d)) {
      normalArrow(gear->GetNormalImage(1));
      normalArrow(gear->GetNormalImage(2));
      // a gear pair's pitch radii follow its bodies; a chain keeps its sprocket radii
      if (auto* chain = dynamic_cast<TChainGearFrc*>(gear)) {
        // Either branch refreshes the numbers before DrawGearCircles reads them.
        chain->RefreshNumeric();
        DrawChain(chain);
      } else {
        gear->ComputeRadii();
      }
      DrawGearCircles(f, gear);
    } else if (auto* rack = dynamic_cast<TRackPinionForce*>(d)) {
      normalArrow(rack->GetNormalImage(1));
      normalArrow(rack->GetNormalImage(2));
      if (b1) DrawCircle(attachment(1), Along(b1, rack->Vectors[0]), rack->PinionRadiusValue(), owner, false, E, kRedLine, 2);
    } else if (TLFrc* linear = LinearData(f)) {
      // By now LinearData has filled in the bodies and points that both calls draw from.
      DrawLinearData(f, linear, true);
      DrawElementEndPoint(linear);
    }
    // a scalar torque or a bushing draws nothing more
  } else if (auto* lf = dynamic_cast<TLFrc*>(E)) {
    DrawBiLinkElement(*lf, true);
    DrawElementEndPoint(lf);
  } else if (auto* af = dynamic_cast<TAFrc*>(E)) {
    // a vector force marks where it acts
    for (int32_t end = 1; end <= 2; ++end) {
      TBody* on = end == 1 ? b1 : b2;
      if (!on || on == ExternalBody.get()) continue;
      TVector3 local;
      af->GetLocalAttachmentPoint(end, local);
      // The base body's coordinates are the global ones, so its point needs no conversion.
      TVector3 p = on == BaseBody.get() ? local : Global(on, local);
      DrawSinglePoint(p, af, kIconVectorForce, true, kYellowMark);
    }
    DrawBiLinkElement(*af, true);
  } else {
    DrawBiLinkElement(*E, true);
  }
  // the bodies' points while a point or a normal is asked for
  if (OnSelectPoint || FOnGetNormal)
    for (TBody* b : {b1, b2}) {
      if (!b || b == BaseBody.get() || b == ExternalBody.get()) continue;
      // Unlike mark, this passes the point object along with its place, so the drawn mark stays
      // tied to its point. Oriented points and vectors take the same way through their
      // NumericValue.
      auto offer = [&](TQW3DPoint* p) {
        TVector3 r = Global(b, p->NumericValue);
        DrawSinglePoint(r, p, -1, true, kYellowMark);
      };
      for (TQW3dOrientedPoint* p : b->OrientedPoints) offer(p);
      // In this mouse mode the oriented points are the sole offers; plain points and vectors are
      // held back.
      if (fMouseOperation != moGetSC) {
        for (TQW3DPoint* p : b->Points) offer(p);
        for (TQW3DVector* p : b->Vectors) offer(p);
      }
    }
}

}  // namespace qw
