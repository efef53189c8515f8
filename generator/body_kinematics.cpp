// The direct method's body kinematics: each body's state is its parent's
// state composed with the relative motion of its tree joint; the partial
// velocities of the ancestors' coordinates are carried down from the parent.
#include "generator/body_kinematics.h"

#include <algorithm>
#include <string>

#include "foundation/qw_exception.h"
#include "generator/composite_kinematics.h"
#include "generator/expression_printing.h"
#include "generator/force_derivation.h"
#include "generator/joint_kinematics.h"
#include "generator/kinematics_util.h"
#include "generator/mass_matrix.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"

namespace qw {

using namespace kin;

// Builds symbolic expressions for the motion of the bodies and stores them in their TSBody
// records. StartBodyKinematics has to run first, since it sizes the tables by BodyCount and takes
// the flags of the model. A sweep function then handles one body: BeginBodyStep calls that same
// function for an unfinished parent, ComposeAbsoluteState forms the sums, and the results are
// moved into the record. The polynomials are released by hand, so a temporary is either freed or
// handed over to a longer-lived owner. SmallOrderLimit is global state that the steps change on
// the way and leave at 2.
std::vector<std::vector<TBodyPartial>> BodyPartials;
// Besides 0 (not derived) and 1 (finished), a mark of 2 means that the body is waiting for its
// parent; TreeJointParentFirst uses it to find loops.
std::vector<int32_t> BodyDoneMarks;
std::vector<std::unique_ptr<TSeparateBodyRecord>> SeparateBodyRecords;

// The vectors' elements need FreeVec3 one by one, because destroying the containers does not
// release the polynomials behind them.
TSeparateBodyRecord::~TSeparateBodyRecord() {
  for (Coordin_& v : B) FreeVec3(v);
  for (Coordin_& v : D) FreeVec3(v);
  FreeVec3(Position);
  FreeMat3(Inertia);
  FreeVec3(Gyroscopic);
}

namespace {

TQWMBSObject* SweepModel = nullptr;
// Decides whether DeriveBodyKinematics adds the products of the partial velocities with the
// ApSymbols entries to the accelerations.
bool NonlinearEquations = true;
// Selects the small-order limit in BeginBodyStep: 2 with constraints, 1 without.
bool HasConstraints = false;

void FreePartials(std::vector<TBodyPartial>& list) {
  for (TBodyPartial& p : list) {
    FreeVec3(p.B);
    FreeVec3(p.D);
  }
  list.clear();
}

// the subsystem record whose owner owns the joint (the main model's record
// stands for a joint of the generation's own model)
const TSyntSubsystem* GroundOf(const TJointInfoRecord& info) {
  const TBasicElement* owner = info.Joint ? info.Joint->GetElOwner() : nullptr;
  // The main model's record has no owner, so the model itself is turned into null to match it in
  // the search below.
  if (owner == SweepModel) owner = nullptr;
  for (const auto& s : SyntSubsystemList)
    if (s && s->Owner == owner) return s.get();
  // An owner without a record of its own falls back to the first record that has no owner; the
  // result is null only when there is none of those either.
  for (const auto& s : SyntSubsystemList)
    if (s && !s->Owner) return s.get();
  return nullptr;
}

}  // namespace

TSBody& BodyRecord(int32_t b) {
  if (b < 0 || b >= static_cast<int32_t>(SBodyList.size()) || !SBodyList[static_cast<size_t>(b)])
    throw EQWError("body " + std::to_string(b) + " has no record of the generation");
  return *SBodyList[static_cast<size_t>(b)];
}

// copies of the parent body's position, orientation, velocity, angular velocity and,
// when asked, accelerations; for the ground the base of the joint's subsystem, whose
// position the joint point takes on
void TakeParentState(TJointInfoRecord& info, int32_t p, Coordin_& rp, TransMatr& Ap, Coordin_& vp, Coordin_& wp,
                     Coordin_* ap, Coordin_* ep) {
  if (p >= 1) {
    const TSBody& P = BodyRecord(p);
    rp = Copy(P.ri0);
    Ap = Copy(P.Ai0);
    vp = Copy(P.vi0);
    wp = Copy(P.omi0);
    if (ap) *ap = Copy(P.aci0);
    if (ep) *ep = Copy(P.ei0);
    return;
  }
  const TSyntSubsystem* g = GroundOf(info);
  if (g) {
    rp = Copy(g->basePosition);
    Ap = Copy(g->baseOrientation);
  } else {
    // Without a subsystem record the base is the global frame itself: unit orientation, with rp
    // left as the caller passed it.
    Ap = Identity();
  }
  for (int k = 1; k <= 3; ++k) {
    // A copy is added because the caller still needs rp for the position sum. The change goes into
    // the joint's record, not into a local value.
    ReihePtr b = CopyPoly(rp[k]);
    AddInto(info.JointPoint[k], b);
  }
}

namespace {

// a x b, optimised
Coordin_ CrossOpt(const Coordin_& a, const Coordin_& b) {
  Coordin_ c = CrossVec3(a, b);
  Optimize(c);
  return c;
}

}  // namespace

void StartBodyKinematics(TQWMBSObject& model) {
  // Whatever an earlier run left is released first; the resizes below would otherwise keep its
  // entries.
  FreeBodyKinematics();
  SweepModel = &model;
  NonlinearEquations = model.EquationType == etNonlinear;
  HasConstraints = model.fNConstraints > 0;
  // The extra entry lets body numbers serve as indices directly: with 3 bodies the tables have 4
  // entries and entry 0 stays unused.
  BodyPartials.resize(static_cast<size_t>(BodyCount) + 1);
  BodyDoneMarks.assign(static_cast<size_t>(BodyCount) + 1, 0);
  SeparateBodyRecords.resize(static_cast<size_t>(BodyCount) + 1);
  StartForceArrays(model);
  StartMassMatrix();
  StartCompositeRecords();
}

bool SweepHasConstraints() { return HasConstraints; }

void ClearBodyDoneMarks() { std::fill(BodyDoneMarks.begin(), BodyDoneMarks.end(), 0); }

void FreeBodyKinematics() {
  // The partial velocities must be freed before the lists are cleared, whereas the separate-body
  // records release theirs in their destructor.
  for (auto& list : BodyPartials) FreePartials(list);
  BodyPartials.clear();
  BodyDoneMarks.clear();
  SeparateBodyRecords.clear();
  FreeCompositeRecords();
}

int32_t TreeJointParentFirst(int32_t i, void (*derive)(int32_t)) {
  if (i < 1 || i >= static_cast<int32_t>(BodyDoneMarks.size()))
    throw EQWError("body " + std::to_string(i) + " is outside the sweep of the bodies");
  // Joint numbers start at 1, so 0 is free to tell the caller that nothing is left to do.
  if (BodyDoneMarks[static_cast<size_t>(i)] == 1) return 0;
  const int32_t j = BodyJoint[static_cast<size_t>(i)];
  if (j < 1 || j > static_cast<int32_t>(JointInfo.size()))
    throw EQWError("body " + std::to_string(i) + " has no tree joint");
  const int32_t p = JointInfo[static_cast<size_t>(j) - 1].Body1;
  if (p == i) throw EQWError("body " + std::to_string(i) + " is its own parent");
  if (p >= 1) {
    // The mark is set before the parent is looked at. If body 2 hangs on 3 and 3 on 2, deriving 2
    // marks it, derive(3) marks 3, finds 2 still marked and throws instead of recursing forever.
    BodyDoneMarks[static_cast<size_t>(i)] = 2;
    if (BodyDoneMarks[static_cast<size_t>(p)] == 2) throw EQWError("the tree of bodies has a loop");
    derive(p);
  }
  return j;
}

// Frees what the step still holds; a sweep that wants to keep a member has to move it out first,
// as both do with Ai0.
TBodyStep::~TBodyStep() {
  for (Coordin_* x : {&rp, &vp, &wp, &ap, &ep}) FreeVec3(*x);
  FreeMat3(Ap);
  FreeMat3(Ai0);
}

bool BeginBodyStep(int32_t i, void (*derive)(int32_t), bool optimizeRelative, bool parentAccelerations, TBodyStep& s) {
  s.Joint = TreeJointParentFirst(i, derive);
  if (s.Joint == 0) return false;
  s.Info = &JointInfo[static_cast<size_t>(s.Joint) - 1];
  s.Parent = s.Info->Body1;
  // Kinds below 4 take their relative motion from the joint's own derivation and kind 4 from the
  // fictitious-joint one; for higher kinds only a unit orientation is set.
  if (s.Info->Kind < 4) {
    DeriveJointKinematics(s.Joint, s.Rel, true);
    if (optimizeRelative) {
      Optimize(s.Rel.r);
      Optimize(s.Rel.v);
    }
  } else if (s.Info->Kind == 4) {
    DeriveFictJointKinematics(s.Joint, s.Rel);
  } else {
    s.Rel.A = Identity();
  }
  // the parent's state; the ground's is the base of the joint's subsystem
  TakeParentState(*s.Info, s.Parent, s.rp, s.Ap, s.vp, s.wp, parentAccelerations ? &s.ap : nullptr,
                  parentAccelerations ? &s.ep : nullptr);
  // Set after the recursion into the parent, because a finished parent step leaves the limit at 2.
  SmallOrderLimit = HasConstraints ? 2 : 1;
  // Both matrices lead from the outer frame to the inner one, so the parent's stands on the right
  // and is applied first.
  s.Ai0 = MulMat3(s.Rel.A, s.Ap);
  Optimize(s.Ai0);
  return true;
}

namespace {

// the absolute state of the direct method and of separate bodies; the
// parent's accelerations enter only when the step copied them
struct TAbsoluteState {
  TAbsoluteState() = default;
  ~TAbsoluteState() {
    for (Coordin_* x : {&rrel0, &ri, &vi, &wi, &ei, &ai}) FreeVec3(*x);
  }
  TAbsoluteState(const TAbsoluteState&) = delete;
  TAbsoluteState& operator=(const TAbsoluteState&) = delete;
  Coordin_ rrel0{};  // the relative position in global axes
  Coordin_ ri{}, vi{}, wi{}, ei{}, ai{};
};

void ComposeAbsoluteState(const TBodyStep& s, TAbsoluteState& out) {
  const TRelativeKinematics& rel = s.Rel;
  // Replaces the limit chosen in BeginBodyStep, so the sums of the state are formed with 1 whether
  // or not the model has constraints.
  SmallOrderLimit = 1;
  // position
  out.rrel0 = MulMat3Vec(true, s.Ap, rel.r);
  out.ri = Sum(s.rp, out.rrel0);

  // angular velocity and acceleration, body frame
  if (s.Parent >= 1) {
    // The joint's angular velocity is given in the body's axes and the parent's in the parent's,
    // so it is turned back by the transpose, added there, and the sum turned into the body's axes.
    Coordin_ w = MulMat3Vec(true, rel.A, rel.om);
    Reduce(w);
    Coordin_ s1 = Sum(s.wp, w);
    Reduce(s1);
    Optimize(s1);
    out.wi = MulMat3Vec(false, rel.A, s1);
    Coordin_ e1 = MulMat3Vec(true, rel.A, rel.eps);
    // The parent's rotation also turns the joint's angular velocity, which adds wp x w to the
    // angular acceleration.
    Coordin_ e2 = CrossOpt(s.wp, w);
    Coordin_ s2 = Sum(s.ep, e1);
    AddInto(s2, e2);
    Reduce(s2);
    Optimize(s2);
    out.ei = MulMat3Vec(false, rel.A, s2);
    for (Coordin_* x : {&w, &s1, &e1, &e2, &s2}) FreeVec3(*x);
  } else {
    // The ground does not rotate, so the relative rates are already the absolute ones.
    out.wi = Copy(rel.om);
    out.ei = Copy(rel.eps);
  }

  // velocity and acceleration, global
  Coordin_ c1 = CrossOpt(s.wp, rel.r);
  Coordin_ sv = Sum(rel.v, c1);
  Coordin_ s0 = MulMat3Vec(true, s.Ap, sv);
  out.vi = Sum(s.vp, s0);
  Coordin_ ex = CrossOpt(s.ep, rel.r);
  // c1 already holds wp x r, so a second product with wp gives the centripetal term wp x (wp x r).
  Coordin_ ww = CrossOpt(s.wp, c1);
  Coordin_ cv = CrossOpt(s.wp, rel.v);
  // The Coriolis term is 2 wp x v.
  for (int k = 1; k <= 3; ++k) ScalePoly(cv[k], 2.0);
  Coordin_ acc = Copy(rel.a);
  for (Coordin_* x : {&ex, &ww, &cv}) AddInto(acc, *x);
  Coordin_ acc0 = MulMat3Vec(true, s.Ap, acc);
  out.ai = Sum(s.ap, acc0);
  for (Coordin_* x : {&c1, &sv, &s0, &ex, &ww, &cv, &acc, &acc0}) FreeVec3(*x);
}

}  // namespace

void DeriveBodyKinematics(int32_t i) {
  TBodyStep step;
  if (!BeginBodyStep(i, DeriveBodyKinematics, true, true, step)) return;
  const int32_t j = step.Joint, p = step.Parent;
  TJointInfoRecord& info = *step.Info;
  TRelativeKinematics& rel = step.Rel;
  const TransMatr& Ap = step.Ap;
  TransMatr& Ai0 = step.Ai0;
  TAbsoluteState st;
  ComposeAbsoluteState(step, st);
  const Coordin_& rrel0 = st.rrel0;
  Coordin_ &ri = st.ri, &vi = st.vi, &wi = st.wi, &ei = st.ei, &ai = st.ai;

  // partial velocities of the direct method
  std::vector<TBodyPartial>& own = BodyPartials[static_cast<size_t>(i)];
  FreePartials(own);
  if (GenerationMethodCode == 0) {
    const int32_t joints = static_cast<int32_t>(JointInfo.size());
    const std::vector<int32_t>& depends = BodyJointMatrix[static_cast<size_t>(i)];
    // Walks through the parent's list in step with the joints, so both lists must be in joint
    // order. If the parent depends on joint 1 (two coordinates) and joint 3 (one), and the body
    // hangs on joint 2, the body's list gets parent entries 0 and 1, its own, then parent entry 2.
    size_t parentAt = 0;
    for (int32_t k = 1; k <= joints; ++k) {
      if (k == j) {
        const int32_t n = static_cast<int32_t>(rel.Partials.size());
        tSyntJoint* sj = SyntJointList.size() >= static_cast<size_t>(j) ? SyntJointList[static_cast<size_t>(j) - 1].get()
                                                                          : nullptr;
        if (sj) {
          for (Coordin_& x : sj->DJointMatrix) FreeVec3(x);
          for (Coordin_& x : sj->BJointMatrix) FreeVec3(x);
          // One entry more than the joint has coordinates, because m counts from 1.
          sj->DJointMatrix.assign(static_cast<size_t>(n) + 1, Coordin_{});
          sj->BJointMatrix.assign(static_cast<size_t>(n) + 1, Coordin_{});
        }
        for (int32_t m = 1; m <= n; ++m) {
          TRelativePartial& rp_m = rel.Partials[static_cast<size_t>(m) - 1];
          // With an offset of 4, a joint of two coordinates covers coordinates 5 and 6.
          const int32_t c = info.CoordinateOffset + m;
          TBodyPartial bp;
          bp.Coordinate = c;
          bp.B = MulMat3Vec(true, Ap, rp_m.B);
          bp.D = Copy(rp_m.D);
          // Only the body's own joint contributes here; the ancestors' shares are already
          // contained in the parent's accelerations.
          if (NonlinearEquations && c >= 1 && c < static_cast<int32_t>(ApSymbols.size())) {
            const Reihe* q2 = ApSymbols[static_cast<size_t>(c)];
            for (int k3 = 1; k3 <= 3; ++k3) {
              AddProductTo(ai[k3], bp.B[k3], q2);
              AddProductTo(ei[k3], bp.D[k3], q2);
            }
          }
          Optimize(bp.B);
          Optimize(bp.D);
          if (sj) {
            Coordin_ d0 = MulMat3Vec(true, Ai0, rp_m.D);
            Optimize(d0);
            Coordin_ rxd = CrossVec3(ri, d0);
            // B + r x D is the velocity of the body-fixed point that lies at the global origin, so
            // the pair of D and this sum no longer depends on the reference point.
            Coordin_ twist = Sum(bp.B, rxd);
            Optimize(twist);
            // printed for the operation count of the generation report only
            for (const Coordin_* pv : {&bp.B, &rxd, &ri})
              for (int k3 = 1; k3 <= 3; ++k3) PrintPoly((*pv)[k3]);
            FreeVec3(rxd);
            // The joint's matrices take over d0 and twist, which is why only rxd is freed.
            sj->BJointMatrix[static_cast<size_t>(m)] = d0;
            sj->DJointMatrix[static_cast<size_t>(m)] = twist;
          }
          own.push_back(bp);
        }
      } else {
        const int32_t n = k < static_cast<int32_t>(depends.size()) ? depends[static_cast<size_t>(k)] : 0;
        if (n <= 0 || p < 1) continue;
        const std::vector<TBodyPartial>& parent = BodyPartials[static_cast<size_t>(p)];
        for (int32_t m = 0; m < n; ++m, ++parentAt) {
          if (parentAt >= parent.size())
            throw EQWError("body " + std::to_string(p) + " lacks partial velocities its child " + std::to_string(i) +
                           " depends on");
          const TBodyPartial& pp = parent[parentAt];
          TBodyPartial bp;
          bp.Coordinate = pp.Coordinate;
          Coordin_ d0 = MulMat3Vec(true, Ap, pp.D);
          Coordin_ rxd = CrossVec3(rrel0, d0);
          bp.B = Copy(pp.B);
          for (int k3 = 1; k3 <= 3; ++k3) {
            // The reference point moves by D x r relative to the parent's, which is the negative
            // of the product r x D formed above.
            ScalePoly(rxd[k3], -1.0);
            AddInto(bp.B[k3], rxd[k3]);
          }
          Reduce(bp.B);
          Optimize(bp.B);
          // optimised like every product: a chain would otherwise multiply its terms at every level
          bp.D = MulMat3Vec(false, rel.A, pp.D);
          Reduce(bp.D);
          Optimize(bp.D);
          FreeVec3(d0);
          FreeVec3(rxd);
          own.push_back(bp);
        }
      }
    }
  }

  // the results
  TSBody& B = BodyRecord(i);
  for (Coordin_* x : {&ri, &vi, &wi, &ei, &ai}) Optimize(*x);
  Optimize(Ai0);
  Move(ri, B.ri0);
  Move(vi, B.vi0);
  Move(wi, B.omi0);
  Move(ei, B.ei0);
  Move(ai, B.aci0);
  Move(Ai0, B.Ai0);

  // the body's share of the equations
  if (GenerationMethodCode == 0) {
    // Tables by coordinate number, where null means that the body does not depend on the
    // coordinate. They point into own, which must not change until AddBodyInertia returns.
    std::vector<const Coordin_*> Bc(static_cast<size_t>(CoordinateCount) + 1, nullptr), Dc(Bc.size(), nullptr);
    for (const TBodyPartial& bp : own)
      if (bp.Coordinate >= 1 && bp.Coordinate <= CoordinateCount) {
        Bc[static_cast<size_t>(bp.Coordinate)] = &bp.B;
        Dc[static_cast<size_t>(bp.Coordinate)] = &bp.D;
      }
    AddBodyInertia(i, B.aci0, B.ei0, B.omi0, B.Ai0, Bc, Dc);
  }

  SmallOrderLimit = 2;
  // Marked last, so a body whose derivation throws does not count as finished.
  BodyDoneMarks[static_cast<size_t>(i)] = 1;
}

void DeriveBodyKinematicsSeparate(int32_t i) {
  // the parent's position, velocity and orientation only: its accelerations are unknowns of the method
  TBodyStep step;
  if (!BeginBodyStep(i, DeriveBodyKinematicsSeparate, false, false, step)) return;
  TRelativeKinematics& rel = step.Rel;
  const TransMatr& Ap = step.Ap;
  TAbsoluteState st;
  ComposeAbsoluteState(step, st);

  TSBody& B = BodyRecord(i);
  for (Coordin_* x : {&st.ri, &st.vi, &st.wi, &st.ei, &st.ai}) Optimize(*x);
  Move(st.ri, B.ri0);
  Move(st.vi, B.vi0);
  Move(st.wi, B.omi0);
  Move(st.ei, B.ei0);
  Move(st.ai, B.aci0);
  Move(step.Ai0, B.Ai0);

  // the body's record: relative position and inertia in global axes, gyroscopic vector, partial velocities
  auto rec = std::make_unique<TSeparateBodyRecord>();
  rec->Position = Copy(st.rrel0);
  Optimize(rec->Position);
  {
    TransMatr IA = MulMat3(B.InertiaMatrix, B.Ai0);
    // Ai0 leads from global to body axes, so its transpose on the left and itself on the right
    // turn the inertia tensor into global axes.
    TransMatr I0 = MulMat3TA(B.Ai0, IA);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) {
        // The tensor is symmetric and its record holds the lower triangle only: entry [3][1]
        // stays, [1][3] is freed.
        if (c > r)
          FreePoly(I0[r][c]);
        else
          OptimizePoly(I0[r][c]);
      }
    // The record takes over the polynomials of I0, so only IA is freed.
    rec->Inertia = I0;
    FreeMat3(IA);
    Coordin_ Iw = MulMat3Vec(false, B.InertiaMatrix, B.omi0);
    rec->Gyroscopic = CrossVec3(B.omi0, Iw);
    Optimize(rec->Gyroscopic);
    FreeVec3(Iw);
  }
  rec->CoordinateCount = static_cast<int32_t>(rel.Partials.size());
  for (TRelativePartial& rp_m : rel.Partials) {
    // Turned in two steps, body to parent and parent to global, with a reduction between them to
    // keep the products short.
    Coordin_ d = MulMat3Vec(true, rel.A, rp_m.D);
    Reduce(d);
    Coordin_ d0 = MulMat3Vec(true, Ap, d);
    Coordin_ b0 = MulMat3Vec(true, Ap, rp_m.B);
    Reduce(d0);
    Reduce(b0);
    Optimize(d0);
    Optimize(b0);
    FreeVec3(d);
    rec->D.push_back(d0);
    rec->B.push_back(b0);
  }
  // Replaces the record of an earlier sweep, which the unique pointer then frees.
  SeparateBodyRecords[static_cast<size_t>(i)] = std::move(rec);

  SmallOrderLimit = 2;
  BodyDoneMarks[static_cast<size_t>(i)] = 1;
}

}  // namespace qw
