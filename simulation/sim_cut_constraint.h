#pragma once
// What the trees need of a cut constraint: its equations at up to three
// levels (positions, velocities, accelerations) and their Jacobian rows with
// respect to the coordinates of the subsystems of its two bodies. The cut
// joints, user constraints and cut parts of contacts implement it.
#include <array>
#include <cstdint>
#include <vector>

#include "simulation/sim_force.h"

namespace qw {

class TSimCutConstraint : public TSimAppliedForce {
 public:
  using TSimAppliedForce::TSimAppliedForce;

  int32_t NLocalEquations = 0;
  int32_t NAuxiliary = 0;  // leading rows that are not constraint equations
  bool Compliant = false;
  int32_t JointIndex = 0;
  // Jacobian rows (1-based through the accessors) against the coordinates of
  // the subsystems of body 1 and body 2; LocalDeriv2 empty without a second
  std::vector<std::vector<double>> LocalDeriv1, LocalDeriv2;
  std::array<std::vector<double>, 3> LocalConstraints;

  bool HasDeriv2() const { return !LocalDeriv2.empty(); }
  // the model element links to the subsystem's external body
  virtual bool IsExternal() const { return false; }
  // the equations and their Jacobians at the current or the predicted state
  virtual void CalcConstraints(TRunData& run, bool Predicted) = 0;
  virtual void ComputeAuxiliary(TRunData& /*run*/) {}
  virtual void CorrectAuxiliaryVelocities(TRunData& /*run*/) {}
  void Compute(TRunData& /*run*/) override {}
  TSimCutConstraint* AsCutConstraint() override { return this; }
};

}  // namespace qw
