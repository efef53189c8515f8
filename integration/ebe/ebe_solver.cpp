#include "integration/ebe/ebe_solver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/vector3.h"
#include "integration/ebe/ebe_mate.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/algorithms/joint_kinematics.h"
#include "model/mbs_object.h"
#include "foundation/messages.h"
#include "linear/dense_kernels.h"
#include "linear/step_values.h"
#include "modeltext/error_code_messages.h"
#include "simulation/ebe/ebe_workers.h"
#include "simulation/forces/diff_laws.h"
#include "simulation/forces/torque_joint_elements.h"
#include "simulation/fpu_guard.h"
#include "simulation/own_states.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint_kinds.h"
#include "simulation/sim_force.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_mate.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace qw::ebe {

namespace {

using V3 = TVector3;
using M3 = TMatrix3;  // row by row
using M6 = std::array<double, 36>;
using V6 = std::array<double, 6>;

constexpr double kGravity = 9.81;
// what keeps a model from the method
constexpr int32_t kMsgTrees = 6500, kMsgNotNumeric = 6501, kMsgJointKind = 6503,
                  kMsgOtherElements = 6504, kMsgJointForces = 6505, kMsgNotPositive = 6506,
                  kMsgLibraryStates = 6507, kMsgToleranceMissed = 2700, kMsgLeftOut = 2701;
constexpr double kPi = 3.14159265358979323846;

// the product summed from +0.0: an all-zero entry stays +0.0 whatever the signs of its terms
M3 Mm(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
  return r;
}
// the rotation vector of a rotation matrix
V3 RotationVector(const M3& R) {
  const double c = std::clamp((R.m[0] + R.m[4] + R.m[8] - 1.0) / 2.0, -1.0, 1.0);
  const double angle = std::acos(c);
  const V3 w{R.m[7] - R.m[5], R.m[2] - R.m[6], R.m[3] - R.m[1]};
  const double s = std::sin(angle);
  if (std::fabs(s) < 1e-9) return v3::Scaled(w, 0.5);
  return v3::Scaled(w, angle / (2.0 * s));
}
// body-to-global rotation of Euler parameters (normalised on the way)
M3 QuatMatrix(double e0, double e1, double e2, double e3) {
  const double n = std::sqrt(e0 * e0 + e1 * e1 + e2 * e2 + e3 * e3);
  if (n > 0) e0 /= n, e1 /= n, e2 /= n, e3 /= n;
  return {1 - 2 * (e2 * e2 + e3 * e3), 2 * (e1 * e2 - e0 * e3),     2 * (e1 * e3 + e0 * e2),
          2 * (e1 * e2 + e0 * e3),     1 - 2 * (e1 * e1 + e3 * e3), 2 * (e2 * e3 - e0 * e1),
          2 * (e1 * e3 - e0 * e2),     2 * (e2 * e3 + e0 * e1),     1 - 2 * (e1 * e1 + e2 * e2)};
}
std::array<double, 4> MatrixQuat(const M3& R) {
  std::array<double, 4> q{};
  const double tr = R.m[0] + R.m[4] + R.m[8];
  if (tr > 0) {
    const double s = std::sqrt(tr + 1.0) * 2;
    q = {0.25 * s, (R.m[7] - R.m[5]) / s, (R.m[2] - R.m[6]) / s, (R.m[3] - R.m[1]) / s};
  } else if (R.m[0] > R.m[4] && R.m[0] > R.m[8]) {
    const double s = std::sqrt(1.0 + R.m[0] - R.m[4] - R.m[8]) * 2;
    q = {(R.m[7] - R.m[5]) / s, 0.25 * s, (R.m[1] + R.m[3]) / s, (R.m[2] + R.m[6]) / s};
  } else if (R.m[4] > R.m[8]) {
    const double s = std::sqrt(1.0 + R.m[4] - R.m[0] - R.m[8]) * 2;
    q = {(R.m[2] - R.m[6]) / s, (R.m[1] + R.m[3]) / s, 0.25 * s, (R.m[5] + R.m[7]) / s};
  } else {
    const double s = std::sqrt(1.0 + R.m[8] - R.m[0] - R.m[4]) * 2;
    q = {(R.m[3] - R.m[1]) / s, (R.m[2] + R.m[6]) / s, (R.m[5] + R.m[7]) / s, 0.25 * s};
  }
  return q;
}

// the factors of the current Park step or start sub-step
struct TFactors {
  double h = 0.0, alpha = 0.0, alpha2 = 0.0;
  bool begin = false, euler = false;
  int32_t iteration = 0;
};

}  // namespace

// ---------------------------------------------------------------- elements

// an element that owns coordinates: their history and Park's formulas
class TPElement {
 public:
  virtual ~TPElement() = default;
  int32_t n = 0;
  std::vector<double> X, V, A, DX, PX, PV, PA, PX1;
  std::array<std::vector<double>, 4> WX, WV;

  void Size(int32_t count) {
    n = count;
    for (auto* v : {&X, &V, &A, &DX, &PX, &PV, &PA, &PX1}) v->assign(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < 4; ++k) WX[k].assign(static_cast<size_t>(n), 0.0), WV[k].assign(static_cast<size_t>(n), 0.0);
  }
  virtual void StartPrediction() {}
  virtual void XVCorrection(TRunData&) {}
  virtual void PACorrection() {}

  void DoPrediction(TRunData& run, const TFactors& f, double he, bool first) {
    StartPrediction();
    const size_t m = static_cast<size_t>(n);
    if (f.begin) {
      if (first) WX[2] = X, WV[2] = V;
      for (size_t i = 0; i < m; ++i) PA[i] = 0.0, PX1[i] = 0.0, PV[i] = V[i], PX[i] = X[i] + he * V[i];
      XVCorrection(run);
      return;
    }
    const double h = f.h;
    for (size_t i = 0; i < m; ++i) {
      PX[i] = WX[2][i] - 3.0 * WX[1][i] + 3.0 * WX[0][i];
      PV[i] = (10.0 * PX[i] - 15.0 * WX[0][i] + 6.0 * WX[1][i] - WX[2][i]) / (6.0 * h);
    }
    XVCorrection(run);
    for (size_t i = 0; i < m; ++i) {
      PA[i] = (0.9 * WX[2][i] - 2.4 * WX[1][i] + 1.5 * WX[0][i] +
               h * (-0.06 * WV[2][i] + 0.36 * WV[1][i] - 0.9 * WV[0][i])) /
              f.alpha2;
      PX1[i] = WX[2][i] - 3.0 * WX[1][i] + 3.0 * WX[0][i];
    }
    PACorrection();
  }
  // the correction DX applied; the largest |DX|
  double ApplyCorrection(const TFactors& f, bool euler) {
    const double c = euler ? 2.0 / f.alpha : 1.0 / f.alpha;
    double r = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      PX[i] += DX[i];
      PA[i] += DX[i] / f.alpha2;
      PV[i] += c * DX[i];
      r = std::max(r, std::fabs(DX[i]));
    }
    return r;
  }
  void FinalizeEuler(int32_t mode, const TFactors& f) {
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) A[i] = -PA[i] / f.alpha2;
    X = PX, V = PV;
    if (mode == 1) WX[1] = X, WV[1] = V;
    else WX[0] = X, WV[0] = V;
  }
  void FinalizePark(bool increased) {
    X = PX, V = PV, A = PA;
    if (increased) {
      std::swap(WX[2], WX[3]);
      std::swap(WV[2], WV[3]);
    } else {
      WX[3] = WX[2], WX[2] = WX[1], WX[1] = WX[0];
      WV[3] = WV[2], WV[2] = WV[1], WV[1] = WV[0];
    }
    WX[0] = X, WV[0] = V;
  }
  void DoInterpolation() {
    for (auto* W : {&WX, &WV}) {
      std::vector<double> y(static_cast<size_t>(n));
      for (size_t i = 0; i < y.size(); ++i) y[i] = -0.125 * (*W)[2][i] + 0.75 * (*W)[1][i] + 0.375 * (*W)[0][i];
      (*W)[3] = (*W)[2];
      (*W)[2] = (*W)[1];
      (*W)[1] = y;
    }
  }
  void RestoreX() { PX = WX[2], PV = WV[2]; }
  double GetError() const {
    double e = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) e = std::max(e, std::fabs(PX[i] - PX1[i]));
    return e;
  }
};

// the states a subsystem integrates besides its coordinates (its force laws'
// own states and its integrated user variables): each state is the element's
// velocity, its integral the coordinate, its rate the acceleration under a
// unit mass and the laws' diagonal terms
class TPDiffEquations : public TPElement {
 public:
  TSimGeneralSubsystem* S = nullptr;
  std::vector<size_t> Entry;  // the states' places in the subsystem's vectors
  std::vector<double> M, B;
  std::vector<double> Rates;  // the subsystem's rates, all entries

  // the entries of the laws (each of its equations) and of the variables, in the subsystem's order
  explicit TPDiffEquations(TSimGeneralSubsystem& s) : S(&s) {
    for (const TDiffScalarFrc* law : s.DiffFrcList)
      for (int32_t k = 0; k < law->nEquations; ++k) Entry.push_back(static_cast<size_t>(law->CoordIndex - 1 + k));
    for (int32_t i = 0; i < s.DiffVarList.Count(); ++i)
      Entry.push_back(static_cast<size_t>(static_cast<TSimDiff*>(s.DiffVarList[i])->CoorIndex - 1));
    Size(static_cast<int32_t>(Entry.size()));
    M.assign(Entry.size(), 1.0), B.assign(Entry.size(), 0.0);
  }
  bool Inside(size_t k) const { return k < S->xss[0].size() && k < S->xss[1].size(); }
  // the states at the start of the run (the integral goes on from where it stands)
  void Start() {
    for (size_t i = 0; i < Entry.size(); ++i)
      if (Inside(Entry[i])) X[i] = S->xss[0][Entry[i]], V[i] = S->xss[1][Entry[i]];
    A.assign(Entry.size(), 0.0);
    PX = X, PV = V, PA = A;
  }
  // the current iterate where the laws and variables read their states
  void Publish() {
    for (size_t i = 0; i < Entry.size(); ++i) {
      const size_t k = Entry[i];
      if (Inside(k)) S->xss[0][k] = PX[i], S->xss[1][k] = PV[i];
      for (size_t p = 0; p < 2; ++p)
        if (k < S->IntegrSet.pred_[p].size()) S->IntegrSet.pred_[p][k] = p == 0 ? PX[i] : PV[i];
    }
  }
  void XVCorrection(TRunData&) override { Publish(); }
  // the rates at the iterate and the corrections they ask for
  void ComputeEquations(TRunData& run, const TFactors& f) {
    Rates.assign(std::max(S->xss[0].size(), S->xss[1].size()), 0.0);
    // a law that leaves its rate unwritten keeps the iterate's
    for (size_t i = 0; i < Entry.size(); ++i)
      if (Entry[i] < Rates.size()) Rates[Entry[i]] = PA[i];
    WriteOwnStateRates(run, *S, Rates.data(), Rates.size());
    std::fill(M.begin(), M.end(), 1.0);
    size_t at = 0;
    for (const TDiffScalarFrc* law : S->DiffFrcList) {
      if (at < M.size()) M[at] += law->JacobianDiagonal(run);
      at += static_cast<size_t>(std::max(law->nEquations, 0));
    }
    for (size_t i = 0; i < Entry.size(); ++i) {
      B[i] = Entry[i] < Rates.size() ? Rates[Entry[i]] : PA[i];
      // a diagonal term that would turn the unit mass round is left out
      const double m = M[i] > 1e-12 ? M[i] : 1.0;
      DX[i] = (B[i] - PA[i]) * f.alpha2 / m;
    }
  }
  double DoCorrection(const TFactors& f, bool euler) {
    const double r = ApplyCorrection(f, euler);
    Publish();
    return r;
  }
  // the accepted states into the subsystem
  void StepEnd() {
    for (size_t i = 0; i < Entry.size(); ++i)
      if (Inside(Entry[i])) {
        S->xss[0][Entry[i]] = X[i], S->xss[1][Entry[i]] = V[i];
        for (size_t p = 0; p < 2; ++p)
          if (Entry[i] < S->IntegrSet.pred_[p].size()) S->IntegrSet.pred_[p][Entry[i]] = p == 0 ? X[i] : V[i];
      }
  }
};

class TPForce;

// a body fixed rigidly to a moving one (its carrier): no coordinates of its
// own, it follows the carrier and adds its mass to it
struct TPFixedBody {
  TSimRigidBody* Sim = nullptr;
  V3 r12{};  // its origin in the carrier's frame
  M3 A12{};  // its axes in the carrier's frame
};

// a moving rigid body: seven coordinates (origin, four Euler parameters),
// six kinematic unknowns (the acceleration corrections of its origin and its
// angular acceleration, global axes)
class TPBody : public TPElement {
 public:
  TSimRigidBody* Sim = nullptr;
  int32_t Index = 0;
  double m = 0.0;
  M3 Jb{};   // inertia about the centre of mass, body axes
  V3 rcb{};  // centre of mass, body axes
  V3 gravity{};
  // the current iterate
  V3 r{}, v{}, a{}, om{}, eps{}, c{};
  M3 C{};
  int32_t iqMax = 3;
  M6 Blk{}, L{};
  V6 G{}, x{};
  // conjugate-gradient vectors
  V6 res{}, z{}, dir{}, Ad{}, resT{}, zT{}, dirT{}, AdT{};
  std::vector<TPForce*> Forces;
  // the body's coupling blocks of the iteration, copied next to each other for
  // the conjugate gradients' products: the partner, where the partner's copy
  // of the same force's block is among its couplings (the force's place at
  // the partner's end, written when the partner makes its copies) and the
  // block's rows
  struct TCoupling {
    const TPBody* partner;
    const int32_t* mirror;
    M6 K;
  };
  std::vector<TCoupling> Couplings;
  std::vector<TPFixedBody> Fixed;  // the bodies it carries
  bool Positive = true;
  // while the loads are linearised the kinematics read the run-time body's
  // pose and velocities, the accelerations nil; its stored pose, and the
  // bodies a force element joins it to
  bool Linearizing = false;
  TVector3 stR{};
  TMatrix3 stAi0{};
  std::vector<TPBody*> ConnectedBodies;

  TPBody() { Size(7); }

  void StartPrediction() override {
    iqMax = 3;
    for (int i = 4; i <= 6; ++i)
      if (std::fabs(X[static_cast<size_t>(i)]) > std::fabs(X[static_cast<size_t>(iqMax)])) iqMax = i;
  }
  void XVCorrection(TRunData& run) override {
    double S = 0.0;
    for (int i = 3; i <= 6; ++i)
      if (i != iqMax) S += PX[static_cast<size_t>(i)] * PX[static_cast<size_t>(i)];
    const size_t q = static_cast<size_t>(iqMax);
    if (S < 1.0) {
      PX[q] = std::copysign(std::sqrt(1.0 - S), X[q]);
    } else {
      run.State.SimStatus = 53;
      const double nrm = std::sqrt(S + PX[q] * PX[q]);
      for (size_t i = 3; i <= 6; ++i) PX[i] /= nrm;
    }
    double s = 0.0;
    for (size_t i = 3; i <= 6; ++i)
      if (i != q) s += PX[i] * PV[i];
    PV[q] = -s / PX[q];
  }
  void PACorrection() override {
    const size_t q = static_cast<size_t>(iqMax);
    double s = 0.0;
    for (size_t i = 3; i <= 6; ++i)
      if (i != q) s += PX[i] * PA[i] + PV[i] * PV[i];
    PA[q] = -(s + PV[q] * PV[q]) / PX[q];
  }

  // the angular coordinates and their rates of an orientation and a global angular velocity
  virtual void GetStartAngularValues(const M3& Cb, const V3& w) {
    const auto q = MatrixQuat(Cb);
    // e' = 1/2 (-e.w, e0 w - e x w)... as the rates of the global angular velocity
    const V3 e{q[1], q[2], q[3]};
    const double e0d = -0.5 * Vec3Dot(e, w);
    const V3 ed = v3::Scaled(v3::Sub(v3::Scaled(w, q[0]), v3::Cross(e, w)), 0.5);
    for (size_t k = 0; k < 4; ++k) X[3 + k] = q[k];
    V[3] = e0d, V[4] = ed.x, V[5] = ed.y, V[6] = ed.z;
  }
  // the orientation, angular velocity and acceleration of the current iterate
  virtual void ComputeAngularKinematics() {
    const double e0 = PX[3];
    const V3 e{PX[4], PX[5], PX[6]}, ed{PV[4], PV[5], PV[6]}, edd{PA[4], PA[5], PA[6]};
    C = QuatMatrix(e0, e.x, e.y, e.z);
    om = v3::Scaled(v3::Add(v3::Sub(v3::Scaled(ed, e0), v3::Scaled(e, PV[3])), v3::Cross(e, ed)), 2.0);
    eps = v3::Scaled(v3::Add(v3::Sub(v3::Scaled(edd, e0), v3::Scaled(e, PA[3])), v3::Cross(e, edd)), 2.0);
  }
  // the corrections of the angular coordinates from a small turn dPi (global axes)
  virtual void VAFromVel(const V3& dPi) {
    const double e0 = PX[3];
    const V3 e{PX[4], PX[5], PX[6]};
    DX[3] = -0.5 * Vec3Dot(e, dPi);
    const V3 de = v3::Scaled(v3::Sub(v3::Scaled(dPi, e0), v3::Cross(e, dPi)), 0.5);
    DX[4] = de.x, DX[5] = de.y, DX[6] = de.z;
  }
  // the body's position and Euler parameters with their rates, from its accepted coordinates
  virtual void EulerState(std::vector<double>& x, std::vector<double>& v) const {
    x.insert(x.end(), X.begin(), X.end());
    v.insert(v.end(), V.begin(), V.end());
  }

  void Start() {
    const TVector3 R = Sim->Ri0Body(), Vel = Sim->Vi0Body(), W = Sim->Omi0Body();
    const M3 Cb = v3::Transposed(Sim->Ai0Body());
    const size_t cs = static_cast<size_t>(n);
    X.assign(cs, 0.0), V.assign(cs, 0.0);
    X[0] = R.x, X[1] = R.y, X[2] = R.z;
    V[0] = Vel.x, V[1] = Vel.y, V[2] = Vel.z;
    GetStartAngularValues(Cb, W);
    A.assign(cs, 0.0);
    PX = X, PV = V, PA = A;
    auto inertia = [](TSimRigidBody* b) {
      M3 J = b->FInertiaTensor;
      // the tensor is kept in its upper triangle
      J.m[3] = J.m[1], J.m[6] = J.m[2], J.m[7] = J.m[5];
      return J;
    };
    m = Sim->Mass();
    Jb = inertia(Sim);
    rcb = Sim->rc;
    if (Fixed.empty()) return;
    // the carried bodies' mass: the group's centre and its tensor about it, in this body's axes
    struct TPart {
      double m;
      V3 c;
      M3 J;
    };
    std::vector<TPart> parts{{m, rcb, Jb}};
    for (const TPFixedBody& f : Fixed)
      parts.push_back({f.Sim->Mass(), v3::Add(f.r12, v3::Mul(f.A12, f.Sim->rc)), Mm(Mm(f.A12, inertia(f.Sim)), v3::Transposed(f.A12))});
    double mt = 0.0;
    V3 mc{};
    for (const TPart& pt : parts) mt += pt.m, mc = v3::Add(mc, v3::Scaled(pt.c, pt.m));
    const V3 c0 = mt > 0 ? v3::Scaled(mc, 1.0 / mt) : rcb;
    M3 Jt{};
    for (const TPart& pt : parts) {
      const V3 dd = v3::Sub(pt.c, c0);
      const M3 S = v3::SkewMatrix(dd), SS = Mm(S, S);
      for (size_t i = 0; i < 9; ++i) Jt.m[i] += pt.J.m[i] - pt.m * SS.m[i];
    }
    m = mt, rcb = c0, Jb = Jt;
  }

  // kinematics of the current iterate, into the run-time body too
  void ComputeKinematics() {
    if (Linearizing) {
      r = Sim->Ri0Body(), v = Sim->Vi0Body(), a = {};
      C = v3::Transposed(Sim->Ai0Body()), om = Sim->Omi0Body(), eps = {};
    } else {
      r = {PX[0], PX[1], PX[2]};
      v = {PV[0], PV[1], PV[2]};
      a = {PA[0], PA[1], PA[2]};
      ComputeAngularKinematics();
    }
    c = v3::Mul(C, rcb);
    Sim->SetState(r, v3::Transposed(C), v, om, a, eps);
    for (const TPFixedBody& f : Fixed) {
      const V3 d = v3::Mul(C, f.r12);
      const V3 vf = v3::Add(v, v3::Cross(om, d)), af = v3::Add(v3::Add(a, v3::Cross(eps, d)), v3::Cross(om, v3::Cross(om, d)));
      f.Sim->SetState(v3::Add(r, d), v3::Transposed(Mm(C, f.A12)), vf, om, af, eps);
    }
  }

  // the linearisation: the run-time body's pose stored and restored (its
  // velocities nil then), a coordinate or velocity increased by dx (1..3 the
  // origin, 4..6 a turn about the global axis i - 3, further ones the
  // element's own), and the body at rest at its accepted coordinates
  void StorePosition() {
    stR = Sim->Ri0Body();
    stAi0 = Sim->Ai0Body();
  }
  void ReStorePosition() { Sim->SetState(stR, stAi0, {}, {}, {}, {}); }
  void IncreaseCoordinate(int32_t i, double dx) {
    TVector3 R = Sim->Ri0Body();
    TMatrix3 A = Sim->Ai0Body();
    if (i >= 1 && i <= 3) {
      R(i) += dx;
    } else if (i >= 4 && i <= 6) {
      // the run-time body keeps the transpose: a turn of dx about the global axis
      TMatrix3 T;
      Mat3AxisRotation(i - 3, T, -dx);
      A = Mm(A, T);
    } else if (i >= 7 && i <= n) {
      X[static_cast<size_t>(i - 1)] += dx;
      return;
    }
    Sim->SetState(R, A, Sim->Vi0Body(), Sim->Omi0Body(), {}, {});
  }
  void IncreaseVelocity(int32_t i, double dx) {
    TVector3 Vel = Sim->Vi0Body(), W = Sim->Omi0Body();
    if (i >= 1 && i <= 3) Vel(i) += dx;
    else if (i >= 4 && i <= 6) W(i - 3) += dx;
    else if (i >= 7 && i <= n) {
      V[static_cast<size_t>(i - 1)] += dx;
      return;
    }
    Sim->SetState(Sim->Ri0Body(), Sim->Ai0Body(), Vel, W, {}, {});
  }
  void PrepareLinearization() {
    std::fill(V.begin(), V.end(), 0.0);
    std::fill(A.begin(), A.end(), 0.0);
    PX = X;
    std::fill(PA.begin(), PA.end(), 0.0);
    Sim->SetState(Sim->Ri0Body(), Sim->Ai0Body(), {}, {}, {}, {});
  }
  // the bodies an active force element joins to this one (itself first when
  // asked; only those later in the order when asked)
  void SetConnectedBodies(bool includeSelf, bool onlyLater);

  // inertia terms, loads of the forces, the block and its right-hand side
  void AddForces();
  // the block the body's own solve factors: the block, or its symmetric part
  // when a force not symmetric enters it
  M6 PreconditionerBlock() const;
  // corrections of the coordinates from the solution x
  double DoCorrection(const TFactors& f, bool euler) {
    const V3 dR{f.alpha2 * x[0], f.alpha2 * x[1], f.alpha2 * x[2]};
    const V3 dPi{f.alpha2 * x[3], f.alpha2 * x[4], f.alpha2 * x[5]};
    DX[0] = dR.x, DX[1] = dR.y, DX[2] = dR.z;
    VAFromVel(dPi);
    return ApplyCorrection(f, euler);
  }
  // the body's error: its position and rotation against the extrapolation
  double BodyError() const { return GetError(); }
};

namespace {
// the axes of the twelve rotation sequences (the angle orientation types 0..11)
constexpr int32_t kSequenceAxes[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                                          {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};
}  // namespace

// a moving rigid body on six coordinates: its origin and three angles turned
// in turn about the axes ia, ja, ka of its rotation sequence (each about the
// axis as the turns before it left it)
class TP6CoordBody : public TPBody {
 public:
  int32_t fAngleOrientationType = 1;
  int32_t ia = 1, ja = 2, ka = 3;
  // the axes of the three turns in global axes, the first two turns' axis
  // cross product and their angular velocity
  V3 b1{1, 0, 0}, b2{}, b3{}, b12{}, om12{};

  TP6CoordBody() {
    Size(6);
    SetAngleOrientationType(1);
  }
  void SetAngleOrientationType(int32_t type) {
    if (type < 0 || type > 11) return;
    fAngleOrientationType = type;
    ia = kSequenceAxes[type][0], ja = kSequenceAxes[type][1], ka = kSequenceAxes[type][2];
    b1 = Unit(ia);
  }
  // no unit-length constraint to keep
  void StartPrediction() override {}
  void XVCorrection(TRunData&) override {}
  void PACorrection() override {}

  void GetStartAngularValues(const M3& Cb, const V3& w) override {
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    Mat3ToAngles(Cb, fAngleOrientationType, a1, a2, a3);
    X[3] = a1, X[4] = a2, X[5] = a3;
    Axes(a1, a2);
    const V3 rates = FromTurn(w);
    V[3] = rates.x, V[4] = rates.y, V[5] = rates.z;
  }
  void ComputeAngularKinematics() override {
    Angular(PX.data(), PV.data(), PA.data(), C, om, eps);
  }
  void VAFromVel(const V3& dPi) override {
    Axes(PX[3], PX[4]);
    const V3 d = FromTurn(dPi);
    DX[3] = d.x, DX[4] = d.y, DX[5] = d.z;
  }
  void EulerState(std::vector<double>& x, std::vector<double>& v) const override {
    TMatrix3 R;
    Mat3FromAngles(R, fAngleOrientationType, 0, X[3], X[4], X[5]);
    V3 u2{}, u3{};
    AxesAt(X[3], X[4], u2, u3);
    const V3 w = v3::Add(v3::Add(v3::Scaled(b1, V[3]), v3::Scaled(u2, V[4])), v3::Scaled(u3, V[5]));
    const auto q = MatrixQuat(R);
    const V3 qe{q[1], q[2], q[3]};
    const V3 ed = v3::Scaled(v3::Sub(v3::Scaled(w, q[0]), v3::Cross(qe, w)), 0.5);
    x.insert(x.end(), {X[0], X[1], X[2], q[0], q[1], q[2], q[3]});
    v.insert(v.end(), {V[0], V[1], V[2], -0.5 * Vec3Dot(qe, w), ed.x, ed.y, ed.z});
  }

 private:
  static V3 Unit(int32_t axis) {
    V3 u{};
    u(axis) = 1.0;
    return u;
  }
  static M3 Turn(int32_t axis, double angle) {
    TMatrix3 R;
    Mat3AxisRotation(axis, R, angle);
    return R;
  }
  // the axes of the second and third turn at the first two angles
  void AxesAt(double a1, double a2, V3& u2, V3& u3) const {
    const M3 R1 = Turn(ia, a1);
    u2 = v3::Mul(R1, Unit(ja));
    u3 = v3::Mul(Mm(R1, Turn(ja, a2)), Unit(ka));
  }
  void Axes(double a1, double a2) {
    AxesAt(a1, a2, b2, b3);
    b12 = v3::Cross(b1, b2);
  }
  // the angles' rates of an angular velocity w = B rates (the columns of B the three axes)
  V3 FromTurn(const V3& w) const {
    const V3 c23 = v3::Cross(b2, b3), c31 = v3::Cross(b3, b1);
    double det = Vec3Dot(b1, c23);
    // at a turn that lines the first and third axes up the rates are not
    // determined: the determinant is held off zero
    if (std::fabs(det) < 1e-12) det = std::copysign(1e-12, det);
    return {Vec3Dot(c23, w) / det, Vec3Dot(c31, w) / det, Vec3Dot(b12, w) / det};
  }
  // orientation, angular velocity and acceleration of angles th, rates thd, second derivatives thdd
  void Angular(const double* th, const double* thd, const double* thdd, M3& Cb, V3& w, V3& e) {
    TMatrix3 R;
    Mat3FromAngles(R, fAngleOrientationType, 0, th[3], th[4], th[5]);
    Cb = R;
    Axes(th[3], th[4]);
    om12 = v3::Add(v3::Scaled(b1, thd[3]), v3::Scaled(b2, thd[4]));
    w = v3::Add(om12, v3::Scaled(b3, thd[5]));
    // the axes turn with the turns before them: b2' = b1 a1' x b2, b3' = om12 x b3
    e = v3::Add(v3::Add(v3::Scaled(b1, thdd[3]), v3::Scaled(b2, thdd[4])), v3::Scaled(b3, thdd[5]));
    e = v3::Add(e, v3::Scaled(v3::Cross(b1, b2), thd[3] * thd[4]));
    e = v3::Add(e, v3::Scaled(v3::Cross(om12, b3), thd[5]));
  }
};

// the first failure of an element in the solver's stages, which ends the step
class TElementFailure {
 public:
  // the exception being handled, kept when it is the first
  void Keep() noexcept {
    const std::lock_guard<std::mutex> hold(fLock);
    if (!fFirst) fFirst = std::current_exception();
    fAny.store(true, std::memory_order_release);
  }
  // the kept failure thrown again on the calling thread, between stages
  void Throw() {
    if (!fAny.load(std::memory_order_acquire)) return;
    std::exception_ptr first;
    {
      const std::lock_guard<std::mutex> hold(fLock);
      first = std::exchange(fFirst, nullptr);
      fAny.store(false, std::memory_order_relaxed);
    }
    if (first) std::rethrow_exception(first);
  }

 private:
  std::mutex fLock;
  std::exception_ptr fFirst;
  std::atomic<bool> fAny{false};
};

// a force element: the loads on its bodies (about their origins, global axes)
// and its Newton blocks
class TPForce {
 public:
  virtual ~TPForce() = default;
  // where the element's failures are kept (the solver's)
  TElementFailure* Failure = nullptr;
  // the failure being handled kept for the solver, or logged where there is none
  void Failed(std::string_view where) noexcept {
    if (Failure) Failure->Keep();
    else LogCaughtException(where);
  }
  TPBody* b1 = nullptr;
  TPBody* b2 = nullptr;
  V6 Q1{}, Q2{};
  M6 K11{}, K22{}, K12{};  // K21 = K12^T unless not symmetric
  M6 K21{};
  // the places of the force's coupling blocks among the couplings of b1 and of b2
  int32_t CouplingAt[2] = {-1, -1};
  bool Stiff = false, Symmetric = true;
  virtual void Compute(TRunData& run, const TFactors& f) = 0;
  virtual void StepEnd(TRunData&) {}
  TPBody* Partner(const TPBody* body) const { return body == b1 ? b2 : b1; }
};

// a run-time force, contact or spring: its own computation, its loads read from what it applied
class TPLFrc : public TPForce {
 public:
  TSimAppliedForce* Frc = nullptr;
  TSharedLock* Shared = nullptr;
  // a block that is not symmetric may enter (the solver's BiCG takes it)
  bool AllowAsymmetric = false;
  void Compute(TRunData& run, const TFactors&) override {
    TSimCustomBody* s1 = Frc->SimBody1;
    TSimCustomBody* s2 = Frc->SimBody2;
    // the force laws share the argument cells their compiled expressions read
    // ("x", "v"), and forces share their bodies' load sums: one run-time force
    // computes at a time, while the joints go on in parallel; what it applied
    // is copied under the lock, its loads and blocks are made after it
    struct TApplied {
      TVector3 f, m, r;
      TMatrix3 A;
    } applied[2]{};
    {
      std::lock_guard<TSharedLock> hold(*Shared);
      struct TSaved {
        TSimCustomBody* b;
        TVector3 f, m;
        bool fp, mp;
      };
      TSaved saved[2] = {{s1, {}, {}, false, false}, {s2, {}, {}, false, false}};
      for (TSaved& s : saved)
        if (s.b) {
          s.f = s.b->applForce, s.m = s.b->applMoment, s.fp = s.b->afrcPresented, s.mp = s.b->atrqPresented;
          s.b->applForce = s.b->applMoment = TVector3{0, 0, 0};
        }
      Q1 = {}, Q2 = {};
      try {
        if (Frc->Enabled()) Frc->Compute(run);
      } catch (...) {
        Failed("element-by-element: a run-time force");
      }
      if (b1 && s1) applied[0] = {s1->applForce, s1->applMoment, s1->Ri0Body(), s1->Ai0Body()};
      if (b2 && s2) applied[1] = {s2->applForce, s2->applMoment, s2->Ri0Body(), s2->Ai0Body()};
      for (TSaved& s : saved)
        if (s.b) s.b->applForce = s.f, s.b->applMoment = s.m, s.b->afrcPresented = s.fp, s.b->atrqPresented = s.mp;
    }
    // the loads about the origin of the element's body (a carried body's carrier)
    auto take = [](const TApplied& a, const TPBody* on, V6& Q) {
      const V3 F = a.f;
      const V3 arm = v3::Sub(a.r, on->r);
      const V3 M = v3::Add(v3::MulT(a.A, a.m), v3::Cross(arm, F));
      Q = {F.x, F.y, F.z, M.x, M.y, M.z};
    };
    if (b1 && s1) take(applied[0], b1, Q1);
    if (b2 && s2) take(applied[1], b2, Q2);
    // the blocks read the force's own Jacobian alone
    TakeBlocks();
  }
  void StepEnd(TRunData& run) override {
    try {
      Frc->StepEnd(run);
    } catch (...) {
      Failed("element-by-element: the step end of a run-time force");
    }
  }
  // the run-time force's own block (its change of load per change of the
  // acceleration of the bodies' points at the global origin, the Park factors
  // in it) about the carriers' origins: T^T J T with T = [I, [r]x; 0, I], and
  // -T1^T J T2 between them. A block that is not symmetric and semi-definite
  // is left out (the force then enters the iteration by its loads alone)
  void TakeBlocks() {
    Stiff = false;
    Symmetric = true;
    if (!Frc->GetStiff() || !Frc->ForceComputed || !Frc->Enabled()) return;
    M6 J{};
    double scale = 0.0;
    for (size_t a = 0; a < 2; ++a)
      for (size_t b = 0; b < 2; ++b)
        for (size_t i = 0; i < 3; ++i)
          for (size_t j = 0; j < 3; ++j) {
            const double v = Frc->J11(static_cast<int32_t>(a + 1), static_cast<int32_t>(b + 1)).m[3 * i + j];
            J[6 * (3 * a + i) + 3 * b + j] = v;
            scale = std::max(scale, std::fabs(v));
          }
    if (!(scale > 0.0) || !std::isfinite(scale)) return;
    // a block that is not symmetric: its symmetric part without a negative direction
    M6 Js = J;
    bool symmetric = true;
    for (size_t i = 0; i < 6; ++i)
      for (size_t j = 0; j < i; ++j)
        if (std::fabs(J[6 * i + j] - J[6 * j + i]) > 1e-10 * scale) {
          symmetric = false;
          Js[6 * i + j] = Js[6 * j + i] = 0.5 * (J[6 * i + j] + J[6 * j + i]);
        }
    if ((!symmetric && !AllowAsymmetric) || !SemiDefinite(Js, scale)) return;
    Symmetric = symmetric;
    auto shifted = [&](const TPBody* p, const TPBody* q) {
      // T_p^T J T_q
      const M3 Sp = v3::SkewMatrix(p->r), Sq = v3::SkewMatrix(q->r);
      M6 R{};
      for (size_t i = 0; i < 6; ++i)
        for (size_t j = 0; j < 6; ++j) {
          // (J T_q)(i, j): columns 3..5 gain J(i, 0..2) [rq]x
          double v = J[6 * i + j];
          if (j >= 3)
            for (size_t k = 0; k < 3; ++k) v += J[6 * i + k] * Sq.m[3 * k + (j - 3)];
          R[6 * i + j] = v;
        }
      M6 L = R;
      for (size_t i = 3; i < 6; ++i)
        for (size_t j = 0; j < 6; ++j)
          // rows 3..5 gain [rp]x^T rows 0..2
          for (size_t k = 0; k < 3; ++k) L[6 * i + j] += Sp.m[3 * k + (i - 3)] * R[6 * k + j];
      return L;
    };
    // both ends on one carrier: the force is inside a rigid group, its blocks cancel
    if (b1 == b2) return;
    if (b1) K11 = shifted(b1, b1);
    if (b2) K22 = shifted(b2, b2);
    if (b1 && b2) {
      K12 = shifted(b1, b2), K21 = shifted(b2, b1);
      for (size_t i = 0; i < 36; ++i) K12[i] = -K12[i], K21[i] = -K21[i];
    }
    Stiff = true;
  }
  // J symmetric and without a negative direction (its Cholesky factor, zero pivots let through)
  static bool SemiDefinite(const M6& J, double scale) {
    const double tol = 1e-10 * scale;
    for (size_t i = 0; i < 6; ++i)
      for (size_t j = 0; j < i; ++j)
        if (std::fabs(J[6 * i + j] - J[6 * j + i]) > tol) return false;
    M6 L{};
    for (size_t j = 0; j < 6; ++j) {
      double d = J[6 * j + j];
      for (size_t k = 0; k < j; ++k) d -= L[6 * j + k] * L[6 * j + k];
      if (d < -tol) return false;
      if (d <= tol) {
        // a zero pivot: its column must vanish too
        for (size_t i = j + 1; i < 6; ++i) {
          double t = J[6 * i + j];
          for (size_t k = 0; k < j; ++k) t -= L[6 * i + k] * L[6 * j + k];
          if (std::fabs(t) > 1e3 * tol) return false;
        }
        continue;
      }
      const double r = std::sqrt(d);
      L[6 * j + j] = r;
      for (size_t i = j + 1; i < 6; ++i) {
        double t = J[6 * i + j];
        for (size_t k = 0; k < j; ++k) t -= L[6 * i + k] * L[6 * j + k];
        L[6 * i + j] = t / r;
      }
    }
    return true;
  }
};

// a free coordinate of a penalty joint: a rotation about or a translation
// along its axis, as the subsystem's coordinate measures it, and the force
// law that drives it
struct TJointCoordinate {
  bool Rotation = true;
  V3 eb{}, tb{};   // axis and a normal of it in body 1's frame (global for the ground)
  V3 t2b{};        // the normal in body 2's frame
  int32_t Slot = 0;  // its place among the joint's coordinates
  double X0 = 0, X = 0, V = 0;
  TSimJointFrc* Law = nullptr;
  double Value = 0, Jacobian = 0;  // the law's force and the change of it per change of acceleration
};

// a stiff, damped spring of the joints' natural frequency and damping ratio:
// along lengths tuned to the lighter body's mass, about directions to the
// smaller inertia
class TPPenalty : public TPForce {
 public:
  double Freq = 500.0, Beta = 0.5;
  double kL = 0, cL = 0, kA = 0, cA = 0;

  void Init() {
    Stiff = true;
    double mm = 1e300, jj = 1e300;
    for (TPBody* b : {b1, b2})
      if (b) {
        mm = std::min(mm, b->m);
        jj = std::min(jj, b->Jb.m[0] + b->Jb.m[4] + b->Jb.m[8]);
      }
    const double w2 = 4.0 * kPi * kPi * Freq * Freq;
    kL = w2 * mm;
    cL = 2.0 * Beta * std::sqrt(kL * mm);
    kA = w2 * jj;
    cA = 2.0 * Beta * std::sqrt(kA * jj);
  }
};

// a penalty joint: the joint points (and axes) of its two bodies held together
// by a stiff, damped spring of a fixed natural frequency
class TPJoint : public TPPenalty {
 public:
  enum TKind { jkSpherical, jkRevolute, jkPrismatic, jkCylindrical, jkCardan, jkGeneral, jkDistance };
  TKind Kind = jkSpherical;
  TSimJoint* SimJoint = nullptr;
  TCustomSimSubsystem* Subsystem = nullptr;
  TSharedLock* Shared = nullptr;
  V3 ro1b{}, ro2b{};  // joint points in the body frames (global point for the ground)
  V3 e1b{}, e2b{}, t1b{}, t2b{};
  V3 n1b{}, n2b{};    // a cardan joint: the initial common normal of its axes in both bodies' frames
  double CosAxes = 0;  // a cardan joint: the cosine of the angle between its axes
  M3 R0{};  // initial relative rotation C1^T C2
  // the free coordinates the joint measures and writes back (revolute,
  // prismatic: one; cylindrical, cardan: two, in the joint's order)
  std::vector<TJointCoordinate> Coords;
  // a general joint: body 2 where the model's relative motion at the joint's
  // own coordinates q puts it, the coordinates following the bodies (the
  // nearest fit of the motion at every evaluation)
  std::vector<double> q, qd;
  bool MovesInTime = false;
  // the joint's reaction of the last evaluation, without its laws' loads: the
  // force on body 1 and its moment about body 1's joint point (global axes)
  V3 ReactionF{}, ReactionM{};
  bool Reacts = false;
  M3 Cg = v3::ScaledIdentity();
  V3 g{};  // the frame body 2 is placed from when body 1 is the ground

  static double Near(double ang, double prev) {
    while (ang - prev > kPi) ang -= 2 * kPi;
    while (ang - prev < -kPi) ang += 2 * kPi;
    return ang;
  }
  // the law of coordinate c at its measured value: its force and Jacobian factor
  void DriveCoordinate(TRunData& run, const TFactors& f, TJointCoordinate& c) {
    c.Value = c.Jacobian = 0.0;
    if (!c.Law) return;
    // the force laws share the argument cells of their compiled expressions
    std::lock_guard<TSharedLock> hold(*Shared);
    c.Law->x_ = c.X, c.Law->v_ = c.V;
    try {
      c.Law->Compute(run);
    } catch (...) {
      Failed("element-by-element: the law of a joint coordinate");
      return;
    }
    c.Value = c.Law->Value;
    // a law that softens would take the block's positiveness: only a stiffening part enters
    if (c.Law->GetStiff()) c.Jacobian = std::max(0.0, -f.alpha * c.Law->dValueV - f.alpha2 * c.Law->dValuex);
  }
  // the pose of body 2 relative to body 1 (body 1's axes) the model's motion
  // gives at coordinates x and rates xd
  void Relative(const double* x, const double* xd, V3& r12, M3& A12, V3& v12, V3& om12) const {
    TSimJoint& J = *SimJoint;
    // a motion given in time evaluates its function, whose argument cells the force laws share
    std::unique_lock<TSharedLock> hold;
    if (MovesInTime && Shared) hold = std::unique_lock<TSharedLock>(*Shared);
    const double *sx = J.SLocalCoordArray, *sv = J.SLocalVelocArray, *sa = J.SLocalAccArray;
    J.SLocalCoordArray = x, J.SLocalVelocArray = xd, J.SLocalAccArray = nullptr;
    CalcRelativeKinematics(*J.fJoint, J, false, false);
    J.SLocalCoordArray = sx, J.SLocalVelocArray = sv, J.SLocalAccArray = sa;
    r12 = J.r12, A12 = J.A12, v12 = J.v12, om12 = J.om12;
  }
  // body 1's frame: its pose, or the ground's
  void Frame1(V3& r1, M3& C1) const {
    if (b1) r1 = b1->r, C1 = b1->C;
    else r1 = g, C1 = Cg;
  }
  // body 2's origin: the ground's is the global origin
  V3 R2() const { return b2 ? b2->r : V3{}; }
  // how far body 2 is from where the motion at x puts it (body 1's axes):
  // its origin's offset and the rotation vector
  std::array<double, 6> Misfit(const double* x) const {
    const std::vector<double> zero(q.size(), 0.0);
    V3 r12, v12, om12, r1;
    M3 A12, C1;
    Relative(x, zero.data(), r12, A12, v12, om12);
    Frame1(r1, C1);
    const V3 dr = v3::Sub(v3::MulT(C1, v3::Sub(R2(), r1)), r12);
    const V3 phi = RotationVector(Mm(Mm(v3::Transposed(C1), b2 ? b2->C : v3::ScaledIdentity()), v3::Transposed(A12)));
    return {dr.x, dr.y, dr.z, phi.x, phi.y, phi.z};
  }
  // the misfit's partials by the coordinates at q (forward differences from its value e there)
  void MisfitPartials(const std::array<double, 6>& e, std::vector<std::array<double, 6>>& P) const {
    constexpr double h = 1e-7;
    P.resize(q.size());
    for (size_t i = 0; i < q.size(); ++i) {
      std::vector<double> x = q;
      x[i] += h;
      const std::array<double, 6> ei = Misfit(x.data());
      for (size_t k = 0; k < 6; ++k) P[i][k] = (e[k] - ei[k]) / h;
    }
  }
  void ComputeGeneral(TRunData& run, const TFactors& f);
  // the rates qd as the nearest fit of the bodies' relative velocity (P the
  // misfit's partials, M = P^T W P); the velocity left across the fit
  std::array<double, 6> FitRates(const std::vector<std::array<double, 6>>& P, const std::vector<double>& M, bool fits);
  // a ball joint of the tree: its coordinates (the model's angles) and rates
  // are read from the bodies at every step's end as the nearest fit of its motion
  bool Measured = false;
  void StartMeasuring(const std::vector<double>& x, const std::vector<double>& v);
  void Measure();
  // a rod: the distance of its two points held at the rod's length
  TRodJoint* Rod = nullptr;
  TSimCutRod* RodCut = nullptr;
  void ComputeRod(const TFactors& f);
  // the coordinates q moved to the nearest fit of the bodies' poses
  void FitCoordinates();
  // the joint points, their relative motion and body 1's axis from the bodies' iterate
  struct TPoints {
    M3 C1, C2;
    V3 ro1, ro2, d, arm1, dv, dw, e1;
  };
  TPoints Points() const {
    const V3 zero{};
    TPoints p;
    p.C1 = b1 ? b1->C : v3::ScaledIdentity(), p.C2 = b2 ? b2->C : v3::ScaledIdentity();
    p.ro1 = b1 ? v3::Mul(p.C1, ro1b) : zero, p.ro2 = b2 ? v3::Mul(p.C2, ro2b) : zero;
    const V3 P1 = b1 ? v3::Add(b1->r, p.ro1) : ro1b, P2 = b2 ? v3::Add(b2->r, p.ro2) : ro2b;
    const V3 w1 = b1 ? b1->om : zero, w2 = b2 ? b2->om : zero;
    p.d = v3::Sub(P2, P1);
    const bool slides = Kind == jkPrismatic || Kind == jkCylindrical;
    // a joint that slides loads body 1 where body 2's joint point now is, so
    // that the two forces stay on one line
    p.arm1 = slides && b1 ? v3::Add(p.ro1, p.d) : p.ro1;
    const V3 vP1 = b1 ? v3::Add(b1->v, v3::Cross(w1, p.arm1)) : zero, vP2 = b2 ? v3::Add(b2->v, v3::Cross(w2, p.ro2)) : zero;
    p.dv = v3::Sub(vP2, vP1);
    p.dw = v3::Sub(w2, w1);
    p.e1 = v3::Mul(p.C1, e1b);
    return p;
  }
  // a cardan joint's two angles and rates; c the cosine of its axes' angle,
  // den 1 - c^2 (held off zero)
  void MeasureCardan(const TPoints& p, V3& e2, double& c, double& den) {
    e2 = v3::Mul(p.C2, e2b);
    V3 nn = v3::Cross(p.e1, e2);
    nn = v3::Scaled(nn, 1.0 / std::max(Vec3Length(nn), 1e-12));
    const V3 n1 = v3::Mul(p.C1, n1b), n2 = v3::Mul(p.C2, n2b);
    c = Vec3Dot(p.e1, e2), den = std::max(1.0 - c * c, 1e-12);
    TJointCoordinate& a = Coords[0];
    TJointCoordinate& b = Coords[1];
    a.X = a.X0 + Near(std::atan2(Vec3Dot(p.e1, v3::Cross(n1, nn)), Vec3Dot(n1, nn)), a.X - a.X0);
    b.X = b.X0 + Near(std::atan2(Vec3Dot(e2, v3::Cross(nn, n2)), Vec3Dot(nn, n2)), b.X - b.X0);
    a.V = (Vec3Dot(p.dw, p.e1) - c * Vec3Dot(p.dw, e2)) / den;
    b.V = (Vec3Dot(p.dw, e2) - c * Vec3Dot(p.dw, p.e1)) / den;
  }
  // one coordinate of a revolute, prismatic or cylindrical joint along its axis e
  static void MeasureCoordinate(const TPoints& p, TJointCoordinate& jc, const V3& e) {
    if (jc.Rotation) {
      const V3 t1 = v3::Mul(p.C1, jc.tb), t2 = v3::Mul(p.C2, jc.t2b);
      jc.X = jc.X0 + Near(std::atan2(Vec3Dot(e, v3::Cross(t1, t2)), Vec3Dot(t1, t2)), jc.X - jc.X0);
      jc.V = Vec3Dot(p.dw, e);
    } else {
      jc.X = jc.X0 + Vec3Dot(p.d, e);
      jc.V = Vec3Dot(p.dv, e);
    }
  }
  // the free coordinates of a revolute, prismatic, cylindrical or cardan
  // joint measured from the bodies' iterate, into the subsystem's state (the
  // laws and variables that read the joint's coordinates read them there)
  void MeasureAndPublish() {
    if (Kind != jkRevolute && Kind != jkPrismatic && Kind != jkCylindrical && Kind != jkCardan) return;
    if (Coords.empty()) return;
    const TPoints p = Points();
    if (Kind == jkCardan && Coords.size() == 2) {
      V3 e2;
      double c, den;
      MeasureCardan(p, e2, c, den);
    } else {
      for (TJointCoordinate& jc : Coords) MeasureCoordinate(p, jc, v3::Mul(p.C1, jc.eb));
    }
    Publish();
  }
  void Compute(TRunData& run, const TFactors& f) override {
    if (Kind == jkGeneral) {
      ComputeGeneral(run, f);
      return;
    }
    if (Kind == jkDistance) {
      ComputeRod(f);
      return;
    }
    const TPoints p = Points();
    const M3 &C1 = p.C1, &C2 = p.C2;
    const V3 &ro1 = p.ro1, &ro2 = p.ro2, &d = p.d, &arm1 = p.arm1, &dv = p.dv, &dw = p.dw, &e1 = p.e1;
    const bool slides = Kind == jkPrismatic || Kind == jkCylindrical;
    auto projector = [](const V3& e) {
      M3 P = v3::ScaledIdentity();
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) P.m[static_cast<size_t>(3 * i + j)] -= e(i + 1) * e(j + 1);
      return P;
    };
    auto addOuter = [](M3& M, const V3& e, double s) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M.m[static_cast<size_t>(3 * i + j)] += s * e(i + 1) * e(j + 1);
    };
    const bool turns = Kind == jkRevolute || Kind == jkCylindrical;
    // the directions the translational and the rotational springs hold
    const M3 St = slides ? projector(e1) : v3::ScaledIdentity();
    M3 Sa = Kind == jkPrismatic ? v3::ScaledIdentity() : turns ? projector(e1) : v3::ScaledIdentity(0.0);
    V3 T2{};  // the torque on body 2
    V3 Fc{};  // the joint laws' force on body 2
    if (turns) {
      const V3 e2 = v3::Mul(C2, e2b);
      T2 = v3::Sub(v3::Scaled(v3::Cross(e2, e1), kA), v3::Scaled(v3::Sub(dw, v3::Scaled(e1, Vec3Dot(dw, e1))), cA));
    } else if (Kind == jkPrismatic) {
      const V3 phi = RotationVector(Mm(C2, v3::Transposed(Mm(C1, R0))));
      T2 = v3::Sub(v3::Scaled(phi, -kA), v3::Scaled(dw, cA));
    } else if (Kind == jkCardan) {
      // the two axes keep their angle: the spring turns about their common normal
      const V3 e2 = v3::Mul(C2, e2b);
      const V3 s = v3::Cross(e2, e1);
      const double ns = std::max(Vec3Length(s), 1e-12);
      const V3 u = v3::Scaled(s, 1.0 / ns);
      const double theta = (Vec3Dot(e1, e2) - CosAxes) / ns;
      T2 = v3::Sub(v3::Scaled(u, -kA * theta), v3::Scaled(u, cA * Vec3Dot(dw, u)));
      Sa = v3::ScaledIdentity(0.0);
      addOuter(Sa, u, 1.0);
    }
    // the springs' torque, before the laws add theirs
    const V3 T2spring = T2;
    // the measured coordinates and their laws
    M3 Jt = v3::ScaledIdentity(0.0), Ja = v3::ScaledIdentity(0.0);  // the laws' Jacobian blocks
    if (Kind == jkCardan && Coords.size() == 2) {
      V3 e2;
      double c, den;
      MeasureCardan(p, e2, c, den);
      TJointCoordinate& a = Coords[0];
      TJointCoordinate& b = Coords[1];
      DriveCoordinate(run, f, a);
      DriveCoordinate(run, f, b);
      // the torque whose power is Qa qa' + Qb qb'
      T2 = v3::Add(T2, v3::Add(v3::Scaled(e1, (a.Value - c * b.Value) / den), v3::Scaled(e2, (b.Value - c * a.Value) / den)));
      addOuter(Ja, e1, a.Jacobian);
      addOuter(Ja, e2, b.Jacobian);
    } else {
      for (TJointCoordinate& jc : Coords) {
        const V3 e = v3::Mul(C1, jc.eb);
        MeasureCoordinate(p, jc, e);
        DriveCoordinate(run, f, jc);
        if (jc.Rotation) {
          T2 = v3::Add(T2, v3::Scaled(e, jc.Value));
          addOuter(Ja, e, jc.Jacobian);
        } else {
          Fc = v3::Add(Fc, v3::Scaled(e, jc.Value));
          addOuter(Jt, e, jc.Jacobian);
        }
      }
    }
    const V3 Fspring = v3::Mul(St, v3::Add(v3::Scaled(d, kL), v3::Scaled(dv, cL)));
    const V3 Ft = v3::Sub(Fspring, Fc);  // on body 1
    // the reaction: the springs' loads on body 1 about its joint point
    ReactionF = Fspring;
    ReactionM = v3::Sub(v3::Cross(v3::Sub(arm1, ro1), Fspring), T2spring);
    Reacts = true;
    Q1 = {Ft.x, Ft.y, Ft.z, 0, 0, 0};
    const V3 m1 = v3::Sub(v3::Cross(arm1, Ft), T2);
    Q1[3] = m1.x, Q1[4] = m1.y, Q1[5] = m1.z;
    const V3 m2 = v3::Add(v3::Cross(ro2, v3::Scaled(Ft, -1.0)), T2);
    Q2 = {-Ft.x, -Ft.y, -Ft.z, m2.x, m2.y, m2.z};
    // Newton blocks: L^T Kt L with L = [I, -[ro]x], and Ka on the rotations,
    // Kt = fL St + the laws' part, Ka = fA Sa + the laws' part
    const double fL = f.alpha2 * kL + f.alpha * cL, fA = f.alpha2 * kA + f.alpha * cA;
    M3 Kt = Jt, Ka = Ja;
    for (size_t i = 0; i < 9; ++i) Kt.m[i] += fL * St.m[i], Ka.m[i] += fA * Sa.m[i];
    auto block = [&](const V3& ra, const V3& rb, double sign, M6& K) {
      const M3 Sra = v3::SkewMatrix(ra), Srb = v3::SkewMatrix(rb);
      // [ Kt, -Kt[rb]; [ra] Kt, -[ra] Kt [rb] + Ka ]
      const M3 tr = Mm(Kt, Srb), rt = Mm(Sra, Kt), rr = Mm(Mm(Sra, Kt), Srb);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const size_t ij = static_cast<size_t>(3 * i + j);
          K[static_cast<size_t>(6 * i + j)] = sign * Kt.m[ij];
          K[static_cast<size_t>(6 * i + j + 3)] = -sign * tr.m[ij];
          K[static_cast<size_t>(6 * (i + 3) + j)] = sign * rt.m[ij];
          K[static_cast<size_t>(6 * (i + 3) + j + 3)] = -sign * rr.m[ij] + sign * Ka.m[ij];
        }
    };
    block(arm1, arm1, 1.0, K11);
    block(ro2, ro2, 1.0, K22);
    block(arm1, ro2, -1.0, K12);
    block(ro2, arm1, -1.0, K21);
  }
  // the measured coordinates back into the subsystem's state; the laws' step
  // end; the joint's reaction and accelerations at the accepted state
  void StepEnd(TRunData& run) override {
    if (Measured) Measure();
    for (TJointCoordinate& jc : Coords)
      if (jc.Law) try {
          jc.Law->StepEnd(run);
        } catch (...) {
          Failed("element-by-element: the step end of a joint coordinate's law");
        }
    Publish();
    ComputeAccelerations();
  }
  // the reaction into the run-time joint (as the ordinary methods report it:
  // on body 1, at its joint point); the accelerations of the coordinates
  // measured along or about an axis from the two bodies' accelerations
  void ComputeAccelerations() {
    if (!SimJoint) return;
    if (Reacts) SimJoint->jForce = ReactionF, SimJoint->jMoment = ReactionM;
    if (!Subsystem || SimJoint->sCoorIndex < 0 || Kind == jkCardan || Kind == jkGeneral || Kind == jkDistance) return;
    const V3 zero{};
    const M3 C1 = b1 ? b1->C : v3::ScaledIdentity(), C2 = b2 ? b2->C : v3::ScaledIdentity();
    const V3 ro1 = b1 ? v3::Mul(C1, ro1b) : zero, ro2 = b2 ? v3::Mul(C2, ro2b) : zero;
    const V3 P2 = b2 ? v3::Add(b2->r, ro2) : ro2b;
    const V3 w1 = b1 ? b1->om : zero, w2 = b2 ? b2->om : zero;
    const V3 e1 = b1 ? b1->eps : zero, e2 = b2 ? b2->eps : zero;
    const V3 v1 = b1 ? b1->v : zero, a1 = b1 ? b1->a : zero;
    const bool slides = Kind == jkPrismatic || Kind == jkCylindrical;
    // body 1 is loaded where body 2's joint point is when the joint slides
    const V3 arm1 = slides && b1 ? v3::Sub(P2, b1->r) : ro1;
    const V3 vP2 = b2 ? v3::Add(b2->v, v3::Cross(w2, ro2)) : zero;
    const V3 aP2 = b2 ? v3::Add(v3::Add(b2->a, v3::Cross(e2, ro2)), v3::Cross(w2, v3::Cross(w2, ro2))) : zero;
    const V3 vP1 = b1 ? v3::Add(v1, v3::Cross(w1, arm1)) : zero;
    // the arm of a sliding joint moves with body 2's point
    const V3 darm1 = slides ? v3::Sub(vP2, v1) : v3::Cross(w1, ro1);
    const V3 aP1 = b1 ? v3::Add(v3::Add(a1, v3::Cross(e1, arm1)), v3::Cross(w1, darm1)) : zero;
    TSimVector& acc = Subsystem->IntegrSet.dx[2];
    for (const TJointCoordinate& jc : Coords) {
      const size_t k = static_cast<size_t>(SimJoint->sCoorIndex + jc.Slot);
      if (k >= acc.size()) continue;
      // the axis turns with body 1
      const V3 e = v3::Mul(C1, jc.eb), de = v3::Cross(w1, e);
      acc[k] = jc.Rotation ? Vec3Dot(v3::Sub(e2, e1), e) + Vec3Dot(v3::Sub(w2, w1), de)
                           : Vec3Dot(v3::Sub(aP2, aP1), e) + Vec3Dot(v3::Sub(vP2, vP1), de);
    }
  }
  // the measured coordinates into the subsystem's state
  void Publish() {
    if (!Subsystem || !SimJoint || SimJoint->sCoorIndex < 0) return;
    for (size_t i = 0; i < q.size(); ++i) {
      const size_t k = static_cast<size_t>(SimJoint->sCoorIndex) + i;
      if (k < Subsystem->xss[0].size()) Subsystem->xss[0][k] = q[i], Subsystem->xss[1][k] = qd[i];
    }
    for (const TJointCoordinate& jc : Coords) {
      const size_t k = static_cast<size_t>(SimJoint->sCoorIndex + jc.Slot);
      if (k < Subsystem->xss[0].size()) Subsystem->xss[0][k] = jc.X, Subsystem->xss[1][k] = jc.V;
    }
  }
};

// a CAD mate: each of its rows held by a stiff, damped spring of the joints'
// frequency, the lengths by the bodies' masses and the directions by their inertia
class TPMate : public TPPenalty {
 public:
  TSimMate* Mate = nullptr;

  // a moving body's iterate, or the fixed body where the run placed it
  static TMatePose Pose(const TPBody* b, TSimCustomBody* fixed) {
    TMatePose p;
    // the mate's pose is kept in plain arrays
    auto arr3 = [](const V3& v) { return std::array<double, 3>{v.x, v.y, v.z}; };
    auto arr9 = [](const M3& m) {
      std::array<double, 9> r;
      std::copy(m.m, m.m + 9, r.begin());
      return r;
    };
    if (b) {
      p.r = arr3(b->r), p.v = arr3(b->v), p.w = arr3(b->om), p.C = arr9(b->C);
    } else if (fixed) {
      p.r = arr3(fixed->Ri0Body()), p.C = arr9(v3::Transposed(fixed->Ai0Body()));
    }
    return p;
  }
  void Compute(TRunData&, const TFactors& f) override {
    Q1 = {}, Q2 = {};
    K11.fill(0.0), K22.fill(0.0), K12.fill(0.0), K21.fill(0.0);
    for (const TMateRow& row : MateRows(*Mate, Pose(b1, Mate->SimBody1), Pose(b2, Mate->SimBody2))) {
      const double k = row.Length ? kL : kA, c = row.Length ? cL : cA;
      const double load = k * row.g + c * row.rate, fK = f.alpha2 * k + f.alpha * c;
      for (size_t i = 0; i < 6; ++i) {
        Q1[i] -= load * row.G1[i], Q2[i] -= load * row.G2[i];
        for (size_t j = 0; j < 6; ++j) {
          K11[6 * i + j] += fK * row.G1[i] * row.G1[j];
          K22[6 * i + j] += fK * row.G2[i] * row.G2[j];
          K12[6 * i + j] += fK * row.G1[i] * row.G2[j];
          K21[6 * i + j] += fK * row.G2[i] * row.G1[j];
        }
      }
    }
  }
};

namespace {
// x := A^-1 b for a small symmetric positive matrix (n by n, row by row); false when singular
bool SolveSmall(std::vector<double> A, std::vector<double>& b, size_t n) {
  for (size_t j = 0; j < n; ++j) {
    double d = A[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= A[j * n + k] * A[j * n + k];
    if (d <= 1e-300) return false;
    d = std::sqrt(d);
    A[j * n + j] = d;
    for (size_t i = j + 1; i < n; ++i) {
      double t = A[i * n + j];
      for (size_t k = 0; k < j; ++k) t -= A[i * n + k] * A[j * n + k];
      A[i * n + j] = t / d;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < i; ++k) b[i] -= A[i * n + k] * b[k];
    b[i] /= A[i * n + i];
  }
  for (size_t i = n; i-- > 0;) {
    for (size_t k = i + 1; k < n; ++k) b[i] -= A[k * n + i] * b[k];
    b[i] /= A[i * n + i];
  }
  return true;
}
}  // namespace

void TPJoint::ComputeRod(const TFactors& f) {
  const V3 zero{};
  const V3 ro1 = b1 ? v3::Mul(b1->C, ro1b) : zero, ro2 = b2 ? v3::Mul(b2->C, ro2b) : zero;
  const V3 P1 = b1 ? v3::Add(b1->r, ro1) : ro1b, P2 = b2 ? v3::Add(b2->r, ro2) : ro2b;
  const V3 vP1 = b1 ? v3::Add(b1->v, v3::Cross(b1->om, ro1)) : zero, vP2 = b2 ? v3::Add(b2->v, v3::Cross(b2->om, ro2)) : zero;
  const V3 d = v3::Sub(P2, P1), dv = v3::Sub(vP2, vP1);
  const double s = std::max(Vec3Length(d), 1e-12);
  const V3 n = v3::Scaled(d, 1.0 / s);
  // the rod's length and its rate now; its function's argument cells are shared
  double L = 0.0, dL = 0.0, ddL = 0.0;
  {
    std::lock_guard<TSharedLock> hold(*Shared);
    Rod->RodLengthData(L, dL, ddL, CurrentTime);
  }
  // the spring along the rod pulls body 1 towards body 2 while it is longer
  const V3 F1 = v3::Scaled(n, kL * (s - L) + cL * (Vec3Dot(n, dv) - dL));
  const V3 m1 = v3::Cross(ro1, F1), m2 = v3::Cross(ro2, v3::Scaled(F1, -1.0));
  Q1 = {F1.x, F1.y, F1.z, m1.x, m1.y, m1.z};
  Q2 = {-F1.x, -F1.y, -F1.z, m2.x, m2.y, m2.z};
  // Newton blocks: L^T Kt L with L = [I, -[ro]x] and Kt the spring along n
  const double fL = f.alpha2 * kL + f.alpha * cL;
  M3 Kt{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) Kt.m[3 * i + j] = fL * n(static_cast<int32_t>(i) + 1) * n(static_cast<int32_t>(j) + 1);
  auto block = [&](const V3& ra, const V3& rb, double sign, M6& K) {
    const M3 tr = Mm(Kt, v3::SkewMatrix(rb)), rt = Mm(v3::SkewMatrix(ra), Kt), rr = Mm(Mm(v3::SkewMatrix(ra), Kt), v3::SkewMatrix(rb));
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) {
        const size_t ij = 3 * i + j;
        K[6 * i + j] = sign * Kt.m[ij];
        K[6 * i + j + 3] = -sign * tr.m[ij];
        K[6 * (i + 3) + j] = sign * rt.m[ij];
        K[6 * (i + 3) + j + 3] = -sign * rr.m[ij];
      }
  };
  block(ro1, ro1, 1.0, K11);
  block(ro2, ro2, 1.0, K22);
  block(ro1, ro2, -1.0, K12);
  block(ro2, ro1, -1.0, K21);
}

void TPJoint::FitCoordinates() {
  const size_t n = q.size();
  const double w[6] = {kL, kL, kL, kA, kA, kA};
  for (int32_t it = 0; it < 50 && n > 0; ++it) {
    const std::array<double, 6> e = Misfit(q.data());
    std::vector<std::array<double, 6>> P;
    MisfitPartials(e, P);
    std::vector<double> M(n * n, 0.0), b(n, 0.0);
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < 6; ++k) {
        b[i] += P[i][k] * w[k] * e[k];
        for (size_t j = 0; j < n; ++j) M[i * n + j] += P[i][k] * w[k] * P[j][k];
      }
    if (!SolveSmall(M, b, n)) return;
    double step = 0.0;
    for (size_t i = 0; i < n; ++i) q[i] += b[i], step = std::max(step, std::fabs(b[i]));
    if (step < 1e-13) return;
  }
}

std::array<double, 6> TPJoint::FitRates(const std::vector<std::array<double, 6>>& P, const std::vector<double>& M, bool fits) {
  const size_t n = q.size();
  const double w[6] = {kL, kL, kL, kA, kA, kA};
  // the relative velocity less the motion's own part at rest
  V3 r1, vr12, vom12, r12;
  M3 C1, A12;
  Frame1(r1, C1);
  const V3 w1 = b1 ? b1->om : V3{}, v1 = b1 ? b1->v : V3{};
  const V3 arm1 = v3::Sub(R2(), r1);
  const V3 v2 = b2 ? b2->v : V3{}, w2 = b2 ? b2->om : V3{};
  const V3 rv = v3::MulT(C1, v3::Sub(v3::Sub(v2, v1), v3::Cross(w1, arm1))), rw = v3::MulT(C1, v3::Sub(w2, w1));
  std::fill(qd.begin(), qd.end(), 0.0);
  Relative(q.data(), qd.data(), r12, A12, vr12, vom12);
  std::array<double, 6> ev{rv.x - vr12.x, rv.y - vr12.y, rv.z - vr12.z,
                           rw.x - vom12.x, rw.y - vom12.y, rw.z - vom12.z};
  if (n > 0 && fits) {
    std::vector<double> b(n, 0.0);
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < 6; ++k) b[i] += P[i][k] * w[k] * ev[k];
    if (SolveSmall(M, b, n)) qd = b;
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < 6; ++k) ev[k] -= P[i][k] * qd[i];
  }
  return ev;
}

void TPJoint::StartMeasuring(const std::vector<double>& x, const std::vector<double>& v) {
  const size_t k0 = static_cast<size_t>(SimJoint->sCoorIndex), n = static_cast<size_t>(SimJoint->fsNDOF);
  if (k0 + n > x.size() || k0 + n > v.size()) return;
  q.assign(x.begin() + static_cast<ptrdiff_t>(k0), x.begin() + static_cast<ptrdiff_t>(k0 + n));
  qd.assign(v.begin() + static_cast<ptrdiff_t>(k0), v.begin() + static_cast<ptrdiff_t>(k0 + n));
  for (TPBody* b : {b1, b2})
    if (b) b->r = b->Sim->Ri0Body(), b->C = v3::Transposed(b->Sim->Ai0Body());
  // on the ground: the frame the motion places body 2 from, as it stands now
  if (!b1 && b2) {
    V3 r12, v12, om12;
    M3 A12;
    Relative(q.data(), qd.data(), r12, A12, v12, om12);
    Cg = Mm(b2->C, v3::Transposed(A12)), g = v3::Sub(b2->r, v3::Mul(Cg, r12));
  }
  Measured = true;
}

void TPJoint::Measure() {
  FitCoordinates();
  const size_t n = q.size();
  const double w[6] = {kL, kL, kL, kA, kA, kA};
  std::vector<std::array<double, 6>> P;
  MisfitPartials(Misfit(q.data()), P);
  std::vector<double> M(n * n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < 6; ++k) M[i * n + j] += P[i][k] * w[k] * P[j][k];
  FitRates(P, M, true);
}

void TPJoint::ComputeGeneral(TRunData& run, const TFactors& f) {
  const size_t n = q.size();
  const double w[6] = {kL, kL, kL, kA, kA, kA};  // the springs' weights of the misfit
  // the partials of the motion's pose by the coordinates (columns of 6), and M = P^T W P
  std::vector<std::array<double, 6>> P(n);
  std::vector<double> M(n * n, 0.0);
  std::array<double, 6> e = Misfit(q.data());
  auto partials = [&] {
    MisfitPartials(e, P);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (size_t k = 0; k < 6; ++k) s += P[i][k] * w[k] * P[j][k];
        M[i * n + j] = s;
      }
  };
  // the coordinates follow the bodies: the weighted nearest fit (Gauss-Newton)
  bool fits = true;
  for (int32_t it = 0; it < 8 && n > 0; ++it) {
    partials();
    std::vector<double> b(n, 0.0);
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < 6; ++k) b[i] += P[i][k] * w[k] * e[k];
    if (!SolveSmall(M, b, n)) {
      fits = false;
      break;
    }
    double step = 0.0;
    for (size_t i = 0; i < n; ++i) q[i] += b[i], step = std::max(step, std::fabs(b[i]));
    e = Misfit(q.data());
    if (step < 1e-13) break;
  }
  if (n > 0 && fits) partials();
  const std::array<double, 6> ev = FitRates(P, M, fits);
  V3 r1;
  M3 C1;
  Frame1(r1, C1);
  const V3 arm1 = v3::Sub(R2(), r1);
  // the springs on the misfit, the laws of the coordinates on the fit's directions
  const double c[6] = {cL, cL, cL, cA, cA, cA};
  std::array<double, 6> load{};  // on body 2 about its origin, body 1's axes
  for (size_t k = 0; k < 6; ++k) load[k] = -(w[k] * e[k] + c[k] * ev[k]);
  std::vector<double> Q(n, 0.0), Jf(n, 0.0);
  for (TJointCoordinate& cc : Coords) {
    const size_t i = static_cast<size_t>(cc.Slot);
    if (i >= n) continue;
    cc.X = q[i], cc.V = qd[i];
    DriveCoordinate(run, f, cc);
    Q[i] = cc.Value, Jf[i] = cc.Jacobian;
  }
  // the wrench W P M^-1 Q does the work Q qd and nothing across the fit
  std::vector<std::vector<double>> G(n);  // M^-1 P^T W, row by coordinate
  if (n > 0 && fits) {
    std::vector<double> y = Q;
    if (SolveSmall(M, y, n))
      for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 6; ++k) load[k] += w[k] * P[i][k] * y[i];
    for (size_t k = 0; k < 6; ++k) {
      std::vector<double> col(n);
      for (size_t i = 0; i < n; ++i) col[i] = P[i][k] * w[k];
      SolveSmall(M, col, n);
      for (size_t i = 0; i < n; ++i) G[i].push_back(col[i]);
    }
  }
  const V3 F2 = v3::Mul(C1, V3{load[0], load[1], load[2]}), T2 = v3::Mul(C1, V3{load[3], load[4], load[5]});
  Q2 = {F2.x, F2.y, F2.z, T2.x, T2.y, T2.z};
  const V3 m1 = v3::Sub(v3::Cross(arm1, v3::Scaled(F2, -1.0)), T2);
  Q1 = {-F2.x, -F2.y, -F2.z, m1.x, m1.y, m1.z};
  // Newton blocks: the springs across the fit, Wf - Wf P (P^T Wf P)^-1 P^T Wf
  // (the same projection for any weights of the springs' ratio), and the laws' stiffness along it
  const double fL = f.alpha2 * kL + f.alpha * cL, fA = f.alpha2 * kA + f.alpha * cA;
  const double wf[6] = {fL, fL, fL, fA, fA, fA};
  M6 K{};
  for (size_t i = 0; i < 6; ++i) K[6 * i + i] = wf[i];
  if (n > 0 && fits)
    for (size_t a = 0; a < 6; ++a)
      for (size_t b = 0; b < 6; ++b) {
        double s = 0.0, l = 0.0;
        // W P M^-1 P^T W scaled by fL / kL (= fA / kA)
        for (size_t i = 0; i < n; ++i) s += wf[a] * P[i][a] * G[i][b], l += G[i][a] * Jf[i] * G[i][b];
        K[6 * a + b] += l - s;
      }
  // into global axes, B K B^T with B = diag(C1, C1)
  M6 Kg{};
  for (size_t a = 0; a < 6; ++a)
    for (size_t b = 0; b < 6; ++b) {
      double s = 0.0;
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
          s += C1.m[3 * (a % 3) + i] * K[6 * (3 * (a / 3) + i) + 3 * (b / 3) + j] * C1.m[3 * (b % 3) + j];
      Kg[6 * a + b] = s;
    }
  // body 1 moves body 2's origin point by L1 = [I, -[arm1]x; 0, I]; body 2 by I
  M6 L1{};
  for (size_t i = 0; i < 6; ++i) L1[6 * i + i] = 1.0;
  const M3 Sa = v3::SkewMatrix(arm1);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) L1[6 * i + 3 + j] = -Sa.m[3 * i + j];
  auto mul = [](const M6& A, const M6& B, bool ta, bool tb) {
    M6 R{};
    for (size_t i = 0; i < 6; ++i)
      for (size_t j = 0; j < 6; ++j) {
        double s = 0.0;
        for (size_t k = 0; k < 6; ++k) s += (ta ? A[6 * k + i] : A[6 * i + k]) * (tb ? B[6 * j + k] : B[6 * k + j]);
        R[6 * i + j] = s;
      }
    return R;
  };
  K22 = Kg;
  const M6 KL = mul(Kg, L1, false, false);
  K11 = mul(L1, KL, true, false);
  K21 = KL;
  K12 = mul(L1, Kg, true, false);
  for (size_t i = 0; i < 36; ++i) K21[i] = -K21[i], K12[i] = -K12[i];
}

void TPBody::SetConnectedBodies(bool includeSelf, bool onlyLater) {
  ConnectedBodies.clear();
  if (includeSelf) ConnectedBodies.push_back(this);
  for (TPForce* f : Forces) {
    TPBody* p = f->Partner(this);
    if (!p || p == this || (onlyLater && p->Index < Index)) continue;
    if (std::find(ConnectedBodies.begin(), ConnectedBodies.end(), p) == ConnectedBodies.end()) ConnectedBodies.push_back(p);
  }
}

M6 TPBody::PreconditionerBlock() const {
  bool symmetric = true;
  for (const TPForce* f : Forces) symmetric = symmetric && (!f->Stiff || f->Symmetric);
  if (symmetric) return Blk;
  M6 S = Blk;
  for (size_t i = 0; i < 6; ++i)
    for (size_t j = 0; j < i; ++j) S[6 * i + j] = S[6 * j + i] = 0.5 * (Blk[6 * i + j] + Blk[6 * j + i]);
  return S;
}

void TPBody::AddForces() {
  // inertia about the origin and the inertia terms of the iterate
  const M3 Jc = Mm(Mm(C, Jb), v3::Transposed(C));
  const V3 ac = v3::Add(v3::Add(a, v3::Cross(eps, c)), v3::Cross(om, v3::Cross(om, c)));
  const V3 Fg = v3::Scaled(gravity, m);
  const V3 Gt = v3::Sub(Fg, v3::Scaled(ac, m));
  V3 Gr = v3::Sub(v3::Cross(c, Gt), v3::Add(v3::Mul(Jc, eps), v3::Cross(om, v3::Mul(Jc, om))));
  const M3 Sc = v3::SkewMatrix(c);
  const M3 Jr = [&] {
    M3 s = Mm(Sc, Sc), r2{};
    for (size_t i = 0; i < 9; ++i) r2.m[i] = Jc.m[i] - m * s.m[i];
    return r2;
  }();
  Blk.fill(0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const size_t ij = static_cast<size_t>(3 * i + j);
      Blk[static_cast<size_t>(6 * i + j)] = i == j ? m : 0.0;
      Blk[static_cast<size_t>(6 * i + j + 3)] = -m * Sc.m[ij];
      Blk[static_cast<size_t>(6 * (i + 3) + j)] = m * Sc.m[ij];
      Blk[static_cast<size_t>(6 * (i + 3) + j + 3)] = Jr.m[ij];
    }
  G = {Gt.x, Gt.y, Gt.z, Gr.x, Gr.y, Gr.z};
  for (TPForce* f : Forces) {
    const bool first = f->b1 == this;
    const V6& Q = first ? f->Q1 : f->Q2;
    for (size_t i = 0; i < 6; ++i) G[i] += Q[i];
    // a force between two bodies this one carries (or it and one it carries) loads it at both ends
    if (first && f->b2 == this)
      for (size_t i = 0; i < 6; ++i) G[i] += f->Q2[i];
    if (f->Stiff) {
      const M6& K = first ? f->K11 : f->K22;
      for (size_t i = 0; i < 36; ++i) Blk[i] += K[i];
    }
  }
  Couplings.clear();
  for (TPForce* f : Forces) {
    const TPBody* p = f->Partner(this);
    if (!p || p == this || !f->Stiff || !f->b1 || !f->b2) continue;
    const bool first = f->b1 == this;
    // each end writes only its own place: the workers make the bodies' copies at once
    f->CouplingAt[first ? 0 : 1] = static_cast<int32_t>(Couplings.size());
    Couplings.push_back({p, &f->CouplingAt[first ? 1 : 0], first ? f->K12 : f->K21});
  }
}

namespace {

// Cholesky factor of a 6x6 block (lower triangle); false when not positive
bool Factor6(const M6& A, M6& L) {
  L = A;
  int32_t status = 0;
  CholeskyDecomposeSemiDefinite(L.data(), 6, status);
  return status == 0;
}
V6 Solve6(const M6& L, const V6& b) {
  V6 y = b;
  CholeskySolveFactored(L.data(), y.data(), 6);
  return y;
}
// a message of the message file with its "%s" places filled in order
std::string MessageWith(int32_t id, const std::vector<std::string>& args) {
  const std::string text = GetResText(id);
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      if (next < args.size()) out += args[next];
      ++next, ++i;
    } else {
      out += text[i];
    }
  return out;
}
double Dot6(const V6& a, const V6& b) {
  double s = 0.0;
  for (size_t i = 0; i < 6; ++i) s += a[i] * b[i];
  return s;
}

enum TStage : int32_t {
  stCorrection = 6,
  stKinematics = 7,
  stForces = 8,
  stAddForces = 9,
  stCGStart = 10,
  stStepEnd = 14,
  stFinalize = 15,
  stCGResidual = 16,
  stCGDirection = 18,
  stApply = 19,
  stCGUpdate = 20
};
// the pool counts the chunks of each stage by its code
static_assert(stCGUpdate < TWorkerPool::kCountedStages);

}  // namespace

// ---------------------------------------------------------------- the solver object

class TPQWObject final : public TStageWork, public TStepperState {
 public:
  explicit TPQWObject(TRunData& run) : fRun(run) {}
  ~TPQWObject() { Workers.Stop(); }

  TRunData& fRun;
  std::vector<std::unique_ptr<TPBody>> Bodies;
  std::vector<std::unique_ptr<TPForce>> Forces;  // joints and force elements
  std::vector<std::unique_ptr<TPDiffEquations>> Diffs;  // the subsystems' own states
  std::vector<TPJoint*> MeasuredJoints;  // the joints whose free coordinates the subsystems keep
  std::map<TSimCustomBody*, TPBody*> BodyOf;  // a carried body: its carrier
  std::vector<TSimRigidBody*> Carried;
  TSharedLock ForceLock;
  // the elements' first failure in a stage
  TElementFailure Failures;
  TWorkerPool Workers;
  // the stages' chunks: runs of neighbouring bodies, and of the forces in the
  // order of the bodies they load; each chunk's largest correction and error
  int32_t BodyChunks = 1, ForceChunks = 1;
  // the run-time forces at the head of the order, which are the forces' first chunk on several workers
  int32_t SerialForces = 0;
  std::vector<int32_t> ForceOrder;
  std::vector<double> ChunkR, ChunkE;
  // when each worker took its first chunk of the current stage (with the step clock on)
  std::vector<double> WorkerSince;
  // the bodies' parts of the current inner product, in the bodies' order (the
  // calling thread sums them in that order, whatever the workers)
  std::vector<double> Parts;
  TFactors F;
  double He = 0.0, T0 = 0.0, ErrorOld = 0.0;
  bool FirstEuler = false, EulerCorr = false, Symmetric = true;
  uint8_t Method = psCGM;
  int64_t CGIterations = 0;
  // the profile factor of the assembled matrix: each row's first column, the
  // rows' places, the entries; the bodies' origins and the Park factors it was
  // made for, and how many were made
  std::vector<size_t> PStart, PRowAt;
  std::vector<double> PFactor;
  std::vector<V3> PFactorAt;
  double PFactorAlpha = 0.0, PFactorAlpha2 = 0.0;
  bool PFactorValid = false;
  bool PFactorKept = false;  // the last solve used a kept factor
  int64_t Factorizations = 0;
  double CGAlpha = 0.0, CGBeta = 0.0;
  bool CGShadow = false;
  bool FinalizeIncreased = false;
  std::string Problem;
  // the Park steps accepted with their Newton iteration short of the tolerance,
  // the largest correction left in one of them and the tolerance then
  int64_t ShortSteps = 0;
  double ShortCorrection = 0.0, ShortLimit = 0.0;
  // what the run is told of those steps; empty when every step held its tolerance
  std::string ShortNotice() const;

  bool Build();
  bool Start();
  void Stage(int32_t worker, int32_t stage, int32_t chunk, bool first) override;
  // the run's timings (ms) by slot; the clock is read only while the step clock is on
  double& Statistic(int32_t slot) { return fRun.Step.SolverStatistics[static_cast<size_t>(slot - 1)]; }
  // a worker's time in a stage, from its first chunk to the end of its last:
  // kinematics 1931, forces 1941, transfer 1951 + the worker's index
  void WorkerStatistic(int32_t base, int32_t worker) {
    if (StepClockOn && worker < 10)
      Statistic(base + worker) = StepClockMilliseconds() - WorkerSince[static_cast<size_t>(worker)];
  }
  // the body's rows of the Newton matrix (transposed: of its transpose) times the directions
  void Product(TPBody& b, bool transposed, V6 TPBody::*from);
  // a stage on the workers; an element's failure in it ends the step
  void Run(int32_t stage) {
    Workers.Run(stage, stage == stForces ? ForceChunks : BodyChunks);
    Failures.Throw();
  }
  bool Iterate(bool first);
  bool Solve(uint8_t method, double tol, bool mayKeep = false);
  bool ComputeCG(double tol, bool bicg);
  // the assembled system by its profile factor: a new one, or (mayKeep) the one
  // kept while the run keeps its decomposition
  bool Cholesky(bool mayKeep);
  // a new factorisation at the next solve
  void RefactorNext() { fRun.Main.DecompositionCount = fRun.Main.KeepDecompositionCount; }
  double Correct(bool euler);
  // the change of the bodies' loads per unit change of each unknown at the
  // present positions, the bodies at rest (column-wise, N x N row-major);
  // lowerOnly: the entries on and below the diagonal alone
  std::vector<double> LinearizeEquations(bool lowerOnly);
  void Step(TTreeInfo& tree, double TargetTime);
  void StepEnd();
  // f of every element that owns coordinates: the bodies, then the own states
  template <class Fn>
  void EachElement(Fn fn) {
    for (auto& b : Bodies) fn(static_cast<TPElement&>(*b));
    for (auto& d : Diffs) fn(static_cast<TPElement&>(*d));
  }
};

namespace {
// a law of the subsystem drives one of the joint's coordinates
bool JointHasLaws(TSimSubsystem& s, const TSimJoint& J) {
  for (int32_t k = 0; k < s.JointFrcList.Count(); ++k)
    if (auto* law = dynamic_cast<TSimJointFrc*>(s.JointFrcList.Items(k));
        law && law->CoordinateIndex > J.sCoorIndex && law->CoordinateIndex <= J.sCoorIndex + J.fsNDOF)
      return true;
  return false;
}
// a transformation of the joint moves by a given function of time
bool JointMovesInTime(const TJoint& E) {
  if (TGeneralizedJoint* g = E.GeneralData())
    for (int32_t i = 0; i < g->ETList.Count(); ++i)
      if (TET* et = g->ETList[i]; et && et->GetEnabled() && et->IsTimeGiven()) return true;
  return false;
}
// a joint of the tree that fixes its body to the other: the body is carried
bool JointWelds(const TSimJoint& J) { return !J.sJointCut && J.fsNDOF == 0 && !JointMovesInTime(*J.fJoint); }
// the joint of a free body to the ground: the body's coordinates are its
// element's own, and the joint becomes an element only for the laws of its coordinates
bool FreeBodyJoint(TSimSubsystem& s, const TSimJoint& J) {
  return J.fsNDOF >= 6 && !J.sJointCut && J.jBody1 == 0 && !JointHasLaws(s, J);
}
// the model joint of a run-time joint that becomes a joint element, or null:
// a free body's joint and a weld become none, a mate is held by its own rows
TJoint* ElementJoint(TSimSubsystem& s, const TSimJoint* J) {
  if (!J || !J->fJoint || FreeBodyJoint(s, *J) || JointWelds(*J) || J->fJoint->Kind() == jkMate) return nullptr;
  return J->fJoint;
}
// the element a run-time joint becomes; false for one the method does not build
bool JointElementKind(TSimSubsystem& s, const TSimJoint& J, TPJoint::TKind& kind) {
  const TJoint& E = *J.fJoint;
  if (J.sJointCut) {
    // a revolute, prismatic or ball cut joint without laws: its point and axis as the model places them
    const bool plain = E.IsRotationalJoint() || E.IsPrismaticJoint() || E.IsBallJoint();
    if (plain && !JointMovesInTime(E) && !JointHasLaws(s, J)) {
      kind = E.IsRotationalJoint() ? TPJoint::jkRevolute : E.IsPrismaticJoint() ? TPJoint::jkPrismatic : TPJoint::jkSpherical;
      return true;
    }
    // a rod: its two points at the rod's length
    if (J.sJointType == jkRod) {
      kind = TPJoint::jkDistance;
      return true;
    }
    // every other cut joint of transformations (one with laws, one moved in
    // time): a general joint on the cut joint's own coordinates
    if (!IsGeneralKind(J.sJointType) || !E.GeneralData() || J.sCoorIndex < 0) return false;
    kind = TPJoint::jkGeneral;
    return true;
  }
  // a joint of the tree moved in time only is a general joint without coordinates
  if (JointMovesInTime(E)) kind = TPJoint::jkGeneral;
  else if (J.fsNDOF < 1 || J.sCoorIndex < 0) return false;
  else if (E.IsRotationalJoint()) kind = TPJoint::jkRevolute;
  else if (E.IsPrismaticJoint()) kind = TPJoint::jkPrismatic;
  else if (E.IsCylindricJoint()) kind = TPJoint::jkCylindrical;
  else if (E.IsCardanJoint()) kind = TPJoint::jkCardan;
  else if (E.IsBallJoint() && !JointHasLaws(s, J)) kind = TPJoint::jkSpherical;
  else kind = TPJoint::jkGeneral;
  return true;
}
}  // namespace

std::string Obstacle(TRunData& run) {
  TRunState& S = run.State;
  int32_t trees = 0;
  for (auto& t : run.Trees.SimTreeList)
    if (t) ++trees;
  if (trees > 1) return GetResText(kMsgTrees);
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i) {
    TSimSubsystem* s = S.SubsystemAsSim(i);
    if (!s) return GetResText(kMsgNotNumeric);
    // the laws' and variables' own states are elements; a library's are not
    if (s->NAuxVar() > OwnStateCount(*s)) return GetResText(kMsgLibraryStates);
    for (int32_t j = 0; j < s->SimJointList.Count(); ++j) {
      TSimJoint* J = s->SimJointList.GetItem(j);
      TJoint* E = ElementJoint(*s, J);
      if (!E) continue;
      TPJoint::TKind kind;
      if (!JointElementKind(*s, *J, kind)) return FormatOneString(GetResText(kMsgJointKind), E->GetName());
    }
    // the laws of joint coordinates: those of the tree's joints, which measure them
    for (int32_t k = 0; k < s->JointFrcList.Count(); ++k) {
      auto* law = dynamic_cast<TSimJointFrc*>(s->JointFrcList.Items(k));
      bool measured = false;
      for (int32_t j = 0; law && j < s->SimJointList.Count(); ++j) {
        TSimJoint* J = s->SimJointList.GetItem(j);
        if (!J || !J->fJoint || J->sCoorIndex < 0) continue;
        if (law->CoordinateIndex <= J->sCoorIndex || law->CoordinateIndex > J->sCoorIndex + J->fsNDOF) continue;
        // and those of the cut joints that are general joints, which carry them
        TPJoint::TKind kind;
        if (J->sJointCut && (!JointElementKind(*s, *J, kind) || kind != TPJoint::jkGeneral)) continue;
        measured = true;
      }
      if (!measured) return GetResText(kMsgJointForces);
    }
  }
  return {};
}

bool TPQWObject::Build() {
  TRunState& S = fRun.State;
  Problem = Obstacle(fRun);
  if (!Problem.empty()) return false;
  TSimGeneralSubsystem* main = S.GeneralSubsystem(1);
  const V3 g = main ? main->IGravitation : V3{};
  // bodies
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i) {
    TSimSubsystem* s = S.SubsystemAsSim(i);
    const bool gravity = s->Owner && s->Owner->AutoGravity;
    for (int32_t b = 1; b <= s->fBodyCount; ++b) {
      TSimCustomBody* cb = s->ArrayOfBody.GetItem(b);
      TSimRigidBody* rb = cb ? cb->AsRigidBody() : nullptr;
      if (!rb) continue;
      if (rb->OwnTreeJoint && rb->OwnTreeJoint->fJoint && JointWelds(*rb->OwnTreeJoint)) {
        Carried.push_back(rb);
        continue;
      }
      // a right wheel of a wheelset turns on three angles of the sequence (3, 1, 2)
      std::unique_ptr<TPBody> body;
      if (rb->ParentBody && rb->ParentBody->GetBodyType() == bdRWRight) {
        auto wheel = std::make_unique<TP6CoordBody>();
        wheel->SetAngleOrientationType(4);
        body = std::move(wheel);
      } else {
        body = std::make_unique<TPBody>();
      }
      body->Sim = rb;
      body->Index = static_cast<int32_t>(Bodies.size());
      body->gravity = gravity ? v3::Scaled(g, kGravity) : V3{};
      BodyOf[cb] = body.get();
      Bodies.push_back(std::move(body));
    }
  }
  // the carried bodies: each with the moving body at the root of its welds
  // (none for a body welded to the ground, which stays where it is)
  for (TSimRigidBody* rb : Carried) {
    TSimCustomBody* p = rb;
    for (size_t guard = 0; guard <= Carried.size(); ++guard) {
      auto* r = p ? p->AsRigidBody() : nullptr;
      if (!r || !r->OwnTreeJoint || !r->OwnTreeJoint->fJoint || !JointWelds(*r->OwnTreeJoint)) break;
      p = r->TreeParent;
    }
    auto it = p ? BodyOf.find(p) : BodyOf.end();
    if (it == BodyOf.end()) continue;
    BodyOf[rb] = it->second;
    it->second->Fixed.push_back({rb, {}, v3::ScaledIdentity()});
  }
  // joints
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i) {
    TSimSubsystem* s = S.SubsystemAsSim(i);
    for (int32_t j = 0; j < s->SimJointList.Count(); ++j) {
      TSimJoint* J = s->SimJointList.GetItem(j);
      TJoint* E = ElementJoint(*s, J);
      if (!E) continue;
      auto joint = std::make_unique<TPJoint>();
      joint->SimJoint = J;
      joint->Subsystem = s;
      JointElementKind(*s, *J, joint->Kind);
      joint->MovesInTime = JointMovesInTime(*E);
      TSimGeneralSubsystem* s1 = S.GeneralSubsystem(J->jSubs1 > 0 ? J->jSubs1 : i);
      TSimGeneralSubsystem* s2 = S.GeneralSubsystem(J->jSubs2 > 0 ? J->jSubs2 : i);
      auto find = [&](TSimGeneralSubsystem* ss, int32_t b) -> TPBody* {
        if (!ss || b <= 0) return nullptr;
        auto it = BodyOf.find(ss->ArrayOfBody.GetItem(b));
        return it == BodyOf.end() ? nullptr : it->second;
      };
      joint->b1 = find(s1, J->jBody1);
      joint->b2 = find(s2, J->jBody2);
      if (joint->Kind == TPJoint::jkDistance) {
        // a rod: its ends on the bodies of its run-time cut joint
        TSimCutRod* cut = nullptr;
        for (int32_t k = 0; k < s->CutJointList.Count(); ++k)
          if (auto* c = dynamic_cast<TSimCutRod*>(s->CutJointList[k]); c && c->SimJoint() == J) cut = c;
        joint->Rod = dynamic_cast<TRodJoint*>(E->JointData.get());
        if (!cut || !joint->Rod || !cut->SimBody1 || !cut->SimBody2) {
          Problem = FormatOneString(GetResText(kMsgJointKind), E->GetName());
          return false;
        }
        auto owner = [&](TSimCustomBody* b) -> TPBody* {
          auto it = BodyOf.find(b);
          return it == BodyOf.end() ? nullptr : it->second;
        };
        joint->b1 = owner(cut->SimBody1), joint->b2 = owner(cut->SimBody2);
        joint->RodCut = cut;
      }
      if (!joint->b1 && !joint->b2) continue;
      Forces.push_back(std::move(joint));
    }
  }
  // the mates of CAD assemblies
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i) {
    TSimSubsystem* s = S.SubsystemAsSim(i);
    for (int32_t k = 0; k < s->CutJointList.Count(); ++k) {
      auto* mate = dynamic_cast<TSimMate*>(s->CutJointList[k]);
      if (!mate) continue;
      auto e = std::make_unique<TPMate>();
      e->Mate = mate;
      auto b1 = BodyOf.find(mate->SimBody1), b2 = BodyOf.find(mate->SimBody2);
      e->b1 = b1 == BodyOf.end() ? nullptr : b1->second;
      e->b2 = b2 == BodyOf.end() ? nullptr : b2->second;
      if (!e->b1 && !e->b2) continue;
      Forces.push_back(std::move(e));
    }
  }
  // force elements and contacts
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i) {
    TSimSubsystem* s = S.SubsystemAsSim(i);
    for (TSimForceOList* l : {&s->BipolarFrcList, &s->ScalarTqrList, &s->LinearFrcList, &s->BushingList, &s->SimAFrcList,
                              &s->SpringList, &s->ComboFrictList, &s->GearingList, &s->PointsPlaneList, &s->CamList,
                              &s->SpherePlaneList, &s->PointCurveList})
      for (int32_t k = 0; k < l->Count(); ++k) {
        TSimAppliedForce* f = l->Items(k);
        if (!f) continue;
        auto e = std::make_unique<TPLFrc>();
        e->Frc = f;
        e->Shared = &ForceLock;
        auto b1 = BodyOf.find(f->SimBody1), b2 = BodyOf.find(f->SimBody2);
        e->b1 = b1 == BodyOf.end() ? nullptr : b1->second;
        e->b2 = b2 == BodyOf.end() ? nullptr : b2->second;
        if (!e->b1 && !e->b2) continue;
        Forces.push_back(std::move(e));
      }
  }
  for (auto& f : Forces) {
    if (f->b1) f->b1->Forces.push_back(f.get());
    if (f->b2 && f->b2 != f->b1) f->b2->Forces.push_back(f.get());
  }
  for (auto& b : Bodies) b->Couplings.reserve(b->Forces.size());
  // the own states of each subsystem
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i)
    if (TSimSubsystem* s = S.SubsystemAsSim(i); s && OwnStateCount(*s) > 0) Diffs.push_back(std::make_unique<TPDiffEquations>(*s));
  // external forces, common friction, bearings, converters and cut gearings
  // take no part in the method: the run goes on without them, and says which
  std::string left;
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i) {
    TSimSubsystem* s = S.SubsystemAsSim(i);
    for (TSimForceOList* l : {&s->ExtFrcList, &s->CommonFricList, &s->BearingList, &s->ConverterList, &s->CGearingList})
      for (int32_t k = 0; k < l->Count(); ++k) {
        TSimAppliedForce* f = l->Items(k);
        if (!f) continue;
        const std::string name = f->Parent ? f->Parent->GetName() : std::string();
        left += (left.empty() ? "" : ", ") + (name.empty() ? std::string("#") + std::to_string(k + 1) : name);
      }
  }
  if (!left.empty()) AppMessageDlg(MessageWith(kMsgLeftOut, {GetResText(kMsgOtherElements), left}), mtWarning, mbOK);
  return true;
}

namespace {
// the relative motion of the bodies of every joint as the m-th coordinate of
// every joint moves at once (the relative motion of a tree joint's bodies
// depends on its own coordinates alone): the rate of rotation a and of the
// relative velocity field v_rel(p) = u + a x p of each joint, in the order of the list
// (about the coordinates base, the subsystem's own without them); the bodies'
// poses at the base in C1, C2 when asked
void JointRates(TRunData& run, TSimSubsystem& s, const std::vector<TPJoint*>& joints, int32_t m, std::vector<V3>& a,
                std::vector<V3>& u, const std::vector<double>* base = nullptr, std::vector<std::array<M3, 2>>* poses = nullptr) {
  std::vector<double> x = base ? *base : s.xss[0], v(s.xss[1].size(), 0.0);
  auto pose = [&](TPBody* b, V3& r, M3& C) {
    if (!b) {
      r = {}, C = v3::ScaledIdentity();
      return;
    }
    r = b->Sim->Ri0Body();
    C = v3::Transposed(b->Sim->Ai0Body());
  };
  constexpr double delta = 1e-7;
  const size_t n = joints.size();
  std::vector<V3> r1(n), r2(n);
  std::vector<M3> C1(n), C2(n);
  NumericKinematics(run, s, {x.data(), v.data(), nullptr, false});
  for (size_t j = 0; j < n; ++j) {
    pose(joints[j]->b1, r1[j], C1[j]);
    pose(joints[j]->b2, r2[j], C2[j]);
    const int32_t k = joints[j]->SimJoint->sCoorIndex + m;
    if (m < joints[j]->SimJoint->fsNDOF && k >= 0 && static_cast<size_t>(k) < x.size()) x[static_cast<size_t>(k)] += delta;
  }
  if (poses) {
    poses->resize(n);
    for (size_t j = 0; j < n; ++j) (*poses)[j] = {C1[j], C2[j]};
  }
  NumericKinematics(run, s, {x.data(), v.data(), nullptr, false});
  a.assign(n, V3{}), u.assign(n, V3{});
  for (size_t j = 0; j < n; ++j) {
    V3 r1p, r2p;
    M3 C1p, C2p;
    pose(joints[j]->b1, r1p, C1p);
    pose(joints[j]->b2, r2p, C2p);
    const V3 w1 = v3::Scaled(RotationVector(Mm(C1p, v3::Transposed(C1[j]))), 1.0 / delta);
    const V3 w2 = v3::Scaled(RotationVector(Mm(C2p, v3::Transposed(C2[j]))), 1.0 / delta);
    const V3 d1 = v3::Scaled(v3::Sub(r1p, r1[j]), 1.0 / delta), d2 = v3::Scaled(v3::Sub(r2p, r2[j]), 1.0 / delta);
    a[j] = v3::Sub(w2, w1);
    u[j] = v3::Add(v3::Sub(v3::Sub(d2, v3::Cross(w2, r2[j])), d1), v3::Cross(w1, r1[j]));
  }
}
V3 AnyNormal(const V3& e) {
  const V3 t = std::fabs(e.x) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
  const V3 n = v3::Cross(e, t);
  return v3::Scaled(n, 1.0 / Vec3Length(n));
}
}  // namespace

bool TPQWObject::Start() {
  TRunState& S = fRun.State;
  // the elements' failures end the solver's step
  for (auto& f : Forces) f->Failure = &Failures;
  // the state of every subsystem's bodies at the start, from its coordinates
  for (int32_t i = 1; i <= S.SubsystemCount(); ++i) {
    TSimSubsystem* s = S.SubsystemAsSim(i);
    NumericKinematics(fRun, *s, {s->xss[0].data(), s->xss[1].data(), nullptr, false});
  }
  for (auto& b : Bodies) {
    // where the carried bodies sit on their carrier
    const M3 C = v3::Transposed(b->Sim->Ai0Body());
    const V3 r = b->Sim->Ri0Body();
    for (TPFixedBody& f : b->Fixed) {
      f.r12 = v3::MulT(C, v3::Sub(f.Sim->Ri0Body(), r));
      f.A12 = Mm(v3::Transposed(C), v3::Transposed(f.Sim->Ai0Body()));
    }
    b->Start();
  }
  // the joints' geometry from the relative motion their coordinates give
  std::map<TSimSubsystem*, std::vector<TPJoint*>> treeJoints;
  for (auto& f : Forces)
    if (auto* J = dynamic_cast<TPJoint*>(f.get()))
      if (auto* s = dynamic_cast<TSimSubsystem*>(J->Subsystem);
          s && !J->SimJoint->sJointCut && J->SimJoint->sCoorIndex >= 0 && J->Kind != TPJoint::jkGeneral)
        treeJoints[s].push_back(J);
  std::map<TPJoint*, std::array<V3, 4>> rates;  // a, u of the first two coordinates
  std::map<TPJoint*, bool> secondOnBody1;        // a cardan joint whose second axis turns with body 1
  for (auto& [s, joints] : treeJoints) {
    std::vector<V3> a0, u0, a1, u1;
    JointRates(fRun, *s, joints, 0, a0, u0);
    bool two = false, cardans = false;
    for (TPJoint* J : joints) two = two || J->SimJoint->fsNDOF >= 2, cardans = cardans || J->Kind == TPJoint::jkCardan;
    if (two) JointRates(fRun, *s, joints, 1, a1, u1);
    for (size_t j = 0; j < joints.size(); ++j) rates[joints[j]] = {a0[j], u0[j], two ? a1[j] : V3{}, two ? u1[j] : V3{}};
    if (cardans) {
      // the second axis of a cardan joint seen once more with the first
      // coordinate turned: it stays put in the frame of the body it belongs to
      std::vector<double> turned = s->xss[0];
      for (TPJoint* J : joints)
        if (J->Kind == TPJoint::jkCardan) turned[static_cast<size_t>(J->SimJoint->sCoorIndex)] += 0.5;
      std::vector<V3> a1t, u1t;
      std::vector<std::array<M3, 2>> at0, at1;
      JointRates(fRun, *s, joints, 1, a1t, u1t, nullptr, &at0);
      JointRates(fRun, *s, joints, 1, a1t, u1t, &turned, &at1);
      for (size_t j = 0; j < joints.size(); ++j) {
        if (joints[j]->Kind != TPJoint::jkCardan) continue;
        const V3 e = v3::Scaled(a1[j], 1.0 / std::max(Vec3Length(a1[j]), 1e-300)), et = v3::Scaled(a1t[j], 1.0 / std::max(Vec3Length(a1t[j]), 1e-300));
        const double on1 = Vec3Length(v3::Sub(v3::MulT(at0[j][0], e), v3::MulT(at1[j][0], et)));
        const double on2 = Vec3Length(v3::Sub(v3::MulT(at0[j][1], e), v3::MulT(at1[j][1], et)));
        secondOnBody1[joints[j]] = on1 < on2;
      }
    }
    NumericKinematics(fRun, *s, {s->xss[0].data(), s->xss[1].data(), nullptr, false});
  }
  for (auto& f : Forces) {
    auto* J = dynamic_cast<TPJoint*>(f.get());
    if (!J) continue;
    TSimSubsystem* s = dynamic_cast<TSimSubsystem*>(J->Subsystem);
    if (J->Kind == TPJoint::jkDistance) {
      // a rod: its ends where the bodies stand, in the frames of the bodies that carry them
      TSimCutRod& cut = *J->RodCut;
      TVector3 p1, p2;
      int32_t i1 = cut.IndexPoints[0], i2 = cut.IndexPoints[1];
      cut.SimBody1->GetBodyPoint(cut.LocalPoints[0], p1, i1, false);
      cut.SimBody2->GetBodyPoint(cut.LocalPoints[1], p2, i2, false);
      J->ro1b = p1, J->ro2b = p2;
      for (auto [b, ro] : {std::pair{J->b1, &J->ro1b}, std::pair{J->b2, &J->ro2b}})
        if (b) *ro = v3::MulT(v3::Transposed(b->Sim->Ai0Body()), v3::Sub(*ro, b->Sim->Ri0Body()));
      J->Shared = &ForceLock;
      J->Init();
      continue;
    }
    const int32_t k0 = J->SimJoint->sCoorIndex;
    V3 P{}, e{1, 0, 0}, e2{1, 0, 0};
    const M3 C1 = J->b1 ? v3::Transposed(J->b1->Sim->Ai0Body()) : v3::ScaledIdentity(), C2 = J->b2 ? v3::Transposed(J->b2->Sim->Ai0Body()) : v3::ScaledIdentity();
    auto unit = [](const V3& w) { return v3::Scaled(w, 1.0 / std::max(Vec3Length(w), 1e-300)); };
    // the point on the axis of a rotation of rate a and velocity field u
    auto axisPoint = [](const V3& a, const V3& u) {
      const double na = Vec3Length(a);
      return v3::Scaled(v3::Cross(a, u), 1.0 / std::max(na * na, 1e-300));
    };
    // the point nearest two axes
    auto nearest = [](const V3& Pa, const V3& ea, const V3& Pb, const V3& eb) {
      const V3 w = v3::Sub(Pa, Pb);
      const double b = Vec3Dot(ea, eb), dd = Vec3Dot(ea, w), ee = Vec3Dot(eb, w), den = 1 - b * b;
      return den > 1e-12 ? v3::Add(Pa, v3::Scaled(ea, (b * ee - dd) / den)) : Pa;
    };
    // a free coordinate of the joint at its place in the joint
    auto coordinate = [&](int32_t slot, bool rotation, const V3& axis) {
      TJointCoordinate c;
      c.Rotation = rotation;
      c.Slot = slot;
      c.eb = J->b1 ? v3::MulT(C1, axis) : axis;
      const V3 t = AnyNormal(axis);
      c.tb = J->b1 ? v3::MulT(C1, t) : t;
      c.t2b = J->b2 ? v3::MulT(C2, t) : t;
      c.X0 = c.X = s->xss[0][static_cast<size_t>(k0 + slot)];
      return c;
    };
    J->Coords.clear();
    if (J->Kind == TPJoint::jkGeneral) {
      // its coordinates, the poses now and where the motion puts body 2
      const size_t n = static_cast<size_t>(J->SimJoint->fsNDOF);
      J->q.assign(s->xss[0].begin() + k0, s->xss[0].begin() + k0 + static_cast<ptrdiff_t>(n));
      J->qd.assign(s->xss[1].begin() + k0, s->xss[1].begin() + k0 + static_cast<ptrdiff_t>(n));
      for (TPBody* b : {J->b1, J->b2})
        if (b) b->r = b->Sim->Ri0Body(), b->C = v3::Transposed(b->Sim->Ai0Body());
      V3 r12, v12, om12;
      M3 A12;
      const bool cut = J->SimJoint->sJointCut;
      // a cut joint holds body 2 on the ground or body 1 as they stand: its
      // coordinates are the nearest fit of them
      if (cut) J->Init(), J->FitCoordinates();
      J->Relative(J->q.data(), J->qd.data(), r12, A12, v12, om12);
      if (!J->b1 && J->b2 && !cut) J->Cg = Mm(C2, v3::Transposed(A12)), J->g = v3::Sub(J->b2->Sim->Ri0Body(), v3::Mul(J->Cg, r12));
      const std::array<double, 6> e = J->b2 || cut ? J->Misfit(J->q.data()) : std::array<double, 6>{1, 0, 0, 0, 0, 0};
      double misfit = 0.0;
      for (double v : e) misfit = std::max(misfit, std::fabs(v));
      if (misfit > 1e-6) {
        Problem = FormatOneString(GetResText(kMsgJointKind), J->SimJoint->fJoint->GetName());
        return false;
      }
      for (size_t i = 0; i < n; ++i) {
        TJointCoordinate c;
        c.Slot = static_cast<int32_t>(i);
        c.X0 = c.X = J->q[i];
        J->Coords.push_back(c);
      }
      P = J->b2 ? J->b2->Sim->Ri0Body() : V3{};
      // the cut joint's coordinates as the fit placed them
      if (cut) J->Publish();
    } else if (auto it = rates.find(J); it != rates.end()) {
      const V3 a = it->second[0], u = it->second[1], a2 = it->second[2], u2 = it->second[3];
      switch (J->Kind) {
        case TPJoint::jkPrismatic:
          e = unit(u);
          P = J->b2 ? J->b2->Sim->Ri0Body() : J->b1->Sim->Ri0Body();
          J->Coords.push_back(coordinate(0, false, e));
          break;
        case TPJoint::jkRevolute:
          e = unit(a), P = axisPoint(a, u);
          J->Coords.push_back(coordinate(0, true, e));
          break;
        case TPJoint::jkCylindrical: {
          // the rotation is the coordinate that turns the bodies
          const bool firstTurns = Vec3Length(a) >= Vec3Length(a2);
          const V3 ar = firstTurns ? a : a2, ur = firstTurns ? u : u2, ut = firstTurns ? u2 : u;
          e = unit(ar), P = axisPoint(ar, ur);
          J->Coords.push_back(coordinate(firstTurns ? 0 : 1, true, e));
          J->Coords.push_back(coordinate(firstTurns ? 1 : 0, false, unit(ut)));
          if (!firstTurns) std::swap(J->Coords[0], J->Coords[1]);
          break;
        }
        case TPJoint::jkCardan: {
          // the axis that turns with body 1 and the one that turns with body 2
          const bool swapped = secondOnBody1[J];
          const V3 ea = unit(swapped ? a2 : a), eb = unit(swapped ? a : a2);
          P = nearest(axisPoint(a, u), unit(a), axisPoint(a2, u2), unit(a2));
          e = ea, e2 = eb;
          if (Vec3Length(v3::Cross(ea, eb)) < 1e-6) {
            Problem = FormatOneString(GetResText(kMsgJointKind), J->SimJoint->fJoint->GetName());
            return false;
          }
          J->CosAxes = Vec3Dot(ea, eb);
          const V3 nn = unit(v3::Cross(ea, eb));
          J->n1b = J->b1 ? v3::MulT(C1, nn) : nn;
          J->n2b = J->b2 ? v3::MulT(C2, nn) : nn;
          // the coordinate about body 1's axis first
          J->Coords.push_back(coordinate(swapped ? 1 : 0, true, ea));
          J->Coords.push_back(coordinate(swapped ? 0 : 1, true, eb));
          break;
        }
        case TPJoint::jkGeneral:
        case TPJoint::jkDistance: break;
        case TPJoint::jkSpherical:
          e = unit(a), P = axisPoint(a, u);
          // a second axis through the point: the point nearest both axes
          if (J->SimJoint->fsNDOF >= 2) P = nearest(P, e, axisPoint(a2, u2), unit(a2));
          if (s && J->SimJoint->sCoorIndex >= 0 && J->SimJoint->fsNDOF > 0) J->StartMeasuring(s->xss[0], s->xss[1]);
          break;
      }
    } else {
      // a cut joint: its point and axis where the model places them on body 1
      TVector3 axis{1, 0, 0}, point{0, 0, 0};
      TMatrix3 frame{};
      if (J->SimJoint->fJoint->CalcCoordinateVectorPoint(0, axis, frame, point)) {
        if (J->b1) {
          e = v3::Mul(C1, axis);
          P = v3::Add(J->b1->Sim->Ri0Body(), v3::Mul(C1, point));
        } else {
          e = axis, P = point;
        }
        e = unit(e);
      }
    }
    // the laws of the free coordinates
    if (s)
      for (TJointCoordinate& c : J->Coords)
        for (int32_t k = 0; k < s->JointFrcList.Count(); ++k)
          if (auto* law = dynamic_cast<TSimJointFrc*>(s->JointFrcList.Items(k)); law && law->CoordinateIndex == k0 + c.Slot + 1)
            c.Law = law;
    const V3 t = AnyNormal(e);
    auto local = [&](TPBody* b, V3& ro, V3& eb, V3& tb) {
      if (!b) {
        ro = P, eb = e, tb = t;
        return;
      }
      const M3 C = v3::Transposed(b->Sim->Ai0Body());
      ro = v3::MulT(C, v3::Sub(P, b->Sim->Ri0Body()));
      eb = v3::MulT(C, e), tb = v3::MulT(C, t);
    };
    local(J->b1, J->ro1b, J->e1b, J->t1b);
    local(J->b2, J->ro2b, J->e2b, J->t2b);
    // a cardan joint holds body 2's own axis
    if (J->Kind == TPJoint::jkCardan) J->e2b = J->b2 ? v3::MulT(C2, e2) : e2;
    J->R0 = Mm(v3::Transposed(C1), C2);
    J->Shared = &ForceLock;
    J->Init();
  }
  for (auto& f : Forces)
    if (auto* M = dynamic_cast<TPMate*>(f.get())) M->Init();
  MeasuredJoints.clear();
  for (auto& f : Forces)
    if (auto* J = dynamic_cast<TPJoint*>(f.get()); J && J->Subsystem && J->SimJoint && J->SimJoint->sCoorIndex >= 0 && !J->Coords.empty())
      MeasuredJoints.push_back(J);
  for (auto& d : Diffs) d->Start();
  // the stages' chunks: runs of neighbouring bodies, and the forces in the
  // order of the bodies they load (a worker's own chunks of forces read mostly
  // its own bodies, which stay in its core's cache); several chunks per
  // worker, so that the others can take over the chunks of one that falls
  // behind, and some elements at the least in a chunk, so that a small model
  // is not cut finer than its work pays for
  const bool threads = fRun.Settings.Integration.UseThreads;
  const int32_t n = threads ? std::max(1, fRun.Settings.Integration.NThreads) : 1;
  constexpr int32_t kChunksPerWorker = 8, kMostChunks = 4096;
  constexpr size_t kLeastPerChunk = 16;
  auto chunks = [&](size_t count) {
    const size_t most = static_cast<size_t>(std::min(n * kChunksPerWorker, kMostChunks));
    const size_t wanted = std::max(static_cast<size_t>(n), count / kLeastPerChunk);
    return n == 1 ? 1 : static_cast<int32_t>(std::clamp<size_t>(std::min(wanted, count), 1, most));
  };
  BodyChunks = chunks(Bodies.size());
  ForceChunks = chunks(Forces.size());
  ChunkR.assign(static_cast<size_t>(BodyChunks), 0.0);
  ChunkE.assign(static_cast<size_t>(BodyChunks), 0.0);
  WorkerSince.assign(static_cast<size_t>(n), 0.0);
  Parts.assign(Bodies.size(), 0.0);
  ForceOrder.resize(Forces.size());
  for (size_t i = 0; i < ForceOrder.size(); ++i) ForceOrder[i] = static_cast<int32_t>(i);
  auto bodyOf = [&](int32_t i) {
    const TPForce& f = *Forces[static_cast<size_t>(i)];
    return f.b2 ? f.b2->Index : f.b1 ? f.b1->Index : 0;
  };
  std::stable_sort(ForceOrder.begin(), ForceOrder.end(), [&](int32_t a, int32_t b) { return bodyOf(a) < bodyOf(b); });
  // the run-time forces compute one at a time under the shared lock: on
  // several workers they are one chunk of their own, the first, done in a row
  // by one worker while the others do the joints (turns under the lock would
  // pass its cache lines and the forces' data from core to core)
  SerialForces = 0;
  if (n > 1) {
    auto serial = [&](int32_t i) { return dynamic_cast<const TPLFrc*>(Forces[static_cast<size_t>(i)].get()) != nullptr; };
    const auto rest = std::stable_partition(ForceOrder.begin(), ForceOrder.end(), serial);
    SerialForces = static_cast<int32_t>(rest - ForceOrder.begin());
    const size_t others = ForceOrder.size() - static_cast<size_t>(SerialForces);
    // the calling thread's own run begins with it (it is awake when the stage starts)
    if (SerialForces > 0) ForceChunks = std::max(n, 1 + (others > 0 ? chunks(others) : 0));
  }
  Workers.Start(n, fRun, *this);
  Method = fRun.Settings.Integration.PSolutionMethod;
  // the conjugate gradients take a force block that is not symmetric by BiCG;
  // the bodies' own blocks and the factor of the whole matrix take symmetric ones
  for (auto& f : Forces)
    if (auto* l = dynamic_cast<TPLFrc*>(f.get())) l->AllowAsymmetric = Method == psCGM;
  return true;
}

void TPQWObject::Product(TPBody& b, bool tr, V6 TPBody::*from) {
  const V6& d = b.*from;
  V6& out = tr ? b.AdT : b.Ad;
  // the block's rows (of its transpose), then the couplings' in the order of the body's forces
  for (size_t r = 0; r < 6; ++r) {
    double s = 0.0;
    for (size_t c = 0; c < 6; ++c) s += (tr ? b.Blk[6 * c + r] : b.Blk[6 * r + c]) * d[c];
    out[r] = s;
  }
  for (const TPBody::TCoupling& cp : b.Couplings) {
    const V6& pd = cp.partner->*from;
    // the transpose's block is the same force's block of the partner's rows
    const M6& Kb = tr ? cp.partner->Couplings[static_cast<size_t>(*cp.mirror)].K : cp.K;
    for (size_t i = 0; i < 6; ++i) {
      double s = 0.0;
      if (tr)
        for (size_t j = 0; j < 6; ++j) s += Kb[6 * j + i] * pd[j];
      else
        for (size_t j = 0; j < 6; ++j) s += Kb[6 * i + j] * pd[j];
      out[i] += s;
    }
  }
}

// the shares of one worker in a stage
void TPQWObject::Stage(int32_t worker, int32_t stage, int32_t chunk, bool first) {
  if (first && StepClockOn) WorkerSince[static_cast<size_t>(worker)] = StepClockMilliseconds();
  // the chunk's run of bodies (of forces in the forces' stage)
  auto run = [chunk](size_t count, int32_t chunks) {
    return std::pair<int32_t, int32_t>{static_cast<int32_t>(static_cast<size_t>(chunk) * count / static_cast<size_t>(chunks)),
                                       static_cast<int32_t>(static_cast<size_t>(chunk + 1) * count / static_cast<size_t>(chunks))};
  };
  const auto [lo, hi] = run(Bodies.size(), BodyChunks);
  switch (stage) {
    case stKinematics:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        if (F.iteration == 0) b.DoPrediction(fRun, F, He, FirstEuler);
        b.ComputeKinematics();
      }
      WorkerStatistic(1931, worker);
      break;
    case stForces: {
      // the run-time forces' chunk, then runs of the others
      const size_t serial = static_cast<size_t>(SerialForces);
      auto [flo, fhi] = run(ForceOrder.size(), ForceChunks);
      if (serial > 0 && chunk == 0) {
        flo = 0, fhi = static_cast<int32_t>(serial);
      } else if (serial > 0) {
        const size_t others = ForceOrder.size() - serial, parts = static_cast<size_t>(ForceChunks - 1);
        flo = static_cast<int32_t>(serial + static_cast<size_t>(chunk - 1) * others / parts);
        fhi = static_cast<int32_t>(serial + static_cast<size_t>(chunk) * others / parts);
      }
      for (int32_t k = flo; k < fhi; ++k) {
        try {
          Forces[static_cast<size_t>(ForceOrder[static_cast<size_t>(k)])]->Compute(fRun, F);
        } catch (...) {
          Failures.Keep();
        }
      }
      WorkerStatistic(1941, worker);
      break;
    }
    case stAddForces:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        b.AddForces();
        b.Positive = Factor6(b.PreconditionerBlock(), b.L);
      }
      WorkerStatistic(1951, worker);
      break;
    case stCorrection: {
      // the corrections' largest change, and the bodies' error after them
      // (the step's error is read after its last correction)
      double r = 0.0, e = 0.0;
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        r = std::max(r, b.DoCorrection(F, EulerCorr));
        e = std::max(e, b.BodyError());
      }
      ChunkR[static_cast<size_t>(chunk)] = r;
      ChunkE[static_cast<size_t>(chunk)] = e;
      break;
    }
    case stFinalize:
      for (int32_t i = lo; i < hi; ++i) Bodies[static_cast<size_t>(i)]->FinalizePark(FinalizeIncreased);
      break;
    case stStepEnd:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        b.PX = b.X, b.PV = b.V, b.PA = b.A;
        b.ComputeKinematics();
      }
      break;
    case stCGStart:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        b.x = Solve6(b.L, b.G);
      }
      break;
    case stCGResidual:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        Product(b, false, &TPBody::x);
        for (size_t k = 0; k < 6; ++k) b.res[k] = b.G[k] - b.Ad[k];
        b.z = Solve6(b.L, b.res);
        b.dir = b.z, b.resT = b.res, b.zT = b.z, b.dirT = b.z;
        Parts[static_cast<size_t>(i)] = Dot6(b.z, b.res);
      }
      break;
    case stApply:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        Product(b, false, &TPBody::dir);
        if (CGShadow) Product(b, true, &TPBody::dirT);
        Parts[static_cast<size_t>(i)] = Dot6(CGShadow ? b.dirT : b.dir, b.Ad);
      }
      break;
    case stCGUpdate:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        for (size_t k = 0; k < 6; ++k) {
          b.x[k] += CGAlpha * b.dir[k];
          b.res[k] -= CGAlpha * b.Ad[k];
          if (CGShadow) b.resT[k] -= CGAlpha * b.AdT[k];
        }
        b.z = Solve6(b.L, b.res);
        // the blocks are symmetric: the same factor preconditions the shadow
        if (CGShadow) b.zT = Solve6(b.L, b.resT);
        Parts[static_cast<size_t>(i)] = Dot6(CGShadow ? b.zT : b.z, b.res);
      }
      break;
    case stCGDirection:
      for (int32_t i = lo; i < hi; ++i) {
        TPBody& b = *Bodies[static_cast<size_t>(i)];
        for (size_t k = 0; k < 6; ++k) {
          b.dir[k] = b.z[k] + CGBeta * b.dir[k];
          if (CGShadow) b.dirT[k] = b.zT[k] + CGBeta * b.dirT[k];
        }
      }
      break;
    default: break;
  }
}

// preconditioned conjugate gradients (BiCG for a non-symmetric matrix), the
// bodies' factored blocks as the preconditioner, started at the block
// solution. Every per-body step is a stage of the workers; the sums are taken
// over the bodies in their order on the calling thread, so that the numbers do
// not depend on the number of workers.
bool TPQWObject::ComputeCG(double tol, bool bicg) {
  CGShadow = bicg;
  Run(stCGStart);
  Run(stCGResidual);
  double rz = 0.0;
  for (double p : Parts) rz += p;
  const double rz0 = std::fabs(rz);
  bool ok = true;
  if (rz0 > 1e-300) {
    for (int32_t it = 0;; ++it) {
      if (it >= 200) {
        ok = false;
        break;
      }
      Run(stApply);
      double pAp = 0.0;
      for (double p : Parts) pAp += p;
      if (pAp == 0.0) break;
      CGAlpha = rz / pAp;
      Run(stCGUpdate);
      double rz1 = 0.0;
      for (double p : Parts) rz1 += p;
      ++CGIterations;
      if (std::fabs(rz1) / rz0 < tol * tol || rz1 == 0.0) break;
      CGBeta = rz1 / rz;
      rz = rz1;
      Run(stCGDirection);
    }
  }
  return ok;
}

// the assembled matrix in profile form, factored and solved
bool TPQWObject::Cholesky(bool mayKeep) {
  const size_t nb = Bodies.size(), N = 6 * nb;
  TMainObject& main = fRun.Main;
  const bool keep = mayKeep && PFactorValid && main.KeepDecomposition && PFactorAlpha == F.alpha && PFactorAlpha2 == F.alpha2 &&
                    PStart.size() == N;
  auto at = [&](size_t i, size_t j) -> double& { return PFactor[PRowAt[i] + (j - PStart[i])]; };
  PFactorKept = keep;
  if (!keep) {
    PFactorValid = false;
    // the first column of each row: the earliest body coupled to the row's body
    PStart.assign(N, 0);
    for (size_t b = 0; b < nb; ++b) {
      size_t first = b;
      for (const TPBody::TCoupling& cp : Bodies[b]->Couplings) first = std::min(first, static_cast<size_t>(cp.partner->Index));
      for (size_t k = 0; k < 6; ++k) PStart[6 * b + k] = 6 * first;
    }
    PRowAt.assign(N + 1, 0);
    for (size_t i = 0; i < N; ++i) PRowAt[i + 1] = PRowAt[i] + (i - PStart[i] + 1);
    PFactor.assign(PRowAt[N], 0.0);
    for (size_t b = 0; b < nb; ++b) {
      TPBody& B = *Bodies[b];
      for (size_t i = 0; i < 6; ++i)
        for (size_t j = 0; j <= i; ++j) at(6 * b + i, 6 * b + j) += B.Blk[6 * i + j];
      // the couplings of the iteration (the step's end computes the forces
      // again, the system stays the one of the bodies' blocks)
      for (const TPBody::TCoupling& cp : B.Couplings) {
        const TPBody* p = cp.partner;
        if (p->Index > B.Index) continue;
        // the block of B's rows and p's columns
        const M6& Kc = cp.K;
        for (size_t i = 0; i < 6; ++i)
          for (size_t j = 0; j < 6; ++j) at(6 * b + i, 6 * static_cast<size_t>(p->Index) + j) += Kc[6 * i + j];
      }
    }
    // L L^T in place
    if (!CholeskyDecomposeRowProfile(PFactor.data(), PStart.data(), PRowAt.data(), N)) {
      fRun.State.SimStatus = 58;
      return false;
    }
    PFactorValid = true;
    ++Factorizations;
    PFactorAlpha = F.alpha, PFactorAlpha2 = F.alpha2;
    PFactorAt.resize(nb);
    for (size_t b = 0; b < nb; ++b) PFactorAt[b] = Bodies[b]->r;
  }
  std::vector<double> y(N);
  for (size_t b = 0; b < nb; ++b) {
    const TPBody& B = *Bodies[b];
    for (size_t i = 0; i < 6; ++i) y[6 * b + i] = B.G[i];
    if (keep) {
      // the moments about the origins the factor was made at
      const V3 m = v3::Cross(v3::Sub(B.r, PFactorAt[b]), V3{B.G[0], B.G[1], B.G[2]});
      for (size_t i = 0; i < 3; ++i) y[6 * b + 3 + i] += m(static_cast<int32_t>(i) + 1);
    }
  }
  CholeskySolveRowProfile(PFactor.data(), PStart.data(), PRowAt.data(), y.data(), N);
  for (size_t b = 0; b < nb; ++b)
    for (size_t k = 0; k < 6; ++k) Bodies[b]->x[k] = y[6 * b + k];
  if (mayKeep) main.KeepDecomposition = main.CanKeepDecomposition;
  return true;
}

bool TPQWObject::Solve(uint8_t method, double tol, bool mayKeep) {
  switch (method) {
    case psBDJ:
      for (auto& b : Bodies) b->x = Solve6(b->L, b->G);
      return true;
    case psCholesky: return Cholesky(mayKeep);
    case 3: return ComputeCG(tol, true);
    default: return ComputeCG(tol, !Symmetric);
  }
}

double TPQWObject::Correct(bool euler) {
  const double since = StepClockMilliseconds();
  EulerCorr = euler;
  Run(stCorrection);
  double r = 0.0;
  for (double w : ChunkR) r = std::max(r, w);
  for (auto& d : Diffs) r = std::max(r, d->DoCorrection(F, euler));
  Statistic(1905) = StepClockMilliseconds() - since;
  return r;
}

std::vector<double> TPQWObject::LinearizeEquations(bool lowerOnly) {
  const size_t nb = Bodies.size(), N = 6 * nb;
  std::vector<double> K(N * N, 0.0);
  // the increment of the linear analysis' numerical derivatives
  const double dx = 1e-7;
  fRun.Settings.Integration.DxLinear = dx;
  const int32_t mode = fRun.Laws.AnalysisMode;
  fRun.Laws.AnalysisMode = lowerOnly ? 1 : 2;
  const TFactors savedF = F;
  // the run goes on from the bodies' state as it was
  struct TSaved {
    std::vector<double> X, V, A, PX, PV, PA;
  };
  std::vector<TSaved> saved(nb);
  for (size_t b = 0; b < nb; ++b) {
    TPBody& B = *Bodies[b];
    saved[b] = {B.X, B.V, B.A, B.PX, B.PV, B.PA};
    B.PrepareLinearization();
    B.Linearizing = true;
  }
  // the loads' change per unit acceleration: alpha2 1, alpha 0; no prediction
  F = TFactors{savedF.h, 0.0, 1.0, false, false, 1};
  Run(stKinematics);
  Run(stForces);
  Run(stAddForces);
  std::vector<V6> g0(nb);
  for (size_t b = 0; b < nb; ++b) g0[b] = Bodies[b]->G;
  for (size_t b = 0; b < nb; ++b) {
    TPBody& B = *Bodies[b];
    B.SetConnectedBodies(true, lowerOnly);
    for (int32_t i = 1; i <= 6; ++i) {
      B.StorePosition();
      std::vector<std::array<V6, 2>> loads;
      for (const TPForce* f : B.Forces) loads.push_back({f->Q1, f->Q2});
      B.IncreaseCoordinate(i, dx);
      for (TPBody* c : B.ConnectedBodies) c->ComputeKinematics();
      for (TPForce* f : B.Forces) {
        try {
          f->Compute(fRun, F);
        } catch (...) {
          Failures.Keep();
        }
      }
      // each connected body's column: its loads' change, the moments about its present origin
      const size_t col = 6 * b + static_cast<size_t>(i - 1);
      for (TPBody* c : B.ConnectedBodies) {
        c->AddForces();
        const size_t at = static_cast<size_t>(c->Index);
        for (size_t k = 0; k < 6; ++k) {
          const size_t row = 6 * at + k;
          if (!lowerOnly || row >= col) K[row * N + col] = (c->G[k] - g0[at][k]) / dx;
        }
      }
      for (size_t k = 0; k < loads.size(); ++k) B.Forces[k]->Q1 = loads[k][0], B.Forces[k]->Q2 = loads[k][1];
      B.ReStorePosition();
      B.ComputeKinematics();
    }
  }
  // the state and the loads as they were
  for (size_t b = 0; b < nb; ++b) {
    TPBody& B = *Bodies[b];
    B.Linearizing = false;
    B.X = saved[b].X, B.V = saved[b].V, B.A = saved[b].A;
    B.PX = saved[b].PX, B.PV = saved[b].PV, B.PA = saved[b].PA;
  }
  F = savedF;
  F.iteration = std::max(F.iteration, 1);
  Run(stKinematics);
  Run(stForces);
  Run(stAddForces);
  F = savedF;
  fRun.Laws.AnalysisMode = mode;
  return K;
}

// one Newton iteration: kinematics, forces, the bodies' blocks, the solve;
// false when the solve failed
bool TPQWObject::Iterate(bool first) {
  FirstEuler = first;
  ++fRun.Values.EvaluationCount;
  // the factors the laws' diagonal terms read
  fRun.State.Alpha = F.alpha, fRun.State.Alpha2 = F.alpha2;
  // the own states first: the forces read them
  double clock = StepClockMilliseconds();
  // the time since the clock was last read, into a slot
  auto lap = [&](int32_t slot) {
    const double now = StepClockMilliseconds();
    Statistic(slot) = now - clock;
    clock = now;
    return Statistic(slot);
  };
  if (F.iteration == 0)
    for (auto& d : Diffs) d->DoPrediction(fRun, F, He, first);
  Run(stKinematics);
  lap(1901);
  // the joints' coordinates of the iterate, then the subsystems' user
  // variables again, from the iterate's time, bodies and coordinates
  for (TPJoint* J : MeasuredJoints) J->MeasureAndPublish();
  for (int32_t i = 1; i <= fRun.State.SubsystemCount(); ++i)
    if (TSimSubsystem* s = fRun.State.SubsystemAsSim(i)) {
      s->Refresh(fRun);
      s->ComputeSecond();
    }
  ++F.iteration;
  Run(stForces);
  lap(1902);
  // every force block symmetric: CG, else BiCG
  Symmetric = true;
  for (auto& f : Forces) Symmetric = Symmetric && (!f->Stiff || f->Symmetric);
  Run(stAddForces);
  lap(1903);
  for (auto& b : Bodies)
    if (!b->Positive && Method == psCGM) {
      AppMessageDlg(GetResText(kMsgNotPositive) + " " + std::to_string(b->Index), mtError, mbOK);
      fRun.State.SimStatus = 1000;
      return false;
    }
  const bool solved = Solve(Method, fRun.Settings.Integration.ErrorCGM, true);
  if (!Diffs.empty()) {
    // the rates of the own states at the iterate, the joints' coordinates measured in it
    for (auto& f : Forces)
      if (auto* J = dynamic_cast<TPJoint*>(f.get())) J->Publish();
    for (auto& d : Diffs) d->ComputeEquations(fRun, F);
  }
  fRun.Step.StepTimings.Solve = lap(1904);
  return solved;
}

void TPQWObject::Step(TTreeInfo& tree, double TargetTime) {
  TSolverSettings& s = fRun.Settings.Solver;
  const double eps = fRun.Settings.Integration.Error > 0 ? fRun.Settings.Integration.Error : 1e-6;
  double& h = tree.h_[0];
  // the step goes on from the run's time, which the driver puts onto the output
  // time when a step ends within its slack of it
  T0 = CurrentTime;
  // how near the output time counts as there at the present step: the step
  // loop's rule (a millionth of the step, a billionth of the output step, the
  // rounding of the time)
  auto slack = [&] {
    const double a = std::fabs(h);
    return std::max({1e-6 * (std::isfinite(a) ? a : 0.0), 1e-9 * fRun.Settings.Integration.OutputStep,
                     64.0 * DBL_EPSILON * std::fabs(TargetTime)});
  };
  auto halve = [&](bool history) {
    h /= 2.0;
    if (history) EachElement([](TPElement& e) { e.DoInterpolation(); });
    tree.StepsCount = 0;
    ++fRun.Park.RejectedSteps;
    RefactorNext();
  };
  for (int32_t attempt = 0; attempt < 200; ++attempt) {
    // a kept factor serves so many attempts
    TMainObject& main = fRun.Main;
    if (++main.DecompositionCount >= main.KeepDecompositionCount) main.KeepDecomposition = false, main.DecompositionCount = 0;
    if (h > s.parkmaxstep) h = s.parkmaxstep;
    // no step past the output time
    const double span = tree.IntegrBegin ? 2.0 : 1.0;
    // a step that would end within a ten-thousandth of itself of the output
    // time ends on it: a step that does not divide the output step (or the
    // rounding of the times) is not closed by halving the step for good
    const double left = TargetTime - T0;
    const bool stretched = !tree.IntegrBegin && left > 0.5 * h && std::fabs(left - h) <= 1e-4 * h;
    while (!stretched && T0 + span * h > TargetTime + slack() && 0.5 * h > s.parkminstep) {
      h /= 2.0;
      if (!tree.IntegrBegin) EachElement([](TPElement& e) { e.DoInterpolation(); });
      tree.StepsCount = 0;
    }
    const double hs = stretched ? left : h;
    CurrentTime = T0;
    fRun.Park.ParkStepSize = h;
    bool restart = false;
    if (tree.IntegrBegin) {
      // the start: 2n sub-steps of h/n
      const int32_t n = std::max(1, s.parkstartdiscr);
      tree.ErrorStepCount = tree.StepsCount = 0;
      He = h / n;
      for (int32_t k = 1; k <= 2 * n && !restart; ++k) {
        CurrentTime += He;
        F = TFactors{h, He, He * He / 2.0, true, true, 0};
        for (;;) {
          const bool solved = Iterate(k == 1);
          if (fRun.State.SimStatus != 0) return;
          const double R = Correct(true);
          if (solved && R <= eps && (F.iteration <= 1 || R / 2.0 <= ErrorOld)) {
            ErrorOld = R;
            if (F.iteration > s.parkmaxiterconst) {
              if (!s.parkvarstep || h / 2 <= s.parkminstep) {
                fRun.State.SimStatus = s.parkvarstep ? 18 : 53;
                return;
              }
              restart = true;
              break;
            }
            if (R < 0.01 * eps) break;
          } else if (!solved || R > eps) {
            if (!s.parkvarstep || h / 2 <= 0.01 * s.parkminstep) {
              fRun.State.SimStatus = s.parkvarstep ? 18 : 53;
              return;
            }
            restart = true;
            break;
          }
          ErrorOld = R;
          if (F.iteration > 50) {
            restart = true;
            break;
          }
        }
        if (restart) break;
        tree.fMethod = F.iteration;
        EachElement([&](TPElement& e) { e.FinalizeEuler(k == n ? 1 : 2, F); });
      }
      if (restart) {
        h /= 2.0;
        EachElement([](TPElement& e) { e.RestoreX(), e.X = e.WX[2], e.V = e.WV[2]; });
        ++fRun.Park.RejectedSteps;
        RefactorNext();
        continue;
      }
      fRun.Park.AcceptedSteps += 2 * n;
      tree.IntegrBegin = false;
      T0 += 2.0 * h;
      CurrentTime = T0;
      StepEnd();
      return;
    }
    // a Park step
    ++tree.StepsCount;
    CurrentTime = stretched ? TargetTime : T0 + hs;
    F = TFactors{hs, 0.6 * hs, 0.36 * hs * hs, false, false, 0};
    double lastR = 0.0, prevR = 0.0;
    for (;;) {
      const bool solved = Iterate(false);
      if (fRun.State.SimStatus != 0) return;
      if (!solved && h / 2 > s.parkminstepconst) {
        halve(true);
        restart = true;
        break;
      }
      const double R = Correct(false);
      prevR = lastR, lastR = R;
      // a kept factor whose iteration contracts slowly is made anew
      if (PFactorKept && F.iteration > 1 && R > 0.5 * ErrorOld) fRun.Main.KeepDecomposition = false;
      ErrorOld = R;
      if (!s.parkvarstep && F.iteration > s.parkmaxiterconst) {
        fRun.State.SimStatus = 53;
        return;
      }
      if (s.parkvarstep && s.parkmaxiter > 1 && F.iteration > s.parkmaxiter && h / 2 > s.parkminstepconst) {
        if (h / 2 <= s.parkminstep) {
          fRun.State.SimStatus = 18;
          return;
        }
        halve(true);
        restart = true;
        break;
      }
      const double lim = eps * s.itermult;
      if (s.parkmaxiter == 1 || (R < lim && (F.iteration >= s.parkminiter || R < 0.1 * lim)) || F.iteration > s.parkmaxiter)
        break;
    }
    if (restart) continue;
    // what the iteration left of the step's error, against the tolerance: the
    // last correction times q/(1 - q) at a contraction q per iteration, that of
    // its last two corrections; after one iteration the solve's own: none for a
    // new factor of the whole matrix, the relative tolerance of conjugate
    // gradients, and as much again for the bodies' own blocks or a kept factor.
    // A step short of the tolerance is taken as it is; the run is told at its end
    {
      const double lim = eps * s.itermult;
      double q = 1.0;
      if (F.iteration > 1) q = prevR > 0.0 ? lastR / prevR : 0.0;
      else if (Method == psCholesky && !PFactorKept) q = 0.0;
      else if (Method == psCGM) q = std::min(1.0, fRun.Settings.Integration.ErrorCGM);
      const double left = q < 0.5 ? lastR * q / (1.0 - q) : lastR * std::max(1.0, q / (1.0 - q));
      if (left >= lim) {
        ++ShortSteps;
        if (left > ShortCorrection) ShortCorrection = left, ShortLimit = lim;
      }
    }
    tree.fMethod = F.iteration;
    bool increase = false;
    if (s.parkvarstep) {
      double E = 0.0;
      for (double e : ChunkE) E = std::max(E, e);
      E *= 0.12;
      if (E / eps > 1) ++tree.ErrorStepCount;
      else tree.ErrorStepCount = 0;
      if ((E > eps && h / 2 > s.parkminstepconst && h / 2 > s.parkminstep) || E / eps > s.error_limit ||
          tree.ErrorStepCount > 20) {
        if (h / 2 <= s.parkminstep) {
          fRun.State.SimStatus = 18;
          return;
        }
        tree.ErrorStepCount = 0;
        halve(true);
        continue;
      }
      if (!stretched && 32 * E < eps && h < s.parkmaxstep && tree.StepsCount > s.n_step_min_const &&
          h <= fRun.Settings.Integration.OutputStep / 2 && tree.StepsCount > 1)
        increase = true;
    }
    FinalizeIncreased = increase;
    Run(stFinalize);
    for (auto& d : Diffs) d->FinalizePark(increase);
    ++fRun.Park.AcceptedSteps;
    T0 = stretched ? TargetTime : T0 + hs;
    CurrentTime = T0;
    if (increase) {
      tree.StepsCount = 0;
      h *= 2.0;
      RefactorNext();
    }
    StepEnd();
    return;
  }
  fRun.State.SimStatus = 18;
}

std::string TPQWObject::ShortNotice() const {
  if (ShortSteps == 0) return {};
  char count[32], worst[32], lim[32], iter[32];
  std::snprintf(count, sizeof count, "%lld", static_cast<long long>(ShortSteps));
  std::snprintf(worst, sizeof worst, "%.3g", ShortCorrection);
  std::snprintf(lim, sizeof lim, "%.3g", ShortLimit);
  std::snprintf(iter, sizeof iter, "%d", static_cast<int>(fRun.Settings.Solver.parkmaxiter));
  return MessageWith(kMsgToleranceMissed, {count, iter, worst, lim});
}

// the accepted state into the run-time bodies and the subsystems' coordinates
void TPQWObject::StepEnd() {
  Run(stStepEnd);
  for (auto& d : Diffs) d->PX = d->X, d->PV = d->V, d->PA = d->A, d->StepEnd();
  Run(stForces);
  for (auto& f : Forces) f->StepEnd(fRun);
  Failures.Throw();
}

// ---------------------------------------------------------------- entries

TPQWObject* SolverOf(TRunData& run) { return static_cast<TPQWObject*>(run.EbeSolver.get()); }

void RunEnds(TRunData& run) {
  const std::unique_ptr<TStepperState> state = std::move(run.EbeSolver);
  const TPQWObject* gone = static_cast<const TPQWObject*>(state.get());
  if (!gone) return;
  // steps that did not hold the run's tolerance are not passed over in silence
  if (const std::string notice = gone->ShortNotice(); !notice.empty()) AppMessageDlg(notice, mtWarning, mbOK);
}

void ParkStep(TRunData& run, TTreeInfo& tree, double TargetTime) {
  TPQWObject* solver = SolverOf(run);
  if (!solver) {
    auto made = std::make_unique<TPQWObject>(run);
    if (!made->Build()) {
      run.State.SimStatus = 1;
      run.Values.RunStatusDetail = made->Problem;
      return;
    }
    if (!made->Start()) {
      run.State.SimStatus = 1;
      run.Values.RunStatusDetail = made->Problem;
      return;
    }
    made->T0 = CurrentTime;
    tree.IntegrBegin = true;
    solver = made.get();
    run.EbeSolver = std::move(made);
  }
  const double since = StepClockMilliseconds();
  solver->Step(tree, TargetTime);
  solver->Statistic(1900) = StepClockMilliseconds() - since;
}

TSolverProbe Probe(TRunData& run) {
  TSolverProbe p;
  TPQWObject* s = SolverOf(run);
  if (!s) return p;
  p.Bodies = static_cast<int32_t>(s->Bodies.size());
  p.Unknowns = 6 * p.Bodies;
  p.Threads = s->Workers.Count();
  p.Stages = s->Workers.Dispatched();
  for (int32_t w = 0; w < s->Workers.Count(); ++w) {
    p.WorkerChunks.push_back(s->Workers.Taken(w));
    p.WorkerTimedChunks.push_back({s->Workers.Taken(w, stKinematics), s->Workers.Taken(w, stForces), s->Workers.Taken(w, stAddForces)});
  }
  p.CGIterations = s->CGIterations;
  p.Factorizations = s->Factorizations;
  for (auto& f : s->Forces)
    if (dynamic_cast<TPLFrc*>(f.get()) && f->Stiff) ++p.ForceBlocks;
  p.Symmetric = s->Symmetric;
  for (auto& b : s->Bodies) {
    b->EulerState(p.X, p.V);
    p.Coordinates.push_back(b->X);
  }
  return p;
}

std::vector<double> LinearizeEquations(TRunData& run, int32_t flag) {
  TPQWObject* s = SolverOf(run);
  return s ? s->LinearizeEquations(flag == 1) : std::vector<double>{};
}

std::vector<double> SolveLastSystem(TRunData& run, int32_t method, double tol) {
  std::vector<double> out;
  TPQWObject* s = SolverOf(run);
  if (!s) return out;
  s->Solve(static_cast<uint8_t>(method), tol);
  for (auto& b : s->Bodies) out.insert(out.end(), b->x.begin(), b->x.end());
  return out;
}

}  // namespace qw::ebe
