// An evaluation of a right-hand side made while another one is under way on
// the same thread (here: a second run's, from the step start of the first
// run's evaluation, where its identifier controls take their values) leaves
// both as each is alone: the outer evaluation's increments, counts and
// decomposition state, and the inner ones' results, are bit for bit those of
// the same evaluations made alone. A row of output values of one run read
// during a row of the other's names the elements of its own run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/right_hand_side.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_identifier_control.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/integration/crank_rocker.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// an identifier control that runs a procedure of the test at every step start
class TStepStartProcedure : public TRunIdentifierControl {
 public:
  TStepStartProcedure() : TRunIdentifierControl(nullptr) {}
  std::function<void()> Procedure;
  int32_t Calls = 0;
  void RunStarts(TRunData&) override {}
  void StepStarts(TMainObject&, double) override {
    ++Calls;
    if (Procedure) Procedure();
  }
  void RunEnds(TMainObject&) override {}
};

// what an evaluation leaves: every subsystem's increments, the run's count of
// evaluations, the decomposition state of its run-time object, its status
struct TEvaluated {
  std::vector<TSimVector> Increments;
  int32_t Evaluations = 0, Decompositions = 0, Status = 0;
  bool KeepDecomposition = false;
};

void ExpectSame(const TEvaluated& got, const TEvaluated& alone, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.Status, 0);
  EXPECT_EQ(got.Status, alone.Status);
  EXPECT_EQ(got.Evaluations, alone.Evaluations);
  EXPECT_EQ(got.Decompositions, alone.Decompositions);
  EXPECT_EQ(got.KeepDecomposition, alone.KeepDecomposition);
  ASSERT_EQ(got.Increments.size(), alone.Increments.size());
  for (size_t k = 0; k < got.Increments.size(); ++k) {
    ASSERT_EQ(got.Increments[k].size(), alone.Increments[k].size()) << k;
    for (size_t j = 0; j < got.Increments[k].size(); ++j)
      EXPECT_EQ(std::memcmp(&got.Increments[k][j], &alone.Increments[k][j], sizeof(double)), 0)
          << "vector " << k << " entry " << j << ": " << got.Increments[k][j] << " " << alone.Increments[k][j];
  }
}

// a double pendulum: bodies "B1" and "B2", joints "J1" and "J2"
std::string DoublePendulumText() {
  return
      "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
      "with body1; name=\"B1\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0.5; rcy=0; rcz=0; \n"
      "with body1; name=\"B2\"; \n  m=0.5; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0.4; rcy=0; rcz=0; \n"
      "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n"
      "with joint1; name=\"J2\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n"
      "  with et; type=tc; ex=1; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-20; \n"
      "with end;\n";
}

class NestedEvaluation : public JacobianRunTest {
 protected:
  // the model opened from its own folder into run data d, its run begun as opened
  bool Begin(TRunData& d, const std::string& text, const std::string& folderName) {
    const std::string folder = ModelFolder(folderName);
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(text));
    ObjectsFolder = std::filesystem::path(folder).parent_path().string();
    CurrentObjectName = folderName;
    // the run settings as the folder's opening leaves them (Park's method)
    if (!d.Main.OpenObject(d, nullptr, "", false)) return false;
    TakeProgramSettings(d.Settings);
    if (d.State.IntegrationMethod != imPark) return false;
    return IntegrBegin(d, 1) == 0;
  }
  // the right-hand side of d's first tree at its state, entered as a run's entry enters it
  static TEvaluated Evaluate(TRunData& d) {
    TRunEntry entry(d);
    for (int32_t i = 1; i <= d.State.SubsystemCount(); ++i)
      if (TSimGeneralSubsystem* s = d.State.GeneralSubsystem(i))
        for (size_t k = 0; k < 2; ++k) s->IntegrSet.pred_[k] = s->xss[k];
    EvaluateRightHandSide(d, *d.Trees.SimTreeList.front(), d.State.Alpha);
    TEvaluated e;
    for (int32_t i = 1; i <= d.State.SubsystemCount(); ++i)
      if (TSimGeneralSubsystem* s = d.State.GeneralSubsystem(i))
        for (const TSimVector& v : s->IntegrSet.dx) e.Increments.push_back(v);
    e.Evaluations = d.Values.EvaluationCount;
    e.Decompositions = d.Main.DecompositionCount;
    e.KeepDecomposition = d.Main.KeepDecomposition;
    e.Status = d.State.SimStatus;
    return e;
  }
  static void Finish(TRunData& d) {
    IntegrEnd(d, 1, false);
    d.Main.FreeObject(d);
  }
};

// the outer run a closed loop (its solve eliminates the cut joint's
// constraints), the inner one a double pendulum evaluated twice at each step
// start of the outer; the inner run has been evaluated a few times before,
// so that its counts are not the outer's
TEST_P(NestedEvaluation, EachEvaluationGivesWhatItGivesAlone) {
  const std::string outerText = CrankRockerElements() + "with end;\n";
  const std::string innerText = DoublePendulumText();
  constexpr int kEarlier = 3, kInner = 2;

  // each alone, in run data of its own
  TEvaluated outerAlone;
  std::vector<TEvaluated> innerAlone;
  {
    auto outer = std::make_unique<TRunData>(), inner = std::make_unique<TRunData>();
    ASSERT_TRUE(Begin(*outer, outerText, "OuterAlone")) << Log();
    ASSERT_TRUE(Begin(*inner, innerText, "InnerAlone")) << Log();
    outerAlone = Evaluate(*outer);
    for (int k = 0; k < kEarlier; ++k) Evaluate(*inner);
    for (int k = 0; k < kInner; ++k) innerAlone.push_back(Evaluate(*inner));
    Finish(*outer);
    Finish(*inner);
  }
  ASSERT_EQ(outerAlone.Status, 0) << Log();
  ASSERT_FALSE(outerAlone.Increments.empty());
  // the inner run's counts differ from the outer's
  ASSERT_NE(innerAlone.back().Evaluations, outerAlone.Evaluations);

  // the same evaluations, the inner ones made during the outer one
  auto outer = std::make_unique<TRunData>(), inner = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*outer, outerText, "Outer")) << Log();
  ASSERT_TRUE(Begin(*inner, innerText, "Inner")) << Log();
  for (int k = 0; k < kEarlier; ++k) Evaluate(*inner);
  auto control = std::make_unique<TStepStartProcedure>();
  TStepStartProcedure* procedure = control.get();
  std::vector<TEvaluated> innerNested;
  procedure->Procedure = [&] {
    if (!innerNested.empty()) return;
    for (int k = 0; k < kInner; ++k) innerNested.push_back(Evaluate(*inner));
  };
  outer->Main.IdentControlList.push_back(std::move(control));
  const TEvaluated outerNested = Evaluate(*outer);
  EXPECT_GE(procedure->Calls, 1);
  ASSERT_EQ(innerNested.size(), static_cast<size_t>(kInner));
  ExpectSame(outerNested, outerAlone, "the outer evaluation");
  for (size_t k = 0; k < innerNested.size(); ++k) ExpectSame(innerNested[k], innerAlone[k], "an inner evaluation");
  Finish(*outer);
  Finish(*inner);
  // the process's own run saw none of it
  EXPECT_EQ(&RunOfThread(), &OwnRunData());
}

// a row of output values of one run read while a row of another run's is
// under way on the same thread names the elements of its own run, and the
// other row's lookups are its own again afterwards
TEST_P(NestedEvaluation, OutputRowOfAnotherRunReadsItsOwnSubsystems) {
  auto outer = std::make_unique<TRunData>(), inner = std::make_unique<TRunData>();
  ASSERT_TRUE(Begin(*outer, CrankRockerElements() + "with end;\n", "OuterRow")) << Log();
  ASSERT_TRUE(Begin(*inner, DoublePendulumText(), "InnerRow")) << Log();
  const auto names = [] {
    std::string b1, b2;
    BodyNameOfIndex(1, 1, b1);
    BodyNameOfIndex(2, 1, b2);
    return std::vector<std::string>{b1, b2, GetJointNameByIndex(1, 1)};
  };
  std::vector<std::string> innerAlone, outerAlone;
  {
    TRunEntry entry(*inner);
    innerAlone = names();
  }
  {
    TRunEntry entry(*outer);
    outerAlone = names();
  }
  EXPECT_EQ(innerAlone, (std::vector<std::string>{"B1", "B2", "J1"}));
  EXPECT_EQ(outerAlone, (std::vector<std::string>{"Crank", "Coupler", "Drive"}));
  {
    TRunEntry entry(*outer);
    TOutputRowScope row;
    EXPECT_EQ(names(), outerAlone);
    {
      TRunEntry innerEntry(*inner);
      EXPECT_EQ(names(), innerAlone) << "outside a row of its own";
      TOutputRowScope innerRow;
      EXPECT_EQ(names(), innerAlone) << "inside a row of its own";
    }
    EXPECT_EQ(names(), outerAlone);
  }
  Finish(*outer);
  Finish(*inner);
}

QW_RUN_JACOBIAN_OFF_AND_ON(NestedEvaluation);

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
