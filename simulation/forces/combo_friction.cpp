/*
 * Computes a contact with friction between two bodies: a scalar law gives the normal force, and
 * one of four friction models turns it and the tangential motion into a friction force.
 * CreateSimComboFriction builds the element and hooks it to the run, RefreshExpressions supplies
 * the numbers, and Compute applies the sum of both forces to the bodies. The line model with an
 * intermediate body starts each trial from the last accepted state, so Compute can be repeated
 * within a step. RefreshContactState accepts the trial at the end of the step and adds up the
 * friction work.
 */
#include "simulation/forces/combo_friction.h"

#include <cmath>
#include <utility>

#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/formula_lists.h"
#include "model/variables.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace {

// Zero would give 0/0, so callers test the speed or the sign of a product first.
double Sign(double v) { return v / std::fabs(v); }

// Rigid-body velocity at a global point, v + omega x (point - origin). A null body counts as
// standing still.
TVector3 PointVelocity(TSimCustomBody* body, const TVector3& point) {
  if (!body) return TVector3{};
  return v3::Add(body->Vi0Body(), v3::Cross(body->Omi0Body(), v3::Sub(point, body->Ri0Body())));
}

double Dot(const TVector3& a, const TVector3& b) { return static_cast<double>(Vec3Dot(a, b)); }

// A zero vector comes back unchanged instead of being divided by zero.
TVector3 Unit(const TVector3& a) {
  const double l = static_cast<double>(Vec3Length(a));
  return l > 0.0 ? v3::Scaled(a, 1.0 / l) : a;
}

}  // namespace

// ---------------------------------------------------------------- line friction with an intermediate body

void T1DComboFrictionForce::Init(double Stiffness, double Damping, double f, double f0) {
  T1DFrictionForce::Init(Stiffness, Damping, f, f0);
  rBody0 = vBody0 = rBody0P = 0.0;
}

// Resets the trial values but not StopModeOld and StopForceP, which SimulationStarts clears for a
// new run.
void T1DComboFrictionForce::SetInitialState() {
  T1DFrictionForce::SetInitialState();
  rBody0 = vBody0 = rBody0P = 0.0;
  GripR = GripRP = 0.0;
  fStopMode = TStopMode::smNone;
  fStopForce = 0.0;
}

void T1DComboFrictionForce::SimulationStarts() {
  SetInitialState();
  StopModeOld = TStopMode::smNone;
  StopForceP = 0.0;
}

// Makes the last trial the accepted state. PrevV is written after LineFrictionAccept, so that the
// velocity relative to the intermediate body is what the reversal test in Compute sees.
void T1DComboFrictionForce::RefreshContactState() {
  LineFrictionAccept(Data);
  rBody0P = rBody0;
  rBody1P = rBody1;
  // the velocity relative to the intermediate body
  Data.PrevV = Data.CurtV - vBody0;
  StopModeOld = fStopMode;
  StopForceP = fStopForce;
  GripRP = GripR;
}

double T1DComboFrictionForce::Compute(TRunData& run, double N, double x, double v) {
  LineFrictionData& D = Data;
  const double fr = D.KFriction, fr0 = D.KFriction0;
  const double kc = nClearanceStiff, dc = nClearanceDiss;
  const double h = run.Laws.CurrentStepSize;
  // every trial starts from the accepted state
  D.fGrip = D.PrevGripState;
  D.fContact = D.PrevContactState;
  D.NForce = N;
  D.CurtX = x;
  fStopMode = StopModeOld;
  fStopForce = StopForceP;
  GripR = GripRP;
  // This exit also protects the divisions by N * fr below. With the contact dropped, a later
  // return of the load goes through the onset branch once the step is accepted.
  if (fr < kFrictionCoefficientZero || N <= 0.0) {
    D.fContact = false;
    D.FrictionFrc = 0.0;
    fStopMode = TStopMode::smNone;
    fStopForce = 0.0;
    GripR = 0.0;
    return 0.0;
  }
  rBody1 = x;
  D.CurtV = v;
  const bool moving = std::fabs(v) >= kFrictionVelocityZero;
  double F = 0.0;

  if (!D.fContact) {
    // onset: grip where the contact begins, the intermediate body at rest
    D.FrictionFrc = 0.0;
    // The grip point is placed at x, so the spring starts undeflected and just the damper acts.
    GripR = x;
    rBody0 = vBody0 = 0.0;
    D.fGrip = D.fContact = true;
    F = -v * dc;
    const double Fs = moving ? -N * fr * Sign(v) : 0.0;
    FSign = moving ? Sign(v) : 1.0;
    // While moving, |Fs| is N * fr, so this asks whether |F| exceeds N * fr0. With N = 100, fr =
    // 0.2, fr0 = 0.3, a damper force of 50 compares 10 with 6 and slips at 20; a force of 25
    // compares 5 with 6 and grips.
    if (std::fabs(F) * fr > std::fabs(Fs) * fr0) {
      F = Fs;
      D.fGrip = false;
    }
    D.FrictionFrc = F;
    return F;
  }

  const bool clearances = Clearances();
  if (!D.fGrip && (fStopMode == TStopMode::smNone || !ClearanceForFictBody)) {
    // sliding: the intermediate body relaxes towards its sliding deflection
    const double a = dc / (N * fr), b = kc / (N * fr);
    // The deflection at which spring kc alone carries the sliding force: N = 100, fr = 0.2 and kc
    // = 1000 give b = 50 and a rest of 0.02 in the direction of FSign.
    const double rest = b != 0.0 ? FSign / b : 0.0;
    double w = 0.0;
    if (a > 0.0) {
      // Exact solution over the step of kc * rBody0 + dc * vBody0 = FSign * N * fr, so its
      // accuracy does not depend on h. With the numbers above, dc = 10 and h = 0.01, the factor is
      // exp(-1), and a body starting at 0 reaches about 0.0126.
      rBody0 = std::exp(-(b / a) * h) * (rBody0P - rest) + rest;
      vBody0 = -(b / a) * (rBody0 - rest);
      w = v - vBody0;
    } else {
      // Without damping the body takes its deflection at once. The slip is then measured as a
      // distance since the accepted step, not as a speed.
      rBody0 = rest;
      vBody0 = 0.0;
      w = (x - rBody1P) - (rBody0 - rBody0P);
    }
    auto gripAtStop = [&](TStopMode mode, double limit, bool withForce) {
      D.fGrip = true;
      fStopMode = mode;
      if (withForce) fStopForce = -limit * kc;
      GripR = limit;
    };
    if (w * FSign < 0.0) {
      // the slip reverses
      D.fGrip = true;
      // Keeps x - GripR equal to the present deflection, so the spring force does not jump when
      // sliding turns into grip.
      GripR = x - rBody0;
    } else if (clearances) {
      if (ClearanceForFictBody) {
        if (rBody0 > ClearanceXMax) gripAtStop(TStopMode::smXmax, ClearanceXMax, true);
        else if (rBody0 < ClearanceXMin) gripAtStop(TStopMode::smXmin, ClearanceXMin, true);
      } else {
        // Here the limits apply to the contact point itself, not to the deflection. With x = 0.12,
        // rBody0 = 0.01 and a maximum of 0.1, rel is 0.11, and the point is held at 0.1.
        const double rel = x - rBody0;
        if (rel > ClearanceXMax) gripAtStop(TStopMode::smXmax, ClearanceXMax, false);
        else if (rel < ClearanceXMin) gripAtStop(TStopMode::smXmin, ClearanceXMin, false);
      }
    }
    if (!D.fGrip) F = std::fabs(w) >= kFrictionVelocityZero ? -N * fr * Sign(w) : 0.0;
  } else if (!D.fGrip) {
    // sliding with the intermediate body at a stop
    if (v * D.PrevV < 0.0) {
      // A change of direction since the accepted step ends the slip. F serves here to place the
      // grip point; the grip branch below computes the force anew.
      D.fGrip = true;
      F = -N * fr * Sign(D.PrevV);
      GripR = D.KStiff != 0.0 ? (F - fStopForce) / D.KStiff + x : x;
    } else {
      F = moving ? -N * fr * Sign(v) : 0.0;
    }
  }

  // Not an else branch: a slip that has just ended above gets its grip force in this same call.
  if (D.fGrip) {
    const double d = x - GripR;
    if (!clearances || !ClearanceForFictBody) {
      // In grip the intermediate body moves with the contact, so its deflection and speed are
      // those of the spring and damper.
      F = -kc * d - dc * v;
      rBody0 = d;
      vBody0 = v;
    } else if (fStopMode == TStopMode::smNone) {
      if (d > ClearanceXMax) fStopMode = TStopMode::smXmax;
      else if (d < ClearanceXMin) fStopMode = TStopMode::smXmin;
      F = -kc * d - dc * v;
      if (fStopMode != TStopMode::smNone) {
        fStopForce = -StopPosition() * kc;
        if (D.KStiff != 0.0) GripR = (F - fStopForce + D.KDiss * v) / D.KStiff + x;
      } else {
        rBody0 = d;
        vBody0 = v;
      }
    } else {
      F = -D.KStiff * (x - GripR) - D.KDiss * v;
      if (std::fabs(F) >= std::fabs(fStopForce)) {
        // the intermediate body rests at its stop
        vBody0 = 0.0;
        rBody0 = StopPosition();
      } else {
        fStopMode = TStopMode::smNone;
        // Leaving the stop, the grip point is moved so that spring kc alone reproduces F: F = -20,
        // kc = 1000 and x = 0.05 give 0.03, a deflection of 0.02.
        if (kc != 0.0) GripR = F / kc + x;
      }
    }
    // above the grip limit the contact slips; a stop without the body's
    // limits holds unless the force pulls away from it
    bool slip = std::fabs(F) > N * fr0;
    if (slip && fStopMode != TStopMode::smNone && !ClearanceForFictBody)
      slip = (fStopMode == TStopMode::smXmax && F > 0.0) || (fStopMode == TStopMode::smXmin && F < 0.0);
    if (slip) {
      // With limits on the intermediate body the stop mode survives the slip, and the next step
      // takes the branch for sliding at a stop.
      if (!ClearanceForFictBody) fStopMode = TStopMode::smNone;
      if (moving) {
        F = -N * fr * Sign(v);
        FSign = Sign(v);
      } else {
        // Too slow for v to give a direction, so the force keeps its own sign and is scaled from
        // the static to the sliding coefficient: 33 becomes 22 for fr = 0.2 and fr0 = 0.3.
        F = fr0 != 0.0 ? F * fr / fr0 : 0.0;
        FSign = 1.0;
      }
      D.fGrip = false;
    }
  }
  D.FrictionFrc = F;
  return F;
}

// ---------------------------------------------------------------- the element

TSimComboFriction::TSimComboFriction(TBasicElement* AParent) : TSimCustomScalarFrc(AParent) {
  auto* sfrc = dynamic_cast<TSpecialFrc*>(AParent);
  cFriction = sfrc ? dynamic_cast<TComboFriction*>(sfrc->SFrcData.get()) : nullptr;
  // Without friction data FrictionData stays null, and the other methods test for that.
  if (!cFriction) return;
  Unilateral = cFriction->Unilateral;
  Point2Body = cFriction->ContactPointSecondBody;
  FictBody = cFriction->FictitiousBody;
  Flat = cFriction->Flat;
  FirstBodySC = cFriction->FirstBodySC;
  // Flat selects friction along the single direction Normal[1], otherwise it acts in the plane
  // across Normal[0]; FictBody adds the intermediate body. FrictionData owns the model, and the
  // plain pointers are views of it that must not outlive it.
  if (Flat && FictBody) {
    auto combo = std::make_unique<T1DComboFrictionForce>();
    combo->ClearancePresented = cFriction->ClearancePresented;
    combo->ClearanceForFictBody = cFriction->ClearanceForFictBody;
    Friction1D = Combo1D = combo.get();
    FrictionData = std::move(combo);
  } else if (Flat) {
    auto plain = std::make_unique<T1DFrictionForce>();
    Friction1D = plain.get();
    FrictionData = std::move(plain);
  } else if (FictBody) {
    auto combo = std::make_unique<T3DComboFrictionForce>();
    Friction3D = Combo3D = combo.get();
    FrictionData = std::move(combo);
  } else {
    auto plain = std::make_unique<T3DFrictionForce>();
    Friction3D = plain.get();
    FrictionData = std::move(plain);
  }
  if (cFriction->ScalarForce) FrcParent = cFriction->ScalarForce->Force.get();
}

TSimComboFriction::~TSimComboFriction() = default;

// The hooks set here pass the run's events on to ForceElement, so the normal law keeps its own
// start and step-end handling.
void TSimComboFriction::SetForceType(TScalarForceType Kind) {
  TSimCustomScalarFrc::SetForceType(Kind);
  if (ForceElement) ForceElement->SetIndexForce(ElementIndex);
  fOnSimulationStarts = [this](TRunData& run) { ReInitFriction(run); };
  fOnSingleStepEnd = [this](TRunData& run) { RefreshContactState(run); };
}

void TSimComboFriction::RefreshExpressions(TRunData& run, bool Flag) {
  TSimCustomScalarFrc::RefreshExpressions(run, Flag);
  if (!cFriction || !FrictionData) return;
  Normal[0] = Unit(cFriction->Normal[0]);
  Normal[1] = Unit(cFriction->Normal[1]);
  TIdentifierList* ids = IdentList();
  auto eval = [ids](const std::string& text) { return EvalExpression(ids, text); };
  f = eval(cFriction->f);
  f0 = eval(cFriction->F0);
  cStiff = eval(cFriction->cStiffness);
  cDiss = eval(cFriction->cDamping);
  FrictionData->Init(cStiff, cDiss, f, f0);
  if (T3DComboFrictionForce* c3 = Combo3D) {
    c3->Init(eval(cFriction->ClearanceStiff), eval(cFriction->ClearanceDiss), f, f0);
  } else if (T1DComboFrictionForce* c1 = Combo1D) {
    c1->nClearanceStiff = eval(cFriction->ClearanceStiff);
    c1->nClearanceDiss = eval(cFriction->ClearanceDiss);
    if (c1->ClearancePresented) {
      c1->ClearanceXMin = eval(cFriction->ClearanceXMin);
      c1->ClearanceXMax = eval(cFriction->ClearanceXMax);
      // The stop tests rely on minimum <= maximum; limits entered as 0.1 and -0.1 are exchanged.
      if (c1->ClearanceXMin > c1->ClearanceXMax) std::swap(c1->ClearanceXMin, c1->ClearanceXMax);
    }
  }
}

void TSimComboFriction::Compute(TRunData& run) {
  NForce = fForce = Force = TVector3{};
  LocalPower = 0.0;
  if (!Enabled() || !FrictionData) return;
  ComputePositions(true, true);
  // the frame of the selected body (global to body axes)
  TMatrix3 A;
  Mat3Identity(A);
  if (TSimCustomBody* b = FirstBodySC ? SimBody1 : SimBody2) A = b->Ai0Body();
  const TVector3& n = Normal[0];
  // Separation and relative velocity are both turned into the selected body's axes, in which the
  // normals are given.
  const TVector3 r = v3::Mul(A, v3::Sub(GlobalPoints[1], GlobalPoints[0]));
  const double xN = Dot(r, n);
  const TVector3 u =
      v3::Mul(A, v3::Sub(PointVelocity(SimBody2, GlobalPoints[1]), PointVelocity(SimBody1, GlobalPoints[0])));
  const double vN = Dot(u, n);
  // the normal force from its law
  x_ = xN;
  v_ = vN;
  if (!run.Laws.DoParallelForce) {
    VariableArguments.x = x_;
    VariableArguments.v = v_;
  }
  Value = dValuex = dValueV = 0.0;
  TSimCustomScalarFrc::Compute(run);
  // An element that is not unilateral goes on with a negative value: friction uses its magnitude,
  // while the normal force keeps its sign.
  const double FN = Value;
  if (Unilateral && FN < 0.0) {
    // a pulling normal force: no contact, nothing applied
    FrictionData->SetInitialState();
    return;
  }
  if (T3DFrictionForce* f3 = Friction3D) {
    // Removes the normal part: for n = (0, 0, 1) and u = (3, 0, 2), vN is 2 and ut is (3, 0, 0).
    const TVector3 ut = v3::Sub(u, v3::Scaled(n, vN));
    const TVector3 rt = v3::Sub(r, v3::Scaled(n, xN));
    f3->Compute(run, ut, rt, f, f0, std::fabs(FN), fForce, GripPhase);
    if (!GripPhase) LocalPower = Dot(fForce, ut);
  } else if (T1DFrictionForce* f1 = Friction1D) {
    const TVector3& t = Normal[1];
    const double vt = Dot(u, t), xt = Dot(r, t);
    const double Ft = f1->Compute(run, std::fabs(FN), xt, vt);
    GripPhase = f1->Data.fGrip;
    // Counted as a loss whatever the signs of Ft and vt. In grip the power stays at the zero set
    // on entry.
    if (!GripPhase) LocalPower = -std::fabs(Ft * vt);
    fForce = v3::Scaled(t, Ft);
  }
  // back to global axes
  fForce = v3::MulT(A, fForce);
  NForce = v3::Scaled(v3::MulT(A, n), FN);
  Force = v3::Add(NForce, fForce);
  // the point of action
  TVector3 p2 = LocalPoints[1];
  if (Point2Body) {
    Position = GlobalPoints[1];
  } else {
    // point 1 moved along the normal by the normal distance
    const TVector3 tangential = v3::MulT(A, v3::Sub(r, v3::Scaled(n, xN)));
    Position = v3::Sub(GlobalPoints[1], tangential);
    // The same shift in body 2's axes, so that p2 and Position remain one point.
    if (SimBody2) p2 = v3::Sub(p2, v3::Mul(SimBody2->Ai0Body(), tangential));
  }
  // In this mode the results stay in Force and Position, and nothing is added to the bodies here.
  if (run.Laws.DoParallelForce) return;
  // body 1 takes the opposite force at the same point
  TVector3 p1 = LocalPoints[0];
  // Body 1's arm is taken to Position rather than to its own attachment point, so the opposite
  // forces share a line of action and add no net moment.
  if (SimBody1) p1 = v3::Mul(SimBody1->Ai0Body(), v3::Sub(Position, SimBody1->Ri0Body()));
  AddForce(Force, TVector3{}, TVector3{}, p1, p2, false);
}

std::unique_ptr<TSimComboFriction> CreateSimComboFriction(TBasicElement* SpecialForce, int32_t ElementIndex,
                                                          int32_t Subsystem) {
  auto* sfrc = dynamic_cast<TSpecialFrc*>(SpecialForce);
  auto* data = sfrc ? dynamic_cast<TComboFriction*>(sfrc->SFrcData.get()) : nullptr;
  if (!data) return nullptr;
  auto f = std::make_unique<TSimComboFriction>(sfrc);
  f->isubsParent = Subsystem;
  f->ElementIndex = ElementIndex;
  // Comes last because SetForceType hands ElementIndex to ForceElement. Any element without
  // combined friction data has already returned null.
  f->SetForceType(data->ScalarForce ? data->ScalarForce->GetForceType() : sftNone);
  return f;
}

void TSimComboFriction::RefreshContactState(TRunData& run) {
  if (FrictionData) FrictionData->RefreshContactState();
  if (ForceElement && ForceElement->fOnSingleStepEnd) ForceElement->fOnSingleStepEnd(run);
  // Uses the power of the last Compute for the whole step: -40 over a step of 0.01 adds -0.4.
  LocalWork += run.Laws.CurrentStepSize * LocalPower;
}

void TSimComboFriction::ReInitFriction(TRunData& run) {
  if (ForceElement && ForceElement->fOnSimulationStarts) ForceElement->fOnSimulationStarts(run);
  if (FrictionData) {
    FrictionData->SetInitialState();
    // Needed besides SetInitialState, which leaves the accepted stop mode and force of an earlier
    // run in place.
    FrictionData->SimulationStarts();
  }
  LocalWork = 0.0;
}

}  // namespace qw
