/*
 * Builds the files a door reads, starts it as a child and observes it from outside. A run calls
 * WriteConfig first, then Spawn or SpawnOnTerminal, whose child ends in Exec. The parent keeps the
 * other end of the door's output, and reads it through WaitFor, a CallerLine or Drain. CpuSeconds
 * and VoluntarySwitches ask the kernel about a pid, so they belong before the child is waited for.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench.h"
#include "bench_line.h"

namespace bench {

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
  // Low byte first: 2400 is 0x0960, so 0x60 goes to offset 0 and 0x09 to offset 1.
  b[0] = static_cast<char>(2400 & 0xFF);
  b[1] = static_cast<char>(2400 >> 8);
  // A length byte, then the text: "John Doe" at 241 stores 8 there and its letters in 242 to 249.
  // As many bytes are replaced as are put in, so the record stays 644 bytes long.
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

std::vector<std::string> BaseConfig() {
  return {"SYSOPNAME Jane Sysop", "LOGPATH rv.log", "QUICKPHONE 217-555-0101", "AREACODE 217"};
}

void WriteConfig(const std::string& dir, const std::vector<std::string>& lines) {
  std::string config;
  for (const auto& line : lines) config += line + "\r\n";
  Write(dir + "/rv.cfg", config);
  Write(dir + "/exitinfo.bbs", ExitInfo());
  ::unlink((dir + "/rv.log").c_str());
}

const char* DoorPath() {
  const char* door = std::getenv("RINGVETT_BENCH_DOOR");
  // A variable that is set but empty counts as not set.
  return door != nullptr && *door != '\0' ? door : RV_DOOR;
}

const char* ModemLinesLibrary() {
  return RV_MODEM_LINES;
}

namespace {

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::string& dir,
                       const ChildOptions& options) {
  // The directory changes before execv, so a relative program path is looked up from `dir`; PATH
  // is not searched.
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
  // putenv keeps the pointer itself, so these strings must live until execv replaces the process.
  for (const std::string& v : options.environment) ::putenv(const_cast<char*>(v.c_str()));
  // An ignored signal stays ignored across exec, whereas a handler would be reset to the default.
  if (options.ignore_sighup) ::signal(SIGHUP, SIG_IGN);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir, int& out,
            const ChildOptions& options) {
  int p[2];
  // Close-on-exec keeps both ends out of the programs that later children run. The copies made by
  // dup2 lose the flag, so the door still gets its output; the parent closes its own write end, or
  // a reader would never see the end.
  if (::pipe2(p, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(p[1], 1);
    ::dup2(null, 2);
    ::unsetenv("TERM");
    Exec(argv, dir, options);
  }
  ::close(p[1]);
  out = p[0];
  return pid;
}

pid_t SpawnOnTerminal(const std::vector<std::string>& argv, const std::string& dir, int& out,
                      const ChildOptions& options) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = ::forkpty(&out, nullptr, nullptr, &size);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 2);
    ::setenv("TERM", "xterm", 1);
    Exec(argv, dir, options);
  }
  // A later child that inherited the master would keep the terminal alive after the bench closes
  // it, and the door would see no hang-up.
  if (out >= 0) ::fcntl(out, F_SETFD, FD_CLOEXEC);
  return pid;
}

bool WaitFor(int fd, const std::string& text, double seconds, std::string& seen) {
  const double end = Now() + seconds;
  // The whole of `seen` is searched, so text split over two reads is found, and text already there
  // returns true without reading.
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

void Drain(int fd, pid_t pid) {
  char buf[4096];
  for (;;) {
    if (pid > 0) SampleMemory(pid);
    pollfd p{fd, POLLIN, 0};
    // The 20 ms turn only paces the memory samples; there is no time limit, and the loop ends when
    // the read finds the end or an error.
    if (::poll(&p, 1, 20) == 0) continue;
    if (::read(fd, buf, sizeof buf) <= 0) return;
  }
}

long VoluntarySwitches(pid_t pid, int* threads) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(tasks.c_str());
  if (d == nullptr) return -1;
  long total = 0;
  if (threads != nullptr) *threads = 0;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (threads != nullptr) ++*threads;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      // The match must start the line, which keeps out "nonvoluntary_ctxt_switches:"; 24 is the
      // length of the prefix.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atol(line.c_str() + 24);
    }
  }
  ::closedir(d);
  return total;
}

double CpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec ts;
  // This clock covers all threads of the process together.
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int Errorlevel(int status) {
  // A child ended by a signal gives -1, which no exit code from 0 to 255 can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
