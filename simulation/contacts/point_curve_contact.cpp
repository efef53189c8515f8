/*
 * Pulls a point of body 1 back onto a curve carried by body 2 and resists its sliding along that
 * curve. Compute searches the nearest curve point, builds spring, damper and friction loads there
 * and adds them, with a Jacobian block, to the bodies. It starts each evaluation from the state of
 * the last accepted step, which RefreshContactState moves forward and SetInitialState clears.
 * RefreshExpressions supplies the point, the parameter range and the coefficients, so it has to
 * run before the loads mean anything. The optional cut joint shares the contact's bodies, point
 * and curve parameter.
 */
#include "simulation/contacts/point_curve_contact.h"

#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_cut_joint_kinds.h"
#include "simulation/sim_subsystem.h"

namespace qw {

using contact::Dot;
using contact::Len;
using contact::PointVelocity;

namespace {
constexpr double kEndTolerance = 1e-10;

// The error text stays local; callers get only the number that EvalExpression returns.
double Eval(TIdentifierList* idents, const std::string& text) {
  std::string error;
  return EvalExpression(idents, text, error);
}
// Scales the part of a vector along t by the factor along and leaves the rest unchanged. t must
// have unit length or be zero. With t = (1,0,0) and along = 0 the result is diag(0,1,1); with
// along = 1 it is the identity whatever t is.
TMatrix3 Projector(const TVector3& t, double along) {
  // I - (1 - along) t t^T
  TMatrix3 m{};
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) m(i, j) = (i == j ? 1.0 : 0.0) - (1.0 - along) * t(i) * t(j);
  return m;
}
}  // namespace

TSimPointCurveContact::TSimPointCurveContact(TBasicElement* AParent) : TSimBasicContact(AParent) {
  CFrc = dynamic_cast<TContPointCurve*>(Owner);
  PipeGuide = AParent && SameText(Trim(AParent->GetTAttribute()), "pipeguide");
  // the run's own copy of the model's curve: its search state is the run's
  if (CFrc && CFrc->Curve) {
    Curve = std::make_unique<TQWCurve>(CFrc->Curve->GetElOwner());
    Curve->ElAssign(CFrc->Curve, false);
    Curve->SetName(CFrc->Curve->GetName());
    Curve->Init();
    // Without a curve both ends keep their default, locked.
    LockedLeft = Curve->LockedLeft;
    LockedRight = Curve->LockedRight;
  }
  fOnSimulationStarts = [this](TRunData&) { SetInitialState(); };
  fOnSingleStepEnd = [this](TRunData&) { RefreshContactState(); };
  SetCurveConstraintType(RunOfNewElement(), cctNo);
}

// the subsystems take the cut joint out of their lists before their contacts go
TSimPointCurveContact::~TSimPointCurveContact() = default;

TSimCutConstraint* TSimPointCurveContact::CutPart() { return ConstraintJoint.get(); }

void TSimPointCurveContact::SetCurveConstraintType(const TRunData& run, TCurveConstraintType Value) {
  if (Value != cctPoint && Value != cctCurve) Value = cctNo;
  // Nothing to do when the type is unchanged and the joint's presence agrees with it. If the type
  // is cctPoint but the joint is gone, the test fails and the joint is built again.
  if (Value == fCurveConstraintType && (Value == cctNo) == !ConstraintJoint) return;
  // a subsystem that lists the old joint takes it out, and the new one in
  TSimSubsystem* listed = nullptr;
  if (ConstraintJoint)
    if (TSimSubsystem* s = run.State.SubsystemAsSim(ConstraintJoint->isubsParent))
      for (int32_t i = 0; i < s->CutJointList.Count(); ++i)
        if (s->CutJointList[i] == ConstraintJoint.get()) listed = s;
  // This has to precede the reset, because the subsystem's list still refers to the old joint by
  // address.
  if (listed) listed->RemoveCutGearing();
  ConstraintJoint.reset();
  fCurveConstraintType = Value;
  if (Value == cctPoint) {
    ConstraintJoint = std::make_unique<TSimCutPointPoint>(Parent);
  } else if (Value == cctCurve) {
    // The joint belongs to this contact, so the captured pointer outlives the callbacks. The two
    // flags passed to the curve ask for the first and the second derivative. Without a curve,
    // point and tangent are left as the caller had them.
    auto joint = std::make_unique<TSimCutPointCurve>(Parent, [this](double P, TVector3& point, TVector3& tangent) {
      if (!Curve) return;
      TCurveDerivs cd;
      Curve->GetCurvePointsAndDerivs(true, false, P, cd);
      point = cd.Point;
      tangent = cd.D1;
    });
    joint->CurveSecond = [this](double P) {
      TCurveDerivs cd;
      if (Curve) Curve->GetCurvePointsAndDerivs(true, true, P, cd);
      return cd.D2;
    };
    // the parameter comes from the contact and goes back when the solution is accepted
    TSimCutPointCurve* j = joint.get();
    // A rejected calculation leaves fPInitial alone, so the next one starts again from the last
    // accepted parameter.
    joint->fOnCalculationStart = [this, j](TRunData&) { j->P = fPInitial; };
    joint->fOnCalculationEnd = [this, j](bool Accepted) {
      if (Accepted) SetPInitial(j->P);
    };
    ConstraintJoint = std::move(joint);
  }
  if (ConstraintJoint) {
    // the bodies and the point again whenever the subsystem takes the joint in
    ConstraintJoint->fOnSimulationStarts = [this](TRunData& run) { SyncConstraintJoint(run); };
    SyncConstraintJoint(RunOfNewElement());
  }
  // Also called when the new type is cctNo and there is no joint to list.
  if (listed) listed->AddCutGearing();
}

void TSimPointCurveContact::SyncConstraintJoint(TRunData& run) {
  TSimCutPointPoint* j = ConstraintJoint.get();
  if (!j) return;
  auto bodies = [this, j] {
    j->isubsParent = isubsParent;
    j->ibody1 = ibody1, j->ibody2 = ibody2;
    j->isubs1 = isubs1, j->isubs2 = isubs2;
    j->SimBody1 = SimBody1, j->SimBody2 = SimBody2;
    j->fEnabled = fEnabled;
  };
  // The bodies are copied twice: Init needs them to size the rows, and the second copy gives the
  // contact's values the last word over anything Init sets.
  bodies();
  // the rows sized for the subsystems as they are now
  j->Init(run);
  bodies();
  j->LocalPoints[0] = Point1;
  PlaceConstraintJoint();
}

// Puts the joint's second point, in body 2's frame, on the curve at fPInitial. Only the
// point-curve joint has a parameter of its own to update.
void TSimPointCurveContact::PlaceConstraintJoint() {
  TSimCutPointPoint* j = ConstraintJoint.get();
  if (!j || !Curve) return;
  TCurveDerivs cd;
  Curve->GetCurvePointsAndDerivs(false, false, fPInitial, cd);
  j->LocalPoints[1] = cd.Point;
  if (auto* c = dynamic_cast<TSimCutPointCurve*>(j)) c->P = fPInitial;
}

void TSimPointCurveContact::SetPInitial(double P) {
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined. With PMin = 2 and PMax = 1 every P becomes 2.
  fPInitial = std::clamp(P, PMin, std::max(PMin, PMax));
  PlaceConstraintJoint();
}

void TSimPointCurveContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimBasicContact::RefreshExpressions(run, ForcesOnly);
  if (!CFrc || !Curve) return;
  Curve->RefreshNumeric();
  for (int32_t i = 1; i <= 3; ++i) Point1(i) = Eval(IdentList(), CFrc->fPoint[static_cast<size_t>(i - 1)]);
  PMin = Curve->PMin();
  PMax = Curve->PMax();
  // Clamps the old parameter to the range just read, so it must follow PMin and PMax. The joint is
  // synchronised last, when Point1 and the parameter are both current.
  SetPInitial(fPInitial);
  FrictionData.KFriction = ffrs;
  FrictionData.KFriction0 = ffr0;
  FrictionData.KDiss = ncDamping;
  FrictionData.KStiff = ncStiffness;
  Closed = Curve->IsClosed();
  SyncConstraintJoint(run);
}

void TSimPointCurveContact::SetInitialState() {
  OutOfCurve = false;
  // Puts the old parameter far outside ordinary ranges until the first accepted step replaces it
  // with CurrentP.
  if (Curve) Curve->SetOldP(1e200);
  // Resetting the whole record drops the grip history but also the coefficients, which therefore
  // have to be filled in again.
  FrictionData = TPtSfFriction{};
  FrictionData.KFriction = ffrs;
  FrictionData.KFriction0 = ffr0;
  FrictionData.KDiss = ncDamping;
  FrictionData.KStiff = ncStiffness;
}

bool TSimPointCurveContact::OutOfCurveTest() const {
  // A closed curve has no ends, and with both ends locked there is none to leave by.
  if (!Curve || Closed || (LockedLeft && LockedRight)) return false;
  const double p = Curve->CurrentP;
  // The tolerance is absolute, in units of the parameter: with PMin = 0 and the left end unlocked,
  // p = 5e-11 counts as having run off.
  if (std::fabs(p - PMin) <= kEndTolerance && !LockedLeft) return true;
  return std::fabs(p - PMax) <= kEndTolerance && !LockedRight;
}

void TSimPointCurveContact::RefreshContactState() {
  OutOfCurve = OutOfCurveTest();
  if (Curve) Curve->SetOldP(Curve->CurrentP);
  TPtSfFriction& F = FrictionData;
  // Friction in the next step starts from these Prev values. Copying them only here lets Compute
  // run several times within a step from the same starting state.
  F.PrevV = F.CurtV;
  F.PrevR = F.CurtR;
  F.PrevGripState = F.fGrip;
  F.PrevFrc = F.FrictionFrc;
  F.PrevContactState = F.fContact;
  // Reversals are not counted for this contact; clearing SafeMode keeps the break-away test in
  // ComputePointFriction active.
  F.SafeMode = false;
  F.DivergeIndex = 0;
  F.CurrentDiverge = 0;
}

void TSimPointCurveContact::Compute(TRunData& run) {
  Moments = {};
  if (!BeginCompute(run) || !Curve) return;
  // OutOfCurve changes at step ends, not during evaluations, so the contact cannot switch off
  // halfway through a step by this test.
  if (OutOfCurve && CFrc && CFrc->DisableIfOut) return;
  // the point in body 2's frame
  const TVector3 lever1 = v3::MulT(*A10, Point1);
  const TVector3 P = v3::Add(Origin1(), lever1);
  const TVector3 q = v3::Mul(*A20, v3::Sub(P, Origin2()));
  // the nearest curve point; inner: not at an end
  TVector3 X;
  bool inner = false;
  Curve->GetNearestPoint(q, X, inner);
  // A failed search stops here, before a NaN or infinity can reach the bodies' load sums.
  if (!std::isfinite(X.x) || !std::isfinite(X.y) || !std::isfinite(X.z)) {
    std::string name = Parent ? Parent->GetName() : std::string();
    if (Parent && Parent->GetElOwner()) Parent->GetElOwner()->GetElementFullName(Parent, true, name);
    AppMessageDlg("Cannot compute contact. Element " + name, mtError, mbOK);
    run.State.SimStatus = 100;
    return;
  }
  const TVector3 d = v3::MulT(*A20, v3::Sub(q, X));
  Delta = Len(d);
  // the velocity of body 1's point relative to body 2's material point there
  const TVector3 v1 = PointVelocity(SimBody1, lever1);
  const TVector3 v = ibody2 > 0 ? v3::Sub(v1, PointVelocity(SimBody2, v3::Sub(P, Origin2()))) : v1;
  v21 = v;
  // stiffness and damping, faded in towards the end of a pipe guide
  double k = ncStiffness, c = ncDamping;
  const double p = Curve->CurrentP;
  if (PipeGuide) {
    const double s = PMax - p;
    if (s > 0 && s < PStiffnessSmoothing) {
      // With the default smoothing length 4 and s = 1, u = 0.75, so stiffness drops to 0.4375 of
      // its value and damping to about 0.661. The root keeps c * c / k, and with it the damping
      // ratio, constant.
      const double u = 1.0 - s / PStiffnessSmoothing;
      k = (1.0 - u * u) * ncStiffness;
      c = std::sqrt(1.0 - u * u) * ncDamping;
    }
  }
  TVector3 F{0.0, 0.0, 0.0}, friction{0.0, 0.0, 0.0}, t{0.0, 0.0, 0.0};
  bool isotropic = false;
  if (!inner) {
    // at an end: gone when the end lets it go, else held in all directions
    if (OutOfCurveTest() && !Closed) {
      Delta = 0;
      return;
    }
    F = v3::Add(v3::Scaled(d, k), v3::Scaled(v, c));
    NormalForce = F;
    // The tangent t is still zero here; treating the block as isotropic makes the Jacobian
    // independent of it.
    isotropic = true;
  } else {
    TCurveDerivs cd;
    Curve->GetCurvePointsAndDerivs(true, false, p, cd);
    const double lt = Len(cd.D1);
    // A vanishing derivative gives a zero tangent: nothing is then projected out of d and v, and
    // friction comes out as zero.
    const TVector3 tLocal = lt > 0 ? v3::Scaled(cd.D1, 1.0 / lt) : TVector3{0.0, 0.0, 0.0};
    t = v3::MulT(*A20, tLocal);
    const double vt = Dot(v, t);
    const TVector3 dn = v3::Sub(d, v3::Scaled(t, Dot(d, t)));
    const TVector3 vn = v3::Sub(v, v3::Scaled(t, vt));
    F = v3::Add(v3::Scaled(dn, k), v3::Scaled(vn, c));
    NormalForce = F;
    // grip and slip along the curve, in body 2's frame
    TPtSfFriction& R = FrictionData;
    R.KFriction = StribeckFunction(std::fabs(vt));
    ffr_current = R.KFriction;
    if (R.KFriction > 0 && ffr0 > 0 && run.Laws.AnalysisMode != 1 && FrictionActs(run)) {
      R.NForce = Len(NormalForce);
      R.CurtV = v3::Scaled(tLocal, vt);
      // The position is kept in body 2's frame, so a rotation of body 2 alone does not stretch the
      // grip spring.
      R.CurtR = X;
      ComputePointFriction(R);
      // friction acts along the curve against the sliding of body 1's point
      friction = v3::Scaled(t, Dot(v3::MulT(*A20, R.FrictionFrc), t));
      isotropic = R.fGrip;
    }
  }
  FrictionForce = friction;
  // Force acts on body 1, and body 2 receives its opposite. Both levers end at P, so the pair adds
  // no net moment.
  Force = v3::Add(v3::Scaled(F, -1.0), friction);
  r1cont = lever1;
  r2cont = v3::Sub(P, Origin2());
  r10 = P;
  GlobalPoints = {P, P};
  if (!run.Contacts.DoParallelForce) {
    if (ibody1 > 0 && SimBody1) {
      SimBody1->applForce = v3::Add(SimBody1->applForce, Force);
      Moments[0] = v3::Mul(*A10, v3::Cross(r1cont, Force));
      SimBody1->applMoment = v3::Add(SimBody1->applMoment, Moments[0]);
      SimBody1->afrcPresented = SimBody1->atrqPresented = true;
    }
    if (ibody2 > 0 && SimBody2) {
      SimBody2->applForce = v3::Sub(SimBody2->applForce, Force);
      // Force x r2cont equals r2cont x (-Force), the moment of the opposite load, here turned into
      // body 2's axes.
      Moments[1] = v3::Mul(*A20, v3::Cross(Force, r2cont));
      SimBody2->applMoment = v3::Add(SimBody2->applMoment, Moments[1]);
      SimBody2->afrcPresented = SimBody2->atrqPresented = true;
    }
  }
  // the Jacobian block of the spring-damper
  if (fStiff && run.Settings.Integration.Jacobian && !run.Contacts.KeepDecomposition && Len(NormalForce) > 0) {
    // k and c are the faded values, so the block matches the force applied. A sliding point gets
    // no stiffness along t, a gripping one gets the same in all directions.
    const double kk = run.State.Alpha2 * k + run.State.Alpha * c;
    TMatrix3 K = Projector(t, isotropic ? 1.0 : 0.0);
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) K(i, j) *= kk;
    AddTranslationalJacobian(run, r1cont, K);
  }
  ForceComputed = true;
}

}  // namespace qw
