#include "simulation/forces/law_context.h"

namespace qw {

int32_t AnalysisMode = 0;
double CurrentStepSize = 0.0;
bool DoParallelForce = false;

void ResetLawContext() {
  AnalysisMode = 0;
  // the control file's settings as at program start
  JacobianOption = false;
  BlockJacobianOption = false;
  CurrentStepSize = 0.0;
  DoParallelForce = false;
}

}  // namespace qw
