#include "simulation/forces/law_context.h"

namespace qw {

void ResetLawContext() {
  LawContext() = TLawContext{};
  // the control file's settings as at program start
  JacobianOption = false;
  BlockJacobianOption = false;
}

}  // namespace qw
