/*
 * Turns a normal force and the contact kinematics into forces, moments and Jacobian blocks on two
 * bodies. RefreshExpressions evaluates the coefficients, and BeginCompute clears the last results
 * and decides whether the contact acts at all. AddForces then needs n0, v21, r1cont and r2cont to
 * be set; it adds friction, calls AddJacobian and AddRollMoments, and loads the bodies. Force and
 * Moments stay stored, so AddForceWithoutComputing can apply them again. Body 1 receives the force
 * and body 2 its opposite.
 */
#include "simulation/contacts/contact_base.h"

#include <cmath>

#include "model/contacts/contact.h"
#include "model/formula_lists.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace contact {
// The lever runs from the body's origin to the point, in the axes of the velocities. A missing
// body counts as standing still. With no translation, a rotation (0,0,2) and lever (1,0,0) give
// (0,2,0).
TVector3 PointVelocity(TSimCustomBody* body, const TVector3& lever) {
  if (!body) return {0.0, 0.0, 0.0};
  return v3::Add(body->Vi0Body(), v3::Cross(body->Omi0Body(), lever));
}
TSteadyMarks SteadyMarksOf(const TBasicElement* contactElement) {
  const auto* element = dynamic_cast<const TContFrc*>(contactElement);
  if (!element) return {};
  return {element->SteadyChecked, element->SteadySticking};
}
bool SteadyStateActive(const TRunData& run) { return run.Contacts.SteadyState || run.Laws.AnalysisMode != 0; }
}  // namespace contact

using contact::Dot;
using contact::Len;

namespace {

// [p]: the cross-product matrix, [p] u = p x u
TMatrix3 Skew(const TVector3& p) {
  TMatrix3 m{};
  m(1, 2) = -p.z, m(1, 3) = p.y;
  m(2, 1) = p.z, m(2, 3) = -p.x;
  m(3, 1) = -p.y, m(3, 2) = p.x;
  return m;
}
TMatrix3 Outer(const TVector3& a, const TVector3& b) {
  TMatrix3 m{};
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) m(i, j) = a(i) * b(j);
  return m;
}
TMatrix3 Scaled(const TMatrix3& a, double s) {
  TMatrix3 r;
  Mat3Scale(a, r, s);
  return r;
}
TMatrix3 Plus(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  Mat3Add(a, b, r);
  return r;
}
TMatrix3 Minus(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r;
  Mat3Sub(a, b, r);
  return r;
}
void Zero(TJacobiBlock& J) {
  for (auto& row : J.p)
    for (auto& m : row) m = TMatrix3{};
}

}  // namespace

TSimBasicContact::TSimBasicContact(TBasicElement* AParent) : TSimAppliedForce(AParent) {
  Mat3Identity(fIdentity);
  auto* element = dynamic_cast<TContFrc*>(AParent);
  // Owner stays null for any other parent type, and RefreshExpressions then leaves the contact
  // coefficients alone. The pointer is borrowed from the element.
  Owner = element ? element->CFrcData.get() : nullptr;
}

const TMatrix3& TSimBasicContact::Rot1() { return SimBody1 ? SimBody1->Ai0Body() : fIdentity; }
// A second body with index 0 or less is treated as unrotated, so its moments and points need no
// special case.
const TMatrix3& TSimBasicContact::Rot2() { return SimBody2 && ibody2 > 0 ? SimBody2->Ai0Body() : fIdentity; }

void TSimBasicContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimAppliedForce::RefreshExpressions(run, ForcesOnly);
  if (!Owner) return;
  TIdentifierList* idents = IdentList();
  auto value = [&](const std::string& text) {
    std::string error;
    return EvalExpression(idents, text, error);
  };
  ffrs = value(Owner->f);
  ffr0 = value(Owner->F0);
  ncStiffness = value(Owner->cStiff);
  ncDamping = value(Owner->cDiss);
  nkroll = value(Owner->kRoll);
  nkspin = value(Owner->kSpin);
  vStar = std::fabs(value(Owner->vStar));
  // vStar divides in the friction and rolling laws, so it is made positive and kept at 1e-5 or
  // more.
  if (vStar < 1e-5) vStar = 1e-5;
  nvStribeck = value(Owner->V_Stribeck);
  nFormFactor = value(Owner->FormFactor);
  nDissFactor = value(Owner->DissFactor);
}

bool TSimBasicContact::BeginCompute(const TRunData& run) {
  Delta = 0;
  ForceComputed = false;
  // In a steady-state analysis a contact acts only if its element is marked as switched on. The
  // stored results are zeroed before returning false, so applying them again adds nothing.
  if (!Enabled() || (contact::SteadyStateActive(run) && !contact::SteadyMarksOf(Parent).SwitchedOn)) {
    Force = {0.0, 0.0, 0.0};
    Moments = {};
    FrictionForce = NormalForce = {0.0, 0.0, 0.0};
    return false;
  }
  Moment = Force = FrictionForce = NormalForce = {0.0, 0.0, 0.0};
  A10 = &Rot1();
  A20 = &Rot2();
  return true;
}

// Outside steady-state analysis friction is allowed; within it, only for contacts marked as
// sticking.
bool TSimBasicContact::FrictionActs(const TRunData& run) const {
  return !contact::SteadyStateActive(run) || contact::SteadyMarksOf(Parent).Sticking;
}

// The coefficient falls from ffr0 at rest towards ffrs as V grows, plus a term linear in V. With
// ffr0 = 0.3, ffrs = 0.2, nvStribeck = 0.1, form factor 2 and no linear term, V = 0.1 gives 0.2 +
// 0.1 * exp(-1), about 0.237. Without a positive nvStribeck the falling part is dropped, which
// also avoids dividing by it.
double TSimBasicContact::StribeckFunction(double V) const {
  if (nvStribeck > 0) {
    const double x = V / nvStribeck;
    const double e = nFormFactor == std::floor(nFormFactor) && std::fabs(nFormFactor) < 64
                         ? std::pow(x, static_cast<int>(nFormFactor))
                         : std::pow(x, nFormFactor);
    return ffrs + (ffr0 - ffrs) * std::exp(-e) + nDissFactor * V;
  }
  return ffrs + nDissFactor * V;
}

// Builds J11 as a 2 by 2 block matrix of translation and rotation from a tangential coefficient c
// and the normal stiffness and damping. Accumulate adds to the J11 already there; otherwise J11
// starts afresh.
void TSimBasicContact::AddJacobian(const TRunData& run, const TVector3& Point, bool Accumulate, double c) {
  const TVector3 p = v3::Add(Origin1(), Point);
  const TMatrix3 P = Skew(p);
  TMatrix3 I;
  Mat3Identity(I);
  // T removes the component along n0: for n0 = (0,0,1) it is diag(1,1,0). n0 must be a unit vector
  // for this.
  const TMatrix3 T = Minus(I, Outer(n0, n0));
  // tangential part
  if (!Accumulate) {
    if (c > 1e-20) {
      J11(1, 1) = Scaled(T, c);
      J11(2, 1) = v3::Mul(P, J11(1, 1));
      J11(1, 2) = v3::Transposed(J11(2, 1));
      J11(2, 2) = v3::Mul(P, J11(1, 2));
    } else {
      // The normal part below only adds, so old blocks must be cleared even when there is no
      // tangential term.
      Zero(J11);
    }
  } else if (c > 1e-20) {
    const TMatrix3 cTP = v3::Mul(Scaled(T, c), P);
    J11(1, 1) = Plus(J11(1, 1), Scaled(T, c));
    J11(1, 2) = Minus(J11(1, 2), cTP);
    J11(2, 1) = Minus(J11(2, 1), v3::Transposed(cTP));
    J11(2, 2) = Minus(J11(2, 2), v3::Mul(P, cTP));
  }
  // normal part
  const double k = run.State.Alpha * ncDamping + run.State.Alpha2 * ncStiffness * ncFactor;
  // A force along n0 at p has the moment q about the origin, so the normal part is k times the
  // outer product of (n0, q) with itself.
  const TVector3 q = v3::Cross(p, n0);
  J11(1, 1) = Plus(J11(1, 1), Scaled(Outer(n0, n0), k));
  J11(2, 1) = Plus(J11(2, 1), Scaled(Outer(q, n0), k));
  J11(1, 2) = v3::Transposed(J11(2, 1));
  J11(2, 2) = Plus(J11(2, 2), Scaled(Outer(q, q), k));
  // In parallel mode J11 stays in this element and no body is touched.
  if (run.Contacts.DoParallelForce) return;
  if (ibody1 > 0 && SimBody1) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
  if (ibody2 > 0 && SimBody2) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
  if (ibody1 > 0 && ibody2 > 0 && SimBody1 && SimBody2 && !run.Contacts.BlockJacobian) {
    // The coupling blocks are the negated J11, because the force depends on relative motion. J11
    // is symmetric, so one J12 serves both directions.
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) Mat3SetNegated(J12(a, b), J11(a, b));
    SimBody1->AddJacobiBlock(ibody2, isubs2, J12);
    SimBody2->AddJacobiBlock(ibody1, isubs1, J12);
  }
}

// Same layout as AddJacobian, but for a given matrix K, with no normal part added. K must be
// symmetric, since the block J12 is taken as the transpose of J21.
void TSimBasicContact::AddTranslationalJacobian(const TRunData& run, const TVector3& Point, const TMatrix3& K) {
  const TMatrix3 P = Skew(v3::Add(Origin1(), Point));
  J11(1, 1) = K;
  J11(2, 1) = v3::Mul(P, K);
  J11(1, 2) = v3::Transposed(J11(2, 1));
  J11(2, 2) = v3::Mul(P, J11(1, 2));
  if (run.Contacts.DoParallelForce) return;
  if (ibody1 > 0 && SimBody1) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
  if (ibody2 > 0 && SimBody2) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
  if (ibody1 > 0 && ibody2 > 0 && SimBody1 && SimBody2 && !run.Contacts.BlockJacobian) {
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) Mat3SetNegated(J12(a, b), J11(a, b));
    SimBody1->AddJacobiBlock(ibody2, isubs2, J12);
    SimBody2->AddJacobiBlock(ibody1, isubs1, J12);
  }
}

// Adds moments against relative rolling and spinning, proportional to the normal force, so
// NormalForce must be set before the call. They follow the rotation of body 2 relative to body 1
// and are meant for body 1.
void TSimBasicContact::AddRollMoments() {
  if (nkroll <= 0 && nkspin <= 0) return;
  const double Nm = Len(NormalForce);
  TVector3 w = SimBody2 && ibody2 > 0 ? SimBody2->Omi0Body() : TVector3{0.0, 0.0, 0.0};
  if (SimBody1) w = v3::Sub(w, SimBody1->Omi0Body());
  // spin about the normal and rolling about the tangent axes
  const double ws = Dot(w, n0);
  const TVector3 wr = v3::Sub(w, v3::Scaled(n0, ws));
  TVector3 sum{0.0, 0.0, 0.0};
  if (nkroll > 0) {
    double m = nkroll * Nm;
    const double lr = Len(wr);
    // Below vStar the moment shrinks linearly, so it passes through zero without a jump: nkroll *
    // Nm = 10 at half of vStar gives 5.
    if (lr <= vStar) m *= lr / vStar;
    if (lr > 0) sum = v3::Add(sum, v3::Scaled(wr, m / lr));
  }
  if (nkspin > 0) {
    const double m = std::fabs(ws) > vStar ? (ws > 0 ? 1.0 : -1.0) * nkspin * Nm : nkspin * Nm * ws / vStar;
    sum = v3::Add(sum, v3::Scaled(n0, m));
  }
  Moment = v3::Add(Moment, sum);
}

void TSimBasicContact::AddForces(TRunData& run, double N) {
  Force = v3::Scaled(n0, N);
  NormalForce = Force;
  const bool jacobian = run.Settings.Integration.Jacobian && !run.Contacts.KeepDecomposition;
  // A contact whose ffr0 is not positive gets no friction at all, whatever ffrs is.
  if (ffr0 > 0 && run.Laws.AnalysisMode != 1 && FrictionActs(run)) {
    // the tangential relative velocity and the Stribeck coefficient
    v21 = v3::Sub(v21, v3::Scaled(n0, Dot(v21, n0)));
    const double vt = Len(v21);
    ffr_current = StribeckFunction(vt);
    // Without sliding there is no direction to oppose, and the division by vt is avoided.
    if (vt > 0) {
      const TVector3 t = v3::Scaled(v21, 1 / vt);
      double F = -ffr_current * std::fabs(N);
      if (vt < vStar) {
        // regularised through zero below vStar
        F *= vt / vStar;
        // The coefficient is the slope of the regularised force over velocity, |N| * ffr_current /
        // vStar, times Alpha.
        if (jacobian) AddJacobian(run, r1cont, false, run.State.Alpha * std::fabs(N) * ffr_current / vStar);
      } else if (fStiff && run.Settings.Integration.Jacobian) {
        // At vStar and above the force no longer grows with this ramp, so c is 0 and only the
        // normal part enters.
        AddJacobian(run, r1cont, false, 0);
      }
      FrictionForce = v3::Scaled(t, F);
      Force = v3::Add(Force, FrictionForce);
    }
  } else if (fStiff && jacobian) {
    AddJacobian(run, r1cont, false, 0);
  }
  AddRollMoments();
  if (!run.Contacts.DoParallelForce) {
    if (ibody1 > 0 && SimBody1) {
      SimBody1->applForce = v3::Add(SimBody1->applForce, Force);
      // The moment about the body's origin is formed in the axes of Force and then turned into
      // body axes, as applMoment expects.
      Moments[0] = v3::Mul(*A10, v3::Add(v3::Cross(r1cont, Force), Moment));
      SimBody1->applMoment = v3::Add(SimBody1->applMoment, Moments[0]);
      SimBody1->afrcPresented = SimBody1->atrqPresented = true;
    }
    if (ibody2 > 0 && SimBody2) {
      SimBody2->applForce = v3::Sub(SimBody2->applForce, Force);
      // The swapped cross product and the minus sign give body 2 the opposite force and moment at
      // its own lever.
      Moments[1] = v3::Mul(*A20, v3::Sub(v3::Cross(Force, r2cont), Moment));
      SimBody2->applMoment = v3::Add(SimBody2->applMoment, Moments[1]);
      SimBody2->afrcPresented = SimBody2->atrqPresented = true;
    }
  }
  r10 = v3::Add(Origin1(), r1cont);
  GlobalPoints = {r10, r10};
}

// Applies the stored Force and Moments again without evaluating the contact. Moments are already
// in body axes, so they are added as they stand.
void TSimBasicContact::AddForceWithoutComputing(TRunData& run) {
  if (run.State.IntegrationMethod == 9) return;
  if (ibody1 > 0 && SimBody1) {
    SimBody1->applForce = v3::Add(SimBody1->applForce, Force);
    SimBody1->applMoment = v3::Add(SimBody1->applMoment, Moments[0]);
    SimBody1->afrcPresented = SimBody1->atrqPresented = true;
  }
  if (ibody2 > 0 && SimBody2) {
    SimBody2->applForce = v3::Sub(SimBody2->applForce, Force);
    SimBody2->applMoment = v3::Add(SimBody2->applMoment, Moments[1]);
    SimBody2->afrcPresented = SimBody2->atrqPresented = true;
  }
}

}  // namespace qw
