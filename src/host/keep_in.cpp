// The one-time code stays in the door: from start-up no other process of the same user can
// read the door's memory (ptrace, /proc/PID/mem) and no crash writes it to a core file.
#include <sys/prctl.h>
#include <sys/resource.h>

#include "host/host.h"

namespace rv {

namespace {

// The core limit the door was started with, for the F2 shell's child.
rlimit g_found_core_limit{};
bool g_core_limit_found = false;

}  // namespace

void KeepSecretsIn() {
  // Not dumpable: no core file, and the process's memory is closed to its own user.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // And no core file should something make it dumpable again. The hard limit stays, so that
  // the shell's child can be given back what was found.
  rlimit limit{};
  if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
    g_found_core_limit = limit;
    g_core_limit_found = true;
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &limit);
  }
}

void RestoreCoreLimit() {
  if (g_core_limit_found) ::setrlimit(RLIMIT_CORE, &g_found_core_limit);
}

}  // namespace rv
