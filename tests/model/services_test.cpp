// The model's services: reset for tests, and the start-up order of a
// service that shapes every model made after it.
#include "model/services.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/qw_exception.h"
#include "foundation/services.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/read_write_element.h"
#include "modeltext/services.h"

namespace qw {
namespace {

// The keyword must match exactly, case included; an empty class list gives false.
bool HasBlock(TQWCustomObject& m, const std::string& keyword) {
  // ClassList is indexed from 1, so the loop has to include Count() itself.
  for (int32_t k = 1; k <= m.ClassList.Count(); ++k)
    if (m.ClassList[k].Keyword == keyword) return true;
  return false;
}

TEST(ModelServices, ResetEmptiesEveryService) {
  model::Services().CurrentModelTime = [] { return 2.5; };
  model::Services().ElementClasses.emplace_back("gear", ElementClassOf<TBasicElement>());
  model::Services().GraphicObjectClass = ElementClassOf<TBasicElement>();
  // The three slots filled above differ in kind (a callable, a list and a class), so one reset is
  // checked against each of them.
  model::ResetServices();
  EXPECT_FALSE(model::Services().CurrentModelTime);
  EXPECT_TRUE(model::Services().ElementClasses.empty());
  EXPECT_FALSE(model::Services().GraphicObjectClass);
  // an empty service gives the answer its call names
  EXPECT_EQ(CallService(model::Services().CurrentModelTime, 0.0), 0.0);
  int32_t calls = 0;
  // The lambda holds calls by reference, so it must be out of the service table before this test
  // returns; the second reset sees to that.
  model::Services().CopyLinkHandles = [&](TBasicElement*, TBasicElement*) { ++calls; };
  TQWMBSObject m(nullptr);
  CallService(model::Services().CopyLinkHandles, static_cast<TBasicElement*>(nullptr), static_cast<TBasicElement*>(nullptr));
  model::ResetServices();
  // The slot is empty again, so this call does nothing and calls stays at the 1 from the call
  // before the reset.
  CallService(model::Services().CopyLinkHandles, static_cast<TBasicElement*>(nullptr), static_cast<TBasicElement*>(nullptr));
  EXPECT_EQ(calls, 1);
}

TEST(ModelServices, BlockClassesMustComeBeforeTheFirstModel) {
  model::ResetServices();
  // The exact counts below start from zero; a model still alive from elsewhere would shift both
  // the 2 and the final 0.
  ASSERT_EQ(model::LiveModelCount(), 0);
  EXPECT_NO_THROW(model::RequireNoModelYet("The graphics"));
  {
    TQWMBSObject early(nullptr);
    // A model with a parent counts as well: early and sub make the 2 that the error text has to
    // name.
    TQWMBSObject sub(&early);
    EXPECT_EQ(model::LiveModelCount(), 2);
    try {
      model::RequireNoModelYet("The graphics");
      // Reached only when nothing was thrown; it records the failure without leaving the test, so
      // the reset at the end still runs.
      ADD_FAILURE() << "no error";
    } catch (const EQWError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("The graphics"), std::string::npos) << text;
      EXPECT_NE(text.find("2 model(s)"), std::string::npos) << text;
    }
    // a class installed now is not a block of the model made before
    model::Services().GraphicObjectClass = ElementClassOf<TBasicElement>();
    EXPECT_FALSE(HasBlock(early, "go"));
    // Made after the assignment, so its class list takes in the graphic class under the keyword
    // go.
    TQWMBSObject late(nullptr);
    EXPECT_TRUE(HasBlock(late, "go"));
  }
  // The closing brace destroyed late, sub and early, which brings the count back to 0 and lets the
  // check pass again.
  EXPECT_EQ(model::LiveModelCount(), 0);
  EXPECT_NO_THROW(model::RequireNoModelYet("The graphics"));
  // Without this, models made by later tests in the same process would also get the go block.
  model::ResetServices();
}

// the model core answers the lower libraries' questions with the model's own
// elements; installing twice changes nothing
TEST(ModelServices, TheModelCoreAnswersTheExpressionLibrary) {
  InitModelCore();
  // Both tables are emptied after InitModelCore, so the entries checked below can only come from
  // InstallModelServices.
  modeltext::ResetServices();
  foundation::ResetServices();
  InstallModelServices();
  InstallModelServices();
  const modeltext::TServices& s = modeltext::Services();
  EXPECT_TRUE(s.ModelElement && s.ModelElementIndex && s.BodyInertia && s.UserVariable && s.ReadError);
  EXPECT_TRUE(foundation::Services().ReplaceSymbol);
  // the run installs its model, the generator its rewrites: not the model core
  EXPECT_FALSE(s.RunTimeModel || s.GeneratorIdentRewrite || s.GeneratorFunctionRewrite);

  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString("with main; version=70;\r\n"
                               "with body1; name=\"Arm\"; m=2.5; rcz=0.25;\r\n"
                               "with body2; name=\"Hand\"; m=1;\r\n"
                               "with end;\r\n"));
  // The model text says Hand; finding it as hand shows that body names are compared without regard
  // to case.
  TBody* hand = m.GetBodyByName("hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(s.ModelElement(atBody, "HAND", &m), hand);
  EXPECT_EQ(s.ModelElement(atBody, "nosuch", &m), nullptr);
  // A null model yields no element, even for a name that exists in m.
  EXPECT_EQ(s.ModelElement(atBody, "hand", nullptr), nullptr);
  EXPECT_EQ(s.ModelElementIndex(atBody, "Hand", &m), 1);  // 0-based among the bodies
  double mass = 0;
  ASSERT_TRUE(LookupBodyInertia(m.GetBodyByName("arm"), 0, mass));
  EXPECT_DOUBLE_EQ(mass, 2.5);
  EXPECT_FALSE(LookupBodyInertia(nullptr, 0, mass));
  TUserVariableFacts facts;
  EXPECT_FALSE(s.UserVariable(&m, "nosuch", facts));
  EXPECT_FALSE(s.UserVariable(nullptr, "nosuch", facts));
  std::string text = "Arm*2+arm";
  // Arm and arm both match, giving 2 replacements, while the factor 2 between them is left alone.
  EXPECT_EQ(foundation::Services().ReplaceSymbol("arm", "Link", text), 2);
  EXPECT_EQ(text, "Link*2+Link");
  foundation::ResetServices();
}

}  // namespace
}  // namespace qw
