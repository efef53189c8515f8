/*
 * Holds the force state of run-time elements and adds it to the load sums of the two connected
 * bodies. AddForce remembers the points and the moment flag, so AddForceWithoutComputing can apply
 * the stored force again without a new evaluation. Loads are accumulated, so each call adds to
 * what the bodies already carry.
 */
#include "simulation/sim_force.h"

#include <algorithm>

#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace qw {

namespace {

void ClearBlock(TJacobiBlock& b) {
  for (auto& row : b.p)
    for (TMatrix3& m : row) m = TMatrix3{};
}

}  // namespace

// ---- TSimForce ----

TSimForce::TSimForce(TBasicElement* AParent) : TSimBiLinkElement(AParent) { TSimForce::SetStiff(true); }

// Switching either way zeroes the current force and moments, so nothing from before the switch is
// applied again; the stored copies stay.
void TSimForce::SetEnabled(bool Value) {
  TSimBiLinkElement::SetEnabled(Value);
  Force = {0.0, 0.0, 0.0};
  Moments = {};
}

// Keeps a single copy, overwritten by each call; the points of application are not part of it.
void TSimForce::StoreResults() {
  stForce = Force;
  stMoments = Moments;
}

void TSimForce::ReStoreResults() {
  Force = stForce;
  Moments = stMoments;
}

// ---- TSimAppliedForce ----

TSimAppliedForce::TSimAppliedForce(TBasicElement* AParent) : TSimForce(AParent) {
  fAddJacobianMatrix = nullptr;
  ForceComputed = JA11Presented = true;
  JA12Presented = JA22Presented = false;
  PElement = nullptr;
}

TSimAppliedForce::~TSimAppliedForce() {
  Hk1.clear();
  Hk2.clear();
}

void TSimAppliedForce::Init(TRunData& run) {
  TSimForce::Init(run);
  SkipJacobian1 = SkipJacobian2 = false;
}

// The block is zeroed with the force so that no earlier derivatives outlast the switch.
void TSimAppliedForce::SetEnabled(bool Value) {
  TSimForce::SetEnabled(Value);
  ClearBlock(J11);
}

void TSimAppliedForce::AddForceWithoutComputing(TRunData& /*run*/) {
  AddForce(Force, Moments[0], Moments[1], Points[0], Points[1], fLastWithMoments);
}

void TSimAppliedForce::AddForce(const TVector3& F, const TVector3& M1, const TVector3& M2, const TVector3& P1,
                                const TVector3& P2, bool WithMoments) {
  Points[0] = P1;
  Points[1] = P2;
  fLastWithMoments = WithMoments;
  // body 2: the force, its moment about the origin in body axes
  if (ibody2 >= 1 && SimBody2) {
    Vec3AddTo(SimBody2->applForce, F);
    SimBody2->afrcPresented = true;
    // Ai0Body turns F into body axes before the cross product, since P2 is given there. With
    // aligned axes, P2 = (1,0,0) and F = (0,0,10) add (0,-10,0).
    Vec3AddTo(SimBody2->applMoment, v3::Cross(P2, v3::Mul(SimBody2->Ai0Body(), F)));
    if (WithMoments) Vec3AddTo(SimBody2->applMoment, M2);
    SimBody2->atrqPresented = true;
  }
  // body 1: the opposite force; the moments keep their own signs
  if (ibody1 >= 1 && SimBody1) {
    // An end with index below 1 or no body is skipped, and the other end still gets its load.
    Vec3SubFrom(SimBody1->applForce, F);
    SimBody1->afrcPresented = true;
    Vec3SubFrom(SimBody1->applMoment, v3::Cross(P1, v3::Mul(SimBody1->Ai0Body(), F)));
    if (WithMoments) Vec3AddTo(SimBody1->applMoment, M1);
    SimBody1->atrqPresented = true;
  }
}

// UpperCoordinate and LowerCoordinate: force_coordinate_band.cpp (they read the subsystems' shifts)

}  // namespace qw
