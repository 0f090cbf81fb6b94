/*
 * Checks, one table row at a time, how a speed code byte with an optional baud override becomes
 * line settings, and how a device string is sorted into a path, no device, an inherited
 * descriptor, a network address or an error.
 */
#include <gtest/gtest.h>

#include "host/line_settings.h"
#include "host/ports.h"

namespace rv {
namespace {

TEST(DecodeSpeedCode, DecodesEveryField) {
  struct Case {
    uint8_t code;
    unsigned baud;
    LineSettings want;
  };
  // The top three bits pick the speed, the next two the parity, bit 2 the second stop bit, the low
  // two the data bits less five: 0xAE is 101 01 1 10, so 2400, odd, 2 stop, 7 data. A nonzero baud
  // replaces the speed alone.
  const Case cases[] = {
      {0x43, 0, {300, 8, Parity::kNone, 1}},   {0x83, 0, {1200, 8, Parity::kNone, 1}},
      {0xA3, 0, {2400, 8, Parity::kNone, 1}},  {0xE3, 0, {9600, 8, Parity::kNone, 1}},
      {0x03, 0, {19200, 8, Parity::kNone, 1}}, {0x23, 0, {38400, 8, Parity::kNone, 1}},
      {0x63, 0, {600, 8, Parity::kNone, 1}},   {0xC3, 0, {4800, 8, Parity::kNone, 1}},
      {0xAE, 0, {2400, 7, Parity::kOdd, 2}},   {0xBC, 0, {2400, 5, Parity::kEven, 2}},
      {0xB1, 0, {2400, 6, Parity::kNone, 1}},  {0xA3, 14400, {14400, 8, Parity::kNone, 1}},
  };
  for (const Case& c : cases) {
    // Cast to int because a uint8_t would print as a character.
    EXPECT_EQ(DecodeSpeedCode(c.code, c.baud), c.want) << std::hex << int{c.code};
  }
  // 1 start + 7 data + 1 parity + 2 stop bits.
  EXPECT_EQ((LineSettings{2400, 7, Parity::kOdd, 2}).BitsPerChar(), 11);
}

TEST(ParseDevice, ReadsEveryForm) {
  using K = DeviceSpec::Kind;
  struct Case {
    const char* in;
    K kind;
    const char* a;  // path, host or "" (fd in `fd`)
    const char* b;  // service
    int fd;
  };
  // An IPv6 host needs brackets, which are stripped: its own colons would blur where the port
  // begins.
  const Case cases[] = {
      {"/dev/ttyUSB0", K::kPath, "/dev/ttyUSB0", "", -1},
      {"NONE", K::kNone, "", "", -1},
      {"none", K::kNone, "", "", -1},
      {"NONE2", K::kPath, "NONE2", "", -1},
      {"fd:0", K::kInherited, "", "", 0},
      {"FD:12", K::kInherited, "", "", 12},
      {"fd:", K::kInvalid, "", "", -1},
      {"fd:-1", K::kInvalid, "", "", -1},
      {"fd:3x", K::kInvalid, "", "", -1},
      {"fd:99999999999", K::kInvalid, "", "", -1},
      {"rfc2217://127.0.0.1:7000", K::kNetwork, "127.0.0.1", "7000", -1},
      {"RFC2217://modems.lan:2001/", K::kNetwork, "modems.lan", "2001", -1},
      {"rfc2217://[::1]:7000", K::kNetwork, "::1", "7000", -1},
      {"rfc2217://::1:7000", K::kInvalid, "", "", -1},
      {"rfc2217://host", K::kInvalid, "", "", -1},
      {"rfc2217://:7000", K::kInvalid, "", "", -1},
      {"", K::kInvalid, "", "", -1},
  };
  for (const Case& c : cases) {
    const DeviceSpec s = ParseDevice(c.in);
    EXPECT_EQ(s.kind, c.kind) << c.in;
    // The kind decides whether `a` is a path or a host; the other field must stay empty.
    EXPECT_EQ(s.path, c.kind == K::kPath ? c.a : "") << c.in;
    EXPECT_EQ(s.host, c.kind == K::kNetwork ? c.a : "") << c.in;
    EXPECT_EQ(s.service, c.b) << c.in;
    EXPECT_EQ(s.fd, c.fd) << c.in;
    // An error text comes with kInvalid and with no other kind.
    EXPECT_EQ(s.error.empty(), c.kind != K::kInvalid) << c.in;
  }
}

}  // namespace
}  // namespace rv
