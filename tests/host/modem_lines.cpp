// A serial line with modem lines for the process tests, made of a pty: preloaded into the door
// (LD_PRELOAD), this library answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC for the one pty
// named by RV_MODEM_LINES_TTY from a 4-byte word of TIOCM_* bits in the file named by
// RV_MODEM_LINES_STATE, shared with the simulator that plays the modem: the simulator reads DTR
// (the door's hang-up) and writes carrier detect, DSR and CTS. The door may change only DTR and
// RTS, as on a real port. Every other call, and these calls on any other descriptor, go to the
// system as they are.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

constexpr uint32_t kDoorLines = TIOCM_DTR | TIOCM_RTS;

struct Shared {
  bool tried = false;
  dev_t tty = 0;
  uint32_t* lines = nullptr;
};

Shared& State() {
  static Shared s;
  if (s.tried) return s;
  s.tried = true;
  const char* tty = std::getenv("RV_MODEM_LINES_TTY");
  const char* state = std::getenv("RV_MODEM_LINES_STATE");
  struct stat st {};
  if (tty == nullptr || state == nullptr || ::stat(tty, &st) != 0) return s;
  const int fd = ::open(state, O_RDWR | O_CLOEXEC);
  if (fd < 0) return s;
  void* map = ::mmap(nullptr, sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return s;
  s.tty = st.st_rdev;
  s.lines = static_cast<uint32_t*>(map);
  return s;
}

bool IsTheLine(int fd) {
  const Shared& s = State();
  struct stat st {};
  return s.lines != nullptr && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == s.tty;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  static const auto next = reinterpret_cast<IoctlFn>(::dlsym(RTLD_NEXT, "ioctl"));
  const bool modem_call =
      request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  if (!modem_call || !IsTheLine(fd)) return next(fd, request, arg);
  uint32_t* lines = State().lines;
  auto* bits = static_cast<int*>(arg);
  if (bits == nullptr) {
    errno = EFAULT;
    return -1;
  }
  const auto value = static_cast<uint32_t>(*bits) & kDoorLines;
  switch (request) {
    case TIOCMGET:
      *bits = static_cast<int>(__atomic_load_n(lines, __ATOMIC_SEQ_CST));
      break;
    case TIOCMSET: {
      uint32_t old = __atomic_load_n(lines, __ATOMIC_SEQ_CST);
      while (!__atomic_compare_exchange_n(lines, &old, (old & ~kDoorLines) | value, false,
                                          __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
      }
      break;
    }
    case TIOCMBIS:
      __atomic_fetch_or(lines, value, __ATOMIC_SEQ_CST);
      break;
    default:
      __atomic_fetch_and(lines, ~value, __ATOMIC_SEQ_CST);
      break;
  }
  return 0;
}
