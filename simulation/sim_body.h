#pragma once
// Base of the run-time bodies: mass data, the sums of applied forces and
// moments, the Jacobian blocks handed over by force elements, the place of
// the body in its subsystem's tree, and the kinematic state. The state is
// the body's own: it starts at the body's place in its model frame and is
// moved by the numeric kinematics of the rigid body.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_element.h"

namespace qw {

class TBody;
class TQWCustomObject;
class TSimRigidBody;

// a 6x6 block in four 3x3 parts: [1][1] translation, [2][2] rotation
struct TJacobiBlock {
  TMatrix3 p[2][2];
  TMatrix3& operator()(int32_t i, int32_t j) { return p[i - 1][j - 1]; }
  const TMatrix3& operator()(int32_t i, int32_t j) const { return p[i - 1][j - 1]; }
};

using TGetBodyPositionForDraw = std::function<void(int32_t isubs, int32_t body, TVector3& R, TMatrix3& A)>;

class TSimCustomBody : public TSimBasicElement {
 public:
  // parent: the model body's rigid-body data, or the model itself for the base
  explicit TSimCustomBody(TBasicElement* AParent);

  TMatrix3 FInertiaTensorO{}, FInertiaTensor{};
  double FMass = 0.0;
  TVector3 rc{0.0, 0.0, 0.0};  // centre of mass, body frame
  bool rcPresented = false;
  int32_t bodyIndex = 0;  // 0 the base of the subsystem
  int32_t subsIndex = 1;
  int32_t AdjustedJoint = 0, AdjustedBody = 0, AdjustedDOF = 0;
  std::vector<TSimCustomBody*> OutBodySet;  // children in the tree
  TVector3 applForce{0.0, 0.0, 0.0};   // inertial frame
  TVector3 applMoment{0.0, 0.0, 0.0};  // body frame
  bool afrcPresented = false, atrqPresented = false;
  std::vector<TJacobiBlock> JArray;
  std::vector<int32_t> JIndexArray, JSubsArray;
  int32_t JArrayCount = 0;
  std::vector<int32_t> CoordArray;  // coordinates of the own subsystem the position depends on
  std::vector<TVector6> SComposite;  // one block per degree of freedom of the tree joint
  TVector3 Ri0Body0{0.0, 0.0, 0.0};
  TMatrix3 Ai0Body0{};
  TBody* ParentBody = nullptr;
  TQWCustomObject* OwnerModel = nullptr;  // the model whose base frame a base body stands for
  TGetBodyPositionForDraw onGetBodyPositionForDraw;
  // results of a step: applied, inertia and reaction loads (global axes)
  TVector3 AForce{0.0, 0.0, 0.0}, AMoment{0.0, 0.0, 0.0};
  TVector3 IForce{0.0, 0.0, 0.0}, IMoment{0.0, 0.0, 0.0};
  TVector3 RForce{0.0, 0.0, 0.0}, RMoment{0.0, 0.0, 0.0};
  // added mass: three 3x3 blocks of the 6x6 matrix
  bool hAddedMassPresented = false;
  TMatrix3 AM11{}, AM12{}, AM22{};
  // composite body of the subtree: mass, first moment and inertia about the global origin
  double mComposite = 0.0;
  TVector3 mrComposite{0.0, 0.0, 0.0};
  TMatrix3 InertiaComposite{};
  bool PositionComputed = false;

  double Mass() const { return FMass; }
  // kinematic state of the body origin
  virtual const TMatrix3& Ai0Body() { return fAi0; }
  virtual const TVector3& Ri0Body() { return fRi0; }
  virtual const TVector3& Vi0Body() { return fVi0; }
  virtual const TVector3& Omi0Body() { return fOmi0; }
  virtual const TVector3& Wi0Body() { return fWi0; }
  virtual const TVector3& Ei0Body() { return fEi0; }
  // the kinematics of the current state are computed again on next use
  virtual void Refresh() {}
  // R := Ri0 + Ai0^T P for a point in body axes, Ri0 + P for global axes
  virtual void GetBodyPoint(const TVector3& P, TVector3& R, int32_t& Index, bool InGlobalAxes);
  // adds a block for the partner body, or starts one
  void AddJacobiBlock(int32_t BodyIndex, int32_t Subsystem, const TJacobiBlock& Block);
  // the body's place in its model frame; the state starts there at rest
  void SetInitialPlace(const TVector3& R, const TMatrix3& A) {
    Ri0Body0 = fRi0 = R;
    Ai0Body0 = fAi0 = A;
  }
  void ClearAppliedForces();
  void GetBodyPositionForDraw(TVector3& R, TMatrix3& A);
  void Init(TRunData& /*run*/) override {}

  // the rigid body's kinetic energy (0 for another kind)
  virtual double KineticEnergy() { return 0.0; }
  // the body as a rigid body, null for another kind (no cast)
  virtual TSimRigidBody* AsRigidBody() { return nullptr; }

 protected:
  TMatrix3 fAi0{};
  TVector3 fRi0{0.0, 0.0, 0.0}, fVi0{0.0, 0.0, 0.0}, fOmi0{0.0, 0.0, 0.0};
  TVector3 fWi0{0.0, 0.0, 0.0}, fEi0{0.0, 0.0, 0.0};
};

// the bodies of a subsystem: item 0 is its base
class TSimBodyList : public TOOList<TSimCustomBody> {
 public:
  TSimCustomBody* GetItem(int32_t index) const { return index >= 0 && index < Count() ? Items(index) : nullptr; }
};

}  // namespace qw
