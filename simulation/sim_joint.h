#pragma once
// Run-time joint record: the model joint, its kind, direction, bodies, the
// place of its coordinates in the subsystem's state vectors and the joint's
// motion of the run (relative kinematics, partials, force laws).
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/joints/joint_motion.h"

namespace qw {

class TBasicElement;
class TJoint;

class TSimJoint : public TJointMotion {
 public:
  TSimJoint() = default;
  virtual ~TSimJoint() = default;
  TSimJoint(const TSimJoint&) = delete;
  TSimJoint& operator=(const TSimJoint&) = delete;

  int32_t JointIndex = 0;   // 1-based number in the subsystem's joint list
  TJoint* fJoint = nullptr;  // not owned
  TBasicElement* jdata = nullptr;  // the model joint
  // a rod or fictitious joint's own joint point (its first attachment point,
  // body 1's frame), resolved when the record is filled; null for other kinds
  const TVector3* OwnJointPoint = nullptr;  // not owned
  class TSimQuaternion* Quaternion = nullptr;  // the Euler-parameter record of a kind-4 tree joint
  int32_t OfsetIndex = 0;
  int32_t sJointType = -1;
  int32_t sCoorIndex = -1;  // coordinates of the subsystem before the joint's first
  bool sExtJoint = false;
  bool sJointCut = false;
  int32_t jSubs = 0;
  int32_t jBody1 = 0, jBody2 = 0;
  int32_t jSubs1 = 0, jSubs2 = 0;
  int32_t fsNDOF = 0;
  int32_t jDirection = 1;  // below 1: entered in reverse, coordinates numbered from the end
  int32_t iTranslation = 0;  // quaternion joint: offset of its first translation
  int32_t iEuler = 0;        // quaternion joint: offset of its first Euler parameter
  // the reaction at the joint point on body 2, global axes (set for output)
  TVector3 jForce{0.0, 0.0, 0.0}, jMoment{0.0, 0.0, 0.0};
  // the run's result histories of the joint (as many as the model joint's fNResults)
  std::vector<std::vector<double>> Results;
};

class TSimJointList : public TOOList<TSimJoint> {
 public:
  TSimJoint* GetItem(int32_t index0) const { return index0 >= 0 && index0 < Count() ? Items(index0) : nullptr; }
};

// a tree joint with quaternion coordinates
class TSimQuaternion {
 public:
  virtual ~TSimQuaternion() = default;
  int32_t iquater = 0;   // first Euler-parameter index
  int32_t iqdepend = 0;  // the dependent Euler parameter (integration methods)
  // set by the preparation for a solve (integration/euler_parameters.h): the
  // independent parameters' indices (ascending), d q_dep / d q_m, the
  // dependent parameter's second-order terms per level, and its corrector
  // terms while the solver works on the packed layout
  std::array<int32_t, 3> qundep{0, 0, 0};
  std::array<double, 3> dquater{0.0, 0.0, 0.0};
  std::array<double, 3> gquater{0.0, 0.0, 0.0};
  std::array<double, 3> fc{0.0, 0.0, 0.0};
};

}  // namespace qw
