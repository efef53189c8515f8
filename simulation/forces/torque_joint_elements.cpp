/*
 * Computes a torque from the angle between two body frames, and a generalised force from one joint
 * coordinate. Both elements obtain coordinate and rate, publish them for user expressions, and let
 * the base class evaluate the attached law into Value and its derivatives. The torque then goes to
 * the two bodies as opposite moments, while the joint force goes to the joint's cell if it has
 * one; stiff laws also add Jacobian terms. SetForceType prepares this by wiring the law's events
 * or finding the joint's coordinate.
 */
#include "simulation/forces/torque_joint_elements.h"

#include <cmath>
#include <numbers>

#include "model/forces/bipolar_force.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/model_core.h"
#include "model/symbolic_position.h"
#include "model/variables.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace {

constexpr int32_t kElementByElementMethod = 9;
constexpr double kNoStiffness = 1e-20;
constexpr double kPi = std::numbers::pi;
// the joint force index: the coordinate part and the part the law sees
constexpr int32_t kCoordinatePart = 10000000;

void ClearJacobi(TJacobiBlock& J) {
  for (int32_t a = 1; a <= 2; ++a)
    for (int32_t b = 1; b <= 2; ++b) J(a, b) = TMatrix3{};
}

TMatrix3 Negated(const TMatrix3& m) {
  TMatrix3 r;
  Mat3Sub(TMatrix3{}, m, r);
  return r;
}

// the law's coordinate and rate as user expressions see them
void PublishCoordinate(const TRunData& run, double x, double v) {
  // VariableArguments is shared and overwritten before each law evaluation, so parallel
  // evaluations must not write to it.
  if (run.Laws.DoParallelForce) return;
  VariableArguments.x = x;
  VariableArguments.v = v;
}

}  // namespace

// ---------------------------------------------------------------- scalar torque

TSimScalarTrq::TSimScalarTrq(TBasicElement* AParent) : TSimBipolarFrc(AParent) {
  // Until RefreshExpressions sets the frames, they coincide with the body axes.
  Mat3Identity(A11l);
  Mat3Identity(A22l);
}

void TSimScalarTrq::SetForceType(TScalarForceType Kind) {
  TSimBipolarFrc::SetForceType(Kind);
  if (!ForceElement) return;
  ForceElement->SetIndexForce(ElementIndex + 1000);
  // a run starts at the angle of its first state, without the last run's loads
  TQWSimpleEvent lawStarts = ForceElement->fOnSimulationStarts;
  // This element's handler wraps the law's, captured as it was at this call; the law's own start
  // work, such as the hysteresis law's return to no accepted curve, still runs first.
  fOnSimulationStarts = [this, lawStarts](TRunData& run) {
    if (lawStarts) lawStarts(run);
    // Compute unwinds the angle relative to x_prev, so a value left from an earlier run could add
    // whole turns to the first angle.
    x_prev = Enabled() ? GetCurrentLength() : 0.0;
    Force = TVector3{};
    Moments = {};
    ClearJacobi(J11);
    ClearJacobi(J12);
  };
  TQWSimpleEvent lawStepEnd = ForceElement->fOnSingleStepEnd;
  fOnSingleStepEnd = [this, lawStepEnd](TRunData& run) {
    if (lawStepEnd) lawStepEnd(run);
    // Moved only at the end of a step, so trial evaluations share one reference angle.
    x_prev = x_;
  };
}

void TSimScalarTrq::RefreshExpressions(TRunData& run, bool Flag) {
  if (!Enabled()) return;
  TSimCustomScalarFrc::RefreshExpressions(run, Flag);
  if (Flag) return;
  auto* trq = dynamic_cast<TSTrq*>(Parent);
  if (!trq || !trq->Position[0] || !trq->Position[1]) return;
  TSymbolicPosition& frame1 = trq->GetPosition(1);
  frame1.Refresh();
  A11l = frame1.GetOrientation();
  LocalPoints[0] = frame1.GetPosition();
  if (trq->fAutoDetection && SimBody1 && SimBody2) {
    // frame 2 is frame 1 in the state the run starts from: the angle starts at zero
    A22l = v3::Mul(SimBody2->Ai0Body(), v3::Mul(v3::Transposed(SimBody1->Ai0Body()), A11l));
  } else {
    A22l = trq->GetPosition(2).GetOrientation();
  }
}

double TSimScalarTrq::GetCurrentLength() {
  ComputePositions(true, true);
  TMatrix3 B1, B2;
  // A missing body counts as fixed, with its axes along the global ones.
  Mat3Identity(B1);
  Mat3Identity(B2);
  if (SimBody1) B1 = SimBody1->Ai0Body();
  if (SimBody2) B2 = SimBody2->Ai0Body();
  // both frames in global axes; the axis is the third column of frame 1
  const TMatrix3 M1 = v3::Mul(v3::Transposed(B1), A11l);
  const TMatrix3 M2 = v3::Mul(v3::Transposed(B2), A22l);
  // Kept as a member: GetCurrentVelocity and Compute use this axis, so the angle has to be
  // computed before the rate.
  eVector = TVector3{M1(1, 3), M1(2, 3), M1(3, 3)};
  const TMatrix3 M3 = v3::Mul(v3::Transposed(M1), M2);
  // Measures the first axis of frame 2 projected onto the plane normal to the axis of frame 1. A
  // quarter turn gives atan2(1, 0) = pi/2.
  return std::atan2(M3(2, 1), M3(1, 1));
}

double TSimScalarTrq::GetCurrentVelocity() {
  const TVector3 w1 = SimBody1 ? SimBody1->Omi0Body() : TVector3{};
  const TVector3 w2 = SimBody2 ? SimBody2->Omi0Body() : TVector3{};
  return static_cast<double>(Vec3Dot(v3::Sub(w2, w1), eVector));
}

void TSimScalarTrq::ApplyMoments(const TRunData& run) {
  // In a parallel pass nothing is added to the bodies; Moments keeps the result, and
  // AddForceWithoutComputing can apply it once the flag is off.
  if (run.Laws.DoParallelForce) return;
  TVector3 m1 = Moments[0], m2 = Moments[1];
  if (ibody1 > 0 && SimBody1) m1 = v3::Mul(SimBody1->Ai0Body(), Moments[0]);
  if (ibody2 > 0 && SimBody2) m2 = v3::Mul(SimBody2->Ai0Body(), Moments[1]);
  TSimAppliedForce::AddForce(TVector3{}, m1, m2, LocalPoints[0], LocalPoints[1], true);
}

void TSimScalarTrq::AddForceWithoutComputing(TRunData& run) {
  if (!Enabled()) return;
  ApplyMoments(run);
}

void TSimScalarTrq::Compute(TRunData& run) {
  // Cleared before the enabled check, so a disabled element keeps no loads from an earlier
  // evaluation.
  Force = TVector3{};
  Moments = {};
  if (!Enabled()) return;
  if (fOnGetCoordValue) {
    // A supplied coordinate is used as it comes, without unwinding.
    fOnGetCoordValue(x_, v_, eVector);
  } else {
    x_ = GetCurrentLength();
    // the angle goes on through +-pi from the last accepted step
    for (int32_t guard = 0; x_ - x_prev > kPi && guard < 1000; ++guard) x_ -= 2 * kPi;
    // With x_prev = 3.1 and a raw angle of -3.1 the difference is -6.2, so one turn is added and
    // the angle goes on at about 3.18. The guard ends the loop even for extreme values.
    for (int32_t guard = 0; x_ - x_prev < -kPi && guard < 1000; ++guard) x_ += 2 * kPi;
    v_ = GetCurrentVelocity();
  }
  PublishCoordinate(run, x_, v_);
  TSimCustomScalarFrc::Compute(run);
  // Body 2 receives the torque along the axis and body 1 its reaction, so the pair adds no net
  // moment.
  Moments[1] = v3::Scaled(eVector, Value);
  Moments[0] = v3::Scaled(eVector, -Value);
  ApplyMoments(run);

  // the rotational block of the torque about its axis
  if (!fStiff || !run.Settings.Integration.Jacobian) return;
  // A restoring law has negative derivatives and gives a positive d: with Alpha 0.1, Alpha2 0.01,
  // dValueV -2 and dValuex -100, d is 0.2 + 1 = 1.2. Other laws add no block.
  d = -(run.State.Alpha * dValueV + run.State.Alpha2 * dValuex);
  if (d <= kNoStiffness) {
    J11(2, 2) = TMatrix3{};
    return;
  }
  ClearJacobi(J11);
  Mat3SetOuter(J11(2, 2), v3::Scaled(eVector, d), eVector);
  if (run.Laws.DoParallelForce) return;
  const bool free1 = ibody1 > 0 && SimBody1 && !SkipJacobian1;
  const bool free2 = ibody2 > 0 && SimBody2 && !SkipJacobian2;
  if (free1) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
  if (free2) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
  // The torque depends on the difference of the two rotations, so the coupling blocks carry the
  // opposite sign to the diagonal ones. They are left out when only block-diagonal terms are
  // wanted.
  if (free1 && free2 && !run.Settings.Integration.BlockJacobian) {
    TJacobiBlock minus{};
    minus(2, 2) = Negated(J11(2, 2));
    SimBody1->AddJacobiBlock(ibody2, isubs2, minus);
    SimBody2->AddJacobiBlock(ibody1, isubs1, minus);
  }
}

// ---------------------------------------------------------------- joint force

int32_t JointForceIndex(bool Numeric, int32_t Joint, int32_t Running, int32_t Coordinate) {
  if (Numeric) return Coordinate;
  // Joint 2, running number 3 and coordinate 1 give 11000 + 2000 + 3 + 10000000 = 10013003.
  // SetForceType splits this by division and remainder, so the lower part must stay below
  // kCoordinatePart.
  return 11000 + 1000 * Joint + Running + kCoordinatePart * Coordinate;
}

TSimJointFrc::TSimJointFrc(TJoint* AJoint, TETtvrv* AET) : TSimCustomScalarFrc(AJoint), Transformation(AET), fJoint(AJoint) {
  // a joint to the external body drives nothing here
  if (AJoint && AJoint->ActualBody2() == ExternalBody.get()) SetEnabled(false);
  if (AET && AET->jointForce) FrcParent = AET->jointForce->Force.get();
}

// set while the element is made: the coordinates of the run making it
void TSimJointFrc::SetForceType(TScalarForceType Kind) {
  TSimCustomScalarFrc::SetForceType(Kind);
  TSimSubsystem* s = RunOfNewElement().State.SubsystemAsSim(isubsParent);
  const bool numeric = s && s->GetNumericEquations();
  // The remainder drops the coordinate part, here leaving 13003.
  if (ForceElement) ForceElement->SetIndexForce(ElementIndex % kCoordinatePart);
  ET = nullptr;
  const int32_t c = numeric ? ElementIndex : ElementIndex / kCoordinatePart;
  // Kept as a fallback when the subsystem or the joint is not found.
  CoordinateIndex = c;
  if (!s) return;
  for (int32_t k = 0; k < s->SimJointList.Count(); ++k)
    if (TSimJoint* J = s->SimJointList.GetItem(k); J && J->fJoint == fJoint) {
      // The joint's offset plus the 1-based coordinate: offset 6 and coordinate 2 give 8, read
      // later as element 7 of the vector.
      CoordinateIndex = J->sCoorIndex + c;
      // the cell the joint's motion reads this coordinate's force from
      if (numeric && Transformation) ET = &J->ForceCells[Transformation];
      break;
    }
}

void TSimJointFrc::RefreshExpressions(TRunData& run, bool Flag) {
  // Registration happens once; repeating it at every refresh would register the same targets
  // again.
  if (ForceElement && !RefreshListFull) {
    ForceElement->LocalAddToRefreshStringList(this);
    RefreshListFull = true;
  }
  TSimBasicElement::RefreshExpressions(run, Flag);
  // Comes after the parameters, because laws such as the tables derive their origin from them.
  if (ForceElement) ForceElement->RefreshExpressions(Flag);
}

double TSimJointFrc::GetCurrentLength(const TRunData& run) {
  TCustomSimSubsystem* s = run.State.Subsystem(isubsParent);
  // Also covers an index that was never resolved, which reads as zero.
  if (!s || CoordinateIndex < 1 || CoordinateIndex > s->fVarCount) return 0.0;
  return s->CurrentX()[CoordinateIndex - 1];
}

void TSimJointFrc::Compute(TRunData& run) {
  Force = TVector3{};
  TCustomSimSubsystem* s = run.State.Subsystem(isubsParent);
  // For the element-by-element method without the global array, x_ and v_ are not read here and
  // keep the values they already hold.
  if (!(run.State.IntegrationMethod == kElementByElementMethod && !CoordFromGlobalArray) && s && CoordinateIndex >= 1 &&
      CoordinateIndex <= s->fVarCount) {
    x_ = s->CurrentX()[CoordinateIndex - 1];
    v_ = s->CurrentV()[CoordinateIndex - 1];
  }
  PublishCoordinate(run, x_, v_);
  Value = dValuex = dValueV = 0.0;
  // Cleared before the early return, so a disabled force leaves no old value in the joint's cell.
  if (ET) ET->ForceValue = 0.0;
  if (!Enabled() || (fJoint && fJoint->ActualBody2() == ExternalBody.get())) return;
  TSimCustomScalarFrc::Compute(run);
  const double stiffness = run.State.Alpha * dValueV + run.State.Alpha2 * dValuex;
  const bool jacobian = run.Settings.Integration.Jacobian && fStiff;
  // The term goes to the coordinate's own entry, and a restoring law, whose stiffness is negative
  // here, increases it. Cut joints and the element-by-element method are left out.
  if (run.State.IntegrationMethod != kElementByElementMethod && jacobian && fJoint && !fJoint->GetCutJoint())
    if (TSimSubsystem* sim = s ? s->AsSim() : nullptr;
        sim && CoordinateIndex >= 1 && CoordinateIndex <= static_cast<int32_t>(sim->JointJacobiVector.size()))
      sim->JointJacobiVector[static_cast<size_t>(CoordinateIndex - 1)] -= stiffness;
  if (ET) {
    ET->JacobianFactor = jacobian ? -stiffness : 0.0;
    ET->ForceValue = Value;
  }
}

void TSimJointFrc::NewSizes(const TRunData& run) {
  auto* s = run.State.GeneralSubsystem(isubsParent);
  // The shift adds to the present index: 3 with four auxiliary variables becomes 7, and a second
  // call would make it 11. Call it once after SetForceType has set the index.
  if (s && fJoint && fJoint->GetCutJoint()) CoordinateIndex += s->NAuxVar();
}

}  // namespace qw
