#include "simulation/forces/external_forces.h"

#include "model/model_core.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/task_calls.h"
#include "simulation/run/run_data.h"

namespace qw {

using namespace v3;

namespace {

bool IsZero(const TVector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

}  // namespace

void TSimExternalFrc::Compute(TRunData& run) {
  ForceComputed = Enabled();
  if (!ForceComputed) return;
  TCustomSimSubsystem* s = run.State.Subsystem(isubsParent);
  if (!s) return;
  // the loads of the predicted state; a library without the procedure gives none
  Force = {};
  Moments[0] = {};
  auto& pred = s->IntegrSet.pred_;
  double* x = pred[0].empty() ? s->xss[0].data() : pred[0].data();
  double* v = pred[1].empty() ? s->xss[1].data() : pred[1].data();
  CallDoExtFrc(Force, Moments[0], x, v, ExtFrcIndex, isubsParent);
}

void TSimExternalJointFrc::Compute(TRunData& run) {
  TSimExternalFrc::Compute(run);
  if (!ForceComputed || (IsZero(Force) && IsZero(Moments[0]))) return;
  if (GetConnectionPoint()) {
    // attached through a connection point: the pair from body 2's side
    AddForceToPair(ibody2, isubs2, ibody1, isubs1, Force, Moments[0]);
    return;
  }
  // the library gives the force of a body of another subsystem in that body's axes
  if (ibody1 != 0 && isubs1 != isubsParent && SimBody1) Force = MulT(SimBody1->Ai0Body(), Force);
  AddForceToPair(ibody1, isubs1, ibody2, isubs2, Force, Moments[0]);
}

TSimExternalGeneralFrc::TSimExternalGeneralFrc(TBasicElement* AParent, TBody* RefBody) : TSimExternalFrc(AParent) {
  if (RefBody && RefBody != BaseBody.get()) {
    SimBodyRef = GetSimBody(RunOfNewElement(), RefBody, ibodyref, isubsref);
  } else {
    ibodyref = 0;
    isubsref = isubsParent;
    SimBodyRef = RefBody ? GetSimBody(RunOfNewElement(), RefBody, ibodyref, isubsref) : nullptr;
  }
}

void TSimExternalGeneralFrc::Compute(TRunData& run) {
  TSimExternalFrc::Compute(run);
  if (!ForceComputed) return;
  TVector3 M = Moments[0];
  Moments[1] = M;
  if (IsZero(Force) && IsZero(M)) {
    Moment = {};
    return;
  }
  // the library's loads in the reference frame, or in the subsystem's own frame
  if (ibodyref < 1) {
    if (TCustomSimSubsystem* s = run.State.Subsystem(isubsParent); s && s->OrientationPresented) {
      Force = Mul(s->ssOrientation, Force);
      if (!IsZero(M)) M = Mul(s->ssOrientation, M);
    }
  } else if (SimBodyRef) {
    Force = MulT(SimBodyRef->Ai0Body(), Force);
    if (!IsZero(M)) M = MulT(SimBodyRef->Ai0Body(), M);
  }
  ComputePositions(false, true);
  Point = GlobalPoints[1];
  Moment = M;
  if (!IsZero(M)) {
    if (ibody1 > 0 && SimBody1) Moments[0] = Scaled(Mul(SimBody1->Ai0Body(), M), -1.0);
    if (ibody2 > 0 && SimBody2) Moments[1] = Mul(SimBody2->Ai0Body(), M);
  }
  const TVector3 p1 = ibody1 > 0 && SimBody1 ? Mul(SimBody1->Ai0Body(), Sub(Point, SimBody1->Ri0Body())) : Point;
  AddForce(Force, Moments[0], Moments[1], p1, LocalPoints[1], true);
}

}  // namespace qw
