#pragma once
// The scalar torque (a torque about the axis of a frame on body 1, with a
// law of the angle between that frame and a frame on body 2) and the joint
// force (a generalised force along one coordinate of a joint, with a law of
// that coordinate and its rate).
#include <cstdint>
#include <functional>

#include "model/joints/joint_motion.h"
#include "simulation/forces/scalar_elements.h"

namespace qw {

class TETtvrv;
class TJoint;

// supplies the torque's coordinate, rate and axis instead of the bodies
using TGetCoordValue = std::function<void(double& x, double& v, TVector3& eVector)>;

class TSimScalarTrq : public TSimBipolarFrc {
 public:
  explicit TSimScalarTrq(TBasicElement* AParent);

  TMatrix3 A11l{}, A22l{};  // the torque frames on body 1 and body 2, in body axes
  double x_prev = 0.0;      // the angle at the last accepted step
  TGetCoordValue fOnGetCoordValue;

  void SetForceType(TScalarForceType Kind) override;
  // the law's parameters, then the frames (unless Flag)
  void RefreshExpressions(TRunData& run, bool Flag) override;
  // the angle of frame 2 about the axis of frame 1, in (-pi, pi]
  double GetCurrentLength() override;
  // the relative angular velocity about the axis
  double GetCurrentVelocity();
  void Compute(TRunData& run) override;
  // the stored moments (global axes) once more, each in its body's axes
  void AddForceWithoutComputing(TRunData& run) override;

 private:
  void ApplyMoments(const TRunData& run);
};

class TSimJointFrc : public TSimCustomScalarFrc {
 public:
  // the joint, the transformation whose coordinate the law drives
  TSimJointFrc(TJoint* AJoint, TETtvrv* AET);

  int32_t CoordinateIndex = 0;  // 1-based in the subsystem's coordinate vector
  bool CoordFromGlobalArray = false;
  TJointForceCell* ET = nullptr;  // receives force and Jacobian factor (numeric equations)
  TETtvrv* Transformation = nullptr;  // the transformation of the law (not owned)

  void SetForceType(TScalarForceType Kind) override;
  // only the law's parameters: the joint refreshes itself
  void RefreshExpressions(TRunData& run, bool Flag) override;
  double GetCurrentLength(const TRunData& run);
  void Compute(TRunData& run) override;
  // a cut joint's coordinates come after the subsystem's auxiliary variables
  void NewSizes(const TRunData& run);

 private:
  TJoint* fJoint = nullptr;
};

// the joint forces of a model opened with its numeric equations number their
// coordinate within the joint (1-based); with a task library the index is
// 11000 + 1000 * joint + running number + 10000000 * coordinate
int32_t JointForceIndex(bool Numeric, int32_t Joint, int32_t Running, int32_t Coordinate);

}  // namespace qw
