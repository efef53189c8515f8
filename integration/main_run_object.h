#pragma once
// The run-time object (simulation/main_object.h) as the object of a run: the
// driver's and the integrators' calls forwarded to the run-time object of
// its run and fed from that run's data.
#include <cstdint>
#include <string>

#include "integration/run_object.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TMainObject;

class TMainRunObject : public TRunObject {
 public:
  // the adapter of run; without one, of the run this thread computes when it is asked
  explicit TMainRunObject(TRunData* run = nullptr) : fRun(run) {}

  void RefreshExpressions(bool Force) override;
  void SetInitialConstraints() override;
  // the cut joints hear the start and the end of a constraint solution
  void ConstraintCalculationStart() override;
  void ConstraintCalculationEnd(bool Converged) override;
  void SetInitialCompliantForces() override;
  void SimulationStarts(bool Starting) override;
  void ComputeAccelerations() override;
  void ComputeAllForces() override;
  void StepEnd() override;
  void AnimStepEnd() override;
  void ComputeResults() override;
  void ReleaseAccelerations() override;
  void ComputeGlobalJacobians(bool ShowProgress) override;
  void SetGlobalCompliant(bool Value) override;
  bool GlobalCompliant() const override;
  bool ComSingleStepEndAssigned() const override;
  void ComSingleStepEnd() override;
  bool ComStepEndAssigned() const override;
  void ComStepEnd() override;
  bool PParkOnly() const override;
  bool UseExactJM() const override;
  bool RealTimeDelay() const override;
  void SetProfilerActive(bool Active) override;
  TCustomProfiler* Profiler() override;
  void SetShouldRefreshJacobian() override;
  void ResetDecompositionCount() override;
  bool CanKeepDecomposition() const override;
  bool ArticulatedBody() const override;
  void ClearNonInertialFrame() override;
  void ApplyNumericEquations() override;
  void RefreshSubsystems() override;

  void ClearCoordIndices(TTreeInfo& Tree, int32_t Value) override;
  void ReInit(TTreeInfo& Tree) override;
  void AddCutGearing(TTreeInfo& Tree) override;
  void RemoveCutGearing(TTreeInfo& Tree) override;
  void TreeCallDoSimb(TTreeInfo& Tree, bool ParameterRefresh) override;
  void SatisfyConstraints(TTreeInfo& Tree) override;

  void SetServiceStep(double Step) override;

  void StoreState(int32_t Slot) override;
  void RestoreState(int32_t Slot, bool WithPredictors) override;
  void ReadFixFile(const std::string& FileName) override;
  // the result files through the integration services
  bool RewriteFiles(bool Interactive) override;
  void AddDataToFile(double Time) override;
  void CloseFiles() override;

 private:
  TMainObject& M() const;
  TRunData* fRun;
};

// the one adapter of the process: of the run each thread computes (RunOfThread)
TMainRunObject& MainRunObject();

// integration services: RunObject (the adapter)
void InstallMainRunObject();

}  // namespace qw
