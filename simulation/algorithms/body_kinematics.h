#pragma once
// The body kinematics of a numeric subsystem: every body's frame, velocities
// and accelerations in global axes from its parent's and from its tree joint's
// relative motion, one pass over the bodies in tree order (parents first).
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TSimSubsystem;

// after the joints' relative motion of the state; a subsystem without bodies is left alone
void BodyKinematics(TRunData& run, TSimSubsystem& s);

}  // namespace qw
