// The ends of a run that the session meets by itself: a lost carrier (9), an idle caller (8), a
// dead line (9) and a port that does not open (6).
#include <gtest/gtest.h>

#include "door/door.h"
#include "session/io.h"
#include "session/port.h"
#include "sim/bench.h"

namespace rv {
namespace {

using sim::Us;

// Added to an expected end time, because the clock also runs through DropDtr's pauses before the
// port closes.
constexpr int64_t kDropDtrUs = 2 * 18 * kMicrosPerTick;  // two pauses of one second

using sim::Entries;

class Outcomes : public ::testing::Test {
 protected:
  // A body may still change these values before its run. The non-zero speed makes the caller a
  // remote one, on line from the start, and the name and DialNumber return in the log entry as
  // "John Doe at 5550101".
  Outcomes() {
    bench.door.settings.LogPath = "rv.log";
    bench.door.settings.UserTimeout = 120;
    bench.door.exit_info = sim::MakeExitInfo({.baud = 2400, .name = "John Doe"});
    bench.door.validation.DialNumber = "5550101";
  }
  // The port's calls from the first DTR drop on.
  std::vector<std::string> CallsFromDtrDrop() const {
    // Once "SetDtr 0" is in the list it is no longer empty, so each later call is kept whatever it
    // is. A run that never drops DTR gives an empty list.
    std::vector<std::string> calls;
    for (const sim::PortCall& c : bench.port.calls()) {
      if (c.what == "SetDtr 0" || !calls.empty()) calls.push_back(c.what);
    }
    return calls;
  }
  // Compared as a whole list, so a missing close, a second close or another port call in between
  // fails the test.
  const std::vector<std::string> kHangUpAndClose{"SetDtr 0", "SetDtr 1", "Deinitialise"};

  sim::SimBench bench;
};

TEST_F(Outcomes, CarrierDropWhileReadLineWaits) {
  // The hang-up comes well before the fixture's limit of 120 s, so inactivity cannot be what ends
  // this run.
  bench.modem.AddCaller().At(10).HangUp();
  const sim::Outcome out = bench.Run(ReadLine);
  ASSERT_EQ(out.errorlevel, 9) << bench.Report();
  const auto entries = Entries(out.log);
  ASSERT_EQ(entries.size(), 1u) << out.log;
  EXPECT_EQ(entries[0], "! 06-15 12:00 *RV* - LOST CARRIER  - John Doe at 5550101");
  EXPECT_EQ(out.local, "Carrier Lost... Aborting.");
  EXPECT_EQ(CallsFromDtrDrop(), kHangUpAndClose);
  EXPECT_FALSE(bench.door.driver.PortOpen);
  // The loss at 10 s may take up to 0.02 s to be noticed; the rest of the time is the two DTR
  // pauses.
  EXPECT_GE(bench.clock.now_us(), Us(10) + kDropDtrUs);
  EXPECT_LE(bench.clock.now_us(), Us(10.02) + kDropDtrUs);
}

TEST_F(Outcomes, AnIdleCallerEndsWithInactivityAtTheLimitTypingOrNotAcrossMidnight) {
  // Ten seconds before midnight: with the 30 s limit the run ends at 00:00:20, so the entry must
  // carry the next day's date, 06-16.
  bench.clock.SetStart({1995, 6, 15, 23, 59, 50});
  bench.door.settings.UserTimeout = 30;
  bench.modem.AddCaller().At(10).Type("a", 0).At(20).Type("b", 0);  // typing does not restart it
  const sim::Outcome out = bench.Run(ReadLine);
  ASSERT_EQ(out.errorlevel, 8) << bench.Report();
  const auto entries = Entries(out.log);
  ASSERT_EQ(entries.size(), 1u) << out.log;
  EXPECT_EQ(entries[0], "  06-16 00:00 *RV* - INACTIVITY    - John Doe at 5550101");
  EXPECT_EQ(out.local, "ab");      // the echoes; the outcome itself shows nothing
  EXPECT_EQ(out.to_caller, "ab");  // and sends nothing
  EXPECT_EQ(CallsFromDtrDrop(), kHangUpAndClose);
  // The run's last three calls are the hang-up and the close, so the third from the end is the DTR
  // drop. Its time leaves the pauses out: it must be 30 s, whereas a limit restarted by the "b" at
  // 20 s would give 50 s.
  const int64_t hung_up = bench.port.calls()[bench.port.calls().size() - 3].us;
  EXPECT_GE(hung_up, Us(30));
  EXPECT_LE(hung_up, Us(30.02));
}

TEST_F(Outcomes, WithoutATimeLimitEveryRemoteReadLineEndsAtOnce) {
  bench.door.settings.UserTimeout = 0;
  bench.modem.AddCaller().Type("a\r", 0);  // already waiting: purged, and never looked at
  const sim::Outcome out = bench.Run(ReadLine);
  EXPECT_EQ(out.errorlevel, 8);
  // The drop comes at virtual time 0: no wait takes place before the ending.
  EXPECT_EQ(bench.port.calls()[bench.port.calls().size() - 3].us, 0);
  EXPECT_EQ(out.to_caller, "");
}

TEST_F(Outcomes, ALineThatTakesNothingForAMinuteCountsAsLost) {
  // The carrier stays up: only the dead line's limit can end these waits.
  struct Case {
    const char* name;
    void (*routine)(Door&);
    // Size of the port's output buffer. 1024 holds all of "hello", so the wait is for the buffer
    // to drain; 2 is full after two bytes, so the sender itself has to keep trying.
    size_t capacity;
  } cases[] = {
      {"WaitSendDone", [](Door& d) { SendLine(d, "hello"); }, 1024},
      {"SendBoth's retries", [](Door& d) { SendLine(d, "hello"); }, 2},
      {"SendModem's retries", [](Door& d) { SendModem(d, "ATZ\r"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own bench, since the clock, the port's calls and the log carry on from
    // run to run; the fixture's bench stays unused here.
    sim::SimBench b;
    b.door.settings.LogPath = "rv.log";
    b.door.exit_info = sim::MakeExitInfo({.baud = 2400});
    b.port.options().tx_capacity = c.capacity;
    b.port.SetStalled(true);
    const sim::Outcome out = b.Run(c.routine);
    ASSERT_EQ(out.errorlevel, 9) << b.Report();
    EXPECT_EQ(Entries(out.log).size(), 1u);
    EXPECT_NE(out.log.find(" - LOST CARRIER  - John Doe"), std::string::npos);
    EXPECT_GE(b.clock.now_us(), Us(60) + kDropDtrUs);
    EXPECT_LE(b.clock.now_us(), Us(60.02) + kDropDtrUs);
    // Bytes accepted into the buffer must not count as sent: a stalled line passes none of them on
    // to the modem.
    EXPECT_TRUE(b.modem.sent().empty());
  }
}

TEST_F(Outcomes, SendBothNoticesACarrierLostWhileTheBufferIsFull) {
  // Two bytes of "hello" fill the buffer and the stall keeps it full, so the carrier is lost while
  // the send is still retrying. The end must follow at 5 s, not at the dead line's limit of a
  // minute.
  bench.port.options().tx_capacity = 2;
  bench.port.SetStalled(true);
  bench.modem.AddCaller().At(5).HangUp();
  const sim::Outcome out = bench.Run([](Door& d) { SendLine(d, "hello"); });
  ASSERT_EQ(out.errorlevel, 9);
  EXPECT_EQ(Entries(out.log).size(), 1u);
  EXPECT_LE(bench.clock.now_us(), Us(5.02) + kDropDtrUs);
}

TEST_F(Outcomes, NoPortMeansNoDriver) {
  bench.port.options().driver_present = false;
  bench.port.options().error = "/dev/ttyS0: No such file or directory";
  // With open_port left true, Run would call Initialise itself before OpenFossil, and the count of
  // one call below would not hold.
  const sim::Outcome out = bench.Run(OpenFossil, /*open_port=*/false);
  ASSERT_EQ(out.errorlevel, 6) << bench.Report();
  // Position 0 means that nothing may be shown before this message, which also passes on the
  // port's own error text.
  EXPECT_EQ(out.local.find("\r\nRingvett could not Initialize FOSSIL driver.\r\n"
                           "/dev/ttyS0: No such file or directory\r\n"),
            0u)
      << out.local;
  EXPECT_NE(out.local.find("Ringvett is aborting... Please notify the Sysop."), std::string::npos);
  const auto entries = Entries(out.log);
  ASSERT_EQ(entries.size(), 2u) << out.log;
  EXPECT_EQ(entries[0], "! 06-15 12:00 *RV* - ABORTED       - ");
  EXPECT_EQ(entries[1], "  06-15 12:00 *RV* - ERR : NO FOSSIL");
  EXPECT_EQ(bench.port.calls().size(), 1u);  // Initialise; no close of a port never opened
  EXPECT_EQ(bench.port.calls_while_closed(), 0);
  EXPECT_FALSE(bench.door.driver.PortOpen);
}

}  // namespace
}  // namespace rv

namespace rv {
namespace {

// The whole door: the greeting goes out, and a carrier already gone at the greeting's check
// ends the run with one entry.
TEST(DoorRun, GreetingThenLostCarrier) {
  for (const bool on_line : {true, false}) {
    SCOPED_TRACE(on_line ? "caller hangs up during the menu" : "carrier gone at the greeting");
    sim::SimBench bench;
    bench.WriteConfig({"SYSOPNAME Jane Sysop", "LOGPATH rv.log", "USERTIMEOUT 60"});
    bench.WriteExitInfo(sim::MakeExitInfo({.baud = 2400, .name = "John Doe"}));
    // Set by hand because the exit info's 2400 baud would otherwise put the caller on line in both
    // cases.
    bench.modem.options().caller_on_line = on_line;
    // With the carrier gone the caller receives nothing, so Expect is never met and HangUp never
    // comes; that run has to end by the greeting's own check.
    bench.modem.AddCaller().Expect("Ringvett 1.15Q \r\n").After(5).HangUp();
    const sim::Outcome out = bench.RunDoor();
    ASSERT_EQ(out.errorlevel, 9) << bench.Report();
    // The port transmits the greeting in both cases, but it reaches a caller only while one is on
    // line.
    EXPECT_EQ(bench.port.transmitted().find("\r\nRingvett 1.15Q \r\n"), 0u);
    EXPECT_EQ(out.to_caller.find("\r\nRingvett 1.15Q \r\n"), on_line ? 0u : std::string::npos);
    size_t count = 0;
    for (size_t at = 0; (at = out.log.find(" - LOST CARRIER  - John Doe", at)) != std::string::npos;
         ++at) {
      ++count;
    }
    EXPECT_EQ(count, 1u) << out.log;
    EXPECT_EQ(bench.port.calls().back().what, "Deinitialise");
  }
}

}  // namespace
}  // namespace rv
