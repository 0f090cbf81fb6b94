// A serial line with modem lines for the process tests, made of a pty: preloaded into the door
// (LD_PRELOAD), this library answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC for the one pty
// named by RV_MODEM_LINES_TTY from a 4-byte word of TIOCM_* bits in the file named by
// RV_MODEM_LINES_STATE, shared with the simulator that plays the modem: the simulator reads DTR
// (the door's hang-up) and writes carrier detect, DSR and CTS. The door may change only DTR and
// RTS, as on a real port. Every other call, and these calls on any other descriptor, go to the
// system as they are.
//
// TIOCMIWAIT, which Linux serves on no pty, is answered too: it blocks until one of the lines it
// names changes (a futex on the shared word, so a waiting door costs nothing), and returns
// EINTR on a signal, as a UART's driver does. With RV_MODEM_LINES_NO_WAIT set it goes to the
// system, which refuses it on a pty (ENOTTY), as many USB adapters do. Whoever changes the word
// (the simulator, the door's own DTR) wakes the waiters: rv_modem_lines_change does both.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);

constexpr uint32_t kDoorLines = TIOCM_DTR | TIOCM_RTS;
constexpr uint32_t kWaitableLines = TIOCM_RNG | TIOCM_DSR | TIOCM_CD | TIOCM_CTS;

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

long Futex(uint32_t* word, int op, uint32_t value) {
  return ::syscall(SYS_futex, word, op, value, nullptr, nullptr, 0);
}

// Until a line of `mask` differs from what it was when the wait began.
int WaitForChange(uint32_t* lines, uint32_t mask) {
  const uint32_t began = __atomic_load_n(lines, __ATOMIC_SEQ_CST);
  for (;;) {
    const uint32_t now = __atomic_load_n(lines, __ATOMIC_SEQ_CST);
    if (((now ^ began) & mask) != 0) return 0;
    // Returns when woken, at once when the word is no longer `now`, or EINTR on a signal.
    if (Futex(lines, FUTEX_WAIT, now) != 0 && errno == EINTR) return -1;
  }
}

}  // namespace

// Sets and clears bits of the shared word at once and wakes every wait on it; the new value.
extern "C" __attribute__((visibility("default"))) uint32_t rv_modem_lines_change(uint32_t* lines,
                                                                                 uint32_t set,
                                                                                 uint32_t clear) {
  uint32_t old = __atomic_load_n(lines, __ATOMIC_SEQ_CST);
  uint32_t now;
  do {
    now = (old & ~clear) | set;
  } while (
      !__atomic_compare_exchange_n(lines, &old, now, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
  Futex(lines, FUTEX_WAKE, INT_MAX);
  return now;
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  static const auto next = reinterpret_cast<IoctlFn>(::dlsym(RTLD_NEXT, "ioctl"));
  static const bool refuse_wait = std::getenv("RV_MODEM_LINES_NO_WAIT") != nullptr;
  const bool modem_call = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS ||
                          request == TIOCMBIC || (request == TIOCMIWAIT && !refuse_wait);
  if (!modem_call || !IsTheLine(fd)) return next(fd, request, arg);
  uint32_t* lines = State().lines;
  if (request == TIOCMIWAIT) {
    return WaitForChange(lines,
                         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)) & kWaitableLines);
  }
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
    case TIOCMSET:
      rv_modem_lines_change(lines, value, kDoorLines & ~value);
      break;
    case TIOCMBIS:
      rv_modem_lines_change(lines, value, 0);
      break;
    default:
      rv_modem_lines_change(lines, 0, value);
      break;
  }
  return 0;
}
