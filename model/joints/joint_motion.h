#pragma once
// The motion of a joint for given coordinates: body 2 relative to body 1 in
// body 1's axes (position, orientation, velocities, accelerations), the
// joint point, the partials per coordinate and the force laws of the
// coordinates. It belongs to whoever evaluates the joint (the run-time joint,
// the assembly solver); the model joint is only read. The kinematics that fill
// it are simulation/algorithms/joint_kinematics.h.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

class TBody;
class TET;
class TETtvrv;
class TBasicElement;
class TGeneralizedJoint;
class TJoint;

// the resultant of one coordinate's force law
struct TSingleJointForce {
  int32_t eType = 0;  // 1 translation, 3 rotation
  TVector3 E{0.0, 0.0, 0.0};    // axis
  TVector3 r12{0.0, 0.0, 0.0};  // point of action
  int32_t lCoorIndex = 0;
  double* ForceValue = nullptr;
  double* JacobianFactor = nullptr;
};

// the value of a coordinate's force law and its Jacobian factor, written by
// the force element of the coordinate
struct TJointForceCell {
  double ForceValue = 0.0, JacobianFactor = 0.0;
};

// one elementary transformation of a chain joint as its evaluation needs it,
// resolved from the model's list once and kept while the model's values match
struct TChainStep {
  TET* et = nullptr;
  const TBasicElement* etData = nullptr;
  int32_t kind = -1;
  bool enabled = false;
  bool variable = false, rotation = false, timeGiven = false;
  bool forceLaw = false;  // a coordinate with a force law, as the first evaluation found it
  TVector3 modelAxis{0.0, 0.0, 0.0};  // the axis as the model holds it
  TVector3 e{0.0, 0.0, 0.0};          // the same, normalized
  int32_t axis = 0;                   // the coordinate axis e lies along (1..3), 0 for none
  double axisSign = 1.0;
};

struct TJointMotion {
  // the bodies as the equations see them (AttachJointMotion)
  TBody* Body1 = nullptr;
  TBody* Body2 = nullptr;
  // coordinate arrays (index 0 is the joint's first coordinate); not owned
  const double* SLocalCoordArray = nullptr;
  const double* SLocalVelocArray = nullptr;
  const double* SLocalAccArray = nullptr;
  const double* SLocalCoordArrayPredict = nullptr;
  const double* SLocalVelocArrayPredict = nullptr;
  TVector3 r12{0.0, 0.0, 0.0};
  TMatrix3 A12;
  // 1..3 when A12 is one rotation about that coordinate axis (A12 holds its
  // cosine and sine), 0 for any other orientation
  int32_t A12Axis = 0;
  TVector3 r120{0.0, 0.0, 0.0};  // r12 in global axes, set by the body pass
  TVector3 v12{0.0, 0.0, 0.0}, om12{0.0, 0.0, 0.0}, w12{0.0, 0.0, 0.0}, e12{0.0, 0.0, 0.0};
  TVector3 FJointPoint{0.0, 0.0, 0.0};
  std::vector<TVector3> SLocalJointMatrix;  // per coordinate: translational, rotational partial
  // the same partial twists in body-1 axes, referred to the joint's end point, as
  // the chain left them for a joint with force laws (later passes turn
  // SLocalJointMatrix into global axes)
  std::vector<TVector3> LawTwists;
  std::vector<double> LocalJointForces;
  std::unique_ptr<std::vector<TSingleJointForce>> SingleJointForceList;
  std::map<const TETtvrv*, TJointForceCell> ForceCells;  // per variable transformation with a force law
  TVector3 jointForce{0.0, 0.0, 0.0}, jointMoment{0.0, 0.0, 0.0};
  // the chain's transformations, resolved for ChainOf (null: not resolved);
  // resolved again whenever the model's list, kinds, switches or axes differ
  std::vector<TChainStep> Chain;
  const TGeneralizedJoint* ChainOf = nullptr;
  int32_t ChainDof = 0;
  // the resolved chain is constant translations, then one turning coordinate without a force
  // law, all switched on (a hinge at an offset); kept with every change of the resolved steps
  bool ChainHinge = false;
};

}  // namespace qw
