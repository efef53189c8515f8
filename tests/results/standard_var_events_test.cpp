// The standard handlers of a window variable: a variable answers through its
// descriptor, takes the current point of a running model, and gives a copy a
// descriptor of its own; without a descriptor it answers the defaults.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "simulation/run_state.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace stdvarevents {
namespace {

// a window variable with its descriptor as a block read from a file leaves it
std::unique_ptr<TCustomVariable> VarOf(const std::string& ident, int type, int nr) {
  auto d = std::make_unique<TVariableInfo>();
  d->v_ident = ident;
  d->v_comment = "angle of " + ident;
  d->v_type = type;
  d->v_nr = nr;
  auto v = std::make_unique<TCustomVariable>();
  SetStandardVarEvents(*v);
  v->SetData(std::make_unique<TElementData>(std::move(d)));
  return v;
}

class StandardVarEvents : public RunFixture {
 protected:
  void TearDown() override {
    SimulationTime = 0;
    RunFixture::TearDown();
  }
};

TEST_F(StandardVarEvents, TheCurrentPointOfARunningModel) {
  Open();
  auto q2 = VarOf("q2", 0, 2);
  auto v1 = VarOf("v1", 0, 1);
  VariableDescriptor(v1->Data())->v_loctype = 1;  // the velocity of coordinate 1
  struct Row {
    double t, q1, q2, v1, v2;
  };
  for (const Row& r : {Row{0.25, 0.1, 0.2, -0.5, 1.0}, Row{1.5, 0.3, -0.4, 2.0, -2.0}}) {
    Eigen::VectorXd q(2), v(2), a = Eigen::VectorXd::Zero(2);
    q << r.q1, r.q2;
    v << r.v1, r.v2;
    State(q, v, a);
    SimulationTime = r.t;  // the run's model time at this output interval
    double x = -1, y = -1;
    q2->OnAddXY(q2->Data(), x, y);
    EXPECT_EQ(x, r.t);
    EXPECT_DOUBLE_EQ(y, r.q2);
    v1->OnAddXY(v1->Data(), x, y);
    EXPECT_DOUBLE_EQ(y, r.v1);
  }
}

TEST_F(StandardVarEvents, AnswersThroughTheDescriptor) {
  auto v = VarOf("q2", 0, 2);
  TVariableInfo* d = VariableDescriptor(v->Data());
  ASSERT_TRUE(d);
  EXPECT_EQ(v->GetName(), "q2");
  EXPECT_EQ(v->GetComment(), "angle of q2");
  EXPECT_EQ(v->GetAvailDropTargets(), d->AvailDropTargets());
  d->v_Files = {"a.tgr", "b.tgr", "c.tgr"};
  EXPECT_EQ(v->Count(), 3);
  EXPECT_FALSE(v->FileMode());
  d->v_FileMode = true;
  EXPECT_TRUE(v->FileMode());
  // the filter of the variable becomes the descriptor's, at every change
  v->SetUseFilter(true);
  v->SetFilter_Min(0.5f);
  v->SetFilter_Max(2.5f);
  EXPECT_TRUE(d->v_UseFilter);
  EXPECT_EQ(d->v_Filter_Min, 0.5f);
  EXPECT_EQ(d->v_Filter_Max, 2.5f);
  v->OnChangeAbscissaName(v->Data(), "q1");
  EXPECT_EQ(d->v_AbscissaName, "q1");
  // the block of the variable nests the descriptor's block
  std::vector<std::string> lines;
  v->Save(lines, 2);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  with grwindowvar;");
  std::vector<std::string> own;
  d->Save(own);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(own.size()), lines.end()), own);

  // a copy gets a descriptor of its own, equal to the source's
  TCustomVariable copy;
  copy.Assign(*v, -1);
  TVariableInfo* c = VariableDescriptor(copy.Data());
  ASSERT_TRUE(c);
  EXPECT_NE(c, d);
  EXPECT_EQ(c->v_ident, "q2");
  EXPECT_EQ(copy.GetName(), "q2");
  v.reset();  // the source's descriptor goes with it; the copy's stays
  EXPECT_EQ(copy.GetComment(), "angle of q2");
}

TEST_F(StandardVarEvents, WithoutADescriptorTheDefaults) {
  TCustomVariable v;
  SetStandardVarEvents(v);
  EXPECT_EQ(v.GetName(), "");
  EXPECT_EQ(v.GetComment(), "");
  EXPECT_EQ(v.Count(), 0);
  EXPECT_FALSE(v.FileMode());
  EXPECT_EQ(v.GetAvailDropTargets(), TAvailDropTarget(dtGRAPHIC_WINDOW));
  double x = 7, y = 8;
  v.OnAddXY(v.Data(), x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  TSingleArray xs{1}, ys{2};
  v.OnGetValues(v.Data(), &xs, &ys);
  EXPECT_EQ(xs, TSingleArray{1});
  v.SetUseFilter(true);  // nothing to tell
  TCustomVariable copy;
  copy.Assign(v, 0);
  EXPECT_EQ(copy.Data(), nullptr);
  std::vector<std::string> lines;
  v.SaveDataInfo(lines, 0);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace stdvarevents
}  // namespace qw::testing_sim
