#pragma once
// The dense step matrix of a tree of subsystems, as the run-time object builds it
// and the force elements with states of their own add to it.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace qw {

// a square matrix of doubles, 1-based through At
struct TSquareMatrix {
  int32_t n = 0;
  std::vector<double> a;
  void Resize(int32_t order) {
    n = order;
    a.assign(static_cast<size_t>(order) * static_cast<size_t>(order), 0.0);
  }
  void Zero() { std::fill(a.begin(), a.end(), 0.0); }
  bool Empty() const { return n == 0; }
  double& At(int32_t r, int32_t c) { return a.at(static_cast<size_t>(r - 1) * static_cast<size_t>(n) + static_cast<size_t>(c - 1)); }
};

}  // namespace qw
