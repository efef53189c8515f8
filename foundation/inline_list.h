#pragma once
// A short list that keeps its first entries in place and only moves to the
// heap beyond them: for lists made on every step or pass, which then
// allocate nothing in the usual case.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace qw {

template <class T, size_t N>
class TInlineList {
 public:
  void Add(const T& value) {
    if (fCount < N) {
      fInline[fCount] = value;
    } else {
      if (fCount == N) fMore.assign(fInline.begin(), fInline.end());
      fMore.push_back(value);
    }
    ++fCount;
  }
  std::span<const T> Items() const { return {fCount <= N ? fInline.data() : fMore.data(), fCount}; }

 private:
  // the first fCount are set while fCount <= N, the rest is never read (and
  // so not cleared when a list is made)
  std::array<T, N> fInline;
  std::vector<T> fMore;        // all of them beyond N
  size_t fCount = 0;
};

}  // namespace qw
