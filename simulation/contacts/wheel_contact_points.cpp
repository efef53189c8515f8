/*
 * Turns one touching place of a wheel into forces on both bodies and keeps the friction memory of
 * that place. The owner's search fills in position, penetration Z, normal and rolling direction
 * first; CalculateAndAddForces then makes the normal force, friction and resistance moments from
 * them, using fields of the owner as shared scratch. Friction trials within a step start from the
 * state that AcceptFriction stored at the last step end, so a trial can be repeated. Disabling a
 * point wipes that state.
 */
#include "simulation/contacts/wheel_contact_points.h"

#include <cmath>

#include "model/contacts/contact.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_settings.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"

namespace qw {

using contact::Dot;
using contact::Len;
using contact::PointVelocity;

TContactPoint::TContactPoint(TSimZCircleContact* Owner) : fOwner(Owner) { SetEnabled(true); }

void TContactPoint::SetEnabled(bool Value) {
  fEnabled = Value;
  // Enabling clears nothing, so a point reused at another place starts without an old grip anchor
  // only because it was reset here.
  if (!Value) SetInitialState();
}

void TContactPoint::SetInitialState() {
  SafeMode = false;
  DivergeIndex = 0;
  PreviousV = CurrentV = {0.0, 0.0, 0.0};
  FrictionData = TPtSfFriction{};
  fContactForce = fContactMoment = fNormalForce = fFrictionForce = {0.0, 0.0, 0.0};
}

void TContactPoint::CalculateAndAddForces(TRunData& run) {
  TSimZCircleContact& W = *fOwner;
  fContactForce = fContactMoment = fNormalForce = fFrictionForce = {0.0, 0.0, 0.0};
  if (!fEnabled) {
    W.NormalForce = W.FrictionForce = {0.0, 0.0, 0.0};
    return;
  }
  const TMatrix3& A10 = *W.A10;
  const TVector3 o1 = W.SimBody1 ? W.SimBody1->Ri0Body() : TVector3{0.0, 0.0, 0.0};
  const TVector3 o2 = W.SimBody2 && W.ibody2 > 0 ? W.SimBody2->Ri0Body() : TVector3{0.0, 0.0, 0.0};
  // the normal: towards the wheel centre, unless that leans too far from the vertical
  TVector3 n = fNormal;
  // 0.258 is about cos 75 degrees. The direction to the centre replaces the surface normal only
  // within that angle of the global z axis; a point lying on the centre keeps the surface normal.
  if (W.NormalDirection == ndCircle && W.fContactPointType != cptPolylineContact) {
    TVector3 c = v3::MulT(A10, v3::Sub(W.Roc, Ro1));
    const double l = Len(c);
    if (l > 0) c = v3::Scaled(c, 1.0 / l);
    if (l > 0 && c.z >= 0.258) n = c;
  }
  Tangents[1] = v3::Cross(n, Tangents[0]);
  // the relative velocity of the two bodies at the point
  const TVector3 lever1 = v3::Sub(R0, o1);
  TVector3 v = PointVelocity(W.SimBody1, lever1);
  if (W.SimBody2 && W.ibody2 > 0) v = v3::Sub(v, PointVelocity(W.SimBody2, v3::Sub(R0, o2)));
  const double vn = Dot(v, n);
  // vn is negative while the bodies approach, so damping then adds to the force. With stiffness
  // 1e6, Z = -0.001, damping 1000 and vn = -0.1 the result is 1000 + 100 = 1100.
  const double N = std::fabs(Z) * W.ncStiffness - W.ncDamping * vn;
  if (N <= 0) return;
  fNormalForce = v3::Scaled(n, N);
  W.n0 = n;
  const double Nm = W.ConstantFriction ? W.ConstantNormal : Len(fNormalForce);
  const bool jacobian = run.Settings.Integration.Jacobian && !run.Contacts.KeepDecomposition;
  W.r1cont = lever1;
  if (W.ffr0 <= 0 || run.Laws.AnalysisMode == 1 || !W.FrictionActs(run)) {
    if (W.fStiff && jacobian) W.AddJacobian(run, lever1, false, 0);
  } else {
    const TVector3 vt = v3::Sub(v, v3::Scaled(n, vn));
    CurrentV = vt;
    // a sliding velocity that flips at speed, step after step, is held regularised
    const double cv = Len(CurrentV), pv = Len(PreviousV);
    // Each flip counts up and each calm evaluation counts down: the fourth flip in a row switches
    // SafeMode on, and four calm evaluations bring the index back to 0 and switch it off.
    if (cv > W.vStar && pv > W.vStar && Dot(CurrentV, PreviousV) < 0) {
      if (++DivergeIndex > 3) SafeMode = true;
    } else if (DivergeIndex > 0 && --DivergeIndex == 0) {
      SafeMode = false;
    }
    if (SafeMode && cv < W.vStar / 5) {
      DivergeIndex = 0;
      SafeMode = false;
    }
    if (W.ElasticTangential) {
      // grip and slip in the tangent plane; a gripping point moves its anchor by its velocity
      TPtSfFriction& F = FrictionData;
      const double dt = CurrentTime - W.TOld;
      F.CurtV = {Dot(vt, Tangents[0]), Dot(vt, Tangents[1]), 0.0};
      F.KFriction = W.StribeckFunction(Len(F.CurtV));
      F.KFriction0 = W.ffr0;
      F.KStiff = W.ncStiffness;
      F.KDiss = W.ncDamping;
      F.NForce = Nm;
      // The displacement is rebuilt from the accepted PrevR each time, never from the last trial,
      // so repeated evaluations of one step do not add up.
      F.CurtR = F.PrevGripState ? v3::Add(F.PrevR, v3::Scaled(F.CurtV, dt)) : TVector3{0.0, 0.0, 0.0};
      ComputePointFriction(F);
      fFrictionForce = v3::Add(v3::Scaled(Tangents[0], F.FrictionFrc.x), v3::Scaled(Tangents[1], F.FrictionFrc.y));
      if (W.fStiff && jacobian) {
        // While gripping, CurtR moves by dt times the velocity, so the stiffness enters the
        // velocity derivative multiplied by dt.
        const double a = run.State.Alpha;
        const double c = F.fGrip ? a * (Nm * W.nDissFactor + dt * W.ncStiffness * W.ncFactor + W.ncDamping)
                                 : a * Nm * W.nDissFactor;
        W.AddJacobian(run, lever1, false, c);
      }
    } else if (cv > 0) {
      const double mu = W.StribeckFunction(cv);
      double F;
      if (cv < W.vStar || SafeMode) {
        // Below vStar friction grows linearly and meets the sliding value at vStar: with mu 0.3,
        // Nm 1000 and vStar 0.01, a speed of 0.005 gives -150 and 0.01 gives -300.
        F = -mu * Nm * cv / W.vStar;
        if (jacobian) W.AddJacobian(run, lever1, false, run.State.Alpha * Nm * mu / W.vStar);
      } else {
        F = -mu * Nm;
        if (W.fStiff && jacobian) W.AddJacobian(run, lever1, false, run.State.Alpha * Nm * W.nDissFactor);
      }
      fFrictionForce = v3::Scaled(vt, F / cv);
    }
  }
  fContactForce = v3::Add(fNormalForce, fFrictionForce);
  // rolling and spin resistance about this point's normal
  W.NormalForce = fNormalForce;
  // The points share the owner's Moment, so without clearing it this point would also take the
  // moments of the one before.
  W.Moment = {0.0, 0.0, 0.0};
  W.AddRollMoments();
  fContactMoment = W.Moment;
  // In this mode the results stay in the point's own fields and the bodies' sums are left
  // untouched.
  if (run.Contacts.DoParallelForce) return;
  if (W.ibody1 > 0 && W.SimBody1) {
    W.SimBody1->applForce = v3::Add(W.SimBody1->applForce, fContactForce);
    W.SimBody1->applMoment =
        v3::Add(W.SimBody1->applMoment, v3::Mul(A10, v3::Add(v3::Cross(lever1, fContactForce), fContactMoment)));
    W.SimBody1->afrcPresented = W.SimBody1->atrqPresented = true;
    W.NormalForce = fNormalForce;
    W.r10 = R0;
    W.FrictionForce = fFrictionForce;
  }
  if (W.ibody2 > 0 && W.SimBody2) {
    // the reaction with its moment about body 2's origin
    W.SimBody2->applForce = v3::Sub(W.SimBody2->applForce, fContactForce);
    W.SimBody2->applMoment =
        v3::Add(W.SimBody2->applMoment,
                v3::Mul(*W.A20, v3::Sub(v3::Cross(fContactForce, v3::Sub(R0, o2)), fContactMoment)));
    W.SimBody2->afrcPresented = W.SimBody2->atrqPresented = true;
  }
}

void TContactPoint::AcceptFriction() {
  TPtSfFriction& F = FrictionData;
  // This needs the old PrevV, so it runs before the copies below. With the slip reversing every
  // step SlipCount is 1 each time and DivergeIndex goes 1, 2, 3, 4; at 4 the test 3 < 4 sets
  // SafeMode and the index jumps to 9, which takes nine accepted steps without a reversal to run
  // down.
  if (F.fContact && !F.fGrip && F.SlipCount > 0 && Dot(F.CurtV, F.PrevV) < 0) {
    // the slip reversed: repeated short slips hold the point gripping for a while
    if (F.SlipCount < 4) F.DivergeIndex += F.SlipCount;
    if (3 * F.SlipCount < F.DivergeIndex) {
      F.SafeMode = true;
      F.DivergeIndex += 5;
    }
    F.SlipCount = 0;
  } else if (F.DivergeIndex > 0 && --F.DivergeIndex == 0) {
    F.SafeMode = false;
  }
  if (F.fGrip) {
    ++F.GripCount;
    F.SlipCount = 0;
  } else {
    F.GripCount = 0;
    ++F.SlipCount;
  }
  if (!F.fContact) F.FrictionFrc = {0.0, 0.0, 0.0};
  F.PrevV = F.CurtV;
  F.PrevR = F.CurtR;
  F.PrevGripState = F.fGrip;
  F.PrevFrc = F.FrictionFrc;
  F.PrevContactState = F.fContact;
}

int32_t TContactPointList::GetNumberOfEnabledPoints() const {
  int32_t n = 0;
  for (const auto& p : fItems) n += p->Enabled() ? 1 : 0;
  return n;
}

// Meant for the end of a search: the points it did not claim lose their friction state and become
// free for reuse.
void TContactPointList::SetAllNotEngagedToNotEnabled() {
  for (const auto& p : fItems)
    if (!p->fEngaged) p->SetEnabled(false);
}

void TContactPointList::SetEnabledToAll(bool Value) {
  for (const auto& p : fItems) p->SetEnabled(Value);
}

void TContactPointList::SetEngagedToAll(bool Value) {
  for (const auto& p : fItems) p->fEngaged = Value;
}

}  // namespace qw
