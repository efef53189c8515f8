/*
 * Provides the step timings with a monotonic millisecond clock that reads 0 while switched off.
 */
#include "linear/step_values.h"

#include <chrono>

namespace qw {

bool StepClockOn = false;

double StepClockMilliseconds() {
  if (!StepClockOn) return 0.0;
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qw
