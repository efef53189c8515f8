/*
 * Computes the loads that stiffness, damping, coil spring and bushing connections put between two
 * bodies, with the Jacobian blocks for implicit integration. A refresh turns the model's
 * expressions into matrices and parameters; Compute then measures the relative motion of the two
 * frames, applies the law and adds the loads to the bodies. The linear force and the coil spring
 * share ApplyTail and HandLinearJacobian, while the bushing builds its own loads and blocks and
 * joins them at HandBlocks. Detection refreshes first, then replaces body 2's point, and for all
 * but the coil spring its frame as well, so that the connection starts at its rest place.
 */
#include "simulation/forces/linear_elements.h"

#include <algorithm>
#include <cmath>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/linear_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/sfrc_data.h"
#include "model/identifiers.h"
#include "model/symbolic_position.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/forces/scalar_law.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/run/run_data.h"

namespace qw {

using namespace v3;

namespace {

// The integration method for which JacobianWanted asks for blocks even when the Jacobian setting
// is off.
constexpr int32_t kElementByElementMethod = 9;

TMatrix3 Skew(const TVector3& v) {
  TMatrix3 m{};
  Mat3SetSkew(m, v);
  return m;
}
TMatrix3 Plus(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r{};
  Mat3Add(a, b, r);
  return r;
}
TMatrix3 Minus(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r{};
  Mat3Sub(a, b, r);
  return r;
}
TMatrix3 Times(const TMatrix3& a, double s) {
  TMatrix3 r{};
  Mat3Scale(a, r, s);
  return r;
}
bool NonZero(const TMatrix3& m) { return Mat3AbsSum(m) != 0; }
// the block (r, c) of a 6x6 table of values stored row by row
TMatrix3 Block(const std::array<double, 36>& v, int32_t r, int32_t c) {
  // r and c are offsets from zero while the matrix counts from 1. Block(v, 3, 0) therefore starts
  // at index 18, and its last entry, i = j = 3, is (3 + 3 - 1) * 6 + 0 + 3 - 1 = 32.
  TMatrix3 m{};
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) m(i, j) = v[static_cast<size_t>((r + i - 1) * 6 + c + j - 1)];
  return m;
}
// O C O^T
TMatrix3 Turned(const TMatrix3& o, const TMatrix3& c) { return Mul(o, Mul(c, Transposed(o))); }

TVector3 PointVelocity(TSimCustomBody* body, const TVector3& point) {
  // A null body counts as standing still. The point must be in inertial coordinates, because the
  // body's inertial origin is subtracted from it.
  if (!body) return {};
  return Add(body->Vi0Body(), Cross(body->Omi0Body(), Sub(point, body->Ri0Body())));
}
TVector3 AngularVelocity(TSimCustomBody* body) { return body ? body->Omi0Body() : TVector3{}; }

// (-(R23 - R32)/2, -(R31 - R13)/2, -(R12 - R21)/2)
TVector3 SmallRotation(const TMatrix3& r) {
  // The antisymmetric part of a rotation matrix is the axis times the sine of the angle, so this
  // holds for small angles: 0.1 rad gives 0.0998, but a quarter turn gives 1 instead of 1.571 and
  // a half turn gives zero.
  return {-(r(2, 3) - r(3, 2)) / 2, -(r(3, 1) - r(1, 3)) / 2, -(r(1, 2) - r(2, 1)) / 2};
}

void ClearJ(TJacobiBlock& j) {
  for (int32_t a = 1; a <= 2; ++a)
    for (int32_t b = 1; b <= 2; ++b) j(a, b) = TMatrix3{};
}

bool JacobianWanted(const TRunData& run, const TSimAppliedForce& e) {
  return e.GetStiff() && (run.Settings.Integration.Jacobian || run.State.IntegrationMethod == kElementByElementMethod);
}

// body 1 and body 2 receive J11 for themselves, and -J11 for each other
void HandBlocks(const TRunData& run, TSimAppliedForce& e) {
  // Under parallel force evaluation the blocks stay in the element and the bodies are not touched
  // from here.
  if (run.Laws.DoParallelForce) return;
  const bool free1 = e.ibody1 > 0 && e.SimBody1 && !e.SkipJacobian1;
  const bool free2 = e.ibody2 > 0 && e.SimBody2 && !e.SkipJacobian2;
  if (free1) e.SimBody1->AddJacobiBlock(e.ibody1, e.isubs1, e.J11);
  if (free2) e.SimBody2->AddJacobiBlock(e.ibody2, e.isubs2, e.J11);
  // Coupling needs two free bodies. The law depends on their relative motion alone, so the cross
  // block is the own block with its sign changed; with BlockJacobian each body keeps just its own
  // block.
  if (free1 && free2 && !run.Settings.Integration.BlockJacobian) {
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) e.J12(a, b) = Times(e.J11(a, b), -1.0);
    e.SimBody2->AddJacobiBlock(e.ibody1, e.isubs1, e.J12);
    e.SimBody1->AddJacobiBlock(e.ibody2, e.isubs2, e.J12);
  }
}

// F and M on body 2 in body 1's frame: the element's force, its two moments, applied
void ApplyTail(const TRunData& run, TSimAppliedForce& e, const TVector3& F, const TVector3& M) {
  const TMatrix3& a10 = *e.A10;
  // A10 and A20 take inertial vectors into each body's frame, so this product takes a vector from
  // body 1's frame into body 2's.
  const TMatrix3 a21 = Mul(*e.A20, Transposed(a10));
  const TVector3 l = Mul(a10, Sub(e.GlobalPoints[1], e.GlobalPoints[0]));
  // Body 1's moment balances M and the moment of F over the distance between the two points. With
  // l = (2, 0, 0), F = (0, 3, 0) and M = 0, the cross product is (0, 0, 6) and body 1 gets (0, 0,
  // -6).
  e.Moments[0] = Scaled(Add(M, Cross(l, F)), -1.0);
  e.Force = MulT(a10, F);
  e.Moments[1] = Mul(a21, M);
  if (!run.Laws.DoParallelForce)
    e.AddForce(e.Force, e.Moments[0], e.Moments[1], e.LocalPoints[0], e.LocalPoints[1], true);
}

// the rest place of body 2's point, carried by body 1, in body 2's frame
// (positions computed)
TVector3 RestPointInBody2(TSimAppliedForce& e, const TVector3& position12) {
  const TMatrix3& o1 = e.SimBody1->Ai0Body();
  const TVector3 g = Add(e.GlobalPoints[0], MulT(o1, Sub(position12, e.LocalPoints[0])));
  return Mul(e.SimBody2->Ai0Body(), Sub(g, e.SimBody2->Ri0Body()));
}

}  // namespace

void HandLinearJacobian(const TRunData& run, TSimAppliedForce& e, const TLinearBlocks& K, const TMatrix3& A1,
                        const TVector3& l) {
  // A1 takes inertial vectors to body 1, so a block given in body 1's frame becomes inertial as
  // A1^T k A1.
  auto inertial = [&A1](const TMatrix3& k) { return Mul(Transposed(A1), Mul(k, A1)); };
  TJacobiBlock& J = e.J11;
  ClearJ(J);
  const bool lever = static_cast<double>(Vec3Length(l)) > 0;
  const TMatrix3 S = Skew(l);
  if (K.hrr) J(1, 1) = inertial(K.rr);
  if (K.hpp) J(2, 2) = inertial(K.pp);
  // The two coupling blocks must enter J(2, 2) before the translational step below adds its lever
  // terms to J(1, 2) and J(2, 1). In the reverse order the products with S would count S Jrr S
  // more than once.
  if (K.hrp) {
    J(1, 2) = inertial(K.rp);
    if (lever) J(2, 2) = Plus(J(2, 2), Mul(S, J(1, 2)));
  }
  if (K.hpr) {
    J(2, 1) = inertial(K.pr);
    if (lever) J(2, 2) = Minus(J(2, 2), Mul(J(2, 1), S));
  }
  // Moves the translational stiffness from l to the inertial origin: the force gains a moment l x
  // F, and a rotation about the origin displaces the point l. If J(1, 1) is symmetric, the terms
  // added here keep the full 6x6 matrix symmetric, since S^T = -S.
  if (K.hrr && lever) {
    J(2, 1) = Plus(J(2, 1), Mul(S, J(1, 1)));
    J(1, 2) = Minus(J(1, 2), Mul(J(1, 1), S));
    J(2, 2) = Minus(J(2, 2), Mul(S, Mul(J(1, 1), S)));
  }
  HandBlocks(run, e);
}

// ---------------------------------------------------------------- linear force element

TSimLFrc::TSimLFrc(TLFrc* AParent) : TSimAppliedForce(AParent), Owner(AParent) {
  if (!Owner) return;
  TMatrix3 identity;
  Mat3Identity(identity);
  // Decided once at construction. A frame that differs from identity by less than 1e-10 in the sum
  // of absolute entries is treated as identity, and the turning of force and rotation is then
  // skipped.
  A1Presented = Mat3AbsSum(Minus(Owner->Orientation[0], identity)) >= 1e-10;
  EndFrame2 = Owner->Orientation[1];
  AutoDetection = Owner->AutoDetection2;
  // Types of 1 and above are all handled as pure dampers, whose ElementMatrix multiplies
  // velocities instead of displacements.
  fType = Owner->GetElementType() >= 1 ? 1 : 0;
  fBilinear = Owner->Bilinear;
  // The expressions get the addresses of these raw members, so the element must stay at the same
  // place in memory while they are in use.
  for (int32_t i = 1; i <= 3; ++i) AddRefreshExpression(Owner->Force0[static_cast<size_t>(i - 1)], &rawForce0(i));
  for (size_t r = 0; r < 6; ++r)
    for (size_t c = 0; c < 6; ++c) {
      AddRefreshExpression(Owner->ElementMatrix[r][c], &rawC[r * 6 + c]);
      // Tables that are not registered keep their zeros, so the presence flags derived from them
      // in RefreshExpressions come out false and their terms drop out.
      if (fType == 0) AddRefreshExpression(Owner->DissMatrix[r][c], &rawD[r * 6 + c]);
      if (fBilinear) AddRefreshExpression(Owner->ElementMatrix2[r][c], &rawB[r * 6 + c]);
    }
  AddRefreshExpression(Owner->dHeight, &dh);
}

void TSimLFrc::Init(TRunData& run) {
  TSimAppliedForce::Init(run);
  InitFlexHK();
}

void TSimLFrc::RefreshExpressions(TRunData& run, bool Rapid) {
  TSimAppliedForce::RefreshExpressions(run, Rapid);
  if (!Owner) return;
  // The base refresh has just run, so a detected point is put back here; without a detection the
  // end frame follows the model.
  if (GeometryDetected) LocalPoints[1] = DetectedPoint2;
  else EndFrame2 = Owner->Orientation[1];
  Position12 = fType == 0 ? Owner->nAttachmentPoints21 : TVector3{};
  TMatrix3 identity;
  Mat3Identity(identity);
  const TMatrix3& o = A1Presented ? Owner->Orientation[0] : identity;
  // Each raw 6x6 table is split into four blocks and turned from the element frame into body 1's
  // frame, the frame in which Compute applies them.
  auto blocks = [&](const std::array<double, 36>& v, TMatrix3& rr, TMatrix3& rp, TMatrix3& pr, TMatrix3& pp) {
    rr = Turned(o, Block(v, 0, 0));
    rp = Turned(o, Block(v, 0, 3));
    pr = Turned(o, Block(v, 3, 0));
    pp = Turned(o, Block(v, 3, 3));
  };
  blocks(rawC, sCrr, sCrp, sCpr, sCpp);
  blocks(rawD, dCrr, dCrp, dCpr, dCpp);
  blocks(rawB, bCrr, bCrp, bCpr, bCpp);
  // The preload is turned only when the model gives it in the element frame; otherwise it is taken
  // to be in body 1's frame already.
  sForce0 = A1Presented && Owner->Force0InSCA ? Mul(o, rawForce0) : rawForce0;
  CrrPresented = NonZero(sCrr), CrpPresented = NonZero(sCrp), CprPresented = NonZero(sCpr), CppPresented = NonZero(sCpp);
  DrrPresented = NonZero(dCrr), DrpPresented = NonZero(dCrp), DprPresented = NonZero(dCpr), DppPresented = NonZero(dCpp);
  BrrPresented = NonZero(bCrr), BrpPresented = NonZero(bCrp), BprPresented = NonZero(bCpr), BppPresented = NonZero(bCpp);
  if (!fBilinear) return;
  // the static deflection under the preload, beyond the gap on the second stiffness
  Vec3Normalized(Sub(Position12, LocalPoints[0]), ElementAxis);
  // Stiffness along the axis of the first matrix and of the one that acts beyond the gap, each as
  // axis . C axis.
  cAxis = static_cast<double>(Vec3Dot(ElementAxis, Mul(sCrr, ElementAxis)));
  cAxis2 = static_cast<double>(Vec3Dot(ElementAxis, Mul(bCrr, ElementAxis)));
  const double f0 = static_cast<double>(Vec3Dot(ElementAxis, sForce0));
  fst = fst2 = 0;
  if (f0 == 0) return;
  // Without a first stiffness nothing holds the preload inside the gap, so a deflection one unit
  // past dh is used merely to pass the test below, which then computes the real value.
  fst = cAxis != 0 ? f0 / cAxis : (cAxis2 * f0 > 0 ? dh + 1 : -dh - 1);
  // Beyond the gap both stiffnesses carry the preload. With cAxis = 100, cAxis2 = 300, dh = 0.01
  // and f0 = 5, the first guess 0.05 exceeds the gap, so fst = (3 + 5) / 400 = 0.02 and fst2 =
  // 0.01; indeed 100 * 0.02 + 300 * 0.01 = 5.
  if (cAxis2 != 0 && std::fabs(fst) > dh) {
    fst = (cAxis2 * dh + f0) / (cAxis + cAxis2);
    fst2 = fst > 0 ? fst - dh : fst + dh;
  }
}

void TSimLFrc::Compute(TRunData& run) {
  ForceComputed = Enabled();
  Force = {};
  Moments = {};
  // Loads were cleared above, so results of a disabled element read zero instead of the last
  // computed values.
  if (!ForceComputed) {
    dR_V = dPI_Omega = {};
    return;
  }
  ComputePositions(true, true);
  const TMatrix3& a10 = *A10;
  const TMatrix3 o1 = SimBody1->Ai0Body(), o2 = SimBody2->Ai0Body();
  // relative velocity of the two points, and of the bodies' rotations, in body 1's frame
  const TVector3 w1 = AngularVelocity(SimBody1);
  // Body 1's velocity is carried to the place of point 2 before the difference is taken, so a
  // rigid rotation of both bodies together gives no relative velocity. The sign is body 1 minus
  // body 2.
  const TVector3 dv = Mul(a10, Sub(Add(PointVelocity(SimBody1, GlobalPoints[0]), Cross(w1, Sub(GlobalPoints[1], GlobalPoints[0]))),
                                   PointVelocity(SimBody2, GlobalPoints[1])));
  const TVector3 dw = Mul(a10, Sub(w1, AngularVelocity(SimBody2)));
  TVector3 F{}, M{};
  TVector3 lever = GlobalPoints[0];
  if (fType == 1) {
    // a pure damper: the matrix acts on the velocities
    F = Add(Mul(sCrr, dv), Mul(sCrp, dw));
    M = Add(Mul(sCpr, dv), Mul(sCpp, dw));
    dR_V = Scaled(dv, -1.0);
    dPI_Omega = Scaled(dw, -1.0);
  } else {
    // the rest point of body 2's point, carried by body 1
    const TVector3 P = Add(GlobalPoints[0], MulT(o1, Sub(Position12, LocalPoints[0])));
    lever = P;
    const TVector3 d = Mul(a10, Sub(P, GlobalPoints[1]));
    // d runs from the actual point to the rest point, which makes stiffness times d a restoring
    // force on body 2. The stored dR_V has the opposite sign: the displacement of body 2 from its
    // rest place.
    dR_V = Scaled(d, -1.0);
    const TMatrix3& q1 = Owner->Orientation[0];
    const TMatrix3& q2 = EndFrame2;
    // The product is the identity when the two end frames coincide. Its small rotation comes out
    // in the element frame and is turned by q1 into body 1's frame, where the matrices live.
    TVector3 phi = SmallRotation(Mul(Transposed(q2), Mul(o2, Mul(Transposed(o1), q1))));
    if (A1Presented) phi = Mul(q1, phi);
    dPI_Omega = Scaled(phi, -1.0);
    F = sForce0;
    bool closed = false;
    if (CrrPresented || CprPresented || fBilinear) {
      F = Add(F, Mul(sCrr, d));
      M = Add(M, Mul(sCpr, d));
    }
    if (fBilinear) {
      // Takes away the share of the preload that the second stiffness already carries at rest, so
      // that this share returns through db once the gap is closed. In the numbers of the refresh
      // example, at d = 0 this subtracts 300 * 0.01 = 3 and db = 0.01 along the axis adds 3 again,
      // leaving the preload of 5.
      F = Sub(F, Scaled(ElementAxis, cAxis2 * fst2));
      const double s = static_cast<double>(Vec3Dot(ElementAxis, d));
      // s is the travel along the axis from the rest place and fst the static deflection. With fst
      // = 0.02 and dh = 0.01 the second stiffness is engaged down to s = -0.01.
      if (s + fst >= dh) {
        closed = true;
        const TVector3 db = Sub(d, Scaled(ElementAxis, dh - fst));
        F = Add(F, Mul(bCrr, db));
        M = Add(M, Mul(bCpr, db));
      }
    }
    // The rotational terms of the second matrix join when the gap is closed; they use phi
    // unshifted, because the gap is measured along the translation.
    if (CrpPresented || CppPresented || (closed && (BrpPresented || BppPresented))) {
      F = Add(F, Mul(sCrp, phi));
      M = Add(M, Mul(sCpp, phi));
      if (closed) {
        F = Add(F, Mul(bCrp, phi));
        M = Add(M, Mul(bCpp, phi));
      }
    }
    if (DrrPresented) F = Add(F, Mul(dCrr, dv));
    if (DprPresented) M = Add(M, Mul(dCpr, dv));
    if (DppPresented) M = Add(M, Mul(dCpp, dw));
    if (DrpPresented) F = Add(F, Mul(dCrp, dw));
  }
  ApplyTail(run, *this, F, M);
  // The lever is the inertial point about which the law acts: the carried rest point for a spring,
  // point 1 for a damper.
  if (JacobianWanted(run, *this)) HandJacobian(run, lever);
}

void TSimLFrc::HandJacobian(const TRunData& run, const TVector3& l) {
  TLinearBlocks K;
  // A block counts as present if either part is, so HandLinearJacobian skips just those blocks
  // whose damping and stiffness are both zero.
  auto set = [](TMatrix3& target, bool& present, const TMatrix3& a, bool ha, const TMatrix3& b, bool hb) {
    target = Plus(a, b);
    present = ha || hb;
  };
  if (fType == 0) {
    set(K.rr, K.hrr, Times(dCrr, run.State.Alpha), DrrPresented, Times(sCrr, run.State.Alpha2), CrrPresented);
    set(K.rp, K.hrp, Times(dCrp, run.State.Alpha), DrpPresented, Times(sCrp, run.State.Alpha2), CrpPresented);
    set(K.pr, K.hpr, Times(dCpr, run.State.Alpha), DprPresented, Times(sCpr, run.State.Alpha2), CprPresented);
    set(K.pp, K.hpp, Times(dCpp, run.State.Alpha), DppPresented, Times(sCpp, run.State.Alpha2), CppPresented);
  } else {
    // For a damper the element matrix is a damping matrix, so it takes the velocity factor Alpha
    // and not the Alpha2 used for stiffness.
    K.rr = Times(sCrr, run.State.Alpha), K.hrr = CrrPresented;
    K.rp = Times(sCrp, run.State.Alpha), K.hrp = CrpPresented;
    K.pr = Times(sCpr, run.State.Alpha), K.hpr = CprPresented;
    K.pp = Times(sCpp, run.State.Alpha), K.hpp = CppPresented;
  }
  HandLinearJacobian(run, *this, K, SimBody1->Ai0Body(), l);
}

void TSimLFrc::ComputeResults() {
  if (!Parent || Parent->fNResults <= 0 || !A10 || !A20) return;
  // The row has to exist before the values are written, since they go into the last entry of each
  // channel.
  AddResultRow(Parent->fNResults);
  // Moments[1] is held in body 2's frame: taken back into body 1's, the
  // same frame as the force
  const TVector3 f = Mul(*A10, Force);
  const TVector3 m = Mul(*A10, MulT(*A20, Moments[1]));
  const double values[6] = {f.x, f.y, f.z, m.x, m.y, m.z};
  const size_t n = std::min<size_t>(6, static_cast<size_t>(Parent->fNResults));
  // Values are rounded to single precision before storage; channels beyond the sixth are not
  // filled here.
  for (size_t k = 0; k < n; ++k) Results[k].back() = static_cast<double>(static_cast<float>(values[k]));
}

void TSimLFrc::ComputeAutoDetection(TRunData& run) {
  TSimAppliedForce::ComputeAutoDetection(run);
  if (AutoDetection) AutoComputeGeometry(run);
}

void TSimLFrc::AutoComputeGeometry(TRunData& run) {
  if (!Owner || !SimBody1 || !SimBody2) return;
  // The refresh brings Position12 and the first point up to date, and ComputePositions then gives
  // the inertial points that RestPointInBody2 reads. Neither may come after it.
  RefreshExpressions(run, false);
  ComputePositions(true, true);
  const TVector3 q = RestPointInBody2(*this, Position12);
  // the end frame on body 2 that makes the relative rotation zero here
  const TMatrix3& o1 = SimBody1->Ai0Body();
  const TMatrix3& o2 = SimBody2->Ai0Body();
  // Put into Compute's product, this frame gives Q2^T o2 o1^T Q1 = identity, so phi starts at
  // zero.
  EndFrame2 = Mul(o2, Mul(Transposed(o1), Owner->Orientation[0]));
  // From here on every refresh keeps the detected point and frame. They derive from body 1's side
  // and the present positions, so a second detection does not build on the first.
  GeometryDetected = true;
  DetectedPoint2 = LocalPoints[1] = q;
}

// ---------------------------------------------------------------- coil spring

TSimSpring::TSimSpring(TSpecialFrc* AParent) : TSimAppliedForce(AParent) {
  // Stays null when the special force holds data of another class; Compute then leaves zero loads.
  Owner = AParent ? dynamic_cast<TSpringFrc*>(AParent->SFrcData.get()) : nullptr;
  if (!Owner) return;
  for (int32_t i = 1; i <= 3; ++i) AddRefreshExpression(Owner->Force0[static_cast<size_t>(i - 1)], &sForce0(i));
}

void TSimSpring::RefreshExpressions(TRunData& run, bool Rapid) {
  // The spring data must update itself before its stiffnesses and height are copied below.
  if (Owner) Owner->Refresh();
  TSimAppliedForce::RefreshExpressions(run, Rapid);
  if (!Owner) return;
  if (GeometryDetected) LocalPoints[1] = DetectedPoint2;
  Position12 = Owner->nAttachmentPoints21;
  SCs = Owner->SCs, SCl = Owner->SCl, SCPhi = Owner->SCPhi, SCa = Owner->SCa;
  // Coupling stiffness of shear and tilting, half the height times the shear stiffness. An odd
  // fElementAxis changes the sign; its half selects the axis in Blocks.
  cyfi = 0.5 * Owner->sHeight * SCs * (Owner->fElementAxis % 2 ? -1.0 : 1.0);
  AutoDetection = Owner->AutoDetection2;
  // the measured curves as tables of deflection and force
  for (size_t k = 0; k < 4; ++k) {
    fCurves[k].Clear();
    const TCustomContinuum& c = *Owner->StiffnessCurves[k];
    // A curve with fewer than two points leaves its table empty, and ComputeStiffness then keeps
    // the stiffness copied from the spring data.
    if (c.Count() < 2) continue;
    std::vector<double> x, y;
    for (int32_t i = 0; i < c.Count(); ++i) {
      x.push_back(c.GetCurve(i)->X());
      y.push_back(c.GetCurve(i)->Y());
    }
    fCurves[k].SetOrder(1);
    fCurves[k].SetDataFromArrays(x, y);
  }
}

void TSimSpring::ComputeStiffness(double h) {
  if (!Owner) return;
  // h is the deflection, so z is the remaining height: sHeight0 = 0.3 and h = 0.05 give z = 0.25.
  const double z = Owner->sHeight0 - h;
  if (Owner->IsBeamModel()) {
    Owner->EquivalentBeam(z, SCs, SCl, SCPhi, SCa);
  } else {
    // curve 1 the axial, 2 the shear, 3 the tilting, 4 the torsional stiffness
    double* targets[4] = {&SCl, &SCs, &SCPhi, &SCa};
    for (size_t k = 0; k < 4; ++k) {
      if (fCurves[k].Count() < 2) continue;
      double y = 0, dy = 0, d2y = 0;
      // The slope of the force curve at h becomes the stiffness; the force value itself is not
      // requested.
      fCurves[k].Compute(h, TArrayFunction::kFirst, y, dy, d2y);
      *targets[k] = dy;
    }
  }
  // Must follow the update of SCs. With z = 0.25 and SCs = 100000 the coupling is 0.5 * 0.25 *
  // 100000 = 12500, negative for an odd fElementAxis.
  cyfi = 0.5 * z * SCs * (Owner->fElementAxis % 2 ? -1.0 : 1.0);
}

TLinearBlocks TSimSpring::Blocks() const {
  TLinearBlocks K;
  if (!Owner) return K;
  const int32_t axis = Owner->fElementAxis / 2;  // 0 x, 1 y, 2 z
  // An axis outside x, y, z yields zero blocks with all flags false, so neither stiffness force
  // nor Jacobian arises.
  if (axis < 0 || axis > 2) return K;
  // indices of the axis and the two shear directions in cyclic order
  const int32_t a = axis + 1, b = (axis + 1) % 3 + 1, c = (axis + 2) % 3 + 1;
  K.rr(a, a) = SCl;
  K.rr(b, b) = SCs;
  K.rr(c, c) = SCs;
  K.pp(a, a) = SCa;
  K.pp(b, b) = SCPhi;
  K.pp(c, c) = SCPhi;
  // shear and tilting are coupled: F_b -= cyfi phi_c, F_c += cyfi phi_b; M_b = cyfi d_c, M_c = -cyfi d_b
  K.rp(b, c) = -cyfi;
  // The entries of rp and pr mirror each other, rp(c, b) = pr(b, c) and rp(b, c) = pr(c, b), so
  // the 6x6 stiffness stays symmetric.
  K.rp(c, b) = cyfi;
  K.pr(b, c) = cyfi;
  K.pr(c, b) = -cyfi;
  K.hrr = K.hrp = K.hpr = K.hpp = true;
  return K;
}

void TSimSpring::Compute(TRunData& run) {
  ForceComputed = Enabled();
  Force = {};
  Moments = {};
  if (!ForceComputed || !Owner) {
    dR_V = dPI_Omega = {};
    return;
  }
  ComputePositions(true, true);
  const TMatrix3& a10 = *A10;
  const TMatrix3 a21 = Mul(*A20, Transposed(a10));
  const TVector3 P = Add(GlobalPoints[0], MulT(SimBody1->Ai0Body(), Sub(Position12, LocalPoints[0])));
  const TVector3 d = Mul(a10, Sub(P, GlobalPoints[1]));
  dR_V = Scaled(d, -1.0);
  const TVector3 phi = SmallRotation(Mul(Transposed(Owner->Orientation[1]), a21));
  dPI_Omega = Scaled(phi, -1.0);
  // the present length along the axis (the axis is given in body 1's frame)
  ComputeStiffness(static_cast<double>(Vec3Dot(d, Owner->ElementVector)) + Owner->sZ0);
  // Blocks reads the stiffnesses and cyfi that ComputeStiffness has just set, so it has to follow
  // that call.
  const TLinearBlocks K = Blocks();
  const TVector3 F = Add(Add(Mul(K.rr, d), Mul(K.rp, phi)), sForce0);
  const TVector3 M = Add(Mul(K.pr, d), Mul(K.pp, phi));
  ApplyTail(run, *this, F, M);
  if (!JacobianWanted(run, *this)) return;
  TLinearBlocks J = K;
  // This law has no damping part, so the blocks are scaled by the stiffness factor Alpha2 alone.
  for (TMatrix3* m : {&J.rr, &J.rp, &J.pr, &J.pp}) *m = Times(*m, run.State.Alpha2);
  HandLinearJacobian(run, *this, J, SimBody1->Ai0Body(), P);
}

void TSimSpring::ComputeAutoDetection(TRunData& run) {
  TSimAppliedForce::ComputeAutoDetection(run);
  if (AutoDetection) AutoComputeGeometry(run);
}

void TSimSpring::AutoComputeGeometry(TRunData& run) {
  if (!Owner || !SimBody1 || !SimBody2) return;
  RefreshExpressions(run, false);
  ComputePositions(true, true);
  const TVector3 q = RestPointInBody2(*this, Position12);
  // Set after the refresh above; later refreshes then restore the detected point over the one from
  // the model.
  GeometryDetected = true;
  DetectedPoint2 = LocalPoints[1] = q;
}

// ---------------------------------------------------------------- bushing

TSimBushingFrc::TSimBushingFrc(TSpecialFrc* AParent, int32_t index) : TSimAppliedForce(AParent), Owner(AParent) {
  iBushing = index;
  BushingForce = AParent ? dynamic_cast<TBushingForce*>(AParent->SFrcData.get()) : nullptr;
  Mat3Identity(A1P);
  Mat3Identity(A2P);
  if (!BushingForce) return;
  BushingType = BushingForce->fBushingType;
  // Entries 0 to 5 are the stiffnesses, three translational then three rotational, and 6 to 11 the
  // dampings in the same order.
  for (size_t k = 0; k < 12; ++k) AddRefreshExpression(BushingForce->BushingParameters[k], &fParameters[k]);
  for (int32_t i = 1; i <= 3; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    AddRefreshExpression(BushingForce->Offset[k], &nOffsetR(i));
    AddRefreshExpression(BushingForce->OffsetA[k], &nOffsetA(i));
    AddRefreshExpression(BushingForce->F0[k], &nForce0(i));
    AddRefreshExpression(BushingForce->M0[k], &nMoment0(i));
  }
  for (size_t k = 0; k < 6; ++k) {
    if (BushingType == btPoints) {
      const TCustomContinuum& c = *BushingForce->StiffnessCurves[k];
      if (c.Count() < 2) continue;
      std::vector<double> x, y;
      for (int32_t i = 0; i < c.Count(); ++i) {
        x.push_back(c.GetCurve(i)->X());
        y.push_back(c.GetCurve(i)->Y());
      }
      NonlinearStiffness[k] = std::make_unique<TArrayFunction>();
      NonlinearStiffness[k]->SetOrder(1);
      NonlinearStiffness[k]->SetDataFromArrays(x, y);
    } else if (BushingType == btGeneral) {
      TScalarForce* holder = BushingForce->GeneralForces[k].get();
      if (!holder || !holder->Force) continue;
      auto law = std::make_unique<TSimCustomScalarFrc>(nullptr);
      // The parent is assigned before the kind is set, and the law is kept only if a force element
      // results; otherwise the component stays null and Compute gives it zero load.
      law->FrcParent = holder->Force.get();
      law->SetForceType(holder->GetForceType());
      if (!law->ForceElement) continue;
      PrepareScalarLaw(RunOfNewElement(), *law->ForceElement, nullptr);
      simGeneralForces[k] = std::move(law);
    }
  }
  if (BushingType != btGeneral) return;
  // the component laws keep their step state: accepted at each step's end, reset at a run's start
  auto each = [this](TQWSimpleEvent TSimBiLinkElement::*hook, TRunData& run) {
    for (auto& law : simGeneralForces)
      if (law && law.get()->*hook) (law.get()->*hook)(run);
  };
  fOnSingleStepEnd = [each](TRunData& run) { each(&TSimBiLinkElement::fOnSingleStepEnd, run); };
  fOnSimulationStarts = [each](TRunData& run) { each(&TSimBiLinkElement::fOnSimulationStarts, run); };
  fOnSimulationEnd = [each](TRunData& run) { each(&TSimBiLinkElement::fOnSimulationEnd, run); };
}

void TSimBushingFrc::AddDiffFrc(std::vector<TDiffScalarFrc*>& List) {
  for (auto& law : simGeneralForces)
    if (law) law->AddDiffFrc(List);
}

// Defined here because the header only forward-declares TSimCustomScalarFrc, and destroying a
// unique_ptr to it needs the complete type.
TSimBushingFrc::~TSimBushingFrc() = default;

void TSimBushingFrc::Init(TRunData& run) {
  TSimAppliedForce::Init(run);
  InitFlexHK();
}

void TSimBushingFrc::RefreshExpressions(TRunData& run, bool Rapid) {
  TSimAppliedForce::RefreshExpressions(run, Rapid);
  if (!BushingForce) return;
  // Compute overwrites these arrays with present slopes for tabulated and general bushings, so
  // each refresh reloads them from the parameters.
  for (size_t k = 0; k < 6; ++k) {
    BushingStiffness[k] = fParameters[k];
    BushingDamping[k] = fParameters[k + 6];
  }
  // the frames of the bushing (the run keeps the points: the model's texts stay as they are)
  for (auto& p : BushingForce->sPosition) p->Refresh();
  A1P = BushingForce->sPosition[0]->GetOrientation();
  A2P = BushingForce->sPosition[1]->GetOrientation();
  LocalPoints[0] = BushingForce->sPosition[0]->GetPosition();
  LocalPoints[1] = BushingForce->sPosition[1]->GetPosition();
  for (auto& law : simGeneralForces)
    if (law) law->RefreshExpressions(run, Rapid);
}

void TSimBushingFrc::ComputeAutoDetection(TRunData& run) {
  if (!Owner || !Owner->GetAutoDetection() || !SimBody1 || !SimBody2) return;
  // Has to come first: the refresh sets both points and frames from the model and would overwrite
  // what is detected below.
  RefreshExpressions(run, false);
  // frame 2 on frame 1 at the present positions: the bushing starts undeformed
  ComputePositions(true, false);
  const TMatrix3& o1 = SimBody1->Ai0Body();
  const TMatrix3& o2 = SimBody2->Ai0Body();
  LocalPoints[1] = Mul(o2, Sub(GlobalPoints[0], SimBody2->Ri0Body()));
  // With this frame B1 B2^T becomes the identity, and point 2 falls on point 1. What remains in
  // the first Compute is minus the two offsets.
  A2P = Mul(o2, Mul(Transposed(o1), A1P));
}

void TSimBushingFrc::Compute(TRunData& run) {
  ForceComputed = Enabled();
  // Cleared on every call, since the blocks are filled only when a Jacobian is wanted.
  ClearJ(J11);
  Force = {};
  Moments = {};
  if (!ForceComputed) return;
  ComputePositions(true, true);
  // B1 and B2 take inertial vectors into the bushing frames on body 1 and body 2.
  const TMatrix3 B1 = Mul(Transposed(A1P), SimBody1->Ai0Body());
  const TMatrix3 B2 = Mul(Transposed(A2P), SimBody2->Ai0Body());
  // translation and its rate in the bushing frame
  const TVector3 u = Sub(Mul(B1, Sub(GlobalPoints[1], GlobalPoints[0])), nOffsetR);
  const TVector3 dv = Mul(B1, Sub(PointVelocity(SimBody2, GlobalPoints[1]), PointVelocity(SimBody1, GlobalPoints[0])));
  const TMatrix3 r = Mul(B1, Transposed(B2));
  // Half the antisymmetric part of the relative rotation, a small-angle measure, less the angular
  // offset.
  const TVector3 theta = Sub(TVector3{(r(3, 2) - r(2, 3)) / 2, (r(1, 3) - r(3, 1)) / 2, (r(2, 1) - r(1, 2)) / 2}, nOffsetA);
  const TVector3 dw = Mul(B1, Sub(AngularVelocity(SimBody2), AngularVelocity(SimBody1)));
  TVector3 F{}, M{};
  for (int32_t i = 1; i <= 3; ++i) {
    const size_t t = static_cast<size_t>(i - 1), k = t + 3;
    switch (BushingType) {
      case btLinear:
        // F acts on body 2 and therefore opposes u, while M acts on body 1 and has the opposite
        // signs. With F0 = 5, stiffness 1000, u = 0.002 and no velocity, F = 5 - 2 = 3; with M0 =
        // 2, stiffness 50 and theta = 0.1, M = -2 + 5 = 3.
        F(i) = nForce0(i) - BushingDamping[t] * dv(i) - BushingStiffness[t] * u(i);
        M(i) = BushingDamping[k] * dw(i) - nMoment0(i) + BushingStiffness[k] * theta(i);
        break;
      case btPoints: {
        F(i) = nForce0(i) - BushingDamping[t] * dv(i);
        M(i) = BushingDamping[k] * dw(i) - nMoment0(i);
        double y = 0, dy = 0, d2y = 0;
        // The slope at the present deflection replaces the stiffness for the Jacobian; a component
        // without a curve has none and keeps its damping and preload.
        BushingStiffness[t] = BushingStiffness[k] = 0;
        if (NonlinearStiffness[t]) {
          NonlinearStiffness[t]->Compute(u(i), TArrayFunction::kValue | TArrayFunction::kFirst, y, dy, d2y);
          F(i) -= y;
          BushingStiffness[t] = dy;
        }
        if (NonlinearStiffness[k]) {
          NonlinearStiffness[k]->Compute(theta(i), TArrayFunction::kValue | TArrayFunction::kFirst, y, dy, d2y);
          M(i) += y;
          BushingStiffness[k] = dy;
        }
        break;
      }
      default:
        // Zeroed first so that a component without a law contributes neither load nor Jacobian.
        BushingStiffness[t] = BushingDamping[t] = BushingStiffness[k] = BushingDamping[k] = 0;
        if (TSimCustomScalarFrc* law = simGeneralForces[t].get()) {
          law->x_ = u(i);
          law->v_ = dv(i);
          // Deflection and rate have to be set before this call. The qualified name fixes the call
          // to this class, with no virtual dispatch.
          law->TSimCustomScalarFrc::Compute(run);
          F(i) = law->Value;
          // Value is the force itself, so a restoring law has a negative derivative; the change of
          // sign turns it into a positive stiffness.
          BushingStiffness[t] = -law->dValuex;
          BushingDamping[t] = -law->dValueV;
        }
        if (TSimCustomScalarFrc* law = simGeneralForces[k].get()) {
          law->x_ = theta(i);
          law->v_ = dw(i);
          law->TSimCustomScalarFrc::Compute(run);
          M(i) = -law->Value;
          BushingStiffness[k] = -law->dValuex;
          BushingDamping[k] = -law->dValueV;
        }
        break;
    }
  }
  if (JacobianWanted(run, *this)) {
    TMatrix3 kt{}, kr{};
    for (int32_t i = 1; i <= 3; ++i) {
      const size_t t = static_cast<size_t>(i - 1), k = t + 3;
      // Alpha2 weights stiffness and Alpha damping, as for the linear force element.
      kt(i, i) = run.State.Alpha2 * BushingStiffness[t] + run.State.Alpha * BushingDamping[t];
      kr(i, i) = run.State.Alpha2 * BushingStiffness[k] + run.State.Alpha * BushingDamping[k];
    }
    const TMatrix3 b1t = Transposed(B1);
    J11(1, 1) = Mul(b1t, Mul(kt, B1));
    const TMatrix3 S = Skew(GlobalPoints[1]);
    // Same transfer to the inertial origin as in HandLinearJacobian, with point 2 as the lever.
    // J11(1, 1) is symmetric because kt is diagonal, so the transpose serves as the other coupling
    // block.
    J11(2, 1) = Mul(S, J11(1, 1));
    J11(1, 2) = Transposed(J11(2, 1));
    J11(2, 2) = Plus(Mul(S, J11(1, 2)), Mul(b1t, Mul(kr, B1)));
    HandBlocks(run, *this);
  }
  // loads: the force in the inertial frame, the moments in the bodies' frames
  Force = MulT(B1, F);
  Moments[0] = Mul(*A10, MulT(B1, M));
  // The opposite moment for body 2: taken from body 1's frame to the inertial frame, then into
  // body 2's.
  Moments[1] = Scaled(Mul(*A20, MulT(*A10, Moments[0])), -1.0);
  if (!run.Laws.DoParallelForce) AddForce(Force, Moments[0], Moments[1], LocalPoints[0], LocalPoints[1], true);
}

void TSimBushingFrc::AddForceWithoutComputing(TRunData& run) {
  // Applies the loads kept from the last Compute, which does not add them itself under parallel
  // evaluation; the flag keeps out an element that was disabled then.
  if (ForceComputed) AddForce(Force, Moments[0], Moments[1], LocalPoints[0], LocalPoints[1], true);
}

}  // namespace qw
