// The AT exchange of one text message with the GSM modem: what the door sends (the commands,
// the number, the text in GSM codes, nothing else), how it reads the modem's untrusted answers
// (echoes, unasked reports, odd line ends, lines without end), and the port closed whatever
// happens.
#include "modem/sms.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "door/door.h"
#include "sim/bench.h"

namespace rv {
namespace {

// A modem that answers each command line with a text of the test's (a delay first, when
// given), the text after the prompt with the message's answer, and unknown lines with ERROR.
// A babbling one sends `babble` once a millisecond besides. Once it has answered `drops_after`
// (a command, or "message"), its line is gone.
class ScriptedGsm : public sim::LineModel {
 public:
  struct Reply {
    std::string text;
    double delay_s = 0;
  };
  std::map<std::string, Reply> replies;
  std::string babble;
  std::string taken;
  std::string drops_after;

  std::string Gone() const override { return gone_ ? "the modem went away" : std::string(); }

  void AdvanceTo(int64_t us) override {
    now_ = std::max(now_, us);
    while (due_ && due_->first <= now_) {
      output_ += due_->second;
      due_.reset();
    }
    if (!babble.empty()) {
      while (next_babble_ <= now_) {
        output_ += babble;
        next_babble_ += 1000;
      }
    }
  }
  std::optional<int64_t> NextEventUs() const override {
    std::optional<int64_t> next;
    if (due_) next = due_->first;
    if (!babble.empty()) next = next ? std::min(*next, next_babble_) : next_babble_;
    return next;
  }
  int64_t now() const override { return now_; }
  void Receive(uint8_t c) override {
    taken.push_back(static_cast<char>(c));
    if (in_text_) {
      if (c == 0x1A || c == 0x1B) {
        in_text_ = false;
        Answer(c == 0x1A ? "message" : "cancel");
      }
      return;
    }
    if (c == '\n') return;
    if (c != '\r') {
      line_.push_back(static_cast<char>(c));
      return;
    }
    in_text_ = line_.rfind("AT+CMGS=", 0) == 0;
    Answer(line_);
    line_.clear();
  }
  std::string TakeOutput() override { return std::exchange(output_, {}); }

 private:
  void Answer(const std::string& what) {
    const auto it = replies.find(what);
    const Reply reply = it == replies.end() ? Reply{"\r\nERROR\r\n"} : it->second;
    if (reply.delay_s == 0) {
      output_ += reply.text;
    } else {
      due_ = {now_ + sim::Us(reply.delay_s), reply.text};
    }
    gone_ = gone_ || what == drops_after;
  }
  bool gone_ = false;
  int64_t now_ = 0;
  std::string line_, output_;
  bool in_text_ = false;
  std::optional<std::pair<int64_t, std::string>> due_;
  int64_t next_babble_ = 0;
};

// A modem of few words that sends: every answer as terse as the standard allows.
std::map<std::string, ScriptedGsm::Reply> Sends() {
  return {{"AT", {"\r\nOK\r\n"}},
          {"ATE0", {"\r\nOK\r\n"}},
          {"AT+CMEE=1", {"\r\nOK\r\n"}},
          {"AT+CPIN?", {"\r\n+CPIN: READY\r\n\r\nOK\r\n"}},
          {"AT+CREG?", {"\r\n+CREG: 0,1\r\n\r\nOK\r\n"}},
          {"AT+CMGF=1", {"\r\nOK\r\n"}},
          {"AT+CSCS=\"GSM\"", {"\r\nOK\r\n"}},
          {"AT+CMGS=\"+12175550101\"", {"\r\n> "}},
          {"message", {"\r\n+CMGS: 7\r\n\r\nOK\r\n", 3}}};
}

struct Sent {
  TextMessageResult result;
  std::string taken;
  bool open_after = true;
  std::vector<sim::PortCall> calls;
};

Sent Send(ScriptedGsm& gsm, const Text& number = "+12175550101",
          const Text& text = "Code 123456 @ board_1", const Text& secret = {},
          int64_t* took_us = nullptr) {
  sim::SimBench b;
  sim::SimPort port(gsm);
  b.clock.AddSource(port);
  Sent sent;
  b.Run([&](Door& door) { sent.result = SendTextMessage(door, port, number, text, secret); });
  sent.taken = gsm.taken;
  sent.open_after = port.open();
  sent.calls = port.calls();
  if (took_us != nullptr) *took_us = b.clock.now_us();
  return sent;
}

const std::string kCommands =
    "AT\rATE0\rAT+CMEE=1\rAT+CPIN?\rAT+CREG?\rAT+CMGF=1\rAT+CSCS=\"GSM\"\r"
    "AT+CMGS=\"+12175550101\"\r";

TEST(SendTextMessage, SendsTheCommandsTheNumberAndTheTextInGsmCodesAndNothingElse) {
  ScriptedGsm gsm;
  gsm.replies = Sends();
  const Sent sent = Send(gsm);
  EXPECT_TRUE(sent.result.Sent) << sent.result.Answer;
  EXPECT_EQ(sent.result.Answer, "+CMGS: 7");
  EXPECT_EQ(sent.taken, kCommands + std::string("Code 123456 \0 board\x11"
                                                "1\x1A",
                                                22));
  EXPECT_FALSE(sent.open_after);
  EXPECT_EQ(sent.calls.front().what, "Initialise");
  EXPECT_EQ(sent.calls.back().what, "Deinitialise");
}

TEST(SendTextMessage, ReadsPastEchoesUnaskedReportsAndOddLineEnds) {
  ScriptedGsm gsm;
  gsm.replies = Sends();
  // An echo still on at first, bare CRs and LFs, blank lines, reports nobody asked for (a
  // status-only +CREG among them), trailing blanks, the long form of +CREG.
  gsm.replies["AT"] = {"AT\r\r\n\r\nOK\r\n"};
  gsm.replies["ATE0"] = {"ATE0\r\rOK\r"};
  gsm.replies["AT+CPIN?"] = {"\n^RSSI: 14\n+CPIN:READY  \n\nOK\n"};
  gsm.replies["AT+CREG?"] = {"\r\n+CREG: 2\r\nRING\r\n+CREG: 2,5,\"00A1\",\"1234\"\r\nOK  \r\n"};
  gsm.replies["message"] = {"\r\n+CMTI: \"SM\",3\r\n+CMGS: 200\r\nOK\r\n", 1};
  const Sent sent = Send(gsm);
  EXPECT_TRUE(sent.result.Sent) << sent.result.Answer;
  EXPECT_EQ(sent.result.Answer, "+CMGS: 200");
}

TEST(SendTextMessage, ARefusalEndsItWithTheModemsLineAsReceived) {
  // Plain texts only: GCC 12 at -O3 warns that strings in an array of aggregates may be used
  // uninitialized on the path where building a later element throws (-Wmaybe-uninitialized).
  const std::string babble = std::string(500, 'x') + "\r\n";
  struct Case {
    const char* command;
    const char* reply;
    double delay_s;
    const char* answer;
    bool cancelled;  // an Esc went after the text was begun
  } cases[] = {
      {"AT", "\r\nERROR\r\n", 0, "ERROR", false},
      {"AT+CPIN?", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n", 0, "+CPIN: SIM PUK", false},
      {"AT+CPIN?", "\r\nOK\r\n", 0, "No answer from the GSM modem to AT+CPIN?", false},
      {"AT+CREG?", "\r\n+CREG: 0,3\r\n\r\nOK\r\n", 0, "+CREG: 0,3", false},
      {"AT+CREG?", "\r\n+CREG: 1\r\n\r\nOK\r\n", 0, "No answer from the GSM modem to AT+CREG?",
       false},
      {"AT+CMGF=1", "\r\n+CME ERROR: 3\r\n", 0, "+CME ERROR: 3", false},
      {"AT+CMGS=\"+12175550101\"", "\r\n+CMS ERROR: 330\r\n", 0, "+CMS ERROR: 330", false},
      {"AT+CMGS=\"+12175550101\"", "\r\n>", 0,
       "No answer from the GSM modem to AT+CMGS=\"+12175550101\"", true},
      {"message", "\r\n+CMS ERROR: 38\r\n", 5, "+CMS ERROR: 38", false},
      {"message", "\r\n+CMS ERROR: 38\x07\r\n", 0, "+CMS ERROR: 38\x07", false},
      {"message", "", 0, "No answer from the GSM modem to the message", false},
      {"AT+CSCS=\"GSM\"", babble.c_str(), 0, "No answer from the GSM modem to AT+CSCS=\"GSM\"",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.answer);
    ScriptedGsm gsm;
    gsm.replies = Sends();
    gsm.replies[c.command] = {c.reply, c.delay_s};
    const Sent sent = Send(gsm);
    EXPECT_FALSE(sent.result.Sent);
    EXPECT_EQ(sent.result.Answer, c.answer);
    EXPECT_EQ(sent.taken.back() == '\x1B', c.cancelled) << sent.taken;
    EXPECT_FALSE(sent.open_after);
  }
}

TEST(SendTextMessage, AnAnswerLineIsKeptToItsFirstCharacters) {
  ScriptedGsm gsm;
  gsm.replies = Sends();
  gsm.replies["AT+CMGF=1"] = {"\r\n+CME ERROR: " + std::string(300, '9') + "\r\n"};
  const Sent sent = Send(gsm);
  EXPECT_EQ(sent.result.Answer, "+CME ERROR: " + std::string(kMaxGsmLine - 12, '9'));
}

// The modem may repeat the message in what it says (its error line, an echo): the code never
// comes back, not even its beginning where a long line was cut.
TEST(SendTextMessage, TheCodeIsMaskedInTheModemsWords) {
  const std::string cut_before = "+CMS ERROR: 500 " + std::string(kMaxGsmLine - 16 - 3, 'x');
  struct Case {
    const char* command;
    std::string reply;
    std::string answer;
  } cases[] = {
      {"message", "\r\n+CMS ERROR: 500 Code 123456 @ board_1\r\n",
       "+CMS ERROR: 500 Code ****** @ board_1"},
      {"message", "\r\n" + cut_before + "123456 and more\r\n", cut_before + "******"},
      {"AT+CMGS=\"+12175550101\"", "\r\n+CMS ERROR: 123456 123456\r\n",
       "+CMS ERROR: ****** ******"},
      {"message", "Code 123456 @ board_1\r\n+CMGS: 123456\r\nOK\r\n", "+CMGS: ******"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ScriptedGsm gsm;
    gsm.replies = Sends();
    gsm.replies[c.command] = {c.reply};
    const Sent sent = Send(gsm, "+12175550101", "Code 123456 @ board_1", "123456");
    EXPECT_EQ(sent.result.Answer, c.answer);
  }
}

// Every line is read as it comes: a line of a megabyte is cut to its first characters, and the
// answer after it still found.
TEST(SendTextMessage, TheAnswerAfterAVeryLongLineIsSeen) {
  ScriptedGsm gsm;
  gsm.replies = Sends();
  gsm.replies["message"] = {"\r\n^REPORT: " + std::string(1 << 20, 'x') + "\r\n+CMGS: 9\r\nOK\r\n",
                            1};
  const Sent sent = Send(gsm);
  EXPECT_TRUE(sent.result.Sent) << sent.result.Answer;
  EXPECT_EQ(sent.result.Answer, "+CMGS: 9");
}

// A line that goes (a network port's connection closed) ends the wait at once, with why; what
// the modem said before it went is still read.
TEST(SendTextMessage, ALineThatGoesEndsTheWaitAtOnceWithItsReason) {
  // Plain texts only: GCC 12 at -O3 takes an array of strings in aggregates for uninitialised.
  struct Case {
    const char* drops_after;
    const char* reply;  // what the modem says to that command before it goes
    bool sent;
    const char* answer;
  } cases[] = {
      {"message", "", false, "The GSM modem's line has gone: the modem went away"},
      {"AT+CPIN?", "", false, "The GSM modem's line has gone: the modem went away"},
      {"AT+CMGS=\"+12175550101\"", "\r\n+CMS ERROR: 330\r\n", false, "+CMS ERROR: 330"},
      {"message", "\r\n+CMGS: 7\r\n\r\nOK\r\n", true, "+CMGS: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drops_after) + " " + c.answer);
    ScriptedGsm gsm;
    gsm.replies = Sends();
    gsm.replies[c.drops_after] = {c.reply, 0};
    gsm.drops_after = c.drops_after;
    int64_t took_us = 0;
    const Sent sent = Send(gsm, "+12175550101", "x", {}, &took_us);
    EXPECT_EQ(sent.result.Sent, c.sent);
    EXPECT_EQ(sent.result.Answer, c.answer);
    EXPECT_LT(took_us, 100'000);  // not the command's 5 s, nor the network's 60
    EXPECT_FALSE(sent.open_after);
  }
}

TEST(SendTextMessage, AModemThatBabblesWithoutEndCannotHoldTheWait) {
  ScriptedGsm gsm;
  gsm.replies = Sends();
  gsm.babble = "^BOOT:1234,0,0,0,72\r\n";
  gsm.replies.erase("AT");   // ERROR: an answer
  gsm.replies["AT"] = {""};  // no final line, only the babble
  sim::SimBench b;
  sim::SimPort port(gsm);
  b.clock.AddSource(port);
  TextMessageResult result;
  b.Run([&](Door& door) { result = SendTextMessage(door, port, "+12175550101", "x"); });
  EXPECT_EQ(result.Answer, "No answer from the GSM modem to AT");
  EXPECT_EQ(b.clock.now_us() / 1'000'000, kGsmCommandUs / 1'000'000);
}

TEST(SendTextMessage, NothingGoesOutForANumberOrATextThatDoesNotPass) {
  for (const auto& [number, text] : {std::pair<Text, Text>{"12175550101", "x"},
                                     {"+1217555\r0101", "x"},
                                     {"+", "x"},
                                     {"+12175550101", "a`b"},
                                     {"+12175550101", Text(161, 'a')}}) {
    ScriptedGsm gsm;
    gsm.replies = Sends();
    const Sent sent = Send(gsm, number, text);
    EXPECT_FALSE(sent.result.Sent) << number;
    EXPECT_EQ(sent.taken, "") << number;
    EXPECT_TRUE(sent.calls.empty()) << number;
  }
}

TEST(SendTextMessage, APortThatDoesNotOpenIsNotSentWithItsReason) {
  ScriptedGsm gsm;
  sim::SimBench b;
  sim::SimPort port(gsm, {.driver_present = false, .error = "/dev/ttyUSB2: No such device"});
  TextMessageResult result;
  b.Run([&](Door& door) { result = SendTextMessage(door, port, "+12175550101", "x"); });
  EXPECT_FALSE(result.Sent);
  EXPECT_EQ(result.Answer, "SMSDEVICE could not be opened: /dev/ttyUSB2: No such device");
}

// A stop signal while the modem holds a text begun: the text is cancelled, not sent half, and
// the port is closed before the ending goes on.
TEST(SendTextMessage, AStopSignalCancelsATextBegunAndClosesThePort) {
  ScriptedGsm gsm;
  gsm.replies = Sends();
  gsm.replies["AT+CMGS=\"+12175550101\""] = {"\r\n> ", 3};
  sim::SimBench b;
  sim::SimPort port(gsm);
  b.clock.AddSource(port);
  bool stopped = false;
  b.door.platform.StopSignal = [&stopped]() -> const char* {
    return stopped ? "SIGTERM" : nullptr;
  };
  b.terminal.AddKeyboard().At(1).Do([&stopped] { stopped = true; });
  const sim::Outcome out =
      b.Run([&](Door& door) { SendTextMessage(door, port, "+12175550101", "x"); });
  EXPECT_EQ(out.errorlevel, 9);
  EXPECT_EQ(gsm.taken, kCommands + "\x1B");
  EXPECT_FALSE(port.open());
}

}  // namespace
}  // namespace rv
