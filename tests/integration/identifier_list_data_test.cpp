// The identifiers an external library drives: only plain numbers are taken,
// by reference or by full name; after they took new values the identifiers
// defined by expressions of them are evaluated again and the run-time
// elements that use them follow, so that a run sees the new stiffness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/identifier_list_data.h"
#include "simulation/main_object.h"
#include "simulation/sim_element.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// a mass of 1 on a spring whose stiffness k2 is twice k, along x from 0.1
const char* const kDrivenSpring =
    "with main; version=70 ;\nwith const; cnst=(k# 50); cnst=(k2# k*2); cnst=(unused# 3);\n"
    "with egravity; gravityx=0; gravityy=0; gravityz=0; \n"
    "with body1; name=\"Mass\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
    "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
    "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
    "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
    "  with scalarforce; name=\"Spring\"; type=linear; \n"
    "    f0=0; k=k2; l0=0; d=0; q=0; w=0; a=0; \nwith end;\n";

class IdentifierListDataRun : public ModelRunTest {};

TEST_F(IdentifierListDataRun, DrivenIdentifiersCarryTheirDependantsAndElements) {
  ASSERT_TRUE(OpenModel(kDrivenSpring)) << Log();
  TQWMBSObject* model = MainObject().SimModel;
  TIdentifier* k = model->IdentifierList->FindByName("k");
  TIdentifier* k2 = model->IdentifierList->FindByName("k2");
  TIdentifierListData list;
  // an expression and a name not there are refused
  EXPECT_FALSE(list.AddIdentifierByName(model, "k2"));
  EXPECT_FALSE(list.AddIdentifierByName(model, "nothere"));
  list.AddIdentifier(k2);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.AddIdentifierByName(model, "k"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0), k);
  EXPECT_EQ(list.Item(1), nullptr);
  list.UpdateRefreshElementList(OwnRunData());
  EXPECT_EQ(list.DependentIdentifiers(), std::vector<TIdentifier*>{k2});
  // the spring uses k2, nothing else does
  ASSERT_EQ(list.RefreshList().size(), 1u);
  EXPECT_NE(list.RefreshList()[0], nullptr);

  // half way through a run the library sets k fast; the refresh carries it to k2 and the spring
  ModelEditedByTheTest();
  struct Sample {
    double t, x, v;
  };
  std::vector<Sample> after;
  bool switched = false;
  integration::Services().RunEventListener = [&](int32_t code) {
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    if (code != 50 || !s) return;
    if (switched) after.push_back({CurrentTime, s->X(1), s->V(1)});
    if (!switched && CurrentTime >= 0.25 - 1e-9) {
      switched = true;
      k->SetValueRapid(200);
      list.RefreshElements();
      EXPECT_DOUBLE_EQ(k2->GetValue(), 400.0);
    }
  };
  EXPECT_EQ(Run(0.6, 0.01, imRungeKutta), 0) << Log();
  ASSERT_GE(after.size(), 30u);
  // from there on x^2 + v^2 / 400 holds: the run's spring has the stiffness 400
  // (with 100 it would be x^2 + v^2 / 100)
  const double e0 = after.front().x * after.front().x + after.front().v * after.front().v / 400.0;
  double worst = 0;
  for (const Sample& a : after) worst = std::max(worst, std::fabs(a.x * a.x + a.v * a.v / 400.0 - e0));
  EXPECT_LT(worst, 1e-6 * e0);
  k->SetValueRapid(50);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.RefreshList().empty() && list.DependentIdentifiers().empty());
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
