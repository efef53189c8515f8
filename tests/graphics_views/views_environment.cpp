// Start-up for the views tests: shared GL contexts before the program's
// application object, the message file, the graphics and the model core.
#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/forms/qw_application.h"
#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "model/model_core.h"
#include "tests/common/test_util.h"

namespace {

class ViewsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qw::InitViewsBeforeApplication();
    static int argc = 1;
    static char name[] = "test_graphics_views";
    static char* argv[] = {name, nullptr};
    app = new qw::TQWApplication(argc, argv);
    qw::LoadResFile(qw::test::BinFolder() + "/qw.rsc");
    qw::InitGraphics();
    qw::InitModelCore();
    qw::InitViews();
  }
  void TearDown() override {
    qw::DoneModelCore();
    qw::DoneGraphics();
    delete app;
    app = nullptr;
  }
  QApplication* app = nullptr;
};

::testing::Environment* const kViewsEnvironment = ::testing::AddGlobalTestEnvironment(new ViewsEnvironment);

}  // namespace
