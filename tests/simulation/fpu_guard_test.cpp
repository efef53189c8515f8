// The guard around calls into task libraries: whatever the call does to the
// floating-point environment (masks, the x87 control word, raised flags), the
// host finds its own environment afterwards, and the call runs with every
// exception masked and no flag raised. Compared through <cfenv> and the
// registers themselves.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <functional>
#include <string>

#include "simulation/fpu_guard.h"

#if defined(__x86_64__)
#include <xmmintrin.h>

namespace qw {
namespace QW_UNIT {

uint16_t X87Control() {
  uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
uint16_t X87Status() {
  uint16_t sw = 0;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}
void SetX87Control(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
// an x87 division by zero, masked: raises the x87 flag only
void RaiseX87DivideByZero() {
  double one = 1.0, zero = 0.0, out = 0.0;
  asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(out) : "m"(one), "m"(zero));
  (void)out;
}

struct TState {
  uint32_t csr;
  uint16_t cw, flags;
};
TState Now() { return {_mm_getcsr(), X87Control(), static_cast<uint16_t>(X87Status() & 0x3F)}; }

TEST(FpuGuard, TheHostsEnvironmentSurvivesWhateverTheCallDoes) {
  struct TCase {
    const char* name;
    std::function<void()> host;  // the host's environment before the call
    std::function<void()> call;  // what the library does
  };
  const TCase cases[] = {
      {"nothing", [] {}, [] {}},
      {"unmasks division by zero", [] {}, [] { feenableexcept(FE_DIVBYZERO); }},
      {"raises SSE flags", [] {}, [] { std::feraiseexcept(FE_INEXACT | FE_UNDERFLOW); }},
      {"rounds down and flushes", [] {}, [] { _mm_setcsr(_mm_getcsr() | 0x8040u | 0x2000u); }},
      {"sets its own x87 control word", [] {}, [] { SetX87Control(0x1372); }},
      {"raises an x87 flag", [] {}, [] { RaiseX87DivideByZero(); }},
      {"host with raised flags, call clears them", [] { std::feraiseexcept(FE_OVERFLOW); RaiseX87DivideByZero(); },
       [] { std::feclearexcept(FE_ALL_EXCEPT); }},
      {"host with an unmasked exception", [] { feenableexcept(FE_INVALID); }, [] { fedisableexcept(FE_ALL_EXCEPT); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::fenv_t clean;
    std::fegetenv(&clean);
    c.host();
    const TState before = Now();
    TState inside{};
    {
      TFpuGuard guard;
      inside = Now();
      c.call();
    }
    const TState after = Now();
    EXPECT_EQ(after.csr, before.csr);
    EXPECT_EQ(after.cw, before.cw);
    EXPECT_EQ(after.flags, before.flags);
    // inside: every exception masked, no flag raised, the host's rounding kept
    EXPECT_EQ(inside.csr & 0x1F80u, 0x1F80u);
    EXPECT_EQ(inside.csr & 0x3Fu, 0u);
    EXPECT_EQ(inside.csr & 0x6000u, before.csr & 0x6000u);
    EXPECT_EQ(inside.cw & 0x3F, 0x3F);
    EXPECT_EQ(inside.flags, 0);
    std::fesetenv(&clean);
  }
}

}  // namespace QW_UNIT
}  // namespace qw

#endif
