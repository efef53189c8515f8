#pragma once
// The call layer into task libraries: one wrapper per procedure of the task
// interface. Each finds subsystem isubs (1-based) and calls the bound slot of
// its procedure table; an empty slot runs the subsystem's numeric
// replacement, clears the outputs or does nothing. Every call runs with the
// floating-point exceptions masked and gives the host its floating-point
// environment back; a library result that is not finite is reported
// (status 220 with the procedure's name) and never passed on.
#include <cstdint>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/task_interface.h"

namespace qw {

// the step procedure and the equation procedure (their library calls are the
// library equations', simulation/equations/): the library's when it has one,
// else the numeric equations' stage the stage flags say
void CallDoSimb(TRunData& run, double* x, double* v, int32_t& isubs, double alpha, double alpha2);
void CallDoEq(TRunData& run, MatrRPtr& a, double* x, double* v, VectRPtr& b, MatrRPtr frcj, int32_t isubs);
void CallDoAi0(TMatrix3& ai0, double* x, double* v, int32_t n_body, int32_t isubs);
void CallDoCoor(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs);
void CallDoVel(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs);
void CallDoVelA(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs);
void CallDoAccA(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs);
void CallDoAcc(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs);
// the articulated-body procedures of a library of the method of separate bodies, body 1-based:
// the joint's motion rows, the reference point relative to the parent's, the inertia tensor
void CallDoSij(TMatrix6x6_& S, double* x, double* v, int32_t body, int32_t isubs);
void CallDoRij(TVector3& r, double* x, int32_t body, int32_t isubs);
void CallDoInertiaTensorForBody(TMatrix3& M, double* x, int32_t body, int32_t isubs);
// joint: the 1-based number of the run-time joint of the subsystem
void CallDoJointPt(TVector3& Vector, double* x, double* v, int32_t joint, int32_t isubs);
void CallDoConstr(void* Joint, double* x, double* v, int32_t hinge, int32_t isubs);
void CallDoFrc(TVector3& f, TVector3& t, double* x, double* v, int32_t n_body, int32_t isubs);
void CallDoExtFrc(TVector3& f, TVector3& t, double* x, double* v, int32_t n_body, int32_t isubs);
void CallDoSingleJFrc(TVector3& f, TVector3& t, double* x, double* v, int32_t joint, int32_t isubs);
void CallDoParam(int32_t isubs, void* p, double t);
double CallDoBiFrc(int32_t nr, int32_t isubs, double x, double v, double t);
void CallDoUser(double* x, double* v, double* a, int32_t isubs, int32_t CurrEvent, int32_t& WhatDo);
void CallDoUserCon(double* x, double* v, MatrRPtr deriv, const ::Vec3RPtr& constrain, int32_t isubs, int32_t n_c_,
                   bool predict, int32_t n_right);
// hands the connection record to the library of subsystem isubs ("DllInitData")
void CallDoInitVars(TRunData& run, int32_t isubs);

// AllCalc for every subsystem of one tree, given by its subsystem numbers in tree order
void TreeCallDoSimb(TRunData& run, bool Predicted, const std::vector<int32_t>& Tree);

// the stage the step procedures called in the life of a TLibraryStageScope
// compute (a library reads it from its common data record)
enum class TLibraryStage { Kinematics, Forces };
// asks the step procedures of run for stage while it lives; at its end the
// stage is asked for no more
class TLibraryStageScope {
 public:
  TLibraryStageScope(TRunData& run, TLibraryStage stage);
  ~TLibraryStageScope();
  TLibraryStageScope(const TLibraryStageScope&) = delete;
  TLibraryStageScope& operator=(const TLibraryStageScope&) = delete;

 private:
  TRunData& fRun;
  TLibraryStage fStage;
};
// the kinematics of every subsystem of one tree at the current or predicted
// state: the step procedures asked for the kinematic stage
void TreeKinematics(TRunData& run, bool Predicted, const std::vector<int32_t>& Tree);
// ParCalc for every subsystem of run with its identifier values and the current time
void AllSubsCallDoParam(TRunData& run);
// UserCalc for every subsystem of run; the last value a library wrote (0 when none did)
int32_t AllSubsCallDoUser(TRunData& run, bool Predicted, int32_t CurrEvent);
// the control-panel procedure of every subsystem's task library that has
// one (of run): the subsystem's positions and velocities, a, its number, index, value
void AllSubsCallControlPanel(TRunData& run, double* a, int32_t index, double value);

}  // namespace qw
