/*
 * Checks how a one-byte speed code, with a nonzero baud overriding its rate, decodes to line
 * settings, and how many bits a framed character takes.
 */
#include "host/line_settings.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(DecodeSpeedCode, DecodesEveryField) {
  struct Case {
    uint8_t code;
    unsigned baud;
    LineSettings want;
  };
  // 0xAE is 101 01 1 10 in binary: 2400 baud, odd parity, 2 stop bits, 7 data bits. Parity bits
  // 10, as in 0xB1, mean none, like 00.
  const Case cases[] = {
      {0x43, 0, {300, 8, Parity::kNone, 1}},   {0x83, 0, {1200, 8, Parity::kNone, 1}},
      {0xA3, 0, {2400, 8, Parity::kNone, 1}},  {0xE3, 0, {9600, 8, Parity::kNone, 1}},
      {0x03, 0, {19200, 8, Parity::kNone, 1}}, {0x23, 0, {38400, 8, Parity::kNone, 1}},
      {0x63, 0, {600, 8, Parity::kNone, 1}},   {0xC3, 0, {4800, 8, Parity::kNone, 1}},
      {0xAE, 0, {2400, 7, Parity::kOdd, 2}},   {0xBC, 0, {2400, 5, Parity::kEven, 2}},
      {0xB1, 0, {2400, 6, Parity::kNone, 1}},  {0xA3, 14400, {14400, 8, Parity::kNone, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeSpeedCode(c.code, c.baud), c.want) << std::hex << int{c.code};
  }
  // 1 start, 7 data, 1 parity and 2 stop bits.
  EXPECT_EQ((LineSettings{2400, 7, Parity::kOdd, 2}).BitsPerChar(), 11);
}

}  // namespace
}  // namespace rv
