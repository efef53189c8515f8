/*
 * Declares the signature of each library function and computes those values that can be computed
 * here. A constructor sets the name and passes SetArguments the number of required arguments, then
 * the argument kinds and their templates; kinds beyond that number are optional. At evaluation,
 * Compute gets numbers in R and model elements or standard names in P, each list counted
 * separately from 0. Value functions work from R alone, while the kinematic ones hand the elements
 * to the routine bound in their ExtCompute. InitFunctionLibrary creates the objects that hold
 * those routines, so it has to run before they are bound.
 */
#include "modeltext/expressions/library_functions.h"

#include <climits>
#include <cmath>

#include "foundation/vector3.h"

namespace qw {

namespace {

// the element of pointer argument i, null when absent
TBasicElement* Ptr(std::span<const TPointerArgument> P, size_t i) {
  // An omitted optional argument can leave P shorter than the signature, so the size is tested
  // before the read: with one entry in P, Ptr(P, 1) gives null.
  return i < P.size() ? P[i].Element : nullptr;
}

// the run-time routine's value, 0 when it is not bound
template <class F, class... A>
double Bound(const F& Routine, A... Args) {
  // Calling an empty std::function throws std::bad_function_call, so the test is what turns an
  // unbound routine into 0.
  return Routine ? Routine(Args...) : 0.0;
}

// The order is part of the contract: the position of a name is the index passed on to ExtCompute
// or LookupBodyInertia, so "iz" is 3 and "cx" is 7. Moving an entry would silently select another
// component.
const char* const kInertiaNames[10] = {"m", "ix", "iy", "iz", "ixy", "ixz", "iyz", "cx", "cy", "cz"};

}  // namespace

int32_t RoundIntegerArgument(double Value) {
  // NaN fails both limit comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(Value)) return 0;
  // Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(Value);
  // The limits are compared as doubles, which hold both exactly, before the cast; casting an
  // out-of-range value would be undefined. So 3e9 becomes 2147483647, and infinities are clamped
  // too.
  if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// ---- value functions ----

TQWStep::TQWStep() {
  Name = "step";
  SetArguments(5, {atAllTypeFunction, atConst, atConst, atConst, atConst},
               {"_x", "_x0", "_h0", "_x1", "_h1"});
  CanTime = true;
}

double TQWStep::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  if (R.size() < 5) return 0;
  return SmoothStep(R[0], R[1], R[2], R[3], R[4]);
}

// The TQWStep constructor has already run, so the five arguments and CanTime are kept and only the
// name is replaced.
TQWDStep::TQWDStep() { Name = "dstep"; }

double TQWDStep::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  if (R.size() < 5) return 0;
  // The result is per unit of d, not of x. For the slope over x the caller divides by x1 - x0:
  // with x0 = 0 and x1 = 2, by 2.
  return SmoothStepD1(R[0], R[1], R[2], R[3], R[4]);
}

TQWDDStep::TQWDDStep() { Name = "ddstep"; }

double TQWDDStep::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  if (R.size() < 5) return 0;
  // As this is the second derivative by d, conversion to x takes the square of x1 - x0: for a
  // width of 2, divide by 4.
  return SmoothStepD2(R[0], R[1], R[2], R[3], R[4]);
}

TQWImpact::TQWImpact() {
  Name = "impact";
  SetArguments(7,
               {atGeneralFunction, atGeneralFunction, atConst, atConst, atConst, atConst, atConst},
               {"_x", "_v", "_l0", "_c_stiff", "_stiff_exponent", "_c_damp", "_dx_damp"});
}

double TQWImpact::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  if (R.size() < 7) return 0;
  const double x = R[0], v = R[1], l0 = R[2], stiff = R[3], exponent = R[4], damp = R[5],
               dxDamp = R[6];
  // Written as a negation so that a NaN x also returns 0. Past this line l0 - x is positive, so
  // pow below never sees a negative base, even with a fractional exponent.
  if (!(x < l0)) return 0;
  // elastic part on the penetration, damping that grows over dx_damp
  const double s = SmoothStep(x, l0 - dxDamp, damp, l0, 0);
  // With l0 = 10, x = 9, stiff = 100, exponent = 1, damp = 5 and dx_damp = 1, the damping has
  // reached its full 5. A speed v of 2 gives 100 - 10 = 90; v = 30 gives 100 - 150 = -50, which
  // the next line turns into 0. A negative v adds to the force.
  const double f = stiff * std::pow(l0 - x, exponent) - s * v;
  return f >= 0 ? f : 0;
}

TQWIf::TQWIf() {
  Name = "if";
  SetArguments(4, {atAllTypeFunction, atAllTypeFunction, atAllTypeFunction, atAllTypeFunction},
               {"_expr_condition", "_expr_less", "_expr_equal", "_expr_greater"});
  CanTime = true;
}

double TQWIf::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  // All four arguments arrive as finished values, so this only selects one; the branches not
  // chosen have been evaluated as well.
  if (R.size() < 4) return 0;
  if (R[0] < 0) return R[1];
  // The comparison is exact: a condition of 1e-12 already takes the "greater" value, and so does
  // NaN, which fails both tests.
  if (R[0] == 0) return R[2];
  return R[3];
}

TQWMin::TQWMin() {
  Name = "min";
  SetArguments(2, {atAllTypeFunction, atAllTypeFunction}, {"_x1", "_x2"});
  CanTime = true;
}

double TQWMin::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  if (R.size() != 2) return 0;
  // A NaN makes the comparison false and so yields the second argument: min(NaN, 3) is 3, but
  // min(3, NaN) is NaN.
  return R[0] < R[1] ? R[0] : R[1];
}

TQWMax::TQWMax() { Name = "max"; }

double TQWMax::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  if (R.size() != 2) return 0;
  // Here a failed comparison yields the first argument, so max(NaN, 3) is NaN while max(3, NaN) is
  // 3.
  return R[0] < R[1] ? R[1] : R[0];
}

TQWArctan2::TQWArctan2() {
  Name = "arctan2";
  SetArguments(2, {atAllTypeFunction, atAllTypeFunction}, {"_s", "_c"});
}

double TQWArctan2::Compute(std::span<const double> R, std::span<const TPointerArgument>) {
  if (R.size() < 2) return 0;
  // The sine part comes first. The signs of both choose the quadrant, in radians: arctan2(1, -1)
  // is about 2.356, and a zero _c needs no special case.
  return std::atan2(R[0], R[1]);
}

// ---- joint coordinates and body inertia ----

TQWCoordinate::TQWCoordinate() {
  Name = "coordinate";
  SetArguments(3, {atJoint, atInteger, atInteger}, {"_joint", "_index", "_type"});
}

double TQWCoordinate::Compute(std::span<const double> R, std::span<const TPointerArgument> P) {
  if (!ExtCompute || R.size() < 2) return 0;
  // The joint is in P, so _index is R[0] although it stands second in the call: coordinate(j, 2,
  // 1) passes index 2 and type 1. Neither is range-checked here; the bound routine receives them
  // as rounded.
  return ExtCompute(Ptr(P, 0), RoundIntegerArgument(R[0]), RoundIntegerArgument(R[1]));
}

TQWBodyInertia::TQWBodyInertia() {
  Name = "bodyinertia";
  SetArguments(2, {atStandardIdent, atBody}, {"_inertia_name", "_body_name"});
  IsConstant = true;
  StandardNameList = std::make_unique<std::vector<std::string>>(std::begin(kInertiaNames),
                                                                std::end(kInertiaNames));
}

double TQWBodyInertia::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  // the component named in this call, not the one of the last verification
  const int32_t index = P.empty() ? -1 : P[0].StandardIdent;
  TBasicElement* body = Ptr(P, 1);
  // The sign test comes before the size comparison, and a missing body ends the call before either
  // source below is asked.
  if (index < 0 || !StandardNameList || index >= static_cast<int32_t>(StandardNameList->size()) || !body)
    return 0;
  // A bound routine takes precedence. Unlike the marker functions, this one still has a source
  // when unbound: the direct lookup, with 0 if that fails.
  if (ExtCompute) return ExtCompute(body, index);
  double value = 0;
  return LookupBodyInertia(body, index, value) ? value : 0.0;
}

// ---- marker functions ----

TQWDistanceM::TQWDistanceM() {
  Name = "dm";
  SetArguments(1, {atPoint, atPoint}, {"_to_point", "_from_point"});
}

double TQWDistanceM::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1));
}

// Shared by dx, dy and dz. The axis is stored nowhere but in the name, so what separates the three
// is the routine bound to each object's own ExtCompute.
TQWDistanceAxis::TQWDistanceAxis(const char* AName) {
  Name = AName;
  SetArguments(1, {atPoint, atPoint, atOrientedPoint},
               {"_to_point", "_from_point", "_SC_component"});
}

double TQWDistanceAxis::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1), Ptr(P, 2));
}

TQWVelocityM::TQWVelocityM() {
  Name = "vm";
  SetArguments(1, {atPoint, atPoint, atOrientedPoint}, {"_to_point", "_from_point", "_SC_deriv"});
}

double TQWVelocityM::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1), Ptr(P, 2));
}

TQWVelocityAxis::TQWVelocityAxis(const char* AName) {
  Name = AName;
  SetArguments(1, {atPoint, atPoint, atOrientedPoint, atOrientedPoint},
               {"_to_point", "_from_point", "_SC_component", "_SC_deriv"});
}

double TQWVelocityAxis::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1), Ptr(P, 2), Ptr(P, 3));
}

TQWVelocityR::TQWVelocityR() {
  Name = "vr";
  SetArguments(1, {atPoint, atPoint}, {"_to_point", "_from_point"});
}

double TQWVelocityR::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1), static_cast<TBasicElement*>(nullptr));
}

// The yaw, pitch, roll, psi, theta and phi classes pass true for AAngleVar; ax, ay, az and incang
// leave it false.
TQWAngle::TQWAngle(const char* AName, bool AAngleVar) {
  Name = AName;
  SetArguments(1, {atOrientedPoint, atOrientedPoint}, {"_to_SC", "_from_SC"});
  AngleVar = AAngleVar;
}

double TQWAngle::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1));
}

TQWGeneralAngle::TQWGeneralAngle() {
  Name = "angle";
  SetArguments(3, {atOrientedPoint, atInteger, atInteger, atOrientedPoint},
               {"_to_SC", "_angle_type", "_index", "_from_SC"});
  AngleVar = true;
}

double TQWGeneralAngle::Compute(std::span<const double> R, std::span<const TPointerArgument> P) {
  if (!ExtCompute || R.size() < 2) return 0;
  // The numbers and frames are regrouped: angle(a, 3, 2, b) arrives as R = {3, 2} and P = {a, b},
  // and the routine gets (a, b, 3, 2). Rounding precedes the range test, so an index of 3.4 counts
  // as 3 and is accepted.
  const int32_t sequence = RoundIntegerArgument(R[0]);
  const int32_t index = RoundIntegerArgument(R[1]);
  // twelve axis sequences, three angles each
  if (index < 1 || index > 3 || sequence < 0 || sequence > 11) return 0;
  return ExtCompute(Ptr(P, 0), Ptr(P, 1), sequence, index);
}

// The base constructor sets up two frames with the second optional; this call replaces that with
// three required points.
TQWIncAng::TQWIncAng() : TQWAngle("incang") {
  SetArguments(3, {atPoint, atPoint, atPoint}, {"_to_point1", "_from_point", "_to_point2"});
}

double TQWIncAng::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  // This is the class's own three-pointer ExtCompute, which hides the two-pointer one of TQWAngle.
  // A routine bound through a TQWAngle reference would land in the hidden member and leave this
  // result at 0.
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1), Ptr(P, 2));
}

TQWAVelocityM::TQWAVelocityM() {
  Name = "wm";
  SetArguments(1, {atOrientedPoint, atOrientedPoint}, {"_to_SC", "_from_SC"});
}

double TQWAVelocityM::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1));
}

TQWAVelocityAxis::TQWAVelocityAxis(const char* AName) {
  Name = AName;
  SetArguments(1, {atOrientedPoint, atOrientedPoint, atOrientedPoint},
               {"_to_SC", "_from_SC", "_SC_component"});
}

double TQWAVelocityAxis::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1), Ptr(P, 2));
}

// One body serves points and frames: Kind applies to both arguments, and the second is optional.
TQWAccM::TQWAccM(const char* AName, TArgumentType Kind, const char* ToTemplate,
                 const char* FromTemplate) {
  Name = AName;
  SetArguments(1, {Kind, Kind}, {ToTemplate, FromTemplate});
  CanForce = false;
}

double TQWAccM::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1));
}

TQWAccelerationM::TQWAccelerationM() : TQWAccM("accm", atPoint, "_to_point", "_from_point") {}

TQWAAccelerationM::TQWAAccelerationM() : TQWAccM("wdtm", atOrientedPoint, "_to_SC", "_from_SC") {}

TQWAccAxis::TQWAccAxis(const char* AName) {
  Name = AName;
  SetArguments(1, {atPoint, atPoint, atOrientedPoint},
               {"_to_point", "_from_point", "_SC_component"});
  CanForce = false;
}

double TQWAccAxis::Compute(std::span<const double>, std::span<const TPointerArgument> P) {
  return Bound(ExtCompute, Ptr(P, 0), Ptr(P, 1), Ptr(P, 2));
}

// The three angular accelerations reuse the signature and Compute of the angular velocities. Each
// object has its own ExtCompute, so it needs an acceleration routine bound to it separately from
// wx, wy and wz.
TQWAAccelerationX::TQWAAccelerationX() : TQWAVelocityAxis("wdtx") { CanForce = false; }
TQWAAccelerationY::TQWAAccelerationY() : TQWAVelocityAxis("wdty") { CanForce = false; }
TQWAAccelerationZ::TQWAAccelerationZ() : TQWAVelocityAxis("wdtz") { CanForce = false; }

// ---- functions of the generated code only ----

TQWDiff::TQWDiff() {
  // Expressions reach this class by the name "integral"; "dif" belongs to TQWDif.
  Name = "integral";
  SetArguments(1, {atGeneralFunction}, {"_right_hand_side"});
}

TQWVarVal::TQWVarVal() {
  Name = "varval";
  SetArguments(1, {atGeneralFunction}, {""});
}

TQWDif::TQWDif() {
  Name = "dif";
  SetArguments(1, {atInteger}, {""});
  CanDisplay = false;
}

TQWDif1::TQWDif1() {
  Name = "dif1";
  SetArguments(1, {atInteger}, {"_index"});
  CanDisplay = false;
}

TQWAkiSpl::TQWAkiSpl() {
  Name = "akispl";
  // Four kinds but three required: the last integer may be left out.
  SetArguments(3, {atGeneralFunction, atGeneralFunction, atInteger, atInteger}, {});
  CanDisplay = false;
}

TQWAryVal::TQWAryVal() {
  Name = "aryval";
  SetArguments(2, {atInteger, atInteger}, {});
  CanDisplay = false;
}

TQWGForce::TQWGForce() {
  Name = "gforce";
  SetArguments(4, {atInteger, atInteger, atInteger, atInteger}, {"", "", "", ""});
}

TQWJoint::TQWJoint() {
  Name = "joint";
  SetArguments(4, {atInteger, atInteger, atInteger, atInteger}, {"", "", "", ""});
}

// ---- the library at start-up ----

void InitFunctionLibrary() {
  // A repeated call keeps the existing objects, and with them the routines already bound to their
  // ExtCompute.
  if (FunctionLibrary) return;
  TFunctionLibrary& lib = CreateFunctionLibrary();
  // Each object is handed over as a unique_ptr, so the library owns it. Defining a new function
  // class does not register it; it needs an Add of its own.
  lib.Add(std::make_unique<TQWCoordinate>());
  lib.Add(std::make_unique<TQWDistanceM>());
  lib.Add(std::make_unique<TQWDistanceX>());
  lib.Add(std::make_unique<TQWDistanceY>());
  lib.Add(std::make_unique<TQWDistanceZ>());
  lib.Add(std::make_unique<TQWVelocityM>());
  lib.Add(std::make_unique<TQWVelocityX>());
  lib.Add(std::make_unique<TQWVelocityY>());
  lib.Add(std::make_unique<TQWVelocityZ>());
  lib.Add(std::make_unique<TQWVelocityR>());
  lib.Add(std::make_unique<TQWAngleX>());
  lib.Add(std::make_unique<TQWAngleY>());
  lib.Add(std::make_unique<TQWAngleZ>());
  lib.Add(std::make_unique<TQWGeneralAngle>());
  lib.Add(std::make_unique<TQWYaw>());
  lib.Add(std::make_unique<TQWRoll>());
  lib.Add(std::make_unique<TQWPitch>());
  lib.Add(std::make_unique<TQWTheta>());
  lib.Add(std::make_unique<TQWPsi>());
  lib.Add(std::make_unique<TQWPhi>());
  lib.Add(std::make_unique<TQWIncAng>());
  lib.Add(std::make_unique<TQWAVelocityM>());
  lib.Add(std::make_unique<TQWAVelocityX>());
  lib.Add(std::make_unique<TQWAVelocityY>());
  lib.Add(std::make_unique<TQWAVelocityZ>());
  lib.Add(std::make_unique<TQWAccelerationM>());
  lib.Add(std::make_unique<TQWAccelerationX>());
  lib.Add(std::make_unique<TQWAccelerationY>());
  lib.Add(std::make_unique<TQWAccelerationZ>());
  lib.Add(std::make_unique<TQWAAccelerationM>());
  lib.Add(std::make_unique<TQWAAccelerationX>());
  lib.Add(std::make_unique<TQWAAccelerationY>());
  lib.Add(std::make_unique<TQWAAccelerationZ>());
  lib.Add(std::make_unique<TQWImpact>());
  lib.Add(std::make_unique<TQWDiff>());
  lib.Add(std::make_unique<TQWStep>());
  lib.Add(std::make_unique<TQWIf>());
  lib.Add(std::make_unique<TQWMin>());
  lib.Add(std::make_unique<TQWMax>());
  lib.Add(std::make_unique<TQWArctan2>());
  lib.Add(std::make_unique<TQWAkiSpl>());
  lib.Add(std::make_unique<TQWAryVal>());
  lib.Add(std::make_unique<TQWDif1>());
  lib.Add(std::make_unique<TQWDif>());
  lib.Add(std::make_unique<TQWVarVal>());
  lib.Add(std::make_unique<TQWGForce>());
  lib.Add(std::make_unique<TQWJoint>());
  lib.Add(std::make_unique<TQWBodyInertia>());
}

}  // namespace qw
