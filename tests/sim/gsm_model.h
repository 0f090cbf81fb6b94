// The simulated GSM modem of SMSDEVICE: a USB GSM/LTE modem that sends text messages in text
// mode (3GPP TS 27.005), and hands each message it sends to the simulated caller's phone
// (ModemModel::ReceiveTextMessage), where a script can type the code it holds.
//
// Like a real one it starts with its echo on. Command lines end at CR (LF is ignored) and are
// answered "OK" or an error: AT, ATE0/ATE1, AT+CMEE=n, AT+CPIN? ("+CPIN: READY"), AT+CREG?
// ("+CREG: 0,1"), AT+CMGF=n, AT+CSCS="..." and AT+CMGS="NUMBER", which gives the prompt
// "> " and then takes the text up to Ctrl-Z (Esc cancels it); after the network's time the
// answer is "+CMGS: <reference>" and "OK". Errors are "+CME ERROR: n" / "+CMS ERROR: n" once
// AT+CMEE=1 has asked for numbers, a bare "ERROR" before. Faults to choose: no SIM, a PIN
// needed, not registered, an error from the network, no answer at all, the connection dropped
// once the text is taken; and a slow network, an error line that repeats the text, an endless
// line before the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/line_model.h"
#include "sim/modem_model.h"

namespace rv::sim {

struct GsmOptions {
  enum class Fault {
    kNone,
    kNoSim,          // AT+CPIN? answers +CME ERROR: 10
    kPinNeeded,      // AT+CPIN? answers +CPIN: SIM PIN
    kNotRegistered,  // AT+CREG? answers +CREG: 0,0
    kNetworkError,   // the message is answered +CMS ERROR: `cms_error`
    kNoAnswer,       // nothing ever answers (a modem that hangs, a wrong device)
    kDrops,          // the connection closes as soon as the text is taken (Ctrl-Z), unanswered
  };
  Fault fault = Fault::kNone;
  int cms_error = 38;         // network out of order
  int sent_before_fault = 0;  // kNetworkError: the messages the network takes before it refuses
  double send_seconds = 2;    // from Ctrl-Z to the network's answer (a slow network: 20)
  bool roaming = false;       // registered, but roaming: +CREG: 0,5
  // The network's error repeats the message: "+CMS ERROR: 38 <the text>", as some modems put it.
  bool repeats_text = false;
  // Before the answer to the message, a line of this many bytes (an endless report); 0: none.
  size_t long_line = 0;
};

struct TextMessage {
  int64_t us = 0;      // when the network took it
  std::string number;  // as AT+CMGS gave it
  std::string text;    // the GSM codes read back as the door's characters
};

class GsmModel : public LineModel {
 public:
  // `phone`: the caller whose phone gets the messages (null: nobody's).
  explicit GsmModel(ModemModel* phone = nullptr, GsmOptions options = {})
      : phone_(phone), options_(options) {}
  GsmModel(const GsmModel&) = delete;
  GsmModel& operator=(const GsmModel&) = delete;

  GsmOptions& options() { return options_; }
  // Whose phone a message to a number reaches, asked at each message in place of the phone
  // given at the start (one GSM modem for the callers of several lines); null: nobody's.
  void DeliverBy(std::function<ModemModel*(const std::string& number)> phone_of) {
    phone_of_ = std::move(phone_of);
  }

  // LineModel
  void AdvanceTo(int64_t us) override;
  std::optional<int64_t> NextEventUs() const override;
  int64_t now() const override { return now_; }
  void Receive(uint8_t c) override;
  std::string TakeOutput() override;
  bool Carrier() const override { return false; }  // no call is ever connected
  void SetDtr(bool raised) override { dtr_ = raised; }
  bool dtr() const override { return dtr_; }
  void SetLineSpeed(unsigned bps) override { line_bps_ = bps; }
  unsigned line_bps() const override { return line_bps_; }
  std::string Gone() const override {
    return dropped_ ? "the GSM modem dropped the connection" : std::string();
  }

  // What happened.
  const std::vector<TextMessage>& messages() const { return messages_; }
  const std::vector<ModemCommand>& commands() const { return commands_; }
  const std::string& taken() const { return taken_; }  // every byte from the door
  // A text that is about to go out, waiting for the network's answer.
  bool sending() const { return due_us_.has_value(); }

 private:
  void Command(const std::string& line);
  void Answer(const std::string& line) { output_ += "\r\n" + line + "\r\n"; }
  void Ok() { Answer("OK"); }
  void Error(const char* kind, int n);
  void Submit();

  ModemModel* phone_;
  std::function<ModemModel*(const std::string& number)> phone_of_;
  GsmOptions options_;
  int64_t now_ = 0;
  bool dtr_ = true;
  unsigned line_bps_ = 115200;
  bool echo_ = true;
  bool numeric_errors_ = false;
  bool text_mode_ = false;
  std::string line_;                        // the command line being collected
  std::optional<std::string> text_number_;  // taking a message's text for this number
  std::string text_;
  std::optional<int64_t> due_us_;  // the network's answer to the message taken
  TextMessage pending_;
  int reference_ = 0;
  bool dropped_ = false;
  std::string output_;

  std::vector<TextMessage> messages_;
  std::vector<ModemCommand> commands_;
  std::string taken_;
};

}  // namespace rv::sim
