#include "simulation/task_calls.h"

#include <algorithm>
#include <cmath>

#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/fpu_guard.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

bool Finite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const TMatrix3& m) { return std::all_of(std::begin(m.m), std::end(m.m), [](double d) { return std::isfinite(d); }); }

// the interface's vector from ours and back (both are three doubles in a row)
Coordin* AsCoordin(TVector3& v) { return reinterpret_cast<Coordin*>(&v.x); }
Trans_Matr* AsTrans(TMatrix3& m) { return reinterpret_cast<Trans_Matr*>(m.m); }

// the result of a library procedure reaches the caller only when it is finite
void Deliver(TVector3& out, const TVector3& result, const char* name) {
  if (Finite(result))
    out = result;
  else
    ReportSimStatus(RunOfThread().State, 220, name);
}

template <class F>
void Guarded(F f) {
  TFpuGuard guard;
  f();
}

// a library vector procedure into a scratch vector, delivered when finite
void CallVector(ProcGetCoordin proc, TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs,
                const char* name) {
  TVector3 r = Vector;
  Guarded([&] { proc(AsCoordin(r), x, v, index, isubs); });
  Deliver(Vector, r, name);
}

void CallForces(ProcForce proc, TVector3& f, TVector3& t, double* x, double* v, int32_t index, int32_t isubs,
                const char* name) {
  TVector3 rf = f, rt = t;
  Guarded([&] { proc(AsCoordin(rf), AsCoordin(rt), x, v, index, isubs); });
  if (Finite(rf) && Finite(rt)) {
    f = rf;
    t = rt;
  } else {
    ReportSimStatus(RunOfThread().State, 220, name);
  }
}

TCustomSimSubsystem* Subsystem(int32_t isubs) { return RunOfThread().State.Subsystem(isubs); }

}  // namespace

void CallDoAi0(TMatrix3& ai0, double* x, double* v, int32_t n_body, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s) return;
  if (s->ssAllProc.DoAi0) {
    TMatrix3 r = ai0;
    Guarded([&] { s->ssAllProc.DoAi0(AsTrans(r), x, v, n_body, isubs); });
    if (Finite(r))
      ai0 = r;
    else
      ReportSimStatus(RunOfThread().State, 220, "Ai0Calc");
  } else {
    s->lDoAi0(ai0, x, n_body);
  }
}

void CallDoCoor(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s) return;
  if (s->ssAllProc.DoCoor)
    CallVector(s->ssAllProc.DoCoor, Vector, x, nullptr, index, isubs, "CoorCalc");
  else
    s->lDoCoor(Vector, x, index);
}

void CallDoVel(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (s && s->ssAllProc.DoVel) CallVector(s->ssAllProc.DoVel, Vector, x, v, index, isubs, "VelCalc");
}

void CallDoVelA(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (s && s->ssAllProc.DoVelA) CallVector(s->ssAllProc.DoVelA, Vector, x, v, index, isubs, "VelaCalc");
}

void CallDoAccA(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (s && s->ssAllProc.DoAccA) CallVector(s->ssAllProc.DoAccA, Vector, x, v, index, isubs, "AccaCalc");
}

void CallDoAcc(TVector3& Vector, double* x, double* v, int32_t index, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (s && s->ssAllProc.DoAcc) CallVector(s->ssAllProc.DoAcc, Vector, x, v, index, isubs, "AccCalc");
}

void CallDoSij(TMatrix6x6_& S, double* x, double* v, int32_t body, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s || !s->ssAllProc.DoSij) return;
  TMatrix6x6_ r{};
  Guarded([&] { s->ssAllProc.DoSij(&r, x, v, body, isubs); });
  const double* first = &r[0][0];
  if (std::all_of(first, first + 42, [](double d) { return std::isfinite(d); }))
    std::copy_n(first, 42, &S[0][0]);
  else
    ReportSimStatus(RunOfThread().State, 220, "SMatrCalc");
}

void CallDoRij(TVector3& r, double* x, int32_t body, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s || !s->ssAllProc.DoRij) return;
  TVector3 v = r;
  Guarded([&] { s->ssAllProc.DoRij(body, isubs, x, AsCoordin(v)); });
  Deliver(r, v, "RijCalc");
}

void CallDoInertiaTensorForBody(TMatrix3& M, double* x, int32_t body, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s || !s->ssAllProc.DoInertiaTensorForBody) return;
  TMatrix3 m = M;
  Guarded([&] { s->ssAllProc.DoInertiaTensorForBody(body, isubs, x, AsTrans(m)); });
  if (Finite(m))
    M = m;
  else
    ReportSimStatus(RunOfThread().State, 220, "MassMCalc");
}

void CallDoJointPt(TVector3& Vector, double* x, double* v, int32_t joint, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s) return;
  TSimJoint* J = s->SimJointList.GetItem(joint - 1);
  TJoint* model = J ? J->fJoint : nullptr;
  if (!s->ssAllProc.DoJointPt) {
    if (model) Vector = J->FJointPoint;
    return;
  }
  // a rod or a fictitious joint knows its point itself
  if (model && model->JointData && J->OwnJointPoint) {
    Vector = *J->OwnJointPoint;
    return;
  }
  CallVector(s->ssAllProc.DoJointPt, Vector, x, nullptr, joint + (J ? J->OfsetIndex : 0), isubs, "JointPtCalc");
}

void CallDoConstr(void* Joint, double* x, double* v, int32_t hinge, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s) return;
  if (s->ssAllProc.DoConstr)
    Guarded([&] { s->ssAllProc.DoConstr(Joint, x, v, hinge, isubs); });
  else if (TSimSubsystem* sim = s->AsSim())
    sim->DoConstrNumeric(Joint, hinge);
}

void CallDoFrc(TVector3& f, TVector3& t, double* x, double* v, int32_t n_body, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (s && s->ssAllProc.DoFrc) CallForces(s->ssAllProc.DoFrc, f, t, x, v, n_body, isubs, "JForceCalc");
}

void CallDoExtFrc(TVector3& f, TVector3& t, double* x, double* v, int32_t n_body, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (s && s->ssAllProc.DoExtFrc) CallForces(s->ssAllProc.DoExtFrc, f, t, x, v, n_body, isubs, "ExtFrcCalc");
}

void CallDoSingleJFrc(TVector3& f, TVector3& t, double* x, double* v, int32_t joint, int32_t isubs) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s) return;
  if (!s->ssAllProc.DoSingleJFrc) {
    f = t = {0.0, 0.0, 0.0};
    return;
  }
  TSimJoint* J = s->SimJointList.GetItem(joint - 1);
  CallForces(s->ssAllProc.DoSingleJFrc, f, t, x, v, joint + (J ? J->OfsetIndex : 0), isubs, "SingleJointFrc");
}

namespace {
// the procedures of subsystem s (number isubs) found by the caller
void DoParamOf(TCustomSimSubsystem* s, int32_t isubs, void* p, double t) {
  if (s && s->ssAllProc.DoParam) Guarded([&] { s->ssAllProc.DoParam(t, isubs, p); });
}
void DoUserOf(TCustomSimSubsystem* s, double* x, double* v, double* a, int32_t isubs, int32_t CurrEvent,
              int32_t& WhatDo) {
  if (s && s->ssAllProc.DoUser) Guarded([&] { s->ssAllProc.DoUser(x, v, a, isubs, CurrEvent, &WhatDo); });
}
}  // namespace

void CallDoParam(int32_t isubs, void* p, double t) { DoParamOf(Subsystem(isubs), isubs, p, t); }

double CallDoBiFrc(int32_t nr, int32_t isubs, double x, double v, double t) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s || !s->ssAllProc.DoBiFrc) return 0.0;
  double r = 0.0;
  Guarded([&] { r = s->ssAllProc.DoBiFrc(nr, isubs, x, v, t); });
  if (std::isfinite(r)) return r;
  ReportSimStatus(RunOfThread().State, 220, "CalcBiFrc");
  return 0.0;
}

void CallDoUser(double* x, double* v, double* a, int32_t isubs, int32_t CurrEvent, int32_t& WhatDo) {
  DoUserOf(Subsystem(isubs), x, v, a, isubs, CurrEvent, WhatDo);
}

void CallDoUserCon(double* x, double* v, MatrRPtr deriv, const ::Vec3RPtr& constrain, int32_t isubs, int32_t n_c_,
                   bool predict, int32_t n_right) {
  TCustomSimSubsystem* s = Subsystem(isubs);
  if (!s || !s->ssAllProc.DoUserCon) return;
  ::Vec3RPtr copy = {constrain[0], constrain[1], constrain[2]};
  Guarded([&] { s->ssAllProc.DoUserCon(x, v, deriv, &copy, isubs, n_c_, predict ? 1 : 0, n_right); });
}

void CallDoInitVars(TRunData& run, int32_t isubs) {
  TCustomSimSubsystem* s = run.State.Subsystem(isubs);
  if (s && s->ssAllProc.DoInitVars) Guarded([&] { s->ssAllProc.DoInitVars(&run.State.DllConnection); });
}

void AllSubsCallDoParam(TRunData& run) {
  const auto& connection = run.State.DllConnection;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    void* params = connection.PArr && i <= connection.NSubsys ? connection.PArr[i - 1] : nullptr;
    DoParamOf(run.State.Subsystem(i), i, params, CurrentTime);
  }
}

int32_t AllSubsCallDoUser(TRunData& run, bool Predicted, int32_t CurrEvent) {
  int32_t whatDo = 0;
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TCustomSimSubsystem* s = run.State.Subsystem(i);
    if (!s) continue;
    double* x = Predicted ? s->IntegrSet.pred_[0].data() : s->xss[0].data();
    double* v = Predicted ? s->IntegrSet.pred_[1].data() : s->xss[1].data();
    double* a = Predicted ? s->IntegrSet.accVec.data() : nullptr;
    DoUserOf(s, x, v, a, i, CurrEvent, whatDo);
  }
  return whatDo;
}

void AllSubsCallControlPanel(TRunData& run, double* a, int32_t index, double value) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    TCustomSimSubsystem* s = run.State.Subsystem(i);
    if (!s || !s->ssAllProc.ControlPanelMessage) continue;
    Guarded([&] { s->ssAllProc.ControlPanelMessage(s->xss[0].data(), s->xss[1].data(), a, i, index, value); });
  }
}

}  // namespace qw
