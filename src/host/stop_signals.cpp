// SIGTERM, SIGHUP and SIGINT: the board, the system or the sysop's Ctrl-C ends the door. The
// handler only notes which signal came; the door's waiting loops ask StopSignalName and end the
// run through its normal unwinding (the log entries written, the port closed and its settings
// and lock given back, the terminal restored).
//
// A second such signal while the run is ending does not cut that short: killing the process
// there would leave the line raw and its UUCP lock behind. It hurries the ending instead
// (StopHurried): the ports stop draining and throw away what they still hold, and each pause
// lasts a second at most, so the door is gone within a few seconds with everything given back.
//
// Should the hurried ending itself be held up (a file system that hangs), an alarm a few
// seconds after the second signal gives the line back from the handler (its settings, its
// lock file: only calls that are safe there) and exits with the stop signal's errorlevel.
// The alarm is the process's only timer: no wait of the door sets one (a lock wait sleeps in
// the door's own wait between tries), so nothing can disarm it. A board may start the door
// with signals blocked: UnblockDoorSignals takes back the ones the door relies on, the alarm's
// among them, and the second signal's handler unblocks SIGALRM once more before it arms the
// alarm. An alarm left to the door by whoever started it finds no hurried ending and does
// nothing.
//
// A wait must not sleep through the signal: it blocks in poll() until its deadline, and a
// signal that lands between the door's check and the poll would not interrupt it. So the
// handler also writes a byte to a pipe whose read end every wait polls (the self-pipe way,
// rather than signalfd: a SIGHUP ignored by whoever started the door and the F2 shell's
// default dispositions stay as they are, with no signal mask to hand on to the shell's child).
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/ports.h"

namespace rv {
namespace {

volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_hurried = 0;
int g_stop_pipe[2] = {-1, -1};

// How long a hurried ending may take before the alarm ends it: its pauses last a second each
// at most, and it has but a few.
constexpr unsigned kHurriedEndingSeconds = 5;
// The errorlevel of a run ended by a stop signal (door/ending.h, kStopSignal).
constexpr int kStopSignalErrorlevel = 9;

// The lines that the alarm gives back, as the ports registered them: the caller's and, while a
// text message is sent, the GSM modem's.
struct HeldLine {
  volatile sig_atomic_t held = 0;
  int fd = -1;
  bool restore = false;
  termios settings{};
  int flags = -1;
  char lock_file[4096] = {};
};
HeldLine g_lines[2];

void OnHurriedEndingOverdue(int) {
  if (g_hurried == 0) return;  // not ours: an alarm the door was started with
  RestoreHostTerminal();
  for (HeldLine& line : g_lines) {
    if (line.held == 0) continue;
    ::tcflush(line.fd, TCOFLUSH);
    if (line.restore) ::tcsetattr(line.fd, TCSANOW, &line.settings);
    if (line.flags >= 0) ::fcntl(line.fd, F_SETFL, line.flags);
    if (line.lock_file[0] != 0) ::unlink(line.lock_file);
  }
  ::_exit(kStopSignalErrorlevel);
}

void OnStopSignal(int sig) {
  if (g_stop_signal == 0) {
    g_stop_signal = sig;
  } else if (g_hurried == 0) {
    g_hurried = 1;
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
    ::alarm(kHurriedEndingSeconds);
  }
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_stop_pipe[1], &byte, 1);  // full already: a wake is pending anyway
  errno = saved;
}

}  // namespace

void InstallStopSignals() {
  if (g_stop_pipe[0] < 0 && ::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_stop_pipe[0] = g_stop_pipe[1] = -1;  // the waits then end on their deadlines only
  }
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait in poll() returns at once
  struct sigaction overdue {};
  overdue.sa_handler = OnHurriedEndingOverdue;
  sigemptyset(&overdue.sa_mask);
  ::sigaction(SIGALRM, &overdue, nullptr);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // Ignored by whoever started us (nohup): keep it so.
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

void UnblockDoorSignals() {
  sigset_t relied_on;
  sigemptyset(&relied_on);
  // The stop signals, the hurried ending's alarm, and the terminal's change of size.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGALRM, SIGWINCH}) sigaddset(&relied_on, sig);
  ::sigprocmask(SIG_UNBLOCK, &relied_on, nullptr);
}

int StopSignalFd() {
  return g_stop_pipe[0];
}

void DrainStopSignalFd() {
  char buf[16];
  while (g_stop_pipe[0] >= 0 && ::read(g_stop_pipe[0], buf, sizeof buf) > 0) {
  }
}

const char* StopSignalName() {
  switch (g_stop_signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return nullptr;
  }
}

bool StopHurried() {
  return g_hurried != 0;
}

void HoldLineForRelease(int fd, const struct termios* restore, int flags,
                        const std::string& lock_file) {
  // The slot this descriptor had, else a free one; with both taken the older is given up.
  HeldLine* slot = &g_lines[0];
  for (HeldLine& line : g_lines) {
    if (line.held != 0 && line.fd == fd) slot = &line;
  }
  if (slot->held != 0 && slot->fd != fd && g_lines[1].held == 0) slot = &g_lines[1];
  HeldLine& line = *slot;
  line.held = 0;
  line.fd = fd;
  line.restore = restore != nullptr;
  if (restore != nullptr) line.settings = *restore;
  line.flags = flags;
  const size_t n = lock_file.size() < sizeof line.lock_file ? lock_file.size() : 0;
  std::memcpy(line.lock_file, lock_file.data(), n);
  line.lock_file[n] = '\0';
  line.held = 1;
}

void LineReleased(int fd) {
  for (HeldLine& line : g_lines) {
    if (line.fd == fd) line.held = 0;
  }
}

}  // namespace rv
