// The CAD library's start-up: its face and edge classes reach only the
// graphic elements made after it, so it must come before the first model.
#include <gtest/gtest.h>

#include "cad/cad_startup.h"
#include "foundation/qw_exception.h"
#include "graphics/services.h"
#include "model/mbs_object.h"

namespace qw {
namespace {

TEST(CadStartup, StartingAgainBeforeAnyModelIsHarmlessAfterOneIsAnError) {
  EXPECT_NO_THROW(InitCad());
  EXPECT_TRUE(GraphicsServices().FaceClass && GraphicsServices().EdgeClass);
  TQWMBSObject early(nullptr);
  EXPECT_THROW(InitCad(), EQWError);
  EXPECT_TRUE(GraphicsServices().FaceClass);
}

}  // namespace
}  // namespace qw
