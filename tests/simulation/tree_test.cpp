// Trees of run-time subsystems: grouping by cut constraints across borders,
// sizes and SizeShift, and the constraint blocks inside and between them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "simulation/forces/friction.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace {

// a chain of n bodies on revolute joints: n coordinates
std::string Chain(int n) {
  std::string s = "with main; version=70 ;\n";
  for (int i = 1; i <= n; ++i) s += "with body" + std::to_string(i) + "; name=\"B" + std::to_string(i) + "\"; m=1; \n";
  for (int i = 1; i <= n; ++i)
    s += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" +
         (i == 1 ? std::string("Base0") : "B" + std::to_string(i - 1)) + "\"; bd2=\"B" + std::to_string(i) +
         "\"; \n  with et; type=tc; ex=1; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=10; \n";
  return s + "with end;\n";
}

// a cut constraint with fixed rows: row i of the Jacobians holds i, 10 i
class FakeCut : public TSimCutConstraint {
 public:
  FakeCut(int32_t s1, int32_t s2, int32_t equations, bool external, bool second)
      : TSimCutConstraint(nullptr), external(external) {
    isubs1 = s1;
    isubs2 = s2;
    NLocalEquations = equations;
    NAuxiliary = 1;
    for (int32_t i = 0; i < NAuxiliary + equations; ++i) {
      LocalDeriv1.push_back({double(i), double(i)});
      if (second) LocalDeriv2.push_back({10.0 * i});
      for (auto& c : LocalConstraints) c.push_back(100.0 + i);
    }
  }
  bool IsExternal() const override { return external; }
  void CalcConstraints(TRunData& run, bool) override { ++calls; }
  bool external;
  int calls = 0;
};

class Trees : public SimTest {
 protected:
  void TearDown() override {
    subsystems.clear();
    models.clear();
    SimTest::TearDown();
  }
  void Make(std::initializer_list<int> sizes) {
    for (int n : sizes) {
      models.push_back(ReadModel(Chain(n)));
      const int32_t index = static_cast<int32_t>(models.size());
      models.back()->SetSimGlobalIndex(index);
      models.back()->SetSimLocalIndex(index);
      subsystems.push_back(std::make_unique<TSimSubsystem>(models.back().get()));
      subsystems.back()->fssindex = index;
    }
    OwnRunData().State.SimSubsystems.clear();
    for (auto& s : subsystems) OwnRunData().State.SimSubsystems.push_back(s.get());
  }
  FakeCut* AddCut(int32_t owner, int32_t s1, int32_t s2, int32_t equations, bool second = true) {
    TSimSubsystem* S = subsystems[static_cast<size_t>(owner - 1)].get();
    const bool external = s1 != owner || s2 != owner;
    auto cut = std::make_unique<FakeCut>(s1, s2, equations, external, second);
    FakeCut* c = cut.get();
    S->CutJointList.Add(std::move(cut));
    (external ? S->ExternalCutIndex : S->InternalCutIndex).push_back(S->CutJointList.Count() - 1);
    return c;
  }
  std::vector<std::unique_ptr<TQWMBSObject>> models;
  std::vector<std::unique_ptr<TSimSubsystem>> subsystems;
};

TEST_F(Trees, SizesAndShiftsInListOrder) {
  Make({6, 3, 4});
  AddCut(1, 1, 2, 1);
  AddCut(3, 3, 2, 1);
  auto trees = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(trees.size(), 1u);
  TTreeInfo& t = *trees[0];
  EXPECT_EQ(t.ISubsTree, (std::vector<int32_t>{1, 2, 3}));
  t.NewSizes(OwnRunData());
  EXPECT_EQ(t.GSize, 13);
  EXPECT_EQ(t.FullSize(OwnRunData()), 13);
  EXPECT_EQ(t.MaxSizeSS(OwnRunData()), 6);
  EXPECT_EQ(subsystems[0]->SizeShift, 0);
  EXPECT_EQ(subsystems[1]->SizeShift, 6);
  EXPECT_EQ(subsystems[2]->SizeShift, 9);
  EXPECT_EQ(t.GMassMatrix.size(), 13u);
  EXPECT_EQ(subsystems[2]->ssMassMatrix.size(), 4u);
  EXPECT_EQ(subsystems[2]->ssBVect[1].size(), 4u);
  EXPECT_TRUE(t.SimmetricMassMatrix(OwnRunData()));
  subsystems[1]->fsSimmetricMassMatrix = false;
  EXPECT_FALSE(t.SimmetricMassMatrix(OwnRunData()));
  t.SetMMCompute(OwnRunData(), true);
  EXPECT_TRUE(subsystems[2]->ssMMCompute);
  // one mass matrix per sub-step
  t.SingleStepEnd(OwnRunData());
  EXPECT_TRUE(t.GetMMCompute());
  EXPECT_EQ(t.AlphaCount, 0);
}

// a friction model that a task library made through the service table: it
// grips where the contact begins, and the grip spring pulls back by k x
TEST_F(Trees, TaskLibraryFrictionModelsAreAcceptedAtAStepsEndAndResetAtARunsStart) {
  Make({2});
  auto trees = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(trees.size(), 1u);
  TTreeInfo& t = *trees[0];
  t.NewSizes(OwnRunData());
  ServiceFrictionForces().clear();
  const double k = 1000.0, N = 100.0, f = 0.5, f0 = 0.6;
  ASSERT_EQ(AddFrictionForce(f, f0, k, 0.0, 0), 1);
  // the contact begins at x = 0: no force yet
  EXPECT_EQ(GetFrictionForce(1, N, 0.0, 0.0), 0.0);
  t.SingleStepEnd(OwnRunData());
  // the next step holds it to x = 0: -k x, below the grip limit f0 N = 60
  EXPECT_DOUBLE_EQ(GetFrictionForce(1, N, 0.01, 0.0), -k * 0.01);
  t.SingleStepEnd(OwnRunData());
  EXPECT_DOUBLE_EQ(GetFrictionForce(1, N, 0.02, 0.0), -k * 0.02);
  // a new run: the contact begins again where it stands
  t.ReInit(OwnRunData());
  EXPECT_EQ(GetFrictionForce(1, N, 0.02, 0.0), 0.0);
  t.SingleStepEnd(OwnRunData());
  EXPECT_NEAR(GetFrictionForce(1, N, 0.03, 0.0), -k * 0.01, 1e-9);
  ServiceFrictionForces().clear();
}

TEST_F(Trees, UncoupledSubsystemsAreTreesOfTheirOwn) {
  Make({2, 3, 1});
  AddCut(1, 1, 3, 2);
  auto trees = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_EQ(trees[0]->ISubsTree, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(trees[1]->ISubsTree, (std::vector<int32_t>{2}));
  trees[1]->NewSizes(OwnRunData());
  EXPECT_EQ(trees[1]->GSize, 3);
  EXPECT_EQ(subsystems[1]->SizeShift, 0);
}

TEST_F(Trees, ConstraintBlocksAcrossTheBorder) {
  Make({2, 3});
  FakeCut* ext = AddCut(1, 1, 2, 3);
  FakeCut* in2 = AddCut(2, 2, 2, 2);
  auto trees = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(trees.size(), 1u);
  TTreeInfo& t = *trees[0];
  t.NewSizes(OwnRunData());
  t.ConstraintOrder = 2;
  // the subsystems counted no constraints when the tree was formed: the
  // blocks are counted from the cut constraints themselves
  EXPECT_EQ(t.ANIntern, 0);
  ASSERT_TRUE(t.GetMemConstraints(OwnRunData(), false));
  const int32_t allocated = static_cast<int32_t>(t.Blocks.size());
  const int32_t built = t.ComputeConstraints(OwnRunData(), false);
  EXPECT_EQ(built, 2);
  EXPECT_LE(built, allocated);
  EXPECT_EQ(ext->calls, 1);
  EXPECT_EQ(in2->calls, 1);
  // the child's internal block first, then the root's external one
  const TConstraintBlock& b1 = t.Blocks[0];
  EXPECT_EQ(b1.Info.lisubs1, 2);
  EXPECT_EQ(b1.Info.lisubs2, 0);
  EXPECT_EQ(b1.Info.ncons, 2);
  EXPECT_EQ(b1.Info.IndSubs, (std::vector<int32_t>{2, 1}));
  ASSERT_TRUE(b1.GMatr[1].has_value());
  EXPECT_FALSE(b1.GMatr[0].has_value());
  EXPECT_EQ((*b1.GMatr[1])[0], &in2->LocalDeriv1[1]);  // past the auxiliary row
  EXPECT_EQ(b1.CVect[1][1], 102.0);
  EXPECT_TRUE(b1.CVect[2].empty());  // above the constraint order
  const TConstraintBlock& b2 = t.Blocks[1];
  EXPECT_EQ(b2.Info.lisubs1, 1);
  EXPECT_EQ(b2.Info.lisubs2, 2);
  EXPECT_EQ(b2.Info.ncons, 3);
  EXPECT_EQ(b2.Info.nmaxcons, 3);
  EXPECT_EQ(b2.Info.frcindx, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(b2.Info.IndSubs, (std::vector<int32_t>{1, 2}));
  ASSERT_TRUE(b2.GMatr[0] && b2.GMatr[1]);
  EXPECT_EQ((*b2.GMatr[0])[2], &ext->LocalDeriv1[3]);
  EXPECT_EQ((*b2.GMatr[1])[2], &ext->LocalDeriv2[3]);
  t.FreeMemConstraints(true, false);
  EXPECT_TRUE(t.Blocks.empty());
  EXPECT_EQ(ext->LocalDeriv1.size(), 4u);  // the rows stay with the constraint
}

TEST_F(Trees, BlocksNeverExceedTheAllocationAndCompliantOnesAreSkipped) {
  Make({2, 2, 2});
  AddCut(1, 1, 1, 1);
  AddCut(2, 2, 2, 2);
  AddCut(3, 3, 3, 1);
  AddCut(1, 1, 2, 1);
  FakeCut* compliant = AddCut(2, 2, 3, 1);
  compliant->Compliant = true;
  auto trees = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(trees.size(), 1u);
  TTreeInfo& t = *trees[0];
  t.NewSizes(OwnRunData());
  for (bool predicted : {false, true}) {
    SCOPED_TRACE(predicted);
    ASSERT_TRUE(t.GetMemConstraints(OwnRunData(), predicted));
    const int32_t allocated = static_cast<int32_t>(t.Blocks.size());
    const int32_t built = t.ComputeConstraints(OwnRunData(), predicted);
    EXPECT_EQ(built, predicted ? 4 : 5);
    EXPECT_EQ(built, allocated);
    t.FreeMemConstraints(true, predicted);
  }
  EXPECT_EQ(compliant->calls, 1);  // only when not predicted
}

TEST_F(Trees, SubsystemOutsideTheTree) {
  Make({2, 2});
  // the second end lies in a subsystem that is not open
  AddCut(1, 1, 7, 2);
  auto trees = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(trees.size(), 2u);
  TTreeInfo& t = *trees[0];
  t.NewSizes(OwnRunData());
  ASSERT_TRUE(t.GetMemConstraints(OwnRunData(), false));
  EXPECT_EQ(t.ComputeConstraints(OwnRunData(), false), 1);
  const TConstraintBlock& b = t.Blocks[0];
  EXPECT_EQ(b.Info.lisubs1, 1);
  EXPECT_EQ(b.Info.lisubs2, -1);
  ASSERT_EQ(b.GMatr.size(), 1u);
  EXPECT_TRUE(b.GMatr[0].has_value());
  EXPECT_EQ(b.Info.IndSubs, (std::vector<int32_t>{1}));
  // a number not in the tree is an error, and the program goes on
  EXPECT_EQ(t.ssTreeLocalIndex(OwnRunData(), 7), -1);
  EXPECT_EQ(OwnRunData().State.SimStatus, 1000);
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(t.ssTreeLocalIndex(OwnRunData(), 1), 1);
}

TEST_F(Trees, NoConstraintsNoBlocks) {
  Make({3});
  auto trees = FormSubsystemTrees(OwnRunData());
  ASSERT_EQ(trees.size(), 1u);
  trees[0]->NewSizes(OwnRunData());
  EXPECT_FALSE(trees[0]->GetMemConstraints(OwnRunData(), false));
  EXPECT_EQ(trees[0]->ComputeConstraints(OwnRunData(), false), 0);
}

}  // namespace
}  // namespace qw::testing_sim
