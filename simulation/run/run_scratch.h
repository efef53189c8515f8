#pragma once
// The step buffers of a run: working space the integrators keep from one
// step to the next, so that a step allocates nothing. Their values carry
// nothing between calls.
#include <cstdint>
#include <vector>

namespace qw {

class TSimGeneralSubsystem;
class TSimSubsystem;

// the subsystems cast once while a row of output values is computed (scopes nest)
struct TOutputRowSubsystems {
  int32_t depth = 0;
  std::vector<TSimGeneralSubsystem*> general;
  std::vector<TSimSubsystem*> sim;
};

struct TRunScratch {
  // the output values' subsystems of the row under way
  TOutputRowSubsystems OutputRow;
  // the classical Runge-Kutta method's sums of the coordinates and velocities
  std::vector<double> RungeKuttaX, RungeKuttaV;
};

}  // namespace qw
