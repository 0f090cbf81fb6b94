/*
 * Plays the modem as a state machine fed one byte at a time. Receive collects a command line and
 * hands it to Command, until AT+CMGS switches it to collecting a message text. Ctrl-Z then calls
 * Submit, which sets the time of the network's answer, and AdvanceTo gives that answer once the
 * time is reached and passes the text to a phone. Answers gather in output_ until TakeOutput
 * fetches them.
 */
#include "sim/gsm_model.h"

#include <algorithm>
#include <cctype>

namespace rv::sim {

namespace {

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// A GSM 7-bit code read back as the door's character: the three whose codes differ from ASCII
// among those it may send, every other code as it is (so that a wrong byte shows).
char FromGsm(char code) {
  switch (code) {
    case '\x00':
      return '@';
    case '\x02':
      return '$';
    case '\x11':
      return '_';
    default:
      return code;
  }
}

}  // namespace

void GsmModel::AdvanceTo(int64_t us) {
  // The clock never runs backwards, even when an earlier time is given.
  now_ = std::max(now_, us);
  if (due_us_ && *due_us_ <= now_) {
    due_us_.reset();
    // This line comes before a refusal as well as before a success.
    if (options_.long_line > 0) Answer(std::string(options_.long_line, 'x'));
    // With sent_before_fault 1, the first message finds messages_ empty and goes out; the second
    // finds one there and is refused. A refused message is neither recorded nor delivered.
    if (options_.fault == GsmOptions::Fault::kNetworkError &&
        static_cast<int>(messages_.size()) >= options_.sent_before_fault) {
      if (options_.repeats_text && numeric_errors_) {
        return Answer("+CMS ERROR: " + std::to_string(options_.cms_error) + " " + pending_.text);
      }
      Error("CMS", options_.cms_error);
      return;
    }
    pending_.us = now_;
    messages_.push_back(pending_);
    Answer("+CMGS: " + std::to_string(++reference_));
    Ok();
    // Once DeliverBy has set a function, its answer counts alone: null then means no phone, not
    // phone_.
    ModemModel* phone = phone_of_ ? phone_of_(pending_.number) : phone_;
    if (phone != nullptr) phone->ReceiveTextMessage(pending_.text);
  }
}

std::optional<int64_t> GsmModel::NextEventUs() const {
  if (due_us_) return std::max(*due_us_, now_);
  return std::nullopt;
}

void GsmModel::Receive(uint8_t c) {
  if (dropped_) return;
  taken_.push_back(static_cast<char>(c));
  const bool silent = options_.fault == GsmOptions::Fault::kNoAnswer;
  // While a text is being taken, CR and LF are part of it and no command is recognised.
  if (text_number_) {
    if (c == 0x1A) {
      Submit();
    } else if (c == 0x1B) {
      text_number_.reset();
      text_.clear();
      Ok();
    } else {
      if (echo_) output_.push_back(static_cast<char>(c));
      // Bytes beyond 1024 are echoed but not kept; command lines are cut likewise at 256.
      if (text_.size() < 1024) text_.push_back(static_cast<char>(c));
    }
    return;
  }
  if (echo_ && !silent) output_.push_back(static_cast<char>(c));
  if (c == '\n') return;
  if (c != '\r') {
    if (line_.size() < 256) line_.push_back(static_cast<char>(c));
    return;
  }
  std::string line = std::move(line_);
  line_.clear();
  // Recorded even when the modem stays silent, so a test can see what was asked.
  commands_.push_back({now_, line});
  if (!silent) Command(line);
}

void GsmModel::Error(const char* kind, int n) {
  if (!numeric_errors_) return Answer("ERROR");
  Answer(std::string("+") + kind + " ERROR: " + std::to_string(n));
}

void GsmModel::Command(const std::string& line) {
  const std::string upper = Upper(line);
  using Fault = GsmOptions::Fault;
  // A lone CR gets no answer.
  if (upper.empty()) return;
  if (upper == "AT") return Ok();
  if (upper == "ATE0" || upper == "ATE1" || upper == "ATE") {
    echo_ = upper != "ATE0";
    return Ok();
  }
  if (upper.rfind("AT+CMEE=", 0) == 0) {
    numeric_errors_ = upper != "AT+CMEE=0";
    return Ok();
  }
  if (upper == "AT+CPIN?") {
    if (options_.fault == Fault::kNoSim) return Error("CME", 10);
    Answer(options_.fault == Fault::kPinNeeded ? "+CPIN: SIM PIN" : "+CPIN: READY");
    return Ok();
  }
  if (upper == "AT+CREG?") {
    Answer(options_.fault == Fault::kNotRegistered ? "+CREG: 0,0"
           : options_.roaming                      ? "+CREG: 0,5"
                                                   : "+CREG: 0,1");
    return Ok();
  }
  if (upper == "AT+CMGF=0" || upper == "AT+CMGF=1") {
    text_mode_ = upper == "AT+CMGF=1";
    return Ok();
  }
  if (upper.rfind("AT+CSCS=", 0) == 0) return Ok();
  if (upper.rfind("AT+CMGS=", 0) == 0) {
    if (options_.fault == Fault::kNoSim) return Error("CMS", 310);
    if (options_.fault == Fault::kPinNeeded) return Error("CMS", 311);
    if (!text_mode_) return Error("CMS", 304);  // a PDU was expected
    // Taken from `line`, not `upper`, after the 8 characters of AT+CMGS=; "123" in quotes becomes
    // 123.
    std::string number = line.substr(8);
    if (number.size() >= 2 && number.front() == '"' && number.back() == '"') {
      number = number.substr(1, number.size() - 2);
    }
    text_number_ = number;
    text_.clear();
    // The prompt does not end in a line break, so a reader waiting for whole lines would not see
    // it.
    output_ += "\r\n> ";
    return;
  }
  Answer("ERROR");
}

void GsmModel::Submit() {
  // There is room for one message: a text submitted before the last one is answered would take its
  // place.
  pending_ = TextMessage{};
  pending_.number = *text_number_;
  for (const char ch : text_) pending_.text.push_back(FromGsm(ch));
  // From here on bytes are command lines again.
  text_number_.reset();
  text_.clear();
  if (options_.fault == GsmOptions::Fault::kDrops) {
    dropped_ = true;
    return;
  }
  due_us_ = now_ + Us(options_.send_seconds);
}

std::string GsmModel::TakeOutput() {
  std::string out = std::move(output_);
  output_.clear();
  return out;
}

}  // namespace rv::sim
