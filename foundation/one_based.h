#pragma once
// Containers with a 1-based interface over 0-based storage. One rule holds
// for every such container: an index is checked on each access, and an
// index outside 1..Count() throws std::out_of_range. No pointer is ever
// formed before the first element.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qw {

// the storage slot of 1-based index i of a container of count elements
inline size_t OneBasedSlot(int32_t i, size_t count) {
  if (i < 1 || static_cast<size_t>(i) > count)
    throw std::out_of_range("index " + std::to_string(i) + " outside 1.." + std::to_string(count));
  return static_cast<size_t>(i) - 1;
}

// a dynamic array with a 1-based interface
template <class T>
struct TOneBased {
  std::vector<T> v;
  T& operator()(int32_t i) { return v[OneBasedSlot(i, v.size())]; }
  const T& operator()(int32_t i) const { return v[OneBasedSlot(i, v.size())]; }
  int32_t Count() const { return static_cast<int32_t>(v.size()); }
  bool Empty() const { return v.empty(); }
  // n default elements (none for n <= 0)
  void Resize(int32_t n) { v.assign(n > 0 ? static_cast<size_t>(n) : 0u, T{}); }
  void Clear() { v.clear(); }
};

}  // namespace qw
