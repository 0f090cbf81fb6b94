// The serial-port seam: the driver functions that the door relies on, one method each.
//
// Principles of operation: the door talks to the modem only through these calls, one
// character at a time, and never waits inside them. TransmitNoWait may refuse a character
// when the output buffer is full; the caller retries after Clock::WaitForActivity. A peer
// that has gone (end of file, EIO, a closed socket) reads as carrier lost, never as an error.
// Backends: host/ (termios device, RFC 2217 network port, no port at all) and the simulated
// modem of the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/clock.h"

namespace rv {

struct PortStatus {
  bool Carrier = false;      // carrier detect (DCD) present
  bool OutputEmpty = false;  // everything handed over has left the port
  // Bytes handed over and not yet sent, where the backend can tell (0 when it cannot). A
  // change counts as progress for the door's dead-line limit while it waits for the output.
  size_t OutputQueued = 0;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Initialise the driver for the port. False when no port answers; Error() says why.
  virtual bool Initialise() = 0;
  virtual std::string Error() const { return {}; }
  // After an Initialise that failed: true when the line is another's for now (a live process's
  // UUCP lock or exclusive open of the device, a network port whose server says it is in use),
  // so that a later try may open it.
  virtual bool InUse() const { return false; }
  // Release the port; the caller must stay on line (no DTR drop here).
  virtual void Deinitialise() = 0;
  // Line settings: the FOSSIL speed code byte, and the caller's speed in bit/s for rates the
  // code cannot express (0 when the code says it all).
  virtual void SetSpeed(uint8_t speed_code, unsigned baud) = 0;
  virtual PortStatus Status() = 0;
  virtual void SetDtr(bool raised) = 0;
  // Throw away everything received and not yet read.
  virtual void PurgeInput() = 0;
  // True when the character was accepted into the output buffer.
  virtual bool TransmitNoWait(uint8_t c) = 0;
  // True when a received character is waiting.
  virtual bool PeekInput() = 0;
  // The next received character; call only after PeekInput() reported one.
  virtual uint8_t ReceiveChar() = 0;
  // Descriptor for the host's poll(), -1 when there is none.
  virtual int PollFd() const { return -1; }
  // A second descriptor for the host's poll(), readable when the backend has news that the
  // line's own descriptor cannot bring (a modem line's change, seen by a thread that waits for
  // it); -1 when there is none. Service() takes the news in.
  virtual int NewsFd() const { return -1; }
  // True while the backend holds output it could not write yet (the host polls for POLLOUT).
  virtual bool OutputPending() const { return false; }
  // The latest moment at which the host should serve the port and let the door look at it
  // again although its descriptor has brought nothing: a protocol timer, output that leaves the
  // line unseen, a carrier that can only be read by asking. kNoDeadline when only the
  // descriptor can bring news.
  virtual int64_t NextCheckUs(int64_t /*now_us*/) { return kNoDeadline; }
  // The backend's own work, as a driver does it under interrupts: send what waits, take in
  // what has arrived, answer its protocol. Nothing is taken from the door. The host clock
  // calls it while the door pauses and after each wait.
  virtual void Service() {}
  // True when the configuration names no port at all (DEVICE NONE): fine for a local log-on,
  // a missing driver for a remote one.
  virtual bool IsNone() const { return false; }
  // False for a line with no modem on it: a network connection that the board hands over
  // (DEVICE fd:N on a socket). No modem command may go down it, so no callback can be made.
  virtual bool IsModemLine() const { return true; }
  // Why the line has gone since it was opened (the far end closed the connection, end of
  // file, an error on the descriptor), empty while it is there: what a line without a carrier
  // to watch, the GSM modem's, says of its end.
  virtual std::string GoneReason() const { return {}; }
};

}  // namespace rv
