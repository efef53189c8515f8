// The mass matrix and the generalised forces: the direct method adds each
// body's inertia loads along its partial velocities; the method of
// composite bodies sums wrenches and inertias over subtrees and projects
// them on the joint twists (the velocity of the body point at the global
// origin and the angular velocity of a unit rate, both in global axes).
#include "generator/mass_matrix.h"

#include <algorithm>
#include <string>

#include "foundation/qw_exception.h"
#include "generator/body_kinematics.h"
#include "generator/composite_kinematics.h"
#include "generator/expression_printing.h"
#include "generator/force_derivation.h"
#include "generator/kinematics_util.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"

namespace qw {

using namespace kin;

// The entries are owning raw pointers, so they must be released before the table is cleared or
// resized. Row 0 and column 0 stay unused because coordinates count from 1.
std::vector<std::vector<ReihePtr>> MassMatrix;

namespace {

// a.b reduced
ReihePtr DotReduced(const Coordin_& a, const Coordin_& b) {
  // The caller owns the returned polynomial and has to merge it or free it.
  ReihePtr p = DotVec3(a, b);
  ReduceCosSquares(p);
  return p;
}

// The reference lets callers replace the stored pointer in place. Only the upper triangle can be
// reached: with three coordinates the table has size 4, so (2, 3) is accepted while (3, 2) and (1,
// 4) throw.
ReihePtr& MassEntry(int32_t k, int32_t j) {
  if (k < 1 || j < k || j >= static_cast<int32_t>(MassMatrix.size()))
    throw EQWError("mass matrix entry " + std::to_string(k) + ", " + std::to_string(j) + " is outside the equations");
  return MassMatrix[static_cast<size_t>(k)][static_cast<size_t>(j)];
}

// Index 0 is refused like an index past the end, since slot 0 belongs to no coordinate.
ReihePtr& QEntry(int32_t c) {
  if (c < 1 || c >= static_cast<int32_t>(GeneralizedForces.size()))
    throw EQWError("coordinate " + std::to_string(c) + " is outside the equations");
  return GeneralizedForces[static_cast<size_t>(c)];
}

// the acceleration of the centre of mass: a + Ai0^T (eps x rc + om x (om x rc))
Coordin_ CentreAcceleration(const TSBody& body, const Coordin_& a, const Coordin_& eps, const Coordin_& om,
                            const TransMatr& Ai0) {
  // eps, om and rc are in body axes, so the cross products are formed there; their sum then goes
  // through the transpose of Ai0 into the global axes in which a is given.
  Coordin_ e = CrossVec3(eps, body.rc);
  Coordin_ w = CrossVec3(om, body.rc);
  Coordin_ ww = CrossVec3(om, w);
  AddInto(e, ww);
  Coordin_ g = MulMat3Vec(true, Ai0, e);
  Reduce(g);
  Coordin_ ac = Sum(a, g);
  Optimize(ac);
  for (Coordin_* x : {&e, &w, &ww, &g}) FreeVec3(*x);
  return ac;
}

// I eps + om x (I om), optimised
Coordin_ InertiaMoment(const TSBody& body, const Coordin_& eps, const Coordin_& om) {
  // Euler's equation for the moment about the centre of mass, wholly in body axes, so the inertia
  // matrix needs no rotation. The merge consumes g, while Iw was only read and is freed here.
  Coordin_ Ie = MulMat3Vec(false, body.InertiaMatrix, eps);
  Coordin_ Iw = MulMat3Vec(false, body.InertiaMatrix, om);
  Coordin_ g = CrossVec3(om, Iw);
  Reduce(g);
  AddInto(Ie, g);
  Optimize(Ie);
  FreeVec3(Iw);
  return Ie;
}

}  // namespace

void StartMassMatrix() {
  // assign would overwrite the owning pointers of an earlier generation without releasing them, so
  // the old table is freed first.
  FreeMassMatrix();
  MassMatrix.assign(static_cast<size_t>(CoordinateCount) + 1,
                    std::vector<ReihePtr>(static_cast<size_t>(CoordinateCount) + 1, nullptr));
}

void FreeMassMatrix() {
  for (auto& row : MassMatrix)
    for (ReihePtr& p : row) FreePoly(p);
  // With size 0 the table makes MassEntry refuse every index until StartMassMatrix runs again.
  MassMatrix.clear();
}

void OptimizeMassMatrix() {
  for (auto& row : MassMatrix)
    for (ReihePtr& p : row)
      if (p) OptimizePoly(p);
}

void SetDependentParameterDiagonals() {
  for (const TJointInfoRecord& info : JointInfo) {
    if (info.Kind != 4 || info.Cut || info.VariableCount <= 0) continue;
    // The joint's last coordinate: offset 6 with 7 variables gives k = 13. An index outside the
    // table is skipped without an exception, unlike in MassEntry.
    const int32_t k = info.CoordinateOffset + info.VariableCount;
    if (k < 1 || k > CoordinateCount || static_cast<size_t>(k) >= MassMatrix.size()) continue;
    ReihePtr& m = MassMatrix[static_cast<size_t>(k)][static_cast<size_t>(k)];
    // Whatever the sweep formed on this diagonal is dropped, so the step belongs after the last
    // addition to the matrix; a later one would change the 1.
    FreePoly(m);
    m = MakePoly(0, 0, 1.0);
  }
}

void AddBodyInertia(int32_t b, const Coordin_& a, const Coordin_& eps, const Coordin_& om, const TransMatr& Ai0,
                    const std::vector<const Coordin_*>& B, const std::vector<const Coordin_*>& D) {
  TSBody& body = BodyRecord(b);
  const int32_t n = CoordinateCount;
  // Slot 0 is unused, so each list needs n + 1 elements. The check stands before any polynomial is
  // formed, so the exception leaves nothing to release.
  if (static_cast<int32_t>(B.size()) <= n || static_cast<int32_t>(D.size()) <= n ||
      static_cast<int32_t>(body._hdMatr.size()) <= n)
    throw EQWError("body " + std::to_string(b) + " lacks partial velocities of the equations");
  Coordin_ ac = CentreAcceleration(body, a, eps, om, Ai0);
  // the partial velocities of the centre of mass
  for (int32_t c = 1; c <= n; ++c) {
    Coordin_& hd = body._hdMatr[static_cast<size_t>(c)];
    // Freed before the test on B, so that no vector of an earlier pass lingers for a coordinate
    // the body does not depend on.
    FreeVec3(hd);
    if (!B[static_cast<size_t>(c)]) continue;
    // The centre moves with the body point and turns about it: hd = B + Ai0^T (D x rc). Without an
    // angular partial dr is empty and hd is B alone.
    Coordin_ dr = D[static_cast<size_t>(c)] ? CrossVec3(*D[static_cast<size_t>(c)], body.rc) : Coordin_{};
    Coordin_ g = MulMat3Vec(true, Ai0, dr);
    hd = Sum(*B[static_cast<size_t>(c)], g);
    Reduce(hd);
    Optimize(hd);
    FreeVec3(dr);
    FreeVec3(g);
  }
  // the inertia loads: force global, moment about the centre in body axes
  Coordin_ Fin{};
  for (int i = 1; i <= 3; ++i) {
    // Inertia loads count positive in Q, so the force is mass times acceleration with no change of
    // sign.
    Fin[i] = Mul(ac[i], body.mass);
    ReduceCosSquares(Fin[i]);
  }
  Coordin_ Min = InertiaMoment(body, eps, om);
  for (int i = 1; i <= 3; ++i) PrintPoly(Min[i]);
  // added mass on (acceleration in body axes, angular acceleration)
  const TAddedMass* am = static_cast<size_t>(b) < AddedMass.size() ? AddedMass[static_cast<size_t>(b)].get() : nullptr;
  // Both stay empty for a body without added mass, which keeps the unconditional frees at the end
  // valid.
  TransMatr K1{}, K2{};
  if (am) {
    // The blocks work in body axes: force = Block11 ab + Block12 eps, moment = Block12^T ab +
    // Block22 eps. The force has to return to global axes before it joins Fin, while the moment
    // joins Min as it is.
    Coordin_ ab = MulMat3Vec(false, Ai0, ac);
    Reduce(ab);
    Coordin_ f = MulMat3Vec(false, am->Block11, ab);
    Coordin_ f2 = MulMat3Vec(false, am->Block12, eps);
    AddInto(f, f2);
    Coordin_ f0 = MulMat3Vec(true, Ai0, f);
    Optimize(f0);
    AddInto(Fin, f0);
    Coordin_ m = MulMat3Vec(true, am->Block12, ab);
    Coordin_ m2 = MulMat3Vec(false, am->Block22, eps);
    AddInto(m, m2);
    Optimize(m);
    AddInto(Min, m);
    // K1 = Ai0^T Block11 Ai0 and K2 = Ai0^T Block12 take the rotations in once per body, so that
    // the coordinate loops can use the global partial velocities directly.
    TransMatr k = MulMat3(am->Block11, Ai0);
    K1 = MulMat3TA(Ai0, k);
    K2 = MulMat3TA(Ai0, am->Block12);
    Optimize(K1);
    Optimize(K2);
    FreeMat3(k);
    for (Coordin_* x : {&ab, &f, &f2, &f0, &m, &m2}) FreeVec3(*x);
  }
  // An empty vector in place of a null D spares the products below a branch. It is static because
  // dOf returns a reference to it.
  static const Coordin_ kZero{};
  auto hdOf = [&](int32_t c) -> const Coordin_& { return body._hdMatr[static_cast<size_t>(c)]; };
  auto dOf = [&](int32_t c) -> const Coordin_& { return D[static_cast<size_t>(c)] ? *D[static_cast<size_t>(c)] : kZero; };
  for (int32_t j = 1; j <= n; ++j) {
    if (!B[static_cast<size_t>(j)] && !D[static_cast<size_t>(j)]) continue;
    ReihePtr q = DotReduced(hdOf(j), Fin);
    ReihePtr qm = DotReduced(dOf(j), Min);
    AddInto(q, qm);
    // The merge consumes the sum of the earlier bodies held in Q_j. The entry is therefore
    // overwritten with the new sum, not freed first.
    AddInto(q, QEntry(j));
    QEntry(j) = q;
    // This shared setting is 0 only while mass entries are formed. It is put back at the end of
    // each step because the Q terms of the next j are formed under the caller's value.
    const int32_t saved = SmallOrderLimit;
    SmallOrderLimit = 0;
    // Linear and angular momentum for a unit rate of coordinate j. They do not depend on k, so
    // they are formed once, outside the inner loop.
    Coordin_ u = Scaled(hdOf(j), body.mass);
    Coordin_ w = MulMat3Vec(false, body.InertiaMatrix, dOf(j));
    Coordin_ p{}, s{}, t{}, z{};
    if (am) {
      // The added-mass counterparts of u and w: p and t are later projected on the partial
      // velocities of k, s and z on its angular partials.
      p = MulMat3Vec(false, K1, hdOf(j));
      Coordin_ h = MulMat3Vec(false, Ai0, hdOf(j));
      s = MulMat3Vec(true, am->Block12, h);
      Reduce(s);
      t = MulMat3Vec(false, K2, dOf(j));
      Reduce(t);
      z = MulMat3Vec(false, am->Block22, dOf(j));
      FreeVec3(h);
    }
    // Stopping at j fills the upper triangle only: j = 3 adds to (1, 3), (2, 3) and (3, 3). The
    // rest follows from symmetry.
    for (int32_t k = 1; k <= j; ++k) {
      if (!B[static_cast<size_t>(k)] && !D[static_cast<size_t>(k)]) continue;
      ReihePtr m = DotReduced(u, hdOf(k));
      ReihePtr m2 = DotReduced(w, dOf(k));
      AddInto(m, m2);
      if (am) {
        ReihePtr a1 = DotReduced(p, hdOf(k)), a2 = DotReduced(s, dOf(k)), a3 = DotReduced(t, hdOf(k)),
                 a4 = DotReduced(z, dOf(k));
        for (ReihePtr* x : {&a1, &a2, &a3, &a4}) AddInto(m, *x);
      }
      // The shares of earlier bodies are merged in and consumed, as with Q, so the pointer is
      // simply replaced.
      AddInto(m, MassEntry(k, j));
      MassEntry(k, j) = m;
    }
    SmallOrderLimit = saved;
    for (Coordin_* x : {&u, &w, &p, &s, &t, &z}) FreeVec3(*x);
  }
  for (Coordin_* x : {&ac, &Fin, &Min}) FreeVec3(*x);
  FreeMat3(K1);
  FreeMat3(K2);
}

// ---------------------------------------------------------------- composite bodies

void CompositeAccelerations(int32_t b) {
  // The function passes itself along because the parent's aci0 and ei0 are read below and must be
  // formed first. A result of 0 ends the call with this body's accelerations unchanged.
  const int32_t j = TreeJointParentFirst(b, CompositeAccelerations);
  if (j == 0) return;
  const int32_t p = JointInfo[static_cast<size_t>(j) - 1].Body1;
  TCompositeRecord& rec = CompositeRecords.at(static_cast<size_t>(b));
  TSBody& B = BodyRecord(b);
  Coordin_ a{}, e{};
  if (p < 1) {
    // global and body axes already
    a = Sum(rec.RelAccel, rec.AccQ);
    e = Sum(rec.RelAngAccel, rec.AngAccQ);
  } else {
    const TSBody& P = BodyRecord(p);
    for (int k = 1; k <= 3; ++k) {
      PrintPoly(rec.AccQ[k]);
      OptimizePoly(rec.AccQ[k]);
    }
    // t = alpha - r_rel x eps_p, e = eps_p + beta (parent axes)
    Coordin_ t = Sum(rec.RelAccel, rec.AccQ);
    // r x eps_p with its sign turned is eps_p x r, the tangential acceleration that the parent's
    // rotation gives the child's point.
    Coordin_ c = CrossVec3(rec.RelPosition, P.ei0);
    Reduce(c);
    for (int k = 1; k <= 3; ++k) ScalePoly(c[k], -1.0);
    AddInto(t, c);
    Optimize(t);
    Coordin_ be = Sum(rec.RelAngAccel, rec.AngAccQ);
    Coordin_ ep = Sum(P.ei0, be);
    Optimize(ep);
    // Both terms of ep are in parent axes, so the sum is formed before RelMatrix turns it into the
    // child's axes.
    e = MulMat3Vec(false, rec.RelMatrix, ep);
    Coordin_ t0 = MulMat3Vec(true, P.Ai0, t);
    a = Sum(P.aci0, t0);
    for (Coordin_* x : {&t, &be, &ep, &t0}) FreeVec3(*x);
  }
  // The relative accelerations are used up here; running the step again for this body would need
  // them derived anew.
  for (Coordin_* x : {&rec.RelAccel, &rec.AccQ, &rec.RelAngAccel, &rec.AngAccQ}) FreeVec3(*x);
  Optimize(a);
  Optimize(e);
  Move(a, B.aci0);
  Move(e, B.ei0);
  BodyDoneMarks[static_cast<size_t>(b)] = 1;
  OpenSubexpressionSection();
}

namespace {

int32_t WrenchCounter = 0;

// the wrench at the global origin of the inertia and applied loads of body b and
// its subtree (the children first); the done mark becomes the order of completion
void SubtreeWrench(int32_t b) {
  PairProductsFirst = true;
  int32_t& mark = BodyDoneMarks.at(static_cast<size_t>(b));
  // A mark is 0 for an untouched body, -1 while its subtree is in work and positive once done.
  // Meeting -1 means the body was reached again from inside its own subtree.
  if (mark > 0) return;
  if (mark < 0) throw EQWError("the tree of bodies has a loop");
  mark = -1;
  TSBody& B = BodyRecord(b);
  TCompositeRecord& rec = CompositeRecords.at(static_cast<size_t>(b));
  Coordin_ F{}, M{};
  BodyForceResultant(b, F, M);
  // aci0 and ei0 come from CompositeAccelerations, which must have run for the body.
  Coordin_ ac = CentreAcceleration(B, B.aci0, B.ei0, B.omi0, B.Ai0);
  // the moment about the centre (body axes), then the wrench
  Coordin_ Mt = InertiaMoment(B, B.ei0, B.omi0);
  // Applied loads count negative in Q, so their moment is turned before it joins the inertia
  // moment; the force below is treated the same way.
  for (int k = 1; k <= 3; ++k) {
    ScalePoly(M[k], -1.0);
    AddInto(Mt[k], M[k]);
  }
  Optimize(Mt);
  Coordin_ Wf{};
  for (int k = 1; k <= 3; ++k) {
    Wf[k] = Mul(B.mass, ac[k]);
    ScalePoly(F[k], -1.0);
    AddInto(Wf[k], F[k]);
  }
  Optimize(Wf);
  // Moving the moment from the centre to the global origin adds rc0 x Wf. Wf must still be this
  // body's force alone, so this stands before the children are added.
  Coordin_ Wm = MulMat3Vec(true, B.Ai0, Mt);
  Coordin_ rw = CrossVec3(B.rc0, Wf);
  AddInto(Wm, rw);
  Optimize(Wm);
  for (size_t k = 0; k < JointInfo.size(); ++k) {
    const TJointInfoRecord& info = JointInfo[k];
    // The joint must also be the one BodyJoint names for the child, so that each child is entered
    // through one joint only. k counts from 0 and joint numbers from 1: index 0 is compared with
    // joint 1.
    if (info.Cut || info.Body1 != b || info.Body2 < 1 || BodyJoint.at(static_cast<size_t>(info.Body2)) != static_cast<int32_t>(k) + 1)
      continue;
    SubtreeWrench(info.Body2);
    TCompositeRecord& child = CompositeRecords.at(static_cast<size_t>(info.Body2));
    // Copies, because the merge consumes its argument and CompositeForces still projects the
    // child's own sums on the child's joint. All wrenches refer to the global origin, so they add
    // without a shift.
    Coordin_ cf = Copy(child.SubtreeForce), cm = Copy(child.SubtreeTorque);
    AddInto(Wf, cf);
    AddInto(Wm, cm);
    Optimize(Wf);
    Optimize(Wm);
  }
  Move(Wf, rec.SubtreeForce);
  Move(Wm, rec.SubtreeTorque);
  for (Coordin_* x : {&F, &M, &ac, &Mt}) FreeVec3(*x);
  mark = ++WrenchCounter;
}

// the children of body b through the tree joints
std::vector<int32_t> TreeChildren(int32_t b) {
  std::vector<int32_t> children;
  for (size_t k = 0; k < JointInfo.size(); ++k) {
    const TJointInfoRecord& info = JointInfo[k];
    if (!info.Cut && info.Body1 == b && info.Body2 >= 1 &&
        BodyJoint.at(static_cast<size_t>(info.Body2)) == static_cast<int32_t>(k) + 1)
      children.push_back(info.Body2);
  }
  return children;
}

// CompositeInertiaSetup sets this back, not CompositeInertiaSums, so the setup must run before
// each sweep of the sums. Otherwise the numbers would pass BodyCount and CompositeMassMatrix would
// throw.
int32_t PostOrderCounter = 0;

const tSyntJoint& TwistsOf(int32_t j) {
  if (j < 1 || static_cast<size_t>(j) > SyntJointList.size() || !SyntJointList[static_cast<size_t>(j) - 1])
    throw EQWError("joint " + std::to_string(j) + " has no twist tables of the generation");
  return *SyntJointList[static_cast<size_t>(j) - 1];
}

}  // namespace

void CompositeForces() {
  // CompositeAccelerations leaves finished bodies marked 1, which SubtreeWrench would take for a
  // finished wrench.
  ClearBodyDoneMarks();
  WrenchCounter = 0;
  // Bodies already reached through an ancestor return at once, so body numbers need not follow the
  // tree.
  for (int32_t b = 1; b <= BodyCount; ++b) SubtreeWrench(b);
  for (int32_t b = 1; b <= BodyCount; ++b) {
    const TCompositeRecord& rec = CompositeRecords.at(static_cast<size_t>(b));
    if (rec.JointNumber < 1 || rec.CoordCount <= 0) continue;
    const TJointInfoRecord& info = JointInfo[static_cast<size_t>(rec.JointNumber) - 1];
    if (info.Cut) continue;
    const tSyntJoint& sj = TwistsOf(rec.JointNumber);
    for (int32_t m = 1; m <= rec.CoordCount; ++m) {
      const int32_t c = info.CoordinateOffset + m;
      // Mind the letters: DJointMatrix is the linear part of the twist and meets the force,
      // BJointMatrix is the angular part and meets the torque. In the B and D of AddBodyInertia it
      // is the other way round.
      ReihePtr q = DotVec3(sj.DJointMatrix.at(static_cast<size_t>(m)), rec.SubtreeForce);
      ReihePtr qm = DotVec3(sj.BJointMatrix.at(static_cast<size_t>(m)), rec.SubtreeTorque);
      AddInto(q, qm);
      ReduceCosSquares(q);
      if (c >= 1 && c < static_cast<int32_t>(GeneralizedJointForces.size()))
        AddInto(q, GeneralizedJointForces[static_cast<size_t>(c)]);
      // The subtree wrench is already a complete sum, so Q is replaced here, where the direct
      // method accumulates body by body.
      FreePoly(QEntry(c));
      QEntry(c) = q;
    }
  }
}

void CompositeInertiaSetup() {
  PostOrderCounter = 0;
  for (int32_t b = 1; b <= BodyCount; ++b) {
    const TSBody& B = BodyRecord(b);
    TCompositeRecord& rec = CompositeRecords.at(static_cast<size_t>(b));
    // Two products give Ai0^T I Ai0, the inertia about the centre of mass turned into global axes.
    TransMatr IA = MulMat3(B.InertiaMatrix, B.Ai0);
    TransMatr J = MulMat3TA(B.Ai0, IA);
    FreeMat3(IA);
    // the parallel-axis terms of the centre of mass, on and above the diagonal
    // (the sums take the entries below it from above)
    const Coordin_& r = B.rc0;
    for (int i = 1; i <= 3; ++i)
      for (int k = i; k <= 3; ++k) {
        // A diagonal entry gains mass times the squares of the other two components, an
        // off-diagonal one loses mass times the product. With mass 2 and rc0 = (1, 2, 3), J11
        // gains 2 * (4 + 9) = 26 and J12 gains -2 * 1 * 2 = -4.
        ReihePtr t = nullptr;
        if (i == k) {
          for (int l = 1; l <= 3; ++l)
            if (l != i) {
              ReihePtr rr = Mul(r[l], r[l]);
              AddInto(t, rr);
            }
        } else {
          t = Mul(r[i], r[k]);
          ScalePoly(t, -1.0);
        }
        ReihePtr mt = Mul(B.mass, t);
        FreePoly(t);
        AddInto(J[i][k], mt);
        ReduceCosSquares(J[i][k]);
        PrintPoly(J[i][k]);
        OptimizePoly(J[i][k]);
      }
    // The entries below the diagonal still lack the parallel-axis terms. They get copies, not
    // shared pointers, because each entry is freed on its own.
    for (int i = 2; i <= 3; ++i)
      for (int k = 1; k < i; ++k) {
        FreePoly(J[i][k]);
        J[i][k] = CopyPoly(J[k][i]);
      }
    Move(J, rec.OriginInertia);
    FreeVec3(rec.FirstMoment);
    rec.FirstMoment = Scaled(r, B.mass);
    Optimize(rec.FirstMoment);
    OpenSubexpressionSection();
  }
}

void CompositeInertiaSums(int32_t b) {
  int32_t& mark = BodyDoneMarks.at(static_cast<size_t>(b));
  if (mark > 0) return;
  if (mark < 0) throw EQWError("the tree of bodies has a loop");
  mark = -1;
  TCompositeRecord& rec = CompositeRecords.at(static_cast<size_t>(b));
  FreePoly(rec.SubtreeMass);
  FreeVec3(rec.SubtreeFirstMoment);
  FreeMat3(rec.SubtreeInertia);
  // The sums start from the body's own share; copying leaves FirstMoment and OriginInertia intact.
  rec.SubtreeMass = CopyPoly(BodyRecord(b).mass);
  rec.SubtreeFirstMoment = Copy(rec.FirstMoment);
  rec.SubtreeInertia = Copy(rec.OriginInertia);
  for (int32_t c : TreeChildren(b)) {
    CompositeInertiaSums(c);
    const TCompositeRecord& child = CompositeRecords.at(static_cast<size_t>(c));
    ReihePtr m = CopyPoly(child.SubtreeMass);
    AddInto(rec.SubtreeMass, m);
    OptimizePoly(rec.SubtreeMass);
    Coordin_ f = Copy(child.SubtreeFirstMoment);
    AddInto(rec.SubtreeFirstMoment, f);
    Optimize(rec.SubtreeFirstMoment);
    // Entries below the diagonal hold only this body's share until the mirroring after the loop,
    // which has to wait for the last child.
    for (int i = 1; i <= 3; ++i)
      for (int k = i; k <= 3; ++k) {
        ReihePtr t = CopyPoly(child.SubtreeInertia[i][k]);
        AddInto(rec.SubtreeInertia[i][k], t);
        OptimizePoly(rec.SubtreeInertia[i][k]);
      }
  }
  for (int i = 2; i <= 3; ++i)
    for (int k = 1; k < i; ++k) {
      FreePoly(rec.SubtreeInertia[i][k]);
      rec.SubtreeInertia[i][k] = CopyPoly(rec.SubtreeInertia[k][i]);
    }
  // Children finish before their parent and so get lower numbers; CompositeMassMatrix reads the
  // marks as its order.
  mark = ++PostOrderCounter;
}

void CompositeMassMatrix() {
  // the bodies in the order their subtrees finished
  std::vector<int32_t> order(static_cast<size_t>(BodyCount) + 1, 0);
  for (int32_t b = 1; b <= BodyCount; ++b) {
    const int32_t k = BodyDoneMarks.at(static_cast<size_t>(b));
    // The marks must be a permutation of 1..BodyCount: marks 3, 1, 2 of bodies 1, 2, 3 give the
    // order 2, 3, 1. A body left out of the sweep or a repeated number throws.
    if (k < 1 || k > BodyCount || order[static_cast<size_t>(k)] != 0)
      throw EQWError("body " + std::to_string(b) + " has no place in the order of the subtrees");
    order[static_cast<size_t>(k)] = b;
  }
  for (int32_t at = 1; at <= BodyCount; ++at) {
    const int32_t b = order[static_cast<size_t>(at)];
    const TCompositeRecord& rec = CompositeRecords.at(static_cast<size_t>(b));
    const int32_t j = rec.JointNumber;
    if (j < 1 || rec.CoordCount <= 0 || JointInfo[static_cast<size_t>(j) - 1].Cut) continue;
    const TJointInfoRecord& infoJ = JointInfo[static_cast<size_t>(j) - 1];
    const tSyntJoint& sj = TwistsOf(j);
    for (int32_t m = 1; m <= rec.CoordCount; ++m) {
      // the subtree's momentum for a unit rate of coordinate m
      const Coordin_& dj = sj.DJointMatrix.at(static_cast<size_t>(m));
      const Coordin_& bj = sj.BJointMatrix.at(static_cast<size_t>(m));
      // Linear momentum M d + b x S, with S the first moment of the subtree, written as M d - S x
      // b.
      Coordin_ Fm = Scaled(dj, rec.SubtreeMass);
      Coordin_ fb = CrossVec3(rec.SubtreeFirstMoment, bj);
      for (int k = 1; k <= 3; ++k) ScalePoly(fb[k], -1.0);
      AddInto(Fm, fb);
      Optimize(Fm);
      // Angular momentum about the global origin: S x d + J b.
      Coordin_ Mm = CrossVec3(rec.SubtreeFirstMoment, dj);
      Coordin_ jb = MulMat3Vec(false, rec.SubtreeInertia, bj);
      AddInto(Mm, jb);
      Optimize(Mm);
      const int32_t cj = infoJ.CoordinateOffset + m;
      const std::vector<int32_t>& path = BodyJointMatrix.at(static_cast<size_t>(b));
      // The row is indexed by joint number and includes joint j itself. Joints with a zero are
      // skipped, so coordinates on separate branches keep a nil entry.
      for (size_t k = 1; k < path.size(); ++k) {
        if (path[k] == 0) continue;
        const TJointInfoRecord& infoK = JointInfo[k - 1];
        if (infoK.Cut) continue;
        const tSyntJoint& sk = TwistsOf(static_cast<int32_t>(k));
        for (int32_t l = 1; l <= infoK.VariableCount; ++l) {
          const int32_t ck = infoK.CoordinateOffset + l;
          // Within the joint itself a pair with l > m comes up again with the roles swapped, so it
          // is formed once.
          if (static_cast<int32_t>(k) == j && l > m) continue;
          ReihePtr v = DotVec3(sk.DJointMatrix.at(static_cast<size_t>(l)), Fm);
          OptimizePoly(v);
          ReihePtr w = DotVec3(sk.BJointMatrix.at(static_cast<size_t>(l)), Mm);
          AddInto(v, w);
          // A joint nearer the root may have higher coordinate numbers than joint j. Sorting the
          // pair keeps it in the upper triangle: ck = 8 and cj = 3 go to (3, 8).
          ReihePtr& entry = MassEntry(std::min(ck, cj), std::max(ck, cj));
          FreePoly(entry);
          entry = v;
        }
      }
      FreeVec3(Fm);
      FreeVec3(Mm);
    }
  }
}

void ReleaseGenerationData() {
  FreeMassMatrix();
  FreeForceArrays();
  FreeBodyKinematics();
  FreeGenerationTables();
}

}  // namespace qw
