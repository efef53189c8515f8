#pragma once
// The rows of a CAD mate for the element-by-element method: the mate's
// position residuals at the bodies' present poses, their rates, and their
// gradients along the small motions of the two bodies (the translation of
// each body's origin and its rotation, global axes). The rows are those the
// mate writes as a cut joint, chosen the same way by its pair of side kinds
// and its mate type; the method holds them by penalty springs.
#include <array>
#include <vector>

namespace qw {

class TSimMate;

namespace ebe {

// a body's pose and motion: origin, velocity of the origin, angular
// velocity, and the rotation from body to global axes (row by row)
struct TMatePose {
  std::array<double, 3> r{}, v{}, w{};
  std::array<double, 9> C{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// one row: residual g, its rate, and its gradients along (dr, dtheta) of body 1 and body 2
struct TMateRow {
  double g = 0.0, rate = 0.0;
  std::array<double, 6> G1{}, G2{};
  // the row measures a length (else an angle's cosine or sine)
  bool Length = false;
};

// the rows of the mate with its bodies at those poses (its values as its last refresh left them)
std::vector<TMateRow> MateRows(const TSimMate& Mate, const TMatePose& Body1, const TMatePose& Body2);

}  // namespace ebe
}  // namespace qw
