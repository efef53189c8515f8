#pragma once
// Bases of the run-time subsystems: counts and sizes, the state vectors and
// their store, the working vectors of the integrators, the procedure table
// of the task library, the bodies, joints and element lists, and the
// library-free kinematic queries that stand in for the task library.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "simulation/ident_macros.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_body.h"
#include "simulation/sim_element.h"
#include "simulation/sim_force.h"
#include "simulation/sim_joint.h"
#include "simulation/task_interface.h"

namespace qw {

class TBody;
class TQWMBSObject;
class TDiffScalarFrc;
class TSimGeneralSubsystem;
class TSubsystemEquations;
class TSimSubsystem;

// a 1-based vector of doubles over 0-based storage; empty while not allocated
using TSimVector = std::vector<double>;

// the working vectors of the integrators; every one holds VarCount doubles
struct IntegrRec {
  static constexpr int32_t kOrders = 14;
  std::array<std::array<TSimVector, 2>, kOrders> w_, w_h, psi;
  std::array<TSimVector, 2> psi_pred;
  std::array<TSimVector, 2> pred_;
  TSimVector psim;
  std::array<TSimVector, 3> f_corr;
  std::array<TSimVector, 3> dx;
  TSimVector accVec;

  template <class F>
  void ForEach(F f) {
    for (auto* set : {&w_, &w_h, &psi})
      for (auto& order : *set)
        for (TSimVector& v : order) f(v);
    for (TSimVector& v : psi_pred) f(v);
    for (TSimVector& v : pred_) f(v);
    f(psim);
    for (TSimVector& v : f_corr) f(v);
    for (TSimVector& v : dx) f(v);
    f(accVec);
  }
};

// an owning list of run-time force elements (the lists of SimForceList)
using TSimForceOList = TOOList<TSimAppliedForce>;

class TCustomSimSubsystem : public TSimBasicElement {
 public:
  explicit TCustomSimSubsystem(TBasicElement* AParent);
  ~TCustomSimSubsystem() override;

  int32_t fssindex = 0;
  int32_t fConstraintCount = 0;
  int32_t fBiFrcCount = 0;
  int32_t fFictCount = 0;
  int32_t fInternalCutCount = 0;
  bool fsSimmetricMassMatrix = true;
  int32_t fJointCount = 0;
  int32_t fBodyCount = 0;
  int32_t fSizeCount = 0;
  int32_t fVarCount = 0;
  double sTime = 0.0;
  TVector3 IGravitation{0.0, 0.0, 0.0};
  TVector3 ssPosition{0.0, 0.0, 0.0};
  bool OrientationPresented = false;
  bool PositionPresented = false;
  TMatrix3 ssOrientation{};
  TSimVector XStore;
  std::array<TSimVector, 2> xss;  // coordinates, velocities
  int32_t SizeShift = 0;
  IntegrRec IntegrSet;
  std::string FullPath;
  bool TreeFlag = false;
  int32_t Marked = 0;
  AllProcRec ssAllProc{};
  std::vector<int32_t> MassIndxHor, MassIndxVert;  // 1-based through the accessors
  // the order of the matrix whose column ends MassIndxVert holds for the starts in MassIndxHor,
  // as the explicit solve left them (0: none; whatever sets either profile sets it to 0)
  int32_t MassEndsOrder = 0;
  int32_t IHolonom = 0;
  TSimJointList SimJointList;
  TSimForceOList JointFrcList;
  std::vector<int32_t> IndxG;

  // the subsystem as its kinds, null where it is not one: set by the kinds'
  // constructors and cleared by their destructors, so the step asks no cast
  TSimGeneralSubsystem* AsGeneral() const { return fAsGeneral; }
  TSimSubsystem* AsSim() const { return fAsSim; }

  int32_t ssIndex() const { return fssindex; }
  void SetssIndex(int32_t v) { fssindex = v; }
  void SetConstraintCount(int32_t v) { fConstraintCount = v; }
  void SetsSimmetricMassMatrix(bool v) { fsSimmetricMassMatrix = v; }
  int32_t SizeCount() const { return fSizeCount; }
  int32_t VarCount() const { return fVarCount; }
  int32_t BodyCount() const { return fBodyCount; }
  int32_t JointCount() const { return fJointCount; }
  // the state the integrator is in: predicted or current (the switch of the run that made the subsystem)
  double* CurrentX() { return *fUsePredicted ? IntegrSet.pred_[0].data() : xss[0].data(); }
  double* CurrentV() { return *fUsePredicted ? IntegrSet.pred_[1].data() : xss[1].data(); }
  int32_t& MassIndxVertAt(int32_t r) { return MassIndxVert.at(static_cast<size_t>(r - 1)); }
  int32_t& MassIndxHorAt(int32_t r) { return MassIndxHor.at(static_cast<size_t>(r - 1)); }
  double& X(int32_t i) { return xss[0].at(static_cast<size_t>(i - 1)); }
  double& V(int32_t i) { return xss[1].at(static_cast<size_t>(i - 1)); }

  virtual void RefreshData() {}
  virtual void AddLocalForceJacobianMatrix() {}
  // a subsystem without forces has nothing to do (the arguments are not used)
  virtual void GetUpAndDownCoordArrays(TRunData& run, int32_t* Upper, int32_t* Lower) {}
  virtual void lDoAi0(TMatrix3& Result, const double* x, int32_t body) {}
  virtual void lDoCoor(TVector3& Result, const double* x, int32_t body) {}
  virtual void lDoVel(TVector3& Result, const double* x, const double* v, int32_t body) {}
  virtual void lDoVelA(TVector3& Result, const double* x, const double* v, int32_t body) {}
  virtual void lDoAcc(TVector3& Result, const double* x, const double* v, int32_t body) {}
  virtual void lDoAccA(TVector3& Result, const double* x, const double* v, int32_t body) {}

  void AllocMemoryForSolver();
  void FreeMemoryForSolver();
  // xss[1] into XStore, back, and xss[1] zeroed (VarCount doubles each)
  void StoreCoordinates();
  void ReStoreCoordinates();
  void SetZeroCoordinates();

 protected:
  TSimGeneralSubsystem* fAsGeneral = nullptr;
  TSimSubsystem* fAsSim = nullptr;

 private:
  // the predicted-state switch of the run's state (not the run)
  const bool* fUsePredicted;
};

class TSimGeneralSubsystem : public TCustomSimSubsystem {
 public:
  explicit TSimGeneralSubsystem(TBasicElement* AParent);
  ~TSimGeneralSubsystem() override;

  int32_t fNAuxVariables1 = 0, fNAuxVariables2 = 0;
  int32_t fNUserConstr = 0;
  bool fCanIntegrate = true;
  int32_t fNAuxVariables = 0;
  int32_t fNSimulinkVariables = 0;
  bool fNumericEquations = false;
  TSubsystemEquations* fEquations = nullptr;  // not owned
  std::vector<TSimVector> ssMassMatrix;
  bool ssMMCompute = false;
  // the mass matrix's pass: the joint columns of the bodies of one coordinate, by component
  // (sv.x, sv.y, sv.z, sw.x, sw.y, sw.z), each component a row of ssMassMatrix.size() entries
  // indexed by the coordinate, written by each body before the bodies below it read them
  std::vector<double> ssMassColumns;
  std::array<TSimVector, 3> ssBVect;  // entry 2 (index 1) the generalized forces
  // loads on the bodies (1..fBodyCount): forces in global axes, moments in body axes
  std::vector<TVector3> bForce, bMoment;
  TSimBodyList ArrayOfBody;
  TQWMBSObject* Owner = nullptr;
  std::vector<int32_t> InternalCutIndex, ExternalCutIndex;
  std::vector<TSimForceOList*> SimForceList;  // entry 0 is CutJointList
  std::vector<TDiffScalarFrc*> DiffFrcList;  // the force laws with a state of their own
  TOOList<TSimBasicElement> DiffVarList;
  TSimForceOList CutJointList;
  std::vector<std::vector<int32_t>> Way_i;  // bodies x joints, 1-based through Way
  // the identifier macros of the model folder's "macros" file (ident_macros.h)
  std::vector<std::unique_ptr<TIdentMacros>> IdentMacros;
  std::vector<double> CoordForceArray;
  std::vector<TVector3> SimSensors;
  std::vector<int32_t> SimSensorBodies;
  bool UseProfiles = true;
  bool MassMatrixInGlobal = true;

  // mass matrix element (r, c) and the generalized force of coordinate r, 1-based
  double& Mass(int32_t r, int32_t c) {
    return ssMassMatrix.at(static_cast<size_t>(r - 1)).at(static_cast<size_t>(c - 1));
  }
  double& GForce(int32_t r) { return ssBVect[1].at(static_cast<size_t>(r - 1)); }
  int32_t& Way(int32_t body, int32_t joint) {
    return Way_i.at(static_cast<size_t>(body - 1)).at(static_cast<size_t>(joint - 1));
  }
  int32_t NAuxVar() const { return fNAuxVariables + fNAuxVariables1 + fNAuxVariables2; }
  bool ApplyOrientation() const { return OrientationPresented && !fNumericEquations; }
  double TotalMass() const;
  bool GetNumericEquations() const { return fNumericEquations; }
  // chooses the equations too: the numeric ones, or the library's when it gives the step procedure
  void SetNumericEquations(bool b);
  // the equations chosen by the last SetNumericEquations (numeric before any)
  TSubsystemEquations& Equations() const;
  void SetNAuxVariables1(int32_t n);
  void SetNAuxVariables2(int32_t n);
  void SetNAuxVariables(int32_t n);
  void SetNSimulinkVariables(TRunData& run, int32_t n);
  // the number of user constraint equations; with n > 0 a user constraint
  // element (simulation::Services().UserConstraint) joins the cut joints
  void SetNUserConstr(int32_t n);
  // the file of identifier macros this subsystem reads ("" when it reads none)
  std::string IdentMacroFile() const;

  void Init(TRunData& run) override;
  void GetUpAndDownCoordArrays(TRunData& run, int32_t* Upper, int32_t* Lower) override;
  void lDoAi0(TMatrix3& Result, const double* x, int32_t body) override;
  void lDoCoor(TVector3& Result, const double* x, int32_t body) override;
  void lDoVel(TVector3& Result, const double* x, const double* v, int32_t body) override;
  void lDoVelA(TVector3& Result, const double* x, const double* v, int32_t body) override;
  void lDoAcc(TVector3& Result, const double* x, const double* v, int32_t body) override;
  void lDoAccA(TVector3& Result, const double* x, const double* v, int32_t body) override;

  virtual void Refresh(TRunData& run) = 0;
  virtual void SingleStepEnd(TRunData& run) = 0;
  virtual void SimulationStarts(TRunData& run, bool Starting);
  virtual void InputModel();
  // the bodies look their tree joints up again (before the joint records go)
  void ForgetTreeJoints();
  virtual void AnimStepEnd() {}
  virtual bool FixFirstTranslation() { return false; }
  virtual void SubsInitialAllocMem();
  virtual void SubsInitialFreeMem();
  // the mass matrix (n x n) and the three right-hand-side vectors, zeroed
  void AllocEquations(int32_t n);
  virtual void NewSizes(TRunData& run) {}
  virtual void StepEnd(TRunData& run);
  virtual void DoGForceNumeric(double* b) {}
  virtual void ComputeAutoDetection(TRunData& /*run*/) {}

  void ComputeBodyCoordinates();
  void SetJointLocalCoords(const double* Coord, const double* CoordPredict, const double* Veloc,
                           const double* VelocPredict, const double* Acc);
  int32_t SimBodyIndex(TBody* Body);

  // the lists of SimForceList that hold elements, in its order: the force pass
  // and the step ends walk these, not the empty ones. Found again after a list
  // of SimForceList changes (an element added or deleted: the lists' fONChange
  // is the subsystem's) or SimForceList grows; a list emptied by Extract stays
  // in, and is walked
  const std::vector<TSimForceOList*>& FilledForceLists() {
    if (!fFilledForceListsKnown || fFilledForceListsOf != SimForceList.size()) FindFilledForceLists();
    return fFilledForceLists;
  }

 protected:
  TSimCustomBody* BodyAt(int32_t body) const { return ArrayOfBody.GetItem(body); }
  // the lists of SimForceList tell the subsystem no more of their changes (before they go)
  void UnwatchForceLists();

 private:
  void FindFilledForceLists();
  std::vector<TSimForceOList*> fFilledForceLists;
  size_t fFilledForceListsOf = 0;  // the size of SimForceList they were found in
  bool fFilledForceListsKnown = false;
};

// the subsystem's macros from its file, checked against its model, the file
// written back when a check changed one
void ReadSubsystemIdentMacros(TSimGeneralSubsystem& Subsystem, const std::string& File);

}  // namespace qw
