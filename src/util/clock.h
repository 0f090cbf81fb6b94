// The clock seam: time of day, a monotonic clock for limits, pauses and the one blocking wait.
//
// Principles of operation: the door never spins. A pause sleeps until its deadline (nothing is
// served meanwhile, as the door expects of a fixed delay). Every loop that waits for the caller,
// the modem or the keyboard calls WaitForActivity once a pass: on the host it blocks in poll()
// on the port and the keyboard for at most the given time; on the virtual clock of the tests it
// advances time to the next scheduled event of the simulated modem and caller, or to the limit.
#pragma once

#include <cstdint>

namespace rv {

struct DateTime {
  int year = 1990;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
};

// One tick of the PC clock is 1/18.2 second; a second of pause is 18 ticks.
inline constexpr double kTicksPerSecond = 18.2;
inline constexpr int64_t kMicrosPerTick = 54945;  // 1e6 / 18.2, rounded

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds on a clock that never goes back (not the time of day).
  virtual int64_t MonotonicUs() = 0;
  // Local date and time.
  virtual DateTime Now() = 0;
  // Sleeps until MonotonicUs() >= deadline. Serves nothing meanwhile.
  virtual void SleepUntil(int64_t deadline_us) = 0;
  // Returns when the port or the keyboard may have something, or after at most max_ms.
  virtual void WaitForActivity(int max_ms) = 0;
};

// Seconds since midnight of a time of day (what the door's limits used to compare).
inline double SecondsSinceMidnight(const DateTime& t) {
  return t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

}  // namespace rv
