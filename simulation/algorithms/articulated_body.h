#pragma once
// The articulated-body accelerations of a numeric subsystem: after the pass
// with forces that leaves the loads on the bodies (no composite bodies), the
// joint accelerations in O(N), equal to the solve of the mass matrix with the
// generalized forces. Two passes over the bodies: inward over the tree order
// backwards (children first), every body's articulated inertia and bias
// through its joint; outward over the tree order (parents first), every joint's
// accelerations from its parent's change of acceleration. The base left out.
#include <vector>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TSimSubsystem;

// qdd: the joint accelerations, 0-based by coordinate (zeros for a subsystem without bodies)
void ArticulatedBodyAccelerations(TRunData& run, TSimSubsystem& s, std::vector<double>& qdd);

}  // namespace qw
