// Something on the virtual time line that can act by itself: the simulated port (and the modem
// and caller behind it) and the fake terminal. The virtual clock moves time from one event of
// its sources to the next.
#pragma once

#include <cstdint>
#include <optional>

namespace rv::sim {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // The earliest time at which the source will act by itself; nullopt when it only reacts.
  virtual std::optional<int64_t> NextEventUs() const = 0;
  // Time has reached `us`: perform everything due by then, in order.
  virtual void AdvanceTo(int64_t us) = 0;
};

}  // namespace rv::sim
