#pragma once
// Caps on the resolution counts of generated meshes. A statement that asks
// for more is refused when it is read; a generator that is asked for more
// makes no mesh and says so. Sizes are computed in 64 bits.
#include <algorithm>
#include <cstdint>

namespace qw {

// points along one direction of a grid or a curve
inline constexpr int32_t kMaxMeshCount = 10000;
// vertices of one element's mesh
inline constexpr int64_t kMaxMeshVertices = 4000000;

// a grid of n1 x n2 points fits the caps (each count taken as at least 2,
// the least a surface grid is made of)
inline bool MeshGridFits(int64_t n1, int64_t n2) {
  n1 = std::max<int64_t>(n1, 2);
  n2 = std::max<int64_t>(n2, 2);
  return n1 <= kMaxMeshCount && n2 <= kMaxMeshCount && n1 * n2 <= kMaxMeshVertices;
}

}  // namespace qw
