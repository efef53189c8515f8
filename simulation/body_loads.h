#pragma once
// Loads put on run-time bodies during a step: forces (global axes, or body
// axes turned into global) and moments (body axes, or global axes turned
// into body axes), summed into the subsystem's body load arrays.
#include <cstdint>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

// CoordSystem 0: Force in body axes; otherwise in the subsystem's axes.
// 0 when added; -1 for a bad subsystem or body (status 1000); on the bodies
// of run, or of the run this thread computes
int32_t AddForceToBody(TRunData& run, int32_t ibody, int32_t isubs, const TVector3& Force, int32_t CoordSystem);
int32_t AddForceToBody(int32_t ibody, int32_t isubs, const TVector3& Force, int32_t CoordSystem);
// CoordSystem 1: Moment in global axes; otherwise in body axes
int32_t AddMomentToBody(TRunData& run, int32_t ibody, int32_t isubs, const TVector3& Moment, int32_t CoordSystem);
int32_t AddMomentToBody(int32_t ibody, int32_t isubs, const TVector3& Moment, int32_t CoordSystem);

}  // namespace qw
