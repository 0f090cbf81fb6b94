// A network serial port: RFC 2217 over TCP (ser2net, serial device servers, ringvett-modemsim).
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/line_settings.h"
#include "host/ports.h"
#include "host/rfc2217_client.h"
#include "util/one_time_code.h"

namespace rv {

namespace {

constexpr int kConnectTimeoutMs = 10000;

class NetworkPort final : public SerialPort {
 public:
  NetworkPort(std::string host, std::string service, Overrun overrun)
      : host_(std::move(host)), service_(std::move(service)), overrun_(overrun) {
    tx_.reserve(kTxCapacity + kSendPiece);  // grown in place, no copy of it left behind
  }
  ~NetworkPort() override { Deinitialise(); }

  bool Initialise() override {
    if (fd_ >= 0) return true;
    in_use_ = false;
    if (!Connect()) return false;
    dead_ = false;
    gone_why_.clear();
    protocol_ = ComPortClient{};
    protocol_.Start(HostMonotonicUs(), tx_);
    Flush();
    if (AwaitServer()) return true;
    // A server that will not give us the port (ser2net with another client on it says so,
    // others just close): a port that could not be opened, with the server's own words.
    const std::string words = ServerWords();
    error_ = host_ + ":" + service_ + ": the server closed the connection" +
             (words.empty() ? std::string() : ": " + words);
    // ser2net's "Port already in use": another client has the port; it may be ours later.
    in_use_ = SaysInUse(words);
    ::close(fd_);
    fd_ = -1;
    rx_.Clear();
    tx_.clear();
    return false;
  }

  std::string Error() const override { return error_; }
  bool InUse() const override { return in_use_; }

  void Deinitialise() override {
    if (fd_ < 0) return;
    Flush();  // the last bytes if they fit; a close never waits on the network
    // No DTR command and no purge: closing the connection must leave the caller on line.
    // Bytes left unread would make the close a reset, which can cost the server the door's last
    // words not yet read on its side: the end is announced first, then what came is dropped.
    ::shutdown(fd_, SHUT_WR);
    // What has come, not what keeps coming: a server that floods us would hold the close for
    // ever.
    char buf[1024];
    for (int rounds = 0; rounds < 64 && ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0; ++rounds) {
    }
    ::close(fd_);
    fd_ = -1;
    // What went through the port may have been a secret (the text of a message).
    rx_.Clear();
    Wipe(tx_);
    awaiting_ack_ = false;
  }

  void SetSpeed(uint8_t speed_code, unsigned baud) override {
    if (!Usable()) return;
    line_ = DecodeSpeedCode(speed_code, baud);
    protocol_.SetLine(line_, tx_);
    Flush();
  }

  PortStatus Status() override {
    PortStatus s;
    if (fd_ < 0) return s;
    Pump();
    s.Carrier = !dead_ && protocol_.Carrier();
    const size_t socket = dead_ ? 0 : SocketQueued();
    s.OutputQueued = dead_ ? 0 : tx_.size() + protocol_.Held() + socket;
    // Nobody can tell over the network when the far end has put the last byte on its wire.
    // Once the server has acknowledged every byte, the line time of those sent since the
    // previous time this was seen runs from now: never before, so a DTR drop that follows
    // cannot overtake the tail of a text still crossing the far end's line.
    const int64_t now = HostMonotonicUs();
    if (s.OutputQueued == 0 && unsent_line_us_ > 0) {
      line_busy_until_us_ = std::max(line_busy_until_us_, now) + unsent_line_us_;
      unsent_line_us_ = 0;
    }
    // A hurried ending waits for nothing more to leave.
    s.OutputEmpty = dead_ || StopHurried() || (s.OutputQueued == 0 && now >= line_busy_until_us_);
    if (!s.OutputEmpty && s.OutputQueued == 0) {
      // The characters still crossing the far end's line, as the line time left tells: the
      // count falls as they go, so a long text at a low speed is seen to make progress.
      const unsigned baud = protocol_.LineBaud();
      const int64_t char_us =
          baud == 0 ? 1 : std::max<int64_t>(1, int64_t{1000000} * line_.BitsPerChar() / baud);
      s.OutputQueued = static_cast<size_t>((line_busy_until_us_ - now + char_us - 1) / char_us);
    }
    return s;
  }

  void SetDtr(bool raised) override {
    if (!Usable()) return;
    protocol_.SetDtr(raised, tx_);
    Flush();
  }

  void PurgeInput() override {
    if (fd_ < 0) return;
    Pump();  // what has arrived by now is part of what is thrown away
    NoteTextAcknowledged();
    // A far end that does not pace its line (a relay on a pty, a test peer) has the door's text
    // as soon as the server does, and may have answered while we counted the line time. What
    // came after the server had all of the latest text is that answer, not type-ahead: it stays.
    const size_t keep = std::min(answer_bytes_, rx_.Size());
    while (rx_.Size() > keep) rx_.Pop();
    text_ = TextState::kNone;
    answer_bytes_ = 0;
    if (dead_) return;
    protocol_.PurgeReceive(tx_);
    Flush();
  }

  bool TransmitNoWait(uint8_t c) override {
    if (fd_ < 0 || dead_) return true;  // the line is gone: the byte is lost with it
    if (StopHurried()) return true;     // a hurried ending sends nothing more
    if (tx_.size() + protocol_.Held() >= kTxCapacity) {
      Pump();  // the socket may have taken some by now
      if (tx_.size() + protocol_.Held() >= kTxCapacity) return false;
    }
    text_ = TextState::kUnacknowledged;
    answer_bytes_ = 0;
    const char ch = static_cast<char>(c);
    protocol_.SendData(std::string_view(&ch, 1), tx_);
    // Its time on the far end's line counts once the server has it (see Status).
    if (const unsigned baud = protocol_.LineBaud(); baud != 0) {
      unsent_line_us_ += int64_t{1000000} * line_.BitsPerChar() / baud;
    }
    // A text comes character by character: it leaves in pieces, not in one system call per
    // character. The rest goes with the next call on the port (a status, a DTR change, a
    // purge) or when the door waits or pauses, which services the port first.
    if (tx_.size() >= kSendPiece) Flush();
    return true;
  }

  bool PeekInput() override {
    if (fd_ < 0) return false;
    if (rx_.Empty()) Pump();
    return !rx_.Empty();
  }

  uint8_t ReceiveChar() override { return rx_.Empty() ? 0 : rx_.Pop(); }

  // A queue that holds what it cannot take leaves the rest in the socket: the descriptor would
  // be ready for ever, so it leaves the poll until the door has read some.
  int PollFd() const override {
    return fd_ >= 0 && !dead_ && !(overrun_ == Overrun::kHold && rx_.Free() == 0) ? fd_ : -1;
  }
  bool OutputPending() const override { return !tx_.empty(); }
  void Service() override { Pump(); }
  std::string GoneReason() const override { return dead_ ? gone_why_ : std::string(); }

  // The carrier comes as data (the server's reports), so an idle line needs no wake at all:
  // only the protocol's own timers, and output on its way, whose progress (the server's
  // acknowledgements, the far end's line time) no descriptor announces.
  int64_t NextCheckUs(int64_t now_us) override {
    if (gone_unseen_) {
      gone_unseen_ = false;
      return now_us;
    }
    if (fd_ < 0 || dead_) return kNoDeadline;
    int64_t next = protocol_.NextTimerUs();
    // With output still to hand over, the poll's POLLOUT ends the wait anyway.
    if (awaiting_ack_ && tx_.empty()) {
      // Acknowledged since the door last asked: it must look again now, or a wait for the
      // output to leave would sleep on with nothing left to wake it.
      if (SocketQueued() == 0) {
        awaiting_ack_ = false;
        return now_us;
      }
      next = std::min(next, now_us + kAckCheckUs);
    }
    if (line_busy_until_us_ > now_us) next = std::min(next, line_busy_until_us_);
    return next;
  }

 private:
  // The line has gone. The door may notice it in a read between its carrier check and its
  // wait, and the descriptor then leaves the poll set: the next wait must end at once, once,
  // or it would sleep to its deadline before the door looks at the carrier again.
  void LineGone(const std::string& why) {
    if (!dead_) {
      gone_unseen_ = true;
      gone_why_ = host_ + ":" + service_ + ": " + why;
    }
    dead_ = true;
  }
  // Commands and data; a full buffer refuses data, never a command.
  static constexpr size_t kTxCapacity = 2048;
  static constexpr size_t kSendPiece = 512;
  // How often a wait looks whether the server has acknowledged what was sent.
  static constexpr int64_t kAckCheckUs = 10000;

  // The port is open once the server is ready for it: it has answered a COM-PORT query (the
  // speed query of the start-up commands, SET-BAUDRATE 0, which sets nothing), or refused the
  // option (a plain byte stream), or the negotiation wait has passed with the connection up.
  // Agreeing to COM-PORT is not enough: a server that refuses the port agrees first. False when
  // the connection closes before.
  bool AwaitServer() {
    const int64_t until = HostMonotonicUs() + ComPortClient::kNegotiationWaitUs;
    for (;;) {
      Pump();
      if (dead_) return false;
      if (protocol_.Ready() || protocol_.ComPortRefused()) return true;
      const int64_t now = HostMonotonicUs();
      if (now >= until) return true;
      pollfd p{fd_, static_cast<short>(POLLIN | (tx_.empty() ? 0 : POLLOUT)), 0};
      const int64_t next = std::max(now, std::min(until, protocol_.NextTimerUs()));
      ::poll(&p, 1, static_cast<int>((next - now + 999) / 1000));
    }
  }

  // The printable text the server sent, its first line, for the local screen.
  std::string ServerWords() {
    std::string words;
    while (!rx_.Empty()) {
      const char c = static_cast<char>(rx_.Pop());
      if (c == '\r' || c == '\n') {
        if (!words.empty()) break;
        continue;
      }
      if (c >= 0x20 && c < 0x7F && words.size() < kMaxWords) words.push_back(c);
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
  }
  static constexpr size_t kMaxWords = 200;

  static bool SaysInUse(std::string words) {
    for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return words.find("in use") != std::string::npos;
  }

  bool Usable() {
    if (fd_ < 0) return false;
    Pump();
    return !dead_;
  }

  bool Connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string where = host_ + ":" + service_;
    if (const int rc = ::getaddrinfo(host_.c_str(), service_.c_str(), &hints, &list); rc != 0) {
      error_ = where + ": " + (rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc));
      return false;
    }
    int err = ECONNREFUSED;
    for (addrinfo* a = list; a != nullptr && fd_ < 0; a = a->ai_next) {
      const int fd =
          ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) {
        err = errno;
        continue;
      }
      err = ConnectOne(fd, a->ai_addr, a->ai_addrlen);
      if (err == 0) {
        fd_ = fd;
      } else {
        ::close(fd);
      }
    }
    ::freeaddrinfo(list);
    if (fd_ < 0) {
      error_ = where + ": " + std::strerror(err);
      return false;
    }
    const int on = 1, idle = 60, interval = 10, count = 6;
    // A peer that vanishes without a word (power, cable) is found within a few minutes.
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    // The door hands over one character at a time: held back by Nagle's algorithm until the
    // server's delayed ACK, echoes would lag and the end of every text would reach the far
    // end's line tens of milliseconds late (Status counts its line time from the ACK).
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
  }

  static int ConnectOne(int fd, const sockaddr* addr, socklen_t len) {
    if (::connect(fd, addr, len) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd p{fd, POLLOUT, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, kConnectTimeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return ETIMEDOUT;
    if (rc < 0) return errno;
    int so_error = 0;
    socklen_t sl = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &sl) != 0) return errno;
    return so_error;
  }

  // Reads everything the socket holds, answers the server, and sends what is queued.
  void Pump() {
    if (fd_ < 0 || dead_) return;
    char buf[1024];
    std::string data;
    for (int rounds = 0; rounds < 64; ++rounds) {
      // The telnet layer never makes more data than it was given, so what is read fits.
      const size_t room =
          overrun_ == Overrun::kHold ? std::min(sizeof buf, rx_.Free()) : sizeof buf;
      if (room == 0) break;
      const ssize_t n = ::recv(fd_, buf, room, MSG_DONTWAIT);
      if (n > 0) {
        NoteTextAcknowledged();  // before the replies to these bytes join the output
        data.clear();
        protocol_.Receive(std::string_view(buf, static_cast<size_t>(n)), HostMonotonicUs(), data,
                          tx_);
        const size_t before = rx_.Size();
        for (const char c : data) rx_.Push(static_cast<uint8_t>(c));
        if (text_ == TextState::kAcknowledged) answer_bytes_ += rx_.Size() - before;
        if (static_cast<size_t>(n) < room) break;
        continue;
      }
      if (n == 0) {
        LineGone("the server closed the connection");
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        LineGone(std::strerror(errno));
        return;
      }
      break;
    }
    protocol_.Tick(HostMonotonicUs(), tx_);
    Flush();
  }

  void Flush() {
    while (!tx_.empty() && !dead_ && fd_ >= 0) {
      const ssize_t n = ::send(fd_, tx_.data(), tx_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        tx_.erase(0, static_cast<size_t>(n));
        awaiting_ack_ = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      LineGone(n == 0 ? "the connection took nothing" : std::strerror(errno));  // EPIPE, ECONNRESET
      tx_.clear();
    }
  }

  // The server has every byte of the door's latest text once nothing of it is left with us or
  // unacknowledged in the socket.
  void NoteTextAcknowledged() {
    if (text_ == TextState::kUnacknowledged && tx_.empty() && protocol_.Held() == 0 &&
        SocketQueued() == 0) {
      text_ = TextState::kAcknowledged;
    }
  }

  // Bytes the socket has not had acknowledged yet.
  size_t SocketQueued() const {
    int queued = 0;
    if (::ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<size_t>(queued);
  }

  std::string host_, service_;
  Overrun overrun_;
  int fd_ = -1;
  bool dead_ = false;
  std::string gone_why_;      // why the line went (GoneReason)
  bool gone_unseen_ = false;  // the line went while no wait was in progress (see LineGone)
  std::string error_;
  bool in_use_ = false;  // the last Initialise found the port another client's
  ComPortClient protocol_;
  LineSettings line_;
  int64_t unsent_line_us_ = 0;      // line time of bytes the server has not acknowledged yet
  int64_t line_busy_until_us_ = 0;  // when the far end's line has sent what it has
  bool awaiting_ack_ = false;       // sent bytes the server may not have acknowledged yet
  ByteQueue rx_;
  std::string tx_;
  // The door's latest text since the last purge, and the bytes received (at the back of rx_)
  // since the server has had all of it.
  enum class TextState { kNone, kUnacknowledged, kAcknowledged } text_ = TextState::kNone;
  size_t answer_bytes_ = 0;
};

}  // namespace

std::unique_ptr<SerialPort> MakeNetworkPort(const std::string& host, const std::string& service,
                                            Overrun overrun) {
  return std::make_unique<NetworkPort>(host, service, overrun);
}

}  // namespace rv
