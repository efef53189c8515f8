#include "simulation/articulated_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "simulation/fpu_guard.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_interface.h"

namespace qw {

using v3::Cross;
using v3::MulT;

namespace {

TVector3 Linear(const double* v) { return {v[0], v[1], v[2]}; }
TVector3 Angular(const double* v) { return {v[3], v[4], v[5]}; }
void Put(double* v, const TVector3& lin, const TVector3& ang) {
  v[0] = lin.x, v[1] = lin.y, v[2] = lin.z;
  v[3] = ang.x, v[4] = ang.y, v[5] = ang.z;
}

// (a1 - r x a2, a2): a motion of the parent's point seen at the child's
void MotionToChild(const TVector3& r, const double* a, double* out) {
  const TVector3 lin = v3::Sub(Linear(a), Cross(r, Angular(a)));
  Put(out, lin, Angular(a));
}

// X^T M X for X = [[1, R], [0, 1]], R = -[r]x: an inertia at the child's point seen at the
// parent's; with M = [[A, B], [C, D]] it is [[A, A R + B], [R^T A + C, R^T (A R + B) + C R + D]]
// (each sum in the order of the full product, its zero terms left out)
void InertiaToParent(const TVector3& r, const double* M, double* out) {
  const double x = r.x, y = r.y, z = r.z;
  // a row u times R
  auto rowR = [x, y, z](const double* u, double* o) {
    o[0] = u[1] * -z + u[2] * y;
    o[1] = u[0] * z + u[2] * -x;
    o[2] = u[0] * -y + u[1] * x;
  };
  double T[18];  // A R + B and C R + D, rows of three
  for (int32_t i = 0; i < 6; ++i) {
    const double* row = M + i * 6;
    rowR(row, T + i * 3);
    for (int32_t j = 0; j < 3; ++j) T[i * 3 + j] += row[3 + j];
  }
  // R^T u for a column u (rows of stride n): its entry i is column i of R times u
  auto Rt = [x, y, z](const double* u, int32_t n, int32_t i) {
    switch (i) {
      case 0: return -z * u[n] + y * u[2 * n];
      case 1: return z * u[0] + -x * u[2 * n];
      default: return -y * u[0] + x * u[n];
    }
  };
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      // upper blocks, then the lower ones: R^T A + C and R^T (A R + B) + (C R + D)
      const double ul = M[i * 6 + j], ur = T[i * 3 + j];
      const double ll = Rt(M + j, 6, i) + M[(3 + i) * 6 + j], lr = Rt(T + j, 3, i) + T[(3 + i) * 3 + j];
      double& oul = out[i * 6 + j];
      double& our = out[i * 6 + 3 + j];
      double& oll = out[(3 + i) * 6 + j];
      double& olr = out[(3 + i) * 6 + 3 + j];
      oul = ul, our = ur, oll = ll, olr = lr;
    }
}

// every entry finite (no early exit: the check runs over every value the library gives)
bool Finite(const double* v, int32_t n) {
  bool finite = true;
  for (int32_t k = 0; k < n; ++k) finite &= std::fabs(v[k]) <= std::numeric_limits<double>::max();
  return finite;
}

// a failure noted for the report after the pass (out of the line of the pass's reads)
[[gnu::cold, gnu::noinline]] void NoteFailure(std::vector<const char*>& failed, const char* name) { failed.push_back(name); }

}  // namespace

TArticulatedTree::TArticulatedTree(TSimSubsystem& subsystem) : fSubsystem(subsystem) {
  TSimSubsystem& s = subsystem;
  // a record per body, in body order
  for (int32_t i = 1; i <= s.fBodyCount; ++i) {
    auto b = std::make_unique<TArticulatedBody>();
    b->iBody = i;
    TSimCustomBody* body = s.ArrayOfBody.GetItem(i);
    b->Body = body ? body->AsRigidBody() : nullptr;
    ArticulatedBodies.push_back(std::move(b));
  }
  // a record per tree joint, in joint order
  std::vector<TArticulatedJoint*> byJoint(static_cast<size_t>(s.SimJointList.Count()) + 1, nullptr);
  for (int32_t k = 0; k < s.SimJointList.Count(); ++k) {
    TSimJoint* J = s.SimJointList.GetItem(k);
    if (!J || J->sJointCut) continue;
    auto j = std::make_unique<TArticulatedJoint>();
    j->ndof = std::clamp(J->fsNDOF, 0, 6);
    byJoint[static_cast<size_t>(k + 1)] = j.get();
    ArticulatedJoints.push_back(std::move(j));
  }
  // children and roots: a joint's first body is the parent (0: the ground)
  auto record = [this](int32_t i) {
    return i >= 1 && i <= static_cast<int32_t>(ArticulatedBodies.size()) ? ArticulatedBodies[static_cast<size_t>(i - 1)].get()
                                                                        : nullptr;
  };
  for (int32_t k = 0; k < s.SimJointList.Count(); ++k) {
    TSimJoint* J = s.SimJointList.GetItem(k);
    TArticulatedJoint* j = byJoint[static_cast<size_t>(k + 1)];
    TArticulatedBody* child = j ? record(J->jBody2) : nullptr;
    if (!child) continue;
    child->Joint = j;
    child->d_o_f = j->ndof;
    child->coor_offs = J->sCoorIndex;
    if (J->jBody1 == 0)
      ArticulatedRoots.push_back(child);
    else if (TArticulatedBody* parent = record(J->jBody1))
      parent->Next.push_back(child);
  }
  // parents before children, each body once
  std::vector<bool> placed(ArticulatedBodies.size() + 1, false);
  auto place = [&](auto&& self, TArticulatedBody* b, TArticulatedBody* parent) -> void {
    if (placed[static_cast<size_t>(b->iBody)]) return;
    placed[static_cast<size_t>(b->iBody)] = true;
    b->Parent = parent;
    fOrder.push_back(b);
    for (TArticulatedBody* child : b->Next) self(self, child, b);
  };
  for (TArticulatedBody* root : ArticulatedRoots) place(place, root, nullptr);
  fServed = Reachable();
}

bool TArticulatedTree::Reachable() const {
  const AllProcRec& p = fSubsystem.ssAllProc;
  if (!p.DoSij || !p.DoRij || !p.DoInertiaTensorForBody || !p.DoFrc || !p.DoAcc || !p.DoAccA || !p.DoAi0) return false;
  // every body is reached from a root through its joint
  size_t reached = 0;
  std::vector<const TArticulatedBody*> todo(ArticulatedRoots.begin(), ArticulatedRoots.end());
  while (!todo.empty() && reached <= ArticulatedBodies.size()) {
    const TArticulatedBody* b = todo.back();
    todo.pop_back();
    if (!b->Body || !b->Joint) return false;
    ++reached;
    todo.insert(todo.end(), b->Next.begin(), b->Next.end());
  }
  return reached == ArticulatedBodies.size();
}

// the library's values of the whole tree at the state (x, v), parents first, under one guard of the
// floating-point environment: the joint's motion rows and reference point, the body's acceleration
// without the parent's and the joint's, with loads also its inertia tensor and loads; a value that
// is not finite is reported and taken as zero
void TArticulatedTree::ReadTree(TRunData& run, double* x, double* v, bool loads) {
  const AllProcRec& p = fSubsystem.ssAllProc;
  const int32_t isubs = fSubsystem.fssindex;
  std::vector<const char*> failed;
  const TVector3 zero{0.0, 0.0, 0.0};
  // a library vector into out when finite
  auto take = [&failed, &zero](const Coordin& c, TVector3& out, const char* name) {
    if (Finite(c, 3)) {
      out = {c[0], c[1], c[2]};
    } else {
      out = zero;
      NoteFailure(failed, name);
    }
  };
  {
    TFpuGuard guard;
    for (TArticulatedBody* b : fOrder) {
      TArticulatedBody& B = *b;
      TArticulatedJoint& J = *B.Joint;
      const int32_t body = B.iBody;
      // the rows of the joint's freedoms cleared, the library's rows checked
      TMatrix6x6_ S;
      std::fill_n(&S[0][0], 6 * J.ndof, 0.0);
      if (p.DoSij) p.DoSij(&S, x, v, body, isubs);
      const bool rows = Finite(&S[0][0], 6 * J.ndof);
      if (!rows) NoteFailure(failed, "SMatrCalc");
      for (int32_t k = 0; k < J.ndof; ++k)
        for (int32_t c = 0; c < 6; ++c) J.Smatr[k][c] = rows ? S[k][c] : 0.0;
      Coordin r = {0.0, 0.0, 0.0};
      if (p.DoRij) p.DoRij(body, isubs, x, &r);
      take(r, J.ro, "RijCalc");
      Coordin w = {0.0, 0.0, 0.0}, e = {0.0, 0.0, 0.0};
      if (p.DoAcc) p.DoAcc(&w, x, v, body, isubs);
      take(w, B.LibAcc, "AccCalc");
      if (p.DoAccA) p.DoAccA(&e, x, v, body, isubs);
      take(e, B.LibAccA, "AccaCalc");
      // the body's angular velocity, kept by the body for the passes' readers (its orientation
      // the library gives for all bodies at once)
      if (B.Body && p.DoVelA) {
        Coordin om = {0.0, 0.0, 0.0};
        p.DoVelA(&om, x, v, body, isubs);
        if (Finite(om, 3))
          B.Body->TakeLibraryOmi0({om[0], om[1], om[2]});
        else
          NoteFailure(failed, "VelaCalc");
      }
      if (!loads) continue;
      TMatrix3 I{};
      if (p.DoInertiaTensorForBody) p.DoInertiaTensorForBody(body, isubs, x, reinterpret_cast<Trans_Matr*>(I.m));
      if (Finite(I.m, 9)) {
        B.LibInertia = I;
      } else {
        B.LibInertia = TMatrix3{};
        NoteFailure(failed, "MassMCalc");
      }
      Coordin f = {0.0, 0.0, 0.0}, t = {0.0, 0.0, 0.0};
      if (p.DoFrc) p.DoFrc(&f, &t, x, v, body, isubs);
      const bool ft = Finite(f, 3) && Finite(t, 3);
      B.LibForce = ft ? TVector3{f[0], f[1], f[2]} : zero;
      B.LibMoment = ft ? TVector3{t[0], t[1], t[2]} : zero;
      if (!ft) NoteFailure(failed, "JForceCalc");
    }
  }
  // the failures reported outside the guard, in their order
  if (!failed.empty()) {
    TRunState& state = run.State;
    for (const char* name : failed) ReportSimStatus(state, 220, name);
  }
}

// the library's acceleration of the body when neither its parent nor its joint accelerates (angular turned into global axes)
void TArticulatedTree::LibraryAcceleration(TArticulatedBody& B, double* out) {
  Put(out, B.LibAcc, MulT(B.Body->Ai0Body(), B.LibAccA));
}

// the bias acceleration, the load less the inertia of the bias motion and the spatial inertia of the
// body at its reference point; with origin, about the root's reference point, the joint's rows with them
void TArticulatedTree::Prepare(TArticulatedBody& B, const TArticulatedBody* P, bool origin) {
  TSimRigidBody& body = *B.Body;
  const TVector3 r = B.Joint->ro;
  const TMatrix3& A = body.Ai0Body();
  // the library's acceleration, then the bias acceleration: the parent's carried to this body's point added
  TVector3 wl = B.LibAcc, wa = MulT(A, B.LibAccA);
  Put(B.W, wl, wa);
  if (P) {
    const TVector3 pl = Linear(P->Wp), pa = Angular(P->Wp);
    wl = v3::Add(wl, v3::Sub(pl, Cross(r, pa)));
    wa = v3::Add(wa, pa);
  }
  Put(B.Wp, wl, wa);
  // the spatial inertia at the reference point
  const double m = body.Mass();
  TMatrix3 I = B.LibInertia;
  // the load: force in global axes, moment about the reference point turned into global axes
  TVector3 Q1 = B.LibForce, Q2 = MulT(A, B.LibMoment);
  const TVector3 omega = body.Omi0Body();
  TVector3 c{0.0, 0.0, 0.0};
  if (body.rcPresented) {
    const TVector3 rho = body.Rc0Body();
    c = v3::Scaled(rho, m);
    // centripetal force of the offset centre
    Q1 = v3::Sub(Q1, Cross(omega, Cross(omega, c)));
    // the inertia moved from the centre to the reference point
    const double rc = Vec3Dot(rho, c);
    const double cv[3] = {c.x, c.y, c.z}, rv[3] = {rho.x, rho.y, rho.z};
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j) I.m[i * 3 + j] -= cv[i] * rv[j] - (i == j ? rc : 0.0);
  }
  // gyroscopic moment
  Q2 = v3::Sub(Q2, Cross(omega, v3::Mul(I, omega)));
  // less the inertia loads of the bias motion
  Q1 = v3::Add(v3::Sub(Q1, v3::Scaled(wl, m)), Cross(c, wa));
  Q2 = v3::Sub(v3::Sub(Q2, v3::Mul(I, wa)), Cross(c, wl));
  if (origin) {
    // the reference point from the parent's, then inertia, load and rows about the origin; the
    // origin is the root's reference point (the ground's acceleration is zero at every point), so
    // that a tree far from the global origin loses no digits
    const TVector3 p = P ? v3::Add(P->Pos, r) : TVector3{0.0, 0.0, 0.0};
    B.Pos = p;
    const double s = m * Vec3Dot(p, p) + 2.0 * Vec3Dot(p, c);
    const double pv[3] = {p.x, p.y, p.z}, cv[3] = {c.x, c.y, c.z};
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j)
        I.m[i * 3 + j] += (i == j ? s : 0.0) - m * pv[i] * pv[j] - cv[i] * pv[j] - pv[i] * cv[j];
    c = v3::Add(c, v3::Scaled(p, m));
    Q2 = v3::Add(Q2, Cross(p, Q1));
    const double(&S)[6][6] = B.Joint->Smatr;
    for (int32_t k = 0; k < B.d_o_f; ++k) {
      const TVector3 sw = Angular(S[k]);
      Put(B.S0[k], v3::Add(Linear(S[k]), Cross(p, sw)), sw);
    }
  }
  Put(B.Q, Q1, Q2);
  SpatialInertia(m, c, I, B.M);
}

void TArticulatedTree::Inward(TArticulatedBody& B, const std::vector<double>& tau) {
  // B.M and B.Q hold the children's shares already (they follow B in the order)
  const int32_t n = B.d_o_f;
  const double(&S)[6][6] = B.S0;
  if (n == 1) {
    // one freedom s: P = M s, D = s^T P = g^2; g^-1 P, g^-1 (s^T Q + tau)
    const double* s = S[0];
    double P[6];
    for (int32_t r = 0; r < 6; ++r) {
      const double* row = B.M + r * 6;
      P[r] = row[0] * s[0] + row[1] * s[1] + row[2] * s[2] + row[3] * s[3] + row[4] * s[4] + row[5] * s[5];
    }
    const double d = s[0] * P[0] + s[1] * P[1] + s[2] * P[2] + s[3] * P[3] + s[4] * P[4] + s[5] * P[5];
    const double g = d > 1e-12 ? std::sqrt(d) : 0.0;
    B.U[0] = g;
    const size_t at = static_cast<size_t>(B.coor_offs);
    const double sq = s[0] * B.Q[0] + s[1] * B.Q[1] + s[2] * B.Q[2] + s[3] * B.Q[3] + s[4] * B.Q[4] + s[5] * B.Q[5];
    const double y = sq + (at < tau.size() ? tau[at] : 0.0);
    // one division for the seven quotients
    const double gi = g != 0.0 ? 1.0 / g : 0.0;
    const double yg = y * gi;
    double w[6];
    for (int32_t r = 0; r < 6; ++r) w[r] = P[r] * gi;
    B.LS_Q_MW[0] = yg;
    std::copy_n(w, 6, B.LSMC);
    // what the joint passes on, M - P D^-1 P^T and Q - P D^-1 (s^T Q + tau), into the parent's
    TArticulatedBody* parent = B.Parent;
    if (!parent) return;
    for (int32_t r = 0; r < 6; ++r) {
      for (int32_t q = 0; q < 6; ++q) parent->M[r * 6 + q] += B.M[r * 6 + q] - w[r] * w[q];
      parent->Q[r] += B.Q[r] - w[r] * yg;
    }
  } else {
    // P = M S, a row per freedom, then D = S^T P = G G^T
    for (int32_t k = 0; k < n; ++k)
      for (int32_t r = 0; r < 6; ++r) {
        double t = 0.0;
        for (int32_t q = 0; q < 6; ++q) t += B.M[r * 6 + q] * S[k][q];
        B.LSMC[k * 6 + r] = t;
      }
    for (int32_t k = 0; k < n; ++k)
      for (int32_t l = 0; l < n; ++l) {
        double t = 0.0;
        for (int32_t r = 0; r < 6; ++r) t += S[k][r] * B.LSMC[l * 6 + r];
        B.U[k * n + l] = t;
      }
    JointFactor(B.U, n);
    // G^-1 (S^T Q + tau) and G^-1 P^T
    for (int32_t k = 0; k < n; ++k) {
      double t = 0.0;
      for (int32_t r = 0; r < 6; ++r) t += S[k][r] * B.Q[r];
      const size_t at = static_cast<size_t>(B.coor_offs + k);
      B.LS_Q_MW[k] = t + (at < tau.size() ? tau[at] : 0.0);
    }
    JointFactorSolve(false, B.U, n, B.LSMC, 6);
    JointFactorSolve(false, B.U, n, B.LS_Q_MW, 1);
    // what the joint passes on: M - P D^-1 P^T and Q - P D^-1 (S^T Q + tau)
    double Ma[36], Qa[6];
    for (int32_t r = 0; r < 6; ++r) {
      for (int32_t q = 0; q < 6; ++q) {
        double t = B.M[r * 6 + q];
        for (int32_t k = 0; k < n; ++k) t -= B.LSMC[k * 6 + r] * B.LSMC[k * 6 + q];
        Ma[r * 6 + q] = t;
      }
      double t = B.Q[r];
      for (int32_t k = 0; k < n; ++k) t -= B.LSMC[k * 6 + r] * B.LS_Q_MW[k];
      Qa[r] = t;
    }
    // into the parent's (both about the origin)
    if (TArticulatedBody* parent = B.Parent) {
      for (int32_t k = 0; k < 36; ++k) parent->M[k] += Ma[k];
      for (int32_t k = 0; k < 6; ++k) parent->Q[k] += Qa[k];
    }
  }
}

void TArticulatedTree::Outward(TArticulatedBody& B, const double* ap, std::vector<double>& qdd) {
  const int32_t n = B.d_o_f;
  const double(&S)[6][6] = B.S0;
  if (n == 1) {
    // one freedom: qdd = g^-1 (g^-1 (s^T Q + tau) - g^-1 P^T ap)
    const double* w = B.LSMC;
    const double t = B.LS_Q_MW[0] - w[0] * ap[0] - w[1] * ap[1] - w[2] * ap[2] - w[3] * ap[3] - w[4] * ap[4] - w[5] * ap[5];
    const double g = B.U[0];
    const double q = g != 0.0 ? t / g : 0.0;
    const size_t at = static_cast<size_t>(B.coor_offs);
    if (at < qdd.size()) qdd[at] = q;
    const double* s = S[0];
    for (int32_t r = 0; r < 6; ++r) B.currW[r] = ap[r] + s[r] * q;
    return;
  }
  // G^T qdd = G^-1 (S^T Q + tau) - G^-1 P^T ap, ap the parent's acceleration (about the origin)
  double q[6] = {};
  for (int32_t k = 0; k < n; ++k) {
    double t = B.LS_Q_MW[k];
    for (int32_t r = 0; r < 6; ++r) t -= B.LSMC[k * 6 + r] * ap[r];
    q[k] = t;
  }
  JointFactorSolve(true, B.U, n, q, 1);
  std::copy_n(ap, 6, B.currW);
  for (int32_t k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(B.coor_offs + k);
    if (at < qdd.size()) qdd[at] = q[k];
    for (int32_t r = 0; r < 6; ++r) B.currW[r] += S[k][r] * q[k];
  }
}


void TArticulatedTree::Accelerations(TRunData& run, std::vector<double>& qdd, const std::vector<double>& tau) {
  TSimSubsystem& s = fSubsystem;
  qdd.assign(static_cast<size_t>(std::max(s.fSizeCount, 0)), 0.0);
  ReadTree(run, s.IntegrSet.pred_[0].data(), s.IntegrSet.pred_[1].data(), true);
  // parents first, then children first, then parents first again
  for (TArticulatedBody* b : fOrder) Prepare(*b, b->Parent, true);
  for (auto b = fOrder.rbegin(); b != fOrder.rend(); ++b) Inward(**b, tau);
  const double zero[6] = {};
  for (TArticulatedBody* b : fOrder) Outward(*b, b->Parent ? b->Parent->currW : zero, qdd);
}
void TArticulatedTree::Composite(TArticulatedBody& B, std::vector<TArticulatedBody*>& chain, bool mass,
                                 std::vector<double>& Q) {
  // the subtree's inertia and bias wrench at the body's point (children first)
  chain.push_back(&B);
  for (TArticulatedBody* child : B.Next) {
    Composite(*child, chain, mass, Q);
    for (int32_t k = 0; k < 36; ++k) B.M[k] += child->dM[k];
    for (int32_t k = 0; k < 6; ++k) B.Q[k] += child->dQ[k];
  }
  chain.pop_back();
  const int32_t n = B.d_o_f;
  const double(&S)[6][6] = B.Joint->Smatr;
  for (int32_t k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(B.coor_offs + k);
    double t = 0.0;
    for (int32_t r = 0; r < 6; ++r) t += S[k][r] * B.Q[r];
    if (at < Q.size()) Q[at] = t;
  }
  if (mass) {
    // the wrench of each of the joint's unit rates, carried up the chain: a
    // column of the mass matrix at the joint and at every joint above it
    for (int32_t k = 0; k < n; ++k) {
      double F[6];
      for (int32_t r = 0; r < 6; ++r) {
        double t = 0.0;
        for (int32_t q = 0; q < 6; ++q) t += B.M[r * 6 + q] * S[k][q];
        F[r] = t;
      }
      const int32_t column = B.coor_offs + k + 1;
      const TArticulatedBody* at = &B;
      for (size_t up = chain.size();; --up) {
        const double(&Sa)[6][6] = at->Joint->Smatr;
        for (int32_t l = 0; l < at->d_o_f; ++l) {
          const int32_t row = at->coor_offs + l + 1;
          // within the body's own joint the lower triangle only
          if (at == &B && row > column) continue;
          double t = 0.0;
          for (int32_t r = 0; r < 6; ++r) t += Sa[l][r] * F[r];
          fSubsystem.Mass(std::max(row, column), std::min(row, column)) = t;
        }
        if (up == 0) break;
        // to the parent's point: the moment about it
        const TVector3 m = v3::Add(Cross(at->Joint->ro, Linear(F)), Angular(F));
        Put(F, Linear(F), m);
        at = chain[up - 1];
      }
    }
  }
  // what the parent takes, at its point
  const TVector3 r = B.Joint->ro;
  InertiaToParent(r, B.M, B.dM);
  Put(B.dQ, Linear(B.Q), v3::Add(Cross(r, Linear(B.Q)), Angular(B.Q)));
}


void TArticulatedTree::MassMatrixAndForces(TRunData& run, bool mass, std::vector<double>& Q) {
  TSimSubsystem& s = fSubsystem;
  Q.assign(static_cast<size_t>(std::max(s.fSizeCount, 0)), 0.0);
  ReadTree(run, s.IntegrSet.pred_[0].data(), s.IntegrSet.pred_[1].data(), true);
  for (TArticulatedBody* b : fOrder) Prepare(*b, b->Parent, false);
  std::vector<TArticulatedBody*> chain;
  for (TArticulatedBody* root : ArticulatedRoots) Composite(*root, chain, mass, Q);
}

void TArticulatedTree::BodyAccelerations(TArticulatedBody& B, const std::vector<double>& qdd) {
  // the library's acceleration, the joint's and the parent's added
  if (B.Body)
    LibraryAcceleration(B, B.currW);
  else
    std::fill_n(B.currW, 6, 0.0);
  const double(&S)[6][6] = B.Joint->Smatr;
  for (int32_t k = 0; k < B.d_o_f; ++k) {
    const size_t at = static_cast<size_t>(B.coor_offs + k);
    const double q = at < qdd.size() ? qdd[at] : 0.0;
    for (int32_t r = 0; r < 6; ++r) B.currW[r] += S[k][r] * q;
  }
  if (const TArticulatedBody* P = B.Parent) {
    double carried[6];
    MotionToChild(B.Joint->ro, P->currW, carried);
    for (int32_t k = 0; k < 6; ++k) B.currW[k] += carried[k];
  }
  if (B.Body) B.Body->SetAccelerations(Linear(B.currW), Angular(B.currW));
}

void TArticulatedTree::BodyAccelerations(TRunData& run, const std::vector<double>& qdd) {
  // at the accepted state, parents first
  ReadTree(run, fSubsystem.xss[0].data(), fSubsystem.xss[1].data(), false);
  for (TArticulatedBody* b : fOrder) BodyAccelerations(*b, qdd);
}

}  // namespace qw
