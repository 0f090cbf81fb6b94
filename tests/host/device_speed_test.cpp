// A caller's rate without a speed code reaches the line exactly (termios2).
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/ports.h"

namespace rv {
namespace {

TEST(DevicePort, SetsRatesThatHaveNoSpeedCode) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const std::string path = ::ptsname(master);
  // Terminal settings belong to the tty, not to a descriptor, so this second one reads back what
  // the port set.
  const int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  auto port = MakeDevicePort(path, "");
  ASSERT_TRUE(port->Initialise()) << port->Error();
  // The first three rates have no B constant in termios; 57600 has one and covers the ordinary
  // case.
  for (unsigned baud : {14400u, 28800u, 33600u, 57600u}) {
    // 0xA3 alone means 2400 8N1; the nonzero baud replaces only the speed, so CS8 must hold.
    port->SetSpeed(0xA3, baud);
    struct termios2 t {};
    ASSERT_EQ(::ioctl(probe, TCGETS2, &t), 0);
    EXPECT_EQ(t.c_ospeed, baud);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t{CS8});
  }
  port->Deinitialise();
  ::close(probe);
  ::close(master);
}

}  // namespace
}  // namespace rv
