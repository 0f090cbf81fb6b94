#include "modem/sms.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/serial_port.h"
#include "session/lock_wait.h"
#include "session/port.h"
#include "util/gsm_alphabet.h"
#include "util/one_time_code.h"

namespace rv {

namespace {

constexpr char kCtrlZ = '\x1A';  // ends the text and sends it
constexpr char kEsc = '\x1B';    // cancels the text
// Bytes read before the deadline is looked at again: a modem that sends without end cannot hold
// a wait past it.
constexpr size_t kReadBurst = 256;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A line that ends the answer to a command.
enum class Final { kNone, kOk, kError };

Final FinalOf(std::string_view line) {
  const std::string_view t = Trimmed(line);
  if (t == "OK") return Final::kOk;
  if (t == "ERROR" || StartsWith(t, "+CME ERROR:") || StartsWith(t, "+CMS ERROR:")) {
    return Final::kError;
  }
  return Final::kNone;
}

// The value of an information line "+NAME: value" without its blanks, empty for another line.
Text InfoValue(std::string_view line, std::string_view name) {
  const std::string_view t = Trimmed(line);
  if (!StartsWith(t, name)) return {};
  Text value;
  for (const char c : t.substr(name.size())) {
    if (c != ' ') value.push_back(c);
  }
  return value;
}

class GsmExchange {
 public:
  // `secret`: what the modem's words must never carry on (the code the message holds).
  GsmExchange(Door& door, SerialPort& port, std::string_view secret)
      : door_(door), port_(port), secret_(secret) {
    partial_.reserve(kMaxGsmLine + sizeof kMaskedCode);
  }
  ~GsmExchange() { Wipe(partial_); }
  GsmExchange(const GsmExchange&) = delete;
  GsmExchange& operator=(const GsmExchange&) = delete;

  // Why the port's line went in the middle of the exchange; empty while it is there.
  const Text& Gone() const { return gone_; }

  // The answer to one command: its final line, and the information lines of `info` (a prefix
  // such as "+CPIN:") before it, the first few.
  struct Answer {
    Final final = Final::kNone;  // kNone: no final result in time
    Text line;                   // the final line as received
    std::vector<Text> infos;     // the information lines as received
  };
  static constexpr size_t kMaxInfos = 4;

  Answer Command(std::string_view command, std::string_view info = {},
                 int64_t timeout_us = kGsmCommandUs) {
    Answer answer;
    if (!Send(command) || !Send("\r")) return answer;
    return Await(info, timeout_us);
  }

  // Lines up to a final result, within `timeout_us`.
  Answer Await(std::string_view info, int64_t timeout_us) {
    Answer answer;
    const int64_t deadline = door_.clock().MonotonicUs() + timeout_us;
    while (std::optional<Text> line = NextLine(deadline, false)) {
      answer.final = FinalOf(*line);
      if (answer.final != Final::kNone) {
        answer.line = std::move(*line);
        return answer;
      }
      // Anything else (an echo, an unsolicited report) is passed over.
      if (!info.empty() && answer.infos.size() < kMaxInfos && StartsWith(Trimmed(*line), info)) {
        answer.infos.push_back(std::move(*line));
      }
    }
    return answer;
  }

  // The text prompt "> " after AT+CMGS, or the line that refused it; nullopt in time.
  std::optional<Text> AwaitPrompt() {
    const int64_t deadline = door_.clock().MonotonicUs() + kGsmCommandUs;
    while (const std::optional<Text> line = NextLine(deadline, true)) {
      if (*line == "> " || FinalOf(*line) != Final::kNone) return line;
    }
    return std::nullopt;
  }

  // Hands bytes to the port, waiting while it refuses them; false when it takes nothing for a
  // command's time.
  bool Send(std::string_view bytes) {
    for (const char c : bytes) {
      const int64_t deadline = door_.clock().MonotonicUs() + kGsmCommandUs;
      while (!port_.TransmitNoWait(static_cast<uint8_t>(c))) {
        if (door_.clock().MonotonicUs() >= deadline) return false;
        Pass(deadline, kWakeOnPort);
      }
    }
    return true;
  }

 private:
  // The next non-empty line (ended by CR or LF, at most kMaxGsmLine characters kept, the
  // secret masked), or the prompt "> " when `prompt`, which no line end follows; nullopt once
  // `deadline` has come, or at once when the line has gone (Gone says why) and nothing it
  // sent before is left to read. The modem's bytes are taken as they come, however long a line
  // runs: what is past a line's first characters is read and dropped, and its end still found.
  std::optional<Text> NextLine(int64_t deadline, bool prompt) {
    if (!gone_.empty()) return std::nullopt;
    for (;;) {
      size_t read = 0;
      while (read < kReadBurst && port_.PeekInput()) {
        const char c = static_cast<char>(port_.ReceiveChar());
        ++read;
        if (c == '\r' || c == '\n') {
          if (partial_.empty()) continue;
          return TakeLine();
        }
        if (partial_.size() < kMaxGsmLine) {
          partial_.push_back(c);
        } else {
          cut_ = true;
        }
        if (prompt && partial_ == "> ") {
          partial_.clear();
          return Text("> ");
        }
      }
      const bool drained = read < kReadBurst;
      if (drained) {
        if (Text why = port_.GoneReason(); !why.empty()) {
          gone_ = std::move(why);
          return std::nullopt;
        }
      }
      if (door_.clock().MonotonicUs() >= deadline) return std::nullopt;
      if (drained) Pass(deadline, kWakeOnPort | kWakeOnSmsInput);
    }
  }

  // One pass of a wait while this node holds the GSM modem: a stop signal ends it, but no
  // hotkey runs (a chat would keep the modem from every other node); F1 and F2 wait until the
  // modem is let go (at the code's prompt, say).
  void Pass(int64_t deadline, unsigned sources) {
    CheckStopSignal(door_);
    door_.clock().WaitForActivity(deadline, sources);
  }

  // The line collected, with every trace of the secret masked before it goes anywhere (the
  // modem may repeat the message, in an echo or in its error line); the buffer is wiped.
  Text TakeLine() {
    Text line;
    line.reserve(partial_.size() + sizeof kMaskedCode);
    line = partial_;
    Wipe(partial_);
    MaskCode(line, secret_, cut_);
    cut_ = false;
    return line;
  }

  Door& door_;
  SerialPort& port_;
  std::string_view secret_;
  Text partial_;
  bool cut_ = false;  // partial_ has dropped characters past kMaxGsmLine
  Text gone_;
};

bool IsE164(const Text& number) {
  if (number.size() < 2 || number.size() > 16 || number[0] != '+') return false;
  for (size_t i = 1; i < number.size(); ++i) {
    if (number[i] < '0' || number[i] > '9') return false;
  }
  return true;
}

Text NoAnswer(std::string_view command) {
  return "No answer from the GSM modem to " + Text(command);
}

// What ended a command that did not answer OK: its error line, that the line went, or that no
// answer came.
Text Failure(const GsmExchange& gsm, const GsmExchange::Answer& answer, std::string_view command) {
  if (answer.final != Final::kNone) return answer.line;
  if (!gsm.Gone().empty()) return "The GSM modem's line has gone: " + gsm.Gone();
  return NoAnswer(command);
}

TextMessageResult Exchange(GsmExchange& gsm, const Text& e164, const Text& septets, bool& in_text) {
  const auto fail = [](Text why) { return TextMessageResult{false, std::move(why)}; };
  // The modem there, its echo off, errors as numbers.
  for (const char* command : {"AT", "ATE0", "AT+CMEE=1"}) {
    const GsmExchange::Answer a = gsm.Command(command);
    if (a.final != Final::kOk) return fail(Failure(gsm, a, command));
  }
  // A SIM that needs no PIN: "+CPIN: SIM PIN" (or "+CME ERROR: 10", no SIM) ends it.
  {
    const GsmExchange::Answer a = gsm.Command("AT+CPIN?", "+CPIN:");
    if (a.final != Final::kOk) return fail(Failure(gsm, a, "AT+CPIN?"));
    if (a.infos.empty()) return fail(NoAnswer("AT+CPIN?"));
    if (InfoValue(a.infos[0], "+CPIN:") != "READY") return fail(a.infos[0]);
  }
  // Registered at home (1) or roaming (5): the status is the second field of the answer
  // "+CREG: n,stat[,lac,ci]"; a report of the status alone ("+CREG: stat") is unasked for.
  {
    const GsmExchange::Answer a = gsm.Command("AT+CREG?", "+CREG:");
    if (a.final != Final::kOk) return fail(Failure(gsm, a, "AT+CREG?"));
    const auto answer = std::find_if(a.infos.begin(), a.infos.end(), [](const Text& line) {
      return InfoValue(line, "+CREG:").find(',') != Text::npos;
    });
    if (answer == a.infos.end()) return fail(NoAnswer("AT+CREG?"));
    const Text value = InfoValue(*answer, "+CREG:");
    const size_t comma = value.find(',');
    const Text stat = value.substr(comma + 1, value.find(',', comma + 1) - comma - 1);
    if (stat != "1" && stat != "5") return fail(*answer);
  }
  for (const char* command : {"AT+CMGF=1", "AT+CSCS=\"GSM\""}) {
    const GsmExchange::Answer a = gsm.Command(command);
    if (a.final != Final::kOk) return fail(Failure(gsm, a, command));
  }
  // The number, then the text after the modem's prompt, ended by Ctrl-Z.
  const Text command = "AT+CMGS=\"" + e164 + "\"";
  in_text = true;
  if (!gsm.Send(command) || !gsm.Send("\r")) return fail(NoAnswer(command));
  const std::optional<Text> prompt = gsm.AwaitPrompt();
  if (!prompt) return fail(Failure(gsm, {}, command));
  if (*prompt != "> ") {
    in_text = false;
    return fail(*prompt);
  }
  if (!gsm.Send(septets) || !gsm.Send(Text(1, kCtrlZ))) return fail(Failure(gsm, {}, command));
  in_text = false;
  const GsmExchange::Answer a = gsm.Await("+CMGS:", kGsmSendUs);
  if (a.final != Final::kOk) return fail(Failure(gsm, a, "the message"));
  return {true, a.infos.empty() ? a.line : a.infos[0]};
}

// A port that another holds is tried again at growing gaps up to this: a message takes some
// seconds, and each try of a network port is a connection its server refuses.
constexpr int64_t kFirstPortRetryUs = 200'000, kLongestPortRetryUs = 1'000'000;

// The wait for this node's turn: the door's own lock wait (its one blocking wait, which a stop
// signal ends at once), the files' wait while it lives, for the turn's lock and between two
// tries of a port that another holds. Its first pause tells the caller; each one looks at the
// caller's line, for a caller who has hung up must not be sent a text once the turn comes.
class TurnWait final : public DoorLockWait {
 public:
  TurnWait(Door& door, const std::function<void()>& waiting)
      : DoorLockWait(door), door_(door), waiting_(waiting) {}

  bool Pause(int64_t until_us) override {
    if (!told_ && waiting_) waiting_();
    told_ = true;
    CheckCarrier(door_);
    return DoorLockWait::Pause(until_us);
  }

 private:
  Door& door_;
  const std::function<void()>& waiting_;
  bool told_ = false;
};

// `gsm` opened in this node's turn, its lock then in `held`; nullopt once it is, else why not.
std::optional<Text> OpenInTurn(Door& door, SerialPort& gsm, const GsmTurn& turn,
                               std::unique_ptr<FileLock>& held) {
  TurnWait wait(door, turn.Waiting);
  const int64_t deadline = wait.NowUs() + kGsmTurnUs;
  if (!turn.LockName.empty()) {
    Text error;
    held = door.files().AcquireLock(turn.LockName, LockMode::kExclusive,
                                    static_cast<int>(kGsmTurnUs / 1000), error);
    if (!held) return "No turn at the GSM modem: " + turn.LockName + ": " + error;
  }
  for (int64_t gap = kFirstPortRetryUs;; gap = std::min(2 * gap, kLongestPortRetryUs)) {
    if (gsm.Initialise()) return std::nullopt;
    const Text why = gsm.Error();
    if (!gsm.InUse()) return "SMSDEVICE could not be opened" + (why.empty() ? Text() : ": " + why);
    const int64_t now = wait.NowUs();
    if (now >= deadline) {
      return "No turn at the GSM modem in " + std::to_string(kGsmTurnUs / 1'000'000) +
             " s: SMSDEVICE in use: " + why;
    }
    if (!wait.Pause(std::min(deadline, now + gap))) return "SMSDEVICE in use: " + why;
  }
}

}  // namespace

TextMessageResult SendTextMessage(Door& door, SerialPort& gsm, const Text& e164, const Text& text,
                                  const Text& secret, const GsmTurn& turn) {
  if (!IsE164(e164)) return {false, "Not a number in E.164 form: " + e164};
  std::optional<Text> septets = GsmEncode(text);
  if (!septets) return {false, "The text cannot be sent: " + GsmTextProblem(text)};
  const WipeOnExit wipe_septets(*septets);
  std::unique_ptr<FileLock> turn_held;  // given up once the port is closed
  if (std::optional<Text> why = OpenInTurn(door, gsm, turn, turn_held)) return {false, *why};
  GsmExchange exchange(door, gsm, secret);
  bool in_text = false;
  TextMessageResult result;
  try {
    gsm.PurgeInput();
    result = Exchange(exchange, e164, *septets, in_text);
  } catch (...) {
    // A stop signal or a hotkey's ending in the middle: a text begun is not sent half.
    if (in_text) gsm.TransmitNoWait(static_cast<uint8_t>(kEsc));
    gsm.Deinitialise();
    throw;
  }
  if (in_text) gsm.TransmitNoWait(static_cast<uint8_t>(kEsc));
  gsm.Deinitialise();
  return result;
}

}  // namespace rv
