#pragma once
// Kernels for the wider (AVX) registers beside those for the paired (SSE2) ones,
// chosen at run time: QW_WIDE_REGISTERS where the compiler builds them, QW_WIDE
// on each function built for them, WideRegisters() before any of them runs.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#define QW_WIDE_REGISTERS
#define QW_WIDE __attribute__((target("avx")))
#endif

namespace qw {

// the processor has the wider registers (asked once)
inline bool WideRegisters() {
#if defined(QW_WIDE_REGISTERS)
  static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
  return wide;
#else
  return false;
#endif
}

}  // namespace qw
