// SIGTERM and SIGHUP during a call: the board or the system ends the door. Wherever the
// dialogue stands, the run ends as a fatal error does, with LogAbort's two entries and the
// reason "Terminated by signal " + the signal's name, the port closed without a DTR drop and
// errorlevel 9; the board's files are left as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/terminal.h"
#include "faults/board.h"

namespace rv::faults {
namespace {

using sim::DialOutcome;

struct Case {
  const char* name;
  const char* signal;
  uint16_t baud;
  bool chosen;  // the number is chosen: the entry names the caller at it
  // Sets up the caller, the modem and the keyboard; returns when the signal comes.
  std::function<std::function<bool()>(Board&)> arrange;
};

// The detail of the ABORTED entry once the number is chosen, as the bad-number check's.
const std::string kChosenBy = "John Doe at 217-555-0101";

bool Seen(const std::string& text, const char* what) {
  return text.find(what) != std::string::npos;
}

const Case kCases[] = {
    {"AtTheMenu", "SIGTERM", 2400, false,
     [](Board& b) {
       b.CallerToCallback();
       return [&b] { return Seen(b.bench.modem.CallerText(), "<1,A,E>: "); };
     }},
    {"HangUpSignalAtTheMenu", "SIGHUP", 2400, false,
     [](Board& b) {
       b.CallerToCallback();
       return [&b] { return Seen(b.bench.modem.CallerText(), "<1,A,E>: "); };
     }},
    {"AtTheLongDistanceQuestion", "SIGTERM", 2400, true,
     [](Board& b) {
       b.CallerToCallback();
       return [&b] { return Seen(b.bench.modem.CallerText(), "<Y/N>"); };
     }},
    {"WhileTheModemDials", "SIGTERM", 2400, true,
     [](Board& b) {
       b.bench.modem.AddDialOutcome(DialOutcome::Silence());
       b.CallerToCallback();
       return [&b] { return !b.bench.modem.Dials().empty(); };
     }},
    {"AtThePasswordPrompt", "SIGHUP", 2400, true,
     [](Board& b) {
       b.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
       b.CallerToCallback().WaitCallback();
       return [&b] { return Seen(b.bench.modem.CallerText(), "carefully: "); };
     }},
    {"DuringTheSysopChat", "SIGTERM", 2400, false,
     [](Board& b) {
       b.CallerToCallback();
       b.bench.terminal.AddKeyboard().Expect("<1,A,E>: ").Press(Hotkey::kChat);
       return [&b] { return Seen(b.bench.terminal.text(), "Press <ESC> to exit chat mode!"); };
     }},
    {"LocalLogOnAtTheKeyboard", "SIGTERM", 0, false,
     [](Board& b) {
       b.bench.terminal.AddKeyboard().Expect("<1,A,E>: ");
       return [&b] { return Seen(b.bench.terminal.text(), "<1,A,E>: "); };
     }},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class StopSignalTest : public ::testing::TestWithParam<Case> {};

TEST_P(StopSignalTest, EndsTheRunAsAFatalErrorWithoutDroppingTheLine) {
  const Case& c = GetParam();
  Board board({}, c.baud);
  const std::function<bool()> arrived = c.arrange(board);
  int64_t noticed_us = -1;
  size_t calls_before = 0;
  board.bench.door.platform.StopSignal = [&]() -> const char* {
    if (noticed_us < 0 && !arrived()) return nullptr;
    if (noticed_us < 0) {
      noticed_us = board.bench.clock.now_us();
      calls_before = board.bench.port.calls().size();
    }
    return c.signal;
  };
  const sim::Outcome out = board.Run();

  EXPECT_EQ(out.errorlevel, 9) << board.bench.Report();
  EXPECT_EQ(board.Entries(), AbortEntries(std::string("Terminated by signal ") + c.signal,
                                          c.chosen ? kChosenBy : ""));
  EXPECT_NE(out.local.find(std::string("Terminated by signal ") + c.signal + "... Aborting."),
            std::string::npos);
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
  // From the moment the door noticed: the port closed, and nothing else.
  ASSERT_GE(noticed_us, 0);
  EXPECT_EQ(board.PortCallsAfter(calls_before), std::vector<std::string>{"Deinitialise"})
      << board.bench.Report();
  EXPECT_EQ(board.bench.clock.now_us(), noticed_us);
}

INSTANTIATE_TEST_SUITE_P(Faults, StopSignalTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A signal during the pause between OFFHOOK and ONHOOK is noticed when the pause is over: the
// line goes back on hook, and then the door ends before it drops DTR or dials again.
TEST(StopSignalTest, DuringThePauseOfTheLineReleaseEndsBeforeTheNextDrop) {
  Board board({"MAXATTEMPTS 3"});
  board.bench.modem.AddDialOutcome(DialOutcome::Busy());
  board.CallerToCallback();
  int64_t noticed_us = -1;
  size_t calls_before = 0;
  board.bench.door.platform.StopSignal = [&]() -> const char* {
    // The ATH1 of the release after the busy dial (the first one precedes the dial).
    size_t offhooks = 0;
    for (const sim::ModemCommand& m : board.bench.modem.commands()) offhooks += m.line == "ATH1";
    if (noticed_us < 0 && offhooks < 2) return nullptr;
    if (noticed_us < 0) {
      noticed_us = board.bench.clock.now_us();
      calls_before = board.bench.port.calls().size();
    }
    return "SIGTERM";
  };
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, 9) << board.bench.Report();
  EXPECT_EQ(board.Entries(), AbortEntries("Terminated by signal SIGTERM", kChosenBy));
  EXPECT_EQ(board.bench.modem.Dials().size(), 1u);
  ASSERT_FALSE(out.commands.empty());
  EXPECT_EQ(out.commands.back().line, "ATH0");
  // The whole pause of WAITTIME 5 passed first.
  const int64_t offhook_us = out.commands[out.commands.size() - 2].us;
  EXPECT_GE(noticed_us - offhook_us, 5 * 18 * kMicrosPerTick);
  EXPECT_EQ(board.PortCallsAfter(calls_before), std::vector<std::string>{"Deinitialise"})
      << board.bench.Report();
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
}

// Once the outcome has its log entry, the run is ending anyway and a signal changes nothing.
TEST(StopSignalTest, AfterTheOutcomeIsLoggedChangesNothing) {
  Board board({"USERTIMEOUT 30"});
  board.bench.door.platform.StopSignal = [&]() -> const char* {
    return board.bench.door.log.EntriesWritten > 0 ? "SIGTERM" : nullptr;
  };
  const sim::Outcome out = board.Run();  // nobody answers the menu
  EXPECT_EQ(out.errorlevel, 8);
  EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry(' ', " - INACTIVITY    - ", "")});
  EXPECT_EQ(board.bench.port.calls().back().what, "Deinitialise");
}

}  // namespace
}  // namespace rv::faults
