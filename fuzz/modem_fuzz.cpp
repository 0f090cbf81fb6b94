// The modem result parser: WaitModemResult reading any bytes a modem (or line noise) may send,
// at any moments, with the carrier coming and going. The wait must end by itself, change the
// attempt count by at most the one attempt a NO DIAL TONE gives back, report a connection only
// with the carrier up, and tell a result only when the modem said it: BUSY for BUSY, VOICE for
// VOICE (ending the wait only when asked to).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "door/door.h"
#include "fuzz_util.h"
#include "host/host.h"
#include "modem/modem.h"
#include "sim/fake_terminal.h"
#include "sim/virtual_clock.h"

namespace {

using rv::fuzz::Check;
using rv::fuzz::Escaped;

// A modem that says exactly what the input says, when it says it.
class ScriptedModem : public rv::SerialPort, public rv::sim::EventSource {
 public:
  struct Step {
    std::string bytes;
    bool carrier = false;
  };
  void Add(int64_t us, Step step) { steps_.emplace(us, std::move(step)); }
  int64_t LastUs() const { return steps_.empty() ? 0 : steps_.rbegin()->first; }
  bool CarrierEverUp() const { return carrier_seen_; }

  bool Initialise() override { return true; }
  void Deinitialise() override {}
  void SetSpeed(uint8_t, unsigned) override {}
  rv::PortStatus Status() override {
    carrier_seen_ |= carrier_;
    return {carrier_, true, 0};
  }
  void SetDtr(bool) override {}
  void PurgeInput() override { rx_.clear(); }
  bool TransmitNoWait(uint8_t) override { return true; }
  bool PeekInput() override { return !rx_.empty(); }
  uint8_t ReceiveChar() override {
    const uint8_t c = rx_.front();
    rx_.pop_front();
    return c;
  }

  std::optional<int64_t> NextEventUs() const override {
    if (steps_.empty()) return std::nullopt;
    return steps_.begin()->first;
  }
  void AdvanceTo(int64_t us) override {
    while (!steps_.empty() && steps_.begin()->first <= us) {
      const Step& step = steps_.begin()->second;
      rx_.insert(rx_.end(), step.bytes.begin(), step.bytes.end());
      carrier_ = step.carrier;
      steps_.erase(steps_.begin());
    }
  }

 private:
  std::multimap<int64_t, Step> steps_;
  std::deque<uint8_t> rx_;
  bool carrier_ = false;
  bool carrier_seen_ = false;
};

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ScriptedModem modem;
  rv::sim::FakeTerminal terminal;
  rv::sim::VirtualClock clock;
  clock.AddSource(modem);
  clock.AddSource(terminal);
  // The wait reaches no file: the real seam, never touched.
  static const std::unique_ptr<rv::Files> files = rv::MakeHostFiles();
  rv::Door door(rv::Platform{modem, terminal, clock, *files, {}});

  rv::Settings& s = door.settings;
  const bool voice_ends_wait = in.ConsumeBool();
  s.ModemTimeout = in.ConsumeIntegralInRange<int>(0, 1200) / 10.0f;
  door.dialer.AttemptCount = in.ConsumeIntegralInRange<int16_t>(0, 5);
  door.dialer.NoDialToneInARow = in.ConsumeIntegralInRange<int>(0, rv::kNoDialToneGiveBacks);
  door.validation.ChosenNumber = "217-555-0101";
  door.validation.DialNumber = "5550101";
  door.driver.PortOpen = true;

  std::string everything;
  int64_t at = 0;
  size_t bytes = 0;
  while (in.remaining_bytes() > 0) {
    at += in.ConsumeIntegralInRange<int64_t>(0, 20'000'000);
    ScriptedModem::Step step;
    step.carrier = in.ConsumeBool();
    step.bytes = in.ConsumeRandomLengthString(600);
    everything += step.bytes;
    bytes += step.bytes.size();
    modem.Add(at, std::move(step));
  }

  const int16_t attempts_before = door.dialer.AttemptCount;
  const rv::ModemResult result = rv::WaitModemResult(door, voice_ends_wait);
  const std::string where = " (result " + std::to_string(static_cast<int>(result)) + ") for \"" +
                            Escaped(everything.substr(0, 200)) + "\"";

  rv::fuzz::Trace("run" + where);
  // Each byte costs at most the tick that the burst pauses after it; then the limit, and the
  // two seconds that follow a carrier.
  const int64_t bound = modem.LastUs() + static_cast<int64_t>(bytes) * rv::kMicrosPerTick +
                        static_cast<int64_t>(s.ModemTimeout * 1e6) + 3'000'000;
  Check(clock.now_us() <= bound, "the wait ran until " + std::to_string(clock.now_us()) + where);
  const int delta = door.dialer.AttemptCount - attempts_before;
  Check(delta == 0 || delta == -1, "the attempt count moved by " + std::to_string(delta) + where);
  Check(!door.dialer.Connected || modem.CarrierEverUp(), "connected without a carrier" + where);
  Check(door.dialer.Connected == (result == rv::ModemResult::kConnect),
        "connected and the result disagree" + where);
  const std::string heard = Upper(everything);
  const auto said = [&heard](const char* word) { return heard.find(word) != std::string::npos; };
  Check(result != rv::ModemResult::kBusy || said("BUSY"), "BUSY that nobody said" + where);
  Check(result != rv::ModemResult::kVoice || said("VOICE"), "VOICE that nobody said" + where);
  Check(result != rv::ModemResult::kNoDialTone || said("NO DIAL TONE"),
        "NO DIAL TONE that nobody said" + where);
  return 0;
}
