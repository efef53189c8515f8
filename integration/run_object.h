#pragma once
// What the run driver and the integrators ask of the object opened for
// simulation and of its neighbours: the calls on the run-time object by their
// names, and the few calls of the trees, state snapshots, result files and the
// constraint solver that the driver makes around them. Every operation has a
// neutral body (nothing done, or the answer of an object without that part),
// so an adapter overrides only what it connects and a test only what it
// watches.
#include <cstdint>
#include <string>

namespace qw {

class TCustomProfiler;
class TTreeInfo;

class TRunObject {
 public:
  virtual ~TRunObject() = default;

  // ---- the run-time object ----
  virtual void RefreshExpressions(bool /*Force*/) {}
  // the run's profiler on or off
  virtual void SetProfilerActive(bool /*Active*/) {}
  // the run's profiler, whose segments the driver times; null when there is none
  virtual TCustomProfiler* Profiler() { return nullptr; }
  virtual void SetInitialConstraints() {}
  virtual void ConstraintCalculationStart() {}
  virtual void ConstraintCalculationEnd(bool /*Converged*/) {}
  virtual void SimulationStarts(bool /*Starting*/) {}
  virtual void ComputeAccelerations() {}
  virtual void ComputeAllForces() {}
  virtual void StepEnd() {}
  virtual void AnimStepEnd() {}
  virtual void ComputeResults() {}
  virtual void ReleaseAccelerations() {}
  virtual void SetInitialCompliantForces() {}
  // the first time function whose data end before the model time shows its message: true
  virtual bool TFileEnd() { return false; }
  virtual void ComputeGlobalJacobians(bool /*ShowProgress*/) {}
  virtual void SetGlobalCompliant(bool /*Value*/) {}
  virtual bool GlobalCompliant() const { return false; }
  // the notify events: whether assigned, and the call with no sender
  virtual bool ComSingleStepEndAssigned() const { return false; }
  virtual void ComSingleStepEnd() {}
  virtual bool ComStepEndAssigned() const { return false; }
  virtual void ComStepEnd() {}
  virtual bool PParkOnly() const { return false; }
  virtual bool UseExactJM() const { return false; }
  virtual bool RealTimeDelay() const { return false; }
  virtual void SetShouldRefreshJacobian() {}
  // DecompositionCount := KeepDecompositionCount: the next evaluation decomposes anew
  virtual void ResetDecompositionCount() {}
  virtual bool CanKeepDecomposition() const { return false; }
  // the first subsystem's articulated-body flag (lGenerationMethod 1)
  virtual bool ArticulatedBody() const { return false; }
  // the first subsystem's non-inertial frame data cleared
  virtual void ClearNonInertialFrame() {}
  // every subsystem applies its numeric-equations setting again
  virtual void ApplyNumericEquations() {}
  // every subsystem's Refresh
  virtual void RefreshSubsystems() {}
  // the count of Jacobian assemblies and the element-by-element solver's iteration count set to 0
  virtual void ResetRunCounters() {}

  // ---- trees of subsystems ----
  virtual void ClearCoordIndices(TTreeInfo& /*Tree*/, int32_t /*Value*/) {}
  virtual void ReInit(TTreeInfo& /*Tree*/) {}
  virtual void AddCutGearing(TTreeInfo& /*Tree*/) {}
  virtual void RemoveCutGearing(TTreeInfo& /*Tree*/) {}
  // the tree's task libraries at the current state, their parameters first when ParameterRefresh is set
  virtual void TreeCallDoSimb(TTreeInfo& /*Tree*/, bool /*ParameterRefresh*/) {}
  // one pass of the initial-constraint solution of a tree: counts and refresh of its subsystems, the
  // Euler-parameter constraints, the task libraries, the constraint solver
  virtual void SatisfyConstraints(TTreeInfo& /*Tree*/) {}

  // ---- the service functions' copies of the time and the step ----
  virtual void SetServiceTime(double /*Time*/) {}
  virtual void SetServiceStep(double /*Step*/) {}

  // ---- state snapshots, files ----
  virtual void StoreState(int32_t /*Slot*/) {}
  virtual void RestoreState(int32_t /*Slot*/, bool /*WithPredictors*/) {}
  virtual void ReadFixFile(const std::string& /*FileName*/) {}
  // the result files of the output-variable list: false when they cannot be prepared
  virtual bool RewriteFiles(bool /*Interactive*/) { return true; }
  // one row of the result files: the time and the values of the variables now
  virtual void AddDataToFile(double /*Time*/) {}
  virtual void CloseFiles() {}

  // the name the messages of a run give the object
  virtual std::string ObjectName() const { return ""; }
};

// the object of the run: the installed one (integration services), else a neutral one
TRunObject& CurrentRunObject();

}  // namespace qw
