// Helpers for the tests of the Linux backends: child processes, loopback ports, waiting.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door/serial_port.h"

namespace rv::testing {

// A port with nothing on it, for the backends that only need one to be there.
class NoPort : public SerialPort {
 public:
  bool Initialise() override { return true; }
  void Deinitialise() override {}
  void SetSpeed(uint8_t, unsigned) override {}
  PortStatus Status() override { return {}; }
  void SetDtr(bool) override {}
  void PurgeInput() override {}
  bool TransmitNoWait(uint8_t) override { return true; }
  bool PeekInput() override { return false; }
  uint8_t ReceiveChar() override { return 0; }
};

// The source tree (for the helper scripts of the tests).
inline std::string SourceDir() {
  return RINGVETT_SOURCE_DIR;
}

inline bool Executable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

// True when `cond` held within `ms` milliseconds (checked every 5 ms).
inline bool WaitUntil(const std::function<bool()>& cond, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A port on 127.0.0.1 that was free a moment ago (for servers that cannot report their own).
inline int FreeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// True once something listens on the port; found without connecting, since a relay may
// take a probe for its one allowed user.
inline bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  ::close(fd);
  return taken;
}

// A child process with its standard output on a pipe; killed and reaped when it goes.
class Child {
 public:
  // `quiet` sends the child's error output to /dev/null.
  explicit Child(const std::vector<std::string>& argv, bool quiet = false) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
      }
      ::setpgid(0, 0);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  pid_t Pid() const { return pid_; }
  // One line of the child's output (without the newline); empty after `ms` without one.
  std::string ReadLine(int ms) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char c;
      if (::read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace rv::testing
