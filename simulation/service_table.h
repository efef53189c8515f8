#pragma once
// The service-function table handed to task libraries, and the kinematic
// queries behind its first slots. The queries are also the program's own:
// output variables, force vectors, forces and contacts call them directly.
//
// Indices are 1-based: subsystem 1..N of SimSubsystems, body 0..count (0 the
// base body), joint and coordinate 1..count. A bad index is reported
// (codes 1001 body, 1002 subsystem, 1003 coordinate, 1004 joint), sets
// SimStatus to 1000 and gives zero outputs, never a step into a missing
// subsystem.
#include <cstdint>
#include <string>

#include "foundation/vector3.h"
#include "simulation/get_vars_proc.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

// the run whose task libraries call the services: the run this thread
// computes (RunOfThread; the library protocol carries no run of its own)
TRunData& ServiceRun();

// the one table of the process: filled on first use, never written after;
// slots 27, 54, 72, 73 and 81 to 84 stay null
const TGetVarsProc& ServiceTable();
// its address for the connection record (GetVarsProcPtr)
TGetVarsProc* ServiceTablePtr();

// shared checks: report, SimStatus 1000 and false for a bad index
bool CheckSubsystemIndex(int32_t isubs, const std::string& RoutineName);
bool CheckBodyIndex(int32_t isubs, int32_t body, const std::string& RoutineName);

// ---- single-body queries ----

// coordinate (deriv 0), velocity (1) or acceleration (2) nr of the subsystem;
// predicted while UsePredictedState except the acceleration; other deriv 0
double GetCoord(int32_t nr, int32_t isubs, int32_t deriv);
// inertial position and velocity of the body-fixed point ro
void GetPoint(int32_t body, int32_t isubs, const TVector3& ro, TVector3& r);
void GetVel(int32_t body, int32_t isubs, const TVector3& ro, TVector3& r);
// orientation matrix (global to body); left as it is on a bad index
void GetAi0(int32_t body, int32_t isubs, TMatrix3& a10);
// small-angle orientation (A23, -A13, A12) and angular velocity (global axes)
void GetLinAngle(int32_t body, int32_t isubs, TVector3& angle);
void GetVelAng(int32_t body, int32_t isubs, TVector3& om);
// acceleration and angular acceleration of the body origin, with the frame
// accelerations of a non-inertial subsystem, in the axes of body bodyref
// (global for 0)
void AccCalc(int32_t body, int32_t isubs, int32_t bodyref, TVector3& acc);
void AccACalc(int32_t body, int32_t isubs, int32_t bodyref, TVector3& eps);

// ---- counts and names ----
int32_t GetNBodies(int32_t isubs);
int32_t GetNCoord(int32_t isubs);
int32_t GetNJoints(int32_t isubs);
int32_t GetBodyIndexByName(const std::string& Name, int32_t isubs);
int32_t GetJointIndexByName(const std::string& Name, int32_t isubs);
// "Base0" for index 0; empty for a bad subsystem and for a body named nobody
void GetBodyNameByIndexStr(int32_t index, int32_t isubs, std::string& Name);
std::string GetJointNameByIndexStr(int32_t index, int32_t isubs);
// first coordinate and count of joint ijoint; left as they are on a bad index
void GetJointCoordIndex(int32_t ijoint, int32_t isubs, int32_t& first, int32_t& ncoor);

// ---- relative queries: body 2 of isubs2 against body 1 of isubs1, in the
// axes of the reference body bdref of isubsref. Body 1 is absent for bd1 = 0
// or isubs1 = 0, the reference for bdref = 0 or isubsref = 0; body 2 needs
// its subsystem ----
void GetRelCoord(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                 const TVector3& ro1, const TVector3& ro2, TVector3& r12);
void GetRelVelPoints(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                     const TVector3& ro1, const TVector3& ro2, TVector3& v12, double& v);
void GetRelAccPoints(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                     const TVector3& ro1, const TVector3& ro2, TVector3& a12, double& a);
void GetRelVeloc(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                 const TVector3& ro2, TVector3& v12);
void GetRelAcc(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
               const TVector3& ro2, TVector3& a12);
void GetRelAng(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
               TVector3& ang12, double& angle, bool FromZeroPosition);
void GetRelVelAng(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                  TVector3& om12);
void GetRelAccAng(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                  TVector3& e12);

// "t", or x<isubs>_<k>, v<isubs>_<k>, a<isubs>_<k>: the time or a current
// coordinate, velocity or acceleration; false for any other name
bool ResolveStateVariable(const std::string& Name, double& Value);
// installs ResolveStateVariable as the interpreter's resolver of state names
// (modeltext::Services().StateVariable); once at start-up
void InstallStateVariableResolver();

}  // namespace qw
