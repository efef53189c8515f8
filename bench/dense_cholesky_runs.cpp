#include "bench/dense_cholesky.h"

namespace qw::bench {

// compiled for any processor: it decides whether the AVX2 build may run
bool DenseCholeskyRuns() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return true;
#endif
}

}  // namespace qw::bench
