#pragma once
// The matrices of a run's last linear analysis (integration/linear_analysis.h):
// the stiffness, damping and mass matrices at its equilibrium, the coordinate
// of each row and what the analysis took.
#include <cstdint>
#include <utility>
#include <vector>

namespace qw {

using TDenseMatrix = std::vector<std::vector<double>>;

// the engine's matrices of the last analysis (row i at i - 1): K and D full,
// M its lower triangle; empty until the first analysis
struct TLinearMatrices {
  TDenseMatrix LinearStiffness, LinearDamping, LinearMass;
  int32_t SizeGen = 0;
  // the coordinate of each row: (subsystem number, coordinate); in a tree held
  // by cut constraints only its independent coordinates
  std::vector<std::pair<int32_t, int32_t>> Coordinates;
  int32_t Iterations = 0;           // Newton passes of the last equilibrium
  int64_t RightHandSides = 0;       // evaluations of the equations of the last analysis
  double RightHandSideSeconds = 0;  // their time
};

}  // namespace qw
