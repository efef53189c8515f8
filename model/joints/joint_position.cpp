// Relative position of a joint: body 2 relative to body 1 from the joint data
// at the model's coordinates, for the placement of bodies and the drawing of
// coordinate axes; the model's services a joint asks of a run.
#include <algorithm>
#include <cstdint>
#include <numbers>
#include <vector>

#include "foundation/rotations.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/joints/joint.h"
#include "model/joints/joint_services.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/joint_math.h"
#include "model/model_core.h"
#include "model/services.h"

namespace qw {

namespace {

using joint_math::kDegToRad;
using joint_math::Normalized;
using joint_math::PostMultiply;

using namespace v3;

}  // namespace

// Computes where body 2 stands relative to body 1, as the offset r12 and rotation A12, together
// with the joint point and, for some kinds, the connection points on both bodies.
// CalcRelativePosition picks the calculation by joint kind: a walk along the transformation list,
// or a closed formula for a fictitious joint. The partial-chain methods switch off part of that
// list, run the same calculation, read r12 and A12, then run it again over the whole chain. Those
// members are thus both result and scratch space, and an initial pass has to fill r120 and A120
// before automatic placement reads them.
double CurrentModelTime() { return CallService(model::Services().CurrentModelTime, 0.0); }
bool AccelerationsRequested() { return CallService(model::Services().AccelerationsRequested, false); }

// ---------------------------------------------------------------- position

void TJoint::CalcRelativePosition(bool initial, bool autoPlace) {
  if (!JointData) return;
  if (IsGeneralKind(fElementType)) {
    ChainPosition(initial, fElementType == jk6Dof || fElementType == jkComm);
  } else if (fElementType == jkFict) {
    FictPosition(initial);
  } else if (fElementType == jkRod || fElementType == jkConVel) {
    // Only the joint point is set for these kinds; r12 and A12 keep whatever they held before.
    FJointPoint = JointData->nAttachmentPoints[0];
  } else {
    return;
  }
  if (initial) {
    r120 = r12;
    A120 = A12;
  }
  TBody* b1 = GetBody1();
  TBody* b2 = GetBody2();
  if (fAutoDetection && autoPlace && !initial && b1 && b2 && b2 != ExternalBody.get()) {
    // back onto the bodies' stored initial placement
    TMatrix3 t1, t2;
    Mat3Transpose(b1->Orientation0, t1);
    Mat3Mul(A12, t1, t2);
    PostMultiply(t2, b2->Orientation0);
    PostMultiply(t2, A120);
    A12 = t2;
    // The gap between the joint's initial end point and body 2's stored origin, taken in global
    // axes and then turned into body 2's axes; a zero gap leaves r12 as it is.
    const TVector3 d = Sub(Add(b1->Position0, Mul(b1->Orientation0, r120)), b2->Position0);
    const TVector3 t = MulT(b2->Orientation0, d);
    r12 = Sub(r12, Mul(A12, t));
  }
}

// Walks the list from body 1 to body 2, holding r in the axes of the frame reached so far, so a
// translation is simply added. An initial pass sets variable coordinates to zero but keeps
// constants and time-given values.
void TJoint::ChainPosition(bool initial, bool general) {
  auto* data = static_cast<TGeneralizedJoint*>(JointData.get());
  TMatrix3 a;  // accumulated inverse rotation: r12 = a^T r
  Mat3Identity(a);
  TVector3 r{0.0, 0.0, 0.0};
  FJointPoint = {0.0, 0.0, 0.0};
  bool connectSet = false, jointSet = false;
  const int32_t n = data->ETList.Count();
  for (int32_t i = 0; i < n; ++i) {
    TET* et = data->ETList[i];
    if (!et || !et->GetEnabled() || !et->ETData) continue;
    const int32_t kind = et->GetETType();
    if (et->IsTimeGiven()) {
      // the initial value of a time-given one: the function at t = 0
      double v = et->Time()->Value(0.0);
      if (kind == etRT) v /= kDegToRad;
      // The sign is turned here for the stored coordinate and turned back when the step is
      // applied, so the motion itself follows the function whatever the direction.
      if (direction < 0) v = -v;
      et->SetCoord0(v);
    }
    if (kind == etTC) {
      const TVector3& c = et->TC()->NumVector;
      // Outside the two general kinds, a constant translation in the last list slot is the
      // attachment point on body 2, measured from body 2's origin, hence subtracted.
      if (!general && i == n - 1)
        Vec3SubFrom(r, c);
      else
        Vec3AddTo(r, c);
      continue;
    }
    const TVector3 e = Normalized(et->Axis());
    if (kind != etRC && !connectSet) {
      // the body-1 side of the first coordinate, in body-1 coordinates
      FConnectPoint[0] = MulT(a, r);
      connectSet = true;
    }
    if (kind == etTV || kind == etTT) {
      double s = kind == etTV && initial ? 0.0 : et->Coord0();
      if (direction < 0) s = -s;
      Vec3AddTo(r, Scaled(e, s));
    } else {
      double theta = kind == etRV && initial ? 0.0 : et->Coord0();
      if (direction < 0 && kind != etRC) theta = -theta;
      if (theta != 0) {
        TMatrix3 rot, t;
        // The angle is negated because a holds the inverse rotation. With r = (1,0,0) and 90
        // degrees about z, r becomes (0,-1,0), and a transposed turns it back to (1,0,0).
        Mat3FromAxisAngle(e, rot, -theta * kDegToRad);
        Mat3Mul(rot, a, t);
        a = t;
        r = Mul(rot, r);
      }
      if (kind == etRC) continue;
    }
    if (!jointSet) {
      // Taken after the first non-constant step has moved, unlike the connection point, which is
      // taken before it.
      FJointPoint = MulT(a, r);
      jointSet = true;
    }
  }
  if (GetExternalEl() && Connected() && fExtConnectionPoint) Vec3SubFrom(r, fExtConnectionPoint->Value());
  r12 = MulT(a, r);
  if (!connectSet) FConnectPoint[0] = {0.0, 0.0, 0.0};
  Mat3Transpose(a, A12);
  if (!jointSet) FJointPoint = r12;
  // the body-2 side: the trailing constants walked back, in body-2 coordinates
  FConnectPoint[1] = {0.0, 0.0, 0.0};
  // m turns vectors of the frame reached so far into body 2's axes. The walk stops at the first
  // enabled non-constant step; a trailing general translation (0,0,2) gives the point (0,0,-2).
  TMatrix3 m;
  Mat3Identity(m);
  for (int32_t i = n - 1; i >= 0; --i) {
    TET* et = data->ETList[i];
    if (!et || !et->GetEnabled() || !et->ETData) continue;
    if (et->GetETType() == etRC) {
      TMatrix3 rot;
      Mat3FromAxisAngle(Normalized(et->Axis()), rot, -et->Coord0() * kDegToRad);
      PostMultiply(m, rot);
    } else if (et->GetETType() == etTC) {
      TVector3 c = et->TC()->NumVector;
      if (!general && i == n - 1) Vec3Negate(c);
      Vec3SubFrom(FConnectPoint[1], Mul(m, c));
    } else {
      break;
    }
  }
}

void TJoint::FictPosition(bool initial) {
  auto* d = static_cast<TFictJoint*>(JointData.get());
  const TVector3& ro1 = d->nAttachmentPoints[0];
  const TVector3& ro2 = d->nAttachmentPoints[1];
  TBody* b1 = GetBody1();
  TBody* b2 = GetBody2();
  if (!fCutJoint) {
    TVector3 t{0.0, 0.0, 0.0};
    // A disabled translation counts as zero, whatever its stored coordinate says.
    if (!initial)
      for (int32_t k = 1; k <= 3; ++k) t(k) = d->TranslationsEnabled[static_cast<size_t>(k - 1)] ? d->Coordinates(k) : 0.0;
    TMatrix3 a;
    if (initial)
      Mat3Identity(a);
    else
      Mat3FromAxisAngle(d->SimEVector, a, d->angle * kDegToRad);
    r12 = Sub(Add(ro1, t), Mul(a, ro2));
    A12 = a;
  } else if (b1 && b2 && b2 != ExternalBody.get()) {
    // A cut joint takes the rotation from the bodies' current orientations and picks r12 so that
    // both attachment points coincide.
    TMatrix3 t;
    Mat3Transpose(b1->Orientation, t);
    Mat3Mul(t, b2->Orientation, A12);
    r12 = Sub(ro1, Mul(A12, ro2));
  }
  FJointPoint = ro1;
  FConnectPoint[0] = ro1;
  FConnectPoint[1] = ro2;
}

// ---------------------------------------------------------------- partial chains

void TJoint::PositionWithDisabled(int32_t from, int32_t to) {
  TGeneralizedJoint* g = GeneralData();
  if (!g) return;
  std::vector<bool> saved;
  for (TET* et : g->ETList) saved.push_back(et && et->GetEnabled());
  for (int32_t i = std::max(0, from); i <= to && i < g->ETList.Count(); ++i)
    if (g->ETList[i]) g->ETList[i]->SetEnabled(false);
  CalcRelativePosition(false, false);
  for (int32_t i = 0; i < g->ETList.Count(); ++i)
    if (g->ETList[i]) g->ETList[i]->SetEnabled(saved[static_cast<size_t>(i)]);
}

void TJoint::GetETPosition(int32_t index, TVector3& position, TMatrix3& orientation) {
  TGeneralizedJoint* g = GeneralData();
  if (!g) return;
  PositionWithDisabled(index + 1, g->ETList.Count() - 1);
  position = r12;
  orientation = A12;
  // The full pass must precede the reversal below, which needs the whole chain's r12 and A12. With
  // no rotation, r12 = (0,0,5) and a step at (0,0,2), body 2 sees (0,0,-3).
  CalcRelativePosition(false, false);
  if (direction < 0) {
    // seen from the body-2 side
    position = MulT(A12, Sub(position, r12));
    TMatrix3 t, o;
    Mat3Transpose(A12, t);
    Mat3Mul(t, orientation, o);
    orientation = o;
  }
}

TMatrix3 TJoint::CalcA12PartialMatrix() {
  TMatrix3 m;
  Mat3Identity(m);
  TGeneralizedJoint* g = GeneralData();
  if (!g) return m;
  int32_t first = -1;
  for (int32_t i = 0; i < g->ETList.Count() && first < 0; ++i) {
    TET* et = g->ETList[i];
    if (et && et->ETData && et->GetEnabled() && et->IsNonConstant()) first = i;
  }
  if (first < 0) return m;
  // Switching off everything from the first non-constant step leaves just the rotation of the
  // leading constants.
  PositionWithDisabled(first, g->ETList.Count() - 1);
  m = A12;
  CalcRelativePosition(false, false);
  return m;
}

bool TJoint::CalcCoordinateVectorPoint(int32_t index, TVector3& axis, TMatrix3& frame, TVector3& point) {
  TGeneralizedJoint* g = GeneralData();
  if (!g) return false;
  TET* et = g->GetEnabledVariableET(index);
  if (!et) return false;
  const int32_t at = g->ETList.IndexOf(et);
  // The coordinate's own step stays on, so the point includes its displacement; turning about its
  // own axis does not change that axis.
  PositionWithDisabled(at + 1, g->ETList.Count() - 1);
  axis = Mul(A12, et->Axis());
  point = r12;
  TMatrix3 z;
  Mat3FromZAxis(et->Axis(), z);
  Mat3Mul(A12, z, frame);
  CalcRelativePosition(false, false);
  // A joint on the base body is carried on into the owner's axes by the owner's base placement.
  if (GetBody1() == BaseBody.get() && fElOwner) {
    const TMatrix3& o = fElOwner->baseOrientation;
    axis = Mul(o, axis);
    point = Add(Mul(o, point), fElOwner->basePosition);
    TMatrix3 f;
    Mat3Mul(o, frame, f);
    frame = f;
  }
  if (direction < 0) {
    point = MulT(A12, Sub(point, r12));
    axis = MulT(A12, axis);
    TMatrix3 t, f;
    Mat3Transpose(A12, t);
    Mat3Mul(t, frame, f);
    frame = f;
  }
  return true;
}

}  // namespace qw
