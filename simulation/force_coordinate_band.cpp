// The band of global coordinates an applied force depends on: its bodies'
// coordinates shifted by their subsystems' places in the run's global vector.
#include <algorithm>
#include <cstdint>

#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_force.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {

// the offset of a subsystem's coordinates in the global vector
int32_t SizeShiftOf(const TRunData& run, int32_t isubs) {
  TCustomSimSubsystem* s = run.State.Subsystem(isubs);
  return s ? s->SizeShift : 0;
}

}  // namespace

int32_t TSimAppliedForce::UpperCoordinate(const TRunData& run) const {
  int32_t result = kNoUpperCoordinate;
  if (ibody1 > 0 && SimBody1)
    for (int32_t c : SimBody1->CoordArray) result = std::min(result, c + SizeShiftOf(run, isubs1));
  if (ibody2 >= 1 && SimBody2)
    for (int32_t c : SimBody2->CoordArray) result = std::min(result, c + SizeShiftOf(run, isubs2));
  return result;
}

int32_t TSimAppliedForce::LowerCoordinate(const TRunData& run) const {
  int32_t result = 0;
  if (ibody1 > 0 && SimBody1)
    for (int32_t c : SimBody1->CoordArray) result = std::max(result, c + SizeShiftOf(run, isubs1));
  if (ibody2 >= 1 && SimBody2)
    for (int32_t c : SimBody2->CoordArray) result = std::max(result, c + SizeShiftOf(run, isubs2));
  return result;
}

}  // namespace qw
