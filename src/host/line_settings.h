// The line parameters that a FOSSIL speed byte selects, decoded once for every backend.
#pragma once

#include <cstdint>

namespace rv {

enum class Parity : uint8_t { kNone, kOdd, kEven };

struct LineSettings {
  unsigned baud = 2400;
  int data_bits = 8;
  Parity parity = Parity::kNone;
  int stop_bits = 1;

  // Bits on the wire for one character: start bit, data, parity, stop bits.
  int BitsPerChar() const { return 1 + data_bits + (parity == Parity::kNone ? 0 : 1) + stop_bits; }
  bool operator==(const LineSettings&) const = default;
};

// Bits 7-5 the rate, 4-3 the parity, 2 the stop bits, 1-0 the word length. A non-zero `baud`
// replaces the rate of the code (for callers whose speed has no code).
LineSettings DecodeSpeedCode(uint8_t code, unsigned baud);

}  // namespace rv
