#pragma once
// Cut joints: the joints that close kinematic loops. The tree is generated
// without them and each one supplies, at run time, the constraint rows that
// keep its loop closed (residuals at up to three levels, Jacobian rows over
// the coordinates of its bodies' subsystems, the reaction geometry), or acts
// as a stiff compliant spring and damper along its constrained directions.
// The generalized cut joint closes rotational, translational, six-degree-of-
// freedom and general joints; its own coordinates stay auxiliary variables.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/vector3.h"
#include "model/joints/joint_motion.h"
#include "simulation/run/cut_joint_run.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/task_interface.h"

namespace qw {

class TTreeInfo;

class TSimJoint;
class TSimSubsystem;
class TJoint;
class TSimCustomBody;

class TSimCutJoint : public TSimCutConstraint {
 public:
  // a kind sets NMaxConstraints and NLocalEquations before the base is built
  TSimCutJoint(TBasicElement* AParent, int32_t NMax, int32_t NLocal);
  ~TSimCutJoint() override;
  TSimCutJoint* AsCutJoint() override { return this; }

  int32_t NMaxConstraints = 0;
  bool CompliantOnly = false;
  TSimJoint* fSimJoint = nullptr;  // not owned
  TJoint* ModelJoint = nullptr;  // Parent when it is a model joint, resolved when made (not owned)
  TJointMotion OwnMotion;        // the motion while no run-time joint is set
  std::vector<int32_t> IndexSet, IndexSet2;  // 1-based coordinates, ascending
  double fcFrequency = 550.0;
  double fcBeta = 0.3;
  std::array<double, 6> dg0{};
  TVector3 RoFict1{0.0, 0.0, 0.0}, RoFict2{0.0, 0.0, 0.0};
  TQWSimpleEvent fOnCalculationStart;
  std::function<void(bool Accepted)> fOnCalculationEnd;
  double cStiffness = 0.0, cDamping = 0.0;
  bool ConnectionTroughPoint = false;
  std::array<TVector3, 2> centerMoment{};
  std::vector<std::array<double, 6>> ReactionGeometry;  // NMaxConstraints rows
  TMatrix3 AijAdditional{};
  TVector3 Force0{0.0, 0.0, 0.0}, Moment0{0.0, 0.0, 0.0};
  bool ComputedCompliant = false;
  // the point about which the compliant Jacobian moved the moment columns of
  // ReactionGeometry after the force was formed (zero while they stand as they were)
  TVector3 CompliantMomentShift{0.0, 0.0, 0.0};
  bool FirstComputation = false;
  // the points are detected again at the next constraint pass (set when the
  // points are refreshed from a model joint with automatic detection)
  bool DetectionPending = false;

  TSimJoint* SimJoint() const { return fSimJoint; }
  // the model joint's motion of the run: the run-time joint's, else the cut's own
  TJointMotion& Motion();
  virtual void SetSimJoint(TRunData& run, TSimJoint* Value);
  double GetcFrequency() const { return fcFrequency; }
  double GetcBeta() const { return fcBeta; }
  void SetcFrequency(double v);
  void SetcBeta(double v);

  void Init(TRunData& run) override;
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  // the attachment points of a model joint with automatic detection, from the
  // present configuration: written relative to the reference bodies, placed
  // on the joint's bodies, so the joint is closed where the bodies stand
  void ComputeAutoDetection(TRunData& run) override;
  // the compliant joint's force when it is compliant; nothing otherwise
  void Compute(TRunData& run) override;
  void AddForceWithoutComputing(TRunData& run) override;
  void ComputeAuxiliary(TRunData& run) override;
  void CorrectAuxiliaryVelocities(TRunData& run) override;
  virtual bool CurrentCompliant(const TRunData& run, bool Prediction);
  virtual void ReSetNConstraint(int32_t NewNConstraint);
  bool IsExternal() const override;

  // the stiffness and damping of the compliant joint from its frequency, ratio and mass
  void RefreshCompliant();
  // the preload that carries the initial reaction, falling linearly to zero
  void ComputeDG0(bool PointToPoint);
  // the compliant force of the constraint rows into Force and Moments[2]
  void CompliantForce();
  // the first iteration's force corrected for the coordinate increments of
  // the last right-hand side (dx[1]), its moments moved to the bodies as the
  // force's were
  void CorrectForce(const TRunData& run);

  // the 1-based accessors of the rows
  double& Deriv1(int32_t r, int32_t c) { return LocalDeriv1[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]; }
  double& Deriv2(int32_t r, int32_t c) { return LocalDeriv2[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]; }
  double& Residual(int32_t l, int32_t r) { return LocalConstraints[static_cast<size_t>(l - 1)][static_cast<size_t>(r - 1)]; }
  double& Reaction(int32_t r, int32_t c) { return ReactionGeometry[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]; }

 protected:
  // the zeroing every CalcConstraints starts with
  void ZeroRows(TRunData& run);
  // the run-time subsystems of the two bodies and of the element
  TSimSubsystem* Subsystem1(const TRunData& run) const;
  TSimSubsystem* Subsystem2(const TRunData& run) const;
  TSimSubsystem* ParentSubsystem(const TRunData& run) const;
  // the coordinates the body's position depends on (empty for the ground)
  const std::vector<int32_t>& Coords(int32_t which) const;
  // Jacobian row r of a point p (global axes) of body 1 and body 2 along direction n;
  // moment-only rows with n the angular direction (columns n . Omega_j)
  void PointRow(const TRunData& run, int32_t r, const TVector3& p1, const TVector3& p2, const TVector3& n);
  void AngularRow(const TRunData& run, int32_t r, const TVector3& w);
  // the compliant force applied to the bodies (moments moved to the body frames)
  void ApplyCompliant(const TRunData& run, const TVector3& P1, const TVector3& P2);
  // the compliant Jacobian blocks handed to the bodies
  void HandCompliantJacobian(const TRunData& run);
  static bool JacobianWanted(const TRunData& run);
};

// the cut of a rotational, translational, six-degree-of-freedom or general joint
class TSimCutGeneralized : public TSimCutJoint {
 public:
  explicit TSimCutGeneralized(TBasicElement* AParent);
  ~TSimCutGeneralized() override;

  NormRec GenerJoint{};
  std::vector<std::vector<double>> AuxDerivative;  // 6 rows of sNDOF: (T, Omega) per joint coordinate
  bool isCompliant = false;
  bool NumericOnly = false;

  void Init(TRunData& run) override;
  void SetSimJoint(TRunData& run, TSimJoint* Value) override;
  // the joint's relative position for the present coordinates, on body 2
  void ComputeAutoDetection(TRunData& run) override;
  void CalcConstraints(TRunData& run, bool Prediction) override;
  void GaussComputeConstraint(TRunData& run, int32_t nequations, int32_t& ndepend);

  double& Aux(int32_t r, int32_t k) { return AuxDerivative[static_cast<size_t>(r - 1)][static_cast<size_t>(k - 1)]; }
  int32_t sNDOF() const;

 private:
  // rows i and j exchanged in every array (row pointers, residual values)
  void SwapRows(int32_t i, int32_t j, int32_t levels, bool reactions);
  // row i := row i + f row k over the listed columns
  void AddRow(int32_t i, int32_t k, double f, int32_t levels, bool reactions, int32_t fromAux);
  void ScaleRow(int32_t i, double d, int32_t levels, bool reactions, int32_t fromAux);
  // the translational Jacobian rows of both bodies referred from the origin to the point P
  void ReferRowsTo(const TVector3& P);
};

// the cut joint made for a model joint: CreateSimCutJoint, sim_cut_joint_kinds.h

// for output: the moments of every cut joint of a subsystem reduced to the
// bodies' centres of mass (centerMoment, global axes)
void ComputeCutJointCenterMoments(TSimSubsystem& s);
// for output: the cut joints' reactions on the bodies of subsystem isubs (into
// RForce and RMoment); JointReaction stores the reaction at each joint point
using TCutJointReaction = std::function<void(TSimJoint* J, TSimCustomBody* body, const TVector3& F, const TVector3& M)>;
void AddCutJointReactions(const TRunData& run, int32_t isubs, const TCutJointReaction& JointReaction);

// the multipliers of a tree's constraint rows into its cut joints: DistributeCutReactions, cut_reactions.h

}  // namespace qw
