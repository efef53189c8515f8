// The numeric equations of a subsystem: the tree kinematics from the joints'
// relative motion, the generalized forces and the mass matrix of the bodies'
// tree, stage by stage at the state handed in.
#include <algorithm>

#include "linear/step_values.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/joint_services.h"
#include "simulation/algorithms/body_kinematics.h"
#include "simulation/algorithms/composite_inertia.h"
#include "simulation/algorithms/mass_matrix.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/run/run_data.h"
#include "simulation/run_joint_kinematics.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/subsystem_arrays.h"
#include "simulation/task_calls.h"

namespace qw {

using namespace v3;

void NumericKinematics(TRunData& run, TSimSubsystem& s, const TSubsystemState& state) {
  TSimCustomBody* base = s.ArrayOfBody.GetItem(0);
  if (!base) return;
  const DllConnRec& connection = run.State.DllConnection;
  // the local columns are new: the next CorrectSMatrix turns them again
  s.fSMatrixCorrected = false;
  // the relative motion of every joint, then the tree from the ground up
  // (whether the accelerations' parts are wanted asked once for all joints)
  const bool accelerationsRequested = AccelerationsRequested();
  int32_t q = 0;
  for (int32_t i = 0; i < s.SimJointList.Count(); ++i) {
    TSimJoint* J = s.SimJointList.GetItem(i);
    TJoint* E = J->fJoint;
    if (!E) continue;
    // a cut fictitious joint closes as a point-to-point cut from the bodies'
    // points: its Euler parameters are no coordinates of the run
    if (J->sJointCut && J->sJointType == jkFict) continue;
    ComputeJointKinematics(*E, *J, state, true, accelerationsRequested);
    if (J->sJointCut || J->sJointType != jkFict) continue;
    // Euler-parameter joints: the rates of the constraint solution
    const size_t k = static_cast<size_t>(s.fssindex - 1), qi = static_cast<size_t>(q++);
    if (s.fssindex < 1 || s.fssindex > connection.NSubsys || !connection.bQuaternion || !connection.eQuaternion ||
        !connection.bQuaternion[k] || !connection.eQuaternion[k])
      continue;
    // the model makes the data of a fictitious joint a TFictJoint
    auto* f = E->fElementType == jkFict ? static_cast<TFictJoint*>(E->JointData.get()) : nullptr;
    if (!f) continue;
    const int32_t o = J->fsNDOF == 7 ? 2 : -1;
    const TMatrix3& A = J->A12;
    const TVector3 r = Mul(A, f->nAttachmentPoints[1]);
    const double* eq = connection.eQuaternion[k][qi];
    J->e12 = Mul(A, TVector3{eq[0], eq[1], eq[2]});
    J->w12 = Add(J->w12, Cross(r, J->e12));
    const double* bq = connection.bQuaternion[k] + 9 * qi;
    for (int32_t c3 = 1; c3 <= 3; ++c3) {
      const size_t c = static_cast<size_t>(o + c3);
      if (2 * c + 1 >= J->SLocalJointMatrix.size()) break;
      const double* row = bq + 3 * (c3 - 1);
      J->SLocalJointMatrix[2 * c + 1] = Mul(A, TVector3{row[0], row[1], row[2]});
      J->SLocalJointMatrix[2 * c] = Cross(r, J->SLocalJointMatrix[2 * c + 1]);
    }
    // the dependent parameter's place carries no motion of its own
    if (const size_t c = static_cast<size_t>(o + 4); 2 * c + 1 < J->SLocalJointMatrix.size())
      J->SLocalJointMatrix[2 * c] = J->SLocalJointMatrix[2 * c + 1] = TVector3{0.0, 0.0, 0.0};
  }
  BodyKinematics(run, s);
}

void NumericForces(TRunData& run, TSimSubsystem& s) {
  TSimCustomBody* base = s.ArrayOfBody.GetItem(0);
  if (!base) return;
  if (!s.fArticulatedLoads) CompositeInertia(run, s);
  // the force laws of the joint coordinates: each law's force drives its coordinate
  for (int32_t i = 0; i < s.SimJointList.Count(); ++i) {
    TSimJoint* J = s.SimJointList.GetItem(i);
    if (J->sJointCut || !J->fJoint || !J->SingleJointForceList) continue;
    for (const TSingleJointForce& sf : *J->SingleJointForceList) {
      const int32_t at = J->sCoorIndex + sf.lCoorIndex + 1;
      if (sf.ForceValue && at >= 1 && at <= s.fSizeCount) s.GForce(at) += *sf.ForceValue;
    }
  }
}

void NumericMassMatrix(TRunData& run, TSimSubsystem& s) {
  TSimCustomBody* base = s.ArrayOfBody.GetItem(0);
  if (!base) return;
  CompositeMassMatrix(run, s);
  for (int32_t i = 0; i < s.SimJointList.Count(); ++i) {
    TSimJoint* J = s.SimJointList.GetItem(i);
    const int32_t k = J->sCoorIndex + J->fsNDOF;
    if (!J->sJointCut && J->sJointType == jkFict && k >= 1 && k <= s.fSizeCount) s.Mass(k, k) = 1.0;
  }
}

void NumericEquations(TRunData&, TSimGeneralSubsystem& s, double* b) {
  s.DoGForceNumeric(b);
  if (!b) return;
  // the generalized forces Q of the mechanical coordinates: b = -Q
  const int32_t n = MassOrder(s), a = std::min(s.NAuxVar(), n);
  for (int32_t i = 1; i <= n - a; ++i) b[i - 1] = -b[i - 1];
}

namespace {

void* Params(TRunData& run, int32_t isubs) {
  const DllConnRec& c = run.State.DllConnection;
  return c.PArr && isubs >= 1 && isubs <= c.NSubsys ? c.PArr[isubs - 1] : nullptr;
}

class TNumericEquations final : public TSubsystemEquations {
 public:
  bool Library() const override { return false; }
  void Parameters(TRunData& run, TSimGeneralSubsystem& s, double t) override {
    // a task library without the parameter procedure is not called
    if (s.ssAllProc.DoParam) CallDoParam(s.fssindex, Params(run, s.fssindex), t);
  }
  void Kinematics(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state) override {
    if (TSimSubsystem* sim = s.AsSim()) NumericKinematics(run, *sim, state);
  }
  void JointColumns(TRunData& run, TSimGeneralSubsystem& s) override {
    if (TSimSubsystem* sim = s.AsSim(); sim && sim->fNumericEquations) sim->CorrectSMatrix(run);
  }
  void Forces(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state) override {
    const bool clocked = StepClockOn;
    const double t = clocked ? StepClockMilliseconds() : 0.0;
    int32_t whatDo = 0;
    // a task library without the user's event is not called
    if (s.ssAllProc.DoUser) CallDoUser(state.x, state.v, state.a, s.fssindex, 191, whatDo);
    run.Step.StepTimings.UserCall = clocked ? StepClockMilliseconds() - t : 0.0;
    if (TSimSubsystem* sim = s.AsSim()) NumericForces(run, *sim);
  }
  void MassMatrix(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState&, double**) override {
    if (TSimSubsystem* sim = s.AsSim()) NumericMassMatrix(run, *sim);
  }
  void Equations(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState&, double**, double* b, bool) override {
    NumericEquations(run, s, b);
  }
};

// made before any code runs (no guard is read on the lookup every pass makes)
constinit TNumericEquations gNumericEquations;

}  // namespace

TSubsystemState PredictedState(TSimGeneralSubsystem& s) {
  TSimVector& acc = s.IntegrSet.accVec;
  return {s.IntegrSet.pred_[0].data(), s.IntegrSet.pred_[1].data(), acc.empty() ? nullptr : acc.data(), true};
}

TSubsystemEquations& NumericSubsystemEquations() { return gNumericEquations; }

TSubsystemEquations& ResolveSubsystemEquations(const TSimGeneralSubsystem& s, bool numeric) {
  return !numeric && s.ssAllProc.DoSimb ? LibrarySubsystemEquations() : NumericSubsystemEquations();
}

}  // namespace qw
