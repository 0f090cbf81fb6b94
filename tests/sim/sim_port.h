// The serial port of the tests: the SerialPort seam over the simulated modem and caller (or the
// simulated GSM modem, sim/gsm_model.h).
//
// It plays the driver's part: an output buffer of limited size that drains to the modem one
// byte at a time (at once, or at the line speed when line timing is on), and a receive buffer
// filled from the modem. It records every call the door makes, with the virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "door/serial_port.h"
#include "sim/event_source.h"
#include "sim/line_model.h"

namespace rv::sim {

struct SimPortOptions {
  bool driver_present = true;  // false: Initialise fails (the door's "no driver" outcome)
  std::string error = "no such device";
  size_t tx_capacity = 1024;    // bytes the output buffer holds before TransmitNoWait refuses
  bool line_timing = false;     // each byte takes ten bit times at the line speed
  unsigned initial_bps = 2400;  // the line speed before the door sets one
  bool modem_line = true;       // false: a network connection with no modem on it (fd:N)
  // Another holds the line from the one time to the other: Initialise fails then, InUse.
  int64_t in_use_from_us = 0, in_use_until_us = 0;
};

// A call the door made on the port.
struct PortCall {
  int64_t us;
  std::string what;  // "Initialise", "Deinitialise", "SetSpeed A3 0", "SetDtr 0", "PurgeInput"
};

class SimPort : public SerialPort, public EventSource {
 public:
  explicit SimPort(LineModel& modem, SimPortOptions options = {})
      : modem_(modem), options_(std::move(options)) {}

  SimPortOptions& options() { return options_; }
  // While stalled, nothing leaves the output buffer (flow control holding the line).
  void SetStalled(bool stalled) { stalled_ = stalled; }

  // SerialPort
  bool Initialise() override;
  std::string Error() const override { return in_use_ ? "Port already in use" : options_.error; }
  bool InUse() const override { return in_use_; }
  void Deinitialise() override;
  void SetSpeed(uint8_t speed_code, unsigned baud) override;
  PortStatus Status() override;
  void SetDtr(bool raised) override;
  void PurgeInput() override;
  bool TransmitNoWait(uint8_t c) override;
  bool PeekInput() override;
  uint8_t ReceiveChar() override;
  bool IsModemLine() const override { return options_.modem_line; }
  std::string GoneReason() const override { return open_ ? modem_.Gone() : std::string(); }

  // EventSource
  std::optional<int64_t> NextEventUs() const override;
  void AdvanceTo(int64_t us) override;

  bool open() const { return open_; }
  const std::vector<PortCall>& calls() const { return calls_; }
  // Calls other than Initialise made while the port was not open.
  int calls_while_closed() const { return calls_while_closed_; }
  // Bytes the door handed over, whether or not they have drained yet.
  const std::string& transmitted() const { return transmitted_; }
  size_t status_calls() const { return status_calls_; }
  // Bits per second from a speed code (0 when the code's rate bits are unknown).
  static unsigned BpsOf(uint8_t speed_code);

 private:
  void Call(std::string what);
  void Touch();
  void Pull();
  void DeliverFront();
  int64_t CharUs() const;

  LineModel& modem_;
  SimPortOptions options_;
  bool open_ = false;
  bool in_use_ = false;  // the last Initialise found the line another's
  bool stalled_ = false;
  int64_t now_ = 0;
  unsigned bps_ = 0;
  std::deque<uint8_t> tx_;
  int64_t tx_due_us_ = 0;  // when the byte at the front of tx_ has left the port
  std::deque<uint8_t> rx_;
  std::vector<PortCall> calls_;
  int calls_while_closed_ = 0;
  std::string transmitted_;
  size_t status_calls_ = 0;
};

}  // namespace rv::sim
