#pragma once
// The program as the test programs of the 3D windows start it: its own
// settings folder, the GL views set up before the application object, the
// program's start-up, and the graph windows' run hook its windows add.
#include "tests/common/test_util.h"

namespace qw::test {

// the settings folder of the program under test
TempDir& ConfigHome();

}  // namespace qw::test
