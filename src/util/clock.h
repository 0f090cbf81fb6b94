// The clock seam: time of day, a monotonic clock for limits, pauses and the one blocking wait.
//
// Principles of operation: the door never spins, and it wakes only for news. A pause sleeps
// until its deadline (nothing is served meanwhile, as the door expects of a fixed delay). Every
// loop that waits for the caller, the modem or the keyboard computes the next moment one of its
// checks can change by time alone (a prompt's timeout, the modem's, the end of a pause) and
// calls WaitForActivity once a pass with that deadline: on the host it blocks in one poll() on
// the port, the keyboard (when the wait reads keys) and the stop signals until the deadline or
// the port's own next check; on the virtual clock of the tests it advances time to the next
// scheduled event of the simulated modem and caller, or to the deadline.
#pragma once

#include <cstdint>
#include <limits>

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

// A wait that only news can end.
inline constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

// What a wait wakes on besides its deadline and the stop signals. The port is always served
// (its backend works on through every wait); the keyboard only when the wait reads keys, since
// a key that nobody reads would wake it again and again. A wait that reads the port's input
// (kWakeOnInput) ends at once while the port holds input already taken in from its descriptor
// (by a status call, say), which no descriptor announces again; a wait that does not read it
// must not, or it would wake again and again.
// kWakeOnInput is the caller's line; kWakeOnSmsInput the same for the GSM modem's port, read
// while a text message is sent (the caller's typing then must not end every wait at once).
enum WaitSource : unsigned {
  kWakeOnPort = 1,
  kWakeOnKeys = 2,
  kWakeOnInput = 4,
  kWakeOnSmsInput = 8,
};
inline constexpr unsigned kWakeOnAll = kWakeOnPort | kWakeOnKeys;
inline constexpr unsigned kWakeForInput = kWakeOnAll | kWakeOnInput;

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds on a clock that never goes back (not the time of day).
  virtual int64_t MonotonicUs() = 0;
  // Local date and time.
  virtual DateTime Now() = 0;
  // Seconds since 1970-01-01 00:00:00 UTC, which no change of daylight saving time moves.
  virtual int64_t UtcSeconds() = 0;
  // The UTC seconds of a local date and time (of either side of a change of daylight saving
  // time, as the system decides an hour that comes twice).
  virtual int64_t UtcOfLocal(const DateTime& local) = 0;
  // Sleeps until MonotonicUs() >= deadline. Serves nothing meanwhile.
  virtual void SleepUntil(int64_t deadline_us) = 0;
  // Returns when one of `sources` (WaitSource bits) may have something, a stop signal came, or
  // MonotonicUs() >= deadline_us (kNoDeadline: no limit). May return early; callers loop.
  virtual void WaitForActivity(int64_t deadline_us, unsigned sources) = 0;
};

// The first moment at which `(double)(t - start_us) / 1e6 >= seconds` holds: the deadline of a
// limit that the door checks that way. kNoDeadline for a limit beyond any run.
inline int64_t SecondsDeadline(int64_t start_us, double seconds) {
  if (!(seconds > 0)) return start_us;
  if (seconds > 1e12) return kNoDeadline;
  auto t = start_us + static_cast<int64_t>(seconds * 1e6);
  while (static_cast<double>(t - start_us) / 1e6 < seconds) ++t;
  return t;
}

// Seconds from 1970-01-01 00:00:00 to a date and time, the time taken as it reads (days of the
// proleptic Gregorian calendar).
inline int64_t CivilSeconds(const DateTime& t) {
  const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (t.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Seconds since midnight of a time of day (what the door's limits used to compare).
inline double SecondsSinceMidnight(const DateTime& t) {
  return t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

}  // namespace rv
