// The door's cost while it waits for a person, measured on the real binary with the line played
// by the bench (bench_line.h): at the menu prompt with the caller idle, and in the modem wait
// after a dial that is never answered, on a network port and on a serial device (a pty with
// modem lines), with the door's standard output a pipe (no local screen) or a terminal (the
// ncurses screen, as on a board). Each run has two windows of 10 s: the first for the CPU share
// and the wake-ups (the voluntary context switches of all its threads, read from outside, so
// they need no tracing: a door that is not dumpable cannot be traced by its own user),
// undisturbed; the second with strace attached, counting the system calls (strace itself would
// cost the door time in the first), where strace can attach.
// Also: how soon a carrier dropped on a serial device ends the run, the CPU after the sysop's
// terminal hangs up under a door that ignores SIGHUP, and the peak memory of a whole validated
// callback against ringvett-modemsim.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "bench_line.h"

namespace bench {
namespace {

constexpr double kWindowSeconds = 10.0;

// System calls that wait: a door that wakes for nothing makes many of these.
bool IsWaitingCall(const std::string& name) {
  for (const char* n :
       {"poll", "ppoll", "select", "pselect6", "epoll_wait", "epoll_pwait", "epoll_pwait2",
        "nanosleep", "clock_nanosleep", "pause", "rt_sigsuspend", "restart_syscall", "read_wait"}) {
    if (name == n) return true;
  }
  return false;
}

struct CallCount {
  bool ok = false;
  long waiting = 0, all = 0;
  double seconds = 0;
};

// strace -c attached to every thread of `pid` for the window, the line served meanwhile.
CallCount CountCalls(pid_t pid, CallerLine& line, const std::string& dir) {
  CallCount c;
  const std::string out = dir + "/strace.txt";
  ::unlink(out.c_str());
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    const std::string p = std::to_string(pid);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);  // its attach and detach notes
    ::execlp("strace", "strace", "-f", "-c", "-o", out.c_str(), "-p", p.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (tracer < 0) return c;
  const double start = Now();
  line.PumpUntil([] { return false; }, kWindowSeconds);
  int status = 0;
  // Still running: it did attach (it ends at once when it cannot). A door that made no call
  // at all leaves an empty table.
  c.ok = ::waitpid(tracer, &status, WNOHANG) == 0;
  ::kill(tracer, SIGINT);
  ::waitpid(tracer, &status, 0);
  c.seconds = Now() - start;
  std::istringstream table(Read(out));
  for (std::string row; std::getline(table, row);) {
    std::istringstream cells(row);
    std::vector<std::string> v;
    for (std::string cell; cells >> cell;) v.push_back(cell);
    if (v.size() < 5 || v[0] == "%" || v[0][0] == '-') continue;
    const long calls = std::atol(v[3].c_str());
    if (v.back() == "total") {
      c.all = calls;
    } else if (IsWaitingCall(v.back())) {
      c.waiting += calls;
    }
  }
  return c;
}

enum class Port { kNetwork, kSerial };
enum class Phase { kMenu, kModemWait };

struct IdleCase {
  Port port;
  Phase phase;
  bool screen;
  bool refuse_wait = false;  // serial: the driver refuses the wait for a modem line's change
};

std::string Describe(const IdleCase& c) {
  std::string s = c.phase == Phase::kMenu ? "Idle at the menu" : "Idle in the modem wait";
  s += c.port == Port::kNetwork ? ", network port" : ", serial device (pty)";
  if (c.refuse_wait) s += " refusing the wait for a line's change";
  s += c.screen ? ", local screen" : ", no terminal";
  return s;
}

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
}

// A spawned door and its line, from the start to the menu prompt.
struct DoorOnLine {
  std::unique_ptr<CallerLine> line;
  pid_t door = -1;
  int screen = -1;
};

DoorOnLine StartDoor(const std::string& dir, std::unique_ptr<CallerLine> line,
                     const std::vector<std::string>& extra, bool on_terminal) {
  DoorOnLine d;
  d.line = std::move(line);
  std::vector<std::string> cfg = BaseConfig();
  for (const std::string& l : extra) cfg.push_back(l);
  cfg.push_back(d.line->Device());
  WriteConfig(dir, cfg);
  ChildOptions options;
  options.environment = d.line->Environment();
  d.door = on_terminal ? SpawnOnTerminal({DoorPath()}, dir, d.screen, options)
                       : Spawn({DoorPath()}, dir, d.screen, options);
  d.line->WatchMemoryOf(d.door);
  return d;
}

// Until the door has ended (its errorlevel; -1 when it did not within `seconds`), the line
// served meanwhile.
int WaitForEnd(DoorOnLine& d, double seconds) {
  int status = -1;
  for (const double end = Now() + seconds; Now() < end;) {
    if (::waitpid(d.door, &status, WNOHANG) == d.door) return Errorlevel(status);
    d.line->PumpUntil([] { return false; }, 0.1);
  }
  ::kill(d.door, SIGKILL);
  ::waitpid(d.door, &status, 0);
  return -1;
}

// The door's way to the prompt (or the dial) that the run then idles at.
bool Reach(CallerLine& line, Phase phase) {
  if (!line.WaitText("<1,A,E>: ", 30)) return false;
  if (phase == Phase::kMenu) return true;
  const auto answer = [&](const std::string& prompt, const std::string& keys) {
    const size_t from = line.Received().size();
    if (!line.WaitText(prompt, 30, from)) return false;
    line.PumpUntil([] { return false; }, 0.3);  // ReadLine throws away what comes before it
    line.Send(keys);
    return true;
  };
  line.PumpUntil([] { return false; }, 0.3);
  line.Send("1\r");
  if (!answer("<Y/N>", "N\r") || !answer("Press <ENTER>.", "\r")) return false;
  line.HangUpOnDtr(true);  // the door hangs up to call back
  return line.WaitText("ATDT", 30);
}

Figure IdleRun(const std::string& dir, const IdleCase& c) {
  const bool network = c.port == Port::kNetwork;
  // A serial line whose driver serves the wait costs no wake-up at all; one that must be polled
  // asks for its carrier ten times a second.
  const double wakeup_target = network ? 2 : c.refuse_wait ? 12 : 0.1;
  const double cpu_target = c.refuse_wait ? 1.0 : 0.05;
  Figure f{Describe(c), "",
           wakeup_target < 1
               ? Format("no wake-up (at most %.1f/s), below %.2f %% CPU", wakeup_target, cpu_target)
               : Format("at most %.0f wake-ups/s, below %.2f %% CPU", wakeup_target, cpu_target),
           ""};
  // Both limits hold the wait for both windows; the run then ends by itself.
  DoorOnLine d = StartDoor(
      dir, network ? MakeNetworkLine() : MakePtyLine(ModemLinesLibrary(), dir, c.refuse_wait),
      {"USERTIMEOUT 25", "MAXATTEMPTS 1", "MODEMTIMEOUT 25", "WAITTIME 0", "DIALPREFIX ATDT",
       "MODEMRESET NOATZ"},
      c.screen);
  CallerLine& line = *d.line;
  std::string why;
  double cpu = -1, switches = -1;
  int threads0 = 0, threads1 = 0;
  CallCount calls;
  if (!line.Connect(d.screen, 10) || !Reach(line, c.phase)) {
    why = "the door never reached the wait";
  } else {
    line.PumpUntil([] { return false; }, 0.5);  // the prompt's own output settles
    const double wall0 = Now(), cpu0 = CpuSeconds(d.door);
    const long sw0 = VoluntarySwitches(d.door, &threads0);
    line.PumpUntil([] { return false; }, kWindowSeconds);
    const double wall1 = Now(), cpu1 = CpuSeconds(d.door);
    const long sw1 = VoluntarySwitches(d.door, &threads1);
    if (cpu0 >= 0 && cpu1 >= 0) cpu = 100 * (cpu1 - cpu0) / (wall1 - wall0);
    // A thread that ended in the window takes its switches with it: no figure then.
    if (sw0 >= 0 && sw1 >= 0 && threads0 == threads1) {
      switches = static_cast<double>(sw1 - sw0) / (wall1 - wall0);
    }
    calls = CountCalls(d.door, line, dir);
  }
  const int rc = WaitForEnd(d, 60);
  ::close(d.screen);
  const int expected = c.phase == Phase::kMenu ? 8 : 2;
  if (why.empty() && rc != expected) {
    why =
        "the run ended with errorlevel " + std::to_string(rc) + ", not " + std::to_string(expected);
  }
  if (why.empty() && cpu < 0) why = "no CPU clock for the door";
  if (why.empty() && switches < 0) why = "the door's threads changed during the window";
  if (!why.empty()) {
    f.ok = false;
    f.result = why;
    return f;
  }
  f.result = Format("%.3f %% CPU, %.1f wake-ups/s", cpu, switches) + " (" +
             std::to_string(threads1) + (threads1 == 1 ? " thread)" : " threads)");
  if (calls.ok) {
    f.result += Format("; %.1f waiting calls/s (%.1f calls/s in all)",
                       static_cast<double>(calls.waiting) / calls.seconds,
                       static_cast<double>(calls.all) / calls.seconds);
  } else {
    f.result += "; no system-call count (strace could not trace the door)";
  }
  f.met = cpu < cpu_target && switches <= wakeup_target;
  return f;
}

// The caller hangs up at the silent menu of a serial device (the carrier drops, at a moment
// drawn at random so that it falls anywhere in a polling door's tenth of a second): the time to
// the door's DTR drop, the first sign of its ending on the line, and to its end, over 7 runs.
Figure CarrierLossRun(const std::string& dir, bool refuse_wait) {
  Figure f{std::string("Carrier drop at the menu to the door's hang-up, serial device (pty)") +
               (refuse_wait ? " refusing the wait for a line's change" : ""),
           "", refuse_wait ? "below 120 ms (a poll every 100 ms)" : "below 100 ms", ""};
  constexpr int kRuns = 7;
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> phase(0.0, 0.1);
  std::vector<double> hang_ups, ends;
  std::string why;
  for (int i = 0; i < kRuns && why.empty(); ++i) {
    DoorOnLine d = StartDoor(dir, MakePtyLine(ModemLinesLibrary(), dir, refuse_wait),
                             {"USERTIMEOUT 30"}, false);
    CallerLine& line = *d.line;
    if (!line.Connect(d.screen, 10) || !line.WaitText("<1,A,E>: ", 30)) {
      why = "the door never reached the menu";
    } else {
      line.PumpUntil([] { return false; }, 0.5 + phase(random));
      const double dropped = Now();
      line.HangUp();
      double hung_up = -1;
      int status = -1;
      for (const double end = dropped + 10; Now() < end;) {
        if (hung_up < 0 && !line.Dtr()) hung_up = Now();
        if (::waitpid(d.door, &status, WNOHANG) == d.door) {
          if (Errorlevel(status) != 9) {
            why = "the run ended with errorlevel " + std::to_string(Errorlevel(status));
          } else if (hung_up < 0) {
            why = "the door ended without dropping DTR";
          } else {
            hang_ups.push_back(hung_up - dropped);
            ends.push_back(Now() - dropped);
          }
          status = 0;
          break;
        }
        line.DrainScreen();
        const timespec pause{0, 200000};  // 0.2 ms
        ::nanosleep(&pause, nullptr);
      }
      if (status != 0 && why.empty()) why = "the door did not end within 10 s";
    }
    if (!why.empty()) {
      ::kill(d.door, SIGKILL);
      ::waitpid(d.door, nullptr, 0);
    }
    ::close(d.screen);
  }
  if (!why.empty()) {
    f.ok = false;
    f.result = why;
    return f;
  }
  std::sort(hang_ups.begin(), hang_ups.end());
  std::sort(ends.begin(), ends.end());
  f.result = Format(
      "median %.1f ms, at most %.1f ms (the end %.2f s after the drop: the "
      "hang-up's 2 s)",
      1000 * hang_ups[kRuns / 2], 1000 * hang_ups.back(), ends[kRuns / 2]);
  f.met = hang_ups.back() < (refuse_wait ? 0.12 : 0.1);
  return f;
}

// The sysop's terminal goes away (a closed window) under a door started with SIGHUP ignored:
// the CPU share over the 3 s after the hang-up, the door at the menu on a network port.
Figure HangUpRun(const std::string& dir) {
  Figure f{"CPU after the sysop's terminal hangs up", "", "0 % (below 0.5 %)", ""};
  auto line = MakeNetworkLine();
  std::vector<std::string> cfg = BaseConfig();
  cfg.push_back("USERTIMEOUT 8");
  cfg.push_back(line->Device());
  WriteConfig(dir, cfg);
  ChildOptions options;
  options.ignore_sighup = true;
  int screen = -1;
  const pid_t door = SpawnOnTerminal({DoorPath()}, dir, screen, options);
  line->WatchMemoryOf(door);
  double cpu = -1;
  if (line->Connect(screen, 10) && line->WaitText("<1,A,E>: ", 30)) {
    line->PumpUntil([] { return false; }, 0.3);
    ::close(screen);  // the terminal window closes
    line->PumpUntil([] { return false; }, 0.5);
    const double wall0 = Now(), cpu0 = CpuSeconds(door);
    line->PumpUntil([] { return false; }, 3);
    const double wall1 = Now(), cpu1 = CpuSeconds(door);
    if (cpu0 >= 0 && cpu1 >= 0) cpu = 100 * (cpu1 - cpu0) / (wall1 - wall0);
  } else {
    ::close(screen);
  }
  int status = -1;
  for (const double end = Now() + 30; Now() < end;) {
    if (::waitpid(door, &status, WNOHANG) == door) break;
    line->PumpUntil([] { return false; }, 0.1);
  }
  if (cpu < 0 || Errorlevel(status) != 8) {
    f.ok = false;
    f.result = cpu < 0 ? "the door never reached the menu"
                       : "the run ended with errorlevel " + std::to_string(Errorlevel(status));
    return f;
  }
  f.result = Format("%.3f %%", cpu);
  f.met = cpu < 0.5;
  f.method =
      "the door in a pty (the ncurses screen), SIGHUP ignored, at the menu on a network "
      "port; the pty's master closed; user + system time over the 3 s from 0.5 s after";
  return f;
}

}  // namespace

std::vector<Figure> IdleFigures(const std::string& dir) {
  const std::string method =
      "the door's user + system time over 10 s of wall time (CPU clock of the process) and its "
      "wake-ups: the voluntary context switches of all its threads (/proc/PID/task/*/status, "
      "read from outside: no tracing); then over the next 10 s, where strace can trace the "
      "door, the system calls of all its threads counted by strace -f -c (waiting calls: poll, "
      "select, epoll and the sleeps). The caller idle (menu: the run then ends with INACTIVITY) "
      "or the dial never answered (modem wait: NO CONNECT); the bench plays the line: the "
      "simulator's RFC 2217 server code on 127.0.0.1, or a pty whose modem lines (and the "
      "kernel's wait for their change, or its refusal) are served by the preloaded modem-lines "
      "library";
  std::vector<Figure> figures;
  for (const IdleCase& c : {IdleCase{Port::kNetwork, Phase::kMenu, false},
                            IdleCase{Port::kNetwork, Phase::kModemWait, false},
                            IdleCase{Port::kNetwork, Phase::kMenu, true},
                            IdleCase{Port::kNetwork, Phase::kModemWait, true},
                            IdleCase{Port::kSerial, Phase::kMenu, true},
                            IdleCase{Port::kSerial, Phase::kModemWait, true},
                            IdleCase{Port::kSerial, Phase::kMenu, true, true}}) {
    Figure f = IdleRun(dir, c);
    f.method = figures.empty() ? method : "as above";
    figures.push_back(f);
    std::fprintf(stderr, "%s: %s\n", f.measure.c_str(), f.result.c_str());
  }
  figures.push_back(HangUpRun(dir));
  return figures;
}

std::vector<Figure> CarrierLossFigures(const std::string& dir) {
  std::vector<Figure> figures;
  for (const bool refuse_wait : {false, true}) {
    Figure f = CarrierLossRun(dir, refuse_wait);
    f.method = figures.empty()
                   ? "the door at the menu of a pty serial line (no terminal); the bench clears "
                     "carrier detect in the modem-lines library's word 0.5 to 0.6 s after the "
                     "prompt and looks at DTR every 0.2 ms: drop to DTR low, median and "
                     "maximum of 7 runs; the end is the door's exit (errorlevel 9)"
                   : "as above";
    figures.push_back(f);
    std::fprintf(stderr, "%s: %s\n", f.measure.c_str(), f.result.c_str());
  }
  return figures;
}

std::string WholeCallback(const std::string& dir) {
  Write(dir + "/goodbye.txt", "Welcome aboard!\r\n");
  Write(dir + "/caller.txt",
        "dial connect 2\ncaller\n  expect \"<1,A,E>:\"\n  type \"1\\r\"\n"
        "  expect \"<Y/N>\"\n  type \"N\\r\"\n  expect \"Press <ENTER>.\"\n"
        "  type \"\\r\"\n  wait-callback\n  expect \"password carefully: \"\n"
        "  type \"SECRET\\r\"\n");
  int sim_out = -1;
  const pid_t sim = Spawn({RV_MODEMSIM, "--port", "0", "--once", "--transcript", dir + "/line.txt",
                           dir + "/caller.txt"},
                          "", sim_out);
  std::string sim_seen;
  if (sim < 0 || !WaitFor(sim_out, "\n", 5, sim_seen)) return "ringvett-modemsim did not start";
  std::vector<std::string> cfg = BaseConfig();
  for (const char* l :
       {"USERTIMEOUT 20", "MODEMTIMEOUT 10", "MAXATTEMPTS 1", "WAITTIME 0", "USERDIR users.dat",
        "SECLEVEL 20", "DIALPREFIX ATDT", "MODEMINIT ATZ|", "VALIDGOODBYE goodbye.txt"}) {
    cfg.push_back(l);
  }
  cfg.push_back("DEVICE rfc2217://127.0.0.1:" + std::to_string(std::atoi(sim_seen.c_str())));
  WriteConfig(dir, cfg);
  int door_out = -1;
  const pid_t door = Spawn({DoorPath()}, dir, door_out);
  Drain(door_out, door);
  int status = -1;
  ::waitpid(door, &status, 0);
  ::close(door_out);
  ::kill(sim, SIGTERM);
  ::waitpid(sim, nullptr, 0);
  ::close(sim_out);
  if (Errorlevel(status) != 0) {
    return "the callback ended with errorlevel " + std::to_string(Errorlevel(status));
  }
  return "";
}

}  // namespace bench
