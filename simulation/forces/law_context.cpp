#include "simulation/forces/law_context.h"

namespace qw {

int32_t AnalysisMode = 0;
bool JacobianOption = true;
double CurrentStepSize = 0.0;
bool BlockJacobianOption = false;
bool DoParallelForce = false;

void ResetLawContext() {
  AnalysisMode = 0;
  JacobianOption = true;
  CurrentStepSize = 0.0;
  BlockJacobianOption = false;
  DoParallelForce = false;
}

}  // namespace qw
