#pragma once
// The step buffers of a run: working space the integrators keep from one
// step to the next, so that a step allocates nothing. Their values carry
// nothing between calls.
#include <vector>

namespace qw {

struct TRunScratch {
  // the classical Runge-Kutta method's sums of the coordinates and velocities
  std::vector<double> RungeKuttaX, RungeKuttaV;
};

}  // namespace qw
