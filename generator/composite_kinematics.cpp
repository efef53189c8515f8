// Composite-body and recursive kinematics: the absolute state of every body
// from its parent's and its tree joint's relative motion, with the
// accelerations left as relative terms that are composed down the tree once
// every body is done.
#include "generator/composite_kinematics.h"

#include <string>

#include "foundation/qw_exception.h"
#include "generator/body_kinematics.h"
#include "generator/expression_printing.h"
#include "generator/joint_kinematics.h"
#include "generator/kinematics_util.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"

namespace qw {

using namespace kin;

// Indexed directly by body number, so entry 0 stays unused.
std::vector<TCompositeRecord> CompositeRecords;

TCompositeRecord::~TCompositeRecord() { Clear(); }

// A record owns its polynomials through raw pointers. Moving copies the pointers and then empties
// the source, which lets the vector relocate records while copying stays deleted.
TCompositeRecord::TCompositeRecord(TCompositeRecord&& o) noexcept
    : JointNumber(o.JointNumber),
      CoordCount(o.CoordCount),
      AccQ(o.AccQ),
      AngAccQ(o.AngAccQ),
      RelPosition(o.RelPosition),
      RelAccel(o.RelAccel),
      RelMatrix(o.RelMatrix),
      RelAngAccel(o.RelAngAccel),
      OriginInertia(o.OriginInertia),
      FirstMoment(o.FirstMoment),
      SubtreeInertia(o.SubtreeInertia),
      SubtreeFirstMoment(o.SubtreeFirstMoment),
      SubtreeMass(o.SubtreeMass),
      SubtreeForce(o.SubtreeForce),
      SubtreeTorque(o.SubtreeTorque) {
  // Without this reset the source's destructor would free polynomials that now belong to the new
  // record.
  o.AccQ = o.AngAccQ = o.RelPosition = o.RelAccel = o.RelAngAccel = o.FirstMoment = o.SubtreeFirstMoment =
      o.SubtreeForce = o.SubtreeTorque = Coordin_{};
  o.RelMatrix = o.OriginInertia = o.SubtreeInertia = TransMatr{};
  o.SubtreeMass = nullptr;
}

// Serves both the destructor and the refilling of a record: the derivations call it before they
// store new terms, so the old polynomials are freed and not overwritten.
void TCompositeRecord::Clear() {
  for (Coordin_* x : {&AccQ, &AngAccQ, &RelPosition, &RelAccel, &RelAngAccel, &FirstMoment, &SubtreeFirstMoment,
                      &SubtreeForce, &SubtreeTorque})
    FreeVec3(*x);
  for (TransMatr* m : {&RelMatrix, &OriginInertia, &SubtreeInertia}) FreeMat3(*m);
  FreePoly(SubtreeMass);
  JointNumber = CoordCount = 0;
}

// Sized for direct indexing by body: a BodyCount of 3 gives four records, of which 1 to 3 are
// used. Freeing first makes resize build each record afresh.
void StartCompositeRecords() {
  FreeCompositeRecords();
  CompositeRecords.resize(static_cast<size_t>(BodyCount) + 1);
}

void FreeCompositeRecords() { CompositeRecords.clear(); }

namespace {

// Guards the access by body number: with BodyCount 3, bodies 1 to 3 pass, while 0 (the ground) and
// 4 throw, as does any body before StartCompositeRecords.
TCompositeRecord& RecordOf(int32_t b) {
  if (b < 1 || b >= static_cast<int32_t>(CompositeRecords.size()))
    throw EQWError("body " + std::to_string(b) + " has no composite record of the generation");
  return CompositeRecords[static_cast<size_t>(b)];
}

Coordin_ CrossOptimized(const Coordin_& a, const Coordin_& b) {
  Coordin_ c = CrossVec3(a, b);
  Optimize(c);
  return c;
}

// m v, optimised
Coordin_ MulOpt(bool transposed, const TransMatr& m, const Coordin_& v, bool reduce) {
  Coordin_ r = MulMat3Vec(transposed, m, v);
  if (reduce) Reduce(r);
  Optimize(r);
  return r;
}

}  // namespace

void DeriveCompositeKinematics(int32_t i) {
  TBodyStep step;
  // The function hands itself over so that the parent's step can run before this one; on false
  // there is nothing to derive for the body.
  if (!BeginBodyStep(i, DeriveCompositeKinematics, false, false, step)) return;
  const int32_t j = step.Joint, p = step.Parent;
  const TJointInfoRecord& info = *step.Info;
  TRelativeKinematics& rel = step.Rel;
  const Coordin_ &rp = step.rp, &vp = step.vp, &wp = step.wp;
  const TransMatr& Ap = step.Ap;
  TransMatr& Ai0 = step.Ai0;
  // rel.r is in the parent's axes, and the transposed Ap turns it into global axes before it is
  // added to the parent's position.
  Coordin_ rrel0 = MulOpt(true, Ap, rel.r, false);
  Coordin_ ri = Sum(rp, rrel0);
  SmallOrderLimit = 1;

  // angular velocity (body axes) and the velocity-dependent angular acceleration
  Coordin_ wi{}, beta{}, w{};
  if (p >= 1) {
    // rel.om is in body axes while wp is in the parent's. The sum is formed in the parent's axes
    // and turned into body axes afterwards; w is kept for the cross product with wp below.
    w = MulMat3Vec(true, rel.A, rel.om);
    Reduce(w);
    Coordin_ s = Sum(wp, w);
    wi = MulMat3Vec(false, rel.A, s);
    Reduce(wi);
    beta = MulMat3Vec(true, rel.A, rel.eps);
    Reduce(beta);
    Coordin_ c = CrossVec3(wp, w);
    AddInto(beta, c);
    Reduce(beta);
    Optimize(beta);
    FreeVec3(s);
  } else {
    // On the ground there is no parent rotation to add, so both stay in body axes. beta is thus in
    // body axes here but in the parent's axes above, and AngAccQ below follows the same split.
    wi = Copy(rel.om);
    beta = Copy(rel.eps);
  }

  // velocity (global) and the velocity-dependent relative acceleration
  Coordin_ u = CrossOptimized(wp, rel.r);
  Coordin_ vi{}, alpha{};
  {
    Coordin_ s = Sum(rel.v, u);
    Optimize(s);
    Coordin_ s0 = MulMat3Vec(true, Ap, s);
    vi = Sum(vp, s0);
    FreeVec3(s);
    FreeVec3(s0);
  }
  if (p >= 1) {
    // Coriolis and centripetal terms share one cross product: alpha = a + wp x (2v + wp x r). With
    // wp = (0,0,2) and r = v = (1,0,0), u is (0,2,0), the bracket (2,2,0) and the product
    // (-4,4,0).
    Coordin_ s = Copy(rel.v);
    for (int k = 1; k <= 3; ++k) ScalePoly(s[k], 2.0);
    AddInto(s, u);
    Optimize(s);
    Coordin_ c = CrossVec3(wp, s);
    alpha = Sum(rel.a, c);
    Optimize(alpha);
    FreeVec3(s);
    FreeVec3(c);
  } else {
    // For a body on the ground the term is kept in global axes; AccQ is turned the same way at the
    // end so that the two can be added.
    alpha = MulMat3Vec(true, Ap, rel.a);
  }

  TCompositeRecord& rec = RecordOf(i);
  rec.Clear();
  rec.RelPosition = Copy(rel.r);
  Optimize(rec.RelPosition);
  Move(alpha, rec.RelAccel);
  Optimize(rec.RelAccel);
  Move(beta, rec.RelAngAccel);
  Optimize(rec.RelAngAccel);
  rec.RelMatrix = Copy(rel.A);
  Optimize(rec.RelMatrix);

  TSBody& B = BodyRecord(i);
  for (Coordin_* x : {&ri, &vi, &wi}) Optimize(*x);
  Optimize(Ai0);
  // Move hands the polynomials over to the body record, so the code below reads B.Ai0 and B.ri0
  // and no longer the locals.
  Move(Ai0, B.Ai0);
  Move(ri, B.ri0);
  Move(vi, B.vi0);
  Move(wi, B.omi0);
  // The accelerations are not known yet; any left from an earlier derivation are dropped.
  FreeVec3(B.ei0);
  FreeVec3(B.aci0);

  // the centre of mass in global axes, the joint twists and the terms of the generalised accelerations
  {
    Coordin_ c = MulOpt(true, B.Ai0, B.rc, false);
    FreeVec3(B.rc0);
    B.rc0 = Sum(B.ri0, c);
    FreeVec3(c);
  }
  rec.JointNumber = j;
  rec.CoordCount = info.VariableCount;
  if (info.VariableCount > 0) {
    const int32_t n = info.VariableCount;
    // Each coordinate needs its own partial velocity, since the loop below indexes Partials by
    // coordinate.
    if (static_cast<int32_t>(rel.Partials.size()) != n)
      throw EQWError("joint " + std::to_string(j) + " has " + std::to_string(rel.Partials.size()) +
                     " partial velocities for " + std::to_string(n) + " coordinates");
    tSyntJoint* sj = static_cast<size_t>(j) <= SyntJointList.size() ? SyntJointList[static_cast<size_t>(j) - 1].get()
                                                                     : nullptr;
    if (!sj) throw EQWError("joint " + std::to_string(j) + " has no twist tables of the generation");
    // The tables hold raw pointers, so assign alone would leak the old vectors. Entry 0 stays
    // empty: two coordinates give three entries, used from 1.
    for (Coordin_& x : sj->DJointMatrix) FreeVec3(x);
    for (Coordin_& x : sj->BJointMatrix) FreeVec3(x);
    sj->DJointMatrix.assign(static_cast<size_t>(n) + 1, Coordin_{});
    sj->BJointMatrix.assign(static_cast<size_t>(n) + 1, Coordin_{});
    for (int32_t m = 1; m <= n; ++m) {
      TRelativePartial& part = rel.Partials[static_cast<size_t>(m) - 1];
      const int32_t c = info.CoordinateOffset + m;
      if (c < 1 || c >= static_cast<int32_t>(ApSymbols.size()))
        throw EQWError("coordinate " + std::to_string(c) + " has no acceleration symbol");
      const Reihe* q2 = ApSymbols[static_cast<size_t>(c)];
      Coordin_ Dp = MulOpt(true, rel.A, part.D, true);
      Optimize(part.B);
      if (p < 1) Optimize(part.D);
      for (int k = 1; k <= 3; ++k) {
        // The angular part must share the axes of beta: the parent's for a body with a parent, the
        // body's own on the ground.
        AddProductTo(rec.AngAccQ[k], (p >= 1 ? Dp : part.D)[k], q2);
        AddProductTo(rec.AccQ[k], part.B[k], q2);
        // printed for the operation count of the generation report only
        PrintPoly(rec.AccQ[k]);
      }
      Coordin_ bj = MulMat3Vec(true, Ap, Dp);
      Coordin_ dj = MulMat3Vec(true, Ap, part.B);
      Reduce(bj);
      Reduce(dj);
      // Refers the twist's linear part to the global origin: dj = b + ri0 x bj. With ri0 = (1,0,0)
      // and bj = (0,0,1) the added term is (0,-1,0), the origin's velocity when turning about an
      // axis through x = 1.
      Coordin_ rxb = CrossVec3(B.ri0, bj);
      AddInto(dj, rxb);
      Optimize(bj);
      Optimize(dj);
      sj->BJointMatrix[static_cast<size_t>(m)] = bj;
      sj->DJointMatrix[static_cast<size_t>(m)] = dj;
      FreeVec3(Dp);
    }
    if (p < 1) {
      Coordin_ g = MulMat3Vec(true, Ap, rec.AccQ);
      Move(g, rec.AccQ);
    }
  }

  SmallOrderLimit = 2;
  for (Coordin_* x : {&w, &u, &rrel0}) FreeVec3(*x);
  BodyDoneMarks[static_cast<size_t>(i)] = 1;
  OpenSubexpressionSection();
}

void DeriveRecursiveKinematics(int32_t i) {
  // a body on the ground stands on its subsystem's base
  TBodyStep step;
  if (!BeginBodyStep(i, DeriveRecursiveKinematics, false, false, step)) return;
  const int32_t j = step.Joint, p = step.Parent;
  const TJointInfoRecord& info = *step.Info;
  TRelativeKinematics& rel = step.Rel;
  const Coordin_ &rp = step.rp, &vp = step.vp, &wp = step.wp;
  const TransMatr& Ap = step.Ap;
  TransMatr& Ai0 = step.Ai0;
  // the relative acceleration in body axes
  {
    Coordin_ a = MulMat3Vec(false, rel.A, rel.a);
    Reduce(a);
    Move(a, rel.a);
  }
  Coordin_ ri{}, vi{}, wi{}, alpha{}, beta{};
  // Position and velocity of a ground body need rel.r and rel.v in the parent's axes, so this has
  // to run before rel.v is turned below.
  if (p < 1) {
    Coordin_ r0 = MulOpt(true, Ap, rel.r, false), v0 = MulMat3Vec(true, Ap, rel.v);
    ri = Sum(rp, r0);
    Move(v0, vi);
    alpha = Copy(rel.a);
    FreeVec3(r0);
  }
  {
    Coordin_ v = MulMat3Vec(false, rel.A, rel.v);
    Reduce(v);
    Move(v, rel.v);
  }
  if (p < 1) {
    wi = Copy(rel.om);
    beta = Copy(rel.eps);
    SmallOrderLimit = 1;
  } else {
    // the parent's angular velocity in body axes
    Coordin_ wpb = MulOpt(false, rel.A, wp, true);
    // Must precede the turning of rel.r into body axes, because Ap expects the parent's.
    Coordin_ r0 = MulOpt(true, Ap, rel.r, false);
    ri = Sum(rp, r0);
    FreeVec3(r0);
    Coordin_ rb = MulOpt(false, rel.A, rel.r, true);
    Move(rb, rel.r);
    SmallOrderLimit = 1;
    wi = Sum(wpb, rel.om);
    Coordin_ c = CrossVec3(wpb, rel.om);
    Reduce(c);
    beta = Sum(rel.eps, c);
    Optimize(beta);
    FreeVec3(c);
    Coordin_ u = CrossVec3(wpb, rel.r);
    Reduce(u);
    Optimize(u);
    Coordin_ w = Sum(rel.v, u);
    Optimize(w);
    Coordin_ w0 = MulMat3Vec(true, Ai0, w);
    Reduce(w0);
    vi = Sum(vp, w0);
    // s is 2v + wpb x r, as w already holds v + wpb x r; this is method 2's formula in body axes.
    Coordin_ s = Sum(rel.v, w);
    Optimize(s);
    Coordin_ cs = CrossVec3(wpb, s);
    alpha = Sum(rel.a, cs);
    Optimize(alpha);
    for (Coordin_* x : {&wpb, &u, &w, &w0, &s, &cs}) FreeVec3(*x);
  }

  TCompositeRecord& rec = RecordOf(i);
  rec.Clear();
  rec.JointNumber = j;
  rec.CoordCount = info.VariableCount;
  rec.RelPosition = Copy(rel.r);
  Optimize(rec.RelPosition);
  // Copied, because alpha itself moves into the body record below. The same holds for beta.
  rec.RelAccel = Copy(alpha);
  Optimize(rec.RelAccel);
  rec.RelAngAccel = Copy(beta);
  Optimize(rec.RelAngAccel);
  rec.RelMatrix = Copy(rel.A);
  Optimize(rec.RelMatrix);
  TSBody& B = BodyRecord(i);
  Optimize(Ai0);
  Move(Ai0, B.Ai0);
  Move(ri, B.ri0);
  Move(vi, B.vi0);
  Move(wi, B.omi0);
  Move(beta, B.ei0);
  Move(alpha, B.aci0);

  SmallOrderLimit = 2;
  BodyDoneMarks[static_cast<size_t>(i)] = 1;
}

void RecursiveAccelerations(int32_t i) {
  // The parent's aci0 and ei0 must be final before they are read here, hence parent first; 0 means
  // nothing is left to do for this body.
  const int32_t j = TreeJointParentFirst(i, RecursiveAccelerations);
  if (j == 0) return;
  const int32_t p = JointInfo[static_cast<size_t>(j) - 1].Body1;
  TCompositeRecord& rec = RecordOf(i);
  TSBody& B = BodyRecord(i);
  Coordin_ a = Sum(rec.RelAccel, rec.AccQ), e = Sum(rec.RelAngAccel, rec.AngAccQ);
  // The relative terms are used up here, so a second run for the body would need its kinematics
  // derived again.
  FreeVec3(rec.RelAccel);
  FreeVec3(rec.AccQ);
  FreeVec3(rec.RelAngAccel);
  FreeVec3(rec.AngAccQ);
  if (p >= 1) {
    // a = A_rel a_p + (A_rel eps_p) x r_rel + alpha, eps = A_rel eps_p + beta
    const TSBody& P = BodyRecord(p);
    Coordin_ t1 = MulMat3Vec(false, rec.RelMatrix, P.aci0);
    Reduce(t1);
    Coordin_ t2 = MulOpt(false, rec.RelMatrix, P.ei0, true);
    Coordin_ c = CrossVec3(rec.RelPosition, t2);
    Reduce(c);
    Optimize(c);
    // The product was formed as r x (A_rel eps_p); the sign change gives the order the formula
    // needs.
    for (int k = 1; k <= 3; ++k) ScalePoly(c[k], -1.0);
    AddInto(a, c);
    AddInto(a, t1);
    AddInto(e, t2);
    FreeVec3(t1);
  }
  Optimize(a);
  Optimize(e);
  Move(a, B.aci0);
  Move(e, B.ei0);
  BodyDoneMarks[static_cast<size_t>(i)] = 1;
}

}  // namespace qw
