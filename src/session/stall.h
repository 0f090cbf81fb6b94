// The session's guard against a dead line: an output that makes no progress for a minute.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace rv {
struct Door;

// How long the port may take nothing and send nothing before the line counts as dead.
inline constexpr int64_t kStallLimitUs = int64_t{60} * 1'000'000;

// Raises the lost carrier: its message (after `why`, when given), the log entry naming the
// caller, DropDtr, errorlevel 9.
[[noreturn]] void CarrierLost(const Text& why = {});

// Measures the time since the port last made progress; Check raises CarrierLost
// once that passes kStallLimitUs.
class StallWatch {
 public:
  explicit StallWatch(Door& door);
  void Progress();
  void Check();
  // When Check will end the run unless there is progress first.
  int64_t DeadlineUs() const { return since_us_ + kStallLimitUs; }

 private:
  Door& door_;
  int64_t since_us_;
};

}  // namespace rv
