#pragma once
// The run-time rigid body: mass data refreshed from the model's texts, lazy
// kinematics of the body frame (from the task library, or all at once from
// the numeric tree), point kinematics, kinetic energy, and the recursive tree
// algorithms of numeric subsystems: forward kinematics from the parent,
// composite bodies, the mass matrix and the generalized forces.
#include <cstdint>
#include <vector>

#include "simulation/sim_body.h"

namespace qw {

class TSimGeneralSubsystem;
class TJoint;
class TSimJoint;

class TSimRigidBody : public TSimCustomBody {
 public:
  // subsystem: the run-time subsystem the body belongs to (not owned)
  TSimRigidBody(TBasicElement* AParent, TSimGeneralSubsystem* subsystem);

  TSimGeneralSubsystem* Subsystem = nullptr;
  // the rigid bodies among the children in the tree (OutBodySet), filled with it
  std::vector<TSimRigidBody*> TreeChildren;
  // the joint to the parent in the tree, resolved when the bodies are made (null: looked up)
  TSimJoint* OwnTreeJoint = nullptr;

  const TMatrix3& Ai0Body() override;
  const TVector3& Ri0Body() override;
  const TVector3& Vi0Body() override;
  const TVector3& Omi0Body() override;
  const TVector3& Wi0Body() override;
  const TVector3& Ei0Body() override;
  // the centre-of-mass offset in global axes
  const TVector3& Rc0Body();

  void Refresh() override;
  void RefreshExpressions(bool ForcesOnly) override;

  // a global point in body axes
  TVector3 R0ToLocal(const TVector3& R0);
  // a point of Body's frame in this body's frame (from the cached fields)
  TVector3 RoToBody(const TVector3& Ro, const TSimRigidBody& Body) const;
  void GetBodyVeloc(const TVector3& ro, TVector3& Value, bool roGlobal);
  void GetBodyAccel(const TVector3& ro, TVector3& Value, bool roGlobal);
  // the 0-based entry of the Jacobian blocks for body (index, isubs); false when none
  bool GetBodyJacobianIndex(int32_t& index, int32_t isubs) const;

  void ComputeBodyKinematics() override;
  void ComputeCompositeBodyMatrices() override;
  void CalcMassMatrixForTree() override;
  void CalcMassMatrixForBranch(const TSimJoint* J, int32_t j0, int32_t nJ);
  void CalcGeneralForcesForTree() override;
  double KineticEnergy() override;
  TSimRigidBody* AsRigidBody() override { return this; }

  // the accelerations are asked of the task library again on next use
  void ReleaseAccelerations() { Wi0Presented = Ei0Presented = false; }
  // the body's state is valid (numeric subsystems set it all at once)
  void SetKinematicsPresented(bool value);

 private:
  bool IsNumeric() const;
  TSimJoint* TreeJoint(int32_t& first, int32_t& count) const;
  TSimCustomBody* ParentTreeBody() const;

  TVector3 fRc0{0.0, 0.0, 0.0};
  bool Rc0Presented = false;
  bool Ai0Presented = false, Ri0Presented = false, Omi0Presented = false;
  bool Vi0Presented = false, Wi0Presented = false, Ei0Presented = false;
};

}  // namespace qw
