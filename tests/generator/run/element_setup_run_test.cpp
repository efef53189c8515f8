// The element numbers by which the generated task library tells its external
// force laws apart, against the numbers the run-time layer hands the same
// laws when it opens the model the program's way: bipolar forces, scalar
// torques, the combined friction's normal law and the force laws of joint
// coordinates, single laws and members of force lists; and the numbers by
// which the contacts with a surface ask the library's z-function.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generator/subexpressions.h"
#include "generator/polyglot.h"
#include "generator/symbols.h"
#include "model/contacts/contact.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/forces/scalar_law.h"
#include "simulation/forces/torque_joint_elements.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "tests/generator/model_fixtures.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// the external laws in a law object: itself, or the external members of a force list
int32_t ExternalLaws(const TBasicElement* law, int depth = 0) {
  if (!law || depth > 8) return 0;
  if (dynamic_cast<const TBFrcExternal*>(law)) return 1;
  int32_t n = 0;
  if (auto* list = dynamic_cast<const TBFrcList*>(law))
    for (int32_t k = 0; k < list->DataList.Count(); ++k)
      if (const TBFrcSingle* item = list->DataList[k]; item && item->SingleForce)
        n += ExternalLaws(item->SingleForce->Force.get(), depth + 1);
  return n;
}

std::string ModelText() {
  const std::string ext = "  with scalarforce; name=\"F\"; type=external; \n  forcename=\"Joint\"; \n";
  const std::string lin = "  with scalarforce; name=\"F\"; type=linear; \n  f0=0; k=5; l0=0; d=0.1; q=0; w=0; a=0; \n";
  const std::string list =
      "  with scalarforce; name=\"List\"; type=frclist; \n  with frclist; \n"
      "with scalarforce; name=\"a\"; type=external; \n  forcename=\"Hold\"; \n"
      "with scalarforce; name=\"b\"; type=linear; \n  f0=0; k=5; l0=0; d=0; q=0; w=0; a=0; \n"
      "with scalarforce; name=\"c\"; type=external; \n  forcename=\"Grip\"; \n  with listend; \n";
  const std::string points = "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n";
  return std::string(genfix::kHead) + "with const; cnst=(g# 9.81);\n" + genfix::Body("1", "B1", "1", "0.1", "0.5") +
         genfix::Body("2", "B2", "2", "0.2", "0.5") + genfix::Body("3", "B3", "1", "0.1", "0.5") +
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=10; \n" + lin +
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n" + ext +
         "with joint2; name=\"J2\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=1; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-20; \n" + list +
         "with joint3; name=\"J3\"; type=comm; bd1=\"B3\"; bd2=\"B2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=5; \n" + ext +
         "  with et; type=tc; ex=0.5; ey=0; ez=0; \n"
         "with bfrc; name=\"S1\"; bd1=\"Base0\"; bd2=\"B2\"; \n" + points + lin +
         "with bfrc; name=\"S2\"; bd1=\"B1\"; bd2=\"B3\"; \n" + points + ext +
         "with bfrc; name=\"S3\"; bd1=\"Base0\"; bd2=\"B3\"; \n" + points + list +
         "with strq; name=\"T1\"; bd1=\"Base0\"; bd2=\"B1\"; \n" + points + ext +
         "with strq; name=\"T2\"; bd1=\"B1\"; bd2=\"B2\"; \n" + points + lin +
         "with strq; name=\"T3\"; bd1=\"B2\"; bd2=\"B3\"; \n" + points + list +
         "with sfrc1; name=\"Rub\"; type=combofriction; bd1=\"Base0\"; bd2=\"B3\"; \n" + points +
         "  frctype=linear; ffr=0.3; ffr0=0.4; cstiff=1e5; cdiss=0; unilateral=false; fictbody=false; flat=false; \n"
         "  ex=1; ey=0; ez=0; exf=0; eyf=1; ezf=0; clearancestiff=1e5; clearancediss=0; \n"
         "with scalarforce; name=\"Rub\"; type=external; \n  forcename=\"Press\"; \n"
         "with end;\n";
}

class ElementSetupRun : public ModelRunTest {
 protected:
  void TearDown() override {
    FreeGenerationTables();
    ModelRunTest::TearDown();
  }
};

// the model with its external laws (symbolic equations), and the same model
// with a linear law in place of each, which opens for a run without a task library
std::string LinearInPlaceOfExternal(std::string text) {
  const std::string lin = "type=linear; \n  f0=0; k=5; l0=0; d=0; q=0; w=0; a=0; \n";
  for (size_t at; (at = text.find("type=external;")) != std::string::npos;) {
    const size_t end = text.find('\n', text.find("forcename=", at));
    text.replace(at, end + 1 - at, lin);
  }
  return text;
}

TBasicElement* ElementNamed(TOOList<TBasicElement>& list, const std::string& name) {
  for (int32_t k = 0; k < list.Count(); ++k)
    if (list[k]->GetName() == name) return list[k];
  return nullptr;
}

TEST_F(ElementSetupRun, ExternalLawsTakeTheRunTimeNumbers) {
  const std::string text = ModelText();
  auto model = genfix::ReadModelText(text);
  ASSERT_TRUE(OpenModel(LinearInPlaceOfExternal(text))) << Log();
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  // the run-time numbers: the index each law of an element is called with,
  // once for every external law the element has in the symbolic model
  std::vector<int32_t> expected;
  auto lawOf = [&](TSimCustomScalarFrc& f) -> const TBasicElement* {
    const std::string name = f.Parent ? f.Parent->GetName() : std::string();
    // the names differ: bipolar forces S, torques T
    if (auto* b = dynamic_cast<TBFrc*>(ElementNamed(model->BFrcList, name))) return b->BipolarForce->Force.get();
    if (auto* t = dynamic_cast<TSTrq*>(ElementNamed(model->STrqList, name))) return t->BipolarForce->Force.get();
    if (auto* s = dynamic_cast<TSpecialFrc*>(ElementNamed(model->SFrcList, name)))
      if (auto* c = dynamic_cast<TComboFriction*>(s->SFrcData.get())) return c->ScalarForce->Force.get();
    return nullptr;
  };
  int32_t elements = 0;
  for (TSimForceOList* list : {&S->BipolarFrcList, &S->ScalarTqrList, &S->ComboFrictList})
    for (int32_t k = 0; k < list->Count(); ++k) {
      auto* f = dynamic_cast<TSimCustomScalarFrc*>((*list)[k]);
      ASSERT_TRUE(f && f->ForceElement);
      const TBasicElement* law = lawOf(*f);
      ASSERT_TRUE(law) << f->Parent->GetName();
      ++elements;
      for (int32_t n = ExternalLaws(law); n > 0; --n) expected.push_back(f->ForceElement->fIndexForce);
    }
  EXPECT_EQ(elements, 7);
  // a joint law as a symbolic subsystem numbers it: by the joint's place and the law's running number
  for (int32_t p = 0; p < S->JointFrcList.Count(); ++p) {
    auto* f = dynamic_cast<TSimJointFrc*>(S->JointFrcList[p]);
    ASSERT_TRUE(f);
    int32_t place = 0;
    for (int32_t k = 0; k < S->SimJointList.Count(); ++k)
      if (S->SimJointList.GetItem(k)->fJoint == f->Parent) place = k + 1;
    ASSERT_GT(place, 0);
    // the same transformation of the same joint in the symbolic model
    auto* runJoint = dynamic_cast<TJoint*>(f->Parent);
    auto* joint = dynamic_cast<TJoint*>(ElementNamed(model->JointList, runJoint->GetName()));
    ASSERT_TRUE(joint && joint->GeneralData() && runJoint->GeneralData());
    const TBasicElement* law = nullptr;
    for (int32_t k = 0; k < runJoint->GeneralData()->ETList.Count(); ++k)
      if (runJoint->GeneralData()->ETList.GetItem(k)->Var() == f->Transformation)
        law = joint->GeneralData()->ETList.GetItem(k)->Var()->jointForce->Force.get();
    ASSERT_TRUE(law);
    for (int32_t n = ExternalLaws(law); n > 0; --n) expected.push_back(JointForceIndex(false, place, p + 1, 0));
  }
  EXPECT_EQ(S->JointFrcList.Count(), 4);
  ASSERT_EQ(expected.size(), 11u);  // joints 1 + 2 + 1, bipolar forces 1 + 2, torques 1 + 2, friction 1
  // the generator's numbers of the symbolic model
  ResetGeneratorGlobals();
  SetPackingConstants(8);
  InitSubexpressions();
  PolyEnabled = true;
  GenerationLanguage = 0;
  GenerationMethodCode = 0;
  SetUpSymbols(*model);
  std::vector<int32_t> got;
  for (const auto& f : ForceFunctionList)
    if (f->FunctionType == 1) got.push_back(f->ElementIndex);
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  // the numbers tell the elements apart
  EXPECT_EQ(std::count(got.begin(), got.end(), 2), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), 1003), 2);
  EXPECT_EQ(std::count(got.begin(), got.end(), 15001), 1);
}


// the Z-surfaces of the model's images given by functions: one record per
// function name (whatever its case), numbered in order of first appearance
TEST_F(ElementSetupRun, ZSurfaceImagesGiveOneFunctionPerName) {
  auto surface = [](const std::string& name) {
    return "  with ge; type= ZPARAMETRICAL;\n  functionname=" + name + ";\n";
  };
  const std::string text = std::string(genfix::Fixtures()[0].text).substr(0, genfix::Fixtures()[0].text.rfind("with end;")) +
                           "with go;\n  name=\"Ground\";\n" + surface("Hill") + "  with ge; type= BAR;\n  box=0.4,0.2,0.1;\n" +
                           surface("Road") + "with go;\n  name=\"More\";\n" + surface("hill") + surface("") +
                           surface("Lake") + "with end;\n";
  bool read = false;
  auto model = genfix::ReadModelText(text, &read);
  ASSERT_TRUE(read);
  ASSERT_EQ(model->GOList.Count(), 2);
  ResetGeneratorGlobals();
  SetPackingConstants(8);
  InitSubexpressions();
  PolyEnabled = true;
  GenerationLanguage = 0;
  GenerationMethodCode = 0;
  SetUpSymbols(*model);
  std::vector<std::pair<int32_t, std::string>> got;
  for (const auto& f : ZGOFunctionList) got.emplace_back(f->ElementIndex, f->fExpression);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::string>>{{1, "Hill"}, {2, "Road"}, {3, "Lake"}}));
}

// the numbers by which the run-time contacts ask the library's z-function
// for their surfaces: every contact with a surface takes the next number, as
// the generator counts them; a user procedure named by an earlier contact
// answers by that contact's number, the one whose branch the generator wrote
TEST_F(ElementSetupRun, ZSurfaceContactsAskForTheBranchesTheGeneratorWrites) {
  std::string text = genfix::Fixtures()[1].text;
  text.erase(text.rfind("with end;"));
  const char* kinds[] = {"z_sphere", "plane_sphere", "z_circle", "z_points", "z_sphere", "z_circle"};
  const char* surfaces[] = {"functiontype=external; functionname=Road;", "", "z(x,y)=0.1*p1;",
                            "functiontype=external; functionname=Hill;", "functiontype=external; functionname=Road;",
                            "functiontype=external; functionname=Lake;"};
  for (int i = 0; i < 6; ++i)
    text += "with cfrc; name=\"C" + std::to_string(i) + "\"; type=" + kinds[i] + "; bd1=\"B1\"; bd2=\"Base0\"; \n  " +
            surfaces[i] + "\n";
  auto model = genfix::ReadModelText(text + "with end;\n");
  ASSERT_EQ(model->CFrcList.Count(), 6);
  const auto numbers = ZSurfaceNumbers(*model);
  std::vector<std::pair<std::string, int32_t>> got;
  for (const auto& [element, number] : numbers) got.emplace_back(element->GetName(), number);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{{"C0", 1}, {"C2", 2}, {"C3", 3}, {"C4", 1}, {"C5", 5}}));
  // the generator's branches: each external contact's number has the branch of its procedure
  ResetGeneratorGlobals();
  SetPackingConstants(8);
  InitSubexpressions();
  PolyEnabled = true;
  GenerationLanguage = 0;
  GenerationMethodCode = 0;
  SetUpSymbols(*model);
  std::vector<std::pair<int32_t, std::string>> branches;
  for (const auto& f : ContFunctionList)
    if (f->FunctionType == 1 && !f->SecondaryFunction) branches.emplace_back(f->ElementIndex, f->fExpression);
  EXPECT_EQ(branches, (std::vector<std::pair<int32_t, std::string>>{{1, "Road"}, {3, "Hill"}, {5, "Lake"}}));
  for (const auto& [element, number] : numbers) {
    const auto* c = dynamic_cast<const TContFrc*>(element);
    ASSERT_TRUE(c);
    const TZSurface* surface = nullptr;
    if (auto* z = dynamic_cast<const TZContact*>(c->CFrcData.get())) surface = &z->Surface;
    if (auto* z = dynamic_cast<const TContZPoints*>(c->CFrcData.get())) surface = &z->Surface;
    ASSERT_TRUE(surface);
    if (surface->FFunctionDescription != kZFunctionExternal) continue;
    const auto hit = std::find_if(branches.begin(), branches.end(), [&](const auto& b) { return b.first == number; });
    ASSERT_NE(hit, branches.end()) << element->GetName();
    EXPECT_EQ(hit->second, surface->fContactFunction) << element->GetName();
  }
}

}  // namespace
}  // namespace qw::testing_sim
