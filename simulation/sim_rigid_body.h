#pragma once
// The run-time rigid body: mass data refreshed from the model's texts, lazy
// kinematics of the body frame (from the task library, or all at once from
// the numeric tree: each body's step from its parent's), point kinematics,
// kinetic energy, each body's steps of the composite bodies with the
// generalized forces, of the mass matrix and of the articulated-body passes
// of numeric subsystems.
#include <cstdint>
#include <vector>

#include "simulation/sim_body.h"

namespace qw {

class TSimGeneralSubsystem;
class TJoint;
class TSimJoint;

class TSimRigidBody : public TSimCustomBody {
  // the subsystem's joint columns read the state the tree's pass left through Ai0Now and Ri0Now
  friend class TSimSubsystem;

 public:
  // subsystem: the run-time subsystem the body belongs to (not owned)
  TSimRigidBody(TBasicElement* AParent, TSimGeneralSubsystem* subsystem);

  TSimGeneralSubsystem* Subsystem = nullptr;
  // the rigid bodies among the children in the tree (OutBodySet), filled with it
  std::vector<TSimRigidBody*> TreeChildren;
  // the rigid body this one is a tree child of (null: none, or the ground)
  TSimRigidBody* TreeParent = nullptr;
  // the joint to the parent in the tree, resolved when the bodies are made (null: looked up)
  TSimJoint* OwnTreeJoint = nullptr;

  const TMatrix3& Ai0Body() override;
  const TVector3& Ri0Body() override;
  const TVector3& Vi0Body() override;
  const TVector3& Omi0Body() override;
  const TVector3& Wi0Body() override;
  const TVector3& Ei0Body() override;
  // the centre-of-mass offset in global axes
  const TVector3& Rc0Body();

  void Refresh() override;
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;

  // a global point in body axes
  TVector3 R0ToLocal(const TVector3& R0);
  // a point of Body's frame in this body's frame (from the cached fields)
  TVector3 RoToBody(const TVector3& Ro, const TSimRigidBody& Body) const;
  void GetBodyVeloc(const TVector3& ro, TVector3& Value, bool roGlobal);
  void GetBodyAccel(const TVector3& ro, TVector3& Value, bool roGlobal);
  // the 0-based entry of the Jacobian blocks for body (index, isubs); false when none
  bool GetBodyJacobianIndex(int32_t& index, int32_t isubs) const;

  // the frame, velocities and accelerations from the parent's and from the tree joint's
  // relative motion: this body's step of the body kinematics (its parent's done before)
  void KinematicsFromParent();
  // the composite body of this body and the bodies below it, from its own inertia and loads
  // and its children's composites (made before it), with the generalized forces of the
  // loads (and the composite columns when the tree computes its mass matrix): this body's
  // step of the composite inertia
  void CompositeFromChildren();
  // this body's rows of the mass matrix from its composite columns: its own block and its
  // blocks with the bodies above it (whose steps came before): this body's step of the
  // composite mass matrix
  void MassMatrixRows();
  // the mass matrix's blocks of this body's coordinates with those of the bodies above it
  void CalcMassMatrixAbove();
  double KineticEnergy() override;
  TSimRigidBody* AsRigidBody() override { return this; }

  // this body's steps of the articulated-body passes, after the pass with
  // forces that leaves the loads on the bodies: inward (its children's done
  // before), its own inertia and loads with its children's articulated ones,
  // and the articulated inertia and bias that go to the parent; outward (its
  // parent's done before), from the parent's change of acceleration (a
  // 6-vector at the global origin, linear part first; none for a body on the
  // ground) the joint accelerations into qdd (0-based by coordinate), and its
  // own change of acceleration for its children
  void ArticulatedInward();
  void ArticulatedOutward(std::vector<double>& qdd);

  // the orientation and the angular velocity as the task library gave them, read by the caller
  // (under its own floating-point guard) for many bodies at once; the readers then only read
  void TakeLibraryAi0(const TMatrix3& a);
  void TakeLibraryOmi0(const TVector3& w);
  // the accelerations are asked of the task library again on next use
  void ReleaseAccelerations() { Wi0Presented = Ei0Presented = false; }
  // the accelerations of the reference point and the angular ones, global axes, given by the run
  void SetAccelerations(const TVector3& w, const TVector3& e) {
    fWi0 = w;
    fEi0 = e;
    Wi0Presented = Ei0Presented = true;
  }
  // the body's state is valid (numeric subsystems set it all at once)
  void SetKinematicsPresented(bool value) {
    Ai0Presented = Ri0Presented = Omi0Presented = Vi0Presented = Wi0Presented = Ei0Presented = value;
  }
  // the whole state at once from a solver that integrates the bodies' own
  // coordinates: origin, orientation (R = Ri0 + Ai0^T P), velocities and
  // accelerations in global axes; the readers then only read
  void SetState(const TVector3& R, const TMatrix3& A, const TVector3& V, const TVector3& Om, const TVector3& W,
                const TVector3& E) {
    fRi0 = R;
    fAi0 = A;
    fVi0 = V;
    fOmi0 = Om;
    fWi0 = W;
    fEi0 = E;
    fRc0 = v3::MulT(A, rc);
    SetKinematicsPresented(true);
    Rc0Presented = true;
  }

 private:
  bool IsNumeric() const;
  // the orientations of the subsystem's bodies not read yet, from its task library under one
  // guard at the state the readers read; whether this body's is there
  bool LibraryOrientations();
  TSimJoint* TreeJoint(int32_t& first, int32_t& count) const;
  // the body's own mass, first moment, inertia about the origin and loads, all in global axes,
  // into the composite fields (the composite pass then adds the children's)
  void OwnInertiaAndLoads();
  // the articulated inertia and bias before the joint: the body's own and its children's
  void GatherArticulatedInertia();
  TSimCustomBody* ParentTreeBody() const;
  // the state the tree's pass left, without a call; the lazy readers of this class otherwise
  // the lazy readers' computations, when the value is not there yet
  const TVector3& ReadRi0();
  const TVector3& ReadVi0();
  const TVector3& ReadWi0();
  const TVector3& ReadOmi0();
  const TVector3& ReadEi0();
  const TMatrix3& Ai0Now() { return Ai0Presented ? fAi0 : TSimRigidBody::Ai0Body(); }
  const TVector3& Ri0Now() { return Ri0Presented ? fRi0 : TSimRigidBody::Ri0Body(); }
  const TVector3& Vi0Now() { return Vi0Presented ? fVi0 : TSimRigidBody::Vi0Body(); }
  const TVector3& Omi0Now() { return Omi0Presented ? fOmi0 : TSimRigidBody::Omi0Body(); }
  const TVector3& Wi0Now() { return Wi0Presented ? fWi0 : TSimRigidBody::Wi0Body(); }
  const TVector3& Ei0Now() { return Ei0Presented ? fEi0 : TSimRigidBody::Ei0Body(); }

  // the first coordinate and the count of the tree joint, from the last composite pass
  const TSimJoint* fCompositeJoint = nullptr;
  int32_t fCompositeFirst = 0, fCompositeCount = 0;
  // the joint's first column (sv, sw) as the mass matrix's pass reads it, by component
  // (sv.x, sw.x, sv.y, sw.y, sv.z, sw.z): the bodies below take their entries against it from
  // one place, both halves of each product side by side
  alignas(16) double fMassColumn[6] = {};
  // the joint has one coordinate with its composite column: the bodies below read fMassColumn
  bool fMassColumnReady = false;
  // the bodies up the tree, nearest first, for the mass matrix's pass: made again when the
  // parent or the parent's own list changed (each list made gets a new stamp)
  std::vector<const TSimRigidBody*> fAncestors;
  const TSimRigidBody* fAncestorsParent = nullptr;
  uint64_t fAncestorsStamp = 0, fAncestorsParentStamp = 0;
  bool fAncestorsMade = false;
  void UpdateAncestors();
  // the list made afresh, under the parent's present stamp
  void MakeAncestors(uint64_t parentStamp);
  // whether this body's own rows lie inside the subsystem's dense block, as a caller found it
  enum class TOwnRows : uint8_t { NotChecked, Inside, Outside };
  // CalcMassMatrixAbove with the check of the own rows the caller made
  void MassMatrixAbove(TOwnRows ownRows);
  // the row of this body's one coordinate (inside the dense block) left of its diagonal, from
  // its composite column sc paired by component (t.x, r.x, t.y, r.y, t.z, r.z)
  void MassRowAbove(const double* sc, double* row);
  // set by the mass matrix's pass, parents first: every body above has one coordinate with its
  // column kept in this pass, each left of the coordinate of the body below it
  bool fAboveReady = false;
  // this pass wrote the joint's column into the subsystem's column store at its coordinate
  bool fColumnStored = false;
  // in a subsystem that keeps the columns: this body's one column into the store, and its row
  // with its diagonal from there where the bodies just above kept theirs (sc1: its composite
  // column); false: the row is left to the caller
  bool StoredRow(const TVector6& sc1);
  // the bodies nearest above this one whose coordinates are those just left of its own, one
  // after the other, each with its column in the store in this pass
  int32_t fStoredRun = 0;
  // the block of this body's coordinates against those of the body a above it (rowsInside:
  // this body's own rows lie inside the dense block)
  void MassBlockWith(const TSimRigidBody& a, bool rowsInside);
  // the articulated-body scratch: the inertia and bias handed to the parent,
  // W = L^-1 U^T (n rows of 6), y = L^-1 u, the factor L of D = S^T IA S, and
  // the change of acceleration the outward pass hands to the children
  struct TArticulated {
    int32_t n = 0, first = 0;
    double PassIA[36], PassZ[6], W[36], y[6], L[36], S[36], a[6];
  } Art;

  TVector3 fRc0{0.0, 0.0, 0.0};
  bool Rc0Presented = false;
  bool Ai0Presented = false, Ri0Presented = false, Omi0Presented = false;
  bool Vi0Presented = false, Wi0Presented = false, Ei0Presented = false;
};

}  // namespace qw
