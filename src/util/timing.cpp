/*
 * Turns a count of ticks or 18-tick seconds into a monotonic-clock deadline and sleeps until it;
 * zero returns at once.
 */
#include "util/timing.h"

#include "util/clock.h"

namespace rv {

void PauseTicks(Clock& clock, uint16_t n) {
  if (n == 0) return;
  clock.SleepUntil(clock.MonotonicUs() + int64_t{n} * kMicrosPerTick);
}

void PauseSeconds(Clock& clock, uint16_t n) {
  if (n == 0) return;
  clock.SleepUntil(clock.MonotonicUs() + int64_t{n} * 18 * kMicrosPerTick);
}

}  // namespace rv
