/*
 * Turns the multipliers of a tree's constraint rows into forces and moments on its cut joints. One
 * walk over the subsystem tree keeps a block number and an offset into the multipliers, and both
 * advance together as joints are visited. The walk has to meet the joints in the order the blocks
 * were built, or every later joint would read another's multipliers.
 */
#include "simulation/cut_reactions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/vector3.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

namespace qw {

using namespace v3;

namespace {

struct TReactionWalk {
  TTreeInfo& tree;
  const std::vector<double>& forces;
  size_t block = 0;   // the next block
  size_t offset = 0;  // its first multiplier

  // the multiplier of row n (1-based) of the present block, 0 for a dropped row
  double Row(int32_t n) const {
    if (block >= tree.Blocks.size()) return 0.0;
    const GijInfRec& info = tree.Blocks[block].Info;
    // frcindx lists the rows that were kept. With offset 4 and frcindx {1, 3}, row 3 reads
    // forces[5] and row 2 gives 0.
    for (int32_t p = 1; p <= info.ncons && p <= static_cast<int32_t>(info.frcindx.size()); ++p)
      if (info.frcindx[static_cast<size_t>(p - 1)] == n) {
        const size_t k = offset + static_cast<size_t>(p - 1);
        return k < forces.size() ? forces[k] : 0.0;
      }
    return 0.0;
  }
  void NextBlock() {
    if (block < tree.Blocks.size()) offset += static_cast<size_t>(std::max(tree.Blocks[block].Info.ncons, 0));
    ++block;
  }
  // the rows of one joint, numbered from first + 1
  void Joint(TSimCutConstraint* C, int32_t first) {
    auto* J = CutJointOf(C);
    if (!J) return;
    J->Force = {0.0, 0.0, 0.0};
    J->Moments[0] = J->Moments[1] = {0.0, 0.0, 0.0};
    TVector3 M{0.0, 0.0, 0.0};
    for (int32_t i = 1; i <= J->NLocalEquations; ++i) {
      const double v = Row(first + i);
      // The geometry rows start with the auxiliary ones, which the local equations skip.
      const size_t r = static_cast<size_t>(J->NAuxiliary + i - 1);
      if (v == 0.0 || r >= J->ReactionGeometry.size()) continue;
      const auto& g = J->ReactionGeometry[r];
      J->Force = Add(J->Force, TVector3{v * g[0], v * g[1], v * g[2]});
      M = Add(M, TVector3{v * g[3], v * g[4], v * g[5]});
    }
    const TVector3 p1 = J->SimBody1 ? J->SimBody1->Ri0Body() : TVector3{0.0, 0.0, 0.0};
    const TVector3 p2 = J->SimBody2 ? J->SimBody2->Ri0Body() : TVector3{0.0, 0.0, 0.0};
    const TJoint* model = J->SimJoint() ? J->SimJoint()->fJoint : nullptr;
    // the data class follows the model joint's kind: rods, the general kinds and mates
    // (a TGeneralizedJoint) take their moments about the origin
    const int32_t kind = model && model->JointData ? model->fElementType : jkNoType;
    const bool aboutOrigin = !model || kind == jkRod || IsGeneralKind(kind) || kind == jkMate;
    if (aboutOrigin) {
      // Here M is about the origin, so each body's moment is shifted to its own point, with
      // opposite signs for the two bodies.
      J->Moments[0] = Sub(Cross(p1, J->Force), M);
      J->Moments[1] = Sub(M, Cross(p2, J->Force));
    } else {
      // Here M is already about body 2's point, and only body 1's side needs the lever arm. With M
      // = 0, F = (0, 0, 10) and p2 - p1 = (1, 0, 0), Moments[0] is (0, 10, 0).
      J->Moments[0] = Sub(Cross(J->Force, Sub(p2, p1)), M);
      J->Moments[1] = M;
    }
  }
  void Node(TSubsTree* node) {
    TSimSubsystem* S = node && node->CurrSS ? node->CurrSS->AsSim() : nullptr;
    if (!S) return;
    // The internal joints share one block. User constraints count too, so the block is passed even
    // when no joint has rows in it.
    if (S->fConstraintCount + S->fNUserConstr > 0) {
      int32_t n = 0;
      for (int32_t index : S->InternalCutIndex) {
        auto* C = index >= 0 && index < S->CutJointList.Count()
                      ? CutConstraintOf(S->CutJointList[index])
                      : nullptr;
        // compliant joints carry their own force and have no rows here
        if (!C || C->Compliant) continue;
        Joint(C, n);
        // After a joint of 3 equations, the next one's rows start at 4.
        n += C->NLocalEquations;
      }
      NextBlock();
    }
    for (int32_t i = 0; i < node->SSConn.Count(); ++i) Node(node->SSConn[i]);
    // External joints come after the child nodes, each with a block of its own, so their rows
    // count from 1 again.
    for (int32_t index : S->ExternalCutIndex) {
      auto* C = index >= 0 && index < S->CutJointList.Count()
                    ? CutConstraintOf(S->CutJointList[index])
                    : nullptr;
      if (!C || C->Compliant) continue;
      Joint(C, 0);
      NextBlock();
    }
  }
};

}  // namespace

void DistributeCutReactions(TTreeInfo& tree, const std::vector<double>& forces) {
  TReactionWalk walk{tree, forces};
  walk.Node(tree.SSTreeI.get());
}

}  // namespace qw
