// The model's services: reset for tests, and the start-up order of a
// service that shapes every model made after it.
#include "model/services.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/qw_exception.h"
#include "model/mbs_object.h"
#include "modeltext/read_write_element.h"

namespace qw {
namespace {

bool HasBlock(TQWCustomObject& m, const std::string& keyword) {
  for (int32_t k = 1; k <= m.ClassList.Count(); ++k)
    if (m.ClassList[k].Keyword == keyword) return true;
  return false;
}

TEST(ModelServices, ResetEmptiesEveryService) {
  model::Services().CurrentModelTime = [] { return 2.5; };
  model::Services().ElementClasses.emplace_back("gear", ElementClassOf<TBasicElement>());
  model::Services().GraphicObjectClass = ElementClassOf<TBasicElement>();
  model::ResetServices();
  EXPECT_FALSE(model::Services().CurrentModelTime);
  EXPECT_TRUE(model::Services().ElementClasses.empty());
  EXPECT_FALSE(model::Services().GraphicObjectClass);
  // an empty service gives the answer its call names
  EXPECT_EQ(CallService(model::Services().CurrentModelTime, 0.0), 0.0);
  int32_t calls = 0;
  model::Services().GearingCorrect = [&](TQWMBSObject&) { ++calls; };
  TQWMBSObject m(nullptr);
  CallService(model::Services().GearingCorrect, m);
  model::ResetServices();
  CallService(model::Services().GearingCorrect, m);
  EXPECT_EQ(calls, 1);
}

TEST(ModelServices, BlockClassesMustComeBeforeTheFirstModel) {
  model::ResetServices();
  ASSERT_EQ(model::LiveModelCount(), 0);
  EXPECT_NO_THROW(model::RequireNoModelYet("The graphics"));
  {
    TQWMBSObject early(nullptr);
    TQWMBSObject sub(&early);
    EXPECT_EQ(model::LiveModelCount(), 2);
    try {
      model::RequireNoModelYet("The graphics");
      ADD_FAILURE() << "no error";
    } catch (const EQWError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("The graphics"), std::string::npos) << text;
      EXPECT_NE(text.find("2 model(s)"), std::string::npos) << text;
    }
    // a class installed now is not a block of the model made before
    model::Services().GraphicObjectClass = ElementClassOf<TBasicElement>();
    EXPECT_FALSE(HasBlock(early, "go"));
    TQWMBSObject late(nullptr);
    EXPECT_TRUE(HasBlock(late, "go"));
  }
  EXPECT_EQ(model::LiveModelCount(), 0);
  EXPECT_NO_THROW(model::RequireNoModelYet("The graphics"));
  model::ResetServices();
}

}  // namespace
}  // namespace qw
