#pragma once
// Independent checks shared by the graphics tests: the area vector of a
// polygon by Newell's rule, and the mass sums an element adds.
#include <cstdint>
#include <vector>

#include "foundation/vector3.h"
#include "graphics/graphic_element.h"

namespace qw::test {

// twice the area vector of the polygon through p in order (right-hand rule)
inline TVector3 NewellVector(const std::vector<TVector3>& p) {
  TVector3 n{0, 0, 0};
  for (size_t k = 0; k < p.size(); ++k) {
    const TVector3& a = p[k];
    const TVector3& b = p[(k + 1) % p.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

// mass, mass times centre and inertia about the image origin of one element
struct ElementMass {
  double m = 0;
  TVector3 S{0, 0, 0};
  TMatrix3 J{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  TVector3 Centre() const { return {S.x / m, S.y / m, S.z / m}; }
};

inline ElementMass Weigh(const TGraphicElement& e) {
  ElementMass r;
  e.AddInertia(r.m, r.S, r.J);
  return r;
}

}  // namespace qw::test
