// The simulated Hayes modem and the person at the other end of the line, as one model.
//
// The model knows nothing of clocks: its owner drives it with AdvanceTo(t) and asks
// NextEventUs() when something will next happen by itself. In the tests, SimPort and the
// virtual clock do that; ringvett-modemsim does it on the real clock behind an RFC 2217 server.
//
// The modem: in command mode it collects bytes up to CR (LF ignored) into a command line. A
// line starting with AT is answered "OK", except a dial (ATD...), which leads after a delay to
// the next scripted outcome: CONNECT with the carrier, BUSY, NO DIAL TONE, VOICE, no answer
// ("NO CARRIER") or silence. Other lines get no answer. Echo is off unless asked for. DTR low
// hangs up and drops the carrier (as with AT&D2) and cancels a dial; commands are ignored while
// DTR is low. Once connected, everything from the door goes to the caller.
//
// The caller: on line at the start (unless the run is local); scripts type keys (delivered to
// the door only while connected), wait for texts the caller has received, hang up.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/line_model.h"
#include "sim/script.h"

namespace rv::sim {

struct DialOutcome {
  enum Kind { kConnect, kBusy, kNoDialTone, kVoice, kNoAnswer, kSilence };
  Kind kind = kNoAnswer;
  int64_t delay_us = 0;
  std::string result;  // the modem's result text

  static DialOutcome Connect(double delay_s = 20, std::string text = "CONNECT 2400");
  static DialOutcome Busy(double delay_s = 5) { return {kBusy, Us(delay_s), "BUSY"}; }
  static DialOutcome NoDialTone(double delay_s = 2) {
    return {kNoDialTone, Us(delay_s), "NO DIAL TONE"};
  }
  static DialOutcome Voice(double delay_s = 10) { return {kVoice, Us(delay_s), "VOICE"}; }
  static DialOutcome NoAnswer(double delay_s = 45) {
    return {kNoAnswer, Us(delay_s), "NO CARRIER"};
  }
  // The modem never says anything (the door's own time limit must end the wait).
  static DialOutcome Silence() { return {kSilence, 0, ""}; }
};

struct ModemOptions {
  // The board's caller is connected when the run starts. Unset: the owner decides (the test
  // bench sets it from the caller's speed: a local log-on has nobody on the line).
  std::optional<bool> caller_on_line;
  bool lowercase_results = false;
  bool echo = false;
  bool responds = true;              // false: no modem attached, nothing ever answers
  bool no_carrier_on_hangup = true;  // "NO CARRIER" when the caller hangs up
};

// One byte the door sent, and where it went.
struct SentByte {
  int64_t us;
  uint8_t byte;
  bool to_caller;  // false: the modem took it in command mode
};

struct ModemCommand {
  int64_t us;        // when its CR arrived
  std::string line;  // without the CR
};

// A change of DTR, of the carrier, or a result the modem gave.
struct LineEvent {
  int64_t us;
  std::string what;  // "DTR 0", "DTR 1", "CARRIER 1", "CARRIER 0", "RESULT BUSY", "HANGUP"
};

class ModemModel : public LineModel, private ScriptHost {
 public:
  explicit ModemModel(ModemOptions options = {}) : options_(std::move(options)) {}
  ModemModel(const ModemModel&) = delete;
  ModemModel& operator=(const ModemModel&) = delete;

  ModemOptions& options() { return options_; }
  // One outcome per dial command, in order; when none is left a dial gets no answer.
  void AddDialOutcome(DialOutcome outcome) { outcomes_.push_back(std::move(outcome)); }
  // A result line the modem gives unasked at `seconds` on the model's time line (a second
  // report during one wait, line noise), whatever else goes on.
  void AddResultAt(double seconds, std::string text);
  // A script of the caller; several run side by side. A script starts when it is added, or
  // at Start when added before it.
  Script& AddCaller();

  // Driving. Start fixes the initial line state; until then AdvanceTo does nothing.
  void Start(int64_t us);
  bool started() const { return started_; }
  void AdvanceTo(int64_t us) override;
  std::optional<int64_t> NextEventUs() const override;
  int64_t now() const override { return now_; }

  // The door's side of the line, at the present time.
  void Receive(uint8_t c) override;
  std::string TakeOutput() override;
  bool Carrier() const override { return online_; }
  void SetDtr(bool raised) override;
  bool dtr() const override { return dtr_; }
  void SetLineSpeed(unsigned bps) override { line_bps_ = bps; }
  unsigned line_bps() const override { return line_bps_; }

  // A text message reaches the caller's phone (from the GSM modem, sim/gsm_model.h): a script's
  // TypeCode types the code it holds.
  void ReceiveTextMessage(std::string text);
  const std::vector<std::string>& text_messages() const { return text_messages_; }

  // What happened.
  const std::vector<SentByte>& sent() const { return sent_; }
  std::string CallerText() const { return caller_text_; }  // every byte that reached a caller
  std::string ModemText() const;                           // every byte the modem took
  const std::vector<ModemCommand>& commands() const { return commands_; }
  std::vector<std::string> Dials() const;  // the dial strings, after ATD
  const std::vector<LineEvent>& events() const { return events_; }
  // For failure messages: where each caller script stands.
  std::string DescribeCallers() const;

 private:
  std::string_view Observed() const override { return caller_text_; }
  std::string ReceivedCode() const override;
  void Act(const ScriptStep& step, uint8_t c, int64_t us) override;

  void RunScripts();
  void Command(const std::string& line);
  void Result(const std::string& text);
  void SetOnline(bool online);
  void Event(std::string what) { events_.push_back({now_, std::move(what)}); }

  ModemOptions options_;
  std::deque<DialOutcome> outcomes_;
  std::multimap<int64_t, std::string> unasked_;  // AddResultAt, by time
  std::deque<Script> scripts_;                   // deque: AddCaller hands out references
  std::vector<ScriptRunner> runners_;

  bool started_ = false;
  int64_t now_ = 0;
  bool online_ = false;
  bool dtr_ = true;
  unsigned line_bps_ = 0;
  std::optional<DialOutcome> dialing_;
  int64_t dial_due_us_ = 0;
  std::string line_;    // the command line being collected
  std::string output_;  // for the door, not yet taken

  std::vector<SentByte> sent_;
  std::string caller_text_;
  std::vector<std::string> text_messages_;
  std::vector<ModemCommand> commands_;
  std::vector<LineEvent> events_;
};

}  // namespace rv::sim
