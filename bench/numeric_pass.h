#pragma once
// One evaluation of a numeric subsystem at its present state: kinematics,
// forces and the mass matrix, as a run does before it records a row.
#include <cstdint>

#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw::bench {

inline void EvaluateNumericEquations(TSimSubsystem* s) {
  int32_t isubs = 1;
  s->Refresh();
  RunState().CommonDataBlock.KinemCalculation = 1;
  s->DoSimbNumeric(false, nullptr, nullptr, isubs, 0, 0);
  RunState().CommonDataBlock.KinemCalculation = 0;
  s->CorrectSMatrix();
  s->ClearForceArrays();
  s->ComputeForces(1, -1);
  RunState().CommonDataBlock.ForcesCalculation = 1;
  s->DoSimbNumeric(false, nullptr, nullptr, isubs, 0, 0);
  RunState().CommonDataBlock.ForcesCalculation = 0;
  RunState().CommonDataBlock.MassMatrixCalculation = 1;
  s->DoSimbNumeric(false, nullptr, nullptr, isubs, 0, 0);
  RunState().CommonDataBlock.MassMatrixCalculation = 0;
}

}  // namespace qw::bench
