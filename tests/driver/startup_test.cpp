#include "driver/startup.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "driver/config.h"
#include "files/exitinfo.h"
#include "session/port.h"
#include "sim/bench.h"
#include "validate/abuse.h"

namespace rv {
namespace {

TEST(SplitCommandLineTest, WordsAreSeparatedByBlanksAndTabs) {
  struct Case {
    Text line;
    int count;
    Text first;
  } cases[] = {
      {"", 0, ""},
      {"   ", 0, ""},
      {"my.cfg", 1, "MY.CFG"},
      {"   node1.cfg", 1, "NODE1.CFG"},
      {"a.cfg  ", 1, "A.CFG"},
      {"a b", 2, "A"},
      {"a\tb", 2, "A"},
      {"a    b   c", 3, "A"},
      {"\tx", 1, "X"},
      {"a.cfg\rjunk after", 1, "A.CFG"},
      {Text("a.cfg\0b", 7), 1, "A.CFG"},
      {"/Bbs/Rv.Cfg", 1, "/BBS/RV.CFG"},
  };
  for (const auto& c : cases) {
    const auto [count, first] = SplitCommandLine(c.line);
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(first, c.first) << c.line;
  }
}

TEST(SpeedCodeTest, StandardRatesAndTheLocalLogOn) {
  const std::pair<unsigned, uint8_t> cases[] = {
      {0, 0xA3},    {300, 0x43},  {600, 0x63},   {1200, 0x83},  {2400, 0xA3},
      {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}, {14400, 0},
      {57600, 0},   {115200, 0},  {1, 0},
  };
  for (const auto& [baud, code] : cases) EXPECT_EQ(SpeedCodeFor(baud), code) << baud;
}

TEST(RunDoorTest, MoreThanOneWordEndsWithThirteenAfterThreeSeconds) {
  sim::SimBench bench;
  bench.WriteConfig({"SYSOPNAME x"});  // never read
  const sim::Outcome out = bench.RunDoor("a.cfg\tb.cfg");
  EXPECT_EQ(out.errorlevel, 13);
  EXPECT_EQ(out.local, "\r\nInvalid # of Command Line Arguments... Aborting\r\n");
  EXPECT_EQ(bench.clock.now_us(), 3 * 18 * kMicrosPerTick);
  EXPECT_TRUE(bench.port.calls().empty());
  EXPECT_TRUE(bench.door.settings.SysopName.empty());
}

TEST(RunDoorTest, MissingConfigurationEndsWithOneAndLogsNothing) {
  sim::SimBench bench;
  const sim::Outcome out = bench.RunDoor("  node2.cfg ");
  EXPECT_EQ(out.errorlevel, 1);
  // The name as typed (the door looks for NODE2.CFG too), and why.
  EXPECT_EQ(out.local,
            "\r\nCould not open node2.cfg - aborting run.\r\nNo such file or directory\r\n");
  EXPECT_TRUE(bench.port.calls().empty());
  EXPECT_TRUE(std::filesystem::is_empty(bench.dir()));
}

TEST(RunDoorTest, MissingSysopNameEndsWithThreeBeforeTheScreenIsDrawn) {
  sim::SimBench bench;
  bench.clock.SetStart({2026, 12, 20, 9, 5, 0});
  bench.WriteConfig({"LOGPATH rv.log", "SYSNAME1 Board"});
  const sim::Outcome out = bench.RunDoor();
  EXPECT_EQ(out.errorlevel, 3);
  EXPECT_FALSE(bench.door.driver.ScreenLaidOut);
  EXPECT_TRUE(bench.port.calls().empty());  // the port was never opened
  // The reason also on the local screen: the log may be lost (no LOGPATH at all) or far away.
  EXPECT_EQ(out.local,
            "\r\nSysopName missing in rv.cfg\r\n"
            "\r\nRingvett is aborting... Please notify the Sysop.\r\n");
  EXPECT_EQ(out.log,
            "\r\n     %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r\n"
            "     %%% Ringvett 1.15Q  Log File % 12-20 % 09:05 %%%\r\n"
            "     %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\r\n\r\n"
            "! 12-20 09:05 *RV* - ABORTED       - \r\n"
            "  12-20 09:05 *RV* - ERR : SysopName missing in rv.cfg\r\n");
}

// The whole start-up up to the carrier check after the greeting, with a caller who hangs up
// as soon as it has arrived: every step before it has run, and the run ends there with 9.
TEST(RunDoorTest, StartUpRunsInOrderToTheGreeting) {
  sim::SimBench bench;
  bench.WriteConfig({"SYSOPNAME The Sysop", "LOGPATH rv.log"});
  // A DOS-era board writes the record's name in capitals.
  bench.WriteExitInfo(
      sim::MakeExitInfo({.baud = 9600, .name = "John Smith", .password = "Secret1"}),
      "EXITINFO.BBS");
  bench.modem.AddCaller().Expect("Ringvett 1.15Q \r\n").HangUp();
  const sim::Outcome out = bench.RunDoor();
  EXPECT_EQ(out.errorlevel, 9) << bench.Report();
  EXPECT_TRUE(bench.door.driver.ScreenLaidOut);
  EXPECT_EQ(bench.door.exit_info.UserName(), "John Smith");
  EXPECT_EQ(bench.door.driver.SpeedCode, 0xE3);
  EXPECT_EQ(bench.door.driver.CallerPassword, "SECRET1");
  EXPECT_TRUE(bench.door.driver.HotkeysArmed);
  EXPECT_EQ(out.to_caller, "\r\nRingvett 1.15Q \r\n");
  ASSERT_FALSE(bench.port.calls().empty());
  EXPECT_EQ(bench.port.calls().front().what, "Initialise");
  // The entry names the caller; the log was titled when the screen was laid out.
  EXPECT_NE(out.log.find("%%% Ringvett 1.15Q  Log File % "), Text::npos) << out.log;
  EXPECT_NE(out.log.find(" *RV* - LOST CARRIER  - John Smith\r\n"), Text::npos) << out.log;
}

// The configuration is read before the screen is laid out, which clears it: the reader's
// warning is shown once the screen stands, and stays on it. (Direct mode clears its text
// window at the end of a run, so the teletype screen shows it here.)
TEST(RunDoorTest, UnreadableFlagStringIsShownOnTheLaidOutScreen) {
  {
    sim::SimBench bench;
    bench.WriteConfig({"SYSOPNAME The Sysop", "LOGPATH rv.log", "AFLAG X?"});
    bench.WriteExitInfo(sim::MakeExitInfo({.baud = 9600, .name = "John Smith"}));
    bench.modem.AddCaller().Expect("Ringvett 1.15Q \r\n").HangUp();
    const sim::Outcome out = bench.RunDoor();
    EXPECT_EQ(out.errorlevel, 9) << bench.Report();
    Text shown;
    const Screen& screen = bench.door.console.Screen;
    for (int r = 1; r <= Screen::kRows; ++r) {
      for (int c = 1; c <= Screen::kColumns; ++c)
        shown += static_cast<char>(screen.At(0, r, c).Char);
    }
    // The line is longer than a row: its beginning is enough.
    EXPECT_NE(shown.find("AFLAG value \"X?\" is not a flag string of X, N, -, 0 and 1"), Text::npos)
        << shown;
    // Said once, not before the screen was laid out as well.
    EXPECT_EQ(out.local.find("AFLAG value"), out.local.rfind("AFLAG value"));
  }
}

TEST(RunDoorTest, MissingExitInfoAfterThePortOpensTellsTheCallerAndEndsWithOne) {
  sim::SimBench bench;
  bench.WriteConfig({"SYSOPNAME The Sysop", "LOGPATH rv.log", "EXITINFOPATH node1/exitinfo.bbs"});
  bench.modem.options().caller_on_line = true;
  const sim::Outcome out = bench.RunDoor();
  EXPECT_EQ(out.errorlevel, 1) << bench.Report();
  EXPECT_FALSE(bench.door.driver.PortOpen);  // closed on the way out
  EXPECT_EQ(out.to_caller, "\a\r\nRingvett is aborting... Please notify the Sysop.\r\n");
  EXPECT_NE(out.local.find("Could not open node1/exitinfo.bbs - aborting run."), Text::npos);
  EXPECT_NE(out.log.find(" *RV* - ERR : node1/exitinfo.bbs\r\n"), Text::npos) << out.log;
}

// What a run decides (the numbers the menu offers, the long-distance window's verdict, the
// number to dial) is the run's own: the settings end the run as start-up left them.
TEST(RunDoorTest, SettingsStayAsStartUpLeftThem) {
  sim::SimBench bench;
  bench.WriteConfig({"SYSOPNAME Jane Sysop", "LOGPATH rv.log", "USERTIMEOUT 60", "MODEMTIMEOUT 30",
                     "MAXATTEMPTS 1", "DIALPREFIX ATDT", "QUICKPHONE DATAPHONE",
                     "QUICKPHONE HOMEPHONE", "AREACODE 217", "LONGDISTANCE LDCALL", "LDSTART 2300",
                     "LDSTOP 0700", "VALIDGOODBYE valid.txt", "INVALIDGOODBYE invalid.txt",
                     "LDGOODBYE ld.txt", "SECLEVEL 50"});
  bench.WriteFile("valid.txt", "Welcome.\r\n");
  bench.WriteFile("invalid.txt", "Sorry.\r\n");
  bench.WriteFile("ld.txt", "No long distance.\r\n");
  bench.WriteExitInfo(sim::MakeExitInfo({.data_phone = "312-555-0101"}));
  bench.clock.SetStart({2026, 12, 20, 12, 0, 0});  // between LDSTOP and LDSTART: refused
  bench.modem.AddCaller().Expect("<1,2,A,E>: ").Type("1\r").Expect("<Y/N>").Type("Y\r");
  const sim::Outcome out = bench.RunDoor();
  ASSERT_EQ(out.errorlevel, 7) << bench.Report();
  EXPECT_EQ(bench.door.validation.MenuNumbers[0], "312-555-0101");

  sim::SimBench fresh;  // the same configuration, only read
  fresh.WriteFile("rv.cfg", bench.ReadFile("rv.cfg"));
  fresh.WriteFile("exitinfo.bbs", bench.ReadFile("exitinfo.bbs"));
  fresh.Run([](Door& d) {
    LoadConfiguration(d);
    SettleAbuseSettings(d);
  });
  EXPECT_TRUE(bench.door.settings == fresh.door.settings);
  EXPECT_EQ(bench.door.settings.QuickPhones[0], "DATAPHONE");
  EXPECT_EQ(bench.door.settings.LongDistance, "LDCALL");
}

}  // namespace
}  // namespace rv
