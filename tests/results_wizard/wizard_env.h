#pragma once
// The program's start-up once for the test program, and the four-bar
// fixture opened for simulation from its model text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/cad_simulation.h"
#include "cad/cad_object.h"
#include "tests/common/test_util.h"

namespace qw::test {

// the four-bar of the fixtures, with text added before its end (a force element)
inline std::unique_ptr<TQWCADObject> FourBar(const std::string& extra = "") {
  std::string text = ReadFile(std::string(QW_TEST_FIXTURES) + "/FourBar/input.dat");
  const size_t end = text.rfind("with end;");
  if (end != std::string::npos) text.insert(end, extra);
  auto m = std::make_unique<TQWCADObject>();
  EXPECT_TRUE(m->ReadFromString(text));
  return m;
}

}  // namespace qw::test
