// The door's cost while it waits for a person, measured on the real binary with the line played
// by the bench (bench_line.h): at the menu prompt with the caller idle, and in the modem wait
// after a dial that is never answered, on a network port and on a serial device (a pty with
// modem lines), with the door's standard output a pipe (no local screen) or a terminal (the
// ncurses screen, as on a board). Each run has two windows of 10 s: the first for the CPU share
// and the voluntary context switches, undisturbed; the second with strace attached, counting
// the system calls (strace itself would cost the door time in the first).
// Also: the CPU after the sysop's terminal hangs up under a door that ignores SIGHUP, and the
// peak memory of a whole validated callback against ringvett-modemsim.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
};

std::string Describe(const IdleCase& c) {
  std::string s = c.phase == Phase::kMenu ? "Idle at the menu" : "Idle in the modem wait";
  s += c.port == Port::kNetwork ? ", network port" : ", serial device (pty)";
  s += c.screen ? ", local screen" : ", no terminal";
  return s;
}

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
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
  const double calls_target = network ? 2 : 12;
  const double cpu_target = network ? 0.05 : 1.0;
  Figure f{Describe(c), "",
           Format(network ? "at most %.0f waiting calls/s, below %.2f %% CPU"
                          : "at most %.0f waiting calls/s, below %.0f %% CPU",
                  calls_target, cpu_target),
           ""};
  auto line = network ? MakeNetworkLine() : MakePtyLine(ModemLinesLibrary(), dir);
  std::vector<std::string> cfg = BaseConfig();
  // Both limits hold the wait for both windows; the run then ends by itself.
  for (const char* l : {"USERTIMEOUT 25", "MAXATTEMPTS 1", "MODEMTIMEOUT 25", "WAITTIME 0",
                        "DIALPREFIX ATDT", "MODEMRESET NOATZ"}) {
    cfg.push_back(l);
  }
  cfg.push_back(line->Device());
  WriteConfig(dir, cfg);
  ChildOptions options;
  options.environment = line->Environment();
  int screen = -1;
  const pid_t door = c.screen ? SpawnOnTerminal({DoorPath()}, dir, screen, options)
                              : Spawn({DoorPath()}, dir, screen, options);
  line->WatchMemoryOf(door);
  std::string why;
  double cpu = -1, switches = -1;
  CallCount calls;
  if (!line->Connect(screen, 10) || !Reach(*line, c.phase)) {
    why = "the door never reached the wait";
  } else {
    line->PumpUntil([] { return false; }, 0.5);  // the prompt's own output settles
    const double wall0 = Now(), cpu0 = CpuSeconds(door);
    const long sw0 = VoluntarySwitches(door);
    line->PumpUntil([] { return false; }, kWindowSeconds);
    const double wall1 = Now(), cpu1 = CpuSeconds(door);
    const long sw1 = VoluntarySwitches(door);
    if (cpu0 >= 0 && cpu1 >= 0) cpu = 100 * (cpu1 - cpu0) / (wall1 - wall0);
    if (sw0 >= 0 && sw1 >= 0) switches = static_cast<double>(sw1 - sw0) / (wall1 - wall0);
    calls = CountCalls(door, *line, dir);
    if (!calls.ok) why = "strace could not attach to the door";
  }
  // Until the door has ended (its wait runs out), the line served.
  int status = -1;
  for (const double end = Now() + 60; Now() < end;) {
    if (::waitpid(door, &status, WNOHANG) == door) break;
    line->PumpUntil([] { return false; }, 0.1);
  }
  ::close(screen);
  const int expected = c.phase == Phase::kMenu ? 8 : 2;
  if (why.empty() && Errorlevel(status) != expected) {
    why = "the run ended with errorlevel " + std::to_string(Errorlevel(status)) + ", not " +
          std::to_string(expected);
  }
  if (!why.empty() || cpu < 0) {
    f.ok = false;
    f.result = why.empty() ? "no CPU clock for the door" : why;
    return f;
  }
  const double waiting = static_cast<double>(calls.waiting) / calls.seconds;
  const double all = static_cast<double>(calls.all) / calls.seconds;
  f.result = Format(
      "%.3f %% CPU, %.1f waiting calls/s (%.1f calls/s in all), %.1f voluntary "
      "switches/s",
      cpu, waiting, all, switches);
  f.met = cpu < cpu_target && waiting <= calls_target;
  f.method = "";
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
      "voluntary context switches (all threads, /proc/PID/task/*/status); then over the next "
      "10 s the system calls of all its threads counted by strace -f -c (waiting calls: poll, "
      "select, epoll and the sleeps). The caller idle (menu: the run then ends with INACTIVITY) "
      "or the dial never answered (modem wait: NO CONNECT); the bench plays the line: the "
      "simulator's RFC 2217 server code on 127.0.0.1, or a pty whose modem lines are served by "
      "the preloaded modem-lines library";
  std::vector<Figure> figures;
  for (const IdleCase& c : {IdleCase{Port::kNetwork, Phase::kMenu, false},
                            IdleCase{Port::kNetwork, Phase::kModemWait, false},
                            IdleCase{Port::kNetwork, Phase::kMenu, true},
                            IdleCase{Port::kNetwork, Phase::kModemWait, true},
                            IdleCase{Port::kSerial, Phase::kMenu, true},
                            IdleCase{Port::kSerial, Phase::kModemWait, true}}) {
    Figure f = IdleRun(dir, c);
    f.method = figures.empty() ? method : "as above";
    figures.push_back(f);
    std::fprintf(stderr, "%s: %s\n", f.measure.c_str(), f.result.c_str());
  }
  figures.push_back(HangUpRun(dir));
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
