// Serial devices and inherited lines: termios over a file descriptor.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/line_settings.h"
#include "host/modem_watch.h"
#include "host/ports.h"
#include "host/uucp_lock.h"
#include "util/one_time_code.h"

namespace rv {

// port_termios_speed.cpp: any rate in bit/s through termios2 (BOTHER).
bool SetArbitrarySpeed(int fd, unsigned baud);

namespace {

speed_t SpeedConstant(unsigned baud) {
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B0;
  }
}

class FdPort final : public SerialPort {
 public:
  FdPort(std::string path, std::string lock_dir, Overrun overrun = Overrun::kDrop)
      : path_(std::move(path)), lock_dir_(std::move(lock_dir)), overrun_(overrun) {
    tx_.reserve(kTxCapacity);  // grown in place, no copy of it left behind
  }
  explicit FdPort(int inherited) : inherited_(true), fd_(inherited) {
    path_ = "fd:" + std::to_string(inherited);
  }
  ~FdPort() override { Deinitialise(); }

  bool Initialise() override {
    if (open_) return true;
    dead_ = false;
    in_use_ = false;
    return inherited_ ? TakeInherited() : OpenDevice();
  }

  std::string Error() const override { return error_; }
  bool InUse() const override { return in_use_; }

  void Deinitialise() override {
    if (!open_) return;
    // First, so that the thread's wait never outlives the descriptor it names.
    watch_.Stop();
    const int released = fd_;
    Flush();
    if (tty_) {
      // What the door sent must leave the line at the call's settings, not the board's.
      Drain();
      // The original settings come back, except that HUPCL stays off: the last close must
      // not lower DTR under the caller.
      termios restore = saved_;
      restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      ::tcsetattr(fd_, TCSANOW, &restore);
      if (exclusive_) ::ioctl(fd_, TIOCNXCL);
    }
    if (inherited_) {
      ::fcntl(fd_, F_SETFL, saved_flags_);
    } else {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
      fd_ = -1;
      lock_.Release();
    }
    open_ = tty_ = exclusive_ = false;
    // What went through the port may have been a secret (the text of a message).
    rx_.Clear();
    Wipe(tx_);
    LineReleased(released);
  }

  void SetSpeed(uint8_t speed_code, unsigned baud) override {
    if (!open_ || dead_ || !tty_) return;
    const LineSettings line = DecodeSpeedCode(speed_code, baud);
    termios t;
    if (::tcgetattr(fd_, &t) != 0) return;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[line.data_bits - 5];
    if (line.parity != Parity::kNone) t.c_cflag |= PARENB;
    if (line.parity == Parity::kOdd) t.c_cflag |= PARODD;
    if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
    const speed_t constant = SpeedConstant(line.baud);
    if (constant != B0) ::cfsetspeed(&t, constant);
    ::tcsetattr(fd_, TCSANOW, &t);
    if (constant == B0) SetArbitrarySpeed(fd_, line.baud);
    if (watch_.Running()) {
      watch_.Rearm();
      LookSoon();
    }
  }

  PortStatus Status() override {
    PortStatus s;
    if (!open_) return s;
    Discard();
    Flush();
    Fill();
    s.Carrier = Carrier();
    int kernel = 0;
    s.OutputEmpty = dead_ || discarded_ || (tx_.empty() && KernelQueueEmpty(kernel));
    s.OutputQueued = dead_ ? 0 : tx_.size() + static_cast<size_t>(kernel);
    return s;
  }

  void SetDtr(bool raised) override {
    if (!open_ || dead_ || !modem_lines_) return;
    int bits = TIOCM_DTR;
    if (::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &bits) != 0 && LacksModemLines()) {
      modem_lines_ = false;
    }
  }

  void PurgeInput() override {
    if (!open_) return;
    rx_.Clear();
    if (dead_) return;
    if (tty_) {
      ::tcflush(fd_, TCIFLUSH);
    } else {
      Fill();  // a stream has no queue to flush: read what is there and drop it
      rx_.Clear();
    }
  }

  bool TransmitNoWait(uint8_t c) override {
    if (!open_) return true;
    if (dead_) return true;      // the line is gone: the byte is lost, as on a dropped call
    if (Discard()) return true;  // a hurried ending: the byte is lost
    Flush();
    if (tx_.size() >= kTxCapacity) return false;
    tx_.push_back(static_cast<char>(c));
    Flush();
    return true;
  }

  bool PeekInput() override {
    if (!open_) return false;
    if (rx_.Empty()) Fill();
    return !rx_.Empty();
  }

  uint8_t ReceiveChar() override { return rx_.Empty() ? 0 : rx_.Pop(); }

  // A queue that holds what it cannot take leaves the rest with the kernel: the descriptor
  // would be ready for ever, so it leaves the poll until the door has read some.
  int PollFd() const override {
    return open_ && !dead_ && !(overrun_ == Overrun::kHold && rx_.Free() == 0) ? fd_ : -1;
  }
  int NewsFd() const override { return open_ && !dead_ ? watch_.Fd() : -1; }
  bool IsModemLine() const override { return !socket_; }
  std::string GoneReason() const override {
    return dead_ ? path_ + ": the line has gone (hung up, closed or failed)" : std::string();
  }
  bool OutputPending() const override { return !tx_.empty(); }
  void Service() override {
    if (!open_) return;
    if (watch_.TakeNews()) {
      LookSoon();
      if (watch_.Refused()) watch_.Stop();  // gone already: the line is polled from now on
    }
    Flush();
    Fill();
  }

  // With CLOCAL set (the door must open the line without a carrier, and a carrier drop must
  // not send it SIGHUP) the carrier's loss makes no descriptor ready. So the kernel's wait for
  // a modem line's change (TIOCMIWAIT) watches the carrier in a thread of its own (ModemWatch),
  // which wakes the door's wait when it changes: a silent caller costs no wake-up at all. The
  // door still reads the carrier itself (TIOCMGET) whenever it looks. The watch cannot see a
  // change that comes just before its wait begins (at the start, after the line's settings
  // changed, and between two changes), so the door looks once more a little later each time.
  // Where the driver refuses that wait (a pty, many USB adapters), a waiting door asks the
  // modem lines ten times a second instead: a tenth of a second is quick enough for a dropped
  // call. A line without modem lines (a pty, a socket) needs no wake at all: its end comes as
  // end of file or a hang-up on the descriptor. The kernel's output queue empties unseen too:
  // while it holds bytes, a wait looks every 10 ms.
  int64_t NextCheckUs(int64_t now_us) override {
    if (gone_unseen_) {
      gone_unseen_ = false;
      return now_us;
    }
    if (!open_ || dead_) return kNoDeadline;
    int64_t next = kNoDeadline;
    // The wait that ended at that moment let the door look: once is enough.
    if (look_at_ != kNoDeadline && now_us >= look_at_) look_at_ = kNoDeadline;
    if (look_at_ != kNoDeadline) next = look_at_;
    if (draining_) {
      int queued = 0;
      if (KernelQueueEmpty(queued)) {
        draining_ = false;
        return now_us;  // sent since the door last asked: it looks again at once
      } else {
        next = now_us + kDrainCheckUs;
      }
    }
    if (tty_ && modem_lines_ && (!watch_.Running() || watch_.Refused())) {
      next = std::min(next, now_us + kCarrierCheckUs);
    }
    return next;
  }

 private:
  // The line has gone. The door may notice it in a read between its carrier check and its
  // wait, and the descriptor then leaves the poll set: the next wait must end at once, once,
  // or it would sleep to its deadline before the door looks at the carrier again.
  void LineGone() {
    if (!dead_) gone_unseen_ = true;
    dead_ = true;
  }
  // The carrier's watch, on a line with modem lines (a driver that refuses its wait ends it).
  void StartWatch() {
    if (!tty_ || !modem_lines_) return;
    watch_.Start(fd_, TIOCM_CD);
    LookSoon();
  }
  // One look at the line a little later (see NextCheckUs).
  void LookSoon() { look_at_ = HostMonotonicUs() + kLookAgainUs; }

  static constexpr size_t kTxCapacity = 1024;
  static constexpr int64_t kCarrierCheckUs = 100000;
  static constexpr int64_t kLookAgainUs = 50000;
  static constexpr int64_t kDrainCheckUs = 10000;

  // Waits until the output has left the line, giving up once it has made no progress for a
  // minute (a line held by flow control for ever), as the door's own output waits do.
  void Drain() {
    int64_t since = HostMonotonicUs();
    size_t last = SIZE_MAX;
    for (;;) {
      if (Discard()) return;
      Flush();
      int queued = 0;
      if (dead_ || (tx_.empty() && KernelQueueEmpty(queued))) return;
      const size_t now_queued = tx_.size() + static_cast<size_t>(queued);
      const int64_t now = HostMonotonicUs();
      if (now_queued != last) {
        last = now_queued;
        since = now;
      } else if (now - since >= kStallUs) {
        return;
      }
      pollfd p{fd_, static_cast<short>(tx_.empty() ? 0 : POLLOUT), 0};
      ::poll(&p, 1, static_cast<int>(kDrainCheckUs / 1000));
    }
  }
  static constexpr int64_t kStallUs = int64_t{60} * 1000000;

  // A second stop signal hurries the ending: what is still to go to the line is thrown away,
  // here and in the kernel's queue (a close would wait for it), and nothing more goes out.
  bool Discard() {
    if (!StopHurried()) return false;
    if (!discarded_) {
      discarded_ = true;
      tx_.clear();
      if (tty_) ::tcflush(fd_, TCOFLUSH);
      draining_ = false;
    }
    return true;
  }

  bool Fail(const std::string& what, int err) {
    error_ = what + ": " + std::strerror(err);
    return false;
  }

  bool OpenDevice() {
    // The lock file names the device itself, also when the path is a symbolic link to it.
    std::string real = path_;
    if (char* r = ::realpath(path_.c_str(), nullptr)) {
      real = r;
      std::free(r);
    }
    std::string lock_error;
    if (!lock_.Acquire(lock_dir_, real, lock_error)) {
      error_ = path_ + ": " + lock_error;
      in_use_ = true;  // another live process's lock
      return false;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      lock_.Release();
      in_use_ = err == EBUSY;  // opened exclusively (TIOCEXCL) by another
      return Fail(path_, err);
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno == EWOULDBLOCK ? EBUSY : errno;
      ::close(fd_);
      fd_ = -1;
      lock_.Release();
      in_use_ = err == EBUSY;
      return Fail(path_, err);
    }
    tty_ = ::isatty(fd_) == 1;
    if (tty_ && !MakeRaw()) {
      const int err = errno;
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
      fd_ = -1;
      lock_.Release();
      return Fail(path_, err);
    }
    if (tty_) exclusive_ = ::ioctl(fd_, TIOCEXCL) == 0;
    modem_lines_ = tty_ && HasModemLines();
    open_ = true;
    StartWatch();
    HoldLine(-1, lock_.Owned() ? lock_.FileName() : std::string());
    return true;
  }

  // What a hurried ending that is overdue gives back (HoldLineForRelease): the settings as
  // Deinitialise restores them.
  void HoldLine(int flags, const std::string& lock_file) {
    termios restore = saved_;
    restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    HoldLineForRelease(fd_, tty_ ? &restore : nullptr, flags, lock_file);
  }

  bool TakeInherited() {
    saved_flags_ = ::fcntl(fd_, F_GETFL);
    if (saved_flags_ < 0) return Fail(path_, errno);
    if (::fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK) != 0) return Fail(path_, errno);
    tty_ = ::isatty(fd_) == 1;
    struct stat st {};
    socket_ = !tty_ && ::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
    if (tty_ && !MakeRaw()) {
      const int err = errno;
      ::fcntl(fd_, F_SETFL, saved_flags_);
      return Fail(path_, err);
    }
    modem_lines_ = tty_ && HasModemLines();
    open_ = true;
    StartWatch();
    HoldLine(saved_flags_, {});
    return true;
  }

  // Raw 8N1 at the speed the line already has; RTS/CTS stays as the sysop set it.
  bool MakeRaw() {
    if (::tcgetattr(fd_, &saved_) != 0) return false;
    termios t = saved_;
    ::cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);  // XON and XOFF are data here
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CSTOPB);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
  }

  // A pty, a USB adapter without lines and the like refuse the modem-line calls.
  static bool LacksModemLines() { return errno == ENOTTY || errno == EINVAL || errno == ENOTSUP; }

  bool HasModemLines() {
    int bits = 0;
    return ::ioctl(fd_, TIOCMGET, &bits) == 0 || !LacksModemLines();
  }

  bool Carrier() {
    if (dead_) return false;
    if (!tty_ || !modem_lines_) return true;  // no lines to read: a live stream is on line
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
      if (LacksModemLines()) {
        modem_lines_ = false;
        return true;
      }
      if (errno == EIO) LineGone();
      return !dead_;
    }
    return (bits & TIOCM_CD) != 0;
  }

  // `queued`: the bytes in the kernel's output queue, where it can tell.
  bool KernelQueueEmpty(int& queued) {
    queued = 0;
    if (!tty_) return true;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
    if (queued > 0) return false;
    // The transmitter itself, where the driver can tell (a UART's shift register).
    unsigned int lsr = 0;
    if (::ioctl(fd_, TIOCSERGETLSR, &lsr) == 0 && (lsr & TIOCSER_TEMT) == 0) return false;
    return true;
  }

  void Fill() {
    if (dead_) return;
    char buf[512];
    for (;;) {
      const size_t room =
          overrun_ == Overrun::kHold ? std::min(sizeof buf, rx_.Free()) : sizeof buf;
      if (room == 0) return;
      const ssize_t n = ::read(fd_, buf, room);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) rx_.Push(static_cast<uint8_t>(buf[i]));
        if (static_cast<size_t>(n) < room) return;
        continue;
      }
      if (n == 0) {
        LineGone();  // end of file: hung up, the other end closed
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) LineGone();  // EIO after a hang-up
      return;
    }
  }

  void Flush() {
    while (!tx_.empty() && !dead_) {
      const ssize_t n = ::write(fd_, tx_.data(), tx_.size());
      if (n > 0) {
        tx_.erase(0, static_cast<size_t>(n));
        draining_ = tty_;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      LineGone();  // EIO, EPIPE: the line is gone
      tx_.clear();
    }
  }

  std::string path_;
  std::string lock_dir_;
  Overrun overrun_ = Overrun::kDrop;
  bool inherited_ = false;
  int fd_ = -1;
  bool open_ = false;
  bool tty_ = false;
  bool socket_ = false;  // an inherited network connection: no modem behind it
  bool exclusive_ = false;
  bool modem_lines_ = true;
  bool draining_ = false;   // written to the kernel, maybe not yet sent
  bool discarded_ = false;  // the output was thrown away for a hurried ending
  bool dead_ = false;
  bool gone_unseen_ = false;       // the line went while no wait was in progress (see LineGone)
  int64_t look_at_ = kNoDeadline;  // one more look at the line then (see NextCheckUs)
  ModemWatch watch_;
  int saved_flags_ = 0;
  termios saved_{};
  UucpLock lock_;
  std::string error_;
  bool in_use_ = false;  // the last Initialise found the line another's
  ByteQueue rx_;
  std::string tx_;
};

}  // namespace

std::unique_ptr<SerialPort> MakeDevicePort(const std::string& path, const std::string& lock_dir,
                                           Overrun overrun) {
  return std::make_unique<FdPort>(path, lock_dir, overrun);
}

std::unique_ptr<SerialPort> MakeInheritedPort(int fd) {
  return std::make_unique<FdPort>(fd);
}

}  // namespace rv
