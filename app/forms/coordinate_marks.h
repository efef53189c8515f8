#pragma once
// The marks of the coordinate grids: 16 x 16 images drawn in the fix and
// step columns.
#include <QIcon>

#include <cstdint>

namespace qw {

enum TCoordinateMark : int32_t {
  cmStep = 0,      // the row is stepped by the plus and minus buttons
  cmFixed = 1,     // fixed by the user
  cmNotFixable = 2 // fixed by the model, or no coordinate
};

// the same icon object for every call of a kind
const QIcon& CoordinateMark(TCoordinateMark Kind);

}  // namespace qw
