/*
 * Sequences the per-body steps of the joint acceleration solve; what the inward sweep finds stays
 * with the bodies for the outward one.
 */
#include "simulation/algorithms/articulated_body.h"

#include <algorithm>
#include <cstddef>

#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

void ArticulatedBodyAccelerations(TRunData&, TSimSubsystem& s, std::vector<double>& qdd) {
  qdd.assign(static_cast<size_t>(std::max(s.fSizeCount, 0)), 0.0);
  TSimCustomBody* base = s.ArrayOfBody.GetItem(0);
  if (!base || !base->AsRigidBody()) return;
  // the base first in the order: it takes no part
  const std::vector<TSimRigidBody*>& order = s.TreeOrder;
  // Comparing before decrementing makes index 1 the last: size 3 visits 2, 1; sizes 0 and 1 visit
  // none.
  for (size_t i = order.size(); i-- > 1;) order[i]->ArticulatedInward();
  for (size_t i = 1; i < order.size(); ++i) order[i]->ArticulatedOutward(qdd);
}

}  // namespace qw
