#pragma once
// The run-time subsystem: the run-time counterpart of one model object (the
// main model or an external subsystem's model) while it is simulated. It
// numbers the coordinates, makes the run-time joints and bodies, reads the
// files the generator left in its task folder, binds its task library or
// runs on numeric equations, and owns its element lists.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/sim_subsystem_base.h"

namespace qw {

class TQWMBSObject;
struct TSquareMatrix;
class TQWVariable;
class TSimRigidBody;
class TSimJoint;

// the file name of a task library in its task folder
inline constexpr const char* kTaskLibraryName = "QWTask.so";

class TSimSubsystem : public TSimGeneralSubsystem {
 public:
  explicit TSimSubsystem(TQWMBSObject* model);
  ~TSimSubsystem() override;

  void* LibHandle = nullptr;
  bool LinearEquations = false;
  std::vector<int32_t> Body_hinge;  // 1-based through BodyHinge; empty without bodies
  bool NonInertFrame = false;
  TVector3 InertAcc{0.0, 0.0, 0.0}, InertAcca{0.0, 0.0, 0.0};
  int32_t NSubsIdentical = 1;
  TSimForceOList GearingList, CGearingList, SpringList, SpherePlaneList, PointCurveList, CommonFricList,
      PointsPlaneList, ComboFrictList, LinearFrcList, BipolarFrcList, ScalarTqrList, ExtFrcList, CamList,
      BushingList, SimAFrcList, BearingList, ConverterList;
  TOOList<TSimQuaternion> QuaternionList;
  std::vector<TQWVariable*> SimVarList;
  std::vector<int32_t> BodySequence;  // fBodyCount + 1 entries, entry 0 not used
  // the rigid bodies of the tree in tree order, parents first (depth first from the base
  // through the rigid children, the base first), made with the bodies
  std::vector<TSimRigidBody*> TreeOrder;
  TSimVector JointJacobiVector;
  int32_t lGenerationMethod = 0;
  std::vector<std::array<double, 18>> SJointMatrix;  // 3 x 6 blocks
  bool DLLPresented = false;
  int32_t LibraryVersion = 0;  // the version the bound library reported (70 without QWVer)

  int32_t& BodyHinge(int32_t b) { return Body_hinge.at(static_cast<size_t>(b)); }
  // the number of elements over all force lists
  int32_t ForceCount() const;

  // binds the task library of the task folder; n subsystems share it
  bool InitDLL(int32_t n);
  // the address the library exports under exactly that name; null without one
  // the procedure the library exports under exactly that name; null when none
  void* GetExternalFunction(const std::string& name) const;
  // GetExternalFunction as the top model's external-function handler, until this subsystem goes
  void InstallExternalFunctionHandler();
  // the model asks the subsystems installed after or before this one; the last one clears it
  void RemoveExternalFunctionHandler();

  TQWMBSObject* fHandlerModel = nullptr;
  void CalcCounts();
  void SetBodySequence();
  void CreateBodies();
  void AddBodies() {}
  void StoreForceResults();

  void Init(TRunData& run) override;
  // the model elements whose run-time kind is not built: "kind: full name" each;
  // an object with any cannot be opened for simulation
  std::vector<std::string> UnbuiltElements;
  void RefreshExpressions(TRunData& run, bool Rapid) override;
  void InputModel() override;
  void Refresh(TRunData& run) override;
  void SingleStepEnd(TRunData& run) override;
  void SimulationStarts(TRunData& run, bool First) override;
  void SubsInitialAllocMem() override;
  void SubsInitialFreeMem() override;
  void NewSizes(TRunData& run) override;
  void DrawContactInfo() {}

  // the numeric equations: what the request block asks (kinematics, forces
  // or the mass matrix), the constraint record of a cut joint, the forces
  virtual void DoSimbNumeric(TRunData& run, bool Predicted, double* x, double* v, int32_t& isubs, double alpha, double alpha2);
  // the accelerations of the numeric tree by the articulated-body recursion (O(N)), from the
  // last pass with forces made with fArticulatedLoads set; qdd gets fSizeCount entries.
  // Equal to the solve of the mass matrix with the generalized forces
  void ArticulatedAccelerations(TRunData& run, std::vector<double>& qdd);
  // the pass with forces leaves the loads on the bodies for the recursion: no composite
  // bodies, and the generalized forces hold only the joints' force laws
  bool fArticulatedLoads = false;
  virtual void DoConstrNumeric(void* Joint, int32_t hinge);
  void DoGForceNumeric(double* b) override;
  // the joints' local S-matrix columns into global axes about the global origin
  // once after each kinematic pass: a second call leaves the columns as they are
  virtual void CorrectSMatrix(const TRunData& run);
  bool fSMatrixCorrected = false;
  // a subsystem's joints or bodies were made again (any subsystem's, of any run): every
  // subsystem finds its joints' bodies again before it next turns the columns
  static void JointsOrBodiesChanged();
  void ComputeSJointMatrices(bool Predicted);
  // the S-matrix block of coordinate c (1-based): first vector, second vector
  TVector3 SJointVector(int32_t c, int32_t which) const;

  // forces of the subsystem: all (CoordIndex -1) or those that depend on one coordinate
  void ComputeForces(TRunData& run, int32_t N, int32_t CoordIndex);
  void ComputeGravity(const TRunData& run);
  void ComputeCutJointForces();
  // the cut joints' coordinates behind the tree's and the auxiliary variables
  void NumberCutCoordinates();
  // the cut joint of a joint the tree cut into CutJointList (reported when its kind is not built)
  void AddCutJoint(TSimJoint& J);
  // the cut joints made by an earlier Init out of CutJointList
  void RemoveCutJoints();
  // the cut parts of gearings and point-on-curve contacts into CutJointList and out again
  void AddCutGearing();
  void RemoveCutGearing();
  // the applied forces whose run-time bodies stand for Body
  void AddForceList(std::vector<TSimAppliedForce*>& List, TBody* Body) const;
  void AddJacobianMatrix(TRunData& run, TSquareMatrix& Matrix);
  void ComputeAutoDetection(TRunData& run) override;
  // appends every applied force to the run-time object's list of each coordinate it depends on
  void GetForcesForIndex(const TRunData& run, std::vector<std::vector<TSimAppliedForce*>>& ForceforIndex) const;
  // user variables of the first pass of a step, those computed once, element results
  void ComputeFirst(const TRunData& run);
  void ComputeSecond() {
    if (!SimVarList.empty()) ComputeSecondVariables();
  }
  void ComputeResults() override;
  // zero loads on the bodies, the generalized forces and the coordinate forces
  void ClearForceArrays();
  // six Jacobian rows of a cut constraint from the S-matrix (rows[j][k], 1-based)
  void FormJacobianMatrixForGeneralized(const std::vector<int32_t>& Indices, std::vector<TSimVector>& Rows, bool Add,
                                        int32_t Sign);
  void FormJacobianMatrixForRod(const std::vector<int32_t>& Indices, TSimVector& Row, const TVector3& u,
                                const TVector3& w, bool Add, int32_t Sign);
  int32_t InternalGearingCount() const;
  int32_t IntForceConstraintCount() const;
  int32_t ExtForceConstraintCount() const;
  // the sum of the bodies' kinetic energies
  double KineticEnergy();

 private:
  // the user variables computed once a step that were not computed first
  void ComputeSecondVariables();
  void CreateForceElements();
  // scalar torques, joint forces and combined frictions (forces/scalar_element_creation.cpp)
  void CreateScalarElements();
  void Unbuilt(const char* kind, TBasicElement* element);
  void ReadIntegerFile();
  void ReadMassIndexFile();
  void InitialGeneralCoordinates(TSimJoint& J, int32_t& treeNext, int32_t& cutNext);
  void InitialQuaternionCoordinates(TSimJoint& J, int32_t treeOffset);
  // the bodies of the joints whose columns CorrectSMatrix turns, found once after each change of
  // the joints or bodies: body 1 (null: the columns are in the base frame of the joint's model),
  // body 2, and the base orientation of that model
  struct TJointFrame {
    TSimJoint* J;
    TSimCustomBody *B1, *B2;
    TSimRigidBody *R1, *R2;  // the same bodies when they are rigid bodies
    const TMatrix3* ModelBase;
  };
  std::vector<TJointFrame> fJointFrames;
  uint64_t fJointFramesMade = 0;  // the change the frames were found after
  void FindJointFrames(const TRunData& run);
};

// the procedure of an external function that an expression or a force law of
// the model names, found in the task library of the model's numeric run-time
// subsystem; null when there is none
void* ExternalFunctionOf(const TQWMBSObject* model, const std::string& name);

}  // namespace qw
