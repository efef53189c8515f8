#pragma once
// The base of the run-time scalar force elements (bipolar force, scalar
// torque, joint force, combined friction): it owns one scalar force law,
// makes it from the model's law data, hands its step hooks on and registers
// its parameters on the first refresh. A concrete element measures the
// law's coordinate and rate and applies the law's force.
#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/forces/scalar_law.h"
#include "simulation/sim_force.h"

namespace qw {

class TDiffScalarFrc;

class TSimCustomScalarFrc : public TSimAppliedForce {
 public:
  explicit TSimCustomScalarFrc(TBasicElement* AParent);
  ~TSimCustomScalarFrc() override;
  TSimCustomScalarFrc* AsScalarFrc() override { return this; }

  TScalarForceType fForceType = sftNone;
  double x_ = 0.0, v_ = 0.0;  // the law's coordinate and rate
  double Value = 0.0, dValuex = 0.0, dValueV = 0.0;
  TBasicElement* FrcParent = nullptr;  // the model law data
  int32_t ElementIndex = 0;
  std::unique_ptr<TBasicScalarForce> ForceElement;
  bool RefreshListFull = false;
  bool ShouldAddToForceList = true;

  // the law of Kind from FrcParent, its hooks and its numeric mode
  virtual void SetForceType(TScalarForceType Kind);
  // registers the law's parameters on the first call, evaluates them, then
  // lets the law post-process them
  void RefreshExpressions(TRunData& run, bool Flag) override;
  bool ElementDependsOnIdentifier(TIdentifier* Ident, bool LookIntoLaw) override;
  // the law's force and derivatives at x_, v_ and the model time
  void Compute(TRunData& run) override;
  // appends the law (or the entries of a force list) with its own state
  void AddDiffFrc(std::vector<TDiffScalarFrc*>& List);
};

// A force along the line between a point of each body: positive values push
// point 2 away from point 1.
class TSimBipolarFrc : public TSimCustomScalarFrc {
 public:
  explicit TSimBipolarFrc(TBasicElement* AParent);

  TVector3 eVector{0.0, 0.0, 0.0};  // unit direction from point 1 to point 2
  double d = 0.0;                   // effective stiffness of the last Jacobian contribution

  void SetForceType(TScalarForceType Kind) override;
  // the distance of the two points (eVector their difference)
  virtual double GetCurrentLength();
  void Compute(TRunData& run) override;

 private:
  // inertial velocity of a body point given in inertial axes; zero without a body
  static TVector3 PointVelocity(TSimCustomBody* body, const TVector3& point);
};

}  // namespace qw
