/*
 * Finds the geometry and the normal force value for a sphere or circle on a plane and for two
 * spheres. RefreshExpressions turns the model's texts into the numbers that Compute reads, so it
 * has to run before Compute. Each Compute brings body-fixed points into global axes, measures the
 * overlap along n0 and forms a stiffness force less a damping part. If that value passes the sign
 * test, the contact levers are stored and AddForces of the base builds and applies the full force.
 */
#include "simulation/contacts/plane_sphere_contacts.h"

#include <cmath>

#include "model/contacts/contact.h"
#include "model/formula_lists.h"
#include "simulation/forces/law_context.h"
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
}  // namespace

// ---------------------------------------------------------------- plane

TSimPlaneContact::TSimPlaneContact(TBasicElement* AParent) : TSimBasicContact(AParent) {
  if (auto* plane = dynamic_cast<TPlaneContact*>(Owner)) {
    // the run's own unit normal: the model keeps the normal as its text gives it
    TVector3 n = plane->PlaneNormal();
    Vec3Normalize(n);
    pNormal = n;
  }
}

void TSimPlaneContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimBasicContact::RefreshExpressions(run, ForcesOnly);
  auto* plane = dynamic_cast<TPlaneContact*>(Owner);
  if (!plane) return;
  for (int32_t i = 1; i <= 3; ++i) pPoint(i) = Eval(IdentList(), plane->GetPlanePointExpression(i));
  nminX = Eval(IdentList(), plane->minX);
  nmaxX = Eval(IdentList(), plane->maxX);
  // Limits count only when the maximum exceeds the minimum; equal values, such as 0 and 0, leave
  // the plane unbounded.
  LimitedX = nmaxX > nminX;
}

void TSimPlaneContact::GlobalPlane(TVector3& P, TVector3& n) {
  // For the ground the plane data are taken as global already; for a moving body they are turned
  // by the transpose of A20 and shifted by its origin.
  if (ibody2 < 1 || !SimBody2) {
    P = pPoint;
    n = pNormal;
    return;
  }
  P = v3::Add(SimBody2->Ri0Body(), v3::MulT(*A20, pPoint));
  n = v3::MulT(*A20, pNormal);
}

// ---------------------------------------------------------------- sphere on a plane

TSimSpherePlaneContact::TSimSpherePlaneContact(TBasicElement* AParent) : TSimPlaneContact(AParent) {
  ParentContact = dynamic_cast<TContPlaneSphere*>(Owner);
}

void TSimSpherePlaneContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimPlaneContact::RefreshExpressions(run, ForcesOnly);
  if (!ParentContact) return;
  radius = Eval(IdentList(), ParentContact->fRadius);
  // A radius of 0.5 gives 0.0005. Being positive for a positive radius, this value also makes the
  // circle's Compute find the velocities when there is no damping.
  cRolling = 0.001 * radius;
  for (int32_t i = 1; i <= 3; ++i) roc(i) = Eval(IdentList(), ParentContact->GetSphereExpression(i));
  omRolling = {0.0, 0.0, 0.0};
}

void TSimSpherePlaneContact::Compute(TRunData& run) {
  if (!BeginCompute(run)) return;
  // centre of the sphere, plane point and normal
  const TVector3 lever1 = v3::MulT(*A10, roc);
  r1 = v3::Add(Origin1(), lever1);
  TVector3 P, n;
  GlobalPlane(P, n);
  n0 = n;
  const double d = Dot(v3::Sub(r1, P), n0);
  // d is the signed height of the centre over the plane, so a centre that has sunk below it still
  // counts as contact. With radius 0.5, d = 0.498 and stiffness 1e6, the elastic part is 0.002 *
  // 1e6 = 2000.
  if (d > radius) return;
  double N = (radius - d) * ncStiffness;
  if (VelocityNeeded()) {
    // the material point of body 1 at the contact, minus body 2 at the plane point
    const TVector3 v1 = v3::Add(PointVelocity(SimBody1, lever1),
                                v3::Cross(SimBody1->Omi0Body(), v3::Scaled(n0, -radius)));
    v21 = ibody2 > 0 ? v3::Sub(v1, PointVelocity(SimBody2, v3::MulT(*A20, pPoint))) : v1;
    // The normal points towards body 1, so approach gives a negative product and raises N: -0.1
    // with damping 500 adds 50. Separation lowers it.
    N -= Dot(v21, n0) * ncDamping;
  }
  // Fast separation can turn N negative while the bodies still overlap. The plane can't pull, so
  // the method leaves before a force is applied.
  if (N < 0) return;
  Delta = radius - d;
  r1cont = v3::Sub(lever1, v3::Scaled(n0, radius));
  // The same global contact point, now as a lever from body 2's origin.
  if (ibody2 > 0) r2cont = v3::Sub(v3::Add(r1cont, Origin1()), Origin2());
  AddForces(run, N);
  ForceComputed = true;
}

// ---------------------------------------------------------------- circle on a plane

TSimCirclePlaneContact::TSimCirclePlaneContact(TBasicElement* AParent) : TSimSpherePlaneContact(AParent) {
  if (auto* circle = dynamic_cast<TContPlaneCircle*>(Owner)) {
    CircleNormal = circle->fCircleNormal;
    Vec3Normalize(CircleNormal);
  }
}

void TSimCirclePlaneContact::Init(TRunData& run) {
  TSimSpherePlaneContact::Init(run);
  NormalsCoinsides = false;
}

void TSimCirclePlaneContact::Compute(TRunData& run) {
  // Cleared ahead of BeginCompute so that the early returns below don't leave the previous call's
  // penetration, flag or Jacobian block behind.
  Delta = 0;
  ForceComputed = false;
  for (auto& row : J11.p)
    for (auto& m : row) m = TMatrix3{};
  if (!BeginCompute(run)) return;
  const TVector3 lever1 = v3::MulT(*A10, roc);
  r1 = v3::Add(Origin1(), lever1);
  const TVector3 a = v3::MulT(*A10, CircleNormal);
  TVector3 P, n;
  GlobalPlane(P, n);
  n0 = n;
  // the lowest point of the circle towards the plane
  TVector3 w = v3::Cross(a, v3::Cross(a, n0));
  // The double product is the part of -n0 lying in the circle's plane, so it points to the rim
  // point nearest the plane. Its length is the sine of the angle between circle axis and plane
  // normal.
  const double lw = Len(w);
  if (lw >= 0.001) {
    NormalsCoinsides = false;
    w = v3::Scaled(w, 1 / lw);
  } else if (lw > 0) {
    // lying flat: the offset shrinks continuously to the centre
    NormalsCoinsides = true;
    // Scaling by 1000 meets the normalised branch at lw = 0.001, where both give a full radius. At
    // 0.0005 the contact point sits half a radius from the centre, so it doesn't jump across the
    // rim as the circle tilts through flat.
    w = v3::Scaled(w, 1000);
  }
  const TVector3 e = v3::Scaled(w, radius);
  const TVector3 c = v3::Add(r1, e);
  const TVector3 s = v3::Sub(c, P);
  if (LimitedX) {
    // The limits are measured along body 2's x axis from the plane point, since s starts there.
    const double x = v3::Mul(*A20, s).x;
    if (x > nmaxX || x < nminX) return;
  }
  const double d = Dot(s, n0);
  // A positive d is a gap. In other analysis modes the method goes on with a negative elastic
  // part, and the test on N decides once damping is included.
  if (d > 0 && run.Laws.AnalysisMode == 0) return;
  double N = -d * ncStiffness;
  if (ncDamping > 0 || ffr0 > 0 || cRolling > 0) {
    const TVector3 v1 = v3::Add(PointVelocity(SimBody1, lever1), v3::Cross(SimBody1->Omi0Body(), e));
    omRolling = SimBody1->Omi0Body();
    if (ibody2 > 0 && SimBody2) {
      // body 2 at the contact point
      const TVector3 local = v3::Add(v3::Mul(*A20, s), pPoint);
      // s starts at the plane point, so pPoint is added in body 2's frame to get the lever from
      // that body's origin to the contact point.
      const TVector3 v2 = PointVelocity(SimBody2, v3::MulT(*A20, local));
      omRolling = v3::Sub(omRolling, SimBody2->Omi0Body());
      v21 = v3::Sub(v1, v2);
    } else {
      v21 = v1;
    }
    N -= Dot(v21, n0) * ncDamping;
  }
  if (N < 0) return;
  Delta = d;
  r1cont = v3::Add(e, lever1);
  if (ibody2 > 0) r2cont = v3::Add(s, v3::MulT(*A20, pPoint));
  r1 = Origin1();
  AddForces(run, N);
  ForceComputed = true;
}

// ---------------------------------------------------------------- two spheres

TSimSphereSphereContact::TSimSphereSphereContact(TBasicElement* AParent) : TSimBasicContact(AParent) {}

void TSimSphereSphereContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimBasicContact::RefreshExpressions(run, ForcesOnly);
  auto* s = dynamic_cast<TContSphereSphere*>(Owner);
  if (!s) return;
  radius1 = Eval(IdentList(), s->fRadius1);
  radius2 = Eval(IdentList(), s->fRadius2);
  for (int32_t i = 1; i <= 3; ++i) {
    roc1(i) = Eval(IdentList(), s->fCenterPoint1[static_cast<size_t>(i - 1)]);
    roc2(i) = Eval(IdentList(), s->fCenterPoint2[static_cast<size_t>(i - 1)]);
  }
  Internal = s->InternalContact;
}

void TSimSphereSphereContact::Compute(TRunData& run) {
  if (!BeginCompute(run)) return;
  // The stretch beyond touching at which the linear pull reaches AdhesionForce: 100 / 1e6 =
  // 0.0001.
  const double a = AdhesionForce / AdhesionStiffness;
  const TVector3 lever1c = v3::MulT(*A10, roc1);
  const TVector3 c1 = v3::Add(Origin1(), lever1c);
  r1 = c1;
  const bool ground = ibody2 < 1 || !SimBody2;
  const TVector3 lever2c = ground ? TVector3{0.0, 0.0, 0.0} : v3::MulT(*A20, roc2);
  const TVector3 c2 = ground ? roc2 : v3::Add(Origin2(), lever2c);
  const TVector3 dc = v3::Sub(c1, c2);
  const double D = Len(dc);
  // Coinciding centres have no direction; the zero normal avoids a division by zero.
  n0 = D > 0 ? v3::Scaled(dc, 1 / D) : TVector3{0.0, 0.0, 0.0};
  FrictionForce = NormalForce = Force = {0.0, 0.0, 0.0};
  double N = 0;
  const double sum = radius1 + radius2;
  if (Internal) {
    const double gap = std::fabs(radius1 - radius2);
    if (gap > D) return;
    // One sphere lies inside the other, so contact starts when the centre distance reaches the
    // difference of the radii: 1.0 and 0.9 touch at D = 0.1. The normal is turned round so that a
    // positive N drives the centres together.
    n0 = v3::Scaled(n0, -1);
    N = (D - gap) * ncStiffness;
  } else if (ContactExists) {
    if (sum > D) {
      Delta = sum - D;
      N = Delta * ncStiffness;
    } else if (sum + a > D) {
      // within the adhesion range: a pull
      Delta = D - sum;
      N = (sum - D) * AdhesionStiffness;
    } else {
      ContactExists = false;
      return;
    }
  } else {
    if (!(sum > D)) {
      ContactExists = false;
      return;
    }
    ContactExists = true;
    Delta = sum - D;
    N = Delta * ncStiffness;
  }
  // Levers from each centre to its surface point. Outside contact puts them on opposite sides,
  // -radius1 and +radius2 along n0. Inside contact makes both point the same way, along n0 if
  // sphere 1 is the larger and against it if sphere 2 is.
  const TVector3 lever1 =
      v3::Scaled(n0, Internal && radius1 > radius2 ? radius1 : -radius1);
  const TVector3 lever2 =
      v3::Scaled(n0, Internal && radius1 < radius2 ? -radius2 : radius2);
  if (VelocityNeeded()) {
    const TVector3 v1 = v3::Add(PointVelocity(SimBody1, lever1c), v3::Cross(SimBody1->Omi0Body(), lever1));
    v21 = ground ? v1
                 : v3::Sub(v1, v3::Add(PointVelocity(SimBody2, lever2c), v3::Cross(SimBody2->Omi0Body(), lever2)));
    N -= Dot(v21, n0) * ncDamping;
  }
  // Adhesion permits a negative N down to -AdhesionForce; without adhesion a pull ends the contact
  // at once. Damping counts here too, so quick separation can break the bond within the adhesion
  // range, and clearing the flag means the spheres must overlap to stick again.
  if (N < -AdhesionForce) {
    ContactExists = false;
    return;
  }
  r1cont = v3::Add(lever1c, lever1);
  if (Internal || !ground) r2cont = v3::Add(lever2c, lever2);
  AddForces(run, N);
  ForceComputed = true;
}

}  // namespace qw
