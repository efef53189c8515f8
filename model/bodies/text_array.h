#pragma once
// A fixed number of expression texts kept one after the other in one piece
// of memory, with the ends of all but the last. Short texts (the common ones:
// a point's three coordinates) are kept in the object itself, which is 16
// bytes for up to four texts and 24 for more; longer ones in one block on
// the heap. A text is read as a string and changed only through Set.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qw {

template <size_t N>
class TTextArray {
  static_assert(N >= 2);
  // bytes of the object; in place: the texts, the ends of all but the last
  // (one byte each), and the total length in the last byte
  static constexpr size_t kBytes = N <= 4 ? 16 : 24;
  static constexpr size_t kInline = kBytes - (N - 1) - 1;
  // (CopyShort copies at most 24 bytes)
  static_assert(kInline >= 8 && kInline <= 24);
  // the last byte of texts kept on the heap
  static constexpr unsigned char kOnHeap = 0xFF;
  // the block on the heap: this head, then Capacity characters
  struct THead {
    uint32_t Size;
    uint32_t Capacity;
    std::array<uint32_t, N - 1> End;
  };
  using TEnds = std::array<uint32_t, N - 1>;

 public:
  TTextArray() = default;
  TTextArray(const std::array<std::string, N>& texts) : TTextArray() { *this = texts; }
  TTextArray(const TTextArray& other) : TTextArray() { CopyFrom(other); }
  TTextArray(TTextArray&& other) noexcept {
    std::memcpy(fBytes, other.fBytes, kBytes);
    other.fBytes[kBytes - 1] = 0;
  }
  TTextArray& operator=(const TTextArray& other) {
    if (this != &other) {
      TTextArray copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  TTextArray& operator=(TTextArray&& other) noexcept {
    if (this != &other) {
      Free();
      std::memcpy(fBytes, other.fBytes, kBytes);
      other.fBytes[kBytes - 1] = 0;
    }
    return *this;
  }
  ~TTextArray() { Free(); }

  TTextArray& operator=(const std::array<std::string, N>& texts) {
    size_t total = 0;
    for (const std::string& t : texts) total += t.size();
    if (total > std::numeric_limits<uint32_t>::max()) throw std::length_error("expression texts of more than 4 GiB");
    // (the texts may be this array's own copies: they are strings of their own)
    TTextArray made;
    made.Reserve(total);
    for (size_t i = 0; i < N; ++i) made.Set(i, texts[i]);
    *this = std::move(made);
    return *this;
  }

  static constexpr size_t size() { return N; }
  // text i (0..N-1), a copy: set it with Set
  const std::string operator[](size_t i) const { return std::string(View(i)); }
  std::string_view View(size_t i) const {
    if (i >= N) throw std::out_of_range("text index out of range");
    const size_t from = i == 0 ? 0 : EndAt(i - 1), to = i + 1 == N ? Size() : EndAt(i);
    return std::string_view(Chars() + from, to - from);
  }
  void Set(size_t i, std::string_view text) {
    if (i >= N) throw std::out_of_range("text index out of range");
    if (!OnHeap()) {
      // text i and the ones after it empty (a reader sets them in turn), and
      // room left in place: appended, and the ends from i on move to the new
      // end (a part of the texts themselves lies before the new end)
      const size_t size = fBytes[kBytes - 1];
      if ((i == 0 ? 0 : fBytes[kInline + i - 1]) == size && text.size() <= kInline - size) {
        CopyShort(reinterpret_cast<char*>(fBytes) + size, text.data(), text.size());
        const auto end = static_cast<unsigned char>(size + text.size());
        for (size_t k = 0; k + 1 < N; ++k)
          if (k >= i) fBytes[kInline + k] = end;
        fBytes[kBytes - 1] = end;
        return;
      }
    }
    SetElsewhere(i, text);
  }
  // Sets the texts 0..n-1 (n at most N) to texts[0..n-1] of an array whose
  // texts are all empty (a record just made), as Set of each in turn would;
  // the others stay empty
  void SetLeading(const std::string_view* texts, size_t n) {
    if (n > N) throw std::out_of_range("text index out of range");
    size_t total = 0;
    for (size_t k = 0; k < n; ++k) total += texts[k].size();
    if (OnHeap() || fBytes[kBytes - 1] != 0 || total > kInline) {
      for (size_t k = 0; k < n; ++k) Set(k, texts[k]);
      return;
    }
    size_t end = 0;
    for (size_t k = 0; k < n; ++k) {
      CopyShort(reinterpret_cast<char*>(fBytes) + end, texts[k].data(), texts[k].size());
      end += texts[k].size();
      if (k + 1 < N) fBytes[kInline + k] = static_cast<unsigned char>(end);
    }
    for (size_t k = n; k + 1 < N; ++k) fBytes[kInline + k] = static_cast<unsigned char>(end);
    fBytes[kBytes - 1] = static_cast<unsigned char>(end);
  }
  std::array<std::string, N> Array() const {
    std::array<std::string, N> a;
    for (size_t i = 0; i < N; ++i) a[i] = View(i);
    return a;
  }

  friend bool operator==(const TTextArray& a, const TTextArray& b) {
    for (size_t i = 0; i < N; ++i)
      if (a.View(i) != b.View(i)) return false;
    return true;
  }
  friend bool operator==(const TTextArray& a, const std::array<std::string, N>& b) {
    for (size_t i = 0; i < N; ++i)
      if (a.View(i) != b[i]) return false;
    return true;
  }

 private:
  // n (at most kInline) bytes from `from` to `to`, in words where they are
  // long enough (the two places do not overlap)
  static void CopyShort(char* to, const char* from, size_t n) {
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      if (n > 16) {
        uint64_t c;
        std::memcpy(&c, from + 8, 8);
        std::memcpy(to + 8, &c, 8);
      }
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, from, 4);
      std::memcpy(&b, from + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
      const char a = from[0], b = from[n / 2], c = from[n - 1];
      to[0] = a;
      to[n / 2] = b;
      to[n - 1] = c;
    }
  }
  // Set of a text that does not go at the end of the texts in place
  [[gnu::noinline]] void SetElsewhere(size_t i, std::string_view text) {
    TEnds e = Ends();
    const size_t size = Size(), from = i == 0 ? 0 : e[i - 1], to = i + 1 == N ? size : e[i];
    if (text.size() > std::numeric_limits<uint32_t>::max() - (size - (to - from)))
      throw std::length_error("expression texts of more than 4 GiB");
    const char* chars = Chars();
    if (!text.empty() && text.data() >= chars && text.data() < chars + size) {
      // a part of the texts themselves: copied first
      const std::string own(text);
      Set(i, own);
      return;
    }
    const size_t length = text.size(), newSize = size - (to - from) + length;
    char* target;
    if (OnHeap() ? newSize <= Head()->Capacity : newSize <= kInline) {
      target = MutableChars();
      std::memmove(target + from + length, target + to, size - to);
    } else {
      // a block of its own: room to grow as a string grows
      const size_t capacity = std::max<size_t>(newSize, std::min<size_t>(2 * std::max(size, kInline), 0xFFFFFFFFu));
      THead* head = NewBlock(capacity);
      target = reinterpret_cast<char*>(head + 1);
      std::memcpy(target, chars, from);
      std::memcpy(target + from + length, chars + to, size - to);
      Free();
      fBytes[kBytes - 1] = kOnHeap;
      std::memcpy(fBytes, &head, sizeof head);
    }
    if (length > 0) std::memcpy(target + from, text.data(), length);
    // the ends after the changed text move by the change of its length
    for (size_t k = i; k + 1 < N; ++k) e[k] = static_cast<uint32_t>(e[k] - (to - from) + length);
    Store(newSize, e);
  }
  bool OnHeap() const { return fBytes[kBytes - 1] == kOnHeap; }
  THead* Head() const {
    THead* head;
    std::memcpy(&head, fBytes, sizeof head);
    return head;
  }
  size_t Size() const { return OnHeap() ? Head()->Size : fBytes[kBytes - 1]; }
  const char* Chars() const {
    return OnHeap() ? reinterpret_cast<const char*>(Head() + 1) : reinterpret_cast<const char*>(fBytes);
  }
  char* MutableChars() { return OnHeap() ? reinterpret_cast<char*>(Head() + 1) : reinterpret_cast<char*>(fBytes); }
  // the end of text k (0..N-2)
  size_t EndAt(size_t k) const { return OnHeap() ? Head()->End[k] : fBytes[kInline + k]; }
  TEnds Ends() const {
    if (OnHeap()) return Head()->End;
    TEnds e;
    for (size_t k = 0; k + 1 < N; ++k) e[k] = fBytes[kInline + k];
    return e;
  }
  void Store(size_t size, const TEnds& e) {
    if (OnHeap()) {
      Head()->Size = static_cast<uint32_t>(size);
      Head()->End = e;
      return;
    }
    for (size_t k = 0; k + 1 < N; ++k) fBytes[kInline + k] = static_cast<unsigned char>(e[k]);
    fBytes[kBytes - 1] = static_cast<unsigned char>(size);
  }
  static THead* NewBlock(size_t capacity) {
    auto* head = static_cast<THead*>(::operator new(sizeof(THead) + capacity));
    head->Capacity = static_cast<uint32_t>(capacity);
    return head;
  }
  // room for texts of size bytes in all, when they do not fit in place
  void Reserve(size_t size) {
    if (size <= kInline || (OnHeap() && Head()->Capacity >= size)) return;
    const size_t old = Size();
    THead* head = NewBlock(size);
    std::memcpy(head + 1, Chars(), old);
    const TEnds e = Ends();
    Free();
    fBytes[kBytes - 1] = kOnHeap;
    std::memcpy(fBytes, &head, sizeof head);
    Store(old, e);
  }
  void CopyFrom(const TTextArray& other) {
    if (!other.OnHeap()) {
      std::memcpy(fBytes, other.fBytes, kBytes);
      return;
    }
    const size_t size = other.Size();
    if (size <= kInline) {
      // texts that fit in place again are kept there
      std::memcpy(fBytes, other.Chars(), size);
      Store(size, other.Ends());
      return;
    }
    THead* head = NewBlock(size);
    std::memcpy(head + 1, other.Chars(), size);
    fBytes[kBytes - 1] = kOnHeap;
    std::memcpy(fBytes, &head, sizeof head);
    Store(size, other.Ends());
  }
  void Free() {
    if (OnHeap()) ::operator delete(Head());
    fBytes[kBytes - 1] = 0;
  }

  alignas(8) unsigned char fBytes[kBytes] = {};
};

}  // namespace qw
