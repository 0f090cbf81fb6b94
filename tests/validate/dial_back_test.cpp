// The dial loop of the callback: what a voice answer does to the number and the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door/door.h"
#include "sim/bench.h"
#include "validate/callback.h"

namespace rv {
namespace {

using sim::DialOutcome;
using ::testing::HasSubstr;
using ::testing::Not;

using sim::Count;

struct VoiceCase {
  const char* name;
  bool file_exists;
  Text path;
  bool lowercase;
  const char* file_after;  // nullptr: the file cannot be written
};

void PrintTo(const VoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class VoiceLockoutTest : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(VoiceLockoutTest, BarsTheNumberAndEndsTheRun) {
  const VoiceCase& c = GetParam();
  const std::string header = "%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n";
  sim::SimBench bench;
  bench.modem.options().caller_on_line = false;  // the caller was hung up before the dial
  Settings& s = bench.door.settings;
  s.DialPrefix = "ATDT";
  s.MaxAttempts = 3;
  s.ModemTimeout = 60;
  s.LogPath = "rv.log";
  s.BadNumberGiven = true;
  s.BadNumberPath = c.path;
  bench.door.exit_info = sim::MakeExitInfo({.baud = 2400, .name = "John Doe"});
  bench.door.validation.ChosenNumber = "555-1234";
  bench.door.validation.DialNumber = "5551234";
  auto& record = bench.door.validation.PhoneLogRecord;
  const Text name = "John Doe";
  record[12] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 13);
  bench.modem.options().lowercase_results = c.lowercase;
  if (c.file_exists) bench.WriteFile("BAD.TXT", header);
  bench.modem.AddDialOutcome(DialOutcome::Voice(10));

  const sim::Outcome out = bench.Run(DialBack);
  EXPECT_EQ(out.errorlevel, 10) << bench.Report();
  EXPECT_THAT(out.local, HasSubstr("\r\nVOICE\r\nVOICE Connection... Aborting with Lockout.\r\n"));
  if (c.file_after != nullptr) {
    EXPECT_EQ(bench.ReadFile("BAD.TXT"), (c.file_exists ? header : "") + c.file_after);
    EXPECT_THAT(out.local, Not(HasSubstr("Could not")));
  } else {
    EXPECT_THAT(out.local, HasSubstr("Could not add the number to the bad-number file"));
  }
  // LogAbort's two entries, the first naming the caller from the phone-log record.
  EXPECT_THAT(out.log, HasSubstr(" - ABORTED       - John Doe at 5551234\r\n"));
  EXPECT_THAT(out.log, HasSubstr(" - ERR : Voice Connection - 555-1234\r\n"));
  EXPECT_EQ(Count(out.log, " *RV*"), 2u);
  // One dial; the port is closed; after the dial DTR is not dropped on this path.
  EXPECT_EQ(bench.door.dialer.AttemptCount, 1);
  EXPECT_FALSE(bench.port.open());
  ASSERT_EQ(out.commands.size(), 1u) << bench.Report();
  for (const sim::LineEvent& e : bench.modem.events()) {
    if (e.us > out.commands[0].us) {
      EXPECT_NE(e.what, "DTR 0");
    }
  }
  EXPECT_EQ(out.to_caller, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, VoiceLockoutTest,
    ::testing::Values(VoiceCase{"Appended", true, "BAD.TXT", false, "555-1234\r\n"},
                      VoiceCase{"LowerCaseVoice", true, "BAD.TXT", true, "555-1234\r\n"},
                      // Created when missing, without a header line.
                      VoiceCase{"Created", false, "BAD.TXT", false, "555-1234\r\n"},
                      // Found under another letter case, as the screening finds it.
                      VoiceCase{"OtherCase", true, "bad.txt", false, "555-1234\r\n"},
                      VoiceCase{"Unwritable", false, "nodir/BAD.TXT", false, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

// A number from the board's record may hold line ends: locked out, it is still one bar, of the
// number as dialled, and not "217" alone, which would bar a whole area code.
TEST(VoiceLockoutTest, ANumberWithLineEndsIsBarredAsOneLine) {
  const std::string header = "%%% Ringvett 1.15Q  -  Bad Number Control File %%%\r\n";
  sim::SimBench bench;
  bench.modem.options().caller_on_line = false;
  Settings& s = bench.door.settings;
  s.DialPrefix = "ATDT";
  s.MaxAttempts = 1;
  s.ModemTimeout = 60;
  s.BadNumberGiven = true;
  s.BadNumberPath = "bad.txt";
  bench.door.validation.ChosenNumber =
      "217\r555\n01\x7f"
      "01";
  bench.door.validation.DialNumber = "2175550101";
  bench.WriteFile("bad.txt", header);
  bench.modem.AddDialOutcome(DialOutcome::Voice(10));
  const sim::Outcome out = bench.Run(DialBack);
  EXPECT_EQ(out.errorlevel, 10) << bench.Report();
  EXPECT_EQ(bench.ReadFile("bad.txt"), header + "2175550101\r\n");
}

}  // namespace
}  // namespace rv
