// The kernel's wait for a modem line's change (TIOCMIWAIT), so that a door waiting on a serial
// line can sleep: with CLOCAL set a carrier's loss makes no descriptor ready, and asking the
// driver for the lines now and then would wake the door for nothing while the caller is silent.
//
// Principles of operation: the wait blocks, so it runs in a small thread of its own, the door's
// only other thread. It does nothing but wait and tell: each time a watched line changes it
// makes a descriptor (an eventfd) readable, and the door's one blocking poll() wakes on that and
// reads the lines itself, on its own thread, as it always has. The thread never reads or
// writes the line and owns none of the port's state, so the two share only the descriptor's
// number (fixed before the thread starts, closed only after it has gone) and a few atomics.
// All signals are blocked in the thread but its own wake signal: the stop signals and the
// alarms stay the main thread's. It is stopped by that signal, which makes the ioctl return
// EINTR; a signal that lands just before the ioctl is sent again until the thread has gone.
// A driver that refuses the wait (a pty, many USB adapters) ends the thread at once and says so
// (Refused): the port then asks for the lines as before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rv {

class ModemWatch {
 public:
  // Blocks until one of `lines` (TIOCM_* bits) changes on `fd`: 0, or -1 with errno (EINTR
  // on a signal). The kernel's TIOCMIWAIT unless a test gives another.
  using LineWait = int (*)(int fd, int lines);
  static int KernelWait(int fd, int lines);

  explicit ModemWatch(LineWait wait = KernelWait) : wait_(wait) {}
  ModemWatch(const ModemWatch&) = delete;
  ModemWatch& operator=(const ModemWatch&) = delete;
  ~ModemWatch() { Stop(); }

  // Starts watching; false when no thread could be started (the port then polls).
  bool Start(int fd, int lines);
  // Returns once the thread has gone; the descriptor is closed. Does nothing when not running.
  void Stop();
  // The wait begins afresh, as after the line's settings changed (a UART's driver may switch
  // its modem-status interrupt off on tcsetattr, and only a new wait switches it on again).
  void Rearm();

  bool Running() const { return thread_.joinable(); }
  // True once the driver refused the wait (or failed in it): the lines must be polled.
  bool Refused() const { return refused_.load(); }
  // Readable after a change or a refusal; -1 when not running.
  int Fd() const { return event_fd_; }
  // Takes what the descriptor holds; true when something had happened since the last call.
  bool TakeNews();

 private:
  void Run();
  void Tell();

  const LineWait wait_;
  int fd_ = -1;
  int lines_ = 0;
  int event_fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> refused_{false};
  std::mutex mutex_;
  std::condition_variable gone_;
  bool finished_ = false;  // under mutex_
};

}  // namespace rv
