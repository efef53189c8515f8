#include "simulation/algorithms/mass_matrix.h"

#include <cstddef>

#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

void CompositeMassMatrix(TRunData&, TSimSubsystem& s) {
  if (!s.ArrayOfBody.GetItem(0)) return;
  // the base first in the order: it has no rows
  for (size_t i = 1; i < s.TreeOrder.size(); ++i) s.TreeOrder[i]->MassMatrixRows();
}

}  // namespace qw
