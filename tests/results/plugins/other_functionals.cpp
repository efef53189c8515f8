// Test plug-ins: with QW_DUPLICATE a library that exports "rms" again, with
// QW_UNLOADABLE one whose functional needs a symbol that no library has, and
// without either a library that exports nothing.
#include <cstdint>

#ifdef QW_DUPLICATE
extern "C" __attribute__((visibility("default"))) void rms(const double*, const double*, int32_t, double* r,
                                                           uint8_t*) {
  *r = -1.0;
}
extern "C" __attribute__((visibility("default"))) void Second(const double*, const double* y, int32_t n, double* r,
                                                              uint8_t* status) {
  *r = n > 1 ? y[1] : 0.0;
  *status = 7;
}
#elif defined(QW_UNLOADABLE)
extern "C" double qw_symbol_that_no_library_has(double);
extern "C" __attribute__((visibility("default"))) void Unloadable(const double*, const double* y, int32_t, double* r,
                                                                  uint8_t*) {
  *r = qw_symbol_that_no_library_has(y[0]);
}
#else
namespace {
int Hidden() { return 1; }
}  // namespace
int (*volatile keep)() = Hidden;
#endif
