#pragma once
// A fixed number of expression texts kept in one string, one after the
// other, with the ends of all but the last: short texts (the common ones)
// fit in the string's own room, without an allocation of their own. A text
// is read as a string and changed only through Set.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qw {

template <size_t N>
class TTextArray {
  static_assert(N >= 2);

 public:
  TTextArray() = default;
  TTextArray(const std::array<std::string, N>& texts) { *this = texts; }
  TTextArray& operator=(const std::array<std::string, N>& texts) {
    size_t total = 0;
    for (const std::string& t : texts) total += t.size();
    if (total > std::numeric_limits<uint32_t>::max()) throw std::length_error("expression texts of more than 4 GiB");
    std::string all;
    all.reserve(total);
    for (size_t i = 0; i < N; ++i) {
      all += texts[i];
      if (i + 1 < N) fEnd[i] = static_cast<uint32_t>(all.size());
    }
    fTexts = std::move(all);
    return *this;
  }

  static constexpr size_t size() { return N; }
  // text i (0..N-1), a copy: set it with Set
  const std::string operator[](size_t i) const { return std::string(View(i)); }
  std::string_view View(size_t i) const {
    if (i >= N) throw std::out_of_range("text index out of range");
    return std::string_view(fTexts).substr(From(i), To(i) - From(i));
  }
  void Set(size_t i, std::string_view text) {
    // text i and the ones after it empty (a reader sets them in turn):
    // appended, and the ends from i on move to the new end (the string's
    // append takes a part of itself as well)
    if (i < N && From(i) == fTexts.size() && text.size() <= std::numeric_limits<uint32_t>::max() - fTexts.size()) {
      fTexts.append(text.data(), text.size());
      for (size_t k = i; k + 1 < N; ++k) fEnd[k] = static_cast<uint32_t>(fTexts.size());
      return;
    }
    Replace(i, text);
  }
  std::array<std::string, N> Array() const {
    std::array<std::string, N> a;
    for (size_t i = 0; i < N; ++i) a[i] = View(i);
    return a;
  }

  friend bool operator==(const TTextArray& a, const TTextArray& b) = default;
  friend bool operator==(const TTextArray& a, const std::array<std::string, N>& b) {
    for (size_t i = 0; i < N; ++i)
      if (a.View(i) != b[i]) return false;
    return true;
  }

 private:
  // Set for any other text: text i replaced in the middle of the others
  void Replace(size_t i, std::string_view text) {
    if (i >= N) throw std::out_of_range("text index out of range");
    const size_t from = From(i), to = To(i);
    if (text.size() > std::numeric_limits<uint32_t>::max() - (fTexts.size() - (to - from)))
      throw std::length_error("expression texts of more than 4 GiB");
    const size_t length = text.size();
    if (text.data() >= fTexts.data() && text.data() < fTexts.data() + fTexts.size()) {
      // a part of the texts themselves: copied first
      const std::string own(text);
      fTexts.replace(from, to - from, own);
    } else {
      fTexts.replace(from, to - from, text.data(), length);
    }
    // the ends after the changed text move by the change of its length
    for (size_t k = i; k + 1 < N; ++k) fEnd[k] = static_cast<uint32_t>(fEnd[k] - (to - from) + length);
  }
  size_t From(size_t i) const { return i == 0 ? 0 : fEnd[i - 1]; }
  size_t To(size_t i) const { return i + 1 == N ? fTexts.size() : fEnd[i]; }
  std::string fTexts;
  std::array<uint32_t, N - 1> fEnd{};  // the end of each text but the last in fTexts
};

}  // namespace qw
