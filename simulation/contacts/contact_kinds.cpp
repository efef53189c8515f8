/*
 * Picks the run-time contact class for a model contact element and hands the new object to the
 * caller, who owns it. A null result means nothing was built: the element is no contact, carries
 * no data, has a type not handled here, or lacks the surface or curve it needs. Surface kinds pass
 * a second test on how the surface is described. That test partly needs the finished object, since
 * only it can tell whether it found an evaluator.
 */
#include "simulation/contacts/contact_kinds.h"

#include <cstdint>

#include "model/contacts/contact.h"
#include "simulation/contacts/cylinder_contact.h"
#include "simulation/contacts/plane_sphere_contacts.h"
#include "simulation/contacts/point_curve_contact.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/contacts/z_point_contact.h"

namespace qw {

std::unique_ptr<TSimAppliedForce> CreateSimContact(TBasicElement* contactElement, bool TaskSurfaces) {
  auto* element = dynamic_cast<TContFrc*>(contactElement);
  if (!element || !element->CFrcData) return nullptr;
  switch (element->GetElementType()) {
    case ckPlaneSphere: return std::make_unique<TSimSpherePlaneContact>(element);
    case ckPlaneCircle: return std::make_unique<TSimCirclePlaneContact>(element);
    case ckSphereSphere: return std::make_unique<TSimSphereSphereContact>(element);
    case ckPlanePoint: return std::make_unique<TSimContPlanePoint>(element);
    case ckZSphere:
    case ckZCircle: {
      // a surface without a source (no library procedure of that name, no
      // image) is not built, so that the opening names it
      auto* data = dynamic_cast<TZContact*>(element->CFrcData.get());
      if (!data) return nullptr;
      std::unique_ptr<TSimZContact> z;
      if (element->GetElementType() == ckZSphere) z = std::make_unique<TSimZSphereContact>(element);
      else z = std::make_unique<TSimZCircleContact>(element);
      const int32_t kind = data->Surface.FFunctionDescription;
      // Three cases pass: an evaluator was found, the surface is an expression, or it is external
      // and TaskSurfaces is set. An external surface without an evaluator is thus kept with
      // TaskSurfaces and refused without it. On refusal the unique_ptr destroys the contact just
      // built.
      if (!z->HasEvaluator() && kind != kZFunctionExpression && !(TaskSurfaces && kind == kZFunctionExternal))
        return nullptr;
      return z;
    }
    case ckZPoints: {
      // surfaces given by an expression, a library procedure or the grids of
      // an image; a procedure or image that is missing is not built
      auto* data = dynamic_cast<TContZPoints*>(element->CFrcData.get());
      if (!data) return nullptr;
      const int32_t kind = data->Surface.FFunctionDescription;
      if (kind == kZFunctionExpression) return std::make_unique<TSimContZPoint>(element);
      if (kind != kZFunctionExternal && kind != kZFunctionPolyGO) return nullptr;
      auto z = std::make_unique<TSimContZPoint>(element);
      // TaskSurfaces excuses a missing evaluator for an external surface only; a kZFunctionPolyGO
      // surface needs its evaluator in either case.
      if (!z->HasEvaluator() && !(TaskSurfaces && kind == kZFunctionExternal)) return nullptr;
      return z;
    }
    case ckPointCurve: {
      auto* data = dynamic_cast<TContPointCurve*>(element->CFrcData.get());
      if (!data || !data->Curve) return nullptr;
      return std::make_unique<TSimPointCurveContact>(element);
    }
    case ckCylinderCircle: {
      auto* data = dynamic_cast<TContCylinderCircle*>(element->CFrcData.get());
      // The contact's constructor copies this curve, and its Compute returns without a force when
      // there is no copy.
      if (!data || !data->AxisCurve) return nullptr;
      return std::make_unique<TSimCircleCylinderContact>(element);
    }
    default: return nullptr;
  }
}

}  // namespace qw
