// Loads on the bodies: joint forces handed to their two bodies, gravity and
// the body inputs completed per body, and for the direct method the virtual
// work of the loads along each coordinate's partial velocities.
#include "generator/force_derivation.h"

#include <string>

#include "foundation/qw_exception.h"
#include "generator/body_kinematics.h"
#include "generator/kinematics_util.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"

namespace qw {

using namespace kin;

// Indexed by body number from 1, entry 0 unused. Joint loads wait here until BodyForceResultant
// moves them into the body's own Force and Moment.
std::vector<TLoadPair> BodyJointLoads;
// Indexed by joint number from 1: the load on the first body as it was passed in, before the force
// is turned into global axes.
std::vector<TLoadPair> JointLoads;
std::vector<ReihePtr> GeneralizedJointForces;
std::vector<ReihePtr> GeneralizedForces;
std::vector<std::unique_ptr<TForcePair>> ForcePairList;

namespace {

bool GravityInEquations = false;

constexpr double kGravityAcceleration = 9.81;

void FreeLoads(std::vector<TLoadPair>& list) {
  // The polynomials are released one by one, because clearing the list alone would not free them.
  for (TLoadPair& p : list) {
    FreeVec3(p.Force);
    FreeVec3(p.Moment);
  }
  list.clear();
}

void FreePolys(std::vector<ReihePtr>& list) {
  for (ReihePtr& p : list) FreePoly(p);
  list.clear();
}

TSBody& BodyOf(int32_t b) {
  // Body 0 is refused as well, so a caller that may hold it has to test b >= 1 first, as
  // DistributeJointForce does.
  if (b < 1 || b >= static_cast<int32_t>(SBodyList.size()) || !SBodyList[static_cast<size_t>(b)])
    throw EQWError("body " + std::to_string(b) + " has no record of the generation");
  return *SBodyList[static_cast<size_t>(b)];
}

TLoadPair& JointLoadsOf(int32_t b) {
  if (b < 1 || b >= static_cast<int32_t>(BodyJointLoads.size()))
    throw EQWError("body " + std::to_string(b) + " has no joint-force loads of the generation");
  return BodyJointLoads[static_cast<size_t>(b)];
}

// acc += v, each sum optimised (v consumed)
void AddOptimized(Coordin_& acc, Coordin_& v) {
  for (int i = 1; i <= 3; ++i) {
    AddInto(acc[i], v[i]);
    OptimizePoly(acc[i]);
  }
}

void NegateVec(Coordin_& v) {
  for (int i = 1; i <= 3; ++i) ScalePoly(v[i], -1.0);
}

}  // namespace

// The sizes come from the current counts, so bodies, joints and coordinates have to be known
// before this call. Starting again discards the loads gathered so far.
void StartForceArrays(TQWMBSObject& model) {
  FreeForceArrays();
  GravityInEquations = !model.AutoGravity;
  BodyJointLoads.resize(static_cast<size_t>(BodyCount) + 1);
  JointLoads.resize(JointInfo.size() + 1);
  // ProjectForces indexes this list by coordinates up to CoordinateCount, so it must not be
  // shorter than that when there are fewer slots.
  GeneralizedJointForces.assign(static_cast<size_t>(std::max(CoordinateSlotCount, CoordinateCount)) + 1, nullptr);
  GeneralizedForces.assign(static_cast<size_t>(CoordinateCount) + 1, nullptr);
}

void FreeForceArrays() {
  FreeLoads(BodyJointLoads);
  FreeLoads(JointLoads);
  FreePolys(GeneralizedJointForces);
  FreePolys(GeneralizedForces);
  ForcePairList.clear();
}

// Side 0 is the first body, side 1 the second. force1 is changed in place, turned on side 0 and
// negated on side 1, so the order of the sides matters. The three vectors are used up: they are
// freed at the end.
void DistributeJointForce(int32_t j, Coordin_& force1, Coordin_& moment1, Coordin_& moment2, bool translational,
                          bool directLoading) {
  if (j < 1 || j > static_cast<int32_t>(JointInfo.size()) || static_cast<size_t>(j) >= JointLoads.size())
    throw EQWError("joint " + std::to_string(j) + " has no force arrays of the generation");
  const TJointInfoRecord& info = JointInfo[static_cast<size_t>(j) - 1];
  // The second body of a joint between models gets number 0 unless the joint is local, so its
  // number is not looked up among the bodies here.
  const int32_t bodies[2] = {info.Body1, info.CrossModel && !info.LocalJoint ? 0 : info.Body2};
  for (int side = 0; side < 2; ++side) {
    const int32_t b = bodies[side];
    Coordin_& moment = side == 0 ? moment1 : moment2;
    if (side == 0) {
      TLoadPair& own = JointLoads[static_cast<size_t>(j)];
      FreeVec3(own.Force);
      FreeVec3(own.Moment);
      own.Force = Copy(force1);
      own.Moment = Copy(moment1);
    }
    // the second body takes the opposite force
    if (side == 1 && translational) NegateVec(force1);
    if (b >= 1) {
      if (side == 0 && translational) {
        // into global axes
        Coordin_ f = MulMat3Vec(true, BodyOf(b).Ai0, force1);
        Move(f, force1);
      }
      // A joint between models leaves its load as a force pair. If its first body is numbered, the
      // pair is made here and the second side is skipped; otherwise side 1 may add one below.
      if (side == 0 && info.CrossModel) {
        ForcePairList.push_back(std::make_unique<TForcePair>(force1, moment1));
        break;
      }
      // Loads gathered in BodyJointLoads stay out of the resultant that BodyForceResultant
      // returns. Direct loads go into the body at once and therefore count in it.
      if (!info.CrossModel && !directLoading) {
        TLoadPair& acc = JointLoadsOf(b);
        if (translational) {
          Coordin_ f = Copy(force1);
          AddInto(acc.Force, f);
        }
        Coordin_ m = Copy(moment);
        AddInto(acc.Moment, m);
      } else {
        TSBody& body = BodyOf(b);
        // AddInto uses up its second argument, so copies are added and force1 remains for the
        // other side.
        Coordin_ f = Copy(force1), m = Copy(moment);
        AddInto(body.Force, f);
        AddInto(body.Moment, m);
      }
    } else if (side == 1 && info.CrossModel && info.Joint && !info.Joint->fExtConnectionPoint) {
      ForcePairList.push_back(std::make_unique<TForcePair>(force1, moment2));
    }
  }
  FreeVec3(force1);
  FreeVec3(moment1);
  FreeVec3(moment2);
}

// Changes the body as well as the two results: gravity is added to body.Force and body.Moment, so
// a second call for the same body would add it twice. force and moment stay empty when
// GenerationMethodCode is 1.
void BodyForceResultant(int32_t b, Coordin_& force, Coordin_& moment) {
  TSBody& body = BodyOf(b);
  FreeVec3(force);
  FreeVec3(moment);
  // gravity the equations carry themselves
  if (GravityInEquations) {
    Coordin_ Fg{};
    for (int i = 1; i <= 3; ++i) {
      // ScalePoly works in place and Gravity is shared by all bodies, so a copy is scaled.
      TPolyHolder g(CopyPoly(Gravity[i]));
      ScalePoly(*g, kGravityAcceleration);
      Fg[i] = Mul(g.get(), body.mass);
    }
    // The moment is formed in body axes, while body.Force is in global ones. Fb has to be computed
    // before AddInto uses up Fg.
    Coordin_ Fb = MulMat3Vec(false, body.Ai0, Fg);
    Coordin_ m = CrossVec3(body.rc, Fb);
    AddInto(body.Force, Fg);
    AddInto(body.Moment, m);
    FreeVec3(Fb);
  }
  // the resultant about the centre of mass, without the joint forces
  if (GenerationMethodCode != 1) {
    force = Copy(body.Force);
    moment = Copy(body.Moment);
    // The cross product of rc and the force is subtracted: rc (1,0,0) and a force (0,0,-10) give
    // (0,10,0) to take off. For gravity this cancels the moment added above.
    Coordin_ Fb = MulMat3Vec(false, body.Ai0, force);
    Coordin_ c = CrossVec3(body.rc, Fb);
    for (int i = 1; i <= 3; ++i) {
      ReduceCosSquares(moment[i]);
      ReduceCosSquares(c[i]);
      ScalePoly(c[i], -1.0);
      AddInto(moment[i], c[i]);
      OptimizePoly(moment[i]);
      OptimizePoly(force[i]);
    }
    FreeVec3(Fb);
  }
  // the joint forces join the body's loads
  if (b < static_cast<int32_t>(BodyJointLoads.size())) {
    TLoadPair& acc = BodyJointLoads[static_cast<size_t>(b)];
    AddOptimized(body.Force, acc.Force);
    AddOptimized(body.Moment, acc.Moment);
  }
}

void ProjectForces() {
  for (auto& p : ForcePairList) p->Optimize();
  if (GenerationMethodCode == 1) {
    Coordin_ F{}, M{};
    // Called for its effect on the body loads; F and M come back empty, so there is nothing to
    // free.
    for (int32_t b = 1; b <= BodyCount; ++b) BodyForceResultant(b, F, M);
    return;
  }
  if (GenerationMethodCode != 0) return;
  for (int32_t b = 1; b <= BodyCount; ++b) {
    Coordin_ F{}, M{};
    BodyForceResultant(b, F, M);
    // The work is summed with the opposite sign: a force (0,0,-10) along a _hdMatr entry (0,0,1)
    // adds 10 to the coordinate.
    NegateVec(F);
    NegateVec(M);
    const TSBody& body = BodyOf(b);
    // A body beyond the end of BodyPartials moves with no coordinate and adds no work, but its
    // loads have been completed above.
    if (static_cast<size_t>(b) < BodyPartials.size())
      for (const TBodyPartial& p : BodyPartials[static_cast<size_t>(b)]) {
        const int32_t c = p.Coordinate;
        if (c < 1 || c > CoordinateCount || static_cast<size_t>(c) >= body._hdMatr.size())
          throw EQWError("coordinate " + std::to_string(c) + " of body " + std::to_string(b) +
                         " is outside the equations");
        ReihePtr work = DotVec3(body._hdMatr[static_cast<size_t>(c)], F);
        ReihePtr dm = DotVec3(p.D, M);
        AddInto(work, dm);
        ReduceCosSquares(work);
        ReihePtr& q = GeneralizedForces[static_cast<size_t>(c)];
        AddInto(q, work);
        // Joins the joint share to the sum once: q is added to it and the total moved back into q,
        // which leaves the joint entry empty for the next body with this coordinate.
        AddInto(GeneralizedJointForces[static_cast<size_t>(c)], q);
        MovePoly(GeneralizedJointForces[static_cast<size_t>(c)], q);
      }
    FreeVec3(F);
    FreeVec3(M);
  }
}

}  // namespace qw
