/*
 * Keeps the Jacobian blocks that force elements hand to a body and turns body points into global
 * ones. JArrayCount marks the live part of three parallel arrays, so a reader must stop there and
 * not at the vectors' size. Ai0Body maps global axes to body axes, hence MulT on the way back.
 */
#include "simulation/sim_body.h"

namespace qw {

TSimCustomBody::TSimCustomBody(TBasicElement* AParent) : TSimBasicElement(AParent) {
  Mat3Identity(FInertiaTensorO);
  Mat3Identity(FInertiaTensor);
  Mat3Identity(Ai0Body0);
  Mat3Identity(fAi0);
}

void TSimCustomBody::GetBodyPoint(const TVector3& P, TVector3& R, int32_t& Index, bool InGlobalAxes) {
  R = InGlobalAxes ? v3::Add(Ri0Body(), P) : v3::Add(Ri0Body(), v3::MulT(Ai0Body(), P));
}

void TSimCustomBody::AddJacobiBlock(int32_t BodyIndex, int32_t Subsystem, const TJacobiBlock& Block) {
  // One block is kept per pair of body and subsystem: a second block for body 3 of subsystem 1 is
  // added to the first.
  for (int32_t k = 0; k < JArrayCount; ++k) {
    const size_t i = static_cast<size_t>(k);
    if (JIndexArray[i] != BodyIndex || JSubsArray[i] != Subsystem) continue;
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) Mat3Add(JArray[i](a, b), Block(a, b), JArray[i](a, b));
    return;
  }
  // a refresh keeps the storage: entries behind the count are reused
  const size_t k = static_cast<size_t>(JArrayCount);
  if (JArray.size() <= k) JArray.resize(k + 1);
  if (JIndexArray.size() <= k) JIndexArray.resize(k + 1);
  if (JSubsArray.size() <= k) JSubsArray.resize(k + 1);
  JArray[k] = Block;
  JIndexArray[k] = BodyIndex;
  JSubsArray[k] = Subsystem;
  ++JArrayCount;
}

void TSimCustomBody::ClearAppliedForces() {
  applForce = applMoment = {0.0, 0.0, 0.0};
  afrcPresented = atrqPresented = false;
}

void TSimCustomBody::GetBodyPositionForDraw(TVector3& R, TMatrix3& A) {
  if (onGetBodyPositionForDraw) {
    onGetBodyPositionForDraw(subsIndex, bodyIndex, R, A);
    return;
  }
  R = Ri0Body();
  A = Ai0Body();
}

}  // namespace qw
