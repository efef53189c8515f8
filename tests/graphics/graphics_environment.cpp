// Start-up of the graphics for every graphics test: the message file, the
// graphics (the "go" class before any model is made) and the model core.
#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "model/model_core.h"
#include "tests/common/test_util.h"

namespace {

class GraphicsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qw::LoadResFile(qw::test::BinFolder() + "/qw.rsc");
    qw::InitGraphics();
    qw::InitModelCore();
  }
  void TearDown() override {
    qw::DoneModelCore();
    qw::DoneGraphics();
  }
};

::testing::Environment* const kGraphicsEnvironment =
    ::testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

}  // namespace
