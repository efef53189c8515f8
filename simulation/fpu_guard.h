#pragma once
// The floating-point environment around a call into foreign code: the host's
// environment is saved, every exception is masked for the call, and the saved
// environment (MXCSR and the x87 control word with it) comes back afterwards,
// whatever the library did to it.
#include <cfenv>
#include <cstdint>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace qw {

#if defined(__x86_64__)

// On x86-64 the guard reads and writes the registers themselves: a task
// library is called many times in every right-hand side, and the full
// environment (feholdexcept, fesetenv) costs more than most of its procedures.
class TFpuGuard {
 public:
  TFpuGuard() {
    fCsr = _mm_getcsr();
    asm volatile("fnstcw %0" : "=m"(fCw));
    asm volatile("fnstsw %0" : "=m"(fSw));
    // every exception masked and no flag raised while the library runs
    const uint32_t csr = (fCsr | kCsrMasks) & ~kCsrFlags;
    if (csr != fCsr) _mm_setcsr(csr);
    if ((fCw & kX87Masks) != kX87Masks) {
      const uint16_t cw = static_cast<uint16_t>(fCw | kX87Masks);
      asm volatile("fldcw %0" : : "m"(cw));
    }
    if (fSw & kX87Flags) asm volatile("fnclex");
  }
  ~TFpuGuard() {
    // written back without a look: reading MXCSR waits for every pending SSE
    // operation and costs more than writing it
    _mm_setcsr(fCsr);
    uint16_t cw = 0, sw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    asm volatile("fnstsw %0" : "=m"(sw));
    if (cw != fCw) asm volatile("fldcw %0" : : "m"(fCw));
    if ((sw & kX87Flags) != (fSw & kX87Flags)) {
      // the x87 flags as the host had them: cleared, or written back through the environment
      if ((fSw & kX87Flags) == 0) {
        asm volatile("fnclex");
      } else {
        X87Environment env;
        asm volatile("fnstenv %0" : "=m"(env));
        env.Status = static_cast<uint16_t>((env.Status & ~kX87Flags) | (fSw & kX87Flags));
        asm volatile("fldenv %0" : : "m"(env));
      }
    }
  }
  TFpuGuard(const TFpuGuard&) = delete;
  TFpuGuard& operator=(const TFpuGuard&) = delete;

 private:
  static constexpr uint32_t kCsrMasks = 0x1F80u, kCsrFlags = 0x3Fu;
  static constexpr uint16_t kX87Masks = 0x3F, kX87Flags = 0x3F;
  // the x87 environment of fnstenv in protected mode, 28 bytes
  struct X87Environment {
    uint16_t Control, Unused1, Status, Unused2;
    uint32_t Rest[5];
  };
  uint32_t fCsr = 0;
  uint16_t fCw = 0, fSw = 0;
};

#else

class TFpuGuard {
 public:
  TFpuGuard() { std::feholdexcept(&fSaved); }
  ~TFpuGuard() { std::fesetenv(&fSaved); }
  TFpuGuard(const TFpuGuard&) = delete;
  TFpuGuard& operator=(const TFpuGuard&) = delete;

 private:
  std::fenv_t fSaved;
};

#endif

}  // namespace qw
