// The port backends behind HostPort, one per form of the DEVICE keyword. Declared here so
// the tests can build each one directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "door/serial_port.h"

namespace rv {

// What a port does with input that arrives while its receive queue is full: the caller's line
// loses it, as a UART overrun does (a flood must not hold the door); the GSM modem's leaves it
// with the kernel until the door has read what came before, since every line of its answer
// counts, however long the one before it.
enum class Overrun { kDrop, kHold };

// A serial device path: termios raw 8N1, CLOCAL, HUPCL cleared, exclusive (TIOCEXCL, flock
// and a UUCP lock file "LCK..<name>" in `lock_dir`; an empty lock_dir skips the lock file).
std::unique_ptr<SerialPort> MakeDevicePort(const std::string& path, const std::string& lock_dir,
                                           Overrun overrun = Overrun::kDrop);
// A line inherited as an open descriptor (fd:0 when the board runs on the line): never
// reopened or closed; a terminal gets the same line settings as a device, anything else is
// used as a plain byte stream whose end is the carrier's loss.
std::unique_ptr<SerialPort> MakeInheritedPort(int fd);
// rfc2217://host:port.
std::unique_ptr<SerialPort> MakeNetworkPort(const std::string& host, const std::string& service,
                                            Overrun overrun = Overrun::kDrop);
// DEVICE NONE: no port at all; every operation does nothing and the carrier reads present.
std::unique_ptr<SerialPort> MakeNoPort();

// Bounded FIFO of received bytes. When full, newer bytes are lost, as a UART overrun loses them.
// A byte read is wiped from it, and so is everything at a Clear: the caller's typing (a code, a
// password) does not stay behind.
class ByteQueue {
 public:
  static constexpr size_t kCapacity = 4096;
  bool Empty() const { return count_ == 0; }
  size_t Size() const { return count_; }
  size_t Free() const { return kCapacity - count_; }
  void Push(uint8_t c) {
    if (count_ == kCapacity) return;
    buf_[(head_ + count_) % kCapacity] = c;
    ++count_;
  }
  uint8_t Front() const { return buf_[head_]; }
  uint8_t Pop() {
    const uint8_t c = buf_[head_];
    buf_[head_] = 0;
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return c;
  }
  void Clear() {
    for (volatile uint8_t& b : buf_) b = 0;
    head_ = count_ = 0;
  }

 private:
  uint8_t buf_[kCapacity] = {};
  size_t head_ = 0, count_ = 0;
};

int64_t HostMonotonicUs();

// The last resort of a hurried ending (host/stop_signals.cpp): should the ending not be done a
// few seconds after the second stop signal (a file system that hangs, say), the process gives
// the lines back itself and exits with the stop signal's errorlevel. A port that holds a line
// tells it what that means: the descriptor, the settings to restore (null: none), its file
// status flags to restore (-1: none) and the lock file to remove (empty: none); and forgets it
// (by its descriptor) once it has given the line back itself. Two lines at a time: the
// caller's and the GSM modem's.
void HoldLineForRelease(int fd, const struct termios* restore, int flags,
                        const std::string& lock_file);
void LineReleased(int fd);

}  // namespace rv
