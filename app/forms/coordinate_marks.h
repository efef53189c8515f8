#pragma once
// The marks of the coordinate grids (16 x 16 images drawn in the fix and
// step columns) and the kinds of a joint's coordinates in them.
#include <QIcon>

#include <cstdint>
#include <vector>

namespace qw {

enum TCoordinateMark : int32_t {
  cmStep = 0,      // the row is stepped by the plus and minus buttons
  cmFixed = 1,     // fixed by the user
  cmNotFixable = 2 // fixed by the model, or no coordinate
};

// the same icon object for every call of a kind
const QIcon& CoordinateMark(TCoordinateMark Kind);

class TJoint;

// the kinds of the first count coordinates of a general joint in their order
// (reversed for a reversed joint): 0 a translation, 1 a rotation; 0 for the
// rest and for a joint without general data
std::vector<int32_t> GeneralCoordinateKinds(TJoint& joint, int32_t count);

}  // namespace qw
