// termios2 lives in the kernel's own headers, which clash with <termios.h>: kept apart.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace rv {

bool SetArbitrarySpeed(int fd, unsigned baud) {
  struct termios2 t;
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace rv
