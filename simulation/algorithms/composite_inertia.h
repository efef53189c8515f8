#pragma once
// The composite inertia of a numeric subsystem: every body's composite body
// (its mass, first moment and inertia about the global origin with those of
// the bodies below it) with the resultant of their loads, the generalized
// forces of those loads, and (when the subsystem computes its mass matrix)
// the composite columns of every tree joint; one pass over the bodies in tree
// order backwards (children first).
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TSimSubsystem;

// after the body kinematics and the forces; a subsystem without bodies is left alone
void CompositeInertia(TRunData& run, TSimSubsystem& s);

}  // namespace qw
