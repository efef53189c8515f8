#pragma once
// The run-time model: the one object that turns a model description into
// run-time subsystems, trees, identifier arrays and the connection record
// of a run, closes them again, and answers the per-step calls of the
// integrators and the run driver (forces, accelerations, reactions for
// output, Jacobians by numeric differentiation, output points).
// Its operations are in main_object_impl.cpp, above the run data that holds
// this object: this header reads nothing of the run but its settings.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/qw_object.h"
#include "foundation/vector3.h"
#include "simulation/fixed_vector.h"
#include "simulation/profiler.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/run_settings.h"
#include "simulation/square_matrix.h"

namespace qw {

class TBasicElement;
class TQWMBSObject;
class TQWCustomObject;
class TSimBasicElement;
class TQWVariable;
class TBody;
class TIdentifier;
class TCustomSimSubsystem;
class TSimGeneralSubsystem;
class TSimSubsystem;
class TSimAppliedForce;
class TSimCustomBody;
class TSimJoint;
class TRunInitialConstraint;
class TRunIdentifierControl;
class TArticulatedTree;
struct TRunState;

using TMenuChangeMode = std::function<void(bool show, bool ClearVars)>;



class TMainObject {
 public:
  // settings: those of the run this object belongs to
  explicit TMainObject(TRunSettings& settings);
  // the run frees what is open before (TRunData's destructor)
  ~TMainObject();
  TMainObject(const TMainObject&) = delete;
  TMainObject& operator=(const TMainObject&) = delete;

  // the settings of that run (its run data's), copied from the program's when an object opens
  TRunSettings& Settings;

  TMenuChangeMode fMenuChangeMode;
  // the run's profiler: segments "MainStepTime" and "SingleStepTime", active while a run goes
  TCustomProfiler MainProfiler;
  bool fGlobalCompliant = false;
  TNotifyEvent fComStepEnd;
  bool fSimpleEvolutionProcess = false;
  TNotifyEvent fComSingleStepEnd;
  std::vector<std::string> ScalarForceList;
  bool ReadyForComputations = false;
  std::vector<float> TimeArray;
  TSquareMatrix JMq, JMv;  // derivatives of the generalized forces: row j by coordinate / velocity j
  int32_t GlobalVarSize = 0;
  bool CompareJacobians = false, UseExactJM = false, KeepDecomposition = false;
  int32_t DecompositionCount = 0;
  // the control file's "keep_decomposition" and "keep_decomposition_count"
  bool& CanKeepDecomposition = Settings.Integration.KeepDecomposition;
  int32_t& KeepDecompositionCount = Settings.Integration.KeepDecompositionCount;
  bool ShouldRefreshJacobian = false;
  double JMRadius = 0.0;
  std::vector<TBasicElement*> PointList, OPointList;  // the model's points and oriented points (not owned)
  std::vector<TSimBasicElement*> ElementRefreshList;  // refreshed when identifiers change (not owned)
  // the control file's "real_time_delay"
  bool& RealTimeDelay = Settings.Integration.RealTimeDelay;
  bool AutoRefresh = true;
  bool NeedRefresh = false;
  bool PParkOnly = false;
  // forces element by element with Park's method (cleared when an object opens)
  bool ParallelForcesSetting = false;
  // per global coordinate (0-based), the force elements that depend on it
  std::vector<std::vector<TSimAppliedForce*>> ForceforIndex;
  std::vector<int32_t> UpperCoordArray, LowerCoordArray;
  bool SymbolicPresented = false;
  bool ConstraintsPresent = false;  // some tree has cut constraints or constrained subsystems
  bool IsVorlane = false;
  // the initial constraints applied when a run starts, in order (owned; cleared when the object is freed)
  std::vector<std::unique_ptr<TRunInitialConstraint>> InitialConstraints;
  // the identifier controls of the opened object: each drives its identifier at
  // every step of a run (owned; cleared when the object is freed)
  std::vector<std::unique_ptr<TRunIdentifierControl>> IdentControlList;

  // ---- the tables of the opened object ----
  TQWMBSObject* SimModel = nullptr;
  bool SimModelOwned = true;  // a caller that keeps its model clears it before OpenObject
  // the run-time element of a model element (see SimElementOf); before the
  // subsystems, so that it outlives the elements that leave it
  std::unordered_map<const TBasicElement*, TSimBasicElement*> SimElementLinks;
  std::vector<std::unique_ptr<TCustomSimSubsystem>> SimSubsystemList;
  // the articulated-body tree of the first subsystem when its library is of the
  // method of separate bodies (null otherwise); built at opening
  std::unique_ptr<TArticulatedTree> ArticulatedTree;
  std::vector<int32_t> SubsIdenticalNumbers;  // subsystem i at i - 1
  std::vector<std::vector<double>> PArr;      // identifier values, subsystem i at i - 1
  std::vector<int32_t> SIndx;
  std::vector<int32_t> NAV;                   // auxiliary variables per subsystem
  // the task arrays per subsystem: 9 doubles per quaternion body, 3 per
  // quaternion body, 1 (mass), 3 (centre) and 9 (inertia) per body
  std::vector<std::vector<double>> bQuaternion, eQuaternion, mass, rcenter, tinertia;

  // ---- properties ----
  bool CanCompliant() const;
  bool GetGlobalCompliant() const { return fGlobalCompliant; }
  void SetGlobalCompliant(TRunData& run, bool value);
  int32_t CJointCount(const TRunData& run) const;
  int32_t ForceCount(const TRunData& run) const;
  int32_t JointCount(const TRunData& run) const;
  int32_t BodyCount(const TRunData& run) const;
  int32_t VarCount(const TRunData& run) const;
  int32_t NumberOfCoordinates(const TRunData& run) const { return VarCount(run); }
  int32_t TotalSizeCount(const TRunData& run) const;
  double TotalMass(const TRunData& run) const;
  // the state of an integrated user variable in this run; false when no subsystem integrates it
  bool IntegratedVariableValue(const TRunData& run, const TQWVariable& Variable, double& Value) const;
  bool ParallelForcesOnly(const TRunData& run) const;
  bool DoParallelForce(const TRunData& run) const;

  // ---- opening and closing ----
  // QWObject null: the model comes from QwPathToTask (a model text) while
  // numeric equations are forced, else from the current object folder, each
  // read into the program's model container (services.h); a model read from
  // its folder brings its saved end time, output step and tolerance
  bool OpenObject(TRunData& run, TQWMBSObject* QWObject, const std::string& QwPathToTask, bool NeedReadLastCfg);
  bool ReadObject(TRunData& run, TQWMBSObject* QWObject);
  void FreeObject(TRunData& run);
  void SetDllConnection(TRunData& run);
  void GetMemForSolver(TRunData& run);
  void GetGlobalMatrices();
  void FreeGlobalMatrices(TRunData& run);
  void TreesCount(TRunData& run);
  void GetIdentValues(TQWMBSObject* QWObject, int32_t& Index, int32_t isubs);
  void GetIdentifierValues(TRunData& run);
  void ReInitData(TRunData& run);
  void RefreshExpressions(TRunData& run, bool ForcesOnly);
  void SetRapidRefresh(TRunData& run);
  // the run-time force elements and bodies that depend on an identifier of
  // the list (each once, switched to rapid refresh; with AddToGlobalList also
  // kept in ElementRefreshList)
  std::vector<TSimBasicElement*> GetRefreshElements(TRunData& run, const std::vector<TIdentifier*>& IdentList,
                                                    bool AddToGlobalList, bool IncludeExpressions);
  void SetDafaultRWSolver(TRunData& run);
  void SetZeroCoordinates(TRunData& run);
  void SetZeroVelocities(TRunData& run);
  void SetZeroSpeed(TRunData& run);
  void SetAllEnabled(TRunData& run, int32_t Mode, TQWCustomObject* QWObject);
  void SetUnEnabledFrc(TRunData& run, const std::string& Name, int32_t Mode, TQWCustomObject* QWObject);
  bool CanSteady(const TRunData& run) const;
  TSimSubsystem* GetSubsByParent(const TRunData& run, TQWCustomObject* p) const;
  // the body of global number index (subsystems in order, bodies from 1); null outside
  TSimCustomBody* GetBody(const TRunData& run, int32_t index) const;
  TSimJoint* GetJoint(const TRunData& run, int32_t index) const;
  std::vector<TSimAppliedForce*> ForceListForBody(const TRunData& run, TBody* Body) const;

  // ---- a run and its steps ----
  void SimulationStarts(TRunData& run, bool Start);
  // the reference configuration: the bodies' places at zero coordinates become
  // their initial places; with Recalc the springs and linear forces with
  // automatic geometry take their points from it (every tree, whatever itree)
  void ComputeCloseContact(TRunData& run, int32_t itree, bool Recalc);
  // some element takes its geometry from the reference configuration
  bool CloseContactPresented(const TRunData& run) const;
  // every joint's coordinates from the state of its bodies
  void ComputeJointCoordinates(TRunData& run, bool CorrectAngles);
  // the handlers of the cut joints around a position solution of closed chains
  void ConstraintCalculationStart(TRunData& run);
  void ConstraintCalculationEnd(TRunData& run, bool Success);
  // every initial constraint sets its coordinate or velocity, in order
  void SetInitialConstraints();
  // every cut joint takes its present reaction as its preload
  void SetInitialCompliantForces(TRunData& run);
  // the identifier controls hear of the step's start (in line: every evaluation asks, mostly of none)
  void StartNewStep() {
    if (!IdentControlList.empty()) IdentControlsStepStart();
  }
  void StepEnd(TRunData& run);
  void ComputeAccelerations(TRunData& run);
  // the bodies' accelerations of the articulated-body tree from the joint accelerations of the step
  void ArticulatedBodyAccelerations(TRunData& run);
  void ReleaseAccelerations(TRunData& run);
  void ComputeAllForces(TRunData& run);
  void ComputeResults(TRunData& run);
  void AnimStepEnd(TRunData& run);
  void RefreshPosition(TRunData& run, bool RecalcKinematics);
  void RefreshPositions(TRunData& run);
  void StoreCoordinates(TRunData& run);
  void ReStoreCoordinates(TRunData& run);
  void StoreForceResults(TRunData& run);
  void ReStoreForceResults(int32_t Index);
  void StorePostionsInArray(const TRunData& run, double* A) const;
  void GetPostionsFromArray(TRunData& run, const double* A);
  void GetForcesForIndex(TRunData& run);
  void GetUpAndDownCoordArrays(TRunData& run);
  bool SSForceCoordinatePresented(int32_t isubs, int32_t coordindex) const;
  void ComputeGlobalJacobians(TRunData& run, bool ShowProcess);
  // Dest[j][k] (1-based, order GlobalVarSize) += JMq c1 + JMv c2
  void AddExactJM(TRunData& run, TSquareMatrix& Dest, double c1, double c2);
  // the Jacobian blocks of the bodies of tree itree into matrix (1-based, the tree's order)
  void AddToJacobian(TRunData& run, int32_t itree, TSquareMatrix& matrix);
  void AllForcesStiff(TRunData& run, bool Value);
  double StepSize(const TRunData& run) const;
  double KineticEnergy(const TRunData& run) const;
  bool BodyIsTire(TBody*) const { return false; }

  // the generalized forces of every subsystem of the first tree at the
  // present (predicted) state, SubsSizeCounts entries each
  void JacobianRightHandSide(TRunData& run, std::vector<std::vector<double>>& out);

 private:
  void IdentControlsStepStart();
  void PointConnectionArrays(TRunData& run);
  void FreeTables();
  void ComputeJointReaction(TSimSubsystem* S, TSimJoint* J, TSimCustomBody* child, const TVector3& F,
                            const TVector3& M);
  bool fModelOwned = true;  // SimModelOwned as it was when SimModel was opened
  bool fHoldsServices = false;
  bool fIdentControlsStarted = false;  // the controls kept their values at a run's start  // the model's run services are installed for this object
  std::vector<TIdentifier*> fBoundIdentifiers;  // identifiers whose SimulArrayValue points into PArr
  // the pointer tables of the connection record
  std::vector<void*> fPArrPtrs, fForcePtrs, fMomentPtrs, fEQuatPtrs, fRcPtrs, fTinPtrs;
  std::vector<double*> fBQuatPtrs, fMassPtrs;
};

// the run-time object of the process's own run (the run of the program's windows)
TMainObject& MainObject();
// the run-time object of the run this thread computes (RunOfThread())
TMainObject& MainObjectOfThread();

}  // namespace qw
