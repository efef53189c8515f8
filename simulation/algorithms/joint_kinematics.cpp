// Relative kinematics of a joint: body 2 relative to body 1 from the model
// joint's data and the coordinates of the motion's arrays, with the partials
// per coordinate and the loads of the coordinates' force laws, for the run's
// equations and the assembly solver.
#include "simulation/algorithms/joint_kinematics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "foundation/rotations.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/joints/joint.h"
#include "model/joints/joint_services.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/joint_math.h"
#include "model/model_core.h"

namespace qw {

namespace {

using joint_math::kDegToRad;
using joint_math::Normalized;
using joint_math::PostMultiply;

using namespace v3;

double At(const double* array, int32_t k) { return array && k >= 0 ? array[k] : 0.0; }

// the coordinate axis 1..3 that the unit vector e lies along, with its sign;
// 0 for any other direction
int32_t CoordinateAxis(const TVector3& e, double& sign) {
  if (e.y == 0 && e.z == 0 && (e.x == 1 || e.x == -1)) return sign = e.x, 1;
  if (e.x == 0 && e.z == 0 && (e.y == 1 || e.y == -1)) return sign = e.y, 2;
  if (e.x == 0 && e.y == 0 && (e.z == 1 || e.z == -1)) return sign = e.z, 3;
  return 0;
}

// the rotation about coordinate axis k (c, s: cosine and sine of the angle);
// the columns p, q after k in cyclic order are the ones it turns
void AxisRotationColumns(int32_t k, int32_t& p, int32_t& q) {
  // k % 3 + 1 from a table (k is 1..3)
  static constexpr int32_t kNext[4] = {1, 2, 3, 1};
  p = kNext[k];
  q = kNext[p];
}

// r := that rotation, written in place (each axis's matrix as a whole)
inline void SetAxisRotation(TMatrix3& r, int32_t k, double c, double s) {
  switch (k) {
    case 1: r = TMatrix3{{1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c}}; break;
    case 2: r = TMatrix3{{c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c}}; break;
    default: r = TMatrix3{{c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0}}; break;
  }
}

// A := A R for that rotation: only columns p and q change, in the order of
// the general product's terms
void PostMultiplyAxisRotation(TMatrix3& a, int32_t k, double c, double s) {
  int32_t p = 0, q = 0;
  AxisRotationColumns(k, p, q);
  for (int32_t i = 1; i <= 3; ++i) {
    const double ap = a(i, p), aq = a(i, q);
    a(i, p) = ap * c + aq * s;
    a(i, q) = ap * (-s) + aq * c;
  }
}

}  // namespace

namespace {

// the model's axis of a transformation, bit for bit
bool SameBits(const TVector3& a, const TVector3& b) { return std::memcmp(&a, &b, sizeof(TVector3)) == 0; }

// constant translations, then one turning coordinate without a force law, all
// switched on: the chain of a hinge at an offset (the step i of n)
inline bool HingeStep(const TChainStep& c, size_t i, size_t n) {
  if (!c.et || !c.etData || !c.enabled) return false;
  return i + 1 < n ? c.kind == etTC : c.kind == etRV && !c.forceLaw;
}

bool HingeAfterTranslations(const std::vector<TChainStep>& chain) {
  const size_t n = chain.size();
  for (size_t i = 0; i < n; ++i)
    if (!HingeStep(chain[i], i, n)) return false;
  return n > 0;
}

// the chain's constant data for the model's list as it is now
void ResolveChain(const TGeneralizedJoint& data, TJointMotion& m) {
  const int32_t n = data.ETList.Count();
  m.Chain.assign(static_cast<size_t>(n), TChainStep{});
  m.ChainDof = 0;
  for (int32_t i = 0; i < n; ++i) {
    TChainStep& c = m.Chain[static_cast<size_t>(i)];
    TET* et = data.ETList[i];
    c.et = et;
    if (!et) continue;
    c.etData = et->ETData.get();
    c.kind = et->GetETType();
    c.enabled = et->GetEnabled();
    c.variable = et->IsVariable();
    c.rotation = et->IsRotation();
    c.timeGiven = et->IsTimeGiven();
    if (c.etData && c.enabled && c.variable) ++m.ChainDof;
    c.forceLaw = c.variable && c.etData && et->Var()->HasForceLaw();
    if (c.kind != etTC) {
      c.modelAxis = et->Axis();
      c.e = Normalized(c.modelAxis);
      c.axis = CoordinateAxis(c.e, c.axisSign);
    }
  }
  m.ChainOf = &data;
  m.ChainHinge = HingeAfterTranslations(m.Chain);
}

// true while the resolved data still match the model's list
bool ChainCurrent(const TGeneralizedJoint& data, const TJointMotion& m) {
  if (m.ChainOf != &data) return false;
  const int32_t n = data.ETList.Count();
  if (static_cast<int32_t>(m.Chain.size()) != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    const TChainStep& c = m.Chain[static_cast<size_t>(i)];
    const TET* et = data.ETList[i];
    if (et != c.et) return false;
    if (!et) continue;
    if (et->ETData.get() != c.etData || et->GetETType() != c.kind || et->GetEnabled() != c.enabled) return false;
    if (c.kind == etTC) continue;
    const TETGeneral* g = et->General();
    if (!SameBits(g ? g->SimEVector : TVector3{0.0, 0.0, 0.0}, c.modelAxis)) return false;
  }
  return true;
}

// a finite-element body attaches without its constant translation
bool FemBody(TBody* b) { return b->GetElOwner() && b->GetElOwner()->isFemObject; }

// the steps of chains other than the short road's, apart: the short road keeps a small frame
[[gnu::noinline]] void ChainSteps(TJointMotion& m, int32_t n, TBody* b1, TBody* b2, bool firstPass, const double* q,
                                  const double* qd, const double* qdd, bool withAccelerations, bool accParts,
                                  bool reversed, bool general);

void ChainKinematics(const TJoint& joint, TJointMotion& m, bool predicted, bool withAccelerations,
                     bool accelerationsRequested, bool general) {
  // only a cut joint is ever removed
  if (joint.GetCutJoint() && joint.CanRemoveJoint()) return;
  TVector3 &r12 = m.r12, &v12 = m.v12, &om12 = m.om12, &w12 = m.w12, &e12 = m.e12, &FJointPoint = m.FJointPoint;
  TMatrix3& A12 = m.A12;
  std::vector<TVector3>& SLocalJointMatrix = m.SLocalJointMatrix;
  auto& SingleJointForceList = m.SingleJointForceList;
  // each cleared on its own: a chained assignment reads back what it just stored
  const TVector3 zero{0.0, 0.0, 0.0};
  r12 = zero, v12 = zero, om12 = zero, w12 = zero, e12 = zero;
  Mat3Identity(A12);
  m.A12Axis = 0;
  auto* data = static_cast<TGeneralizedJoint*>(joint.JointData.get());
  TBody* b1 = m.Body1;
  TBody* b2 = m.Body2;
  const int32_t n = data->ETList.Count();
  if (n == 0 || !b1 || !b2 || b2 == ExternalBody.get()) return;
  const bool firstPass = !SingleJointForceList;
  if (firstPass) SingleJointForceList = std::make_unique<std::vector<TSingleJointForce>>();
  if (!ChainCurrent(*data, m)) ResolveChain(*data, m);
  const bool hinge = m.ChainHinge;
  const int32_t ndof = m.ChainDof;
  if (static_cast<int32_t>(SLocalJointMatrix.size()) < 2 * ndof)
    SLocalJointMatrix.assign(static_cast<size_t>(2 * ndof), TVector3{0.0, 0.0, 0.0});
  const double* q = predicted ? m.SLocalCoordArrayPredict : m.SLocalCoordArray;
  const double* qd = predicted ? m.SLocalVelocArrayPredict : m.SLocalVelocArray;
  const double* qdd = predicted ? nullptr : m.SLocalAccArray;
  const bool accParts = withAccelerations && accelerationsRequested;
  const bool reversed = joint.direction < 0;
  if (hinge && !reversed && q && !firstPass) {
    // the loop below for that chain, operation for operation: while A12 is
    // the identity and nothing turns, a translation moves r12 alone (the
    // velocities and accelerations it adds are exact zeros)
    const size_t hinge = m.Chain.size() - 1;
    for (size_t i = 0; i < hinge; ++i) {
      // a finite-element body attaches without its constant translation
      if (i == 0 && FemBody(b1)) continue;
      const TVector3& tc = m.Chain[i].et->TC()->NumVector;
      if (tc.x == 0 && tc.y == 0 && tc.z == 0) continue;
      Vec3AddTo(r12, tc);
    }
    const TChainStep& cs = m.Chain[hinge];
    const double s = q[0], sd = At(qd, 0), sdd = At(qdd, 0);
    const TVector3 ae = cs.e;
    if (SLocalJointMatrix.size() > 1) {
      SLocalJointMatrix[0] = {0.0, 0.0, 0.0};
      SLocalJointMatrix[1] = ae;
    }
    const TVector3 wRel = Scaled(ae, sd);
    const TVector3 eRel = accParts ? Scaled(ae, sdd) : TVector3{0.0, 0.0, 0.0};
    if (cs.axis) {
      const double c = std::cos(s), sn = cs.axisSign * std::sin(s);
      SetAxisRotation(A12, cs.axis, c, sn);
      m.A12Axis = cs.axis;
    } else {
      TMatrix3 rm;
      Mat3FromAxisAngle(cs.e, rm, s);
      A12 = rm;
    }
    Vec3AddTo(om12, wRel);
    if (withAccelerations) e12 = Add(e12, Add(Cross(om12, wRel), eRel));
    FJointPoint = r12;
    if (!SingleJointForceList->empty()) m.LawTwists = SLocalJointMatrix;
    return;
  }
  ChainSteps(m, n, b1, b2, firstPass, q, qd, qdd, withAccelerations, accParts, reversed, general);
}

// the chain's steps one by one: every chain but the short road's
void ChainSteps(TJointMotion& m, int32_t n, TBody* b1, TBody* b2, bool firstPass, const double* q, const double* qd,
                const double* qdd, bool withAccelerations, bool accParts, bool reversed, bool general) {
  TVector3 &r12 = m.r12, &v12 = m.v12, &om12 = m.om12, &w12 = m.w12, &e12 = m.e12, &FJointPoint = m.FJointPoint;
  TMatrix3& A12 = m.A12;
  std::vector<TVector3>& SLocalJointMatrix = m.SLocalJointMatrix;
  auto& SingleJointForceList = m.SingleJointForceList;
  // the model time only for a time-given transformation
  double t = 0.0;
  bool timeRead = false;
  int32_t k = -1, forceIndex = -1;
  bool jointSet = false;
  // A12 still the identity: products with it are skipped; om12 and e12 still
  // zero: the transport terms of a translation vanish
  bool identity = true, turning = false;
  for (int32_t step = 0; step < n; ++step) {
    const int32_t i = reversed ? n - 1 - step : step;
    TChainStep& cs = m.Chain[static_cast<size_t>(i)];
    TET* et = cs.et;
    if (!et || !cs.etData) continue;
    const int32_t kind = cs.kind;
    // a finite-element body attaches without its constant translation
    if (kind == etTC && ((step == 0 && FemBody(b1)) || (step == n - 1 && FemBody(b2)))) continue;
    if (!cs.enabled) continue;
    const int32_t lastBefore = k;
    double s = 0, sd = 0, sdd = 0;
    double f = 0, f1 = 0, f2 = 0;
    TVector3 e{0.0, 0.0, 0.0}, ae{0.0, 0.0, 0.0};
    int32_t axis = 0;  // a coordinate axis that e lies along
    double axisSign = 1.0;
    if (kind != etTC) {
      e = cs.e;
      axis = cs.axis;
      axisSign = cs.axisSign;
      if (identity)
        ae = e;
      else if (axis)
        ae = {axisSign * A12(1, axis), axisSign * A12(2, axis), axisSign * A12(3, axis)};
      else
        ae = Mul(A12, e);
    }
    TSingleJointForce* force = nullptr;
    if (cs.variable) {
      ++k;
      if (!q) continue;
      s = q[k];
      sd = At(qd, k);
      sdd = At(qdd, k);
      // whether the coordinate has a law, as the first pass listed the laws
      if (firstPass) cs.forceLaw = et->Var()->HasForceLaw();
      if (cs.forceLaw) {
        ++forceIndex;
        if (firstPass) {
          TSingleJointForce entry;
          TJointForceCell& cell = m.ForceCells[et->Var()];
          entry.ForceValue = &cell.ForceValue;
          entry.JacobianFactor = &cell.JacobianFactor;
          entry.lCoorIndex = k;
          entry.eType = kind;
          SingleJointForceList->push_back(entry);
        }
        if (forceIndex < static_cast<int32_t>(SingleJointForceList->size()))
          force = &(*SingleJointForceList)[static_cast<size_t>(forceIndex)];
      }
    } else if (cs.timeGiven) {
      if (!timeRead) t = CurrentModelTime(), timeRead = true;
      et->Time()->Evaluate(t, f, f1, f2);
      if (reversed) {
        f = -f;
        f1 = -f1;
        f2 = -f2;
      }
    }
    const size_t rot = static_cast<size_t>(2 * k + 1), tr = static_cast<size_t>(2 * k);
    if (cs.rotation) {
      TVector3 wRel{0.0, 0.0, 0.0}, eRel{0.0, 0.0, 0.0};
      double theta = 0;
      if (kind == etRV) {
        theta = s;
        if (rot < SLocalJointMatrix.size()) {
          SLocalJointMatrix[tr] = {0.0, 0.0, 0.0};
          SLocalJointMatrix[rot] = ae;
        }
        wRel = Scaled(ae, sd);
        if (accParts) eRel = Scaled(ae, sdd);
        if (force) force->E = ae;
      } else if (kind == etRT) {
        theta = f;
        wRel = Scaled(ae, f1);
        eRel = Scaled(ae, f2);
      } else {
        theta = et->Coord0() * kDegToRad;
        if (theta == 0) continue;
        if (reversed) theta = -theta;
      }
      if (axis) {
        const double c = std::cos(theta), sn = axisSign * std::sin(theta);
        if (identity)
          SetAxisRotation(A12, axis, c, sn);
        else
          PostMultiplyAxisRotation(A12, axis, c, sn);
        m.A12Axis = identity ? axis : 0;
      } else {
        m.A12Axis = 0;
        TMatrix3 rm;
        Mat3FromAxisAngle(e, rm, theta);
        if (identity)
          A12 = rm;
        else
          PostMultiply(A12, rm);
      }
      identity = false;
      if (kind != etRC) turning = true;
      Vec3AddTo(om12, wRel);
      if (withAccelerations) e12 = Add(e12, Add(Cross(om12, wRel), eRel));
      if (kind != etRC && !jointSet) {
        FJointPoint = r12;
        jointSet = true;
      }
      continue;
    }
    // translations
    TVector3 d{0.0, 0.0, 0.0}, vRel{0.0, 0.0, 0.0}, aRel{0.0, 0.0, 0.0};
    if (kind == etTC) {
      TVector3 tc = et->TC()->NumVector;
      if (tc.x == 0 && tc.y == 0 && tc.z == 0) continue;
      // the translation as the forward chain applies it, negated when walked back
      if (!general && i == n - 1) Vec3Negate(tc);
      if (reversed) Vec3Negate(tc);
      d = identity ? tc : Mul(A12, tc);
    } else if (kind == etTV) {
      if (rot < SLocalJointMatrix.size()) {
        SLocalJointMatrix[tr] = ae;
        SLocalJointMatrix[rot] = {0.0, 0.0, 0.0};
      }
      d = Scaled(ae, s);
      vRel = Scaled(ae, sd);
      if (accParts) aRel = Scaled(ae, sdd);
      if (force) {
        force->E = ae;
        force->r12 = r12;
      }
    } else {
      d = Scaled(ae, f);
      vRel = Scaled(ae, f1);
      aRel = Scaled(ae, f2);
      if (!jointSet) {
        FJointPoint = r12;
        jointSet = true;
      }
    }
    Vec3AddTo(r12, d);
    if (!turning) {
      v12 = Add(v12, vRel);
      if (withAccelerations) w12 = Add(w12, aRel);
    } else {
      v12 = Add(v12, Add(vRel, Cross(om12, d)));
      if (withAccelerations)
        w12 = Add(w12, Add(Add(Cross(om12, Cross(om12, d)), Cross(e12, d)), Add(aRel, Scaled(Cross(om12, vRel), 2))));
    }
    if (kind != etTC && !jointSet) {
      FJointPoint = r12;
      jointSet = true;
    }
    // the earlier rotations carry this displacement
    for (int32_t j = 0; j <= lastBefore; ++j) {
      const size_t jt = static_cast<size_t>(2 * j), jr = jt + 1;
      if (jr >= SLocalJointMatrix.size()) break;
      Vec3AddTo(SLocalJointMatrix[jt], Cross(SLocalJointMatrix[jr], d));
    }
  }
  if (!jointSet) FJointPoint = r12;
  if (!SingleJointForceList->empty()) m.LawTwists = SLocalJointMatrix;
  // the first pass may have found force laws the resolved steps did not know
  if (firstPass) m.ChainHinge = HingeAfterTranslations(m.Chain);
}

void EulerKinematics(const TJoint& joint, TJointMotion& m, bool predicted, bool withAccelerations) {
  TVector3 &r12 = m.r12, &v12 = m.v12, &om12 = m.om12, &w12 = m.w12, &e12 = m.e12;
  TMatrix3& A12 = m.A12;
  m.A12Axis = 0;
  std::vector<TVector3>& SLocalJointMatrix = m.SLocalJointMatrix;
  auto* d = static_cast<TFictJoint*>(joint.JointData.get());
  const double* q = predicted ? m.SLocalCoordArrayPredict : m.SLocalCoordArray;
  const double* qd = predicted ? m.SLocalVelocArrayPredict : m.SLocalVelocArray;
  const double* qdd = withAccelerations ? m.SLocalAccArray : nullptr;
  // the free translations, then the four Euler parameters
  TVector3 x{0.0, 0.0, 0.0}, xd{0.0, 0.0, 0.0}, xdd{0.0, 0.0, 0.0};
  std::array<int32_t, 3> index{-1, -1, -1};
  int32_t k = 0;
  for (int32_t c = 0; c < 3; ++c)
    if (d->TranslationsEnabled[static_cast<size_t>(c)]) {
      index[static_cast<size_t>(c)] = k;
      x(c + 1) = At(q, k);
      xd(c + 1) = At(qd, k);
      xdd(c + 1) = At(qdd, k);
      ++k;
    }
  double ep[4], epd[4], epdd[4];
  for (int32_t i = 0; i < 4; ++i) {
    ep[i] = At(q, k + i);
    epd[i] = At(qd, k + i);
    epdd[i] = At(qdd, k + i);
  }
  const double e0 = ep[0], e1 = ep[1], e2 = ep[2], e3 = ep[3];
  A12(1, 1) = 2 * e0 * e0 + 2 * e1 * e1 - 1;
  A12(1, 2) = 2 * e1 * e2 - 2 * e0 * e3;
  A12(1, 3) = 2 * e1 * e3 + 2 * e0 * e2;
  A12(2, 1) = 2 * e1 * e2 + 2 * e0 * e3;
  A12(2, 2) = 2 * e0 * e0 + 2 * e2 * e2 - 1;
  A12(2, 3) = 2 * e2 * e3 - 2 * e0 * e1;
  A12(3, 1) = 2 * e1 * e3 - 2 * e0 * e2;
  A12(3, 2) = 2 * e2 * e3 + 2 * e0 * e1;
  A12(3, 3) = 2 * e0 * e0 + 2 * e3 * e3 - 1;
  // angular velocity in body-1 coordinates: 2 G e'
  const TVector3 g[4] = {{-e1, -e2, -e3}, {e0, e3, -e2}, {-e3, e0, e1}, {e2, -e1, e0}};
  om12 = e12 = {0.0, 0.0, 0.0};
  for (int32_t i = 0; i < 4; ++i) {
    Vec3AddTo(om12, Scaled(g[i], 2 * epd[i]));
    if (qdd) Vec3AddTo(e12, Scaled(g[i], 2 * epdd[i]));
  }
  w12 = qdd ? xdd : TVector3{0.0, 0.0, 0.0};
  const TVector3& ro1 = d->nAttachmentPoints[0];
  const TVector3 p = Scaled(Mul(A12, d->nAttachmentPoints[1]), -1.0);
  r12 = Add(Add(ro1, x), p);
  v12 = Add(xd, Cross(om12, p));
  w12 = Add(w12, Add(Cross(e12, p), Cross(om12, Cross(om12, p))));
  // partials: unit translations; an Euler parameter turns p as well
  const size_t need = static_cast<size_t>(2 * (k + 4));
  if (SLocalJointMatrix.size() < need) SLocalJointMatrix.assign(need, TVector3{0.0, 0.0, 0.0});
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t j = index[static_cast<size_t>(c)];
    if (j < 0) continue;
    TVector3 u{0.0, 0.0, 0.0};
    u(c + 1) = 1.0;
    SLocalJointMatrix[static_cast<size_t>(2 * j)] = u;
    SLocalJointMatrix[static_cast<size_t>(2 * j + 1)] = {0.0, 0.0, 0.0};
  }
  for (int32_t i = 0; i < 4; ++i) {
    const TVector3 w = Scaled(g[i], 2);
    SLocalJointMatrix[static_cast<size_t>(2 * (k + i))] = Cross(w, p);
    SLocalJointMatrix[static_cast<size_t>(2 * (k + i) + 1)] = w;
  }
  m.FJointPoint = ro1;
}

}  // namespace

void AttachJointMotion(TJoint& joint, TJointMotion& m) {
  m.Body1 = joint.GetBody1();
  m.Body2 = joint.GetBody2();
  m.FJointPoint = joint.FJointPoint;
  // the chain's constant data, once for the evaluations that follow
  if (joint.JointData && IsGeneralKind(joint.fElementType))
    ResolveChain(*static_cast<TGeneralizedJoint*>(joint.JointData.get()), m);
  else
    m.ChainOf = nullptr;
}

void SizeJointMotion(const TJoint& joint, TJointMotion& m) {
  const size_t n = static_cast<size_t>(joint.NDOF());
  m.SLocalJointMatrix.assign(2 * n, TVector3{0.0, 0.0, 0.0});
  m.LocalJointForces.assign(n, 0.0);
}

void CalcRelativeKinematics(const TJoint& joint, TJointMotion& m, bool predicted, bool withAccelerations) {
  // the hook is asked only where its answer counts
  const bool general = joint.JointData && IsGeneralKind(joint.fElementType);
  CalcRelativeKinematics(joint, m, predicted, withAccelerations, general && withAccelerations && AccelerationsRequested());
}

void CalcRelativeKinematics(const TJoint& joint, TJointMotion& m, bool predicted, bool withAccelerations,
                            bool accelerationsRequested) {
  if (!joint.JointData) return;
  const int32_t kind = joint.fElementType;
  if (IsGeneralKind(kind))
    ChainKinematics(joint, m, predicted, withAccelerations, accelerationsRequested, kind == jk6Dof || kind == jkComm);
  else if (kind == jkFict)
    EulerKinematics(joint, m, predicted, withAccelerations);
  else if (kind == jkRod || kind == jkConVel)
    m.FJointPoint = joint.JointData->nAttachmentPoints[0];
}

namespace {

// the loads of the laws of a joint with several coordinates: a law's force
// drives its own coordinate and no other, so the load on body 2 is the wrench
// whose power on every coordinate's partial twist (referred to the joint's end
// point, in body-1 axes) is that coordinate's force: a moment along each
// turning coordinate's axis and a force along each sliding one, their sizes
// from the n x n system of those powers. A moment along one axis of a ball
// joint drives its other angles too, wherever the axes are not at right angles.
// False where the system is singular (two axes along one line)
bool DualJointForces(TJointMotion& m, size_t n) {
  const std::vector<TVector3>& S = m.LawTwists;
  double Q[6] = {}, G[6][6] = {}, c[6] = {};
  for (const TSingleJointForce& sf : *m.SingleJointForceList)
    if (sf.lCoorIndex >= 0 && static_cast<size_t>(sf.lCoorIndex) < n) Q[sf.lCoorIndex] += sf.ForceValue ? *sf.ForceValue : 0.0;
  // the unit wrench of coordinate k: a moment along a turning axis, a force along a sliding one
  auto turning = [&S](size_t k) { return Vec3Dot(S[2 * k + 1], S[2 * k + 1]) > 0.0; };
  for (size_t j = 0; j < n; ++j)
    for (size_t k = 0; k < n; ++k)
      G[j][k] = turning(k) ? Vec3Dot(S[2 * j + 1], S[2 * k + 1]) : Vec3Dot(S[2 * j], S[2 * k]);
  // Gauss elimination with partial pivoting
  double scale = 0.0;
  for (size_t j = 0; j < n; ++j) scale = std::max(scale, std::fabs(G[j][j]));
  if (!(scale > 0.0)) return false;
  for (size_t col = 0; col < n; ++col) {
    size_t p = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(G[r][col]) > std::fabs(G[p][col])) p = r;
    if (std::fabs(G[p][col]) < 1e-9 * scale) return false;
    std::swap(G[p], G[col]);
    std::swap(Q[p], Q[col]);
    for (size_t r = col + 1; r < n; ++r) {
      const double f = G[r][col] / G[col][col];
      for (size_t k = col; k < n; ++k) G[r][k] -= f * G[col][k];
      Q[r] -= f * Q[col];
    }
  }
  for (size_t j = n; j-- > 0;) {
    double v = Q[j];
    for (size_t k = j + 1; k < n; ++k) v -= G[j][k] * c[k];
    c[j] = v / G[j][j];
  }
  // the wrench on body 2 at the end point; body 1 takes the opposite, about its origin
  TVector3 F{0.0, 0.0, 0.0}, M{0.0, 0.0, 0.0};
  for (size_t k = 0; k < n; ++k) Vec3AddTo(turning(k) ? M : F, Scaled(turning(k) ? S[2 * k + 1] : S[2 * k], c[k]));
  m.jointForce = Scaled(F, -1.0);
  m.jointMoment = Sub(Cross(m.r12, m.jointForce), M);
  return true;
}

}  // namespace

void ComputeJointForces(TJointMotion& m) {
  TVector3 &jointForce = m.jointForce, &jointMoment = m.jointMoment;
  jointForce = jointMoment = {0.0, 0.0, 0.0};
  if (!m.SingleJointForceList) return;
  const size_t n = m.LawTwists.size() / 2;
  if (n > 1 && n <= 6 && DualJointForces(m, n)) return;
  for (const TSingleJointForce& sf : *m.SingleJointForceList) {
    const double value = sf.ForceValue ? *sf.ForceValue : 0.0;
    const TVector3 f = Scaled(sf.E, -value);
    if (sf.eType == etTV) {
      Vec3AddTo(jointForce, f);
      Vec3AddTo(jointMoment, Cross(sf.r12, f));
    } else if (sf.eType == etRV) {
      Vec3AddTo(jointMoment, f);
    }
  }
}

}  // namespace qw
