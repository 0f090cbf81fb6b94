// SIGTERM and SIGHUP: the board or the system ends the door. The handler only notes which
// signal came; the door's waiting loops ask StopSignalName and end the run through its normal
// unwinding (the log entries written, the port closed, the terminal given back). A second
// such signal while the first is being dealt with ends the process at once, as the signal
// would have, with the terminal restored first.
//
// A wait must not sleep through the signal: it blocks in poll() until its deadline, and a
// signal that lands between the door's check and the poll would not interrupt it. So the
// handler also writes a byte to a pipe whose read end every wait polls (the self-pipe way,
// rather than signalfd: the handler's second-signal exit, a SIGHUP ignored by whoever started
// the door, and the F2 shell's default dispositions all stay as they are, with no signal mask
// to hand on to the shell's child).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "host/host.h"

namespace rv {
namespace {

volatile sig_atomic_t g_stop_signal = 0;
int g_stop_pipe[2] = {-1, -1};

void OnStopSignal(int sig) {
  if (g_stop_signal == 0) {
    g_stop_signal = sig;
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_stop_pipe[1], &byte, 1);  // full already: a wake is pending anyway
    errno = saved;
    return;
  }
  RestoreHostTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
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
  for (int sig : {SIGTERM, SIGHUP}) {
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
    default:
      return nullptr;
  }
}

}  // namespace rv
