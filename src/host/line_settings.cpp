/*
 * Splits a speed byte into line settings by shifts and masks, so no value of the byte is refused.
 */
#include "host/line_settings.h"

namespace rv {

LineSettings DecodeSpeedCode(uint8_t code, unsigned baud) {
  static constexpr unsigned kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  LineSettings s;
  // 0xA3 with baud 0 gives index 5: 2400, no parity, 8 data bits.
  s.baud = baud != 0 ? baud : kRates[code >> 5];
  switch ((code >> 3) & 3) {
    case 1:
      s.parity = Parity::kOdd;
      break;
    case 3:
      s.parity = Parity::kEven;
      break;
    default:
      s.parity = Parity::kNone;
      break;  // 00 and 10 both mean none
  }
  s.stop_bits = (code & 4) != 0 ? 2 : 1;
  s.data_bits = 5 + (code & 3);
  return s;
}

}  // namespace rv
