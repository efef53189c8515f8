/*
 * Gives each point the tangent plane of the surface z(x, y) under it, for the plane contact it
 * derives from to press on. PointPlane stores body 2's rotation and origin, finds the surface
 * point and normal through GetPointAndNormal, and builds the plane's frame from them. Heights and
 * slopes come from the surface function, which RefreshExpressions binds to the contact's
 * subsystem.
 */
#include "simulation/contacts/z_point_contact.h"

#include <cmath>

#include "model/contacts/contact.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace qw {

using contact::Dot;
using contact::Len;

TSimContZPoint::TSimContZPoint(TBasicElement* AParent) : TSimContPlanePoint(AParent) {
  Mat3Identity(fA2);
  ZOwner = dynamic_cast<TContZPoints*>(Owner);
  // Without a TContZPoints owner the surface has no source and is z = 0.
  fSurface = ZOwner ? std::make_unique<TZSurfaceFunction>(ZOwner->Surface, ZOwner->GetElOwner())
                    : std::make_unique<TZSurfaceFunction>();
}

TSimContZPoint::~TSimContZPoint() = default;

bool TSimContZPoint::HasEvaluator() const { return fSurface->HasEvaluator(); }

void TSimContZPoint::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimContPlanePoint::RefreshExpressions(run, ForcesOnly);
  fSurface->BindTask(run.State.GeneralSubsystem(isubsParent), cIndex, isubsParent);
}

void TSimContZPoint::GetZFunction(double x, double y, double& z, double& zx, double& zy) {
  fSurface->Get(x, y, z, zx, zy);
}

// Drops the point along body 2's z axis, not to the nearest surface point. It reads fA2 and fO2,
// so PointPlane sets them first.
bool TSimContZPoint::GetPointAndNormal(const TVector3& Point, TVector3& LocalPoint, TVector3& Normal,
                                       TVector3& SurfacePoint) {
  LocalPoint = v3::Mul(fA2, v3::Sub(Point, fO2));
  double z = 0, zx = 0, zy = 0;
  GetZFunction(LocalPoint.x, LocalPoint.y, z, zx, zy);
  if (!std::isfinite(z) || !std::isfinite(zx) || !std::isfinite(zy)) return false;
  LocalPoint.z = z - Z0;
  SurfacePoint = v3::Add(fO2, v3::MulT(fA2, LocalPoint));
  // With zx = 0.75 and zy = 0 the length is 1.25 and the unit normal (-0.6, 0, 0.8).
  TVector3 n{-zx, -zy, 1.0};
  Normal = v3::MulT(fA2, v3::Scaled(n, 1.0 / Len(n)));
  return true;
}

bool TSimContZPoint::PointPlane(TSinglePointContact& p, const TMatrix3& A2, const TVector3& o2, TPointPlane& plane) {
  fA2 = A2;
  fO2 = o2;
  // the limits keep the frame of the model's plane
  ModelPlane(p, A2, o2, plane);
  const TPtSfFriction& F = p.FrictionData;
  if (!(F.PrevGripState && F.PrevContactState)) {
    // the surface under the point; a gripping point keeps the one it found
    TVector3 local, normal, surface;
    if (!GetPointAndNormal(p.r1, local, normal, surface)) return false;
    // Kept in body 2's frame, so a held plane still moves with body 2.
    p.zPoint = local;
    p.zNormal = v3::Mul(A2, normal);
  }
  const TVector3& n = p.zNormal;
  plane.Origin = v3::Add(o2, v3::MulT(A2, p.zPoint));
  plane.Normal = v3::MulT(A2, n);
  // tangent axes: body 2's x axis along the surface (its y axis where x is the normal)
  TVector3 t1 = v3::Sub(TVector3{1.0, 0.0, 0.0}, v3::Scaled(n, n.x));
  if (Len(t1) < 1e-6) t1 = v3::Sub(TVector3{0.0, 1.0, 0.0}, v3::Scaled(n, n.y));
  t1 = v3::Scaled(t1, 1.0 / Len(t1));
  // This order of the product makes t1, t2, n right-handed.
  const TVector3 t2 = v3::Cross(n, t1);
  TMatrix3 L;
  for (int32_t i = 1; i <= 3; ++i) {
    L(i, 1) = t1(i);
    L(i, 2) = t2(i);
    L(i, 3) = n(i);
  }
  plane.Axes = v3::Mul(v3::Transposed(A2), L);
  // Measured from body 2's origin, not from plane.Origin.
  plane.Slide = v3::Mul(v3::Transposed(plane.Axes), v3::Sub(p.r1, o2));
  return true;
}

void TSimContZPoint::RecalcCloseContact() {
  // without a task-library z-function the surface stays where the model has it
  Z0 = 0.0;
}

}  // namespace qw
