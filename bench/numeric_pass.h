#pragma once
// One evaluation of a numeric subsystem at its present state: kinematics,
// forces and the mass matrix, as a run does before it records a row.
#include <cstdint>

#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw::bench {

inline void EvaluateNumericEquations(TSimSubsystem* s) {
  int32_t isubs = 1;
  s->Refresh(qw::OwnRunData());
  qw::OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
  s->DoSimbNumeric(qw::OwnRunData(), false, nullptr, nullptr, isubs, 0, 0);
  qw::OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
  s->CorrectSMatrix(qw::OwnRunData());
  s->ClearForceArrays();
  s->ComputeForces(qw::OwnRunData(), 1, -1);
  qw::OwnRunData().State.CommonDataBlock.ForcesCalculation = 1;
  s->DoSimbNumeric(qw::OwnRunData(), false, nullptr, nullptr, isubs, 0, 0);
  qw::OwnRunData().State.CommonDataBlock.ForcesCalculation = 0;
  qw::OwnRunData().State.CommonDataBlock.MassMatrixCalculation = 1;
  s->DoSimbNumeric(qw::OwnRunData(), false, nullptr, nullptr, isubs, 0, 0);
  qw::OwnRunData().State.CommonDataBlock.MassMatrixCalculation = 0;
}

}  // namespace qw::bench
