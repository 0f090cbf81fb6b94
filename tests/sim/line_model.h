// What sits at the far end of a simulated serial line: the board's modem with its caller
// (ModemModel) or the GSM modem that sends text messages (GsmModel). The port of the tests
// (SimPort) and ringvett-modemsim's servers drive either alike: they hand it the door's bytes
// at the present time and take what it has for the door.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rv::sim {

class LineModel {
 public:
  virtual ~LineModel() = default;
  // Time has reached `us`: perform everything due by then, in order.
  virtual void AdvanceTo(int64_t us) = 0;
  // When it next acts by itself; nullopt when it only reacts.
  virtual std::optional<int64_t> NextEventUs() const = 0;
  virtual int64_t now() const = 0;
  // One byte from the door, at the present time.
  virtual void Receive(uint8_t c) = 0;
  // Everything it has for the door since the last call.
  virtual std::string TakeOutput() = 0;
  // The modem lines and the speed; a model that has none (a modem of the tests' own that only
  // answers) leaves them as they are here: no carrier, DTR taken as up, no speed.
  virtual bool Carrier() const { return false; }
  virtual void SetDtr(bool /*raised*/) {}
  virtual bool dtr() const { return true; }
  virtual void SetLineSpeed(unsigned /*bps*/) {}
  virtual unsigned line_bps() const { return 0; }
  // Why the far end has closed the line (a connection dropped), empty while it is there.
  virtual std::string Gone() const { return {}; }
};

}  // namespace rv::sim
