#include "session/ending.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/door.h"
#include "driver/door_fixture.h"
#include "files/exitinfo.h"
#include "files/log.h"
#include "sim/bench.h"

namespace rv {
namespace {

using testing::DoorFixture;

const char kAborting[] = "\r\nRingvett is aborting... Please notify the Sysop.\r\n";

// The two entries of a fatal error, after the header block of a new log.
Text AbortLines(const Text& detail, const Text& reason) {
  return "! 12-20 09:05 *RV* - ABORTED       - " + detail +
         "\r\n  12-20 09:05 *RV* - ERR : " + reason + "\r\n";
}

Text LogBody(const DoorFixture& f) {
  const Text log = f.Read("rv.log");
  const size_t header = log.find("\r\n\r\n", 2);  // the header block ends in an empty line
  return header == Text::npos ? log : log.substr(header + 4);
}

// The errorlevel of the ending that `run` raises, carried out; -1 when it raises none.
int EndCode(Door& door, const std::function<void()>& run) {
  try {
    run();
  } catch (const Ending& raised) {
    return EndRun(door, raised);
  }
  return -1;
}

TEST(EndRunTest, DirectModeClearsTheTextWindowOtherModesLeaveTheScreen) {
  for (const Text display : {"DIRECT", "", "TTY"}) {
    SCOPED_TRACE(display);
    DoorFixture f;
    f.door.settings.Display = display;
    f.door.console.WindowTop = 5;
    f.door.console.WindowBottom = 23;
    Screen& screen = f.door.console.Screen;
    for (int row : {2, 5, 12, 23, 24}) screen.At(0, row, 1).Char = 'x';
    EXPECT_EQ(EndRun(f.door, Ending(EndingKind::kLongDistance)), 7);
    const bool direct = display == "DIRECT";
    for (int row : {5, 12, 23}) EXPECT_EQ(screen.At(0, row, 1).Char, direct ? ' ' : 'x') << row;
    EXPECT_EQ(screen.At(0, 2, 1).Char, 'x');  // the title and status rows stay
    EXPECT_EQ(screen.At(0, 24, 1).Char, 'x');
  }
}

TEST(AbortRunTest, BellToTheCallerOnlyMessageToBoth) {
  DoorFixture f;
  f.door.settings.LogPath = "rv.log";
  f.door.exit_info.SetString(ExitInfo::kUserName, 35, "John Smith");
  f.bench.modem.options().caller_on_line = true;
  const sim::Outcome out = f.bench.Run([](Door&) -> std::optional<Ending> {
    return AbortEnding(EndingKind::kBarred, "Bad Number Detection", "John Smith at 5551234");
  });
  EXPECT_EQ(out.errorlevel, 11);
  EXPECT_EQ(out.to_caller, Text("\a") + kAborting);
  EXPECT_EQ(out.local, kAborting);
  EXPECT_EQ(LogBody(f), AbortLines("John Smith at 5551234", "Bad Number Detection"));
}

TEST(AbortRunTest, BeforeThePortIsOpenOnlyTheLocalScreenIsTold) {
  DoorFixture f;
  f.door.settings.LogPath = "rv.log";
  f.bench.modem.options().caller_on_line = true;
  const sim::Outcome out = f.bench.Run(
      [](Door&) -> std::optional<Ending> {
        return AbortEnding(EndingKind::kSysopName, "SysopName missing in RV.CFG");
      },
      /*open_port=*/false);
  EXPECT_EQ(out.to_caller, "");
  EXPECT_EQ(f.bench.port.calls_while_closed(), 0);
  EXPECT_EQ(out.local, kAborting);
  EXPECT_EQ(LogBody(f), AbortLines("", "SysopName missing in RV.CFG"));
}

// The local screen does not depend on whether the port is open: the message still goes through
// SendBoth, which in direct mode first moves the cursor up a row (CR and LF then take a row
// each), so the message stands on row 9, right below the text that ended on row 7. That is the
// screen the sysop is left to read; the text window is cleared only after it.
TEST(AbortRunTest, DirectModeShowsTheMessageAlikeWithThePortClosedOrOpen) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "port open" : "port closed");
    DoorFixture f;
    f.door.settings.LogPath = "rv.log";
    f.door.settings.Display = "DIRECT";
    f.door.console.WindowTop = 5;
    f.door.console.WindowBottom = 23;
    f.door.console.Screen.MoveCursor(8, 1);
    f.bench.Run([](Door&) -> std::optional<Ending> { return AbortEnding(EndingKind::kNoPort, ""); },
                open);
    ASSERT_TRUE(f.bench.terminal.kept());
    const Screen& screen = *f.bench.terminal.kept();
    EXPECT_EQ(screen.At(0, 9, 1).Char, 'R');
    EXPECT_EQ(screen.At(0, 10, 1).Char, ' ');
    EXPECT_EQ(screen.CursorRow, 11);
    EXPECT_EQ(screen.CursorColumn, 1);
  }
}

TEST(OpenForReadingTest, MissingFilesEndTheRunWithOne) {
  DoorFixture f;
  f.door.settings.LogPath = f.Path("rv.log");
  f.door.driver.ConfigFileName = "RV.CFG";
  struct Case {
    Text name;
    bool logged;
    Text why;  // shown beside the message, never logged
  } cases[] = {
      {"RV.CFG", false, "No such file or directory"},  // the configuration: nothing is logged
      {"valid.txt", true, "No such file or directory"},
      {"", true, "no file name is configured"},  // VALIDGOODBYE not configured
  };
  for (const auto& c : cases) {
    std::filesystem::remove(f.Path("rv.log"));
    const size_t before = f.Local().size();
    EXPECT_EQ(EndCode(f.door, [&] { OpenForReading(f.door, c.name); }), 1) << c.name;
    const Text shown = "\r\nCould not open " + c.name + " - aborting run.\r\n" + c.why + "\r\n";
    EXPECT_EQ(f.Local().substr(before), c.logged ? shown + kAborting : shown) << c.name;
    EXPECT_EQ(std::filesystem::exists(f.Path("rv.log")), c.logged) << c.name;
    if (c.logged) {
      EXPECT_EQ(LogBody(f), AbortLines("", c.name));
    }
  }
  // A folder where a file should be is no file to read.
  std::filesystem::create_directory(f.Path("folder"));
  EXPECT_EQ(EndCode(f.door, [&] { OpenForReading(f.door, f.Path("folder")); }), 1);
}

TEST(ShowTextFileTest, EveryLineGoesToBothSidesExactly) {
  DoorFixture f;
  f.Write("bye.txt", "Line one\r\n\x1b[1mTwo\x07\nthree");
  f.Write("empty.txt", "");
  f.bench.modem.options().caller_on_line = true;
  const sim::Outcome out = f.bench.Run([](Door& door) {
    ShowTextFile(door, *OpenForReading(door, "BYE.TXT"));  // found in any case
    ShowTextFile(door, *OpenForReading(door, "empty.txt"));
  });
  const Text lines = "Line one\r\n\x1b[1mTwo\x07\r\nthree\r\n";
  EXPECT_EQ(out.to_caller, lines);
  EXPECT_EQ(out.local, lines);
}

TEST(LogFailureTest, SaidOnceOnTheLocalScreenOnceItIsLaidOut) {
  DoorFixture f;
  f.door.driver.ScreenLaidOut = true;
  f.door.session.PasswordMask = true;  // our own notice is never masked
  WriteLogEntry(f.door, {});
  WriteLogEntry(f.door, {});
  EXPECT_EQ(f.Local(), "\r\nNo LOGPATH configured - log entries are lost.\r\n");
  EXPECT_TRUE(f.door.session.PasswordMask);
}

TEST(ExitInfoFailureTest, ShortRecordReadsAsZeroWithAWarning) {
  DoorFixture f;
  f.Write("exitinfo.bbs", Text("\x60\x09", 2));
  f.door.exit_info.Bytes.fill(0xEE);
  f.door.driver.ScreenLaidOut = true;
  ReadExitInfo(f.door);
  ReadExitInfo(f.door);  // as the start-up does after a flag line of the configuration: said once
  EXPECT_EQ(f.door.exit_info.BaudRate(), 2400);
  for (size_t i = 2; i < ExitInfo::kSize; ++i) ASSERT_EQ(f.door.exit_info.Bytes[i], 0) << i;
  EXPECT_EQ(f.Local(),
            "\r\nWarning: exitinfo.bbs holds only 2 of 644 bytes; the rest reads as 0.\r\n");
}

TEST(ExitInfoFailureTest, MissingOrUnwritableRecordEndsTheRunWithOne) {
  DoorFixture f;
  f.door.settings.LogPath = f.Path("rv.log");
  f.door.settings.ExitInfoPath = f.Path("node/exitinfo.bbs");
  EXPECT_EQ(EndCode(f.door, [&] { ReadExitInfo(f.door); }), 1);
  EXPECT_EQ(LogBody(f), AbortLines("", f.Path("node/exitinfo.bbs")));
  EXPECT_EQ(EndCode(f.door, [&] { WriteExitInfo(f.door); }), 1);

  // A full disk: the write fails, is said, and is never taken for success; the old file stays.
  DoorFixture g;
  g.door.settings.LogPath = g.Path("rv.log");
  g.door.settings.ExitInfoPath = g.Path("exitinfo.bbs");
  g.Write("exitinfo.bbs", Text(ExitInfo::kSize, '\0'));
  g.door.exit_info.Bytes.fill(0x55);
  g.bench.files.Fail(sim::FileCall::kReplaceHead, "exitinfo.bbs", "No space left on device");
  EXPECT_EQ(EndCode(g.door, [&] { WriteExitInfo(g.door); }), 1);
  EXPECT_NE(
      g.Local().find("Could not write " + g.Path("exitinfo.bbs") + " (No space left on device)"),
      Text::npos)
      << g.Local();
  EXPECT_EQ(LogBody(g), AbortLines("", g.Path("exitinfo.bbs")));
  EXPECT_EQ(g.Read("exitinfo.bbs"), Text(ExitInfo::kSize, '\0'));

  // A device in its place (it would take or give bytes for ever) is refused with what it is.
  DoorFixture h;
  h.door.settings.LogPath = h.Path("rv.log");
  h.door.settings.ExitInfoPath = "/dev/zero";
  EXPECT_EQ(EndCode(h.door, [&] { ReadExitInfo(h.door); }), 1);
  // The log keeps the design's two entries, the name alone; the reason is the sysop's to read.
  EXPECT_NE(h.Local().find("Could not open /dev/zero - aborting run.\r\nIs a character device\r\n"),
            Text::npos)
      << h.Local();
  EXPECT_EQ(LogBody(h), AbortLines("", "/dev/zero"));
}

// Each ending keeps its own order: a verdict closes the port before its entry and pauses a
// second after; a lost line and an idle caller are hung up first; a stop leaves the line as it
// stands.
TEST(EndRunTest, EachEndingLeavesTheLineItsOwnWay) {
  struct Case {
    const char* name;
    Ending ending;
    bool dtr_dropped;
    int64_t after_close_us;
  };
  Ending lost(EndingKind::kCarrierLost);
  lost.Line = LineOnExit::kDropDtr;
  const int64_t second = 18 * kMicrosPerTick;
  const Case cases[] = {
      {"verdict", Ending(EndingKind::kNotValidated), false, second},
      {"lost line", lost, true, 0},
      {"stop", Ending(EndingKind::kStopSignal), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.door.exit_info = sim::MakeExitInfo({.baud = 2400});
    const sim::Outcome out = f.bench.Run([&](Door&) -> std::optional<Ending> { return c.ending; });
    EXPECT_EQ(out.errorlevel, c.ending.Errorlevel());
    bool dropped = false;
    int64_t closed_us = -1;
    for (const sim::PortCall& call : f.bench.port.calls()) {
      dropped = dropped || call.what == "SetDtr 0";
      if (call.what == "Deinitialise") closed_us = call.us;
    }
    EXPECT_EQ(dropped, c.dtr_dropped);
    ASSERT_GE(closed_us, 0);
    EXPECT_EQ(f.bench.clock.now_us() - closed_us, c.after_close_us);
  }
}

// An ending met while another is carried out takes its place from its own first step: a
// long-distance refusal whose goodbye file is missing ends as that missing file, after its own
// entry.
TEST(EndRunTest, AnEndingMetWhileOneIsCarriedOutTakesItsPlace) {
  DoorFixture f;
  f.door.settings.LogPath = "rv.log";
  f.door.exit_info = sim::MakeExitInfo({.baud = 2400, .name = "John Smith"});
  f.bench.modem.options().caller_on_line = true;
  Ending refusal(EndingKind::kLongDistance);
  refusal.Entries = {{' ', " - LONG DISTANCE - ", true}};
  refusal.GoodbyeHeading = "\r\nLong Distance Checking enabled - informing user...";
  refusal.Goodbye = "ld.txt";
  const sim::Outcome out = f.bench.Run([&](Door&) -> std::optional<Ending> { return refusal; });
  EXPECT_EQ(out.errorlevel, 1);
  EXPECT_EQ(LogBody(f),
            "  12-20 09:05 *RV* - LONG DISTANCE - John Smith\r\n" + AbortLines("", "ld.txt"));
  EXPECT_EQ(out.local, Text("\r\nLong Distance Checking enabled - informing user...") +
                           "\r\nCould not open ld.txt - aborting run.\r\nNo such file or "
                           "directory\r\n" +
                           kAborting);
  EXPECT_FALSE(f.bench.port.open());
}

}  // namespace
}  // namespace rv
