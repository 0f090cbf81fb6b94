// The door as a caller meets it, timed byte by byte: the bench plays the caller behind the
// simulator's own RFC 2217 server (ComPortServer, as ringvett-modemsim serves it) in this
// process, so that the moment each key leaves and each byte of the door arrives is known.
//   - the time from the door's start to its greeting, less the 1-second pause after the
//     port is opened that the start-up prescribes;
//   - the echo latency: a key (BS, which ReadLine echoes and which never ends the line) sent
//     at the menu prompt, until its echo is back;
//   - the output rate: a 64 KiB LDGOODBYE file, from its first byte to its last.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench.h"
#include "comport_server.h"
#include "host/telnet.h"

namespace bench {
namespace {

constexpr double kStartupPause = 18 / 18.2;  // PauseSeconds(1): 18 ticks of 1/18.2 s
constexpr int kStartupRuns = 5;
constexpr int kEchoSamples = 2000;
constexpr size_t kGoodbyeBytes = 64 * 1024;
const std::string kGreeting = "\r\nRingvett 1.15Q \r\n";

// The line as the server sees it: every byte of the door with the time it arrived. The
// caller is on line throughout; no line speed is reported, so the door counts no line time.
class BenchLine : public rv::modemsim::Device {
 public:
  double now = 0;
  std::string received;
  std::vector<double> arrival;

  void Data(uint8_t c) override {
    received.push_back(static_cast<char>(c));
    arrival.push_back(now);
  }
  void SetDtr(bool raised) override { dtr_ = raised; }
  bool Dtr() const override { return dtr_; }
  void SetSpeed(unsigned) override {}
  unsigned Speed() const override { return 0; }
  bool Carrier() const override { return true; }
  void PurgeReceived() override {}

 private:
  bool dtr_ = true;
};

class Line {
 public:
  Line() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~Line() {
    if (fd_ >= 0) ::close(fd_);
    ::close(listener_);
  }
  int port() const { return port_; }
  BenchLine& line() { return line_; }

  // The door's connection, and its local screen to keep drained.
  bool Accept(int screen_fd, double seconds) {
    screen_fd_ = screen_fd;
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return false;
    fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd_ < 0) return false;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    server_.Start(out_);
    Flush();
    return true;
  }

  // Serves the line until `done` holds (true) or `seconds` pass or the door hangs up.
  bool PumpUntil(const std::function<bool()>& done, double seconds) {
    const double end = Now() + seconds;
    while (!done()) {
      const double left = end - Now();
      if (left <= 0 || fd_ < 0) return false;
      pollfd p[2] = {{fd_, POLLIN, 0}, {screen_fd_, POLLIN, 0}};
      if (::poll(p, 2, std::min(100, static_cast<int>(left * 1000) + 1)) <= 0) continue;
      if (p[0].revents != 0) {
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        line_.now = Now();
        if (n == 0) {
          ::close(fd_);
          fd_ = -1;
          return done();
        }
        if (n > 0) {
          server_.Receive(std::string_view(buf, static_cast<size_t>(n)), line_, out_);
          server_.Update(line_, out_);
          Flush();
        }
      }
      if (p[1].revents != 0) {
        char buf[65536];
        if (::read(screen_fd_, buf, sizeof buf) <= 0) screen_fd_ = -1;
      }
    }
    return true;
  }
  bool WaitText(const std::string& text, double seconds, size_t from = 0) {
    return PumpUntil([&] { return line_.received.find(text, from) != std::string::npos; }, seconds);
  }
  // Keys of the caller; returns the moment they left.
  double Send(const std::string& keys) {
    rv::telnet::AppendEscaped(out_, keys);
    const double t = Now();
    Flush();
    return t;
  }
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void Flush() {
    while (!out_.empty() && fd_ >= 0) {
      const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      out_.erase(0, static_cast<size_t>(n));
    }
  }

  int listener_ = -1, fd_ = -1, port_ = 0, screen_fd_ = -1;
  rv::modemsim::ComPortServer server_;
  BenchLine line_;
  std::string out_;
};

std::string Goodbye() {
  // 1024 lines of 62 characters and CR LF: the door sends exactly 64 KiB.
  std::string text;
  for (int i = 0; text.size() < kGoodbyeBytes; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "LINE%04d ", i);
    std::string line = head;
    line.resize(62, static_cast<char>('a' + i % 26));
    text += line + "\r\n";
  }
  return text;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

std::string Ms(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f ms", seconds * 1000);
  return buf;
}

struct Door {
  pid_t pid = -1;
  int screen = -1;
  double started = 0;
};

Door Start(const std::string& dir, int port, bool on_terminal = false) {
  std::vector<std::string> cfg = BaseConfig();
  for (const char* line : {"USERTIMEOUT 120", "LONGDISTANCE NOLDCALL", "LDGOODBYE ld.txt",
                           "YOURCITYST Springfield, IL"}) {
    cfg.push_back(line);
  }
  cfg.push_back("DEVICE rfc2217://127.0.0.1:" + std::to_string(port));
  WriteConfig(dir, cfg);
  Door d;
  d.started = Now();
  d.pid = on_terminal ? SpawnOnTerminal({RV_DOOR}, dir, d.screen) : Spawn({RV_DOOR}, dir, d.screen);
  return d;
}

int Finish(Door& d, long& peak_rss_kib) {
  Drain(d.screen);
  int status = -1;
  rusage usage{};
  ::wait4(d.pid, &status, 0, &usage);
  ::close(d.screen);
  peak_rss_kib = std::max(peak_rss_kib, usage.ru_maxrss);
  return Errorlevel(status);
}

Figure Failed(const std::string& measure, const std::string& target, const std::string& why) {
  Figure f{measure, why, target, ""};
  f.ok = false;
  return f;
}

}  // namespace

namespace {

// The 64 KiB goodbye file of a refused long-distance callback, from its first byte to its
// last; the run then ends with errorlevel 7.
Figure OutputRate(const std::string& dir, bool on_terminal, long& peak_rss_kib) {
  const std::string measure = std::string("Output rate, 64 KiB goodbye file, ") +
                              (on_terminal ? "local screen on a terminal" : "no terminal");
  Line line;
  Door door = Start(dir, line.port(), on_terminal);
  const std::string last = Goodbye().substr(kGoodbyeBytes - 64);
  bool arrived = false;
  size_t from = 0;
  if (line.Accept(door.screen, 10) && line.WaitText("<1,A,E>: ", 10)) {
    line.PumpUntil([] { return false; }, 0.3);  // ReadLine throws away what comes before it
    line.Send("1\r");
    from = line.line().received.size();
    if (line.WaitText("<Y/N>", 10, from)) {
      line.PumpUntil([] { return false; }, 0.3);
      from = line.line().received.size();
      line.Send("Y\r");
      arrived = line.WaitText(last, 60, from);
    }
  }
  line.PumpUntil([] { return false; }, 2);  // until the door closes the line
  const int level = Finish(door, peak_rss_kib);
  if (!arrived) return Failed(measure, "at least 1 MB/s", "the goodbye file never arrived");
  if (level != 7) {
    return Failed(measure, "at least 1 MB/s", "errorlevel " + std::to_string(level) + ", not 7");
  }
  const std::string& got = line.line().received;
  const size_t first = got.find("LINE0000 ", from);
  const size_t final = got.find(last, from) + last.size() - 1;
  const double seconds = line.line().arrival[final] - line.line().arrival[first];
  const double rate = static_cast<double>(final + 1 - first) / seconds;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f MB/s", rate / 1e6);
  Figure f{measure, buf, "at least 1 MB/s",
           on_terminal ? "as above, the door's standard output on a pseudo-terminal of 80 x 25 "
                         "(TERM xterm), so that ncurses draws the local screen"
                       : "a refused long-distance callback shows a 64 KiB LDGOODBYE file of "
                         "1024 lines; its bytes over the time from the first one's arrival to "
                         "the last one's; the door's standard output is a pipe"};
  f.met = rate >= 1e6;
  return f;
}

}  // namespace

std::vector<Figure> LineFigures(const std::string& dir, long& peak_rss_kib) {
  const std::string startup = "Start to greeting, without the 1 s pause";
  const std::string echo = "Echo latency, median / 99th percentile";
  Write(dir + "/ld.txt", Goodbye());
  std::vector<Figure> figures;

  // The start-up, several times: the median, since the first run also loads the binary. The
  // last run goes on to the menu for the echoes.
  std::vector<double> startups, latencies;
  for (int run = 1; run <= kStartupRuns; ++run) {
    Line line;
    Door door = Start(dir, line.port());
    if (!line.Accept(door.screen, 10) || !line.WaitText(kGreeting, 10)) {
      Finish(door, peak_rss_kib);
      return {Failed(startup, "below 20 ms", "the door never greeted")};
    }
    const size_t end = line.line().received.find(kGreeting) + kGreeting.size() - 1;
    startups.push_back(line.line().arrival[end] - door.started - kStartupPause);
    if (run == kStartupRuns && line.WaitText("<1,A,E>: ", 10)) {
      line.PumpUntil([] { return false; }, 0.3);  // ReadLine has begun and purged
      for (int i = 0; i < kEchoSamples; ++i) {
        const size_t mark = line.line().received.size();
        const double sent = line.Send("\b");
        if (!line.PumpUntil([&] { return line.line().received.size() > mark; }, 5)) break;
        latencies.push_back(line.line().arrival[mark] - sent);
      }
    }
    line.HangUp();  // a lost carrier ends the run
    Finish(door, peak_rss_kib);
  }
  Figure f{startup, Ms(Percentile(startups, 0.5)), "below 20 ms",
           "process start (fork) to the greeting's last byte at the server, less the 18 ticks "
           "of the pause; median of " +
               std::to_string(kStartupRuns) + " runs"};
  f.met = Percentile(startups, 0.5) < 0.020;
  figures.push_back(f);
  if (latencies.size() == static_cast<size_t>(kEchoSamples)) {
    const double median = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99);
    Figure e{echo, Ms(median) + " / " + Ms(p99), "below 1 ms",
             std::to_string(kEchoSamples) +
                 " keys (BS) at the menu prompt, each sent when the previous echo was back; "
                 "from the send to the echo's arrival"};
    e.met = p99 < 0.001;
    figures.push_back(e);
  } else {
    figures.push_back(Failed(echo, "below 1 ms", "the echoes stopped coming back"));
  }
  figures.push_back(OutputRate(dir, false, peak_rss_kib));
  figures.push_back(OutputRate(dir, true, peak_rss_kib));
  return figures;
}

}  // namespace bench
