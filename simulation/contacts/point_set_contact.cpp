/*
 * Computes contact loads between points of body 1 and a plane attached to body 2 or to the ground.
 * For each point Compute finds the depth, then a normal load from a linear spring-damper or the
 * soil law, then friction through ComputePointFriction, and finally adds the sums to the bodies.
 * Evaluations start from the Prev fields, which RefreshContactState advances at the end of a step
 * and SetInitialState resets. The soil law also writes the point's friction and stiffness
 * coefficients, so it has to run before friction does. Normal and friction loads can be saved and
 * read back, four numbers per point.
 */
#include "simulation/contacts/point_set_contact.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/contours/contour.h"
#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/contacts/soil_data_set.h"
#include "model/formula_lists.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/forces/friction.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/run/run_data.h"

namespace qw {

using contact::Dot;
using contact::Len;
using contact::PointVelocity;

namespace {
double Eval(TIdentifierList* idents, const std::string& text) {
  std::string error;
  return EvalExpression(idents, text, error);
}
TVector3 Mul3(const TVector3& a, const TVector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
}  // namespace

// ---------------------------------------------------------------- point friction

bool ComputePointFriction(TPtSfFriction& F) {
  F.LiftingPoint = F.CurtR;
  F.fGrip = F.PrevGripState;
  F.fContact = F.PrevContactState;
  F.CurrentDiverge = 0;
  if (F.NForce <= 0) {
    F.fContact = false;
    F.FrictionFrc = {0.0, 0.0, 0.0};
    F.SafeMode = false;
    F.DivergeIndex = 0;
    return false;
  }
  // the sliding force
  const double v = Len(F.CurtV);
  // Opposes the velocity with size NForce * KFriction. For CurtV = (3,4,0), NForce = 10 and
  // KFriction = 0.5, v is 5 and the force is (-3,-4,0), of length 5. The threshold avoids dividing
  // by zero.
  const TVector3 Fk = v < 1e-30 ? TVector3{0.0, 0.0, 0.0} : v3::Scaled(F.CurtV, -F.NForce * F.KFriction / v);
  if (F.fContact) {
    if (!F.fGrip && Dot(F.CurtV, F.PrevV) < 0) {
      // the sliding velocity reversed: grip where the point is now
      F.fGrip = true;
      F.GripR = F.CurtR;
      // The grip spring starts at zero stretch, so taking over the last accepted force avoids a
      // jump when sliding turns into grip.
      F.StartFrc = F.PrevFrc;
      // Dropping a tiny velocity removes the damping term below, and this zero is also what
      // becomes PrevV at the step end.
      if (v < 1e-5) F.CurtV = {0.0, 0.0, 0.0};
    }
    if (F.fGrip) {
      F.FrictionFrc = v3::Sub(v3::Sub(F.StartFrc, v3::Scaled(v3::Sub(F.CurtR, F.GripR), F.KStiff)),
                              v3::Scaled(F.CurtV, F.KDiss));
      // Grip holds up to NForce * KFriction0, after which the sliding force replaces it. With
      // SafeMode set the grip force is kept even beyond that limit.
      if (Len(F.FrictionFrc) > F.NForce * F.KFriction0 && !F.SafeMode) {
        // break-away
        F.FrictionFrc = Fk;
        F.fGrip = false;
        // Marks a point that was sliding, gripped on reversal and broke away again within this
        // same evaluation.
        F.CurrentDiverge = (!F.PrevGripState && F.PrevContactState) ? 1 : 0;
      }
    } else {
      F.FrictionFrc = Fk;
    }
    return F.fContact;
  }
  // the first touch grips, unless the damping alone exceeds the grip
  F.fContact = true;
  F.fGrip = true;
  F.GripR = F.CurtR;
  F.StartFrc = {0.0, 0.0, 0.0};
  F.FrictionFrc = v3::Scaled(F.CurtV, -F.KDiss);
  // Fk has length NForce * KFriction, so this compares NForce * KFriction0 with the damping force
  // without dividing by KFriction. With NForce = 100, KFriction = 0.3, KFriction0 = 0.2 and a
  // damping force of 25, it tests 6 < 7.5 and the point slides, as 25 exceeds 20.
  if (Len(Fk) * F.KFriction0 < Len(F.FrictionFrc) * F.KFriction) {
    F.FrictionFrc = Fk;
    F.fGrip = false;
  }
  return true;
}

// ---------------------------------------------------------------- one point

void TSinglePointContact::InitialState() {
  PointContactState = PrevPointContactState = gcsLoading;
  ZFree = PrevZFree = PrevZ = CurrZ = 0.0;
}

// Makes the soil state of the last evaluation the accepted one. ComputeForce chooses its branch
// from these values, so this belongs at the step end and not between trial evaluations.
void TSinglePointContact::UpDateState() {
  PrevPointContactState = PointContactState;
  PrevZFree = ZFree;
  PrevZ = CurrZ;
}

void TSinglePointContact::ClearLoads() {
  Force1 = Force2 = Torque1 = Torque2 = NormalForce = FrictionForce = {0.0, 0.0, 0.0};
  NormalForceValue = 0.0;
}

// ---------------------------------------------------------------- the contact

TSimContPlanePoint::TSimContPlanePoint(TBasicElement* AParent) : TSimAppliedForce(AParent) {
  Mat3Identity(aPlane);
  fOnSingleStepEnd = [this](TRunData&) { RefreshContactState(); };
  fOnSimulationStarts = [this](TRunData&) { SetInitialState(); };
  auto* element = dynamic_cast<TContFrc*>(AParent);
  Owner = element ? dynamic_cast<TContPlanePoint*>(element->CFrcData.get()) : nullptr;
  if (element) LinkSimElement(element, this, true);
  if (Owner) {
    LinkSimElement(Owner, this, true);
    // Run-time points match the model's points by index.
    for (int32_t i = 0; i < Owner->Points.Count(); ++i) Points.Add(std::make_unique<TSinglePointContact>());
    Unilateral = Owner->Unilateral;
    lLockingContact = Owner->LockingContact();
    lPlaneFigure = Owner->PlaneFigure.get();
  }
  // The setters write into the points that exist, so the points are added first.
  // RefreshExpressions replaces these values when there is an Owner.
  SetContactStiffness(1000000.0);
  SetContactDiss(1000.0);
  SetFfr(0.3);
  SetFfr0(0.2);
  SetGroundContactType(gctLinear);
}

// Takes back the links the constructor made to both model elements.
TSimContPlanePoint::~TSimContPlanePoint() {
  UnlinkSimElement(Parent, this);
  UnlinkSimElement(Owner, this);
}

// Each setter also copies its value to the points, because ComputePointFriction reads the
// coefficients from the point's record and not from the contact.
void TSimContPlanePoint::SetContactStiffness(double v) {
  fContactStiffness = v;
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->FrictionData.KStiff = v;
}
void TSimContPlanePoint::SetContactDiss(double v) {
  fContactDiss = v;
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->FrictionData.KDiss = v;
}
void TSimContPlanePoint::SetFfr(double v) {
  ffr = v;
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->FrictionData.KFriction = v;
}
void TSimContPlanePoint::SetFfr0(double v) {
  ffr0 = v;
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->FrictionData.KFriction0 = v;
}
void TSimContPlanePoint::SetGroundContactType(TGroundContactType v) {
  fGroundContactType = v;
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->PointContactType = v;
}
void TSimContPlanePoint::SetContactPatchData(double Size, double Area) {
  for (int32_t i = 0; i < Points.Count(); ++i) {
    Points[i]->BSize = Size;
    Points[i]->Area = Area;
  }
}

double TSimContPlanePoint::StribeckFunction(double V) const {
  // V is a speed and must not be negative. The coefficient falls from ffr0 at rest towards ffr,
  // plus a part proportional to speed: with ffr = 0.2, ffr0 = 0.3, nvStribeck = 0.1, nFormFactor =
  // 1 and no nDissFactor, V = 0.1 gives about 0.237.
  if (nvStribeck > 0) return ffr + (ffr0 - ffr) * std::exp(-std::pow(V / nvStribeck, nFormFactor)) + nDissFactor * V;
  return ffr + nDissFactor * V;
}

void TSimContPlanePoint::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimAppliedForce::RefreshExpressions(run, ForcesOnly);
  if (!Owner) return;
  TIdentifierList* idents = IdentList();
  nvStribeck = Eval(idents, Owner->V_Stribeck);
  nFormFactor = Eval(idents, Owner->FormFactor);
  nDissFactor = Eval(idents, Owner->DissFactor);
  simClearance = std::fabs(Eval(idents, Owner->Clearance));
  fContactStiffness = Eval(idents, Owner->cStiff);
  fContactDiss = Eval(idents, Owner->cDiss);
  ffr = Eval(idents, Owner->f);
  ffr0 = Eval(idents, Owner->F0);
  // For a close contact the plane is left alone here; RecalcCloseContact fits it from the bodies'
  // positions.
  if (!Owner->CloseContact()) {
    for (int32_t i = 1; i <= 3; ++i) PlaneOrigin(i) = Eval(idents, Owner->GetPlanePointExpression(i));
    PlaneNormal = Owner->PlaneNormal();
    // Depths are dot products with this normal, so it must have unit length.
    Vec3Normalize(PlaneNormal);
  }
  // the model's points may have changed in number
  while (Points.Count() < Owner->Points.Count()) Points.Add(std::make_unique<TSinglePointContact>());
  while (Points.Count() > Owner->Points.Count()) Points.Delete(Points.Count() - 1);
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TSinglePointContact& p = *Points[i];
    p.ContactPoint = Owner->NumericPoint(i);
    p.FrictionData.KFriction = ffr;
    p.FrictionData.KFriction0 = ffr0;
    p.FrictionData.KDiss = fContactDiss;
    p.FrictionData.KStiff = fContactStiffness;
  }
  RefreshSoil();
  // New parameters also restart the contact: grip, soil state, work and loads are cleared, while
  // the coefficients just copied are kept.
  SetInitialState();
  LimitedPlane = !Owner->UnlimitedPlane();
  if (lPlaneFigure) EvalSymbolicPoints(idents, lPlaneFigure);
  CurveType = Owner->CurveType;
  if (LimitedPlane && CurveType == 0) {
    xmin = Eval(idents, Owner->fPLimitXMin);
    xmax = Eval(idents, Owner->fPLimitXMax);
    ymin = Eval(idents, Owner->fPLimitYMin);
    ymax = Eval(idents, Owner->fPLimitYMax);
  } else if (LimitedPlane && CurveType == 2) {
    cx = Eval(idents, Owner->fPCircleX);
    cy = Eval(idents, Owner->fPCircleY);
    cr = Eval(idents, Owner->fPCircleR);
  }
  Owner->AMatrix(aPlane);
}

void TSimContPlanePoint::RefreshSoil() {
  SetGroundContactType(Owner && Owner->SoilGround ? gctSoil : gctLinear);
  BekkerData = TBekkerData{};
  if (!Owner) return;
  // the model keeps only numbers here; an empty text is the soil's default
  auto number = [](const std::string& text, double fallback) {
    double v = 0.0;
    return !text.empty() && TryStrToFloat(text, v) ? v : fallback;
  };
  if (const TSoilDataSet* set = Owner->ChosenSoilData()) {
    // the model's set the contact chose
    BekkerData.Name = set->Name;
    // The shorter of the two lists sets the count; values beyond it stay as the fresh TBekkerData
    // had them.
    for (int32_t i = 0; i < set->GetRealDataCount() && i < BekkerData.GetRealDataCount(); ++i)
      BekkerData.SetRealValue(i, set->GetRealValue(i));
  } else {
    for (int32_t i = 0; i < TContPlanePoint::kSoilCount && i < BekkerData.GetRealDataCount(); ++i)
      BekkerData.SetRealValue(i, number(Owner->SoilValues[size_t(i)], TBekkerData::RealDefault(i)));
  }
  // A default-built point serves as the source of the default patch size and area.
  const TSinglePointContact fresh;
  SetContactPatchData(number(Owner->PatchSize, fresh.BSize), number(Owner->PatchArea, fresh.Area));
}

void TSimContPlanePoint::RecalcCloseContact() {
  if (!Owner || !Owner->CloseContact() || !Enabled()) return;
  for (int32_t i = 1; i <= 3; ++i) Owner->SetPlanePointExpression(i, Owner->GetPlanePointExpression(i));
  Owner->CalcCloseContact();
  const TMatrix3& A1 = SimBody1->Ai0Body();
  const TVector3 o1 = SimBody1->Ri0Body();
  const bool ground = ibody2 < 1;
  // The fitted plane is given in body 1's frame. It goes to global axes and from there into body
  // 2's frame, where Compute expects it; for the ground the global values are used directly.
  const TVector3 nG = v3::MulT(A1, Owner->PlaneNormal());
  const TVector3 pG = v3::Add(o1, v3::MulT(A1, Owner->nPlanePoint));
  PlaneNormal = ground ? nG : v3::Mul(SimBody2->Ai0Body(), nG);
  Vec3Normalize(PlaneNormal);
  PlaneOrigin = ground ? pG : v3::Mul(SimBody2->Ai0Body(), v3::Sub(pG, SimBody2->Ri0Body()));
  // the fitted plane lies a clearance below the points
  if (Unilateral) PlaneOrigin = v3::Sub(PlaneOrigin, v3::Scaled(PlaneNormal, simClearance));
}

void TSimContPlanePoint::SetInitialState() {
  TOld = 0.0;
  // two ends on one body: nothing can act
  if (SimBody1 && SimBody1 == SimBody2) SetEnabled(false);
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TSinglePointContact& p = *Points[i];
    // Only the four coefficients survive the reset; all grip and slip history goes.
    const TPtSfFriction keep = p.FrictionData;
    p.FrictionData = TPtSfFriction{};
    p.FrictionData.KFriction = keep.KFriction;
    p.FrictionData.KFriction0 = keep.KFriction0;
    p.FrictionData.KDiss = keep.KDiss;
    p.FrictionData.KStiff = keep.KStiff;
    p.ClearLoads();
    p.Delta = 0.0;
    p.Power = p.Work = {0.0, 0.0, 0.0};
    p.SteadyAnchored = false;
    p.InitialState();
  }
  // Compute clears Unilateral once a locking contact has closed, so a new start has to set it
  // again.
  if (Owner && Owner->LockingContact()) Unilateral = true;
}

void TSimContPlanePoint::StepEnd(TRunData& run) {
  const double t = CurrentTime;
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TSinglePointContact& p = *Points[i];
    // Adds the power at the step end times the step length, separately per plane axis: a power of
    // -2 over 0.01 adds -0.02.
    p.Work = v3::Add(p.Work, v3::Scaled(p.Power, t - TOld));
  }
  TOld = t;
}

// Accepts the last evaluation as the start of the next step. It should run once per step, since
// each call also advances the grip, slip and divergence counters.
void TSimContPlanePoint::RefreshContactState() {
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TSinglePointContact& p = *Points[i];
    TPtSfFriction& F = p.FrictionData;
    p.UpDateState();
    if (F.fContact) {
      // Steps without a reversal in sliding let DivergeIndex run down by one, and SafeMode ends
      // when it reaches zero. This must be tested before PrevV is overwritten below.
      if (Dot(F.CurtV, F.PrevV) >= 0 || F.fGrip || F.SlipCount < 1) {
        if (F.DivergeIndex > 0) {
          --F.DivergeIndex;
          if (F.DivergeIndex == 0) F.SafeMode = false;
        }
      } else {
        // the sliding velocity reversed after slipping
        if (F.SlipCount < 4) F.DivergeIndex += F.SlipCount;
        if (kDivergeFactor * F.SlipCount < F.DivergeIndex) F.SafeMode = true;
        F.SlipCount = 0;
      }
    } else {
      F.CurrentDiverge = 0;
      F.SafeMode = false;
      F.DivergeIndex = 0;
      F.SlipCount = 0;
    }
    F.PrevV = F.CurtV;
    F.PrevGripState = F.fGrip;
    if (F.fGrip) {
      ++F.GripCount;
      F.SlipCount = 0;
    } else {
      F.GripCount = 0;
      ++F.SlipCount;
    }
    // Cleared before the copy, so that a lost contact leaves no force for a later grip to start
    // from.
    if (!F.fContact) F.FrictionFrc = {0.0, 0.0, 0.0};
    F.PrevFrc = F.FrictionFrc;
    F.PrevContactState = F.fContact;
  }
}

// Takes the point's plane coordinates and its depth. A bounded rectangle or circle also limits the
// depth, so a point far behind the plane is not caught.
bool TSimContPlanePoint::InsideLimits(double x, double y, double d) {
  if (!LimitedPlane || !Owner) return true;
  switch (CurveType) {
    // A rectangle of 2 by 1 accepts depths up to 0.1 * (2 + 1) = 0.3.
    case 0: return xmin <= x && x <= xmax && ymin <= y && y <= ymax && d <= 0.1 * (xmax - xmin + ymax - ymin);
    case 2: return std::hypot(x - cx, y - cy) <= cr && d <= 0.1 * cr;
    case 1: {
      if (!lPlaneFigure || lPlaneFigure->Count() == 0) return false;
      double X = 0, Y = 0, NX = 0, NY = 0;
      if (!lPlaneFigure->ProjectPoint(X, Y, x, y, NX, NY)) return false;
      // The offset from the projected contour point is measured along the normal found there; zero
      // or negative counts as inside. Depth is not limited for a contour, and an empty one
      // contains nothing.
      return (x - X) * NX + (y - Y) * NY <= 0;
    }
    default: return true;
  }
}

// Expresses the plane in global axes and the point in plane axes. p.r1 must already hold the
// point's current global position.
void TSimContPlanePoint::ModelPlane(const TSinglePointContact& p, const TMatrix3& A2, const TVector3& o2,
                                    TPointPlane& plane) const {
  plane.Origin = v3::Add(o2, v3::MulT(A2, PlaneOrigin));
  plane.Normal = v3::MulT(A2, PlaneNormal);
  plane.Axes = v3::Mul(v3::Transposed(A2), aPlane);  // plane axes in global columns
  plane.Limits = v3::Mul(v3::Transposed(plane.Axes), v3::Sub(p.r1, plane.Origin));
}

// Compute treats false as no plane under the point and drops its loads. Here there is always one,
// and sliding is measured in the same coordinates as the limits.
bool TSimContPlanePoint::PointPlane(TSinglePointContact& p, const TMatrix3& A2, const TVector3& o2,
                                    TPointPlane& plane) {
  ModelPlane(p, A2, o2, plane);
  plane.Slide = plane.Limits;
  return true;
}

void TSimContPlanePoint::Compute(TRunData& run) {
  ForceComputed = false;
  // while the linear analysis evaluates the model, the contact acts only when
  // it is switched on in the steady state; its points are all in contact then,
  // and they grip about where they stood at the analysis's first evaluation
  // when the contact sticks, else they carry no friction
  const bool steady = contact::SteadyStateActive(run);
  const contact::TSteadyMarks marks = contact::SteadyMarksOf(Parent);
  if (!Enabled() || !SimBody1 || (steady && !marks.SwitchedOn)) {
    for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->ClearLoads();
    return;
  }
  // the plane in global axes
  const bool ground = ibody2 < 1;
  TMatrix3 I;
  Mat3Identity(I);
  const TMatrix3& A1 = SimBody1->Ai0Body();
  const TMatrix3& A2 = ground ? I : SimBody2->Ai0Body();
  const TVector3 o1 = SimBody1->Ri0Body();
  const TVector3 o2 = ground ? TVector3{0.0, 0.0, 0.0} : SimBody2->Ri0Body();
  frc1 = frc2 = trq1 = trq2 = {0.0, 0.0, 0.0};
  const double k = run.State.Alpha2 * fContactStiffness + run.State.Alpha * fContactDiss;
  const bool jacobian = fStiff && run.Settings.Integration.Jacobian && !run.Contacts.KeepDecomposition && !steady;
  bool jacobianStarted = false;
  const double masses = SimBody1->Mass() + (SimBody2 ? SimBody2->Mass() : 0.0);
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TSinglePointContact& p = *Points[i];
    TPtSfFriction& F = p.FrictionData;
    p.Delta = 0;
    p.r1 = v3::Add(o1, v3::MulT(A1, p.ContactPoint));
    // Clears this evaluation's loads but keeps the Prev fields, so a later trial in the same step
    // can find the point in contact again.
    auto outOfContact = [&] {
      p.ClearLoads();
      F.fContact = false;
      F.FrictionFrc = {0.0, 0.0, 0.0};
    };
    const bool soil = p.PointContactType == gctSoil;
    TPointPlane plane;
    if (!PointPlane(p, A2, o2, plane)) {
      outOfContact();
      continue;
    }
    const TVector3& gN = plane.Normal;
    const TMatrix3& G = plane.Axes;
    // Positive when the point lies behind the plane, against the normal: with the origin at z = 0,
    // the normal along +z and the point at z = -0.002, d is 0.002.
    double d = Dot(v3::Sub(plane.Origin, p.r1), gN);
    // The first point to reach the plane, or to come within the clearance, makes the whole contact
    // two-sided, including the points still to be handled in this loop.
    if (lLockingContact && (d > 0 || std::fabs(d) < simClearance)) Unilateral = false;
    // A one-sided point must be deeper than the free depth left by earlier soil unloading, which
    // is zero on linear ground. A two-sided one acts on either side once it is outside the
    // clearance band.
    const bool in = steady || ((d > p.PrevZFree || !Unilateral) && InsideLimits(plane.Limits.x, plane.Limits.y, d) &&
                               (Unilateral || std::fabs(d) >= simClearance));
    if (!in) {
      outOfContact();
      // the rut a soil point left is forgotten once the point is well away from it
      if (soil && p.PrevZFree > 0) {
        TVector3 away = v3::Sub(v3::Sub(p.r1, o2), p.PointPosition0);
        // Only the distance along the plane counts, so lifting the point straight up keeps the
        // rut.
        away = v3::Sub(away, v3::Scaled(gN, Dot(away, gN)));
        if (Len(away) > 2.0) p.InitialState();
      }
      continue;
    }
    p.Delta = d;
    // Takes the play out of a two-sided contact: with a clearance of 0.002, depths of 0.005 and
    // -0.005 become 0.003 and -0.003. Delta keeps the full depth.
    if (!Unilateral && simClearance > 1e-20) d += d <= 0 ? simClearance : -simClearance;
    p.ContactPoint0 = p.r1;
    const TVector3 v1 = PointVelocity(SimBody1, v3::Sub(p.r1, o1));
    const TVector3 v2 = ground ? TVector3{0.0, 0.0, 0.0} : PointVelocity(SimBody2, v3::Sub(p.r1, o2));
    // Positive while the point moves deeper, so damping adds to the load on approach and reduces
    // it on rebound.
    const double vn = Dot(v3::Sub(v2, v1), gN);
    if (soil) {
      p.PointPosition0 = v3::Sub(p.r1, o2);
      // Also sets this point's KFriction and usually KStiff, which the friction step below relies
      // on.
      p.NormalForceValue = BekkerData.ComputeForce(p, d);
    } else {
      p.NormalForceValue = d * fContactStiffness + vn * fContactDiss;
    }
    // Damping must not turn the load round. A two-sided load has to keep the sign of its depth; a
    // one-sided one must reach a ten-thousandth of the bodies' weight, which for a total mass of
    // 1000 is 0.981.
    const bool drop = (!Unilateral && simClearance > 0 && p.NormalForceValue * d < 0) ||
                      (Unilateral && p.NormalForceValue < 0.0001 * 9.81 * masses);
    if (drop && !steady) {
      outOfContact();
      continue;
    }
    p.NormalForce = v3::Scaled(gN, p.NormalForceValue);
    ForceComputed = true;
    p.FrictionForce = {0.0, 0.0, 0.0};
    if ((F.KFriction > 0 || ffr > 0) && (!steady || marks.Sticking)) {
      // sliding velocity and position in the plane's coordinates
      const TVector3 u = v3::Mul(v3::Transposed(G), v3::Sub(v1, v2));
      F.CurtV = {u.x, u.y, 0.0};
      F.NForce = Len(p.NormalForce);
      F.CurtR = {plane.Slide.x, plane.Slide.y, 0.0};
      if (steady) {
        // gripping whatever the load: the grip spring about the steady anchor
        if (!p.SteadyAnchored) {
          F.hGripR = F.CurtR;
          p.SteadyAnchored = true;
        }
        F.GripR = F.hGripR;
        F.PrevGripState = F.PrevContactState = true;
        F.StartFrc = {0.0, 0.0, 0.0};
        const double load = F.NForce, limit = F.KFriction0;
        F.NForce = 1000.0;
        F.KFriction0 = 1e20;
        ComputePointFriction(F);
        F.NForce = load;
        F.KFriction0 = limit;
      } else {
        if (soil) {
          // the soil's shear limit bounds the grip as well as the sliding
          F.KFriction0 = F.KFriction;
        } else {
          // Built from ffr and ffr0 each time, so the coefficient does not accumulate from one
          // evaluation to the next.
          F.KFriction = StribeckFunction(Len(F.CurtV));
        }
        ComputePointFriction(F);
      }
      // Kept per plane axis instead of as one sum. Grip counts as no sliding power.
      p.Power = F.fGrip ? TVector3{0.0, 0.0, 0.0} : Mul3(F.FrictionFrc, F.CurtV);
      p.FrictionForce = v3::Mul(G, F.FrictionFrc);
    } else {
      // A frictionless point is still in contact; without the flag its normal load would be saved
      // as zero.
      F.fContact = true;
      F.FrictionFrc = {0.0, 0.0, 0.0};
    }
    p.Force1 = v3::Add(p.NormalForce, p.FrictionForce);
    p.Force2 = v3::Scaled(p.Force1, -1);
    p.Torque1 = v3::Cross(v3::Sub(p.r1, o1), p.Force1);
    p.Torque2 = v3::Cross(v3::Sub(p.r1, o2), p.Force2);
    frc1 = v3::Add(frc1, p.Force1);
    frc2 = v3::Add(frc2, p.Force2);
    trq1 = v3::Add(trq1, p.Torque1);
    trq2 = v3::Add(trq2, p.Torque2);
    // the blocks of the linear ground's penalty; soil points add none
    if (jacobian && !soil) {
      // Cleared at the first contributing point only; if there is none, no block is added to the
      // bodies.
      if (!jacobianStarted) {
        for (auto& row : J11.p)
          for (auto& m : row) m = TMatrix3{};
        jacobianStarted = true;
      }
      // normal block of a sliding point, isotropic block of a gripping one
      TMatrix3 B{};
      if (F.fGrip) {
        // Grip resists motion in all directions with the same k, while the sliding block acts
        // along the normal alone.
        Mat3SetDiagonal(B, k);
      } else {
        for (int32_t a = 1; a <= 3; ++a)
          for (int32_t b = 1; b <= 3; ++b) B(a, b) = k * gN(a) * gN(b);
      }
      TMatrix3 P{};
      // P times a vector equals r1 x that vector, with r1 taken from the global origin instead of
      // a body's. That common reference lets both bodies use the same J11, and its negative as the
      // coupling block.
      P(1, 2) = -p.r1.z, P(1, 3) = p.r1.y, P(2, 1) = p.r1.z, P(2, 3) = -p.r1.x, P(3, 1) = -p.r1.y, P(3, 2) = p.r1.x;
      const TMatrix3 PB = v3::Mul(P, B);
      Mat3AddTo(J11(1, 1), B);
      Mat3AddTo(J11(2, 1), PB);
      // Taken from the accumulated block, so it is an assignment and not another addition.
      J11(1, 2) = v3::Transposed(J11(2, 1));
      Mat3AddTo(J11(2, 2), v3::Mul(PB, v3::Transposed(P)));
    }
  }
  if (ForceComputed && !run.Contacts.DoParallelForce) {
    if (ibody1 > 0) {
      SimBody1->applForce = v3::Add(SimBody1->applForce, frc1);
      // Moments were summed in global axes about each body's origin; the bodies take them in their
      // own axes.
      SimBody1->applMoment = v3::Add(SimBody1->applMoment, v3::Mul(A1, trq1));
      SimBody1->afrcPresented = SimBody1->atrqPresented = true;
    }
    if (!ground && SimBody2) {
      SimBody2->applForce = v3::Add(SimBody2->applForce, frc2);
      SimBody2->applMoment = v3::Add(SimBody2->applMoment, v3::Mul(A2, trq2));
      SimBody2->afrcPresented = SimBody2->atrqPresented = true;
    }
    if (jacobianStarted) {
      if (ibody1 > 0 && !SkipJacobian1) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
      if (!ground && SimBody2 && !SkipJacobian2) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
      // Coupling blocks are needed only when both ends are moving bodies, and BlockJacobian leaves
      // them out.
      if (ibody1 > 0 && !ground && SimBody2 && !run.Contacts.BlockJacobian) {
        for (int32_t a = 1; a <= 2; ++a)
          for (int32_t b = 1; b <= 2; ++b) Mat3SetNegated(J12(a, b), J11(a, b));
        if (!SkipJacobian1) SimBody1->AddJacobiBlock(ibody2, isubs2, J12);
        if (!SkipJacobian2) SimBody2->AddJacobiBlock(ibody1, isubs1, J12);
      }
    }
  }
  // The contact reports the load on body 2, the opposite of the sum applied to body 1.
  Force = frc2;
}

// ---------------------------------------------------------------- saved state

void TSimContPlanePoint::SaveXVA(std::string& stream) const {
  auto put = [&](float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    // Writes the lowest byte first, so the layout does not depend on the machine's byte order.
    for (int32_t b = 0; b < 4; ++b) stream.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
  };
  for (int32_t i = 0; i < Points.Count(); ++i) {
    const TSinglePointContact& p = *Points[i];
    const bool c = p.FrictionData.fContact;
    // Points out of contact are written as zeros, which keeps every point at 16 bytes.
    put(c ? static_cast<float>(p.NormalForceValue) : 0.0f);
    for (int32_t k = 1; k <= 3; ++k) put(c ? static_cast<float>(p.FrictionData.FrictionFrc(k)) : 0.0f);
  }
}

bool TSimContPlanePoint::ReadXVA(const std::string& stream, int32_t& Position) {
  // Position counts floats, not bytes. With two points and Position = 3, bytes 12 to 43 are read
  // and Position becomes 11. A short stream is refused before a point or Position changes.
  const int64_t need = 4ll * 4 * Points.Count();
  if (Position < 0 || 4ll * Position + need > static_cast<int64_t>(stream.size())) return false;
  auto get = [&](int64_t number) {
    uint32_t bits = 0;
    for (int32_t b = 0; b < 4; ++b)
      bits |= static_cast<uint32_t>(static_cast<uint8_t>(stream[static_cast<size_t>(4 * number + b)])) << (8 * b);
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return static_cast<double>(f);
  };
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TSinglePointContact& p = *Points[i];
    p.NormalForceValue = get(Position);
    for (int32_t k = 1; k <= 3; ++k) p.FrictionData.FrictionFrc(k) = get(Position + k);
    Position += 4;
  }
  return true;
}

void TSimContPlanePoint::SaveXVA(TStateStream& stream) {
  std::vector<double> values;
  values.reserve(static_cast<size_t>(4 * Points.Count()));
  for (int32_t i = 0; i < Points.Count(); ++i) {
    const TSinglePointContact& p = *Points[i];
    const bool c = p.FrictionData.fContact;
    values.push_back(c ? p.NormalForceValue : 0.0);
    for (int32_t k = 1; k <= 3; ++k) values.push_back(c ? p.FrictionData.FrictionFrc(k) : 0.0);
  }
  stream.WriteStateArray(values.data(), static_cast<int32_t>(values.size()));
}

bool TSimContPlanePoint::ReadXVA(TStateStream& stream, int32_t& count) {
  std::vector<double> values(static_cast<size_t>(4 * Points.Count()));
  // Reads everything into a buffer first, so a failed read leaves the points and count as they
  // were.
  if (!stream.ReadStateArray(values.data(), static_cast<int32_t>(values.size()))) return false;
  for (int32_t i = 0; i < Points.Count(); ++i) {
    TSinglePointContact& p = *Points[i];
    const double* v = &values[static_cast<size_t>(4 * i)];
    p.NormalForceValue = v[0];
    for (int32_t k = 1; k <= 3; ++k) p.FrictionData.FrictionFrc(k) = v[k];
    count += 4;
  }
  return true;
}

// ---- the soil under a point

double TBekkerData::ComputeForce(TSinglePointContact& Point, double z) const {
  TSinglePointContact& P = Point;
  const double b = P.BSize;
  P.CurrZ = z;
  // the branch follows the previous state
  P.PointContactState = P.PrevPointContactState;
  if (P.PrevPointContactState == gcsLoading) {
    // PrevZ is the depth of the last accepted step, so a shallower trial depth starts unloading
    // only if it is still above 0.001.
    if (z < P.PrevZ && z > 0.001) {
      // the sinkage decreases: unloading from the deepest point along a line
      P.PointContactState = gcsUnloading;
      P.Zu = P.PrevZ;
      P.Ku = (k0() + au() * z) * kBekkerKilo;
      P.Pu = Pressure(P.Zu, b) * kBekkerKilo;
      // The depth at which the line reaches zero pressure: with Zu = 0.1, Pu = 50 and Ku = 1000,
      // ZFree is 0.05. Once accepted, it is the depth a one-sided point must exceed to touch
      // again.
      P.ZFree = P.Zu - P.Pu / P.Ku;
      if (!(P.ZFree >= 0)) {
        P.ZFree = P.Zu / 4;
        P.Ku = 0.8 * P.Pu / P.Zu;
      }
    }
  } else if (P.PrevPointContactState == gcsUnloading) {
    // Past the old deepest point the loading curve applies again. The line ends at Pu there, the
    // curve's own pressure at Zu, so the two meet without a jump.
    if (z > P.Zu) {
      P.PointContactState = gcsLoading;
      P.ZFree = 0.0;
    }
  }
  double p = 0.0;
  if (P.PointContactState == gcsLoading) {
    p = Pressure(z, b) * kBekkerKilo;
    // The slope of (kc / b + kphi) * z^n over depth, times the area; friction uses it as grip
    // stiffness. Depth must be positive, as the power is infinite at zero when n is below 1.
    if (z > 0) P.FrictionData.KStiff = n() * (kc() / b + kphi()) * std::pow(z, n() - 1) * P.Area * kBekkerKilo;
  } else if (P.PointContactState == gcsUnloading) {
    p = P.Pu - (P.Zu - z) * P.Ku;
    P.FrictionData.KStiff = P.Ku * P.Area;
  }
  // the free soil below the unloading line carries nothing
  if (p < 0) p = 0.0;
  // Mohr-Coulomb: the sliding force c A + N tan(phi) over N
  if (p > 0) P.FrictionData.KFriction = c() * kBekkerKilo / p + std::tan(phi() * std::numbers::pi / 180.0);
  return p * P.Area;
}

}  // namespace qw
