#pragma once
// The run-time vector force: a force and a moment given by six expressions
// of the time or by a table file, in the frame of a reference body (or of
// the subsystem), applied at body 2's point with the reaction on body 1.
//
// The run-time object creates it from the model element: TSimAFrc(TAFrc*),
// then RefreshExpressions(false) before the first Compute.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/sim_force.h"

namespace qw {

class TAFrc;

class TSimAFrc : public TSimAppliedForce {
 public:
  explicit TSimAFrc(TAFrc* AParent);

  TAFrc* Owner = nullptr;
  TSimCustomBody* BodyRef = nullptr;
  int32_t iBodyRef = 0, isubsRef = 1;
  int32_t ForceIndex = 0;
  int32_t ForceType = 0;  // 0 expressions, otherwise the table
  // row 0 the times, then one row per component that the file holds
  std::vector<std::vector<double>> ForceDataArray;
  int32_t PosIndex = 0;
  double TMax = -2.0;  // the last time of the table; -2 for a table without two times

  // the element never hands Jacobian blocks
  void SetStiff(bool Value) override;
  void Compute(TRunData& run) override;
  // force and moment of the table at the time t, in the table's frame
  void TableLoads(double t, TVector3& F, TVector3& M);
  // a new run searches the table from its start
  void SimulationStarts() { PosIndex = 0; }

 private:
  std::array<std::string, 6> fTexts;
};

}  // namespace qw
