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
#include <utility>
#include <vector>

#include "bench.h"
#include "bench_line.h"

namespace bench {
namespace {

constexpr double kStartupPause = 18 / 18.2;  // PauseSeconds(1): 18 ticks of 1/18.2 s
constexpr int kStartupRuns = 5;
constexpr int kEchoSamples = 2000;
constexpr size_t kGoodbyeBytes = 64 * 1024;
const std::string kGreeting = "\r\nRingvett 1.15Q \r\n";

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

Door Start(const std::string& dir, CallerLine& line, bool on_terminal = false) {
  std::vector<std::string> cfg = BaseConfig();
  for (const char* setting : {"USERTIMEOUT 120", "LONGDISTANCE NOLDCALL", "LDGOODBYE ld.txt",
                              "YOURCITYST Springfield, IL"}) {
    cfg.push_back(setting);
  }
  cfg.push_back(line.Device());
  WriteConfig(dir, cfg);
  Door d;
  d.started = Now();
  d.pid = on_terminal ? SpawnOnTerminal({DoorPath()}, dir, d.screen)
                      : Spawn({DoorPath()}, dir, d.screen);
  line.WatchMemoryOf(d.pid);
  return d;
}

int Finish(Door& d) {
  Drain(d.screen, d.pid);
  int status = -1;
  ::waitpid(d.pid, &status, 0);
  ::close(d.screen);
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
Figure OutputRateOnce(const std::string& dir, bool on_terminal, double& rate_out) {
  const std::string measure = std::string("Output rate, 64 KiB goodbye file, ") +
                              (on_terminal ? "local screen on a terminal" : "no terminal");
  auto line = MakeNetworkLine();
  Door door = Start(dir, *line, on_terminal);
  const std::string last = Goodbye().substr(kGoodbyeBytes - 64);
  bool arrived = false;
  size_t from = 0;
  double asked = 0;
  if (line->Connect(door.screen, 10) && line->WaitText("<1,A,E>: ", 10)) {
    line->PumpUntil([] { return false; }, 0.3);  // ReadLine throws away what comes before it
    line->Send("1\r");
    from = line->Received().size();
    if (line->WaitText("<Y/N>", 10, from)) {
      line->PumpUntil([] { return false; }, 0.3);
      from = line->Received().size();
      asked = line->Send("Y\r");
      arrived = line->WaitText(last, 60, from);
    }
  }
  line->PumpUntil([] { return false; }, 2);  // until the door closes the line
  const int level = Finish(door);
  if (!arrived) return Failed(measure, "at least 1 MB/s", "the goodbye file never arrived");
  if (level != 7) {
    return Failed(measure, "at least 1 MB/s", "errorlevel " + std::to_string(level) + ", not 7");
  }
  const std::string& got = line->Received();
  const size_t first = got.find("LINE0000 ", from);
  const size_t final = got.find(last, from) + last.size() - 1;
  // The bytes of the first read came at one moment: only those after it count over the time
  // from then to the last byte. A text that came in one read has no such time: the rate is then
  // at least its size over the time from the answer that asked for it.
  size_t after_first = first;
  while (after_first <= final && line->ArrivalOf(after_first) == line->ArrivalOf(first)) {
    ++after_first;
  }
  const double seconds = line->ArrivalOf(final) - line->ArrivalOf(first);
  const bool one_read = after_first > final || seconds <= 0;
  const double rate = one_read ? static_cast<double>(final + 1 - first) /
                                     std::max(line->ArrivalOf(final) - asked, 1e-9)
                               : static_cast<double>(final + 1 - after_first) / seconds;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%.1f MB/s", one_read ? "at least " : "", rate / 1e6);
  Figure f{measure, buf, "at least 1 MB/s",
           on_terminal
               ? "as above, the door's standard output on a pseudo-terminal of 80 x 25 "
                 "(TERM xterm), so that ncurses draws the local screen"
               : "a refused long-distance callback shows a 64 KiB LDGOODBYE file of "
                 "1024 lines; its bytes over the time from the first one's arrival to "
                 "the last one's, timed at each byte's arrival (the bytes of the first read, which "
                 "came at one moment, not counted); the door's standard output is a pipe"};
  f.met = rate >= 1e6;
  rate_out = rate;
  return f;
}

// The rate varies from run to run with the scheduling of the door and the bench: the median
// of a few runs.
Figure OutputRate(const std::string& dir, bool on_terminal) {
  constexpr int kRuns = 3;
  std::vector<std::pair<double, Figure>> runs;
  for (int i = 0; i < kRuns; ++i) {
    double rate = 0;
    Figure f = OutputRateOnce(dir, on_terminal, rate);
    if (!f.ok) return f;
    runs.emplace_back(rate, f);
  }
  std::sort(runs.begin(), runs.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  Figure f = runs[kRuns / 2].second;
  f.method += "; median of " + std::to_string(kRuns) + " runs";
  return f;
}

}  // namespace

std::vector<Figure> LineFigures(const std::string& dir) {
  const std::string startup = "Start to greeting, without the 1 s pause";
  const std::string echo = "Echo latency, median / 99th percentile";
  Write(dir + "/ld.txt", Goodbye());
  std::vector<Figure> figures;

  // The start-up, several times: the median, since the first run also loads the binary. The
  // last run goes on to the menu for the echoes.
  std::vector<double> startups, latencies;
  for (int run = 1; run <= kStartupRuns; ++run) {
    auto line = MakeNetworkLine();
    Door door = Start(dir, *line);
    if (!line->Connect(door.screen, 10) || !line->WaitText(kGreeting, 10)) {
      Finish(door);
      return {Failed(startup, "below 20 ms", "the door never greeted")};
    }
    const size_t end = line->Received().find(kGreeting) + kGreeting.size() - 1;
    startups.push_back(line->ArrivalOf(end) - door.started - kStartupPause);
    if (run == kStartupRuns && line->WaitText("<1,A,E>: ", 10)) {
      line->PumpUntil([] { return false; }, 0.3);  // ReadLine has begun and purged
      for (int i = 0; i < kEchoSamples; ++i) {
        const size_t mark = line->Received().size();
        const double sent = line->Send("\b");
        if (!line->PumpUntil([&] { return line->Received().size() > mark; }, 5)) break;
        latencies.push_back(line->ArrivalOf(mark) - sent);
      }
    }
    line->HangUp();  // a lost carrier ends the run
    Finish(door);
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
  figures.push_back(OutputRate(dir, false));
  figures.push_back(OutputRate(dir, true));
  return figures;
}

}  // namespace bench
