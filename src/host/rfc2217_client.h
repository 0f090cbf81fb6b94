// The client half of RFC 2217 as a pure state machine: server bytes in; data for the door,
// replies for the server and the line state out. The network port wraps it around a socket.
//
// Principles of operation: nothing here waits for an answer. Our offers go out at Start, and
// the start-up commands (modem-state mask 0xFF, 8N1, a query of the speed) as soon as the
// server agrees to COM-PORT, or after a second without a word (some servers never negotiate).
// A relay such as ser2net takes commands before its own link to the device is up and then
// drops them, reports a stale modem state and leaves the query unanswered. So the start-up
// commands are repeated until the query is answered; the first answer is followed by the
// mask once more (servers answer it with the modem state as it is now); and the door's own
// commands are held until that answer (or the last repeat), with any data behind a held
// command kept behind it, so the order of the two never changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/line_settings.h"
#include "host/telnet.h"
#include "util/clock.h"

namespace rv {

class ComPortClient {
 public:
  static constexpr int64_t kNegotiationWaitUs = 1000000;
  static constexpr int64_t kQueryRepeatUs = 500000;
  static constexpr int kQueryTries = 10;
  // The most the output toward the server may hold for our replies: a server that floods us
  // with requests and never reads our answers must not make it grow without bound. Past it,
  // what the server says is negotiation is ignored (neither answered nor taken as a change of
  // state), and the network port counts as stalled.
  static constexpr size_t kReplyRoom = 64 * 1024;

  // Our offers. No DTR command: the caller is on line and must stay there.
  void Start(int64_t now_us, std::string& to_server);
  // Bytes from the server: payload appended to `data`, replies to `to_server` while it holds
  // less than kReplyRoom.
  void Receive(std::string_view bytes, int64_t now_us, std::string& data, std::string& to_server);
  // Timers: the end of the wait for the server's agreement, the repeats of the query.
  void Tick(int64_t now_us, std::string& to_server);
  // When Tick has something to do next; kNoDeadline once no timer runs.
  int64_t NextTimerUs() const {
    if (refused_ || ready_) return kNoDeadline;
    return open_ ? queried_us_ + kQueryRepeatUs : started_us_ + kNegotiationWaitUs;
  }

  // Data for the line, 0xFF doubled.
  void SendData(std::string_view data, std::string& to_server);
  void SetDtr(bool raised, std::string& to_server);
  void SetLine(const LineSettings& line, std::string& to_server);
  void PurgeReceive(std::string& to_server);
  // Bytes held back until the server is ready for them.
  size_t Held() const { return held_.size(); }

  // Carrier as the server last reported it; present until it has said anything.
  bool Carrier() const { return carrier_; }
  bool CarrierReported() const { return carrier_reported_; }
  // The line speed the server reported (or we set last), 0 when unknown.
  unsigned LineBaud() const { return line_baud_; }
  bool ComPortAgreed() const { return us_[telnet::kOptComPort].enabled; }
  bool ComPortRefused() const { return refused_; }
  // The server has answered the speed query (or we stopped waiting for it).
  bool Ready() const { return ready_; }

 private:
  struct OptionState {
    bool enabled = false;
    bool requested = false;  // we asked and have no answer yet
  };
  void Command(uint8_t command, std::string_view parameters, std::string& to_server);
  void OnNegotiation(uint8_t verb, uint8_t option, std::string& to_server);
  void OnSubnegotiation(const telnet::Event& e, std::string& to_server);
  void Open(std::string& to_server);
  void StartCommands(std::string& to_server);
  void BecomeReady(std::string& to_server);

  telnet::Parser parser_;
  std::vector<telnet::Event> events_;
  OptionState us_[256];   // options we perform (WILL / DO from the server)
  OptionState him_[256];  // options the server performs (DO / WILL from us)
  std::string held_;      // the door's commands (and data behind them) until Ready
  bool open_ = false;     // the server agreed to COM-PORT, or the wait is over
  bool ready_ = false;
  bool refused_ = false;
  int64_t now_us_ = 0;  // the latest time we were given
  int64_t started_us_ = 0;
  int64_t queried_us_ = 0;
  int query_tries_ = 0;
  bool carrier_ = true;
  bool carrier_reported_ = false;
  unsigned line_baud_ = 0;
};

}  // namespace rv
