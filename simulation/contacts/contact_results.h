#pragma once
// The result vectors of a model contact element taken from its run-time
// contact: for the output variables of elements and for the task library.
#include <cstdint>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TBasicElement;

// codes of the vectors: force, normal force, friction force, penetration
// (first component); point sets also power and work (4, 5), the other kinds
// the contact point and the relative velocity (4, 5)
enum TContactResultCode : int32_t {
  crForce = 0,
  crNormalForce = 1,
  crFrictionForce = 2,
  crDelta = 3,
  crPowerOrPoint = 4,
  crWorkOrVelocity = 5
};

// Point and Vector of the contact element's run-time contact (both zero to
// begin with). For a point set PointIndex 1..count picks a point, 0 combines
// them (mean point and penetration, summed forces of the points that touch,
// summed power and work). A point on a curve answers the force on the
// curve's body. False, with both zero, when the element has no run-time
// contact in run, the index is out of range or the code is unknown.
bool GetContactResultVector(const TRunData& run, TBasicElement* Element, int32_t Code, int32_t PointIndex,
                            TVector3& Point, TVector3& Vector);

}  // namespace qw
