// The clock of the in-process tests: time moves only when the door waits or pauses, and then
// jumps straight to the next event of the simulated modem, caller or keyboard, or to the
// deadline. A run with minutes of pauses and time limits finishes in milliseconds.
//
// Two guards turn a door that would wait for ever into a test failure (an exception) rather
// than a hang: a limit on virtual time, and a limit on waits that make no progress.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/event_source.h"
#include "util/clock.h"

namespace rv::sim {

class VirtualTimeExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(DateTime start = {1995, 6, 15, 12, 0, 0}) : start_(start) {}

  // Sources are told the present time at once and at every step.
  void AddSource(EventSource& source);
  // The time of day at monotonic time 0.
  void SetStart(DateTime start) { start_ = start; }
  // The local time's distance east of UTC (0 unless set): UTC is local time minus it.
  void SetUtcOffset(int64_t seconds) { utc_offset_ = seconds; }
  // Virtual time after which any wait throws VirtualTimeExceeded.
  void SetLimit(int64_t us) { limit_us_ = us; }
  // Why the clock gave up, once it has: the door catches every exception as its own fault, so
  // the bench asks this after the run to fail the test as the clock's, not the door's.
  const std::optional<std::string>& gave_up() const { return gave_up_; }

  int64_t MonotonicUs() override { return now_us_; }
  DateTime Now() override;
  int64_t UtcSeconds() override { return CivilSeconds(Now()) - utc_offset_; }
  int64_t UtcOfLocal(const DateTime& local) override { return CivilSeconds(local) - utc_offset_; }
  void SleepUntil(int64_t deadline_us) override;
  void WaitForActivity(int64_t deadline_us, unsigned sources) override;

  int64_t now_us() const { return now_us_; }
  size_t waits() const { return waits_; }    // WaitForActivity calls
  size_t sleeps() const { return sleeps_; }  // SleepUntil calls
  int64_t slept_us() const { return slept_us_; }

 private:
  std::optional<int64_t> NextEvent() const;
  void MoveTo(int64_t us);
  [[noreturn]] void GiveUp(const std::string& why);

  DateTime start_;
  int64_t utc_offset_ = 0;
  std::vector<EventSource*> sources_;
  int64_t now_us_ = 0;
  int64_t limit_us_ = int64_t{24} * 3600 * 1'000'000;
  size_t waits_ = 0, sleeps_ = 0;
  int64_t slept_us_ = 0;
  size_t idle_waits_ = 0;  // waits in a row that did not move time
  std::optional<std::string> gave_up_;
};

}  // namespace rv::sim
