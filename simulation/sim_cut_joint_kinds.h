#pragma once
// Cut joints written directly in body points and vectors: the rod (the
// distance of two points follows a length that may vary with time), the
// point-to-point joint (two points coincide), the point on a curve of the
// other body (the curve parameter a variable of its own) and the
// constant-velocity joint (a point-to-point joint and one orientation row).
#include <functional>
#include <memory>

#include "simulation/sim_cut_joint.h"

namespace qw {

class TSimCutRod : public TSimCutJoint {
 public:
  explicit TSimCutRod(TBasicElement* AParent);

  BeamRec BeamJoint{};
  void CalcConstraints(TRunData& run, bool Prediction) override;
};

class TSimCutPointPoint : public TSimCutJoint {
 public:
  explicit TSimCutPointPoint(TBasicElement* AParent, int32_t NMax = 3, int32_t NLocal = 3);

  TVector3 ro10{0.0, 0.0, 0.0}, ro20{0.0, 0.0, 0.0};  // attachment vectors, inertial components
  void CalcConstraints(TRunData& run, bool Prediction) override;

 protected:
  TVector3 p1{0.0, 0.0, 0.0}, p2{0.0, 0.0, 0.0};
  // rows 1..3 with the levels and reaction flag in use; the answer of CurrentCompliant
  bool PointRows(TRunData& run, bool Prediction, int32_t& levels, bool& reactions);
  // the residual sums, or the compliant force of NLocalEquations rows
  void Finish(TRunData& run, bool compliant, int32_t levels);
};

class TSimCutPointCurve : public TSimCutPointPoint {
 public:
  // the curve of body 2: its point at a parameter and the derivative there, body-2 frame
  using TCurveAt = std::function<void(double P, TVector3& point, TVector3& tangent)>;
  explicit TSimCutPointCurve(TBasicElement* AParent, TCurveAt curve = {});

  TVector3 nTangent{0.0, 0.0, 0.0};
  std::array<TVector3, 3> n{};
  double P = 0.0;
  TCurveAt Curve;
  // the curve's second derivative at a parameter, body-2 frame (none: a straight curve)
  std::function<TVector3(double P)> CurveSecond;

  void CalcConstraints(TRunData& run, bool Prediction) override;
  void ComputeAuxiliary(TRunData& run) override;
  bool CurrentCompliant(const TRunData&, bool) override { return ComputedCompliant = false; }
};

class TSimConVel : public TSimCutPointPoint {
 public:
  explicit TSimConVel(TBasicElement* AParent);

  TVector3 I1{}, I2{}, J1{}, J2{}, k1{}, k2{};
  void CalcConstraints(TRunData& run, bool Prediction) override;
  // the common cross axis and the third axes, fixed from the configuration at the start
  void SimulationStarts();
};

class TJoint;

// the cut joint made for a model joint the tree cut; null for a kind without one
std::unique_ptr<TSimCutJoint> CreateSimCutJoint(TJoint* joint);

}  // namespace qw
