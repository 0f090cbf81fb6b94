// The line as the caller (and the modem) meets the door, played by the bench in process so that
// the moment each byte arrives is known: a network serial port (the simulator's own RFC 2217
// server code on 127.0.0.1) or a serial device (a pty whose modem lines the preloaded
// modem-lines library keeps in a shared word). On either, a DTR drop hangs up when asked to:
// the carrier goes and stays gone, as a modem with AT&D2 does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // The DEVICE line of the door's configuration, and what its environment needs besides.
  virtual std::string Device() const = 0;
  virtual std::vector<std::string> Environment() const { return {}; }
  // Network: the door's connection. `screen_fd` is the door's local screen, kept drained.
  virtual bool Connect(int screen_fd, double seconds) = 0;
  // Serves the line until `done` holds (true) or `seconds` pass or the door lets it go.
  virtual bool PumpUntil(const std::function<bool()>& done, double seconds) = 0;
  // Keys of the caller; returns the moment they left.
  virtual double Send(const std::string& keys) = 0;
  // The caller puts the receiver down (network: the connection ends; pty: carrier drops).
  virtual void HangUp() = 0;
  // The door's DTR as the line sees it now.
  virtual bool Dtr() const = 0;
  // Reads whatever the door's local screen holds, so that it never blocks on it.
  virtual void DrainScreen() = 0;
  // A DTR drop hangs the line up from then on.
  void HangUpOnDtr(bool on) { hang_up_on_dtr_ = on; }

  // Every byte of the door with the time it arrived.
  const std::string& Received() const { return received_; }
  double ArrivalOf(size_t i) const { return arrival_[i]; }
  bool WaitText(const std::string& text, double seconds, size_t from = 0) {
    return PumpUntil([&] { return received_.find(text, from) != std::string::npos; }, seconds);
  }
  // The door's own peak memory is sampled every time the line is served.
  void WatchMemoryOf(pid_t pid) { door_ = pid; }

 protected:
  void Arrived(const char* data, size_t n, double now);
  void SampleDoor() const;
  bool hang_up_on_dtr_ = false;
  pid_t door_ = -1;

 private:
  std::string received_;
  std::vector<double> arrival_;
};

std::unique_ptr<CallerLine> MakeNetworkLine();
// Empty `preload` (no modem-lines library): a pty without modem lines. `refuse_wait`: the
// library refuses the wait for a modem line's change, as a driver without it does.
std::unique_ptr<CallerLine> MakePtyLine(const std::string& preload, const std::string& dir,
                                        bool refuse_wait = false);

// The peak resident memory of the door itself (VmHWM of /proc/PID/status), the largest seen
// over every sample taken while a door ran.
void SampleMemory(pid_t pid);
long PeakMemoryKib();

}  // namespace bench
