// Which terminal a run gets.
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/host.h"
#include "host/terminal_host.h"

namespace rv {
namespace {

// A terminal with modem lines is a serial line: when the board hands the door the caller's line
// as standard output, the sysop's screen must not go out to the caller.
bool IsSerialLine(int fd) {
  int lines = 0;
  return ::ioctl(fd, TIOCMGET, &lines) == 0;
}

}  // namespace

std::unique_ptr<Terminal> MakeHostTerminal() {
  if (!::isatty(STDOUT_FILENO)) return MakePlainTerminal(true);
  if (IsSerialLine(STDOUT_FILENO)) return MakePlainTerminal(false);
  if (auto terminal = MakeCursesTerminal()) return terminal;
  return MakePlainTerminal(true);  // a terminal ncurses does not know: plain text still reads
}

}  // namespace rv
