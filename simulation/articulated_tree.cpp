#include "simulation/articulated_tree.h"

#include <algorithm>
#include <cmath>

#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"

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

// X^T M X for X = [[1, -[r]x], [0, 1]]: an inertia at the child's point seen at the parent's
void InertiaToParent(const TVector3& r, const double* M, double* out) {
  double X[36] = {};
  for (int32_t k = 0; k < 6; ++k) X[k * 6 + k] = 1.0;
  // -[r]x in the upper right block
  X[0 * 6 + 4] = r.z, X[0 * 6 + 5] = -r.y;
  X[1 * 6 + 3] = -r.z, X[1 * 6 + 5] = r.x;
  X[2 * 6 + 3] = r.y, X[2 * 6 + 4] = -r.x;
  double T[36];
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j) {
      double t = 0.0;
      for (int32_t k = 0; k < 6; ++k) t += M[i * 6 + k] * X[k * 6 + j];
      T[i * 6 + j] = t;
    }
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j) {
      double t = 0.0;
      for (int32_t k = 0; k < 6; ++k) t += X[k * 6 + i] * T[k * 6 + j];
      out[i * 6 + j] = t;
    }
}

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

void TArticulatedTree::JointData(TArticulatedBody& B, double* x, double* v) {
  TArticulatedJoint& J = *B.Joint;
  const int32_t isubs = fSubsystem.fssindex;
  TMatrix6x6_ S{};
  TVector3 r{0.0, 0.0, 0.0};
  CallDoSij(S, x, v, B.iBody, isubs);
  CallDoRij(r, x, B.iBody, isubs);
  for (int32_t k = 0; k < J.ndof; ++k) std::copy_n(S[k], 6, J.Smatr[k]);
  J.ro = r;
}

// the library's acceleration of the body when neither its parent nor its joint accelerates (angular in body axes)
void TArticulatedTree::LibraryAcceleration(TArticulatedBody& B, double* x, double* v, double* out) {
  const int32_t isubs = fSubsystem.fssindex;
  TVector3 w{0.0, 0.0, 0.0}, e{0.0, 0.0, 0.0};
  CallDoAcc(w, x, v, B.iBody, isubs);
  CallDoAccA(e, x, v, B.iBody, isubs);
  Put(out, w, MulT(B.Body->Ai0Body(), e));
}

void TArticulatedTree::Prepare(TArticulatedBody& B, const TArticulatedBody* P, double* x, double* v) {
  const int32_t isubs = fSubsystem.fssindex;
  TSimRigidBody& body = *B.Body;
  JointData(B, x, v);
  const TVector3 r = B.Joint->ro;
  const TMatrix3& A = body.Ai0Body();
  LibraryAcceleration(B, x, v, B.W);
  // the bias acceleration: the parent's carried to this body's point
  std::copy_n(B.W, 6, B.Wp);
  if (P) {
    double carried[6];
    MotionToChild(r, P->Wp, carried);
    for (int32_t k = 0; k < 6; ++k) B.Wp[k] += carried[k];
  }
  // the spatial inertia at the reference point
  const double m = body.Mass();
  TMatrix3 I{};
  CallDoInertiaTensorForBody(I, x, B.iBody, isubs);
  TVector3 f{0.0, 0.0, 0.0}, t{0.0, 0.0, 0.0};
  CallDoFrc(f, t, x, v, B.iBody, isubs);
  // the load: force in global axes, moment about the reference point turned into global axes
  TVector3 Q1 = f, Q2 = MulT(A, t);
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
  const TVector3 wl = Linear(B.Wp), wa = Angular(B.Wp);
  Q1 = v3::Add(v3::Sub(Q1, v3::Scaled(wl, m)), Cross(c, wa));
  Q2 = v3::Sub(v3::Sub(Q2, v3::Mul(I, wa)), Cross(c, wl));
  Put(B.Q, Q1, Q2);
  SpatialInertia(m, c, I, B.M);
  for (TArticulatedBody* child : B.Next) Prepare(*child, &B, x, v);
}

void TArticulatedTree::Inward(TArticulatedBody& B, const std::vector<double>& tau) {
  // the children's articulated inertias and biases
  for (TArticulatedBody* child : B.Next) {
    Inward(*child, tau);
    for (int32_t k = 0; k < 36; ++k) B.M[k] += child->dM[k];
    for (int32_t k = 0; k < 6; ++k) B.Q[k] += child->dQ[k];
  }
  const int32_t n = B.d_o_f;
  const double(&S)[6][6] = B.Joint->Smatr;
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
  // what the joint passes on: M - P D^-1 P^T and Q - P D^-1 (S^T Q + tau), at the parent's point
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
  const TVector3 r = B.Joint->ro;
  InertiaToParent(r, Ma, B.dM);
  Put(B.dQ, Linear(Qa), v3::Add(Cross(r, Linear(Qa)), Angular(Qa)));
}

void TArticulatedTree::Outward(TArticulatedBody& B, const double* a, std::vector<double>& qdd) {
  const int32_t n = B.d_o_f;
  const double(&S)[6][6] = B.Joint->Smatr;
  // the parent's acceleration at this body's point
  double ap[6];
  MotionToChild(B.Joint->ro, a, ap);
  // G^T qdd = G^-1 (S^T Q + tau) - G^-1 P^T ap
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
  for (TArticulatedBody* child : B.Next) Outward(*child, B.currW, qdd);
}


void TArticulatedTree::Accelerations(TRunData&, std::vector<double>& qdd, const std::vector<double>& tau) {
  TSimSubsystem& s = fSubsystem;
  qdd.assign(static_cast<size_t>(std::max(s.fSizeCount, 0)), 0.0);
  double* x = s.IntegrSet.pred_[0].data();
  double* v = s.IntegrSet.pred_[1].data();
  const double zero[6] = {};
  for (TArticulatedBody* root : ArticulatedRoots) {
    Prepare(*root, nullptr, x, v);
    Inward(*root, tau);
    Outward(*root, zero, qdd);
  }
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


void TArticulatedTree::MassMatrixAndForces(TRunData&, bool mass, std::vector<double>& Q) {
  TSimSubsystem& s = fSubsystem;
  Q.assign(static_cast<size_t>(std::max(s.fSizeCount, 0)), 0.0);
  double* x = s.IntegrSet.pred_[0].data();
  double* v = s.IntegrSet.pred_[1].data();
  std::vector<TArticulatedBody*> chain;
  for (TArticulatedBody* root : ArticulatedRoots) {
    Prepare(*root, nullptr, x, v);
    Composite(*root, chain, mass, Q);
  }
}

void TArticulatedTree::BodyAccelerations(TArticulatedBody& B, const TArticulatedBody* P,
                                         const std::vector<double>& qdd) {
  double* x = fSubsystem.xss[0].data();
  double* v = fSubsystem.xss[1].data();
  JointData(B, x, v);
  // the library's acceleration, the joint's and the parent's added
  LibraryAcceleration(B, x, v, B.currW);
  const double(&S)[6][6] = B.Joint->Smatr;
  for (int32_t k = 0; k < B.d_o_f; ++k) {
    const size_t at = static_cast<size_t>(B.coor_offs + k);
    const double q = at < qdd.size() ? qdd[at] : 0.0;
    for (int32_t r = 0; r < 6; ++r) B.currW[r] += S[k][r] * q;
  }
  if (P) {
    double carried[6];
    MotionToChild(B.Joint->ro, P->currW, carried);
    for (int32_t k = 0; k < 6; ++k) B.currW[k] += carried[k];
  }
  B.Body->SetAccelerations(Linear(B.currW), Angular(B.currW));
  for (TArticulatedBody* child : B.Next) BodyAccelerations(*child, &B, qdd);
}

void TArticulatedTree::BodyAccelerations(const std::vector<double>& qdd) {
  for (TArticulatedBody* root : ArticulatedRoots) BodyAccelerations(*root, nullptr, qdd);
}

}  // namespace qw
