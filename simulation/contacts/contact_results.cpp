/*
 * Answers a request for a contact's result by finding the run-time contact of the model element
 * and copying values it already holds; no force is computed here. The search walks the subsystems
 * and ends at the first match. The element type decides which list is searched and how a match is
 * recognised: point sets and curve contacts by their Parent, the remaining kinds by the data
 * object they share with the element. Point sets go on to a helper that reads one point or
 * combines them.
 */
#include "simulation/contacts/contact_results.h"

#include "model/contacts/contact.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/point_curve_contact.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace {

// one point of a point set; false for an unknown code or a point without
// contact and force for the force codes
bool PointVector(const TSinglePointContact& p, int32_t Code, TVector3& Vector) {
  // Either sign is enough: a point flagged as in contact counts even with zero force, and a point
  // with a non-zero Force1 counts even without the flag.
  const bool loaded = p.FrictionData.fContact || p.Force1.x != 0 || p.Force1.y != 0 || p.Force1.z != 0;
  switch (Code) {
    // Vector is filled even when the answer is false, so a caller must drop it then, as both uses
    // in PointSetVector do.
    case crForce: Vector = p.Force1; return loaded;
    case crNormalForce: Vector = p.NormalForce; return loaded;
    case crFrictionForce: Vector = p.FrictionForce; return loaded;
    case crDelta: Vector = {p.Delta, 0.0, 0.0}; return true;
    case crPowerOrPoint: Vector = p.Power; return true;
    case crWorkOrVelocity: Vector = p.Work; return true;
    default: return false;
  }
}

bool PointSetVector(TSimContPlanePoint& c, int32_t Code, int32_t PointIndex, TVector3& Point, TVector3& Vector) {
  const int32_t n = c.Points.Count();
  // The upper bound includes n because points are counted from 1 here: with three points, index 3
  // reads Point(2), and 0 asks for the combination.
  if (PointIndex < 0 || PointIndex > n || Code < crForce || Code > crWorkOrVelocity) return false;
  if (PointIndex > 0) {
    const TSinglePointContact& p = *c.Point(PointIndex - 1);
    Point = p.ContactPoint0;
    // An unloaded point is still a valid request: it answers true with its position and a zero
    // force, while a bad index answers false.
    if (!PointVector(p, Code, Vector)) Vector = {0.0, 0.0, 0.0};
    return true;
  }
  // An empty set succeeds with the zeros the caller put in Point and Vector; going on would divide
  // by n = 0.
  if (n == 0) return true;
  // the points combined
  TVector3 sum{0.0, 0.0, 0.0}, at{0.0, 0.0, 0.0};
  for (int32_t i = 0; i < n; ++i) {
    const TSinglePointContact& p = *c.Point(i);
    // Unloaded points count for the mean position too: points at x = 0 and x = 4 give x = 2 even
    // if only the first carries force.
    at = v3::Add(at, p.ContactPoint0);
    TVector3 v;
    if (PointVector(p, Code, v)) sum = v3::Add(sum, v);
  }
  Point = v3::Scaled(at, 1.0 / n);
  // The penetration is averaged over the whole set, not over the touching points: 0.002 and 0 give
  // 0.001.
  Vector = Code == crDelta ? v3::Scaled(sum, 1.0 / n) : sum;
  return true;
}

}  // namespace

bool GetContactResultVector(const TRunData& run, TBasicElement* Element, int32_t Code, int32_t PointIndex,
                            TVector3& Point, TVector3& Vector) {
  Point = Vector = {0.0, 0.0, 0.0};
  auto* element = dynamic_cast<TContFrc*>(Element);
  if (!element) return false;
  const int32_t kind = element->GetElementType();
  for (int32_t s = 1; s <= run.State.SubsystemCount(); ++s) {
    TSimSubsystem* sub = run.State.SubsystemAsSim(s);
    if (!sub) continue;
    if (kind == ckPlanePoint || kind == ckZPoints) {
      for (int32_t i = 0; i < sub->PointsPlaneList.Count(); ++i)
        if (auto* c = dynamic_cast<TSimContPlanePoint*>(sub->PointsPlaneList[i]); c && c->Parent == Element)
          return PointSetVector(*c, Code, PointIndex, Point, Vector);
      continue;
    }
    if (kind == ckPointCurve) {
      for (int32_t i = 0; i < sub->PointCurveList.Count(); ++i) {
        auto* c = dynamic_cast<TSimPointCurveContact*>(sub->PointCurveList[i]);
        if (!c || c->Parent != Element) continue;
        Point = c->GlobalPoints[0];
        switch (Code) {
          case crForce: Vector = c->Force; break;
          case crNormalForce: Vector = c->NormalForce; break;
          case crFrictionForce: Vector = c->FrictionForce; break;
          case crDelta: Vector = {c->Delta, 0.0, 0.0}; break;
          // Codes 4 and 5 also end here for a curve contact. Point was filled before the switch,
          // so it is cleared again to keep both outputs zero on failure.
          default: Point = {0.0, 0.0, 0.0}; return false;
        }
        // the force on the curve's body
        Vector = v3::Scaled(Vector, -1.0);
        return true;
      }
      continue;
    }
    for (int32_t i = 0; i < sub->SpherePlaneList.Count(); ++i) {
      auto* c = dynamic_cast<TSimBasicContact*>(sub->SpherePlaneList[i]);
      // Testing Owner for null first keeps an element without data from matching a contact without
      // data.
      if (!c || !c->Owner || c->Owner != element->CFrcData.get()) continue;
      Point = c->r10;
      switch (Code) {
        case crForce: Vector = c->Force; break;
        case crNormalForce: Vector = c->NormalForce; break;
        case crFrictionForce: Vector = c->FrictionForce; break;
        case crDelta: Vector = {c->Delta, 0.0, 0.0}; break;
        case crPowerOrPoint: Vector = c->r10; break;
        case crWorkOrVelocity: Vector = c->v21; break;
        default: Point = {0.0, 0.0, 0.0}; return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace qw
