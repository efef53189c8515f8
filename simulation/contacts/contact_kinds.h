#pragma once
// The run-time contact of a model contact element: the kind its element names.
#include <memory>

namespace qw {

class TBasicElement;
class TSimAppliedForce;

// the contact of the model element's kind (sphere, circle on a plane, two
// spheres, points on a plane); null for a kind without a run-time contact
// spheres and circles; a surface named as a user procedure is built when
// the model's task library answers it (TaskSurfaces: a symbolic subsystem
// whose library has the z-function) or exports the procedure
std::unique_ptr<TSimAppliedForce> CreateSimContact(TBasicElement* contactElement, bool TaskSurfaces = false);

}  // namespace qw
