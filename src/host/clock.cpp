#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "host/host.h"

namespace rv {
namespace {

class HostClock : public Clock {
 public:
  HostClock(SerialPort& port, Terminal& terminal, SerialPort* sms_port) : terminal_(terminal) {
    ports_[count_++] = {&port, kWakeOnInput};
    if (sms_port != nullptr) ports_[count_++] = {sms_port, kWakeOnSmsInput};
  }

  int64_t MonotonicUs() override {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
  }

  DateTime Now() override {
    const time_t t = RealSeconds();
    tm local{};
    ::localtime_r(&t, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
  }

  int64_t UtcSeconds() override { return static_cast<int64_t>(RealSeconds()); }

  int64_t UtcOfLocal(const DateTime& t) override {
    tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;  // the system knows whether daylight saving time was on
    return static_cast<int64_t>(::mktime(&local));
  }

  void SleepUntil(int64_t deadline_us) override {
    terminal_.Flush();
    int64_t hurried_until = kNoDeadline;
    for (;;) {
      const int64_t now = MonotonicUs();
      // A second stop signal: the ending is to be quick, and a pause lasts a second at most
      // (a DTR drop still gets its second).
      if (hurried_until == kNoDeadline && StopHurried()) hurried_until = now + kHurriedPauseUs;
      if (now >= std::min(deadline_us, hurried_until)) return;
      // The ports' backends go on working through a pause, as a driver does under
      // interrupts: output drains and a network port answers its server. Neither the keyboard
      // nor a first stop signal ends a pause; what the ports bring is taken in and kept.
      const int64_t until = std::min({deadline_us, hurried_until, NextCheckUs(now)});
      pollfd fds[kMaxPortFds + 1];
      nfds_t n = PortFds(fds);
      // The signals only to notice the second one: the door looks for the first after the pause.
      nfds_t stop = SIZE_MAX;
      if (const int fd = StopSignalFd(); fd >= 0 && hurried_until == kNoDeadline) {
        stop = n;
        fds[n++] = {fd, POLLIN, 0};
      }
      const int ready = ::poll(fds, n, TimeoutMs(until, now));
      if (ready < 0) terminal_.KeyboardReady();  // EINTR: a resize, say; then sleep the rest
      if (ready > 0 && stop != SIZE_MAX && fds[stop].revents != 0) DrainStopSignalFd();
      Service();
    }
  }

  void WaitForActivity(int64_t deadline_us, unsigned sources) override {
    terminal_.Flush();
    const int64_t now = MonotonicUs();
    int64_t until = std::min(deadline_us, NextCheckUs(now));
    // Input a backend has already taken in is news that the descriptor will not bring again:
    // the poll only looks at the keyboard and the signals then, and does not sleep. Only the
    // port whose input the wait reads counts.
    for (size_t i = 0; i < count_; ++i) {
      if ((sources & ports_[i].input) != 0 && ports_[i].port->PeekInput()) until = now;
    }
    pollfd fds[kMaxPortFds + 2];
    nfds_t n = PortFds(fds);
    nfds_t keys = n;
    if (const int fd = terminal_.PollFd(); fd >= 0 && (sources & kWakeOnKeys) != 0) {
      fds[n++] = {fd, POLLIN, 0};
    } else {
      keys = SIZE_MAX;
    }
    nfds_t stop = n;
    if (const int fd = StopSignalFd(); fd >= 0) {
      fds[n++] = {fd, POLLIN, 0};
    } else {
      stop = SIZE_MAX;
    }
    const int ready = ::poll(fds, n, TimeoutMs(until, now));
    if (ready < 0) terminal_.KeyboardReady();  // EINTR: a resize, say
    if (ready > 0) {
      // A terminal that has gone reports hang-up for ever: it leaves the set, or the wait
      // would wake at once every time.
      if (keys != SIZE_MAX && (fds[keys].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminal_.KeyboardHungUp();
      } else if (keys != SIZE_MAX && (fds[keys].revents & POLLIN) != 0) {
        terminal_.KeyboardReady();
      }
      if (stop != SIZE_MAX && fds[stop].revents != 0) DrainStopSignalFd();
    }
    Service();
  }

 private:
  // The time of day from the precise clock: time() reads a coarse one that can still show the
  // second before, and a stamp must never come before what another program saw first.
  static time_t RealSeconds() {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  }

  // poll()'s timeout for a wait until `until`: rounded up, so the wait never ends a little
  // early and then has to wake again for the rest; -1 for no deadline.
  static int TimeoutMs(int64_t until, int64_t now) {
    if (until == kNoDeadline) return -1;
    if (until <= now) return 0;
    return static_cast<int>(std::min<int64_t>((until - now + 999) / 1000, INT_MAX));
  }

  // The ports' descriptors at the head of `fds` (each its line's and its news'); their number.
  nfds_t PortFds(pollfd* fds) const {
    nfds_t n = 0;
    for (size_t i = 0; i < count_; ++i) {
      const SerialPort& port = *ports_[i].port;
      if (const int fd = port.PollFd(); fd >= 0) {
        fds[n++] = {fd, static_cast<short>(POLLIN | (port.OutputPending() ? POLLOUT : 0)), 0};
      }
      if (const int fd = port.NewsFd(); fd >= 0) fds[n++] = {fd, POLLIN, 0};
    }
    return n;
  }

  int64_t NextCheckUs(int64_t now) {
    int64_t next = kNoDeadline;
    for (size_t i = 0; i < count_; ++i) next = std::min(next, ports_[i].port->NextCheckUs(now));
    return next;
  }

  void Service() {
    for (size_t i = 0; i < count_; ++i) ports_[i].port->Service();
  }

  static constexpr int64_t kHurriedPauseUs = 1000000;
  static constexpr size_t kMaxPorts = 2;
  static constexpr size_t kMaxPortFds = 2 * kMaxPorts;

  // The caller's line and the GSM modem, each with the wait source that reads its input.
  struct Watched {
    SerialPort* port = nullptr;
    unsigned input = 0;
  };
  Watched ports_[kMaxPorts];
  size_t count_ = 0;
  Terminal& terminal_;
};

}  // namespace

std::unique_ptr<Clock> MakeHostClock(SerialPort& port, Terminal& terminal, SerialPort* sms_port) {
  return std::make_unique<HostClock>(port, terminal, sms_port);
}

}  // namespace rv
