#pragma once
// The floating-point environment around a call into foreign code: the host's
// environment is saved, every exception is masked for the call, and the saved
// environment (MXCSR and the x87 control word with it) comes back afterwards,
// whatever the library did to it.
#include <cfenv>

namespace qw {

class TFpuGuard {
 public:
  TFpuGuard() { std::feholdexcept(&fSaved); }
  ~TFpuGuard() { std::fesetenv(&fSaved); }
  TFpuGuard(const TFpuGuard&) = delete;
  TFpuGuard& operator=(const TFpuGuard&) = delete;

 private:
  std::fenv_t fSaved;
};

}  // namespace qw
