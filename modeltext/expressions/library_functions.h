#pragma once
// The functions of the expression library: smooth steps, the impact force
// law, conditional and extreme values, and the kinematic (marker) functions
// of points, frames and joints. The kinematic functions compute nothing
// themselves: each holds an entry ExtCompute that the simulation module binds
// to its run-time routine at start-up; unbound, they give 0.
#include <cstdint>
#include <functional>
#include <span>

#include "modeltext/expressions/function_library.h"

namespace qw {

// run-time routines; the pointers are the model elements named by the call
// (null for an absent one)
using T2PtrFunction = std::function<double(TBasicElement* Pointer1, TBasicElement* Pointer2)>;
using T3PtrFunction =
    std::function<double(TBasicElement* Pointer1, TBasicElement* Pointer2, TBasicElement* Pointer3)>;
using T4PtrFunction = std::function<double(TBasicElement* Pointer1, TBasicElement* Pointer2,
                                           TBasicElement* Pointer3, TBasicElement* Pointer4)>;
using TCoordFunction = std::function<double(TBasicElement* Pointer1, int32_t Index1, int32_t Index2)>;
using TPointerIndexFunction = std::function<double(TBasicElement* Pointer, int32_t Index)>;
using TGeneralAngleFunction =
    std::function<double(TBasicElement* Pointer1, TBasicElement* Pointer2, int32_t Index1, int32_t Index2)>;

// an evaluated integer argument: rounded half to even, clamped to the
// Integer range, 0 for NaN
int32_t RoundIntegerArgument(double Value);

// ---- value functions ----

// step(_x, _x0, _h0, _x1, _h1): the cubic step from h0 at x0 to h1 at x1
class TQWStep : public TQWCustomFunction {
 public:
  TQWStep();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};
// dstep: the step's derivative with respect to d = (x - x0)/(x1 - x0)
class TQWDStep : public TQWStep {
 public:
  TQWDStep();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};
// ddstep: the second derivative with respect to d
class TQWDDStep : public TQWStep {
 public:
  TQWDDStep();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};

// impact(_x, _v, _l0, _c_stiff, _stiff_exponent, _c_damp, _dx_damp): for
// x < l0 the force c_stiff*(l0 - x)^stiff_exponent - s*v, with the damping s
// rising smoothly from 0 at l0 to c_damp at l0 - dx_damp; never negative;
// 0 for x >= l0
class TQWImpact : public TQWCustomFunction {
 public:
  TQWImpact();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};

// if(condition, less, equal, greater)
class TQWIf : public TQWCustomFunction {
 public:
  TQWIf();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};
// min(x1, x2): the first when it is less, else the second
class TQWMin : public TQWCustomFunction {
 public:
  TQWMin();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};
// max(x1, x2): the second when the first is less, else the first
class TQWMax : public TQWMin {
 public:
  TQWMax();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};
// arctan2(s, c)
class TQWArctan2 : public TQWCustomFunction {
 public:
  TQWArctan2();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
};

// ---- joint coordinates and body inertia ----

// coordinate(_joint, _index, _type): coordinate index of the joint; type 0
// its position, 1 its velocity, 2 its acceleration
class TQWCoordinate : public TQWCustomFunction {
 public:
  TQWCoordinate();
  bool DependsOnModelState() const override { return true; }
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  TCoordFunction ExtCompute;
};

// bodyinertia(_inertia_name, _body_name): "m", "ix", "iy", "iz", "ixy",
// "ixz", "iyz", "cx", "cy" or "cz" of the body. The component is the call's
// own first argument (resolved to its StandardNameList entry).
class TQWBodyInertia : public TQWCustomFunction {
 public:
  TQWBodyInertia();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  TPointerIndexFunction ExtCompute;
};

// ---- marker functions: the first point or frame relative to the second
// (absent: the ground), components along the axes of a frame (absent: the
// global axes) ----

class TMarkerFunction : public TQWCustomFunction {};

// dm(_to_point, [_from_point]): distance
class TQWDistanceM : public TMarkerFunction {
 public:
  TQWDistanceM();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T2PtrFunction ExtCompute;
};
// dx, dy, dz(_to_point, [_from_point], [_SC_component])
class TQWDistanceAxis : public TMarkerFunction {
 public:
  explicit TQWDistanceAxis(const char* AName);
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T3PtrFunction ExtCompute;
};
class TQWDistanceX final : public TQWDistanceAxis {
 public:
  TQWDistanceX() : TQWDistanceAxis("dx") {}
};
class TQWDistanceY final : public TQWDistanceAxis {
 public:
  TQWDistanceY() : TQWDistanceAxis("dy") {}
};
class TQWDistanceZ final : public TQWDistanceAxis {
 public:
  TQWDistanceZ() : TQWDistanceAxis("dz") {}
};

// vm(_to_point, [_from_point], [_SC_deriv]): speed, derivative in _SC_deriv
class TQWVelocityM : public TMarkerFunction {
 public:
  TQWVelocityM();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T3PtrFunction ExtCompute;
};
// vx, vy, vz(_to_point, [_from_point], [_SC_component], [_SC_deriv])
class TQWVelocityAxis : public TMarkerFunction {
 public:
  explicit TQWVelocityAxis(const char* AName);
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T4PtrFunction ExtCompute;
};
class TQWVelocityX final : public TQWVelocityAxis {
 public:
  TQWVelocityX() : TQWVelocityAxis("vx") {}
};
class TQWVelocityY final : public TQWVelocityAxis {
 public:
  TQWVelocityY() : TQWVelocityAxis("vy") {}
};
class TQWVelocityZ final : public TQWVelocityAxis {
 public:
  TQWVelocityZ() : TQWVelocityAxis("vz") {}
};
// vr(_to_point, [_from_point]): the rate of change of the distance
class TQWVelocityR : public TMarkerFunction {
 public:
  TQWVelocityR();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T3PtrFunction ExtCompute;  // given the two points and no third
};

// ax, ay, az(_to_SC, [_from_SC]) and the angle sequences; yaw, pitch, roll
// (axes 3 2 1) and psi, theta, phi (axes 3 1 3) are made continuous by the
// calculator
class TQWAngle : public TMarkerFunction {
 public:
  explicit TQWAngle(const char* AName, bool AAngleVar = false);
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T2PtrFunction ExtCompute;
};
class TQWAngleX final : public TQWAngle {
 public:
  TQWAngleX() : TQWAngle("ax") {}
};
class TQWAngleY final : public TQWAngle {
 public:
  TQWAngleY() : TQWAngle("ay") {}
};
class TQWAngleZ final : public TQWAngle {
 public:
  TQWAngleZ() : TQWAngle("az") {}
};
class TQWYaw final : public TQWAngle {
 public:
  TQWYaw() : TQWAngle("yaw", true) {}
};
class TQWPitch final : public TQWAngle {
 public:
  TQWPitch() : TQWAngle("pitch", true) {}
};
class TQWRoll final : public TQWAngle {
 public:
  TQWRoll() : TQWAngle("roll", true) {}
};
class TQWPsi final : public TQWAngle {
 public:
  TQWPsi() : TQWAngle("psi", true) {}
};
class TQWTheta final : public TQWAngle {
 public:
  TQWTheta() : TQWAngle("theta", true) {}
};
class TQWPhi final : public TQWAngle {
 public:
  TQWPhi() : TQWAngle("phi", true) {}
};

// angle(_to_SC, _angle_type, _index, [_from_SC]): angle index (1..3) of the
// axis sequence angle_type (0..11); 0 outside these ranges
class TQWGeneralAngle : public TMarkerFunction {
 public:
  TQWGeneralAngle();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  TGeneralAngleFunction ExtCompute;
};

// incang(_to_point1, _from_point, _to_point2): the included angle at
// _from_point; its own routine with three points
class TQWIncAng : public TQWAngle {
 public:
  TQWIncAng();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T3PtrFunction ExtCompute;
};

// wm(_to_SC, [_from_SC]): magnitude of the angular velocity
class TQWAVelocityM : public TMarkerFunction {
 public:
  TQWAVelocityM();
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T2PtrFunction ExtCompute;
};
// wx, wy, wz(_to_SC, [_from_SC], [_SC_component]); also the angular
// accelerations wdtx, wdty, wdtz
class TQWAVelocityAxis : public TMarkerFunction {
 public:
  explicit TQWAVelocityAxis(const char* AName);
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T3PtrFunction ExtCompute;
};
class TQWAVelocityX final : public TQWAVelocityAxis {
 public:
  TQWAVelocityX() : TQWAVelocityAxis("wx") {}
};
class TQWAVelocityY final : public TQWAVelocityAxis {
 public:
  TQWAVelocityY() : TQWAVelocityAxis("wy") {}
};
class TQWAVelocityZ final : public TQWAVelocityAxis {
 public:
  TQWAVelocityZ() : TQWAVelocityAxis("wz") {}
};

// magnitudes of accelerations: accm of points, wdtm of frames
class TQWAccM : public TMarkerFunction {
 public:
  TQWAccM(const char* AName, TArgumentType Kind, const char* ToTemplate, const char* FromTemplate);
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T2PtrFunction ExtCompute;
};
// accm(_to_point, [_from_point])
class TQWAccelerationM final : public TQWAccM {
 public:
  TQWAccelerationM();
};
// wdtm(_to_SC, [_from_SC])
class TQWAAccelerationM final : public TQWAccM {
 public:
  TQWAAccelerationM();
};
// accx, accy, accz(_to_point, [_from_point], [_SC_component])
class TQWAccAxis : public TMarkerFunction {
 public:
  explicit TQWAccAxis(const char* AName);
  double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs) override;
  T3PtrFunction ExtCompute;
};
class TQWAccelerationX final : public TQWAccAxis {
 public:
  TQWAccelerationX() : TQWAccAxis("accx") {}
};
class TQWAccelerationY final : public TQWAccAxis {
 public:
  TQWAccelerationY() : TQWAccAxis("accy") {}
};
class TQWAccelerationZ final : public TQWAccAxis {
 public:
  TQWAccelerationZ() : TQWAccAxis("accz") {}
};
// wdtx, wdty, wdtz(_to_SC, [_from_SC], [_SC_component])
class TQWAAccelerationX final : public TQWAVelocityAxis {
 public:
  TQWAAccelerationX();
};
class TQWAAccelerationY final : public TQWAVelocityAxis {
 public:
  TQWAAccelerationY();
};
class TQWAAccelerationZ final : public TQWAVelocityAxis {
 public:
  TQWAAccelerationZ();
};

// ---- functions that only the generated task code computes ----

// integral(_right_hand_side)
class TQWDiff : public TQWCustomFunction {
 public:
  TQWDiff();
  double ic = 0;
};
// varval(expression)
class TQWVarVal : public TQWCustomFunction {
 public:
  TQWVarVal();
};
// dif(integer)
class TQWDif : public TQWCustomFunction {
 public:
  TQWDif();
};
// dif1(_index)
class TQWDif1 : public TQWCustomFunction {
 public:
  TQWDif1();
  int32_t Index = 0;
};
// akispl(expression, expression, integer, [integer])
class TQWAkiSpl : public TQWCustomFunction {
 public:
  TQWAkiSpl();
};
// aryval(integer, integer)
class TQWAryVal : public TQWCustomFunction {
 public:
  TQWAryVal();
};
// gforce and joint: four integers
class TQWGForce : public TQWCustomFunction {
 public:
  TQWGForce();
};
class TQWJoint : public TQWCustomFunction {
 public:
  TQWJoint();
};

// Start-up: makes the library, when it does not exist yet, with its
// functions from "coordinate" to "bodyinertia" ("dstep" and "ddstep" are
// appended by the simulation module).
void InitFunctionLibrary();

}  // namespace qw
