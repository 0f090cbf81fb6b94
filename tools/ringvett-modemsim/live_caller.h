// --caller: a person at the simulator's terminal plays the caller. Their keys go down the line
// (they reach the door only while it is connected), what reaches the caller shows on their
// terminal, and Ctrl-] puts the receiver down. The modem still follows the script; a text
// message that the GSM modem sends shows on the terminal as on the person's phone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/modem_model.h"

namespace rv::modemsim {

class LiveCaller {
 public:
  static constexpr uint8_t kHangUpKey = 0x1D;  // Ctrl-]

  explicit LiveCaller(sim::ModemModel& model);
  // Keys the person typed.
  void Keys(std::string_view keys);
  // For the person's terminal: what the caller has received since the last call, in UTF-8,
  // with a note in brackets where the line was hung up or connected.
  std::string Screen();

 private:
  sim::ModemModel& model_;
  sim::Script& script_;
  size_t shown_ = 0;
  size_t messages_shown_ = 0;
  bool online_;
};

}  // namespace rv::modemsim
