#pragma once
// An edge curve given by its points: the feature edges that an imported
// triangle surface computes for itself. The points are in the element's own
// frame, unscaled; the curve is drawn through its vertices only.
#include <cstdint>
#include <vector>

#include "foundation/vector3.h"
#include "modeltext/read_write_element.h"

namespace qw {

class TPointSetEdge : public TReadWriteElement {
 public:
  explicit TPointSetEdge(TReadWriteElement* owner = nullptr) : TReadWriteElement(owner) {}
  bool VerticesOnly = true;
  std::vector<TVector3> Points;
  int32_t nPoints = 0;
  // takes the points' count
  void Init() { nPoints = static_cast<int32_t>(Points.size()); }
};

}  // namespace qw
