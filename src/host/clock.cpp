#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "host/host.h"

namespace rv {
namespace {

class HostClock : public Clock {
 public:
  HostClock(SerialPort& port, Terminal& terminal) : port_(port), terminal_(terminal) {}

  int64_t MonotonicUs() override {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
  }

  DateTime Now() override {
    const time_t t = ::time(nullptr);
    tm local{};
    ::localtime_r(&t, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
  }

  void SleepUntil(int64_t deadline_us) override {
    terminal_.Flush();
    for (;;) {
      const int64_t now = MonotonicUs();
      if (now >= deadline_us) return;
      const int64_t left = deadline_us - now;
      if (const int fd = port_.PollFd(); fd >= 0) {
        // The port's backend goes on working through a pause, as a driver does under
        // interrupts: output drains and a network port answers its server.
        pollfd p{fd, PortEvents(), 0};
        ::poll(&p, 1, static_cast<int>(std::min<int64_t>((left + 999) / 1000, kServiceMs)));
        port_.Service();
        continue;
      }
      timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
      ::nanosleep(&ts, nullptr);  // EINTR: loop and sleep the rest
    }
  }

  void WaitForActivity(int max_ms) override {
    terminal_.Flush();
    pollfd fds[2];
    nfds_t n = 0;
    if (const int fd = port_.PollFd(); fd >= 0) fds[n++] = {fd, PortEvents(), 0};
    if (const int fd = terminal_.PollFd(); fd >= 0) fds[n++] = {fd, POLLIN, 0};
    if (n == 0) {
      SleepUntil(MonotonicUs() + int64_t{max_ms} * 1000);
      return;
    }
    ::poll(fds, n, max_ms);
    port_.Service();
  }

 private:
  // A pause wakes at least this often for the port's timers (a repeated query, say).
  static constexpr int64_t kServiceMs = 100;

  short PortEvents() const {
    return static_cast<short>(POLLIN | (port_.OutputPending() ? POLLOUT : 0));
  }

  SerialPort& port_;
  Terminal& terminal_;
};

}  // namespace

std::unique_ptr<Clock> MakeHostClock(SerialPort& port, Terminal& terminal) {
  return std::make_unique<HostClock>(port, terminal);
}

}  // namespace rv
