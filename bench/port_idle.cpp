// The door's cost on a real port, measured on the real binary against ringvett-modemsim over
// RFC 2217:
//   1. CPU time as a share of wall time while ReadLine waits 10 seconds for an idle caller
//      (target: below 1 %);
//   2. the peak resident memory of whole runs: that idle one, and a whole callback to a
//      validated caller (target: below 8 MiB).
// Figures are meaningful for a Release build without sanitizers; the program says which build
// it measures. Exit status 0 when both targets are met.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kWindowSeconds = 10.0;
constexpr double kCpuTargetPercent = 1.0;
constexpr long kRssTargetKiB = 8 * 1024;

double Now() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ExitInfo() {
  std::string b(644, '\0');
  b[0] = static_cast<char>(2400 & 0xFF);
  b[1] = static_cast<char>(2400 >> 8);
  auto field = [&](size_t at, const std::string& v) {
    b[at] = static_cast<char>(v.size());
    b.replace(at + 1, v.size(), v);
  };
  field(241, "John Doe");
  field(277, "Springfield, IL");
  field(303, "SECRET");
  field(319, "217-555-0101");
  field(332, "217-555-0102");
  return b;
}

// A child with its standard output on a pipe (read end returned in `out`).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir, int& out) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(p[1], 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::unsetenv("TERM");
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(p[1]);
  out = p[0];
  return pid;
}

// Reads the child's output until it shows `text` (true) or `seconds` pass.
bool WaitFor(int fd, const std::string& text, double seconds, std::string& seen) {
  const double end = Now() + seconds;
  while (seen.find(text) == std::string::npos) {
    const double left = end - Now();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return seen.find(text) != std::string::npos;
    seen.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void Drain(int fd) {
  char buf[4096];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

double CpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec ts;
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Run {
  int status = -1;
  long max_rss_kib = 0;
  double cpu_share_percent = -1;  // during the idle window, when measured
  bool ok = false;
  std::string why;
};

// One whole run of the door against the simulator with `script`. With `idle_window`, the CPU
// share is measured from the moment the caller's first prompt shows until 10 s later.
Run RunDoor(const std::string& dir, const std::string& script, const std::vector<std::string>& cfg,
            bool idle_window) {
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
  const int port = std::atoi(sim_seen.c_str());
  std::string config = "SYSOPNAME Jane Sysop\r\nLOGPATH rv.log\r\nQUICKPHONE 217-555-0101\r\n";
  config += "DEVICE rfc2217://127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& line : cfg) config += line + "\r\n";
  Write(dir + "/rv.cfg", config);
  Write(dir + "/exitinfo.bbs", ExitInfo());
  ::unlink((dir + "/rv.log").c_str());

  int door_out = -1;
  const pid_t door = Spawn({RV_DOOR}, dir, door_out);
  std::string seen;
  if (idle_window) {
    // The menu's prompt on the local screen: the line has been sent and ReadLine waits.
    if (!WaitFor(door_out, "<1,A,E>: ", 10, seen)) {
      r.why = "the door never reached its first prompt";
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
  r.ok = r.why.empty();
  return r;
}

int Errorlevel(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/ringvett-bench-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  std::printf("build: %s%s\n", RV_BUILD_TYPE[0] ? RV_BUILD_TYPE : "(no type)",
              RV_SANITIZED ? ", sanitizers on" : "");
  std::printf("door: %s\n", RV_DOOR);

  // 1. An idle caller: the door waits in ReadLine at the first prompt (USERTIMEOUT 13: the
  // 10-second window fits inside the wait), then ends with the inactivity outcome.
  const Run idle = RunDoor(dir, "caller\n  expect \"<1,A,E>: \"\n", {"USERTIMEOUT 13"}, true);
  if (!idle.ok) {
    std::printf("idle run failed: %s\n", idle.why.c_str());
    return 2;
  }
  const bool idle_ended =
      Errorlevel(idle.status) == 8 &&
      Read(std::string(dir) + "/rv.log").find(" - INACTIVITY    - ") != std::string::npos;
  std::printf("idle ReadLine, %.0f s: CPU %.3f %% of wall time (target below %.0f %%)\n",
              kWindowSeconds, idle.cpu_share_percent, kCpuTargetPercent);
  std::printf("  the run ended with errorlevel %d%s\n", Errorlevel(idle.status),
              idle_ended ? " and an INACTIVITY entry, as it should" : ": NOT the inactivity end");
  std::printf("  peak resident memory of the whole run: %.2f MiB\n", idle.max_rss_kib / 1024.0);

  // 2. A whole callback: choice, hang-up, modem reset, dial, password, upgrade.
  Write(std::string(dir) + "/goodbye.txt", "Welcome aboard!\r\n");
  const Run call = RunDoor(
      dir,
      "dial connect 2\ncaller\n  expect \"<1,A,E>:\"\n  type \"1\\r\"\n"
      "  expect \"<Y/N>\"\n  type \"N\\r\"\n  expect \"Press <ENTER>.\"\n"
      "  type \"\\r\"\n  wait-callback\n  expect \"password carefully: \"\n"
      "  type \"SECRET\\r\"\n",
      {"USERTIMEOUT 20", "MODEMTIMEOUT 10", "MAXATTEMPTS 1", "WAITTIME 0", "USERDIR users.dat",
       "SECLEVEL 20", "DIALPREFIX ATDT", "MODEMINIT ATZ|", "VALIDGOODBYE goodbye.txt"},
      false);
  if (!call.ok) {
    std::printf("callback run failed: %s\n", call.why.c_str());
    return 2;
  }
  std::printf("whole callback: errorlevel %d, peak resident memory %.2f MiB\n",
              Errorlevel(call.status), call.max_rss_kib / 1024.0);
  const long peak = std::max(idle.max_rss_kib, call.max_rss_kib);
  std::printf("peak resident memory: %.2f MiB (target below %ld MiB)\n", peak / 1024.0,
              kRssTargetKiB / 1024);

  std::system(("rm -rf " + std::string(dir)).c_str());
  const bool met = idle_ended && Errorlevel(call.status) == 0 && idle.cpu_share_percent >= 0 &&
                   idle.cpu_share_percent < kCpuTargetPercent && peak < kRssTargetKiB;
  std::printf("%s\n", met ? "targets met" : "TARGETS NOT MET");
  return met ? 0 : 1;
}
