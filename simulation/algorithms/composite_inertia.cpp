/*
 * Walks TreeOrder in reverse, so each body's CompositeFromChildren runs only after its children's
 * composites are complete.
 */
#include "simulation/algorithms/composite_inertia.h"

#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

void CompositeInertia(TRunData&, TSimSubsystem& s) {
  if (!s.ArrayOfBody.GetItem(0)) return;
  for (auto b = s.TreeOrder.rbegin(); b != s.TreeOrder.rend(); ++b) (*b)->CompositeFromChildren();
}

}  // namespace qw
