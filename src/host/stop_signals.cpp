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
// A wait must not sleep through the signal: it blocks in poll() until its deadline, and a
// signal that lands between the door's check and the poll would not interrupt it. So the
// handler also writes a byte to a pipe whose read end every wait polls (the self-pipe way,
// rather than signalfd: a SIGHUP ignored by whoever started the door and the F2 shell's
// default dispositions stay as they are, with no signal mask to hand on to the shell's child).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/host.h"

namespace rv {
namespace {

volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_hurried = 0;
int g_stop_pipe[2] = {-1, -1};

void OnStopSignal(int sig) {
  if (g_stop_signal == 0) {
    g_stop_signal = sig;
  } else {
    g_hurried = 1;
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
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // Ignored by whoever started us (nohup): keep it so.
    if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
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

}  // namespace rv
