#pragma once
// The mass matrix of a numeric subsystem from the composite columns of its
// tree joints (the composite inertia's): every body's rows, its own block and
// its blocks with the bodies above it, in the lower triangle; one pass over
// the bodies in tree order (parents first), the base left out.
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TSimSubsystem;

// after the composite inertia of a pass that computes the mass matrix, into
// the rows the caller cleared over their profile; a subsystem without bodies is left alone
void CompositeMassMatrix(TRunData& run, TSimSubsystem& s);

}  // namespace qw
