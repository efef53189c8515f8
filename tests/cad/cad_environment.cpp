// Start-up for every CAD test: the message file, the CAD children of the
// graphics, the graphics and the model core.
#include <gtest/gtest.h>

#include "cad/cad_startup.h"
#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "model/model_core.h"
#include "tests/common/test_util.h"

namespace {

class CadEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qw::LoadResFile(qw::test::BinFolder() + "/qw.rsc");
    qw::InitCad();
    qw::InitGraphics();
    qw::InitModelCore();
  }
  void TearDown() override {
    qw::DoneModelCore();
    qw::DoneGraphics();
    qw::DoneCad();
  }
};

::testing::Environment* const kCadEnvironment = ::testing::AddGlobalTestEnvironment(new CadEnvironment);

}  // namespace
