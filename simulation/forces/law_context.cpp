#include "simulation/forces/law_context.h"

#include "simulation/run/run_data.h"

namespace qw {

void ResetLawContext() {
  OwnRunData().Laws = TLawContext{};
  // the control file's settings as at program start
  JacobianOption = false;
  BlockJacobianOption = false;
}

}  // namespace qw
