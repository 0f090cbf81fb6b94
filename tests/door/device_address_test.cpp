/*
 * Runs ParseDevice over a table of device strings and compares each field of the DeviceAddress it
 * returns with the row. The rows cover paths, NONE, inherited descriptors, rfc2217 addresses and
 * malformed input.
 */
#include <gtest/gtest.h>

#include "door/device_address.h"

namespace rv {
namespace {

TEST(ParseDevice, ReadsEveryForm) {
  using K = DeviceAddress::Kind;
  struct Case {
    const char* in;
    K kind;
    const char* a;  // path, host or "" (fd in `fd`)
    const char* b;  // service
    int fd;
  };
  // NONE counts only as the whole string, so "NONE2" is a path. An IPv6 host needs brackets:
  // "[::1]:7000" gives host "::1", while a bare "::1:7000" is invalid.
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
      {"fd: 7", K::kInherited, "", "", 7},
      {"fd: -7", K::kInvalid, "", "", -1},
      {"", K::kInvalid, "", "", -1},
  };
  for (const Case& c : cases) {
    const DeviceAddress s = ParseDevice(c.in);
    EXPECT_EQ(s.kind, c.kind) << c.in;
    // Column a serves both path and host, so the kind decides which field must hold it; the other
    // must be empty.
    EXPECT_EQ(s.path, c.kind == K::kPath ? c.a : "") << c.in;
    EXPECT_EQ(s.host, c.kind == K::kNetwork ? c.a : "") << c.in;
    EXPECT_EQ(s.service, c.b) << c.in;
    EXPECT_EQ(s.fd, c.fd) << c.in;
    EXPECT_EQ(s.error.empty(), c.kind != K::kInvalid) << c.in;
  }
}

}  // namespace
}  // namespace rv
