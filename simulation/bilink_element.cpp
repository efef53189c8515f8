// The run-time elements between two bodies (TSimBiLinkElement of
// sim_element.h): their run-time bodies, found in the run's subsystems, their
// points and the automatic detection of their geometry.
#include <cstdint>

#include "foundation/vector3.h"
#include "model/bodies/body.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/two_body_element.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_element.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {

// the base frame of the model that owns a run-time body's model body
void BaseFrameOf(TSimCustomBody* body, TVector3& position, TMatrix3& orientation) {
  // The zero origin and identity axes are set first, so a null body or one without an owner model
  // yields the global frame.
  position = {0.0, 0.0, 0.0};
  Mat3Identity(orientation);
  TQWCustomObject* m = body ? body->OwnerModel : nullptr;
  if (!m) return;
  position = m->basePosition;
  orientation = m->baseOrientation;
}

// global point of p given on reference body r (a base body stands for its model's base frame)
TVector3 GlobalOnReference(TSimCustomBody* r, const TVector3& p) {
  // Without a reference body, p is taken as already global.
  if (!r) return p;
  if (r->bodyIndex == 0) {
    TVector3 bp;
    TMatrix3 bo;
    BaseFrameOf(r, bp, bo);
    return v3::Add(bp, v3::MulT(bo, p));
  }
  // Ai0Body0 turns global axes into body axes, so its transpose turns p back. An unrotated body at
  // (1,0,0) takes p = (0,2,0) to (1,2,0), and InBodyFrame reverses this.
  return v3::Add(r->Ri0Body0, v3::MulT(r->Ai0Body0, p));
}

// a global point in the frame of body b
TVector3 InBodyFrame(TSimCustomBody* b, const TVector3& g) {
  if (!b) return g;
  return v3::Mul(b->Ai0Body0, v3::Sub(g, b->Ri0Body0));
}

}  // namespace

// ---- TSimBiLinkElement ----

TSimBiLinkElement::TSimBiLinkElement(TBasicElement* AParent) : TSimBasicElement(AParent) {
  IndexPoints = {-1, -1};
  TSimBiLinkElement::SetIndices(RunOfNewElement());
  fOnSingleStepEnd = nullptr;
  fOnSimulationStarts = nullptr;
  TSimBiLinkElement::SetEnabled(true);
  SkipJacobian1 = SkipJacobian2 = false;
}

// Finds the run-time body of a model body and returns its body and subsystem numbers through iBody
// and isubs. A null body returns early and leaves both outputs as they were, so callers must have
// initialised them.
TSimCustomBody* TSimBiLinkElement::GetSimBody(TRunData& run, TBody* body, int32_t& iBody, int32_t& isubs) {
  if (!body) return nullptr;
  if (body == BaseBody.get()) {
    // The base body has no number of its own: it is slot 0 of the subsystem this element belongs
    // to.
    iBody = 0;
    isubs = isubsParent;
  } else if (auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(body))) {
    iBody = owner->GetBodyLocalNumber(body);
    // A body its owner does not number falls back to slot 0, which keeps the lookup index from
    // being negative.
    if (iBody < 0) iBody = 0;
    isubs = owner->fSimGlobalIndex;
  } else {
    // Without a multibody owner model, the body maps to slot 0 of subsystem 1.
    iBody = 0;
    isubs = 1;
  }
  auto* s = run.State.GeneralSubsystem(isubs);
  return s ? s->ArrayOfBody.GetItem(iBody) : nullptr;
}

TSimBiLinkElement::~TSimBiLinkElement() = default;

void TSimBiLinkElement::SetIndices(TRunData& run) {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  if (!p) return;
  SimBody1 = GetSimBody(run, p->GetBody1(), ibody1, isubs1);
  TBody* b2 = p->ActualBody2();
  if (b2 == ExternalBody.get()) {
    // The external body gets no run-time body. The null SimBody2 makes ComputePositions skip end 2
    // and ComputeAutoDetection return at once.
    SetEnabled(false);
    ibody2 = -1;
    SimBody2 = nullptr;
  } else {
    SimBody2 = GetSimBody(run, b2, ibody2, isubs2);
  }
  // Only the pointers of the reference bodies are kept; i and s just receive numbers nobody reads.
  int32_t i = 0, s = 0;
  SimBodyRef1 = GetSimBody(run, p->fAutoDetectionRefBody1, i, s);
  SimBodyRef2 = GetSimBody(run, p->fAutoDetectionRefBody2, i, s);
}

void TSimBiLinkElement::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimBasicElement::RefreshExpressions(run, ForcesOnly);
  // The attachment points are model geometry, so a forces-only refresh keeps the current
  // LocalPoints.
  if (!ForcesOnly) {
    if (auto* p = dynamic_cast<TBiLinkElement*>(Parent)) {
      p->Refresh();
      p->GetAttachmentPoint(1, LocalPoints[0]);
      p->GetAttachmentPoint(2, LocalPoints[1]);
    }
  }
  if (run.State.IsVorlane) {
    // When one end lies in subsystem 1 and the other in a higher one, the end in subsystem 1 is
    // flagged: isubs1 = 1 with isubs2 = 3 sets SkipJacobian1. The flags are only raised here,
    // never cleared.
    if (isubs2 >= 2 && isubs1 == 1) SkipJacobian1 = true;
    if (isubs1 > 1 && isubs2 == 1) SkipJacobian2 = true;
  }
}

void TSimBiLinkElement::ComputePositions(bool FirstBody, bool SecondBody) {
  // Both matrix pointers are renewed whatever the flags say; the flags select only which global
  // points are recomputed. A10 and A20 point at the bodies' own matrices.
  A10 = SimBody1 ? &SimBody1->Ai0Body() : nullptr;
  A20 = SimBody2 ? &SimBody2->Ai0Body() : nullptr;
  if (FirstBody && SimBody1) SimBody1->GetBodyPoint(LocalPoints[0], GlobalPoints[0], IndexPoints[0], false);
  if (SecondBody && SimBody2) SimBody2->GetBodyPoint(LocalPoints[1], GlobalPoints[1], IndexPoints[1], false);
}

TQW3DPoint* TSimBiLinkElement::GetConnectionPoint() const {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  return p ? p->fExtConnectionPoint : nullptr;
}

void TSimBiLinkElement::SetConnectionPoint(TRunData& run, TQW3DPoint* point) {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  if (!p || p->fExtConnectionPoint == point) return;
  p->SetExtConnectionPoint(point);
  // The model must hold the new point first, because the indices and then the attachment points
  // are read back from it.
  SetIndices(run);
  RefreshExpressions(run, false);
}

void TSimBiLinkElement::ComputeAutoDetection(TRunData& run) {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  // Joints are left out, and so is an element without a second run-time body.
  if (!SimBody2 || !p || !p->fAutoDetection || dynamic_cast<TJoint*>(Parent)) return;
  TIdentifierList* idents = IdentList();
  auto pointOf = [&](int32_t end) {
    TVector3 r;
    // Each coordinate is its own expression, numbered from 1, evaluated with this element's
    // identifiers.
    for (int32_t j = 1; j <= 3; ++j) r(j) = EvalExpression(idents, p->GetPointExpression(end, j));
    return r;
  };
  // end 2
  if (!(SimBody2 == SimBodyRef2 && ibody2 != 0)) {
    const TVector3 q = pointOf(2);
    LocalPoints[1] = q;
    if (ibody2 == 0) {
      TVector3 bp;
      TMatrix3 bo;
      BaseFrameOf(SimBody2, bp, bo);
      TVector3 g = q;
      if (SimBodyRef2) g = v3::Add(SimBodyRef2->Ri0Body0, v3::MulT(SimBodyRef2->Ai0Body0, q));
      LocalPoints[1] = v3::Mul(bo, v3::Sub(g, bp));
    } else {
      LocalPoints[1] = InBodyFrame(SimBody2, GlobalOnReference(SimBodyRef2, q));
    }
  }
  // end 1
  const TVector3 q1 = pointOf(1);
  LocalPoints[0] = q1;
  if (!(SimBodyRef1 == SimBody1 && ibody1 != 0)) {
    if (ibody1 == 0 && SimBodyRef1 != SimBody1) {
      if (SimBodyRef1) LocalPoints[0] = v3::Add(SimBodyRef1->Ri0Body0, v3::MulT(SimBodyRef1->Ai0Body0, q1));
    } else if (ibody1 == 0) {
      TVector3 bp;
      TMatrix3 bo;
      BaseFrameOf(SimBody1, bp, bo);
      LocalPoints[0] = v3::Add(bp, v3::MulT(bo, q1));
    } else {
      // The point goes from the reference frame to global and then into body 1. With unrotated
      // bodies, the reference at (1,0,0) and body 1 at (1,1,0), q1 = (0,2,0) becomes (1,2,0) and
      // then (0,1,0).
      LocalPoints[0] = InBodyFrame(SimBody1, GlobalOnReference(SimBodyRef1, q1));
    }
  }
  // the detected points stay in the run-time element: the model keeps its own
}

}  // namespace qw
