#pragma once
// The program as the test programs of the 3D windows start it: its own
// settings folder, the GL views set up before the application object, the
// program's start-up, and the graph windows' run hook its windows add.
#include <QRgb>

#include <cstdlib>

#include "graphics/material.h"
#include "tests/common/test_util.h"

namespace qw::test {

// the settings folder of the program under test
TempDir& ConfigHome();

// a pixel near a colour as the model stores it (0x00BBGGRR)
inline bool Near(QRgb c, TColor colour, int tol) {
  return std::abs(qRed(c) - int(colour & 0xFF)) <= tol && std::abs(qGreen(c) - int((colour >> 8) & 0xFF)) <= tol &&
         std::abs(qBlue(c) - int((colour >> 16) & 0xFF)) <= tol;
}

}  // namespace qw::test
