#pragma once
// A global that a test sets gets its old value back when the guard goes,
// also when the test fails half way.
#include <type_traits>
#include <utility>

namespace qw::test {

template <class T>
class ScopedGlobal {
 public:
  // keeps the value to restore
  explicit ScopedGlobal(T& global) : fGlobal(global), fSaved(global) {}
  // keeps the value to restore and sets the new one
  ScopedGlobal(T& global, std::type_identity_t<T> value) : fGlobal(global), fSaved(global) { fGlobal = std::move(value); }
  ~ScopedGlobal() { fGlobal = std::move(fSaved); }
  ScopedGlobal(const ScopedGlobal&) = delete;
  ScopedGlobal& operator=(const ScopedGlobal&) = delete;

 private:
  T& fGlobal;
  T fSaved;
};

}  // namespace qw::test
