#pragma once
// Values of output variables at the current run-time state: the fields of a
// variable that the run-time side reads, the element look-ups by name and
// number that variables use, the vectors of elements seen from either body,
// the scalar value of a variable, the mechanical energy of the model and the
// force vectors of bodies drawn by animation windows.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "simulation/fixed_vector.h"

namespace qw {

// the external body of a subsystem as a second body ("all partners" of a contact set)
inline constexpr int32_t kExternalBody2 = 1000000;

// What a variable says about the quantity it stands for: kind, element by
// subsystem and number, second and reference body, component, body points.
// The output variable descriptor holds these fields; the run-time side reads
// them (and, for sensors, writes the sensor's point into v_ro).
struct TVariableFields {
  int32_t v_type = 0;
  int32_t v_isubs = 1;
  int32_t v_nr = 1;
  int32_t v_index = 1;
  int32_t v_body2 = 0;
  int32_t v_isubs2 = 1;
  int32_t v_bdref = 0;
  int32_t v_isubsref = 1;
  int32_t v_component = 0;
  TVector3 v_ro{0.0, 0.0, 0.0};
  TVector3 v_ro2{0.0, 0.0, 0.0};
  int32_t v_loctype = 0;
  int32_t v_loctype_adv = 0;
  double v_value = 0.0;
  TVector3 vv_value{0.0, 0.0, 0.0};
  int32_t v_ActsOnBody = 1;
  std::vector<int32_t> v_SetOfConditions = std::vector<int32_t>(1, 0);
  std::vector<int32_t> v_SetOfInicies = std::vector<int32_t>(1, 0);
  // axes the components are given in (rows of the matrix); none: global axes
  std::optional<TMatrix3> fA01;
};

// ---- values the run control keeps (read here) ----

// whether joint reactions are computed: the run state's ReactionsComputed (run_state.h)
// y and z components of vectors change sign (simulator option)
extern bool ZDown;
// the eleven run statistics: TRatio, NFE(AStep), NFE, Th(AStep), Th(Step), h,
// TEq, TAllForces, TKinematics, TJacobian, T3DContForces
extern double RunStatisticValues[11];
// the parameter of the linear-analysis sweep
extern double SweepParameterValue;

// ---- element look-ups in the model opened for simulation ----

// the element of a kind with that full name: 0 and its number (1-based
// within its subsystem) and subsystem; -1 when there is none (nr and isubs -1)
int32_t FindElementByFullName(TElementType kind, const std::string& fullName, int32_t& nr, int32_t& isubs);
int32_t GetElementIndexByName(TElementType kind, const std::string& name, int32_t& nr, int32_t& isubs);
// the full name of element nr (1-based) of a kind in subsystem isubs; empty when none
void GetElementFullNameByIndex(std::string& name, TElementType kind, int32_t nr, int32_t isubs);
// "Base0" for body 0, else the body's name; empty for "nobody" or a bad number
void BodyNameOfIndex(int32_t body, int32_t isubs, std::string& name);
std::string GetJointNameByIndex(int32_t joint, int32_t isubs);
// the model element nr (1-based) of a kind in subsystem isubs; null when none
TBasicElement* SubsystemElement(TElementType kind, int32_t nr, int32_t isubs);
// the run-time force element (of any run-time kind) made of element nr of a
// kind in subsystem isubs; null when there is none
class TSimAppliedForce;
TSimAppliedForce* FindSimForce(TElementType kind, int32_t nr, int32_t isubs);

// While one lives, the subsystems of the opened object are looked up from a
// table made when it was created (a row of values takes one); the table of
// run-time subsystems must not change meanwhile. Scopes nest.
struct TOutputRowSubsystems;
class TOutputRowScope {
 public:
  TOutputRowScope();
  ~TOutputRowScope();
  TOutputRowScope(const TOutputRowScope&) = delete;
  TOutputRowScope& operator=(const TOutputRowScope&) = delete;

 private:
  TOutputRowSubsystems* fTable;  // the table of the run the scope was made in
};

// ---- vectors of elements (side 1: the action on the first body) ----

void GetBipolarForceVectors(int32_t index, int32_t isubs, int32_t side, double& v, double& x, double& Value,
                            TVector3& Point, TVector3& Force);
void GetScalarTorqueVectors(int32_t index, int32_t isubs, int32_t side, double& v, double& x, double& Value,
                            TVector3& Point, TVector3& Torque);
void GetVectorForceVectors(int32_t index, int32_t isubs, TVector3& Point, TVector3& Vector, int32_t quantity,
                           int32_t side);
// linear force element: force, moment (global axes), static force, relative motion
void GetLinearForceVectors(int32_t index, int32_t isubs, TVector3& dPI_Omega, TVector3& dR_V, TVector3& sForce0,
                           TVector3& Point, TVector3& Moment, TVector3& Force, int32_t side);
// coil spring of special force index; mode 5: only the force, in the axes of body 1
void GetSpringForceVectors(int32_t index, int32_t isubs, TVector3& sForce0, TVector3& Point, TVector3& Moment,
                           TVector3& Force, int32_t mode, int32_t side);
// the other special forces by their kind (quantity 0 the force, 1 the moment)
void GetSpecialForceVectors(int32_t index, int32_t isubs, int32_t side, TVector3& Point, TVector3& Vector,
                            int32_t quantity);
// the reaction of run-time joint ijoint (quantity 0 force, else moment) at its point
void GetJointVectors(int32_t ijoint, int32_t isubs, int32_t side, TVector3& Point, TVector3& Vector,
                     int32_t quantity);
// the loads of the force laws of joint ijoint (global axes; the moment about the joint point)
void GetJointReactionVectors(int32_t ijoint, int32_t isubs, int32_t side, TVector3& Point, TVector3& Vector,
                             int32_t quantity);
// result vector of contact element index by code (0 force, 1 normal, 2 friction, 3 penetration,
// 4 point, 5 relative velocity); of one point of a point set when pointIndex > 0
void GetContactResultVector(int32_t index, int32_t isubs, int32_t code, int32_t pointIndex, TVector3& Point,
                            TVector3& Vector);

// the sums of the forces and torques (global axes, torques about the body's
// origin) of every point-set contact of every subsystem on one body
void GetPointsPlaneForcesOnBody(int32_t ibody, int32_t isubs, TVector3& F, TVector3& M);
// appends, for every point of every points-plane contact of the model that
// acts on the body and presses with a non-zero normal force, its normal and
// friction force at the point (the body's side of them); sign 1 reverses them
void AddPointsPlaneForceVectors(int32_t ibody, int32_t isubs, TOOList<TFixedVector>& List, int32_t Sign);
// the same over the point-set contacts joining two bodies in either order:
// frc1 and trq1 on the first body, frc2 and trq2 on the second
void GetPointsPlaneForcesBetweenBodies(int32_t ibody1, int32_t isubs1, int32_t ibody2, int32_t isubs2,
                                       TVector3& frc1, TVector3& trq1, TVector3& frc2, TVector3& trq2);

// the vector of a variable and its point of application; zero when the
// variable cannot be evaluated
void ComputeElementForce(TVariableFields& Var, TVector3& Vector, TVector3& Point);
// the current value of a variable; 0 when it cannot be evaluated
double ComputeElementVariable(TVariableFields& Var, TVector3& Vector, TVector3& Point);
double ComputeElementVariable(TVariableFields& Var);

// What a variable names, found once for many rows: its subsystems and, for
// the plain kinematic kinds, the quantity that is read directly. Valid while
// the table of run-time subsystems holds the same subsystems.
class TSimGeneralSubsystem;
struct TOutputBinding {
  TSimGeneralSubsystem* Subsystem = nullptr;
  TSimGeneralSubsystem* Subsystem2 = nullptr;
  // 0 the general path; 1..3 coordinate, velocity, acceleration; 4, 5 position
  // and velocity of a body point; 6, 7 angular velocity and acceleration of a body
  int32_t Direct = 0;
  int32_t Index = 0;  // coordinate (0-based) or body number
  int32_t Shared = -1;  // the body point's vector in a row cache (4, 5), or none
};
TOutputBinding ResolveOutputVariable(const TVariableFields& Var);
// the value of a bound variable: that of ComputeElementVariable
double BoundVariableValue(TVariableFields& Var, const TOutputBinding& Binding);

// The vectors of body points that the variables of one row share: the
// position or velocity of a point is computed once a row for all the
// variables (components, length) of that point.
class TOutputRowCache {
 public:
  // forgets the points (before the variables are bound again)
  void Clear();
  // every point is computed again when it is next read
  void NewRow() { ++fRow; }

 private:
  struct TPoint {
    TVector3 ro{0.0, 0.0, 0.0};
    TVector3 w{0.0, 0.0, 0.0};
    double length = 0.0;
    uint64_t row = 0;  // the row w was computed for
    bool valid = false;  // the body was there
    bool lengthDone = false;  // length is |w| of this row
  };
  std::vector<TPoint> fPoints;
  std::map<std::array<uint64_t, 7>, int32_t> fIndex;
  uint64_t fRow = 1;
  friend TOutputBinding ResolveOutputVariable(const TVariableFields&, TOutputRowCache&);
  friend double BoundVariableValue(TVariableFields&, const TOutputBinding&, TOutputRowCache&);
};
// bound as above, a body point numbered in the cache with the variables that share it
TOutputBinding ResolveOutputVariable(const TVariableFields& Var, TOutputRowCache& Row);
// the value of a variable bound with the cache, within the row the cache is at
double BoundVariableValue(TVariableFields& Var, const TOutputBinding& Binding, TOutputRowCache& Row);

// The values of a list of variables, row after row. What each variable reads
// is found once when it is added (its kind, component, the slot of its value
// in the row, whether y and z change sign), so that a row is one pass over
// plain records. The quantities that variables share (the coordinates of a
// subsystem, the vectors of body points, the angular velocities of bodies, the
// same vectors in other axes) are computed once a row into the row's slots.
// The fields of a variable are read when it is added; to read changed fields,
// clear the plan and add the variables again. Valid while the table of
// run-time subsystems holds the same subsystems.
class TOutputRowPlan {
 public:
  // forgets every variable
  void Clear();
  size_t Size() const { return fUp.size(); }
  // a variable the plan computes (by the general path where no slot serves it)
  void Add(TVariableFields& Var);
  // a variable whose value is 0
  void AddZero();
  // a variable whose value the caller gives (own(k), k counting every variable)
  void AddOwn();
  // the values of one row as little-endian floats, 4 bytes each from out
  template <class F>
  void FillRow(char* out, F&& own);

 private:
  enum : uint8_t { kGeneral, kOwn };
  // the slot of each variable, with y and z upright and turned down (slot 0 for the others)
  std::vector<uint32_t> fUp, fDown;
  // the variables whose value is not a slot's
  struct TSpecial {
    size_t k = 0;
    TVariableFields* var = nullptr;  // the general path's variable
    uint8_t kind = kGeneral;
  };
  std::vector<TSpecial> fSpecial;
  // coordinates (1), velocities (2) or accelerations (3) of a subsystem
  struct TCoordinates {
    TSimGeneralSubsystem* s = nullptr;
    int32_t quantity = 1, count = 0;
    uint32_t slot = 0;
  };
  // a vector of a body (x, y, z, length, -y, -z in six slots): a point's
  // position (4) or velocity (5), the angular velocity (6) or acceleration (7)
  struct TVectorSource {
    TOutputBinding b;
    TVector3 ro{0.0, 0.0, 0.0};
    uint32_t slot = 0;
    bool length = false;  // a variable reads the length
    bool valid = false;  // the body was there at this row
  };
  // a vector source in the axes of a frame (three slots)
  struct TFrameSource {
    TMatrix3 A{};
    uint32_t from = 0, slot = 0;
  };
  std::vector<double> fSlots = std::vector<double>(1, 0.0);  // slot 0 holds 0
  std::vector<TCoordinates> fCoordinates;
  std::vector<TVectorSource> fVectors;
  std::vector<TFrameSource> fFrames;
  std::map<std::array<uint64_t, 7>, uint32_t> fVectorIndex;
  std::map<std::array<uint64_t, 2>, uint32_t> fCoordinateIndex;
  std::map<std::array<uint64_t, 10>, uint32_t> fFrameIndex;
  uint32_t NewSlots(uint32_t n);
  // the slots of this row
  void ComputeSlots();
  double GeneralValue(TVariableFields& Var);
  void AddSlot(uint32_t up, uint32_t down);
};

template <class F>
void TOutputRowPlan::FillRow(char* out, F&& own) {
  ComputeSlots();
  const double* slots = fSlots.data();
  const uint32_t* slot = ZDown ? fDown.data() : fUp.data();
  auto put = [out](size_t k, double v) {
    uint32_t u = std::bit_cast<uint32_t>(static_cast<float>(v));
    if constexpr (std::endian::native != std::endian::little)
      u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
    std::memcpy(out + 4 * k, &u, 4);
  };
  const size_t n = fUp.size();
  for (size_t k = 0; k < n; ++k) put(k, slots[slot[k]]);
  for (const TSpecial& r : fSpecial) put(r.k, r.kind == kGeneral ? GeneralValue(*r.var) : own(r.k));
}

// kinetic plus potential energy of every body of the opened model (g = 9.81)
double TotalMechanicalEnergy();
// the kinetic energy of every body of the opened model
double TotalKineticEnergy();

// the force vectors for drawing, a new list: of a set of bodies (kinds 19
// and 3) or the point-set contact forces of one body (kind 16)
std::unique_ptr<TOOList<TFixedVector>> AddForcesAsVectors(const TVariableFields& Var);

}  // namespace qw
