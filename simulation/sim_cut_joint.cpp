/*
 * Ties two bodies of the subsystem trees together by equations, or by a stiff spring and damper in
 * their place. CalcConstraints compares the joint's own relative motion with that of the bodies,
 * fills residuals and Jacobian rows, eliminates the joint coordinates and leaves the remaining
 * equations behind NAuxiliary leading rows. In compliant mode it goes on to form a force, its
 * moments and Jacobian blocks. ComputeAuxiliary, CorrectAuxiliaryVelocities and CorrectForce later
 * read the same rows, so these must still be those of the last CalcConstraints.
 */
#include "simulation/sim_cut_joint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/algorithms/joint_kinematics.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"
#include "simulation/run/run_data.h"

namespace qw {

using namespace v3;

namespace {

// These limits are absolute, not scaled by the size of the rows, so the units of the model decide
// how strict they are.
constexpr double kEmptyRow = 1e-9;
constexpr double kAuxPivot = 1e-15;
constexpr double kDependentPivot = 1e-7;
constexpr double kPreloadPivot = 1e-10;
// ComputeDG0 fades the preload over this many periods: fcFrequency = 100 gives T0 = 150 / 100 =
// 1.5.
constexpr double kPreloadPeriods = 150.0;

// Coords returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<int32_t> kNoCoords;

// the base frame of the model that a base body stands for: a point in it made global, and back
void BaseFrame(TSimCustomBody* body, TVector3& position, TMatrix3& orientation) {
  position = {0.0, 0.0, 0.0};
  Mat3Identity(orientation);
  // Without a body or an owner model the frame stays at the global origin with identity axes, and
  // both conversions below return the point unchanged.
  if (TQWCustomObject* m = body ? body->OwnerModel : nullptr) {
    position = m->basePosition;
    orientation = m->baseOrientation;
  }
}
TVector3 BaseToGlobal(TSimCustomBody* body, const TVector3& p) {
  TVector3 bp;
  TMatrix3 bo;
  BaseFrame(body, bp, bo);
  return v3::Add(bp, v3::MulT(bo, p));
}
TVector3 GlobalToBase(TSimCustomBody* body, const TVector3& g) {
  TVector3 bp;
  TMatrix3 bo;
  BaseFrame(body, bp, bo);
  return v3::Mul(bo, v3::Sub(g, bp));
}

// the rotation vector of a relative rotation: its skew part stretched to the
// angle, so that it vanishes only when the frames agree (the skew part alone
// vanishes at a half turn too, where its Jacobian has the wrong sign); near
// closure both agree to the third order of the angle
TVector3 RotationResidual(const TMatrix3& Ar) {
  const TVector3 skew{0.5 * (Ar(2, 3) - Ar(3, 2)), 0.5 * (Ar(3, 1) - Ar(1, 3)), 0.5 * (Ar(1, 2) - Ar(2, 1))};
  const double s = static_cast<double>(Vec3Length(skew));
  // Rounding can push the cosine slightly past 1 or -1; the clamp keeps 1 - c from going negative
  // further down.
  const double c = std::clamp(0.5 * (Ar(1, 1) + Ar(2, 2) + Ar(3, 3) - 1.0), -1.0, 1.0);
  // For a turn of 60 degrees s = 0.866 and c = 0.5, so atan2 gives 1.0472 and the skew part is
  // stretched by 1.209. With s = 0 the frames agree, and returning skew as it is avoids 0 / 0.
  if (c > 0.0) return s > 0.0 ? Scaled(skew, std::atan2(s, c) / s) : skew;
  const double angle = std::atan2(s, c);
  if (s > 1e-3) return Scaled(skew, angle / s);
  // near a half turn: the axis from the symmetric part, (1 - c) n n'
  int32_t k = 1;
  for (int32_t i = 2; i <= 3; ++i)
    if (Ar(i, i) > Ar(k, k)) k = i;
  // The greatest diagonal entry belongs to the largest axis component, which keeps d away from
  // zero. Half turn about axis 3: diagonal (-1, -1, 1), c = -1, k = 3, d = sqrt(2 * 2) = 2, n =
  // (0, 0, 1), and the result is (0, 0, pi).
  const double d = std::sqrt(std::max(Ar(k, k) - c, 1e-300) * (1.0 - c));
  TVector3 n{};
  for (int32_t i = 1; i <= 3; ++i) n(i) = (0.5 * (Ar(i, k) + Ar(k, i)) - (i == k ? c : 0.0)) / d;
  // The symmetric part gives the axis only up to its sign; the skew part, however small, tells the
  // direction. At an exact half turn it is zero and the sign found above stays.
  if (Vec3Dot(n, skew) < 0.0) n = Scaled(n, -1.0);
  return Scaled(n, angle / static_cast<double>(Vec3Length(n)));
}

}  // namespace

// ---------------------------------------------------------------- base

TSimCutJoint::TSimCutJoint(TBasicElement* AParent, int32_t NMax, int32_t NLocal) : TSimCutConstraint(AParent) {
  NMaxConstraints = NMax;
  NLocalEquations = NLocal;
  NAuxiliary = 0;
  Mat3Identity(AijAdditional);
  // Either cast may fail. For a parent that is no TJoint, ModelJoint stays null and no motion is
  // attached to OwnMotion.
  auto* joint = dynamic_cast<TBiLinkElement*>(AParent);
  ConnectionTroughPoint = joint && joint->fExtConnectionPoint != nullptr;
  ModelJoint = dynamic_cast<TJoint*>(AParent);
  if (ModelJoint) AttachJointMotion(*ModelJoint, OwnMotion);
}

TSimCutJoint::~TSimCutJoint() = default;

// Finds the joint's 1-based place in the parent subsystem's list, because CallDoConstr is
// addressed through JointIndex; 0 means no joint or not found. NAuxiliary takes the joint's
// degrees of freedom, which shifts the rows where ComputeDG0 and CompliantForce look for the
// equations.
void TSimCutJoint::SetSimJoint(TRunData& run, TSimJoint* Value) {
  fSimJoint = Value;
  JointIndex = 0;
  NAuxiliary = 0;
  if (!Value) return;
  if (TSimSubsystem* s = ParentSubsystem(run))
    for (int32_t i = 0; i < s->SimJointList.Count(); ++i)
      if (s->SimJointList.GetItem(i) == Value) JointIndex = i + 1;
  NAuxiliary = Value->fsNDOF;
}

void TSimCutJoint::SetcFrequency(double v) {
  fcFrequency = v;
  RefreshCompliant();
}

void TSimCutJoint::SetcBeta(double v) {
  fcBeta = v;
  RefreshCompliant();
}

void TSimCutJoint::RefreshCompliant() {
  // the lighter body sets the stiffness (body 1 on a tie, the other one against the ground)
  double m = 0.0;
  if (ibody1 > 0 && SimBody1) m = SimBody1->Mass();
  else if (SimBody2) m = SimBody2->Mass();
  if (ibody1 > 0 && ibody2 >= 1 && SimBody1 && SimBody2 && SimBody2->Mass() < SimBody1->Mass()) m = SimBody2->Mass();
  // This amounts to k = w * w * m and c = 2 * beta * w * m. With m = 2, fcFrequency = 10 and
  // fcBeta = 0.1: w = 62.83, cStiffness = 7896 and cDamping = 25.1.
  const double w = 2.0 * std::numbers::pi * fcFrequency;
  cStiffness = w * w * m;
  cDamping = 2.0 * fcBeta * std::sqrt(cStiffness * m);
}

void TSimCutJoint::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimCutConstraint::RefreshExpressions(run, ForcesOnly);
  RefreshCompliant();
  // the model's points are back: detected again where the bodies stand at the next pass
  auto* joint = dynamic_cast<TJoint*>(Parent);
  // Only a flag is set; ZeroRows clears it and runs the detection once, at the start of the next
  // CalcConstraints. A forces-only refresh does not set it.
  if (!ForcesOnly && joint && joint->fAutoDetection) DetectionPending = true;
}

// Evaluates the point expressions of each end in the frame of its reference body and expresses the
// point in the frame of the joined body. An end without a reference, or a moving body that is its
// own reference, keeps the coordinates as written.
void TSimCutJoint::ComputeAutoDetection(TRunData& run) {
  auto* joint = dynamic_cast<TJoint*>(Parent);
  if (!joint || !joint->fAutoDetection || !SimBody1 || !SimBody2) return;
  TIdentifierList* idents = IdentList();
  // end 2, then end 1: the point as written, on its reference body
  for (int32_t end = 2; end >= 1; --end) {
    TSimCustomBody* body = end == 1 ? SimBody1 : SimBody2;
    TSimCustomBody* ref = end == 1 ? SimBodyRef1 : SimBodyRef2;
    const int32_t ib = end == 1 ? ibody1 : ibody2;
    TVector3 q;
    for (int32_t j = 1; j <= 3; ++j) q(j) = EvalExpression(idents, joint->GetPointExpression(end, j));
    TVector3& local = LocalPoints[static_cast<size_t>(end - 1)];
    local = q;
    if (!ref || (ref == body && ib != 0)) continue;
    if (ib == 0) {
      // a ground end: from the reference body's model frame into the base frame
      const TVector3 g = ref->bodyIndex == 0 ? BaseToGlobal(ref, q) : Add(ref->Ri0Body0, MulT(ref->Ai0Body0, q));
      local = GlobalToBase(body, g);
    } else if (ref->bodyIndex != 0) {
      // a proper reference body: its present frame into the body's present frame
      const TVector3 g = Add(ref->Ri0Body(), MulT(ref->Ai0Body(), q));
      local = Mul(body->Ai0Body(), Sub(g, body->Ri0Body()));
    } else {
      // the base as reference: the base frame into the body's model frame
      local = Mul(body->Ai0Body0, Sub(BaseToGlobal(ref, q), body->Ri0Body0));
    }
  }
  // The present relative orientation, such that A1 = AijAdditional * A2; it is the identity when
  // the two bodies stand parallel.
  AijAdditional = Mul(SimBody1->Ai0Body(), Transposed(SimBody2->Ai0Body()));
}

void TSimCutJoint::Init(TRunData& run) {
  RefreshExpressions(run, false);
  TSimCutConstraint::Init(run);
  // The row stores are sized here from the subsystems' coordinate counts, so a change of
  // fSizeCount calls for a new Init.
  const size_t rows = static_cast<size_t>(std::max(NMaxConstraints, 0));
  auto coords = [&run](int32_t isubs) {
    TSimSubsystem* s = run.State.SubsystemAsSim(isubs);
    return static_cast<size_t>(s ? std::max(s->fSizeCount, 0) : 0);
  };
  LocalDeriv1.clear();
  LocalDeriv2.clear();
  if (!CompliantOnly) {
    LocalDeriv1.assign(rows, std::vector<double>(coords(isubs1), 0.0));
    // An empty LocalDeriv2 is itself a signal, read by HasDeriv2. It is filled only when body 2 is
    // not the ground and lies in another subsystem, since otherwise its part goes into LocalDeriv1
    // or has no columns.
    if (isubs2 != isubs1 && ibody2 != 0) LocalDeriv2.assign(rows, std::vector<double>(coords(isubs2), 0.0));
  }
  for (auto& l : LocalConstraints) l.assign(rows, 0.0);
  ReactionGeometry.assign(rows, std::array<double, 6>{});
}

void TSimCutJoint::ReSetNConstraint(int32_t NewNConstraint) {
  if (NewNConstraint == NMaxConstraints) return;
  NMaxConstraints = NewNConstraint;
  // The column counts are taken from the existing first rows, as there is no run at hand to ask
  // the subsystems. The contents are lost, so the rows have to be computed again before use.
  const size_t rows = static_cast<size_t>(std::max(NewNConstraint, 0));
  const size_t n1 = LocalDeriv1.empty() ? 0 : LocalDeriv1.front().size();
  const size_t n2 = LocalDeriv2.empty() ? 0 : LocalDeriv2.front().size();
  if (!CompliantOnly) LocalDeriv1.assign(rows, std::vector<double>(n1, 0.0));
  if (!LocalDeriv2.empty()) LocalDeriv2.assign(rows, std::vector<double>(n2, 0.0));
  for (auto& l : LocalConstraints) l.assign(rows, 0.0);
  ReactionGeometry.assign(rows, std::array<double, 6>{});
}

// True as soon as one end lies outside the subsystem that holds the joint.
bool TSimCutJoint::IsExternal() const { return isubs1 != isubs2 || isubs1 != isubsParent; }

bool TSimCutJoint::CurrentCompliant(const TRunData& run, bool Prediction) {
  // The answer is kept because AddForceWithoutComputing and GaussComputeConstraint ask later how
  // the last pass was made. A Compliant joint is a spring in prediction passes and in analysis
  // modes other than 0, and a constraint in the remaining passes; CompliantOnly makes it a spring
  // regardless of the pass.
  ComputedCompliant = (Prediction && Compliant) || CompliantOnly || (Compliant && run.Laws.AnalysisMode != 0);
  return ComputedCompliant;
}

void TSimCutJoint::Compute(TRunData& run) {
  // Asking for the predicted state makes CurrentCompliant answer true for a Compliant joint, so
  // this call ends in a force and not in constraint rows.
  if (Compliant) CalcConstraints(run, true);
}

void TSimCutJoint::AddForceWithoutComputing(TRunData& run) {
  // a joint that acted as a constraint has no force to apply again
  if (ComputedCompliant) TSimCutConstraint::AddForceWithoutComputing(run);
}

TSimSubsystem* TSimCutJoint::Subsystem1(const TRunData& run) const { return run.State.SubsystemAsSim(isubs1); }
TSimSubsystem* TSimCutJoint::Subsystem2(const TRunData& run) const { return run.State.SubsystemAsSim(isubs2); }
TSimSubsystem* TSimCutJoint::ParentSubsystem(const TRunData& run) const {
  return run.State.SubsystemAsSim(isubsParent);
}

const std::vector<int32_t>& TSimCutJoint::Coords(int32_t which) const {
  const int32_t ib = which == 1 ? ibody1 : ibody2;
  TSimCustomBody* b = which == 1 ? SimBody1 : SimBody2;
  // With an empty list for a ground end the loops over its coordinates fall away, and the callers
  // need no special case.
  return ib > 0 && b ? b->CoordArray : kNoCoords;
}

// Has to run before the rows are filled, since PointRow and AngularRow add to what is there.
// ReactionGeometry is not cleared here; CalcConstraints resets it when reactions are wanted.
void TSimCutJoint::ZeroRows(TRunData& run) {
  // the points detected once after they were refreshed, where the bodies stand now
  if (DetectionPending) {
    DetectionPending = false;
    ComputeAutoDetection(run);
  }
  if (!CompliantOnly) {
    for (auto& r : LocalDeriv1) std::fill(r.begin(), r.end(), 0.0);
    for (auto& r : LocalDeriv2) std::fill(r.begin(), r.end(), 0.0);
  }
  for (auto& l : LocalConstraints) std::fill(l.begin(), l.end(), 0.0);
  if (ConnectionTroughPoint)
    if (auto* p = dynamic_cast<TBiLinkElement*>(Parent)) p->Refresh();
}

// Adds direction n of the velocity of p1 on body 1 minus that of p2 on body 2. A coordinate that
// moves both bodies of one subsystem meets itself in the same column of Deriv1 and leaves n .
// (Omega x (p1 - p2)), which is zero when the points coincide.
void TSimCutJoint::PointRow(const TRunData& run, int32_t r, const TVector3& p1, const TVector3& p2, const TVector3& n) {
  if (CompliantOnly) return;
  // n . (T_j + Omega_j x p) = n . T_j + (p x n) . Omega_j
  if (TSimSubsystem* s = Subsystem1(run))
    for (int32_t c : Coords(1))
      Deriv1(r, c) += static_cast<double>(Vec3Dot(n, s->SJointVector(c, 1)) + Vec3Dot(Cross(p1, n), s->SJointVector(c, 2)));
  if (TSimSubsystem* s = Subsystem2(run))
    for (int32_t c : Coords(2)) {
      const double v =
          static_cast<double>(Vec3Dot(n, s->SJointVector(c, 1)) + Vec3Dot(Cross(p2, n), s->SJointVector(c, 2)));
      if (isubs2 == isubs1)
        Deriv1(r, c) -= v;
      else if (HasDeriv2())
        Deriv2(r, c) -= v;
    }
}

// The counterpart of PointRow for the difference of the angular velocities about w. No point is
// needed, and coordinates that turn both bodies of one subsystem cancel out.
void TSimCutJoint::AngularRow(const TRunData& run, int32_t r, const TVector3& w) {
  if (CompliantOnly) return;
  if (TSimSubsystem* s = Subsystem1(run))
    for (int32_t c : Coords(1)) Deriv1(r, c) += static_cast<double>(Vec3Dot(w, s->SJointVector(c, 2)));
  if (TSimSubsystem* s = Subsystem2(run))
    for (int32_t c : Coords(2)) {
      const double v = static_cast<double>(Vec3Dot(w, s->SJointVector(c, 2)));
      if (isubs2 == isubs1)
        Deriv1(r, c) -= v;
      else if (HasDeriv2())
        Deriv2(r, c) -= v;
    }
}

// Recovers the joint's own coordinates from the bodies' increments. GaussComputeConstraint leaves
// row i as q_i + J dx + residual = 0, so q_i = -residual - J dx: with residual 0.01, one
// coefficient 2 and dx = 0.003 the result is -0.016. The same rows serve the position, velocity
// and acceleration levels, each with its own dx, which must be set before.
void TSimCutJoint::ComputeAuxiliary(TRunData& run) {
  if (!fSimJoint || fSimJoint->fsNDOF < 1) return;
  TSimSubsystem* parent = ParentSubsystem(run);
  TSimSubsystem* s1 = Subsystem1(run);
  TSimSubsystem* s2 = Subsystem2(run);
  if (!parent) return;
  const int32_t levels = std::clamp(run.CutJoints.ConstraintLevels, 1, 3);
  for (int32_t i = 1; i <= fSimJoint->fsNDOF && i <= NMaxConstraints; ++i)
    for (int32_t l = 1; l <= levels; ++l) {
      double v = -Residual(l, i);
      if (s1 && !LocalDeriv1.empty()) {
        const auto& dx1 = s1->IntegrSet.dx[static_cast<size_t>(l - 1)];
        for (int32_t c : IndexSet)
          if (static_cast<size_t>(c) <= dx1.size()) v -= Deriv1(i, c) * dx1[static_cast<size_t>(c - 1)];
      }
      if (HasDeriv2() && s2) {
        const auto& dx2 = s2->IntegrSet.dx[static_cast<size_t>(l - 1)];
        for (int32_t c : IndexSet2)
          if (static_cast<size_t>(c) <= dx2.size()) v -= Deriv2(i, c) * dx2[static_cast<size_t>(c - 1)];
      }
      auto& out = parent->IntegrSet.dx[static_cast<size_t>(l - 1)];
      // sCoorIndex is the 0-based start of the joint's coordinates in the parent subsystem, so at
      // counts from 1. A place outside the array is skipped.
      const int32_t at = fSimJoint->sCoorIndex + i;
      if (at >= 1 && static_cast<size_t>(at) <= out.size()) out[static_cast<size_t>(at - 1)] = v;
    }
}

// The formula of ComputeAuxiliary at the velocity level alone. The predicted velocities are both
// the input and the place of the result, so those of the bodies' coordinates have to be set first.
void TSimCutJoint::CorrectAuxiliaryVelocities(TRunData& run) {
  if (!fSimJoint || fSimJoint->fsNDOF < 1) return;
  TSimSubsystem* parent = ParentSubsystem(run);
  TSimSubsystem* s1 = Subsystem1(run);
  TSimSubsystem* s2 = Subsystem2(run);
  if (!parent) return;
  for (int32_t i = 1; i <= fSimJoint->fsNDOF && i <= NMaxConstraints; ++i) {
    double v = -Residual(2, i);
    if (s1 && !LocalDeriv1.empty())
      for (int32_t c : IndexSet)
        if (static_cast<size_t>(c) <= s1->IntegrSet.pred_[1].size()) v -= Deriv1(i, c) * s1->IntegrSet.pred_[1][static_cast<size_t>(c - 1)];
    if (s2 && HasDeriv2())
      for (int32_t c : IndexSet2)
        if (static_cast<size_t>(c) <= s2->IntegrSet.pred_[1].size()) v -= Deriv2(i, c) * s2->IntegrSet.pred_[1][static_cast<size_t>(c - 1)];
    auto& out = parent->IntegrSet.pred_[1];
    const int32_t at = fSimJoint->sCoorIndex + i;
    if (at >= 1 && static_cast<size_t>(at) <= out.size()) out[static_cast<size_t>(at - 1)] = v;
  }
}

// Finds the residual offsets that let a closed joint start with the part of Force0 and Moment0 its
// rows can carry, and fades them out linearly. With fcFrequency = 100, T0 is 1.5; at CurrentTime =
// 0.5 the ramp is 1 / 1.5 = 0.667, and from T0 on the offsets are zero.
void TSimCutJoint::ComputeDG0(bool PointToPoint) {
  const double T0 = kPreloadPeriods / fcFrequency;
  const int32_t n = std::clamp(NLocalEquations, 0, 6);
  dg0.fill(0.0);
  if (CurrentTime >= T0 || CompliantOnly || n == 0 || cStiffness <= 0.0) return;
  // the rows' reaction geometry G: solve G G^T x = G (F0, c) / k * (T0 - t) / T0
  TVector3 c = Moment0;
  if (!PointToPoint && SimBody2) c = Add(Moment0, Cross(SimBody2->Ri0Body(), Force0));
  std::vector<std::vector<double>> M(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n) + 1, 0.0));
  const double ramp = (T0 - CurrentTime) / T0;
  for (int32_t i = 0; i < n; ++i) {
    // The equations start behind the auxiliary rows, so NAuxiliary and NLocalEquations must be
    // those of the present reduction.
    const auto& gi = ReactionGeometry[static_cast<size_t>(NAuxiliary + i)];
    for (int32_t j = 0; j < n; ++j) {
      const auto& gj = ReactionGeometry[static_cast<size_t>(NAuxiliary + j)];
      double s = 0.0;
      for (int32_t k = 0; k < 6; ++k) s += gi[static_cast<size_t>(k)] * gj[static_cast<size_t>(k)];
      M[static_cast<size_t>(i)][static_cast<size_t>(j)] = s;
    }
    double b = 0.0;
    for (int32_t j = 1; j <= 3; ++j) b += gi[static_cast<size_t>(j - 1)] * Force0(j) + gi[static_cast<size_t>(j + 2)] * c(j);
    M[static_cast<size_t>(i)][static_cast<size_t>(n)] = b / cStiffness * ramp;
  }
  // Gaussian elimination with partial pivoting
  for (int32_t k = 0; k < n; ++k) {
    int32_t p = k;
    for (int32_t i = k + 1; i < n; ++i)
      if (std::fabs(M[static_cast<size_t>(i)][static_cast<size_t>(k)]) > std::fabs(M[static_cast<size_t>(p)][static_cast<size_t>(k)])) p = i;
    // A vanishing pivot means that the rows depend on each other. dg0 was zeroed above and is
    // written only in the back substitution, so this return leaves no preload rather than a
    // half-solved one.
    if (std::fabs(M[static_cast<size_t>(p)][static_cast<size_t>(k)]) < kPreloadPivot) return;
    std::swap(M[static_cast<size_t>(p)], M[static_cast<size_t>(k)]);
    for (int32_t i = k + 1; i < n; ++i) {
      const double f = M[static_cast<size_t>(i)][static_cast<size_t>(k)] / M[static_cast<size_t>(k)][static_cast<size_t>(k)];
      for (int32_t j = k; j <= n; ++j) M[static_cast<size_t>(i)][static_cast<size_t>(j)] -= f * M[static_cast<size_t>(k)][static_cast<size_t>(j)];
    }
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double s = M[static_cast<size_t>(i)][static_cast<size_t>(n)];
    for (int32_t j = i + 1; j < n; ++j) s -= M[static_cast<size_t>(i)][static_cast<size_t>(j)] * dg0[static_cast<size_t>(j)];
    dg0[static_cast<size_t>(i)] = s / M[static_cast<size_t>(i)][static_cast<size_t>(i)];
  }
}

// The spring acts on the offset residual, the damper on the velocity residual, and the sum goes
// along the equation's reaction row. With Reaction(k, 1) = -1, residual 0.002, cStiffness = 5000
// and neither offset nor velocity, f = 10 and Force(1) = 10. The auxiliary rows are left out, as
// the joint's free motion carries no load. Moments[1] is left in global axes, which ApplyCompliant
// counts on.
void TSimCutJoint::CompliantForce() {
  double s[6] = {0, 0, 0, 0, 0, 0};
  for (int32_t i = 1; i <= NLocalEquations; ++i) {
    const int32_t k = NAuxiliary + i;
    const double f = (Residual(1, k) - dg0[static_cast<size_t>(i - 1)]) * cStiffness + cDamping * Residual(2, k);
    for (int32_t j = 1; j <= 6; ++j) s[j - 1] += f * Reaction(k, j);
  }
  Force = {-s[0], -s[1], -s[2]};
  Moments[1] = {-s[3], -s[4], -s[5]};
}

// Brings the force up to date with the position increments dx without a new CalcConstraints. The
// rows turn dx into the change of each residual, d is its negative, and factor makes it a load.
// With cDamping = 20, Alpha = 0.01 and cStiffness = 5000, factor is 2000 + 5000 = 7000; Alpha = 0
// leaves the spring alone.
void TSimCutJoint::CorrectForce(const TRunData& run) {
  TSimSubsystem* s1 = Subsystem1(run);
  TSimSubsystem* s2 = Subsystem2(run);
  const double factor = (run.State.Alpha != 0.0 ? cDamping / run.State.Alpha : 0.0) + cStiffness;
  double s[6] = {0, 0, 0, 0, 0, 0};
  for (int32_t i = 1; i <= NLocalEquations; ++i) {
    const int32_t k = NAuxiliary + i;
    if (static_cast<size_t>(k) > ReactionGeometry.size()) break;
    double d = 0.0;
    if (s1 && static_cast<size_t>(k) <= LocalDeriv1.size())
      for (int32_t c : IndexSet)
        if (static_cast<size_t>(c) <= s1->IntegrSet.dx[0].size()) d -= Deriv1(k, c) * s1->IntegrSet.dx[0][static_cast<size_t>(c - 1)];
    if (s2 && HasDeriv2() && static_cast<size_t>(k) <= LocalDeriv2.size())
      for (int32_t c : IndexSet2)
        if (static_cast<size_t>(c) <= s2->IntegrSet.dx[0].size()) d -= Deriv2(k, c) * s2->IntegrSet.dx[0][static_cast<size_t>(c - 1)];
    for (int32_t j = 1; j <= 6; ++j) s[j - 1] += factor * Reaction(k, j) * d;
  }
  const TVector3 dF{s[0], s[1], s[2]};
  // the moment in the reference the force was formed in, then moved to the bodies as the force was
  const TVector3 dM = Sub(TVector3{s[3], s[4], s[5]}, Cross(CompliantMomentShift, dF));
  Force = Add(Force, dF);
  if (run.State.IntegrationMethod == 9) {
    Moments[1] = Add(Moments[1], Add(dM, Cross(GlobalPoints[1], dF)));
    return;
  }
  if (ibody1 > 0 && SimBody1 && SimBody2)
    Moments[0] = Add(Moments[0], Mul(SimBody1->Ai0Body(), Sub(Cross(Sub(SimBody1->Ri0Body(), SimBody2->Ri0Body()), dF), dM)));
  else if (ibody1 > 0 && SimBody1)
    Moments[0] = Add(Moments[0], Mul(SimBody1->Ai0Body(), Scaled(dM, -1.0)));
  if (ibody2 > 0 && SimBody2) Moments[1] = Add(Moments[1], Mul(SimBody2->Ai0Body(), dM));
}

// Force acts on body 2 and its opposite on body 1. Carried from body 2's origin to body 1's, the
// opposite load has the moment (R1 - R2) x Force - Moments[1], which is then turned into body 1's
// axes. With integration method 9 the moment is moved to the global origin instead, both points
// are kept for CorrectForce, and no force is added here.
void TSimCutJoint::ApplyCompliant(const TRunData& run, const TVector3& P1, const TVector3& P2) {
  if (run.State.IntegrationMethod == 9) {
    Moments[1] = Add(Moments[1], Cross(P2, Force));
    GlobalPoints[1] = P2;
    GlobalPoints[0] = P1;
    return;
  }
  if (ibody1 > 0 && SimBody1 && SimBody2)
    Moments[0] = Mul(SimBody1->Ai0Body(), Sub(Cross(Sub(SimBody1->Ri0Body(), SimBody2->Ri0Body()), Force), Moments[1]));
  else if (ibody1 > 0 && SimBody1)
    Moments[0] = Mul(SimBody1->Ai0Body(), Scaled(Moments[1], -1.0));
  // Turned last, because the lines above still need Moments[1] in global axes. Against the ground
  // it keeps those axes.
  if (ibody2 > 0 && SimBody2) Moments[1] = Mul(SimBody2->Ai0Body(), Moments[1]);
  // With DoParallelForce the load is only stored in Force and Moments; nothing is added to the
  // bodies here.
  if (!run.Laws.DoParallelForce) AddForce(Force, Moments[0], Moments[1], TVector3{}, TVector3{}, true);
}

bool TSimCutJoint::JacobianWanted(const TRunData& run) { return run.Settings.Integration.Jacobian && run.Laws.AnalysisMode == 0; }

// The spring depends on the difference of the two bodies' motions, so the block towards the
// partner is the own block with its sign changed. A ground end or BlockJacobian leaves only the
// own blocks. The caller fills J11(1, 1), J11(2, 1) and J11(2, 2); the fourth part follows from
// symmetry.
void TSimCutJoint::HandCompliantJacobian(const TRunData& run) {
  J11(1, 2) = Transposed(J11(2, 1));
  if (run.Laws.DoParallelForce) return;
  const bool free1 = ibody1 > 0 && SimBody1;
  const bool free2 = ibody2 > 0 && SimBody2;
  if (free1) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
  if (free2) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
  if (free1 && free2 && !run.Settings.Integration.BlockJacobian) {
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) {
        J12(a, b) = J11(a, b);
        for (double& v : J12(a, b).m) v = -v;
      }
    SimBody2->AddJacobiBlock(ibody1, isubs1, J12);
    SimBody1->AddJacobiBlock(ibody2, isubs2, J12);
  }
}

// ---------------------------------------------------------------- generalized cut joint

TSimCutGeneralized::TSimCutGeneralized(TBasicElement* AParent) : TSimCutJoint(AParent, 6, 6) {
  auto* joint = dynamic_cast<TJoint*>(AParent);
  // Where the end's subsystem fixes the first translation, that constant offset goes into RoFict1
  // or RoFict2, the body points from which CalcConstraints measures the gap.
  auto fixed = [&run = RunOfNewElement()](int32_t isubs) {
    auto* s = run.State.GeneralSubsystem(isubs);
    return s && s->FixFirstTranslation();
  };
  if (joint && fixed(isubs1)) RoFict1 = joint->GetFirstTranslation(true);
  if (joint && fixed(isubs2)) RoFict2 = joint->GetFirstTranslation(false);
}

TSimCutGeneralized::~TSimCutGeneralized() = default;

TJointMotion& TSimCutJoint::Motion() {
  // The run-time joint's motion has precedence; OwnMotion serves a cut joint that has no run-time
  // joint.
  if (fSimJoint) return *fSimJoint;
  return OwnMotion;
}

// The clamp agrees with the six rows of AuxDerivative. Without a run-time joint the count is 0,
// and no equation is spent on joint coordinates.
int32_t TSimCutGeneralized::sNDOF() const { return fSimJoint ? std::clamp(fSimJoint->fsNDOF, 0, 6) : 0; }

void TSimCutGeneralized::SetSimJoint(TRunData& run, TSimJoint* Value) {
  TSimCutJoint::SetSimJoint(run, Value);
  AuxDerivative.assign(6, std::vector<double>(static_cast<size_t>(sNDOF()), 0.0));
}

void TSimCutGeneralized::Init(TRunData& run) {
  TSimCutJoint::Init(run);
  if (CompliantOnly) return;
  // A coordinate that moves both bodies must be listed once, or ComputeAuxiliary would count it
  // twice. Coordinates {1, 2, 5} and {1, 3} of one subsystem give IndexSet {1, 2, 3, 5}. With two
  // subsystems the sets stay apart, as each numbers its own coordinates.
  auto merge = [](std::vector<int32_t>& into, const std::vector<int32_t>& from) {
    for (int32_t c : from)
      if (std::find(into.begin(), into.end(), c) == into.end()) into.push_back(c);
  };
  IndexSet.clear();
  IndexSet2.clear();
  if (ibody1 != 0) merge(IndexSet, Coords(1));
  if (ibody2 != 0) merge(isubs2 == isubs1 ? IndexSet : IndexSet2, Coords(2));
  std::sort(IndexSet.begin(), IndexSet.end());
  std::sort(IndexSet2.begin(), IndexSet2.end());
}

// One equation is spread over several stores that have to move together, or a residual would be
// paired with the coefficients of another equation. Reaction rows and higher levels stay put when
// the pass does not form them.
void TSimCutGeneralized::SwapRows(int32_t i, int32_t j, int32_t levels, bool reactions) {
  if (i == j) return;
  const size_t a = static_cast<size_t>(i - 1), b = static_cast<size_t>(j - 1);
  std::swap(AuxDerivative[a], AuxDerivative[b]);
  if (!CompliantOnly) {
    std::swap(LocalDeriv1[a], LocalDeriv1[b]);
    if (HasDeriv2()) std::swap(LocalDeriv2[a], LocalDeriv2[b]);
  }
  if (reactions) std::swap(ReactionGeometry[a], ReactionGeometry[b]);
  for (int32_t l = 1; l <= levels; ++l) std::swap(Residual(l, i), Residual(l, j));
}

// Adds f times row k to row i in the stores in use. std::abs is needed because
// GaussComputeConstraint marks used pivot columns by a negative index while it calls this. Joint
// columns before fromAux are skipped, as they are already zero in row k.
void TSimCutGeneralized::AddRow(int32_t i, int32_t k, double f, int32_t levels, bool reactions, int32_t fromAux) {
  for (int32_t c = fromAux; c <= sNDOF(); ++c) Aux(i, c) += f * Aux(k, c);
  if (!CompliantOnly) {
    for (int32_t c : IndexSet) Deriv1(i, std::abs(c)) += f * Deriv1(k, std::abs(c));
    if (HasDeriv2())
      for (int32_t c : IndexSet2) Deriv2(i, std::abs(c)) += f * Deriv2(k, std::abs(c));
  }
  if (reactions)
    for (int32_t c = 1; c <= 6; ++c) Reaction(i, c) += f * Reaction(k, c);
  for (int32_t l = 1; l <= levels; ++l) Residual(l, i) += f * Residual(l, k);
}

// Uses the indices without std::abs, so it may run only while IndexSet and IndexSet2 carry no
// negative marks. That holds in the first step of GaussComputeConstraint, its caller.
void TSimCutGeneralized::ScaleRow(int32_t i, double d, int32_t levels, bool reactions, int32_t fromAux) {
  for (int32_t c = fromAux; c <= sNDOF(); ++c) Aux(i, c) *= d;
  if (!CompliantOnly) {
    for (int32_t c : IndexSet) Deriv1(i, c) *= d;
    if (HasDeriv2())
      for (int32_t c : IndexSet2) Deriv2(i, c) *= d;
  }
  if (reactions)
    for (int32_t c = 1; c <= 6; ++c) Reaction(i, c) *= d;
  for (int32_t l = 1; l <= levels; ++l) Residual(l, i) *= d;
}

// Works from the joint's present coordinates, not from the written points. Afterwards
// AijAdditional * A2 equals A * A1, and LocalPoints[1] is the joint's end point seen from body 2.
// A joint whose second end is the ground is left as it is.
void TSimCutGeneralized::ComputeAutoDetection(TRunData& run) {
  auto* joint = dynamic_cast<TJoint*>(Parent);
  TSimSubsystem* parent = ParentSubsystem(run);
  if (!joint || !joint->fAutoDetection || ibody2 == 0 || !SimBody1 || !SimBody2 || !parent) return;
  // the joint's relative position and rotation for the present coordinates (body-1 frame)
  TVector3 r;
  TMatrix3 A;
  if (!NumericOnly) {
    NormRec record{};
    const int32_t offset = fSimJoint && fSimJoint->fJoint ? fSimJoint->fJoint->OfsetIndex : 0;
    CallDoConstr(&record, parent->xss[0].data(), parent->xss[1].data(), offset + JointIndex, isubsParent);
    r = {record.rij[0], record.rij[1], record.rij[2]};
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) A(i, j) = record.aij[i - 1][j - 1];
  } else {
    TJointMotion& m = Motion();
    CalcRelativeKinematics(*joint, m, false, true);
    r = m.r12;
    // A12 runs the other way round than the record's aij, hence the transposition; CalcConstraints
    // swaps the indices for the same reason.
    A = Transposed(m.A12);
  }
  const TMatrix3& A1 = SimBody1->Ai0Body();
  const TMatrix3& A2 = SimBody2->Ai0Body();
  AijAdditional = Mul(A, Mul(A1, Transposed(A2)));
  // the point carried from body 1's frame into body 2's
  const TVector3 p = Add(SimBody1->Ri0Body(), MulT(A1, r));
  LocalPoints[1] = Mul(A2, Sub(p, SimBody2->Ri0Body()));
}

// The order of the steps matters. Residuals and rows must refer to the same point before the first
// row operation, empty rows go before the elimination, and NLocalEquations must stand before a
// force is formed. Without the parent subsystem or one of the bodies the method returns with the
// rows cleared.
void TSimCutGeneralized::CalcConstraints(TRunData& run, bool Prediction) {
  TCutJointRun& cuts = run.CutJoints;
  // 1.
  ZeroRows(run);
  isCompliant = CurrentCompliant(run, Prediction);
  TSimSubsystem* parent = ParentSubsystem(run);
  if (!parent || !SimBody1 || !SimBody2) return;
  // 2. the joint's relative motion: the task library's record, or the model joint's
  if (!NumericOnly) {
    double* x = Prediction ? parent->IntegrSet.pred_[0].data() : parent->xss[0].data();
    double* v = Prediction ? parent->IntegrSet.pred_[1].data() : parent->xss[1].data();
    const int32_t offset = fSimJoint && fSimJoint->fJoint ? fSimJoint->fJoint->OfsetIndex : 0;
    CallDoConstr(&GenerJoint, x, v, offset + JointIndex, isubsParent);
  } else if (TJoint* joint = ModelJoint) {
    TJointMotion& m = Motion();
    CalcRelativeKinematics(*joint, m, Prediction, true);
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) GenerJoint.aij[i - 1][j - 1] = m.A12(j, i);
    const TVector3* src[5] = {&m.r12, &m.v12, &m.om12, &m.w12, &m.e12};
    double* dst[5] = {GenerJoint.rij, GenerJoint.vij, GenerJoint.omij, GenerJoint.acc, GenerJoint.acca};
    for (int32_t k = 0; k < 5; ++k)
      for (int32_t i = 1; i <= 3; ++i) dst[k][i - 1] = (*src[k])(i);
  }
  auto vec = [](const double* d) { return TVector3{d[0], d[1], d[2]}; };
  TMatrix3 A;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) A(i, j) = GenerJoint.aij[i - 1][j - 1];
  // 3.
  const int32_t L = isCompliant ? 2 : std::clamp(cuts.ConstraintLevels, 1, 3);
  const bool reactions = cuts.ComputeCutReactions || isCompliant;
  // 4.
  if (reactions)
    for (int32_t i = 1; i <= 6; ++i) {
      // Starts as minus the identity, row i against load component i, and goes through the later
      // row operations with the equations. In the end each row tells which load its reduced
      // equation transmits.
      ReactionGeometry[static_cast<size_t>(i - 1)].fill(0.0);
      Reaction(i, i) = -1.0;
    }
  // 5. the joint frames
  TVector3 P1, P2;
  int32_t index1 = IndexPoints[0], index2 = IndexPoints[1];
  SimBody1->GetBodyPoint(RoFict1, P1, index1, false);
  SimBody2->GetBodyPoint(RoFict2, P2, index2, false);
  const TMatrix3 A10m = SimBody1->Ai0Body();
  const TMatrix3 A20m = SimBody2->Ai0Body();
  A10don = A10m;
  A20don = A20m;
  TVector3 V1{}, V2{}, w1{}, w2{}, a1{}, a2{}, e1{}, e2{};
  TVector3 v = vec(GenerJoint.vij), om = vec(GenerJoint.omij), w = vec(GenerJoint.acc), e = vec(GenerJoint.acca);
  // The joint's motion is given in body 1's axes; r here and v, om, w and e below are turned into
  // global axes before they are compared with the bodies.
  const TVector3 r = MulT(A10m, vec(GenerJoint.rij));
  if (L >= 2 || isCompliant) {
    V1 = Add(SimBody1->Vi0Body(), Cross(SimBody1->Omi0Body(), Sub(P1, SimBody1->Ri0Body())));
    V2 = Add(SimBody2->Vi0Body(), Cross(SimBody2->Omi0Body(), Sub(P2, SimBody2->Ri0Body())));
    w1 = SimBody1->Omi0Body();
    w2 = SimBody2->Omi0Body();
    v = MulT(A10m, v);
    om = MulT(A10m, om);
  }
  if (L > 2) {
    // the accelerations of the joint points
    auto pointAcc = [](TSimCustomBody* b, const TVector3& p) {
      const TVector3 d = Sub(p, b->Ri0Body());
      const TVector3& wb = b->Omi0Body();
      // The origin's acceleration plus the tangential and the centripetal part of the lever d.
      return Add(b->Wi0Body(), Add(Cross(b->Ei0Body(), d), Cross(wb, Cross(wb, d))));
    };
    a1 = pointAcc(SimBody1, P1);
    a2 = pointAcc(SimBody2, P2);
    e1 = SimBody1->Ei0Body();
    e2 = SimBody2->Ei0Body();
    w = MulT(A10m, w);
    e = MulT(A10m, e);
  }
  // 6. relative orientation and its residual
  const TMatrix3 Ar = Mul(Transposed(A20don), Mul(A, A10don));
  TVector3 eR = RotationResidual(Ar);
  // 7.-9.
  TVector3 eT = Add(Sub(P1, P2), r);
  TVector3 eV{}, eW{}, eA{}, eE{};
  if (L >= 2 || isCompliant) {
    // The time derivative of eT: r is carried round by body 1, which gives w1 x r, and changes at
    // the rate v within it.
    eV = Add(Add(Cross(w1, r), Sub(V1, V2)), v);
    eW = Add(Sub(w1, w2), om);
  }
  if (L > 2 && !isCompliant) {
    // One more derivative brings the Coriolis term 2 w1 x v and the tangential and centripetal
    // terms of r. The term w1 x om in eE arises likewise, as om is given in axes that turn with
    // body 1.
    eA = Add(Add(Add(Scaled(Cross(w1, v), 2.0), Sub(a1, a2)), Add(w, Cross(e1, r))), Cross(w1, Cross(w1, r)));
    eE = Add(Add(Cross(w1, om), Sub(e1, e2)), e);
  }
  // 10. the translational residuals referred to the inertial origin
  if (!isCompliant) {
    // The bodies' rows give the velocity at the global origin, T = V - Omega x P = V + P x Omega,
    // so the residuals are moved there in the same way. A spring keeps P2 as its reference, and
    // ReferRowsTo moves its rows instead.
    eT = Add(eT, Cross(P2, eR));
    if (L > 1) eV = Add(eV, Cross(P2, eW));
    if (L > 2) eA = Add(eA, Cross(P2, eE));
  }
  // 11.
  for (int32_t i = 1; i <= 3; ++i) {
    Residual(1, i) = eT(i);
    Residual(1, i + 3) = eR(i);
    if (L > 1) {
      Residual(2, i) = eV(i);
      Residual(2, i + 3) = eW(i);
    }
    if (L > 2) {
      Residual(3, i) = eA(i);
      Residual(3, i + 3) = eE(i);
    }
  }
  // 12. the joint's own coordinates
  const int32_t ndof = sNDOF();
  if (static_cast<int32_t>(AuxDerivative.size()) != 6 || static_cast<int32_t>(AuxDerivative.front().size()) != ndof)
    AuxDerivative.assign(6, std::vector<double>(static_cast<size_t>(ndof), 0.0));
  for (int32_t k = 0; k < ndof; ++k) {
    const size_t row = static_cast<size_t>(fSimJoint->sCoorIndex + k);
    if (row >= parent->SJointMatrix.size()) continue;
    auto& s = parent->SJointMatrix[row];
    TVector3 T{s[0], s[1], s[2]}, W{s[3], s[4], s[5]};
    if (!NumericOnly) {
      if (isubs1 != isubsParent && ibody1 != 0) {
        if (ibody2 > 0 && isubs2 == isubsParent) T = Sub(T, Cross(P2, W));
        T = MulT(A10m, T);
        W = MulT(A10m, W);
        if (!isCompliant) T = Add(T, Cross(P2, W));
      } else if (isubs2 != isubsParent && ibody2 >= 1 && !isCompliant && !parent->fNumericEquations) {
        T = Add(T, Cross(P2, W));
      } else if (!parent->fNumericEquations && parent->PositionPresented && !isCompliant) {
        T = Add(T, Cross(parent->ssPosition, W));
      }
      // Stored before the compliant shift below, so that this shift reaches Aux alone and not the
      // parent's SJointMatrix.
      s[0] = T.x, s[1] = T.y, s[2] = T.z, s[3] = W.x, s[4] = W.y, s[5] = W.z;
      // a compliant joint's rows are referred to P2 (its residuals and its force are):
      // within the parent subsystem the joint's own translation is referred to the origin
      if (isCompliant && isubs1 == isubsParent && isubs2 == isubsParent) {
        if (!parent->fNumericEquations && parent->PositionPresented) T = Add(T, Cross(parent->ssPosition, W));
        T = Sub(T, Cross(P2, W));
      }
    }
    for (int32_t i = 1; i <= 3; ++i) {
      Aux(i, k + 1) = T(i);
      Aux(i + 3, k + 1) = W(i);
    }
  }
  // 13. the Jacobian rows of the two bodies
  if (!CompliantOnly) {
    // Body 1 enters with +1 and body 2 with -1, as in PointRow. Within one subsystem both go into
    // LocalDeriv1; a ground end has no coordinates and is left out.
    if (TSimSubsystem* s = Subsystem1(run); s && ibody1 > 0)
      s->FormJacobianMatrixForGeneralized(Coords(1), LocalDeriv1, false, 1);
    if (TSimSubsystem* s = Subsystem2(run); s && ibody2 > 0) {
      if (isubs2 == isubs1)
        s->FormJacobianMatrixForGeneralized(Coords(2), LocalDeriv1, true, -1);
      else if (HasDeriv2())
        s->FormJacobianMatrixForGeneralized(Coords(2), LocalDeriv2, false, -1);
    }
  }
  // the bodies' rows are referred to the origin: a compliant joint's to P2, as its residuals
  if (isCompliant && !CompliantOnly) ReferRowsTo(P2);
  // 14. rows on which nothing depends are dropped
  int32_t nequations = 6;
  if (!CompliantOnly) {
    nequations = 0;
    // For a loop that moves only in the plane of axes 1 and 2, rows 3, 4 and 5 have no
    // coefficients and three equations stay. Kept rows are swapped forward so that 1..nequations
    // has no gaps; a row swapped back in exchange was already found empty.
    for (int32_t i = 1; i <= 6; ++i) {
      bool empty = true;
      for (int32_t c : IndexSet) empty = empty && std::fabs(Deriv1(i, c)) <= kEmptyRow;
      if (HasDeriv2())
        for (int32_t c : IndexSet2) empty = empty && std::fabs(Deriv2(i, c)) <= kEmptyRow;
      for (int32_t k = 1; k <= ndof; ++k) empty = empty && std::fabs(Aux(i, k)) <= kEmptyRow;
      if (empty) {
        double residual = 0.0;
        for (int32_t l = 1; l <= L; ++l) residual += std::fabs(Residual(l, i));
        // No coordinate can change this residual, so the joint cannot be closed: the run gets
        // status 19, and 1e20 replaces the sum of squares.
        if (residual > kEmptyRow) {
          run.State.SimStatus = 19;
          cuts.ConstraintError[0] = 1e20;
        }
        continue;
      }
      ++nequations;
      SwapRows(nequations, i, L, reactions);
      // The squares are added to what ConstraintError already holds; it is not reset here. A
      // spring's residual is its deflection and does not count as an error.
      if (!isCompliant)
        for (int32_t l = 1; l <= std::min(L, 2); ++l)
          cuts.ConstraintError[l - 1] += Residual(l, nequations) * Residual(l, nequations);
    }
  }
  // 15., 16.
  int32_t ndepend = 0;
  GaussComputeConstraint(run, nequations, ndepend);
  // Six live rows and a joint with one degree of freedom leave 6 - 1 = 5 equations; one dependent
  // row among them makes it 4.
  NLocalEquations = std::max(nequations - ndof - ndepend, 0);
  SetStiff(isCompliant);
  if (!isCompliant) return;
  // 17. the compliant force
  ComputeDG0(false);
  CompliantForce();
  ApplyCompliant(run, P1, P2);
  // 18. the compliant Jacobian
  CompliantMomentShift = TVector3{};
  if (!JacobianWanted(run)) return;
  CompliantMomentShift = P2;
  // Done only after the force is formed: CompliantForce needs the moments about P2, the Jacobian
  // blocks take them about the global origin. The force columns 1 to 3 are read and not changed,
  // so the update can be made in place.
  for (int32_t i = 1; i <= 6; ++i)
    for (int32_t j = 1; j <= 3; ++j) {
      const TVector3 f{Reaction(i, 1), Reaction(i, 2), Reaction(i, 3)};
      Reaction(i, j + 3) += Cross(P2, f)(j);
    }
  const double f = run.State.Alpha * cDamping + run.State.Alpha2 * cStiffness;
  double K[6][6] = {};
  // K is f times the product of the reaction rows with themselves, over the equation rows behind
  // the joint's own. It is symmetric, so one half is computed and mirrored.
  for (int32_t a = 1; a <= 6; ++a)
    for (int32_t b = 1; b <= a; ++b) {
      double s = 0.0;
      for (int32_t i = 1; i <= NLocalEquations; ++i) s += Reaction(ndof + i, a) * Reaction(ndof + i, b);
      K[a - 1][b - 1] = K[b - 1][a - 1] = f * s;
    }
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) {
      J11(1, 1)(i, j) = K[i - 1][j - 1];
      J11(2, 1)(i, j) = K[i + 2][j - 1];
      J11(2, 2)(i, j) = K[i + 2][j + 2];
    }
  HandCompliantJacobian(run);
}

void TSimCutGeneralized::ReferRowsTo(const TVector3& P) {
  // the velocity of the point P of a body: T + Omega x P = T - P x Omega
  auto refer = [&P](std::vector<std::vector<double>>& rows, const std::vector<int32_t>& columns) {
    // Rows 1 to 3 must still be the translation and rows 4 to 6 the rotation, so this has to come
    // before the first SwapRows.
    if (rows.size() < 6) return;
    for (int32_t c : columns) {
      if (c < 1 || static_cast<size_t>(c) > rows.front().size()) continue;
      const size_t j = static_cast<size_t>(c - 1);
      const TVector3 shift = Cross(P, TVector3{rows[3][j], rows[4][j], rows[5][j]});
      rows[0][j] -= shift.x, rows[1][j] -= shift.y, rows[2][j] -= shift.z;
    }
  };
  refer(LocalDeriv1, IndexSet);
  if (HasDeriv2()) refer(LocalDeriv2, IndexSet2);
}

// Orders the rows into three runs: the joint's own coordinates in 1..ndof, then the independent
// equations, then ndepend dependent ones at the end.
void TSimCutGeneralized::GaussComputeConstraint(TRunData& run, int32_t nequations, int32_t& ndepend) {
  TCutJointRun& cuts = run.CutJoints;
  const int32_t L = isCompliant ? 2 : std::clamp(cuts.ConstraintLevels, 1, 3);
  const bool reactions = cuts.ComputeCutReactions || isCompliant;
  ndepend = 0;
  const int32_t ndof = sNDOF();
  // 1. the joint coordinates eliminated (Gauss-Jordan)
  for (int32_t k = 1; k <= ndof; ++k) {
    int32_t p = k;
    for (int32_t i = k + 1; i <= nequations; ++i)
      if (std::fabs(Aux(i, k)) > std::fabs(Aux(p, k))) p = i;
    // Either the remaining rows do not determine joint coordinate k, or there are fewer rows than
    // coordinates and p starts beyond nequations. Status 43 reports it, and ndepend is still 0.
    if (p > nequations || std::fabs(Aux(p, k)) < kAuxPivot) {
      run.State.SimStatus = 43;
      return;
    }
    // Elimination runs upwards as well as downwards, so that an auxiliary row ends with a single 1
    // in its own column. ComputeAuxiliary relies on this when it reads a coordinate from one row.
    ScaleRow(p, 1.0 / Aux(p, k), L, reactions, k);
    SwapRows(p, k, L, reactions);
    for (int32_t i = 1; i <= nequations; ++i) {
      if (i == k) continue;
      const double f = Aux(i, k);
      if (f != 0.0) AddRow(i, k, -f, L, reactions, k);
    }
  }
  // 2. rows that depend on the others move to the end
  if (CompliantOnly || !cuts.ComputeCutReactions || ComputedCompliant) return;
  int32_t row = ndof + 1;
  // Rows (2, 4) and (1, 2): the first takes pivot 4 in column 2, f = 2 / 4 = 0.5 turns the second
  // into (0, 0), so it goes to the end and ndepend becomes 1. In that case row does not advance,
  // because the row swapped in is still untested.
  while (row <= nequations - ndepend) {
    double best = 0.0;
    int32_t at = 0;
    bool second = false;
    for (int32_t& c : IndexSet)
      if (c > 0 && std::fabs(Deriv1(row, c)) > best) best = std::fabs(Deriv1(row, c)), at = c, second = false;
    if (HasDeriv2())
      for (int32_t& c : IndexSet2)
        if (c > 0 && std::fabs(Deriv2(row, c)) > best) best = std::fabs(Deriv2(row, c)), at = c, second = true;
    if (best >= kDependentPivot) {
      std::vector<int32_t>& set = second ? IndexSet2 : IndexSet;
      // The negative sign bars the column from later pivot searches, which skip c <= 0.
      for (int32_t& c : set)
        if (c == at) c = -c;
      const double pivot = second ? Deriv2(row, at) : Deriv1(row, at);
      for (int32_t i = row + 1; i <= nequations - ndepend; ++i) {
        const double f = (second ? Deriv2(i, at) : Deriv1(i, at)) / pivot;
        // Starting at ndof + 1 leaves the joint columns out; the first step has already made them
        // zero in these rows.
        if (f != 0.0) AddRow(i, row, -f, L, cuts.ComputeCutReactions, ndof + 1);
      }
      ++row;
    } else {
      SwapRows(row, nequations - ndepend, L, cuts.ComputeCutReactions);
      ++ndepend;
    }
  }
  // The marks must come off, since ComputeAuxiliary and CorrectForce use the indices directly as
  // column numbers.
  for (int32_t& c : IndexSet) c = std::abs(c);
  for (int32_t& c : IndexSet2) c = std::abs(c);
}

// ---------------------------------------------------------------- output

void ComputeCutJointCenterMoments(TSimSubsystem& s) {
  // Expects the moments of moving bodies in body axes, as ApplyCompliant leaves them outside
  // method 9. Body 1 bears -Force and body 2 +Force, hence the opposite signs of the two lever
  // terms. The moment of a ground end passes through unchanged.
  for (int32_t i = 0; i < s.CutJointList.Count(); ++i) {
    auto* C = CutJointOf(s.CutJointList[i]);
    if (!C) continue;
    // the moments in global axes, moved to the centres by the force's lever
    TVector3 m1 = C->Moments[0], m2 = C->Moments[1];
    if (C->SimBody1 && C->ibody1 > 0) {
      m1 = MulT(C->SimBody1->Ai0Body(), m1);
      if (C->SimBody1->rcPresented) m1 = Sub(m1, Cross(C->Force, MulT(C->SimBody1->Ai0Body(), C->SimBody1->rc)));
    }
    if (C->SimBody2 && C->ibody2 > 0) {
      m2 = MulT(C->SimBody2->Ai0Body(), m2);
      if (C->SimBody2->rcPresented) m2 = Add(m2, Cross(C->Force, MulT(C->SimBody2->Ai0Body(), C->SimBody2->rc)));
    }
    C->centerMoment = {m1, m2};
  }
}

void AddCutJointReactions(const TRunData& run, int32_t isubs, const TCutJointReaction& JointReaction) {
  // Reads centerMoment, so ComputeCutJointCenterMoments has to run first. The lists of all
  // subsystems are searched, because a joint can be held by a subsystem other than those of its
  // bodies. The load on a body is subtracted, and body 1 bears -Force, which gives the plus sign
  // there. A joint with both ends in isubs contributes to both bodies.
  for (int32_t k = 1; k <= run.State.SubsystemCount(); ++k) {
    auto* s = run.State.SubsystemAsSim(k);
    if (!s) continue;
    for (int32_t i = 0; i < s->CutJointList.Count(); ++i) {
      auto* C = CutJointOf(s->CutJointList[i]);
      if (!C || (C->isubs1 != isubs && C->isubs2 != isubs)) continue;
      if (C->isubs1 == isubs) {
        // Force and moment are passed as they act on body 2, the moment about its centre of mass.
        if (JointReaction && C->SimJoint()) JointReaction(C->SimJoint(), C->SimBody2, C->Force, C->centerMoment[1]);
        if (C->ibody1 > 0 && C->SimBody1) {
          C->SimBody1->RForce = Add(C->SimBody1->RForce, C->Force);
          C->SimBody1->RMoment = Sub(C->SimBody1->RMoment, C->centerMoment[0]);
        }
      }
      if (C->ibody2 >= 1 && C->isubs2 == isubs && C->SimBody2) {
        C->SimBody2->RForce = Sub(C->SimBody2->RForce, C->Force);
        C->SimBody2->RMoment = Sub(C->SimBody2->RMoment, C->centerMoment[1]);
      }
    }
  }
}

}  // namespace qw
