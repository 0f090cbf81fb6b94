// The GSM modem's answers: SendTextMessage reading any bytes a modem may send in answer to each
// line the door gives it, after any delay. The exchange must end by itself within its
// deadlines, close the port, send the modem nothing but a prefix of its own commands, the
// number and the text (and Esc only to cancel a text begun), call a message sent only once all
// of that went, and report as the modem's answer only a line the modem sent, without its line
// end, bounded, and with the code masked.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "door/door.h"
#include "fuzz_util.h"
#include "modem/sms.h"
#include "sim/bench.h"
#include "sim/line_model.h"
#include "util/one_time_code.h"

namespace {

using rv::fuzz::Check;
using rv::fuzz::Escaped;

// A modem whose answer to the k-th line the door ends (a command's CR, the text's Ctrl-Z or
// Esc) is the k-th reply of the input, after its delay.
class ReplyingGsm : public rv::sim::LineModel {
 public:
  struct Reply {
    int64_t delay_us;
    std::string bytes;
  };
  std::deque<Reply> replies;
  std::string taken, said;

  void AdvanceTo(int64_t us) override {
    now_ = std::max(now_, us);
    while (!due_.empty() && due_.begin()->first <= now_) {
      output_ += due_.begin()->second;
      said += due_.begin()->second;
      due_.erase(due_.begin());
    }
  }
  std::optional<int64_t> NextEventUs() const override {
    if (due_.empty()) return std::nullopt;
    return std::max(due_.begin()->first, now_);
  }
  int64_t now() const override { return now_; }
  void Receive(uint8_t c) override {
    taken.push_back(static_cast<char>(c));
    const bool ends = in_text_ ? c == 0x1A || c == 0x1B : c == '\r';
    if (!in_text_ && c != '\r') line_.push_back(static_cast<char>(c));
    if (!ends) return;
    in_text_ = !in_text_ && line_.rfind("AT+CMGS=", 0) == 0;
    line_.clear();
    if (replies.empty()) return;
    due_.emplace(now_ + replies.front().delay_us, std::move(replies.front().bytes));
    replies.pop_front();
  }
  std::string TakeOutput() override { return std::exchange(output_, {}); }

 private:
  int64_t now_ = 0;
  bool in_text_ = false;
  std::string line_, output_;
  std::multimap<int64_t, std::string> due_;
};

const std::string kNumber = "+12175550101";
const std::string kCode = "123456";
const std::string kText = "Board: your code is " + kCode + " @_$";
const std::string kCommands =
    "AT\rATE0\rAT+CMEE=1\rAT+CPIN?\rAT+CREG?\rAT+CMGF=1\rAT+CSCS=\"GSM\"\rAT+CMGS=\"" + kNumber +
    "\"\r";
const std::string kWhole =
    kCommands + "Board: your code is 123456 " + std::string(1, '\0') + "\x11\x02" + "\x1A";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ReplyingGsm gsm;
  while (in.remaining_bytes() > 0 && gsm.replies.size() < 16) {
    ReplyingGsm::Reply reply;
    reply.delay_us = in.ConsumeIntegralInRange<int64_t>(0, 70'000) * 1000;
    reply.bytes = in.ConsumeRandomLengthString(300);
    gsm.replies.push_back(std::move(reply));
  }
  rv::sim::SimBench bench(rv::sim::kInMemory);
  rv::sim::SimPort port(gsm);
  bench.clock.AddSource(port);
  rv::TextMessageResult result;
  bench.Run(
      [&](rv::Door& door) { result = rv::SendTextMessage(door, port, kNumber, kText, kCode); });

  const std::string where = " (sent " + std::to_string(result.Sent) + ", answer \"" +
                            Escaped(result.Answer) + "\") after \"" +
                            Escaped(gsm.said.substr(0, 300)) + "\"";
  rv::fuzz::Trace("run" + where);
  // Eight commands of 5 s at most each, the prompt's 5 s, the network's 60 s.
  Check(bench.clock.now_us() <= 9 * rv::kGsmCommandUs + rv::kGsmSendUs,
        "the exchange ran until " + std::to_string(bench.clock.now_us()) + where);
  Check(!port.open() && !port.calls().empty() && port.calls().back().what == "Deinitialise",
        "the port was left open" + where);
  // A prefix of the door's own bytes, and Esc only once the text could have begun.
  std::string taken = gsm.taken;
  const bool cancelled = !taken.empty() && taken.back() == '\x1B';
  if (cancelled) taken.pop_back();
  Check(kWhole.compare(0, taken.size(), taken) == 0,
        "the modem was sent \"" + Escaped(gsm.taken) + "\"" + where);
  Check(!cancelled || taken.size() >= kCommands.size(), "an Esc before the text" + where);
  Check(!result.Sent || (gsm.taken == kWhole), "sent without the whole message" + where);
  // The answer: a line the modem sent, or the door's own words for none.
  Check(result.Answer.find_first_of("\r\n") == std::string::npos, "a line end in" + where);
  const bool own = result.Answer.rfind("No answer from the GSM modem to ", 0) == 0;
  if (!own && !result.Answer.empty()) {
    // A line cut after a beginning of the code has that beginning masked: 5 more at most.
    Check(result.Answer.size() <= rv::kMaxGsmLine + 5, "an answer too long" + where);
    // One of the modem's lines as the door keeps it (after the text prompt "> " that may begin
    // it): its first characters, the code masked.
    bool said = false;
    std::string line;
    const auto kept_as = [&](const std::string& whole) {
      const bool cut = whole.size() > rv::kMaxGsmLine;
      std::string kept = whole.substr(0, rv::kMaxGsmLine);
      rv::MaskCode(kept, kCode, cut);
      return !whole.empty() && kept == result.Answer;
    };
    for (const char ch : gsm.said + "\n") {
      if (ch != '\r' && ch != '\n') {
        line.push_back(ch);
        continue;
      }
      said = said || kept_as(line) || (line.rfind("> ", 0) == 0 && kept_as(line.substr(2)));
      line.clear();
    }
    Check(said, "an answer nobody said" + where);
  }
  Check(result.Answer.find(kCode) == std::string::npos, "the code in the answer" + where);
  Check(result.Sent || !result.Answer.empty(), "not sent and no reason" + where);
  return 0;
}
