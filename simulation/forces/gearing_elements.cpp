/*
 * Computes the loads of gear pairs, rack and pinion drives and chain drives from the pose and
 * velocity of two bodies. RefreshExpressions brings in the parameters, CalcInitialValues fixes the
 * starting geometry, and Compute then measures the tooth or chain deflection, turns it into a
 * spring and damper force and, if wanted, adds Jacobian blocks. Rotations are summed from
 * committed values, which UpDateParams replaces at the end of a step. Each element also owns a cut
 * part that states the same drive as one velocity equation and reads its geometry back from the
 * element. CreateSimGearing picks the class for a model element.
 */
#include "simulation/forces/gearing_elements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/messages.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/run/run_data.h"

namespace qw {

using namespace v3;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;
// the user values of the run control the connection record points at
constexpr size_t kUserVariableCount = 2002;
// status codes of a gearing that cannot form its geometry
constexpr int32_t kStatusZeroRatio = 61;
constexpr int32_t kStatusInternalRatioOne = 60;

TVector3 Unit(const TVector3& v) {
  TVector3 r;
  Vec3Normalized(v, r);
  return r;
}
double Dot(const TVector3& a, const TVector3& b) { return static_cast<double>(Vec3Dot(a, b)); }
double Len(const TVector3& v) { return static_cast<double>(Vec3Length(v)); }
// Rounding can push the dot product of two unit vectors slightly past 1, where asin gives NaN; the
// clamp prevents that.
double ArcSin(double s) { return std::asin(std::clamp(s, -1.0, 1.0)); }

// the velocity of a point given in body axes
TVector3 PointVelocity(TSimCustomBody* body, const TVector3& local) {
  // A null body counts as fixed. For a real one MulT turns the arm from body axes into the
  // inertial frame, in which the cross product with the angular velocity is taken.
  if (!body) return {};
  return Add(body->Vi0Body(), Cross(body->Omi0Body(), MulT(body->Ai0Body(), local)));
}
// the inertial position of a point given in body axes
TVector3 Inertial(TSimCustomBody* body, const TVector3& local) {
  // Without a body the local coordinates are already taken as inertial ones.
  if (!body) return local;
  return Add(body->Ri0Body(), MulT(body->Ai0Body(), local));
}
TMatrix3 Outer(const TVector3& a, const TVector3& b) {
  TMatrix3 m{};
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) m(i, j) = a(i) * b(j);
  return m;
}
TMatrix3 Plus(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r{};
  Mat3Add(a, b, r);
  return r;
}
TMatrix3 Times(const TMatrix3& a, double s) {
  TMatrix3 r{};
  Mat3Scale(a, r, s);
  return r;
}
void ClearJ(TJacobiBlock& j) {
  for (int32_t a = 1; a <= 2; ++a)
    for (int32_t b = 1; b <= 2; ++b) j(a, b) = TMatrix3{};
}
bool JacobianWanted(const TRunData& run, const TSimAppliedForce& e) {
  return e.GetStiff() && run.Settings.Integration.Jacobian && run.Laws.AnalysisMode == 0;
}

}  // namespace

// ---------------------------------------------------------------- common part

TSimCustomGearing::TSimCustomGearing(TSpecialFrc* AParent) : TSimAppliedForce(AParent), Special(AParent) {
  // Both hooks capture this, so the element must stay at its address as long as they can be
  // called. The first commits the trial rotations, the second sets the reference pose.
  fOnSingleStepEnd = [this](TRunData&) { UpDateParams(); };
  fOnSimulationStarts = [this](TRunData& run) { CalcInitialValues(run); };
}

TSimCustomGearing::~TSimCustomGearing() = default;

// Takes ownership of the cut part and gives it a plain pointer back to its element. VelocityRow
// casts that pointer to a fixed class, so a constructor must attach the cut class that belongs to
// its own type.
void TSimCustomGearing::AttachCut(std::unique_ptr<TSimCutCustomGearing> cut) {
  jGearing = std::move(cut);
  jGearing->Owner = this;
  jGearing->NLocalEquations = TSimCutCustomGearing::NMaxConstraints;
}

TSimCutConstraint* TSimCustomGearing::CutPart() { return jGearing.get(); }

void TSimCustomGearing::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimAppliedForce::RefreshExpressions(run, ForcesOnly);
  if (!jGearing) return;
  // the cut part stands for the same two bodies
  TSimCutCustomGearing& c = *jGearing;
  // The cut part sizes its rows by its own subsystem numbers but is filled with those of the
  // element, so the two sets must agree. They are copied again at each refresh.
  c.isubsParent = isubsParent;
  c.ibody1 = ibody1, c.ibody2 = ibody2;
  c.isubs1 = isubs1, c.isubs2 = isubs2;
  c.SimBody1 = SimBody1, c.SimBody2 = SimBody2;
  c.LocalPoints = LocalPoints;
  c.fEnabled = fEnabled;
}

void TSimCustomGearing::ComputeResults() {
  if (!Parent || Parent->fNResults <= 0) return;
  AddResultRow(Parent->fNResults);
  // Going through float rounds the stored force to single precision, although the row holds
  // doubles.
  Results[0].back() = static_cast<double>(static_cast<float>(ValueF));
}

// Adds the blocks of a spring and damper acting along the line n through the inertial point g,
// with moments about the inertial origin. For n = (1,0,0) and g = (0,2,0), w is (0,0,-2): the
// force-rotation block gets -2k at (1,3) and the rotation block 4k at (3,3). It adds to J11, so
// the caller clears the block first and may sum several lines.
void TSimCustomGearing::AddLineJacobian(const TRunData& run, const TVector3& n, const TVector3& g) {
  const double k = run.State.Alpha * ncDamping + run.State.Alpha2 * ncStiffness;
  const TVector3 u = Scaled(n, k);
  const TVector3 w = Cross(g, n);
  J11(1, 1) = Plus(J11(1, 1), Outer(u, n));
  J11(1, 2) = Plus(J11(1, 2), Outer(u, w));
  J11(2, 2) = Plus(J11(2, 2), Times(Outer(w, w), k));
  J11(2, 1) = Transposed(J11(1, 2));
}

// The blocks refer to the inertial origin, so both bodies take the same J11 and the coupling
// between them is its negative. A body that is fixed or marked to be skipped gets none, and the
// coupling needs both bodies free and a Jacobian not limited to body blocks.
void TSimCustomGearing::HandJacobian(const TRunData& run) {
  if (run.Laws.DoParallelForce) return;
  const bool free1 = ibody1 > 0 && SimBody1 && !SkipJacobian1;
  const bool free2 = ibody2 > 0 && SimBody2 && !SkipJacobian2;
  if (free1) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
  if (free2) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
  if (free1 && free2 && !run.Settings.Integration.BlockJacobian) {
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) J12(a, b) = Times(J11(a, b), -1.0);
    SimBody2->AddJacobiBlock(ibody1, isubs1, J12);
    SimBody1->AddJacobiBlock(ibody2, isubs2, J12);
  }
}

// ---------------------------------------------------------------- gear pair

TSimGearing::TSimGearing(TSpecialFrc* AParent) : TSimCustomGearing(AParent) {
  // Owner stays null when the element's data is of another class. No expressions are registered
  // then, and RefreshExpressions stops after the common part.
  Owner = AParent ? dynamic_cast<TGearingFRC*>(AParent->SFrcData.get()) : nullptr;
  Plane = true;
  ChainGear = dynamic_cast<TChainGearFrc*>(Owner) != nullptr;
  Mat3Identity(AC10);
  Mat3Identity(AC20);
  if (Owner) {
    e1 = Owner->Vectors[0];
    e2 = Owner->Vectors[1];
    // The expressions write into the f fields in the model's terms, with angles in degrees.
    // RefreshExpressions derives the ratio and the radians used by the calculations.
    AddRefreshExpression(Owner->GearRatio, &fGearRatio);
    AddRefreshExpression(Owner->Clearance, &nclearance);
    AddRefreshExpression(Owner->cStiffness, &ncStiffness);
    AddRefreshExpression(Owner->cDamping, &ncDamping);
    AddRefreshExpression(Owner->GearAngle, &fGearAngle);
    AddRefreshExpression(Owner->FrictionAngle, &fFrictionAngle);
  }
  AttachCut(std::make_unique<TSimCutGearing>(AParent));
}

void TSimGearing::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimCustomGearing::RefreshExpressions(run, ForcesOnly);
  if (!Owner) return;
  extgearing = Owner->ExternalGearing && !ChainGear;
  const double g = std::fabs(fGearRatio);
  // The working ratio is the inverse of the given one, as rad2 = rad1 * nGearRatio: a given ratio
  // of 2 makes gear 2 half the size of gear 1. Zero is passed on as zero, which CalcInitialValues
  // reports through SimStatus.
  nGearRatio = g == 0 ? 0 : 1.0 / g;
  nGearAngle = fGearAngle * kDegree;
  nFrictionAngle = fFrictionAngle * kDegree;
}

// Sets the pitch radii, the axis directions and the reference radius directions that Compute
// relies on, so it has to run first. It needs the refreshed ratio. On a status error it returns
// before the radii and references are renewed.
void TSimGearing::CalcInitialValues(TRunData& run) {
  // 1.
  ComputePositions(true, true);
  if (A20) AC20 = *A20;
  if (A10) AC10 = *A10;
  ValueF = ValueX = ValueV = 0;
  // 2.
  if (nGearRatio == 0) {
    run.State.SimStatus = kStatusZeroRatio;
    return;
  }
  if (!A10 || !A20) return;
  // 3. the centres and axes in the inertial frame
  const TVector3 d = Sub(GlobalPoints[1], GlobalPoints[0]);
  const TVector3 a1 = MulT(*A10, e1);
  TVector3 a2 = MulT(*A20, e2);
  // 4. bevel gears count as external; parallel axes point the same way
  Plane = Len(Cross(a1, a2)) < 1e-6;
  if (!Plane) extgearing = true;
  if (Plane && Dot(a1, a2) < 0) {
    Vec3Negate(a2);
    // The member e2 is turned as well as the local copy, so Compute works with the aligned axis. A
    // second call at the same pose finds the axes aligned and turns nothing.
    Vec3Negate(e2);
  }
  // 5. line of action and the radius directions towards the mesh
  Normal = Unit(Cross(d, a1));
  // For parallel axes q1 points from gear 1 to gear 2 and q2 the other way, both square to the
  // axis. The sign checks below enforce these directions for inclined axes too.
  TVector3 q1 = Unit(Cross(a1, Normal));
  TVector3 q2 = Unit(Cross(Normal, a2));
  // 6.
  double s1 = Dot(q1, d);
  if (s1 < 0) {
    s1 = -s1;
    Vec3Negate(q1);
  }
  double s2 = Dot(q2, d);
  if (s2 > 0) {
    s2 = -s2;
    Vec3Negate(q2);
  }
  // 7. pitch radii
  const double dd = Len(d);
  if (extgearing) {
    // s2 is not positive, so q adds both parts. For parallel axes 0.3 apart and nGearRatio 2, q is
    // 0.9 and rad1 is 0.09 / 0.9 = 0.1; rad2 becomes 0.2 and the two radii fill the distance.
    const double q = s1 - s2 * nGearRatio;
    rad1 = q == 0 ? 0 : dd * dd / q;
  } else if (nGearRatio > 1) {
    // gear 2 is the ring
    Vec3Negate(q1);
    // In a ring the mesh lies beyond the smaller gear's centre, seen from the ring's centre, hence
    // the turned direction. A distance of 0.1 with ratio 3 gives radii 0.05 and 0.15, which differ
    // by the distance.
    rad1 = dd / (nGearRatio - 1);
  } else if (nGearRatio < 1) {
    // gear 1 is the ring
    Vec3Negate(q2);
    rad1 = dd / (1 - nGearRatio);
  } else {
    // Equal radii inside one another would need a zero centre distance, and the formulas above
    // would divide by zero.
    run.State.SimStatus = kStatusInternalRatioOne;
    return;
  }
  // 8.
  rad2 = rad1 * nGearRatio;
  alpha10 = alpha20 = alpha10h = alpha20h = 0;
  // The directions are kept in body axes, so a later change in them shows how far the body has
  // turned under the mesh. Committed and trial copies start equal, which lets the first step
  // measure from this pose.
  ro1c = ro1ch = Mul(*A10, q1);
  ro2c = ro2ch = Mul(*A20, q2);
}

// Until this runs, repeated trials measure from the same committed angles and directions. Angle
// and direction must be committed together, or the next increment would be counted from the wrong
// place.
void TSimGearing::UpDateParams() {
  alpha10 = alpha10h;
  alpha20 = alpha20h;
  ro1c = ro1ch;
  ro2c = ro2ch;
}

void TSimGearing::Compute(TRunData& run) {
  // 1.
  if (!Enabled()) {
    Force = {};
    Moments = {};
    ValueF = ValueFr = ValueX = ValueV = 0;
    return;
  }
  // 2.
  ComputePositions(true, true);
  if (!A10 || !A20) return;
  const TMatrix3& a10 = *A10;
  const TMatrix3& a20 = *A20;
  const TVector3 d = Sub(GlobalPoints[1], GlobalPoints[0]);
  const TVector3 a1 = Unit(MulT(a10, e1));
  Normal = Unit(Cross(d, a1));
  // 3. the line of action and the radius directions in the body frames
  const TVector3 m1 = Unit(Mul(a10, Normal)), m2 = Unit(Mul(a20, Normal));
  TVector3 r1 = Unit(Cross(e1, m1)), r2 = Unit(Cross(m2, e2));
  // The smaller gear's direction is turned as in CalcInitialValues, so that the radius points to
  // the same side as the reference.
  if (!extgearing) {
    if (nGearRatio > 1)
      Vec3Negate(r1);
    else
      Vec3Negate(r2);
  }
  // 4. the rotations since the last accepted step, added to the committed ones
  alpha10h = alpha10 + ArcSin(Dot(m1, ro1c));
  alpha20h = alpha20 + ArcSin(Dot(m2, ro2c));
  ro1ch = r1;
  ro2ch = r2;
  // 5.
  ValueX = alpha20h * rad2 - alpha10h * rad1;
  // 6. the backlash (ignored while the linear analysis evaluates)
  const double c = run.Laws.AnalysisMode != 0 ? 0.0 : nclearance;
  // Inside the backlash the teeth do not touch, so no load is added. Outside it only the part
  // beyond half the clearance deflects the teeth: with c = 0.2 a ValueX of 0.25 leaves delta =
  // 0.15.
  if (std::fabs(ValueX) <= c / 2) {
    ValueF = ValueV = ValueFr = 0;
    Force = {};
    AC20 = a20;
    return;
  }
  // 7.
  const double delta = ValueX > 0 ? ValueX - c / 2 : ValueX + c / 2;
  // 8. the contact points in the body frames
  const TVector3 C1 = Add(LocalPoints[0], Scaled(ro1ch, rad1));
  const TVector3 C2 = Add(LocalPoints[1], Scaled(ro2ch, rad2));
  const TVector3 V1 = PointVelocity(SimBody1, C1), V2 = PointVelocity(SimBody2, C2);
  // Both points are put at the mesh as seen from body 2, replacing the gear centres that
  // ComputePositions left there.
  GlobalPoints[0] = GlobalPoints[1] = Inertial(SimBody2, C2);
  // 9.
  ValueV = Dot(Sub(V2, V1), Normal);
  // ValueX and ValueV both measure gear 2 ahead of gear 1, so both terms get a minus sign and
  // Force is the load on body 2.
  ValueF = -ncStiffness * delta - ncDamping * ValueV;
  Force = Scaled(Normal, ValueF);
  // 10. the radial force pushes the gears apart
  ValueFr = 0;
  if (Plane && run.Laws.AnalysisMode == 0) {
    // Taken from the size of the tooth force, so it separates the gears in either direction of
    // drive. With 100 along the line of action and angles of 20 and 0 degrees it is about 36.4.
    ValueFr = std::fabs(ValueF) * std::tan(nGearAngle + nFrictionAngle);
    Force = Sub(Force, MulT(a20, Scaled(ro2ch, ValueFr)));
  }
  // 11.
  if (!run.Laws.DoParallelForce)
    AddForce(Force, TVector3{}, TVector3{}, C1, C2, false);
  else
    Moments[1] = {};
  // 12.
  if (JacobianWanted(run, *this)) {
    // The Jacobian covers the spring and damper along the line of action; the radial force is left
    // out of it.
    ClearJ(J11);
    AddLineJacobian(run, Normal, Inertial(SimBody1, C1));
    HandJacobian(run);
  }
  // 13.
  AC20 = a20;
}

// ---------------------------------------------------------------- rack and pinion

TSimRack::TSimRack(TSpecialFrc* AParent) : TSimCustomGearing(AParent) {
  Owner = AParent ? dynamic_cast<TRackPinionForce*>(AParent->SFrcData.get()) : nullptr;
  fGearingExists = Owner != nullptr;
  if (Owner) {
    e1 = Owner->Vectors[0];
    e2 = Owner->Vectors[1];
    AddRefreshExpression(Owner->PinionRadius, &nPinionRadius);
    AddRefreshExpression(Owner->Clearance, &nclearance);
    AddRefreshExpression(Owner->cStiffness, &ncStiffness);
    AddRefreshExpression(Owner->cDamping, &ncDamping);
    AddRefreshExpression(Owner->GearAngle, &fDegrees[0]);
    AddRefreshExpression(Owner->FrictionAngle, &fDegrees[1]);
    AddRefreshExpression(Owner->SectorAngle1, &fDegrees[2]);
    AddRefreshExpression(Owner->SectorAngle2, &fDegrees[3]);
  }
  AttachCut(std::make_unique<TSimCutRack>(AParent));
}

void TSimRack::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimCustomGearing::RefreshExpressions(run, ForcesOnly);
  if (!Owner) return;
  // The constructor registers these four in a fixed order: gear angle, friction angle, then the
  // two sector angles, in degrees.
  nGearAngle = fDegrees[0] * kDegree;
  nFrictionAngle = fDegrees[1] * kDegree;
  nSectorAngle1 = fDegrees[2] * kDegree;
  nSectorAngle2 = fDegrees[3] * kDegree;
  // no sector: the full turn
  if (std::fabs(nSectorAngle1) + std::fabs(nSectorAngle2) <= 1e-10) nSectorAngle2 = 2 * kPi;
}

// Takes the present pose as the one with zero deflection: x0 is the pinion's place along the rack
// and ex0 the rack direction seen from the pinion. Compute measures from both.
void TSimRack::CalcInitialValues(TRunData& run) {
  ComputePositions(true, true);
  alpha10 = alpha10h = 0;
  ValueF = ValueX = ValueV = 0;
  if (nPinionRadius == 0) {
    run.State.SimStatus = kStatusZeroRatio;
    return;
  }
  if (!A10 || !A20) return;
  const TVector3 d = Sub(GlobalPoints[0], GlobalPoints[1]);
  const TVector3 a1 = MulT(*A10, e1), a2 = MulT(*A20, e2);
  // Tells on which side of the rack the pinion sits. Compute uses it to point from the pinion's
  // centre towards the rack, and does not work it out again.
  Positive = Dot(Cross(a2, a1), d) < 0;
  x0 = Dot(d, a2);
  ex0 = ex = Unit(Mul(*A10, a2));
}

void TSimRack::UpDateParams() {
  alpha10 = alpha10h;
  ex0 = ex;
}

void TSimRack::Compute(TRunData& run) {
  // 1.
  if (!Enabled()) {
    Force = {};
    Moments = {};
    ValueF = ValueX = ValueV = 0;
    return;
  }
  // 2.
  ComputePositions(true, true);
  if (!A10 || !A20) return;
  const TMatrix3& a10 = *A10;
  const TMatrix3& a20 = *A20;
  const TVector3 d = Sub(GlobalPoints[0], GlobalPoints[1]);
  const TVector3 a1 = Unit(MulT(a10, e1)), a2 = Unit(MulT(a20, e2));
  const TVector3 q = Unit(Cross(a2, a1));
  const double x = Dot(d, a2);
  // 3. the pinion's rotation since the last accepted step, reduced to one turn
  ex = Unit(Mul(a10, a2));
  // The rack direction seen from the turning pinion moves the opposite way, so alpha10h has the
  // opposite sign to the pinion's turn about its axis. The sine is again good for less than a
  // quarter turn per step.
  alpha10h = alpha10 + ArcSin(Dot(Cross(ex0, ex), e1));
  // fmod keeps the sign of its argument, so a negative angle is shifted into 0 to 2 pi, where the
  // sector limits are compared: -0.5 becomes about 5.78. The force uses the full alpha10h, not
  // phi.
  double phi = std::fmod(alpha10h, 2 * kPi);
  if (phi < 0) phi += 2 * kPi;
  // 4. teeth out of the rack: nothing acts, the outputs stay
  if ((nSectorAngle1 == 0 && nSectorAngle2 == 0) || phi < nSectorAngle1 || phi > nSectorAngle2) return;
  // 5.
  const double side = Positive ? 1.0 : -1.0;
  // Pure rolling gives zero. With radius 0.05, alpha10h = 0.2 and Positive set, the pinion must
  // have moved 0.01 along the rack.
  ValueX = (x - x0) - side * alpha10h * nPinionRadius;
  // 6. the contact point and its places in the body frames
  rcont0 = Add(GlobalPoints[0], Scaled(q, side * nPinionRadius));
  const TVector3 C2 = Mul(a20, Sub(rcont0, SimBody2->Ri0Body()));
  // A missing body 1 is taken as fixed, so the inertial point serves as its local point.
  const TVector3 C1 = SimBody1 ? Mul(a10, Sub(rcont0, SimBody1->Ri0Body())) : rcont0;
  // 7.
  const TVector3 V1 = PointVelocity(SimBody1, C1), V2 = PointVelocity(SimBody2, C2);
  ValueV = Dot(Mul(a20, Sub(V2, V1)), e2);
  // The signs differ because ValueX grows as the pinion runs ahead of the rack, while ValueV is
  // the speed of the rack relative to the pinion. Force is the load on body 2.
  ValueF = ncStiffness * ValueX - ncDamping * ValueV;
  Force = MulT(a20, Scaled(e2, ValueF));
  // 8.
  if (!run.Laws.DoParallelForce)
    AddForce(Force, TVector3{}, TVector3{}, C1, C2, false);
  else
    Moments[1] = {};
  // Replaces the rack's own point by the contact point, which the Jacobian below takes as its
  // point of action.
  GlobalPoints[1] = Inertial(SimBody1, C1);
  // 9. in blocks of its own; J11 of the element keeps what it had
  if (JacobianWanted(run, *this)) {
    const TJacobiBlock kept = J11;
    ClearJ(J11);
    AddLineJacobian(run, a2, GlobalPoints[1]);
    HandJacobian(run);
    J11 = kept;
  }
}

// ---------------------------------------------------------------- chain drive

TSimChainGear::TSimChainGear(TSpecialFrc* AParent) : TSimCustomGearing(AParent) {
  Owner = AParent ? dynamic_cast<TChainGearFrc*>(AParent->SFrcData.get()) : nullptr;
  if (Owner) {
    e1 = Owner->Vectors[0];
    e2 = Owner->Vectors[1];
    // the chain keeps its sprocket radii in the gear ratio and clearance texts
    AddRefreshExpression(Owner->GearRatio, &Radii[0]);
    AddRefreshExpression(Owner->Clearance, &Radii[1]);
    AddRefreshExpression(Owner->cStiffness, &ncStiffness);
    AddRefreshExpression(Owner->cDamping, &ncDamping);
  }
  AttachCut(std::make_unique<TSimCutChainGear>(AParent));
}

void TSimChainGear::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimCustomGearing::RefreshExpressions(run, ForcesOnly);
  // The forces use the radii directly; this ratio serves the cut part's speed relation.
  nGearRatio = Radii[1] != 0 ? Radii[0] / Radii[1] : 0;
}

void TSimChainGear::ChainGeometry() {
  ComputePositions(true, true);
  if (!SimBody1 || !SimBody2) return;
  // the chain frame: from the origin of body 2 to that of body 1, the axis of sprocket 1
  const TVector3 d = Sub(SimBody1->Ri0Body(), SimBody2->Ri0Body());
  LocalEY = MulT(SimBody1->Ai0Body(), e1);
  r12 = Len(d);
  LocalEX = Unit(d);
  LocalEZ = Unit(Cross(LocalEX, LocalEY));
  // the strands lean by the difference of the radii
  const double lean = r12 > 0 ? std::asin(std::clamp((Radii[0] - Radii[1]) / r12, -1.0, 1.0)) : 0.0;
  const double c = std::cos(lean), s = std::sin(lean);
  eF1 = Add(Scaled(LocalEX, c), Scaled(LocalEZ, s));
  eF2 = Sub(Scaled(LocalEX, c), Scaled(LocalEZ, s));
}

void TSimChainGear::CalcInitialValues(TRunData& run) {
  Angle1 = Angle2 = cAngle1 = cAngle2 = 0;
  ValueF = ValueX = ValueV = 0;
  ChainGeometry();
  // The present centre distance becomes the length at which the chain is unstretched.
  r120 = r12;
  if (A10) n1 = Mul(*A10, LocalEX);
  if (A20) n2 = Mul(*A20, LocalEX);
  // n1 and n2 mark the chain direction in the bodies, so at this pose Compute finds the angle
  // whose sine is 1 and cosine 0, which is pi / 2. Subtracting it makes both rotations start from
  // zero.
  Angle10 = Angle20 = kPi / 2;
}

void TSimChainGear::UpDateParams() {
  // The committed angles tell the next step near which value to look, so a rotation can go on past
  // a full turn without a jump.
  Angle1 = cAngle1;
  Angle2 = cAngle2;
}

void TSimChainGear::Compute(TRunData& run) {
  // 1. a slack chain reports no force
  Force = {};
  ClearJ(J11);
  // Cleared ahead of the enabled test, so a disabled drive reports zeros as well.
  ValueF = ValueX = ValueV = 0;
  if (!Enabled()) return;
  // 2.
  ChainGeometry();
  if (!A10 || !A20) return;
  const TMatrix3& a10 = *A10;
  const TMatrix3& a20 = *A20;
  // 3. the sprocket angles near the committed ones
  const TVector3 g1 = MulT(a10, n1), g2 = MulT(a20, n2);
  cAngle1 = ArcTan2Near(Dot(g1, LocalEX), Dot(g1, LocalEZ), Angle1);
  cAngle2 = ArcTan2Near(Dot(g2, LocalEX), Dot(g2, LocalEZ), Angle2);
  if (run.State.DllConnection.UVarsPtr && kUserVariableCount > 3) {
    run.State.DllConnection.UVarsPtr[2] = cAngle1 - Angle10;
    run.State.DllConnection.UVarsPtr[3] = cAngle2 - Angle20;
  }
  // 4. the tight strand, then the slack one
  const double wrap = (cAngle1 - Angle10) * Radii[0] - (cAngle2 - Angle20) * Radii[1];
  const bool jacobian = JacobianWanted(run, *this);
  bool carried = false;
  for (int32_t strand = 1; strand <= 2; ++strand) {
    const TVector3& f = strand == 1 ? eF1 : eF2;
    // a. the stretch of the strand
    const double stretch = Dot(f, Scaled(LocalEX, r12 - r120));
    const double delta = strand == 1 ? stretch + wrap : stretch - wrap;
    // The direction from a sprocket's centre to the tangent point, square to the strand. The
    // swapped factors put the two strands on opposite sides.
    const TVector3 u = strand == 1 ? Cross(f, LocalEY) : Cross(LocalEY, f);
    // b. slack
    if (delta <= 0) continue;
    // c. the tangent points and the stretching rate
    const TVector3 C1 = Add(LocalPoints[0], Scaled(Mul(a10, u), Radii[0]));
    const TVector3 C2 = Add(LocalPoints[1], Scaled(Mul(a20, u), Radii[1]));
    // f points from body 2 to body 1, so a positive rate means the strand is growing longer.
    const double rate = Dot(Sub(PointVelocity(SimBody1, C1), PointVelocity(SimBody2, C2)), f);
    // d. a chain pulls, never pushes
    const double T = ncStiffness * delta + ncDamping * rate;
    // A stretched strand that shortens quickly can have a damping term larger than its spring
    // term; it is then treated as slack.
    if (T <= 0) continue;
    // e.
    Force = Scaled(f, T);
    // If both strands pull, the reported values are those of strand 2, which is handled last,
    // while AddLineJacobian sums the terms of both.
    ValueF = T;
    ValueX = delta;
    ValueV = rate;
    if (!run.Laws.DoParallelForce) AddForce(Force, TVector3{}, TVector3{}, C1, C2, false);
    GlobalPoints[0] = r1 = Inertial(SimBody1, C1);
    GlobalPoints[1] = r2 = Inertial(SimBody2, C2);
    // f. each strand's terms once: J11 is handed over after both strands
    if (jacobian) AddLineJacobian(run, f, r1);
    carried = true;
  }
  if (jacobian && carried) HandJacobian(run);
}

// ---------------------------------------------------------------- companion constraints

TSimCutCustomGearing::TSimCutCustomGearing(TSpecialFrc* AParent) : TSimCutConstraint(AParent) {
  NLocalEquations = NMaxConstraints;
}

void TSimCutCustomGearing::ClearRows(const TRunData& run) {
  auto sized = [&run](int32_t isubs) {
    auto* s = run.State.GeneralSubsystem(isubs);
    return static_cast<size_t>(s ? std::max(s->fVarCount, 0) : 0);
  };
  // Rows have one cell per variable of the subsystem and are zeroed at each evaluation. Without a
  // subsystem they are empty, and AddRows then skips all coordinates by its range check.
  LocalDeriv1.assign(NMaxConstraints, std::vector<double>(sized(isubs1), 0.0));
  // a second row set only for a body 2 in another subsystem that is not its ground
  if (isubs2 != isubs1 && ibody2 > 0)
    LocalDeriv2.assign(NMaxConstraints, std::vector<double>(sized(isubs2), 0.0));
  else
    LocalDeriv2.clear();
  for (auto& level : LocalConstraints) level.assign(NMaxConstraints, 0.0);
}

// Adds a body's share of the velocity equation. The speed of the point g along dir caused by
// coordinate j is dir * (t - g x w), with t taken at the origin: for dir = (1,0,0), g = (0,2,0), w
// = (0,0,1) and t = 0 it is -2. With rotationOnly just dir * w counts and g is not used.
void TSimCutCustomGearing::AddRows(const TRunData& run, TSimCustomBody* body, int32_t isubs, const TVector3& dir,
                                   const TVector3& g, bool rotationOnly, double sign, bool first) {
  if (!body) return;
  auto* S = run.State.SubsystemAsSim(isubs);
  if (!S) return;
  // body 1 writes its rows, body 2 adds into them within one subsystem
  std::vector<double>* row = nullptr;
  if (first || isubs == isubs1)
    row = LocalDeriv1.empty() ? nullptr : &LocalDeriv1[0];
  else
    row = LocalDeriv2.empty() ? nullptr : &LocalDeriv2[0];
  if (!row) return;
  for (int32_t j : body->CoordArray) {
    // Coordinate numbers start at 1; those outside the joint matrix or the row are skipped.
    if (j < 1 || static_cast<size_t>(j) > S->SJointMatrix.size() || static_cast<size_t>(j) > row->size()) continue;
    const TVector3 t = S->SJointVector(j, 1), w = S->SJointVector(j, 2);
    const double entry = rotationOnly ? Dot(dir, w) : Dot(dir, Sub(t, Cross(g, w)));
    double& cell = (*row)[static_cast<size_t>(j - 1)];
    // Body 1 assigns and body 2 adds, so body 1 must come first or it would wipe out shared
    // coordinates. A coordinate that moves both with 0.7 and 0.5 ends as -0.7 + 0.5 = -0.2.
    cell = first ? sign * entry : cell + sign * entry;
  }
}

void TSimCutCustomGearing::CalcConstraints(TRunData& run, bool) {
  // Done before any early return, so a drive that yields no equation leaves rows and values of
  // zero.
  ClearRows(run);
  if (!Owner) return;
  double value = 0;
  if (!VelocityRow(run, value)) return;
  // the position level holds by the element's own reference; the velocity level is the relation
  LocalConstraints[1][0] = value;
}

bool TSimCutGearing::VelocityRow(TRunData& run, double& value) {
  // only a TSimGearing makes and binds this cut part (AttachCut sets Owner)
  auto* G = static_cast<TSimGearing*>(Owner);
  if (!G) return false;
  if (!G->Enabled()) {
    G->Force = {};
    G->Moments = {};
    AppMessageDlg("Error: Disabled gearing", mtError, mbOK);
    return false;
  }
  // Brings radii, directions and Normal to the present pose before they are used below. It also
  // sets the element's rotations back to zero, so evaluating this equation restarts the deflection
  // from here.
  G->CalcInitialValues(run);
  if (!G->A10 || !G->A20) return false;
  const TVector3 C1 = Add(G->LocalPoints[0], Scaled(G->ro1c, G->rad1));
  const TVector3 C2 = Add(G->LocalPoints[1], Scaled(G->ro2c, G->rad2));
  const TVector3 g1 = Inertial(G->SimBody1, C1), g2 = Inertial(G->SimBody2, C2);
  // The sliding speed of the two mesh points along the line of action. The row signs that follow,
  // minus for body 1 and plus for body 2, must match this difference.
  value = Dot(Sub(PointVelocity(G->SimBody2, C2), PointVelocity(G->SimBody1, C1)), G->Normal);
  AddRows(run, G->SimBody1, G->isubs1, G->Normal, g1, false, -1.0, true);
  AddRows(run, G->SimBody2, G->isubs2, G->Normal, g2, false, 1.0, false);
  return true;
}

bool TSimCutRack::VelocityRow(TRunData& run, double& value) {
  // only a TSimRack makes and binds this cut part
  auto* R = static_cast<TSimRack*>(Owner);
  if (!R) return false;
  if (!R->Enabled()) {
    AppMessageDlg("Error: Disabled gearing", mtError, mbOK);
    R->Force = {};
    R->Moments = {};
    return false;
  }
  // Renews x0, used below, and makes the present pose the element's new zero.
  R->CalcInitialValues(run);
  if (!R->A10 || !R->A20) return false;
  const TVector3 a2 = Unit(MulT(*R->A20, R->e2));
  // the point on the rack at the pinion, and the pinion's point there
  const TVector3 C2 = Add(R->LocalPoints[1], Scaled(R->e2, R->x0));
  const TVector3 g = Inertial(R->SimBody2, C2);
  const TVector3 C1 = R->SimBody1 ? Mul(*R->A10, Sub(g, R->SimBody1->Ri0Body())) : g;
  value = Dot(Sub(PointVelocity(R->SimBody2, C2), PointVelocity(R->SimBody1, C1)), a2);
  AddRows(run, R->SimBody1, R->isubs1, a2, g, false, -1.0, true);
  AddRows(run, R->SimBody2, R->isubs2, a2, g, false, 1.0, false);
  return true;
}

bool TSimCutChainGear::VelocityRow(TRunData& run, double& value) {
  // only a TSimChainGear makes and binds this cut part
  auto* C = static_cast<TSimChainGear*>(Owner);
  if (!C || !C->SimBody1 || !C->SimBody2) return false;
  // Scaling the axis by the ratio builds the relation w2 = ratio * w1 into the row. With radii 0.1
  // and 0.2 the ratio is 0.5, so sprocket 1 at 10 and sprocket 2 at 5 give a value of zero. As the
  // relation concerns turning alone, no point is needed.
  const TVector3 w1 = Scaled(Unit(MulT(C->SimBody1->Ai0Body(), C->e1)), C->nGearRatio);
  const TVector3 w2 = Unit(MulT(C->SimBody2->Ai0Body(), C->e2));
  value = Dot(C->SimBody2->Omi0Body(), w2) - Dot(C->SimBody1->Omi0Body(), w1);
  AddRows(run, C->SimBody1, C->isubs1, w1, TVector3{}, true, -1.0, true);
  AddRows(run, C->SimBody2, C->isubs2, w2, TVector3{}, true, 1.0, false);
  return true;
}

// ---------------------------------------------------------------- creation

std::unique_ptr<TSimCustomGearing> CreateSimGearing(TSpecialFrc* sfrc) {
  // The type code and the class of the data must agree. A mismatch, an unknown type or missing
  // data gives null, which the caller has to expect.
  if (!sfrc || !sfrc->SFrcData) return nullptr;
  switch (sfrc->SFrcType) {
    case sfrcGearing:
      if (dynamic_cast<TGearingFRC*>(sfrc->SFrcData.get())) return std::make_unique<TSimGearing>(sfrc);
      break;
    case sfrcChainGear:
      if (dynamic_cast<TChainGearFrc*>(sfrc->SFrcData.get())) return std::make_unique<TSimChainGear>(sfrc);
      break;
    case sfrcRack:
      if (dynamic_cast<TRackPinionForce*>(sfrc->SFrcData.get())) return std::make_unique<TSimRack>(sfrc);
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace qw
