// The caller lost where the door checks the carrier outside a prompt (the greeting, the
// opening of the number dialogue, the number just accepted), during a pause and during the
// sysop's shell; and the caller idle at every prompt of a whole call. Each ends with one entry
// naming the caller, DTR dropped once, the port closed last, and the board's files as they were.
// (The carrier lost at each prompt itself, in the chat and while SendBoth waits for room are
// the session's, the console's and the callback's own tests.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/terminal.h"
#include "faults/board.h"

namespace rv::faults {
namespace {

using sim::DialOutcome;

constexpr char kLost[] = "Carrier Lost... Aborting.";
constexpr char kMenuPrompt[] = "Select a Phone Number or Option: <1,A,E>: ";

std::vector<std::string> DtrCalls(const Board& b) {
  std::vector<std::string> calls;
  for (const sim::PortCall& c : b.bench.port.calls()) {
    if (c.what.rfind("SetDtr", 0) == 0) calls.push_back(c.what);
  }
  return calls;
}

struct LostCase {
  const char* name;
  // The caller (and the sysop), up to the moment the caller hangs up.
  std::function<void(Board&)> arrange;
  // What the local screen shows last before the door says that the carrier is gone: where the
  // loss was noticed.
  const char* shown_before;
  const char* number;  // as the entry names it
};

const LostCase kLostCases[] = {
    {"AtTheGreeting",
     [](Board& b) { b.bench.modem.AddCaller().At(0.5).HangUp(); },  // in the 1-second pause
     "Ringvett 1.15Q \r\n", ""},
    {"AtTheOpeningOfTheNumberDialogue",
     [](Board& b) { b.bench.modem.AddCaller().Expect("Ringvett 1.15Q \r\n\r\n").HangUp(); },
     "Ringvett 1.15Q \r\n\r\n", ""},
    {"RightAfterTheNumberIsAccepted",
     [](Board& b) {
       b.bench.modem.AddCaller().Expect(kMenuPrompt).Type("1\r").Expect("1\r").HangUp();
     },
     "<1,A,E>: 1\r\r\n", kNumber},
    {"DuringThePauseAfterOptionNotAvailable",  // noticed at the next prompt
     [](Board& b) {
       b.bench.modem.AddCaller().Expect(kMenuPrompt).Type("E\r").Expect("\a").HangUp();
     },
     kMenuPrompt, ""},
    {"DuringTheSysopsShell",  // noticed when the shell is over, at the prompt
     [](Board& b) {
       b.bench.modem.AddCaller().Expect(kMenuPrompt).After(1).Do([&b] {
         b.bench.terminal.SetShellAction([&b] {
           b.bench.modem.AddCaller().After(10).HangUp();
           b.bench.clock.SleepUntil(b.bench.clock.now_us() + 60'000'000);  // the sysop's minute
         });
       });
       b.bench.terminal.AddKeyboard().Expect(kMenuPrompt).After(2).Press(Hotkey::kShell);
     },
     "  to return to Ringvett!\r\n\r\n", ""},
};

void PrintTo(const LostCase& c, std::ostream* os) {
  *os << c.name;
}

class CarrierLostTest : public ::testing::TestWithParam<LostCase> {};

TEST_P(CarrierLostTest, EndsWithOneEntryAndTheFilesAsTheyWere) {
  const LostCase& c = GetParam();
  Board board({"DISPLAY DIRECT"});
  c.arrange(board);
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, 9) << board.bench.Report();
  EXPECT_EQ(board.Entries(),
            std::vector<std::string>{CallerEntry('!', " - LOST CARRIER  - ", c.number)});
  const size_t at = out.local.find(kLost);
  ASSERT_NE(at, std::string::npos) << board.bench.Report();
  EXPECT_EQ(out.local.substr(0, at).substr(at - std::string(c.shown_before).size()), c.shown_before)
      << board.bench.Report();
  EXPECT_EQ(DtrCalls(board), (std::vector<std::string>{"SetDtr 0", "SetDtr 1"}));
  EXPECT_EQ(board.bench.port.calls().back().what, "Deinitialise");
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, CarrierLostTest, ::testing::ValuesIn(kLostCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The caller stops answering at each prompt of a whole call in turn: the prompt's time limit
// ends the run with one INACTIVITY entry, DTR dropped, and nothing written but the log; once
// the right password is in, the verdict stands: silent at "Hit Any Key..." is validated.
TEST(CallerIdleTest, AtEveryPromptEndsWithInactivityAndTheFilesAsTheyWere) {
  const std::pair<const char*, const char*> dialogue[] = {
      {kMenuPrompt, "E\r"},         {"Enter New Phone Number: ", "217-555-0101\r"},
      {"Is this correct? ", "Y\r"}, {"<Y/N>", "N\r"},
      {"Press <ENTER>.", "\r"},     {"carefully: ", "WRONG\r"},
      {"carefully: ", "WRONG\r"},   {"carefully: ", "SECRET\r"},
      {"Hit Any Key...", "\r"},
  };
  for (size_t idle_at = 0; idle_at < std::size(dialogue); ++idle_at) {
    SCOPED_TRACE(std::string("idle at ") + dialogue[idle_at].first + " #" +
                 std::to_string(idle_at));
    Board board({"EDITPHONE 1", "USERTIMEOUT 30"});
    board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
    sim::Script& caller = board.bench.modem.AddCaller();
    for (size_t i = 0; i < idle_at; ++i) {
      if (i == 5) caller.WaitCallback();
      caller.Expect(dialogue[i].first).Type(dialogue[i].second);
    }
    if (idle_at == 5) caller.WaitCallback();
    caller.Expect(dialogue[idle_at].first);
    const sim::Outcome out = board.Run();
    if (std::string(dialogue[idle_at].first) == "Hit Any Key...") {
      EXPECT_EQ(out.errorlevel, 0) << board.bench.Report();
      EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry('+', " - VALIDATED     - ")});
      EXPECT_EQ(board.ValidatedChanges(), "");
      EXPECT_EQ(board.bench.port.calls().back().what, "Deinitialise");
      continue;
    }
    EXPECT_EQ(out.errorlevel, 8) << board.bench.Report();
    EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry(' ', " - INACTIVITY    - ",
                                                                    idle_at < 3    ? ""
                                                                    : idle_at == 3 ? kNumber
                                                                                   : kDialed)});
    // The last DTR drop is the inactivity's hang-up; after it only the port's close.
    const std::vector<sim::PortCall>& calls = board.bench.port.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3].what, "SetDtr 0");
    EXPECT_EQ(calls[calls.size() - 2].what, "SetDtr 1");
    EXPECT_EQ(calls.back().what, "Deinitialise");
    EXPECT_EQ(board.Changed(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace rv::faults
