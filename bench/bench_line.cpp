/*
 * Plays the far end of the door's line, over a TCP socket or a pseudo-terminal, and stamps the
 * door's bytes with the time they are read. Device() and Environment() go into the door's start,
 * Connect follows, and from then on PumpUntil does the work: one poll loop on one thread serves
 * the line, empties the screen and samples the door's memory between checks of the caller's
 * condition. Both kinds of line feed Arrived, and the base class keeps the text and the times.
 * Line data is read only inside PumpUntil, so a byte that comes between two calls gets the time of
 * the later read.
 */
#include "bench_line.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bench.h"
#include "comport_server.h"
#include "host/telnet.h"

namespace bench {
namespace {

long g_peak_kib = 0;

// Whatever `fd` holds now, thrown away; a descriptor that has ended becomes -1.
void DrainFd(int& fd) {
  char buf[65536];
  while (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    // The descriptor is only forgotten here, not closed, since whoever started the door still owns
    // it. poll skips a negative descriptor, so the loops below can leave it in their array.
    if (::read(fd, buf, sizeof buf) <= 0) fd = -1;
  }
}

// The network line's device: the caller is on line until a hang-up; no line speed is
// reported, so the door counts no line time.
class BenchDevice : public rv::modemsim::Device {
 public:
  bool hang_up_on_dtr = false;
  std::function<void(uint8_t)> data;

  void Data(uint8_t c) override { data(c); }
  void SetDtr(bool raised) override {
    dtr_ = raised;
    if (!raised && hang_up_on_dtr) carrier_ = false;
  }
  bool Dtr() const override { return dtr_; }
  void SetSpeed(unsigned) override {}
  unsigned Speed() const override { return 0; }
  bool Carrier() const override { return carrier_; }
  void PurgeReceived() override {}

 private:
  bool dtr_ = true;
  bool carrier_ = true;
};

class NetworkLine : public CallerLine {
 public:
  NetworkLine() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back
    // for Device(). Listening starts before the door does, so its connection waits in the backlog
    // until Connect accepts it.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~NetworkLine() override {
    if (fd_ >= 0) ::close(fd_);
    ::close(listener_);
  }

  std::string Device() const override {
    return "DEVICE rfc2217://127.0.0.1:" + std::to_string(port_);
  }

  bool Connect(int screen_fd, double seconds) override {
    screen_fd_ = screen_fd;
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return false;
    fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd_ < 0) return false;
    // Without TCP_NODELAY a small key could be held back until earlier data is acknowledged, and
    // the echo latency would include that wait.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    server_.Start(out_);
    Flush();
    return true;
  }

  bool PumpUntil(const std::function<bool()>& done, double seconds) override {
    const double end = Now() + seconds;
    // HangUpOnDtr sets only the base class's flag, so a change reaches the device at the next
    // call, not during this one.
    device_.hang_up_on_dtr = hang_up_on_dtr_;
    while (!done()) {
      SampleDoor();
      const double left = end - Now();
      if (left <= 0 || fd_ < 0) return false;
      pollfd p[2] = {{fd_, POLLIN, 0}, {screen_fd_, POLLIN, 0}};
      // A turn lasts at most 100 ms, so that a silent line still gets its memory samples and
      // `done` is asked again. The added 1 rounds up: with 0.4 ms left the cast gives 0, and poll
      // would spin without waiting.
      if (::poll(p, 2, std::min(100, static_cast<int>(left * 1000) + 1)) <= 0) continue;
      if (p[0].revents != 0) {
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        // One time serves the whole read: 300 bytes that come together all carry it.
        // OutputRateOnce relies on equal times to tell which bytes belong to the first read.
        now_ = Now();
        if (n == 0) {
          ::close(fd_);
          fd_ = -1;
          return done();
        }
        if (n > 0) {
          device_.data = [this](uint8_t c) {
            const char ch = static_cast<char>(c);
            Arrived(&ch, 1, now_);
          };
          server_.Receive(std::string_view(buf, static_cast<size_t>(n)), device_, out_);
          server_.Update(device_, out_);
          Flush();
        }
      }
      if (p[1].revents != 0) {
        char buf[65536];
        // An ended screen must leave the array, because its hang-up would make each later poll
        // return at once.
        if (::read(screen_fd_, buf, sizeof buf) <= 0) screen_fd_ = -1;
      }
    }
    return true;
  }

  double Send(const std::string& keys) override {
    // Keys queue behind any server replies still waiting in `out_`, so neither cuts into the
    // other. The time is taken before the send, so a latency includes the sending itself.
    rv::telnet::AppendEscaped(out_, keys);
    const double t = Now();
    Flush();
    return t;
  }

  void HangUp() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool Dtr() const override { return device_.Dtr(); }
  void DrainScreen() override { DrainFd(screen_fd_); }

 private:
  void Flush() {
    while (!out_.empty() && fd_ >= 0) {
      const ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      // A partial send removes only what went out; the rest stays at the front for the next turn
      // or the next Flush.
      out_.erase(0, static_cast<size_t>(n));
    }
  }

  int listener_ = -1, fd_ = -1, port_ = 0, screen_fd_ = -1;
  double now_ = 0;
  rv::modemsim::ComPortServer server_;
  BenchDevice device_;
  std::string out_;
};

class PtyLine : public CallerLine {
 public:
  // A step that fails leaves its member null or -1 and throws nothing; Connect is where the
  // failure shows.
  PtyLine(const std::string& preload, const std::string& dir, bool refuse_wait)
      : preload_(preload), refuse_wait_(refuse_wait) {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);  // kept open, so the line is up before the door is
    path_ = name;
    state_path_ = dir + "/modem-lines";
    const uint32_t lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CD | TIOCM_DSR | TIOCM_CTS;
    // The word must be in the file before it is mapped, since touching a mapping of an empty file
    // raises SIGBUS. The unnamed stream closes at the end of this statement, which writes the four
    // bytes out.
    std::ofstream(state_path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(&lines), sizeof lines);
    const int fd = ::open(state_path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      void* map = ::mmap(nullptr, sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) lines_ = static_cast<uint32_t*>(map);
      ::close(fd);
    }
    // The library's own way to change the lines, which also wakes a door that waits for them
    // (loaded locally: its ioctl stays out of the bench's own calls).
    if (!preload_.empty()) library_ = ::dlopen(preload_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ != nullptr) {
      change_ = reinterpret_cast<Change>(::dlsym(library_, "rv_modem_lines_change"));
    }
  }
  ~PtyLine() override {
    if (lines_ != nullptr) ::munmap(lines_, sizeof(uint32_t));
    if (library_ != nullptr) ::dlclose(library_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  std::string Device() const override { return "DEVICE " + path_; }
  std::vector<std::string> Environment() const override {
    if (preload_.empty()) return {};
    std::vector<std::string> env = {"LD_PRELOAD=" + preload_, "RV_MODEM_LINES_TTY=" + path_,
                                    "RV_MODEM_LINES_STATE=" + state_path_};
    if (refuse_wait_) env.push_back("RV_MODEM_LINES_NO_WAIT=1");
    return env;
  }

  bool Connect(int screen_fd, double) override {
    screen_fd_ = screen_fd;
    // There is no connection to wait for, so this returns at once and tells whether the
    // constructor got what it needs. The shared word and the library's function matter only with a
    // preloaded library.
    return master_ >= 0 && (preload_.empty() || (lines_ != nullptr && change_ != nullptr));
  }

  bool PumpUntil(const std::function<bool()>& done, double seconds) override {
    const double end = Now() + seconds;
    while (!done()) {
      SampleDoor();
      if (hang_up_on_dtr_ && !Dtr()) HangUp();
      const double left = end - Now();
      if (left <= 0) return false;
      pollfd p[2] = {{master_, POLLIN, 0}, {screen_fd_, POLLIN, 0}};
      // A DTR drop makes no descriptor ready: look at the lines 50 times a second.
      if (::poll(p, 2, std::min(20, static_cast<int>(left * 1000) + 1)) <= 0) continue;
      // Because the slave side is held open here too, the door's exit brings no end of file: a
      // wait for text that never comes runs its full time, unlike on the network line.
      if ((p[0].revents & POLLIN) != 0) {
        char buf[65536];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) Arrived(buf, static_cast<size_t>(n), Now());
      }
      if (p[1].revents != 0) {
        char buf[65536];
        if (::read(screen_fd_, buf, sizeof buf) <= 0) screen_fd_ = -1;
      }
    }
    return true;
  }

  double Send(const std::string& keys) override {
    const double t = Now();
    (void)!::write(master_, keys.data(), keys.size());
    return t;
  }

  void HangUp() override {
    if (lines_ != nullptr && change_ != nullptr) change_(lines_, 0, TIOCM_CD);
  }

  bool Dtr() const override {
    // Without a shared word DTR reads as raised, so PumpUntil never hangs up such a line. The load
    // is atomic because another process may change the word meanwhile.
    return lines_ == nullptr || (__atomic_load_n(lines_, __ATOMIC_SEQ_CST) & TIOCM_DTR) != 0;
  }
  void DrainScreen() override { DrainFd(screen_fd_); }

 private:
  using Change = uint32_t (*)(uint32_t*, uint32_t, uint32_t);
  std::string preload_, path_, state_path_;
  bool refuse_wait_;
  int master_ = -1, slave_ = -1, screen_fd_ = -1;
  uint32_t* lines_ = nullptr;
  void* library_ = nullptr;
  Change change_ = nullptr;
};

}  // namespace

void CallerLine::Arrived(const char* data, size_t n, double now) {
  // Both grow by the same count, so arrival_[i] is the time of received_[i]: with 10 bytes held, a
  // read of 3 fills places 10 to 12 with one time.
  received_.append(data, n);
  arrival_.insert(arrival_.end(), n, now);
}

void CallerLine::SampleDoor() const {
  if (door_ > 0) SampleMemory(door_);
}

std::unique_ptr<CallerLine> MakeNetworkLine() {
  return std::make_unique<NetworkLine>();
}

std::unique_ptr<CallerLine> MakePtyLine(const std::string& preload, const std::string& dir,
                                        bool refuse_wait) {
  return std::make_unique<PtyLine>(preload, dir, refuse_wait);
}

void SampleMemory(pid_t pid) {
  // Between fork and exec the child still has the bench's memory: only the door counts.
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  // The kernel names a process after its executable's file, so a door built under another file
  // name adds nothing to the peak. A process already gone has no comm to read and is passed over
  // too.
  if (!std::getline(comm, name) || name != "ringvett") return;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      // The offset 6 skips "VmHWM:"; atol then passes the blanks and stops at the unit, so "VmHWM:
      // 5120 kB" gives 5120.
      g_peak_kib = std::max(g_peak_kib, std::atol(line.c_str() + 6));
      return;
    }
  }
}

long PeakMemoryKib() {
  return g_peak_kib;
}

}  // namespace bench
