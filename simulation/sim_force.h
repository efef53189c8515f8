#pragma once
// Bases of the run-time force elements, contacts and cut joints: the force
// and moments an element applies, the points of application, the Jacobian
// blocks it hands to the implicit integrators, and the operations the
// run-time model calls on every element.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_body.h"
#include "simulation/sim_element.h"

namespace qw {

class TSimCutConstraint;
class TSimCutJoint;
class TSimCustomScalarFrc;

class TSimForce : public TSimBiLinkElement {
 public:
  explicit TSimForce(TBasicElement* AParent);
  TSimForce* AsForce() override { return this; }

  TVector3 stForce{0.0, 0.0, 0.0};
  std::array<TVector3, 2> stMoments{};
  bool fStiff = true;
  TVector3 Force{0.0, 0.0, 0.0};    // on body 2, inertial frame; body 1 takes its opposite
  std::array<TVector3, 2> Moments{};  // pure moments on body 1 and body 2
  std::array<TVector3, 2> Points{};   // points of the last AddForce, body frames

  bool GetStiff() const { return fStiff; }
  virtual void SetStiff(bool Value) { fStiff = Value; }
  void SetEnabled(bool Value) override;
  virtual void StoreResults();
  virtual void ReStoreResults();
};

struct TSquareMatrix;
// adds an element's own terms to a tree's step matrix of a run
using TPointerProcedure = std::function<void(TRunData& run, TSquareMatrix& Matrix)>;

class TSimAppliedForce;
// an element of a cut-joint list as a cut constraint or a cut joint; null for a
// null element or another kind
TSimCutConstraint* CutConstraintOf(TSimAppliedForce* f);
TSimCutJoint* CutJointOf(TSimAppliedForce* f);

class TSimAppliedForce : public TSimForce {
 public:
  explicit TSimAppliedForce(TBasicElement* AParent);
  ~TSimAppliedForce() override;

  TPointerProcedure fAddJacobianMatrix;
  std::vector<TVector6> Hk1, Hk2;  // flexible-body terms: kept empty
  TJacobiBlock J11{}, J12{};
  bool ForceComputed = true;
  bool JA11Presented = true;
  bool JA12Presented = false;
  bool JA22Presented = false;
  void* PElement = nullptr;  // the element-by-element solver's wrapper

  void Init(TRunData& run) override;
  void SetEnabled(bool Value) override;
  virtual TVector3 GetGlobalPoint(int32_t Index) const { return GlobalPoints.at(static_cast<size_t>(Index - 1)); }
  // computes the force for the current state of run and applies it
  virtual void Compute(TRunData& run) = 0;
  virtual void StepEnd(TRunData& /*run*/) {}
  virtual void AddFemJacobian() {}
  // applies the force last computed again (the stored force, moments and
  // points of the last AddForce), without computing it
  virtual void AddForceWithoutComputing(TRunData& run);

  // F on body 2 at P2 and -F on body 1 at P1 (points in the body frames);
  // with moments also M1 on body 1 and M2 on body 2, with their own signs
  void AddForce(const TVector3& F, const TVector3& M1, const TVector3& M2, const TVector3& P1, const TVector3& P2,
                bool WithMoments);
  void InitFlexHK() {}
  // the cut part of a gearing or point-on-curve contact; null for other elements
  virtual class TSimCutConstraint* CutPart() { return nullptr; }
  // the element as a cut constraint or a cut joint, null where it is not one (no cast)
  virtual TSimCutConstraint* AsCutConstraint() { return nullptr; }
  virtual TSimCutJoint* AsCutJoint() { return nullptr; }
  virtual TSimCustomScalarFrc* AsScalarFrc() { return nullptr; }
  // the smallest and the largest global coordinate either body depends on (in run)
  int32_t UpperCoordinate(const TRunData& run) const;
  int32_t LowerCoordinate(const TRunData& run) const;

 private:
  bool fLastWithMoments = false;
};

inline TSimCutConstraint* CutConstraintOf(TSimAppliedForce* f) { return f ? f->AsCutConstraint() : nullptr; }
inline TSimCutJoint* CutJointOf(TSimAppliedForce* f) { return f ? f->AsCutJoint() : nullptr; }

// the coordinate bound of a force that depends on no coordinate
inline constexpr int32_t kNoUpperCoordinate = 10000000;

}  // namespace qw
