// The dialer against the simulated modem on the virtual clock: the bytes the modem takes and
// their times, what each dial result does to the wait and to the attempt count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "door/door.h"
#include "modem/modem.h"
#include "sim/bench.h"

namespace rv {
namespace {

using sim::DialOutcome;
using sim::SimBench;
using sim::Us;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int64_t kTick = kMicrosPerTick;
constexpr int64_t kSecond = 18 * kTick;

// The bytes the modem took in command mode, each with its time since `from`.
std::vector<std::pair<int64_t, std::string>> BytesSince(const SimBench& bench, int64_t from) {
  std::vector<std::pair<int64_t, std::string>> out;
  for (const sim::SentByte& b : bench.modem.sent()) {
    if (!b.to_caller) out.emplace_back(b.us - from, std::string(1, static_cast<char>(b.byte)));
  }
  return out;
}

using sim::Count;

// ----- ResetModem: which strings go out, in what pieces, with which pauses.

struct ResetCase {
  const char* name;
  Text reset, init, slow;
  // Each byte with its time in ticks after the start; then the time ResetModem took.
  std::vector<std::pair<int64_t, std::string>> bytes;
  int64_t took;
};

void PrintTo(const ResetCase& c, std::ostream* os) {
  *os << c.name;
}

class ResetModemTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetModemTest, SendsTheStringsWithTheirPauses) {
  const ResetCase& c = GetParam();
  SimBench bench;
  bench.modem.options().caller_on_line = false;
  bench.door.settings.ModemReset = c.reset;
  bench.door.settings.ModemInit = c.init;
  bench.door.settings.SlowModem = c.slow;
  int64_t start = 0, end = 0;
  const sim::Outcome out = bench.Run([&](Door& door) {
    start = door.clock().MonotonicUs();
    ResetModem(door);
    end = door.clock().MonotonicUs();
  });
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_EQ(BytesSince(bench, start), c.bytes) << bench.Report();
  EXPECT_EQ(end - start, c.took);
  EXPECT_EQ(out.local, "");
}

std::vector<std::pair<int64_t, std::string>> At(int64_t us, const std::string& text,
                                                int64_t step = 0) {
  std::vector<std::pair<int64_t, std::string>> out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.emplace_back(us + static_cast<int64_t>(i) * step, text.substr(i, 1));
  }
  return out;
}

std::vector<std::pair<int64_t, std::string>> Join(std::vector<std::pair<int64_t, std::string>> a,
                                                  std::vector<std::pair<int64_t, std::string>> b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ResetModemTest,
    ::testing::Values(
        // Reset string, a second's pause, then the init string in one piece and a second more.
        ResetCase{"ResetAndFastInit", "ATZ\r", "ATM0\rATX4\r", "OFF",
                  Join(At(0, "ATZ\r"), At(kSecond, "ATM0\rATX4\r")), 2 * kSecond},
        // No MODEMRESET line: nothing sent, the pause stays; no SLOWMODEM line: one character
        // every 3 ticks, the last one followed by its pause too; no LF is added.
        ResetCase{"AbsentResetSlowInit", "", "AT\rATE0\r", "", At(kSecond, "AT\rATE0\r", 3 * kTick),
                  kSecond + 8 * 3 * kTick},
        // NOATZ leaves the reset step out, pause included.
        ResetCase{"NoAtzFastInit", "NOATZ", "ATE0\r", "OFF", At(0, "ATE0\r"), kSecond},
        // Any SLOWMODEM value but OFF is slow.
        ResetCase{"NoAtzSlowInit", "NOATZ", "AT\r", "YES", At(0, "AT\r", 3 * kTick), 9 * kTick},
        // An empty init string sent slowly takes no time; sent in one piece it still pauses.
        ResetCase{"NothingAtAll", "NOATZ", "", "", {}, 0},
        ResetCase{"EmptyFastInit", "NOATZ", "", "OFF", {}, kSecond}),
    [](const auto& test) { return std::string(test.param.name); });

// ----- One dial and its wait.

struct Dial {
  SimBench bench;
  int64_t wait_start = 0, wait_end = 0;
  ModemResult result = ModemResult::kTimeout;  // of the last wait

  Dial() {
    bench.modem.options().caller_on_line = false;  // the caller was hung up before the dial
    Settings& s = bench.door.settings;
    s.DialPrefix = "ATDT";
    s.ModemSuffix = "";
    s.MaxAttempts = 3;
    s.ModemTimeout = 60;
    s.LogPath = "rv.log";
    bench.door.exit_info = sim::MakeExitInfo({.baud = 2400, .name = "John Doe"});
    bench.door.validation.ChosenNumber = "555-1234";
    bench.door.validation.DialNumber = "5551234";
    auto& record = bench.door.validation.PhoneLogRecord;
    const Text name = "John Doe";
    record[12] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 13);
  }

  sim::Outcome Once() {
    return bench.Run([&](Door& door) {
      DialCaller(door);
      wait_start = door.clock().MonotonicUs();
      result = WaitModemResult(door, door.settings.BadNumberGiven);
      wait_end = door.clock().MonotonicUs();
    });
  }

  // The callback's loop, without its hang-ups between the attempts.
  sim::Outcome Loop() {
    return bench.Run([&](Door& door) {
      while (!door.dialer.Connected && door.dialer.AttemptCount < door.settings.MaxAttempts) {
        DialCaller(door);
        result = WaitModemResult(door, door.settings.BadNumberGiven);
      }
    });
  }
};

struct WaitCase {
  const char* name;
  DialOutcome outcome;
  double timeout = 60;
  bool lowercase = false;
  bool echo = false;
  bool connected = false;
  int attempts = 1;  // AttemptCount after the wait
  // The wait's length, from its start.
  int64_t min_us, max_us;
  const char* shown = "";  // what the local screen shows of the modem's text
  ModemResult result = ModemResult::kTimeout;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class WaitModemResultTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitModemResultTest, TellsTheOutcomes) {
  const WaitCase& c = GetParam();
  Dial d;
  d.bench.modem.options().lowercase_results = c.lowercase;
  d.bench.modem.options().echo = c.echo;
  d.bench.door.settings.ModemTimeout = static_cast<float>(c.timeout);
  d.bench.modem.AddDialOutcome(c.outcome);
  const sim::Outcome out = d.Once();
  ASSERT_EQ(out.errorlevel, std::nullopt) << d.bench.Report();
  EXPECT_EQ(d.bench.door.dialer.Connected, c.connected) << d.bench.Report();
  EXPECT_EQ(d.bench.door.dialer.AttemptCount, c.attempts);
  EXPECT_EQ(d.result, c.result);
  const int64_t took = d.wait_end - d.wait_start;
  EXPECT_GE(took, c.min_us) << d.bench.Report();
  EXPECT_LE(took, c.max_us) << d.bench.Report();
  // The dial line, then the modem's text right behind it, upper-cased.
  EXPECT_EQ(out.local, std::string("Calling John Doe at 5551234 : Attempt # 1 ") + c.shown);
  EXPECT_EQ(out.to_caller, "");
}

// A result burst "\r\nTEXT\r\n" is read with a tick's pause per character.
constexpr int64_t Burst(size_t text) {
  return static_cast<int64_t>(text + 4) * kTick;
}
// A wait that runs out ends at the first time test after the limit: within one pass.
constexpr int64_t kPass = 20'000;

INSTANTIATE_TEST_SUITE_P(
    Results, WaitModemResultTest,
    ::testing::Values(
        WaitCase{.name = "BusyEndsTheWaitAtOnce",
                 .outcome = DialOutcome::Busy(5),
                 .min_us = Us(5) + Burst(4),
                 .max_us = Us(5) + Burst(4),
                 .shown = "\r\nBUSY\r\n",
                 .result = ModemResult::kBusy},
        WaitCase{.name = "LowerCaseBusy",
                 .outcome = DialOutcome::Busy(5),
                 .lowercase = true,
                 .min_us = Us(5) + Burst(4),
                 .max_us = Us(5) + Burst(4),
                 .shown = "\r\nBUSY\r\n",
                 .result = ModemResult::kBusy},
        // The echo of the dial command is purged before the wait looks at anything.
        WaitCase{.name = "EchoIsPurged",
                 .outcome = DialOutcome::Busy(5),
                 .echo = true,
                 .min_us = Us(5) + Burst(4),
                 .max_us = Us(5) + Burst(4),
                 .shown = "\r\nBUSY\r\n",
                 .result = ModemResult::kBusy},
        // The attempt is given back, and BUSY in the same burst ends the wait.
        WaitCase{.name = "NoDialToneAndBusyInOneBurst",
                 .outcome = {DialOutcome::kBusy, Us(2), "NO DIAL TONE\r\nBUSY"},
                 .attempts = 0,
                 .min_us = Us(2) + Burst(18),
                 .max_us = Us(2) + Burst(18),
                 .shown = "\r\nNO DIAL TONE\r\nBUSY\r\n",
                 .result = ModemResult::kBusy},
        WaitCase{.name = "LowerCaseNoDialToneAndBusy",
                 .outcome = {DialOutcome::kBusy, Us(2), "No Dial Tone\r\nBusy"},
                 .lowercase = true,
                 .attempts = 0,
                 .min_us = Us(2) + Burst(18),
                 .max_us = Us(2) + Burst(18),
                 .shown = "\r\nNO DIAL TONE\r\nBUSY\r\n",
                 .result = ModemResult::kBusy},
        // NO DIAL TONE alone does not end the wait: the time limit does.
        WaitCase{.name = "NoDialToneWaitsOutTheLimit",
                 .outcome = DialOutcome::NoDialTone(2),
                 .timeout = 10,
                 .attempts = 0,
                 .min_us = Us(10),
                 .max_us = Us(10) + kPass,
                 .shown = "\r\nNO DIAL TONE\r\n",
                 .result = ModemResult::kNoDialTone},
        // Carrier with its result text, and carrier alone: both connect, 2 seconds later.
        WaitCase{.name = "ConnectText",
                 .outcome = DialOutcome::Connect(20),
                 .connected = true,
                 .min_us = Us(20) + Burst(12) + 2 * kSecond,
                 .max_us = Us(20) + Burst(12) + 2 * kSecond,
                 .shown = "\r\nCONNECT 2400\r\n",
                 .result = ModemResult::kConnect},
        WaitCase{.name = "CarrierWithoutText",
                 .outcome = DialOutcome::Connect(20, ""),
                 .connected = true,
                 .min_us = Us(20) + 2 * kSecond,
                 .max_us = Us(20) + 2 * kSecond,
                 .result = ModemResult::kConnect},
        // The modem's no-answer report is only shown; the time limit ends the wait.
        WaitCase{.name = "NoCarrierWaitsOutTheLimit",
                 .outcome = DialOutcome::NoAnswer(45),
                 .min_us = Us(60),
                 .max_us = Us(60) + kPass,
                 .shown = "\r\nNO CARRIER\r\n",
                 .result = ModemResult::kNoCarrier},
        // Without a BADNUMBER keyword VOICE is text like any other.
        WaitCase{.name = "VoiceWithoutBadNumber",
                 .outcome = DialOutcome::Voice(10),
                 .timeout = 30,
                 .min_us = Us(30),
                 .max_us = Us(30) + kPass,
                 .shown = "\r\nVOICE\r\n",
                 .result = ModemResult::kVoice},
        WaitCase{.name = "SilenceWithTimeoutZero",
                 .outcome = DialOutcome::Silence(),
                 .timeout = 0,
                 .min_us = 1,
                 .max_us = kPass},
        // A carrier that comes while the first pass waits is still too late for a zero limit.
        WaitCase{.name = "TimeoutZeroMissesALateCarrier",
                 .outcome = DialOutcome::Connect(0.01, ""),
                 .timeout = 0,
                 .min_us = 1,
                 .max_us = kPass}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WaitModemResult, MidnightDoesNotStopTheClock) {
  Dial d;
  d.bench.clock.SetStart({1995, 6, 15, 23, 59, 50});
  d.bench.door.settings.ModemTimeout = 30;
  d.bench.modem.AddDialOutcome(DialOutcome::Silence());
  const sim::Outcome out = d.Once();
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_GE(d.wait_end - d.wait_start, Us(30));
  EXPECT_LE(d.wait_end - d.wait_start, Us(30) + kPass);
}

TEST(WaitModemResult, LongBurstIsReadWholeButOnlyItsHeadExamined) {
  Dial d;
  d.bench.door.settings.ModemTimeout = 120;
  // BUSY beyond the kept head of the burst is not seen; the whole burst is still consumed.
  const std::string noise(kMaxModemBurst + 100, 'x');
  d.bench.modem.AddDialOutcome({DialOutcome::kBusy, Us(1), noise + "BUSY"});
  const sim::Outcome out = d.Once();
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_FALSE(d.bench.door.dialer.Connected);
  EXPECT_EQ(d.bench.door.dialer.AttemptCount, 1);
  EXPECT_GE(d.wait_end - d.wait_start, Us(120)) << "the hidden BUSY ended the wait";
  EXPECT_EQ(Count(out.local, "X"), kMaxModemBurst - 2);  // after "\r\n"
  EXPECT_THAT(out.local, Not(HasSubstr("BUSY")));
  EXPECT_FALSE(d.bench.port.PeekInput()) << "the rest of the burst was left unread";
}

// A modem that never stops sending must not hold the wait past its limit.
TEST(WaitModemResult, EndlessStreamIsCutAtTheLimit) {
  Dial d;
  d.bench.door.settings.ModemTimeout = 30;
  d.bench.modem.AddDialOutcome(DialOutcome::Silence());
  // Twelve bytes every 50 ms: more than one per tick, for ten minutes.
  for (int i = 1; i <= 12000; ++i) d.bench.modem.AddResultAt(i * 0.05, "NOISE123");
  const sim::Outcome out = d.Once();
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_FALSE(d.bench.door.dialer.Connected);
  EXPECT_GE(d.wait_end - d.wait_start, Us(30));
  EXPECT_LE(d.wait_end - d.wait_start, Us(30) + kTick);
}

// ----- The dial command and the attempt accounting over several attempts.

std::vector<std::string> AttemptNumbers(const std::string& local) {
  std::vector<std::string> numbers;
  const std::string key = "Calling John Doe at 5551234 : Attempt #";
  for (size_t at = local.find(key); at != std::string::npos; at = local.find(key, at + 1)) {
    const size_t from = at + key.size();
    numbers.push_back(local.substr(from, local.find(' ', from + 1) - from));
  }
  return numbers;
}

TEST(DialCaller, BusyThreeTimesUsesUpThreeAttempts) {
  Dial d;
  for (int i = 0; i < 3; ++i) d.bench.modem.AddDialOutcome(DialOutcome::Busy(5));
  d.bench.modem.AddDialOutcome(DialOutcome::Connect(5));  // never reached
  const sim::Outcome out = d.Loop();
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_FALSE(d.bench.door.dialer.Connected);
  EXPECT_EQ(d.bench.door.dialer.AttemptCount, 3);
  EXPECT_EQ(AttemptNumbers(out.local), (std::vector<std::string>{" 1", " 2", " 3"}));
  // Exactly the dial commands, each DIALPREFIX + number + MODEMSUFFIX + CR LF.
  EXPECT_EQ(out.modem_text, "ATDT5551234\r\nATDT5551234\r\nATDT5551234\r\n");
  EXPECT_THAT(out.local, Not(HasSubstr("ATDT")));
  EXPECT_EQ(out.to_caller, "");
}

TEST(DialCaller, PrefixAndSuffixAroundTheNumber) {
  Dial d;
  d.bench.door.settings.DialPrefix = "";
  d.bench.door.settings.ModemSuffix = "";
  d.bench.door.settings.MaxAttempts = 1;
  d.bench.door.validation.DialNumber = "15551234";
  d.bench.modem.AddDialOutcome(DialOutcome::Busy(1));
  EXPECT_EQ(d.Loop().modem_text, "15551234\r\n");  // no prefix or suffix: the bare number

  Dial e;
  e.bench.door.settings.DialPrefix = "ATX3DT";
  e.bench.door.settings.ModemSuffix = ";";
  e.bench.door.settings.MaxAttempts = 1;
  e.bench.modem.AddDialOutcome(DialOutcome::Busy(1));
  const sim::Outcome out = e.Loop();
  EXPECT_EQ(out.modem_text, "ATX3DT5551234;\r\n");
  EXPECT_EQ(out.local, "Calling John Doe at 5551234 : Attempt # 1 \r\nBUSY\r\n");
}

TEST(DialCaller, NoDialToneIsFollowedByTheSameAttemptNumber) {
  Dial d;
  d.bench.door.settings.MaxAttempts = 2;
  d.bench.door.settings.ModemTimeout = 10;
  d.bench.modem.AddDialOutcome(DialOutcome::NoDialTone(2));
  d.bench.modem.AddDialOutcome(DialOutcome::Busy(5));
  d.bench.modem.AddDialOutcome(DialOutcome::Connect(5));
  const sim::Outcome out = d.Loop();
  EXPECT_EQ(AttemptNumbers(out.local), (std::vector<std::string>{" 1", " 1", " 2"}));
  EXPECT_TRUE(d.bench.door.dialer.Connected);
  EXPECT_EQ(d.bench.door.dialer.AttemptCount, 2);
  EXPECT_EQ(d.bench.modem.Dials(), (std::vector<std::string>(3, "T5551234")));
}

// A line without dial tone must not be dialled for ever: five NO DIAL TONE results in a row give
// their attempts back, later ones count.
TEST(DialCaller, NoDialToneWithoutEndStillEndsTheAttempts) {
  Dial d;
  d.bench.door.settings.MaxAttempts = 2;
  d.bench.door.settings.ModemTimeout = 5;
  for (int i = 0; i < 20; ++i) d.bench.modem.AddDialOutcome(DialOutcome::NoDialTone(1));
  const sim::Outcome out = d.Loop();
  EXPECT_FALSE(d.bench.door.dialer.Connected);
  EXPECT_EQ(d.bench.door.dialer.AttemptCount, 2);
  EXPECT_EQ(AttemptNumbers(out.local),
            (std::vector<std::string>{" 1", " 1", " 1", " 1", " 1", " 1", " 2"}));
  EXPECT_EQ(Count(out.local, "The line gives no dial tone: this attempt counts."), 2u);
}

TEST(DialCaller, AnotherResultStartsTheNoDialToneRowAgain) {
  Dial d;
  d.bench.door.settings.MaxAttempts = 2;
  d.bench.door.settings.ModemTimeout = 5;
  for (int i = 0; i < 5; ++i) d.bench.modem.AddDialOutcome(DialOutcome::NoDialTone(1));
  d.bench.modem.AddDialOutcome(DialOutcome::Busy(1));  // attempt 1 used up; the row is over
  for (int i = 0; i < 5; ++i) d.bench.modem.AddDialOutcome(DialOutcome::NoDialTone(1));
  d.bench.modem.AddDialOutcome(DialOutcome::Connect(1));
  const sim::Outcome out = d.Loop();
  EXPECT_TRUE(d.bench.door.dialer.Connected);
  EXPECT_EQ(d.bench.door.dialer.AttemptCount, 2);
  EXPECT_EQ(d.bench.modem.Dials().size(), 12u);
  EXPECT_THAT(out.local, Not(HasSubstr("no dial tone")));
}

// Two NO DIAL TONE reports in one wait give back that one attempt, not two.
TEST(DialCaller, OneWaitGivesBackOneAttempt) {
  Dial d;
  d.bench.door.settings.ModemTimeout = 10;
  d.bench.modem.AddDialOutcome(DialOutcome::NoDialTone(1));
  d.bench.modem.AddResultAt(4, "NO DIAL TONE");
  const sim::Outcome out = d.Once();
  EXPECT_EQ(out.errorlevel, std::nullopt);
  EXPECT_EQ(Count(out.local, "NO DIAL TONE"), 2u) << d.bench.Report();
  EXPECT_EQ(d.bench.door.dialer.AttemptCount, 0);
  EXPECT_EQ(d.bench.door.dialer.NoDialToneInARow, 1);
}

// VOICE ends the wait at once where a voice answer can be locked out (BADNUMBER); the lockout
// itself is the callback's (tests/validate/dial_back_test.cpp).
TEST(WaitModemResult, VoiceEndsTheWaitOnlyWhenAsked) {
  for (const bool ends : {false, true}) {
    Dial d;
    d.bench.door.settings.ModemTimeout = 30;
    d.bench.door.settings.BadNumberGiven = ends;
    d.bench.modem.AddDialOutcome(DialOutcome::Voice(10));
    const sim::Outcome out = d.Once();
    EXPECT_EQ(out.errorlevel, std::nullopt);
    EXPECT_EQ(d.result, ModemResult::kVoice);
    const int64_t took = d.wait_end - d.wait_start;
    EXPECT_GE(took, ends ? Us(10) + Burst(5) : Us(30)) << ends;
    EXPECT_LE(took, ends ? Us(10) + Burst(5) : Us(30) + kPass) << ends;
    EXPECT_FALSE(d.bench.door.dialer.Connected);
  }
}

}  // namespace
}  // namespace rv
