// SIGTERM and SIGHUP: the board or the system ends the door. The handler only notes which
// signal came; the door's waiting loops ask StopSignalName and end the run through its normal
// unwinding (the log entries written, the port closed, the terminal given back). A second
// such signal while the first is being dealt with ends the process at once, as the signal
// would have, with the terminal restored first.
#include <signal.h>

#include "host/host.h"

namespace rv {
namespace {

volatile sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int sig) {
  if (g_stop_signal == 0) {
    g_stop_signal = sig;
    return;
  }
  RestoreHostTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallStopSignals() {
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
