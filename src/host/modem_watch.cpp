#include "host/modem_watch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace rv {
namespace {

// Ignored by default, so a stray one sent to the door does nothing either; its handler does
// nothing but end the thread's wait.
constexpr int kWakeSignal = SIGURG;

void OnWake(int) {}

// A wait that returns at once again and again (a driver that does not really wait, or a line
// that chatters) would make both threads spin: this many returns within a second count as a
// refusal, and the port asks for the lines at its own pace instead.
constexpr int kMaxChangesASecond = 200;

int64_t MonotonicMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int ModemWatch::KernelWait(int fd, int lines) {
  return ::ioctl(fd, TIOCMIWAIT, static_cast<unsigned long>(lines));
}

bool ModemWatch::Start(int fd, int lines) {
  if (Running()) return true;
  event_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (event_fd_ < 0) return false;
  fd_ = fd;
  lines_ = lines;
  stopping_.store(false);
  refused_.store(false);
  finished_ = false;
  struct sigaction wake {};
  wake.sa_handler = OnWake;
  sigemptyset(&wake.sa_mask);
  wake.sa_flags = 0;  // no SA_RESTART: the ioctl must return
  ::sigaction(kWakeSignal, &wake, nullptr);
  // Created with every signal blocked, so that none meant for the door lands in the thread
  // before it has set its own mask.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!thread_.joinable()) {
    ::close(event_fd_);
    event_fd_ = -1;
    return false;
  }
  return true;
}

void ModemWatch::Stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!finished_) {
      ::pthread_kill(thread_.native_handle(), kWakeSignal);
      gone_.wait_for(lock, std::chrono::milliseconds(1));
    }
  }
  thread_.join();
  ::close(event_fd_);
  event_fd_ = -1;
}

void ModemWatch::Rearm() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable() && !finished_) ::pthread_kill(thread_.native_handle(), kWakeSignal);
}

bool ModemWatch::TakeNews() {
  uint64_t count = 0;
  return event_fd_ >= 0 && ::read(event_fd_, &count, sizeof count) == sizeof count;
}

void ModemWatch::Tell() {
  const uint64_t one = 1;
  (void)!::write(event_fd_, &one, sizeof one);
}

void ModemWatch::Run() {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, kWakeSignal);
  ::pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
  int64_t second = MonotonicMs();
  int changes = 0;
  while (!stopping_.load()) {
    if (wait_(fd_, lines_) == 0) {
      const int64_t now = MonotonicMs();
      if (now - second >= 1000) {
        second = now;
        changes = 0;
      }
      if (++changes < kMaxChangesASecond) {
        Tell();
        continue;
      }
    } else if (errno == EINTR) {
      continue;  // stopped, or to wait afresh
    }
    refused_.store(true);
    Tell();
    break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  gone_.notify_all();
}

}  // namespace rv
