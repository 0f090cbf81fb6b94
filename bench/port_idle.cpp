// The door's cost while it waits on a real port, measured on the real binary against
// ringvett-modemsim over RFC 2217: the CPU time as a share of wall time during 10 seconds of
// ReadLine waiting for an idle caller and of WaitModemResult waiting for a modem that never
// answers, and the peak resident memory of those runs and of a whole validated callback.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"

namespace bench {
namespace {

constexpr double kWindowSeconds = 10.0;
constexpr double kCpuTargetPercent = 1.0;

struct Run {
  int status = -1;
  long max_rss_kib = 0;
  double cpu_share_percent = -1;  // during the window, when one was asked for
  std::string log;
  std::string why;  // empty when the run went as planned
};

std::string Percent(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f %%", p);
  return buf;
}

// One whole run of the door against the simulator with `script`. With a `window_text`, the
// CPU share is measured from the moment the local screen shows that text until 10 s later.
Run RunDoor(const std::string& dir, const std::string& script, std::vector<std::string> cfg,
            const std::string& window_text) {
  Run r;
  Write(dir + "/caller.txt", script);
  int sim_out = -1;
  const pid_t sim = Spawn({RV_MODEMSIM, "--port", "0", "--once", "--transcript", dir + "/line.txt",
                           dir + "/caller.txt"},
                          "", sim_out);
  std::string sim_seen;
  if (sim < 0 || !WaitFor(sim_out, "\n", 5, sim_seen)) {
    r.why = "ringvett-modemsim did not start";
    return r;
  }
  cfg.push_back("DEVICE rfc2217://127.0.0.1:" + std::to_string(std::atoi(sim_seen.c_str())));
  WriteConfig(dir, cfg);

  int door_out = -1;
  const pid_t door = Spawn({RV_DOOR}, dir, door_out);
  std::string seen;
  if (!window_text.empty()) {
    if (!WaitFor(door_out, window_text, 30, seen)) {
      r.why = "the door never showed \"" + window_text + "\"";
    } else {
      const double wall0 = Now(), cpu0 = CpuSeconds(door);
      ::usleep(static_cast<useconds_t>(kWindowSeconds * 1e6));
      const double wall1 = Now(), cpu1 = CpuSeconds(door);
      if (cpu0 >= 0 && cpu1 >= 0) r.cpu_share_percent = 100 * (cpu1 - cpu0) / (wall1 - wall0);
    }
  }
  Drain(door_out);
  rusage usage{};
  ::wait4(door, &r.status, 0, &usage);
  r.max_rss_kib = usage.ru_maxrss;
  ::close(door_out);
  int sim_status = 0;
  ::kill(sim, SIGTERM);
  ::waitpid(sim, &sim_status, 0);
  ::close(sim_out);
  r.log = Read(dir + "/rv.log");
  return r;
}

Figure CpuFigure(const std::string& measure, const std::string& method, const Run& r,
                 int errorlevel, const std::string& entry, long& peak_rss_kib) {
  Figure f{measure, "", "below 1 %", method};
  peak_rss_kib = std::max(peak_rss_kib, r.max_rss_kib);
  if (!r.why.empty() || r.cpu_share_percent < 0) {
    f.ok = false;
    f.result = r.why.empty() ? "no CPU clock for the door" : r.why;
    return f;
  }
  if (Errorlevel(r.status) != errorlevel || r.log.find(entry) == std::string::npos) {
    f.ok = false;
    f.result = "the run ended with errorlevel " + std::to_string(Errorlevel(r.status)) + ", not " +
               std::to_string(errorlevel) + " and \"" + entry + "\"";
    return f;
  }
  f.result = Percent(r.cpu_share_percent);
  f.met = r.cpu_share_percent < kCpuTargetPercent;
  return f;
}

}  // namespace

Figure IdleReadLine(const std::string& dir, long& peak_rss_kib) {
  // USERTIMEOUT 13: the 10-second window fits inside the wait, which then ends the run.
  std::vector<std::string> cfg = BaseConfig();
  cfg.push_back("USERTIMEOUT 13");
  const Run r = RunDoor(dir, "caller\n  expect \"<1,A,E>: \"\n", cfg, "<1,A,E>: ");
  return CpuFigure("CPU while ReadLine waits",
                   "user + system time of the door over 10 s of wall time, from the menu "
                   "prompt on, the caller idle (the run then ends with INACTIVITY)",
                   r, 8, " - INACTIVITY    - ", peak_rss_kib);
}

Figure IdleModemWait(const std::string& dir, long& peak_rss_kib) {
  // The caller goes to the callback; the dial is never answered, and MODEMTIMEOUT 13 holds
  // the door in WaitModemResult for the whole window.
  std::vector<std::string> cfg = BaseConfig();
  for (const char* line : {"USERTIMEOUT 30", "MAXATTEMPTS 1", "MODEMTIMEOUT 13", "WAITTIME 0",
                           "DIALPREFIX ATDT", "MODEMRESET NOATZ"}) {
    cfg.push_back(line);
  }
  const Run r = RunDoor(dir,
                        "dial silence\ncaller\n  expect \"<1,A,E>: \"\n  type \"1\\r\"\n"
                        "  expect \"<Y/N>\"\n  type \"N\\r\"\n  expect \"Press <ENTER>.\"\n"
                        "  type \"\\r\"\n",
                        cfg, "Attempt # 1 ");
  return CpuFigure("CPU while WaitModemResult waits",
                   "as above, from the dial on, the modem silent (the run then ends with NO "
                   "CONNECT)",
                   r, 2, " - NO CONNECT    - ", peak_rss_kib);
}

std::string WholeCallback(const std::string& dir, long& peak_rss_kib) {
  Write(dir + "/goodbye.txt", "Welcome aboard!\r\n");
  std::vector<std::string> cfg = BaseConfig();
  for (const char* line :
       {"USERTIMEOUT 20", "MODEMTIMEOUT 10", "MAXATTEMPTS 1", "WAITTIME 0", "USERDIR users.dat",
        "SECLEVEL 20", "DIALPREFIX ATDT", "MODEMINIT ATZ|", "VALIDGOODBYE goodbye.txt"}) {
    cfg.push_back(line);
  }
  const Run r = RunDoor(dir,
                        "dial connect 2\ncaller\n  expect \"<1,A,E>:\"\n  type \"1\\r\"\n"
                        "  expect \"<Y/N>\"\n  type \"N\\r\"\n  expect \"Press <ENTER>.\"\n"
                        "  type \"\\r\"\n  wait-callback\n  expect \"password carefully: \"\n"
                        "  type \"SECRET\\r\"\n",
                        cfg, "");
  peak_rss_kib = std::max(peak_rss_kib, r.max_rss_kib);
  if (!r.why.empty()) return r.why;
  if (Errorlevel(r.status) != 0) {
    return "the callback ended with errorlevel " + std::to_string(Errorlevel(r.status));
  }
  return "";
}

}  // namespace bench
