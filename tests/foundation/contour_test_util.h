#pragma once
// Building contours vertex by vertex in the contour tests.
#include <memory>

#include "foundation/contours/contour.h"

namespace qw::test {

// a vertex at exact coordinates (the number constructor keeps 8 digits)
template <class C>
C* AddV(TCustomContinuum& c, double x, double y, bool smooth = true) {
  auto v = std::make_unique<C>(0.0, 0.0);
  v->SetX(x);
  v->SetY(y);
  v->FSmooth = smooth;
  C* p = v.get();
  c.Add(std::move(v));
  return p;
}

}  // namespace qw::test
