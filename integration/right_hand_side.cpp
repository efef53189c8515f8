#include "integration/right_hand_side.h"

#include <functional>

#include "integration/run_object.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/forward.h"
#include "simulation/run_state.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

void Call(const std::function<void(int32_t, double)>& rhs, int32_t TreeIndex, double H) {
  if (!rhs) {
    // no solver to ask: the step cannot go on
    RunState().SimStatus = 1;
    RunValues().RunStatusDetail = "the right-hand side of the equations of motion";
    return;
  }
  rhs(TreeIndex, H);
}

}  // namespace

void EvaluateRightHandSide(const TTreeInfo& tree, int32_t TreeIndex, double H) {
  TStageTimer stage(StageProfile.RightHandSide);
  if (StageProfile.On) ++StageProfile.RightHandSides;
  const auto& s = integration::Services();
  if (CurrentRunObject().ArticulatedBody()) return Call(s.ArticulatedRightHandSide, TreeIndex, H);
  // a tree without a number goes to the null-space method, which reports it
  Call(TreeIndex < 1 || tree.NullSpaceMeth ? s.NullSpaceRightHandSide : s.DirectRightHandSide, TreeIndex, H);
}

void EvaluateRightHandSide(int32_t TreeIndex, double H) {
  const auto& list = TreeTables().SimTreeList;
  if (TreeIndex >= 1 && TreeIndex <= static_cast<int32_t>(list.size()) && list[static_cast<size_t>(TreeIndex - 1)])
    return EvaluateRightHandSide(*list[static_cast<size_t>(TreeIndex - 1)], TreeIndex, H);
  // no tree of that number: the null-space method, which reports it
  TStageTimer stage(StageProfile.RightHandSide);
  if (StageProfile.On) ++StageProfile.RightHandSides;
  const auto& s = integration::Services();
  Call(CurrentRunObject().ArticulatedBody() ? s.ArticulatedRightHandSide : s.NullSpaceRightHandSide, TreeIndex, H);
}

void EvaluateNullSpaceRightHandSide(int32_t TreeIndex, double H) {
  const auto& s = integration::Services();
  Call(CurrentRunObject().ArticulatedBody() ? s.ArticulatedRightHandSide : s.NullSpaceRightHandSide, TreeIndex, H);
}

}  // namespace qw
